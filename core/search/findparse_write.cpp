// Stage 5 of the find parser's statement grammar: the statement text as
// shown, the sub-searches and the engine form written from the tree
// (findparse_grammar.cpp).
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "core/search/findparse_grammar_internal.h"

namespace fpgrammar {

// ---- stage 5: writing ------------------------------------------------------------

// Typed text of a span, with "\Q" shown as the escaped quote it stands for.
std::string StatementParser::Span(size_t start, size_t len) const {
    std::string raw = t_.s.substr(start, len);
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash and the character after it are consumed as a pair, so in "\\Q" the second
        // backslash belongs to the first and the Q stays a plain letter. A lone backslash at the
        // end has no partner and is copied as it is.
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
    // The row indexes both the operator table and the translation. In a translation the distance
    // has to be added back, since the translated word lacks it: distance 5 gives the word followed
    // by "5". Without a translation the typed text already carries it.
    if (p_->translating && op.row >= 0) {
        const std::string& w = p_->translation[static_cast<size_t>(op.row)];
        if (op.code == 'n')
            return w + std::to_string(op.distance);
        return w;
    }
    // Reached in a translation only by a token that has no table row; it is logged and then shown
    // as typed, in lower case.
    if (p_->translating)
        NativeDebug("\nInvalid operator string detected: \"%s\"", op.text.c_str());
    return Lower(op.text);
}

// The display text of a token; an EXACT literal in a translation takes the
// target language's word.
std::string StatementParser::Display(const Token& w) const {
    // The blank after the closing brace can meet the one Render puts before an operator;
    // TidyBlanks folds the two.
    if (p_->translating && w.literalRow >= 0)
        return p_->translation[static_cast<size_t>(w.literalRow)] + " {" + w.literalText + "} ";
    return w.display;
}

// THESAURUSTERM, or EXPLODE for both its spellings (EXP shows in full).
std::string StatementParser::ThesaurusWord(const Token& op) const {
    int row = -1;
    // The first row with the operator's code wins and ends the loop, so spellings that share a
    // code come out as the same word.
    for (u32 r = 0; r < FP_OPERATOR_ROWS && row < 0; ++r)
        if (p_->table[r].code == op.code)
            row = static_cast<int>(r);
    if (row < 0)
        return OpWord(op);
    if (p_->translating)
        return p_->translation[static_cast<size_t>(row)];
    return Lower(p_->table[row].word);
}

// Builds the display text bottom-up, each node joining the text of its children. Blanks are not
// tidied here; CollectSubSearches passes the result through TidyBlanks.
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
                // Copies the gap since the last displayed word, then the word itself. With the
                // phrase at 10 and a word at 14 of length 3, characters 10 to 13 are copied as
                // typed and the next gap starts at 17. A word without display text does not move
                // the position, so it is carried along in the following gap.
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
    // Applied after the switch, so a node of whatever kind gets its parentheses around the
    // complete text.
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
        // The quote state is updated first, so a blank right after a closing quote already counts
        // as outside. Blanks inside quotes are kept: a  "b  c" becomes a "b  c".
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
static std::string EngineWord(const Token& w) {
    std::string out;
    if (w.quoted) {
        // Room for a backslash before every character, plus a terminator.
        std::vector<char> buf(w.text.size() * 2 + 1);
        u32 n = ut_escape_query(w.text.c_str(), buf.data(), static_cast<u32>(w.text.size()));
        std::string esc(buf.data(), n);
        for (size_t i = 0; i < esc.size(); ++i) {
            // Escaped pairs are stepped over whole, so the second half of a pair is never taken
            // for the start of another.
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
            // A bare quote would close the engine's quoted word early, so it is escaped, as is a
            // comma: a,b becomes a\,b.
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// A thesaurus term inside TERMSET(): punctuation escaped.
static std::string TermsetTerm(const std::string& term) {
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
            // An exploded term is marked by a star before it, outside the escaping, so TermsetTerm
            // cannot turn it into a literal character.
            out = std::string("TERMSET(") + (n.explode ? "*" : "") + TermsetTerm(n.term) + ")";
            break;
        case NK::Tree:
            out = "TERMSET(#" + n.term + ")";
            break;
        case NK::Subhead:
            // The child writes its own term set first, with its automatic subheadings. The typed
            // ones then share a single group: A and B give ",SUBHEAD(A,B)".
            out = TermsetForm(*n.kids[0]) + ",SUBHEAD(";
            for (size_t i = 0; i < n.subheads.size(); ++i)
                out += (i ? "," : "") + n.subheads[i];
            out += ")";
            if (!n.term.empty())
                out += ",SUBHEAD(" + n.term + ")";
            // Returns before the loop below, which would write the same subheadings a second time,
            // each in a group of its own.
            return out;
        default:
            // Any other kind of node stands for a plain term: its stored term if there is one,
            // else its value text.
            return "TERMSET(" + TermsetTerm(n.term.empty() ? ValueText(n) : n.term) + ")";
    }
    for (const std::string& all : n.subheads)
        out += ",SUBHEAD(" + all + ")";
    return out;
}

// Appends the engine form to out, turning infix operators into nested function calls, so "a and b"
// becomes AND("a","b").
void StatementParser::WriteEngine(const Node& n, std::string& out) const {
    switch (n.kind) {
        case NK::Word:
            // Raw text goes out without quotes, and literal text in quotes but unescaped; only the
            // remaining words pass through EngineWord.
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
            // The parentheses vanish, because the nesting of the function calls already fixes the
            // grouping.
            WriteEngine(*n.kids[0], out);
            return;
        case NK::Ref:
            out += n.engine;
            return;
        case NK::Compare: {
            // The value is wrapped in a temporary token only so that EngineWord can escape it.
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
            // Unlike a comparison's single value, the operand here is written recursively and may
            // be a whole expression.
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
            // The distance is the first argument, ahead of both operands: distance 5 gives
            // WNEAR(5,"a","b").
            out += "WNEAR(" + std::to_string(n.tok.distance) + ",";
            break;
        case 'x':
            out += "WSEQ(1,";
            break;
        default:
            // An operator code with no engine function is reported at the operator's own place in
            // the statement.
            Fail(FP_ERR_MISPLACED, n.tok.start, n.tok.len);
    }
    WriteEngine(*n.kids[0], out);
    out += ',';
    WriteEngine(*n.kids[1], out);
    out += ')';
}

// top stays true only while no operator has been passed on the way down, groups aside. A statement
// that is a single term therefore adds nothing, while "a and b" adds both. Entries follow
// statement order and duplicates are kept.
void StatementParser::CollectSubSearches(const Node& n, bool top) {
    auto word = [&](const Token& w) {
        // An empty answer means the word is not to be searched alone; the callers skip it.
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
            // A phrase that is the whole statement and has just one searchable word left adds
            // nothing. With two or more, or below an operator, each word is added separately.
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
            // Such a node is kept whole, field part included; otherwise only its operand is
            // searched, and passing false lists that operand even when this node is the entire
            // statement.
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

}  // namespace fpgrammar
