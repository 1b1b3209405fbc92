// The group search engine: a statement runs in every member's engine and the
// counts add up; the group's hits are the members' hits, member after member
// in member order, whatever order the members were counted in.
//
// One member's engine at most is current (active on the group's behalf); it
// stays active until another member is made current or the group engine is
// deactivated. Operations that visit every member release it first.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/search/seobject.h"

namespace {

struct GroupSEPrivate {
    VirtualDatabase_t* group = nullptr;
    i32 first = -1, second = -1;  // set to -1 with every new statement
    bool hasStatement = false;
    std::string statement;
    bool counted = false;
    std::vector<HitCount_t> counts;  // per member, by member position
    i32 phraseLimit = -1;
    u32 cacheAhead = 0;
    SearchEngineObject_t* current = nullptr;
    VirtualDatabase_t* currentMember = nullptr;
};

GroupSEPrivate* P(SearchEngineObject_t* se) {
    return static_cast<GroupSEPrivate*>(se->privateHandle);
}

u32 Members(GroupSEPrivate* p) {
    return GroupDatabaseGetMemberCount(p->group);
}

VirtualDatabase_t* Member(GroupSEPrivate* p, u32 i) {
    return GroupDatabaseGetMemberHandle(p->group, i);
}

void Release(GroupSEPrivate* p) {
    if (p->current)
        p->current->DeActivate(p->current);
    p->current = nullptr;
    p->currentMember = nullptr;
}

// Member m's engine becomes current (and active).
SearchEngineObject_t* MakeCurrent(GroupSEPrivate* p, u32 m) {
    VirtualDatabase_t* member = Member(p, m);
    if (!member || !member->searchEngine)
        return nullptr;
    if (member != p->currentMember) {
        Release(p);
        p->current = member->searchEngine;
        p->currentMember = member;
        p->current->Activate(p->current);
    }
    return p->current;
}

// Runs the body over every member's engine, each activated around it.
template <typename Body>
void EachMember(GroupSEPrivate* p, Body body) {
    Release(p);
    const u32 n = Members(p);
    for (u32 i = 0; i < n; ++i) {
        VirtualDatabase_t* member = Member(p, i);
        SearchEngineObject_t* se = member ? member->searchEngine : nullptr;
        if (!se)
            continue;
        se->Activate(se);
        body(se);
        se->DeActivate(se);
    }
}

// Tells the group's record extractor which member's records come next.
void SelectExtractorMember(GroupSEPrivate* p, u32 m) {
    RecordExtractorObject_t* re = GroupDatabaseExtractor(p->group);
    if (!re)
        return;
    re->Activate(re);
    re->SelectMember(re, m);
    re->DeActivate(re);
}

// ---- operations ---------------------------------------------------------------------------

int Activate(SearchEngineObject_t* se) {
    if (CoreFirstActivation(&se->activations)) {
        se->privateData = se->privateHandle;
        Release(P(se));
    }
    return static_cast<int>(se->activations);
}

int DeActivate(SearchEngineObject_t* se) {
    if (se->activations == 0)
        return 0;
    if (CoreLastDeactivation(&se->activations)) {
        Release(P(se));
        se->privateData = nullptr;
    }
    return static_cast<int>(se->activations);
}

void Destroy(SearchEngineObject_t* se) {
    GroupSEPrivate* p = P(se);
    if (!p)
        return;
    Release(p);
    delete p;
    se->privateHandle = nullptr;
    se->privateData = nullptr;
}

void SetPhraseLimit(SearchEngineObject_t* se, i32 value) {
    GroupSEPrivate* p = P(se);
    p->phraseLimit = value;
    EachMember(p, [value](SearchEngineObject_t* m) { m->SetPhraseLimit(m, value); });
}

i32 GetPhraseLimit(SearchEngineObject_t* se) {
    return P(se)->phraseLimit;
}

void SetCallback(SearchEngineObject_t* se, mmHandle callback) {
    EachMember(P(se), [callback](SearchEngineObject_t* m) { m->SetCallback(m, callback); });
}

mmHandle GetCallback(SearchEngineObject_t* se) {
    GroupSEPrivate* p = P(se);
    Release(p);
    VirtualDatabase_t* first = Member(p, 0);
    SearchEngineObject_t* m = first ? first->searchEngine : nullptr;
    if (!m)
        return nullptr;
    m->Activate(m);
    mmHandle callback = m->GetCallback(m);
    m->DeActivate(m);
    return callback;
}

// The same statement again keeps the member counts; another drops them.
void SetSearch(SearchEngineObject_t* se, const char* statement) {
    if (!statement)
        return;
    GroupSEPrivate* p = P(se);
    Release(p);
    if (p->hasStatement && p->statement != statement) {
        p->hasStatement = false;
        p->statement.clear();
        p->counted = false;
        p->counts.clear();
    }
    if (!p->hasStatement) {
        p->hasStatement = true;
        p->statement = statement;
        p->first = p->second = -1;
    }
    EachMember(p, [statement](SearchEngineObject_t* m) { m->SetSearch(m, statement); });
}

void GetSearch(SearchEngineObject_t* se, char* buffer, u32 size) {
    if (!buffer || size == 0)
        return;
    const std::string& text = P(se)->statement;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void AddUp(const std::vector<HitCount_t>& counts, HitCount_t* out) {
    HitCount_t sum{};
    for (const HitCount_t& c : counts) {
        sum.records += c.records;
        sum.occurrences += c.occurrences;
        if (c.broadened)
            sum.broadened = 1;
    }
    if (out)
        *out = sum;
}

// Local members are counted first, then nested groups, then remote members
// (whose counts take longest); each member's counts keep its position.
int CountHits(SearchEngineObject_t* se, HitCount_t* out, int, int value) {
    GroupSEPrivate* p = P(se);
    if (p->counted) {
        AddUp(p->counts, out);
        return LastErrorCode() == 0 ? 1 : 0;
    }
    Release(p);
    const u32 n = Members(p);
    p->counts.assign(n, HitCount_t{});
    if (out)
        *out = HitCount_t{};
    static const i32 kTypeOrder[] = {VDB_TYPE_LOCAL, VDB_TYPE_GROUP, VDB_TYPE_REMOTE};
    for (i32 type : kTypeOrder) {
        for (u32 i = 0; i < n && LastErrorCode() == 0; ++i) {
            VirtualDatabase_t* member = Member(p, i);
            if (!member || member->type != type)
                continue;
            member->Activate(member);
            SearchEngineObject_t* m = member->searchEngine;
            if (m) {
                m->Activate(m);
                HitCount_t counts{};
                m->CountHits(m, &counts, 1, value);
                m->DeActivate(m);
                if (counts.records == SE_NOT_COUNTED)
                    counts = HitCount_t{};
                p->counts[i] = counts;
            }
            member->DeActivate(member);
        }
        if (LastErrorCode() != 0)
            break;
    }
    if (LastErrorCode() != 0) {
        p->counts.clear();
        return 0;
    }
    p->counted = true;
    AddUp(p->counts, out);
    return 1;
}

bool EnsureCounted(SearchEngineObject_t* se) {
    if (P(se)->counted)
        return true;
    HitCount_t ignored{};
    return CountHits(se, &ignored, 1, 0) != 0;
}

// With a code: record n of the member owning the code. Without: group hit n,
// found in the member whose hits it falls among.
int PositionRE(SearchEngineObject_t* se, const char* code, u32 n) {
    GroupSEPrivate* p = P(se);
    if (!EnsureCounted(se))
        return 0;
    if (code) {
        const int m = p->group->CompareCode(p->group, code);
        if (m < 0)
            return 0;
        SelectExtractorMember(p, static_cast<u32>(m));
        SearchEngineObject_t* engine = MakeCurrent(p, static_cast<u32>(m));
        if (!engine)
            return 0;
        engine->SetCacheAhead(engine, p->cacheAhead);
        return engine->PositionRE(engine, code, n);
    }
    u64 before = 0;
    for (u32 i = 0; i < p->counts.size(); ++i) {
        const u64 records = p->counts[i].records;
        if (before + records > n) {
            SelectExtractorMember(p, i);
            SearchEngineObject_t* engine = MakeCurrent(p, i);
            if (!engine)
                return 0;
            return engine->PositionRE(engine, nullptr, static_cast<u32>(n - before));
        }
        before += records;
    }
    return 0;
}

// The member's answer moved past the hits of the members before it.
i32 GetRelative(SearchEngineObject_t* se, const char* code, u32 record, int* exact) {
    if (!code) {
        if (exact)
            *exact = 0;
        return -1;
    }
    GroupSEPrivate* p = P(se);
    if (!EnsureCounted(se))
        return -1;
    const int m = p->group->CompareCode(p->group, code);
    if (m < 0)
        return -1;
    i32 before = 0;
    for (int i = 0; i < m && static_cast<size_t>(i) < p->counts.size(); ++i)
        before += static_cast<i32>(p->counts[static_cast<size_t>(i)].records);
    SearchEngineObject_t* engine = MakeCurrent(p, static_cast<u32>(m));
    if (!engine)
        return -1;
    return before + engine->GetRelative(engine, code, record, exact);
}

void SetCacheAhead(SearchEngineObject_t* se, u32 records) {
    P(se)->cacheAhead = records;
}

void CheckInProgress(SearchEngineObject_t* se) {
    EachMember(P(se), [](SearchEngineObject_t* m) { m->CheckInProgress(m); });
}

void CheckOutProgress(SearchEngineObject_t* se) {
    EachMember(P(se), [](SearchEngineObject_t* m) { m->CheckOutProgress(m); });
}

constexpr SearchEngineObject_t kTemplate = {
    Activate,      DeActivate,      Destroy,          SetPhraseLimit, GetPhraseLimit, SetCallback,
    GetCallback,   SetSearch,       GetSearch,        CountHits,      PositionRE,     GetRelative,
    SetCacheAhead, CheckInProgress, CheckOutProgress, nullptr,        nullptr,        0,
};

}  // namespace

SearchEngineObject_t* GroupSECreate(VirtualDatabase_t* group) {
    auto* se = GroupNewRecord(kTemplate);
    auto* p = new GroupSEPrivate;
    p->group = group;
    se->privateHandle = p;
    return se;
}
