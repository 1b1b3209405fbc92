// Record text files: the field texts of one record at a time.
//
// A record text file (configuration item ":21", extension ".T0") holds every
// record of a database, each addressed by the offset H of its header, which
// the text index gives with the record's extent. Two encodings:
//
// Plain records (big-endian): the field texts lie before H one after another;
//   H+0 u16 L (the header holds L + 6 bytes)   H+2 u32 base (first text)
//   H+6 u32 not read                           H+10 per entry: u16 field, u16 length
//   Entries ascend by field; a field is its first entry plus the directly
//   following entries of the same number; the last entry's text runs to H.
// Compressed records (little-endian): the fields' bit streams fill the
// ceil(bits / 8) bytes that end at H, most significant bit first;
//   H+0 u16 n (entry bytes)   H+2 per entry: u8 field, u16 bit length
//   An entry of 0xFFFF bits continues in the next entry of the same field
//   (one run); each run is arithmetic-coded with the model of its field from
//   the compression dictionary (item ":08", ".FRQ").
// Full-text part (item "!08"; little-endian): P = the first byte after the
// header (+4 for plain records) rounded up to even; P+2 u16 X; T = P + X;
// T: u32 N, then N - 1 u32 offsets: fields 256 .. 256 + N - 3 are the byte
// ranges T + offset[i] .. T + offset[i + 1] (plain) or the bit runs offset[i]
// .. offset[i + 1] of the stream at T + 4N (compressed).
//
// Damaged files fail the operation with an error and never reach outside the
// file: a header whose base or lengths pass H, a bit stream that would start
// before the file, a full-text table that does not fit the file or whose
// offsets fall, a dictionary that does not parse, a run that decodes beyond
// any sensible length. Errors: 0x113 setting missing, 0x123 file cannot be
// opened, 0x102 damaged dictionary, 0x122 record cannot be read.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/vxfile.h"

// Error codes it raises (core/runtime/errcodes.h):
//   ERR_SETTING_MISSING
//   TXT_ERR_DICTIONARY
//   ERR_RECORD_UNREADABLE
//   ERR_OPEN_FILE

// The first full-text field number.
constexpr u32 TXT_FULLTEXT_FIRST = 256;
// Full-text offsets held in memory at a time (one 2048-byte window).
constexpr u32 TXT_FULLTEXT_WINDOW = 512;
// No decoded field grows beyond this many bytes.
constexpr u32 TXT_MAX_DECODED = 16u << 20;

// One model of the compression dictionary.
struct TxtModel_t {
    u32 symbolCount;   // D + S
    mmHandle symbols;  // symbolCount + 1 TxtSymbol_t
    mmHandle strings;  // the model's NUL-terminated strings
    u32 stringBytes;
};

// A symbol: its string's offset in the model's string block (-1 for the
// byte symbols 0-255) and the cumulative frequency of it and all above it.
struct TxtSymbol_t {
    i32 stringOffset;
    u32 cumulative;
};

// The full-text state of the current record.
struct TxtFullText_t {
    mmHandle buffer;  // TXT_FULLTEXT_WINDOW offsets
    u8* bufferPtr;
    u32 count;          // full-text fields of the record
    u32 window;         // first table entry held in the buffer
    u32 tableOffset;    // T; 0 while no table is loaded
    u32 windowEntries;  // entries actually read into the buffer
    u32 entries;        // N (offsets: N - 1)
};

struct TxtFileState_t {
    VXFILE_T file;
    i32 headerOffset;  // -1: no record set
    mmHandle header;
    u32 headerCapacity;
    u8* headerPtr;   // plain: the whole header; compressed: the entry bytes
    u32 base;        // plain: first field text; compressed: the bit stream
    u32 headerSize;  // plain: header bytes; compressed: 3-byte entries
    u32 highestField;
    mmHandle map;  // i32 model index per field number 0..highestField (-1: none)
    i32* mapPtr;
    u32 modelCount;  // 0: plain records
    mmHandle models;
    TxtModel_t* modelsPtr;
    i32 lockedModel;  // -1: none
    const TxtSymbol_t* lockedSymbols;
    const u8* lockedStrings;
    mmHandle fullText;  // 0: no full-text part
    TxtFullText_t* fullTextPtr;
    u32 fileSize;
    char path[160];  // the file's name as opened, for reports of damage
    // The file name of the index whose offsets select records (empty when
    // none is known): a header offset that points at no header may be its
    // damage as well as this file's, and reports name both.
    char offsetsFrom[40];
};

struct TxtFileObject_t {
    int (*Activate)(TxtFileObject_t* object);
    int (*DeActivate)(TxtFileObject_t* object);
    void (*Destroy)(TxtFileObject_t* object);
    // Makes the record with header offset H current; 1 on success, 0 with
    // error 0x122 (no record is then current).
    int (*SetRecord)(TxtFileObject_t* object, u32 headerOffset, u32 extent);
    // Initialises *text (the caller destroys it with ArrayDestroy) with the
    // field's text; *length is its length without a final line feed (0 and
    // an empty array when the field is absent).
    void (*ReadField)(TxtFileObject_t* object, u32 field, Array_t* text, int* length);
    // The field's size (bytes with the line feed, or bits of the first run
    // for compressed records), 0 when absent; *next as the readers say.
    int (*GetSize)(TxtFileObject_t* object, u32 field, int* next);
    int (*CountFields)(TxtFileObject_t* object);

    TxtFileState_t state;
    u32 activations;
};

// ---- the object --------------------------------------------------------------------

// Fills the record and opens the text file (mode 0x8002 without full text);
// loads the dictionary when a path is given; makes the full-text state when
// fullText is non-zero. Answers 1, or 0 with an error set (everything made
// is released again).
int TxtFilePtrCreate(TxtFileObject_t* object, const char* textPath, const char* dictionaryPath,
                     int fullText);
// The same from a database configuration: ":21" (required), ":08", "!08".
int TxtFilePtrCreateFromConfig(TxtFileObject_t* object, ConfigObject_t* config);

// ---- plain records -------------------------------------------------------------------

int URefTxtSetRecord(TxtFileState_t* state, u32 headerOffset, const u8* firstTwo);
void URefTxtReadField(TxtFileState_t* state, u32 field, Array_t* text, int* length);
int URefTxtGetSize(TxtFileState_t* state, u32 field, int* next);

// ---- compressed records ---------------------------------------------------------------

int CRefTxtFilePtrCreate(TxtFileState_t* state, const char* dictionaryPath);
void CRefTxtActivate(TxtFileState_t* state);
void CRefTxtDeActivate(TxtFileState_t* state);
void CRefTxtDestroy(TxtFileState_t* state);
int CRefTxtSetRecord(TxtFileState_t* state, u32 headerOffset, const u8* firstTwo);
void CRefTxtReadField(TxtFileState_t* state, u32 field, Array_t* text, int* length);
int CRefTxtGetSize(TxtFileState_t* state, u32 field, int* next);
// Decodes one run of bitCount bits, starting bitShift bits into the input,
// with the model of the field number given, appending to output at *length
// (updated). A field without a model is copied raw (0x0F bytes dropped).
// Answers 1, or 0 with error 0x122 for a run that does not decode.
int CTxtDecompressHandle(TxtFileState_t* state, u32 modelField, Array_t* input, int bitShift,
                         u32 bitCount, Array_t* output, int* length);

// ---- full text --------------------------------------------------------------------------

int FTxtFilePtrCreate(TxtFileState_t* state);
void FTxtActivate(TxtFileState_t* state);
void FTxtDeActivate(TxtFileState_t* state);
void FTxtDestroy(TxtFileState_t* state);
int FTxtSetRecord(TxtFileState_t* state, u32 headerOffset);
void FTxtReadField(TxtFileState_t* state, u32 field, Array_t* text, int* length);
int FTxtGetSize(TxtFileState_t* state, u32 field, int* next);
int FTxtCountFields(TxtFileObject_t* object);
