/*
 * Builds the bytes of a search history, either as lines of statements or as binary records. A
 * binary record starts as a tree of HistoryNode values made by the builders in namespace history,
 * which lay out a fixed part, append any variable bytes and adopt the children.
 * SearchHistoryBinary then flattens each tree depth first through Serialize, where the 32-bit
 * numbers get their byte order. Both forms share Header, and several size and line-end limits are
 * checked on the way by throwing BuildError.
 */
#include "tools/volbuild/history.h"

#include <cstring>

#include "tools/volbuild/keypack.h"

namespace volbuild {
namespace {

constexpr char kMaker[] = "Thistlebourne";

// The columns follow from the lengths of the literals: 13 + 6 + 3 + 3 + 1 puts the tag at byte 26,
// so a format word must have six characters, hence the blank in "ASCII ". Callers add the line
// end, which differs between the two forms.
Bytes Header(const char* format, const std::string& tag, const std::string& description) {
    for (const std::string* s : {&tag, &description})
        if (s->find_first_of("\r\n") != std::string::npos)
            throw BuildError("search history: header texts end at a line end");
    Bytes b;
    PutText(b, kMaker);
    PutText(b, format);
    // The version is the sign that a tag stands before the description; no separator is written
    // between the two.
    PutText(b, tag.empty() ? "3.0" : "3.1");
    PutText(b, "WIN");
    PutText(b, "N");
    PutText(b, tag);
    PutText(b, description);
    return b;
}

// A node's fixed body: 'size' zero bytes from node offset 2 on.
HistoryNode Node(uint8_t type, size_t bodySize) {
    HistoryNode n;
    n.type = type;
    n.body.assign(bodySize, 0);
    return n;
}

// Node offsets (2 and up) map to body index offset - 2.
void SetByte(HistoryNode& n, size_t offset, unsigned v) {
    // An offset outside the body makes at() throw; a value above 255 keeps only its low byte.
    n.body.at(offset - 2) = static_cast<uint8_t>(v);
}
// Only notes the number, because the byte order is not known until Serialize; the four body bytes
// stay zero until then. The fixed body must already reach past them.
void SetNumber(HistoryNode& n, size_t offset, uint32_t v) {
    if (offset - 2 + 4 > n.body.size())
        throw BuildError("search history: number beyond the node");
    n.numbers.push_back({offset, v});
}
// A shorter name keeps the zero bytes of the fixed body behind it. The body must already cover
// offset to offset + 3, since the copy itself checks nothing.
void SetName(HistoryNode& n, size_t offset, const std::string& name) {
    if (name.size() > 4)
        throw BuildError("search history: field names have at most 4 characters");
    std::memcpy(n.body.data() + offset - 2, name.data(), name.size());
}

void Serialize(Bytes& out, const HistoryNode& n, bool bigEndian, int depth) {
    if (depth > 200)
        throw BuildError("search history: nodes nested too deeply");
    // The length byte also counts the type and itself, so 2 + 253 = 255 is the most it can state.
    if (n.body.size() > 253)
        throw BuildError("search history: node body beyond 253 bytes");
    // The numbers are patched into a copy, so one tree can be written in either byte order.
    Bytes body = n.body;
    for (const auto& [offset, value] : n.numbers) {
        size_t at = offset - 2;
        if (at + 4 > body.size())
            throw BuildError("search history: number beyond the node");
        if (bigEndian)
            SetBE32(body, at, value);
        else
            SetLE32(body, at, value);
    }
    PutU8(out, n.type);
    // A forced length changes this byte alone; the body and children are still written in full.
    PutU8(out, n.length ? *n.length : static_cast<unsigned>(2 + body.size()));
    PutBytes(out, body);
    for (const auto& c : n.children)
        Serialize(out, c, bigEndian, depth + 1);
}

}  // namespace

Bytes SearchHistoryText(const std::vector<std::string>& statements, const std::string& description,
                        const std::string& tag) {
    Bytes b = Header("ASCII ", tag, description);
    PutU8(b, '\n');
    for (const auto& s : statements) {
        // A line feed would split the statement in two for a reader that takes one per line.
        if (s.find('\n') != std::string::npos)
            throw BuildError("search history: a statement holds a line feed");
        PutText(b, s);
        PutU8(b, '\n');
    }
    return b;
}

namespace history {

HistoryNode Operator(unsigned code, HistoryNode left, HistoryNode right, unsigned distance) {
    HistoryNode n = Node(0, 2);
    SetByte(n, 2, code);
    SetByte(n, 3, distance);
    n.children = {std::move(left), std::move(right)};
    return n;
}

// Has the same layout as an operator node, so it is built as one and only the type changes; the
// distance stays 0.
HistoryNode Pair(HistoryNode left, HistoryNode right, unsigned code) {
    HistoryNode n = Operator(code, std::move(left), std::move(right));
    n.type = 1;
    return n;
}

HistoryNode Text(const std::string& text, bool quoted, std::optional<HistoryNode> next) {
    HistoryNode n = Node(2, 5);
    SetByte(n, 2, quoted ? 1 : 0);
    // The continuation number must agree with the child added below, as it announces that another
    // node follows.
    SetNumber(n, 3, next ? 1 : 0);
    PutBytes(n.body, PackKey(text));
    if (next)
        n.children.push_back(std::move(*next));
    return n;
}

HistoryNode FieldValue(const std::string& field, const std::string& value, bool strip) {
    HistoryNode n = Node(3, 6);
    SetByte(n, 3, strip ? 1 : 0);
    SetName(n, 4, field);
    PutBytes(n.body, PackKey(value));
    return n;
}

HistoryNode InFields(unsigned code, const std::string& fieldNames, HistoryNode child) {
    // The 5 fixed bytes and 246 name bytes make 251, within the 253 of a body, and the count fits
    // its single byte. The names are stored unpacked.
    if (fieldNames.size() > 246)
        throw BuildError("search history: field names beyond the node");
    HistoryNode n = Node(5, 5);
    SetByte(n, 2, code);
    SetByte(n, 6, static_cast<unsigned>(fieldNames.size()));
    PutText(n.body, fieldNames);
    n.children.push_back(std::move(child));
    return n;
}

// The index is the whole body: Reference(0) serializes to type 6, length 6 and four zero bytes.
HistoryNode Reference(uint32_t recordIndex) {
    HistoryNode n = Node(6, 4);
    SetNumber(n, 2, recordIndex);
    return n;
}

HistoryNode Phrase(const std::string& text, std::optional<HistoryNode> next) {
    HistoryNode n = Node(7, 6);
    SetNumber(n, 4, next ? 1 : 0);
    PutBytes(n.body, PackKey(text));
    if (next)
        n.children.push_back(std::move(*next));
    return n;
}

HistoryNode Compare(unsigned code, const std::string& field, const std::string& value,
                    const std::string& second, bool strip) {
    Bytes first = PackKey(value), other = PackKey(second);
    HistoryNode n = Node(9, 8);
    SetByte(n, 2, code);
    SetByte(n, 3, strip ? 1 : 0);
    SetName(n, 4, field);
    // Both lengths count packed bytes, not characters, so that the second value can be found
    // behind the first. The values share the 245 bytes left after the 8 fixed ones.
    SetByte(n, 8, static_cast<unsigned>(first.size()));
    SetByte(n, 9, static_cast<unsigned>(other.size()));
    PutBytes(n.body, first);
    PutBytes(n.body, other);
    return n;
}

HistoryNode Subheadings(bool explode, HistoryNode first, std::optional<HistoryNode> second,
                        std::optional<HistoryNode> third, const Bytes& codesD,
                        const Bytes& codesE) {
    // Keeps each count within its byte. Serialize is stricter on the sum: 253 - 25 leaves room for
    // 228 codes in all.
    if (codesD.size() > 255 || codesE.size() > 255)
        throw BuildError("search history: too many subheading codes");
    HistoryNode n = Node(explode ? 13 : 11, 25);
    // Separate flags let a third child stand without a second; the children must follow in the
    // order first, second, third.
    SetNumber(n, 6, second ? 1 : 0);
    SetNumber(n, 21, third ? 1 : 0);
    SetByte(n, 25, static_cast<unsigned>(codesD.size()));
    SetByte(n, 26, static_cast<unsigned>(codesE.size()));
    PutBytes(n.body, codesD);
    PutBytes(n.body, codesE);
    n.children.push_back(std::move(first));
    if (second)
        n.children.push_back(std::move(*second));
    if (third)
        n.children.push_back(std::move(*third));
    return n;
}

HistoryNode Term(const std::string& term, std::optional<HistoryNode> child,
                 std::optional<HistoryNode> next) {
    HistoryNode n = Node(12, 11);
    SetNumber(n, 2, next ? 1 : 0);
    SetNumber(n, 8, child ? 1 : 0);
    PutBytes(n.body, PackKey(term));
    // The child goes before the continuation although its flag comes later in the body; swapping
    // them would make a reader take one for the other.
    if (child)
        n.children.push_back(std::move(*child));
    if (next)
        n.children.push_back(std::move(*next));
    return n;
}

HistoryNode Wildcards(unsigned questionMarks, const std::string& tail) {
    // A tail of 251 bytes and the two counts fill the body to exactly 253.
    if (questionMarks > 255 || tail.size() > 251)
        throw BuildError("search history: wildcard node too long");
    HistoryNode n = Node(15, 2);
    SetByte(n, 2, questionMarks);
    SetByte(n, 3, static_cast<unsigned>(tail.size()));
    PutText(n.body, tail);
    return n;
}

HistoryNode Plain(const std::string& text) {
    // The packed text is the entire body, and a node's length must be at least 4.
    if (text.empty())
        throw BuildError("search history: a plain text node needs a text (use Raw)");
    HistoryNode n = Node(18, 0);
    PutBytes(n.body, PackKey(text));
    return n;
}

// Checks nothing here; Serialize still applies its size and depth limits.
HistoryNode Raw(uint8_t type, Bytes body, std::vector<HistoryNode> children) {
    HistoryNode n;
    n.type = type;
    n.body = std::move(body);
    n.children = std::move(children);
    return n;
}

}  // namespace history

Bytes SearchHistoryBinary(const std::vector<HistoryNode>& records,
                          const BinaryHistoryOptions& opt) {
    Bytes b = Header("BINARY", opt.tag, opt.description);
    // The line ends at t (the carriage return); records begin at t + 3.
    PutText(b, "\r\n");
    PutU8(b, 0);
    for (const auto& r : records) {
        // The tree gets its own buffer because its length is written in front of it. A tree of 300
        // bytes (0x012C) is preceded by 2C 01, or by 01 2C with big-endian numbers.
        Bytes tree;
        Serialize(tree, r, opt.bigEndianNumbers, 0);
        if (tree.size() > 0xFFFF)
            throw BuildError("search history: record beyond 65535 bytes");
        if (opt.bigEndianNumbers)
            PutBE16(b, static_cast<unsigned>(tree.size()));
        else
            PutLE16(b, static_cast<unsigned>(tree.size()));
        PutBytes(b, tree);
    }
    return b;
}

}  // namespace volbuild
