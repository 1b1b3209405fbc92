// The display over the fixed-metric memory device: the pull protocol at both
// ends, layout (wrapping, tabs, rulers, borders, drawn and hit runs),
// scrolling, caret, selection and paged output onto the character devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/runtime/error.h"
#include "outside/text/tddisplay.h"

namespace display_test {

struct NumberInfo : tdParagraphInfo {
    int n;
    explicit NumberInfo(int v) : n(v) {}
    tdParagraphInfo* Clone() const override { return new NumberInfo(*this); }
};

// Makes numbered paragraphs "Paragraph n" on demand, from first to last,
// one per request, and remembers what it was asked.
class NumberDisplay : public tdMarkedTextDisplay {
  public:
    NumberDisplay(tdDevice& d, int start, int first = 0, int last = 999)
        : tdMarkedTextDisplay(d, tdFont()),
          first_(first),
          last_(last),
          end_(start),
          begin_(start) {}
    int MoreTextAtEnd() override {
        ++asked_end;
        return !closed_end && end_ <= last_;
    }
    int MoreTextAtStart() override { return begin_ > first_; }
    void GetTextAtEnd() override {
        Make(end_);
        GetBuffer().SetInfo(GetBuffer().LastPara(), NumberInfo(end_));
        Put(end_++);
    }
    void GetTextAtStart() override {
        --begin_;
        Put(begin_);
        GetBuffer().SetInfo(GetBuffer().FirstPara(), NumberInfo(begin_));
    }
    int TopNumber() {
        auto* i = dynamic_cast<NumberInfo*>(GetBuffer().GetInfo(GetTopPara()));
        return i ? i->n : -1;
    }
    int asked_end = 0;
    int closed_end = 0;
    std::string prefix = "Paragraph ";

  private:
    void Make(int) {}
    void Put(int n) {
        std::string s = prefix + std::to_string(n) + "\n";
        InsertText(s.data(), (unsigned)s.size(), 0);
    }
    int first_, last_, end_, begin_;
};

TEST(TextDisplay, LoadFillsTheWindowAndScrollsAtTheEnd) {
    tdMemoryDevice dev(400, 64);  // four lines
    NumberDisplay d(dev, 0);
    d.LoadText();
    EXPECT_GE(d.CountLines(), 5u);
    EXPECT_LE(d.CountLines(), 6u);
    d.Redraw(nullptr);
    EXPECT_EQ(dev.TextAt(0)[0].second, "Paragraph 0");
    EXPECT_EQ(dev.TextAt(48)[0].second, "Paragraph 3");
    for (int i = 0; i < 10; ++i)
        d.LineDown();
    EXPECT_EQ(d.TopNumber(), 10);
    d.PageDown();
    EXPECT_EQ(d.TopNumber(), 13);
}

TEST(TextDisplay, PrependedTextKeepsTheTopLineSteady) {
    tdMemoryDevice dev(400, 64);
    NumberDisplay d(dev, 50);
    d.LoadText();
    ASSERT_EQ(d.TopNumber(), 50);
    d.SetCaretPosition(d.GetTopOffset() + 3, 1, 0);  // in "Paragraph 50"
    d.LineUp();
    EXPECT_EQ(d.TopNumber(), 49);
    // The caret stays on its character although text came in before it.
    tdOffset c = d.GetCaretPosition();
    EXPECT_EQ(d.GetBuffer().GetText(c, c + 9), "agraph 50");
    d.PageUp();
    EXPECT_EQ(d.TopNumber(), 46);
}

TEST(TextDisplay, AZeroAnswerIsAskedAgainOnTheNextScroll) {
    tdMemoryDevice dev(400, 64);
    NumberDisplay d(dev, 0);
    d.closed_end = 1;
    d.LoadText();
    EXPECT_EQ(d.GetBuffer().GetLength(), 0u);
    EXPECT_EQ(d.CountLines(), 1u);  // the empty line of an empty text
    int asked = d.asked_end;
    d.LineDown();
    EXPECT_GT(d.asked_end, asked);
    d.closed_end = 0;
    d.LineDown();
    EXPECT_GT(d.CountLines(), 1u);
}

TEST(TextDisplay, FarParagraphsAreDroppedAndAskedForAgain) {
    tdMemoryDevice dev(400, 64);
    NumberDisplay d(dev, 0);
    d.LoadText();
    for (int i = 0; i < 500; ++i)
        d.LineDown();
    EXPECT_EQ(d.TopNumber(), 500);
    EXPECT_LE(d.GetBuffer().CountParas(), 310u);
}

TEST(TextDisplay, ScrollBarFollowsTheTopLine) {
    tdMemoryDevice dev(400, 64);
    NumberDisplay d(dev, 0);
    d.LoadText();
    d.LineDown();
    d.LineDown();
    EXPECT_EQ(dev.vpos, 2);
    EXPECT_EQ(dev.vpage, 4);
    d.GotoVertScrollBarPos(1);
    EXPECT_EQ(d.TopNumber(), 1);
    d.SetMode(0);
    dev.vpos = -7;
    d.LineDown();
    EXPECT_EQ(dev.vpos, -7);  // mode 0 leaves the scroll bar alone
}

// A display of fixed text, for layout.
class FixedDisplay : public tdMarkedTextDisplay {
  public:
    explicit FixedDisplay(tdDevice& d) : tdMarkedTextDisplay(d, tdFont()) {}
    prDimension GetComplexTextExtent(tdParagraphRef, const tdRun& r) override {
        return r.appType == 10 ? prDimension(12, 16) : prDimension(0, 0);
    }
    void ComplexTextOut(tdParagraphRef, const tdRun& r, int x, int y, const prRectangle&) override {
        drawn.push_back(x);
    }
    void DrawBorder(tdParagraphRef, const prRectangle& rect, int whole) override {
        borders.push_back(whole);
    }
    std::vector<int> drawn;
    std::vector<int> borders;
};

struct LayoutCase {
    const char* name;
    const char* text;
    int alignment;
    long left;  // continuation lines
    std::vector<long> tabs;
    std::vector<std::pair<int, std::string>> expect;  // (y, "x:text|x:text")
};

std::string Row(tdMemoryDevice& dev, int y) {
    std::string s;
    for (auto& [x, t] : dev.TextAt(y))
        s += (s.empty() ? "" : "|") + std::to_string(x) + ":" + t;
    return s;
}

TEST(TextLayout, WrappingTabsAndRulers) {
    const LayoutCase cases[] = {
        {"wrap at blanks", "aaa bbb ccc", 0, 0, {}, {{0, "0:aaa bbb "}, {16, "0:ccc"}}},
        {"long word cut", "abcdefghijkl", 0, 0, {}, {{0, "0:abcdefghij"}, {16, "0:kl"}}},
        {"hanging indent", "aaa bbb ccc ddd", 0, 16, {}, {{0, "0:aaa bbb "}, {16, "16:ccc ddd"}}},
        {"tab stop", "ab\tc", 0, 0, {40}, {{0, "0:ab|40:c"}}},
        {"tab past stops", "ab\tc\td", 0, 0, {24}, {{0, "0:ab|24:c|64:d"}}},
        {"right aligned", "ab", 2, 0, {}, {{0, "64:ab"}}},
        {"centred", "ab", 1, 0, {}, {{0, "32:ab"}}},
        {"unwrapped", "aaa bbb ccc", 4, 0, {}, {{0, "0:aaa bbb ccc"}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        tdMemoryDevice dev(80, 64);  // ten characters a line
        FixedDisplay d(dev);
        tdRuler r;
        r.SetAlignment(c.alignment);
        r.SetLeftMargin(c.left);
        r.SetTabStops(c.tabs);
        d.ChangeRuler(r);
        d.InsertText(c.text, (unsigned)std::strlen(c.text), 0);
        d.InsertText("\n", 1, 0);
        d.LoadText();
        d.Redraw(nullptr);
        for (auto& [y, row] : c.expect)
            EXPECT_EQ(Row(dev, y), row) << "y " << y;
    }
}

TEST(TextLayout, MarginsRightMarginModesAndBorders) {
    tdMemoryDevice dev(160, 64);
    FixedDisplay d(dev);
    d.SetMargins(16, 0);
    tdRuler r;
    r.SetRightMargin(1, 48);  // at most six characters wide
    tdRuler::Border b;
    b.style[1] = 2;
    r.SetBorder(b);
    d.ChangeRuler(r);
    d.InsertText("abc def\n", 8, 0);
    d.LoadText();
    d.Redraw(nullptr);
    // The border takes a quarter line above the paragraph and is dotted.
    EXPECT_EQ(Row(dev, 4), "16:abc ");
    EXPECT_EQ(Row(dev, 20), "16:def");
    bool dotted = false;
    for (auto& l : dev.log)
        dotted |= l.rfind("H 16 160 ", 0) == 0 && l.back() == '1';
    EXPECT_TRUE(dotted);
    ASSERT_FALSE(d.borders.empty());
    EXPECT_EQ(d.borders[0], 1);
}

TEST(TextLayout, DrawnRunsAndInvertedHitRuns) {
    tdMemoryDevice dev(400, 64);
    FixedDisplay d(dev);
    d.InsertDrawn("I", 1, 10);
    d.InsertText("\t", 1, 10);
    d.InsertText("plain ", 6, 0);
    d.InsertText("hit", 3, cTD_PROMPT_HIT);
    d.InsertText("\n", 1, 0);
    d.LoadText();
    d.Redraw(nullptr);
    ASSERT_EQ(d.drawn.size(), 1u);
    EXPECT_EQ(d.drawn[0], 0);
    // After the icon the tab goes to 64; the text stands on the icon's baseline.
    EXPECT_EQ(Row(dev, 4), "64:plain |112:hit");
    dev.ClearLog();
    d.RedrawRun(8, 1);  // the hit run
    bool inverted = false;
    for (auto& l : dev.log)
        inverted |= l == "I 112 0 136 20";
    EXPECT_TRUE(inverted);
    dev.ClearLog();
    d.Redraw(nullptr);  // stays inverted on repaint
    inverted = false;
    for (auto& l : dev.log)
        inverted |= l == "I 112 0 136 20";
    EXPECT_TRUE(inverted);
    dev.ClearLog();
    d.RedrawRun(8, 0);
    d.Redraw(nullptr);
    for (auto& l : dev.log)
        EXPECT_NE(l[0], 'I');
}

// A picture of a fixed size that records where it was drawn.
class RecordedPicture : public tdGraphic {
  public:
    RecordedPicture(int w, int h, std::vector<prRectangle>& drawn) : w_(w), h_(h), drawn_(drawn) {}
    prDimension GetSize(tdDevice& device) override {
        return device.IsCharacterDevice() ? prDimension(0, 0) : prDimension(w_, h_);
    }
    void Draw(tdDevice&, const prRectangle& where) override { drawn_.push_back(where); }

  private:
    int w_, h_;
    std::vector<prRectangle>& drawn_;
};

// A picture inside a line makes the line as tall as the picture above its
// base line; the picture is drawn over its own height, standing on the
// base line with the text beside it.
TEST(TextLayout, PicturesStandOnTheBaseLine) {
    tdMemoryDevice dev(400, 200);
    FixedDisplay d(dev);
    std::vector<prRectangle> drawn;
    d.InsertText("ab", 2, 0);
    d.InsertGraphic(new RecordedPicture(40, 32, drawn));
    d.InsertText("cd\nnext\n", 8, 0);
    d.LoadText();
    d.Redraw(nullptr);
    ASSERT_EQ(drawn.size(), 1u);
    const prRectangle& r = drawn[0];
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 32);
    // The text of the line is drawn with its ascent (12) above the base line.
    EXPECT_EQ(Row(dev, r.bottom - 12), "0:ab|56:cd");
    // The next line starts below the text's descent.
    EXPECT_EQ(Row(dev, r.bottom + 4), "0:next");
}

TEST(TextDisplay, MouseSelectsCopiesAndNotifies) {
    tdMemoryDevice dev(400, 64);
    FixedDisplay d(dev);
    d.InsertDrawn("I", 1, 10);
    d.InsertText("one two\nthree\n", 14, 0);
    d.LoadText();
    d.MouseButtonDn({12, 2}, 0);  // on "o" of one
    EXPECT_EQ(dev.captured, 1);
    EXPECT_EQ(d.GetCaretPosition(), 1u);
    EXPECT_EQ(d.WhereInLine(), tdTextDisplay::cWHERE_CHAR);
    d.MouseDrag({16, 20}, 1);  // into "three", after "th"
    d.MouseButtonUp({16, 20}, 0);
    EXPECT_EQ(dev.captured, 0);
    ASSERT_TRUE(d.HasSelection());
    ASSERT_EQ(dev.selection_notices, std::vector<int>({1}));
    EXPECT_TRUE(d.CopySelection());
    EXPECT_EQ(dev.clipboard, "one two\nth");
    d.ClearSelections();
    EXPECT_EQ(dev.selection_notices, std::vector<int>({1, 0}));
    EXPECT_FALSE(d.CopySelection());
    // Clicks past a line's end and into the left of it say so.
    int where;
    EXPECT_EQ(d.HitTest({300, 2}, where), 8u);
    EXPECT_EQ(where, tdTextDisplay::cWHERE_END);
    d.MouseButtonDblClk({12 + 8 * 5, 2}, 0);  // "two"
    tdOffset a, b;
    d.GetSelection(a, b);
    EXPECT_EQ(d.GetBuffer().GetText(a, b), "two");
}

TEST(TextDisplay, CaretKeysMoveByLineWordAndLineEnds) {
    tdMemoryDevice dev(400, 64);
    NumberDisplay d(dev, 0);
    d.LoadText();
    d.SetCaretPosition(0, 1, 0);
    d.CaretWordRight(0);
    EXPECT_EQ(d.GetCaretPosition(), 10u);  // start of "0"
    d.CaretEndOfLine(0);
    EXPECT_EQ(d.GetCaretPosition(), 11u);
    EXPECT_EQ(d.WhereInLine(), tdTextDisplay::cWHERE_END);
    d.CaretLineDown(1);  // the column is kept: the end of the next line
    EXPECT_EQ(d.GetCaretPosition(), 23u);
    EXPECT_TRUE(d.HasSelection());
    d.SetCaretPosition(3, 1, 0);
    d.CaretLineDown(0);
    EXPECT_EQ(d.GetCaretPosition(), 15u);
    EXPECT_FALSE(d.HasSelection());
    d.CaretLineUp(0);
    EXPECT_EQ(d.GetCaretPosition(), 3u);
    for (int i = 0; i < 6; ++i)
        d.CaretLineDown(0);
    EXPECT_EQ(d.TopNumber(), 3);  // the window followed the caret
    EXPECT_TRUE(dev.caret_visible);
}

// A supplier of a table of elements.
class TableSupplier : public tdTextSupplier {
  public:
    explicit TableSupplier(std::vector<tdTextElement> e) : e_(std::move(e)) {}
    void SetDirection(int forward) override { forward_ = forward; }
    const tdTextElement* Next() override {
        at_ = forward_ ? at_ + 1 : at_ - 1;
        return Current();
    }
    const tdTextElement* Current() override {
        return at_ >= 0 && at_ < (int)e_.size() ? &e_[(std::size_t)at_] : nullptr;
    }
    void Reset() override { at_ = forward_ ? -1 : (int)e_.size(); }

  private:
    std::vector<tdTextElement> e_;
    int at_ = -1;
    int forward_ = 1;
};

tdTextElement Element(unsigned number, int type, unsigned style, const char* text,
                      const char* data = nullptr) {
    tdTextElement e;
    e.number = number;
    e.type = type;
    e.style = style;
    e.text = text;
    e.length = (unsigned)std::strlen(text);
    e.data = data;
    e.dataLength = data ? (unsigned)std::strlen(data) : 0;
    return e;
}

class HookDisplay : public tdMarkedTextDisplay {
  public:
    explicit HookDisplay(tdDevice& d) : tdMarkedTextDisplay(d, tdFont()) {}
    void InsertingHotlink(const tdTextElement& e) override { hotlinks.push_back(e.type); }
    void SetFgColour(const tdTextElement& e) override {
        ++colour_changes;
        tdMarkedTextDisplay::SetFgColour(e);
    }
    std::vector<int> hotlinks;
    int colour_changes = 0;
};

TEST(TextDisplay, SupplierTextOneParagraphPerElementNumber) {
    tdMemoryDevice dev(400, 64);
    HookDisplay d(dev);
    TableSupplier s({Element(0, tdTextElement::NORMALTEXT, 0x9C, "red "),
                     Element(0, tdTextElement::NORMALTEXT, 0x4000 | 0x100, "hit"),
                     Element(0, tdTextElement::GRAPHICREF, 0x800, " pic", "G1"),
                     Element(0, tdTextElement::TOPICPOPUP, 0x4800, " pop", "T9"),
                     Element(1, tdTextElement::NORMALTEXT, 0, "next")});
    s.Next();
    unsigned n = d.InsertText(&s, 1);
    EXPECT_EQ(n, 16u);  // 15 characters and the paragraph end
    EXPECT_EQ(d.GetHitCount(), 2u);
    EXPECT_EQ(s.Current()->number, 1u);  // left on the next paragraph's element
    EXPECT_EQ(d.hotlinks, std::vector<int>({tdTextElement::GRAPHICREF, tdTextElement::TOPICPOPUP}));
    EXPECT_EQ(d.colour_changes, 4);
    const tdTextBuffer& b = d.GetBuffer();
    const auto& runs = b.ParaRuns(b.FirstPara());
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].fg, tdColour::Standard(12));
    EXPECT_EQ(runs[1].appType, cTD_PROMPT_HIT);
    EXPECT_TRUE(b.GetFont(runs[1].font).IsBold());
    EXPECT_TRUE(b.GetFont(runs[1].font).IsUnderline());
    EXPECT_EQ(runs[2].appType, 3u);  // graphic reference: hotlink kind 3
    EXPECT_EQ(runs[3].appType, cTD_PROMPT_HIT + 6);
    EXPECT_EQ(runs[3].data, "T9");
    // Backwards: the paragraph end goes in first, then the elements in reverse.
    d.GetBuffer().SetInsertAtEnd(0);
    TableSupplier back({Element(4, 0, 0, "b"), Element(4, 0, 0, "a")});
    back.Next();
    d.InsertText(&back, 1);
    EXPECT_EQ(b.GetText(0, 3), "ab\n");
}

TEST(TextDisplay, ElementHotlinkKinds) {
    const std::pair<int, unsigned> kinds[] = {
        {tdTextElement::CROSSREF, 1},   {tdTextElement::TOPICREF, 2},
        {tdTextElement::GRAPHICREF, 3}, {tdTextElement::AUTOGRAPHICREF, 4},
        {tdTextElement::TOPICXREF, 5},  {tdTextElement::TOPICPOPUP, 6},
        {tdTextElement::NORMALTEXT, 0}, {tdTextElement::DBVALUE, 0}};
    for (auto [type, kind] : kinds)
        EXPECT_EQ(Element(0, type, 0, "x").HotlinkKind(), kind) << type;
}

// ---- paged output ------------------------------------------------------------------

TEST(TextPages, PagesOnTheMemoryDeviceAndPageBreaks) {
    tdMemoryDevice dev(400, 48);  // three lines a page
    dev.SetPaged(1);
    NumberDisplay d(dev, 0, 0, 6);
    int pages = 0;
    std::vector<int> tops;
    while (d.NextPage()) {
        tops.push_back(d.TopNumber());
        d.DrawPage();
        ++pages;
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(tops, std::vector<int>({0, 3, 6}));
    EXPECT_EQ(dev.pages, 3);
}

TEST(TextPages, FileDeviceWritesLinesAtItsWidthAndFormFeeds) {
    std::string path = testing::TempDir() + "text_file_device.txt";
    {
        tdFileDevice file(path.c_str(), 0, 10, 1, 1);
        FixedDisplay d(file);
        d.InsertText("aaa bbb ccc\n", 12, 0);
        d.InsertPageBreak();
        d.InsertText("caf\xE9\tx\n", 7, 0);
        while (d.NextPage())
            d.DrawPage();
    }
    {
        tdFileDevice file(path.c_str(), 1, 0x7FFFFFFF, 1, 0);  // append, code page 437
        FixedDisplay d(file);
        d.InsertText("caf\xE9 and more text than ten\n", 27, 0);
        while (d.NextPage())
            d.DrawPage();
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[256];
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n),
              "aaa bbb\r\nccc\r\n\f\r\ncaf\xE9    x\r\ncaf\x82 and more text than ten\r\n");
    std::remove(path.c_str());
}

TEST(TextPages, FileDeviceErrorsAreCoreErrors) {
    ClearError();
    tdFileDevice file("/nonexistent-dir/x/y.txt", 0, 80, 1, 1);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(LastErrorCode(), tdFileDevice::cERROR_OPEN);
    ClearError();
    // Writing inside a trap raises the error to it.
    FixedDisplay d(file);
    d.InsertText("x\n", 2, 0);
    int landed = ErrorTrapRun([&] {
        while (d.NextPage())
            d.DrawPage();
    });
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(LastErrorCode(), tdFileDevice::cERROR_OPEN);
    ClearError();
}

TEST(TextPages, ADeviceChangedAfterAFailureDrawsThatPageAgain) {
    tdASCIIDevice first(80), second(80);
    NumberDisplay d(first, 0, 0, 100);
    ASSERT_TRUE(d.NextPage());
    d.DrawPage();
    ASSERT_TRUE(d.NextPage());  // page 2 laid out, but its drawing "failed"
    d.SetDevice(second);
    ASSERT_TRUE(d.NextPage());
    d.DrawPage();
    EXPECT_EQ(second.GetText().substr(0, 13), "Paragraph 64\n");
}

TEST(TextPages, ASCIIDeviceStreamsWrittenText) {
    tdASCIIDevice a;
    a.Write("\"caf\x82\"", 6, nullptr, cTD_CHARSET_PC437);
    EXPECT_EQ(a.GetText(), "\"caf\xE9\"");
}

}  // namespace display_test

namespace display_test {

// A display whose text source fails: the failure reaches Error, the window
// keeps going and the next scroll asks again.
class FailingDisplay : public tdMarkedTextDisplay {
  public:
    explicit FailingDisplay(tdDevice& d) : tdMarkedTextDisplay(d, tdFont()) {}
    int MoreTextAtEnd() override { return 1; }
    void GetTextAtEnd() override {
        ++asked;
        if (fail)
            FollowErrorTrap(12);
        InsertText("line\n", 5, 0);
    }
    void Error(unsigned code) override { errors.push_back(code); }
    int fail = 1;
    int asked = 0;
    std::vector<unsigned> errors;
};

TEST(TextDisplay, AFailingSourceGoesToErrorAndIsAskedAgain) {
    ClearError();
    tdMemoryDevice dev(400, 64);
    FailingDisplay d(dev);
    d.LoadText();
    EXPECT_EQ(d.errors, std::vector<unsigned>({12}));
    EXPECT_EQ(LastErrorCode(), 0u);  // a window's failure has been reported
    d.fail = 0;
    d.LineDown();
    EXPECT_GT(d.CountLines(), 1u);
    // Paged output keeps the code, so that the output loop stops on it.
    tdASCIIDevice out;
    FailingDisplay p(out);
    EXPECT_EQ(p.NextPage(), 0);
    EXPECT_EQ(LastErrorCode(), 12u);
    ClearError();
}

TEST(TextDisplay, UnwrappedLinesScrollSideways) {
    tdMemoryDevice dev(80, 64);
    FixedDisplay d(dev);
    d.SetMode(tdTextDisplay::cMODE_HSCROLL);
    tdRuler r;
    r.SetAlignment(tdRuler::cALIGN_UNWRAPPED);
    d.ChangeRuler(r);
    d.InsertText("0123456789abcdefghij\n", 21, 0);
    d.LoadText();
    EXPECT_EQ(dev.hmax, 80);  // 160 wide in an 80 wide column
    d.PageRight();
    d.Redraw(nullptr);
    EXPECT_EQ(Row(dev, 0), "-80:0123456789abcdefghij");
    EXPECT_EQ(dev.hpos, 80);
    d.ScrollRight();  // already at the end
    EXPECT_EQ(dev.hpos, 80);
    d.ScrollLeft();
    EXPECT_EQ(dev.hpos, 72);
}

}  // namespace display_test
