// Term mapping in the real program: Lorvanex.exe opens THES (free text in
// TI and AB maps to the subject headings MH), a single word is refused as
// no phrase, quoted text opens the mapping dialog with the mapped terms, a
// term's thesaurus detail opens from it, and the thesaurus button searches
// the term through the selected terms; without a thesaurus the dialog's
// thesaurus buttons are disabled and a choice runs the term's own
// statement. The searches are read back from a download of the history.
// The mapping dialog's picture is kept (MAPPING_SHOT names it).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace termmapping_test {

constexpr int kEntry = 10003;
constexpr int kMapButton = 101;
constexpr int kMappedList = 10001;
constexpr int kDetailButton = 10003;
constexpr int kThesaurusButton = 5982;
constexpr int kMappedDisplay = 10003;
constexpr int kSubheadingSource = 6255;
constexpr int kSubheadingAdd = 6257;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;

// Types the statement (the edit tells its pane, which enables the map
// button).
void TypeStatement(HWND frame, const char* text) {
    ::SendMessageA(Control(frame, kEntry), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

bool MapButtonEnabled(HWND frame) {
    HWND button = Control(frame, kMapButton);
    return button && ::IsWindowEnabled(button);
}

// Selects the row holding the text; answers false when none does.
bool SelectMappedRow(HWND dialog, const std::string& text) {
    HWND list = ::GetDlgItem(dialog, kMappedList);
    const std::vector<std::string> rows = ListBoxRows(list);
    const auto at = std::find(rows.begin(), rows.end(), text);
    if (at == rows.end())
        return false;
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at - rows.begin()), 0);
    return true;
}

std::string MappingShotPath() {
    return PicturePath("MAPPING_SHOT", "mapping_dialog.bmp");
}

class TermMappingTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("termmapping");
        exe_ = InstallProgram(dir_);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }
    // THES, or (withThesaurus false) its records and headings with no
    // thesaurus behind them.
    void BuildThes(bool withThesaurus) {
        volbuild::VolumeSpec volume = volbuild::ThesVolume();
        volume.hasThesaurus = withThesaurus;
        volbuild::BuildVolume(dir_ + "VOLS\\THES1", volume);
    }

    std::string dir_, exe_;
    std::size_t steps_done_ = 0;
};

// A word alone is refused (a message, nothing searched); quoted, it maps to
// the headings of the records holding it. The detail button shows Lung
// Tumours' thesaurus detail; the thesaurus button searches it with the
// subheading chosen, and the dialog comes back until cancelled.
TEST_F(TermMappingTest, MappedTermsSearchedThroughTheThesaurus) {
    BuildThes(true);
    const std::string shot = MappingShotPath();
    ::DeleteFileA(shot.c_str());
    const std::string searchFile = dir_ + "search.txt";
    std::vector<std::string> rows, boxes;
    std::string detailCaption;
    bool detailEnabled = false, thesaurusEnabled = false, detailShown = false;
    int mappingDialogs = 0, subheadingDialogs = 0;
    HWND firstMapping = nullptr;
    bool thesaurusPressed = false;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeStatement(frame, "heart"); }},
        {Settled(MapButtonEnabled),
         [](HWND frame) { ::PostMessageA(Control(frame, kMapButton), BM_CLICK, 0, 0); }},
        {Settled([&](HWND) { return !boxes.empty(); }),
         [](HWND frame) { TypeStatement(frame, "\"heart\""); }},
        {Settled(MapButtonEnabled),
         [](HWND frame) { ::PostMessageA(Control(frame, kMapButton), BM_CLICK, 0, 0); }},
        {Settled([&](HWND) { return mappingDialogs == 2; }),
         [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0); }},
        {[&](HWND) { return ReadFileText(searchFile).find("Record") != std::string::npos; },
         [](HWND) {}},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (AnswerBoxOrFile(d, boxes, searchFile))
            return;
        if (HWND list = ::GetDlgItem(d.window, kMappedList)) {
            ++mappingDialogs;
            if (mappingDialogs == 1) {
                rows = ListBoxRows(list);
                detailEnabled = ::IsWindowEnabled(::GetDlgItem(d.window, kDetailButton)) != 0;
                thesaurusEnabled = ::IsWindowEnabled(::GetDlgItem(d.window, kThesaurusButton)) != 0;
                SaveWindowPicture(d.window, shot);
                firstMapping = d.window;
                if (SelectMappedRow(d.window, "Lung Tumours"))
                    PressButton(d.window, kDetailButton);
                return;
            }
            PressButton(d.window, IDCANCEL);
            return;
        }
        if (::GetDlgItem(d.window, kMappedDisplay)) {
            detailShown = true;
            char caption[200] = "";
            ::GetWindowTextA(d.window, caption, sizeof caption);
            detailCaption = caption;
            PressButton(d.window, IDOK);
            return;
        }
        if (HWND source = ::GetDlgItem(d.window, kSubheadingSource)) {
            ++subheadingDialogs;
            ::SendMessageA(source, LB_SETSEL, FALSE, -1);
            const int n = static_cast<int>(::SendMessageA(source, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i)
                if (ListBoxRowText(source, i).rfind("DT ", 0) == 0)
                    ::SendMessageA(source, LB_SETSEL, TRUE, i);
            ::PostMessageA(d.window, WM_COMMAND, MAKEWPARAM(kSubheadingSource, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(source));
            PressButton(d.window, kSubheadingAdd);
            PressButton(d.window, IDOK);
            return;
        }
        PressButton(d.window, IDOK);
    };
    // Once the detail is closed over it, the first mapping dialog's
    // thesaurus button searches the term.
    options.poll = [&](const std::vector<HWND>& dialogs) {
        if (thesaurusPressed || !detailShown || dialogs.size() != 1 || dialogs[0] != firstMapping)
            return;
        thesaurusPressed = true;
        PressButton(firstMapping, kThesaurusButton);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    ASSERT_EQ(boxes.size(), 1u) << seen;  // the refused word
    EXPECT_NE(boxes[0].find("not valid"), std::string::npos) << boxes[0];
    EXPECT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), 10u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Lung Tumours"), rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_TRUE(detailEnabled);
    EXPECT_TRUE(thesaurusEnabled);
    EXPECT_EQ(detailCaption, "Lung Tumours");
    EXPECT_EQ(subheadingDialogs, 1) << seen;
    const std::string search = ReadFileText(searchFile);
    // The free text as the first entry, the term with its subheading next.
    EXPECT_NE(search.find("\"HEART\" in TI,AB"), std::string::npos) << search;
    EXPECT_NE(search.find("Lung-Tumours"), std::string::npos) << search;
    EXPECT_NE(search.find("Record 1 of 1"), std::string::npos) << search;  // R2: drug therapy
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

// Without a thesaurus the detail and thesaurus buttons are disabled and the
// chosen term's own statement is searched.
TEST_F(TermMappingTest, WithoutAThesaurusTheTermsOwnStatementRuns) {
    BuildThes(false);
    const std::string searchFile = dir_ + "search.txt";
    std::vector<std::string> rows, boxes;
    bool detailEnabled = true, thesaurusEnabled = true;
    int mappingDialogs = 0;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeStatement(frame, "\"heart\""); }},
        {Settled(MapButtonEnabled),
         [](HWND frame) { ::PostMessageA(Control(frame, kMapButton), BM_CLICK, 0, 0); }},
        {Settled([&](HWND) { return mappingDialogs == 2; }),
         [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0); }},
        {[&](HWND) { return ReadFileText(searchFile).find("Record") != std::string::npos; },
         [](HWND) {}},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 120000;
    options.answer = [&](const ChildDialog& d) {
        if (AnswerBoxOrFile(d, boxes, searchFile))
            return;
        if (HWND list = ::GetDlgItem(d.window, kMappedList)) {
            ++mappingDialogs;
            if (mappingDialogs == 1) {
                rows = ListBoxRows(list);
                detailEnabled = ::IsWindowEnabled(::GetDlgItem(d.window, kDetailButton)) != 0;
                thesaurusEnabled = ::IsWindowEnabled(::GetDlgItem(d.window, kThesaurusButton)) != 0;
                ::SendMessageA(list, LB_SETCURSEL, 0, 0);
                PressButton(d.window, IDOK);
                return;
            }
            PressButton(d.window, IDCANCEL);
            return;
        }
        PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_TRUE(boxes.empty()) << seen;
    EXPECT_FALSE(detailEnabled);
    EXPECT_FALSE(thesaurusEnabled);
    EXPECT_FALSE(rows.empty());
    const std::string search = ReadFileText(searchFile);
    EXPECT_NE(search.find("\"HEART\" in TI,AB"), std::string::npos) << search;
    // The heading's own statement, as its second entry.
    EXPECT_NE(search.find("2          1    \"Heart Diseases/diagnosis\" in MH"), std::string::npos)
        << search;
}

}  // namespace termmapping_test
