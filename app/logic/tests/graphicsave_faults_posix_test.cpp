// A graphic saved over a file the user kept, through the fault-injection
// harness (tools/testsupport/faultplan.h): every file call of the save (the
// graphic's bytes read from MINI's graphics file, the copy written beside the
// target, its close and its renames) and every block the memory manager
// takes fails in turn, once and for good, and writes come short (the rest
// must still go out) or meet a full disc. Afterwards the target holds the old
// bytes or the whole graphic, nothing is left beside it, a failed save
// answered an error code, and the save succeeds once the faults are gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/graphiccache.h"
#include "core/runtime/error.h"
#include "tools/testsupport/faultplan.h"
#include "tools/volbuild/graphics.h"
#include "wrap/tests/wrap_db_support.h"

namespace graphicsave_faults {

using namespace kvfault;

// A 4-bit grey LZW image of rising bands, large enough for several reads.
volbuild::Bytes BandedImage() {
    volbuild::TiffImageSpec spec;
    spec.width = 120;
    spec.height = 90;
    spec.bitsPerSample = 4;
    spec.compression = 5;
    spec.title = "a banded page";
    for (u32 row = 0; row < spec.height; ++row)
        for (u32 byte = 0; byte < spec.width / 2; ++byte)
            spec.samples.push_back(static_cast<uint8_t>(((row + byte) % 16) * 0x11));
    return volbuild::TiffImage(spec);
}

// A graphic hotlink into MINI: ESC G with the item BOS(n,#0).
std::string FirstGraphicLink() {
    const std::string esc = "\x1B";
    const std::string item = "BOS(2,#0)";
    return esc + "\xF0" + esc + "L" + esc + "DMINI" + esc + "G" + std::to_string(item.size()) +
           "," + item + esc + "l" + esc + "\xFF";
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

class GraphicSaveFaultsTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        const volbuild::Bytes image = BandedImage();
        image_.assign(image.begin(), image.end());
        spec.graphics = {{image, 1}};
        BuildSpec(spec, "MINI1");
        std::filesystem::create_directories(dir_ / "OUT");
        target_ = native_ + "OUT\\PAGE.TIF";
        InstallFaultSeams();
        FaultyVolumeOs(VolumeOsCalls());
        StartList();
    }
    void TearDown() override {
        g_plan = Plan();
        Cleanup();
        WrapDbTest::TearDown();
    }

    // MINI opens and the cache loads the graphic with failures off; the run
    // saves it.
    void Prepare() {
        std::ofstream(dir_ / "OUT" / "PAGE.TIF", std::ios::binary) << kOldBytes;
        db_.reset(list_->CreateDB("MINI"));
        ASSERT_NE(db_, nullptr) << LastErrorCode();
        cache_ = std::make_unique<uiGraphicCache>(db_.get());
        ASSERT_NE(cache_->GetGraphic(FirstGraphicLink()), nullptr) << LastErrorCode();
    }
    bool Save() {
        code_ = -1;
        code_ = cache_->Save(FirstGraphicLink(), target_.c_str());
        return code_ == 0;
    }
    void Check(bool ok) {
        const std::string now = FileBytes(dir_ / "OUT" / "PAGE.TIF");
        std::vector<std::string> names = Listing(dir_ / "OUT");
        // A disc that refuses every call refuses the temporary file's
        // removal too: only then may it stay (the next save replaces it).
        if (g_plan.mode == Mode::Persistent)
            std::erase_if(names, [](const std::string& n) { return n.ends_with(".$$$"); });
        EXPECT_EQ(names, std::vector<std::string>{"PAGE.TIF"})
            << "a part of the copy left beside the target";
        if (ok) {
            EXPECT_EQ(now, image_) << "a save reported whole that is not";
            return;
        }
        EXPECT_EQ(now, kOldBytes) << "a failed save damaged the old file";
        // The save answers its error code (a trap that unwound it left one pending).
        EXPECT_TRUE(code_ > 0 || LastErrorCode() != 0) << "a failed save without an error";
        ClearError();
        ASSERT_EQ(cache_->Save(FirstGraphicLink(), target_.c_str()), 0) << "no second save";
        EXPECT_EQ(FileBytes(dir_ / "OUT" / "PAGE.TIF"), image_);
    }
    void Cleanup() {
        cache_.reset();
        db_.reset();
        for (const std::string& name : Listing(dir_ / "OUT"))
            if (name != "PAGE.TIF")
                std::filesystem::remove(dir_ / "OUT" / name);
        ClearError();
    }

    static constexpr const char* kOldBytes = "the picture saved before";
    std::unique_ptr<core_Database> db_;
    std::unique_ptr<uiGraphicCache> cache_;
    std::string image_;
    std::string target_;
    int code_ = 0;
};

TEST_F(GraphicSaveFaultsTest, AGraphicSavedOverAnOldFileSurvivesEveryFailingStep) {
    Scenario row{"save a graphic over an old file",
                 kFiles | kHeap | kShortReads | kShortWrites,
                 [&] { Prepare(); },
                 [&] { return Save(); },
                 [&](bool ok) { Check(ok); },
                 [&] { Cleanup(); }};
    Replay(row);
}

}  // namespace graphicsave_faults
