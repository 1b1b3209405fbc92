// Dialogs of thesaurus work that the term screen and the main window run.
//
// uiThesaurusDatabaseDialog: which member database's thesaurus the session
// uses (the main window's command 73): one row per thesaurus member (its
// title); OK, enabled once a row is chosen, or a double click makes the
// chosen member's thesaurus current.
#pragma once

#include "VXBASE/VXDIALOG.h"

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
