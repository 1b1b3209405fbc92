// The search screen: from top to bottom the button bar, the find pane, the
// history pane and the records pane of a history entry.
// It answers the layout commands: 112 hides or shows the history pane, 138
// gives the history pane the whole screen.
#pragma once

#include "app/frame/panes.h"

class uiFindPane;
class uiHistoryPane;
class uiSearchRecordsPane;

class uiSearchScreen : public uiScreenWindow {
  public:
    uiSearchScreen(vxApp* app, vxWindow* parent);
    ~uiSearchScreen() override;

    uiButtonBar* GetButtonBar() const { return bar_; }
    uiFindPane* GetFindPane() const { return find_; }
    uiHistoryPane* GetHistoryPane() const { return history_; }
    uiSearchRecordsPane* GetRecordsPane() const { return records_; }
    int IsListHidden() const { return list_hidden_; }
    int IsListFullHeight() const { return list_full_; }

  protected:
    int WinInit(vxEvent& e) override;

  private:
    intptr_t OnHideList(uiCommand& e);
    intptr_t OnFullHeight(uiCommand& e);
    uiCommandBus* Bus() const;

    uiButtonBar* bar_ = nullptr;
    uiFindPane* find_ = nullptr;
    uiHistoryPane* history_ = nullptr;
    uiSearchRecordsPane* records_ = nullptr;
    int list_hidden_ = 0;
    int list_full_ = 0;
};
