// The records display in a tdWinDisplayControl under Wine: MINI searched for
// "heart" (four records) in a window of fixed size, moved through with the
// keyboard, the scroll bar and the mouse; records marked by clicks into the
// marker column and on marker icons, the marker bar read back from the
// screen, a hotlink clicked; screenshots kept as artifacts.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VXBASE/include/vxwinlst.h"
#include "VXLIB/RECDIS/RDRECDIS.h"
#include "core/runtime/error.h"
#include "outside/text/tdwinctl.h"
#include "tools/testsupport/winpicture.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        TrapBoundary::RethrowPending();
    }
}

std::string ExeDir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

class App : public vxApp {
  public:
    App() : vxApp(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL) {
        SetResHandle(LoadLibraryA((ExeDir() + "KVR_ENU.dll").c_str()));
    }
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

// The display with the program's side of hotlinks recorded.
class ControlDisplay : public rdRecordsDisplay {
  public:
    using rdRecordsDisplay::rdRecordsDisplay;
    void DoHotlink(unsigned kind, const char* data, unsigned length) override {
        links.emplace_back(kind, std::string(data, length));
    }
    std::vector<std::pair<unsigned, std::string>> links;
};

// A marker icon of one colour.
tdWinBitmap* SolidIcon(COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 10);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, 10, 10};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return new tdWinBitmap(bitmap);
}

class RecordsControlTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        volbuild::DatabaseSpec links = volbuild::MiniSpec();
        links.code = "LINK";
        links.records = {{{{"TI", "see {H1,0,0,0,0:base-files} here"}}, {}}};
        BuildSpec(links, "LINK1");
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
        app_ = new App();
        frame_ = new vxTopWindow(app_, nullptr);
        ASSERT_TRUE(frame_->Create());
        frame_->SetCaption("Lorvanex records display");
        frame_->MoveWindow(prRectangle(0, 0, 420, 200), 1);
        frame_->Show();
        ASSERT_TRUE(tdWinDisplayControl::Initialise());
        control_ =
            new tdWinDisplayControl(app_, frame_, 10007, prPoint(8, 8), prDimension(380, 120));
        ASSERT_TRUE(control_->Create());
        options_.SetRecordNumbers(1);
        options_.SetString(0, "(no fields)");
        options_.SetString(2, "%s:\t");
        options_.SetString(3, "Record %d of %d in %s");
        set_.reset(
            new ceRecordSet(new core_Search(db_, prString("heart"), prString()), nullptr, 1));
        display_ = new ControlDisplay(*control_->GetDevice(), font_);
        control_->ChangeTextDisplay(display_);
        display_->ShowRecords(set_.get(), &options_);
        control_->SetFocus();
        Pump();
    }
    void TearDown() override {
        if (control_)
            control_->ChangeTextDisplay(nullptr);
        delete display_;
        delete frame_;
        delete app_;
        Pump();
        set_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    LRESULT Send(UINT m, WPARAM w, LPARAM l) { return SendMessageA(control_->Handle(), m, w, l); }
    // The mouse moved to the point and clicked there.
    void Click(POINT p) {
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        Pump();
    }
    // Where the layout puts the offset: the caret is put there and read
    // back (client coordinates of the control); the caret is left there.
    POINT PointOf(tdOffset offset) {
        display_->SetCaretPosition(offset, tdTextDisplay::cWHERE_CHAR, 0);
        Pump();
        POINT p{0, 0};
        GetCaretPos(&p);
        return p;
    }
    // The offset of the first run of the app type in a paragraph of the
    // record number; cTD_NONE when there is none.
    tdOffset RunOf(unsigned long recordNumber, unsigned appType) {
        tdTextBuffer& b = display_->GetBuffer();
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p)) {
            auto* info = dynamic_cast<const rdParagraphInfo*>(b.GetInfo(p));
            if (!info || info->recordNumber != recordNumber)
                continue;
            for (const tdRun& r : b.ParaRuns(p))
                if (r.appType == appType)
                    return b.ParaStart(p) + r.start;
        }
        return cTD_NONE;
    }
    COLORREF PixelAt(int x, int y) {
        UpdateWindow(control_->Handle());
        HDC dc = GetDC(control_->Handle());
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(control_->Handle(), dc);
        return colour;
    }
    unsigned long TopRecord() {
        std::unique_ptr<rdRecordsSelPosition> top(display_->GetPosition(0));
        return top ? top->info.record : HIGHVAL;
    }
    int ScrollPos() {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(control_->Handle(), SB_VERT, &si);
        // The range is 0 to 2000 for the thumb (the bar counts the page in).
        EXPECT_EQ(si.nMax - static_cast<int>(si.nPage > 0 ? si.nPage : 1) + 1, 2000);
        return si.nPos;
    }
    // The user drops the thumb at the position.
    void Thumb(int pos) {
        SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
        SetScrollInfo(control_->Handle(), SB_VERT, &si, TRUE);
        Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        Pump();
    }

    core_Database* db_ = nullptr;
    rdOptions options_;
    std::unique_ptr<ceRecordSet> set_;
    tdWinFont font_{"Arial,10,0,0,0,400,0,0,0,0,0,0,0,0"};
    App* app_ = nullptr;
    vxTopWindow* frame_ = nullptr;
    tdWinDisplayControl* control_ = nullptr;
    ControlDisplay* display_ = nullptr;
};

TEST_F(RecordsControlTest, KeysScrollBarAndMouseMoveThroughTheRecords) {
    EXPECT_EQ(TopRecord(), 0u);
    EXPECT_EQ(ScrollPos(), 0);
    rdRecordInfo info;
    ASSERT_EQ(display_->GetRecordInfo(info, 0), 1);
    EXPECT_EQ(info.recordNumber, 1u);
    EXPECT_EQ(info.count, 4u);
    // Page down until the caret reaches another record.
    for (int i = 0; i < 10 && display_->GetRecordInfo(info, 0) && info.record == 0; ++i)
        Send(WM_KEYDOWN, VK_NEXT, 0);
    Pump();
    ASSERT_EQ(display_->GetRecordInfo(info, 0), 1);
    EXPECT_GT(info.record, 0u);
    // End stays in the line's record.
    const unsigned long before = info.record;
    Send(WM_KEYDOWN, VK_END, 0);
    ASSERT_EQ(display_->GetRecordInfo(info, 0), 1);
    EXPECT_EQ(info.record, before);
    // The scroll bar goes by record: 2000 is the last, 1000 between 1 and 2.
    Thumb(2000);
    EXPECT_EQ(TopRecord(), 3u);
    EXPECT_EQ(ScrollPos(), 2000);
    Thumb(700);
    EXPECT_EQ(TopRecord(), 1u);
    EXPECT_EQ(ScrollPos(), 667);
    // A click on the first line puts the caret into the top record.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 4));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(20, 4));
    ASSERT_EQ(display_->GetRecordInfo(info, 0), 1);
    EXPECT_EQ(info.record, 1u);
    EXPECT_EQ(info.recordNumber, 3u);
}

// Kept as a build artifact: RECORDS_SHOT names the file.
TEST_F(RecordsControlTest, Screenshot) {
    const char* target = getenv("RECORDS_SHOT");
    std::string path = target && *target ? target : ExeDir() + "records_display.bmp";
    EXPECT_TRUE(kvtest::SaveWindowPicture(frame_->Handle(), path).written) << path;
}

TEST_F(RecordsControlTest, ClicksMarkRecordsAndFollowHotlinks) {
    ceMarkedRecordSet marked(db_);
    set_.reset(new ceRecordSet(new core_Search(db_, prString("heart"), prString()), &marked, 1));
    options_.SetMarkerIcons(1).SetMarkerBorder(1);
    const COLORREF red = RGB(255, 0, 0);
    display_->SetMarkerIcons(tdColour(red), SolidIcon(RGB(0, 128, 0)), SolidIcon(RGB(0, 0, 255)),
                             SolidIcon(RGB(0, 128, 0)), SolidIcon(RGB(0, 0, 255)),
                             SolidIcon(RGB(0, 128, 0)), SolidIcon(RGB(0, 0, 255)));
    display_->ShowRecords(set_.get(), &options_);
    Pump();

    // A click into the marker column beside record 1's title marks it; the
    // marker bar shows in the marker colour.
    const tdOffset title1 = RunOf(1, rdRecordsDisplay::cAPP_TITLE);
    ASSERT_NE(title1, cTD_NONE);
    POINT p = PointOf(title1);
    Click(POINT{1, p.y + 2});
    EXPECT_EQ(set_->IsMarked(0, 1, nullptr, 0), ceRecordSet::Marked);
    EXPECT_EQ(marked.NumberMarked(), 1u);
    EXPECT_EQ(PixelAt(0, p.y + 2), red);

    // A click on record 3's marker icon marks it too; a second click on it
    // takes the mark away.
    const tdOffset icon3 = RunOf(3, rdRecordsDisplay::cAPP_MARKER);
    ASSERT_NE(icon3, cTD_NONE);
    POINT q = PointOf(icon3);
    Click(POINT{q.x + 3, q.y + 3});
    EXPECT_EQ(set_->IsMarked(0, 3, nullptr, 0), ceRecordSet::Marked);
    EXPECT_EQ(PixelAt(q.x + 3, q.y + 3), RGB(0, 0, 255));  // the marked icon
    {
        const char* target = getenv("MARKS_SHOT");
        std::string path = target && *target ? target : ExeDir() + "records_marks.bmp";
        EXPECT_TRUE(kvtest::SaveWindowPicture(frame_->Handle(), path).written) << path;
    }
    Click(POINT{q.x + 3, q.y + 3});
    EXPECT_EQ(set_->IsMarked(0, 3, nullptr, 0), ceRecordSet::Unmarked);
    EXPECT_EQ(PixelAt(q.x + 3, q.y + 3), RGB(0, 128, 0));

    // A click on a hotlink run reaches DoHotlink with its kind and data.
    core_Database* links = list_->CreateDB("LINK");
    ASSERT_NE(links, nullptr);
    {
        ceRecordSet see(new core_Search(links, prString("see"), prString()), &marked, 1);
        display_->ShowRecords(&see, &options_);
        Pump();
        const tdOffset link = RunOf(1, 1);
        ASSERT_NE(link, cTD_NONE);
        POINT l = PointOf(link + 1);
        Click(POINT{l.x + 1, l.y + 3});
        // (No ASSERT here: the records of `see` must be taken down before
        // the database goes, whatever the click did.)
        EXPECT_EQ(display_->links.size(), 1u);
        if (!display_->links.empty()) {
            EXPECT_EQ(display_->links[0].first, 1u);
            EXPECT_NE(display_->links[0].second.find("X1,0,0,0,0"), std::string::npos);
        }
        display_->ClearRecords();
    }
    delete links;
}

}  // namespace
