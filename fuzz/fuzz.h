// Shared pieces of the fuzz targets (fuzz/*.cpp, one per reader of outside
// data).
//
// A target defines LLVMFuzzerTestOneInput. Built with clang's libFuzzer
// (scripts/fuzz.sh) it is fuzzed; in the ordinary native tree it is linked
// with replay.cpp, which feeds it the files named on its command line (the
// seed corpus kvfuzzseeds writes and the kept reproducers under
// fuzz/regress/), so CTest replays every one.
//
// Every input runs on a process put back as the libraries loaded it (the one
// test reset) and inside an error trap. A fatal end or a process exit on
// outside data is a fault: it aborts, so that the fuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/localdb/localre.h"
#include "core/runtime/error.h"
#include "core/runtime/unwind.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "fuzz/memfiles.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/boslinks.h"
#include "tools/volbuild/volbuild.h"

namespace kvfuzz {

// The target the replay driver was told to run (--target=<name>); empty in a
// libFuzzer program.
inline std::string& ReplayTargetName() {
    static std::string name;
    return name;
}

// The target this program fuzzes (one source serves several targets): the
// replay driver's, else the program's own name without "fuzz_" (a libFuzzer
// program is one target).
inline std::string TargetName() {
    if (!ReplayTargetName().empty())
        return ReplayTargetName();
    std::string name = program_invocation_short_name;
    return name.rfind("fuzz_", 0) == 0 ? name.substr(5) : name;
}

// Runs one input's work inside an error trap (a landing is the reader's
// failure, which is fine); fatal ends and process exits abort.
template <class Body>
void Trapped(Body&& body) {
    NativeSetReaperHandler(kvtest::ThrowingReaper);
    ErrorSetProcessExitForTests(kvtest::ThrowingExit);
    try {
        ErrorTrapRun(body);
    } catch (const kvtest::ReaperCalled&) {
        std::fprintf(stderr, "fatal end on outside data: %s\n", LastErrorMsg());
        std::abort();
    } catch (const kvtest::ProcessExit& e) {
        std::fprintf(stderr, "process exit %d on outside data\n", e.status);
        std::abort();
    }
}

// Runs one input's work on a fresh process state, trapped: the one test
// reset before the process's first input and after every input (so the next
// one finds the state as the libraries loaded it without a second reset,
// which cost a tenth of a parser target's time). A caller that changed the
// process state itself since its last input resets it first.
template <class Body>
void RunInput(Body&& body) {
    static const bool reset = [] {
        kvtest::ResetAll();
        return true;
    }();
    (void)reset;
    Trapped(body);
    kvtest::ResetAll();
}

// Runs its cleanup when the frame ends, normally or by a jump to an error
// trap (the targets' own frames; readers use OnUnwind).
template <class Cleanup>
class Finally {
  public:
    explicit Finally(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
    ~Finally() { cleanup_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

  private:
    Cleanup cleanup_;
};

// The volumes the volume-file targets start from: MINI in its forms, THES
// (a database with a thesaurus), JRNL (a table of contents), HELP1 (one
// database per guide family) and GUIDE1 (a guide whose topics link to each
// other; the cooked-text seeds read it).
enum class Variant {
    kMini,
    kMiniOld,
    kMiniCompressed,
    kMiniVff,
    kMiniGraphics,
    kThes,
    kJrnl,
    kHelp,
    kGuide
};

// MINI with three graphics: a bilevel image, a grey LZW image and an empty
// graphic.
inline volbuild::DatabaseSpec MiniWithGraphics() {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    for (unsigned bits : {1u, 8u}) {
        volbuild::TiffImageSpec image;
        image.width = 19;
        image.height = 7;
        image.bitsPerSample = bits;
        image.compression = bits == 1 ? 1 : 5;
        image.rowsPerStrip = 4;
        image.samples.resize(((image.width * bits + 7) / 8) * image.height);
        for (size_t i = 0; i < image.samples.size(); ++i)
            image.samples[i] = static_cast<uint8_t>(i * 13);
        spec.graphics.push_back({volbuild::TiffImage(image), static_cast<int16_t>(bits)});
    }
    spec.graphics.push_back({volbuild::Bytes{}, -1});
    return spec;
}

inline volbuild::MiniOptions VariantOptions(Variant v) {
    volbuild::MiniOptions opt;
    if (v == Variant::kMiniOld) {
        opt.layout = volbuild::InvertedLayout::kOld;
        opt.feature = volbuild::FeatureForm::kOld;
    }
    if (v == Variant::kMiniVff)
        opt.directory = volbuild::DirectoryKind::kDiscVff;
    if (v == Variant::kMiniCompressed)
        opt.text = volbuild::RecordTextForm::kCompressed;
    return opt;
}

// One volume-file target: the file of a builder volume that the fuzzer's
// bytes replace, relative to the volume drive (VOLS\MINI1\... or
// RSC\vxcore.rsc), and the database that is opened and used.
struct VolumeTarget {
    const char* name;
    const char* file;
    Variant variant;
    const char* database = "MINI";
};

inline const std::vector<VolumeTarget>& VolumeTargets() {
    static const std::vector<VolumeTarget> targets = {
        {"volume_dictionary", "VOLS/MINI1/MINI.D", Variant::kMini},
        {"volume_field_dictionary", "VOLS/MINI1/MINI.V", Variant::kMini},
        {"volume_inverted", "VOLS/MINI1/MINI.I0", Variant::kMini},
        {"volume_inverted_old", "VOLS/MINI1/MINI.I0", Variant::kMiniOld},
        {"volume_record_text", "VOLS/MINI1/MINI.T0", Variant::kMini},
        {"volume_record_text_compressed", "VOLS/MINI1/MINI.T0", Variant::kMiniCompressed},
        {"volume_frequency_model", "VOLS/MINI1/MINI.FRQ", Variant::kMiniCompressed},
        {"volume_text_index", "VOLS/MINI1/MINI.X", Variant::kMini},
        {"volume_feature_file", "VOLS/MINI1/MINI.DFF", Variant::kMini},
        {"volume_old_feature_file", "VOLS/MINI1/MINI.F", Variant::kMiniOld},
        {"volume_directory", "VOLS/MINI1/MINI1.DIR", Variant::kMini},
        {"volume_disc_list", "VOLS/MINI1/DISC.DBL", Variant::kMini},
        {"volume_disc_vff", "VOLS/MINI1/DISC.VFF", Variant::kMiniVff},
        {"volume_core_resource", "RSC/vxcore.rsc", Variant::kMini},
        {"volume_graphics_index", "VOLS/MINI1/MINI.CGI", Variant::kMiniGraphics},
        {"volume_graphics_data", "VOLS/MINI1/MINI.CGF", Variant::kMiniGraphics},
        {"thesaurus_version", "VOLS/THES1/THES.VER", Variant::kThes, "THES"},
        {"thesaurus_text", "VOLS/THES1/THES.TXT", Variant::kThes, "THES"},
        {"thesaurus_term_index", "VOLS/THES1/THES.MTD", Variant::kThes, "THES"},
        {"thesaurus_fields", "VOLS/THES1/THES.F90", Variant::kThes, "THES"},
        {"thesaurus_tree_index", "VOLS/THES1/THES.TND", Variant::kThes, "THES"},
        {"thesaurus_tree_text", "VOLS/THES1/THES.TNT", Variant::kThes, "THES"},
        {"thesaurus_permuted_index", "VOLS/THES1/THES.PTD", Variant::kThes, "THES"},
        {"thesaurus_permuted_text", "VOLS/THES1/THES.PTT", Variant::kThes, "THES"},
        {"thesaurus_subheadings", "VOLS/THES1/THES.SBH", Variant::kThes, "THES"},
        {"toc_upper", "VOLS/JRNL1/JRNL.SLC", Variant::kJrnl, "JRNL"},
        {"toc_record_text", "VOLS/JRNL1/JRNL.T0", Variant::kJrnl, "JRNL"},
        {"help_general_guide", "VOLS/HELP1/GENH.GEN", Variant::kHelp, "GENH"},
        {"help_title_screen", "VOLS/HELP1/GENH.TTI", Variant::kHelp, "GENH"},
        {"help_pc_file", "VOLS/HELP1/PCHX.MI", Variant::kHelp, "PCHX"},
        {"help_mac_field_list", "VOLS/HELP1/MGX.MFO", Variant::kHelp, "MACX"},
        {"help_mac_field_text", "VOLS/HELP1/MGX.MFD", Variant::kHelp, "MACX"},
        {"help_disc_description", "VOLS/HELP1/HELP.CDD", Variant::kHelp, "MACX"},
    };
    return targets;
}

inline const VolumeTarget* FindVolumeTarget(const std::string& name) {
    for (const VolumeTarget& t : VolumeTargets()) {
        if (name == t.name)
            return &t;
    }
    return nullptr;
}

// The statements each opened database is searched with.
inline constexpr const char* kStatements[] = {"heart AND lung", "l*", "lung cancer",
                                              "heart NOT liver", "heart NEAR lung"};
inline constexpr u32 kMostRecordsRead = 8;
inline constexpr u32 kMostTermsBrowsed = 64;

// A volume drive with MINI on it (VolumeTest's, outside GoogleTest), and
// what a user does with a database opened from it.
class MiniVolume : public kvtest::VolumeTest {
  public:
    ~MiniVolume() override {
        // One never ended (held for the process) leaves no files behind.
        if (begun_) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    void TestBody() override {}
    void Begin() {
        SetUp();
        begun_ = true;
    }
    void End() {
        TearDown();
        begun_ = false;
    }

    // Puts the process state back as the libraries loaded it and maps the
    // volume drive again over the volumes held in memory (InMemory), nothing
    // written to the disk.
    void AgainInMemory() {
        CloseAll();
        DestroyList();
        NativeFSTerminate();
        kvtest::ResetAll();
        NativeSetReaperHandler(kvtest::ThrowingReaper);
        NativeFSLoadDriveMap("");
        NativeFSMapDrive('C', dir_.string().c_str(), VOLUME_DRIVE_FIXED, "SYS");
        VolumeOsSetCurrentDrive('C');
        MemoryFiles::Install();
    }
    // Holds the volume drive's files in memory from now on; ReplaceInMemory
    // changes them there.
    void InMemory() { MemoryFiles::LoadTree(dir_); }
    void ReplaceInMemory(const char* file, const uint8_t* data, size_t size) {
        MemoryFiles::Replace(dir_ / file, data, size);
    }

    // Builds the volume of the variant.
    void Build(Variant variant) {
        switch (variant) {
            case Variant::kThes:
                volbuild::BuildThes(Volume("THES1").string());
                break;
            case Variant::kJrnl:
                volbuild::BuildJrnl(Volume("JRNL1").string());
                break;
            case Variant::kHelp:
                volbuild::BuildHelpVolume(Volume("HELP1").string());
                break;
            case Variant::kMiniGraphics:
                BuildSpec(MiniWithGraphics(), "MINI1");
                break;
            case Variant::kGuide:
                volbuild::BuildGuideVolume(Volume("GUIDE1").string());
                break;
            default:
                BuildMini(VariantOptions(variant));
        }
    }
    // Makes the database list over the volume drive (a list made before goes)
    // and locates the code in it, which scans the volumes as far as that
    // takes.
    void ScanFor(const char* code) {
        StartList();
        MemoryFiles::Install();  // the volume table put its path mapper back
        if (!list_)
            return;
        list_->Activate(list_);
        Finally deactivate([&] { list_->DeActivate(list_); });
        list_->Locate(list_, code);
    }
    // Opens the code's entry of the list made before (ScanFor), null when it
    // is missing or does not open; the list is let go of whether the open
    // returns or lands, as it serves the next input. CloseDatabases closes
    // what it opened.
    VirtualDatabase_t* OpenScanned(const char* code) {
        if (!list_)
            return nullptr;
        list_->Activate(list_);
        Finally deactivate([&] { list_->DeActivate(list_); });
        const i32 index = list_->Locate(list_, code);
        VirtualDatabase_t* db = index >= 0 ? list_->Open(list_, static_cast<u32>(index)) : nullptr;
        if (db)
            open_.push_back(db);
        return db;
    }
    void CloseDatabases() { CloseAll(); }
    VirtualDatabase_t* OpenMini() { return OpenIfListed("MINI"); }
    VirtualDatabase_t* OpenDatabase(const char* code) { return OpenIfListed(code); }
    const std::filesystem::path& Scratch() const { return dir_; }

    // Browses the index, then searches with each statement and reads the
    // records found.
    void Use(VirtualDatabase_t* db) {
        if (!db)
            return;
        db->Activate(db);
        OnUnwind deactivateDb([&] { db->DeActivate(db); });
        Browse(db->dictionary);
        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->Activate(se);
        re->Activate(re);
        OnUnwind deactivate([&] {
            re->DeActivate(re);
            se->DeActivate(se);
        });
        if (parsedOnce_) {
            for (const std::optional<std::string>& form : forms_) {
                ClearError();
                if (form)
                    CountAndRead(se, re, form->c_str());
            }
        } else {
            WithParser(db, [&](UIParserObject_t* parser) {
                for (const char* statement : kStatements) {
                    ClearError();
                    Search(parser, se, re, statement);
                }
            });
        }
        re->DeActivate(re);
        se->DeActivate(se);
        db->DeActivate(db);
    }

    // Parses the statements over the database once, so that Use searches
    // with their engine forms from then on instead of parsing them again:
    // for a volume whose replaced file the parse does not read (the parser
    // has its own targets).
    void ParseOnce(VirtualDatabase_t* db) {
        forms_.clear();
        db->Activate(db);
        OnUnwind deactivateDb([&] { db->DeActivate(db); });
        WithParser(db, [&](UIParserObject_t* parser) {
            for (const char* statement : kStatements) {
                ClearError();
                forms_.push_back(Parse(parser, statement));
            }
        });
        db->DeActivate(db);
        parsedOnce_ = true;
    }
    void ParseEachTime() { parsedOnce_ = false; }

    // Runs the body with a find parser over the database.
    template <class Body>
    static void WithParser(VirtualDatabase_t* db, Body&& body) {
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(db, &seam);
        UIParserObject_t* parser = UIFindParserCreate(&seam, 0, 1);
        FindParserActivate(parser);
        OnUnwind destroyParser([&] {
            FindParserDestroy(parser);
            mmFree(parser);
        });
        body(parser);
        FindParserDestroy(parser);
        mmFree(parser);
    }

    // Steps through the first terms of the index.
    static void Browse(DCObject_t* dc) {
        if (!dc)
            return;
        dc->Activate(dc);
        OnUnwind deactivate([&] { dc->DeActivate(dc); });
        dc->First(dc);
        DictWord_t word;
        for (u32 i = 0; i < kMostTermsBrowsed && dc->GetWord(dc, &word) == DC_STATUS_OK; ++i)
            dc->Next(dc);
        dc->DeActivate(dc);
        ClearError();
    }

    // Parses the statement, counts it, positions its first hits and reads
    // their records cooked with hits.
    static void Search(UIParserObject_t* parser, SearchEngineObject_t* se,
                       RecordExtractorObject_t* re, const char* statement) {
        if (const std::optional<std::string> form = Parse(parser, statement))
            CountAndRead(se, re, form->c_str());
    }
    // The statement's engine form, none when it does not parse.
    static std::optional<std::string> Parse(UIParserObject_t* parser, const char* statement) {
        UIParserError_t e{};
        if (FindParserParse(parser, statement, &e) != 1)
            return std::nullopt;
        UIParserResult_t r{};
        FindParserSkiptoElement(parser, 0, &r);
        std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        return form;
    }

    // Counts the engine form, positions its first hits and reads their
    // records cooked with hits.
    static void CountAndRead(SearchEngineObject_t* se, RecordExtractorObject_t* re,
                             const char* form) {
        se->SetSearch(se, form);
        HitCount_t count{};
        if (se->CountHits(se, &count, 1, 0) != 1 || count.records == SE_NOT_COUNTED)
            return;
        for (u32 i = 0; i < std::min(count.records, kMostRecordsRead); ++i) {
            if (se->PositionRE(se, nullptr, i) != 1)
                return;
            re->SetFieldList(re, "");
            re->SetMarkupLevel(re, COOK_HITS);
            for (u32 f = 0; f < re->CountFields(re); ++f) {
                if (re->Skipto(re, f))
                    kvtest::PipeText(re->recordPipe);
            }
        }
    }

  private:
    bool begun_ = false;
    bool parsedOnce_ = false;
    std::vector<std::optional<std::string>> forms_;
};

// The links of the BOS link targets' files.
inline std::vector<volbuild::BosLink> SeedLinks() {
    return {{"LINK1", "hello world"},
            {"LINK2", ""},
            {"LINK3", "Lung cancer: see the review of 1994"},
            {"TABLE 4", std::string(300, 'x')}};
}

// A scratch directory for the process, removed when it ends.
struct ScratchDir {
    std::filesystem::path path = kvtest::UniqueTempDir("kvfuzz");
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace kvfuzz
