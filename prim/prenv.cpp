/*
 * Keeps the live environments as a chain from the newest to the oldest, and writes debug lines for
 * each. Construction puts an object at the head and destruction takes it out. Output passes the
 * level check in vDebugOut before DebugStream opens the file, so a run that writes nothing creates
 * none.
 */
#include "prim/prenv.h"

#include <cstdlib>
#include <cstring>

prEnvironment* prEnvironment::env = nullptr;

namespace {
[[noreturn]] void DefaultExit(int status) {
    std::_Exit(status);
}
prEnvironment::ExitFn exit_fn = nullptr;
}  // namespace

void prEnvironment::SetExitForTests(ExitFn exitFn) {
    exit_fn = exitFn;
}

prEnvironment::prEnvironment(const char* debugName) : previous_(env) {
    if (debugName && *debugName) {
        std::size_t n = std::strlen(debugName) + 1;
        debug_name_ = static_cast<char*>(prAlloc(n));
        // If the copy fails the name stays null, and output goes to the standard error stream.
        if (debug_name_)
            std::memcpy(debug_name_, debugName, n);
    }
    env = this;
}

prEnvironment::~prEnvironment() {
    if (debug_file_)
        std::fclose(debug_file_);
    prFree(debug_name_);
    // Environments normally go in reverse order, but one deleted while a
    // newer one lives must leave the chain too, or the newer one would hand
    // the live slot back to a dead object when it goes.
    if (env == this) {
        env = previous_;
        return;
    }
    for (prEnvironment* e = env; e; e = e->previous_) {
        // With A, B and C made in that order, deleting B links C to A, so deleting C later makes A
        // live.
        if (e->previous_ == this) {
            e->previous_ = previous_;
            break;
        }
    }
}

int prEnvironment::Start() {
    return 1;
}

void prEnvironment::Assert(const char* file, unsigned line, const char* expression) {
    DebugOut(kAlways, "Assertion failed: %s, file %s, line %u\n", expression ? expression : "",
             file ? file : "", line);
    // _Exit need not flush open streams, so this must come first.
    std::fflush(nullptr);
    if (exit_fn)
        exit_fn(3);
    DefaultExit(3);
}

void prEnvironment::SetIdleRate(unsigned rate) {
    idle_rate_ = rate;
}

int prEnvironment::Idle(int) {
    return 0;
}

unsigned prEnvironment::SetDebugLevel(unsigned level) {
    unsigned before = debug_level_;
    debug_level_ = level;
    return before;
}

std::FILE* prEnvironment::DebugStream() {
    if (!debug_name_)
        return stderr;
    // A failed open leaves null here, so the next line tries again.
    if (!debug_file_)
        debug_file_ = std::fopen(debug_name_, "a");
    return debug_file_;
}

void prEnvironment::vDebugOut(unsigned level, const char* format, va_list args) {
    if (!format)
        return;
    // With debug level 2, levels 1 and 2 pass and 3 does not; level 0 never does.
    if (level != kAlways && (level == 0 || level > debug_level_))
        return;
    std::FILE* out = DebugStream();
    if (!out)
        return;
    std::vfprintf(out, format, args);
    std::fflush(out);
}

void prEnvironment::DebugOut(unsigned level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vDebugOut(level, format, args);
    va_end(args);
}
