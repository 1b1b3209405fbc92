// A list handler: the rows of a list box of a dialog, each a kind byte, an
// indent byte, a text and a data word, kept by the handler and drawn by it
// (the list box of the template is owner-drawn with fixed rows and keeps no
// strings). Group header rows (kind 2) are drawn in bold; a row's text
// starts at the position of its indent level and its tabs stop at the tab
// stops. Selections follow the list box's style (single or multiple).
#pragma once

#include <string>
#include <vector>

#include "VXBASE/VXCTLLST.h"
#include "core/runtime/kvtypes.h"

class lhListHandler : public vxListBox {
  public:
    // The kind of a group header row.
    static constexpr int kGroupHeader = 2;

    // The list box item id of the dialog (bound when the dialog creates it).
    lhListHandler(vxApp* app, vxDialogWindow* dialog, int id);
    // A list box of its own in the parent window (the caller's style bits).
    lhListHandler(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    ~lhListHandler() override;

    // Appends a row; answers its index (-1 when the list box refused it).
    int AddString(int kind, int indent, const char* text, uptr data);
    // Inserts a row before index (-1: at the end); answers its index.
    int InsertString(int index, int kind, int indent, const char* text, uptr data);
    // Copies at most size - 1 characters of the row's text and a terminator;
    // the kind and indent bytes when asked. Answers the length copied, or -1
    // for no such row (the buffer empty).
    int GetString(int index, char* buffer, unsigned size, int* kind = nullptr,
                  int* indent = nullptr);
    uptr GetData(int index);
    // Answers the rows left, or -1 for no such row.
    int DeleteString(int index);
    void Reset();
    int Count() const { return static_cast<int>(rows_.size()); }

    // Pixel positions of the indent levels (level n at positions[n]; beyond
    // the last, 16 pixels further per level) and of the tab stops.
    void SetIndentPositions(const std::vector<int>& positions) { indents_ = positions; }
    void SetTabStops(const std::vector<int>& positions) { tabs_ = positions; }
    // The first row after start (-1: from the first) whose text begins with
    // the prefix, case folded by the core's tables, wrapping round; -1 when
    // none.
    int FindPrefix(int start, const char* prefix);

    // The selected rows, ascending (none: empty).
    std::vector<int> GetSelections();
    // Selects or deselects a row (a single-selection list moves its one
    // selection).
    void Select(int index, bool on);
    void ClearSelections();
    // Clears every selection, then selects the count rows.
    virtual void SetSelEntries(int count, const int* indexes);

    int GetFirstVisible() { return vxListBox::GetFirstVisible(); }
    void SetFirstVisible(int index) { vxListBox::SetFirstVisible(index); }
    void RedrawOff() { vxListBox::RedrawOff(); }
    void RedrawOn();

  protected:
    void ODADrawEntire(DRAWITEMSTRUCT* d) override;
    void ODASelect(DRAWITEMSTRUCT* d) override { ODADrawEntire(d); }
    void ODAFocus(DRAWITEMSTRUCT* d) override;

  private:
    struct Row {
        unsigned char kind;
        unsigned char indent;
        std::string text;
        uptr data;
    };
    bool MultipleSelection();
    int IndentX(int level) const;
    HFONT BoldFont();

    std::vector<Row> rows_;
    std::vector<int> indents_;
    std::vector<int> tabs_;
    HFONT bold_ = nullptr;
};
