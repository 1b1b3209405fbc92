// Library start-up, the clock, timers, the process error mode, the idle and
// retry hooks, and component modules.
//
// The core needs almost no start-up of its own: the host hands over, once,
// the module whose string table holds the error texts (the program passes
// its language library). Everything else here is process-wide state that
// the host sets and the core reads: the idle hook that long operations call
// so that the user interface stays alive, the retry hook that a failed read
// asks before giving up, and the process error mode.
//
// Single-threaded. Tests reset everything with StartupResetForTests().
#pragma once

#include "core/runtime/kvtypes.h"

// A module handle (HMODULE on Windows, a dlopen handle elsewhere).
using NativeModule = void*;

// ---- start-up ---------------------------------------------------------------

// First call: records the text module (the language library whose string
// table holds the error texts) and answers 1. Later calls change nothing and
// answer 0.
int InitCoreDLL(NativeModule textModule);

// The text module given to InitCoreDLL, or null.
NativeModule CoreTextModule();

// Kept for old hosts: answers 1 and does nothing.
int WEP(int reserved);

// ---- clock, time stamp, sleep -------------------------------------------------

// Hundredths of a second since an arbitrary start, from a monotonic 64-bit
// source cut to 32 bits (it wraps after about 497 days; differences of two
// readings stay right across the wrap).
u32 NativeClock();

// The same source whole; use it for waits and intervals.
u64 NativeClock64();

// The local time as "Www Mmm dd hh:mm:ss.mmm yyyy\n" (the C library's time
// text with the milliseconds after the seconds). Static buffer; the next call
// overwrites it.
const char* NativeTimeStamp();

// Waits until `time` hundredths of a second have passed, in short sleeps;
// returns early when an error code is pending (LastErrorCode() non-zero).
// Answers the clock at the end minus the target: 0 or a little more after a
// full wait, negative when cut short.
int NativeSleep(u32 time);

// ---- process error mode -----------------------------------------------------

// SEM_FAILCRITICALERRORS: no system boxes for a missing disk and the like.
constexpr u32 NATIVE_SEM_FAILCRITICALERRORS = 0x0001;

// Sets the process error mode to SEM_FAILCRITICALERRORS; keeps and answers
// the previous mode.
int Nativity();

// Restores the mode kept by Nativity; answers the mode that was in force.
int Mortality();

// ---- hooks ------------------------------------------------------------------

// Retry handler: asked with the native path of a file whose read failed;
// non-zero means "read again" (the user put the medium back).
using NativeRetryHandler = i32 (*)(const char* path);
// Idle handler: pumps the user interface during long core operations.
using NativeIdleHandler = i32 (*)();

// Install a handler (null removes it); answer the handler given.
NativeRetryHandler NativeSetRetryHandler(NativeRetryHandler handler);
NativeIdleHandler NativeSetIdleHandler(NativeIdleHandler handler);

// The installed retry handler, or null.
NativeRetryHandler NativeRetryHandlerInstalled();

// Calls the idle handler and answers its result; 0 when none is installed.
// The handler may re-enter the core (it pumps messages) and may jump to an
// error trap.
int NativeIdle();

// The blocking hook handed to the sockets layer: NativeIdle, answering 0.
int NativeBlockingHook();

// ---- timers -----------------------------------------------------------------

// Stopwatch timers 0..1200 for debug timing reports. Every function takes a
// timer number or -1 (all timers); other numbers are ignored.
constexpr i32 TIMER_COUNT = 1201;

// Stops the timer and sets its total to 0.
void TimerReset(i32 timer);
// Starts the timer at the current clock.
void TimerStart(i32 timer);
// Adds the time since the start to the total of a running timer and stops it;
// a stopped timer is left as it is.
void TimerStop(i32 timer);
// With CoreDebug non-zero, writes "\nId = %3u Time =%8ld.%2.2ld" (number,
// seconds, hundredths) through NativeDebug; -1 reports every timer whose
// total is non-zero, in number order.
void TimerReport(i32 timer);
// The total of a timer in hundredths (0 for numbers outside the table).
u32 TimerTotal(i32 timer);

// ---- component modules --------------------------------------------------------

// Loads the library named by the client configuration item
// "component.<name>" and calls its entry point "module_init" (no arguments).
// Answers the entry's result (the component's entry record), or null when the
// item is missing or the library does not load (the last system error is then
// 0x20000101) or the entry point is missing (a debug line says so). The
// library stays loaded.
void* LoadComponentModule(const char* name);

// The signature of a component's entry point.
using ComponentModuleInit = void* (*)();

// ---- tests ------------------------------------------------------------------

// Forgets the text module, the handlers and the kept error mode (the OS
// error mode is restored), and clears every timer to its load state.
void StartupResetForTests();
