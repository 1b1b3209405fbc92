/*
 * Reads package lists made of stanzas of "Name: value" fields and turns their values into plain
 * catalogue text. ParseStanzas does the splitting, and AddTranslations builds on it to collect
 * long descriptions by checksum. The other functions each take one field value and share no state:
 * they join description lines into paragraphs, pick out package names, a maintainer's name or a
 * year, and convert UTF-8 to code page 437. That conversion gives single bytes that are no longer
 * UTF-8, so it belongs at the end of the chain.
 */
#include "tools/volbuild/debcat.h"

#include <cstdint>

#include "tools/volbuild/bytes.h"

namespace volbuild {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Code page 437's upper half by Unicode code point (0: a drawing character
// the catalogue never needs, written as "?").
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219,
    0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0};

// Base letters of U+00C0-U+00FF and U+0100-U+017F.
constexpr char kLatin1Base[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
constexpr char kLatinABase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSs"
    "SsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
// 64 and 128 letters, each table with its terminating zero, so that subtracting the first code
// point of a range always gives a valid index.
static_assert(sizeof kLatin1Base == 65 && sizeof kLatinABase == 129);

// Decodes one UTF-8 character at 'i' (a byte that starts no valid sequence
// is taken as one character of its own value).
uint32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The length comes from the leading bits of the first byte. A continuation byte or an
    // impossible lead byte gives 0 and is handled like a single character, as is a sequence cut
    // off by the end of the text.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n <= 1 || i + n > s.size()) {
        ++i;
        return b;
    }
    // Removes the length bits. For the bytes C3 A9, C3 & 1F leaves 3, and adding the low six bits
    // of A9 (29) gives 0xE9.
    uint32_t cp = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            // Steps over the first byte alone, so the byte that broke the sequence is decoded
            // afresh.
            ++i;
            return b;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += n;
    return cp;
}

// Tries an exact code page character first, then a base letter, then a fixed replacement: U+00E9
// is at index 2 and becomes byte 0x82, while U+00C0 is not in the table and becomes "A". The
// caller passes nothing below 0x80, so the zero entries cannot match.
std::string Transliterate(uint32_t cp) {
    for (unsigned k = 0; k < 128; ++k)
        if (kCp437High[k] == cp)
            return std::string(1, static_cast<char>(0x80 + k));
    if (cp >= 0xC0 && cp <= 0xFF)
        return std::string(1, kLatin1Base[cp - 0xC0]);
    if (cp >= 0x100 && cp <= 0x17F)
        return std::string(1, kLatinABase[cp - 0x100]);
    switch (cp) {
        case 0xA0:
            return " ";
        case 0xAD:
            return "";
        case 0xA9:
            return "(c)";
        case 0xAE:
            return "(R)";
        case 0x2122:
            return "(TM)";
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x2032:
        case 0xB4:
            return "'";
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2033:
            return "\"";
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
        case 0x2212:
            return "-";
        case 0x2026:
            return "...";
        case 0x2022:
            return "*";
        case 0x2192:
            return "->";
        default:
            return "?";
    }
}

}  // namespace

// Names match without regard to case and the first match wins. A missing field and an empty one
// both give an empty string.
std::string Stanza::Get(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (SameName(n, name))
            return v;
    return "";
}

std::vector<Stanza> ParseStanzas(std::string_view text) {
    std::vector<Stanza> out;
    Stanza current;
    size_t at = 0;
    auto flush = [&] {
        // Several blank lines in a row, or blank lines at the start, therefore add no empty
        // stanzas.
        if (!current.fields.empty())
            out.push_back(std::move(current));
        current = Stanza();
    };
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Must come before the continuation test: a line of blanks alone also starts with a blank,
        // but it ends the stanza.
        if (TrimView(line).empty()) {
            flush();
            continue;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            // Only the first blank is dropped, so deeper indentation survives. "Description:
            // short" followed by " long text" is kept as "short", a line feed and "long text". A
            // continuation before any field is ignored.
            if (!current.fields.empty())
                current.fields.back().second += "\n" + std::string(line.substr(1));
            continue;
        }
        // The first colon splits the line, so a value may hold more of them: "Version: 1:2.0"
        // gives "1:2.0".
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;  // not a field: skipped as apt skips it
        current.fields.emplace_back(std::string(TrimView(line.substr(0, colon))),
                                    std::string(TrimView(line.substr(colon + 1))));
    }
    // Keeps the last stanza when the text does not end with a blank line.
    flush();
    return out;
}

void AddTranslations(std::string_view text, std::map<std::string, std::string>& byMd5) {
    for (const Stanza& s : ParseStanzas(text)) {
        const std::string md5 = s.Get("Description-md5");
        std::string description = s.Get("Description-en");
        if (md5.empty() || description.empty())
            continue;
        const size_t lf = description.find('\n');
        // Stores what follows the first line, the short description, or an empty string when there
        // is nothing more. emplace keeps the entry already there, so the first text for a checksum
        // wins.
        byMd5.emplace(md5, lf == std::string::npos ? "" : description.substr(lf + 1));
    }
}

// Joins lines with blanks and turns a "." line or an empty line into a paragraph break. The lines
// "a", "b", "." and "c" become "a b." and, on a new line, "c".
std::string DescriptionParagraphs(const std::string& longDescription) {
    std::string out;
    bool paragraphBreak = false;
    size_t at = 0;
    while (at <= longDescription.size()) {
        size_t end = longDescription.find('\n', at);
        if (end == std::string::npos)
            end = longDescription.size();
        std::string_view line = TrimView(std::string_view(longDescription).substr(at, end - at));
        at = end + 1;
        if (line == "." || line.empty()) {
            // A break before any text is dropped. One at the end has no effect either, since it is
            // written only when another line follows.
            paragraphBreak = !out.empty();
            continue;
        }
        if (!out.empty()) {
            // A paragraph ends a sentence: a full stop unless it has its own end.
            if (paragraphBreak && out.back() != '.' && out.back() != ':' && out.back() != '!' &&
                out.back() != '?')
                out += '.';
            out += paragraphBreak ? "\n" : " ";
        }
        paragraphBreak = false;
        out += line;
    }
    return out;
}

std::string ToCodePage437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const uint32_t cp = NextCodePoint(utf8, i);
        // Tabs, carriage returns and other control characters become blanks; the line feed stays
        // because it separates paragraphs.
        if (cp < 0x20 || cp == 0x7F) {
            out += cp == '\n' ? '\n' : ' ';
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            out += Transliterate(cp);
        }
    }
    return out;
}

// Lists the bare package names in order, each once: "libc6 (>= 2.4), foo | bar, libc6:any" gives
// "libc6" and "foo".
std::vector<std::string> RelationNames(const std::string& field) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= field.size()) {
        size_t comma = field.find(',', at);
        if (comma == std::string::npos)
            comma = field.size();
        std::string_view item = std::string_view(field).substr(at, comma - at);
        at = comma + 1;
        // Of several alternatives the first is kept. Without a "|" find returns npos and the item
        // stays whole.
        item = item.substr(0, item.find('|'));
        item = TrimView(item);
        const size_t stop = item.find_first_of(" \t\n(:[<");
        std::string name(TrimView(item.substr(0, stop)));
        if (name.empty())
            continue;
        bool seen = false;
        for (const auto& n : out)
            seen |= n == name;
        if (!seen)
            out.push_back(name);
    }
    return out;
}

std::string MaintainerName(const std::string& field) {
    std::string_view name = TrimView(std::string_view(field).substr(0, field.find('<')));
    // Quotes are removed only as a pair. The length test keeps a single quote character, which is
    // both front and back, from being taken for one.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return std::string(TrimView(name));
}

// Looks for a date inside the version: "2.1+git20210315-1" gives 2021. A run must be exactly eight
// digits and have a plausible year, month and day; the result is 0 if none fits.
int VersionYear(const std::string& version) {
    for (size_t i = 0; i < version.size();) {
        if (version[i] < '0' || version[i] > '9') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < version.size() && version[j] >= '0' && version[j] <= '9')
            ++j;
        if (j - i == 8) {
            const int year = std::stoi(version.substr(i, 4));
            const int month = std::stoi(version.substr(i + 4, 2));
            const int day = std::stoi(version.substr(i + 6, 2));
            if (year >= 1990 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 && day <= 31)
                return year;
        }
        // Skips the whole run, so the first eight digits of a longer one, such as a 14-digit time
        // stamp, are not taken for a date.
        i = j;
    }
    return 0;
}

}  // namespace volbuild
