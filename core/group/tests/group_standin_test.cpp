// Group databases over stand-in members: database records with a type word
// and components made here, for what the local databases do not have (remote
// members, chosen counts, configurations of every kind), and group lists
// over stand-in lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/group/groupdb.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fixtures.h"

namespace {

std::vector<std::string> g_calls;  // what the stand-ins were asked, in order

// ---- a stand-in member ---------------------------------------------------------------------

struct StandIn {
    std::string code;
    u32 records = 0;
    i32 relative = 0;
    int activates = 1;  // what Activate answers
    bool* destroyed = nullptr;
    SearchEngineObject_t engine{};
    RecordExtractorObject_t* extractor = nullptr;
    ConfigObject_t* config = nullptr;
};

StandIn* Of(VirtualDatabase_t* db) {
    return static_cast<StandIn*>(db->privateHandle);
}
StandIn* OfEngine(SearchEngineObject_t* se) {
    return static_cast<StandIn*>(se->privateHandle);
}

int SeActivate(SearchEngineObject_t* se) {
    return static_cast<int>(++se->activations);
}
int SeDeActivate(SearchEngineObject_t* se) {
    return static_cast<int>(--se->activations);
}
void SeSetSearch(SearchEngineObject_t* se, const char* text) {
    g_calls.push_back(OfEngine(se)->code + ":set " + text);
}
int SeCountHits(SearchEngineObject_t* se, HitCount_t* out, int flag, int) {
    StandIn* s = OfEngine(se);
    g_calls.push_back(s->code + ":count" + std::to_string(flag));
    *out = HitCount_t{};
    out->records = s->records;
    out->occurrences = s->records * 2;
    return 1;
}
int SePositionRE(SearchEngineObject_t* se, const char* code, u32 n) {
    g_calls.push_back(OfEngine(se)->code + ":position " + (code ? code : "-") + " " +
                      std::to_string(n));
    return 1;
}
i32 SeGetRelative(SearchEngineObject_t* se, const char*, u32, int* exact) {
    if (exact)
        *exact = 1;
    return OfEngine(se)->relative;
}
void SeSetCacheAhead(SearchEngineObject_t* se, u32 n) {
    g_calls.push_back(OfEngine(se)->code + ":ahead " + std::to_string(n));
}
void SeNothing(SearchEngineObject_t*) {}

VirtualDatabase_t* SdGetMember(VirtualDatabase_t* db, u32 i) {
    return i == 0 ? db : nullptr;
}
u32 SdCount(VirtualDatabase_t*) {
    return 1;
}
int SdPresent(VirtualDatabase_t*) {
    return 1;
}
int SdCompare(VirtualDatabase_t* db, const char* code) {
    return code && Of(db)->code == code ? 0 : -1;
}
int SdActivate(VirtualDatabase_t* db) {
    StandIn* s = Of(db);
    if (!s->activates)
        return 0;
    if (db->activations++ == 0) {
        db->config = s->config;
        db->searchEngine = &s->engine;
        db->extractor = s->extractor;
    }
    return 1;
}
void SdDeActivate(VirtualDatabase_t* db) {
    if (db->activations > 0)
        --db->activations;
}
void SdDestroy(VirtualDatabase_t* db) {
    StandIn* s = Of(db);
    if (s->destroyed)
        *s->destroyed = true;
    s->extractor->Destroy(s->extractor);
    mmFree(s->extractor);
    ConfigDestroy(s->config);
    mmFree(s->config);
    delete s;
}

VirtualDatabase_t* MakeMember(const std::string& code, i32 type, u32 records,
                              const std::map<std::string, std::string>& items = {}) {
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
    s->engine.privateHandle = s;
    s->extractor = static_cast<RecordExtractorObject_t*>(RECreate());
    s->config = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(s->config);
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

class GroupStandInTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        g_calls.clear();
    }
    void TearDown() override {
        DropGroup();
        ProcessTest::TearDown();
    }
    void DropGroup() {
        if (group_) {
            group_->DeActivate(group_);
            group_->Destroy(group_);
            mmFree(group_);
        }
        group_ = nullptr;
    }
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
    Group({MakeMember("A", VDB_TYPE_LOCAL, 10), MakeMember("B", VDB_TYPE_REMOTE, 5),
           MakeMember("C", VDB_TYPE_LOCAL, 7)});
    SearchEngineObject_t* se = group_->searchEngine;
    RecordExtractorObject_t* re = group_->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, "x");
    g_calls.clear();
    HitCount_t c{};
    ASSERT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 22u);
    EXPECT_EQ(c.occurrences, 44u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A:count1", "C:count1", "B:count1"}));
    // Hits: A 0-9, B 10-14, C 15-21.
    g_calls.clear();
    EXPECT_EQ(se->PositionRE(se, nullptr, 16), 1);
    EXPECT_EQ(se->PositionRE(se, nullptr, 10), 1);
    EXPECT_EQ(se->PositionRE(se, nullptr, 22), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C:position - 1", "B:position - 0"}));
    // With a code: the member's own record, with the cache-ahead value.
    se->SetCacheAhead(se, 9);
    g_calls.clear();
    EXPECT_EQ(se->PositionRE(se, "C", 4), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"C:ahead 9", "C:position C 4"}));
    EXPECT_EQ(se->PositionRE(se, "Z", 4), 0);
    Of(group_->GetMember(group_, 2))->relative = 3;
    int exact = 0;
    EXPECT_EQ(se->GetRelative(se, "C", 1, &exact), 18);
    EXPECT_EQ(exact, 1);
    // A new statement counts again; the same one does not.
    se->SetSearch(se, "x");
    g_calls.clear();
    ASSERT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_TRUE(g_calls.empty());
    se->SetSearch(se, "y");
    g_calls.clear();
    ASSERT_EQ(se->CountHits(se, &c, 1, 0), 1);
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
    c.records = 99;
    EXPECT_EQ(se->CountHits(se, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 0u);
    EXPECT_EQ(se->PositionRE(se, nullptr, 0), 0);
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
    RERecordInit(&rec);
    std::strcpy(rec.databaseCode, "ELSE");
    EXPECT_EQ(re->PositionRE(re, &rec), 0);
    EXPECT_EQ(LastErrorCode(), GROUPDB_ERR_NO_MEMBER);
    ClearError();
    re->DeActivate(re);
}

// ---- life ----------------------------------------------------------------------------------

TEST_F(GroupStandInTest, AMemberThatFailsToActivateFailsTheGroup) {
    VirtualDatabase_t* a = MakeMember("A", VDB_TYPE_LOCAL, 1);
    VirtualDatabase_t* b = MakeMember("B", VDB_TYPE_LOCAL, 1);
    Group({a, b});
    group_->DeActivate(group_);
    Of(b)->activates = 0;
    EXPECT_EQ(group_->Activate(group_), 0);
    EXPECT_EQ(group_->activations, 0u);
    EXPECT_EQ(a->activations, 0u);  // the members activated before it are let go
    Of(b)->activates = 1;
    EXPECT_EQ(group_->Activate(group_), 1);
}

TEST_F(GroupStandInTest, DestroyingTheGroupDestroysItsMembersUnlessNotAGift) {
    bool destroyed = false;
    VirtualDatabase_t* a = MakeMember("A", VDB_TYPE_LOCAL, 1);
    Of(a)->destroyed = &destroyed;
    Group({a});
    DropGroup();
    EXPECT_TRUE(destroyed);

    destroyed = false;
    VirtualDatabase_t* kept = MakeMember("K", VDB_TYPE_LOCAL, 1);
    Of(kept)->destroyed = &destroyed;
    VirtualDatabase_t* g = GroupDatabaseNotAGiftCreate(nullptr);
    g->Activate(g);
    g->AddMember(g, kept);
    EXPECT_EQ(GroupDatabaseGetMemberHandle(g, 0), kept);
    EXPECT_EQ(GroupDatabaseGetMemberHandle(g, 1), nullptr);
    g->DeActivate(g);
    g->Destroy(g);
    mmFree(g);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(kept->activations, 0u);
    kept->Destroy(kept);
    mmFree(kept);
}

// ---- the configuration merge ---------------------------------------------------------------

TEST_F(GroupStandInTest, CharacterSetsMergeAndMarkMixedSets) {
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
        SCOPED_TRACE(c.sets[1]);
        std::vector<VirtualDatabase_t*> members;
        for (size_t i = 0; i < c.sets.size(); ++i) {
            std::map<std::string, std::string> items;
            if (c.sets[i][0])
                items[CFG_C00_ALL] = c.sets[i];
            members.push_back(MakeMember("M" + std::to_string(i), VDB_TYPE_LOCAL, 0, items));
        }
        Group(members);
        EXPECT_EQ(Item(CFG_C00_ALL), c.groupSet);
        EXPECT_EQ(Item(CFG_D101_MIXED_CHARSETS), c.mixed);
        DropGroup();
    }
}

TEST_F(GroupStandInTest, KeyNumberingSettingsAndSubheadingGroupsMerge) {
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
    EXPECT_EQ(Item(CFG_N06_INDEX_TABLE), "4");
    EXPECT_EQ(Item("N02.4"), "rule a");
    EXPECT_EQ(Item(CFG_56_CODED_KEYS), "0");
    // B's rule text equals A's apart from case; C has no table: mixed.
    EXPECT_EQ(Item(CFG_D100_MIXED_NUMBERING), "1");
    EXPECT_EQ(Item("!13"), "1");  // any member's "1" turns it on; a "0" never off
    EXPECT_EQ(Item("CORE.X"), "first");
    EXPECT_EQ(Item("L99"), "<none>");
    EXPECT_EQ(Item(CFG_D08_SUBHEADING_GROUPS), "7");
    EXPECT_EQ(Item(CFG_L03_TITLE), "G");
}

TEST_F(GroupStandInTest, EqualKeyRulesLeaveTheNumberingAlone) {
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0, {{CFG_N06_INDEX_TABLE, "4"}, {"N02.4", "rule"}}),
           MakeMember("B", VDB_TYPE_LOCAL, 0, {{CFG_N06_INDEX_TABLE, "6"}, {"N02.6", "RULE"}})});
    EXPECT_EQ(Item(CFG_D100_MIXED_NUMBERING), "<none>");
    DropGroup();
    // A first member without a table stores none; a later one with a table differs.
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0),
           MakeMember("B", VDB_TYPE_LOCAL, 0, {{CFG_N06_INDEX_TABLE, "6"}})});
    EXPECT_EQ(Item(CFG_N06_INDEX_TABLE), "65535");
    EXPECT_EQ(Item(CFG_D100_MIXED_NUMBERING), "1");
}

TEST_F(GroupStandInTest, CompareCodeAnswersTheGroupsOwnCodeFirst) {
    Group({MakeMember("A", VDB_TYPE_LOCAL, 0), MakeMember("B", VDB_TYPE_LOCAL, 0)});
    EXPECT_EQ(group_->CompareCode(group_, "B"), 1);
    EXPECT_EQ(group_->CompareCode(group_, "G1"), -1);
    ConfigObject_t* info = group_->config;
    ConfigActivate(info);
    ConfigStoreItem(info, CFG_L01_CODE, "G1", 3);
    EXPECT_EQ(group_->CompareCode(group_, "G1"), -1);  // not an entry with members named
    ConfigStoreItem(info, CFG_L02_MEMBER_CODES, "A B", 4);
    ConfigDeActivate(info);
    EXPECT_EQ(group_->CompareCode(group_, "G1"), 0);
    EXPECT_EQ(group_->OpenFile(group_, "Z", ":21"), nullptr);
    EXPECT_EQ(LastErrorCode(), GROUPDB_ERR_NO_MEMBER);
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

DBList_t* MakeList(u32 count, i32 volumeAt = -1, int refreshAnswer = 0, int* destroyed = nullptr) {
    auto* list = static_cast<DBList_t*>(mmAlloc(sizeof(DBList_t), MM_SINGLE | MM_ZEROFILL, 1, 0));
    auto* s = new ListStandIn{count, volumeAt, 0, refreshAnswer, destroyed};
    list->privateHandle = s;
    list->Activate = [](DBList_t* l) { ++l->activations; };
    list->DeActivate = [](DBList_t* l) { --l->activations; };
    list->Destroy = [](DBList_t* l) {
        if (L(l)->destroyed)
            ++*L(l)->destroyed;
        delete L(l);
    };
    list->Count = [](DBList_t* l) { return L(l)->count; };
    list->GetInfo = [](DBList_t* l, u32 i) {
        // The index it was asked for, as a fake pointer's low bits.
        return reinterpret_cast<ConfigObject_t*>(static_cast<uptr>(0x1000 * L(l)->count + i));
    };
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
    EXPECT_EQ(group->GetInfo(group, 0), nullptr);
    DBList_t* first = MakeList(5, -1, 1, &destroyed);
    DBList_t* second = MakeList(3, 1, 0, &destroyed);
    group->AddList(group, first);
    group->AddList(group, second);
    EXPECT_EQ(first->activations, 1);
    EXPECT_EQ(group->Count(group), 8u);
    u32 count = 0;
    EXPECT_EQ(group->LocateVolume(group, "V", &count), 6);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(group->Locate(group, "X"), 6);
    auto asked = [&](u32 i) { return reinterpret_cast<uptr>(group->GetInfo(group, i)); };
    EXPECT_EQ(asked(4), 0x5000u + 4);
    EXPECT_EQ(asked(5), 0x3000u + 0);
    EXPECT_EQ(asked(9), 0x3000u + 4);  // beyond all: the last list gets the rest
    // Every list refreshes, even after the first answered that it changed.
    EXPECT_EQ(group->Refresh(group), 1);
    EXPECT_EQ(L(first)->refreshes, 1);
    EXPECT_EQ(L(second)->refreshes, 1);
    // A tenth list is refused and the group list stays as it was.
    for (int i = 0; i < 7; ++i)
        group->AddList(group, MakeList(1, -1, 0, &destroyed));
    EXPECT_EQ(LastErrorCode(), 0u);
    DBList_t* tenth = MakeList(1);
    group->AddList(group, tenth);
    EXPECT_EQ(LastErrorCode(), GROUPDB_ERR_TOO_MANY_LISTS);
    ClearError();
    EXPECT_EQ(group->Count(group), 15u);
    tenth->Destroy(tenth);
    mmFree(tenth);
    group->DeActivate(group);
    EXPECT_EQ(first->activations, 0);
    group->Destroy(group);
    mmFree(group);
    EXPECT_EQ(destroyed, 9);
}

}  // namespace
