// kvhelpwrite: writes a Windows help file from a directory of topic sources
// (see topicsource.h).
//
//   kvhelpwrite [--title TEXT] SOURCEDIR OUTPUT.HLP
#include <cstdio>
#include <string>

#include "tools/helpwrite/hlpfile.h"
#include "tools/helpwrite/topicsource.h"

int main(int argc, char** argv) {
    std::string title = "Help";
    int at = 1;
    if (argc > 2 && std::string(argv[1]) == "--title") {
        title = argv[2];
        at = 3;
    }
    if (argc - at != 2) {
        std::fputs("usage: kvhelpwrite [--title TEXT] SOURCEDIR OUTPUT.HLP\n", stderr);
        return 2;
    }
    try {
        helpwrite::SaveHelpFile(helpwrite::LoadTopicDirectory(argv[at], title), argv[at + 1]);
    } catch (const helpwrite::HelpError& e) {
        std::fprintf(stderr, "kvhelpwrite: %s\n", e.what());
        std::remove(argv[at + 1]);
        return 1;
    }
    return 0;
}
