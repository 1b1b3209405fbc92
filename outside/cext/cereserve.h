// The memory reserve of the record-text library: room kept free in the core
// memory manager for as long as a ceReserve lives, so that an operation
// started on the edge of the memory can still finish and the user can still
// be warned. An operation takes a reserve before it begins and runs only
// when it was had.
//
// The first word tells whether the reserve was had, the second whether its
// failure is to be reported: only the first failure since no_memory was
// last cleared is (the program clears it when memory comes back).
#pragma once

#include "core/runtime/kvtypes.h"
#include "prim/pralloc.h"

class ceReserve {
  public:
    PR_ALLOCATED
    explicit ceReserve(unsigned kilobytes);
    virtual ~ceReserve() = default;
    ceReserve(const ceReserve&) = delete;
    ceReserve& operator=(const ceReserve&) = delete;

    int obtained;  // 1 when the reserve was had
    int report;    // 1 when its failure is to be reported

    // Set when a reserve could not be had; cleared by the program.
    static int no_memory;
    // Kilobytes: a standing reserve below this is warned about (the
    // program's threshold).
    static int report_low_memory;
};

// The core memory manager's reserve functions, replaceable by tests (null
// puts the real ones back).
using ceReserveSetFn = int (*)(u32, u32, u32, u32);
using ceReserveGetFn = void (*)(u32*, u32*, u32*, u32*);
void ceReserveUseFunctions(ceReserveSetFn set, ceReserveGetFn get);
// The reserve as the core gives it now (the get function's second word).
u32 ceReserveCurrent();
// Asks the core for a reserve of bytes; answers non-zero when it was had.
int ceReserveSet(u32 bytes);
// The functions, no_memory 0 and report_low_memory 250 (as at load).
void ceReserveResetForTests();
