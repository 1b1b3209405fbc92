// Small dialogs the screens share: the question with buttons left out, the
// language choice, the idle countdown, the list of open databases, and the
// digits-only entry line. Each is run modally (vxDialogWindow::Create) and
// read with GetResult.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXCTLLST.h"
#include "VXBASE/VXDIALOG.h"
#include "core/runtime/kvtypes.h"

class vxIcon;
class vxStaticIcon;
class lhListHandler;

// Tests: called at the end of the WinInit of each of the program's small
// dialogs (the dialog is up and can be looked at and answered).
using uiDialogHook = void (*)(vxDialogWindow* dialog);
void uiSetDialogHookForTests(uiDialogHook hook);
void uiRunDialogHook(vxDialogWindow* dialog);

// A question: the controls listed are disabled, the text and the icon (when
// given) shown; any button but Help (8) ends the dialog with its id.
class uiQuestionDialog : public vxDialogWindow {
  public:
    uiQuestionDialog(vxApp* app, vxWindow* parent, int templateId, std::vector<int> disabled,
                     vxIcon* icon, const char* text, unsigned helpId);
    ~uiQuestionDialog() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    // The controls left out, the text and the icon.
    void InitQuestion();

    std::vector<int> disabled_;
    vxIcon* icon_;  // not owned
    std::string text_;
    bool has_text_;
};

// The language libraries of the program directory in a combo box by the
// name each gives its language; OK (disabled at first) only once another
// language than the current one is chosen.
class uiLanguageDialog : public uiQuestionDialog {
  public:
    uiLanguageDialog(vxApp* app, vxWindow* parent, int templateId, std::vector<int> disabled,
                     vxIcon* icon, const char* text, unsigned helpId);
    // The chosen library's file name (without directory); "" when none.
    const std::string& GetFileName() const { return chosen_; }

    // Tests: the directory searched (empty: the program's).
    static void SetDirectoryForTests(const std::string& directory);

  protected:
    int WinInit(vxEvent& e) override;
    int ComboBoxSel(vxControlEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    struct Entry {
        std::string name;  // the language, in itself
        std::string file;  // the library's file name, whole
    };
    std::vector<Entry> entries_;
    std::string current_;
    std::string chosen_;
    vxDropDownList* combo_ = nullptr;
};

// The idle time-out's countdown: the template's text of control 5889 is the
// format of the seconds left (120 down to 0); a button ends the dialog with
// 1, the end of the countdown with 0.
class uiCountdownDialog : public vxDialogWindow {
  public:
    uiCountdownDialog(vxApp* app, vxWindow* parent, int templateId);
    ~uiCountdownDialog() override;

    // Tests: the millisecond clock (null: GetTickCount).
    using ClockFn = DWORD (*)();
    static void SetClockForTests(ClockFn clock);
    // One second of the countdown (the window timer's; tests call it).
    int Tick();

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int Timer(vxEvent& e) override;

  private:
    DWORD start_ = 0;
    std::string format_;
    vxStaticText* text_ = nullptr;
    int running_ = 0;
};

// The descriptions of the open member databases, one row each.
class uiListDialog : public vxDialogWindow {
  public:
    uiListDialog(vxApp* app, vxWindow* parent, std::vector<std::string> rows);

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    std::vector<std::string> rows_;
    lhListHandler* list_ = nullptr;
};

// An entry line that takes only digits (a beep for anything else).
class uiNumberEdit : public vxSingleLineEdit {
  public:
    uiNumberEdit(vxApp* app, vxDialogWindow* dialog, int id);
    // The entry's value within minimum..maximum, else -1 (with complain set:
    // a beep, the text selected and the focus on the entry).
    long GetValue(int complain, long minimum, long maximum);

  protected:
    int KeyChar(vxKeyEvent& e) override;
};

// The question the core asks when a medium cannot be read: 1 to read again.
i32 uiRetryQuestion(const char* path);
