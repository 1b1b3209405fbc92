// The hotlink viewer made by the main window on a hotlink click (65): a
// hotlink that cannot be followed brings its message, and with nothing to
// go back to the viewer closes once the command is done (not from inside
// its own command).
#include "app/hotlinkviewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/msgbox.h"
#include "app/tests/mainwinfixture.h"

using namespace apptest;

namespace {

std::vector<int> shown;
int Record(int, unsigned, int number, const char*, const char*) {
    shown.push_back(number);
    return IDOK;
}

class HotlinkViewerTest : public MainWindowTest {
  protected:
    HotlinkViewerTest() : MainWindowTest("hotlinkviewer") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        shown.clear();
        uiMessageBoxUseForTests(Record);
    }
    void TearDown() override {
        uiMessageBoxUseForTests(nullptr);
        MainWindowTest::TearDown();
    }
};

}  // namespace

TEST_F(HotlinkViewerTest, AFirstFollowThatFailsShowsItsMessageAndClosesTheViewerAfterwards) {
    EXPECT_EQ(0, Bus().HotlinkBack()) << "no viewer, nothing to go back to";
    Bus().OpenHotlinkWindow(
        "\x1B"
        "Rnowhere",
        0, nullptr);
    // The viewer is still there while the command runs; the close is posted.
    HWND viewer = ::FindWindowA("mwHotlinkWindow", nullptr);
    ASSERT_NE(nullptr, viewer);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(5488, shown[0]);
    EXPECT_EQ(0, Bus().HotlinkBack());
    Pump();
    EXPECT_EQ(nullptr, ::FindWindowA("mwHotlinkWindow", nullptr));
    // A second click makes a new viewer.
    Bus().OpenHotlinkWindow(
        "\x1B"
        "Rnowhere",
        1, nullptr);
    EXPECT_EQ(2u, shown.size());
    Pump();
    EXPECT_EQ(nullptr, ::FindWindowA("mwHotlinkWindow", nullptr));
}
