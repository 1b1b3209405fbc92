// The records display's reading of places out of its loaded text: paragraph
// information with its fallbacks, the active paragraph and its record info.
#include "recs_fakes.h"

namespace {

using namespace recs_test;
using DisplayTest = RecsTest;

rdParagraphInfo NoInfo() {
    return rdParagraphInfo();  // record HIGHVAL: the paragraph gets none
}

TEST_F(DisplayTest, ParagraphsWithoutInformationBorrowTheirNeighbours) {
    tdMemoryDevice dev(600, 300);
    ScriptDisplay d(dev, tdFont());
    d.Add("title", Para(0, 0, "", 10, cRD_FIELD_RECORDTITLE));
    d.Add("text without information", NoInfo());
    d.Add("abstract", Para(0, 1, "AB", 10));
    d.Add("", NoInfo());
    d.LoadText();

    struct Case {
        unsigned para;
        unsigned wantField;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}};
    for (const Case& c : cases) {
        unsigned offset = d.ParaOffset(c.para) + (c.para == 1 ? 3 : 0);
        rdParagraphInfo info;
        ASSERT_EQ(d.GetParagraphInfo(offset, info), 1) << c.para;
        EXPECT_EQ(offset, d.ParaOffset(c.para));
        EXPECT_EQ(info.field, c.wantField) << c.para;
    }

    // Nothing to borrow from.
    tdMemoryDevice dev2(600, 300);
    ScriptDisplay bare(dev2, tdFont());
    bare.Add("plain", NoInfo());
    bare.LoadText();
    rdParagraphInfo info;
    unsigned offset = 0;
    EXPECT_EQ(bare.GetParagraphInfo(offset, info), 0);
    EXPECT_EQ(bare.GetActiveInfo(info), 0);
}

TEST_F(DisplayTest, ActiveParagraphIsAtTheCaret) {
    tdMemoryDevice dev(600, 300);
    ScriptDisplay d(dev, tdFont());
    rdParagraphInfo none;
    EXPECT_EQ(d.GetActiveInfo(none), 0);  // no text
    d.Add("title", Para(0, 0, "", 10, cRD_FIELD_RECORDTITLE));
    d.Add("abstract", Para(0, 1, "AB", 10));
    d.LoadText();
    rdParagraphInfo info;
    d.SetCaretPosition(d.ParaOffset(1) + 2, tdTextDisplay::cWHERE_CHAR, 0);
    ASSERT_EQ(d.GetActiveInfo(info), 1);
    EXPECT_STREQ(info.name, "AB");
    // After a line's last character the caret belongs to the line before.
    d.SetCaretPosition(d.ParaOffset(1), tdTextDisplay::cWHERE_END, 0);
    ASSERT_EQ(d.WhereInLine(), tdTextDisplay::cWHERE_END);
    ASSERT_EQ(d.GetActiveInfo(info), 1);
    EXPECT_EQ(info.fieldflags, cRD_FIELD_RECORDTITLE);
}

TEST_F(DisplayTest, RecordInfoOfTheActiveParagraph) {
    FakeDatabase db;
    FakeRecordSet set;
    FakeToc toc;
    set.count = 4;
    set.databases = {&db};
    set.positioned_entries.emplace(std::make_pair(2ul, 1u), FakeEntry("#5", 2, 1));
    rdOptions options;
    options.SetRecordNumbers(1);
    tdMemoryDevice dev(600, 300);
    ScriptDisplay d(dev, tdFont());
    d.Add("title", Para(2, 0, "", 31, cRD_FIELD_RECORDTITLE));
    d.Add("abstract", Para(2, 2, "AB", 31));
    d.LoadText();

    rdRecordInfo info;
    EXPECT_EQ(d.GetRecordInfo(info, 1), 0);  // no record set
    d.Show(&set, &toc, &options);
    d.SetCaretPosition(d.ParaOffset(1) + 1, tdTextDisplay::cWHERE_CHAR, 0);
    ASSERT_EQ(d.GetRecordInfo(info, 1), 1);
    EXPECT_EQ(info.record, 2ul);
    EXPECT_EQ(info.recordNumber, 31ul);
    EXPECT_EQ(info.count, 4ul);
    EXPECT_EQ(info.toc, &toc);
    // With record numbers paragraph field 2 is the set's field 1.
    EXPECT_EQ(set.calls, (std::vector<std::string>{"record 2", "field 1", "record -1"}));
    ASSERT_NE(info.entry, nullptr);
    EXPECT_STREQ(info.entry->GetFieldSpan(), "#5");
}

}  // namespace
