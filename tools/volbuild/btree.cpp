/*
 * Arranges sorted items as a three-level B-tree and writes it out as fixed-size pages. Plan checks
 * the items, fills the leaves in key order and lifts one item out between each two leaves to
 * become a level-1 entry, then packs level 1 and the top level above it. Until then a child is
 * just an index within the level below. BuildBtree turns these into page numbers while writing,
 * since the page counts of the upper levels must be known first. MeasureBtree makes the same plan
 * and only counts its pages.
 */
#include "tools/volbuild/btree.h"

#include <algorithm>

#include "tools/volbuild/keypack.h"

namespace volbuild {
namespace {

constexpr size_t kFirstEntry = 3;
// 2048 - 11: the last position where the 11 fixed bytes of an entry still fit.
constexpr size_t kLastEntryStart = 2037;

struct Entry {
    Bytes key;
    BtreeValue value{};
    bool hasChild = false;
    uint32_t child = 0;   // index within the level below until numbered
    unsigned shared = 0;  // p
};

using Page = std::vector<Entry>;

// b is the key to store, a the one before it. At most 15 bytes are shared because the count has
// four bits in the entry: ABCD followed by ABCE shares 3 and stores 1.
size_t SharedPrefix(const Bytes& a, const Bytes& b) {
    size_t n = std::min({a.size(), b.size(), size_t{15}});
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    // Keep at least one stored byte so that byte 0 of the entry is never 0.
    if (i == b.size() && i > 0)
        --i;
    return i;
}

size_t EntrySize(const Entry& e) {
    return (e.hasChild ? 14 : 11) + e.key.size() - e.shared;
}

class PageFiller {
  public:
    explicit PageFiller(const BtreeOptions& o) : opt_(o) {}
    // Whether e fits after the entries already in page (using 'used' bytes).
    bool Fits(const Page& page, size_t used, const Entry& e) const {
        // A limit of 0 means none, and a limit of 1 is raised to 2.
        if (opt_.maxEntriesPerPage && page.size() >= std::max(2u, opt_.maxEntriesPerPage))
            return false;
        size_t size = EntrySize(e);
        // Counts entry bytes only, without the 3 link bytes. The first entry of a page is exempt,
        // so a low limit cannot leave a page empty.
        if (opt_.maxBytesPerPage && !page.empty() &&
            used - kFirstEntry + size > std::max(100u, opt_.maxBytesPerPage))
            return false;
        return used <= kLastEntryStart && used + size <= kBtreePageSize;
    }

  private:
    BtreeOptions opt_;
};

struct Layout {
    std::vector<Page> top, level1, leaves;
};

bool IsShort(const Bytes& key) {
    return key.size() <= kBtreeMaxKeyBytes;
}

void CheckItems(const std::vector<BtreeItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const Bytes& k = items[i].key;
        if (k.empty())
            throw BuildError("B-tree: empty key");
        if (k.size() > kBtreeMaxKeyLength)
            throw BuildError("B-tree: key longer than 78 bytes");
        // The end entry of level 1 has this key, so no item may begin with it.
        if (k.size() >= 2 && k[0] == kEndKey0 && k[1] == kEndKey1)
            throw BuildError("B-tree: key begins with the end word");
        if (i > 0 && !(items[i - 1].key < k))
            throw BuildError("B-tree: keys not strictly ascending");
    }
    if (!items.empty() && !IsShort(items[0].key))
        throw BuildError("B-tree: the first key must be at most 63 bytes (it begins a page)");
}

Layout Plan(const std::vector<BtreeItem>& items, const BtreeOptions& opt) {
    CheckItems(items);
    PageFiller filler(opt);
    Layout L;
    std::vector<size_t> seps;  // item index of each level-1 key, one per leaf but the last
    const size_t n = items.size();

    // The shared length depends on the entry before it in the same page, so an item moved to
    // another page has to be built again from here.
    auto leafEntry = [&](size_t i, const Page& page) {
        Entry e;
        e.key = items[i].key;
        e.value = items[i].value;
        e.shared = page.empty() ? 0 : static_cast<unsigned>(SharedPrefix(page.back().key, e.key));
        // The stored length has six bits, hence 63 at most: a key of 70 bytes must share at least
        // 7.
        if (e.key.size() - e.shared > kBtreeMaxKeyBytes)
            throw BuildError("B-tree: a key of " + std::to_string(e.key.size()) +
                             " bytes must share its first " +
                             std::to_string(e.key.size() - kBtreeMaxKeyBytes) +
                             " bytes with the key before it");
        return e;
    };

    size_t i = 0;
    // The body runs once even without items, so an empty tree still gets one empty leaf.
    do {
        const size_t start = i;
        Page page;
        size_t used = kFirstEntry;
        while (i < n) {
            Entry e = leafEntry(i, page);
            if (!filler.Fits(page, used, e))
                break;
            used += EntrySize(e);
            page.push_back(std::move(e));
            ++i;
        }
        if (i == n) {  // the last leaf, under the end entry
            L.leaves.push_back(std::move(page));
            break;
        }
        if (page.empty())
            throw BuildError("B-tree: entry does not fit in a page");
        // The leaf ends before item c, which goes up to level 1, and the next
        // leaf begins with item c + 1. Both store their whole key, so both must
        // be short; normally c is the item that did not fit, but it must leave a
        // key for the last leaf, and long keys push the break further back.
        size_t c = std::min(i, n - 2) + 1;
        // With 10 items of which item 9 did not fit, c starts at 8: item 8 leaves the page for
        // level 1 and item 9 forms the last leaf. The test against start keeps at least one item
        // in this leaf.
        do {
            if (--c <= start)
                throw BuildError(
                    "B-tree: no place to end a leaf (too many keys over 63 bytes in a row?)");
        } while (!IsShort(items[c].key) || !IsShort(items[c + 1].key));
        // Only ever shortens the page. The entries that remain stay valid, as each shares bytes
        // only with the one before it; those cut off after c are built again for the next leaf.
        page.resize(c - start);
        L.leaves.push_back(std::move(page));
        seps.push_back(c);
        i = c + 1;
    } while (i < n);

    // Level 1: one entry per separator, then the end entry over the last leaf.
    std::vector<Entry> l1;
    // Separators are items themselves, with their own values, and are not repeated in a leaf.
    // Entry j follows all keys of leaf j.
    for (size_t j = 0; j < seps.size(); ++j) {
        Entry e;
        e.key = items[seps[j]].key;
        e.value = items[seps[j]].value;
        e.hasChild = true;
        e.child = static_cast<uint32_t>(j);
        l1.push_back(std::move(e));
    }
    // Always added, so level 1 is never empty; with a single leaf it is the only entry.
    Entry end;
    end.key = {kEndKey0, kEndKey1};
    end.hasChild = true;
    end.child = static_cast<uint32_t>(L.leaves.size() - 1);
    l1.push_back(end);

    auto pack = [&](std::vector<Entry>& entries, std::vector<Page>& pages) {
        Page page;
        size_t used = kFirstEntry;
        for (auto& e : entries) {
            if (!page.empty() && !filler.Fits(page, used, e)) {
                pages.push_back(std::move(page));
                page.clear();
                used = kFirstEntry;
            }
            // The size must be taken before the move, which may empty the key.
            used += EntrySize(e);
            page.push_back(std::move(e));
        }
        pages.push_back(std::move(page));
    };
    pack(l1, L.level1);

    // Each key is a copy of the last one in its level-1 page, with a zero value; the last of them
    // is therefore the end key.
    std::vector<Entry> top;
    for (size_t j = 0; j < L.level1.size(); ++j) {
        Entry e;
        e.key = L.level1[j].back().key;
        e.hasChild = true;
        e.child = static_cast<uint32_t>(j);
        top.push_back(std::move(e));
    }
    pack(top, L.top);
    return L;
}

void WritePage(Bytes& file, const Page& page, uint32_t link, uint32_t childBase, bool oldLimit) {
    size_t start = file.size();
    // The zero fill also supplies the 0 byte that ends the entries of a page that is not full.
    file.resize(start + kBtreePageSize, 0);
    file[start] = static_cast<uint8_t>(link >> 16);
    file[start + 1] = static_cast<uint8_t>(link >> 8);
    file[start + 2] = static_cast<uint8_t>(link);
    size_t pos = start + kFirstEntry;
    for (const Entry& e : page) {
        size_t stored = e.key.size() - e.shared;
        uint8_t* p = &file[pos];
        std::copy(e.value.begin(), e.value.end(), p);
        // Overwrites the copied byte: only bit 6 of the owner's value survives here, and only the
        // high four bits in byte 7 below.
        p[0] = static_cast<uint8_t>((e.value[0] & 0x40) | stored |
                                    (oldLimit && e.hasChild ? 0x80 : 0));
        p[7] = static_cast<uint8_t>((e.value[7] & 0xF0) | e.shared);
        size_t head = 11;
        if (e.hasChild) {
            // childBase is the page number of the first page in the level below.
            uint32_t c = childBase + e.child;
            if (c > 0xFFFFFF)
                throw BuildError("B-tree: page number beyond 24 bits");
            p[11] = static_cast<uint8_t>(c >> 16);
            p[12] = static_cast<uint8_t>(c >> 8);
            p[13] = static_cast<uint8_t>(c);
            head = 14;
        }
        std::copy(e.key.begin() + e.shared, e.key.end(), p + head);
        pos += head + stored;
    }
}

}  // namespace

Bytes BuildBtree(const std::vector<BtreeItem>& items, const BtreeOptions& opt) {
    Layout L = Plan(items, opt);
    const uint32_t top = static_cast<uint32_t>(L.top.size());
    const uint32_t l1 = static_cast<uint32_t>(L.level1.size());
    Bytes file;
    // With 1 top page and 2 level-1 pages, level 1 starts at page 1 and the leaves at page 3, so
    // leaf index 4 is page 7. Only top pages are linked, and the last has link 0.
    for (uint32_t t = 0; t < top; ++t)
        WritePage(file, L.top[t], t + 1 < top ? t + 1 : 0, top, opt.oldLimit);
    for (const Page& p : L.level1)
        WritePage(file, p, 0, top + l1, opt.oldLimit);
    for (const Page& p : L.leaves)
        WritePage(file, p, 0, 0, opt.oldLimit);
    return file;
}

// Throws for the same items as BuildBtree, except for page numbers beyond 24 bits, which are
// checked only when writing.
BtreeShape MeasureBtree(const std::vector<BtreeItem>& items, const BtreeOptions& opt) {
    Layout L = Plan(items, opt);
    return {static_cast<unsigned>(L.top.size()), static_cast<unsigned>(L.level1.size()),
            static_cast<unsigned>(L.leaves.size())};
}

}  // namespace volbuild
