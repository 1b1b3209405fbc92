// Inverted files: the access object of a database's inverted file and the
// posting-list decoders it creates.
//
// A local database keeps the posting lists of its index terms in one file
// (configuration item ":19"). The dictionary learns the byte offset of a
// term's list from the term's index entry; the access object opens the file
// once, tells its layout from the 144-byte header and creates decoders
// (InvertObject_t) for a list at a given offset.
//
// File header: bytes 0-3 "VXCI" select the VXCI layout; anything else is
// the old layout, of which nothing else is read.
//
//   VXCI header  offset  size  content
//                0       4     "VXCI"
//                4       2     layout word, big-endian (kept, not used)
//                7, 8    1, 1  flags: either non-zero stores ":48" = 1
//                64      3x8   descriptors 1-3 (lists with field numbers)
//                104     3x8   descriptors 4-6 (lists without)
//   descriptor: u16 little-endian entry length, then the bit widths of the
//   record, field, sub-unit and word deltas (one byte each).
//
// Old-layout list: {2, x}, then blocks {u16 length counting the 4-byte
// header (0 ends the list), base >> 16, (base >> 8) & 0xFC} of entries:
// short (top bit set, 4 bytes) record offset (15 bits), field << 11 |
// sub-unit << 5 | word; long (6 bytes) record offset, u16 field, sub-unit,
// word. All values absolute; all records of a block lie in base..base+1023.
//
// VXCI list: {type, x, x}. Types 1 (with fields) and 129 (without) hold
// blocks: header byte h0 = 0 ends the list; 0x00-0x7F a 3-byte header
// (length h0 * 2, 16-bit base delta); 10xxxxxx 4 bytes (10-bit length in
// 2-byte units, 20-bit base delta); 11xxxxxx 5 bytes (10-bit length, 28-bit
// absolute base). Entries: prefix 1 -> descriptor 1 (4), 00 -> 2 (5),
// 01 -> 3 (6), then the four deltas most significant bit first. A block of
// odd entry bytes ends with one zero byte. Types 3 (any field) and 131 (one
// field) are record bitmaps of big-endian words: bit i of word k (i = 0 the
// top bit) is record D54 + 32k + i, up to record D53.
//
// Damage: a list that starts inside the header or past the end of the file
// (found before it is read), a list of an unknown type, a descriptor that
// cannot hold its deltas, a block too short for its entries, postings that
// do not strictly increase, and a list that runs past the end of the file
// record INVERT_ERR_BAD_LIST; the decoder then stands on the end marker. So
// does a position list read to its end whose postings or records number
// other than its dictionary entry says (InvertExpectCounts): the report
// names the dictionary file too. A changed record delta that keeps the
// order and the counts (the rest of its block moved by as much) has nothing
// in the format to tell it by. Nothing read from the file ends the process.
//
// The record range D54..D53 comes from the text index: a decoded block with
// a record outside it, and a bitmap read whole whose records number other
// than its dictionary entry says, disagree with the text index. When the
// postings run on past the range (a text index cut short) the report is
// ERR_RECORD_UNREADABLE naming the text index and the first record it
// lacks; otherwise the list is damaged (INVERT_ERR_BAD_LIST).
//
// Single-threaded.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/vxfile.h"

// A list of the inverted file is damaged (unknown type, bad descriptor, bad
// block, postings out of order, cut short).
//   INVERT_ERR_BAD_LIST
// A posting names a record past the text index's range: ERR_RECORD_UNREADABLE
// ("A record of the database cannot be read", the text index's own code for
// such records).
// A required database setting is missing (":19").
//   ERR_SETTING_MISSING

// The record number of the end marker, and the position at the end.
constexpr u32 INVERT_END = 0x7FFFFFFF;

constexpr u32 INVERT_HEADER_SIZE = 144;

// One posting as lists deliver it: the record, then the position word
// (field, sub-unit, word).
struct InvertPosting_t {
    u32 record;
    u16 field;
    u8 sub;
    u8 word;
};
static_assert(sizeof(InvertPosting_t) == 8, "postings are 8 bytes");

// A posting as one 64-bit key: record << 32 | field << 16 | sub-unit << 8 |
// word. Keys order as postings do; the end marker's key is the largest.
constexpr u64 InvertKey(u32 record, u32 field, u32 sub, u32 word) {
    return static_cast<u64>(record) << 32 | field << 16 | sub << 8 | word;
}
constexpr u64 INVERT_END_KEY = InvertKey(INVERT_END, 0xFFFF, 0xFF, 0xFF);

// The postings a decoder has decoded and not yet handed out: postings[next]
// up to postings[count - 1], ascending, filter applied, checked for damage.
struct InvertChunk_t {
    const InvertPosting_t* postings;
    u32 next;
    u32 count;
};

// Most postings a decoder decodes at a time (a chunk read on by Next may
// take several short blocks of its list; SkipTo's end at a block's end).
constexpr u32 INVERT_CHUNK = 256;

// A posting-list decoder: a record the caller holds; the state lives in a
// handle it owns. Created before its first posting: one Next puts it on the
// first. After the end marker every operation leaves it there.
//
// Decoders decode a block of their list at a time (up to INVERT_CHUNK
// postings) and check it for damage and read errors then, not on every
// posting; Next hands the decoded postings out. Callers in inner loops step
// with InvertStep (below), which does what Next does without a call while
// the chunk lasts; Next, Read and SkipTo may be mixed with it freely. A
// damaged block is found when it is decoded: the postings before the damage
// are handed out, then the error is set and the decoder ends. Blocks that
// SkipTo passes by their headers are not decoded.
struct InvertObject_t {
    void (*Destroy)(InvertObject_t* list);
    void (*Next)(InvertObject_t* list);
    // Stores up to n postings; answers how many (fewer at the end).
    u32 (*Read)(InvertObject_t* list, InvertPosting_t* out, u32 n);
    // Advances to the first posting at or after the record; the field
    // refines it as each decoder says. Callers read the current record.
    void (*SkipTo)(InvertObject_t* list, u32 record, u32 field);

    u32 record;  // INVERT_END after the last posting
    u16 field;   // 0xFFFF, 0xFF, 0xFF at the end
    u8 sub;
    u8 word;
    u16 callerValue;  // carried unchanged
    mmHandle privateHandle;
    void* privateData;
    // The postings not yet handed out: a decoder's decoded chunk (lying in
    // its private state), an inverted-list buffer's postings (invbuf.h); a
    // record may leave it empty and hand out postings only through Next.
    // Kept in the record itself, beside the
    // posting, so that InvertStep's stores to the posting are known not to
    // touch it and a loop keeps it in registers. Records may be copied or
    // moved with their cursor: the state never points back into the record.
    InvertChunk_t chunk;
};

// Puts the list on the posting: one 8-byte copy, the record's posting
// fields being laid out as an InvertPosting_t.
inline void InvertSetPosting(InvertObject_t* list, const InvertPosting_t& posting) {
    static_assert(offsetof(InvertObject_t, field) == offsetof(InvertObject_t, record) + 4 &&
                      offsetof(InvertObject_t, sub) == offsetof(InvertObject_t, record) + 6 &&
                      offsetof(InvertObject_t, word) == offsetof(InvertObject_t, record) + 7,
                  "the posting fields are laid out as an InvertPosting_t");
    std::memcpy(reinterpret_cast<unsigned char*>(list) + offsetof(InvertObject_t, record), &posting,
                sizeof posting);
}

// The current posting's key (INVERT_END_KEY at the end).
inline u64 InvertCurrentKey(const InvertObject_t* list) {
    return InvertKey(list->record, list->field, list->sub, list->word);
}

// One step forward: the same as list->Next(list), done inline while the
// decoded chunk lasts.
inline void InvertStep(InvertObject_t* list) {
    InvertChunk_t& c = list->chunk;
    if (c.next < c.count) {
        InvertSetPosting(list, c.postings[c.next++]);
        return;
    }
    list->Next(list);
}

// Most postings InvertSkipInChunk steps over one by one before it searches.
constexpr u32 INVERT_NEAR_STEPS = 32;

// Puts the list on the first posting of its decoded chunk whose record is at
// least the record, and answers true; false when the chunk holds none (the
// chunk is then spent and the list stays on its posting, for the decoder's
// SkipTo to go on from). The current posting is not looked at. A target among
// the next INVERT_NEAR_STEPS postings (the next record, the rest of this one:
// what AND's and NOT's operands mostly ask for) is reached by steps, one
// further on by a binary search of the chunk. Decoders' SkipTo and callers
// that step lists inline share it.
inline bool InvertSkipInChunk(InvertObject_t* list, u32 record) {
    InvertChunk_t& c = list->chunk;
    const InvertPosting_t* const p = c.postings;
    if (c.next == c.count || p[c.count - 1].record < record) {
        c.next = c.count;
        return false;
    }
    u32 at = c.next;
    const u32 near = c.count - c.next > INVERT_NEAR_STEPS ? c.next + INVERT_NEAR_STEPS : c.count;
    if (p[near - 1].record >= record) {
        while (p[at].record < record) {
            ++at;
        }
    } else {
        u32 high = c.count - 1;  // p[high].record >= record
        at = near;
        while (at < high) {
            const u32 mid = at + (high - at) / 2;
            if (p[mid].record < record) {
                at = mid + 1;
            } else {
                high = mid;
            }
        }
    }
    InvertSetPosting(list, p[at]);
    c.next = at + 1;
    return true;
}

// A posting descriptor of the VXCI header.
struct InvertDescriptor_t {
    u32 length;  // entry bytes
    u8 recordBits, fieldBits, subBits, wordBits;
    u32 valid;  // 1 when the length is 1-8 and the prefix and widths fit
};

struct InvertAccessObject_t;

// The create-decoder operation: fills the decoder for the list at the
// offset and reads its header. Filter pairs are (low, high) field numbers in
// ascending order (null and 0: no filter). Answers 1, or 0 with an error
// pending (the decoder then stands on the end marker and must still be
// destroyed).
using InvertCreateFn = int (*)(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue,
                               u32 offset, u32 readAhead, u16 startField, const u32* filterPairs,
                               u32 pairCount, u32 bufferSize, u32 accessWord);

constexpr u32 INVERT_NAME_SIZE = 260;
constexpr u32 INVERT_SHORT_NAME_SIZE = 40;

struct InvertAccessObject_t {
    InvertCreateFn CreateDecoder;  // the first operation
    // Closes and destroys the file object; the handle is freed by its owner.
    void (*Destroy)(InvertAccessObject_t* access);
    VXFILE_T file;
    u32 newLayout;   // 1 for VXCI
    u32 layoutWord;  // header bytes 4-5, kept for users
    InvertDescriptor_t descriptors[6];
    u32 firstBitmapRecord;                 // "D54"
    u32 lastBitmapRecord;                  // "D53"
    u32 d01;                               // "D01", kept for users
    u32 fileSize;                          // bytes of the file when it was opened
    char name[INVERT_NAME_SIZE];           // ":19", for reports of damage (cut to size)
    char textIndexName[INVERT_NAME_SIZE];  // ":20", which sets the record range
    // The file names (no directory) of ":17" and ":18", whose entries give
    // each list's counts: reports name them beside the inverted file.
    char termIndexName[INVERT_SHORT_NAME_SIZE];
    char fieldIndexName[INVERT_SHORT_NAME_SIZE];
    // The highest field number the database's fields cover (0: not known):
    // a posting in a field above it is damage (InvertAccessSetFieldLimit).
    u32 highestField;
};

// The access object of a database: reads "D54", "D53", "D01" and ":19",
// opens the file and reads its header (storing ":48" = 1 when flagged).
// Answers the handle (an InvertAccessObject_t record, category 4), or null
// with an error pending: ERR_SETTING_MISSING when ":19" is missing, the
// file layer's error when it does not open, INVERT_ERR_BAD_LIST when the
// header cannot be read whole. The owner calls Destroy, then mmFree.
mmHandle InvertAccessCreate(ConfigObject_t* config);

// Tells the access the highest field number its database's fields cover
// (from the field table; 0 leaves fields unchecked): a decoded posting in a
// field above it is damage of its list (INVERT_ERR_BAD_LIST), which a
// changed field delta mostly makes.
void InvertAccessSetFieldLimit(mmHandle access, u32 highestField);

// Tells a decoder the records its list holds by its dictionary entry
// (0: unknown). A bitmap read whole, or passed over inside its buffer, is
// checked against it at its end. Lists made otherwise than by CreateDecoder
// are left alone.
void InvertExpectRecords(InvertObject_t* list, u32 records);
// Tells a decoder the records and postings its list holds by its entry in
// the term index (fieldIndex false) or the field index. A position list
// read to its end with neither a block passed by its header nor a field
// filter is checked against them there (INVERT_ERR_BAD_LIST naming the
// inverted file and the dictionary file); a bitmap as by
// InvertExpectRecords.
void InvertExpectCounts(InvertObject_t* list, u32 records, u32 postings, bool fieldIndex);

// The decoders of the two layouts (the access object's first operation).
int OldIAInvertObjectCreate(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue,
                            u32 offset, u32 readAhead, u16 startField, const u32* filterPairs,
                            u32 pairCount, u32 bufferSize, u32 accessWord);
int NewIAInvertObjectCreate(InvertAccessObject_t* access, InvertObject_t* list, u16 callerValue,
                            u32 offset, u32 readAhead, u16 startField, const u32* filterPairs,
                            u32 pairCount, u32 bufferSize, u32 accessWord);

// ---- the BOS target index ------------------------------------------------------------
//
// The link keys of "BOS(" hotlinks: the B-tree "FL.BOI" (packed keys unless
// ":56" is 0), whose entry values carry the link data's place like a term's
// (high nibble of byte 1: 9 or 10 inline, which has no link data; otherwise
// the offset in "FL.BOS" = bytes 1-4 & 0x7FFFFFFF), and the data file
// "FL.BOS":
//   0   4   header length, big-endian (the header is read whole when the
//           index is activated; a length past the file's end is cut there)
//   at a key's offset, 16 bytes: end (4, big-endian), start (4), relative
//   to the offset; the link data are the end - start bytes at offset + start.
// A record whose end lies before its start is damaged (BOS_ERR_DAMAGED); link
// data running past the file's end are cut there.
//
// The index is shaped like a dictionary (DCObject_t): SetPattern and Locate
// look a key up (a pattern as dictionaries take them, the fields ignored),
// First finds the first match again, Last the last, Next and Prev step
// through the matches, GetWord copies the entry (status 2 before the first
// lookup after activation), PositionRE(0) hands the entry's link data to the
// record extractor's SetPipeText and answers 1, GetPostings describes the
// entry's postings; SetReadAhead, Extension and CollectWords do nothing.

// "FL.BOS" cannot be read as its records say.
//   BOS_ERR_DAMAGED

struct RecordExtractorObject_t;

// The index of a database (handle of category 1), or null with the error
// pending when "FL.BOS" is named but does not open. Without "FL.BOI" every
// lookup finds nothing. The owner deactivates, calls Destroy, then frees
// the handle.
mmHandle BOSTargetIndexCreate(ConfigObject_t* config, RecordExtractorObject_t* extractor);
