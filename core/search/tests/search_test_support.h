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

#include "core/dbfiles/dict.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"
#include "core/search/nodecache.h"
#include "core/search/ptree.h"
#include "core/search/searchcache.h"
#include "core/search/seobject.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"
#include "tools/testsupport/fixtures.h"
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

// The shared volume fixture whose databases stay active while open, with a
// search state over one of them.
class SearchDbTest : public kvtest::VolumeTest {
  protected:
    void TearDown() override {
        DropState();
        for (VirtualDatabase_t* db : open_)
            db->DeActivate(db);
        VolumeTest::TearDown();
    }

    // Opens the database through the list and keeps it active.
    VirtualDatabase_t* Open(const std::string& code) {
        VirtualDatabase_t* db = VolumeTest::Open(code);
        if (db)
            db->Activate(db);
        return db;
    }

    // Fills the state from the database with an engine dictionary of its own.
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

    LocalSEState_t state_{};
    mmHandle dictionary_ = nullptr;
    bool haveState_ = false;
};

// A database opened through the list with its search engine and its record
// extractor held active (the extractor forgets its record when its last
// holder lets go: the test holds it, as the object layer does).
class SearchEngineTest : public SearchDbTest {
  protected:
    void TearDown() override {
        if (se_) {
            se_->DeActivate(se_);
            db_->extractor->DeActivate(db_->extractor);
        }
        SearchDbTest::TearDown();
    }

    // Opens the database (built already) and activates its engine.
    void HoldEngine(const std::string& code) {
        db_ = Open(code);
        ASSERT_NE(db_, nullptr);
        se_ = db_->searchEngine;
        se_->Activate(se_);
        db_->extractor->Activate(db_->extractor);
    }

    HitCount_t Count(const std::string& form) {
        se_->SetSearch(se_, form.c_str());
        HitCount_t c{};
        EXPECT_EQ(se_->CountHits(se_, &c, 1, 0), 1) << form;
        return c;
    }

    VirtualDatabase_t* db_ = nullptr;
    SearchEngineObject_t* se_ = nullptr;
};

}  // namespace setest
