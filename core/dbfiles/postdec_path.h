// Which instructions the posting decoders use: the processor paths.
//
// The decoders are compiled for several processor generations and the
// process picks one path, the widest its processor has:
//
//   path     lays postings out with    decodes VXCI entries with
//   avx512   AVX-512 (8 keys a step)   BMI2 deposit, eight entries at a time
//                                      (AVX-512 VBMI), where the processor has them
//   avx2     AVX2 (4 keys a step)      BMI2, LZCNT, MOVBE and the bit deposit
//                                      where the processor has them (and its
//                                      deposit is fast)
//   ssse3    SSSE3 (2 keys a step)     plain x86-64 code
//   plain    plain x86-64 code         plain x86-64 code
//
// Every path gives the same postings and finds the same damage; the plain
// path is the reference the others are tested against. KV_DECODER_PATH (one
// of the names above), read once when the decoders first run, makes the
// process use that path where the processor has it (a whole test program on
// one path; a way to rule the wide paths out when a fault is suspected).
#pragma once

#include "core/runtime/kvtypes.h"

enum class PostdecPath : u32 { kPlain = 0, kSsse3 = 1, kAvx2 = 2, kAvx512 = 3 };
constexpr u32 kPostdecPathCount = 4;

// The path's name as KV_DECODER_PATH takes it ("plain", "ssse3", "avx2",
// "avx512").
const char* PostdecPathName(PostdecPath path);
// The path a name stands for (case as written above); false for any other text.
bool PostdecPathByName(const char* name, PostdecPath* path);

// Whether this processor has what the path needs (plain: always).
bool PostdecPathSupported(PostdecPath path);
// The widest path this processor has.
PostdecPath PostdecBestPath();
// The path the decoders take now.
PostdecPath PostdecPathInUse();
// The path the process started with: KV_DECODER_PATH's where it names a
// path this processor has, else the best.
PostdecPath PostdecStartingPath();

// Tests: makes decoders created from now on take the path. False (the path
// in use unchanged) where the processor lacks it. The reset puts back the
// starting path.
bool PostdecUsePathForTests(PostdecPath path);
void PostdecResetForTests();

namespace postdec {

// What the decoders may use on the path in use; each decoder reads it when
// it is created (and the layout of a chunk at every chunk).
struct PathUse {
    u32 layOut;    // the layout's instructions: the PostdecPath's number
    bool bmi2;     // BMI2, LZCNT and MOVBE
    bool deposit;  // with a fast bit deposit (PDEP)
    bool groups;   // with AVX-512 BW, CD and VBMI: eight entries at a time
};

const PathUse& PathInUse();

}  // namespace postdec
