// The program's message boxes on real dialogs from the language library:
// each kind's template, caption, icon and answers, the Help button, the
// message number in hexadecimal, the check box variant, and the shared
// format buffers.
#include "app/frame/msgbox.h"

#include <functional>
#include <string>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/lorvanex_ids.h"
#include "app/frame/settings.h"
#include "app/tests/apptest.h"
#include "resources/app_res.h"
#include "resources/dialogs_res.h"
#include "resources/help_contexts.h"

using namespace apptest;

namespace msgbox_test {

// What a dialog showed, read when it was initialised; then the buttons of
// `press` are clicked in order.
struct Seen {
    // Stays 0 when no dialog was initialised, which is how the test of an unknown kind sees that
    // nothing came up.
    int template_id = 0;
    std::string caption, text, number;
    HICON icon = nullptr;
    bool help_visible = false;
    bool centred = false;
};
// The hooks are plain functions without a place for data of their own, so they share these three
// variables with the tests. SetUp empties them.
Seen seen;
std::vector<int> press;
std::vector<unsigned> helps;

// Runs while the message box is being initialised: copies what it shows into `seen`, then queues
// the clicks.
void LookAndPress(uiMessageDialog* dialog) {
    HWND h = dialog->Handle();
    seen.template_id = dialog->GetTemplateId();
    char caption[256] = "";
    ::GetWindowTextA(h, caption, sizeof caption);
    seen.caption = caption;
    seen.text = ItemText(h, kMsgCtlText);
    seen.number = ItemText(h, kMsgCtlNumber);
    seen.icon = dialog->GetIcon();
    HWND help = ::GetDlgItem(h, kMsgCtlHelp);
    // Reads the button's own style bit. IsWindowVisible would also ask whether the dialog is
    // visible, and that is not yet so during initialisation.
    seen.help_visible = help && (::GetWindowLongA(help, GWL_STYLE) & WS_VISIBLE);
    RECT r;
    ::GetWindowRect(h, &r);
    int dx = (r.left + r.right) / 2 - ::GetSystemMetrics(SM_CXSCREEN) / 2;
    int dy = (r.top + r.bottom) / 2 - ::GetSystemMetrics(SM_CYSCREEN) / 2;
    // Two pixels either way are allowed, as the halves are rounded: on a screen 1920 wide the
    // middle may lie from 958 to 962.
    seen.centred = dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2;
    // Posted, not sent, so the clicks wait until the dialog runs its message loop, and arrive in
    // the order of `press`.
    for (int id : press)
        ::PostMessageA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, id)));
}

void RecordHelp(vxApp*, unsigned helpId) {
    helps.push_back(helpId);
}

class MessageBoxTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        uiMessageBoxUseForTests(nullptr);  // real dialogs
        // Set again for each test, because the check box test puts TickAndOk in its place.
        uiMessageDialog::SetInitHookForTests(LookAndPress);
        uiMessageDialog::SetHelpHookForTests(RecordHelp);
        seen = Seen{};
        press.clear();
        helps.clear();
    }
    HostApp app;
};

TEST_F(MessageBoxTest, EachKindWithItsTemplateCaptionIconAndAnswers) {
    // `button` is the control pressed, `answer` what the caller gets. The buttons are numbered 1
    // and 2 in different kinds, and the box turns them into answers: button 1 gives 1 for kind 0,
    // 6 (IDYES) for kind 3 and 4 (IDRETRY) for kind 4.
    struct Row {
        int kind;
        int templateId;
        int caption;
        LPCSTR icon;  // null: the program's own
        int button;
        int answer;
    } rows[] = {
        {0, IDD_APP_MSG_OK, IDS_APP_CAPTION_ERROR, IDI_ERROR, 1, 1},
        {1, IDD_APP_MSG_OK, IDS_APP_CAPTION_WARNING, IDI_WARNING, 1, 1},
        {2, IDD_APP_MSG_OK, IDS_APP_CAPTION_PROGRAM, IDI_INFORMATION, 1, 1},
        {3, IDD_APP_MSG_YESNO, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, 1, 6},
        {3, IDD_APP_MSG_YESNO, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, 2, 7},
        {4, IDD_APP_MSG_RETRY, IDS_APP_CAPTION_PROGRAM, IDI_WARNING, 1, 4},
        {4, IDD_APP_MSG_RETRY, IDS_APP_CAPTION_PROGRAM, IDI_WARNING, 2, 2},
        {5, IDD_APP_MSG_YESNO5, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, 2, 7},
        {6, IDD_APP_MSG_OK, IDS_APP_CAPTION_ABOUT, nullptr, 1, 1},
        {7, IDD_APP_MSG_YESNO7, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, 1, 6},
        {8, IDD_APP_MSG_RETRY3, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, 1, 4},
        {8, IDD_APP_MSG_RETRY3, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, 2, 2},
        {8, IDD_APP_MSG_RETRY3, IDS_APP_CAPTION_PROGRAM, IDI_QUESTION, IDC_APP_MSG_THIRD, 18},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " button " + std::to_string(row.button));
        // Without this a box that did not come up would pass with the values of the row before.
        seen = Seen{};
        press = {row.button};
        int answer =
            uiMessageBox(&app, nullptr, row.kind, 0, IDS_APP_CANNOT_MAP, 53L, "\\\\SRV\\X");
        EXPECT_EQ(row.answer, answer);
        EXPECT_EQ(row.templateId, seen.template_id);
        EXPECT_EQ(LibraryString(row.caption), seen.caption);
        // LoadIconA gives the same shared handle for the same icon, so the handles can be
        // compared.
        HICON expected =
            row.icon ? ::LoadIconA(nullptr, row.icon)
                     : ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_LORVANEX));
        EXPECT_EQ(expected, seen.icon);
        // Two failed loads would also be equal, as null.
        EXPECT_NE(nullptr, seen.icon);
        EXPECT_EQ("Error 53: the network share \\\\SRV\\X could not be connected to a drive.",
                  seen.text);
        EXPECT_EQ("156e", seen.number);  // IDS_APP_CANNOT_MAP: lower-case, no prefix
        // The help context passed was 0, and then the button is hidden.
        EXPECT_FALSE(seen.help_visible);
        EXPECT_TRUE(seen.centred);
    }
    // A kind outside 0-8 shows nothing.
    seen = Seen{};
    EXPECT_EQ(0, uiMessageBox(&app, nullptr, 9, 0, IDS_APP_CANNOT_MAP, 1L, "x"));
    EXPECT_EQ(0, seen.template_id);
}

TEST_F(MessageBoxTest, HelpOpensTheHelpContextAndTheDialogStays) {
    // The two Help clicks leave the dialog open; button 2 ends it with 7 (IDNO).
    press = {kMsgCtlHelp, kMsgCtlHelp, 2};
    EXPECT_EQ(7, uiMessageBox(&app, nullptr, 3, HELP_UNMARK, IDS_APP_SETTING_VERSION, 2));
    EXPECT_TRUE(seen.help_visible);
    EXPECT_EQ((std::vector<unsigned>{HELP_UNMARK, HELP_UNMARK}), helps);
    EXPECT_EQ("1558", seen.number);
}

TEST_F(MessageBoxTest, TextsAreCutToTheBuffersAndAMissingMessageIsEmpty) {
    press = {1};
    std::string longName(600, 's');
    uiMessageBox(&app, nullptr, 1, 0, IDS_APP_SECOND_PASSWORD, longName.c_str());
    // One place of the buffer goes to the closing zero, so of the 600 letters just what fits in
    // kMessageSize - 1 remains.
    EXPECT_EQ(kMessageSize - 1, seen.text.size());
    // A number without a message still brings up the box, with an empty text and its number: 31999
    // is 7cff.
    uiMessageBox(&app, nullptr, 2, 0, 31999);
    EXPECT_EQ("", seen.text);
    EXPECT_EQ("7cff", seen.number);
}

TEST_F(MessageBoxTest, ACaptionOfItsOwn) {
    press = {1};
    // The number comes from the message id even though the text is passed ready-made, and the last
    // argument replaces the caption of kind 1.
    uiMessageBoxText(&app, nullptr, 1, 0, IDS_VX_MM_WARNING, "a text", "C:\\LVX\\LORVANEX.INI");
    EXPECT_EQ("C:\\LVX\\LORVANEX.INI", seen.caption);
    EXPECT_EQ("a text", seen.text);
    EXPECT_EQ("1534", seen.number);
}

TEST_F(MessageBoxTest, FormatResourceMessageSharesOneBufferAndTheBoxesAnother) {
    const char* first = FormatResourceMessage(&app, IDS_APP_NO_USER_NAME, "alpha");
    // Copied now, because the next call writes over the buffer that `first` points to.
    std::string firstText = first;
    const char* second = FormatResourceMessage(&app, IDS_APP_NO_USER_NAME, "beta");
    EXPECT_EQ(first, second);
    EXPECT_NE(firstText, second);
    EXPECT_NE(std::string::npos, std::string(second).find("beta"));
    // A text made with it can be an argument of a message box.
    press = {1};
    // `first` reads "beta" by now. The box formats into another buffer, so its argument is not
    // overwritten while it is being read.
    uiMessageBox(&app, nullptr, 2, 0, IDS_APP_NO_USER_NAME, first);
    EXPECT_NE(std::string::npos, seen.text.find("beta"));
}

void TickAndOk(uiMessageDialog* dialog) {
    // Posts no click of its own here, as the test has emptied `press`.
    LookAndPress(dialog);
    // The box is ticked by a sent message, which takes effect at once, before the posted OK is
    // handled.
    HWND box = ::GetDlgItem(dialog->Handle(), kMsgCtlCheck);
    ::SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    ::PostMessageA(dialog->Handle(), WM_COMMAND, MAKEWPARAM(1, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog->Handle(), 1)));
}

TEST_F(MessageBoxTest, TheCheckBoxSwitchesTheMessageOff) {
    std::string dir = TempDir("checkbox");
    AppUseIniPathForTests(dir + "LORVANEX.INI");
    uiSettings settings(&app);
    settings.Read();
    ASSERT_EQ(1, settings.GetAddToSearchMessage());
    {
        press = {1};  // not checked: stays on
        uiCheckMessageBox box(&app, &settings);
        // Returns when the dialog has ended, so the result and the setting can be read straight
        // after.
        box.Create();
        EXPECT_EQ(1, box.GetResult());
        EXPECT_EQ(1, settings.GetAddToSearchMessage());
        // No message id is given for this box, and its number is that of the template: 0x1937 is
        // 6455.
        EXPECT_EQ("1937", seen.number);   // IDD_APP_MSG_CHECK
        EXPECT_FALSE(seen.text.empty());  // the template's own text
        EXPECT_EQ(::LoadIconA(nullptr, IDI_WARNING), seen.icon);
    }
    // Otherwise LookAndPress, called by TickAndOk, would queue a click on OK as well.
    press.clear();
    uiMessageDialog::SetInitHookForTests(TickAndOk);
    uiCheckMessageBox box(&app, &settings);
    box.Create();
    EXPECT_EQ(0, settings.GetAddToSearchMessage());
}

}  // namespace msgbox_test
