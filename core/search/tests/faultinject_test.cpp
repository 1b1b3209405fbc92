// Fault injection on the main road: a scenario is run once to count its
// fallible steps (every file call through the native OS table and the volume
// table's directory search, every block or page the memory manager takes
// from the heap, every socket call of the remote client's transport), then
// replayed with step n failing, for every n. A read may also come back short
// (half of what was asked, as the OS may answer) instead of failing, and a
// write may come short as on a full disc (persistent: the writes after it
// fail, as the disc stays full). After each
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
// replayed (k chosen to keep the replays near kMaxReplays) and the first and
// last steps always are; KV_FAULT_FULL=1 replays every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/toc.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/localdb/netdb.h"
#include "core/remote/msglog.h"
#include "core/remote/netfile.h"
#include "core/remote/netsock.h"
#include "core/remote/pwcode.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/collate.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/unwind.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "core/search/snode.h"
#include "core/search/srchhist.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/tagfile.h"
#include "tools/volbuild/volbuild.h"

namespace {

// ---- the plan of failures ------------------------------------------------------

enum class Mode { Count, Transient, HandlerFails, Persistent };

const char* ModeName(Mode mode) {
    return mode == Mode::Count          ? "count"
           : mode == Mode::Transient    ? "transient"
           : mode == Mode::HandlerFails ? "handler"
                                        : "persistent";
}

// Which seams take part in a run. A short read is a read of the file seam
// that returns half of what was asked (as the OS may) instead of failing.
enum Seams : unsigned { kFiles = 1, kHeap = 2, kShortReads = 4, kSockets = 8, kShortWrites = 16 };

const char* SeamName(unsigned seam) {
    return seam == kFiles         ? "file"
           : seam == kHeap        ? "heap"
           : seam == kSockets     ? "socket"
           : seam == kShortWrites ? "full disc"
                                  : "short read";
}

struct Plan {
    Mode mode = Mode::Count;
    unsigned seams = 0;  // seams counted and failed; 0 while the harness itself works
    long steps = 0;      // fallible steps seen so far
    long failAt = 0;     // the step that fails (1-based); 0 none
    long injected = 0;   // failures injected
};
Plan g_plan;

// Counts one fallible step of the seam; answers true when it must fail.
bool Fail(Seams seam, const char* call) {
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
Disc g_disc;

bool OnDisc(const char* path) {
    if (g_disc.volume.empty() || path == nullptr)
        return false;
    std::string p(path);
    for (char& c : p)
        c = c == '\\' ? '/' : static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return p.find("/" + g_disc.volume + "/") != std::string::npos;
}
bool RefusedByDisc(const char* path) {
    const bool refused = g_disc.out && OnDisc(path);
    g_disc.refused += refused ? 1 : 0;
    return refused;
}
bool RefusedByDisc(int fd) {
    const bool refused = g_disc.out && g_disc.descriptors.count(fd) != 0;
    g_disc.refused += refused ? 1 : 0;
    return refused;
}
// The retry handler of a user who puts the disc back when asked.
i32 InsertDisc(const char*) {
    if (g_disc.out)
        ++g_disc.inserted;
    g_disc.out = false;
    return 1;
}

// ---- the native OS table --------------------------------------------------------

NativeOs g_realOs;

int FaultOpen(const char* path, int mode, int* error) {
    if (Fail(kFiles, "open") || RefusedByDisc(path)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    const int fd = g_realOs.open(path, mode, error);
    if (fd >= 0 && OnDisc(path))
        g_disc.descriptors.insert(fd);
    return fd;
}
i32 FaultRead(int fd, void* buffer, u32 size, int* error) {
    if (Fail(kFiles, "read") || RefusedByDisc(fd)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    if (size > 1 && Fail(kShortReads, "read (short)"))
        size /= 2;
    return g_realOs.read(fd, buffer, size, error);
}
i32 FaultWrite(int fd, const void* data, u32 size, int* error) {
    if (Fail(kFiles, "write")) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    // A full disc takes part of the first write it cannot hold, and none of
    // the writes after it.
    if (size > 1 && Fail(kShortWrites, "write (short)")) {
        if (g_plan.injected > 1) {
            *error = NATIVE_OS_FAILED;
            return -1;
        }
        size /= 2;
    }
    return g_realOs.write(fd, data, size, error);
}
i64 FaultSeek(int fd, i64 offset) {
    return Fail(kFiles, "seek") ? -1 : g_realOs.seek(fd, offset);
}
int FaultClose(int fd) {
    // The descriptor is gone either way, as a failing close leaves it.
    g_disc.descriptors.erase(fd);
    const int result = g_realOs.close(fd);
    return Fail(kFiles, "close") ? -1 : result;
}
int FaultFdSize(int fd, i64* size) {
    return Fail(kFiles, "fdSize") || RefusedByDisc(fd) ? -1 : g_realOs.fdSize(fd, size);
}
int FaultPathStat(const char* path, i64* size, i64* mtime, int* error) {
    if (Fail(kFiles, "pathStat") || RefusedByDisc(path)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return g_realOs.pathStat(path, size, mtime, error);
}
int FaultRemove(const char* path) {
    return Fail(kFiles, "remove") ? -1 : g_realOs.remove(path);
}
int FaultRename(const char* from, const char* to) {
    return Fail(kFiles, "rename") ? -1 : g_realOs.rename(from, to);
}

void InstallFaultyOs() {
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

VolumeOs g_realVolumeOs;

void* FaultFindFirst(const char* dir, const char* pattern, VolumeOsFound* found) {
    return Fail(kFiles, "findFirst") || RefusedByDisc(dir)
               ? nullptr
               : g_realVolumeOs.findFirst(dir, pattern, found);
}
int FaultFindNext(void* search, VolumeOsFound* found) {
    return Fail(kFiles, "findNext") ? 0 : g_realVolumeOs.findNext(search, found);
}

// ---- the transport's socket calls ---------------------------------------------------

NetSocketOps g_realSockets;
constexpr int kSocketError = 104;  // a connection reset, as the system would say
// The server's host name, which the name service stand-in below answers
// with the loopback address.
constexpr const char* kServerHost = "neb.example";
std::set<NetSocket> g_openSockets;  // opened and not closed yet

// Whether the plan fails this socket call; a failed call's system error is
// set, as the system would set it.
bool SocketFails(const char* call, int* error) {
    if (!Fail(kSockets, call))
        return false;
    *error = kSocketError;
    return true;
}

NetSocket FaultSocketOpen(int* error) {
    if (SocketFails("socket open", error))
        return -1;
    const NetSocket s = g_realSockets.open(error);
    if (s >= 0)
        g_openSockets.insert(s);
    return s;
}
int FaultBindAny(NetSocket socket, int* error) {
    return SocketFails("bindAny", error) ? NETSOCK_BIND_FAILED
                                         : g_realSockets.bindAny(socket, error);
}
// A close cannot fail for the caller to see; it is counted as a step, and
// every socket opened must be closed once.
void FaultSocketClose(NetSocket socket) {
    int error = 0;
    SocketFails("close", &error);
    EXPECT_EQ(g_openSockets.erase(socket), 1u) << "a socket closed that was not open";
    g_realSockets.close(socket);
}
int FaultLocalAddress(NetSocket socket, u32* addr, u16* port) {
    int error = 0;
    return SocketFails("localAddress", &error) ? -1
                                               : g_realSockets.localAddress(socket, addr, port);
}
int FaultResolve(const char* host, u32* addr) {
    int error = 0;
    if (SocketFails("resolve", &error))
        return 0;
    if (std::strcmp(host, kServerHost) != 0)
        return g_realSockets.resolve(host, addr);
    *addr = g_realSockets.parseDotted("127.0.0.1");
    return 1;
}
int FaultConnect(NetSocket socket, u32 addr, u16 port, int* error) {
    return SocketFails("connect", error) ? -1 : g_realSockets.connect(socket, addr, port, error);
}
int FaultConnectDone(NetSocket socket, u32 ms, int* error) {
    return SocketFails("connectDone", error) ? -1 : g_realSockets.connectDone(socket, ms, error);
}
int FaultWaitRead(const NetSocket* sockets, u32 n, u32 ms, int* error) {
    return SocketFails("waitRead", error) ? -2 : g_realSockets.waitRead(sockets, n, ms, error);
}
int FaultWaitWrite(NetSocket socket, u32 ms, int* error) {
    return SocketFails("waitWrite", error) ? -1 : g_realSockets.waitWrite(socket, ms, error);
}
// A receive may also come back with half of what was asked, as a reply
// split over several segments does.
i32 FaultRecv(NetSocket socket, void* buffer, u32 length, int* error) {
    if (SocketFails("recv", error))
        return -1;
    if (length > 1 && Fail(kShortReads, "recv (short)"))
        length /= 2;
    return g_realSockets.recv(socket, buffer, length, error);
}
i32 FaultSend(NetSocket socket, const void* data, u32 length, int* error) {
    return SocketFails("send", error) ? -1 : g_realSockets.send(socket, data, length, error);
}

void InstallFaultySockets() {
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

void* FaultAlloc(size_t size) {
    return Fail(kHeap, "alloc") ? nullptr : std::malloc(size);
}
void* FaultAllocZero(size_t count, size_t size) {
    return Fail(kHeap, "allocZero") ? nullptr : std::calloc(count, size);
}
void* FaultResize(void* block, size_t size) {
    return Fail(kHeap, "resize") ? nullptr : std::realloc(block, size);
}
const mmHeap kFaultyHeap = {FaultAlloc, FaultAllocZero, FaultResize, std::free};

// Ballast: a handle a notifier client frees when the manager asks after a
// refusal, so that the refusal finds something to reclaim and the manager's
// retry can succeed (without one, a refusal is the fatal end of memory
// exhaustion). Before the refusal it is kept through the reclaims of an
// ordinary budget squeeze.
mmHandle g_ballast = 0;
u32 g_ballastClient = 0;
void FreeBallast(void*, u32, mmHandle handle) {
    if (handle != 0 && handle == g_ballast && g_plan.injected > 0) {
        mmFree(g_ballast);
        g_ballast = 0;
    }
}
void TakeBallast() {
    g_ballastClient = mmCheckInNotify(MM_NOTIFY_FIRST, nullptr, FreeBallast);
    g_ballast = mmAlloc(65536, MM_SINGLE, 0, 0);
    mmNotifyMe(g_ballast, g_ballastClient);
}
void DropBallast() {
    mmFree(g_ballast);
    g_ballast = 0;
    mmCheckOutNotify(g_ballastClient);
    g_ballastClient = 0;
}

i32 ReadAgain(const char*) {
    return 1;
}
i32 HandlerFails(const char*) {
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
};

u32 SlotsInUse() {
    u32 used = 0;
    for (NativeFileHandle slot = 0; slot < NATIVE_FILE_SLOTS; ++slot)
        used += NativeSlotShareCountForTests(slot) > 0 ? 1 : 0;
    return used;
}

class FaultInjectionTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        g_plan = Plan();
        g_disc = Disc();
        g_openSockets.clear();
        InstallFaultyOs();
        InstallFaultySockets();
        mmSetHeapForTests(&kFaultyHeap);
    }
    void TearDown() override {
        g_plan = Plan();
        g_disc = Disc();
        CloseRemote();
        server_.reset();
        if (dump_)
            std::fclose(dump_);
        dump_ = nullptr;
        VolumeTest::TearDown();
    }

    void ChooseVolumeOs(VolumeOs& os) override {
        VolumeTest::ChooseVolumeOs(os);
        g_realVolumeOs = os;
        os.findFirst = FaultFindFirst;
        os.findNext = FaultFindNext;
    }

    // One run of the scenario under the plan; answers whether it reported
    // success. Fatal ends are test failures.
    bool RunOnce(const Scenario& s, Mode mode, long failAt, unsigned seams) {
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
    void Replay(const Scenario& s) {
        SCOPED_TRACE(s.name);
        // The sound state is the one a clean run leaves (process-wide caches
        // filled by the first open stay).
        ASSERT_TRUE(RunOnce(s, Mode::Count, 0, s.seams)) << LastErrorMsg();
        const long steps = g_plan.steps;
        ASSERT_GT(steps, 0);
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
                long seamSteps = 0;
                RunOnce(s, Mode::Count, 0, seam);
                seamSteps = g_plan.steps;
                s.cleanup();
                // KV_FAULT_FULL=1 replays every step (the on-demand full sweep).
                const long most = std::getenv("KV_FAULT_FULL") ? seamSteps : kMaxReplays;
                const long stride = seamSteps > most ? seamSteps / most + 1 : 1;
                long failures = 0, injected = 0;
                std::vector<long> replays;
                for (long n = 1; n <= seamSteps; n += stride)
                    replays.push_back(n);
                if (replays.back() != seamSteps)
                    replays.push_back(seamSteps);
                if (const char* step = std::getenv("KV_FAULT_STEP"))
                    replays = {std::atol(step)};
                for (long n : replays) {
                    SCOPED_TRACE(std::string(ModeName(mode)) + " " + SeamName(seam) + " step " +
                                 std::to_string(n) + " of " + std::to_string(seamSteps));
                    const bool ok = RunOnce(s, mode, n, seam);
                    injected += g_plan.injected;
                    failures += ok ? 0 : 1;
                    if (seam == kHeap && !s.heapMayFail) {
                        EXPECT_TRUE(ok) << "a heap refusal the notifiers answered failed the run: "
                                        << LastErrorMsg();
                    }
                    s.check(ok);
                    s.cleanup();
                    EXPECT_EQ(SlotsInUse(), slotsBefore) << "a file slot left in use";
                    EXPECT_EQ(mmGetStateForTests().vmused, vmBefore) << "memory left behind";
                    EXPECT_EQ(g_openSockets, socketsBefore) << "a socket left open";
                    if (HasFailure())
                        return;
                }
                std::printf(
                    "[ fault    ] %s: %s %s: %ld steps, stride %ld, %ld injected, %ld "
                    "failed runs\n",
                    s.name, ModeName(mode), SeamName(seam), seamSteps, stride, injected, failures);
            }
        }
        (void)steps;
    }

    // Scans the volumes into a new list and opens the database through it;
    // null on failure.
    VirtualDatabase_t* ScanAndOpen(const char* code) {
        DestroyList();
        StartVolumes();
        list_ = LocalDBListCreate(nullptr);
        if (!list_)
            return nullptr;
        return OpenListed(code);
    }
    // Opens the database through the current list; null when it is not
    // listed or fails to open.
    VirtualDatabase_t* OpenListed(const char* code) {
        list_->Activate(list_);
        const i32 index = list_->Locate(list_, code);
        VirtualDatabase_t* db = index >= 0 ? list_->Open(list_, static_cast<u32>(index)) : nullptr;
        list_->DeActivate(list_);
        if (db)
            open_.push_back(db);
        return db;
    }

    // ---- searches -----------------------------------------------------------

    // Opens the database (MINI unless told) with failures off and holds it,
    // its engine and its extractor active (as the object layer does).
    void PrepareMini(const char* code = "MINI") {
        db_ = ScanAndOpen(code);
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        db_->searchEngine->Activate(db_->searchEngine);
        db_->extractor->Activate(db_->extractor);
    }
    void CleanupMini() {
        if (parser_) {
            FindParserDestroy(parser_);
            mmFree(parser_);
            parser_ = nullptr;
        }
        if (db_) {
            db_->searchEngine->DeActivate(db_->searchEngine);
            db_->extractor->DeActivate(db_->extractor);
            db_->DeActivate(db_);
            db_ = nullptr;
        }
        CloseAll();
        DestroyList();
        NativeFSTerminate();
        ClearError();
    }

    struct Found {
        u32 records = 0, hits = 0;
        std::vector<u32> numbers;
    };

    // Parses the statement over the open database, counts it and positions
    // every hit (the first `positions`); false on a reported failure.
    bool Search(const char* statement, Found* found, u32 positions = 0xFFFFFFFF) {
        if (!parser_) {
            FindParserDatabase seam;
            LocalDatabaseFillParserSeam(db_, &seam);
            parser_ = UIFindParserCreate(&seam, 0, 1);
            FindParserActivate(parser_);
        }
        UIParserError_t e{};
        if (FindParserParse(parser_, statement, &e) != 1)
            return false;
        UIParserResult_t r{};
        FindParserSkiptoElement(parser_, 0, &r);
        const std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        SearchEngineObject_t* se = db_->searchEngine;
        se->SetSearch(se, form.c_str());
        HitCount_t c{};
        if (se->CountHits(se, &c, 1, 0) != 1)
            return false;
        *found = Found{c.records, c.occurrences, {}};
        for (u32 i = 0; i < c.records && i < positions; ++i) {
            if (se->PositionRE(se, nullptr, i) != 1)
                return false;
            RERecord_t current;
            RERecordInit(&current);
            OnUnwind release([&] { RERecordRelease(&current); });
            db_->extractor->GetRERecord(db_->extractor, &current, nullptr);
            found->numbers.push_back(current.recordNumber);
            RERecordRelease(&current);
        }
        return true;
    }

    // One field of a record as read: its text cooked with hits, and whether
    // an error was pending once it was read.
    struct FieldRead {
        u32 record, field;
        std::string text;
        bool error;
    };

    // Reads every field of every hit record of the last search cooked with
    // hits; false when positioning or a field's selection reported failure.
    bool ReadHitRecords(u32 records, std::vector<FieldRead>* reads) {
        SearchEngineObject_t* se = db_->searchEngine;
        RecordExtractorObject_t* re = db_->extractor;
        for (u32 i = 0; i < records; ++i) {
            if (se->PositionRE(se, nullptr, i) != 1)
                return false;
            re->SetFieldList(re, "");
            re->SetMarkupLevel(re, COOK_HITS);
            for (u32 f = 0; f < re->CountFields(re); ++f) {
                if (!re->Skipto(re, f))
                    return false;
                std::string text = kvtest::PipeText(re->recordPipe);
                reads->push_back({i, f, text, LastErrorCode() > ERR_WARNING});
            }
        }
        return true;
    }

    // ---- the search history ----------------------------------------------------

    static void SetHistory(const std::vector<std::string>& statements) {
        SrchHistTerminate();
        SrchHistInitialize();
        for (const std::string& text : statements) {
            SearchEntry_t* e = SrchHistSkipto(SrchHistGetCount() + 1);
            e->statement = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, 5, 0);
            std::memcpy(mmLock(e->statement), text.c_str(), text.size() + 1);
        }
    }
    static std::vector<std::string> HistoryFrom(u32 first) {
        std::vector<std::string> out;
        for (u32 n = first; first > 0 && n <= SrchHistGetCount(); ++n) {
            mmHandle h = SrchHistSkipto(n)->statement;
            out.push_back(h ? static_cast<const char*>(mmLock(h)) : "<none>");
        }
        return out;
    }
    // The names of the files in a directory of the scratch directory.
    std::vector<std::string> Directory(const char* name) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / name))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file saved over in a directory of its own is there alone after a
    // save. Only where every call after the failure is refused (the removal
    // of the temporary file too) may its temporary file stay beside it,
    // under a name no one reads; the next save replaces it.
    void ExpectSavedAlone(const char* directory, const std::string& name) const {
        const std::vector<std::string> names = Directory(directory);
        if (g_plan.mode == Mode::Persistent && names.size() == 2 && names[1] == name + ".$$$") {
            EXPECT_EQ(names[0], name);
            return;
        }
        EXPECT_EQ(names, std::vector<std::string>{name}) << "a temporary file left behind";
    }

    // ---- a remote database on the fake server ---------------------------------------

    // Starts the fake server (once) and makes a server access to it, its
    // messages dumped to a file.
    void PrepareRemote() {
        if (!server_) {
            const std::string extra = "user alice = " + kPassword +
                                      "\nsalt = xY\nfile cfile:motd\n" + kServerNote + "end\n" +
                                      kContentsScript;
            std::string script = remotetest::MiniServer("VX$", 8, extra);
            const std::string open = "info LOGINREQ = 0";
            script.replace(script.find(open), open.size(), "info LOGINREQ = 1");
            server_ = std::make_unique<kvtest::FakeNeb>(script);
            dumpPath_ = (dir_ / "messages.log").string();
            dump_ = std::fopen(dumpPath_.c_str(), "wb");
            recorder_.user = "alice";
            recorder_.password = kPassword;
            PQRLLoggingOn();
        }
        recorder_.diedRetries.clear();
        RegisterEventHandler(&recorder_.handler);
        std::filesystem::create_directories(dir_ / "NEB");
        access_ = NetServerAccessCreate(dump_, nullptr, (dir_ / "NEB").string().c_str());
        // By name, so that the name look-up takes part.
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        const char* servers[] = {address.c_str()};
        access_->SetServerList(access_, servers, 1);
    }
    void CloseRemoteDatabase() {
        if (remoteDb_) {
            while (remoteDb_->activations > 0)
                remoteDb_->DeActivate(remoteDb_);
            remoteDb_->Destroy(remoteDb_);
            mmFree(remoteDb_);
            remoteDb_ = nullptr;
        }
    }
    void CloseRemote() {
        CloseRemoteDatabase();
        CloseRemoteList();
        if (access_)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        RegisterEventHandler(nullptr);
        if (dump_)
            std::fflush(dump_);
    }
    void CloseRemoteList() {
        if (netList_) {
            netList_->DeActivate(netList_);
            netList_->Destroy(netList_);
            mmFree(netList_);
            netList_ = nullptr;
        }
    }
    // Connects and logs in (lists the server's databases) and opens MINI
    // there, each step unless done before; false on a reported failure.
    bool OpenRemoteMini() {
        if (!netList_) {
            netList_ = NetDBListCreate(nullptr);
            if (!netList_)
                return false;
            netList_->Activate(netList_);
            if (netList_->Refresh(netList_) != 1) {
                CloseRemoteList();
                return false;
            }
        }
        if (!remoteDb_) {
            const i32 at = netList_->Locate(netList_, "MINI");
            if (at < 0)
                return false;
            remoteDb_ = netList_->Open(netList_, static_cast<u32>(at));
            if (!remoteDb_)
                return false;
        }
        return true;
    }
    // Opens MINI on the server (OpenRemoteMini), counts "heart" and reads
    // the first hit's title with the hits marked; false on a reported
    // failure.
    bool SearchRemote(u32* records, std::string* title) {
        if (!OpenRemoteMini())
            return false;
        VirtualDatabase_t* db = remoteDb_;
        db->Activate(db);  // makes the engine and the extractor
        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->Activate(se);
        re->Activate(re);
        auto release = [&] {
            re->DeActivate(re);
            se->DeActivate(se);
            db->DeActivate(db);
        };
        OnUnwind unwinding(release);
        const bool ok = [&] {
            se->SetSearch(se, "\"heart\"");
            HitCount_t c{};
            if (se->CountHits(se, &c, 1, 0) != 1)
                return false;
            *records = c.records;
            re->SetMarkupLevel(re, COOK_HITS);
            if (se->PositionRE(se, nullptr, 0) != 1 || !re->Skipto(re, 0))
                return false;
            *title = kvtest::PipeText(re->recordPipe);
            return LastErrorCode() <= ERR_WARNING;
        }();
        release();
        return ok;
    }
    // Opens MINI on the server (OpenRemoteMini) and browses its index: the
    // term at "HEART" and the two after it, each with its record count;
    // false on a reported failure.
    bool BrowseRemoteIndex(std::vector<std::string>* terms) {
        if (!OpenRemoteMini())
            return false;
        VirtualDatabase_t* db = remoteDb_;
        db->Activate(db);
        DCObject_t* dc = db->dictionary;
        dc->Activate(dc);
        OnUnwind release([&] {
            dc->DeActivate(dc);
            db->DeActivate(db);
        });
        dc->Locate(dc, "HEART");
        for (int i = 0; i < 3; ++i) {
            DictWord_t w{};
            if (dc->GetWord(dc, &w) != 0)
                return false;
            terms->push_back(std::string(w.term) + " " + std::to_string(w.records));
            dc->Next(dc);
        }
        return true;
    }
    // Opens MINI on the server (OpenRemoteMini) and walks its table of
    // contents from the top down to the second issue's articles: the titles
    // met; false on a reported failure.
    bool WalkRemoteContents(std::vector<std::string>* titles) {
        if (!OpenRemoteMini())
            return false;
        VirtualDatabase_t* db = remoteDb_;
        db->Activate(db);
        TOCObject_t* toc = db->toc;
        toc->Activate(toc);
        OnUnwind release([&] {
            toc->DeActivate(toc);
            db->DeActivate(db);
        });
        TOCData_t e{};
        auto keep = [&] {
            titles->push_back(e.title);
            return true;
        };
        return toc->Top(toc, &e) == 1 && keep() && toc->Down(toc, &e) == 1 &&
               toc->Select(toc, &e, 1) == 1 && keep() && toc->Down(toc, &e) == 1 && keep() &&
               toc->Select(toc, &e, 1) == 1 && keep();
    }
    // Reads a file of the server over a session of its own; false on a
    // reported failure.
    bool ReadServerFile(std::string* text) {
        const i32 session = access_->Connect(access_, 0);
        if (session <= 0)
            return false;
        OnUnwind release([&] { access_->Disconnect(access_, session); });
        u32 length = 0;
        mmHandle file = NetVXFileLoad(access_, session, "cfile:motd", 4096, &length);
        if (!file)
            return false;
        *text = std::string(static_cast<const char*>(file), length);
        mmFree(file);
        return true;
    }

    // Whether the password, in any of the forms the login makes of it, is
    // in the message dump or the in-memory message log.
    std::string PasswordLeak() const {
        std::vector<std::string> secrets = {kPassword};
        char code[9], twice[9], hash[14];
        KRSCodePassword(kPassword.c_str(), code);
        KRSCodePassword(code, twice);
        KRSCrypt(kPassword.c_str(), "xY", hash);
        secrets.insert(secrets.end(), {code, twice, hash});
        std::string logged = ReadFile(dumpPath_);
        for (const char* line = PQRLLogGetFirst(); line != nullptr; line = PQRLLogGetNext())
            logged += line;
        for (const std::string& secret : secrets)
            if (logged.find(secret) != std::string::npos)
                return secret;
        return "";
    }

    VirtualDatabase_t* db_ = nullptr;
    UIParserObject_t* parser_ = nullptr;

    const std::string kPassword = "s3cret-Pass";
    const std::string kServerNote = "The library closes at six.\n";
    // A volume of two issues, the second of two articles.
    const std::string kContentsScript =
        "toclevel MINI = D|1|Volume|Volumes|0\n"
        "toclevel MINI = D|2|Issue|Issues|0\n"
        "toclevel MINI = R|3|Article|Articles|7\n"
        "tocentry MINI = 0|D|Volume 1||\n"
        "tocentry MINI = 0.0|D|Issue 1||\n"
        "tocentry MINI = 0.1|D|Issue 2||\n"
        "tocentry MINI = 0.1.0|R|Heart|1|*R\n"
        "tocentry MINI = 0.1.1|R|Lung|2|*R\n";
    std::unique_ptr<kvtest::FakeNeb> server_;
    remotetest::Recorder recorder_;
    std::string dumpPath_;
    std::FILE* dump_ = nullptr;
    ServerAccess_t* access_ = nullptr;
    DBList_t* netList_ = nullptr;
    VirtualDatabase_t* remoteDb_ = nullptr;
};

// The table of scenarios; each test replays some of its rows (so that the
// test command's shards run them side by side).
class MainRoadTest : public FaultInjectionTest {
  protected:
    void ReplayRows(const std::function<bool(const std::string& name)>& pick);
};

void MainRoadTest::ReplayRows(const std::function<bool(const std::string& name)>& pick) {
    BuildMini();
    Found found_;
    std::vector<FieldRead> reads_, cleanReads_;
    std::string historyFile_, oldHistory_, newHistory_;
    std::vector<std::string> loaded_, cleanLoaded_;
    std::string clientConfig_;
    std::string tagFile_, featureFile_, oldFeature_, newFeature_;
    ConfigObject_t featureConfig_{};
    bool largeBuilt_ = false;
    u32 remoteRecords_ = 0;
    std::string remoteTitle_, cleanTitle_;
    std::vector<std::string> remoteTerms_, cleanTerms_, remoteTitles_;
    std::string serverFile_;
    Found cleanLarge_;
    mmStateForTests budget_{};
    const char* const largeStatement = "heart AND lung OR ca*";
    const Scenario scenarios[] = {
        {"scan the volumes and open MINI through the list", kFiles | kHeap | kShortReads, [] {},
         [&] { return ScanAndOpen("MINI") != nullptr; },
         [&](bool ok) {
             if (ok) {
                 ASSERT_EQ(open_.size(), 1u);
                 return;
             }
             EXPECT_TRUE(open_.empty()) << "a database half-open";
             // A directory search that fails reads as a volume with no
             // databases: MINI is then not listed, with nothing to report.
             // Any other failure is reported.
             bool listed = false;
             if (list_) {
                 list_->Activate(list_);
                 listed = list_->Locate(list_, "MINI") >= 0;
                 list_->DeActivate(list_);
             }
             if (!list_ || listed) {
                 EXPECT_NE(LastErrorCode(), 0u) << "a failure reported without an error";
             }
             ClearError();
             // The list still answers; a second open through it succeeds
             // when it holds MINI, else a new scan finds it. A list that
             // could not load the core resources stays unusable (error 16 on
             // every open) until the list is made again.
             VirtualDatabase_t* db = listed ? OpenListed("MINI") : nullptr;
             if (listed && !db) {
                 EXPECT_EQ(LastErrorCode(), DBLIST_ERR_NO_RESOURCE) << LastErrorMsg();
                 ClearError();
             }
             if (!db)
                 db = ScanAndOpen("MINI");
             EXPECT_NE(db, nullptr) << "no second open: " << LastErrorMsg();
         },
         [&] {
             CloseAll();
             DestroyList();
             NativeFSTerminate();
             ClearError();
         }},

        {"count and position heart AND lung", kFiles | kHeap | kShortReads, [&] { PrepareMini(); },
         [&] {
             found_ = Found();
             return Search("heart AND lung", &found_);
         },
         [&](bool ok) {
             if (ok) {
                 EXPECT_EQ(found_.records, 2u) << "a wrong count reported as success";
                 EXPECT_EQ(found_.hits, 6u);
                 EXPECT_EQ(found_.numbers, (std::vector<u32>{1, 5}));
                 return;
             }
             EXPECT_NE(LastErrorCode(), 0u) << "a failed search without an error";
             ClearError();
             Found again;
             EXPECT_TRUE(Search("heart AND lung", &again))
                 << "no second search: " << LastErrorMsg();
             EXPECT_EQ(again.records, 2u);
             EXPECT_EQ(again.numbers, (std::vector<u32>{1, 5}));
         },
         [&] { CleanupMini(); }},

        {"read every MINI record cooked with hits", kFiles | kHeap | kShortReads,
         [&] {
             PrepareMini();
             Found found;
             ASSERT_TRUE(Search("heart", &found)) << LastErrorMsg();
             ASSERT_EQ(found.records, 4u);
         },
         [&] {
             reads_.clear();
             return ReadHitRecords(4, &reads_);
         },
         [&](bool ok) {
             if (cleanReads_.empty()) {
                 ASSERT_TRUE(ok);
                 cleanReads_ = reads_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(reads_.size(), cleanReads_.size()) << "fields missing";
             } else {
                 EXPECT_NE(LastErrorCode(), 0u) << "a failed read without an error";
             }
             // Every field read is whole, or its read reported the failure.
             for (const FieldRead& r : reads_) {
                 auto clean =
                     std::find_if(cleanReads_.begin(), cleanReads_.end(), [&](const FieldRead& c) {
                         return c.record == r.record && c.field == r.field;
                     });
                 ASSERT_NE(clean, cleanReads_.end());
                 if (!r.error) {
                     EXPECT_EQ(r.text, clean->text)
                         << "record " << r.record << " field " << r.field << " read wrong";
                 }
             }
         },
         [&] { CleanupMini(); }},

        {"save the search history over an old one, then load it",
         kFiles | kHeap | kShortReads | kShortWrites,
         [&] {
             std::filesystem::create_directories(dir_ / "HIST");
             historyFile_ = (dir_ / "HIST" / "saved.his").string();
             SetHistory({"liver", "heart AND #1"});
             const u32 all[] = {1, 2};
             ASSERT_EQ(SrchHistSave(historyFile_.c_str(), 1, all, "earlier"), 1);
             oldHistory_ = ReadFile(historyFile_);
             SetHistory({"heart", "lung", "#1 AND #2"});
         },
         [&] {
             const u32 all[] = {1, 3};
             if (SrchHistSave(historyFile_.c_str(), 1, all, "later") != 1)
                 return false;
             loaded_ = HistoryFrom(SrchHistLoad(historyFile_.c_str()));
             return !loaded_.empty();
         },
         [&](bool ok) {
             const std::string now = ReadFile(historyFile_);
             ExpectSavedAlone("HIST", "saved.his");
             if (newHistory_.empty()) {
                 ASSERT_TRUE(ok);
                 newHistory_ = now;
                 cleanLoaded_ = loaded_;
                 EXPECT_EQ(loaded_, (std::vector<std::string>{"heart", "lung", "#4 AND #5"}));
                 return;
             }
             EXPECT_TRUE(now == oldHistory_ || now == newHistory_) << "a damaged file: " << now;
             if (ok) {
                 EXPECT_EQ(loaded_, cleanLoaded_) << "the load lost or changed entries";
                 return;
             }
             EXPECT_NE(LastErrorCode(), 0u) << "a failed save or load without an error";
             ClearError();
             const u32 all[] = {1, 3};
             ASSERT_EQ(SrchHistSave(historyFile_.c_str(), 1, all, "later"), 1)
                 << "no second save: " << LastErrorMsg();
             EXPECT_EQ(Directory("HIST"), std::vector<std::string>{"saved.his"});
             EXPECT_EQ(ReadFile(historyFile_), newHistory_);
         },
         [&] {
             SrchHistTerminate();
             std::error_code ignored;
             std::filesystem::remove_all(dir_ / "HIST", ignored);
             loaded_.clear();
             ClearError();
         }},

        // The client configuration is read whole through the file calls, or
        // not at all: a failure keeps the configuration read before.
        {"read the client configuration", kFiles | kShortReads,
         [&] {
             ASSERT_EQ(
                 IPC_Init(WriteFile("old.cfg", "server_addr1 = old\n").c_str(), nullptr, nullptr),
                 0);
             std::string text = "/* the client configuration */\nshow_debugn = 30\n";
             for (int i = 0; i < 60; ++i)
                 text += "item_" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
             clientConfig_ = WriteFile("nebclnt.cfg", text);
         },
         [&] { return IPC_Init(clientConfig_.c_str(), nullptr, nullptr) == 30; },
         [&](bool ok) {
             auto read = [](const char* name) {
                 const char* value = IPC_GetConfItem(name);
                 return std::string(value ? value : "<none>");
             };
             if (!ok) {
                 EXPECT_EQ(LastErrorCode(), IPC_ERR_OPEN_FILE) << LastErrorMsg();
                 EXPECT_EQ(read("server_addr1"), "old") << "the configuration before was lost";
                 EXPECT_EQ(read("item_0"), "<none>") << "a configuration read in part";
                 ClearError();
                 ASSERT_EQ(IPC_Init(clientConfig_.c_str(), nullptr, nullptr), 30)
                     << "no second read: " << LastErrorMsg();
             }
             EXPECT_EQ(read("server_addr1"), "<none>");
             EXPECT_EQ(read("item_0"), "value 0");
             EXPECT_EQ(read("item_59"), "value 59") << "a configuration read in part";
         },
         [&] {
             IPC_ResetForTests();
             ClearError();
         }},

        // A tag file loaded and saved as a feature file over the one saved
        // before: the saved file is the old one or the new one, whole.
        {"load a tag file and save it over an old feature file",
         kFiles | kHeap | kShortReads | kShortWrites,
         [&] {
             std::filesystem::create_directories(dir_ / "CFG");
             featureFile_ = (dir_ / "CFG" / "saved.vff").string();
             ConfigPtrCreate(&featureConfig_);
             ConfigActivate(&featureConfig_);
             ConfigStoreItem(&featureConfig_, "OLD", "item", 5);
             ASSERT_EQ(ConfigSaveFeatureFile(&featureConfig_, featureFile_.c_str()), 1);
             oldFeature_ = ReadFile(featureFile_);
             ConfigDeActivate(&featureConfig_);
             ConfigDestroy(&featureConfig_);
             volbuild::TagFileWriter w;
             w.Comment("settings of a database");
             w.Section("Db");
             for (int i = 0; i < 40; ++i)
                 w.Item("Tag" + std::to_string(i), "the value of item " + std::to_string(i));
             tagFile_ = WriteFile("settings.cfg", w.Text());
             ConfigPtrCreate(&featureConfig_);
             ConfigActivate(&featureConfig_);
         },
         [&] {
             return TagFileLoad(&featureConfig_, tagFile_.c_str()) == 1 &&
                    ConfigSaveFeatureFile(&featureConfig_, featureFile_.c_str()) == 1;
         },
         [&](bool ok) {
             ExpectSavedAlone("CFG", "saved.vff");
             const std::string now = ReadFile(featureFile_);
             if (newFeature_.empty()) {
                 ASSERT_TRUE(ok);
                 newFeature_ = now;
                 ASSERT_NE(newFeature_, oldFeature_);
                 return;
             }
             if (ok) {
                 EXPECT_EQ(now, newFeature_) << "a save reported whole that is not";
                 return;
             }
             EXPECT_TRUE(now == oldFeature_ || now == newFeature_) << "a damaged feature file";
             EXPECT_NE(LastErrorCode(), 0u) << "a failed load or save without an error";
             ClearError();
             ASSERT_EQ(TagFileLoad(&featureConfig_, tagFile_.c_str()), 1) << LastErrorMsg();
             ASSERT_EQ(ConfigSaveFeatureFile(&featureConfig_, featureFile_.c_str()), 1)
                 << "no second save: " << LastErrorMsg();
             EXPECT_EQ(ReadFile(featureFile_), newFeature_);
             EXPECT_EQ(Directory("CFG"), std::vector<std::string>{"saved.vff"});
         },
         [&] {
             while (featureConfig_.activations > 0)
                 ConfigDeActivate(&featureConfig_);
             ConfigDestroy(&featureConfig_);
             featureConfig_ = ConfigObject_t{};
             std::error_code ignored;
             std::filesystem::remove_all(dir_ / "CFG", ignored);
             ClearError();
         }},

        // A budget of a few pages under a search of many long lists: the
        // search reads past the budget all the time (the budget is soft), and
        // an allocation the heap refuses must end in the right answer or in
        // error 6 (memory for the postings), 9 (for the search nodes) or, in
        // positioning, the soft out-of-memory error.
        {"a LARGE search under a budget of four pages", kHeap,
         [&] {
             if (!largeBuilt_) {
                 volbuild::LargeOptions opt;
                 opt.records = 1500;
                 volbuild::BuildLarge(Volume("LARGE1").string(), opt);
                 largeBuilt_ = true;
             }
             PrepareMini("LRGE");
             budget_ = mmGetStateForTests();
             mmSetBudgetForTests(4 * MM_PAGE_SIZE, 4 * MM_PAGE_SIZE);
         },
         [&] {
             found_ = Found();
             return Search(largeStatement, &found_, 8);
         },
         [&](bool ok) {
             if (cleanLarge_.records == 0) {
                 ASSERT_TRUE(ok);
                 ASSERT_GT(found_.records, 100u);
                 cleanLarge_ = found_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(found_.records, cleanLarge_.records) << "a wrong count as success";
                 EXPECT_EQ(found_.hits, cleanLarge_.hits);
                 EXPECT_EQ(found_.numbers, cleanLarge_.numbers);
                 return;
             }
             const u32 code = LastErrorCode();
             EXPECT_TRUE(code == SNODE_ERR_MEMORY || code == SE_ERR_NODES || code == ERR_MEMORY)
                 << "a failed search with error " << code << ": " << LastErrorMsg();
             ClearError();
             Found again;
             EXPECT_TRUE(Search(largeStatement, &again, 8))
                 << "no second search: " << LastErrorMsg();
             EXPECT_EQ(again.records, cleanLarge_.records);
         },
         [&] {
             mmSetBudgetForTests(budget_.total, budget_.floor);
             CleanupMini();
         },
         true},

        // Every socket call of a session failing in turn: the request fails
        // with an error, the same session reconnects for the next one, and
        // the password reaches no log.
        {"search and read a remote database", kSockets, [&] { PrepareRemote(); },
         [&] {
             remoteRecords_ = 0;
             remoteTitle_.clear();
             return SearchRemote(&remoteRecords_, &remoteTitle_);
         },
         [&](bool ok) {
             EXPECT_EQ(PasswordLeak(), "") << "a password in a log";
             if (cleanTitle_.empty()) {
                 ASSERT_TRUE(ok) << LastErrorMsg();
                 EXPECT_EQ(remoteRecords_, 4u);
                 cleanTitle_ = remoteTitle_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(remoteRecords_, 4u) << "a wrong count as success";
                 EXPECT_EQ(remoteTitle_, cleanTitle_);
                 return;
             }
             // The error is set, or the user was told the connection died
             // (a server that cannot be reached drops out of the list).
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed request without an error";
             ClearError();
             // A session whose connection was lost stays broken, and a
             // server that could not be reached is passed over until the
             // databases are listed again: the list is made again and the
             // database opened again, over a new connection.
             CloseRemoteDatabase();
             CloseRemoteList();
             u32 records = 0;
             std::string title;
             EXPECT_TRUE(SearchRemote(&records, &title)) << "no reconnection: " << LastErrorMsg();
             EXPECT_EQ(records, 4u);
             EXPECT_EQ(title, cleanTitle_);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},

        // The index of a remote database browsed while socket calls fail and
        // replies come in pieces.
        {"browse the index of a remote database", kSockets | kShortReads | kHeap,
         [&] { PrepareRemote(); },
         [&] {
             remoteTerms_.clear();
             return BrowseRemoteIndex(&remoteTerms_);
         },
         [&](bool ok) {
             if (cleanTerms_.empty()) {
                 ASSERT_TRUE(ok) << LastErrorMsg();
                 ASSERT_EQ(remoteTerms_.size(), 3u);
                 EXPECT_EQ(remoteTerms_[0], "HEART 4");
                 cleanTerms_ = remoteTerms_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(remoteTerms_, cleanTerms_) << "a wrong index as success";
                 return;
             }
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed request without an error";
             ClearError();
             CloseRemoteDatabase();
             CloseRemoteList();
             std::vector<std::string> again;
             EXPECT_TRUE(BrowseRemoteIndex(&again)) << "no reconnection: " << LastErrorMsg();
             EXPECT_EQ(again, cleanTerms_);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},

        // The table of contents of a remote database walked while socket
        // calls fail, replies come in pieces and allocations are refused.
        {"walk the contents of a remote database", kSockets | kShortReads | kHeap,
         [&] { PrepareRemote(); },
         [&] {
             remoteTitles_.clear();
             return WalkRemoteContents(&remoteTitles_);
         },
         [&](bool ok) {
             const std::vector<std::string> walked = {"Volume 1", "Issue 2", "Heart", "Lung"};
             if (ok) {
                 EXPECT_EQ(remoteTitles_, walked) << "a wrong walk as success";
                 return;
             }
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed walk without an error";
             ClearError();
             CloseRemoteDatabase();
             CloseRemoteList();
             std::vector<std::string> again;
             EXPECT_TRUE(WalkRemoteContents(&again)) << "no reconnection: " << LastErrorMsg();
             EXPECT_EQ(again, walked);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},

        // A file of the server read while socket calls fail and replies come
        // in pieces: whole, or an error.
        {"read a file of the server", kSockets | kShortReads, [&] { PrepareRemote(); },
         [&] {
             serverFile_.clear();
             return ReadServerFile(&serverFile_);
         },
         [&](bool ok) {
             if (ok) {
                 EXPECT_EQ(serverFile_, kServerNote) << "a file read wrong as success";
                 return;
             }
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed read without an error";
             ClearError();
             // A server that could not be reached is passed over until the
             // list of servers is set again.
             CloseRemote();
             PrepareRemote();
             std::string again;
             EXPECT_TRUE(ReadServerFile(&again)) << "no second read: " << LastErrorMsg();
             EXPECT_EQ(again, kServerNote);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},
    };
    // KV_FAULT_SCENARIO=text replays only the scenarios whose name holds the
    // text; KV_FAULT_STEP=n only step n of each seam; KV_FAULT_TRACE=1
    // prints every fallible step (to find one).
    const char* only = std::getenv("KV_FAULT_SCENARIO");
    for (const Scenario& s : scenarios) {
        if (pick(s.name) && (!only || std::strstr(s.name, only)))
            Replay(s);
    }
}

TEST_F(MainRoadTest, LocalDatabasesSurviveEveryFailingStep) {
    ReplayRows([](const std::string& name) {
        return name.find("LARGE") == std::string::npos &&
               name.find("remote") == std::string::npos &&
               name.find("of the server") == std::string::npos;
    });
}

TEST_F(MainRoadTest, ALargeSearchSurvivesEveryRefusedAllocationUnderAFewPages) {
    ReplayRows([](const std::string& name) { return name.find("LARGE") != std::string::npos; });
}

// Runs its cleanup however the scope is left, a failed ASSERT's early
// return included.
template <class Cleanup>
struct AtScopeExit {
    Cleanup cleanup;
    ~AtScopeExit() { cleanup(); }
};

// The disc leaves its drive after a search was counted and before its
// records are read: the reads fail with an error (no record mixes texts,
// nothing ends the process); once the disc is back the same database reads
// every record right, and a retry handler that asks for the disc (the user
// puts it back) lets the read go on as if nothing had happened.
TEST_F(FaultInjectionTest, ADiscTakenOutBetweenCountAndReadFailsTheReadsUntilItIsBack) {
    BuildMini();
    g_disc.volume = "MINI1";
    const u32 slotsBefore = SlotsInUse();
    AtScopeExit cleanup{[&] {
        NativeSetRetryHandler(nullptr);
        g_disc.out = false;
        CleanupMini();
    }};
    auto readOnce = [&](std::vector<FieldRead>* reads) {
        bool ok = false;
        if (ErrorTrapRun([&] { ok = ReadHitRecords(4, reads); }) != 0)
            ok = false;
        return ok;
    };
    auto countHeart = [&] {
        Found found;
        ASSERT_TRUE(Search("heart", &found)) << LastErrorMsg();
        ASSERT_EQ(found.records, 4u);
    };

    // Out with no one to ask: the read fails and says so.
    PrepareMini();
    countHeart();
    g_disc.out = true;
    std::vector<FieldRead> whileOut;
    EXPECT_FALSE(readOnce(&whileOut));
    EXPECT_GT(g_disc.refused, 0);
    EXPECT_NE(LastErrorCode(), 0u) << "a failed read without an error";
    ClearError();

    // Back in: the database that failed reads every record, and what was
    // read while the disc was out is each field's own text or was flagged.
    g_disc.out = false;
    std::vector<FieldRead> clean;
    ASSERT_TRUE(readOnce(&clean)) << LastErrorMsg();
    ASSERT_FALSE(clean.empty());
    for (const FieldRead& r : whileOut) {
        if (r.error)
            continue;
        auto same = std::find_if(clean.begin(), clean.end(), [&](const FieldRead& c) {
            return c.record == r.record && c.field == r.field;
        });
        ASSERT_NE(same, clean.end());
        EXPECT_EQ(r.text, same->text) << "record " << r.record << " field " << r.field;
    }
    CleanupMini();

    // Out again on a new open, with a retry handler that asks for the disc:
    // the user puts it back and the records read as the clean ones.
    PrepareMini();
    countHeart();
    g_disc.out = true;
    NativeSetRetryHandler(InsertDisc);
    std::vector<FieldRead> asked;
    EXPECT_TRUE(readOnce(&asked)) << LastErrorMsg();
    EXPECT_GT(g_disc.inserted, 0);
    ASSERT_EQ(asked.size(), clean.size());
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(asked[i].text, clean[i].text) << "field read " << i;
    NativeSetRetryHandler(nullptr);
    CleanupMini();
    EXPECT_EQ(SlotsInUse(), slotsBefore) << "a file slot left in use";
}

TEST_F(MainRoadTest, RemoteDatabasesSurviveEveryFailingSocketCall) {
    ReplayRows([](const std::string& name) { return name.find("search and read a remote") == 0; });
}

TEST_F(MainRoadTest, RemoteIndexAndFilesSurviveEveryFailingSocketCall) {
    ReplayRows([](const std::string& name) {
        return (name.find("remote") != std::string::npos && name.find("search") != 0) ||
               name.find("of the server") != std::string::npos;
    });
}

}  // namespace
