/*
 * Builds B+ trees as one run of bytes, bottom up, and reads or searches such runs again. BuildTree
 * fills leaf pages, chains them, then stacks index pages on the first key that each Page
 * remembers. ReadTree and FindInTree both go through ReadHeader and PageAt, which check sizes and
 * page numbers before a page is touched. The first letter of the structure string decides how a
 * key is measured (SkipField) and compared (Compare). BuildTree neither sorts nor checks order,
 * yet FindInTree stops at the first larger index key, so entries must arrive in the order Compare
 * defines.
 */
#include "tools/helpwrite/hlpbtree.h"

#include <cstring>

#include "tools/helpwrite/hlpbytes.h"

namespace helpwrite {
namespace {

constexpr uint16_t kTreeMagic = 0x293B;
constexpr uint16_t kTreeFlags = 0x0002;
constexpr uint16_t kDirectoryFlag = 0x0400;
constexpr uint32_t kTreeHeader = 38;
constexpr uint32_t kLeafHeader = 8;
constexpr uint32_t kIndexHeader = 6;
constexpr uint16_t kNoPage = 0xFFFF;

// While a page is open, the size of bytes marks how full it is; Finish ends that by padding it.
// firstKey is what the index level above files the page under.
struct Page {
    Bytes bytes;
    Bytes firstKey;
};

// Fills the pages of one level: leaves take whole entries, index pages a
// first child in their header and (key, page) entries after it.
Page NewPage(uint16_t pageSize, uint32_t header) {
    Page p;
    p.bytes.reserve(pageSize);
    p.bytes.assign(header, 0);
    return p;
}

void Finish(Page& p, uint16_t pageSize, uint16_t entries) {
    // The free space has to be taken before the resize: a 2048-byte page filled to 108 bytes
    // records 1940.
    SetLE16(p.bytes, 0, static_cast<unsigned>(pageSize - p.bytes.size()));
    SetLE16(p.bytes, 2, entries);
    p.bytes.resize(pageSize, 0);
}

// Where one field of the structure ends, from `p`; 0 past `end`.
const uint8_t* SkipField(char kind, const uint8_t* p, const uint8_t* end) {
    switch (kind) {
        case 'L':
        case '4':
            return end - p >= 4 ? p + 4 : nullptr;
        case '2':
            return end - p >= 2 ? p + 2 : nullptr;
        case 'z':
        case 'F':
        case 'i': {
            const void* nul = std::memchr(p, 0, static_cast<std::size_t>(end - p));
            return nul ? static_cast<const uint8_t*>(nul) + 1 : nullptr;
        }
        // An unknown letter also gives null, so it surfaces as a key or entry running past its
        // page.
        default:
            return nullptr;
    }
}

struct TreeHeader {
    uint16_t flags = 0, pageSize = 0, root = 0, pages = 0, levels = 0;
    uint32_t entries = 0;
    std::string structure;
};

TreeHeader ReadHeader(const Bytes& tree, const std::string& where) {
    if (tree.size() < kTreeHeader || GetLE16(tree.data()) != kTreeMagic)
        throw HelpError(where + ": no B+ tree header");
    TreeHeader h;
    h.flags = GetLE16(&tree[2]);
    h.pageSize = GetLE16(&tree[4]);
    // The string may fill all 16 bytes without a NUL, hence the bounded length.
    h.structure.assign(reinterpret_cast<const char*>(&tree[6]),
                       strnlen(reinterpret_cast<const char*>(&tree[6]), 16));
    h.root = GetLE16(&tree[26]);
    h.pages = GetLE16(&tree[30]);
    h.levels = GetLE16(&tree[32]);
    h.entries = GetLE32(&tree[34]);
    // A page of at least 8 bytes lets either kind of page header be skipped without passing the
    // page's end, and two letters guarantee a key and a value field. Since root must be below
    // pages, a tree of no pages fails here too.
    if (h.pageSize < kLeafHeader || h.structure.size() < 2 || h.levels == 0 ||
        tree.size() < kTreeHeader + static_cast<std::size_t>(h.pages) * h.pageSize ||
        h.root >= h.pages)
        throw HelpError(where + ": the B+ tree header does not fit the file");
    return h;
}

const uint8_t* PageAt(const Bytes& tree, const TreeHeader& h, uint16_t page,
                      const std::string& where) {
    // kNoPage fails here as well, because a 16-bit page count cannot exceed it.
    if (page >= h.pages)
        throw HelpError(where + ": page " + std::to_string(page) + " is past the tree's " +
                        std::to_string(h.pages) + " pages");
    return tree.data() + kTreeHeader + static_cast<std::size_t>(page) * h.pageSize;
}

// The key at `p` (its first field); the end of the key, or throws.
const uint8_t* KeyEnd(const TreeHeader& h, const uint8_t* p, const uint8_t* end,
                      const std::string& where, uint16_t page) {
    const uint8_t* next = SkipField(h.structure[0], p, end);
    if (!next)
        throw HelpError(where + ": a key runs past the end of page " + std::to_string(page));
    return next;
}

const uint8_t* EntryEnd(const TreeHeader& h, const uint8_t* p, const uint8_t* end,
                        const std::string& where, uint16_t page) {
    for (char kind : h.structure) {
        p = SkipField(kind, p, end);
        if (!p)
            throw HelpError(where + ": an entry runs past the end of page " + std::to_string(page));
    }
    return p;
}

// The entries of leaf `page`, in order.
std::vector<TreeEntry> LeafEntries(const Bytes& tree, const TreeHeader& h, uint16_t page,
                                   const std::string& where) {
    const uint8_t* p = PageAt(tree, h, page, where);
    const uint8_t* end = p + h.pageSize;
    const uint16_t n = GetLE16(p + 2);
    const uint8_t* at = p + kLeafHeader;
    std::vector<TreeEntry> out;
    // Each field takes at least one byte, so a count too large for the page ends in a HelpError
    // from KeyEnd or EntryEnd.
    for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* keyEnd = KeyEnd(h, at, end, where, page);
        const uint8_t* entryEnd = EntryEnd(h, at, end, where, page);
        out.push_back({Bytes(at, keyEnd), Bytes(keyEnd, entryEnd)});
        at = entryEnd;
    }
    return out;
}

// b must be encoded like a stored key: four bytes for L, text with its NUL otherwise.
int Compare(const TreeHeader& h, const uint8_t* a, const Bytes& b) {
    switch (h.structure[0]) {
        case 'L': {
            const int32_t x = static_cast<int32_t>(GetLE32(a));
            const int32_t y = static_cast<int32_t>(GetLE32(b.data()));
            return x < y ? -1 : x > y;
        }
        case 'F':
        case 'i': {
            const char* x = reinterpret_cast<const char*>(a);
            const char* y = reinterpret_cast<const char*>(b.data());
            for (;; ++x, ++y) {
                // Folding goes to upper case, so "_" (0x5F) sorts after the letters; the keyword
                // tree is sorted by AsciiUpper and needs the same order here. Other bytes compare
                // unsigned, which puts 0x80 and above last.
                const int cx = (*x >= 'a' && *x <= 'z') ? *x - 32 : static_cast<unsigned char>(*x);
                const int cy = (*y >= 'a' && *y <= 'z') ? *y - 32 : static_cast<unsigned char>(*y);
                if (cx != cy || !cx)
                    return cx < cy ? -1 : cx > cy;
            }
        }
        default:
            return std::strcmp(reinterpret_cast<const char*>(a),
                               reinterpret_cast<const char*>(b.data()));
    }
}

}  // namespace

TreeImage BuildTree(const std::vector<TreeEntry>& entries, uint16_t pageSize, bool directory,
                    const std::string& structure) {
    TreeImage out;
    std::vector<Page> pages;
    // The leaves, chained both ways.
    std::vector<std::pair<uint16_t, Bytes>> level;  // page, its first key
    Page page = NewPage(pageSize, kLeafHeader);
    uint16_t count = 0;
    // A leaf's number is its index in pages, so only leaves may be there while this runs. The link
    // to the next leaf is patched in when that leaf closes; the last one keeps kNoPage, where
    // ReadTree stops.
    auto closeLeaf = [&]() {
        Finish(page, pageSize, count);
        const uint16_t number = static_cast<uint16_t>(pages.size());
        SetLE16(page.bytes, 4, pages.empty() ? kNoPage : number - 1);
        SetLE16(page.bytes, 6, kNoPage);
        if (!pages.empty())
            SetLE16(pages.back().bytes, 6, number);
        level.emplace_back(number, page.firstKey);
        pages.push_back(std::move(page));
        page = NewPage(pageSize, kLeafHeader);
        count = 0;
    };
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const TreeEntry& e = entries[i];
        const std::size_t size = e.key.size() + e.value.size();
        // Also guarantees that the entry fits the fresh leaf after closeLeaf: with 1024-byte pages
        // the limit is 1016 bytes.
        if (size + kLeafHeader > pageSize)
            throw HelpError("an entry of " + std::to_string(size) +
                            " bytes does not fit a B+ tree page");
        if (page.bytes.size() + size > pageSize)
            closeLeaf();
        if (count == 0) {
            page.firstKey = e.key;
            // pages.size() is the number the open leaf will get when it closes.
            out.leaves.emplace_back(i, static_cast<uint16_t>(pages.size()));
        }
        PutBytes(page.bytes, e.key);
        PutBytes(page.bytes, e.value);
        ++count;
    }
    // With no entries, one empty leaf is still written, so that the header has a root to name.
    if (count > 0 || pages.empty()) {
        if (pages.empty() && count == 0)
            out.leaves.emplace_back(0, 0);
        closeLeaf();
    }
    // Index levels until one page holds them all.
    uint16_t levels = 1;
    // An index page with n entries has n + 1 children. Leaves starting at A, M and T give one page
    // with child 0 in its header, then (M, 1) and (T, 2); A is kept only as firstKey, for a level
    // above.
    while (level.size() > 1) {
        std::vector<std::pair<uint16_t, Bytes>> upper;
        std::size_t i = 0;
        while (i < level.size()) {
            Page index = NewPage(pageSize, kIndexHeader);
            SetLE16(index.bytes, 4, level[i].first);
            index.firstKey = level[i].second;
            uint16_t n = 0;
            for (++i; i < level.size(); ++i) {
                if (index.bytes.size() + level[i].second.size() + 2 > pageSize)
                    break;
                PutBytes(index.bytes, level[i].second);
                PutLE16(index.bytes, level[i].first);
                ++n;
            }
            Finish(index, pageSize, n);
            upper.emplace_back(static_cast<uint16_t>(pages.size()), index.firstKey);
            pages.push_back(std::move(index));
        }
        level = std::move(upper);
        ++levels;
    }
    // Page numbers were cut to 16 bits on the way, so this must throw before the image is put
    // together.
    if (pages.size() >= kNoPage)
        throw HelpError("a B+ tree needs more pages than it can number");

    Bytes& b = out.bytes;
    PutLE16(b, kTreeMagic);
    PutLE16(b, kTreeFlags | (directory ? kDirectoryFlag : 0));
    PutLE16(b, pageSize);
    Bytes name(16, 0);
    std::copy(structure.begin(), structure.begin() + std::min<std::size_t>(structure.size(), 15),
              name.begin());
    PutBytes(b, name);
    PutLE16(b, 0);
    PutLE16(b, 0);  // page splits
    PutLE16(b, level[0].first);
    PutLE16(b, kNoPage);
    PutLE16(b, static_cast<uint16_t>(pages.size()));
    PutLE16(b, levels);
    PutLE32(b, static_cast<uint32_t>(entries.size()));
    for (const Page& p : pages)
        PutBytes(b, p.bytes);
    return out;
}

std::vector<TreeEntry> ReadTree(const Bytes& tree, const std::string& where) {
    const TreeHeader h = ReadHeader(tree, where);
    uint16_t page = h.root;
    // In an index page offset 4 holds the first child; in a leaf it holds the previous leaf, and
    // offset 6 the next.
    for (uint16_t l = 1; l < h.levels; ++l)
        page = GetLE16(PageAt(tree, h, page, where) + 4);
    std::vector<TreeEntry> out;
    for (uint32_t visited = 0; page != kNoPage; ++visited) {
        if (visited >= h.pages)
            throw HelpError(where + ": the leaf pages' links go round in a circle");
        const std::vector<TreeEntry> leaf = LeafEntries(tree, h, page, where);
        out.insert(out.end(), leaf.begin(), leaf.end());
        page = GetLE16(PageAt(tree, h, page, where) + 6);
    }
    // Catches a chain that ends too early or leaves out pages.
    if (out.size() != h.entries)
        throw HelpError(where + ": the leaves hold " + std::to_string(out.size()) +
                        " entries, the header says " + std::to_string(h.entries));
    return out;
}

std::optional<Bytes> FindInTree(const Bytes& tree, const Bytes& key, const std::string& where) {
    const TreeHeader h = ReadHeader(tree, where);
    uint16_t page = h.root;
    for (uint16_t l = 1; l < h.levels; ++l) {
        const uint8_t* p = PageAt(tree, h, page, where);
        const uint8_t* end = p + h.pageSize;
        const uint16_t n = GetLE16(p + 2);
        // The first child covers keys below the first index key. With M on page 1 and T on page 2,
        // a search for P takes 1 at M and stops at T.
        uint16_t next = GetLE16(p + 4);
        const uint8_t* at = p + kIndexHeader;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* keyEnd = KeyEnd(h, at, end, where, page);
            if (end - keyEnd < 2)
                throw HelpError(where + ": an index entry runs past page " + std::to_string(page));
            if (Compare(h, at, key) > 0)
                break;
            next = GetLE16(keyEnd);
            at = keyEnd + 2;
        }
        page = next;
    }
    for (const TreeEntry& e : LeafEntries(tree, h, page, where))
        if (Compare(h, e.key.data(), key) == 0)
            return e.value;
    return std::nullopt;
}

}  // namespace helpwrite
