/*
 * Sorts the records of a supplier by a list of fields and maps sorted positions back to the
 * supplier's record numbers. The sort order text is resolved through the database's field table
 * into sort items; a sort then reads one key per item from each record, orders the records in
 * memory and keeps just their numbers in the index array. Mapping a position goes through that
 * array, or straight to the supplier while nothing is sorted. The operations share one SorterState
 * behind the object's private handle. Sort fields have to be set before sorting, since a sort
 * without items only empties the index.
 */
#include "core/search/recsort.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/array.h"
#include "core/runtime/callback.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/unwind.h"
#include "core/runtime/util.h"
#include "core/search/recsupply.h"
#include "core/search/virtualdb.h"

namespace {

constexpr u32 SORTER_CATEGORY = 1;
constexpr u32 NUMERIC_WIDTH = 13;
constexpr u32 MAX_ARTICLES_BYTES = 512;

// One field to sort by. A name in the sort order that the field table resolves to several fields
// yields one item for each, side by side and with the same group number.
struct SortItem_t {
    char name[FIELD_SHORT_NAME_SIZE];  // the whole short name
    char direction;                    // 'a' or 'd'
    u32 numeric;                       // 1: the field's data type is numeric
    u32 group;                         // 0, or the sort item's number + 1
};

// Direction and group are copied from the sort item, so that SortsBefore can work from two records
// alone.
struct SortKey_t {
    char text[RECSORT_KEY_SIZE + 1];
    char direction;
    u32 group;
    u32 missing;  // 1: the record lacks the field
};

// The keys stand in the order of the sort items, so the same position in two records refers to the
// same field.
struct SortRecord {
    u32 number;  // the supplier's record number
    std::vector<SortKey_t> keys;
};

// The sorter owns the supplier, the index and the items, and SorterDestroy releases them. The
// database and the callback are borrowed and have to outlive their use here.
struct SorterState {
    mmHandle supplierHandle;
    RERecordSupplierObject_t* supplier;
    VirtualDatabase_t* database;
    mmHandle callback;
    Array_t index;  // u32: the supplier record number of each sorted position
    u32 sorted;     // 0: not sorted
    mmHandle items;
    u32 itemCount;
};

SorterState* State(RecordSorterObject_t* s) {
    return static_cast<SorterState*>(mmLock(s->privateHandle));
}

const SortItem_t* Items(SorterState* st) {
    return st->items ? static_cast<const SortItem_t*>(mmLock(st->items)) : nullptr;
}

// Keeps the supplier (and so the database's components) active for one
// operation; activations nest, so an active sorter changes nothing.
class SupplierAccess {
  public:
    explicit SupplierAccess(SorterState* st) : supplier_(st->supplier) {
        supplier_->Activate(supplier_);
    }
    ~SupplierAccess() { supplier_->DeActivate(supplier_); }
    SupplierAccess(const SupplierAccess&) = delete;
    SupplierAccess& operator=(const SupplierAccess&) = delete;

  private:
    RERecordSupplierObject_t* supplier_;
};

// ---- the sort order text -------------------------------------------------------

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && ut_isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && ut_isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// Splits one item "NAME [letter]" into its name (the first word) and its
// direction letter (the first character of the second word, or 0).
void SplitItem(const std::string& item, std::string* name, char* letter) {
    size_t end = 0;
    while (end < item.size() && !ut_isspace(static_cast<unsigned char>(item[end])))
        ++end;
    *name = item.substr(0, end);
    std::string rest = Trimmed(item.substr(end));
    *letter =
        rest.empty() ? 0 : static_cast<char>(CharToLower(static_cast<unsigned char>(rest[0])));
}

// Replaces the sort items. A null text, or one whose names match no field, leaves none. The index
// is not touched, so an earlier order stays in force until the next sort.
void ParseSortOrder(SorterState* st, const char* text) {
    mmFree(st->items);
    st->items = nullptr;
    st->itemCount = 0;
    if (!text)
        return;
    VirtualDatabase_t* db = st->database;
    db->Activate(db);
    FieldTableObject_t* table = db->fieldTable;
    table->Activate(table);
    std::vector<SortItem_t> items;
    // The direction carries over to later items until another letter changes it: in "AU d,TI,PY a"
    // both AU and TI sort descending and PY ascending. A letter other than d means ascending.
    char direction = 'a';
    std::string spec = text;
    u32 number = 0;
    // The number also advances for empty items, as it is part of the loop's step. For "A,B" the
    // start moves from 0 to 2 to 4, which is past the size of 3 and ends the loop.
    for (size_t at = 0; at <= spec.size(); ++number) {
        size_t comma = spec.find(',', at);
        if (comma == std::string::npos)
            comma = spec.size();
        std::string name;
        char letter = 0;
        SplitItem(Trimmed(spec.substr(at, comma - at)), &name, &letter);
        at = comma + 1;
        if (letter)
            direction = letter == 'd' ? 'd' : 'a';
        if (name.empty())
            continue;
        u32 n = table->Lookup(table, name.c_str(), 1);
        for (u32 i = 0; i < n; ++i) {
            const FieldInfo_t* f = table->Skipto(table, i);
            if (!f)
                continue;
            SortItem_t item{};
            // item is zero-filled: the name stays terminated.
            std::memcpy(item.name, f->shortName, strnlen(f->shortName, FIELD_SHORT_NAME_SIZE - 1));
            item.direction = direction;
            item.numeric = f->dataType == FIELD_DATA_NUMERIC ? 1 : 0;
            // One is added so that the first item's group differs from 0, which means no group. If
            // the second name matches three fields, all three get group 2.
            item.group = n > 1 ? number + 1 : 0;
            items.push_back(item);
        }
    }
    table->DeActivate(table);
    db->DeActivate(db);
    if (items.empty())
        return;
    const u32 bytes = static_cast<u32>(items.size() * sizeof(SortItem_t));
    st->items = mmAlloc(bytes, MM_SINGLE, SORTER_CATEGORY, 0);
    std::memcpy(mmLock(st->items), items.data(), bytes);
    st->itemCount = static_cast<u32>(items.size());
}

// ---- keys ---------------------------------------------------------------------

// The articles of "D48" (NUL-terminated words ending with an empty word), or
// "a", "an", "the".
std::vector<std::string> Articles(ConfigObject_t* config) {
    u32 length = ConfigGetItemLength(config, CFG_D48_SORT_ARTICLES);
    if (length == 0 || length == CONFIG_NO_ITEM)
        return {"a", "an", "the"};
    // The extra zero byte ends the last word even when the item fills the buffer or was cut at
    // MAX_ARTICLES_BYTES.
    std::vector<char> raw(std::min(length, MAX_ARTICLES_BYTES) + 1, '\0');
    ConfigGetItem(config, CFG_D48_SORT_ARTICLES, raw.data(), static_cast<u32>(raw.size() - 1));
    std::vector<std::string> out;
    // Steps from word to word: "a", NUL, "an", NUL, NUL gives words at 0 and 2, and the empty word
    // at 5 ends the list.
    for (size_t at = 0; at < raw.size() - 1 && raw[at] != '\0';) {
        std::string word = raw.data() + at;
        out.push_back(word);
        at += word.size() + 1;
    }
    return out;
}

// Removes everything before the first character that CharIsAlnum accepts; a text without one
// becomes empty.
void DropLeadingPunctuation(std::string* s) {
    size_t k = 0;
    while (k < s->size() && !CharIsAlnum(static_cast<unsigned char>((*s)[k])))
        ++k;
    s->erase(0, k);
}

// The key text of a field's text: leading punctuation and a leading article
// dropped, numbers right-aligned.
std::string KeyText(std::string text, bool dropArticles, bool numeric,
                    const std::vector<std::string>& articles) {
    // Punctuation goes first so that an opening quote cannot hide the article: a quoted "The
    // Heart" is compared by its first word The and ends up starting with Heart.
    DropLeadingPunctuation(&text);
    if (dropArticles) {
        size_t blank = text.find(' ');
        std::string first = text.substr(0, blank);
        for (const std::string& article : articles) {
            if (!article.empty() && ut_stricmp(first.c_str(), article.c_str()) == 0) {
                // A text that consists of the article alone has no blank and becomes empty.
                size_t rest = blank == std::string::npos ? text.size() : blank;
                while (rest < text.size() && text[rest] == ' ')
                    ++rest;
                text.erase(0, rest);
                DropLeadingPunctuation(&text);
                // One article at most is dropped: "The A Team" becomes "A Team".
                break;
            }
        }
    }
    // Zeros on the left make a text comparison follow numeric order: "9" and "10" both become 13
    // characters long, and 09 at the end sorts before 10. Texts of 13 or more characters stay as
    // they are.
    if (numeric && text.size() <= NUMERIC_WIDTH - 1)
        text.insert(0, NUMERIC_WIDTH - text.size(), '0');
    return text;
}

// The first RECSORT_KEY_SIZE bytes of the selected field's text.
std::string FieldText(RecordExtractorObject_t* re) {
    char buffer[RECSORT_KEY_SIZE + 1] = {};
    PipeObject_t* pipe = re->recordPipe;
    u32 n = pipe ? pipe->Read(pipe, 0, buffer, RECSORT_KEY_SIZE) : 0;
    // The length is capped before it serves as an index. The returned string ends at the first
    // NUL, even if the pipe delivered more.
    buffer[std::min(n, RECSORT_KEY_SIZE)] = '\0';
    return buffer;
}

// What stays the same for all records of one sort, gathered once so that the configuration is not
// read again for each record.
struct KeyContext {
    RecordExtractorObject_t* re;
    const SortItem_t* items;
    u32 itemCount;
    bool articlesAlways;  // ":67" is 0
    std::vector<std::string> articles;
};

SortRecord ReadRecord(const KeyContext& k, u32 number) {
    SortRecord r;
    r.number = number;
    r.keys.resize(k.itemCount);
    for (u32 i = 0; i < k.itemCount; ++i) {
        SortKey_t& key = r.keys[i];
        key.direction = k.items[i].direction;
        key.group = k.items[i].group;
        int index = 0;
        // Selects the field whose text FieldText then reads through the record pipe, so the two
        // calls must keep this order.
        const FieldInfo_t* f = k.re->SkiptoField(k.re, k.items[i].name, &index);
        if (!f) {
            key.missing = 1;
            continue;
        }
        bool drop = k.articlesAlways || (f->flags & FIELD_REMOVE_ARTICLES) != 0;
        std::string text = KeyText(FieldText(k.re), drop, k.items[i].numeric == 1, k.articles);
        // Longer texts are cut to the key size. The resize above zero-filled the keys, and the
        // copy never reaches the last byte, so the text stays terminated.
        std::strncpy(key.text, text.c_str(), RECSORT_KEY_SIZE);
    }
    // A missing field of a group sorts by the next field of its group.
    for (u32 i = k.itemCount; i-- > 1;) {
        // The loop runs from the end so that a value can travel through a whole group: when only
        // the third of three fields is present, the second takes its text and then the first takes
        // it from the second.
        SortKey_t& key = r.keys[i - 1];
        const SortKey_t& next = r.keys[i];
        if (key.missing && key.group != 0 && key.group == next.group && !next.missing) {
            std::memcpy(key.text, next.text, sizeof key.text);
            key.missing = 0;
        }
    }
    return r;
}

// Missing fields sort last whatever the direction.
bool SortsBefore(const SortRecord& a, const SortRecord& b) {
    for (size_t i = 0; i < a.keys.size(); ++i) {
        const SortKey_t& x = a.keys[i];
        const SortKey_t& y = b.keys[i];
        if (x.missing || y.missing) {
            if (x.missing && y.missing)
                continue;
            // Just one of the two is missing here, so the first record goes ahead exactly when the
            // second is the one lacking the field.
            return y.missing;
        }
        int c = ut_stricmp(x.text, y.text);
        if (c != 0)
            return x.direction == 'd' ? c > 0 : c < 0;
    }
    // Records equal in all keys must answer false in both directions, as the sort needs a strict
    // order; being stable, it then leaves them in the order they were read.
    return false;
}

// ---- sorting ------------------------------------------------------------------

class Progress {
  public:
    // Checks a task in with the callback for the length of one sort, and the destructor checks it
    // out again. Without a callback nothing is reported and Report lets the work go on.
    Progress(mmHandle handle, u32 toDo) : toDo_(toDo) {
        if (!handle)
            return;
        cb_ = static_cast<CallBackObject_t*>(mmLock(handle));
        cb_->Activate(cb_);
        task_ = cb_->CheckIn(cb_, nullptr);
    }
    ~Progress() {
        if (!cb_)
            return;
        cb_->CheckOut(cb_, task_);
        cb_->DeActivate(cb_);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // False when the callback asks to stop.
    bool Report(u32 done) {
        if (!cb_)
            return true;
        RecordSorterStatusReport_t report = {done, toDo_};
        return cb_->Report(cb_, task_, &report) != 0;
    }

  private:
    CallBackObject_t* cb_ = nullptr;
    u32 task_ = 0;
    u32 toDo_;
};

// Saves the extractor's markup level and field list, and gives them back.
class ExtractorSettings {
  public:
    ExtractorSettings(RecordExtractorObject_t* re, const std::string& fields) : re_(re) {
        re_->Activate(re_);
        markup_ = re_->GetMarkupLevel(re_);
        re_->SetMarkupLevel(re_, 0);
        fieldList_ = re_->GetFieldList(re_);
        re_->SetFieldList(re_, fields.c_str());
    }
    ~ExtractorSettings() {
        re_->SetMarkupLevel(re_, markup_);
        // The saved list is handed back before its handle is freed, because the call reads from
        // that block. When no list was saved, an empty one is set.
        re_->SetFieldList(re_, fieldList_ ? static_cast<const char*>(mmLock(fieldList_)) : "");
        mmFree(fieldList_);
        re_->DeActivate(re_);
    }
    ExtractorSettings(const ExtractorSettings&) = delete;
    ExtractorSettings& operator=(const ExtractorSettings&) = delete;

  private:
    RecordExtractorObject_t* re_;
    u32 markup_ = 0;
    mmHandle fieldList_ = nullptr;
};

// Index and count are emptied together, so the sorter counts as unsorted until a new sort has
// finished. The array is activated here because the sorter itself may be inactive.
void ClearIndex(SorterState* st) {
    ArrayActivate(&st->index);
    ArraySetSize(&st->index, 0);
    ArrayDeActivate(&st->index);
    st->sorted = 0;
}

// Reads and sorts the records of the ranges (already checked against the
// supplier's count). Answers the new sorted count.
u32 SortRecords(SorterState* st, const std::vector<RecordSortRange_t>& ranges) {
    // The earlier order is dropped even when there are no sort items; counting and mapping then
    // fall back to the supplier.
    ClearIndex(st);
    if (st->itemCount == 0)
        return 0;
    VirtualDatabase_t* db = st->database;
    db->Activate(db);
    // A read refused for good (or a retry handler that fails) jumps past
    // this frame from inside the supplier: the database is let go of then
    // too, or its files would stay open with the sorter gone.
    OnUnwind release([&] { db->DeActivate(db); });
    KeyContext k;
    k.re = db->extractor;
    k.items = Items(st);
    k.itemCount = st->itemCount;
    std::string names;
    for (u32 i = 0; i < k.itemCount; ++i)
        names += (i ? "," : "") + std::string(k.items[i].name);
    u32 toDo = 0;
    // Both ends belong to a range, so 5 to 9 counts five records. Overlapping ranges are not
    // merged: a shared record is read, counted and indexed once for each.
    for (const RecordSortRange_t& r : ranges)
        toDo += r.high - r.low + 1;

    std::vector<SortRecord> records;
    {
        // The enclosing block ends before the sort, so the callback is checked out first and then
        // the extractor gets its own markup level and field list back while the database is still
        // active.
        ExtractorSettings settings(k.re, names);
        Progress progress(st->callback, toDo);
        k.articlesAlways = ConfigGetNumericValue(db->config, CFG_67_DATA_TYPE_MODE, 0) == 0;
        k.articles = Articles(db->config);
        RERecordSupplierObject_t* supplier = st->supplier;
        bool go = true;
        for (const RecordSortRange_t& r : ranges) {
            supplier->PrepareRE(supplier, r.high - r.low + 1);
            // The callers have checked that the upper end is below the supplier's count, so the
            // counter cannot wrap past it.
            for (u32 n = r.low; go && n <= r.high; ++n) {
                // Checked before each record: an error more severe than a warning ends the
                // reading, also when it was already standing at the start.
                if (LastErrorCode() > ERR_WARNING) {
                    go = false;
                    break;
                }
                // ReadRecord takes its keys from the record on which the extractor stands, so
                // positioning comes first.
                supplier->PositionRE(supplier, n);
                records.push_back(ReadRecord(k, n));
                go = progress.Report(static_cast<u32>(records.size()));
            }
            if (!go)
                break;
        }
    }
    // Stopping early does not discard the work: if the callback stops the reading after 10 of 100
    // records, those 10 are sorted and the sorted count becomes 10.
    std::stable_sort(records.begin(), records.end(), SortsBefore);
    ArrayActivate(&st->index);
    for (u32 i = 0; i < records.size(); ++i)
        ArrayMemcpyTo(&st->index, i * 4, &records[i].number, 4);
    ArrayDeActivate(&st->index);
    st->sorted = static_cast<u32>(records.size());
    db->DeActivate(db);
    return st->sorted;
}

// ---- the operations -----------------------------------------------------------

int SorterActivate(RecordSorterObject_t* s) {
    // Activations nest. Only the first one activates the index and the supplier, and only the last
    // de-activation undoes that, in reverse order.
    if (s->activations++ > 0)
        return s->activations;
    SorterState* st = State(s);
    s->privateData = st;
    ArrayActivate(&st->index);
    st->supplier->Activate(st->supplier);
    return s->activations;
}

int SorterDeActivate(RecordSorterObject_t* s) {
    if (s->activations <= 0)
        return 0;
    if (--s->activations > 0)
        return s->activations;
    SorterState* st = State(s);
    st->supplier->DeActivate(st->supplier);
    ArrayDeActivate(&st->index);
    s->privateData = nullptr;
    return 0;
}

void SorterDestroy(RecordSorterObject_t* s) {
    // Outstanding activations are unwound first, so that index and supplier are inactive when they
    // are destroyed.
    while (s->activations > 0)
        SorterDeActivate(s);
    SorterState* st = State(s);
    ArrayDestroy(&st->index, 0);
    mmFree(st->items);
    // The supplier object lies in the block of its handle, so it is destroyed before that block is
    // freed. The private handle goes last because the state read here lies in it; the sorter's own
    // block is left to its owner.
    st->supplier->Destroy(st->supplier);
    mmFree(st->supplierHandle);
    mmFree(s->privateHandle);
    s->privateHandle = nullptr;
}

void SorterSetSortFields(RecordSorterObject_t* s, const char* sortOrder) {
    ParseSortOrder(State(s), sortOrder);
}

// Only the handle is kept; it is locked and activated during a sort, so it has to stay valid until
// then. Null turns reporting off.
void SorterSetCallback(RecordSorterObject_t* s, mmHandle callback) {
    State(s)->callback = callback;
}

u32 SorterSortRange(RecordSorterObject_t* s, u32 start, i32 count) {
    SorterState* st = State(s);
    SupplierAccess access(st);
    const u32 c = st->supplier->CountHits(st->supplier);
    if (c == 0)
        return st->sorted;
    const u32 n = count == -1 ? c : static_cast<u32>(count);
    // Comparing with c - start avoids an overflow in start + n. With 10 records, start 4 and count
    // 6 sort 4 to 9, while count 7 is refused. A count of -1 means all records and passes only
    // with start 0. A refusal keeps the earlier order and answers its count.
    if (count < -1 || n == 0 || start >= c || n > c - start)
        return st->sorted;
    return SortRecords(st, {{start, start + n - 1}});
}

u32 SorterSortRanges(RecordSorterObject_t* s, const RecordSortRange_t* ranges, u32 n) {
    SorterState* st = State(s);
    SupplierAccess access(st);
    const u32 c = st->supplier->CountHits(st->supplier);
    if (c == 0 || n == 0 || !ranges)
        return st->sorted;
    // All ranges are checked before anything is cleared, so one bad range leaves the earlier order
    // intact.
    for (u32 i = 0; i < n; ++i) {
        if (ranges[i].low > ranges[i].high || ranges[i].high >= c)
            return st->sorted;
    }
    return SortRecords(st, std::vector<RecordSortRange_t>(ranges, ranges + n));
}

// After a sort this is the number of records sorted, which may be fewer than the supplier holds:
// 20 after sorting 20 of 500.
u32 SorterCountRecords(RecordSorterObject_t* s) {
    SorterState* st = State(s);
    if (st->sorted)
        return st->sorted;
    SupplierAccess access(st);
    return st->supplier->CountHits(st->supplier);
}

// Positions the extractor on the record at sorted position i. If records 5, 6 and 7 were sorted
// into 7, 5, 6, position 0 leads to record 7. While unsorted, i is itself the supplier's number; a
// position beyond the sorted count answers 0.
int SorterMapRecord(RecordSorterObject_t* s, u32 i) {
    SorterState* st = State(s);
    SupplierAccess access(st);
    if (!st->sorted)
        return st->supplier->PositionRE(st->supplier, i);
    if (i >= st->sorted)
        return 0;
    u32 number = 0;
    ArrayActivate(&st->index);
    ArrayMemcpyFrom(&number, &st->index, i * 4, 4);
    ArrayDeActivate(&st->index);
    return st->supplier->PositionRE(st->supplier, number);
}

// Copied over the whole object when a sorter is set up, so setting up a live sorter again would
// lose its private handle.
constexpr RecordSorterObject_t kTemplate = {
    SorterActivate,    SorterDeActivate, SorterDestroy,    SorterSetSortFields,
    SorterSetCallback, SorterSortRange,  SorterSortRanges, SorterCountRecords,
    SorterMapRecord,   nullptr,          nullptr,          0,
};

}  // namespace

RecordSorterObject_t* RecordSorterPtrCreate(RecordSorterObject_t* s, VirtualDatabase_t* database,
                                            mmHandle supplier) {
    *s = kTemplate;
    // The zero fill provides the starting state: no items, no callback and nothing sorted.
    s->privateHandle = mmAlloc(sizeof(SorterState), MM_SINGLE | MM_ZEROFILL, SORTER_CATEGORY, 0);
    SorterState* st = State(s);
    // The sorter takes over the supplier: SorterDestroy destroys it and frees its handle, so the
    // caller must not do so as well.
    st->supplierHandle = supplier;
    st->supplier = static_cast<RERecordSupplierObject_t*>(mmLock(supplier));
    st->database = database;
    ArrayPtrCreate(&st->index, 1, nullptr, 0);
    return s;
}

// The returned handle holds the sorter object itself. Its Destroy operation does not free this
// block, so the caller frees the handle afterwards.
mmHandle CreateRecordSorter(VirtualDatabase_t* database, mmHandle supplier) {
    mmHandle h = mmAlloc(sizeof(RecordSorterObject_t), MM_SINGLE | MM_ZEROFILL, SORTER_CATEGORY, 0);
    RecordSorterPtrCreate(static_cast<RecordSorterObject_t*>(mmLock(h)), database, supplier);
    return h;
}

mmHandle CreateSERecordSorter(VirtualDatabase_t* database) {
    return CreateRecordSorter(database, CreateRERecordSupplier(database));
}

mmHandle CreateMarkedRecordSorter(VirtualDatabase_t* database, mmHandle markedText) {
    return CreateRecordSorter(database, CreateMRERecordSupplier(database, markedText));
}
