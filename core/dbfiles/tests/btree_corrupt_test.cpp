// Damaged B-tree files: bytes poked at known places of a good builder tree,
// truncations, and a fixed-seed sweep of byte flips. Every damage gives
// error 0x126 or keys read as far as they stand, never a crash or a hang.
// The message names the file and the page, the debug log the check.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/dbfiles/tests/btree_test_support.h"
#include "core/runtime/error.h"

namespace btree_corrupt_test {

using btreetest::BtreeTest;
using btreetest::Keys;

constexpr size_t kPage = BTREE_PAGE_SIZE;

std::string g_debugLog;

int CaptureDebug(const char* format, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    g_debugLog += line;
    return 0;
}

class BtreeCorruptTest : public BtreeTest {
  protected:
    void SetUp() override {
        BtreeTest::SetUp();
        keys_ = btreetest::RandomTerms(250, 21);
        opt_.maxEntriesPerPage = 3;  // many leaves and a top chain of several pages
        good_ = volbuild::BuildBtree(keys_.items, opt_);
        shape_ = volbuild::MeasureBtree(keys_.items, opt_);
        g_debugLog.clear();
        CoreDebug = 1;
        NativeSetDebugHandler(CaptureDebug);
    }

    // Opens the damaged bytes and reads them every way; answers the error
    // left pending (and clears it). Each walk must end within its bound.
    u32 ReadAll(const volbuild::Bytes& bytes) {
        ClearError();
        g_debugLog.clear();
        std::string path = WriteBytes("bad" + std::to_string(++files_) + ".d", bytes);
        path_ = path;
        StndBtreeObject_t bt;
        Open(&bt, path);
        if (expectKeys_)
            StndBtreeExpectKeys(&bt);
        const size_t bound = bytes.size() / kPage * 186 + 10;
        EXPECT_LE(WalkForward(&bt, bound).size(), bound - 1);
        EXPECT_LE(WalkBackward(&bt, bound).size(), bound - 1);
        BtreeEntry_t e{};
        for (const char* probe : {"", "M", "ZZZ", "@", "A0"}) {
            bt.Lookup(&bt, probe, static_cast<u32>(std::strlen(probe)), nullptr, &e);
            bt.Next(&bt, &e);
            bt.Prev(&bt, &e);
        }
        bt.CountKeys(&bt, 2);
        bt.CountKeys(&bt, 1);
        Array_t array;
        ArrayPtrCreate(&array, BTREE_SAMPLE_SIZE, nullptr, 0);
        ArrayActivate(&array);
        bt.CollectKeys(&bt, &array, 7, 2);
        ArrayDeActivate(&array);
        ArrayDestroy(&array, 0);
        Close(&bt);
        u32 code = LastErrorCode();
        message_ = LastErrorMsg();
        ClearError();
        return code;
    }

    // The message of a damaged page of the last file ReadAll read, as the
    // buffer holds it (cut to 131 characters).
    std::string BadPageMessage(size_t page) const {
        std::string text = "Error 0126: A page of an index file cannot be read: page " +
                           std::to_string(page) + " of " + path_ + ".";
        return text.substr(0, ERROR_MSG_SIZE - 1);
    }
    // Expects the message and the debug log of the last ReadAll to name the
    // page of the file, and the log the check that fired first.
    void ExpectReported(const char* check, size_t page) const {
        EXPECT_EQ(message_, BadPageMessage(page));
        const std::string line = "Corrupt: " + std::string(check) + " (btree.cpp:";
        const std::string place = "error 0126 at page " + std::to_string(page) + " of " + path_;
        EXPECT_EQ(g_debugLog.find("Corrupt: "), g_debugLog.find(line)) << g_debugLog;
        EXPECT_NE(g_debugLog.find(place), std::string::npos) << g_debugLog;
    }

  public:
    // The first entry of a page at offset 3.
    static size_t FirstEntry(size_t page) { return page * kPage + 3; }
    size_t LastLeaf() const { return good_.size() / kPage - 1; }
    size_t FirstLevel1() const { return shape_.topPages; }

  protected:
    Keys keys_;
    volbuild::BtreeOptions opt_;
    volbuild::Bytes good_;
    volbuild::BtreeShape shape_;
    int files_ = 0;
    bool expectKeys_ = false;  // ReadAll tells the reader that the tree holds keys
    std::string path_;         // the last file ReadAll read
    std::string message_;      // and the message it left
};

TEST_F(BtreeCorruptTest, TheGoodTreeReadsWhole) {
    ASSERT_GT(shape_.topPages, 2u);
    EXPECT_EQ(ReadAll(good_), 0u);
    std::string path = WriteBytes("good.d", good_);
    StndBtreeObject_t bt;
    Open(&bt, path);
    EXPECT_EQ(WalkForward(&bt, 1000), keys_.texts);
    Close(&bt);
}

TEST_F(BtreeCorruptTest, PokedPagesGiveBadPageErrors) {
    const size_t lastLeaf = LastLeaf();
    struct Case {
        const char* what;
        void (*poke)(volbuild::Bytes& b, const BtreeCorruptTest& t);
        const char* check;  // the check that fires first
        size_t page;        // at this page
    } cases[] = {
        {"entry running past the end of the page",
         [](volbuild::Bytes& b, const BtreeCorruptTest& t) {
             // Entries of 21 bytes (10 key bytes) from byte 3, the 95th
             // beginning at 1977 with 62 key bytes.
             size_t page = t.LastLeaf() * kPage;
             std::fill(b.begin() + page + 3, b.begin() + page + kPage, 0);
             size_t pos = 3;
             for (int i = 0; i < 94; ++i, pos += 21) {
                 b[page + pos] = 10;
                 b[page + pos + 11] = static_cast<uint8_t>(i + 1);
             }
             b[page + pos] = 62;
         },
         "entry past the end of the page", lastLeaf},
        {"odd packed key length",
         [](volbuild::Bytes& b, const BtreeCorruptTest& t) {
             size_t at = FirstEntry(t.LastLeaf());
             b[at] = static_cast<uint8_t>((b[at] & 0xC0) | ((b[at] & 0x3F) - 1));
         },
         "odd packed key length", lastLeaf},
        {"shared prefix longer than the key before",
         [](volbuild::Bytes& b, const BtreeCorruptTest& t) {
             b[FirstEntry(t.LastLeaf()) + 7] |= 0x0F;
         },
         "shared prefix longer than the key before", lastLeaf},
        {"child beyond the end of the file",
         [](volbuild::Bytes& b, const BtreeCorruptTest&) { b[FirstEntry(0) + 11] = 0x7F; },
         "child past the end of the file", 0},
        {"level-1 child beyond the end of the file",
         [](volbuild::Bytes& b, const BtreeCorruptTest& t) {
             b[FirstEntry(t.FirstLevel1()) + 11] = 0x7F;
         },
         "child past the end of the file", FirstLevel1()},
        {"top chain 0-1-2-1",
         [](volbuild::Bytes& b, const BtreeCorruptTest&) {
             b[2 * kPage + 0] = 0;
             b[2 * kPage + 1] = 0;
             b[2 * kPage + 2] = 1;
         },
         "top chain comes back to a page", 1},
        {"short last page",
         [](volbuild::Bytes& b, const BtreeCorruptTest&) { b.resize(b.size() - 100); },
         "short page", lastLeaf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        volbuild::Bytes bad = good_;
        c.poke(bad, *this);
        EXPECT_EQ(ReadAll(bad), ERR_INDEX_PAGE);
        ExpectReported(c.check, c.page);
    }
}

TEST_F(BtreeCorruptTest, TopChainEndsAtAPageLinkingToItself) {
    // The last top page links to itself instead of 0: the chain ends there.
    volbuild::Bytes bad = good_;
    size_t last = (shape_.topPages - 1) * kPage;
    ASSERT_EQ(bad[last + 2], 0);
    bad[last + 0] = static_cast<uint8_t>((shape_.topPages - 1) >> 16);
    bad[last + 1] = static_cast<uint8_t>((shape_.topPages - 1) >> 8);
    bad[last + 2] = static_cast<uint8_t>(shape_.topPages - 1);
    EXPECT_EQ(ReadAll(bad), 0u);
    std::string path = WriteBytes("self.d", bad);
    StndBtreeObject_t bt;
    Open(&bt, path);
    EXPECT_EQ(WalkForward(&bt, 1000), keys_.texts);
    Close(&bt);
}

TEST_F(BtreeCorruptTest, ShortPageReadStopsWithoutAPendingError) {
    std::string path = WriteBytes("short.d", volbuild::Bytes(good_.begin(), good_.end() - 1));
    StndBtreeObject_t bt;
    Open(&bt, path);
    ASSERT_EQ(LastErrorCode(), 0u);
    std::vector<std::string> walked = WalkForward(&bt, 1000);
    EXPECT_EQ(LastErrorCode(), ERR_INDEX_PAGE);
    EXPECT_LT(walked.size(), keys_.texts.size());
    // While the error is pending nothing decodes.
    BtreeEntry_t e{};
    EXPECT_EQ(bt.First(&bt, &e), 0);
    EXPECT_EQ(bt.Curr(&bt, &e), 0);
    ClearError();
    ASSERT_EQ(bt.First(&bt, &e), 1);
    EXPECT_EQ(std::string(e.key), keys_.texts.front());
    Close(&bt);
    ClearError();
}

TEST_F(BtreeCorruptTest, EmptyAndTinyFilesAreBadPages) {
    EXPECT_EQ(ReadAll({}), ERR_INDEX_PAGE);
    ExpectReported("top chain longer than the file", 0);
    EXPECT_EQ(ReadAll(volbuild::Bytes(100, 0x41)), ERR_INDEX_PAGE);
    ExpectReported("short page", 0);
}

// A tree of one leaf: without keys, or with keys and its leaf zeroed, the
// same three pages. Told that the tree holds keys, the reader takes the
// empty leaf for a damaged page; untold, it reads a tree without keys.
TEST_F(BtreeCorruptTest, AnEmptyLeafIsDamagedWhereTheTreeHoldsKeys) {
    const Keys few = btreetest::RandomTerms(5, 7);
    volbuild::Bytes zeroed = volbuild::BuildBtree(few.items);
    ASSERT_EQ(zeroed.size(), 3 * kPage);
    std::fill(zeroed.begin() + 2 * kPage, zeroed.end(), 0);
    ASSERT_EQ(zeroed, volbuild::BuildBtree({}));
    struct Case {
        const char* what;
        volbuild::Bytes bytes;
        bool expectKeys;
        u32 error;
    } cases[] = {
        {"without keys, untold", zeroed, false, 0},
        {"without keys, told", zeroed, true, ERR_INDEX_PAGE},
        {"with keys, told", volbuild::BuildBtree(few.items), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectKeys_ = c.expectKeys;
        EXPECT_EQ(ReadAll(c.bytes), c.error);
        if (c.error)
            ExpectReported("empty leaf in a tree that holds keys", 2);
    }
}

TEST_F(BtreeCorruptTest, ByteFlipSweepNeverCrashesOrHangs) {
    std::mt19937 rng(20240601);
    int errors = 0;
    for (int round = 0; round < 150; ++round) {
        volbuild::Bytes bad = good_;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            // Half the flips hit the structural bytes of page heads and
            // first entries, the rest anywhere.
            size_t page = rng() % (bad.size() / kPage);
            size_t at = rng() % 2 ? page * kPage + rng() % 20 : rng() % bad.size();
            bad[at] = static_cast<uint8_t>(rng());
        }
        if (round % 10 == 0) {
            bad.resize(bad.size() - rng() % kPage);
        }
        u32 code = ReadAll(bad);
        EXPECT_TRUE(code == 0 || code == ERR_INDEX_PAGE) << round << ": " << code;
        errors += code == ERR_INDEX_PAGE;
    }
    EXPECT_GT(errors, 15);
    EXPECT_EQ(errtest::g_reaperCalls, 0);
}

}  // namespace btree_corrupt_test
