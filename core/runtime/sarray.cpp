// String arrays in pointer mode (one memory handle per string) and flat mode
// (strings back to back in one byte array, read through a cursor).
#include "core/runtime/sarray.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/array.h"
#include "core/runtime/error.h"

namespace {

// Keeps lists of strings on top of an Array_t, either as one memory handle per slot or as bytes
// laid end to end. Pointer-mode code reaches slots through SlotGet and SlotSet, which use the
// direct table when RefreshTable has set one and ArrayOf otherwise. Code that resizes, moves or
// sorts the items therefore refreshes the table before slots are touched again. Flat-mode code
// finds strings by scanning for NULs from a cursor that FlatOf and FlatSet both move. Callers
// activate a list before using its strings and deactivate it afterwards.
constexpr u32 kNoNul = 0xFFFFFFFFu;
// Memory category of a string block that is allocated without a neighbour.
constexpr u32 kStringCategory = 9;

bool IsFlat(const SArray_t* s) {
    return s->mode == SARRAY_FLAT;
}

// The direct table of handles while the items are one active block.
void RefreshTable(SArray_t* s) {
    const Array_t& items = s->items;
    // With kind, handle or window unset there is no table, and Slot asks ArrayOf for each access
    // instead. A table kept past a move of the window would point at the wrong memory.
    bool direct = !IsFlat(s) && items.kind != 0 && items.handle && items.window;
    s->table = direct ? reinterpret_cast<mmHandle*>(items.window) : nullptr;
}

// The slot of string i (i below the items' size). The pointer is valid until
// the next call that may move the items' window.
mmHandle* Slot(SArray_t* s, u32 i) {
    if (s->table)
        return s->table + i;
    return static_cast<mmHandle*>(ArrayOf(&s->items, i, nullptr));
}

mmHandle SlotGet(SArray_t* s, u32 i) {
    mmHandle* slot = Slot(s, i);
    return slot ? *slot : nullptr;
}

void SlotSet(SArray_t* s, u32 i, mmHandle h) {
    if (mmHandle* slot = Slot(s, i))
        *slot = h;
}

// Grows a pointer-mode array to n strings; the new slots are empty. False
// when the items could not grow.
bool GrowTo(SArray_t* s, u32 n) {
    // A smaller or equal n succeeds without shrinking, which also keeps n - 1 below from wrapping
    // for n = 0.
    if (n <= s->size)
        return true;
    // Asking for the last slot makes the items grow to n elements. On failure the size is
    // untouched, so the list still has its old length.
    if (!ArrayOf(&s->items, n - 1, nullptr))
        return false;
    RefreshTable(s);
    // The new slots are emptied before the size covers them; a leftover value there would later be
    // taken for a handle and freed.
    for (u32 i = s->size; i < n; ++i)
        SlotSet(s, i, nullptr);
    s->size = n;
    RefreshTable(s);
    return true;
}

void FreeString(SArray_t* s, mmHandle h) {
    if (!h)
        return;
    // The current string is forgotten before its block goes, so that current does not name a freed
    // handle.
    if (h == s->current)
        s->current = nullptr;
    mmFree(h);
}

// len leaves out the NUL, and text must have its NUL at text[len], since len + 1 bytes are copied:
// "abc" takes a block of 4. An MM_SINGLE neighbour gets the new block as its friend; otherwise a
// plain block is allocated. Answers null when the allocation fails.
mmHandle CopyString(const char* text, u32 len, mmHandle neighbour) {
    mmHandle h = (neighbour && mmGetHType(neighbour) == MM_SINGLE)
                     ? mmAllocFriend(neighbour, len + 1)
                     : mmAlloc(len + 1, MM_SINGLE, kStringCategory, 0);
    if (h)
        std::memcpy(mmLock(h), text, len + 1);
    return h;
}

// Flat mode: the offset of the NUL that ends the string starting at off, or
// kNoNul when the bytes end first.
u32 FindNul(SArray_t* s, u32 off) {
    u32 size = ArrayGetSize(&s->items);
    while (off < size) {
        u32 avail = 0;
        const char* p = static_cast<const char*>(ArrayOfConst(&s->items, off, &avail));
        if (!p)
            return kNoNul;
        // The addressable run is cut to the array's size so that bytes past the end are not
        // searched. A run without a NUL moves off to the start of the next run.
        avail = std::min(avail, size - off);
        if (const void* nul = std::memchr(p, 0, avail)) {
            return off + static_cast<u32>(static_cast<const char*>(nul) - p);
        }
        off += avail;
    }
    return kNoNul;
}

// Walks from string to string by their NULs and leaves the cursor on string i. With "ab", "" and
// "cde" stored and no cursor, string 2 is found by NULs at 2 and 3, so it starts at offset 4; its
// own NUL at 7 gives cursorLength 4.
char* FlatOf(SArray_t* s, u32 i) {
    if (i >= s->size)
        return nullptr;
    if (!(s->cursorLength && i == s->cursorIndex)) {
        u32 index = 0;
        u32 off = 0;
        // A cursor before i lets the walk go on from the string after it; otherwise the walk
        // restarts at offset 0, since strings are followed forwards. cursorLength 0 means there is
        // no cursor: even an empty string counts 1 for its NUL.
        if (s->cursorLength && s->cursorIndex < i) {
            index = s->cursorIndex + 1;
            off = s->cursorOffset + s->cursorLength;
        }
        for (; index < i; ++index) {
            u32 nul = FindNul(s, off);
            if (nul == kNoNul)
                return nullptr;
            off = nul + 1;
        }
        u32 nul = FindNul(s, off);
        if (nul == kNoNul)
            return nullptr;
        // The cursor is written once both ends of the string are known, so a failed walk leaves
        // the former cursor intact.
        s->cursorIndex = i;
        s->cursorOffset = off;
        s->cursorLength = nul - off + 1;
    }
    u32 avail = 0;
    char* p = static_cast<char*>(ArrayOf(&s->items, s->cursorOffset, &avail));
    if (p && avail < s->cursorLength) {
        // The string crosses a window edge: make it addressable whole.
        if (s->items.guarantee < s->cursorLength)
            ArraySetGuarantee(&s->items, s->cursorLength);
        // The pointer is fetched again because a new guarantee may change the window that p
        // pointed into.
        p = static_cast<char*>(ArrayOf(&s->items, s->cursorOffset, &avail));
    }
    return p;
}

char* FlatSet(SArray_t* s, u32 i, const char* text) {
    if (!text)
        return nullptr;
    if (i != s->size && i + 1 != s->size)
        return nullptr;  // only the end moves
    u32 off = 0;
    if (i > 0) {
        // Called for its effect on the cursor, which then gives the end of the previous string.
        // After "ab" and "" the cursor is at offset 3 with length 1, so string 2 goes to offset 4.
        if (!FlatOf(s, i - 1))
            return nullptr;
        off = s->cursorOffset + s->cursorLength;
    }
    u32 len = static_cast<u32>(std::strlen(text));
    // The size and the cursor follow only after the whole string and its NUL are stored; a short
    // copy answers null and leaves the count of strings as it was.
    if (ArrayMemcpyTo(&s->items, off, text, len + 1) != len + 1)
        return nullptr;
    if (i == s->size)
        ++s->size;
    s->cursorIndex = i;
    s->cursorOffset = off;
    s->cursorLength = len + 1;
    return const_cast<char*>(text);
}

// Cuts a search range to the strings that exist. Answers false (with the
// result in *at) when nothing is left to search.
bool ClampRange(const SArray_t* s, u32 start, u32* count, u32* at, int* found) {
    if (*count == 0) {
        if (found)
            *found = 0;
        *at = 0;
        return false;
    }
    // Tested before the subtraction below, which would wrap for a start beyond the size. With 5
    // strings, start 3 and count 10, the count becomes 2.
    if (start >= s->size) {
        if (found)
            *found = 0;
        *at = start;
        return false;
    }
    *count = std::min(*count, s->size - start);
    return true;
}

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// An empty slot reads as "", so the compare functions need no null test and SArrayQcompare puts
// empty slots ahead of non-empty strings.
const char* SlotText(const void* slot) {
    mmHandle h = *static_cast<const mmHandle*>(slot);
    return h ? static_cast<const char*>(mmLock(h)) : "";
}

// Exchanges everything but the activation counts.
void SwapContents(SArray_t* a, SArray_t* b) {
    // The counts stay with their records because each holder of a record will later drop its own
    // activation on that same record.
    i32 countA = a->activations;
    i32 countB = b->activations;
    std::swap(*a, *b);
    a->activations = countA;
    b->activations = countB;
}

}  // namespace

// ---- creation and life ------------------------------------------------------

void SArrayPtrCreate(SArray_t* s) {
    std::memset(s, 0, sizeof *s);
    s->mode = SARRAY_POINTER;
    ArrayPtrCreate(&s->items, sizeof(mmHandle), nullptr, 0);
}

void FlatSArrayPtrCreate(SArray_t* s) {
    std::memset(s, 0, sizeof *s);
    s->mode = SARRAY_FLAT;
    // The elements are single bytes, so an index into the items is a byte offset. The zeroed
    // record has cursorLength 0, hence no cursor yet.
    ArrayPtrCreate(&s->items, 1, nullptr, ARRAY_FOOTPRINT);
}

mmHandle SArrayCreate() {
    mmHandle h = mmAlloc(sizeof(SArray_t), MM_SINGLE, 3, 0);
    SArrayPtrCreate(static_cast<SArray_t*>(mmLock(h)));
    return h;
}

void* SArrayActivate(SArray_t* s) {
    // Activations nest: the items are activated on the step from 0 to 1 and released by
    // SArrayDeActivate on the step back to 0.
    if (++s->activations == 1) {
        ArrayActivate(&s->items);
        RefreshTable(s);
    }
    if (IsFlat(s))
        return reinterpret_cast<void*>(static_cast<uptr>(1));
    return s->table;
}

void SArrayDeActivate(SArray_t* s) {
    if (--s->activations != 0)
        return;
    s->current = nullptr;
    ArrayDeActivate(&s->items);
    s->table = nullptr;
}

void SArrayDestroy(SArray_t* s) {
    if (!IsFlat(s)) {
        // The items are activated directly rather than through SArrayActivate, so the slots can be
        // read while the record's own activation count stays out of it.
        ArrayActivate(&s->items);
        RefreshTable(s);
        for (u32 i = 0; i < s->size; ++i)
            mmFree(SlotGet(s, i));
        s->table = nullptr;
        ArrayDeActivate(&s->items);
    }
    ArrayDestroy(&s->items, 0);
    // The mode outlives the clearing, so a destroyed record is still recognised as pointer or
    // flat.
    i32 mode = s->mode;
    std::memset(s, 0, sizeof *s);
    s->mode = mode;
}

u32 SArrayGetSize(const SArray_t* s) {
    return s->size;
}

u32 SArraySetSize(SArray_t* s, u32 n) {
    if (IsFlat(s)) {
        s->size = n;
        if (s->cursorIndex >= n)
            s->cursorLength = 0;  // the cursor string is gone
        return n;
    }
    if (n == s->size)
        return 0;
    if (n > s->size) {
        GrowTo(s, n);
        // Answering the size rather than n shows a failed growth as the old size.
        return s->size;
    }
    s->current = nullptr;
    // The dropped handles are freed while the slots are still within the items; after ArraySetSize
    // they could no longer be reached.
    for (u32 i = n; i < s->size; ++i) {
        mmFree(SlotGet(s, i));
        SlotSet(s, i, nullptr);
    }
    ArraySetSize(&s->items, n);
    s->size = n;
    RefreshTable(s);
    return n;
}

// ---- strings ------------------------------------------------------------------

char* SArrayOf(SArray_t* s, u32 i) {
    if (IsFlat(s))
        return FlatOf(s, i);
    if (i >= s->size && !GrowTo(s, i + 1))
        return nullptr;
    // Cleared first, so asking for an empty slot leaves no string current.
    s->current = nullptr;
    mmHandle h = SlotGet(s, i);
    if (!h)
        return nullptr;
    s->current = h;
    return static_cast<char*>(mmLock(h));
}

char* SArraySet(SArray_t* s, u32 i, const char* text) {
    if (IsFlat(s))
        return FlatSet(s, i, text);
    if (i >= s->size && !GrowTo(s, i + 1))
        return nullptr;
    mmHandle wasCurrent = s->current;
    s->current = nullptr;
    mmHandle old = SlotGet(s, i);
    if (!text) {
        SlotSet(s, i, nullptr);
        mmFree(old);
        return nullptr;
    }
    // The block of the preceding string is preferred as neighbour, then the string that was
    // current, unless that is the one about to be freed.
    mmHandle neighbour = i > 0 ? SlotGet(s, i - 1) : nullptr;
    if (!neighbour && wasCurrent != old)
        neighbour = wasCurrent;
    // The copy is made before the old string is freed: text may lie in it.
    mmHandle h = CopyString(text, static_cast<u32>(std::strlen(text)), neighbour);
    // When no copy can be made, the slot keeps its old string, but no string is current any more.
    if (!h)
        return nullptr;
    SlotSet(s, i, h);
    mmFree(old);
    s->current = h;
    return static_cast<char*>(mmLock(h));
}

char* SArrayStrcat(SArray_t* s, u32 i, const char* text) {
    if (IsFlat(s) || !text)
        return nullptr;
    if (i >= s->size && !GrowTo(s, i + 1))
        return nullptr;
    s->current = nullptr;
    mmHandle h = SlotGet(s, i);
    if (!h)
        return SArraySet(s, i, text);
    const char* old = static_cast<const char*>(mmLock(h));
    u64 oldLen = std::strlen(old);
    u64 addLen = std::strlen(text);
    // The lengths are added in 64 bits because the sum may not fit the 32-bit block size.
    if (oldLen + addLen + 1 > 0xFFFFFFFFu) {
        SetError(ERR_MEMORY);
        return nullptr;
    }
    // Appending a string to itself: keep a copy, the block may move.
    std::string keep;
    // The range includes the old NUL, so a pointer to any tail of the string counts as its own
    // text. Without the copy, the first byte appended would also overwrite the NUL that ends the
    // source.
    if (text >= old && text <= old + oldLen) {
        keep.assign(text, addLen);
        text = keep.c_str();
    }
    mmHandle joined = mmSetSize(h, static_cast<u32>(oldLen + addLen + 1));
    if (!joined)
        return nullptr;
    std::memcpy(static_cast<char*>(mmLock(joined)) + oldLen, text, addLen + 1);
    // The resize answers the handle to use from now on, so the slot is rewritten with it.
    SlotSet(s, i, joined);
    s->current = joined;
    return static_cast<char*>(mmLock(joined));
}

mmHandle SArrayRemove(SArray_t* s, u32 i) {
    if (IsFlat(s) || i >= s->size)
        return nullptr;
    mmHandle h = SlotGet(s, i);
    SlotSet(s, i, nullptr);
    // The caller owns the string now and may free it at will, so it must not stay current here.
    if (h == s->current)
        s->current = nullptr;
    return h;
}

char* SArrayLock(SArray_t* s, u32 i) {
    if (IsFlat(s) || i >= s->size)
        return nullptr;
    mmHandle h = SlotGet(s, i);
    return h ? static_cast<char*>(mmLock(h)) : nullptr;
}

void SArrayUnlock(SArray_t* s, u32 i) {
    if (IsFlat(s) || i >= s->size)
        return;
    if (mmHandle h = SlotGet(s, i))
        mmUnlock(h);
}

void SArrayMove(SArray_t* s, u32 to, u32 from, u32 count) {
    if (IsFlat(s) || count == 0 || to == from)
        return;
    // Computed in 64 bits; once it passes the check, to + count and from + count below cannot
    // wrap.
    u64 need = static_cast<u64>(std::max(to, from)) + count;
    if (need > 0xFFFFFFFFu) {
        SetError(ERR_MEMORY);
        return;
    }
    if (!GrowTo(s, static_cast<u32>(need)))
        return;
    // Moving 3 strings from 0 to 1 frees the old string in slot 3 and skips slots 1 and 2, whose
    // handles are themselves being moved.
    for (u32 k = to; k < to + count; ++k) {
        if (k >= from && k < from + count)
            continue;  // part of the source
        FreeString(s, SlotGet(s, k));
        SlotSet(s, k, nullptr);
    }
    ArrayMove(&s->items, to, from, count);
    RefreshTable(s);
    // A moved handle must not stay in its old slot too, or two slots would own one string. In the
    // move from 0 to 1, slot 0 is emptied here.
    for (u32 k = from; k < from + count; ++k) {
        if (k >= to && k < to + count)
            continue;  // covered by the destination
        SlotSet(s, k, nullptr);
    }
}

void SArrayPack(SArray_t* s) {
    if (IsFlat(s))
        return;
    // kept is the next slot to fill and never runs ahead of r. For A, empty, B it is 1 when r
    // reaches 2, so B goes to slot 1, slot 2 is emptied and the size becomes 2.
    u32 kept = 0;
    for (u32 r = 0; r < s->size; ++r) {
        mmHandle h = SlotGet(s, r);
        if (!h)
            continue;
        if (kept != r) {
            SlotSet(s, kept, h);
            SlotSet(s, r, nullptr);
        }
        ++kept;
    }
    s->size = kept;
    ArraySetSize(&s->items, kept);
    RefreshTable(s);
}

// ---- sorting, searching, merging ------------------------------------------------

void SArrayQsort(SArray_t* s, u32 count, SArrayCompareFn compare) {
    if (IsFlat(s))
        return;
    // The count is cut to the size so that the sort stays within the slots in use.
    ArrayQsort(&s->items, std::min(count, s->size), compare);
    RefreshTable(s);
}

u32 SArrayBsearch(SArray_t* s, const void* key, u32 start, u32 count, SArrayCompareFn compare,
                  int* found) {
    u32 at = 0;
    if (IsFlat(s) || !ClampRange(s, start, &count, &at, found))
        return at;
    return ArrayBsearch(&s->items, key, start, count, compare, found);
}

u32 SArraySearch(SArray_t* s, const void* key, u32 start, u32 count, SArrayCompareFn match,
                 int* found) {
    u32 at = 0;
    if (IsFlat(s) || !ClampRange(s, start, &count, &at, found))
        return at;
    return ArraySearch(&s->items, key, start, count, match, found);
}

u32 SArrayLsearch(SArray_t* s, const void* key, u32 start, u32 count, SArrayCompareFn compare,
                  int* found) {
    u32 at = 0;
    if (IsFlat(s) || !ClampRange(s, start, &count, &at, found))
        return at;
    return ArrayLsearch(&s->items, key, start, count, compare, found);
}

int SArrayQcompare(const void* slotA, const void* slotB) {
    return Sign(std::strcmp(SlotText(slotA), SlotText(slotB)));
}

int SArrayBcompare(const void* key, const void* slot) {
    return Sign(std::strcmp(static_cast<const char*>(key), SlotText(slot)));
}

void SArrayPtrMerge(SArray_t* target, SArray_t* source, SArrayCompareFn compare) {
    if (IsFlat(target) || IsFlat(source))
        return;
    SArrayActivate(target);
    SArrayActivate(source);
    target->current = nullptr;
    source->current = nullptr;
    // Insert into the larger list.
    if (target->size < source->size)
        SwapContents(target, source);

    // The merge works on copies of the handles, since compare takes pointers to handles and the
    // vectors give it those just as slots would.
    std::vector<mmHandle> into(target->size);
    std::vector<mmHandle> from(source->size);
    for (u32 k = 0; k < target->size; ++k)
        into[k] = SlotGet(target, k);
    for (u32 k = 0; k < source->size; ++k)
        from[k] = SlotGet(source, k);

    size_t i = 0;
    // Both lists are walked once, in step. Merging b, c, f into a, c, e inserts b before c, drops
    // the second c and appends f, giving a, b, c, e, f.
    for (size_t j = 0; j < from.size(); ++j) {
        if (!from[j])
            continue;
        for (;;) {
            if (i >= into.size()) {
                // Appended; the next source string is compared with it.
                into.push_back(from[j]);
                from[j] = nullptr;
                break;
            }
            int c = compare(&into[i], &from[j]);
            // i stays put, so further source strings equal to this target string are dropped as
            // well.
            if (c == 0)
                break;  // already there: freed with the source
            if (c > 0) {
                into.insert(into.begin() + static_cast<std::ptrdiff_t>(i), from[j]);
                from[j] = nullptr;
                // Steps past the inserted string, back to the target string it was placed before.
                ++i;
                break;
            }
            ++i;
        }
    }

    GrowTo(target, static_cast<u32>(into.size()));
    for (u32 k = 0; k < into.size(); ++k)
        SlotSet(target, k, into[k]);
    // Handles that went to the target are null here, so destroying the source frees just the
    // strings that were dropped.
    for (u32 k = 0; k < from.size(); ++k)
        SlotSet(source, k, from[k]);
    SArrayDeActivate(source);
    SArrayDestroy(source);
    SArrayDeActivate(target);
}

void SArrayMerge(SArray_t* target, mmHandle sourceHandle, SArrayCompareFn compare) {
    SArrayPtrMerge(target, static_cast<SArray_t*>(mmLock(sourceHandle)), compare);
    // The merge has already destroyed the list's contents; what is freed here is the block holding
    // the record, which had to last until then.
    mmFree(sourceHandle);
}
