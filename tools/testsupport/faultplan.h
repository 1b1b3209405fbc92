// Fault injection: a scenario is run once to count its
// fallible steps (every file call through the native OS table and the volume
// table's directory search, every block or page the memory manager takes
// from the heap, every socket call of the remote client's transport), then
// replayed with step n failing, for every n. A read may also come back short
// (half of what was asked, as the OS may answer) instead of failing, and a
// write may come short: replayed once (transient), the system takes half of
// the bytes and says so, and the writer must write the rest (the run must
// succeed); replayed for good (persistent), the disc is full: the write takes
// half and every write after it fails. After each
// replay the failure must have been reported (or the operation must have
// succeeded with the right answer), and the state must be sound: no file slot
// left in use, no memory manager handle left behind, and the same operation
// succeeding once failures stop. Files read with the C library would slip
// past the seams: the core reads every file through the native OS table.
//
// Modes:
//   transient   the step fails once; a read's retry handler says "read
//               again", and the manager's emergency retry after the notifiers
//               may succeed.
//   handler     the step fails once and the read's retry handler itself
//               fails (raises an error trap, as a handler whose dialog
//               cannot be shown would): the trap unwinds like a read refused
//               for good.
//   persistent  the step and every fallible step after it fail, with no
//               retry handler: a read refused for good unwinds to the
//               outermost trap, and every frame on the way must let go of
//               what it holds.
//
// Heap refusals are replayed in the transient mode only, with a notifier
// client holding a freeable handle: the manager must reclaim it and retry,
// and the run must then succeed as if nothing had happened. A heap that
// keeps refusing (or refuses with nothing to reclaim) is the manager's fatal
// end of memory exhaustion by design.
//
// Where a scenario has more steps than kMaxReplays, every k-th step is
// replayed (k chosen to keep the replays near kMaxReplays, or the
// scenario's own) and the first and last steps always are; KV_FAULT_FULL=1
// replays every step.
//
// The seams and the harness are shared by the fault-injection tests of every
// test program (the core's, the object layer's): a fixture installs the
// seams (InstallFaultSeams, and FaultyVolumeOs over its volume table) and
// replays its scenarios with Replay.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/remote/netsock.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/volumes_os.h"
#include "tools/testsupport/fixtures.h"

namespace kvfault {

// ---- the plan of failures ------------------------------------------------------

enum class Mode { Count, Transient, HandlerFails, Persistent };

inline const char* ModeName(Mode mode) {
    return mode == Mode::Count          ? "count"
           : mode == Mode::Transient    ? "transient"
           : mode == Mode::HandlerFails ? "handler"
                                        : "persistent";
}

// Which seams take part in a run. A short read is a read of the file seam
// that returns half of what was asked (as the OS may) instead of failing.
enum Seams : unsigned { kFiles = 1, kHeap = 2, kShortReads = 4, kSockets = 8, kShortWrites = 16 };

inline const char* SeamName(unsigned seam) {
    return seam == kFiles         ? "file"
           : seam == kHeap        ? "heap"
           : seam == kSockets     ? "socket"
           : seam == kShortWrites ? "short write"
                                  : "short read";
}
// A short write replayed for good is a full disc.
inline const char* SeamName(unsigned seam, Mode mode) {
    return seam == kShortWrites && mode == Mode::Persistent ? "full disc" : SeamName(seam);
}

struct Plan {
    Mode mode = Mode::Count;
    unsigned seams = 0;  // seams counted and failed; 0 while the harness itself works
    long steps = 0;      // fallible steps seen so far
    long failAt = 0;     // the step that fails (1-based); 0 none
    long injected = 0;   // failures injected
};
inline Plan g_plan;

// Counts one fallible step of the seam; answers true when it must fail.
inline bool Fail(Seams seam, const char* call) {
    if ((g_plan.seams & seam) == 0)
        return false;
    ++g_plan.steps;
    if (std::getenv("KV_FAULT_TRACE"))
        std::printf("[ step     ] %ld %s\n", g_plan.steps, call);
    if (g_plan.mode == Mode::Count || g_plan.failAt == 0)
        return false;
    const bool fail = g_plan.mode == Mode::Persistent ? g_plan.steps >= g_plan.failAt
                                                      : g_plan.steps == g_plan.failAt;
    if (fail)
        ++g_plan.injected;
    return fail;
}

// ---- a disc taken out ----------------------------------------------------------------

// The volume directory of the disc (a path component, any case). While the
// disc is out, every call that reaches the medium fails as a drive without
// one answers: opens and stats of its paths, directory searches in it, and
// reads and sizes through descriptors opened on it before. A seek only
// moves the descriptor's position and succeeds.
struct Disc {
    std::string volume;
    bool out = false;
    std::set<int> descriptors;  // open on the disc
    long refused = 0;           // calls refused while out
    long inserted = 0;          // times the retry handler put it back
};
inline Disc g_disc;

inline bool OnDisc(const char* path) {
    if (g_disc.volume.empty() || path == nullptr)
        return false;
    std::string p(path);
    for (char& c : p)
        c = c == '\\' ? '/' : static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return p.find("/" + g_disc.volume + "/") != std::string::npos;
}
inline bool RefusedByDisc(const char* path) {
    const bool refused = g_disc.out && OnDisc(path);
    g_disc.refused += refused ? 1 : 0;
    return refused;
}
inline bool RefusedByDisc(int fd) {
    const bool refused = g_disc.out && g_disc.descriptors.count(fd) != 0;
    g_disc.refused += refused ? 1 : 0;
    return refused;
}
// The retry handler of a user who puts the disc back when asked.
inline i32 InsertDisc(const char*) {
    if (g_disc.out)
        ++g_disc.inserted;
    g_disc.out = false;
    return 1;
}

// ---- the native OS table --------------------------------------------------------

inline NativeOs g_realOs;

inline int FaultOpen(const char* path, int mode, int* error) {
    if (Fail(kFiles, "open") || RefusedByDisc(path)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    const int fd = g_realOs.open(path, mode, error);
    if (fd >= 0 && OnDisc(path))
        g_disc.descriptors.insert(fd);
    return fd;
}
inline i32 FaultRead(int fd, void* buffer, u32 size, int* error) {
    if (Fail(kFiles, "read") || RefusedByDisc(fd)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    if (size > 1 && Fail(kShortReads, "read (short)"))
        size /= 2;
    return g_realOs.read(fd, buffer, size, error);
}
inline i32 FaultWrite(int fd, const void* data, u32 size, int* error) {
    if (Fail(kFiles, "write")) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    // A short write takes half and reports the half, as a system may; a full
    // disc (the persistent mode) takes part of the first write it cannot
    // hold, and none of the writes after it.
    if (size > 1 && Fail(kShortWrites, "write (short)")) {
        if (g_plan.injected > 1) {
            *error = NATIVE_OS_FAILED;
            return -1;
        }
        size /= 2;
    }
    return g_realOs.write(fd, data, size, error);
}
inline i64 FaultSeek(int fd, i64 offset) {
    return Fail(kFiles, "seek") ? -1 : g_realOs.seek(fd, offset);
}
inline int FaultClose(int fd) {
    // The descriptor is gone either way, as a failing close leaves it.
    g_disc.descriptors.erase(fd);
    const int result = g_realOs.close(fd);
    return Fail(kFiles, "close") ? -1 : result;
}
inline int FaultFdSize(int fd, i64* size) {
    return Fail(kFiles, "fdSize") || RefusedByDisc(fd) ? -1 : g_realOs.fdSize(fd, size);
}
inline int FaultPathStat(const char* path, i64* size, i64* mtime, int* error) {
    if (Fail(kFiles, "pathStat") || RefusedByDisc(path)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return g_realOs.pathStat(path, size, mtime, error);
}
inline int FaultRemove(const char* path) {
    return Fail(kFiles, "remove") ? -1 : g_realOs.remove(path);
}
inline int FaultRename(const char* from, const char* to) {
    return Fail(kFiles, "rename") ? -1 : g_realOs.rename(from, to);
}

inline void InstallFaultyOs() {
    g_realOs = NativeOsPlatform();
    NativeOs& os = NativeOsCalls();
    os.open = FaultOpen;
    os.read = FaultRead;
    os.write = FaultWrite;
    os.seek = FaultSeek;
    os.close = FaultClose;
    os.fdSize = FaultFdSize;
    os.pathStat = FaultPathStat;
    os.remove = FaultRemove;
    os.rename = FaultRename;
}

// ---- the volume table's directory search ------------------------------------------

inline VolumeOs g_realVolumeOs;

inline void* FaultFindFirst(const char* dir, const char* pattern, VolumeOsFound* found) {
    return Fail(kFiles, "findFirst") || RefusedByDisc(dir)
               ? nullptr
               : g_realVolumeOs.findFirst(dir, pattern, found);
}
inline int FaultFindNext(void* search, VolumeOsFound* found) {
    return Fail(kFiles, "findNext") ? 0 : g_realVolumeOs.findNext(search, found);
}

// ---- the transport's socket calls ---------------------------------------------------

inline NetSocketOps g_realSockets;
constexpr int kSocketError = 104;  // a connection reset, as the system would say
// The server's host name, which the name service stand-in below answers
// with the loopback address.
constexpr const char* kServerHost = "neb.example";
inline std::set<NetSocket> g_openSockets;  // opened and not closed yet

// Whether the plan fails this socket call; a failed call's system error is
// set, as the system would set it.
inline bool SocketFails(const char* call, int* error) {
    if (!Fail(kSockets, call))
        return false;
    *error = kSocketError;
    return true;
}

inline NetSocket FaultSocketOpen(int* error) {
    if (SocketFails("socket open", error))
        return -1;
    const NetSocket s = g_realSockets.open(error);
    if (s >= 0)
        g_openSockets.insert(s);
    return s;
}
inline int FaultBindAny(NetSocket socket, int* error) {
    return SocketFails("bindAny", error) ? NETSOCK_BIND_FAILED
                                         : g_realSockets.bindAny(socket, error);
}
// A close cannot fail for the caller to see; it is counted as a step, and
// every socket opened must be closed once.
inline void FaultSocketClose(NetSocket socket) {
    int error = 0;
    SocketFails("close", &error);
    EXPECT_EQ(g_openSockets.erase(socket), 1u) << "a socket closed that was not open";
    g_realSockets.close(socket);
}
inline int FaultLocalAddress(NetSocket socket, u32* addr, u16* port) {
    int error = 0;
    return SocketFails("localAddress", &error) ? -1
                                               : g_realSockets.localAddress(socket, addr, port);
}
inline int FaultResolve(const char* host, u32* addr) {
    int error = 0;
    if (SocketFails("resolve", &error))
        return 0;
    if (std::strcmp(host, kServerHost) != 0)
        return g_realSockets.resolve(host, addr);
    *addr = g_realSockets.parseDotted("127.0.0.1");
    return 1;
}
inline int FaultConnect(NetSocket socket, u32 addr, u16 port, int* error) {
    return SocketFails("connect", error) ? -1 : g_realSockets.connect(socket, addr, port, error);
}
inline int FaultConnectDone(NetSocket socket, u32 ms, int* error) {
    return SocketFails("connectDone", error) ? -1 : g_realSockets.connectDone(socket, ms, error);
}
inline int FaultWaitRead(const NetSocket* sockets, u32 n, u32 ms, int* error) {
    return SocketFails("waitRead", error) ? -2 : g_realSockets.waitRead(sockets, n, ms, error);
}
inline int FaultWaitWrite(NetSocket socket, u32 ms, int* error) {
    return SocketFails("waitWrite", error) ? -1 : g_realSockets.waitWrite(socket, ms, error);
}
// A receive may also come back with half of what was asked, as a reply
// split over several segments does.
inline i32 FaultRecv(NetSocket socket, void* buffer, u32 length, int* error) {
    if (SocketFails("recv", error))
        return -1;
    if (length > 1 && Fail(kShortReads, "recv (short)"))
        length /= 2;
    return g_realSockets.recv(socket, buffer, length, error);
}
inline i32 FaultSend(NetSocket socket, const void* data, u32 length, int* error) {
    return SocketFails("send", error) ? -1 : g_realSockets.send(socket, data, length, error);
}

inline void InstallFaultySockets() {
    g_realSockets = NetSocketPlatform();
    NetSocketOps& ops = NetSocketCalls();
    ops.open = FaultSocketOpen;
    ops.bindAny = FaultBindAny;
    ops.close = FaultSocketClose;
    ops.localAddress = FaultLocalAddress;
    ops.resolve = FaultResolve;
    ops.connect = FaultConnect;
    ops.connectDone = FaultConnectDone;
    ops.waitRead = FaultWaitRead;
    ops.waitWrite = FaultWaitWrite;
    ops.recv = FaultRecv;
    ops.send = FaultSend;
}

// ---- the heap under the memory manager ----------------------------------------------

inline void* FaultAlloc(size_t size) {
    return Fail(kHeap, "alloc") ? nullptr : std::malloc(size);
}
inline void* FaultAllocZero(size_t count, size_t size) {
    return Fail(kHeap, "allocZero") ? nullptr : std::calloc(count, size);
}
inline void* FaultResize(void* block, size_t size) {
    return Fail(kHeap, "resize") ? nullptr : std::realloc(block, size);
}
inline const mmHeap kFaultyHeap = {FaultAlloc, FaultAllocZero, FaultResize, std::free};

// Ballast: a handle a notifier client frees when the manager asks after a
// refusal, so that the refusal finds something to reclaim and the manager's
// retry can succeed (without one, a refusal is the fatal end of memory
// exhaustion). Before the refusal it is kept through the reclaims of an
// ordinary budget squeeze.
inline mmHandle g_ballast = 0;
inline u32 g_ballastClient = 0;
inline void FreeBallast(void*, u32, mmHandle handle) {
    if (handle != 0 && handle == g_ballast && g_plan.injected > 0) {
        mmFree(g_ballast);
        g_ballast = 0;
    }
}
inline void TakeBallast() {
    g_ballastClient = mmCheckInNotify(MM_NOTIFY_FIRST, nullptr, FreeBallast);
    g_ballast = mmAlloc(65536, MM_SINGLE, 0, 0);
    mmNotifyMe(g_ballast, g_ballastClient);
}
inline void DropBallast() {
    mmFree(g_ballast);
    g_ballast = 0;
    mmCheckOutNotify(g_ballastClient);
    g_ballastClient = 0;
}

inline i32 ReadAgain(const char*) {
    return 1;
}
inline i32 HandlerFails(const char*) {
    FollowErrorTrap(NATIVE_ERR_IO);
}

// ---- the harness ---------------------------------------------------------------------

constexpr long kMaxReplays = 150;

// A scenario: prepare sets the stage with failures off (before every run);
// run answers whether the operation reported success (it runs inside an
// error trap; a trap landing counts as a reported failure); check runs with
// failures off, the run's error still pending, and checks the state the run
// left (ok: what run answered; the first check follows the clean run that
// counts the steps); cleanup puts the scenario's objects away.
struct Scenario {
    const char* name;
    unsigned seams;
    std::function<void()> prepare;
    std::function<bool()> run;
    std::function<void(bool ok)> check;
    std::function<void()> cleanup;
    // Whether a heap refusal may fail the run (soft allocations the
    // operation answers with an error of its own); else the notifiers'
    // reclaim must make the run succeed.
    bool heapMayFail = false;
    // Replays every n-th step of a seam (0: as many as kMaxReplays; a
    // scenario over LARGE replays every tenth).
    long every = 0;
};

inline u32 SlotsInUse() {
    u32 used = 0;
    for (NativeFileHandle slot = 0; slot < NATIVE_FILE_SLOTS; ++slot)
        used += NativeSlotShareCountForTests(slot) > 0 ? 1 : 0;
    return used;
}

// Puts the seams in place of the native OS table, the transport's socket
// calls and the heap, with no failure planned and no disc out.
inline void InstallFaultSeams() {
    g_plan = Plan();
    g_disc = Disc();
    g_openSockets.clear();
    InstallFaultyOs();
    InstallFaultySockets();
    mmSetHeapForTests(&kFaultyHeap);
}

// Puts the directory search of a volume table through the seam.
inline void FaultyVolumeOs(VolumeOs& os) {
    g_realVolumeOs = os;
    os.findFirst = FaultFindFirst;
    os.findNext = FaultFindNext;
}

// One run of the scenario under the plan; answers whether it reported
// success. Fatal ends are test failures.
inline bool RunOnce(const Scenario& s, Mode mode, long failAt, unsigned seams) {
    ClearError();
    g_plan = Plan();
    s.prepare();
    ClearError();
    if (seams & kHeap)
        TakeBallast();
    g_plan.mode = mode;
    g_plan.failAt = failAt;
    g_plan.seams = seams;
    NativeSetRetryHandler(mode == Mode::Transient      ? ReadAgain
                          : mode == Mode::HandlerFails ? HandlerFails
                                                       : nullptr);
    bool ok = false;
    try {
        if (ErrorTrapRun([&] { ok = s.run(); }) != 0)
            ok = false;
    } catch (const kvtest::ProcessExit& e) {
        ADD_FAILURE() << "the process ended (" << e.status << ")";
    } catch (const kvtest::ReaperCalled&) {
        ADD_FAILURE() << "a fatal end: " << LastErrorMsg();
    }
    g_plan.seams = 0;
    NativeSetRetryHandler(nullptr);
    if (seams & kHeap)
        DropBallast();
    return ok;
}

// Runs the scenario once to count its steps and take the sound state,
// then replays it with each step failing in each mode.
inline void Replay(const Scenario& s) {
    SCOPED_TRACE(s.name);
    // The sound state is the one a clean run leaves (process-wide caches
    // filled by the first open stay).
    ASSERT_TRUE(RunOnce(s, Mode::Count, 0, s.seams)) << LastErrorMsg();
    ASSERT_GT(g_plan.steps, 0);
    s.check(true);
    s.cleanup();
    const u32 slotsBefore = SlotsInUse();
    const u32 vmBefore = mmGetStateForTests().vmused;
    const std::set<NetSocket> socketsBefore = g_openSockets;

    for (Mode mode : {Mode::Transient, Mode::HandlerFails, Mode::Persistent}) {
        for (unsigned seam : {kFiles, kHeap, kShortReads, kSockets, kShortWrites}) {
            const bool persists = seam == kFiles || seam == kSockets || seam == kShortWrites;
            if ((s.seams & seam) == 0 || (!persists && mode == Mode::Persistent) ||
                (seam != kFiles && mode == Mode::HandlerFails))
                continue;
            RunOnce(s, Mode::Count, 0, seam);
            const long seamSteps = g_plan.steps;
            s.cleanup();
            if (seamSteps == 0)
                continue;  // the operation never reaches this seam: nothing to replay
            // KV_FAULT_FULL=1 replays every step (the on-demand full sweep).
            const bool full = std::getenv("KV_FAULT_FULL") != nullptr;
            const long most = full ? seamSteps : kMaxReplays;
            const long stride = full               ? 1
                                : s.every > 0      ? s.every
                                : seamSteps > most ? seamSteps / most + 1
                                                   : 1;
            long failures = 0, injected = 0;
            std::vector<long> replays;
            for (long n = 1; n <= seamSteps; n += stride)
                replays.push_back(n);
            if (replays.back() != seamSteps)
                replays.push_back(seamSteps);
            if (const char* step = std::getenv("KV_FAULT_STEP"))
                replays = {std::atol(step)};
            for (long n : replays) {
                SCOPED_TRACE(std::string(ModeName(mode)) + " " + SeamName(seam, mode) + " step " +
                             std::to_string(n) + " of " + std::to_string(seamSteps));
                const bool ok = RunOnce(s, mode, n, seam);
                injected += g_plan.injected;
                failures += ok ? 0 : 1;
                if (seam == kHeap && !s.heapMayFail) {
                    EXPECT_TRUE(ok) << "a heap refusal the notifiers answered failed the run: "
                                    << LastErrorMsg();
                }
                if (seam == kShortWrites && mode == Mode::Transient) {
                    EXPECT_TRUE(ok)
                        << "a write the system took in part failed the run: " << LastErrorMsg();
                }
                s.check(ok);
                s.cleanup();
                EXPECT_EQ(SlotsInUse(), slotsBefore) << "a file slot left in use";
                EXPECT_EQ(mmGetStateForTests().vmused, vmBefore) << "memory left behind";
                EXPECT_EQ(g_openSockets, socketsBefore) << "a socket left open";
                if (::testing::Test::HasFailure())
                    return;
            }
            std::printf(
                "[ fault    ] %s: %s %s: %ld steps, stride %ld, %ld injected, %ld "
                "failed runs\n",
                s.name, ModeName(mode), SeamName(seam, mode), seamSteps, stride, injected,
                failures);
        }
    }
}

}  // namespace kvfault
