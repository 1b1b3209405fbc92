// The term list pane: the permuted list of the thesaurus around the typed
// word, loaded a row at a time as the user scrolls.
#include <algorithm>

#include "app/frame/msgbox.h"
#include "app/logic/termtexts.h"
#include "app/terms/termpanes.h"
#include "core/dbfiles/scroller.h"

namespace {

// EntryRow puts this text between a term and its second name, and GetSelectedTermText searches for
// it to split them again, so both must use the same resource.
constexpr int kTextSee = IDS_TERMS_SEE;
// The first row shown is this many rows above the entry asked for.
constexpr int kRowsAbove = 4;

// What a row stands for: the word it lies under and, for an entry row, the
// entry's index under that word (-1 for the word row itself).
struct TermRowData {
    // A copy per row, so a row still knows its word after positioned_word_ has moved on to
    // another.
    std::string word;
    int entry = -1;
};

}  // namespace

// ---- the list ------------------------------------------------------------------------------

uiTermListHandler::uiTermListHandler(vxApp* app, vxDialogWindow* pane)
    : lhUSListHandler(app, pane, uiTermPane::kList, 0) {
    const char* see = FormatResourceMessage(app, kTextSee);
    see_ = see ? see : " ";
}

// The rows are dropped here because a base destructor can no longer reach this class's
// DeleteAdditionalData, which frees their TermRowData.
uiTermListHandler::~uiTermListHandler() {
    ResetList();
}

// State 0 makes GetItemAfterLast, GetItemBeforeFirst and ThumbMoved do nothing until Position
// gives a new start.
void uiTermListHandler::Empty() {
    state_ = 0;
    ResetList();
}

// Records where loading starts and loads nothing itself. The caller must have just put the
// thesaurus on word: positioned_word_ is set without a look-up, so the first PositionOn takes it
// as already there. state_ runs 0 (empty), 1 (start known, no row loaded), 2 (rows loaded).
void uiTermListHandler::Position(uiThesaurus* thesaurus, const std::string& word, int start) {
    ResetList();
    thesaurus_ = thesaurus;
    top_word_ = word;
    positioned_word_ = word;
    start_ = std::max(start, 0);
    state_ = thesaurus_ && !word.empty() ? 1 : 0;
}

// The permuted list on the word (others move it: the term look-ups, the
// scroll bar).
bool uiTermListHandler::PositionOn(const std::string& word) {
    if (!thesaurus_ || word.empty())
        return false;
    // positioned_word_ remembers the last place, which saves a look-up while rows of one word
    // load. A look-up can land on a different word, so the answer is an exact comparison, and
    // callers stop loading when it is false.
    if (positioned_word_ != word)
        positioned_word_ = thesaurus_->PositionPermuted(word.c_str());
    else
        thesaurus_->PermutedStatus();
    return positioned_word_ == word;
}

// Takes its word from positioned_word_, so callers must update that first. The row owns the new
// record until DeleteAdditionalData frees it.
void uiTermListHandler::WordRow(lhUSItem& item) {
    item.text = positioned_word_;
    item.kind = kWordRow;
    item.indent = 0;
    item.data = reinterpret_cast<uptr>(new TermRowData{positioned_word_, -1});
}

// The index counts within the word the permuted list stands on, so PositionOn or a move to a
// neighbouring word must come first. False means there is no such entry, and item is left
// untouched.
bool uiTermListHandler::EntryRow(int index, lhUSItem& item) {
    uiThesaurusTerm* term = thesaurus_ ? thesaurus_->MakeEntryTerm(index) : nullptr;
    if (!term)
        return false;
    item.text = term->Name();
    if (!term->SecondName().empty())
        item.text += see_ + term->SecondName();
    item.kind = kEntryRow;
    item.indent = 1;
    item.data = reinterpret_cast<uptr>(new TermRowData{positioned_word_, index});
    return true;
}

void uiTermListHandler::DeleteAdditionalData(uptr data, int) {
    delete reinterpret_cast<TermRowData*>(data);
}

std::string uiTermListHandler::WordOfRow(int row) {
    const auto* data =
        row >= 0 && row < Count() ? reinterpret_cast<TermRowData*>(GetData(row)) : nullptr;
    return data ? data->word : std::string();
}

int uiTermListHandler::KindOfRow(int row) {
    const auto* data =
        row >= 0 && row < Count() ? reinterpret_cast<TermRowData*>(GetData(row)) : nullptr;
    return !data ? 0 : data->entry < 0 ? kWordRow : kEntryRow;
}

// Answers 0 for a word row or a row outside the list as well as for the first entry; ask KindOfRow
// to tell them apart.
int uiTermListHandler::EntryOfRow(int row) {
    const auto* data =
        row >= 0 && row < Count() ? reinterpret_cast<TermRowData*>(GetData(row)) : nullptr;
    return data && data->entry >= 0 ? data->entry : 0;
}

int uiTermListHandler::GetItemAfterLast(lhUSItem& item) {
    if (state_ == 0 || !thesaurus_)
        return 0;
    // The first row of a fresh list. With start_ 10 it is entry 6, which puts entry 10 in row 4;
    // with start_ 2 it is the word row, which puts entry 2 in row 3. ShowTermList relies on this
    // when it picks the row to select.
    if (state_ == 1 || Count() == 0) {
        if (!PositionOn(top_word_))
            return 0;
        state_ = 2;
        if (start_ >= kRowsAbove && EntryRow(start_ - kRowsAbove, item))
            return 1;
        WordRow(item);
        return 1;
    }
    const auto* last = reinterpret_cast<TermRowData*>(GetData(Count() - 1));
    if (!last || !PositionOn(last->word))
        return 0;
    // A word row holds -1, so the row after it is entry 0. Under a word with 3 entries, entry 2
    // gives 3 and the code goes on to the next word.
    const int next = last->entry + 1;
    if (next < static_cast<int>(thesaurus_->WordEntryCount()) && EntryRow(next, item))
        return 1;
    // The next word's row, unless the list ends here.
    const std::string word = last->word;
    const std::string following = thesaurus_->NextWord();
    // Stored even when empty or unchanged, since NextWord may have moved the list. An empty value
    // matches no row's word, so the next PositionOn does a full look-up.
    positioned_word_ = following;
    if (following.empty() || following == word)
        return 0;
    WordRow(item);
    return 1;
}

// Mirrors GetItemAfterLast upwards from row 0: the entry before, then the word row, then the last
// entry of the previous word. It needs state 2, because the first row comes from GetItemAfterLast.
int uiTermListHandler::GetItemBeforeFirst(lhUSItem& item) {
    if (state_ != 2 || !thesaurus_ || Count() == 0)
        return 0;
    const auto* first = reinterpret_cast<TermRowData*>(GetData(0));
    if (!first || !PositionOn(first->word))
        return 0;
    if (first->entry > 0)
        return EntryRow(first->entry - 1, item) ? 1 : 0;
    if (first->entry == 0) {
        WordRow(item);
        return 1;
    }
    // Before a word row: the previous word's last entry (or its row).
    const std::string word = first->word;
    const std::string previous = thesaurus_->PrevWord();
    positioned_word_ = previous;
    if (previous.empty() || previous == word)
        return 0;
    // Keeps the restart point at the top of the list: GetItemAfterLast starts from top_word_ when
    // there are no rows.
    top_word_ = previous;
    const int count = static_cast<int>(thesaurus_->WordEntryCount());
    if (count > 0 && EntryRow(count - 1, item))
        return 1;
    WordRow(item);
    return 1;
}

// The scroller follows the permuted list, so the list is first put back on the word of row 0. All
// rows of one word therefore give the same position.
int uiTermListHandler::GetScrollPosition() {
    ScrollerObject_t* scroller = thesaurus_ ? thesaurus_->PermutedScroller() : nullptr;
    if (!scroller || Count() == 0 || !PositionOn(WordOfRow(0)))
        return 0;
    return std::max(0, static_cast<int>(scroller->GetIndexCollating(scroller, nullptr)));
}

prRange uiTermListHandler::GetScrollRange() {
    ScrollerObject_t* scroller = thesaurus_ ? thesaurus_->PermutedScroller() : nullptr;
    const int count = scroller && state_ ? static_cast<int>(scroller->Count(scroller)) : 0;
    // 500 words give 0 to 499; none or one gives 0 to 1, so the range never collapses to a single
    // point.
    return prRange(0, std::max(count - 1, 1));
}

int uiTermListHandler::ThumbMoved(int position) {
    ScrollerObject_t* scroller = thesaurus_ ? thesaurus_->PermutedScroller() : nullptr;
    if (!scroller || state_ == 0)
        return 1;
    const int count = static_cast<int>(scroller->Count(scroller));
    if (count <= 0)
        return 1;
    // The clamp keeps the thumb on an existing word: with 500 words, position 700 goes to 499.
    scroller->Skipto(scroller, static_cast<u32>(std::clamp(position, 0, count - 1)));
    const std::string word = thesaurus_->PermutedStatus();
    if (word.empty())
        return 1;
    top_word_ = word;
    positioned_word_ = word;
    start_ = 0;
    // Back to state 1 with start_ 0, so the next row loaded is the word row of the word under the
    // thumb.
    state_ = 1;
    return 1;
}

// ---- the pane ------------------------------------------------------------------------------

uiTermListPane::uiTermListPane(vxApp* app, uiTermScreen* screen)
    : uiTermPane(app, screen, kTemplate, kHelp) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiTermListPane::ShowTermList>(cmd::ShowTermList, this);
        bus->Register<&uiTermListPane::Refresh>(cmd::RefreshTermListPane, this);
    }
}

// Takes the pane off the bus, which would otherwise keep handlers pointing at a destroyed object.
uiTermListPane::~uiTermListPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiTermListPane::WinInit(vxEvent& e) {
    uiTermPane::WinInit(e);
    HideModeControls();
    list_ = new uiTermListHandler(app_, this);
    if (list_->Create()) {
        list_->SetIndentPositions({0, 16});
        list_->SetTabStops({60});
    }
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
    EnableItem(kSelectedButton, false);
    DisableTermButtons(1);
    return 1;
}

void uiTermListPane::Reset() {
    if (list_)
        list_->Empty();
    selected_word_.clear();
    DisableTermButtons(1);
    SetModeRadio(kAloneRadio);
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
}

intptr_t uiTermListPane::Refresh(uiCommand&) {
    if (list_) {
        list_->Empty();
        list_->UpdateWindow();
    }
    return 0;
}

// Command 80 {thesaurus, word, position}: the list around the entry text
// (position 0xFFFF) or a recorded word and entry index.
intptr_t uiTermListPane::ShowTermList(uiCommand& e) {
    uiCommandBus* bus = Bus();
    if (!list_ || !bus)
        return 0;
    list_->Empty();
    // A null pointer in the command keeps the thesaurus already shared by the panes.
    if (auto* thesaurus = e.Pointer<uiThesaurus>(1))
        Shared().thesaurus = thesaurus;
    uiThesaurus* thesaurus = Thesaurus();
    SetModeRadio(kAloneRadio);
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
    bus->SetTermSelectionMode(1, 0, 0);
    if (!thesaurus) {
        DisableTermButtons(1);
        return 0;
    }
    const unsigned position = static_cast<unsigned>(e.Word(3));
    std::string word;
    int start = 0;
    if (position == kFromEntry) {
        const char* typed = bus->GetEntryText();
        std::string text = typed ? typed : "";
        if (text.empty()) {
            bus->SetEntryText("", 1);
            DisableTermButtons(1);
            return 0;
        }
        // PositionTyped also sets start, the entry to show under the word it answers.
        word = thesaurus->PositionTyped(text, start);
    } else {
        word = thesaurus->PositionPermuted(e.TextAt(2) ? e.TextAt(2) : "");
        start = static_cast<int>(position);
    }
    if (word.empty()) {
        DisableTermButtons(1);
        return 0;
    }
    list_->Position(thesaurus, word, start);
    list_->FillList();
    list_->UpdateScrollBar();
    // The row where the wanted entry landed: start 2 is row 3, below the word row and entries 0
    // and 1; from start 4 on it is row 4, below the kRowsAbove rows.
    const int row = start < 4 ? start + 1 : 4;
    if (row < list_->Count())
        list_->Select(row, true);
    SelectionChanged();
    list_->SetFocus();
    bus->SetEntryText("", 1);
    AnnounceStates();
    return 0;
}

void uiTermListPane::SelectionChanged() {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    if (rows.empty()) {
        DisableTermButtons(1);
        selected_word_.clear();
        return;
    }
    selected_word_ = list_->WordOfRow(rows[0]);
    // A word row stands for no term, so the term buttons go off, though its word is still
    // remembered.
    if (list_->KindOfRow(rows[0]) != uiTermListHandler::kEntryRow) {
        DisableTermButtons(1);
        return;
    }
    selected_entry_ = list_->EntryOfRow(rows[0]);
    DisableTermButtons(0);
}

int uiTermListPane::ListBoxSel(vxControlEvent&) {
    SelectionChanged();
    return 1;
}

int uiTermListPane::ListBoxDblClk(vxControlEvent&) {
    std::string text;
    if (GetSelectedTermText(text))
        ShowDetail();
    return 1;
}

intptr_t uiTermListPane::SelectedTermsChanged(uiCommand& e) {
    const intptr_t answer = uiTermPane::SelectedTermsChanged(e);
    // The buttons are worked out again from the current row when the base answers 0 and the
    // command's first argument is 0.
    if (answer == 0 && e.Int(1) == 0)
        SelectionChanged();
    return answer;
}

// The selected entry's term: the heading an entry term refers to, else the
// term itself.
bool uiTermListPane::GetSelectedTermText(std::string& text) {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    if (rows.empty() || list_->KindOfRow(rows[0]) != uiTermListHandler::kEntryRow)
        return false;
    char row[512] = "";
    list_->GetString(rows[0], row, sizeof row);
    text = row;
    const char* see = FormatResourceMessage(app_, kTextSee);
    const std::string marker = see ? see : "";
    // Undoes the join made in EntryRow: a row of name, marker and second name gives the second
    // name, and a row without the marker gives its whole text.
    const size_t at = marker.empty() ? std::string::npos : text.find(marker);
    if (at != std::string::npos)
        text = text.substr(at + marker.size());
    return true;
}

std::unique_ptr<uiThesaurusTerm> uiTermListPane::MakeCurrentTerm() {
    uiThesaurus* thesaurus = Thesaurus();
    if (selected_word_.empty() || !thesaurus)
        return nullptr;
    // The look-up moves the shared permuted list.
    if (list_)
        list_->ForgetPosition();
    // Null when the look-up lands on another word, since selected_entry_ counts only under
    // selected_word_.
    if (thesaurus->PositionPermuted(selected_word_.c_str()) != selected_word_)
        return nullptr;
    uiThesaurusTerm* term = thesaurus->MakeEntryTerm(selected_entry_);
    // The caller gets its own copy; the term from MakeEntryTerm is not deleted here.
    return term ? std::make_unique<uiThesaurusTerm>(*term) : nullptr;
}

void uiTermListPane::ShowDetail() {
    uiCommandBus* bus = Bus();
    std::string text;
    if (!bus || !GetSelectedTermText(text))
        return;
    // Saved before the panes switch, as SaveView passes once this pane is hidden.
    bus->SaveTermView();
    bus->ShowTermDetailPane(2);
    bus->ShowTermDetail(text.c_str());
}

int uiTermListPane::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == kDetailButton) {
        ShowDetail();
        return 1;
    }
    return uiTermPane::ButtonClick(e);
}

intptr_t uiTermListPane::SaveView(uiCommand&) {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    if (!IsShown() || rows.empty())
        return uiCommandBus::kPass;
    std::string text;
    if (!GetSelectedTermText(text)) {
        char row[512] = "";
        list_->GetString(rows[0], row, sizeof row);
        text = row;
    }
    const bool entry = list_->KindOfRow(rows[0]) == uiTermListHandler::kEntryRow;
    // A word row is stored with position 0, so going back to it selects row 1, the first entry
    // under that word.
    Shared().history.Append(BrowseNode::ListView(text, list_->WordOfRow(rows[0]),
                                                 entry ? list_->EntryOfRow(rows[0]) : 0));
    if (uiCommandBus* bus = Bus())
        bus->NotifyBrowseHistory(1);
    return 0;
}

intptr_t uiTermListPane::GoToBrowseNode(uiCommand& e) {
    const BrowseNode* at = Shared().history.At(e.Int(1));
    if (!at || at->kind != BrowseNode::TermList)
        return uiCommandBus::kPass;
    // Taken out of the history only after its kind is checked, so nodes of other views stay for
    // their own panes. The local pointer keeps the word alive during the ShowTermList call below.
    std::unique_ptr<BrowseNode> node = Shared().history.TakeAt(e.Int(1));
    if (uiCommandBus* bus = Bus()) {
        bus->ShowTermListPane(2);
        bus->ShowTermList(node->word.c_str(), static_cast<unsigned>(node->position));
    }
    return 0;
}
