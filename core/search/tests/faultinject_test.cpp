// Fault injection on the main road: a scenario is run once to count its
// fallible steps (every file call through the native OS table and the volume
// table's directory search, every block or page the memory manager takes
// from the heap), then replayed with step n failing, for every n. After each
// replay the failure must have been reported (or the operation must have
// succeeded with the right answer), and the state must be sound: no file slot
// left in use, no memory manager handle left behind, and the same operation
// succeeding once failures stop.
//
// Modes:
//   transient   the step fails once; a read's retry handler says "read
//               again", and the manager's emergency retry after the notifiers
//               may succeed.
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
// last steps always are.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "tools/testsupport/fixtures.h"

namespace {

// ---- the plan of failures ------------------------------------------------------

enum class Mode { Count, Transient, Persistent };

const char* ModeName(Mode mode) {
    return mode == Mode::Count ? "count" : mode == Mode::Transient ? "transient" : "persistent";
}

// Which seams take part in a run.
enum Seams : unsigned { kFiles = 1, kHeap = 2 };

struct Plan {
    Mode mode = Mode::Count;
    unsigned seams = 0;  // seams counted and failed; 0 while the harness itself works
    long steps = 0;      // fallible steps seen so far
    long failAt = 0;     // the step that fails (1-based); 0 none
    long injected = 0;   // failures injected
};
Plan g_plan;

// Counts one fallible step of the seam; answers true when it must fail.
bool Fail(Seams seam) {
    if ((g_plan.seams & seam) == 0)
        return false;
    ++g_plan.steps;
    if (g_plan.mode == Mode::Count || g_plan.failAt == 0)
        return false;
    const bool fail = g_plan.mode == Mode::Transient ? g_plan.steps == g_plan.failAt
                                                     : g_plan.steps >= g_plan.failAt;
    if (fail)
        ++g_plan.injected;
    return fail;
}

// ---- the native OS table --------------------------------------------------------

NativeOs g_realOs;

int FaultOpen(const char* path, int mode, int* error) {
    if (Fail(kFiles)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return g_realOs.open(path, mode, error);
}
i32 FaultRead(int fd, void* buffer, u32 size, int* error) {
    if (Fail(kFiles)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return g_realOs.read(fd, buffer, size, error);
}
i32 FaultWrite(int fd, const void* data, u32 size, int* error) {
    if (Fail(kFiles)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return g_realOs.write(fd, data, size, error);
}
i64 FaultSeek(int fd, i64 offset) {
    return Fail(kFiles) ? -1 : g_realOs.seek(fd, offset);
}
int FaultClose(int fd) {
    // The descriptor is gone either way, as a failing close leaves it.
    const int result = g_realOs.close(fd);
    return Fail(kFiles) ? -1 : result;
}
int FaultFdSize(int fd, i64* size) {
    return Fail(kFiles) ? -1 : g_realOs.fdSize(fd, size);
}
int FaultPathStat(const char* path, i64* size, i64* mtime, int* error) {
    if (Fail(kFiles)) {
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    return g_realOs.pathStat(path, size, mtime, error);
}
int FaultRemove(const char* path) {
    return Fail(kFiles) ? -1 : g_realOs.remove(path);
}
int FaultRename(const char* from, const char* to) {
    return Fail(kFiles) ? -1 : g_realOs.rename(from, to);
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
    return Fail(kFiles) ? nullptr : g_realVolumeOs.findFirst(dir, pattern, found);
}
int FaultFindNext(void* search, VolumeOsFound* found) {
    return Fail(kFiles) ? 0 : g_realVolumeOs.findNext(search, found);
}

// ---- the heap under the memory manager ----------------------------------------------

void* FaultAlloc(size_t size) {
    return Fail(kHeap) ? nullptr : std::malloc(size);
}
void* FaultAllocZero(size_t count, size_t size) {
    return Fail(kHeap) ? nullptr : std::calloc(count, size);
}
void* FaultResize(void* block, size_t size) {
    return Fail(kHeap) ? nullptr : std::realloc(block, size);
}
const mmHeap kFaultyHeap = {FaultAlloc, FaultAllocZero, FaultResize, std::free};

// Ballast: a handle a notifier client frees when the manager asks, so that a
// heap refusal finds something to reclaim and the manager's retry can
// succeed (without one, a refusal is the fatal end of memory exhaustion).
mmHandle g_ballast = 0;
u32 g_ballastClient = 0;
void FreeBallast(void*, u32, mmHandle handle) {
    if (handle != 0 && handle == g_ballast) {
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

// ---- the harness ---------------------------------------------------------------------

constexpr long kMaxReplays = 150;

// A scenario: run answers whether the operation reported success (it runs
// inside an error trap; a trap landing counts as a reported failure);
// check runs with failures off, the run's error still pending, and checks
// the state the run left (ok: what run answered); cleanup puts the
// scenario's objects away.
struct Scenario {
    const char* name;
    unsigned seams;
    std::function<bool()> run;
    std::function<void(bool ok)> check;
    std::function<void()> cleanup;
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
        InstallFaultyOs();
        mmSetHeapForTests(&kFaultyHeap);
    }
    void TearDown() override {
        g_plan = Plan();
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
        if (seams == kHeap)
            TakeBallast();
        g_plan.mode = mode;
        g_plan.failAt = failAt;
        g_plan.seams = seams;
        NativeSetRetryHandler(mode == Mode::Transient ? ReadAgain : nullptr);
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
        if (seams == kHeap)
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

        for (Mode mode : {Mode::Transient, Mode::Persistent}) {
            for (unsigned seam : {kFiles, kHeap}) {
                if ((s.seams & seam) == 0 || (seam == kHeap && mode == Mode::Persistent))
                    continue;
                long seamSteps = 0;
                RunOnce(s, Mode::Count, 0, seam);
                seamSteps = g_plan.steps;
                s.cleanup();
                const long stride = seamSteps > kMaxReplays ? seamSteps / kMaxReplays + 1 : 1;
                long failures = 0, injected = 0;
                std::vector<long> replays;
                for (long n = 1; n <= seamSteps; n += stride)
                    replays.push_back(n);
                if (replays.back() != seamSteps)
                    replays.push_back(seamSteps);
                for (long n : replays) {
                    SCOPED_TRACE(std::string(ModeName(mode)) +
                                 (seam == kFiles ? " file" : " heap") + " step " +
                                 std::to_string(n) + " of " + std::to_string(seamSteps));
                    const bool ok = RunOnce(s, mode, n, seam);
                    injected += g_plan.injected;
                    failures += ok ? 0 : 1;
                    if (seam == kHeap) {
                        EXPECT_TRUE(ok) << "a heap refusal the notifiers answered failed the run: "
                                        << LastErrorMsg();
                    }
                    s.check(ok);
                    s.cleanup();
                    EXPECT_EQ(SlotsInUse(), slotsBefore) << "a file slot left in use";
                    EXPECT_EQ(mmGetStateForTests().vmused, vmBefore) << "memory left behind";
                    if (HasFailure())
                        return;
                }
                std::printf(
                    "[ fault    ] %s: %s %s: %ld steps, stride %ld, %ld injected, %ld "
                    "failed runs\n",
                    s.name, ModeName(mode), seam == kFiles ? "file" : "heap", seamSteps, stride,
                    injected, failures);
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
};

TEST_F(FaultInjectionTest, MainRoadSurvivesEveryFailingStep) {
    BuildMini();
    const Scenario scenarios[] = {
        {"scan the volumes and open MINI through the list", kFiles | kHeap,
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
    };
    for (const Scenario& s : scenarios)
        Replay(s);
}

}  // namespace
