// The benchmark kit's fourth engine: our local search engine, driven the
// way the kit drives its anchors (see bench/kit/README.md).
//
//   bench_kitsearch build TOKENS.tsv ROOT
//       writes the volume ROOT/VOLS/KIT1 (database KITB) and the core
//       resource ROOT/RSC/vxcore.rsc from the tokenised corpus;
//   bench_kitsearch query ROOT STATEMENTS.tsv REPEAT
//       opens KITB through the local database list, turns every statement
//       into engine form with the database's find parser and counts it with
//       the local search engine: once untimed, then REPEAT timed runs.
//
// TOKENS.tsv, one record a line, written by run_lorvanex.py from the kit's
// own text rules:  id PY TI AU SO AB KW  (tab-separated); a text field holds
// its sentences as "word word word." joined by blanks, stopwords already
// dropped, so the volume builder's words and sentences are the kit's.
//
// STATEMENTS.tsv:  qid kind text, kind "cmd" (a statement of the command
// language, parsed here), "eng" (engine form as it stands) or "unsupported"
// (text is the reason).
//
// Output: the kit's runner protocol on stdout (qid, count, microseconds of
// the warm runs; "info" lines); on stderr one line per query with its engine
// form, the engine's "broadened" flag and the tree it ran (after its
// rewrites); with KV_KIT_RECORDS=1 in the environment the line ends with
// "records " and a hash of the records found, in hit order (untimed: each
// hit is positioned and read), so that two builds can be held to the same
// records and not only to the same count. A timed run is SetSearch of the
// engine form and CountHits, from an engine whose search was ended and a
// search cache emptied of results (otherwise the second run would answer
// from the cached result of the first); the dictionary and the files stay
// warm, as the anchors' own caches do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include "core/dbfiles/rehandle.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/findparse.h"
#include "core/search/localse.h"
#include "core/search/searchcache.h"
#include "core/search/seobject.h"
#include "tools/volbuild/volbuild.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCode = "KITB";
constexpr const char* kLabel = "KIT1";
// The kit's text fields and PY, with their field numbers.
constexpr const char* kFields[] = {"TI", "AU", "SO", "AB", "KW"};

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos)
            return out;
        at = tab + 1;
    }
}

// The database: five text fields with their own field index, PY a numeric
// field searched by ranges; no stopwords (the kit's are dropped before the text gets here, so
// they take no position); every list with positions (no record bitmaps,
// which would broaden proximity over frequent words).
volbuild::DatabaseSpec KitSpec() {
    volbuild::DatabaseSpec s;
    s.code = kCode;
    s.title = "Benchmark kit corpus";
    uint16_t number = 1;
    for (const char* name : kFields) {
        volbuild::FieldDef f;
        f.name = name;
        f.number = number++;
        f.longName = name;
        s.fields.push_back(f);
    }
    volbuild::FieldDef py;
    py.name = "PY";
    py.number = number;
    py.longName = "Year";
    py.numeric = true;
    // Ordered and searched by ranges, keyed as four-digit numbers, so that
    // the kit's ranges are comparisons (PY >= 2000) over the field index.
    py.numberRanges = true;
    py.picture = "0000";
    s.fields.push_back(py);
    s.index.inverted.layout = volbuild::InvertedLayout::kVxci;
    s.index.bitmapShare = 0;
    s.keepTokens = false;
    return s;
}

int Build(const std::string& tokens, const std::string& root) {
    volbuild::DatabaseSpec spec = KitSpec();
    std::ifstream in(tokens);
    if (!in) {
        std::fprintf(stderr, "bench_kitsearch: cannot read %s\n", tokens.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols = SplitTabs(line);
        if (cols.size() != 7) {
            std::fprintf(stderr, "bench_kitsearch: bad tokens line: %.60s\n", line.c_str());
            return 1;
        }
        volbuild::RecordSpec rec;
        for (size_t i = 0; i < 5; ++i) {
            if (!cols[2 + i].empty())
                rec.values.push_back({kFields[i], cols[2 + i]});
        }
        rec.values.push_back({"PY", cols[1]});
        spec.records.push_back(std::move(rec));
    }
    const auto read = std::chrono::steady_clock::now();
    volbuild::VolumeSpec v;
    v.label = kLabel;
    v.databases.push_back(std::move(spec));
    fs::remove_all(fs::path(root) / "VOLS");
    volbuild::BuildVolume((fs::path(root) / "VOLS" / kLabel).string(), v);
    fs::create_directories(fs::path(root) / "RSC");
    volbuild::WriteFile((fs::path(root) / "RSC" / "vxcore.rsc").string(),
                        volbuild::CoreResourceImage());
    const auto done = std::chrono::steady_clock::now();
    auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("info\tvolume_read_seconds\t%.1f\ninfo\tvolume_write_seconds\t%.1f\n",
                seconds(start, read), seconds(read, done));
    return 0;
}

// The local database list over ROOT\VOLS\*, ROOT as drive C:, and KITB
// opened through it.
struct OpenDatabase {
    DBList_t* list = nullptr;
    VirtualDatabase_t* db = nullptr;
    UIParserObject_t* parser = nullptr;

    bool Open(const std::string& root) {
        // The root as drive C: (the drive map natively, its own path on Windows).
#if defined(_WIN32)
        const std::string native = root + "\\";
#else
        NativeFSLoadDriveMap("");
        NativeFSMapDrive('C', root.c_str(), VOLUME_DRIVE_FIXED, "SYS");
        VolumeOsSetCurrentDrive('C');
        const std::string native = "C:\\";
#endif
        NativeFSInitialize((native + "VOLS\\*").c_str());
        const std::string rsc = native + "RSC\\";
        mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
        std::memcpy(path, rsc.c_str(), rsc.size() + 1);
        NativeFSSetOverrideDirectory(path);
        list = LocalDBListCreate(nullptr);
        if (!list)
            return false;
        list->Activate(list);
        const i32 index = list->Locate(list, kCode);
        db = index >= 0 ? list->Open(list, static_cast<u32>(index)) : nullptr;
        list->DeActivate(list);
        if (!db)
            return false;
        db->Activate(db);
        if (!db->searchEngine)
            return false;
        db->searchEngine->Activate(db->searchEngine);
        db->extractor->Activate(db->extractor);
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(db, &seam);
        parser = UIFindParserCreate(&seam, 0, 1);
        FindParserActivate(parser);
        return true;
    }

    ~OpenDatabase() {
        if (parser) {
            FindParserDestroy(parser);
            mmFree(parser);
        }
        if (db) {
            db->searchEngine->DeActivate(db->searchEngine);
            db->extractor->DeActivate(db->extractor);
            db->DeActivate(db);
            db->Destroy(db);
            mmFree(db);
        }
        if (list) {
            list->Destroy(list);
            mmFree(list);
        }
        NativeFSTerminate();
    }

    // The engine form of a statement; "" with the parse error in *why.
    std::string Form(const std::string& statement, std::string* why) {
        UIParserError_t e{};
        if (!FindParserParse(parser, statement.c_str(), &e)) {
            *why = "parse error " + std::to_string(e.code) + " at " + std::to_string(e.offset);
            return "";
        }
        if (FindParserCountSearchElements(parser) != 1) {
            *why = "not one statement";
            return "";
        }
        UIParserResult_t r{};
        FindParserSkiptoElement(parser, 0, &r);
        std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        return form;
    }
};

// Ends the engine's search and drops the results the search cache keeps,
// so that the next count evaluates the statement again.
void ForgetSearch(SearchEngineObject_t* se) {
    se->SetSearch(se, "");
    SearchCacheCreate();
    SearchCacheDestroy();  // not the last creation: drops unlocked results only
}

// Counts the engine form; false with the error pending when the engine
// refuses it.
bool Count(SearchEngineObject_t* se, const std::string& form, HitCount_t* counts) {
    se->SetSearch(se, form.c_str());
    *counts = HitCount_t{};
    return se->CountHits(se, counts, 1, 0) == 1 && LastErrorCode() <= ERR_WARNING;
}

// FNV-1a over "code:record," of every hit in hit order (as the differential
// search test hashes its answers); "positioning failed at N" when a hit
// cannot be reached.
std::string RecordsHash(SearchEngineObject_t* se, RecordExtractorObject_t* re, u32 records) {
    u64 hash = 0xCBF29CE484222325;
    for (u32 n = 0; n < records; ++n) {
        if (se->PositionRE(se, nullptr, n) != 1) {
            ClearError();
            return "positioning failed at " + std::to_string(n);
        }
        RERecord_t r;
        RERecordInit(&r);
        re->GetRERecord(re, &r, nullptr);
        const std::string key =
            std::string(r.databaseCode) + ":" + std::to_string(r.recordNumber) + ",";
        RERecordRelease(&r);
        for (char c : key)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

int Query(const std::string& root, const std::string& statements, int repeat) {
    std::ifstream in(statements);
    if (!in) {
        std::fprintf(stderr, "bench_kitsearch: cannot read %s\n", statements.c_str());
        return 1;
    }
    OpenDatabase kit;
    if (!kit.Open(root)) {
        std::fprintf(stderr, "bench_kitsearch: %s does not open (error 0x%X: %s)\n", kCode,
                     LastErrorCode(), LastErrorMsg());
        return 1;
    }
    SearchEngineObject_t* se = kit.db->searchEngine;
    const char* listRecords = std::getenv("KV_KIT_RECORDS");
    const bool hashRecords = listRecords && std::strcmp(listRecords, "1") == 0;
    std::printf(
        "info\tlorvanex_timing\tSetSearch+CountHits, search cache emptied before each run\n");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols = SplitTabs(line);
        if (cols.size() != 3)
            continue;
        const std::string& qid = cols[0];
        std::string form = cols[2], why;
        if (cols[1] == "unsupported") {
            std::printf("%s\tUNSUPPORTED\t%s\n", qid.c_str(), cols[2].c_str());
            continue;
        }
        if (cols[1] == "cmd")
            form = kit.Form(cols[2], &why);
        if (form.empty()) {
            std::printf("%s\tUNSUPPORTED\t%s\n", qid.c_str(), why.c_str());
            ClearError();
            continue;
        }
        ForgetSearch(se);
        HitCount_t first{};
        if (!Count(se, form, &first)) {
            std::printf("%s\tUNSUPPORTED\tengine error 0x%X\n", qid.c_str(), LastErrorCode());
            std::fprintf(stderr, "%s\t%s\terror 0x%X %s\n", qid.c_str(), form.c_str(),
                         LastErrorCode(), LastErrorMsg());
            ClearError();
            continue;
        }
        std::vector<long long> times;
        for (int i = 0; i < repeat; ++i) {
            ForgetSearch(se);
            HitCount_t c{};
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = Count(se, form, &c);
            const auto t1 = std::chrono::steady_clock::now();
            if (!ok || c.records != first.records) {
                std::fprintf(stderr, "%s: run %d counted %u, first %u\n", qid.c_str(), i, c.records,
                             first.records);
                return 1;
            }
            times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
        }
        std::ostringstream ts;
        for (size_t i = 0; i < times.size(); ++i)
            ts << (i ? "," : "") << times[i];
        std::printf("%s\t%u\t%s\n", qid.c_str(), first.records, ts.str().c_str());
        std::fflush(stdout);
        const std::string tree = LocalSELastTreeForTests();
        std::string records;
        if (hashRecords) {
            ForgetSearch(se);
            HitCount_t again{};
            records = Count(se, form, &again)
                          ? "\trecords " + RecordsHash(se, kit.db->extractor, again.records)
                          : "\trecords not counted";
            ClearError();
        }
        std::fprintf(stderr, "%s\t%s\tbroadened %u\toccurrences %u\ttree %s%s\n", qid.c_str(),
                     form.c_str(), first.broadened, first.occurrences, tree.c_str(),
                     records.c_str());
    }
    ForgetSearch(se);
#if !defined(_WIN32)
    // The process's own peak, beside the runner's (keep_index.py's), which
    // may be the Python wrapper's.
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        std::printf("info\tpeak_resident_kb\t%ld\n", usage.ru_maxrss);
#endif
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    mmInit(nullptr, nullptr);
    try {
        if (cmd == "build" && argc == 4)
            return Build(argv[2], argv[3]);
        if (cmd == "query" && argc == 5)
            return Query(argv[2], argv[3], std::max(0, std::atoi(argv[4])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_kitsearch: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: bench_kitsearch build TOKENS.tsv ROOT\n"
                 "       bench_kitsearch query ROOT STATEMENTS.tsv REPEAT\n");
    return 2;
}
