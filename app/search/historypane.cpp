/*
 * Shows the search history as a list and carries out the commands that act on it: show, edit,
 * refine, delete, load, save and rerun. Buttons and double-clicks mostly do no work of their own;
 * they send bus commands, which come back to the handlers registered in the constructor, so a
 * command from elsewhere takes the same path. The model holds the items, and the pane holds only
 * row indexes read afresh from the list. Handlers can be called before WinInit has built the
 * controls, hence their null checks. Results reach the records pane as an item's serial, and a
 * null key empties it.
 */
#include "app/search/historypane.h"

#include <cstring>

#include "VXBASE/VXCONTRL.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/recordspane.h"
#include "app/frame/screencontext.h"
#include "app/frame/searchhost.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/runner.h"
#include "app/search/fieldsearch.h"
#include "app/search/historydialogs.h"
#include "resources/help_contexts.h"

namespace {

// Command 126's pane kind of the history list.
constexpr int kHistoryPaneKind = 1;
// These kinds travel in FocusPane and are compared by the receiving pane, as OnFocus does with its
// own. The records kind is declared again with the same value in searchpane.cpp, so the two must
// change together.
constexpr int kRecordsPaneKind = 3;
constexpr int kEntryPaneKind = 4;

}  // namespace

// ---- the list -----------------------------------------------------------------------------------

uiHistoryListHandler::uiHistoryListHandler(vxApp* app, vxDialogWindow* pane,
                                           uiSearchHistory* history, uiMessageSink& messages)
    : lhKSListHandler(app, pane, kId, 0, 1), history_(history), messages_(messages) {}

// Formats the row from the model at the moment it is asked for, so nothing is cached here that
// could go stale. Without a history the row is an empty string.
void uiHistoryListHandler::GetRowText(unsigned row, char* buffer, unsigned size, uptr, uptr, uptr) {
    // A size of 0 has to be turned away here, because size - 1 below would wrap round to a huge
    // unsigned number.
    if (!buffer || size == 0)
        return;
    const std::string text = history_ ? HistoryRowText(*history_, row, messages_) : std::string();
    // One byte is kept for the terminator: a text of 14 characters in a buffer of 10 is cut to 9
    // and the zero goes to index 9.
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// Takes a snapshot of the list, lets HistoryListRefresh work out the new state from it and the
// model's count, then applies that state. The rules for what stays selected or visible belong to
// that function, not here.
void uiHistoryListHandler::Refresh(unsigned select) {
    uiHistoryListState before;
    // The snapshot must be complete before the first SetCount, since changing the count may
    // disturb the selection and scroll position that are being read.
    before.rows = GetCount();
    before.first_visible = GetFirstVisible();
    for (int row : GetSelections())
        before.selected.push_back(static_cast<unsigned>(row));
    const unsigned items = history_ ? history_->Count() : 0;
    const uiHistoryRefresh r = HistoryListRefresh(before, items, select);
    // Drawing stays off while count, selection and scroll position are changed one after another,
    // so that no half-applied state shows. Each path from here must reach RedrawOn.
    RedrawOff();
    if (r.reset)
        SetCount(0);
    SetCount(r.after.rows);
    // The old selection is dropped first, so that exactly the rows in r.after.selected end up
    // selected.
    ClearSelections();
    for (unsigned row : r.after.selected)
        Select(static_cast<int>(row), true);
    // An empty list has no row that could be first, so the scroll position is set only when there
    // are rows.
    if (r.after.rows)
        SetFirstVisible(r.after.first_visible);
    RedrawOn();
    if (Handle())
        ::InvalidateRect(Handle(), nullptr, TRUE);
}

// ---- the pane -----------------------------------------------------------------------------------

uiHistoryPane::uiHistoryPane(vxApp* app, uiScreenWindow* screen, uiSearchHistory* history,
                             uiMessageSink& messages)
    : uiPane(app, screen, kTemplate, kHelp, 1), history_(history), messages_(messages) {
    // The bus keeps a pointer to this pane with each registration. A handler added here is covered
    // by the single UnregisterAll in the destructor.
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiHistoryPane::OnRefresh>(cmd::NotifyHistoryChanged, this);
        bus->Register<&uiHistoryPane::OnSession>(cmd::SetDatabase, this);
        bus->Register<&uiHistoryPane::OnDelete>(cmd::ShowDeleteHistoryDialog, this);
        bus->Register<&uiHistoryPane::OnLoad>(cmd::LoadHistory, this);
        bus->Register<&uiHistoryPane::OnSave>(cmd::SaveHistory, this);
        bus->Register<&uiHistoryPane::OnRerunAll>(cmd::RerunHistory, this);
        bus->Register<&uiHistoryPane::OnEdit>(cmd::RerunHistoryEntry, this);
        bus->Register<&uiHistoryPane::OnShow>(cmd::ShowSelectionRecords, this);
        bus->Register<&uiHistoryPane::OnClipboard>(cmd::FindClipboardTarget, this);
        bus->Register<&uiHistoryPane::OnFocus>(cmd::FocusPane, this);
        bus->Register<&uiHistoryPane::OnFieldSearch>(cmd::ShowFieldSearchDialog, this);
    }
}

// The registrations must go before the pane does, or the bus would call handlers on a destroyed
// object.
uiHistoryPane::~uiHistoryPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

// Builds the controls in the order they depend on: the template's places are noted before anything
// moves, the list and headers exist before the tab stops are measured, and the layout buttons
// exist before they are hidden.
int uiHistoryPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    NoteTemplatePlaces();
    // The order of these ids fixes the indexes of buttons_: UpdateButtons fills its states in the
    // same order, and index 0 must stay Show, because OnShow and ListBoxDblClk test it.
    const int ids[4] = {kShow, kFieldSearch, kEdit, kDelete};
    for (int i = 0; i < 4; ++i) {
        buttons_[i] = new vxPushButton(app_, this, ids[i]);
        buttons_[i]->Create();
    }
    list_ = new uiHistoryListHandler(app_, this, history_, messages_);
    list_->Create();
    for (int header : {kHitsHeader, kSearchHeader})
        (new uiColumnHeader(app_, this, this, header))->Create();
    UpdateButtons();
    SetTabStops();
    // The plate is optional: with a template that lacks it plate_ stays null, which
    // ShowLayoutButtons allows for.
    if (::GetDlgItem(Handle(), kLayoutPlate)) {
        plate_ = new vxPushButton(app_, this, kLayoutPlate);
        plate_->Create();
    }
    CreateLayoutButtons(app_, this, layout_);
    ShowLayoutButtons(false);
    return 0;
}

// Records the untouched template layout that Resize later measures against. Called after a resize,
// it would take the changed places for the template's.
void uiHistoryPane::NoteTemplatePlaces() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // A client rectangle starts at 0, so its bottom is the height.
    template_height_ = client.bottom;
    list_place_ = uiPlaceInPane(hwnd_, uiHistoryListHandler::kId);
    right_kept_.Note(hwnd_, {kLayoutPlate, static_cast<int>(kLayoutSplit),
                             static_cast<int>(kLayoutList), static_cast<int>(kLayoutRecords)});
}

int uiHistoryPane::Resize(vxResizeEvent& e) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    HWND list = ::GetDlgItem(hwnd_, uiHistoryListHandler::kId);
    // A template height of 0 means the places were not noted yet, and there is nothing to measure
    // from.
    if (list && template_height_ > 0) {
        // The left margin is repeated on the right and the template's gap below the list is kept.
        // With a template height of 200 and a list from 30 to 190 the gap is 10, so a pane 300
        // high leaves 300 - 30 - 10 = 260, which uiWholeRowsHeight then fits to rows.
        const int width = client.right - 2 * list_place_.left;
        const int height =
            client.bottom - list_place_.top - (template_height_ - list_place_.bottom);
        if (width > 0 && height > 0)
            ::MoveWindow(list, list_place_.left, list_place_.top, width,
                         uiWholeRowsHeight(list, height), TRUE);
    }
    right_kept_.Place(hwnd_);
    return uiPane::Resize(e);
}

void uiHistoryPane::SetTabStops() {
    if (!list_ || !list_->Handle())
        return;
    RECT listRect{};
    ::GetWindowRect(list_->Handle(), &listRect);
    // Both rectangles are in screen coordinates, so their difference is an offset in pixels within
    // the list: a list at 100 with headers at 110 and 160 gives stops 10 and 60. A missing header
    // adds no stop.
    std::vector<int> tabs;
    for (int header : {kHitsHeader, kSearchHeader}) {
        RECT r{};
        if (HWND h = ::GetDlgItem(Handle(), header)) {
            ::GetWindowRect(h, &r);
            tabs.push_back(r.left - listRect.left);
        }
    }
    list_->SetTabStops(tabs);
    ::InvalidateRect(list_->Handle(), nullptr, TRUE);
}

void uiHistoryPane::ShowLayoutButtons(bool show) {
    // SW_SHOWNA shows the window without activating it, so the focus is not pulled away from where
    // the user is working.
    if (plate_ && plate_->Handle())
        ::ShowWindow(plate_->Handle(), show ? SW_SHOWNA : SW_HIDE);
    for (uiBitmapButton* button : layout_)
        if (button && button->Handle())
            ::ShowWindow(button->Handle(), show ? SW_SHOWNA : SW_HIDE);
    if (show)
        LatchLayoutButtons(layout_, kLayoutList);
}

void uiHistoryPane::SetHeight(int height) {
    for (uiBitmapButton* button : layout_)
        if (button && button->Handle())
            ::InvalidateRect(button->Handle(), nullptr, TRUE);
    ShowLayoutButtons(height == kFullHeight);
    uiPane::SetHeight(height);
}

// Row indexes, not entry numbers: they serve for GetItem only until the history changes. Before
// the list is created the result is empty.
std::vector<unsigned> uiHistoryPane::Selected() {
    std::vector<unsigned> rows;
    if (list_)
        for (int row : list_->GetSelections())
            rows.push_back(static_cast<unsigned>(row));
    return rows;
}

// The session's only member's name, or "Several databases".
std::string uiHistoryPane::DefaultDescription() {
    // No session, or one without member names, gets the message text too, because only a count of
    // exactly one picks a name.
    uiBusSession* session = Bus() ? Bus()->GetSession() : nullptr;
    const std::vector<std::string> names =
        session ? session->DistinctMemberNames() : std::vector<std::string>();
    if (names.size() == 1)
        return names[0];
    return messages_.MessageFormat(kMsgSeveralDatabases);
}

// A runner given through SetRunner wins; otherwise the search host's is looked up on each call, so
// a later one is found. The result may be null, and callers must check it.
uiSearchRunner* uiHistoryPane::Runner() {
    if (runner_)
        return runner_;
    uiApp* app = ProgramApp(app_);
    return app && app->GetSearchHost() ? app->GetSearchHost()->Runner() : nullptr;
}

void uiHistoryPane::UpdateButtons() {
    // A refresh command may come before WinInit has made the buttons; the first one stands for all
    // four.
    if (!history_ || !buttons_[0])
        return;
    const uiHistoryButtons b = HistoryButtonStates(*history_, Selected());
    const bool on[4] = {b.show, b.field_search, b.edit, b.remove};
    for (int i = 0; i < 4; ++i) {
        if (buttons_[i] && buttons_[i]->Handle())
            ::EnableWindow(buttons_[i]->Handle(), on[i] ? TRUE : FALSE);
    }
}

int uiHistoryPane::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    if (!bus)
        return 0;
    const int id = static_cast<int>(e.GetControlId());
    // The layout ids are tested as a range, so they must stay consecutive from kLayoutSplit to
    // kLayoutRecords, with no other control's id between them.
    if (id >= kLayoutSplit && id <= kLayoutRecords) {
        LayoutButtonClick(bus, id);
        return 1;
    }
    switch (id) {
        case kShow:
            // The list height is set before the records are asked for. The flag 0 tells OnShow to
            // leave the records pane alone if the selection cannot be shown.
            bus->SetSearchListFullHeight(1);
            bus->ShowSelectionRecords(0);
            return 1;
        case kFieldSearch:
            bus->ShowFieldSearchDialog();
            return 1;
        case kEdit:
            bus->RerunHistoryEntry();
            return 1;
        case kDelete:
            bus->ShowDeleteHistoryDialog();
            return 1;
        default:
            return uiPane::ButtonClick(e);
    }
}

int uiHistoryPane::ListBoxDblClk(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != uiHistoryListHandler::kId)
        return uiPane::ListBoxDblClk(e);
    // A double-click does what the Show button does, and only while that button is enabled, so
    // both keep to the same rule from HistoryButtonStates.
    if (buttons_[0] && ::IsWindowEnabled(buttons_[0]->Handle()) && Bus()) {
        Bus()->SetSearchListFullHeight(1);
        Bus()->ShowSelectionRecords(0);
    }
    return 1;
}

int uiHistoryPane::ListBoxSel(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == uiHistoryListHandler::kId) {
        // The buttons are brought up to date first, since the new selection decides which of them
        // apply.
        UpdateButtons();
        FollowSelection();
    }
    return uiPane::ListBoxSel(e);
}

// The user moved the selection (arrow keys, clicks): the records pane shows
// the selected entry's records, or none when they cannot show without
// running the search again (Show does that) or the show-records-at-once
// switch is off, never an entry no longer selected. The focus stays in the
// list for the next key.
void uiHistoryPane::FollowSelection() {
    uiCommandBus* bus = Bus();
    if (!bus || !history_ || !list_ || !list_->Handle())
        return;
    const HWND focus = ::GetFocus();
    // Key 0 stands for nothing to show and becomes a null pointer, which empties the records pane.
    const unsigned key = ShowsRecordsAtOnce() ? HistorySelectionShownKey(*history_, Selected()) : 0;
    bus->ShowSearchRecords(nullptr,
                           key ? reinterpret_cast<void*>(static_cast<uptr>(key)) : nullptr);
    // Showing records may move the focus. It is put back only if the list had it before, so a
    // selection changed from elsewhere does not steal it.
    if (focus == list_->Handle() && ::GetFocus() != focus)
        ::SetFocus(focus);
}

// ---- commands ---------------------------------------------------------------------------------

intptr_t uiHistoryPane::OnRefresh(uiCommand& e) {
    if (list_)
        list_->Refresh(static_cast<unsigned>(e.Word(1)));
    // The selection may have changed with the refresh, so the buttons are worked out after the
    // list has its new state.
    UpdateButtons();
    return 1;
}

intptr_t uiHistoryPane::OnSession(uiCommand& e) {
    // A notification: every receiver hears it.
    if (e.Word(2) != 0 || !history_)
        return 0;
    const std::string note = SessionNoteText(*history_, messages_);
    if (!note.empty())
        history_->AddNote(note.c_str(), uiHistoryItem::kSessionNote);
    return 0;
}

intptr_t uiHistoryPane::OnDelete(uiCommand&) {
    // The next number is one above the highest entry, so below 2 there is no numbered entry to
    // delete. With 8 as the next number the dialog gets 7 as the highest.
    if (!history_ || history_->GetNextNumber() < 2)
        return 0;
    // The range goes in holding the selected entries and comes out holding the user's choice. It
    // is declared before the dialog, which keeps a pointer to it.
    prMultipleRange range = SelectedEntryRanges(*history_, Selected());
    uiApp* app = ProgramApp(app_);
    uiDeleteHistoryDialog dialog(app_, app ? app->GetMainWindow() : nullptr,
                                 history_->GetNextNumber() - 1, &range);
    if (!dialog.Create() || dialog.GetResult() != 1)
        return 0;
    if (!history_->DeleteRange(range))
        return 0;
    // The records panes find their entries again.
    if (Bus())
        Bus()->NotifyHistoryDeleted(0);
    return 1;
}

intptr_t uiHistoryPane::OnLoad(uiCommand& e) {
    const char* file = e.TextAt(1);
    uiSearchRunner* runner = Runner();
    if (!history_ || !runner)
        return 0;
    std::string chosen;
    if (!file) {
        uiSettings* settings = TheSettings();
        uiApp* app = ProgramApp(app_);
        uiLoadHistoryDialog dialog(
            app_, app ? app->GetMainWindow() : nullptr,
            settings ? settings->GetFileName(kPermitLoadHistory).c_str() : "",
            settings ? settings->GetDrives(kPermitLoadHistory) : std::string(), history_);
        if (!dialog.Create())
            return 0;
        // The name is copied into a string that outlives this block, because the dialog and its
        // own buffer are gone when Load uses the pointer.
        chosen = dialog.GetFileName();
        file = chosen.c_str();
    }
    history_->Load(file, *runner);
    // The flag 1 makes OnShow empty the records pane if nothing showable is selected after
    // loading, so records of the former history do not linger.
    if (Bus())
        Bus()->ShowSelectionRecords(1);
    return 1;
}

intptr_t uiHistoryPane::OnSave(uiCommand& e) {
    // {range, 0, file name}
    const char* file = e.TextAt(3);
    if (!history_)
        return 0;
    const auto* given = e.Pointer<prMultipleRange>(1);
    // Stands in when the command names no range: 1 to the highest number, or an empty range if
    // there are no entries.
    prMultipleRange all;
    if (!given && history_->GetNextNumber() > 1)
        all.Add(1, history_->GetNextNumber() - 1);
    // A file named by the command is saved at once, without a dialog and with an empty
    // description.
    if (file)
        return history_->Save(file, "", given ? given : &all);
    uiSettings* settings = TheSettings();
    uiApp* app = ProgramApp(app_);
    uiSaveHistoryDialog dialog(app_, app ? app->GetMainWindow() : nullptr,
                               settings ? settings->GetFileName(kPermitSaveHistory).c_str() : "",
                               settings ? settings->GetDrives(kPermitSaveHistory) : std::string(),
                               DefaultDescription());
    if (!dialog.Create())
        return 0;
    return history_->Save(dialog.GetFileName(), dialog.GetDescription().c_str(),
                          given ? given : &all);
}

intptr_t uiHistoryPane::OnRerunAll(uiCommand&) {
    uiSearchRunner* runner = Runner();
    if (!history_ || !runner)
        return 1;
    // A result of 1 shows the selected entry's records, 0 empties the records pane.
    const int ran = history_->RerunAll(*runner);
    if (ran == 1 && Bus())
        Bus()->ShowSelectionRecords(1);
    else if (ran == 0 && Bus())
        Bus()->ShowSearchRecords(nullptr, nullptr);
    // A refused run leaves the records as they were.
    return 1;
}

intptr_t uiHistoryPane::OnEdit(uiCommand&) {
    const std::vector<unsigned> rows = Selected();
    // Editing needs exactly one selected row, and the kind test below keeps notes out, as they
    // have no statement to edit.
    uiHistoryItem* item = rows.size() == 1 && history_ ? history_->GetItem(rows[0]) : nullptr;
    if (!item || item->GetKind() != uiHistoryItem::kEntry || !Bus())
        return 0;
    Bus()->AppendSearchText(item->GetSearchString().c_str());
    Bus()->FocusPane(kEntryPaneKind);
    return 1;
}

// Command 49: the field search dialog refines the selected entry (a
// sub-search its entry); OK runs the statement it built.
intptr_t uiHistoryPane::OnFieldSearch(uiCommand& e) {
    const std::vector<unsigned> rows = Selected();
    uiHistoryItem* item = rows.size() == 1 && history_ ? history_->GetItem(rows[0]) : nullptr;
    uiApp* app = ProgramApp(app_);
    // An item numbered 0 cannot be refined, since the dialog is given the entry by its number.
    if (!item || item->GetNumber() == 0 || !app || !Bus())
        return 0;
    uiFieldSearchDialog dialog(app, app->GetMainWindow(), item->GetNumber(), app->GetSession(),
                               e.Pointer<uiDictionaryCursor>(2));
    if (!dialog.Create() || dialog.GetResult() != 1 || dialog.GetStatement().empty())
        return 0;
    Bus()->RunSearchText(dialog.GetStatement().c_str());
    return 1;
}

intptr_t uiHistoryPane::OnShow(uiCommand& e) {
    // The index screen's list answers the command while it is current.
    if (GetScreen() && !GetScreen()->IsActive())
        return uiCommandBus::kPass;
    uiCommandBus* bus = Bus();
    if (!bus || !history_)
        return 0;
    const int flag = e.Int(1);
    const std::vector<unsigned> rows = Selected();
    uiHistoryItem* item = rows.size() == 1 ? history_->GetItem(rows[0]) : nullptr;
    uiSearchRunner* runner = Runner();
    // The Show button's enabled state is part of the test, so a command from another sender
    // follows the same rule as a click.
    const bool showable = item && !item->IsNote() && runner && buttons_[0] &&
                          ::IsWindowEnabled(buttons_[0]->Handle());
    if (!showable) {
        if (flag)
            bus->ShowSearchRecords(nullptr, nullptr);
        return 0;
    }
    // The count taken before the rerun is what later tells whether the rerun added an item.
    const unsigned count = history_->Count();
    const unsigned result = history_->Rerun(rows[0], *runner);
    if (result != kRunDone) {
        bus->ShowSearchRecords(nullptr, nullptr);
        // A statement that does not parse has to be corrected, so the focus moves to the pane
        // where it is typed.
        if (result == kRunNoParse)
            bus->FocusPane(kEntryPaneKind);
        return 0;
    }
    // A rerun that added an item put its result at the end: with 5 items before and 6 after, index
    // 5 is shown. With an unchanged count the selected item itself holds the result.
    if (history_->Count() != count)
        item = history_->GetItem(history_->Count() - 1);
    // Command 44 carries the item's key (its serial).
    if (item && item->GetCounts().records != 0 && item->GetCounts().records != SE_NOT_COUNTED) {
        bus->ShowSearchRecords(nullptr,
                               reinterpret_cast<void*>(static_cast<uptr>(item->GetSerial())));
        bus->FocusPane(kRecordsPaneKind);
    } else {
        bus->ShowSearchRecords(nullptr, nullptr);
        ShowMessageF(messages_, kMsgWarning, HELP_MSG_NOTHING_FOUND, nullptr,
                     IDS_SEARCH_NOTHING_FOUND);
    }
    return 1;
}

intptr_t uiHistoryPane::OnClipboard(uiCommand& e) {
    // Passing lets another receiver offer its contents; this list answers only while it has the
    // focus.
    if (!list_ || !list_->Handle() || ::GetFocus() != list_->Handle())
        return uiCommandBus::kPass;
    // The answer is the list itself, sent as an integer, or 0 if nothing is selected or the
    // request is not 1.
    return e.Int(1) == 1 && !Selected().empty() ? reinterpret_cast<intptr_t>(list_) : 0;
}

intptr_t uiHistoryPane::OnFocus(uiCommand& e) {
    if (e.Int(1) != kHistoryPaneKind)
        return uiCommandBus::kPass;
    // With no numbered entry the focus is refused, and the caller sees 0.
    if (!history_ || history_->GetNextNumber() < 2 || !list_ || !list_->Handle())
        return 0;
    ::SetFocus(list_->Handle());
    return 1;
}
