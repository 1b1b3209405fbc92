/*
 * Keeps a list of marks on database records, where a mark covers a whole record, one occurrence, a
 * range of occurrences or a named part. The marks are separately allocated blocks whose handles
 * sit in one array, sorted by database code and then record number. MarkedTextAdd maintains that
 * order, and the counting code depends on it, since it finds databases and records as unbroken
 * runs. The list owns its marks and the hits handle inside each of them. Functions that touch the
 * array activate it for their own duration, so callers need not activate the list first.
 */
#include "core/search/marktext.h"

#include <cstdlib>
#include <cstring>

#include "core/runtime/error.h"

namespace {

constexpr u32 MARK_CATEGORY = 1;

// Keeps the mark array addressable for one operation (activations nest, so
// an active record is left as it was).
class MarksAccess {
  public:
    explicit MarksAccess(MarkedText_t* text) : text_(text) { ArrayActivate(&text_->marks); }
    ~MarksAccess() { ArrayDeActivate(&text_->marks); }
    // A copy would deactivate the array a second time for a single activation.
    MarksAccess(const MarksAccess&) = delete;
    MarksAccess& operator=(const MarksAccess&) = delete;

    // A negative count is read as 0, so that it cannot turn into a huge unsigned loop bound.
    u32 Count() const { return text_->count > 0 ? static_cast<u32>(text_->count) : 0; }
    mmHandle HandleAt(u32 i) {
        mmHandle h = nullptr;
        ArrayGet(&text_->marks, i, &h);
        return h;
    }
    MarkedTextItem_t* At(u32 i) { return static_cast<MarkedTextItem_t*>(mmLock(HandleAt(i))); }

  private:
    MarkedText_t* text_;
};

// Tells the kinds apart by form alone: "" is the whole record, "#4" an occurrence, "#4:7" a range,
// and anything else a name.
u32 KindOfPart(const char* part) {
    if (part[0] == '\0')
        return MARK_WHOLE;
    if (part[0] == '#')
        return std::strchr(part, ':') ? MARK_RANGE : MARK_OCCURRENCE;
    return MARK_NAMED;
}

// Database codes compare as unsigned bytes (strcmp does), a prefix first.
int CompareMarks(const RERecord_t& a, const RERecord_t& b) {
    // The comparison is bounded by the field size, so a code that fills its field needs no
    // terminator.
    int c = std::strncmp(a.databaseCode, b.databaseCode, RE_DATABASE_CODE_SIZE);
    if (c != 0)
        return c;
    if (a.recordNumber != b.recordNumber)
        return a.recordNumber < b.recordNumber ? -1 : 1;
    return 0;
}

bool SameDatabase(const RERecord_t& a, const RERecord_t& b) {
    return std::strncmp(a.databaseCode, b.databaseCode, RE_DATABASE_CODE_SIZE) == 0;
}

bool SameRecord(const RERecord_t& a, const RERecord_t& b) {
    return SameDatabase(a, b) && a.recordNumber == b.recordNumber;
}

// The number of occurrences a range mark "#n:m" covers, in either order.
u32 RangeParts(const char* part) {
    long n = std::strtol(part + 1, nullptr, 10);
    const char* colon = std::strchr(part, ':');
    long m = colon ? std::strtol(colon + 1, nullptr, 10) : n;
    // Both ends count, hence the 1 added: "#4:7" and "#7:4" each give 4. The first strtol stops at
    // the colon.
    return static_cast<u32>((m >= n ? m - n : n - m) + 1);
}

u32 PartsOf(const MarkedTextItem_t& item) {
    switch (item.kind) {
        case MARK_OCCURRENCE:
        case MARK_NAMED:
            return 1;
        case MARK_RANGE:
            return RangeParts(item.part);
        default:
            // A mark on the whole record adds no parts.
            return 0;
    }
}

void FreeMark(mmHandle mark) {
    if (!mark)
        return;
    MarkedTextItem_t* item = static_cast<MarkedTextItem_t*>(mmLock(mark));
    // The hits go first, because their handle is stored inside the mark that is freed next.
    mmFree(item->record.hits);
    mmFree(mark);
}

// The range [*from, *to) that a query selects: the whole list, the run of
// the query's database (empty when the database has no marks), and, when
// byRecord is set and the query names a record, that record's run.
void QueryRange(MarksAccess& marks, const RERecord_t* query, bool byRecord, u32* from, u32* to) {
    *from = 0;
    *to = marks.Count();
    if (!query || query->databaseCode[0] == '\0')
        return;
    // With marks A1, A1, A3, B1 and a query for A3, first stays 0 and end reaches 3. The search by
    // record then moves *from to 2 and leaves [2, 3). A database or record without marks brings
    // *from up to *to, which gives an empty range.
    u32 first = 0;
    while (first < *to && !SameDatabase(marks.At(first)->record, *query))
        ++first;
    u32 end = first;
    while (end < *to && SameDatabase(marks.At(end)->record, *query))
        ++end;
    *from = first;
    *to = end;
    if (!byRecord || query->recordNumber == MARK_ANY_RECORD)
        return;
    while (*from < *to && marks.At(*from)->record.recordNumber != query->recordNumber)
        ++*from;
    end = *from;
    while (end < *to && marks.At(end)->record.recordNumber == query->recordNumber)
        ++end;
    *to = end;
}

}  // namespace

mmHandle MarkedTextCreate() {
    mmHandle h = mmAlloc(sizeof(MarkedText_t), MM_SINGLE | MM_ZEROFILL, MARK_CATEGORY, 0);
    MarkedTextPtrCreate(static_cast<MarkedText_t*>(mmLock(h)));
    return h;
}

// Prepares storage supplied by the caller and returns the same pointer. Whatever the record held
// is overwritten without being freed, so a list in use must go through MarkedTextDestroy first.
MarkedText_t* MarkedTextPtrCreate(MarkedText_t* text) {
    std::memset(text, 0, sizeof(*text));
    ArrayPtrCreate(&text->marks, sizeof(mmHandle), nullptr, 0);
    return text;
}

i32 MarkedTextActivate(MarkedText_t* text) {
    // Only the first of nested activations reaches the array; MarkedTextDeActivate releases it
    // with the last one.
    if (text->activations++ == 0)
        ArrayActivate(&text->marks);
    return text->activations;
}

i32 MarkedTextDeActivate(MarkedText_t* text) {
    if (text->activations <= 0)
        return 0;
    if (--text->activations == 0)
        ArrayDeActivate(&text->marks);
    return text->activations;
}

// Frees the marks and the array but not the MarkedText_t itself, whose handle the caller still has
// to free. The inner block ends the temporary access before the remaining activations are undone
// and the array is destroyed.
void MarkedTextDestroy(MarkedText_t* text) {
    {
        MarksAccess marks(text);
        for (u32 i = 0; i < marks.Count(); ++i)
            FreeMark(marks.HandleAt(i));
    }
    while (text->activations > 0)
        MarkedTextDeActivate(text);
    ArrayDestroy(&text->marks, 0);
    text->count = 0;
}

// Copies the record as it is, including its hits handle. On success the list owns those hits and
// frees them with the mark; on failure they remain the caller's, as MarkedTextDuplicate relies on.
int MarkedTextAdd(MarkedText_t* text, const RERecord_t* record, const char* part) {
    mmHandle mark = mmTAlloc(sizeof(MarkedTextItem_t), MM_SINGLE | MM_ZEROFILL, MARK_CATEGORY, 0);
    if (!mark) {
        SetError(ERR_MEMORY);
        return 0;
    }
    MarkedTextItem_t* item = static_cast<MarkedTextItem_t*>(mmLock(mark));
    item->record = *record;
    // A longer part is cut to MARK_PART_SIZE - 1 characters, and the zero-filled block supplies
    // the terminator. The kind is taken from the stored text, so the two agree even after a cut.
    std::strncpy(item->part, part ? part : "", MARK_PART_SIZE - 1);
    item->kind = KindOfPart(item->part);

    // The list is kept sorted, so the new mark goes after every mark that
    // does not sort after it: the marks of one record stay in the order added.
    MarksAccess marks(text);
    u32 n = marks.Count();
    // Adding a second A3 to A1, A3, B1 starts at 3, passes B1 and stops at 2, because equal marks
    // do not move it further.
    u32 at = n;
    while (at > 0 && CompareMarks(marks.At(at - 1)->record, item->record) > 0)
        --at;
    // Slot n is secured before any entry moves, so a failure leaves the list as it was.
    if (!ArrayOf(&text->marks, n, nullptr)) {
        mmFree(mark);
        SetError(ERR_MEMORY);
        return 0;
    }
    if (at < n)
        ArrayMove(&text->marks, at + 1, at, n - at);
    ArrayPut(&text->marks, at, &mark);
    ++text->count;
    return 1;
}

// An index of -1 empties the list but leaves it usable, with a fresh array; any other index
// outside the list is ignored.
void MarkedTextDelete(MarkedText_t* text, i32 i) {
    if (i == -1) {
        {
            MarksAccess marks(text);
            for (u32 k = 0; k < marks.Count(); ++k)
                FreeMark(marks.HandleAt(k));
        }
        for (i32 k = 0; k < text->activations; ++k)
            ArrayDeActivate(&text->marks);
        ArrayDestroy(&text->marks, 0);
        ArrayPtrCreate(&text->marks, sizeof(mmHandle), nullptr, 0);
        for (i32 k = 0; k < text->activations; ++k)
            ArrayActivate(&text->marks);
        text->count = 0;
        return;
    }
    if (i < 0 || i >= text->count)
        return;
    MarksAccess marks(text);
    u32 at = static_cast<u32>(i);
    FreeMark(marks.HandleAt(at));
    u32 n = marks.Count();
    // Closes the gap: deleting entry 1 of 5 moves three handles down by one. The last slot is then
    // cleared, as it would otherwise repeat a handle that now sits one place lower.
    if (at + 1 < n)
        ArrayMove(&text->marks, at, at + 1, n - at - 1);
    mmHandle none = nullptr;
    ArrayPut(&text->marks, n - 1, &none);
    --text->count;
}

// Returns the first mark of the record, whatever its part, or -1 when the record has none.
i32 MarkedTextFind(MarkedText_t* text, const RERecord_t* record, const char* /*part*/) {
    MarksAccess marks(text);
    for (u32 i = 0; i < marks.Count(); ++i) {
        if (SameRecord(marks.At(i)->record, *record))
            return static_cast<i32>(i);
    }
    return -1;
}

// The copied record shares its hits handle with the list, so the caller must not free it. A part
// buffer needs room for MARK_PART_SIZE bytes.
i32 MarkedTextGet(MarkedText_t* text, i32 i, RERecord_t* record, char* part) {
    if (i < 0 || i >= text->count)
        return -1;
    MarksAccess marks(text);
    const MarkedTextItem_t* item = marks.At(static_cast<u32>(i));
    if (record)
        *record = item->record;
    if (part)
        std::memcpy(part, item->part, MARK_PART_SIZE);
    return i;
}

u32 MarkedTextCount(MarkedText_t* text, u32 kind, const RERecord_t* query) {
    MarksAccess marks(text);
    u32 from = 0, to = 0, answer = 0;
    switch (kind) {
        case MARK_COUNT_RECORDS:
            // Records are runs of one database and record number, so the
            // same record number in two databases counts twice.
            QueryRange(marks, query, false, &from, &to);
            // The query's record number plays no role here, only its database. Comparing
            // neighbours is enough because the list is sorted: A1, A1, A3, B1 gives 3 records.
            for (u32 i = from; i < to; ++i) {
                if (i == from || !SameRecord(marks.At(i)->record, marks.At(i - 1)->record))
                    ++answer;
            }
            return answer;
        case MARK_COUNT_DATABASES:
            for (u32 i = 0; i < marks.Count(); ++i) {
                if (i == 0 || !SameDatabase(marks.At(i)->record, marks.At(i - 1)->record))
                    ++answer;
            }
            return answer;
        case MARK_COUNT_PARTS:
            QueryRange(marks, query, true, &from, &to);
            // A whole-record mark, "#4" and "#2:5" add 0, 1 and 4, which makes 5.
            for (u32 i = from; i < to; ++i)
                answer += PartsOf(*marks.At(i));
            return answer;
        case MARK_COUNT_MARKS:
            QueryRange(marks, query, true, &from, &to);
            return to - from;
        default:
            return 0;
    }
}

mmHandle MarkedTextDuplicate(MarkedText_t* text) {
    mmHandle copyHandle = MarkedTextCreate();
    MarkedText_t* copy = static_cast<MarkedText_t*>(mmLock(copyHandle));
    MarkedTextActivate(text);
    MarkedTextActivate(copy);
    bool ok = true;
    for (i32 i = 0; ok && i < text->count; ++i) {
        RERecord_t record;
        char part[MARK_PART_SIZE];
        MarkedTextGet(text, i, &record, part);
        if (record.hits) {
            mmDontDie();
            // The copy needs hits of its own, or destroying both lists would free the same handle
            // twice.
            record.hits = mmDuplicate(record.hits);
            if (!record.hits) {
                SetError(ERR_MEMORY);
                ok = false;
                break;
            }
        }
        if (!MarkedTextAdd(copy, &record, part)) {
            // The mark was not added, so the duplicated hits still belong to this function.
            mmFree(record.hits);
            ok = false;
        }
    }
    MarkedTextDeActivate(copy);
    MarkedTextDeActivate(text);
    if (!ok) {
        // Drops the marks copied so far together with their hits, so the caller gets a complete
        // copy or null.
        MarkedTextDestroy(copy);
        mmFree(copyHandle);
        return nullptr;
    }
    return copyHandle;
}
