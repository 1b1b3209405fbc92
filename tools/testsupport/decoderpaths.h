// Tests that run the same reads on every processor path of the posting
// decoders (core/dbfiles/postdec_path.h) and compare the answers with the
// plain path's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/dbfiles/postdec_path.h"

namespace kvtest {

// The decoder paths this processor has, plain first (the reference the
// others are held to), and a line saying which ran and which were skipped.
struct DecoderPaths {
    std::vector<PostdecPath> run;
    std::string report;
};

inline DecoderPaths SupportedDecoderPaths() {
    DecoderPaths out;
    std::string skipped;
    for (u32 p = 0; p < kPostdecPathCount; ++p) {
        const PostdecPath path = static_cast<PostdecPath>(p);
        if (PostdecPathSupported(path)) {
            out.run.push_back(path);
        } else {
            skipped += std::string(" ") + PostdecPathName(path);
        }
    }
    out.report = "decoder paths run:";
    for (PostdecPath path : out.run) {
        out.report += std::string(" ") + PostdecPathName(path);
    }
    out.report += "; skipped, the processor lacks them:" + (skipped.empty() ? " none" : skipped);
    return out;
}

// Calls run(path) with each path this processor has in use, plain first,
// prints which paths ran and which were skipped, and puts the starting path
// back.
template <typename Run>
void ForEachDecoderPath(Run&& run) {
    const DecoderPaths paths = SupportedDecoderPaths();
    for (PostdecPath path : paths.run) {
        PostdecUsePathForTests(path);
        run(path);
    }
    PostdecResetForTests();
    std::printf("[  paths   ] %s\n", paths.report.c_str());
}

}  // namespace kvtest
