// Memory manager: start and stop, the budget (panic step and adaptation),
// figures, the reserve and the log.
//
// The budget is soft. An allocation that would pass it first runs the panic
// step, which reclaims from notifier clients; when they cannot make room the
// allocation goes ahead over budget (only don't-die callers are refused, and
// only when even the heap cannot meet the request). The budget adapts:
//  - every 101 allocations (or once a second with "MM.VM_USETIME"), a
//    budget used under half shrinks by a twentieth, never under the floor
//    ("MM.VM_DESIRED"); one used over its size is brought back by reclaims;
//  - every 100 panic steps (or every second), when more than a fifth of the
//    panics per second were met only because the heap still had room, the
//    budget grows by a twentieth.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/runtime/config.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/mm_internal.h"
#include "core/runtime/testreset.h"

namespace mmi {

void debugLine(const char* format, ...) {
    if (!IPC_DebugOn())
        return;  // spare the formatting: figures are asked often
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    IPC_DebugN(30, "%s", line);
}

namespace {

u32 addTwentieth(u32 total) {
    const u64 grown = static_cast<u64>(total) + total / 20;
    return grown > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(grown);
}

void startWindow(std::time_t at) {
    g.windowStart = at;
    g.windowStarted = true;
    g.panicCalls = g.panicSuccesses = g.panicFailures = g.panicCheats = 0;
}

// Grows the budget by a twentieth when more than a fifth of the panics per
// second were met only because the heap still had room.
void growthRule(long elapsed) {
    if (elapsed < 1)
        elapsed = 1;
    if (g.vmused > g.total && g.panicCheats > (g.panicCalls / 5) / static_cast<u32>(elapsed)) {
        g.total = addTwentieth(g.total);
        debugLine("mmPanic: bumping VMTotal to %lu...\n", static_cast<unsigned long>(g.total));
    }
}

void reportWindow(const char* format, long elapsed) {
    debugLine(format, static_cast<int>(g.panicCalls), static_cast<int>(elapsed),
              elapsed == 1 ? "" : "s", static_cast<int>(g.panicSuccesses),
              static_cast<int>(g.panicFailures), static_cast<int>(g.panicCheats));
}

// The adaptation part of the panic step.
void adaptAfterPanic() {
    if (!g.adjust)
        return;
    const std::time_t at = now();
    if (g.useTime) {
        if (!g.windowStarted) {
            g.windowStart = at;
            g.windowStarted = true;
            return;
        }
        if (at == g.windowStart)
            return;
        const long elapsed = static_cast<long>(at - g.windowStart);
        reportWindow("mmPanic called %d in the last %d second%s success %d, fail %d, cheat %d\n",
                     elapsed);
        growthRule(elapsed);
        startWindow(at);
        return;
    }
    ++g.panicCalls;
    if (g.panicCalls < 100)
        return;
    if (!g.windowStarted) {
        g.windowStart = at;
        g.windowStarted = true;
    }
    long elapsed = static_cast<long>(at - g.windowStart);
    if (elapsed <= 0)
        elapsed = 1;
    if (elapsed < 5) {
        reportWindow(
            "mmPanic called %d times in the last %d second%s success %d, fail %d, cheat %d\n",
            elapsed);
        growthRule(elapsed);
    }
    startWindow(at);
}

// Brings a budget used over its size back by reclaims.
void forceUnderBudget() {
    const u32 before = g.vmused;
    int rounds = 0;
    while (netUse() > g.total && rounds < 100) {
        if (!chop(false))
            break;
        ++rounds;
    }
    if (rounds == 100)
        debugLine("mmAlloc: too many iterations\n");
    debugLine("mmAlloc: mmPanic forced (total %lu before %lu after %lu), %ld reclaimed\n",
              static_cast<unsigned long>(g.total), static_cast<unsigned long>(before),
              static_cast<unsigned long>(g.vmused),
              static_cast<long>(static_cast<i64>(before) - g.vmused));
}

void budgetCheck() {
    if (g.vmused > g.total) {
        forceUnderBudget();
    } else if (g.vmused < g.total / 2) {
        u32 lowered = g.total - g.total / 20;
        if (lowered < g.floor)
            lowered = g.floor;
        g.total = lowered;
        debugLine("mmPanic: dropping VMTotal to %lu...\n", static_cast<unsigned long>(g.total));
    }
}

void closeLog() {
    if (g.log == nullptr)
        return;
    std::fflush(g.log);
    std::fclose(g.log);
    g.log = nullptr;
}

}  // namespace

bool panic(u64 n, bool dontDie) {
    g.dontDie = false;
    if (g.useTime && g.adjust)
        ++g.panicCalls;
    if (g.panicking) {
        std::puts("already panicing");
        return true;
    }
    while (netUse() + n > g.total) {
        if (!chop(false))
            break;
    }
    bool answer = true;
    if (netUse() + n <= g.total) {
        ++g.panicSuccesses;
    } else if (dontDie) {
        // Over budget and the caller can take a refusal: let it through only
        // when the heap could still meet it.
        void* probe = n <= SIZE_MAX ? g.heap.alloc(static_cast<size_t>(n)) : nullptr;
        if (probe != nullptr) {
            g.heap.release(probe);
            ++g.panicCheats;
        } else {
            ++g.panicFailures;
            answer = false;
        }
    } else {
        ++g.panicFailures;
    }
    adaptAfterPanic();
    return answer;
}

void adaptAfterAlloc() {
    if (!g.adjust)
        return;
    if (g.useTime) {
        const std::time_t at = now();
        if (at == g.lastCheck)
            return;
        g.lastCheck = at;
    } else {
        if (++g.allocCounter <= 100)
            return;
        g.allocCounter = 0;
    }
    budgetCheck();
}

}  // namespace mmi

using namespace mmi;

// ---- start and stop --------------------------------------------------------

void* mmInit(const void* argument, mmFillFn fill, u32, u32) {
    mmHandle handle = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(config);
    if (fill != nullptr)
        fill(config, argument);
    // Read everything first and apply it after the object is gone, so the
    // object's own allocations do not count towards the adaptive check.
    const u32 desired =
        static_cast<u32>(ConfigGetNumericValue(config, "MM.VM_DESIRED", static_cast<i32>(g.total)));
    const bool useTime = ConfigGetNumericValue(config, "MM.VM_USETIME", 0) != 0;
    const bool adjust = ConfigGetNumericValue(config, "MM.VM_MEMADJUST", 1) != 0;
    // Accepted for old settings files; they change nothing.
    (void)ConfigGetNumericValue(config, "MM.VM_REQUIRED", 0);
    (void)ConfigGetNumericValue(config, "MM.VM_LEAVE", 0);
    (void)ConfigGetNumericValue(config, "MM.NEAR_LEAVE", 0);
    const u32 debugLevel = static_cast<u32>(ConfigGetNumericValue(config, "MM.DEBUG_LEVEL", 0));
    ConfigDeActivate(config);
    ConfigDestroy(config);
    mmFree(handle);

    g.total = desired;
    g.floor = desired;
    g.useTime = useTime;
    g.adjust = adjust;
    g.debugLevel = debugLevel;
    g.allocCounter = 0;
    if (g.debugLevel != 0 && g.log == nullptr)
        g.log = std::fopen("vxmm$$$$.log", "w");
    if (g.emergency == nullptr)
        g.emergency = g.heap.alloc(kEmergencyBytes);
    return g.emergency;
}

void mmTerminate() {
    if (g.emergency != nullptr)
        g.heap.release(g.emergency);
    g.emergency = nullptr;
    freeNotifyState();
    closeLog();
}

// ---- figures, reserve, reclaims ----------------------------------------------

u32 mmNBytes(u32 flags) {
    const u32 used = netUse();
    // Over budget the free part is 0, not a wrapped-around huge figure.
    const u32 freePart = g.total > used ? g.total - used : 0;
    u64 answer = 0;
    if (flags & MM_NB_FREE)
        answer += freePart;
    if (flags & (MM_NB_USED | MM_NB_LOCKED))
        answer += used;
    const u32 result = answer > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(answer);
    if (flags & MM_NB_FREE) {
        debugLine("mmNBytes (free) vmtotal %lu vmused %ld used %ld freeupto %ld, ret %d\n",
                  static_cast<unsigned long>(g.total), static_cast<long>(g.vmused),
                  static_cast<long>(used), static_cast<long>(g.freeupto), static_cast<int>(result));
    } else {
        debugLine("mmNBytes (~free) total %lu used %ld freeupto %ld, ret %d\n",
                  static_cast<unsigned long>(g.total), static_cast<long>(used),
                  static_cast<long>(g.freeupto), static_cast<int>(result));
    }
    return result;
}

int mmSetReserve(u32, u32 size, u32, u32 maximum) {
    mmDontDie();
    mmHandle probe = mmAlloc(size, MM_PAGED, 0, static_cast<i32>(MM_PAGE_SIZE));
    if (probe != nullptr) {
        g.reserve = size;
        mmFree(probe);
        return 1;
    }
    panic(size, true);
    g.reserveMax = maximum;
    const u32 used = netUse();
    const u32 freePart = g.total > used ? g.total - used : 0;
    debugLine("mmSetReserve: wanted %lu max %lu total %lu used %lu\n",
              static_cast<unsigned long>(size), static_cast<unsigned long>(maximum),
              static_cast<unsigned long>(g.total), static_cast<unsigned long>(used));
    if (size < freePart) {
        g.reserve = size;
        return 1;
    }
    g.reserve = freePart;
    return 0;
}

void mmGetReserve(u32* a, u32* reserve, u32* c, u32* reserveMax) {
    if (a != nullptr)
        *a = 0;
    if (reserve != nullptr)
        *reserve = g.reserve;
    if (c != nullptr)
        *c = 0;
    if (reserveMax != nullptr)
        *reserveMax = g.reserveMax;
}

int mmReclaimMem(u32 size, u32) {
    panic(size, true);
    g.dontDie = false;
    return 1;
}

int mmReclaimMemEx(u32 size) {
    return mmReclaimMem(size, 0);
}

int mmPoll(u32) {
    return panic(0, g.dontDie) ? 1 : 0;
}

// ---- log -------------------------------------------------------------------

void mmLogMsg(const char* format, ...) {
    if (g.log == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(g.log, format, args);
    va_end(args);
}

void mmFlushLog() {
    if (g.log != nullptr)
        std::fflush(g.log);
}

void mmDebug(u32 what, i32) {
    if (what & 1) {
        const unsigned long used = netUse();
        const unsigned long freePart = g.total > used ? g.total - used : 0;
        mmLogMsg("\n*** MM Statistics ***\n");
        mmLogMsg("Total Real+Disk   : %-9lu    In use       : %lu\n",
                 static_cast<unsigned long>(g.total), used);
        mmLogMsg("Addressabl reserve: %-9lu    VM reserve   : %lu\n", 0ul,
                 static_cast<unsigned long>(g.reserve));
        mmLogMsg("AM reserve max    : %-9lu    VM reserv max: %lu\n", 0ul,
                 static_cast<unsigned long>(g.reserveMax));
        mmLogMsg("Total Far Bytes   : %-9lu    Far Free     : %lu\n",
                 static_cast<unsigned long>(mmNBytes(0xF02)), freePart);
        mmLogMsg("      Far In use  : %-9lu    Far Locked   : %lu\n",
                 static_cast<unsigned long>(mmNBytes(0x602)),
                 static_cast<unsigned long>(mmNBytes(0x402)));
        mmLogMsg("      Far Avail   : %-9lu    Far Stashed  : %lu\n",
                 static_cast<unsigned long>(mmNBytes(0x302)),
                 static_cast<unsigned long>(mmNBytes(0x802)));
        mmLogMsg("\n");
    }
    mmFlushLog();
}

// ---- tests -----------------------------------------------------------------

void mmResetForTests() {
    if (g.emergency != nullptr)
        g.heap.release(g.emergency);
    closeLog();
    State fresh;
    fresh.vmused = g.vmused;
    fresh.freeupto = g.freeupto;
    fresh.clients = g.clients;
    fresh.clientCount = g.clientCount;
    fresh.table = g.table;
    fresh.tableCount = g.tableCount;
    fresh.tableCapacity = g.tableCapacity;
    fresh.tableLive = g.tableLive;
    fresh.tableHead = g.tableHead;
    fresh.firstPass = g.firstPass;
    fresh.firstPassCount = g.firstPassCount;
    fresh.firstPassCapacity = g.firstPassCapacity;
    fresh.firstPassHead = g.firstPassHead;
    g = fresh;
}
KV_REGISTER_TEST_RESET(TEST_RESET_MEMORY, mmResetForTests);

void mmSetHeapForTests(const mmHeap* heap) {
    g.heap = heap != nullptr ? *heap : kLibcHeap;
}

void mmSetClockForTests(std::time_t (*clock)()) {
    g.clock = clock;
}

void mmSetBudgetForTests(u32 total, u32 floor) {
    g.total = total;
    g.floor = floor;
}

mmStateForTests mmGetStateForTests() {
    mmStateForTests s{};
    s.total = g.total;
    s.floor = g.floor;
    s.vmused = g.vmused;
    s.freeupto = g.freeupto;
    s.notifyCount = g.tableCount;
    s.notifyCapacity = g.tableCapacity;
    s.adjust = g.adjust;
    s.useTime = g.useTime;
    s.debugLevel = g.debugLevel;
    return s;
}
