// The find parser's statement grammar, shared by its files: the normalised
// text, tokens, the tree and the parser of one statement
// (findparse_grammar.cpp: stages 1 to 3 and the entry; findparse_reduce.cpp:
// stage 4, the reduction into a tree; findparse_write.cpp: stage 5, the
// statement text, the sub-searches and the engine form).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/search/findparse_internal.h"

namespace fpgrammar {

struct GrammarError {
    i32 code;
    size_t start;  // in the normalised text
    size_t length;
};

[[noreturn]] inline void Fail(i32 code, size_t start = 0, size_t length = 0) {
    throw GrammarError{code, start, length};
}

inline std::string Lower(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(CharToLower(static_cast<unsigned char>(c)));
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

// Blanks tidied in a statement text as it is shown (findparse_write.cpp).
std::string TidyBlanks(const std::string& s);

}  // namespace fpgrammar
