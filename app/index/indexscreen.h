// The index screen: the button bar, an entry pane where a term is typed, the
// index list that follows the typing (a scrolling list over the session's
// dictionary cursor: record count, occurrence count, term and, when the
// list spans several fields, the term's field), and the records pane of the
// chosen term. A field restriction dialog chooses the fields the list shows;
// selected terms are searched on the search screen, several of them then
// combined. All work arrives as commands of the bus.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/frame/panes.h"
#include "app/frame/recordspane.h"
#include "core/dbfiles/dict.h"
#include "outside/lsth/lhuslist.h"
#include "resources/index_res.h"
#include "resources/search_res.h"

class uiDictionaryCursor;
class uiFieldListHandler;
class uiIndexEntryPane;
class uiIndexListPane;
class uiIndexRecordsPane;
class core_DictionaryWord;
class vxPushButton;
class vxStaticText;

class uiIndexScreen : public uiScreenWindow {
  public:
    uiIndexScreen(vxApp* app, vxWindow* parent);
    ~uiIndexScreen() override;

    uiIndexEntryPane* GetEntryPane() const { return entry_; }
    uiIndexListPane* GetListPane() const { return list_; }
    uiIndexRecordsPane* GetRecordsPane() const { return records_; }

  protected:
    int WinInit(vxEvent& e) override;

  private:
    intptr_t OnHideList(uiCommand& e);
    intptr_t OnFullHeight(uiCommand& e);

    uiButtonBar* bar_ = nullptr;
    uiIndexEntryPane* entry_ = nullptr;
    uiIndexListPane* list_ = nullptr;
    uiIndexRecordsPane* records_ = nullptr;
    int list_hidden_ = 0;
    int list_full_ = 0;
};

// The entry pane: typing repositions the list after 500 ms without a key;
// the run button positions it at once and shows the records.
class uiIndexEntryPane : public uiEditPane {
  public:
    static constexpr int kTemplate = IDD_INDEX_ENTRY_PANE;
    static constexpr int kLabel = IDC_INDEX_RESTRICTION;
    static constexpr int kFieldsButton = IDC_INDEX_FIELDS;
    static constexpr unsigned kTypingPause = 500;

    uiIndexEntryPane(vxApp* app, uiScreenWindow* screen);
    ~uiIndexEntryPane() override;
    int IsTyping() const { return timer_running_; }
    // The restriction's label ("( %s )"; empty: none).
    void SetLabel(const std::string& label);

  protected:
    int WinInit(vxEvent& e) override;
    int EditChange(vxControlEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int Timer(vxEvent& e) override;

  private:
    static constexpr UINT_PTR kTypingTimer = 1;
    std::string EntryText();
    void StopTyping();
    vxStaticText* label_ = nullptr;
    int timer_running_ = 0;
};

// The index list: rows asked of the dictionary cursor one at a time at
// either end; each row keeps a copy of its word's collation key.
class uiIndexListHandler : public lhUSListHandler {
  public:
    static constexpr int kId = IDC_INDEX_LIST;

    uiIndexListHandler(vxApp* app, vxDialogWindow* pane);
    ~uiIndexListHandler() override;

    // Refills the list from the cursor's place (command 79).
    void Refill();
    // Empties the list (total 0).
    void Restart();
    void SetRestriction(const std::string& restriction);
    const std::string& GetRestriction() const { return restriction_; }
    bool RowsCarryFields() const { return rows_carry_fields_; }
    // The term and field of the row.
    void SplitRow(int row, std::string& term, std::string& field);
    // The word of the row, read from the dictionary (status 4 when lost).
    bool FindWord(int row, DictWord_t& word);
    uiDictionaryCursor* Cursor() const;

  protected:
    int GetItemBeforeFirst(lhUSItem& item) override;
    int GetItemAfterLast(lhUSItem& item) override;
    int GetScrollPosition() override;
    prRange GetScrollRange() override;
    int ThumbMoved(int position) override;
    void DeleteAdditionalData(uptr data, int kind) override;

  private:
    bool MakeRow(const DictWord_t& word, lhUSItem& item);
    bool AtBoundary(int row, const std::string& term, const std::string& field);

    unsigned long total_ = 0;
    std::string restriction_;
    bool rows_carry_fields_ = false;
    std::string start_term_, start_field_;
    std::string end_term_, end_field_;
};

class uiIndexListPane : public uiPane, private uiColumnHeader::Owner {
  public:
    static constexpr int kTemplate = IDD_INDEX_LIST_PANE;
    enum Button { kRecords = IDC_INDEX_RECORDS, kSearch = IDC_INDEX_SEARCH };
    // The list's columns: the record count from the list's left edge, the
    // occurrence count and the term under their headers.
    enum Header {
        kOccurrencesHeader = IDC_INDEX_OCCURRENCES_HEADER,
        kTermHeader = IDC_INDEX_TERM_HEADER
    };
    static constexpr int kLayoutPlate = IDC_LAYOUT_PLATE;
    static constexpr unsigned kMostSearched = 30;
    // The question asked before several terms are searched on leaving the
    // screen (its text and its template share the number), and the answer
    // given without asking when fewer are selected.
    static constexpr int kSearchQuestion = IDS_INDEX_SEARCH_QUESTION;
    static constexpr int kFewRowsAnswer = 100;

    uiIndexListPane(vxApp* app, uiIndexScreen* screen);
    ~uiIndexListPane() override;
    uiIndexListHandler* List() const { return list_; }
    int IsResetNeeded() const { return reset_needed_; }
    void UpdateButtons();
    void SetHeight(int height) override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int Resize(vxResizeEvent& e) override;

  private:
    intptr_t OnRefill(uiCommand& e);
    intptr_t OnRecords(uiCommand& e);
    intptr_t OnScreenActivated(uiCommand& e);
    intptr_t OnScreenDeactivated(uiCommand& e);
    intptr_t OnRestriction(uiCommand& e);
    intptr_t OnSession(uiCommand& e);
    intptr_t OnClipboard(uiCommand& e);
    intptr_t OnFocus(uiCommand& e);
    intptr_t OnSearch(uiCommand& e);
    int AskSearchSelected();
    int SearchRows(const std::vector<int>& rows);
    bool QualifyAll();
    static bool NamesKindOneSet(vxApp* app, const std::string& field, const std::string& member);
    void SetTabStops() override;
    void ShowLayoutButtons(bool show);

    uiIndexScreen* screen_;
    uiIndexListHandler* list_ = nullptr;
    vxPushButton* records_ = nullptr;
    vxPushButton* search_ = nullptr;
    vxPushButton* plate_ = nullptr;
    uiBitmapButton* layout_[3] = {};
    // The layout buttons and their plate keep to the pane's right edge.
    uiRightEdgeItems right_kept_;
    int reset_needed_ = 1;
    std::string selection_text_;
    std::string restriction_text_;
    unsigned warned_count_ = 0;
};

// The field restriction dialog: the restriction field list; OK keeps the
// chosen rows as the dictionary's restriction, the list's fields and the
// label. Not interactive, it applies its first row at once.
class uiFieldRestrictionDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_FIELD_RESTRICTION_DIALOG;
    static constexpr int kList = IDC_FIELD_RESTRICTION_LIST;
    static constexpr int kFieldHelp = IDC_FIELD_RESTRICTION_FIELD_HELP;

    uiFieldRestrictionDialog(vxApp* app, vxWindow* parent, const std::string& previous,
                             int interactive);
    ~uiFieldRestrictionDialog() override;
    int GetResult() const { return result_; }
    const std::string& GetSelection() const { return selection_; }
    const std::string& GetLabel() const { return label_; }
    const std::string& GetRestriction() const { return restriction_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;

  private:
    bool Apply();
    void UpdateButtons();
    bool AnyFieldRowSelected();

    std::string previous_;
    int interactive_;
    int result_ = 0;
    uiFieldListHandler* list_ = nullptr;
    vxPushButton* ok_ = nullptr;
    vxPushButton* help_ = nullptr;
    std::string selection_, label_, restriction_;
};

class uiIndexRecordsStatus : public uiRecordsStatus {
  public:
    uiIndexRecordsStatus(uiRecordsPane* pane, tdDevice& device, const tdFont& font)
        : uiRecordsStatus(pane, device, font) {}
    void SetTerm(const std::string& term) { term_ = term; }
    void GetTextAtEnd() override;

  private:
    std::string term_;
};

class uiIndexRecordsPane : public uiRecordsPane {
  public:
    static constexpr int kTemplate = IDD_INDEX_RECORDS_PANE;

    uiIndexRecordsPane(vxApp* app, uiScreenWindow* screen);
    ~uiIndexRecordsPane() override;
    const DictWord_t& GetShownWord() const { return shown_; }

  protected:
    uiRecordsStatus* MakeStatusDisplay(tdDevice& device, const tdFont& font) override;
    void ClearShownRecords() override;

  private:
    intptr_t OnShowWord(uiCommand& e);
    core_DictionaryWord* word_array_ = nullptr;
    DictWord_t shown_{};
};
