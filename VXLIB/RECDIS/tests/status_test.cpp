// The status line: its text (label, path, truncation, character set), when
// it is made again, and its emptying without an active paragraph.
#include <string>

#include "VXLIB/RECDIS/RDSTATUS.h"
#include "core/runtime/cfgitems.h"
#include "recs_fakes.h"

namespace {

using namespace recs_test;
using StatusTest = RecsTest;

// Counts the times the line is made.
class CountingStatus : public rdRecordsStatus {
  public:
    using rdRecordsStatus::rdRecordsStatus;
    void GetTextAtEnd() override {
        ++made;
        rdRecordsStatus::GetTextAtEnd();
    }
    std::string Text() { return GetBuffer().GetText(0, GetBuffer().GetLength()); }
    int made = 0;
};

// One record (number 77) of a database "MEDLINE" whose table of contents has
// the status levels 1 and 2, shown as four paragraphs: the title and the
// fields at #4 (inside chapter A), #7:#10 (chapter A) and #12 (chapter B).
struct StatusFixture {
    tdMemoryDevice displayDevice{600, 200};
    tdMemoryDevice statusDevice{2000, 16};
    FakeDatabase db;
    FakeRecordSet set;
    FakeToc toc;
    rdOptions options;
    ScriptDisplay display{displayDevice, tdFont()};
    CountingStatus status{statusDevice, tdFont()};

    StatusFixture() {
        db.info.StoreItem(CFG_L08_SHORT_NAME, "MEDLINE");
        db.SetLevels({1, 1, 0, 0});
        set.count = 3;
        set.databases = {&db};
        toc.Add("#1:#20", 1, "", "Book");
        toc.Add("#2:#10", 2, "#1:#20", "Chapter A");
        toc.Add("#3:#6", 3, "#2:#10", "Section A.1");
        toc.Add("#4", 4, "#3:#6", "Paragraph");
        toc.Add("#7:#10", 3, "#2:#10", "Section A.2");
        toc.Add("#11:#20", 2, "#1:#20", "Chapter B");
        toc.Add("#12", 3, "#11:#20", "Section B.1");
        const char* spans[] = {"#4", "#7:#10", "#12"};
        unsigned ranks[] = {4, 3, 3};
        for (unsigned i = 0; i < 3; ++i)
            set.entries.emplace(std::make_tuple(0u, 77ul, std::string(spans[i])),
                                FakeEntry(spans[i], ranks[i], 1));
        options.SetString(4, "path");
        display.Show(&set, &toc, &options);
        display.Add("Record 2 of 3", Para(1, 0, "", 77, cRD_FIELD_RECORDTITLE));
        display.Add("first field", Para(1, 1, "#4", 77));
        display.Add("second field", Para(1, 2, "#7:#10", 77));
        display.Add("third field", Para(1, 3, "#12", 77));
        display.LoadText();
    }
    // Caret into paragraph n, then the update a move makes.
    void MoveTo(unsigned n, int force = 0) {
        display.SetCaretPosition(display.ParaOffset(n) + 1, tdTextDisplay::cWHERE_CHAR, 0);
        status.Update(display, &options, force);
    }
};

TEST_F(StatusTest, LabelInBoldThenTheTablePath) {
    StatusFixture f;
    f.MoveTo(1);
    EXPECT_EQ(f.status.Text(), "MEDLINE : Book : Chapter A : Section A.1 : Paragraph\n");
    EXPECT_EQ(f.toc.last_argument, "path");
    const tdTextBuffer& b = f.status.GetBuffer();
    const auto& runs = b.ParaRuns(b.FirstPara());
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(b.ParaText(b.FirstPara()).substr(runs[0].start, runs[0].length), "MEDLINE");
    EXPECT_TRUE(b.GetFont(runs[0].font).IsBold());
    EXPECT_FALSE(b.GetFont(runs[1].font).IsBold());
    EXPECT_EQ(f.status.GetShown().recordNumber, 77ul);
    EXPECT_EQ(f.statusDevice.GetArea().Width(), 2000);
}

TEST_F(StatusTest, PartsLongerThanTheTruncationAreCut) {
    StatusFixture f;
    std::string part40(40, 'x'), part41 = std::string(37, 'y') + "zzzz";
    f.toc.Add("#12", 3, "#11:#20", part41);
    f.toc.Add("#11:#20", 2, "#1:#20", part40);
    f.status.SetTruncation(40);
    f.MoveTo(3);
    EXPECT_EQ(f.status.Text(),
              "MEDLINE : Book : " + part40 + " : " + std::string(37, 'y') + "...\n");
    f.status.SetTruncation(2);
    EXPECT_EQ(f.status.GetTruncation(), 4u);
    f.MoveTo(3, 1);
    EXPECT_EQ(f.status.Text(), "MEDLINE : Book : x... : y...\n");  // 4 fits whole
}

TEST_F(StatusTest, APlaceWithoutTableEntryShowsOnlyTheLabel) {
    StatusFixture f;
    f.MoveTo(0);  // the title: the database's empty entry, type 0
    EXPECT_EQ(f.status.Text(), "MEDLINE\n");
    // Without options the path is left out too.
    f.display.SetCaretPosition(f.display.ParaOffset(1) + 1, tdTextDisplay::cWHERE_CHAR, 0);
    f.status.Update(f.display, nullptr, 1);
    EXPECT_EQ(f.status.Text(), "MEDLINE\n");
}

TEST_F(StatusTest, AnEmptyPathShowsOnlyTheLabel) {
    // A database whose table names no levels (no table information, as the
    // sample's): the place has a path of no part, and the line is the label
    // as a place outside the table shows it, not the label and a separator.
    StatusFixture f;
    f.toc.named = false;
    f.MoveTo(1);
    EXPECT_EQ(f.status.Text(), "MEDLINE\n");
}

TEST_F(StatusTest, TheLineIsMadeAgainOnlyWhenTheSectionChanges) {
    StatusFixture f;
    f.MoveTo(1);
    ASSERT_EQ(f.status.made, 1);
    f.MoveTo(2);  // another section of the same chapter
    EXPECT_EQ(f.status.made, 1);
    EXPECT_EQ(f.status.Text(), "MEDLINE : Book : Chapter A : Section A.1 : Paragraph\n");
    f.MoveTo(2, 1);  // forced
    EXPECT_EQ(f.status.made, 2);
    EXPECT_EQ(f.status.Text(), "MEDLINE : Book : Chapter A : Section A.2\n");
    f.MoveTo(3);  // into the next chapter
    EXPECT_EQ(f.status.made, 3);
    EXPECT_EQ(f.status.Text(), "MEDLINE : Book : Chapter B : Section B.1\n");
    // Another record always makes it again.
    f.set.count = 4;
    f.MoveTo(3);
    EXPECT_EQ(f.status.made, 4);
    EXPECT_EQ(f.status.MoreTextAtEnd(), 0);  // once per update only
}

TEST_F(StatusTest, NoActiveParagraphEmptiesTheLine) {
    StatusFixture f;
    f.MoveTo(1);
    ASSERT_FALSE(f.status.Text().empty());
    tdMemoryDevice other(600, 200);
    ScriptDisplay empty(other, tdFont());
    empty.Show(&f.set, &f.toc, &f.options);
    f.status.Update(empty, &f.options, 0);
    EXPECT_EQ(f.status.Text(), "");
    EXPECT_EQ(f.status.GetShown().record, HIGHVAL);
    EXPECT_EQ(f.status.GetDisplay(), &empty);
    // A display without a record set has no record info either.
    f.display.Show(nullptr, nullptr, &f.options);
    f.MoveTo(1);
    EXPECT_EQ(f.status.Text(), "");
    // Back to a place: made again although it was shown before.
    f.display.Show(&f.set, &f.toc, &f.options);
    f.MoveTo(1);
    EXPECT_EQ(f.status.Text(), "MEDLINE : Book : Chapter A : Section A.1 : Paragraph\n");
}

TEST_F(StatusTest, CharacterSetOfTheDatabase) {
    struct Case {
        const char* name;
        int set;
    } cases[] = {{"ISO-8859-1", 1}, {"pc-437", 0}, {"symbol", 2}, {nullptr, 0}};
    for (const Case& c : cases) {
        StatusFixture f;
        f.status.SetCharSet(2);
        if (c.name)
            f.db.info.StoreItem(CFG_C00_ALL, c.name);
        f.MoveTo(1);
        EXPECT_EQ(f.status.GetBuffer().GetCharSet(), c.set) << (c.name ? c.name : "(none)");
    }
    // An unknown name leaves the set as it was.
    StatusFixture f;
    f.status.SetCharSet(2);
    f.db.info.StoreItem(CFG_C00_ALL, "ebcdic");
    f.MoveTo(1);
    EXPECT_EQ(f.status.GetBuffer().GetCharSet(), 2);
}

}  // namespace
