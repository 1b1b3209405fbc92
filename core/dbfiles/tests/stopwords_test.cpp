// Stopword lists from ":59" configuration items and from old feature file
// images written by the volume builder.
#include "core/dbfiles/stopwords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "tools/volbuild/features.h"

namespace {

// Keeps one active configuration and at most one active stopword list per test; Take swaps the
// list and TearDown drops the last one.
class StopwordsTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
    }
    void TearDown() override {
        // The list and then the configuration go before the runtime's own teardown, since freeing
        // them still uses its memory calls.
        Release();
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }
    void Store(const char* tag, const std::string& value) {
        // The length is passed explicitly because the values contain NUL bytes that would
        // otherwise end them early.
        ConfigStoreItem(config_, tag, value.data(), static_cast<u32>(value.size()));
    }
    // Takes ownership of h and releases the list before it, so a pointer from an earlier call is
    // dead afterwards.
    StndBtreeObject_t* Take(mmHandle h) {
        Release();
        list_ = h;
        auto* bt = static_cast<StndBtreeObject_t*>(list_);
        bt->Activate(bt);
        return bt;
    }
    void Release() {
        // The null check lets Take call this before there is a list, and TearDown after one that
        // never came.
        if (list_) {
            auto* bt = static_cast<StndBtreeObject_t*>(list_);
            bt->DeActivate(bt);
            bt->Destroy(bt);
            mmFree(list_);
            list_ = nullptr;
        }
    }
    static std::vector<std::string> Keys(StndBtreeObject_t* bt) {
        std::vector<std::string> out;
        BtreeEntry_t e{};
        for (int ok = bt->First(bt, &e); ok; ok = bt->Next(bt, &e)) {
            // The key is copied into a string at once, as Next refills the same entry.
            out.push_back(e.key);
        }
        return out;
    }
    // The caller owns the returned copy of the image and frees it with mmFree.
    static mmHandle ImageHandle(const volbuild::Bytes& image) {
        mmHandle h = mmAlloc(static_cast<u32>(image.size()), MM_SINGLE, 0, 0);
        std::memcpy(h, image.data(), image.size());
        return h;
    }

    ConfigObject_t* config_ = nullptr;
    mmHandle list_ = nullptr;
};

TEST_F(StopwordsTest, NewFormatItemsForAllAndForOneField) {
    // The length 9 counts the terminators (2 + 3 + 4); without it the string would stop after "A".
    Store(CFG_59_STOPWORDS ".all", std::string("A\0AN\0THE\0", 9));
    Store(CFG_D05_OLD_HEADER_TEXT1, "x");
    StndBtreeObject_t* bt = Take(LocalNewStopwordsCreate(config_));
    EXPECT_EQ(Keys(bt), (std::vector<std::string>{"A", "AN", "THE"}));

    Store(CFG_59_STOPWORDS ".TI", std::string("OF\0", 3));
    // The doubled NUL makes an empty word between IN and BY, which must not become a key.
    Store(CFG_59_STOPWORDS ".AB", std::string("IN\0\0BY\0", 7));
    bt = Take(LocalNewStopwordsCreate(config_));
    // Words of one field are keyed as field, ".@" and word, and those from ".all" stay bare; all
    // sort together, so "AB.@BY" falls between "A" and "AN".
    EXPECT_EQ(Keys(bt), (std::vector<std::string>{"A", "AB.@BY", "AB.@IN", "AN", "THE", "TI.@OF"}));
    BtreeEntry_t e{};
    ASSERT_EQ(bt->Lookup(bt, "OF", 0, "TI", &e), 1);
    EXPECT_STREQ(e.key, "OF");
    EXPECT_EQ(bt->Lookup(bt, "OF", 0, "AB", &e), 0);
    EXPECT_EQ(bt->Lookup(bt, "THE", 0, nullptr, &e), 1);
    EXPECT_EQ(bt->Lookup(bt, "LUNG", 0, nullptr, &e), 0);
}

TEST_F(StopwordsTest, OldFeatureImageInBothKeyForms) {
    struct Case {
        bool coded;
        std::vector<std::string> words;
    } cases[] = {{true, {"AND", "OF", "THE"}}, {false, {"AND", "OF", "THE"}}, {true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size());
        volbuild::OldFeatureSpec spec;
        spec.coded = c.coded;
        spec.stopwords = c.words;
        volbuild::FieldDef title;
        title.name = "TI";
        title.number = 1;
        title.longName = "Title";
        spec.fields.push_back(title);
        mmHandle image = ImageHandle(volbuild::OldFeatureImage(spec));
        // The configuration must name the key form the image was built with, and it is set on each
        // turn because config_ is shared by all three cases.
        ConfigStoreNumericValue(config_, CFG_56_CODED_KEYS, c.coded ? 1 : 0);
        StndBtreeObject_t* bt = Take(LocalStopwordsCreate(config_, image));
        EXPECT_EQ(Keys(bt), c.words);
        EXPECT_EQ(bt->Count(bt), c.words.size());
        // The list is still open here and is destroyed later, by the next Take or by TearDown, so
        // closing it must not need the image.
        mmFree(image);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_F(StopwordsTest, DamagedOldStopwordAreaIsAnError) {
    volbuild::OldFeatureSpec spec;
    spec.stopwords = {"AND", "OF", "THE"};
    volbuild::Bytes good = volbuild::OldFeatureImage(spec);
    // Each case changes one byte in a fresh copy of a good image; adding one to byte 52 flips its
    // parity whatever the builder wrote there.
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {{"odd packed span", 52, static_cast<uint8_t>(good[52] + 1)},
                 {"offset past the image", 54, 0xFF},
                 {"count past the image", 38, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        volbuild::Bytes bad = good;
        bad[c.at] = c.value;
        mmHandle image = ImageHandle(bad);
        StndBtreeObject_t* bt = Take(LocalStopwordsCreate(config_, image));
        EXPECT_EQ(LastErrorCode(), ERR_INDEX_PAGE);
        // Damage still yields a usable list object, only empty, so Take can activate it as usual.
        EXPECT_EQ(bt->Count(bt), 0u);
        // Cleared so that the next case is judged by its own error.
        ClearError();
        mmFree(image);
    }
    // The errors were only recorded; none of them reached the reaper handler.
    EXPECT_EQ(errtest::g_reaperCalls, 0);
}

}  // namespace
