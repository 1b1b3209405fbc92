// The database list: everything between the start of the program and an
// open database session. It builds the core's list of databases from the
// settings ([CORE] keys, the drive list), scans the drives, reads what the
// command line names, runs the open flow (the names of the command line,
// the database selection dialog, opening one database or a group) and
// holds the resulting session. The application object makes one with the
// command line and deletes it at the end or on a language change; the main
// window runs Open(1) on its start message, and later opens (menu, button
// bar, the media check) run Open(0) through the command bus.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "app/logic/cmdline.h"
#include "core/runtime/kvtypes.h"
#include "resources/dblist_res.h"

class vxApp;
class core_CoreDBList;
class core_Database;
class uiDatabaseSession;
class uiMessageSink;
class uiServers;
struct ConfigObject_t;
struct DBList_t;
struct VirtualDatabase_t;

// Messages of the database list and the open flow.
constexpr int kMsgNoDatabase = IDS_DBLIST_NO_DATABASE;  // retry or cancel
constexpr int kMsgGroupName = IDS_DBLIST_GROUP_NAME;    // the name of a group of databases
constexpr int kMsgDatabaseNotice = IDS_DBLIST_DATABASE_NOTICE;
constexpr int kMsgNoSgmlId = IDS_DBLIST_NO_SGML_ID;  // the title
constexpr int kMsgScanningDrives = IDS_DBLIST_SCANNING_DRIVES;

class uiDatabaseList {
  public:
    // Builds the core's database list from the settings; nothing is scanned
    // yet. The command line (may be null) is read by the first Open.
    uiDatabaseList(vxApp* app, const char* commandLine);
    // The session, the list; a temporary history file is removed; the
    // connection file's password is wiped.
    ~uiDatabaseList();
    uiDatabaseList(const uiDatabaseList&) = delete;
    uiDatabaseList& operator=(const uiDatabaseList&) = delete;

    // The open flow (startUp: the first, from the main window's start
    // message). Answers 1 when a session is open, 0 when the user gave up.
    int Open(int startUp);
    uiDatabaseSession* GetSession() const { return session_.get(); }
    // 0 while Open runs.
    int IsOpenFinished() const { return open_finished_; }

    // The number of selectable databases found (one found becomes the
    // selection).
    int ScanDrives();
    // The database selection dialog (flag 0: a session is open and shown as
    // the current one); 1 when the user chose, 0 when cancelled.
    int RunSelectionDialog(int flag);
    // Opens the selected databases (one, or a group); 1 when a session is
    // open.
    int OpenSelected();
    // A new database for entry index of the list with the program's fields
    // added (its "!27" taken as the holdings switch); null with message 5436.
    VirtualDatabase_t* OpenMember(DBList_t* list, unsigned index);
    // The entries the command line's names and drive letters stand for
    // become the selection; answers whether there is one.
    int ResolveNamedDatabases();
    // flag 0: 0. Otherwise refreshes the list and answers 1 when that
    // changed the codes of the selectable entries.
    int RefreshIfChanged(int flag);
    // Whether the names (blank-separated patterns) pick out exactly the
    // members of the open session.
    int MatchesOpenDatabases(const char* names);

    // The server session (null when the program has none).
    uiServers* GetServerSession() const { return server_session_.get(); }
    // The connection file's user name and password for the login (false
    // when no connection file named a server). The list's copy of the
    // password is wiped once handed over.
    bool GetConnectionCredentials(std::string& user, std::string& password);

    core_CoreDBList* GetList() const { return list_.get(); }
    DBList_t* GetCoreList() const;
    const std::vector<unsigned>& GetSelected() const { return selected_; }
    void SetSelected(std::vector<unsigned> selected) { selected_ = std::move(selected); }
    int GetRerunHistory() const { return rerun_history_; }
    void SetRerunHistory(int on) { rerun_history_ = on; }
    const uiStartRequest& GetStartRequest() const { return start_; }
    uiMessageSink& Messages() { return *messages_; }

    // A selectable entry: "L32" 1 and an "L07" beginning with neither "#"
    // nor "/".
    static bool IsSelectable(DBList_t* list, unsigned index);

    // Tests of the frame alone: what Open does instead of the open flow
    // (null: the open flow).
    using OpenHook = int (*)(uiDatabaseList& list, int startUp);
    static void SetOpenHookForTests(OpenHook hook);
    // Tests: the drive list goes to the core again at the next construction;
    // no open hook.
    static void ResetForTests();

  private:
    class StartHost;

    void ParseCommandLine();
    DBList_t* MakeCoreList(ConfigObject_t* config);
    HWND StartupStatus() const;
    void ShowStatus(int number);
    void TellSearchHost(uiDatabaseSession* session);
    std::string SelectableCodes();
    core_Database* OpenOne(unsigned index);
    bool SgmlCheck(core_Database* database);

    vxApp* app_;
    int rerun_history_ = 0;
    std::string command_line_;
    uiStartRequest start_;
    std::vector<unsigned> selected_;
    std::unique_ptr<uiDatabaseSession> session_;
    int open_finished_ = 0;
    std::unique_ptr<uiMessageSink> messages_;
    std::unique_ptr<uiServers> server_session_;
    std::unique_ptr<core_CoreDBList> list_;
};
