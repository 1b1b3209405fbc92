// The bases of the program's screens and panes: every screen is a
// uiScreenWindow (window class "uiScreenWindow") holding uiPanes painted in
// the colour scheme's panel colours; uiEditPane is the pane of one entry
// line and one push button (the find pane and the entry panes build on it);
// uiButtonBar is the bar of seven bitmap buttons along the top of every
// screen.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/logic/cmdbus.h"
#include "outside/pane/pmpane.h"
#include "resources/frame_res.h"
#include "resources/search_res.h"

class uiBitmapButton;
class uiRecordsPane;
class vxSingleLineEdit;
class vxPushButton;

class uiScreenWindow : public pmScreenWindow {
  public:
    uiScreenWindow(vxApp* app, vxWindow* parent);
    ~uiScreenWindow() override;
    const char* GetClassNameA() override { return "uiScreenWindow"; }

  protected:
    int WinInit(vxEvent& e) override;
    // Command 112 on this screen: its list pane hidden or shown as the
    // switch word asks (ApplyToggle), the screen laid out again when that
    // changed, and the records pane's layout buttons latched to match.
    // Answers the state.
    int ToggleListPane(int request, int& hidden, vxWindow* list, uiRecordsPane* records);
};

class uiPane : public pmPane {
  public:
    // In the screen from the template; with a border, two lines in the
    // shadow and highlight colours along its top.
    uiPane(vxApp* app, uiScreenWindow* screen, int templateId, unsigned helpId, int border);
    ~uiPane() override;
    // The flag only: the edge colour chosen at construction stays.
    void SetBorder(int on) { border_ = on; }
    // An icon button of the pane (bitmaps 16400 and 16404), shown.
    pmIconButton* CreateIconButton(int id, int number, vxWindow* target);

  protected:
    int WinInit(vxEvent& e) override;
    int Expose(vxExposeEvent& e) override;

    uiCommandBus* Bus() const;

  private:
    COLORREF edge_;
    COLORREF shadow_;
    COLORREF highlight_;
    int border_;
};

// Where the pane's item lies in the pane's client area (empty when the pane
// has no such item).
RECT uiPlaceInPane(HWND pane, int id);

// A list's height cut to whole rows: a row cut by the list's lower edge
// reads as a row that is not there.
int uiWholeRowsHeight(HWND list, int height);

// Items of a pane that keep the template's distance from the pane's right
// edge as the pane is resized (the layout buttons and their plate).
class uiRightEdgeItems {
  public:
    // Notes the items of the pane (those it has) where the template puts them.
    void Note(HWND pane, std::initializer_list<int> ids);
    // Moves them to the same distance from the pane's right edge as noted.
    void Place(HWND pane) const;

  private:
    std::vector<std::pair<int, int>> items_;  // id, left edge's distance from the right
};

// A column header over a pane's list: the list's tab stops fall on the
// headers' left edges, so when a header moves its owner sets them again.
class uiColumnHeader : public vxStaticText {
  public:
    class Owner {
      public:
        virtual void SetTabStops() = 0;

      protected:
        ~Owner() = default;
    };
    // The template's item id of the pane.
    uiColumnHeader(vxApp* app, vxDialogWindow* pane, Owner* owner, int id);

  protected:
    vxResult Dispatch(vxEvent& e) override;

  private:
    Owner* owner_;
};

class uiEditPane : public uiPane {
  public:
    static constexpr int kEntry = IDC_PANE_ENTRY;
    static constexpr int kButton = IDC_PANE_BUTTON;
    static constexpr int kTextChars = 250;

    // activeOnly: set-text requests are answered only while the pane is active.
    uiEditPane(vxApp* app, uiScreenWindow* screen, int templateId, unsigned helpId, int activeOnly);
    ~uiEditPane() override;

    // Command 116: -1 when the pane is not active; else a record whose first
    // word is the entry's text, or 0 when it is empty or blank.
    virtual intptr_t GetText(uiCommand& e);
    // Command 62 {text, active-only}: -1 when the pane must be active and is
    // not; else the entry takes the text with the caret at its end (0).
    virtual intptr_t SetText(uiCommand& e);

    vxSingleLineEdit* Entry() const { return entry_; }

  protected:
    int WinInit(vxEvent& e) override;
    int EditChange(vxControlEvent& e) override;

  private:
    intptr_t ScreenActivated(uiCommand& e);
    intptr_t ClipboardTarget(uiCommand& e);
    intptr_t FocusPaneKind(uiCommand& e);

    vxSingleLineEdit* entry_ = nullptr;
    vxPushButton* button_ = nullptr;
    char text_[kTextChars + 2] = "";
    uptr reply_[1] = {};
    int active_only_;
};

class uiButtonBar : public uiPane {
  public:
    static constexpr int kTemplate = IDD_FRAME_BUTTON_BAR;
    // kind: 6876 search, 6877 index, 6878 table of contents, 6879 term screen.
    uiButtonBar(vxApp* app, uiScreenWindow* screen, int kind, unsigned helpId);
    ~uiButtonBar() override;
    int GetKind() const { return kind_; }
    uiBitmapButton* Button(int id) const;

  protected:
    int WinInit(vxEvent& e) override;
    int Resize(vxResizeEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    intptr_t SessionSet(uiCommand& e);
    intptr_t ScreenActivated(uiCommand& e);
    intptr_t MarksChanged(uiCommand& e);
    intptr_t RecordsShown(uiCommand& e);
    void Apply(const std::vector<std::pair<int, bool>>& enables);
    void Output(bool something);

    int kind_;
    uiBitmapButton* buttons_[7] = {};
};
