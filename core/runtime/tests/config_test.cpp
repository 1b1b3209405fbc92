// Tests of the configuration object.
#include "core/runtime/config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/mm.h"

namespace {

// Two tags with the same hash: 'A'*131 + 'B' == 'B'*131 + (signed)0xBF.
constexpr const char* kCollideA = "AB";
// 0xBF is -65 as a signed char, so the hash is 66*131 - 65 = 8581, the same as 65*131 + 66. Taken
// as unsigned it would give 8837 and the pair would not collide.
constexpr const char* kCollideB = "B\xBF";

// Each test gets an empty, activated object. handle_ and cfg_ refer to the same memory:
// ConfigDestroy releases what the object holds but not the object itself, so mmFree has to follow
// it.
class ConfigTest : public testing::Test {
  protected:
    void SetUp() override {
        handle_ = ConfigCreate();
        cfg_ = static_cast<ConfigObject_t*>(handle_);
        ConfigActivate(cfg_);
    }
    void TearDown() override {
        ConfigDeActivate(cfg_);
        ConfigDestroy(cfg_);
        mmFree(handle_);
    }

    // Stores the text with its NUL, so a length read back is one more than the text's: "1" has
    // length 2.
    void Store(const char* tag, const std::string& text) {
        ASSERT_EQ(ConfigStoreItem(cfg_, tag, text.c_str(), static_cast<u32>(text.size() + 1)), 1);
    }
    std::string Get(const char* tag) {
        const char* v = ConfigGetItem(cfg_, tag, nullptr, 0);
        return v ? std::string(v) : std::string("<none>");
    }
    std::vector<std::string> Tags() {
        std::vector<std::string> out;
        for (const char* t = ConfigFirstItem(cfg_, nullptr, nullptr); t;
             t = ConfigNextItem(cfg_, nullptr, nullptr))
            out.emplace_back(t);
        return out;
    }

    mmHandle handle_ = nullptr;
    ConfigObject_t* cfg_ = nullptr;
};

TEST_F(ConfigTest, HashOfCollidingPairIsEqual) {
    EXPECT_EQ(ConfigHashTag(kCollideA), ConfigHashTag(kCollideB));
    EXPECT_EQ(ConfigHashTag(""), 0u);
    EXPECT_EQ(ConfigHashTag("A"), 65u);
}

TEST_F(ConfigTest, StoreFindReplaceKeepsOrder) {
    Store("abc", "1");
    Store("L01", "db");
    EXPECT_EQ(Get("ABC"), "1");
    EXPECT_EQ(Get("l01"), "db");
    EXPECT_EQ(Get("nope"), "<none>");
    EXPECT_EQ(ConfigGetItemLength(cfg_, "abc"), 2u);
    EXPECT_EQ(ConfigGetItemLength(cfg_, "nope"), CONFIG_NO_ITEM);

    // The longer value moves the record, yet the enumeration below keeps the order in which the
    // tags were first stored, so ABC still comes before L01.
    Store("abc", "a much longer value than before");  // moves to the end
    Store("L01", "x");                                // shorter: stays in place
    EXPECT_EQ(Get("abc"), "a much longer value than before");
    EXPECT_EQ(Get("L01"), "x");
    EXPECT_EQ(Tags(), (std::vector<std::string>{"ABC", "L01"}));

    const void* value = nullptr;
    u32 length = 0;
    EXPECT_STREQ(ConfigFirstItem(cfg_, &value, &length), "ABC");
    EXPECT_EQ(length, 32u);
    EXPECT_STREQ(static_cast<const char*>(value), "a much longer value than before");
    EXPECT_EQ(cfg_->modified, 1u);
}

TEST_F(ConfigTest, BinaryAndEmptyValues) {
    const u8 bin[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(ConfigStoreItem(cfg_, "BIN", bin, 4), 1);
    u8 out[4] = {9, 9, 9, 9};
    EXPECT_NE(ConfigGetItem(cfg_, "BIN", out, 4), nullptr);
    EXPECT_EQ(std::memcmp(out, bin, 4), 0);  // an exact fit is not cut

    // An empty item exists and is listed, but reading it gives null. Its length tells it from a
    // missing tag: 0 here, CONFIG_NO_ITEM there.
    ASSERT_EQ(ConfigStoreItem(cfg_, "EMPTY", nullptr, 0), 1);
    char dst[4] = "zz";
    EXPECT_EQ(ConfigGetItem(cfg_, "EMPTY", dst, 4), nullptr);
    EXPECT_STREQ(dst, "zz");  // untouched
    EXPECT_EQ(ConfigGetItemLength(cfg_, "EMPTY"), 0u);
    EXPECT_STREQ(ConfigGetStringValue(cfg_, "EMPTY", "dflt"), "dflt");
    EXPECT_EQ(Tags(), (std::vector<std::string>{"BIN", "EMPTY"}));
}

TEST_F(ConfigTest, GettingIntoABufferAlwaysTerminatesACutText) {
    Store("T", "abcdefgh");
    char small[4];
    EXPECT_EQ(ConfigGetItem(cfg_, "T", small, 4), small);
    EXPECT_STREQ(small, "abc");
    char fits[16];
    EXPECT_STREQ(ConfigGetItem(cfg_, "T", fits, 16), "abcdefgh");
    char text[5];
    EXPECT_STREQ(ConfigGetItemText(cfg_, "T", text, 5), "abcd");
    // For a missing tag the text form empties the buffer, whereas ConfigGetItem left it alone for
    // the empty item above.
    EXPECT_EQ(ConfigGetItemText(cfg_, "none", text, 5), nullptr);
    EXPECT_STREQ(text, "");
}

TEST_F(ConfigTest, CollidingTagsKeepTheirOwnValues) {
    Store(kCollideA, "first");
    Store(kCollideB, "second");
    EXPECT_EQ(Get(kCollideA), "first");
    EXPECT_EQ(Get(kCollideB), "second");
    // The first tag holds the index entry for the hash and the second is counted as a collision,
    // so a lookup has to compare names as well as hashes.
    EXPECT_EQ(cfg_->indexCount, 1u);
    EXPECT_EQ(cfg_->collisionCount, 1u);

    EXPECT_EQ(ConfigDeleteItem(cfg_, kCollideA), 1);
    EXPECT_EQ(Get(kCollideA), "<none>");
    EXPECT_EQ(Get(kCollideB), "second");  // deleting the first does not hide the second
    Store(kCollideB, "second, now longer");
    EXPECT_EQ(Get(kCollideB), "second, now longer");
    Store(kCollideA, "back");
    EXPECT_EQ(Get(kCollideA), "back");
    EXPECT_EQ(Tags(), (std::vector<std::string>{kCollideA, kCollideB}));
}

TEST_F(ConfigTest, LongerCollidingNameNeverOverwritesADeletedItem) {
    // A three-byte tag with the hash of "AB": 1*131*131 + (-65)*131 + (-65).
    std::string shortTag = "AB";
    std::string found = "\x01\xBF\xBF";
    ASSERT_EQ(ConfigHashTag(found.c_str()), ConfigHashTag(shortTag.c_str()));

    Store(shortTag.c_str(), "v1");
    Store("NEXT", "after");
    EXPECT_EQ(ConfigDeleteItem(cfg_, shortTag.c_str()), 1);
    // The new tag has the hash of a deleted record whose name and value are shorter. Written into
    // that record it would run over "NEXT", so it goes to the end, and "AB" can later return to
    // its own place.
    Store(found.c_str(), "longer name, longer value");
    EXPECT_EQ(Get(found.c_str()), "longer name, longer value");
    EXPECT_EQ(Get("NEXT"), "after");  // the next record is intact
    EXPECT_EQ(Get(shortTag.c_str()), "<none>");
    EXPECT_EQ(Tags(), (std::vector<std::string>{"NEXT", found}));
    Store(shortTag.c_str(), "v2");  // comes back in its old place
    EXPECT_EQ(Tags(), (std::vector<std::string>{shortTag, "NEXT", found}));
}

TEST_F(ConfigTest, DeleteHidesAndRestoreKeepsPosition) {
    Store("A", "1");
    Store("B", "2");
    Store("C", "3");
    EXPECT_EQ(ConfigDeleteItem(cfg_, "B"), 1);
    EXPECT_EQ(ConfigDeleteItem(cfg_, "B"), -1);
    EXPECT_EQ(ConfigDeleteItem(cfg_, "Z"), -1);
    EXPECT_EQ(ConfigGetItemLength(cfg_, "B"), CONFIG_NO_ITEM);
    EXPECT_EQ(Tags(), (std::vector<std::string>{"A", "C"}));
    // A deleted item keeps its place in the order: stored again in the other case and with a
    // longer value, B comes back between A and C.
    Store("b", "22");
    EXPECT_EQ(Tags(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Get("B"), "22");
    EXPECT_EQ(ConfigDeleteItem(cfg_, "A"), 1);
    EXPECT_EQ(Tags(),
              (std::vector<std::string>{"B", "C"}));  // enumeration skips a deleted first item
}

TEST_F(ConfigTest, MixedCaseTags) {
    EXPECT_EQ(ConfigSetMixedCaseTags(cfg_, 1), 1u);
    Store("abc", "lower");
    Store("ABC", "upper");
    EXPECT_EQ(Get("abc"), "lower");
    EXPECT_EQ(Get("ABC"), "upper");
    EXPECT_EQ(Get("Abc"), "<none>");
    // The result is the mode in force after the call, which is still 1 because the change was
    // refused.
    EXPECT_EQ(ConfigSetMixedCaseTags(cfg_, 0), 1u);  // too late: items exist
}

TEST_F(ConfigTest, LongTagsAreSignificantTo127Characters) {
    std::string t1(130, 'Q'), t2(127, 'Q');
    Store(t1.c_str(), "x");
    EXPECT_EQ(Get(t2.c_str()), "x");
    EXPECT_EQ(std::strlen(ConfigFirstItem(cfg_, nullptr, nullptr)), 127u);
}

TEST_F(ConfigTest, NumericValues) {
    struct Case {
        const char* text;
        i32 value;
    };
    // The prefix selects the base: 0x1F is 16 + 15 = 31 and 017 is 8 + 7 = 15. Reading stops at
    // the first character that is no digit. Text without a number gives 0 and not the default 99,
    // and 4294967295 wraps to -1 in 32 bits.
    const Case cases[] = {{"0x1F", 31},    {"017", 15}, {"42", 42},         {"-7", -7},
                          {"  12abc", 12}, {"abc", 0},  {"4294967295", -1}, {"0x", 0}};
    for (const Case& c : cases) {
        Store("N", c.text);
        EXPECT_EQ(ConfigGetNumericValue(cfg_, "N", 99), c.value) << c.text;
    }
    EXPECT_EQ(ConfigGetNumericValue(cfg_, "ABSENT", 99), 99);
    EXPECT_EQ(ConfigStoreNumericValue(cfg_, "M", static_cast<u32>(-1)), 1);
    EXPECT_EQ(Get("M"), "4294967295");
    EXPECT_EQ(ConfigGetNumericValue(cfg_, "M", 0), -1);
    // There is no NUL here, so the number has to be read within the stored length and not up to a
    // terminator.
    const u8 noNul[] = {'1', '2'};
    ConfigStoreItem(cfg_, "RAW", noNul, 2);
    EXPECT_EQ(ConfigGetNumericValue(cfg_, "RAW", 0), 12);
}

TEST_F(ConfigTest, SubValues) {
    Store("C", "a, b ,c");
    EXPECT_EQ(ConfigCountSubValues(cfg_, "C", ','), 3u);
    EXPECT_STREQ(ConfigGetSubValue(cfg_, "C", 1, ','), " b ");
    // An index past the end gives the same empty string as an empty part, so a caller needs the
    // count to tell them apart.
    EXPECT_STREQ(ConfigGetSubValue(cfg_, "C", 3, ','), "");
    // With a blank as separator, leading blanks are skipped and a run counts as one, so index 1 is
    // "b". Commas each separate, so "a,,b" has three parts, though a comma at the very end adds
    // none.
    Store("S", "  a   b");
    EXPECT_EQ(ConfigCountSubValues(cfg_, "S", ' '), 2u);
    EXPECT_STREQ(ConfigGetSubValue(cfg_, "S", 1, ' '), "b");
    Store("T", "a,b,");
    EXPECT_EQ(ConfigCountSubValues(cfg_, "T", ','), 2u);
    Store("U", "a,,b");
    EXPECT_EQ(ConfigCountSubValues(cfg_, "U", ','), 3u);
    EXPECT_STREQ(ConfigGetSubValue(cfg_, "U", 1, ','), "");
    Store("L", std::string(100, 'z'));
    EXPECT_EQ(std::strlen(ConfigGetSubValue(cfg_, "L", 0, ',')), 63u);
    EXPECT_EQ(ConfigCountSubValues(cfg_, "NONE", ','), 0u);
}

TEST_F(ConfigTest, LoadFromString) {
    // Blanks around tags and values, the quotes and the comment are dropped. A tag without "="
    // becomes an empty item and still counts, which makes 3.
    EXPECT_EQ(ConfigObjectLoadFromString(cfg_, "ab = 1; cd = \"x y\" /* note */; ef", ';'), 3u);
    EXPECT_EQ(Get("AB"), "1");
    EXPECT_EQ(Get("CD"), "x y");
    EXPECT_EQ(ConfigGetItemLength(cfg_, "EF"), 0u);
    EXPECT_EQ(Tags(), (std::vector<std::string>{"AB", "CD", "EF"}));

    // An escaped "=" belongs to the tag. A "//" comment ends at the next separator, so the "a = 1"
    // after it is still loaded.
    ConfigObjectLoadFromString(cfg_, "k\\=1 = v\\;w;q=\"a;b\";r = 1 // rest=2;a = 1;;  = 5", ';');
    EXPECT_EQ(Get("K=1"), "v");  // the escaped separator still splits the text
    EXPECT_EQ(Get("Q"), "a;b");  // quoted separators do not
    EXPECT_EQ(Get("R"), "1");
    EXPECT_EQ(Get("A"), "1");
    EXPECT_EQ(Get("REST"), "<none>");
    ConfigObjectLoadFromString(cfg_, "s = \"quoted\\\"\"", ';');
    EXPECT_EQ(Get("S"), "quoted\"");  // an escaped final quote stays
}

TEST_F(ConfigTest, ValueAddressesStayUsableAsSources) {
    Store("A", "alpha");
    const char* a = ConfigGetItem(cfg_, "A", nullptr, 0);
    // Storing from an address inside the object while it grows.
    for (int i = 0; i < 200; ++i) {
        std::string tag = "T" + std::to_string(i);
        // The source lies in the storage that this call may have to enlarge, so the value must
        // arrive intact even if that storage moves. The address is fetched again afterwards
        // because the old one may no longer hold.
        ASSERT_EQ(ConfigStoreItem(cfg_, tag.c_str(), a, 6), 1);
        a = ConfigGetItem(cfg_, "A", nullptr, 0);
    }
    EXPECT_EQ(Get("T199"), "alpha");
    EXPECT_EQ(Tags().size(), 201u);
}

TEST_F(ConfigTest, HandleRegistryIsApartFromTextItems) {
    int payload = 0;
    uptr p = reinterpret_cast<uptr>(&payload);
    EXPECT_EQ(ConfigStoreHandleItem(cfg_, "ct.ansi.pc-437", p), 1);
    EXPECT_EQ(ConfigStoreHandleItem(cfg_, "CT0", 7), 1);
    EXPECT_EQ(ConfigGetHandleItem(cfg_, "CT.ANSI.PC-437"), p);
    EXPECT_EQ(ConfigCountHandleItems(cfg_), 2u);
    // Text loaded from a file can never become a handle.
    ConfigObjectLoadFromString(cfg_, "CT0=12345", ';');
    EXPECT_EQ(ConfigGetHandleItem(cfg_, "CT0"), 7u);
    EXPECT_EQ(Tags(), (std::vector<std::string>{"CT0"}));
    uptr v = 0;
    // Handle items are numbered from 0 in the order stored, so CT0 has index 1. Once it is deleted
    // only index 0 is left, and index 1 gives null.
    EXPECT_STREQ(ConfigHandleItemAt(cfg_, 1, &v), "CT0");
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(ConfigDeleteHandleItem(cfg_, "ct0"), 1);
    EXPECT_EQ(ConfigDeleteHandleItem(cfg_, "ct0"), -1);
    EXPECT_EQ(ConfigGetHandleItem(cfg_, "CT0"), 0u);
    EXPECT_EQ(ConfigHandleItemAt(cfg_, 1, &v), nullptr);
}

TEST_F(ConfigTest, ActivationAndPtrCreate) {
    // SetUp already holds one activation, so this makes two, and the deactivation below leaves one
    // for TearDown.
    EXPECT_EQ(ConfigActivate(cfg_), 2u);
    Store("X", "1");
    EXPECT_EQ(ConfigDeActivate(cfg_), 1u);
    EXPECT_EQ(cfg_->modified, 1u);  // only the last deactivation clears it

    ConfigObject_t local;
    // ConfigPtrCreate sets up an object in memory the caller owns, so no mmFree follows
    // ConfigDestroy here.
    ConfigPtrCreate(&local);
    ConfigActivate(&local);
    ConfigStoreItem(&local, "K", "v", 2);
    EXPECT_STREQ(ConfigGetStringValue(&local, "k", nullptr), "v");
    EXPECT_EQ(ConfigDeActivate(&local), 0u);
    EXPECT_EQ(local.modified, 0u);
    ConfigDestroy(&local);
    EXPECT_EQ(local.items, nullptr);
}

}  // namespace
