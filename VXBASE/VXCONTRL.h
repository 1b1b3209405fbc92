// Controls: windows of the system's control classes wrapped as child
// windows. A control is either created by its Create (explicit form: a
// visible child with the class's style bits) or bound to an existing item of
// a dialog (dialog-item form, made in the dialog's WinInit). Either way it is
// subclassed, so its messages reach the handler slots first and unhandled
// ones go on to the control's own procedure; owner-draw messages forwarded by
// the parent reach the draw slots; a help click asks the parent's
// ControlHelp for this control.
//
// This file holds the base, text, button, edit, static and gauge kinds; list
// boxes, combo boxes and scroll bars are in VXCTLLST.
#pragma once

#include <windows.h>

#include "VXBASE/VXTOP.h"
#include "prim/prgeom.h"

class vxDialogWindow;
class vxIcon;

class vxControl : public vxChildWindow {
  public:
    ~vxControl() override;
    int Create() override;
    // When the control has the focus, the focus goes to the parent first.
    void Disable() override;
    // Nothing for the system's control classes.
    int Register() override;

    // New virtual operations.
    virtual void SetFont(HFONT font, int redraw);
    virtual HFONT GetFont();

    int GetControlId() const { return id_; }
    int IsDialogItem() const { return bound_; }
    void Do3dBorder() {}

  protected:
    // Explicit form: created as a visible child.
    vxControl(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    // Dialog-item form: bound to item id of the dialog.
    vxControl(vxApp* app, vxDialogWindow* dialog, int id);
    // Every control field zero (the window's own scroll bars).
    vxControl(vxApp* app, vxWindow* parent);

    vxResult Dispatch(vxEvent& e) override;
    // The control's own procedure; 0 when there is none.
    LRESULT DefMsgProc(vxEvent& e) override;
    int ClientHelp(prPoint where) override;

    virtual int DrawItem(vxDrawItemEvent& e);
    virtual int DeleteItem(vxDeleteItemEvent& e);
    virtual int MeasureItem(vxMeasureItemEvent& e);
    virtual void ODADrawEntire(DRAWITEMSTRUCT* d);
    virtual void ODAFocus(DRAWITEMSTRUCT* d);
    virtual void ODASelect(DRAWITEMSTRUCT* d);

    // Binds the object to an existing window: reads its font and styles,
    // subclasses it and runs WinInit when the flag says so.
    int Bind(HWND hwnd);
    // Puts the control's own procedure back (before the window goes or when
    // the object lets go of a window it does not own).
    void Unsubclass();
    int NeedWindow() const;

    WNDPROC previous_ = nullptr;
    int bound_ = 0;
    int id_ = 0;
    HFONT font_ = nullptr;
    int setting_font_ = 0;
};

class vxTextControl : public vxControl {
  public:
    void SetText(const char* text);
    // Copies at most size - 1 characters and a terminator; answers the length.
    int GetText(char* buffer, unsigned size);
    int GetTextLen();

  protected:
    using vxControl::vxControl;
};

class vxButton : public vxTextControl {
  public:
    const char* GetClassNameA() override { return "Button"; }

  protected:
    using vxTextControl::vxTextControl;
};

class vxPushButton : public vxButton {
  public:
    vxPushButton(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxPushButton(vxApp* app, vxDialogWindow* dialog, int id);
    // An enabled default button is the dialog's default again.
    void Enable() override;
    void Disable() override;
    // Space pressed and released on the button.
    void SimulateDepress();
    // Makes this button the dialog's default one.
    void SetDefault();
};

class vxDefPushButton : public vxPushButton {
  public:
    vxDefPushButton(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxDefPushButton(vxApp* app, vxDialogWindow* dialog, int id);
};

class vxRadioButton : public vxButton {
  public:
    vxRadioButton(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxRadioButton(vxApp* app, vxDialogWindow* dialog, int id);
    void Check();
    void Uncheck();
    int IsChecked();
};

class vxCheckBox : public vxButton {
  public:
    vxCheckBox(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxCheckBox(vxApp* app, vxDialogWindow* dialog, int id);
    void Check();
    void Uncheck();
    int IsChecked();
};

class vxODButton : public vxButton {
  protected:
    vxODButton(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxODButton(vxApp* app, vxDialogWindow* dialog, int id);
};

// A bar showing position / range as a filled part with the percentage,
// drawn in inverse colours on either side of the split.
class vxGauge : public vxODButton {
  public:
    vxGauge(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxGauge(vxApp* app, vxDialogWindow* dialog, int id);
    void SetRange(int range);
    void SetPos(int position);
    int GetRange() const { return range_; }
    int GetPos() const { return position_; }
    void SetColors(COLORREF fill, COLORREF rest);

    // What a gauge of the inner width shows: the split (pixels from the left)
    // and the percentage. A range of 0 or less counts as 1; the position is
    // held within 0..range.
    struct Layout {
        int split;
        int percent;
    };
    static Layout Measure(int position, int range, int width);

  protected:
    void ODADrawEntire(DRAWITEMSTRUCT* d) override;

  private:
    void Repaint();
    int position_ = 0;
    int range_ = 100;
    COLORREF fill_ = RGB(0, 0, 128);
    COLORREF rest_ = RGB(255, 255, 255);
};

class vxEditControl : public vxTextControl {
  public:
    const char* GetClassNameA() override { return "Edit"; }
    void SetSelection(prSelection selection);
    prSelection GetSelection();
    void LimitText(unsigned limit);

  protected:
    using vxTextControl::vxTextControl;
};

class vxSingleLineEdit : public vxEditControl {
  public:
    vxSingleLineEdit(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size,
                     int autoScroll);
    vxSingleLineEdit(vxApp* app, vxDialogWindow* dialog, int id);
};

class vxMultiLineEdit : public vxEditControl {
  public:
    vxMultiLineEdit(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size,
                    int hScroll, int vScroll);
    vxMultiLineEdit(vxApp* app, vxDialogWindow* dialog, int id);
    int GetNumLines();
    // Copies at most size - 1 characters of the line and a terminator;
    // answers the number of characters copied.
    int GetLine(unsigned line, char* buffer, unsigned size);
    int LineFromChar(int index);
    void Scroll(int columns, int lines);
};

class vxStaticText : public vxTextControl {
  public:
    vxStaticText(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size);
    vxStaticText(vxApp* app, vxDialogWindow* dialog, int id);
    const char* GetClassNameA() override { return "Static"; }
    // Output procedure for GrayStringA: draws the control's text (lParam is
    // the control) in its client rectangle with the format of its style.
    static BOOL CALLBACK GrayStringProc(HDC dc, LPARAM control, int length);
    // The DrawTextA format of a static style.
    static UINT DrawFormat(DWORD style);

  protected:
    vxResult Dispatch(vxEvent& e) override;
};

class vxStaticIcon : public vxControl {
  public:
    vxStaticIcon(vxApp* app, vxWindow* parent, int id, prPoint position, vxIcon* icon);
    vxStaticIcon(vxApp* app, vxDialogWindow* dialog, int id, vxIcon* icon);
    const char* GetClassNameA() override { return "Static"; }

  protected:
    int Expose(vxExposeEvent& e) override;

  private:
    vxIcon* icon_;
};

class vxBitmapControl : public vxControl {
  public:
    vxBitmapControl(vxApp* app, vxWindow* parent, int id, prPoint position, prDimension size,
                    int bitmapId, int dib);
    vxBitmapControl(vxApp* app, vxDialogWindow* dialog, int id, int bitmapId, int dib);
    ~vxBitmapControl() override;
    const char* GetClassNameA() override { return "Static"; }
    // A new bitmap: made at once when one exists, else at the next paint.
    void ChangeBitmap(int bitmapId);
    HBITMAP GetBitmap() const { return bitmap_; }

    // Offset of the pixel bits in a packed device-independent bitmap of the
    // given size (header, masks and colour table); 0 when it is malformed.
    static DWORD DibBitsOffset(const BITMAPINFOHEADER* header, DWORD size);

  protected:
    int Expose(vxExposeEvent& e) override;
    int SysColorChange(vxEvent& e) override;

  private:
    void MakeBitmap();
    int bitmap_id_;
    int dib_;
    HBITMAP bitmap_ = nullptr;
};
