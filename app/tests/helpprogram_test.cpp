// Help in the real program: Lorvanex.exe on MINI, with LORVANEX.HLP beside it
// (the build writes it from resources/help/) and MINI carrying a help file
// of its own. Help, Contents opens Wine's help viewer on the contents topic;
// the Help button of the display options dialog on that dialog's topic;
// Help, Field help, MINI on the database's own help file (the volume's
// MINI.HLP, which the database's directory names). The viewer's pictures
// are kept.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/helpwrite/hlpfile.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace helpprogram_test {

constexpr int kEntry = 10003;
constexpr int kHelpButton = 8;
constexpr int kMenuContents = IDM_HELP_CONTENTS;
constexpr int kMenuDisplayOptions = IDM_DISPLAY_OPTIONS;
constexpr int kMenuFirstDatabaseHelp =
    IDM_FIELD_HELP_FIRST;  // Help, Field help: the first database's help
constexpr const char* kViewerClass = "MS_WINHELP";

// The help viewer's window, while it shows.
HWND HelpViewer() {
    HWND viewer = ::FindWindowA(kViewerClass, nullptr);
    return viewer && ::IsWindowVisible(viewer) ? viewer : nullptr;
}

BOOL CALLBACK FindTopicText(HWND child, LPARAM found) {
    char cls[64] = "";
    ::GetClassNameA(child, cls, sizeof cls);
    if (::IsWindowVisible(child) && std::strncmp(cls, "RichEdit", 8) == 0) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

// The text of the topic the viewer shows ("" when none shows).
std::string ViewerText() {
    HWND viewer = HelpViewer();
    HWND text = nullptr;
    if (viewer)
        ::EnumChildWindows(viewer, FindTopicText, reinterpret_cast<LPARAM>(&text));
    if (!text)
        return "";
    char buffer[2048] = "";
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutA(text, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                          SMTO_ABORTIFHUNG, 5000, &answer);
    return buffer;
}

// Whether the viewer shows the topic: its title is the topic's first line.
bool ShowsTopic(const std::string& title) {
    return ViewerText().rfind(title + "\r", 0) == 0 || ViewerText() == title;
}

// Waits (at most 30 seconds) until the viewer shows the topic.
bool WaitForTopic(const std::string& title) {
    for (int i = 0; i < 300 && !ShowsTopic(title); ++i)
        ::Sleep(100);
    return ShowsTopic(title);
}

void KeepPicture(const char* variable, const char* file) {
    HWND viewer = HelpViewer();
    if (!viewer)
        return;
    ::SetForegroundWindow(viewer);
    ::Sleep(500);  // painted
    SaveWindowPicture(viewer, PicturePath(variable, file));
}

void CloseViewers() {
    while (HWND viewer = ::FindWindowA(kViewerClass, nullptr)) {
        ::PostMessageA(viewer, WM_CLOSE, 0, 0);
        for (int i = 0; i < 50 && ::IsWindow(viewer); ++i)
            ::Sleep(100);
        if (::IsWindow(viewer))
            break;
    }
}

class HelpProgramTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        CloseViewers();
        dir_ = TempDir("helpprogram");
        exe_ = InstallProgram(dir_);
        ::CopyFileA((ExeDir() + "LORVANEX.HLP").c_str(), (dir_ + "LORVANEX.HLP").c_str(), FALSE);
        // MINI with its own help file (MINI.HLP on the volume, the
        // directory's help file item).
        volbuild::DatabaseSpec mini = volbuild::MiniSpec();
        helpwrite::HelpSpec help;
        help.title = "Mini Help";
        help.topics.push_back({"Mini database help",
                               {"contents"},
                               {},
                               {"fields"},
                               {{{{"The fields of the mini database.", ""}}}}});
        mini.guides.winHelp = helpwrite::WriteHelpFile(help);
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(mini);
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[CORE]\r\nDRIVES = " + dir_ +
                          "VOLS\\*\r\n");
    }
    void TearDown() override {
        CloseViewers();
        AppTest::TearDown();
    }

    std::string dir_, exe_;
};

TEST_F(HelpProgramTest, MenuDialogAndDatabaseHelpOpenTheirTopics) {
    bool contents = false, dialog = false, database = false, dialogSeen = false;
    std::string shown;
    std::vector<Step> steps = {
        // Help, Contents.
        {Settled([](HWND frame) { return Control(frame, kEntry) != nullptr; }),
         [&](HWND frame) {
             ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuContents, 0), 0);
             contents = WaitForTopic("Lorvanex Help");
             shown = ViewerText();
             KeepPicture("HELP_CONTENTS_SHOT", "help_contents.bmp");
             ::SetForegroundWindow(frame);
             // The display options dialog: its Help button (answered below).
             ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDisplayOptions, 0), 0);
         }},
        // Help, Field help, MINI: the database's help contents.
        {Settled([&](HWND) { return dialogSeen; }),
         [&](HWND frame) {
             ::SetForegroundWindow(frame);
             ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuFirstDatabaseHelp, 0), 0);
             database = WaitForTopic("Mini database help");
             KeepPicture("HELP_DATABASE_SHOT", "help_database.bmp");
         }},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (d.caption != "Display Options") {
            PressButton(d.window, IDOK);
            return;
        }
        // The display options dialog: Help shows its topic, and the
        // dialog stays until cancelled.
        PressButton(d.window, kHelpButton);
        dialog = WaitForTopic("Display options");
        KeepPicture("HELP_DIALOG_SHOT", "help_dialog.bmp");
        PressButton(d.window, IDCANCEL);
        dialogSeen = true;
    };
    std::size_t done = 0;
    ChildResult run = RunSteps(options, steps, done, kEntry);
    std::string dialogs;
    for (const ChildDialog& d : run.dialogs)
        dialogs += "[" + d.caption + " " + d.number + " " + d.text + "] ";
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(steps.size(), done) << dialogs;
    EXPECT_TRUE(contents) << "Help, Contents showed: [" << shown << "]";
    EXPECT_TRUE(dialog) << "the dialog's Help showed: [" << ViewerText() << "] " << dialogs;
    EXPECT_TRUE(database) << "the database's help showed: [" << ViewerText() << "]";
}

}  // namespace helpprogram_test
