/*
 * Runs the program as a separate process and drives its windows from outside, by window handles
 * and posted messages. RunChild holds the loop: each pass collects output, finds the child's
 * visible windows anew, and hands each dialog to the caller's answer once. RunSteps sits on top of
 * it and plays a list of actions through the close_when callback, which RunChild consults only
 * while a frame shows and no dialog does. The copying helpers prepare a directory to run from, and
 * the dialog helpers serve as building blocks for answers.
 */
#include "app/tests/childrun.h"

#include <filesystem>
#include <map>

#include "app/tests/apptest.h"

namespace apptest {

namespace {

// Text past 1023 characters is cut off; a window without text gives "".
std::string WindowText(HWND window) {
    char text[1024] = "";
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

// param points to the std::string that collects the texts. They are joined without a separator, in
// enumeration order, so "Save" and "changes?" become "Savechanges?".
BOOL CALLBACK CollectStatics(HWND child, LPARAM param) {
    char cls[32] = "";
    ::GetClassNameA(child, cls, sizeof cls);
    std::string text = WindowText(child);
    if (lstrcmpiA(cls, "Static") == 0 && !text.empty())
        *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
}

// Carries the search through EnumWindows: process is set by the caller, the rest is filled by
// FindWindows. frame stays null while the child shows no main window.
struct Found {
    DWORD process;
    std::vector<HWND> dialogs;
    HWND frame = nullptr;
};

BOOL CALLBACK FindWindows(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // Returning TRUE keeps the enumeration going; FALSE would end it at the first foreign or
    // hidden window.
    if (process != found->process || !::IsWindowVisible(window))
        return TRUE;
    char cls[32] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) == "#32770")
        found->dialogs.push_back(window);
    else if (std::string(cls) == "vxTopWindow")
        found->frame = window;
    return TRUE;
}

// Fills all but the frame, which RunChild adds. number stays empty for a dialog without control
// 5810, and AnswerBoxOrFile relies on that to tell the program's message boxes from other dialogs.
ChildDialog Describe(HWND window) {
    ChildDialog d;
    d.window = window;
    d.caption = WindowText(window);
    if (HWND number = ::GetDlgItem(window, 5810))
        d.number = WindowText(number);
    if (HWND text = ::GetDlgItem(window, 5777))
        d.text = WindowText(text);
    else
        ::EnumChildWindows(window, CollectStatics, reinterpret_cast<LPARAM>(&d.text));
    return d;
}

// What the child wrote so far.
void Drain(HANDLE pipe, std::string& output) {
    DWORD waiting = 0;
    // Peeking first keeps ReadFile from blocking the polling loop while the child is silent.
    while (::PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buffer[512];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0)
            return;
        output.append(buffer, got);
    }
}

}  // namespace

// Posted, not sent, so the caller does not wait for whatever the click sets off in the child, such
// as another modal dialog.
void PressButton(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// dir must end with a backslash, as names are appended directly. Without withLanguage, DLLs whose
// names begin with KVR_ are left out; files already in dir are overwritten.
std::string CopyProgramTo(const std::string& dir, bool withLanguage) {
    for (const auto& entry : std::filesystem::directory_iterator(ExeDir())) {
        std::string name = entry.path().filename().string();
        const bool language = name.rfind("KVR_", 0) == 0;
        if ((entry.path().extension() == ".dll" && (withLanguage || !language)) ||
            name == "Lorvanex.exe")
            ::CopyFileA(entry.path().string().c_str(), (dir + name).c_str(), FALSE);
    }
    return dir + "Lorvanex.exe";
}

std::string InstallProgram(const std::string& dir) {
    const std::string exe = CopyProgramTo(dir);
    std::filesystem::create_directories(dir + "OVERRIDE");
    volbuild::WriteFile(dir + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
    return exe;
}

std::string DialogsSeen(const std::vector<ChildDialog>& dialogs) {
    std::string seen;
    for (const ChildDialog& d : dialogs)
        seen += "[" + d.caption + "|" + d.number + "|" + d.text + "]";
    return seen;
}

ChildResult RunChild(const ChildOptions& options) {
    ChildResult run;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (options.capture_output) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // Both ends are created inheritable; the read end is then taken back, so that the child
        // receives only the write end.
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return run;
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    // The quotes keep a path with spaces together as the first argument.
    std::string commandLine = "\"" + options.exe + "\"";
    if (!options.arguments.empty())
        commandLine += " " + options.arguments;
    // The child starts in its own directory: "C:\t\Lorvanex.exe" gives "C:\t\".
    std::string directory = options.exe.substr(0, options.exe.find_last_of('\\') + 1);
    run.started = ::CreateProcessA(options.exe.c_str(), commandLine.data(), nullptr, nullptr,
                                   options.capture_output ? TRUE : FALSE, 0, nullptr,
                                   directory.c_str(), &startup, &process) != 0;
    // Must be closed here: while this process held a write end, the final read loop would never
    // see the end of the pipe.
    if (writeEnd)
        ::CloseHandle(writeEnd);
    if (!run.started) {
        if (readEnd)
            ::CloseHandle(readEnd);
        return run;
    }
    // A window missing here is new, false means seen in one pass, true means answered. A dialog is
    // thus described and answered in the second pass that finds it, and not again.
    std::map<HWND, bool> answered;
    const ULONGLONG giveUp = ::GetTickCount64() + options.give_up_ms;
    for (;;) {
        // Wakes on the child's exit, on a message for this thread, or after 100 ms, so the windows
        // are polled even when nothing happens.
        DWORD woke = ::MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) {
            run.finished = true;
            break;
        }
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (readEnd)
            Drain(readEnd, run.output);
        Found found{process.dwProcessId, {}};
        ::EnumWindows(FindWindows, reinterpret_cast<LPARAM>(&found));
        // A frame that goes away between the enumeration and the read answers
        // an empty text: keep the caption the window last showed.
        if (found.frame) {
            std::string caption = WindowText(found.frame);
            if (!caption.empty())
                run.caption = caption;
        }
        // The close request is posted once at most, and not while a dialog is up.
        if (found.dialogs.empty() && found.frame && !run.closed && options.close_when &&
            options.close_when(run.caption)) {
            run.closed = true;
            ::PostMessageA(found.frame, WM_CLOSE, 0, 0);
        }
        if (options.poll)
            options.poll(found.dialogs);
        for (HWND window : found.dialogs) {
            auto seen = answered.find(window);
            if (seen == answered.end()) {
                answered[window] = false;
                continue;
            }
            if (seen->second)
                continue;
            seen->second = true;
            ChildDialog dialog = Describe(window);
            dialog.frame = found.frame;
            // The database title dialog follows every open, sooner or later
            // than the test's own steps: answered, but kept out of the list
            // the tests count.
            if (!IsTitleDialog(window))
                run.dialogs.push_back(dialog);
            if (options.answer)
                options.answer(dialog);
            else
                PressButton(window, IDOK);
        }
        // A child out of time ends with exit code 999 and finished not set. The wait lets it die
        // before its remaining output and exit code are read.
        if (::GetTickCount64() > giveUp) {
            ::TerminateProcess(process.hProcess, 999);
            ::WaitForSingleObject(process.hProcess, 10000);
            break;
        }
    }
    if (readEnd) {
        // Collects what was written after the last Drain; ReadFile fails once the last write end
        // is closed.
        for (;;) {
            char buffer[512];
            DWORD got = 0;
            if (!::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) || got == 0)
                break;
            run.output.append(buffer, got);
        }
        ::CloseHandle(readEnd);
    }
    ::GetExitCodeProcess(process.hProcess, &run.exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

namespace {
// The name field of the system's file dialog (an edit or a combo box).
constexpr int kFileNameCombo = 0x47c;
constexpr int kFileNameEdit = 0x480;
}  // namespace

bool IsTitleDialog(HWND dialog) {
    constexpr int kTitlePage = 5883;
    return ::GetDlgItem(dialog, kTitlePage) != nullptr;
}

bool IsFileDialog(HWND dialog) {
    return ::GetDlgItem(dialog, kFileNameCombo) || ::GetDlgItem(dialog, kFileNameEdit);
}

void ChooseFile(HWND dialog, const std::string& file) {
    for (int id : {kFileNameCombo, kFileNameEdit})
        if (HWND name = ::GetDlgItem(dialog, id))
            ::SetWindowTextA(name, file.c_str());
    ::PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

// Meant for an answer callback: false means nothing was pressed, and the caller must deal with the
// dialog itself. A numbered box is recorded as number, space, text, such as "12 Not found".
bool AnswerBoxOrFile(const ChildDialog& d, std::vector<std::string>& boxes,
                     const std::string& file) {
    if (!d.number.empty()) {
        boxes.push_back(d.number + " " + d.text);
        PressButton(d.window, IDOK);
        return true;
    }
    if (IsFileDialog(d.window)) {
        ChooseFile(d.window, file);
        return true;
    }
    return false;
}

// Replaces any close_when in the options. done receives the number of steps acted, fewer than
// steps.size() if the child ended early.
ChildResult RunSteps(ChildOptions options, const std::vector<Step>& steps, std::size_t& done,
                     int control) {
    std::size_t next = 0;
    ULONGLONG since = 0;
    // Each call acts on one step at most; the call after the last step returns true, which closes
    // the frame.
    options.close_when = [&](const std::string&) {
        HWND frame = ::FindWindowA("vxTopWindow", nullptr);
        if (!frame || (control != 0 && !Control(frame, control)))
            return false;
        const ULONGLONG now = ::GetTickCount64();
        // The clock starts when the frame, and the control if one is asked for, is first found.
        if (since == 0)
            since = now;
        if (next >= steps.size())
            return true;
        // A step that never gets ready is acted on anyway after 30 seconds: with since at 5000,
        // from 35000 on.
        if (!steps[next].ready(frame) && now - since < 30000)
            return false;
        steps[next].act(frame);
        ++next;
        since = now;
        return false;
    };
    ChildResult run = RunChild(options);
    done = next;
    return run;
}

}  // namespace apptest
