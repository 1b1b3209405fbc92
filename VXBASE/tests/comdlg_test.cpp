// Common dialogs driven from their hooks under the system's own dialogs,
// their error messages, and the printer.
#include <cstring>
#include <functional>

#include "VXBASE/tests/dlgtest.h"
#include "resources/dialogs_res.h"

using vxtest::AppTest;
using vxtest::BoxWatcher;
using vxtest::ExpectAsserts;
using vxtest::RecWindow;
using vxtest::TempFile;

namespace {

// A common dialog whose hook runs steps; FileOK refuses as often as asked.
template <class Base>
class Hooked : public Base {
  public:
    using Base::Base;
    // Each step message runs one entry, in order, while the modal Create is still running. Fill
    // the list before calling Create; WinInit posts the first message only when there is a step to
    // run.
    std::vector<std::function<void(Hooked*)>> steps;
    // FileOK turns down this many calls before it accepts: with 1, the first call compares 1 > 1
    // and refuses, the second 2 > 1 and accepts.
    int refusals = 0;
    int file_ok_calls = 0;
    std::string name_at_file_ok;
    // The system dialog: the hook dialog's parent when it is a child.
    HWND Frame() const {
        // Buttons such as IDOK belong to the frame and not to a child hook dialog, so steps press
        // them on this window.
        HWND h = this->Handle();
        return (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : h;
    }
    // Posted, not sent, so the current handler returns first. A button press posted by a step is
    // already in the queue ahead of this message, so the next step sees what that press did.
    void Next() { PostMessageA(this->Handle(), vxtest::kStepMessage, 0, 0); }

  protected:
    int WinInit(vxEvent& e) override {
        Base::WinInit(e);
        if (!steps.empty())
            Next();
        return 0;
    }
    vxResult Dispatch(vxEvent& e) override {
        if (e.message == vxtest::kStepMessage) {
            if (next_ < steps.size()) {
                // The step is copied and next_ advanced before the call, so a step that pumps
                // messages and gets here again goes on to the following entry instead of repeating
                // its own.
                auto step = steps[next_++];
                step(this);
                // A step may have ended the dialog. With a null handle PostMessageA would put the
                // message in the thread's own queue, where no dialog would take it.
                if (next_ < steps.size() && this->Handle())
                    Next();
            }
            return vxResult{1, 0};
        }
        return Base::Dispatch(e);
    }

  public:
    // Not marked override, so that the template does not demand a virtual of this name from the
    // font and print dialogs.
    int FileOK(char* name) {
        ++file_ok_calls;
        name_at_file_ok = name;
        return file_ok_calls > refusals;
    }

  private:
    std::size_t next_ = 0;
};

template <class Base>
class Refusing : public Hooked<Base> {
  public:
    using Hooked<Base>::Hooked;
    // Only forwards; the override makes the compiler check that the file dialogs really have a
    // virtual with this signature, so a changed signature fails to build instead of leaving the
    // hook uncalled.
    int FileOK(char* name) override { return Hooked<Base>::FileOK(name); }
};

using OpenScript = Refusing<vxOpenDialog>;
using SaveScript = Refusing<vxSaveAsDialog>;
using FontScript = Hooked<vxFontDialog>;
using PrintScript = Hooked<vxPrintSetupDialog>;

class CommonDialogs : public AppTest {
  protected:
    RecWindow* NewFrame() {
        auto* w = new RecWindow(app);
        EXPECT_TRUE(w->Create());
        return w;
    }
    // The press is only queued: the calling step finishes before the dialog acts on it, and IDOK
    // or IDCANCEL may then close the dialog.
    static void Press(HWND dialog, int id) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
};

TEST_F(CommonDialogs, ErrorCodesNameTheirMessages) {
    // Besides known codes the table holds 12, 0x100C and 0x4001, which have no message and must
    // answer 0 just as "no error" does.
    struct Case {
        DWORD code;
        int message;
    } cases[] = {{0, 0},
                 {0xFFFF, IDS_VX_CDERR_DIALOGFAILURE},
                 {1, IDS_VX_CDERR_STRUCTSIZE},
                 {12, 0},
                 {0x1001, IDS_VX_PDERR_SETUPFAILURE},
                 {0x100B, IDS_VX_PDERR_PRINTERNOTFOUND},
                 {0x100C, 0},
                 {0x2001, IDS_VX_CFERR_NOFONTS},
                 {0x3002, IDS_VX_FNERR_INVALIDFILENAME},
                 {0x3003, IDS_VX_FNERR_BUFFERTOOSMALL},
                 {0x4001, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.message, vxCommonDialog::MessageOf(c.code)) << c.code;
    char text[256];
    // Relies on the message ids being consecutive; LoadStringA answers 0 for an id without a
    // string, so a gap in the run fails here.
    for (int id = IDS_VX_CDERR_DIALOGFAILURE; id <= IDS_VX_FNERR_BUFFERTOOSMALL; ++id)
        EXPECT_GT(LoadStringA(app->ResHandle(), static_cast<UINT>(id), text, sizeof text), 0) << id;
}

// The open dialog with a custom template: its caption becomes the dialog's;
// a refused name keeps the dialog open; the accepted one is kept whole.
TEST_F(CommonDialogs, OpenDialogAsksFileOkAndKeepsTheName) {
    RecWindow* frame = NewFrame();
    TempFile file("vxbase_open_test.txt", "x");
    // The filter is a list of name and pattern pairs ended by an empty string; the literal's own
    // closing null supplies that second null.
    auto* d = new OpenScript(app, frame, file.path.c_str(), "txt", "Text\0*.txt\0All\0*.*\0",
                             "Title", IDD_VX_FILEHOOK, 0);
    d->refusals = 1;
    bool stayedOpen = false;
    d->steps = {[&](auto* self) {
                    char caption[64] = "";
                    GetWindowTextA(self->Frame(), caption, sizeof caption);
                    EXPECT_STREQ("Open a test file", caption);
                    Press(self->Frame(), IDOK);
                },
                [&](auto* self) {
                    // Runs after the first OK was handled. One FileOK call with the frame still
                    // there shows that the refusal kept the dialog open; the second OK is then
                    // accepted.
                    stayedOpen = IsWindow(self->Frame()) && self->file_ok_calls == 1;
                    Press(self->Frame(), IDOK);
                }};
    EXPECT_EQ(1, d->Create());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(2, d->file_ok_calls);
    // Compared without case because the system dialog may spell the path differently; the next
    // check wants exactly the text FileOK was given.
    EXPECT_EQ(0, lstrcmpiA(file.path.c_str(), d->GetFileName())) << d->GetFileName();
    EXPECT_EQ(d->name_at_file_ok, d->GetFileName());
    EXPECT_EQ(0, d->GetErrorCode());
    EXPECT_EQ(nullptr, d->Handle());
    delete d;

    // Cancelled: 0 with no error.
    d = new OpenScript(app, frame, "", nullptr, nullptr, nullptr, 0, 0);
    d->steps = {[&](auto* self) { Press(self->Frame(), IDCANCEL); }};
    EXPECT_EQ(0, d->Create());
    EXPECT_EQ(0, d->GetErrorCode());
    EXPECT_EQ(0u, d->GetExtendedError());
    delete d;
    delete frame;
}

// Names longer than the old 128-byte buffer go in and come out whole.
TEST_F(CommonDialogs, SaveAsTakesLongPaths) {
    RecWindow* frame = NewFrame();
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    // The process id keeps parallel runs apart. The fixed parts alone give 7 + 1 + 150 + 8 = 166
    // characters with the file name, well over 128.
    std::string dir = std::string(temp) + "vxbase_" + std::to_string(GetCurrentProcessId()) + "_" +
                      std::string(150, 'd');
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string path = dir + "\\out.txt";
    ASSERT_GT(path.size(), 160u);
    auto* d =
        new SaveScript(app, frame, path.c_str(), "txt", "Text\0*.txt\0All\0*.*\0", "Save", 0, 0, 0);
    d->steps = {[&](auto* self) { Press(self->Frame(), IDOK); }};
    EXPECT_EQ(1, d->Create());
    EXPECT_EQ(0, lstrcmpiA(path.c_str(), d->GetFileName())) << d->GetFileName();
    // Filter indexes start at 1, so this is the "Text" pair.
    EXPECT_EQ(1, d->GetFileFilter());
    delete d;
    // Works only on an empty directory, which holds here because the dialog yields a name and
    // writes no file.
    RemoveDirectoryA(dir.c_str());
    delete frame;
}

// Without a valid printer only screen fonts are offered; the chosen size
// comes back in points.
TEST_F(CommonDialogs, FontDialogForAnInvalidPrinter) {
    RecWindow* frame = NewFrame();
    char form[] = "Arial,12,0,0,0,400,0,0,0,0,0,0,0,0";
    vxFont font(form);
    auto* d = new FontScript(app, frame, &font, 0, 1, 0, vxPrinter(nullptr), 0, 0);
    const DWORD flags = d->GetRecord().Flags;
    // CF_BOTH is the screen and printer bits together, so equality also proves that the printer
    // bit is off.
    EXPECT_EQ(static_cast<DWORD>(CF_SCREENFONTS), flags & CF_BOTH);
    EXPECT_NE(0u, flags & CF_INITTOLOGFONTSTRUCT);
    d->steps = {[&](auto* self) { Press(self->Frame(), IDOK); }};
    EXPECT_EQ(1, d->Create());
    // iPointSize counts tenths of a point: 120 gives 12, and the font's lfHeight is then expected
    // to be -12.
    int points = d->GetRecord().iPointSize / 10;
    EXPECT_GT(points, 0);
    EXPECT_EQ(-points, d->GetFont(0).LogFont().lfHeight);
    EXPECT_EQ(0, d->GetErrorCode());
    delete d;
    delete frame;
}

// Wine has no printer by default: print setup tells the user so and ends
// as cancelled (or fails with a printer message); when a printer exists, the
// dialog is cancelled from its hook.
TEST_F(CommonDialogs, PrintSetupWithoutPrinters) {
    RecWindow* frame = NewFrame();
    vxPrinter none(nullptr);
    auto* d = new PrintScript(app, frame, &none, 0, 0);
    EXPECT_EQ(nullptr, d->GetRecord().hDevNames) << "an invalid printer seeds nothing";
    const DWORD flags = d->GetRecord().Flags;
    EXPECT_EQ(static_cast<DWORD>(PD_ENABLESETUPHOOK | PD_PRINTSETUP), flags);
    d->steps = {[&](auto* self) { Press(self->Frame(), IDCANCEL); }};
    // Set up before Create, because without printers the system shows its own modal box inside
    // that call.
    BoxWatcher systemBoxes;
    EXPECT_EQ(0, d->Create());
    int message = d->GetErrorCode();
    // The outcome depends on the machine: a plain cancel leaves 0, a missing printer may leave
    // either of the two messages.
    EXPECT_TRUE(message == 0 || message == IDS_VX_PDERR_NODEVICES ||
                message == IDS_VX_PDERR_NODEFAULTPRN)
        << message;
    EXPECT_FALSE(d->GetPrinter().IsValid());
    delete d;
    delete frame;
}

// A printer made from a dialog's result: names, device mode, deep copies.
TEST_F(CommonDialogs, PrinterValuesAndErrors) {
    vxPrinter system;
    if (!system.IsValid()) {
        EXPECT_STREQ("", system.Driver()) << "no driver library is probed by name";
        // Collects the asserts of the two calls below: GetDC reports "isvalid", then DestroyDC
        // "hdc".
        ExpectAsserts guard;
        EXPECT_EQ(nullptr, system.GetDC());
        system.DestroyDC();
        EXPECT_EQ((std::vector<std::string>{"isvalid", "hdc"}), guard.texts_);
    }
    EXPECT_EQ(nullptr, vxPrinter(nullptr).CreateDevMode());

    // A record as a printer dialog returns it.
    const char* names[] = {"NoSuchDriver", "No Such Printer", "LPT9:"};
    // The names with their nulls take 13, 16 and 6 bytes after the 8-byte header, 43 in all, which
    // puts them at offsets 8, 21 and 37.
    std::size_t size = sizeof(DEVNAMES) + 13 + 16 + 6;
    HGLOBAL devnames = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* dn = static_cast<DEVNAMES*>(GlobalLock(devnames));
    dn->wDriverOffset = sizeof(DEVNAMES);
    dn->wDeviceOffset = static_cast<WORD>(dn->wDriverOffset + 13);
    dn->wOutputOffset = static_cast<WORD>(dn->wDeviceOffset + 16);
    std::strcpy(reinterpret_cast<char*>(dn) + dn->wDriverOffset, names[0]);
    std::strcpy(reinterpret_cast<char*>(dn) + dn->wDeviceOffset, names[1]);
    std::strcpy(reinterpret_cast<char*>(dn) + dn->wOutputOffset, names[2]);
    GlobalUnlock(devnames);
    HGLOBAL devmode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    static_cast<DEVMODEA*>(GlobalLock(devmode))->dmSize = sizeof(DEVMODEA);
    GlobalUnlock(devmode);
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hDevNames = devnames;
    pd.hDevMode = devmode;
    vxPrinter printer(&pd);
    // Freed before any check, so everything read from the printer below must come from its own
    // copies.
    GlobalFree(devnames);
    GlobalFree(devmode);
    ASSERT_TRUE(printer.IsValid());
    EXPECT_STREQ("NoSuchDriver", printer.Driver());
    EXPECT_STREQ("No Such Printer", printer.Device());
    EXPECT_STREQ("LPT9:", printer.Port());
    // The caller owns the returned global memory, here and for CreateDevMode, and frees it after
    // unlocking.
    HGLOBAL made = printer.CreateDevNames();
    auto* m = static_cast<DEVNAMES*>(GlobalLock(made));
    EXPECT_EQ(8, m->wDriverOffset);
    EXPECT_EQ(8 + 13, m->wDeviceOffset);
    EXPECT_EQ(8 + 13 + 16, m->wOutputOffset);
    EXPECT_STREQ("No Such Printer", reinterpret_cast<char*>(m) + m->wDeviceOffset);
    GlobalUnlock(made);
    GlobalFree(made);
    HGLOBAL mode = printer.CreateDevMode();
    ASSERT_NE(nullptr, mode);
    EXPECT_EQ(sizeof(DEVMODEA), static_cast<DEVMODEA*>(GlobalLock(mode))->dmSize);
    GlobalUnlock(mode);
    GlobalFree(mode);
    vxPrinter copy(printer);
    EXPECT_STREQ(printer.Device(), copy.Device());
    EXPECT_TRUE(copy.IsValid());
    // Self-assignment must not release the data it is about to copy.
    copy = copy;
    EXPECT_TRUE(copy.IsValid());
    // No such driver: the user is told, and no DC is answered.
    {
        BoxWatcher boxes;
        EXPECT_EQ(nullptr, copy.GetDC());
        // Has to be an ASSERT, since boxes[0] is read next and would not exist in an empty list.
        ASSERT_EQ(1u, boxes.boxes.size());
        EXPECT_EQ(0u,
                  boxes.boxes[0].find("Print error|Could not create Device Context for printer"));
        EXPECT_NE(std::string::npos, boxes.boxes[0].find("device  = No Such Printer"));
    }
    // The application keeps a copy and gives copies.
    app->ChangePrinter(printer);
    vxPrinter fromApp = app->GetPrinter();
    EXPECT_TRUE(fromApp.IsValid());
    EXPECT_STREQ("No Such Printer", fromApp.Device());
}

}  // namespace
