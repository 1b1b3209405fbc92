// The command line and connection files through a fake program: drive
// letters, names and their limits, history files and their drives, options,
// the automatic history, connection files (switch, values, comments,
// overlong lines, credentials, the search file) and hostile tokens.
#include "app/logic/cmdline.h"

#include <gtest/gtest.h>

#include <map>

#include "app/logic/tests/fakes.h"

using namespace applogic;

namespace {

// Stands in for the program around the parser without touching disk or drives. A test sets files,
// neb and temporary beforehand; what the parser handed over is then found in mapped, pending,
// server, clearText, written and messages.
class FakeStart : public uiStartHost {
  public:
    FakeStart() {
        messages.Format(kMsgConnectionName, "Lorvanex connection");
        messages.Format(kMsgConnectionVersion, "1.0");
        messages.Format(kMsgSearchFileHead, "HEAD");
        // Each text starts with its own number, so a shown box such as "5438|NAME" proves both
        // which message was chosen and what it was given.
        for (int n : {5433, 5435, 5436, 5438, 5439, 5460, 5476, 5477, 6038})
            messages.Format(n, std::to_string(n) + "|%s");
        // Takes two arguments, the path and the permitted drives.
        messages.Format(5465, "5465|%s|%s");
    }
    uiMessageSink& Messages() override { return messages; }
    bool NebClient() override { return neb; }
    bool FileAccess(const std::string& path) override { return files.count(path) != 0; }
    bool ReadFile(const std::string& path, std::string& text) override {
        // An absent path fails and leaves text alone; a file that is present but empty is read
        // with success.
        auto it = files.find(path);
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    void MapDrives(const std::string& section) override { mapped.push_back(section); }
    char CurrentDrive() override { return 'C'; }
    // A history file on another drive, such as E:, is refused with 5465.
    std::string HistoryDrives() override { return "CD"; }
    // Decided by the name alone: a path containing ".TXT" plays a file that exists but is no
    // history.
    bool IsHistoryFile(const std::string& path) override {
        return path.find(".TXT") == std::string::npos;
    }
    void SetPendingHistory(const std::string& path) override { pending.push_back(path); }
    void SetServer(const std::string& name) override { server = name; }
    void AllowClearTextLogin(const std::string& name) override { clearText.push_back(name); }
    std::string AutoHistoryPath() override { return "T:\\auto.his"; }
    // Keeps the text for the test and answers the preset path; an empty path plays a failed write.
    std::string WriteTemporaryFile(const std::string& text) override {
        written = text;
        return temporary;
    }

    FakeMessages messages;
    bool neb = true;
    std::map<std::string, std::string> files;
    std::vector<std::string> mapped, pending;
    std::string server, written, temporary = "T:\\vx1.tmp";
    std::vector<std::string> clearText;  // servers allowed the password in clear
};

// Covers the reading rules line by line: a comment line, an upper-case key, a comment behind a
// value, blanks around the "=", a repeated key, and a list of names with a blank after its comma.
const char* kConnection =
    "/* a comment line\n"
    "name = Lorvanex connection\n"
    "VERSION=1.0   /* behind the value\n"
    "server   =   neb.example  \n"
    "server = second\n"
    "username = reader\n"
    "password = S3cret!\n"
    "database = MINI, MAXI\n"
    "search = heart and lung\n";

}  // namespace

TEST(CommandLine, DriveLettersNamesAndTheirLimits) {
    FakeStart host;
    uiStartRequest request;
    // Blanks and the tab separate the tokens. c: and e: are taken in upper case, a: and 1: are
    // refused, and the long names probe the limit: 16 characters fit, 17 do not.
    request.ParseCommandLine("  c:\t e:  a: 1:  MINI  ABCDEFGHIJKLMNOP ABCDEFGHIJKLMNOPQ  ", host);
    EXPECT_EQ("CE", request.drive_letters);
    EXPECT_EQ(1, request.named);
    EXPECT_EQ((std::vector<std::string>{"MINI", "ABCDEFGHIJKLMNOP"}), request.names.Names());
    EXPECT_EQ((std::vector<std::string>{"5460|a", "5460|1", "5438|ABCDEFGHIJKLMNOPQ"}),
              host.messages.Shown());
    EXPECT_EQ(kMsgWarning, host.messages.boxes[0].kind);

    // Three names of 15 characters use 48 bytes: a fourth of 15 would reach
    // 63 and is refused; one of 14 fits.
    uiNameList names;
    FakeMessages messages;
    messages.Format(5439, "5439|%s");
    for (char c : {'A', 'B', 'C'})
        EXPECT_EQ(1, names.Add(std::string(15, c).c_str(), messages));
    // Each name costs its length plus one: 3 * 16 = 48.
    EXPECT_EQ(48u, names.Used());
    EXPECT_EQ(0, names.Add(std::string(15, 'D').c_str(), messages));
    EXPECT_EQ(1, names.Add(std::string(14, 'E').c_str(), messages));
    EXPECT_EQ((std::vector<std::string>{"5439|DDDDDDDDDDDDDDD"}), messages.Shown());
    EXPECT_EQ(4u, names.Names().size());
}

TEST(CommandLine, HistoryFilesOptionsAndTheAutomaticHistory) {
    FakeStart host;
    host.files = {
        {"D:\\SAVED.HIS", ""}, {"E:\\OTHER.HIS", ""}, {"C:\\HIS.TXT", ""}, {"T:\\auto.his", ""}};
    uiStartRequest request;
    // The tokens take different paths: a good history file, a drive section, an unknown option, a
    // file on a drive outside "CD", a file that is no history, and a missing one. The messages
    // must come in that order.
    request.ParseCommandLine("D:\\SAVED.HIS -MSITE -x E:\\OTHER.HIS C:\\HIS.TXT gone.his", host);
    EXPECT_EQ((std::vector<std::string>{"SITE"}), host.mapped);
    EXPECT_EQ((std::vector<std::string>{"D:\\SAVED.HIS"}), host.pending);
    EXPECT_EQ((std::vector<std::string>{"5433|X", "5465|E:\\OTHER.HIS|CD", "6038|C:\\HIS.TXT",
                                        "5435|gone.his"}),
              host.messages.Shown());
    EXPECT_EQ(0, request.named);  // a history file names no database

    // Without a history file the automatic one is offered; yes loads it.
    FakeStart second;
    second.files = {{"T:\\auto.his", ""}};
    // Set before parsing, since the question is asked during ParseCommandLine.
    second.messages.answer = 6;
    uiStartRequest plain;
    plain.ParseCommandLine("MINI", second);
    EXPECT_EQ("T:\\auto.his", plain.history_file);
    EXPECT_EQ((std::vector<std::string>{"T:\\auto.his"}), second.pending);
    EXPECT_EQ(kMsgAutoHistory, second.messages.boxes.at(0).number);
    EXPECT_EQ(kMsgQuestion, second.messages.boxes.at(0).kind);
}

TEST(CommandLine, HostileTokensGiveTheirMessagesAndTheRestIsRead) {
    FakeStart host;
    std::string longToken(300, 'X');
    std::string line = "\"MINI\" " + longToken + " \x01\x02 -\x7f MAXI";
    uiStartRequest request;
    request.ParseCommandLine(line.c_str(), host);
    // The quoted name is a name as it stands; the 300-character one is cut
    // to 17 in its message; control characters are a name too.
    EXPECT_EQ((std::vector<std::string>{"\"MINI\"", "\x01\x02", "MAXI"}), request.names.Names());
    // A wrong count ends the test here, before the boxes are indexed.
    ASSERT_EQ(2u, host.messages.boxes.size());
    EXPECT_EQ("5438|" + std::string(17, 'X'), host.messages.Shown()[0]);
    EXPECT_EQ(kMsgBadOption, host.messages.boxes[1].number);
    // Nothing is expected of a null or an empty line except that the call returns.
    request.ParseCommandLine(nullptr, host);
    request.ParseCommandLine("", host);
}

TEST(ConnectionFile, LinesKeysCommentsAndOverlongLines) {
    // The "extra" line has 266 characters and exceeds 255; the "tail" line has 246 with its 240
    // leading blanks and must still be read, without its carriage return.
    std::string text = std::string(kConnection) + "extra=" + std::string(260, 'v') + "\n" +
                       std::string(240, ' ') + "tail=x\r\nbare line\n\x01\xff=\x02\n";
    uiConnectionFile file(text);
    ASSERT_NE(nullptr, file.Value("NAME"));
    EXPECT_EQ("Lorvanex connection", *file.Value("name"));
    EXPECT_EQ("1.0", *file.Value("version"));
    EXPECT_EQ("neb.example", *file.Value("server"));  // the first line counts
    EXPECT_EQ("MINI, MAXI", *file.Value("database"));
    EXPECT_EQ(nullptr, file.Value("extra"));  // over 255 characters: left out
    EXPECT_EQ("x", *file.Value("tail"));
    // A line without "=" yields no value under its first word.
    EXPECT_EQ(nullptr, file.Value("bare"));
    EXPECT_EQ("\x02", *file.Value("\x01\xff"));
}

TEST(ConnectionFile, AcceptedOnlyWithTheClientSwitchAndReplacesTheCommandLine) {
    FakeStart host;
    host.files = {{"C:\\site.neb", kConnection}};
    host.neb = false;
    uiStartRequest off;
    // With the switch off, the option is passed over without a message and the drive after it
    // still counts.
    off.ParseCommandLine("-WC:\\site.neb E:", host);
    EXPECT_FALSE(off.connection_file);
    EXPECT_EQ("E", off.drive_letters);
    EXPECT_TRUE(host.messages.boxes.empty());

    host.neb = true;
    uiStartRequest request;
    // E: stands before the file and LATER behind it, to show that both give way to what the file
    // says.
    request.ParseCommandLine("E: -wC:\\site.neb LATER C:\\site.neb", host);
    EXPECT_TRUE(request.connection_file);
    EXPECT_EQ("neb.example", host.server);
    EXPECT_EQ("", request.drive_letters);  // what came before is gone
    // A blank after the comma stays at the start of the second name; LATER
    // is ignored once a connection file is in use.
    EXPECT_EQ((std::vector<std::string>{"MINI", " MAXI"}), request.names.Names());
    EXPECT_EQ(1, request.named);
    EXPECT_EQ("reader", request.user_name);
    EXPECT_EQ("S3cret!", request.password);
    // The head text and the search each get a line of their own; the temporary file then serves as
    // the history to load.
    EXPECT_EQ("HEAD\nheart and lung\n", host.written);
    EXPECT_EQ("T:\\vx1.tmp", request.history_file);
    EXPECT_EQ(1, request.temporary_history);
    ASSERT_FALSE(host.pending.empty());
    EXPECT_EQ("T:\\vx1.tmp", host.pending.back());
    for (const ShownBox& box : host.messages.boxes)
        EXPECT_EQ(std::string::npos, box.text.find("S3cret")) << box.text;
    request.ForgetPassword();
    EXPECT_TRUE(request.password.empty());
    // The password goes in clear to the file's server only when the file
    // says so ("cleartext = 1"; any other value, or none, leaves it off).
    EXPECT_TRUE(host.clearText.empty());
    for (const char* value : {"1", "yes", "0"}) {
        // A fresh host for each value, so that clearText holds only what this file caused.
        FakeStart clear;
        clear.files = {{"C:\\clear.neb", std::string(kConnection) + "cleartext = " + value + "\n"}};
        uiStartRequest allowed;
        allowed.ParseCommandLine("C:\\clear.neb", clear);
        EXPECT_EQ(std::string(value) == "1" ? std::vector<std::string>{"neb.example"}
                                            : std::vector<std::string>{},
                  clear.clearText)
            << value;
    }
}

TEST(ConnectionFile, RefusedFilesAndAFailedSearchFile) {
    FakeStart host;
    // The binary text is given with its length because its leading zero byte would otherwise end
    // it at once.
    host.files = {
        {"C:\\noserver.neb", "name=Lorvanex connection\nversion=1.0\nserver=\n"},
        {"C:\\version.neb", "name=Lorvanex connection\nversion=2.0\nserver=s\n"},
        {"C:\\binary.neb", std::string("\0\x01\xfe\n=\n", 6)},
        {"C:\\search.neb", "name=LORVANEX CONNECTION\nversion=1.0\nserver=s\nsearch=x\n"},
    };
    uiStartRequest request;
    // Three files can be read but are refused with 5477: one has an empty server, one has version
    // 2.0 against the expected 1.0, and one has no usable keys. The path that is not there gives
    // 5476.
    request.ParseCommandLine(
        "D: -wC:\\noserver.neb C:\\version.neb -wC:\\binary.neb -wC:\\none.neb", host);
    EXPECT_FALSE(request.connection_file);
    EXPECT_EQ("D", request.drive_letters);  // a refused file leaves the rest
    EXPECT_EQ((std::vector<std::string>{"5477|C:\\noserver.neb", "5477|C:\\version.neb",
                                        "5477|C:\\binary.neb", "5476|C:\\none.neb"}),
              host.messages.Shown());

    FakeStart failing;
    failing.files = host.files;
    failing.temporary = "";
    uiStartRequest search;
    // An empty path from WriteTemporaryFile costs just the search: the connection is still
    // accepted, its upper-case name included, and history_file stays empty.
    search.ParseCommandLine("C:\\search.neb", failing);
    EXPECT_TRUE(search.connection_file);
    EXPECT_TRUE(search.history_file.empty());
    EXPECT_EQ(kMsgSearchFileFailed, failing.messages.boxes.back().number);
}
