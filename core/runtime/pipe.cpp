// Pipes (see pipe.h): memory, empty, sub-range and file pipes.
#include "core/runtime/pipe.h"

#include <cstring>

namespace {

constexpr u32 kStateCategory = 13;

// The handle doubles as the block's address, here and in Mem, Range and FileState. The PtrCreate
// functions count on the zeros: they set only the fields that differ, so position, gift and open
// start at 0.
mmHandle NewState(u32 size) {
    mmHandle h = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    std::memset(h, 0, size);
    return h;
}

// Any negative position means the current one: with 40 current, -1 gives 40 and 0 gives 0.
u32 At(i32 position, u32 current) {
    return position < 0 ? current : static_cast<u32>(position);
}

// ---- memory pipes ----------------------------------------------------------------

PipeMemoryState* Mem(PipeObject_t* pipe) {
    return static_cast<PipeMemoryState*>(pipe->stateHandle);
}

// Only the step from 0 to 1 touches the array and the position; nested activations just count. An
// empty pipe has no state block but is counted all the same.
int MemActivate(PipeObject_t* pipe) {
    if (pipe->activations++ == 0 && pipe->stateHandle) {
        pipe->state = pipe->stateHandle;
        PipeMemoryState* m = Mem(pipe);
        // With length 0 no array was ever set up, so it must not be activated.
        if (m->length) {
            ArrayActivate(&m->array);
        }
        m->position = 0;
    }
    return static_cast<int>(pipe->activations);
}

// An extra call at count 0 changes nothing. The last real one takes back the single array
// activation that MemActivate made.
int MemDeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0) {
        return 0;
    }
    if (--pipe->activations == 0 && pipe->stateHandle) {
        PipeMemoryState* m = Mem(pipe);
        if (m->length) {
            ArrayDeActivateRO(&m->array);
        }
        m->position = 0;
    }
    return static_cast<int>(pipe->activations);
}

// Lets go of the array: the data is freed when the pipe owns it.
void ReleaseArray(PipeMemoryState* m) {
    if (m->length) {
        // The array can hold more than one activation: PipeArrayReset copies a record with its
        // count, and MemActivate adds its own. All must go before the array is destroyed.
        while (m->array.activations > 0) {
            ArrayDeActivateRO(&m->array);
        }
        mmHandle data = ArrayDestroy(&m->array, m->gift ? 0 : -1);
        (void)data;  // not the pipe's: the caller keeps it
    }
    // Zeroed so that a second release finds nothing to do. The gift mark must outlast
    // ArrayDestroy, which needs it to choose between freeing the data and leaving it.
    m->length = 0;
    m->gift = 0;
    m->position = 0;
}

// Clearing both pointers makes a repeated Destroy harmless and leaves a record that reads as
// empty.
void MemDestroy(PipeObject_t* pipe) {
    if (pipe->stateHandle) {
        ReleaseArray(Mem(pipe));
        mmFree(pipe->stateHandle);
    }
    pipe->stateHandle = nullptr;
    pipe->state = nullptr;
}

u32 MemRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    if (!pipe->stateHandle || pipe->activations == 0) {
        return 0;
    }
    PipeMemoryState* m = Mem(pipe);
    u32 at = At(position, m->position);
    if (at >= m->length) {
        return 0;
    }
    // Compared with the bytes left, since at + count could overflow. With length 100 and position
    // 90, a request for 20 becomes 10 and the position ends at 100.
    if (count > m->length - at) {
        count = m->length - at;
    }
    // A null buffer copies nothing, yet the position advances and the count is answered, which
    // skips bytes.
    if (buffer && count) {
        count = ArrayMemcpyFrom(buffer, &m->array, at, count);
    }
    m->position = at + count;
    return count;
}

const void* MemMap(PipeObject_t* pipe, i32 position, u32* length) {
    *length = 0;
    if (!pipe->stateHandle || pipe->activations == 0) {
        return nullptr;
    }
    PipeMemoryState* m = Mem(pipe);
    u32 at = At(position, m->position);
    if (at >= m->length) {
        return nullptr;
    }
    u32 avail = 0;
    const void* p = ArrayOfConst(&m->array, at, &avail);
    if (!p) {
        return nullptr;
    }
    // The array covers the whole handle, which may be larger than the pipe's length. If it offers
    // 38 bytes at 90 of a pipe 100 long, only 10 are lent.
    if (avail > m->length - at) {
        avail = m->length - at;
    }
    *length = avail;
    // The position moves past the entire piece lent. A caller that uses only part of it must give
    // the next position itself.
    m->position = at + avail;
    return p;
}

// A memory pipe; without a state block it is the empty pipe.
constexpr PipeObject_t kMemoryPipe = {
    MemActivate, MemDeActivate, MemDestroy, MemRead, MemMap, nullptr, nullptr, 0,
};

bool IsMemoryPipe(const PipeObject_t* pipe) {
    // The Read function serves as the type mark. The empty pipe shares it, so callers that need a
    // state block test stateHandle as well.
    return pipe->Read == MemRead;
}

// Attaches the data to a memory state (no activation).
void Attach(PipeMemoryState* m, mmHandle data, u32 length) {
    // A length beyond the handle is cut to its size: 200 over a 128-byte handle gives 128. Null
    // data and length 0 both end as a pipe without data.
    if (data && length) {
        u32 size = mmGetSize(data);
        m->length = length < size ? length : size;
    } else {
        m->length = 0;
    }
    if (m->length) {
        // Elements of one byte make array positions equal to byte offsets.
        ArrayPtrCreate(&m->array, 1, data, 0);
    }
    m->position = 0;
}

// Takes every activation off a pipe of any kind and destroys it; answers the
// count it had.
u32 TearDown(PipeObject_t* pipe) {
    // Saved first, because the loop below brings it to 0. Deactivating step by step lets a file
    // pipe close its file and a range pipe release its source as often as it had activated it.
    u32 count = pipe->activations;
    while (pipe->activations > 0) {
        pipe->DeActivate(pipe);
    }
    // A zero-filled record has no Destroy and passes through unharmed.
    if (pipe->Destroy) {
        pipe->Destroy(pipe);
    }
    return count;
}

// Expects a pipe at count 0. The first round does the real activation, opening a file for
// instance, and the others raise the count.
void Reactivate(PipeObject_t* pipe, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        pipe->Activate(pipe);
    }
}

// ---- sub-range pipes --------------------------------------------------------------

PipeRangeState* Range(PipeObject_t* pipe) {
    return static_cast<PipeRangeState*>(pipe->stateHandle);
}

int RangeActivate(PipeObject_t* pipe) {
    PipeRangeState* r = Range(pipe);
    if (pipe->activations++ == 0) {
        pipe->state = r;
        r->position = 0;
    }
    // The source is activated on every call, not just the first, and RangeDeActivate mirrors this,
    // so the source's count rises and falls in step with the range's.
    r->source->Activate(r->source);
    return static_cast<int>(pipe->activations);
}

int RangeDeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0) {
        return 0;
    }
    PipeRangeState* r = Range(pipe);
    --pipe->activations;
    r->source->DeActivate(r->source);
    return static_cast<int>(pipe->activations);
}

// Frees the state block alone: a range's source or a file object stays. It closes no file either,
// so the pipe must be fully deactivated first.
void FreeState(PipeObject_t* pipe) {
    if (pipe->stateHandle) {
        mmFree(pipe->stateHandle);
    }
    pipe->stateHandle = nullptr;
    pipe->state = nullptr;
}

u32 RangeRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    if (pipe->activations == 0) {
        return 0;
    }
    PipeRangeState* r = Range(pipe);
    u32 at = At(position, r->position);
    if (at >= r->length) {
        return 0;
    }
    if (count > r->length - at) {
        count = r->length - at;
    }
    // Two 32-bit numbers can exceed 32 bits together, hence the wider sum. Past 0x7FFFFFFF the
    // cast to i32 would turn negative, which the source would take for its current position.
    u64 where = static_cast<u64>(r->start) + at;
    if (where > 0x7FFFFFFF) {
        return 0;
    }
    // For a range starting at 1000, position 40 reads at 1040 in the source. This moves the
    // source's own position too, so others reading that source should pass explicit positions.
    u32 got = r->source->Read(r->source, static_cast<i32>(where), buffer, count);
    r->position = at + got;
    return got;
}

const void* RangeMap(PipeObject_t* pipe, i32 position, u32* length) {
    *length = 0;
    if (pipe->activations == 0) {
        return nullptr;
    }
    PipeRangeState* r = Range(pipe);
    u32 at = At(position, r->position);
    u64 where = static_cast<u64>(r->start) + at;
    if (at >= r->length || !r->source->Map || where > 0x7FFFFFFF) {
        return nullptr;
    }
    u32 avail = 0;
    const void* p = r->source->Map(r->source, static_cast<i32>(where), &avail);
    if (!p) {
        return nullptr;
    }
    // The source knows nothing of the range's end: if it lends 500 bytes where 10 are left in the
    // range, 10 are answered.
    if (avail > r->length - at) {
        avail = r->length - at;
    }
    *length = avail;
    r->position = at + avail;
    return p;
}

// ---- file pipes -------------------------------------------------------------------

PipeFileState* FileState(PipeObject_t* pipe) {
    return static_cast<PipeFileState*>(pipe->stateHandle);
}

int FileActivate(PipeObject_t* pipe) {
    if (pipe->activations++ == 0) {
        PipeFileState* f = FileState(pipe);
        pipe->state = f;
        // With a handle, the object's address is taken anew at each first activation and dropped
        // at the last deactivation, so none is kept in between.
        if (f->fileHandle) {
            f->file = static_cast<VXFILE_T*>(f->fileHandle);
        }
        // A failed open still counts as an activation and needs its DeActivate; the size is then 0
        // and reads give nothing.
        f->open = f->file && f->file->Open(f->file) == 1 ? 1 : 0;
        f->size = f->open ? f->file->Size(f->file) : 0;
        f->position = 0;
    }
    return static_cast<int>(pipe->activations);
}

int FileDeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0) {
        return 0;
    }
    if (--pipe->activations == 0) {
        PipeFileState* f = FileState(pipe);
        // Only a file that opened is closed, since the activation succeeds either way.
        if (f->open) {
            f->file->Close(f->file);
            f->open = 0;
        }
        if (f->fileHandle) {
            f->file = nullptr;
        }
        f->position = 0;
    }
    return static_cast<int>(pipe->activations);
}

u32 FileRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    if (pipe->activations == 0) {
        return 0;
    }
    PipeFileState* f = FileState(pipe);
    u32 at = At(position, f->position);
    // The size is the one taken at opening, so later growth is not seen. The upper limit is there
    // because the file's Read takes a signed position.
    if (!f->open || at >= f->size || at > 0x7FFFFFFF) {
        return 0;
    }
    // The count is not cut to the size here; the file's own answer tells how far the position
    // moves.
    u32 got = f->file->Read(f->file, buffer, static_cast<i32>(at), count, 0);
    f->position = at + got;
    return got;
}

const void* FileMap(PipeObject_t*, i32, u32* length) {
    *length = 0;  // file data is never lent out
    return nullptr;
}

constexpr PipeObject_t kFilePipe = {
    FileActivate, FileDeActivate, FreeState, FileRead, FileMap, nullptr, nullptr, 0,
};

constexpr PipeObject_t kRangePipe = {
    RangeActivate, RangeDeActivate, FreeState, RangeRead, RangeMap, nullptr, nullptr, 0,
};

}  // namespace

// Overwrites the record without releasing what it held, so it is for fresh or torn-down records; a
// live pipe goes through PipeHandleReset. Borrowed data must stay valid while the pipe uses it.
void PipeHandlePtrCreate(PipeObject_t* pipe, mmHandle data, u32 length) {
    *pipe = kMemoryPipe;
    pipe->stateHandle = NewState(sizeof(PipeMemoryState));
    pipe->state = pipe->stateHandle;
    Attach(Mem(pipe), data, length);
}

int PipeEmptyPtrCreate(PipeObject_t* pipe) {
    *pipe = kMemoryPipe;
    // The state handle stays null, which the memory functions test before they touch any state.
    return 0;
}

void PipeHandleReset(PipeObject_t* pipe, mmHandle data, u32 length) {
    // The record must already be created or zero-filled, since its count and functions are read
    // here. An inactive pipe gives count 0 and stays inactive after the rebuild.
    if (pipe->activations == 0 || !IsMemoryPipe(pipe)) {
        u32 count = TearDown(pipe);
        PipeHandlePtrCreate(pipe, data, length);
        Reactivate(pipe, count);
        return;
    }
    if (!pipe->stateHandle) {
        // An active empty pipe becomes a memory pipe with the same count.
        if (!data) {
            return;
        }
        // Saved before PipeHandlePtrCreate, which sets the count back to 0.
        u32 count = pipe->activations;
        PipeHandlePtrCreate(pipe, data, length);
        Reactivate(pipe, count);
        return;
    }
    PipeMemoryState* m = Mem(pipe);
    // The old data goes before the new is attached, so data must not be the handle this pipe
    // already owns.
    ReleaseArray(m);
    Attach(m, data, length);
    // The pipe's count is above 0 already, so MemActivate will not do this. One activation is
    // right whatever the count, as the last deactivation takes off one.
    if (m->length) {
        ArrayActivate(&m->array);
    }
}

mmHandle PipeHandleResetGift(PipeObject_t* pipe, mmHandle data, u32 length) {
    PipeHandleReset(pipe, data, length);
    // Null only when an active empty pipe was given null data; nothing was attached and null is
    // answered.
    if (pipe->stateHandle) {
        PipeMemoryState* m = Mem(pipe);
        if (m->length) {
            m->gift = 1;
        } else if (data) {
            mmFree(data);  // no data to hold: the gift goes at once
        }
    }
    return pipe->stateHandle;
}

void PipeHandleStringReset(PipeObject_t* pipe, const char* text) {
    u32 count = TearDown(pipe);
    u32 length = text ? static_cast<u32>(std::strlen(text)) : 0;
    mmHandle copy = nullptr;
    if (length) {
        // The copy holds the NUL although the pipe's length leaves it out: "abc" takes 4 bytes and
        // reads as 3. Null and empty text allocate nothing.
        copy = mmAlloc(length + 1, MM_SINGLE, kStateCategory, 0);
        std::memcpy(copy, text, length + 1);
    }
    PipeHandlePtrCreate(pipe, copy, length);
    if (copy) {
        Mem(pipe)->gift = 1;
    }
    Reactivate(pipe, count);
}

void PipeArrayReset(PipeObject_t* pipe, const Array_t* array, u32 length, int gift) {
    // Stays 0 when an active memory pipe keeps its state: its activations were not taken off, so
    // the closing Reactivate has nothing to restore.
    u32 count = 0;
    if (pipe->activations == 0 || !IsMemoryPipe(pipe) || !pipe->stateHandle) {
        count = TearDown(pipe);
        PipeHandlePtrCreate(pipe, nullptr, 0);
    }
    PipeMemoryState* m = Mem(pipe);
    ReleaseArray(m);
    if (array && length) {
        m->array = *array;
        // An active pipe will not run MemActivate's first step again, so the array must be active
        // by now. A copied record that already has a count is left as it is, and ReleaseArray
        // later removes whatever has gathered.
        if (m->array.activations == 0) {
            ArrayActivate(&m->array);
        }
        m->length = length;
        m->gift = gift ? 1 : 0;
    }
    m->position = 0;
    Reactivate(pipe, count);
}

void PipePipePtrCreate(PipeObject_t* pipe, PipeObject_t* source, u32 start, u32 length) {
    *pipe = kRangePipe;
    pipe->stateHandle = NewState(sizeof(PipeRangeState));
    PipeRangeState* r = Range(pipe);
    // The range is not compared with the source's size; where the source ends early, its Read
    // answers fewer bytes.
    r->source = source;
    r->start = start;
    r->length = length;
}

void PipeFilePtrCreate(PipeObject_t* pipe, VXFILE_T* file) {
    *pipe = kFilePipe;
    pipe->stateHandle = NewState(sizeof(PipeFileState));
    // The file is not touched until the first activation. fileHandle stays null, which tells
    // FileActivate to use this pointer as it is and FileDeActivate to keep it.
    FileState(pipe)->file = file;
}

void PipeFileHandlePtrCreate(PipeObject_t* pipe, mmHandle fileHandle) {
    *pipe = kFilePipe;
    pipe->stateHandle = NewState(sizeof(PipeFileState));
    FileState(pipe)->fileHandle = fileHandle;
}
