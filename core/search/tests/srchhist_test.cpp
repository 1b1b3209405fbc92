// Search history: numbering and references, deleting and inserting, history
// files (text and the legacy binary form).
#include "core/search/srchhist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "tools/testsupport/fixtures.h"

namespace {

namespace fs = std::filesystem;

// Starts each test with an initialized history. The helpers put statements in and read them back
// as plain strings, so a test can compare the whole list at once.
class SrchHistTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        SrchHistInitialize();
    }
    void TearDown() override { ProcessTest::TearDown(); }

    // Asking for the entry one past the count is what makes a new one, so the count is read afresh
    // for each statement. The size includes the terminating NUL, since the statements are read
    // back as C strings.
    static void Add(const std::vector<std::string>& statements) {
        for (const std::string& s : statements) {
            SearchEntry_t* e = SrchHistSkipto(SrchHistGetCount() + 1);
            e->statement = mmAlloc(static_cast<u32>(s.size() + 1), MM_SINGLE, 5, 0);
            std::memcpy(mmLock(e->statement), s.c_str(), s.size() + 1);
        }
    }

    static std::vector<std::string> All() {
        std::vector<std::string> out;
        for (u32 n = 1; n <= SrchHistGetCount(); ++n) {
            mmHandle h = SrchHistSkipto(n)->statement;
            out.push_back(h ? static_cast<const char*>(mmLock(h)) : "<none>");
        }
        return out;
    }

    // Binary mode keeps line ends as stored, so the tests can compare exact bytes. A file that
    // can't be opened gives an empty string.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The temporary stream closes at the end of the statement, so the data is in the file before
    // the code under test opens it.
    static void Spit(const std::string& path, const std::string& data) {
        std::ofstream(path, std::ios::binary) << data;
    }
};

using Strings = std::vector<std::string>;

TEST_F(SrchHistTest, RenumberAndInlineRewriteReferences) {
    // The result is a new handle that the caller frees, so the text is copied out first.
    auto renumber = [](const char* s, u32 from, i32 shift) {
        mmHandle h = SrchHistRenumber(s, from, shift);
        std::string out = static_cast<const char*>(mmLock(h));
        mmFree(h);
        return out;
    };
    // References from 3 upward move by 2, so #3 becomes #5 and #12 becomes #14, while #1 stays.
    EXPECT_EQ(renumber("#1 AND #3 OR #12", 3, 2), "#1 AND #5 OR #14");
    EXPECT_EQ(renumber("# AND #x", 0, 5), "# AND #x");
    // A number too large for 32 bits is copied unchanged, and the scan still goes on to shift #2.
    EXPECT_EQ(renumber("#123456789012 AND #2", 0, 1), "#123456789012 AND #3");
    // The whole number must match, so #22 is left alone when #2 is replaced. The parentheses keep
    // the inserted statement together as one operand.
    mmHandle h = SrchHistInline("#2 OR #22 OR #2", 2, "a AND b");
    EXPECT_STREQ(static_cast<const char*>(mmLock(h)), "(a AND b) OR #22 OR (a AND b)");
    mmFree(h);
}

TEST_F(SrchHistTest, DeleteInsertAndCheck) {
    Add({"heart", "#1 AND lung", "#2 NOT liver"});
    // Entry 2 refers to #1 from outside the range, which gives 1; no entry refers to #3.
    EXPECT_EQ(SrchHistCheckRange(1, 1), 1);
    EXPECT_EQ(SrchHistCheckRange(3, 3), 0);
    SrchHistDeleteRange(1, 1);
    // The deleted text replaces #1 in parentheses, and the later reference #2 drops to #1 because
    // its target moved up.
    EXPECT_EQ(All(), (Strings{"(heart) AND lung", "#1 NOT liver"}));

    SrchHistResetForTests();
    SrchHistInitialize();
    Add({"heart", "#1 AND lung", "#2 NOT liver"});
    // Inserting after position 0 puts the empty entry first, so the old entries and their
    // references all go up by one.
    SearchEntry_t* fresh = SrchHistInsert(0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->statement, nullptr);
    EXPECT_EQ(All(), (Strings{"<none>", "heart", "#2 AND lung", "#3 NOT liver"}));

    // Deleting a range whose entries refer to each other inlines them all.
    SrchHistDeleteRange(2, 3);
    // The last entry's #3 becomes (#2 AND lung), and the #2 inside it becomes (heart), so no
    // reference to a deleted entry remains.
    EXPECT_EQ(All(), (Strings{"<none>", "((heart) AND lung) NOT liver"}));

    // Bounds: nothing beyond the maximum, nothing for entry 0.
    EXPECT_EQ(SrchHistSkipto(0), nullptr);
    EXPECT_EQ(SrchHistSkipto(SRCHHIST_MAX_ENTRIES + 1), nullptr);
    EXPECT_EQ(SrchHistGetCount(), 2u);
}

TEST_F(SrchHistTest, CyclesInALoadedListEnd) {
    // Entries 2 and 3 refer to each other, so inlining them without a limit would never finish.
    // The expanded text is not compared, only that the call ends with two entries left.
    Add({"heart", "#3 OR a", "#2 OR b", "#2 AND #3"});
    SrchHistDeleteRange(2, 3);
    ASSERT_EQ(SrchHistGetCount(), 2u);
    EXPECT_EQ(All()[0], "heart");
    // These become entries 3 and 4: equal statements whose reference points past the end of the
    // list.
    Add({"#5", "#5"});
    SrchHistDeleteRedundant();
    EXPECT_EQ(All()[0], "heart");
}

TEST_F(SrchHistTest, DeleteRedundantKeepsTheFirstStatement) {
    Add({"heart", "#1", "heart", "#3 AND x"});
    SrchHistDeleteRedundant();
    // Entry 2 only restates entry 1 and entry 3 repeats it, so both go. The reference to #3 turns
    // into its text, not into a reference to the surviving entry 1.
    EXPECT_EQ(All(), (Strings{"heart", "(heart) AND x"}));
}

TEST_F(SrchHistTest, SaveRenumbersAndInlines) {
    Add({"heart", "lung", "liver", "#3 OR # 2"});
    // One first and last pair, matching the count of 1 passed to SrchHistSave. Entry 3 is written
    // first, so #3 becomes #1; entry 2 is not saved, so its text is put in place of "# 2".
    u32 both[] = {3, 4};
    ASSERT_EQ(SrchHistSave(Path("a.his").c_str(), 1, both, "my searches"), 1);
    EXPECT_EQ(Slurp(Path("a.his")), "ThistlebourneASCII 3.0WINNmy searches\nliver\n#1 OR (lung)\n");
    u32 last[] = {4, 4};
    ASSERT_EQ(SrchHistSave(Path("b.his").c_str(), 1, last, "line\nbreak"), 1);
    // With entry 4 saved alone, both references are inlined. The line break in the description
    // becomes a blank, because the description ends at the first line end of the file.
    EXPECT_EQ(Slurp(Path("b.his")), "ThistlebourneASCII 3.0WINNline break\n(liver) OR (lung)\n");
    // The stored statement lost the blank after its number sign.
    EXPECT_EQ(All()[3], "#3 OR #2");
    // Saving again replaces the file.
    ASSERT_EQ(SrchHistSave(Path("a.his").c_str(), 1, both, "again"), 1);
    // The header takes 26 characters and "again" 5, hence 31.
    EXPECT_EQ(Slurp(Path("a.his")).substr(0, 31), "ThistlebourneASCII 3.0WINNagain");
    ASSERT_EQ(SrchHistSave(Path("a.his").c_str(), 1, both, "my searches"), 1);
    mmHandle d = SrchHistGetDescription(Path("a.his").c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(static_cast<const char*>(mmLock(d)), "my searches");
    mmFree(d);
}

TEST_F(SrchHistTest, AFailedSaveKeepsTheOldFile) {
    Add({"heart"});
    u32 all[] = {1, 1};
    std::string target = Path("keep.his");
    Spit(target, "old contents");
    // A directory stands where the temporary file would go.
    fs::create_directories(target + ".$$$");
    // The new text goes to a temporary file first, so a failure there leaves the target untouched.
    EXPECT_EQ(SrchHistSave(target.c_str(), 1, all, "x"), 0);
    EXPECT_EQ(Slurp(target), "old contents");
    EXPECT_EQ(LastErrorCode(), NATIVE_ERR_IO) << "a failed save must say so";
    EXPECT_EQ(SrchHistSave((dir_ / "no" / "such.his").string().c_str(), 1, all, "x"), 0);
}

TEST_F(SrchHistTest, LoadAppendsAndRenumbers) {
    Spit(Path("two.his"), "ThistlebourneASCII 3.0WINNdesc\r\nheart\r\n#1 AND lung\r\n");
    Add({"a", "b", "c", "d", "e"});
    // The return value is the number of the first loaded entry, not how many were loaded. With
    // five entries present, the file's #1 moves by 5 to #6, and the carriage returns are dropped.
    EXPECT_EQ(SrchHistLoad(Path("two.his").c_str()), 6u);
    EXPECT_EQ(SrchHistGetCount(), 7u);
    EXPECT_EQ(All()[6], "#6 AND lung");
    EXPECT_EQ(SrchHistLoad(Path("missing.his").c_str()), 0u);
    Spit(Path("empty.his"), "");
    EXPECT_EQ(SrchHistLoad(Path("empty.his").c_str()), 0u);
    // Neither a missing nor an empty file leaves an error set; the 0 returned is the only sign.
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(SrchHistTest, DescriptionsOfBothVersions) {
    Spit(Path("v30.his"), "ThistlebourneASCII 3.0WINNCardiology\nheart\n");
    // The 3.1 header has four more characters, "*GER", before the description, and they must not
    // show up in it.
    Spit(Path("v31.his"), "ThistlebourneASCII 3.1WINN*GERCardiology\nheart\n");
    Spit(Path("none.his"), "Something else entirely, long enough\n");
    for (const char* name : {"v30.his", "v31.his"}) {
        mmHandle d = SrchHistGetDescription(Path(name).c_str());
        ASSERT_NE(d, nullptr) << name;
        EXPECT_STREQ(static_cast<const char*>(mmLock(d)), "Cardiology") << name;
        mmFree(d);
    }
    EXPECT_EQ(SrchHistGetDescription(Path("none.his").c_str()), nullptr);
    EXPECT_EQ(SrchHistGetDescription(Path("missing.his").c_str()), nullptr);
    // A 3.1 file still loads its statements.
    EXPECT_EQ(SrchHistLoad(Path("v31.his").c_str()), 1u);
    EXPECT_EQ(All(), (Strings{"heart"}));
}

// ---- the legacy binary form: a small writer from the file's layout ----------------

std::string Packed(const std::string& text) {
    // Three characters pack into two bytes, and the extra 4 leaves room for a remainder: "HEART"
    // gets 1 * 2 + 4 = 6 bytes.
    std::vector<char> out(text.size() / 3 * 2 + 4);
    u32 n = compress3to2(out.data(), text.data(), static_cast<u32>(text.size()));
    return std::string(out.data(), n);
}

// The length byte counts the type byte, itself and the body, but not the children that follow. A
// reference node with a 4-byte body therefore has length 6. The body must stay within 253 bytes to
// fit.
std::string Node(u8 type, const std::string& body, const std::string& children = "") {
    std::string n;
    n += static_cast<char>(type);
    n += static_cast<char>(body.size() + 2);
    return n + body + children;
}

// Low byte first, whatever the byte order of the machine running the test.
std::string U32(u32 v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A word node (type 2: quote flag, continuation, packed text).
std::string Word(const std::string& text) {
    return Node(2, std::string(1, 0) + U32(0) + Packed(text));
}

std::string BinaryFile(const std::vector<std::string>& records) {
    // Two zero bytes go before each record, after a header that ends in a \x1a byte.
    std::string f = "ThistlebourneBINARY3.0WINNold\r\n\x1a";
    for (const std::string& r : records)
        f += std::string(2, 0) + r;
    return f;
}

TEST_F(SrchHistTest, LegacyBinaryRecordsDecode) {
    // Braces make a string of the two listed bytes. The first selects the operator: 0 reads back
    // as "and", 1 as "or".
    std::string andNode = Node(0, std::string{0, 0}, Word("HEART") + Word("LUNG"));
    // References are stored counting from 0, so 0 decodes to #1.
    std::string ref = Node(6, U32(0));
    std::string orNode = Node(0, std::string{1, 0}, ref + Word("LIVER"));
    // The explicit length 4 keeps the zero bytes after "PY", which a plain literal would lose. The
    // packed "01990" reads back as 1990.
    std::string compare =
        Node(9, std::string{8, 1} + std::string("PY\0\0", 4) + std::string{4, 0} + Packed("01990"));
    Spit(Path("bin.his"), BinaryFile({andNode, orNode, compare}));
    EXPECT_EQ(SrchHistLoad(Path("bin.his").c_str()), 1u);
    Strings got = All();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "HEART and LUNG");
    EXPECT_EQ(got[1], "#1 or LIVER");
    EXPECT_EQ(got[2], "PY>1990");
}

TEST_F(SrchHistTest, LegacyBinaryWithBadLengthsStops) {
    std::string good = Word("HEART");
    std::string shortNode = std::string{2, 3, 0};  // length below 4
    // Claims 200 bytes, more than remain in the file even with the good record after it.
    std::string pastEnd = std::string{2, static_cast<char>(200), 0, 0, 0, 0, 0};
    // The length is correct here, so only the type can cause the rejection.
    std::string badType = Node(25, "xx");
    for (const std::string& bad : {shortNode, pastEnd, badType}) {
        SrchHistResetForTests();
        SrchHistInitialize();
        Spit(Path("bad.his"), BinaryFile({good, bad, good}));
        // Reading stops at the bad record: the HEART before it is kept and the one after it is not
        // loaded.
        EXPECT_EQ(SrchHistLoad(Path("bad.his").c_str()), 1u);
        EXPECT_EQ(All(), (Strings{"HEART"}));
    }
}

}  // namespace
