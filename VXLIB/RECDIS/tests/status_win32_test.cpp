// The status line on a real window: measured and drawn with GDI fonts, one
// unwrapped line however narrow the window.
#include <windows.h>

#include "VXLIB/RECDIS/RDSTATUS.h"
#include "core/runtime/cfgitems.h"
#include "outside/text/tdwin.h"
#include "recs_fakes.h"

namespace {

using namespace recs_test;
using StatusWindowTest = RecsTest;

TEST_F(StatusWindowTest, OneUnwrappedLineOnANarrowWindow) {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 60, 20, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        // This inner block ends before DestroyWindow, so the device, font and status built on the
        // window are gone while its handle is still valid.
        FakeDatabase db;
        FakeRecordSet set;
        FakeToc toc;
        rdOptions options;
        db.info.StoreItem(CFG_L08_SHORT_NAME, "MEDLINE");
        set.count = 1;
        set.databases = {&db};
        toc.Add("#1", 1, "", "A rather long chapter title");
        set.entries.emplace(std::make_tuple(0u, 5ul, std::string("#1")), FakeEntry("#1", 1, 1));
        // The text display is laid out on a memory device of 600 by 200, so the narrow window
        // affects the status line alone.
        tdMemoryDevice displayDevice(600, 200);
        ScriptDisplay display(displayDevice, tdFont());
        display.Show(&set, &toc, &options);
        display.Add("field", Para(0, 0, "#1", 5));
        display.LoadText();
        display.SetCaretPosition(1, tdTextDisplay::cWHERE_CHAR, 0);

        tdFontDesc desc;
        lstrcpyA(desc.face, "Arial");
        desc.height = 10;
        tdWinFont font(desc);
        tdWinDevice device(window);
        rdRecordsStatus status(device, font);
        status.Update(display, &options, 0);
        tdTextBuffer& b = status.GetBuffer();
        // The title runs to 37 characters plus the newline on a window 60 pixels wide, and must
        // still come out as one line.
        EXPECT_EQ(b.GetText(0, b.GetLength()), "MEDLINE : A rather long chapter title\n");
        EXPECT_EQ(status.CountLines(), 1u);
        // Drawing has no expectation of its own; the call takes the same text through the window's
        // device and font.
        status.Redraw(nullptr);
    }
    DestroyWindow(window);
}

}  // namespace
