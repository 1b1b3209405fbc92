// The known-size list handler on a real list box: the row count set with
// LB_SETCOUNT is what another reader gets from LB_GETCOUNT, rows are asked
// of the owner only when drawn, and selections come back as rows.
#include <set>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXDIALOG.h"
#include "app/tests/apptest.h"
#include "outside/lsth/lhkslist.h"
#include "resources/frame_res.h"

using namespace apptest;

namespace kslist_test {

class NumberRows : public lhKSListHandler {
  public:
    using lhKSListHandler::lhKSListHandler;
    void GetRowText(unsigned row, char* buffer, unsigned size, uptr, uptr, uptr) override {
        asked.insert(row);
        std::snprintf(buffer, size, "row %u\tend", row);
    }
    std::set<unsigned> asked;
};

class Host : public vxDialogWindow {
  public:
    Host(vxApp* app, std::function<void(Host*)> init)
        : vxDialogWindow(app, nullptr, IDD_FRAME_TEST_PAIR, 0), init_(std::move(init)) {}
    using vxDialogWindow::EndDialog;

  protected:
    int WinInit(vxEvent&) override {
        init_(this);
        return 1;
    }

  private:
    std::function<void(Host*)> init_;
};

class KnownSizeListTest : public AppTest {
  protected:
    HostApp app;
};

TEST_F(KnownSizeListTest, CountsWithoutRowsAndAsksOnlyForRowsShown) {
    unsigned readCount = 0, afterReset = 0;
    std::set<unsigned> asked;
    std::vector<int> selected;
    bool noData = false;
    Host dialog(&app, [&](Host* d) {
        auto* list = new NumberRows(&app, d, 4711, prPoint(0, 0), prDimension(200, 120), 5000, 1);
        ASSERT_TRUE(list->Create());
        HWND box = list->Handle();
        noData = (::GetWindowLongA(box, GWL_STYLE) & LBS_NODATA) != 0;
        readCount = static_cast<unsigned>(::SendMessageA(box, LB_GETCOUNT, 0, 0));
        list->SetFirstVisible(4990);
        ::ShowWindow(d->Handle(), SW_SHOWNOACTIVATE);
        ::UpdateWindow(box);
        asked = list->asked;
        list->Select(4995, true);
        selected = list->GetSelections();
        list->SetCount(3);
        afterReset = list->GetCount();
        d->EndDialog(1);
    });
    dialog.Create();
    EXPECT_TRUE(noData);
    EXPECT_EQ(readCount, 5000u);
    EXPECT_EQ(afterReset, 3u);
    ASSERT_FALSE(asked.empty());
    EXPECT_GE(*asked.begin(), 4990u);  // only the rows shown
    EXPECT_EQ(selected, std::vector<int>{4995});
}

}  // namespace kslist_test
