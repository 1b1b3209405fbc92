// The BOS target index: link keys in CFG_FL_BOS_KEYS, link data in CFG_FL_BOS_DATA.
#include <cstdio>
#include <cstring>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/invert.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/array.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/util.h"

namespace {

// Finds link keys that match a typed pattern by walking a B-tree, and loads the link text a found
// entry points to. A lookup stores the pattern, jumps to its literal prefix and steps until
// Evaluate reports a match or the end of the range. The state, key and value left in BOSState are
// the position that stepping, GetWord, GetPostings and the link loading then work from. Next and
// Prev do nothing until a lookup or First has run since the activation.
constexpr u32 kHandleCategory = 1;
constexpr u32 kStateCategory = 13;
constexpr u32 kHeaderCategory = 4;
constexpr u32 kTypedLimit = 84;
constexpr u32 kPatternSize = 97;
constexpr u32 kPiece = 10240;
constexpr u32 kRecordBytes = 16;

// Before and after tell where the current key lies relative to the matching range; kKeepStepping
// is a key inside it that does not match. Status hands the first three out as DC_STATUS values, so
// these numbers cannot change on their own.
constexpr u32 kMatch = 0, kBefore = 1, kAfter = 2, kKeepStepping = 3;

struct BOSState {
    char code[20];
    u32 coded;
    StndBtreeObject_t tree;
    VXFILE_T data;
    u32 hasData;
    u32 dataSize;
    mmHandle header;
    u32 headerLength;
    u8 collation[256];
    RecordExtractorObject_t* extractor;
    char pattern[kPatternSize];
    u32 looked;  // a lookup since the activation
    u32 state;
    // 1 while key and value hold an entry. It stays 1 when a walk runs off either end of the tree,
    // so that turning round can test that last entry again.
    u32 present;
    char key[BTREE_TEXT_SIZE];
    u8 value[BTREE_VALUE_SIZE];
    // GetPostings hands out a pointer to this as the cursor, so the next GetPostings overwrites
    // what an earlier caller was given.
    DCInlinePostings_t inlinePostings;
    char dataPath[260];  // the link file's name, for reports of damage
};

BOSState* State(DCObject_t* dc) {
    return static_cast<BOSState*>(mmLock(dc->privateHandle));
}

bool ErrorPending() {
    return LastErrorCode() > ERR_WARNING;
}

bool IsPatternChar(char c) {
    // strchr also finds the terminating zero, so a zero character has to be ruled out first.
    return c != 0 && std::strchr("\\?$*[]:^", c) != nullptr;
}

u32 BigEndian32(const u8* p) {
    // Widened before the shift, so that a first byte of 0x80 or more does not land in the sign bit
    // of an int.
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 |
           static_cast<u32>(p[2]) << 8 | p[3];
}

// The typed key as a pattern: pattern characters kept, the rest upper-cased
// and kept where the collation weighs it.
void MakePattern(BOSState* s, const char* text) {
    u32 n = 0;
    char lastSpecial = 0;
    u32 taken = 0;
    for (const char* p = text; *p && taken < kTypedLimit && n + 1 < kPatternSize; ++p, ++taken) {
        const char c = *p;
        if (c == '\\') {
            s->pattern[n++] = c;
            // The escaped character is copied as typed, neither upper-cased nor tested for a
            // weight. The size is tested again because the backslash has just used one place.
            if (p[1] && n + 1 < kPatternSize) {
                s->pattern[n++] = *++p;
                ++taken;
            }
            lastSpecial = c;
            continue;
        }
        if (IsPatternChar(c)) {
            s->pattern[n++] = c;
            lastSpecial = c;
            continue;
        }
        // After an opening bracket the comma belongs to the pattern; elsewhere it is kept or
        // dropped by its collation weight like other text.
        if (c == ',' && lastSpecial == '[') {
            s->pattern[n++] = c;
            continue;
        }
        const u8 upper = static_cast<u8>(CharToUpper(static_cast<u8>(c)));
        if (s->collation[upper] != 0) {
            s->pattern[n++] = static_cast<char>(upper);
        }
    }
    s->pattern[n] = 0;
}

// Gives the text the matching keys must begin with, escapes removed: AB\*C*D gives AB*C. A pattern
// that starts with a wildcard gives an empty prefix, so the walk begins without a key to aim at.
void LiteralPrefix(const char* pattern, char* out, u32 size) {
    u32 n = 0;
    for (const char* p = pattern; *p && n + 1 < size; ++p) {
        if (*p == '\\' && p[1]) {
            out[n++] = *++p;
            continue;
        }
        if (std::strchr("*$:?[^", *p)) {
            break;
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

// Has to follow the order the tree keeps its keys in, because the before and after answers decide
// whether a walk goes on.
int Compare(const BOSState* s, const char* a, const char* b) {
    return s->coded ? CmpOrderCompare(a, b) : std::strcmp(a, b);
}

void Take(BOSState* s, const BtreeEntry_t& e) {
    s->present = 1;
    u32 n = 0;
    for (; e.key && e.key[n] && n + 1 < sizeof s->key; ++n) {
        s->key[n] = e.key[n];
    }
    s->key[n] = 0;
    // Cleared first because Counts and BOSGetPostings read fixed byte positions; a short value
    // then reads as zeros there, not as the rest of the previous entry.
    std::memset(s->value, 0, sizeof s->value);
    if (e.value) {
        std::memcpy(s->value, e.value,
                    e.valueLength < BTREE_VALUE_SIZE ? e.valueLength : BTREE_VALUE_SIZE);
    }
}

// Places the current key relative to the pattern: a colon makes a range of two bounds, otherwise
// the whole pattern is matched, and a key that fails is placed by the literal prefix.
void Evaluate(BOSState* s) {
    const char* k = s->pattern;
    const char* e = s->key;
    // For B:D the key A lies before, C matches and E lies after. A ^ beside the colon leaves that
    // bound out: with B^:D the key B is stepped over. A missing bound leaves its side open.
    if (const char* colon = std::strchr(k, ':')) {
        char low[kPatternSize];
        u32 lowLength = 0;
        while (k[lowLength] && k[lowLength] != ':' && k[lowLength] != '^') {
            low[lowLength] = k[lowLength];
            ++lowLength;
        }
        low[lowLength] = 0;
        const char* high = k + lowLength;
        while (*high == ':' || *high == '^') {
            ++high;
        }
        if (Compare(s, low, e) > 0) {
            s->state = kBefore;
        } else if (*high && Compare(s, high, e) < 0) {
            s->state = kAfter;
        } else if ((colon > k && colon[-1] == '^' && Compare(s, low, e) == 0) ||
                   (colon[1] == '^' && Compare(s, high, e) == 0)) {
            s->state = kKeepStepping;
        } else {
            s->state = kMatch;
        }
        return;
    }
    if (PatternMatch(k, e, s->coded ? 1 : 0)) {
        s->state = kMatch;
        return;
    }
    char prefix[kPatternSize];
    LiteralPrefix(k, prefix, sizeof prefix);
    const u32 length = static_cast<u32>(std::strlen(prefix));
    bool wildcards = false;
    for (const char* p = k; *p; ++p) {
        wildcards |= IsPatternChar(*p) && *p != '\\';
    }
    if (!wildcards) {
        // One key: one before it lies before the range.
        s->state = Compare(s, prefix, e) > 0 ? kBefore : kAfter;
        return;
    }
    // Only the prefix's length is compared. For AB*D the key AA lies before, ABC is stepped over
    // and AC lies after, which ends the walk. An empty prefix gives no place to stop, so the walk
    // may run to the end of the tree.
    const int c = length == 0 ? 0
                  : s->coded  ? CmpOrderNCompare(prefix, e, length)
                              : std::strncmp(prefix, e, length);
    s->state = c > 0 ? kBefore : (c < 0 ? kAfter : kKeepStepping);
}

// Goes on from the current entry until a match, the end of the range, the end of the tree or an
// error. When the tree ends, key and value stay on its last entry while the state says after.
void StepForward(BOSState* s) {
    BtreeEntry_t e{};
    while ((s->state == kKeepStepping || s->state == kBefore) && !ErrorPending()) {
        if (!s->tree.Next(&s->tree, &e)) {
            s->state = kAfter;
            return;
        }
        Take(s, e);
        Evaluate(s);
    }
}

// The mirror of StepForward: it walks back over keys behind the range, and at the tree's start
// leaves key and value on the first entry with the state before.
void StepBackward(BOSState* s) {
    BtreeEntry_t e{};
    while ((s->state == kKeepStepping || s->state == kAfter) && !ErrorPending()) {
        if (!s->tree.Prev(&s->tree, &e)) {
            s->state = kBefore;
            return;
        }
        Take(s, e);
        Evaluate(s);
    }
}

void Refind(BOSState* s) {
    s->looked = 1;
    char prefix[kPatternSize];
    LiteralPrefix(s->pattern, prefix, sizeof prefix);
    BtreeEntry_t e{};
    if (!s->tree.Lookup(&s->tree, prefix, static_cast<u32>(std::strlen(prefix)), nullptr, &e)) {
        // Without this the entry of an earlier lookup would still count as present, and BOSPrev
        // would test it against the new pattern.
        s->present = 0;
        s->state = kAfter;
        return;
    }
    Take(s, e);
    Evaluate(s);
    // Does nothing when the entry found already matches or lies past the range.
    StepForward(s);
}

// ---- operations ----------------------------------------------------------------

void BOSActivate(DCObject_t* dc) {
    if (!CoreFirstActivation(&dc->activations)) {
        return;
    }
    BOSState* s = State(dc);
    dc->privateData = s;
    s->tree.Activate(&s->tree);
    // Each first activation starts without a position, though the pattern of the last lookup stays
    // stored, so BOSFirst can find its match again.
    s->looked = 0;
    s->state = kAfter;
    if (!s->hasData || s->header) {
        return;
    }
    // The header: its length cut to the file.
    u8 lengthBytes[4] = {};
    if (s->data.Read(&s->data, lengthBytes, 0, 4, 0) < 4) {
        return;
    }
    u32 length = BigEndian32(lengthBytes);
    // The stored length is only a claim: in a file of 200 bytes 5000 becomes 200, and 0 is raised
    // to the 4 bytes of the length itself.
    if (length > s->dataSize) {
        length = s->dataSize;
    }
    if (length < 4) {
        length = 4;
    }
    s->header = mmAlloc(length, MM_SINGLE | MM_ZEROFILL, kHeaderCategory, 0);
    s->headerLength = s->data.Read(&s->data, s->header, 0, length, 0);
}

void BOSDeActivate(DCObject_t* dc) {
    // The test for 0 lets an unmatched call pass without touching the count or the tree.
    if (dc->activations == 0 || !CoreLastDeactivation(&dc->activations)) {
        return;
    }
    BOSState* s = State(dc);
    mmFree(s->header);
    s->header = nullptr;
    s->headerLength = 0;
    s->tree.DeActivate(&s->tree);
}

void BOSDestroy(DCObject_t* dc) {
    if (!dc->privateHandle) {
        return;
    }
    BOSState* s = State(dc);
    s->tree.Destroy(&s->tree);
    // Set only when a data file was named; the state is zero-filled, so it is null otherwise.
    if (s->data.Destroy) {
        while (s->data.OpenCount(&s->data) > 0) {
            s->data.Close(&s->data);
        }
        s->data.Destroy(&s->data);
    }
    // Freed here too, since the owner may destroy the index while it is still active.
    mmFree(s->header);
    // The state goes last because the tree and the file object lie inside it. The object's own
    // handle is left to the owner.
    mmFree(dc->privateHandle);
    dc->privateHandle = nullptr;
    dc->privateData = nullptr;
}

void BOSLookup(DCObject_t* dc, const char* text) {
    BOSState* s = State(dc);
    MakePattern(s, text ? text : "");
    Refind(s);
}

void BOSSetPattern(DCObject_t* dc, const char* text, const char*) {
    BOSLookup(dc, text);
}

void BOSFirst(DCObject_t* dc) {
    Refind(State(dc));
}

void BOSNext(DCObject_t* dc) {
    BOSState* s = State(dc);
    if (!s->looked || s->state == kAfter) {
        return;
    }
    // Prev may have run off the tree's start while the first entry still matches; that entry is
    // then the next match and no step is taken. Otherwise stepping goes on from the entry before
    // the range.
    if (s->state == kBefore && s->present) {
        Evaluate(s);
        if (s->state == kMatch) {
            return;
        }
    }
    // From a match StepForward would not move at all; this state makes it take at least one step.
    s->state = kKeepStepping;
    StepForward(s);
}

void BOSPrev(DCObject_t* dc) {
    BOSState* s = State(dc);
    if (!s->looked || s->state == kBefore) {
        return;
    }
    // The same turn at the other end: after Next ran off the tree, the last entry may itself be
    // the match to come back to.
    if (s->state == kAfter && s->present) {
        Evaluate(s);
        if (s->state == kMatch) {
            return;
        }
    }
    s->state = kKeepStepping;
    StepBackward(s);
}

void BOSLast(DCObject_t* dc) {
    BOSState* s = State(dc);
    Refind(s);
    // Steps through the matches one by one until it has left them, then one Prev comes back to the
    // last. The cost grows with the number of matches.
    while (s->state == kMatch && !ErrorPending()) {
        BOSNext(dc);
    }
    BOSPrev(dc);
}

// Unless the kind is inline, the record count is 21 bits: the top bit of byte 8, then bytes 5 and
// 6 and the high half of byte 7. The rest of bytes 8 to 10 counts the postings beyond one per
// record. Bytes 5 to 10 of 0, 0, 0x30, 0, 0, 2 give 3 records and 5 postings.
void Counts(const u8* v, u32* records, u32* postings) {
    const u32 kind = v[1] >> 4;
    if (kind == 9 || kind == 10) {
        *records = 1;
        *postings = kind == 9 ? 1 : 2;
        return;
    }
    *records = static_cast<u32>(v[8] >> 7) << 20 | static_cast<u32>(v[5]) << 12 |
               static_cast<u32>(v[6]) << 4 | v[7] >> 4;
    *postings =
        *records + (static_cast<u32>(v[8] & 0x7F) << 16 | static_cast<u32>(v[9]) << 8 | v[10]);
}

u32 Status(BOSState* s) {
    if (ErrorPending()) {
        return DC_STATUS_ERROR;
    }
    if (!s->looked || !s->present) {
        return DC_STATUS_AFTER;
    }
    // A state of kKeepStepping is left only when an error cut a walk short; once that error is
    // cleared it must not go out as a status.
    return s->state == kKeepStepping ? DC_STATUS_AFTER : s->state;
}

u32 BOSGetWord(DCObject_t* dc, DictWord_t* word) {
    BOSState* s = State(dc);
    const u32 status = Status(s);
    if (!word) {
        return status;
    }
    std::memset(word, 0, sizeof *word);
    word->status = status;
    if (status != DC_STATUS_OK) {
        return status;
    }
    // One byte fewer than the field is copied, so the cleared last byte ends the text; the term
    // below is cut the same way.
    std::memcpy(word->database, s->code, sizeof word->database - 1);
    std::memcpy(word->term, s->key, strnlen(s->key, sizeof word->term - 1));
    Counts(s->value, &word->records, &word->occurrences);
    return status;
}

u32 BOSGetPostings(DCObject_t* dc, DCPostings_t* p) {
    BOSState* s = State(dc);
    const u32 status = Status(s);
    if (!p) {
        return status;
    }
    std::memset(p, 0, sizeof *p);
    p->field = DC_ALL_FIELDS;
    p->status = status;
    if (status != DC_STATUS_OK) {
        return status;
    }
    Counts(s->value, &p->records, &p->occurrences);
    p->cursor = &s->inlinePostings;
    std::memset(&s->inlinePostings, 0, sizeof s->inlinePostings);
    const u32 kind = s->value[1] >> 4;
    // The null source is what BOSLoadLinkData tests to see that the entry has no link data.
    if (kind == 9 || kind == 10) {
        // Inline postings carry no link data.
        p->nextSource = nullptr;
    } else {
        s->inlinePostings.postings[0] = BigEndian32(s->value + 1) & 0x7FFFFFFF;
        p->nextSource = IAFilePostingSource;
    }
    return status;
}

// Reads the entry's link data and hands them to the record extractor.
int BOSLoadLinkData(DCObject_t* dc, u32 index) {
    BOSState* s = State(dc);
    DCPostings_t p;
    // The call to BOSGetPostings also puts the entry's file offset into inlinePostings, which the
    // code below reads, so it has to stay ahead of it.
    if (!s->looked || index != 0 || BOSGetPostings(dc, &p) != DC_STATUS_OK || index >= p.records ||
        !p.nextSource || !s->hasData || !s->extractor) {
        return 0;
    }
    const u32 offset = s->inlinePostings.postings[0];
    u8 record[kRecordBytes] = {};
    if (offset >= s->dataSize ||
        s->data.Read(&s->data, record, static_cast<i32>(offset), kRecordBytes, 0) < kRecordBytes) {
        KV_CORRUPT_AT(BOS_ERR_DAMAGED, "link record past the end of the file", s->dataPath,
                      CORRUPT_OFFSET, offset);
        return 0;
    }
    const u32 end = BigEndian32(record);
    const u32 start = BigEndian32(record + 4);
    // Since offset is below dataSize the subtraction cannot wrap, as offset + start could. A start
    // exactly at the file's end passes and gives an empty text.
    if (end < start || start > s->dataSize - offset) {
        KV_CORRUPT_AT(BOS_ERR_DAMAGED, "link text outside the file", s->dataPath, CORRUPT_OFFSET,
                      offset);
        return 0;
    }
    const u32 at = offset + start;
    u32 length = end - start;
    // With 1000 bytes in the file, offset 900, start 16 and end 216, the text begins at 916 and
    // its 200 bytes are cut to 84.
    if (length > s->dataSize - at) {
        length = s->dataSize - at;
    }
    Array_t text;
    ArrayPtrCreate(&text, 1, nullptr, 0);
    ArrayActivate(&text);
    u8 piece[kPiece];
    u32 done = 0;
    // A short read is not an error here: the next one goes on from done, and only a read of
    // nothing ends the loop early. 25000 bytes take pieces of 10240, 10240 and 4520 when each is
    // read whole.
    while (done < length && !ErrorPending()) {
        const u32 want = length - done < kPiece ? length - done : kPiece;
        const u32 got = s->data.Read(&s->data, piece, static_cast<i32>(at + done), want, 0);
        if (got == 0) {
            break;
        }
        ArrayMemcpyTo(&text, done, piece, got);
        done += got;
    }
    int result = 0;
    // The extractor gets the text only when it is complete, never the part read before a failure.
    if (!ErrorPending() && done == length) {
        RecordExtractorObject_t* re = s->extractor;
        re->Activate(re);
        if (re->SetPipeText) {
            // The array is destroyed before this function returns, so the extractor must not keep
            // a pointer to it.
            re->SetPipeText(re, &text, static_cast<int>(length));
        }
        re->DeActivate(re);
        result = 1;
    } else if (!ErrorPending()) {
        // Reached only when no error is pending, so a read error already set is not replaced by
        // the damage report.
        KV_CORRUPT_AT(BOS_ERR_DAMAGED, "short link text", s->dataPath, CORRUPT_OFFSET, at + done);
    }
    ArrayDeActivate(&text);
    ArrayDestroy(&text, 0);
    return result;
}

void BOSNothing(DCObject_t*, u32) {}

i32 BOSExtension(DCObject_t*, i32, i32) {
    return 0;
}

u32 BOSCollectWords(DCObject_t*, Array_t*, u32) {
    return 0;
}

// Filled by position: First, Last, Next and Prev have the same signature, so swapping two of them
// would compile and change what callers get.
const DCObject_t kBOSTemplate = {BOSActivate,
                                 BOSDeActivate,
                                 BOSDestroy,
                                 BOSSetPattern,
                                 BOSLookup,
                                 BOSFirst,
                                 BOSLast,
                                 BOSNext,
                                 BOSPrev,
                                 BOSGetWord,
                                 BOSLoadLinkData,
                                 BOSNothing,
                                 BOSGetPostings,
                                 BOSExtension,
                                 BOSCollectWords,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 0};

}  // namespace

mmHandle BOSTargetIndexCreate(ConfigObject_t* config, RecordExtractorObject_t* extractor) {
    ConfigActivate(config);
    DCObject_t* dc = nullptr;
    mmHandle handle = CoreHandleCreate(&dc, kBOSTemplate, kHandleCategory);
    // The zero fill matters: BOSDestroy and BOSActivate take a null data.Destroy or header to mean
    // there is none.
    dc->privateHandle = mmAlloc(sizeof(BOSState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    BOSState* s = static_cast<BOSState*>(mmLock(dc->privateHandle));
    s->extractor = extractor;
    // Zero would read as kMatch, a position no lookup has made.
    s->state = kAfter;
    ConfigGetItemText(config, CFG_L01_CODE, s->code, sizeof s->code);
    s->coded = ConfigGetNumericValue(config, CFG_56_CODED_KEYS, 1) != 0;
    CmpOrderGet(s->collation);
    const char* keys = ConfigGetStringValue(config, CFG_FL_BOS_KEYS, nullptr);
    // The tree is made even without a key file, so the operations can call it without a test and
    // lookups simply find nothing.
    if (!keys || !*keys) {
        StndBtreeEmptyPtrCreate(&s->tree);
    } else if (s->coded) {
        StndBtreePtrCreate(&s->tree, keys, BTREE_KIND_TERM);
    } else {
        StndBtreeUncompressedPtrCreate(&s->tree, keys, BTREE_KIND_TERM);
    }
    const char* data = ConfigGetStringValue(config, CFG_FL_BOS_DATA, nullptr);
    if (data && *data && !ErrorPending()) {
        VXFilePtrCreate(&s->data, data);
        std::snprintf(s->dataPath, sizeof s->dataPath, "%s", data);
        if (!ErrorPending() && s->data.Open(&s->data) && !ErrorPending()) {
            s->hasData = 1;
            s->dataSize = s->data.Size(&s->data);
        } else if (!ErrorPending()) {
            SetError(ERR_OPEN_FILE, data);
        }
    }
    ConfigDeActivate(config);
    // One way out for failures of the tree and the data file. Destroy releases both, then the
    // object's handle goes, as an owner would do it.
    if (ErrorPending()) {
        dc->Destroy(dc);
        mmFree(handle);
        return nullptr;
    }
    return handle;
}
