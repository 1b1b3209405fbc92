/*
 * Provides the fixture and the tools of the application tests: recorded message boxes, dialogs
 * answered through a hook, temporary directories, started applications, rendered print output and
 * readings of windows. AppTest::SetUp resets the process state and then installs the hooks;
 * TearDown resets again, takes the hooks out and removes the directories. Between the two, the
 * hooks and helpers share variables of this unit, such as the recorded boxes, the reply and the
 * current test, so one test at a time can use them. The application starters set the settings path
 * first, then start the environment and the application, and finally make the database list again
 * over the test's own directory.
 */
#include "app/tests/apptest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "VXBASE/VXTOP.h"
#include "VXBASE/VXWINASC.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/dialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/cmdbus.h"
#include "app/program/assemble.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "prim/prim.h"
#include "tools/testsupport/tempdir.h"
#include "tools/testsupport/winpicture.h"
#include "wrap/environment.h"

// Last: its GetPrinter macro would rename the application's GetPrinter in
// what follows (this file's includes and the test files after it in the
// same unit).
#include <winspool.h>
#undef GetPrinter

namespace apptest {

namespace {

std::vector<Box> boxes;
int box_reply = IDOK;
void (*box_action)() = nullptr;

// The box is recorded before the action runs, so the action finds it in Boxes() and a nested box
// comes after it. The reply is read last, so the action can still change it with AnswerBoxesWith.
int RecordBox(const std::string& text, const std::string& caption, unsigned type) {
    boxes.push_back({text, caption, type});
    if (box_action)
        box_action();
    return box_reply;
}

// Null text or caption is recorded as an empty string, since a std::string must not be built from
// a null pointer. The number stored here is what Messages() selects by.
int RecordMessageBox(int kind, unsigned help, int number, const char* text, const char* caption) {
    boxes.push_back({text ? text : "", caption ? caption : "", 0, kind, help, number});
    if (box_action)
        box_action();
    return box_reply;
}

// Set from SetUp to TearDown. TempDir adds its directories to this test's list; one made while
// this is null is not removed by the fixture.
AppTest* current = nullptr;

// Runs at both ends of a test. The process state is reset first, so that what AssembleProgram and
// the open hook install afterwards stays in place.
void ResetEverything() {
    ResetProcessStateForTests();
    uiMessageDialog::SetInitHookForTests(nullptr);
    uiMessageDialog::SetHelpHookForTests(nullptr);
    uiSettings::UseForTests(nullptr, nullptr);
    // The program's parts and output dialogs, as the program's start
    // installs them (a test's own options dialog goes).
    AssembleProgram();
    // The frame's tests run without databases: the open flow only waits for
    // the start-up dialog (the open flow's own tests run the program).
    uiDatabaseList::SetOpenHookForTests([](uiDatabaseList&, int) {
        if (uiCommandBus* bus = TheBus())
            bus->WaitForStartupDialog();
        return 0;
    });
    prHandle::UseMM(0);
}

}  // namespace

std::vector<Box>& Boxes() {
    return boxes;
}
void AnswerBoxesWith(int reply) {
    box_reply = reply;
}
void WhileBoxShown(void (*action)()) {
    box_action = action;
}

// The last backslash is kept, so a file name can be appended directly: for C:\T\app_tests.exe it
// is at index 4 and the first five characters, C:\T\, are returned. With no backslash, npos + 1
// wraps to 0 and the result is empty.
std::string ExeDir() {
    char path[MAX_PATH * 4];
    DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    std::string p(path, n);
    return p.substr(0, p.find_last_of('\\') + 1);
}

// Loaded once, on the first call, and kept for the process. A failed load is kept as null too,
// which SetUp turns into a failure of each test.
HMODULE LanguageLibrary() {
    static HMODULE module = ::LoadLibraryA((ExeDir() + "KVR_ENU.dll").c_str());
    return module;
}

// LoadStringA returns 0 for a missing string, which gives an empty result here.
std::string LibraryString(int id) {
    char text[1024];
    int n = ::LoadStringA(LanguageLibrary(), static_cast<UINT>(id), text, sizeof text);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

// A variable that is set but empty counts as not set, and the picture then goes beside the
// program.
std::string PicturePath(const char* variable, const std::string& name) {
    const char* target = std::getenv(variable);
    return target && *target ? target : ExeDir() + name;
}

bool SaveWindowPicture(HWND window, const std::string& path) {
    return kvtest::WriteWindowPicture(window, path).written;
}

// The result ends in a backslash, which callers rely on when they append file names.
std::string TempDir(const std::string& name) {
    char base[MAX_PATH];
    ::GetTempPathA(sizeof base, base);
    std::string dir = kvtest::UniqueTempDirIn(base, "lvx_" + name).string() + "\\";
    if (current)
        current->dirs_.push_back(dir);
    return dir;
}

// Binary mode keeps "\n" from becoming two characters on Windows. The stream is a temporary, so
// the file is written out and closed when the statement ends.
void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

// A file that cannot be opened reads as empty text; PrintJobDone depends on this while the file
// does not exist yet.
std::string ReadFileText(const std::string& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TiffFixtureDir() {
    return OnDriveZ(std::string(KV_BINARY_DIR) + "/tiff-fixtures/");
}

// Wine's Z: drive normally stands for the Unix root, so /tmp/a.ps becomes Z:\tmp\a.ps.
std::string OnDriveZ(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

namespace {
const char kSpoolerKey[] = "Software\\Wine\\Printing\\Spooler";
}

// An empty result means that no target is set or that it could not be read.
std::string PrintSpoolTarget() {
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    if (::RegGetValueA(HKEY_CURRENT_USER, kSpoolerKey, "LPT1:", RRF_RT_REG_SZ, nullptr, value,
                       &size) != ERROR_SUCCESS)
        return "";
    return value;
}

// The size includes the terminating zero, as REG_SZ data requires.
void SetPrintSpoolTarget(const std::string& target) {
    ::RegSetKeyValueA(HKEY_CURRENT_USER, kSpoolerKey, "LPT1:", REG_SZ, target.c_str(),
                      static_cast<DWORD>(target.size() + 1));
}

bool HasDefaultPrinter() {
    char name[256] = "";
    DWORD size = sizeof name;
    return ::GetDefaultPrinterA(name, &size) != 0;
}

// PostScript output conventionally ends with %%EOF, so finding it shows that the job was written
// to its end and not just begun.
bool PrintJobDone(const std::string& windowsPath) {
    return ReadFileText(windowsPath).find("%%EOF") != std::string::npos;
}

namespace {

// Runs the shell line under Wine's Z: drive and waits (at most a minute) for
// the file it renames into place.
std::string ShellOutput(const std::string& command, const std::string& out) {
    ::DeleteFileA(OnDriveZ(out).c_str());
    // The command writes to a .part file, which is renamed only if the command succeeds, so the
    // awaited name never shows a half-written file. The paths stand in single quotes inside a
    // double-quoted argument and must contain neither kind of quote.
    std::string line =
        "\"Z:\\bin\\sh\" -c \"" + command + " && mv '" + out + ".part' '" + out + "'\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA("Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi))
        return "";
    // The handles are closed without waiting on them; the end of the command is seen by the output
    // file appearing.
    if (pi.hProcess != nullptr) {
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    // 600 tries of 100 ms make the minute. A command that fails never makes the file, so it costs
    // the whole minute and then gives an empty text.
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(OnDriveZ(out)))
            return ReadFileText(OnDriveZ(out));
        ::Sleep(100);
    }
    return "";
}

}  // namespace

// The suffix names the output file, so calls with different suffixes for one document do not
// overwrite each other.
std::string PostScriptText(const std::string& unixPath, const std::string& suffix) {
    const std::string out = unixPath + suffix;
    return ShellOutput("ps2ascii '" + unixPath + "' '" + out + ".part'", out);
}

// At 72 dots per inch one pixel is one point, and pgmraw gives one byte per pixel for the usual
// largest value of 255. The band is the share of the page height, from the top, that is measured.
PageInk PostScriptPageInk(const std::string& unixPath, const std::string& suffix, double band) {
    const std::string out = unixPath + suffix;
    // Every page goes into the one file, one picture after another; the
    // first is read.
    const std::string picture =
        ShellOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile='" + out +
                        ".part' '" + unixPath + "'",
                    out);
    PageInk ink;
    // The header: "P5", width, height and the largest value, each word
    // after blanks or a comment line ("# Image generated by ...").
    std::size_t at = 0;
    // Leaves the position on the blank that follows the word, which is what the start of the
    // pixels is reckoned from. At the end of the data it returns an empty word, which atoi turns
    // into 0.
    auto word = [&]() {
        for (;;) {
            while (at < picture.size() && std::isspace(static_cast<unsigned char>(picture[at])))
                ++at;
            if (at < picture.size() && picture[at] == '#') {
                at = picture.find('\n', at);
                at = at == std::string::npos ? picture.size() : at;
                continue;
            }
            const std::size_t from = at;
            while (at < picture.size() && !std::isspace(static_cast<unsigned char>(picture[at])))
                ++at;
            return picture.substr(from, at - from);
        }
    };
    const std::string magic = word();
    const int width = std::atoi(word().c_str());
    const int height = std::atoi(word().c_str());
    const int most = std::atoi(word().c_str());
    // A missing or broken header, including the empty text of a failed command, leaves the page
    // marked as not rendered.
    if (magic != "P5" || width <= 0 || height <= 0 || most <= 0)
        return ink;
    const std::size_t start = at + 1;  // one blank after the largest value
    // The cast comes before the multiplication, so the product is not computed in int. A picture
    // cut short is refused before its rows are read.
    if (picture.size() < start + static_cast<std::size_t>(width) * height)
        return ink;
    ink.rendered = true;
    // At least one row and at most the whole page: a height of 842 with a band of 0.25 gives 210
    // rows.
    const int rows = std::max(1, std::min(height, static_cast<int>(height * band)));
    long dark = 0;
    for (int y = 0; y < rows; ++y) {
        // Read as unsigned bytes; as signed char, light greys above 127 would be negative and
        // count as dark.
        const unsigned char* row = reinterpret_cast<const unsigned char*>(picture.data() + start) +
                                   static_cast<std::size_t>(y) * width;
        int count = 0, first = -1, last = -1;
        // Dark means below half of the largest value: with 255 the limit is 127, so the values 0
        // to 126 count.
        for (int x = 0; x < width; ++x)
            if (row[x] < most / 2) {
                ++count;
                if (first < 0)
                    first = x;
                last = x;
            }
        dark += count;
        // Rows with one or two dark pixels still add to the dark share but are not taken for inked
        // rows.
        if (count < 3)
            continue;
        ++ink.ink_rows;
        // A solid row spans at least 21 pixels with more than nine tenths of them dark. From pixel
        // 10 to 49 the span is 40, so 37 dark pixels make it solid and 36 do not.
        if (last - first >= 20 && count * 10 > (last - first + 1) * 9)
            ++ink.solid_rows;
    }
    ink.dark = static_cast<double>(dark) / (static_cast<double>(width) * rows);
    return ink;
}

::testing::AssertionResult InkedLikeText(const PageInk& ink) {
    std::ostringstream seen;
    seen << "dark share " << ink.dark << ", " << ink.ink_rows << " inked rows, " << ink.solid_rows
         << " solid";
    // Tested first, so that a failed rendering is not reported as a blank page.
    if (!ink.rendered)
        return ::testing::AssertionFailure() << "the page was not rendered";
    // On a page of 595 by 842 pixels measured whole, the lower limit comes to about 250 dark
    // pixels.
    if (ink.dark < 0.0005 || ink.ink_rows < 10)
        return ::testing::AssertionFailure() << "no text on the page: " << seen.str();
    // Lines of text have gaps between letters, while filled blocks do not. A quarter of solid rows
    // is already too many: 10 among 40 inked rows fails, 9 passes.
    if (ink.dark > 0.06 || ink.solid_rows * 4 >= ink.ink_rows)
        return ::testing::AssertionFailure() << "text on filled blocks: " << seen.str();
    return ::testing::AssertionSuccess() << seen.str();
}

volbuild::DatabaseSpec MiniWithPictures() {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    const std::string fixtures = TiffFixtureDir();
    // The order matters: the titles below name the pictures by number, G0 for the facsimile, G1
    // for the greys and G2 for the colours.
    for (const char* name : {"fax_g4.tif", "grey_lzw.tif", "pal4_lzw.tif"})
        spec.graphics.push_back({volbuild::ToBytes(ReadFileText(fixtures + name)), 1});
    spec.records.push_back({{{"TI", "{G0:facsimile} figure one"}, {"AB", "after the page"}}, {}});
    spec.records.push_back({{{"TI", "{G1:greys} figure two"}}, {}});
    spec.records.push_back({{{"TI", "{G2:colours} figure three"}}, {}});
    // No picture is added here for G9, so this record has a reference without its picture.
    spec.records.push_back({{{"TI", "{G9:lost} figure four"}}, {}});
    return spec;
}

// Writes one line for each record, such as "record MINI = TI=a|AB=b". Values are not escaped, so a
// bar or a line break in one would split it.
std::string MiniServerRecords() {
    std::string records;
    for (const volbuild::RecordSpec& r : volbuild::MiniSpec().records) {
        records += "record MINI = ";
        for (std::size_t i = 0; i < r.values.size(); ++i)
            records += (i ? "|" : "") + r.values[i].first + "=" + r.values[i].second;
        records += "\n";
    }
    return records;
}

// Leaves out the boxes without a message number, which is how those from RecordBox are kept apart.
std::vector<Box> Messages() {
    std::vector<Box> shown;
    for (const Box& b : boxes)
        if (b.number != 0)
            shown.push_back(b);
    return shown;
}

// Meant to be appended to a failure text; each box adds its number and text, as in " [12 text]".
std::string AllBoxes() {
    std::string all;
    for (const Box& b : boxes)
        all += " [" + std::to_string(b.number) + " " + b.text + "]";
    return all;
}

HostApp::HostApp() : vxApp(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_HIDE) {
    SetResHandle(LanguageLibrary());
}

namespace {
// Static storage keeps the pointer handed to the applications valid for as long as they live.
char no_command_line[] = "";
}  // namespace

TestApp::TestApp() : uiApp(::GetModuleHandleA(nullptr), nullptr, no_command_line, SW_SHOWNORMAL) {}

FrameApp::FrameApp(int show) : uiApp(::GetModuleHandleA(nullptr), nullptr, no_command_line, show) {}

// The count is raised before the callback, so on_main gets 1 for the first main window and 2 if it
// is made again.
vxTopWindow* FrameApp::MakeMainWindow() {
    auto* frame = new vxTopWindow(this, nullptr);
    frame->Create();
    ++made;
    if (on_main)
        on_main(made);
    return frame;
}

void StartFrameApp(const std::string& dir, std::unique_ptr<uiEnvironment>& env,
                   std::unique_ptr<FrameApp>& app, int show) {
    // The directory must end in a backslash, as those of TempDir do. The settings path is set
    // before the environment and the application are made, so that both start with the test's
    // settings.
    const std::string ini = dir + "LORVANEX.INI";
    AppUseIniPathForTests(ini);
    env = std::make_unique<uiEnvironment>(ini.c_str(), nullptr, nullptr, 0xFFFFFFFFu);
    env->Start();
    app = std::make_unique<FrameApp>(show);
    app->InitInstance();
    // The core resource comes from the test's override directory: the
    // database list is made again over it.
    NativeFSActivate();
    NativeFSSetOverrideDirectory(uiApp::OverrideDirectoryHandle((dir + "OVERRIDE").c_str()));
    NativeFSDeActivate();
    app->Reinitialise();
}

// Takes the same steps in the same order as StartFrameApp, with a TestApp in place of the
// FrameApp.
void StartProgramApp(const std::string& dir, std::unique_ptr<uiEnvironment>& env,
                     std::unique_ptr<TestApp>& app) {
    const std::string ini = dir + "LORVANEX.INI";
    AppUseIniPathForTests(ini);
    env = std::make_unique<uiEnvironment>(ini.c_str(), nullptr, nullptr, 0xFFFFFFFFu);
    env->Start();
    app = std::make_unique<TestApp>();
    app->InitInstance();
    NativeFSActivate();
    NativeFSSetOverrideDirectory(uiApp::OverrideDirectoryHandle((dir + "OVERRIDE").c_str()));
    NativeFSDeActivate();
    app->Reinitialise();
}

// Opens the database and then connects its session by hand: first the search host, if there is
// one, then the bus. On null the failure has already been reported by OpenDatabase.
uiDatabaseSession* OpenDatabaseSession(uiApp& app, const char* code) {
    uiDatabaseSession* session = OpenDatabase(app, code);
    if (!session)
        return nullptr;
    if (uiAppSearchHost* host = app.GetSearchHost()) {
        host->SetSession(session->GetDatabase(), session->MemberDescriptions());
        host->SetRunner(session->GetSearchRunner());
    }
    if (uiCommandBus* bus = app.GetCommandBus()) {
        bus->SetSession(session);
        bus->SetDatabase(session, 0, 0);
        bus->ShowSearchScreenText(nullptr);
    }
    return session;
}

// Runs until the queue is empty, which includes messages posted while earlier ones are handled.
// Only messages the application did not take itself are translated and dispatched.
void RunWaitingMessages(vxApp& app) {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!app.ProcessMsg(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
}

// ADD_FAILURE marks the test as failed but does not stop it, so callers must check for null. The
// drives are scanned first, because the code is looked up in the list that the scan fills.
uiDatabaseSession* OpenDatabase(uiApp& app, const char* code) {
    uiDatabaseList* list = app.GetDatabaseList();
    if (!list) {
        ADD_FAILURE() << "no database list";
        return nullptr;
    }
    list->ScanDrives();
    DBList_t* core = list->GetCoreList();
    const i32 index = core ? core->Locate(core, code) : -1;
    if (index < 0) {
        ADD_FAILURE() << code << " is not in the database list";
        return nullptr;
    }
    list->SetSelected({static_cast<unsigned>(index)});
    if (list->OpenSelected() != 1) {
        ADD_FAILURE() << code << " did not open:" << AllBoxes();
        return nullptr;
    }
    return list->GetSession();
}

// Posts the notification a button would send and returns before it is handled, so a hook can use
// it on the dialog it was called for.
void Click(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Sends the notification, so the dialog has handled it by the time this returns.
void ClickNow(HWND dialog, int id) {
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Holds up to 511 characters; longer text is cut. A missing control gives an empty string.
std::string ItemText(HWND dialog, int id) {
    char text[512] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Called by RunWhileUp with a dialog that is on screen; SetUp and TearDown clear it.
std::function<void(vxDialogWindow*)> while_up;

// A test sets this to false to receive the title dialog in while_up; otherwise that dialog is
// answered before while_up is asked.
bool press_title_ok = true;

void RunWhileUp(vxDialogWindow* dialog) {
    // Every open shows the database title dialog: OK, unless the test
    // looks at it.
    if (press_title_ok && dialog->GetTemplateId() == kTitleDialogTemplate) {
        Click(dialog->Handle(), IDOK);
        return;
    }
    if (while_up)
        while_up(dialog);
}

namespace {

struct ControlSearch {
    int id;
    HWND found = nullptr;
};

// Hidden controls are passed over, so an id that also occurs in a hidden pane finds the visible
// one. Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindVisibleControl(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<ControlSearch*>(param);
    if (::GetDlgCtrlID(window) == search->id && ::IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// EnumChildWindows also visits children of children, so the control may lie at any depth. A null
// frame or no visible match gives null.
HWND Control(HWND frame, int id) {
    ControlSearch search{id};
    if (frame)
        ::EnumChildWindows(frame, FindVisibleControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string ListBoxRowText(HWND list, int row) {
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
    // LB_ERR is negative. The limit of 500 leaves room for the terminator in the wide buffer, and
    // for two bytes a character in the narrow one.
    if (length < 0 || length > 500)
        return "";
    wchar_t wide[512] = L"";
    if (::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(wide)) <
        0)
        return "";
    char text[1024] = "";
    ::WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

// A row that cannot be read is kept as an empty string, so indexes still match the list box's
// rows.
std::vector<std::string> ListBoxRows(HWND list) {
    std::vector<std::string> rows;
    const int n = list ? static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : 0;
    for (int i = 0; i < n; ++i)
        rows.push_back(ListBoxRowText(list, i));
    return rows;
}

// Returns -1 when no such list is visible, which keeps that apart from 0 for an empty list.
int HistoryListRows(HWND frame) {
    constexpr int kHistoryList = 107;
    HWND list = Control(frame, kHistoryList);
    return list ? static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : -1;
}

// Pixels of the window as the screen shows it in the colour.
WindowPixels ReadWindowPixels(HWND window) {
    // Copies from the screen and not from the window's own context, so anything lying over the
    // window is in the result. On failure the result keeps no pixels.
    WindowPixels out;
    RECT area;
    if (!window || !::GetWindowRect(window, &area))
        return out;
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom, so the first pixel is the top left
    // one. At 32 bits a pixel the rows have no padding and can be read in one pass.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (picture) {
        // The earlier object is selected back at the end, because a bitmap must not be deleted
        // while it is selected in a context.
        HGDIOBJ old = ::SelectObject(memory, picture);
        if (::BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY)) {
            ::GdiFlush();
            // The bits are read only after GdiFlush, since GDI may hold drawing calls back in a
            // batch.
            out.width = width;
            out.height = height;
            out.rgb.resize(static_cast<size_t>(width) * height);
            const auto* pixel = static_cast<const BYTE*>(bits);
            for (unsigned& rgb : out.rgb) {
                // The bytes of a pixel lie in the order blue, green, red and one unused.
                rgb = Rgb(pixel[2], pixel[1], pixel[0]);
                pixel += 4;
            }
        }
        ::SelectObject(memory, old);
        ::DeleteObject(picture);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return out;
}

// Returns -1 if the window could not be read; 0 means it was read and lacks the colour.
int CountPixels(HWND window, BYTE red, BYTE green, BYTE blue) {
    const WindowPixels pixels = ReadWindowPixels(window);
    if (pixels.rgb.empty())
        return -1;
    return static_cast<int>(
        std::count(pixels.rgb.begin(), pixels.rgb.end(), Rgb(red, green, blue)));
}

// The entry is cleared at once, but the characters and the click are only posted: they take
// effect, in that order, when the caller runs the message loop.
void TypeAndRun(HWND frame, const std::string& statement) {
    constexpr int kEntry = 10003, kRunButton = 10004;
    HWND entry = Control(frame, kEntry);
    ::SendMessageA(entry, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    // The cast keeps characters above 127 from being extended to negative key codes.
    for (char c : statement)
        ::PostMessageA(entry, WM_CHAR, static_cast<unsigned char>(c), 1);
    ::PostMessageA(Control(frame, kRunButton), BM_CLICK, 0, 0);
}

// Wraps a condition so that it holds only after being true at each call for a full second. True at
// 5000 ms, false at 5600 and true again from 5700, it is met at 6700 at the earliest.
std::function<bool(HWND)> Settled(std::function<bool(HWND)> condition) {
    // The start time is shared by pointer because a std::function may be copied, and the copies
    // must go on with one count. Zero means that no count is running.
    auto since = std::make_shared<ULONGLONG>(0);
    return [condition, since](HWND frame) {
        if (!condition(frame)) {
            *since = 0;
            return false;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (*since == 0)
            *since = now;
        return now - *since >= 1000;
    };
}

void AppTest::SetUp() {
    current = this;
    std::error_code ec;
    cwd_ = std::filesystem::current_path(ec);
    // The reset comes before the hooks and variables are set, so each test starts from the same
    // state whatever the last one left.
    ResetEverything();
    boxes.clear();
    box_reply = IDOK;
    box_action = nullptr;
    while_up = nullptr;
    press_title_ok = true;
    uiSetDialogHookForTests(RunWhileUp);
    AppSetMessageBoxForTests(RecordBox);
    uiMessageBoxUseForTests(RecordMessageBox);
    ASSERT_NE(nullptr, LanguageLibrary());
}

void AppTest::TearDown() {
    ResetEverything();
    uiSetDialogHookForTests(nullptr);
    while_up = nullptr;
    AppSetMessageBoxForTests(nullptr);
    uiMessageBoxUseForTests(nullptr);
    // The system's file dialogs move the current directory to the folder a
    // file was chosen in: left there, it keeps that folder from being
    // removed and changes what later tests' relative paths name.
    std::error_code moved;
    if (!cwd_.empty())
        std::filesystem::current_path(cwd_, moved);
    for (const std::string& dir : dirs_) {
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not keep the others from being tried.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    dirs_.clear();
    current = nullptr;
}

}  // namespace apptest
