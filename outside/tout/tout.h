// The idle time-out's input tracking. While tracking runs, every keyboard
// and mouse message that the thread takes from its queue counts as input;
// the program asks how many seconds passed since the last one.
#pragma once

#include <cstdint>

// Starts counting the thread's input (the time of the start counts as the
// last input). A second start only restarts the count.
void toStartTracking();
void toStopTracking();
bool toIsTracking();

// Whole seconds since the last input (0 when tracking is off).
std::uint32_t toSecondsSinceInput();
// An input now (the message hook calls it).
void toNoteInput();
// Whether a message number is keyboard or mouse input.
bool toIsInputMessage(unsigned message);

// Tests: the millisecond clock (null: the system's tick count).
using toClockFn = std::uint32_t (*)();
void toUseClockForTests(toClockFn clock);

// The platform's part: hooks the thread's messages (none off Windows).
void toHookInput(bool on);
