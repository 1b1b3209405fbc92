/*
 * Takes a whole help file image apart in memory and turns its internal files into maps, strings
 * and topics. The constructor checks the header and fills the name-to-offset map from the
 * directory tree; the queries then go through File, which checks bounds and hands out a copy of
 * one internal file's bytes. Tables stored as B+ trees are passed to ReadTree, while the topic
 * text is walked link by link with a small cursor over its packed settings. Nothing is cached
 * between calls, and data that fails a check here ends in a HelpError.
 */
#include "tools/helpwrite/hlpread.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "tools/helpwrite/hlpbtree.h"
#include "tools/helpwrite/hlpbytes.h"

namespace helpwrite {
namespace {

constexpr uint32_t kHelpMagic = 0x00035F3F;
constexpr uint32_t kNone = 0xFFFFFFFF;

// Stops at the first zero byte or at the end of the bytes, so an unterminated string is accepted
// and a start past the end gives an empty string.
std::string Text(const Bytes& b, std::size_t from = 0) {
    std::string s;
    for (std::size_t i = from; i < b.size() && b[i]; ++i)
        s += static_cast<char>(b[i]);
    return s;
}

// Reads packed numbers from a text link's settings, never past `end`.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    // Compares the distance left instead of advancing the pointer first, so a failed read leaves
    // the cursor where it was.
    void Need(std::ptrdiff_t n) const {
        if (end - p < n)
            throw HelpError("|TOPIC: a text link's settings run past its end");
    }
    unsigned Byte() {
        Need(1);
        return *p++;
    }
    uint32_t Word() {
        Need(2);
        const uint32_t v = GetLE16(p);
        p += 2;
        return v;
    }
    uint32_t Long() {
        Need(4);
        const uint32_t v = GetLE32(p);
        p += 4;
        return v;
    }
    // The low bit of the first byte tells the length: clear means one byte, set means a second
    // byte holds the higher part. 0x0A gives 5; 0x2D 0x01 gives 22 + 128 * 1 = 150.
    uint32_t PackedUShort() {
        const unsigned first = Byte();
        return first & 1 ? (first >> 1) + 128 * Byte() : first >> 1;
    }
    // The same scheme with 16-bit words: the words 0x0001 0x0001 give 0 + 32768 * 1 = 32768.
    uint32_t PackedULong() {
        const uint32_t first = Word();
        return first & 1 ? (first >> 1) + 32768 * Word() : first >> 1;
    }
};

}  // namespace

HelpReader::HelpReader(Bytes image) : image_(std::move(image)) {
    if (image_.size() < 16 || GetLE32(image_.data()) != kHelpMagic)
        throw HelpError("not a help file (no 0x00035F3F at its start)");
    if (GetLE32(&image_[12]) != image_.size())
        throw HelpError("the help file's size is " + std::to_string(image_.size()) +
                        ", its header says " + std::to_string(GetLE32(&image_[12])));
    // The directory has a file header like any internal file, so it is entered under a temporary
    // name to let File do the bounds checks. The name is erased afterwards and FileNames does not
    // list it.
    files_["/directory"] = GetLE32(&image_[4]);
    const Bytes directory = File("/directory");
    files_.erase("/directory");
    for (const TreeEntry& e : ReadTree(directory, "the directory")) {
        if (e.value.size() != 4)
            throw HelpError("the directory holds an entry without a file offset");
        files_[Text(e.key)] = GetLE32(e.value.data());
    }
}

HelpReader HelpReader::FromFile(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        throw HelpError("cannot open " + path);
    Bytes bytes;
    uint8_t buffer[65536];
    // A read error ends the loop just as the end of the file does; the constructor then refuses
    // the short image because its size differs from the header's.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return HelpReader(std::move(bytes));
}

std::vector<std::string> HelpReader::FileNames() const {
    std::vector<std::string> out;
    for (const auto& [name, offset] : files_)
        out.push_back(name);
    return out;
}

Bytes HelpReader::File(const std::string& name) const {
    auto found = files_.find(name);
    if (found == files_.end())
        throw HelpError("the help file has no internal file " + name);
    // Held in 64 bits so that adding a 32-bit size from the file cannot wrap round and pass the
    // check against the image's size.
    const uint64_t at = found->second;
    if (at + kFileHeader > image_.size())
        throw HelpError(name + ": its file header lies past the help file's end");
    const uint32_t reserved = GetLE32(&image_[at]);
    const uint32_t used = GetLE32(&image_[at + 4]);
    if (used + kFileHeader > reserved || at + reserved > image_.size())
        throw HelpError(name + ": its " + std::to_string(used) +
                        " bytes do not fit the space reserved or the help file");
    return Bytes(image_.begin() + static_cast<std::ptrdiff_t>(at + kFileHeader),
                 image_.begin() + static_cast<std::ptrdiff_t>(at + kFileHeader + used));
}

std::optional<Bytes> HelpReader::SystemRecord(uint16_t type) const {
    const Bytes system = File("|SYSTEM");
    // Records start after 12 bytes of fixed fields: magic, minor and major (2 each), date (4) and
    // flags (2). Fewer than four bytes left over cannot hold a record's type and size, and end the
    // search.
    for (std::size_t at = 12; at + 4 <= system.size();) {
        const uint16_t size = GetLE16(&system[at + 2]);
        if (at + 4 + size > system.size())
            throw HelpError("|SYSTEM: a record runs past its end");
        if (GetLE16(&system[at]) == type)
            return Bytes(system.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         system.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
        at += 4 + size;
    }
    return std::nullopt;
}

std::string HelpReader::Title() const {
    const std::optional<Bytes> title = SystemRecord(1);
    // A missing title is tolerated and reads as an empty string, whereas ContentsOffset throws
    // when its record is absent.
    return title ? Text(*title) : "";
}

uint32_t HelpReader::ContentsOffset() const {
    const std::optional<Bytes> contents = SystemRecord(3);
    if (!contents || contents->size() != 4)
        throw HelpError("|SYSTEM names no contents topic");
    return GetLE32(contents->data());
}

std::map<uint32_t, uint32_t> HelpReader::ContextNumbers() const {
    const Bytes map = File("|CTXOMAP");
    // The size must match exactly: three pairs need 2 + 8 * 3 = 26 bytes. This keeps the loop
    // below, which steps by whole pairs, inside the data.
    if (map.size() < 2 || map.size() != 2 + 8u * GetLE16(map.data()))
        throw HelpError("|CTXOMAP: its count does not match its size");
    std::map<uint32_t, uint32_t> out;
    for (std::size_t at = 2; at < map.size(); at += 8)
        out[GetLE32(&map[at])] = GetLE32(&map[at + 4]);
    return out;
}

std::map<uint32_t, uint32_t> HelpReader::ContextHashes() const {
    std::map<uint32_t, uint32_t> out;
    for (const TreeEntry& e : ReadTree(File("|CONTEXT"), "|CONTEXT"))
        out[GetLE32(e.key.data())] = GetLE32(e.value.data());
    return out;
}

std::map<uint32_t, std::string> HelpReader::Titles() const {
    std::map<uint32_t, std::string> out;
    for (const TreeEntry& e : ReadTree(File("|TTLBTREE"), "|TTLBTREE"))
        out[GetLE32(e.key.data())] = Text(e.value);
    return out;
}

std::map<std::string, std::vector<uint32_t>> HelpReader::Keywords() const {
    const Bytes data = File("|KWDATA");
    std::map<std::string, std::vector<uint32_t>> out;
    for (const TreeEntry& e : ReadTree(File("|KWBTREE"), "|KWBTREE")) {
        const uint16_t count = GetLE16(e.value.data());
        const uint32_t at = GetLE32(&e.value[2]);
        if (at + 4ull * count > data.size())
            throw HelpError("|KWDATA: the offsets of \"" + Text(e.key) + "\" lie past its end");
        // Offsets are appended, so a keyword met in two entries keeps the offsets of both.
        auto& offsets = out[Text(e.key)];
        for (uint16_t i = 0; i < count; ++i)
            offsets.push_back(GetLE32(&data[at + 4u * i]));
    }
    return out;
}

std::vector<ReadTopic> HelpReader::Topics() const {
    const Bytes topic = File("|TOPIC");
    std::vector<ReadTopic> out;
    // The second position in the first block's header is that block's first link. A |TOPIC shorter
    // than one block yields no topics.
    uint32_t position = topic.size() >= kBlockSize ? GetLE32(&topic[4]) : kNone;
    uint32_t chars = 0, block = 0;
    for (uint32_t seen = 0; position != kNone && position != 0; ++seen) {
        const uint32_t b = position / kPositionBlock, within = position % kPositionBlock;
        // A link cannot start inside the block header or beyond the block's real 4096 bytes,
        // although positions count 16K a block. The bound on links seen ends a chain that loops
        // back on itself.
        if (within < kBlockHeader || within >= kBlockSize || seen > topic.size())
            throw HelpError("|TOPIC: a link points at " + std::to_string(position));
        // Position 0x400C is block 1, offset 12, and so byte 4096 + 12 = 4108 of the file.
        const uint64_t at = uint64_t{b} * kBlockSize + within;
        if (at + 21 > topic.size())
            throw HelpError("|TOPIC: the link at " + std::to_string(position) +
                            " lies past its end");
        const uint8_t* link = &topic[at];
        const uint32_t size = GetLE32(link), size2 = GetLE32(link + 4), size1 = GetLE32(link + 16);
        // size1 covers the link's 21 fixed bytes plus its settings, size2 the text after them, and
        // size both. Checking size1 against size first keeps the subtraction from wrapping.
        if (size1 < 21 || size1 > size || at + size > topic.size() || size - size1 != size2)
            throw HelpError("|TOPIC: the sizes of the link at " + std::to_string(position) +
                            " do not fit");
        // Topic offsets count characters from the start of their block, so the count restarts
        // whenever the chain enters another one.
        if (b != block) {
            block = b;
            chars = 0;
        }
        const Bytes text(link + size1, link + size);
        if (link[20] == 2) {
            ReadTopic t;
            // With 150 characters of text before it in block 1, a topic gets 0x8000 + 150 = 32918.
            // Header links add nothing to the count.
            t.offset = block * kOffsetBlock + chars;
            t.title = Text(text);
            out.push_back(std::move(t));
        } else if (link[20] == 0x20) {
            if (out.empty())
                throw HelpError("|TOPIC: text before the first topic header");
            Cursor c{link + 21, link + size1};
            c.PackedULong();
            chars += c.PackedUShort();
            c.Byte();
            c.Byte();
            c.Word();
            const uint32_t settings = c.Word();
            // An unknown bit is refused because a field it brought along would be taken for text
            // commands.
            if (settings & ~0x0004u)
                throw HelpError("|TOPIC: paragraph settings this reader does not know");
            if (settings)
                c.PackedUShort();  // the space below
            std::string paragraph;
            std::size_t s = 0;
            // The text is a row of zero-terminated pieces with one command after each. "See ",
            // "Setup", "." with the commands 0xE3, 0x89, 0xFF give the paragraph "See Setup." and
            // one jump. Each pass consumes at least a byte of settings, so without a 0xFF the
            // cursor throws instead of looping forever.
            for (unsigned command = 0; command != 0xFF;) {
                const std::string piece = Text(text, s);
                paragraph += piece;
                s += piece.size() + 1;
                command = c.Byte();
                // 0x80 carries a two-byte operand and 0xE3 a four-byte context hash; both must be
                // consumed, or the next command would be read from the middle of an operand.
                if (command == 0x80)
                    c.Word();
                else if (command == 0xE3)
                    out.back().jumps.push_back(c.Long());
                else if (command != 0x82 && command != 0x89 && command != 0xFF)
                    throw HelpError("|TOPIC: text command " + std::to_string(command) +
                                    " this reader does not know");
            }
            out.back().paragraphs.push_back(paragraph);
        }
        position = GetLE32(link + 12);
    }
    return out;
}

}  // namespace helpwrite
