// The builder's graphics files: the index layout, a TIFF file's header and
// directory, the LZW code orders, and a database's graphics items.
#include "tools/volbuild/graphics.h"

#include <gtest/gtest.h>

#include "core/runtime/cfgitems.h"
#include "tools/volbuild/database.h"
#include "tools/volbuild/tests/test_helpers.h"
#include "tools/volbuild/volbuild.h"

namespace volbuild {
namespace {

using testing::LE16;
using testing::LE32;

TEST(GraphicsFilesTest, IndexEntries) {
    GraphicsFiles f =
        GraphicsImages({{ToBytes("first"), 1}, {ToBytes("second!"), 7}, {ToBytes("x"), -1}});
    ASSERT_EQ(f.index.size(), 64u + 3 * 18);
    EXPECT_EQ(f.data, ToBytes("firstsecond!x"));
    // Graphic 2 at bytes 100 to 117: offset 12, length 1, type 0xFFFF.
    EXPECT_EQ(LE32(f.index, 100), 12u);
    EXPECT_EQ(LE32(f.index, 104), 1u);
    EXPECT_EQ(LE16(f.index, 108), 0xFFFFu);
    EXPECT_EQ(LE32(f.index, 64 + 18), 5u);
}

TEST(GraphicsFilesTest, TiffHeaderAndDirectory) {
    TiffImageSpec spec;
    spec.width = 20;
    spec.height = 3;
    spec.bitsPerSample = 4;
    spec.photometric = 3;
    spec.colorMap.assign(48, 0x1234);
    spec.samples.assign(30, 0x5A);
    spec.title = "ab";
    const Bytes b = TiffImage(spec);
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(b[1], 'I');
    EXPECT_EQ(LE16(b, 2), 42u);
    EXPECT_EQ(LE32(b, 4), 8u);
    const unsigned n = LE16(b, 8);
    unsigned previous = 0;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned tag = LE16(b, 10 + 12 * i);
        EXPECT_GT(tag, previous);  // in tag order
        previous = tag;
        if (tag == 269) {
            EXPECT_EQ(LE32(b, 10 + 12 * i + 4), 3u);  // "ab" and its NUL in the entry
            EXPECT_EQ(b[10 + 12 * i + 8], 'a');
        }
        if (tag == 273) {
            EXPECT_EQ(LE32(b, 10 + 12 * i + 8), b.size() - 30);  // the one strip at the end
        }
    }
    spec.bigEndian = true;
    EXPECT_EQ(TiffImage(spec)[0], 'M');
    spec.colorMap.resize(47);
    EXPECT_THROW(TiffImage(spec), BuildError);
}

TEST(GraphicsFilesTest, LzwOrders) {
    const Bytes data = ToBytes("abababababab");
    const Bytes standard = LzwEncode(data);
    const Bytes old = LzwEncode(data, {LzwOrder::kOldStyle, true});
    EXPECT_EQ(standard[0], 0x80);  // 256 in 9 bits, most significant first
    EXPECT_EQ(standard[1] & 0x80, 0);
    EXPECT_EQ(old[0], 0x00);  // least significant first
    EXPECT_EQ(old[1] & 0x01, 1);
}

TEST(GraphicsFilesTest, DatabaseGraphics) {
    DatabaseSpec spec = MiniSpec();
    spec.graphics = {{ToBytes("one"), 1}};
    DatabaseFiles files = BuildDatabaseFiles(spec);
    EXPECT_EQ(files.files.at("CGF"), ToBytes("one"));
    EXPECT_EQ(files.files.at("CGI").size(), 64u + 18);
    bool flag = false;
    for (const auto& [tag, value] : files.settings)
        flag = flag || (tag == CFG_BANG13_GRAPHICS && value == "1");
    EXPECT_TRUE(flag);
    EXPECT_EQ(BuildDatabaseFiles(MiniSpec()).files.count("CGI"), 0u);
}

}  // namespace
}  // namespace volbuild
