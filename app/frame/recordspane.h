// The records pane of the search, index and table-of-contents screens: a
// records display (control 10005) with its status line (10015) and the
// buttons for the pane's options, short and full fields and adding the
// selection to the search. It answers the record commands of the bus
// (moves, the records state, short mode, options, clearing); each screen's
// subclass builds the record set it shows (ShowRecordSet).
//
// The pane serves the record commands while it shows on the active screen,
// wherever the focus is: a search run from the find pane is shown by the
// records pane below it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSTATUS.h"
#include "app/frame/panes.h"
#include "app/logic/settingsfile.h"
#include "resources/frame_res.h"
#include "resources/search_res.h"

class ceRecordSet;
class uiBitmapButton;
class core_RecordArray;
class tdWinCursor;
class tdWinDisplayControl;
class tdFont;
class tdWinFont;
class uiRecordOptions;
class uiRecordsPane;
class vxPushButton;

// The layout buttons of the records and list panes: the list and the
// records (2000), the list at full height (2001), the records alone (2002).
// A click sets the screen's layout; one button is latched down for the
// layout shown.
enum uiLayoutButton {
    kLayoutSplit = IDC_LAYOUT_SPLIT,
    kLayoutList = IDC_LAYOUT_LIST,
    kLayoutRecords = IDC_LAYOUT_RECORDS
};
// What a click on a layout button does: the list pane shown or hidden, then
// the current screen's list at full height or not.
void LayoutButtonClick(uiCommandBus* bus, int id);
// The three buttons of a pane (those its template has), each with its
// bitmap (3000 + id - 2000), latched as the layout says.
void CreateLayoutButtons(vxApp* app, vxDialogWindow* pane, uiBitmapButton* buttons[3]);
void LatchLayoutButtons(uiBitmapButton* const buttons[3], int down);

// The colour of a style word of record text: the foreground (background 0)
// or the background, from the options' colour table. Hits take Hit_Hilite,
// hotlinks Hotlink_Colour, field labels Field_Colour; otherwise the colour
// code of the word (8 Text_Colour, 9 Text_Back_Colour, none the text's own
// colours, others the standard colours).
tdColour RecordStyleColour(unsigned style, int flags, const uiColour* colours, int background);

// The variant of record text shown in the fixed font.
constexpr unsigned kRecordFixedVariant = 1;

// The font of a run of record text: the options' fixed font for the fixed
// variant and field tables, else their text font; bold for heading fields
// and bold runs, italic for italic runs, underlined for hits and underlined
// runs; heading fields of levels 1 to 3 larger, level 1 the largest.
std::unique_ptr<tdFont> RecordStyleFont(const uiRecordOptions& options, unsigned style,
                                        unsigned variant, int flags, unsigned heading);

// The records display of the program: colours and fonts from the pane's
// options, its errors as the program's messages.
class uiRecordsDisplay : public rdRecordsDisplay {
  public:
    uiRecordsDisplay(uiRecordsPane* pane, tdDevice& device, const tdFont& font);
    ~uiRecordsDisplay() override;

    void Error(unsigned code) override;
    void SetTextFgColour(unsigned style, unsigned variant, int flags, unsigned heading) override;
    void SetTextBgColour(unsigned style, unsigned variant, int flags, unsigned heading) override;
    void SetTextFont(unsigned style, unsigned variant, int flags, unsigned heading) override;
    // A clicked hotlink: a web address goes to the browser, a graphic to
    // the graphic viewer (108), the other kinds to the hotlink viewer (65).
    void DoHotlink(unsigned kind, const char* data, unsigned length) override;
    // A picture inside the record text: the graphic the reference's hotlink
    // leads to, sized for the display's device; null when the link cannot
    // be followed or leads to nothing that shows.
    tdGraphic* CreateGraphic(unsigned kind, const char* data, unsigned length) override;
    // Marks made in the display: every pane repaints its icons (command 10).
    void MarkedSetChanged() override;

  private:
    uiRecordsPane* pane_;
    // The cursors the base does not own (a link or marker cursor the
    // library lacks stays here, unused).
    std::unique_ptr<tdWinCursor> cursors_[4];
};

// The status line: the display's place, then "Record n of m" and whether the
// records are sorted or held titles.
class uiRecordsStatus : public rdRecordsStatus {
  public:
    uiRecordsStatus(uiRecordsPane* pane, tdDevice& device, const tdFont& font);
    ~uiRecordsStatus() override;

    void GetTextAtEnd() override;
    void SetFgColour(const tdTextElement& element) override;
    void SetBgColour(const tdTextElement& element) override;
    void SetFont(const tdTextElement& element) override;

  protected:
    uiRecordsPane* Pane() const { return pane_; }
    // The record count and the sort and held-titles notes.
    void InsertRecordCount();
    void InsertSetNotes();

  private:
    uiRecordsPane* pane_;
};

class uiRecordsPane : public uiPane {
  public:
    enum Control {
        kDisplay = IDC_RECORDS_DISPLAY,
        kOptionsButton = IDC_RECORDS_OPTIONS,
        kShortButton = IDC_RECORDS_SHORT,
        kSearchButton = IDC_RECORDS_SEARCH,
        kLayoutButton = IDC_RECORDS_LAYOUT,
        kPreviousRecord = IDC_RECORDS_PREVIOUS,
        kNextRecord = IDC_RECORDS_NEXT,
        kStatus = IDC_RECORDS_STATUS,
        kNextHit = IDC_RECORDS_NEXT_HIT,
        kPreviousHit = IDC_RECORDS_PREVIOUS_HIT,
    };
    static constexpr int kPaneKind = 3;
    static constexpr unsigned long kLargestSort = 1000;
    // The record buttons' icons.
    static constexpr int kPreviousRecordIcon = IDI_FRAME_PREVIOUS_RECORD;
    static constexpr int kNextRecordIcon = IDI_FRAME_NEXT_RECORD;

    // fullByDefault: the pane starts with the full field list (else the
    // short one); screenValue is kept for the subclass.
    uiRecordsPane(vxApp* app, uiScreenWindow* screen, int dialogId, unsigned helpId,
                  int fullByDefault, int screenValue);
    ~uiRecordsPane() override;

    // Shows the set (owned unless it is the session's marked set) with the
    // options (null: the settings' show options) from the record (and the
    // field of the short name; null: the record's start).
    void ShowRecordSet(ceRecordSet* set, const uiRecordOptions* options, int heldTitles,
                       int markedShown, int sorted, unsigned long record = 0,
                       const char* field = nullptr, int allFields = 1);
    // Shows nothing; with showList non-zero the list pane comes back
    // (command 112 with 1).
    void ClearRecordSet(int showList);

    // Latches the layout button of the screen's layout (the list hidden or
    // shown beside the records).
    void ShowLayout(int listHidden);

    // Whether the pane serves the commands that only the active records pane
    // answers: it shows on the active screen of the window the user works
    // in (see the definition).
    int IsServing();
    // Whether the pane shows on its window's active screen.
    int ShowsOnActiveScreen();

    uiRecordsDisplay* GetDisplay() const { return display_; }
    uiRecordsStatus* GetStatus() const { return status_; }
    tdWinDisplayControl* GetDisplayControl() const { return display_control_; }
    ceRecordSet* GetRecordSet() const { return record_set_; }
    const uiRecordOptions* GetOptions() const { return options_.get(); }
    int IsShortMode() const { return short_mode_; }
    int IsSorted() const { return sorted_; }
    int IsHeldTitles() const { return held_titles_; }
    int IsMarkedShown() const { return marked_shown_; }
    const std::string& GetFullFieldList() const { return full_field_list_; }
    int GetScreenValue() const { return screen_value_; }
    // Layout button 2000 + i (null when the template has none).
    uiBitmapButton* GetLayoutButton(int i) const { return i >= 0 && i < 3 ? layout_[i] : nullptr; }

  protected:
    int WinInit(vxEvent& e) override;
    int Resize(vxResizeEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ChildMsg(vxChildMsgEvent& e) override;

    // The status line of the pane's display (every screen its own).
    virtual uiRecordsStatus* MakeStatusDisplay(tdDevice& device, const tdFont& font);
    // The field list of short mode.
    virtual const char* GetShortFieldList() { return "*AS"; }

    // The record array the subclass builds its sets over (owned; null
    // deletes the old one). The set shown goes first: it reads the array.
    void SetRecordArray(core_RecordArray* array);
    core_RecordArray* GetRecordArray() const { return record_array_.get(); }
    // The records state (command 103): -1 when the pane does not serve.
    intptr_t OnState(uiCommand& e);
    // The history entry whose records the pane shows (printed and
    // downloaded with them); 0xFFFF for none.
    virtual unsigned OutputEntryNumber() const { return 0xFFFF; }
    // Shows nothing through the screen's own show command (which forgets
    // what the pane showed): after the marked set shown was printed or
    // downloaded and the user unmarked every record.
    virtual void ClearShownRecords() {}
    // The records display's current record, from 1; 0 for none.
    unsigned long CurrentRecordNumber() const;
    // Adds the selected text to the search statement (command 146); answers
    // what that command answered, 0 without a selection.
    int AddSelectionToSearch();
    // The notice that a text was added to the search (with ADDTOSEARCHMSG).
    void ShowAddedToSearchNotice();

  private:
    intptr_t OnOptions(uiCommand& e);
    intptr_t OnMarksChanged(uiCommand& e);
    intptr_t OnSessionSet(uiCommand& e);
    intptr_t OnClear(uiCommand& e);
    intptr_t OnGoto(uiCommand& e);
    intptr_t OnMove(uiCommand& e);
    intptr_t OnSwap(uiCommand& e);
    intptr_t OnShortMode(uiCommand& e);
    intptr_t OnAnswerOne(uiCommand& e);
    intptr_t OnAnswerPass(uiCommand& e);
    intptr_t OnClipboard(uiCommand& e);
    intptr_t OnSort(uiCommand& e);
    intptr_t OnPrint(uiCommand& e);
    intptr_t OnDownload(uiCommand& e);
    intptr_t OnFocus(uiCommand& e);
    intptr_t OnMark(uiCommand& e);
    intptr_t OnUnmarkAll(uiCommand& e);
    intptr_t OnShowMarked(uiCommand& e);
    intptr_t OnHeldTitles(uiCommand& e);
    intptr_t OnTocEntry(uiCommand& e);

    // The options copied anew from the settings (short mode's field list in
    // short mode), handed to the display and the status line.
    void TakeOptions(const uiRecordOptions* source);
    void ApplyOptions();
    // The marker icons cut from the language library's strip, in the
    // options' hit colour.
    void ApplyMarkerIcons();
    void UpdateShortCaption();
    void DropSavedPosition() { saved_.reset(); }
    void DeleteRecordSet();
    bool HasFocusInDisplay() const;
    void ClearWhenNothingMarked();
    // After printing or downloading: the focus back on the window that had
    // it before, else on the search entry.
    void GiveFocusBack(HWND before);
    void FocusScreenEntry();

    pmIconButton* previous_button_ = nullptr;
    pmIconButton* next_button_ = nullptr;
    vxPushButton* short_button_ = nullptr;
    uiBitmapButton* layout_[3] = {};
    vxPushButton* search_button_ = nullptr;
    tdWinDisplayControl* display_control_ = nullptr;
    uiRecordsDisplay* display_ = nullptr;
    tdWinDisplayControl* status_control_ = nullptr;
    uiRecordsStatus* status_ = nullptr;
    std::unique_ptr<tdWinFont> font_;
    std::string full_field_list_;
    ceRecordSet* record_set_ = nullptr;
    std::unique_ptr<core_RecordArray> record_array_;
    std::unique_ptr<uiRecordOptions> options_;
    int short_mode_;
    int full_by_default_;
    int sorted_ = 0;
    int held_titles_ = 0;
    int marked_shown_ = 0;
    int marks_changed_ = 0;
    std::unique_ptr<rdRecordsSelPosition> saved_;
    int screen_value_;
};
