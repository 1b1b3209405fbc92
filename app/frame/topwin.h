// The base of the program's top windows (the main window and the viewers):
// menu items turned into commands of the bus (app/logic/menus.h), menu
// states set each time a menu opens, F1 on a menu item through the help map
// of the language library and F1 elsewhere on what has the focus, the
// field-help submenu with two items per open database, and the current
// screen kept at the size of the client area.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "VXBASE/VXTOP.h"
#include "app/logic/cmdbus.h"
#include "app/logic/menus.h"

class pmScreenWindow;

class uiTopWindow : public vxTopWindow {
  public:
    uiTopWindow(vxApp* app, vxTopWindow* owner, int frame);
    ~uiTopWindow() override;

    // Replaces the window's menu by the resource, keeping the field-help
    // submenu; item IDM_FAST_PHRASE enabled only when the session's "D46" is not 0.
    void SetScreenMenu(int menuId);
    // Puts item IDM_FIELD_HELP back in place of the field-help submenu, then (unless
    // removeOnly, and only while databases are open) builds the submenu again from the
    // session's databases. The Help menu does it each time it opens.
    void RebuildFieldHelpMenu(int removeOnly);
    // The database help of the field-help item (IDM_FIELD_HELP_FIRST to _LAST).
    int FieldHelp(unsigned item);

    pmScreenWindow* GetCurrentScreen() const { return screen_; }
    // The help context of a menu item in the help map (0: none).
    unsigned HelpContext(unsigned item) const;
    // F1: help on the focused control or the pane around it, as a help
    // click on it gives; the contents when the focus has none.
    int FocusHelp();

    // Tests: WinHelp is asked through this (null: the system's).
    using HelpFn = void (*)(vxTopWindow* window, unsigned short command, unsigned long data);
    static void SetHelpForTests(HelpFn help);

  protected:
    int Resize(vxResizeEvent& e) override;
    int MenuCommand(vxMenuCmdEvent& e) override;
    int GetMinSize(prDimension& minimum) override;
    int MenuInit(vxMenuInitEvent& e) override;
    int MenuHelp(int item, int f1) override;

    void Help(unsigned short command, unsigned long data);
    uiCommandBus* Bus() const;
    // A viewer's icon: its own from the language library, else the one of
    // the program's main window.
    HICON LoadViewerIcon(int id) const;
    // A viewer's place: the main window's top-left corner plus (10, 10), at
    // 580 x 460.
    void PlaceAsViewer();

    pmScreenWindow* screen_ = nullptr;

  private:
    class Actions;
    class Facts;
    // Keeps the command's first number in the flag the menu rules read.
    template <int uiTopWindow::*Flag>
    intptr_t StoreFlag(uiCommand& e) {
        this->*Flag = e.Int(1);
        return 1;
    }
    HMENU HelpMenu() const;

    std::string saved_7076_;
    HMENU field_help_ = nullptr;
    int field_help_position_ = -1;
    int mapping_ = 0;
    int can_reduce_ = 1;
    int can_enlarge_ = 1;
    int graphic_open_ = 0;
    int hotlink_open_ = 0;
    int flag_164_ = 0;
    std::vector<unsigned short> help_map_;
    uiCommandBus* bus_;
};
