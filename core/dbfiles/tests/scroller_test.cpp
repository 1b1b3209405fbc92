// Scrollers over the LARGE index: the dictionary samples about a window of
// entries from the B-tree levels instead of walking the index, in order, for
// all fields and for one field, and stays where it stood.
#include "core/dbfiles/tests/dict_test_support.h"
#include "tools/testsupport/sharedlarge.h"

namespace {

using namespace dicttest;

class LargeScrollerTest : public DictTest {
  protected:
    static void SetUpTestSuite() {
        const kvtest::LargeVolume& large = kvtest::SharedLarge();
        dir_ = large.dir;
        files_ = large.files;
    }
    void SetUp() override {
        DictTest::SetUp();
        extraFields_ = {{"AU", 3, 2, ""}};
        UseDatabase(dir_, files_, "LRGE");
    }
    // The samples' data (or key) texts.
    static Terms Texts(Array_t* items, u32 count, u32 half) {
        Terms out;
        ArrayActivate(items);
        for (u32 i = 0; i < count; ++i) {
            out.push_back(static_cast<const char*>(ArrayOf(items, i, nullptr)) +
                          half * DC_TERM_SIZE);
        }
        ArrayDeActivate(items);
        return out;
    }

    static inline std::string dir_;
    static inline volbuild::DatabaseFiles files_;
};

TEST_F(LargeScrollerTest, SamplesTheLevelsOfALargeIndex) {
    struct Case {
        const char* fields;
    } cases[] = {{nullptr}, {"AU"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields ? c.fields : "all fields");
        Open(1);
        dc_->SetPattern(dc_, "", c.fields);
        dc_->Next(dc_);
        dc_->Next(dc_);
        const std::string before = Term();
        ASSERT_NE(before[0], '#');
        EXPECT_GT(dc_->Extension(dc_, 1, 2), 40);

        // Sampling reads levels and puts the dictionary back.
        Array_t items;
        ArrayPtrCreate(&items, DC_COLLECT_ITEM_SIZE, nullptr, 0);
        const u32 got = dc_->CollectWords(dc_, &items, 10);
        EXPECT_GE(got, 9u);
        EXPECT_LE(got, 11u);
        EXPECT_EQ(Term(), before);
        const Terms keys = Texts(&items, got, 1);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        for (const std::string& shown : Texts(&items, got, 0)) {
            EXPECT_FALSE(shown.size() > 5 && shown.compare(0, 5, "00003") == 0)
                << "the field number is not shown: " << shown;
        }
        ArrayDestroy(&items, 0);

        // The scroll bar's window: about the range, each position reached.
        ScrollerObject_t* sc = dc_->scroller;
        ASSERT_NE(sc, nullptr);
        const u32 count = sc->Count(sc);
        const i32 indexKeys = dc_->Extension(dc_, 1, 2);
        if (indexKeys > 100) {
            EXPECT_GE(count, 90u);
            EXPECT_LE(count, 110u);
        } else {
            EXPECT_EQ(count, static_cast<u32>(indexKeys));  // a small field is walked whole
        }
        EXPECT_EQ(Term(), before);
        // The first sample is the first separator of the B-tree's levels,
        // which may lie after the entry the dictionary stands on.
        EXPECT_LE(sc->GetIndexCollating(sc, nullptr), indexKeys > 100 ? 0 : 2);
        Array_t window;
        ArrayPtrCreate(&window, SCROLL_ITEM_SIZE, nullptr, 0);
        ASSERT_EQ(sc->GetKeys(sc, &window), count);
        const Terms shown = Texts(&window, count, 0);
        ArrayDestroy(&window, 0);
        for (u32 position : {1u, count / 2, count - 1}) {
            sc->Skipto(sc, position);
            EXPECT_EQ(Term(), shown[position]);
            EXPECT_EQ(sc->GetIndexCollating(sc, nullptr), static_cast<i32>(position));
        }
        Close();
    }
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
