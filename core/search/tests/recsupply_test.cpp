// Record suppliers over MINI: the dictionary entry's records, a search's
// hits and the records of a marked text.
#include "core/search/recsupply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/localdb.h"
#include "core/search/marktext.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fixtures.h"

namespace {

// Each test makes one kind of record supplier, positions it by index and checks which record the
// database's extractor then stands on. Use takes ownership of the supplier's handle and holds the
// first activation. Current reads the outcome back from the extractor, not from the supplier.
// TearDown releases whatever the test created, then gives up the activations made in SetUp.
class RecordSupplierTest : public kvtest::MiniDatabaseTest {
  protected:
    void SetUp() override {
        MiniDatabaseTest::SetUp();
        // The test holds the database and its extractor active, as the
        // object layer does, so that a positioned record stays readable.
        db_->Activate(db_);
        db_->extractor->Activate(db_->extractor);
    }
    void TearDown() override {
        if (supplierHandle_) {
            // Tests end with different activation counts (one after Use alone, none in the nesting
            // test), so the loop drains what is left before Destroy.
            while (supplier_->activations > 0)
                supplier_->DeActivate(supplier_);
            supplier_->Destroy(supplier_);
            mmFree(supplierHandle_);
        }
        // The marks go after the supplier, because a marked supplier was created over this handle.
        if (marksHandle_) {
            MarkedTextDestroy(Marks());
            mmFree(marksHandle_);
        }
        db_->extractor->DeActivate(db_->extractor);
        db_->DeActivate(db_);
        MiniDatabaseTest::TearDown();
    }

    // Call it once per test, as TearDown frees only the handle stored last.
    void Use(mmHandle h) {
        supplierHandle_ = h;
        supplier_ = static_cast<RERecordSupplierObject_t*>(mmLock(h));
        supplier_->Activate(supplier_);
    }

    MarkedText_t* Marks() { return static_cast<MarkedText_t*>(mmLock(marksHandle_)); }

    // A nonzero `hits` is only a switch: the record gets exactly one hit, whatever the value.
    void Mark(u32 record, const char* part, u32 hits = 0) {
        RERecord_t r;
        RERecordInit(&r);
        std::strcpy(r.databaseCode, "MINI");
        r.recordNumber = record;
        if (hits) {
            REHit_t h = {1, 1, 1, {0, 0}};
            r.hits = RERecordMakeHits(&h, 1);
            r.hitCount = 1;
        }
        ASSERT_EQ(MarkedTextAdd(Marks(), &r, part), 1);
    }

    // The record the extractor stands on and its number of hits.
    u32 Current(u32* hits = nullptr) {
        RecordExtractorObject_t* re = db_->extractor;
        RERecord_t current;
        RERecordInit(&current);
        re->GetRERecord(re, &current, "*A");  // every field's hits
        // Counted while the record still holds its hits, before the release.
        if (hits)
            *hits = RERecordHitEntries(&current);
        RERecordRelease(&current);
        return current.recordNumber;
    }

    // The activation is balanced here, so a search leaves the engine's count as it found it.
    void Search(const char* form) {
        SearchEngineObject_t* se = db_->searchEngine;
        se->Activate(se);
        se->SetSearch(se, form);
        se->DeActivate(se);
    }

    mmHandle supplierHandle_ = nullptr;
    RERecordSupplierObject_t* supplier_ = nullptr;
    mmHandle marksHandle_ = nullptr;
};

TEST_F(RecordSupplierTest, DictionarySupplierReadsTheCurrentEntry) {
    Use(CreateDCRecordSupplier(db_));
    db_->dictionary->Locate(db_->dictionary, "HEART");
    EXPECT_EQ(supplier_->CountHits(supplier_), 4u);
    supplier_->PrepareRE(supplier_, 4);
    // Positions count from 0, so 2 is the third of HEART's four records.
    ASSERT_NE(supplier_->PositionRE(supplier_, 2), 0);
    EXPECT_EQ(Current(), 5u);
}

TEST_F(RecordSupplierTest, SearchSupplierReadsTheHits) {
    Search(R"(AND("heart","lung"))");
    Use(CreateRERecordSupplier(db_));
    EXPECT_EQ(supplier_->CountHits(supplier_), 2u);
    supplier_->PrepareRE(supplier_, 2);
    ASSERT_NE(supplier_->PositionRE(supplier_, 1), 0);
    u32 hits = 0;
    EXPECT_EQ(Current(&hits), 5u);
    EXPECT_EQ(hits, 2u);  // LUNG R5(2,1,1) and HEART R5(2,2,1)

    // The supplier made for the first search stays in use: its count has to follow the engine's
    // current search.
    Search(R"("kidney")");
    EXPECT_EQ(supplier_->CountHits(supplier_), 0u);
}

TEST_F(RecordSupplierTest, NestedActivationsReachTheComponentsOnce) {
    const u32 before = db_->activations;
    Search(R"("heart")");
    Use(CreateRERecordSupplier(db_));
    // Taken after Use, so it already includes the supplier's own activation; hence `engine - 1` at
    // the end.
    const u32 engine = db_->searchEngine->activations;
    EXPECT_EQ(db_->activations, before + 1);
    EXPECT_EQ(supplier_->Activate(supplier_), 1);
    EXPECT_EQ(db_->activations, before + 1);
    EXPECT_EQ(db_->searchEngine->activations, engine);
    EXPECT_EQ(supplier_->DeActivate(supplier_), 1);
    EXPECT_EQ(db_->activations, before + 1);
    // Gives up the activation made by Use; only this last one reaches the database and the engine.
    EXPECT_EQ(supplier_->DeActivate(supplier_), 0);
    EXPECT_EQ(db_->activations, before);
    EXPECT_EQ(db_->searchEngine->activations, engine - 1);
}

TEST_F(RecordSupplierTest, MarkedSupplierReadsEachMarkedRecordOnce) {
    marksHandle_ = MarkedTextCreate();
    Mark(5, "");
    Mark(1, "", 1);
    Mark(1, "TI");
    Use(CreateMRERecordSupplier(db_, marksHandle_));
    // Three marks name two records. They come in record order, so record 1 is at position 0
    // although 5 was marked first.
    EXPECT_EQ(supplier_->CountHits(supplier_), 2u);
    ASSERT_NE(supplier_->PositionRE(supplier_, 0), 0);
    u32 hits = 0;
    EXPECT_EQ(Current(&hits), 1u);
    EXPECT_EQ(hits, 1u);
    ASSERT_NE(supplier_->PositionRE(supplier_, 1), 0);
    EXPECT_EQ(Current(), 5u);
    // A position equal to the count is refused.
    EXPECT_EQ(supplier_->PositionRE(supplier_, 2), 0);
}

}  // namespace
