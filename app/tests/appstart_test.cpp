// Where the program finds itself, its settings and its language library; the
// question asked for an unreadable medium; the memory reserve's rules.
#include "app/frame/appstart.h"

#include <filesystem>

#include "app/frame/reserve.h"
#include "app/tests/apptest.h"
#include "resources/app_res.h"

using namespace apptest;

namespace appstart_test {

class PathTest : public AppTest {};

TEST_F(PathTest, DirectoryOfPathKeepsTheLastBackslash) {
    const std::string longDir = "C:\\" + std::string(300, 'd') + "\\";
    struct Case {
        std::string path, directory;
    } cases[] = {
        {"C:\\LORVANEX\\LORVANEX.EXE", "C:\\LORVANEX\\"},
        {"\\\\server\\share\\LORVANEX.EXE", "\\\\server\\share\\"},
        {"LORVANEX.EXE", ""},
        {"C:\\", "C:\\"},
        {"", ""},
        {longDir + "LORVANEX.EXE", longDir},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.directory, DirectoryOfPath(c.path)) << c.path;
}

TEST_F(PathTest, ModuleDirectoryIsTheProgramsOwn) {
    EXPECT_EQ(ExeDir(), ModuleDirectory());
    EXPECT_TRUE(AppFileExists(std::string(ModuleDirectory()) + "app_tests.exe"));
}

TEST_F(PathTest, SettingsBesideTheProgramThenOnTheSearchPathThenTheBareName) {
    std::string program = TempDir("program");
    std::string current = TempDir("current");
    // Nowhere: the bare name.
    EXPECT_EQ("LORVANEX.INI", FindIniPath(program));
    EXPECT_EQ("LORVANEX.INI", FindIniPath(""));

    // On the search path (the current directory is part of it).
    WriteFileText(current + "LORVANEX.INI", "[GENERAL]\n");
    char saved[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof saved, saved);
    ASSERT_TRUE(::SetCurrentDirectoryA(current.c_str()));
    std::string found = FindIniPath(program);
    ::SetCurrentDirectoryA(saved);
    EXPECT_EQ(0, lstrcmpiA((current + "LORVANEX.INI").c_str(), found.c_str())) << found;

    // Beside the program it wins.
    WriteFileText(program + "LORVANEX.INI", "[GENERAL]\n");
    EXPECT_EQ(program + "LORVANEX.INI", FindIniPath(program));
}

// A directory of more than MAX_PATH characters, made through the wide
// functions (the ANSI ones stop at MAX_PATH).
std::string MakeLongDirectory(const std::string& base) {
    std::string dir = base;
    std::wstring wide(dir.begin(), dir.end());
    while (dir.size() < 320) {
        dir += std::string(60, 'x') + "\\";
        wide = std::wstring(dir.begin(), dir.end());
        ::CreateDirectoryW((L"\\\\?\\" + wide).c_str(), nullptr);
    }
    return dir;
}

void WriteLongFile(const std::string& path) {
    std::wstring wide(path.begin(), path.end());
    HANDLE f = ::CreateFileW((L"\\\\?\\" + wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f) << path;
    ::CloseHandle(f);
}

TEST_F(PathTest, LongProgramDirectoriesAreUsedWhole) {
    std::string dir = MakeLongDirectory(TempDir("long"));
    ASSERT_GT(dir.size(), static_cast<size_t>(MAX_PATH));
    WriteLongFile(dir + "LORVANEX.INI");
    WriteLongFile(dir + "KVR_ENU.DLL");
    WriteLongFile(dir + "KVR_DEU.DLL");
    EXPECT_EQ(dir + "LORVANEX.INI", FindIniPath(dir));
    EXPECT_EQ(dir + "KVR_DEU.DLL", ChooseLanguageLibrary(dir, "DEU"));
    // Removed through the wide functions as well.
    for (const char* name : {"LORVANEX.INI", "KVR_ENU.DLL", "KVR_DEU.DLL"}) {
        std::string path = dir + name;
        ::DeleteFileW((L"\\\\?\\" + std::wstring(path.begin(), path.end())).c_str());
    }
}

class LanguageTest : public AppTest {};

TEST_F(LanguageTest, TheConfiguredLibraryElseTheFirstFound) {
    std::string dir = TempDir("languages");
    WriteFileText(dir + "KVR_ENU.DLL", "");
    WriteFileText(dir + "KVR_DEU.DLL", "");
    WriteFileText(dir + "README.TXT", "");
    struct Case {
        const char* language;
        std::string expected;  // "" for the first match
    } cases[] = {
        {"DEU", dir + "KVR_DEU.DLL"},
        {"deu", dir + "KVR_deu.DLL"},  // the file system does not mind the case
        {"ENU", dir + "KVR_ENU.DLL"},
        {"", ""},
        {nullptr, ""},
        {"FRA", ""},      // not installed
        {"..\\ENU", ""},  // not a plain name: never a path elsewhere
        {"ENU.DLL:", ""},
    };
    for (const Case& c : cases) {
        std::string chosen = ChooseLanguageLibrary(dir, c.language);
        if (!c.expected.empty()) {
            EXPECT_EQ(c.expected, chosen) << (c.language ? c.language : "(null)");
        } else {
            // The bare name of a library found there, for the system's search.
            EXPECT_TRUE(chosen == "KVR_ENU.DLL" || chosen == "KVR_DEU.DLL")
                << (c.language ? c.language : "(null)") << " -> " << chosen;
        }
    }
}

TEST_F(LanguageTest, NoLibraryInTheDirectory) {
    std::string dir = TempDir("nolanguage");
    WriteFileText(dir + "KVR.TXT", "");
    std::filesystem::create_directories(dir + "KVR_DIR.DLL");  // a directory is no library
    EXPECT_EQ("", ChooseLanguageLibrary(dir, "ENU"));
    EXPECT_EQ("", ChooseLanguageLibrary(dir, ""));
}

class RetryTest : public AppTest {};

TEST_F(RetryTest, DriveLetterOfThePath) {
    struct Case {
        const char* path;
        char letter;
    } cases[] = {
        {"DISC1:E:\\DATA\\X.DIR", 'E'},  // a volume-qualified path
        {":E:\\DATA\\X.DIR", 'E'},       // a medium without a label
        {"E:\\DATA\\X.DIR", 'E'},
        {"e:x.dir", 'e'},
        {":F", 'F'},  // the volume text of a drive
        {"A", 'A'},
        {"\\\\server\\share\\x", '\\'},  // no colon: the first character
        {":", '?'},
        {"", '?'},
        {nullptr, '?'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.letter, RetryDriveLetter(c.path)) << (c.path ? c.path : "(null)");
}

TEST_F(RetryTest, RetryOnlyWhenTheUserSaysSo) {
    SetAppLanguageLibrary(LanguageLibrary());
    struct Case {
        int reply;
        int answer;
    } cases[] = {{IDRETRY, 1}, {IDCANCEL, 0}, {IDOK, 0}};
    for (const Case& c : cases) {
        Boxes().clear();
        AnswerBoxesWith(c.reply);
        EXPECT_EQ(c.answer, RetryOnUnreadableMedium("CD1:F:\\DB\\X.DIR"));
        ASSERT_EQ(1u, Boxes().size());
        EXPECT_NE(std::string::npos, Boxes()[0].text.find("drive F:")) << Boxes()[0].text;
        EXPECT_EQ(LibraryString(IDS_APP_CAPTION), Boxes()[0].caption);
        EXPECT_EQ(static_cast<unsigned>(MB_RETRYCANCEL), Boxes()[0].type & MB_TYPEMASK);
    }
}

// ---- the memory reserve --------------------------------------------------------

// A memory manager with a given number of bytes to spare.
u32 available = 0;
u32 recorded = 0;
std::vector<u32> tries;

int FakeSet(u32, u32 size, u32, u32) {
    tries.push_back(size);
    if (size <= available) {
        recorded = size;
        return 1;
    }
    recorded = available;
    return 0;
}
void FakeGet(u32* a, u32* reserve, u32* c, u32* maximum) {
    if (a)
        *a = 0;
    if (reserve)
        *reserve = recorded;
    if (c)
        *c = 0;
    if (maximum)
        *maximum = 0;
}

class ReserveTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        MemoryReserveUseForTests(FakeSet, FakeGet);
        available = recorded = 0;
        tries.clear();
    }
};

TEST_F(ReserveTest, SmallerTriesUntilOneIsHadAndWarningsWithHysteresis) {
    const std::string part = LibraryString(IDS_APP_RESERVE_PART);
    const std::string low = LibraryString(IDS_APP_RESERVE_LOW);
    struct Step {
        u32 availableKB;
        std::vector<u32> tries;
        int threshold;        // afterwards
        std::string warning;  // "" none
    } steps[] = {
        // 100 KB to spare: the fourth try (74 KB) is had; half or less.
        {100, {256000, 170666, 113777, 75851}, 54, low},
        // A little less again: not below the threshold, no new warning.
        {90, {256000, 170666, 113777, 75851}, 54, ""},
        // Memory comes back: the threshold follows it up.
        {1000, {256000}, 230, ""},
        // 200 KB: more than half of the request.
        {200, {256000, 170666}, 146, part},
        // Nothing at all: seven tries, the last above 20 KB.
        {0, {256000, 170666, 113777, 75851, 50567, 33711, 22474}, 0, low},
    };
    for (const Step& s : steps) {
        available = s.availableKB * 1024;
        recorded = 0;
        tries.clear();
        Boxes().clear();
        MemoryReserveCheck(nullptr, 250);
        EXPECT_EQ(s.tries, tries) << s.availableKB;
        EXPECT_EQ(s.threshold, uiReserve::report_low_memory) << s.availableKB;
        if (s.warning.empty()) {
            EXPECT_TRUE(Boxes().empty()) << s.availableKB;
        } else {
            ASSERT_EQ(1u, Boxes().size()) << s.availableKB;
            EXPECT_EQ(s.warning, Boxes()[0].text);
            EXPECT_EQ(static_cast<unsigned>(MB_ICONWARNING), Boxes()[0].type & MB_ICONMASK);
        }
    }
}

TEST_F(ReserveTest, AReserveInPlaceIsNotAskedForAgain) {
    available = 1000 * 1024;
    recorded = 250 * 1024;
    MemoryReserveCheck(nullptr, 250);
    EXPECT_TRUE(tries.empty());
    MemoryReserveCheck(nullptr, 0);  // only clears
    EXPECT_TRUE(tries.empty());
}

void CheckAgainWhileShown() {
    MemoryReserveCheck(nullptr, 250);
}

TEST_F(ReserveTest, NoCheckWhileItsWarningIsOnScreen) {
    available = 50 * 1024;
    WhileBoxShown(CheckAgainWhileShown);
    MemoryReserveCheck(nullptr, 250);
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_EQ(5u, tries.size());  // the nested check returned at once
}

TEST_F(ReserveTest, ARefusedReserveWarnsOnceUntilTheIdleActionClearsIt) {
    const std::string refused = LibraryString(IDS_APP_RESERVE_REFUSED);
    available = 1000 * 1024;
    {
        MemoryReserve had(250);
        EXPECT_EQ(1, had.obtained);
        EXPECT_TRUE(Boxes().empty());
    }
    available = 100 * 1024;
    MemoryReserve first(250);
    EXPECT_EQ(0, first.obtained);
    EXPECT_EQ(1, first.report);
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(refused, Boxes()[0].text);
    EXPECT_EQ(static_cast<unsigned>(MB_ICONERROR), Boxes()[0].type & MB_ICONMASK);

    MemoryReserve second(250);
    EXPECT_EQ(0, second.report);
    EXPECT_EQ(1u, Boxes().size());
    EXPECT_EQ(1, uiReserve::no_memory);

    MemoryReserveCheck(nullptr, 0);  // the idle action
    EXPECT_EQ(0, uiReserve::no_memory);
    EXPECT_EQ(0, uiReserve::report_low_memory);
    MemoryReserve third(250);
    EXPECT_EQ(1, third.report);
    EXPECT_EQ(2u, Boxes().size());
}

}  // namespace appstart_test
