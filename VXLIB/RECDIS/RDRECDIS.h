// The records display: a record set shown as one long, scrolling, formatted
// text that the display generates paragraph by paragraph on demand. Every
// paragraph carries an rdParagraphInfo naming its record, field and
// sub-position; the operations here find the way back from text offsets to
// those places.
//
// The record set is the record-text library's (ceRecordSet). The paragraph
// and record identity and the status line read records, databases and
// tables of contents through the small interfaces of RDSERVIC.h; the
// display fills them from its record set (rdSetServices).
//
// Generation (this file's second half, RDGENER.cpp) is portable: it speaks
// only to the text display base and the record set, and is tested on the
// memory device. Errors of the record set while generating are raised to the
// innermost error trap, which the text display base holds around every
// request for text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VXLIB/RECDIS/RDOPTION.h"
#include "VXLIB/RECDIS/RDPARA.h"
#include "VXLIB/RECDIS/RDSERVIC.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdruler.h"
#include "prim/pralloc.h"

class rdRecordsStatus;

// A place in a records display's text that outlives the loaded text: the
// paragraph (record, field, sub-position) and the characters from its
// start. Places are ordered by record, field, sub-position and offset, each
// compared unsigned (so "none" sorts last); the rest of the paragraph's
// information plays no part.
class rdRecordsSelPosition : public tdSelPosition {
  public:
    PR_ALLOCATED

    rdRecordsSelPosition() = default;
    rdRecordsSelPosition(const rdParagraphInfo& paragraph, unsigned characters)
        : info(paragraph), offset(characters) {}
    rdRecordsSelPosition(const rdRecordsSelPosition& o)
        : tdSelPosition(), info(o.info), offset(o.offset) {}
    tdSelPosition* Clone() const override { return new rdRecordsSelPosition(*this); }
    int operator<(const tdSelPosition& o) const override { return Compare(o) < 0; }
    int operator>(const tdSelPosition& o) const override { return Compare(o) > 0; }
    int operator<=(const tdSelPosition& o) const override { return Compare(o) <= 0; }
    int operator>=(const tdSelPosition& o) const override { return Compare(o) >= 0; }
    int operator==(const tdSelPosition& o) const override { return Compare(o) == 0; }
    tdSelPosition& operator=(const tdSelPosition& o) override;
    rdRecordsSelPosition& operator=(const rdRecordsSelPosition& o) {
        info = o.info;
        offset = o.offset;
        return *this;
    }
    ~rdRecordsSelPosition() override = default;

    rdParagraphInfo info;
    unsigned offset = 0;  // characters from the paragraph's start

  private:
    // -1, 0 or 1; a position of another class sorts after every place.
    int Compare(const tdSelPosition& o) const;
};

class rdGraphicRef;
class rdGraphicRefList;
class tdASCIIDevice;

class rdRecordsDisplay : public tdMarkedTextDisplay {
  public:
    PR_ALLOCATED

    // What Mark(TextArea) marks: the active paragraph's record, the heading
    // part of its field (its section of the table of contents) or its field.
    enum TextArea { RecordArea = 0, HeadingArea = 1, FieldArea = 2 };
    // Cursor types the display keeps (the base's are 0 busy and 1 text).
    static constexpr unsigned cCURSOR_HOTLINK = 2;
    static constexpr unsigned cCURSOR_MARKER = 3;
    static constexpr unsigned cRD_CURSOR_USER = 4;
    // The six marker icons of SetMarkerIcons.
    enum Icon {
        RecordIcon = 0,
        MarkedRecordIcon,
        HeadingIcon,
        MarkedHeadingIcon,
        FieldIcon,
        MarkedFieldIcon,
        IconCount
    };

    // Paragraph flags of the display's own insertions, handed to the style
    // hooks in place of a paragraph's flags.
    static constexpr int cSTYLE_TITLE = 4;
    static constexpr int cSTYLE_LABEL = 64;
    static constexpr int cSTYLE_NOFIELDS = 8;
    static constexpr int cSTYLE_PLAIN = 0;
    // App types of the display's own runs.
    static constexpr unsigned cAPP_TITLE = 7;
    static constexpr unsigned cAPP_LABEL = 8;
    static constexpr unsigned cAPP_NOFIELDS = 9;
    static constexpr unsigned cAPP_MARKER = 10;  // icons, tabs and blank lines
    // One generation makes at most this many paragraphs or about this many
    // characters.
    static constexpr unsigned cMAX_PARAGRAPHS = 20;
    static constexpr unsigned cMAX_CHARACTERS = 2048;
    // Error code of a memory reserve that could not be had.
    static constexpr unsigned cERROR_LOW_MEMORY = 63760;

    rdRecordsDisplay(tdDevice& device, const tdFont& font);
    // Deletes the table of contents and the icons.
    ~rdRecordsDisplay() override;

    // Shows the set (not owned) with the options (not owned) from the record
    // (and field short name, null: its start); all fields non-zero shows
    // every field of a record, 0 those before the first full-text field.
    void ShowRecords(ceRecordSet* set, rdOptions* opts, unsigned long record = 0,
                     const char* field = nullptr, int allFields = 1);
    // Takes the options (not null) and makes the text again: at the caret's
    // place with keep non-zero, else at the record and field given, else at
    // the first record.
    void ChangeOptions(rdOptions* opts, int keep, unsigned long record = HIGHVAL,
                       const char* field = nullptr);
    // Shows nothing: no record set, no options, no text (saved states stay).
    void ClearRecords();

    // ---- places ----
    // A new place of the caret (caret non-zero) or of the top line's start;
    // null without text. The caller deletes it.
    rdRecordsSelPosition* GetPosition(int caret);
    // Goes to the place: the text is made from its paragraph and the window
    // scrolled until the place's line is the top line. A field that left the
    // field list gives the field before it; a record past the end of the set
    // (which shrank meanwhile) the last record; an empty set nothing.
    void RestorePosition(const rdRecordsSelPosition& place, int reset);
    tdSelPosition* GetSelPosition(tdOffset offset) override;
    // 0 before the loaded text, all bits set after it.
    tdOffset GetOffset(tdSelPosition* position) override;

    // ---- saved states: the set shown (a copy) and the top line's place ----
    void SaveState();
    // Shows the state saved last and forgets it; nothing when none is saved.
    void RestoreState();
    void ClearStates();
    unsigned GetNumberSaved() const { return static_cast<unsigned>(statelist.size()); }

    // ---- moves by record (answer 1 when they moved) ----
    int PrevRecord();
    int NextRecord();
    // To the record's start: the caret moves when its title or first field is
    // loaded, else the text is made from there. top non-zero makes it the top
    // line.
    void GotoRecord(unsigned long record, int top);
    int StartOfRecord();
    // Shows the record's end: the last page of the record.
    int EndOfRecord();

    // ---- the vertical scroll bar measures records (0 to 2000) ----
    void CalcVertScrollBarRange(long& min, long& max) override;
    long CalcVertScrollBarPos() override;
    void GotoVertScrollBarPos(long pos) override;

    ceRecordSet* GetRecordSet() const { return recordset; }
    // The set as the paragraph identity and the status line read it.
    rdRecordSet* GetSetServices() const { return services; }
    const rdOptions* GetOptions() const { return options; }
    // The status line updated after moves (not owned; null: none).
    void SetStatus(rdRecordsStatus* line) { status = line; }
    rdRecordsStatus* GetStatus() const { return status; }
    // Added to record numbers in progress reports of paged output.
    unsigned long GetDisplayNumberOffset() const { return display_number_offset_; }
    void SetDisplayNumberOffset(unsigned long offset) { display_number_offset_ = offset; }

    // Prepares forward generation from the start of a record: generation
    // runs at the end of the text and the next paragraph is the record's
    // first (field 0, sub-position 0), with no paragraph before it. Answers
    // 0, with no next paragraph, without a record set, for an empty one and
    // for a record not below the set's count.
    int Position(unsigned long record);

    // The information of the paragraph holding the offset; the offset moves
    // to the paragraph's start. 0 when no paragraph information is found.
    int GetParagraphInfo(unsigned& offset, rdParagraphInfo& info) const;
    // The paragraph's information; a paragraph without any takes that of the
    // next paragraph with information when it holds text, else that of the
    // previous one. 0 when none is found.
    int GetParagraphInfo(tdParagraphRef para, rdParagraphInfo& info) const;
    // The paragraph at the caret (one character back when the caret stands
    // after a line's last character); 0 without text.
    int GetActiveInfo(rdParagraphInfo& info) const;
    // The record info of the active paragraph with the display's table of
    // contents (positioned: see rdRecordInfo); 0 without an active
    // paragraph of a record.
    int GetRecordInfo(rdRecordInfo& info, int positioned) const;

    // ---- generation (called by the text display base) ----
    // Takes a memory reserve first; without one answers 0 (and reports low
    // memory once). Answers whether a paragraph follows the text.
    int MoreTextAtEnd() override;
    int MoreTextAtStart() override;
    // Up to 20 paragraphs or about 2048 characters of one record.
    void GetTextAtEnd() override;
    void GetTextAtStart() override;

    // Style of text elements: handed to the text style hooks with the font
    // variant, the paragraph's flags and the heading level.
    void SetFgColour(const tdTextElement& element) override;
    void SetBgColour(const tdTextElement& element) override;
    void SetFont(const tdTextElement& element) override;
    void SetRuler(const tdTextElement& element) override;

    // ---- text style hooks (the program colours and sizes the text) ----
    virtual void SetTextFgColour(unsigned style, unsigned variant, int flags, unsigned heading);
    virtual void SetTextBgColour(unsigned style, unsigned variant, int flags, unsigned heading);
    virtual void SetTextFont(unsigned style, unsigned variant, int flags, unsigned heading);
    // The ruler of a paragraph into the buffer before its text.
    virtual void SetTextRuler(const rdParagraphInfo& para, const rdParagraphInfo& neighbour,
                              unsigned variant, int flags, unsigned heading);
    // The record title line; answers the characters inserted.
    virtual unsigned InsertRecordNumber(const rdParagraphInfo& para);

    // The ruler pair of a font variant: the label ruler and the ruler of
    // structured fields.
    const tdRuler& GetLabelRuler(unsigned variant) const { return rulers_[2 * (variant & 1)]; }
    const tdRuler& GetStructuredRuler(unsigned variant) const {
        return rulers_[2 * (variant & 1) + 1];
    }

    // ---- hits (RDMARKS.cpp) ----
    // Moves the caret to the next (previous) hit of the record set, shown
    // inverted; 1 when the display moved, 0 when there is none (the view
    // stays), without an active paragraph or after an error (to Error).
    int NextHit();
    int PrevHit();

    // ---- marks (RDMARKS.cpp) ----
    // Marks the active paragraph's record, heading part or field, or takes
    // the mark away when it is marked whole; nothing without an active
    // paragraph of a record.
    void Mark(TextArea area);
    // Repaints the marker column and the marker bars (with marker icons
    // on); the text is not made again.
    void RedrawMarkerIcons();
    // The session's marks changed; the display repaints its marker icons.
    virtual void MarkedSetChanged();
    // The colour of the marker bar and the six icons (RecordIcon ...
    // MarkedFieldIcon; taken over, the ones held before are deleted).
    void SetMarkerIcons(tdColour markerColour, tdBitmap* record, tdBitmap* markedRecord,
                        tdBitmap* heading, tdBitmap* markedHeading, tdBitmap* field,
                        tdBitmap* markedField);
    tdColour GetMarkerColour() const { return marker_colour_; }

    // ---- hotlinks, graphics and selections (RDLINKS.cpp) ----
    // A hotlink run was clicked: its kind (1 cross reference ... 6 topic
    // pop-up) and its data (the whole link as the record holds it). The
    // display does nothing; the program follows the link.
    virtual void DoHotlink(unsigned kind, const char* data, unsigned length);
    // A graphic for a reference met with embedded graphics on; null (the
    // display's answer) inserts nothing. The buffer owns what comes back.
    virtual tdGraphic* CreateGraphic(unsigned kind, const char* data, unsigned length);
    // The list that collects graphic references while embedded graphics are
    // off (not owned; null: none).
    void SetGraphicList(rdGraphicRefList* list) { graphic_list_ = list; }
    // Types 2 (hotlink) and 3 (marker) are kept and owned by the display (a
    // new one deletes the old); 0 and 1 go to the base. Above 3: a caller's
    // error.
    void SetCursor(unsigned type, tdCursor* cursor) override;
    // The style run at an offset: answers 0 without one, else 1 with
    // whether it is a text run and its app type.
    int GetDataType(tdOffset offset, int& text, unsigned& appType) const;
    // Writes the selected field text as a search statement: each phrase
    // quoted, " in " and the field's short name when the field is
    // searchable, phrases joined by "; ". Nothing without a selection.
    void GetLateralText(tdASCIIDevice& device);

    // ---- mouse ----
    void MouseMove(prPoint p, unsigned keys) override;
    int MouseButtonDownAction(tdOffset offset, int where) override;
    int MouseMoveAction(tdOffset offset, int where) override;
    // The caret moved: the inverted hit goes back to normal; moved
    // non-zero updates the status line.
    void CaretPosChanged(int moved) override;
    // Marker icons (drawn runs of app type 10) by their mark status.
    prDimension GetComplexTextExtent(tdParagraphRef para, const tdRun& run) override;
    void ComplexTextOut(tdParagraphRef para, const tdRun& run, int x, int y,
                        const prRectangle& line) override;
    // The marker bar of a marked paragraph.
    void DrawBorder(tdParagraphRef para, const prRectangle& rect, int whole) override;
    // Graphic references met while the text is made.
    void InsertingHotlink(const tdTextElement& element) override;

  protected:
    // ---- hits ----
    // The start of the first (last) hit run after (before) the offset in
    // the loaded text (where: the caret's WhereInLine), or the start of a
    // record's first paragraph met on the way whose record has no hits;
    // record is the record the search stands in, updated as it crosses
    // records. cTD_NONE: none loaded.
    tdOffset LocateNextHit(tdOffset offset, int where, unsigned long& record);
    tdOffset LocatePrevHit(tdOffset offset, int where, unsigned long& record);
    // From the supplier's current element (its next one when none) on, the
    // first hit element's number becomes info's sub-position; 0 when none.
    int LocateHit(ceTextSupplier* supplier, rdParagraphInfo& info, int forward);
    // The record set's hit moves over display field indexes (the title is
    // index 0 with record numbers).
    int FirstHit();
    int LastHit();
    int NextHit(unsigned field);
    int PrevHit(unsigned field);
    // Shows the hit run at the offset inverted (cTD_NONE: none); the hit
    // shown before goes back to normal.
    void InvertHit(tdOffset offset);

    // ---- marks over display field indexes ----
    void Mark(unsigned long record, unsigned field, unsigned level);
    void UnMark(unsigned dbIndex, unsigned long recordNumber, const char* name, unsigned level);
    rdRecordSet::MarkStatus IsMarked(unsigned dbIndex, unsigned long recordNumber, const char* name,
                                     unsigned level);

    // ---- generation steps ----
    // The next (previous) paragraph after (before) the one given, the set
    // positioned on it; 0 past the set's end (start), the record then HIGHVAL.
    int NextPara(rdParagraphInfo& para);
    int PrevPara(rdParagraphInfo& para);
    // Positions the set (standing on the paragraph's record) on the
    // paragraph's field and sub-position and fills the paragraph's numbers,
    // name and flags.
    void PositionAtField(rdParagraphInfo& para);
    // The record set's moves; a pending error is raised to the error trap.
    void PositionAtRecord(unsigned long record);
    core_Field* PositionAtField(unsigned index);
    int PositionAtField(const char* shortName);
    // Field indexes of the current record (with the title's).
    unsigned CountFields();
    // The display's relative field (HIGHVAL-like cRD_LAST: none).
    unsigned GetRelField();
    // Whether the usage hides the field.
    int InvisibleField(core_Field& field);
    unsigned InsertFieldName(core_Field& field);
    unsigned InsertNoFields();
    unsigned InsertTabStop();
    unsigned InsertBlankLine();
    unsigned InsertMarkerIcon();
    // The buffer's character set from a database's character-set name.
    void SetCharSet(const char* name);
    using tdTextDisplay::SetCharSet;
    void SetDatabaseCharSet(unsigned dbIndex);
    // The four rulers from the options and the first database's fields.
    void CalcRulers();
    // Width of a label's text before its first tab, plus 1; 0 without a
    // tab or without labels.
    long GetTabstop(const char* displayName);
    // Makes paragraphs at the end (start) until one call's share is made.
    void Generate(int atEnd);
    // Formats an options string (%s, %d, %u, %lu, %i as the arguments come)
    // converted to the display's character set; at most 255 characters.
    std::string FormatOption(unsigned index, const std::vector<std::string>& args) const;

    // A saved state: a copy of the set shown (owned), the services over it,
    // the place of the top line and its record info.
    struct State {
        PR_ALLOCATED
        State(ceRecordSet* set, const rdRecordsSelPosition& place);
        ~State();
        ceRecordSet* recordset;
        rdSetServices services;
        rdRecordsSelPosition position;
        rdRecordInfo info;
    };
    using StateList = std::vector<std::unique_ptr<State>>;

    rdRecordsStatus* status = nullptr;  // not owned
    ceRecordSet* recordset = nullptr;   // the set shown; not owned
    rdRecordSet* services = nullptr;    // what rdRecordInfo reads of it
    rdOptions* options = nullptr;       // the options last given; not owned
    // Table of contents of the set's first database (an object-layer
    // navigator, rdCoreTableOfContents, or a test's); owned.
    rdTableOfContents* toc = nullptr;
    rdParagraphInfo next;  // the paragraph generation makes next
    // The paragraph made last: at the end of the text when generating
    // forwards, at its start when generating backwards.
    rdParagraphInfo last;
    int at_end = 1;                       // 1: generating at the end of the text; 0: at its start
    unsigned font_variant = 0;            // 1 for a database with columns
    unsigned heading_level = 0;           // of the current field
    int all_fields = 1;                   // 0: only the fields before full text
    core_Field* current_field = nullptr;  // the set's, of the paragraph made next
    StateList statelist;
    std::unique_ptr<State> current_state;  // the state restored last

  private:
    int RecordNumbers() const { return options && options->GetRecordNumbers(); }
    int Usage() const { return options ? options->GetUsage() : 0; }
    // The services over the shown set (owned), made anew for each set.
    void TakeServices();
    // The table of contents of the shown set's first database.
    void MakeTableOfContents();
    // MoreTextAtEnd (atEnd 1) and MoreTextAtStart (0).
    int MoreText(int atEnd);
    // Makes `next` at the end (start); answers its characters.
    unsigned MakeParagraph(int atEnd);
    // Whether a page break goes before next (after last) at the end.
    int BreakBefore() const;
    // The offset of the place's paragraph in the loaded text (cTD_NONE: not
    // loaded).
    tdOffset ParagraphOffset(const rdParagraphInfo& info);
    // Runs a public operation's body inside an error trap; a failure goes to
    // Error.
    template <class Body>
    void Trapped(Body&& body);
    tdRuler RulerOf(const rdParagraphInfo& para, const rdParagraphInfo& neighbour, unsigned variant,
                    int flags, unsigned heading) const;

    // The buffer of a display that is only read (the base's accessor is not
    // const).
    tdTextBuffer& Buffer() const { return const_cast<rdRecordsDisplay*>(this)->GetBuffer(); }
    static const rdParagraphInfo* InfoOf(const tdTextBuffer& buffer, tdParagraphRef para);

    // The paragraph information at the offset, or null.
    const rdParagraphInfo* InfoAtOffset(tdOffset offset) const;
    // Steps 2-6 of a hit move beyond the loaded text; 1 when it moved.
    int HitBeyondText(int forward);
    // Makes the text from the paragraph (the hit's) and shows its hit.
    void ShowHitFrom(rdParagraphInfo para, int forward);
    // Places the caret on the hit at the offset and shows it inverted.
    void ShowHit(tdOffset offset);
    // A hit move (forward: to the next hit) inside an error trap.
    int StepHit(int forward);
    // The right edge of the marker column on the device.
    long MarkerColumnRight();
    // The mark of the paragraph at the offset toggled.
    void ToggleMark(tdOffset offset);
    // Puts a graphic reference into the graphic list at its earliest place
    // in its record (taken over; deleted when the list has it already).
    void CollectGraphicRef(rdGraphicRef* ref);
    // One phrase of GetLateralText (earlier: phrases written before it).
    void WritePhrase(tdASCIIDevice& device, const std::string& phrase, const tdFont* font,
                     int charSet, const rdParagraphInfo* info, int earlier);

    unsigned long display_number_offset_ = 0;
    rdRecordSet* own_services_ = nullptr;
    tdRuler rulers_[4];
    tdColour marker_colour_{0};
    std::unique_ptr<tdBitmap> icons_[IconCount];
    std::unique_ptr<tdCursor> hotlink_cursor_;
    std::unique_ptr<tdCursor> marker_cursor_;
    int in_marker_margin_ = 0;
    int marks_repainted_ = 0;
    rdGraphicRefList* graphic_list_ = nullptr;
    std::unique_ptr<rdRecordsSelPosition> marked_hit_;
};
