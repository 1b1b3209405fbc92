/*
 * Turns a HelpSpec into the bytes of a help file and saves them. WriteHelpFile checks names and
 * numbers, makes a LinkImage for each topic header, title and paragraph, and lets Place settle
 * where each one goes; only then can FillTopicHeaders and TopicFile write positions. The topic
 * offsets from Place tie the parts together: the system, context, number, title and keyword files
 * refer to topics by them. FileSystem joins the internal files and adds the directory tree. Bad
 * input throws HelpError before SaveHelpFile opens the output.
 */
#include "tools/helpwrite/hlpfile.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "tools/helpwrite/hlpbtree.h"
#include "tools/helpwrite/hlpbytes.h"

namespace helpwrite {
namespace {

constexpr uint32_t kHelpMagic = 0x00035F3F;
constexpr uint8_t kFileFlags = 4;
constexpr uint16_t kSystemMagic = 0x036C;
constexpr uint16_t kSystemMinor = 21;  // WinHelp 3.1
constexpr uint16_t kSystemMajor = 1;
constexpr uint16_t kSystemTitle = 1;
constexpr uint16_t kSystemContents = 3;

// Marks an absent position in links and headers; TopicFile also uses it for a block it has not met
// yet.
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint8_t kLinkTopicHeader = 2;
constexpr uint8_t kLinkText = 0x20;
// Five 32-bit numbers and the type byte, as TopicFile writes them.
constexpr uint32_t kLinkHeaderSize = 21;
// Seven 32-bit numbers, written by FillTopicHeaders; adding one there means changing this size
// too.
constexpr uint32_t kTopicHeaderSize = 28;

// Text formatting commands of a text link.
constexpr uint8_t kCmdFont = 0x80;
constexpr uint8_t kCmdEndParagraph = 0x82;
constexpr uint8_t kCmdEndHotspot = 0x89;
constexpr uint8_t kCmdJump = 0xE3;  // followed by the target's context hash
constexpr uint8_t kCmdEnd = 0xFF;

// Paragraph settings: space below each paragraph, in half points.
constexpr uint16_t kSpacingBelow = 0x0004;
constexpr int kParagraphGap = 12;

// Font numbers are positions in the descriptor list, so they must follow the order in which
// FontFile writes it.
constexpr uint16_t kFontText = 0;
constexpr uint16_t kFontTitle = 1;

// ---- |TOPIC --------------------------------------------------------------------------------

// One link of |TOPIC before it is placed: the bytes after the 21-byte link
// header (LinkData1) and its text (LinkData2).
struct LinkImage {
    uint8_t type = 0;
    Bytes data1, data2;
    uint32_t Size() const {
        return kLinkHeaderSize + static_cast<uint32_t>(data1.size() + data2.size());
    }
};

// The text link of one paragraph: the text's strings in LinkData2, and in
// LinkData1 the paragraph's settings and the commands between the strings:
// each command comes after one string (empty where two commands meet).
LinkImage TextLink(const Paragraph& paragraph, uint16_t font,
                   const std::map<std::string, uint32_t>& hashes) {
    Bytes commands, text;
    std::string pending;
    // Flushes the text gathered so far as one string, then adds the code, so strings and commands
    // stay paired one to one. "See " followed by "Setup" as a link gives the strings "", "See ",
    // "Setup", "", "" beside the commands 80, E3, 89, 82, FF.
    auto command = [&](uint8_t code) {
        PutBytes(text, TextValue(pending));
        pending.clear();
        PutU8(commands, code);
    };
    command(kCmdFont);
    PutLE16(commands, font);
    for (const Run& run : paragraph.runs) {
        if (run.target.empty()) {
            pending += run.text;
            continue;
        }
        auto found = hashes.find(run.target);
        // The lookup is by exact spelling: a link to "setup" fails when the topic's name is
        // "Setup", though both hash alike.
        if (found == hashes.end())
            throw HelpError("a link names the context \"" + run.target + "\", which no topic has");
        command(kCmdJump);
        PutLE32(commands, found->second);
        pending = run.text;
        command(kCmdEndHotspot);
    }
    command(kCmdEndParagraph);
    command(kCmdEnd);

    LinkImage link;
    link.type = kLinkText;
    // The same count is stored in two packings. 200 becomes the word 400 in the first, and the
    // bytes 145 and 1 in the second (200 is 72 + 128, and 72 * 2 + 1 is 145). The block limit in
    // Place keeps it within the range of both.
    const uint32_t chars = static_cast<uint32_t>(text.size());
    PutCompressedULong(link.data1, chars);   // the text's size
    PutCompressedUShort(link.data1, chars);  // the characters the topic offsets count
    PutU8(link.data1, 0);
    PutU8(link.data1, 0x80);
    PutLE16(link.data1, 0);  // paragraph id
    PutLE16(link.data1, kSpacingBelow);
    // 12 fits the one-byte form: (12 + 64) * 2 = 152.
    PutCompressedShort(link.data1, kParagraphGap);
    PutBytes(link.data1, commands);
    link.data2 = std::move(text);
    return link;
}

// Where a link was placed.
struct Placed {
    uint32_t position = 0;  // block * kPositionBlock + 12 + offset
    uint32_t block = 0;
    uint32_t offset = 0;  // in the block, after its header
};

// links, placed and offsets share the topic index, and links[t][i] sits at placed[t][i]. Place
// fills everything but links.
struct TopicLayout {
    std::vector<std::vector<LinkImage>> links;  // per topic: its header link, then text
    std::vector<std::vector<Placed>> placed;
    std::vector<uint32_t> offsets;  // topic offsets
    uint32_t blocks = 0;
};

// Places every link: in order, each in the block that still has room for
// it whole; counts the characters before each topic in its block.
void Place(TopicLayout& layout) {
    // offset counts link bytes and chars counts text bytes, both from the start of the current
    // block. They drift apart because link headers, settings and topic titles in header links add
    // nothing to chars.
    uint32_t block = 0, offset = 0, chars = 0;
    layout.placed.assign(layout.links.size(), {});
    layout.offsets.assign(layout.links.size(), 0);
    for (std::size_t t = 0; t < layout.links.size(); ++t) {
        for (const LinkImage& link : layout.links[t]) {
            // Such a link would not fit even an empty block. The message takes the title from the
            // topic's header link, less the last byte of the stored string.
            if (link.Size() > kBlockData)
                throw HelpError("a paragraph of \"" +
                                std::string(layout.links[t][0].data2.begin(),
                                            layout.links[t][0].data2.end() - 1) +
                                "\" is too long for one text block: split it");
            // The rest of the old block stays unused, and both counts start again with the new
            // one.
            if (offset + link.Size() > kBlockData) {
                ++block;
                offset = 0;
                chars = 0;
            }
            // A topic's offset is where its header link falls: in block 1 after 300 bytes of text
            // it is 32768 + 300 = 33068. Text links alone move chars on.
            if (link.type == kLinkTopicHeader)
                layout.offsets[t] = block * kOffsetBlock + chars;
            else
                chars += static_cast<uint32_t>(link.data2.size());
            // A position counts link bytes in smaller block units than a topic offset does: offset
            // 500 in block 1 gives 16384 + 12 + 500 = 16896.
            layout.placed[t].push_back(
                {block * kPositionBlock + kBlockHeader + offset, block, offset});
            offset += link.Size();
        }
    }
    layout.blocks = block + 1;
}

LinkImage TopicHeaderLink(const Topic& topic) {
    LinkImage link;
    link.type = kLinkTopicHeader;
    // The zeros give the link its final size, which Place relies on before the real values are
    // known.
    link.data1.assign(kTopicHeaderSize, 0);  // filled once placed
    link.data2 = TextValue(topic.title);
    return link;
}

void FillTopicHeaders(TopicLayout& layout) {
    for (std::size_t t = 0; t < layout.links.size(); ++t) {
        // Summed before the clear below, which would make the header link 28 bytes short. Place
        // must have run already, as the values that follow are positions.
        uint32_t size = 0;
        for (const LinkImage& link : layout.links[t])
            size += link.Size();
        Bytes& h = layout.links[t][0].data1;
        h.clear();
        PutLE32(h, size);
        PutLE32(h, kNone);  // no browse sequence
        PutLE32(h, kNone);
        PutLE32(h, static_cast<uint32_t>(t));
        PutLE32(h, kNone);  // no non-scrolling region
        // WriteHelpFile gives each topic a title paragraph, so link 1 exists there; a topic with a
        // header alone would point at itself.
        PutLE32(h, layout.placed[t].size() > 1 ? layout.placed[t][1].position
                                               : layout.placed[t][0].position);
        PutLE32(h, t + 1 < layout.links.size() ? layout.placed[t + 1][0].position : kNone);
    }
}

Bytes TopicFile(const TopicLayout& layout) {
    Bytes out(static_cast<std::size_t>(layout.blocks) * kBlockSize, 0);
    // Each block's header: the last link of the blocks before, its first
    // link, the last topic header of the blocks before.
    std::vector<uint32_t> lastLink(layout.blocks, kNone), firstLink(layout.blocks, kNone),
        lastHeader(layout.blocks, kNone);
    uint32_t previous = kNone, header = kNone;
    // One flat list across the topics, so that each link can name its neighbours even where a
    // topic ends.
    std::vector<const LinkImage*> order;
    std::vector<Placed> where;
    for (std::size_t t = 0; t < layout.links.size(); ++t)
        for (std::size_t i = 0; i < layout.links[t].size(); ++i) {
            order.push_back(&layout.links[t][i]);
            where.push_back(layout.placed[t][i]);
        }
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Placed& p = where[i];
        // Runs once per block, at its first link, and before previous and header move on, so both
        // still point into earlier blocks. In block 0 they are kNone. Place starts a block only to
        // put a link in it, so no block is left out.
        if (firstLink[p.block] == kNone) {
            firstLink[p.block] = p.position;
            lastLink[p.block] = previous;
            lastHeader[p.block] = header;
        }
        Bytes link;
        const LinkImage& image = *order[i];
        PutLE32(link, image.Size());
        PutLE32(link, static_cast<uint32_t>(image.data2.size()));
        PutLE32(link, previous);
        PutLE32(link, i + 1 < order.size() ? where[i + 1].position : kNone);
        // Where the text begins within the link: 21 + 28 = 49 for a topic header.
        PutLE32(link, kLinkHeaderSize + static_cast<uint32_t>(image.data1.size()));
        PutU8(link, image.type);
        PutBytes(link, image.data1);
        PutBytes(link, image.data2);
        // Stays inside the block because Place allowed for image.Size(), which has to equal the
        // bytes built here.
        std::copy(link.begin(), link.end(),
                  out.begin() + p.block * kBlockSize + kBlockHeader + p.offset);
        previous = p.position;
        if (image.type == kLinkTopicHeader)
            header = p.position;
    }
    for (uint32_t b = 0; b < layout.blocks; ++b) {
        SetLE32(out, b * kBlockSize, lastLink[b]);
        SetLE32(out, b * kBlockSize + 4, firstLink[b]);
        SetLE32(out, b * kBlockSize + 8, lastHeader[b]);
    }
    return out;
}

// ---- the other internal files ----------------------------------------------------------------

Bytes SystemFile(const HelpSpec& spec, uint32_t contents) {
    Bytes out;
    PutLE16(out, kSystemMagic);
    PutLE16(out, kSystemMinor);
    PutLE16(out, kSystemMajor);
    PutLE32(out, 0);  // date: none, so that a build writes the same bytes
    PutLE16(out, 0);  // not compressed, 4096-byte blocks
    auto record = [&](uint16_t type, const Bytes& data) {
        PutLE16(out, type);
        PutLE16(out, static_cast<uint16_t>(data.size()));
        PutBytes(out, data);
    };
    record(kSystemTitle, TextValue(spec.title));
    Bytes start;
    PutLE32(start, contents);
    record(kSystemContents, start);
    return out;
}

// One face name, two descriptors: the text and the titles (old descriptors,
// sizes in half points).
Bytes FontFile() {
    constexpr uint16_t kFaceChars = 20;
    const char face[] = "Arial";
    Bytes out;
    PutLE16(out, 1);
    PutLE16(out, 2);
    // Four 16-bit numbers take 8 bytes, so the face names start at 8 and the descriptors at 28.
    PutLE16(out, 8);
    PutLE16(out, 8 + kFaceChars);
    Bytes name(kFaceChars, 0);
    std::copy(face, face + sizeof face - 1, name.begin());
    PutBytes(out, name);
    auto descriptor = [&](uint8_t attributes, uint8_t halfPoints) {
        PutU8(out, attributes);
        PutU8(out, halfPoints);
        PutU8(out, 3);  // family: swiss
        PutLE16(out, 0);
        PutU8(out, 0);  // black on white
        PutU8(out, 0);
        PutU8(out, 0);
        PutU8(out, 0xFF);
        PutU8(out, 0xFF);
        PutU8(out, 0xFF);
    };
    descriptor(0, 20);  // kFontText: 10 points
    descriptor(1, 28);  // kFontTitle: 14 points, bold
    return out;
}

// A tree entry gives a keyword's topic count and the byte position of its topic offsets in data;
// map lists the first entry and page of each leaf of the tree.
struct KeywordFiles {
    Bytes tree, data, map;
};

// Keywords in WinHelp's order (letters without regard to case); a keyword
// given in two spellings is one keyword.
KeywordFiles Keywords(const HelpSpec& spec, const std::vector<uint32_t>& offsets) {
    std::map<std::string, std::pair<std::string, std::vector<uint32_t>>> byKey;
    for (std::size_t t = 0; t < spec.topics.size(); ++t)
        for (const std::string& k : spec.topics[t].keywords) {
            if (k.empty())
                continue;
            // "Print" and "print" meet under "PRINT", and the spelling met first is the one
            // stored. The map's order by upper-case key is the order the tree needs, so the
            // entries are not sorted again.
            auto& entry = byKey[AsciiUpper(k)];
            if (entry.first.empty())
                entry.first = k;
            // A topic that lists a keyword twice, or in two spellings, is entered once.
            if (std::find(entry.second.begin(), entry.second.end(), offsets[t]) ==
                entry.second.end())
                entry.second.push_back(offsets[t]);
        }
    KeywordFiles out;
    std::vector<TreeEntry> entries;
    for (const auto& [key, entry] : byKey) {
        TreeEntry e;
        e.key = TextValue(entry.first);
        PutLE16(e.value, static_cast<uint16_t>(entry.second.size()));
        // Taken before this keyword's offsets are added, so it points at the first of them: after
        // a keyword with two topics, the next one starts at byte 8.
        PutLE32(e.value, static_cast<uint32_t>(out.data.size()));
        for (uint32_t offset : entry.second)
            PutLE32(out.data, offset);
        entries.push_back(std::move(e));
    }
    TreeImage tree = BuildTree(entries, kTreePage, false, "F24");
    out.tree = std::move(tree.bytes);
    for (const auto& [first, page] : tree.leaves) {
        PutLE32(out.map, first);
        PutLE16(out.map, page);
    }
    return out;
}

// The internal files behind the help file header, the directory last.
Bytes FileSystem(const std::map<std::string, Bytes>& files) {
    // Room for the file header, which is filled in last, when the directory's start and the total
    // size are known.
    Bytes out(16, 0);
    std::vector<TreeEntry> directory;
    for (const auto& [name, bytes] : files) {  // in byte order, as the directory keeps them
        TreeEntry e;
        e.key = TextValue(name);
        // Points at the internal file's 9-byte header, not at its contents; the first file is
        // therefore at 16.
        PutLE32(e.value, static_cast<uint32_t>(out.size()));
        directory.push_back(std::move(e));
        PutLE32(out, static_cast<uint32_t>(bytes.size() + kFileHeader));
        PutLE32(out, static_cast<uint32_t>(bytes.size()));
        PutU8(out, kFileFlags);
        PutBytes(out, bytes);
    }
    // The file header alone leads to the directory, which has no entry for itself.
    const uint32_t directoryStart = static_cast<uint32_t>(out.size());
    TreeImage tree = BuildTree(directory, kDirectoryPage, true, "z4");
    PutLE32(out, static_cast<uint32_t>(tree.bytes.size() + kFileHeader));
    PutLE32(out, static_cast<uint32_t>(tree.bytes.size()));
    PutU8(out, kFileFlags);
    PutBytes(out, tree.bytes);
    SetLE32(out, 0, kHelpMagic);
    SetLE32(out, 4, directoryStart);
    SetLE32(out, 8, kNone);
    SetLE32(out, 12, static_cast<uint32_t>(out.size()));
    return out;
}

}  // namespace

// Letters count the same in either case, and the empty name gives 1, as the name "1" does. Other
// characters than those below are refused.
uint32_t ContextHash(const std::string& name) {
    if (name.empty())
        return 1;
    uint32_t hash = 0;
    for (char c : name) {
        uint32_t value;
        if (c >= '1' && c <= '9')
            value = static_cast<uint32_t>(c - '0');
        else if (c == '0')
            value = 10;
        else if (c >= 'A' && c <= 'Z')
            value = 0x11 + static_cast<uint32_t>(c - 'A');
        else if (c >= 'a' && c <= 'z')
            value = 0x11 + static_cast<uint32_t>(c - 'a');
        else if (c == '_')
            value = 0x0D;
        else if (c == '.')
            value = 0x0C;
        else
            throw HelpError("the context name \"" + name +
                            "\" may only hold letters, digits, \"_\" and \".\"");
        // Unsigned arithmetic, so long names wrap modulo 2^32. "A1" gives 17, then 17 * 43 + 1 =
        // 732.
        hash = hash * 43 + value;
    }
    return hash;
}

Bytes WriteHelpFile(const HelpSpec& spec) {
    if (spec.topics.empty())
        throw HelpError("a help file needs a topic");
    if (spec.contents >= spec.topics.size())
        throw HelpError("the contents topic is not among the topics");
    // Context names and numbers, each once.
    std::map<std::string, uint32_t> hashes;
    // Keyed by hash, so it catches a repeated name as well as two names that only differ in case;
    // either would put one key into the context tree twice.
    std::map<uint32_t, std::string> hashNames;
    std::map<uint32_t, std::size_t> numbers;
    for (std::size_t t = 0; t < spec.topics.size(); ++t) {
        const Topic& topic = spec.topics[t];
        if (topic.title.empty())
            throw HelpError("topic " + std::to_string(t + 1) + " has no title");
        for (const std::string& name : topic.names) {
            const uint32_t hash = ContextHash(name);
            auto [at, added] = hashNames.emplace(hash, name);
            if (!added)
                throw HelpError(
                    "the context names \"" + at->second + "\" and \"" + name +
                    (at->second == name ? "\" are the same" : "\" hash alike: rename one"));
            hashes[name] = hash;
        }
        // A number listed twice in one topic is refused as well.
        for (uint32_t number : topic.numbers)
            if (!numbers.emplace(number, t).second)
                throw HelpError("the help context " + std::to_string(number) +
                                " belongs to two topics");
    }
    // Two passes: links are placed before the topic headers know where the
    // next topic starts; their sizes do not change.
    TopicLayout layout;
    // The names of all topics are in hashes by now, so a link may point to a later topic. The
    // title is stored twice: in the header link, and as the first paragraph, in the title font.
    for (const Topic& topic : spec.topics) {
        std::vector<LinkImage> links;
        links.push_back(TopicHeaderLink(topic));
        links.push_back(TextLink({{{topic.title, ""}}}, kFontTitle, hashes));
        for (const Paragraph& p : topic.paragraphs)
            links.push_back(TextLink(p, kFontText, hashes));
        layout.links.push_back(std::move(links));
    }
    Place(layout);
    FillTopicHeaders(layout);

    std::map<std::string, Bytes> files;
    files["|SYSTEM"] = SystemFile(spec, layout.offsets[spec.contents]);
    files["|TOPIC"] = TopicFile(layout);
    files["|FONT"] = FontFile();

    std::vector<TreeEntry> contexts;
    // BuildTree keeps the order it is given and L keys compare signed, so a hash of 0x80000000 or
    // more, negative as int32_t, has to come before the small ones.
    std::vector<std::pair<int32_t, uint32_t>> byHash;  // signed order, as WinHelp compares
    for (std::size_t t = 0; t < spec.topics.size(); ++t)
        for (const std::string& name : spec.topics[t].names)
            byHash.emplace_back(static_cast<int32_t>(hashes[name]), layout.offsets[t]);
    std::sort(byHash.begin(), byHash.end());
    for (const auto& [hash, offset] : byHash) {
        TreeEntry e;
        PutLE32(e.key, static_cast<uint32_t>(hash));
        PutLE32(e.value, offset);
        contexts.push_back(std::move(e));
    }
    files["|CONTEXT"] = BuildTree(contexts, kTreePage, false, "L4").bytes;

    Bytes map;
    PutLE16(map, static_cast<uint16_t>(numbers.size()));
    // The map yields the numbers in ascending order, whatever order the topics gave them in.
    for (const auto& [number, topic] : numbers) {
        PutLE32(map, number);
        PutLE32(map, layout.offsets[topic]);
    }
    files["|CTXOMAP"] = std::move(map);

    // No sort is needed: every topic has title text that moves the count on, or a new block does,
    // so offsets rise from topic to topic.
    std::vector<TreeEntry> titles;
    for (std::size_t t = 0; t < spec.topics.size(); ++t) {
        TreeEntry e;
        PutLE32(e.key, layout.offsets[t]);
        e.value = TextValue(spec.topics[t].title);
        titles.push_back(std::move(e));
    }
    files["|TTLBTREE"] = BuildTree(titles, kTreePage, false, "Lz").bytes;

    KeywordFiles keywords = Keywords(spec, layout.offsets);
    files["|KWBTREE"] = std::move(keywords.tree);
    files["|KWDATA"] = std::move(keywords.data);
    files["|KWMAP"] = std::move(keywords.map);
    return FileSystem(files);
}

void SaveHelpFile(const HelpSpec& spec, const std::string& path) {
    // Built in full before the file is opened, so an error in the spec leaves an existing file at
    // path as it was.
    const Bytes bytes = WriteHelpFile(spec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw HelpError("cannot create " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also reports errors from data still buffered.
    if (std::fclose(f) != 0 || !written)
        throw HelpError("cannot write " + path);
}

}  // namespace helpwrite
