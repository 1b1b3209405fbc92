/*
 * Gives the term screen's panes their shared behaviour: button clicks become commands on the
 * command bus, and the pane that answers works on the selected terms, browse history and thesaurus
 * held in the screen's shared state. The constructor registers the handlers and the destructor
 * takes them off again. Most handlers first test whether their pane is the current one and return
 * kPass if it is not, though some commands carry a word that forces a hidden pane to act. Changes
 * to the shared lists are followed by a notification, which updates the buttons. WinInit must run
 * before any resizing, because it records the template positions that later layouts are computed
 * from.
 */
#include "app/terms/termpanes.h"

#include <algorithm>
#include <cstring>

#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/msgbox.h"
#include "app/frame/reserve.h"
#include "app/frame/screencontext.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/logic/history.h"
#include "app/logic/runner.h"
#include "app/terms/termdialogs.h"
#include "core/runtime/mm.h"
#include "resources/help_contexts.h"
#include "resources/terms_res.h"

namespace {

constexpr int kTextSearchEmpty = IDS_TERMS_SEARCH_BUTTON;
constexpr int kTextSearchTerms = IDS_TERMS_SEARCH_TERMS_BUTTON;
constexpr int kQuestionTemplate = IDD_QUESTION_DIALOG;
constexpr unsigned kQuestionHelp = HELP_TERMS_QUESTION;

// Shows the hourglass for the length of a scope. SetCursor returns the cursor it replaced, which
// the destructor puts back; if there was none, the arrow is set so the hourglass does not linger.
// Copying is deleted because a second copy would restore the cursor twice.
class TermWaitCursor {
  public:
    TermWaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~TermWaitCursor() { ::SetCursor(old_ ? old_ : ::LoadCursorA(nullptr, IDC_ARROW)); }
    TermWaitCursor(const TermWaitCursor&) = delete;
    TermWaitCursor& operator=(const TermWaitCursor&) = delete;

  private:
    HCURSOR old_;
};

// Gives null both when there is no program object and when it has no session, so callers need a
// single test.
uiDatabaseSession* TermSession(vxApp* owner) {
    uiApp* app = ProgramApp(owner);
    return app ? app->GetSession() : nullptr;
}

}  // namespace

// The handlers are virtual, so a member pointer named through the base class still reaches a
// derived pane's override, including the pure virtual SaveView and GoToBrowseNode. Without a bus
// the pane is built but answers no commands.
uiTermPane::uiTermPane(vxApp* app, uiTermScreen* screen, int templateId, unsigned helpId)
    : uiPane(app, screen, templateId, helpId, 0), screen_(screen) {
    uiCommandBus* bus = Bus();
    if (!bus)
        return;
    bus->Register<&uiTermPane::ClearBrowseHistory>(cmd::ClearBrowseHistory, this);
    bus->Register<&uiTermPane::AddSelectedTerm>(cmd::AddSelectedTerm, this);
    bus->Register<&uiTermPane::ShowSelectedTermsDialog>(cmd::ShowSelectedTermsDialog, this);
    bus->Register<&uiTermPane::ChooseSubheadings>(cmd::ChooseSubheadings, this);
    bus->Register<&uiTermPane::SearchSelectedTerms>(cmd::SearchSelectedTerms, this);
    bus->Register<&uiTermPane::ClearSelectedTerms>(cmd::ClearSelectedTerms, this);
    bus->Register<&uiTermPane::SelectedTermsChanged>(cmd::NotifySelectedTerms, this);
    bus->Register<&uiTermPane::BrowseHistoryChanged>(cmd::NotifyBrowseHistory, this);
    bus->Register<&uiTermPane::ShowBrowseHistoryDialog>(cmd::ShowBrowseHistoryDialog, this);
    bus->Register<&uiTermPane::BrowseBack>(cmd::BrowseBack, this);
    bus->Register<&uiTermPane::ScreenShown>(cmd::NotifyScreenActivated, this);
    bus->Register<&uiTermPane::ScreenLeft>(cmd::NotifyScreenDeactivated, this);
    bus->Register<&uiTermPane::AskSelectedTerms>(cmd::ShowSelectedTermsActions, this);
    bus->Register<&uiTermPane::SetSelectionMode>(cmd::SetTermSelectionMode, this);
    bus->Register<&uiTermPane::StashSelectedTerms>(cmd::StashSelectedTerms, this);
    bus->Register<&uiTermPane::SaveView>(cmd::SaveTermView, this);
    bus->Register<&uiTermPane::GoToBrowseNode>(cmd::GoToBrowseHistory, this);
    bus->Register<&uiTermPane::ClipboardTarget>(cmd::FindClipboardTarget, this);
}

// The bus was given this pointer for each handler, so the registrations must go before the object
// does.
uiTermPane::~uiTermPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

bool uiTermPane::IsShown() const {
    return screen_ && screen_->CurrentPane() == this;
}

// True when the handler should decline. forceWord is the index of the command word that can force
// a hidden pane, and 0 or less means the command has no such word. With forceWord 3, a hidden pane
// acts if word 3 is 1 and declines if it is 0; the shown pane acts either way.
bool uiTermPane::HiddenAndNotForced(const uiCommand& e, int forceWord) const {
    return !IsShown() && (forceWord <= 0 || e.Int(forceWord) == 0);
}

uiTermShared& uiTermPane::Shared() {
    return screen_->Shared();
}

// The first pane to ask stores the session's thesaurus in the shared state, where the other panes
// find it. The result is null while there is no session, and the next call tries again.
uiThesaurus* uiTermPane::Thesaurus() {
    if (!Shared().thesaurus)
        if (uiDatabaseSession* session = TermSession(app_))
            Shared().thesaurus = session->GetThesaurus();
    return Shared().thesaurus;
}

// A null result becomes an empty string, because a std::string must not be built from a null
// pointer.
std::string uiTermPane::LibraryText(int number) {
    const char* text = FormatResourceMessage(app_, number);
    return text ? text : "";
}

// Does nothing when the window is not created yet or the template lacks the control, so shared
// code can name controls that not every pane has. ShowItem and SetItemText follow the same rule.
void uiTermPane::EnableItem(int id, bool on) {
    if (HWND item = hwnd_ ? ::GetDlgItem(hwnd_, id) : nullptr)
        ::EnableWindow(item, on ? TRUE : FALSE);
}

void uiTermPane::ShowItem(int id, bool on) {
    if (HWND item = hwnd_ ? ::GetDlgItem(hwnd_, id) : nullptr)
        ::ShowWindow(item, on ? SW_SHOWNA : SW_HIDE);
}

void uiTermPane::SetItemText(int id, const std::string& text) {
    if (HWND item = hwnd_ ? ::GetDlgItem(hwnd_, id) : nullptr)
        ::SetWindowTextA(item, text.c_str());
}

int uiTermPane::WinInit(vxEvent& e) {
    uiPane::WinInit(e);
    // Must come before the first StretchItems, which does nothing while no positions are recorded.
    NoteStretchedItems();
    if (uiDatabaseSession* session = TermSession(app_)) {
        has_tree_file_ = session->GetThesaurusFlag();
        thesaurus_kind_ = session->GetThesaurusD08();
    }
    EnableItem(kBackButton, Shared().history.Count() > 0);
    // mode_radio_ already starts as kAloneRadio, so the base SetModeRadio returns early here
    // without touching the buttons. The explicit CheckDlgButton after it makes the mark visible.
    SetModeRadio(kAloneRadio);
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
    AnnounceStates();
    return 0;
}

// The list and the text display as the template places them, while the
// pane still has the template's size: the pane is laid out again from them
// whenever the screen gives it another size.
void uiTermPane::NoteStretchedItems() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    // A client rectangle starts at 0,0, so its bottom is also its height.
    template_bottom_ = client.bottom;
    for (int id : {static_cast<int>(kList), static_cast<int>(IDC_TERMS_DETAIL_DISPLAY)}) {
        if (::GetDlgItem(hwnd_, id))
            stretched_.push_back({id, uiPlaceInPane(hwnd_, id)});
    }
    // StretchItems takes the front as the topmost control and the back as the lowest, and measures
    // gaps between neighbours, so the order must be by top edge.
    std::sort(
        stretched_.begin(), stretched_.end(),
        [](const StretchedItem& a, const StretchedItem& b) { return a.place.top < b.place.top; });
}

int uiTermPane::Resize(vxResizeEvent& e) {
    StretchItems();
    return uiPane::Resize(e);
}

// The stretched controls keep their left margin on both sides, the gaps
// between them and the template's margin below the last; the height left
// is shared among them as the template shares it.
void uiTermPane::StretchItems() {
    // Covers a resize that arrives before WinInit has recorded anything, when there would be no
    // front or back element to read.
    if (!hwnd_ || stretched_.empty() || template_bottom_ <= 0)
        return;
    constexpr int kLeast = 24;  // pixels a stretched control keeps in a small pane
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const RECT& first = stretched_.front().place;
    const RECT& last = stretched_.back().place;
    int templateHeights = 0;
    for (const StretchedItem& item : stretched_)
        templateHeights += item.place.bottom - item.place.top;
    // Example: a list at 100 to 200 and a display at 210 to 260 in a template 270 high give
    // heights of 150, a gap of 10 and a margin of 10. In a client area 420 high the room is 420 -
    // 100 - 10 - 10 = 300. The list gets 100 * 300 / 150 = 200 and ends at 300; the display starts
    // at 310, takes the other 100 and ends at 410, 10 above the bottom.
    const int gaps = (last.bottom - first.top) - templateHeights;
    const int margin = template_bottom_ - last.bottom;
    const int count = static_cast<int>(stretched_.size());
    // The floor applies to the shared total: two controls divide at least 48 pixels, so a very
    // small pane cannot produce a negative height.
    const int room = std::max<int>(client.bottom - first.top - margin - gaps, count * kLeast);
    int y = first.top, given = 0;
    for (int i = 0; i < count; ++i) {
        const StretchedItem& item = stretched_[i];
        const int templateHeight = item.place.bottom - item.place.top;
        // The last control takes what is left instead of its own rounded share, so rounding in
        // MulDiv cannot leave a stray pixel or overrun the margin.
        const int height =
            i + 1 == count ? room - given : ::MulDiv(templateHeight, room, templateHeights);
        // The left margin is counted twice to mirror it on the right: a control at 10 in a client
        // area 300 wide becomes 280 wide.
        const int width = std::max<int>(client.right - 2 * item.place.left, kLeast);
        if (HWND window = ::GetDlgItem(hwnd_, item.id))
            ::MoveWindow(window, item.place.left, y, width, height, TRUE);
        given += height;
        y += height;
        if (i + 1 < count)
            y += stretched_[i + 1].place.top - item.place.bottom;
    }
}

// The browse history's and the selected terms' states, as the panes and
// the menu show them.
void uiTermPane::AnnounceStates() {
    if (uiCommandBus* bus = Bus()) {
        bus->NotifyBrowseHistory(Shared().history.Count() > 0 ? 1 : 0);
        bus->NotifySelectedTerms(Shared().selected.Empty() ? 0 : 1);
    }
}

// The search button is left alone while selected terms exist, because it can search those without
// a current term in the list.
void uiTermPane::DisableTermButtons(int disable) {
    EnableItem(kDetailButton, !disable);
    EnableItem(kAddButton, !disable);
    if (Shared().selected.Empty())
        EnableItem(kSearchButton, !disable);
}

// The id is remembered even when it is not one of the three radios; in that case the check marks
// stay as they are. Radios the template lacks are skipped.
void uiTermPane::SetModeRadio(int id) {
    if (id == mode_radio_)
        return;
    mode_radio_ = id;
    if (id != kAloneRadio && id != kAllRadio && id != kLevelsRadio)
        return;
    for (int radio : {kAloneRadio, kAllRadio, kLevelsRadio})
        if (hwnd_ && ::GetDlgItem(hwnd_, radio))
            ::CheckDlgButton(hwnd_, radio, radio == id ? BST_CHECKED : BST_UNCHECKED);
}

// The alone and all radios stay visible; just the level radio and the two texts beside it are
// hidden.
void uiTermPane::HideModeControls() {
    for (int id : {kLevelText, kLevelsRadio, kPositionText})
        ShowItem(id, false);
}

void uiTermPane::ShowModeControls() {
    for (int id : {kLevelText, kLevelsRadio, kPositionText})
        ShowItem(id, true);
}

// Returns 1 for a click dealt with here, and also when there is no bus to send it to. Other
// controls go to the base pane.
int uiTermPane::ButtonClick(vxControlEvent& e) {
    uiCommandBus* bus = Bus();
    if (!bus)
        return 1;
    switch (static_cast<int>(e.GetControlId())) {
        case kBackButton:
            bus->BrowseBack();
            break;
        case kAloneRadio:
            SetModeRadio(kAloneRadio);
            // The last argument tells the modes apart: 0 for the term alone, -1 for all levels,
            // and level_choice_ for the levels radio. level_choice_ starts at -1, so until it is
            // set the levels radio sends the same value as the all radio.
            bus->SetTermSelectionMode(1, 0, 0);
            break;
        case kAllRadio:
            SetModeRadio(kAllRadio);
            bus->SetTermSelectionMode(1, 0, -1);
            break;
        case kLevelsRadio:
            SetModeRadio(kLevelsRadio);
            bus->SetTermSelectionMode(1, 0, level_choice_);
            break;
        case kSearchButton:
            // With nothing selected the current term is taken first.
            if (Shared().selected.Empty())
                AddCurrentTerm(0);
            // Tested again because AddCurrentTerm may have added nothing, for instance when no
            // term is current or the subheading dialog was cancelled. The skip is requested before
            // the screen change so that it is already in place when the screen is left.
            if (!Shared().selected.Empty()) {
                Shared().selected.SkipNextQuestion();
                bus->GoToSearchScreen();
            }
            break;
        case kAddButton:
            AddCurrentTerm(1);
            break;
        case kSelectedButton:
            bus->ShowSelectedTermsDialog(1);
            break;
        default:
            return uiPane::ButtonClick(e);
    }
    return 1;
}

// Takes the term from the screen's current pane, which need not be this one, and sends its display
// name over the bus rather than adding it directly. The closing notification goes out whether or
// not a term was added, so the buttons match the list.
void uiTermPane::AddCurrentTerm(int force) {
    uiCommandBus* bus = Bus();
    uiTermPane* current = screen_ ? screen_->CurrentPane() : nullptr;
    if (!bus || !current)
        return;
    if (std::unique_ptr<uiThesaurusTerm> term = current->MakeCurrentTerm()) {
        std::string name;
        term->DisplayName(name);
        bus->AddSelectedTerm(name.c_str(), this, force, 0);
    }
    bus->NotifySelectedTerms(Shared().selected.Empty() ? 0 : 1);
}

// ---- the selected terms -------------------------------------------------------------------------

intptr_t uiTermPane::AddSelectedTerm(uiCommand& e) {
    if (HiddenAndNotForced(e, 3))
        return uiCommandBus::kPass;
    // A command without text is treated as an empty term.
    const std::string text = e.TextAt(1) ? e.TextAt(1) : "";
    uiAppMessages messages(app_);
    uiCommandBus* bus = Bus();
    const std::string none = messages.MessageFormat(kTermTextNone);
    // The leading :: is needed because the member function of the same name would otherwise hide
    // the free one. The callback fetches subheadings through the bus, so the answering pane's own
    // handler runs; nullopt means no choice was made.
    return ::AddSelectedTerm(
        Shared().selected, text, mode_, messages, none,
        [&](int explode) -> std::optional<std::vector<uiSubheadingChoice>> {
            if (!bus)
                return std::nullopt;
            uiCommand ask(cmd::ChooseSubheadings);
            // Words in the order ChooseSubheadings reads them: text, parent window, preset list (0
            // for none), force, notice and explode. Changing the order on one side breaks the
            // other.
            ask.Text(text.c_str()).Arg(e.Word(2)).Arg(static_cast<uptr>(0)).Arg(e.Int(3));
            ask.Arg(e.Int(4)).Arg(explode);
            auto* chosen = reinterpret_cast<std::vector<uiSubheadingChoice>*>(bus->Dispatch(ask));
            // Null means cancelled or not found, and kPass means no pane answered. kPass is not an
            // address, so it must be ruled out before the pointer is used. Any other value is a
            // heap list owned here, which is emptied and then deleted.
            if (!chosen || reinterpret_cast<intptr_t>(chosen) == uiCommandBus::kPass)
                return std::nullopt;
            std::vector<uiSubheadingChoice> answer = std::move(*chosen);
            delete chosen;
            return answer;
        });
}

// Command 110: the subheadings to take the term with, through the dialog
// the thesaurus's kind has; a new list the caller owns, or 0.
intptr_t uiTermPane::ChooseSubheadings(uiCommand& e) {
    if (HiddenAndNotForced(e, 4))
        return uiCommandBus::kPass;
    const std::string text = e.TextAt(1) ? e.TextAt(1) : "";
    const auto* preset = e.Pointer<const std::vector<uiSubheadingChoice>>(3);
    const int notice = e.Int(5), explode = e.Int(6);
    uiAppMessages messages(app_);
    uiThesaurus* thesaurus = Thesaurus();
    std::unique_ptr<uiThesaurusTerm> term;
    {
        // The block ends the wait cursor before the dialog opens, so the user does not choose
        // under an hourglass.
        TermWaitCursor wait;
        term = thesaurus ? thesaurus->LookupTerm(text.c_str()) : nullptr;
        if (!term) {
            ShowMessageF(messages, kMsgWarning, 0, nullptr, kTermMsgNotInThesaurus, text.c_str());
            return 0;
        }
        // Kept in a member because the dialog works on a reference to it; each call replaces the
        // previous list.
        subheading_list_ = term->MakeSubheadingList(explode ? 1 : 0);
    }
    const bool kindWithDialog = thesaurus_kind_ == 1 || thesaurus_kind_ == 2;
    // A term's own subheadings come before the four pseudo ones.
    const bool any = subheading_list_ && subheading_list_->Count() > 0;
    if (kindWithDialog && any) {
        auto* parent = e.Pointer<vxWindow>(2);
        const int templateId = thesaurus_kind_ == 2 ? uiSubheadingDialog::kTwoPartTemplate
                                                    : uiSubheadingDialog::kTemplate;
        uiSubheadingDialog dialog(app_, parent ? parent : this, preset, text, *subheading_list_,
                                  templateId);
        if (!dialog.Create() || dialog.GetResult() != 1)
            return 0;
        return reinterpret_cast<intptr_t>(
            new std::vector<uiSubheadingChoice>(dialog.ChosenChoices()));
    }
    // Kinds with a dialog report a term that has no subheadings in every case, while the other
    // kinds do so just when the notice word is set. Both then return an empty list, which callers
    // take as an answer without subheadings, unlike the 0 of a cancelled dialog.
    if (kindWithDialog)
        ShowMessageF(messages, kMsgInformation, 0, nullptr, IDS_TERMS_NO_SUBHEADINGS, text.c_str());
    else if (notice)
        ShowMessageF(messages, kMsgInformation, 0, nullptr, IDS_TERMS_NO_SUBHEADINGS_OFFERED,
                     text.c_str());
    return reinterpret_cast<intptr_t>(new std::vector<uiSubheadingChoice>());
}

intptr_t uiTermPane::ShowSelectedTermsDialog(uiCommand& e) {
    if (!IsShown())
        return uiCommandBus::kPass;
    const int templateId = thesaurus_kind_ == 0 ? uiSelectedTermsDialog::kTemplate
                                                : uiSelectedTermsDialog::kSubheadingTemplate;
    uiCommandBus* bus = Bus();
    bool search = false;
    uiSelectedTermsDialog::EditSubheadings edit;
    // For kind 0 the callback stays empty and the plain template is used, so subheadings are not
    // offered for editing.
    if (thesaurus_kind_ != 0 && bus)
        edit = [this, bus](const std::string& text, const std::vector<uiSubheadingChoice>& now,
                           int explode) -> std::optional<std::vector<uiSubheadingChoice>> {
            uiCommand ask(cmd::ChooseSubheadings);
            // The address of the caller's list can be passed as the preset because Dispatch
            // returns before that list goes away. The first 1 forces the command and the second
            // asks for the notice.
            ask.Text(text.c_str()).Arg(this).Arg(&now).Arg(1).Arg(1).Arg(explode);
            auto* chosen = reinterpret_cast<std::vector<uiSubheadingChoice>*>(bus->Dispatch(ask));
            if (!chosen || reinterpret_cast<intptr_t>(chosen) == uiCommandBus::kPass)
                return std::nullopt;
            std::vector<uiSubheadingChoice> answer = std::move(*chosen);
            delete chosen;
            return answer;
        };
    // The search callback just raises a flag. The change of screen waits until Create has
    // returned, so it does not happen while the dialog is still up.
    uiSelectedTermsDialog dialog(
        app_, this, templateId, Shared().selected, static_cast<int>(e.Word(1)), has_tree_file_ != 0,
        [&search] { search = true; }, edit);
    dialog.Create();
    // The dialog edits the shared list directly, so it may have been emptied; the buttons then
    // have to go back to their empty state.
    if (bus && Shared().selected.Empty())
        bus->NotifySelectedTerms(0);
    if (search && bus) {
        Shared().selected.SkipNextQuestion();
        bus->GoToSearchScreen();
    }
    return 0;
}

// The inner block releases the memory reserve before the list is cleared. The clearing follows
// whether or not the search ran.
intptr_t uiTermPane::SearchSelectedTerms(uiCommand& e) {
    if (HiddenAndNotForced(e, 1))
        return uiCommandBus::kPass;
    {
        // The reserve is given back when it goes out of scope.
        MemoryReserve reserve(uiCommandBus::kReserveKB);
        if (reserve.obtained)
            RunSearch();
    }
    if (uiCommandBus* bus = Bus())
        bus->ClearSelectedTerms(0);
    return 0;
}

// Does nothing unless history, runner, thesaurus, bus and at least one selected term are all
// present. The hooks let the search code run statements and fill the entry field through the bus
// without knowing the panes.
void uiTermPane::RunSearch() {
    uiApp* app = ProgramApp(app_);
    uiSearchHistory* history = app ? app->GetSearchHistory() : nullptr;
    uiSearchRunner* runner = app && app->GetSearchHost() ? app->GetSearchHost()->Runner() : nullptr;
    uiThesaurus* thesaurus = Thesaurus();
    uiCommandBus* bus = Bus();
    if (!history || !runner || !thesaurus || !bus || Shared().selected.Empty())
        return;
    uiAppMessages messages(app_);
    uiTermSearchHooks hooks;
    hooks.runStatement = [bus](const std::string& s) { bus->RunSearchText(s.c_str()); };
    hooks.entryText = [bus](const std::string& s) { bus->SetEntryText(s.c_str(), 1); };
    // UpdateWindow paints pending areas at once instead of waiting for the message loop, which
    // does not turn while the searches are running.
    hooks.redraw = [app] {
        if (app->GetMainWindow() && app->GetMainWindow()->Handle())
            ::UpdateWindow(app->GetMainWindow()->Handle());
    };
    // The list is emptied by the caller; the search works on a copy.
    const std::vector<uiSelectedTerm> terms = Shared().selected.Terms();
    RunSelectedTermSearches(terms, *thesaurus, messages, *history, *runner, hooks);
}

intptr_t uiTermPane::ClearSelectedTerms(uiCommand& e) {
    if (HiddenAndNotForced(e, 1))
        return uiCommandBus::kPass;
    Shared().selected.Clear();
    if (uiCommandBus* bus = Bus())
        bus->NotifySelectedTerms(0);
    return 0;
}

intptr_t uiTermPane::StashSelectedTerms(uiCommand& e) {
    // Both ways are idempotent: every pane may run it.
    if (!IsShown())
        return 1;
    // Word 1 equal to 1 sets the terms aside; any other value asks for the opposite.
    Shared().selected.SetAside(e.Int(1) == 1);
    return 1;
}

// Switches the search button's caption between its two meanings. With terms selected it is enabled
// outright; with none, SelectionChanged lets the pane set its buttons from its own list.
intptr_t uiTermPane::SelectedTermsChanged(uiCommand& e) {
    if (!IsShown())
        return uiCommandBus::kPass;
    const bool notEmpty = e.Int(1) != 0;
    EnableItem(kSelectedButton, notEmpty);
    SetItemText(kSearchButton, LibraryText(notEmpty ? kTextSearchTerms : kTextSearchEmpty));
    if (notEmpty)
        EnableItem(kSearchButton, true);
    else
        SelectionChanged();
    return 0;
}

// The free function decides when to ask and when to open the dialog; the two callbacks supply the
// windows. The command's word 1 is handed on unchanged to the selected-terms dialog.
intptr_t uiTermPane::AskSelectedTerms(uiCommand& e) {
    if (!IsShown())
        return uiCommandBus::kPass;
    const uptr argument = e.Word(1);
    uiCommandBus* bus = Bus();
    return ::AskSelectedTerms(
        Shared().selected,
        [&] {
            uiQuestionDialog question(app_, nullptr, kQuestionTemplate, {}, nullptr, nullptr,
                                      kQuestionHelp);
            question.Create();
            return question.GetResult();
        },
        [&] {
            if (bus)
                bus->ShowSelectedTermsDialog(argument);
        });
}

// ---- browse history -----------------------------------------------------------------------------

intptr_t uiTermPane::BrowseHistoryChanged(uiCommand& e) {
    EnableItem(kBackButton, e.Int(1) != 0);
    return 0;
}

// There is no test for the shown pane, since the history is shared and clearing it from any pane
// has the same effect.
intptr_t uiTermPane::ClearBrowseHistory(uiCommand&) {
    Shared().history.Clear();
    if (uiCommandBus* bus = Bus())
        bus->NotifyBrowseHistory(0);
    return 0;
}

intptr_t uiTermPane::BrowseBack(uiCommand&) {
    if (!IsShown())
        return uiCommandBus::kPass;
    uiCommandBus* bus = Bus();
    if (!bus)
        return 0;
    // Raised just while the newest entry is being shown again, so a handler can tell a step back
    // from a jump chosen in the dialog. With three entries the index sent is 2. The count is read
    // again afterwards because the step may have used up the last entry.
    browsing_back_ = 1;
    bus->GoToBrowseHistory(Shared().history.Count() - 1);
    browsing_back_ = 0;
    if (Shared().history.Count() == 0)
        bus->NotifyBrowseHistory(0);
    return 0;
}

// The jump needs both a confirmed dialog and a chosen row. browsing_back_ stays 0 here, unlike in
// BrowseBack.
intptr_t uiTermPane::ShowBrowseHistoryDialog(uiCommand&) {
    if (!IsShown())
        return uiCommandBus::kPass;
    uiBrowseHistoryDialog dialog(app_, this, Shared().history);
    if (dialog.Create() && dialog.GetResult() == 1 && dialog.ChosenIndex() >= 0)
        if (uiCommandBus* bus = Bus())
            bus->GoToBrowseHistory(dialog.ChosenIndex());
    return 0;
}

// Word 1 identifies the screen, so activations of other screens are passed on. The states are
// announced after the reset so that the buttons end up matching the shared lists.
intptr_t uiTermPane::ScreenShown(uiCommand& e) {
    if (e.Pointer<void>(1) != static_cast<void*>(screen_) || !IsShown())
        return uiCommandBus::kPass;
    SetModeRadio(kAloneRadio);
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
    if (uiCommandBus* bus = Bus())
        bus->ResetTermScreen();
    AnnounceStates();
    return 0;
}

// Saving goes back through the bus, which leads to the SaveView each kind of pane defines for
// itself.
intptr_t uiTermPane::ScreenLeft(uiCommand& e) {
    if (e.Pointer<void>(1) != static_cast<void*>(screen_) || !IsShown())
        return uiCommandBus::kPass;
    if (uiCommandBus* bus = Bus())
        bus->SaveTermView();
    return 0;
}

// Word 2 is the force and word 3 the mode. mode_ belongs to the pane, so the change does not carry
// over to the others.
intptr_t uiTermPane::SetSelectionMode(uiCommand& e) {
    if (HiddenAndNotForced(e, 2))
        return uiCommandBus::kPass;
    mode_.Set(e.Int(3));
    return 0;
}

intptr_t uiTermPane::ClipboardTarget(uiCommand& e) {
    HWND list = hwnd_ ? ::GetDlgItem(hwnd_, kList) : nullptr;
    // The pane claims the clipboard just while its list has the keyboard focus; otherwise the
    // command is passed on.
    if (!IsShown() || !list || ::GetFocus() != list)
        return uiCommandBus::kPass;
    if (e.Int(1) != 1)
        return 0;
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected. The list's handle is
    // returned for row 0 and up, and 0 when there is nothing to copy.
    return ::SendMessageA(list, LB_GETCURSEL, 0, 0) >= 0 ? reinterpret_cast<intptr_t>(list) : 0;
}
