// The benchmarks' view of the OS: the POSIX side.
#include <sched.h>
#include <time.h>

#include <cstdio>

#include "bench/support/bench.h"

namespace bench {

void PinToOneCore() {
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) {
        std::perror("bench: cannot pin to one core");
    }
}

uint64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

}  // namespace bench
