// Dictionary postings: the postings descriptor of the current term, the
// reader that walks a term's postings record by record, and PositionRE,
// which hands the record extractor one record of the term with its hits.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dict_internal.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"

namespace {

constexpr u32 kInlineOne = 9;
constexpr u32 kInlineTwo = 10;
constexpr u32 kPostingsCategory = 4;
constexpr u32 kReadBuffer = 2048;
constexpr u32 kFileAccess = 2;

// The postings buffer that the reader's redirector copies: one record
// shared by every dictionary.
InvertObject_t g_postingsBuffer;
// Tags each PositionRE's hit set. The tags of index entries keep to the
// upper half of the tag range: the search engines number their hit sets
// from 1, and a record's cooked text is kept under its record, field and
// tag, so an entry's hits must never pass for a search's.
constexpr u32 kFirstEntryTag = 0x40000000;
u32 g_serial = 0;

bool ErrorPending() {
    return LastErrorCode() > ERR_WARNING;
}

u32 PositionWord(u32 part1, u32 part2, u32 part3) {
    InvertPosting_t p{0, static_cast<u16>(part1), static_cast<u8>(part2), static_cast<u8>(part3)};
    u32 word;
    std::memcpy(&word, &p.field, sizeof word);
    return word;
}

void PositionParts(u32 word, u16* part1, u8* part2, u8* part3) {
    InvertPosting_t p{};
    std::memcpy(&p.field, &word, sizeof word);
    *part1 = p.field;
    *part2 = p.sub;
    *part3 = p.word;
}

u32 EntryKind(const u8* value) {
    return value[1] >> 4;
}

// The offset in the inverted file of the list of an entry that is not held
// inline: bytes 1-4 big-endian, less the top bit.
u32 EntryListOffset(const u8* value) {
    return (static_cast<u32>(value[1]) << 24 | static_cast<u32>(value[2]) << 16 |
            static_cast<u32>(value[3]) << 8 | value[4]) &
           0x7FFFFFFF;
}

// Fills the inline cursor from a value of kind 9 or 10.
void DecodeInline(const u8* v, DCInlinePostings_t* cursor) {
    const u32 record = static_cast<u32>(v[2]) << 16 | static_cast<u32>(v[3]) << 8 | v[4];
    cursor->next = 0;
    cursor->postings[0] = record;
    cursor->postings[2] = record;
    if (EntryKind(v) == kInlineOne) {
        const u32 part1 =
            static_cast<u32>(v[5] & 0x0F) << 12 | static_cast<u32>(v[6]) << 4 | v[7] >> 4;
        cursor->postings[1] = PositionWord(part1, v[8], v[9]);
        cursor->postings[3] = 0;
    } else {
        cursor->postings[1] =
            PositionWord(static_cast<u32>(v[5] & 0x0F) * 2 + (v[6] >> 7), (v[6] >> 1) & 0x3F,
                         static_cast<u32>(v[6] & 1) * 16 + (v[7] >> 4));
        cursor->postings[3] =
            PositionWord(v[8] >> 3, static_cast<u32>(v[8] & 7) * 8 + (v[9] >> 5), v[9] & 0x1F);
    }
}

// Opens the reader over the current term's postings and puts it on the
// first posting.
void OpenPostings(DCObject_t* dc, LocalDCState_t* s) {
    DCPostings_t* p = &s->currentPostings;
    std::memset(p, 0, sizeof *p);
    const u32 status = DCGetPostings(dc, p);
    if (status != DC_STATUS_OK) {
        InvbufHandlePtrCreate(&g_postingsBuffer, nullptr, 0, 0, nullptr);
    } else {
        InvertPosting_t held[2];
        u32 count = 0;
        DCPostingSource_t item{};
        bool file = false;
        while (p->nextSource && p->nextSource(p, &item)) {
            if (item.kind != DC_SOURCE_INLINE) {
                file = count == 0;
                break;
            }
            if (count < 2) {
                held[count].record = item.value;
                PositionParts(item.position, &held[count].field, &held[count].sub,
                              &held[count].word);
                ++count;
            }
        }
        if (count > 0) {
            mmHandle data =
                mmAlloc(count * sizeof(InvertPosting_t), MM_SINGLE, kPostingsCategory, 0);
            std::memcpy(data, held, count * sizeof(InvertPosting_t));
            InvbufHandlePtrCreate(&g_postingsBuffer, data, count, 0, nullptr);
        } else if (file && s->invertAccess) {
            InvertAccessObject_t* access =
                static_cast<InvertAccessObject_t*>(mmLock(s->invertAccess));
            access->CreateDecoder(access, &g_postingsBuffer, 0, item.value, 0, p->field, nullptr, 0,
                                  kReadBuffer, kFileAccess);
            InvertExpectCounts(&g_postingsBuffer, p->records, p->occurrences,
                               p->field != DC_ALL_FIELDS);
        } else {
            InvbufHandlePtrCreate(&g_postingsBuffer, nullptr, 0, 0, nullptr);
        }
    }
    InvbufRedirectorPtrCreate(&s->reader, &g_postingsBuffer);
    std::memset(&g_postingsBuffer, 0, sizeof g_postingsBuffer);
    s->reader.Activate(&s->reader);
    s->reader.Next(&s->reader);
    s->postingsOpen = 1;
    s->postingsRecordIndex = 0;
}

// Moves the reader to the start of the term's i-th record.
int SeekRecord(DCObject_t* dc, LocalDCState_t* s, u32 index) {
    if (ErrorPending()) {
        return 0;
    }
    if (index == s->postingsRecordIndex) {
        return s->reader.record != INVERT_END;
    }
    if (index < s->postingsRecordIndex) {
        DCClosePostings(s);
        OpenPostings(dc, s);
    }
    while (s->postingsRecordIndex < index) {
        if (s->reader.record == INVERT_END) {
            break;
        }
        const u32 record = s->reader.record;
        while (s->reader.record == record) {
            s->reader.Next(&s->reader);
        }
        ++s->postingsRecordIndex;
    }
    s->postingsRecordIndex = index;
    return s->reader.record != INVERT_END && !ErrorPending();
}

// Offers the records index .. index + n - 1 of the term to the extractor's
// read-ahead hint, stopping at the first it already holds.
void ReadAhead(DCObject_t* dc, LocalDCState_t* s, RecordExtractorObject_t* re, u32 index,
               u32 firstRecord) {
    if (s->readAhead == 0 || !re->IsRecordCached) {
        return;
    }
    if (re->IsRecordCached(re, firstRecord) != 0) {
        return;
    }
    for (u32 i = index + 1; i < index + s->readAhead; ++i) {
        if (!SeekRecord(dc, s, i)) {
            break;
        }
        if (re->IsRecordCached(re, s->reader.record) != 0) {
            break;
        }
    }
    SeekRecord(dc, s, index + 1);
}

// The field of the first posting of an entry's value: held inline, or the
// first of its list in the inverted file (one block read). 0 when there is
// none, or when the list is a bitmap (which holds records only).
u32 FirstPostingField(const LocalDCState_t* s, const u8* v) {
    if (EntryKind(v) == kInlineOne || EntryKind(v) == kInlineTwo) {
        DCInlinePostings_t held{};
        DecodeInline(v, &held);
        InvertPosting_t first{};
        PositionParts(held.postings[1], &first.field, &first.sub, &first.word);
        return first.field;
    }
    if (!s->invertAccess) {
        return 0;
    }
    auto* access = static_cast<InvertAccessObject_t*>(mmLock(s->invertAccess));
    const u32 offset = EntryListOffset(v);
    InvertObject_t list{};
    access->CreateDecoder(access, &list, 0, offset, 0, 0, nullptr, 0, kReadBuffer, kFileAccess);
    list.Next(&list);
    const u32 field = list.record == INVERT_END ? 0 : list.field;
    list.Destroy(&list);
    return field;
}

bool HasOwnIndex(FieldTableObject_t* table, u32 field) {
    FieldInfo_t info{};
    return table && field != 0 && GenericGetFieldinfo(table, field, &info) &&
           (info.indexType == 2 || info.indexType == 3);
}

}  // namespace

void DCExpectFieldKeys(LocalDCState_t* s) {
    if (s->fieldKeysAsked) {
        return;
    }
    s->fieldKeysAsked = 1;
    if (!StndBtreeIsOneLeaf(&s->fieldIndex)) {
        return;
    }
    // A cursor of its own: the term index's stays where it is.
    StndBtreeObject_t terms;
    StndBtreeTempCopyCreate(&s->termIndex, &terms);
    terms.Activate(&terms);
    BtreeEntry_t e{};
    u8 value[BTREE_VALUE_SIZE] = {};
    const bool found = terms.First(&terms, &e) && e.value && !ErrorPending();
    if (found) {
        std::memcpy(value, e.value,
                    e.valueLength < BTREE_VALUE_SIZE ? e.valueLength : BTREE_VALUE_SIZE);
    }
    terms.DeActivate(&terms);
    terms.Destroy(&terms);
    if (found && HasOwnIndex(s->fieldTable, FirstPostingField(s, value)) && !ErrorPending()) {
        StndBtreeExpectKeys(&s->fieldIndex);
    }
}

void DCEntryCounts(const u8* v, u32* records, u32* occurrences) {
    const u32 kind = EntryKind(v);
    if (kind == kInlineOne || kind == kInlineTwo) {
        *records = 1;
        *occurrences = kind == kInlineOne ? 1 : 2;
        return;
    }
    *records = static_cast<u32>(v[8] >> 7) << 20 | static_cast<u32>(v[5]) << 12 |
               static_cast<u32>(v[6]) << 4 | v[7] >> 4;
    *occurrences =
        *records + (static_cast<u32>(v[8] & 0x7F) << 16 | static_cast<u32>(v[9]) << 8 | v[10]);
}

bool DCEntryPlausible(LocalDCState_t* s) {
    const u8* v = s->entry.value;
    const char* check = nullptr;
    if (EntryKind(v) == kInlineOne || EntryKind(v) == kInlineTwo) {
        const u32 record = static_cast<u32>(v[2]) << 16 | static_cast<u32>(v[3]) << 8 | v[4];
        if (s->lastRecord != 0 && (record < s->firstRecord || record > s->lastRecord)) {
            check = "names a record the text index lacks";
        }
    } else {
        u32 records = 0, occurrences = 0;
        DCEntryCounts(v, &records, &occurrences);
        if (records == 0) {
            check = "counts no records";
        } else if (s->recordCount != 0 && records > s->recordCount) {
            check = "counts more records than the text index holds";
        }
    }
    if (!check) {
        return true;
    }
    // The entry claims what the database does not hold: the entry is
    // damaged, or the text index that gives the records lost some. The
    // report names both, the text index by its file name.
    std::string claim = check;
    const size_t index = claim.find("the text index");
    if (index != std::string::npos && s->textIndexName[0]) {
        claim.replace(index, std::strlen("the text index"), s->textIndexName);
    }
    // The short part first: a long path is what the message cuts.
    const char* path = s->current == &s->fieldIndex ? s->fieldIndexPath : s->termIndexPath;
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') {
            name = c + 1;
        }
    }
    char place[2 * DC_PATH_SIZE + 100];
    std::snprintf(place, sizeof place, "an entry of %s %s, in %s", name, claim.c_str(), path);
    NativeDebug("\nEntry %.40s", s->entry.key);
    KV_CORRUPT(ERR_INDEX_PAGE, "an entry the record count refutes", place);
    return false;
}

void DCClosePostings(LocalDCState_t* s) {
    if (!s->postingsOpen) {
        return;
    }
    s->reader.DeActivate(&s->reader);
    s->reader.Destroy(&s->reader);
    s->postingsOpen = 0;
}

u32 DCGetPostings(DCObject_t* dc, DCPostings_t* p) {
    LocalDCState_t* s = DCState(dc);
    if (s->mode == DC_MODE_NONE) {
        if (p) {
            p->status = DC_STATUS_AFTER;
        }
        return DC_STATUS_AFTER;
    }
    if (!p) {
        return s->status;
    }
    p->atFlag = 0;
    p->handedOut = s->handedOut;
    if (ErrorPending()) {
        s->status = DC_STATUS_ERROR;
        p->status = DC_STATUS_ERROR;
        s->handedOut = 0;
        return DC_STATUS_ERROR;
    }
    if (s->status != DC_STATUS_OK || !s->entry.present) {
        p->status = s->status == DC_STATUS_OK ? DC_STATUS_AFTER : s->status;
        s->handedOut = 0;
        return p->status;
    }
    p->field = s->mode == DC_MODE_FIELD ? s->fieldShortNumber : DC_ALL_FIELDS;
    const char* term = s->entry.key;
    if (s->mode == DC_MODE_FIELD && std::strlen(term) >= 5) {
        term += 5;
    }
    p->atFlag = term[0] == '@';
    if (!DCEntryPlausible(s)) {
        s->status = DC_STATUS_ERROR;
        p->status = DC_STATUS_ERROR;
        s->handedOut = 0;
        return DC_STATUS_ERROR;
    }
    p->status = DC_STATUS_OK;
    p->cursor = &s->inlinePostings;
    const u8* v = s->entry.value;
    DCEntryCounts(v, &p->records, &p->occurrences);
    if (EntryKind(v) == kInlineOne || EntryKind(v) == kInlineTwo) {
        DecodeInline(v, &s->inlinePostings);
        p->nextSource = DCInlinePostingNext;
        s->handedOut = 1;
    } else {
        s->inlinePostings.next = 0;
        s->inlinePostings.postings[0] = EntryListOffset(v);
        s->inlinePostings.postings[1] = 0;
        p->nextSource = IAFilePostingSource;
    }
    return DC_STATUS_OK;
}

int DCInlinePostingNext(DCPostings_t* p, DCPostingSource_t* item) {
    DCInlinePostings_t* c = p->cursor;
    if (!c || c->next >= p->occurrences || c->next >= 2) {
        return 0;
    }
    item->kind = DC_SOURCE_INLINE;
    item->value = c->postings[2 * c->next];
    item->position = c->postings[2 * c->next + 1];
    ++c->next;
    return 1;
}

int IAFilePostingSource(DCPostings_t* p, DCPostingSource_t* item) {
    item->kind = DC_SOURCE_FILE;
    item->value = p->cursor ? p->cursor->postings[0] : 0;
    item->position = p->cursor ? p->cursor->postings[1] : 0;
    return 1;
}

int DCPositionRE(DCObject_t* dc, u32 index) {
    LocalDCState_t* s = DCState(dc);
    RecordExtractorObject_t* re = s->extractor;
    if (s->mode == DC_MODE_NONE || !re) {
        return 0;
    }
    if (!s->postingsOpen) {
        OpenPostings(dc, s);
    }
    if (index >= s->currentPostings.records || !SeekRecord(dc, s, index)) {
        return 0;
    }
    RERecord_t record;
    RERecordInit(&record);
    std::memcpy(record.databaseCode, s->databaseCode, sizeof record.databaseCode);
    record.databaseCode[sizeof record.databaseCode - 1] = 0;
    record.recordNumber = s->reader.record;
    record.hitSetTag = static_cast<i32>(kFirstEntryTag | (++g_serial & (kFirstEntryTag - 1)));
    std::vector<REHit_t> hits;
    const u32 number = s->reader.record;
    while (s->reader.record == number) {
        if (s->reader.record != 0xFFFFFFFF) {
            REHit_t hit{};
            hit.field = s->reader.field;
            hit.sentence = s->reader.sub;
            hit.word = s->reader.word;
            hits.push_back(hit);
        }
        s->reader.Next(&s->reader);
    }
    record.hitCount = static_cast<u32>(hits.size());
    record.hits = RERecordMakeHits(hits.data(), record.hitCount);
    re->Activate(re);
    ++s->postingsRecordIndex;
    ReadAhead(dc, s, re, index, number);
    if (re->PositionRE) {
        re->PositionRE(re, &record);
    }
    mmFree(record.hits);
    re->DeActivate(re);
    return 1;
}

void DCSetReadAhead(DCObject_t* dc, u32 records) {
    DCState(dc)->readAhead = records;
}

void DCResetForTests() {
    g_serial = 0;
    std::memset(&g_postingsBuffer, 0, sizeof g_postingsBuffer);
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, DCResetForTests);
