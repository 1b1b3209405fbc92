// Arrays in the paged form: the state block, windows (the window fault and
// the write-back), paged resizing, and spill arrays over temporary files.
//
// A window is either a directly locked page of the data handle (no copy;
// used when there is no guarantee and the element lies wholly in one page) or
// a copy of a run of elements in the private window buffer (used with a
// guarantee, and always for spill arrays). A buffered window is written back
// when dirty; a direct page needs no write-back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/runtime/array.h"
#include "core/runtime/array_internal.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"

namespace {

constexpr u64 kU32Max = 0xFFFFFFFFu;
constexpr u64 kFileMax = 0x7FFFFFFFu;  // native files stop at 2 GB - 1
constexpr u32 kSpillAttempts = 10;
constexpr u32 kReleaseReadFlags = ARRAY_READONLY | ARRAY_RELEASE_READ;  // low byte exactly 6

u32 g_spillCounter = 0;
std::string g_spillDirForTests;

// The window bytes of a paged array: the window limit, but never the
// unlimited lock size (a window buffer of that size could not be had).
u32 PagedWindowBytes(const Array_t* a) {
    u32 limit = ArrayWindowLimit(a);
    if (a->flags & ARRAY_UNLIMITED) {
        limit = std::max({ArrayFootprintSetting(), a->elemSize, a->guarantee});
    }
    return limit;
}

ArrayPagedState* NewState(Array_t* a, bool spill) {
    mmHandle h = mmAlloc(sizeof(ArrayPagedState), MM_SINGLE | MM_ZEROFILL, ARRAY_CATEGORY, 0);
    auto* st = static_cast<ArrayPagedState*>(mmLock(h));
    st->lowFlags = a->flags & 0xFF;
    st->elemSize = a->elemSize;
    st->windowBytes = PagedWindowBytes(a);
    st->windowCapacity = std::max<u32>(1, st->windowBytes / a->elemSize);
    st->pageBytes = st->windowCapacity * a->elemSize;
    st->spill = spill ? 1 : 0;
    st->writer = -1;
    st->reader = -1;
    a->kind = 0;
    a->handle = h;
    a->mapped = a->activations > 0 ? h : nullptr;
    a->window = nullptr;
    a->first = 0;
    a->end = 0;
    a->dirty = 0;
    return st;
}

// Pointer to the byte at off of a data handle of either kind, and the bytes
// from there to the end of its page (or block).
u8* LockAt(mmHandle data, u32 off, u32* left) {
    if (mmGetHType(data) == MM_PAGED)
        return static_cast<u8*>(mmLockPage(data, off, left));
    *left = mmGetSize(data) - off;
    return static_cast<u8*>(mmLock(data)) + off;
}

u32 Place(u32 index, u32 mode, u32 capacity) {
    switch (mode) {
        case ARRAY_ACCESS_CENTRED:
            return index >= capacity / 2 ? index - capacity / 2 : 0;
        case ARRAY_ACCESS_BACKWARD:
            return index >= capacity - 1 ? index - (capacity - 1) : 0;
        default:
            return index;
    }
}

mmHandle EnsureWindowBuffer(ArrayPagedState* st) {
    if (!st->windowBuffer)
        st->windowBuffer = mmAlloc(st->windowBytes, MM_SINGLE, 3, 0);
    return st->windowBuffer;
}

// ---- spill files ------------------------------------------------------------

const char* SpillNameText(const ArrayPagedState* st) {
    return st->spillName ? static_cast<const char*>(mmLock(st->spillName)) : "spill file";
}

// The data of a spill window could not be written: make that an error that
// the next window fault does not clear (a failed native call leaves error 2,
// which a window fault would take for a passing read failure).
void SpillFail(const ArrayPagedState* st) {
    if (LastErrorCode() == NATIVE_ERR_IO)
        ClearError();
    SetError(ERR_OPEN_FILE, SpillNameText(st));
}

// Creates the temporary file: up to ten fresh names in the temporary
// directory, each created exclusively so that no existing file is ever
// opened or truncated.
bool SpillCreate(ArrayPagedState* st) {
    char dir[512];
    if (!g_spillDirForTests.empty()) {
        std::snprintf(dir, sizeof dir, "%s", g_spillDirForTests.c_str());
    } else if (ArraySpillTempDir(dir, sizeof dir) == 0) {
        return false;
    }
    for (u32 attempt = 0; attempt < kSpillAttempts; ++attempt) {
        char name[600];
        std::snprintf(name, sizeof name, "%skvsp%x_%x.tmp", dir, ArraySpillProcessId(),
                      g_spillCounter++);
        u32 len = static_cast<u32>(std::strlen(name));
        mmHandle nameHandle = mmAlloc(len + 1, MM_SINGLE, ARRAY_CATEGORY, 0);
        std::memcpy(mmLock(nameHandle), name, len + 1);
        NativeFileHandle slot = NativeFileHandleCreate(name);
        u32 before = LastErrorCode();
        if (NativeOpen(slot, NATIVE_O_WRONLY | NATIVE_O_CREAT | NATIVE_O_EXCL)) {
            st->spillName = nameHandle;
            st->writer = slot;
            st->writerOpen = 1;
            st->position = 0;
            return true;
        }
        NativeFileHandleDestroy(slot);
        mmFree(nameHandle);
        if (before != NATIVE_ERR_IO && LastErrorCode() == NATIVE_ERR_IO)
            ClearError();
    }
    return false;
}

// Writes the window (its elements) at its place in the file.
void SpillWrite(Array_t* a, ArrayPagedState* st) {
    if (!st->writerOpen && !SpillCreate(st)) {
        SpillFail(st);
        return;
    }
    u64 off = static_cast<u64>(a->first) * a->elemSize;
    u64 len = static_cast<u64>(st->windowCount) * a->elemSize;
    if (off + len > kFileMax) {
        SpillFail(st);
        return;
    }
    if (st->position != off && !NativeSeek(st->writer, static_cast<i32>(off))) {
        SpillFail(st);
        return;
    }
    if (NativeWrite(st->writer, a->window, static_cast<u32>(len)) != static_cast<i32>(len)) {
        SpillFail(st);
        return;
    }
    st->position = static_cast<u32>(off + len);
}

// Opens the slot the windows are read through: the attached file of a
// read-only spill array (its size then adds to the count), or our own file
// when a writable spill array reads back what it wrote.
bool SpillOpenReader(Array_t* a, ArrayPagedState* st) {
    if (!st->readerValid) {
        if (!st->spillName)
            return true;  // nothing written yet: nothing to read
        st->reader = NativeFileHandleCreate(static_cast<const char*>(mmLock(st->spillName)));
        st->readerValid = 1;
    }
    if (st->readerOpen)
        return true;
    if (!NativeOpen(st->reader, NATIVE_MODE_READ)) {
        if (LastErrorCode() == NATIVE_ERR_IO)
            ClearError();
        SetError(ERR_OPEN_FILE, NativeFileName(st->reader));
        return false;
    }
    i32 size = NativeGetSize(st->reader);
    st->readerOpen = 1;
    st->readerSize = size > 0 ? static_cast<u32>(size) : 0;
    if (a->flags & ARRAY_READONLY) {
        u64 count = static_cast<u64>(st->count) + st->readerSize / a->elemSize;
        st->count = static_cast<u32>(std::min(count, kU32Max));
    }
    return true;
}

// Reads the window from index into the buffer (zeros where the file ends).
bool SpillRead(Array_t* a, ArrayPagedState* st, u32 index, u8* buffer) {
    std::memset(buffer, 0, st->windowBytes);
    if (!SpillOpenReader(a, st))
        return false;
    if (!st->readerValid)
        return true;
    u64 fileSize = st->readerSize;
    if (!(a->flags & ARRAY_READONLY)) {
        i32 size = NativeGetSize(st->reader);  // our own file keeps growing
        fileSize = size > 0 ? static_cast<u64>(size) : 0;
    }
    u64 off = static_cast<u64>(index) * a->elemSize;
    if (off >= fileSize)
        return true;
    u32 len = static_cast<u32>(std::min<u64>(st->windowBytes, fileSize - off));
    if (!NativeSeek(st->reader, static_cast<i32>(off)))
        return false;
    if (NativeRead(st->reader, buffer, len) != static_cast<i32>(len)) {
        if (LastErrorCode() <= ERR_WARNING)
            SetError(NATIVE_ERR_IO);
        return false;
    }
    return true;
}

// The window fault of a spill array: the window always begins at the
// element. Inside the count the window is read from the file; at or past it
// (writable arrays only) a fresh write window extends the count.
void* SpillWindow(Array_t* a, ArrayPagedState* st, u32 index, u32* avail) {
    u32 pending = LastErrorCode();
    if (pending > ERR_WARNING) {
        if (pending == NATIVE_ERR_IO)
            ClearError();  // a failed read: passes once
        return nullptr;
    }
    if (st->readerValid && !st->readerOpen && !SpillOpenReader(a, st))
        return nullptr;
    u8* buffer = static_cast<u8*>(mmLock(EnsureWindowBuffer(st)));
    u32 cap = st->windowCapacity;
    u32 count;
    if (index < st->count) {
        if (!SpillRead(a, st, index, buffer))
            return nullptr;
        count = std::min(cap, st->count - index);
    } else {
        if (a->flags & ARRAY_READONLY)
            return nullptr;
        u64 newCount = static_cast<u64>(index) + cap;
        if (newCount > kU32Max) {
            SetError(ERR_MEMORY);
            return nullptr;
        }
        st->count = static_cast<u32>(newCount);
        std::memset(buffer, 0, st->windowBytes);
        count = cap;
    }
    a->window = buffer;
    a->first = index;
    a->end = index + count;
    st->windowCount = count;
    if (avail)
        *avail = count;
    return buffer;
}

// Closes and destroys the spill slots; a file whose name we still own is
// deleted (nobody else knows it).
void SpillRelease(ArrayPagedState* st) {
    if (st->readerValid) {
        NativeFileHandleDestroy(st->reader);
        st->readerValid = 0;
        st->readerOpen = 0;
    }
    if (st->writerOpen) {
        NativeClose(st->writer);
        if (st->spillName)
            NativeDeleteFile(st->writer);
        NativeFileHandleDestroy(st->writer);
        st->writerOpen = 0;
    }
    if (st->spillName) {
        mmFree(st->spillName);
        st->spillName = nullptr;
    }
}

}  // namespace

// ---- the state block ----------------------------------------------------------

void ArrayInitPaged(Array_t* a, mmHandle data, bool spill) {
    ArrayPagedState* st = NewState(a, spill);
    st->data = data;
    st->count = (!spill && data) ? mmGetSize(data) / a->elemSize : 0;
}

bool ArrayBecomePaged(Array_t* a, u64 n) {
    mmHandle oldBlock = a->handle;
    u32 oldKind = a->kind;
    u32 oldElems = oldBlock ? a->end : 0;
    ArrayPagedState* st = NewState(a, false);
    if (oldElems > 0) {
        if (!ArrayPagedResize(a, oldElems)) {
            mmFree(ArrayReleasePagedState(a));
            a->kind = oldKind;
            a->handle = oldBlock;
            a->mapped = a->activations > 0 ? oldBlock : nullptr;
            a->window = static_cast<u8*>(a->mapped);
            a->end = oldElems;
            return false;
        }
        st = ArrayState(a);
        mmPut(mmLock(oldBlock), st->data, 0, oldElems * a->elemSize);
    }
    mmFree(oldBlock);
    return ArrayPagedResize(a, n);
}

mmHandle ArrayReleasePagedState(Array_t* a) {
    ArrayPagedState* st = ArrayState(a);
    mmHandle data = st->data;
    if (st->spill)
        SpillRelease(st);
    mmFree(st->windowBuffer);
    mmFree(a->handle);
    a->handle = nullptr;
    a->mapped = nullptr;
    a->window = nullptr;
    a->first = 0;
    a->end = 0;
    a->dirty = 0;
    return data;
}

bool ArrayWindowIsBuffer(const Array_t* a) {
    if (!ArrayIsPaged(a) || !a->window)
        return false;
    ArrayPagedState* st = ArrayState(a);
    return st->windowBuffer && a->window == mmLock(st->windowBuffer);
}

// ---- resizing -----------------------------------------------------------------

bool ArrayPagedResize(Array_t* a, u64 n) {
    ArrayPagedState* st = ArrayState(a);
    if (n > kU32Max) {
        SetError(ERR_MEMORY);
        return false;
    }
    if (n == st->count)
        return true;
    ArrayDropWindow(a);
    if (n == 0) {
        mmFree(ArrayReleasePagedState(a));
        a->kind = ARRAY_CATEGORY;
        return true;
    }
    if (st->spill) {
        st->count = static_cast<u32>(n);
        return true;
    }
    u64 bytes = n * a->elemSize;
    if (bytes > kU32Max) {
        SetError(ERR_MEMORY);
        return false;
    }
    u32 size = static_cast<u32>(bytes);
    if (st->data) {
        if (size > ArrayFootprintSetting() && mmGetHType(st->data) == MM_SINGLE) {
            mmHandle paged =
                mmAlloc(size, MM_PAGED, ARRAY_CATEGORY, static_cast<i32>(st->pageBytes));
            if (!paged)
                return false;
            mmCopy(paged, 0, st->data, 0, std::min(size, mmGetSize(st->data)));
            mmFree(st->data);
            st->data = paged;
        } else {
            mmHandle resized = mmSetSize(st->data, size);
            if (!resized)
                return false;
            st->data = resized;
        }
    } else if (st->lowFlags != 0) {
        st->data = mmAlloc(size, MM_SINGLE, ARRAY_CATEGORY, 0);
    } else {
        i32 pageSize = a->guarantee == 0 ? static_cast<i32>(st->pageBytes) : 0;
        st->data = mmAlloc(size, MM_PAGED, ARRAY_CATEGORY, pageSize);
    }
    if (!st->data)
        return false;
    st->count = mmGetSize(st->data) / a->elemSize;
    return true;
}

// ---- windows --------------------------------------------------------------------

void ArrayFlushWindow(Array_t* a) {
    if (!ArrayIsPaged(a))
        return;
    ArrayPagedState* st = ArrayState(a);
    bool wasDirty = a->dirty != 0;
    a->dirty = 0;
    if (!a->window)
        return;
    bool buffered = ArrayWindowIsBuffer(a);
    if (st->spill) {
        if (wasDirty && buffered && !(a->flags & ARRAY_READONLY))
            SpillWrite(a, st);
        return;
    }
    if (buffered) {
        // A clean buffer stays mapped; a dirty one is stored, and stays.
        if (wasDirty && st->windowCount && !(a->flags & ARRAY_READONLY)) {
            mmPut(a->window, st->data, a->first * a->elemSize, st->windowCount * a->elemSize);
        }
        return;
    }
    // A direct page: its data lies in place.
    a->window = nullptr;
    a->end = 0;
}

void ArrayDropWindow(Array_t* a) {
    if (!ArrayIsPaged(a))
        return;
    ArrayFlushWindow(a);
    a->window = nullptr;
    a->first = 0;
    a->end = 0;
    ArrayState(a)->windowCount = 0;
}

void* ArrayMoveWindow(Array_t* a, u32 index, u32* avail, bool noGrow) {
    NativeIdle();
    ArrayFlushWindow(a);
    ArrayPagedState* st = ArrayState(a);
    if (st->spill)
        return SpillWindow(a, st, index, avail);
    u32 es = a->elemSize;

    if (st->savedGuarantee && index < a->first) {
        a->guarantee = st->savedGuarantee;  // moving back: honour it again
        st->savedGuarantee = 0;
    }
    u32 gElems = ArrayGuaranteeElems(a);
    if (static_cast<u64>(index) + gElems >= st->count) {
        if (a->flags & ARRAY_READONLY) {
            if (a->guarantee) {
                st->savedGuarantee = a->guarantee;  // reading up to the end
                a->guarantee = 0;
                gElems = 0;
            }
            if (index >= st->count)
                return nullptr;
        } else if (noGrow) {
            if (index >= st->count)
                return nullptr;
            gElems = 0;  // this window need not reach past the end
        } else {
            if (!ArrayPagedResize(a, static_cast<u64>(index) + 1 + gElems))
                return nullptr;
            st = ArrayState(a);
        }
    }

    u32 cap = st->windowCapacity;
    u32 start = Place(index, st->accessMode, cap);
    if (gElems && static_cast<u64>(index) + gElems > cap) {
        start = std::max(start, index + gElems - cap);  // keep the guarantee
    }
    if (static_cast<u64>(start) * es < st->releasedUpto) {
        start = static_cast<u32>((static_cast<u64>(st->releasedUpto) + es - 1) / es);
        if (start > index)
            return nullptr;  // given back: cannot be read again
    }
    bool releasing = (st->lowFlags & 0xFF) == kReleaseReadFlags && mmGetHType(st->data) == MM_PAGED;

    if (gElems == 0) {
        // Lock the page holding the start; move the start forward while the
        // element does not lie wholly in that page.
        for (;;) {
            u32 left = 0;
            u8* p = LockAt(st->data, start * es, &left);
            u32 inPage = left / es;
            if (index - start < inPage) {
                u32 count = std::min(inPage, st->count - start);
                a->window = p;
                a->first = start;
                a->end = start + count;
                st->windowCount = count;
                if (releasing && start * es > st->releasedUpto) {
                    mmFreeUpto(st->data, start * es);
                    st->releasedUpto = start * es;
                }
                if (avail)
                    *avail = a->end - index;
                return p + static_cast<size_t>(index - start) * es;
            }
            if (start == index)
                break;  // it straddles two pages: use a copy
            start += (index - start) / 2 + 1;
        }
    }

    u8* buffer = static_cast<u8*>(mmLock(EnsureWindowBuffer(st)));
    u32 count = std::min(cap, st->count - start);
    mmGet(buffer, st->data, start * es, count * es);
    a->window = buffer;
    a->first = start;
    a->end = start + count;
    st->windowCount = count;
    if (releasing && start * es > st->releasedUpto) {
        // Only pages below the window's start go: the next window of a
        // forward read may begin a little before this one's end.
        mmFreeUpto(st->data, start * es);
        st->releasedUpto = start * es;
    }
    if (avail)
        *avail = a->end - index;
    return buffer + static_cast<size_t>(index - start) * es;
}

// ---- spill arrays -----------------------------------------------------------------

mmHandle ArrayDetachSpillFile(Array_t* a, u32* bytes) {
    if (!ArrayIsPaged(a) || !ArrayState(a)->spill)
        return nullptr;
    ArrayActivate(a);
    ArrayFlushWindow(a);
    ArrayPagedState* st = ArrayState(a);
    mmHandle name = st->spillName;
    st->spillName = nullptr;
    if (st->writerOpen)
        NativeClose(st->writer);  // the new owner may delete it
    if (bytes)
        *bytes = st->position;
    ArrayDeActivate(a);
    return name;
}

int ArrayAttachSpillFile(Array_t* a, const char* name) {
    if (!ArrayIsPaged(a) || !name)
        return 0;
    ArrayPagedState* st = ArrayState(a);
    if (!st->spill || !(a->flags & ARRAY_READONLY))
        return 0;
    if (st->readerValid)
        NativeFileHandleDestroy(st->reader);
    st->reader = NativeFileHandleCreate(name);
    st->readerValid = 1;
    st->readerOpen = 0;
    return 1;
}

// ---- tests ---------------------------------------------------------------------------

void ArraySpillResetForTests() {
    // The name counter runs on: names already used may still exist.
    g_spillDirForTests.clear();
}

void ArraySetSpillDirForTests(const char* directory) {
    g_spillDirForTests = directory ? directory : "";
}

bool ArrayWindowIsBufferForTests(const Array_t* a) {
    return ArrayWindowIsBuffer(a);
}

u32 ArrayWindowCapacityForTests(const Array_t* a) {
    return ArrayIsPaged(a) ? ArrayState(a)->windowCapacity : 0;
}
