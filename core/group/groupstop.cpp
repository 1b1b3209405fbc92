// The group stopword list: the words that are stopwords in every member. A
// lookup asks every member's list; walking the list walks the intersection,
// built from member 0's keys on demand and dropped when a lookup with a
// qualifier (a field prefix) changes what it would hold.
#include <cstring>
#include <string>

#include "core/dbfiles/sabtree.h"
#include "core/dbfiles/stopwords.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/handle.h"
#include "core/runtime/sarray.h"

namespace {

// The qualifier is kept to this many characters.
constexpr size_t kQualifierMax = 99;

// State behind one group list. A successful lookup leaves a remembered key and a walk leaves a
// built list, and either can exist without the other: a step taken with no list yet uses the key
// to find its place.
struct GroupStopPrivate {
    VirtualDatabase_t* group = nullptr;
    bool remembered = false;
    std::string rememberedKey;          // the key the last successful Lookup found
    StndBtreeObject_t* list = nullptr;  // the intersection, or null
    // Handed to the members' lists both when a key is looked up and when the intersection is
    // built. Empty means no qualifier and goes out as null.
    std::string qualifier;
};

// privateHandle holds the state from creation to Destroy, while privatePtr is set only while the
// record is active, so the state is read from the handle.
GroupStopPrivate* P(StndBtreeObject_t* bt) {
    return static_cast<GroupStopPrivate*>(bt->privateHandle);
}

u32 Members(GroupStopPrivate* p) {
    return GroupDatabaseGetMemberCount(p->group);
}

// Null stands for a missing member as well as for a member with no stopword list. The activation
// loops skip it, while Lookup and BuildList treat it as a list that holds no key.
StndBtreeObject_t* MemberList(GroupStopPrivate* p, u32 i) {
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(p->group, i);
    return member ? member->stopwords : nullptr;
}

const char* Qualifier(GroupStopPrivate* p) {
    return p->qualifier.empty() ? nullptr : p->qualifier.c_str();
}

// Reverses the Activate that ends BuildList before destroying and freeing the record. Clearing the
// pointer makes the next List call build afresh and a second DropList do nothing.
void DropList(GroupStopPrivate* p) {
    if (!p->list)
        return;
    p->list->DeActivate(p->list);
    p->list->Destroy(p->list);
    mmFree(p->list);
    p->list = nullptr;
}

// The keys of member 0 that every other member's list holds too, in member
// 0's order.
void BuildList(GroupStopPrivate* p) {
    SArray_t keys;
    SArrayPtrCreate(&keys);
    SArrayActivate(&keys);
    const u32 n = Members(p);
    // With no members, or no list in member 0, the walk is skipped and an empty intersection is
    // still created, so First and Count have a list to work on.
    StndBtreeObject_t* first = n ? MemberList(p, 0) : nullptr;
    if (first) {
        for (u32 i = 0; i < n; ++i)
            if (StndBtreeObject_t* m = MemberList(p, i))
                m->Activate(m);
        // Next free slot, advanced only for a kept key, so the array has no gaps. If member 0
        // holds a, of, the and member 1 holds of, the, then "a" is passed over, "of" goes to slot
        // 0 and "the" to slot 1.
        u32 kept = 0;
        BtreeEntry_t entry{};
        for (int more = first->First(first, &entry); more && entry.key;
             more = first->Next(first, &entry)) {
            const std::string key = entry.key;
            bool everywhere = true;
            // Starts at 1 because the key came from member 0, so a group of one keeps all the keys
            // walked. The first member without the key ends the loop.
            for (u32 i = 1; i < n && everywhere; ++i) {
                StndBtreeObject_t* m = MemberList(p, i);
                BtreeEntry_t scratch{};
                everywhere = m && m->Lookup(m, key.c_str(), static_cast<u32>(key.size()),
                                            Qualifier(p), &scratch) != 0;
            }
            if (everywhere)
                SArraySet(&keys, kept++, key.c_str());
        }
        for (u32 i = 0; i < n; ++i)
            if (StndBtreeObject_t* m = MemberList(p, i))
                m->DeActivate(m);
    }
    SArrayDeActivate(&keys);
    p->list = static_cast<StndBtreeObject_t*>(SArrayBtreeCreate(&keys, nullptr));
    p->list->Activate(p->list);
}

StndBtreeObject_t* List(GroupStopPrivate* p) {
    if (!p->list)
        BuildList(p);
    return p->list;
}

// ---- operations ----------------------------------------------------------------------------

void Activate(StndBtreeObject_t* bt) {
    if (!CoreFirstActivation(&bt->activations))
        return;
    GroupStopPrivate* p = P(bt);
    bt->privatePtr = p;
    p->qualifier.clear();
    const u32 n = Members(p);
    for (u32 i = 0; i < n; ++i)
        if (StndBtreeObject_t* m = MemberList(p, i))
            m->Activate(m);
}

// The zero test ignores a call that has no matching Activate. The last deactivation lets go of the
// members and drops the intersection, so the next activation starts without one.
void DeActivate(StndBtreeObject_t* bt) {
    if (bt->activations == 0 || !CoreLastDeactivation(&bt->activations))
        return;
    GroupStopPrivate* p = P(bt);
    const u32 n = Members(p);
    for (u32 i = 0; i < n; ++i)
        if (StndBtreeObject_t* m = MemberList(p, i))
            m->DeActivate(m);
    DropList(p);
    bt->privatePtr = nullptr;
}

// Frees the state but not the record itself, which stays with the caller. The list is dropped here
// too, in case one is still held.
void Destroy(StndBtreeObject_t* bt) {
    if (GroupStopPrivate* p = P(bt)) {
        DropList(p);
        delete p;
    }
    bt->privateHandle = nullptr;
    bt->privatePtr = nullptr;
}

// 1 only when every member's list answers the key.
int Lookup(StndBtreeObject_t* bt, const char* key, u32 length, const char* prefix,
           BtreeEntry_t* entry) {
    GroupStopPrivate* p = P(bt);
    // Cleared before any member is asked, so a failed lookup leaves no key for Next, Prev or Curr
    // to start from.
    p->remembered = false;
    // A null prefix keeps the qualifier of an earlier lookup. A longer one is cut: of 120
    // characters the first 99 are stored.
    if (prefix)
        p->qualifier.assign(prefix, strnlen(prefix, kQualifierMax));
    const u32 n = Members(p);
    BtreeEntry_t found{};
    for (u32 i = 0; i < n; ++i) {
        // BuildList filters through the qualifier, so a list built earlier may hold other keys
        // than the current qualifier would give.
        if (!p->qualifier.empty())
            DropList(p);
        StndBtreeObject_t* m = MemberList(p, i);
        BtreeEntry_t answer{};
        if (!m || m->Lookup(m, key, length, Qualifier(p), &answer) == 0)
            return 0;
        // The caller gets member 0's entry; the other members only confirm the key. On a refusal
        // the caller's entry is left untouched.
        if (i == 0)
            found = answer;
    }
    // An empty group runs through the loop without a refusal and has to be turned down here.
    if (n == 0)
        return 0;
    if (entry)
        *entry = found;
    p->remembered = found.key != nullptr;
    p->rememberedKey = found.key ? found.key : "";
    return 1;
}

int First(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    StndBtreeObject_t* list = List(P(bt));
    return list->First(list, entry);
}

int Last(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    StndBtreeObject_t* list = List(P(bt));
    return list->Last(list, entry);
}

// Walking on from a looked-up key positions the intersection on it first.
StndBtreeObject_t* ListForStep(GroupStopPrivate* p) {
    if (p->list)
        return p->list;
    // With neither a list nor a remembered key there is no place to step from, and Next and Prev
    // answer 0.
    if (!p->remembered)
        return nullptr;
    StndBtreeObject_t* list = List(p);
    BtreeEntry_t scratch{};
    list->Lookup(list, p->rememberedKey.c_str(), static_cast<u32>(p->rememberedKey.size()),
                 Qualifier(p), &scratch);
    return list;
}

int Next(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    StndBtreeObject_t* list = ListForStep(P(bt));
    return list ? list->Next(list, entry) : 0;
}

int Prev(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    StndBtreeObject_t* list = ListForStep(P(bt));
    return list ? list->Prev(list, entry) : 0;
}

int Curr(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    GroupStopPrivate* p = P(bt);
    if (p->list)
        return p->list->Curr(p->list, entry);
    // Without a list, the remembered key is handed out while the return value stays 0. The pointer
    // refers to rememberedKey itself, so it holds only until a later successful lookup replaces
    // the string.
    if (entry) {
        *entry = BtreeEntry_t{};
        entry->key = p->remembered ? p->rememberedKey.c_str() : nullptr;
    }
    return 0;
}

// Counts by walking the whole intersection, building it first if needed; the second argument is
// ignored.
i32 CountKeys(StndBtreeObject_t* bt, i32) {
    StndBtreeObject_t* list = List(P(bt));
    i32 n = 0;
    BtreeEntry_t entry{};
    for (int more = list->First(list, &entry); more; more = list->Next(list, &entry))
        ++n;
    return n;
}

u32 Count(StndBtreeObject_t* bt) {
    return static_cast<u32>(CountKeys(bt, 0));
}

i32 CollectKeys(StndBtreeObject_t* bt, Array_t* array, u32 n, i32 level) {
    StndBtreeObject_t* list = List(P(bt));
    return list->CollectKeys ? list->CollectKeys(list, array, n, level) : 0;
}

// The initializers are positional, so their order must follow the fields of StndBtreeObject_t.
constexpr StndBtreeObject_t kTemplate = {
    Activate, DeActivate, Destroy,   Lookup,      First,   Last,    Next, Prev,
    Curr,     Count,      CountKeys, CollectKeys, nullptr, nullptr, 0,
};

}  // namespace

// The record owns the new state, which Destroy deletes; the group is only pointed to. No member is
// touched until activation or a first call.
StndBtreeObject_t* GroupStopwordsCreate(VirtualDatabase_t* group) {
    auto* bt = GroupNewRecord(kTemplate);
    auto* p = new GroupStopPrivate;
    p->group = group;
    bt->privateHandle = p;
    return bt;
}
