/*
 * Asks the core memory manager for reserves through two replaceable function pointers and keeps a
 * shared flag of refusal, so that a run of failures is reported once.
 */
#include "outside/cext/cereserve.h"

#include "core/runtime/mm.h"
#include "core/runtime/testreset.h"

namespace {

// The standing reserve the program keeps, in kilobytes: the threshold at load.
constexpr int kInitialThreshold = 250;

ceReserveSetFn set_reserve = mmSetReserve;
ceReserveGetFn get_reserve = mmGetReserve;

}  // namespace

KV_REGISTER_TEST_RESET(TEST_RESET_WINDOWS, ceReserveResetForTests);

int ceReserve::no_memory = 0;
int ceReserve::report_low_memory = kInitialThreshold;

ceReserve::ceReserve(unsigned kilobytes) : obtained(0), report(0) {
    // The set function takes bytes: 250 kilobytes are asked for as 256000.
    obtained = ceReserveSet(kilobytes * 1024u) ? 1 : 0;
    if (!obtained) {
        // Must read no_memory before it is set below; in the other order no failure would be
        // reported.
        report = no_memory ? 0 : 1;
        no_memory = 1;
    }
}

void ceReserveUseFunctions(ceReserveSetFn set, ceReserveGetFn get) {
    set_reserve = set ? set : mmSetReserve;
    get_reserve = get ? get : mmGetReserve;
}

u32 ceReserveCurrent() {
    // The answer stays 0 when a replaced get function writes nothing.
    u32 current = 0;
    get_reserve(nullptr, &current, nullptr, nullptr);
    return current;
}

int ceReserveSet(u32 bytes) {
    return set_reserve(bytes, bytes, bytes, bytes);
}

void ceReserveResetForTests() {
    ceReserveUseFunctions(nullptr, nullptr);
    ceReserve::no_memory = 0;
    ceReserve::report_low_memory = kInitialThreshold;
}
