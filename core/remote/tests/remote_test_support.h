// Shared pieces of the remote client's tests: a fixture that resets the
// client's process-wide state around each test, and a runner that catches
// what a trap jump raises.
#pragma once

#include <gtest/gtest.h>

#include "core/remote/message.h"
#include "core/remote/transport.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"

namespace remotetest {

// Runs the body inside an error trap; answers the code it raised (0 when it
// returned normally) and clears it.
template <class Body>
u32 Trapped(Body&& body) {
    u32 code = 0;
    if (ErrorTrapRun(body) != 0)
        code = LastErrorCode();
    ClearError();
    return code;
}

inline void ResetRemote() {
    TransportResetForTests();
    MessageResetForTests();
}

class RemoteTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ResetRemote();
    }
    void TearDown() override {
        ResetRemote();
        RuntimeTest::TearDown();
    }
};

}  // namespace remotetest
