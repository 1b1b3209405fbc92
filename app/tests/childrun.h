// The program run as a child process the way a user runs it: its dialogs
// are found as they show, read, and answered by the test's own rule; the
// main window's caption is followed; the run ends when the program ends or
// the test closes it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace apptest {

// A dialog of the child as the test found it.
struct ChildDialog {
    HWND window = nullptr;
    std::string caption;
    std::string number;    // the message number control (5810) of the program's boxes
    std::string text;      // the message text (5777), else the static texts
    HWND frame = nullptr;  // the program's main window, when it shows
};

struct ChildResult {
    bool started = false;
    bool finished = false;
    DWORD exit_code = 0;
    std::vector<ChildDialog> dialogs;  // in the order they showed (no title dialog)
    std::string caption;               // the main window's last caption
    bool closed = false;               // the test closed the main window
    std::string output;                // what the child wrote (with capture_output)
};

struct ChildOptions {
    std::string exe;
    std::string arguments;  // after the program's quoted path
    // Answers a dialog (seen once, one poll after it showed, so that it has
    // painted). Null: OK (button 1).
    std::function<void(const ChildDialog&)> answer;
    // Polled while no dialog is up: true closes the main window (its quit
    // question is answered by the rule above). Null: never.
    std::function<bool(const std::string& caption)> close_when;
    // Polled with the dialogs up (already answered ones included), for a
    // test that acts on a dialog after a box over it went.
    std::function<void(const std::vector<HWND>& dialogs)> poll;
    unsigned give_up_ms = 180000;
    // The child's standard output and error are read into the result.
    bool capture_output = false;
};

ChildResult RunChild(const ChildOptions& options);

// The dialogs as one line for a failure's message: "[caption|number|text]"
// each.
std::string DialogsSeen(const std::vector<ChildDialog>& dialogs);

// One step of a run of the program: it waits for its condition on the main
// window (polled while no dialog is up), then acts.
struct Step {
    std::function<bool(HWND frame)> ready;
    std::function<void(HWND frame)> act;
};

// Runs the program with the options (their close_when is the steps'),
// taking the steps in order once the main window shows (and, with a
// control id, once that control shows in it); the run closes after the last
// step. A step that never becomes ready acts after 30 seconds (and the
// test's checks then fail). done counts the steps that acted.
ChildResult RunSteps(ChildOptions options, const std::vector<Step>& steps, std::size_t& done,
                     int control = 0);

// Whether the dialog is the database title dialog that follows every open
// (it has the title page's display control).
bool IsTitleDialog(HWND dialog);

// Presses a button of a dialog of another process.
void PressButton(HWND dialog, int id);

// Whether the dialog is the system's file dialog (it has the name field,
// an edit or a combo box); ChooseFile types the name into it and presses
// OK.
bool IsFileDialog(HWND dialog);
void ChooseFile(HWND dialog, const std::string& file);
// Answers one of the program's message boxes with OK, keeping "number
// text" in boxes, or a file dialog with the file; false for other dialogs.
bool AnswerBoxOrFile(const ChildDialog& d, std::vector<std::string>& boxes,
                     const std::string& file);

// The program and the libraries beside it (the language libraries only
// when asked for) copied into the directory; answers the copy of the
// program.
std::string CopyProgramTo(const std::string& dir, bool withLanguage = true);

// The program copied into the directory as CopyProgramTo does, with the
// core's resource file in its override directory, ready to run over the
// databases the test gives it; answers the copy of the program.
std::string InstallProgram(const std::string& dir);

}  // namespace apptest
