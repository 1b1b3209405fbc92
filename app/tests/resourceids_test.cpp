// Every resource the program names is in the language library it ships: each
// id of resources/*_res.h (the headers that both the resource scripts and the
// code include) is looked up in the built KVR_ENU.DLL as the kind its prefix
// says. A text, dialog or menu that the code asks for by a name that no
// script defines fails here, not in front of a user.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"

namespace resourceids_test {

struct NamedResource {
    std::string header;
    std::string name;
    unsigned number;
};

// "#define NAME NUMBER" lines of every resources/*_res.h.
std::vector<NamedResource> NamedResources() {
    const std::string dir = OnDriveZ(std::string(KV_SOURCE_DIR) + "/resources/");
    std::vector<NamedResource> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((dir + "*_res.h").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        std::ifstream in(dir + entry.cFileName);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string define, name, number;
            if (!(words >> define >> name >> number) || define != "#define" ||
                name.rfind("ID", 0) != 0 || number.empty() || !std::isdigit(number[0]))
                continue;
            found.push_back(
                {entry.cFileName, name, static_cast<unsigned>(std::stoul(number, nullptr, 0))});
        }
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return found;
}

// The resource type a name's prefix stands for; null for a text of a string
// table, kControl for a control id (no resource of its own).
const char* const kControl = reinterpret_cast<const char*>(-1);
const char* const kText = nullptr;

const char* KindOf(const std::string& name) {
    // The first number of a range the code adds to ("..._BASE").
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "_BASE") == 0)
        return kControl;
    struct Prefix {
        const char* prefix;
        const char* kind;
    };
    static const Prefix kPrefixes[] = {
        {"IDS_", kText},     {"IDD_", RT_DIALOG},
        {"IDM_", RT_MENU},   {"IDA_", RT_ACCELERATOR},
        {"IDB_", RT_BITMAP}, {"IDI_", RT_GROUP_ICON},
        {"IDR_", RT_RCDATA}, {"IDF_", MAKEINTRESOURCEA(257)},
        {"IDC_", kControl},
    };
    for (const Prefix& p : kPrefixes)
        if (name.rfind(p.prefix, 0) == 0)
            return p.kind;
    return kControl;
}

TEST(ResourceIdTest, EveryNamedResourceIsInTheLanguageLibrary) {
    HMODULE library = LanguageLibrary();
    ASSERT_NE(library, nullptr);
    const std::vector<NamedResource> named = NamedResources();
    ASSERT_GT(named.size(), 50u) << "the resource headers were not found";
    int checked = 0;
    for (const NamedResource& id : named) {
        const char* kind = KindOf(id.name);
        if (kind == kControl)
            continue;
        SCOPED_TRACE(id.header + ": " + id.name + " " + std::to_string(id.number));
        if (kind == kText) {
            char text[8];
            EXPECT_GT(::LoadStringA(library, id.number, text, sizeof text), 0)
                << "no text of that number in KVR_ENU.DLL";
        } else {
            EXPECT_NE(::FindResourceA(library, MAKEINTRESOURCEA(id.number), kind), nullptr)
                << "no resource of that kind and number in KVR_ENU.DLL";
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace resourceids_test
