// Event views decode wParam and lParam per kind of message.
#include "VXBASE/tests/vxtest.h"

using vxtest::ExpectAsserts;

namespace {

vxEvent Ev(UINT message, WPARAM w, LPARAM l) {
    return vxEvent(nullptr, message, w, l);
}

TEST(Events, KeyViews) {
    EXPECT_EQ('a', vxKeyEvent(Ev(WM_CHAR, 'a', 0)).ASCIIchar());
    // The character is the low byte of wParam: 0x1E9 gives 0xE9, and the bit above it is dropped.
    EXPECT_EQ(static_cast<char>(0xE9), vxKeyEvent(Ev(WM_CHAR, 0x1E9, 0)).ASCIIchar());
    EXPECT_EQ(0, vxKeyEvent(Ev(WM_SYSCHAR, 'a', 0x20000000)).ASCIIchar());
    // Bit 29 of lParam, 0x20000000, tells that Alt was down. The next case has it clear and must
    // answer 0.
    EXPECT_NE(0, vxKeyEvent(Ev(WM_SYSKEYDOWN, VK_F4, 0x20000001)).IsSystem());
    EXPECT_EQ(0, vxKeyEvent(Ev(WM_KEYDOWN, 'A', 0x0000FFFF)).IsSystem());
    // The repeat count is the low word of lParam, read unsigned: 0xFFFF is 65535, not -1.
    EXPECT_EQ(0xFFFFu, vxKeyEvent(Ev(WM_KEYDOWN, 'A', 0x0000FFFF)).Repeat());
}

TEST(Events, MouseCoordinatesAreSigned) {
    // A captured drag above and left of the window: (-5, -300).
    LPARAM l = MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-300));
    vxMouseEvent m(Ev(WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, l));
    EXPECT_EQ(prPoint(-5, -300), m.Where());
    EXPECT_TRUE(m.IsLButton());
    EXPECT_FALSE(m.IsRButton());
    EXPECT_TRUE(m.IsShift());
    EXPECT_FALSE(m.IsControl());
    EXPECT_EQ(prPoint(640, 32767),
              vxMouseEvent(Ev(WM_LBUTTONUP, 0, MAKELPARAM(640, 32767))).Where());
    // wParam is 0 here, so the button has to come from the message itself and not from the MK_
    // flags.
    EXPECT_TRUE(vxMouseEvent(Ev(WM_RBUTTONDBLCLK, 0, 0)).IsRButton());
    EXPECT_EQ(prPoint(-1, 2),
              vxNCMouseEvent(Ev(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(0xFFFF, 2))).Where());
    EXPECT_EQ(HTCAPTION, vxNCMouseEvent(Ev(WM_NCLBUTTONDOWN, HTCAPTION, 0)).GetHitTestCode());
}

TEST(Events, MenuAndControlViews) {
    struct Case {
        UINT message;
        LPARAM lParam;
        int index;
        // The low word of lParam is the popup's index and the high word marks the system menu. The
        // last row has index 0 in the message, yet -1 is expected because the system menu has no
        // place in the bar.
        int system;
    } cases[] = {
        {WM_INITMENU, 0, -1, 0},
        {WM_INITMENUPOPUP, MAKELPARAM(2, 0), 2, 0},
        {WM_INITMENUPOPUP, MAKELPARAM(0, 1), -1, 1},  // the system menu
    };
    for (const auto& c : cases) {
        vxMenuInitEvent e(Ev(c.message, 0, c.lParam));
        EXPECT_EQ(c.index, e.GetIndex()) << c.message;
        EXPECT_EQ(c.system, e.IsSystem()) << c.message;
    }
    vxMenuSelectEvent s(Ev(WM_MENUSELECT, MAKEWPARAM(7, MF_POPUP), 0));
    EXPECT_EQ(7u, s.GetItem());
    EXPECT_EQ(static_cast<unsigned>(MF_POPUP), s.GetAttributes());
    vxControlEvent c(Ev(WM_COMMAND, MAKEWPARAM(1234, EN_CHANGE), 0));
    EXPECT_EQ(1234u, c.GetControlId());
    // No control handle travels in lParam, so there is no object to find and the answer is null.
    EXPECT_EQ(nullptr, c.GetControl());
    EXPECT_TRUE(vxMenuCmdEvent(Ev(WM_SYSCOMMAND, SC_CLOSE, 0)).IsSystem());
    // The type counts from WM_CTLCOLORMSGBOX: 0x135 - 0x132 = 3, which equals CTLCOLOR_BTN.
    EXPECT_EQ(3, vxControlColourEvent(Ev(WM_CTLCOLORBTN, 0, 0)).GetControlType());
    EXPECT_EQ(SB_THUMBTRACK,
              static_cast<int>(
                  vxScrollEvent(Ev(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 77), 0)).GetScrollType()));
    EXPECT_EQ(77u, vxScrollEvent(Ev(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 77), 0)).GetPos());
    vxResizeEvent r(Ev(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600)));
    EXPECT_TRUE(r.IsMaximised());
    EXPECT_EQ(prDimension(800, 600), r.GetNewSize());
    HWND own = reinterpret_cast<HWND>(0x1234);
    // lParam names the window being activated and wParam the one losing activation. The handle is
    // just a number to compare with; no such window is needed.
    EXPECT_TRUE(
        vxMDIActivateEvent(Ev(WM_MDIACTIVATE, 0, reinterpret_cast<LPARAM>(own))).IsActivate(own));
    vxDestroyWindowEvent d(Ev(VX_WM_DEFERRED_DELETE, 2, 0));
    EXPECT_EQ(2, d.GetWindowType());
}

TEST(Events, FocusCodes) {
    struct Case {
        UINT message;
        WPARAM wParam;
        // Edit controls and combo boxes use different codes for the same change: EN_SETFOCUS is
        // 0x100 but CBN_SETFOCUS is 3, so both pairs must be known to the view.
        int got;
    } cases[] = {
        {WM_SETFOCUS, 0, 1},
        {WM_KILLFOCUS, 0, 0},
        {WM_COMMAND, MAKEWPARAM(5, EN_SETFOCUS), 1},
        {WM_COMMAND, MAKEWPARAM(5, EN_KILLFOCUS), 0},
        {WM_COMMAND, MAKEWPARAM(5, CBN_SETFOCUS), 1},
        {WM_COMMAND, MAKEWPARAM(5, CBN_KILLFOCUS), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, vxFocusEvent(Ev(c.message, c.wParam, 0)).GotFocus());
    // EN_CHANGE is no focus code. The guard has to be in place before the view is asked, as the
    // call asserts and then still answers 0.
    ExpectAsserts guard;
    EXPECT_EQ(0, vxFocusEvent(Ev(WM_COMMAND, MAKEWPARAM(5, EN_CHANGE), 0)).GotFocus());
    EXPECT_TRUE(guard.Saw("cFALSE"));
}

}  // namespace
