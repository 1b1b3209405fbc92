// The subheading table of a remote database's thesaurus, over the fake
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/thesobj.h"
#include "core/remote/tests/netdb_test_support.h"

namespace {

using remotetest::MiniServer;

// Each record names its level or levels first: P the first, S the second, with A marking the "all"
// entry and N the "none" entry. CH carries PS, so both levels deliver it. The last field of DT
// names the file that holds its description; the other entries leave it empty. At two records to a
// message, neither reply fits in one: the first level has four entries, the second three.
const char kSubheadings[] =
    "db DBID=SUBS;DBNAME=Subheadings;THSUBHDG=1\n"
    "subhead SUBS = PA|AL|All|ALL|\n"
    "subhead SUBS = PN|NO|None|NONE|\n"
    "subhead SUBS = P|DT|Drug therapy|DRUG THERAPY|DTNOTE\n"
    "subhead SUBS = S|AD|Adult|ADULT|\n"
    "subhead SUBS = PS|CH|Child|CHILD|\n"
    "subhead SUBS = SA|AA|All ages|ALL AGES|\n"
    "file coretag:DTNOTE\nUse for drugs given as treatment.\nend\n"
    "permessage 284 = 2\n";

class RemoteSubheadingTest : public remotetest::NetDBTest {
  protected:
    // The abbreviations (with their flags) a walk delivers after its
    // lookup's entry.
    static std::string Walk(SubheadingObject_t* sh, int found, const SubheadResult_t& first) {
        // A failed lookup gives an empty string, which is what a case without matches expects; the
        // entry is not read then.
        if (!found)
            return "";
        std::string out = std::string(first.code) + ":" + std::to_string(first.flags);
        SubheadResult_t r{};
        // Next starts behind the entry the lookup returned, so that entry has to be put in front
        // by hand. The walk ends when Next answers 0.
        while (sh->Next(sh, &r))
            out += std::string(" ") + r.code + ":" + std::to_string(r.flags);
        return out;
    }
};

TEST_F(RemoteSubheadingTest, BothLevelsAreReadAtOpenAndWalkedByKind) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8, kSubheadings)));
    VirtualDatabase_t* db = Open("SUBS");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    const auto requests = server_->Requests(KRS_SUBHEAD);
    // Counted before anything is activated, so both requests belong to the open itself: the first
    // level, then the second.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("SHTYPE=P;MAXRECS=32767;>SHTYPE;SHABBREV;SHNAME;SHSRCHNAME;FILETAG"),
              std::string::npos)
        << requests[0];
    EXPECT_NE(requests[1].find("SHTYPE=S;"), std::string::npos);
    db->Activate(db);
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    SubheadingObject_t* sh = th->subheadings;
    ASSERT_NE(sh, nullptr);

    // Sorted by abbreviation; flags: 1 all, 2 none, 4 a real one, 8 the
    // first level, 0x10 the second ("CH", in both replies, is kept once).
    struct Case {
        // An empty text walks the whole table, "*at" and "\3" the first level, "*AA" the second,
        // and a plain abbreviation just its own entry, in either case.
        const char* text;
        const char* walk;
    } const cases[] = {
        {"", "AA:17 AD:20 AL:9 CH:28 DT:12 NO:10"},
        {"*at", "AL:9 CH:28 DT:12 NO:10"},
        {"\\3", "AL:9 CH:28 DT:12 NO:10"},
        {"*AA", "AA:17 AD:20 CH:28"},
        {"dt", "DT:12"},
        {"XX", ""},
    };
    // The flags add up: CH is 4 + 8 + 16 = 28, a real subheading on both levels, and AA is 1 + 16
    // = 17, the "all" entry of the second.
    for (const Case& c : cases) {
        SubheadResult_t r{};
        const int found = sh->Lookup(sh, nullptr, c.text, &r);
        EXPECT_EQ(Walk(sh, found, r), c.walk) << c.text;
    }
    SubheadResult_t r{};
    ASSERT_EQ(sh->Lookup(sh, nullptr, "DT", &r), 1);
    EXPECT_STREQ(r.name, "Drug therapy");
    EXPECT_STREQ(r.normalized, "DRUG THERAPY");

    // By name, with "-" as a blank, among the current walk's entries.
    sh->Lookup(sh, nullptr, "*AT", &r);
    ASSERT_EQ(sh->LookupNormalized(sh, nullptr, "drug-therapy", &r), 1);
    EXPECT_STREQ(r.code, "DT");
    // Adult is in the table but on the second level, outside the "*AT" walk, so the name is not
    // found.
    EXPECT_EQ(sh->LookupNormalized(sh, nullptr, "adult", &r), 0);
    // An empty name is not held to that walk: it answers AA, a second-level entry and the first of
    // the whole table.
    ASSERT_EQ(sh->LookupNormalized(sh, nullptr, "", &r), 1);
    EXPECT_STREQ(r.code, "AA");

    // The description of the current subheading, from the server.
    sh->Lookup(sh, nullptr, "DT", &r);
    char text[100] = "";
    // The pipe returns a byte count, so the string is built from that count and not from a
    // terminator.
    u32 got = sh->notePipe->Read(sh->notePipe, 0, text, sizeof text);
    EXPECT_EQ(std::string(text, got), "Use for drugs given as treatment.\n");
    sh->Lookup(sh, nullptr, "AL", &r);
    // AL has no description file, and the pipe follows the lookup: it now gives nothing instead of
    // the text of DT.
    EXPECT_EQ(sh->notePipe->Read(sh->notePipe, 0, text, sizeof text), 0u);
    EXPECT_EQ(server_->Requests(KRS_SUBHEAD).size(), 2u);
    th->DeActivate(th);
    db->DeActivate(db);
}

TEST_F(RemoteSubheadingTest, WithoutSubheadingsNothingIsAsked) {
    ASSERT_NO_FATAL_FAILURE(Start(MiniServer("VX$", 8, kSubheadings)));
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    EXPECT_EQ(Sent(KRS_SUBHEAD), 0u);
    db->Activate(db);
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    SubheadResult_t r{};
    EXPECT_EQ(th->subheadings->Lookup(th->subheadings, nullptr, "", &r), 0);
    EXPECT_EQ(th->subheadings->Next(th->subheadings, &r), 0);
    EXPECT_EQ(th->IsTerm(th, "HEART"), 0);
    th->DeActivate(th);
    db->DeActivate(db);
}

// The fault strikes once: the first open fails with an error set, and the second, against the same
// server and script, succeeds.
TEST_F(RemoteSubheadingTest, ABrokenReplyFailsTheOpenNotTheProcess) {
    ASSERT_NO_FATAL_FAILURE(
        Start(MiniServer("VX$", 8, std::string(kSubheadings) + "fault 284 1 = count 9\n")));
    EXPECT_EQ(Open("SUBS"), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
    EXPECT_NE(Open("SUBS"), nullptr) << LastErrorMsg();
}

}  // namespace
