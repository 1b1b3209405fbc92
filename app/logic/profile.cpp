#include "app/logic/profile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/runtime/collate.h"

namespace {

// A number is read from at most this many characters; a longer text is out
// of every range of the settings (and is never cut into a valid number).
constexpr std::size_t kNumberChars = 9;
constexpr std::size_t kDriveListChars = 51;

bool IsListSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t';
}

}  // namespace

void WipeSecret(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        p[i] = 0;
}

std::string ReadProfileText(uiProfile& profile, const char* section, const char* key,
                            std::size_t max, const char* dflt) {
    std::vector<char> buffer(max + 1, '\0');
    std::size_t n = profile.Read(section, key, dflt ? dflt : "", buffer.data(), buffer.size());
    return std::string(buffer.data(), n < buffer.size() ? n : max);
}

bool ParseWholeNumber(const char* text, long long& value) {
    if (!text)
        return false;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!CharIsDigit(*p))
        return false;
    // Saturated: a number of many digits stays larger than any range (held
    // before the digit that could overflow is taken in).
    constexpr long long kLarge = 1000000000000000000LL;
    long long v = 0;
    for (; *p; ++p) {
        if (!CharIsDigit(*p))
            return false;
        v = v >= kLarge / 10 ? kLarge : v * 10 + (*p - '0');
    }
    value = negative ? -v : v;
    return true;
}

long uiNumberList::Next(long minimum, long maximum, long dflt, int& error) {
    while (at_ < text_.size() && IsListSeparator(text_[at_]))
        ++at_;
    std::size_t start = at_;
    while (at_ < text_.size() && !IsListSeparator(text_[at_]))
        ++at_;
    std::string token = text_.substr(start, at_ - start);
    long long value = 0;
    if (token.empty() || !ParseWholeNumber(token.c_str(), value) || value < minimum ||
        value > maximum) {
        error = 1;
        return dflt;
    }
    return static_cast<long>(value);
}

long uiProfileReader::ReadProfileInt(const char* section, const char* key, long minimum,
                                     long maximum, long dflt) {
    // Read with room to spare, so that a long text is seen as such.
    std::string text = ReadProfileText(profile_, section, key, 31);
    if (text.empty())
        return dflt;
    // Unsigned 32-bit comparisons: a negative number is above every maximum.
    const u32 lo = static_cast<u32>(minimum);
    const u32 hi = static_cast<u32>(maximum);
    long long number = 0;
    bool whole = ParseWholeNumber(text.c_str(), number);
    u32 value = 0;
    if (whole && text.size() <= kNumberChars) {
        value = static_cast<u32>(number);
        if (value >= lo && value <= hi)
            return static_cast<long>(static_cast<i32>(value));
    } else if (whole) {
        value = 0xFFFFFFFFu;  // too long for any range: above it
    } else {
        value = static_cast<u32>(dflt);
    }
    std::string shown = text.substr(0, kNumberChars);
    ProfileWarning(kMsgSettingRange, section, key, shown.c_str(), minimum, maximum);
    if (value < lo)
        value = lo;
    if (value > hi)
        value = hi;
    return static_cast<long>(static_cast<i32>(value));
}

void uiProfileReader::WriteProfileInt(const char* section, const char* key, long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    profile_.Write(section, key, text);
}

std::string uiProfileReader::ReadDriveList(const char* key, const char* dflt) {
    std::string text = ReadProfileText(profile_, "DOWNLOAD", key, kDriveListChars, dflt);
    std::string squeezed;
    for (char c : text)
        if (c != ' ' && c != '\t')
            squeezed += static_cast<char>(CharToUpper(c));
    std::string letters;
    bool fault = false;
    // A letter, then a comma or the end; a comma may end the list.
    for (std::size_t i = 0; i < squeezed.size(); i += 2) {
        char c = squeezed[i];
        if (c < 'A' || c > 'Z') {
            fault = true;
            break;
        }
        if (letters.size() < 26)
            letters += c;
        if (i + 1 < squeezed.size() && squeezed[i + 1] != ',') {
            fault = true;
            break;
        }
    }
    if (fault)
        ProfileWarning(kMsgSettingFormat, "DOWNLOAD", key, text.c_str(), "A,B,C,D");
    return letters;
}

void uiProfileReader::ProfileWarning(int number, ...) {
    va_list args;
    va_start(args, number);
    ShowMessageV(messages_, kMsgWarning, 0, path_.c_str(), number, args);
    va_end(args);
}
