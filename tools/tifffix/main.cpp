// kvtifffix OUTDIR: makes the TIFF fixtures in OUTDIR (see tifffix.h). A
// failure (a missing tool above all) is written to OUTDIR/FAILED and
// printed; the status stays 0 so that a build goes on and the tests that
// need the fixtures fail with the reason.
#include <cstdio>

#include "tools/tifffix/tifffix.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kvtifffix OUTDIR\n");
        return 2;
    }
    const std::string failure = tifffix::MakeFixtures(argv[1]);
    if (!failure.empty())
        std::fprintf(stderr, "kvtifffix: %s\n", failure.c_str());
    return 0;
}
