// State and helpers shared by the memory manager's source files
// (mm.cpp, mm_notify.cpp, mm_budget.cpp). Not for other modules.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

namespace mmi {

// The private header before every handle's data. Only 12 bytes of it are
// charged to the budget (kChargedHeader); the rest keeps the data 16-byte
// aligned and holds the magic word that debug builds check.
//
//   offset  width  field
//   0       u32    magic        kLiveMagic while the handle lives
//   4       u32    notifier     client number (all bits), 0 = not registered
//   8       u32    notifyIndex  position of its notify-table entry (a hint)
//   12      u32    pageSize     0 for a single block
//   16      u32    size         single block: bytes; paged: page count
//   20      12     (zero)
//   32             data: the bytes of a single block, or the page table of a
//                  paged handle (one pointer per page: null = untouched,
//                  kReleasedPage = released by mmFreeUpto, else the page)
struct BlockHeader {
    u32 magic;
    u32 notifier;
    u32 notifyIndex;
    u32 pageSize;
    u32 size;
    u32 unused[3];
};
static_assert(sizeof(BlockHeader) == 32, "the data must stay 16-byte aligned");

constexpr size_t kHeaderBytes = sizeof(BlockHeader);
constexpr u32 kChargedHeader = 12;
constexpr u32 kLiveMagic = 0x4D4D4844;   // "DHMM"
constexpr u32 kFreedMagic = 0x46524545;  // "EERF"
constexpr u32 kEmergencyBytes = 32768;
constexpr u32 kNotifyInitial = 3020;  // entries of a new notify table
constexpr u32 kNotifyHeadroom = 20;   // compact when this close to full

extern void* const kReleasedPage;
extern const mmHeap kLibcHeap;

inline BlockHeader* header(mmHandle handle) {
    return reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(handle) - kHeaderBytes);
}
inline mmHandle dataOf(BlockHeader* h) {
    return reinterpret_cast<unsigned char*>(h) + kHeaderBytes;
}
inline void** pageTable(mmHandle handle) {
    return static_cast<void**>(handle);
}
// Single block: its size; paged: page size * page count.
inline u64 capacity(const BlockHeader* h) {
    return h->pageSize == 0 ? h->size : static_cast<u64>(h->pageSize) * h->size;
}

struct NotifyClient {
    void* userData;
    u32 notifyClass;
    u32 busy;
    mmNotifyFn callback;  // null: the record is free
};

struct NotifyEntry {
    mmHandle handle;
    u32 client;  // 0: cleared
};

struct State {
    mmHeap heap = kLibcHeap;
    std::time_t (*clock)() = nullptr;  // null: time()

    u32 total = 0x800000;  // VMTotal
    u32 floor = 0;
    u32 vmused = 0;
    u32 freeupto = 0;
    bool dontDie = false;
    bool adjust = false;
    bool useTime = false;

    u32 allocCounter = 0;
    std::time_t lastCheck = 0;

    // Panic statistics and their window.
    u32 panicCalls = 0, panicSuccesses = 0, panicFailures = 0, panicCheats = 0;
    std::time_t windowStart = 0;
    bool windowStarted = false;

    bool panicking = false;
    void* emergency = nullptr;

    u32 reserve = 0, reserveMax = 0;
    u32 lastSize = 0;
    u32 debugLevel = 0;
    std::FILE* log = nullptr;

    NotifyClient* clients = nullptr;  // C heap, grown one record at a time
    u32 clientCount = 0;
    NotifyEntry* table = nullptr;  // C heap, created on first registration
    u32 tableCount = 0;
    u32 tableCapacity = 0;
    u32 tableLive = 0;  // entries with a client
    u32 tableHead = 0;  // every entry before it is cleared
    // Positions of the entries of first-pass clients, in table order (some
    // cleared since), so that a first pass need not walk the whole table.
    u32* firstPass = nullptr;  // C heap
    u32 firstPassCount = 0;
    u32 firstPassCapacity = 0;
    u32 firstPassHead = 0;  // every position before it is cleared
};

extern State g;

inline u32 netUse() {
    return g.vmused - g.freeupto;
}
inline std::time_t now() {
    return g.clock != nullptr ? g.clock() : std::time(nullptr);
}

// mm.cpp
void assertFailed(int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void exhausted();
// True for a live handle (debug builds: its magic word).
bool isLive(mmHandle handle);

// mm_notify.cpp
// Takes the handle out of the notify table; answers the client it was
// registered for (0 = none).
u32 unregister(mmHandle handle);
// Puts the handle back at the most recently used end for the client (nothing
// for client 0). Never reclaims: the caller is still using the handle.
void reregister(mmHandle handle, u32 client);
// One reclaim (chop): offers the least recently used handles to their
// clients until one callback frees something. Answers true when vmused fell.
bool chop(bool emergency);
void freeNotifyState();

// mm_budget.cpp
// The panic step for a request of n bytes: reclaims until it fits; answers
// false only when it cannot fit, dontDie is set and the heap cannot meet it.
// Clears the don't-die flag.
bool panic(u64 n, bool dontDie);
// The adaptive check after an allocation (every 101 allocations or once a
// second).
void adaptAfterAlloc();
// A line of the server client's debug output (level 30).
void debugLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace mmi
