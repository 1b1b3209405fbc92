// Group databases over stand-in members: database records with a type word
// and components made here, for what the local databases do not have (remote
// members, chosen counts, configurations of every kind), and group lists
// over stand-in lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/group/group_internal.h"
#include "core/group/groupdb.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fixtures.h"

namespace {

// Drives a group database, and later a group list, over fabricated members whose function pointers
// answer from plain data held behind each record. Tests set up that data, hand the members to the
// fixture's group, call the group's engine, configuration, thesaurus or contents table, and
// compare the merged answer with numbers worked out by hand. Member engines share one call log, so
// its order shows the order in which the group turned to them; a test clears it just before the
// step it wants to see. The group must be dropped before the fixture can hold another one.
std::vector<std::string> g_calls;  // what the stand-ins were asked, in order

// ---- a stand-in member ---------------------------------------------------------------------

struct StandIn {
    // Stored in the configuration as the member's code and put in front of the entries its engine
    // writes to the log.
    std::string code;
    // The hit count the engine reports; it reports twice this number as occurrences, so the two
    // totals cannot be confused.
    u32 records = 0;
    // A fixed answer for GetRelative, counted within this member alone; the group has to add the
    // hits of the members before it.
    i32 relative = 0;
    int activates = 1;  // what Activate answers
    // Optional flag in the test's own storage, raised when the member is destroyed; null when
    // nobody watches.
    bool* destroyed = nullptr;
    // Embedded by value with its privateHandle pointing back at this struct, so a StandIn must
    // stay at the address where it was made.
    SearchEngineObject_t engine{};
    // The extractor and the configuration belong to the member and are released in SdDestroy,
    // unlike the thesaurus and contents table below.
    RecordExtractorObject_t* extractor = nullptr;
    ConfigObject_t* config = nullptr;
    ThesaurusObject_t* thesaurus = nullptr;  // the test's
    TOCObject_t* toc = nullptr;              // the test's
};

// Works only for records from MakeMember, whose privateHandle is a StandIn; the group's own record
// must not be passed here.
StandIn* Of(VirtualDatabase_t* db) {
    return static_cast<StandIn*>(db->privateHandle);
}
StandIn* OfEngine(SearchEngineObject_t* se) {
    return static_cast<StandIn*>(se->privateHandle);
}

// Answers the new activation count, which is nonzero and so reads as success.
int SeActivate(SearchEngineObject_t* se) {
    return static_cast<int>(++se->activations);
}
int SeDeActivate(SearchEngineObject_t* se) {
    return static_cast<int>(--se->activations);
}
void SeSetSearch(SearchEngineObject_t* se, const char* text) {
    g_calls.push_back(OfEngine(se)->code + ":set " + text);
}
// Logs the flag it was given, so "A:count1" proves both that A was counted and that the caller's
// flag reached it.
int SeCountHits(SearchEngineObject_t* se, HitCount_t* out, int flag, int) {
    StandIn* s = OfEngine(se);
    g_calls.push_back(s->code + ":count" + std::to_string(flag));
    *out = HitCount_t{};
    out->records = s->records;
    out->occurrences = s->records * 2;
    return 1;
}
// Accepts any number and code, so a 0 seen by a test was decided by the group. A null code is
// logged as "-".
int SePositionRE(SearchEngineObject_t* se, const char* code, u32 n) {
    g_calls.push_back(OfEngine(se)->code + ":position " + (code ? code : "-") + " " +
                      std::to_string(n));
    return 1;
}
// Ignores code and record number and calls the match exact; only the preset number matters to the
// test.
i32 SeGetRelative(SearchEngineObject_t* se, const char*, u32, int* exact) {
    if (exact)
        *exact = 1;
    return OfEngine(se)->relative;
}
void SeSetCacheAhead(SearchEngineObject_t* se, u32 n) {
    g_calls.push_back(OfEngine(se)->code + ":ahead " + std::to_string(n));
}
// Serves both progress hooks of the engine, so a call through either does nothing and leaves no
// entry in the log.
void SeNothing(SearchEngineObject_t*) {}

// A plain database counts as a group of one: itself at index 0 and null beyond, which agrees with
// SdCount.
VirtualDatabase_t* SdGetMember(VirtualDatabase_t* db, u32 i) {
    return i == 0 ? db : nullptr;
}
u32 SdCount(VirtualDatabase_t*) {
    return 1;
}
int SdPresent(VirtualDatabase_t*) {
    return 1;
}
// Answers 0 for an exact, case-sensitive match and -1 for anything else, a null code included.
int SdCompare(VirtualDatabase_t* db, const char* code) {
    return code && Of(db)->code == code ? 0 : -1;
}
// Refuses before touching the count when told to fail, so a failed call needs no matching
// DeActivate.
int SdActivate(VirtualDatabase_t* db) {
    StandIn* s = Of(db);
    if (!s->activates)
        return 0;
    // Components appear in the record on the first activation only; until then the pointers are
    // null from the zero-filled allocation. A test must therefore set its thesaurus or contents
    // table before the member is first activated.
    if (db->activations++ == 0) {
        db->config = s->config;
        db->searchEngine = &s->engine;
        db->extractor = s->extractor;
        db->thesaurus = s->thesaurus;
        db->toc = s->toc;
    }
    return 1;
}
void SdDeActivate(VirtualDatabase_t* db) {
    // The count stops at zero, so an extra DeActivate leaves it there.
    if (db->activations > 0)
        --db->activations;
}
// Releases what the member owns but not the record itself, which the caller frees with mmFree
// afterwards. The thesaurus and contents table are left alone because they live in the test.
void SdDestroy(VirtualDatabase_t* db) {
    StandIn* s = Of(db);
    if (s->destroyed)
        *s->destroyed = true;
    // Destroy empties the component and mmFree then returns its memory; the configuration below
    // needs the same two steps.
    s->extractor->Destroy(s->extractor);
    mmFree(s->extractor);
    ConfigDestroy(s->config);
    mmFree(s->config);
    delete s;
}

// Builds an inactive member. The items map goes from configuration tag to text value and is added
// to the code that is always stored. Whoever ends up owning the member must call Destroy and then
// mmFree.
VirtualDatabase_t* MakeMember(const std::string& code, i32 type, u32 records,
                              const std::map<std::string, std::string>& items = {}) {
    // Zero-filled so that the activation count starts at 0 and the component pointers stay null
    // until SdActivate sets them.
    auto* db = static_cast<VirtualDatabase_t*>(
        mmAlloc(sizeof(VirtualDatabase_t), MM_SINGLE | MM_ZEROFILL, 1, 0));
    auto* s = new StandIn;
    s->code = code;
    s->records = records;
    s->engine.Activate = SeActivate;
    s->engine.DeActivate = SeDeActivate;
    s->engine.SetSearch = SeSetSearch;
    s->engine.CountHits = SeCountHits;
    s->engine.PositionRE = SePositionRE;
    s->engine.GetRelative = SeGetRelative;
    s->engine.SetCacheAhead = SeSetCacheAhead;
    s->engine.CheckInProgress = SeNothing;
    s->engine.CheckOutProgress = SeNothing;
    // The engine callbacks receive only the engine pointer; this link is how they find their
    // member again.
    s->engine.privateHandle = s;
    s->extractor = static_cast<RecordExtractorObject_t*>(RECreate());
    s->config = static_cast<ConfigObject_t*>(ConfigCreate());
    // The configuration is held active while items are stored and let go before the member is
    // handed out, so it starts with no activation left over.
    ConfigActivate(s->config);
    // The length includes the terminating zero, so code "A" is stored as 2 bytes.
    ConfigStoreItem(s->config, CFG_L01_CODE, code.c_str(), static_cast<u32>(code.size() + 1));
    for (const auto& [tag, value] : items)
        ConfigStoreItem(s->config, tag.c_str(), value.c_str(), static_cast<u32>(value.size() + 1));
    ConfigDeActivate(s->config);
    db->GetMember = SdGetMember;
    db->CountMembers = SdCount;
    db->VolumesPresent = SdPresent;
    db->CompareCode = SdCompare;
    db->Activate = SdActivate;
    db->DeActivate = SdDeActivate;
    db->Destroy = SdDestroy;
    db->type = type;
    db->privateHandle = s;
    return db;
}

// Holds one group at a time, together with the helpers that build it, read its merged
// configuration and take it down.
class GroupStandInTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        // The log is global, so entries of an earlier test would otherwise show up in this one.
        g_calls.clear();
    }
    void TearDown() override {
        // The group goes first, while whatever the base fixture set up is still in place.
        DropGroup();
        ProcessTest::TearDown();
    }
    // Undoes Group: DeActivate matches its Activate, Destroy takes the members along, and mmFree
    // returns the record. Does nothing without a group, so a test may call it and TearDown may
    // call it again.
    void DropGroup() {
        if (group_) {
            group_->DeActivate(group_);
            group_->Destroy(group_);
            mmFree(group_);
        }
        // Cleared so that a second call finds nothing to free.
        group_ = nullptr;
    }
    // Activates the group while it is empty and adds the members afterwards, in the order that
    // becomes their index. It overwrites group_ without releasing it, so a test that builds a
    // second group has to call DropGroup first.
    VirtualDatabase_t* Group(std::vector<VirtualDatabase_t*> members) {
        group_ = GroupDatabaseCreate("G");
        EXPECT_EQ(group_->Activate(group_), 1);
        for (VirtualDatabase_t* m : members)
            group_->AddMember(group_, m);
        return group_;
    }
    std::string Item(const char* tag) {
        ConfigObject_t* info = group_->config;
        ConfigActivate(info);
        const char* value = ConfigGetStringValue(info, tag, nullptr);
        std::string out = value ? value : "<none>";
        ConfigDeActivate(info);
        return out;
    }
    VirtualDatabase_t* group_ = nullptr;
};

// ---- the search engine ---------------------------------------------------------------------

TEST_F(GroupStandInTest, LocalMembersCountFirstAndHitsFollowMemberOrder) {
    // The remote member sits in the middle on purpose: counting visits it last, while hit numbers
    // still follow member order. 10 + 5 + 7 gives 22 records, and twice that gives 44 occurrences.
    Group({MakeMember("A", VDB_TYPE_LOCAL, 10), MakeMember("B", VDB_TYPE_REMOTE, 5),
           MakeMember("C", VDB_TYPE_LOCAL, 7)});
    SearchEngineObject_t* se = group_->searchEngine;
    RecordExtractorObject_t* re = group_->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, "x");
    // Drops the "set" entries, so the comparison below sees nothing but the counting calls.
    g_calls.clear();
    HitCount_t c{};
    ASSERT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 22u);
    EXPECT_EQ(c.occurrences, 44u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:count1", "C:count1", "B:count1"}));
    // Hits: A 0-9, B 10-14, C 15-21.
    g_calls.clear();
    // Hit 16 is 16 - 15 = 1 in C, and hit 10 is 10 - 10 = 0 in B. Hit 22 equals the total and is
    // one past the end, so it is refused without a member being asked.
    EXPECT_EQ(se->PositionRE(se, nullptr, 16), 1);
    EXPECT_EQ(se->PositionRE(se, nullptr, 10), 1);
    EXPECT_EQ(se->PositionRE(se, nullptr, 22), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C:position - 1", "B:position - 0"}));
    // With a code: the member's own record, with the cache-ahead value.
    se->SetCacheAhead(se, 9);
    // Clearing after the value was set shows that it is handed to the member at positioning time,
    // just before the position call.
    g_calls.clear();
    EXPECT_EQ(se->PositionRE(se, "C", 4), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C:ahead 9", "C:position C 4"}));
    // No member has this code, so the group answers 0 itself.
    EXPECT_EQ(se->PositionRE(se, "Z", 4), 0);
    // C places the record at its own hit 3; A and B hold 15 hits before it, so the group must
    // answer 18.
    Of(group_->GetMember(group_, 2))->relative = 3;
    int exact = 0;
    EXPECT_EQ(se->GetRelative(se, "C", 1, &exact), 18);
    EXPECT_EQ(exact, 1);
    // A new statement counts again; the same one does not.
    se->SetSearch(se, "x");
    g_calls.clear();
    ASSERT_EQ(se->CountHits(se, &c, 1, 0), 1);
    // The total is still answered, but from the counts kept for this statement: no member was
    // asked.
    EXPECT_TRUE(g_calls.empty());
    se->SetSearch(se, "y");
    g_calls.clear();
    ASSERT_EQ(se->CountHits(se, &c, 1, 0), 1);
    // One count call for each of the three members, now that the text differs.
    EXPECT_EQ(g_calls.size(), 3u);
    re->DeActivate(re);
    se->DeActivate(se);
}

TEST_F(GroupStandInTest, AGroupWithoutMembersCountsNothing) {
    Group({});
    SearchEngineObject_t* se = group_->searchEngine;
    se->Activate(se);
    se->SetSearch(se, "x");
    HitCount_t c{};
    // A value that must be overwritten: the call succeeds and reports 0 rather than leaving the
    // caller's number standing.
    c.records = 99;
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 0u);
    // With a total of 0 even hit 0 is past the end.
    EXPECT_EQ(se->PositionRE(se, nullptr, 0), 0);
    // With no member there is no volume to miss, so the answer is 1.
    EXPECT_EQ(group_->VolumesPresent(group_), 1);
    EXPECT_EQ(group_->GetMember(group_, 0), nullptr);
    se->DeActivate(se);
}

// A hit record of a database outside the group is refused, not fatal.
TEST_F(GroupStandInTest, ARecordOfNoMemberIsRefused) {
    Group({MakeMember("A", VDB_TYPE_LOCAL, 1)});
    RecordExtractorObject_t* re = group_->extractor;
    re->Activate(re);
    RERecord_t rec;
    // Gives the record a defined state before the code is filled in by hand.
    RERecordInit(&rec);
    std::strcpy(rec.databaseCode, "ELSE");
    EXPECT_EQ(re->PositionRE(re, &rec), 0);
    EXPECT_EQ(LastErrorCode(), ERR_NO_MEMBER);
    // The error was expected, so it is cleared and not left for later code to find.
    ClearError();
    re->DeActivate(re);
}

// ---- life ----------------------------------------------------------------------------------

TEST_F(GroupStandInTest, AMemberThatFailsToActivateFailsTheGroup) {
    VirtualDatabase_t* a = MakeMember("A", VDB_TYPE_LOCAL, 1);
    VirtualDatabase_t* b = MakeMember("B", VDB_TYPE_LOCAL, 1);
    Group({a, b});
    // Adding to an active group had activated the members. Letting the group go brings them down,
    // so that the next Activate has to start them again.
    group_->DeActivate(group_);
    // B is second, so A is already active when the failure comes and has to be wound back.
    Of(b)->activates = 0;
    EXPECT_EQ(group_->Activate(group_), 0);
    EXPECT_EQ(group_->activations, 0u);
    EXPECT_EQ(a->activations, 0u);  // the members activated before it are let go
    Of(b)->activates = 1;
    // The failure leaves the group usable. This activation also pairs with the DeActivate in
    // DropGroup.
    EXPECT_EQ(group_->Activate(group_), 1);
}

TEST_F(GroupStandInTest, DestroyingTheGroupDestroysItsMembersUnlessNotAGift) {
    bool destroyed = false;
    VirtualDatabase_t* a = MakeMember("A", VDB_TYPE_LOCAL, 1);
    // The flag outlives the member, so it can still be read after the group has gone.
    Of(a)->destroyed = &destroyed;
    Group({a});
    DropGroup();
    EXPECT_TRUE(destroyed);

    destroyed = false;
    VirtualDatabase_t* kept = MakeMember("K", VDB_TYPE_LOCAL, 1);
    Of(kept)->destroyed = &destroyed;
    // This kind of group borrows its members. It is kept in a local variable, not in group_, so
    // the test itself takes it down. No title is given.
    VirtualDatabase_t* g = GroupDatabaseNotAGiftCreate(nullptr);
    g->Activate(g);
    g->AddMember(g, kept);
    EXPECT_EQ(GroupDatabaseGetMemberHandle(g, 0), kept);
    // An index past the last member gives null.
    EXPECT_EQ(GroupDatabaseGetMemberHandle(g, 1), nullptr);
    g->DeActivate(g);
    g->Destroy(g);
    mmFree(g);
    EXPECT_FALSE(destroyed);
    // The group leaves the member alive but gives back the activation it took when the member was
    // added.
    EXPECT_EQ(kept->activations, 0u);
    // The member still belongs to the test, which has to do both steps of the release.
    kept->Destroy(kept);
    mmFree(kept);
}

// ---- the configuration merge ---------------------------------------------------------------

TEST_F(GroupStandInTest, CharacterSetsMergeAndMarkMixedSets) {
    // The first member's set becomes the group's. PC-437 and ISO-8859-1 together do not count as
    // mixed, and case is ignored, while MAC beside either does. The last row shows that a member
    // without a set stands for PC-437: the group takes that and not the second member's
    // ISO-8859-1.
    struct Case {
        std::vector<const char*> sets;  // "" for none
        const char* groupSet;
        const char* mixed;
    } cases[] = {
        {{"PC-437", "ISO-8859-1"}, "PC-437", "<none>"},
        {{"ISO-8859-1", "pc-437"}, "ISO-8859-1", "<none>"},
        {{"PC-437", "MAC"}, "PC-437", "1"},
        {{"", "PC-437"}, "PC-437", "<none>"},
        {{"", "ISO-8859-1", "MAC"}, "PC-437", "1"},
    };
    for (const Case& c : cases) {
        // Names the second set of the row in a failure message; this relies on each row having at
        // least two sets.
        SCOPED_TRACE(c.sets[1]);
        std::vector<VirtualDatabase_t*> members;
        for (size_t i = 0; i < c.sets.size(); ++i) {
            std::map<std::string, std::string> items;
            // An empty string means the tag is left out altogether, not stored with an empty
            // value.
            if (c.sets[i][0])
                items[CFG_C00_ALL] = c.sets[i];
            members.push_back(MakeMember("M" + std::to_string(i), VDB_TYPE_LOCAL, 0, items));
        }
        Group(members);
        EXPECT_EQ(Item(CFG_C00_ALL), c.groupSet);
        EXPECT_EQ(Item(CFG_D101_MIXED_CHARSETS), c.mixed);
        // The next turn builds a new group in group_, so this one has to be released here.
        DropGroup();
    }
}

TEST_F(GroupStandInTest, KeyNumberingSettingsAndSubheadingGroupsMerge) {
    // The table number in N06 selects the rule text: "4" leads to N02.4 in A and "6" to N02.6 in
    // B. C brings no table, only two of the other settings.
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0,
                      {{CFG_N06_INDEX_TABLE, "4"},
                       {"N02.4", "rule a"},
                       {"!13", "0"},
                       {"CORE.X", "first"},
                       {CFG_D08_SUBHEADING_GROUPS, "3"},
                       {"L99", "no"}}),
           MakeMember("B", VDB_TYPE_LOCAL, 0,
                      {{CFG_N06_INDEX_TABLE, "6"},
                       {"N02.6", "RULE A"},
                       {"!13", "1"},
                       {"CORE.X", "second"},
                       {CFG_D08_SUBHEADING_GROUPS, "7"}}),
           MakeMember("C", VDB_TYPE_LOCAL, 0, {{"!13", "0"}, {CFG_D08_SUBHEADING_GROUPS, "5"}})});
    // The first member's table number is kept, and its rule text with it.
    EXPECT_EQ(Item(CFG_N06_INDEX_TABLE), "4");
    EXPECT_EQ(Item("N02.4"), "rule a");
    EXPECT_EQ(Item(CFG_56_CODED_KEYS), "0");
    // B's rule text equals A's apart from case; C has no table: mixed.
    EXPECT_EQ(Item(CFG_D100_MIXED_NUMBERING), "1");
    EXPECT_EQ(Item("!13"), "1");  // any member's "1" turns it on; a "0" never off
    // For this item the first member to bring a value wins.
    EXPECT_EQ(Item("CORE.X"), "first");
    // A has this item, but it is not among those carried over to the group.
    EXPECT_EQ(Item("L99"), "<none>");
    // The largest of 3, 7 and 5 wins, whatever the order of the members.
    EXPECT_EQ(Item(CFG_D08_SUBHEADING_GROUPS), "7");
    // The name given to GroupDatabaseCreate serves as the title.
    EXPECT_EQ(Item(CFG_L03_TITLE), "G");
}

TEST_F(GroupStandInTest, EqualKeyRulesLeaveTheNumberingAlone) {
    // The table numbers 4 and 6 differ, but what is compared is the rule text behind them, without
    // regard to case, so the numbering is not marked as mixed.
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0, {{CFG_N06_INDEX_TABLE, "4"}, {"N02.4", "rule"}}),
           MakeMember("B", VDB_TYPE_LOCAL, 0, {{CFG_N06_INDEX_TABLE, "6"}, {"N02.6", "RULE"}})});
    EXPECT_EQ(Item(CFG_D100_MIXED_NUMBERING), "<none>");
    // Releases the first pair before group_ is reused.
    DropGroup();
    // A first member without a table stores none; a later one with a table differs.
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0),
           MakeMember("B", VDB_TYPE_LOCAL, 0, {{CFG_N06_INDEX_TABLE, "6"}})});
    // 65535 is what the group records when its first member names no table. It does not take over
    // B's 6.
    EXPECT_EQ(Item(CFG_N06_INDEX_TABLE), "65535");
    EXPECT_EQ(Item(CFG_D100_MIXED_NUMBERING), "1");
}

// CompareCode has three answers: 0 for the group's own code, 1 for the code of a member, -1 for
// neither.
TEST_F(GroupStandInTest, CompareCodeAnswersTheGroupsOwnCodeFirst) {
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0), MakeMember("B", VDB_TYPE_LOCAL, 0)});
    EXPECT_EQ(group_->CompareCode(group_, "B"), 1);
    EXPECT_EQ(group_->CompareCode(group_, "G1"), -1);
    ConfigObject_t* info = group_->config;
    ConfigActivate(info);
    // The length 3 covers the two characters and the terminating zero, as does the 4 for "A B"
    // below.
    ConfigStoreItem(info, CFG_L01_CODE, "G1", 3);
    EXPECT_EQ(group_->CompareCode(group_, "G1"), -1);  // not an entry with members named
    ConfigStoreItem(info, CFG_L02_MEMBER_CODES, "A B", 4);
    ConfigDeActivate(info);
    // Both items are now present, the code and the list of member codes, and that is what makes
    // the group answer to its own code.
    EXPECT_EQ(group_->CompareCode(group_, "G1"), 0);
    // The code picks the member that opens the file; with no such member the result is null and
    // the error is set.
    EXPECT_EQ(group_->OpenFile(group_, "Z", ":21"), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_NO_MEMBER);
    ClearError();
}

// ---- group lists ---------------------------------------------------------------------------

struct ListStandIn {
    u32 count = 0;
    i32 volumeAt = -1;
    int refreshes = 0;
    int refreshAnswer = 0;
    int* destroyed = nullptr;
};

ListStandIn* L(DBList_t* list) {
    return static_cast<ListStandIn*>(list->privateHandle);
}

// Builds a list whose callbacks are lambdas without captures, since they have to become plain
// function pointers; their state is reached through privateHandle. The 0 in the middle of the
// initializer is the refresh counter.
DBList_t* MakeList(u32 count, i32 volumeAt = -1, int refreshAnswer = 0, int* destroyed = nullptr) {
    auto* list = static_cast<DBList_t*>(mmAlloc(sizeof(DBList_t), MM_SINGLE | MM_ZEROFILL, 1, 0));
    auto* s = new ListStandIn{count, volumeAt, 0, refreshAnswer, destroyed};
    list->privateHandle = s;
    list->Activate = [](DBList_t* l) { ++l->activations; };
    list->DeActivate = [](DBList_t* l) { --l->activations; };
    // Frees the data but not the list record, which whoever owns the list still has to free.
    list->Destroy = [](DBList_t* l) {
        if (L(l)->destroyed)
            ++*L(l)->destroyed;
        delete L(l);
    };
    list->Count = [](DBList_t* l) { return L(l)->count; };
    // Encodes the list and the index in a number: index 4 of a list of 5 gives 0x5004. The pointer
    // must not be followed. The index is not checked, so a test can see one that lies beyond the
    // list.
    list->GetInfo = [](DBList_t* l, u32 i) {
        // The index it was asked for, as a fake pointer's low bits.
        return reinterpret_cast<ConfigObject_t*>(static_cast<uptr>(0x1000 * L(l)->count + i));
    };
    // Reports one volume when the list has a position for it and none otherwise; the caller may
    // pass null for the count.
    list->LocateVolume = [](DBList_t* l, const char*, u32* count) {
        if (count)
            *count = L(l)->volumeAt >= 0 ? 1 : 0;
        return L(l)->volumeAt;
    };
    list->Locate = [](DBList_t* l, const char*) { return L(l)->volumeAt; };
    list->Refresh = [](DBList_t* l) {
        ++L(l)->refreshes;
        return L(l)->refreshAnswer;
    };
    return list;
}

TEST_F(GroupStandInTest, GroupListsRouteIndicesThroughTheirLists) {
    int destroyed = 0;
    DBList_t* group = GroupDBListCreate();
    group->Activate(group);
    EXPECT_EQ(group->Count(group), 0u);
    // With no lists there is nothing to route to, so the answer is null.
    EXPECT_EQ(group->GetInfo(group, 0), nullptr);
    // The lengths differ so that the fake pointers tell the lists apart. Only the second list
    // knows the volume; only the first reports a change on refresh.
    DBList_t* first = MakeList(5, -1, 1, &destroyed);
    DBList_t* second = MakeList(3, 1, 0, &destroyed);
    group->AddList(group, first);
    group->AddList(group, second);
    // The group was already active, so adding a list activates it at once.
    EXPECT_EQ(first->activations, 1);
    EXPECT_EQ(group->Count(group), 8u);
    u32 count = 0;
    // The second list finds it at 1 and the five entries of the first come before it, which gives
    // 6.
    EXPECT_EQ(group->LocateVolume(group, "V", &count), 6);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(group->Locate(group, "X"), 6);
    // Turns the fake pointer back into its number, so the list and the local index can be read
    // off.
    auto asked = [&](u32 i) { return reinterpret_cast<uptr>(group->GetInfo(group, i)); };
    EXPECT_EQ(asked(4), 0x5000u + 4);
    EXPECT_EQ(asked(5), 0x3000u + 0);
    // 9 - 5 = 4, passed on unchanged although the second list has only three entries.
    EXPECT_EQ(asked(9), 0x3000u + 4);  // beyond all: the last list gets the rest
    // Every list refreshes, even after the first answered that it changed.
    EXPECT_EQ(group->Refresh(group), 1);
    EXPECT_EQ(L(first)->refreshes, 1);
    EXPECT_EQ(L(second)->refreshes, 1);
    // A tenth list is refused and the group list stays as it was.
    for (int i = 0; i < 7; ++i)
        group->AddList(group, MakeList(1, -1, 0, &destroyed));
    // Two lists and seven more make nine, and all of them were taken without an error.
    EXPECT_EQ(LastErrorCode(), 0u);
    DBList_t* tenth = MakeList(1);
    group->AddList(group, tenth);
    EXPECT_EQ(LastErrorCode(), GROUPDB_ERR_TOO_MANY_LISTS);
    ClearError();
    // 5 + 3 + 7 single entries make 15; the refused list adds nothing.
    EXPECT_EQ(group->Count(group), 15u);
    // A refused list still belongs to the caller. It was made without the counter, so it does not
    // disturb the total below.
    tenth->Destroy(tenth);
    mmFree(tenth);
    group->DeActivate(group);
    EXPECT_EQ(first->activations, 0);
    group->Destroy(group);
    mmFree(group);
    // The group owned the nine lists it accepted and destroyed each of them once.
    EXPECT_EQ(destroyed, 9);
}

// ---- browsing components over stand-in thesauri and tables of contents ---------------------

// A permuted list over fixed words, each with its terms.
struct FakePermuted {
    // Must stay the first field: FP casts the record's address straight to the whole struct.
    PermutedObject_t record{};
    // Has to be in collating order, because Lookup stops at the first word that is not before the
    // one asked for.
    std::vector<std::pair<std::string, std::vector<std::string>>> words;
    // The cursor. -1 and words.size() are the positions just off either end, where GetWord answers
    // null.
    i32 at = -1;
};

FakePermuted* FP(PermutedObject_t* pm) {
    return reinterpret_cast<FakePermuted*>(pm);
}

// Fills the callbacks in f and returns a pointer into it, so there is nothing to free. The words
// are left as the test set them.
PermutedObject_t* MakePermuted(FakePermuted& f) {
    PermutedObject_t& r = f.record;
    r.Activate = [](PermutedObject_t* pm) { ++pm->activations; };
    r.DeActivate = [](PermutedObject_t* pm) { --pm->activations; };
    r.Lookup = [](PermutedObject_t* pm, const char* word) {
        FakePermuted* p = FP(pm);
        // Assumes the end first, so a word that sorts after all the others leaves the cursor past
        // the last one.
        p->at = static_cast<i32>(p->words.size());
        for (size_t i = 0; i < p->words.size(); ++i)
            if (CmpOrderCompare(p->words[i].first.c_str(), word) >= 0) {
                p->at = static_cast<i32>(i);
                break;
            }
    };
    r.First = [](PermutedObject_t* pm) { FP(pm)->at = 0; };
    // On an empty list this gives -1, which GetWord treats as no word.
    r.Last = [](PermutedObject_t* pm) { FP(pm)->at = static_cast<i32>(FP(pm)->words.size()) - 1; };
    r.Next = [](PermutedObject_t* pm) { ++FP(pm)->at; };
    r.Prev = [](PermutedObject_t* pm) { --FP(pm)->at; };
    // The count it hands out is the number of terms under the current word, the same range that
    // GetEntry accepts.
    r.GetWord = [](PermutedObject_t* pm, u32* count) -> const char* {
        FakePermuted* p = FP(pm);
        if (p->at < 0 || p->at >= static_cast<i32>(p->words.size()))
            return nullptr;
        if (count)
            *count = static_cast<u32>(p->words[static_cast<size_t>(p->at)].second.size());
        return p->words[static_cast<size_t>(p->at)].first.c_str();
    };
    // The words serve as their own sort form, so merging and display use the same text.
    r.GetCollatingWord = [](PermutedObject_t* pm) { return pm->GetWord(pm, nullptr); };
    // The cursor must stand on a word, since it is used here without a check; only the term index
    // is tested.
    r.GetEntry = [](PermutedObject_t* pm, i32 i, PermutedEntry_t* out) -> i32 {
        FakePermuted* p = FP(pm);
        const auto& terms = p->words[static_cast<size_t>(p->at)].second;
        if (i < 0 || static_cast<size_t>(i) >= terms.size())
            return 0;
        *out = PermutedEntry_t{};
        // The entry was cleared just before and the copy stops one byte short, so the term stays
        // terminated.
        std::strncpy(out->term, terms[static_cast<size_t>(i)].c_str(), sizeof out->term - 1);
        return 1;
    };
    return &r;
}

struct FakeSubheadings {
    // First for the same reason as in FakePermuted: the callbacks cast it back to the struct
    // around it.
    SubheadingObject_t record{};
    std::string code;
    bool knows = false;
};

SubheadingObject_t* MakeSubheadings(FakeSubheadings& f) {
    SubheadingObject_t& r = f.record;
    r.Activate = [](SubheadingObject_t* sh) { ++sh->activations; };
    r.DeActivate = [](SubheadingObject_t* sh) { --sh->activations; };
    // One function serves both lookups. It ignores the code and the term and puts the member's
    // code in the name, so a test can read off which member answered.
    auto lookup = [](SubheadingObject_t* sh, const char*, const char*, SubheadResult_t* out) {
        auto* f = reinterpret_cast<FakeSubheadings*>(sh);
        if (!f->knows)
            return 0;
        std::strncpy(out->name, f->code.c_str(), sizeof out->name - 1);
        return 1;
    };
    r.Lookup = lookup;
    r.LookupNormalized = lookup;
    r.Next = [](SubheadingObject_t* sh, SubheadResult_t* out) {
        // Copies three bytes at most. strncpy pads with zeros, so the one-letter codes used here
        // arrive terminated.
        std::strncpy(out->code, reinterpret_cast<FakeSubheadings*>(sh)->code.c_str(), 3);
        return 1;
    };
    return &r;
}

// Laid out like FakeSubheadings, with the record first for the casts.
struct FakeDetail {
    TermDetailObject_t record{};
    std::string code;
    bool knows = false;
};

TermDetailObject_t* MakeDetail(FakeDetail& f) {
    TermDetailObject_t& r = f.record;
    r.Activate = [](TermDetailObject_t* td) { ++td->activations; };
    r.DeActivate = [](TermDetailObject_t* td) { --td->activations; };
    // Answers only whether the term is known and leaves the caller's buffer alone, so text found
    // there later must come from GetTerm.
    r.Lookup = [](TermDetailObject_t* td, const char*, const char*, char*) {
        return reinterpret_cast<FakeDetail*>(td)->knows ? 1 : 0;
    };
    r.GetTerm = [](TermDetailObject_t* td, char* heading) {
        std::strcpy(heading, reinterpret_cast<FakeDetail*>(td)->code.c_str());
    };
    return &r;
}

// A table of contents with one top level of n entries.
struct FakeToc {
    TOCObject_t record{};
    std::string code;
    u32 n = 0;
};

TOCObject_t* MakeToc(FakeToc& f) {
    TOCObject_t& r = f.record;
    r.enabled = 1;
    r.Activate = [](TOCObject_t* toc) { return static_cast<int>(++toc->activations); };
    r.DeActivate = [](TOCObject_t* toc) { return static_cast<int>(--toc->activations); };
    // The title joins the code and the member's own index, such as "B2" for the third entry of B.
    // A test can thus see where a group index ended up. An index outside 0 to n - 1 answers 0.
    r.Select = [](TOCObject_t* toc, TOCData_t* out, i32 i) {
        auto* f = reinterpret_cast<FakeToc*>(toc);
        if (i < 0 || static_cast<u32>(i) >= f->n)
            return 0;
        *out = TOCData_t{};
        out->type = 1;
        out->level = 1;
        out->index = i;
        std::snprintf(out->title, sizeof out->title, "%s%d", f->code.c_str(), i);
        return 1;
    };
    // Goes through Select, so an empty table answers 0 here as well.
    r.Top = [](TOCObject_t* toc, TOCData_t* out) { return toc->Select(toc, out, 0); };
    r.Count = [](TOCObject_t* toc) { return reinterpret_cast<FakeToc*>(toc)->n; };
    return &r;
}

// Keeps the three fake components together with the thesaurus record that points at them, so one
// local variable holds the lot.
struct FakeThesaurus {
    ThesaurusObject_t record{};
    FakePermuted permuted;
    FakeSubheadings subheadings;
    FakeDetail detail;
};

// Wires the components together and copies the code to the two that report it. It touches neither
// the words nor the knows flags, so these can be set before the call or after it.
ThesaurusObject_t* MakeThesaurus(FakeThesaurus& f, const std::string& code) {
    f.record.Activate = [](ThesaurusObject_t* th) { ++th->activations; };
    f.record.DeActivate = [](ThesaurusObject_t* th) { --th->activations; };
    f.record.permuted = MakePermuted(f.permuted);
    f.subheadings.code = code;
    f.record.subheadings = MakeSubheadings(f.subheadings);
    f.detail.code = code;
    f.record.termDetail = MakeDetail(f.detail);
    return &f.record;
}

// Has to come before the member joins an active group, since SdActivate copies the pointer on the
// first activation. Returns the member so that calls can be nested.
VirtualDatabase_t* WithThesaurus(VirtualDatabase_t* db, FakeThesaurus& th) {
    Of(db)->thesaurus = MakeThesaurus(th, Of(db)->code);
    return db;
}

TEST_F(GroupStandInTest, PermutedListsMergeOncePerThesaurus) {
    FakeThesaurus a, b, c, d;
    // A's and C's terms interleave, so the order below can only come from a merge by term, not
    // from placing one member after the other.
    a.permuted.words = {{"HEART", {"Heart A1", "Heart A3", "Heart A5", "Heart A7"}},
                        {"LUNG", {"Lung A"}}};
    b.permuted.words = {{"HEART", {"Heart B"}}};  // shares A's thesaurus: takes no part
    c.permuted.words = {{"CANCER", {"Cancer C"}}, {"HEART", {"Heart A2", "Heart A6"}}};
    d.permuted.words = {{"AAA", {"None"}}};  // no thesaurus id
    Group({WithThesaurus(MakeMember("A", VDB_TYPE_LOCAL, 0, {{CFG_D18_THESAURUS_ID, "X"}}), a),
           WithThesaurus(MakeMember("B", VDB_TYPE_LOCAL, 0, {{CFG_D18_THESAURUS_ID, "X"}}), b),
           WithThesaurus(MakeMember("C", VDB_TYPE_LOCAL, 0, {{CFG_D18_THESAURUS_ID, "Y"}}), c),
           WithThesaurus(MakeMember("D", VDB_TYPE_LOCAL, 0), d)});
    ThesaurusObject_t* th = group_->thesaurus;
    ASSERT_NE(th, nullptr);
    th->Activate(th);
    EXPECT_EQ(th->IsTerm(th, "HEART"), 0);
    PermutedObject_t* pm = th->permuted;
    pm->Activate(pm);
    pm->First(pm);
    u32 n = 0;
    // "AAA" would sort before this word. Its absence shows that a member without a thesaurus id is
    // left out.
    EXPECT_STREQ(pm->GetWord(pm, &n), "CANCER");
    pm->Next(pm);
    ASSERT_STREQ(pm->GetWord(pm, &n), "HEART");
    // Four terms from A and two from C; "Heart B" is missing because B repeats A's thesaurus id.
    EXPECT_EQ(n, 6u);
    std::vector<std::string> terms;
    for (i32 i = 0; i < 6; ++i) {
        PermutedEntry_t e{};
        ASSERT_EQ(pm->GetEntry(pm, i, &e), 1);
        terms.push_back(e.term);
    }
    EXPECT_EQ(terms, (std::vector<std::string>{"Heart A1", "Heart A2", "Heart A3", "Heart A5",
                                               "Heart A6", "Heart A7"}));
    // "Heart A4" does not exist, so the position is that of the first term after it: "Heart A5",
    // index 3 in the merged list.
    EXPECT_EQ(pm->Locate(pm, "Heart A4"), 3);
    pm->Next(pm);
    EXPECT_STREQ(pm->GetWord(pm, &n), "LUNG");
    EXPECT_EQ(n, 1u);
    pm->Next(pm);
    // Past the last word of the merged list there is none; Last brings the cursor back.
    EXPECT_EQ(pm->GetWord(pm, &n), nullptr);
    pm->Last(pm);
    EXPECT_STREQ(pm->GetWord(pm, &n), "LUNG");
    pm->Prev(pm);
    EXPECT_STREQ(pm->GetWord(pm, &n), "HEART");
    pm->DeActivate(pm);
    th->DeActivate(th);
}

TEST_F(GroupStandInTest, QuestionsAboutATermGoToTheMemberThatKnowsIt) {
    FakeThesaurus a, b, c, d;
    // With all four knowing the term, the choice depends only on the group's rule for picking a
    // member.
    b.subheadings.knows = c.subheadings.knows = d.subheadings.knows = true;
    a.subheadings.knows = true;  // "D08" 0: never chosen
    // A does not know the term, B and C do, so B is the first that can answer.
    b.detail.knows = c.detail.knows = true;
    Group(
        {WithThesaurus(MakeMember("A", VDB_TYPE_LOCAL, 0), a),
         WithThesaurus(MakeMember("B", VDB_TYPE_LOCAL, 0, {{CFG_D08_SUBHEADING_GROUPS, "2"}}), b),
         WithThesaurus(MakeMember("C", VDB_TYPE_LOCAL, 0, {{CFG_D08_SUBHEADING_GROUPS, "5"}}), c),
         WithThesaurus(MakeMember("D", VDB_TYPE_LOCAL, 0, {{CFG_D08_SUBHEADING_GROUPS, "5"}}), d)});
    ThesaurusObject_t* th = group_->thesaurus;
    th->Activate(th);
    SubheadingObject_t* sh = th->subheadings;
    sh->Activate(sh);
    SubheadResult_t r{};
    ASSERT_EQ(sh->Lookup(sh, nullptr, "x", &r), 1);
    EXPECT_STREQ(r.name, "C");  // the most groups; the first on a tie
    ASSERT_EQ(sh->Next(sh, &r), 1);
    EXPECT_STREQ(r.code, "C");  // the chosen member answers on
    ASSERT_EQ(sh->LookupNormalized(sh, nullptr, "x", &r), 1);
    EXPECT_STREQ(r.name, "D");  // the last that knows it
    // With a code only that member is asked, even though others have more subheading groups.
    ASSERT_EQ(sh->Lookup(sh, "B", "x", &r), 1);
    EXPECT_STREQ(r.name, "B");
    EXPECT_EQ(sh->Lookup(sh, "Z", "x", &r), 0);
    sh->DeActivate(sh);
    // Letting the group's component go also lets go of the members it had used.
    EXPECT_EQ(c.subheadings.record.activations, 0u);

    TermDetailObject_t* td = th->termDetail;
    td->Activate(td);
    char heading[TD_TEXT_SIZE] = "";
    // The members are tried in order until one knows the term, and that one is kept for the
    // GetTerm that follows.
    ASSERT_EQ(td->Lookup(td, nullptr, "x", heading), 1);
    td->GetTerm(td, heading);
    EXPECT_STREQ(heading, "B");
    EXPECT_EQ(a.detail.record.activations, 0u);  // asked and let go
    EXPECT_EQ(b.detail.record.activations, 1u);  // stays current
    td->DeActivate(td);
    EXPECT_EQ(b.detail.record.activations, 0u);

    TreeObject_t* tree = th->tree;
    tree->Activate(tree);
    TreeEntry_t e{};
    EXPECT_EQ(tree->First(tree, &e), 0);  // no member has answered yet
    tree->DeActivate(tree);
    th->DeActivate(th);
}

TEST_F(GroupStandInTest, TopLevelsOfTheMembersFollowOneAnother) {
    FakeToc a, b, c;
    a.code = "A";
    // Sizes 10, 5 and 3 put A at group indices 0 to 9, B at 10 to 14 and C at 15 to 17.
    a.n = 10;
    b.code = "B";
    b.n = 5;
    c.code = "C";
    c.n = 3;
    VirtualDatabase_t* ma = MakeMember("A", VDB_TYPE_LOCAL, 0);
    VirtualDatabase_t* mb = MakeMember("B", VDB_TYPE_LOCAL, 0);
    VirtualDatabase_t* mc = MakeMember("C", VDB_TYPE_LOCAL, 0);
    // Set before the group is built, because the first activation copies the pointer into the
    // member's record.
    Of(ma)->toc = MakeToc(a);
    Of(mb)->toc = MakeToc(b);
    Of(mc)->toc = MakeToc(c);
    Group({ma, mb, mc});
    TOCObject_t* toc = group_->toc;
    toc->Activate(toc);
    EXPECT_EQ(toc->enabled, 1u);
    TOCData_t e{};
    ASSERT_EQ(toc->Top(toc, &e), 1);
    // The sum of the members' top levels, 10 + 5 + 3.
    EXPECT_EQ(toc->Count(toc), 18u);
    ASSERT_EQ(toc->Select(toc, &e, 12), 1);
    // 12 - 10 = 2 within B. The title shows the member's own index, while the index field below
    // carries the group's number.
    EXPECT_STREQ(e.title, "B2");
    EXPECT_EQ(e.index, 12);
    ASSERT_EQ(toc->Select(toc, &e, 16), 1);
    // 16 - 15 = 1 within C.
    EXPECT_STREQ(e.title, "C1");
    ASSERT_EQ(toc->Select(toc, &e, 12), 1);  // back from member 2
    EXPECT_STREQ(e.title, "B2");
    // 18 equals the total, one past the last entry.
    EXPECT_EQ(toc->Select(toc, &e, 18), 0);
    ASSERT_EQ(toc->Select(toc, &e, 3), 1);
    EXPECT_STREQ(e.title, "A3");
    toc->DeActivate(toc);
    // Moving between members must not leave one active once the group's table is let go.
    EXPECT_EQ(c.record.activations, 0u);

    // Help is the first member's; graphics open in the member owning the code.
    GraphicsProviderObject_t* g = GroupGraphicsProviderCreate(group_);
    g->Activate(g);
    GraphicOpenResult_t out{};
    // No member has the code "Z", so nothing is opened and the error tells why.
    EXPECT_EQ(g->Open(g, "Z", "1", 1, &out), 0);
    EXPECT_EQ(LastErrorCode(), ERR_NO_MEMBER);
    ClearError();
    // The test created this provider itself and so has to release it, separately from the group.
    g->DeActivate(g);
    g->Destroy(g);
    mmFree(g);
}

TEST_F(GroupStandInTest, AGroupWithoutMembersHasNoHelp) {
    Group({});
    DatabaseHelpObject_t* help = group_->help;
    // The component exists even without a member behind it. Callers need no null check on help
    // itself, only on its pipe.
    ASSERT_NE(help, nullptr);
    help->Activate(help);
    EXPECT_EQ(help->CountTopics(help), 0u);
    // A link cannot be followed without a member, and -1 says so.
    EXPECT_EQ(help->FollowHotlink(help, "ab", 2), -1);
    EXPECT_EQ(help->pipe, nullptr);
    help->DeActivate(help);
}

}  // namespace
