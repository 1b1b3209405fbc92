#include "app/frame/searchhost.h"

#include "VXBASE/VXWINDOW.h"
#include "app/frame/busy.h"

namespace {

// The busy indication as the runner sees it.
class BusyProgress : public uiSearchProgress {
  public:
    explicit BusyProgress(unsigned type) : busy_(type) {}
    core_Callback* Callback() override { return &busy_; }
    void SetText(const char* text) override { busy_.SetText(text); }
    void SetPosition(int percent) override { busy_.SetPosition(percent); }

  private:
    uiBusyCallback busy_;
};

}  // namespace

std::unique_ptr<uiSearchProgress> uiAppSearchHost::BeginBusy(unsigned type) {
    return std::make_unique<BusyProgress>(type);
}

void uiAppSearchHost::RestoreArrowCursor() {
    // The cursor replaced is the busy indication's wait cursor, which it
    // deletes itself when it ends.
    vxWindow::ChangeGlobalCursor(nullptr);
}

unsigned uiAppSearchHost::SetSystemErrorMode(unsigned mode) {
    return ::SetErrorMode(mode);
}

std::string uiAppSearchHost::MemberDescription(unsigned index) {
    return index < descriptions_.size() ? descriptions_[index] : std::string();
}

void uiAppSearchHost::SetSession(core_Database* database, std::vector<std::string> descriptions) {
    database_ = database;
    descriptions_ = std::move(descriptions);
}
