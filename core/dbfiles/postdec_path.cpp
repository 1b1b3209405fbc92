// The decoders' processor paths (see postdec_path.h): what the processor
// has, asked once, and the path the decoders take.
#include "core/dbfiles/postdec_path.h"

#include <cpuid.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/runtime/testreset.h"

namespace {

constexpr const char* kPathNames[kPostdecPathCount] = {"plain", "ssse3", "avx2", "avx512"};

// LZCNT: CPUID 0x80000001, ECX bit 5; MOVBE: CPUID 1, ECX bit 22 (asked
// directly: not every compiler's __builtin_cpu_supports knows the names).
bool HasLzcntAndMovbe() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0x80000001, &a, &b, &c, &d) || (c & (1u << 5)) == 0) {
        return false;
    }
    return __get_cpuid(1, &a, &b, &c, &d) && (c & (1u << 22)) != 0;
}

// Whether PDEP takes a few cycles: AMD's processors before family 0x19
// run it in microcode, tens to hundreds of cycles by the bits set.
bool HasFastDeposit() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) {
        return false;
    }
    const bool amd = b == 0x68747541 && d == 0x69746e65 && c == 0x444d4163;  // "AuthenticAMD"
    if (!amd) {
        return true;
    }
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
        return false;
    }
    const u32 family = ((a >> 8) & 0xF) + ((a >> 20) & 0xFF);
    return family >= 0x19;
}

// What each path lets the decoders use on this processor, and which paths
// it has at all.
struct PathTable {
    postdec::PathUse uses[kPostdecPathCount];
    bool supported[kPostdecPathCount];
    PostdecPath best;
    PostdecPath starting;

    PathTable() : uses(), supported() {
        __builtin_cpu_init();
        const bool bmi2 = __builtin_cpu_supports("bmi2") && HasLzcntAndMovbe();
        const bool deposit = bmi2 && HasFastDeposit();
        const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        const bool vbmi =
            avx512 && __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi");
        supported[0] = true;
        supported[1] = __builtin_cpu_supports("ssse3");
        supported[2] = __builtin_cpu_supports("avx2");
        supported[3] = avx512;
        for (u32 p = 0; p < kPostdecPathCount; ++p) {
            uses[p].layOut = p;
            // A processor of the AVX2 generation has BMI2 too; one of an
            // older one runs the plain decoding loop.
            const bool wide = p >= static_cast<u32>(PostdecPath::kAvx2);
            uses[p].bmi2 = wide && bmi2;
            uses[p].deposit = wide && deposit;
            uses[p].groups = p == static_cast<u32>(PostdecPath::kAvx512) && deposit && vbmi;
        }
        best = PostdecPath::kPlain;
        for (u32 p = 0; p < kPostdecPathCount; ++p) {
            if (supported[p]) {
                best = static_cast<PostdecPath>(p);
            }
        }
        starting = best;
        PostdecPath named;
        const char* env = std::getenv("KV_DECODER_PATH");
        if (env && PostdecPathByName(env, &named) && supported[static_cast<u32>(named)]) {
            starting = named;
        }
    }
};

const PathTable& Paths() {
    static const PathTable table;
    return table;
}

// The path in use; all ones until the decoders first ask.
std::atomic<u32> gPathInUse{~0u};

u32 PathNumber() {
    u32 p = gPathInUse.load(std::memory_order_relaxed);
    if (p >= kPostdecPathCount) {
        p = static_cast<u32>(Paths().starting);
        gPathInUse.store(p, std::memory_order_relaxed);
    }
    return p;
}

}  // namespace

const char* PostdecPathName(PostdecPath path) {
    const u32 p = static_cast<u32>(path);
    return p < kPostdecPathCount ? kPathNames[p] : "?";
}

bool PostdecPathByName(const char* name, PostdecPath* path) {
    for (u32 p = 0; p < kPostdecPathCount; ++p) {
        if (std::strcmp(name, kPathNames[p]) == 0) {
            *path = static_cast<PostdecPath>(p);
            return true;
        }
    }
    return false;
}

bool PostdecPathSupported(PostdecPath path) {
    const u32 p = static_cast<u32>(path);
    return p < kPostdecPathCount && Paths().supported[p];
}

PostdecPath PostdecBestPath() {
    return Paths().best;
}

PostdecPath PostdecPathInUse() {
    return static_cast<PostdecPath>(PathNumber());
}

PostdecPath PostdecStartingPath() {
    return Paths().starting;
}

bool PostdecUsePathForTests(PostdecPath path) {
    if (!PostdecPathSupported(path)) {
        return false;
    }
    gPathInUse.store(static_cast<u32>(path), std::memory_order_relaxed);
    return true;
}

void PostdecResetForTests() {
    gPathInUse.store(static_cast<u32>(Paths().starting), std::memory_order_relaxed);
}

KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, PostdecResetForTests);

namespace postdec {

const PathUse& PathInUse() {
    return Paths().uses[PathNumber()];
}

}  // namespace postdec
