// The table-of-contents screen: the button bar, the tree of the open
// database's table of contents (opened as far as the user goes, with the
// path of the selected entry below it) and the records pane of the chosen
// entry. The main window makes it on the first request (command 133) and
// then sends 139 with the entry to show. All work arrives as commands of
// the bus.
#pragma once

#include <memory>

#include "app/frame/panes.h"
#include "app/frame/recordspane.h"
#include "outside/toc/tctoc.h"
#include "resources/search_res.h"
#include "resources/toc_res.h"

class core_TOCEntry;
class tdWinDisplayControl;
class tdWinListControl;
class tdWinCursor;
class uiBitmapButton;
class uiTocPane;
class uiTocRecordsPane;
class vxPushButton;

class uiTocScreen : public uiScreenWindow {
  public:
    uiTocScreen(vxApp* app, vxWindow* parent);
    ~uiTocScreen() override;

    uiTocPane* GetTocPane() const { return toc_; }
    uiTocRecordsPane* GetRecordsPane() const { return records_; }
    int IsListHidden() const { return list_hidden_; }
    int IsTocFull() const { return toc_full_; }

  protected:
    int WinInit(vxEvent& e) override;

  private:
    intptr_t OnHideList(uiCommand& e);
    intptr_t OnFullHeight(uiCommand& e);
    intptr_t OnResetLayout(uiCommand& e);
    intptr_t SetFullHeight(int request);

    uiButtonBar* bar_ = nullptr;
    uiTocPane* toc_ = nullptr;
    uiTocRecordsPane* records_ = nullptr;
    int list_hidden_ = 0;
    int toc_full_ = 0;
};

// The tree in the pane: its notices become the pane's list notices
// (WM_COMMAND from control 103: 1 selection, 2 activation) and marks made
// in it command 10.
class uiTocTreeList : public tcTocTreeList {
  public:
    uiTocTreeList(tdWinListControl& control, const tdFont& font,
                  std::unique_ptr<tdBitmap> bitmaps[cBITMAPS]);
    void SelectionsChanged() override;
    void Activate() override;
    void MarksChanged() override;

  private:
    void Notify(int code);
    tdWinListControl& control_;
};

class uiTocPane : public uiPane {
  public:
    static constexpr int kTemplate = IDD_TOC_PANE;
    enum Control {
        kOpen = IDC_TOC_OPEN,
        kClose = IDC_TOC_CLOSE,
        kCloseAll = IDC_TOC_CLOSE_ALL,
        kRecords = IDC_TOC_RECORDS,
        kCurrent = IDC_TOC_CURRENT,
        kList = IDC_TOC_LIST,
        kStatus = IDC_TOC_STATUS,
        kLayoutExtra = IDC_LAYOUT_PLATE,
    };
    static constexpr int kPaneKind = 5;

    uiTocPane(vxApp* app, uiTocScreen* screen);
    ~uiTocPane() override;
    uiTocTreeList* GetTree() const { return tree_.get(); }
    tdWinListControl* GetListControl() const { return list_control_; }
    tcContentsStatus* GetStatus() const { return status_.get(); }
    void SetHeight(int height) override;
    void UpdateButtons();

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;
    int ListBoxDblClk(vxControlEvent& e) override;
    int ListBoxSel(vxControlEvent& e) override;
    int Resize(vxResizeEvent& e) override;
    vxResult Dispatch(vxEvent& e) override;

  private:
    intptr_t OnLeaving(uiCommand& e);
    intptr_t OnShowEntry(uiCommand& e);
    intptr_t OnSession(uiCommand& e);
    intptr_t OnColours(uiCommand& e);
    intptr_t OnClipboard(uiCommand& e);
    intptr_t OnFocus(uiCommand& e);
    intptr_t OnMarks(uiCommand& e);
    void MakeTree();
    void ApplyColours();
    void ShowRecordsOf(tcTocTreeItem* item);
    void Enable(vxPushButton* button, bool on);
    void MakeDefault(int id);

    uiTocScreen* screen_;
    tcOptions options_;
    std::unique_ptr<uiTocTreeList> tree_;
    std::unique_ptr<tcContentsStatus> status_;
    std::unique_ptr<tdWinFont> font_;
    std::unique_ptr<tdWinCursor> cursors_[4];
    tdWinListControl* list_control_ = nullptr;
    tdWinDisplayControl* status_control_ = nullptr;
    vxPushButton* open_ = nullptr;
    vxPushButton* close_ = nullptr;
    vxPushButton* close_all_ = nullptr;
    vxPushButton* records_ = nullptr;
    vxPushButton* current_ = nullptr;
    vxPushButton* extra_ = nullptr;
    uiBitmapButton* layout_[3] = {};
};

// The path of the shown record in the table of contents, or the marked
// records' status while they are shown.
class uiTocRecordsStatus : public uiRecordsStatus {
  public:
    uiTocRecordsStatus(uiRecordsPane* pane, tdDevice& device, const tdFont& font)
        : uiRecordsStatus(pane, device, font) {}
    void GetTextAtEnd() override;
};

class uiTocRecordsPane : public uiRecordsPane {
  public:
    static constexpr int kTemplate = IDD_INDEX_RECORDS_PANE;

    uiTocRecordsPane(vxApp* app, uiScreenWindow* screen);
    ~uiTocRecordsPane() override;
    // The entry shown (null: none).
    core_TOCEntry* GetShownEntry() const;

  protected:
    uiRecordsStatus* MakeStatusDisplay(tdDevice& device, const tdFont& font) override;
    void ClearShownRecords() override;

  private:
    intptr_t OnShowEntry(uiCommand& e);
    bool ShowsRecordOf(core_TOCEntry& entry);
};
