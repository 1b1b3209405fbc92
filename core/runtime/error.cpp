// Error codes, error traps and fatal ends (see error.h for the contract).
#include "core/runtime/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"

u32 LastCode = 0;
u32 CoreDebug = 0;

namespace {

constexpr u32 kErrorFiles = 5;
constexpr u32 kErrorFileNameSize = 260;

int DefaultAssert(const char* expression, const char* file, int line);

struct ErrorState {
    bool warningDisplaced = false;
    char message[ERROR_MSG_SIZE] = {};
    u32 messageCode = 0;

    ErrorTrap traps[ERROR_TRAP_SLOTS] = {};
    u32 depth = 0;
    u64 nextSerial = 1;

    bool ending = false;
    bool reaperSpoke = false;
    ReaperHandler reaper = DefaultReaper;
    AssertHandler assertHandler = DefaultAssert;
    DebugHandler debug = nullptr;

    char files[kErrorFiles][kErrorFileNameSize] = {};
    u32 fileCount = 0;

    ProcessExitFn exitOverride = nullptr;
};

ErrorState g;

// Pending exception of a foreign callback frame (TrapBoundary).
struct BoundaryState {
    std::exception_ptr pending;
    bool isJump = false;
    u32 target = 0;
};
BoundaryState gBoundary;

size_t CopyBounded(char* out, size_t size, const char* text) {
    size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

// "Error %4.4X: " and the code's string (or "Unknown error code").
void FormatCodeText(u32 code, char* out, size_t size) {
    int prefix = std::snprintf(out, size, "Error %4.4X: ", code);
    if (prefix < 0 || static_cast<size_t>(prefix) >= size)
        return;
    char text[ERROR_MSG_SIZE + 1];
    if (NativeLoadString(code, text, sizeof text) <= 0)
        CopyBounded(text, sizeof text, "Unknown error code");
    CopyBounded(out + prefix, size - prefix, text);
}

// The step shared by SetError, FollowErrorTrap and BadEnd. A code whose
// message is already in the buffer keeps that message as it stands: it is
// never fed back to printf, where a "%" from a file name or a search term
// would be read as a conversion.
int RecordCode(u32 code, va_list args) {
    LastCode = code;
    if (code != g.messageCode || g.messageCode == 0) {
        char format[ERROR_LOOKUP_SIZE];
        FormatCodeText(code, format, sizeof format);
        std::vsnprintf(g.message, sizeof g.message, format, args);
        g.messageCode = code;
    }
    return static_cast<int>(std::strlen(g.message));
}

// Ends the process. `immediate` skips the C library's exit processing (the
// core's logs are flushed first all the same).
[[noreturn]] void LeaveProcess(int status, bool immediate) {
    if (g.exitOverride != nullptr) {
        g.exitOverride(status);
        std::abort();  // an exit function must not return
    }
    if (immediate) {
        mmFlushLog();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    std::exit(status);
}

int DefaultAssert(const char* expression, const char* file, int line) {
    if (file == nullptr)
        file = "?";
    if (expression != nullptr && expression[0] != '\0')
        SBadEnd("Assertion failed: %s, file %s, line %d", expression, file, line);
    SBadEnd("Assertion failed: file %s, line %d", file, line);
}

}  // namespace

// ---- error codes ------------------------------------------------------------

int VSetError(u32 code, va_list args) {
    if (code == ERR_NONE)
        return 0;
    if (LastCode != ERR_NONE) {
        if (code == ERR_WARNING) {
            if (LastCode == ERR_WARNING)
                return 1;
            g.warningDisplaced = true;
            return static_cast<int>(LastCode);
        }
        if (LastCode != ERR_WARNING)
            return static_cast<int>(code);  // first error wins
        g.warningDisplaced = true;
    }
    if (code == ERR_WARNING && g.messageCode != ERR_WARNING) {
        LastCode = ERR_WARNING;  // its text is made when asked for
        return 1;
    }
    return RecordCode(code, args);
}

int SetError(u32 code, ...) {
    va_list args;
    va_start(args, code);
    int result = VSetError(code, args);
    va_end(args);
    return result;
}

u32 ClearError() {
    LastCode = g.warningDisplaced ? ERR_WARNING : ERR_NONE;
    g.warningDisplaced = false;
    return LastCode;
}

const char* LastErrorMsg() {
    if (LastCode == ERR_WARNING && g.messageCode != ERR_WARNING) {
        char text[ERROR_LOOKUP_SIZE];
        FormatCodeText(ERR_WARNING, text, sizeof text);
        CopyBounded(g.message, sizeof g.message, text);
        g.messageCode = ERR_WARNING;
    }
    return g.message;
}

int LookupError(u32 code, char* out) {
    if (code == g.messageCode && g.messageCode != 0)
        CopyBounded(out, ERROR_LOOKUP_SIZE, g.message);
    else
        FormatCodeText(code, out, ERROR_LOOKUP_SIZE);
    return 0;
}

int SetErrorFiles(const char* name) {
    if (name != nullptr && g.fileCount < kErrorFiles) {
        CopyBounded(g.files[g.fileCount], kErrorFileNameSize, name);
        ++g.fileCount;
    }
    return static_cast<int>(g.fileCount);
}

const char* ErrorFileName(u32 index) {
    return index < g.fileCount ? g.files[index] : nullptr;
}

void ErrorForgetMessage() {
    if (LastCode <= ERR_WARNING)
        g.messageCode = 0;
}

// ---- error traps ------------------------------------------------------------

const ErrorTrap* xInstallErrorTrap() {
    if (g.depth >= ERROR_TRAP_SLOTS)
        BadEnd(ERR_TRAP_OVERFLOW);
    ErrorTrap& trap = g.traps[g.depth];
    trap.index = g.depth;
    trap.serial = g.nextSerial++;
    ++g.depth;
    return &trap;
}

u32 RemoveErrorTrap() {
    if (g.depth == 0)
        BadEnd(ERR_TRAP_UNDERFLOW);
    return g.depth--;
}

void NextErrorTrap() {
    if (g.depth > 0) {
        --g.depth;
        const ErrorTrap& trap = g.traps[g.depth];
        throw ErrorTrapJump(trap.index, trap.serial);
    }
    if (LastCode == ERR_NONE)
        BadEnd(ERR_TRAP_NONE);
    GrimReaper();
    LeaveProcess(255, false);
}

void VFollowErrorTrap(u32 code, va_list args) {
    if (code != ERR_NONE) {
        // A pending warning must not hide the failure: the error displaces it
        // (and comes back after ClearError), so the trap lands with the error.
        if (LastCode == ERR_WARNING)
            g.warningDisplaced = true;
        RecordCode(code, args);
    }
    NextErrorTrap();
}

void FollowErrorTrap(u32 code, ...) {
    va_list args;
    va_start(args, code);
    VFollowErrorTrap(code, args);
}

int CheckError() {
    if (LastCode == ERR_NONE)
        return 0;
    NextErrorTrap();
}

u32 NErrorTraps() {
    return g.depth;
}

u32 CheckErrorTraps(u32 expected) {
    if (expected != g.depth)
        BadEnd(ERR_TRAP_DEPTH);
    return expected;
}

int errortrap_detail::Run(Thunk thunk, void* context) {
    const ErrorTrap mine = *xInstallErrorTrap();
    try {
        thunk(context);
    } catch (const ErrorTrapJump& jump) {
        if (jump.Targets(mine))
            return 1;
        throw;  // meant for an outer trap; the depth is already below ours
    } catch (...) {
        // Not a jump: drop our trap (and any left above it) and pass it on.
        if (g.depth > mine.index)
            g.depth = mine.index;
        throw;
    }
    // The body must leave the stack as it found it.
    if (g.depth != mine.index + 1)
        BadEnd(ERR_TRAP_DEPTH);
    RemoveErrorTrap();
    return 0;
}

// ---- foreign callback frames --------------------------------------------------

void TrapBoundary::Keep(std::exception_ptr caught, bool isJump, u32 target) {
    bool replace = !gBoundary.pending || (isJump && gBoundary.isJump && target < gBoundary.target);
    if (!replace)
        return;
    gBoundary.pending = caught;
    gBoundary.isJump = isJump;
    gBoundary.target = target;
}

bool TrapBoundary::HasPending() {
    return static_cast<bool>(gBoundary.pending);
}

void TrapBoundary::RethrowPending() {
    if (!gBoundary.pending)
        return;
    std::exception_ptr pending = gBoundary.pending;
    gBoundary = BoundaryState{};
    std::rethrow_exception(pending);
}

void TrapBoundary::ResetForTests() {
    gBoundary = BoundaryState{};
}
KV_REGISTER_TEST_RESET(TEST_RESET_ERRORS, TrapBoundary::ResetForTests);

// ---- fatal ends -------------------------------------------------------------

void VBadEnd(u32 code, va_list args) {
    if (!g.ending) {
        g.ending = true;
        RecordCode(code, args);
        GrimReaper();
    }
    LeaveProcess(-1, true);
}

void BadEnd(u32 code, ...) {
    va_list args;
    va_start(args, code);
    VBadEnd(code, args);
}

void VSBadEnd(const char* format, va_list args) {
    if (!g.ending) {
        g.ending = true;
        LastCode = ERR_FREE_TEXT;
        std::vsnprintf(g.message, sizeof g.message, format != nullptr ? format : "", args);
        // The buffer now holds this code's message; naming it keeps a later
        // code from re-using the free text as its own.
        g.messageCode = ERR_FREE_TEXT;
        GrimReaper();
    }
    LeaveProcess(-1, true);
}

void SBadEnd(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VSBadEnd(format, args);
}

// ---- handlers ---------------------------------------------------------------

int GrimReaper() {
    return g.reaper != nullptr ? g.reaper() : 0;
}

ReaperHandler NativeSetReaperHandler(ReaperHandler handler) {
    g.reaper = handler;
    return handler;
}

int DefaultReaper() {
    if (!g.reaperSpoke) {
        g.reaperSpoke = true;
        std::fputs(LastErrorMsg(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (g.depth > 0) {
            g.depth = 1;  // all but the outermost
            NextErrorTrap();
        }
    }
    mmTerminate();
    Mortality();
    LeaveProcess(static_cast<int>(LastErrorCode()), false);
}

int NativeAssert(const char* expression, const char* file, int line) {
    return g.assertHandler != nullptr ? g.assertHandler(expression, file, line) : 0;
}

AssertHandler NativeSetAssertHandler(AssertHandler handler) {
    g.assertHandler = handler;
    return handler;
}

int NativeDebug(const char* format, ...) {
    if (CoreDebug == 0 || g.debug == nullptr || format == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    int result = g.debug(format, args);
    va_end(args);
    return result;
}

DebugHandler NativeSetDebugHandler(DebugHandler handler) {
    g.debug = handler;
    return handler;
}

namespace kvassert_detail {

Value DescribeSigned(long long value) {
    Value v;
    std::snprintf(v.text, sizeof v.text, "%lld", value);
    return v;
}

Value DescribeUnsigned(unsigned long long value) {
    Value v;
    std::snprintf(v.text, sizeof v.text, "%llu", value);
    return v;
}

Value DescribePointer(const void* value) {
    Value v;
    std::snprintf(v.text, sizeof v.text, "%p", value);
    return v;
}

void CompareFailed(const char* expression, const char* op, const char* a, const char* b,
                   const char* file, int line) {
    char text[ERROR_MSG_SIZE];
    std::snprintf(text, sizeof text, "%s (%s %s %s)", expression, a, op, b);
    NativeAssert(text, file, line);
}

}  // namespace kvassert_detail

// ---- utilities --------------------------------------------------------------

namespace {
int AsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}
}  // namespace

int etStringCompare(const char* a, const char* b, u32 n) {
    if (n == 0)
        n = static_cast<u32>(std::strlen(a)) + 1;
    for (u32 i = 0; i < n; ++i) {
        int ca = AsciiUpper(static_cast<unsigned char>(a[i]));
        int cb = AsciiUpper(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            break;  // both ended: nothing beyond to compare
    }
    return 0;
}

// ---- tests ------------------------------------------------------------------

void ErrorResetForTests() {
    LastCode = 0;
    CoreDebug = 0;
    g = ErrorState{};
    gBoundary = BoundaryState{};
}
KV_REGISTER_TEST_RESET(TEST_RESET_ERRORS, ErrorResetForTests);

void ErrorSetProcessExitForTests(ProcessExitFn exitFn) {
    g.exitOverride = exitFn;
}

u32 ErrorMessageCodeForTests() {
    return g.messageCode;
}
bool ErrorWarningDisplacedForTests() {
    return g.warningDisplaced;
}
