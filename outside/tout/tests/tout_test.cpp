// The seconds since the last input over a given clock.
#include "outside/tout/tout.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t now = 0;
std::uint32_t Clock() {
    return now;
}

TEST(IdleTimeOut, SecondsSinceTheLastInput) {
    toUseClockForTests(Clock);
    now = 0xFFFFF000u;                     // across the counter's wrap
    EXPECT_EQ(0u, toSecondsSinceInput());  // not tracking
    toStartTracking();
    now += 61500;
    EXPECT_EQ(61u, toSecondsSinceInput());
    toNoteInput();
    now += 999;
    EXPECT_EQ(0u, toSecondsSinceInput());
    EXPECT_TRUE(toIsInputMessage(0x100));   // key down
    EXPECT_TRUE(toIsInputMessage(0x201));   // left button down
    EXPECT_FALSE(toIsInputMessage(0x113));  // a timer is no input
    toStopTracking();
    EXPECT_EQ(0u, toSecondsSinceInput());
    toUseClockForTests(nullptr);
}

}  // namespace
