/*
 * Follows a hotlink to its record and shows it in a window of its own, keeping the chain of
 * records passed on the way. Commands reach the pane over the bus: following saves the display's
 * state, fetches the new record into the first place of the pane's record array and shows a set
 * over it, while Back restores the latest saved state. The number of saved states drives the Back
 * button, the depth in the status line and the records state. The window announces its opening and
 * its end on the bus and leaves its closing to it.
 */
#include "app/viewers/hotlinkviewer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "VXBASE/VXCONTRL.h"
#include "VXBASE/VXRES.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/msgbox.h"
#include "app/frame/panes.h"
#include "app/frame/recopts.h"
#include "app/frame/recordoutput.h"
#include "app/frame/screencontext.h"
#include "app/frame/searchhost.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdwinctl.h"
#include "resources/links_res.h"
#include "wrap/hotlink.h"
#include "wrap/recordarray.h"

namespace {

constexpr int kMsgChainDepth = IDS_LINKS_CHAIN_DEPTH;
constexpr int kMsgCaption = IDS_LINKS_CAPTION;
constexpr int kMsgCannotFollow = IDS_LINKS_CANNOT_FOLLOW;
constexpr int kViewerMenu = IDM_LINKS_VIEWER;
constexpr int kViewerAccelerators = IDA_LINKS_VIEWER;
// Records state: Back is possible.
constexpr unsigned kStateCanGoBack = 0x2000;
constexpr int kMargin = 10;
constexpr int kSmaller = 100;

// Null when the owner has no program object or no search host; the pane passes that on unchanged
// to the record array and the hotlink.
core_Database* SessionDatabase(vxApp* owner) {
    uiApp* app = ProgramApp(owner);
    return app && app->GetSearchHost() ? app->GetSearchHost()->SessionDatabase() : nullptr;
}

// The cast is unchecked, so the session's marked set must really be of this type.
ceMarkedRecordSet* SessionMarkedSet(uiCommandBus* bus) {
    uiBusSession* session = bus ? bus->GetSession() : nullptr;
    return session ? static_cast<ceMarkedRecordSet*>(session->MarkedSet()) : nullptr;
}

}  // namespace

// ---- the status line ----------------------------------------------------------------------------

void uiHotlinkRecordsStatus::GetTextAtEnd() {
    InsertPlace();
    auto* display = Pane() ? Pane()->GetDisplay() : nullptr;
    uiApp* app = ProgramApp(Pane() ? Pane()->GetApp() : nullptr);
    if (display && app) {
        SetStyle(0);
        // The saved states plus the record now shown: the first record reads 1, and after two more
        // links are followed it reads 3.
        const char* text = FormatResourceMessage(app, kMsgChainDepth,
                                                 static_cast<int>(display->GetNumberSaved() + 1));
        // The message is inserted as ISO 8859-1. The earlier character set is put back at once,
        // because the set notes that follow are meant to be written in it.
        const int before = GetBuffer().GetCharSet();
        tdTextDisplay::SetCharSet(cTD_CHARSET_ISO8859_1);
        InsertText(text, static_cast<unsigned>(std::strlen(text)), 0);
        tdTextDisplay::SetCharSet(before);
    }
    InsertSetNotes();
    InsertText("\n", 1, 0);
}

// ---- the pane -----------------------------------------------------------------------------------

uiHotlinkRecordsPane::uiHotlinkRecordsPane(vxApp* app, uiScreenWindow* screen)
    : uiRecordsPane(app, screen, kTemplate, kHelp, 0, 0) {
    // The records pane's constructor has already run and registered its handlers under the same
    // object, so those to be replaced are withdrawn before the new ones go in.
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiHotlinkRecordsPane::OnFollow>(cmd::FollowHotlink, this);
        bus->Register<&uiHotlinkRecordsPane::OnBack>(cmd::HotlinkBack, this);
        // Its own records state in place of the records pane's.
        bus->Unregister(cmd::QueryRecordState, this);
        bus->Register<&uiHotlinkRecordsPane::OnState>(cmd::QueryRecordState, this);
        // Its one record printed and downloaded, in place of a range.
        bus->Unregister(cmd::PrintRecords, this);
        bus->Register<&uiHotlinkRecordsPane::OnPrintRecord>(cmd::PrintRecords, this);
        bus->Unregister(cmd::DownloadRecords, this);
        bus->Register<&uiHotlinkRecordsPane::OnDownloadRecord>(cmd::DownloadRecords, this);
    }
    // Follow casts the array back to this type without a check, so no other kind may be set.
    SetRecordArray(new core_CachedRecordArray(SessionDatabase(app_), nullptr, nullptr));
}

uiHotlinkRecordsPane::~uiHotlinkRecordsPane() {
    // The handlers are methods of this class, so they are withdrawn while the object is still
    // whole.
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiHotlinkRecordsPane::WinInit(vxEvent& e) {
    uiRecordsPane::WinInit(e);
    // A template without this control leaves back_ null, which UpdateBackButton allows for. The
    // button starts disabled because no state is saved yet.
    if (::GetDlgItem(hwnd_, kBackButton)) {
        back_ = new vxPushButton(app_, this, kBackButton);
        if (back_->Create())
            back_->Disable();
    }
    for (int i = 0; i < 3; ++i)
        if (uiBitmapButton* button = GetLayoutButton(i))
            ::ShowWindow(button->Handle(), SW_HIDE);
    if (::GetDlgItem(hwnd_, kCloseButton)) {
        close_ = new vxPushButton(app_, this, kCloseButton);
        close_->Create();
    }
    return 0;
}

uiRecordsStatus* uiHotlinkRecordsPane::MakeStatusDisplay(tdDevice& device, const tdFont& font) {
    return new uiHotlinkRecordsStatus(this, device, font);
}

int uiHotlinkRecordsPane::ButtonClick(vxControlEvent& e) {
    switch (e.GetControlId()) {
        case kBackButton:
            if (Bus())
                Bus()->HotlinkBack();
            // Going back may just have disabled the button that was clicked, so the focus moves to
            // the record text.
            if (GetDisplayControl() && GetDisplayControl()->Handle())
                ::SetFocus(GetDisplayControl()->Handle());
            return 1;
        case kCloseButton:
            if (Bus())
                Bus()->CloseHotlinkWindow(1);
            return 1;
        default:
            return uiRecordsPane::ButtonClick(e);
    }
}

int uiHotlinkRecordsPane::CanGoBack() const {
    return GetDisplay() && GetDisplay()->GetNumberSaved() > 0;
}

void uiHotlinkRecordsPane::UpdateBackButton() {
    if (!back_ || !back_->Handle())
        return;
    if (CanGoBack())
        back_->Enable();
    else
        back_->Disable();
}

// Gives 1 when the viewer has a record to show and 0 when it has none. After a failed link that is
// the result of Back, so returning to the previous record counts as success.
int uiHotlinkRecordsPane::Follow(const char* text, const uiRecordOptions* options, int freshStart) {
    uiRecordsDisplay* display = GetDisplay();
    if (!display || !text)
        return 0;
    // A fresh start drops the old chain and the current set, so the test below finds nothing to
    // save and the new record becomes the first of its chain.
    if (freshStart) {
        display->ClearStates();
        ClearRecordSet(0);
    }
    // Must come before the array's first record is overwritten further down. The first link finds
    // no set and saves nothing; the second saves one state, which makes Back possible.
    if (GetRecordSet())
        display->SaveState();
    auto hotlink = std::make_unique<core_Hotlink>();
    hotlink->SetHotlinkText(prString(text));
    hotlink->SetFromDatabase(SessionDatabase(app_));
    // The fields follow the pane's short or full mode. An empty list is not set, which leaves the
    // hotlink's own choice in force.
    const prString fields(IsShortMode() ? GetShortFieldList() : GetFullFieldList().c_str());
    uiSettings* settings = TheSettings();
    const unsigned level = settings ? settings->ShowOptions().GetMarkupLevel() : 0;
    if (!fields.IsEmpty())
        hotlink->SetFieldList(fields);
    hotlink->SetMarkupLevel(level);
    // The markup level is given to the hotlink and to its current record, both before Follow
    // fetches anything.
    hotlink->GetCurrent().SetMarkupLevel(level);
    hotlink->GetCurrent().ResetPosition();
    auto* array = static_cast<core_CachedRecordArray*>(GetRecordArray());
    if (!array || !hotlink->Follow()) {
        hotlink.reset();
        if (uiApp* app = ProgramApp(app_))
            uiMessageBox(app, nullptr, kMsgInformation, 0, kMsgCannotFollow);
        // Takes back the state saved above. If the second link fails, the count falls from 1 to 0
        // and the first record is shown again; if the first link fails, nothing was saved and the
        // result is 0.
        return Back();
    }
    // Copied into a string of its own, because the hotlink is released before the name is used. It
    // stays empty when the position is not at a valid field, and is then passed on as null.
    const std::string field = hotlink->GetCurrent().AtValidField()
                                  ? std::string(hotlink->GetCurrent().GetFieldName().GetPtr())
                                  : std::string();
    (*array)[0] = *hotlink;
    hotlink.reset();
    // The set reads the pane's array, whose first record has just been assigned from the hotlink.
    ShowRecordSet(new ceRecordSet(array, SessionMarkedSet(Bus()), 0), options, 0, 0, 0, 0,
                  field.empty() ? nullptr : field.c_str(), 1);
    if (close_ && close_->Handle())
        ::SetFocus(close_->Handle());
    UpdateBackButton();
    return 1;
}

// Gives 1 only if there was a state to restore. The button is updated afterwards, since the
// restored state no longer counts as saved.
int uiHotlinkRecordsPane::Back() {
    uiRecordsDisplay* display = GetDisplay();
    if (!display || display->GetNumberSaved() == 0)
        return 0;
    display->RestoreState();
    UpdateBackButton();
    return 1;
}

// The command carries the options in slot 2, the link's text in slot 3 and the fresh start flag in
// slot 4. It is answered with 1 whether or not the link could be followed.
intptr_t uiHotlinkRecordsPane::OnFollow(uiCommand& e) {
    const char* text = e.TextAt(3);
    if (Follow(text, e.Pointer<uiRecordOptions>(2), e.Int(4)))
        return 1;
    // Nothing to go back to: the viewer closes, once this command is done.
    if (!CanGoBack() && Bus())
        Bus()->CloseHotlinkWindow(1);
    return 1;
}

intptr_t uiHotlinkRecordsPane::OnBack(uiCommand&) {
    return Back();
}

intptr_t uiHotlinkRecordsPane::OnState(uiCommand& e) {
    // A pane that is not serving passes the command on, so that another can answer it.
    if (!IsServing())
        return uiCommandBus::kPass;
    const intptr_t state = uiRecordsPane::OnState(e);
    // Only adds a bit to the records pane's answer: 0x5 becomes 0x2005 when there is something to
    // go back to.
    return CanGoBack() ? (state | kStateCanGoBack) : state;
}

// ---- the window ---------------------------------------------------------------------------------

mwHotlinkWindow::mwHotlinkWindow(vxApp* app) : uiTopWindow(app, nullptr, 1) {}

// Pairs with the notice sent at the end of WinInit, so listeners hear of both the opening and the
// end.
mwHotlinkWindow::~mwHotlinkWindow() {
    if (Bus())
        Bus()->NotifyHotlinkWindowOpen(0);
}

int mwHotlinkWindow::WinInit(vxEvent& e) {
    uiTopWindow::WinInit(e);
    if (uiApp* app = ProgramApp(app_))
        SetCaption(FormatResourceMessage(app, kMsgCaption));
    // The calls that change menu and accelerators return the previous objects, which are deleted
    // here.
    delete ChangeMenuA(new vxMenu(app_, kViewerMenu));
    RebuildFieldHelpMenu(0);
    delete ChangeAccelerators(new vxAccelerators(app_, kViewerAccelerators));
    screen_window_ = new uiScreenWindow(app_, this);
    screen_window_->Create();
    screen_ = screen_window_;
    pane_ = new uiHotlinkRecordsPane(app_, screen_window_);
    pane_->Create();
    screen_window_->Layout();
    screen_window_->Activate(1);
    ::ShowWindow(screen_window_->Handle(), SW_SHOW);
    // At the parent's corner, a little smaller.
    if (vxTopWindow* main = app_->GetMainWindow(); main && main->Handle()) {
        RECT r{};
        ::GetWindowRect(main->Handle(), &r);
        // Each side is 100 less than the main window's, but at least 300 by 200. A main window of
        // 1024 by 768 gives 924 by 668, while one 350 wide gives 300 and not 250. The corner is
        // moved 10 down and to the right.
        const int width = std::max<int>(r.right - r.left - kSmaller, 300);
        const int height = std::max<int>(r.bottom - r.top - kSmaller, 200);
        ::MoveWindow(hwnd_, r.left + kMargin, r.top + kMargin, width, height, TRUE);
    }
    // Sent last, when the pane exists and the window has its place.
    if (Bus())
        Bus()->NotifyHotlinkWindowOpen(1);
    return 0;
}

// Only asks for the closing, as the pane's close button does; the window is not destroyed here.
int mwHotlinkWindow::WinClose(vxEvent&) {
    if (Bus())
        Bus()->CloseHotlinkWindow(1);
    return 1;
}

// ---- printing and downloading ------------------------------------------------------------------

const char* uiHotlinkRecordsPane::OutputFieldList() {
    return IsShortMode() ? GetShortFieldList() : GetFullFieldList().c_str();
}

// The records the display shows. After Back the display shows a record of
// the chain kept with its saved state, while the pane's own set still reads
// the last record followed: printing and downloading take what is shown.
ceRecordSet* uiHotlinkRecordsPane::ShownRecordSet() const {
    uiRecordsDisplay* display = GetDisplay();
    if (display && display->GetRecordSet())
        return display->GetRecordSet();
    // Used when there is no display yet or it has no set of its own; this may be null too, which
    // both callers test.
    return GetRecordSet();
}

// Command 105: the record the hotlink led to (the print dialog asks which
// records and fields), with the viewer's own help.
intptr_t uiHotlinkRecordsPane::OnPrintRecord(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    // With no record to print the command still counts as handled, so no other handler prints
    // something else in its place.
    if (!ShownRecordSet())
        return 1;
    RunPrintRecords(app_, ShownRecordSet(), 1, nullptr, e.Pointer<uiRecordOptions>(2),
                    OutputFieldList(), kNoHistoryEntry, HELP_PRINT_HOTLINK);
    return 1;
}

// Command 107: the same to a file (the event's file name, when given).
intptr_t uiHotlinkRecordsPane::OnDownloadRecord(uiCommand& e) {
    if (!IsServing())
        return uiCommandBus::kPass;
    // Handled without asking for a file when no record is shown, as in printing.
    if (!ShownRecordSet())
        return 1;
    RunDownloadRecords(app_, ShownRecordSet(), 1, nullptr, e.Pointer<uiRecordOptions>(2),
                       OutputFieldList(), kNoHistoryEntry, e.TextAt(3), HELP_DOWNLOAD_HOTLINK);
    return 1;
}
