/*
 * Turns a plain text value into stored text with sentence and word marks, and lists its words with
 * their positions. BuildFieldText scans the value once and passes what it finds to a Writer, which
 * writes the marks and keeps the sentence and word counts, so that marks and positions stay in
 * step. Embedded objects are parsed, written with a provisional span, followed by the text they
 * cover, and then get their real span.
 */
#include "tools/volbuild/fieldtext.h"

#include <cstdlib>

namespace volbuild {
namespace {

constexpr uint8_t kEsc = 0x1B;

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}
bool IsAsciiPunct(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}
// Taken as unsigned, so bytes from 0x80 up count as letters and stay inside a word. A hyphen is
// punctuation: "base-files" is two words.
bool IsWordByte(unsigned char c) {
    return c > 0x20 && c != 0x7F && !IsAsciiPunct(c);
}
bool EndsSentence(unsigned char c) {
    return c == '.' || c == ';' || c == '?' || c == '!';
}

struct Object {
    char kind = 0;
    uint32_t numbers[5] = {0, 0, 0, 0, 0};
    std::string word;
};

// Parses "{G12:word}" or "{H1,2,3,4,5:word}" at value[i] (which is '{');
// answers the length consumed.
size_t ParseObject(std::string_view v, size_t i, Object& o) {
    size_t close = v.find('}', i);
    // The second test refuses "{}", so the body below has at least the byte that names the kind.
    if (close == std::string_view::npos || i + 2 > close)
        throw BuildError("embedded object without closing brace");
    std::string body(v.substr(i + 1, close - i - 1));
    o.kind = body[0];
    if (o.kind != 'G' && o.kind != 'H')
        throw BuildError("embedded object kind must be G or H: {" + body + "}");
    std::string nums = body.substr(1);
    size_t colon = nums.find(':');
    if (colon != std::string::npos) {
        o.word = nums.substr(colon + 1);
        nums.resize(colon);
        // A graphic covers one word; a hotlink one name ("base-files"):
        // words and the punctuation between them, no blanks.
        for (unsigned char c : o.word)
            if (o.kind == 'G' ? !IsWordByte(c) : (c <= 0x20 || c == 0x7F || c == '{'))
                throw BuildError("embedded object must cover one word: {" + body + "}");
    }
    size_t want = o.kind == 'G' ? 1 : 5, got = 0;
    // Running up to and including nums.size() lets an empty list or a trailing comma yield an
    // empty part, which is refused as malformed.
    for (size_t p = 0; p <= nums.size() && got < want;) {
        size_t comma = nums.find(',', p);
        std::string part =
            nums.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            throw BuildError("embedded object numbers malformed: {" + body + "}");
        o.numbers[got++] = static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 10));
        if (comma == std::string::npos)
            break;
        p = comma + 1;
    }
    if (got != want)
        throw BuildError("embedded object needs " + std::to_string(want) + " numbers: {" + body +
                         "}");
    return close - i + 1;
}

// Writes 11 bytes for G and 17 for H. The span at offset 5 is only provisional, and BuildFieldText
// finds it again by these lengths, so they must change together.
void PutObject(Bytes& out, const Object& o) {
    PutU8(out, 0x06);
    PutU8(out, static_cast<uint8_t>(o.kind));
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutLE16(out, static_cast<unsigned>(o.word.size()));
    PutLE32(out, o.numbers[0]);
    if (o.kind == 'H') {
        PutLE16(out, o.numbers[1]);
        PutLE16(out, o.numbers[2]);
        PutU8(out, o.numbers[3]);
        PutU8(out, o.numbers[4]);
    }
}

// Positions are one byte each, and 255 is not a number: a sentence 255
// reads as "no sentence" (field-level only), a word 255 as "no word". So
// sentences from the 254th on share sentence 254 (each still counts its
// words from the start) and words from a sentence's 254th on share word
// 254: every word is indexed, and proximity among the words that share a
// number is approximate.
constexpr unsigned kLastPosition = 254;

uint8_t PositionByte(unsigned n) {
    return static_cast<uint8_t>(n < kLastPosition ? n : kLastPosition);
}

// Owns the stored bytes, the tokens and both counts. The counts run on past 254 and are capped
// only when a token is recorded.
class Writer {
  public:
    Writer(TextMarkup m, bool fullText) : markup_(m) {
        if (fullText) {
            sentence_ = 1;
            word_ = 1;
        } else {
            StartSentence();
        }
    }
    void StartSentence() {
        ++sentence_;
        if (markup_ == TextMarkup::kPreI4) {
            PutU8(text_.stored, 0x02);
            word_ = 1;
        } else {
            PutU8(text_.stored, kEsc);
            PutU8(text_.stored, 'S');
            word_ = 0;
        }
    }
    void Word(std::string_view w) {
        // I4 counts a word at its opening mark, the older markup at its closing one. As
        // StartSentence begins at 0 or 1 to match, a sentence's first word gets number 1 in both.
        if (markup_ == TextMarkup::kI4) {
            PutU8(text_.stored, kEsc);
            PutU8(text_.stored, 'W');
            ++word_;
        }
        text_.tokens.push_back({std::string(w), PositionByte(sentence_), PositionByte(word_)});
        PutText(text_.stored, w);
        if (markup_ == TextMarkup::kPreI4) {
            PutU8(text_.stored, 0x01);
            ++word_;
        }
    }
    void Byte(uint8_t c) { PutU8(text_.stored, c); }
    Bytes& Out() { return text_.stored; }
    // Moves the result out, so this must be the last call on a Writer.
    FieldText Take() { return std::move(text_); }

  private:
    TextMarkup markup_;
    FieldText text_;
    unsigned sentence_ = 0, word_ = 0;
};

// Asked before a new sentence is opened, so that a value ending in "." gets no empty sentence at
// its end. A brace counts too, since an object may cover a word.
bool MoreWordsFollow(std::string_view v, size_t i) {
    for (; i < v.size(); ++i)
        if (IsWordByte(static_cast<unsigned char>(v[i])) || v[i] == '{')
            return true;
    return false;
}

}  // namespace

FieldText BuildFieldText(std::string_view v, TextMarkup markup, bool fullText) {
    Writer w(markup, fullText);
    bool afterWord = false;
    for (size_t i = 0; i < v.size();) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        if (c == '{' && i + 1 < v.size() && v[i + 1] == '{') {
            w.Byte('{');
            i += 2;
            afterWord = false;
        } else if (c == '{') {
            if (markup != TextMarkup::kPreI4)
                throw BuildError("embedded objects belong to pre-I4 text");
            Object o;
            i += ParseObject(v, i, o);
            PutObject(w.Out(), o);
            // The covered words go through Word like others, so they get tokens and positions of
            // their own.
            const size_t coveredFrom = w.Out().size();
            for (size_t k = 0; k < o.word.size();) {
                if (!IsWordByte(static_cast<unsigned char>(o.word[k]))) {
                    w.Byte(static_cast<uint8_t>(o.word[k++]));
                    continue;
                }
                size_t j = k;
                while (j < o.word.size() && IsWordByte(static_cast<unsigned char>(o.word[j])))
                    ++j;
                w.Word(std::string_view(o.word).substr(k, j - k));
                k = j;
            }
            // The span counts the covered bytes, word marks inside included,
            // up to the mark that ends the last word.
            size_t span = w.Out().size() - coveredFrom;
            // For "{G12:lung}" five bytes were written, the last one a word mark, so the span is
            // 4. For "base-files" 12 bytes give 11. A name ending in punctuation has no mark to
            // take off.
            if (span > 0 && w.Out().back() == 0x01)
                --span;
            const size_t spanAt = coveredFrom - (o.kind == 'G' ? 11 : 17) + 5;
            w.Out()[spanAt] = static_cast<uint8_t>(span);
            w.Out()[spanAt + 1] = static_cast<uint8_t>(span >> 8);
            afterWord = !o.word.empty();
        } else if (IsWordByte(c)) {
            size_t j = i;
            while (j < v.size() && IsWordByte(static_cast<unsigned char>(v[j])))
                ++j;
            w.Word(v.substr(i, j - i));
            i = j;
            afterWord = true;
        } else if (EndsSentence(c) && afterWord &&
                   (i + 1 == v.size() || IsBlank(static_cast<unsigned char>(v[i + 1])) ||
                    v[i + 1] == '\n')) {
            // The mark follows the stop directly, so the blank after it belongs to the new
            // sentence. "3.5" doesn't get here, as no blank follows, nor does "heart ...", as the
            // blank has cleared afterWord.
            w.Byte(c);
            ++i;
            if (MoreWordsFollow(v, i))
                w.StartSentence();
            afterWord = false;
        } else if (c == '\n' || c == '\r') {
            w.Byte('\n');
            i += (c == '\r' && i + 1 < v.size() && v[i + 1] == '\n') ? 2 : 1;
            // Each line end opens a sentence while words follow, even when the last one is still
            // empty: in "heart\n\nlung" the second word is in sentence 3.
            if (MoreWordsFollow(v, i))
                w.StartSentence();
            afterWord = false;
        } else if (c < 0x20 || c == 0x7F) {
            w.Byte(' ');  // control bytes of the input would disturb the marks
            ++i;
            afterWord = false;
        } else {
            w.Byte(c);
            ++i;
            afterWord = false;
        }
    }
    return w.Take();
}

}  // namespace volbuild
