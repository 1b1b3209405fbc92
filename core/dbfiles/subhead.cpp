// The local subheading table over .SBH.
#include "core/dbfiles/subhead.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dbfiles/subhead_internal.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"

namespace {

// Builds an in-memory table of subheadings from one file image and answers lookups by code, load
// position or name, plus a cursor walk. Load parses the image into items, adds the age group's
// entries, then sorts the items by code and builds a name index that points into that order. A
// lookup sets the cursor and filter that Next then follows, and both record which item's note the
// note pipe should read. This walk and note state lives in the shared SubheadingData_t, so a table
// carries one walk at a time, and a new lookup disturbs the previous one.
constexpr u32 kCategory = 1;
constexpr u32 kTextCategory = 3;
constexpr u32 kRecordHead = 9;
constexpr u32 kGroupSlot = 39;

SubheadingData_t* Data(SubheadingObject_t* sh) {
    return static_cast<SubheadingData_t*>(mmLock(sh->privateHandle));
}

SubheadItem_t* Items(SubheadingData_t* p) {
    return static_cast<SubheadItem_t*>(mmLock(p->items));
}

SubheadKey_t* Keys(SubheadingData_t* p) {
    return static_cast<SubheadKey_t*>(mmLock(p->keys));
}

// ---- loading ---------------------------------------------------------------------------

// The name as the table keeps it: upper case, "-" as a blank.
void TakeName(char* out, const u8* text, u32 length) {
    // Longer names are cut so that the closing NUL always fits.
    const u32 n = length < SUBHEAD_NAME_SIZE - 1 ? length : SUBHEAD_NAME_SIZE - 1;
    for (u32 i = 0; i < n; ++i)
        out[i] = text[i] == '-' ? ' ' : static_cast<char>(CharToUpper(text[i]));
    out[n] = 0;
}

void TakeText(char* out, u32 size, const u8* text, u32 length) {
    ThesCopyN(out, size, reinterpret_cast<const char*>(text), length);
}

// Makes an item of one record; false for a type the table does not know.
bool MakeItem(SubheadItem_t* it, const u8* r, u32 loadIndex, bool nursing) {
    std::memset(it, 0, sizeof *it);
    // The lengths are used unchecked here: ReadRecords has already verified that the header, name
    // and tree bytes lie inside the image.
    const u32 nameLength = r[0], treeLength = r[1];
    const u32 type = r[8];
    it->loadIndex = loadIndex;
    TakeName(it->name, r + kRecordHead, nameLength);
    // The top byte is widened to u32 before the shift, since shifting it as an int could reach the
    // sign bit.
    const u32 note = r[4] | (r[5] << 8) | (r[6] << 16) | (static_cast<u32>(r[7]) << 24);
    switch (type) {
        case 0:
            it->flags = SUBHEAD_ALL | SUBHEAD_TOPICAL;
            ThesCopy(it->code, sizeof it->code, "*AT");
            // The name from the file is replaced by a fixed one, whereas the "none" entry below
            // keeps the name it was read with.
            ThesCopy(it->name, sizeof it->name,
                     nursing ? "ALL TOPICAL SUBHEADINGS" : "ALL SUBHEADINGS");
            break;
        case 1:
            it->flags = SUBHEAD_NONE | SUBHEAD_TOPICAL;
            ThesCopy(it->code, sizeof it->code, "*NT");
            break;
        case 2:
        case 3:
            it->flags = SUBHEAD_REAL | SUBHEAD_TOPICAL | (type == 3 ? SUBHEAD_AGE : 0);
            // A zero second byte marks a one-character code, so only one byte is copied.
            ThesCopyN(it->code, sizeof it->code, reinterpret_cast<const char*>(r + 2),
                      r[3] ? 2 : 1);
            if (type == 2 || !nursing)
                it->noteOffset = note;
            break;
        default:
            return false;
    }
    // Only the flag changes here. Whether the table gets a separate age group depends on type 3
    // records, which ReadRecords notes on its own.
    if (nursing && std::strncmp(it->name, "IN ", 3) == 0)
        it->flags |= SUBHEAD_AGE;
    if (treeLength != 0) {
        const u8* tree = r + kRecordHead + nameLength;
        // The first NUL splits the two prefix texts. With the 6 bytes "A1C", NUL, "B2", allowed is
        // 3 characters long and excluded gets 6 - 3 - 1 = 2. Without a NUL all bytes are allowed
        // prefixes and excluded stays empty.
        const void* nul = std::memchr(tree, 0, treeLength);
        const u32 allowed = nul ? static_cast<u32>(static_cast<const u8*>(nul) - tree) : treeLength;
        TakeText(it->allowed, sizeof it->allowed, tree, allowed);
        if (nul && allowed + 1 < treeLength)
            TakeText(it->excluded, sizeof it->excluded, tree + allowed + 1,
                     treeLength - allowed - 1);
        it->hasTreeInfo = 1;
    }
    return true;
}

// Ignores case, as CompareCodeKey does; the binary search in Lookup relies on both using the same
// order.
int CompareCodes(const void* a, const void* b) {
    return ut_stricmp(static_cast<const SubheadItem_t*>(a)->code,
                      static_cast<const SubheadItem_t*>(b)->code);
}

int CompareKeyNames(const void* a, const void* b) {
    return TermCompare(static_cast<const SubheadKey_t*>(a)->name,
                       static_cast<const SubheadKey_t*>(b)->name);
}

// Appends a copy of the item with another code, flags and name.
void AppendCopy(SubheadingData_t* p, u32 from, const char* code, u32 flags, const char* name) {
    // Taken by value, so the source item stays as it was. The caller must have left room in the
    // array: ReadRecords allocates two spare items for this.
    SubheadItem_t copy = Items(p)[from];
    ThesCopy(copy.code, sizeof copy.code, code);
    copy.flags = flags;
    // Continues the file order, so an added entry can also be looked up by its position.
    copy.loadIndex = p->count;
    if (name)
        ThesCopy(copy.name, sizeof copy.name, name);
    Items(p)[p->count++] = copy;
}

// A linear, case-sensitive search, because Load calls it before the items are sorted. Answers
// p->count when no item has the code.
u32 FindCode(SubheadingData_t* p, const char* code) {
    for (u32 i = 0; i < p->count; ++i)
        if (std::strcmp(Items(p)[i].code, code) == 0)
            return i;
    return p->count;
}

// Reads the records of the image into the items; answers false on damage.
bool ReadRecords(SubheadingData_t* p, const u8* image, u32 size, bool nursing, bool* age) {
    u32 records = 0;
    for (u32 at = 0; at < size;) {
        // The header size is tested first: it keeps the unsigned subtraction from wrapping and
        // ensures that both length bytes can be read.
        if (size - at < kRecordHead ||
            size - at - kRecordHead < static_cast<u32>(image[at]) + image[at + 1])
            return false;
        at += kRecordHead + image[at] + image[at + 1];
        ++records;
    }
    // Two more for the age group's entries.
    p->items =
        mmAlloc((records + 2) * sizeof(SubheadItem_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    p->count = 0;
    for (u32 at = 0; at < size; at += kRecordHead + image[at] + image[at + 1]) {
        SubheadItem_t* it = &Items(p)[p->count];
        // The count grows only after a record is accepted, so a refused one stays outside the
        // table while those before it remain.
        if (!MakeItem(it, image + at, p->count, nursing))
            return false;
        *age |= image[at + 8] == 3;
        p->hasTreeInfo |= it->hasTreeInfo;
        ++p->count;
    }
    return true;
}

// Sorts the items by code and makes the name index.
void Index(SubheadingData_t* p) {
    // The items must reach their final order before the keys are made, because each key stores a
    // position in that order.
    ut_qsort(Items(p), sizeof(SubheadItem_t), p->count, CompareCodes);
    // One extra key keeps the allocation from being of size zero when the table is empty.
    p->keys = mmAlloc((p->count + 1) * sizeof(SubheadKey_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    for (u32 i = 0; i < p->count; ++i) {
        SubheadKey_t& k = Keys(p)[i];
        ThesCopy(k.name, sizeof k.name, Items(p)[i].name);
        k.item = i;
    }
    ut_qsort(Keys(p), sizeof(SubheadKey_t), p->count, CompareKeyNames);
}

void Load(SubheadingData_t* p, const char* path, bool nursing) {
    u32 size = 0;
    // Read before loading, so that only an error already pending from earlier work is preserved;
    // one raised by the load itself does not count as pending.
    const u32 before = LastErrorCode();
    mmHandle image = VXLoadFile(path, kCategory, 1, &size);
    bool age = false;
    if (!image || size == 0) {
        if (before <= ERR_WARNING)
            SetError(NATIVE_ERR_IO, path);
    } else if (!ReadRecords(p, static_cast<const u8*>(mmLock(image)), size, nursing, &age)) {
        KV_CORRUPT(THES_ERR_DAMAGED, "subheading records", path);
    }
    mmFree(image);
    // After a failed read there may be no array yet. Index and the lookups lock it even with a
    // count of 0, so one is made.
    if (!p->items)
        p->items = mmAlloc(2 * sizeof(SubheadItem_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    p->groups = 1;
    // The age entries are derived from the "*AT" and "*NT" items with new codes and flags. This
    // has to happen before Index, which sorts them in and gives them keys.
    if (age) {
        p->groups = 2;
        const u32 all = FindCode(p, "*AT"), none = FindCode(p, "*NT");
        if (all < p->count)
            AppendCopy(p, all, "*AA", SUBHEAD_ALL | SUBHEAD_AGE, "ALL AGE SUBHEADINGS");
        if (none < p->count)
            AppendCopy(p, none, "*NA", SUBHEAD_NONE | SUBHEAD_AGE, nullptr);
    }
    Index(p);
}

// ---- lookups ---------------------------------------------------------------------------

void FillOut(SubheadingData_t* p, u32 position, SubheadResult_t* out) {
    const SubheadItem_t& it = Items(p)[position];
    // The note state follows every item handed out, even when the caller passes no result.
    // Clearing noteSource makes the pipe drop the source of the previous note.
    p->noteCode[0] = 0;
    ThesCopy(p->noteCode, sizeof p->noteCode, it.code);
    p->noteOffset = it.noteOffset;
    p->noteSource = nullptr;
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    ThesCopy(out->code, sizeof out->code, it.code);
    out->flags = it.flags;
    ThesCopy(out->name, sizeof out->name, it.name);
    // The entries for all and none leave the normalized name empty, as the result was zeroed
    // above.
    if (it.flags & SUBHEAD_REAL) {
        char normalized[SUBHEAD_NAME_SIZE + 2];
        TermNormalize(normalized, it.name, 0);
        ThesCopy(out->normalized, sizeof out->normalized, normalized);
    }
}

// Chooses the walk of a found item and fills out (Lookup's steps 4 and 5).
int Found(SubheadingData_t* p, u32 position, SubheadResult_t* out) {
    p->cursor = position;
    // An "all" entry starts a walk: its own flags become the filter, and the cursor returns to the
    // start so that Next scans the table from there. Any other item sets filter 0, which makes
    // Next end at once.
    if (Items(p)[position].flags & SUBHEAD_ALL) {
        p->filter = Items(p)[position].flags;
        p->cursor = 0;
    } else {
        p->filter = 0;
    }
    if (p->count > 0)
        FillOut(p, p->cursor, out);
    return 1;
}

// The whole table: the walk goes over every item. The item handed out by
// the lookup is not handed out again by the walk.
int WholeTable(SubheadingData_t* p, SubheadResult_t* out) {
    p->cursor = 0;
    p->filter = kWalkEvery;
    // Without a result to fill, nothing has been handed out, so the cursor stays at 0 and Next
    // begins with the first item. The answer is 1 even for an empty table.
    if (p->count > 0 && out) {
        FillOut(p, 0, out);
        p->cursor = 1;
    }
    return 1;
}

int CompareCodeKey(const void* key, const void* item) {
    return ut_stricmp(static_cast<const char*>(key), static_cast<const SubheadItem_t*>(item)->code);
}

int CompareNameKey(const void* key, const void* item) {
    return TermCompare(static_cast<const char*>(key), static_cast<const SubheadKey_t*>(item)->name);
}

// Null text selects the whole table, a leading backslash a load position, anything else a code in
// any case. For example "\3" finds the item with loadIndex 3, wherever sorting has put it.
int Lookup(SubheadingObject_t* sh, const char*, const char* text, SubheadResult_t* out) {
    SubheadingData_t* p = Data(sh);
    if (!text)
        return WholeTable(p, out);
    if (text[0] == '\\') {
        // Text that is not a number reads as 0 and so selects the first record of the file.
        const long index = std::atol(text + 1);
        for (u32 i = 0; i < p->count; ++i)
            if (static_cast<long>(Items(p)[i].loadIndex) == index)
                return Found(p, i, out);
        p->cursor = p->count;
        return 0;
    }
    int found = 0;
    const u32 at =
        ut_bsearch(text, Items(p), sizeof(SubheadItem_t), 0, p->count, CompareCodeKey, &found);
    // A miss moves the cursor but leaves the filter of the previous lookup in place.
    if (!found) {
        p->cursor = at;
        return 0;
    }
    return Found(p, at, out);
}

int LookupNormalized(SubheadingObject_t* sh, const char*, const char* name, SubheadResult_t* out) {
    SubheadingData_t* p = Data(sh);
    if (!name)
        return WholeTable(p, out);
    // No stored name is this long, and the limit also bounds what is normalized into the fixed
    // buffer below. A miss in this function leaves the cursor and filter untouched.
    if (std::strlen(name) >= SUBHEAD_NAME_SIZE)
        return 0;
    char normalized[SUBHEAD_NAME_SIZE + 2];
    TermNormalize(normalized, name, 0);
    int found = 0;
    const u32 at =
        ut_bsearch(normalized, Keys(p), sizeof(SubheadKey_t), 0, p->count, CompareNameKey, &found);
    if (!found)
        return 0;
    // The search position counts in the name index; Found needs the position in the items, which
    // the key holds.
    return Found(p, Keys(p)[at].item, out);
}

int Next(SubheadingObject_t* sh, SubheadResult_t* out) {
    SubheadingData_t* p = Data(sh);
    if (p->cursor >= p->count)
        return 0;
    if (p->filter == 0) {
        p->cursor = p->count;
        return 0;
    }
    if (p->filter != kWalkEvery) {
        // "All" items are skipped explicitly because the filter contains their flag too and would
        // match them. With "*AA", "*AT", "*NA", "*NT", "DT" and the filter of "*AT", the first two
        // are skipped as "all" entries and "*NA" for lacking the topical flag, so "*NT" and then
        // "DT" are delivered.
        while (p->cursor < p->count && ((Items(p)[p->cursor].flags & SUBHEAD_ALL) ||
                                        (Items(p)[p->cursor].flags & p->filter) == 0))
            ++p->cursor;
        if (p->cursor >= p->count)
            return 0;
    }
    FillOut(p, p->cursor, out);
    ++p->cursor;
    return 1;
}

// ---- life -------------------------------------------------------------------------------

void Activate(SubheadingObject_t* sh) {
    // Activations nest: only the first sets up the note pipe, and only the last DeActivate takes
    // it down.
    if (!CoreFirstActivation(&sh->activations))
        return;
    SubheadingData_t* p = Data(sh);
    sh->privateData = p;
    SubheadNotePipeInit(&p->notePipe, p);
    sh->notePipe = &p->notePipe;
    p->notePipe.Activate(&p->notePipe);
}

void DeActivate(SubheadingObject_t* sh) {
    if (sh->activations == 0 || !CoreLastDeactivation(&sh->activations))
        return;
    SubheadingData_t* p = Data(sh);
    p->notePipe.DeActivate(&p->notePipe);
    sh->notePipe = nullptr;
    sh->privateData = nullptr;
}

void Destroy(SubheadingObject_t* sh) {
    // The null handle left by an earlier Destroy makes a second call do nothing.
    if (!sh->privateHandle)
        return;
    // Outstanding activations are unwound first, since the active pipe lives inside the data freed
    // below.
    while (sh->activations > 0)
        DeActivate(sh);
    SubheadingData_t* p = Data(sh);
    // The note readers work over noteConfig, so they are released before it is destroyed.
    SubheadNoteRelease(p);
    mmFree(p->items);
    mmFree(p->keys);
    if (p->noteConfig) {
        ConfigDestroy(p->noteConfig);
        mmFree(p->noteConfig);
    }
    mmFree(sh->privateHandle);
    sh->privateHandle = nullptr;
}

void NullLife(SubheadingObject_t*) {}
int NullLookup(SubheadingObject_t*, const char*, const char*, SubheadResult_t*) {
    return 0;
}
int NullNext(SubheadingObject_t*, SubheadResult_t*) {
    return 0;
}

// Without a subheading table nothing is found and there is no note.
constexpr SubheadingObject_t kNullTable = {
    NullLife, NullLife, NullLife, NullLookup, NullLookup, NullNext, nullptr, nullptr, nullptr, 0,
};
// The note pipe is set while the table is active.
constexpr SubheadingObject_t kLocalTable = {
    Activate, DeActivate, Destroy, Lookup, LookupNormalized, Next, nullptr, nullptr, nullptr, 0,
};

// The configuration items the note readers need, copied: the table outlives
// the database that made it when databases share it.
mmHandle NoteConfiguration(ConfigObject_t* config) {
    auto* copy = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(copy);
    for (const char* tag :
         {CFG_34_THESAURUS_TEXT, CFG_33_THESAURUS_FIELD_TABLE, CFG_L01_CODE, CFG_54_VOLUME}) {
        const char* value = ThesSetting(config, tag);
        // The length includes the closing NUL. Settings the database lacks are left out of the
        // copy.
        if (value)
            ConfigStoreItem(copy, tag, value, static_cast<u32>(std::strlen(value) + 1));
    }
    ConfigDeActivate(copy);
    return copy;
}

bool IsNursing(ConfigObject_t* config) {
    char code[32] = "";
    ConfigGetItemText(config, CFG_L01_CODE, code, sizeof code);
    // Only the family's length is compared, so a code such as "NUxx" matches as well.
    return ut_strnicmp(code, SUBHEAD_NURSING_FAMILY,
                       static_cast<u32>(std::strlen(SUBHEAD_NURSING_FAMILY))) == 0;
}

// Whether the tree number begins with one of the run-together prefixes.
bool MatchesPrefixes(const char* tree, const char* prefixes) {
    for (const char* at = prefixes; *at;) {
        // Starting one character on guarantees progress. "C1.2D3" splits into "C1.2" and "D3"; the
        // number "C1.25.7" matches the first, as the comparison goes by characters and not by
        // whole tree levels.
        const char* end = at + 1;
        while (*end && (CharIsDigit(static_cast<u8>(*end)) || *end == '.'))
            ++end;
        const u32 n = static_cast<u32>(end - at);
        if (ut_strnicmp(tree, at, n) == 0 && std::strlen(tree) >= n)
            return true;
        at = end;
    }
    return false;
}

}  // namespace

mmHandle LocalSubheadingCreate(ConfigObject_t* config) {
    ConfigActivate(config);
    SubheadingObject_t* sh = nullptr;
    const char* path = ThesSetting(config, CFG_32_SUBHEADINGS);
    if (!path) {
        mmHandle handle = CoreHandleCreate(&sh, kNullTable, kCategory);
        // Only the group count is stored here; the group names item is not written for a null
        // table.
        ConfigStoreNumericValue(config, CFG_D08_SUBHEADING_GROUPS, 0);
        ConfigDeActivate(config);
        return handle;
    }
    mmHandle handle = CoreHandleCreate(&sh, kLocalTable, kCategory);
    sh->privateHandle = mmAlloc(sizeof(SubheadingData_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    SubheadingData_t* p = Data(sh);
    std::memset(p, 0, sizeof *p);
    // Set before loading, because the family changes how records are read.
    p->nursing = IsNursing(config) ? 1 : 0;
    p->noteConfig = static_cast<ConfigObject_t*>(NoteConfiguration(config));
    Load(p, path, p->nursing != 0);
    LocalSubheadingStoreGroups(sh, config);
    ConfigDeActivate(config);
    return handle;
}

void LocalSubheadingStoreGroups(SubheadingObject_t* sh, ConfigObject_t* config) {
    ConfigActivate(config);
    // A null private handle is how the null table is recognised, here and in the functions below.
    if (!sh->privateHandle) {
        ConfigStoreNumericValue(config, CFG_D08_SUBHEADING_GROUPS, 0);
        ConfigDeActivate(config);
        return;
    }
    SubheadingData_t* p = Data(sh);
    ConfigStoreNumericValue(config, CFG_D08_SUBHEADING_GROUPS, p->groups);
    char names[2 * kGroupSlot];
    std::memset(names, ' ', sizeof names);
    // The copied lengths, 8 and 4, include the NUL; the rest of each 39-byte slot stays blank. The
    // stored size is 39 bytes for one group and 78 for two.
    std::memcpy(names, "Topical", 8);
    std::memcpy(names + kGroupSlot, "Age", 4);
    ConfigStoreItem(config, CFG_D47_SUBHEADING_GROUPS, names,
                    p->groups == 2 ? 2 * kGroupSlot : kGroupSlot);
    ConfigDeActivate(config);
}

u32 LocalSubheadingGetValid(SubheadingObject_t* sh, SArray_t* trees, mmHandle* codes) {
    // Cleared first, so the caller sees null on every path that answers 0.
    if (codes)
        *codes = nullptr;
    if (!sh->privateHandle || !trees)
        return 0;
    SubheadingData_t* p = Data(sh);
    std::string valid;
    SArrayActivate(trees);
    const u32 n = SArrayGetSize(trees);
    for (u32 i = 0; i < p->count; ++i) {
        const SubheadItem_t& it = Items(p)[i];
        if (it.flags & (SUBHEAD_ALL | SUBHEAD_NONE))
            continue;
        // Age subheadings need no tree match, so the loop over the numbers is skipped for them.
        bool ok = (it.flags & SUBHEAD_AGE) != 0;
        for (u32 t = 0; t < n && !ok && it.allowed[0]; ++t) {
            const char* tree = SArrayOf(trees, t);
            // Both tests apply to the same number. With allowed "C" and excluded "C4", the number
            // "C4.1" fails, but "C5" in the same list still makes the subheading valid.
            ok = tree && MatchesPrefixes(tree, it.allowed) &&
                 !(it.excluded[0] && MatchesPrefixes(tree, it.excluded));
        }
        if (ok) {
            // A one-character code is padded with a NUL, so each code takes exactly two bytes and
            // the count is the size divided by 2.
            char code[3] = {it.code[0], it.code[0] ? it.code[1] : '\0', 0};
            valid.append(code, 2);
        }
    }
    SArrayDeActivate(trees);
    if (valid.empty())
        return 0;
    if (codes) {
        *codes = mmAlloc(static_cast<u32>(valid.size() + 1), MM_SINGLE, kTextCategory, 0);
        // Copied by size and not as a string, because padded codes put NULs inside the text.
        std::memcpy(mmLock(*codes), valid.c_str(), valid.size() + 1);
    }
    return static_cast<u32>(valid.size() / 2);
}

int LocalSubheadingHasTreeInfo(SubheadingObject_t* sh) {
    return sh->privateHandle ? static_cast<int>(Data(sh)->hasTreeInfo) : 0;
}
