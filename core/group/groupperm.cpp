// The group permuted list: the permuted indexes of the members' thesauri
// walked as one. Its current word is the smallest (walking back: the
// greatest) current word of the member lists, and the terms of that word
// are the members' terms interleaved in term order. Members sharing a
// thesaurus (the same "D18") take part once; with one thesaurus the group
// list answers as that member's list, and with none it is empty.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/permuted.h"
#include "core/dbfiles/scroller.h"
#include "core/dbfiles/thesobj.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/array.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/handle.h"

namespace {

// Keeps one position per member thesaurus and derives the group's position from them. Activate
// settles which lists take part and installs either the merging operations or the forwarding ones.
// Each merging move steps the member lists and then calls Merge, which picks the word and adds up
// its terms. The order of those terms is worked out later, by BuildIndex, when GetEntry or Locate
// first needs it after a move. The member lists' own positions are shared state, so code that
// moves them must run Merge afterwards or the stored word and index no longer match.
constexpr u32 kThesaurusIdSize = 17;

// One thesaurus taking part. The fields from holds down are working state that BuildIndex sets
// afresh for each word; Merge neither reads nor updates them.
struct MemberList {
    PermutedObject_t* list = nullptr;
    std::string id;  // "D18"
    // Position in the group of the first member with this id. ListOf fetches the list through it
    // again at every first activation, so no pointer is relied on across a deactivation.
    u32 member = 0;
    bool holds = false;     // stands on the group's current word
    u32 terms = 0;          // its terms of that word
    u32 next = 0;           // the next of them to merge
    PermutedEntry_t entry;  // that term
};

struct GroupPermPrivate {
    VirtualDatabase_t* group = nullptr;
    bool membersChosen = false;
    std::vector<MemberList> members;
    bool hasWord = false;
    std::string word, collating;
    // Is -1 exactly when hasWord is false. Zero is a different state: a current word for which the
    // members report no terms.
    i32 terms = -1;
    bool indexBuilt = false;
    std::vector<std::pair<u32, u32>> index;  // {member list, term position}
    ScrollerObject_t scroller{};
    bool scrollerMade = false;
};

GroupPermPrivate* P(PermutedObject_t* pm) {
    return static_cast<GroupPermPrivate*>(pm->privateHandle);
}

// One entry per distinct thesaurus id; members without one take no part.
void ChooseMembers(GroupPermPrivate* p) {
    // Set before the loop and not reset, so the choice is made once in the record's life, even if
    // it finds nobody. With ids "A", none, "A", "B" the entries are members 0 and 3.
    p->membersChosen = true;
    const u32 n = GroupDatabaseGetMemberCount(p->group);
    for (u32 i = 0; i < n; ++i) {
        VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(p->group, i);
        ConfigObject_t* info = member ? member->config : nullptr;
        if (!info)
            continue;
        // Starts empty, so a member whose item yields no text is skipped below like one without a
        // thesaurus.
        char id[kThesaurusIdSize] = "";
        ConfigActivate(info);
        ConfigGetItemText(info, CFG_D18_THESAURUS_ID, id, sizeof id);
        ConfigDeActivate(info);
        if (!id[0])
            continue;
        const bool seen = std::any_of(p->members.begin(), p->members.end(),
                                      [&](const MemberList& m) { return m.id == id; });
        if (seen)
            continue;
        MemberList m;
        m.id = id;
        m.member = i;
        p->members.push_back(m);
    }
}

// Gives null when the member, its thesaurus or the permuted list is absent; Activate then drops
// the entry.
PermutedObject_t* ListOf(GroupPermPrivate* p, const MemberList& m) {
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(p->group, m.member);
    ThesaurusObject_t* th = member ? member->thesaurus : nullptr;
    return th ? th->permuted : nullptr;
}

// ---- merging -------------------------------------------------------------------------------

void Merge(GroupPermPrivate* p, bool forward) {
    // Any move makes the term index stale. Clearing it here, where all moves end, lets BuildIndex
    // wait until terms are asked for.
    p->indexBuilt = false;
    p->index.clear();
    p->hasWord = false;
    p->terms = -1;
    for (MemberList& m : p->members) {
        u32 n = 0;
        const char* w = m.list->GetWord(m.list, &n);
        if (!w)
            continue;
        const int c = p->hasWord ? CmpOrderCompare(w, p->word.c_str()) : 0;
        // A better word replaces the count, an equal one adds to it. Going forward over "base" (2
        // terms), "acid" (3) and "acid" (1), the count goes 2, 3, 4 and the word ends as "acid".
        // Lists without a word are passed over.
        if (!p->hasWord || (forward ? c < 0 : c > 0)) {
            p->hasWord = true;
            p->word = w;
            const char* collating = m.list->GetCollatingWord(m.list);
            p->collating = collating ? collating : w;
            p->terms = static_cast<i32>(n);
        } else if (c == 0) {
            p->terms += static_cast<i32>(n);
        }
    }
}

// The terms of the current word in term order, member lists interleaved
// (a tie goes to the earlier list).
void BuildIndex(GroupPermPrivate* p) {
    // Set before the test for a word, so an empty result counts as built too and is not worked out
    // again on each call.
    p->indexBuilt = true;
    p->index.clear();
    if (!p->hasWord)
        return;
    for (MemberList& m : p->members) {
        u32 n = 0;
        const char* w = m.list->GetWord(m.list, &n);
        // Members standing on another word are left out, since their entries belong to that word.
        // A count of zero is left out as well, so entry 0 is not requested from an empty set.
        m.holds = w && CmpOrderCompare(w, p->word.c_str()) == 0 && n > 0;
        m.terms = m.holds ? n : 0;
        m.next = 0;
        if (m.holds)
            m.list->GetEntry(m.list, 0, &m.entry);
    }
    // Each round takes the smallest waiting term and refills from that list alone. If list 0 has
    // "acid rain" and "fatty acid" and list 1 has "amino acid", the index becomes {0,0}, {1,0},
    // {0,1}. Equal terms from two thesauri both stay.
    for (i32 slot = 0; slot < p->terms; ++slot) {
        MemberList* best = nullptr;
        u32 bestIndex = 0;
        for (u32 i = 0; i < p->members.size(); ++i) {
            MemberList& m = p->members[i];
            if (!m.holds || m.next >= m.terms)
                continue;
            if (!best || TermCompare(m.entry.term, best->entry.term) < 0) {
                best = &m;
                bestIndex = i;
            }
        }
        // Ends early should the lists run out before the total that Merge added up is reached.
        if (!best)
            break;
        p->index.emplace_back(bestIndex, best->next);
        if (++best->next < best->terms)
            best->list->GetEntry(best->list, static_cast<i32>(best->next), &best->entry);
    }
}

// ---- operations (two or more thesauri) -----------------------------------------------------

void Lookup(PermutedObject_t* pm, const char* word) {
    GroupPermPrivate* p = P(pm);
    for (MemberList& m : p->members)
        m.list->Lookup(m.list, word);
    // Merges forward, so of the words the members landed on the smallest becomes current.
    Merge(p, true);
}

void First(PermutedObject_t* pm) {
    GroupPermPrivate* p = P(pm);
    for (MemberList& m : p->members)
        m.list->First(m.list);
    Merge(p, true);
}

void Last(PermutedObject_t* pm) {
    GroupPermPrivate* p = P(pm);
    for (MemberList& m : p->members)
        m.list->Last(m.list);
    Merge(p, false);
}

// Lists standing on the current word (or before it, or on none) move on.
void Next(PermutedObject_t* pm) {
    GroupPermPrivate* p = P(pm);
    for (MemberList& m : p->members) {
        u32 n = 0;
        const char* w = m.list->GetWord(m.list, &n);
        // Lists already beyond the word must stay, or their word would be skipped: with "acid" and
        // "base" current in two lists, only the first steps. Testing "at or before" rather than
        // "equal" also lets the walk turn round after Prev, when the other lists stand on smaller
        // words.
        if (!w || !p->hasWord || CmpOrderCompare(w, p->word.c_str()) <= 0)
            m.list->Next(m.list);
    }
    Merge(p, true);
}

void Prev(PermutedObject_t* pm) {
    GroupPermPrivate* p = P(pm);
    for (MemberList& m : p->members) {
        u32 n = 0;
        const char* w = m.list->GetWord(m.list, &n);
        // The mirror of Next: lists left on greater words by a forward walk step back too, so the
        // greatest word before the current one is found.
        if (!w || !p->hasWord || CmpOrderCompare(w, p->word.c_str()) >= 0)
            m.list->Prev(m.list);
    }
    Merge(p, false);
}

const char* GetWord(PermutedObject_t* pm, u32* count) {
    GroupPermPrivate* p = P(pm);
    if (p->terms < 0)
        return nullptr;
    if (count)
        *count = static_cast<u32>(p->terms);
    // Points into the group's own string, which the next merge may overwrite; a caller that moves
    // the list must copy it first.
    return p->word.c_str();
}

const char* GetCollatingWord(PermutedObject_t* pm) {
    GroupPermPrivate* p = P(pm);
    return p->hasWord ? p->collating.c_str() : nullptr;
}

i32 GetEntry(PermutedObject_t* pm, i32 i, PermutedEntry_t* out) {
    GroupPermPrivate* p = P(pm);
    if (!p->indexBuilt)
        BuildIndex(p);
    // Out of range answers 0 and leaves the caller's entry untouched.
    if (i < 0 || static_cast<size_t>(i) >= p->index.size())
        return 0;
    MemberList& m = p->members[p->index[static_cast<size_t>(i)].first];
    return m.list->GetEntry(m.list, static_cast<i32>(p->index[static_cast<size_t>(i)].second), out);
}

i32 Locate(PermutedObject_t* pm, const char* text) {
    GroupPermPrivate* p = P(pm);
    if (!p->indexBuilt)
        BuildIndex(p);
    for (size_t i = 0; i < p->index.size(); ++i) {
        PermutedEntry_t e{};
        // Finds the first term at or after the text among the current word's terms, not an exact
        // match. A null text compares as empty.
        if (GetEntry(pm, static_cast<i32>(i), &e) && TermCompare(e.term, text ? text : "") >= 0)
            return static_cast<i32>(i);
    }
    return -1;
}

i32 CountKeys(PermutedObject_t* pm, i32, i32) {
    u64 total = 0;
    for (MemberList& m : P(pm)->members)
        if (ScrollerObject_t* s = m.list->scroller)
            total += s->Count(s);
    // The sum is kept in 64 bits and capped, as a larger one would turn negative in the i32
    // result. A key found in two thesauri counts twice.
    return static_cast<i32>(std::min<u64>(total, 0x7FFFFFFF));
}

int CompareKeyText(const void* a, const void* b) {
    return std::strncmp(static_cast<const char*>(a), static_cast<const char*>(b), SCROLL_TEXT_SIZE);
}

// Evenly spread samples of every member's scroller, each member's share in
// proportion to its count (in 64 bits: wanted times a count passes 32 bits).
i32 CollectKeys(PermutedObject_t* pm, Array_t* array, u32 wanted, i32) {
    GroupPermPrivate* p = P(pm);
    // A copy, because the Lookup at the end runs Merge, which rewrites the stored word.
    const std::string remembered = p->word;
    u64 total = 0;
    for (MemberList& m : p->members)
        if (ScrollerObject_t* s = m.list->scroller)
            total += s->Count(s);
    u32 out = 0;
    for (MemberList& m : p->members) {
        ScrollerObject_t* s = m.list->scroller;
        if (!s)
            continue;
        const u64 count = s->Count(s);
        // With 100 wanted and counts of 300 and 700 the shares are 30 and 70. Division rounds
        // down, so a small member may get none. The total cannot be zero where it divides, being
        // greater than wanted there.
        const u64 share = wanted >= total ? count : static_cast<u64>(wanted) * count / total;
        Array_t keys;
        ArrayPtrCreate(&keys, SCROLL_ITEM_SIZE, nullptr, 0);
        ArrayActivate(&keys);
        const u32 k = s->GetKeys(s, &keys);
        for (u64 j = 0; j < share && k > 0; ++j) {
            char item[SCROLL_ITEM_SIZE];
            // Spreads the share over the k keys received: 150 keys and a share of 30 give
            // positions 0, 5, 10 up to 145. When k is smaller than the share positions repeat, and
            // the removal of duplicates below drops the copies.
            ArrayGet(&keys, static_cast<u32>(j * k / share), item);
            ArrayPut(array, out++, item);
        }
        ArrayDeActivate(&keys);
        ArrayDestroy(&keys, 0);
    }
    if (out > 0) {
        // Samples arrive member by member, so sorting brings equal texts from different thesauri
        // together before duplicates are removed.
        ArrayQsort(array, out, CompareKeyText);
        out = ArrayDeDupe(array, out, CompareKeyText);
    }
    // Puts the members back on the current word, wherever reading their keys left them.
    if (p->hasWord)
        Lookup(pm, remembered.c_str());
    return static_cast<i32>(out);
}

// ---- life ----------------------------------------------------------------------------------

void TakeMemberOperations(PermutedObject_t* pm, PermutedObject_t* member);
// Declared ahead because Activate calls both functions, while the operation tables they install
// themselves name Activate.
void SetGroupOperations(PermutedObject_t* pm);

void Activate(PermutedObject_t* pm) {
    if (!CoreFirstActivation(&pm->activations))
        return;
    GroupPermPrivate* p = P(pm);
    pm->privateData = p;
    if (!p->membersChosen)
        ChooseMembers(p);
    for (MemberList& m : p->members) {
        m.list = ListOf(p, m);
        if (m.list)
            m.list->Activate(m.list);
    }
    // Lists that could not be found leave the vector, so the operations call through m.list
    // without testing it. It also comes before the size test, which must count usable lists.
    p->members.erase(std::remove_if(p->members.begin(), p->members.end(),
                                    [](const MemberList& m) { return m.list == nullptr; }),
                     p->members.end());
    // A word from an earlier activation is forgotten; the caller has to position the list again.
    p->hasWord = false;
    p->terms = -1;
    if (p->members.size() == 1) {
        TakeMemberOperations(pm, p->members[0].list);
        return;
    }
    SetGroupOperations(pm);
    PermutedScrollerPtrCreate(&p->scroller, pm);
    p->scrollerMade = true;
    pm->scroller = &p->scroller;
    p->scroller.Activate(&p->scroller);
}

void DeActivate(PermutedObject_t* pm) {
    if (pm->activations == 0 || !CoreLastDeactivation(&pm->activations))
        return;
    GroupPermPrivate* p = P(pm);
    for (MemberList& m : p->members)
        if (m.list)
            m.list->DeActivate(m.list);
    // True only for the group's own scroller. In the single-member case pm->scroller is borrowed
    // from the member and is merely cleared below, not destroyed.
    if (p->scrollerMade) {
        p->scroller.DeActivate(&p->scroller);
        p->scroller.Destroy(&p->scroller);
        p->scrollerMade = false;
    }
    pm->scroller = nullptr;
    p->index.clear();
    p->indexBuilt = false;
    pm->privateData = nullptr;
}

void Destroy(PermutedObject_t* pm) {
    delete P(pm);
    pm->privateHandle = nullptr;
}

// With one thesaurus the member's own list answers (its scroller too).
#define KV_FORWARD(name, R, params, args)             \
    R Single##name params {                           \
        PermutedObject_t* m = P(pm)->members[0].list; \
        return m->name args;                          \
    }
// These rely on members[0], which exists because Activate installs them when exactly one list
// remains. They bypass Merge, so the group's stored word and index stay unused.
KV_FORWARD(Lookup, void, (PermutedObject_t * pm, const char* word), (m, word))
KV_FORWARD(Next, void, (PermutedObject_t * pm), (m))
KV_FORWARD(Prev, void, (PermutedObject_t * pm), (m))
KV_FORWARD(First, void, (PermutedObject_t * pm), (m))
KV_FORWARD(Last, void, (PermutedObject_t * pm), (m))
KV_FORWARD(GetWord, const char*, (PermutedObject_t * pm, u32* count), (m, count))
KV_FORWARD(GetCollatingWord, const char*, (PermutedObject_t * pm), (m))
KV_FORWARD(GetEntry, i32, (PermutedObject_t * pm, i32 i, PermutedEntry_t* out), (m, i, out))
KV_FORWARD(Locate, i32, (PermutedObject_t * pm, const char* text), (m, text))
KV_FORWARD(CountKeys, i32, (PermutedObject_t * pm, i32 s, i32 l), (m, s, l))
KV_FORWARD(CollectKeys, i32, (PermutedObject_t * pm, Array_t* a, u32 n, i32 l), (m, a, n, l))
#undef KV_FORWARD

// The list merges its members' lists; with one member it forwards to that
// member's list instead (the operations are switched at each activation).
constexpr PermutedObject_t kTemplate = {
    Activate,  DeActivate,  Destroy, Lookup,           Next,     Prev,
    First,     Last,        GetWord, GetCollatingWord, GetEntry, Locate,
    CountKeys, CollectKeys, nullptr, nullptr,          nullptr,  0,
};
// Shares Activate, DeActivate and Destroy with the merging table, so the group record still counts
// its own activations and can change tables at the next one.
constexpr PermutedObject_t kSingleMemberTemplate = {
    Activate,        DeActivate,
    Destroy,         SingleLookup,
    SingleNext,      SinglePrev,
    SingleFirst,     SingleLast,
    SingleGetWord,   SingleGetCollatingWord,
    SingleGetEntry,  SingleLocate,
    SingleCountKeys, SingleCollectKeys,
    nullptr,         nullptr,
    nullptr,         0,
};

// The template's operations, the record's state (scroller on) kept.
void UseOperations(PermutedObject_t* pm, const PermutedObject_t& templ) {
    // Switches just the fields declared before scroller; an operation added after it in the struct
    // would not be switched.
    std::memcpy(pm, &templ, offsetof(PermutedObject_t, scroller));
}

void SetGroupOperations(PermutedObject_t* pm) {
    UseOperations(pm, kTemplate);
}

void TakeMemberOperations(PermutedObject_t* pm, PermutedObject_t* member) {
    UseOperations(pm, kSingleMemberTemplate);
    pm->scroller = member->scroller;
}

}  // namespace

// Reads nothing from the group yet: members are chosen at the first activation, so those added
// before then are included. The group pointer is kept but not owned.
PermutedObject_t* GroupPermutedCreate(VirtualDatabase_t* group) {
    auto* pm = GroupNewRecord(kTemplate);
    auto* p = new GroupPermPrivate;
    p->group = group;
    pm->privateHandle = p;
    return pm;
}
