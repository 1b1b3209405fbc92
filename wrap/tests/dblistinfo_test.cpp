// Database list information: the items, dates, patterns, sets and URL ids
// of an entry, over configurations made in the test.
#include "wrap/dblistinfo.h"

#include <string>
#include <utility>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "wrap/tests/wrap_test_support.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Entries are built by storing tag and value pairs with StoreItem, so each test reads back what a
// configuration would have put there.
class DBListInfoTest : public WrapTest {
  protected:
    // An entry with the items; "L17" values may hold a NUL between the dates.
    static void Fill(core_DBListInfo& info, const Items& items) {
        // The length passed is size() + 1, so the closing NUL is stored too; std::string keeps one
        // readable there. A pair of full dates is 8 + 1 + 8 = 17 characters and is stored as 18
        // bytes, with a NUL behind both halves.
        for (const auto& [tag, value] : items)
            info.StoreItem(tag.c_str(), value.data(), static_cast<unsigned>(value.size() + 1));
    }
    // The separator is built as a one-character string because appending the literal "\0" would
    // add nothing. With an empty end the value is the begin and its NUL, and the NUL that Fill
    // adds makes the end an empty string.
    static std::string Dates(const std::string& begin, const std::string& end) {
        return begin + std::string(1, '\0') + end;
    }
};

// Seconds of a date written in the test (UTC days, no time zone).
long long Day(int y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    y -= m <= 2;
    // The division must round down for negative years too, hence the shift by 399; plain integer
    // division would round toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 15 March gives (0 + 2) / 5 + 14 = 14, and 1 January gives 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A span of 400 years has 146097 days. Subtracting 719468 makes 1 January 1970 day 0, so
    // earlier dates are negative.
    return (era * 146097 + static_cast<long long>(doe) - 719468) * 86400;
}

TEST_F(DBListInfoTest, ItemsAndTheKeptCode) {
    core_DBListInfo info;
    Fill(info, {{CFG_L00_CORE_NOTICE, "banner"},
                {CFG_L01_CODE, "MEDL"},
                {CFG_L02_MEMBER_CODES, "A,B"},
                {CFG_L03_TITLE, "Medicine"},
                {CFG_L07_FAMILY, "ME"},
                {CFG_L18_DETAILS, "about"},
                {CFG_L23_KIND, "2"},
                {CFG_SERVER_ADDRESS, "server:1"}});
    EXPECT_STREQ(info.GetId(), "MEDL");
    EXPECT_STREQ(info.GetName(), "Medicine");
    EXPECT_STREQ(info.GetSetid(), "ME");
    EXPECT_STREQ(info.GetIdList(), "A,B");
    EXPECT_EQ(info.GetType(), 2u);
    EXPECT_STREQ(info.GetServerAddress().GetPtr(), "server:1");
    EXPECT_EQ(info.GetCoverageMessage(), nullptr);  // absent items read as null
    EXPECT_EQ(info.GetServerConnection(), 0ul);
    const unsigned char connection[4] = {7, 0, 0, 0};
    // The number is stored as four bytes with the lowest first, so 7, 0, 0, 0 reads as 7.
    info.StoreItem(CFG_SERVER_CONNECTION, connection, 4);
    EXPECT_EQ(info.GetServerConnection(), 7ul);

    // The code is kept until the view is put over another entry.
    info.StoreItem(CFG_L01_CODE, "OTHER");
    EXPECT_STREQ(info.GetId(), "MEDL");
    // Even a null list drops the kept code, so the next GetId reads the item again and finds
    // "OTHER".
    info.SetDatabaseList(nullptr);
    EXPECT_STREQ(info.GetId(), "OTHER");
}

// Codes led by "#" or "/" come out hidden, and "MED9" with its closing digit is an update. "MEDL"
// is one only when the update item is there.
TEST_F(DBListInfoTest, HiddenUpdateAndSGML) {
    struct Case {
        const char* code;
        bool update52;
        int hidden, update;
    } cases[] = {
        {"#ABC", false, 1, 0}, {"/X", false, 1, 0},  {"MEDL", false, 0, 0},
        {"MED9", false, 0, 1}, {"MEDL", true, 0, 1}, {"ME", false, 0, 0},
    };
    for (const Case& c : cases) {
        core_DBListInfo info;
        Fill(info, {{CFG_L01_CODE, c.code}});
        // The value is empty on purpose: the presence of the item decides, not its text.
        if (c.update52)
            Fill(info, {{CFG_52_UPDATE, ""}});
        EXPECT_EQ(info.IsHideFromDBList(), c.hidden) << c.code;
        EXPECT_EQ(info.IsUpdate(), c.update) << c.code;
    }

    core_DBListInfo sgml;
    Fill(sgml, {{CFG_L23_KIND, "5"}});
    EXPECT_EQ(sgml.HasSGML(), 1);
    // HasSGML leaves its answer in the entry as an item of its own, which is why the later change
    // of kind from 5 to 2 does not alter it.
    EXPECT_EQ(sgml.GetItem(CFG_HAS_SGML, 0ul), 1ul);
    sgml.StoreItem(CFG_L23_KIND, 2ul);
    EXPECT_EQ(sgml.HasSGML(), 1);  // the stored answer holds
}

TEST_F(DBListInfoTest, DatesCovered) {
    // The number of digits sets the precision: eight give a day, six a month and four only a year.
    // Parts that the date lacks are returned as 0.
    struct Case {
        std::string l17;
        const char* text;
        unsigned day, month, year;
    } cases[] = {
        {Dates("19900101", "19991231"), "1990/01/01-1999/12/31", 1, 1, 1990},
        {Dates("19900101", ""), "1990/01/01", 1, 1, 1990},
        {Dates("1995", ""), "1995", 0, 0, 1995},
        {Dates("199503", "199503"), "1995/03", 0, 3, 1995},  // an equal end is left out
    };
    for (const Case& c : cases) {
        core_DBListInfo info;
        Fill(info, {{CFG_L17_DATE_RANGE, c.l17}});
        prString text;
        info.GetDatesCovered(text);
        EXPECT_STREQ(text.GetPtr(), c.text);
        // Starting from 9 shows that the call writes all three parts, including the zeros for
        // missing ones.
        unsigned day = 9, month = 9, year = 9;
        info.GetDatesCovered(0, day, month, year);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(year, c.year);
    }
    // Without a date item the text is empty and both times are 0.
    core_DBListInfo none;
    prString text;
    none.GetDatesCovered(text);
    EXPECT_STREQ(text.GetPtr(), "");
    EXPECT_EQ(none.GetBeginDate(), 0);
    EXPECT_EQ(none.GetEndDate(), 0);
}

TEST_F(DBListInfoTest, ConvertVXDateIsTheSameEverywhere) {
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("20050315"), Day(2005, 3, 15));
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("19990315"), Day(1999, 3, 15));
    // Four-digit years: 2050 is no longer read as 1950.
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("20500101"), Day(2050, 1, 1));
    // A year alone means its 1 January. This result is negative, so a valid time can be below 0
    // and a test for "greater than 0" would lose it.
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("1950"), Day(1950, 1, 1));
    // Fourteen digits add a time of day: 12:30:45 is 45045 seconds after midnight.
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("20050315123045"),
              Day(2005, 3, 15) + 12 * 3600 + 30 * 60 + 45);
    // A missing day counts as the first of the month.
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("199512"), Day(1995, 12, 1));
    EXPECT_EQ(core_DBListInfo::ConvertVXDate(""), 0);
    // Two digits are too short for a year, so the result is 0, as for empty and null text.
    EXPECT_EQ(core_DBListInfo::ConvertVXDate("95"), 0);
    EXPECT_EQ(core_DBListInfo::ConvertVXDate(nullptr), 0);
    EXPECT_LT(core_DBListInfo::ConvertVXDate("19991231"),
              core_DBListInfo::ConvertVXDate("20000101"));

    core_DBListInfo info;
    // Both times come from the one item: the begin from the half before the NUL, the end from the
    // half after it.
    Fill(info, {{CFG_L17_DATE_RANGE, Dates("19900101", "19991231")}});
    EXPECT_EQ(info.GetBeginDate(), Day(1990, 1, 1));
    EXPECT_EQ(info.GetEndDate(), Day(1999, 12, 31));
}

TEST_F(DBListInfoTest, FindDbid) {
    // Commas separate patterns, and one match is enough. "#" takes a digit, "@" a letter, and a
    // backslash makes "*" literal. The doubled backslashes are C++ spelling: the matcher sees
    // "\:c". For "CANCER", "\:c" takes the E and "*" takes the R.
    struct Case {
        const char* code;
        const char* patterns;
        int found;
    } cases[] = {
        {"MED5", "MED#,CANC\\:c*", 1},
        {"MEDX", "MED#,CANC\\:c*", 0},
        {"CANCER", "MED#,CANC\\:c*", 1},  // the second pattern
        {"CANC1", "CANC\\:c*", 0},        // "\:c" wants a letter
        {"MED5X", "MED#", 0},             // without "*" the code must end
        {"MED", "MED#", 0},
        {"med5", "MED#", 1},  // letters in any case
        {"MEDL", "@@@@", 1},
        {"ME1L", "@@@@", 0},
        {"AB12", "AB\\:d\\:d", 1},
        {"ABCD", "A$.D", 1},
        {"ABCD", "^ABCD", 1},
        {"A*CD", "A\\*CD", 1},
        {"ABCD", "A*", 1},
        {"XBCD", "A*", 0},
        {"ABCD", "", 0},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh entry: a code once read is kept, so a reused entry could answer
        // for the previous case.
        core_DBListInfo info;
        Fill(info, {{CFG_L01_CODE, c.code}});
        EXPECT_EQ(info.FindDbid(prString(c.patterns)), c.found) << c.code << " " << c.patterns;
    }
}

TEST_F(DBListInfoTest, FindSetTakesWholeSetIds) {
    const char* sets = "A1,B2 C3";
    struct Case {
        const char* set;
        // "2 C3" does occur in the text "A1,B2 C3" but is no set id, so a plain substring search
        // would wrongly accept it. Both commas and blanks separate ids.
        int found;
    } cases[] = {{"A1", 1}, {"B2", 1}, {"C3", 1}, {"A", 0}, {"1", 0}, {"B", 0}, {"2 C3", 0}};
    for (const Case& c : cases) {
        core_DBListInfo info;
        Fill(info, {{CFG_L07_FAMILY, c.set}});
        EXPECT_EQ(info.FindSet(prString(sets), 0, 0), c.found) << c.set;
    }
    // An entry without a family item belongs to no set.
    core_DBListInfo none;
    EXPECT_EQ(none.FindSet(prString(sets), 0, 0), 0);
}

TEST_F(DBListInfoTest, FindSetWithDates) {
    core_DBListInfo info;
    Fill(info, {{CFG_L07_FAMILY, "05"}, {CFG_L17_DATE_RANGE, Dates("19900101", "19991231")}});
    // FindSet takes the later time first and the earlier one second. With 0 as the earlier time,
    // only the begin of the entry is compared.
    const long long y1995 = Day(1995, 6, 1), y2005 = Day(2005, 1, 1), y1985 = Day(1985, 1, 1);
    EXPECT_EQ(info.FindSet(prString("05"), y1995, 0), 1);      // begun by then
    EXPECT_EQ(info.FindSet(prString("05"), y1985, 0), 0);      // not begun yet
    EXPECT_EQ(info.FindSet(prString("05"), y2005, y1995), 1);  // overlapping ranges
    EXPECT_EQ(info.FindSet(prString("05"), y2005, y2005), 0);  // after its end
    core_DBListInfo undated;
    Fill(undated, {{CFG_L07_FAMILY, "05"}});
    // A matching set is not enough once a date is asked for: an entry without dates fails.
    EXPECT_EQ(undated.FindSet(prString("05"), y1995, 0), 0);
    // An open end is its begin.
    core_DBListInfo open;
    Fill(open, {{CFG_L07_FAMILY, "05"}, {CFG_L17_DATE_RANGE, Dates("19900101", "")}});
    // The range asked for starts on the very day the entry covers, so a shared boundary day counts
    // as overlap.
    EXPECT_EQ(open.FindSet(prString("05"), y2005, Day(1990, 1, 1)), 1);
    EXPECT_EQ(open.FindSet(prString("05"), y2005, y1995), 0);
}

TEST_F(DBListInfoTest, ContainsAnotherEntry) {
    core_DBListInfo wide, narrow, other, undatedA, undatedB;
    Fill(wide, {{CFG_L01_CODE, "W"},
                {CFG_L07_FAMILY, "05"},
                {CFG_L17_DATE_RANGE, Dates("19900101", "19991231")}});
    Fill(narrow, {{CFG_L01_CODE, "N"},
                  {CFG_L07_FAMILY, "05"},
                  {CFG_L17_DATE_RANGE, Dates("19920101", "19931231")}});
    // This entry has the code and dates of the wide one, so only the set can make the answer
    // differ.
    Fill(other, {{CFG_L01_CODE, "W"},
                 {CFG_L07_FAMILY, "06"},
                 {CFG_L17_DATE_RANGE, Dates("19900101", "19991231")}});
    Fill(undatedA, {{CFG_L01_CODE, "SAME"}, {CFG_L07_FAMILY, "05"}});
    Fill(undatedB, {{CFG_L01_CODE, "SAME"}, {CFG_L07_FAMILY, "05"}});
    EXPECT_EQ(wide.Contains(narrow), 1);
    EXPECT_EQ(narrow.Contains(wide), 0);
    EXPECT_EQ(wide.Contains(other), 0);  // another set
    // When neither entry has dates, equal codes in the same set are enough.
    EXPECT_EQ(undatedA.Contains(undatedB), 1);
    EXPECT_EQ(wide.Contains(undatedA), 0);  // without dates on one side: the codes
}

TEST_F(DBListInfoTest, BuildAndParseURLIds) {
    // A hyphen in the date makes it a range, R; without one it becomes a single date, D. An id,
    // when given, takes the place of the date.
    EXPECT_STREQ(
        core_DBListInfo::BuildURLId(prString("05"), prString("19900101-19991231"), prString())
            .GetPtr(),
        "S(05)R(19900101-19991231)");
    EXPECT_STREQ(core_DBListInfo::BuildURLId(prString("05"), prString("1995"), prString()).GetPtr(),
                 "S(05)D(1995)");
    EXPECT_STREQ(
        core_DBListInfo::BuildURLId(prString("05"), prString("1995"), prString("ME95")).GetPtr(),
        "S(05)I(ME95)");
    EXPECT_STREQ(core_DBListInfo::BuildURLId(prString(), prString(), prString()).GetPtr(), "");

    prString sets, ids;
    // Both times start at 1, a value no result here has, so an output left unwritten would show.
    long long first = 1, second = 1;
    core_DBListInfo::ParseURLId("S(05)R(1990:1999)I(A)I(B)V(4)", sets, first, second, ids);
    EXPECT_STREQ(sets.GetPtr(), "05");
    EXPECT_STREQ(ids.GetPtr(), "A,B");
    // The begin arrives in second and the end in first, the same order FindSet takes. The end
    // "1999" means 1 January 1999, not the end of that year.
    EXPECT_EQ(second, Day(1990, 1, 1));
    EXPECT_EQ(first, Day(1999, 1, 1));
    core_DBListInfo::ParseURLId("R(1995-)", sets, first, second, ids);
    EXPECT_EQ(first, core_DBListInfo::kOpenEnd);
    core_DBListInfo::ParseURLId("R(1995)", sets, first, second, ids);  // a begin alone
    EXPECT_EQ(second, Day(1995, 1, 1));
    EXPECT_EQ(first, core_DBListInfo::kOpenEnd);
    // The sets from the first call are cleared, so the caller can reuse its strings.
    EXPECT_STREQ(sets.GetPtr(), "");
}

TEST_F(DBListInfoTest, GetURLId) {
    core_DBListInfo dated, undated;
    Fill(dated, {{CFG_L01_CODE, "MD95"},
                 {CFG_L07_FAMILY, "05"},
                 {CFG_L17_DATE_RANGE, Dates("19950101", "19951231")}});
    Fill(undated, {{CFG_L01_CODE, "CANC"}, {CFG_L07_FAMILY, "07"}});
    // A dated entry is named by its set and begin date, an undated one by its set and code. Each
    // must accept the id it produced itself.
    EXPECT_STREQ(dated.GetURLId().GetPtr(), "S(05)D(19950101)");
    EXPECT_STREQ(undated.GetURLId().GetPtr(), "S(07)I(CANC)");
    EXPECT_EQ(dated.Contains(dated.GetURLId().GetPtr()), 1);
    EXPECT_EQ(undated.Contains(undated.GetURLId().GetPtr()), 1);
}

TEST_F(DBListInfoTest, ContainsURLIdPicksTheEntriesNamed) {
    core_DBListInfo md90, md95, canc;
    Fill(md90, {{CFG_L01_CODE, "MD90"},
                {CFG_L07_FAMILY, "05"},
                {CFG_L17_DATE_RANGE, Dates("19900101", "19941231")}});
    Fill(md95, {{CFG_L01_CODE, "MD95"},
                {CFG_L07_FAMILY, "05"},
                {CFG_L17_DATE_RANGE, Dates("19950101", "19991231")}});
    Fill(canc, {{CFG_L01_CODE, "CANC"}, {CFG_L07_FAMILY, "07"}});
    // Parts within a group must all hold, while a comma starts another group and one matching
    // group suffices. D asks only whether the entry had begun; R needs an overlap. So D(19960101)
    // takes both 05 entries, but R(19960101-19970101) leaves out the one ending in 1994.
    struct Case {
        const char* url;
        int md90, md95, canc;
    } cases[] = {
        {"S(05)", 1, 1, 0},
        {"S(05)D(19960101)", 1, 1, 0},  // each began by then
        {"S(05)D(19920101)", 1, 0, 0},
        {"S(05)R(19960101-19970101)", 0, 1, 0},
        {"S(05)R(19930101:19960101)", 1, 1, 0},
        {"S(05)R(19960101)", 0, 1, 0},  // a begin alone: open to the end
        {"I(CANC)", 0, 0, 1},
        {"I(MD#0)", 1, 0, 0},
        {"S(05)D(19920101),I(CANC)", 1, 0, 1},  // groups stand apart
        {"S(05),S(07)", 1, 1, 1},
        {"S(99)", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(md90.Contains(c.url), c.md90) << c.url;
        EXPECT_EQ(md95.Contains(c.url), c.md95) << c.url;
        EXPECT_EQ(canc.Contains(c.url), c.canc) << c.url;
    }
}

// A remote connection that answers as a server list of two.
class FakeRemote : public core_RemoteConnectionAccess {
  public:
    const char* TransportName() override { return "TCP"; }
    unsigned ServerCount() override { return 2; }
    int ServerInfo(unsigned n, core_DBListInfo::ServerInfo& info) override {
        info.name = prString(n == 1 ? "first" : "second");
        return 1;
    }
    int RefreshForMissingCode() override { return ++refreshes; }
    int refreshes = 0;
};

TEST_F(DBListInfoTest, TransportAndServerFromTheRemoteConnection) {
    core_DBListInfo info;
    core_DBListInfo::ServerInfo server;
    server.name = prString("unchanged");
    // Without a current connection the transport is null and the caller's server record stays as
    // it was.
    EXPECT_EQ(info.GetTransportName(), nullptr);
    info.GetServerInfo(server);
    EXPECT_STREQ(server.name.GetPtr(), "unchanged");

    FakeRemote remote;
    core_RemoteConnectionAccess::SetCurrent(&remote);
    EXPECT_STREQ(info.GetTransportName(), "TCP");
    info.GetServerInfo(server);  // no CFG_SERVER_CONNECTION: no server
    EXPECT_STREQ(server.name.GetPtr(), "unchanged");
    for (int n : {2, 3}) {
        const unsigned char connection[4] = {static_cast<unsigned char>(n), 0, 0, 0};
        info.StoreItem(CFG_SERVER_CONNECTION, connection, 4);
        info.GetServerInfo(server);
    }
    EXPECT_STREQ(server.name.GetPtr(), "second");  // 3 is past the servers
    // The current connection is a pointer to a local object, so it must be cleared before that
    // object goes out of scope.
    core_RemoteConnectionAccess::SetCurrent(nullptr);
}

}  // namespace
