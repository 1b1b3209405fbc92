/*
 * Checks that PackKey folds text to symbols 0 to 39 and packs three to a big-endian word, that
 * UnpackKey reverses this, and that IndexTerm cleans a term.
 */
#include "tools/volbuild/keypack.h"

#include <gtest/gtest.h>

namespace volbuild {
namespace {

TEST(KeyPack, PacksThreeCharactersToAWord) {
    struct Case {
        const char* text;
        Bytes packed;
    } cases[] = {
        {"ABC", {0x13, 0x65}},               // 3*1600 + 4*40 + 5 = 4965
        {"ab", {0x13, 0x60}},                // A, B, blank: 4960
        {"@@@", {0xF9, 0xFF}},               // the end word
        {"A1.-", {0x17, 0x71, 0x0C, 0x80}},  // 3*1600 + 30*40 + 1 = 6001; "-" alone: 2*1600
        {"\x82x", {0x2F, 0xD0}},             // e-acute folds to E: 7*1600 + 26*40 = 12240
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackKey(c.text), c.packed) << c.text;
}

// An odd byte count is refused, as is a word above 39*1600 + 39*40 + 39 = 63999.
TEST(KeyPack, UnpackDropsTrailingBlanksAndRejectsBadInput) {
    EXPECT_EQ(UnpackKey({0x13, 0x60}), "AB");
    EXPECT_EQ(UnpackKey(PackKey("heart lung")), "HEART LUNG");
    EXPECT_THROW(UnpackKey({0x13}), BuildError);
    EXPECT_THROW(UnpackKey({0xFA, 0x00}), BuildError);  // 64000
}

// Big-endian words make plain byte comparison follow symbol order; blank is 0, so a prefix sorts
// first.
TEST(KeyPack, PackedKeysOrderLikeTheirSymbols) {
    const char* ascending[] = {"A", "AB", "ABC", "ABCA", "B", "Z9", "0", "9", "@"};
    for (size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_LT(PackKey(ascending[i - 1]), PackKey(ascending[i])) << ascending[i];
}

// The apostrophe and the blank are dropped, while PackKey keeps blanks.
TEST(KeyPack, IndexTermKeepsOnlyKeySymbols) {
    EXPECT_EQ(IndexTerm("heart"), "HEART");
    EXPECT_EQ(IndexTerm("caf\x82"), "CAFE");
    EXPECT_EQ(IndexTerm("a-b.c@1"), "A-B.C@1");
    EXPECT_EQ(IndexTerm("x'y z"), "XYZ");
}

}  // namespace
}  // namespace volbuild
