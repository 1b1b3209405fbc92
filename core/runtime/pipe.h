// Pipes: the core's read-only byte streams.
//
// Record text, cooked field text, help texts, graphics and downloaded files
// travel through pipes. A pipe reads at a given position or where the last
// read stopped (position -1), and a memory pipe can lend a pointer into its
// data ("map") instead of copying. Four sources: a memory handle (also a
// string or an array), nothing (the empty pipe), a range of another pipe,
// and a file object.
//
// Life: a PtrCreate or Reset fills the caller's record -> Activate -> Read /
// Map ... -> DeActivate -> Destroy (which frees the pipe's state, never the
// record). Reads and maps work only while the pipe is active; the first
// activation and the last deactivation reset the position to 0.
//
// Single-threaded; a pipe has one current position, so interleaved readers
// pass explicit positions.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/vxfile.h"

struct PipeObject_t {
    int (*Activate)(PipeObject_t* pipe);
    int (*DeActivate)(PipeObject_t* pipe);
    void (*Destroy)(PipeObject_t* pipe);
    // Copies up to count bytes from the position (-1: the current one);
    // answers the bytes read, 0 at or past the end.
    u32 (*Read)(PipeObject_t* pipe, i32 position, void* buffer, u32 count);
    // The address of the data at the position and, through length, how many
    // bytes lie there in one piece; null (length 0) at or past the end and
    // for pipes that cannot lend their data (file pipes).
    const void* (*Map)(PipeObject_t* pipe, i32 position, u32* length);
    void* state;           // the state block while active (memory pipes: always)
    mmHandle stateHandle;  // the private state (category 13); null for the empty pipe
    u32 activations;
};

// Memory pipe state.
struct PipeMemoryState {
    Array_t array;  // byte array over the data handle
    u32 length;     // 0: no data and no array
    u32 position;
    u32 gift;  // the pipe frees the data handle when destroyed
};

// Sub-range pipe state.
struct PipeRangeState {
    PipeObject_t* source;
    u32 start;
    u32 length;
    u32 position;
};

// File pipe state.
struct PipeFileState {
    u32 open;  // the file's Open answered 1
    VXFILE_T* file;
    mmHandle fileHandle;  // when the file object is held in a handle
    u32 size;             // read at opening
    u32 position;
};

// A memory pipe over the first length bytes of the data handle (which stays
// the caller's); length 0 gives a pipe without data.
void PipeHandlePtrCreate(PipeObject_t* pipe, mmHandle data, u32 length);

// Re-points a pipe at other data; the old data handle is freed when the pipe
// owned it. An active pipe keeps its activation count.
void PipeHandleReset(PipeObject_t* pipe, mmHandle data, u32 length);

// PipeHandleReset, after which the pipe owns the handle. Answers the pipe's
// state handle.
mmHandle PipeHandleResetGift(PipeObject_t* pipe, mmHandle data, u32 length);

// Re-points the pipe at a private copy of the text (without its NUL).
void PipeHandleStringReset(PipeObject_t* pipe, const char* text);

// Re-points the pipe at the array (its record is copied; null: no data) with
// a length; with gift the pipe frees the array's data when destroyed or reset.
void PipeArrayReset(PipeObject_t* pipe, const Array_t* array, u32 length, int gift);

// A pipe with no data; answers 0.
int PipeEmptyPtrCreate(PipeObject_t* pipe);

// A pipe over bytes start .. start + length - 1 of the source, which stays
// the caller's and must outlive it.
void PipePipePtrCreate(PipeObject_t* pipe, PipeObject_t* source, u32 start, u32 length);

// A pipe over a file object, opened at the first activation and closed at
// the last (a file that does not open gives an empty pipe).
void PipeFilePtrCreate(PipeObject_t* pipe, VXFILE_T* file);

// The same over a file object held in a memory handle.
void PipeFileHandlePtrCreate(PipeObject_t* pipe, mmHandle fileHandle);
