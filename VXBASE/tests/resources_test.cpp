// Resources by number from the language library, fonts, the brush cache,
// and the fatal ends of missing resources (in child processes).
#include <cstring>

#include "VXBASE/tests/vxtest.h"

using vxtest::AppTest;
using vxtest::ExpectAsserts;

namespace {

class Resources : public AppTest {};

TEST_F(Resources, StringsMenusAcceleratorsCursorsBitmaps) {
    vxResString text(app, IDS_VX_TEST, 100);
    EXPECT_STREQ("Lorvanex window classes", text.Addr());
    EXPECT_EQ(23u, text.Len());
    // The limit counts characters without the terminator: 5 gives all of "Lorva". This differs
    // from the list box calls, where the size covers the zero too.
    vxResString cut(app, IDS_VX_TEST, 5);
    EXPECT_STREQ("Lorva", cut.Addr());

    vxMenu menu(app, IDM_VX_TEST);
    EXPECT_EQ(2, menu.GetMenuItemCount());
    // The calls that change an item answer its state before the change: checking gives 0,
    // unchecking then gives 1. EnableItem and DisableItem below follow the same rule.
    EXPECT_EQ(0, menu.CheckItem(IDM_VX_OPEN));
    EXPECT_EQ(1, menu.IsChecked(IDM_VX_OPEN));
    EXPECT_EQ(1, menu.UnCheckItem(IDM_VX_OPEN));
    EXPECT_EQ(0, menu.IsChecked(IDM_VX_OPEN));
    EXPECT_EQ(0, menu.IsEnabled(IDM_VX_DISABLED));
    EXPECT_EQ(0, menu.EnableItem(IDM_VX_DISABLED));
    EXPECT_EQ(1, menu.IsEnabled(IDM_VX_DISABLED));
    EXPECT_EQ(1, menu.DisableItem(IDM_VX_DISABLED));
    // An unknown id answers 0, the same as a disabled item, so the two cannot be told apart by the
    // answer.
    EXPECT_EQ(0, menu.IsEnabled(9999));
    EXPECT_EQ(0, menu.EnableItem(9999));
    EXPECT_TRUE(menu.ChangeText(IDM_VX_EXIT, "&Quit"));
    char label[32] = "";
    GetMenuStringA(menu.Handle(), IDM_VX_EXIT, label, sizeof label, MF_BYCOMMAND);
    EXPECT_STREQ("&Quit", label);

    vxAccelerators keys(app, IDA_VX_TEST);
    // Room for four entries, so that an answer of 2 is the table's real size and not the limit of
    // the array.
    ACCEL table[4];
    EXPECT_EQ(2, CopyAcceleratorTableA(keys.Handle(), table, 4));
    vxCursor help(app, IDCUR_VX_HELP);
    ICONINFO info{};
    // GetIconInfo makes new bitmaps that the caller must delete. The colour bitmap is null for a
    // black and white cursor, hence the tests before deleting.
    ASSERT_TRUE(GetIconInfo(help.Handle(), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(0u, info.xHotspot);
    if (info.hbmMask)
        DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    vxBitmap bitmap(app, IDB_VX_TEST);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectA(bitmap.Handle(), sizeof bm, &bm));
    EXPECT_EQ(16, bm.bmWidth);
    EXPECT_EQ(16, bm.bmHeight);
    vxIcon icon(reinterpret_cast<const char*>(IDI_APPLICATION));
    EXPECT_NE(nullptr, icon.Handle());
}

TEST_F(Resources, FontsFromResourcesAndTextForm) {
    vxFont font(app, IDF_VX_TEST);
    const LOGFONTA& lf = font.LogFont();
    EXPECT_EQ(10, lf.lfHeight);
    EXPECT_EQ(700, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);
    EXPECT_EQ(0x22, lf.lfPitchAndFamily);
    EXPECT_STREQ("Arial", lf.lfFaceName);
    char ini[vxFont::kIniLength];
    font.GetIniString(ini);
    // After the face come the thirteen LOGFONT numbers in the order of the structure; the last,
    // 34, is the 0x22 checked above.
    EXPECT_STREQ("Arial,10,0,0,0,700,1,0,0,0,0,0,0,34", ini);
    vxFont back(ini);
    // Compares whole structures, so the bytes after the end of the face name must match as well,
    // not just the text.
    EXPECT_EQ(0, std::memcmp(&lf, &back.LogFont(), sizeof lf));

    vxFont longFace(app, IDF_VX_LONGFACE);
    EXPECT_EQ(-12, longFace.LogFont().lfHeight) << "a character height keeps its sign";
    // A face name holds 32 bytes with its terminator, so a longer one is cut to 31.
    EXPECT_EQ(31u, std::strlen(longFace.LogFont().lfFaceName));

    // Points and device units, at the screen's resolution.
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // With 1 the height is in device units, with 0 in points. At 96 dots per inch, 10 points give
    // 10 * 96 / 72 = 13.
    EXPECT_EQ(MulDiv(10, dpi, 72), font.Attributes(1, nullptr).lfHeight);
    EXPECT_EQ(10, font.Attributes(0, nullptr).lfHeight);
    LOGFONTA device = font.Attributes(1, nullptr);
    // The way back must round: 13 * 72 / 96 is 9.75, which has to become 10 again.
    EXPECT_EQ(10, vxFont(device, 1, nullptr).LogFont().lfHeight);
    HFONT handle = font.CreateHandle(nullptr);
    EXPECT_NE(nullptr, handle);
    vxFont fromHandle(handle, nullptr);
    EXPECT_EQ(10, fromHandle.LogFont().lfHeight);
    // The test owns the handle it asked for, and the font read from it has been checked by now.
    DeleteObject(handle);

    struct Case {
        const char* text;
        const char* face;
        LONG height;
        LONG weight;
        BYTE italic;
    } cases[] = {
        {"Courier New", "Courier New", 0, 0, 0},  // only a face: default height
        {"Times,12,0,0,0,400,1", "Times", 12, 400, 1},
        {"Times,-9,x,0,0,abc", "Times", -9, 0, 0},
        {"", "", 0, 0, 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij,99999999999", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde",
         2147483647, 0, 0},
    };
    for (const auto& c : cases) {
        vxFont f(c.text);
        EXPECT_STREQ(c.face, f.LogFont().lfFaceName) << c.text;
        EXPECT_EQ(c.height, f.LogFont().lfHeight) << c.text;
        EXPECT_EQ(c.weight, f.LogFont().lfWeight) << c.text;
        EXPECT_EQ(c.italic, f.LogFont().lfItalic) << c.text;
    }
    // A text form that would not fit is reported and cut.
    vxFont wide(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde,-2147483647,-2147483647,-2147483647,-2147483647,-"
        "2147483647,255,255,255,255,255,255,255,255");
    ExpectAsserts guard;
    wide.GetIniString(ini);
    EXPECT_TRUE(guard.Saw("p < ini_string + 80"));
    EXPECT_EQ(79u, std::strlen(ini));
}

TEST_F(Resources, BrushCacheSharesAndCounts) {
    vxBrushCache& cache = app->GetBrushCache();
    // The last argument allows sharing: with 1 the same colour gives the same id and a second
    // reference, with 0 each call below gets an entry of its own.
    unsigned red = cache.GetSolidBrush(RGB(255, 0, 0), 1);
    EXPECT_EQ(red, cache.GetSolidBrush(RGB(255, 0, 0), 1));
    EXPECT_EQ(2, cache.GetEntry(red)->ref_count);
    unsigned a = cache.GetSolidBrush(RGB(0, 255, 0), 0);
    unsigned b = cache.GetSolidBrush(RGB(0, 255, 0), 0);
    EXPECT_NE(a, b);
    // One shared red entry and two separate green ones.
    EXPECT_EQ(3, cache.GetEntryCount());
    EXPECT_EQ(0, cache.RemoveBrush(a));  // frees entry 2 of 3
    EXPECT_EQ(a, cache.GetSolidBrush(RGB(1, 2, 3), 0)) << "a free entry is used again";
    // An id without an entry answers the null brush. The bit 0x8000 marks a stock object, whose
    // number is in the low bits.
    EXPECT_EQ(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), cache.GetHBrush(99));
    EXPECT_EQ(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)),
              cache.GetHBrush(0x8000 | BLACK_BRUSH));
    // Updating a shared entry changes the colour for every holder.
    HBRUSH before = cache.GetHBrush(red);
    cache.UpdateSolidBrush(red, RGB(0, 0, 255));
    LOGBRUSH lb{};
    // The handle is asked for again by id, because an update may replace the brush behind it.
    // Holders should keep the id, not the handle.
    GetObjectA(cache.GetHBrush(red), sizeof lb, &lb);
    EXPECT_EQ(RGB(0, 0, 255), lb.lbColor);
    (void)before;
    // A system colour's brush is taken once, whatever the number of calls.
    unsigned sysId = 0x4000 | COLOR_WINDOW;
    HBRUSH sys = cache.GetHBrush(sysId);
    int entries = cache.GetEntryCount();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sys, cache.GetHBrush(sysId));
    EXPECT_EQ(entries, cache.GetEntryCount());
    // Entry ids start at 1, so the loop includes the count itself. Six calls were made for this
    // brush, yet its entry must hold a single reference.
    for (int i = 1; i <= cache.GetEntryCount(); ++i) {
        if (cache.GetEntry(i)->brush == sys) {
            EXPECT_EQ(1, cache.GetEntry(i)->ref_count);
        }
    }
    // A brush released too often is reported.
    EXPECT_EQ(1, cache.RemoveBrush(red));
    EXPECT_EQ(0, cache.RemoveBrush(red));
    ExpectAsserts guard;
    EXPECT_EQ(0, cache.RemoveBrush(red));
    EXPECT_TRUE(guard.Saw("bi->ref_count"));
}

// ---- fatal ends in child processes ---------------------------------------------------

struct Fatal {
    const char* scenario;
    unsigned code;
    const char* text;
};

// The names must match those registered below. The assertion text stops before the line number, so
// that edits to that source do not break the test.
const Fatal kFatal[] = {
    {"icon", 4352, "Error 1100: Icon resource 30001 is missing."},
    {"menu", 4353, "Error 1101: Menu resource 31999 is missing from the language library."},
    {"string", 4354, "Error 1102: String 30011 is missing from the language library."},
    {"accelerators", 4355,
     "Error 1103: Accelerator table 31999 is missing from the language library."},
    {"cursor", 4356, "Error 1104: Cursor resource 31999 is missing from the language library."},
    {"bitmap", 4357, "Error 1105: Bitmap resource 31999 is missing from the language library."},
    {"assert", 0xFCF4, "Assertion failed: hwnd, file VXWINDOW, line"},
};

// The app is not deleted here, because the body is expected to end the process and not to come
// back.
template <class Body>
void RunWithApp(Body body) {
    auto* app = new vxtest::TestApp();
    body(app);
}

// The initialiser runs before main, so the scenarios are registered by the time a child process
// looks for one. The constant serves just to get the lambda called.
const bool kRegistered = [] {
    vxtest::RegisterChildScenario("icon", [] { RunWithApp([](vxApp* a) { vxIcon i(a, 30001); }); });
    vxtest::RegisterChildScenario("menu", [] { RunWithApp([](vxApp* a) { vxMenu m(a, 31999); }); });
    vxtest::RegisterChildScenario(
        "string", [] { RunWithApp([](vxApp* a) { vxResString s(a, IDS_VX_MISSING, 50); }); });
    vxtest::RegisterChildScenario("accelerators",
                                  [] { RunWithApp([](vxApp* a) { vxAccelerators k(a, 31999); }); });
    vxtest::RegisterChildScenario("cursor",
                                  [] { RunWithApp([](vxApp* a) { vxCursor c(a, 31999); }); });
    vxtest::RegisterChildScenario("bitmap",
                                  [] { RunWithApp([](vxApp* a) { vxBitmap b(a, 31999); }); });
    vxtest::RegisterChildScenario("assert", [] {
        RunWithApp([](vxApp* a) {
            // Constructed but not created, so it has no window handle, and Show must stop at the
            // assertion on hwnd.
            vxChildWindow unborn(a, nullptr);
            unborn.Show();
        });
    });
    return true;
}();

TEST(FatalEnds, MissingResourcesAndAssertionsEndTheProgram) {
    for (const auto& f : kFatal) {
        // A fatal end takes its whole process down, so the scenario runs in a child and the test
        // reads the exit code and output.
        vxtest::ChildResult r = vxtest::RunChild(f.scenario);
        EXPECT_EQ(f.code, r.exit_code) << f.scenario << ": " << r.output;
        EXPECT_NE(std::string::npos, r.output.find(f.text)) << f.scenario << ": " << r.output;
        // This text would mean that the scenario ran to its end instead of stopping at the fault.
        EXPECT_EQ(std::string::npos, r.output.find("scenario returned")) << f.scenario;
    }
}

}  // namespace
