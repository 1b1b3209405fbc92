// Text buffer: paragraphs, runs, insertion at both ends, data and copies.
#include <gtest/gtest.h>

#include "outside/text/tdbuffer.h"

namespace {

// The tests pass SetInfo a temporary, so what GetInfo answers later has to be a copy made through
// Clone.
struct Info : tdParagraphInfo {
    int id;
    explicit Info(int i) : id(i) {}
    tdParagraphInfo* Clone() const override { return new Info(*this); }
};

// Answers -1 for a paragraph without an info or with one of another type.
int IdOf(const tdTextBuffer& b, tdParagraphRef p) {
    auto* i = dynamic_cast<Info*>(b.GetInfo(p));
    return i ? i->id : -1;
}

TEST(TextBuffer, EmptyBufferIsOneOpenParagraph) {
    tdTextBuffer b;
    EXPECT_EQ(b.CountParas(), 1u);
    EXPECT_EQ(b.GetLength(), 0u);
    EXPECT_EQ(b.FirstPara(), b.LastPara());
    EXPECT_FALSE(b.ParaEnded(b.FirstPara()));
}

TEST(TextBuffer, NewlinesEndParagraphsAndTabsBecomeTabRuns) {
    tdTextBuffer b;
    // The newlines sit at offsets 4 and 7. The text after the last one is an empty, still open
    // paragraph, which makes three.
    EXPECT_EQ(b.InsertText("ab\tc\nde\n", 8, 5), 8u);
    ASSERT_EQ(b.CountParas(), 3u);
    tdParagraphRef p = b.FirstPara();
    EXPECT_EQ(b.ParaText(p), "ab\tc");
    // The runs are "ab", the tab and "c". The newline is in no run and not in ParaText, yet it
    // takes an offset, so the second paragraph starts at 5.
    ASSERT_EQ(b.ParaRuns(p).size(), 3u);
    EXPECT_EQ(b.ParaRuns(p)[1].kind, (unsigned)cTD_RUN_TAB);
    EXPECT_EQ(b.ParaRuns(p)[2].appType, 5u);
    tdParagraphRef q = b.NextPara(p);
    EXPECT_EQ(b.ParaStart(q), 5u);
    EXPECT_EQ(b.ParaText(q), "de");
    EXPECT_EQ(b.FindPara(4), p);  // the paragraph end belongs to its paragraph
    EXPECT_EQ(b.FindPara(5), q);
    EXPECT_EQ(b.GetText(0, b.GetLength()), "ab\tc\nde\n");
}

TEST(TextBuffer, PrependingKeepsOrderAndMovesOffsets) {
    tdTextBuffer b;
    b.InsertText("third\n", 6, 0);
    b.SetInfo(b.FirstPara(), Info(3));
    b.SetInsertAtEnd(0);
    // A paragraph is made backwards: its end first, then its parts in reverse.
    b.InsertText("second\n", 7, 0);
    // Without a newline this text joins the first paragraph, in front of "second", instead of
    // making a new one.
    b.InsertText("label\t", 6, 8);
    b.SetInfo(b.FirstPara(), Info(2));
    b.InsertText("first\n", 6, 0);
    b.SetInfo(b.FirstPara(), Info(1));
    EXPECT_EQ(b.GetText(0, b.GetLength()), "first\nlabel\tsecond\nthird\n");
    tdParagraphRef p = b.FirstPara();
    EXPECT_EQ(IdOf(b, p), 1);
    EXPECT_EQ(IdOf(b, b.NextPara(p)), 2);
    EXPECT_EQ(IdOf(b, b.NextPara(b.NextPara(p))), 3);
    EXPECT_EQ(b.ParaRuns(b.NextPara(p))[0].appType, 8u);
    EXPECT_EQ(b.PrevPara(p), nullptr);
}

TEST(TextBuffer, RunTypesHitsAndData) {
    tdTextBuffer b;
    b.InsertText("see ", 4, 0);
    b.InsertText("link", 4, cTD_PROMPT_HIT + 3, 0, 0, "GR 12", 5);
    b.InsertDrawn("I", 1, 10);
    b.InsertText(" end\n", 5, 0);
    int text = 0;
    unsigned app = 0;
    // The offsets are 0 to 3 for "see ", 4 to 7 for "link", 8 for the drawn "I" and from 9 for "
    // end".
    ASSERT_TRUE(b.GetRunType(5, text, app));
    EXPECT_TRUE(text);
    EXPECT_EQ(app, cTD_PROMPT_HIT + 3);
    ASSERT_TRUE(b.GetRunType(8, text, app));
    EXPECT_FALSE(text);
    EXPECT_EQ(app, 10u);
    EXPECT_EQ(b.GetHitCount(b.FirstPara()), 1u);
    char data[4];
    // Looking back from 10 finds the link's five characters of data. Four bytes hold three of them
    // and the terminator.
    EXPECT_EQ(b.GetPrevData(10, data, sizeof data), 3u);  // cut to the buffer
    EXPECT_STREQ(data, "GR ");
    // No run with data lies before offset 1.
    char none[8];
    EXPECT_EQ(b.GetPrevData(1, none, sizeof none), 0u);
}

TEST(TextBuffer, CopyOfASelectionKeepsRunsInfoAndHits) {
    tdTextBuffer b;
    b.InsertText("one ", 4, 0);
    b.InsertText("hit", 3, cTD_PROMPT_HIT);
    b.InsertText("\ntwo\nthree\n", 11, 0);
    b.SetInfo(b.FirstPara(), Info(7));
    // The end is exclusive: the copy takes offsets 2 to 9, so the "o" of "two" at 10 stays out.
    auto c = b.Copy(2, 10);  // "e hit\ntwo"
    EXPECT_EQ(c->GetText(0, c->GetLength()), "e hit\ntw");
    EXPECT_EQ(IdOf(*c, c->FirstPara()), 7);
    EXPECT_EQ(c->GetHitCount(c->FirstPara()), 1u);
    // The cut rest of "one " and the hit.
    EXPECT_EQ(c->ParaRuns(c->FirstPara()).size(), 2u);
}

TEST(TextBuffer, TrimmingKeepsAnOpenLastParagraph) {
    tdTextBuffer b;
    b.InsertText("a\nb\nc\n", 6, 0);
    b.RemoveFirst(1);
    EXPECT_EQ(b.GetText(0, b.GetLength()), "b\nc\n");
    // The empty open paragraph counts as one of the two removed, "c" is the other, and an open one
    // must still follow "b".
    b.RemoveLast(2);
    EXPECT_EQ(b.GetText(0, b.GetLength()), "b\n");
    EXPECT_FALSE(b.ParaEnded(b.LastPara()));
}

TEST(TextBuffer, PageBreakAndGraphicRuns) {
    struct Pic : tdGraphic {
        prDimension GetSize(tdDevice&) override { return {20, 10}; }
        void Draw(tdDevice&, const prRectangle&) override {}
    };
    tdTextBuffer b;
    b.InsertPageBreak();
    b.InsertGraphic(new Pic);
    const auto& runs = b.ParaRuns(b.FirstPara());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].kind, (unsigned)cTD_RUN_PAGEBREAK);
    EXPECT_EQ(runs[0].length, 0u);
    EXPECT_EQ(runs[1].kind, (unsigned)cTD_RUN_GRAPHIC);
    // The page break has no length and the graphic takes one offset, so together they make 1.
    EXPECT_EQ(b.GetLength(), 1u);
}

}  // namespace
