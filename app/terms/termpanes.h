// The term screen's three term panes and what they share (uiTermPane): the
// selection-mode radios (the term alone, every level below it, one tree
// position), the buttons that open the selected term's detail, add it to
// the selected terms, go back in the browse history, open the
// selected-terms dialog and search, and the commands of the selected terms
// and the browse history. Every pane registers the shared commands; a pane
// that is not the screen's current one passes them on unless they are
// forced, so the shown pane answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/logic/selectedterms.h"
#include "app/logic/thesaurus.h"
#include "app/terms/termscreen.h"
#include "outside/lsth/lhkslist.h"
#include "outside/lsth/lhlist.h"
#include "outside/lsth/lhuslist.h"
#include "resources/help_contexts.h"
#include "resources/terms_res.h"

class tdFont;
class tdWinDisplayControl;
class uiTermTextDisplay;

class uiTermPane : public uiPane {
  public:
    enum Control {
        kList = IDC_TERMS_LIST,
        kDetailButton = IDC_TERMS_DETAIL,
        kBackButton = IDC_TERMS_BACK,
        kAloneRadio = IDC_TERMS_ALONE,
        kAllRadio = IDC_TERMS_ALL,
        kLevelText = IDC_TERMS_LEVEL_TEXT,
        kLevelsRadio = IDC_TERMS_LEVELS,
        kPositionText = IDC_TERMS_POSITION_TEXT,
        kSearchButton = IDC_TERMS_SEARCH,
        kAddButton = IDC_TERMS_ADD,
        kSelectedButton = IDC_TERMS_SELECTED,
    };

    uiTermPane(vxApp* app, uiTermScreen* screen, int templateId, unsigned helpId);
    ~uiTermPane() override;

    // Whether the pane is the screen's current term pane.
    bool IsShown() const;
    // The text of the pane's selected term; false when none is selected.
    virtual bool GetSelectedTermText(std::string& text) = 0;
    // The pane's current term (null when none); the caller owns it.
    virtual std::unique_ptr<uiThesaurusTerm> MakeCurrentTerm() = 0;
    // The list's selection changed (or the selected terms were emptied):
    // the pane follows it.
    virtual void SelectionChanged() = 0;
    const uiSelectionMode& Mode() const { return mode_; }
    int LevelChoice() const { return level_choice_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    // The list, and the detail pane's text display under it, take the pane's
    // width and what the buttons above them leave of its height.
    int Resize(vxResizeEvent& e) override;

    // The shared commands (handlers are virtual so that a pane can replace one).
    virtual intptr_t ClearBrowseHistory(uiCommand& e);
    virtual intptr_t AddSelectedTerm(uiCommand& e);
    virtual intptr_t ShowSelectedTermsDialog(uiCommand& e);
    virtual intptr_t ChooseSubheadings(uiCommand& e);
    virtual intptr_t SearchSelectedTerms(uiCommand& e);
    virtual intptr_t ClearSelectedTerms(uiCommand& e);
    virtual intptr_t SelectedTermsChanged(uiCommand& e);
    virtual intptr_t BrowseHistoryChanged(uiCommand& e);
    virtual intptr_t ShowBrowseHistoryDialog(uiCommand& e);
    virtual intptr_t BrowseBack(uiCommand& e);
    virtual intptr_t ScreenShown(uiCommand& e);
    virtual intptr_t ScreenLeft(uiCommand& e);
    virtual intptr_t AskSelectedTerms(uiCommand& e);
    virtual intptr_t SetSelectionMode(uiCommand& e);
    virtual intptr_t StashSelectedTerms(uiCommand& e);
    // Command 77 (the view recorded), 125 (a recorded view shown again)
    // and 122 (the clipboard's control) of each pane.
    virtual intptr_t SaveView(uiCommand& e) = 0;
    virtual intptr_t GoToBrowseNode(uiCommand& e) = 0;
    virtual intptr_t ClipboardTarget(uiCommand& e);

    // 1 disables the detail and add buttons and, while nothing is
    // selected, the search button; 0 enables them.
    void DisableTermButtons(int disable);
    virtual void SetModeRadio(int id);
    void HideModeControls();
    void ShowModeControls();
    void EnableItem(int id, bool on);
    void ShowItem(int id, bool on);
    void SetItemText(int id, const std::string& text);
    // The thesaurus the panes work on (the session's when none was set).
    uiThesaurus* Thesaurus();
    uiTermShared& Shared();
    uiTermScreen* Screen() const { return screen_; }
    std::string LibraryText(int number);
    void AnnounceStates();
    bool HiddenAndNotForced(const uiCommand& e, int forceWord) const;

    uiTermScreen* screen_;
    uiSelectionMode mode_;
    int mode_radio_ = kAloneRadio;
    int level_choice_ = -1;
    int has_tree_file_ = 0;
    int thesaurus_kind_ = 0;
    int browsing_back_ = 0;
    std::unique_ptr<uiSubheadingList> subheading_list_;

  private:
    void AddCurrentTerm(int force);
    void RunSearch();

    // A control the pane stretches, where the template puts it.
    struct StretchedItem {
        int id;
        RECT place;
    };
    void NoteStretchedItems();
    void StretchItems();
    std::vector<StretchedItem> stretched_;
    int template_bottom_ = 0;  // the template's client height
};

// ---- the term list --------------------------------------------------------------------------

// The permuted list: each word row followed by the terms holding the word
// (an entry term with " see " and its heading), loaded a row at a time at
// either end.
class uiTermListHandler : public lhUSListHandler {
  public:
    enum RowKind { kWordRow = 1, kEntryRow = 2 };

    uiTermListHandler(vxApp* app, vxDialogWindow* pane);
    ~uiTermListHandler() override;

    // Positioned on the word with the entry index to start from: the next
    // fill starts there (entry start - 4 when 4 or more, else the word row).
    void Position(uiThesaurus* thesaurus, const std::string& word, int start);
    void Empty();
    // The permuted list was moved by someone else: the next row asked
    // positions it again.
    void ForgetPosition() { positioned_word_.clear(); }
    int StartPosition() const { return start_; }
    // The word a row stands under (a word row: its own text).
    std::string WordOfRow(int row);
    int KindOfRow(int row);
    int EntryOfRow(int row);

  protected:
    int GetItemBeforeFirst(lhUSItem& item) override;
    int GetItemAfterLast(lhUSItem& item) override;
    int GetScrollPosition() override;
    prRange GetScrollRange() override;
    int ThumbMoved(int position) override;
    void DeleteAdditionalData(uptr data, int kind) override;

  private:
    bool PositionOn(const std::string& word);
    bool EntryRow(int index, lhUSItem& item);
    void WordRow(lhUSItem& item);

    uiThesaurus* thesaurus_ = nullptr;
    int state_ = 0;  // 0 empty, 1 positioned, 2 loaded
    std::string top_word_;
    int start_ = 0;
    std::string positioned_word_;
    std::string see_;
};

class uiTermListPane : public uiTermPane {
  public:
    static constexpr int kTemplate = IDD_TERM_LIST_PANE;
    static constexpr unsigned kHelp = HELP_TERM_LIST;
    static constexpr unsigned kFromEntry = uiCommandBus::kTermListFromEntry;

    uiTermListPane(vxApp* app, uiTermScreen* screen);
    ~uiTermListPane() override;

    uiTermListHandler* List() const { return list_; }
    // Empties the list, disables the term buttons and checks the alone radio.
    void Reset();
    bool GetSelectedTermText(std::string& text) override;
    std::unique_ptr<uiThesaurusTerm> MakeCurrentTerm() override;
    void SelectionChanged() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    intptr_t SelectedTermsChanged(uiCommand& e) override;
    intptr_t SaveView(uiCommand& e) override;
    intptr_t GoToBrowseNode(uiCommand& e) override;

  private:
    intptr_t ShowTermList(uiCommand& e);
    intptr_t Refresh(uiCommand& e);
    void ShowDetail();

    uiTermListHandler* list_ = nullptr;
    std::string selected_word_;
    int selected_entry_ = 0;
};

// ---- the term detail -----------------------------------------------------------------------

class uiTermDetailPane : public uiTermPane {
  public:
    static constexpr int kTemplate = IDD_TERM_DETAIL_PANE;
    static constexpr unsigned kHelp = HELP_TERM_DETAIL;
    static constexpr int kDisplay = IDC_TERMS_DETAIL_DISPLAY;
    // Row kinds (the low half of a row's data; the tree position above).
    enum RowKind {
        kBlankRow = 0,
        kCaptionRow = 1,
        kTopRow = 2,
        kTopWithNarrowers = 3,
        kBroaderRow = 4,
        kTermRow = 5,
        kTermWithNarrowers = 6,
        kNarrowerRow = 7,
    };

    uiTermDetailPane(vxApp* app, uiTermScreen* screen);
    ~uiTermDetailPane() override;

    lhListHandler* List() const { return list_; }
    int TreeListingFilled() const { return tree_listing_filled_; }
    const std::string& ShownText() const { return shown_text_; }
    bool GetSelectedTermText(std::string& text) override;
    std::unique_ptr<uiThesaurusTerm> MakeCurrentTerm() override;
    void SelectionChanged() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    intptr_t SetSelectionMode(uiCommand& e) override;
    intptr_t SaveView(uiCommand& e) override;
    intptr_t GoToBrowseNode(uiCommand& e) override;
    intptr_t ClipboardTarget(uiCommand& e) override;

    virtual void FillList(int refresh);
    void LoadText();
    // The row's term, cut before a " (+" ending.
    std::string RowTerm(int row);
    void AddRow(int indent, const std::string& text, uptr data);
    std::string PositionCaption(unsigned position);
    void FinishFill(int selectRow);

    std::unique_ptr<uiThesaurusTerm> term_;
    std::string selected_term_;
    std::string shown_text_;
    int any_narrowers_ = 0;
    int position_has_narrowers_ = 0;
    int hierarchy_shown_ = 0;
    int tree_listing_filled_ = 0;
    int restoring_ = 0;
    int restore_level_ = 1, restore_first_ = 0, restore_selected_ = -1;
    int buttons_locked_ = 0;
    lhListHandler* list_ = nullptr;

  private:
    intptr_t ShowTermDetail(uiCommand& e);
    intptr_t ShowHierarchyOfTerm(uiCommand& e);
    intptr_t ResetPane(uiCommand& e);
    intptr_t ColoursChanged(uiCommand& e);
    void OpenSelected();
    void SetLevelChoice(int level);

    tdWinDisplayControl* display_control_ = nullptr;
    uiTermTextDisplay* display_ = nullptr;
    std::unique_ptr<tdFont> font_;
};

// A thesaurus without a tree file: the term with its plain broader and
// narrower terms.
class uiFlatTermDetailPane : public uiTermDetailPane {
  public:
    uiFlatTermDetailPane(vxApp* app, uiTermScreen* screen);
    std::unique_ptr<uiThesaurusTerm> MakeCurrentTerm() override;
    void SelectionChanged() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    void FillList(int refresh) override;
};

// ---- the hierarchy -------------------------------------------------------------------------

class uiTermHierarchyPane;

// The tree's rows asked by index: four heading rows, then the tree's
// entries indented by level.
class uiHierarchyListHandler : public lhKSListHandler {
  public:
    static constexpr int kHeadingRows = 4;
    static constexpr uptr kHeadingData = 0xFFFF;
    static constexpr uptr kTermData = 0x10000;

    uiHierarchyListHandler(vxApp* app, uiTermHierarchyPane* pane);
    void GetRowText(unsigned row, char* buffer, unsigned size, uptr a, uptr b, uptr c) override;
    // The row's text and data (the prefix length above kTermData, or
    // kHeadingData).
    std::string RowText(unsigned row, uptr* data = nullptr);
    void SetSource(uiTreeEntry* entry, const std::string& caption);

  private:
    bool Entry(unsigned index, std::string& term, int& level);

    uiTermHierarchyPane* pane_;
    uiTreeEntry* entry_ = nullptr;
    std::string headings_[kHeadingRows];
    int last_index_ = -1;
};

class uiTermHierarchyPane : public uiTermPane {
  public:
    static constexpr int kTemplate = IDD_TERM_HIERARCHY_PANE;
    static constexpr unsigned kHelp = HELP_TERM_HIERARCHY;

    uiTermHierarchyPane(vxApp* app, uiTermScreen* screen);
    ~uiTermHierarchyPane() override;

    uiHierarchyListHandler* List() const { return list_; }
    bool GetSelectedTermText(std::string& text) override;
    std::unique_ptr<uiThesaurusTerm> MakeCurrentTerm() override;
    void SelectionChanged() override;
    std::string LibraryString(int number) { return LibraryText(number); }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    void SetModeRadio(int id) override;
    intptr_t SaveView(uiCommand& e) override;
    intptr_t GoToBrowseNode(uiCommand& e) override;

  private:
    intptr_t ShowHierarchy(uiCommand& e);
    intptr_t Refresh(uiCommand& e);
    void OpenSelected();
    int SelectedRow();

    uiHierarchyListHandler* list_ = nullptr;
    std::string term_;
    std::string selected_term_;
    std::unique_ptr<uiThesaurusTerm> term_object_;
    int tree_position_ = 0;
};
