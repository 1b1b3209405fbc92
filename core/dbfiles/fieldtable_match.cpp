// Field matching: predicates over field records, and the members list of a
// field set written as a field-qualified term list.
#include <cstring>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/mm.h"

namespace {

constexpr u32 kTextCategory = 3;

bool IsFullText(const FieldInfo_t* r) {
    return (r->flags & FIELD_FULL_TEXT) != 0;
}

// Pseudo-fields ("*LHM") start with an asterisk; hit fields may too.
bool NotPseudo(const FieldInfo_t* r) {
    return r->fieldType == FIELD_TYPE_HIT || r->shortName[0] != '*';
}

// The full-text flag overrides the rest: a field carrying it is refused even if it is also
// showable, printable or downloadable. Otherwise one of the three flags is enough.
bool Displayable(const FieldInfo_t* r) {
    return !IsFullText(r) &&
           (r->flags & (FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE)) != 0;
}

}  // namespace

int FieldMatchEvery(const FieldInfo_t*, int) {
    return 1;
}

int FieldMatchEveryRef(const FieldInfo_t* r, int) {
    return IsFullText(r) ? 0 : 1;
}

int FieldMatchEverySortable(const FieldInfo_t* r, int) {
    return (r->flags & FIELD_SORTABLE) ? 1 : 0;
}

int FieldMatchEveryFreeText(const FieldInfo_t* r, int) {
    return (r->indexType == 1 || r->indexType == 3) ? 1 : 0;
}

int FieldMatchDisplayableFields(const FieldInfo_t* r, int) {
    return Displayable(r) ? 1 : 0;
}

int FieldMatchEveryDisplayable(const FieldInfo_t* r, int) {
    return Displayable(r) ? 1 : 0;
}

// Stricter than FieldMatchEverySortable, which tests the flag alone: here a pseudo-field is
// dropped unless it is a hit field.
int FieldMatchSortableFields(const FieldInfo_t* r, int) {
    return NotPseudo(r) && (r->flags & FIELD_SORTABLE) ? 1 : 0;
}

int FieldMatchDisplayableIndexes(const FieldInfo_t* r, int) {
    return NotPseudo(r) && (r->flags & FIELD_DISPLAYABLE_INDEX) ? 1 : 0;
}

// Sizes the result first, then copies the list, closing a member at each comma. With members
// "a,b", suffix "X" and quote set, room is 4 + 4 + 4 = 12 bytes, which exactly holds "a:X","b:X"
// with its quotes and terminating zero. The caller owns the returned block.
mmHandle FieldExpandApplicationDefined(const FieldInfo_t* record, const char* suffix, int quote) {
    if (!record || !record->members)
        return nullptr;
    const char* list = static_cast<const char*>(record->members);
    u32 size = mmGetSize(record->members);
    // The search is bounded by the block's size, so a list that fills its block without a
    // terminating zero is still read correctly.
    const void* nul = std::memchr(list, 0, size);
    u32 length = nul ? static_cast<u32>(static_cast<const char*>(nul) - list) : size;
    u32 members = 1;
    for (u32 i = 0; i < length; ++i)
        members += list[i] == ',';
    u32 suffixLength = suffix ? static_cast<u32>(std::strlen(suffix)) : 0;

    u64 room = static_cast<u64>(length) + 1;
    if (suffix)
        room += static_cast<u64>(members) * (suffixLength + 1);
    if (quote)
        room += 2ull * members;
    // The sum is kept in 64 bits so that this test sees the true size before it is narrowed for
    // mmAlloc.
    if (room > 0x7FFFFFFF)
        return nullptr;
    mmHandle h = mmAlloc(static_cast<u32>(room), MM_SINGLE, kTextCategory, 0);
    char* out = static_cast<char*>(h);

    // Closes the member written so far: ":" and the suffix, then the quote.
    auto close = [&] {
        if (suffixLength > 0) {
            *out++ = ':';
            std::memcpy(out, suffix, suffixLength);
            out += suffixLength;
        }
        if (quote)
            *out++ = '"';
    };
    if (quote)
        *out++ = '"';
    for (u32 i = 0; i < length; ++i) {
        if (list[i] == ',') {
            close();
            *out++ = ',';
            if (quote)
                *out++ = '"';
        } else {
            *out++ = list[i];
        }
    }
    // No comma follows the last member, so it is closed here; an empty list counts as one empty
    // member.
    close();
    *out = 0;
    return h;
}
