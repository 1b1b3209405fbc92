// Server notices: every NEB server publishes a notice (its message of the
// day, the server file "cfile:motd"). The notice display reads a server's
// notice through the server access: it connects to the server, and only
// when the user is logged in there opens the notice file and gives the
// display a pipe over it; the connection is let go again once the text is
// read. Two modal dialogs show notices: the notices of every server found
// (when the database selection opens at start-up), and one server's notice
// with the server's identification.
#pragma once

#include <memory>

#include "VXBASE/VXDIALOG.h"
#include "core/runtime/pipe.h"
#include "outside/neb/qdmotd.h"
#include "outside/text/tdwin.h"
#include "wrap/pipe.h"

struct ServerAccess_t;
class tdWinDisplayControl;

class uiNoticeDisplay : public qdMOTDDisplay {
  public:
    // The server access (not owned) is locked for the display's life.
    uiNoticeDisplay(tdDevice& device, const tdFont& font, ServerAccess_t* access);
    ~uiNoticeDisplay() override;

    core_Pipe* OpenNotice(unsigned server, qdMOTDHeader& header) override;
    void CloseNotice() override;

    unsigned long GetTextSize() const { return text_size_; }

  private:
    ServerAccess_t* access_handle_;
    ServerAccess_t* access_;
    PipeObject_t pipe_{};
    bool pipe_made_ = false;
    core_Pipe text_;
    unsigned long text_size_ = 0;
    mmHandle file_ = nullptr;
    int session_ = 0;
    tdWinCursor arrow_;
};

// The notices of servers first to last. Ends at once with 0 when none has
// a notice to show; OK ends it with 1.
class uiNoticeListDialog : public vxDialogWindow {
  public:
    uiNoticeListDialog(vxApp* app, vxWindow* parent, ServerAccess_t* access, unsigned first,
                       unsigned last);
    ~uiNoticeListDialog() override;

    uiNoticeDisplay* GetDisplay() const { return display_.get(); }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    ServerAccess_t* access_;
    unsigned first_, last_;
    tdWinDisplayControl* control_ = nullptr;
    std::unique_ptr<tdWinFont> font_;
    std::unique_ptr<uiNoticeDisplay> display_;
};

// One server's notice beside the server's identification; OK ends it with 1.
class uiNoticeDialog : public vxDialogWindow {
  public:
    uiNoticeDialog(vxApp* app, vxWindow* parent, ServerAccess_t* access, unsigned server);
    ~uiNoticeDialog() override;

    uiNoticeDisplay* GetDisplay() const { return display_.get(); }

  protected:
    int WinInit(vxEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    void ShowIdentification();

    ServerAccess_t* access_;
    unsigned server_;
    tdWinDisplayControl* control_ = nullptr;
    std::unique_ptr<tdWinFont> font_;
    std::unique_ptr<uiNoticeDisplay> display_;
};
