// The term detail panes (a term's tree positions with their broader and
// narrower terms, or plain broader and narrower lists without a tree file,
// and the term's descriptive fields and related terms below) and the
// hierarchy pane (one tree around a position of the term).
#include <algorithm>
#include <cstring>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXRES.h"
#include "app/frame/msgbox.h"
#include "app/terms/termpanes.h"
#include "core/runtime/pipe.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdwin.h"
#include "outside/text/tdwinctl.h"
#include "resources/search_res.h"
#include "resources/terms_res.h"

namespace {

constexpr int kTextLevel = IDS_TERMS_TREE_LEVEL;
constexpr int kTextTermHeading = IDS_TERMS_TERM_HEADING;
constexpr int kTextHierarchyHeading = IDS_TERMS_HIERARCHY_HEADING;
constexpr int kTextLevelPrefix = IDS_TERMS_LEVEL_PREFIX;
constexpr int kTextColumnsHeading = IDS_TERMS_COLUMNS_HEADING;
constexpr int kTextTreeCaption = IDS_TERMS_TREE_CAPTION;
constexpr int kMsgUnknownTerm = IDS_TERMS_UNKNOWN_TERM;
constexpr int kDetailFont = IDF_SEARCH_RECORDS;
constexpr int kFontType = VX_RT_FONT;
// The weight is compared with 600 where the name is written, so 700 turns bold on.
constexpr int kBoldWeight = 700;
// A hierarchy row this many steps from the last one read is reached by
// stepping; further ones by index.
constexpr int kMostSteps = 6;
// Serves both as the number of tab stops the hierarchy list gets and as the most tabs a row's text
// may hold.
constexpr int kHierarchyTabs = 15;

// Packs the zero-based tree position above the low 16 bits and the row kind into them: position 2
// with kind 3 gives 0x20003. The kind must fit 16 bits or it would spill into the position.
uptr RowData(unsigned position, unsigned kind) {
    return (static_cast<uptr>(position) << 16) | kind;
}

unsigned KindOfData(uptr data) {
    return static_cast<unsigned>(data & 0xFFFF);
}

// Undoes RowData's shift: 0x20003 gives position 2. The mask limits positions to 65535.
unsigned PositionOfData(uptr data) {
    return static_cast<unsigned>((data >> 16) & 0xFFFF);
}

// A row's text without its " (+" ending (a term with narrower terms of its
// own).
std::string CutNarrowerMark(std::string text) {
    // Cuts at the first "(+" and takes the blank before it as well: in "Heart (+)" the mark is at
    // 6, so 5 characters stay. A text that starts with the mark becomes empty.
    const size_t at = text.find("(+");
    if (at != std::string::npos)
        text.resize(at > 0 ? at - 1 : 0);
    return text;
}

}  // namespace

// The detail's text: the term's name in bold, its descriptive fields and
// its related terms, made once per term.
class uiTermTextDisplay : public tdMarkedTextDisplay {
  public:
    uiTermTextDisplay(tdDevice& device, const tdFont& font) : tdMarkedTextDisplay(device, font) {}
    // The state is 0 without a term, 1 while the term's text is still to be made and 2 once it has
    // been made. The term is a plain pointer, so the pane must replace or clear it before the term
    // goes.
    void SetTerm(uiThesaurusTerm* term) {
        term_ = term;
        state_ = term ? 1 : 0;
    }
    int MoreTextAtEnd() override { return state_ == 1 ? 1 : 0; }
    void GetTextAtEnd() override;

  private:
    void Line(const std::string& text) {
        InsertText(text.c_str(), static_cast<unsigned>(text.size()), 0);
    }
    uiThesaurusTerm* term_ = nullptr;
    int state_ = 0;
};

// Answers the display's request for more text by adding the whole term in one go.
void uiTermTextDisplay::GetTextAtEnd() {
    if (state_ != 1 || !term_) {
        state_ = 2;
        return;
    }
    // Set before the inserts, so MoreTextAtEnd answers 0 from here on and the text is not added
    // twice.
    state_ = 2;
    std::unique_ptr<tdFont> bold(GetDefaultFont().Clone());
    bold->SetBold(kBoldWeight >= 600);
    ChangeFont(*bold);
    Line(term_->Name());
    Line("\n");
    ChangeFont(GetDefaultFont());
    const unsigned fields = term_->CountDescriptive();
    for (unsigned i = 0; i < fields; ++i) {
        // SetDescriptive picks the field that DescriptivePipe then reads, so it has a statement of
        // its own; operands of one + expression have no fixed order of evaluation.
        const std::string label = term_->SetDescriptive(i);
        Line(label + " " + ThesPipeText(term_->DescriptivePipe(), kMostFieldText) + "\n\n");
    }
    std::string caption;
    // The count call also fills in the caption, so it comes before the heading is written. A term
    // without related terms gets no heading.
    const unsigned related = term_->CountRelateds(&caption);
    if (related) {
        Line(caption + "\n");
        for (unsigned i = 0; i < related; ++i)
            Line("        " + term_->GetRelated(i) + "\n");
    }
}

// ---- the tree detail ---------------------------------------------------------------------------

uiTermDetailPane::uiTermDetailPane(vxApp* app, uiTermScreen* screen)
    : uiTermPane(app, screen, kTemplate, kHelp) {
    tdWinDisplayControl::Initialise();
    if (uiCommandBus* bus = Bus()) {
        // The bus keeps this pane as the receiver of four commands, so the destructor has to
        // unregister it before the pane is gone.
        bus->Register<&uiTermDetailPane::ShowTermDetail>(cmd::ShowTermDetail, this);
        bus->Register<&uiTermDetailPane::ShowHierarchyOfTerm>(cmd::ShowTermHierarchyPane, this);
        bus->Register<&uiTermDetailPane::ResetPane>(cmd::ResetTermDetailPane, this);
        bus->Register<&uiTermDetailPane::ColoursChanged>(cmd::NotifyColoursChanged, this);
    }
}

uiTermDetailPane::~uiTermDetailPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
    // The control lets go of the text display before the display is deleted, so that it does not
    // keep a pointer to freed memory.
    if (display_control_)
        display_control_->ChangeTextDisplay(nullptr);
    delete display_;
}

int uiTermDetailPane::WinInit(vxEvent& e) {
    uiTermPane::WinInit(e);
    list_ = new lhListHandler(app_, this, kList);
    if (list_->Create()) {
        list_->SetIndentPositions({4, 16, 28, 40});
        list_->SetTabStops({60});
    }
    // Made before the display, which is constructed with a reference to this font.
    font_ = std::make_unique<tdWinFont>(app_->ResHandle(), kDetailFont, kFontType);
    // A template without this item leaves display_ null, and the colour, reset and load methods
    // then skip the text part.
    if (::GetDlgItem(hwnd_, kDisplay)) {
        display_control_ = new tdWinDisplayControl(app_, this, kDisplay);
        if (display_control_->Create() && display_control_->GetDevice()) {
            display_ = new uiTermTextDisplay(*display_control_->GetDevice(), *font_);
            display_control_->ChangeTextDisplay(display_);
            // The first colours are set through the same handler that answers later colour
            // changes, so both take the current system colours.
            uiCommand colours(cmd::NotifyColoursChanged);
            ColoursChanged(colours);
        }
    }
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
    ShowItem(kPositionText, false);
    return 1;
}

intptr_t uiTermDetailPane::ColoursChanged(uiCommand&) {
    if (display_) {
        display_->SetBackground(tdColour(::GetSysColor(COLOR_WINDOW)));
        display_->SetTextColour(tdColour(::GetSysColor(COLOR_WINDOWTEXT)));
    }
    return 0;
}

intptr_t uiTermDetailPane::ResetPane(uiCommand&) {
    if (list_)
        list_->Reset();
    if (display_) {
        // The term is detached before the reset, so text asked for meanwhile adds nothing from the
        // old term.
        display_->SetTerm(nullptr);
        display_->Reset(1);
    }
    tree_listing_filled_ = 0;
    return 0;
}

void uiTermDetailPane::LoadText() {
    if (!display_)
        return;
    // The old text goes first, then the new term puts the display back into its pending state, and
    // LoadText can draw the lines from it.
    display_->Reset(0);
    display_->SetTerm(term_.get());
    display_->LoadText();
}

// Command 81 {text}: the term's detail; a term the thesaurus lacks steps
// back to the view before.
intptr_t uiTermDetailPane::ShowTermDetail(uiCommand& e) {
    const std::string text = e.TextAt(1) ? e.TextAt(1) : "";
    uiCommandBus* bus = Bus();
    uiCommand reset(cmd::ResetTermDetailPane);
    // Must come before term_ is replaced: the display holds a plain pointer to the old term, which
    // the assignment below destroys.
    ResetPane(reset);
    uiThesaurus* thesaurus = Thesaurus();
    term_ = thesaurus ? thesaurus->LookupTerm(text.c_str()) : nullptr;
    // An unknown term, or no thesaurus at all, leaves the pane empty with its buttons off, warns
    // the user and steps back. shown_text_ keeps its former value.
    if (!term_) {
        DisableTermButtons(1);
        EnableItem(kDetailButton, false);
        uiAppMessages messages(app_);
        ShowMessageF(messages, kMsgWarning, 0, nullptr, kMsgUnknownTerm, text.c_str());
        if (bus)
            bus->BrowseBack();
        return 0;
    }
    // SaveView puts this text into the history, and GoToBrowseNode later sends it back as the term
    // to look up.
    shown_text_ = ThesBounded(text.c_str(), kThesNameSize);
    // The fill must precede the choice of mode below, since it sets any_narrowers_ and
    // position_has_narrowers_.
    FillList(0);
    LoadText();
    hierarchy_shown_ = 0;
    // With narrower terms anywhere the pane starts in the all mode, sent as -1; without them in
    // the alone mode, sent as 0. The levels radio also needs narrower terms at the first position
    // or the restored one.
    if (any_narrowers_) {
        SetModeRadio(kAllRadio);
        if (bus)
            bus->SetTermSelectionMode(0, 0, -1);
        EnableItem(kAllRadio, true);
        EnableItem(kLevelText, true);
        EnableItem(kLevelsRadio, position_has_narrowers_ != 0);
        EnableItem(kPositionText, position_has_narrowers_ != 0);
    } else {
        SetModeRadio(kAloneRadio);
        if (bus)
            bus->SetTermSelectionMode(0, 0, 0);
        for (int id : {kAllRadio, kLevelsRadio, kLevelText, kPositionText})
            EnableItem(id, false);
    }
    if (bus)
        bus->NotifyBrowseHistory(Shared().history.Count() > 0 ? 1 : 0);
    // A freshly opened term starts on its own row, so there is nothing further to open until
    // another term is selected.
    if (!browsing_back_) {
        EnableItem(kDetailButton, false);
        buttons_locked_ = 1;
    }
    return 0;
}

// The caption of a tree position with the term's tree number there, so
// that the user sees where in the tree each position lies.
std::string uiTermDetailPane::PositionCaption(unsigned position) {
    if (!term_)
        return std::string();
    // TreeNumber takes no position, so it is read after TreeCaption has been given one. A caption
    // "Tree 2" with number "C14" becomes "Tree 2 C14"; an empty caption leaves the number alone.
    std::string caption = term_->TreeCaption(position);
    if (!term_->TreeNumber().empty())
        caption += (caption.empty() ? "" : " ") + term_->TreeNumber();
    return caption;
}

void uiTermDetailPane::AddRow(int indent, const std::string& text, uptr data) {
    if (list_)
        list_->AddString(0, indent, text.c_str(), data);
}

// The term's tree positions: a caption row with the top broader term, the
// immediate broader term, the term and its narrower terms, a blank row
// after each.
void uiTermDetailPane::FillList(int refresh) {
    if (!list_ || !term_)
        return;
    // Scroll position and selection are read before Reset clears them, so that a refresh can put
    // them back.
    const int oldFirst = list_->GetFirstVisible();
    const std::vector<int> oldSelected = list_->GetSelections();
    list_->RedrawOff();
    list_->Reset();
    any_narrowers_ = 0;
    position_has_narrowers_ = 0;
    const unsigned positions = term_->CountTrees();
    // Tells which positions get the "+ " mark: -1 for all, 0 for none, otherwise the one-based
    // position. A mode value of 2 marks the narrower terms at i = 1.
    const int marked = mode_.modeAll ? -1 : mode_.modeLevels ? mode_.modeValue : 0;
    for (unsigned i = 0; i < positions; ++i) {
        const unsigned narrowers = term_->CountNarrowers(nullptr, i);
        if (narrowers) {
            any_narrowers_ = 1;
            // Looks at the position that will be chosen after the fill: the first, or the one
            // being restored, whose saved level is one-based.
            if (i == 0 || (restoring_ && static_cast<int>(i) + 1 == restore_level_))
                position_has_narrowers_ = 1;
        }
        const unsigned broaders = term_->CountBroaders(nullptr, i);
        const std::string caption = PositionCaption(i);
        // Broader terms run from the top (0) to the immediate one. With three, rows show 0 and 2
        // and leave out 1; with one, the top is also the immediate one and gets a single row.
        if (broaders) {
            AddRow(0, caption + " " + term_->GetBroader(0), RowData(i, kCaptionRow));
            if (broaders > 1)
                AddRow(1, term_->GetBroader(broaders - 1), RowData(i, kBroaderRow));
            AddRow(2, term_->Name(), RowData(i, narrowers ? kTermWithNarrowers : kTermRow));
        } else {
            // At the top of a tree the term shares the caption's row, so its kind tells RowTerm to
            // cut the caption off.
            AddRow(0, caption + " " + term_->Name(),
                   RowData(i, narrowers ? kTopWithNarrowers : kTopRow));
        }
        // GetNarrower takes no position, so the narrower terms of position i are counted again
        // after the calls for the caption and the broader terms.
        term_->CountNarrowers(nullptr, i);
        const bool mark = marked == -1 || marked == static_cast<int>(i) + 1;
        for (unsigned n = 0; n < narrowers; ++n)
            AddRow(3, (mark ? "+ " : "") + term_->GetNarrower(n), RowData(i, kNarrowerRow));
        // Even a blank row carries its position, so selecting it still moves the level choice to
        // that position.
        AddRow(0, "", RowData(i, kBlankRow));
    }
    list_->RedrawOn();
    int select = 0;
    // A refresh keeps the user's row and scroll position, a return from the history takes the
    // saved ones, and a new term starts at row 0.
    if (refresh && !oldSelected.empty()) {
        select = oldSelected[0];
        list_->SetFirstVisible(oldFirst);
    } else if (restoring_ && restore_selected_ >= 0) {
        select = restore_selected_;
        list_->SetFirstVisible(restore_first_);
    }
    FinishFill(select);
}

void uiTermDetailPane::FinishFill(int selectRow) {
    // The wanted row is limited to the last one, as a restored row may lie beyond a shorter list.
    if (list_->Count() > 0)
        list_->Select(std::min(selectRow, list_->Count() - 1), true);
    if (restoring_)
        SelectionChanged();
    else
        DisableTermButtons(0);
    if (uiCommandBus* bus = Bus())
        bus->NotifySelectedTerms(Shared().selected.Empty() ? 0 : 1);
    SetLevelChoice(restoring_ ? restore_level_ : 1);
    tree_listing_filled_ = 1;
    // The mode controls are of use when there is more than one position to choose between.
    const unsigned positions = term_ ? term_->treeCount : 0;
    if (positions > 1)
        ShowModeControls();
    else
        HideModeControls();
    // Comes after SetLevelChoice, which starts a fill that is not a restore at position 1. A
    // selected row in another position then corrects the level.
    if (restoring_ || selectRow > 0)
        SelectionChanged();
    list_->UpdateWindow();
    list_->SetFocus();
}

void uiTermDetailPane::SetLevelChoice(int level) {
    // SelectionChanged relies on level_choice_ being one-based; an unchanged level leaves the text
    // as it is.
    if (level == level_choice_)
        return;
    level_choice_ = level;
    const char* text = FormatResourceMessage(app_, kTextLevel, level);
    SetItemText(kLevelText, text ? text : "");
}

// Takes off what FillList and the list text put around a term, so that the result can be looked
// up. An unreadable row gives an empty string.
std::string uiTermDetailPane::RowTerm(int row) {
    char text[512] = "";
    if (!list_ || list_->GetString(row, text, sizeof text) < 0)
        return std::string();
    std::string term = CutNarrowerMark(text);
    const unsigned kind = KindOfData(list_->GetData(row));
    if (kind == kCaptionRow || kind == kTopRow || kind == kTopWithNarrowers) {
        // After the caption and its blank.
        const std::string caption = PositionCaption(PositionOfData(list_->GetData(row)));
        // The caption is built again and must equal the one FillList used. With "Tree 2 C14", 10
        // characters, the term starts at 11; a row no longer than its caption has no term.
        term = term.size() > caption.size() ? term.substr(caption.size() + 1) : std::string();
    }
    // Just narrower rows get the mark, so a term of another kind that starts with "+ " keeps it.
    if (kind == kNarrowerRow && term.rfind("+ ", 0) == 0)
        term = term.substr(2);
    return term;
}

// Turns the first selected row into the pane's current term, button states and level.
void uiTermDetailPane::SelectionChanged() {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    if (rows.empty()) {
        DisableTermButtons(1);
        return;
    }
    const uptr data = list_->GetData(rows[0]);
    const unsigned kind = KindOfData(data);
    switch (kind) {
        // A separator names no term, so the current term is cleared and OpenSelected has nothing
        // to open.
        case kBlankRow:
            DisableTermButtons(1);
            selected_term_.clear();
            tree_listing_filled_ = 0;
            break;
        case kTopRow:
        case kTermRow:
        case kTopWithNarrowers:
        case kTermWithNarrowers:
            DisableTermButtons(0);
            // The levels mode needs narrower terms at this very position, which the row kind
            // records.
            EnableItem(kLevelsRadio, kind == kTopWithNarrowers || kind == kTermWithNarrowers);
            selected_term_ = RowTerm(rows[0]);
            tree_listing_filled_ = 1;
            break;
        default:
            // Another term: its detail is a click away, but it is not the
            // term the pane shows.
            DisableTermButtons(1);
            EnableItem(kDetailButton, true);
            buttons_locked_ = 0;
            selected_term_ = RowTerm(rows[0]);
            tree_listing_filled_ = 0;
            break;
    }
    const int level = static_cast<int>(PositionOfData(data)) + 1;
    if (level != level_choice_) {
        SetLevelChoice(level);
        // In the levels mode the "+ " marks follow the selection. The mode is set before the
        // refill: FinishFill puts the level back to 1 and calls this method again for a later row,
        // which then finds the mode value equal to the level and does not fill once more.
        if (mode_.modeLevels && mode_.modeValue > 0 && mode_.modeValue != level) {
            mode_.Set(level);
            FillList(1);
        }
    }
}

int uiTermDetailPane::ListBoxSel(vxControlEvent&) {
    SelectionChanged();
    return 1;
}

void uiTermDetailPane::OpenSelected() {
    uiCommandBus* bus = Bus();
    if (!bus || selected_term_.empty())
        return;
    // Copied because showing the new term changes selected_term_. The present view is saved first,
    // while the pane still shows it.
    const std::string term = selected_term_;
    bus->SaveTermView();
    bus->ShowTermDetail(term.c_str());
}

int uiTermDetailPane::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == kDetailButton) {
        // The lock keeps the button from opening the term that is already shown.
        if (!buttons_locked_) {
            OpenSelected();
            buttons_locked_ = 0;
        }
        return 1;
    }
    return uiTermPane::ButtonClick(e);
}

int uiTermDetailPane::ListBoxDblClk(vxControlEvent&) {
    if (!buttons_locked_ && !selected_term_.empty()) {
        OpenSelected();
        buttons_locked_ = 1;
    }
    return 1;
}

intptr_t uiTermDetailPane::SetSelectionMode(uiCommand& e) {
    // The base class goes first because FillList draws the marks from mode_. An answer other than
    // 0 leaves the list alone.
    const intptr_t answer = uiTermPane::SetSelectionMode(e);
    if (answer == 0)
        FillList(e.Int(1));
    return answer;
}

// Command 14 (after the screen switched panes): the hierarchy of the
// selected row's position.
intptr_t uiTermDetailPane::ShowHierarchyOfTerm(uiCommand& e) {
    // An inactive screen passes the command on instead of claiming it.
    if (!screen_ || !screen_->IsActive())
        return uiCommandBus::kPass;
    hierarchy_shown_ = ApplyToggle(e.Int(1), hierarchy_shown_);
    // The bus command takes a zero-based position, hence the level less 1, and -1 asks for the
    // term's own row. While browsing back nothing is sent, as the hierarchy pane's GoToBrowseNode
    // sends the saved position itself.
    if (hierarchy_shown_ == 1 && !browsing_back_)
        if (uiCommandBus* bus = Bus())
            bus->ShowTermHierarchy(
                reinterpret_cast<void*>(static_cast<intptr_t>(level_choice_ - 1)),
                selected_term_.c_str(), -1);
    return 0;
}

bool uiTermDetailPane::GetSelectedTermText(std::string& text) {
    text = selected_term_;
    return !text.empty();
}

std::unique_ptr<uiThesaurusTerm> uiTermDetailPane::MakeCurrentTerm() {
    if (!term_)
        return nullptr;
    // The pane's own term, or the term of the selected row.
    if (selected_term_.empty() || selected_term_ == term_->Name())
        return std::make_unique<uiThesaurusTerm>(*term_);
    uiThesaurus* thesaurus = Thesaurus();
    return thesaurus ? thesaurus->LookupTerm(selected_term_.c_str()) : nullptr;
}

// A hidden or empty pane passes, so that another pane can save its view.
intptr_t uiTermDetailPane::SaveView(uiCommand&) {
    if (!IsShown() || shown_text_.empty())
        return uiCommandBus::kPass;
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    // Level, first visible row and selected row go in the order in which GoToBrowseNode reads
    // value1, value2 and value3. A selected row of -1 means none, and the fill then starts as for
    // a new term.
    Shared().history.Append(BrowseNode::DetailView(shown_text_, level_choice_,
                                                   list_ ? list_->GetFirstVisible() : 0,
                                                   rows.empty() ? -1 : rows[0]));
    if (uiCommandBus* bus = Bus())
        bus->NotifyBrowseHistory(1);
    return 0;
}

intptr_t uiTermDetailPane::GoToBrowseNode(uiCommand& e) {
    const BrowseNode* at = Shared().history.At(e.Int(1));
    // The kind is tested before TakeAt, so that a node of another view stays in the history for
    // the pane it belongs to.
    if (!at || at->kind != BrowseNode::TermDetail)
        return uiCommandBus::kPass;
    std::unique_ptr<BrowseNode> node = Shared().history.TakeAt(e.Int(1));
    uiCommandBus* bus = Bus();
    if (!bus)
        return 0;
    bus->ShowTermDetailPane(2);
    // The saved values count while ShowTermDetail runs: FillList and FinishFill read them on the
    // way. Left set, the flag would make the next term open at the old row.
    restoring_ = 1;
    restore_level_ = node->value1;
    restore_first_ = node->value2;
    restore_selected_ = node->value3;
    bus->ShowTermDetail(node->text.c_str());
    restoring_ = 0;
    return 0;
}

intptr_t uiTermDetailPane::ClipboardTarget(uiCommand& e) {
    HWND display = display_control_ ? display_control_->Handle() : nullptr;
    // When the text display has the focus it is the clipboard target for request 1 and other
    // requests get 0; otherwise the base class decides.
    if (IsShown() && display && ::GetFocus() == display)
        return e.Int(1) == 1 ? reinterpret_cast<intptr_t>(display) : 0;
    return uiTermPane::ClipboardTarget(e);
}

// ---- the flat detail ----------------------------------------------------------------------------

uiFlatTermDetailPane::uiFlatTermDetailPane(vxApp* app, uiTermScreen* screen)
    : uiTermDetailPane(app, screen) {}

int uiFlatTermDetailPane::WinInit(vxEvent& e) {
    uiTermDetailPane::WinInit(e);
    // A thesaurus without tree positions has no position to choose, so these controls stay hidden.
    HideModeControls();
    return 1;
}

// The term, its broader terms and its narrower terms, each part under its
// caption.
void uiFlatTermDetailPane::FillList(int) {
    // Row data here is a plain number and not RowData's packing: 0 for headings and blanks, 1 for
    // the shown term, 2 for other terms. SelectionChanged depends on these values.
    if (!list_ || !term_)
        return;
    list_->RedrawOff();
    list_->Reset();
    AddRow(0, LibraryText(kTextTermHeading), 0);
    AddRow(1, term_->Name(), 1);
    AddRow(0, "", 0);
    std::string caption;
    const unsigned broaders = term_->CountBroaders(&caption, 0);
    if (broaders) {
        AddRow(0, caption, 0);
        for (unsigned i = 0; i < broaders; ++i)
            AddRow(1, term_->GetBroader(i), 2);
        AddRow(0, "", 0);
    }
    // The same caption string is filled again, now for the narrower terms, so the broader heading
    // has to be in the list already.
    const unsigned narrowers = term_->CountNarrowers(&caption, 0);
    any_narrowers_ = narrowers ? 1 : 0;
    if (narrowers) {
        AddRow(0, caption, 0);
        for (unsigned i = 0; i < narrowers; ++i)
            AddRow(1, (mode_.modeAll ? "+ " : "") + term_->GetNarrower(i), 2);
    }
    list_->RedrawOn();
    // Row 0 is the heading, so row 1 is the term itself.
    list_->Select(1, true);
    SelectionChanged();
    tree_listing_filled_ = 0;
    list_->SetFocus();
}

void uiFlatTermDetailPane::SelectionChanged() {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    // No selection counts as 0, the same as a heading or blank row, so both clear the current
    // term.
    const uptr data = rows.empty() ? 0 : list_->GetData(rows[0]);
    if (!data) {
        DisableTermButtons(1);
        selected_term_.clear();
        return;
    }
    char text[512] = "";
    list_->GetString(rows[0], text, sizeof text);
    selected_term_ = CutNarrowerMark(text);
    // The mark that the all mode puts before narrower terms is not part of the name and would
    // spoil the lookup.
    if (selected_term_.rfind("+ ", 0) == 0)
        selected_term_ = selected_term_.substr(2);
    // Comes before the lock and the detail button are set, so that the row's own state has the
    // last word.
    DisableTermButtons(0);
    // The shown term's own row opens nothing new.
    buttons_locked_ = data == 1 ? 1 : 0;
    EnableItem(kDetailButton, data != 1);
}

int uiFlatTermDetailPane::ListBoxSel(vxControlEvent&) {
    SelectionChanged();
    return 1;
}

std::unique_ptr<uiThesaurusTerm> uiFlatTermDetailPane::MakeCurrentTerm() {
    uiThesaurus* thesaurus = Thesaurus();
    if (!thesaurus || selected_term_.empty())
        return nullptr;
    if (term_)
        term_->ForgetLookUp();
    // Unlike the tree detail, this looks the term up even when the shown term's own row is
    // selected.
    return thesaurus->LookupTerm(selected_term_.c_str());
}

// ---- the hierarchy ------------------------------------------------------------------------------

uiHierarchyListHandler::uiHierarchyListHandler(vxApp* app, uiTermHierarchyPane* pane)
    : lhKSListHandler(app, pane, uiTermPane::kList, 0, 0), pane_(pane) {}

void uiHierarchyListHandler::SetSource(uiTreeEntry* entry, const std::string& caption) {
    entry_ = entry;
    // The new entry has not been read yet, so the first read has to go by index and not by steps.
    last_index_ = -1;
    headings_[0] = pane_->LibraryString(kTextHierarchyHeading);
    headings_[1] = pane_->LibraryString(kTextTermHeading) + (entry ? entry->Term() : "");
    headings_[2] = caption;
    headings_[3] = pane_->LibraryString(kTextColumnsHeading);
}

// Entry i of the tree: stepped to when it is near the last one read.
bool uiHierarchyListHandler::Entry(unsigned index, std::string& term, int& level) {
    if (!entry_)
        return false;
    const int i = static_cast<int>(index);
    bool ok = false;
    if (i == last_index_) {
        ok = entry_->Current(term, level);
    } else if (last_index_ >= 0 && std::abs(i - last_index_) < kMostSteps) {
        // With entry 10 read last, 13 takes three steps forward and 5 takes five back, while 16 is
        // six away and goes by index. A failed step ends the loop.
        ok = true;
        for (int at = last_index_; ok && at < i; ++at)
            ok = entry_->Next(term, level);
        for (int at = last_index_; ok && at > i; --at)
            ok = entry_->Prev(term, level);
    } else {
        ok = entry_->At(index, term, level);
    }
    // After a failure the place in the tree is unknown, so the next read goes by index again.
    last_index_ = ok ? i : -1;
    return ok;
}

// Rows are made on demand: headings first, then tree entries. data tells SelectionChanged whether
// the row holds a term and where it starts; an entry that cannot be read keeps the heading value.
std::string uiHierarchyListHandler::RowText(unsigned row, uptr* data) {
    if (data)
        *data = kHeadingData;
    if (row < kHeadingRows)
        return headings_[row];
    std::string term;
    int level = 0;
    if (!Entry(row - kHeadingRows, term, level))
        return std::string();
    const char* prefix = FormatResourceMessage(pane_->GetApp(), kTextLevelPrefix, level + 1);
    std::string text = prefix ? prefix : "";
    // One tab per level indents the term, up to the 15 tab stops; deeper terms line up at the last
    // one.
    text.append(static_cast<size_t>(std::clamp(level + 1, 0, kHierarchyTabs)), '\t');
    // Adds the length before the term to kTermData. For level 2 and a prefix of "3", the text is
    // one character and three tabs, so the term starts at 4.
    if (data)
        *data = kTermData + text.size();
    return text + term;
}

void uiHierarchyListHandler::GetRowText(unsigned row, char* buffer, unsigned size, uptr, uptr,
                                        uptr) {
    if (!buffer || size == 0)
        return;
    const std::string text = RowText(row);
    // One byte is kept for the closing zero: a text of 12 characters in a buffer of 10 gives 9 and
    // the zero.
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

uiTermHierarchyPane::uiTermHierarchyPane(vxApp* app, uiTermScreen* screen)
    : uiTermPane(app, screen, kTemplate, kHelp) {
    if (uiCommandBus* bus = Bus()) {
        bus->Register<&uiTermHierarchyPane::ShowHierarchy>(cmd::ShowTermHierarchy, this);
        bus->Register<&uiTermHierarchyPane::Refresh>(cmd::RefreshTermHierarchyPane, this);
    }
}

uiTermHierarchyPane::~uiTermHierarchyPane() {
    if (uiCommandBus* bus = Bus())
        bus->UnregisterAll(this);
}

int uiTermHierarchyPane::WinInit(vxEvent& e) {
    uiTermPane::WinInit(e);
    list_ = new uiHierarchyListHandler(app_, this);
    if (list_->Create()) {
        std::vector<int> tabs;
        // The stops run from 16 in steps of 12 to 184, the fifteenth.
        for (int i = 0; i < kHierarchyTabs; ++i)
            tabs.push_back(16 + 12 * i);
        list_->SetTabStops(tabs);
    }
    ::CheckDlgButton(hwnd_, kAloneRadio, BST_CHECKED);
    ShowItem(kPositionText, false);
    return 1;
}

intptr_t uiTermHierarchyPane::Refresh(uiCommand&) {
    if (list_) {
        // The source goes before the count, so a row asked for meanwhile finds no entry and gives
        // an empty text.
        list_->SetSource(nullptr, "");
        list_->SetCount(0);
        list_->UpdateWindow();
    }
    return 0;
}

// Command 84 {tree position, term, row or -1}: the tree around the term's
// position, the given row (or the term's own) selected.
intptr_t uiTermHierarchyPane::ShowHierarchy(uiCommand& e) {
    uiCommandBus* bus = Bus();
    term_ = ThesBounded(e.TextAt(2), kThesNameSize);
    tree_position_ = e.Int(1);
    uiCommand empty(cmd::RefreshTermHierarchyPane);
    // The list points into a tree entry got from term_object_, so it is emptied before that term
    // is replaced below.
    Refresh(empty);
    SetModeRadio(kAloneRadio);
    if (bus)
        bus->SetTermSelectionMode(1, 0, 0);
    uiThesaurus* thesaurus = Thesaurus();
    term_object_ = thesaurus ? thesaurus->LookupTerm(term_.c_str()) : nullptr;
    // A negative position is refused before the cast would turn it into a huge unsigned number.
    uiTreeEntry* entry = term_object_ && tree_position_ >= 0
                             ? term_object_->TreeEntryAt(static_cast<unsigned>(tree_position_))
                             : nullptr;
    if (!entry || !list_) {
        DisableTermButtons(1);
        return 0;
    }
    const int given = e.Int(3);
    // A given row counts the headings, as SaveView stores list rows, so they are taken off; a
    // heading row becomes entry 0. With -1 the term's own entry is used, or 0 when it has none.
    const int row = given == -1 ? std::max(entry->OwnIndex(), 0)
                                : std::max(given - uiHierarchyListHandler::kHeadingRows, 0);
    std::string caption;
    const char* format = FormatResourceMessage(app_, kTextTreeCaption, tree_position_ + 1);
    caption = format ? format : "";
    // Counted for this position before GetBroader(0), which takes no position. A term at the top
    // of its tree gives its own name as the tree's.
    const unsigned broaders = term_object_->CountBroaders(nullptr, tree_position_);
    caption += broaders ? term_object_->GetBroader(0) : term_object_->Name();
    list_->SetSource(entry, ThesBounded(caption.c_str(), kThesNameSize));
    // The count follows the source, so that every row the list may ask for can be made.
    list_->SetCount(entry->Count() + uiHierarchyListHandler::kHeadingRows);
    list_->Select(row + uiHierarchyListHandler::kHeadingRows, true);
    list_->SetFocus();
    // Puts the selected entry kHeadingRows - 1 rows below the top, so that some rows before it
    // stay in view.
    list_->SetFirstVisible(row + 1);
    SelectionChanged();
    if (bus)
        bus->NotifySelectedTerms(Shared().selected.Empty() ? 0 : 1);
    const char* position = FormatResourceMessage(app_, kTextLevel, tree_position_ + 1);
    SetItemText(kPositionText, position ? position : "");
    ShowItem(kPositionText, true);
    level_choice_ = tree_position_ + 1;
    if (bus)
        bus->NotifyBrowseHistory(Shared().history.Count() > 0 ? 1 : 0);
    return 0;
}

int uiTermHierarchyPane::SelectedRow() {
    const std::vector<int> rows = list_ ? list_->GetSelections() : std::vector<int>();
    return rows.empty() ? -1 : rows[0];
}

void uiTermHierarchyPane::SelectionChanged() {
    const int row = SelectedRow();
    uptr data = uiHierarchyListHandler::kHeadingData;
    // With no row selected data keeps the heading value, so the test below also covers an empty
    // selection.
    const std::string text = row >= 0 ? list_->RowText(static_cast<unsigned>(row), &data) : "";
    if (data < uiHierarchyListHandler::kTermData) {
        DisableTermButtons(1);
        selected_term_.clear();
        return;
    }
    // What lies above kTermData is the length of prefix and tabs, which are cut off to leave the
    // bare term.
    const size_t prefix = static_cast<size_t>(data - uiHierarchyListHandler::kTermData);
    selected_term_ = text.size() > prefix ? text.substr(prefix) : std::string();
    DisableTermButtons(0);
}

int uiTermHierarchyPane::ListBoxSel(vxControlEvent&) {
    SelectionChanged();
    return 1;
}

void uiTermHierarchyPane::SetModeRadio(int id) {
    // This pane takes just the alone and levels modes; a request for another radio is ignored.
    if (id == kAloneRadio || id == kLevelsRadio)
        uiTermPane::SetModeRadio(id);
}

void uiTermHierarchyPane::OpenSelected() {
    uiCommandBus* bus = Bus();
    if (!bus || selected_term_.empty())
        return;
    const std::string term = selected_term_;
    // Saved while this pane is still shown, since SaveView passes for a hidden one. The term was
    // copied first because the commands may change the selection.
    bus->SaveTermView();
    bus->ShowTermHierarchyPane(3);
    bus->ShowTermDetail(term.c_str());
}

int uiTermHierarchyPane::ButtonClick(vxControlEvent& e) {
    if (static_cast<int>(e.GetControlId()) == kDetailButton) {
        OpenSelected();
        return 1;
    }
    return uiTermPane::ButtonClick(e);
}

int uiTermHierarchyPane::ListBoxDblClk(vxControlEvent&) {
    OpenSelected();
    return 1;
}

bool uiTermHierarchyPane::GetSelectedTermText(std::string& text) {
    text = selected_term_;
    return !text.empty();
}

std::unique_ptr<uiThesaurusTerm> uiTermHierarchyPane::MakeCurrentTerm() {
    uiThesaurus* thesaurus = Thesaurus();
    if (!thesaurus || selected_term_.empty())
        return nullptr;
    return thesaurus->LookupTerm(selected_term_.c_str());
}

intptr_t uiTermHierarchyPane::SaveView(uiCommand&) {
    if (!IsShown() || term_.empty())
        return uiCommandBus::kPass;
    const int row = SelectedRow();
    Shared().history.Append(BrowseNode::HierarchyView(term_, term_, tree_position_, row));
    // A second, newer node is added when another term than the pane's own is selected, so the
    // history holds that term as well. Both nodes keep the same position and row.
    if (row >= uiHierarchyListHandler::kHeadingRows && !selected_term_.empty() &&
        selected_term_ != term_)
        Shared().history.Append(
            BrowseNode::HierarchyView(term_, selected_term_, tree_position_, row));
    if (uiCommandBus* bus = Bus())
        bus->NotifyBrowseHistory(1);
    return 0;
}

intptr_t uiTermHierarchyPane::GoToBrowseNode(uiCommand& e) {
    const BrowseNode* at = Shared().history.At(e.Int(1));
    // A missing node or one of another kind is passed on before anything is taken from the
    // history.
    if (!at || at->kind != BrowseNode::Hierarchy)
        return uiCommandBus::kPass;
    std::unique_ptr<BrowseNode> node = Shared().history.TakeAt(e.Int(1));
    if (uiCommandBus* bus = Bus()) {
        bus->ShowTermHierarchyPane(2);
        // value1 is the zero-based tree position and value2 the saved list row. A saved -1, when
        // nothing was selected, makes ShowHierarchy choose the term's own row.
        bus->ShowTermHierarchy(reinterpret_cast<void*>(static_cast<intptr_t>(node->value1)),
                               node->text.c_str(), node->value2);
    }
    return 0;
}
