// Damaged database files read through the whole core, in both inverted
// layouts: each file of MINI (the directory file and the disc list too)
// removed, emptied, zeroed page by page, cut to half, with its first byte
// flipped and with its blocks shuffled; each file of LARGE likewise, but
// with only its first and its middle page zeroed; the inverted file of
// each cut to its header; the directory file with the line break before
// its dictionary's item lost. A fixed set of statements is counted and
// positioned and records are read (every hit of MINI; hits spread over
// LARGE, and those at its start and middle); LARGE's index is browsed
// whole. Then single bytes of LARGE's files flipped at seeded places.
// Each case must either give the clean answer or fail with an error that
// names the damaged file, never a short or empty answer with no error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/testsupport/sharedlarge.h"
#include "tools/volbuild/bytes.h"
#include "tools/volbuild/postings.h"
#include "tools/volbuild/volbuild.h"

namespace damaged_files_test {

namespace fs = std::filesystem;
using Bytes = std::string;

constexpr size_t kPage = 2048;

// What the probe saw: the answer, or the first error's message.
struct Answer {
    bool failed = false;
    std::string error;
    std::vector<std::string> lines;  // counts, record numbers, field texts
};

// One kind of damage made from a good file's bytes, or the file removed.
struct Damage {
    std::string name;
    std::function<Bytes(const Bytes&)> make;
    bool remove = false;
};

Bytes ZeroPage(const Bytes& good, size_t page) {
    Bytes out = good;
    const size_t from = std::min(page * kPage, out.size());
    const size_t to = std::min(from + kPage, out.size());
    std::fill(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(to), '\0');
    return out;
}

// Swaps the first and the last block (2048 bytes, or the two halves of a
// file of one block).
Bytes ShuffleBlocks(const Bytes& good) {
    Bytes out = good;
    if (good.size() > 2 * kPage) {
        const size_t last = (good.size() / kPage - 1) * kPage;
        std::swap_ranges(out.begin(), out.begin() + kPage, out.begin() + static_cast<long>(last));
    } else {
        const size_t half = good.size() / 2;
        out = good.substr(half, half) + good.substr(0, half) + good.substr(2 * half);
    }
    return out;
}

// Every page of a small file zeroed in turn; of a large one, its first and
// its middle page.
std::vector<size_t> PagesToZero(const Bytes& good, bool everyPage) {
    const size_t pages = (good.size() + kPage - 1) / kPage;
    if (everyPage) {
        std::vector<size_t> all(pages);
        for (size_t page = 0; page < pages; ++page)
            all[page] = page;
        return all;
    }
    return pages > 1 ? std::vector<size_t>{0, pages / 2} : std::vector<size_t>{0};
}

// A directory file that lost the line break before its dictionary's item
// (the two items read as one).
Bytes JoinDictionaryLine(const Bytes& good, const std::string& code) {
    const size_t item = good.find("\n" + code + ".D ");
    return item == Bytes::npos ? good : good.substr(0, item) + good.substr(item + 1);
}

std::vector<Damage> DamagesOf(const std::string& name, const Bytes& good, bool everyPage,
                              const std::string& code) {
    std::vector<Damage> out;
    out.push_back({"removed", [](const Bytes& b) { return b; }, true});
    out.push_back({"emptied", [](const Bytes&) { return Bytes(); }});
    if (name.ends_with(".DIR")) {
        out.push_back({"line break before the dictionary lost",
                       [code](const Bytes& b) { return JoinDictionaryLine(b, code); }});
    }
    // The inverted file with its header whole and its lists gone: every
    // list the dictionary points at lies past its end.
    if (name.ends_with(".I0") && good.size() > volbuild::kInvertedHeaderSize) {
        out.push_back({"cut to its header",
                       [](const Bytes& b) { return b.substr(0, volbuild::kInvertedHeaderSize); }});
    }
    for (size_t page : PagesToZero(good, everyPage)) {
        out.push_back({"zeroed page " + std::to_string(page),
                       [page](const Bytes& b) { return ZeroPage(b, page); }});
    }
    out.push_back({"cut to half", [](const Bytes& b) { return b.substr(0, b.size() / 2); }});
    out.push_back({"first byte flipped", [](const Bytes& b) {
                       Bytes o = b;
                       if (!o.empty())
                           o[0] = static_cast<char>(o[0] ^ 0xFF);
                       return o;
                   }});
    out.push_back({"blocks shuffled", ShuffleBlocks});
    return out;
}

// Which hits of a statement a case reads: the hit's place among all, and
// whether the statement is the last one.
using HitChoice = std::function<bool(u32 hit, u32 hits, bool last)>;

// What a case does with the database: the statements it counts (and
// positions), which of their hits it reads, and whether the whole index is
// browsed first.
struct Workload {
    const char* code;
    std::vector<const char*> statements;
    HitChoice read;
    bool browse;
    std::vector<std::string> files;
};

// MINI: statements whose answers between them touch every list kind (lists,
// inline postings, a stopword) and the field index; every hit of each is
// read.
Workload MiniWorkload() {
    return {
        "MINI",
        {"heart", "lung AND cancer", "liver", "risk OR disease", "heart OR lung", "lung IN TI"},
        [](u32, u32, bool) { return true; },
        false,
        {"MINI.D", "MINI.V", "MINI.I0", "MINI.X", "MINI.T0", "MINI.DFF", "MINI1.DIR", "DISC.DBL"}};
}

// LARGE: common words, a field limit and truncations (each expands to some
// terms over a page or two of the dictionary and many lists); the first hits
// of each are read, and of the last statement, which finds nearly every
// record, one in every thousand and a run at the middle of the database
// (about a hundred and fifty records, over the first and the middle page of
// the record text).
Workload LargeWorkload() {
    return {
        "LRGE",
        {"heart AND lung AND cancer", "smith IN AU", "muro*", "verca* OR pulne*",
         "lati* NOT cancer", "heart OR lung OR cancer OR liver OR risk OR disease OR cell"},
        [](u32 hit, u32 hits, bool last) {
            return hit < 8 ||
                   (last && (hit % 1000 == 0 || (hit + 40 >= hits / 2 && hit < hits / 2 + 40)));
        },
        true,
        {"LRGE.D", "LRGE.V", "LRGE.I0", "LRGE.X", "LRGE.T0", "LRGE.DFF", "LARGE1.DIR", "DISC.DBL"}};
}

class DamagedFilesTest : public kvtest::VolumeTest {
  protected:
    // Starts the process afresh over the same scratch directory: no cached
    // block or result of an earlier case survives into the next.
    void Restart() {
        CloseAll();
        DestroyList();
        NativeFSTerminate();
        kvtest::ResetAll();
        kvtest::StartWithTexts();
        NativeSetReaperHandler(kvtest::ThrowingReaper);
        native_ = kvtest::PrepareVolumeDrive(dir_);
    }

    // Notes the pending error (if any) as the answer's failure.
    static bool Failed(Answer* a, bool stepFailed) {
        if (!stepFailed && LastErrorCode() <= ERR_WARNING)
            return false;
        a->failed = true;
        a->error = LastErrorMsg() ? LastErrorMsg() : "";
        if (a->error.empty())
            a->error = "(no message, code " + std::to_string(LastErrorCode()) + ")";
        ClearError();
        return true;
    }

    // Opens the database, browses its index when asked, runs the
    // statements, positions their hits and reads every field of the chosen
    // records.
    Answer Probe(const Workload& work) {
        Answer a;
        VirtualDatabase_t* db = OpenIfListed(work.code);
        if (Failed(&a, db == nullptr))
            return a;
        db->Activate(db);
        if (work.browse && !BrowseIndex(db->dictionary, &a)) {
            db->DeActivate(db);
            ClearError();
            return a;
        }
        db->searchEngine->Activate(db->searchEngine);
        db->extractor->Activate(db->extractor);
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(db, &seam);
        UIParserObject_t* parser = UIFindParserCreate(&seam, 0, 1);
        FindParserActivate(parser);
        for (const char* statement : work.statements) {
            const bool last = statement == work.statements.back();
            if (!Run(
                    db, parser, statement,
                    [&](u32 hit, u32 hits) { return work.read(hit, hits, last); }, &a))
                break;
        }
        FindParserDestroy(parser);
        mmFree(parser);
        db->searchEngine->DeActivate(db->searchEngine);
        db->extractor->DeActivate(db->extractor);
        db->DeActivate(db);
        ClearError();
        return a;
    }

    // Steps through every term of the index: the number of terms and of
    // their records.
    static bool BrowseIndex(DCObject_t* dc, Answer* a) {
        dc->Activate(dc);
        dc->SetPattern(dc, "", "");
        dc->First(dc);
        DictWord_t word;
        u64 terms = 0, records = 0;
        for (; dc->GetWord(dc, &word) == DC_STATUS_OK; dc->Next(dc)) {
            ++terms;
            records += word.records;
        }
        dc->DeActivate(dc);
        if (Failed(a, false))
            return false;
        a->lines.push_back("index: " + std::to_string(terms) + " terms " + std::to_string(records) +
                           " records");
        return true;
    }

    bool Run(VirtualDatabase_t* db, UIParserObject_t* parser, const char* statement,
             const std::function<bool(u32, u32)>& read, Answer* a) {
        UIParserError_t e{};
        if (Failed(a, FindParserParse(parser, statement, &e) != 1))
            return false;
        UIParserResult_t r{};
        FindParserSkiptoElement(parser, 0, &r);
        const std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->SetSearch(se, form.c_str());
        HitCount_t c{};
        if (Failed(a, se->CountHits(se, &c, 1, 0) != 1))
            return false;
        a->lines.push_back(std::string(statement) + ": " + std::to_string(c.records) + " records " +
                           std::to_string(c.occurrences) + " hits");
        for (u32 i = 0; i < c.records; ++i) {
            if (!read(i, c.records))
                continue;
            if (Failed(a, se->PositionRE(se, nullptr, i) != 1))
                return false;
            RERecord_t current;
            RERecordInit(&current);
            re->GetRERecord(re, &current, nullptr);
            a->lines.push_back("record " + std::to_string(current.recordNumber));
            RERecordRelease(&current);
            re->SetFieldList(re, "");
            re->SetMarkupLevel(re, COOK_HITS);
            const u32 fields = re->CountFields(re);
            if (Failed(a, false))
                return false;
            for (u32 f = 0; f < fields; ++f) {
                if (Failed(a, !re->Skipto(re, f)))
                    return false;
                const std::string text = kvtest::PipeText(re->recordPipe);
                if (Failed(a, false))
                    return false;
                a->lines.push_back("  " + text);
            }
        }
        return true;
    }

    static Bytes Load(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Store(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // How a damaged file was answered: as the clean files were, with an
    // error naming the file, with an error that does not, or wrongly.
    enum class Verdict { kRight, kNamed, kUnnamed, kWrong };

    // Whether the message names the file: its name, not as the start of a
    // longer one (MINI.D is not named by MINI.DFF).
    static bool NamesFile(const std::string& message, const std::string& name) {
        const std::string upper = volbuild::AsciiUpper(message);
        const std::string wanted = volbuild::AsciiUpper(name);
        for (size_t at = upper.find(wanted); at != std::string::npos;
             at = upper.find(wanted, at + 1)) {
            const size_t end = at + wanted.size();
            if (end == upper.size() || !std::isalnum(static_cast<unsigned char>(upper[end])))
                return true;
        }
        return false;
    }

    static Verdict Judge(const std::string& name, const Answer& clean, const Answer& got) {
        if (!got.failed)
            return got.lines == clean.lines ? Verdict::kRight : Verdict::kWrong;
        // An index whose offsets still ascend is found damaged where they
        // point: past the end of the record text.
        if (NamesFile(got.error, name) ||
            (name.ends_with(".X") && NamesFile(got.error, name.substr(0, name.size() - 2) + ".T0")))
            return Verdict::kNamed;
        return Verdict::kUnnamed;
    }

    // Runs every damage of every named file of the volume; answers the
    // cases that gave a wrong answer with no error, or an error that does
    // not name the file.
    std::vector<std::string> Sweep(const std::string& label, const Workload& work,
                                   volbuild::InvertedLayout layout, bool everyPage) {
        std::vector<std::string> bad;
        Restart();
        const Answer clean = Probe(work);
        EXPECT_FALSE(clean.failed) << clean.error;
        EXPECT_GT(clean.lines.size(), 20u);
        for (const std::string& name : work.files) {
            const fs::path path = Volume(label) / name;
            const Bytes good = Load(path);
            EXPECT_FALSE(good.empty()) << name;
            for (const Damage& d : DamagesOf(name, good, everyPage, work.code)) {
                const Bytes damaged = d.make(good);
                if (damaged == good && !d.remove)
                    continue;
                // Windows removes no file a process holds open: the files
                // of the case before are let go first.
                Restart();
                if (d.remove)
                    fs::remove(path);
                else
                    Store(path, damaged);
                Restart();
                const Answer got = Probe(work);
                Store(path, good);
                const std::string what = name + ", " + d.name + ": ";
                // Field text carries no check: a changed byte of it reads as
                // changed text.
                if (name.ends_with(".T0") && d.name == "first byte flipped")
                    continue;
                const Verdict v = Judge(name, clean, got);
                if (v == Verdict::kWrong)
                    bad.push_back(what + "a wrong answer with no error");
                else if (v == Verdict::kUnnamed)
                    bad.push_back(what + "the error does not name the file: " + got.error);
            }
        }
        return bad;
    }

    // Sweeps the volume, expects no case to have gone wrong and removes the
    // volume's files.
    void ExpectSweepClean(const std::string& label, const Workload& work,
                          volbuild::InvertedLayout layout, bool everyPage) {
        const std::vector<std::string> bad = Sweep(label, work, layout, everyPage);
        std::string all;
        for (const std::string& b : bad)
            all += "\n  " + b;
        EXPECT_TRUE(bad.empty()) << "layout " << static_cast<int>(layout) << ":" << all;
        std::error_code ignored;
        fs::remove_all(Volume(label), ignored);
    }
};

TEST_F(DamagedFilesTest, EveryDamagedFileOfMiniFailsWithItsNameOrReadsRight) {
    for (volbuild::InvertedLayout layout :
         {volbuild::InvertedLayout::kVxci, volbuild::InvertedLayout::kOld}) {
        volbuild::MiniOptions opt;
        opt.layout = layout;
        BuildMini(opt);
        ExpectSweepClean("MINI1", MiniWorkload(), layout, true);
    }
}

// Copies the files of one directory into a new one file by file: MinGW's
// std::filesystem takes two directories on one drive for the same one (no
// inode numbers there), so a recursive copy into an existing directory fails.
void CopyFilesInto(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& file : fs::directory_iterator(from))
        if (file.is_regular_file())
            fs::copy_file(file.path(), to / file.path().filename());
}

// LARGE is built once per test run (the shared volume); each layout's files
// are copied to the scratch drive and damaged there.
TEST_F(DamagedFilesTest, EveryDamagedFileOfLargeFailsWithItsNameOrReadsRight) {
    for (volbuild::InvertedLayout layout :
         {volbuild::InvertedLayout::kVxci, volbuild::InvertedLayout::kOld}) {
        volbuild::LargeOptions opt;
        opt.layout = layout;
        const kvtest::LargeVolume& large = kvtest::SharedLarge(opt);
        CopyFilesInto(large.dir, Volume("LARGE1"));
        ExpectSweepClean("LARGE1", LargeWorkload(), layout, false);
    }
}

// The byte ranges of the record text file that are record headers (with
// the full-text table after them): from each offset of the text index, the
// header's length. Bytes outside them are field text, which carries no
// check.
std::vector<std::pair<size_t, size_t>> HeaderRanges(const Bytes& index, const Bytes& text) {
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t at = 4; at + 4 <= index.size(); at += 4) {
        const size_t h = static_cast<size_t>(static_cast<u8>(index[at])) << 24 |
                         static_cast<size_t>(static_cast<u8>(index[at + 1])) << 16 |
                         static_cast<size_t>(static_cast<u8>(index[at + 2])) << 8 |
                         static_cast<u8>(index[at + 3]);
        if (h + 2 > text.size())
            continue;
        const size_t l =
            static_cast<size_t>(static_cast<u8>(text[h])) << 8 | static_cast<u8>(text[h + 1]);
        ranges.push_back({h, h + l + 6});
    }
    return ranges;
}

bool InHeader(const std::vector<std::pair<size_t, size_t>>& ranges, size_t at) {
    for (const auto& [from, to] : ranges)
        if (at >= from && at < to)
            return true;
    return false;
}

// A number from the environment, or the default.
u32 EnvCount(const char* name, u32 fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<u32>(std::strtoul(v, nullptr, 10)) : fallback;
}

// Single bytes of LARGE's files flipped at places drawn from a fixed seed
// (a few per file; KV_DAMAGE_FLIPS sets how many, KV_DAMAGE_SEED the seed,
// KV_DAMAGE_BOTH_LAYOUTS=1 adds the old layout): each flip gives the clean
// answer or an error naming the flipped file, never a wrong answer without
// an error, except a flip among the field texts of the record text file,
// which may change a text. The tally is printed.
TEST_F(DamagedFilesTest, RandomByteFlipsOfLargeGiveTheCleanAnswerOrNameTheFile) {
    const u32 flipsPerFile = EnvCount("KV_DAMAGE_FLIPS", 8);
    const u32 seed = EnvCount("KV_DAMAGE_SEED", 20261218);
    std::vector<volbuild::InvertedLayout> layouts = {volbuild::InvertedLayout::kVxci};
    if (EnvCount("KV_DAMAGE_BOTH_LAYOUTS", 0) != 0)
        layouts.push_back(volbuild::InvertedLayout::kOld);
    const Workload work = LargeWorkload();
    for (volbuild::InvertedLayout layout : layouts) {
        volbuild::LargeOptions opt;
        opt.layout = layout;
        const kvtest::LargeVolume& large = kvtest::SharedLarge(opt);
        CopyFilesInto(large.dir, Volume("LARGE1"));
        Restart();
        const Answer clean = Probe(work);
        ASSERT_FALSE(clean.failed) << clean.error;
        std::mt19937 draw(seed + static_cast<u32>(layout));
        std::string tally, bad;
        for (const std::string& name : work.files) {
            const fs::path path = Volume("LARGE1") / name;
            const Bytes good = Load(path);
            const auto headers = name.ends_with(".T0")
                                     ? HeaderRanges(Load(Volume("LARGE1") / "LRGE.X"), good)
                                     : std::vector<std::pair<size_t, size_t>>{};
            u32 counts[4] = {};
            for (u32 i = 0; i < flipsPerFile && !good.empty(); ++i) {
                const size_t at = draw() % good.size();
                const u8 mask = static_cast<u8>(1 + draw() % 255);
                Bytes damaged = good;
                damaged[at] = static_cast<char>(damaged[at] ^ mask);
                Store(path, damaged);
                Restart();
                const Answer got = Probe(work);
                Store(path, good);
                Verdict v = Judge(name, clean, got);
                if (v == Verdict::kWrong && name.ends_with(".T0") && !InHeader(headers, at))
                    v = Verdict::kRight;  // a changed field text
                ++counts[static_cast<int>(v)];
                const std::string what =
                    name + " byte " + std::to_string(at) + " ^ " + std::to_string(mask) + ": ";
                if (v == Verdict::kWrong)
                    bad += "\n  " + what + "a wrong answer with no error";
                else if (v == Verdict::kUnnamed)
                    bad += "\n  " + what + "the error does not name the file: " + got.error;
            }
            tally += "\n  " + name + ": " + std::to_string(counts[0]) + " right, " +
                     std::to_string(counts[1]) + " error naming it, " + std::to_string(counts[2]) +
                     " error not naming it, " + std::to_string(counts[3]) + " wrong";
        }
        std::printf("layout %d, seed %u:%s\n", static_cast<int>(layout), seed, tally.c_str());
        EXPECT_TRUE(bad.empty()) << "layout " << static_cast<int>(layout) << ":" << bad;
        std::error_code ignored;
        fs::remove_all(Volume("LARGE1"), ignored);
    }
}

}  // namespace damaged_files_test
