// The field lists of the program's dialogs: the rows of uiFieldListModel
// (the session's fields and field sets, grouped by member database, with
// their indents and member lists) shown by a list handler of the dialog.
// One class serves every dialog; the kind says which fields it admits
// (showing, printing, downloading, sorting, field selection, field search,
// index restriction).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/logic/fieldlist.h"
#include "outside/lsth/lhlist.h"

class uiDatabaseSession;

// What the field lists read of an open database session.
class uiSessionFieldSource : public uiFieldListSource {
  public:
    uiSessionFieldSource(vxApp* app, uiDatabaseSession* session);
    FieldTableObject_t* SessionTable() override;
    unsigned MemberCount() override;
    FieldTableObject_t* MemberTable(unsigned member) override;
    std::string MemberName(unsigned member) override;
    std::string MemberTitle(unsigned member) override;
    long SessionInfoNumber(const char* tag) override;
    std::string Text(int number) override;

  private:
    vxApp* app_;
    uiDatabaseSession* session_;
};

class uiFieldListHandler : public lhListHandler {
  public:
    // The list box id of the dialog; the session whose fields it lists
    // (null: the list stays empty).
    uiFieldListHandler(vxApp* app, vxDialogWindow* dialog, int id, uiDatabaseSession* session,
                       uiFieldListKind kind);
    ~uiFieldListHandler() override;

    // Fills the list from the session as it is now (the control exists).
    void Fill();

    // The names of the selected rows (see uiFieldListModel::GetSelectionText);
    // "" without a selection.
    std::string GetSelectionText(int mode);
    std::string GetLabel();
    // Selects the rows the comma list names (the others deselected); answers
    // how many were selected.
    int SelectFromText(const char* text);
    // Shows the help of the field on the row (message 5803 when it has none).
    void ShowFieldHelp(int row);

    uiFieldListModel* Model() const { return model_.get(); }
    uiDatabaseSession* Session() const { return session_; }

  private:
    std::vector<unsigned> Selected();

    uiDatabaseSession* session_;
    std::unique_ptr<uiSessionFieldSource> source_;
    std::unique_ptr<uiFieldListModel> model_;
};
