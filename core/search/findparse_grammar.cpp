// The statement grammar of the find parser: one typed statement in, its
// display text and engine form out.
//
// Stages, in order:
//   1. normalise the text (stray commas and colons, escaped quotes, [notes],
//      redundant outer parentheses, a lone "&"), keeping for every character
//      its offset in the typed statement so that errors point at what the
//      user typed;
//   2. cut it into tokens against the parser's operator table;
//   3. context rules: parentheses that are no group, misplaced commas,
//      wildcard words, runs of words folded into phrases, a leading operator
//      continuing the last search of the history;
//   4. reduce by operator class (precedence climbing: class 6 prefix
//      operators and TREE:, 4 "/" and comparisons, 3 IN, 2 WITH/NEAR/ADJ,
//      1 AND/OR/NOT; left to right within a class) into a tree, looking
//      fields, stopwords, thesaurus and history up on the way;
//   5. write the statement text, the sub-searches and the engine form.
// Errors are raised as GrammarError inside this file and land in the
// caller's UIParserError_t.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/util.h"
#include "core/search/findparse_internal.h"
#include "core/search/ptree.h"
#include "core/search/srchhist.h"

namespace {

constexpr u32 kMemoryCategory = 5;
constexpr u32 kTokenFootprint = 324;
constexpr size_t kStopwordTestMax = 96;
constexpr size_t kReferenceDigitsMax = 40;
constexpr u32 kDistanceMax = 255;

struct GrammarError {
    i32 code;
    size_t start;  // in the normalised text
    size_t length;
};

[[noreturn]] void Fail(i32 code, size_t start = 0, size_t length = 0) {
    throw GrammarError{code, start, length};
}

bool IsSpecial(char c) {
    return c != 0 && std::strchr("/=<>#(),{}\"", c) != nullptr;
}
bool IsBlank(char c) {
    return ut_isspace(static_cast<unsigned char>(c)) != 0;
}

std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(CharToLower(static_cast<unsigned char>(c)));
    return out;
}

std::string Upper(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return out;
}

// ---- normalised text -----------------------------------------------------------

// The statement being parsed, with the offset in the typed statement of every
// character (at[size] is the end).
struct NText {
    std::string s;
    std::vector<size_t> at;

    explicit NText(const std::string& text) : s(text) {
        for (size_t i = 0; i <= text.size(); ++i)
            at.push_back(i);
    }
    void Erase(size_t i, size_t n) {
        s.erase(i, n);
        at.erase(at.begin() + static_cast<long>(i), at.begin() + static_cast<long>(i + n));
    }
    void Replace(size_t i, size_t n, const std::string& with) {
        size_t origin = at[i];
        Erase(i, n);
        s.insert(i, with);
        at.insert(at.begin() + static_cast<long>(i), with.size(), origin);
    }
    // Cuts out every character marked, in one pass (one Erase per character
    // would take time growing with the square of the statement's length).
    void EraseMarked(const std::vector<bool>& marked) {
        size_t kept = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            if (marked[i])
                continue;
            s[kept] = s[i];
            at[kept] = at[i];
            ++kept;
        }
        at[kept] = at[s.size()];
        s.resize(kept);
        at.resize(kept + 1);
    }
};

// For every position, the first position at or after it whose character the
// test accepts (the length when there is none).
template <class Test>
std::vector<size_t> NextWhere(const std::string& s, Test test) {
    std::vector<size_t> next(s.size() + 1, s.size());
    for (size_t i = s.size(); i-- > 0;)
        next[i] = test(s[i]) ? i : next[i + 1];
    return next;
}

// The offset of the ")" matching every "(" (quotes respected), npos for the
// rest.
std::vector<size_t> MatchingParens(const std::string& s) {
    std::vector<size_t> match(s.size(), std::string::npos);
    std::vector<size_t> open;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (s[i] == '(') {
            open.push_back(i);
        } else if (s[i] == ')' && !open.empty()) {
            match[open.back()] = i;
            open.pop_back();
        }
    }
    return match;
}

// ---- tokens ----------------------------------------------------------------------

enum class TT { Word, Op, Quote };

struct Token {
    TT type = TT::Word;
    int row = -1;
    char code = 0;
    char role = 0;
    u8 cls = 0;
    u32 distance = 0;
    std::string text;
    size_t start = 0;
    size_t len = 0;
    bool quoted = false;
    bool literal = false;  // EXACT {...} or a debug brace literal
    bool raw = false;      // debug brace literal: written as it stands
    int literalRow = -1;   // EXACT's row (its word is translated)
    std::string literalText;
    int stop = 0;  // 1 stopword, 2 "..."
    std::string display;
    bool phrase = false;  // a folded run of words: its words are in parts
    std::vector<Token> parts;

    bool Is(char c) const { return type == TT::Op && code == c; }
    bool Infix() const { return type == TT::Op && role == FP_ROLE_INFIX; }
    bool WordLike() const { return type == TT::Word || (type == TT::Op && role == FP_ROLE_WORD); }
};

// ---- tree ------------------------------------------------------------------------

enum class NK { Word, Phrase, List, Binary, Compare, In, Group, Ref, Thes, Tree, Subhead };

struct Node {
    NK kind;
    Token tok;                 // the word, or the operator of a record
    std::vector<Token> words;  // phrase parts (quote tokens included)
    std::vector<std::unique_ptr<Node>> kids;
    size_t start = 0;
    size_t len = 0;
    bool mixed = false;                 // written in parentheses in the statement text
    bool dropParens = false;            // a group written without its parentheses
    std::string engine;                 // Ref: the referenced engine form
    std::string term;                   // Thes: the term as looked up; Tree: the tree text
    std::vector<std::string> fields;    // Compare / In: field names as the engine reads them
    std::vector<std::string> subheads;  // Subhead: names; Thes/Tree: automatic "/ ALL"s
    std::string subheadDisplay;
    bool subSearchField = false;  // IN over a field of class 2 or 3
    bool explode = false;
    u32 refNumber = 0;
    // Levels of records from this one down. A statement is refused before
    // its tree grows deeper than a search engine reads an engine form
    // (PN_MAX_DEPTH): the tree is written, shown and freed recursively.
    u32 height = 1;

    explicit Node(NK k) : kind(k) {}
};
using NodeP = std::unique_ptr<Node>;

// ---- the parse of one statement -----------------------------------------------

class StatementParser {
  public:
    StatementParser(FindParserPrivate* p, const std::string& text) : p_(p), t_(text) {}

    // Parses; fills display text, engine form and sub-searches.
    void Run();

    std::string display;
    std::string engine;
    std::vector<std::string> subSearches;
    const NText& Text() const { return t_; }

  private:
    FindParserPrivate* p_;
    NText t_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    u32 groups_ = 0;  // groups open around the token being reduced

    void Normalise();
    void Tokenise();
    void QuoteSingleQuotes();
    size_t OperatorWordAt(size_t i) const;
    bool IsRowWord(char code, const std::string& word) const;
    void ResolveParentheses();
    void ContextRules();
    void FoldPhrases();

    NodeP ParseExpr(int minClass);
    NodeP ParsePrimary();
    NodeP ParseReference(const Token& hash);
    NodeP ParseThesaurus(const Token& op);
    NodeP Combine(const Token& op, NodeP left, NodeP right);
    NodeP MakeCompare(const Token& op, NodeP left, NodeP right);
    NodeP MakeIn(const Token& op, NodeP left, NodeP right);
    NodeP MakeSubhead(const Token& op, NodeP left, NodeP right);
    NodeP MakeTree(const Token& op, NodeP left, NodeP right);
    std::vector<std::string> LookupField(const Token& name, FindParserField* out);
    std::string RangeValue(const FindParserField& f, const std::string& value, const Node& where,
                           bool inList);
    void CheckNotStopword(const Node& n);
    void AutoQualifiers(Node& n);

    std::string Render(const Node& n) const;
    std::string Span(size_t start, size_t len) const;
    std::string OpWord(const Token& op) const;
    std::string ThesaurusWord(const Token& op) const;
    std::string Display(const Token& w) const;
    void WriteEngine(const Node& n, std::string& out) const;
    std::string TermsetForm(const Node& n) const;
    std::string ValueText(const Node& n) const;
    void CollectSubSearches(const Node& n, bool top);

    const Token* Cur() const { return pos_ < toks_.size() ? &toks_[pos_] : nullptr; }
};

// ---- stage 1: normalisation -----------------------------------------------------

void StatementParser::Normalise() {
    std::string& s = t_.s;
    // A comma before a hyphen (",-") loses the comma.
    size_t cm = s.find(",-");
    if (cm != std::string::npos)
        t_.Erase(cm, 1);

    // Colons are range marks of the engine form: only those after TREE, in a
    // field list after IN, or before a comparison survive.
    const char* inWord = nullptr;
    const char* treeWord = nullptr;  // when it ends in ":"
    for (const FindOperatorRow& r : p_->table) {
        if (r.code == 'I' && r.enabled)
            inWord = r.word;
        size_t n = std::strlen(r.word);
        if (r.code == 'T' && r.enabled && n > 1 && r.word[n - 1] == ':')
            treeWord = r.word;
    }
    // What follows a colon is looked up, not scanned for each colon: the
    // next stop of the look-ahead and the next character that is no blank.
    const std::vector<size_t> nextStop =
        NextWhere(s, [](char c) { return std::strchr("();= ", c) != nullptr && c != 0; });
    const std::vector<size_t> nextNonBlank = NextWhere(s, [](char c) { return c != ' '; });
    // The text before a colon is the text kept so far (earlier colons cut).
    std::string kept;
    std::vector<bool> cut(s.size(), false);
    bool quoted = false;
    std::string lastWord, curWord;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"')
            quoted = !quoted;
        if (!quoted && (c == ' ' || c == '(' || c == ')' || c == ';')) {
            if (!curWord.empty())
                lastWord = curWord;
            curWord.clear();
            if (c == ';')
                lastWord.clear();
            kept += c;
            continue;
        }
        if (c != ':' || quoted) {
            curWord += c;
            kept += c;
            continue;
        }
        const size_t k = kept.size();
        bool keep = k >= 4 && ut_strnicmp(kept.c_str() + k - 4, "TREE", 4) == 0;
        // The same for the TREE: word of another operator language.
        size_t tl = treeWord != nullptr ? std::strlen(treeWord) - 1 : 0;
        if (!keep && tl > 0 && k >= tl &&
            ut_strnicmp(kept.c_str() + k - tl, treeWord, static_cast<u32>(tl)) == 0)
            keep = true;
        if (!keep && inWord != nullptr && !lastWord.empty() &&
            ut_stricmp(lastWord.c_str(), inWord) == 0)
            keep = true;
        if (!keep) {
            // Up to the first "(", ")" or ";": a blank or "=" followed,
            // after blanks, by a comparison.
            const size_t j = nextStop[i + 1];
            if (j < s.size() && (s[j] == ' ' || s[j] == '=')) {
                const size_t q = nextNonBlank[j];
                keep = q < s.size() && std::strchr("<=>", s[q]) != nullptr;
            }
        }
        if (keep) {
            curWord += c;
            kept += c;
        } else {
            cut[i] = true;
        }
    }
    t_.EraseMarked(cut);

    // An escaped double quote is kept as "\Q" so that it never opens a quote.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') {
            if (s[i + 1] == '"')
                s[i + 1] = 'Q';
            ++i;
        }
    }

    // Bracketed notes ("[searched x]") are dropped: from each "[" outside
    // quotes through the next "]" outside quotes. Quotes inside a note count
    // from the "[" on, and after a note the text goes on outside quotes.
    cut.assign(s.size(), false);
    size_t cutCount = 0;
    quoted = false;
    for (size_t open = 0; open < s.size(); ++open) {
        if (s[open] == '"')
            quoted = !quoted;
        if (quoted || s[open] != '[')
            continue;
        size_t close = open + 1;
        for (bool inner = false; close < s.size(); ++close) {
            if (s[close] == '"')
                inner = !inner;
            if (!inner && s[close] == ']')
                break;
        }
        if (close == s.size()) {
            t_.EraseMarked(cut);
            Fail(FP_ERR_UNCLOSED, open - cutCount, 1);
        }
        std::fill(cut.begin() + static_cast<long>(open), cut.begin() + static_cast<long>(close + 1),
                  true);
        cutCount += close - open + 1;
        open = close;
    }
    t_.EraseMarked(cut);

    // Redundant outer parentheses: while the text (blanks aside) is one
    // group, its parentheses go.
    const std::vector<size_t> match = MatchingParens(s);
    cut.assign(s.size(), false);
    for (size_t b = 0, e = s.size();;) {
        while (b < e && IsBlank(s[b]))
            ++b;
        while (e > b && IsBlank(s[e - 1]))
            --e;
        if (b >= e || s[b] != '(' || match[b] != e - 1)
            break;
        cut[b++] = true;
        cut[--e] = true;
    }
    t_.EraseMarked(cut);

    bool empty = true;
    for (char c : s)
        if (!IsBlank(c))
            empty = false;
    if (empty)
        Fail(FP_ERR_EMPTY);

    // A lone "&" is the word "and" (quoted outside quotes: it is no operator).
    // The text is written anew in one pass.
    NText with("");
    with.s.reserve(s.size());
    with.at.clear();
    with.at.reserve(s.size() + 1);
    quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        const char before = with.s.empty() ? ' ' : with.s.back();
        const bool alone = s[i] == '&' && (before == ' ' || before == '"') &&
                           (i + 1 == s.size() || s[i + 1] == ' ' || s[i + 1] == '"');
        const char* text = quoted ? "and" : "\"and\"";
        const size_t length = alone ? std::strlen(text) : 1;
        if (alone)
            with.s += text;
        else
            with.s += s[i];
        with.at.insert(with.at.end(), length, t_.at[i]);
    }
    with.at.push_back(t_.at[s.size()]);
    t_ = std::move(with);

    if (CoreDebug != 0)
        NativeDebug("\nFPParseSearch:Input Search Reformated To: %s", s.c_str());
}

// ---- stage 2: tokens --------------------------------------------------------------

// Whether the character after an operator's word at i lets the word stand
// alone (end of text, a parenthesis, or what the row's kind asks for).
bool EndsOperator(const FindOperatorRow& op, char next) {
    return next == 0 || next == '(' || next == ')' || (op.kind == ' ' && IsBlank(next)) ||
           (op.kind == '#' && (IsBlank(next) || CharIsDigit(next))) || op.kind == '*';
}

// Whether the word is that of the enabled row of the code.
bool StatementParser::IsRowWord(char code, const std::string& word) const {
    for (const FindOperatorRow& op : p_->table)
        if (op.code == code && op.enabled && ut_stricmp(op.word, word.c_str()) == 0)
            return true;
    return false;
}

// The length of the enabled operator word (a word, not a symbol) that stands
// at i and ends properly (a "'" after it ends it too: 'AND'), or 0.
size_t StatementParser::OperatorWordAt(size_t i) const {
    const std::string& s = t_.s;
    if (i >= s.size())
        return 0;
    for (const FindOperatorRow& op : p_->table) {
        size_t n = std::strlen(op.word);
        if (!op.enabled || n == 0 || !CharIsAlnum(static_cast<unsigned char>(op.word[0])) ||
            ut_strnicmp(s.c_str() + i, op.word, static_cast<u32>(n)) != 0)
            continue;
        char next = i + n < s.size() ? s[i + n] : 0;
        if (next == '\'' || EndsOperator(op, next))
            return n;
    }
    return 0;
}

// Single quotes used as quotes become double quotes: one at the start or
// after a blank or "(" opens, and the next one before the end, a blank, ")"
// or "/" closes. Any other "'" directly before an operator word quotes that
// word ('AND'): the "'" and the character after the word become double
// quotes; a character after it that is no blank or "'" is kept, the closing
// quote goes in front of it. The text is written anew in one pass, and the
// closing quote is looked up, not scanned for (a statement of many quotes
// would otherwise take time growing with the square of its length).
void StatementParser::QuoteSingleQuotes() {
    const std::string& s = t_.s;
    const size_t n = s.size();
    std::vector<size_t> closer(n + 1, n);
    for (size_t j = n; j-- > 0;) {
        const bool closes =
            s[j] == '\'' && (j + 1 == n || IsBlank(s[j + 1]) || s[j + 1] == ')' || s[j + 1] == '/');
        closer[j] = closes ? j : closer[j + 1];
    }
    const std::vector<size_t> nextDoubleQuote = NextWhere(s, [](char c) { return c == '"'; });

    NText out("");
    out.s.reserve(n);
    out.at.clear();
    out.at.reserve(n + 1);
    auto put = [&](char c, size_t from) {
        out.s += c;
        out.at.push_back(t_.at[from]);
    };
    auto copy = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k)
            put(s[k], k);
    };
    bool dq = false;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '"')
            dq = !dq;
        const char before = out.s.empty() ? 0 : out.s.back();
        if (dq || s[i] != '\'' || before == '\\') {
            put(s[i], i);
            continue;
        }
        if (out.s.empty() || IsBlank(before) || before == '(') {
            const size_t j = closer[i + 1];
            if (j < nextDoubleQuote[i + 1]) {
                put('"', i);
                copy(i + 1, j);
                put('"', j);
                i = j;
                continue;
            }
        }
        const size_t wl = OperatorWordAt(i + 1);
        if (wl == 0) {
            put(s[i], i);
            continue;
        }
        const size_t after = i + 1 + wl;
        put('"', i);
        copy(i + 1, after);
        // The closing quote takes the place of a blank or "'" after the word,
        // or goes in front of any other character, which is then read next.
        put('"', after);
        const bool replaces = after < n && (s[after] == '\'' || IsBlank(s[after]));
        i = replaces ? after : after - 1;
    }
    out.at.push_back(t_.at[n]);
    t_ = std::move(out);
}

void StatementParser::Tokenise() {
    QuoteSingleQuotes();
    const std::string& s = t_.s;

    const u32 limit = mmNBytes(770) / kTokenFootprint;
    auto push = [&](Token tk) {
        if (toks_.size() >= limit)
            Fail(FP_ERR_TOO_MANY_TOKENS, tk.start, tk.len);
        toks_.push_back(std::move(tk));
    };
    auto opToken = [&](int row, size_t start, size_t len) {
        const FindOperatorRow& r = p_->table[row];
        Token tk;
        tk.type = TT::Op;
        tk.row = row;
        tk.code = r.code;
        tk.role = r.role;
        tk.cls = r.opClass;
        tk.distance = r.code == 'x' ? 1 : 0;
        tk.start = start;
        tk.len = len;
        tk.text = s.substr(start, len);
        return tk;
    };

    size_t i = 0;
    while (i < s.size()) {
        if (IsBlank(s[i])) {
            ++i;
            continue;
        }
        if (s[i] == '"') {
            size_t close = s.find('"', i + 1);
            if (close == std::string::npos)
                Fail(FP_ERR_UNCLOSED, i, 1);
            Token q;
            q.type = TT::Quote;
            q.start = i;
            q.len = 1;
            push(q);
            for (size_t j = i + 1; j < close;) {
                if (IsBlank(s[j])) {
                    ++j;
                    continue;
                }
                size_t e = j;
                while (e < close && !IsBlank(s[e]))
                    ++e;
                Token w;
                w.start = j;
                w.len = e - j;
                w.text = s.substr(j, e - j);
                w.quoted = true;
                push(w);
                j = e;
            }
            q.start = close;
            push(q);
            i = close + 1;
            continue;
        }

        // The first enabled row whose word stands here.
        int row = -1;
        size_t wl = 0;
        for (u32 r = 0; r < FP_OPERATOR_ROWS; ++r) {
            const FindOperatorRow& op = p_->table[r];
            size_t n = std::strlen(op.word);
            if (!op.enabled || n == 0 ||
                ut_strnicmp(s.c_str() + i, op.word, static_cast<u32>(n)) != 0)
                continue;
            if (EndsOperator(op, i + n < s.size() ? s[i + n] : 0)) {
                row = static_cast<int>(r);
                wl = n;
                break;
            }
        }

        if (row >= 0 && (p_->table[row].code == 'X' || p_->table[row].code == '{')) {
            // A literal: EXACT {text}, or (debug) {raw engine form}.
            bool raw = p_->table[row].code == '{';
            size_t b = raw ? i : i + wl;
            while (b < s.size() && IsBlank(s[b]))
                ++b;
            if (b >= s.size() || s[b] != '{')
                Fail(FP_ERR_MISPLACED, i, wl);
            size_t close = s.find('}', b + 1);
            if (close == std::string::npos)
                Fail(FP_ERR_MISPLACED, b, 1);
            Token w;
            w.literal = true;
            w.raw = raw;
            w.start = i;
            w.len = close + 1 - i;
            std::string inner = s.substr(b + 1, close - b - 1);
            std::vector<char> buf(inner.size() + 1);
            u32 n = ut_strtrimcpy(buf.data(), static_cast<u32>(buf.size()), inner.c_str(),
                                  static_cast<u32>(inner.size()));
            std::string trimmed(buf.data(), n);
            if (trimmed.empty())
                Fail(FP_ERR_EMPTY, i, close + 1 - i);  // an empty literal searches nothing
            std::string lit = trimmed;
            if (!raw) {
                std::string esc;
                for (char c : lit) {
                    if (c == '"')
                        esc += '\\';
                    esc += c;
                }
                lit = esc;
            }
            w.text = lit;
            std::string before;
            for (size_t k = i; k < b; ++k)
                if (!IsBlank(s[k]))
                    before += s[k];
            w.display = Lower(before) + "{" + trimmed + "} ";
            w.literalRow = raw ? -1 : row;
            w.literalText = trimmed;
            push(w);
            i = close + 1;
            continue;
        }

        char c = s[i];
        if (!IsSpecial(c)) {
            size_t e = i;
            while (e < s.size() && !IsBlank(s[e]) && !IsSpecial(s[e]))
                ++e;
            if (row >= 0) {
                const FindOperatorRow& op = p_->table[row];
                bool symbol = !CharIsAlnum(static_cast<unsigned char>(op.word[wl - 1]));
                if (e == i + wl || symbol) {
                    push(opToken(row, i, wl));
                    i += wl;
                    continue;
                }
                bool digits = true;
                for (size_t k = i + wl; k < e; ++k)
                    if (!CharIsDigit(s[k]))
                        digits = false;
                if (op.code == 'n' && digits) {
                    Token tk = opToken(row, i, e - i);
                    u64 d = 0;
                    for (size_t k = i + wl; k < e && d <= kDistanceMax; ++k)
                        d = d * 10 + (s[k] - '0');
                    tk.distance = d > kDistanceMax ? kDistanceMax : static_cast<u32>(d);
                    push(tk);
                    i = e;
                    continue;
                }
            }
            Token w;
            w.start = i;
            w.len = e - i;
            w.text = s.substr(i, e - i);
            push(w);
            i = e;
            continue;
        }
        if (row >= 0) {
            push(opToken(row, i, wl));
            i += wl;
            continue;
        }
        if (c == '}')
            Fail(FP_ERR_MISPLACED, i, 1);
        // A special character whose row is switched off is plain text.
        Token w;
        w.start = i;
        w.len = 1;
        w.text = s.substr(i, 1);
        push(w);
        ++i;
    }

    // Stopwords, and operator words shown lower-cased.
    for (Token& tk : toks_) {
        if (tk.type == TT::Op)
            continue;
        if (tk.type != TT::Word || tk.literal)
            continue;
        if (tk.text == "...") {
            tk.stop = 2;
            continue;
        }
        std::string probe = Upper(tk.text.substr(0, kStopwordTestMax));
        if (p_->db.isStopword != nullptr && p_->db.isStopword(p_->db.context, probe.c_str()) != 0)
            tk.stop = 1;
    }

    // Parentheses must never close more than they opened.
    int depth = 0;
    for (const Token& tk : toks_) {
        if (tk.Is('('))
            ++depth;
        if (tk.Is(')') && --depth < 0)
            Fail(FP_ERR_PARENS, tk.start, tk.len);
    }
}

// A "(" that does not follow an infix operator opens a group only when an
// operator stands before it or inside it, and an infix operator follows its
// ")"; otherwise both parentheses are text.
void StatementParser::ResolveParentheses() {
    // The ")" matching every "(" and the operators (parentheses aside) before
    // every token, each found in one pass: a statement of many "(" is not
    // scanned again from each of them. Parentheses made text below are
    // matched pairs, so the matches of the others stay as found here.
    const size_t n = toks_.size();
    std::vector<size_t> match(n, n);
    std::vector<size_t> operatorsBefore(n + 1, 0);
    std::vector<size_t> open;
    for (size_t k = 0; k < n; ++k) {
        const Token& tk = toks_[k];
        const bool paren = tk.Is('(') || tk.Is(')');
        if (tk.Is('(')) {
            open.push_back(k);
        } else if (tk.Is(')') && !open.empty()) {
            match[open.back()] = k;
            open.pop_back();
        }
        operatorsBefore[k + 1] = operatorsBefore[k] + (tk.type == TT::Op && !paren ? 1 : 0);
    }
    for (size_t k = 0; k < n; ++k) {
        if (!toks_[k].Is('(') || k == 0 || toks_[k - 1].Infix() || toks_[k - 1].Is('('))
            continue;
        const size_t m = match[k];
        if (m >= n)
            continue;  // unbalanced: reported when reduced
        bool inner = operatorsBefore[m] > operatorsBefore[k + 1];
        bool before = toks_[k - 1].type == TT::Op && !toks_[k - 1].Is(')');
        bool after = m + 1 < n && toks_[m + 1].Infix();
        if ((before || inner) && after)
            continue;
        for (size_t x : {k, m}) {
            Token& tk = toks_[x];
            tk.type = TT::Word;
            tk.row = -1;
            tk.code = 0;
            tk.role = 0;
        }
    }
}

// An operator or punctuation token read as text.
void MakeWord(Token& tk) {
    tk.type = TT::Word;
    tk.row = -1;
    tk.code = 0;
    tk.role = 0;
    tk.cls = 0;
}

void StatementParser::ContextRules() {
    // The term after THESAURUSTERM or EXPLODE runs up to "/" with its
    // punctuation: "Wounds, Gunshot" is one term, not a list.
    for (size_t k = 0; k < toks_.size(); ++k) {
        if (!toks_[k].Is('t') && !toks_[k].Is('E'))
            continue;
        for (size_t m = k + 1; m < toks_.size(); ++m) {
            if (toks_[m].Is(','))
                MakeWord(toks_[m]);
            else if (!toks_[m].WordLike() && toks_[m].type != TT::Quote)
                break;
        }
    }
    // Before a "/" the term qualified runs back to an operator or a quote,
    // commas included; after it the subheadings (words, "/" and ",") stand
    // as typed, and an IN among them is a subheading.
    size_t floor = 0;
    for (size_t k = 0; k < toks_.size(); ++k) {
        if (!toks_[k].Is('/'))
            continue;
        for (size_t b = k; b-- > floor;) {
            if (toks_[b].Is(','))
                MakeWord(toks_[b]);
            else if (toks_[b].type != TT::Word)
                break;
        }
        size_t m = k + 1;
        while (m < toks_.size()) {
            Token& x = toks_[m];
            if (x.Is('I') && (toks_[m - 1].Is('/') || toks_[m - 1].Is(',')))
                MakeWord(x);
            if (!(x.WordLike() || x.Is('/') || x.Is(',')))
                break;
            ++m;
        }
        floor = m;
        k = m - 1;
    }
    // Commas.
    bool onlyWords = true;
    for (const Token& tk : toks_)
        if (!(tk.WordLike() || tk.Is(',') || tk.type == TT::Quote))
            onlyWords = false;
    for (size_t k = 0; k < toks_.size(); ++k) {
        if (!toks_[k].Is(','))
            continue;
        if (k == 0 || k + 1 == toks_.size() || onlyWords)
            Fail(FP_ERR_COMMA, toks_[k].start, toks_[k].len);
    }
    // Words that begin with a wildcard.
    for (size_t k = 0; k < toks_.size(); ++k) {
        const Token& tk = toks_[k];
        if (tk.type != TT::Word || tk.quoted || tk.literal || tk.text.empty())
            continue;
        char c = tk.text[0];
        if (c == '$' || c == '?')
            Fail(FP_ERR_WILDCARD, tk.start, tk.len);
        if (c != '*')
            continue;
        FindParserField f{};
        bool field = p_->db.lookupField != nullptr &&
                     p_->db.lookupField(p_->db.context, tk.text.c_str(), &f) == 1;
        if (!field || (toks_.size() == 2 && k == 1))
            Fail(FP_ERR_WILDCARD, tk.start, tk.len);
    }
    FoldPhrases();
    // A statement that begins with an infix operator continues the last search.
    if (!toks_.empty() && toks_[0].Infix()) {
        u32 count = SrchHistGetCount();
        if (count == 0)
            Fail(FP_ERR_NO_HISTORY, toks_[0].start, toks_[0].len);
        int hashRow = -1;
        for (u32 r = 0; r < FP_OPERATOR_ROWS; ++r)
            if (p_->table[r].code == '#')
                hashRow = static_cast<int>(r);
        Token hash;
        hash.type = TT::Op;
        hash.row = hashRow;
        hash.code = '#';
        hash.role = FP_ROLE_PREFIX;
        hash.cls = 6;
        hash.text = "#";
        Token number;
        number.text = std::to_string(count);
        toks_.insert(toks_.begin(), {hash, number});
    }
}

// Runs of words and quoted spans become one phrase token holding the words;
// a quoted single word stays a word (marked quoted).
void StatementParser::FoldPhrases() {
    std::vector<Token> out;
    size_t k = 0;
    while (k < toks_.size()) {
        const Token& tk = toks_[k];
        bool startsQuote = tk.type == TT::Quote;
        bool startsRun = tk.WordLike() && k + 1 < toks_.size() &&
                         (toks_[k + 1].type == TT::Word || toks_[k + 1].type == TT::Quote);
        if (!startsQuote && !startsRun) {
            out.push_back(tk);
            ++k;
            continue;
        }
        std::vector<Token> parts;
        bool inQuote = false;
        while (k < toks_.size()) {
            const Token& x = toks_[k];
            if (x.type == TT::Quote) {
                inQuote = !inQuote;
            } else if (!inQuote && !x.WordLike()) {
                break;
            }
            parts.push_back(x);
            ++k;
        }
        size_t start = parts.front().start;
        size_t end = parts.back().start + parts.back().len;
        std::vector<Token> words;
        for (const Token& x : parts)
            if (x.type != TT::Quote)
                words.push_back(x);
        if (words.empty())
            Fail(FP_ERR_EMPTY, start, end - start);
        bool allStop = true;
        for (const Token& w : words)
            if (w.stop != 1)
                allStop = false;
        if (allStop)
            Fail(FP_ERR_STOPWORDS, start, end - start);
        Token ph;
        if (words.size() == 1) {
            ph = words[0];  // a quoted single word
            ph.type = TT::Word;
        } else {
            ph.phrase = true;
            ph.parts = std::move(words);
        }
        ph.start = start;
        ph.len = end - start;
        out.push_back(ph);
    }
    toks_.swap(out);
}

// ---- stage 4: reduction ---------------------------------------------------------

NodeP StatementParser::ParsePrimary() {
    const Token* tk = Cur();
    if (tk == nullptr) {
        const Token& last = toks_.back();
        Fail(FP_ERR_MISPLACED, last.start, last.len);
    }
    Token t = *tk;
    if (t.Is('(')) {
        ++pos_;
        const Token* next = Cur();
        if (next == nullptr || !(next->WordLike() || next->Is('(') || next->Is('#') ||
                                 next->Is('t') || next->Is('E') || next->Is('X')))
            Fail(FP_ERR_MISPLACED, t.start, t.len);
        if (++groups_ > PN_MAX_DEPTH)
            Fail(FP_ERR_TOO_MANY_TOKENS, t.start, t.len);
        NodeP inner = ParseExpr(1);
        --groups_;
        const Token* close = Cur();
        if (close == nullptr || !close->Is(')'))
            Fail(FP_ERR_PARENS, t.start, t.len);
        ++pos_;
        auto g = std::make_unique<Node>(NK::Group);
        g->start = t.start;
        g->len = close->start + close->len - t.start;
        g->dropParens = inner->mixed;
        g->height = inner->height + 1;
        g->kids.push_back(std::move(inner));
        return g;
    }
    if (t.Is(')'))
        Fail(FP_ERR_PARENS, t.start, t.len);
    if (t.Is(','))
        Fail(FP_ERR_COMMA, t.start, t.len);
    if (t.Is('#')) {
        ++pos_;
        return ParseReference(t);
    }
    if (t.Is('t') || t.Is('E')) {
        ++pos_;
        return ParseThesaurus(t);
    }
    if (t.type == TT::Op && t.role != FP_ROLE_WORD)
        Fail(FP_ERR_MISPLACED, t.start, t.len);

    ++pos_;
    auto leaf = [&](const Token& w) {
        NodeP n;
        if (w.phrase) {
            n = std::make_unique<Node>(NK::Phrase);
            n->words = w.parts;
        } else {
            n = std::make_unique<Node>(NK::Word);
        }
        n->tok = w;
        n->start = w.start;
        n->len = w.len;
        return n;
    };
    NodeP first = leaf(t);
    if (Cur() == nullptr || !Cur()->Is(','))
        return first;
    auto list = std::make_unique<Node>(NK::List);
    list->start = t.start;
    list->kids.push_back(std::move(first));
    while (Cur() != nullptr && Cur()->Is(',')) {
        Token comma = *Cur();
        ++pos_;
        const Token* item = Cur();
        if (item == nullptr || !item->WordLike() || item->type == TT::Op)
            Fail(FP_ERR_COMMA, comma.start, comma.len);
        ++pos_;
        list->kids.push_back(leaf(*item));
    }
    const Node& lastItem = *list->kids.back();
    list->len = lastItem.start + lastItem.len - list->start;
    return list;
}

// The error of an operator with nothing on its right.
i32 MissingOperandError(const Token& op) {
    switch (op.code) {
        case 'I':
            return FP_ERR_IN_NO_FIELD;
        case '=':
            return FP_ERR_COMPARE_OPERANDS;
        case 'T':
            return FP_ERR_TREE_NUMBER;
        case '/':
            return FP_ERR_SUBHEAD;
        default:
            return FP_ERR_MISPLACED;
    }
}

NodeP StatementParser::ParseExpr(int minClass) {
    NodeP left = ParsePrimary();
    while (const Token* tk = Cur()) {
        if (!tk->Infix() || tk->cls < minClass)
            break;
        Token op = *tk;
        ++pos_;
        if (Cur() == nullptr || Cur()->Is(')'))
            Fail(MissingOperandError(op), op.start, op.len);
        NodeP right = ParseExpr(op.cls + 1);
        const u32 height = std::max(left->height, right->height) + 1;
        if (height > PN_MAX_DEPTH)
            Fail(FP_ERR_TOO_MANY_TOKENS, op.start, op.len);
        left = Combine(op, std::move(left), std::move(right));
        left->height = std::max(left->height, height);
    }
    return left;
}

NodeP StatementParser::Combine(const Token& op, NodeP left, NodeP right) {
    switch (op.code) {
        case '=':
            return MakeCompare(op, std::move(left), std::move(right));
        case 'I':
            return MakeIn(op, std::move(left), std::move(right));
        case '/':
            return MakeSubhead(op, std::move(left), std::move(right));
        case 'T':
            return MakeTree(op, std::move(left), std::move(right));
        default:
            break;
    }
    auto operand = [&](const Node& n) { return n.kind != NK::List; };
    if (!operand(*left) || !operand(*right))
        Fail(FP_ERR_MISPLACED, op.start, op.len);
    CheckNotStopword(*left);
    CheckNotStopword(*right);
    auto b = std::make_unique<Node>(NK::Binary);
    b->tok = op;
    b->start = left->start;
    b->len = right->start + right->len - left->start;
    // Records of another operator beside this one are shown in parentheses.
    for (NodeP* kid : {&left, &right}) {
        Node& k = **kid;
        if (k.kind == NK::Binary && k.tok.code != op.code)
            k.mixed = true;
    }
    b->kids.push_back(std::move(left));
    b->kids.push_back(std::move(right));
    return b;
}

void StatementParser::CheckNotStopword(const Node& n) {
    if (n.kind == NK::Word && n.tok.stop == 1)
        Fail(FP_ERR_STOPWORDS, n.start, n.len);
}

// The engine names of a field: its members for an application-defined
// field, else the name itself.
std::vector<std::string> FieldNames(const FindParserField& f, const std::string& name) {
    std::vector<std::string> out;
    if (f.type == 2 && f.members[0] != 0) {
        std::string cur;
        for (const char* c = f.members;; ++c) {
            if (*c == ',' || *c == 0) {
                if (!cur.empty())
                    out.push_back(cur);
                cur.clear();
                if (*c == 0)
                    break;
            } else if (*c != ' ') {
                cur += *c;
            }
        }
    }
    if (out.empty())
        out.push_back(name);
    return out;
}

// A field name: a field of the field table, else a structure index, which
// IN searches like a field under its element text (kept whole: its ","
// alternatives belong to the members of a group database). Answers the
// names the engine form carries.
std::vector<std::string> StatementParser::LookupField(const Token& name, FindParserField* out) {
    *out = FindParserField{};
    if (p_->db.lookupField != nullptr &&
        p_->db.lookupField(p_->db.context, name.text.c_str(), out) == 1) {
        out->members[sizeof out->members - 1] = 0;
        return FieldNames(*out, name.text);
    }
    *out = FindParserField{};
    int status = FP_STRUCTURE_NONE;
    const char* elements =
        p_->db.lookupStructureIndex != nullptr
            ? p_->db.lookupStructureIndex(p_->db.context, name.text.c_str(), &status)
            : nullptr;
    if (elements == nullptr || elements[0] == 0)
        Fail(status == FP_STRUCTURE_NOT_NESTABLE ? FP_ERR_STRUCTURE_PATH : FP_ERR_NO_FIELD,
             name.start, name.len);
    std::string element(elements);
    // The text goes between double quotes of the engine form.
    if (element.find('"') != std::string::npos)
        Fail(FP_ERR_NO_FIELD, name.start, name.len);
    out->flags = FP_FIELD_IN;
    return {element};
}

// The value of a comparison or an IN over a field with ranges: a single
// hyphen becomes a range colon; numeric fields take digits and ".:" (",.:"
// in field lists; ".-" where the value holds two or more hyphens).
std::string StatementParser::RangeValue(const FindParserField& f, const std::string& value,
                                        const Node& where, bool inList) {
    std::string v = value;
    size_t hyphens = 0;
    for (char c : v)
        if (c == '-')
            ++hyphens;
    if (f.allowsRanges && hyphens == 1) {
        size_t h = v.find('-');
        size_t b = h;
        while (b > 0 && v[b - 1] == ' ')
            --b;
        size_t e = h + 1;
        while (e < v.size() && v[e] == ' ')
            ++e;
        v = v.substr(0, b) + ":" + v.substr(e);
        hyphens = 0;
    }
    if (f.numeric == 1) {
        std::string allowed = hyphens >= 2 ? ".-" : ".:";
        if (inList)
            allowed += ", ";
        for (char c : v)
            if (!CharIsDigit(c) && allowed.find(c) == std::string::npos)
                Fail(FP_ERR_VALUE, where.start, where.len);
    }
    return v;
}

// The words of a phrase as one text: words typed apart are separated by one
// blank, punctuation typed against a word stays against it ("Wounds, Gunshot").
std::string JoinWords(const std::vector<Token>& words) {
    std::string v;
    const Token* prev = nullptr;
    for (const Token& w : words) {
        if (prev != nullptr && w.start > prev->start + prev->len)
            v += ' ';
        v += w.text;
        prev = &w;
    }
    return v;
}

std::string StatementParser::ValueText(const Node& n) const {
    return n.kind == NK::Word ? n.tok.text : JoinWords(n.words);
}

NodeP StatementParser::MakeCompare(const Token& op, NodeP left, NodeP right) {
    if (left->kind == NK::Compare)
        Fail(FP_ERR_MISPLACED, op.start, op.len);
    if (left->kind != NK::Word || left->tok.quoted ||
        (right->kind != NK::Word && right->kind != NK::Phrase))
        Fail(FP_ERR_COMPARE_OPERANDS, op.start, op.len);
    FindParserField f;
    std::vector<std::string> fieldNames = LookupField(left->tok, &f);
    bool ordered = (f.flags & FP_FIELD_ORDERED) != 0;
    std::string sym = op.text;
    bool equal = sym == "=";
    if (!(ordered || (equal && (f.flags & FP_FIELD_EQUALITY) != 0)))
        Fail(FP_ERR_COMPARE_FIELD, left->start, left->len);
    if (!equal && !f.allowsRanges)
        Fail(FP_ERR_NO_RANGES, op.start, op.len);
    std::string value = RangeValue(f, ValueText(*right), *right, false);
    if (sym == "<")
        value = ":^" + value;
    else if (sym == "<=")
        value = ":" + value;
    else if (sym == ">")
        value += "^:";
    else if (sym == ">=")
        value += ":";
    auto c = std::make_unique<Node>(NK::Compare);
    c->tok = op;
    c->term = value;
    c->fields = fieldNames;
    c->start = left->start;
    c->len = right->start + right->len - left->start;
    c->kids.push_back(std::move(left));
    c->kids.push_back(std::move(right));
    return c;
}

NodeP StatementParser::MakeIn(const Token& op, NodeP left, NodeP right) {
    if (!(left->kind == NK::Word || left->kind == NK::Phrase || left->kind == NK::Group ||
          left->kind == NK::Binary || left->kind == NK::Ref))
        Fail(FP_ERR_MISPLACED, op.start, op.len);
    std::vector<const Node*> names;
    if (right->kind == NK::Word)
        names.push_back(right.get());
    else if (right->kind == NK::List)
        for (const NodeP& k : right->kids)
            names.push_back(k.get());
    if (names.empty())
        Fail(FP_ERR_IN_NO_FIELD, op.start, op.len);
    auto in = std::make_unique<Node>(NK::In);
    bool stopwordsSearchable = false;
    bool ranges = false;
    FindParserField rangeField{};
    for (const Node* n : names) {
        if (n->kind != NK::Word)
            Fail(FP_ERR_IN_NO_FIELD, op.start, op.len);
        FindParserField f;
        std::vector<std::string> fieldNames = LookupField(n->tok, &f);
        if ((f.flags & FP_FIELD_IN) == 0)
            Fail(FP_ERR_NO_FIELD, n->start, n->len);
        if (f.fieldClass == 2 || f.fieldClass == 3)
            in->subSearchField = true;
        if (f.flags & FP_FIELD_STOPWORDS_SEARCHABLE)
            stopwordsSearchable = true;
        if (f.allowsRanges || f.numeric == 1) {
            ranges = true;
            rangeField = f;
        }
        for (const std::string& name : fieldNames)
            in->fields.push_back(name);
    }
    if (left->kind == NK::Word) {
        if (stopwordsSearchable)
            left->tok.stop = 0;
        if (ranges)
            left->tok.text = RangeValue(rangeField, left->tok.text, *left, true);
    }
    CheckNotStopword(*left);
    in->tok = op;
    in->start = left->start;
    in->len = right->start + right->len - left->start;
    in->kids.push_back(std::move(left));
    in->kids.push_back(std::move(right));
    return in;
}

// ---- history references and thesaurus ----------------------------------------------

NodeP StatementParser::ParseReference(const Token& hash) {
    const Token* num = Cur();
    if (num == nullptr || num->type == TT::Op)
        Fail(FP_ERR_REF_NO_NUMBER, hash.start, hash.len);
    Token nt = *num;
    ++pos_;
    size_t spanStart = hash.len ? hash.start : nt.start;
    size_t spanLen = nt.start + nt.len - spanStart;
    if (nt.phrase || nt.text.empty() || nt.text.size() > kReferenceDigitsMax)
        Fail(FP_ERR_REF_NOT_NUMBER, spanStart, spanLen);
    u64 n = 0;
    bool overflow = false;
    for (char c : nt.text) {
        if (!CharIsDigit(c))
            Fail(FP_ERR_REF_NOT_NUMBER, spanStart, spanLen);
        if (!overflow) {
            n = n * 10 + static_cast<u64>(c - '0');
            if (n > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    if (!overflow && n == 0)
        Fail(FP_ERR_REF_NOT_NUMBER, spanStart, spanLen);
    if (overflow || n > SrchHistGetCount())
        Fail(FP_ERR_REF_BEYOND, spanStart, spanLen);
    u32 number = static_cast<u32>(n);
    // Inside a history entry only lower entries may be named, and not too
    // deeply: a loaded file may hold cycles.
    if ((p_->referrer != 0 && number >= p_->referrer) || p_->depth > FP_MAX_REFERENCE_DEPTH)
        Fail(FP_ERR_REF_BAD, spanStart, spanLen);

    std::string form;
    SearchEntry_t* entry = SrchHistSkipto(number);
    if (entry == nullptr || entry->statement == nullptr)
        Fail(FP_ERR_REF_BAD, spanStart, spanLen);
    if (entry->engineForm != nullptr) {
        mmHandle cached = entry->engineForm;
        SrchHistCacheInUse(cached);
        form = static_cast<const char*>(mmLock(cached));
        SrchHistCacheSearch(number, cached);
    } else {
        std::string statement = static_cast<const char*>(mmLock(entry->statement));
        UIParserError_t ignored{};
        UIParserError_t* saved = p_->currentError;
        u32 savedReferrer = p_->referrer;
        int savedWorking = p_->subSearchWorking;
        p_->currentError = &ignored;
        p_->referrer = number;
        UIParserResult_t sub{};
        int ok = FPParseSearch(statement.c_str(), p_, &sub);
        p_->currentError = saved;
        p_->referrer = savedReferrer;
        p_->subSearchWorking = savedWorking;
        if (!ok)
            Fail(FP_ERR_REF_BAD, spanStart, spanLen);
        form = static_cast<const char*>(mmLock(sub.engineForm));
        mmFree(sub.statement);
        SrchHistCacheSearch(number, sub.engineForm);
    }
    auto ref = std::make_unique<Node>(NK::Ref);
    ref->engine = form;
    ref->refNumber = number;
    ref->tok = hash;
    ref->start = spanStart;
    ref->len = spanLen;
    return ref;
}

// Appends the automatic "/ ALL" qualifiers of a thesaurus term.
void StatementParser::AutoQualifiers(Node& n) {
    for (u32 i = 0; i < p_->thesaurusQualifiers; ++i) {
        char name[128] = {0};
        char shortForm[64] = {0};
        if (p_->db.lookupSubheading == nullptr ||
            p_->db.lookupSubheading(p_->db.context, "ALL", FP_SUBHEAD_ALL,
                                    i == 0 ? FP_SUBHEAD_AFTER_TERM : FP_SUBHEAD_AFTER_QUALIFIER,
                                    name, sizeof name, shortForm, sizeof shortForm) != 1)
            Fail(FP_ERR_SUBHEAD, n.start, n.len);
        name[sizeof name - 1] = 0;
        n.subheads.push_back(name);
    }
}

NodeP StatementParser::ParseThesaurus(const Token& op) {
    const Token* next = Cur();
    if (next == nullptr || !next->WordLike() || next->type == TT::Op)
        Fail(FP_ERR_THES_NO_TERM, op.start, op.len);
    Token term = *next;
    ++pos_;
    auto n = std::make_unique<Node>(NK::Thes);
    n->tok = op;
    n->explode = op.code == 'E';
    std::string text = term.phrase ? JoinWords(term.parts) : term.text;
    char preferred[256] = {0};
    if (p_->db.thesaurusLookup == nullptr ||
        p_->db.thesaurusLookup(p_->db.context, text.c_str(), preferred, sizeof preferred) != 1)
        Fail(FP_ERR_THES_NOT_FOUND, term.start, term.len);
    preferred[sizeof preferred - 1] = 0;
    n->term = text;
    Token shown = term;
    shown.display = Span(term.start, term.len);
    if (preferred[0] != 0 && TermCompare(preferred, text.c_str()) != 0) {
        n->term = preferred;
        shown.display += std::string(" [searched ") + preferred + "] ";
    }
    auto termNode = std::make_unique<Node>(NK::Word);
    termNode->tok = shown;
    termNode->start = term.start;
    termNode->len = term.len;
    n->kids.push_back(std::move(termNode));
    n->start = op.start;
    n->len = term.start + term.len - op.start;
    const Token* after = Cur();
    if (after == nullptr || !(after->Is('/') || after->Is('T')))
        AutoQualifiers(*n);
    return n;
}

NodeP StatementParser::MakeTree(const Token& op, NodeP left, NodeP right) {
    if (left->kind != NK::Thes)
        Fail(FP_ERR_TREE_AFTER, op.start, op.len);
    if (!left->explode || right->kind != NK::Word)
        Fail(FP_ERR_TREE_NUMBER, op.start, op.len);
    u64 n = 0;
    for (char c : right->tok.text) {
        if (!CharIsDigit(c))
            Fail(FP_ERR_TREE_NUMBER, right->start, right->len);
        if (n < 0xFFFFFFFFull)
            n = n * 10 + static_cast<u64>(c - '0');
    }
    u32 count = p_->db.thesaurusCountTrees != nullptr
                    ? p_->db.thesaurusCountTrees(p_->db.context, left->term.c_str())
                    : 0;
    char tree[128] = {0};
    if (n == 0 || n > count || p_->db.thesaurusGetTree == nullptr ||
        p_->db.thesaurusGetTree(p_->db.context, left->term.c_str(), static_cast<u32>(n - 1), tree,
                                sizeof tree) != 1)
        Fail(FP_ERR_TREE_NUMBER, right->start, right->len);
    tree[sizeof tree - 1] = 0;
    auto t = std::make_unique<Node>(NK::Tree);
    t->tok = op;
    t->term = tree;
    t->start = left->start;
    t->len = right->start + right->len - left->start;
    left->subheads.clear();
    t->kids.push_back(std::move(left));
    t->kids.push_back(std::move(right));
    const Token* after = Cur();
    if (after == nullptr || !after->Is('/'))
        AutoQualifiers(*t);
    return t;
}

NodeP StatementParser::MakeSubhead(const Token& op, NodeP left, NodeP right) {
    if (!(right->kind == NK::Word || right->kind == NK::Phrase || right->kind == NK::List))
        Fail(FP_ERR_SUBHEAD, op.start, op.len);
    u32 place = FP_SUBHEAD_AFTER_TERM;
    bool plain = left->kind == NK::Word || left->kind == NK::Phrase;
    if (left->kind == NK::Subhead) {
        place = FP_SUBHEAD_AFTER_QUALIFIER;
    } else if (plain) {
        std::string text = ValueText(*left);
        char preferred[256] = {0};
        if (p_->db.thesaurusLookup == nullptr ||
            p_->db.thesaurusLookup(p_->db.context, text.c_str(), preferred, sizeof preferred) != 1)
            Fail(FP_ERR_SUBHEAD_TERM, left->start, left->len);
        left->term = text;
    } else if (left->kind != NK::Thes && left->kind != NK::Tree) {
        Fail(FP_ERR_SUBHEAD, op.start, op.len);
    }
    if (left->kind != NK::Subhead)
        left->subheads.clear();  // typed qualifiers replace the automatic ones
    auto s = std::make_unique<Node>(NK::Subhead);
    s->tok = op;
    std::vector<const Node*> items;
    if (right->kind == NK::List)
        for (const NodeP& k : right->kids)
            items.push_back(k.get());
    else
        items.push_back(right.get());
    for (const Node* it : items) {
        std::string word = ValueText(*it);
        u32 kind = FP_SUBHEAD_NAMED;
        // ALL and NONE count as such also where they are not operators
        // ("heart/ALL/DI": no blank ends the word).
        if (it->tok.code == '1' || ut_stricmp(word.c_str(), "all subheadings") == 0 ||
            IsRowWord('1', word))
            kind = FP_SUBHEAD_ALL;
        else if (it->tok.code == '2' || IsRowWord('2', word))
            kind = FP_SUBHEAD_NONE;
        char name[128] = {0};
        char shortForm[64] = {0};
        if (p_->db.lookupSubheading == nullptr ||
            p_->db.lookupSubheading(p_->db.context, word.c_str(), kind, place, name, sizeof name,
                                    shortForm, sizeof shortForm) != 1)
            Fail(FP_ERR_SUBHEAD, it->start, it->len);
        name[sizeof name - 1] = 0;
        shortForm[sizeof shortForm - 1] = 0;
        s->subheads.push_back(name);
        std::string shown = Lower(shortForm);
        if (std::strcmp(name, "*AT") != 0 && std::strcmp(name, "*AA") != 0)
            for (char& c : shown)
                if (c == ' ')
                    c = '-';
        if (!s->subheadDisplay.empty())
            s->subheadDisplay += ",";
        s->subheadDisplay += shown;
    }
    s->start = left->start;
    s->len = right->start + right->len - left->start;
    // With two qualifier levels a plain word qualified once gets the second
    // level filled with "/ ALL" (not when a further "/" fills it).
    bool extraAll = plain && p_->thesaurusQualifiers == 2 && (Cur() == nullptr || !Cur()->Is('/'));
    s->kids.push_back(std::move(left));
    s->kids.push_back(std::move(right));
    if (extraAll) {
        char name[128] = {0};
        char shortForm[64] = {0};
        if (p_->db.lookupSubheading == nullptr ||
            p_->db.lookupSubheading(p_->db.context, "ALL", FP_SUBHEAD_ALL,
                                    FP_SUBHEAD_AFTER_QUALIFIER, name, sizeof name, shortForm,
                                    sizeof shortForm) != 1)
            Fail(FP_ERR_SUBHEAD, s->start, s->len);
        name[sizeof name - 1] = 0;
        s->term = name;  // one more qualifier over this one
    }
    return s;
}

// ---- stage 5: writing ------------------------------------------------------------

// Typed text of a span, with "\Q" shown as the escaped quote it stands for.
std::string StatementParser::Span(size_t start, size_t len) const {
    std::string raw = t_.s.substr(start, len);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            out += '\\';
            out += raw[i + 1] == 'Q' ? '"' : raw[i + 1];
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

std::string StatementParser::OpWord(const Token& op) const {
    if (p_->translating && op.row >= 0) {
        const std::string& w = p_->translation[static_cast<size_t>(op.row)];
        if (op.code == 'n')
            return w + std::to_string(op.distance);
        return w;
    }
    if (p_->translating)
        NativeDebug("\nInvalid operator string detected: \"%s\"", op.text.c_str());
    return Lower(op.text);
}

// The display text of a token; an EXACT literal in a translation takes the
// target language's word.
std::string StatementParser::Display(const Token& w) const {
    if (p_->translating && w.literalRow >= 0)
        return p_->translation[static_cast<size_t>(w.literalRow)] + " {" + w.literalText + "} ";
    return w.display;
}

// THESAURUSTERM, or EXPLODE for both its spellings (EXP shows in full).
std::string StatementParser::ThesaurusWord(const Token& op) const {
    int row = -1;
    for (u32 r = 0; r < FP_OPERATOR_ROWS && row < 0; ++r)
        if (p_->table[r].code == op.code)
            row = static_cast<int>(r);
    if (row < 0)
        return OpWord(op);
    if (p_->translating)
        return p_->translation[static_cast<size_t>(row)];
    return Lower(p_->table[row].word);
}

std::string StatementParser::Render(const Node& n) const {
    std::string out;
    switch (n.kind) {
        case NK::Word:
            out = n.tok.display.empty() ? Span(n.start, n.len) : Display(n.tok);
            break;
        case NK::Phrase: {
            // As typed, with the literals in it written as they show.
            size_t at = n.start;
            for (const Token& w : n.words) {
                if (w.display.empty())
                    continue;
                out += Span(at, w.start - at) + Display(w);
                at = w.start + w.len;
            }
            out += Span(at, n.start + n.len - at);
            break;
        }
        case NK::List:
            out = Span(n.start, n.len);
            break;
        case NK::Group:
            out = n.dropParens ? Render(*n.kids[0]) : "(" + Render(*n.kids[0]) + ")";
            break;
        case NK::Ref:
            out = (n.tok.row >= 0 ? OpWord(n.tok) : std::string("#")) + std::to_string(n.refNumber);
            break;
        case NK::Thes:
            out = ThesaurusWord(n.tok) + " " + Render(*n.kids[0]);
            break;
        case NK::Subhead:
            out = Render(*n.kids[0]) + OpWord(n.tok) + n.subheadDisplay;
            break;
        case NK::Compare:
        case NK::Tree:
        case NK::Binary:
        case NK::In:
            out = Render(*n.kids[0]) + " " + OpWord(n.tok) + " " + Render(*n.kids[1]);
            break;
    }
    if (n.mixed)
        out = "(" + out + ")";
    return out;
}

// Blank runs outside quotes become one blank; no blanks at the ends.
std::string TidyBlanks(const std::string& s) {
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// A word as the engine reads it between double quotes: quoted words are
// literal (every query character escaped); typed words keep their wildcards
// but never end in a lone backslash.
std::string EngineWord(const Token& w) {
    std::string out;
    if (w.quoted) {
        std::vector<char> buf(w.text.size() * 2 + 1);
        u32 n = ut_escape_query(w.text.c_str(), buf.data(), static_cast<u32>(w.text.size()));
        std::string esc(buf.data(), n);
        for (size_t i = 0; i < esc.size(); ++i) {
            if (esc[i] == '\\' && i + 1 < esc.size()) {
                out += '\\';
                out += esc[i + 1] == 'Q' ? '"' : esc[i + 1];
                ++i;
            } else if (esc[i] == '\\') {
                out += "\\\\";
            } else {
                out += esc[i];
            }
        }
        return out;
    }
    for (size_t i = 0; i < w.text.size(); ++i) {
        char c = w.text[i];
        if (c == '\\') {
            if (i + 1 < w.text.size()) {
                out += '\\';
                out += w.text[i + 1] == 'Q' ? '"' : w.text[i + 1];
                ++i;
            } else {
                out += "\\\\";
            }
        } else if (c == '"' || c == ',') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// A thesaurus term inside TERMSET(): punctuation escaped.
std::string TermsetTerm(const std::string& term) {
    std::string out;
    for (char c : term) {
        if (CharIsPunct(static_cast<unsigned char>(c)))
            out += '\\';
        out += c;
    }
    return out;
}

// The thesaurus expression of a node: its term set, then its subheadings
// (those typed, then the automatic "/ ALL" ones).
std::string StatementParser::TermsetForm(const Node& n) const {
    std::string out;
    switch (n.kind) {
        case NK::Thes:
            out = std::string("TERMSET(") + (n.explode ? "*" : "") + TermsetTerm(n.term) + ")";
            break;
        case NK::Tree:
            out = "TERMSET(#" + n.term + ")";
            break;
        case NK::Subhead:
            out = TermsetForm(*n.kids[0]) + ",SUBHEAD(";
            for (size_t i = 0; i < n.subheads.size(); ++i)
                out += (i ? "," : "") + n.subheads[i];
            out += ")";
            if (!n.term.empty())
                out += ",SUBHEAD(" + n.term + ")";
            return out;
        default:
            return "TERMSET(" + TermsetTerm(n.term.empty() ? ValueText(n) : n.term) + ")";
    }
    for (const std::string& all : n.subheads)
        out += ",SUBHEAD(" + all + ")";
    return out;
}

void StatementParser::WriteEngine(const Node& n, std::string& out) const {
    switch (n.kind) {
        case NK::Word:
            if (n.tok.raw)
                out += n.tok.text;
            else
                out += "\"" + (n.tok.literal ? n.tok.text : EngineWord(n.tok)) + "\"";
            return;
        case NK::Phrase: {
            out += "PHRASE(\"";
            bool first = true;
            for (const Token& w : n.words) {
                if (!first)
                    out += ' ';
                first = false;
                out += EngineWord(w);
            }
            out += "\")";
            return;
        }
        case NK::List:
            for (size_t i = 0; i < n.kids.size(); ++i) {
                if (i)
                    out += ',';
                out += "\"" + EngineWord(n.kids[i]->tok) + "\"";
            }
            return;
        case NK::Group:
            WriteEngine(*n.kids[0], out);
            return;
        case NK::Ref:
            out += n.engine;
            return;
        case NK::Compare: {
            Token value;
            value.text = n.term;
            out += "IN(\"" + EngineWord(value) + "\"";
        }
            for (const std::string& f : n.fields)
                out += ",\"" + f + "\"";
            out += ")";
            return;
        case NK::In:
            out += "IN(";
            WriteEngine(*n.kids[0], out);
            for (const std::string& f : n.fields)
                out += ",\"" + f + "\"";
            out += ")";
            return;
        case NK::Thes:
        case NK::Tree:
        case NK::Subhead:
            out += "THESAURUS(\"" + TermsetForm(n) + "\")";
            return;
        case NK::Binary:
            break;
    }
    switch (n.tok.code) {
        case 'A':
            out += "AND(";
            break;
        case 'O':
            out += "OR(";
            break;
        case '!':
            out += "NOT(";
            break;
        case 'W':
            out += "FNEAR(";
            break;
        case 'N':
            out += "SNEAR(";
            break;
        case 'n':
            out += "WNEAR(" + std::to_string(n.tok.distance) + ",";
            break;
        case 'x':
            out += "WSEQ(1,";
            break;
        default:
            Fail(FP_ERR_MISPLACED, n.tok.start, n.tok.len);
    }
    WriteEngine(*n.kids[0], out);
    out += ',';
    WriteEngine(*n.kids[1], out);
    out += ')';
}

void StatementParser::CollectSubSearches(const Node& n, bool top) {
    auto word = [&](const Token& w) {
        if (w.stop == 1 || w.literal)
            return std::string();
        // As typed: a range value ("1990-1995") searched alone is no range.
        return w.quoted ? "\"" + w.text + "\"" : Span(w.start, w.len);
    };
    switch (n.kind) {
        case NK::Word:
            if (!top) {
                std::string s = word(n.tok);
                if (!s.empty())
                    subSearches.push_back(s);
            }
            return;
        case NK::Phrase: {
            std::vector<std::string> words;
            for (const Token& w : n.words) {
                std::string s = word(w);
                if (!s.empty())
                    words.push_back(s);
            }
            if (top && words.size() == 1)
                return;
            for (const std::string& s : words)
                subSearches.push_back(s);
            return;
        }
        case NK::Compare:
        case NK::Subhead:
        case NK::Thes:
        case NK::Tree:
            if (!top)
                subSearches.push_back(TidyBlanks(Render(n)));
            return;
        case NK::In:
            if (n.subSearchField) {
                if (!top)
                    subSearches.push_back(TidyBlanks(Render(n)));
                return;
            }
            CollectSubSearches(*n.kids[0], false);
            return;
        case NK::Group:
            CollectSubSearches(*n.kids[0], top);
            return;
        case NK::Binary:
            CollectSubSearches(*n.kids[0], false);
            CollectSubSearches(*n.kids[1], false);
            return;
        case NK::List:
        case NK::Ref:
            return;
    }
}

void StatementParser::Run() {
    Normalise();
    Tokenise();
    ResolveParentheses();
    ContextRules();
    if (toks_.empty())
        Fail(FP_ERR_EMPTY);
    NodeP root = ParseExpr(1);
    if (const Token* left = Cur())
        Fail(left->Is(')') ? FP_ERR_PARENS : FP_ERR_MISPLACED, left->start, left->len);
    if (root->kind == NK::List)
        Fail(FP_ERR_COMMA, root->start, root->len);
    if (root->kind == NK::Group)
        root->dropParens = true;
    root->mixed = false;
    WriteEngine(*root, engine);
    if (p_->depth == 1) {
        display = TidyBlanks(Render(*root));
        if (p_->subSearchWorking)
            CollectSubSearches(*root, true);
    }
}

mmHandle NewText(const std::string& s) {
    mmHandle h = mmAlloc(static_cast<u32>(s.size() + 1), MM_SINGLE, kMemoryCategory, 0);
    std::memcpy(mmLock(h), s.c_str(), s.size() + 1);
    return h;
}

// Raises the nesting depth for the life of one FPParseSearch.
struct DepthGuard {
    FindParserPrivate* p;
    explicit DepthGuard(FindParserPrivate* parser) : p(parser) { ++p->depth; }
    ~DepthGuard() { --p->depth; }
};

}  // namespace

int FPParseSearch(const char* statement, FindParserPrivate* parser, UIParserResult_t* result) {
    *result = UIParserResult_t{};
    DepthGuard guard(parser);
    StatementParser sp(parser, statement != nullptr ? statement : "");
    UIParserError_t* err = parser->currentError;
    try {
        sp.Run();
    } catch (const GrammarError& e) {
        if (err != nullptr) {
            const NText& t = sp.Text();
            size_t a = e.start < t.at.size() ? t.at[e.start] : 0;
            // The end is just after the token's last character as typed (the
            // character after it may have been cut out: "(a AND)").
            size_t last = e.length == 0 ? e.start : e.start + e.length - 1;
            size_t b = last < t.at.size() - 1 ? t.at[last] + (e.length == 0 ? 0 : 1) : t.at.back();
            err->code = e.code;
            err->offset = e.code == FP_ERR_EMPTY && e.length == 0 ? 0 : static_cast<i32>(a);
            err->length = e.length == 0 ? 0 : static_cast<i32>(b > a ? b - a : e.length);
        }
        return 0;
    }
    if (sp.engine.size() + 1 > mmMaxLockSize() || sp.engine.size() + 1 > 0xFFFFFFF0u) {
        SetError(ERR_SEARCH_TOO_LONG);
        return 0;
    }
    if (CoreDebug != 0) {
        NativeDebug("\nFPParseSearch: SE Friendly Length = %u", static_cast<u32>(sp.engine.size()));
        NativeDebug("\nFPParseSearch: SE Friendly: %s", sp.engine.c_str());
    }
    mmHandle form = NewText(sp.engine);
    if (parser->convertOldServers == 1 && FindParserOldServerRewriter() != nullptr) {
        mmHandle rewritten = FindParserOldServerRewriter()(
            sp.engine.c_str(), static_cast<u32>(sp.engine.size()), &parser->db);
        mmFree(form);
        if (rewritten == nullptr) {
            if (err != nullptr)
                *err = UIParserError_t{0, 0, FP_ERR_MISPLACED};
            return 0;
        }
        form = rewritten;
    }
    result->engineForm = form;
    result->statement = parser->depth == 1 ? NewText(sp.display) : nullptr;
    if (parser->depth == 1)
        for (const std::string& s : sp.subSearches)
            parser->subSearches.push_back(s);
    return 1;
}
