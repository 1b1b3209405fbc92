/*
 * Turns a buffer of paragraphs and styled runs into lines of measured pieces, then draws them on a
 * device, either as a scrolling view with caret, selection and mouse, or page by page. Layout
 * builds the lines and keeps them until they are marked stale or the column width changes;
 * drawing, hit testing and scrolling read those lines. The view, caret, selection and page are
 * held as text offsets, not line numbers, so they survive a new layout, and Shift moves them when
 * text is added or removed in front. Text is pulled through overridable hooks as the view or a
 * page nears the end of what is loaded, and Trim drops paragraphs far from a scrolling view. On
 * paged devices NextPage measures a page and DrawPage then draws it.
 */
#include "outside/text/tddisplay.h"

#include <algorithm>

#include "core/runtime/error.h"

namespace {

// Paragraphs kept loaded around the view before far ones are dropped.
constexpr unsigned kKeepParas = 300;
// This many paragraphs stay loaded on either side of the visible ones when Trim drops text. With
// the top line in paragraph 250, counted from 0, the first 150 paragraphs go.
constexpr unsigned kMarginParas = 100;
// Key states of the mouse calls (as the window sends them).
constexpr unsigned kShift = 4;

// Bytes from 0x80 up count as word characters whatever the character set, so accented letters do
// not split a word. The parameter is unsigned because a plain char may be negative there and would
// fail the last test; callers cast for that reason.
bool IsWordChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
}

}  // namespace

// The font is cloned but the device is kept by pointer, so it must live as long as the display
// uses it, or be replaced through SetDevice. The buffer starts with the display's own font and
// colours, for text inserted before any style is set.
tdTextDisplay::tdTextDisplay(tdDevice& device, const tdFont& font)
    : device_(&device), font_(font.Clone()), buffer_(std::make_unique<tdTextBuffer>()) {
    buffer_->SetFont(*font_);
    buffer_->SetFgColour(text_colour_);
    buffer_->SetBgColour(background_);
}

tdTextDisplay::~tdTextDisplay() = default;

// ---- layout -------------------------------------------------------------------

prRectangle tdTextDisplay::TextColumn() {
    prRectangle a = device_->GetArea();
    a.left += (std::int32_t)std::min<long>(left_margin_, a.Width());
    // The width is taken again after the left margin has been cut. With an area from 0 to 100 and
    // margins of 80 and 50, left becomes 80 and right gives up just the 20 units that remain, so
    // the column is empty rather than reversed.
    a.right -= (std::int32_t)std::min<long>(right_margin_, a.Width());
    if (a.right < a.left)
        a.right = a.left;
    return a;
}

// The reference is to the display's own vector, which the next rebuild in Layout clears and
// refills. Do not hold it, or a Line taken from it, across a call that can pull, trim or insert
// text.
const std::vector<tdTextDisplay::Line>& tdTextDisplay::GetLines() {
    Layout();
    return lines_;
}

// Lays out the whole loaded text, not just the view, so a line's y counts from the top of the
// buffer and users subtract the top line's position. The width is the only change noticed here;
// new text, margins or another device must be announced through Touch.
void tdTextDisplay::Layout() {
    int width = TextColumn().Width();
    if (laid_out_ && width == laid_width_)
        return;
    tdActivateDevice active(*device_);
    lines_.clear();
    int y = 0;
    // An empty last paragraph is skipped unless it is also the first one, so an empty buffer still
    // gives one line for the caret to stand on.
    for (tdParagraphRef p = buffer_->FirstPara(); p; p = buffer_->NextPara(p)) {
        // The open paragraph after the last ended one holds nothing yet.
        if (p == buffer_->LastPara() && !buffer_->ParaLength(p) && buffer_->ParaRuns(p).empty() &&
            p != buffer_->FirstPara())
            break;
        LayoutParagraph(p, y);
    }
    laid_out_ = true;
    laid_width_ = width;
}

// Walks the runs from left to right, with cur as the line being built and x as the place of the
// next piece. Run and piece offsets count from the start of the paragraph, while a line's start
// and end are offsets in the whole buffer, hence the base added in finish.
void tdTextDisplay::LayoutParagraph(tdParagraphRef p, int& y) {
    const tdRuler& ruler = buffer_->ParaRuler(p);
    const std::vector<tdRun>& runs = buffer_->ParaRuns(p);
    const std::string& text = buffer_->ParaText(p);
    const tdOffset base = buffer_->ParaStart(p);
    const long right = ruler.RightEdge(TextColumn().Width());
    const bool wrap = ruler.Wraps();
    const tdMetrics plain = device_->GetMetrics(*font_);
    const long tabWidth = 8L * std::max(1, plain.avgWidth);
    const bool chars = device_->IsCharacterDevice();

    Line cur;
    cur.para = p;
    cur.start = base;
    cur.first = true;
    long x = ruler.GetFirstIndent();
    int descent = 0;
    bool breakNext = false;

    auto addPiece = [&](unsigned run, tdOffset start, unsigned length, long width, int height,
                        int ascent) {
        // Text that continues the last piece of the same run is joined to it, so a line of many
        // words is drawn with one call per run. Ascent and height need no update then, because one
        // run has one font.
        if (!cur.pieces.empty()) {
            Piece& last = cur.pieces.back();
            if (last.run == run && last.start + last.length == start &&
                runs[run].kind == cTD_RUN_TEXT) {
                last.length += length;
                last.width += (int)width;
                x += width;
                return;
            }
        }
        cur.pieces.push_back(Piece{run, start, length, (int)x, (int)width});
        // Ascent and descent are collected apart so that mixed heights share a base line. Text 16
        // high with ascent 12 beside a picture 30 high gives ascent 30, descent 4 and a line
        // height of 34, more than either piece alone.
        cur.ascent = std::max(cur.ascent, ascent);
        descent = std::max(descent, height - ascent);
        cur.height = cur.ascent + descent;
        x += width;
    };
    auto finish = [&](tdOffset endInPara, bool last) {
        // A line without pieces, or with pieces of no height, takes the height of the display's
        // own font, so blank paragraphs still take up room.
        if (cur.height == 0) {
            cur.height = plain.height;
            cur.ascent = plain.ascent;
        }
        cur.end = base + endInPara;
        cur.last = last;
        cur.width = cur.pieces.empty() ? 0 : cur.pieces.back().x + cur.pieces.back().width;
        int align = ruler.GetAlignment();
        // The shift goes into the pieces and into the line's width, so hit testing and the caret
        // agree with what is drawn. With the right edge at 400 and a line ending at 300, centring
        // moves it by 50 and right alignment by 100.
        if (align == tdRuler::cALIGN_CENTRE || align == tdRuler::cALIGN_RIGHT) {
            long room = right - cur.width;
            if (room > 0) {
                long shift = align == tdRuler::cALIGN_CENTRE ? room / 2 : room;
                for (Piece& pc : cur.pieces)
                    pc.x += (int)shift;
                cur.width += (int)shift;
            }
        }
        if (cur.first && ruler.GetBorder().style[1] && !chars)
            cur.border = std::max(2, cur.height / 4);
        // The border is added before y is stored, so a line's y is the top of its text and the
        // border lies above it. Code that needs the full extent starts at y minus border.
        y += cur.border;
        cur.y = y;
        y += cur.height;
        lines_.push_back(std::move(cur));
        cur = Line();
        cur.para = p;
        // A wrapped line starts at the very offset where the one before ended, so this offset
        // belongs to two places on the screen. caret_where_ tells them apart, see CaretLine.
        // Continuation lines begin at the left margin, not at the first indent.
        cur.start = base + endInPara;
        cur.page_break = breakNext;
        breakNext = false;
        descent = 0;
        x = ruler.GetLeftMargin();
    };

    for (unsigned i = 0; i < runs.size(); ++i) {
        const tdRun& r = runs[i];
        // This test stands before the one for zero length so that a page break without length
        // still counts. On an empty line the break marks that line; after text it closes the line
        // and marks the next, which exists even when nothing follows, because the paragraph's last
        // finish makes it.
        if (r.kind == cTD_RUN_PAGEBREAK) {
            if (cur.pieces.empty())
                cur.page_break = true;
            else {
                breakNext = true;
                finish(r.start, false);
            }
            continue;
        }
        if (r.length == 0)
            continue;
        if (r.kind == cTD_RUN_TAB) {
            tdMetrics m = device_->GetMetrics(RunFont(r));
            long nx = ruler.NextTab(x, tabWidth);
            // finish puts x back to the left margin, so the tab stop found from the old x is
            // useless and has to be looked up again. A tab on an empty line is not wrapped, as a
            // new line would give it no more room.
            if (wrap && nx > right && !cur.pieces.empty()) {
                finish(r.start, false);
                nx = ruler.NextTab(x, tabWidth);
            }
            addPiece(i, r.start, 1, nx - x, m.height, m.ascent);
            continue;
        }
        // Drawn runs and pictures are not split: one that is too wide gets a line to itself and
        // runs past the right edge. Their full height counts as ascent, so they stand on the base
        // line. On character devices a picture takes no room but keeps its piece, and with it its
        // offset.
        if (r.kind == cTD_RUN_DRAWN || r.kind == cTD_RUN_GRAPHIC) {
            prDimension size = r.kind == cTD_RUN_DRAWN ? GetComplexTextExtent(p, r)
                               : chars || !r.graphic   ? prDimension(0, 0)
                                                       : r.graphic->GetSize(*device_);
            if (wrap && x + size.width > right && !cur.pieces.empty())
                finish(r.start, false);
            addPiece(i, r.start, r.length, size.width, size.height, size.height);
            continue;
        }
        const tdFont& font = RunFont(r);
        tdMetrics m = device_->GetMetrics(font);
        tdOffset pos = r.start, end = r.start + r.length;
        // Each round takes a word and the blanks after it, but only the word is tested against the
        // right edge. With 8 units a character and the edge at 80, \"aaaaa bbbb\" ends exactly at
        // 80 and stays on one line, while a blank after it may hang over to 88.
        while (pos < end) {
            tdOffset wend = pos;
            while (wend < end && text[wend] != ' ')
                ++wend;
            tdOffset sp = wend;
            while (sp < end && text[sp] == ' ')
                ++sp;
            long word = device_->GetTextWidth(font, text.data() + pos, wend - pos, r.charSet);
            if (wrap && x + word > right && !cur.pieces.empty())
                finish(pos, false);
            if (wrap && x + word > right) {
                // A word longer than the line: as many characters as fit, at least one.
                tdOffset cut = pos + 1;
                // Starting the cut at one character keeps the loop moving even in a column of no
                // width. A word of 25 characters in a line that holds 10 gives lines of 10 and 10,
                // and the last 5 go round again as an ordinary word.
                while (cut < wend && x + device_->GetTextWidth(font, text.data() + pos,
                                                               cut + 1 - pos, r.charSet) <=
                                         right)
                    ++cut;
                addPiece(i, pos, cut - pos,
                         device_->GetTextWidth(font, text.data() + pos, cut - pos, r.charSet),
                         m.height, m.ascent);
                pos = cut;
                // When the cut reaches the end of the run the line stays open: the next run
                // decides for itself whether it fits, and at the end of the paragraph no extra
                // blank line appears.
                if (pos < end)
                    finish(pos, false);
                continue;
            }
            addPiece(i, pos, sp - pos,
                     device_->GetTextWidth(font, text.data() + pos, sp - pos, r.charSet), m.height,
                     m.ascent);
            pos = sp;
        }
    }
    // Runs for every paragraph laid out, so each gives at least one line, and its final line is
    // the one with last set. DrawLine needs that mark to show a selected paragraph end.
    finish((tdOffset)text.size(), true);
}

unsigned tdTextDisplay::LineOf(tdOffset offset) {
    Layout();
    if (lines_.empty())
        return 0;
    auto it = std::upper_bound(lines_.begin(), lines_.end(), offset,
                               [](tdOffset o, const Line& l) { return o < l.start; });
    return it == lines_.begin() ? 0 : (unsigned)(it - lines_.begin() - 1);
}

// The view's top is remembered as an offset, so after a new layout or a pull the same text is at
// the top although its line number has changed.
unsigned tdTextDisplay::TopLine() {
    return LineOf(top_);
}
unsigned tdTextDisplay::CountLines() {
    return (unsigned)GetLines().size();
}

tdOffset tdTextDisplay::GetTopOffset() {
    Layout();
    return lines_.empty() ? 0 : lines_[TopLine()].start;
}

tdParagraphRef tdTextDisplay::GetTopPara() {
    Layout();
    return lines_.empty() ? nullptr : lines_[TopLine()].para;
}

// Counts the whole lines that fit from the top line down, then adds the lines of plain height that
// would fit in the room below the text. In a window 100 high, 3 lines of 16 leave 52, which adds 3
// more and gives 6. A first line taller than the window still counts as 1, so page steps stay
// above zero.
unsigned tdTextDisplay::VisibleLines() {
    Layout();
    int room = device_->GetArea().Height();
    unsigned n = 0;
    for (unsigned l = TopLine(); l < lines_.size(); ++l) {
        room -= lines_[l].border + lines_[l].height;
        if (room < 0)
            break;
        ++n;
    }
    if (n == 0)
        return 1;
    // Below the text the window still holds lines of the plain height.
    if (room > 0) {
        int h = std::max(1, device_->GetMetrics(*font_).height);
        n += (unsigned)(room / h);
    }
    return n;
}

// ---- pulling text ---------------------------------------------------------------

bool tdTextDisplay::PullAtEnd() {
    if (pulling_)
        return false;
    pulling_ = 1;
    tdOffset before = buffer_->GetLength();
    unsigned parasBefore = buffer_->CountParas();
    int landed = ErrorTrapRun([&] {
        if (MoreTextAtEnd()) {
            buffer_->SetInsertAtEnd(1);
            GetTextAtEnd();
        }
    });
    // Cleared outside the trapped code, because an error leaves that code before its end. Left
    // set, the flag would make each later pull answer false and loading would stop for good.
    pulling_ = 0;
    Touch();
    if (landed) {
        Error(LastErrorCode());
        // On a window the user has been told; an output run must see the code.
        if (!device_->IsPaged())
            ClearError();
    }
    return buffer_->GetLength() != before || buffer_->CountParas() != parasBefore;
}

bool tdTextDisplay::PullAtStart() {
    if (pulling_)
        return false;
    pulling_ = 1;
    tdOffset before = buffer_->GetLength();
    int landed = ErrorTrapRun([&] {
        if (MoreTextAtStart()) {
            buffer_->SetInsertAtEnd(0);
            GetTextAtStart();
            buffer_->SetInsertAtEnd(1);
        }
    });
    pulling_ = 0;
    Touch();
    // Text goes in only before what was there: everything moves by the growth.
    long delta = (long)buffer_->GetLength() - (long)before;
    // Without this the view would jump to the new text. When 30 characters arrive in front, a top_
    // of 0 becomes 30, so the same line stays on top and the new lines lie above it, where LineUp
    // and PageUp look for them.
    if (delta)
        Shift(delta);
    if (landed) {
        Error(LastErrorCode());
        if (!device_->IsPaged())
            ClearError();
    }
    return delta != 0;
}

// Moves the stored offsets after text was added or removed in front. Call it when the buffer has
// already changed, since results are held between 0 and the new length. With a delta of -120,
// offset 150 becomes 30 and offset 100 becomes 0.
void tdTextDisplay::Shift(long delta) {
    tdOffset length = buffer_->GetLength();
    auto move = [&](tdOffset& o) {
        if (o == cTD_NONE)
            return;
        long v = (long)o + delta;
        o = v < 0 ? 0 : std::min<tdOffset>((tdOffset)v, length);
    };
    move(top_);
    move(caret_);
    move(anchor_);
    move(sel_start_);
    move(sel_end_);
    move(page_start_);
    move(page_end_);
    // The inverted run is forgotten rather than held at an edge when its text is gone; otherwise
    // some other run would show up inverted.
    if (inverted_ != cTD_NONE) {
        long v = (long)inverted_ + delta;
        inverted_ = v < 0 || v >= (long)length ? cTD_NONE : (tdOffset)v;
    }
}

// Pulls text until more than a window's height is laid out from the top line down, or until the
// source gives nothing. At 16 a line and a height of 100, six lines (96) are too few and seven
// (112) will do. top_ must already stand on topLine, because the line number is found again from
// it after a pull.
void tdTextDisplay::FillBelow(unsigned topLine) {
    int height = device_->GetArea().Height();
    for (;;) {
        Layout();
        int bottom = lines_.empty() ? 0 : lines_.back().y + lines_.back().height;
        int top =
            lines_.empty() ? 0 : lines_[std::min<unsigned>(topLine, (unsigned)lines_.size() - 1)].y;
        // One line more than the window shows, so that the next step down is there.
        if (!lines_.empty() && topLine + 1 < lines_.size() && bottom - top > height)
            return;
        if (!PullAtEnd())
            return;
        topLine = TopLine();
    }
}

// Keeps a long scrolling text from growing without end. Paged devices are left out, since NextPage
// drops what lies before the page itself.
void tdTextDisplay::Trim() {
    if (device_->IsPaged() || buffer_->CountParas() <= kKeepParas)
        return;
    Layout();
    if (lines_.empty())
        return;
    unsigned top = TopLine();
    unsigned lastVisible = std::min<unsigned>(top + VisibleLines(), (unsigned)lines_.size() - 1);
    unsigned firstPara = 0, count = buffer_->CountParas();
    for (tdParagraphRef p = buffer_->FirstPara(); p && p != lines_[top].para;
         p = buffer_->NextPara(p))
        ++firstPara;
    unsigned lastPara = firstPara;
    for (tdParagraphRef p = lines_[top].para; p && p != lines_[lastVisible].para;
         p = buffer_->NextPara(p))
        ++lastPara;
    bool hadSelection = HasSelection();
    if (firstPara > kMarginParas) {
        unsigned drop = firstPara - kMarginParas;
        tdParagraphRef keep = buffer_->FirstPara();
        for (unsigned i = 0; i < drop; ++i)
            keep = buffer_->NextPara(keep);
        long delta = -(long)buffer_->ParaStart(keep);
        // A selection that begins in the part to be dropped is given up whole, and a caret there
        // moves to the first character kept. This happens before the removal, while the offsets
        // still refer to the old text; Shift then brings them to the new count.
        if (sel_start_ < (tdOffset)-delta)
            sel_start_ = sel_end_ = anchor_ = 0;
        if (caret_ < (tdOffset)-delta)
            caret_ = (tdOffset)-delta;
        buffer_->RemoveFirst(drop);
        Shift(delta);
    }
    // lastPara and count were both taken before paragraphs were removed in front, but their
    // difference is still right. With 400 paragraphs and the last visible one at 260, the last 39
    // go and 100 stay below the view.
    if (lastPara + kMarginParas + 1 < count) {
        unsigned drop = count - (lastPara + kMarginParas + 1);
        if (drop > 1)
            buffer_->RemoveLast(drop);
        tdOffset length = buffer_->GetLength();
        // A selection that reaches into the dropped end collapses at the caret, itself held to the
        // new length, so no offset points past the buffer.
        if (sel_end_ > length)
            sel_start_ = sel_end_ = anchor_ = caret_ = std::min(caret_, length);
        caret_ = std::min(caret_, length);
    }
    Touch();
    NotifySelection(hadSelection);
}

// ---- scrolling ------------------------------------------------------------------

void tdTextDisplay::ScrollToLine(unsigned line) {
    Layout();
    if (lines_.empty())
        return;
    line = std::min<unsigned>(line, (unsigned)lines_.size() - 1);
    top_ = lines_[line].start;
    FillBelow(line);
    Trim();
    UpdateScrollBars();
    device_->Invalidate(nullptr);
    ShowCaretNow();
}

void tdTextDisplay::LineDown() {
    Layout();
    unsigned t = TopLine();
    // Text is pulled before the check for a next line, so stepping down at the edge of what is
    // loaded goes on as long as the source delivers.
    if (t + VisibleLines() + 1 >= lines_.size()) {
        FillBelow(t);
        t = TopLine();
    }
    if (t + 1 >= lines_.size())
        return;
    ScrollToLine(t + 1);
}

void tdTextDisplay::LineUp() {
    Layout();
    if (TopLine() == 0)
        PullAtStart();
    // Read again because a pull at the start puts lines above the view and so raises the top
    // line's number from 0.
    unsigned t = TopLine();
    if (t == 0)
        return;
    ScrollToLine(t - 1);
}

void tdTextDisplay::PageDown() {
    unsigned step = VisibleLines() > 1 ? VisibleLines() - 1 : 1;
    Layout();
    unsigned t = TopLine();
    while (t + step + VisibleLines() >= lines_.size() && PullAtEnd())
        t = TopLine();
    if (lines_.empty())
        return;
    ScrollToLine(std::min<unsigned>(t + step, (unsigned)lines_.size() - 1));
}

void tdTextDisplay::PageUp() {
    unsigned step = VisibleLines() > 1 ? VisibleLines() - 1 : 1;
    Layout();
    while (TopLine() < step && PullAtStart()) {
    }
    unsigned t = TopLine();
    ScrollToLine(t > step ? t - step : 0);
}

void tdTextDisplay::SetTopLine(tdOffset offset) {
    ScrollToLine(LineOf(offset));
}

// Scroll bar positions are line numbers, as CalcVertScrollBarPos reports them. Negative ones
// become 0 here and those past the end are cut in ScrollToLine.
void tdTextDisplay::GotoVertScrollBarPos(long pos) {
    ScrollToLine(pos < 0 ? 0 : (unsigned)pos);
}

void tdTextDisplay::ScrollLeft() {
    GotoHorzScrollBarPos(hscroll_ - std::max(1, device_->GetMetrics(*font_).avgWidth));
}
void tdTextDisplay::ScrollRight() {
    GotoHorzScrollBarPos(hscroll_ + std::max(1, device_->GetMetrics(*font_).avgWidth));
}
void tdTextDisplay::PageLeft() {
    GotoHorzScrollBarPos(hscroll_ - TextColumn().Width());
}
void tdTextDisplay::PageRight() {
    GotoHorzScrollBarPos(hscroll_ + TextColumn().Width());
}

void tdTextDisplay::GotoHorzScrollBarPos(long pos) {
    long min, max;
    CalcHorzScrollBarRange(min, max);
    pos = std::clamp(pos, min, max);
    if (pos == hscroll_)
        return;
    hscroll_ = (int)pos;
    UpdateScrollBars();
    device_->Invalidate(nullptr);
    ShowCaretNow();
}

long tdTextDisplay::CalcVertScrollBarPos() {
    return (long)TopLine();
}
long tdTextDisplay::CalcVertScrollBarProp() {
    return (long)VisibleLines();
}
void tdTextDisplay::CalcVertScrollBarRange(long& min, long& max) {
    min = 0;
    long lines = (long)CountLines();
    max = std::max(0L, lines - 1);
}
long tdTextDisplay::CalcHorzScrollBarPos() {
    return hscroll_;
}
long tdTextDisplay::CalcHorzScrollBarProp() {
    return TextColumn().Width();
}
// The range follows the widest of the loaded lines: 500 in a column of 300 gives 0 to 200. It can
// change when text is pulled or trimmed. max is at least min, which the clamp in
// GotoHorzScrollBarPos needs.
void tdTextDisplay::CalcHorzScrollBarRange(long& min, long& max) {
    min = 0;
    int widest = 0;
    for (const Line& l : GetLines())
        widest = std::max(widest, l.width);
    max = std::max(0L, (long)widest - TextColumn().Width());
}

void tdTextDisplay::UpdateScrollBars() {
    long min, max;
    if (mode_ & cMODE_VSCROLL) {
        CalcVertScrollBarRange(min, max);
        device_->SetVertScrollBar(CalcVertScrollBarPos(), min, max, CalcVertScrollBarProp());
    }
    if (mode_ & cMODE_HSCROLL) {
        CalcHorzScrollBarRange(min, max);
        device_->SetHorzScrollBar(CalcHorzScrollBarPos(), min, max, CalcHorzScrollBarProp());
    }
}

// ---- text -------------------------------------------------------------------------

void tdTextDisplay::SetDevice(tdDevice& device) {
    device_ = &device;
    // A page already laid out is to be laid out again for the new device: NextPage then starts at
    // page_start_ instead of page_end_. In this way a page that failed on one device can go whole
    // to another.
    redo_page_ = page_laid_;
    Touch();
}

// Offsets and page state go back to 0 together with the buffer, since none of them may outlive the
// text they point into. Whether there was a selection is noted first, as the device is told when
// it disappears. Without full, the window is not repainted.
void tdTextDisplay::Reset(int full) {
    bool had = HasSelection();
    buffer_->Reset();
    buffer_->SetInsertAtEnd(1);
    top_ = caret_ = anchor_ = sel_start_ = sel_end_ = 0;
    caret_where_ = cWHERE_NONE;
    inverted_ = cTD_NONE;
    page_start_ = page_end_ = 0;
    page_laid_ = redo_page_ = page_after_break_ = false;
    hits_ = 0;
    Touch();
    NotifySelection(had);
    if (full) {
        hscroll_ = 0;
        UpdateScrollBars();
        device_->Invalidate(nullptr);
        device_->Update();
    }
}

void tdTextDisplay::LoadText() {
    tdActivateDevice active(*device_);
    if (!device_->IsPaged())
        FillBelow(TopLine());
    Trim();
    UpdateScrollBars();
    device_->Invalidate(nullptr);
    ShowCaretNow();
}

// Inserts one paragraph from the run of elements that share the first one's number, and answers
// the count the buffer reported, paragraph end included. The first element of another number ends
// the loop and has by then been fetched with Next. A supplier without elements still gives an
// empty paragraph.
unsigned tdTextDisplay::InsertText(tdTextSupplier* supplier, int first) {
    if (!supplier)
        return 0;
    hits_ = 0;
    const tdTextElement* e = first ? supplier->Current() : supplier->Next();
    if (!e && first)
        e = supplier->Next();
    const bool atEnd = buffer_->GetInsertAtEnd();
    unsigned n = 0;
    // Prepending, the paragraph's end goes in before its text.
    if (!atEnd)
        n += buffer_->InsertText("\n", 1, 0);
    const unsigned number = e ? e->number : 0;
    bool firstElement = true;
    unsigned style = 0;
    for (; e && e->number == number; e = supplier->Next()) {
        if (e->ruler)
            SetRuler(*e);
        // Colours and font are set anew just when the style changes. The first element forces it,
        // because the buffer may still hold the settings of an earlier insertion.
        if (firstElement || e->style != style) {
            SetFgColour(*e);
            SetBgColour(*e);
            SetFont(*e);
            style = e->style;
            firstElement = false;
        }
        unsigned hit = (e->style & tdTextElement::cHIT) ? cTD_PROMPT_HIT : 0;
        if (hit)
            ++hits_;
        if (e->IsReference()) {
            InsertingHotlink(*e);
            n += buffer_->InsertText(e->text, e->length, e->HotlinkKind() + hit, 0, e->style,
                                     e->data, e->dataLength);
        } else if (e->type == tdTextElement::DBVALUE) {
            n += InsertDBValue(*e);
        } else {
            n += buffer_->InsertText(e->text, e->length, hit, 0, e->style);
        }
    }
    if (atEnd)
        n += buffer_->InsertText("\n", 1, 0);
    Touch();
    return n;
}

unsigned tdTextDisplay::InsertText(const char* text, unsigned length, unsigned appType,
                                   unsigned flags) {
    Touch();
    return buffer_->InsertText(text, length, appType, flags);
}

unsigned tdTextDisplay::InsertDrawn(const char* text, unsigned length, unsigned appType,
                                    unsigned flags) {
    Touch();
    return buffer_->InsertDrawn(text, length, appType, flags);
}

unsigned tdTextDisplay::InsertGraphic(tdGraphic* graphic, unsigned appType) {
    Touch();
    return buffer_->InsertGraphic(graphic, appType);
}

// ---- the base's hooks ---------------------------------------------------------------

void tdTextDisplay::SetCursor(unsigned type, tdCursor* cursor) {
    if (type < cCURSORS)
        cursors_[type] = cursor;
}

// The new size may need other line breaks and more text below, so the layout is renewed before the
// view is filled. The top is kept as an offset and stays on the same text.
void tdTextDisplay::Resize() {
    Touch();
    Layout();
    if (!device_->IsPaged())
        FillBelow(TopLine());
    UpdateScrollBars();
    device_->Invalidate(nullptr);
    ShowCaretNow();
}

void tdTextDisplay::EraseBackground() {
    tdActivateDevice active(*device_);
    device_->FillRect(device_->GetArea(), background_);
}

void tdTextDisplay::FocusChange(int gained) {
    if (gained)
        ShowCaretNow();
    else
        device_->HideCaret();
}

void tdTextDisplay::Error(unsigned) {}

int tdTextDisplay::MoreTextAtStart() {
    return 0;
}
// The default hooks offer no text, so a plain display shows what was inserted into it and pulls
// end at once. An override that answers nonzero must have GetTextAtEnd insert something, as a pull
// that adds nothing is taken as the end.
int tdTextDisplay::MoreTextAtEnd() {
    return 0;
}
void tdTextDisplay::GetTextAtStart() {}
void tdTextDisplay::GetTextAtEnd() {}

// The position is a new object that the caller must delete. GetOffset accepts it back and answers
// cTD_NONE for another kind of position or for an offset past the end of the buffer.
tdSelPosition* tdTextDisplay::GetSelPosition(tdOffset offset) {
    return new tdOffsetPosition(offset);
}

tdOffset tdTextDisplay::GetOffset(tdSelPosition* position) {
    auto* p = dynamic_cast<tdOffsetPosition*>(position);
    if (!p || p->GetOffset() > buffer_->GetLength())
        return cTD_NONE;
    return p->GetOffset();
}

int tdTextDisplay::MouseDblClkAction(tdOffset, int) {
    return 0;
}
// A nonzero answer from a mouse hook means the click or move has been dealt with: the display then
// starts no drag, selects no word or leaves the cursor shape alone.
int tdTextDisplay::MouseButtonDownAction(tdOffset, int) {
    return 0;
}
int tdTextDisplay::MouseMoveAction(tdOffset, int) {
    return 0;
}
void tdTextDisplay::CaretPosChanged(int) {}
void tdTextDisplay::DrawBorder(tdParagraphRef, const prRectangle&, int) {}
void tdTextDisplay::InsertingHotlink(const tdTextElement&) {}

// Inserts the value as ordinary text. A hit is marked here but not counted, since InsertText has
// already added it to hits_.
unsigned tdTextDisplay::InsertDBValue(const tdTextElement& e) {
    unsigned hit = (e.style & tdTextElement::cHIT) ? cTD_PROMPT_HIT : 0;
    return buffer_->InsertText(e.text, e.length, hit, 0, e.style);
}

unsigned tdTextDisplay::InsertFields(const tdTextElement&) {
    return 0;
}

// The low four bits of the style are the foreground and the next four the background. Both 0 means
// the display's own colours; 8 stands for its text colour and 9 for its background. So 0x89 gives
// reversed text: the background colour written on the text colour.
void tdTextDisplay::SetFgColour(const tdTextElement& e) {
    unsigned fg = e.style & 15, bg = (e.style >> 4) & 15;
    if (fg == 0 && bg == 0)
        ChangeFgColour(text_colour_);
    else
        ChangeFgColour(fg == 8 ? text_colour_ : fg == 9 ? background_ : tdColour::Standard(fg));
}

void tdTextDisplay::SetBgColour(const tdTextElement& e) {
    unsigned fg = e.style & 15, bg = (e.style >> 4) & 15;
    if (fg == 0 && bg == 0)
        ChangeBgColour(background_);
    else
        ChangeBgColour(bg == 8 ? text_colour_ : bg == 9 ? background_ : tdColour::Standard(bg));
}

// Starts from a copy of the display's font, so elements differ from it in bold, italic and
// underline alone. Hits are underlined even when the style asks for no underline.
void tdTextDisplay::SetFont(const tdTextElement& e) {
    std::unique_ptr<tdFont> f(font_->Clone());
    f->SetBold((e.style & tdTextElement::cBOLD) != 0);
    f->SetItalic((e.style & tdTextElement::cITALIC) != 0);
    f->SetUnderline((e.style & (tdTextElement::cUNDERLINES | tdTextElement::cHIT)) != 0);
    ChangeFont(*f);
}

void tdTextDisplay::SetRuler(const tdTextElement& e) {
    if (e.ruler)
        ChangeRuler(*e.ruler);
}

// Measures a drawn run as plain text. An override must give the same size in layout and in
// drawing, because DrawLine asks again to place the run on the base line, and it belongs together
// with an override of ComplexTextOut.
prDimension tdTextDisplay::GetComplexTextExtent(tdParagraphRef para, const tdRun& run) {
    const std::string& text = buffer_->ParaText(para);
    tdMetrics m = device_->GetMetrics(RunFont(run));
    return {device_->GetTextWidth(RunFont(run), text.data() + run.start, run.length, run.charSet),
            m.height};
}

void tdTextDisplay::ComplexTextOut(tdParagraphRef para, const tdRun& run, int x, int y,
                                   const prRectangle&) {
    const std::string& text = buffer_->ParaText(para);
    device_->DrawText(RunFont(run), run.fg, run.bg, x, y, text.data() + run.start, run.length,
                      run.charSet);
}

// Steps back over word characters before the offset. An offset that follows none comes back
// unchanged, apart from being held to the length of the text.
tdOffset tdTextDisplay::FindWordStart(tdOffset offset) {
    std::string t = buffer_->GetText(0, buffer_->GetLength());
    if (offset > t.size())
        offset = (tdOffset)t.size();
    while (offset > 0 && IsWordChar((unsigned char)t[offset - 1]))
        --offset;
    return offset;
}

tdOffset tdTextDisplay::FindWordEnd(tdOffset offset) {
    std::string t = buffer_->GetText(0, buffer_->GetLength());
    while (offset < t.size() && IsWordChar((unsigned char)t[offset]))
        ++offset;
    return offset;
}

// ---- view ------------------------------------------------------------------------

void tdTextDisplay::SetMode(unsigned mode) {
    mode_ = mode;
    if (!(mode_ & cMODE_CARET))
        device_->HideCaret();
}

void tdTextDisplay::SetMargins(long left, long right) {
    left_margin_ = std::max(0L, left);
    right_margin_ = std::max(0L, right);
    Touch();
}

// ---- drawing -----------------------------------------------------------------------

void tdTextDisplay::DrawLine(const Line& l, int y, int dx) {
    prRectangle area = device_->GetArea();
    device_->FillRect(prRectangle(area.left, y - l.border, area.right, y + l.height), background_);
    const std::vector<tdRun>& runs = buffer_->ParaRuns(l.para);
    const std::string& text = buffer_->ParaText(l.para);
    const tdRuler& ruler = buffer_->ParaRuler(l.para);
    if (l.border) {
        int style = ruler.GetBorder().style[1];
        prRectangle col = TextColumn();
        // The rule runs through the middle of the border strip: with y at 100 and a border of 4
        // the strip is 96 to 100 and the rule lies at 97.
        device_->DrawHLine(col.left, col.right, y - l.border / 2 - 1, text_colour_, style == 2);
    }
    prRectangle lineRect(area.left, y, area.right, y + l.height);
    for (const Piece& pc : l.pieces) {
        const tdRun& r = runs[pc.run];
        int x = pc.x + dx;
        switch (r.kind) {
            case cTD_RUN_TEXT: {
                tdMetrics m = device_->GetMetrics(RunFont(r));
                // Lowers smaller text to the common base line: in a line with ascent 30, a font
                // with ascent 12 starts 18 units below the line's top.
                device_->DrawText(RunFont(r), r.fg, r.bg, x, y + l.ascent - m.ascent,
                                  text.data() + pc.start, pc.length, r.charSet);
                break;
            }
            case cTD_RUN_TAB:
                if (!(r.bg == background_))
                    device_->FillRect(prRectangle(x, y, x + pc.width, y + l.height), r.bg);
                break;
            case cTD_RUN_DRAWN:
                ComplexTextOut(l.para, r, x, y + l.ascent - GetComplexTextExtent(l.para, r).height,
                               lineRect);
                break;
            case cTD_RUN_GRAPHIC:
                // A picture stands on the line's base line, as tall as it
                // measured when the line was laid out.
                if (r.graphic && !device_->IsCharacterDevice()) {
                    const int height = r.graphic->GetSize(*device_).height;
                    r.graphic->Draw(*device_, prRectangle(x, y + l.ascent - height, x + pc.width,
                                                          y + l.ascent));
                }
                break;
        }
    }
    // Selected and inverted parts.
    auto invert = [&](tdOffset from, tdOffset to) {
        // On a paragraph's last line the end of the paragraph counts as one more offset. For a
        // last line from 0 to 10, a selection from 10 to 11 is still shown; on a wrapped line
        // offset 10 is left to the next line.
        if (to <= l.start || from >= l.end + (l.last ? 1 : 0) || from >= to)
            return;
        tdOffset a = std::max(from, l.start), b = std::min(to, l.end);
        int xa = dx, xb = dx;
        bool set = false;
        for (const Piece& pc : l.pieces) {
            tdOffset ps = buffer_->ParaStart(l.para) + pc.start, pe = ps + pc.length;
            const tdRun& r = runs[pc.run];
            // Text can be covered in part, so its prefix is measured. A tab, picture or drawn run
            // is covered whole or not at all: its left edge for an offset at its start, its right
            // edge for one beyond.
            auto xOf = [&](tdOffset o) {
                if (r.kind != cTD_RUN_TEXT || o <= ps)
                    return pc.x + dx + (o <= ps ? 0 : pc.width);
                if (o >= pe)
                    return pc.x + dx + pc.width;
                return pc.x + dx +
                       device_->GetTextWidth(RunFont(r), text.data() + pc.start, o - ps, r.charSet);
            };
            if (pe <= a || ps >= b)
                continue;
            if (!set)
                xa = xOf(std::max(a, ps));
            set = true;
            xb = xOf(std::min(b, pe));
        }
        if (to > l.end && l.last && !device_->IsCharacterDevice()) {
            // The paragraph's end is selected too: a blank's width after the text.
            if (!set)
                xa = l.width + dx;
            xb = std::max(xb, l.width + dx) + std::max(1, device_->GetMetrics(*font_).avgWidth);
            set = true;
        }
        if (set && xb > xa)
            device_->InvertRect(prRectangle(xa, y, xb, y + l.height));
    };
    if (HasSelection())
        invert(sel_start_, sel_end_);
    if (inverted_ != cTD_NONE) {
        const tdRun* r = buffer_->RunAt(inverted_);
        if (r) {
            tdOffset s = buffer_->ParaStart(buffer_->FindPara(inverted_)) + r->start;
            invert(s, s + r->length);
        }
    }
}

// Draws from the top line down, but only lines that touch the clip; the rest are walked through to
// keep the positions and border groups right. The lines of one paragraph are gathered into one
// rectangle, so DrawBorder is called once for the visible part of a paragraph and not for each
// line.
void tdTextDisplay::Redraw(const prRectangle* clip) {
    tdActivateDevice active(*device_);
    Layout();
    prRectangle area = device_->GetArea();
    prRectangle want = clip ? clip->Intersect(area) : area;
    int dx = TextColumn().left - hscroll_;
    int y = area.top;
    if (!lines_.empty()) {
        unsigned t = TopLine();
        // The top line's border is counted in, so the border and not the text starts at the top of
        // the area. HitTest and ShowCaretNow use the same origin and must change with it.
        int origin = lines_[t].y - lines_[t].border;
        prRectangle group;
        tdParagraphRef groupPara = nullptr;
        for (unsigned i = t; i < lines_.size(); ++i) {
            const Line& l = lines_[i];
            int ly = area.top + (l.y - origin);
            if (ly - l.border >= area.bottom)
                break;
            if (ly + l.height > want.top && ly - l.border < want.bottom)
                DrawLine(l, ly, dx);
            prRectangle r(area.left, ly - l.border, area.right, ly + l.height);
            if (groupPara != l.para) {
                if (groupPara)
                    DrawBorder(groupPara, group, 1);
                groupPara = l.para;
                group = r;
            } else {
                group.bottom = r.bottom;
            }
            y = ly + l.height;
        }
        if (groupPara)
            DrawBorder(groupPara, group, 1);
    }
    if (y < area.bottom)
        device_->FillRect(prRectangle(area.left, y, area.right, area.bottom), background_);
    ShowCaretNow();
}

// One run at a time is inverted. To move the mark, first call this with 0 for the old run: marking
// a new one redraws the new run's lines only, and the old image would remain.
void tdTextDisplay::RedrawRun(tdOffset offset, int inverted) {
    if (inverted)
        inverted_ = offset;
    else if (inverted_ != cTD_NONE) {
        const tdRun* a = buffer_->RunAt(inverted_);
        // Runs are compared, not offsets, so any offset inside the marked run clears it, while a
        // late call for another run leaves the mark alone.
        if (a && a == buffer_->RunAt(offset))
            inverted_ = cTD_NONE;
    }
    tdActivateDevice active(*device_);
    Layout();
    if (lines_.empty())
        return;
    tdParagraphRef para = nullptr;
    const tdRun* run = buffer_->RunAt(offset, &para);
    if (!run)
        return;
    tdOffset s = buffer_->ParaStart(para) + run->start, e = s + run->length;
    prRectangle area = device_->GetArea();
    unsigned t = TopLine();
    int origin = lines_[t].y - lines_[t].border;
    int dx = TextColumn().left - hscroll_;
    for (unsigned i = t; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        int ly = area.top + (l.y - origin);
        if (ly - l.border >= area.bottom)
            break;
        if (l.end < s || l.start >= e)
            continue;
        DrawLine(l, ly, dx);
        DrawBorder(l.para, prRectangle(area.left, ly - l.border, area.right, ly + l.height), 0);
    }
    ShowCaretNow();
}

// ---- caret and hit testing ---------------------------------------------------------

tdOffset tdTextDisplay::HitTest(prPoint p, int& where) {
    tdActivateDevice active(*device_);
    Layout();
    where = cWHERE_NONE;
    if (lines_.empty())
        return 0;
    prRectangle area = device_->GetArea();
    unsigned t = TopLine();
    int origin = lines_[t].y - lines_[t].border;
    int docY = p.y - area.top + origin;
    unsigned li = t;
    if (docY < origin) {
        li = t;
    } else {
        while (li + 1 < lines_.size() && docY >= lines_[li].y + lines_[li].height)
            ++li;
        if (docY >= lines_[li].y + lines_[li].height)
            return lines_[li].end;  // below the text
    }
    const Line& l = lines_[li];
    return AtX(l, p.x - TextColumn().left + hscroll_, where);
}

// The end of a wrapped line is also the start of the next, so cWHERE_END has to go along with the
// offset to keep the caret on this line.
tdOffset tdTextDisplay::LineEndOffset(const Line& l, int& where) {
    where = cWHERE_END;
    return l.end;
}

// Brings the device's caret in step with caret_ and is called at the end of whatever moves the
// view or the caret. A caret line outside the view hides the caret, while caret_ itself stays
// where it was.
void tdTextDisplay::ShowCaretNow() {
    if (!(mode_ & cMODE_CARET) || device_->IsPaged() || !device_->HasFocus())
        return;
    tdActivateDevice active(*device_);
    Layout();
    if (lines_.empty()) {
        prRectangle col = TextColumn();
        device_->ShowCaret(col.left - hscroll_, col.top, device_->GetMetrics(*font_).height);
        return;
    }
    unsigned li = CaretLine();
    const Line& l = lines_[li];
    unsigned t = TopLine();
    prRectangle area = device_->GetArea();
    int origin = lines_[t].y - lines_[t].border;
    int y = area.top + (l.y - origin);
    if (li < t || y >= area.bottom) {
        device_->HideCaret();
        return;
    }
    int x = XOf(l, caret_);
    device_->ShowCaret(TextColumn().left - hscroll_ + x, y, l.height);
}

void tdTextDisplay::MakeCaretVisible() {
    Layout();
    if (lines_.empty())
        return;
    unsigned li = LineOf(caret_);
    unsigned t = TopLine();
    unsigned visible = VisibleLines();
    if (li < t)
        ScrollToLine(li);
    else if (li >= t + visible)
        ScrollToLine(li + 1 - std::min(visible, li + 1));
}

// Callers note HasSelection before their change and pass it in. The device hears only when a
// selection appears or goes away, not when it grows or shrinks.
void tdTextDisplay::NotifySelection(bool had) {
    if (had != (HasSelection() != 0))
        device_->SelectionChanged(HasSelection());
}

// All caret moves by key or mouse end here. While extending, anchor_ stays put: from anchor 10,
// moving to 4 selects 4 to 10, and moving on to 15 selects 10 to 15. Without extend the anchor
// follows and the selection collapses.
void tdTextDisplay::MoveCaret(tdOffset offset, int where, int extend) {
    bool had = HasSelection();
    offset = std::min(offset, buffer_->GetLength());
    bool selectionShown = had;
    if (extend && selectable_) {
        sel_start_ = std::min(anchor_, offset);
        sel_end_ = std::max(anchor_, offset);
    } else {
        anchor_ = offset;
        sel_start_ = sel_end_ = offset;
    }
    caret_ = offset;
    caret_where_ = where;
    // Scrolling can pull or trim text and shift caret_ with it, so from here on caret_ counts and
    // the local offset may be out of date.
    MakeCaretVisible();
    if (selectionShown || HasSelection())
        device_->Invalidate(nullptr);
    ShowCaretNow();
    NotifySelection(had);
    CaretPosChanged(1);
}

void tdTextDisplay::SetCaretPosition(tdOffset offset, int where, int top) {
    Layout();
    if (top)
        ScrollToLine(LineOf(offset));
    MoveCaret(offset, where, 0);
}

// Keeps the caret's horizontal place: its x in the old line is turned back into an offset in the
// next. On the last line more text is pulled first, and the caret's line is found again in the new
// layout.
void tdTextDisplay::CaretLineDown(int extend) {
    tdActivateDevice active(*device_);
    Layout();
    if (lines_.empty())
        return;
    unsigned li = CaretLine();
    int x = XOf(lines_[li], caret_);
    if (li + 1 >= lines_.size()) {
        PullAtEnd();
        Layout();
        li = CaretLine();
        if (li + 1 >= lines_.size())
            return;
    }
    int where;
    tdOffset o = AtX(lines_[li + 1], x, where);
    MoveCaret(o, where == cWHERE_NONE ? cWHERE_CHAR : where, extend);
}

void tdTextDisplay::CaretLineUp(int extend) {
    tdActivateDevice active(*device_);
    Layout();
    if (lines_.empty())
        return;
    unsigned li = CaretLine();
    int x = XOf(lines_[li], caret_);
    if (li == 0) {
        PullAtStart();
        Layout();
        // Text pulled in front has moved caret_, so its line number is looked up again. If it is
        // still 0 there is nothing above.
        li = CaretLine();
        if (li == 0)
            return;
    }
    int where;
    tdOffset o = AtX(lines_[li - 1], x, where);
    MoveCaret(o, where == cWHERE_NONE ? cWHERE_CHAR : where, extend);
}

// With lines from 0 to 10 and 10 to 20 and the caret at 10, cWHERE_END gives the first line and
// any other value the second.
unsigned tdTextDisplay::CaretLine() {
    unsigned li = LineOf(caret_);
    // A caret after a wrapped line's last character belongs to that line.
    if (caret_where_ == cWHERE_END && li > 0 && lines_[li].start == caret_ &&
        lines_[li - 1].end == caret_)
        --li;
    return li;
}

// The counterpart of AtX: gives x from the left of the text column, before horizontal scrolling.
// Offsets at or before the first piece give its left edge, those past the last piece the line's
// width.
int tdTextDisplay::XOf(const Line& l, tdOffset o) {
    const std::string& text = buffer_->ParaText(l.para);
    const std::vector<tdRun>& runs = buffer_->ParaRuns(l.para);
    tdOffset base = buffer_->ParaStart(l.para);
    if (l.pieces.empty())
        return 0;
    if (o <= base + l.pieces.front().start)
        return l.pieces.front().x;
    for (const Piece& pc : l.pieces) {
        tdOffset ps = base + pc.start;
        if (o >= ps && o < ps + pc.length) {
            const tdRun& r = runs[pc.run];
            return pc.x + (r.kind == cTD_RUN_TEXT
                               ? device_->GetTextWidth(RunFont(r), text.data() + pc.start, o - ps,
                                                       r.charSet)
                               : 0);
        }
    }
    return l.width;
}

// Finds the character whose cell holds x, not the nearest gap. With 8 units a character, x 13 lies
// in the second cell and gives offset 1. Prefixes are measured instead of adding up characters,
// because the device measures whole strings.
tdOffset tdTextDisplay::AtX(const Line& l, int x, int& where) {
    where = cWHERE_NONE;
    if (l.pieces.empty() || x < l.pieces.front().x)
        return l.start;
    if (x >= l.width)
        return LineEndOffset(l, where);
    const std::string& text = buffer_->ParaText(l.para);
    const std::vector<tdRun>& runs = buffer_->ParaRuns(l.para);
    tdOffset base = buffer_->ParaStart(l.para);
    for (const Piece& pc : l.pieces) {
        if (x >= pc.x + pc.width)
            continue;
        where = cWHERE_CHAR;
        const tdRun& r = runs[pc.run];
        if (r.kind != cTD_RUN_TEXT)
            return base + pc.start;
        for (unsigned i = 1; i <= pc.length; ++i)
            if (pc.x + device_->GetTextWidth(RunFont(r), text.data() + pc.start, i, r.charSet) > x)
                return base + pc.start + i - 1;
        // A joined piece has the sum of widths measured word by word, and the same text measured
        // in one go can come out narrower. An x in that difference goes to the last character.
        return base + pc.start + pc.length - 1;
    }
    return LineEndOffset(l, where);
}

void tdTextDisplay::CaretPageDown(int extend) {
    unsigned step = VisibleLines() > 1 ? VisibleLines() - 1 : 1;
    Layout();
    unsigned li = LineOf(caret_);
    PageDown();
    Layout();
    unsigned target =
        std::min<unsigned>(li + step, lines_.empty() ? 0 : (unsigned)lines_.size() - 1);
    if (!lines_.empty())
        MoveCaret(lines_[target].start, cWHERE_CHAR, extend);
}

void tdTextDisplay::CaretPageUp(int extend) {
    unsigned step = VisibleLines() > 1 ? VisibleLines() - 1 : 1;
    PageUp();
    Layout();
    // Looked up after PageUp, which may have pulled text in front: caret_ has then been shifted
    // and the earlier line numbers are no longer right.
    unsigned li = LineOf(caret_);
    if (!lines_.empty())
        MoveCaret(lines_[li > step ? li - step : 0].start, cWHERE_CHAR, extend);
}

void tdTextDisplay::CaretLeft(int extend) {
    if (caret_ == 0) {
        PullAtStart();
        // A pull that brought text has moved caret_ off 0, so the step left leads into the new
        // text. Still at 0, the caret is at the very start and stays.
        if (caret_ == 0)
            return;
    }
    MoveCaret(caret_ - 1, cWHERE_CHAR, extend);
}

void tdTextDisplay::CaretRight(int extend) {
    tdOffset length = buffer_->GetLength();
    // Pulls one character early, so that a step onto the end of the loaded text already has its
    // continuation. The length is read again below because the pull may have changed it.
    if (caret_ + 1 >= length)
        PullAtEnd();
    length = buffer_->GetLength();
    if (caret_ >= length)
        return;
    MoveCaret(caret_ + 1, cWHERE_CHAR, extend);
}

// Skips back over blanks and signs, then to the start of the word: in \"one two\" the caret goes
// from 4 to 0. The search covers loaded text and pulls none.
void tdTextDisplay::CaretWordLeft(int extend) {
    std::string t = buffer_->GetText(0, buffer_->GetLength());
    tdOffset o = std::min<tdOffset>(caret_, (tdOffset)t.size());
    while (o > 0 && !IsWordChar((unsigned char)t[o - 1]))
        --o;
    o = FindWordStart(o);
    MoveCaret(o, cWHERE_CHAR, extend);
}

// Goes to the start of the next word, not to the end of this one: in \"one two\" from 0 over the
// word's end at 3 to 4.
void tdTextDisplay::CaretWordRight(int extend) {
    std::string t = buffer_->GetText(0, buffer_->GetLength());
    tdOffset o = FindWordEnd(caret_);
    while (o < t.size() && !IsWordChar((unsigned char)t[o]))
        ++o;
    MoveCaret(o, cWHERE_CHAR, extend);
}

void tdTextDisplay::CaretStartOfLine(int extend) {
    Layout();
    if (lines_.empty())
        return;
    MoveCaret(lines_[LineOf(caret_)].start, cWHERE_CHAR, extend);
}

void tdTextDisplay::CaretEndOfLine(int extend) {
    Layout();
    if (lines_.empty())
        return;
    MoveCaret(lines_[LineOf(caret_)].end, cWHERE_END, extend);
}

// ---- mouse ------------------------------------------------------------------------

void tdTextDisplay::MouseButtonDn(prPoint p, unsigned keys) {
    int where;
    tdOffset o = HitTest(p, where);
    if (MouseButtonDownAction(o, where))
        return;
    dragging_ = 1;
    device_->CaptureMouse(1);
    MoveCaret(o, where, (keys & kShift) != 0);
}

// Each move above or below the area scrolls by one line. The hit test comes after the scroll, so
// the selection grows into the line just brought into view.
void tdTextDisplay::MouseDrag(prPoint p, unsigned) {
    if (!dragging_)
        return;
    prRectangle area = device_->GetArea();
    if (p.y < area.top)
        LineUp();
    if (p.y >= area.bottom)
        LineDown();
    int where;
    tdOffset o = HitTest(p, where);
    MoveCaret(o, where, 1);
}

void tdTextDisplay::MouseButtonUp(prPoint, unsigned) {
    MouseCancel();
}

void tdTextDisplay::MouseCancel() {
    if (!dragging_)
        return;
    dragging_ = 0;
    device_->CaptureMouse(0);
}

void tdTextDisplay::MouseMove(prPoint p, unsigned keys) {
    if (dragging_) {
        MouseDrag(p, keys);
        return;
    }
    int where;
    tdOffset o = HitTest(p, where);
    if (!MouseMoveAction(o, where))
        device_->SetCursor(cursors_[cCURSOR_TEXT]);
}

void tdTextDisplay::MouseButtonDblClk(prPoint p, unsigned) {
    int where;
    tdOffset o = HitTest(p, where);
    if (MouseDblClkAction(o, where) || !selectable_)
        return;
    // In \"one two\" a double click at offset 3, the blank, gives 0 and 3 and selects \"one\".
    // Between two blanks both ends are equal and nothing is selected.
    tdOffset a = FindWordStart(o), b = FindWordEnd(o);
    if (a < b)
        SetSelection(a, b);
}

// ---- selection --------------------------------------------------------------------

void tdTextDisplay::GetSelection(tdOffset& from, tdOffset& to) const {
    from = sel_start_;
    to = sel_end_;
}

// Takes the two ends in either order and puts the caret at the higher one, with the anchor at the
// lower for later extending. It repaints but does not scroll, so the selection may lie outside the
// view.
void tdTextDisplay::SetSelection(tdOffset from, tdOffset to) {
    if (!selectable_)
        return;
    bool had = HasSelection();
    tdOffset length = buffer_->GetLength();
    from = std::min(from, length);
    to = std::min(to, length);
    anchor_ = std::min(from, to);
    sel_start_ = anchor_;
    sel_end_ = std::max(from, to);
    caret_ = sel_end_;
    caret_where_ = cWHERE_CHAR;
    device_->Invalidate(nullptr);
    ShowCaretNow();
    NotifySelection(had);
}

void tdTextDisplay::ClearSelections() {
    bool had = HasSelection();
    sel_start_ = sel_end_ = anchor_ = caret_;
    if (had)
        device_->Invalidate(nullptr);
    NotifySelection(had);
}

std::unique_ptr<tdTextBuffer> tdTextDisplay::GetSelectedText() const {
    if (!HasSelection())
        return nullptr;
    return buffer_->Copy(sel_start_, sel_end_);
}

// Collects text and tabs paragraph by paragraph; pictures, drawn runs and page breaks are left
// out. A paragraph's end takes one offset and becomes a newline when it is selected: of \"ab\" and
// \"cd\", starting at 0 and 3, the selection from 1 to 5 gives \"b\", a newline and \"cd\".
std::string tdTextDisplay::GetSelectedPlainText() const {
    std::string out;
    if (!HasSelection())
        return out;
    for (tdOffset o = sel_start_; o < sel_end_;) {
        tdParagraphRef p = buffer_->FindPara(o);
        tdOffset ps = buffer_->ParaStart(p);
        const std::string& text = buffer_->ParaText(p);
        for (const tdRun& r : buffer_->ParaRuns(p)) {
            if (r.kind != cTD_RUN_TEXT && r.kind != cTD_RUN_TAB)
                continue;
            tdOffset a = std::max(o, ps + r.start), b = std::min(sel_end_, ps + r.start + r.length);
            if (a < b)
                out.append(text, a - ps, b - a);
        }
        tdOffset end = ps + (tdOffset)text.size();
        if (sel_end_ > end && buffer_->ParaEnded(p))
            out += '\n';
        if (!buffer_->ParaEnded(p))
            break;
        o = end + 1;
    }
    return out;
}

int tdTextDisplay::CopySelection() {
    if (!HasSelection())
        return 0;
    device_->CopyToClipboard(GetSelectedPlainText());
    return 1;
}

// ---- pages -----------------------------------------------------------------------

int tdTextDisplay::NextPage() {
    tdActivateDevice active(*device_);
    tdOffset start = !page_laid_ ? top_ : redo_page_ ? page_start_ : page_end_;
    redo_page_ = false;
    const bool earlier = page_laid_;
    // What lies before the page is done with.
    tdParagraphRef p = buffer_->FindPara(start);
    if (p != buffer_->FirstPara()) {
        unsigned drop = 0;
        for (tdParagraphRef q = buffer_->FirstPara(); q != p; q = buffer_->NextPara(q))
            ++drop;
        long delta = -(long)buffer_->ParaStart(p);
        buffer_->RemoveFirst(drop);
        Touch();
        // Brings the stored offsets to the shortened buffer; the local start is not among them and
        // is corrected on its own in the next step. A paragraph that began on the page before is
        // kept whole, since only the ones before it were removed.
        Shift(delta);
        start = (tdOffset)((long)start + delta);
    }
    const int height = device_->GetArea().Height();
    auto firstLine = [&]() -> long {
        Layout();
        for (unsigned i = 0; i < lines_.size(); ++i)
            if (lines_[i].start >= start)
                return i;
        return -1;
    };
    long first;
    // A page is known to be complete only when a line that no longer fits, or a page break, has
    // been seen after it. So text is pulled until then or until the source ends; otherwise a page
    // could come out short with more text to follow.
    for (;;) {
        first = firstLine();
        int used = 0;
        bool full = false;
        if (first >= 0)
            for (unsigned i = (unsigned)first; i < lines_.size(); ++i) {
                // A break on the first line is the one that started this page, so it must not end
                // it; it would leave the page empty and the output would stand still.
                if (i > (unsigned)first && lines_[i].page_break) {
                    full = true;
                    break;
                }
                used += lines_[i].border + lines_[i].height;
                if (used > height) {
                    full = true;
                    break;
                }
            }
        if (full || !PullAtEnd())
            break;
        // On a paged device PullAtEnd leaves the error pending, and it may have added some text
        // before failing. Stopping here keeps the loop from going back to a failed source.
        if (LastErrorCode())
            break;
    }
    page_laid_ = true;
    if (first < 0 || start >= buffer_->GetLength()) {
        page_start_ = page_end_ = start;
        return 0;
    }
    int used = 0;
    unsigned i = (unsigned)first;
    for (; i < lines_.size(); ++i) {
        if (i > (unsigned)first && lines_[i].page_break)
            break;
        // The first line is taken even when it is taller than the page, or the output could not
        // move on. With a height of 60 and lines of 16, three lines (48) fit and the fourth (64)
        // starts the next page.
        if (i > (unsigned)first && used + lines_[i].border + lines_[i].height > height)
            break;
        used += lines_[i].border + lines_[i].height;
    }
    page_start_ = lines_[first].start;
    page_end_ = i < lines_.size() ? lines_[i].start : buffer_->GetLength();
    // The break is remembered only when a page was laid out before this one, so a break at the
    // head of the first page writes no form feed.
    page_after_break_ = lines_[first].page_break && earlier;
    top_ = page_start_;
    return 1;
}

void tdTextDisplay::DrawPage() {
    if (!page_laid_)
        return;
    tdActivateDevice active(*device_);
    Layout();
    if (page_after_break_)
        if (auto* chars = dynamic_cast<tdCharDevice*>(device_))
            chars->WriteFormFeed();
    // Cleared on all devices, whether or not a form feed was written, so drawing the same page
    // twice does not write a second one.
    page_after_break_ = false;
    // A page that cannot be started is neither drawn nor ended. Its bounds are kept, so after
    // SetDevice the next NextPage can lay it out again.
    if (device_->StartPage() < 0)
        return;
    prRectangle area = device_->GetArea();
    // Horizontal scrolling belongs to the window view, so hscroll_ is left out here, unlike in
    // Redraw.
    int dx = TextColumn().left;
    int y = area.top;
    for (unsigned i = LineOf(page_start_); i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        if (l.start < page_start_)
            continue;
        if (l.start >= page_end_)
            break;
        y += l.border;
        DrawLine(l, y, dx);
        DrawBorder(l.para, prRectangle(area.left, y - l.border, area.right, y + l.height), 1);
        y += l.height;
    }
    device_->EndPage();
}
