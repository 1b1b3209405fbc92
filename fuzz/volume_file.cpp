// Volume-file targets: a builder volume held in memory with one file
// replaced by the fuzzer's bytes (which file and which database: the
// target's entry in fuzz.h, by the program's name), the database opened
// through the local database list (the volumes scanned once, or for every
// input when the scan reads the file) and used as a user would:
//   MINI       the index browsed, a few searches counted, their hits
//              positioned and their records read cooked with hits (the
//              statements parsed once, on the volume as built, for a file
//              the find parse does not read);
//   THES       the thesaurus: term details, trees walked, the permuted
//              index, the subheading table with its notes, and term set
//              searches of the thesaurus dictionary;
//   JRNL       the table of contents walked and located by record, and the
//              MINI use (the records carry the lower trees);
//   HELP1      the database's help: topics, keywords, title screens, every
//              guide family;
//   graphics   MINI with graphics: each graphic opened by its number
//              (those past the index too), its bytes read whole and its
//              image described.
#include <cstdio>
#include <cstdlib>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/graphicdata.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/thesaurus.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/localdb/localdb.h"
#include "fuzz/fuzz.h"

namespace {

constexpr u32 kMostEntries = 24;    // of a list read per lookup
constexpr u32 kMostTocSteps = 400;  // entries visited in a walk of the contents

const char* const kThesaurusTerms[] = {"lung tumours", "lung cancer", "smoking", "heart failure",
                                       "organ diseases"};
const char* const kTermSets[] = {"TERMSET(*Lung Tumours)", "TERMSET(#C10, !Heart Failure)",
                                 "TERMSET(Lung Tumours),SUBHEAD(DT, PA)",
                                 "TERMSET(*Organ Diseases),SUBHEAD(*AT)"};

void ReadTermDetail(TermDetailObject_t* td, const char* term) {
    char text[TD_TEXT_SIZE], label[TD_TEXT_SIZE], tree[TD_TEXT_SIZE];
    if (!td->Lookup(td, nullptr, term, text))
        return;
    td->GetTerm(td, text);
    for (u32 i = 0, n = td->CountRelateds(td, label); i < std::min(n, kMostEntries); ++i)
        td->GetRelateds(td, i, text);
    for (u32 i = 0, n = td->CountAllowableSubheading(td); i < std::min(n, kMostEntries); ++i)
        td->GetAllowableSubheading(td, i, text);
    for (u32 i = 0, n = td->CountExplodableSubheading(td); i < std::min(n, kMostEntries); ++i)
        td->GetExplodableSubheading(td, i, text);
    for (u32 i = 0, n = td->CountDescriptiveField(td); i < std::min(n, kMostEntries); ++i) {
        td->SetDescriptiveField(td, i, label);
        kvtest::PipeText(td->textPipe);
    }
    const u32 trees = td->CountTree(td);
    for (u32 t = 0; t <= std::min(trees, kMostEntries); ++t) {
        if (t < trees)
            td->SetTree(td, t, tree, label);
        for (u32 i = 0, n = td->CountBroaders(td, label); i < std::min(n, kMostEntries); ++i)
            td->GetBroaders(td, i, text);
        for (u32 i = 0, n = td->CountNarrowers(td, label); i < std::min(n, kMostEntries); ++i)
            td->GetNarrowers(td, i, text);
    }
}

void WalkTree(TreeObject_t* tree, const char* key) {
    TreeEntry_t e{};
    if (!tree->Lookup(tree, nullptr, key, &e))
        return;
    tree->Curr(tree, &e);
    for (u32 i = 0; i < kMostEntries && tree->Next(tree, &e); ++i) {
    }
    tree->Last(tree, &e);
    for (u32 i = 0; i < kMostEntries && tree->Prev(tree, &e); ++i) {
    }
    tree->First(tree, &e);
}

void ReadPermuted(PermutedObject_t* pm, const char* word) {
    pm->Lookup(pm, word);
    for (u32 step = 0; step < 8; ++step) {
        u32 count = 0;
        if (!pm->GetWord(pm, &count))
            break;
        pm->GetCollatingWord(pm);
        PermutedEntry_t e{};
        for (u32 i = 0; i < std::min(count, kMostEntries); ++i)
            pm->GetEntry(pm, static_cast<i32>(i), &e);
        pm->Locate(pm, "LUNG");
        pm->Next(pm);
    }
    pm->Last(pm);
    pm->Prev(pm);
    pm->First(pm);
}

void ReadSubheadings(SubheadingObject_t* sh) {
    SubheadResult_t r{};
    if (!sh->Lookup(sh, nullptr, nullptr, &r))
        return;
    for (u32 i = 0; i < kMostEntries; ++i) {
        if (sh->notePipe)
            kvtest::PipeText(sh->notePipe);
        if (!sh->Next(sh, &r))
            break;
    }
    sh->Lookup(sh, nullptr, "DT", &r);
    sh->LookupNormalized(sh, nullptr, "drug therapy", &r);
}

// The words the thesaurus dictionary delivers for each term set statement.
void SearchTermSets(VirtualDatabase_t* db, ThesaurusObject_t* th) {
    auto* p = static_cast<LocalDBPrivate*>(db->privateData);
    mmHandle dictionary =
        LocalDCCreate(db->fieldTable, db->config, p->invertAccess, db->extractor, 0);
    auto* dc = static_cast<DCObject_t*>(dictionary);
    kvfuzz::Finally freeDictionary([&] {
        dc->Destroy(dc);
        mmFree(dictionary);
    });
    mmHandle thesDictionary = LocalTHDictionaryCreate(dc, th);
    auto* td = static_cast<DCObject_t*>(thesDictionary);
    kvfuzz::Finally freeThesDictionary([&] {
        td->Destroy(td);
        mmFree(thesDictionary);
    });
    td->Activate(td);
    kvfuzz::Finally deactivate([&] { td->DeActivate(td); });
    for (const char* statement : kTermSets) {
        ClearError();
        td->SetPattern(td, statement, "MH");
        DictWord_t word{};
        for (u32 i = 0; i < kMostEntries && td->GetWord(td, &word) == DC_STATUS_OK; ++i)
            td->Next(td);
    }
}

void UseThesaurus(VirtualDatabase_t* db) {
    if (!db)
        return;
    db->Activate(db);
    kvfuzz::Finally deactivateDb([&] { db->DeActivate(db); });
    ThesaurusObject_t* th = db->thesaurus;
    if (!th)
        return;
    th->Activate(th);
    kvfuzz::Finally deactivate([&] { th->DeActivate(th); });
    if (th->termDetail) {
        for (const char* term : kThesaurusTerms)
            ReadTermDetail(th->termDetail, term);
    }
    if (th->tree) {
        WalkTree(th->tree, "C10");
        WalkTree(th->tree, "C04.588");
    }
    if (th->permuted) {
        ReadPermuted(th->permuted, "cancer");
        ReadPermuted(th->permuted, "TUMOURS");
    }
    if (th->subheadings)
        ReadSubheadings(th->subheadings);
    th->IsTerm(th, "LUNG TUMOURS");
    ClearError();
    SearchTermSets(db, th);
}

// Visits the entries of the current node and, depth first, the nodes below
// them; steps counts the entries visited.
void WalkToc(TOCObject_t* toc, u32 depth, u32* steps) {
    const u32 count = toc->Count(toc);
    for (u32 i = 0; i < count && *steps < kMostTocSteps; ++i, ++*steps) {
        TOCData_t e{};
        if (!toc->Select(toc, &e, static_cast<i32>(i)))
            return;
        i32 record = 0;
        char field[TOC_FIELD_SIZE];
        toc->GetRecord(toc, nullptr, &record, field);
        if (e.hasChildren && depth < 16 && toc->Down(toc, &e)) {
            WalkToc(toc, depth + 1, steps);
            if (!toc->Up(toc, &e))
                return;
        }
    }
}

void UseToc(VirtualDatabase_t* db) {
    if (!db)
        return;
    db->Activate(db);
    kvfuzz::Finally deactivateDb([&] { db->DeActivate(db); });
    TOCObject_t* toc = db->toc;
    if (!toc)
        return;
    toc->Activate(toc);
    kvfuzz::Finally deactivate([&] { toc->DeActivate(toc); });
    TOCData_t e{};
    u32 steps = 0;
    if (toc->Top(toc, &e))
        WalkToc(toc, 1, &steps);
    ClearError();
    for (i32 record = 1; record <= 13; ++record) {
        toc->LocateRecord(toc, nullptr, record, nullptr, &e);
        toc->LocateRecord(toc, nullptr, record, "#257", &e);
        ClearError();
    }
}

void ReadHelp(DatabaseHelpObject_t* help) {
    HelpTopicInfo_t info{};
    for (u32 t = 0, n = help->CountTopics(help); t < std::min(n, kMostEntries); ++t) {
        if (help->GetTopic(help, t, &info))
            kvtest::PipeText(help->pipe);
    }
    HelpKeywordInfo_t keyword{};
    for (u32 k = 0, n = help->CountKeywords(help); k < std::min(n, kMostEntries); ++k) {
        if (help->GetKeyword(help, k, &keyword) != 0)
            continue;
        for (u32 i = 0; i < std::min(keyword.topicCount, kMostEntries); ++i)
            help->KeywordTopic(help, static_cast<i32>(k), static_cast<i32>(i));
    }
    help->LookupKeyword(help, "Searching", &keyword);
    for (u32 flags : {HELP_TITLE_TTI, HELP_TITLE_E, HELP_TITLE_MAC}) {
        if (help->OpenTitleScreen(help, flags))
            kvtest::PipeText(help->pipe);
    }
    help->GuideKind(help);
}

void UseHelp(VirtualDatabase_t* db) {
    if (!db)
        return;
    db->Activate(db);
    kvfuzz::Finally deactivateDb([&] { db->DeActivate(db); });
    DatabaseHelpObject_t* help = db->help;
    if (!help)
        return;
    help->Activate(help);
    kvfuzz::Finally deactivate([&] { help->DeActivate(help); });
    ReadHelp(help);
    for (u32 mask : {HELP_MODE_GENERAL, HELP_MODE_PC, HELP_MODE_MAC}) {
        ClearError();
        help->SetMode(help, mask);
        ReadHelp(help);
    }
}

// Reads the graphic's bytes through a pipe on its file and describes the
// image they hold.
void ReadGraphic(const GraphicOpenResult_t& opened) {
    auto* file = static_cast<VXFILE_T*>(opened.file);
    kvfuzz::Finally freeFile([&] {
        file->Destroy(file);
        mmFree(opened.file);
    });
    PipeObject_t pipe{};
    PipeFilePtrCreate(&pipe, file);
    kvfuzz::Finally destroyPipe([&] { pipe.Destroy(&pipe); });
    pipe.Activate(&pipe);
    kvfuzz::Finally deactivatePipe([&] { pipe.DeActivate(&pipe); });
    u8 buffer[512];
    for (i32 at = 0; pipe.Read(&pipe, at, buffer, sizeof buffer) == sizeof buffer;
         at += static_cast<i32>(sizeof buffer)) {
    }
    mmHandle handle = PipeGraphicDataCreate(&pipe);
    if (!handle)
        return;
    auto* g = static_cast<GraphicDataObject_t*>(handle);
    kvfuzz::Finally destroy([&] {
        g->Destroy(g);
        mmFree(handle);
    });
    g->Activate(g);
    kvfuzz::Finally deactivate([&] { g->DeActivate(g); });
    g->ImageInfo(g);
    g->Title(g);
}

void UseGraphics(VirtualDatabase_t* db) {
    if (!db)
        return;
    db->Activate(db);
    kvfuzz::Finally deactivateDb([&] { db->DeActivate(db); });
    GraphicsProviderObject_t* provider = db->graphics;
    if (!provider)
        return;
    provider->Activate(provider);
    kvfuzz::Finally deactivate([&] { provider->DeActivate(provider); });
    for (const char* number : {"0", "1", "2", "3", "-1", "4294967297", "x"}) {
        ClearError();
        GraphicOpenResult_t opened{};
        if (provider->Open(provider, "graphic", number, 0, &opened) == 1)
            ReadGraphic(opened);
    }
}

// The volume of the target, built once and held in memory with the database
// list over it. The list is made once, unless the volume scan reads the
// target's file (the directory and disc list files, the core resource): then
// every input is scanned afresh.
struct HeldVolume {
    kvfuzz::MiniVolume volume;
    bool scanReadsFile = false;
};

// Whether the target's database is searched with the find parser's
// statements (MiniVolume::Use).
bool SearchesStatements(const kvfuzz::VolumeTarget& target) {
    return target.variant == kvfuzz::Variant::kMini ||
           target.variant == kvfuzz::Variant::kMiniOld ||
           target.variant == kvfuzz::Variant::kMiniCompressed ||
           target.variant == kvfuzz::Variant::kMiniVff || target.variant == kvfuzz::Variant::kJrnl;
}

// Whether the open builds the parser's view of the database from the
// target's file (its fields, stopwords and settings): the feature files and
// the field dictionary. A file the scan reads counts too.
bool FeedsParser(const HeldVolume& held, const kvfuzz::VolumeTarget& target) {
    const std::string ext = std::filesystem::path(target.file).extension().string();
    return held.scanReadsFile || ext == ".DFF" || ext == ".F" || ext == ".V";
}

// The statements are parsed once, on the volume as built, when the parse
// does not read the target's file: a find parse is a tenth of such an
// input's time, and the parser has targets of its own. Otherwise every input
// parses them over its own bytes.
void ParseStatementsOnce(HeldVolume& held, const kvfuzz::VolumeTarget& target) {
    if (!SearchesStatements(target) || FeedsParser(held, target))
        return;
    kvfuzz::Trapped([&] {
        VirtualDatabase_t* db = held.volume.OpenScanned(target.database);
        if (!db)
            return;
        kvfuzz::MemoryFiles::Watch(held.volume.Scratch() / target.file);
        held.volume.ParseOnce(db);
        if (kvfuzz::MemoryFiles::WatchedWasRead()) {
            held.volume.ParseEachTime();
            std::fprintf(stderr, "%s: the parse reads %s: statements parsed per input\n",
                         target.name, target.file);
        }
    });
    held.volume.CloseDatabases();
    ClearError();
}

HeldVolume& TheVolume(const kvfuzz::VolumeTarget& target) {
    static HeldVolume held;
    static const bool built = [&] {
        held.volume.Begin();
        held.volume.Build(target.variant);
        held.volume.InMemory();
        held.volume.AgainInMemory();
        kvfuzz::MemoryFiles::ForgetOpened();
        kvfuzz::Trapped([&] { held.volume.ScanFor(target.database); });
        held.scanReadsFile = kvfuzz::MemoryFiles::WasOpened(held.volume.Scratch() / target.file);
        ClearError();
        ParseStatementsOnce(held, target);
        return true;
    }();
    (void)built;
    return held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kvfuzz::VolumeTarget* target = kvfuzz::FindVolumeTarget(kvfuzz::TargetName());
    if (!target)
        std::abort();
    // Each input replaces the file's bytes, opens the database (and no other)
    // and closes it again: what one input opens, reads or caches goes with
    // it, so the next one reads its own bytes.
    HeldVolume& held = TheVolume(*target);
    kvfuzz::MiniVolume& volume = held.volume;
    volume.ReplaceInMemory(target->file, data, size);
    kvfuzz::Trapped([&] {
        if (held.scanReadsFile)
            volume.ScanFor(target->database);
        VirtualDatabase_t* db = volume.OpenScanned(target->database);
        switch (target->variant) {
            case kvfuzz::Variant::kThes:
                UseThesaurus(db);
                break;
            case kvfuzz::Variant::kJrnl:
                UseToc(db);
                volume.Use(db);
                break;
            case kvfuzz::Variant::kHelp:
                UseHelp(db);
                break;
            case kvfuzz::Variant::kMiniGraphics:
                UseGraphics(db);
                break;
            default:
                volume.Use(db);
        }
    });
    volume.CloseDatabases();
    ClearError();
    return 0;
}
