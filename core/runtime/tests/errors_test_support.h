// The names the runtime's tests know the shared process fixture by
// (tools/testsupport/fixtures.h): every piece of process-wide state put back,
// fatal ends observable (the reaper and the process exit throw), a scratch
// directory unique to the test and the process, a fake clock.
#pragma once

#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "tools/testsupport/fixtures.h"

namespace errtest {

using kvtest::FakeClock;
using kvtest::FakeSleep;
using kvtest::g_fakeClock;
using kvtest::g_reaperCalls;
using kvtest::ProcessExit;
using kvtest::ReaperCalled;
using kvtest::ResetAll;
using kvtest::StartWithTexts;
using kvtest::ThrowingExit;
using kvtest::ThrowingReaper;
class RuntimeTest : public kvtest::ProcessTest {};

}  // namespace errtest
