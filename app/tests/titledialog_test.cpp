// The database title dialog of the real program: four databases of four
// families opened together bring it up after the open, one page per family.
// Previous and Next step through them; the family whose [Sponsor] entry
// names a TIFF and the family whose title page links one of its database's
// graphics show the picture beside a narrowed title page; a missing file and
// a file that is no graphic show none, the title page at full width.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace titledialog_test {

constexpr const char* kSelection = "Choose databases";
constexpr int kTemplateNext = 6000, kTemplatePrevious = 6002;
constexpr int kHeader = 5876, kTitle = 5883, kSponsor = 6115;

struct Page {
    bool previous = false, next = false, sponsor = false;
    int black = 0;  // black pixels of the sponsor's picture on the screen
    RECT header{}, title{};
};

RECT Rect(HWND dialog, int id) {
    RECT r{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &r);
    return r;
}

// The sponsor's black pixels once the control has painted the page shown
// (its paint follows the step in the program's own message loop): polled
// for a few seconds, 0 when none shows.
int SponsorBlack(HWND sponsor) {
    const DWORD start = ::GetTickCount();
    int black = 0;
    while ((black = CountPixels(sponsor, 0, 0, 0)) <= 0 && ::GetTickCount() - start < 5000)
        ::Sleep(20);
    return black;
}

Page Read(HWND d) {
    Page p;
    p.previous = ::IsWindowEnabled(::GetDlgItem(d, kTemplatePrevious)) != FALSE;
    p.next = ::IsWindowEnabled(::GetDlgItem(d, kTemplateNext)) != FALSE;
    p.sponsor = ::IsWindowVisible(::GetDlgItem(d, kSponsor)) != FALSE;
    if (p.sponsor)
        p.black = SponsorBlack(::GetDlgItem(d, kSponsor));
    p.header = Rect(d, kHeader);
    p.title = Rect(d, kTitle);
    return p;
}

std::string Caption(HWND d) {
    char text[300] = "";
    ::GetWindowTextA(d, text, sizeof text);
    return text;
}

// The page's caption names the database by its short name, the title's
// first word.
volbuild::DatabaseSpec Family(const std::string& code, const std::string& family,
                              const std::string& title) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.code = code;
    spec.family = family;
    spec.title = title;
    return spec;
}

class TitleDialogTest : public AppTest {};

}  // namespace titledialog_test

using namespace titledialog_test;

TEST_F(TitleDialogTest, OnePagePerFamilyWithTheSponsorsPictureBesideIt) {
    const std::string fixtures = TiffFixtureDir();
    ASSERT_TRUE(std::filesystem::exists(fixtures + "MANIFEST"));
    const std::string dir = TempDir("titledialog");
    const std::string exe = InstallProgram(dir);
    volbuild::VolumeSpec volume;
    volume.label = "TITLES1";
    volbuild::DatabaseSpec pict = Family("PICT", "PC", "Pictured database");
    pict.graphics.push_back({volbuild::ToBytes(ReadFileText(fixtures + "fax_g4.tif")), 1});
    pict.guides.headeredTitle = volbuild::ToBytes("The database's own title page\nSponsored by ");
    volbuild::PutBytes(pict.guides.headeredTitle,
                       volbuild::CookedGraphicLink("PICT", 0, "the fax page"));
    volume.databases = {Family("SPON", "SP", "Sponsored database"),
                        Family("MISS", "MS", "Missing file database"),
                        Family("TEXT", "TX", "Textfile database"), pict};
    volbuild::BuildVolume(dir + "VOLS\\TITLES1", volume);
    WriteFileText(dir + "notes.txt", "not a picture\r\n");
    WriteFileText(dir + "LORVANEX.INI",
                  "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[Sponsor]\r\nSP=" + fixtures +
                      "fax_g4.tif\r\nMS=" + dir + "gone.tif\r\nTX=" + dir +
                      "notes.txt\r\n[CORE]\r\nDRIVES = " + dir + "VOLS\\*\r\n");
    const std::string shot = PicturePath("TITLE_SHOT", "title_dialog.bmp");
    ::DeleteFileA(shot.c_str());

    const std::string prefix = LibraryString(5839).substr(0, LibraryString(5839).find("%s"));
    std::map<std::string, Page> pages;
    std::vector<std::string> order;
    bool chosen = false;
    ChildOptions options;
    options.exe = exe;
    options.answer = [&](const ChildDialog& d) {
        if (d.caption == kSelection && !chosen) {
            chosen = true;
            ::SendMessageA(::GetDlgItem(d.window, 5871), LB_SETSEL, TRUE, -1);
            ::SendMessageA(d.window, WM_COMMAND, MAKEWPARAM(6089, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(d.window, 6089)));
            PressButton(d.window, IDOK);
            return;
        }
        if (d.caption.rfind(prefix, 0) != 0) {
            PressButton(d.window, d.caption == kSelection ? IDCANCEL : IDOK);
            return;
        }
        // The title dialog: each page read, Next until the last, then one
        // step back.
        SaveWindowPicture(d.window, shot);
        for (int i = 0; i < 4; ++i) {
            const std::string caption = Caption(d.window);
            order.push_back(caption.substr(prefix.size()));
            pages[caption.substr(prefix.size())] = Read(d.window);
            ::SendMessageA(d.window, WM_COMMAND, MAKEWPARAM(kTemplateNext, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(d.window, kTemplateNext)));
        }
        ::SendMessageA(d.window, WM_COMMAND, MAKEWPARAM(kTemplatePrevious, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d.window, kTemplatePrevious)));
        order.push_back(Caption(d.window).substr(prefix.size()));
        PressButton(d.window, IDOK);
    };
    options.close_when = [&](const std::string&) { return !pages.empty(); };
    ChildResult run = RunChild(options);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.closed);
    std::string seen;
    for (const std::string& o : order)
        seen += "[" + o + "] ";
    ASSERT_EQ(4u, pages.size()) << seen;
    // Next at the last page stays there; Previous goes back one.
    ASSERT_EQ(5u, order.size());
    EXPECT_EQ(order[2], order[4]);
    EXPECT_FALSE(pages[order[0]].previous);
    EXPECT_TRUE(pages[order[0]].next);
    EXPECT_TRUE(pages[order[1]].previous && pages[order[1]].next);
    EXPECT_TRUE(pages[order[2]].previous && pages[order[2]].next);
    EXPECT_TRUE(pages[order[3]].previous);
    EXPECT_FALSE(pages[order[3]].next);
    const Page& sponsored = pages["Sponsored"];
    const Page& own = pages["Pictured"];
    const Page& missing = pages["Missing"];
    const Page& text = pages["Textfile"];
    for (const Page* p : {&sponsored, &own}) {
        EXPECT_TRUE(p->sponsor);
        EXPECT_GT(p->black, 0);
        EXPECT_GT(p->title.left, p->header.left + 20);
        EXPECT_EQ(p->title.right, p->header.right);
    }
    for (const Page* p : {&missing, &text}) {
        EXPECT_FALSE(p->sponsor);
        EXPECT_EQ(p->header.left, p->title.left);
        EXPECT_EQ(p->header.right, p->title.right);
    }
    EXPECT_TRUE(std::filesystem::exists(shot));
}
