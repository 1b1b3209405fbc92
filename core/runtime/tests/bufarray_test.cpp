// Buffered arrays (texts into string arrays line by line) and bit maps.
#include "core/runtime/bufarray.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/vxfile.h"

namespace {

using Lines = std::vector<std::string>;

// Each test starts with an empty lines_, created after the base class's SetUp and destroyed before
// its TearDown.
class BufferedArrayTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // With this handler a fatal runtime error surfaces as a C++ exception, so an unexpected
        // one fails the test.
        NativeSetReaperHandler(errtest::ThrowingReaper);
        SArrayPtrCreate(&lines_);
    }
    void TearDown() override {
        SArrayDestroy(&lines_);
        RuntimeTest::TearDown();
    }
    // The extra byte keeps the request nonzero even for an empty text. It is not filled in here,
    // so loaders must go by the length they are given. The caller frees the handle.
    static mmHandle Hold(const std::string& text) {
        mmHandle h = mmAlloc(static_cast<u32>(text.size()) + 1, MM_SINGLE, 0, 0);
        std::memcpy(h, text.data(), text.size());
        return h;
    }
    // The strings of the array (an empty slot as "(none)").
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        // Strings are read only between activation and deactivation, and each is copied into out
        // before the array is released.
        SArrayActivate(&lines_);
        for (u32 i = 0; i < SArrayGetSize(&lines_); ++i) {
            const char* s = SArrayOf(&lines_, i);
            // A null slot stays distinguishable from a kept empty line, which reads back as "".
            out.push_back(s ? s : "(none)");
        }
        SArrayDeActivate(&lines_);
        return out;
    }
    SArray_t lines_;
};

TEST_F(BufferedArrayTest, SplitsLinesFromAHandle) {
    // A zero terminator stores lines without their line end; any other character is appended to
    // each line. Loading starts at slot first, leaving the slots below it empty.
    struct Case {
        std::string text;
        char terminator;
        int keepEmpty;
        u32 first;
        Lines expected;
    } cases[] = {
        {"A\r\n\r\nB\r\n", 0, 0, 0, {"A", "B"}},
        {"A\r\n\r\nB\r\n", 0, 1, 0, {"A", "", "B"}},
        {"A\r\n\r\nB", 0, 0, 2, {"(none)", "(none)", "A", "B"}},  // no final line end
        {"A\n\nB\rC", '|', 0, 0, {"A|", "B|", "C|"}},
        {"A\r\rB", 0, 1, 0, {"A", "", "B"}},  // CR CR is two line ends
        {"A\n\rB", 0, 1, 0, {"A", "", "B"}},  // so is LF CR
        {"", 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        // A fresh array per case keeps lines of the previous one out of Stored(); TearDown
        // destroys the last.
        SArrayDestroy(&lines_);
        SArrayPtrCreate(&lines_);
        mmHandle h = Hold(c.text);
        u32 n = BufferedArrayHFileLoad(&lines_, c.first, h, static_cast<u32>(c.text.size()),
                                       c.terminator, c.keepEmpty);
        // The result counts lines stored, not the array size: with first = 2 and four expected
        // slots it is 2.
        EXPECT_EQ(n, c.expected.size() - c.first) << c.text;
        EXPECT_EQ(Stored(), c.expected) << c.text;
        // The handle is the caller's, unchanged.
        EXPECT_EQ(std::string(static_cast<char*>(h), c.text.size()), c.text);
        mmFree(h);
    }
}

TEST_F(BufferedArrayTest, LongLinesAndLengthLimit) {
    std::string longLine(300, 'x');
    mmHandle h = Hold(longLine + "\nrest");
    // The 300 bytes end just before the newline in the text, so the "\n" on the stored line comes
    // from the terminator argument.
    EXPECT_EQ(BufferedArrayHLoad(&lines_, 0, h, 300, '\n'), 1u);  // "rest" is past the length
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0], longLine + "\n");
    mmFree(h);
}

TEST_F(BufferedArrayTest, LoadsAFileAndFailsOnAMissingOne) {
    std::string path = WriteFile("lines.txt", "one\r\ntwo\r\n\r\nthree");
    EXPECT_EQ(BufferedArrayLoad(&lines_, 0, path.c_str(), 0), 3u);
    EXPECT_EQ(Stored(), (Lines{"one", "two", "three"}));
    // A missing file gives 0 lines and must not reach the throwing handler.
    EXPECT_EQ(BufferedArrayFileLoad(&lines_, 0, Path("none.txt").c_str(), 0, 1), 0u);

    // A text of several pages is read window by window.
    std::string big;
    // Lines take 7 to 10 bytes, 28890 in all, so their ends fall at uneven offsets.
    for (int i = 0; i < 3000; ++i)
        big += "line " + std::to_string(i) + "\n";
    std::string bigPath = WriteFile("big.txt", big);
    SArray_t many;
    SArrayPtrCreate(&many);
    EXPECT_EQ(BufferedArrayFileLoad(&many, 0, bigPath.c_str(), 0, 0), 3000u);
    SArrayActivate(&many);
    EXPECT_STREQ(SArrayOf(&many, 2999), "line 2999");
    SArrayDeActivate(&many);
    SArrayDestroy(&many);
}

// Set bits are taken and bit 0 is the lowest of the first word. The arguments are start, length
// and count; the result is an absolute bit position, or -1.
TEST(BitMapTest, FindGap) {
    u32 bits[3] = {0xFFFFFFFFu, 0x00000000u, 0xFFFFFFFFu};
    EXPECT_EQ(FindGap(bits, 0, 64, 32), 32);
    EXPECT_EQ(FindGap(bits, 0, 64, 33), -1);
    EXPECT_EQ(FindGap(bits, 0, 63, 32), -1);   // the run must lie wholly inside
    EXPECT_EQ(FindGap(bits, 40, 10, 11), -1);  // length below count
    u32 mixed[2] = {0x0000F0F0u, 0x00000000u};
    EXPECT_EQ(FindGap(mixed, 0, 64, 4), 0);
    // Bits 4-7 and 12-15 are taken. Starting at 1 leaves only 1-3 of the first gap, so four bits
    // fit first at 8, and five only at 16.
    EXPECT_EQ(FindGap(mixed, 1, 63, 4), 8);
    EXPECT_EQ(FindGap(mixed, 1, 63, 5), 16);
    EXPECT_EQ(FindGap(mixed, 17, 47, 40), 17);
}

TEST(BitMapTest, FindGapAtWrapsToTheLowPart) {
    u32 bits[2] = {0x00000000u, 0xFFFF0000u};  // free: 0-47
    EXPECT_EQ(FindGapAt(bits, 0, 64, 40, 8), 40);
    // Only bits 44-47 are free from there on, four of the eight needed.
    EXPECT_EQ(FindGapAt(bits, 0, 64, 44, 8), 0);   // not after 44: from low
    EXPECT_EQ(FindGapAt(bits, 0, 64, 99, 8), 0);   // at clamped to high
    EXPECT_EQ(FindGapAt(bits, 10, 64, 0, 8), 10);  // at clamped to low
}

TEST(BitMapTest, SetCountAndScan) {
    u32 bits[2] = {0, 0};
    // The run crosses a word boundary: bits 30-31 of the first word, then bits 0-1 of the second.
    SetBits(bits, 30, 4, 1);
    EXPECT_EQ(bits[0], 0xC0000000u);
    EXPECT_EQ(bits[1], 0x00000003u);
    // CountBits measures the unbroken run of set bits from the given position, so a clear bit
    // there gives 0.
    EXPECT_EQ(CountBits(bits, 30), 4u);
    EXPECT_EQ(CountBits(bits, 29), 0u);
    SetBits(bits, 31, 1, 0);
    EXPECT_EQ(bits[0], 0x40000000u);
    SetBits(bits, 0, 0, 1);
    EXPECT_EQ(bits[0], 0x40000000u);
    u32 full[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x7u};
    // 32 + 32 + 3: the run goes on across words until bit 67, which is clear.
    EXPECT_EQ(CountBits(full, 0), 67u);

    u32 words[4] = {5, 5, 6, 5};
    EXPECT_EQ(ScanWordNE(words, 4, 5), 2);
    // The length counts elements, so the 6 at index 2 is out of reach.
    EXPECT_EQ(ScanWordNE(words, 2, 5), -1);
    u16 shorts[3] = {1, 2, 3};
    EXPECT_EQ(ScanShortEQ(shorts, 3, 3), 2);
    EXPECT_EQ(ScanShortEQ(shorts, 3, 4), -1);
}

// Bits are mirrored within each byte while the bytes keep their places; 0xA5 reads the same both
// ways.
TEST(BitMapTest, ReverseBitOrder) {
    u8 data[4] = {0x01, 0xF0, 0xA5, 0x00};
    ReverseBitOrder(data, 4);
    EXPECT_EQ(data[0], 0x80);
    EXPECT_EQ(data[1], 0x0F);
    EXPECT_EQ(data[2], 0xA5);
    // These lengths must leave the data alone: reversing again would turn 0x80 back into 0x01, and
    // 32768 would run far past the four bytes.
    for (i32 bad : {0, -1, 32768}) {
        ReverseBitOrder(data, bad);
        EXPECT_EQ(data[0], 0x80) << bad;
    }
}

}  // namespace
