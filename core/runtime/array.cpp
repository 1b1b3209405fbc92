// Arrays: creation, life, the single-block form and element access. The
// paged form's windows, resizing and spill files live in array_paged.cpp;
// sorting and searching in array_sort.cpp.
#include "core/runtime/array.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/array_internal.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"

namespace {

// Module settings: fixed at the first array creation of the process.
u32 g_footprint = 0;
// Loaded together with g_footprint, whose value 0 means that neither has been read yet. It takes
// the footprint's place as the limit of ARRAY_UNLIMITED arrays.
u32 g_maxLock = 0;

constexpr u32 kU32Max = 0xFFFFFFFFu;

// Grows (or shrinks) a single-block array to elems elements. Through an
// access with ARRAY_FOOTPRINT it asks for a little more (2048 bytes above the
// footprint, 1 below) to spare reallocations of growing buffers. The array
// may become paged. False when the size does not fit in 32 bits (ERR_MEMORY)
// or the memory manager refused.
bool GrowSingle(Array_t* a, u64 elems, bool viaAccess) {
    u64 bytes = elems * a->elemSize;
    if (viaAccess && (a->flags & ARRAY_FOOTPRINT)) {
        // With a footprint of 8192, a request for 10000 bytes becomes 12048 and one for 100
        // becomes 101.
        bytes += bytes > g_footprint ? 2048 : 1;
    }
    if (bytes > kU32Max) {
        SetError(ERR_MEMORY);
        return false;
    }
    // Size zero keeps no block at all. The activation count stays, so a later growth of an active
    // array fills in mapped and window again.
    if (bytes == 0) {
        mmFree(a->handle);
        a->handle = nullptr;
        a->window = nullptr;
        a->mapped = nullptr;
        a->first = 0;
        a->end = 0;
        return true;
    }
    u32 limit = ArrayWindowLimit(a);
    // Decided before the block is touched, so the elements are still in place when
    // ArrayBecomePaged takes over. Callers must test the form again after a successful growth,
    // because it may have changed here.
    bool autoPaged = limit < 65535 && a->guarantee == 0 && (a->flags & ARRAY_FOOTPRINT) &&
                     !(a->flags & ARRAY_UNLIMITED);
    if (autoPaged || bytes > limit)
        return ArrayBecomePaged(a, elems);

    mmHandle block;
    u32 granted;
    if (a->handle) {
        block = mmSetSize(a->handle, static_cast<u32>(bytes));
        if (!block)
            return false;
        granted = mmSizeSet();
    } else {
        block = mmAlloc(static_cast<u32>(bytes), MM_SINGLE, a->kind, 0);
        if (!block)
            return false;
        granted = static_cast<u32>(bytes);
    }
    a->handle = block;
    // Resizing may move the block, so the pointers of an active array are renewed. An inactive one
    // gets them from ArrayActivate.
    if (a->activations > 0) {
        a->mapped = block;
        a->window = static_cast<u8*>(block);
    }
    a->first = 0;
    // The size follows from the bytes granted, and a partial element at the end is not counted:
    // 101 bytes of 4-byte elements give 25.
    a->end = granted / a->elemSize;
    return true;
}

// Pointer to element index of a single-block array, or null past its size.
u8* SingleElement(const Array_t* a, u32 index) {
    if (!a->handle || index >= a->end)
        return nullptr;
    return static_cast<u8*>(mmLock(a->handle)) + static_cast<size_t>(index) * a->elemSize;
}

}  // namespace

// ---- settings ---------------------------------------------------------------

void ArrayInitSettings() {
    // A zero footprint marks the settings as unread. Once loaded they stay fixed until
    // ArrayResetForTests clears them.
    if (g_footprint == 0) {
        g_footprint = mmArrayFootprint(1);
        g_maxLock = mmMaxLockSize();
    }
}

u32 ArrayFootprintSetting() {
    ArrayInitSettings();
    return g_footprint;
}

u32 ArrayWindowLimit(const Array_t* a) {
    ArrayInitSettings();
    u32 limit = (a->flags & ARRAY_UNLIMITED) ? g_maxLock : g_footprint;
    // A window must hold at least one element and the full guarantee, so both can raise the limit:
    // with a footprint of 8192 and elements of 12000 bytes it is 12000.
    limit = std::max(limit, a->elemSize);
    return std::max(limit, a->guarantee);
}

u32 ArrayGetFootprint() {
    // Does not load the settings, unlike ArrayFootprintSetting, which is why it can answer 0.
    return g_footprint;
}

u32 ArraySetPageAverage(u32 value) {
    return value;
}

mmHandle ArrayHandleAlloc(u32 bytes, u32 category) {
    ArrayInitSettings();
    if (bytes > g_footprint)
        return mmAlloc(bytes, MM_PAGED, category, static_cast<i32>(MM_PAGE_SIZE));
    return mmAlloc(bytes, MM_SINGLE, category, 0);
}

// ---- creation and life ------------------------------------------------------

void ArrayPtrCreate(Array_t* array, u32 elemSize, mmHandle data, u32 flags) {
    ArrayPtrCategoryCreate(array, elemSize, data, flags, ARRAY_CATEGORY);
}

void ArrayPtrCategoryCreate(Array_t* a, u32 elemSize, mmHandle data, u32 flags, u32 category) {
    ArrayInitSettings();
    // The old contents are overwritten without being freed, so the record must not hold a live
    // array.
    std::memset(a, 0, sizeof *a);
    KV_ASSERT(elemSize != 0);
    // elemSize is a divisor throughout the module, so zero is replaced by 1 where the assertion
    // does not stop the program.
    a->elemSize = elemSize ? elemSize : 1;
    a->flags = flags;
    a->guarantee = 0;
    // kind 0 marks the paged form, so a single block needs a non-zero category even when the
    // caller passes 0.
    a->kind = category ? category : ARRAY_CATEGORY;
    if (flags & ARRAY_SPILL) {
        ArrayInitPaged(a, data, true);
    } else if (data && mmGetHType(data) == MM_PAGED) {
        // A paged handle's first bytes are its page table, never elements:
        // such data always makes a paged array, even with ARRAY_UNLIMITED.
        ArrayInitPaged(a, data, false);
    } else if (data) {
        a->handle = data;
        a->first = 0;
        // Bytes left over after the last whole element are not counted: a block of 10 bytes with
        // 4-byte elements has size 2.
        a->end = mmGetSize(data) / a->elemSize;
    }
    // Comes last because activation locks the handle that the branches above have set.
    if (flags & ARRAY_AUTOACTIVE)
        ArrayActivate(a);
}

mmHandle ArrayCreate(u32 elemSize, mmHandle data, u32 flags) {
    mmHandle record = mmAlloc(sizeof(Array_t), MM_SINGLE, 3, 0);
    ArrayPtrCreate(static_cast<Array_t*>(mmLock(record)), elemSize, data, flags);
    return record;
}

void* ArrayActivate(Array_t* a) {
    // Activations nest: the first one locks the handle, and later ones just count and answer the
    // same pointer.
    if (++a->activations == 1) {
        a->dirty = 0;
        NativeIdle();
        a->mapped = a->handle ? mmLock(a->handle) : nullptr;
        // In the paged form mapped points to the state block, not to elements, so window stays
        // unset until an access brings one in.
        if (a->kind != 0) {
            a->window = static_cast<u8*>(a->mapped);
        }
    }
    return a->mapped;
}

static void DeActivate(Array_t* a) {
    if (--a->activations != 0)
        return;
    if (ArrayIsPaged(a)) {
        // The flush has to come before the buffer is freed, since the buffer may hold the sole
        // copy of changed elements.
        ArrayFlushWindow(a);
        ArrayPagedState* st = ArrayState(a);
        if (st->windowBuffer) {
            mmFree(st->windowBuffer);
            st->windowBuffer = nullptr;
        }
        // An empty range sends the next access through ArrayMoveWindow. The single-block form
        // keeps end, because there it is also the array's size.
        a->first = 0;
        a->end = 0;
        a->window = nullptr;
    } else if (a->kind != 0) {
        a->window = nullptr;  // the block stays; end keeps the size
    }
    if (a->handle)
        mmUnlock(a->handle);
    a->mapped = nullptr;
}

void ArrayDeActivate(Array_t* a) {
    DeActivate(a);
}

void ArrayDeActivateRO(Array_t* a) {
    a->dirty = 0;
    DeActivate(a);
}

void ArrayReset(Array_t* a) {
    if (!ArrayIsPaged(a))
        return;
    ArrayDropWindow(a);
}

mmHandle ArrayDestroy(Array_t* a, i64 keep) {
    if ((a->flags & ARRAY_AUTOACTIVE) && a->activations != 0) {
        a->dirty = 0;  // a dirty window is not written back
        DeActivate(a);
    }
    mmHandle data;
    if (ArrayIsPaged(a)) {
        // Releases the state block and hands back the data handle, so the code below can treat
        // both forms alike.
        data = ArrayReleasePagedState(a);
    } else {
        data = a->handle;
    }
    mmHandle result = nullptr;
    if (keep == 0 || !data) {
        mmFree(data);
    } else if (keep == -1) {
        result = data;
    } else {
        u64 bytes = static_cast<u64>(keep < 0 ? 0 : keep) * a->elemSize;
        if (bytes > kU32Max) {
            SetError(ERR_MEMORY);
            // When the new size does not fit or the resize fails, the caller still receives the
            // data at its old size and owns it.
            result = data;
        } else {
            mmHandle resized = mmSetSize(data, static_cast<u32>(bytes));
            result = resized ? resized : data;
        }
    }
    // Leaves elemSize at 0, so the record has to be created again before further use.
    std::memset(a, 0, sizeof *a);
    return result;
}

// ---- element access ---------------------------------------------------------

void* ArrayOf(Array_t* a, u32 index, u32* avail) {
    // The quick path: an element already in the window needs neither a size check nor the memory
    // reserve.
    if (ArrayInWindow(a, index)) {
        a->dirty = 1;
        if (avail)
            *avail = a->end - index;
        return a->window + static_cast<size_t>(index - a->first) * a->elemSize;
    }
    if ((a->flags & ARRAY_CHECK_RESERVE) && !ArrayCheckReserve())
        return nullptr;
    if (!ArrayIsPaged(a)) {
        u64 want = static_cast<u64>(index) + 1 + ArrayGuaranteeElems(a);
        if (want > kU32Max) {
            SetError(ERR_MEMORY);
            return nullptr;
        }
        // The guarantee counts from the element to the end of the block. With 10 elements of 4
        // bytes and a guarantee of 8, index 8 has exactly 8 bytes left and passes, while index 9
        // has 4 and makes the array grow. Testing index first keeps the subtraction from wrapping.
        bool enough =
            index < a->end && static_cast<u64>(a->end - index) * a->elemSize >= a->guarantee;
        if (!enough && !GrowSingle(a, want, true))
            return nullptr;
        // Tested again because GrowSingle may have made the array paged; in that case the element
        // is reached through a window below.
        if (!ArrayIsPaged(a)) {
            u8* p = SingleElement(a, index);
            if (!p)
                return nullptr;
            if (a->activations > 0)
                a->window = static_cast<u8*>(mmLock(a->handle));
            a->dirty = 1;
            if (avail)
                *avail = a->end - index;
            return p;
        }
    }
    void* p = ArrayMoveWindow(a, index, avail, false);
    if (p)
        a->dirty = 1;
    return p;
}

const void* ArrayOfConst(Array_t* a, u32 index, u32* avail) {
    if (ArrayInWindow(a, index)) {
        if (avail)
            *avail = a->end - index;
        return a->window + static_cast<size_t>(index - a->first) * a->elemSize;
    }
    if (!ArrayIsPaged(a)) {
        u8* p = SingleElement(a, index);
        if (p && avail)
            *avail = a->end - index;
        return p;
    }
    ArrayPagedState* st = ArrayState(a);
    // The count settles the matter for data held in memory. For a spill array the decision is left
    // to ArrayMoveWindow.
    if (!st->spill && index >= st->count)
        return nullptr;
    return ArrayMoveWindow(a, index, avail, true);
}

u32 ArrayGetSize(const Array_t* a) {
    if (ArrayIsPaged(a))
        return ArrayState(a)->count;
    return a->end;
}

u32 ArraySetSize(Array_t* a, u32 n) {
    if (ArrayIsPaged(a)) {
        ArrayPagedResize(a, n);
    } else if (n != a->end || (n == 0 && a->handle)) {
        GrowSingle(a, n, false);
    }
    // A failed resize shows only in this answer, so callers need to compare it with n. It may also
    // be larger than n when more was granted.
    return ArrayGetSize(a);
}

u32 ArrayGet(Array_t* a, u32 index, void* dst) {
    u32 es = a->elemSize;
    if (index >= ArrayGetSize(a))
        return 0;
    // Just this one element is needed, so the window is used even where fewer bytes than the
    // guarantee follow it.
    if (a->window && index >= a->first && index < a->end) {
        std::memcpy(dst, a->window + static_cast<size_t>(index - a->first) * es, es);
        return es;
    }
    if (!ArrayIsPaged(a)) {
        std::memcpy(dst, SingleElement(a, index), es);
        return es;
    }
    ArrayPagedState* st = ArrayState(a);
    // Spilled elements are not in memory and must be fetched through a window. This may move the
    // window and end the validity of earlier pointers.
    if (st->spill) {
        const void* p = ArrayOfConst(a, index, nullptr);
        if (!p)
            return 0;
        std::memcpy(dst, p, es);
        return es;
    }
    // Reads from the data handle without moving the window. That gives current contents because an
    // element inside the window, possibly changed there, was handled above.
    return mmGet(dst, st->data, index * es, es) == es ? es : 0;
}

u32 ArrayPut(Array_t* a, u32 index, const void* src) {
    u32 es = a->elemSize;
    if (index >= ArrayGetSize(a))
        return 0;
    if (a->window && index >= a->first && index < a->end) {
        std::memcpy(a->window + static_cast<size_t>(index - a->first) * es, src, es);
        // The window may be a copy, and without this mark the change would not be written back to
        // the data.
        a->dirty = 1;
        return es;
    }
    if (!ArrayIsPaged(a)) {
        std::memcpy(SingleElement(a, index), src, es);
        return es;
    }
    ArrayPagedState* st = ArrayState(a);
    if (st->spill) {
        void* p = ArrayOf(a, index, nullptr);
        if (!p)
            return 0;
        std::memcpy(p, src, es);
        return es;
    }
    return mmPut(src, st->data, index * es, es) == es ? es : 0;
}

u32 ArraySetGuarantee(Array_t* a, u32 bytes) {
    if (bytes == a->guarantee)
        return 0;
    a->guarantee = bytes;
    // A single block is not resized here; the next ArrayOf checks the new guarantee and grows the
    // block if needed.
    if (!ArrayIsPaged(a))
        return ArrayWindowLimit(a);
    ArrayPagedState* st = ArrayState(a);
    st->savedGuarantee = 0;
    // A window that is already large enough is kept, so lowering the guarantee does not shrink it.
    if (bytes > st->windowBytes) {
        // Rebuild the window machinery under the larger window: deactivate
        // fully (dropping the window buffer) and activate as often again.
        i32 times = a->activations;
        for (i32 k = 0; k < times; ++k)
            ArrayDeActivate(a);
        // The state is fetched again because the deactivations above unlocked its handle.
        st = ArrayState(a);
        st->windowBytes = bytes;
        st->windowCapacity = std::max<u32>(1, bytes / a->elemSize);
        // One element must fit even when it is larger than the guarantee: 30 bytes with 40-byte
        // elements give a capacity of 1 and a window of 40 bytes. With 100 bytes the capacity is 2
        // and the window stays at 100.
        if (st->windowBytes < st->windowCapacity * a->elemSize) {
            st->windowBytes = st->windowCapacity * a->elemSize;
        }
        for (i32 k = 0; k < times; ++k)
            ArrayActivate(a);
    }
    return st->windowBytes;
}

void ArraySetAccessMode(Array_t* a, u32 mode) {
    if (ArrayIsPaged(a))
        ArrayState(a)->accessMode = mode;
}

void ArrayMove(Array_t* a, u32 to, u32 from, u32 count) {
    if (count == 0 || to == from)
        return;
    u32 es = a->elemSize;
    // The first index past both ranges, computed in 64 bits so that it cannot wrap: to 10, from 4
    // and count 3 give 13.
    u64 need = static_cast<u64>(std::max(to, from)) + count;
    if (need > kU32Max) {
        SetError(ERR_MEMORY);
        return;
    }
    u32 low = std::min(to, from);
    // When both ranges lie inside the window, one memmove does the work and the data handle is not
    // involved.
    if (a->window && low >= a->first && need <= a->end) {
        std::memmove(a->window + static_cast<size_t>(to - a->first) * es,
                     a->window + static_cast<size_t>(from - a->first) * es,
                     static_cast<size_t>(count) * es);
        a->dirty = 1;
        return;
    }
    if (!ArrayIsPaged(a)) {
        if (need > a->end && !GrowSingle(a, need, false))
            return;
        if (!ArrayIsPaged(a)) {
            u8* base = static_cast<u8*>(mmLock(a->handle));
            if (a->activations > 0)
                a->window = base;
            std::memmove(base + static_cast<size_t>(to) * es, base + static_cast<size_t>(from) * es,
                         static_cast<size_t>(count) * es);
            a->dirty = 1;
            return;
        }
    }
    ArrayPagedState* st = ArrayState(a);
    if (st->spill)
        return;  // a spill array's elements are not in memory
    // Changes in the window must reach the data handle before the loop reads from it, and the
    // emptied window cannot show old elements afterwards.
    ArrayDropWindow(a);
    if (need > ArrayState(a)->count && !ArrayPagedResize(a, need))
        return;
    st = ArrayState(a);
    // Copy through a bounce buffer, in the direction that keeps overlapping
    // ranges intact.
    u64 total = static_cast<u64>(count) * es;
    u8 bounce[8192];
    u64 done = 0;
    while (done < total) {
        u32 chunk = static_cast<u32>(std::min<u64>(sizeof bounce, total - done));
        // Moving towards higher indexes starts at the end, so no source bytes are overwritten
        // before they are read. For 20000 bytes the chunks begin at offsets 11808, 3616 and 0, the
        // last one being 3616 bytes long.
        u64 off = to < from ? done : total - done - chunk;
        mmGet(bounce, st->data, static_cast<u32>(from * static_cast<u64>(es) + off), chunk);
        mmPut(bounce, st->data, static_cast<u32>(to * static_cast<u64>(es) + off), chunk);
        done += chunk;
    }
    a->dirty = 0;
}

void* ArrayLockHandle(Array_t* a) {
    if (!ArrayIsPaged(a))
        return a->handle ? mmLock(a->handle) : nullptr;
    if (a->flags & ARRAY_UNLIMITED) {
        ArrayPagedState* st = ArrayState(a);
        if (st->data && mmGetHType(st->data) == MM_SINGLE)
            return mmLock(st->data);
    }
    return nullptr;
}

void ArrayUnlockHandle(Array_t* a) {
    if (!ArrayIsPaged(a)) {
        if (a->handle)
            mmUnlock(a->handle);
    } else if (ArrayState(a)->data) {
        mmUnlock(ArrayState(a)->data);
    }
}

// ---- byte copies ------------------------------------------------------------

u32 ArrayMemcpyTo(Array_t* a, u32 index, const void* src, u32 len) {
    const u8* from = static_cast<const u8*>(src);
    u32 done = 0;
    // One call of ArrayOf gives one contiguous run, so a copy that crosses windows takes several
    // rounds. An answer below len means that the array could not grow or a window could not be
    // had.
    while (done < len) {
        u32 avail = 0;
        u8* p = static_cast<u8*>(ArrayOf(a, index, &avail));
        if (!p)
            break;
        u64 room = static_cast<u64>(avail) * a->elemSize;
        u32 chunk = static_cast<u32>(std::min<u64>(room, len - done));
        std::memcpy(p, from + done, chunk);
        done += chunk;
        index += chunk / a->elemSize;
    }
    return done;
}

u32 ArrayMemcpyFrom(void* dst, Array_t* a, u32 index, u32 len) {
    u8* to = static_cast<u8*>(dst);
    u32 done = 0;
    while (done < len) {
        u32 avail = 0;
        const u8* p = static_cast<const u8*>(ArrayOfConst(a, index, &avail));
        // ArrayOfConst answers null at the array's size, which ends the copy early with the bytes
        // copied so far.
        if (!p)
            break;
        u64 room = static_cast<u64>(avail) * a->elemSize;
        u32 chunk = static_cast<u32>(std::min<u64>(room, len - done));
        std::memcpy(to + done, p, chunk);
        done += chunk;
        index += chunk / a->elemSize;
    }
    return done;
}

u32 ArrayMemcpy(Array_t* a, u32 index, void* buffer, u32 len, int toBuffer) {
    if (toBuffer)
        return ArrayMemcpyFrom(buffer, a, index, len);
    return ArrayMemcpyTo(a, index, buffer, len);
}

u32 ArrayStrcpyTo(Array_t* a, u32 index, const char* text) {
    u32 len = static_cast<u32>(std::strlen(text));
    ArrayMemcpyTo(a, index, text, len);
    return len;
}

u32 ArrayStrcpyFrom(char* buffer, u32 bufferSize, Array_t* a, u32 index) {
    u32 copied = 0;
    u32 size = ArrayGetSize(a);
    while (index < size) {
        u32 avail = 0;
        const char* p = static_cast<const char*>(ArrayOfConst(a, index, &avail));
        if (!p)
            break;
        // A window may reach beyond the size, and a NUL found there must not count.
        avail = std::min(avail, size - index);
        const void* nul = std::memchr(p, 0, avail);
        u32 run = nul ? static_cast<u32>(static_cast<const char*>(nul) - p) : avail;
        // Once the buffer is full, take is 0 while index still advances, so the answer gives the
        // full length. For "hello" at index 0 and a buffer of 4, "hell" is copied and the answer
        // is 5.
        u32 take = std::min(run, bufferSize - copied);
        std::memcpy(buffer + copied, p, take);
        copied += take;
        index += run;
        if (nul)
            return index;
    }
    return std::min(index, size);
}

// ---- the memory reserve -----------------------------------------------------

int ArrayCheckReserve() {
    u32 footprint = ArrayFootprintSetting();
    u32 before = 0;
    // Read before the requests below, which may change the reserve; the test further down needs
    // the earlier value.
    mmGetReserve(nullptr, &before, nullptr, nullptr);
    // Tries smaller and smaller reserves: with a footprint of 8192 these are 163840, 81920 and
    // 40960 bytes. Growth is refused at once when even the smallest fails.
    if (!mmSetReserve(0, 20 * footprint, 0, 0) && !mmSetReserve(0, 10 * footprint, 0, 0) &&
        !mmSetReserve(0, 5 * footprint, 0, 0)) {
        return 0;
    }
    if (before >= 25000 || mmNBytes(0x700) > 25000)
        return 1;
    if (mmSetReserve(0, 75000, 0, 0))
        return 1;
    // The larger request failed, but the reserve may still be sufficient, so it is read again
    // before giving up.
    u32 now = 0;
    mmGetReserve(nullptr, &now, nullptr, nullptr);
    if (now >= 50000 || mmNBytes(0x700) > 25000)
        return 1;
    if (CoreDebug)
        mmDebug(1, 0);
    return 0;
}

// ---- tests ------------------------------------------------------------------

void ArrayResetForTests() {
    // Zero makes ArrayInitSettings load both settings again at the next creation.
    g_footprint = 0;
    g_maxLock = 0;
    ArraySpillResetForTests();
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, ArrayResetForTests);
