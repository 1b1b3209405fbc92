// The menus of the program's top windows: what each menu item does (a
// command of the bus or an action of the window) and the state each item
// takes when its menu opens (enabled, checked, its text), from the
// permissions of the settings, the state of the active records pane and the
// answers of the screens. Also the texts of the field-help submenu.
//
// Win32-free: the window's own actions and the facts the rules need are
// reached through uiMenuActions and uiMenuFacts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "resources/menus_res.h"

class uiCommandBus;

// Menu items with an action of the window rather than a command.
class uiMenuActions {
  public:
    virtual ~uiMenuActions() = default;
    // The option dialogs: 0 show, 1 print, 2 download (with the window as owner).
    virtual void EditOptions(int usage) = 0;
    // The settings' show-records-automatically switch toggled.
    virtual void ToggleShowRecords() = 0;
    // Help for a menu item (help map) and help on help.
    virtual void MenuHelp(unsigned item) = 0;
    virtual void HelpOnHelp() = 0;
    // Question 5588 (reset the term screen?); true for yes.
    virtual bool AskResetTermScreen() = 0;
    // The help of member k of the field-help submenu; its answer.
    virtual int FieldHelp(unsigned item) = 0;
};

// Runs the action of a menu item. Answers 1 when the item was handled (0
// for items that answer 0 by their table row and for unknown items).
int RunMenuItem(unsigned item, uiCommandBus& bus, uiMenuActions& actions);

// What the item rules ask; each is asked only by the items that need it.
class uiMenuFacts {
  public:
    virtual ~uiMenuFacts() = default;
    virtual int Permissions() = 0;        // P: the settings' permission bits
    virtual int RecordState() = 0;        // S: answer of 103
    virtual int Request180() = 0;         // R
    virtual unsigned MarkedCount() = 0;   // M
    virtual unsigned HistoryCount() = 0;  // H
    virtual bool DedicatedWorkstation() = 0;
    virtual bool ClipboardTarget(int which) = 0;  // 122 {which} answers a control
    virtual bool ClipboardHasText() = 0;          // CF_TEXT offered (false: not openable)
    virtual int CurrentScreen() = 0;              // 159
    virtual int FullSize(int screen) = 0;         // 138, 158 or 142 {0} for screen 0, 1, 2
    virtual int ListPaneHidden() = 0;             // 112 {0}
    virtual int Intermediate() = 0;               // SetIntermediate (0)
    virtual int FastPhraseSearch() = 0;           // SetFastPhraseSearch (0)
    virtual int MemberSearches() = 0;             // SetMemberSearches (0)
    virtual int ShowRecordsAutomatically() = 0;
    virtual bool HotlinkViewerOpen() = 0;  // 137
    virtual bool GraphicViewerOpen() = 0;  // 136
    virtual bool Flag164() = 0;
    virtual bool MappingAvailable() = 0;   // 4
    virtual bool CanEnlargeGraphic() = 0;  // 7
    virtual bool CanReduceGraphic() = 0;   // 8
    virtual int GraphicPainted() = 0;      // 145 {0}
    virtual bool HeldTitlesOffered() = 0;  // the session's "!27" is not 0
    virtual int MemberDatabases() = 0;     // member databases open
    virtual bool MemberWithL23Of5() = 0;
    virtual int Request166() = 0;
    virtual int TermScreenState() = 0;  // 46
};

// The state a rule gives an item: -1 leaves that part unchanged.
struct uiMenuItemState {
    bool ruled = false;  // the item has a rule
    int enabled = -1;
    int checked = -1;
    int text = 0;  // a string of the language library; 0: the text stays
};
uiMenuItemState MenuItemRule(unsigned item, uiMenuFacts& facts);

// The field-help submenu: for member k (at most 17) of the names, item
// 7077 + 2k "&<d> <name>" and item 7078 + 2k "&<d> <name> <suffix>", the
// digit d of 2k + 1 and 2k + 2 (1-9, then A-Y); the first "&" of a name is
// doubled so that it shows.
std::vector<std::pair<unsigned, std::string>> FieldHelpItems(const std::vector<std::string>& names,
                                                             const std::string& suffix);
constexpr unsigned kFieldHelpFirst = IDM_FIELD_HELP_FIRST;
constexpr unsigned kFieldHelpLast = IDM_FIELD_HELP_LAST;
constexpr unsigned kFieldHelpPlace = IDM_FIELD_HELP;
