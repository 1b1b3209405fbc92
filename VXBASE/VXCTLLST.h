// The list kinds of control: list boxes (single, multiple, extended and
// multi-column selection), combo boxes with a wrapper for their edit part,
// drop-down lists, scroll-bar controls and the objects that stand for a
// window's own horizontal and vertical scroll bars. Each operation is one
// message to the control.
#pragma once

#include "VXBASE/VXCONTRL.h"

class vxListBox : public vxTextControl {
  public:
    vxListBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxListBox(vxApp* app, vxDialogWindow* dialog, int id);
    const char* GetClassNameA() override { return "ListBox"; }

    int AddString(const char* text);
    int DeleteString(int index);
    int InsertString(int index, const char* text);
    int IsSel(int index);
    int SetSel(int index);
    int GetSel();
    // Copies at most size - 1 characters of the item and a terminator;
    // answers the length copied, or LB_ERR (the buffer empty) for no item.
    int GetString(int index, char* buffer, unsigned size);
    // GetString of the selected item (LB_ERR when none is selected).
    int GetSelString(char* buffer, unsigned size);
    int GetStringLen(int index);
    int GetCount();
    // The first item after start that begins with the text.
    int FindString(int start, const char* text);
    int SelectString(int start, const char* text);
    int GetFirstVisible();
    int SetFirstVisible(int index);
    void RedrawOff();
    void RedrawOn();
    ULONG_PTR GetItemData(int index);
    int SetItemData(int index, ULONG_PTR data);
};

class vxMultiListBox : public vxListBox {
  public:
    vxMultiListBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxMultiListBox(vxApp* app, vxDialogWindow* dialog, int id);
    int GetSelCount();
    // Stores at most max selected indexes; answers how many were stored.
    int GetSelEntries(int max, int* out);
    // Clears every selection, then selects the count indexes.
    void SetSelEntries(int count, const int* indexes);
};

class vxEMultiListBox : public vxMultiListBox {
  public:
    vxEMultiListBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxEMultiListBox(vxApp* app, vxDialogWindow* dialog, int id);
};

class vxMColListBox : public vxEMultiListBox {
  public:
    vxMColListBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxMColListBox(vxApp* app, vxDialogWindow* dialog, int id);
};

class vxComboBoxEdit;

class vxComboBox : public vxTextControl {
  public:
    vxComboBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxComboBox(vxApp* app, vxDialogWindow* dialog, int id);
    // Creates or binds the combo, and the wrapper of its edit part when it has
    // one (simple and drop-down combos), before WinInit runs.
    int Create() override;
    const char* GetClassNameA() override { return "ComboBox"; }
    // The wrapper of the edit part; null when the combo has none.
    vxComboBoxEdit* GetEdit() const { return edit_; }

    int AddString(const char* text);
    int DeleteString(int index);
    int InsertString(int index, const char* text);
    int SetSel(int index);
    int GetSel();
    int GetString(int index, char* buffer, unsigned size);
    int GetSelString(char* buffer, unsigned size);
    int GetStringLen(int index);
    int GetCount();
    int FindString(int start, const char* text);
    int SelectString(int start, const char* text);
    void RedrawOff();
    void RedrawOn();
    ULONG_PTR GetItemData(int index);
    int SetItemData(int index, ULONG_PTR data);

  protected:
    // Help for either part is the combo's help.
    int ControlHelp(vxControl* control) override;
    int DeleteItem(vxDeleteItemEvent&) override { return 1; }

  private:
    vxComboBoxEdit* edit_ = nullptr;
};

class vxDropDownList : public vxComboBox {
  public:
    vxDropDownList(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxDropDownList(vxApp* app, vxDialogWindow* dialog, int id);
};

// The edit part of a combo box, so that help asked on it reaches the combo.
// The window is the combo's: the wrapper lets go of it without destroying it.
class vxComboBoxEdit : public vxSingleLineEdit {
  public:
    vxComboBoxEdit(vxApp* app, vxComboBox* combo);
    ~vxComboBoxEdit() override;
    int Create() override;
};

class vxScrollBar : public vxControl {
  public:
    // The bar kinds.
    static constexpr int kWindowHorz = SB_HORZ;
    static constexpr int kWindowVert = SB_VERT;
    static constexpr int kControl = SB_CTL;

    vxScrollBar(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxScrollBar(vxApp* app, vxDialogWindow* dialog, int id);
    ~vxScrollBar() override;
    int Create() override;
    const char* GetClassNameA() override { return "ScrollBar"; }
    void Show() override;
    void Hide() override;
    int GetKind() const { return kind_; }

    int GetThumbPos();
    void SetThumbPos(int position, int redraw = 1);
    prRange GetRange();
    void SetRange(prRange range, int redraw = 1);
    int GetScrollInformation(SCROLLINFO* info);
    int SetScrollInformation(SCROLLINFO* info, int redraw = 1);

  protected:
    // A bar of the window's own (kind SB_HORZ or SB_VERT).
    vxScrollBar(vxApp* app, vxWindow* window, int kind);

  private:
    int kind_ = kControl;
};

class vxHorzScrollBar : public vxScrollBar {
  public:
    vxHorzScrollBar(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxHorzScrollBar(vxApp* app, vxDialogWindow* dialog, int id);
};

class vxVertScrollBar : public vxScrollBar {
  public:
    vxVertScrollBar(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxVertScrollBar(vxApp* app, vxDialogWindow* dialog, int id);
};

// The window's own bars: their handle is the window's, which they neither
// subclass nor destroy; the window's HorzScroll and VertScroll get their
// messages.
class vxWndHorzScrollBar : public vxScrollBar {
  public:
    vxWndHorzScrollBar(vxApp* app, vxWindow* window) : vxScrollBar(app, window, kWindowHorz) {}
};

class vxWndVertScrollBar : public vxScrollBar {
  public:
    vxWndVertScrollBar(vxApp* app, vxWindow* window) : vxScrollBar(app, window, kWindowVert) {}
};
