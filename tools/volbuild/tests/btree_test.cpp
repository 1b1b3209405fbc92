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
    EXPECT_THROW(bad({Bytes(64, 1)}), BuildError);
    EXPECT_THROW(bad({Bytes{0xF9, 0xFF, 1, 2}}), BuildError);
}

}  // namespace
}  // namespace volbuild
