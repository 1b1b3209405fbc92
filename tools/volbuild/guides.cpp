/*
 * Builds guide, title screen, disc description and help index files in memory, plus the escape
 * sequences for links inside cooked text. The functions keep no shared state. Offsets come from
 * the size of the buffer at the moment a piece is appended, so the order of the appends is the
 * file layout. Input that breaks a checked limit ends in a BuildError instead of a truncated
 * field.
 */
#include "tools/volbuild/guides.h"

namespace volbuild {

namespace {

constexpr uint32_t kHeader = 64;
// 40 bytes of text, u16 topic count, u16 zero, u32 offset of the topic list.
constexpr uint32_t kKeywordRecord = 48;

}  // namespace

// Lays out header, index, topics, keyword records and topic lists in that order. Index slot 0
// belongs to the keyword records, so topic t takes slot t + 1 and the header's count is one more
// than the topics.
Bytes GeneralGuideImage(const GeneralGuideSpec& spec) {
    const uint32_t n = static_cast<uint32_t>(spec.topics.size()) + 1;
    Bytes b = ToBytes("VXGG");
    PutLE16(b, 0);
    PutLE32(b, n);
    b.resize(kHeader, 0);
    const size_t index = b.size();
    // Reserved as zeros now and patched once the offsets are known; the last two bytes of a slot
    // stay zero.
    b.resize(index + 8 * size_t{n}, 0);
    for (size_t t = 0; t < spec.topics.size(); ++t) {
        const GuideTopic& topic = spec.topics[t];
        // Five u16 fields and the zero after the title make the 11; a 5-byte title gives a head of
        // 16, where the text starts.
        const size_t head = 11 + topic.title.size();
        const size_t length = head + topic.text.size();
        if (length > 0xFFFF)
            throw BuildError("guide topic too long: " + topic.title);
        // Must run before the topic's first byte is appended, as the current size is its offset.
        SetLE32(b, index + 8 * (t + 1), static_cast<uint32_t>(b.size()));
        SetLE16(b, index + 8 * (t + 1) + 4, static_cast<unsigned>(length));
        PutLE16(b, static_cast<unsigned>(head));
        PutLE16(b, 0);
        PutLE16(b, 0);
        PutLE16(b, topic.level);
        PutLE16(b, topic.typeCode);
        PutText(b, topic.title);
        PutU8(b, 0);
        PutBytes(b, topic.text);
    }
    // Zero places the records right after the topics; a larger offset leaves a zero-filled gap.
    uint32_t records = spec.keywordOffset ? spec.keywordOffset : static_cast<uint32_t>(b.size());
    if (records < b.size())
        throw BuildError("keyword records would overlap the topics");
    b.resize(records, 0);
    SetLE32(b, index, records);
    // The lists follow the last record: with records at 200 and two keywords they start at 296,
    // and a first list of three topics puts the second at 302.
    uint32_t lists = records + kKeywordRecord * static_cast<uint32_t>(spec.keywords.size());
    for (const auto& k : spec.keywords) {
        if (k.text.size() > 40)
            throw BuildError("keyword longer than 40 bytes: " + k.text);
        // A keyword of exactly 40 bytes fills the field and has no zero after it.
        Bytes text = ToBytes(k.text);
        text.resize(40, 0);
        PutBytes(b, text);
        PutLE16(b, static_cast<unsigned>(k.topics.size()));
        PutLE16(b, 0);
        PutLE32(b, lists);
        lists += 2 * static_cast<uint32_t>(k.topics.size());
    }
    // Same keyword order as the records, or the offsets stored there would point at the wrong
    // lists.
    for (const auto& k : spec.keywords)
        for (uint16_t t : k.topics)
            PutLE16(b, t + 2u);
    return b;
}

Bytes GuideTopicLink(uint32_t value, const std::string& text) {
    const std::string esc = "\x1b";
    return ToBytes(esc + "\xf0" + esc + "L" + esc + "x" + std::to_string(value) + esc + "P" + esc +
                   "\xff" + text + esc + "\xf0" + esc + "l" + esc + "\xff");
}

Bytes CookedGraphicLink(const std::string& code, uint32_t graphic, const std::string& text) {
    // Kept apart from the letters after it: in one literal, "\x1bD" would take the D as another
    // hex digit.
    const std::string esc = "\x1b";
    return ToBytes(esc + "\xf0" + esc + "L" + esc + "D" + code + esc + "G" +
                   std::to_string(graphic) + esc + "P" + esc + "\xff" + text + esc + "\xf0" + esc +
                   "l" + esc + "\xff");
}

Bytes HeaderedTitleScreen(const Bytes& cooked) {
    Bytes b = ToBytes("VXTS");
    b.resize(kHeader, 0);
    PutBytes(b, cooked);
    return b;
}

// Appends to the caller's descriptions and returns an 8-byte header followed by a big-endian
// offset and length for each field.
Bytes MacFieldOffsets(const std::vector<MacField>& fields, Bytes* descriptions) {
    Bytes mfo = ToBytes("MFO");
    mfo.resize(8, 0);
    Bytes& mfd = *descriptions;
    for (const auto& f : fields) {
        if (f.code.size() != 2)
            throw BuildError("a Mac field code has two characters: " + f.code);
        const size_t at = mfd.size();
        PutText(mfd, "Field:  ");
        if (f.boldCode)
            PutU8(mfd, 0xF5);
        PutText(mfd, f.code);
        // The label and code take 10 bytes, or 11 with the 0xF5 mark; padding to 14 starts the
        // name in the same column either way.
        while (mfd.size() < at + 14)
            PutU8(mfd, ' ');
        PutText(mfd, f.name);
        PutText(mfd, "\r\n");
        PutText(mfd, f.description);
        if (mfd.size() > 0xFFFF || mfd.size() - at > 0xFFFF)
            throw BuildError("Mac field descriptions beyond 64 KB");
        PutBE16(mfo, static_cast<unsigned>(at));
        PutBE16(mfo, static_cast<unsigned>(mfd.size() - at));
    }
    return mfo;
}

std::map<std::string, Bytes> MacGuideFiles(const MacGuideSpec& spec) {
    if (spec.prefix.empty() || spec.prefix.size() > 4)
        throw BuildError("a Mac guide prefix has 1-4 characters");
    std::map<std::string, Bytes> files;
    const std::string prefix = AsciiUpper(spec.prefix);
    for (const auto& [ext, text] : spec.topics)
        files[prefix + "." + AsciiUpper(ext)] = text;
    // Written after the topics, so these two replace topics with the extensions MFO or MFD.
    if (spec.writeFieldFiles) {
        Bytes mfd;
        files[prefix + ".MFO"] = MacFieldOffsets(spec.fields, &mfd);
        files[prefix + ".MFD"] = std::move(mfd);
    }
    return files;
}

Bytes DiscDescription(const std::string& volumeTitle, uint32_t count,
                      const std::map<uint32_t, std::pair<std::string, std::string>>& entries,
                      bool crOnly) {
    std::vector<std::string> lines;
    auto set = [&lines](uint64_t line, const std::string& text) {
        if (line > 10000)
            throw BuildError("disc description line out of reach");
        // Lines skipped over come out empty, which keeps later ones at their positions.
        if (lines.size() <= line)
            lines.resize(line + 1);
        lines[line] = text;
    };
    if (count == 1) {
        auto it = entries.find(0);
        if (it != entries.end()) {
            set(0, it->second.first);
            set(1, it->second.second);
        }
    } else {
        set(0, volumeTitle);
        for (uint32_t n = 0; n < count; ++n)
            set(2 * uint64_t{count}, "");  // every title line exists
        for (const auto& [n, entry] : entries) {
            set(n + 1, entry.first);
            set(uint64_t{count} + n + 1, entry.second);
        }
    }
    Bytes b;
    for (const auto& line : lines) {
        PutText(b, line);
        PutText(b, crOnly ? "\r" : "\r\n");
    }
    return b;
}

TextIndexHelp TextIndexHelpFiles(const std::vector<TextIndexTopic>& topics, uint32_t firstOffset) {
    TextIndexHelp out;
    // The filler counts towards the offsets: after 100 spaces a 20-byte first topic is listed as
    // 100, 20 and the next starts at 120.
    out.document.assign(firstOffset, ' ');
    for (const auto& t : topics) {
        const size_t offset = out.document.size();
        PutText(out.document, t.text);
        out.index += t.name + ", " + std::to_string(t.number) + ", " + std::to_string(offset) +
                     ", " + std::to_string(t.text.size()) + "\r\n";
    }
    return out;
}

}  // namespace volbuild
