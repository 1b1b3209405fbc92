// What the program's command line and its connection files ask of the first
// open: database names and drive letters to open, a search history file to
// load once the main window is up, network drive sets to map, and a NEB
// library server with a user, databases and a search. Win32-free: the
// files, the settings and the command bus are reached through
// uiStartHost, which the database list implements (fakes in tests).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/logic/messages.h"
#include "resources/dblist_res.h"

// Messages of the command line and connection files.
constexpr int kMsgBadOption = IDS_DBLIST_BAD_OPTION;              // the option letter
constexpr int kMsgHistoryAccess = IDS_DBLIST_HISTORY_ACCESS;      // the path
constexpr int kMsgUnknownDatabase = IDS_DBLIST_UNKNOWN_DATABASE;  // the name (or the title)
constexpr int kMsgUnknownDrive = IDS_DBLIST_UNKNOWN_DRIVE;        // the letter
constexpr int kMsgNameTooLong = IDS_DBLIST_NAME_TOO_LONG;         // the first 17 characters
constexpr int kMsgTooManyNames = IDS_DBLIST_TOO_MANY_NAMES;       // the name
constexpr int kMsgBadDriveLetter = IDS_DBLIST_BAD_DRIVE_LETTER;   // the letter
constexpr int kMsgHistoryDrive = IDS_DBLIST_HISTORY_DRIVE;        // the path, the permitted drives
constexpr int kMsgSearchFileHead = IDS_DBLIST_SEARCH_FILE_HEAD;  // the first line of a history file
constexpr int kMsgConnectionName = IDS_DBLIST_CONNECTION_NAME;   // what "name" must say
constexpr int kMsgConnectionVersion = IDS_DBLIST_CONNECTION_VERSION;  // what "version" must say
constexpr int kMsgConnectionAccess = IDS_DBLIST_CONNECTION_ACCESS;    // the path
constexpr int kMsgConnectionRefused = IDS_DBLIST_CONNECTION_REFUSED;  // the path
constexpr int kMsgSearchFileFailed = IDS_DBLIST_SEARCH_FILE_FAILED;
constexpr int kMsgAutoHistory = IDS_DBLIST_AUTO_HISTORY;     // question: load the automatic history
constexpr int kMsgNotAHistory = IDS_DBLIST_NO_HISTORY_FILE;  // the path

// The database names of the command line or a connection file: NUL-separated
// names ended by an empty name in 64 bytes, of which 63 can be used.
class uiNameList {
  public:
    static constexpr std::size_t kBytes = 64;
    static constexpr std::size_t kLongestName = 16;

    // Appends the name: one of 17 or more characters gives warning 5438
    // with its first 17 characters; one that would bring the bytes used to
    // 63 or more gives warning 5439. Answers 1 when it was added.
    int Add(const char* name, uiMessageSink& messages);
    void Clear() { used_ = 0; }
    bool Empty() const { return used_ == 0; }
    // Bytes used by the names and their terminators.
    std::size_t Used() const { return used_; }
    std::vector<std::string> Names() const;

  private:
    char bytes_[kBytes] = {};
    std::size_t used_ = 0;
};

// A connection file: lines of "key = value" (at most 255 characters each)
// and "/*" comment lines. Keys are compared regardless of case; the first
// line with a key counts.
class uiConnectionFile {
  public:
    static constexpr std::size_t kLongestLine = 255;

    // The file's bytes. A line longer than 255 characters is left out
    // whole, so that no piece of it passes for a line of its own.
    explicit uiConnectionFile(const std::string& text);
    // Wipes the values (a password among them).
    ~uiConnectionFile();
    uiConnectionFile(const uiConnectionFile&) = delete;
    uiConnectionFile& operator=(const uiConnectionFile&) = delete;
    // The value of the key: from the first non-blank after "=" to the end
    // of the line or to a "/*" inside it, trailing blanks dropped. Null
    // when no line carries the key.
    const std::string* Value(const char* key) const;

  private:
    struct Line {
        std::string key, value;
    };
    std::vector<Line> lines_;
};

// What parsing the command line needs of the program.
class uiStartHost {
  public:
    virtual ~uiStartHost() = default;
    virtual uiMessageSink& Messages() = 0;
    // [NEB] NEBCLIENT is on.
    virtual bool NebClient() = 0;
    // The file exists (or could be made): CheckFileAccess (path, 1).
    virtual bool FileAccess(const std::string& path) = 0;
    // The whole file; false when it cannot be read.
    virtual bool ReadFile(const std::string& path, std::string& text) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // Maps the network drives of the settings section.
    virtual void MapDrives(const std::string& section) = 0;
    // The drive letter of the core's current volume.
    virtual char CurrentDrive() = 0;
    // The drives permitted for loading histories.
    virtual std::string HistoryDrives() = 0;
    // The file is a search history file.
    virtual bool IsHistoryFile(const std::string& path) = 0;
    // The pending history of the command bus (empty: none).
    virtual void SetPendingHistory(const std::string& path) = 0;
    // The server session's server (a connection file's).
    virtual void SetServer(const std::string& name) = 0;
    // The connection file lets its server have the password in clear (login
    // mode 4), which the client otherwise refuses.
    virtual void AllowClearTextLogin(const std::string& server) { (void)server; }
    // Where the main window saves the automatic history.
    virtual std::string AutoHistoryPath() = 0;
    // A new temporary file holding the text; its path, or "" when it cannot
    // be made.
    virtual std::string WriteTemporaryFile(const std::string& text) = 0;
};

// What the command line asked for (members of the database list).
struct uiStartRequest {
    static constexpr std::size_t kLongestHistoryPath = 126;

    int named = 0;              // names or drive letters were given
    std::string history_file;   // pending history (at most 126 characters)
    int temporary_history = 0;  // history_file is a temporary search file
    std::string drive_letters;  // C-Z, in order, at most 26
    uiNameList names;
    bool connection_file = false;  // a connection file is in use
    std::string server, user_name, password;
    bool clear_text_login = false;  // "cleartext = 1": the server may have the password in clear

    // Reads the command line once (nothing without one): every refused
    // token gives its message and the others are still read.
    void ParseCommandLine(const char* commandLine, uiStartHost& host);
    // Reads a connection file; 1 when it was accepted (it then replaces
    // what the command line gave before). A "search" is written to a
    // temporary history file: message 5473 (the file's header line), then
    // the search as its one statement.
    int ReadConnectionFile(const std::string& path, uiStartHost& host);
    // Wipes the password copy.
    void ForgetPassword();
    ~uiStartRequest() { ForgetPassword(); }

  private:
    void HistoryToken(const std::string& token, uiStartHost& host);
};

// Splits a command line at white space (runs of it count as one).
std::vector<std::string> CommandLineTokens(const char* commandLine);
