// The list pair: the controller behind the dialogs in which the user builds
// a list by moving rows from a source list into a chosen list (database
// selection, a term dialog, an output options dialog). The chosen list is
// kept in the order of the source list without duplicates (each chosen
// row's data word is the number of the source row it came from), group rows
// are expanded into their members, removing rows also removes groups left
// empty, and the buttons follow the two selections.
//
// Win32-free: the lists and the buttons are reached through uiRowList and
// uiPairButton (list handlers and push buttons on Windows, fakes in tests).
#pragma once

#include <string>
#include <vector>

#include "core/runtime/kvtypes.h"

// A row of a list handler: type byte (2: a group header), second byte (the
// indent), text and data word.
struct uiListRow {
    int type = 0;
    int second = 0;
    std::string text;
    uptr data = 0;
};

constexpr int kRowGroupHeader = 2;

// A list as the pair uses it.
class uiRowList {
  public:
    virtual ~uiRowList() = default;
    virtual int Count() = 0;
    virtual uiListRow Row(int index) = 0;
    // Inserts before index (-1: at the end).
    virtual void Insert(int index, const uiListRow& row) = 0;
    virtual void Delete(int index) = 0;
    virtual void Reset() = 0;
    // The selected rows, ascending.
    virtual std::vector<int> Selected() = 0;
    virtual void SetRedraw(bool on) = 0;
};

// A push button of the pair's dialog.
class uiPairButton {
  public:
    virtual ~uiPairButton() = default;
    virtual int Id() = 0;
    virtual void Enable(bool on) = 0;
};

// What ClassifyItem answers of a source row.
enum uiRowClass {
    kRowAddable = 1,    // the row itself can be chosen
    kRowGroup = 2,      // a group: its members are chosen instead
    kRowExpandable = 4  // the expand button acts on it
};

class uiListPair {
  public:
    // The buttons may be null (a dialog without them); none is owned.
    uiListPair(uiRowList* source, uiRowList* chosen, uiPairButton* add, uiPairButton* remove,
               uiPairButton* expand, uiPairButton* accept, uiPairButton* clear);
    virtual ~uiListPair() = default;
    uiListPair(const uiListPair&) = delete;
    uiListPair& operator=(const uiListPair&) = delete;

    // ---- the operations a dialog may replace, in slot order -------------------
    // The expand button on a source row; nothing by default.
    virtual void ExpandHook(int sourceRow);
    // Adds the selected source rows.
    virtual void AddSelected();
    // A double click in a list (by control id): the source adds, the chosen
    // list removes. 1 when the list was one of the pair's.
    virtual int ListDblClk(int listId, int sourceId, int chosenId);
    // A selection change in either list updates the buttons; 1 when it was
    // one of the pair's lists.
    virtual int ListSel(int listId, int sourceId, int chosenId);
    // The add, remove, expand and clear buttons; 1 when the id was one of them.
    virtual int Button(int id);
    // Writes the rows that a group row stands for; answers how many. The
    // default writes the row itself.
    virtual int ExpandItem(int sourceRow, std::vector<int>& out);
    // The uiRowClass bits of a source row: by default the low 16 bits of
    // its data word.
    virtual int ClassifyItem(int sourceRow);

    // Adds rows of the source list (groups expanded, rows already chosen
    // skipped) at their places in source order; with reset the chosen list
    // is emptied first.
    void AddItems(const std::vector<int>& rows, bool reset);
    // Deletes the selected chosen rows that are not group headers, then the
    // groups left empty.
    void RemoveSelected();
    void Clear();
    void ExpandSelected();
    void UpdateButtons();

    // From the last row to the first: a group header that is the last row or
    // is followed by another header goes.
    static void RemoveEmptyGroups(uiRowList& list);

  private:
    uiRowList* source_;
    uiRowList* chosen_;
    uiPairButton* add_;
    uiPairButton* remove_;
    uiPairButton* expand_;
    uiPairButton* accept_;
    uiPairButton* clear_;
};
