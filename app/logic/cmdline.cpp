/*
 * Turns the command line into a start request. The text is split at white space and each token is
 * sorted by its shape, tested in a fixed order: connection file, option, drive letter, history
 * path, and last a database name. Results gather in the fields of uiStartRequest, while files,
 * settings and messages are reached through the host. An accepted connection file clears the
 * names, drives and history gathered so far, and from then on only further connection file tokens
 * are read. The automatic history is offered last, once it is known that nothing else was asked
 * for in its place.
 */
#include "app/logic/cmdline.h"

#include <cstring>

#include "app/logic/profile.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The two texts equal regardless of case (ASCII letters).
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes must match before the loop, which uses positions of a to index b.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only a-z is folded, by 32 ('a' 97 becomes 'A' 65), so other bytes must match exactly
        // whatever the locale.
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool EndsWithNeb(const std::string& token) {
    // The size test keeps size() - 4 from wrapping round and refuses a bare ".neb"; "a.neb", with
    // 5 characters, passes.
    return token.size() > 4 && SameIgnoringCase(token.substr(token.size() - 4), ".neb");
}

}  // namespace

// ---- names -----------------------------------------------------------------------------

int uiNameList::Add(const char* name, uiMessageSink& messages) {
    std::size_t length = std::strlen(name);
    // Sixteen characters pass and 17 do not, so the 17 copied for the message are sure to exist.
    if (length > kLongestName) {
        std::string first(name, kLongestName + 1);
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgNameTooLong, first.c_str());
        return 0;
    }
    // One byte stays free for the closing empty name. Three names of 16 use 51 bytes; a fourth of
    // 11 makes 62 and fits, leaving used_ at 63, the last index. One of 12 is refused.
    if (used_ + length >= kBytes - 1) {
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgTooManyNames, name);
        return 0;
    }
    std::memcpy(bytes_ + used_, name, length + 1);
    used_ += length + 1;
    bytes_[used_] = '\0';  // the empty name that ends the list
    return 1;
}

std::vector<std::string> uiNameList::Names() const {
    std::vector<std::string> names;
    // The walk is bounded by used_, not by the first empty name, so an empty name that was added
    // is returned too.
    for (std::size_t at = 0; at < used_; at += names.back().size() + 1)
        names.emplace_back(bytes_ + at);
    return names;
}

// ---- connection files ------------------------------------------------------------------

uiConnectionFile::uiConnectionFile(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // The carriage return goes before the length test, so it does not count towards the 255
        // characters.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kLongestLine)
            continue;
        std::size_t i = 0;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        // At the end of a blank line i equals the size, which compare accepts; such a line is
        // dropped later for its empty key.
        if (line.compare(i, 2, "/*") == 0)
            continue;
        std::size_t keyStart = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != '=')
            ++i;
        std::string key = line.substr(keyStart, i - keyStart);
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        // A key ends at its first blank, so "my key = 1" is dropped: after "my" comes 'k', not
        // '='.
        if (key.empty() || i >= line.size() || line[i] != '=')
            continue;
        ++i;
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        std::string value = line.substr(i);
        std::size_t comment = value.find("/*");
        if (comment != std::string::npos)
            value.resize(comment);
        while (!value.empty() && IsBlank(value.back()))
            value.pop_back();
        lines_.push_back({key, value});
    }
}

uiConnectionFile::~uiConnectionFile() {
    for (Line& line : lines_)
        WipeSecret(line.value.data(), line.value.size());
}

const std::string* uiConnectionFile::Value(const char* key) const {
    // The pointer leads into lines_ and is good only while this object lives. A key with nothing
    // after "=" gives an empty value, not null.
    for (const Line& line : lines_)
        if (SameIgnoringCase(line.key, key))
            return &line.value;
    return nullptr;
}

// ---- the command line ------------------------------------------------------------------

std::vector<std::string> CommandLineTokens(const char* commandLine) {
    std::vector<std::string> tokens;
    if (!commandLine)
        return tokens;
    std::string token;
    for (const char* p = commandLine;; ++p) {
        // The terminator counts as a blank, so the last token is stored before the loop ends.
        // Quotes have no meaning here: a path with a space becomes two tokens.
        if (*p == '\0' || IsBlank(*p)) {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
            if (*p == '\0')
                break;
        } else {
            token += *p;
        }
    }
    return tokens;
}

void uiStartRequest::ParseCommandLine(const char* commandLine, uiStartHost& host) {
    if (!commandLine)
        return;
    uiMessageSink& messages = host.Messages();
    for (const std::string& token : CommandLineTokens(commandLine)) {
        bool dashW = token.size() >= 2 && token[0] == '-' && Upper(token[1]) == 'W';
        if (dashW || EndsWithNeb(token)) {
            // With the client off the token is dropped without a message; it must not fall through
            // and be taken for a history or a name.
            if (!host.NebClient())
                continue;
            std::string path = dashW ? token.substr(2) : token;
            if (!host.FileAccess(path)) {
                ShowMessageF(messages, kMsgError, 0, nullptr, kMsgConnectionAccess, path.c_str());
            } else if (ReadConnectionFile(path, host)) {
                host.SetServer(server);
                if (clear_text_login)
                    host.AllowClearTextLogin(server);
                connection_file = true;
            } else {
                ShowMessageF(messages, kMsgError, 0, nullptr, kMsgConnectionRefused, path.c_str());
            }
            continue;
        }
        // This test stands below the connection file branch, so a later connection file is still
        // read.
        if (connection_file)
            continue;
        if (token[0] == '-') {
            // "-mNet" maps the section "Net"; "-m" alone names no section and is reported as a bad
            // option.
            if (token.size() > 2 && Upper(token[1]) == 'M') {
                host.MapDrives(token.substr(2));
            } else {
                char letter[2] = {token.size() > 1 ? Upper(token[1]) : '-', '\0'};
                ShowMessageF(messages, kMsgError, 0, nullptr, kMsgBadOption, letter);
            }
        } else if (token.size() == 2 && token[1] == ':') {
            char letter = Upper(token[0]);
            if (letter < 'C' || letter > 'Z') {
                char text[2] = {token[0], '\0'};
                ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgBadDriveLetter, text);
            } else {
                if (drive_letters.size() < 26)
                    drive_letters += letter;
                named = 1;
            }
        } else if (token.find('.') != std::string::npos) {
            HistoryToken(token, host);
        } else if (names.Add(token.c_str(), messages)) {
            named = 1;
        }
    }
    // HistoryToken fills history_file before its checks, so even a refused history path keeps this
    // question from being asked.
    if (history_file.empty() && !connection_file) {
        std::string automatic = host.AutoHistoryPath();
        if (!automatic.empty() && host.FileExists(automatic) &&
            ShowMessageF(messages, kMsgQuestion, 0, nullptr, kMsgAutoHistory) == 6) {
            history_file = automatic.substr(0, kLongestHistoryPath);
            host.SetPendingHistory(history_file);
        }
    }
}

// A token naming a search history file: it must be there, on a drive the
// settings permit for loading histories, and be a history file.
void uiStartRequest::HistoryToken(const std::string& token, uiStartHost& host) {
    uiMessageSink& messages = host.Messages();
    // The path is cut to 126 characters first, so the checks and the later load see the same name.
    history_file = token.substr(0, kLongestHistoryPath);
    const char* path = history_file.c_str();
    if (!host.FileAccess(history_file)) {
        ShowMessageF(messages, kMsgError, 0, nullptr, kMsgHistoryAccess, path);
        return;
    }
    char drive =
        history_file.size() > 1 && history_file[1] == ':' ? history_file[0] : host.CurrentDrive();
    std::string permitted = host.HistoryDrives();
    if (permitted.find(Upper(drive)) == std::string::npos) {
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgHistoryDrive, path, permitted.c_str());
        return;
    }
    if (host.IsHistoryFile(history_file))
        host.SetPendingHistory(history_file);
    else
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgNotAHistory, path);
}

int uiStartRequest::ReadConnectionFile(const std::string& path, uiStartHost& host) {
    std::string text;
    if (!host.ReadFile(path, text))
        return 0;
    uiConnectionFile file(text);
    // The raw text may hold the password; it can be wiped here because the parser has made its own
    // copies.
    WipeSecret(text.data(), text.size());
    uiMessageSink& messages = host.Messages();
    const std::string* name = file.Value("name");
    const std::string* version = file.Value("version");
    const std::string* serverName = file.Value("server");
    // All the checks come before the first change, so a refused file leaves the earlier request as
    // it was.
    if (!name || !SameIgnoringCase(*name, messages.MessageFormat(kMsgConnectionName)) || !version ||
        !SameIgnoringCase(*version, messages.MessageFormat(kMsgConnectionVersion)) || !serverName ||
        serverName->empty())
        return 0;
    server = *serverName;
    named = 0;
    names.Clear();
    drive_letters.clear();
    history_file.clear();
    temporary_history = 0;
    host.SetPendingHistory("");
    const std::string* clear = file.Value("cleartext");
    clear_text_login = clear && *clear == "1";
    const std::string* user = file.Value("username");
    const std::string* secret = file.Value("password");
    if (user && !user->empty())
        user_name = *user;
    // The old password is wiped before the assignment, which might otherwise release its buffer
    // with the text still in it.
    if (secret && !secret->empty()) {
        ForgetPassword();
        password = *secret;
    }
    if (const std::string* databases = file.Value("database"); databases && !databases->empty()) {
        std::size_t at = 0;
        for (;;) {
            std::size_t comma = databases->find(',', at);
            // Without a further comma the count is npos, which takes the rest. Pieces are not
            // trimmed: "a, b" gives "a" and " b".
            std::string piece =
                databases->substr(at, comma == std::string::npos ? comma : comma - at);
            names.Add(piece.c_str(), messages);
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        named = 1;
    }
    if (const std::string* search = file.Value("search"); search && !search->empty()) {
        // The history file's header line, then the search as its one entry.
        std::string head = messages.MessageFormat(kMsgSearchFileHead).substr(0, 255);
        if (head.empty() || head.back() != '\n')
            head += '\n';
        std::string written = host.WriteTemporaryFile(head + *search + '\n');
        // A path over the limit counts as a failure, since cutting it would name another file. The
        // connection itself is still accepted.
        if (!written.empty() && written.size() <= kLongestHistoryPath) {
            history_file = written;
            temporary_history = 1;
            host.SetPendingHistory(history_file);
        } else {
            ShowMessageF(messages, kMsgError, 0, nullptr, kMsgSearchFileFailed);
        }
    }
    return 1;
}

void uiStartRequest::ForgetPassword() {
    // The wipe needs the size, so it comes before clear().
    WipeSecret(password.data(), password.size());
    password.clear();
}
