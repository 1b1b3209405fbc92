/*
 * Writes a configuration in its two stored forms and puts bytes on disk. The text writer appends
 * CRLF-ended lines to one growing string in call order, so a section head has to be added before
 * its items. The feature file gathers values in a map sorted by upper-cased tag and lays out its
 * image from that map only on request, so the order in which different tags are set does not
 * change the bytes. A rejected tag, name or value throws before either store changes.
 */
#include "tools/volbuild/tagfile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace volbuild {

namespace {
constexpr size_t kMaxTagChars = 79;
constexpr size_t kMaxLogicalLine = 12000;

void CheckTag(std::string_view tag) {
    if (tag.empty() || tag.size() > kMaxTagChars)
        throw BuildError("tag file: tag length must be 1-79: '" + std::string(tag) + "'");
    for (unsigned char c : tag)
        if (c <= ' ' || c == '=' || c == '[' || c >= 127 || c == '"')
            throw BuildError("tag file: unusable character in tag '" + std::string(tag) + "'");
}
}  // namespace

std::string QuoteTagValue(std::string_view value) {
    std::string out = "\"";
    for (unsigned char c : value) {
        // Slash and star are escaped singly, so no comment mark can form across neighbouring
        // bytes: "a/b" becomes "a\057b".
        bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '/' && c != '*';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Three fixed digits keep a digit that follows out of the escape: byte 1 then '2'
            // gives \0012.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    out += '"';
    return out;
}

void TagFileWriter::Comment(std::string_view text) {
    std::string t(text);
    // Each pass breaks one closing mark and creates none, so the loop ends.
    for (size_t p; (p = t.find("*/")) != std::string::npos;)
        t.replace(p, 2, "* /");
    text_ += "/* " + t + " */\r\n";
}

void TagFileWriter::Section(std::string_view name) {
    if (name.size() > kMaxTagChars)
        throw BuildError("tag file: section name too long");
    text_ += "[" + std::string(name) + "]\r\n";
}

void TagFileWriter::Item(std::string_view tag, std::string_view value) {
    CheckTag(tag);
    std::string line = std::string(tag) + " = " + QuoteTagValue(value);
    // Measured after escaping, where one byte can take four characters.
    if (line.size() > kMaxLogicalLine)
        throw BuildError("tag file: line too long for " + std::string(tag));
    text_ += line + "\r\n";
}

void TagFileWriter::ItemWithoutValue(std::string_view tag) {
    CheckTag(tag);
    text_ += std::string(tag) + "\r\n";
}

void FeatureFile::Set(std::string_view tag, Bytes value) {
    if (tag.empty())
        throw BuildError("feature file: empty tag");
    items_[AsciiUpper(tag)] = std::move(value);
}

void FeatureFile::SetList(std::string_view tag, const std::vector<std::string>& parts) {
    Bytes v;
    for (const auto& p : parts) {
        PutText(v, p);
        v.push_back(0);
    }
    Set(tag, std::move(v));
}

bool FeatureFile::Has(std::string_view tag) const {
    return items_.count(AsciiUpper(tag)) != 0;
}

uint32_t FeatureChecksum(const Bytes& image) {
    uint32_t sum = 0;
    // The sum wraps modulo 2^32. Data bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 =
    // 0x06020304.
    for (size_t i = 24; i < image.size(); i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k)
            w = (w << 8) | (i + k < image.size() ? image[i + k] : 0u);
        sum += w;
    }
    return sum;
}

Bytes FeatureFile::Image() const {
    Bytes img(24, 0);
    for (const auto& [tag, value] : items_) {
        // The length leaves out its own two bytes: tag "AB" with a 3-byte value stores 6 and
        // occupies 8.
        size_t len = tag.size() + 1 + value.size();
        if (len > 0xFFFF)
            throw BuildError("feature file: item " + tag + " exceeds 65535 bytes");
        PutBE16(img, static_cast<unsigned>(len));
        PutText(img, tag);
        img.push_back(0);
        PutBytes(img, value);
    }
    std::copy_n("ZIVU0100", 8, img.begin());
    SetBE32(img, 12, 0);
    SetBE32(img, 16, static_cast<uint32_t>(items_.size()));
    SetBE32(img, 20, static_cast<uint32_t>(img.size() - 24));
    // Needs the items in place, but not the header, which the sum skips.
    SetBE32(img, 8, FeatureChecksum(img));
    return img;
}

void WriteFile(const std::string& path, const Bytes& data) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    // A failure to create the directories is not raised here; it shows when the open below fails.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f)
        throw BuildError("cannot create " + path);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f)
        throw BuildError("cannot write " + path);
}

void WriteFile(const std::string& path, std::string_view text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}

}  // namespace volbuild
