/*
 * Runs small modal dialogs that share one pattern. WinInit binds control objects to the template's
 * controls and fills them, then calls the test hook last; a button or, in the countdown, the timer
 * ends the dialog with a number the caller reads as its result. The language dialog extends the
 * question dialog and reuses its set-up step. The hook, the test clock and the test directory are
 * file-wide, so a value set for one dialog holds for later ones until it is replaced. The
 * digits-only entry line and the retry question, which runs a question dialog from start to
 * answer, complete the set.
 */
#include "app/frame/dialogs.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/msgbox.h"
#include "app/frame/uiapp.h"
#include "app/logic/screens.h"
#include "core/runtime/collate.h"
#include "outside/lsth/lhlist.h"
#include "resources/app_res.h"
#include "resources/frame_res.h"

namespace {

constexpr int kHelpButton = 8;
constexpr int kTextControl = IDC_FRAME_STATUS;
constexpr int kIconControl = IDC_APP_MSG_ICON;
constexpr int kCountdownText = IDC_FRAME_COUNT_TEXT;
constexpr int kLanguageCombo = IDC_FRAME_COMBO;
constexpr int kListControl = IDC_FRAME_LIST;
constexpr int kListTemplate = IDD_FRAME_LIST;
constexpr int kLanguageName = IDS_FRAME_LANGUAGE_NAME;
constexpr int kNoLanguages = IDS_FRAME_NO_LANGUAGES;
constexpr int kRetryTemplate = IDD_FRAME_RETRY;
constexpr int kRetryMessage = IDS_APP_RETRY_MEDIUM;
// Characters of the countdown format that are kept; the buffer adds one more for the terminator.
constexpr int kFormatChars = 81;
constexpr int kNameChars = 255;
constexpr unsigned kSecond = 1000;

uiDialogHook dialog_hook = nullptr;
uiCountdownDialog::ClockFn clock_for_tests = nullptr;
std::string language_directory;

DWORD Now() {
    return clock_for_tests ? clock_for_tests() : ::GetTickCount();
}

// Makes a control object for an item of the dialog. A failed Create deletes the object and answers
// null, so callers test the pointer before use; after success nothing in this file deletes it.
template <class C>
C* Bind(vxApp* app, vxDialogWindow* dialog, int id) {
    auto* control = new C(app, dialog, id);
    if (!control->Create()) {
        delete control;
        return nullptr;
    }
    return control;
}

// A push button a question leaves out, drawn here rather than by the system:
// Wine draws a disabled button's label into a bitmap only as wide as the text
// measures, and letters whose ink reaches past their advance lose their last
// pixels ("Save the searches firs"). Drawn here, the grey label has the whole
// button to itself.
class uiLeftOutButton : public vxODButton {
  public:
    uiLeftOutButton(vxApp* app, vxDialogWindow* dialog, int id) : vxODButton(app, dialog, id) {}

  protected:
    // Draws the whole button from the state flags: the frame first, then the label, then the focus
    // mark. The font, background mode and text colour of the device context are put back at the
    // end, because the context belongs to the system and is only lent for the call.
    int DrawItem(vxDrawItemEvent& e) override {
        const DRAWITEMSTRUCT* d = e.GetDrawInfo();
        const bool disabled = (d->itemState & ODS_DISABLED) != 0;
        const bool pushed = (d->itemState & ODS_SELECTED) != 0;
        RECT face = d->rcItem;
        ::DrawFrameControl(
            d->hDC, &face, DFC_BUTTON,
            DFCS_BUTTONPUSH | (disabled ? DFCS_INACTIVE : 0) | (pushed ? DFCS_PUSHED : 0));
        wchar_t label[128] = L"";
        ::GetWindowTextW(d->hwndItem, label, static_cast<int>(std::size(label)));
        HGDIOBJ oldFont = ::SelectObject(d->hDC, GetFont());
        const int oldMode = ::SetBkMode(d->hDC, TRANSPARENT);
        const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        RECT text = d->rcItem;
        // A pushed button's label moves one pixel down and right along with the sunken frame.
        if (pushed)
            ::OffsetRect(&text, 1, 1);
        COLORREF oldColour;
        if (disabled) {
            // The etched look of grey text: a light copy one pixel down and
            // right, the grey text over it.
            RECT light = text;
            ::OffsetRect(&light, 1, 1);
            // The original colour is caught at the first SetTextColor; the second call would
            // return the highlight colour, and restoring that would leave the context changed.
            oldColour = ::SetTextColor(d->hDC, ::GetSysColor(COLOR_3DHILIGHT));
            ::DrawTextW(d->hDC, label, -1, &light, format);
            ::SetTextColor(d->hDC, ::GetSysColor(COLOR_GRAYTEXT));
        } else {
            oldColour = ::SetTextColor(d->hDC, ::GetSysColor(COLOR_BTNTEXT));
        }
        ::DrawTextW(d->hDC, label, -1, &text, format);
        if (!disabled && (d->itemState & ODS_FOCUS)) {
            RECT focus = d->rcItem;
            ::InflateRect(&focus, -4, -4);
            ::DrawFocusRect(d->hDC, &focus);
        }
        ::SetTextColor(d->hDC, oldColour);
        ::SetBkMode(d->hDC, oldMode);
        ::SelectObject(d->hDC, oldFont);
        return 1;
    }
};

// The buffer holds seven characters and the terminator. A longer class name is cut to seven, so it
// cannot match the six letters of "Button". The button types are numbers and not separate bits,
// with BS_PUSHBUTTON being 0, hence the mask and the comparison; a default button (1) fails the
// test.
bool IsPushButton(HWND item) {
    char name[8] = "";
    ::GetClassNameA(item, name, sizeof name);
    const LONG type = ::GetWindowLongA(item, GWL_STYLE) & BS_TYPEMASK;
    return _stricmp(name, "Button") == 0 && type == BS_PUSHBUTTON;
}

// Disables a control the question leaves out; a plain push button is drawn
// by uiLeftOutButton from then on (a default button keeps the system's
// drawing, which alone shows it as the default).
void LeaveOut(vxApp* app, vxDialogWindow* dialog, int id) {
    HWND item = ::GetDlgItem(dialog->Handle(), id);
    if (!item)
        return;
    // The style changes only once the drawing object exists, since an owner-drawn button without
    // one would stay unpainted. If binding fails, the button keeps the system's drawing and is
    // still disabled below.
    if (IsPushButton(item) && Bind<uiLeftOutButton>(app, dialog, id))
        ::SendMessageA(item, BM_SETSTYLE, BS_OWNERDRAW, TRUE);
    ::EnableWindow(item, FALSE);
}

}  // namespace

void uiSetDialogHookForTests(uiDialogHook hook) {
    dialog_hook = hook;
}

void uiRunDialogHook(vxDialogWindow* dialog) {
    if (dialog_hook)
        dialog_hook(dialog);
}

// ---- question ---------------------------------------------------------------------------

uiQuestionDialog::uiQuestionDialog(vxApp* app, vxWindow* parent, int templateId,
                                   std::vector<int> disabled, vxIcon* icon, const char* text,
                                   unsigned helpId)
    : vxDialogWindow(app, parent, templateId, helpId),
      disabled_(std::move(disabled)),
      icon_(icon),
      text_(text ? text : ""),
      has_text_(text != nullptr) {}

uiQuestionDialog::~uiQuestionDialog() = default;

int uiQuestionDialog::WinInit(vxEvent&) {
    InitQuestion();
    uiRunDialogHook(this);
    return 1;
}

// Kept apart from WinInit so that the language dialog can do this set-up and then fill its combo
// box before the hook runs, once, on the finished dialog.
void uiQuestionDialog::InitQuestion() {
    for (int id : disabled_)
        LeaveOut(app_, this, id);
    // A null text leaves the template's own wording in place, while an empty string replaces it
    // with nothing; has_text_ keeps the two cases apart.
    if (has_text_)
        if (auto* text = Bind<vxStaticText>(app_, this, kTextControl))
            text->SetText(text_.c_str());
    // Templates without an icon control are allowed and simply show none. The icon stays the
    // caller's and must outlive the dialog.
    if (icon_ && ::GetDlgItem(hwnd_, kIconControl)) {
        auto* icon = new vxStaticIcon(app_, this, kIconControl, icon_);
        if (!icon->Create())
            delete icon;
    }
}

// Help leaves the dialog open. Any other button's id becomes the result, so IDOK gives 1 and
// IDCANCEL gives 2.
int uiQuestionDialog::ButtonClick(vxControlEvent& e) {
    int id = static_cast<int>(e.GetControlId());
    if (id == kHelpButton)
        ControlHelp(nullptr);
    else
        EndDialog(id);
    return 1;
}

// ---- language ----------------------------------------------------------------------------

uiLanguageDialog::uiLanguageDialog(vxApp* app, vxWindow* parent, int templateId,
                                   std::vector<int> disabled, vxIcon* icon, const char* text,
                                   unsigned helpId)
    : uiQuestionDialog(app, parent, templateId, std::move(disabled), icon, text, helpId) {}

// The file pattern is appended directly to this path, so it must end with a separator.
void uiLanguageDialog::SetDirectoryForTests(const std::string& directory) {
    language_directory = directory;
}

// Every "KVR_*.DLL" of the program directory that names its language (its
// string 5379) is listed by that name with its whole file name; a file that
// names none is not a language library of this program and is left out.
// The libraries are read as data: nothing of theirs runs.
int uiLanguageDialog::WinInit(vxEvent&) {
    InitQuestion();
    combo_ = Bind<vxDropDownList>(app_, this, kLanguageCombo);
    current_ = AppStringIfAny(app_->ResHandle(), kLanguageName, 50);
    std::string directory = language_directory.empty() ? ModuleDirectory() : language_directory;
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((directory + "KVR_*.DLL").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue goes to the FindNextFileA condition, so a skipped file
            // still moves the search on.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            std::string file = found.cFileName;
            HMODULE library =
                ::LoadLibraryExA((directory + file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            if (!library)
                continue;
            // The name is held in a string of its own before the library is freed, so nothing
            // refers to the unloaded resources.
            std::string name = AppStringIfAny(library, kLanguageName, kNameChars);
            ::FreeLibrary(library);
            if (!name.empty())
                entries_.push_back({name, file});
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    // The dialog stays up after the message, with an empty combo box.
    if (entries_.empty())
        uiMessageBox(app_, this, kMsgError, 0, kNoLanguages);
    for (const Entry& entry : entries_)
        if (combo_)
            combo_->AddString(entry.name.c_str());
    // Entries were added in order, so an entry's index is used as its combo position. If two
    // libraries give the current language's name, the later one ends up selected.
    for (std::size_t i = 0; i < entries_.size() && combo_; ++i)
        if (entries_[i].name == current_)
            combo_->SetSel(static_cast<int>(i));
    uiRunDialogHook(this);
    return 1;
}

// A position outside the entries, such as -1 for no selection, disables OK just as the current
// language does. Going back to the current language does not clear chosen_; the disabled OK keeps
// that earlier pick from being confirmed.
int uiLanguageDialog::ComboBoxSel(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != kLanguageCombo || !combo_)
        return 0;
    int at = combo_->GetSel();
    HWND ok = ::GetDlgItem(hwnd_, IDOK);
    // Matched by position: the names as the combo shows them are ours.
    if (at >= 0 && at < static_cast<int>(entries_.size()) &&
        entries_[static_cast<std::size_t>(at)].name != current_) {
        chosen_ = entries_[static_cast<std::size_t>(at)].file;
        ::EnableWindow(ok, TRUE);
    } else {
        ::EnableWindow(ok, FALSE);
    }
    return 1;
}

int uiLanguageDialog::ButtonClick(vxControlEvent& e) {
    int id = static_cast<int>(e.GetControlId());
    if (id == IDOK) {
        // chosen_ is a separate copy of the file name, so GetFileName still works after the
        // entries are gone.
        entries_.clear();
        EndDialog(1);
        return 1;
    }
    return uiQuestionDialog::ButtonClick(e);
}

// ---- countdown ----------------------------------------------------------------------------

uiCountdownDialog::uiCountdownDialog(vxApp* app, vxWindow* parent, int templateId)
    : vxDialogWindow(app, parent, templateId, 0) {}

uiCountdownDialog::~uiCountdownDialog() = default;

void uiCountdownDialog::SetClockForTests(ClockFn clock) {
    clock_for_tests = clock;
}

int uiCountdownDialog::WinInit(vxEvent&) {
    start_ = Now();
    Bind<vxPushButton>(app_, this, IDOK);
    text_ = Bind<vxStaticText>(app_, this, kCountdownText);
    if (text_) {
        // The control's text is the format, and the first Tick overwrites it with a number, so it
        // has to be saved beforehand.
        char format[kFormatChars + 1] = "";
        text_->GetText(format, sizeof format);
        format_ = format;
    }
    // Tick does nothing while running_ is 0, so the flag is set first. The direct call shows the
    // starting number at once; otherwise the raw format would stand there until the first timer
    // event a second later.
    running_ = 1;
    Tick();
    CreateTimer(kSecond);
    uiRunDialogHook(this);
    return 0;
}

// The seconds left, until more than 120 passed: then the dialog ends with 0.
int uiCountdownDialog::Tick() {
    if (!running_)
        return 0;
    // The time left is worked out from the clock and not by counting ticks, so a late timer event
    // skips numbers without lengthening the countdown. Zero is still shown; only a negative value
    // ends the dialog.
    int left = CountdownLeft(start_, Now());
    if (left < 0) {
        running_ = 0;
        DestroyTimer();
        EndDialog(0);
        return 0;
    }
    if (text_) {
        char text[256];
        // The format takes one int: "%d s" with 115 left shows "115 s". A result over 255
        // characters is cut.
        std::snprintf(text, sizeof text, format_.c_str(), left);
        text_->SetText(text);
    }
    return 1;
}

int uiCountdownDialog::Timer(vxEvent&) {
    Tick();
    return 1;
}

int uiCountdownDialog::ButtonClick(vxControlEvent&) {
    // With the flag cleared, a timer event that still arrives finds Tick idle and cannot end the
    // dialog a second time with 0.
    running_ = 0;
    DestroyTimer();
    EndDialog(1);
    return 1;
}

// ---- list of databases -----------------------------------------------------------------------

uiListDialog::uiListDialog(vxApp* app, vxWindow* parent, std::vector<std::string> rows)
    : vxDialogWindow(app, parent, kListTemplate, 0), rows_(std::move(rows)) {}

int uiListDialog::WinInit(vxEvent&) {
    list_ = Bind<lhListHandler>(app_, this, kListControl);
    if (list_)
        for (const std::string& row : rows_)
            list_->AddString(0, 0, row.c_str(), 0);
    uiRunDialogHook(this);
    return 1;
}

int uiListDialog::ButtonClick(vxControlEvent& e) {
    EndDialog(static_cast<int>(e.GetControlId()));
    return 1;
}

// ---- number entry ----------------------------------------------------------------------------

uiNumberEdit::uiNumberEdit(vxApp* app, vxDialogWindow* dialog, int id)
    : vxSingleLineEdit(app, dialog, id) {}

// Answering 0 lets the key through and 1 swallows it. Keys without a character and system keys
// must pass, and backspace needs its own test because it does arrive as a character.
int uiNumberEdit::KeyChar(vxKeyEvent& e) {
    char c = e.ASCIIchar();
    if (c == '\0' || CharIsDigit(c) || c == '\b' || e.IsSystem())
        return 0;
    ::MessageBeep(0);
    return 1;
}

// Since -1 means refusal, the range should start at 0 or above. With 1..10, an entry of "12" gives
// -1; complain decides whether the user is told or the check stays silent.
long uiNumberEdit::GetValue(int complain, long minimum, long maximum) {
    char text[34] = "";
    GetText(text, sizeof text);
    long value = NumberEditValue(text, minimum, maximum);
    if (value != -1)
        return value;
    if (complain) {
        ::MessageBeep(0);
        // The end position lies far beyond the 33 characters read here, so the whole entry is
        // selected and the next digit typed replaces it.
        SetSelection(prSelection(0, 0x7FFF));
        SetFocus();
    }
    return -1;
}

// ---- the retry question ----------------------------------------------------------------------

i32 uiRetryQuestion(const char* path) {
    uiApp* app = TheApp();
    const char* text = FormatResourceMessage(app, kRetryMessage, RetryDriveLetter(path));
    // The icon is a local declared before the question, which only borrows it, so it is destroyed
    // after the dialog.
    vxIcon hand(IDI_HAND);
    uiQuestionDialog question(app, nullptr, kRetryTemplate, {}, &hand, text, 0);
    question.Create();
    // Any result other than 1, such as 2 from Cancel, counts as a refusal to read again.
    return question.GetResult() == 1 ? 1 : 0;
}
