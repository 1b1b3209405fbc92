// The term mapping dialogs: the mapping dialog lists the first terms a
// free-text statement mapped to, from which the user searches one term
// after another (through the thesaurus when the session has one) or looks
// at a term's thesaurus detail in the mapped-term dialog.
//
// The find pane keeps the chosen row and the first visible row between
// showings; the dialog reads and writes them through the pointers it gets.
#pragma once

#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/frame/fixedtext.h"
#include "resources/help_contexts.h"
#include "resources/terms_res.h"

class lhListHandler;
class uiTermMapper;
class uiThesaurus;

class uiMappingDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_MAPPING_DIALOG;
    static constexpr unsigned kHelp = HELP_TERM_MAPPING;
    static constexpr int kList = IDC_MAPPING_LIST;
    static constexpr int kDetailButton = IDC_MAPPING_DETAIL;
    static constexpr int kStatementText = IDC_MAPPING_STATEMENT;
    static constexpr int kThesaurusButton = IDC_MAPPING_THESAURUS;

    // Over the mapper's terms; thesaurus: the session's (null: the detail
    // and thesaurus buttons stay disabled). chosen and firstVisible are
    // read and, on a choice, written; *thesaurusFlag becomes 0 now and 1
    // when the thesaurus button chose. The result is 1 when a term was
    // chosen, 0 on Cancel.
    uiMappingDialog(vxApp* app, vxWindow* parent, uiTermMapper& mapper, uiThesaurus* thesaurus,
                    const std::string& statement, int* chosen, int* firstVisible,
                    int* thesaurusFlag);
    ~uiMappingDialog() override;

    lhListHandler* List() const { return list_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;

  private:
    int Selected();
    void Choose();
    void ShowDetail();

    uiTermMapper& mapper_;
    uiThesaurus* thesaurus_;
    std::string statement_;
    int* chosen_;
    int* first_visible_;
    int* thesaurus_flag_;
    lhListHandler* list_ = nullptr;
};

// One mapped term's thesaurus detail: its descriptive fields, or message
// 5804 when the thesaurus does not know the term.
class uiMappedTermDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = IDD_MAPPED_TERM_DIALOG;
    static constexpr unsigned kHelp = HELP_TERM_MAPPING;
    static constexpr int kDisplay = IDC_MAPPED_TERM_DISPLAY;

    // The thesaurus is active while the dialog lives.
    uiMappedTermDialog(vxApp* app, vxWindow* parent, const std::string& term,
                       uiThesaurus& thesaurus);
    ~uiMappedTermDialog() override;

    // The text shown (for tests).
    std::string ShownText() const { return shown_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    std::string term_;
    uiThesaurus& thesaurus_;
    std::string shown_;
    uiFixedTextView view_;
};
