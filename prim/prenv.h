// The environment base class: one object per process that owns the
// process's debug output, its idle pacing and its assertion end.
//
// The live environment is prEnvironment::env: the newest environment
// constructed that still lives (one deleted out of order leaves the chain).
// Subclasses start the libraries they stand on in Start and take them down
// in their destructors.
//
// Debug output: a line of level L is written when L is at most the debug
// level set with SetDebugLevel (level 0, the default, writes nothing), and a
// line of level 0xFFFF is always written. It goes to the file named at
// construction (opened for appending at the first line), or to the standard
// error stream when no name was given.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "prim/pralloc.h"

class prEnvironment {
  public:
    PR_ALLOCATED

    // The level that is always written.
    static constexpr unsigned kAlways = 0xFFFF;

    // The live environment, or null.
    static prEnvironment* env;

    // debugName: the file of the debug output (copied); null or empty: the
    // standard error stream. Becomes the live environment.
    explicit prEnvironment(const char* debugName = nullptr);
    prEnvironment(const prEnvironment&) = delete;
    prEnvironment& operator=(const prEnvironment&) = delete;
    virtual ~prEnvironment();

    // Starts what the environment stands on; the base has nothing to start
    // and answers 1.
    virtual int Start();
    // A failed assertion: writes "Assertion failed: <expression>, file <file>,
    // line <line>" (level 0xFFFF) and ends the process.
    virtual void Assert(const char* file, unsigned line, const char* expression);
    // Stores the idle rate (hundredths of a second between idle passes).
    virtual void SetIdleRate(unsigned rate);
    // An idle pass; the base does no work and answers 0.
    virtual int Idle(int force);
    // Writes one formatted line of output when the level allows it.
    virtual void vDebugOut(unsigned level, const char* format, va_list args);

    void DebugOut(unsigned level, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // Answers the previous level.
    unsigned SetDebugLevel(unsigned level);
    unsigned GetDebugLevel() const {
        return debug_level_;
    }
    unsigned GetIdleRate() const {
        return idle_rate_;
    }
    // The debug output's file name ("" for the standard error stream).
    const char* GetDebugName() const {
        return debug_name_ ? debug_name_ : "";
    }

    // Tests: the function that ends the process after a failed assertion
    // (null restores the C library's _Exit). It must not return.
    using ExitFn = void (*)(int status);
    static void SetExitForTests(ExitFn exitFn);

  protected:
    // Where the output goes; opened on first use. Null when the file cannot
    // be opened (the output is then dropped).
    std::FILE* DebugStream();

  private:
    char* debug_name_ = nullptr;
    std::FILE* debug_file_ = nullptr;
    prEnvironment* previous_ = nullptr;
    unsigned debug_level_ = 0;
    unsigned idle_rate_ = 0;
};
