// Helpers shared by the readers of the record text file.
#pragma once

#include "core/dbfiles/rectext.h"
#include "core/runtime/corrupt.h"

namespace rectext_detail {

constexpr u32 kArrayFlags = ARRAY_AUTOACTIVE | ARRAY_FOOTPRINT;  // 0x1200
constexpr u32 kHeaderCategory = 3;

inline u32 BE16(const u8* p) {
    return (u32(p[0]) << 8) | p[1];
}
inline u32 BE32(const u8* p) {
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}
inline u32 LE16(const u8* p) {
    return p[0] | (u32(p[1]) << 8);
}
inline u32 LE32(const u8* p) {
    return p[0] | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// An error of 2 or higher is pending.
bool ErrorPending();

// *text becomes an empty array (flags 0x200) and *length 0.
void EmptyField(Array_t* text, int* length);

// Reads count bytes at offset into a new array over a handle of exactly that
// size; *length is count less a final line feed. A short read gives an empty
// field and error 0x122.
void ReadBytesField(TxtFileState_t* state, u32 offset, u32 count, Array_t* text, int* length);

// Reads count bytes at offset into the buffer; answers the bytes read.
u32 ReadAt(TxtFileState_t* state, u32 offset, void* buffer, u32 count);

// Reads a bit run of bits bits that starts bitOffset bits after byteStart and
// decodes it with the model of modelField, appending to text. Answers 1, or
// 0 with an error set.
int ReadRun(TxtFileState_t* state, u32 byteStart, u64 bitOffset, u32 bits, u32 modelField,
            Array_t* text, int* length);

// Reports the record text file damaged at the offset (error 0x122 naming the
// place, through CorruptionFound); answers 0.
#define TXT_DAMAGED_AT(state, check, at) \
    KV_CORRUPT_AT(ERR_RECORD_UNREADABLE, (check), (state)->path, CORRUPT_OFFSET, (at))

// Makes sure the header buffer holds at least size bytes.
bool ReserveHeader(TxtFileState_t* state, u32 size);

}  // namespace rectext_detail
