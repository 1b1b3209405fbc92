// The graphic viewer: a top window of its own ("gsGraphicWindow") showing
// one database graphic (a TIFF image behind a graphic hotlink) with zoom,
// fit to the window, scrolling, copy to the clipboard, save to a file and
// print. The main window keeps at most one (identity 0): a graphic hotlink
// clicked in a records pane sends 108, the main window makes or raises the
// viewer and hands it the hotlink text (60); 35 closes it.
//
// gsGraphicControl, the drawing control, is also the database title
// dialog's sponsor picture. It draws the graphic band by band as the core
// decodes it, at a zoom in tenths (10 is 1:1, 160 is 1:16); while fitting,
// the zoom is computed at each paint from the window's size.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "VXBASE/VXCOMDLG.h"
#include "VXBASE/VXCONTRL.h"
#include "app/frame/panes.h"
#include "app/frame/topwin.h"
#include "core/dbfiles/graphicdata.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdwin.h"
#include "resources/graphics_res.h"
#include "resources/help_contexts.h"

class core_Record;
class tdWinDisplayControl;
class uiGraphicCache;

class gsGraphicControl : public vxControl {
  public:
    static constexpr const char* cCLASS_NAME = "gsGraphicControl";

    // Registers the control's window class for the process (a global class,
    // so that dialog templates of the language library can name it); 1 when
    // it exists.
    static int RegisterWindowClass(vxApp* app);

    // Item id of a dialog template.
    gsGraphicControl(vxApp* app, vxDialogWindow* dialog, int id);
    ~gsGraphicControl() override;
    const char* GetClassNameA() override { return cCLASS_NAME; }
    int Register() override { return RegisterWindowClass(app_); }

    // Shows a graphic (not owned) read through the record (the cache's
    // hotlink, re-synchronised before each drawing; may be null), or with
    // null nothing; the next paint fits it.
    void SetGraphic(GraphicDataObject_t* graphic, core_Record* record);
    GraphicDataObject_t* GetGraphic() const { return graphic_; }
    // Fit on, both bars hidden, repainted (88).
    void Fit();
    // Halves (90) or doubles (91) the zoom within 10 to 160.
    void Enlarge();
    void Reduce();
    // The shown client area (its width cut to a multiple of 16) as a
    // bitmap on the clipboard, with the palette when there is one (85).
    void CopyToClipboard();
    // Paint the graphic at all (off while it prints).
    void SetVisible(int on);
    int IsPainted() const { return painted_; }
    int GetZoom() const { return zoom_; }
    int IsFitting() const { return fit_; }
    int GetVertPos() const { return vpos_; }
    int GetHorzPos() const { return hpos_; }

  protected:
    vxResult Dispatch(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;
    int Resize(vxResizeEvent& e) override;
    int KeyDown(vxKeyEvent& e) override;
    int VertScroll(vxScrollEvent& e) override;
    int HorzScroll(vxScrollEvent& e) override;
    int MouseButtonDn(vxMouseEvent& e) override;
    int MouseButtonUp(vxMouseEvent& e) override;
    int MouseButtonDblClk(vxMouseEvent& e) override;
    int MouseDrag(vxMouseEvent& e) override;

  private:
    // Draws the graphic into the DC; false when it could not be drawn.
    bool Draw(HDC dc, const RECT& client);
    void UpdateScrollBars();
    void Scroll(int& position, int delta);
    void SetPosition(int& position, int value);
    void Notify(unsigned command, int flag);

    GraphicDataObject_t* graphic_ = nullptr;
    core_Record* record_ = nullptr;
    u32 width_ = 0;
    u32 height_ = 0;
    int zoom_ = 1;
    int fit_ = 1;
    int vpos_ = 0;
    int hpos_ = 0;
    int visible_ = 1;
    int painted_ = 0;
    int updating_bars_ = 0;
    HPALETTE palette_ = nullptr;
};

// A read-only display of one fixed text (the graphic's caption).
class uiCaptionDisplay : public tdTextDisplay {
  public:
    uiCaptionDisplay(tdDevice& device, const tdFont& font, std::string text);
    ~uiCaptionDisplay() override;

  protected:
    int MoreTextAtEnd() override { return pending_; }
    void GetTextAtEnd() override;

  private:
    std::string text_;
    int pending_ = 1;
    std::unique_ptr<tdWinCursor> arrow_;
};

// The save dialog: a name is taken only on a permitted drive.
class uiGraphicSaveDialog : public vxSaveAsDialog {
  public:
    uiGraphicSaveDialog(vxApp* app, const char* initialName, const char* extension,
                        const char* filter, std::string drives);

  protected:
    int FileOK(char* name) override;

  private:
    std::string drives_;
};

class uiGraphicPane : public uiPane {
  public:
    enum Control {
        kEnlargeButton = IDC_GRAPHIC_ENLARGE,
        kReduceButton = IDC_GRAPHIC_REDUCE,
        kCloseButton = IDC_GRAPHIC_CLOSE,
        kGraphicControl = IDC_GRAPHIC_PICTURE,
        kCaptionControl = IDC_GRAPHIC_CAPTION,
    };
    static constexpr int kTemplate = IDD_GRAPHIC_PANE;
    static constexpr unsigned kHelp = HELP_GRAPHIC_VIEWER;

    uiGraphicPane(vxApp* app, uiScreenWindow* screen, uptr identity);
    ~uiGraphicPane() override;

    gsGraphicControl* GetControl() const { return control_; }
    const std::string& GetText() const { return text_; }
    int IsLoaded() const { return loaded_; }
    // The caption display's text.
    const std::string& GetCaptionText() const { return caption_text_; }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    // The picture takes the pane below the buttons, the caption the rest of
    // their row.
    int Resize(vxResizeEvent& e) override;

  private:
    bool Mine(uiCommand& e) const { return e.Word(1) == identity_; }
    intptr_t OnLoad(uiCommand& e);
    intptr_t OnCopy(uiCommand& e);
    intptr_t OnFit(uiCommand& e);
    intptr_t OnEnlarge(uiCommand& e);
    intptr_t OnReduce(uiCommand& e);
    intptr_t OnPrint(uiCommand& e);
    intptr_t OnSave(uiCommand& e);
    intptr_t OnPainted(uiCommand& e);
    intptr_t OnCanEnlarge(uiCommand& e);
    intptr_t OnCanReduce(uiCommand& e);
    void ShowCaption(const char* text);
    uiGraphicCache* Cache() const;

    uptr identity_;
    std::string text_;
    int loaded_ = 0;
    vxPushButton* close_ = nullptr;
    vxPushButton* enlarge_ = nullptr;
    vxPushButton* reduce_ = nullptr;
    gsGraphicControl* control_ = nullptr;
    tdWinDisplayControl* caption_ = nullptr;
    std::unique_ptr<tdWinFont> font_;
    std::unique_ptr<uiCaptionDisplay> caption_display_;
    std::string caption_text_;
};

class gsGraphicWindow : public uiTopWindow {
  public:
    explicit gsGraphicWindow(vxApp* app, uptr identity = 0);
    ~gsGraphicWindow() override;
    const char* GetClassNameA() override { return "gsGraphicWindow"; }

    uiGraphicPane* GetPane() const { return pane_; }

  protected:
    int WinInit(vxEvent& e) override;
    int WinClose(vxEvent& e) override;
    void GetWindowClass(WNDCLASSA& wc) override;

  private:
    uptr identity_;
    HICON icon_ = nullptr;
    uiScreenWindow* screen_window_ = nullptr;
    uiGraphicPane* pane_ = nullptr;
};
