// A second reader of help files for the tests, written from the file format
// alone and sharing nothing with the writer or its reader (hlpread.h): it
// finds things the way the help viewer does, so a table that points at the
// wrong place fails here even when writer and reader agree on it.
//   - an internal file is searched for in the directory's B+ tree;
//   - a context name is hashed and the hash searched for in |CONTEXT's tree,
//     page by page from the root; a context number is looked up in
//     |CTXOMAP; a keyword is searched for in |KWBTREE and its topic offsets
//     read from |KWDATA;
//   - a topic offset is matched with the topic headers met while walking
//     |TOPIC's links, each counted the way the format counts them.
//
// Layout relied on (all numbers little-endian):
//   help file header: magic 0x00035F3F (4), directory's file header (4),
//     free list (4), file size (4); internal file: reserved (4), used (4),
//     flags (1), then its bytes.
//   B+ tree: magic 0x293B (2), flags (2), page size (2), structure (16),
//     0 (2), splits (2), root page (2), -1 (2), pages (2), levels (2),
//     entries (4); pages follow. Leaf page: unused (2), entries (2),
//     previous (2), next (2), entries. Index page: unused (2), entries (2),
//     the page for keys before the first entry (2), entries (key, page (2)).
//   |SYSTEM: magic 0x036C, minor, major (2 each), date (4), flags (2); from
//     minor 17 on records (type (2), size (2), data); type 3 holds the
//     contents topic's offset. Flags 0: |TOPIC blocks of 4096 bytes,
//     stored as they are.
//   |TOPIC: blocks, each beginning with three link positions (12 bytes). A
//     link position is block * 0x4000 + its offset from the block's start;
//     a topic offset is block * 0x8000 + the characters (the text size of
//     each text link, 0x20 or 0x23) met in that block before it.
//   link: size (4), text size (4), previous (4), next (4), size of the
//     header and first part (4), type (1); then the first part (settings),
//     then the text (strings, each followed by one command of the first
//     part). Type 2 is a topic header: its text begins with the title.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hlpindependent {

using Bytes = std::vector<uint8_t>;

struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline uint32_t U16(const Bytes& b, std::size_t at) {
    if (at + 2 > b.size())
        throw Unreadable("a 16-bit number at " + std::to_string(at) + " lies past the end");
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t U32(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size())
        throw Unreadable("a 32-bit number at " + std::to_string(at) + " lies past the end");
    return U16(b, at) | U16(b, at + 2) << 16;
}
inline std::string Zstring(const Bytes& b, std::size_t at) {
    std::string s;
    for (; at < b.size() && b[at]; ++at)
        s += static_cast<char>(b[at]);
    if (at >= b.size())
        throw Unreadable("a string runs past the end");
    return s;
}

// The hash the viewer keys |CONTEXT with: from 0, each character takes the
// hash times 43 plus its value ('1'-'9' 1-9, '0' 10, '.' 12, '_' 13,
// letters 17 on without regard to case); an empty name hashes to 1.
inline uint32_t Hash(const std::string& name) {
    // The value of a character is its place here, from 1 ('#' holds a
    // place that no character takes).
    static const std::string kValues = "1234567890#._###ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (name.empty())
        return 1;
    uint32_t h = 0;
    for (char c : name) {
        const char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        const std::size_t at = up == '#' ? std::string::npos : kValues.find(up);
        if (at == std::string::npos)
            throw Unreadable("no hash for the character '" + std::string(1, c) + "'");
        h = h * 43 + static_cast<uint32_t>(at + 1);
    }
    return h;
}

// A B+ tree searched from its root, as the viewer looks a key up.
class Tree {
  public:
    // `compare(key at, wanted)` answers <0, 0, >0; `keySize(at)` the size of
    // the key at `at`; `entrySize` the size of a whole leaf entry.
    template <class Compare, class KeySize, class EntrySize>
    static std::optional<std::size_t> Find(const Bytes& t, Compare compare, KeySize keySize,
                                           EntrySize entrySize, const std::string& where) {
        if (U16(t, 0) != 0x293B)
            throw Unreadable(where + ": no B+ tree");
        const uint32_t pageSize = U16(t, 4), root = U16(t, 26), pages = U16(t, 30),
                       levels = U16(t, 32);
        if (38 + static_cast<std::size_t>(pages) * pageSize > t.size() || levels == 0)
            throw Unreadable(where + ": the tree does not fit its file");
        auto page = [&](uint32_t n) {
            if (n >= pages)
                throw Unreadable(where + ": page " + std::to_string(n) + " does not exist");
            return std::size_t{38} + static_cast<std::size_t>(n) * pageSize;
        };
        uint32_t at = root;
        for (uint32_t level = levels; level > 1; --level) {
            const std::size_t p = page(at), end = p + pageSize;
            uint32_t next = U16(t, p + 4);
            std::size_t e = p + 6;
            for (uint32_t i = 0, n = U16(t, p + 2); i < n; ++i) {
                const std::size_t key = keySize(e);
                if (e + key + 2 > end)
                    throw Unreadable(where + ": an index entry runs out of its page");
                if (compare(e) > 0)
                    break;
                next = U16(t, e + key);
                e += key + 2;
            }
            at = next;
        }
        const std::size_t p = page(at), end = p + pageSize;
        std::size_t e = p + 8;
        for (uint32_t i = 0, n = U16(t, p + 2); i < n; ++i) {
            if (e >= end)
                throw Unreadable(where + ": a leaf entry runs out of its page");
            if (compare(e) == 0)
                return e;
            e += entrySize(e);
        }
        return std::nullopt;
    }
};

// A link found in a topic's text: the hotspot's text and where it goes.
struct Jump {
    std::string text;
    uint32_t hash = 0;
};

struct Topic {
    uint32_t offset = 0;  // the topic offset of its header
    std::string title;
    std::vector<Jump> jumps;
};

class HelpFile {
  public:
    explicit HelpFile(Bytes image) : image_(std::move(image)) {
        if (U32(image_, 0) != 0x00035F3F || U32(image_, 12) != image_.size())
            throw Unreadable("not a help file, or not whole");
        directory_ = FileAt(U32(image_, 4), "the directory");
        WalkTopics();
    }

    static HelpFile Load(const std::string& path) {
        Bytes bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;)
                bytes.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        } else {
            throw Unreadable("cannot open " + path);
        }
        return HelpFile(std::move(bytes));
    }

    // An internal file, searched for in the directory's tree by name.
    const Bytes& Internal(const std::string& name) const {
        auto kept = files_.find(name);
        if (kept != files_.end())
            return kept->second;
        const Bytes& d = directory_;
        auto found = Tree::Find(
            d, [&](std::size_t at) { return Zstring(d, at).compare(name); },
            [&](std::size_t at) { return Zstring(d, at).size() + 1; },
            [&](std::size_t at) { return Zstring(d, at).size() + 5; }, "the directory");
        if (!found)
            throw Unreadable("no internal file " + name);
        return files_[name] = FileAt(U32(d, *found + name.size() + 1), name);
    }

    // The topic offset a context name leads to: its hash in |CONTEXT.
    std::optional<uint32_t> ContextOffset(const std::string& name) const {
        return HashOffset(Hash(name));
    }
    std::optional<uint32_t> HashOffset(uint32_t hash) const {
        const Bytes& t = Internal("|CONTEXT");
        const int32_t wanted = static_cast<int32_t>(hash);
        auto found = Tree::Find(
            t,
            [&](std::size_t at) {
                const int32_t key = static_cast<int32_t>(U32(t, at));
                return key < wanted ? -1 : key > wanted;
            },
            [](std::size_t) { return std::size_t{4}; }, [](std::size_t) { return std::size_t{8}; },
            "|CONTEXT");
        return found ? std::optional<uint32_t>(U32(t, *found + 4)) : std::nullopt;
    }

    // The topic offset of a help context number (|CTXOMAP).
    std::optional<uint32_t> NumberOffset(uint32_t number) const {
        const Bytes& m = Internal("|CTXOMAP");
        const uint32_t count = U16(m, 0);
        for (uint32_t i = 0; i < count; ++i)
            if (U32(m, 2 + 8 * i) == number)
                return U32(m, 2 + 8 * i + 4);
        return std::nullopt;
    }

    // The topic offsets of a keyword (|KWBTREE, then |KWDATA); letters
    // compare without regard to case.
    std::vector<uint32_t> KeywordOffsets(const std::string& keyword) const {
        const Bytes& t = Internal("|KWBTREE");
        const Bytes& data = Internal("|KWDATA");
        auto upper = [](int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        auto compare = [&](std::size_t at) {
            for (std::size_t i = 0;; ++i) {
                if (at + i >= t.size())
                    throw Unreadable("|KWBTREE: a keyword runs past the end");
                const int x = upper(t[at + i]);
                const int y =
                    i < keyword.size() ? upper(static_cast<unsigned char>(keyword[i])) : 0;
                if (x != y || x == 0)
                    return x < y ? -1 : x > y;
            }
        };
        auto found = Tree::Find(
            t, compare, [&](std::size_t at) { return Zstring(t, at).size() + 1; },
            [&](std::size_t at) { return Zstring(t, at).size() + 7; }, "|KWBTREE");
        std::vector<uint32_t> out;
        if (!found)
            return out;
        const std::size_t value = *found + Zstring(t, *found).size() + 1;
        const uint32_t count = U16(t, value), first = U32(t, value + 2);
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(U32(data, first + 4 * i));
        return out;
    }

    // |SYSTEM's contents record.
    uint32_t ContentsOffset() const {
        const Bytes& s = Internal("|SYSTEM");
        if (U16(s, 0) != 0x036C || U16(s, 2) <= 16)
            throw Unreadable("|SYSTEM: not a 3.1 help file");
        for (std::size_t at = 12; at + 4 <= s.size(); at += 4 + U16(s, at + 2))
            if (U16(s, at) == 3)
                return U32(s, at + 4);
        throw Unreadable("|SYSTEM names no contents topic");
    }

    const std::vector<Topic>& Topics() const { return topics_; }

    // The topic whose header has the offset; null when none has.
    const Topic* TopicAt(std::optional<uint32_t> offset) const {
        auto found = offset ? byOffset_.find(*offset) : byOffset_.end();
        return found != byOffset_.end() ? &topics_[found->second] : nullptr;
    }
    // Its title, or a text saying where the offset led instead.
    std::string TitleAt(std::optional<uint32_t> offset) const {
        if (!offset)
            return "(not found)";
        const Topic* t = TopicAt(offset);
        return t ? t->title : "(no topic begins at offset " + std::to_string(*offset) + ")";
    }

  private:
    static constexpr uint32_t kBlock = 4096, kHeader = 12, kNone = 0xFFFFFFFF;

    Bytes FileAt(uint64_t at, const std::string& name) const {
        const uint32_t reserved = U32(image_, at), used = U32(image_, at + 4);
        if (used + 9 > reserved || at + reserved > image_.size())
            throw Unreadable(name + " does not fit the help file");
        return Bytes(image_.begin() + static_cast<std::ptrdiff_t>(at + 9),
                     image_.begin() + static_cast<std::ptrdiff_t>(at + 9 + used));
    }

    // `n` bytes of |TOPIC from the link position `pos` on, the headers of
    // the blocks the link crosses left out.
    static Bytes LinkBytes(const Bytes& topic, uint32_t pos, uint32_t n) {
        uint64_t block = pos / 0x4000, in = pos % 0x4000;
        if (in < kHeader || in >= kBlock)
            throw Unreadable("|TOPIC: the link position " + std::to_string(pos) +
                             " is outside its block's text");
        Bytes out;
        while (out.size() < n) {
            const uint64_t at = block * kBlock + in;
            if (at >= topic.size())
                throw Unreadable("|TOPIC: a link runs past the end");
            out.push_back(topic[at]);
            if (++in == kBlock) {
                ++block;
                in = kHeader;
            }
        }
        return out;
    }

    // Packed numbers of a text link's settings.
    struct Settings {
        const Bytes& b;
        std::size_t at;
        uint32_t Byte() {
            if (at >= b.size())
                throw Unreadable("|TOPIC: a text link's settings run out");
            return b[at++];
        }
        uint32_t Word() {
            const uint32_t v = U16(b, at);
            at += 2;
            return v;
        }
        uint32_t Long() {
            const uint32_t v = U32(b, at);
            at += 4;
            return v;
        }
        uint32_t PackedByteOrWord() {  // compressed (unsigned) short
            const uint32_t first = Byte();
            return first & 1 ? (first | Byte() << 8) >> 1 : first >> 1;
        }
        uint32_t PackedWordOrLong() {  // compressed (unsigned) long
            const uint32_t first = Word();
            return first & 1 ? (first | Word() << 16) >> 1 : first >> 1;
        }
    };

    // The links of a text link: the commands after each string, the jumps
    // (E2, E3, E6, E7: a context hash) with the text up to the hotspot's end.
    static void ReadText(const Bytes& first, const Bytes& text, Topic& topic) {
        Settings s{first, 0};
        s.PackedWordOrLong();  // text size
        s.PackedByteOrWord();  // characters
        s.Byte();              // 0
        s.Byte();              // 0x80
        s.Word();              // paragraph id
        const uint32_t bits = s.Word();
        if (bits & 0x0001)
            s.PackedWordOrLong();
        for (uint32_t bit = 0x0002; bit <= 0x0040; bit <<= 1)
            if (bits & bit)
                s.PackedByteOrWord();  // spacing and indents
        if (bits & 0x0100) {
            s.Byte();
            s.Word();
        }
        if (bits & 0x0200)
            for (uint32_t n = s.PackedByteOrWord(); n > 0; --n)
                if (s.PackedByteOrWord() & 0x4000)
                    s.PackedByteOrWord();
        std::size_t at = 0;
        Jump* open = nullptr;
        for (;;) {
            std::string piece;
            for (; at < text.size() && text[at]; ++at)
                piece += static_cast<char>(text[at]);
            ++at;
            if (open)
                open->text += piece;
            const uint32_t command = s.Byte();
            if (command == 0xFF)
                break;
            switch (command) {
                case 0x80:
                case 0x21:
                    s.Word();
                    break;
                case 0x20:
                    s.Long();
                    break;
                case 0x81:
                case 0x82:
                case 0x83:
                case 0x8B:
                case 0x8C:
                    break;
                case 0x89:
                    open = nullptr;
                    break;
                case 0xE2:
                case 0xE3:
                case 0xE6:
                case 0xE7:
                    topic.jumps.push_back({"", s.Long()});
                    open = &topic.jumps.back();
                    break;
                default:
                    throw Unreadable("|TOPIC: text command " + std::to_string(command) + " in \"" +
                                     topic.title + "\" is not read here");
            }
        }
    }

    void WalkTopics() {
        const Bytes& topic = Internal("|TOPIC");
        const Bytes& system = Internal("|SYSTEM");
        if (U16(system, 10) != 0)
            throw Unreadable("|SYSTEM: compressed topics are not read here");
        // What each block's header must say: the last link before the
        // block, its first link, the last topic header before it.
        const std::size_t blocks = (topic.size() + kBlock - 1) / kBlock;
        std::vector<uint32_t> lastLink(blocks, kNone), firstLink(blocks, kNone),
            lastHeader(blocks, kNone);
        uint32_t previous = kNone, header = kNone, nextTopic = kNone;
        uint32_t pos = U32(topic, 4);  // block 0's first link
        uint32_t block = kNone, chars = 0;
        for (std::size_t seen = 0; pos != kNone; ++seen) {
            if (seen > topic.size())
                throw Unreadable("|TOPIC: the links go round in a circle");
            const Bytes head = LinkBytes(topic, pos, 21);
            const uint32_t size = U32(head, 0), textSize = U32(head, 4), next = U32(head, 12),
                           firstSize = U32(head, 16), type = head[20];
            if (firstSize < 21 || size < firstSize || size - firstSize != textSize)
                throw Unreadable("|TOPIC: the sizes of the link at " + std::to_string(pos) +
                                 " do not agree (or its text is compressed)");
            const Bytes link = LinkBytes(topic, pos, size);
            const Bytes first(link.begin() + 21, link.begin() + firstSize);
            const Bytes text(link.begin() + firstSize, link.end());
            if (pos / 0x4000 != block) {
                block = pos / 0x4000;
                chars = 0;
                if (block >= blocks || firstLink[block] != kNone)
                    throw Unreadable("|TOPIC: the link at " + std::to_string(pos) +
                                     " is in no block, or goes back to a block");
                firstLink[block] = pos;
                lastLink[block] = previous;
                lastHeader[block] = header;
            }
            if (U32(head, 8) != previous)
                throw Unreadable("|TOPIC: the link at " + std::to_string(pos) +
                                 " does not point back at the link before it");
            previous = pos;
            if (type == 2) {
                // The header before names this one as the next topic.
                if (header != kNone && nextTopic != pos)
                    throw Unreadable("|TOPIC: the topic header at " + std::to_string(header) +
                                     " does not lead on to the next at " + std::to_string(pos));
                header = pos;
                nextTopic = U32(first, 24);
                Topic t;
                t.offset = block * 0x8000 + chars;
                t.title = Zstring(text, 0);
                byOffset_[t.offset] = topics_.size();
                topics_.push_back(std::move(t));
            } else if (type == 0x20 || type == 0x23) {
                if (topics_.empty())
                    throw Unreadable("|TOPIC: text before the first topic");
                if (type == 0x20)
                    ReadText(first, text, topics_.back());
                chars += textSize;
            }
            pos = next;
        }
        if (nextTopic != kNone)
            throw Unreadable("|TOPIC: the last topic names a next one");
        for (std::size_t b = 0; b < blocks; ++b)
            if (firstLink[b] != kNone && (U32(topic, b * kBlock) != lastLink[b] ||
                                          U32(topic, b * kBlock + 4) != firstLink[b] ||
                                          U32(topic, b * kBlock + 8) != lastHeader[b]))
                throw Unreadable("|TOPIC: the header of block " + std::to_string(b) +
                                 " does not point at the links around it");
    }

    Bytes image_, directory_;
    std::vector<Topic> topics_;
    std::map<uint32_t, std::size_t> byOffset_;    // topic offset -> its topic
    mutable std::map<std::string, Bytes> files_;  // the internal files looked up so far
};

}  // namespace hlpindependent
