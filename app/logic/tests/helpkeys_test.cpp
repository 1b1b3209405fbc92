// A keyword's topics as help context numbers, read from help files the
// help writer makes: found through trees of one and of several levels, in
// any case of letters, and never read past a damaged file's end.
#include "app/logic/helpkeys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tools/helpwrite/hlpfile.h"
#include "tools/helpwrite/hlpread.h"
#include "tools/testsupport/tempdir.h"

namespace helpkeys_test {

helpwrite::Topic KeyTopic(const std::string& title, std::vector<uint32_t> numbers,
                          std::vector<std::string> keywords) {
    helpwrite::Topic t;
    t.title = title;
    t.numbers = std::move(numbers);
    t.keywords = std::move(keywords);
    t.paragraphs = {{{{"About " + title + ".", ""}}}};
    return t;
}

std::vector<uint8_t> SmallHelp() {
    helpwrite::HelpSpec spec;
    spec.title = "Keys";
    spec.topics = {KeyTopic("Contents", {1}, {"contents"}),
                   KeyTopic("Fields", {100, 101}, {"fields", "shared"}),
                   KeyTopic("Title field", {}, {"zzfield-TI", "shared"})};
    return helpwrite::WriteHelpFile(spec);
}

TEST(HelpKeys, KeywordsLeadToTheirTopicsContexts) {
    const std::vector<uint8_t> help = SmallHelp();
    const struct {
        const char* keyword;
        std::vector<u32> contexts;
    } cases[] = {
        {"fields", {100}},     // the topic's first number
        {"FIELDS", {100}},     // letters in any case
        {"shared", {100, 0}},  // two topics, the second without a number
        {"zzfield-TI", {0}},   // a topic no number opens
        {"field", {}},         // a keyword's beginning is not the keyword
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelpKeywordContexts(help, c.keyword), c.contexts) << c.keyword;
    }
    EXPECT_EQ(FirstHelpContext({0, 7, 9}), 7u);
    EXPECT_EQ(FirstHelpContext({0}), 0u);
    EXPECT_EQ(FirstHelpContext({}), 0u);
}

// Enough keywords for a keyword tree of several levels: each keyword
// still finds its topic through the index pages.
TEST(HelpKeys, ManyKeywordsThroughIndexPages) {
    helpwrite::HelpSpec spec;
    spec.title = "Many";
    const std::string padding(60, 'k');
    for (uint32_t i = 0; i < 300; ++i)
        spec.topics.push_back(KeyTopic("Topic " + std::to_string(i), {1000 + i},
                                       {"key " + std::to_string(i) + " " + padding}));
    const std::vector<uint8_t> help = helpwrite::WriteHelpFile(spec);
    const helpwrite::Bytes tree = helpwrite::HelpReader(help).File("|KWBTREE");
    ASSERT_GT(tree[32], 1) << "the keyword tree has one level";
    for (uint32_t i = 0; i < 300; i += 7)
        EXPECT_EQ(HelpKeywordContexts(help, "KEY " + std::to_string(i) + " " + padding),
                  std::vector<u32>{1000 + i})
            << i;
}

TEST(HelpKeys, DamagedOrMissingFilesGiveNothing) {
    const std::vector<uint8_t> good = SmallHelp();
    for (std::size_t size = 0; size < good.size(); size += 37)
        EXPECT_TRUE(
            HelpKeywordContexts(std::vector<uint8_t>(good.begin(), good.begin() + size), "fields")
                .empty())
            << size;
    // Changed bytes may give anything but a read past the end (the
    // sanitizers watch).
    uint32_t seed = 99;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245 + 12345;
        std::vector<uint8_t> bad = good;
        bad[(seed >> 8) % bad.size()] ^= static_cast<uint8_t>(1 + (seed >> 24) % 255);
        HelpKeywordContexts(bad, "fields");
        HelpKeywordContexts(bad, "shared");
    }

    const std::filesystem::path dir = kvtest::UniqueTempDir("helpkeys");
    const std::string path = (dir / "KEYS.HLP").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
    EXPECT_EQ(HelpKeywordContextsOfFile(path, "fields"), std::vector<u32>{100});
    EXPECT_TRUE(HelpKeywordContextsOfFile((dir / "NONE.HLP").string(), "fields").empty());
    std::filesystem::remove_all(dir);
}

}  // namespace helpkeys_test
