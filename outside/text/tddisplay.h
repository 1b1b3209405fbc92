// Scrolling text displays over a device. The display owns a text buffer that
// holds only part of a document: whenever it needs text beyond either end
// (to fill the window, to scroll, to lay out a page) it asks MoreTextAtEnd
// or MoreTextAtStart and then GetTextAtEnd or GetTextAtStart, which a
// subclass answers by adding whole paragraphs. An answer of 0 is not kept:
// the display asks again the next time it needs text. Far-away paragraphs
// are dropped from the buffer as it grows, and asked for again later.
//
// Offsets are buffer offsets (tdbuffer.h). Lines are laid out by paragraph
// with each paragraph's ruler; device units throughout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/text/tdbuffer.h"
#include "outside/text/tddevice.h"
#include "outside/text/tdsupply.h"

// A place in a document that outlives the buffer's current contents. The
// display's subclasses give their own (by paragraph identity and offset);
// positions are ordered only through these comparisons.
class tdSelPosition {
  public:
    virtual tdSelPosition* Clone() const = 0;
    virtual int operator<(const tdSelPosition& o) const = 0;
    virtual int operator>(const tdSelPosition& o) const = 0;
    virtual int operator<=(const tdSelPosition& o) const = 0;
    virtual int operator>=(const tdSelPosition& o) const = 0;
    virtual int operator==(const tdSelPosition& o) const = 0;
    virtual tdSelPosition& operator=(const tdSelPosition& o) = 0;
    virtual ~tdSelPosition() = default;
};

// The base display's own position: a buffer offset (valid while the buffer
// keeps its start).
class tdOffsetPosition : public tdSelPosition {
  public:
    explicit tdOffsetPosition(tdOffset offset = 0) : offset_(offset) {}
    tdSelPosition* Clone() const override { return new tdOffsetPosition(offset_); }
    int operator<(const tdSelPosition& o) const override { return offset_ < Of(o); }
    int operator>(const tdSelPosition& o) const override { return offset_ > Of(o); }
    int operator<=(const tdSelPosition& o) const override { return offset_ <= Of(o); }
    int operator>=(const tdSelPosition& o) const override { return offset_ >= Of(o); }
    int operator==(const tdSelPosition& o) const override { return offset_ == Of(o); }
    tdSelPosition& operator=(const tdSelPosition& o) override {
        offset_ = Of(o);
        return *this;
    }
    tdOffset GetOffset() const { return offset_; }

  private:
    static tdOffset Of(const tdSelPosition& o) {
        auto* p = dynamic_cast<const tdOffsetPosition*>(&o);
        return p ? p->offset_ : cTD_NONE;
    }
    tdOffset offset_;
};

class tdTextDisplay {
  public:
    // Modes: the caret is shown; the display drives the vertical scroll bar;
    // it drives the horizontal one.
    static constexpr unsigned cMODE_CARET = 1;
    static constexpr unsigned cMODE_VSCROLL = 2;
    static constexpr unsigned cMODE_HSCROLL = 4;
    // Cursor types of the display itself: 0 busy, 1 over text.
    static constexpr unsigned cCURSOR_BUSY = 0;
    static constexpr unsigned cCURSOR_TEXT = 1;
    static constexpr unsigned cCURSORS = 4;
    // WhereInLine: 0 not on text, 1 on a character, 2 after a line's last one.
    static constexpr int cWHERE_NONE = 0;
    static constexpr int cWHERE_CHAR = 1;
    static constexpr int cWHERE_END = 2;

    tdTextDisplay(tdDevice& device, const tdFont& font);
    tdTextDisplay(const tdTextDisplay&) = delete;
    tdTextDisplay& operator=(const tdTextDisplay&) = delete;

    // ---- virtual operations, in slot order ----------------------------------
    virtual ~tdTextDisplay();
    // Types 0 and 1 are the display's; a subclass keeps higher ones. The
    // display does not own the cursors.
    virtual void SetCursor(unsigned type, tdCursor* cursor);
    virtual void Resize();
    virtual void EraseBackground();
    // Paints the part of the window (null: all of it).
    virtual void Redraw(const prRectangle* area);
    virtual void FocusChange(int gained);
    virtual void DrawPage();
    virtual int NextPage();
    // Caret moves; extend non-zero grows the selection (shift held).
    virtual void CaretLineUp(int extend);
    virtual void CaretLineDown(int extend);
    virtual void CaretPageUp(int extend);
    virtual void CaretPageDown(int extend);
    virtual void CaretLeft(int extend);
    virtual void CaretRight(int extend);
    virtual void CaretWordLeft(int extend);
    virtual void CaretWordRight(int extend);
    virtual void CaretStartOfLine(int extend);
    virtual void CaretEndOfLine(int extend);
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void GotoVertScrollBarPos(long pos);
    virtual void ScrollLeft();
    virtual void ScrollRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void GotoHorzScrollBarPos(long pos);
    // Mouse: client coordinates of the device; keys as the window gives them
    // (bit 4: shift held, bit 8: control held).
    virtual void MouseButtonDblClk(prPoint p, unsigned keys);
    virtual void MouseButtonDn(prPoint p, unsigned keys);
    virtual void MouseButtonUp(prPoint p, unsigned keys);
    virtual void MouseMove(prPoint p, unsigned keys);
    virtual void MouseDrag(prPoint p, unsigned keys);
    virtual void MouseCancel();
    // The offset of a position: 0 before the loaded text, all bits set after it.
    virtual tdOffset GetOffset(tdSelPosition* position);
    virtual long CalcHorzScrollBarPos();
    virtual long CalcVertScrollBarPos();
    virtual long CalcHorzScrollBarProp();
    virtual long CalcVertScrollBarProp();
    virtual void CalcHorzScrollBarRange(long& min, long& max);
    virtual void CalcVertScrollBarRange(long& min, long& max);
    // A failure while text was asked for (the code is the core's pending one).
    virtual void Error(unsigned code);
    // Drawn runs: their size and their drawing.
    virtual prDimension GetComplexTextExtent(tdParagraphRef para, const tdRun& run);
    virtual void ComplexTextOut(tdParagraphRef para, const tdRun& run, int x, int y,
                                const prRectangle& line);
    virtual int MoreTextAtStart();
    virtual int MoreTextAtEnd();
    virtual void GetTextAtStart();
    virtual void GetTextAtEnd();
    // A new position of an offset (the caller deletes it).
    virtual tdSelPosition* GetSelPosition(tdOffset offset);
    // Hooks of the mouse: non-zero when the subclass handled the event.
    virtual int MouseDblClkAction(tdOffset offset, int where);
    virtual int MouseButtonDownAction(tdOffset offset, int where);
    virtual int MouseMoveAction(tdOffset offset, int where);
    // The caret moved (moved non-zero: by the user or the program; 0: only
    // because the text around it changed).
    virtual void CaretPosChanged(int moved);
    // Draws the ruler's border of a paragraph. rect covers the paragraph's
    // lines drawn in this pass; whole is non-zero when they were all painted
    // (a repaint), 0 when one run was redrawn.
    virtual void DrawBorder(tdParagraphRef para, const prRectangle& rect, int whole);
    virtual tdOffset FindWordStart(tdOffset offset);
    virtual tdOffset FindWordEnd(tdOffset offset);
    // A reference element met by InsertText, before its text goes in.
    virtual void InsertingHotlink(const tdTextElement& element);
    // A database value element; answers the characters inserted.
    virtual unsigned InsertDBValue(const tdTextElement& element);
    // Elements that stand for included fields; nothing in the base.
    virtual unsigned InsertFields(const tdTextElement& element);
    // Style changes of InsertText.
    virtual void SetFgColour(const tdTextElement& element);
    virtual void SetBgColour(const tdTextElement& element);
    virtual void SetFont(const tdTextElement& element);
    virtual void SetRuler(const tdTextElement& element);

    // ---- text ---------------------------------------------------------------
    tdTextBuffer& GetBuffer() { return *buffer_; }
    tdDevice& GetDevice() { return *device_; }
    // A new device (the next page continues there); the text stays.
    void SetDevice(tdDevice& device);
    const tdFont& GetDefaultFont() const { return *font_; }

    // Empties the text and the selection; the caret and the top line go to
    // the start. full non-zero also returns the horizontal scroll to 0 and
    // repaints at once; 0 leaves the repaint to the load that follows.
    void Reset(int full);
    // Fills the window (or, on a paged device, nothing: pages pull their own
    // text) and repaints.
    void LoadText();
    // Text of a supplier at the insertion point: with first non-zero from its
    // current element, else from its next one; the elements that share the
    // first one's number make one paragraph, which is ended. Answers the
    // characters inserted; GetHitCount() then tells the hit elements copied.
    unsigned InsertText(tdTextSupplier* supplier, int first);
    // Text of the display's own (labels, titles), in the current look.
    unsigned InsertText(const char* text, unsigned length, unsigned appType, unsigned flags = 0);
    unsigned InsertDrawn(const char* text, unsigned length, unsigned appType, unsigned flags = 0);
    unsigned InsertGraphic(tdGraphic* graphic, unsigned appType = 0);
    void InsertPageBreak() { buffer_->InsertPageBreak(); }
    unsigned GetHitCount() const { return hits_; }
    void ResetHitCount() { hits_ = 0; }

    // The look of what is inserted next.
    void ChangeFgColour(tdColour c) { buffer_->SetFgColour(c); }
    void ChangeBgColour(tdColour c) { buffer_->SetBgColour(c); }
    void ChangeFont(const tdFont& f) { buffer_->SetFont(f); }
    void ChangeRuler(const tdRuler& r) { buffer_->SetRuler(r); }
    void SetCharSet(int set) { buffer_->SetCharSet(set); }
    // Colours of plain text and of the window's background.
    void SetTextColour(tdColour c) { text_colour_ = c; }
    void SetBackground(tdColour c) { background_ = c; }
    tdColour GetTextColour() const { return text_colour_; }
    tdColour GetBackground() const { return background_; }

    // ---- view ---------------------------------------------------------------
    void SetMode(unsigned mode);
    unsigned GetMode() const { return mode_; }
    void SetMargins(long left, long right);
    long GetLeftMargin() const { return left_margin_; }
    long GetRightMargin() const { return right_margin_; }
    tdOffset GetTopOffset();  // the start of the top line
    tdParagraphRef GetTopPara();
    // Makes the line holding the offset the top line (text is pulled below it
    // to fill the window).
    void SetTopLine(tdOffset offset);
    unsigned CountLines();    // lines laid out in the buffer
    unsigned VisibleLines();  // whole lines the window shows
    // Stops a drag's scrolling; the display scrolls by whole lines only.
    void StopPartialScroll() { dragging_ = 0; }

    // ---- caret --------------------------------------------------------------
    tdOffset GetCaretPosition() const { return caret_; }
    int WhereInLine() const { return caret_where_; }
    // Puts the caret at the offset (where: as WhereInLine) and clears the
    // selection; top non-zero makes the caret's line the top line (a jump, as
    // from the scroll bar), 0 scrolls only as far as needed to show it.
    void SetCaretPosition(tdOffset offset, int where, int top);
    // The offset under a point of the window and its WhereInLine.
    tdOffset HitTest(prPoint p, int& where);

    // ---- selection and runs ---------------------------------------------------
    int HasSelection() const { return sel_start_ != sel_end_; }
    void GetSelection(tdOffset& from, tdOffset& to) const;
    void SetSelection(tdOffset from, tdOffset to);
    void ClearSelections();
    // A copy of the selected part, run by run (null without a selection).
    std::unique_ptr<tdTextBuffer> GetSelectedText() const;
    // The selected text as plain text (drawn runs and graphics left out).
    std::string GetSelectedPlainText() const;
    // Copies the selection to the device's clipboard; 0 without one.
    int CopySelection();
    // Redraws the lines of the run at the offset, inverted or normal; the
    // inverted run stays inverted on later repaints until redrawn normal.
    void RedrawRun(tdOffset offset, int inverted);

  protected:
    struct Piece {
        unsigned run;    // index in the paragraph's runs
        tdOffset start;  // in the paragraph
        unsigned length;
        int x;
        int width;
    };
    struct Line {
        tdParagraphRef para = nullptr;
        tdOffset start = 0;  // buffer offsets; end excludes the paragraph end
        tdOffset end = 0;
        int y = 0;  // top, from the buffer's first line
        int height = 0;
        int ascent = 0;
        int border = 0;  // space above the line taken by the paragraph's border
        int width = 0;
        bool first = false;  // first line of its paragraph
        bool last = false;
        bool page_break = false;  // a new page starts here
        std::vector<Piece> pieces;
    };

    // Whether the selection may be made (tdMarkedTextDisplay).
    void SetSelectable(int on) { selectable_ = on; }
    const std::vector<Line>& GetLines();
    unsigned LineOf(tdOffset offset);
    prRectangle TextColumn();
    const tdFont& RunFont(const tdRun& run) const { return buffer_->GetFont(run.font); }

  private:
    void Layout();
    void LayoutParagraph(tdParagraphRef p, int& y);
    void Touch() { laid_out_ = false; }
    // Pulls text; answers whether any came.
    bool PullAtEnd();
    bool PullAtStart();
    void Shift(long delta);
    void FillBelow(unsigned topLine);
    void Trim();
    unsigned TopLine();
    void ScrollToLine(unsigned line);
    void MoveCaret(tdOffset offset, int where, int extend);
    void ShowCaretNow();
    void MakeCaretVisible();
    void UpdateScrollBars();
    void DrawLine(const Line& l, int y, int dx);
    void NotifySelection(bool had);
    tdOffset LineEndOffset(const Line& l, int& where);
    unsigned CaretLine();
    int XOf(const Line& l, tdOffset o);
    tdOffset AtX(const Line& l, int x, int& where);

    tdDevice* device_;
    std::unique_ptr<tdFont> font_;
    std::unique_ptr<tdTextBuffer> buffer_;
    std::vector<Line> lines_;
    bool laid_out_ = false;
    int laid_width_ = -1;
    tdOffset top_ = 0;
    int hscroll_ = 0;
    tdOffset caret_ = 0;
    int caret_where_ = cWHERE_NONE;
    tdOffset anchor_ = 0;
    tdOffset sel_start_ = 0;
    tdOffset sel_end_ = 0;
    tdOffset inverted_ = cTD_NONE;
    unsigned mode_ = cMODE_CARET | cMODE_VSCROLL;
    long left_margin_ = 0;
    long right_margin_ = 0;
    tdColour text_colour_{0};
    tdColour background_{0xFFFFFF};
    tdCursor* cursors_[cCURSORS] = {};
    unsigned hits_ = 0;
    int selectable_ = 0;
    int dragging_ = 0;
    int pulling_ = 0;
    // Paged output: the current page's lines by offset.
    tdOffset page_start_ = 0;
    tdOffset page_end_ = 0;
    bool page_laid_ = false;
    bool redo_page_ = false;
    bool page_after_break_ = false;
};

// A display whose text can be selected with the mouse and the keyboard and
// copied.
class tdMarkedTextDisplay : public tdTextDisplay {
  public:
    tdMarkedTextDisplay(tdDevice& device, const tdFont& font) : tdTextDisplay(device, font) {
        SetSelectable(1);
    }
};
