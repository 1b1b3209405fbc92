// The program's memory reserve: room kept free in the core memory manager so
// that an operation started on the edge of the memory can still finish and
// the user can still be warned. Operations take a reserve before they begin
// and run only when it was had; the main window's timer and the idle action
// keep the standing reserve of 250 KB in place and warn when it shrinks.
//
// The reserve itself is the record-text library's ceReserve (first word:
// obtained; second: the failure is to be reported; class-wide no_memory and
// report_low_memory), over the core's mmSetReserve and mmGetReserve.
#pragma once

#include "core/runtime/kvtypes.h"
#include "outside/cext/cereserve.h"

using uiReserve = ceReserve;

// A reserve that warns (message "not enough memory") when it was not had
// and the failure is to be reported.
class MemoryReserve : public ceReserve {
  public:
    explicit MemoryReserve(unsigned kilobytes);
};

// Re-establishes the core's standing reserve of the given size, trying
// smaller sizes (two thirds each time, above 20 KB) until one is had, and
// warns when the reserve fell below the threshold. 0 only clears a reported
// out-of-memory state.
void MemoryReserveCheck(uiReserve* reserve, unsigned kilobytes);

// Tests: the reserve functions of the core memory manager (null puts the
// real ones back), the class-wide values and the warning flag as at load.
using ReserveSetFn = ceReserveSetFn;
using ReserveGetFn = ceReserveGetFn;
void MemoryReserveUseForTests(ReserveSetFn set, ReserveGetFn get);
void MemoryReserveResetForTests();
