// Error codes, error traps and fatal ends of the core.
//
// Failures are reported by codes, not exceptions. A function that fails
// records a code (and a formatted message) with SetError and returns its own
// failure value; callers test LastErrorCode() after each step and clear the
// code with ClearError() once they have dealt with it.
//
// Precedence of codes: 0 is "nothing pending", 1 is a warning, anything else
// is an error. The first pending error wins; a warning is pushed aside by an
// error and comes back when that error is cleared.
//
// Messages: the text of a code is "Error %4.4X: " followed by the code's
// string from the text module given to InitCoreDLL (the language library),
// or "Unknown error code"; that text is then used as a printf format for the
// caller's arguments. The buffer holds 131 characters and its NUL; longer
// messages are cut. A code recorded again keeps its first message as it
// stands (it is never re-used as a format).
//
// Error traps: where a failure must abandon a deep call chain, the caller
// runs the chain inside a trap:
//
//     if (ErrorTrapRun([&] { DeepWork(); }) != 0) {
//         // landed: the trap is already removed; clean up, then carry on
//         // or pass the failure outward with NextErrorTrap().
//     }
//
// FollowErrorTrap, NextErrorTrap and CheckError jump to the newest trap by
// throwing an ErrorTrapJump, which only the runner of that trap catches; the
// frames in between are unwound normally (destructors run). ErrorTrapJump is
// deliberately not derived from std::exception: a catch (std::exception&)
// never swallows a jump. Code on a path that may jump must not be noexcept,
// and a jump must never cross a foreign (Win32) callback frame: wrap every
// window procedure, dialog procedure, timer, DDE callback and idle pump body
// in TrapBoundary::Run and call TrapBoundary::RethrowPending() once back in
// our own frames.
//
// Fatal ends: BadEnd and SBadEnd (and failed assertions, through the default
// assertion handler) record the code, call the reaper handler once and end
// the process. The default reaper prints the message and, when traps are
// installed, resumes the outermost one instead. Later fatal ends (the ending
// flag is set) leave at once. Before the process leaves, C streams (the
// core's logs) are flushed.
//
// Single-threaded: all state here is process-wide.
#pragma once

#include <cstdarg>
#include <exception>
#include <type_traits>
#include <utility>

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"

#if defined(__GNUC__)
#define KV_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define KV_PRINTF(fmtIndex, firstArg)
#endif

// ---- codes of this module ---------------------------------------------------

constexpr u32 ERR_NONE = 0;
// Error codes it raises (core/runtime/errcodes.h):
//   ERR_WARNING: warning: replaceable by any error
//   ERR_MEMORY: memory exhausted
//   ERR_TRAP_OVERFLOW: a 33rd trap
//   ERR_TRAP_UNDERFLOW: RemoveErrorTrap with none installed
//   ERR_TRAP_DEPTH: CheckErrorTraps found another depth
//   ERR_TRAP_NONE: a jump with no trap and no code
//   ERR_FREE_TEXT: SBadEnd / failed assertion

// Capacity of the trap stack and of the message buffer (with its NUL).
constexpr u32 ERROR_TRAP_SLOTS = 32;
constexpr u32 ERROR_MSG_SIZE = 132;

// ---- process-wide variables ---------------------------------------------------

// The pending code: 0 none, 1 warning, any other value an error. Exported for
// the program, which reads it; core code calls LastErrorCode().
extern u32 LastCode;

// The core debug level written by the host (0 = off). It gates NativeDebug;
// core modules write extra output at levels above 7.
extern u32 CoreDebug;

// ---- error codes ------------------------------------------------------------

// Records the code unless an earlier one wins:
//  - a warning (1) never displaces an error; it marks itself displaced and
//    the pending error stays (the result is then the pending code);
//  - an error displaces a pending warning (remembered, restored by
//    ClearError) but never a pending error (the result is the new code);
//  - a warning alone formats nothing (result 1); the text is made when
//    LastErrorMsg asks for it.
// When the code is recorded the result is the length of its message. The
// arguments fill the printf conversions of the code's string.
int SetError(u32 code, ...);
int VSetError(u32 code, va_list args);

// Clears the pending code: it becomes 1 when a warning was displaced, else 0.
// Answers the new pending code.
u32 ClearError();

// The pending code. Inline: the search's inner loops look for a pending
// error once a record, and a call into the runtime library each time (with
// the registers it clobbers) cost more than the test.
inline u32 LastErrorCode() {
    return LastCode;
}

// The message of the pending code (for a warning it is formatted on demand).
// The text lives in a static buffer that the next recorded code overwrites.
const char* LastErrorMsg();

// Remembers the name of an error-message file (five at most; further names
// are ignored). Answers the number of names recorded. The names are kept
// only: error texts always come from the text module.
int SetErrorFiles(const char* name);

// The name recorded at the index (0-based), or null.
const char* ErrorFileName(u32 index);

// Forgets the message in the buffer, so that the next recorded code formats
// its own text even when it is the code of that message (a repeated code
// otherwise keeps its first message). For reports whose arguments say where
// (CorruptionFound): a new report must not show an earlier place.
void ErrorForgetMessage();

// ---- error traps ------------------------------------------------------------

// One installed trap: its slot on the trap stack and a serial number that
// tells it from a later trap in the same slot.
struct ErrorTrap {
    u32 index;
    u64 serial;
};

// What a jump throws. Only the runner of the target trap catches it; every
// other catch site must let it pass (catch (...) handlers rethrow).
class ErrorTrapJump {
  public:
    ErrorTrapJump(u32 index, u64 serial) : index_(index), serial_(serial) {}
    // True when this jump is meant for the given trap.
    bool Targets(const ErrorTrap& trap) const {
        return trap.index == index_ && trap.serial == serial_;
    }
    u32 Index() const { return index_; }

  private:
    u32 index_;
    u64 serial_;
};

// Pushes a trap and answers it. A 33rd trap is the fatal end 0xFCF0. Prefer
// ErrorTrapRun: a caller that installs a trap by hand must catch
// ErrorTrapJump, land only when Targets(trap) holds, rethrow otherwise, and
// call RemoveErrorTrap on its normal path.
const ErrorTrap* xInstallErrorTrap();

// Pops the newest trap; answers the depth before the pop. With no trap
// installed it is the fatal end 0xFCF1.
u32 RemoveErrorTrap();

// Records the code (see SetError; a pending warning is displaced, a pending
// error is replaced) and jumps to the newest trap. With no trap installed the
// reaper is called and the process ends with status 255.
[[noreturn]] void FollowErrorTrap(u32 code, ...);
[[noreturn]] void VFollowErrorTrap(u32 code, va_list args);

// Jumps to the newest trap without recording anything (a trap's landing code
// passes the failure outward with it). With no trap: when no code is pending
// it is the fatal end 0xFCF3, else the reaper is called and the process ends
// with status 255.
[[noreturn]] void NextErrorTrap();

// 0 when no code is pending; otherwise behaves as NextErrorTrap.
int CheckError();

// The trap depth.
u32 NErrorTraps();

// Answers the expected depth when it is the current one; any other value is
// the fatal end 0xFCF2.
u32 CheckErrorTraps(u32 expected);

namespace errortrap_detail {
using Thunk = void (*)(void* context);
int Run(Thunk thunk, void* context);
}  // namespace errortrap_detail

// Installs a trap, runs the body and removes the trap. Answers 0 when the
// body returned normally, 1 when a jump landed in this trap (the trap is then
// already popped; the pending code says why). Jumps meant for outer traps and
// any other exception pass through (the trap is popped first).
template <class Body>
int ErrorTrapRun(Body&& body) {
    return errortrap_detail::Run(
        [](void* context) { (*static_cast<std::remove_reference_t<Body>*>(context))(); }, &body);
}

// Guard for the frames of foreign callbacks (window and dialog procedures,
// timers, DDE callbacks, the idle pump). An exception, trap jumps above all,
// must never unwind through Win32 frames: Run catches it at the boundary and
// keeps it; once control is back in our own frames (after DispatchMessage,
// DialogBox, the callback's caller...), RethrowPending raises it there.
//
// When several are caught before the rethrow, a trap jump aimed at an outer
// trap wins over one aimed at an inner trap; otherwise the first is kept.
class TrapBoundary {
  public:
    // Runs the body; answers true when it returned normally, false when an
    // exception was caught and kept.
    template <class Body>
    static bool Run(Body&& body) {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const ErrorTrapJump& jump) {
            Keep(std::current_exception(), true, jump.Index());
        } catch (...) {
            Keep(std::current_exception(), false, 0);
        }
        return false;
    }

    // True while an exception is kept.
    static bool HasPending();

    // Raises the kept exception (once); does nothing when none is kept.
    static void RethrowPending();

    // Drops a kept exception (tests).
    static void ResetForTests();

  private:
    static void Keep(std::exception_ptr caught, bool isJump, u32 target);
};

// ---- fatal ends -------------------------------------------------------------

// Fatal end with the code's message. The first fatal end records the code,
// calls GrimReaper and leaves; later ones leave at once (status -1).
[[noreturn]] void BadEnd(u32 code, ...);
[[noreturn]] void VBadEnd(u32 code, va_list args);

// Fatal end with a free text as message; code 0xFCF4.
[[noreturn]] void SBadEnd(const char* format, ...) KV_PRINTF(1, 2);
[[noreturn]] void VSBadEnd(const char* format, va_list args);

// ---- handlers ---------------------------------------------------------------

using ReaperHandler = int (*)();
using AssertHandler = int (*)(const char* expression, const char* file, int line);
using DebugHandler = int (*)(const char* format, va_list args);

// Calls the reaper handler and answers its result; 0 when there is none.
// The reaper may throw (a trap jump, or a test's own exception).
int GrimReaper();

// Installs the reaper handler (null: none); answers the function given.
ReaperHandler NativeSetReaperHandler(ReaperHandler handler);

// The reaper installed at load (see the top of this file).
int DefaultReaper();

// Calls the assertion handler (expression may be null or empty) and answers
// its result; 0 when there is none. The default handler ends the program
// with "Assertion failed: %s, file %s, line %d".
int NativeAssert(const char* expression, const char* file, int line);

// Installs the assertion handler (null: none); answers the function given.
AssertHandler NativeSetAssertHandler(AssertHandler handler);

// When CoreDebug is non-zero and a debug handler is installed, hands the
// format and the arguments to it and answers its result; else 0.
int NativeDebug(const char* format, ...) KV_PRINTF(1, 2);

// Installs the debug handler (null: none); answers the function given.
DebugHandler NativeSetDebugHandler(DebugHandler handler);

// Asserts a precondition of the core: calls NativeAssert with the expression
// text, the file and the line when it does not hold.
#define KV_ASSERT(expr) ((expr) ? (void)0 : (void)NativeAssert(#expr, __FILE__, __LINE__))

// Asserts a comparison of two values of our own state (never data from a
// file, a server or a user: that is an error to record, see corrupt.h) and
// says both values when it does not hold: the assertion handler gets
// "index < count (7 < 5)" with the file and the line, and by default ends
// the program as a broken internal state. Each operand is evaluated once.
//
//     KV_ASSERT_LT(slot, g.slotCapacity);
#define KV_ASSERT_CMP(a, op, b)                                                     \
    do {                                                                            \
        const auto& kvAssertA_ = (a);                                               \
        const auto& kvAssertB_ = (b);                                               \
        if (!(kvAssertA_ op kvAssertB_))                                            \
            kvassert_detail::CompareFailed(                                         \
                #a " " #op " " #b, #op, kvassert_detail::Describe(kvAssertA_).text, \
                kvassert_detail::Describe(kvAssertB_).text, __FILE__, __LINE__);    \
    } while (0)
#define KV_ASSERT_EQ(a, b) KV_ASSERT_CMP(a, ==, b)
#define KV_ASSERT_NE(a, b) KV_ASSERT_CMP(a, !=, b)
#define KV_ASSERT_LT(a, b) KV_ASSERT_CMP(a, <, b)
#define KV_ASSERT_LE(a, b) KV_ASSERT_CMP(a, <=, b)

namespace kvassert_detail {
// A value as the failed assertion prints it.
struct Value {
    char text[32];
};
Value DescribeSigned(long long value);
Value DescribeUnsigned(unsigned long long value);
Value DescribePointer(const void* value);
template <class T>
Value Describe(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return Describe(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        return DescribeUnsigned(value ? 1u : 0u);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return DescribeSigned(value);
    } else if constexpr (std::is_integral_v<T>) {
        return DescribeUnsigned(value);
    } else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        return DescribePointer(value);
    } else {
        static_assert(std::is_arithmetic_v<T>, "KV_ASSERT_CMP compares numbers and pointers");
        return DescribeSigned(static_cast<long long>(value));
    }
}
// Calls NativeAssert with "<expression> (<a> <op> <b>)", file and line.
void CompareFailed(const char* expression, const char* op, const char* a, const char* b,
                   const char* file, int line);
}  // namespace kvassert_detail

// ---- utilities --------------------------------------------------------------

// Case-insensitive comparison of at most n characters (ASCII letters folded);
// n == 0 compares the whole of a and its NUL. Answers the difference of the
// first unequal upper-cased pair (a's minus b's), or 0.
int etStringCompare(const char* a, const char* b, u32 n);

// ---- tests ------------------------------------------------------------------

// Puts every piece of state here back to its load state: no code pending, no
// trap, empty message (message code 0), ending flag clear, default reaper and
// assertion handler, no debug handler, CoreDebug 0, no error files, no kept
// boundary exception, the process-exit function restored.
void ErrorResetForTests();

// The function that ends the process (the C library's _exit by default).
// Tests replace it with one that throws, to observe fatal ends; it must not
// return (if it does, the process aborts).
using ProcessExitFn = void (*)(int status);
void ErrorSetProcessExitForTests(ProcessExitFn exitFn);

// The message code (the code whose message is in the buffer) and the
// displaced-warning flag.
u32 ErrorMessageCodeForTests();
bool ErrorWarningDisplacedForTests();
