// Tag files (text written by the tests), feature files (read from images of
// the volume builder and written by the core), sorting, and the plain
// configuration-file helpers.
#include "core/runtime/tagfile.h"

#include <cstring>
#include <map>
#include <string>

#include "core/runtime/config.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/tagfile.h"

namespace {

using Items = std::map<std::string, std::string>;

// Checks the two file forms of a configuration: tag files, which are text, and feature files,
// which are checksummed binary images. Tests load text or images into a configuration object, walk
// its items and compare them with expected maps; in the other direction they save items and parse
// or reload the bytes. The volume builder's writers serve as an independent partner for both
// formats. The shared config_ is active from SetUp on, and tests that need a clean object create
// their own.
class TagFileTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ConfigPtrCreate(&config_);
        ConfigActivate(&config_);
    }
    void TearDown() override {
        // A test may leave more than one activation behind, as SortTags does, so this loops until
        // none is left before destroying the object.
        while (config_.activations > 0) {
            ConfigDeActivate(&config_);
        }
        ConfigDestroy(&config_);
        RuntimeTest::TearDown();
    }
    // Gathers the items in a sorted map, so their order in the configuration is lost; Order keeps
    // it. A null value and one of length zero both become "".
    static Items All(ConfigObject_t* config) {
        Items items;
        const void* value = nullptr;
        u32 length = 0;
        for (const char* tag = ConfigFirstItem(config, &value, &length); tag;
             tag = ConfigNextItem(config, &value, &length)) {
            items[tag] = value ? std::string(static_cast<const char*>(value), length) : "";
        }
        return items;
    }
    static std::string Order(ConfigObject_t* config) {
        std::string order;
        for (const char* tag = ConfigFirstItem(config, nullptr, nullptr); tag;
             tag = ConfigNextItem(config, nullptr, nullptr)) {
            order += std::string(tag) + " ";
        }
        return order;
    }
    // Copies the bytes into a block that the caller has to free.
    mmHandle Image(const volbuild::Bytes& bytes) {
        mmHandle h = mmAlloc(static_cast<u32>(bytes.size()), MM_SINGLE, 3, 0);
        std::memcpy(h, bytes.data(), bytes.size());
        return h;
    }
    // Frees the image before returning, so the items that tests read afterwards must be the
    // configuration's own copies. The result is the item count the reader reports, or 0 for a
    // rejected image.
    u32 Load(const volbuild::Bytes& bytes, int overwrite = 1) {
        mmHandle h = Image(bytes);
        u32 n = ConfigReadFeatureImage(&config_, h, overwrite);
        mmFree(h);
        return n;
    }
    ConfigObject_t config_;
};

// Stored text values count their closing NUL in the length. It is added as a one-character string,
// because a "\0" literal would append nothing.
std::string Z(const std::string& s) {
    return s + std::string(1, '\0');
}

TEST_F(TagFileTest, Grammar) {
    // The limits are tested on both sides: "big = " is 6 characters, so 11994 more make a line of
    // 12000, which is taken, and 11995 make 12001, which is dropped whole. A section name is cut
    // to 79 characters, while a tag of 80 is ignored together with its value.
    struct Case {
        const char* name;
        // A backslash at the line end joins the next line with its indentation intact, hence two
        // blanks in "abc  def". Hex \x41 and octal \101 both give A, and an unknown escape such as
        // \q gives the letter itself. A comment turns into blanks even between quotes: one blank,
        // seven for the comment and one more make the nine expected.
        std::string text;
        // Tags come out in upper case, prefixed by their section. A tag without a value and one
        // with nothing after the equals sign both have length zero, without the NUL that other
        // values carry.
        Items items;
    } cases[] = {
        {"sections",
         "[Alpha]\ncolour = \"red\"\nsize=3\n[]\nplain = x\n",
         {{"ALPHA.COLOUR", Z("red")}, {"ALPHA.SIZE", Z("3")}, {"PLAIN", Z("x")}}},
        {"escapes", "nl = \"\\n\"\nhex = \\x41\\101\\q\n", {{"NL", Z("\n")}, {"HEX", Z("AAq")}}},
        {"continuation",
         "long = abc\\\n  def\nnext = 1\n",
         {{"LONG", Z("abc  def")}, {"NEXT", Z("1")}}},
        {"comments",
         "a /* c */ = 1 /* d\n/* whole */\nb = \"x /* y */ z\"\n",
         {{"A", Z("1")}, {"B", Z("x" + std::string(9, ' ') + "z")}}},
        {"no value and empty value", "flag\nempty =\n", {{"FLAG", ""}, {"EMPTY", ""}}},
        {"quotes kept inside", "q = \"say \\\"hi\\\"\"\n", {{"Q", Z("say \"hi\"")}}},
        {"carriage returns", "\r\na = 1\r\n\r\nb = 2\r\n", {{"A", Z("1")}, {"B", Z("2")}}},
        {"later replaces", "a = 1\na = 22\n", {{"A", Z("22")}}},
        {"unclosed section ignored", "[Beta\nc = 3\n", {{"C", Z("3")}}},
        {"section cut to 79",
         "[" + std::string(90, 'S') + "] =\nt = 1\n",
         {{std::string(79, 'S') + ".T", Z("1")}}},
        {"tag of 80 ignored", std::string(80, 'T') + " = 1\nok = 2\n", {{"OK", Z("2")}}},
        {"line of 12001 ignored",
         "big = " + std::string(11995, 'v') + "\nafter = 1\n",
         {{"AFTER", Z("1")}}},
        {"line of 12000 taken",
         "big = " + std::string(11994, 'v') + "\n",
         {{"BIG", Z(std::string(11994, 'v'))}}},
        {"one-character tags", "a = 1\nb=2\n", {{"A", Z("1")}, {"B", Z("2")}}},
        {"no final line end", "last = end", {{"LAST", Z("end")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigObject_t cfg;
        ConfigPtrCreate(&cfg);
        // Loading works on a configuration that is not active yet; the items must still be there
        // after activation.
        ASSERT_EQ(TagFileLoad(&cfg, WriteFile("case.cfg", c.text).c_str()), 1);
        ConfigActivate(&cfg);
        EXPECT_EQ(All(&cfg), c.items);
        ConfigDeActivate(&cfg);
        ConfigDestroy(&cfg);
    }
}

TEST_F(TagFileTest, WriterOutputReadsBack) {
    volbuild::TagFileWriter w;
    w.Comment("written by the volume builder");
    w.Section("Db");
    // The text holds what the grammar treats specially: quotes, a comment, a backslash and a line
    // end. Without escaping by the writer, the comment would be read back as blanks.
    w.Item("Title", "A \"quoted\" /* title */\\ with\nbytes");
    w.ItemWithoutValue("Flag");
    w.Section("");
    w.Item("L01", "x");
    ASSERT_EQ(TagFileLoad(&config_, WriteFile("w.cfg", w.Text()).c_str()), 1);
    EXPECT_EQ(All(&config_), (Items{{"DB.TITLE", Z("A \"quoted\" /* title */\\ with\nbytes")},
                                    {"DB.FLAG", ""},
                                    {"L01", Z("x")}}));
}

TEST_F(TagFileTest, MissingFileIsNotReadAndAnEmptyOneIs) {
    EXPECT_EQ(TagFileLoad(&config_, Path("none.cfg").c_str()), 0);
    // The result tells whether the file could be read, not whether it held items.
    EXPECT_EQ(TagFileLoad(&config_, WriteFile("empty.cfg", "").c_str()), 1);
}

TEST_F(TagFileTest, FeatureFileWrittenInOrderWithItsChecksum) {
    // The items are stored out of order and the file must list them by tag. Length 4 is three
    // letters plus the NUL; C has no value bytes.
    ConfigStoreItem(&config_, "B", "two", 4);
    ConfigStoreItem(&config_, "A", "one", 4);
    ConfigStoreItem(&config_, "C", "", 0);
    std::string path = Path("out.vff");
    ASSERT_EQ(ConfigSaveFeatureFile(&config_, path.c_str()), 1);
    std::string file = ReadFile(path);
    volbuild::Bytes bytes(file.begin(), file.end());
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(file.substr(0, 8), "ZIVU0100");
    // Header numbers are big-endian. The header takes 24 bytes: the magic, then the checksum at 8,
    // a zero field at 12, the item count at 16 and the data size at 20. Items begin at 24.
    auto be32 = [&](size_t at) {
        return (u32(bytes[at]) << 24) | (u32(bytes[at + 1]) << 16) | (u32(bytes[at + 2]) << 8) |
               bytes[at + 3];
    };
    EXPECT_EQ(be32(8), volbuild::FeatureChecksum(bytes));
    EXPECT_EQ(be32(12), 0u);
    EXPECT_EQ(be32(16), 3u);
    EXPECT_EQ(be32(20), bytes.size() - 24);
    // The same image as the builder's own writer makes.
    volbuild::FeatureFile expected;
    expected.Set("B", volbuild::Bytes{'t', 'w', 'o', 0});
    expected.Set("A", volbuild::Bytes{'o', 'n', 'e', 0});
    expected.Set("C", volbuild::Bytes{});
    EXPECT_EQ(bytes, expected.Image());

    ConfigObject_t back;
    ConfigPtrCreate(&back);
    ConfigActivate(&back);
    EXPECT_EQ(Order(&back), "");
    mmHandle h = Image(bytes);
    EXPECT_EQ(ConfigLoadFeatureFile(&back, h), 3u);
    mmFree(h);
    EXPECT_EQ(Order(&back), "A B C ");
    EXPECT_EQ(All(&back), (Items{{"A", Z("one")}, {"B", Z("two")}, {"C", ""}}));
    ConfigDeActivate(&back);
    ConfigDestroy(&back);
}

TEST_F(TagFileTest, DamagedImagesAreRejectedWhole) {
    volbuild::FeatureFile ff;
    ff.SetText("D01", "first value");
    ff.SetText("L03", "A database");
    ff.SetText("Z9", "last");
    volbuild::Bytes good = ff.Image();
    ASSERT_EQ(Load(good), 3u);

    // Any changed data byte breaks the checksum; the zero field does not count.
    for (size_t at : {size_t(24), size_t(26), good.size() / 2, good.size() - 1}) {
        volbuild::Bytes bad = good;
        // XOR with a nonzero value is sure to change the byte. The positions are the first item's
        // start, its tag, the middle and the last byte.
        bad[at] ^= 0x5A;
        SCOPED_TRACE(at);
        EXPECT_EQ(Load(bad), 0u);
    }
    volbuild::Bytes zeroField = good;
    // Byte 13 lies in the field at 12, which the writer leaves zero; changing it must not make the
    // image invalid.
    zeroField[13] = 7;
    EXPECT_EQ(Load(zeroField), 3u);
    volbuild::Bytes badMagic = good;
    badMagic[0] = 'X';
    EXPECT_EQ(Load(badMagic), 0u);

    // Crafted images with a valid checksum: an item running past the end, a
    // count larger than the items, a tag without its NUL, a data size past
    // the image.
    auto seal = [](volbuild::Bytes b) {
        // Recomputes the checksum after the damage, so that a rejection has to come from the
        // checks on the structure.
        volbuild::SetBE32(b, 8, volbuild::FeatureChecksum(b));
        return b;
    };
    volbuild::Bytes longItem = good;
    // The item's 16-bit length becomes 65520, far more than this small image holds.
    volbuild::SetBE16(longItem, 24, 0xFFF0);
    volbuild::Bytes bigCount = good;
    volbuild::SetBE32(bigCount, 16, 4);
    volbuild::Bytes noNul = good;
    // The item starts at 24 with a two-byte length, followed by the three letters of the tag, so
    // its NUL is at 29. The length is then cut to 3, which leaves just "D01" inside the item.
    noNul[24 + 2 + 3] = 'x';  // the NUL after "D01"
    volbuild::SetBE16(noNul, 24, 3);
    volbuild::Bytes bigData = good;
    volbuild::SetBE32(bigData, 20, 0x7FFFFFFF);
    for (const volbuild::Bytes& crafted : {longItem, bigCount, noNul, bigData}) {
        ConfigObject_t cfg;
        ConfigPtrCreate(&cfg);
        mmHandle h = Image(seal(crafted));
        EXPECT_EQ(ConfigLoadFeatureFile(&cfg, h), 0u);
        mmFree(h);
        ConfigActivate(&cfg);
        // The image with count 4 still has three sound items in front, yet none of them may remain
        // in the configuration.
        EXPECT_EQ(All(&cfg).size(), 0u);
        ConfigDeActivate(&cfg);
        ConfigDestroy(&cfg);
    }
}

TEST_F(TagFileTest, MergeKeepsItemsAlreadyPresent) {
    ConfigStoreItem(&config_, "A", "old", 4);
    volbuild::FeatureFile ff;
    ff.SetText("A", "new");
    ff.SetText("B", "b");
    // Without overwriting, A keeps its old value, but the result is still 2: it counts the items
    // in the image, not those that were stored.
    EXPECT_EQ(Load(ff.Image(), 0), 2u);
    EXPECT_EQ(All(&config_), (Items{{"A", Z("old")}, {"B", Z("b")}}));
    EXPECT_EQ(Load(ff.Image(), 1), 2u);
    EXPECT_EQ(All(&config_)["A"], Z("new"));
}

TEST_F(TagFileTest, WriterRefusesOverLongItemsAndWarnsOnMerges) {
    // Item lengths in the file are 16 bits wide, so 70000 bytes cannot be expressed and the save
    // fails.
    std::string big(70000, 'v');
    ConfigStoreItem(&config_, "BIG", big.data(), static_cast<u32>(big.size()));
    EXPECT_EQ(ConfigSaveFeatureFile(&config_, Path("big.vff").c_str()), 0);
    EXPECT_EQ(LastErrorCode(), FEATURE_ERR_ITEM_TOO_LONG);
    // Cleared so that the next error code checked comes from the second save.
    ClearError();

    ConfigObject_t mixed;
    ConfigPtrCreate(&mixed);
    // With mixed-case tags "tag" and "TAG" are two items. The file holds tags in upper case, so
    // they merge into one; the save succeeds with a warning and the value "upper" remains.
    ConfigSetMixedCaseTags(&mixed, 1);
    ConfigActivate(&mixed);
    ConfigStoreItem(&mixed, "tag", "lower", 6);
    ConfigStoreItem(&mixed, "TAG", "upper", 6);
    std::string path = Path("mixed.vff");
    EXPECT_EQ(ConfigSaveFeatureFile(&mixed, path.c_str()), 1);
    EXPECT_EQ(LastErrorCode(), ERR_WARNING);
    ClearError();
    u32 size = 0;
    mmHandle h = VXLoadFile(path.c_str(), 3, 1, &size);
    ASSERT_NE(h, nullptr);
    ConfigObject_t back;
    ConfigPtrCreate(&back);
    EXPECT_EQ(ConfigLoadFeatureFile(&back, h), 1u);
    mmFree(h);
    ConfigActivate(&back);
    EXPECT_EQ(All(&back), (Items{{"TAG", Z("upper")}}));
    ConfigDeActivate(&back);
    ConfigDestroy(&back);
    ConfigDeActivate(&mixed);
    ConfigDestroy(&mixed);
}

TEST_F(TagFileTest, SortTags) {
    for (const char* tag : {"M", "B", "Z", "A"}) {
        ConfigStoreItem(&config_, tag, tag, 2);
    }
    // A handle item does not appear in the walk, so the orders below omit CT0, but sorting must
    // not lose it.
    ConfigStoreHandleItem(&config_, "CT0", 1234);
    ConfigActivate(&config_);  // two activations
    // Zero leaves the stored order, a positive value sorts upwards and a negative one downwards.
    ConfigSortTags(&config_, 0);
    EXPECT_EQ(Order(&config_), "M B Z A ");
    ConfigSortTags(&config_, 1);
    EXPECT_EQ(Order(&config_), "A B M Z ");
    ConfigSortTags(&config_, -1);
    EXPECT_EQ(Order(&config_), "Z M B A ");
    // Sorting has to leave the activation count as it found it, even when it is above one.
    EXPECT_EQ(config_.activations, 2u);
    EXPECT_EQ(ConfigGetHandleItem(&config_, "CT0"), 1234u);
    EXPECT_EQ(All(&config_)["M"], Z("M"));
}

TEST_F(TagFileTest, FgetscfgSkipsCommentsAndBlanks) {
    std::FILE* f = std::fopen(
        WriteFile("plain.cfg", "   # note\n\n  key  value  # c\n\tlast\t\n").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[80];
    // Outer blanks and the trailing comment are removed, while the two blanks between key and
    // value stay. Lines left empty by this are skipped, and null marks the end of the file.
    EXPECT_STREQ(fgetscfg(buffer, sizeof buffer, f), "key  value");
    EXPECT_STREQ(fgetscfg(buffer, sizeof buffer, f), "last");
    EXPECT_EQ(fgetscfg(buffer, sizeof buffer, f), nullptr);
    std::fclose(f);
}

TEST_F(TagFileTest, VxfopenFindsFilesByName) {
    std::string path = WriteFile("found.cfg", "x");
    std::FILE* f = vxfopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(vxfopen(Path("not-there.cfg").c_str(), "r"), nullptr);
    EXPECT_EQ(vxfopen("../not-there.cfg", "r"), nullptr);
}

}  // namespace
