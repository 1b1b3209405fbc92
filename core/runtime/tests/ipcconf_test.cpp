// Client configuration files, the message log, debug lines, the seconds
// clock, the server root directory and path separators.
#include "core/runtime/ipcconf.h"

#include <cstring>
#include <string>

#include "core/runtime/tests/errors_test_support.h"

namespace {

using errtest::RuntimeTest;

// Writes small configuration files into the scratch directory, loads them with IPC_Init and reads
// the items back by name, as text or number. The later tests replace entries of the NativeOsCalls
// table, so that local time, the monotonic clock and the server root give known answers. Loaded
// items, the log and the found root are process-wide state, which the fixture resets for each
// test.
class IpcConfTest : public RuntimeTest {
  protected:
    std::string Config(const std::string& name, const std::string& text) {
        return WriteFile(name, text);
    }
};

TEST_F(IpcConfTest, LineSyntax) {
    // Every line tries one rule: comments alone or after a value, blanks around names and values,
    // a section heading, a line without '=', a CR before the line end, tabs, and a repeated name,
    // where the first value wins.
    std::string config = Config("nebclnt.cfg",
                                "/* a comment = no */\n"
                                "   server_addr1   =  host.example:2001   /* the main one */  \n"
                                "[SECTION]\n"
                                "blanks only value\n"
                                "Logfile = wrong case\n"
                                "empty =\n"
                                "crlf = value\r\n"
                                "tab\t=\tx y \n"
                                "dup = first\n"
                                "dup = second\n");
    // No show_debugn item is present, and the result is 0; the next test gets that item's number
    // back instead.
    ASSERT_EQ(IPC_Init(config.c_str(), nullptr, nullptr), 0);
    struct Case {
        const char* name;
        // An empty value and a missing item must differ: "empty" yields "", while null stands for
        // a name that was not found.
        const char* value;  // null: absent
    } cases[] = {
        {"server_addr1", "host.example:2001"},
        {"a", nullptr},
        {"blanks", nullptr},
        {"logfile", nullptr},
        {"Logfile", "wrong case"},
        {"empty", ""},
        {"crlf", "value"},
        {"tab", "x y"},
        {"dup", "first"},
        {"[SECTION]", nullptr},
    };
    for (const Case& c : cases) {
        const char* value = IPC_GetConfItem(c.name);
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr) << c.name;
        else
            EXPECT_STREQ(value, c.value) << c.name;
    }
    // A value that does not begin with a number reads as 0.
    EXPECT_EQ(IPC_GetConfNumber("server_addr1"), 0);
}

TEST_F(IpcConfTest, SecondFileWinsAndSetsDebugging) {
    std::string first = Config("first.cfg", "show_debugn = 31\nonly_first = 1\n");
    std::string second = Config("second.cfg", "show_debugn = 30\n");
    // Both files set show_debugn and the second one's 30 is returned; 30 leaves debugging off, 31
    // below turns it on.
    EXPECT_EQ(IPC_Init(first.c_str(), second.c_str(), nullptr), 30);
    EXPECT_FALSE(IPC_DebugOn());
    EXPECT_EQ(IPC_GetConfNumber("only_first"), 1);
    std::string on = Config("on.cfg", "show_debugn=31\n");
    EXPECT_EQ(IPC_Init(nullptr, on.c_str(), nullptr), 31);  // replaces the second file
    EXPECT_TRUE(IPC_DebugOn());
    EXPECT_EQ(IPC_GetConfNumber("only_first"), 1);  // the first file stays
}

TEST_F(IpcConfTest, OverLongLineIsNeverReadAsFurtherLines) {
    // Characters 80 onwards of a comment line must not become an item.
    std::string comment = "/*" + std::string(77, 'x') + "injected = evil */";
    // 8 characters of name, blanks and '=' plus 71 of value make 79, the longest line shown to be
    // read whole.
    std::string exact = "exact = " + std::string(71, 'v');  // 79 characters
    std::string config = Config("long.cfg", comment + "\n" + exact + "\nafter = ok\n");
    ASSERT_EQ(IPC_Init(config.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(IPC_GetConfItem("injected"), nullptr);
    EXPECT_EQ(std::strlen(IPC_GetConfItem("exact")), 71u);
    EXPECT_STREQ(IPC_GetConfItem("after"), "ok");
}

TEST_F(IpcConfTest, MissingFileMeansNoConfiguration) {
    // Path names a file that was not written; this is no failure, and the error stays clear.
    EXPECT_EQ(IPC_Init(Path("nebclnt.cfg").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(IPC_GetConfItem("logfile"), nullptr);
    // Unlike IPC_GetConfItem just above, this call turns a missing item into an error.
    EXPECT_EQ(IPC_NeedConfItem("server_addr1"), nullptr);
    EXPECT_EQ(LastErrorCode(), IPC_ERR_NEED_ITEM);
}

TEST_F(IpcConfTest, UnopenableFilesSetTheError) {
    // A directory cannot be read as a configuration file or opened as a log.
    std::filesystem::create_directories(Path("adir"));
    std::string config = Config("c.cfg", "logfile = " + Path("adir") + "\n");
    // The configuration itself is readable; it is the log that fails to open, and the message must
    // name its path.
    EXPECT_EQ(IPC_Init(config.c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(LastErrorCode(), IPC_ERR_OPEN_FILE);
    EXPECT_NE(std::string(LastErrorMsg()).find(Path("adir")), std::string::npos);
}

TEST_F(IpcConfTest, LogLinesCarryTheTime) {
    std::string log = Path("msg.log");
    std::string config = Config("c.cfg", "logfile = " + log + "\n");
    ASSERT_EQ(IPC_Init(config.c_str(), nullptr, nullptr), 0);
    NativeOsCalls().localTime = [](i64, struct tm* out) {
        *out = tm{};
        // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 mean January 2026. The weekday
        // is set by hand because nothing here works it out from the date.
        out->tm_year = 126;
        out->tm_mon = 0;
        out->tm_mday = 2;
        out->tm_wday = 5;
        return 0;
    };
    IPC_LogMsg(0, "request %d", 42);
    IPC_ResetForTests();
    EXPECT_EQ(ReadFile(log), "Fri Jan  2 00:00:00 2026\nrequest 42\n");
}

TEST_F(IpcConfTest, IntervalCountsSecondsOfTheMonotonicClock) {
    // Static, because the lambdas below capture nothing and could not reach an ordinary local.
    static u64 now = 5000;
    NativeOsCalls().monotonicCs = [] { return now; };
    // The wall clock does not count.
    NativeOsCalls().wallClock = [](int* ms) {
        *ms = 0;
        // Runs a thousand times as fast as the other clock, so an interval taken from it would be
        // far off.
        return static_cast<i64>(now * 1000);
    };
    // The first call gives 0 although the clock already stands at 5000: counting begins here.
    EXPECT_EQ(IPC_Interval(), 0u);
    now += 4250;
    // 4250 hundredths are 42.5 seconds; the fraction is dropped.
    EXPECT_EQ(IPC_Interval(), 42u);
}

TEST_F(IpcConfTest, ServerRootIsKeptOnceFound) {
    static int asked = 0;
    static bool present = false;
    NativeOsCalls().serverRoot = [](char* buffer, u32 size) {
        ++asked;
        if (!present)
            return 0;
        std::snprintf(buffer, size, "D:\\neb");
        return 1;
    };
    EXPECT_EQ(GetServerRootDir(), nullptr);
    EXPECT_EQ(GetServerRootDir(), nullptr);
    EXPECT_EQ(asked, 2);  // absent: asked again
    present = true;
    EXPECT_STREQ(GetServerRootDir(), "D:\\neb");
    EXPECT_STREQ(GetServerRootDir(), "D:\\neb");
    // The third question found the directory; the fourth call was answered from the kept text.
    EXPECT_EQ(asked, 3);
}

TEST_F(IpcConfTest, NormalizePathSeparators) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b//c", "a\\b\\c"},
        {"//server/share//dir", "\\\\server\\share\\dir"},
        {"///server", "\\\\server"},
        {"C://dir///file", "C:\\dir\\file"},
        {"http://host//x", "http:\\\\host\\x"},
        {"dir/http://x", "dir\\http:\\x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char path[64];
        std::snprintf(path, sizeof path, "%s", c.in);
        NormalizePathSeparators(path);
        EXPECT_STREQ(path, c.out) << c.in;
    }
}

}  // namespace
