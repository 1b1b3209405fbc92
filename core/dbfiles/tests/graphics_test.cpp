// The local graphics provider over the index and data files the volume
// builder writes: entries by number, sign of the type, refusals of numbers
// past the index, entries past the data (poked into the index), names too
// long, and the provider without graphics.
#include "core/dbfiles/graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/bytes.h"
#include "tools/volbuild/graphics.h"

namespace graphics_test {

struct Graphic {
    std::string bytes;
    i16 type;
};

class GraphicsTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
    }
    void TearDown() override {
        if (provider_) {
            provider_->Destroy(provider_);
            mmFree(provider_);
        }
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }

    // Writes the data file and its index; `extra` entries, pointing wherever
    // the test says, are added to the builder's index.
    void Write(const std::vector<Graphic>& graphics,
               const std::vector<std::pair<u32, u32>>& extra = {}) {
        std::vector<volbuild::GraphicSpec> specs;
        for (const Graphic& g : graphics)
            specs.push_back({volbuild::ToBytes(g.bytes), g.type});
        volbuild::GraphicsFiles files = volbuild::GraphicsImages(specs);
        for (const auto& [offset, length] : extra) {
            volbuild::PutLE32(files.index, offset);
            volbuild::PutLE32(files.index, length);
            files.index.insert(files.index.end(), 10, 0);
        }
        volbuild::WriteFile(Path("G.CGI"), files.index);
        volbuild::WriteFile(Path("G.CGF"), files.data);
    }
    void Store(const char* tag, const std::string& value) {
        ConfigActivate(config_);
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
        ConfigDeActivate(config_);
    }
    GraphicsProviderObject_t* Make() {
        provider_ = static_cast<GraphicsProviderObject_t*>(LocalGraphicsProviderCreate(config_));
        return provider_;
    }
    // The bytes of graphic n, or "!<error>" when Open fails.
    std::string Open(const char* number, i32* type = nullptr) {
        provider_->Activate(provider_);
        GraphicOpenResult_t out{};
        const int ok = provider_->Open(provider_, "x", number, 0, &out);
        provider_->DeActivate(provider_);
        if (!ok) {
            const u32 code = LastErrorCode();
            ClearError();
            return "!" + std::to_string(code);
        }
        if (type)
            *type = out.type;
        auto* file = static_cast<VXFILE_T*>(out.file);
        std::string bytes;
        if (file->Open(file)) {
            bytes.resize(file->Size(file));
            file->Read(file, bytes.data(), 0, static_cast<u32>(bytes.size()), 0);
            file->Close(file);
        }
        file->Destroy(file);
        mmFree(out.file);
        return bytes;
    }

    ConfigObject_t* config_ = nullptr;
    GraphicsProviderObject_t* provider_ = nullptr;
};

TEST_F(GraphicsTest, GraphicsByNumber) {
    Write({{"first", 1}, {"second!", 7}, {"third", -1}});
    Store(CFG_42_GRAPHICS_INDEX, Path("G.CGI"));
    Store(CFG_41_GRAPHICS_DATA, Path("G.CGF"));
    Make();
    i32 type = 0;
    EXPECT_EQ(Open("0", &type), "first");
    EXPECT_EQ(type, 1);
    EXPECT_EQ(Open("2", &type), "third");  // the entry at bytes 100 to 117
    EXPECT_EQ(type, -1);                   // 0xFF 0xFF widened with its sign
    EXPECT_EQ(Open("1x", &type), "second!");
    EXPECT_EQ(Open("", &type), "first");  // no digits: 0
}

TEST_F(GraphicsTest, RefusalsAreErrors) {
    Write({{"only", 3}}, {{2, 100}, {0xFFFFFFF0u, 0x20}});
    Store(CFG_42_GRAPHICS_INDEX, Path("G.CGI"));
    Store(CFG_41_GRAPHICS_DATA, Path("G.CGF"));
    Make();
    struct Case {
        const char* number;
        u32 code;
    } cases[] = {
        {"3", GRAPHICS_ERR_INDEX},               // past the index
        {"1", GRAPHICS_ERR_INDEX},               // runs past the data
        {"2", GRAPHICS_ERR_INDEX},               // offset near 4 GB
        {"238609290", GRAPHICS_ERR_INDEX},       // 64 + 18 g passes 32 bits
        {"99999999999999", GRAPHICS_ERR_INDEX},  // not a 32-bit number
    };
    for (const Case& c : cases)
        EXPECT_EQ(Open(c.number), "!" + std::to_string(c.code)) << c.number;
}

TEST_F(GraphicsTest, MissingFilesAndNames) {
    Store(CFG_42_GRAPHICS_INDEX, Path("NONE.CGI"));
    Make();
    ConfigActivate(config_);
    EXPECT_EQ(ConfigGetNumericValue(config_, CFG_BANG13_GRAPHICS, 5), 0);  // no ":41": graphics off
    ConfigDeActivate(config_);
    EXPECT_EQ(Open("0"), "!" + std::to_string(GRAPHICS_ERR_INDEX));
    provider_->Destroy(provider_);
    mmFree(provider_);

    Write({{"a", 0}});
    Store(CFG_42_GRAPHICS_INDEX, Path("G.CGI"));
    Make();  // still no ":41"
    EXPECT_EQ(Open("0"), "!" + std::to_string(GRAPHICS_ERR_DATA));
    provider_->Destroy(provider_);
    mmFree(provider_);

    Store(CFG_42_GRAPHICS_INDEX, std::string(200, 'x'));  // longer than the name field
    Make();
    EXPECT_EQ(Open("0"), "!" + std::to_string(GRAPHICS_ERR_INDEX));
}

TEST_F(GraphicsTest, NoIndexGivesAProviderWithoutGraphics) {
    Store(CFG_BANG13_GRAPHICS, "1");
    Make();
    EXPECT_EQ(provider_->stateHandle, nullptr);
    GraphicOpenResult_t out{};
    EXPECT_EQ(provider_->Open(provider_, "x", "0", 1, &out), 0);
    EXPECT_EQ(LastErrorCode(), 0u);
    ConfigActivate(config_);
    EXPECT_EQ(ConfigGetNumericValue(config_, CFG_BANG13_GRAPHICS, 0), 1);
    ConfigDeActivate(config_);
}

}  // namespace graphics_test
