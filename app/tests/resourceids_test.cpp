// Every resource the program names is in the language library it ships: each
// id of resources/*_res.h (the headers that both the resource scripts and the
// code include) is looked up in the built KVR_ENU.DLL as the kind its prefix
// says: texts, dialogs, menus and their commands, accelerator tables,
// icons, cursors, bitmaps and fonts; the program's own icons (named in
// app/frame/lorvanex_ids.h) are looked up in the built Lorvanex.exe. One that the
// code asks for by a name that no script defines fails here, not in front
// of a user.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"

using namespace apptest;

namespace resourceids_test {

struct NamedResource {
    std::string header;
    std::string name;
    unsigned number;
};

// "#define NAME NUMBER" lines of the headers `pattern` matches in the
// source directory `dir` ("/resources/").
std::vector<NamedResource> NamedResourcesOf(const char* dir_in_source, const char* pattern) {
    const std::string dir = OnDriveZ(std::string(KV_SOURCE_DIR) + dir_in_source);
    std::vector<NamedResource> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((dir + pattern).c_str(), &entry);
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

// The language library's names: every resources/*_res.h.
std::vector<NamedResource> NamedResources() {
    return NamedResourcesOf("/resources/", "*_res.h");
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
        {"IDS_", kText},
        {"IDD_", RT_DIALOG},
        {"IDM_", RT_MENU},
        {"IDA_", RT_ACCELERATOR},
        {"IDB_", RT_BITMAP},
        {"IDI_", RT_GROUP_ICON},
        {"IDR_", RT_RCDATA},
        {"IDF_", MAKEINTRESOURCEA(257)},
        {"IDCUR_", RT_GROUP_CURSOR},
        {"IDC_", kControl},
    };
    for (const Prefix& p : kPrefixes)
        if (name.rfind(p.prefix, 0) == 0)
            return p.kind;
    return kControl;
}

// Ids the headers name that are on purpose no resource of the library, each
// with its reason. They are held to it: a listed id must still be named in a
// header and used by the sources, and must not turn up in the library (then
// it is checked as the rest are and leaves this list).
struct AbsentOnPurpose {
    const char* name;
    const char* reason;
};
const AbsentOnPurpose kAbsentOnPurpose[] = {
    {"IDS_VX_MISSING", "the window classes' tests ask for it to show a missing text's fatal end"},
    {"IDD_VX_MISSING", "the dialog tests run it to show a dialog without its template"},
    {"IDM_VX_FILE_HELP", "a popup's help item, one below its first item: counted, in no menu"},
    {"IDM_VX_FIRSTCHILD",
     "the first command of the MDI children's window menu items, made at run time"},
    // Commands the menu table acts on or rules that no menu or key of this
    // library carries: a language library may offer them, this one does not.
    {"IDM_SAVE_SEARCHES_AS", "a menu table item with a rule only: in no menu of this library"},
    {"IDM_PRINT_RECORDS_TOO", "a second print item of the menu table: in no menu of this library"},
    {"IDM_DOWNLOAD_RECORDS_TOO",
     "a second download item of the menu table: in no menu of this library"},
    {"IDM_MARK_LINKED", "its request is answered by nothing, so it stays disabled: in no menu"},
    {"IDM_SERVER_REQUEST", "its enabling flag is raised by nothing: in no menu"},
    {"IDM_MEMBER_SERVICE", "a menu table rule without an action: in no menu"},
    {"IDM_GUIDE_COMMAND", "the guide's own command of the menu table: in no menu"},
    {"IDM_HELP_TOPIC_1", "a help item of the menu table: in no menu of this library"},
    {"IDM_HELP_TOPIC_2", "a help item of the menu table: in no menu of this library"},
    {"IDM_HELP_TOPIC_3", "a help item of the menu table: in no menu of this library"},
    {"IDM_HELP_TOPIC_4", "a help item of the menu table: in no menu of this library"},
    {"IDM_HELP_TOPIC_5", "a help item of the menu table: in no menu of this library"},
    {"IDM_HELP_TOPIC_6", "a help item of the menu table: in no menu of this library"},
    {"IDM_HELP_TOPIC_7", "a help item of the menu table: in no menu of this library"},
    {"IDM_FIELD_HELP_FIRST", "the field-help submenu's first item, made at run time"},
    {"IDM_FIELD_HELP_LAST", "the field-help submenu's last item, made at run time"},
};

const AbsentOnPurpose* AbsentOnPurposeEntry(const std::string& name) {
    for (const AbsentOnPurpose& entry : kAbsentOnPurpose)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Whether `name` occurs as a whole word in a .cpp or .h file under the
// directory (recursively), this file left out.
bool NamedUnder(const std::string& dir, const std::string& name) {
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((dir + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        const std::string file = entry.cFileName;
        if (file == "." || file == "..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            found = NamedUnder(dir + file + "\\", name);
            continue;
        }
        const std::size_t dot = file.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : file.substr(dot);
        if ((ext != ".cpp" && ext != ".h") || file == "resourceids_test.cpp")
            continue;  // not a source, or this list's own mention
        std::ifstream in(dir + file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        for (std::size_t at = text.find(name); at != std::string::npos && !found;
             at = text.find(name, at + 1)) {
            const std::size_t end = at + name.size();
            auto word = [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            };
            found = (at == 0 || !word(text[at - 1])) && (end == text.size() || !word(text[end]));
        }
    } while (!found && ::FindNextFileA(search, &entry));
    ::FindClose(search);
    return found;
}

bool UsedBySources(const std::string& name) {
    for (const char* dir : {"/VXBASE/", "/VXLIB/", "/app/"})
        if (NamedUnder(OnDriveZ(std::string(KV_SOURCE_DIR) + dir), name))
            return true;
    return false;
}

// The command ids of every menu and accelerator table in the library.
void AddMenuCommands(HMENU menu, std::set<unsigned>* commands) {
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n; ++i) {
        if (HMENU popup = ::GetSubMenu(menu, i))
            AddMenuCommands(popup, commands);
        else if (::GetMenuItemID(menu, i) != static_cast<UINT>(-1))
            commands->insert(::GetMenuItemID(menu, i));
    }
}

BOOL CALLBACK AddMenuResource(HMODULE library, LPCSTR, LPSTR name, LONG_PTR commands) {
    if (HMENU menu = ::LoadMenuA(library, name)) {
        AddMenuCommands(menu, reinterpret_cast<std::set<unsigned>*>(commands));
        ::DestroyMenu(menu);
    }
    return TRUE;
}

BOOL CALLBACK AddAcceleratorResource(HMODULE library, LPCSTR, LPSTR name, LONG_PTR commands) {
    HACCEL table = ::LoadAcceleratorsA(library, name);
    const int n = table ? ::CopyAcceleratorTableA(table, nullptr, 0) : 0;
    std::vector<ACCEL> keys(static_cast<std::size_t>(n));
    if (n > 0)
        ::CopyAcceleratorTableA(table, keys.data(), n);
    for (const ACCEL& key : keys)
        reinterpret_cast<std::set<unsigned>*>(commands)->insert(key.cmd);
    return TRUE;
}

std::set<unsigned> LibraryCommands(HMODULE library) {
    std::set<unsigned> commands;
    ::EnumResourceNamesA(library, RT_MENU, AddMenuResource, reinterpret_cast<LONG_PTR>(&commands));
    ::EnumResourceNamesA(library, RT_ACCELERATOR, AddAcceleratorResource,
                         reinterpret_cast<LONG_PTR>(&commands));
    return commands;
}

// Whether the library (or program) holds the id as the kind its name says:
// a text, a resource of that type, or for a menu name also a command of one
// of its menus or accelerator tables (IDM_ names the menu and its items).
bool HoldsResource(HMODULE library, const std::set<unsigned>& commands, const std::string& name,
                   unsigned number) {
    const char* kind = KindOf(name);
    if (kind == kText) {
        char text[8];
        return ::LoadStringA(library, number, text, sizeof text) > 0;
    }
    if (::FindResourceA(library, MAKEINTRESOURCEA(number), kind) != nullptr)
        return true;
    return kind == RT_MENU && commands.count(number) != 0;
}

TEST(ResourceIdTest, EveryNamedResourceIsInTheLanguageLibrary) {
    HMODULE library = LanguageLibrary();
    ASSERT_NE(library, nullptr);
    const std::vector<NamedResource> named = NamedResources();
    ASSERT_GT(named.size(), 50u) << "the resource headers were not found";
    const std::set<unsigned> commands = LibraryCommands(library);
    EXPECT_FALSE(commands.empty()) << "no menu or accelerator command was read";
    int checked = 0;
    std::set<std::string> prefixes;  // the kinds the check reached
    for (const NamedResource& id : named) {
        if (KindOf(id.name) == kControl)
            continue;
        prefixes.insert(id.name.substr(0, id.name.find('_') + 1));
        SCOPED_TRACE(id.header + ": " + id.name + " " + std::to_string(id.number));
        const bool present = HoldsResource(library, commands, id.name, id.number);
        if (const AbsentOnPurpose* absent = AbsentOnPurposeEntry(id.name))
            EXPECT_FALSE(present) << "listed as absent on purpose (" << absent->reason
                                  << ") but in KVR_ENU.DLL: take it off the list";
        else
            EXPECT_TRUE(present) << "no resource of that kind and number in KVR_ENU.DLL";
        ++checked;
    }
    EXPECT_GT(checked, 0);
    for (const char* kind :
         {"IDS_", "IDD_", "IDM_", "IDA_", "IDB_", "IDI_", "IDCUR_", "IDF_", "IDR_"})
        EXPECT_TRUE(prefixes.count(kind)) << "no " << kind << " name was checked";
}

// The program's own resources (its icons, app/frame/LORVANEX.rc) are in the
// program, not in the language library: each name of app/frame/lorvanex_ids.h is
// looked up in the built Lorvanex.exe as the kind its prefix says.
TEST(ResourceIdTest, EveryNamedResourceOfTheProgramIsInTheProgram) {
    const std::vector<NamedResource> named = NamedResourcesOf("/app/frame/", "lorvanex_ids.h");
    ASSERT_FALSE(named.empty()) << "app/frame/lorvanex_ids.h was not read";
    HMODULE program =
        ::LoadLibraryExA((ExeDir() + "Lorvanex.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr) << "Lorvanex.exe was not found beside the tests";
    const std::set<unsigned> no_commands;
    for (const NamedResource& id : named) {
        SCOPED_TRACE(id.header + ": " + id.name + " " + std::to_string(id.number));
        EXPECT_NE(KindOf(id.name), kControl) << "the program's header names resources only";
        EXPECT_TRUE(HoldsResource(program, no_commands, id.name, id.number))
            << "no resource of that kind and number in Lorvanex.exe";
    }
    ::FreeLibrary(program);
}

TEST(ResourceIdTest, EveryIdAbsentOnPurposeIsNamedAndUsed) {
    const std::vector<NamedResource> named = NamedResources();
    for (const AbsentOnPurpose& absent : kAbsentOnPurpose) {
        SCOPED_TRACE(absent.name);
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const NamedResource& id) {
            return id.name == absent.name;
        })) << "no resources/*_res.h names it any more: take it off the list";
        EXPECT_TRUE(UsedBySources(absent.name))
            << "nothing uses it any more: take it off the list and out of its header";
    }
}

}  // namespace resourceids_test
