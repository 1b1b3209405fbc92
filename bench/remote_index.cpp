// Index steps of a remote database: starts the fake NEB server with a
// generated index of 50,000 terms, opens it through the remote database
// list and walks the index from W20000 forward and back again, step by step
// (Next or Prev, then GetWord), as the index screen does. The figure is
// wall-clock steps per second, medians of warm runs; the goal is at least
// 5,000 steps per second each way. The requests each way are counted from
// the server's transcript (the walk back should be served by the kept
// replies of the walk forward).
//
//   bench_remote_index [--runs=5] [--steps=10000]
//
// The server program is found as the tests find it (KV_FAKENEB, else the
// path built in).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench.h"
#include "core/dbfiles/dict.h"
#include "core/localdb/netdb.h"
#include "core/remote/message.h"
#include "core/remote/srvaccess.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "tools/testsupport/fakeneb.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Steps, checking each term; answers the steps that gave the wrong term.
int Walk(DCObject_t* dc, int from, int steps, bool forward) {
    int wrong = 0;
    for (int step = 1; step <= steps; ++step) {
        forward ? dc->Next(dc) : dc->Prev(dc);
        DictWord_t w{};
        char want[16];
        std::snprintf(want, sizeof want, "W%05d", forward ? from + step : from - step);
        if (dc->GetWord(dc, &w) != 0 || std::string(w.term) != want)
            ++wrong;
    }
    return wrong;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PinToOneCore();
    const int runs = std::max(1, std::stoi(bench::Option(argc, argv, "runs", "5")));
    const int steps = std::clamp(std::stoi(bench::Option(argc, argv, "steps", "10000")), 1, 29000);
    mmInit(nullptr, nullptr);

    kvtest::FakeNeb server(
        "info SERVERID = SRV\ninfo SERVERNAME = Bench\ninfo PREFIX = NEB\ninfo VERSION = 10\n"
        "info LOGINREQ = 0\ndb DBID=BIG;DBNAME=Big;NRECS=1\ngendb BIG = 50000\npagesize = 25\n");
    std::string dir = std::filesystem::temp_directory_path().string();
    ServerAccess_t* access = NetServerAccessCreate(nullptr, nullptr, dir.c_str());
    std::string address = server.Address();
    const char* list[] = {address.c_str()};
    access->SetServerList(access, list, 1);
    DBList_t* databases = NetDBListCreate(nullptr);
    databases->Activate(databases);
    databases->Refresh(databases);
    const i32 at = databases->Locate(databases, "BIG");
    VirtualDatabase_t* db = at >= 0 ? databases->Open(databases, static_cast<u32>(at)) : nullptr;
    if (db == nullptr) {
        std::fprintf(stderr, "bench: BIG did not open on the fake server (error 0x%X)\n",
                     LastErrorCode());
        return 1;
    }
    db->Activate(db);
    DCObject_t* dc = db->dictionary;
    dc->Activate(dc);

    int wrong = 0;
    size_t forwardRequests = 0, backRequests = 0;
    std::vector<double> forwardRuns, backRuns;
    for (int run = 0; run <= runs; ++run) {  // run 0 warms up
        dc->Locate(dc, "W20000");
        size_t before = server.Requests(KRS_READIX).size();
        auto start = std::chrono::steady_clock::now();
        wrong += Walk(dc, 20000, steps, true);
        const double f = steps / SecondsSince(start);
        size_t middle = server.Requests(KRS_READIX).size();
        start = std::chrono::steady_clock::now();
        wrong += Walk(dc, 20000 + steps, steps, false);
        const double b = steps / SecondsSince(start);
        size_t after = server.Requests(KRS_READIX).size();
        if (run == 0)
            continue;
        forwardRuns.push_back(f);
        backRuns.push_back(b);
        forwardRequests = middle - before;
        backRequests = after - middle;
    }
    std::sort(forwardRuns.begin(), forwardRuns.end());
    std::sort(backRuns.begin(), backRuns.end());
    const double forward = forwardRuns[forwardRuns.size() / 2];
    const double back = backRuns[backRuns.size() / 2];

    dc->DeActivate(dc);
    db->DeActivate(db);
    db->Destroy(db);
    mmFree(db);
    databases->DeActivate(databases);
    databases->Destroy(databases);
    mmFree(databases);
    ServerAccessDestroy(access);

    std::printf(
        "Remote index steps over a 50,000-term index, %d each way, medians of %d warm "
        "runs\n\n",
        steps, runs);
    bench::Table t({"walk", "steps per second", "requests (last run)", "goal"});
    t.Add({"forward (Next)", bench::Fixed(forward, 0), std::to_string(forwardRequests), "5000"});
    t.Add({"back (Prev)", bench::Fixed(back, 0), std::to_string(backRequests), "5000, no request"});
    t.Print(stdout);
    if (wrong != 0)
        std::fprintf(stderr, "bench: %d steps gave the wrong term\n", wrong);
    return wrong == 0 ? 0 : 1;
}
