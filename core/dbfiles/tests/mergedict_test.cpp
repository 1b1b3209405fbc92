// The merged dictionary over local dictionaries of the MINI database: two
// dictionaries of one index summed into one entry, and the local
// dictionary's field merge ("TI,AB", "FT,TI") walked, located, sampled and
// ended.
#include "core/dbfiles/mergedict.h"

#include "core/dbfiles/tests/dict_test_support.h"

namespace {

using namespace dicttest;

class MergeDictTest : public DictTest {
  protected:
    void TearDown() override {
        CloseMerged();
        DictTest::TearDown();
    }
    // A merged dictionary over two search or browsing dictionaries of MINI.
    DCObject_t* OpenMerged(u32 browse) {
        mergedHandle_ = MergeDCCreate(2, nullptr);
        merged_ = static_cast<DCObject_t*>(mergedHandle_);
        merged_->Activate(merged_);
        for (int i = 0; i < 2; ++i) {
            mmHandle h = LocalDCCreate(table_, config_, access_, re_, browse);
            EXPECT_EQ(MergeDCHAddDictionary(merged_, h), 1);
        }
        return merged_;
    }
    void CloseMerged() {
        if (merged_) {
            merged_->DeActivate(merged_);
            merged_->Destroy(merged_);
            mmFree(mergedHandle_);
            merged_ = nullptr;
        }
    }
    // The accepted entries as TERM/FIELD from First on.
    static Terms Entries(DCObject_t* dc) {
        Terms out;
        dc->First(dc);
        DictWord_t w;
        while (dc->GetWord(dc, &w) == DC_STATUS_OK && out.size() < 50) {
            out.push_back(std::string(w.term) + "/" + w.field);
            dc->Next(dc);
        }
        return out;
    }
    static std::string Entry(DCObject_t* dc) {
        DictWord_t w;
        return dc->GetWord(dc, &w) == DC_STATUS_OK ? std::string(w.term) + "/" + w.field
                                                   : "#" + std::to_string(w.status);
    }

    mmHandle mergedHandle_ = nullptr;
    DCObject_t* merged_ = nullptr;
};

TEST_F(MergeDictTest, EqualWordsOfTwoDictionariesAreOneEntry) {
    BuildMini(InvertedLayout::kVxci);
    DCObject_t* m = OpenMerged(0);
    EXPECT_EQ(MergeDCMemberCount(m), 2u);
    EXPECT_EQ(MergeDCHAddDictionary(m, nullptr), 0);
    m->SetPattern(m, "L*", nullptr);
    EXPECT_EQ(Entries(m), (Terms{"LIVER/", "LUNG/"}));
    m->Locate(m, "LUNG");
    DictWord_t w;
    ASSERT_EQ(m->GetWord(m, &w), DC_STATUS_OK);
    EXPECT_EQ(w.records, 8u);
    EXPECT_EQ(w.occurrences, 10u);
    // Records 0-3 are the first member's, 4-7 the second's.
    g_positioned.clear();
    for (u32 i : {0u, 3u, 4u, 7u}) {
        EXPECT_EQ(m->PositionRE(m, i), 1) << i;
    }
    EXPECT_EQ(m->PositionRE(m, 8), 0);
    ASSERT_EQ(g_positioned.size(), 4u);
    EXPECT_EQ(g_positioned[0].record, 1u);
    EXPECT_EQ(g_positioned[1].record, 5u);
    EXPECT_EQ(g_positioned[2].record, 1u);
    EXPECT_EQ(g_positioned[3].record, 5u);
    // Postings come from the member that owns the word.
    DCPostings_t p{};
    EXPECT_EQ(m->GetPostings(m, &p), DC_STATUS_OK);
    EXPECT_EQ(p.records, 4u);
    // Both ends.
    m->Last(m);
    EXPECT_EQ(Entry(m), "LUNG/");
    m->Next(m);
    EXPECT_EQ(Entry(m), "#2");
    m->Prev(m);
    EXPECT_EQ(Entry(m), "LUNG/");
    m->First(m);
    m->Prev(m);
    EXPECT_EQ(Entry(m), "#1");
    m->Next(m);
    EXPECT_EQ(Entry(m), "LUNG/");  // Locate made LUNG the pattern
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(MergeDictTest, FieldListOfSeveralIndexesWalksAsOne) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        SCOPED_TRACE(layout == InvertedLayout::kOld ? "old" : "vxci");
        BuildMini(layout);
        DCObject_t* dc = Open(1);
        dc->SetPattern(dc, "", "TI,AB");
        // The same term in two fields gives two entries, ordered by field.
        EXPECT_EQ(Entries(dc),
                  (Terms{"CANCER/AB", "CANCER/TI", "DISEASE/AB", "HEART/AB", "HEART/TI", "LIVER/AB",
                         "LIVER/TI", "LUNG/AB", "LUNG/TI", "RISK/AB"}));
        dc->Locate(dc, "LUNG");
        EXPECT_EQ(Entry(dc), "LUNG/AB");
        DictWord_t w;
        ASSERT_EQ(dc->GetWord(dc, &w), DC_STATUS_OK);
        EXPECT_EQ(w.records, 2u);
        g_positioned.clear();
        EXPECT_EQ(dc->PositionRE(dc, 1), 1);
        ASSERT_EQ(g_positioned.size(), 1u);
        EXPECT_EQ(g_positioned[0].record, 5u);
        DCPostings_t p{};
        ASSERT_EQ(dc->GetPostings(dc, &p), DC_STATUS_OK);
        EXPECT_EQ(p.field, 2);
        dc->Next(dc);
        EXPECT_EQ(Entry(dc), "LUNG/TI");
        dc->Prev(dc);
        dc->Prev(dc);
        EXPECT_EQ(Entry(dc), "LIVER/TI");
        dc->Last(dc);
        EXPECT_EQ(Entry(dc), "RISK/AB");

        // The scroll bar samples both fields' windows.
        ScrollerObject_t* sc = dc->scroller;
        ASSERT_NE(sc, nullptr);
        EXPECT_EQ(dc->Extension(dc, 1, 0), 10);
        Array_t items;
        ArrayPtrCreate(&items, DC_COLLECT_ITEM_SIZE, nullptr, 0);
        ASSERT_EQ(dc->CollectWords(dc, &items, 5), 5u);
        ArrayActivate(&items);
        Terms sampled;
        for (u32 i = 0; i < 5; ++i) {
            sampled.push_back(static_cast<const char*>(ArrayOf(&items, i, nullptr)));
        }
        ArrayDeActivate(&items);
        ArrayDestroy(&items, 0);
        EXPECT_EQ(sampled, (Terms{"CANCER", "HEART", "LIVER", "LUNG", "RISK"}));
        EXPECT_EQ(sc->Count(sc), 6u);  // every term of both fields once

        // The same list keeps the merge for a new pattern; another list ends it.
        dc->SetPattern(dc, "L*", "ti,ab");
        EXPECT_EQ(Entries(dc), (Terms{"LIVER/AB", "LIVER/TI", "LUNG/AB", "LUNG/TI"}));
        dc->SetPattern(dc, "L*", "TI");
        EXPECT_EQ(Entries(dc), (Terms{"LIVER/TI", "LUNG/TI"}));
        Close();
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_F(MergeDictTest, FreeTextFieldJoinsThroughTheTermIndex) {
    BuildMini(InvertedLayout::kVxci);
    DCObject_t* dc = Open(0);
    dc->SetPattern(dc, "LUNG", "FT,TI");
    EXPECT_EQ(Entries(dc), (Terms{"LUNG/", "LUNG/TI"}));
    dc->SetPattern(dc, "HEARTS", "FT,TI");
    EXPECT_EQ(Entries(dc), Terms{});
    DictWord_t w;
    EXPECT_EQ(dc->GetWord(dc, &w), DC_STATUS_AFTER);
    EXPECT_EQ(dc->PositionRE(dc, 0), 0);
    // An unknown field among them is passed over; none known gives status 2.
    dc->SetPattern(dc, "LUNG", "ZZ,TI");
    EXPECT_EQ(Entries(dc), (Terms{"LUNG/TI"}));
    dc->SetPattern(dc, "LUNG", "ZZ,YY");
    EXPECT_EQ(dc->GetWord(dc, &w), DC_STATUS_AFTER);
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
