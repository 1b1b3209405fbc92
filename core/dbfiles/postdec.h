// Posting decoders: the internals shared by the decoders of the two
// inverted-file layouts (invert.h holds the public interface and the list
// formats).
//
// The list reader. Each decoder reads its list through one buffer of its
// own: the first read takes bufferSize * 1.5 bytes (or whole 8192-byte pages
// for large requests) at the list offset, with the caller's read-ahead
// hint; later reads take growing pieces (up to kMaxPiece) that end on a
// 2048-byte boundary of the file, so that the file layer serves them from
// whole blocks of its stream buffer and block cache. A block of the list is
// always whole in the buffer before it is decoded, and the buffer keeps 8
// readable bytes past its data so that entries load as 64-bit words. A list
// that needs bytes the file does not have is damaged.
//
// Decoding. A decoder decodes up to INVERT_CHUNK postings at a time (of one
// block, or of several short ones while the list is read on) into the keys
// of its state, applying the filter and checking order
// and bounds as it goes, then lays them out as postings (InvertPosting_t)
// that Next and InvertStep hand out with one 8-byte copy each (bitmaps,
// whose postings differ only in the record, are written as postings). Damage found
// while decoding ends the chunk before the damaged entry and marks the
// state: once the chunk is handed out the error is set and the decoder
// ends.
#pragma once

#include "core/dbfiles/invert.h"
#include "core/dbfiles/postdec_path.h"

// The buffer size a decoder reads with for a requested size.
u32 PostdecBufferSize(u32 requested);

// The filter mode of a list of (low, high) pairs: 0 none, 1 single fields,
// 2 ranges.
u32 PostdecFilterMode(const u32* pairs, u32 count);

namespace postdec {

enum ListKind : u32 { kOldList = 0, kPositionList = 1, kBitmapList = 2 };

constexpr u32 kAllOnes = 0xFFFFFFFF;
// The largest piece a refill asks the file for, and the padding after the
// buffer's data.
constexpr u32 kMaxPiece = 32768;
constexpr u32 kPadding = 8;

struct ListReader {
    VXFILE_T* file;
    u32 opened;
    mmHandle buffer;
    u8* data;
    u32 capacity;          // usable bytes (the allocation holds kPadding more)
    u32 start;             // file offset of data[0]
    u32 cursor;            // next byte to take
    u32 valid;             // bytes of the buffer that hold file data
    u32 piece;             // bytes the next refill asks for
    u32 exhausted;         // the file gave no more bytes
    const char* fileName;  // the inverted file's name, for reports of damage
};

// A VXCI posting descriptor ready for extraction from an entry loaded as a
// 64-bit word (its first bit on top): t = word >> align right-aligns the
// four deltas; the record, field and sub-unit deltas are (t >> shift) &
// mask, the word delta t & mask. A list without field numbers has a field
// mask of 0 (the field deltas are present but not applied).
//
// Where every delta fits its part (record 32 bits, field 16, sub-unit and
// word 8), one bit deposit (BMI2's PDEP) of t over `deposit` packs all four
// at once.
struct Extractor {
    u32 length;  // entry bytes
    u32 valid;
    u32 align;
    u32 shift[3];
    u64 mask[4];
    u64 deposit;  // the parts' low bits, as many as each delta has
};

struct DecoderState;
// Decodes the next chunk; false at the end of the list or on damage (the
// list then stands on the end marker).
using FillFn = bool (*)(InvertObject_t* list, DecoderState* s);

struct DecoderState {
    // The chunk: a fill of a position list decodes keys, which TakeNext then
    // lays out as the postings the record's chunk hands out; a bitmap's fill
    // writes the postings directly. SkipTo searches the postings' records.
    u64 keys[INVERT_CHUNK];
    InvertPosting_t postings[INVERT_CHUNK];
    FillFn fill;
    ListReader reader;
    u32 kind;
    u32 onPosting;  // a posting was handed out
    // Most keys the next fill decodes: INVERT_CHUNK, or fewer while SkipTo
    // looks for its record (the rest of a block is often skipped next).
    u32 limit;
    u32 damaged;  // the chunk ends where damage was found
    // Keys of the chunk decoded from the blocks before the one open (a
    // chunk read on goes on into the blocks after while it has room).
    u32 filled;
    // A SkipTo passed several blocks at once by their headers since the
    // last chunk read on, or none was read on yet: the list is searched
    // more than read, and the next chunk read on ends at its block's end
    // (the blocks after are mostly passed too).
    u32 searched;
    u32 ended;  // the list's end was read: the chunk is its last
    // Field filter: (low, high) pairs copied from the caller.
    mmHandle filterHandle;
    const u32* pairs;
    u32 pairCount;
    u32 filterMode;
    u32 filterField;  // the last field tested and its answer
    u32 filterAnswer;
    // Postings must strictly increase: one above the key of the last
    // posting decoded (0 before the first).
    u64 floor;
    // Blocks of both layouts: entry bytes left in the block open (0: none
    // open) and its base.
    u32 blockLeft;
    u32 blockBase;
    // The field of lists without field numbers and of bitmaps of one field.
    u32 field;
    // VXCI position lists: the descriptors by the top two bits of an
    // entry's first byte (00 descriptor 2, 01 descriptor 3, 1x descriptor
    // 1), their entry lengths in the bytes of one word, whether all three
    // are usable, the key of the last entry decoded, and the base of the
    // block after the one open (all ones when unknown).
    Extractor classes[4];
    u32 lengths;
    u32 usable;
    u32 depositable;  // usable, with fields, and every delta fits its part
    u32 shortest;     // the shortest entry's bytes (usable descriptors)
    // Eight entries of descriptor 1 at a time (see postdec_vxci.cpp): where
    // each byte of the packed deltas starts in an entry.
    u64 groupShifts;
    // The decoding loop for the list, chosen with the descriptors; answers
    // the keys it decoded.
    u32 (*decode)(DecoderState* s);
    u64 position;
    u32 noFields;
    u32 nextBase;
    // The header bytes and entry bytes of the block after the one open,
    // read with its base.
    u32 nextHeader;
    u32 nextLength;
    // Bitmaps: the current word's bits not yet handed out, the record of its
    // bit 0, whether a word is held, the word range and the list's words.
    u32 bits;
    u32 wordBase;
    u32 haveWord;
    u32 firstRecord;
    u32 lastRecord;
    u32 wordsOffset;  // file offset of the first word
    u32 listType;
    // The record range of every kind (firstRecord..lastRecord, known when
    // the text index set it) and the text index's name for reports; a
    // bitmap's records by its dictionary entry (0: unknown), the set bits in
    // range met so far, and whether words were passed unseen.
    u32 rangeKnown;
    const char* textIndexName;
    u32 expectedRecords;
    u32 seenRecords;
    u32 unseenWords;
    // A position list read to its end holds as many postings and records as
    // its dictionary entry says: the entry's postings (0: unknown), the
    // dictionary file's name and the list's offset for the report, what the
    // fills decoded (the last record counted, to count a record met in two
    // chunks once), and whether some postings went uncounted (blocks passed
    // by their headers, a field filter), which leaves the counts unchecked.
    u32 expectedPostings;
    const char* dictionaryNames[2];  // the access's: the term index's, the field index's
    const char* entryFile;
    u32 listOffset;
    u32 countedPostings;
    u32 countedRecords;
    u32 lastCounted;
    u32 uncounted;
    u32 highestField;  // the access's (0: fields not checked)
};

inline DecoderState* StateOf(InvertObject_t* list) {
    return static_cast<DecoderState*>(list->privateData);
}

bool ErrorPending();
// The end marker (the chunk is emptied).
void SetEnd(InvertObject_t* list);
// A damaged list: records INVERT_ERR_BAD_LIST (unless an error is pending
// already) with the inverted file and the offset the reader stands at, names
// the check and its source line in the debug log (see corrupt.h), and puts
// the list on the end marker. `Damaged(list)` names the source line alone.
void DamagedAt(InvertObject_t* list, const char* check, const char* source, int line);
#define Damaged(list) DamagedAt((list), "damaged posting list", __FILE__, __LINE__)
#define DAMAGED_BY(list, check) DamagedAt((list), (check), __FILE__, __LINE__)

// A posting names a record the text index lacks: reports
// ERR_RECORD_UNREADABLE with the record and the text index (the file most
// often cut short); the list is not moved.
void RecordPastRange(DecoderState* s, u32 record, const char* check, const char* source, int line);

inline u32 BE16(const u8* p) {
    return static_cast<u32>(p[0]) << 8 | p[1];
}
inline u32 BE32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 |
           static_cast<u32>(p[2]) << 8 | p[3];
}
inline u64 BE64(const u8* p) {
    return static_cast<u64>(BE32(p)) << 32 | BE32(p + 4);
}

// ---- the list reader ----------------------------------------------------------------

// Reads on so that n bytes lie at the cursor; false when the file ends
// first or a read fails.
bool ReaderRefill(ListReader* r, u32 n);
// Moves the cursor to a file offset at or after the buffer's start.
void ReaderSeek(ListReader* r, u32 offset);
// ReaderSkip past the bytes in the buffer.
void ReaderSkipFar(ListReader* r, u32 n);
inline const u8* ReaderAt(const ListReader* r) {
    return r->data + r->cursor;
}
inline u32 ReaderLeft(const ListReader* r) {
    return r->valid - r->cursor;
}
// The reader's calls at every block are inline while the buffer holds the
// bytes (nearly always); only a refill or a seek is a call.

// Makes n bytes from the cursor on available in the buffer, reading more of
// the file as needed. False when the file ends first or a read fails.
inline bool ReaderEnsure(ListReader* r, u32 n) {
    return ReaderLeft(r) >= n || ReaderRefill(r, n);
}
// As many of the n bytes from the cursor on as the file has (0 after a
// failed read); never fails.
inline u32 ReaderAvailable(ListReader* r, u32 n) {
    if (ReaderLeft(r) < n) {
        ReaderRefill(r, n);
    }
    const u32 left = ReaderLeft(r);
    return left < n ? left : n;
}
// Moves the cursor n bytes on; bytes not yet read are not read.
inline void ReaderSkip(ListReader* r, u32 n) {
    if (n <= ReaderLeft(r)) {
        r->cursor += n;
        return;
    }
    ReaderSkipFar(r, n);
}
inline u32 ReaderOffset(const ListReader* r) {
    return r->start + r->cursor;
}

// ---- bit deposit ---------------------------------------------------------------------

// BMI2's bit deposit (PDEP): the low bits of `source` put, in order, at the
// set bits of `mask`. Written out, so that the loops that use it need no
// target attribute of their own; run only where DepositIsFast().
__attribute__((always_inline)) inline u64 Deposit(u64 source, u64 mask) {
    u64 out;
    asm("pdepq %2, %1, %0" : "=r"(out) : "r"(source), "rm"(mask));
    return out;
}

// Whether the path in use puts keys together with the bit deposit: the
// processor has BMI2, LZCNT and a PDEP of a few cycles (see
// postdec_path.cpp), and the path is one of the AVX2 generation or later.
inline bool DepositIsFast() {
    return PathInUse().deposit;
}

// ---- filter and chunks -----------------------------------------------------------------

bool FilterAccepts(DecoderState* s, u32 field);

// The filter's answer for the field, remembered for the next posting of the
// same field.
inline bool Accepts(DecoderState* s, u32 field) {
    if (s->filterMode == 0) {
        return true;
    }
    if (field != s->filterField) {
        s->filterField = field;
        s->filterAnswer = FilterAccepts(s, field);
    }
    return s->filterAnswer != 0;
}

// Hands out the next key, decoding a chunk when the chunk is spent; false
// at the end (the list then stands on the end marker).
bool TakeNext(InvertObject_t* list, DecoderState* s);

// Hands out the first key whose record is at least the record, from the
// chunk held (InvertSkipInChunk); false when the chunk holds none (it is
// then spent, and the list stays where it stood).
inline bool TakeFromChunk(InvertObject_t* list, DecoderState* s, u32 record) {
    if (!InvertSkipInChunk(list, record)) {
        return false;
    }
    s->onPosting = 1;
    return true;
}

// Most keys a fill decodes while SkipTo searches: half a chunk. Most
// blocks hold fewer, and a fill costs a few hundred instructions besides its
// keys, so smaller chunks (16 measured) cost more in fills than they save in
// keys; the limit matters in long blocks only.
constexpr u32 kSkipChunk = 128;

// Hands out the first key whose record is at least the record, decoding
// small chunks as needed (the list ends up on it, or on the end marker:
// false). The SkipTo of both position layouts ends in it.
bool TakeAtLeast(InvertObject_t* list, DecoderState* s, u32 record);

// Counts the postings and records of the chunk a fill decoded (see
// DecoderState::expectedPostings) and checks their fields against the
// database's; false (reported, the list ended) for a field above them.
bool CountChunk(InvertObject_t* list, DecoderState* s);
// At the end of a list read whole: reports a list whose postings or
// records differ from its dictionary entry's (INVERT_ERR_BAD_LIST naming the
// inverted file and the dictionary). False when it reported.
bool CountsAgree(DecoderState* s);

// Forgets the chunk's keys not yet handed out.
inline void DropChunk(InvertObject_t* list) {
    list->chunk.next = list->chunk.count;
}

// ---- the layouts -----------------------------------------------------------------------

bool OldFill(InvertObject_t* list, DecoderState* s);
void OldSkipTo(InvertObject_t* list, u32 record, u32 field);

bool VxciFill(InvertObject_t* list, DecoderState* s);
void VxciSkipTo(InvertObject_t* list, u32 record, u32 field);
// Takes the list's three descriptors (1-3 or 4-6 of the access object).
void SetDescriptors(DecoderState* s, const InvertDescriptor_t* descriptors);

bool BitmapFill(InvertObject_t* list, DecoderState* s);
void BitmapSkipTo(InvertObject_t* list, u32 record, u32 field);

}  // namespace postdec
