// The merged dictionary: several dictionaries walked as one index.
#include "core/dbfiles/mergedict.h"

#include <cstring>

#include "core/dbfiles/scroller.h"
#include "core/runtime/array.h"
#include "core/runtime/handle.h"
#include "core/runtime/util.h"

namespace {

// Presents several dictionaries as one sorted word list by keeping a position in each member and
// showing the nearest of their current words. A movement call first moves the members, then
// merges: one word is chosen, and members standing on an equal word add their counts to it. The
// merged word, its owner and the record count of each member form the shared state that the word,
// posting and record calls read afterwards. The merged dictionary must be active before members
// are added or moved, because activation sets the pointer to that state.
constexpr u32 kHandleCategory = 1;

// One slot per member, in the order of adding; that order also decides how the records of a merged
// word are numbered.
struct MergeEntry_t {
    u32 records;      // this member's record count of the current entry; 0 when absent
    mmHandle handle;  // only for members added by handle
    DCObject_t* member;
};

// Header of a single block that also holds the entries: room for n members takes
// sizeof(MergeState_t) + n * sizeof(MergeEntry_t) bytes, and entries points just behind the
// header.
struct MergeState_t {
    DictWord_t word;  // the current merged word
    u32 count;        // members added
    u32 capacity;
    void* groupDatabase;
    u32 readAhead;
    DCObject_t* owner;  // the member that owns the current word
    MergeEntry_t* entries;
    // capacity entries follow
};

MergeState_t* State(DCObject_t* dc) {
    return static_cast<MergeState_t*>(dc->privateData);
}

// Word order: term text without regard to case, then field text bytewise.
int CompareWords(const DictWord_t& a, const DictWord_t& b) {
    // Equal means the same term in any case and the same field in exact case. "Cat" and "cat" in
    // one field merge; the same term in two fields stays two entries.
    const int c = ut_stricmp(a.term, b.term);
    return c != 0 ? c : std::strcmp(a.field, b.field);
}

void ReadWord(DCObject_t* member, DictWord_t* word) {
    // Cleared first, so whatever GetWord leaves unset reads as zero and not as stack contents.
    std::memset(word, 0, sizeof *word);
    member->GetWord(member, word);
}

void TakeWord(MergeState_t* m, u32 i, const DictWord_t& w) {
    m->word = w;
    m->owner = m->entries[i].member;
    // Members that had added to the word now being replaced must drop to 0, or PositionRE would
    // count their records under the new word.
    for (u32 k = 0; k < m->count; ++k) {
        m->entries[k].records = 0;
    }
    m->entries[i].records = w.records;
}

// Adds a member standing on an equal word. The text shown stays that of the word taken first, but
// ownership passes to this member, so the last of several equal members answers for the postings.
void AddWord(MergeState_t* m, u32 i, const DictWord_t& w) {
    m->owner = m->entries[i].member;
    m->word.occurrences += w.occurrences;
    m->word.records += w.records;
    m->entries[i].records = w.records;
}

void ClearWord(MergeState_t* m, u32 status) {
    std::memset(&m->word, 0, sizeof m->word);
    m->word.status = status;
    m->owner = nullptr;
    for (u32 k = 0; k < m->count; ++k) {
        m->entries[k].records = 0;
    }
}

enum class Toward { kForward, kBackward };

// The sign of a comparison as seen moving the given way: positive when the
// first word lies further along than the second.
int Along(int compared, Toward toward) {
    // Reduced to -1, 0 or 1 before the sign is turned, so no comparison result can overflow when
    // negated.
    const int sign = (compared > 0) - (compared < 0);
    return toward == Toward::kForward ? sign : -sign;
}

// Chooses the word the merged list shows: moving forward the smallest of the
// members' current words, moving back the largest; members standing on an
// equal word all add their records. Moving forward, a member holding the
// sought term exactly wins over smaller neighbours.
void MergeMembers(MergeState_t* m, Toward toward, const char* sought = nullptr) {
    // With no members the list looks as if the move had run off its end.
    if (m->count == 0) {
        ClearWord(m, toward == Toward::kForward ? DC_STATUS_AFTER : DC_STATUS_BEFORE);
        return;
    }
    bool exact = false;
    for (u32 i = 0; i < m->count; ++i) {
        DictWord_t w;
        ReadWord(m->entries[i].member, &w);
        // The first member is taken whatever its status, and a word out of range gives way to the
        // next member's. If no member is in range, the merged status is therefore that of the last
        // one.
        if (i == 0 || m->word.status != DC_STATUS_OK) {
            TakeWord(m, i, w);
            continue;
        }
        if (w.status != DC_STATUS_OK) {
            continue;
        }
        const int c = Along(CompareWords(m->word, w), toward);
        // The word held lies further along than this member's, so this one is nearer and replaces
        // it.
        if (c > 0) {
            if (!exact) {
                TakeWord(m, i, w);
            }
        } else if (c == 0) {
            AddWord(m, i, w);
        } else if (toward == Toward::kForward && sought && std::strcmp(w.term, sought) == 0 &&
                   ut_stricmp(m->word.term, sought) != 0) {
            // The sought term itself beats a smaller neighbour (an entry of
            // the same term in another field keeps its place).
            TakeWord(m, i, w);
            // From here on a smaller word no longer replaces the term, while equal words still
            // add. Seeking "dog" with members on "cow", "dog" and "ant": "cow" is taken, "dog"
            // replaces it, "ant" is passed over.
            exact = true;
        }
    }
}

// Moves every member and reads its new word.
template <typename Move>
void MoveMembers(MergeState_t* m, Move move) {
    for (u32 i = 0; i < m->count; ++i) {
        DCObject_t* d = m->entries[i].member;
        move(d);
        d->GetWord(d, nullptr);
    }
}

// One step along: a member already past its range stays; a member short of
// its range, on the shown entry or behind it moves.
void StepMembers(MergeState_t* m, Toward toward) {
    const bool forward = toward == Toward::kForward;
    const u32 past = forward ? DC_STATUS_AFTER : DC_STATUS_BEFORE;
    const u32 shortOf = forward ? DC_STATUS_BEFORE : DC_STATUS_AFTER;
    for (u32 i = 0; i < m->count; ++i) {
        DCObject_t* d = m->entries[i].member;
        DictWord_t w;
        ReadWord(d, &w);
        if (w.status == past) {
            continue;
        }
        // The comparison is with the word still shown, which changes only in the merge after the
        // loop. Forward from "cat", members on "cat" step and one on "dog" waits. Backward from
        // "cat", the one on "dog" steps too, as it lies behind in that direction.
        if (w.status == shortOf || Along(CompareWords(w, m->word), toward) <= 0 ||
            m->word.status != DC_STATUS_OK) {
            forward ? d->Next(d) : d->Prev(d);
        }
    }
    MergeMembers(m, toward);
}

// ---- operations ----------------------------------------------------------------

void MDCActivate(DCObject_t* dc) {
    if (!CoreFirstActivation(&dc->activations)) {
        return;
    }
    MergeState_t* m = static_cast<MergeState_t*>(mmLock(dc->privateHandle));
    // The pointer leads into the block itself, so it is set again from the address this lock
    // gives.
    m->entries = reinterpret_cast<MergeEntry_t*>(m + 1);
    dc->privateData = m;
    // Members take one activation for the whole active period, however often the merged dictionary
    // is activated within it.
    for (u32 i = 0; i < m->count; ++i) {
        m->entries[i].member->Activate(m->entries[i].member);
    }
}

void MDCDeActivate(DCObject_t* dc) {
    if (dc->activations == 0 || !CoreLastDeactivation(&dc->activations)) {
        return;
    }
    MergeState_t* m = static_cast<MergeState_t*>(mmLock(dc->privateHandle));
    for (u32 i = 0; i < m->count; ++i) {
        m->entries[i].member->DeActivate(m->entries[i].member);
    }
}

// Destroys and frees only members added by handle; those added by pointer remain the caller's.
// Clearing privateHandle makes a second call do nothing.
void MDCDestroy(DCObject_t* dc) {
    if (!dc->privateHandle) {
        return;
    }
    MergeState_t* m = static_cast<MergeState_t*>(mmLock(dc->privateHandle));
    m->entries = reinterpret_cast<MergeEntry_t*>(m + 1);
    for (u32 i = 0; i < m->count; ++i) {
        MergeEntry_t& e = m->entries[i];
        if (e.handle) {
            e.member->Destroy(e.member);
            mmFree(e.handle);
        }
    }
    mmFree(dc->privateHandle);
    dc->privateHandle = nullptr;
    dc->privateData = nullptr;
}

void MDCSetPattern(DCObject_t* dc, const char* pattern, const char* fields) {
    MergeState_t* m = State(dc);
    MoveMembers(m, [&](DCObject_t* d) { d->SetPattern(d, pattern, fields); });
    MergeMembers(m, Toward::kForward);
}

// The only move that passes the sought term to the merge, which lets an exact match replace a
// smaller word.
void MDCLocate(DCObject_t* dc, const char* term) {
    MergeState_t* m = State(dc);
    MoveMembers(m, [&](DCObject_t* d) { d->Locate(d, term); });
    MergeMembers(m, Toward::kForward, term);
}

void MDCFirst(DCObject_t* dc) {
    MergeState_t* m = State(dc);
    MoveMembers(m, [](DCObject_t* d) { d->First(d); });
    MergeMembers(m, Toward::kForward);
}

void MDCLast(DCObject_t* dc) {
    MergeState_t* m = State(dc);
    MoveMembers(m, [](DCObject_t* d) { d->Last(d); });
    // Merged backward, so the largest of the members' last words is shown.
    MergeMembers(m, Toward::kBackward);
}

void MDCNext(DCObject_t* dc) {
    StepMembers(State(dc), Toward::kForward);
}

void MDCPrev(DCObject_t* dc) {
    StepMembers(State(dc), Toward::kBackward);
}

u32 MDCGetWord(DCObject_t* dc, DictWord_t* word) {
    MergeState_t* m = State(dc);
    if (word) {
        *word = m->word;
    }
    return m->word.status;
}

// Record numbers run through the members in order. With counts 3, 0 and 2, index 3 passes the
// first two members and becomes index 0 of the third; index 5 belongs to none and answers 0.
int MDCPositionRE(DCObject_t* dc, u32 index) {
    MergeState_t* m = State(dc);
    if (m->word.status != DC_STATUS_OK) {
        return 0;
    }
    u32 sum = 0;
    for (u32 i = 0; i < m->count; ++i) {
        const u32 records = m->entries[i].records;
        if (index < sum + records) {
            DCObject_t* d = m->entries[i].member;
            // The group record extractor learns the member from the group
            // dictionary, which is built over group databases.
            d->SetReadAhead(d, m->readAhead);
            return d->PositionRE(d, index - sum) ? 1 : 0;
        }
        sum += records;
    }
    return 0;
}

// Only stored here; PositionRE hands it to the one member it is about to position.
void MDCSetReadAhead(DCObject_t* dc, u32 records) {
    State(dc)->readAhead = records;
}

u32 MDCGetWordInfo(DCObject_t* dc, DCPostings_t* postings) {
    MergeState_t* m = State(dc);
    // Without an owner or a word in range, status is the only part of postings written. Otherwise
    // the owner alone answers, not the other members that added to the word.
    if (!m->owner || m->word.status != DC_STATUS_OK) {
        if (postings) {
            postings->status = m->word.status;
        }
        return m->word.status;
    }
    return m->owner->GetPostings(m->owner, postings);
}

u32 ScrollerCount(DCObject_t* d) {
    ScrollerObject_t* sc = d->scroller;
    return sc ? sc->Count(sc) : 0;
}

// Both numbers passed in are ignored; the answer is the sum of the members' scroller counts, a
// member without a scroller counting 0.
i32 MDCExtension(DCObject_t* dc, i32, i32) {
    MergeState_t* m = State(dc);
    u32 total = 0;
    for (u32 i = 0; i < m->count; ++i) {
        total += ScrollerCount(m->entries[i].member);
    }
    return static_cast<i32>(total);
}

// The text compared starts SCROLL_TEXT_SIZE bytes into an item; what stands before it plays no
// part in order or equality.
int CompareKeyText(const void* a, const void* b) {
    return std::strcmp(static_cast<const char*>(a) + SCROLL_TEXT_SIZE,
                       static_cast<const char*>(b) + SCROLL_TEXT_SIZE);
}

u32 AppendItem(Array_t* array, u32 at, const void* item) {
    void* slot = ArrayOf(array, at, nullptr);
    // An item that gets no slot is dropped and the count stays, so the filled part has no gap.
    if (!slot) {
        return at;
    }
    std::memcpy(slot, item, SCROLL_ITEM_SIZE);
    return at + 1;
}

// A sample of keys for a scroll bar: each member's share of its scroller
// window, evenly spread, then sorted, the greatest key kept, duplicates
// removed.
u32 MDCCollectWords(DCObject_t* dc, Array_t* array, u32 wanted) {
    MergeState_t* m = State(dc);
    if (!array || m->count == 0) {
        return 0;
    }
    u64 total = 0;
    for (u32 i = 0; i < m->count; ++i) {
        total += ScrollerCount(m->entries[i].member);
    }
    u8 greatest[SCROLL_ITEM_SIZE] = {};
    bool haveGreatest = false;
    u32 out = 0;
    ArrayActivate(array);
    for (u32 i = 0; i < m->count; ++i) {
        ScrollerObject_t* sc = m->entries[i].member->scroller;
        if (!sc) {
            continue;
        }
        const u32 count = sc->Count(sc);
        // Shares round down: 10 wanted from counts 30 and 10 gives 7 and 2. The 64-bit product
        // cannot overflow, and a total of 0 never reaches the division, since wanted cannot be
        // below it.
        const u32 share =
            wanted < total ? static_cast<u32>(static_cast<u64>(wanted) * count / total) : count;
        Array_t work;
        ArrayPtrCreate(&work, SCROLL_ITEM_SIZE, nullptr, 0);
        const u32 keys = sc->GetKeys(sc, &work);
        ArrayActivate(&work);
        for (u32 j = 0; j < share && keys > 0; ++j) {
            // Spreads the picks from the first key on: a share of 3 out of 10 keys takes 0, 3 and
            // 6. The last key is easily missed this way, which is why the greatest is tracked
            // separately.
            const u64 at = static_cast<u64>(j) * keys / share;
            const void* item = ArrayOf(&work, static_cast<u32>(at), nullptr);
            if (item) {
                out = AppendItem(array, out, item);
            }
        }
        if (keys > 0) {
            const char* last = static_cast<const char*>(ArrayOf(&work, keys - 1, nullptr));
            if (last && (!haveGreatest || ut_stricmp(last + SCROLL_TEXT_SIZE,
                                                     reinterpret_cast<const char*>(greatest) +
                                                         SCROLL_TEXT_SIZE) > 0)) {
                // Copied by value, because the work array is destroyed before the next member's
                // turn.
                std::memcpy(greatest, last, SCROLL_ITEM_SIZE);
                haveGreatest = true;
            }
        }
        ArrayDeActivate(&work);
        ArrayDestroy(&work, 0);
    }
    if (out > 0) {
        ArrayQsort(array, out, CompareKeyText);
        const void* lastSorted = ArrayOf(array, out - 1, nullptr);
        // Appended only when it sorts after the last item, so the array is still in order when
        // duplicates are removed.
        if (haveGreatest && lastSorted && CompareKeyText(lastSorted, greatest) < 0) {
            out = AppendItem(array, out, greatest);
        }
        out = ArrayDeDupe(array, out, CompareKeyText);
    }
    ArrayDeActivate(array);
    return out;
}

// Matched to the members of DCObject_t by position, so the order here must follow that
// declaration.
const DCObject_t kMergeTemplate = {MDCActivate,
                                   MDCDeActivate,
                                   MDCDestroy,
                                   MDCSetPattern,
                                   MDCLocate,
                                   MDCFirst,
                                   MDCLast,
                                   MDCNext,
                                   MDCPrev,
                                   MDCGetWord,
                                   MDCPositionRE,
                                   MDCSetReadAhead,
                                   MDCGetWordInfo,
                                   MDCExtension,
                                   MDCCollectWords,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   0};

// Fails when the merged dictionary is inactive or full, and then the handle is not taken over. The
// new member starts with 0 records, so it has no part in the current word until the next move.
int AddMember(DCObject_t* merged, DCObject_t* member, mmHandle handle) {
    if (!merged || !member || merged->activations == 0 || !merged->privateData) {
        return 0;
    }
    MergeState_t* m = static_cast<MergeState_t*>(merged->privateData);
    if (m->count >= m->capacity) {
        return 0;
    }
    MergeEntry_t& e = m->entries[m->count++];
    e.records = 0;
    e.handle = handle;
    e.member = member;
    // Matches the single deactivation each member gets when the merged dictionary is last
    // deactivated.
    member->Activate(member);
    return 1;
}

}  // namespace

void MergeDCPtrCreate(DCObject_t* record, u32 n, void* groupDatabase) {
    *record = kMergeTemplate;
    record->privateHandle = mmAlloc(sizeof(MergeState_t) + n * sizeof(MergeEntry_t),
                                    MM_SINGLE | MM_ZEROFILL, MERGEDC_CATEGORY, 0);
    MergeState_t* m = static_cast<MergeState_t*>(mmLock(record->privateHandle));
    m->capacity = n;
    m->groupDatabase = groupDatabase;
    m->entries = reinterpret_cast<MergeEntry_t*>(m + 1);
    // Until the first move the list stands past its end, so PositionRE answers 0 instead of using
    // a word that was never read.
    m->word.status = DC_STATUS_AFTER;
}

mmHandle MergeDCCreate(u32 n, void* groupDatabase) {
    DCObject_t* dc = nullptr;
    mmHandle handle = CoreHandleCreate(&dc, kMergeTemplate, kHandleCategory);
    MergeDCPtrCreate(dc, n, groupDatabase);
    return handle;
}

int MergeDCAddDictionary(DCObject_t* merged, DCObject_t* member) {
    // The null handle marks the member as not owned, so Destroy leaves it alone.
    return AddMember(merged, member, nullptr);
}

// On success the member belongs to the merged dictionary, whose Destroy destroys it and frees the
// handle.
int MergeDCHAddDictionary(DCObject_t* merged, mmHandle member) {
    return AddMember(merged, static_cast<DCObject_t*>(member), member);
}

u32 MergeDCMemberCount(const DCObject_t* merged) {
    const MergeState_t* m = static_cast<const MergeState_t*>(
        merged->privateData ? merged->privateData : mmLock(merged->privateHandle));
    return m->count;
}

// Uses the same numbering as PositionRE: with counts 3, 0 and 2, indexes 0 to 2 give member 0, 3
// and 4 give member 2, and 5 gives -1.
i32 MergeDCPostingOwner(const DCObject_t* merged, u32 index) {
    const MergeState_t* m = static_cast<const MergeState_t*>(merged->privateData);
    if (!m || m->word.status != DC_STATUS_OK)
        return -1;
    u32 sum = 0;
    for (u32 i = 0; i < m->count; ++i) {
        sum += m->entries[i].records;
        if (index < sum)
            return static_cast<i32>(i);
    }
    return -1;
}
