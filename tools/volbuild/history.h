// Search history files: the text form the program saves, and the legacy
// binary form that it only reads.
//
// Header, both forms (bytes as written):
//   0-12 "Thistlebourne"   13-18 "ASCII " or "BINARY"   19-21 "3.0", or "3.1"
//   when an operator-language tag follows   22-24 "WIN"   25 "N"
//   26-  the tag (version 3.1), then the description
// Text form: the header line ends with a line feed; then one statement per
//   line, each ended by a line feed.
// Binary form: the header line ends at its first carriage return or line
//   feed t; records begin at t + 3 (the writer ends the line with CR, LF and
//   a zero byte). A record is 2 bytes (the reader skips them; the writer puts
//   the length of the record's tree there) and one tree of nodes. A node is
//   its type, its length (type, length and body: at least 4), its body, then
//   its children. Texts in nodes are packed 3-to-2 (big-endian words); the
//   byte order of the 32-bit numbers (continuations, child flags, record
//   indexes) is a choice of the file (little-endian by default).
//
//   type  body (offsets within the node)                         children
//   0, 1  2 operator code, 3 distance                             two
//   2     2 quote flag, 3-6 continuation, 7- packed text          one when continued
//   3     3 strip flag, 4-7 field name, 8- packed value           none
//   5     2 code, 6 count of name bytes, 7- the names             one
//   6     2-5 record index (from 0)                               none
//   7     4-7 continuation, 8- packed text (none: "...")          one when continued
//   9     2 comparison, 3 strip, 4-7 field, 8 length of value 1,  none
//         9 length of value 2, 10- the packed values
//   11,13 6-9 second-child flag, 21-24 third-child flag,          one to three
//         25 count d, 26 count e, 27- d + e subheading codes
//   12    2-5 continuation, 8-11 child flag, 13- packed term      child (none: "*"),
//                                                                 then the continuation
//   15    2 count n, 3 count m, 4- m bytes                        none
//   18    2- packed text                                          none
//   4, 8, 10, 14, 16, 17: bodies the reader ignores.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

// The text form: header, description, then the statements one per line.
// A tag (written as given, the readers take 4 bytes) makes the version 3.1.
Bytes SearchHistoryText(const std::vector<std::string>& statements,
                        const std::string& description = "", const std::string& tag = "");

// One node of a binary record.
struct HistoryNode {
    uint8_t type = 18;
    Bytes body;  // the node's bytes from offset 2 on
    // 32-bit numbers of the body, written in the file's byte order at
    // (offset within the node, value).
    std::vector<std::pair<size_t, uint32_t>> numbers;
    std::vector<HistoryNode> children;
    std::optional<uint8_t> length;  // a length byte other than the true one (malformed nodes)
};

// Builders of the node kinds; field names have at most 4 characters, texts
// are packed (so they read back upper-cased; a node's body holds at most 253
// bytes).
namespace history {
// Operator codes: 0 and, 1 or, 2 not, 3 with, 4 near, 5 near with a distance.
HistoryNode Operator(unsigned code, HistoryNode left, HistoryNode right, unsigned distance = 0);
// Type 1: two children without an operator word (references inside are
// written as the text of the record they name).
HistoryNode Pair(HistoryNode left, HistoryNode right, unsigned code = 0);
HistoryNode Text(const std::string& text, bool quoted = false,
                 std::optional<HistoryNode> next = {});
HistoryNode FieldValue(const std::string& field, const std::string& value, bool strip = false);
HistoryNode InFields(unsigned code, const std::string& fieldNames, HistoryNode child);
HistoryNode Reference(uint32_t recordIndex);
HistoryNode Phrase(const std::string& text, std::optional<HistoryNode> next = {});
// Comparison codes: 6 "=", 7 "<", 8 ">", 9 "<=", 10 ">=", 11 "!="; with a
// second value the node is a range (field=second-first).
HistoryNode Compare(unsigned code, const std::string& field, const std::string& value,
                    const std::string& second = "", bool strip = false);
// Types 11 and 13 (explode): codes are the d + e subheading code bytes.
HistoryNode Subheadings(bool explode, HistoryNode first, std::optional<HistoryNode> second,
                        std::optional<HistoryNode> third, const Bytes& codesD, const Bytes& codesE);
// Type 12: a term; without a child the term is truncated ("*").
HistoryNode Term(const std::string& term, std::optional<HistoryNode> child = {},
                 std::optional<HistoryNode> next = {});
HistoryNode Wildcards(unsigned questionMarks, const std::string& tail);
HistoryNode Plain(const std::string& text);
// Any node, for kinds the reader ignores and for malformed files.
HistoryNode Raw(uint8_t type, Bytes body, std::vector<HistoryNode> children = {});
}  // namespace history

struct BinaryHistoryOptions {
    std::string description;
    std::string tag;                // non-empty: version 3.1, the tag at byte 26
    bool bigEndianNumbers = false;  // byte order of the nodes' 32-bit numbers and record lengths
};

// The legacy binary form: one record per tree.
Bytes SearchHistoryBinary(const std::vector<HistoryNode>& records,
                          const BinaryHistoryOptions& opt = {});

}  // namespace volbuild
