// The local term detail over .TXT, .MTD and the thesaurus field table.
#include "core/dbfiles/termdetail.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/cooker.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/rectext.h"
#include "core/dbfiles/subhead.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kTextCategory = 3;
constexpr u32 kExtent = 4096;
constexpr u32 kKeyMax = 96;
constexpr u32 kValueMax = TD_TEXT_SIZE - 1;  // 119
// Passed whole to the field table's Lookup in DescriptiveFields; the entries it answers are then
// tried in the table's order, so the index of a descriptive field counts just those that hold text
// in the current record.
constexpr const char* kDescriptive = "HN,MS,PI";

// The lists of the current record, built on first use.
enum ListId { kRelateds, kTrees, kRawBroaders, kRawNarrowers, kBroaders, kNarrowers, kLists };

// Lives in the block behind privateHandle, which Create zero-fills: a zero in made, textMade,
// allowable or explodable means "not there yet", and both the cleanup and the build-on-demand code
// rely on that.
struct LocalTermDetailData_t {
    StndBtreeObject_t headings;
    TxtFileObject_t text;
    // Set once the text file object has been created, so that LTDDestroy can clean up after an
    // Open that failed before it.
    u32 textMade;
    u32 positioned;    // the text file stands on the current record
    u32 recordOffset;  // header offset of the current record
    mmHandle fieldTable;
    // An entry may be read as a list after its made flag is set; DropLists clears the flag again
    // when the record changes.
    SArray_t lists[kLists];
    u32 made[kLists];
    // Which tree number SetTree chose, from 0; CopyGroup uses it to find the matching group in the
    // raw broader and narrower lists.
    u32 treeIndex;
    mmHandle allowable;  // NUL-terminated codes, or null
    mmHandle explodable;
    // Kept without an activation of its own: FetchCodes activates it around its use, so the object
    // has to outlive this term detail.
    SubheadingObject_t* subheadings;
    PipeObject_t pipe;
    // The key whose answer is held in found and recordOffset; an empty string means that no answer
    // is kept and the next lookup reads the B-tree.
    char lastKey[TD_TEXT_SIZE];
    u32 found;
    u32 variant;  // the subheading notes' record reader
};

LocalTermDetailData_t* Data(TermDetailObject_t* td) {
    return static_cast<LocalTermDetailData_t*>(mmLock(td->privateHandle));
}

FieldTableObject_t* Table(LocalTermDetailData_t* p) {
    return static_cast<FieldTableObject_t*>(p->fieldTable);
}

// The field of the name in the thesaurus field table (a copy), or false.
bool FieldNamed(LocalTermDetailData_t* p, const char* name, FieldInfo_t* out) {
    // Lookup and Skipto work on the same table object that DescriptiveFields walks, so don't call
    // this inside that walk. The copy lets callers go on using the field after a later Lookup.
    FieldTableObject_t* table = Table(p);
    if (table->Lookup(table, name, 0) != 1)
        return false;
    const FieldInfo_t* f = table->Skipto(table, 0);
    if (!f)
        return false;
    *out = *f;
    return true;
}

// ---- the current record ---------------------------------------------------------------

void DropLists(LocalTermDetailData_t* p) {
    // Activations are run down to zero before each list is destroyed. Clearing the flag makes a
    // second call harmless and lets ReadList create the list anew.
    for (u32 i = 0; i < kLists; ++i) {
        if (!p->made[i])
            continue;
        while (p->lists[i].activations > 0)
            SArrayDeActivate(&p->lists[i]);
        SArrayDestroy(&p->lists[i]);
        p->made[i] = 0;
    }
}

// Forgets what was derived from the current record: lists, codes, pipe text and the remembered
// key. It leaves recordOffset and found alone, so a lookup must set those after calling it, not
// before.
void Reset(LocalTermDetailData_t* p) {
    p->positioned = 0;
    p->treeIndex = 0;
    p->lastKey[0] = 0;
    DropLists(p);
    mmFree(p->allowable);
    mmFree(p->explodable);
    p->allowable = nullptr;
    p->explodable = nullptr;
    PipeHandleReset(&p->pipe, nullptr, 0);
}

// Moves the text file to recordOffset on first need, so a lookup that asks for no heading doesn't
// touch the record. After a failure positioned stays 0 and the next call tries again.
bool Position(LocalTermDetailData_t* p) {
    if (!p->positioned) {
        if (!p->text.SetRecord(&p->text, p->recordOffset, kExtent))
            return false;
        p->positioned = 1;
    }
    return true;
}

// The raw text of the field as read, or an empty string.
std::string ReadRawField(LocalTermDetailData_t* p, const FieldInfo_t& f) {
    std::string raw;
    if (!Position(p))
        return raw;
    Array_t stored{};
    int length = 0;
    p->text.ReadField(&p->text, f.firstNumber, &stored, &length);
    if (length > 0) {
        raw.resize(static_cast<size_t>(length));
        // The second resize cuts the string to the number of bytes really copied, which keeps zero
        // padding out of the text when fewer than length arrive.
        raw.resize(ArrayMemcpyFrom(raw.data(), &stored, 0, static_cast<u32>(length)));
    }
    ArrayDestroy(&stored, 0);
    return raw;
}

// The raw text of the field, or an empty string. A read that failed leaves
// the key unanswered, so that the next lookup of it reads the record again
// instead of serving the lists built empty from the failed read.
std::string RawField(LocalTermDetailData_t* p, const FieldInfo_t& f) {
    OnUnwind forget([&] { p->lastKey[0] = 0; });  // a read refused for good
    std::string raw = ReadRawField(p, f);
    // The test sees any pending error above a warning, even one set before this read. With lastKey
    // empty, LookupKey takes its slow path, whose Reset drops the lists built from the bad read.
    if (LastErrorCode() > ERR_WARNING)
        p->lastKey[0] = 0;
    return raw;
}

// Cooks raw field text: with the value recipe every value starts a
// sentence mark; without it the text is shaped for display.
std::string Cook(const std::string& raw, bool values) {
    // The input array has to stay active until the cooker is done with it, since the cooker is
    // filled from the array. An output length of 0 or less gives an empty string.
    Array_t input{};
    ArrayPtrCreate(&input, 1, nullptr, 0);
    ArrayActivate(&input);
    ArrayMemcpyTo(&input, 0, raw.data(), static_cast<u32>(raw.size()));
    TextfileCooker_t cooker;
    TextfileCookerPtrCreate(&cooker, nullptr, COOK_MODE_NORMAL);
    TextfileCookerActivate(&cooker);
    TextfileCookerSetRecipe(&cooker, values ? COOK_SENTENCES : 0, values ? 2 : 0);
    TextfileCookerFill(&cooker, &input, static_cast<int>(raw.size()));
    Array_t out{};
    int length = 0;
    TextfileCookerCook(&cooker, &out, &length, 0, 0, 0);
    TextfileCookerDeActivate(&cooker);
    std::string cooked;
    if (length > 0) {
        cooked.resize(static_cast<size_t>(length));
        cooked.resize(ArrayMemcpyFrom(cooked.data(), &out, 0, static_cast<u32>(length)));
    }
    ArrayDestroy(&out, 0);
    ArrayDeActivate(&input);
    ArrayDestroy(&input, 0);
    return cooked;
}

// Tests fixed characters rather than calling isspace, so the answer doesn't depend on the locale
// and bytes above 127 are not white space.
bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Splits cooked text at its escape-letter tags into the list: the text
// before the first tag is skipped, each further segment is one value
// (trimmed of white space and ";"); with group ends a segment whose
// trailing white space holds a line end adds an empty slot after its value.
// The list ends at the first empty segment.
void Split(const std::string& cooked, SArray_t* list, bool groupEnds, bool cut) {
    // With group ends, the text "x", tag, "Foo;\n", tag, "Bar" becomes "Foo" in slot 0, an empty
    // slot 1 and "Bar" in slot 2. "x" is dropped because it stands before the first tag. Without
    // group ends the list is just "Foo", "Bar".
    std::vector<std::string> segments;
    bool tagSeen = false;
    std::string current;
    for (size_t i = 0; i < cooked.size(); ++i) {
        if (cooked[i] != static_cast<char>(COOK_ESC)) {
            current += cooked[i];
            continue;
        }
        // An escape that is the last byte reads as code 0, which is no letter, so it is dropped
        // without reading past the end.
        const unsigned char code = i + 1 < cooked.size() ? cooked[i + 1] : 0;
        ++i;
        // Both the escape and its code are already consumed here, so the text on either side of
        // such a mark joins into one value. Codes from 0x80 up are refused even if CharIsAlpha
        // takes them for letters.
        if (!CharIsAlpha(code) || code >= 0x80)
            continue;  // another mark: no value boundary
        if (tagSeen)
            segments.push_back(current);
        tagSeen = true;
        current.clear();
    }
    // The last value has no tag after it to close it, so it is added here; text without a single
    // tag yields no values at all.
    if (tagSeen)
        segments.push_back(current);
    u32 n = 0;
    for (const std::string& s : segments) {
        size_t end = s.size();
        bool lineEnd = false;
        while (end > 0 && (IsWhite(s[end - 1]) || s[end - 1] == ';')) {
            // Remembers a line end anywhere in the trimmed tail, so "Foo;\n " still closes its
            // group although the line end is not the last character.
            lineEnd |= s[end - 1] == '\n';
            --end;
        }
        size_t start = 0;
        while (start < end && IsWhite(s[start]))
            ++start;
        if (start == end)
            break;
        std::string value = s.substr(start, end - start);
        // Cut to 119 characters so that the value and its NUL fit a caller's TD_TEXT_SIZE buffer.
        // FetchCodes turns this off, because its value is a run of codes that may be longer.
        if (cut && value.size() > kValueMax)
            value.resize(kValueMax);
        SArraySet(list, n++, value.c_str());
        // Growing the size without setting the slot leaves it null, which is what CopyGroup takes
        // as the end of a group. The next value goes in after it.
        if (groupEnds && lineEnd)
            SArraySetSize(list, ++n);
    }
}

// Builds list `id` from the field of the name when it is not built yet.
SArray_t* ReadList(LocalTermDetailData_t* p, ListId id, const char* name, bool groupEnds,
                   bool cut) {
    // The id alone decides whether the list is built, not the name or flags, so an id must be used
    // with one field and one way of splitting, apart from the tree lists that FillTreeLists fills
    // itself.
    SArray_t* list = &p->lists[id];
    if (p->made[id])
        return list;
    SArrayPtrCreate(list);
    SArrayActivate(list);
    // Marked as made before the field is read: a missing or empty field leaves an empty list that
    // is not read again for this record. A failed read is undone through lastKey, which RawField
    // clears.
    p->made[id] = 1;
    FieldInfo_t f{};
    if (FieldNamed(p, name, &f)) {
        const std::string raw = RawField(p, f);
        if (!raw.empty())
            Split(Cook(raw, true), list, groupEnds, cut);
    }
    return list;
}

// An empty list `id`, made when needed.
SArray_t* EmptyList(LocalTermDetailData_t* p, ListId id) {
    SArray_t* list = &p->lists[id];
    if (!p->made[id]) {
        SArrayPtrCreate(list);
        SArrayActivate(list);
        p->made[id] = 1;
    }
    // Drops the entries of an earlier tree but keeps the list made and active, so it can be
    // refilled for the tree now selected.
    SArraySetSize(list, 0);
    return list;
}

// The label of a field: its long name; false when the table lacks it.
bool Label(LocalTermDetailData_t* p, const char* name, char* label) {
    if (label)
        label[0] = 0;
    FieldInfo_t f{};
    if (!FieldNamed(p, name, &f))
        return false;
    ThesCopy(label, TD_TEXT_SIZE, f.longName);
    return true;
}

// Copies entry i of the list; answers 0, or the size when i is out of range.
u32 GetEntry(SArray_t* list, u32 i, char* out) {
    // The size of an empty list is itself 0, so a return of 0 doesn't prove that out was written;
    // callers should go by the count first.
    const u32 n = SArrayGetSize(list);
    if (i >= n)
        return n;
    ThesCopy(out, TD_TEXT_SIZE, SArrayOf(list, i));
    return 0;
}

// The heading of the current record: its first "MH" value.
void Heading(LocalTermDetailData_t* p, char* heading) {
    // Reads and cooks the field afresh on each call and keeps no copy. The heading must not be
    // null, which the callers test beforehand; it comes back empty when the field is missing or
    // can't be read.
    heading[0] = 0;
    FieldInfo_t f{};
    if (!FieldNamed(p, "MH", &f))
        return;
    const std::string raw = RawField(p, f);
    if (raw.empty())
        return;
    SArray_t values;
    SArrayPtrCreate(&values);
    SArrayActivate(&values);
    Split(Cook(raw, true), &values, false, true);
    if (SArrayGetSize(&values) > 0)
        ThesCopy(heading, TD_TEXT_SIZE, SArrayOf(&values, 0));
    SArrayDeActivate(&values);
    SArrayDestroy(&values);
}

// ---- lookups ---------------------------------------------------------------------------

// Looks a normalized key up in the heading B-tree; a key looked up last time
// answers as it did then without reading the B-tree.
int LookupKey(LocalTermDetailData_t* p, const char* key, char* heading) {
    // The second test keeps an empty lastKey from matching anything. On a repeated key the lists
    // and codes already built stay in place; any other key starts with Reset, even if it then
    // turns out not to exist.
    if (std::strcmp(key, p->lastKey) != 0 || !p->lastKey[0]) {
        Reset(p);
        p->found = 0;
        BtreeEntry_t e{};
        const int looked =
            p->headings.Lookup(&p->headings, key, static_cast<u32>(std::strlen(key)), nullptr, &e);
        // A lookup that could not read the B-tree (or ran with an error
        // pending, or jumped past this frame) found nothing about the key:
        // it is not kept as the key's answer, or the term would stay without
        // its entry once the file reads again.
        if (LastErrorCode() > ERR_WARNING)
            return 0;
        // Stored before the entry is judged, so a key that is not in the B-tree is remembered as
        // not found and costs no second read. It also has to precede Heading, whose failed read
        // clears it again.
        ThesCopy(p->lastKey, sizeof p->lastKey, key);
        // The entry's own key is compared once more, ignoring case, so an entry for some other key
        // counts as not found.
        if (!looked || !e.key || ut_stricmp(e.key, key) != 0 || !e.value)
            return 0;
        const u8* v = e.value;
        // The offset's top byte comes first and the lower three follow with the lowest first.
        // Bytes 01 34 12 00 in v[1] to v[4] give 0x01001234; v[0] is not used.
        p->recordOffset = (static_cast<u32>(v[1]) << 24) | v[2] | (v[3] << 8) | (v[4] << 16);
        p->found = 1;
    }
    if (!p->found)
        return 0;
    if (heading)
        Heading(p, heading);
    return 1;
}

// Finds a record by its term. The term is cut to the buffer, normalized, and cut again to 96
// characters before the B-tree is asked; a term that normalizes to nothing is not found.
int HeadingLookup(TermDetailObject_t* td, const char*, const char* term, char* heading) {
    LocalTermDetailData_t* p = Data(td);
    if (heading)
        heading[0] = 0;
    char copy[TD_TEXT_SIZE];
    ThesCopy(copy, sizeof copy, term);
    char key[TD_TEXT_SIZE + 2];
    TermNormalize(key, copy, 0);
    if (std::strlen(key) > kKeyMax)
        key[kKeyMax] = 0;
    if (!key[0])
        return 0;
    if (LookupKey(p, key, heading))
        return 1;
    const size_t n = std::strlen(key);
    // A second try without the final hyphen: the key "ABC-" is looked up as "ABC" when it has no
    // entry of its own. A lone "-" is left alone, as it would become an empty key. The shorter key
    // is then the remembered one, so asking for "ABC-" again reads the B-tree again.
    if (n > 1 && key[n - 1] == '-') {
        key[n - 1] = 0;
        return LookupKey(p, key, heading);
    }
    return 0;
}

// The notes' record reader: "#123" makes the record at header offset 123
// current; 0 when it cannot be read.
int OffsetLookup(TermDetailObject_t* td, const char*, const char* text, char* heading) {
    LocalTermDetailData_t* p = Data(td);
    // Done before the text is checked, so even a rejected call drops the lists and text of the
    // earlier record.
    Reset(p);
    if (heading)
        heading[0] = 0;
    if (!text || !text[0])
        return 0;
    // The first character is skipped without being looked at. Text with no digits after it
    // converts to 0, which the next test refuses along with negative offsets and those above
    // 0x7FFFFFFF.
    const long long offset = std::atoll(text + 1);
    if (offset <= 0 || offset > 0x7FFFFFFFll)
        return 0;
    p->recordOffset = static_cast<u32>(offset);
    // The record is reached at once here, unlike in a heading lookup, because no B-tree entry
    // vouches for the offset and the answer depends on whether it can be read.
    if (!Position(p))
        return 0;
    if (heading)
        Heading(p, heading);
    return 1;
}

// ---- fields of the record --------------------------------------------------------------

u32 CountRelateds(TermDetailObject_t* td, char* label) {
    LocalTermDetailData_t* p = Data(td);
    // The label of "FX" wins when the table has both fields; "SA" is asked for only when "FX" is
    // missing. With neither there are no related terms and no list is built.
    if (!Label(p, "FX", label) && !Label(p, "SA", label))
        return 0;
    SArray_t* list = &p->lists[kRelateds];
    if (!p->made[kRelateds]) {
        ReadList(p, kRelateds, "FX", false, true);
        SArray_t see;
        SArrayPtrCreate(&see);
        SArrayActivate(&see);
        FieldInfo_t f{};
        if (FieldNamed(p, "SA", &f)) {
            const std::string raw = RawField(p, f);
            if (!raw.empty())
                Split(Cook(raw, true), &see, false, true);
        }
        const u32 fx = SArrayGetSize(list), sa = SArrayGetSize(&see);
        // When just one of the fields has values, they keep the order of the record. Only when
        // both have some are they sorted, because the merge needs its two inputs in the order of
        // the same comparison.
        if (fx == 0) {
            for (u32 i = 0; i < sa; ++i)
                SArraySet(list, i, SArrayOf(&see, i));
        } else if (sa > 0) {
            SArrayQsort(list, fx, SArrayQcompare);
            SArrayQsort(&see, sa, SArrayQcompare);
            SArrayPtrMerge(list, &see, SArrayQcompare);
        }
        SArrayDeActivate(&see);
        SArrayDestroy(&see);
    }
    return SArrayGetSize(list);
}

u32 GetRelateds(TermDetailObject_t* td, u32 i, char* out) {
    LocalTermDetailData_t* p = Data(td);
    // Called for its side effect of building the list; the count itself is not needed.
    CountRelateds(td, nullptr);
    return GetEntry(&p->lists[kRelateds], i, out);
}

u32 CountTree(TermDetailObject_t* td) {
    return SArrayGetSize(ReadList(Data(td), kTrees, "MN", false, true));
}

// Selects the tree that broaders and narrowers refer to. Lists already filled for another tree are
// not refreshed here: count the broaders or narrowers after this and before getting them. Answers
// the number of trees if i is out of range, 0 if no label is wanted or the table lacks "NR1", else
// the label's length.
u32 SetTree(TermDetailObject_t* td, u32 i, char* tree, char* label) {
    LocalTermDetailData_t* p = Data(td);
    SArray_t* trees = ReadList(p, kTrees, "MN", false, true);
    const u32 n = SArrayGetSize(trees);
    if (i >= n)
        return n;
    p->treeIndex = i;
    ThesCopy(tree, TD_TEXT_SIZE, SArrayOf(trees, i));
    if (!label)
        return 0;
    label[0] = 0;
    FieldInfo_t f{};
    if (!FieldNamed(p, "NR1", &f))
        return 0;
    // The long name serves as a template for the position, counted from 1: "Tree %d of %d" with i
    // = 0 and n = 3 becomes "Tree 1 of 3", and 11 is returned.
    return TermDetailFillLabel(label, f.longName, i + 1, n);
}

u32 CountPlain(TermDetailObject_t* td, char* label, ListId id, const char* name) {
    LocalTermDetailData_t* p = Data(td);
    if (label && !Label(p, name, label))
        return 0;
    return SArrayGetSize(ReadList(p, id, name, false, true));
}

// Copies the group of the current tree from a list with group ends.
void CopyGroup(LocalTermDetailData_t* p, SArray_t* raw, SArray_t* to) {
    // For the raw list A, B, null, C, null and tree 1, the first loop passes A, B and the null and
    // stops at C; the second copies C and ends at the next null. A tree index beyond the last
    // group leaves at equal to n, so nothing is copied.
    const u32 n = SArrayGetSize(raw);
    u32 at = 0;
    for (u32 skipped = 0; skipped < p->treeIndex && at < n; ++at)
        if (!SArrayOf(raw, at))
            ++skipped;
    for (u32 k = 0; at < n; ++at) {
        const char* value = SArrayOf(raw, at);
        if (!value)
            break;
        SArraySet(to, k++, value);
    }
}

// Both tree variants fill both lists of the current tree.
void FillTreeLists(TermDetailObject_t* td) {
    // The raw lists keep the groups of all trees and are read once per record; the two result
    // lists are emptied and refilled on each call. Filling both together means that a count of one
    // also readies the other for its getter.
    LocalTermDetailData_t* p = Data(td);
    SArray_t* broaders = EmptyList(p, kBroaders);
    SArray_t* narrowers = EmptyList(p, kNarrowers);
    CopyGroup(p, ReadList(p, kRawBroaders, "BR1", true, true), broaders);
    CopyGroup(p, ReadList(p, kRawNarrowers, "NR1", true, true), narrowers);
}

// The codes of a subheading field, or those the subheading table finds
// valid for the term's tree numbers.
mmHandle FetchCodes(LocalTermDetailData_t* p, const char* name) {
    FieldInfo_t f{};
    if (FieldNamed(p, name, &f)) {
        const std::string raw = RawField(p, f);
        if (!raw.empty()) {
            SArray_t values;
            SArrayPtrCreate(&values);
            SArrayActivate(&values);
            Split(Cook(raw, true), &values, false, false);
            mmHandle text = nullptr;
            // Only the first value is taken. Removing it from the list passes its memory to the
            // caller, so it outlives the list destroyed below and is freed later by Reset or
            // LTDDestroy.
            if (SArrayGetSize(&values) > 0 && SArrayOf(&values, 0))
                text = SArrayRemove(&values, 0);
            SArrayDeActivate(&values);
            SArrayDestroy(&values);
            if (text)
                return text;
        }
    }
    if (!p->subheadings)
        return nullptr;
    SubheadingObject_t* sh = p->subheadings;
    // Reached when the field is missing, empty or unreadable. The activation lasts just for this
    // call, and codes stays null if nothing is handed back.
    sh->Activate(sh);
    mmHandle codes = nullptr;
    LocalSubheadingGetValid(sh, ReadList(p, kTrees, "MN", false, true), &codes);
    sh->DeActivate(sh);
    return codes;
}

u32 CodeCount(mmHandle text) {
    // Codes are two characters each with nothing between them, so "ABCDEF" holds three; an odd
    // character at the end is not counted.
    return text ? static_cast<u32>(std::strlen(static_cast<const char*>(mmLock(text)))) / 2 : 0;
}

// Writes three bytes including the NUL: i = 1 in "ABCDEF" gives "CD". With an index out of range,
// or no codes fetched, out stays as it was.
void CodeAt(mmHandle text, u32 i, char* out) {
    if (!out || i >= CodeCount(text))
        return;
    const char* codes = static_cast<const char*>(mmLock(text));
    out[0] = codes[2 * i];
    out[1] = codes[2 * i + 1];
    out[2] = 0;
}

// Counts the descriptive fields with text in the record, or stops at the wanted one and copies it
// out. If the table gives HN, MS, PI and HN is empty, wanted = 1 passes MS and stops at PI with a
// result of 2. A result above wanted thus means found, which LTDSetDescriptiveField tests.
u32 DescriptiveFields(LocalTermDetailData_t* p, u32 wanted, FieldInfo_t* out) {
    if (!Position(p))
        return 0;
    FieldTableObject_t* table = Table(p);
    const u32 n = table->Lookup(table, kDescriptive, 0);
    u32 present = 0;
    for (u32 i = 0; i < n; ++i) {
        const FieldInfo_t* f = table->Skipto(table, i);
        int next = 0;
        if (!f || p->text.GetSize(&p->text, f->firstNumber, &next) == 0)
            continue;
        if (present++ == wanted && out) {
            *out = *f;
            return present;
        }
    }
    return present;
}

}  // namespace

// ---- exported operations -----------------------------------------------------------------

void LTDActivate(TermDetailObject_t* td) {
    // Nested activations are only counted; the first one opens the readers and makes the text
    // pipe. The pipe is created anew each time because the last deactivation destroys it.
    if (!CoreFirstActivation(&td->activations))
        return;
    LocalTermDetailData_t* p = Data(td);
    td->privateData = p;
    Table(p)->Activate(Table(p));
    p->text.Activate(&p->text);
    p->headings.Activate(&p->headings);
    PipeEmptyPtrCreate(&p->pipe);
    td->textPipe = &p->pipe;
    p->pipe.Activate(&p->pipe);
}

void LTDDeActivate(TermDetailObject_t* td) {
    if (td->activations == 0 || !CoreLastDeactivation(&td->activations))
        return;
    LocalTermDetailData_t* p = Data(td);
    p->text.DeActivate(&p->text);
    p->headings.DeActivate(&p->headings);
    // Reset has to run while the pipe still exists, since it empties it. It also drops the
    // remembered key, so the first lookup after a new activation reads the B-tree.
    Reset(p);
    // Activations that users of the pipe still hold are dropped as well, so a pointer taken from
    // textPipe is of no use after this.
    while (p->pipe.activations > 0)
        p->pipe.DeActivate(&p->pipe);
    p->pipe.Destroy(&p->pipe);
    td->textPipe = nullptr;
    Table(p)->DeActivate(Table(p));
    td->privateData = nullptr;
}

// Also cleans up an object that Open left half made. Clearing privateHandle at the end makes a
// repeated call do nothing. The term detail's own block is not freed here; that is left to whoever
// holds its handle.
void LTDDestroy(TermDetailObject_t* td) {
    if (!td->privateHandle)
        return;
    while (td->activations > 0)
        LTDDeActivate(td);
    LocalTermDetailData_t* p = Data(td);
    DropLists(p);
    mmFree(p->allowable);
    mmFree(p->explodable);
    if (p->textMade)
        p->text.Destroy(&p->text);
    CoreHandleDestroy<FieldTableObject_t>(p->fieldTable);
    p->headings.Destroy(&p->headings);
    mmFree(td->privateHandle);
    td->privateHandle = nullptr;
}

int LTDLookup(TermDetailObject_t* td, const char* reserved, const char* term, char* heading) {
    return Data(td)->variant ? OffsetLookup(td, reserved, term, heading)
                             : HeadingLookup(td, reserved, term, heading);
}

void LTDGetTerm(TermDetailObject_t* td, char* heading) {
    if (heading)
        Heading(Data(td), heading);
}

u32 LTDCountRelateds(TermDetailObject_t* td, char* label) {
    return CountRelateds(td, label);
}
u32 LTDGetRelateds(TermDetailObject_t* td, u32 i, char* out) {
    return GetRelateds(td, i, out);
}
u32 LTDCountTree(TermDetailObject_t* td) {
    return CountTree(td);
}
u32 LTDSetTree(TermDetailObject_t* td, u32 i, char* tree, char* label) {
    return SetTree(td, i, tree, label);
}
// This and the other plain operations stay in use when the field table has no "MN" field: the
// values of the whole field are listed, with no regard to a selected tree.
u32 LTDCountBroaders(TermDetailObject_t* td, char* label) {
    return CountPlain(td, label, kBroaders, "BR1");
}
u32 LTDCountNarrowers(TermDetailObject_t* td, char* label) {
    return CountPlain(td, label, kNarrowers, "NR1");
}
u32 LTDCountTreeBroaders(TermDetailObject_t* td, char* label) {
    if (label && !Label(Data(td), "BR1", nullptr))
        return 0;
    // Refilled on each count, which is what makes the list follow a tree newly chosen with
    // SetTree; the matching getter fills it only when it was never made.
    FillTreeLists(td);
    return SArrayGetSize(&Data(td)->lists[kBroaders]);
}
u32 LTDCountTreeNarrowers(TermDetailObject_t* td, char* label) {
    if (label && !Label(Data(td), "NR1", nullptr))
        return 0;
    FillTreeLists(td);
    return SArrayGetSize(&Data(td)->lists[kNarrowers]);
}
u32 LTDGetBroaders(TermDetailObject_t* td, u32 i, char* out) {
    return GetEntry(ReadList(Data(td), kBroaders, "BR1", false, true), i, out);
}
u32 LTDGetNarrowers(TermDetailObject_t* td, u32 i, char* out) {
    return GetEntry(ReadList(Data(td), kNarrowers, "NR1", false, true), i, out);
}
u32 LTDGetTreeBroaders(TermDetailObject_t* td, u32 i, char* out) {
    LocalTermDetailData_t* p = Data(td);
    if (!p->made[kBroaders])
        FillTreeLists(td);
    return GetEntry(&p->lists[kBroaders], i, out);
}
u32 LTDGetTreeNarrowers(TermDetailObject_t* td, u32 i, char* out) {
    LocalTermDetailData_t* p = Data(td);
    if (!p->made[kNarrowers])
        FillTreeLists(td);
    return GetEntry(&p->lists[kNarrowers], i, out);
}

// The codes are fetched here and kept until the record changes. The getter doesn't fetch them, so
// this count has to be called first for each record. When nothing was found the next call tries
// again.
u32 LTDCountAllowableSubheading(TermDetailObject_t* td) {
    LocalTermDetailData_t* p = Data(td);
    if (!p->allowable)
        p->allowable = FetchCodes(p, "AQ");
    return CodeCount(p->allowable);
}

u32 LTDCountExplodableSubheading(TermDetailObject_t* td) {
    LocalTermDetailData_t* p = Data(td);
    if (!p->explodable)
        p->explodable = FetchCodes(p, "EQ");
    // The call for "EQ" already falls back on the subheading table, so the "AQ" field is consulted
    // only when both of those gave nothing.
    if (!p->explodable)
        p->explodable = FetchCodes(p, "AQ");
    return CodeCount(p->explodable);
}

void LTDGetAllowableSubheading(TermDetailObject_t* td, u32 i, char* out) {
    CodeAt(Data(td)->allowable, i, out);
}

void LTDGetExplodableSubheading(TermDetailObject_t* td, u32 i, char* out) {
    CodeAt(Data(td)->explodable, i, out);
}

u32 LTDCountDescriptiveField(TermDetailObject_t* td) {
    return DescriptiveFields(Data(td), 0xFFFFFFFF, nullptr);
}

void LTDSetDescriptiveField(TermDetailObject_t* td, u32 i, char* label) {
    LocalTermDetailData_t* p = Data(td);
    if (label)
        label[0] = 0;
    FieldInfo_t f{};
    // An index beyond the fields present leaves the pipe with the text it had before.
    if (DescriptiveFields(p, i, &f) <= i)
        return;
    ThesCopy(label, TD_TEXT_SIZE, f.longName);
    const std::string cooked = Cook(RawField(p, f), false);
    if (cooked.empty()) {
        PipeHandleReset(&p->pipe, nullptr, 0);
        return;
    }
    // One byte more than the text for the NUL, which the pipe's length leaves out: a text of 5
    // characters takes 6 bytes and is handed over with length 5. The block goes to the pipe with
    // the call below, so it is not freed here.
    mmHandle text = mmAlloc(static_cast<u32>(cooked.size() + 1), MM_SINGLE, kTextCategory, 0);
    std::memcpy(mmLock(text), cooked.c_str(), cooked.size() + 1);
    PipeHandleResetGift(&p->pipe, text, static_cast<u32>(cooked.size()));
}

void LocalTermDetailSetSubheadObject(TermDetailObject_t* td, SubheadingObject_t* sh) {
    if (!td->privateHandle || !sh)
        return;
    // Activated around the question about tree information and released again. A subheading object
    // without it is not taken, and one set earlier then stays in use.
    sh->Activate(sh);
    if (LocalSubheadingHasTreeInfo(sh))
        Data(td)->subheadings = sh;
    sh->DeActivate(sh);
}

// Fills in at most two numbers without passing the template to printf, so a field name with odd
// percent signs can't make it read arguments that aren't there. "%ld of %d" with 2 and 5 gives "2
// of 5". The result is cut to the label size, and the length returned is that after the cut.
u32 TermDetailFillLabel(char* out, const char* templ, u32 first, u32 second) {
    std::string text;
    u32 filled = 0;
    for (const char* c = templ ? templ : ""; *c; ++c) {
        if (*c != '%') {
            text += *c;
            continue;
        }
        if (c[1] == '%') {
            text += '%';
            ++c;
            continue;
        }
        const char* q = c + 1;
        if (*q == 'l')
            ++q;
        // A third number mark, or one of another kind, fails this test; its percent sign is then
        // copied as it stands and the characters after it follow as plain text.
        if (filled < 2 && (*q == 'd' || *q == 'u' || *q == 'i')) {
            text += std::to_string(filled++ == 0 ? first : second);
            c = q;
            continue;
        }
        text += *c;
    }
    ThesCopy(out, TD_TEXT_SIZE, text.c_str());
    return static_cast<u32>(std::strlen(out));
}

// ---- creation ------------------------------------------------------------------------------

namespace {

// Activation is not even counted: the null term detail holds nothing to open or release, and its
// textPipe stays null throughout.
void NullLife(TermDetailObject_t*) {}
int NullLookup(TermDetailObject_t*, const char*, const char*, char* heading) {
    if (heading)
        heading[0] = 0;
    return 0;
}
void NullText(TermDetailObject_t*, char* out) {
    if (out)
        out[0] = 0;
}
u32 NullCount(TermDetailObject_t*) {
    return 0;
}
u32 NullCountLabel(TermDetailObject_t*, char* label) {
    if (label)
        label[0] = 0;
    return 0;
}
u32 NullGet(TermDetailObject_t*, u32, char*) {
    return 0;
}
void NullGetCode(TermDetailObject_t*, u32, char*) {}
void NullSetDescriptive(TermDetailObject_t*, u32, char* label) {
    if (label)
        label[0] = 0;
}
u32 NullSetTree(TermDetailObject_t*, u32, char*, char* label) {
    if (label)
        label[0] = 0;
    return 0;
}

// Without a thesaurus text the term detail finds nothing and has no text.
constexpr TermDetailObject_t kNullTermDetail = {
    NullLife,
    NullLife,
    NullLife,
    NullLookup,
    NullText,
    NullCountLabel,
    NullGet,
    NullCount,
    NullGetCode,
    NullCount,
    NullGetCode,
    NullCount,
    NullSetDescriptive,
    nullptr,  // textPipe
    NullCount,
    NullSetTree,
    NullCountLabel,
    NullGet,
    NullCountLabel,
    NullGet,
    nullptr,
    nullptr,
    0,
};

// The text pipe is set while the term detail is active. With an "MN"
// field, Create switches broaders and narrowers to the tree numbers.
constexpr TermDetailObject_t kLocalTermDetail = {
    LTDActivate,
    LTDDeActivate,
    LTDDestroy,
    LTDLookup,
    LTDGetTerm,
    LTDCountRelateds,
    LTDGetRelateds,
    LTDCountAllowableSubheading,
    LTDGetAllowableSubheading,
    LTDCountExplodableSubheading,
    LTDGetExplodableSubheading,
    LTDCountDescriptiveField,
    LTDSetDescriptiveField,
    nullptr,  // textPipe
    LTDCountTree,
    LTDSetTree,
    LTDCountBroaders,
    LTDGetBroaders,
    LTDCountNarrowers,
    LTDGetNarrowers,
    nullptr,
    nullptr,
    0,
};

// The thesaurus field table: the ":33" image, or an empty table when it
// cannot be loaded; null with the error set when it is damaged.
mmHandle LoadFieldTable(ConfigObject_t* config, const char* path) {
    u32 size = 0;
    mmHandle image = VXLoadFile(path, kCategory, 1, &size);
    if (!image)
        return GenericFieldTableCreate(nullptr, nullptr);
    char code[32] = "";
    ConfigGetItemText(config, CFG_L01_CODE, code, sizeof code);
    mmHandle table = LocalFieldTableCreate(image, nullptr, nullptr, code, nullptr);
    // Freed whether or not the table could be made; a null table goes back to Open, which passes
    // it on as a failure.
    mmFree(image);
    return table;
}

// On failure it returns at once and leaves what was already made in place; Create then calls
// LTDDestroy to release it.
bool Open(LocalTermDetailData_t* p, ConfigObject_t* config, bool variant) {
    p->variant = variant ? 1 : 0;
    if (!TxtFilePtrCreate(&p->text, ThesSetting(config, CFG_34_THESAURUS_TEXT), nullptr, 0))
        return false;
    p->textMade = 1;
    // The offset reader finds its records without the B-tree, so it can be created when the
    // headings setting is absent.
    if (!variant) {
        const char* headings = ThesSetting(config, CFG_37_THESAURUS_HEADINGS);
        if (!headings) {
            SetError(ERR_SETTING_MISSING, CFG_37_THESAURUS_HEADINGS);
            return false;
        }
        StndBtreePtrCreate(&p->headings, headings, BTREE_KIND_TERM);
        // The creation's outcome is read from the error state, so an error already pending here
        // also counts as failure.
        if (LastErrorCode() > ERR_WARNING)
            return false;
    }
    const char* fields = ThesSetting(config, CFG_33_THESAURUS_FIELD_TABLE);
    if (!fields) {
        SetError(ERR_SETTING_MISSING, CFG_33_THESAURUS_FIELD_TABLE);
        return false;
    }
    p->fieldTable = LoadFieldTable(config, fields);
    return p->fieldTable != nullptr;
}

mmHandle Create(ConfigObject_t* config, bool variant) {
    ConfigActivate(config);
    TermDetailObject_t* td = nullptr;
    // A missing text setting is not an error: the caller gets a working object that finds nothing,
    // while a null handle means that creation failed.
    if (!ThesSetting(config, CFG_34_THESAURUS_TEXT)) {
        mmHandle handle = CoreHandleCreate(&td, kNullTermDetail, kCategory);
        ConfigDeActivate(config);
        return handle;
    }
    mmHandle handle = CoreHandleCreate(&td, kLocalTermDetail, kCategory);
    td->privateHandle =
        mmAlloc(sizeof(LocalTermDetailData_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LocalTermDetailData_t* p = Data(td);
    std::memset(p, 0, sizeof *p);
    // Empty forms of the B-tree and the pipe come first, so that LTDDestroy has a valid B-tree
    // object to destroy even if Open fails before opening the real one.
    StndBtreeEmptyPtrCreate(&p->headings);
    PipeEmptyPtrCreate(&p->pipe);
    const bool ok = Open(p, config, variant) && LastErrorCode() <= ERR_WARNING;
    if (ok) {
        FieldInfo_t mn{};
        // The term detail is not active yet, so the table gets an activation of its own for this
        // one question.
        Table(p)->Activate(Table(p));
        if (FieldNamed(p, "MN", &mn)) {
            // Replaced in this object alone. Counts and getters have to be switched together,
            // since the tree getters expect the group of one tree in lists that the plain ones
            // fill with the whole field.
            td->CountBroaders = LTDCountTreeBroaders;
            td->CountNarrowers = LTDCountTreeNarrowers;
            td->GetBroaders = LTDGetTreeBroaders;
            td->GetNarrowers = LTDGetTreeNarrowers;
        }
        Table(p)->DeActivate(Table(p));
        ConfigStoreNumericValue(config, CFG_BANG04_TERM_DETAIL, 1);
    }
    ConfigDeActivate(config);
    if (!ok) {
        // Destroy releases the contents and mmFree the object itself, in this order because the
        // first still needs the object.
        LTDDestroy(td);
        mmFree(handle);
        return nullptr;
    }
    return handle;
}

}  // namespace

mmHandle LocalTermDetailCreate(ConfigObject_t* config) {
    return Create(config, false);
}

// Lookups on this object take a record offset such as "#123" instead of a term; the other
// operations then work on that record as usual.
mmHandle SubheadTermDetailCreate(ConfigObject_t* config) {
    return Create(config, true);
}
