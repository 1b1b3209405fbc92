// Rewrite tries: the rule table, sequences, lists, output bounds, holders.
#include "core/runtime/trie.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Translate(const char* rules, const std::string& input, u32 n = 256) {
    Trie* t = TrieCreate(rules);
    EXPECT_NE(t, nullptr) << rules;
    std::string out(n + 1, '\x7F');
    u32 written = TrieTranslateN(t, out.data(), n, input.data(), static_cast<u32>(input.size()));
    TrieDestroy(t);
    return out.substr(0, written);
}

struct RuleCase {
    const char* rules;
    const char* input;
    const char* expected;
};

TEST(TrieTest, RuleTable) {
    const RuleCase cases[] = {
        {"41:5A=61", "ABC xyz", "abc xyz"},               // shifted range
        {"2D-", "a-b--c", "abc"},                         // delete
        {"20>5F", "a b c", "a_b_c"},                      // one byte for each
        {"41:43>2A", "ABCD", "***D"},                     // a range to one byte
        {"4142=58", "AB A AAB B", "X A AX B"},            // a sequence; a lone A stays
        {"4142=58,41=61", "ABAC", "XaC"},                 // byte rule beside a sequence
        {"41=61,4142=58", "ABAC", "XaC"},                 // either order
        {"414243=59,4142=58", "ABCABAB", "YXX"},          // the longest sequence wins
        {"414243=59", "ABAX", "ABAX"},                    // unfinished: bytes stay
        {"41=585958", "AbA", "XYXbXYX"},                  // a byte to a string
        {"'a'='xy'", "bab", "bxyb"},                      // quoted characters
        {"' '-", "a b", "ab"},                            // a quoted blank
        {"5C#", "a\\-b\\\\", "a-b\\"},                    // escape
        {"41 42 43>2E", "ABCD", "...D"},                  // a list of elements
        {"2E20=FF,3B20=FF", ". x; y.z", "\xFFx\xFFy.z"},  // marks
        {"41=61,41=62", "A", "b"},                        // a later rule replaces
        {"41?61,42=62", "AB", "Ab"},                      // unknown operator adds nothing
        {"41:42=6162,43=63", "ABC", "ABc"},               // range with a string: nothing
        {"4142:43=61", "AB", "AB"},                       // sequence with a range: nothing
        {"41=", "A", "A"},                                // no right side: nothing
        {"", "same", "same"},                             // no rules
        {"[5448]41=61", "THTHAB", "aB"},                  // prefix stripped repeatedly
        {"41=61[2E]", "AA.", "aa"},                       // suffix stripped once
        {"[54]41=61\"42\"[2E2E,2E]", "TAB..", "aB"},      // all four sections
        {"\"41\"41:5A=61", "AB", "ab"},                   // quoted list, then rules
    };
    for (const RuleCase& c : cases)
        EXPECT_EQ(Translate(c.rules, c.input), c.expected) << c.rules << " / " << c.input;
}

TEST(TrieTest, SimpleTableKeepsLength) {
    Trie* simple = TrieCreate("41:5A=61,20>5F");
    ASSERT_NE(simple, nullptr);
    EXPECT_TRUE(TrieIsSimple(simple));
    char out[32];
    EXPECT_STREQ(TrieTranslate(simple, out, "AB CD", sizeof out), "ab_cd");
    TrieDestroy(simple);

    for (const char* rules : {"2D-", "4142=58", "41=5859", "5C#"}) {
        Trie* t = TrieCreate(rules);
        EXPECT_FALSE(TrieIsSimple(t)) << rules;
        TrieDestroy(t);
    }
}

TEST(TrieTest, OutputSizeBoundsEveryPath) {
    // n counts the NUL: n == 2 gives one byte, n == 1 only the NUL, n == 0
    // writes nothing at all.
    for (const char* rules : {"41:5A=61", "4142=58", "41=58595A5B", "2D-"}) {
        EXPECT_EQ(Translate(rules, "ABABAB", 2).size(), 1u) << rules;
        EXPECT_EQ(Translate(rules, "ABABAB", 1), "") << rules;
    }
    Trie* t = TrieCreate("41=58595A5B");
    char out[4] = {'k', 'k', 'k', 'k'};
    EXPECT_EQ(TrieTranslateN(t, out, 0, "AAAA", 4), 0u);
    EXPECT_EQ(out[0], 'k');
    // A string that does not fit is cut, never written past the end.
    EXPECT_EQ(TrieTranslateN(t, out, 4, "AAAA", 4), 3u);
    EXPECT_STREQ(out, "XYZ");
    TrieDestroy(t);
}

TEST(TrieTest, SuffixIsCutOnALengthNotInTheInput) {
    Trie* t = TrieCreate("41=61[2E]");
    const std::string input = "AB.";
    char out[16];
    TrieTranslate(t, out, input.c_str(), sizeof out);
    EXPECT_STREQ(out, "aB");
    EXPECT_EQ(input, "AB.");
    TrieDestroy(t);
}

TEST(TrieTest, BoundedInputStopsAtItsLength) {
    Trie* t = TrieCreate("2E20=FF");
    char out[8];
    // ". " exists beyond the given length: only "." may be seen.
    EXPECT_EQ(TrieTranslateN(t, out, sizeof out, ". ", 1), 1u);
    EXPECT_STREQ(out, ".");
    TrieDestroy(t);
}

TEST(TrieTest, NullTriePassesTextUnchanged) {
    char out[8];
    EXPECT_STREQ(TrieTranslate(nullptr, out, "text", sizeof out), "text");
    EXPECT_STREQ(TrieTranslate(nullptr, out, "a longer text", 5), "a lo");
}

TEST(TrieTest, HoldersShareOneTrie) {
    Trie* t = TrieCreate("41=61");
    EXPECT_EQ(TrieRefCount(t), 0u);
    TrieAddRef(t);
    TrieAddRef(t);
    EXPECT_EQ(TrieRefCount(t), 2u);
    TrieDestroy(t);
    EXPECT_EQ(TrieRefCount(t), 1u);
    char out[4];
    EXPECT_STREQ(TrieTranslate(t, out, "A", sizeof out), "a");
    TrieDestroy(t);  // the last holder frees it (checked by the sanitizer)
}

}  // namespace
