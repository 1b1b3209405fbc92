// The program's own readers of outside text (the target by the program's
// name):
//   connection_file  the bytes as a connection file, every key it may carry
//                    looked up;
//   command_line     the bytes as the program's command line, split into
//                    its words;
//   settings_file    the bytes as the settings file (read with the system's
//                    profile rules by the in-memory profile of the program's
//                    tests), read whole with its range checks, then every
//                    drive list and file name asked for;
//   dde_command      the bytes as a DDE client's execute string;
//   database_texts   the bytes as the texts of a database's settings that
//                    the program reads itself: dates and date ranges ("L17"),
//                    the "L21" kind, NUL-separated name lists, a sort string;
//                    and, up to a first newline, the blank-separated name
//                    patterns matched against the NUL list after it as
//                    member names.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/logic/cmdline.h"
#include "app/logic/members.h"
#include "app/logic/settingsfile.h"
#include "app/logic/sortstring.h"
#include "app/logic/tests/fakes.h"
#include "app/logic/weblink.h"
#include "fuzz/fuzz.h"

namespace {

const char* const kConnectionKeys[] = {"name",     "version",  "server", "username",
                                       "password", "database", "search", "drives"};

void ReadSettings(const std::string& text) {
    applogic::FakeProfile profile(text);
    applogic::FakeMessages messages;
    applogic::FakeDesktop desktop;
    uiProfileReader reader(profile, messages, "C:\\LORVANEX\\LORVANEX.INI");
    uiSettingsFile file(reader, desktop);
    file.Read();
    for (int bit : {kPermitDownloadRecords, kPermitSaveHistory, kPermitDownloadGraphics,
                    kPermitLoadHistory, kFileHoldings, kFileNebPath}) {
        file.GetDrives(bit);
        file.GetFileName(bit);
    }
}

// Member names matched, at most.
constexpr size_t kMostMembers = 16;

void ReadDatabaseTexts(const std::string& text) {
    FormatDatabaseDate(text);
    DateRangeSuffix(text.data(), text.size());
    L21Kind(text.c_str());
    MakeSortString(ParseSortString(text.c_str()));
    const size_t newline = text.find('\n');
    if (newline == std::string::npos)
        return;
    std::vector<std::string> members = SplitNulList(text.substr(newline + 1));
    if (members.size() > kMostMembers)
        members.resize(kMostMembers);
    NamesMatchMembers(text.substr(0, newline).c_str(), members);
    DistinctMembers(members, std::vector<bool>(members.size(), true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (target == "connection_file") {
        uiConnectionFile file(text);
        for (const char* key : kConnectionKeys)
            file.Value(key);
    } else if (target == "command_line") {
        CommandLineTokens(text.c_str());
    } else if (target == "settings_file") {
        ReadSettings(text);
    } else if (target == "dde_command") {
        ParseDdeCommand(text.data(), text.size());
    } else if (target == "database_texts") {
        ReadDatabaseTexts(text);
    } else {
        std::abort();
    }
    return 0;
}
