// The benchmarks' view of the OS: the Windows side.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "bench/support/bench.h"

namespace bench {

void PinToOneCore() {
    const DWORD cpu = GetCurrentProcessorNumber();
    if (!SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << cpu)) {
        std::fprintf(stderr, "bench: cannot pin to one core\n");
    }
}

// The thread's CPU time is counted in 15 ms ticks here: the monotonic clock
// serves instead.
uint64_t NowNs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace bench
