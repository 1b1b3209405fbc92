// The C library's heap under the memory manager, POSIX side.
//
// glibc gives freed memory back to the kernel as soon as it can: it trims the
// top of the heap past 128 KB free and serves blocks of 128 KB or more with
// mappings of their own, unmapped again on free. A search frees its buffers
// and its stored postings when it ends, so every search took the same pages
// from the kernel again, faulting each one in (a tenth of a common search's
// time, more on a busy machine). The manager's budget, not the C library,
// decides how much the core keeps; the heap keeps what it once had up to a
// ceiling well above that budget.
#include <cstdlib>  // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int kKeptBytes = 64 << 20;  // freed memory the heap keeps (and no mapping below it)
constexpr int kTopPad = 16 << 20;     // extra taken whenever the heap grows

struct HeapKeeper {
    HeapKeeper() {
#if defined(__GLIBC__)
        mallopt(M_TRIM_THRESHOLD, kKeptBytes);
        mallopt(M_MMAP_THRESHOLD, kKeptBytes);
        mallopt(M_TOP_PAD, kTopPad);
#endif
    }
};

const HeapKeeper gHeapKeeper;

}  // namespace
