// Shared pieces of the program's tests: process-wide state put back around
// every test, the language library beside the test program, message boxes
// recorded instead of shown, temporary directories, the application objects
// the tests run the program's pieces under, clicks into dialogs, and the
// controls of the program's windows as another process finds them (the
// program run as a child is in childrun.h). A helper two test files need
// belongs here, not in a copy.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXAPP.h"
#include "app/frame/uiapp.h"
#include "tools/volbuild/volbuild.h"

class uiEnvironment;
class uiDatabaseSession;
class vxDialogWindow;

namespace apptest {

// One box the program asked for: a system box (its MB_ type, kind -1) or
// one of the program's message boxes (its kind, help id and message number;
// the caption is the one it was given, "" for the kind's own).
struct Box {
    std::string text;
    std::string caption;
    unsigned type;
    int kind = -1;
    unsigned help = 0;
    int number = 0;
};

// The boxes shown since the test began, and the answer the next ones get.
std::vector<Box>& Boxes();
void AnswerBoxesWith(int reply);
// Runs during a box, as the user would act while it is on screen.
void WhileBoxShown(void (*action)());

// The directory of the test program (with its backslash) and the language
// library beside it.
std::string ExeDir();
HMODULE LanguageLibrary();

// The text of string id of the language library.
std::string LibraryString(int id);

// Writes a 24-bit BMP of the window as the screen shows it (tests keep
// pictures of real windows as build artifacts); false when it failed.
bool SaveWindowPicture(HWND window, const std::string& path);
// Where a test keeps its picture: the file the environment variable names
// (the build's test command sets it), else the name beside the test
// program.
std::string PicturePath(const char* variable, const std::string& name);

// A fresh directory for the test (with its backslash), removed at its end.
std::string TempDir(const std::string& name);
void WriteFileText(const std::string& path, const std::string& text);

// Reads a whole file ("" when it cannot be read).
std::string ReadFileText(const std::string& path);

// The TIFF fixtures the Windows build made with the host's netpbm and
// libtiff tools (<build>/tiff-fixtures), as a Windows path with its
// backslash.
std::string TiffFixtureDir();

// A Unix path as Wine's Z: drive shows it.
std::string OnDriveZ(const std::string& unixPath);

// The test printer of the print tests' own prefix (kvtestprinter): the Unix
// file Wine's spooler writes LPT1: jobs to ("" when the prefix has none),
// and the setting changed.
std::string PrintSpoolTarget();
void SetPrintSpoolTarget(const std::string& target);

// The text of a PostScript file (ps2ascii, a Linux program; Wine starts it
// without a process handle to wait on, so its output is renamed into place
// once whole), written beside it with the suffix; "" when it does not come
// within a minute. Readings of one job file for different tests take
// different suffixes, so that a late earlier reading cannot stand for this.
std::string PostScriptText(const std::string& unixPath, const std::string& suffix = ".txt");
// The ink on the first page of a PostScript file, rendered in grey by
// Ghostscript (a Linux program, started as PostScriptText starts ps2ascii)
// at 72 dots an inch. Printed text is glyphs on the paper: a few hundredths
// of the page dark, and in every row that holds ink, gaps between the
// strokes; a run of text drawn over a filled block is a row dark from end
// to end. rendered is false when no picture came within a minute. With a
// band below 1, only that share of the page from its top is read.
struct PageInk {
    bool rendered = false;
    double dark = 0;     // dark share of the whole page
    int ink_rows = 0;    // rows with at least a few dark pixels
    int solid_rows = 0;  // of them, rows dark over nine tenths of their inked width
};
PageInk PostScriptPageInk(const std::string& unixPath, const std::string& suffix = ".pgm",
                          double band = 1.0);
// Whether the ink is that of text printed on the paper: rendered, some
// ink, the page at most 6 hundredths dark and fewer than a quarter of the
// inked rows solid.
::testing::AssertionResult InkedLikeText(const PageInk& ink);
// Whether this Wine prefix has a default printer (the print tests' own has
// kvtestprinter's), and whether a whole job is in the spool file (its
// Windows path).
bool HasDefaultPrinter();
bool PrintJobDone(const std::string& windowsPath);

// MINI with pictures: the fax page (Group 4, 1728 x 2200), the 8-bit grey
// LZW image and the 4-bit palette image of the TIFF fixtures as its
// graphics 0, 1 and 2, and four more records that find with "figure", each
// with a graphic hotlink at the start of its title: to graphics 0, 1, 2
// and to graphic 9, which the database does not hold.
volbuild::DatabaseSpec MiniWithPictures();

// MINI's records as lines of the fake NEB server's script, under the
// server's database id MINI.
std::string MiniServerRecords();

// The program's messages shown (boxes with a number: the system boxes left
// out), and every box as one line for a failure's message.
std::vector<Box> Messages();
std::string AllBoxes();

// An application object over the language library, without main window.
class HostApp : public vxApp {
  public:
    HostApp();
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

// The program's application object, shown normally; the test makes and sets
// its main window.
class TestApp : public uiApp {
  public:
    TestApp();
    using vxApp::SetMainWindow;
};

// The program's application object with a plain frame for its main window;
// on_main hears each frame made (counted from 1).
class FrameApp : public uiApp {
  public:
    explicit FrameApp(int show = SW_HIDE);
    vxTopWindow* MakeMainWindow() override;
    std::function<void(int made)> on_main;
    int made = 0;
};

// The program's objects in this process over dir's LORVANEX.INI, with the
// core's resources from dir's OVERRIDE directory: the environment started,
// the application object initialised and its database list made again over
// the override directory.
void StartFrameApp(const std::string& dir, std::unique_ptr<uiEnvironment>& env,
                   std::unique_ptr<FrameApp>& app, int show = SW_HIDE);

// The same with the program's own main window (made by Reinitialise, shown).
void StartProgramApp(const std::string& dir, std::unique_ptr<uiEnvironment>& env,
                     std::unique_ptr<TestApp>& app);

// Opens the database as the program's open flow does: the session and its
// search runner handed to the search host, the session announced on the
// command bus (command 12) and the search screen shown (made with the first
// session).
uiDatabaseSession* OpenDatabaseSession(uiApp& app, const char* code);

// Runs the messages waiting, through the application's own filter.
void RunWaitingMessages(vxApp& app);

// Opens the database of that code from the application's database list as
// its session; nullptr (with the test failed) when it could not.
uiDatabaseSession* OpenDatabase(uiApp& app, const char* code);

// A button of a dialog of this process clicked: Click posts the click (for
// a dialog whose modal loop is yet to run it), ClickNow sends it (handled
// before it returns).
void Click(HWND dialog, int id);
void ClickNow(HWND dialog, int id);

// The text of a dialog's item.
std::string ItemText(HWND dialog, int id);

// What the test does while a dialog of the program is up: tests that set
// it install RunWhileUp with uiSetDialogHookForTests and clear it after.
// AppTest installs it for every test. The database title dialog (shown
// after every open) is answered OK first unless press_title_ok is cleared.
extern std::function<void(vxDialogWindow*)> while_up;
extern bool press_title_ok;
constexpr int kTitleDialogTemplate = 6433;
void RunWhileUp(vxDialogWindow* dialog);

// The visible control of that id among the window's descendants (found as
// another process finds it); nullptr when none shows.
HWND Control(HWND frame, int id);

// The text of a list box's row and of all its rows as another process reads
// them: wide, since Wine hands an ANSI reader of another process the list's
// wide text unconverted ("" for a row that is not there or too long).
std::string ListBoxRowText(HWND list, int row);
std::vector<std::string> ListBoxRows(HWND list);
// The rows of the search history list of the program's main window (-1 when
// the list does not show).
int HistoryListRows(HWND frame);

// The window as the screen shows it: width × height pixels, row by row from
// the top, each 0x00RRGGBB (empty when it cannot be read).
struct WindowPixels {
    int width = 0, height = 0;
    std::vector<unsigned> rgb;
    unsigned At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};
WindowPixels ReadWindowPixels(HWND window);
constexpr unsigned Rgb(BYTE red, BYTE green, BYTE blue) {
    return (static_cast<unsigned>(red) << 16) | (green << 8) | blue;
}

// Pixels of the window as the screen shows it in the colour (-1 when it
// cannot be read).
int CountPixels(HWND window, BYTE red, BYTE green, BYTE blue);

// The statement typed into the find pane's entry of the program's main
// window (emptied first) and its Run button pressed, posted as a user's
// keys and click.
void TypeAndRun(HWND frame, const std::string& statement);

// A condition on the main window that is true once it has held for a
// second (the program has finished what came with it: records shown, menus
// updated).
std::function<bool(HWND)> Settled(std::function<bool(HWND)> condition);

// Puts back everything the frame and the core keep process-wide, and records
// boxes instead of showing them.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    std::vector<std::string> dirs_;
    std::filesystem::path cwd_;  // the current directory the test started in
    friend std::string TempDir(const std::string& name);
};

}  // namespace apptest
