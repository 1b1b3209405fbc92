// The program's environment: the core environment with the program's fatal
// end (a box with the last error, then back to WinMain's trap), its
// assertion end, its idle hook (messages are pumped while the core works)
// and the memory manager's settings from the section MM of the settings
// file.
#pragma once

#include "wrap/environment.h"

class uiEnvironment : public core_Environment {
  public:
    // The caption of the fatal-error box.
    static constexpr const char* kFatalCaption = "Lorvanex Fatal Error - Get Help!";

    uiEnvironment(const char* settingsPath, const char* secondPath, const char* debugName,
                  unsigned idleRate);
    ~uiEnvironment() override;

    // Runs once: shows the last error message and unwinds to the outermost
    // error trap; without a trap the base class ends the process.
    void GrimReaper() override;
    // Reports once: "Assert failed: file %s line %d" as a fatal end (a
    // debugger breakpoint first when the debug level has the bit 2).
    void Assert(const char* file, unsigned line, const char* expression) override;
    // Pumps messages while the application object exists; answers 1.
    int Idle(int force) override;

    // Tests: the once-only flags back to their load state.
    static void ResetForTests();

  protected:
    // The section MM of the settings file, through the window library's
    // checked loader (message 5428 for values out of range).
    void LoadParameters(ConfigObject_t* config, const char* name) override;
    unsigned InitialStreamSize() override;
};
