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
#pragma once

#include "VXBASE/VXDIALOG.h"

class BrowseHistory;
class lhListHandler;
class uiDatabaseSession;

class uiThesaurusDatabaseDialog : public vxDialogWindow {
  public:
    static constexpr int kTemplate = 8977;
    static constexpr int kList = 6270;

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
    static constexpr int kTemplate = 8978;
    static constexpr unsigned kHelpId = 1000;
    static constexpr int kList = 6271;
    // Resource strings after a node's text: list, detail, hierarchy views.
    static constexpr int kTextListView = 6205;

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
