// The decoders' processor paths: names, what the processor has, the path a
// test puts in use. A test program run with KV_DECODER_PATH naming a path
// the processor lacks runs none of its cases and says so (CTest counts the
// run as skipped).
#include "core/dbfiles/postdec_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/testsupport/decoderpaths.h"
#include "tools/testsupport/fixtures.h"

namespace postdec_path_test {

// Says which decoder path the whole program runs on, and skips every case
// where KV_DECODER_PATH names a path this processor lacks.
class DecoderPathEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        const char* named = std::getenv("KV_DECODER_PATH");
        if (!named || !*named) {
            std::printf("[  paths   ] decoder path: %s (the widest this processor has)\n",
                        PostdecPathName(PostdecPathInUse()));
            return;
        }
        PostdecPath path;
        if (!PostdecPathByName(named, &path)) {
            FAIL() << "KV_DECODER_PATH=" << named << " names no decoder path";
        }
        if (!PostdecPathSupported(path)) {
            GTEST_SKIP() << "decoder path " << named << " skipped: the processor lacks it";
        }
        std::printf("[  paths   ] decoder path: %s (KV_DECODER_PATH)\n", named);
    }
};

testing::Environment* const kDecoderPathEnvironment =
    testing::AddGlobalTestEnvironment(new DecoderPathEnvironment);

class PostdecPathTest : public kvtest::ProcessTest {};

TEST_F(PostdecPathTest, NamesAndPathsInUse) {
    const struct {
        const char* name;
        PostdecPath path;
    } names[] = {{"plain", PostdecPath::kPlain},
                 {"ssse3", PostdecPath::kSsse3},
                 {"avx2", PostdecPath::kAvx2},
                 {"avx512", PostdecPath::kAvx512}};
    for (const auto& n : names) {
        PostdecPath path = PostdecPath::kPlain;
        EXPECT_TRUE(PostdecPathByName(n.name, &path)) << n.name;
        EXPECT_EQ(path, n.path) << n.name;
        EXPECT_STREQ(PostdecPathName(n.path), n.name);
    }
    for (const char* other : {"", "AVX2", "avx", "sse2", "avx512 ", "best"}) {
        PostdecPath path = PostdecPath::kAvx2;
        EXPECT_FALSE(PostdecPathByName(other, &path)) << other;
        EXPECT_EQ(path, PostdecPath::kAvx2) << "untouched for " << other;
    }

    // Plain runs anywhere; the best is the widest the processor has; the
    // process starts on the best unless KV_DECODER_PATH names another.
    EXPECT_TRUE(PostdecPathSupported(PostdecPath::kPlain));
    const PostdecPath best = PostdecBestPath();
    EXPECT_TRUE(PostdecPathSupported(best));
    for (u32 p = static_cast<u32>(best) + 1; p < kPostdecPathCount; ++p) {
        EXPECT_FALSE(PostdecPathSupported(static_cast<PostdecPath>(p))) << p;
    }
    const char* named = std::getenv("KV_DECODER_PATH");
    PostdecPath expected = best;
    if (named && !PostdecPathByName(named, &expected)) {
        expected = best;
    }
    EXPECT_EQ(PostdecStartingPath(), expected);
    EXPECT_EQ(PostdecPathInUse(), expected);

    // A test moves the decoders onto each path the processor has; one it
    // lacks leaves the path in use; the reset puts back the starting path.
    for (u32 p = 0; p < kPostdecPathCount; ++p) {
        const PostdecPath path = static_cast<PostdecPath>(p);
        PostdecUsePathForTests(PostdecPath::kPlain);
        EXPECT_EQ(PostdecUsePathForTests(path), PostdecPathSupported(path)) << p;
        EXPECT_EQ(PostdecPathInUse(), PostdecPathSupported(path) ? path : PostdecPath::kPlain) << p;
    }
    PostdecResetForTests();
    EXPECT_EQ(PostdecPathInUse(), expected);
    std::printf("[  paths   ] %s\n", kvtest::SupportedDecoderPaths().report.c_str());
}

}  // namespace postdec_path_test
