/*
 * Shows a guide, topic by topic, in a window of its own made of a button pane and a text pane.
 * Buttons, topic links and the keyword dialog's result all go out as commands on the bus; the
 * guide pane's handlers answer them, move the current help to a topic, hand it to the display and
 * then refresh caption, buttons and focus. The pane owns that help, while the display's saved
 * states hold what Back returns to. Topics can be shown only once a command with a database, or
 * the generic guide command, has made a help.
 */
#include "app/viewers/guideviewer.h"

#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/guide.h"
#include "app/logic/settingsfile.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/volumes.h"
#include "outside/lsth/lhlist.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwinctl.h"
#include "resources/frame_res.h"
#include "resources/guide_res.h"
#include "resources/menus_res.h"
#include "resources/terms_res.h"
#include "wrap/database.h"
#include "wrap/help.h"

namespace {

constexpr int kFontResource = IDF_TERMS_DIALOG;
constexpr int kFontType = VX_RT_FONT;
constexpr int kLinkCursorResource = IDCUR_FRAME_LINK;
constexpr int kMenu = IDM_GUIDE_VIEWER;
constexpr int kAccelerators = IDA_GUIDE_VIEWER;
constexpr int kIcon = IDI_FRAME_GUIDE_VIEWER;
constexpr int kMsgCaption = IDS_GUIDE_CAPTION;
constexpr int kMsgGuideFile = IDS_GUIDE_GUIDE_FILE;
constexpr int kMsgGenericName = IDS_GUIDE_GENERIC_NAME;
constexpr int kCaptionChars = 256;
constexpr int kEntryChars = 256;
constexpr int kMargin = 3;
// Menu items of the guide's menu.
constexpr int kItemGenericGuide = IDM_GENERIC_GUIDE;
// The modes of 155 (the help commands): a topic by number, the first
// topic, a keyword's first topic.
constexpr int kModeTopic = 1;
constexpr int kModeContents = 3;
constexpr int kModeKeyword = 257;
// Style bits of guide text.
constexpr unsigned kHotlinkBits = 0x3800;
// These are the hotlink bits plus 0x400. A hotlink is therefore underlined too, while 0x400 alone
// underlines text without giving it the hotlink colour.
constexpr unsigned kUnderlineBits = 0x3C00;
constexpr unsigned kBold = 0x100;
constexpr unsigned kItalic = 0x200;

// Leaves the array as it was when there are no settings, so callers zero it first.
void SchemeColours(uiColour* colours) {
    if (uiSettings* settings = TheSettings())
        settings->GetCurrentColours(colours);
}

// Plain guide text carries no colours at all (both codes 0): it is shown in
// the settings' text colours, as record text is. Taken as standard colour 0
// both ways it would be black on black.
bool HasNoColours(const tdTextElement& e) {
    // The low byte holds both codes, text in bits 0 to 3 and background in bits 4 to 7. A style of
    // 0x10 has text code 0 but background code 1, so it does carry colours.
    return (e.style & 0xFF) == 0;
}

}  // namespace

// ---- the guide text --------------------------------------------------------------------------

uiGuideDisplay::uiGuideDisplay(vxApp* app, tdDevice& device, const tdFont& font)
    : ggGuideDisplay(device, font) {
    cursors_[0] = std::make_unique<tdWinCursor>(IDC_WAIT);
    cursors_[1] = std::make_unique<tdWinCursor>(IDC_IBEAM);
    cursors_[2] = std::make_unique<tdWinCursor>(app->ResHandle(), kLinkCursorResource);
    // Without a handle the link cursor could not be loaded, and the standard arrow takes its slot
    // so that slot 2 is still filled.
    if (!cursors_[2]->Handle())
        cursors_[2] = std::make_unique<tdWinCursor>(IDC_ARROW);
    // The display receives plain pointers; cursors_ goes on owning the objects, so none may be
    // replaced without calling SetCursor again.
    for (unsigned i = 0; i < 3; ++i)
        SetCursor(i, cursors_[i].get());
    SetMargins(kMargin, kMargin);
}

uiGuideDisplay::~uiGuideDisplay() = default;

// A topic link asks for its topic; a value below 2 names none (the guide
// file is data: such a link is ignored).
void uiGuideDisplay::LinkSelected(unsigned kind, unsigned value) {
    if (kind != cTOPIC_LINK)
        return;
    // The null database below keeps the help now open. Going through the bus brings the request to
    // OnShowTopic, which also refreshes the caption, the buttons and the focus.
    const long topic = GuideLinkTopic(value);
    if (topic >= 0)
        if (uiCommandBus* bus = TheBus())
            bus->ShowGuideTopic(nullptr, kModeTopic, static_cast<uptr>(topic));
}

// The hotlink test comes first, so a link keeps the link colour whatever its own code says. Style
// 0x3802 gives the hotlink colour, 0x0002 standard colour 2, and 0x0200 (italic, low byte 0) the
// settings' text colour.
void uiGuideDisplay::SetFgColour(const tdTextElement& e) {
    uiColour colours[kSchemeColours] = {};
    SchemeColours(colours);
    if (e.style & kHotlinkBits)
        ChangeFgColour(tdColour(colours[kHotlinkColour]));
    else if (HasNoColours(e))
        ChangeFgColour(tdColour(colours[kTextColour]));
    else
        ChangeFgColour(tdColour::Standard(e.style & 15));
}

void uiGuideDisplay::SetBgColour(const tdTextElement& e) {
    uiColour colours[kSchemeColours] = {};
    SchemeColours(colours);
    // Codes 8 and 9 stand for the scheme's text and background colours, not for standard ones. A
    // style of 0x8F thus shows standard colour 15 on the scheme's text colour. A hotlink with a
    // zero low byte gets the scheme's background.
    const unsigned bg = (e.style >> 4) & 15;
    if (HasNoColours(e))
        ChangeBgColour(tdColour(colours[kTextBackColour]));
    else if (bg == 8)
        ChangeBgColour(tdColour(colours[kTextColour]));
    else if (bg == 9)
        ChangeBgColour(tdColour(colours[kTextBackColour]));
    else
        ChangeBgColour(tdColour::Standard(bg));
}

void uiGuideDisplay::SetFont(const tdTextElement& e) {
    // Each element starts from a copy of the default font, and all three attributes are set either
    // way, so neither bold nor underlining carries over from the element before and the default
    // itself stays unchanged.
    std::unique_ptr<tdFont> font(GetDefaultFont().Clone());
    tdFontDesc desc = font->GetDesc();
    desc.weight = (e.style & kBold) ? 700 : 0;
    desc.italic = (e.style & kItalic) ? 1 : 0;
    desc.underline = (e.style & kUnderlineBits) ? 1 : 0;
    font->SetDesc(desc);
    ChangeFont(*font);
}

// ---- the button pane -------------------------------------------------------------------------

uiGuideButtonPane::uiGuideButtonPane(vxApp* app, uiScreenWindow* screen)
    : uiPane(app, screen, kTemplate, 0, 0) {}

uiGuideButtonPane::~uiGuideButtonPane() = default;

int uiGuideButtonPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    // Update pairs its flags with these buttons by index, so both arrays must keep the same order.
    const int ids[3] = {kContents, kKeywords, kBack};
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new vxPushButton(app_, this, ids[i]);
        buttons_[i]->Create();
    }
    // No display has been handed over yet, so the buttons start in the states for an empty viewer.
    Update(nullptr);
    return 0;
}

// Gathers what GuideButtons needs to decide: whether there is a display, whether it has a help,
// how many keywords that help has and how many states are saved. A missing display or help counts
// as zero. Buttons without a window are skipped, so this may be called before WinInit has made
// them.
void uiGuideButtonPane::Update(ggGuideDisplay* display) {
    core_Help* help = display ? display->GetHelp() : nullptr;
    const GuideButtonStates states =
        GuideButtons(display != nullptr, help != nullptr, help ? help->GetKeywordCount() : 0,
                     display ? display->GetNumberSaved() : 0);
    const bool on[3] = {states.contents, states.keywords, states.back};
    for (int i = 0; i < 3; ++i)
        if (buttons_[i] && buttons_[i]->Handle())
            ::EnableWindow(buttons_[i]->Handle(), on[i] ? TRUE : FALSE);
}

int uiGuideButtonPane::Expose(vxExposeEvent&) {
    PAINTSTRUCT ps;
    // BeginPaint validates the area and must be paired with EndPaint; without it Windows would
    // keep sending paint messages.
    HDC dc = ::BeginPaint(hwnd_, &ps);
    ::FillRect(dc, &ps.rcPaint, ::GetSysColorBrush(COLOR_BTNSHADOW));
    RECT line = ps.rcPaint;
    line.top = line.bottom - 1;
    ::FillRect(dc, &line, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    ::EndPaint(hwnd_, &ps);
    return 1;
}

// Clicks are only turned into bus commands, so this pane needs no pointer to the guide pane.
// Buttons 4 to 6 end in that pane's OnNothing.
int uiGuideButtonPane::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    if (!bus)
        return 1;
    switch (e.GetControlId()) {
        case kContents:
            bus->ShowGuideContents();
            break;
        case kKeywords:
            bus->ShowGuideKeywords();
            break;
        case kBack:
            bus->GuideBack();
            break;
        case IDC_GUIDE_BUTTON_4:
            bus->GuideButton4();
            break;
        case IDC_GUIDE_BUTTON_5:
            bus->GuideButton5();
            break;
        case IDC_GUIDE_BUTTON_6:
            bus->GuideButton6();
            break;
        default:
            break;
    }
    return 1;
}

// ---- the guide pane --------------------------------------------------------------------------

uiGuidePane::uiGuidePane(vxApp* app, uiScreenWindow* screen, uiGuideButtonPane* buttons)
    : uiPane(app, screen, kTemplate, 0, 0),
      options_(std::make_unique<ggGuideOptions>()),
      buttons_(buttons) {
    options_->SetMargins(kMargin, kMargin);
    // The destructor lists the same commands. One added here must be added there as well, or the
    // bus would keep a handler for a pane that is gone.
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiGuidePane::OnNothing>(cmd::GuideMenuCommand, this);
        bus->Register<&uiGuidePane::OnContents>(cmd::ShowGuideContents, this);
        bus->Register<&uiGuidePane::OnKeywords>(cmd::ShowGuideKeywords, this);
        bus->Register<&uiGuidePane::OnBack>(cmd::GuideBack, this);
        bus->Register<&uiGuidePane::OnNothing>(cmd::GuideButton4, this);
        bus->Register<&uiGuidePane::OnNothing>(cmd::GuideButton5, this);
        bus->Register<&uiGuidePane::OnNothing>(cmd::GuideButton6, this);
        bus->Register<&uiGuidePane::OnClipboardTarget>(cmd::FindClipboardTarget, this);
        bus->Register<&uiGuidePane::OnShowTopic>(cmd::ShowGuideTopic, this);
        bus->Register<&uiGuidePane::OnGenericGuide>(cmd::ShowGenericGuide, this);
    }
}

uiGuidePane::~uiGuidePane() {
    if (uiCommandBus* bus = Bus())
        for (unsigned id : {cmd::GuideMenuCommand, cmd::ShowGuideContents, cmd::ShowGuideKeywords,
                            cmd::GuideBack, cmd::GuideButton4, cmd::GuideButton5, cmd::GuideButton6,
                            cmd::FindClipboardTarget, cmd::ShowGuideTopic, cmd::ShowGenericGuide})
            bus->Unregister(id, this);
    // The control still points at the display, so it is detached before the display is destroyed.
    // The commands are withdrawn earlier, so none can reach a half-dismantled pane.
    if (control_)
        control_->ChangeTextDisplay(nullptr);
    // The display's saved states hold copies of the help: they go first.
    display_.reset();
    help_.reset();
}

int uiGuidePane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    // The control has to be created first, because the display is built on its device.
    control_ = new tdWinDisplayControl(app_, this, kDisplayControl);
    control_->Create();
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kFontResource, kFontType);
    // Without a device display_ stays null, which Show and OnBack test for.
    if (tdWinDevice* device = control_->GetDevice()) {
        display_ = std::make_unique<uiGuideDisplay>(app_, *device, *font_);
        control_->ChangeTextDisplay(display_.get());
    }
    return 0;
}

int uiGuidePane::Resize(vxResizeEvent& e) {
    uiPane::Resize(e);
    if (control_ && control_->Handle()) {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        ::MoveWindow(control_->Handle(), 0, 0, client.right, client.bottom, TRUE);
    }
    return 0;
}

// Help asked for on a control replaces the guide being shown with the generic one, since this
// pane's own OnGenericGuide answers the command.
int uiGuidePane::ControlHelp(vxControl*) {
    if (Bus())
        Bus()->ShowGenericGuide();
    return 1;
}

// Does not draw unless there is both a display and a help. The error state is cleared in either
// case, so that a failed lookup of the topic is not left behind for later code.
void uiGuidePane::Show(core_HelpTopic& topic) {
    if (display_ && help_)
        display_->ShowTopic(help_.get(), topic, options_.get());
    ClearError();
}

// 155 {database or null, mode, value}.
intptr_t uiGuidePane::OnShowTopic(uiCommand& e) {
    auto* database = e.Pointer<core_Database>(1);
    // A null or unchanged database keeps the help and its last keyword. Another one needs a new
    // help, and the keyword number is reset because it counts within the old guide's list. After
    // the generic guide database_ is null, so a command naming a database opens a help afresh.
    if (database && database != database_) {
        help_ = std::make_unique<core_Help>(database);
        database_ = database;
        last_keyword_ = 0;
    }
    if (help_) {
        switch (e.Int(2)) {
            case kModeTopic:
                Show(help_->SkiptoTopic(e.Word(3)));
                break;
            case kModeContents:
                Show(help_->SkiptoTopic(0));
                break;
            case kModeKeyword: {
                const char* text = e.TextAt(3);
                core_HelpKeyword& keyword = help_->SkiptoKeyword(text ? text : "");
                // A keyword without topics leaves the present text on display.
                if (keyword.GetNumberOfTopics())
                    Show(keyword.GetTopic(0));
                break;
            }
            default:
                break;
        }
    }
    Refresh();
    return 1;
}

// Sends the mode for the first topic with no database, so the contents are those of the help in
// use.
intptr_t uiGuidePane::OnContents(uiCommand&) {
    if (Bus())
        Bus()->ShowGuideTopic(nullptr, kModeContents, 0);
    return 1;
}

intptr_t uiGuidePane::OnKeywords(uiCommand&) {
    if (!help_)
        return 1;
    // The dialog works on the pane's own help and moves its current keyword, which is why the
    // keyword is looked up again below. Its result is read straight after Create.
    uiGuideKeywordDialog dialog(app_, help_.get(), last_keyword_);
    dialog.Create();
    const int taken = dialog.GetResult() == IDOK;
    // Kept after Cancel too, so the next opening starts at the keyword last highlighted.
    last_keyword_ = dialog.GetKeyword();
    if (taken) {
        core_HelpKeyword& keyword = help_->SkiptoKeyword(static_cast<unsigned long>(last_keyword_));
        // The dialog gives a position in the keyword's list, while the command wants the topic's
        // number. If the second topic listed has number 14, position 1 becomes 14.
        const unsigned topic = keyword.GetTopic(dialog.GetTopic()).GetTopicNumber();
        if (Bus())
            Bus()->ShowGuideTopic(nullptr, kModeTopic, topic);
    }
    return 1;
}

intptr_t uiGuidePane::OnBack(uiCommand&) {
    // With nothing saved RestoreState fails, and help, caption and buttons stay as they are.
    if (!display_ || !display_->RestoreState())
        return 1;
    core_Help* shown = display_->GetHelp();
    // Compared before help_ is replaced below: a keyword number is only good within the same
    // database's list.
    if (help_ && shown->GetDatabase() != help_->GetDatabase())
        last_keyword_ = 0;
    // The pane takes a copy of its own, because help_ owns its object and the display keeps the
    // one it restored.
    help_ = std::make_unique<core_Help>(*shown);
    database_ = shown->GetDatabase();
    Refresh();
    return 1;
}

// 157: the guide file beside the program.
intptr_t uiGuidePane::OnGenericGuide(uiCommand&) {
    const std::string directory = ModuleDirectory();
    const std::string file = AppStringIfAny(app_->ResHandle(), kMsgGuideFile, kCaptionChars);
    std::string path;
    if (directory.size() >= 2 && !file.empty()) {
        // The path maker is given the volume as a colon followed by the drive letter. A directory
        // "C:\GUIDE" is split into ":C" and "\GUIDE", which is why two characters are needed and
        // two are skipped.
        const char volume[3] = {':', directory[0], '\0'};
        NativeFSActivate();
        // The text is copied into the string while the handle is locked; the pointer must not be
        // used after the unlock and free.
        if (mmHandle handle = NativeFSMakePath(volume, directory.c_str() + 2, file.c_str(), 0)) {
            path = static_cast<const char*>(mmLock(handle));
            mmUnlock(handle);
            mmFree(handle);
        }
        NativeFSDeActivate();
    }
    ClearError();
    help_ = std::make_unique<core_Help>(path.c_str());
    // Null marks the generic guide: Refresh then uses the generic name, and Back or a command with
    // a database sets it again.
    database_ = nullptr;
    Show(help_->SkiptoTopic(0));
    Refresh();
    return 1;
}

// Answers 1 and not kPass, so the command counts as handled although nothing is done.
intptr_t uiGuidePane::OnNothing(uiCommand&) {
    return 1;
}

// 122 {1 copy, 2 paste}: the guide text when it has the focus; it only
// copies, and only a selection.
intptr_t uiGuidePane::OnClipboardTarget(uiCommand& e) {
    // Without the focus the command is passed on, so that another handler can offer its target.
    if (!control_ || !control_->Handle() || ::GetFocus() != control_->Handle())
        return uiCommandBus::kPass;
    // The pointer is cast to vxControl before it becomes a number, so the receiver must read it
    // back as that type. An answer of 0 means the guide has the focus but has nothing to offer, as
    // for paste.
    if (e.Int(1) == 1 && control_->HasSelectedText())
        return reinterpret_cast<intptr_t>(static_cast<vxControl*>(control_));
    return 0;
}

void uiGuidePane::Refresh() {
    std::string label;
    // A database without a core object or configuration leaves the label empty.
    if (database_) {
        if (VirtualDatabase_t* record = database_->GetCoreObject())
            if (record->config)
                label = ConfigGetStringValue(record->config, CFG_L08_SHORT_NAME, "");
    } else {
        label = AppStringIfAny(app_->ResHandle(), kMsgGenericName, kCaptionChars);
    }
    const std::string caption =
        GuideCaption(AppStringIfAny(app_->ResHandle(), kMsgCaption, kCaptionChars), label);
    // The pane is a child window, so the caption is set on its topmost ancestor.
    if (HWND top = ::GetAncestor(hwnd_, GA_ROOT))
        ::SetWindowTextA(top, caption.c_str());
    if (buttons_)
        buttons_->Update(display_.get());
    // The text must have the focus for OnClipboardTarget to offer it for copying.
    if (control_ && control_->Handle())
        ::SetFocus(control_->Handle());
}

// ---- the keyword dialog ----------------------------------------------------------------------

uiGuideKeywordDialog::uiGuideKeywordDialog(vxApp* app, core_Help* help, unsigned keyword)
    : vxDialogWindow(app, nullptr, kTemplate, 0), help_(help), keyword_(keyword) {}

int uiGuideKeywordDialog::WinInit(vxEvent&) {
    auto* show = new vxPushButton(app_, this, kShowTopics);
    show->Create();
    take_ = new vxPushButton(app_, this, kTakeTopic);
    take_->Create();
    ::EnableWindow(take_->Handle(), FALSE);
    auto* cancel = new vxPushButton(app_, this, IDCANCEL);
    cancel->Create();
    entry_ = new vxSingleLineEdit(app_, this, kEntry);
    entry_->Create();
    keywords_ = new lhListHandler(app_, this, kKeywordList);
    keywords_->Create();
    topics_ = new lhListHandler(app_, this, kTopicList);
    topics_->Create();
    const unsigned count = help_ ? help_->GetKeywordCount() : 0;
    // A selected row is later used directly as a keyword number. Rows must therefore stay in the
    // help's order with none left out, and a keyword without a title still gets an empty row.
    for (unsigned k = 0; k < count; ++k) {
        core_HelpKeyword& keyword = help_->SkiptoKeyword(static_cast<unsigned long>(k));
        const char* title = keyword.GetTitle().GetPtr();
        keywords_->AddString(0, 0, title ? title : "", k);
    }
    ClearError();
    // The number may come from a longer list: 12 with only 10 keywords becomes 0. With no keywords
    // it is 0 as well, and nothing is selected.
    if (keyword_ >= count)
        keyword_ = 0;
    if (count) {
        keywords_->SetFirstVisible(static_cast<int>(keyword_));
        keywords_->Select(static_cast<int>(keyword_), true);
    }
    uiRunDialogHook(this);
    return 1;
}

// Gives the first selected row, or -1 for no list or no selection.
int uiGuideKeywordDialog::Selected(lhListHandler* list) const {
    const std::vector<int> selected = list ? list->GetSelections() : std::vector<int>();
    return selected.empty() ? -1 : selected.front();
}

void uiGuideKeywordDialog::ShowTopics() {
    const int selected = Selected(keywords_);
    if (selected < 0)
        return;
    topics_->Reset();
    // Set here, together with the topics listed, so the two belong together. Moving the highlight
    // in the keyword list afterwards does not change which keyword a taken topic comes from.
    keyword_ = static_cast<unsigned>(selected);
    core_HelpKeyword& keyword = help_->SkiptoKeyword(static_cast<unsigned long>(keyword_));
    const unsigned topics = keyword.GetNumberOfTopics();
    for (unsigned i = 0; i < topics; ++i) {
        const char* title = keyword.GetTopic(i).GetTitle().GetPtr();
        topics_->AddString(0, 0, title ? title : "", i);
    }
    ClearError();
    // The button stays disabled until some keyword has listed topics. It is not disabled again for
    // one without any, so taking a topic tests the selection itself.
    if (topics) {
        topics_->Select(0, true);
        ::EnableWindow(take_->Handle(), TRUE);
    }
}

int uiGuideKeywordDialog::ButtonClick(vxControlEvent& e) {
    switch (e.GetControlId()) {
        case kShowTopics:
            ShowTopics();
            break;
        case kTakeTopic: {
            const int topic = Selected(topics_);
            if (topic < 0)
                break;
            topic_ = static_cast<unsigned>(topic);
            EndDialog(IDOK);
            break;
        }
        case IDCANCEL: {
            // Cancel keeps the highlighted keyword, even if its topics were never listed, and ends
            // with 0, which the caller tells apart from IDOK.
            const int selected = Selected(keywords_);
            if (selected >= 0)
                keyword_ = static_cast<unsigned>(selected);
            EndDialog(0);
            break;
        }
        default:
            break;
    }
    return 1;
}

// Typing finds the keyword that begins with the text.
int uiGuideKeywordDialog::EditChange(vxControlEvent& e) {
    // The entry is made before the keyword list in WinInit, so a change can be reported while
    // keywords_ is still null.
    if (e.GetControlId() != kEntry || !entry_ || !keywords_ || keywords_->Count() == 0)
        return 0;
    char text[kEntryChars + 1] = "";
    entry_->GetText(text, sizeof text);
    // An emptied entry goes back to the first row. Text that no keyword begins with gives a
    // negative result and leaves the selection alone.
    const int found = text[0] ? keywords_->FindPrefix(-1, text) : 0;
    if (found >= 0) {
        keywords_->SetFirstVisible(found);
        keywords_->Select(found, true);
    }
    return 1;
}

// A double click does the work of the matching button: on a topic it takes it, on a keyword it
// lists its topics.
int uiGuideKeywordDialog::ListBoxDblClk(vxControlEvent& e) {
    if (e.GetControlId() == kTopicList && Selected(topics_) >= 0) {
        topic_ = static_cast<unsigned>(Selected(topics_));
        EndDialog(IDOK);
    } else if (e.GetControlId() == kKeywordList && Selected(keywords_) >= 0) {
        ShowTopics();
    }
    return 1;
}

// ---- the window ------------------------------------------------------------------------------

ggGenericGuideWindow::ggGenericGuideWindow(vxApp* app) : uiTopWindow(app, nullptr, 0) {
    // Done before WinInit makes the guide pane and, through it, a display control.
    tdWinDisplayControl::Initialise();
    icon_ = LoadViewerIcon(kIcon);
    PlaceAsViewer();
}

// The icon is a shared one (LoadIcon): it is not destroyed.
ggGenericGuideWindow::~ggGenericGuideWindow() = default;

void ggGenericGuideWindow::GetWindowClass(WNDCLASSA& wc) {
    uiTopWindow::GetWindowClass(wc);
    if (icon_)
        wc.hIcon = icon_;
}

int ggGenericGuideWindow::WinInit(vxEvent& e) {
    uiTopWindow::WinInit(e);
    // ChangeMenuA and ChangeAccelerators hand back what was set before, and that is deleted here;
    // the new objects stay with the window.
    delete ChangeMenuA(new vxMenu(app_, kMenu));
    delete ChangeAccelerators(new vxAccelerators(app_, kAccelerators));
    screen_window_ = new uiScreenWindow(app_, this);
    screen_window_->Create();
    screen_ = screen_window_;
    // The guide pane keeps a pointer to the button pane, so the buttons come first. Layout follows
    // once both panes exist.
    buttons_ = new uiGuideButtonPane(app_, screen_window_);
    buttons_->Create();
    pane_ = new uiGuidePane(app_, screen_window_, buttons_);
    pane_->Create();
    screen_window_->Layout();
    screen_window_->Activate(1);
    ::ShowWindow(screen_window_->Handle(), SW_SHOW);
    return 0;
}

// The window does not destroy itself; it asks for its closing over the bus and reports the event
// as handled.
int ggGenericGuideWindow::WinClose(vxEvent&) {
    if (Bus())
        Bus()->CloseGuideWindow(1);
    return 1;
}

// Only F1 on the generic guide's item is dealt with here; 0 leaves other menu help to the caller.
int ggGenericGuideWindow::MenuHelp(int item, int f1) {
    if (item == kItemGenericGuide && f1) {
        if (Bus())
            Bus()->ShowGenericGuide();
        return 1;
    }
    return 0;
}
