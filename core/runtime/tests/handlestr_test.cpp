// Texts in memory handles: case-insensitive hashes, copies, comparisons
// and lengths, over single-block and paged handles.
#include "core/runtime/handlestr.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/tests/errors_test_support.h"

namespace {

// Checks texts held in memory handles: they are duplicated and hashed, then compared, copied and
// measured in place. The expected hashes are worked out by hand, which pins the folding to upper
// case and the weight of each position. A paged handle repeats the comparisons where the text is
// not one plain block, and the fixture resets the process state around each test.
class HandleStrTest : public errtest::RuntimeTest {};

TEST_F(HandleStrTest, HandleStrDupCopiesAndHashes) {
    // Starts at a value that no expected hash has, so the 0 of the empty text must really have
    // been written.
    i32 hash = -1;
    mmHandle handle = HandleStrDup("ab", &hash);
    EXPECT_STREQ(static_cast<const char*>(handle), "ab");
    // Folded to "AB", the text gives 3 * 65 + 8 * 66 = 195 + 528 = 723, the same as the upper-case
    // form below.
    EXPECT_EQ(hash, 3 * 65 + 8 * 66);
    mmFree(handle);
    handle = HandleStrDup("AB", &hash);
    EXPECT_EQ(hash, 723);
    mmFree(handle);
    handle = HandleStrDup("", &hash);
    EXPECT_EQ(hash, 0);
    // An empty text still takes one byte, for its NUL.
    EXPECT_EQ(mmGetSize(handle), 1u);
    mmFree(handle);
    handle = HandleStrDup(nullptr, nullptr);
    EXPECT_STREQ(static_cast<const char*>(handle), "");
    mmFree(handle);
}

TEST_F(HandleStrTest, TextHashesFoldCaseAndCountEmptyTextsApart) {
    EXPECT_EQ(StrHashNoCase("ab"), 3 * 65 + 8 * 66);
    EXPECT_EQ(StrHashNoCase("AB"), 723);
    EXPECT_EQ(StrHashNoCase(""), 0);
    EXPECT_EQ(StrHashNoCase(nullptr), 0);
    mmHandle h = HandleStrDup("aB", nullptr);
    EXPECT_EQ(HandleTextHash(h), 723);
    EXPECT_EQ(HandleTextHash(nullptr), 0);
    mmHandle empty = HandleStrDup("", nullptr);
    EXPECT_EQ(HandleTextHash(empty), 1);  // an empty text held is not "no text"
    mmFree(empty);

    EXPECT_EQ(HandleTextEqual("AB", h, 0), 1);
    // A last argument of 1 makes case count: "AB" differs from the held "aB".
    EXPECT_EQ(HandleTextEqual("AB", h, 1), 0);
    EXPECT_EQ(HandleTextEqual("aB", h, 1), 1);
    EXPECT_EQ(HandleTextEqual("aBc", h, 0), 0);
    EXPECT_EQ(HandleTextEqual("a", h, 0), 0);
    EXPECT_EQ(HandleTextEqual(nullptr, nullptr, 0), 1);
    EXPECT_EQ(HandleTextEqual(nullptr, h, 0), 0);
    mmFree(h);
}

TEST_F(HandleStrTest, HandleTextsCompareCopyAndMeasureAcrossPages) {
    // A paged handle whose text crosses a page boundary.
    mmHandle paged = mmAlloc(100, MM_PAGED, 5, 16);
    std::string text = "the quick brown fox jumps over";
    // The size plus one stores the NUL at offset 30, where the length and the comparisons end.
    mmPut(text.c_str(), paged, 0, static_cast<u32>(text.size() + 1));
    EXPECT_EQ(HandleTextLength(paged), text.size());
    char out[12];
    // The copy starts at offset 4; 12 bytes hold the 11 characters of "quick brown" and the NUL.
    EXPECT_STREQ(HandleTextCopy(out, paged, 4, sizeof out), "quick brown");
    EXPECT_EQ(HandleTextCompare("the quick brown fox jumps over", 0, paged, 0), 0);
    EXPECT_EQ(HandleTextCompare("the quick", 0, paged, 0), -1);  // its NUL sorts first
    EXPECT_EQ(HandleTextCompare("the quick", 9, paged, 0), 0);   // within the limit
    EXPECT_EQ(HandleTextCompare("the quick brown fox jumps over!", 0, paged, 0), 1);
    // 0xE9 is 233 and sorts after 't', 116; as a signed char it would be -23 and sort before it.
    EXPECT_EQ(HandleTextCompare("\xE9", 0, paged, 0), 1);  // bytes compare unsigned
    mmHandle other = HandleStrDup("the quick", nullptr);
    EXPECT_EQ(HandleTextCompareHandles(other, paged), -1);
    EXPECT_EQ(HandleTextCompareHandles(paged, other), 1);
    mmFree(other);
    mmFree(paged);

    char small[4];
    // The size counts the NUL, so 4 bytes keep three characters.
    StrCopyBounded(small, "abcdef", sizeof small);
    EXPECT_STREQ(small, "abc");
    StrCopyBounded(nullptr, "abc", 4);  // nothing happens
}

}  // namespace
