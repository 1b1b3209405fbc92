/*
 * Keeps one millisecond time stamp, renewed by a start or an input, and derives the idle seconds
 * from it; the platform hook is switched only when tracking changes.
 */
#include "outside/tout/tout.h"

#include <chrono>

namespace {

bool tracking = false;
std::uint32_t last_input = 0;
toClockFn clock_for_tests = nullptr;

std::uint32_t Now() {
    if (clock_for_tests)
        return clock_for_tests();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void toStartTracking() {
    last_input = Now();
    if (!tracking)
        toHookInput(true);
    tracking = true;
}

void toStopTracking() {
    if (tracking)
        toHookInput(false);
    tracking = false;
}

bool toIsTracking() {
    return tracking;
}

std::uint32_t toSecondsSinceInput() {
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFF000, 61500 ms later still
    // gives 61500 / 1000 = 61.
    return tracking ? (Now() - last_input) / 1000 : 0;
}

void toNoteInput() {
    last_input = Now();
}

bool toIsInputMessage(unsigned m) {
    return (m >= 0x100 && m <= 0x109) || (m >= 0x200 && m <= 0x20E) || (m >= 0xA0 && m <= 0xAD);
}

void toUseClockForTests(toClockFn clock) {
    clock_for_tests = clock;
}
