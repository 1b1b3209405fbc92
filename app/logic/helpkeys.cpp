/*
 * Finds a keyword's topics by walking the structures inside a help file's bytes.
 * HelpKeywordContexts checks the header, opens the directory tree and looks up three internal
 * files by name through it; it then searches the keyword tree, reads the topic offsets found there
 * and turns them into context numbers through the map. Positions and sizes come from the file
 * itself, so they are checked against the piece they point into, and a failed check travels up as
 * an empty optional until it becomes an empty list. Nothing is kept between calls.
 */
#include "app/logic/helpkeys.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr u32 kHelpMagic = 0x00035F3F;
constexpr u32 kTreeMagic = 0x293B;
constexpr std::size_t kFileHeader = 9;
constexpr std::size_t kTreeHeader = 38;
constexpr std::size_t kLeafHeader = 8;
constexpr std::size_t kIndexHeader = 6;
// Deeper than any tree the page numbers allow a file to hold.
constexpr u32 kDeepestTree = 16;

// A piece of the help file; every read is checked against its end.
struct Span {
    const u8* data = nullptr;
    std::size_t size = 0;

    std::optional<u32> U16(std::size_t at) const {
        // Testing `at` first and then subtracting avoids the overflow that adding 2 to a huge
        // offset could cause.
        if (at > size || size - at < 2)
            return std::nullopt;
        return static_cast<u32>(data[at] | data[at + 1] << 8);
    }
    std::optional<u32> U32(std::size_t at) const {
        const auto low = U16(at), high = U16(at + 2);
        if (!low || !high)
            return std::nullopt;
        return *low | *high << 16;
    }
    // The size of the NUL-ended text at `at`, its NUL counted; none when
    // it runs past the end.
    std::optional<std::size_t> TextSize(std::size_t at) const {
        for (std::size_t i = at; i < size; ++i)
            if (data[i] == 0)
                return i - at + 1;
        return std::nullopt;
    }
};

u8 Upper(u8 c) {
    return c >= 'a' && c <= 'z' ? static_cast<u8>(c - ('a' - 'A')) : c;
}

// Compares the NUL-ended key at `at` with `wanted`: bytes as they are (the
// directory) or letters without regard to case (keywords).
std::optional<int> CompareText(const Span& s, std::size_t at, const std::string& wanted,
                               bool anyCase) {
    // The terminator has to lie inside the piece. Once that is known the loop below needs no bound
    // of its own, since it ends at that NUL at the latest.
    if (!s.TextSize(at))
        return std::nullopt;
    for (std::size_t i = 0;; ++i) {
        u8 x = s.data[at + i];
        // Past its end the wanted text counts as NUL, so a longer key that begins with it compares
        // greater: "ABC" against "AB" gives 1.
        u8 y = i < wanted.size() ? static_cast<u8>(wanted[i]) : 0;
        if (anyCase) {
            x = Upper(x);
            y = Upper(y);
        }
        if (x != y || x == 0)
            return x < y ? -1 : x > y;
    }
}

// The leaf entry of a B+ tree whose text key equals `wanted`, found from
// the root through the index pages; `valueSize` bytes follow each key in
// the leaves. Where that entry's value begins, or none.
std::optional<std::size_t> FindText(const Span& tree, const std::string& wanted, bool anyCase,
                                    std::size_t valueSize) {
    const auto magic = tree.U16(0), pageSize = tree.U16(4), root = tree.U16(26),
               pages = tree.U16(30), levels = tree.U16(32);
    // The whole page area must fit in the tree before a page is touched; after that, a page number
    // below the page count is enough to make the page's span valid. The limit on levels also
    // bounds the descent, so damaged page links cannot keep it going.
    if (!magic || *magic != kTreeMagic || !pageSize || !root || !pages || !levels || *levels == 0 ||
        *levels > kDeepestTree || *pageSize < kLeafHeader ||
        tree.size < kTreeHeader + static_cast<std::size_t>(*pages) * *pageSize)
        return std::nullopt;
    auto pageStart = [&](u32 page) -> std::optional<std::size_t> {
        if (page >= *pages)
            return std::nullopt;
        return kTreeHeader + static_cast<std::size_t>(page) * *pageSize;
    };
    u32 page = *root;
    for (u32 level = *levels; level > 1; --level) {
        const auto start = pageStart(page);
        if (!start)
            return std::nullopt;
        const Span p{tree.data + *start, *pageSize};
        const auto entries = p.U16(2), before = p.U16(4);
        if (!entries || !before)
            return std::nullopt;
        // Ends as the page of the last entry whose key is not greater than the wanted one. With
        // entries F and M, the key G goes to F's page, M to M's own, and A to the page kept for
        // keys before the first entry.
        u32 next = *before;
        std::size_t at = kIndexHeader;
        for (u32 i = 0; i < *entries; ++i) {
            const auto order = CompareText(p, at, wanted, anyCase);
            const auto keySize = p.TextSize(at);
            if (!order || !keySize)
                return std::nullopt;
            if (*order > 0)
                break;
            const auto below = p.U16(at + *keySize);
            if (!below)
                return std::nullopt;
            next = *below;
            at += *keySize + 2;
        }
        page = next;
    }
    const auto start = pageStart(page);
    if (!start)
        return std::nullopt;
    const Span p{tree.data + *start, *pageSize};
    const auto entries = p.U16(2);
    if (!entries)
        return std::nullopt;
    std::size_t at = kLeafHeader;
    for (u32 i = 0; i < *entries; ++i) {
        const auto order = CompareText(p, at, wanted, anyCase);
        const auto keySize = p.TextSize(at);
        // The subtraction cannot wrap: TextSize answers only when the key and its NUL end inside
        // the page.
        if (!order || !keySize || p.size - at - *keySize < valueSize)
            return std::nullopt;
        // The position is counted from the start of the tree, not of the page, so callers read the
        // value through the tree's span.
        if (*order == 0)
            return *start + at + *keySize;
        at += *keySize + valueSize;
    }
    return std::nullopt;
}

// An internal file's bytes, given its file header's offset.
std::optional<Span> FileAt(const Span& help, u32 at) {
    const auto reserved = help.U32(at), used = help.U32(at + 4);
    // The reserved size covers the nine header bytes as well as the used ones: 100 used bytes need
    // at least 109 reserved, all of them inside the help file.
    if (!reserved || !used || *used > *reserved || *reserved - *used < kFileHeader ||
        at > help.size || help.size - at < *reserved)
        return std::nullopt;
    return Span{help.data + at + kFileHeader, *used};
}

std::optional<Span> InternalFile(const Span& help, const Span& directory, const std::string& name) {
    const auto value = FindText(directory, name, false, 4);
    const auto at = value ? directory.U32(*value) : std::nullopt;
    return at ? FileAt(help, *at) : std::nullopt;
}

}  // namespace

std::vector<u32> HelpKeywordContexts(const std::vector<u8>& file, const std::string& keyword) {
    const Span help{file.data(), file.size()};
    const auto magic = help.U32(0), directoryAt = help.U32(4), size = help.U32(12);
    if (!magic || *magic != kHelpMagic || !directoryAt || !size || *size != help.size)
        return {};
    const auto directory = FileAt(help, *directoryAt);
    if (!directory)
        return {};
    const auto tree = InternalFile(help, *directory, "|KWBTREE");
    const auto data = InternalFile(help, *directory, "|KWDATA");
    const auto map = InternalFile(help, *directory, "|CTXOMAP");
    const auto value = tree ? FindText(*tree, keyword, true, 6) : std::nullopt;
    if (!value || !data)
        return {};
    const auto topics = tree->U16(*value), first = tree->U32(*value + 2);
    if (!topics || !first)
        return {};
    // The map is optional. Without it the topics are still listed, each with context 0, whereas a
    // missing keyword tree or data file gives an empty list.
    const auto numbers = map ? map->U16(0) : std::nullopt;
    std::vector<u32> contexts;
    for (u32 t = 0; t < *topics; ++t) {
        // One offset that cannot be read empties the whole answer, so a caller does not get a list
        // cut short.
        const auto offset = data->U32(*first + 4 * static_cast<std::size_t>(t));
        if (!offset)
            return {};
        u32 context = 0;
        // The first entry with the topic's offset and a number other than 0 wins. If offset 700 is
        // mapped by 0 and later by 12, the context is 12. A map that ends early stops the search
        // and the topic keeps 0.
        for (u32 n = 0; numbers && n < *numbers && context == 0; ++n) {
            const auto number = map->U32(2 + 8 * static_cast<std::size_t>(n));
            const auto target = map->U32(6 + 8 * static_cast<std::size_t>(n));
            if (!number || !target)
                break;
            if (*target == *offset)
                context = *number;
        }
        contexts.push_back(context);
    }
    return contexts;
}

std::vector<u32> HelpKeywordContextsOfFile(const std::string& path, const std::string& keyword) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return {};
    std::vector<u8> bytes;
    u8 piece[16384];
    for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, f.get())) > 0;) {
        // The limit is tested before each piece is added, so the buffer does not grow past it and
        // a file that is too large is not searched in part.
        if (bytes.size() + n > kLargestHelpFile)
            return {};
        bytes.insert(bytes.end(), piece, piece + n);
    }
    return HelpKeywordContexts(bytes, keyword);
}

u32 FirstHelpContext(const std::vector<u32>& contexts) {
    for (u32 c : contexts)
        if (c != 0)
            return c;
    return 0;
}
