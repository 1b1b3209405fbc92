// Dialogs of thesaurus work that the term screen and the main window run.
//
// uiThesaurusDatabaseDialog: which member database's thesaurus the session
// uses (the main window's command 73): one row per thesaurus member (its
// title); OK, enabled once a row is chosen, or a double click makes the
// chosen member's thesaurus current.
//
// uiBrowseHistoryDialog: the term screen's browse history, newest view
// first (each with the text of its kind); OK, enabled once a row is
// chosen, or a double click answers 1 and ChosenIndex names the node.
//
// uiSelectedTermsDialog: the selected terms to look over, remove from or
// search (templates 8964, and 8965 with the chosen subheadings of the
// selected row beside them); OK or search writes the rows back into the
// list when a row was removed or edited, Cancel leaves the list as it was.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VXBASE/VXDIALOG.h"
#include "app/frame/fixedtext.h"
#include "app/logic/selectedterms.h"
#include "core/runtime/kvtypes.h"
#include "resources/help_contexts.h"
#include "resources/terms_res.h"

class BrowseHistory;
class lhListHandler;
class uiDatabaseSession;
class uiDialogButton;
class uiHandlerRows;
class uiListPair;
class uiSortedListHandler;
class uiSubheadingList;

class uiThesaurusDatabaseDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_THESAURUS_DATABASE_DIALOG;
    static constexpr int kList = IDC_TERMS_THESAURUS_LIST;

    uiThesaurusDatabaseDialog(vxApp* app, vxWindow* parent, uiDatabaseSession* session);
    ~uiThesaurusDatabaseDialog() override;

    lhListHandler* List() const { return list_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;

  private:
    void Choose();
    void UpdateOk();

    uiDatabaseSession* session_;
    lhListHandler* list_ = nullptr;
};

class uiBrowseHistoryDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_BROWSE_HISTORY_DIALOG;
    static constexpr unsigned kHelpId = HELP_BROWSE_HISTORY;
    static constexpr int kList = IDC_TERMS_HISTORY_LIST;
    // Resource strings after a node's text: list, detail, hierarchy views.
    static constexpr int kTextListView = IDS_TERMS_LIST_VIEW;
    static constexpr int kTextDetailView = IDS_TERMS_DETAIL_VIEW;
    static constexpr int kTextHierarchyView = IDS_TERMS_HIERARCHY_VIEW;

    uiBrowseHistoryDialog(vxApp* app, vxWindow* parent, const BrowseHistory& history);
    ~uiBrowseHistoryDialog() override;

    // After OK: the chosen node's index (-1 when none).
    int ChosenIndex() const;
    lhListHandler* List() const { return list_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;

  private:
    const BrowseHistory& history_;
    lhListHandler* list_ = nullptr;
    int row_ = -1;
};

class uiSelectedTermsDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_SELECTED_TERMS_DIALOG;
    static constexpr unsigned kHelpId = HELP_SELECTED_TERMS;
    static constexpr int kSubheadingTemplate = IDD_SELECTED_TERMS_SUBHEADING_DIALOG;
    static constexpr unsigned kSubheadingHelpId = HELP_SELECTED_SUBHEADINGS;
    static constexpr int kList = IDC_TERMS_SELECTED_LIST;
    static constexpr int kRemove = IDC_TERMS_SELECTED_REMOVE;
    static constexpr int kSearch = IDC_TERMS_SELECTED_SEARCH;
    static constexpr int kSubheadings = IDC_TERMS_SELECTED_SUBHEADINGS;
    static constexpr int kEditSubheadings = IDC_TERMS_SELECTED_EDIT;

    // Over the program's list; searchArgument 0 disables the search button,
    // which runs onSearch after the write-back (the caller leaves the term
    // screen). editSubheadings (may be empty) asks for a row's subheadings
    // again (term text, current choices, explode): no answer keeps them.
    using EditSubheadings = std::function<std::optional<std::vector<uiSubheadingChoice>>(
        const std::string&, const std::vector<uiSubheadingChoice>&, int)>;
    uiSelectedTermsDialog(vxApp* app, vxWindow* parent, int templateId, uiSelectedTerms& list,
                          int searchArgument, bool hasTreeFile, std::function<void()> onSearch,
                          EditSubheadings editSubheadings = {});
    ~uiSelectedTermsDialog() override;

    lhListHandler* List() const { return list_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;

  private:
    bool WithSubheadings() const { return templateId_ == kSubheadingTemplate; }
    void RemoveSelected();
    void WriteBack();
    void ShowChoices();
    void EditChoices();
    std::string RowText(int row);

    int templateId_;
    uiSelectedTerms& terms_;
    int searchArgument_;
    bool hasTreeFile_;
    std::function<void()> onSearch_;
    EditSubheadings editSubheadings_;
    uiSelectedTermRowTexts texts_;
    std::string noneChoiceText_;
    std::vector<uiSelectedTerm> rows_;  // beside the list's rows, in order
    lhListHandler* list_ = nullptr;
    lhListHandler* choices_ = nullptr;
    bool changed_ = false;
};

// uiSubheadingDialog (8967): the subheadings to combine with a term. The
// source list offers "all" (a group of every row below it), "none" and the
// term's own subheadings (code - text); the chosen list starts with the
// preselected choices; OK, enabled while something is chosen, answers them
// in code order (the none marker first).
//
// The two-part form (8968, for a thesaurus with two subheading groups) has
// a second pair of lists for the flagged group with its own "all" and
// "none" rows; OK needs a choice in both, and answers the first group's
// choices followed by the second's. The text buttons show the scope note of
// the one subheading row selected (uiSubheadingTextDialog).
class uiSubheadingDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_SUBHEADING_DIALOG;
    static constexpr unsigned kHelpId = HELP_SUBHEADINGS;
    static constexpr int kTwoPartTemplate = IDD_TWO_PART_DIALOG;
    static constexpr unsigned kTwoPartHelpId = HELP_TERMS_TWO_PART;
    static constexpr int kSource = IDC_TERMS_SUB_SOURCE;
    static constexpr int kChosen = IDC_TERMS_SUB_CHOSEN;
    static constexpr int kAdd = IDC_TERMS_SUB_ADD;
    static constexpr int kRemove = IDC_TERMS_SUB_REMOVE;
    static constexpr int kExpand = IDC_TERMS_SUB_TEXT;
    static constexpr int kClear = IDC_TERMS_SUB_CLEAR;
    static constexpr int kTermText = IDC_TERMS_SUB_TERM;
    // The second group's lists and buttons.
    static constexpr int kSecondSource = IDC_TERMS_SUB2_SOURCE;
    static constexpr int kSecondChosen = IDC_TERMS_SUB2_CHOSEN;
    static constexpr int kSecondAdd = IDC_TERMS_SUB2_ADD;
    static constexpr int kSecondRemove = IDC_TERMS_SUB2_REMOVE;
    static constexpr int kSecondExpand = IDC_TERMS_SUB2_TEXT;
    static constexpr int kSecondClear = IDC_TERMS_SUB2_CLEAR;

    uiSubheadingDialog(vxApp* app, vxWindow* parent, const std::vector<uiSubheadingChoice>* preset,
                       const std::string& term, const uiSubheadingList& list,
                       int templateId = kTemplate);
    ~uiSubheadingDialog() override;

    // After OK: the choices.
    const std::vector<uiSubheadingChoice>& ChosenChoices() const { return chosen_choices_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;

  private:
    // One group's source and chosen lists with their pair.
    struct Part {
        int sourceId = 0, chosenId = 0;
        lhListHandler* source = nullptr;
        uiSortedListHandler* chosen = nullptr;
        std::unique_ptr<uiHandlerRows> sourceRows, chosenRows;
        std::unique_ptr<uiDialogButton> add, remove, expand, clear;
        std::unique_ptr<uiListPair> pair;
    };
    bool TwoParts() const { return template_id_ == kTwoPartTemplate; }
    bool MakePart(Part& part, const int ids[6], uptr allData, bool acceptsOk);
    void ShowSubheadingText(uptr rowData);
    void FillPart(Part& part, uptr allData, uptr noneData, bool flagged, bool firstPart);
    void Choices(Part& part, std::vector<uiSubheadingChoice>& out);
    void UpdateOk();
    bool AnyChosen();
    void Confirm();

    int template_id_;
    std::vector<uiSubheadingChoice> preset_;
    std::string term_;
    const uiSubheadingList& list_;
    Part parts_[2];
    std::unique_ptr<uiDialogButton> ok_;
    std::vector<uiSubheadingChoice> chosen_choices_;
};

// uiSubheadingTextDialog (8976): one subheading's scope note under its
// text; any button ends it.
class uiSubheadingTextDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_SUBHEADING_TEXT_DIALOG;
    static constexpr int kTitle = IDC_TERMS_SCOPE_TITLE;
    static constexpr int kDisplay = IDC_TERMS_SCOPE_DISPLAY;
    static constexpr int kFont = IDF_TERMS_DIALOG;

    uiSubheadingTextDialog(vxApp* app, vxWindow* parent, const std::string& title,
                           const std::string& text);
    ~uiSubheadingTextDialog() override;

    const std::string& Text() const { return text_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    std::string title_;
    std::string text_;
    uiFixedTextView view_;
};
