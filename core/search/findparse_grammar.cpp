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
// Stages 1 to 3 and the entry are in this file, 4 in findparse_reduce.cpp,
// 5 in findparse_write.cpp. Errors are raised as GrammarError inside the
// grammar and land in the caller's UIParserError_t.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/util.h"
#include "core/search/findparse_grammar_internal.h"
#include "core/search/srchhist.h"

namespace fpgrammar {

constexpr u32 kMemoryCategory = 5;
constexpr u32 kTokenFootprint = 324;
constexpr size_t kStopwordTestMax = 96;
constexpr u32 kDistanceMax = 255;

static bool IsSpecial(char c) {
    return c != 0 && std::strchr("/=<>#(),{}\"", c) != nullptr;
}
static bool IsBlank(char c) {
    return ut_isspace(static_cast<unsigned char>(c)) != 0;
}

static std::string Upper(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return out;
}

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
static std::vector<size_t> MatchingParens(const std::string& s) {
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
static bool EndsOperator(const FindOperatorRow& op, char next) {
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
static void MakeWord(Token& tk) {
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

static mmHandle NewText(const std::string& s) {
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

}  // namespace fpgrammar

int FPParseSearch(const char* statement, FindParserPrivate* parser, UIParserResult_t* result) {
    *result = UIParserResult_t{};
    fpgrammar::DepthGuard guard(parser);
    fpgrammar::StatementParser sp(parser, statement != nullptr ? statement : "");
    UIParserError_t* err = parser->currentError;
    try {
        sp.Run();
    } catch (const fpgrammar::GrammarError& e) {
        if (err != nullptr) {
            const fpgrammar::NText& t = sp.Text();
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
    mmHandle form = fpgrammar::NewText(sp.engine);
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
    result->statement = parser->depth == 1 ? fpgrammar::NewText(sp.display) : nullptr;
    if (parser->depth == 1)
        for (const std::string& s : sp.subSearches)
            parser->subSearches.push_back(s);
    return 1;
}
