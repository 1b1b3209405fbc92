// Client-id round trips over loopback: starts the fake NEB server on
// 127.0.0.1, connects one server access and times client-id requests
// (request, reply, dispatch) one after another on the one connection. The
// figure is wall-clock time (a round trip mostly waits), medians of warm
// runs; the goal is at least 1,000 round trips per second.
//
//   bench_remote_roundtrip [--runs=7] [--count=1000]
//
// The server program is found as the tests find it (KV_FAKENEB, else the
// path built in).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/bench.h"
#include "core/remote/login.h"
#include "core/remote/srvaccess.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "tools/testsupport/fakeneb.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    bench::PinToOneCore();
    const int runs = std::max(1, std::stoi(bench::Option(argc, argv, "runs", "7")));
    const int count = std::max(1, std::stoi(bench::Option(argc, argv, "count", "1000")));
    mmInit(nullptr, nullptr);

    kvtest::FakeNeb server(
        "info SERVERID = SRV\ninfo SERVERNAME = Bench\ninfo VERSION = 8\ninfo LOGINREQ = 0\n");
    std::string dir = std::filesystem::temp_directory_path().string();
    ServerAccess_t* access = NetServerAccessCreate(nullptr, nullptr, dir.c_str());
    std::string address = server.Address();
    const char* list[] = {address.c_str()};
    access->SetServerList(access, list, 1);
    i32 session = access->Connect(access, 0);
    if (session == 0) {
        std::fprintf(stderr, "bench: no connection to the fake server (error 0x%X)\n",
                     LastErrorCode());
        return 1;
    }

    int failures = 0;
    double perSecond = bench::MedianOf(runs, [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            ServerInfo_t info{};
            if (ReadServerInfo(access, session, &info) == 0)
                ++failures;
        }
        return count / SecondsSince(start);
    });
    access->Disconnect(access, session);
    ServerAccessDestroy(access);

    std::printf("Client-id round trips over loopback, %d per run, medians of %d warm runs\n\n",
                count, runs);
    bench::Table t({"operation", "round trips per second", "goal"});
    t.Add({"client id (256)", bench::Fixed(perSecond, 0), "1000"});
    t.Print(stdout);
    if (failures != 0)
        std::fprintf(stderr, "bench: %d requests failed\n", failures);
    return failures == 0 ? 0 : 1;
}
