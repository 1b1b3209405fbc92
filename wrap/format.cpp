/*
 * Fills text templates with named values and formats single values through a checked printf-style
 * conversion. prFormat copies plain text up to a start marker, lets ExpandVariable look the name
 * up in an expander and append the outcome, and goes on from the position it answers. prFormatArg
 * is such an expander: it searches its own pairs, then its parent. The key-found flag belongs to
 * the last lookup, so it has to be read right after that lookup.
 */
#include "wrap/format.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/collate.h"

namespace {

// Widths and precisions past this are taken as this.
constexpr unsigned kMaxWidth = 1024;

// One conversion of a printf-style format: the text around it and its
// flags, width and precision.
struct Conversion {
    std::string before, after, flags;
    long width = -1, precision = -1;
    bool isLong = false;
    char kind = 0;
};

// Reads "%%" as a literal "%". Answers false unless the format holds
// exactly one conversion.
bool ParseFormat(const char* format, Conversion& out) {
    // Literal text goes to before until the conversion has been read, then to after: "%d of 100%%"
    // gives kind 'd' and after " of 100%".
    std::string* text = &out.before;
    for (const char* c = format; *c; ++c) {
        if (*c != '%') {
            *text += *c;
            continue;
        }
        if (c[1] == '%') {
            *text += '%';
            ++c;
            continue;
        }
        if (out.kind)
            return false;  // a second conversion
        ++c;
        while (*c && std::strchr("-+ #0", *c))
            out.flags += *c++;
        auto number = [&c]() {
            long n = 0;
            while (*c >= '0' && *c <= '9') {
                // Digits stop counting once n reaches 1024, so n never passes 10239 and cannot
                // overflow; "99999" stops at 9999 and is then cut to 1024.
                if (n < static_cast<long>(kMaxWidth))
                    n = n * 10 + (*c - '0');
                ++c;
            }
            return n > static_cast<long>(kMaxWidth) ? static_cast<long>(kMaxWidth) : n;
        };
        if (*c >= '0' && *c <= '9')
            out.width = number();
        if (*c == '.') {
            ++c;
            // A point without digits gives precision 0, as in printf; -1 means there was no point.
            out.precision = number();
        }
        if (*c == 'l') {
            out.isLong = true;
            ++c;
        }
        if (!*c)
            return false;
        // Any character is taken as the kind, and the callers accept only theirs: "%lld" yields
        // kind 'l' and "%*d" kind '*', which both leave the value unformatted.
        out.kind = *c;
        text = &out.after;
    }
    return out.kind != 0;
}

// The conversion's own printf text, built from checked parts only.
std::string Spec(const Conversion& c, const char* length, char kind) {
    std::string spec = "%" + c.flags;
    if (c.width >= 0)
        spec += std::to_string(c.width);
    if (c.precision >= 0)
        spec += "." + std::to_string(c.precision);
    return spec + length + kind;
}

// The spec has to ask for exactly the type of Value, since snprintf cannot check it. The first
// call only measures; the second writes into a buffer with one more byte for the terminator, which
// the answer leaves out.
template <class Value>
std::string Printed(const std::string& spec, Value value) {
    const int size = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (size < 0)
        return std::string();
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), spec.c_str(), value);
    return std::string(buffer.data(), static_cast<std::size_t>(size));
}

// The text formatted with a "%s" format, or as it is.
prString FormatText(const prString& value, const char* format) {
    Conversion c;
    if (!format || !ParseFormat(format, c) || c.kind != 's' || c.isLong)
        return value;
    // "%.3s" turns "abcdef" into "abc". The conversion reads up to the first zero byte, so a
    // formatted value ends there.
    const std::string text(value.GetPtr(), value.GetSize());
    const std::string out = c.before + Printed(Spec(c, "", 's'), text.c_str()) + c.after;
    return prString(out.data(), static_cast<int>(out.size()));
}

// The number formatted with an integer format, or in decimal.
prString FormatNumber(unsigned long value, const char* format) {
    Conversion c;
    if (!format || !ParseFormat(format, c) || !std::strchr("udixXo", c.kind))
        return prString(value);
    // The value is unsigned, so d and i are printed as u; otherwise the largest unsigned long
    // would come out as -1. "%05d" with 42 becomes "%05lu" and prints "00042".
    const char kind = c.kind == 'd' || c.kind == 'i' ? 'u' : c.kind;
    const std::string out = c.before + Printed(Spec(c, "l", kind), value) + c.after;
    return prString(out.data(), static_cast<int>(out.size()));
}

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Prefix or suffix text from `from` to the first unescaped `stop` (or
// `end`), backslashes taken out; `at` receives where it stopped.
std::string Unescaped(const prString& text, unsigned from, unsigned end, char stop, char stop2,
                      unsigned& at) {
    std::string out;
    unsigned i = from;
    while (i < end && text[i] != stop && !(stop2 && text[i] == stop2)) {
        // A backslash just before end has nothing to escape and is kept. With stop '/', the text
        // "a\/b/c" gives "a/b" and stops at the second slash.
        if (text[i] == '\\' && i + 1 < end)
            ++i;
        out += text[i++];
    }
    at = i;
    return out;
}

}  // namespace

// ---- expanders -------------------------------------------------------------------------------

prString prSymbolExpander::FollowChain(const char* name) {
    if (!parent_) {
        key_found_ = 0;
        return prString();
    }
    prString value = parent_->Lookup(name);
    key_found_ = parent_->GetKeyFound();
    return value;
}

void prFormatArg::AddPair(const prString& value, const prString& name) {
    // Named pairs count too: after one named pair, the next unnamed value is called "1", not "0".
    const unsigned position = values_.GetCount();
    values_.Add(value);
    names_.Add(name.IsEmpty() ? prString(static_cast<unsigned long>(position)) : name);
}

prFormatArg& prFormatArg::Add(const prString& value, const prString& name, const char* format) {
    // Empty text adds no pair, so it uses up no position and a lookup of its name goes on to the
    // parent. Numbers are added even when they are 0.
    if (!value.IsEmpty())
        AddPair(FormatText(value, format), name);
    return *this;
}

prFormatArg& prFormatArg::Add(unsigned value, const prString& name, const char* format) {
    return Add(static_cast<unsigned long>(value), name, format);
}

prFormatArg& prFormatArg::Add(unsigned long value, const prString& name, const char* format) {
    AddPair(FormatNumber(value, format), name);
    return *this;
}

prString prFormatArg::Lookup(const char* name) {
    const prString wanted(name ? name : "");
    for (unsigned i = 0; i < names_.GetCount(); ++i) {
        const prString& candidate = names_[i];
        if (candidate.GetSize() == wanted.GetSize() &&
            std::memcmp(candidate.GetPtr(), wanted.GetPtr(), wanted.GetSize()) == 0) {
            // An earlier miss may have left the flag at 0, so a hit has to set it again.
            SetKeyFound(1);
            return values_[i];
        }
    }
    return FollowChain(name);
}

// ---- templates -------------------------------------------------------------------------------

prFormat& prFormat::operator=(const prString& text) {
    template_ = text;
    return *this;
}

prFormat& prFormat::operator=(const char* text) {
    template_ = prString(text ? text : "");
    return *this;
}

void prFormat::SetMarkers(const prString& start, const prString& end, int caseFlag) {
    start_ = start;
    end_ = end;
    case_flag_ = caseFlag ? 1 : 0;
}

bool prFormat::MarkerAt(const prString& marker, unsigned at) const {
    const unsigned size = marker.GetSize();
    // An empty marker matches nowhere, which keeps the scans that step by a marker's size moving
    // forward.
    if (size == 0 || at + size > template_.GetSize())
        return false;
    for (unsigned i = 0; i < size; ++i) {
        const unsigned char a = static_cast<unsigned char>(template_[at + i]);
        const unsigned char b = static_cast<unsigned char>(marker[i]);
        if (case_flag_ ? a != b : CharToUpper(a) != CharToUpper(b))
            return false;
    }
    return true;
}

unsigned prFormat::FindStart(unsigned from) const {
    for (unsigned i = from; i < template_.GetSize(); ++i) {
        if (MarkerAt(start_, i))
            return i;
    }
    return prString::npos;
}

long prFormat::FindNested(unsigned start) const {
    const unsigned size = template_.GetSize();
    const bool same = case_flag_ ? start_ == end_ : start_.Compare(end_, 0) == 0;
    if (same) {
        for (unsigned i = start + start_.GetSize(); i < size; ++i) {
            if (MarkerAt(end_, i))
                return static_cast<long>(i + end_.GetSize());
        }
        return -1;
    }
    // Counts open variables, beginning with the marker at start itself. For "<a<b>c>" with markers
    // "<" and ">", depth goes 1, 2, 1, 0 and the answer is 7, just past the last ">".
    long depth = 0;
    unsigned i = start;
    while (i < size) {
        // The end marker is tested first: with "<" and "</" as markers, "</" must close a variable
        // and not open another.
        if (MarkerAt(end_, i)) {
            i += end_.GetSize();
            if (--depth == 0)
                return static_cast<long>(i);
        } else if (MarkerAt(start_, i)) {
            i += start_.GetSize();
            ++depth;
        } else {
            ++i;
        }
    }
    return -1;
}

// In "%%/pre/name/post%%" with start 0, end is 18 and innerEnd 16. The prefix is read from 3 and
// stops at 6, the name runs from 7 to the slash at 11, and the suffix from 12 to 16.
unsigned prFormat::ExpandVariable(unsigned start, prSymbolExpander& expander) {
    const unsigned size = template_.GetSize();
    const long found = FindNested(start);
    auto rest = [&]() {
        result_.AppendSubstring(template_, start);
        return size;
    };
    if (found < 0)
        return rest();
    const unsigned end = static_cast<unsigned>(found);
    const unsigned innerEnd = end - end_.GetSize();
    unsigned after = end;
    // Takes the whole run of CR and LF, not just one line end, and does so even when the variable
    // expands to nothing.
    while (after < size && IsLineEnd(template_[after]))
        ++after;

    unsigned at = start + start_.GetSize();
    std::string prefix, suffix, name;
    if (preamble_ == 0) {
        name.assign(template_.GetPtr() + at, innerEnd - at);
    } else {
        if (at < innerEnd && template_[at] == preamble_) {
            prefix = Unescaped(template_, at + 1, innerEnd, preamble_, 0, at);
            if (at >= innerEnd)
                return rest();  // the prefix never ends
            ++at;
        }
        // The name ends at "/" whatever preamble_ is, while the suffix ends at an unescaped
        // preamble_ or at the end marker. Text between such a closing character and the end marker
        // is dropped.
        while (at < innerEnd && template_[at] != '/')
            name += template_[at++];
        if (at < innerEnd)
            suffix = Unescaped(template_, at + 1, innerEnd, preamble_, 0, at);
    }

    const prString value = expander.Lookup(name.c_str());
    if (expander.GetKeyFound()) {
        if (!value.IsEmpty()) {
            result_.Append(prefix.data(), static_cast<int>(prefix.size()));
            result_.Append(value);
            result_.Append(suffix.data(), static_cast<int>(suffix.size()));
        }
    } else if (expander.GetEchoMissingKey()) {
        result_.Append(start_);
        result_.Append(name.data(), static_cast<int>(name.size()));
    }
    return after;
}

const prString& prFormat::Format(prSymbolExpander* expander) {
    prSymbolExpander* using_ = expander ? expander : expander_;
    // The returned reference is to result_, so the next call empties the text an earlier caller
    // may still be looking at.
    result_.DestroyBuffer();
    const unsigned size = template_.GetSize();
    unsigned position = 0;
    while (position < size) {
        const unsigned start = FindStart(position);
        // Without an expander the template is copied whole, markers included.
        if (start == prString::npos || !using_) {
            result_.AppendSubstring(template_, position);
            break;
        }
        result_.AppendSubstring(template_, position, start - position);
        position = ExpandVariable(start, *using_);
    }
    return result_;
}
