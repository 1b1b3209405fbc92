// Core memory manager.
//
// Every piece of core data lives in a memory handle. A handle is the address
// of its data and keeps that address while it lives (only mmSetSize may hand
// back a different address, which the caller must then use). Locking is the
// identity; unlocking does nothing.
//
// Two kinds of handle:
//   single block  one heap block: a private header, then the data.
//   paged handle  a private header, then a table of page addresses; pages are
//                 taken zero-filled from the heap the first time they are
//                 touched (mmLockPage, mmGet, mmPut, mmCopy) and never move.
//
// The manager keeps a soft budget of bytes (VMTotal) and charges every live
// handle against it:
//   single block   size + 12
//   paged handle   (page size + 4) * page count + 12, from allocation on,
//                  whether or not its pages have been touched
// (the header really is larger, to keep the data 16-byte aligned; the charge
// stays the figure above so that mmNBytes answers the same on every build).
// When an allocation would pass the budget, registered notifier clients
// (caches) are asked to give memory back, least recently used handle first.
// The budget adapts: it shrinks by a twentieth (never under "MM.VM_DESIRED")
// when little of it is used and grows by a twentieth when the heap keeps
// meeting requests beyond it.
//
// Running out of real memory (or a size whose charge does not fit 32 bits)
// is the fatal end 0xFC02 through BadEnd, unless the caller asked for a soft
// failure: mmTAlloc, mmDontDie, mmReclaimMem and mmSetReserve turn it into a
// 0 result; mmXAlloc turns it into FollowErrorTrap(ERR_MEMORY).
//
// Nothing here sets an error code except those fatal ends. Single-threaded:
// the only re-entrancy is through notifier callbacks, which run inside
// allocations, page locks, resizes and registrations and may free any handle
// (so a holder that registered a handle must be ready to find it gone).
#pragma once

#include <ctime>

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"

// The address of a handle's data (of its page table for a paged handle).
using mmHandle = void*;

// Flags of mmAlloc (other bits are ignored). Callers pass MM_PAGED (1) for a
// paged handle, MM_SINGLE (2) for a single block, MM_SINGLE | MM_ZEROFILL
// (0x22) for a zeroed block. mmGetHType answers the same 1 and 2.
constexpr u32 MM_PAGED = 0x01;
constexpr u32 MM_SINGLE = 0x02;
constexpr u32 MM_ZEROFILL = 0x20;

// The default page size of paged handles and the answer of mmDefaultPageSize.
constexpr u32 MM_PAGE_SIZE = 8192;

// Page size argument of a paged allocation: 0 means 8192; MM_PAGE_FIT (-1)
// means the size itself when it is 1 to 8192, else 8192; any other value is
// used as it is.
constexpr i32 MM_PAGE_FIT = -1;

// Fatal end of memory exhaustion.
//   ERR_MEMORY

// Bits of mmNBytes.
constexpr u32 MM_NB_FREE = 0x100;     // the free part of the budget
constexpr u32 MM_NB_USED = 0x200;     // bytes in use
constexpr u32 MM_NB_LOCKED = 0x400;   // bytes in use (counted once with 0x200)
constexpr u32 MM_NB_STASHED = 0x800;  // always 0

// A notifier callback: called as callback(user data, class, handle) inside an
// allocation, page lock, resize or registration when memory is short. It is
// expected to free or shrink memory, normally the handle it is given. It may
// allocate (the nested budget check lets such requests through at once) and
// may free other handles.
using mmNotifyFn = void (*)(void* userData, u32 notifyClass, mmHandle handle);

// Notifier classes: class 2 clients are offered their handles in the first
// pass of a reclaim; every other class (callers use 1 and 3) only in the
// second.
constexpr u32 MM_NOTIFY_FIRST = 2;

// The fill callback of mmInit: stores "MM." items into the configuration
// object it is given (a ConfigObject_t record, see core/runtime/config.h).
using mmFillFn = void (*)(void* config, const void* argument);

// ---- start and stop --------------------------------------------------------

// Starts the manager: allocates the notify table, creates a configuration
// object, calls fill(config, argument) (when fill is not null) and reads
// "MM.VM_DESIRED" (budget and its floor; default the current budget),
// "MM.VM_USETIME" (0), "MM.VM_MEMADJUST" (1), "MM.VM_REQUIRED", "MM.VM_LEAVE",
// "MM.NEAR_LEAVE" (read, no effect) and "MM.DEBUG_LEVEL" (0; non-zero opens
// the log "vxmm$$$$.log" in the current directory). Answers the 32768-byte
// emergency block taken from the heap, or null when the heap refused it.
// Live handles are not touched. The two trailing numbers are accepted from
// callers (the object layer passes 0xC000, 0) and change nothing.
void* mmInit(const void* argument, mmFillFn fill, u32 reserved1 = 0, u32 reserved2 = 0);

// Frees the emergency block, the notifier clients and the notify table;
// flushes and closes the log. Live handles are not touched.
void mmTerminate();

// ---- allocation ------------------------------------------------------------

// A new handle: flags MM_SINGLE (+ MM_ZEROFILL) for a single block of size
// bytes, else a paged handle of size / page size + 1 pages (a size of exactly
// one page gets two). The category names the kind of data and is not kept.
// Answers 0 only in don't-die mode; otherwise heap exhaustion (after asking
// the notifiers in emergency mode) is the fatal end 0xFC02. Clears the
// don't-die flag.
mmHandle mmAlloc(u32 size, u32 flags, u32 category, i32 pageSize);

// As mmAlloc, but answers 0 instead of ending the program.
mmHandle mmTAlloc(u32 size, u32 flags, u32 category, i32 pageSize);

// As mmTAlloc, but a 0 result becomes FollowErrorTrap(ERR_MEMORY) (no return).
mmHandle mmXAlloc(u32 size, u32 flags, u32 category, i32 pageSize);

// A new handle of the same kind as `like` (paged with its page size, or a
// single block), category 0. Clears the don't-die flag.
mmHandle mmAllocFriend(mmHandle like, u32 size);

// A new handle of the same kind holding a copy of all mmGetSize bytes of the
// given one (pages never touched stay untouched), or 0 in don't-die mode.
// Clears the don't-die flag.
mmHandle mmDuplicate(mmHandle handle);

// Sets the don't-die flag for the next allocating call.
void mmDontDie();

// ---- freeing ---------------------------------------------------------------

// Frees the handle, its pages and its notify registration. A null handle is
// ignored. Debug builds check the handle's magic word and fail loudly
// (NativeAssert) on anything that is not a live handle.
void mmFree(mmHandle handle);
void mmForceFree(mmHandle handle);  // the same

// Releases every touched page of a paged handle that lies wholly below the
// offset. The handle's charge is unchanged (it stays in vmused) but net use
// drops. A released page must not be locked again (asserted).
void mmFreeUpto(mmHandle handle, u32 offset);

// ---- access ----------------------------------------------------------------

// The handle itself: the data of a single block, the page table of a paged
// handle.
void* mmLock(mmHandle handle);
void* mmGetPtr(mmHandle handle);

// Pointer to the byte at the offset of a paged handle, touching (taking) its
// page when needed; *left (when given) receives the bytes from the offset to
// the end of that page. An offset past the handle's pages is asserted and
// answers null. A heap refusal here is always fatal (0xFC02).
void* mmLockPage(mmHandle handle, u32 offset, u32* left = nullptr);

// Single block: its size. Paged: page size * page count (the capacity).
u32 mmGetSize(mmHandle handle);

// 1 for a paged handle, 2 for a single block.
u32 mmGetHType(mmHandle handle);

// Copies length bytes out of / into the handle at the offset (page by page
// for a paged handle); answer the bytes copied. A range past the handle is
// asserted and copies nothing (answer 0).
u32 mmGet(void* destination, mmHandle handle, u32 offset, u32 length);
u32 mmPut(const void* source, mmHandle handle, u32 offset, u32 length);

// Copies length bytes between two handles of either kind (overlap-safe
// between single blocks). A range past either handle is asserted and copies
// nothing.
void mmCopy(mmHandle destination, u32 destinationOffset, mmHandle source, u32 sourceOffset,
            u32 length);

// ---- resizing --------------------------------------------------------------

// Resizes a handle; answers the handle to use from now on (it may have
// moved), the unchanged handle, or 0 (the budget refused in don't-die mode;
// the old handle is still valid).
// Single block: shrinking by less than 2048 bytes keeps the block (mmSizeSet
// then answers the current size); growth is rounded up to 16, 32, then the
// next multiple of 512. Paged: the page count becomes size / page size + 1;
// mmSizeSet answers page size * count. A heap refusal is the fatal end 0xFC02
// unless don't-die is on (then the old handle comes back unchanged).
mmHandle mmSetSize(mmHandle handle, u32 size);

// The size that the last mmSetSize gave.
u32 mmSizeSet();

// ---- notifiers -------------------------------------------------------------

// Registers a notifier client; answers its number (1-based). Numbers of
// checked-out clients are reused.
u32 mmCheckInNotify(u32 notifyClass, void* userData, mmNotifyFn callback);

// Removes the client and unregisters every handle registered for it.
// Unknown numbers are ignored.
void mmCheckOutNotify(u32 client);

// Registers the handle as freeable by the client (moving it to the most
// recently used end of the notify table), or unregisters it (client 0).
// A client number that names no registered client is asserted and ignored.
// May run reclaims when the table is full; the table grows when they free
// nothing.
void mmNotifyMe(mmHandle handle, u32 client);

// ---- budget, reserve and figures --------------------------------------------

// A memory figure: (VMTotal - net use when MM_NB_FREE is set, else 0) +
// (net use when MM_NB_USED or MM_NB_LOCKED is set, else 0). MM_NB_STASHED
// counts 0; the low bits (1, 2, 4, 8) do not change the figure.
// Net use = vmused - bytes released by mmFreeUpto. Over budget the free part
// counts 0 (never a wrapped-around figure).
u32 mmNBytes(u32 flags);

// Answers 1 when size bytes can be had within the budget (after reclaims),
// else 0; records the reserve figures. The ignored arguments are kept for
// callers.
int mmSetReserve(u32 ignored1, u32 size, u32 ignored2, u32 maximum);

// *a and *c receive 0, *reserve the reserve, *reserveMax its maximum (any of
// them may be null).
void mmGetReserve(u32* a, u32* reserve, u32* c, u32* reserveMax);

// Does nothing: the reserve is only a recorded figure.
void mmReleaseReserve();

// Tries to bring size bytes within the budget by reclaims; never fatal.
// Answers 1. The class argument is ignored.
int mmReclaimMem(u32 size, u32 ignored = 0);
int mmReclaimMemEx(u32 size);

// Brings net use back under the budget where notifiers can and drives the
// adaptive budget. The flag is ignored. Answers 1 (0 only in the don't-die
// case, which the poll never sets).
int mmPoll(u32 flag);

// 0xFFFFFFFF: no limit on the size of a lockable block.
u32 mmMaxLockSize();

// 8192, whatever the argument.
u32 mmDefaultPageSize(u32 any = 0);
u32 mmMaxPageSize(u32 any = 0);
u32 mmNMMPageSize(u32 any = 0);
u32 mmArrayFootprint(u32 any = 0);

// ---- log -------------------------------------------------------------------

// Bit 0 (value 1) of `what`: writes the statistics report to the log. The
// other selectors of `what` and `which` are accepted and write nothing more.
// Always flushes the log.
void mmDebug(u32 what, i32 which = -1);

// printf to the log file when it is open (debug level non-zero).
void mmLogMsg(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Flushes the log file when it is open.
void mmFlushLog();

// ---- exports that do nothing ----------------------------------------------
// A handle stays where it is while it lives, a touched page stays until it
// is released or freed, and recency is kept by the notify table: there is no
// per-handle state for these to change.
void mmUnlock(mmHandle handle);
void mmUnlockRO(mmHandle handle);
void mmUnlockPage(mmHandle handle, u32 offset = 0);
void mmUnlockPageRO(mmHandle handle, u32 offset = 0);
void mmDiscard(mmHandle handle);
void mmMRU(mmHandle handle);
void mmLRU(mmHandle handle);
void mmDebugHandle(mmHandle handle);

// The shared empty operation: fills the slots of operations records that a
// kind of object leaves without work. Takes any arguments, does nothing.
// Store it in a slot with a cast to the slot's function-pointer type.
void mmEmptyOperation(...);

// ---- tests -----------------------------------------------------------------

// Puts the manager's settings and figures back to their load state: budget
// 8388608 and no floor, adaptation off, counters and statistics cleared, no
// reserve, no log, no emergency block, heap and clock hooks restored,
// don't-die off. What belongs to live handles is kept, so that other modules'
// process-wide handles stay consistent: their charges (vmused, released
// pages), the notifier clients and the notify table.
void mmResetForTests();

// The heap the manager takes blocks and pages from. Tests replace it to make
// the heap refuse; a null argument restores the C library's heap.
struct mmHeap {
    void* (*alloc)(size_t size);                    // like malloc
    void* (*allocZero)(size_t count, size_t size);  // like calloc
    void* (*resize)(void* block, size_t size);      // like realloc
    void (*release)(void* block);                   // like free
};
void mmSetHeapForTests(const mmHeap* heap);

// The clock of the adaptive budget (seconds, like time()); null restores
// time().
void mmSetClockForTests(std::time_t (*clock)());

// Sets the budget and its floor (tests of the adaptive budget).
void mmSetBudgetForTests(u32 total, u32 floor);

// A snapshot of the manager's state for tests.
struct mmStateForTests {
    u32 total;        // VMTotal
    u32 floor;        // lowest budget (MM.VM_DESIRED)
    u32 vmused;       // sum of the charges of live handles
    u32 freeupto;     // bytes released by mmFreeUpto, still in vmused
    u32 notifyCount;  // entries in the notify table (cleared ones included)
    u32 notifyCapacity;
    bool adjust;     // MM.VM_MEMADJUST
    bool useTime;    // MM.VM_USETIME
    u32 debugLevel;  // MM.DEBUG_LEVEL
};
mmStateForTests mmGetStateForTests();

// The client number registered for the handle (0 = none) and the position of
// its live entry in the notify table (-1 when it has none).
u32 mmNotifierOfForTests(mmHandle handle);
i32 mmNotifyPositionForTests(mmHandle handle);
