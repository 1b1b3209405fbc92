// The fixture of the thesaurus tests: volumes written by the volume
// builder (THES and its variants, or a thesaurus of the test's own),
// opened through the database list, and the searches of the thesaurus
// dictionary read back as record numbers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/dbfiles/dblist.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/localdb.h"
#include "core/dbfiles/localre.h"
#include "core/dbfiles/thesaurus.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/invert.h"
#include "core/search/searchcache.h"
#include "outside/dfapi/dfapi.h"
#include "tools/volbuild/volbuild.h"

namespace thestest {

namespace fs = std::filesystem;

#if defined(_WIN32)
inline char gDrive = 'C';
inline u32 OnlyDrive() {
    return 1u << (gDrive - 'A');
}
inline int CurrentDrive() {
    return gDrive - 'A';
}
#endif

using Records = std::vector<u32>;

// The text a pipe delivers, read whole.
inline std::string ReadAll(PipeObject_t* pipe) {
    std::string out;
    if (!pipe)
        return out;
    char buffer[256];
    for (u32 at = 0;;) {
        const u32 n = pipe->Read(pipe, static_cast<i32>(at), buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(buffer, n);
        at += n;
    }
    return out;
}

// Cooked text without its escape sequences.
inline std::string Plain(const std::string& cooked) {
    std::string out;
    for (size_t i = 0; i < cooked.size(); ++i) {
        if (cooked[i] == '\x1B')
            ++i;
        else
            out += cooked[i];
    }
    return out;
}

class ThesTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        Reset();
#if defined(_WIN32)
        native_ = dir_.string() + "\\";
        gDrive = native_[0];
#else
        NativeFSLoadDriveMap("");
        NativeFSMapDrive('C', dir_.c_str(), VOLUME_DRIVE_FIXED, "SYS");
        VolumeOsSetCurrentDrive('C');
        native_ = "C:\\";
#endif
        fs::create_directories(dir_ / "VOLS");
        fs::create_directories(dir_ / "RSC");
        volbuild::WriteFile((dir_ / "RSC" / "vxcore.rsc").string(), volbuild::CoreResourceImage());
    }
    void TearDown() override {
        CloseAll();
        if (list_) {
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
        NativeFSTerminate();
        Reset();
#if !defined(_WIN32)
        NativeFSLoadDriveMap("");
#endif
        RuntimeTest::TearDown();
    }
    static void Reset() {
        SearchCacheResetForTests();
        NativeFSResetForTests();
        VXFileResetForTests();
        LocalDBListResetForTests();
        LocalDatabaseResetForTests();
        LocalREResetForTests();
        DFResetForTests();
        DCResetForTests();
        ThesaurusResetForTests();
    }

    fs::path Volume(const std::string& label) {
        return dir_ / "VOLS" / label;
    }

    void Build(const volbuild::VolumeSpec& v) {
        volbuild::BuildVolume(Volume(v.label).string(), v);
    }
    void BuildThes(const volbuild::ThesOptions& opt = {}) {
        Build(volbuild::ThesVolume(opt));
    }

    // A help pair of topics (name, text) beside the core resource file,
    // where help over a text index looks for its files first.
    void WriteHelpPair(const std::string& index, const std::string& document,
                       const std::vector<std::pair<std::string, std::string>>& topics) {
        std::vector<volbuild::TextIndexTopic> list;
        for (const auto& [name, text] : topics)
            list.push_back({name, 1, text});
        const volbuild::TextIndexHelp files = volbuild::TextIndexHelpFiles(list);
        volbuild::WriteFile((dir_ / "RSC" / index).string(), files.index);
        volbuild::WriteFile((dir_ / "RSC" / document).string(), files.document);
    }

    void StartList() {
        NativeFSResetForTests();
#if defined(_WIN32)
        VolumeOs& os = VolumeOsCalls();
        os.logicalDrives = OnlyDrive;
        os.currentDrive = CurrentDrive;
#endif
        NativeFSInitialize((native_ + "VOLS\\*").c_str());
        std::string rsc = native_ + "RSC\\";
        mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
        std::memcpy(path, rsc.c_str(), rsc.size() + 1);
        NativeFSSetOverrideDirectory(path);
        list_ = LocalDBListCreate(nullptr);
        ASSERT_NE(list_, nullptr);
    }

    VirtualDatabase_t* Open(const std::string& code) {
        if (!list_)
            StartList();
        list_->Activate(list_);
        const i32 index = list_->Locate(list_, code.c_str());
        EXPECT_GE(index, 0) << code;
        VirtualDatabase_t* db = nullptr;
        if (index >= 0)
            db = list_->Open(list_, static_cast<u32>(index));
        list_->DeActivate(list_);
        if (db)
            open_.push_back(db);
        return db;
    }
    void Close(VirtualDatabase_t* db) {
        open_.erase(std::remove(open_.begin(), open_.end(), db), open_.end());
        db->Destroy(db);
        mmFree(db);
    }
    void CloseAll() {
        while (!open_.empty())
            Close(open_.back());
    }

    // A searching dictionary over the database's index (the search engine's).
    static mmHandle SearchDictionary(VirtualDatabase_t* db) {
        auto* p = static_cast<LocalDBPrivate*>(db->privateData);
        return LocalDCCreate(db->fieldTable, db->config, p->invertAccess, db->extractor, 0);
    }

    // The records of the postings of the dictionary's current word.
    static Records WordRecords(VirtualDatabase_t* db, DCObject_t* dc) {
        Records out;
        DCPostings_t postings{};
        if (dc->GetPostings(dc, &postings) != DC_STATUS_OK)
            return out;
        auto* access = static_cast<InvertAccessObject_t*>(
            static_cast<LocalDBPrivate*>(db->privateData)->invertAccess);
        DCPostingSource_t item{};
        while (postings.nextSource(&postings, &item)) {
            if (item.kind == DC_SOURCE_INLINE) {
                out.push_back(item.value);
                continue;
            }
            InvertObject_t list;
            access->CreateDecoder(access, &list, 0, item.value, 0, 0, nullptr, 0, 2048, 2);
            for (list.Next(&list); list.record != INVERT_END; list.Next(&list))
                out.push_back(list.record);
            list.Destroy(&list);
            break;
        }
        return out;
    }

    // Every word the thesaurus dictionary delivers for the statement, and
    // the records of their postings (sorted, unique); status of the end.
    struct Search {
        std::vector<std::string> words;
        Records records;
        u32 status = 0;
    };
    Search SearchTermSet(VirtualDatabase_t* db, const std::string& statement,
                         const char* fields = "MH") {
        Search result;
        db->Activate(db);
        mmHandle dictionary = SearchDictionary(db);
        auto* dc = static_cast<DCObject_t*>(dictionary);
        mmHandle thesDictionary = LocalTHDictionaryCreate(dc, db->thesaurus);
        auto* td = static_cast<DCObject_t*>(thesDictionary);
        td->Activate(td);
        td->SetPattern(td, statement.c_str(), fields);
        std::set<u32> records;
        DictWord_t word{};
        for (int guard = 0; guard < 100 && td->GetWord(td, &word) == DC_STATUS_OK; ++guard) {
            result.words.push_back(word.term);
            for (u32 r : WordRecords(db, td))
                records.insert(r);
            td->Next(td);
        }
        result.status = td->GetWord(td, &word);
        result.records.assign(records.begin(), records.end());
        td->DeActivate(td);
        td->Destroy(td);
        mmFree(thesDictionary);
        dc->Destroy(dc);
        mmFree(dictionary);
        db->DeActivate(db);
        return result;
    }

    std::string native_;
    DBList_t* list_ = nullptr;
    std::vector<VirtualDatabase_t*> open_;
};

}  // namespace thestest
