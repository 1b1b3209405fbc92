// Client configuration files, message log, debug lines, seconds clock.
#include "core/runtime/ipcconf.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"

namespace {

constexpr size_t kLineSize = 80;  // 79 characters and the NUL
constexpr size_t kRootSize = 257;

// A configuration file as read whole when it was opened: the text is read
// through the native file calls once, so that a look-up never meets a
// failing or half-read file.
struct ConfigFile {
    bool present = false;
    std::string text;
};

struct IpcState {
    ConfigFile first;
    ConfigFile second;
    std::FILE* log = nullptr;
    bool ownsLog = false;
    bool debug = false;
    char line[kLineSize] = {};
    bool intervalStarted = false;
    i64 intervalStart = 0;
    bool rootKnown = false;
    char root[kRootSize] = {};
};

IpcState g;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Takes the line at `at` in the text into g.line: at most 79 characters,
// without its line end; the rest of a longer line is passed over, so that it
// can never pass for lines of its own. Moves `at` past the line; false at
// the end of the text.
bool ReadLine(const std::string& text, size_t& at) {
    if (at >= text.size())
        return false;
    size_t end = text.find('\n', at);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos)
        end = text.size();
    const size_t length = std::min(end - at, kLineSize - 1);
    std::memcpy(g.line, text.data() + at, length);
    g.line[length] = '\0';
    at = next;
    return true;
}

// The value of the line in g.line when its name is `name`, else null.
const char* MatchLine(const char* name, size_t nameLength) {
    char* p = g.line;
    while (IsBlank(*p))
        ++p;
    if (p[0] == '/' && p[1] == '*')
        return nullptr;
    const char* key = p;
    while (*p != '\0' && !IsBlank(*p) && *p != '=')
        ++p;
    size_t keyLength = static_cast<size_t>(p - key);
    while (IsBlank(*p))
        ++p;
    if (*p != '=')
        return nullptr;
    if (keyLength == 0 || keyLength != nameLength || std::memcmp(key, name, nameLength) != 0)
        return nullptr;
    ++p;
    while (IsBlank(*p))
        ++p;
    char* value = p;
    char* comment = std::strstr(value, "/*");
    if (comment != nullptr)
        *comment = '\0';
    char* end = value + std::strlen(value);
    while (end > value && IsBlank(end[-1]))
        --end;
    *end = '\0';
    return value;
}

const char* LookUp(const ConfigFile& file, const char* name) {
    if (!file.present)
        return nullptr;
    size_t nameLength = std::strlen(name);
    size_t at = 0;
    while (ReadLine(file.text, at)) {
        const char* value = MatchLine(name, nameLength);
        if (value != nullptr)
            return value;
    }
    return nullptr;
}

void CloseOwnedLog() {
    if (g.log != nullptr && g.ownsLog)
        std::fclose(g.log);
    g.log = nullptr;
    g.ownsLog = false;
}

// Configuration files are a few lines; anything larger is not one.
constexpr i64 kLargestConfig = 1 << 20;

// Reads the whole file through the native file calls; false when a call
// fails or the file is larger than a configuration file can be. *missing
// tells a file that does not exist.
bool ReadConfigText(const char* path, std::string* text, bool* missing) {
    const NativeOs& os = NativeOsCalls();
    int kind = NATIVE_OS_OK;
    const int fd = os.open(path, NATIVE_MODE_READ, &kind);
    *missing = fd < 0 && kind == NATIVE_OS_NOT_FOUND;
    if (fd < 0)
        return false;
    bool ok = true;
    char buffer[4096];
    for (;;) {
        kind = NATIVE_OS_OK;
        const i32 got = os.read(fd, buffer, sizeof buffer, &kind);
        if (got < 0 || static_cast<i64>(text->size()) + got > kLargestConfig) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        text->append(buffer, static_cast<size_t>(got));
    }
    if (os.close(fd) != 0)
        ok = false;
    return ok;
}

// Reads a configuration file in place of the one held. Answers false (with
// error 0xFBA3 set, the file held before kept) when it exists but cannot be
// read whole.
bool OpenConfig(ConfigFile& config, const char* path) {
    std::string text;
    bool missing = false;
    if (!ReadConfigText(path, &text, &missing)) {
        if (missing) {
            // Running without a server needs no client configuration.
            NativeDebug("\nIPC_Init: configuration file %s not found; using none", path);
            IPC_LogMsg(0, "configuration file %s not found; using none", path);
            return true;
        }
        SetError(IPC_ERR_OPEN_FILE, path, "it cannot be read");
        return false;
    }
    config.present = true;
    config.text = std::move(text);
    return true;
}

bool OpenLogFromConfig() {
    const char* item = IPC_GetConfItem("logfile");
    if (item == nullptr)
        return true;
    char path[kLineSize];
    std::snprintf(path, sizeof path, "%s", item);
    CloseOwnedLog();
    errno = 0;
    std::FILE* file = std::fopen(path, "ab");
    if (file == nullptr) {
        SetError(IPC_ERR_OPEN_FILE, path, std::strerror(errno));
        return false;
    }
    g.log = file;
    g.ownsLog = true;
    return true;
}

}  // namespace

int IPC_Init(const char* firstPath, const char* secondPath, std::FILE* log) {
    bool ok = true;
    if (firstPath != nullptr)
        ok = OpenConfig(g.first, firstPath) && ok;
    if (secondPath != nullptr)
        ok = OpenConfig(g.second, secondPath) && ok;
    if (log != nullptr) {
        CloseOwnedLog();
        g.log = log;
    } else {
        ok = OpenLogFromConfig() && ok;
    }
    i32 level = IPC_GetConfNumber("show_debugn");
    g.debug = level == 31;
    return ok ? level : -1;
}

const char* IPC_GetConfItem(const char* name) {
    if (name == nullptr)
        return nullptr;
    const char* value = LookUp(g.second, name);
    if (value == nullptr)
        value = LookUp(g.first, name);
    return value;
}

const char* IPC_NeedConfItem(const char* name) {
    const char* value = IPC_GetConfItem(name);
    if (value == nullptr)
        SetError(IPC_ERR_NEED_ITEM, name != nullptr ? name : "");
    return value;
}

i32 IPC_GetConfNumber(const char* name) {
    const char* value = IPC_GetConfItem(name);
    if (value == nullptr)
        return 0;
    return static_cast<i32>(std::strtol(value, nullptr, 10));
}

void IPC_LogMsg(int echo, const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    if (echo != 0) {
        va_start(args, format);
        std::vprintf(format, args);
        va_end(args);
    }
    if (g.log != nullptr) {
        char when[26];
        NativeFormatAscTime(NativeTimeNow(), when);
        std::fputs(when, g.log);
        va_start(args, format);
        std::vfprintf(g.log, format, args);
        va_end(args);
        std::fputc('\n', g.log);
        std::fflush(g.log);
    }
}

void IPC_Debug(const char* format, ...) {
    if (!g.debug || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void IPC_DebugN(int, const char* format, ...) {
    if (!g.debug || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

bool IPC_DebugOn() {
    return g.debug;
}

u32 IPC_Interval() {
    // The monotonic core clock: waits measured with it survive changes of
    // the wall clock, and tests replace it.
    i64 now = static_cast<i64>(NativeClock64() / 100);
    if (!g.intervalStarted) {
        g.intervalStarted = true;
        g.intervalStart = now;
        return 0;
    }
    i64 elapsed = now - g.intervalStart;
    return elapsed > 0 ? static_cast<u32>(elapsed) : 0;
}

void IPC_Term() {}

const char* GetServerRootDir() {
    if (g.rootKnown)
        return g.root;
    if (NativeOsCalls().serverRoot(g.root, sizeof g.root) == 1 && g.root[0] != '\0') {
        g.rootKnown = true;
        return g.root;
    }
    g.root[0] = '\0';
    return nullptr;
}

void NormalizePathSeparators(char* path) {
    if (path == nullptr)
        return;
    for (char* p = path; *p != '\0'; ++p)
        if (*p == '/')
            *p = '\\';
    const char* firstSlash = std::strchr(path, '\\');
    size_t first =
        firstSlash != nullptr ? static_cast<size_t>(firstSlash - path) : std::strlen(path);
    size_t in = 0, out = 0;
    while (path[in] != '\0') {
        if (path[in] != '\\') {
            path[out++] = path[in++];
            continue;
        }
        size_t run = 0;
        while (path[in + run] == '\\')
            ++run;
        size_t keep = 1;
        bool networkStart = in == 0;
        bool afterScheme = in >= 3 && path[in - 1] == ':' && in - 1 < first;
        if ((networkStart || afterScheme) && run >= 2)
            keep = 2;
        for (size_t k = 0; k < keep; ++k)
            path[out++] = '\\';
        in += run;
    }
    path[out] = '\0';
}

void IPC_ResetForTests() {
    CloseOwnedLog();
    g = IpcState{};
}
KV_REGISTER_TEST_RESET(TEST_RESET_SERVICES, IPC_ResetForTests);
