// Rewriting of engine forms for older servers.
#include "core/remote/oldsearch.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/error.h"

namespace {

// Turns an engine form, a nested text of operators and quoted terms, into the notation older
// servers accept. KRTNormalizeSearch matches the text token by token against kRows, copies what
// passes to a string and counts open parentheses; the first token that does not fit ends the work
// with null. Phrases go to KRTNormalizePhrase, which splits them into words, cleans each with
// NormaliseWord and joins them with WNEAR( operators. The result is upper-cased and copied into a
// new handle.
constexpr u32 kCategory = 5;

enum class Tk { Term, Operator, Distance, Thesaurus, Phrase, Close, Comma, Refused };

struct Row {
    const char* text;
    Tk kind;
    u32 compared;
};

// Tried in this order; a row matches on its first `compared` characters.
const Row kRows[] = {
    {"\"", Tk::Term, 1},
    {"OR(", Tk::Operator, 2},
    {"AND(", Tk::Operator, 3},
    {"WNEAR(", Tk::Distance, 5},
    {"IN(", Tk::Operator, 2},
    {"THESAURUS(", Tk::Thesaurus, 9},
    {"NOT(", Tk::Operator, 3},
    {"FNEAR(", Tk::Operator, 5},
    {"SNEAR(", Tk::Operator, 5},
    {"WSEQ(", Tk::Distance, 4},
    {"VX$BITMAP(", Tk::Refused, 9},
    {"VX$BUFFER(", Tk::Refused, 9},
    {"RECORDS(", Tk::Operator, 7},
    {"ALL", Tk::Operator, 2},
    {"PHRASE(", Tk::Phrase, 6},
    {")", Tk::Close, 1},
    {",", Tk::Comma, 1},
};

// Code page 437 accented letters 128-167 and the letters they fold to (0:
// not a letter).
const char kFold[40] = {'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'I', 'I', 'I',
                        'A', 'A', 'E', 'A', 'A', 'O', 'O', 'O', 'U', 'U', 'Y', 'O', 'U', 0,
                        0,   0,   0,   0,   'A', 'I', 'O', 'U', 'N', 'N', 'A', 'O'};

char Folded(unsigned char c) {
    return c >= 128 && c <= 167 ? kFold[c - 128] : 0;
}
bool AsciiLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool Digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The offset of the first double quote at or after `from` that no backslash
// escapes (escapes taken in pairs), or npos.
size_t ClosingQuote(const char* s, size_t n, size_t from) {
    for (size_t j = from; j < n; ++j) {
        if (s[j] == '\\') {
            ++j;
            continue;
        }
        if (s[j] == '"')
            return j;
    }
    return std::string::npos;
}

// The double quote counts as a separator, so a phrase's own enclosing quotes fall away without
// special handling.
bool EndsWord(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '"' || c == '(' || c == ')' ||
           c == '/' || c == 0xFE || c == 0xFF;
}

// Decides whether the word is text or a number, strips the escapes, then keeps the characters that
// kind allows. The result can be empty, for a lone $ for instance.
std::string NormaliseWord(const std::string& w) {
    bool letters = false;
    for (size_t i = 0; i < w.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(w[i]);
        // A hyphen after the first character makes the word text, so 12-3 stays 12-3, while -12 is
        // a number with a sign.
        if (AsciiLetter(c) || Folded(c) || (c == '-' && i > 0))
            letters = true;
    }
    // Escapes go first: the backslash and an escapable character after it.
    std::string plain;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == '\\') {
            // A listed character vanishes together with its backslash; before another character
            // only the backslash goes. A\*B becomes AB, A\-B becomes A-B.
            if (i + 1 < w.size() && std::strchr("$*:?@^[]\\\"Q", w[i + 1]) != nullptr)
                ++i;
            continue;
        }
        plain += w[i];
    }
    std::string out;
    for (size_t i = 0; i < plain.size() && out.size() < KRT_WORD_MAX; ++i) {
        unsigned char c = static_cast<unsigned char>(plain[i]);
        if (letters) {
            if (AsciiLetter(c) || Digit(c))
                out += UpperAscii(static_cast<char>(c));
            else if (Folded(c))
                out += Folded(c);
            else if (std::strchr("-$*<=>?", c) != nullptr && c != 0)
                out += static_cast<char>(c);
        } else {
            // A full stop survives only if something follows it, and a leading one gains a zero:
            // .5 becomes 0.5 and 5. becomes 5.
            if (Digit(c))
                out += static_cast<char>(c);
            else if (c == '-' && i == 0)
                out += '-';
            else if (c == '.' && i + 1 < plain.size())
                out += i == 0 ? "0." : ".";
        }
    }
    if (out.size() > KRT_WORD_MAX)
        out.resize(KRT_WORD_MAX);
    return out;
}

}  // namespace

void KRTNormalizePhrase(const char* phrase, u32 length, std::string* out,
                        const KRTStopwords* stopwords) {
    struct Word {
        std::string text;
        bool stop;
    };
    std::vector<Word> words;
    std::string cur;
    // Runs of separators leave cur empty and add no word. The stopword test sees the normalised,
    // upper-cased text.
    auto flush = [&] {
        std::string w = NormaliseWord(cur);
        cur.clear();
        if (w.empty())
            return;
        bool stop = stopwords != nullptr && stopwords->isStopword != nullptr &&
                    stopwords->isStopword(stopwords->context, w.c_str()) != 0;
        words.push_back({w, stop});
    };
    for (u32 i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(phrase[i]);
        // An escaped separator does not end the word. The backslash is kept here because
        // NormaliseWord needs it to recognise the escape.
        if (c == '\\' && i + 1 < length) {
            cur += phrase[i];
            cur += phrase[++i];
            continue;
        }
        if (EndsWord(c))
            flush();
        else
            cur += static_cast<char>(c);
    }
    flush();
    if (words.size() <= 1) {
        *out += "\"" + (words.empty() ? std::string() : words[0].text) + "\"";
        return;
    }
    i32 n = static_cast<i32>(words.size());
    i32 s = 0;
    for (const Word& w : words)
        s += w.stop ? 1 : 0;
    // One nested operator for each step between words that are not stopwords: three such words
    // give k = 2. With fewer than two, k is 0 or -1 and a single WNEAR(1, holds all the words.
    i32 k = n - s - 1;
    bool nested = k > 0;
    i32 open = nested ? k : 1;
    for (i32 level = open; level >= 1; --level)
        *out += "WNEAR(" + std::to_string(level) + ",";
    for (i32 i = 0; i < n; ++i) {
        *out += "\"" + words[static_cast<size_t>(i)].text + "\"";
        // For A B C, open starts at 2: A takes a comma, B closes the inner operator and C, the
        // last word, closes the outer one.
        if (i == n - 1) {
            *out += ")";
        } else if (nested && i > 0 && !words[static_cast<size_t>(i)].stop && open > 1) {
            *out += "),";
            // open stays at 1 or more, which leaves one parenthesis for the last word. With THE as
            // a stopword, THE A B C gives WNEAR(2,WNEAR(1,"THE","A"),"B","C"): B finds open at 1
            // and takes a comma.
            --open;
        } else {
            *out += ",";
        }
    }
}

// A refusal comes before the handle is allocated, so the caller has nothing to free then. No row
// accepts a space, so spaces can stand only inside quotes.
mmHandle KRTNormalizeSearch(const char* text, u32 length, const KRTStopwords* stopwords) {
    if (text == nullptr)
        return nullptr;
    // Ends at the first zero byte or at length, whichever comes first. The copy is
    // zero-terminated, which stops the prefix comparisons below at its end.
    std::string src(text, strnlen(text, length));
    if (CoreDebug > 7)
        NativeDebug("\n  KRT Normalization INPUT: %s", src.c_str());
    const char* s = src.c_str();
    size_t n = src.size();
    std::string out;
    size_t i = 0;
    i32 depth = 0;  // open parentheses
    while (i < n) {
        const Row* row = nullptr;
        for (const Row& r : kRows) {
            if (std::strncmp(s + i, r.text, r.compared) == 0) {
                row = &r;
                break;
            }
        }
        if (row == nullptr || row->kind == Tk::Refused)
            return nullptr;
        size_t full = std::strlen(row->text);
        // The row was chosen on a prefix, so its whole text is checked here. ORX matches the OR(
        // row on two characters and is refused, as later rows are not tried.
        if (row->kind != Tk::Term && std::strncmp(s + i, row->text, full) != 0)
            return nullptr;
        switch (row->kind) {
            case Tk::Distance: {
                out += row->text;
                i += full;
                u64 d = 0;
                size_t b = i;
                // Stops as soon as d exceeds 32 bits, long before a u64 could overflow; 4294967296
                // is refused. Writing the number back drops leading zeros, so 007 becomes 7.
                while (i < n && Digit(static_cast<unsigned char>(s[i])) && d <= 0xFFFFFFFFull)
                    d = d * 10 + static_cast<u64>(s[i++] - '0');
                if (i == b || d > 0xFFFFFFFFull || i >= n || s[i] != ',')
                    return nullptr;
                out += std::to_string(d) + ",";
                ++i;
                ++depth;
                break;
            }
            case Tk::Thesaurus: {
                i += full;
                if (i >= n || s[i] != '"')
                    return nullptr;
                size_t e = ClosingQuote(s, n, i + 1);
                if (e == std::string::npos)
                    return nullptr;
                // Only the opening and the first argument are handled here; the main loop reads
                // the rest up to the closing parenthesis, hence the raised depth.
                out += "THESAURUS(" + src.substr(i, e + 1 - i);
                i = e + 1;
                ++depth;
                break;
            }
            case Tk::Term: {
                size_t e = ClosingQuote(s, n, i + 1);
                if (e == std::string::npos)
                    return nullptr;
                out += src.substr(i, e + 1 - i);
                i = e + 1;
                break;
            }
            case Tk::Phrase: {
                i += full;
                if (i >= n || s[i] != '"')
                    return nullptr;
                size_t e = ClosingQuote(s, n, i + 1);
                // The closing parenthesis must follow the quote directly and is consumed here, so
                // depth does not change. What KRTNormalizePhrase writes is balanced in itself.
                if (e == std::string::npos || e + 1 >= n || s[e + 1] != ')')
                    return nullptr;
                KRTNormalizePhrase(s + i, static_cast<u32>(e + 1 - i), &out, stopwords);
                i = e + 2;
                break;
            }
            case Tk::Close:
                // Tested at once, because a later opening could bring the count back to 0: the
                // text ),OR( would otherwise end balanced.
                if (--depth < 0)
                    return nullptr;
                out += row->text;
                i += full;
                break;
            case Tk::Comma:
            case Tk::Operator:
                if (row->text[full - 1] == '(')
                    ++depth;
                out += row->text;
                i += full;
                break;
            case Tk::Refused:
                return nullptr;
        }
    }
    if (depth != 0)
        return nullptr;
    // Affects the quoted terms and thesaurus texts, copied unchanged so far; bytes other than a to
    // z stay as they are.
    for (char& c : out)
        c = UpperAscii(c);
    mmHandle h = mmAlloc(static_cast<u32>(out.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(mmLock(h), out.c_str(), out.size() + 1);
    if (CoreDebug > 7)
        NativeDebug("\n  KRT Normalization OUTPUT: %s", out.c_str());
    return h;
}

mmHandle KRTFindParserRewriter(const char* form, u32 length, const FindParserDatabase* database) {
    // Without a database both members are null and no word counts as a stopword.
    KRTStopwords stopwords{database != nullptr ? database->isStopword : nullptr,
                           database != nullptr ? database->context : nullptr};
    return KRTNormalizeSearch(form, length, &stopwords);
}
