// B-tree index files over trees written by the volume builder: walks in both
// directions, lookups of present keys and of gaps, the "@" keys, field
// (kind 1) and old-limit (kind 3) trees, counting and sampling, independent
// cursors, the shared page cache and the empty B-tree.
#include <cstring>

#include "core/dbfiles/tests/btree_test_support.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "tools/volbuild/index.h"

namespace {

using btreetest::BtreeTest;
using btreetest::Keys;

// The comparison form of a term: each character's collation value plus 1.
std::string CompareFormOf(const std::string& term) {
    // The buffer is sized before the call because the conversion writes straight into it, one
    // output character for each character of the term.
    std::string out(term.size(), '\0');
    CmpConvertWord(out.data(), term.c_str());
    return out;
}

// The sorted key list serves as the model: walks, lookups, gaps and counts are checked against it.
// The shapes run from a single key, where first and last are the same entry, to 50000 keys.
TEST_F(BtreeTest, WalksAndLooksUpTreesOfEveryShape) {
    struct Case {
        size_t keys;
        unsigned perPage;  // 0: pages as full as they go
    } cases[] = {{1, 0}, {2, 2}, {200, 0}, {1000, 2}, {5000, 3}, {50000, 0}, {50000, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys, " << c.perPage << " per page");
        Keys keys = btreetest::RandomTerms(c.keys, static_cast<uint32_t>(c.keys));
        volbuild::BtreeOptions opt;
        opt.maxEntriesPerPage = c.perPage;
        // Only the case of 1000 keys at two per page gets here. It makes sure that the walks below
        // really cross from one top page to the next.
        if (c.perPage == 2 && c.keys >= 1000) {
            EXPECT_GT(volbuild::MeasureBtree(keys.items, opt).topPages, 1u);
        }
        StndBtreeObject_t bt;
        Open(&bt, WriteTree("walk.d", keys, opt));
        ASSERT_EQ(LastErrorCode(), 0u);

        // The bound is five above the key count, so a walk that fails to stop at the last key
        // shows up as a longer list instead of running on.
        EXPECT_EQ(WalkForward(&bt, c.keys + 5), keys.texts);
        std::vector<std::string> back = WalkBackward(&bt, c.keys + 5);
        // The backward walk collects from the last key to the first, so it is turned round before
        // it is held against the ascending list.
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, keys.texts);

        // Off either end the cursor stays where it was.
        BtreeEntry_t e{};
        ASSERT_EQ(bt.Last(&bt, &e), 1);
        EXPECT_EQ(bt.Next(&bt, &e), 0);
        ASSERT_EQ(bt.Curr(&bt, &e), 1);
        EXPECT_EQ(std::string(e.key), keys.texts.back());
        ASSERT_EQ(bt.First(&bt, &e), 1);
        EXPECT_EQ(bt.Prev(&bt, &e), 0);
        ASSERT_EQ(bt.Curr(&bt, &e), 1);
        EXPECT_EQ(std::string(e.key), keys.texts.front());

        // Present keys and the gaps around them, with their values.
        std::mt19937 rng(3);
        // The generator has a fixed seed, so the same keys are probed on each run and a failure
        // can be repeated.
        for (int probe = 0; probe < 200; ++probe) {
            size_t i = rng() % c.keys;
            const std::string& text = keys.texts[i];
            ASSERT_EQ(bt.Lookup(&bt, text.c_str(), static_cast<u32>(text.size()), nullptr, &e), 1);
            EXPECT_EQ(std::string(e.key), text);
            EXPECT_EQ(e.keyLength, text.size());
            EXPECT_EQ(std::string(e.compare), CompareFormOf(text));
            ASSERT_EQ(e.valueLength, BTREE_VALUE_SIZE);
            // Values are made from the key's position in the list, so matching bytes show that the
            // lookup returned this key's own value and not a neighbour's.
            volbuild::BtreeValue value = btreetest::ValueOf(i);
            EXPECT_EQ(e.value[1], value[1]);
            EXPECT_EQ(e.value[10], value[10]);
            // Only the high four bits of this byte are compared. The expected byte is not masked,
            // so the check depends on ValueOf leaving its low four bits clear.
            EXPECT_EQ(e.value[7] & 0xF0, value[7]);

            // A key just after this one gives the first key not less.
            std::string gap = text + "0";
            // The gap text is packed like the stored keys, because the search below compares
            // packed bytes and not the readable texts.
            volbuild::Bytes packedGap = volbuild::PackKey(gap);
            // The expected answer is worked out without the tree: the index of the first packed
            // key not less than the gap. With three keys, a text just after the second gives 2,
            // and one just after the third gives 3, which equals the count and means that no key
            // follows.
            size_t expected = static_cast<size_t>(
                std::lower_bound(keys.items.begin(), keys.items.end(), packedGap,
                                 [](const volbuild::BtreeItem& item, const volbuild::Bytes& k) {
                                     return item.key < k;
                                 }) -
                keys.items.begin());
            // The keys are in ascending order, so a gap text that sorts after its base key must
            // land beyond index i. If this failed, the probe would not be testing a gap at all.
            ASSERT_GT(expected, i);
            int found = bt.Lookup(&bt, gap.c_str(), static_cast<u32>(gap.size()), nullptr, &e);
            if (expected < c.keys) {
                ASSERT_EQ(found, 1) << gap;
                EXPECT_EQ(std::string(e.key), keys.texts[expected]);
            } else {
                // With no key at or after the text the lookup answers 0, yet the cursor is still
                // usable and rests on the last key.
                EXPECT_EQ(found, 0);
                ASSERT_EQ(bt.Curr(&bt, &e), 1);
                EXPECT_EQ(std::string(e.key), keys.texts.back());
            }
        }
        // The empty key gives the first key; a key past every key gives 0.
        ASSERT_EQ(bt.Lookup(&bt, "", 0, nullptr, &e), 1);
        EXPECT_EQ(std::string(e.key), keys.texts.front());
        EXPECT_EQ(bt.Lookup(&bt, "99999999999999", 14, nullptr, &e), 0);
        ASSERT_EQ(bt.Curr(&bt, &e), 1);
        EXPECT_EQ(std::string(e.key), keys.texts.back());

        // Level 2 is the level of the keys themselves. The count must match exactly, so the entry
        // that ends the tree is not included.
        EXPECT_EQ(bt.CountKeys(&bt, 2), static_cast<i32>(c.keys));
        Close(&bt);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

// A result of 1 means that a key not less than the text exists, not that the text itself is a key.
// CHARLIE lies between BETA and DELTA, so it answers 1 and gives DELTA; OMEGA lies past GAMMA, so
// it answers 0 and the cursor rests on GAMMA.
TEST_F(BtreeTest, LookupBeforeBetweenAndAfter) {
    Keys keys = btreetest::TermsOf({"BETA", "DELTA", "GAMMA"});
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("gaps.d", keys));
    struct Case {
        const char* text;
        int found;
        const char* key;
    } cases[] = {{"ALPHA", 1, "BETA"},  {"BETA", 1, "BETA"},   {"CHARLIE", 1, "DELTA"},
                 {"delta", 1, "DELTA"}, {"GAMMA", 1, "GAMMA"}, {"OMEGA", 0, "GAMMA"},
                 {"", 1, "BETA"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtreeEntry_t e{};
        EXPECT_EQ(bt.Lookup(&bt, c.text, static_cast<u32>(std::strlen(c.text)), nullptr, &e),
                  c.found);
        // The key is read back through Curr and not taken from the lookup's own entry, so the same
        // check serves found and not found cases.
        ASSERT_EQ(bt.Curr(&bt, &e), 1);
        EXPECT_STREQ(e.key, c.key);
    }
    // Only length characters of the text count.
    BtreeEntry_t e{};
    ASSERT_EQ(bt.Lookup(&bt, "DELTAXYZ", 5, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "DELTA");
    Close(&bt);
}

// Texts that fall between the last ordinary key and the "@" keys do not follow the next-key rule.
// ZULU and a bare "@" step back to ZEBRA and still answer 1, while "@AA" goes on to "@B" as usual.
// A caller therefore may get a key that sorts before its text.
TEST_F(BtreeTest, AtKeysAtTheEndOfAPackedTree) {
    Keys keys = btreetest::TermsOf({"APPLE", "PEAR", "ZEBRA", "@A", "@B"});
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("at.d", keys));
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {{"ZULU", "ZEBRA"}, {"@", "ZEBRA"}, {"@A", "@A"}, {"@AA", "@B"}, {"PEAR", "PEAR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtreeEntry_t e{};
        ASSERT_EQ(bt.Lookup(&bt, c.text, static_cast<u32>(std::strlen(c.text)), nullptr, &e), 1);
        EXPECT_STREQ(e.key, c.key);
    }
    // Counting stops at the "@" keys; the walk shows them.
    EXPECT_EQ(bt.CountKeys(&bt, 2), 3);
    EXPECT_EQ(WalkForward(&bt, 10).size(), 5u);
    Close(&bt);
}

// Field trees: keys of fields 3, 7 and 12 (the last field).
Keys FieldKeys() {
    Keys keys;
    // Fields and terms are both listed in ascending order, so the items come out sorted as they
    // are appended and need no sort before the tree is written.
    for (uint16_t field : {3, 7, 12}) {
        for (const char* term : {"ALPHA", "BRAVO", "CHARLIE", "DELTA"}) {
            // The field number goes in front as two plain bytes, high byte first, so that
            // comparing bytes orders the keys by number and then by term. Field 12 becomes 0x00
            // 0x0C; only the term is packed.
            volbuild::Bytes key = {static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field)};
            volbuild::Bytes packed = volbuild::PackKey(term);
            key.insert(key.end(), packed.begin(), packed.end());
            keys.items.push_back({key, btreetest::ValueOf(keys.items.size())});
            char digits[8];
            // Key texts carry the number as five digits with leading zeros, so 7 gives "00007". A
            // 16-bit number never needs more than five, which fits the buffer with its NUL.
            std::snprintf(digits, sizeof(digits), "%5.5u", static_cast<unsigned>(field));
            keys.texts.push_back(std::string(digits) + term);
        }
    }
    return keys;
}

TEST_F(BtreeTest, FieldTreeFirstAndLastStayInTheField) {
    Keys keys = FieldKeys();
    StndBtreeObject_t bt;
    volbuild::BtreeOptions opt;
    // At two entries per page the four keys of a field cannot share one page, so First and Last
    // have to find the field's ends across pages.
    opt.maxEntriesPerPage = 2;
    Open(&bt, WriteTree("field.v", keys, opt), BTREE_KIND_FIELD);
    struct Case {
        const char* lookup;
        const char* first;
        const char* last;
    } cases[] = {{"00012BRAVO", "00012ALPHA", "00012DELTA"},
                 {"00007", "00007ALPHA", "00007DELTA"},
                 {"00003CHARLIE", "00003ALPHA", "00003DELTA"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup);
        BtreeEntry_t e{};
        // The lookup chooses the field that First, Last and CountKeys then work in, so it has to
        // come before them.
        ASSERT_EQ(bt.Lookup(&bt, c.lookup, static_cast<u32>(std::strlen(c.lookup)), nullptr, &e),
                  1);
        ASSERT_EQ(bt.First(&bt, &e), 1);
        EXPECT_STREQ(e.key, c.first);
        // The key length leaves out the five digits of the field number: "00012ALPHA" has ten
        // characters and a length of 5. The comparison form covers the term alone as well.
        EXPECT_EQ(e.keyLength, std::strlen(c.first) - 5);
        EXPECT_EQ(std::string(e.compare), CompareFormOf(c.first + 5));
        ASSERT_EQ(bt.Last(&bt, &e), 1);
        EXPECT_STREQ(e.key, c.last);
        // Four of the tree's twelve keys are counted, those of the field last looked up.
        EXPECT_EQ(bt.CountKeys(&bt, 2), 4);
    }
    // A term past a field's last one gives the next field's first key.
    BtreeEntry_t e{};
    // Lookup is not held to the field it is given. ECHO sorts after DELTA, so the answer is 1 with
    // a key of field 7, and a caller has to check the digits of the key it gets.
    ASSERT_EQ(bt.Lookup(&bt, "00003ECHO", 9, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "00007ALPHA");
    // The walk returns all twelve keys: Next passes from one field into the next, unlike First and
    // Last.
    EXPECT_EQ(WalkForward(&bt, 20), keys.texts);
    Close(&bt);
}

int FieldNames(void*, u32 number, char* name) {
    const char* names[] = {"", "TI", "PY"};
    // The range is checked before the table is indexed. An unknown number answers 0 and leaves the
    // name buffer untouched.
    if (number == 0 || number > 2) {
        return 0;
    }
    std::strcpy(name, names[number]);
    return 1;
}

// Keys of this tree hold a field's name, while lookups and returned texts use its number.
// FieldNames, passed in place of a field table, turns one into the other.
TEST_F(BtreeTest, OldLimitTreeGivesTheLookedUpFieldsValues) {
    std::vector<std::pair<std::string, std::string>> values = {
        {"TI", "HEART"}, {"TI", "LUNG"}, {"PY", "1999"}, {"PY", "2001"}};
    // The set puts the packed keys in byte order, the order in which the tree needs them, and
    // drops duplicates. PY therefore comes before TI, although its number is higher.
    std::set<volbuild::Bytes> packed;
    for (const auto& v : values) {
        packed.insert(volbuild::PackKey(volbuild::OldLimitKeyText(v.first, v.second)));
    }
    Keys keys;
    for (const auto& k : packed) {
        keys.items.push_back({k, btreetest::ValueOf(keys.items.size())});
    }
    volbuild::BtreeOptions opt;
    opt.oldLimit = true;
    std::string path = WriteTree("limit.v", keys, opt);
    StndBtreeObject_t bt;
    StndBtreeOldLimitPtrCreate(&bt, path.c_str(), nullptr, FieldNames);
    bt.Activate(&bt);
    BtreeEntry_t e{};
    ASSERT_EQ(bt.Lookup(&bt, "00001HEART", 10, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "00001HEART");
    EXPECT_EQ(e.keyLength, 5u);
    ASSERT_EQ(bt.Next(&bt, &e), 1);
    EXPECT_STREQ(e.key, "00001LUNG");
    ASSERT_EQ(bt.Lookup(&bt, "00001KIDNEY", 11, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "00001LUNG");
    // A value of digits only: its first three digits are not stored and
    // come back as "000".
    ASSERT_EQ(bt.Lookup(&bt, "000022001", 9, nullptr, &e), 1);
    // Of "2001" only the last digit is stored, so the value comes back as "0001" behind the field
    // number 00002.
    EXPECT_STREQ(e.key, "000020001");
    ASSERT_EQ(bt.Next(&bt, &e), 1);
    // This is the value 1999, of which only the 9 is kept. It follows 2001 because the stored
    // digits 1 and 9 decide the order.
    EXPECT_STREQ(e.key, "000020009");
    ASSERT_EQ(bt.Next(&bt, &e), 1);
    // The next key belongs to TI. Next still answers 1, so the text "99999" is the only sign here
    // that the walk has left the field.
    EXPECT_STREQ(e.key, "99999");
    // Keys of another field read "99999".
    ASSERT_EQ(bt.Lookup(&bt, "00002", 5, nullptr, &e), 1);
    // The first PY value is also the first key of the whole tree, so there is nothing before it
    // and Prev answers 0 instead of giving "99999".
    ASSERT_EQ(bt.Prev(&bt, &e), 0);
    ASSERT_EQ(bt.Lookup(&bt, "00001LUNG", 9, nullptr, &e), 1);
    ASSERT_EQ(bt.Prev(&bt, &e), 1);
    EXPECT_STREQ(e.key, "00001HEART");
    ASSERT_EQ(bt.First(&bt, &e), 1);
    // First goes to the start of the tree and not of the field, unlike in a field tree. The last
    // lookup was in TI and the first key is a PY key, hence "99999".
    EXPECT_STREQ(e.key, "99999");
    Close(&bt);
}

TEST_F(BtreeTest, CollectKeysSamplesEvenly) {
    Keys keys = btreetest::RandomTerms(100, 11);
    volbuild::BtreeOptions opt;
    opt.maxEntriesPerPage = 4;
    StndBtreeObject_t bt;
    Open(&bt, WriteTree("collect.d", keys, opt));
    BtreeEntry_t e{};
    // This places the cursor on key 40, well away from both ends, so that the check at the end can
    // tell whether counting or sampling moved it.
    ASSERT_EQ(bt.Lookup(&bt, keys.texts[40].c_str(), 40, nullptr, &e), 1);
    struct Case {
        u32 n;
        std::vector<size_t> picks;
    } cases[] = {{0, {}}, {1, {0}}, {2, {0, 99}}, {5, {0, 25, 50, 75, 99}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Each case gets a new array, which keeps element i in step with picks[i]. One sample is
        // the first key; two or more include both ends, so five of 100 keys are 0, 25, 50, 75 and
        // 99.
        Array_t array;
        ArrayPtrCreate(&array, BTREE_SAMPLE_SIZE, nullptr, 0);
        ArrayActivate(&array);
        ASSERT_EQ(bt.CollectKeys(&bt, &array, c.n, 2), static_cast<i32>(c.picks.size()));
        for (size_t i = 0; i < c.picks.size(); ++i) {
            const char* element =
                static_cast<const char*>(ArrayOfConst(&array, static_cast<u32>(i), nullptr));
            EXPECT_STREQ(element, keys.texts[c.picks[i]].c_str());
            // One array element holds two strings: the key text at its start and the comparison
            // form at offset BTREE_SAMPLE_FIELD.
            EXPECT_EQ(std::string(element + BTREE_SAMPLE_FIELD),
                      CompareFormOf(keys.texts[c.picks[i]]));
        }
        ArrayDeActivate(&array);
        ArrayDestroy(&array, 0);
    }
    // n = 100 takes every key once.
    Array_t array;
    ArrayPtrCreate(&array, BTREE_SAMPLE_SIZE, nullptr, 0);
    ArrayActivate(&array);
    ASSERT_EQ(bt.CollectKeys(&bt, &array, 100, 2), 100);
    for (u32 i = 0; i < 100; ++i) {
        EXPECT_STREQ(static_cast<const char*>(ArrayOfConst(&array, i, nullptr)),
                     keys.texts[i].c_str());
    }
    // Level 1 holds fewer keys, the top level fewer again.
    i32 level1 = bt.CountKeys(&bt, 1);
    i32 level0 = bt.CountKeys(&bt, 0);
    EXPECT_GT(level1, 0);
    EXPECT_LT(level1, 100);
    EXPECT_GT(level0, 0);
    EXPECT_LT(level0, level1);
    // How many keys level 1 holds depends on how the pages were filled, so only a lower bound is
    // checked for samples taken there.
    EXPECT_GT(bt.CollectKeys(&bt, &array, 5, 1), 1);
    ArrayDeActivate(&array);
    ArrayDestroy(&array, 0);
    // The cursor is where the lookup left it.
    ASSERT_EQ(bt.Curr(&bt, &e), 1);
    EXPECT_EQ(std::string(e.key), keys.texts[40]);
    Close(&bt);
}

TEST_F(BtreeTest, CursorsOverOneFileAreIndependent) {
    Keys keys = btreetest::RandomTerms(3000, 5);
    volbuild::BtreeOptions opt;
    opt.maxEntriesPerPage = 5;
    std::string path = WriteTree("two.d", keys, opt);
    StndBtreeObject_t a, b, copy;
    Open(&a, path);
    Open(&b, path);
    BtreeEntry_t e{};
    ASSERT_EQ(a.Lookup(&a, keys.texts[1000].c_str(), 20, nullptr, &e), 1);
    // The copy is taken and activated while its source is still open; only then is the source
    // closed.
    StndBtreeTempCopyCreate(&a, &copy);
    copy.Activate(&copy);
    // The source goes first: the copy keeps working.
    Close(&a);
    ASSERT_EQ(b.Last(&b, &e), 1);
    ASSERT_EQ(copy.First(&copy, &e), 1);
    // The two cursors move in turns and in opposite directions, so a shared position would show at
    // the first steps. After 1499 steps the copy is at index 1499 and b at 1500, so they come
    // together without crossing.
    for (size_t i = 1; i < 1500; ++i) {
        ASSERT_EQ(copy.Next(&copy, &e), 1);
        ASSERT_EQ(std::string(e.key), keys.texts[i]);
        ASSERT_EQ(b.Prev(&b, &e), 1);
        ASSERT_EQ(std::string(e.key), keys.texts[keys.texts.size() - 1 - i]);
    }
    Close(&copy);
    Close(&b);
}

TEST_F(BtreeTest, PagesComeThroughTheSharedCache) {
    Keys keys = btreetest::RandomTerms(4000, 9);
    volbuild::BtreeOptions opt;
    opt.maxEntriesPerPage = 6;
    // The shape is measured with the same keys and options as the file, which gives the exact page
    // counts for the read check below.
    volbuild::BtreeShape shape = volbuild::MeasureBtree(keys.items, opt);
    std::string path = WriteTree("cache.d", keys, opt);
    StndBtreeObject_t a, b;
    Open(&a, path);
    Open(&b, path);
    EXPECT_EQ(StndBtreeCacheOwnersForTests(), 2u);
    EXPECT_EQ(StndBtreeCacheSlotsForTests(), 6u);
    // A walk reads each page once.
    u32 before = StndBtreePageReadsForTests();
    EXPECT_EQ(WalkForward(&a, 5000).size(), keys.texts.size());
    // The counter keeps running, so the difference is what counts. At six entries per page 4000
    // keys need at least 667 leaves, far more than the six slots, so the total only fits if the
    // walk does not read upper pages again for each leaf.
    EXPECT_EQ(StndBtreePageReadsForTests() - before,
              shape.topPages + shape.level1Pages + shape.leaves);
    // Lookups into the leaf held read nothing more.
    BtreeEntry_t e{};
    // This first lookup may have to read pages. The count is taken after it, so that only the
    // repeated lookup is measured.
    ASSERT_EQ(a.Lookup(&a, keys.texts[2000].c_str(), 20, nullptr, &e), 1);
    before = StndBtreePageReadsForTests();
    EXPECT_EQ(StndBtreePageReadsForTests(), before);
    ASSERT_EQ(a.Lookup(&a, keys.texts[2000].c_str(), 20, nullptr, &e), 1);
    EXPECT_EQ(StndBtreePageReadsForTests(), before);
    Close(&a);
    // Closing one tree gives up only its own share of the cache. The slots are gone once the last
    // owner has closed.
    EXPECT_EQ(StndBtreeCacheOwnersForTests(), 1u);
    Close(&b);
    EXPECT_EQ(StndBtreeCacheOwnersForTests(), 0u);
    EXPECT_EQ(StndBtreeCacheSlotsForTests(), 0u);
}

TEST_F(BtreeTest, AnUnopenableFileFailsTheOpen) {
    StndBtreeObject_t bt;
    EXPECT_EQ(StndBtreePtrCreate(&bt, Path("missing.d").c_str(), BTREE_KIND_TERM), 0);
    EXPECT_NE(LastErrorCode(), 0u);
    EXPECT_EQ(bt.privateHandle, nullptr);
    EXPECT_EQ(StndBtreeCacheOwnersForTests(), 0u);
    // A failed create still fills in the object's methods, so the usual sequence from Activate to
    // Destroy can run on it, and First simply finds nothing.
    bt.Activate(&bt);
    BtreeEntry_t e{};
    EXPECT_EQ(bt.First(&bt, &e), 0);
    bt.DeActivate(&bt);
    bt.Destroy(&bt);
    EXPECT_EQ(errtest::g_reaperCalls, 0);
}

TEST_F(BtreeTest, EmptyBtreeAnswersNothing) {
    StndBtreeObject_t bt;
    StndBtreeEmptyPtrCreate(&bt);
    bt.Activate(&bt);
    BtreeEntry_t e{};
    EXPECT_EQ(bt.Lookup(&bt, "A", 1, nullptr, &e), 0);
    EXPECT_EQ(bt.First(&bt, &e), 0);
    EXPECT_EQ(bt.Last(&bt, &e), 0);
    EXPECT_EQ(bt.Next(&bt, &e), 0);
    EXPECT_EQ(bt.Prev(&bt, &e), 0);
    // Count is unsigned and answers all bits set, the counterpart of the -1 from CountKeys, so
    // neither result can be mistaken for a count of zero.
    EXPECT_EQ(bt.Count(&bt), 0xFFFFFFFFu);
    EXPECT_EQ(bt.CountKeys(&bt, 2), -1);
    // A null array will do here because the empty tree answers -1 without needing a place for
    // samples.
    EXPECT_EQ(bt.CollectKeys(&bt, nullptr, 5, 2), -1);
    bt.DeActivate(&bt);
    bt.Destroy(&bt);
}

TEST_F(BtreeTest, UncodedTreeKeepsTextAsItIs) {
    Keys keys;
    // These keys go in as raw bytes without packing, so they must be listed in plain byte order;
    // '-' (0x2D) comes before the letters.
    for (const char* t : {"abc", "abd", "b-c", "zz"}) {
        keys.items.push_back({volbuild::ToBytes(t), btreetest::ValueOf(keys.items.size())});
        keys.texts.push_back(t);
    }
    std::string path = WriteTree("plain.d", keys);
    StndBtreeObject_t bt;
    StndBtreeUncompressedPtrCreate(&bt, path.c_str(), BTREE_KIND_TERM);
    bt.Activate(&bt);
    BtreeEntry_t e{};
    // "abcd" sorts after "abc", which it extends, and before "abd", because 'c' is less than 'd'
    // in the third place. The comparison form of an uncoded key is the text itself, with no
    // collation values.
    ASSERT_EQ(bt.Lookup(&bt, "abcd", 4, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "abd");
    EXPECT_STREQ(e.compare, "abd");
    EXPECT_EQ(WalkForward(&bt, 10), keys.texts);
    Close(&bt);
}

}  // namespace
