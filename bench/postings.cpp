// Posting decoders and dictionary look-ups at LARGE: writes the LARGE
// database in both inverted layouts with the volume builder and prints, for
// each layout, what the search engine's inner loops cost. Every run of a
// measurement also times a plain delta-decoding loop (16-bit deltas summed
// into 32-bit values) just before it, and the table gives the median time
// and, in brackets, the median ratio to that loop, which holds on a noisy
// machine where the times do not. Medians of repeated warm runs, one core.
//
//   bench_postings [--runs=7] [--dir=DIRECTORY] [--only=GROUP] [--stride=N]
//                  [--records=N]
//
// Without --dir the databases are written into a fresh temporary directory
// and removed at the end; a directory given is kept, and a later run over it
// uses the databases again. --only measures one group (decode, bitmaps,
// skip, lookup, and) and --stride one SkipTo stride, for profiling.
// --records writes a smaller LARGE (the test command's smoke run: the
// program runs through, its figures mean nothing).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench.h"
#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/invert.h"
#include "core/dbfiles/localfields.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/volbuild.h"

namespace {

using volbuild::InvertedLayout;
using Settings = std::vector<std::pair<std::string, std::string>>;

// One list of the term index.
struct ListInfo {
    std::string term;
    u32 offset = 0;
    u32 occurrences = 0;
    bool bitmap = false;
};

// A time and its ratio to the plain loop (negative: not measured).
struct Measure {
    double ns = -1;
    double ratio = -1;
};

struct Results {
    double plainLoop = -1;  // ns per value
    Measure longLists;      // ns per posting, Next
    Measure longListsStep;  // ns per posting, InvertStep
    Measure bitmaps;        // ns per record of the range
    Measure mediumLists;    // ns per posting
    Measure skip[4];        // ns per SkipTo
    Measure lookupPresent;  // ns per look-up
    Measure lookupAbsent;
    double readsPerLookup = -1;  // native reads per look-up, warm
    Measure andQuery;            // ns per query
    u32 andHits = 0;
};

constexpr u32 kStrides[4] = {1, 10, 100, 1000};

// The plain loop every measurement is compared with.
class PlainLoop {
  public:
    explicit PlainLoop(size_t n) : deltas_(n), out_(n) {
        std::mt19937 rng(1);
        for (auto& d : deltas_) {
            d = static_cast<uint16_t>(rng() % 4);
        }
    }
    // ns per value over n values.
    double Run(size_t n) {
        n = std::min(n, deltas_.size());
        const uint64_t start = bench::NowNs();
        u32 value = 0;
        for (size_t i = 0; i < n; ++i) {
            value += deltas_[i];
            out_[i] = value;
        }
        bench::Keep(out_[n - 1]);
        return static_cast<double>(bench::NowNs() - start) / static_cast<double>(n);
    }
    size_t Size() const { return deltas_.size(); }

  private:
    std::vector<uint16_t> deltas_;
    std::vector<u32> out_;
};

class LayoutBench {
  public:
    LayoutBench(const std::string& dir, const Settings& settings, int runs, std::string only,
                u32 stride)
        : dir_(dir), only_(std::move(only)), runs_(runs), stride_(stride), plain_(1 << 18) {
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
        for (const auto& [tag, value] : settings) {
            Store(tag.c_str(), value);
        }
        Store("L01", "LRGE");
        Store(":17", dir + "/LRGE.D");
        Store(":18", dir + "/LRGE.V");
        Store(":19", dir + "/LRGE.I0");
        Store(":51", dir + "/LRGE.DFF");
        LocalLoadNewFeatureFile(config_);
        table_ = LocalNewFieldTableCreate(config_);
        access_ = InvertAccessCreate(config_);
        ReadLists();
    }
    ~LayoutBench() {
        auto* a = static_cast<InvertAccessObject_t*>(access_);
        a->Destroy(a);
        mmFree(access_);
        auto* t = static_cast<FieldTableObject_t*>(table_);
        t->Destroy(t);
        mmFree(table_);
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
    }

    Results Run() {
        Results r;
        std::vector<ListInfo> positions, bitmaps, medium;
        for (const ListInfo& l : lists_) {
            (l.bitmap ? bitmaps : positions).push_back(l);
            if (!l.bitmap && l.occurrences >= 5000 && l.occurrences <= 7000) {
                medium.push_back(l);
            }
        }
        std::sort(positions.begin(), positions.end(), [](const ListInfo& a, const ListInfo& b) {
            return a.occurrences > b.occurrences;
        });
        positions.resize(std::min<size_t>(positions.size(), 20));
        medium.resize(std::min<size_t>(medium.size(), 20));

        r.plainLoop = bench::MedianOf(runs_, [&] { return plain_.Run(plain_.Size()); });
        if (Wanted("decode")) {
            r.longLists = DecodeLists(positions, false);
            r.longListsStep = DecodeLists(positions, true);
            r.mediumLists = DecodeLists(medium, false);
        }
        if (!bitmaps.empty() && Wanted("bitmaps")) {
            r.bitmaps = DecodeBitmaps(bitmaps);
        }
        for (int i = 0; i < 4 && Wanted("skip"); ++i) {
            if (stride_ == 0 || stride_ == kStrides[i]) {
                r.skip[i] = SkipLists(positions, kStrides[i]);
            }
        }
        if (Wanted("lookup")) {
            LookUps(&r);
        }
        if (Wanted("and")) {
            AndQuery(&r);
        }
        return r;
    }

  private:
    bool Wanted(const char* group) const { return only_.empty() || only_ == group; }

    void Store(const char* tag, const std::string& value) {
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }
    InvertAccessObject_t* Access() { return static_cast<InvertAccessObject_t*>(access_); }
    void Create(InvertObject_t* l, u32 offset) {
        Access()->CreateDecoder(Access(), l, 0, offset, 0, 0, nullptr, 0, 2048, 2);
    }

    // Runs measure() (answering ns and the number of units) once to warm
    // up, then runs_ times, each beside the plain loop over as many values.
    template <class F>
    Measure Paired(F&& measure) {
        measure();
        std::vector<double> ns, ratio;
        for (int i = 0; i < runs_; ++i) {
            const auto [total, units] = measure();
            const double plain = plain_.Run(static_cast<size_t>(units));
            ns.push_back(total / units);
            ratio.push_back(total / units / plain);
        }
        return {bench::Median(ns), bench::Median(ratio)};
    }

    // Every list of the term index, with its type read from the file.
    void ReadLists() {
        std::ifstream file(dir_ + "/LRGE.I0", std::ios::binary | std::ios::ate);
        std::string inverted(static_cast<size_t>(file.tellg()), '\0');
        file.seekg(0);
        file.read(inverted.data(), static_cast<std::streamsize>(inverted.size()));
        StndBtreeObject_t bt;
        StndBtreePtrCreate(&bt, ConfigGetStringValue(config_, ":17", ""), BTREE_KIND_TERM);
        bt.Activate(&bt);
        BtreeEntry_t e{};
        for (int ok = bt.First(&bt, &e); ok; ok = bt.Next(&bt, &e)) {
            const u8* v = e.value;
            const u32 kind = v[1] >> 4;
            if (kind == 9 || kind == 10) {
                inline_.push_back(e.key);
                continue;
            }
            ListInfo l;
            l.term = e.key;
            l.offset = (static_cast<u32>(v[1]) << 24 | static_cast<u32>(v[2]) << 16 |
                        static_cast<u32>(v[3]) << 8 | v[4]) &
                       0x7FFFFFFF;
            const u32 records = static_cast<u32>(v[8] >> 7) << 20 | static_cast<u32>(v[5]) << 12 |
                                static_cast<u32>(v[6]) << 4 | v[7] >> 4;
            l.occurrences = records + (static_cast<u32>(v[8] & 0x7F) << 16 |
                                       static_cast<u32>(v[9]) << 8 | v[10]);
            const u8 type = l.offset < inverted.size() ? static_cast<u8>(inverted[l.offset]) : 0;
            l.bitmap = Access()->newLayout && (type & 0x7F) == 3;
            lists_.push_back(l);
        }
        bt.DeActivate(&bt);
        bt.Destroy(&bt);
    }

    // Decodes the lists whole; ns per posting.
    Measure DecodeLists(const std::vector<ListInfo>& lists, bool inlineStep) {
        if (lists.empty()) {
            return {};
        }
        return Paired([&] {
            u64 postings = 0;
            const uint64_t start = bench::NowNs();
            for (const ListInfo& info : lists) {
                InvertObject_t l;
                Create(&l, info.offset);
                u32 sum = 0, count = 0;
                if (inlineStep) {
                    for (InvertStep(&l); l.record != INVERT_END; InvertStep(&l)) {
                        sum += l.word;
                        ++count;
                    }
                } else {
                    for (l.Next(&l); l.record != INVERT_END; l.Next(&l)) {
                        sum += l.word;
                        ++count;
                    }
                }
                bench::KeepValue(sum);
                postings += count;
                l.Destroy(&l);
            }
            return std::make_pair(static_cast<double>(bench::NowNs() - start),
                                  static_cast<double>(postings));
        });
    }

    // Decodes the bitmaps whole; ns per record of the range (D54 to D53).
    Measure DecodeBitmaps(const std::vector<ListInfo>& lists) {
        const double range = static_cast<double>(ConfigGetNumericValue(config_, "D53", 0) -
                                                 ConfigGetNumericValue(config_, "D54", 0) + 1);
        return Paired([&] {
            const uint64_t start = bench::NowNs();
            for (const ListInfo& info : lists) {
                InvertObject_t l;
                Create(&l, info.offset);
                u32 sum = 0;
                for (InvertStep(&l); l.record != INVERT_END; InvertStep(&l)) {
                    sum += l.record;
                }
                bench::KeepValue(sum);
                l.Destroy(&l);
            }
            return std::make_pair(static_cast<double>(bench::NowNs() - start),
                                  range * static_cast<double>(lists.size()));
        });
    }

    // Skips through the lists by the stride; ns per SkipTo.
    Measure SkipLists(const std::vector<ListInfo>& lists, u32 stride) {
        return Paired([&] {
            u64 calls = 0;
            const uint64_t start = bench::NowNs();
            for (const ListInfo& info : lists) {
                InvertObject_t l;
                Create(&l, info.offset);
                l.Next(&l);
                u32 target = l.record, count = 0;
                while (l.record != INVERT_END) {
                    target += stride;
                    l.SkipTo(&l, target, 0);
                    ++count;
                }
                calls += count;
                l.Destroy(&l);
            }
            return std::make_pair(static_cast<double>(bench::NowNs() - start),
                                  static_cast<double>(calls));
        });
    }

    // A search dictionary over the term index: SetPattern and GetWord of
    // present terms (lists and inline postings) and of absent ones.
    void LookUps(Results* r) {
        mmHandle handle =
            LocalDCCreate(static_cast<FieldTableObject_t*>(table_), config_, access_, nullptr, 0);
        auto* dc = static_cast<DCObject_t*>(handle);
        dc->Activate(dc);
        std::vector<std::string> all = inline_, present, absent;
        for (const ListInfo& l : lists_) {
            all.push_back(l.term);
        }
        std::mt19937 rng(7);
        for (int i = 0; i < 2000; ++i) {
            const std::string& t = all[rng() % all.size()];
            present.push_back(t);
            absent.push_back(t.substr(0, t.size() - 1) + "QZ");
        }
        DictWord_t word;
        auto run = [&](const std::vector<std::string>& terms, u32 expected) {
            return Paired([&] {
                u32 wrong = 0;
                const uint64_t start = bench::NowNs();
                for (const std::string& t : terms) {
                    dc->SetPattern(dc, t.c_str(), "");
                    wrong += dc->GetWord(dc, &word) != expected;
                }
                const double ns = static_cast<double>(bench::NowNs() - start);
                if (wrong) {
                    std::fprintf(stderr, "bench: %u look-ups answered wrongly\n", wrong);
                }
                return std::make_pair(ns, static_cast<double>(terms.size()));
            });
        };
        r->lookupPresent = run(present, DC_STATUS_OK);
        r->lookupAbsent = run(absent, DC_STATUS_AFTER);
        const u32 before = VXFileNativeReadCount();
        for (const std::string& t : present) {
            dc->SetPattern(dc, t.c_str(), "");
        }
        for (const std::string& t : absent) {
            dc->SetPattern(dc, t.c_str(), "");
        }
        r->readsPerLookup = static_cast<double>(VXFileNativeReadCount() - before) /
                            static_cast<double>(present.size() + absent.size());
        dc->DeActivate(dc);
        dc->Destroy(dc);
        mmFree(handle);
    }

    // The AND of HEART and LUNG by leapfrogging SkipTo, record by record,
    // decoders created inside the time.
    void AndQuery(Results* r) {
        const ListInfo* a = nullptr;
        const ListInfo* b = nullptr;
        for (const ListInfo& l : lists_) {
            a = l.term == "HEART" ? &l : a;
            b = l.term == "LUNG" ? &l : b;
        }
        if (!a || !b) {
            return;
        }
        r->andQuery = Paired([&] {
            const uint64_t start = bench::NowNs();
            InvertObject_t x, y;
            Create(&x, a->offset);
            Create(&y, b->offset);
            x.Next(&x);
            y.Next(&y);
            u32 hits = 0;
            while (x.record != INVERT_END && y.record != INVERT_END) {
                if (x.record < y.record) {
                    x.SkipTo(&x, y.record, 0);
                } else if (y.record < x.record) {
                    y.SkipTo(&y, x.record, 0);
                } else {
                    ++hits;
                    const u32 next = x.record + 1;
                    x.SkipTo(&x, next, 0);
                    y.SkipTo(&y, next, 0);
                }
            }
            x.Destroy(&x);
            y.Destroy(&y);
            r->andHits = hits;
            return std::make_pair(static_cast<double>(bench::NowNs() - start), 1.0);
        });
    }

    std::string dir_;
    std::string only_;
    int runs_;
    u32 stride_;  // the one stride to measure, 0 for all
    PlainLoop plain_;
    ConfigObject_t* config_ = nullptr;
    mmHandle table_ = nullptr;
    mmHandle access_ = nullptr;
    std::vector<ListInfo> lists_;
    std::vector<std::string> inline_;
};

// A time with its ratio to the plain loop, in the unit asked for.
std::string Cell(const Measure& m, double unit = 1) {
    if (m.ns < 0) {
        return "—";
    }
    const double v = m.ns / unit;
    return bench::Fixed(v, v < 10 ? 2 : (v < 100 ? 1 : 0)) + " (" +
           bench::Fixed(m.ratio, m.ratio < 100 ? 1 : 0) + "×)";
}

// The database of the layout in the directory: written by the volume
// builder (records: 0 for LARGE's own count), or found there from an
// earlier run (its settings kept beside it).
Settings BuildOrReuse(const std::string& dir, InvertedLayout layout, u32 records) {
    Settings settings;
    const std::string kept = dir + "/settings.txt";
    std::ifstream in(kept);
    for (std::string tag, value; in >> tag >> value;) {
        settings.push_back({tag, value});
    }
    if (!settings.empty()) {
        return settings;
    }
    volbuild::LargeOptions opt;
    opt.layout = layout;
    opt.recordRangeItems = true;
    if (records > 0) {
        opt.records = records;
    }
    std::fprintf(stderr, "bench: writing LARGE into %s\n", dir.c_str());
    settings = volbuild::BuildLarge(dir, opt).databases[0].settings;
    std::ofstream out(kept);
    for (const auto& [tag, value] : settings) {
        out << tag << " " << value << "\n";
    }
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PinToOneCore();
    const int runs = std::max(1, std::stoi(bench::Option(argc, argv, "runs", "7")));
    const std::string only = bench::Option(argc, argv, "only", "");
    const u32 stride = static_cast<u32>(std::stoul(bench::Option(argc, argv, "stride", "0")));
    const u32 records = static_cast<u32>(std::stoul(bench::Option(argc, argv, "records", "0")));
    std::string dir = bench::Option(argc, argv, "dir", "");
    const bool temporary = dir.empty();
    if (temporary) {
        dir = (std::filesystem::temp_directory_path() /
               ("kv_bench_postings_" + std::to_string(std::random_device{}())))
                  .string();
    }
    mmInit(nullptr, nullptr);

    Results results[2];  // old layout, VXCI
    for (InvertedLayout layout : {InvertedLayout::kOld, InvertedLayout::kVxci}) {
        const bool old = layout == InvertedLayout::kOld;
        const std::string sub = dir + (old ? "/old" : "/vxci");
        LayoutBench b(sub, BuildOrReuse(sub, layout, records), runs, only, stride);
        results[old ? 0 : 1] = b.Run();
        if (LastErrorCode() != 0) {
            std::fprintf(stderr, "bench: error 0x%X pending\n", LastErrorCode());
            ClearError();
        }
    }

    const std::string database =
        records > 0 ? "LARGE cut to " + std::to_string(records) + " records" : "LARGE";
    std::printf(
        "%s, medians of %d warm runs, one core; in brackets the time over the plain "
        "loop's per value, measured beside it\n\n",
        database.c_str(), runs);
    bench::Table t({"operation", "old layout", "VXCI"});
    auto row = [&](const std::string& name, Measure Results::*field, double unit = 1) {
        t.Add({name, Cell(results[0].*field, unit), Cell(results[1].*field, unit)});
    };
    t.Add({"plain delta-decoding loop (ns/value)", bench::Fixed(results[0].plainLoop, 2),
           bench::Fixed(results[1].plainLoop, 2)});
    row("decode a whole list, 20 longest position lists, Next (ns/posting)", &Results::longLists);
    row("— the same, InvertStep (ns/posting)", &Results::longListsStep);
    row("— record bitmaps (ns per record of the range)", &Results::bitmaps);
    row("— position lists of 5-7K postings, Next (ns/posting)", &Results::mediumLists);
    for (int i = 0; i < 4; ++i) {
        t.Add({"SkipTo, stride " + std::to_string(kStrides[i]) + " records (ns)",
               Cell(results[0].skip[i]), Cell(results[1].skip[i])});
    }
    row("dictionary look-up, present (µs)", &Results::lookupPresent, 1000);
    row("dictionary look-up, absent (µs)", &Results::lookupAbsent, 1000);
    t.Add({"— reads from the OS per look-up, warm", bench::Fixed(results[0].readsPerLookup, 2),
           bench::Fixed(results[1].readsPerLookup, 2)});
    row("leapfrog AND of HEART and LUNG (ms; " + std::to_string(results[1].andHits) + " hits)",
        &Results::andQuery, 1e6);
    t.Print(stdout);

    if (temporary) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return 0;
}
