// The application object of Lorvanex: builds the program's lasting objects
// in order (and again, in place, on message 1026), keeps the memory reserve,
// pre-processes the message loop's messages and marks idle time, and takes
// everything down in order at the end. The pump that keeps the windows
// alive while the core works (IdlePump) lives here too.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "VXBASE/VXAPP.h"
#include "app/logic/cmdbus.h"

class ceReserve;
using uiReserve = ceReserve;
class uiSettings;
class uiSearchHistory;
class uiAppSearchHost;
class uiDatabaseList;
class uiDatabaseSession;
class uiDdeServer;

// Private messages of the program's main window and thread.
constexpr UINT kMsgStart = WM_USER + 1;    // 1025: start-up dialog and open flow
constexpr UINT kMsgRestart = WM_USER + 2;  // 1026: new session or language change

class uiApp : public vxApp {
  public:
    uiApp(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
    // Deletes, in order: the memory reserve, the main window, the search
    // history, the command bus, the settings, the database list and the
    // DDE server.
    ~uiApp() override;

    // In order: the volume table's override directory and file handles, the
    // settings object, the server client's configuration, the reading of
    // the settings, the search history, the command bus, the database list
    // and the DDE server.
    void InitInstance() override;
    // The main window of the program, the holdings module, and message
    // 1025 posted to start the start-up dialog and the open flow.
    vxTopWindow* MakeMainWindow() override;
    // Marks idle time and clears a reported out-of-memory state.
    void IdleAction() override;
    // Message 1026 rebuilds the program (Reinitialise); every message but
    // WM_TIMER ends idle time; then the window library's pre-processing.
    int ProcessMsg(MSG* msg) override;

    // The owned objects (null while they are not built).
    uiCommandBus* GetCommandBus() const { return bus_.get(); }
    uiSettings* GetSettings() const { return settings_.get(); }
    uiDatabaseList* GetDatabaseList() const { return database_list_; }
    uiSearchHistory* GetSearchHistory() const { return search_history_; }
    // What the history model and the session's runner reach of the program
    // (the session sets its database there).
    uiAppSearchHost* GetSearchHost() const { return search_host_.get(); }
    // The DDE service other programs drive the program through.
    uiDdeServer* GetDdeServer() const { return dde_server_; }
    // The open database session (null while none is open).
    uiDatabaseSession* GetSession() const;

    // The file name of the language library to load at the next
    // re-initialisation (in the program directory unless it is a path).
    void SetLanguageLibrary(const char* name);
    const std::string& GetPendingLanguage() const { return pending_language_; }
    // Rebuilds the main window, the search history, the command bus, the
    // settings, the database list and the DDE server in place (a new
    // session or another language); the application object, the
    // environment, the core, the volume override directory and the server
    // client's configuration stay.
    void Reinitialise();

    // The pump's mode while a long operation runs: yield (1: let other
    // programs run between messages) and the range of message numbers it
    // serves; (0, 0xFFFFFFFF, 0xFFFFFFFF) serves none.
    void SetPumpFilter(int yield, unsigned first, unsigned last);
    int GetPumpYield() const { return yield_; }
    unsigned GetPumpFirst() const { return first_; }
    unsigned GetPumpLast() const { return last_; }

    // Set by the idle action, cleared by every message other than WM_TIMER.
    int IsIdle() const { return idle_; }
    uiReserve* GetReserve() const { return reserve_; }

    // The core path handle that names the directory (a drive path or a
    // network path) to NativeFSSetOverrideDirectory; null for a path that
    // names neither.
    static void* OverrideDirectoryHandle(const char* path);

  protected:
    // The settings object made and read, then the search history model and
    // the command bus over it, the database list and the DDE server (steps
    // 2, 4-8 of InitInstance; the rebuild of Reinitialise).
    void BuildObjects(bool withCommandLine);
    // Takes the lasting objects down in the order of the shut-down.
    void DeleteObjects();
    // Takes the main window down (its destructor writes the window state).
    void DeleteMainWindow();

  private:
    class BusHost;

    int yield_ = 0;
    unsigned first_ = 0xFFFFFFFFu;
    unsigned last_ = 0xFFFFFFFFu;
    int idle_ = 0;
    uiReserve* reserve_ = nullptr;
    std::unique_ptr<BusHost> bus_host_;
    std::unique_ptr<uiCommandBus> bus_;
    std::unique_ptr<uiSettings> settings_;
    uiDatabaseList* database_list_ = nullptr;
    std::unique_ptr<uiAppSearchHost> search_host_;
    uiSearchHistory* search_history_ = nullptr;
    uiDdeServer* dde_server_ = nullptr;
    std::string pending_language_;
};

// The application object's settings and command bus (null before it
// exists).
uiSettings* TheSettings();
uiCommandBus* TheBus();
// Whether a finished search and an index lookup show their records at once
// (the settings' switch of menu item IDM_SHOW_RECORDS_AT_ONCE; on without settings).
bool ShowsRecordsAtOnce();

// Pumps messages while the core works (called through the environment's
// idle hook). Outside a long operation it serves only the idle time-out
// program's timers; during one it serves every message except input to a
// disabled window.
void IdlePump();

// Tests: forgets the cached look-up of the idle time-out program's window.
void IdlePumpResetForTests();
