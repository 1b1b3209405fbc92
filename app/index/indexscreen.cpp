/*
 * Lets the user browse a database's dictionary: a typed prefix places the session's dictionary
 * cursor, a list fills itself from that place, and one chosen term has its records shown. The
 * panes work mostly through commands on the bus. The cursor is shared and fetching rows moves it,
 * so the list code first syncs it to a known row, and PositionDictionary has to come before
 * PositionIndexList. A change of database clears the restriction, and the next activation applies
 * the default one. Selected terms can also be turned into statements and run on the search screen.
 */
#include "app/index/indexscreen.h"

#include <algorithm>
#include <cstring>

#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"
#include "app/frame/msgbox.h"
#include "app/frame/screencontext.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/logic/dictcursor.h"
#include "app/logic/history.h"
#include "app/logic/indexrows.h"
#include "app/logic/runner.h"
#include "app/logic/screens.h"
#include "outside/cext/cerecset.h"
#include "resources/help_contexts.h"
#include "resources/index_res.h"
#include "wrap/dictionary.h"

namespace {

constexpr unsigned kHelp = HELP_INDEX_SCREEN;
constexpr unsigned kRestrictionHelp = HELP_FIELD_RESTRICTION;
constexpr int kHelpButton = 8;  // the field restriction dialog's Help
constexpr int kListPaneKind = 2;
constexpr int kRecordsPaneKind = 3;
constexpr int kEntryPaneKind = 4;
// OnFullHeight passes this value and uiIndexListPane::SetHeight compares with it to show the
// layout buttons, so both must use the same constant.
constexpr int kFullHeight = 100;
constexpr unsigned kLongestStatement = 250;
// Bounds the backward steps of ThumbMoved, so that a cursor that keeps answering "after the end"
// cannot hold the program in the loop.
constexpr int kMostThumbSteps = 3000;
// The list's columns where the pane has no headers: record count,
// occurrence count, term (pixels).
constexpr int kCountTab = 50;
constexpr int kTermTab = 100;

constexpr int kMsgTooManyRows = IDS_INDEX_TOO_MANY_ROWS;
constexpr int kMsgAllFieldsAlone = IDS_INDEX_ALL_FIELDS_ALONE;
constexpr int kTextCombination = IDS_INDEX_COMBINATION;
constexpr int kTextFieldConnector = IDS_INDEX_FIELD_CONNECTOR;
constexpr int kTextEntryReference = IDS_INDEX_ENTRY_REFERENCE;
constexpr int kMsgIndexRecord = IDS_INDEX_INDEX_RECORD;

// Shows the wait cursor for the length of a scope, so that an early return restores the old one
// too. Copying is ruled out because each copy would restore the cursor again.
class IndexWaitCursor {
  public:
    IndexWaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    // SetCursor answers null when no cursor was shown before; the arrow stands in for it then.
    ~IndexWaitCursor() { ::SetCursor(old_ ? old_ : ::LoadCursorA(nullptr, IDC_ARROW)); }
    IndexWaitCursor(const IndexWaitCursor&) = delete;
    IndexWaitCursor& operator=(const IndexWaitCursor&) = delete;

  private:
    HCURSOR old_;
};

// Looked up afresh at each call and not kept, because the open session can change or end while the
// screen lives. Callers must expect null.
uiDatabaseSession* IndexSession(vxApp* owner) {
    uiApp* app = ProgramApp(owner);
    return app ? app->GetSession() : nullptr;
}

// A missing text becomes an empty string, since building a std::string from a null pointer is
// undefined.
std::string LibraryText(vxApp* app, int number) {
    const char* text = app ? FormatResourceMessage(app, number) : nullptr;
    return text ? text : "";
}

// Dispatches a command with one integer, which the handlers here read as e.Int(1). Without a bus
// it answers 0, as a handler might, so callers need no test of their own.
intptr_t Send(uiCommandBus* bus, unsigned id, int word) {
    if (!bus)
        return 0;
    uiCommand command(id);
    command.Arg(word);
    return bus->Dispatch(command);
}

}  // namespace

// ---- the screen ---------------------------------------------------------------------------------

uiIndexScreen::uiIndexScreen(vxApp* app, vxWindow* parent) : uiScreenWindow(app, parent) {
    // The bus keeps this raw pointer with the handlers, so the destructor has to take them off
    // before the object is gone.
    if (uiCommandBus* bus = TheBus()) {
        bus->Register<&uiIndexScreen::OnHideList>(cmd::SetListPaneHidden, this);
        bus->Register<&uiIndexScreen::OnFullHeight>(cmd::SetIndexListFullHeight, this);
    }
}

uiIndexScreen::~uiIndexScreen() {
    if (uiCommandBus* bus = TheBus())
        bus->UnregisterAll(this);
}

// Builds the button bar and the three panes, then lays them out once they all exist. The entry
// field is named as the initial focus, so the user can type at once.
int uiIndexScreen::WinInit(vxEvent& e) {
    uiScreenWindow::WinInit(e);
    bar_ = new uiButtonBar(app_, this, kBarOfIndex, kHelp);
    bar_->Create();
    entry_ = new uiIndexEntryPane(app_, this);
    entry_->Create();
    if (entry_->Entry())
        SetInitialFocus(entry_->Entry());
    list_ = new uiIndexListPane(app_, this);
    list_->Create();
    records_ = new uiIndexRecordsPane(app_, this);
    records_->Create();
    Layout();
    ::ShowWindow(hwnd_, SW_SHOW);
    return 1;
}

// While another screen is active the command is passed on, because handlers of several screens can
// be registered for it.
intptr_t uiIndexScreen::OnHideList(uiCommand& e) {
    if (!IsActive())
        return uiCommandBus::kPass;
    return ToggleListPane(e.Int(1), list_hidden_, list_, records_);
}

intptr_t uiIndexScreen::OnFullHeight(uiCommand& e) {
    if (!IsActive())
        return uiCommandBus::kPass;
    const int state = ApplyToggle(e.Int(1), list_full_);
    // A request for the state already in force ends here, without moving the focus or laying the
    // panes out again.
    if (state == list_full_)
        return state;
    // The records pane is hidden and disabled before the list grows over its place. On the way
    // back the order is reversed: the list shrinks first, then the pane is enabled and shown.
    if (state && records_ && records_->Handle()) {
        ::ShowWindow(records_->Handle(), SW_HIDE);
        ::EnableWindow(records_->Handle(), FALSE);
    }
    if (list_)
        list_->SetHeight(state ? kFullHeight : 0);
    if (!state && records_ && records_->Handle()) {
        ::EnableWindow(records_->Handle(), TRUE);
        ::ShowWindow(records_->Handle(), SW_SHOW);
    }
    // The focus goes to the pane that is now in view. A list without rows answers 0 to FocusPane,
    // and the entry pane takes the focus instead.
    if (uiCommandBus* bus = TheBus())
        if (bus->FocusPane(state ? kListPaneKind : kRecordsPaneKind) == 0)
            bus->FocusPane(kEntryPaneKind);
    list_full_ = state;
    Layout();
    ::UpdateWindow(hwnd_);
    return state;
}

// ---- the entry pane -----------------------------------------------------------------------------

uiIndexEntryPane::uiIndexEntryPane(vxApp* app, uiScreenWindow* screen)
    : uiEditPane(app, screen, kTemplate, kHelp, 1) {}

uiIndexEntryPane::~uiIndexEntryPane() = default;

int uiIndexEntryPane::WinInit(vxEvent& e) {
    uiEditPane::WinInit(e);
    label_ = new vxStaticText(app_, this, kLabel);
    label_->Create();
    return 0;
}

// Puts the label in brackets, so "Author" shows as "( Author )", while an empty label blanks the
// text. It does nothing until WinInit has made the control.
void uiIndexEntryPane::SetLabel(const std::string& label) {
    if (!label_ || !label_->Handle())
        return;
    label_->SetText(label.empty() ? "" : ("( " + label + " )").c_str());
}

// Can be called whether or not the timer runs. A Windows timer repeats until it is killed, so this
// call is what makes the typing pause fire just once.
void uiIndexEntryPane::StopTyping() {
    if (timer_running_ && hwnd_)
        ::KillTimer(hwnd_, kTypingTimer);
    timer_running_ = 0;
}

// Trims spaces and tabs at both ends: for "  gene therapy " the first kept character is at 2 and
// the last at 13, which gives 13 - 2 + 1 = 12 characters. Blank text gives an empty string, which
// the callers treat as nothing typed.
std::string uiIndexEntryPane::EntryText() {
    char text[kTextChars + 2] = "";
    if (Entry() && Entry()->Handle())
        Entry()->GetText(text, sizeof text);
    std::string s = text;
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Typing: the list follows once the user pauses.
int uiIndexEntryPane::EditChange(vxControlEvent& e) {
    // An emptied field starts no new pause. A timer still running from earlier keys then finds no
    // text when it fires, and only stops itself.
    const int answer = uiEditPane::EditChange(e);
    if (static_cast<int>(e.GetControlId()) != kEntry || !Entry())
        return answer;
    // A new pause begins with every key (SetTimer on the running timer's
    // id restarts it).
    if (Entry()->GetTextLen() != 0 && hwnd_)
        timer_running_ = ::SetTimer(hwnd_, kTypingTimer, kTypingPause, nullptr) ? 1 : 0;
    return answer;
}

int uiIndexEntryPane::Timer(vxEvent& e) {
    if (e.wParam != kTypingTimer)
        return 0;
    StopTyping();
    // The typed text is a prefix: the dictionary is positioned on it as
    // the run button does (a locate of the exact term would not find it).
    const std::string text = EntryText();
    uiCommandBus* bus = Bus();
    if (!text.empty() && bus) {
        // The first call moves the dictionary cursor; the second makes the list refill itself from
        // wherever the cursor stands. Swapped, the list would show the old place.
        bus->PositionDictionary(text.c_str());
        bus->PositionIndexList();
    }
    return 1;
}

int uiIndexEntryPane::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == kFieldsButton) {
        if (uiCommandBus* bus = Bus()) {
            bus->ShowFieldRestrictionDialog();
            // Asked for again after the dialog has closed; a list left without rows refuses the
            // focus.
            bus->FocusPane(kListPaneKind);
        }
        return 1;
    }
    if (static_cast<int>(e.GetControlId()) != kButton)
        return uiEditPane::ButtonClick(e);
    // The click does the work the typing timer was waiting to do, so the pending pause is ended
    // first and cannot place the list a second time.
    StopTyping();
    const std::string text = EntryText();
    uiCommandBus* bus = Bus();
    if (!text.empty() && bus) {
        IndexWaitCursor wait;
        bus->PositionDictionary(text.c_str());
        bus->PositionIndexList();
        if (GetScreen())
            GetScreen()->UpdateWindow();
        // This has to follow the refill, because the list pane refuses the focus while it has no
        // rows.
        bus->FocusPane(kListPaneKind);
        // The term's records at once, or an empty records pane until the
        // user asks for them.
        if (ShowsRecordsAtOnce())
            Send(bus, cmd::ShowSelectionRecords, 0);
        else
            bus->ShowTermRecords(nullptr, nullptr);
    } else {
        ::MessageBeep(0);
    }
    // Cleared after a beep as well. The edit change this causes finds a length of 0 and so starts
    // no typing timer.
    if (Entry() && Entry()->Handle())
        Entry()->SetText("");
    return 1;
}

// ---- the list -----------------------------------------------------------------------------------

uiIndexListHandler::uiIndexListHandler(vxApp* app, vxDialogWindow* pane)
    : lhUSListHandler(app, pane, kId, 0) {}

// Emptied here, while this class's overrides still apply: once the base destructor runs, a virtual
// call no longer reaches DeleteAdditionalData, which frees the strings the rows own.
uiIndexListHandler::~uiIndexListHandler() {
    ResetList();
}

uiDictionaryCursor* uiIndexListHandler::Cursor() const {
    uiDatabaseSession* session = IndexSession(app_);
    return session ? session->GetDictionaryCursor() : nullptr;
}

// Only stores the text. Whether rows carry their field is worked out in Refill, so rows already in
// the list still have to be split under the old setting.
void uiIndexListHandler::SetRestriction(const std::string& restriction) {
    restriction_ = restriction;
}

// Leaves the list empty until the next Refill: with total_ at 0 both GetItemAfterLast and
// GetItemBeforeFirst refuse to supply rows, so nothing creeps back in from the cursor.
void uiIndexListHandler::Restart() {
    total_ = 0;
    start_term_.clear();
    end_term_.clear();
    end_field_.clear();
    ResetList();
}

// Builds the list from the cursor's present place. The total, the field flag and the starting
// field are set before FillList, since the row callbacks depend on them; a total of 0 would make
// them supply nothing.
void uiIndexListHandler::Refill() {
    uiDictionaryCursor* cursor = Cursor();
    if (!cursor) {
        Restart();
        return;
    }
    DictWord_t word{};
    // A prefix beyond the last term leaves the cursor after the end. Moving to the last word gives
    // the list at least something to begin with.
    if (cursor->GetWord(&word) == DC_STATUS_AFTER) {
        cursor->Last();
        cursor->GetWord(&word);
    }
    start_field_ = word.field;
    total_ = cursor->ScrollCount();
    rows_carry_fields_ = RestrictionNamesSeveralFields(restriction_);
    // The remembered ends belong to the previous filling; kept, they could stop the new list too
    // early.
    start_term_.clear();
    end_term_.clear();
    end_field_.clear();
    FillList();
    if (Count())
        Select(0, true);
}

// Gets term and field back from the row's displayed text, undoing what MakeRow wrote. IndexRowText
// and SplitIndexRow must therefore agree on the format and be given the same rows_carry_fields_.
// The starting field is handed over for rows that show none.
void uiIndexListHandler::SplitRow(int row, std::string& term, std::string& field) {
    char text[512] = "";
    GetString(row, text, sizeof text);
    const uiIndexRowParts parts = SplitIndexRow(text, rows_carry_fields_, start_field_);
    term = parts.term;
    field = parts.field;
}

// Moves the shared cursor to the row's word and reads it there, so the cursor stays on that word
// afterwards. A row out of range, a missing session or a status other than OK gives false.
bool uiIndexListHandler::FindWord(int row, DictWord_t& word) {
    uiDictionaryCursor* cursor = Cursor();
    if (!cursor || row < 0 || row >= Count())
        return false;
    std::string term, field;
    SplitRow(row, term, field);
    cursor->Sync(term.c_str(), field.empty() ? nullptr : field.c_str());
    return cursor->GetWord(&word) == DC_STATUS_OK;
}

bool uiIndexListHandler::MakeRow(const DictWord_t& word, lhUSItem& item) {
    item.text =
        IndexRowText(word.records, word.occurrences, word.term, word.field, rows_carry_fields_);
    // Each row owns a heap copy of its collating key. GetScrollPosition reads it from row 0, and
    // DeleteAdditionalData frees it, so the type must be the same in all three places.
    item.data = reinterpret_cast<uptr>(new std::string(word.collating));
    return true;
}

void uiIndexListHandler::DeleteAdditionalData(uptr data, int) {
    delete reinterpret_cast<std::string*>(data);
}

// Supplies the row below the last one, or 0 when there is none. With an empty list the word under
// the cursor itself becomes the first row; otherwise the cursor is synced to the last row and
// moved on by one.
int uiIndexListHandler::GetItemAfterLast(lhUSItem& item) {
    uiDictionaryCursor* cursor = Cursor();
    if (total_ == 0 || !cursor)
        return 0;
    std::string term, field;
    if (Count()) {
        SplitRow(Count() - 1, term, field);
        // The last row was already found to end the dictionary, so the cursor need not be moved
        // again.
        if (!end_term_.empty() && term == end_term_ && field == end_field_)
            return 0;
        cursor->Sync(term.c_str(), field.empty() ? nullptr : field.c_str());
        cursor->Next();
    }
    DictWord_t word{};
    const u32 status = cursor->GetWord(&word);
    if (status == DC_STATUS_OK)
        return MakeRow(word, item) ? 1 : 0;
    if (status == DC_STATUS_AFTER && Count()) {
        // Steps back from beyond the end onto a word, and remembers the last row so that the next
        // request stops early.
        cursor->Prev();
        end_term_ = term;
        end_field_ = field;
    }
    return 0;
}

// The upward counterpart: it syncs to the top row and steps back. An empty list has no top row to
// step from, so its first row has to come from GetItemAfterLast.
int uiIndexListHandler::GetItemBeforeFirst(lhUSItem& item) {
    uiDictionaryCursor* cursor = Cursor();
    if (total_ == 0 || !cursor || Count() == 0)
        return 0;
    std::string term, field;
    SplitRow(0, term, field);
    if (!start_term_.empty() && term == start_term_)
        return 0;
    cursor->Sync(term.c_str(), field.empty() ? nullptr : field.c_str());
    cursor->Prev();
    DictWord_t word{};
    const u32 status = cursor->GetWord(&word);
    if (status == DC_STATUS_OK)
        return MakeRow(word, item) ? 1 : 0;
    if (status == DC_STATUS_BEFORE || status == DC_STATUS_AFTER) {
        // Undoes the step that left the dictionary, so the shared cursor is not left outside it,
        // and notes the top term as the beginning.
        cursor->Next();
        start_term_ = term;
    }
    return 0;
}

// The scroll bar follows the top row: the collating key stored with row 0 is turned into a
// position by the cursor. An empty list stands at 0.
int uiIndexListHandler::GetScrollPosition() {
    uiDictionaryCursor* cursor = Cursor();
    const auto* key = Count() ? reinterpret_cast<const std::string*>(GetData(0)) : nullptr;
    if (!cursor || !key)
        return 0;
    return static_cast<int>(cursor->ScrollPosition(key->c_str()));
}

// Positions count from 0, so 500 words give the range 0 to 499. With no words the range is 0 to 1.
prRange uiIndexListHandler::GetScrollRange() {
    return total_ ? prRange(0, static_cast<int>(total_ - 1)) : prRange(0, 1);
}

// Only places the cursor for the new thumb position; no rows are built here.
int uiIndexListHandler::ThumbMoved(int position) {
    uiDictionaryCursor* cursor = Cursor();
    if (!cursor || total_ == 0)
        return 1;
    // Clamps the position to the dictionary: with a total of 500, -3 becomes 0 and 730 becomes
    // 499. The test for a total of 0 above matters, as the unsigned total_ - 1 would wrap around.
    cursor->ScrollTo(
        std::min<unsigned long>(static_cast<unsigned long>(std::max(position, 0)), total_ - 1));
    DictWord_t word{};
    // A position that lands after the end is taken back to the last word, then further back for as
    // long as the cursor still reports the end.
    if (cursor->GetWord(&word) == DC_STATUS_AFTER) {
        cursor->Last();
        for (int i = 0; i < kMostThumbSteps && cursor->GetWord(&word) == DC_STATUS_AFTER; ++i)
            cursor->Prev();
    }
    return 1;
}

// ---- the list pane ------------------------------------------------------------------------------

uiIndexListPane::uiIndexListPane(vxApp* app, uiIndexScreen* screen)
    : uiPane(app, screen, kTemplate, kHelp, 1), screen_(screen) {
    // Commands can arrive before WinInit has made the controls, which is why the handlers test
    // list_ before using it.
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiIndexListPane::OnRefill>(cmd::PositionIndexList, this);
        bus->Register<&uiIndexListPane::OnRecords>(cmd::ShowSelectionRecords, this);
        bus->Register<&uiIndexListPane::OnScreenActivated>(cmd::NotifyScreenActivated, this);
        bus->Register<&uiIndexListPane::OnRestriction>(cmd::ShowFieldRestrictionDialog, this);
        bus->Register<&uiIndexListPane::OnSession>(cmd::SetDatabase, this);
        bus->Register<&uiIndexListPane::OnClipboard>(cmd::FindClipboardTarget, this);
        bus->Register<&uiIndexListPane::OnFocus>(cmd::FocusPane, this);
        bus->Register<&uiIndexListPane::OnSearch>(cmd::SearchIndexTerms, this);
    }
}

uiIndexListPane::~uiIndexListPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiIndexListPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    right_kept_.Note(hwnd_, {kLayoutPlate, static_cast<int>(kLayoutSplit),
                             static_cast<int>(kLayoutList), static_cast<int>(kLayoutRecords)});
    records_ = new vxPushButton(app_, this, kRecords);
    records_->Create();
    search_ = new vxPushButton(app_, this, kSearch);
    search_->Create();
    list_ = new uiIndexListHandler(app_, this);
    list_->Create();
    // A header is optional in the dialog template; where it is absent SetTabStops keeps its fixed
    // column position.
    for (int header : {kOccurrencesHeader, kTermHeader})
        if (::GetDlgItem(hwnd_, header))
            (new uiColumnHeader(app_, this, this, header))->Create();
    SetTabStops();
    if (::GetDlgItem(hwnd_, kLayoutPlate)) {
        plate_ = new vxPushButton(app_, this, kLayoutPlate);
        plate_->Create();
    }
    CreateLayoutButtons(app_, this, layout_);
    // Hidden until SetHeight is called with the full height.
    ShowLayoutButtons(false);
    UpdateButtons();
    return 1;
}

// The occurrence count and the term start under their headers.
void uiIndexListPane::SetTabStops() {
    if (!list_ || !list_->Handle())
        return;
    // Both rectangles are in screen coordinates, so their difference is the column's offset within
    // the list wherever the window stands. With the list at 210 and headers at 270 and 340 the
    // tabs are 60 and 130.
    RECT listRect{};
    ::GetWindowRect(list_->Handle(), &listRect);
    std::vector<int> tabs{kCountTab, kTermTab};
    const int headers[2] = {kOccurrencesHeader, kTermHeader};
    for (int i = 0; i < 2; ++i) {
        RECT header{};
        if (HWND h = ::GetDlgItem(hwnd_, headers[i])) {
            ::GetWindowRect(h, &header);
            tabs[i] = static_cast<int>(header.left - listRect.left);
        }
    }
    // Keeps the columns in order when just one header exists: an occurrence tab of 120 with the
    // default term tab of 100 gives max(100, 128) = 128.
    tabs[1] = std::max(tabs[1], tabs[0] + 8);
    list_->SetTabStops(tabs);
    ::InvalidateRect(list_->Handle(), nullptr, TRUE);
}

// Button 2003 and the layout buttons show only while the list fills the
// screen.
void uiIndexListPane::ShowLayoutButtons(bool show) {
    // SW_SHOWNA shows a window without activating it, so the keyboard focus stays where it is.
    if (plate_ && plate_->Handle())
        ::ShowWindow(plate_->Handle(), show ? SW_SHOWNA : SW_HIDE);
    for (uiBitmapButton* button : layout_)
        if (button && button->Handle())
            ::ShowWindow(button->Handle(), show ? SW_SHOWNA : SW_HIDE);
    if (show)
        LatchLayoutButtons(layout_, kLayoutList);
}

// The list takes the pane's width and, in whole rows, what the buttons and
// headers above it leave of its height, so that a taller pane (the list at
// full height) holds more rows: the list fills itself to its new size. The
// layout buttons keep to the pane's right edge.
int uiIndexListPane::Resize(vxResizeEvent& e) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (list_ && list_->Handle()) {
        // The list's left offset serves as the margin on the right and at the bottom as well. In a
        // client area of 400 by 300 with the list at (10, 60) the width is 380 and the height 230,
        // before it is fitted to whole rows. A pane too small for any list leaves it unmoved.
        const RECT place = uiPlaceInPane(hwnd_, uiIndexListHandler::kId);
        const int width = client.right - 2 * place.left;
        const int height = client.bottom - place.top - place.left;
        if (width > 0 && height > 0)
            ::MoveWindow(list_->Handle(), place.left, place.top, width,
                         uiWholeRowsHeight(list_->Handle(), height), TRUE);
    }
    right_kept_.Place(hwnd_);
    return uiPane::Resize(e);
}

void uiIndexListPane::SetHeight(int height) {
    ShowLayoutButtons(height == kFullHeight);
    uiPane::SetHeight(height);
}

// Records can be shown for one term at a time, so that button needs exactly one selected row,
// while a search takes one or more.
void uiIndexListPane::UpdateButtons() {
    const std::size_t selected = list_ ? list_->GetSelections().size() : 0;
    if (records_ && records_->Handle())
        selected == 1 ? records_->Enable() : records_->Disable();
    if (search_ && search_->Handle())
        selected ? search_->Enable() : search_->Disable();
}

int uiIndexListPane::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    switch (static_cast<int>(e.GetControlId())) {
        case kRecords:
            if (bus) {
                IndexWaitCursor wait;
                // Sent before the records are asked for, because its handler decides whether the
                // records pane is shown and enabled.
                Send(bus, cmd::SetIndexListFullHeight, 1);
                Send(bus, cmd::ShowSelectionRecords, 0);
            }
            return 1;
        case kSearch:
            bus ? bus->SearchIndexTerms(0) : 0;
            return 1;
        case kLayoutSplit:
        case kLayoutList:
        case kLayoutRecords:
            LayoutButtonClick(bus, static_cast<int>(e.GetControlId()));
            return 1;
        default:
            return uiPane::ButtonClick(e);
    }
}

// Shows the records as the button does, but sends no full-height command first.
int uiIndexListPane::ListBoxDblClk(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != uiIndexListHandler::kId)
        return 0;
    UpdateButtons();
    Send(Bus(), cmd::ShowSelectionRecords, 0);
    return 1;
}

int uiIndexListPane::ListBoxSel(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) != uiIndexListHandler::kId)
        return 0;
    UpdateButtons();
    const unsigned selected = list_ ? static_cast<unsigned>(list_->GetSelections().size()) : 0;
    // Told once per growth beyond the limit, not at every further row.
    if (selected > kMostSearched && selected > warned_count_) {
        // Holds the highest count already reported and is set before the box opens, so that a
        // selection event arriving meanwhile with the same count does not raise a second box.
        warned_count_ = selected;
        uiMessageBox(app_, this, kMsgWarning, 0, kMsgTooManyRows, selected);
    } else if (selected <= kMostSearched) {
        // Back within the limit, the warning is armed again.
        warned_count_ = 0;
    }
    return 1;
}

// Command 79: the list from the cursor's place.
intptr_t uiIndexListPane::OnRefill(uiCommand&) {
    if (list_)
        list_->Refill();
    // Windows sends no selection message for rows selected by the program, so the buttons have to
    // be updated by hand.
    UpdateButtons();
    return 1;
}

// Command 118: the records of the first selected row.
intptr_t uiIndexListPane::OnRecords(uiCommand&) {
    if (!GetScreen() || !GetScreen()->IsActive() || !list_)
        return uiCommandBus::kPass;
    uiCommandBus* bus = Bus();
    const std::vector<int> rows = list_->GetSelections();
    DictWord_t word{};
    if (!rows.empty() && list_->FindWord(rows.front(), word) && bus) {
        // Puts the cursor on the chosen word, since reading other rows may have moved it since.
        if (uiDictionaryCursor* cursor = list_->Cursor())
            cursor->SyncAndPosition(0, word.term, word.field[0] ? word.field : nullptr);
        // The word is a local variable passed by address; the records pane copies it before the
        // call returns.
        bus->ShowTermRecords(nullptr, &word);
    } else if (bus) {
        // Without a readable selected row the records pane is emptied, so it does not go on
        // showing another term.
        bus->ShowTermRecords(nullptr, nullptr);
    }
    return 1;
}

// Command 2: the first activation in a session applies the default
// restriction; later ones give the cursor this screen's restriction again.
intptr_t uiIndexListPane::OnScreenActivated(uiCommand& e) {
    // The command names the screen that became active; the activation of another one is ignored.
    if (e.Pointer<void>(1) != static_cast<void*>(screen_))
        return 0;
    uiCommandBus* bus = Bus();
    if (reset_needed_) {
        if (list_)
            list_->Restart();
        if (bus) {
            bus->ShowTermRecords(nullptr, nullptr);
            bus->SetListPaneHidden(1);
            // reset_needed_ is still set here, so OnRestriction creates the dialog in its
            // non-interactive mode: the default choice is applied without asking the user.
            bus->ShowFieldRestrictionDialog();
        }
        UpdateButtons();
    } else if (uiDictionaryCursor* cursor = list_ ? list_->Cursor() : nullptr) {
        // The cursor belongs to the session and may have been given other fields elsewhere. An
        // empty selection is passed as null.
        cursor->SetFields(selection_text_.empty() ? nullptr : selection_text_.c_str());
        cursor->Position("", 1);
    }
    return 0;
}

// Command 66: the field restriction dialog.
intptr_t uiIndexListPane::OnRestriction(uiCommand&) {
    if (!GetScreen() || !GetScreen()->IsActive())
        return uiCommandBus::kPass;
    uiFieldRestrictionDialog dialog(app_, GetScreen(), selection_text_, reset_needed_ ? 0 : 1);
    dialog.Create();
    // On Cancel or a refused choice nothing has been changed yet, so the old restriction, list and
    // reset flag stay in force.
    if (dialog.GetResult() != 1)
        return 0;
    IndexWaitCursor wait;
    // Two forms of one choice are kept: the restriction text shapes the rows and the statements,
    // while the selection text sets the cursor's fields and preselects the dialog the next time.
    restriction_text_ = dialog.GetRestriction();
    selection_text_ = dialog.GetSelection();
    uiCommandBus* bus = Bus();
    if (list_)
        list_->SetRestriction(restriction_text_);
    if (screen_->GetEntryPane())
        screen_->GetEntryPane()->SetLabel(dialog.GetLabel());
    if (uiDictionaryCursor* cursor = list_ ? list_->Cursor() : nullptr)
        cursor->SetFields(selection_text_.c_str());
    if (bus) {
        // Asked for before Restart, since a list emptied by it would refuse the focus.
        bus->FocusPane(kListPaneKind);
        bus->SetEntryText("", 1);
    }
    // The old rows were read under the previous restriction and are dropped. The cursor, which
    // already has its new fields, is then moved to the empty prefix and the list refilled from
    // there.
    if (list_)
        list_->Restart();
    if (bus) {
        bus->ShowTermRecords(nullptr, nullptr);
        GetScreen()->UpdateWindow();
        bus->PositionDictionary("");
        bus->PositionIndexList();
    }
    reset_needed_ = 0;
    return 1;
}

// Command 12: another database; the next activation starts afresh.
intptr_t uiIndexListPane::OnSession(uiCommand&) {
    // Rows, restriction and label all refer to the dictionary of the previous database, so they
    // are dropped together. No new list is built here; that waits for OnScreenActivated.
    selection_text_.clear();
    restriction_text_.clear();
    reset_needed_ = 1;
    if (list_) {
        list_->SetRestriction("");
        list_->Restart();
    }
    if (screen_ && screen_->GetEntryPane())
        screen_->GetEntryPane()->SetLabel("");
    UpdateButtons();
    return 0;
}

intptr_t uiIndexListPane::OnClipboard(uiCommand& e) {
    if (!list_ || !list_->Handle() || ::GetFocus() != list_->Handle())
        return uiCommandBus::kPass;
    // The answer is the list's own pointer, given for request 1 when rows are selected; 0 says
    // that the list has the focus but nothing to offer.
    return e.Int(1) == 1 && !list_->GetSelections().empty() ? reinterpret_cast<intptr_t>(list_) : 0;
}

intptr_t uiIndexListPane::OnFocus(uiCommand& e) {
    if (e.Int(1) != kListPaneKind || !GetScreen() || !GetScreen()->IsActive())
        return uiCommandBus::kPass;
    // Answering 0 rather than passing the command on lets the caller choose another pane, as
    // OnFullHeight does.
    if (!list_ || !list_->Handle() || list_->Count() == 0)
        return 0;
    ::SetFocus(list_->Handle());
    return 1;
}

// Some member's all fields differ from its default fields: statements name
// all fields then.
bool uiIndexListPane::QualifyAll() {
    // One differing member is enough: "AB,TI,AU" for all fields against "AB,TI" by default answers
    // true. Members without a field set are skipped.
    uiDatabaseSession* session = IndexSession(app_);
    uiMemberList* members = session ? session->GetDistinctMembers() : nullptr;
    for (unsigned i = 0; members && i < members->Count(); ++i) {
        uiFieldSet* fields = members->Get(i) ? members->Get(i)->GetFieldSet() : nullptr;
        if (fields &&
            fields->GetFieldList("*F", false, ',') != fields->GetFieldList("*DEF", false, ','))
            return true;
    }
    return false;
}

// Whether the restriction's field names a free-text set of the member
// ("" for the session's own fields).
bool uiIndexListPane::NamesKindOneSet(vxApp* app, const std::string& field,
                                      const std::string& member) {
    uiDatabaseSession* session = IndexSession(app);
    if (!session)
        return false;
    // An empty member name takes the session's field set; otherwise the loop stops at the first
    // member of that name with a field set. A name that is not found answers false.
    uiFieldSet* fields = member.empty() ? session->GetFieldSet() : nullptr;
    uiMemberList* members = session->GetDistinctMembers();
    for (unsigned i = 0; !fields && members && i < members->Count(); ++i)
        if (members->GetName(i) && member == members->GetName(i) && members->Get(i))
            fields = members->Get(i)->GetFieldSet();
    return fields && fields->NamesKindOneSet(field.c_str());
}

// Asks whether the selected terms are searched (question 8704): 1 search,
// IDNO switch screens without searching, IDCANCEL stay.
int uiIndexListPane::AskSearchSelected() {
    const char* text = FormatResourceMessage(app_, kSearchQuestion);
    vxIcon question(IDI_QUESTION);
    uiQuestionDialog ask(app_, GetScreen(), IDD_INDEX_SEARCH_QUESTION, {}, &question, text, 0);
    ask.Create();
    return ask.GetResult();
}

// Command 39 {flag}: the selected terms searched on the search screen.
// With the flag (the screen is being left) the user is asked first when
// several terms are selected; the search runs only on the answer 1, and
// fewer rows switch screens without searching.
intptr_t uiIndexListPane::OnSearch(uiCommand& e) {
    if (!GetScreen() || !GetScreen()->IsActive() || !list_)
        return uiCommandBus::kPass;
    std::vector<int> rows = list_->GetSelections();
    int answer = 1;
    if (e.Int(1)) {
        // With the flag set, five selected rows bring up the question, while one or none take
        // kFewRowsAnswer without it.
        answer = rows.size() >= 2 ? AskSearchSelected() : kFewRowsAnswer;
        if (answer == IDCANCEL)
            return IDCANCEL;
    } else if (rows.empty()) {
        return 1;
    }
    // Rows beyond the limit are left out of the search; the first ones in the list's order are
    // kept.
    if (rows.size() > kMostSearched)
        rows.resize(kMostSearched);
    // The rows' terms are read before the screen changes.
    if (answer == 1)
        SearchRows(rows);
    else if (uiCommandBus* bus = Bus())
        bus->ShowSearchScreen();
    return answer;
}

int uiIndexListPane::SearchRows(const std::vector<int>& rows) {
    uiCommandBus* bus = Bus();
    uiApp* app = ProgramApp(app_);
    uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
    uiSearchRunner* runner = app && app->GetSearchHost() ? app->GetSearchHost()->Runner() : nullptr;
    if (!bus || !history || !runner)
        return 1;
    uiIndexStatementRules rules;
    rules.restriction = list_->GetRestriction();
    rules.connector = LibraryText(app_, kTextFieldConnector);
    rules.qualifyAll = QualifyAll();
    // Captures the application pointer and not the pane, which is enough because NamesKindOneSet
    // is static.
    rules.kindOneSet = [app = app_](const std::string& field, const std::string& member) {
        return NamesKindOneSet(app, field, member);
    };
    std::vector<std::string> statements;
    for (int row : rows) {
        std::string term, field;
        list_->SplitRow(row, term, field);
        statements.push_back(IndexRowStatement(term, field, rules));
    }
    bus->ShowSearchScreen();
    // A 0 only asks for the present setting, and 1 switches it off for the run. The last step of
    // the method puts the old state back with 2 or 1, so the paths in between must not return
    // early.
    const int intermediate = bus->SetIntermediate(0);
    bus->SetIntermediate(1);
    if (statements.size() == 1) {
        bus->RunSearchText(statements.front().c_str());
    } else {
        // Read before the first run, because it is the number from which the combination starts to
        // refer back to the entries.
        const unsigned next = history->GetNextNumber();
        unsigned counted = 0;
        bool stopped = false;
        for (const std::string& statement : statements) {
            // The statement is shown in the entry field while it runs. The window is repainted
            // directly, as the loop does not go back to the message loop between statements.
            bus->SetEntryText(statement.c_str(), 1);
            if (app->GetMainWindow())
                ::UpdateWindow(app->GetMainWindow()->Handle());
            const unsigned result = runner->Run(statement.c_str(), 1, 0);
            bus->SetEntryText("", 1);
            if (app->GetMainWindow())
                ::UpdateWindow(app->GetMainWindow()->Handle());
            // A statement that could not be parsed is skipped; any other failure ends the batch,
            // and no combination is run.
            if (result != kRunDone && result != kRunNoParse) {
                stopped = true;
                break;
            }
            // With a next number of 12 and four statements, the third of them unparsed, counted
            // ends at 3, and IndexCombination is given 12 and 3.
            if (result != kRunNoParse)
                ++counted;
        }
        if (!stopped) {
            const std::string connector = LibraryText(app_, kTextCombination);
            const std::string combination = IndexCombination(
                next, counted, connector,
                [this](unsigned i) {
                    const char* text = FormatResourceMessage(app_, kTextEntryReference, i);
                    return std::string(text ? text : "");
                },
                kLongestStatement);
            bus->RunSearchText(combination.c_str());
        }
    }
    bus->SetIntermediate(intermediate ? 2 : 1);
    return 1;
}

// ---- the field restriction dialog ---------------------------------------------------------------

uiFieldRestrictionDialog::uiFieldRestrictionDialog(vxApp* app, vxWindow* parent,
                                                   const std::string& previous, int interactive)
    : vxDialogWindow(app, parent, kTemplate, kRestrictionHelp),
      previous_(previous),
      interactive_(interactive) {}

uiFieldRestrictionDialog::~uiFieldRestrictionDialog() = default;

int uiFieldRestrictionDialog::WinInit(vxEvent& e) {
    vxDialogWindow::WinInit(e);
    list_ = new uiFieldListHandler(app_, this, kList, IndexSession(app_),
                                   uiFieldListKind::kRestriction);
    if (list_->Create())
        list_->Fill();
    ok_ = new vxPushButton(app_, this, IDOK);
    ok_->Create();
    help_ = new vxPushButton(app_, this, kFieldHelp);
    help_->Create();
    // The earlier choice is selected again when there is one; if no row matches it, the first row
    // becomes the default.
    if (previous_.empty() || list_->SelectFromText(previous_.c_str()) == 0) {
        if (list_->Count() > 0)
            list_->Select(0, true);
    }
    // Applies the preselected rows and ends the dialog during its initialisation, which Windows
    // allows before the dialog is ever shown.
    if (!interactive_) {
        result_ = Apply() ? 1 : 0;
        EndDialog(result_);
        return 1;
    }
    UpdateButtons();
    uiRunDialogHook(this);
    return 1;
}

// Rows without bit 1 in their data can be selected too, but do not count as a choice of field.
bool uiFieldRestrictionDialog::AnyFieldRowSelected() {
    for (int row : list_ ? list_->GetSelections() : std::vector<int>())
        if (list_->GetData(row) & 1)
            return true;
    return false;
}

void uiFieldRestrictionDialog::UpdateButtons() {
    if (ok_ && ok_->Handle())
        AnyFieldRowSelected() ? ok_->Enable() : ok_->Disable();
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    // Bit 4 marks a row with help: data of 5 allows both OK and Help, 1 only OK, and 4 only Help.
    // Help also needs a single selected row.
    const bool help = rows.size() == 1 && (list_->GetData(rows.front()) & 4);
    if (help_ && help_->Handle())
        help ? help_->Enable() : help_->Disable();
}

// The all-fields choice stands alone.
bool uiFieldRestrictionDialog::Apply() {
    if (!list_)
        return false;
    // "*F" alone is accepted, while "*F,AB" is refused with a message. The three results are
    // stored only after this test, so a refusal leaves the earlier ones untouched.
    const std::string selection = list_->GetSelectionText(1);
    if (selection.compare(0, 2, "*F") == 0 && selection.find(',') != std::string::npos) {
        uiMessageBox(app_, this, kMsgError, 0, kMsgAllFieldsAlone);
        return false;
    }
    restriction_ = list_->GetSelectionText(3);
    label_ = list_->GetLabel();
    selection_ = selection;
    return true;
}

int uiFieldRestrictionDialog::ButtonClick(vxControlEvent& e) {
    switch (static_cast<int>(e.GetControlId())) {
        case IDOK:
            // A refused choice leaves the dialog open for the user to correct it.
            if (Apply()) {
                result_ = 1;
                EndDialog(1);
            }
            return 1;
        case IDCANCEL:
            result_ = 0;
            EndDialog(0);
            return 1;
        case kFieldHelp: {
            const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
            if (!rows.empty())
                list_->ShowFieldHelp(rows.front());
            return 1;
        }
        case kHelpButton:
            ControlHelp(nullptr);
            return 1;
        default:
            return vxDialogWindow::ButtonClick(e);
    }
}

int uiFieldRestrictionDialog::ListBoxDblClk(vxControlEvent& e) {
    // A double click bypasses the OK button, so the condition that enables the button is tested
    // here again.
    if (static_cast<int>(e.GetControlId()) == kList && AnyFieldRowSelected() && Apply()) {
        result_ = 1;
        EndDialog(1);
    }
    return 1;
}

int uiFieldRestrictionDialog::ListBoxSel(vxControlEvent&) {
    UpdateButtons();
    return 1;
}

// ---- the records pane ---------------------------------------------------------------------------

void uiIndexRecordsStatus::GetTextAtEnd() {
    // Marked records do not belong to one term, so the base class writes their line.
    if (!Pane() || Pane()->IsMarkedShown()) {
        uiRecordsStatus::GetTextAtEnd();
        return;
    }
    InsertPlace();
    const rdRecordInfo& shown = GetShown();
    uiApp* app = ProgramApp(Pane()->GetApp());
    // HIGHVAL means that no record is shown. Records count from 0, so record 0 of 12 is reported
    // as 1.
    if (shown.record != HIGHVAL && app) {
        SetStyle(0);
        const char* text = FormatResourceMessage(app, kMsgIndexRecord, shown.record + 1,
                                                 shown.count, term_.c_str());
        if (text)
            InsertText(text, static_cast<unsigned>(std::strlen(text)), 0);
    }
    // The notes and the line end follow even when there was no record text to insert.
    InsertSetNotes();
    InsertText("\n", 1, 0);
}

uiIndexRecordsPane::uiIndexRecordsPane(vxApp* app, uiScreenWindow* screen)
    : uiRecordsPane(app, screen, kTemplate, kHelp, 1, 0) {
    if (uiCommandBus* bus = Bus())
        bus->Register<&uiIndexRecordsPane::OnShowWord>(cmd::ShowTermRecords, this);
}

uiIndexRecordsPane::~uiIndexRecordsPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

// OnShowWord casts the status display to this type without a check, so no other type may be made
// here.
uiRecordsStatus* uiIndexRecordsPane::MakeStatusDisplay(tdDevice& device, const tdFont& font) {
    return new uiIndexRecordsStatus(this, device, font);
}

// Goes through the bus to OnShowWord without a word, so the list pane comes back as well.
void uiIndexRecordsPane::ClearShownRecords() {
    if (uiCommandBus* bus = Bus())
        bus->ShowTermRecords(nullptr, nullptr);
}

// Command 41 {0, display options, entry, word}: the word's records; no word
// empties the pane and brings the list back.
intptr_t uiIndexRecordsPane::OnShowWord(uiCommand& e) {
    if (!GetScreen() || !GetScreen()->IsActive())
        return uiCommandBus::kPass;
    const auto* options = e.Pointer<uiRecordOptions>(2);
    const auto* word = e.Pointer<DictWord_t>(4);
    uiDatabaseSession* session = IndexSession(app_);
    if (!word || !session || !session->GetDatabase()) {
        ClearRecordSet(1);
        if (uiCommandBus* bus = Bus())
            bus->SetListPaneHidden(1);
        return 1;
    }
    // Made for the first word shown and then reused; a later word replaces its contents.
    if (!word_array_) {
        word_array_ = new core_DictionaryWord(session->GetDatabase(), prString(), prString());
        SetRecordArray(word_array_);
    }
    // Copied because the pointer may lead to a local variable of the caller, as it does from
    // OnRecords.
    shown_ = *word;
    word_array_->SetDictWord(shown_);
    // The word takes over the cursor's fields, so its records follow the restriction the list was
    // built with.
    if (uiDictionaryCursor* cursor = session->GetDictionaryCursor())
        word_array_->SetFields(prString(cursor->GetFields() ? cursor->GetFields() : ""));
    word_array_->SetPattern(prString("*"));
    if (auto* status = static_cast<uiIndexRecordsStatus*>(GetStatus()))
        status->SetTerm(shown_.term);
    ShowRecordSet(new ceRecordSet(word_array_, session->GetMarkedRecords(), 0), options, 0, 0, 0);
    return 1;
}
