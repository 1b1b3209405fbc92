// Field limits of search nodes: the field-number ranges a subtree is
// evaluated under.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/util.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

namespace {

constexpr u32 kCategory = 4;
// The longest alias taken from a list; the buffers add one byte for the terminator.
constexpr u32 kAliasEntry = 13;

// The size includes the terminating zero, so the block can be read back as a C string. The caller
// owns the handle.
mmHandle CopyText(const std::string& text) {
    mmHandle h = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(h, text.c_str(), text.size() + 1);
    return h;
}

// The position of the name in a comma list of aliases, or -1.
int AliasPosition(const char* list, const char* name) {
    int position = 0;
    for (const char* at = list; *at;) {
        char entry[kAliasEntry + 1];
        const u32 used = GetFromDelimittedList(entry, at, kAliasEntry);
        // An entry that consumes nothing would leave the loop standing in place, so it ends the
        // list. So does an empty entry: names behind it are not reached.
        if (used == 0 || !entry[0])
            break;
        if (ut_stricmp(entry, name) == 0)
            return position;
        at += used;
        ++position;
    }
    return -1;
}

// The entry of the list at the position ("" when the list is shorter).
std::string AliasAt(const char* list, int position) {
    for (const char* at = list; *at;) {
        char entry[kAliasEntry + 1];
        const u32 used = GetFromDelimittedList(entry, at, kAliasEntry);
        if (used == 0 || !entry[0])
            break;
        // Counts down to the wanted entry: position 2 passes two entries and returns the third.
        if (position-- == 0)
            return entry;
        at += used;
    }
    return "";
}

// A name listed in "D62" or "D67" stands for the entry of "D70" at the same
// place of its list.
std::string Aliased(const LocalSEState_t* context, const char* name) {
    // All three lists are needed; without any one of them the name stays as it is.
    if (!context || !context->aliases[0] || !context->aliases[1] || !context->aliases[2])
        return name;
    const char* replacement = static_cast<const char*>(mmLock(context->aliases[2]));
    for (int k = 0; k < 2; ++k) {
        const int at = AliasPosition(static_cast<const char*>(mmLock(context->aliases[k])), name);
        // The first list that holds the name decides. If the replacement list is too short for
        // that place, the name is kept and the second list is not tried.
        if (at >= 0) {
            std::string to = AliasAt(replacement, at);
            return to.empty() ? std::string(name) : to;
        }
    }
    return name;
}

// Whether a field starting at `low` lies inside the enclosing limit. Inside
// a range, not only at its start: neighbouring fields join into one range.
bool InEnclosing(const SNodeLimitInfo_t* enclosing, u32 low) {
    const u32* r = static_cast<const u32*>(mmLock(enclosing->ranges));
    for (u32 i = 0; i < enclosing->rangeCount; ++i) {
        if (low >= r[2 * i] && low <= r[2 * i + 1])
            return true;
    }
    return false;
}

}  // namespace

// Resolves the names to field numbers, keeps those inside the enclosing limit and stores them as
// sorted, disjoint ranges. The old content of out is overwritten, not freed, so a limit still in
// use must be destroyed first.
void SNodeLimitInfoCreate(LocalSEState_t* context, SNodeLimitInfo_t* out,
                          FieldTableObject_t* fields, const SNodeLimitInfo_t* enclosing,
                          const char* const* entries, u32 count) {
    *out = SNodeLimitInfo_t{};
    if (count == 0 || !fields)
        return;
    std::string joined;
    for (u32 i = 0; i < count; ++i) {
        if (entries[i])
            joined += Aliased(context, entries[i]) + ",";
    }
    std::vector<std::pair<u32, u32>> ranges;
    std::string kept;
    // The field table stays active until the loop is done; a return added in between would skip
    // DeActivate.
    fields->Activate(fields);
    const u32 matched = fields->Lookup(fields, joined.c_str(), 1);
    for (u32 i = 0; i < matched; ++i) {
        const FieldInfo_t* f = fields->Skipto(fields, i);
        if (!f)
            continue;
        const u32 low = f->firstNumber;
        // A last number below the first counts as a single field: first 7, last 0 gives 7 to 7.
        const u32 high = f->lastNumber >= low ? f->lastNumber : low;
        // Depends on the number of matches, before the enclosing limit drops any.
        if (matched == 1) {
            out->singleFieldKind = f->indexType == 2 ? 1 : 0;
            out->singleFieldAttribute = f->flags & FIELD_BIT8;
        }
        // Null means no enclosing limit, while one passed without ranges rejects every field.
        if (enclosing && !(enclosing->rangeCount && InEnclosing(enclosing, low)))
            continue;
        ranges.emplace_back(low, high);
        kept += std::string(f->shortName) + ",";
    }
    fields->DeActivate(fields);
    // Decoders take the ranges in ascending order; neighbours join.
    std::sort(ranges.begin(), ranges.end());
    std::vector<u32> merged;
    for (const auto& [low, high] : ranges) {
        const size_t n = merged.size();
        // 3-3, 4-6 and 10-12 become 3-6 and 10-12. The sum is taken in 64 bits because a high end
        // of 0xFFFFFFFF would wrap to 0.
        if (n && static_cast<u64>(merged[n - 1]) + 1 >= low) {
            // A range may lie within the previous one: 1-9 followed by 2-3 stays 1-9.
            merged[n - 1] = std::max(merged[n - 1], high);
            continue;
        }
        merged.push_back(low);
        merged.push_back(high);
    }
    // The reset also clears the single-field values the loop may have set.
    if (merged.empty()) {
        *out = SNodeLimitInfo_t{};
        return;
    }
    out->rangeCount = static_cast<u32>(merged.size() / 2);
    out->ranges = mmAlloc(static_cast<u32>(merged.size() * sizeof(u32)), MM_SINGLE, kCategory, 0);
    std::memcpy(out->ranges, merged.data(), merged.size() * sizeof(u32));
    // Under an enclosing limit these are the short names of the kept fields, otherwise the
    // requested names after alias replacement.
    out->names = CopyText(enclosing ? kept : joined);
}

// Duplicates both blocks, so that each limit can be destroyed on its own. The destination's
// earlier handles are not freed.
void SNodeLimitInfoCopy(SNodeLimitInfo_t* destination, const SNodeLimitInfo_t* source) {
    *destination = *source;
    if (source->rangeCount == 0) {
        destination->names = nullptr;
        destination->ranges = nullptr;
        return;
    }
    destination->names = source->names ? mmDuplicate(source->names) : nullptr;
    destination->ranges = source->ranges ? mmDuplicate(source->ranges) : nullptr;
}

void SNodeLimitInfoDestroy(SNodeLimitInfo_t* limit) {
    if (!limit)
        return;
    // The reset that follows drops the freed handles, so a second call cannot free them again.
    mmFree(limit->names);
    mmFree(limit->ranges);
    *limit = SNodeLimitInfo_t{};
}

bool SNodeLimitAccepts(const SNodeLimitInfo_t* limit, u32 field) {
    // No ranges means no limit. Otherwise both ends of a range belong to it.
    if (limit->rangeCount == 0)
        return true;
    const u32* r = static_cast<const u32*>(mmLock(limit->ranges));
    for (u32 i = 0; i < limit->rangeCount; ++i) {
        if (field >= r[2 * i] && field <= r[2 * i + 1])
            return true;
    }
    return false;
}

// Returns 1 for equal and 0 for different, unlike memcmp. Null equals a limit without ranges;
// names and single-field values are not compared.
int SNodeLimitInfoCompare(const SNodeLimitInfo_t* a, const SNodeLimitInfo_t* b) {
    const u32 na = a ? a->rangeCount : 0;
    const u32 nb = b ? b->rangeCount : 0;
    if (na != nb)
        return 0;
    if (na == 0)
        return 1;
    // Comparing bytes is enough because creation sorts and joins the ranges, giving equal field
    // sets the same form.
    return std::memcmp(mmLock(a->ranges), mmLock(b->ranges), na * 2 * sizeof(u32)) == 0 ? 1 : 0;
}

std::string SNodeLimitNames(const SNodeLimitInfo_t* limit) {
    if (!limit || !limit->names)
        return "";
    std::string names = static_cast<const char*>(mmLock(limit->names));
    // Stored names end in a comma: "A,B," is returned as "A,B".
    while (!names.empty() && names.back() == ',')
        names.pop_back();
    return names;
}
