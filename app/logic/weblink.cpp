/*
 * Reduces text from outside to something the program can act on, using string scans only: nothing
 * is opened or run here. WebLinkTarget drops one unpaired quotation mark at most, and IsWebAddress
 * refuses a target that still holds one. BrowserProgram and ParseDdeCommand cut their input step
 * by step, each step relying on the one before it. No state is shared between calls.
 */
#include "app/logic/weblink.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsControl(unsigned char c) {
    return c < 32 || c == 127;
}

// Characters a file name cannot hold, drive and folder separators aside.
bool EndsFileName(unsigned char c) {
    // strchr would also find the terminator for a zero byte, but IsControl has already answered
    // for it.
    return IsControl(c) || std::strchr("\"*/<>?{|}", c) != nullptr;
}

// The prefix must be given in lower case, since only the text is folded. The folding covers A to Z
// by hand and so does not depend on the locale.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool EqualsNoCase(const std::string& text, const char* word) {
    return text.size() == std::strlen(word) && StartsWithNoCase(text, word);
}

}  // namespace

std::string WebLinkTarget(const char* text) {
    std::string target = text ? text : "";
    const auto quotes = std::count(target.begin(), target.end(), '"');
    if (quotes % 2 == 1)
        target.erase(target.rfind('"'), 1);
    return target;
}

bool IsWebAddress(const std::string& address) {
    std::size_t start = 0;
    if (StartsWithNoCase(address, "http://"))
        start = 7;
    else if (StartsWithNoCase(address, "https://"))
        start = 8;
    else
        return false;
    // The whole address is checked, path and query included. The character is unsigned so that
    // bytes from 128 up compare as such and are refused.
    for (unsigned char c : address)
        if (IsControl(c) || c == ' ' || c == '"' || c == '\'' || c == '\\' || c >= 128)
            return false;
    // The host: up to the path, query or fragment, without the user part.
    const std::size_t end = address.find_first_of("/?#", start);
    std::string host = address.substr(start, end == std::string::npos ? end : end - start);
    if (const std::size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    if (const std::size_t colon = host.rfind(':'); colon != std::string::npos)
        host.erase(colon);
    return !host.empty();
}

std::string BrowserProgram(const char* commandLine) {
    std::string text = commandLine ? commandLine : "";
    text.erase(0, text.find_first_not_of('"') == std::string::npos ? text.size()
                                                                   : text.find_first_not_of('"'));
    const auto bad = std::find_if(text.begin(), text.end(), [](char c) {
        return EndsFileName(static_cast<unsigned char>(c));
    });
    text.erase(bad, text.end());
    // Needed for a command line without quotation marks, such as "C:\web.exe -nohome"; in a quoted
    // one the closing mark has already ended the text.
    if (const std::size_t option = text.find(" -"); option != std::string::npos)
        text.erase(option);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

uiDdeCommand ParseDdeCommand(const char* text, std::size_t length) {
    uiDdeCommand command;
    if (!text)
        return command;
    // Reading stops at the terminator or at length, whichever comes first, so the text need not be
    // terminated.
    const std::string all(text, strnlen(text, length));
    std::size_t start = all.find_first_not_of('[');
    if (start == std::string::npos)
        return command;
    const std::size_t open = all.find('[', start);
    if (open == std::string::npos)
        return command;
    // For "[search [heart]]" start is 1 and open is 8, which gives "search " and, without its
    // blank, "search"; the argument is "heart".
    std::string word = all.substr(start, open - start);
    if (!word.empty() && word.back() == ' ')
        word.pop_back();
    // "search[]" ends here: nothing but "]" follows the bracket, so there is no argument.
    std::size_t argStart = all.find_first_not_of(']', open + 1);
    if (argStart == std::string::npos)
        return command;
    const std::size_t close = all.find(']', argStart);
    if (close == std::string::npos || close == argStart)
        return command;
    std::string argument = all.substr(argStart, close - argStart);
    if (argument.size() > kDdeLongestArgument ||
        std::any_of(argument.begin(), argument.end(),
                    [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return command;
    if (EqualsNoCase(word, "search"))
        command.kind = uiDdeCommand::kSearch;
    else if (EqualsNoCase(word, "opendb"))
        command.kind = uiDdeCommand::kOpenDatabases;
    else
        return command;
    command.argument = std::move(argument);
    return command;
}
