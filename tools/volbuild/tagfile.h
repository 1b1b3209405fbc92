// Writers for the two stored forms of a configuration: the text tag file
// ("TAG = value" lines under [SECTION] heads) and the binary "ZIVU" feature
// file.
//
// Feature file (numbers big-endian):
//   0  4  "ZIVU"            4  4  "0100"
//   8  4  checksum: sum of the big-endian 32-bit words from offset 24 on,
//         a last partial word padded with zero bytes
//   12 4  0                 16 4  item count      20 4  data size
//   24 .. items in ascending byte order of their tags, each:
//         u16 L = tag length + 1 + value length, tag, NUL, value bytes
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tools/volbuild/bytes.h"

namespace volbuild {

// Builds the text of a tag file line by line. Values are always written in
// double quotes with every byte that the reader would treat specially (quote,
// backslash, comment marks, control and non-ASCII bytes) as a three-digit
// octal escape, so any byte string reads back exactly (plus its NUL).
class TagFileWriter {
  public:
    void Comment(std::string_view text);
    void Section(std::string_view name);  // "" ends the current section
    void Item(std::string_view tag, std::string_view value);
    void ItemWithoutValue(std::string_view tag);
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// The escaped, quoted form of one tag-file value.
std::string QuoteTagValue(std::string_view value);

// A configuration written as a feature file. Tags are upper-cased as the
// reader's configuration object would store them; a later Set of the same
// tag replaces the value.
class FeatureFile {
  public:
    void Set(std::string_view tag, Bytes value);
    void SetText(std::string_view tag, std::string_view text) { Set(tag, TextValue(text)); }
    // A value of NUL-separated parts, each part followed by its NUL.
    void SetList(std::string_view tag, const std::vector<std::string>& parts);
    bool Has(std::string_view tag) const;
    const std::map<std::string, Bytes>& Items() const { return items_; }
    // The whole file image; throws BuildError when an item exceeds 65535 bytes.
    Bytes Image() const;

  private:
    std::map<std::string, Bytes> items_;  // std::string orders like strcmp on bytes
};

// The checksum of a feature-file image's data (everything after byte 24).
uint32_t FeatureChecksum(const Bytes& image);

}  // namespace volbuild
