// Tests of the core utilities: comparisons, string editing, delimited lists,
// escapes, paths, pattern matching, searching, sorting and de-duplication.
#include "core/runtime/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/mm.h"
#include "tools/testsupport/fixtures.h"

namespace util_test {

// Compares instead of subtracting, since x - y could overflow for ints of opposite sign. Searches
// and sorts here share it, directly or through CountingCompare and CompareRecord.
int CompareInt(const void* a, const void* b) {
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- comparisons -------------------------------------------------------------

TEST(UtilCompare, CaseInsensitiveTable) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0}, {"abc", "abd", -1}, {"ABD", "abc", 1},
        {"ab", "abc", -1}, {"", "", 0},        {"\x82", "\x90", 0},  // é and É
        {"a\x80", "a", 1},                                           // bytes compare unsigned
    };
    // Reduces a result to -1, 0 or 1. The comparisons may return a byte difference, so the table
    // fixes only the sign.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(ut_stricmp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(sign(GenericStrCompare(c.a, c.b)), c.sign);
    }
    // The limit decides what is seen: 3 stops before the X and y, 4 reaches them and X sorts below
    // Y. With 0 nothing is compared, so even different texts are equal.
    EXPECT_EQ(ut_strnicmp("abcX", "ABCy", 3), 0);
    EXPECT_LT(ut_strnicmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(ut_strnicmp("x", "y", 0), 0);
    EXPECT_EQ(ut_stricmp("B", "a"), 'B' - 'A');
}

TEST(UtilCompare, MemoryComparisons) {
    EXPECT_EQ(ut_memicmp("AbC\0x", "aBc\0x", 5), 0);  // NUL compares like any byte
    EXPECT_EQ(ut_memicmp("ab\0a", "ab\0b", 4), 'A' - 'B');
    EXPECT_EQ(ut_memicmp("a", "b", 0), 0);
    // Answers the length of the common prefix, not an order: H, E and L match, then L meets p,
    // giving 3. A full match gives the whole length.
    EXPECT_EQ(ut_memicmp_len("HELLO", "helpo", 5), 3u);
    EXPECT_EQ(ut_memicmp_len("same", "SAME", 4), 4u);
}

TEST(UtilCompare, IsSpace) {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        EXPECT_EQ(ut_isspace(c), 1) << c;
    // 0xA0 and 0x85 are blanks in Latin-1, so a test that followed such a locale would accept
    // them. Only the six ASCII blanks may count.
    for (int c : {int('a'), 0, 0xA0, 0x85, int('_')})
        EXPECT_EQ(ut_isspace(c), 0) << c;
}

// ---- string editing ------------------------------------------------------------

TEST(UtilString, ReverseAndCase) {
    char s[] = "abcd";
    EXPECT_STREQ(ut_strrev(s), "dcba");
    char u[] = "ab\x82z1";
    // ut_ucase_str also maps the accented byte 0x82 to 0x90, while ut_ucase_ascii below changes
    // only a to z and leaves 0x82 as it is.
    EXPECT_EQ(ut_ucase_str(u), 0);
    EXPECT_STREQ(u, "AB\x90Z1");
    char a[] = "ab\x82z";
    EXPECT_STREQ(ut_ucase_ascii(a), "AB\x82Z");
}

TEST(UtilString, CopyWithCaseHandlesOverlap) {
    char buf[16] = "Hello";
    // The destination starts inside the source. A plain forward copy would write "HeHe..." over
    // the l, the o and the NUL before reading them, and so lose the end of the string.
    EXPECT_STREQ(ut_strcpycase(buf + 2, buf, 0), "Hello");  // source before destination
    EXPECT_STREQ(buf, "HeHello");
    char down[16] = "xxMiXeD";
    // Here the overlap runs the other way, so the copy must go forward. The last argument picks
    // the case: negative for lower, 0 for unchanged, 1 for upper. The value 2 below leaves the
    // destination untouched.
    EXPECT_STREQ(ut_strcpycase(down, down + 2, -1), "mixed");
    char up[8];
    EXPECT_STREQ(ut_strcpycase(up, "abc", 1), "ABC");
    char untouched[4] = "zz";
    ut_strcpycase(untouched, "abc", 2);
    EXPECT_STREQ(untouched, "zz");
}

TEST(UtilString, TrimCopy) {
    char dst[10];
    EXPECT_EQ(ut_strtrimcpy(dst, 10, "  ab   ", 7), 2u);
    EXPECT_STREQ(dst, "ab");
    char small[2];
    // The size counts the NUL, so 2 leaves room for one character of the trimmed "ab". The result
    // is the length written, not the length wanted.
    EXPECT_EQ(ut_strtrimcpy(small, 2, "  ab   ", 7), 1u);
    EXPECT_STREQ(small, "a");
    EXPECT_EQ(ut_strtrimcpy(dst, 10, "abc", 0), 0u);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(ut_strtrimcpy(dst, 10, "     ", 5), 0u);
}

TEST(UtilString, MemSearch) {
    const char data[] = "abcabd";
    EXPECT_EQ(ut_memsearch(data, "abd", 6, 3), data + 3);
    EXPECT_EQ(ut_memsearch(data, "abd", 5, 3), nullptr);  // must lie wholly inside
    // The pattern is longer than the data. An unsigned 6 - 7 would wrap to a huge count of start
    // positions, so this case needs its own answer.
    EXPECT_EQ(ut_memsearch(data, "abcabdx", 6, 7), nullptr);
}

TEST(UtilString, DelimitedList) {
    const char* list = " , alpha,beta";
    char dst[16];
    // Leading blanks and commas are skipped, and the result is the offset where reading stopped:
    // alpha fills offsets 3 to 7, so 8 is the comma after it. The next call starts on that comma
    // and skips it. A result of 0 with an empty dst marks the end of the list.
    u32 next = GetFromDelimittedList(dst, list, 15);
    EXPECT_STREQ(dst, "alpha");
    EXPECT_EQ(next, 8u);
    next += GetFromDelimittedList(dst, list + next, 15);
    EXPECT_STREQ(dst, "beta");
    EXPECT_EQ(GetFromDelimittedList(dst, list + next, 15), 0u);
    EXPECT_STREQ(dst, "");
    // The limit leaves out the NUL: 3 characters and the terminator fill these 4 bytes, just as 15
    // goes with the 16 bytes of dst.
    char cut[4];
    GetFromDelimittedList(cut, "abcdefg", 3);
    EXPECT_STREQ(cut, "abc");
}

TEST(UtilString, AppendFieldAndHandle) {
    // A null handle starts a new list. Later calls take the old handle and return the one to use
    // from then on, so h is replaced each time and only the last one is freed.
    mmHandle h = AppendField(nullptr, "one");
    ASSERT_NE(h, nullptr);
    h = AppendField(h, "two");
    std::string longText(150, 'x');
    h = AppendField(h, longText.c_str());
    // AppendField puts a comma between fields and cuts the 150 characters to 98. AppendHandle then
    // adds the same text whole and without a comma: 8 for "one,two,", plus 98, plus 150.
    EXPECT_EQ(std::string(static_cast<char*>(h)), "one,two," + std::string(98, 'x'));
    h = AppendHandle(h, longText.c_str());
    EXPECT_EQ(std::strlen(static_cast<char*>(h)), 8u + 98u + 150u);
    mmFree(h);
}

TEST(UtilString, CEscapes) {
    struct Case {
        // Both sides are std::string with an explicit length, because the \xZ case yields a NUL in
        // the middle, where a C string would end.
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"\\x41\\n", "A\n"},
        {"\\101", "A"},
        {"\\a\\b\\f\\r\\t\\v", "\a\b\f\r\t\v"},
        {"\\\\", "\\"},
        {"\\\"q", "\"q"},
        {"\\xZ", std::string("\0Z", 2)},  // \x without digits gives 0
        {"\\7777",
         "\xFF"
         "7"},  // three octal digits at most, kept in 8 bits
        {"plain", "plain"},
        {"end\\", "end\\"},  // a lone backslash at the end stays
    };
    for (const Case& c : cases) {
        std::vector<char> dst(c.in.size() + 1);
        // The result is the number of bytes produced. The check builds its string from that count
        // and does not rely on a terminator.
        u32 n = ProcessCEscapes(dst.data(), c.in.data(), static_cast<u32>(c.in.size()));
        EXPECT_EQ(std::string(dst.data(), n), c.out) << c.in;
    }
}

TEST(UtilString, EscapeQuery) {
    char dst[64];
    EXPECT_EQ(ut_escape_query("a*b?", dst, 10), 6u);
    EXPECT_STREQ(dst, "a\\*b\\?");
    ut_escape_query("\\Qx", dst, 10);
    EXPECT_STREQ(dst, "\\Qx");
    // The limit counts source characters, not output: 3 takes "[a," and writes five characters, as
    // two of them gain a backslash. The caller must therefore size dst for the growth.
    ut_escape_query("[a,b]:c^\"'#$@-", dst, 3);
    EXPECT_STREQ(dst, "\\[a\\,");
    EXPECT_EQ(ut_escape_query("abc", dst, 0), 0u);
    EXPECT_STREQ(dst, "");
}

// ---- paths ----------------------------------------------------------------------

int g_resolverCalls = 0;
// Knows the single volume DISC and answers 1 after writing its full name. For other names it
// answers 0 and leaves resolved alone, which makes ut_split_volpath fail for NOPE below.
int TestResolver(const char* volume, char* resolved, u32 size) {
    ++g_resolverCalls;
    if (std::strcmp(volume, "DISC") != 0)
        return 0;
    std::snprintf(resolved, size, "DISC:D");
    return 1;
}

class VolumePathTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        ut_set_volume_resolver(TestResolver);
    }
    void TearDown() override { ProcessTest::TearDown(); }
};

TEST_F(VolumePathTest, SplitsVolumeDirectoryAndFile) {
    char vol[32] = "default", dir[64], file[32];
    // Both slash kinds separate directories. The last one, here the forward slash, ends the
    // directory part and stays in it, so directory and file join again without adding a separator.
    EXPECT_EQ(ut_split_volpath("DISC:\\data\\sub/x.dat", vol, 32, dir, 64, file, 32), 1);
    EXPECT_STREQ(vol, "DISC:D");
    EXPECT_STREQ(dir, "\\data\\sub/");
    EXPECT_STREQ(file, "x.dat");

    std::strcpy(vol, "default");
    EXPECT_EQ(ut_split_volpath("0:name.txt", vol, 32, dir, 64, file, 32), 1);
    EXPECT_STREQ(vol, "default");  // no volume: left as the caller set it
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(file, "name.txt");

    EXPECT_EQ(ut_split_volpath("NOPE:a\\b", vol, 32, dir, 64, file, 32), 0);

    char tiny[4];
    // Cutting the directory is not reported as a failure: the result is still 1, so a caller can't
    // tell from it that the buffer was too small.
    EXPECT_EQ(ut_split_volpath("DISC:\\longdirectory\\f", vol, 32, tiny, 4, file, 32), 1);
    EXPECT_STREQ(tiny, "\\lo");  // cut to the buffer
}

// ---- pattern matching ----------------------------------------------------------

TEST(UtilPattern, MatchTable) {
    struct Case {
        const char* pattern;
        const char* text;
        int fold;
        int expected;
    };
    const Case cases[] = {
        {"ab*", "abxyz", 0, 1},
        {"a?c", "ac", 0, 1},
        {"a?c", "abc", 0, 1},
        {"a?c", "abbc", 0, 0},
        {"a??", "a", 0, 1},
        {"a??", "ab", 0, 1},
        {"a??", "abc", 0, 1},
        {"a??", "abcd", 0, 0},
        {"[cat,dog]s", "dogs", 0, 1},
        {"[cat,dog]s", "cows", 0, 0},
        {"[cat,dog]s", "cats", 0, 1},
        {"a$c", "abc", 0, 1},
        {"a$c", "ac", 0, 0},
        {"a\\*", "a*", 0, 1},
        {"a\\*", "ab", 0, 0},
        {"*", "", 0, 1},
        {"", "", 0, 1},
        {"", "a", 0, 0},
        {"ABC", "abc", 1, 1},
        {"ABC", "abc", 0, 0},
        {"A B", "A,B", 1, 1},
        {"A B", "A,B", 0, 0},
        {"A.B", "A B", 1, 0},
        {"a*b*c", "aXbYc", 0, 1},
        {"*c", "abc", 0, 1},
        {"*c", "abd", 0, 0},
        {"[x*,y?]z", "xabcz", 0, 1},
        {"[x*,y?]z", "yabz", 0, 0},
        {"a[b", "a[b", 0, 1},
        {"a\\", "a\\", 0, 0},
        {"ab*", "ab*cd", 0, 1},
        {"NEW*", "NEW YORK", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternMatch(c.pattern, c.text, c.fold), c.expected)
            << "'" << c.pattern << "' vs '" << c.text << "' fold " << c.fold;
}

TEST(UtilPattern, IMatch) {
    EXPECT_EQ(PatternIMatch("ABC", "abc"), 1);
    EXPECT_EQ(PatternIMatch("a\\b", "A\\B"), 1);  // the backslash is an ordinary character
    EXPECT_EQ(PatternIMatch("a\\*", "a*"), 0);
    EXPECT_EQ(PatternIMatch("a\\*", "a\\xyz"), 1);
    EXPECT_EQ(PatternIMatch("c*", "Cafe"), 1);
    // The alternative d? can take "D1" and the star takes "DATA", so sets and wildcards work here
    // as in PatternMatch, with case ignored.
    EXPECT_EQ(PatternIMatch("[mm,d?]*", "D1DATA"), 1);
}

TEST(UtilPattern, LongPatternsMatchNothing) {
    // 127 characters is the longest pattern accepted. One more and the answer is 0 even against
    // the identical text, so a refused pattern looks just like a mismatch.
    std::string p127(127, 'a'), p128(128, 'a');
    EXPECT_EQ(PatternMatch(p127.c_str(), p127.c_str(), 0), 1);
    EXPECT_EQ(PatternMatch(p128.c_str(), p128.c_str(), 0), 0);
    EXPECT_EQ(PatternIMatch(p128.c_str(), p128.c_str()), 0);
}

TEST(UtilPattern, ManyWildcardsStayFast) {
    // A backtracking matcher takes exponential time here; this one is
    // proportional to pattern times text.
    std::string pattern;
    // Thirty times three characters plus the final b make 91, below the 127 limit. The 0 expected
    // below thus comes from real matching and not from a refused pattern.
    for (int i = 0; i < 30; ++i)
        pattern += "*a?";
    pattern += "b";
    std::string text(2000, 'a');
    EXPECT_EQ(PatternMatch(pattern.c_str(), text.c_str(), 0), 0);
    EXPECT_EQ(PatternIMatch(pattern.c_str(), text.c_str()), 0);
    text += "b";
    EXPECT_EQ(PatternMatch(pattern.c_str(), text.c_str(), 1), 1);
}

// ---- searching -------------------------------------------------------------------

TEST(UtilSearch, BinarySearchTable) {
    const int v[] = {1, 3, 5, 5, 7};
    struct Case {
        int key;
        u32 index;
        int found;
    };
    // The index is that of the first equal element, or else the place to insert the key: 5 gives
    // the first of its two places, 4 gives 2 because it belongs before the 5s, and 9 gives 5, one
    // past the end.
    const Case cases[] = {{5, 2, 1}, {4, 2, 0}, {9, 5, 0}, {0, 0, 0}, {1, 0, 1}, {7, 4, 1}};
    for (const Case& c : cases) {
        // Starts at a value that is neither answer, so the check fails if the search leaves found
        // unwritten.
        int found = -1;
        EXPECT_EQ(ut_bsearch(&c.key, v, sizeof(int), 0, 5, CompareInt, &found), c.index) << c.key;
        EXPECT_EQ(found, c.found) << c.key;
    }
}

int g_compares = 0;
int CountingCompare(const void* a, const void* b) {
    ++g_compares;
    return CompareInt(a, b);
}

TEST(UtilSearch, BinarySearchEdges) {
    int key = 5, found = -1;
    g_compares = 0;
    // Count 0 answers at once, without reading the elements.
    EXPECT_EQ(ut_bsearch(&key, nullptr, sizeof(int), 7, 0, CountingCompare, &found), 7u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(g_compares, 0);

    // All-equal keys: the first of the searched range, never before it.
    std::vector<int> same(1000, 5);
    EXPECT_EQ(ut_bsearch(&key, same.data(), sizeof(int), 0, 1000, CompareInt, &found), 0u);
    EXPECT_EQ(found, 1);
    // The keys before index 300 are equal too, but lie outside the range, so the answer stops at
    // 300. The counter still stands at 0 here, since the call before it used the plain CompareInt.
    EXPECT_EQ(ut_bsearch(&key, same.data(), sizeof(int), 300, 500, CountingCompare, &found), 300u);
    EXPECT_EQ(found, 1);
    EXPECT_LT(g_compares, 40);  // no linear walk back

    int big = 6;
    // Indexes are absolute, not relative to the start: a key above all elements gives 300 + 500 =
    // 800.
    EXPECT_EQ(ut_bsearch(&big, same.data(), sizeof(int), 300, 500, CompareInt, &found), 800u);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(ut_bsearch_ptr(&key, same.data(), sizeof(int), 0, 1000, CompareInt) != nullptr, true);
    EXPECT_EQ(ut_bsearch_ptr(&big, same.data(), sizeof(int), 0, 1000, CompareInt), nullptr);
}

TEST(UtilSearch, LinearSearches) {
    const int v[] = {1, 3, 5, 5, 7};
    int found = -1;
    int key = 5;
    EXPECT_EQ(ut_lsearch(&key, v, sizeof(int), 0, 5, CompareInt, &found), 2u);
    EXPECT_EQ(found, 1);
    key = 4;
    // Needs ascending data: a missing key gives the first element greater than it, here the 5 at
    // index 2. Only found tells this from a hit, as key 5 gave the same index.
    EXPECT_EQ(ut_lsearch(&key, v, sizeof(int), 0, 5, CompareInt, &found), 2u);
    EXPECT_EQ(found, 0);
    key = 9;
    EXPECT_EQ(ut_lsearch(&key, v, sizeof(int), 1, 4, CompareInt, &found), 5u);
    EXPECT_EQ(found, 0);

    // This array is unsorted, so ut_search can look only for equality and a missing key gives the
    // end of the range, not an insertion place. Starting at 2 skips the 3 at index 1 and finds the
    // one at index 3.
    const int u[] = {7, 3, 5, 3};
    key = 3;
    EXPECT_EQ(ut_search(&key, u, sizeof(int), 0, 4, CompareInt, &found), 1u);
    EXPECT_EQ(found, 1);
    key = 3;
    EXPECT_EQ(ut_search(&key, u, sizeof(int), 2, 2, CompareInt, &found), 3u);
    key = 8;
    EXPECT_EQ(ut_search(&key, u, sizeof(int), 0, 4, CompareInt, &found), 4u);
    EXPECT_EQ(found, 0);
}

// ---- sorting ---------------------------------------------------------------------

struct Record {
    int key;
    char pad[13];
};

int CompareRecord(const void* a, const void* b) {
    return CompareInt(&static_cast<const Record*>(a)->key, &static_cast<const Record*>(b)->key);
}

TEST(UtilSort, SortsShapesOfInput) {
    // The fixed seed gives the same data on each run. Taking 5000 values modulo 100 makes many
    // duplicates, which put partitioning to the test.
    std::mt19937 rng(12345);
    std::vector<std::vector<int>> inputs = {
        {}, {1}, {2, 1}, {3, 3, 3, 3}, {5, 4, 3, 2, 1, 0}, {1, 2, 3, 4, 5, 6, 7},
    };
    std::vector<int> random(5000);
    for (int& x : random)
        x = static_cast<int>(rng() % 100);
    inputs.push_back(random);
    std::vector<int> organ;  // organ pipe: up then down
    for (int i = 0; i < 2000; ++i)
        organ.push_back(i < 1000 ? i : 2000 - i);
    inputs.push_back(organ);
    // Taken by value, as ut_qsort sorts in place. The empty input also checks a count of 0, where
    // data() may be null.
    for (auto v : inputs) {
        std::vector<int> expected = v;
        std::sort(expected.begin(), expected.end());
        ut_qsort(v.data(), sizeof(int), static_cast<u32>(v.size()), CompareInt);
        EXPECT_EQ(v, expected);
    }
}

TEST(UtilSort, OddElementSizeAndSortedInputUntouched) {
    std::vector<Record> r(300);
    for (size_t i = 0; i < r.size(); ++i) {
        // 7919 and 301 share no factor, so the 300 keys are all different and well mixed: 0, 93,
        // 186, 279, 71 and so on. The padding repeats the key's low seven bits, so a record moved
        // only in part shows up below.
        r[i].key = static_cast<int>((i * 7919) % 301);
        std::memset(r[i].pad, static_cast<int>(r[i].key & 0x7F), sizeof r[i].pad);
    }
    ut_qsort(r.data(), sizeof(Record), static_cast<u32>(r.size()), CompareRecord);
    for (size_t i = 0; i < r.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(r[i - 1].key, r[i].key);
        }
        EXPECT_EQ(r[i].pad[12], static_cast<char>(r[i].key & 0x7F));  // elements moved whole
    }
    std::vector<int> sorted(1000);
    for (int i = 0; i < 1000; ++i)
        sorted[i] = i;
    // The counter is shared with the search tests and must be cleared first. 999 is one comparison
    // for each neighbouring pair of the 1000 elements.
    g_compares = 0;
    ut_qsort(sorted.data(), sizeof(int), 1000, CountingCompare);
    EXPECT_EQ(g_compares, 999);  // one pass of comparisons, no moves
}

// An adversary in the manner of McIlroy's "killer adversary": the values are
// decided while the sort compares, so that every pivot turns out to be the
// largest element of its range. A quicksort that recursed into the lower part
// would then nest once per element.
struct Adversary {
    static constexpr int kGas = -1;  // undecided: sorts below every decided value
    std::vector<int> value;
    // Counts down, so each newly decided value is below all earlier ones. An undecided item
    // already sorted below those, so answers given before stay true.
    int nextSolid = 1 << 30;
    // The undecided item last compared with a decided one, taken as the likely pivot.
    int candidate = 0;
    const char* stackTop = nullptr;
    long maxStack = 0;
};
Adversary* g_adv = nullptr;

// The sorted ints are indexes into value. If items 0 and 1 meet first, 0 is the candidate and gets
// 1 << 30, 1 becomes the new candidate and the answer is 1. If 2 then meets 1, item 1 is decided
// one lower and 2 takes its place as candidate.
int AdversaryCompare(const void* a, const void* b) {
    char marker;
    // The distance from the test's own frame to this one. It is positive only where the stack
    // grows downwards.
    long used = static_cast<long>(g_adv->stackTop - &marker);
    if (used > g_adv->maxStack)
        g_adv->maxStack = used;
    int x = *static_cast<const int*>(a);
    int y = *static_cast<const int*>(b);
    std::vector<int>& v = g_adv->value;
    if (v[x] == Adversary::kGas && v[y] == Adversary::kGas)
        v[x == g_adv->candidate ? x : y] = g_adv->nextSolid--;
    if (v[x] == Adversary::kGas)
        g_adv->candidate = x;
    else if (v[y] == Adversary::kGas)
        g_adv->candidate = y;
    return v[x] < v[y] ? -1 : (v[x] > v[y] ? 1 : 0);
}

TEST(UtilSort, StackStaysShallowAgainstAnAdversary) {
    const int n = 4000;
    Adversary adv;
    adv.value.assign(n, Adversary::kGas);
    std::vector<int> items(n);
    for (int i = 0; i < n; ++i)
        items[i] = i;
    char top;
    adv.stackTop = &top;
    // The comparison callback has no context argument, so the state travels through this global.
    // It must be set before the sort starts.
    g_adv = &adv;
    ut_qsort(items.data(), sizeof(int), n, AdversaryCompare);
    g_adv = nullptr;
    // The order is checked through the decided values, because the items themselves are only
    // indexes and their numbers need not ascend.
    for (int i = 1; i < n; ++i)
        ASSERT_LE(adv.value[items[i - 1]], adv.value[items[i]]);
    // Spread over 4000 elements, 32 KB is about 8 bytes each, less than a call frame needs.
    EXPECT_LT(adv.maxStack, 32 * 1024);  // a frame per element would take far more
}

// Lets the sort reach elements only by index, copying them out and back in. The indexes count from
// the start of the vector, not of the sorted range.
struct VecAccess {
    std::vector<int>* v;
    static void Get(void* ctx, u32 i, void* out) {
        std::memcpy(out, &(*static_cast<VecAccess*>(ctx)->v)[i], sizeof(int));
    }
    static void Put(void* ctx, u32 i, const void* in) {
        std::memcpy(&(*static_cast<VecAccess*>(ctx)->v)[i], in, sizeof(int));
    }
};

TEST(UtilSort, AccessorSortsASubRange) {
    std::vector<int> v = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    VecAccess ctx{&v};
    UtSortAccess access{&ctx, sizeof(int), VecAccess::Get, VecAccess::Put};
    // Start 2 and count 6 cover indexes 2 to 7. The 9, 8 in front and the 1, 0 behind must stay,
    // although a full sort would move them.
    ut_qsort_access(access, 2, 6, CompareInt);
    EXPECT_EQ(v, (std::vector<int>{9, 8, 2, 3, 4, 5, 6, 7, 1, 0}));
}

TEST(UtilSort, Dedupe) {
    std::vector<int> v = {1, 1, 2, 2, 2, 3};
    // Equal elements must be neighbours, as in sorted input. The first of each kind moves to the
    // front and the new count is returned. What lies beyond it is not checked, so callers should
    // use only the first 3.
    EXPECT_EQ(ut_dedupe(v.data(), sizeof(int), 6, CompareInt), 3u);
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 3), (std::vector<int>{1, 2, 3}));
    int one = 4;
    EXPECT_EQ(ut_dedupe(&one, sizeof(int), 1, CompareInt), 1u);
    EXPECT_EQ(ut_dedupe(nullptr, sizeof(int), 0, CompareInt), 0u);
}

}  // namespace util_test
