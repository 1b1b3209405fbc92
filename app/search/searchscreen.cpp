/*
 * Builds the search screen from its button bar and panes and switches its layout on command. The
 * panes are created in order, then laid out, and only then is the window shown. The layout
 * commands are acted on only while the screen has the focus; otherwise they are passed on. The
 * full-height state decides whether the records pane is visible and which pane gets the focus.
 */
#include "app/search/searchscreen.h"

#include "app/frame/appstart.h"
#include "app/frame/screencontext.h"
#include "app/frame/searchhost.h"
#include "app/frame/uiapp.h"
#include "app/logic/screens.h"
#include "app/search/historypane.h"
#include "app/search/searchpane.h"
#include "app/search/searchrecords.h"
#include "resources/help_contexts.h"

namespace {

constexpr unsigned kHelp = HELP_SEARCH_SCREEN;
constexpr int kHistoryPaneKind = 1;
constexpr int kRecordsPaneKind = 3;
constexpr int kEntryPaneKind = 4;

}  // namespace

uiSearchScreen::uiSearchScreen(vxApp* app, vxWindow* parent) : uiScreenWindow(app, parent) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiSearchScreen::OnHideList>(cmd::SetListPaneHidden, this);
        bus->Register<&uiSearchScreen::OnFullHeight>(cmd::SetSearchListFullHeight, this);
    }
}

uiSearchScreen::~uiSearchScreen() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

uiCommandBus* uiSearchScreen::Bus() const {
    return TheBus();
}

int uiSearchScreen::WinInit(vxEvent& e) {
    uiScreenWindow::WinInit(e);
    uiApp* app = ProgramApp(app_);
    bar_ = new uiButtonBar(app_, this, kBarOfSearch, kHelp);
    bar_->Create();
    find_ = new uiFindPane(app_, this);
    find_->Create();
    // The statement is what the user types first.
    if (find_->Entry())
        SetInitialFocus(find_->Entry());
    // Without a history or a search host there is no history pane: history_ stays null, which
    // OnFullHeight allows for. The records pane is made all the same.
    if (app && app->GetSearchHistory() && app->GetSearchHost()) {
        history_ = new uiHistoryPane(app_, this, app->GetSearchHistory(),
                                     app->GetSearchHost()->Messages());
        history_->Create();
    }
    records_ = new uiSearchRecordsPane(app_, this, app ? app->GetSearchHistory() : nullptr);
    records_->Create();
    Layout();
    ::ShowWindow(hwnd_, SW_SHOW);
    return 1;
}

intptr_t uiSearchScreen::OnHideList(uiCommand& e) {
    if (!HasFocus(1))
        return uiCommandBus::kPass;
    return ToggleListPane(e.Int(1), list_hidden_, history_, records_);
}

intptr_t uiSearchScreen::OnFullHeight(uiCommand& e) {
    if (!HasFocus(1))
        return uiCommandBus::kPass;
    // The command's argument and the present state give the new state; if nothing changes, neither
    // focus nor layout is touched.
    const int state = ApplyToggle(e.Int(1), list_full_);
    if (state == list_full_)
        return state;
    uiCommandBus* bus = Bus();
    // The records pane goes before the history pane grows, and comes back below only after the
    // history pane has shrunk, so the two do not compete for the space.
    if (state && records_ && records_->Handle()) {
        ::ShowWindow(records_->Handle(), SW_HIDE);
        ::EnableWindow(records_->Handle(), FALSE);
    }
    if (history_) {
        history_->SetHeight(state ? uiHistoryPane::kFullHeight : 0);
        history_->SetBorder(state ? 0 : 1);
    }
    if (!state && records_ && records_->Handle()) {
        ::EnableWindow(records_->Handle(), TRUE);
        ::ShowWindow(records_->Handle(), SW_SHOW);
    }
    if (bus) {
        // Full height tries pane kind 1 first, the split layout kind 3. An answer of 0 means that
        // pane did not take the focus, and kind 4 is tried instead.
        const int first = state ? kHistoryPaneKind : kRecordsPaneKind;
        if (bus->FocusPane(first) == 0)
            bus->FocusPane(kEntryPaneKind);
    }
    list_full_ = state;
    Layout();
    ::UpdateWindow(hwnd_);
    return state;
}
