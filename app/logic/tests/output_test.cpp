// The output's Win32-free decisions: sort strings, writing a field set back
// to the settings file (and refusing texts that would write other
// settings), the history listing's lines, page limits, the dialogs' record
// and field-set choices, the records a caller's range text names and the
// download drive check.
#include <gtest/gtest.h>

#include "app/logic/fieldsetwrite.h"
#include "app/logic/outputjobs.h"
#include "app/logic/outputlisting.h"
#include "app/logic/settingsfile.h"
#include "app/logic/sortstring.h"
#include "app/logic/tests/fakes.h"
#include "resources/output_res.h"

using applogic::FakeMessages;
using applogic::FakeProfile;

namespace {

TEST(SortStringTest, ReadsAndMakesTheChoice) {
    uiSortChoice none = ParseSortString(nullptr);
    EXPECT_EQ(none.direction, uiSortDirection::kNone);
    EXPECT_FALSE(MakeSortString(none));

    uiSortChoice ti = ParseSortString("TI,a");
    EXPECT_EQ(ti.direction, uiSortDirection::kAscending);
    EXPECT_EQ(ti.fields, "TI");
    EXPECT_EQ(*MakeSortString(ti), "TI,a");

    // Several fields stay together, and the direction is the last letter.
    for (const char* text : {"AU,TI,d", "AU,TI,a"}) {
        uiSortChoice two = ParseSortString(text);
        EXPECT_EQ(two.fields, "AU,TI") << text;
        EXPECT_EQ(*MakeSortString(two), text);
    }
    EXPECT_EQ(ParseSortString("AU,TI,a").direction, uiSortDirection::kAscending);
    EXPECT_EQ(*MakeSortString({uiSortDirection::kDescending, "AU,TI"}), "AU,TI,d");
    EXPECT_FALSE(MakeSortString({uiSortDirection::kAscending, ""}));
}

class FieldSetWriteTest : public ::testing::Test {
  protected:
    std::string Value(const char* key) {
        return ReadProfileText(profile_, "Download", key, 4096, "<none>");
    }
    FakeProfile profile_;
    FakeMessages messages_;
};

TEST_F(FieldSetWriteTest, OneDatabaseWritesTheTextForEveryMember) {
    WriteFieldSet(profile_, messages_, "Download", "TI,AU", {"MINI"});
    EXPECT_EQ(Value("MINI"), "TI,AU");
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(FieldSetWriteTest, QualifiedItemsGoToTheirMembersAfterThePseudoFields) {
    profile_.Set("Download", "MINI", "OLD");
    WriteFieldSet(profile_, messages_, "Download", "*H,*M,TI:MINI,AU:MINI,TI:SPEC,CITN",
                  {"MINI", "SPEC"});
    EXPECT_EQ(Value("MINI"), "*H,*M,TI,AU,CITN");
    EXPECT_EQ(Value("SPEC"), "*H,*M,TI,CITN");

    WriteFieldSet(profile_, messages_, "Download", "*M,SO:SPEC", {"MINI", "SPEC"});
    EXPECT_EQ(Value("MINI"), "*M");
    EXPECT_EQ(Value("SPEC"), "*M,SO");
    WriteFieldSet(profile_, messages_, "Download", "SO:SPEC,AU:MINI,TI:SPEC", {"MINI", "SPEC"});
    EXPECT_EQ(Value("MINI"), "AU");
    EXPECT_EQ(Value("SPEC"), "SO,TI");
}

TEST_F(FieldSetWriteTest, TextsThatWouldWriteOtherSettingsAreSkipped) {
    profile_.Set("GENERAL", "BROWSER_PATH", "C:\\SAFE.EXE");
    WriteFieldSet(profile_, messages_, "Download",
                  "TI:MINI,AU:X\nBROWSER_PATH=EVIL,SO:A=B,PY:[GENERAL]", {"MINI", "A=B"});
    EXPECT_EQ(Value("MINI"), "TI");
    EXPECT_EQ(ReadProfileText(profile_, "GENERAL", "BROWSER_PATH", 100), "C:\\SAFE.EXE");
    EXPECT_EQ(profile_.Text().find("EVIL"), std::string::npos);
    EXPECT_EQ(profile_.Text().find("A=B"), std::string::npos);
    EXPECT_GE(messages_.boxes.size(), 3u);

    messages_.boxes.clear();
    WriteFieldSet(profile_, messages_, "Download", "TI\r\n[GENERAL]", {"MINI"});
    EXPECT_EQ(Value("MINI"), "TI");
    EXPECT_EQ(messages_.boxes.size(), 1u);
    EXPECT_TRUE(IsSafeProfileKey("L07_a-1"));
    EXPECT_FALSE(IsSafeProfileKey(""));
    EXPECT_TRUE(IsSafeProfileValue("*H,TI,AU"));
    EXPECT_FALSE(IsSafeProfileValue("TI]"));
}

class ListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        texts_.Format(kMsgListingNumber, "No.");
        texts_.Format(kMsgListingRecords, "Records");
        texts_.Format(kMsgListingStatement, "Statement");
        texts_.Format(kMsgListingNotRun, "--");
    }
    FakeMessages texts_;
};

TEST_F(ListingTest, LinesLineUpUnderTheHeading) {
    uiListingColumns c = MakeListingColumns(texts_);
    EXPECT_EQ(ListingHeading(c), " No.    Records    Statement\n");
    EXPECT_EQ(ListingIndent(c).size(), std::string(" No.    Records    ").size());

    uiListingItem entry;
    entry.number = 1;
    entry.records = 2;
    entry.text = "heart and lung";
    EXPECT_EQ(ListingLine(c, entry), "   1          2    heart and lung\n");
    entry.current = true;
    EXPECT_EQ(ListingLine(c, entry), "*  1          2    heart and lung\n");

    uiListingItem sub;
    sub.kind = uiListingItem::kMemberSearch;
    sub.number = 3;
    sub.memberIndex = 1;
    sub.records = 12;
    sub.text = "liver";
    sub.label = "SPEC";
    EXPECT_EQ(ListingLine(c, sub), "   3(b)      12    liver[ SPEC ]\n");

    uiListingItem idle = entry;
    idle.current = false;
    idle.ran = false;
    EXPECT_EQ(ListingLine(c, idle), "   1         --    heart and lung\n");

    uiListingItem note;
    note.kind = uiListingItem::kNote;
    note.text = "New session";
    EXPECT_EQ(ListingLine(c, note), std::string(ListingIndent(c)) + "New session\n");
}

TEST_F(ListingTest, ColumnsWidenOnlyForLongerNames) {
    texts_.Format(kMsgListingNumber, "#");
    texts_.Format(kMsgListingRecords, "Hits");
    uiListingColumns narrow = MakeListingColumns(texts_);
    EXPECT_EQ(narrow.numberWidth, 3);
    EXPECT_EQ(narrow.recordsWidth, 7);
    texts_.Format(kMsgListingRecords, "Documents");
    EXPECT_EQ(MakeListingColumns(texts_).recordsWidth, 9);
}

TEST(PageLimitTest, JobLimitsAndPagesCounted) {
    struct Case {
        unsigned soft, hard, printed, limit;
    } cases[] = {{25, 0, 0, 25},          {25, 30, 25, 5}, {0, 30, 10, 20},
                 {0, 0, 7, kNoPageLimit}, {2, 3, 2, 1},    {2, 3, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(JobPageLimit(c.soft, c.hard, c.printed), c.limit)
            << c.soft << " " << c.hard << " " << c.printed;

    // Pictures print only when both the permission and GRAPHICS say so.
    EXPECT_TRUE(PrintCarriesGraphics(kPermitPrintGraphics | kPermitPrintRecords, 1));
    EXPECT_FALSE(PrintCarriesGraphics(kPermitPrintRecords | kPermitDownloadGraphics, 1));
    EXPECT_FALSE(PrintCarriesGraphics(kPermitPrintGraphics, 0));

    EXPECT_TRUE(SessionMayPrint(0, 1000));
    EXPECT_TRUE(SessionMayPrint(30, 29));
    EXPECT_FALSE(SessionMayPrint(30, 30));

    // A 40-page job under SOFT_LIMIT 25: the output counts 26, 25 print.
    unsigned printed = 0;
    uiPagesCounted cut = CountPrintedPages(25, 26, 25, 0, printed);
    EXPECT_EQ(printed, 25u);
    EXPECT_EQ(cut.message, kMsgJobPageLimit);
    EXPECT_EQ(cut.limit, 25u);
    // Six one-page records under 2 and 3: 2 pages, then 1 and the session's end.
    printed = 0;
    EXPECT_EQ(CountPrintedPages(JobPageLimit(2, 3, printed), 3, 2, 3, printed).message,
              kMsgJobPageLimit);
    EXPECT_EQ(printed, 2u);
    uiPagesCounted last = CountPrintedPages(JobPageLimit(2, 3, printed), 2, 2, 3, printed);
    EXPECT_EQ(last.message, kMsgSessionPageLimit);
    EXPECT_EQ(last.limit, 3u);
    EXPECT_EQ(printed, 3u);
    EXPECT_FALSE(SessionMayPrint(3, printed));
    // A job within its limit counts its pages and says nothing.
    printed = 0;
    EXPECT_EQ(CountPrintedPages(kNoPageLimit, 4, 0, 0, printed).message, 0);
    EXPECT_EQ(printed, 4u);
}

// The spooler's codes that have a message; a stopped job (-2) and unknown
// codes say nothing.
TEST(PageLimitTest, PrinterErrorMessages) {
    const int cases[][2] = {{-1, IDS_OUTPUT_PRINTER_ERROR},
                            {-4, IDS_OUTPUT_PRINTER_DISK_FULL},
                            {-5, IDS_OUTPUT_PRINTER_NO_MEMORY},
                            {-2, 0},
                            {-3, 0},
                            {0, 0},
                            {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PrintDeviceErrorMessage(c[0]), c[1]) << c[0];
    EXPECT_EQ(PrintDeviceErrorMessage(kPrintDeviceFailure), IDS_OUTPUT_PRINTER_ERROR);
}

TEST(OutputChoicesTest, MarkedRecordsAndFieldSets) {
    // A search with a current record and no marks: the ranges, FIELD_SET's choice.
    uiOutputChoiceFacts search;
    search.hasCurrent = true;
    search.fieldSet = 2;
    search.sessionMarks = true;
    uiOutputChoices c = InitialOutputChoices(search);
    EXPECT_FALSE(c.markedEnabled);
    EXPECT_FALSE(c.markedChecked);
    EXPECT_TRUE(c.rangesEnabled);
    EXPECT_FALSE(c.fieldSet3Enabled);
    EXPECT_EQ(c.fieldSetChoice, kChoiceFieldSet2);

    // Marked records of another set: offered and preset, with the marked set's fields.
    uiOutputChoiceFacts marked = search;
    marked.markedRecords = 4;
    c = InitialOutputChoices(marked);
    EXPECT_TRUE(c.markedEnabled && c.markedChecked && c.fieldSet3Enabled);
    EXPECT_EQ(c.fieldSetChoice, kChoiceFieldSet3);

    // Marks that all belong to other searches: offered, but the shown
    // records stay the choice, with their own fields.
    uiOutputChoiceFacts elsewhere = marked;
    elsewhere.marksInShown = false;
    c = InitialOutputChoices(elsewhere);
    EXPECT_TRUE(c.markedEnabled && c.fieldSet3Enabled && c.rangesEnabled);
    EXPECT_FALSE(c.markedChecked);
    EXPECT_EQ(c.fieldSetChoice, kChoiceFieldSet2);

    // Without a current record only the marked choice stays.
    uiOutputChoiceFacts none = marked;
    none.hasCurrent = false;
    none.fieldSet = 1;
    c = InitialOutputChoices(none);
    EXPECT_TRUE(c.markedChecked);
    EXPECT_FALSE(c.rangesEnabled);
    EXPECT_EQ(c.fieldSetChoice, kChoiceFieldSet1);

    // The marked set's own pane with a current record offers no marked choice.
    uiOutputChoiceFacts own = search;
    own.ownMarkedSet = true;
    own.markedRecords = 3;
    EXPECT_EQ(OfferedMarkedCount(true, true, 3), 0u);
    c = InitialOutputChoices(own);
    EXPECT_FALSE(c.markedEnabled || c.markedChecked);
    EXPECT_EQ(c.fieldSetChoice, kChoiceFieldSet3);

    EXPECT_EQ(FieldSetOfChoice(kChoiceFieldSet3), 3);
    EXPECT_EQ(FieldSetOfChoice(kChoiceFieldSet0), 0);
}

TEST(OutputChoicesTest, FieldListOfEachFieldSet) {
    EXPECT_EQ(*OutputFieldList(0, false, "TI", "AU"), "TI");
    EXPECT_EQ(*OutputFieldList(0, true, nullptr, "AU"), "AU");
    EXPECT_EQ(*OutputFieldList(1, false, "TI", "AU"), "*D");
    EXPECT_EQ(*OutputFieldList(1, true, "TI", "AU"), "*E");
    EXPECT_EQ(*OutputFieldList(3, true, "TI", "AU"), "*M,*E");
    EXPECT_EQ(*OutputFieldList(2, false, "TI", "AU"), "AU");
    EXPECT_FALSE(OutputFieldList(2, false, "TI", nullptr));
}

// A caller's range text numbers records as the user sees them, from 1;
// the jobs read records from 0. Records past the set are refused, never
// read again in their place.
TEST(OutputRangeTest, RecordsFromOneBecomePositionsFromZero) {
    const struct {
        const char* text;
        unsigned long count;
        std::string positions;  // "" when refused
    } cases[] = {
        {"1-2", 2, "0-1"}, {"2", 2, "1"}, {"1,3-4", 5, "0,2-3"}, {"3-4,1", 5, "0,2-3"},
        {"1-3", 2, ""},    {"0", 2, ""},  {"", 2, ""},           {"two", 2, ""},
        {"1", 0, ""},      {"1-", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " of " + std::to_string(c.count));
        prMultipleRange range;
        range.Add(7, 9);  // what a range held before is never kept
        EXPECT_EQ(!c.positions.empty(), ReadOutputRange(c.text, c.count, range));
        EXPECT_EQ(c.positions, range.GetString().GetPtr());
    }
    prMultipleRange range;
    EXPECT_FALSE(ReadOutputRange(nullptr, 2, range));
    EXPECT_EQ(0u, range.Count());
}

TEST(DownloadDriveTest, FirstCharacterInEitherCase) {
    EXPECT_TRUE(DownloadDrivePermitted("", "Z:\\out.txt"));
    EXPECT_TRUE(DownloadDrivePermitted("A", "a:\\out.txt"));
    EXPECT_TRUE(DownloadDrivePermitted("AZ", "Z:\\out.txt"));
    EXPECT_FALSE(DownloadDrivePermitted("A", "Z:\\out.txt"));
    EXPECT_FALSE(DownloadDrivePermitted("A", "C:\\out.txt"));
    EXPECT_FALSE(DownloadDrivePermitted("A", ""));
}

// Message 5814 names the drives as the user reads them, whatever list the
// settings file gave ("a,b", "A B" and "AB" are all kept as "AB").
TEST(DownloadDriveTest, MessageNamesTheDrivesApart) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"A", "A"}, {"AB", "A, B"}, {"CZ", "C, Z"}, {"ABCD", "A, B, C, D"}};
    for (const auto& [drives, text] : cases)
        EXPECT_EQ(text, DriveListText(drives)) << drives;
}

}  // namespace
