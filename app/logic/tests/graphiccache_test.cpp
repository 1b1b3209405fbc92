// The session's graphic cache over a builder database with graphics: a
// graphic hotlink is followed and decoded once, kept under its text until
// dropped, saved byte for byte, and a failed save keeps the file that was
// there before.
#include "app/logic/graphiccache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/runtime/error.h"
#include "tools/volbuild/graphics.h"
#include "wrap/tests/wrap_db_support.h"

namespace graphiccache_test {

const std::string kEsc = "\x1B";

// A graphic hotlink into MINI: ESC G with the item BOS(n,#number).
std::string GraphicLink(const std::string& number, char type = 'G') {
    const std::string target = "#" + number;
    const std::string item = "BOS(" + std::to_string(target.size()) + "," + target + ")";
    return kEsc + "\xF0" + kEsc + "L" + kEsc + "DMINI" + kEsc + type + std::to_string(item.size()) +
           "," + item + kEsc + "l" + kEsc + "\xFF";
}

// A 4-bit grey LZW image, 40 x 30, of rising bands.
volbuild::Bytes GreyImage(const std::string& title) {
    volbuild::TiffImageSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.bitsPerSample = 4;
    spec.compression = 5;
    spec.title = title;
    for (u32 row = 0; row < spec.height; ++row)
        for (u32 byte = 0; byte < spec.width / 2; ++byte)
            spec.samples.push_back(static_cast<uint8_t>((row % 16) * 0x11));
    return volbuild::TiffImage(spec);
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GraphicCacheTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        first_ = GreyImage("first page");
        spec.graphics = {{first_, 1}, {GreyImage("second page"), 1}};
        BuildSpec(spec, "MINI1");
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
        cache_ = std::make_unique<uiGraphicCache>(db_);
    }
    void TearDown() override {
        cache_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }

    core_Database* db_ = nullptr;
    std::unique_ptr<uiGraphicCache> cache_;
    volbuild::Bytes first_;
};

TEST_F(GraphicCacheTest, AGraphicIsFollowedOnceAndKeptUntilDropped) {
    EXPECT_EQ(nullptr, cache_->GetGraphic("0")) << "the empty cache's own key";
    EXPECT_EQ(nullptr, cache_->GetHotlink()) << "nothing was followed";

    const std::string link = GraphicLink("0");
    GraphicDataObject_t* g = cache_->GetGraphic(link);
    ASSERT_NE(nullptr, g);
    core_Hotlink* followed = cache_->GetHotlink();
    EXPECT_EQ(g, cache_->GetGraphic(link));
    EXPECT_EQ(followed, cache_->GetHotlink()) << "a hit follows nothing";
    g->Activate(g);
    auto* info = static_cast<GraphicImageInfo_t*>(mmLock(g->ImageInfo(g)));
    EXPECT_EQ(40u, info->width);
    EXPECT_EQ(30u, info->height);
    mmUnlock(g->ImageInfo(g));
    g->DeActivate(g);

    cache_->Drop(GraphicLink("1"));
    EXPECT_EQ(link, cache_->GetKey()) << "another text changes nothing";
    cache_->Drop(link);
    EXPECT_EQ("0", cache_->GetKey());
    EXPECT_TRUE(cache_->IsEmpty());

    // Texts that lead to no graphic answer null and keep the entry.
    ASSERT_NE(nullptr, cache_->GetGraphic(GraphicLink("1")));
    EXPECT_EQ(nullptr, cache_->GetGraphic(GraphicLink("7"))) << "no such graphic";
    EXPECT_EQ(nullptr, cache_->GetGraphic(kEsc + "Rnowhere"));
    EXPECT_EQ(GraphicLink("1"), cache_->GetKey());
    ClearError();
}

TEST_F(GraphicCacheTest, AMissKeepsTheEntryItsUsersStillHoldUntilTheyDropIt) {
    GraphicDataObject_t* first = cache_->GetGraphic(GraphicLink("0"));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, cache_->GetGraphic(GraphicLink("1")));
    // The first is still whole for whoever shows it.
    first->Activate(first);
    mmHandle info = first->ImageInfo(first);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(40u, static_cast<GraphicImageInfo_t*>(mmLock(info))->width);
    mmUnlock(info);
    first->DeActivate(first);
    cache_->Drop(GraphicLink("0"));
    EXPECT_EQ(GraphicLink("1"), cache_->GetKey());
}

TEST_F(GraphicCacheTest, SavesCopyTheImageAndAFailedSaveKeepsTheOldFile) {
    const std::string link = GraphicLink("0");
    const std::filesystem::path out = dir_ / "PAGE.TIF";
    const std::string name = native_ + "PAGE.TIF";
    EXPECT_EQ(1, cache_->Save(link, name.c_str())) << "nothing loaded";
    EXPECT_FALSE(std::filesystem::exists(out));
    ASSERT_NE(nullptr, cache_->GetGraphic(link));
    ASSERT_EQ(0, cache_->Save(link, name.c_str()));
    EXPECT_EQ(std::string(first_.begin(), first_.end()), FileBytes(out));

    // A target whose temporary file cannot be made: the old file stays.
    std::filesystem::create_directories(dir_ / "KEEP.TIF.$$$");
    std::ofstream(dir_ / "KEEP.TIF", std::ios::binary) << "earlier";
    const std::string keep = native_ + "KEEP.TIF";
    EXPECT_NE(0, cache_->Save(link, keep.c_str()));
    EXPECT_EQ("earlier", FileBytes(dir_ / "KEEP.TIF"));
    EXPECT_EQ(0u, LastErrorCode());
}

}  // namespace graphiccache_test
