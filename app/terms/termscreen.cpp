/*
 * Builds the term screen's child windows, answers its bus commands and decides which of the term
 * panes is visible. The constructor registers the command handlers before WinInit has made any
 * pane, so the handlers have to cope with null pane pointers. After WinInit has put the list in
 * front, pane changes go through SwitchPane, which keeps current_, the visible window, the entry
 * pane's help and the layout in step.
 */
#include "app/terms/termscreen.h"

#include "app/frame/appstart.h"
#include "app/frame/screencontext.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/logic/screens.h"
#include "app/terms/termpanes.h"

namespace {

// Returns the handler's result. Without a bus it returns 0, which a caller cannot tell from a
// handler that answered 0.
intptr_t SendWord(unsigned id, uptr word) {
    uiCommandBus* bus = TheBus();
    if (!bus)
        return 0;
    uiCommand command(id);
    command.Arg(word);
    return bus->Dispatch(command);
}

// UpdateWindow paints the pending area at once instead of leaving it until the message queue is
// empty. It needs a created window, hence the test of the handle.
void RedrawMainWindow(vxApp* owner) {
    uiApp* app = ProgramApp(owner);
    if (app && app->GetMainWindow() && app->GetMainWindow()->Handle())
        ::UpdateWindow(app->GetMainWindow()->Handle());
}

}  // namespace

// ---- the screen ---------------------------------------------------------------------------------

uiTermScreen::uiTermScreen(vxApp* app, vxWindow* parent) : uiScreenWindow(app, parent) {
    if (uiCommandBus* bus = TheBus()) {
        bus->Register<&uiTermScreen::ShowListPane>(cmd::ShowTermListPane, this);
        bus->Register<&uiTermScreen::ShowDetailPane>(cmd::ShowTermDetailPane, this);
        bus->Register<&uiTermScreen::ShowHierarchyPane>(cmd::ShowTermHierarchyPane, this);
        bus->Register<&uiTermScreen::ResetScreen>(cmd::ResetTermScreen, this);
        bus->Register<&uiTermScreen::QueryState>(cmd::QueryTermScreenState, this);
    }
}

uiTermScreen::~uiTermScreen() {
    // Unregistering comes first, so no command can reach the screen while its panes are being
    // deleted.
    if (uiCommandBus* bus = TheBus())
        bus->UnregisterAll(this);
    // The panes unregister their commands and use the shared state while
    // they go, so they go before it.
    current_ = nullptr;
    delete entry_;
    delete list_;
    delete detail_;
    delete hierarchy_;
}

int uiTermScreen::WinInit(vxEvent& e) {
    uiScreenWindow::WinInit(e);
    bar_ = new uiButtonBar(app_, this, kBarOfTerm, kListHelp);
    bar_->Create();
    entry_ = new uiTermEntryPane(app_, this);
    entry_->Create();
    if (entry_->Entry())
        SetInitialFocus(entry_->Entry());
    list_ = new uiTermListPane(app_, this);
    list_->Create();
    // current_ is set directly and not through SwitchPane, because there is no earlier pane to
    // hide.
    current_ = list_;
    // The tree detail needs the thesaurus's tree file; the choice holds for
    // the life of the screen.
    uiDatabaseSession* session = ProgramSession(app_);
    if (session && session->GetThesaurusFlag())
        detail_ = new uiTermDetailPane(app_, this);
    else
        detail_ = new uiFlatTermDetailPane(app_, this);
    detail_->Create();
    // The detail and hierarchy panes are hidden as soon as they are created, which leaves the list
    // as the one pane on show.
    if (detail_->Handle())
        ::ShowWindow(detail_->Handle(), SW_HIDE);
    hierarchy_ = new uiTermHierarchyPane(app_, this);
    hierarchy_->Create();
    if (hierarchy_->Handle())
        ::ShowWindow(hierarchy_->Handle(), SW_HIDE);
    // The layout waits until all children exist, and the screen is shown only after it.
    Layout();
    ::ShowWindow(hwnd_, SW_SHOW);
    return 1;
}

// Before WinInit both pointers are null; the first test makes the answer 0 then, not 1.
int uiTermScreen::IsListPaneCurrent() const {
    return current_ && current_ == list_ ? 1 : 0;
}

// Choosing the pane already shown returns before any layout work. A null pane hides the current
// one and leaves none chosen.
void uiTermScreen::SwitchPane(uiTermPane* pane) {
    if (current_) {
        if (current_ == pane)
            return;
        if (current_->Handle())
            ::ShowWindow(current_->Handle(), SW_HIDE);
    }
    current_ = pane;
    if (!pane)
        return;
    if (entry_)
        entry_->SetHelpContext(pane->GetHelpContext());
    // SW_SHOWNA shows the pane without activating it.
    if (pane->Handle())
        ::ShowWindow(pane->Handle(), SW_SHOWNA);
    Layout();
}

// Commands 70 and 72: a request that would turn the current pane off does
// nothing; another pane is chosen by its own command.
intptr_t uiTermScreen::ShowPane(uiTermPane* pane, int request, unsigned prepare) {
    if (!pane)
        return 0;
    const int was = current_ == pane ? 1 : 0;
    const int now = ApplyToggle(request, was);
    // The prepare command goes out only on a change from off to on, and before the switch, so the
    // pane is refreshed or reset while still hidden.
    if (now != was && now == 1) {
        if (uiCommandBus* bus = TheBus()) {
            uiCommand command(prepare);
            bus->Dispatch(command);
        }
        SwitchPane(pane);
    }
    RedrawMainWindow(app_);
    return now;
}

intptr_t uiTermScreen::ShowListPane(uiCommand& e) {
    return ShowPane(list_, e.Int(1), cmd::RefreshTermListPane);
}

intptr_t uiTermScreen::ShowDetailPane(uiCommand& e) {
    return ShowPane(detail_, e.Int(1), cmd::ResetTermDetailPane);
}

// Command 14: the hierarchy pane in place of the detail pane (a hidden
// screen leaves the request to nobody).
intptr_t uiTermScreen::ShowHierarchyPane(uiCommand& e) {
    if (!IsActive() || !hierarchy_)
        return uiCommandBus::kPass;
    // Unlike ShowPane, a result other than 1 does act here: it brings up the detail pane,
    // whichever pane was showing.
    const int now = ApplyToggle(e.Int(1), current_ == hierarchy_ ? 1 : 0);
    if (now == 1) {
        // The refresh is sent even if the hierarchy is already current, in which case SwitchPane
        // returns early.
        SendWord(cmd::RefreshTermHierarchyPane, 0);
        SwitchPane(hierarchy_);
    } else {
        SwitchPane(detail_);
    }
    RedrawMainWindow(app_);
    return now;
}

intptr_t uiTermScreen::ResetScreen(uiCommand&) {
    uiCommandBus* bus = TheBus();
    // The reserve check is switched off for the length of the reset; the value handed back is put
    // in place again at the end.
    const int reserve = bus ? bus->SetReserveCheck(0) : 1;
    if (list_)
        list_->Reset();
    if (bus) {
        bus->ShowTermListPane(2);
        if (IsActive() && entry_ && entry_->Entry() && entry_->Entry()->Handle())
            entry_->Entry()->SetFocus();
        bus->SetTermSelectionMode(0, 0, 0);
        bus->SetReserveCheck(reserve);
    }
    return 0;
}

// Answers 1 for the hierarchy, 2 for the detail pane with a filled tree listing in a session with
// a thesaurus, and 0 for the rest.
intptr_t uiTermScreen::QueryState(uiCommand&) {
    if (current_ && current_ == hierarchy_)
        return 1;
    uiDatabaseSession* session = ProgramSession(app_);
    if (!session || !session->GetThesaurusFlag() || IsListPaneCurrent())
        return 0;
    return detail_ && current_ == detail_ && detail_->TreeListingFilled() ? 2 : 0;
}

// ---- the entry pane -----------------------------------------------------------------------------

uiTermEntryPane::uiTermEntryPane(vxApp* app, uiTermScreen* screen)
    : uiEditPane(app, screen, kTemplate, uiTermScreen::kListHelp, 1), screen_(screen) {}

uiTermEntryPane::~uiTermEntryPane() = default;

int uiTermEntryPane::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != kButton)
        return uiEditPane::ButtonClick(e);
    uiCommandBus* bus = Bus();
    if (!bus)
        return 1;
    // The view being left goes into the browse history.
    if (!screen_ || !screen_->IsListPaneCurrent())
        bus->SaveTermView();
    // The list pane is brought forward before it is asked to list.
    bus->ShowTermListPane(2);
    bus->ShowTermList(nullptr, uiTermListPane::kFromEntry);
    return 1;
}
