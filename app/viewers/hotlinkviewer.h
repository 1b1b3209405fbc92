// The hotlink viewer: a top window of its own ("mwHotlinkWindow") with one
// records pane showing the record a hotlink leads to, and a Back button
// that returns along the chain of hotlinks followed in it. The main window
// makes it on the first hotlink click (command 65) and hands it each
// hotlink (command 61); command 37 closes it.
#pragma once

#include "app/frame/recordspane.h"
#include "app/frame/topwin.h"
#include "resources/help_contexts.h"
#include "resources/links_res.h"

class uiScreenWindow;
class vxPushButton;

// "Hotlink n": the depth of the chain in place of the record count.
class uiHotlinkRecordsStatus : public uiRecordsStatus {
  public:
    using uiRecordsStatus::uiRecordsStatus;
    void GetTextAtEnd() override;
};

class uiHotlinkRecordsPane : public uiRecordsPane {
  public:
    enum Control { kBackButton = IDC_HOTLINK_BACK, kCloseButton = IDC_HOTLINK_CLOSE };
    static constexpr int kTemplate = IDD_HOTLINK_RECORDS_PANE;
    static constexpr unsigned kHelp = HELP_HOTLINK_VIEWER;

    uiHotlinkRecordsPane(vxApp* app, uiScreenWindow* screen);
    ~uiHotlinkRecordsPane() override;

    // Follows the hotlink text (command 61's work): 1 when a record shows.
    int Follow(const char* text, const uiRecordOptions* options, int freshStart);
    // Back along the chain (command 48): 0 when nothing is saved.
    int Back();
    int CanGoBack() const;

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    uiRecordsStatus* MakeStatusDisplay(tdDevice& device, const tdFont& font) override;

  private:
    intptr_t OnFollow(uiCommand& e);
    intptr_t OnBack(uiCommand& e);
    intptr_t OnState(uiCommand& e);
    intptr_t OnPrintRecord(uiCommand& e);
    intptr_t OnDownloadRecord(uiCommand& e);
    const char* OutputFieldList();
    ceRecordSet* ShownRecordSet() const;
    void UpdateBackButton();

    vxPushButton* back_ = nullptr;
    vxPushButton* close_ = nullptr;
};

class mwHotlinkWindow : public uiTopWindow {
  public:
    explicit mwHotlinkWindow(vxApp* app);
    ~mwHotlinkWindow() override;
    const char* GetClassNameA() override { return "mwHotlinkWindow"; }

    uiHotlinkRecordsPane* GetPane() const { return pane_; }

  protected:
    int WinInit(vxEvent& e) override;
    int WinClose(vxEvent& e) override;

  private:
    uiScreenWindow* screen_window_ = nullptr;
    uiHotlinkRecordsPane* pane_ = nullptr;
};
