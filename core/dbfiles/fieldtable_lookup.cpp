// Field table lookup: preparation (display levels, number index), the
// expansion of name lists into result items, and virtual field numbers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/fieldtable_internal.h"
#include "core/runtime/array.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kElementMax = 26;  // characters of a list element that count
constexpr u32 kExpansionCategory = 2;
constexpr u32 kIndexCategory = 2;

// Process-wide: how deep the expansion of field sets has gone.
u32 gExpansionDepth = 0;

// Number of names in a members list: commas plus one (0 without a list).
u32 MemberCount(mmHandle members) {
    if (!members)
        return 0;
    const char* s = static_cast<const char*>(members);
    u32 size = mmGetSize(members);
    u32 n = 1;
    // The loop stops at the NUL or at the end of the block, so a text that fills its block without
    // a NUL is still read in bounds. "TI,AU,AB" gives 3, and a list that exists but is empty gives
    // 1.
    for (u32 i = 0; i < size && s[i]; ++i)
        n += s[i] == ',';
    return n;
}

// Copies the text up to its NUL, or the whole block when it has none. A null handle gives an empty
// string.
std::string HandleText(mmHandle h) {
    if (!h)
        return {};
    const char* s = static_cast<const char*>(h);
    u32 size = mmGetSize(h);
    const void* nul = std::memchr(s, 0, size);
    return std::string(s, nul ? static_cast<const char*>(nul) - s : size);
}

// Reads a decimal number; saturates instead of wrapping.
u32 ReadNumber(const char* s) {
    u64 v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + static_cast<u32>(*s++ - '0');
        // Clamping after every digit keeps the next v * 10 + 9 well inside 64 bits, however many
        // digits follow. Reading stops at the first character that is not a digit, so "5:#9" reads
        // as 5 and no digits read as 0.
        if (v > 0xFFFFFFFFull)
            v = 0xFFFFFFFFull;
    }
    return static_cast<u32>(v);
}

// First and last number of a virtual field name.
void RangeOf(const char* name, u32* first, u32* last) {
    *first = name[0] == '#' ? ReadNumber(name + 1) : 0;
    const char* colon = std::strchr(name, ':');
    if (colon)
        *last = colon[1] == '#' ? ReadNumber(colon + 2) : 0;
    else
        *last = *first;
}

// ---- display levels ----------------------------------------------------------------

bool ByPosition(const FieldEntry& a, const FieldEntry& b) {
    if (a.position != b.position)
        return a.position < b.position;
    // std::sort does not keep the order of equal elements, so the name settles equal positions and
    // the levels come out the same on each run.
    return std::strcmp(a.shortName, b.shortName) < 0;
}

// The table's storage order. It must agree with CompareNameToEntry, or the binary search in Expand
// misses entries.
bool ByNameFolded(const FieldEntry& a, const FieldEntry& b) {
    return ut_stricmp(a.shortName, b.shortName) < 0;
}

// Gives the entries that follow the hierarchical set at `at` the level
// `depth`; answers the index after the last entry reached. A received set
// passes depth + 1 on and counts its own members.
u32 AssignLevels(std::vector<FieldEntry>& e, u32 at, u32 depth) {
    // Expects the entries in position order, with the members right behind their set. For a set at
    // index 0 with members "A,B" and depth 1, n is 2, indexes 1 and 2 get level 1, and the answer
    // is 3. Running out of entries also ends the walk.
    u32 n = MemberCount(e[at].members);
    u32 count = 0;
    u32 j = at + 1;
    while (count < n && j < e.size()) {
        e[j].displayLevel = depth;
        if (e[j].flags & FIELD_HIERARCHICAL) {
            count += MemberCount(e[j].members);
            // The recursive call starts behind j and so answers at least j + 1, which keeps this
            // loop moving forward.
            j = AssignLevels(e, j, depth + 1);
        } else {
            ++count;
            ++j;
        }
    }
    return j;
}

// Levels depend on position order, but the table is stored by name. The work is done on a copy,
// which is sorted by position, given its levels, and sorted back before it is stored.
void AssignDisplayLevels(FieldTablePrivate* p) {
    std::vector<FieldEntry> e(p->entryCount);
    for (u32 i = 0; i < p->entryCount; ++i)
        e[i] = FieldEntryGet(p, i);
    std::sort(e.begin(), e.end(), ByPosition);
    // Entries that no hierarchical set reaches any more would otherwise keep the level of an
    // earlier preparation.
    for (auto& x : e)
        x.displayLevel = 0;
    for (u32 i = 0; i < e.size();) {
        if (e[i].flags & FIELD_HIERARCHICAL)
            i = AssignLevels(e, i, 1);
        else
            ++i;
    }
    // Must come before the entries are put back: name searches rely on this order, and the number
    // index built next stores entry indexes.
    std::sort(e.begin(), e.end(), ByNameFolded);
    for (u32 i = 0; i < p->entryCount; ++i)
        FieldEntryPut(p, i, e[i]);
}

// ---- number index --------------------------------------------------------------------

bool Indexed(const FieldEntry& e) {
    // Hit fields and range fields stay out of the number index, so "#n" never resolves to them.
    if (e.fieldType != FIELD_TYPE_ORDINARY && e.fieldType != FIELD_TYPE_PROVIDER)
        return false;
    return e.firstNumber != 0 || e.lastNumber != 0;  // sets and plain names cover no number
}

// Builds one of two forms, chosen by the highest number: an array with one slot per number, or
// sorted range records. FieldTableResolveVirtual repeats the same test to know which form it
// reads, so the two tests must change together.
void BuildNumberIndex(FieldTablePrivate* p) {
    if (p->numberIndex)
        mmFree(p->numberIndex);
    p->numberIndex = nullptr;
    p->numberIndexCount = 0;
    if (p->highestNumber < FIELD_DIRECT_INDEX_LIMIT) {
        // Numbers run from 0 to the highest one inclusive: a highest number of 40 needs 41 slots.
        // The limit just tested keeps the addition from overflowing.
        u32 slots = p->highestNumber + 1;
        p->numberIndex = mmAlloc(slots * sizeof(u32), MM_SINGLE, kIndexCategory, 0);
        u32* direct = static_cast<u32*>(p->numberIndex);
        for (u32 i = 0; i < slots; ++i)
            direct[i] = FIELD_NO_ENTRY;
        for (u32 i = 0; i < p->entryCount; ++i) {
            FieldEntry e = FieldEntryGet(p, i);
            if (!Indexed(e))
                continue;
            // When several fields cover a number, the first in name order keeps the slot. The test
            // against slots keeps the writes inside the array.
            for (u32 n = e.firstNumber; n <= e.lastNumber && n < slots; ++n)
                if (direct[n] == FIELD_NO_ENTRY)
                    direct[n] = i;
        }
        p->numberIndexCount = slots;
        return;
    }
    std::vector<FieldNumberRange> ranges;
    for (u32 i = 0; i < p->entryCount; ++i) {
        FieldEntry e = FieldEntryGet(p, i);
        if (Indexed(e))
            ranges.push_back({e.firstNumber, e.lastNumber, i});
    }
    // By first number; among equal starts the widest first, so that a walk
    // back from the last start not above a request meets the narrowest.
    std::sort(ranges.begin(), ranges.end(),
              [](const FieldNumberRange& a, const FieldNumberRange& b) {
                  if (a.firstNumber != b.firstNumber)
                      return a.firstNumber < b.firstNumber;
                  return a.lastNumber > b.lastNumber;
              });
    // Room for at least one record is requested even without ranges, because a null index means
    // "not built" to FieldTableResolveVirtual. The count stays 0, so the blank record is never
    // read.
    u32 bytes = static_cast<u32>(std::max<size_t>(1, ranges.size()) * sizeof(FieldNumberRange));
    p->numberIndex = mmAlloc(bytes, MM_SINGLE | MM_ZEROFILL, kIndexCategory, 0);
    if (!ranges.empty())
        std::memcpy(p->numberIndex, ranges.data(), ranges.size() * sizeof ranges[0]);
    p->numberIndexCount = static_cast<u32>(ranges.size());
}

// ---- expansion ----------------------------------------------------------------------

using Element = std::string;

// Answers the usable elements without duplicates, in the table's name order, which Expand needs
// for its forward-only search. sawAny tells a blank list, which means every field, from one whose
// elements were all dropped, which means none.
std::vector<Element> SplitElements(FieldTablePrivate* p, const char* list, bool* sawAny) {
    std::vector<Element> out;
    char element[kElementMax + 1];
    u32 offset = 0;
    *sawAny = false;
    while (list[offset]) {
        u32 before = offset;
        offset += GetFromDelimittedList(element, list + offset, kElementMax);
        // No progress means nothing more can be read; without this exit the loop would never end.
        if (offset == before)
            break;
        if (element[0] == 0)
            continue;
        *sawAny = true;
        char* colon = std::strchr(element, ':');
        // A "#" behind the colon marks a range such as "#5:#9", which stays whole. Otherwise the
        // colon starts a database code: in a table with code "AB", "TI:AB" becomes "TI" and
        // "TI:XY" is dropped. A table without a code accepts any qualifier and just cuts it off.
        if (colon && colon[1] != '#') {
            if (p->databaseCode[0] && ut_stricmp(colon + 1, p->databaseCode) != 0)
                continue;
            *colon = 0;
        }
        if (element[0])
            out.emplace_back(element);
    }
    std::sort(out.begin(), out.end(), [](const Element& a, const Element& b) {
        return ut_stricmp(a.c_str(), b.c_str()) < 0;
    });
    // std::unique compares neighbours only, so it depends on the sort above. The case-blind test
    // makes "ti" and "TI" one element.
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Element& a, const Element& b) {
                              return ut_stricmp(a.c_str(), b.c_str()) == 0;
                          }),
              out.end());
    return out;
}

int CompareNameToEntry(const void* key, const void* element) {
    return ut_stricmp(static_cast<const char*>(key),
                      static_cast<const FieldEntry*>(element)->shortName);
}

// Appends one item; answers the new end (unchanged when memory was refused).
u32 PutItem(FieldTablePrivate* p, u32 end, const FieldLookupItem& item) {
    // Asking for end + 1 items also leaves room for the closing item that GenericFieldLookup
    // writes behind the last one. On refusal this item is left out and the expansion goes on.
    if (!FieldResultReserve(p, end + 1))
        return end;
    p->resultItems[end] = item;
    return end + 1;
}

FieldLookupItem ItemOf(const FieldEntry& e, u32 index) {
    return {index, e.position, e.fieldType, e.firstNumber, e.lastNumber};
}

u32 Expand(FieldTablePrivate* p, const char* list, u32 end, int expand);

// A field set standing for its members: the cached items, or a fresh
// expansion that is then cached in the entry. Only expansions made at the
// top of a list are cached and reused: a set met inside another set stops
// a level earlier, so its items there differ from its items at the top.
u32 ExpandSet(FieldTablePrivate* p, u32 index, const FieldEntry& e, u32 end, int expand) {
    // Expand raises the depth for each element it handles, so it is 1 here exactly when the set
    // was named in the caller's own list.
    bool top = gExpansionDepth == 1;
    if (top && e.expansion) {
        const auto* cached = static_cast<const FieldLookupItem*>(e.expansion);
        for (u32 i = 0; i < e.expansionCount; ++i)
            end = PutItem(p, end, cached[i]);
        return end;
    }
    std::string members = HandleText(e.members);
    u32 newEnd = Expand(p, members.c_str(), end, expand);
    // An expansion that produced nothing is not cached and is tried again next time.
    if (top && newEnd > end) {
        FieldEntry now = FieldEntryGet(p, index);  // the recursion may have cached others
        u32 count = newEnd - end;
        now.expansion = mmAlloc(count * sizeof(FieldLookupItem), MM_SINGLE, kExpansionCategory, 0);
        // The set's items are still the tail of the result at this point. They are copied before
        // the final sort, so duplicates may remain in the cache; the lookup removes them after
        // each replay.
        std::memcpy(now.expansion, p->resultItems + end, count * sizeof(FieldLookupItem));
        now.expansionCount = count;
        FieldEntryPut(p, index, now);
    }
    return newEnd;
}

u32 Expand(FieldTablePrivate* p, const char* list, u32 end, int expand) {
    bool sawAny = false;
    std::vector<Element> elements = SplitElements(p, list, &sawAny);
    // SplitElements never answers an empty element, so this one is the sign for "every field".
    if (elements.empty() && !sawAny)
        elements.emplace_back();
    // Elements and entries share one order, so each search can start behind the last hit: with
    // "AU" found at 3, "TI" is searched from 4. A miss leaves the start where it was.
    u32 searchFrom = 0;
    for (const Element& el : elements) {
        ++gExpansionDepth;
        if (el.empty()) {
            // Field sets appear here as themselves, even when expand is set.
            for (u32 i = 0; i < p->entryCount; ++i)
                end = PutItem(p, end, ItemOf(FieldEntryGet(p, i), i));
        } else if (el[0] == '#') {
            FieldLookupItem item{};
            if (FieldTableResolveVirtual(p, el.c_str(), &item))
                end = PutItem(p, end, item);
        } else if (searchFrom < p->entryCount) {
            int found = 0;
            u32 at = ArrayBsearch(&p->entries, el.c_str(), searchFrom, p->entryCount - searchFrom,
                                  CompareNameToEntry, &found);
            if (found) {
                searchFrom = at + 1;
                FieldEntry e = FieldEntryGet(p, at);
                // If S1 contains S2 and S2 contains S3, looking up "S1" expands S1 at depth 1 and
                // S2 at depth 2, while S3 is met at depth 3 and stays a single item. The limit
                // also ends the recursion for sets that contain each other.
                if (e.members && expand && gExpansionDepth <= 2)
                    end = ExpandSet(p, at, e, end, expand);
                else
                    end = PutItem(p, end, ItemOf(e, at));
            }
        }
        // Must balance the increment on every path, since the counter outlives the call and later
        // lookups would otherwise stop expanding too early.
        --gExpansionDepth;
    }
    return end;
}

bool ItemBefore(const FieldLookupItem& a, const FieldLookupItem& b) {
    if (a.position != b.position)
        return a.position < b.position;
    if (a.entry != b.entry)
        return a.entry < b.entry;
    // Parts of one full text field share entry and position, so their first numbers put them in
    // order.
    return a.firstNumber < b.firstNumber;
}

// Compares the same three keys as ItemBefore, so equal items are neighbours when std::unique runs.
// A field named directly and again through a set thus appears once.
bool ItemSame(const FieldLookupItem& a, const FieldLookupItem& b) {
    return a.position == b.position && a.entry == b.entry && a.firstNumber == b.firstNumber;
}

}  // namespace

// ---- preparation -----------------------------------------------------------------------

void FieldTablePrepare(FieldTablePrivate* p) {
    // Forgets the last name list, because its result may hold outdated entry indexes and
    // positions. Otherwise the next lookup with the same names would answer the old result.
    if (p->lastNames)
        p->lastNames[0] = static_cast<char>(0xFF);
    if (p->hierarchyChanged) {
        p->hierarchyChanged = 0;
        AssignDisplayLevels(p);
    }
    p->prepared = 1;
    if (p->entryCount >= p->capacity)
        FieldResultReserve(p, p->entryCount);
    BuildNumberIndex(p);
    // Cached expansions hold entry indexes and positions too, so they are dropped with every
    // preparation and rebuilt when a set is next expanded.
    for (u32 i = 0; i < p->entryCount; ++i) {
        FieldEntry e = FieldEntryGet(p, i);
        if (!e.expansion && e.expansionCount == 0)
            continue;
        if (e.expansion)
            mmFree(e.expansion);
        e.expansion = nullptr;
        e.expansionCount = 0;
        FieldEntryPut(p, i, e);
    }
}

int FieldTableResolveVirtual(FieldTablePrivate* p, const char* element, FieldLookupItem* item) {
    u32 first = 0, last = 0;
    RangeOf(element, &first, &last);
    // Numbers above the highest are refused without a search. Once a field covers a range the
    // highest number is 0xFFFFFFFF, and this test no longer refuses any number.
    if (first > p->highestNumber || !p->numberIndex)
        return 0;
    u32 entry = FIELD_NO_ENTRY;
    if (p->highestNumber < FIELD_DIRECT_INDEX_LIMIT) {
        if (first < p->numberIndexCount)
            entry = static_cast<const u32*>(p->numberIndex)[first];
    } else {
        const auto* r = static_cast<const FieldNumberRange*>(p->numberIndex);
        u32 n = p->numberIndexCount;
        // hi is the number of ranges starting at or below the request. With 10-90, 10-20 and
        // 30-40, a request for 15 gives hi = 2 and the walk back meets 10-20 first; a request for
        // 50 passes 30-40 and 10-20 and ends at 10-90.
        u32 hi = static_cast<u32>(
            std::upper_bound(r, r + n, first,
                             [](u32 v, const FieldNumberRange& x) { return v < x.firstNumber; }) -
            r);
        for (u32 i = hi; i-- > 0;) {
            // A range that starts exactly at the requested number also matches when the request
            // runs past its end: "#30:#99" finds 30-40.
            if ((first >= r[i].firstNumber && last <= r[i].lastNumber) ||
                first == r[i].firstNumber) {
                entry = r[i].entry;
                break;
            }
        }
    }
    if (entry == FIELD_NO_ENTRY || entry >= p->entryCount)
        return 0;
    FieldEntry e = FieldEntryGet(p, entry);
    item->entry = entry;
    item->position = e.position;
    // Full text items are marked as ranges, so that the record handed out can describe the
    // requested part. The item carries the numbers asked for, not those of the entry.
    item->fieldType = (e.flags & FIELD_FULL_TEXT) ? FIELD_TYPE_RANGE : e.fieldType;
    item->firstNumber = first;
    item->lastNumber = last;
    return 1;
}

// ---- lookup ----------------------------------------------------------------------------

u32 GenericFieldLookup(FieldTableObject_t* table, const char* names, int expand) {
    // The private data is there only while the table is active, so an inactive table answers 0.
    FieldTablePrivate* p = FieldTablePriv(table);
    if (!p)
        return 0;
    if (p->entryCount == 0) {
        p->resultCount = 0;
        return 0;
    }
    // Comes before the comparison with the last names, because preparing invalidates them.
    if (!p->prepared)
        FieldTablePrepare(p);
    if (!names)
        names = "";
    p->currentIndex = 0;
    // The same names, compared without case, and the same expand value leave the previous result
    // in place. Only the current index has been set back.
    if (p->lastNames && static_cast<u8>(p->lastNames[0]) != 0xFF && p->lastExpand == expand &&
        ut_stricmp(p->lastNames, names) == 0)
        return p->resultCount;
    size_t length = std::strlen(names);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) {
        std::memcpy(copy, names, length + 1);
        std::free(p->lastNames);
        p->lastNames = copy;
    } else if (p->lastNames) {
        // Without memory for the copy the lookup still runs. Only the remembered list is marked
        // invalid, so that the next call does not match old names against the new result.
        p->lastNames[0] = static_cast<char>(0xFF);
    }
    p->lastExpand = expand;

    FieldResultReserve(p, p->entryCount);
    std::memset(p->resultItems, 0, (p->entryCount + 1) * sizeof(FieldLookupItem));
    u32 end = Expand(p, names, 0, expand);
    // The result ends with a zeroed item. It is written again after duplicates are removed,
    // because the end has then moved.
    std::memset(&p->resultItems[end], 0, sizeof(FieldLookupItem));
    if (end > 1) {
        std::sort(p->resultItems, p->resultItems + end, ItemBefore);
        end = static_cast<u32>(std::unique(p->resultItems, p->resultItems + end, ItemSame) -
                               p->resultItems);
        std::memset(&p->resultItems[end], 0, sizeof(FieldLookupItem));
    }
    p->resultCount = end;
    return end;
}

u64 VirtualFieldRanger(const char* name) {
    if (!name)
        return 0;
    u32 first = 0, last = 0;
    RangeOf(name, &first, &last);
    // "#5:#9" gives 5 in the low half and 9 in the high half; "#5" gives 5 in both.
    return static_cast<u64>(first) | (static_cast<u64>(last) << 32);
}

void FieldTableResetForTests() {
    gExpansionDepth = 0;
    DatabaseGroupAccessSet(nullptr);
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, FieldTableResetForTests);
