// The sample database DEBN on both roads: opened from its volume, and
// served from the same volume by the fake NEB server (kvfakeneb --serve) on
// 127.0.0.1 and opened through the remote database list. For each statement
// it times the search (the statement set and counted) and a page of records
// (the first `page` hits, each record's fields read with the hits marked),
// both local and remote, and checks that the two roads count alike. The
// figures are wall-clock milliseconds (the remote road mostly waits on the
// server), medians of warm runs after one warm-up run.
//
//   bench_remote_served_posix [--volume=build/sample/DEBIAN1] [--runs=5] [--page=10]
//
// The volume is the sample scripts/sample.sh builds (its vxcore.rsc in it);
// the server program is found as the tests find it (KV_FAKENEB, else the
// path built in). Natively only: the server reads the volume through the
// native core.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench.h"
#include "core/dbfiles/cooker.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/netdb.h"
#include "core/remote/srvaccess.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/pipe.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fakeneb.h"

namespace fs = std::filesystem;

namespace {

// Statements a reader of the catalogue types, in the engine's notation: a
// word, two joined, a phrase and a field limit.
const char* const kStatements[] = {
    R"("LIBRARY")",
    R"(AND("PYTHON","TEST"))",
    R"(PHRASE("command line"))",
    R"(IN("EDITOR","TI"))",
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The statement set and counted: its records (0 when it failed).
u32 Count(VirtualDatabase_t* db, const char* statement) {
    SearchEngineObject_t* se = db->searchEngine;
    se->SetSearch(se, statement);
    HitCount_t counts{};
    if (!se->CountHits(se, &counts, 1, 0)) {
        ClearError();
        return 0;
    }
    return counts.records;
}

// The first `page` hits' records, every field read with its hits marked:
// the bytes read.
size_t ReadPage(VirtualDatabase_t* db, u32 records, u32 page) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    re->SetFieldList(re, "");
    re->SetMarkupLevel(re, COOK_HITS);
    size_t bytes = 0;
    char buffer[512];
    for (u32 hit = 0; hit < std::min(records, page); ++hit) {
        se->PositionRE(se, nullptr, hit);
        for (u32 f = 0; f < re->CountFields(re); ++f) {
            re->Skipto(re, f);
            for (i32 at = 0;;) {
                const u32 n = re->recordPipe->Read(re->recordPipe, at, buffer, sizeof buffer);
                if (n == 0)
                    break;
                bytes += n;
                at += static_cast<i32>(n);
            }
        }
    }
    return bytes;
}

struct Timing {
    u32 records = 0;
    double searchMs = 0, pageMs = 0;
};

// The statement searched and its first page read, `runs` times after one
// warm-up: the medians. Each run searches a statement of its own (the
// statement less a word no record holds), so that neither road's kept
// searches answer it.
Timing Measure(VirtualDatabase_t* db, const char* statement, int runs, u32 page) {
    static int fresh = 0;
    Timing t;
    std::vector<double> searches, pages;
    for (int run = 0; run <= runs; ++run) {
        const std::string own =
            std::string("NOT(") + statement + ",\"QQZX" + std::to_string(++fresh) + "\")";
        auto start = std::chrono::steady_clock::now();
        t.records = Count(db, own.c_str());
        const double search = MillisecondsSince(start);
        start = std::chrono::steady_clock::now();
        bench::Keep(ReadPage(db, t.records, page));
        const double read = MillisecondsSince(start);
        if (run == 0)
            continue;
        searches.push_back(search);
        pages.push_back(read);
    }
    t.searchMs = bench::Median(searches);
    t.pageMs = bench::Median(pages);
    return t;
}

// DEBN from the local database list over the volume (mapped as drive C:,
// its core resource file taken from it).
VirtualDatabase_t* OpenLocal(const std::string& volume, DBList_t** list) {
    const fs::path dir = fs::absolute(volume);
    NativeFSLoadDriveMap("");
    NativeFSMapDrive('C', dir.parent_path().c_str(), VOLUME_DRIVE_FIXED, "SYS");
    VolumeOsSetCurrentDrive('C');
    const std::string native = "C:\\" + dir.filename().string();
    NativeFSInitialize(native.c_str());
    const std::string rsc = native + "\\";
    mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
    std::memcpy(path, rsc.c_str(), rsc.size() + 1);
    NativeFSSetOverrideDirectory(path);
    *list = LocalDBListCreate(nullptr);
    if (*list == nullptr)
        return nullptr;
    (*list)->Activate(*list);
    const i32 at = (*list)->Locate(*list, "DEBN");
    return at >= 0 ? (*list)->Open(*list, static_cast<u32>(at)) : nullptr;
}

// DEBN from the remote database list of the server.
VirtualDatabase_t* OpenRemote(DBList_t** list) {
    *list = NetDBListCreate(nullptr);
    if (*list == nullptr)
        return nullptr;
    (*list)->Activate(*list);
    (*list)->Refresh(*list);
    const i32 at = (*list)->Locate(*list, "DEBN");
    return at >= 0 ? (*list)->Open(*list, static_cast<u32>(at)) : nullptr;
}

void Close(VirtualDatabase_t* db, DBList_t* list) {
    if (db != nullptr) {
        while (db->activations > 0)
            db->DeActivate(db);
        db->Destroy(db);
        mmFree(db);
    }
    if (list != nullptr) {
        while (list->activations > 0)
            list->DeActivate(list);
        list->Destroy(list);
        mmFree(list);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::PinToOneCore();
    const std::string volume = bench::Option(argc, argv, "volume", "build/sample/DEBIAN1");
    const int runs = std::max(1, std::stoi(bench::Option(argc, argv, "runs", "5")));
    const u32 page =
        static_cast<u32>(std::max(1, std::stoi(bench::Option(argc, argv, "page", "10"))));
    if (!fs::exists(fs::path(volume) / "DEBN.D")) {
        std::fprintf(stderr, "bench: no sample volume at %s (scripts/sample.sh builds it)\n",
                     volume.c_str());
        return 1;
    }
    mmInit(nullptr, nullptr);

    kvtest::FakeNeb server(kvtest::FakeNeb::Served{{fs::absolute(volume).string()}, {}, 0});
    const std::string scratch = fs::temp_directory_path().string();
    ServerAccess_t* access = NetServerAccessCreate(nullptr, nullptr, scratch.c_str());
    const std::string address = server.Address();
    const char* servers[] = {address.c_str()};
    access->SetServerList(access, servers, 1);

    DBList_t *localList = nullptr, *remoteList = nullptr;
    VirtualDatabase_t* local = OpenLocal(volume, &localList);
    VirtualDatabase_t* remote = OpenRemote(&remoteList);
    if (local == nullptr || remote == nullptr) {
        std::fprintf(stderr, "bench: DEBN did not open %s (error 0x%X)\n",
                     local == nullptr ? "locally" : "on the fake server", LastErrorCode());
        return 1;
    }
    for (VirtualDatabase_t* db : {local, remote}) {
        db->Activate(db);
        db->searchEngine->Activate(db->searchEngine);
        db->extractor->Activate(db->extractor);
    }

    std::printf(
        "DEBN (%s) locally and served by the fake NEB server on 127.0.0.1: the search and its "
        "first %u records read with hits marked; milliseconds, medians of %d warm runs\n\n",
        volume.c_str(), page, runs);
    bench::Table t(
        {"statement", "records", "search, local", "search, served", "page, local", "page, served"});
    int differ = 0;
    for (const char* statement : kStatements) {
        const Timing here = Measure(local, statement, runs, page);
        const Timing there = Measure(remote, statement, runs, page);
        if (here.records != there.records) {
            ++differ;
            std::fprintf(stderr, "bench: %s counts %u locally, %u served\n", statement,
                         here.records, there.records);
        }
        t.Add({std::string("`") + statement + "`", std::to_string(here.records),
               bench::Fixed(here.searchMs, 2), bench::Fixed(there.searchMs, 2),
               bench::Fixed(here.pageMs, 2), bench::Fixed(there.pageMs, 2)});
    }
    t.Print(stdout);

    for (VirtualDatabase_t* db : {local, remote}) {
        db->extractor->DeActivate(db->extractor);
        db->searchEngine->DeActivate(db->searchEngine);
    }
    Close(local, localList);
    Close(remote, remoteList);
    ServerAccessDestroy(access);
    return differ == 0 ? 0 : 1;
}
