// Shared pieces of the search-node tests: a fixture that writes volumes with
// the volume builder, opens a database through the list, fills a search
// engine state from it and evaluates engine forms with search nodes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/dbfiles/dblist.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/localdb.h"
#include "core/dbfiles/localre.h"
#include "core/runtime/membank.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/nodecache.h"
#include "core/search/ptree.h"
#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"
#include "outside/dfapi/dfapi.h"
#include "tools/volbuild/volbuild.h"

namespace setest {

// A posting as the tests write it: record (field, sub-unit, word).
struct Hit {
    u32 record;
    u32 field, sub, word;
    bool operator==(const Hit& o) const {
        return record == o.record && field == o.field && sub == o.sub && word == o.word;
    }
    bool operator<(const Hit& o) const {
        return std::tie(record, field, sub, word) < std::tie(o.record, o.field, o.sub, o.word);
    }
};

inline std::ostream& operator<<(std::ostream& os, const Hit& h) {
    os << "R" << h.record;
    if (h.field == 0xFFFF)
        return os;
    return os << "(" << h.field << "," << h.sub << "," << h.word << ")";
}

inline Hit HitOf(const SNodePosting_t& p) {
    return {p.record, SNodeField(p.position), SNodeSub(p.position), SNodeWord(p.position)};
}

// A heap that refuses blocks of sizes from..to (inclusive): the soft
// allocations there fail. RefuseBlocks installs it; mmSetHeapForTests(nullptr)
// puts the ordinary heap back.
inline size_t gRefuseFrom = 0, gRefuseTo = 0;
inline bool Refused(size_t n) {
    return n >= gRefuseFrom && n <= gRefuseTo;
}
inline void* RefusingAlloc(size_t n) {
    return Refused(n) ? nullptr : std::malloc(n);
}
inline void* RefusingCalloc(size_t c, size_t n) {
    return Refused(c * n) ? nullptr : std::calloc(c, n);
}
inline void* RefusingRealloc(void* p, size_t n) {
    return Refused(n) ? nullptr : std::realloc(p, n);
}
inline constexpr mmHeap kRefusingHeap = {RefusingAlloc, RefusingCalloc, RefusingRealloc, std::free};
inline void RefuseBlocks(size_t from, size_t to) {
    gRefuseFrom = from;
    gRefuseTo = to;
    mmSetHeapForTests(&kRefusingHeap);
}

// The distinct records of a list of postings.
inline std::vector<u32> Records(const std::vector<Hit>& hits) {
    std::vector<u32> out;
    for (const Hit& h : hits) {
        if (out.empty() || out.back() != h.record)
            out.push_back(h.record);
    }
    return out;
}

class SearchDbTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        Reset();
#if defined(_WIN32)
        native_ = dir_.string() + "\\";
#else
        NativeFSLoadDriveMap("");
        NativeFSMapDrive('C', dir_.c_str(), VOLUME_DRIVE_FIXED, "SYS");
        VolumeOsSetCurrentDrive('C');
        native_ = "C:\\";
#endif
        std::filesystem::create_directories(dir_ / "VOLS");
        std::filesystem::create_directories(dir_ / "RSC");
        volbuild::WriteFile((dir_ / "RSC" / "vxcore.rsc").string(), volbuild::CoreResourceImage());
    }
    void TearDown() override {
        DropState();
        while (!open_.empty()) {
            VirtualDatabase_t* db = open_.back();
            open_.pop_back();
            db->DeActivate(db);
            db->Destroy(db);
            mmFree(db);
        }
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
        MergeResetForTests();
        SearchCacheResetForTests();
        NativeFSResetForTests();
        VXFileResetForTests();
        LocalDBListResetForTests();
        LocalDatabaseResetForTests();
        LocalREResetForTests();
        DFResetForTests();
        DCResetForTests();
        MemoryBankResetForTests();
    }

    std::filesystem::path Volume(const std::string& name) {
        return dir_ / "VOLS" / name;
    }

    volbuild::VolumeResult BuildSpec(const volbuild::DatabaseSpec& spec, const std::string& label) {
        volbuild::VolumeSpec v;
        v.label = label;
        v.databases.push_back(spec);
        return volbuild::BuildVolume(Volume(label).string(), v);
    }

    void StartList() {
        NativeFSResetForTests();
#if defined(_WIN32)
        VolumeOs& os = VolumeOsCalls();
        static char drive;
        drive = native_[0];
        os.logicalDrives = [] { return 1u << (drive - 'A'); };
        os.currentDrive = [] { return drive - 'A'; };
#endif
        NativeFSInitialize((native_ + "VOLS\\*").c_str());
        std::string rsc = native_ + "RSC\\";
        mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
        std::memcpy(path, rsc.c_str(), rsc.size() + 1);
        NativeFSSetOverrideDirectory(path);
        list_ = LocalDBListCreate(nullptr);
        ASSERT_NE(list_, nullptr);
    }

    // Opens the database through the list and keeps it active; fills the
    // state from it with an engine dictionary of its own.
    VirtualDatabase_t* Open(const std::string& code) {
        if (!list_)
            StartList();
        list_->Activate(list_);
        const i32 index = list_->Locate(list_, code.c_str());
        EXPECT_GE(index, 0) << code;
        VirtualDatabase_t* db = index >= 0 ? list_->Open(list_, static_cast<u32>(index)) : nullptr;
        list_->DeActivate(list_);
        if (!db)
            return nullptr;
        db->Activate(db);
        open_.push_back(db);
        return db;
    }

    void MakeState(VirtualDatabase_t* db) {
        DropState();
        LocalDBPrivate* p = static_cast<LocalDBPrivate*>(db->privateData);
        dictionary_ = LocalDCCreate(db->fieldTable, db->config, p->invertAccess, db->extractor, 0);
        ASSERT_NE(dictionary_, nullptr);
        LocalSEStateInit(&state_, db->config, db->fieldTable, static_cast<DCObject_t*>(dictionary_),
                         nullptr, db->stopwords, db->extractor, p->invertAccess);
        haveState_ = true;
    }
    void DropState() {
        if (!haveState_)
            return;
        LocalSEStateRelease(&state_);
        DCObject_t* dc = static_cast<DCObject_t*>(dictionary_);
        dc->Destroy(dc);
        mmFree(dictionary_);
        haveState_ = false;
    }

    // Opens MINI (built in the layout) and fills the state.
    void OpenMini(volbuild::InvertedLayout layout, volbuild::DatabaseSpec* custom = nullptr) {
        volbuild::MiniOptions opt;
        opt.layout = layout;
        volbuild::DatabaseSpec spec = custom ? *custom : volbuild::MiniSpec(opt);
        spec.index.inverted.layout = layout;
        BuildSpec(spec, "MINI1");
        VirtualDatabase_t* db = Open(spec.code);
        ASSERT_NE(db, nullptr);
        MakeState(db);
    }

    // Builds the nodes of an engine form, reads them to the end and
    // destroys them. The node cache collects while the nodes are built.
    std::vector<Hit> Eval(const std::string& form, std::vector<u16>* termIds = nullptr,
                          u32* kind = nullptr) {
        std::vector<Hit> out;
        PNode_t* tree = PNodeCreate(form.c_str(), 16);
        EXPECT_NE(tree, nullptr) << form;
        if (!tree)
            return out;
        SEParseActivate(tree);
        SEParseCollapse(tree);
        NodeCacheStartCollecting();
        mmHandle h = SNodeCreate(&state_, tree, nullptr, 0);
        EXPECT_NE(h, nullptr) << form;
        if (h) {
            SNode_t* root = static_cast<SNode_t*>(h);
            root->Open(root);
            root->First(root);
            if (kind)
                *kind = root->kind;
            for (u32 guard = 0; !SNodeAtEnd(root) && guard < 10000000; ++guard) {
                out.push_back(HitOf(root->current));
                if (termIds)
                    termIds->push_back(root->termId);
                root->Next(root);
            }
            root->Close(root);
            SNodeFree(h);
        }
        NodeCacheClearCollection();
        SEParseDeActivate(tree);
        SEParseDestroy(tree);
        mmFree(tree);
        return out;
    }

    std::string native_;
    DBList_t* list_ = nullptr;
    std::vector<VirtualDatabase_t*> open_;
    LocalSEState_t state_{};
    mmHandle dictionary_ = nullptr;
    bool haveState_ = false;
};

}  // namespace setest
