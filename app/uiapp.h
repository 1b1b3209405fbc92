// The application object of Lorvanex: builds the program's lasting objects
// in order, keeps the memory reserve, pre-processes the message loop's
// messages and marks idle time. The pump that keeps the windows alive while
// the core works (IdlePump) lives here too.
#pragma once

#include <windows.h>

#include "VXBASE/VXAPP.h"

class uiReserve;

class uiApp : public vxApp {
  public:
    uiApp(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
    ~uiApp() override;

    // The volume table's override directory and file handles, then the
    // server client's configuration.
    void InitInstance() override;
    // The main window of the program.
    vxTopWindow* MakeMainWindow() override;
    // Marks idle time and clears a reported out-of-memory state.
    void IdleAction() override;
    // Every message but WM_TIMER ends idle time; then the window library's
    // pre-processing.
    int ProcessMsg(MSG* msg) override;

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

  private:
    int yield_ = 0;
    unsigned first_ = 0xFFFFFFFFu;
    unsigned last_ = 0xFFFFFFFFu;
    int idle_ = 0;
    uiReserve* reserve_ = nullptr;
};

// Pumps messages while the core works (called through the environment's
// idle hook). Outside a long operation it serves only the idle time-out
// program's timers; during one it serves every message except input to a
// disabled window.
void IdlePump();

// Tests: forgets the cached look-up of the idle time-out program's window.
void IdlePumpResetForTests();
