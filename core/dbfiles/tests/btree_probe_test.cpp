// The dictionary's key probe over builder trees: exact matches, long texts
// that stand for a longer or a shorter stored key, the 80-character bounds,
// texts past the last key, the 150-byte text buffer and trees without keys.
#include <cstring>
#include <memory>

#include "core/dbfiles/tests/btree_test_support.h"
#include "core/runtime/error.h"

namespace {

using btreetest::BtreeTest;
using btreetest::Keys;

// A text of n characters: head, then Q's.
std::string Long(const std::string& head, size_t n) {
    return head + std::string(n - head.size(), 'Q');
}

// Probes text in a buffer of exactly BTREE_TEXT_SIZE bytes on the heap (so
// that a write past it is caught) and answers the result and the text left
// in the buffer.
std::pair<int, std::string> Probe(StndBtreeObject_t* bt, const std::string& text) {
    std::unique_ptr<char[]> buffer(new char[BTREE_TEXT_SIZE]);
    std::memset(buffer.get(), 0, BTREE_TEXT_SIZE);
    std::memcpy(buffer.get(), text.c_str(), std::min<size_t>(text.size(), BTREE_TEXT_SIZE - 1));
    int found = StndBtreeProbe(bt, buffer.get(), static_cast<u32>(text.size()), nullptr);
    return {found, std::string(buffer.get(), strnlen(buffer.get(), BTREE_TEXT_SIZE))};
}

TEST_F(BtreeTest, ProbeAnswersExactKeysAndMendsLongTexts) {
    const std::string a90 = Long("A", 90), b84 = Long("B", 84), c79 = Long("C", 79),
                      d80 = Long("D", 80), e90 = Long("E", 90), z93 = Long("Z", 93);
    Keys keys = btreetest::TermsOf({"HEART", "LUNG", a90, b84, c79, d80, e90, z93});
    volbuild::BtreeOptions opt;
    opt.maxEntriesPerPage = 2;  // the key before lies on another page
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("probe.d", keys, opt));
    ASSERT_EQ(LastErrorCode(), 0u);
    auto lower = [](std::string s) {
        for (char& c : s) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return s;
    };
    struct Case {
        std::string text;
        int found;
        std::string after;  // the text left in the buffer
    } cases[] = {
        // Exact keys, short and long; nothing is copied.
        {"HEART", 1, "HEART"},
        {a90, 1, a90},
        {z93, 1, z93},
        // Short texts that are not keys stay as they are.
        {"HEAR", 0, "HEAR"},
        {"LUNGS", 0, "LUNGS"},
        // A long text that begins the key found gets that key, in the
        // key's own form.
        {a90.substr(0, 85), 0, a90},
        {lower(a90.substr(0, 85)), 0, a90},
        {e90.substr(0, 80), 0, e90},
        {e90.substr(0, 79), 0, e90.substr(0, 79)},  // shorter than 80: left alone
        // A long text that begins with the key before gets that key when it
        // has 80 characters or more.
        {b84 + "ZZZZZZZZZZZZZZZZ", 0, b84},
        {d80 + "Z", 0, d80},
        {c79 + "ZZZZZZZZZZ", 0, c79 + "ZZZZZZZZZZ"},
        // Past the last key: the key before is the last key.
        {z93 + "RRRRR", 0, z93},
        {Long("ZZ", 100), 0, Long("ZZ", 100)},
        // Texts as long as the buffer takes (149 characters and the NUL).
        {b84 + std::string(65, 'X'), 0, b84},
        {z93 + std::string(56, 'X'), 0, z93},
        {Long("M", 149), 0, Long("M", 149)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::pair<int, std::string> result = Probe(&bt, c.text);
        EXPECT_EQ(result.first, c.found);
        EXPECT_EQ(result.second, c.after);
    }
    // Only length characters of the text count.
    char text[BTREE_TEXT_SIZE] = "HEARTBEAT";
    EXPECT_EQ(StndBtreeProbe(&bt, text, 5, nullptr), 1);
    EXPECT_EQ(LastErrorCode(), 0u);
    Close(&bt);
}

// The "@" keys at the end of a packed tree: a text that sorts into them is
// held against the last key before them.
TEST_F(BtreeTest, ProbeBeforeTheAtKeys) {
    const std::string y84 = Long("Y", 84);
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("probeat.d", btreetest::TermsOf({"HEART", y84, "@A", "@B"})));
    EXPECT_EQ(Probe(&bt, y84 + "RRRR"), std::make_pair(0, y84));
    EXPECT_EQ(Probe(&bt, Long("YY", 90)), std::make_pair(0, Long("YY", 90)));
    EXPECT_EQ(Probe(&bt, "@A"), std::make_pair(1, std::string("@A")));
    Close(&bt);
}

// Field trees: key texts and the texts probed begin with the field number.
TEST_F(BtreeTest, ProbeInAFieldTreeStaysInTheField) {
    const std::string b84 = Long("B", 84);
    Keys keys;
    std::pair<uint16_t, std::string> fieldTerms[] = {{1, b84}, {1, "HEART"}, {2, b84}};
    for (const auto& [field, term] : fieldTerms) {
        volbuild::Bytes key = {static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field)};
        volbuild::Bytes packed = volbuild::PackKey(term);
        key.insert(key.end(), packed.begin(), packed.end());
        keys.items.push_back({key, btreetest::ValueOf(keys.items.size())});
    }
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("probe.v", keys), BTREE_KIND_FIELD);
    struct Case {
        std::string text;
        int found;
        std::string after;
    } cases[] = {
        {"00001HEART", 1, "00001HEART"},
        {"00003HEART", 0, "00003HEART"},
        {"00001" + b84 + "ZZZ", 0, "00001" + b84},
        {"00002" + b84 + "ZZZ", 0, "00002" + b84},
        // Past the last key, which belongs to field 2: left alone.
        {"00003" + b84 + "ZZZ", 0, "00003" + b84 + "ZZZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::pair<int, std::string> result = Probe(&bt, c.text);
        EXPECT_EQ(result.first, c.found);
        EXPECT_EQ(result.second, c.after);
    }
    Close(&bt);
}

TEST_F(BtreeTest, ProbeOfATreeWithoutKeysAnswersNothing) {
    const std::string text = Long("A", 90);
    // The empty B-tree.
    StndBtreeObject_t empty;
    StndBtreeEmptyPtrCreate(&empty);
    empty.Activate(&empty);
    EXPECT_EQ(Probe(&empty, text), std::make_pair(0, text));
    empty.DeActivate(&empty);
    empty.Destroy(&empty);
    // A file whose only entry is the end entry.
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("none.d", Keys{}));
    EXPECT_EQ(Probe(&bt, text), std::make_pair(0, text));
    EXPECT_EQ(Probe(&bt, ""), std::make_pair(0, std::string()));
    BtreeEntry_t e{};
    EXPECT_EQ(bt.First(&bt, &e), 0);
    Close(&bt);
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
