// The list handlers of the list pair on Windows: the chosen list keeps one
// data word per row beside its rows (the number of the source row it came
// from), and small adapters let the pair (app/logic/listpair.h) work on list
// handlers and on the push buttons of a dialog.
#pragma once

#include <windows.h>

#include <vector>

#include "app/logic/listpair.h"
#include "outside/lsth/lhlist.h"

class uiSortedListHandler : public lhListHandler {
  public:
    uiSortedListHandler(vxApp* app, vxDialogWindow* dialog, int id)
        : lhListHandler(app, dialog, id) {}
    ~uiSortedListHandler() override = default;

    // Inserts the row and its data word at the position (-1: the end).
    int InsertRow(int position, const char* text, int type, int second, uptr data);
    // Removes the row and its word; the list's answer.
    int DeleteRow(int position);
    // The data words of all rows, in order.
    void GetItemData(std::vector<uptr>& out) const { out = words_; }
    // Group headers that are last or followed by another header go.
    void RemoveEmptyGroups();
    void ResetRows();

  private:
    std::vector<uptr> words_;
};

// A list handler as the list pair sees it.
class uiHandlerRows : public uiRowList {
  public:
    explicit uiHandlerRows(lhListHandler* list) : list_(list) {}
    int Count() override { return list_->Count(); }
    uiListRow Row(int index) override;
    void Insert(int index, const uiListRow& row) override;
    void Delete(int index) override;
    void Reset() override;
    std::vector<int> Selected() override { return list_->GetSelections(); }
    void SetRedraw(bool on) override;

  private:
    lhListHandler* list_;
};

// A push button of a dialog, by id.
class uiDialogButton : public uiPairButton {
  public:
    uiDialogButton(HWND dialog, int id) : dialog_(dialog), id_(id) {}
    int Id() override { return id_; }
    void Enable(bool on) override;

  private:
    HWND dialog_;
    int id_;
};
