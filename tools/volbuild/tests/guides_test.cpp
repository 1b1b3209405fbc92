// Guide files and the table of contents as the builder writes them: the
// general guide file's index and keyword records, the Mac field offsets,
// the disc description lines, the ".SLC" upper tree and the lower trees at
// the place of the records' full-text parts.
#include "tools/volbuild/guides.h"

#include <gtest/gtest.h>

#include "tools/volbuild/tests/test_helpers.h"
#include "tools/volbuild/toc.h"
#include "tools/volbuild/volbuild.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

TEST(GuideFiles, GeneralGuideLayout) {
    const DatabaseSpec spec = HelpGeneralSpec();
    const Bytes gen = GeneralGuideImage(spec.guides.general);
    EXPECT_EQ(std::string(gen.begin(), gen.begin() + 4), "VXGG");
    EXPECT_EQ(LE32(gen, 6), 5u);  // four topics and entry 0
    // Keyword records at 1000; three of them put the first list at 1144.
    EXPECT_EQ(LE32(gen, 64), 1000u);
    EXPECT_EQ(LE32(gen, 1000 + 44), 1144u);
    EXPECT_EQ(LE16(gen, 1000 + 48 + 40), 2u);  // "Searching": two topics
    EXPECT_EQ(LE16(gen, 1144), 2u);            // topic 0 + 2
    // Topic 2: h = 11 + title, L = h + text, type code at 8.
    const uint32_t at = LE32(gen, 64 + 8 * 3);
    EXPECT_EQ(LE16(gen, at), 11u + 14u);
    EXPECT_EQ(LE16(gen, 64 + 8 * 3 + 4), 11u + 14u + 12u);
    EXPECT_EQ(LE16(gen, at + 8), 3u);
    EXPECT_EQ(std::string(gen.begin() + at + 10, gen.begin() + at + 24), "Abstract field");
}

TEST(GuideFiles, DiscDescriptionPlacesPrefixAndTitle) {
    const Bytes one = DiscDescription("Vol", 1, {{0, {"PRE", "Title"}}});
    EXPECT_EQ(std::string(one.begin(), one.end()), "PRE\r\nTitle\r\n");
    const Bytes two = DiscDescription("Vol", 2, {{1, {"PRE", "Title"}}}, true);
    // Line n + 1 = 2 the prefix, line m + n + 1 = 4 the title.
    EXPECT_EQ(std::string(two.begin(), two.end()), "Vol\r\rPRE\r\rTitle\r");
}

TEST(TocFiles, UpperAndLowerTrees) {
    const std::string dir = TempDir("toc_files");
    VolumeResult r = BuildJrnl(dir);
    const DatabaseFiles& f = r.databases[0];
    const Bytes& slc = f.files.at("SLC");
    // The root: one entry, "Journal of Tests", first record 1.
    EXPECT_EQ(LE16(slc, 0), 1u);
    const uint32_t title = LE32(slc, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(slc.data() + title)), "Journal of Tests");
    EXPECT_EQ(LE32(slc, 16), 1u);
    // Its child node (the volumes) links back to the root, entry 0.
    const uint32_t volumes = LE32(slc, 12);
    EXPECT_EQ(LE16(slc, volumes), 2u);
    EXPECT_EQ(LE32(slc, volumes + 2), 0u);
    EXPECT_EQ(LE16(slc, volumes + 6), 0u);

    // Article 3's child: record 3's header with the top bit set.
    uint32_t issues = LE32(slc, volumes + 8 + 4);
    uint32_t articles = LE32(slc, issues + 8 + 4);
    const uint32_t child = LE32(slc, articles + 8 + 12 * 2 + 4);
    ASSERT_TRUE(child & 0x80000000u);
    const uint32_t h = child & 0x7FFFFFFFu;
    const Bytes& t0 = f.files.at("T0");
    // A plain record: the tree at the even offset at or after H + L + 10.
    const uint32_t base = (h + BE16(t0, h) + 10 + 1) & ~1u;
    EXPECT_EQ(LE16(t0, base), 4u + 2u);  // four level markers, two sections
    EXPECT_EQ(LE32(t0, base + 4), 0x80000000u | articles);
    EXPECT_EQ(LE16(t0, base + 8), 2u);      // article 3 is entry 2
    const uint32_t x = LE16(t0, base + 2);  // the full-text table behind it
    EXPECT_EQ(LE32(t0, base + x), 5u);      // three full-text fields
    // The first section after the markers: title, number 256, a child.
    const uint32_t e = base + 10 + 8 * 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t0.data() + base + LE16(t0, e) - 1)),
              "1 Introduction");
    EXPECT_EQ(LE16(t0, e + 2), 256u);
    const uint32_t sub = LE16(t0, e + 6);
    EXPECT_EQ(LE16(t0, base + sub), 1u);
    EXPECT_EQ(LE32(t0, base + sub + 4), 0u);  // parent M: the top node
    EXPECT_EQ(LE16(t0, base + sub + 8), 5u);  // shown after the inserted entry
}

}  // namespace
}  // namespace volbuild
