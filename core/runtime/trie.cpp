// Rewrite tries: the rule parser, the builder and the translator.
//
// Built form (one malloc'd record and its malloc'd parts):
//   levels    level 0 is a direct table of 256 cells indexed by the input
//             byte; every deeper level is one node of the sequence tree: its
//             cells are the bytes that may follow, sorted by byte, and its
//             accept action says what the sequence ending there becomes
//             (OP_NONE when no rule ends there)
//   cells     the cells of all levels, level after level
//   strings   the multi-byte outputs, addressed by index
//   prefixes, suffixes   the texts of the two lists
// A cell is {byte, op, arg}: OP_BYTE writes the byte, OP_DELETE writes
// nothing, OP_ESCAPE copies the next input byte unchanged, OP_STRING writes
// string arg, OP_NODE continues at level arg (whose accept action holds what
// the byte alone becomes).
#include "core/runtime/trie.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/collate.h"

namespace {

enum : u8 { OP_DELETE = 0, OP_BYTE = 1, OP_ESCAPE = 2, OP_STRING = 3, OP_NODE = 4, OP_NONE = 5 };

constexpr u32 kMaxElements = 32;         // elements of a left side
constexpr u32 kMaxRightCodes = 31;       // codes of a right side
constexpr u32 kMaxIndex = 0xFFFF;        // levels and strings are addressed in 16 bits
constexpr u32 kMarkerWord = 0xFFFFFF9D;  // -99

struct TrieCell {
    u8 byte;
    u8 op;
    u16 arg;
};

struct TrieLevel {
    u32 offset;  // first cell of the level
    u32 count;   // cells of the level
    TrieCell accept;
};

struct TrieString {
    u32 offset;
    u32 length;
};

}  // namespace

struct Trie {
    TrieLevel* levels;
    TrieCell* cells;
    u8* table;  // simple trie: the 256 output bytes
    u8* strings;
    TrieString* stringIndex;
    char* prefixes;  // each text followed by a NUL; an empty text ends the list
    char* suffixes;
    u32 simple;
    u16 levelCount;
    u16 refCount;
    u32 markers[4];  // markers[0]: the trie's size in bytes
};

namespace {

// ---- the rule parser -------------------------------------------------------------

struct Action {
    u8 op;
    u8 byte;
    std::string text;  // OP_STRING
};

struct Node {
    std::map<u8, u32> children;  // next byte -> level
    TrieCell accept{0, OP_NONE, 0};
};

// What the rules make before it is laid out. Level 0 is `root`; nodes[i] is
// level i (nodes[0] is unused).
struct Builder {
    TrieCell root[256];
    std::vector<Node> nodes{1};
    std::vector<std::string> strings;
    std::vector<std::string> prefixes;
    std::vector<std::string> suffixes;

    Builder() {
        for (u32 b = 0; b < 256; ++b)
            root[b] = TrieCell{static_cast<u8>(b), OP_BYTE, 0};
    }

    bool Cell(const Action& a, TrieCell* out) {
        if (a.op == OP_STRING) {
            if (strings.size() >= kMaxIndex)
                return false;
            strings.push_back(a.text);
            *out = TrieCell{0, OP_STRING, static_cast<u16>(strings.size() - 1)};
        } else {
            *out = TrieCell{a.byte, a.op, 0};
        }
        return true;
    }

    void SetByte(u8 b, const Action& a) {
        TrieCell c;
        if (!Cell(a, &c))
            return;
        if (root[b].op == OP_NODE)
            nodes[root[b].arg].accept = c;
        else
            root[b] = c;
    }

    bool NewNode(u32* level) {
        if (nodes.size() > kMaxIndex)
            return false;
        nodes.emplace_back();
        *level = static_cast<u32>(nodes.size() - 1);
        return true;
    }

    // A sequence of two or more bytes.
    void SetSequence(const std::string& seq, const Action& a) {
        u8 first = static_cast<u8>(seq[0]);
        if (root[first].op != OP_NODE) {
            u32 level;
            if (!NewNode(&level))
                return;
            nodes[level].accept = root[first];
            root[first] = TrieCell{first, OP_NODE, static_cast<u16>(level)};
        }
        u32 level = root[first].arg;
        for (size_t i = 1; i < seq.size(); ++i) {
            u8 b = static_cast<u8>(seq[i]);
            auto it = nodes[level].children.find(b);
            if (it == nodes[level].children.end()) {
                u32 child;
                if (!NewNode(&child))
                    return;
                nodes[level].children[b] = child;
                level = child;
            } else {
                level = it->second;
            }
        }
        TrieCell c;
        if (Cell(a, &c))
            nodes[level].accept = c;
    }
};

struct Parser {
    const char* p;

    void SkipBlanks() {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
    }

    static int HexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        return CharToUpper(c) - 'A' + 10;
    }

    // A run of codes written together: hexadecimal pairs (a single digit
    // where no second follows) and quoted characters. Answers false when no
    // code was read.
    bool Codes(std::string* out) {
        bool any = false;
        for (;;) {
            if (*p == '\'') {
                ++p;
                while (*p && *p != '\'') {
                    out->push_back(*p++);
                    any = true;
                }
                if (*p == '\'')
                    ++p;
            } else if (CharIsXDigit(*p)) {
                int v = HexValue(*p++);
                if (CharIsXDigit(*p))
                    v = v * 16 + HexValue(*p++);
                out->push_back(static_cast<char>(v));
                any = true;
            } else {
                return any;
            }
        }
    }

    // Skips the rest of a rule that adds nothing.
    void SkipRule() {
        bool literal = false;
        while (*p && (literal || *p != ',')) {
            if (*p == '\'')
                literal = !literal;
            ++p;
        }
    }

    void List(std::vector<std::string>* items) {
        ++p;  // "["
        for (;;) {
            SkipBlanks();
            if (*p == ']') {
                ++p;
                return;
            }
            if (!*p)
                return;
            if (*p == ',') {
                ++p;
                continue;
            }
            std::string item;
            if (Codes(&item)) {
                if (!item.empty())
                    items->push_back(item);
            } else {
                ++p;  // not a code: skipped
            }
        }
    }

    void QuotedList(Builder* b) {
        ++p;  // the opening double quote
        for (;;) {
            SkipBlanks();
            if (*p == '"') {
                ++p;
                return;
            }
            if (!*p)
                return;
            std::string codes;
            if (!Codes(&codes)) {
                ++p;
                continue;
            }
            for (char c : codes)
                b->SetByte(static_cast<u8>(c), Action{OP_BYTE, static_cast<u8>(c), {}});
        }
    }

    static bool IsOperator(char c) { return c == '=' || c == '>' || c == '-' || c == '#'; }
    static bool EndsRule(char c) { return !c || c == ',' || c == '"' || c == '['; }

    struct Element {
        std::string seq;  // one byte, or a sequence of two or more
        bool range = false;
        u8 low = 0, high = 0;
    };

    void Rule(Builder* b) {
        std::vector<Element> left;
        for (;;) {
            SkipBlanks();
            if (IsOperator(*p))
                break;
            Element e;
            if (left.size() == kMaxElements || !Codes(&e.seq))
                return SkipRule();
            if (e.seq.size() == 1 && *p == ':') {
                ++p;
                std::string high;
                if (!Codes(&high) || high.size() != 1)
                    return SkipRule();
                e.range = true;
                e.low = static_cast<u8>(e.seq[0]);
                e.high = static_cast<u8>(high[0]);
                if (e.low > e.high)
                    return SkipRule();
            }
            left.push_back(e);
        }
        char op = *p++;
        std::string right;
        if (op == '=' || op == '>') {
            for (;;) {
                SkipBlanks();
                if (EndsRule(*p))
                    break;
                if (!Codes(&right))
                    return SkipRule();
            }
        }
        SkipBlanks();
        if (!EndsRule(*p) || left.empty())
            return SkipRule();
        bool anySequence = false, anyRange = false;
        for (const Element& e : left) {
            anySequence |= e.seq.size() > 1;
            anyRange |= e.range;
        }
        if (anySequence && anyRange)
            return;
        Apply(b, left, op, right);
    }

    static void Apply(Builder* b, const std::vector<Element>& left, char op,
                      const std::string& right) {
        Action a{};
        switch (op) {
            case '=':
                if (right.empty() || right.size() > kMaxRightCodes)
                    return;
                for (const Element& e : left)
                    if (e.range && right.size() != 1)
                        return;
                a = right.size() == 1 ? Action{OP_BYTE, static_cast<u8>(right[0]), {}}
                                      : Action{OP_STRING, 0, right};
                break;
            case '>':
                if (right.size() != 1)
                    return;
                a = Action{OP_BYTE, static_cast<u8>(right[0]), {}};
                break;
            case '-':
                a = Action{OP_DELETE, 0, {}};
                break;
            case '#':
                for (const Element& e : left)
                    if (e.seq.size() > 1)
                        return;
                a = Action{OP_ESCAPE, 0, {}};
                break;
            default:
                return;
        }
        for (const Element& e : left) {
            if (e.seq.size() > 1) {
                b->SetSequence(e.seq, a);
            } else if (!e.range) {
                b->SetByte(static_cast<u8>(e.seq[0]), a);
            } else {
                for (u32 c = e.low; c <= e.high; ++c) {
                    Action each = a;
                    if (op == '=') {  // a shifted range
                        u32 to = static_cast<u8>(right[0]) + (c - e.low);
                        if (to > 255)
                            break;
                        each.byte = static_cast<u8>(to);
                    }
                    b->SetByte(static_cast<u8>(c), each);
                }
            }
        }
    }

    void All(Builder* b) {
        SkipBlanks();
        if (*p == '[')
            List(&b->prefixes);
        for (;;) {
            while (*p == ',' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
                ++p;
            if (!*p)
                return;
            if (*p == '"')
                QuotedList(b);
            else if (*p == '[')
                List(&b->suffixes);
            else
                Rule(b);
        }
    }
};

// ---- laying out ----------------------------------------------------------------------

char* PackList(const std::vector<std::string>& items, u32* bytes) {
    if (items.empty())
        return nullptr;
    size_t n = 1;
    for (const auto& s : items)
        n += s.size() + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (!out)
        return nullptr;
    char* w = out;
    for (const auto& s : items) {
        std::memcpy(w, s.data(), s.size());
        w += s.size();
        *w++ = 0;
    }
    *w = 0;
    *bytes += static_cast<u32>(n);
    return out;
}

void FreeParts(Trie* t) {
    std::free(t->levels);
    std::free(t->cells);
    std::free(t->table);
    std::free(t->strings);
    std::free(t->stringIndex);
    std::free(t->prefixes);
    std::free(t->suffixes);
    std::free(t);
}

bool IsSimple(const Builder& b) {
    if (b.nodes.size() > 1)
        return false;
    for (const TrieCell& c : b.root)
        if (c.op != OP_BYTE)
            return false;
    return true;
}

// Lays the builder out into t. False when memory runs out or the level sizes
// do not add up to the cells laid out.
bool LayOut(const Builder& b, Trie* t) {
    u32 bytes = sizeof(Trie);
    if (!b.prefixes.empty() && !(t->prefixes = PackList(b.prefixes, &bytes)))
        return false;
    if (!b.suffixes.empty() && !(t->suffixes = PackList(b.suffixes, &bytes)))
        return false;
    if (IsSimple(b)) {
        t->simple = 1;
        if (!(t->table = static_cast<u8*>(std::malloc(256))))
            return false;
        for (u32 i = 0; i < 256; ++i)
            t->table[i] = b.root[i].byte;
        t->markers[0] = bytes + 256;
        return true;
    }
    u32 levelCount = static_cast<u32>(b.nodes.size());
    size_t cellCount = 256;
    for (u32 i = 1; i < levelCount; ++i)
        cellCount += b.nodes[i].children.size();
    t->levels = static_cast<TrieLevel*>(std::calloc(levelCount, sizeof(TrieLevel)));
    t->cells = static_cast<TrieCell*>(std::calloc(cellCount, sizeof(TrieCell)));
    if (!t->levels || !t->cells)
        return false;
    t->levelCount = static_cast<u16>(levelCount);
    std::memcpy(t->cells, b.root, sizeof b.root);
    t->levels[0] = TrieLevel{0, 256, TrieCell{0, OP_NONE, 0}};
    u32 at = 256;
    for (u32 i = 1; i < levelCount; ++i) {
        const Node& n = b.nodes[i];
        t->levels[i] = TrieLevel{at, static_cast<u32>(n.children.size()), n.accept};
        for (const auto& [byte, level] : n.children)
            t->cells[at++] = TrieCell{byte, OP_NODE, static_cast<u16>(level)};
    }
    u64 total = 0;
    for (u32 i = 0; i < levelCount; ++i)
        total += t->levels[i].count;
    if (total != cellCount || at != cellCount) {
        std::printf("Trie allocation error: items=%d, total=%d\n", static_cast<int>(total),
                    static_cast<int>(cellCount));
        return false;
    }
    size_t stringBytes = 0;
    for (const auto& s : b.strings)
        stringBytes += s.size();
    if (!b.strings.empty()) {
        t->stringIndex =
            static_cast<TrieString*>(std::malloc(b.strings.size() * sizeof(TrieString)));
        t->strings = static_cast<u8*>(std::malloc(stringBytes ? stringBytes : 1));
        if (!t->stringIndex || !t->strings)
            return false;
        u32 offset = 0;
        for (size_t i = 0; i < b.strings.size(); ++i) {
            std::memcpy(t->strings + offset, b.strings[i].data(), b.strings[i].size());
            t->stringIndex[i] = TrieString{offset, static_cast<u32>(b.strings[i].size())};
            offset += static_cast<u32>(b.strings[i].size());
        }
    }
    t->markers[0] =
        static_cast<u32>(bytes + levelCount * sizeof(TrieLevel) + cellCount * sizeof(TrieCell) +
                         stringBytes + b.strings.size() * sizeof(TrieString));
    return true;
}

// ---- translating -----------------------------------------------------------------------

struct Writer {
    char* out;
    u32 capacity;  // bytes before the NUL
    u32 at = 0;

    bool Full() const { return at >= capacity; }
    void Byte(u8 b) {
        if (!Full())
            out[at++] = static_cast<char>(b);
    }
    void Bytes(const u8* s, u32 n) {
        u32 room = capacity - at;
        u32 k = n < room ? n : room;
        std::memcpy(out + at, s, k);
        at += k;
    }
};

bool StartsWith(const u8* s, u32 n, const char* text, u32 length) {
    return length <= n && std::memcmp(s, text, length) == 0;
}

// The cell of `byte` among a deeper level's sorted cells, or null.
const TrieCell* FindCell(const Trie* t, const TrieLevel& level, u8 byte) {
    u32 lo = 0, hi = level.count;
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        const TrieCell& c = t->cells[level.offset + mid];
        if (c.byte == byte)
            return &c;
        if (c.byte < byte)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Writes what one cell makes; *i is the input position after the bytes the
// cell stands for (an escape copies the byte there and moves past it).
void Emit(const Trie* t, const TrieCell& c, const u8* s, u32 end, u32* i, Writer* w) {
    switch (c.op) {
        case OP_BYTE:
            w->Byte(c.byte);
            break;
        case OP_STRING: {
            const TrieString& str = t->stringIndex[c.arg];
            w->Bytes(t->strings + str.offset, str.length);
            break;
        }
        case OP_ESCAPE:
            if (*i < end)
                w->Byte(s[(*i)++]);
            break;
        default:  // OP_DELETE
            break;
    }
}

void TranslateGeneral(const Trie* t, const u8* s, u32 start, u32 end, Writer* w) {
    u32 i = start;
    while (i < end && !w->Full()) {
        const TrieCell& c = t->cells[s[i]];
        if (c.op != OP_NODE) {
            ++i;
            Emit(t, c, s, end, &i, w);
            continue;
        }
        // The longest sequence starting here; the byte alone is always one.
        u32 level = c.arg;
        TrieCell best = t->levels[level].accept;
        u32 bestEnd = i + 1;
        for (u32 q = i + 1; q < end; ++q) {
            const TrieCell* next = FindCell(t, t->levels[level], s[q]);
            if (!next)
                break;
            level = next->arg;
            if (t->levels[level].accept.op != OP_NONE) {
                best = t->levels[level].accept;
                bestEnd = q + 1;
            }
        }
        i = bestEnd;
        Emit(t, best, s, end, &i, w);
    }
}

}  // namespace

Trie* TrieCreate(const char* rules) {
    Trie* t = static_cast<Trie*>(std::calloc(1, sizeof(Trie) < 1024 ? 1024 : sizeof(Trie)));
    if (!t)
        return nullptr;
    for (u32& m : t->markers)
        m = kMarkerWord;
    Builder b;
    Parser parser{rules ? rules : ""};
    parser.All(&b);
    if (!LayOut(b, t)) {
        FreeParts(t);
        return nullptr;
    }
    return t;
}

u32 TrieTranslateN(const Trie* trie, char* out, u32 n, const char* input, u32 inputLength) {
    if (!out || n == 0)
        return 0;
    const u8* s = reinterpret_cast<const u8*>(input ? input : "");
    if (!input)
        inputLength = 0;
    Writer w{out, n - 1};
    if (!trie) {
        w.Bytes(s, inputLength);
        out[w.at] = 0;
        return w.at;
    }
    u32 start = 0, end = inputLength;
    for (bool stripped = trie->prefixes != nullptr; stripped;) {
        stripped = false;
        for (const char* p = trie->prefixes; *p; p += std::strlen(p) + 1) {
            u32 len = static_cast<u32>(std::strlen(p));
            if (StartsWith(s + start, end - start, p, len)) {
                start += len;
                stripped = true;
                break;
            }
        }
    }
    for (const char* p = trie->suffixes; p && *p; p += std::strlen(p) + 1) {
        u32 len = static_cast<u32>(std::strlen(p));
        if (len <= end - start && std::memcmp(s + end - len, p, len) == 0) {
            end -= len;
            break;
        }
    }
    if (trie->simple) {
        for (u32 i = start; i < end && !w.Full(); ++i)
            w.Byte(trie->table[s[i]]);
    } else {
        TranslateGeneral(trie, s, start, end, &w);
    }
    out[w.at] = 0;
    return w.at;
}

char* TrieTranslate(const Trie* trie, char* out, const char* input, u32 n) {
    TrieTranslateN(trie, out, n, input, input ? static_cast<u32>(std::strlen(input)) : 0);
    return out;
}

void TrieDestroy(Trie* trie) {
    if (!trie)
        return;
    if (trie->refCount > 1) {
        --trie->refCount;
        return;
    }
    FreeParts(trie);
}

void TrieAddRef(Trie* trie) {
    if (trie && trie->refCount < 0xFFFF)
        ++trie->refCount;
}

u32 TrieRefCount(const Trie* trie) {
    return trie ? trie->refCount : 0;
}

bool TrieIsSimple(const Trie* trie) {
    return trie && trie->simple;
}

u32 TrieSize(const Trie* trie) {
    return trie ? trie->markers[0] : 0;
}
