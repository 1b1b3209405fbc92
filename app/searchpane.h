// The find pane of the search screen: the statement edit with its run
// button (and the term-mapping button, enabled only where the session maps
// terms). It runs statements through the session's search runner (75),
// appends texts other screens send (146), shows the runner's errors with
// the bad part selected (68) and tells a new session that no mapping is
// available yet (12).
#pragma once

#include "app/panes.h"

class uiFindPane : public uiEditPane {
  public:
    static constexpr int kTemplate = 8448;
    static constexpr unsigned kHelp = 400;
    static constexpr int kMapButton = 101;
    static constexpr int kLabel = 10002;

    uiFindPane(vxApp* app, uiScreenWindow* screen);
    ~uiFindPane() override;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    intptr_t OnSession(uiCommand& e);
    intptr_t OnRun(uiCommand& e);
    intptr_t OnAppend(uiCommand& e);
    intptr_t OnFieldPick(uiCommand& e);
    intptr_t OnError(uiCommand& e);
    // The edit's text without surrounding blanks.
    std::string Trimmed();
    void EmptyAndFocus();

    vxPushButton* map_ = nullptr;
};
