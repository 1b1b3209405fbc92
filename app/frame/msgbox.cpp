/*
 * Builds and runs the program's message boxes: a text from the language library is formatted, put
 * in a dialog and answered by the button pressed. uiMessageBox passes its arguments to
 * uiMessageBoxV, which formats them and calls uiMessageBoxText; that checks the kind and then runs
 * either the test replacement or a uiKindMessageDialog. The base dialog lays out the controls and
 * handles the clicks, asking its virtual methods for caption, icon and answer, which the kind
 * dialog looks up in one table. The two format buffers and the three test hooks are shared by the
 * whole program, so a formatted result lasts only until the next call that uses the same buffer.
 */
#include "app/frame/msgbox.h"

#include <cstdio>
#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXRES.h"
#include "VXBASE/VXTOP.h"
#include "app/frame/lorvanex_ids.h"
#include "app/frame/settings.h"
#include "prim/pralloc.h"

namespace {

// Message numbers of the captions, and the program's own icon.
constexpr int kCaptionError = IDS_APP_CAPTION_ERROR;
constexpr int kCaptionWarning = IDS_APP_CAPTION_WARNING;
constexpr int kCaptionProgram = IDS_APP_CAPTION_PROGRAM;
constexpr int kCaptionAbout = IDS_APP_CAPTION_ABOUT;
constexpr int kProgramIcon = IDI_LORVANEX;
constexpr int kCheckTemplate = IDD_APP_MSG_CHECK;
// Longest caption taken from a message.
constexpr int kCaptionChars = 81;
// WinHelp command: show the topic of a help context.
constexpr unsigned short kHelpContext = 1;

enum IconKind { kIconError, kIconWarning, kIconInformation, kIconQuestion, kIconProgram };

// The nine kinds: template, caption, icon and the answers of buttons 1, 2
// and the third (0: the button is not there or ends nothing).
struct Kind {
    int templateId;
    int caption;
    IconKind icon;
    int first, second, third;
};
// Indexed by the kind number callers pass, so the order of the rows must not change. Kind 8, for
// instance, answers 4, 2 or 18 for its three buttons. The size is fixed by kMessageKinds: raising
// that without adding a row leaves a row of zeros that ValidKind still accepts.
constexpr Kind kKinds[kMessageKinds] = {
    {IDD_APP_MSG_OK, kCaptionError, kIconError, 1, 0, 0},
    {IDD_APP_MSG_OK, kCaptionWarning, kIconWarning, 1, 0, 0},
    {IDD_APP_MSG_OK, kCaptionProgram, kIconInformation, 1, 0, 0},
    {IDD_APP_MSG_YESNO, kCaptionProgram, kIconQuestion, 6, 7, 0},
    {IDD_APP_MSG_RETRY, kCaptionProgram, kIconWarning, 4, 2, 0},
    {IDD_APP_MSG_YESNO5, kCaptionProgram, kIconQuestion, 6, 7, 0},
    {IDD_APP_MSG_OK, kCaptionAbout, kIconProgram, 1, 0, 0},
    {IDD_APP_MSG_YESNO7, kCaptionProgram, kIconQuestion, 6, 7, 0},
    {IDD_APP_MSG_RETRY3, kCaptionProgram, kIconQuestion, 4, 2, 18},
};

bool ValidKind(int kind) {
    return kind >= 0 && kind < kMessageKinds;
}

uiMessageDialog::InitHook init_hook = nullptr;
uiMessageDialog::HelpHook help_hook = nullptr;
// While set, it stands in for the dialog in uiMessageBoxText and its return value becomes the
// answer.
uiMessageBoxFn box_for_tests = nullptr;

// The two shared buffers of formatted messages.
char format_buffer[kMessageSize];
// Separate from format_buffer, so a message box formatted through the va_list form leaves a
// FormatResourceMessage result intact.
char format_buffer_v[kMessageSize];

// Message number of the language library; "" when it lacks it.
std::string LoadMessage(vxApp* app, int number) {
    // Starts empty, so a null app, a number of 0 or less, or a failed load all give "". Longer
    // texts are cut to kMessageSize characters.
    char text[kMessageSize + 1] = "";
    if (app && number > 0)
        ::LoadStringA(app->ResHandle(), static_cast<UINT>(number), text, sizeof text);
    return text;
}

// The control object of a dialog item, bound to its window (null when the
// template lacks the item).
template <class C>
C* BindItem(vxApp* app, vxDialogWindow* dialog, int id) {
    auto* control = new C(app, dialog, id);
    // An object without a window is useless to the dialog, so it is deleted here and callers need
    // only test the pointer for null.
    if (!control->Create()) {
        delete control;
        return nullptr;
    }
    return control;
}

char* CopyText(const char* text) {
    if (!text)
        return nullptr;
    std::size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(prAlloc(n + 1));
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// ---- formatting ----------------------------------------------------------------------

const char* FormatResourceMessage(vxApp* app, int number, ...) {
    va_list args;
    va_start(args, number);
    std::string format = LoadMessage(app, number);
    FormatBounded(format_buffer, sizeof format_buffer, format.c_str(), args);
    va_end(args);
    return format_buffer;
}

// The caller keeps ownership of args and calls va_end; the list is used up here and must not be
// read again.
const char* FormatResourceMessageV(vxApp* app, int number, va_list args) {
    std::string format = LoadMessage(app, number);
    return FormatBounded(format_buffer_v, sizeof format_buffer_v, format.c_str(), args);
}

// ---- the dialog ------------------------------------------------------------------------

uiMessageDialog::uiMessageDialog(vxApp* app, vxWindow* parent, unsigned helpId, int templateId)
    : vxDialogWindow(app, parent, templateId, helpId) {}

uiMessageDialog::~uiMessageDialog() {
    prFree(text_);
}

void uiMessageDialog::SetMessageV(int number, va_list args) {
    SetMessageText(number, FormatResourceMessageV(app_, number, args));
}

// Keeps a private copy, so the caller's buffer may be reused at once. The old copy is freed first,
// so text must not point into it. A null text leaves text_ null, and WinInit then keeps the text
// of the template.
void uiMessageDialog::SetMessageText(int number, const char* text) {
    prFree(text_);
    text_ = CopyText(text);
    number_ = number;
}

// Null or "" clears the caption, and WinInit falls back to the one named by GetCaptionId.
void uiMessageDialog::SetCaptionText(const char* caption) {
    caption_ = caption ? caption : "";
}

void uiMessageDialog::SetInitHookForTests(InitHook hook) {
    init_hook = hook;
}

void uiMessageDialog::SetHelpHookForTests(HelpHook hook) {
    help_hook = hook;
}

// The caption, the dialog centred on the screen, the Help button (hidden
// for help context 0), the text, the number in lower-case hexadecimal, the
// icon at the place the template keeps for it, and the focus on OK.
int uiMessageDialog::WinInit(vxEvent&) {
    // An explicit caption wins over the message number; with neither, the title of the template
    // stays.
    if (!caption_.empty()) {
        SetCaption(caption_.c_str());
    } else if (int id = GetCaptionId()) {
        std::string caption = LoadMessage(app_, id).substr(0, kCaptionChars);
        SetCaption(caption.c_str());
    }
    prRectangle area = GetWindowArea();
    int width = area.Width() + 1;
    int height = area.Height() + 1;
    int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(prRectangle(x, y, x + width, y + height), 1);

    help_ = BindItem<vxPushButton>(app_, this, kMsgCtlHelp);
    if (help_ && GetHelpContext() == 0)
        help_->Hide();
    text_control_ = BindItem<vxStaticText>(app_, this, kMsgCtlText);
    if (text_control_ && text_)
        text_control_->SetText(text_);
    number_control_ = BindItem<vxStaticText>(app_, this, kMsgCtlNumber);
    char number[16];
    // Message number 1027, for example, shows as "403".
    std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(number_));
    if (number_control_)
        number_control_->SetText(number);
    icon_place_ = BindItem<vxStaticText>(app_, this, kMsgCtlIcon);
    // The control only marks a position: its rectangle can still be read while hidden, and
    // DrawIcon paints there.
    if (icon_place_)
        icon_place_->Hide();
    HDC dc = ::GetDC(hwnd_);
    DrawIcon(dc);
    ::ReleaseDC(hwnd_, dc);

    ok_ = BindItem<vxPushButton>(app_, this, kMsgCtlOK);
    if (ok_)
        ok_->SetFocus();
    // Runs last, when the base dialog's controls are bound and filled, so a test can inspect them
    // or press a button.
    if (init_hook)
        init_hook(this);
    return 0;
}

void uiMessageDialog::DrawIcon(HDC dc) {
    HICON icon = GetIcon();
    if (!icon || !icon_place_ || !icon_place_->Handle())
        return;
    RECT place;
    ::GetWindowRect(icon_place_->Handle(), &place);
    // The place is known in screen coordinates, while the device context draws in client
    // coordinates.
    POINT corner{place.left, place.top};
    ::ScreenToClient(hwnd_, &corner);
    ::DrawIcon(dc, corner.x, corner.y, icon);
}

// The icon belongs to no control, so it has to be drawn again at each repaint.
int uiMessageDialog::Expose(vxExposeEvent&) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd_, &ps);
    DrawIcon(dc);
    ::EndPaint(hwnd_, &ps);
    return 1;
}

int uiMessageDialog::ButtonClick(vxControlEvent& e) {
    int id = static_cast<int>(e.GetControlId());
    if (id == kMsgCtlHelp) {
        // The dialog stays open.
        if (help_hook) {
            help_hook(app_, GetHelpContext());
        } else if (vxTopWindow* main = app_->GetMainWindow()) {
            main->WinHelpA(kHelpContext, GetHelpContext());
        }
        return 1;
    }
    // An answer of 0 leaves the dialog open. With kind 3, the second button gives 7 and ends the
    // dialog with that result.
    if (int answer = AnswerOf(id))
        EndDialog(answer);
    return 1;
}

// ---- the nine kinds ------------------------------------------------------------------------

int uiKindMessageDialog::TemplateOf(int kind) {
    // Runs before the base class is built, so a bad kind gives template 0 here. The other lookups
    // index the table unchecked and rely on a valid kind_.
    return ValidKind(kind) ? kKinds[kind].templateId : 0;
}

uiKindMessageDialog::uiKindMessageDialog(vxApp* app, vxWindow* parent, int kind, unsigned helpId)
    : uiMessageDialog(app, parent, helpId, TemplateOf(kind)), kind_(kind) {}

uiKindMessageDialog::~uiKindMessageDialog() {
    delete own_icon_;
}

int uiKindMessageDialog::GetCaptionId() {
    return kKinds[kind_].caption;
}

HICON uiKindMessageDialog::GetIcon() {
    switch (kKinds[kind_].icon) {
        case kIconError:
            return ::LoadIconA(nullptr, IDI_ERROR);
        case kIconWarning:
            return ::LoadIconA(nullptr, IDI_WARNING);
        case kIconInformation:
            return ::LoadIconA(nullptr, IDI_INFORMATION);
        case kIconQuestion:
            return ::LoadIconA(nullptr, IDI_QUESTION);
        case kIconProgram:
            // GetIcon is called for every paint, so the icon is made once, kept, and deleted by
            // the destructor. The system icons above are shared and must not be destroyed.
            if (!own_icon_)
                own_icon_ = new vxIcon(app_, kProgramIcon);
            return own_icon_ ? own_icon_->Handle() : nullptr;
    }
    return nullptr;
}

int uiKindMessageDialog::AnswerOf(int id) {
    const Kind& k = kKinds[kind_];
    switch (id) {
        case kMsgCtlOK:
            return k.first;
        case kMsgCtlSecond:
            return k.second;
        case kMsgCtlThird:
            return k.third;
        default:
            return 0;
    }
}

// ---- the check box variant ---------------------------------------------------------------

uiCheckMessageBox::uiCheckMessageBox(vxApp* app, uiSettings* settings)
    : uiMessageDialog(app, nullptr, 0, kCheckTemplate), settings_(settings) {
    // The template's own text stays: only the number is shown.
    SetMessageText(kCheckTemplate, nullptr);
}

int uiCheckMessageBox::WinInit(vxEvent& e) {
    // Bound before the base WinInit, so that check_ is already there when the test hook runs at
    // its end.
    check_ = BindItem<vxCheckBox>(app_, this, kMsgCtlCheck);
    return uiMessageDialog::WinInit(e);
}

HICON uiCheckMessageBox::GetIcon() {
    return ::LoadIconA(nullptr, IDI_WARNING);
}

int uiCheckMessageBox::ButtonClick(vxControlEvent& e) {
    // Stored before the base class can end the dialog, and only for OK. A ticked box stores 0, an
    // unticked one 1; without settings or a check box nothing is stored.
    if (e.GetControlId() == kMsgCtlOK && settings_ && check_ && check_->Handle())
        settings_->SetAddToSearchMessage(check_->IsChecked() ? 0 : 1);
    return uiMessageDialog::ButtonClick(e);
}

// ---- showing ------------------------------------------------------------------------------------

int uiMessageBoxText(vxApp* app, vxWindow* parent, int kind, unsigned helpId, int number,
                     const char* text, const char* caption) {
    // The table and the dialog depend on this check. The 0 returned for a bad kind differs from
    // every answer a button can end the dialog with.
    if (!ValidKind(kind))
        return 0;
    if (box_for_tests)
        return box_for_tests(kind, helpId, number, text ? text : "", caption);
    uiKindMessageDialog dialog(app, parent, kind, helpId);
    dialog.SetMessageText(number, text);
    if (caption)
        dialog.SetCaptionText(caption);
    dialog.Create();
    // Read straight after Create, which therefore has to run the dialog to its end.
    return dialog.GetResult();
}

int uiMessageBoxV(vxApp* app, vxWindow* parent, int kind, unsigned helpId, int number,
                  va_list args) {
    if (!ValidKind(kind))
        return 0;
    // Formatted before the dialog exists, into the buffer of its own.
    const char* text = FormatResourceMessageV(app, number, args);
    char copy[kMessageSize];
    // Takes the whole array whatever the text length, so text must point to a full kMessageSize
    // buffer. The local copy stays intact if another message is formatted while this one is
    // showing.
    std::memcpy(copy, text, sizeof copy);
    return uiMessageBoxText(app, parent, kind, helpId, number, copy, nullptr);
}

int uiMessageBox(vxApp* app, vxWindow* parent, int kind, unsigned helpId, int number, ...) {
    va_list args;
    va_start(args, number);
    int answer = uiMessageBoxV(app, parent, kind, helpId, number, args);
    va_end(args);
    return answer;
}

// Null brings the real dialogs back.
void uiMessageBoxUseForTests(uiMessageBoxFn box) {
    box_for_tests = box;
}

// ---- the logic's message sink -----------------------------------------------------------------

std::string uiAppMessages::MessageFormat(int number) {
    return LoadMessage(app_, number);
}

int uiAppMessages::ShowMessage(int kind, unsigned helpId, int number, const char* text,
                               const char* caption) {
    // Without an app or a main window the box is shown with no owner.
    vxWindow* owner = app_ ? app_->GetMainWindow() : nullptr;
    return uiMessageBoxText(app_, owner, kind, helpId, number, text, caption);
}
