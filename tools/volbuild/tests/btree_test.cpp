#include "tools/volbuild/btree.h"

#include <gtest/gtest.h>

#include <functional>

#include "tools/volbuild/keypack.h"
#include "tools/volbuild/tests/test_helpers.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

struct Decoded {
    Bytes key;
    BtreeValue value{};
    bool child = false;
    unsigned childPage = 0;
};

// Decodes one page; 'prev' is the key decoded before its first entry.
std::vector<Decoded> DecodePage(const Bytes& file, unsigned page, bool withChild, Bytes prev) {
    std::vector<Decoded> out;
    size_t base = page * kBtreePageSize, pos = 3;
    while (pos <= 2037 && file.at(base + pos) != 0) {
        const uint8_t* p = &file[base + pos];
        unsigned s = p[0] & 0x3F, shared = p[7] & 0x0F;
        Decoded d;
        std::copy(p, p + 11, d.value.begin());
        size_t head = withChild ? 14 : 11;
        if (withChild)
            d.childPage = (p[11] << 16) | (p[12] << 8) | p[13];
        d.child = withChild;
        EXPECT_LE(shared, prev.size());
        d.key.assign(prev.begin(), prev.begin() + std::min<size_t>(shared, prev.size()));
        d.key.insert(d.key.end(), p + head, p + head + s);
        prev = d.key;
        out.push_back(d);
        pos += head + s;
    }
    return out;
}

bool IsEnd(const Bytes& k) {
    return k.size() >= 2 && k[0] == 0xF9 && k[1] == 0xFF;
}

// Walks the tree as its key sequence is defined: per level-1 entry the keys
// of its child leaf, then its own key; the top chain gives the level-1 pages.
std::vector<Bytes> WalkSequence(const Bytes& file, unsigned* topPages = nullptr) {
    std::vector<Bytes> seq;
    unsigned page = 0, tops = 0;
    do {
        ++tops;
        Bytes topPrev;
        for (const auto& t : DecodePage(file, page, true, {})) {
            for (const auto& e1 : DecodePage(file, t.childPage, true, t.key)) {
                for (const auto& leaf : DecodePage(file, e1.childPage, false, e1.key))
                    seq.push_back(leaf.key);
                if (!IsEnd(e1.key))
                    seq.push_back(e1.key);
                EXPECT_LE(e1.key, t.key);  // separators are at least the keys below them
            }
        }
        page = BE24(file, page * kBtreePageSize);
    } while (page != 0 && tops < 1000);
    if (topPages)
        *topPages = tops;
    return seq;
}

std::vector<BtreeItem> Items(int n) {
    std::vector<BtreeItem> items;
    for (int i = 0; i < n; ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "TERM%05d", i);
        BtreeItem it;
        it.key = PackKey(buf);
        it.value[1] = 0x12;
        it.value[10] = static_cast<uint8_t>(i);
        items.push_back(it);
    }
    return items;
}

TEST(Btree, EntryLayoutOfASmallTree) {
    std::vector<BtreeItem> items(2);
    items[0].key = PackKey("HEART");   // 4 bytes
    items[1].key = PackKey("HEARTS");  // HEA RT_ / HEA RTS: 3 bytes shared
    items[0].value = {0x40, 1, 2, 3, 4, 5, 6, 0xA0, 8, 9, 10};
    Bytes f = BuildBtree(items);
    ASSERT_EQ(f.size(), 3 * kBtreePageSize);  // top, level 1, one leaf
    // Top page: link 0, one entry for the end key over level-1 page 1.
    EXPECT_EQ(BE24(f, 0), 0u);
    EXPECT_EQ(f[3], 2);  // two stored key bytes, no value bit
    EXPECT_EQ(BE24(f, 3 + 11), 1u);
    EXPECT_EQ(f[3 + 14], 0xF9);
    EXPECT_EQ(f[3 + 15], 0xFF);
    // Level 1: the end entry over leaf page 2.
    EXPECT_EQ(BE24(f, kBtreePageSize + 3 + 11), 2u);
    // Leaf: HEART whole (s = 4, bit 6 of the value kept), then HEARTS sharing 3.
    size_t leaf = 2 * kBtreePageSize + 3;
    EXPECT_EQ(f[leaf], 0x40 | 4);
    EXPECT_EQ(f[leaf + 7], 0xA0);  // value nibble kept, p = 0
    EXPECT_EQ(f[leaf + 10], 10);
    size_t second = leaf + 11 + 4;
    EXPECT_EQ(f[second] & 0x3F, 1);
    EXPECT_EQ(f[second + 7] & 0x0F, 3);
    EXPECT_EQ(f[second + 12], 0);  // end of the entries
    EXPECT_EQ(WalkSequence(f), (std::vector<Bytes>{items[0].key, items[1].key}));
}

TEST(Btree, ManyLeavesAndAMultiPageTopChainKeepTheSequence) {
    auto items = Items(3000);
    BtreeOptions opt;
    opt.maxEntriesPerPage = 4;
    BtreeShape shape = MeasureBtree(items, opt);
    EXPECT_GT(shape.topPages, 1u);
    EXPECT_GT(shape.leaves, 100u);
    Bytes f = BuildBtree(items, opt);
    EXPECT_EQ(f.size(), (shape.topPages + shape.level1Pages + shape.leaves) * kBtreePageSize);
    unsigned tops = 0;
    auto seq = WalkSequence(f, &tops);
    EXPECT_EQ(tops, shape.topPages);
    ASSERT_EQ(seq.size(), items.size());
    for (size_t i = 0; i < seq.size(); ++i)
        ASSERT_EQ(seq[i], items[i].key) << i;
}

TEST(Btree, FullPagesAndEveryCountNearABoundary) {
    for (int n : {0, 1, 2, 3, 150, 151, 152, 5000}) {
        auto items = Items(n);
        Bytes f = BuildBtree(items);
        auto seq = WalkSequence(f);
        ASSERT_EQ(seq.size(), items.size()) << n;
        for (size_t i = 0; i < seq.size(); ++i)
            ASSERT_EQ(seq[i], items[i].key);
    }
    for (unsigned per : {2u, 3u}) {
        for (int n = 1; n < 12; ++n) {
            BtreeOptions opt;
            opt.maxEntriesPerPage = per;
            auto items = Items(n);
            auto seq = WalkSequence(BuildBtree(items, opt));
            ASSERT_EQ(seq.size(), items.size()) << per << " " << n;
        }
    }
}

TEST(Btree, OldLimitTreesFlagEntriesWithChildren) {
    auto items = Items(3);
    BtreeOptions opt;
    opt.oldLimit = true;
    Bytes f = BuildBtree(items, opt);
    EXPECT_EQ(f[3] & 0x80, 0x80);                    // top entry
    EXPECT_EQ(f[kBtreePageSize + 3] & 0x80, 0x80);   // level-1 entry
    EXPECT_EQ(f[2 * kBtreePageSize + 3] & 0x80, 0);  // leaf entry
}

TEST(Btree, RejectsBadKeys) {
    auto bad = [](std::vector<Bytes> keys) {
        std::vector<BtreeItem> items;
        for (auto& k : keys)
            items.push_back({k, {}});
        return BuildBtree(items);
    };
    EXPECT_THROW(bad({PackKey("B"), PackKey("A")}), BuildError);
    EXPECT_THROW(bad({PackKey("A"), PackKey("A")}), BuildError);
    EXPECT_THROW(bad({Bytes{}}), BuildError);
    EXPECT_THROW(bad({Bytes(64, 1)}), BuildError);  // a first key must be stored whole
    EXPECT_THROW(bad({Bytes{0xF9, 0xFF, 1, 2}}), BuildError);
}

// Keys of up to 78 bytes: 15 shared with the key before them, 63 stored.
std::vector<BtreeItem> LongKeyItems(int groups) {
    const std::string prefix(30, 'Q');  // 20 packed bytes in common
    std::vector<BtreeItem> items;
    for (int g = 0; g < groups; ++g) {
        char num[16];
        std::snprintf(num, sizeof num, "%03d", g);
        std::string a = prefix + num + "A", b = prefix + num + "B";
        std::string l = b + std::string(117 - b.size(), 'Z');
        for (const std::string& k : {a, b, l})
            items.push_back({PackKey(k), {}});
    }
    return items;
}

TEST(Btree, LongKeysShareTheirStartWithTheKeyBefore) {
    auto items = LongKeyItems(1);
    ASSERT_EQ(items[2].key.size(), kBtreeMaxKeyLength);
    Bytes f = BuildBtree(items);
    // Leaf: A whole (24 bytes), B sharing 15 of its 24, then the long key:
    // 15 shared, 63 stored.
    size_t second = 2 * kBtreePageSize + 3 + 11 + 24, third = second + 11 + 9;
    EXPECT_EQ(f[second] & 0x3F, 9);
    EXPECT_EQ(f[second + 7] & 0x0F, 15);
    EXPECT_EQ(f[third] & 0x3F, 63);
    EXPECT_EQ(f[third + 7] & 0x0F, 15);
    EXPECT_EQ(WalkSequence(f), (std::vector<Bytes>{items[0].key, items[1].key, items[2].key}));
}

TEST(Btree, LongKeysNeverBeginALeafNorGoUpALevel) {
    for (unsigned per : {0u, 3u, 4u, 5u}) {
        BtreeOptions opt;
        opt.maxEntriesPerPage = per;
        auto items = LongKeyItems(per ? 40 : 200);
        Bytes f = BuildBtree(items, opt);
        auto seq = WalkSequence(f);
        ASSERT_EQ(seq.size(), items.size()) << per;
        for (size_t i = 0; i < seq.size(); ++i)
            ASSERT_EQ(seq[i], items[i].key) << per << " " << i;
        // Every page's first entry and every entry above the leaves store
        // their whole key (the walk above decoded them so).
        for (size_t page = 0; page * kBtreePageSize < f.size(); ++page)
            EXPECT_EQ(f[page * kBtreePageSize + 3 + 7] & 0x0F, 0) << page;
    }
}

TEST(Btree, LongKeysThatCannotBePlacedAreRefused) {
    auto build = [](std::vector<std::string> keys, unsigned per = 0) {
        std::vector<BtreeItem> items;
        for (auto& k : keys)
            items.push_back({PackKey(k), {}});
        BtreeOptions opt;
        opt.maxEntriesPerPage = per;
        return BuildBtree(items, opt);
    };
    const std::string p(30, 'Q'), longTail(80, 'Z');
    EXPECT_THROW(build({p + longTail}), BuildError);  // the first key begins a leaf
    EXPECT_THROW(build({"A", "B" + std::string(116, 'Z')}), BuildError);  // shares nothing with A
    EXPECT_THROW(build({"A", p + std::string(88, 'Z')}), BuildError);     // 80 bytes
    // Short and long keys alternating leave no place to end a three-entry leaf.
    std::vector<std::string> alternating;
    for (char c = 'A'; c < 'H'; ++c) {
        alternating.push_back(p + c);
        alternating.push_back(p + c + longTail);
    }
    EXPECT_THROW(build(alternating, 3), BuildError);
    EXPECT_NO_THROW(build(alternating));
}

}  // namespace
}  // namespace volbuild
