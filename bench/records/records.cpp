// Records of a search at LARGE, read through the object layer and straight
// through the core: TI and AB of the first hits of HEART.
//
//   object layer, in order     core_Search and core_Record, hit after hit
//   object layer, interleaved  the same, taking turns field by field with a
//                              second search (LUNG) of the same database,
//                              which moves the shared engine and extractor
//   core                       the engine's PositionRE and the extractor's
//                              fields and record pipe, hit after hit
//
// Records per second, medians of warm runs, one core. An engine that cannot
// position two searches in turn gives "—" for the interleaved reads.
//
//   bench_records [--runs=5] [--hits=2000] [--dir=DIRECTORY]
//
// Without --dir LARGE is written into a fresh temporary directory and
// removed at the end; a directory given is kept and used again.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench/support/bench.h"
#include "core/dbfiles/cooker.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/localdb.h"
#include "core/runtime/error.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/localse.h"
#include "tools/volbuild/volbuild.h"
#include "wrap/dblist.h"
#include "wrap/environment.h"
#include "wrap/record.h"
#include "wrap/search.h"

namespace {

namespace fs = std::filesystem;

// Bytes read, so that no read is optimised away.
unsigned long long bytes_read = 0;

void ReadField(core_Record& record, const char* name) {
    bytes_read += record.Skipto(name).GetAll().GetSize();
}

// Hits per second through the object layer, in order.
double InOrder(core_Database* db, unsigned hits) {
    core_Search search(db, prString("heart"), prString());
    search.SetFieldList(prString("TI,AB"));
    search.SetMarkupLevel(COOK_HITS);
    const unsigned n = static_cast<unsigned>(std::min<unsigned long>(hits, search.CountRecords()));
    const uint64_t start = bench::NowNs();
    for (unsigned i = 0; i < n; ++i) {
        core_Record& record = search[i];
        ReadField(record, "TI");
        ReadField(record, "AB");
    }
    return n * 1e9 / static_cast<double>(bench::NowNs() - start);
}

// The same, taking turns with a second search; -1 when the engine cannot.
double Interleaved(core_Database* db, unsigned hits) {
    core_Search heart(db, prString("heart"), prString());
    core_Search lung(db, prString("lung"), prString());
    heart.SetFieldList(prString("TI,AB"));
    lung.SetFieldList(prString("AB,TI"));
    heart.SetMarkupLevel(COOK_HITS);
    const unsigned long both = std::min(heart.CountRecords(), lung.CountRecords());
    const unsigned n = static_cast<unsigned>(std::min<unsigned long>(hits, both));
    const uint64_t start = bench::NowNs();
    for (unsigned i = 0; i < n; ++i) {
        core_Record a(heart[i]);
        core_Record b(lung[i]);
        ReadField(a, "TI");
        ReadField(b, "AB");
        ReadField(a, "AB");
        ReadField(b, "TI");
        if (a.GetRecordNumber() == core_RecordField::kNoValue)
            return -1;
    }
    return n * 1e9 / static_cast<double>(bench::NowNs() - start);
}

// The cooked text of the extractor's field i.
void ReadCoreField(RecordExtractorObject_t* re, u32 i) {
    re->Skipto(re, i);
    char buffer[512];
    for (i32 at = 0;;) {
        const u32 n = re->recordPipe->Read(re->recordPipe, at, buffer, sizeof buffer);
        if (n == 0)
            break;
        bytes_read += n;
        at += static_cast<i32>(n);
    }
}

// The same reads straight through the core.
double Core(core_Database* db, unsigned hits) {
    VirtualDatabase_t* core = db->GetCoreObject();
    SearchEngineObject_t* se = core->searchEngine;
    RecordExtractorObject_t* re = core->extractor;
    se->SetSearch(se, "heart");
    HitCount_t counts{};
    se->CountHits(se, &counts, 1, 0);
    const unsigned n = std::min(hits, counts.records);
    re->SetFieldList(re, "TI,AB");
    re->SetMarkupLevel(re, COOK_HITS);
    const uint64_t start = bench::NowNs();
    for (unsigned i = 0; i < n; ++i) {
        se->PositionRE(se, nullptr, i);
        for (u32 f = 0; f < re->CountFields(re); ++f)
            ReadCoreField(re, f);
    }
    const double rate = n * 1e9 / static_cast<double>(bench::NowNs() - start);
    core_Record::ClearContext(db);  // the extractor was moved behind the contexts' backs
    return rate;
}

// The directory as drive C: (the drive map natively, its own drive on
// Windows); answers the directory's path as the core names it.
std::string MapDirectory(const std::string& dir) {
#if defined(_WIN32)
    return dir + "\\";
#else
    NativeFSLoadDriveMap("");
    NativeFSMapDrive('C', dir.c_str(), VOLUME_DRIVE_FIXED, "SYS");
    VolumeOsSetCurrentDrive('C');
    return "C:\\";
#endif
}

}  // namespace

int main(int argc, char** argv) {
    bench::PinToOneCore();
    const int runs = std::max(1, std::stoi(bench::Option(argc, argv, "runs", "5")));
    const unsigned hits =
        static_cast<unsigned>(std::max(1, std::stoi(bench::Option(argc, argv, "hits", "2000"))));
    std::string dir = bench::Option(argc, argv, "dir", "");
    const bool temporary = dir.empty();
    if (temporary) {
        dir = (fs::temp_directory_path() /
               ("kv_bench_records_" + std::to_string(std::random_device{}())))
                  .string();
    }
    const fs::path volume = fs::path(dir) / "VOLS" / "LARGE1";
    if (!fs::exists(volume / "LRGE.T0"))
        volbuild::BuildLarge(volume.string(), volbuild::LargeOptions{});
    // The core resource file, in a directory the environment overrides with.
    fs::create_directories(fs::path(dir) / "RSC");
    volbuild::WriteFile((fs::path(dir) / "RSC" / "vxcore.rsc").string(),
                        volbuild::CoreResourceImage());

    double inOrder = -1, interleaved = -1, direct = -1;
    {
        core_Environment env(nullptr, nullptr, nullptr, 0);
        const std::string root = MapDirectory(dir);
        const std::string volumes = root + "VOLS\\*";
        env.SetNativeVolpath(volumes.c_str());
        env.Start();
        prStringArray overrides;
        overrides.Add(prString((root + "RSC").c_str()));
        env.SetOverrides(overrides);
        core_LocalDBList list(*env.GetConfiguration(), 0);
        list.Refresh();
        std::unique_ptr<core_Database> db(list.CreateDB("LRGE"));
        if (!db) {
            std::fprintf(stderr, "bench: LRGE does not open (error 0x%X)\n", LastErrorCode());
            return 1;
        }
        inOrder = bench::MedianOf(runs, [&] { return InOrder(db.get(), hits); });
        interleaved = bench::MedianOf(runs, [&] { return Interleaved(db.get(), hits); });
        direct = bench::MedianOf(runs, [&] { return Core(db.get(), hits); });
        ClearError();
    }
    bench::Keep(bytes_read);

    std::printf(
        "LARGE, TI and AB of the first %u hits of HEART; records per second, medians of %d "
        "warm runs, one core\n\n",
        hits, runs);
    bench::Table t({"reads", "records/s", "time over the core's"});
    auto over = [&](double rate) {
        return rate > 0 && direct > 0 ? bench::Fixed(direct / rate, 2) : bench::Fixed(-1, 2);
    };
    t.Add({"object layer, in order", bench::Fixed(inOrder, 0), over(inOrder)});
    t.Add({"object layer, interleaved with a second search", bench::Fixed(interleaved, 0),
           over(interleaved)});
    t.Add({"core engine and extractor", bench::Fixed(direct, 0), "1.00"});
    t.Print(stdout);

    if (temporary) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    return 0;
}
