// The term screen in the real program: Lorvanex.exe opens THES, the test
// presses the bar's term button, looks words up in the permuted list, opens
// a term's detail and one of its hierarchies, goes back through the browse
// history, collects two terms with subheadings and searches them; the
// searches are read back from a download. Pictures of the three panes are
// kept (TERM_SHOT names the term list's; the others lie beside it).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace termscreen_test {

constexpr int kEntry = 10003;
constexpr int kLookUp = 10004;
constexpr int kTermButton = 6683;
constexpr int kList = 6198;
constexpr int kDetail = 6199;
constexpr int kBack = 6200;
constexpr int kSearch = 6208;
constexpr int kAdd = 6209;
constexpr int kSubheadingSource = 6255;
constexpr int kSubheadingAdd = 6257;
constexpr int kBrowseList = 6271;
constexpr int kMenuHierarchy = IDM_HIERARCHY;
constexpr int kMenuBrowseHistory = IDM_BROWSE_HISTORY;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;
constexpr int kSelectedButton = 6210;
constexpr int kSearchScreenButton = 6680;
constexpr int kQuestionClear = 6266;
constexpr int kMenuResetScreen = IDM_RESET_TERM_SCREEN;
constexpr int kMenuClearBrowseHistory = IDM_CLEAR_BROWSE_HISTORY;
constexpr int kMenuClearSelected = IDM_CLEAR_SELECTED_TERMS;
constexpr int kRecordsDisplay = 10005;
// Hit_Hilite and Text_Colour of the test's colour scheme.
constexpr unsigned kHitColour = Rgb(200, 0, 170);
constexpr unsigned kTextColour = Rgb(0, 90, 160);

// The lit text of the records display and the text left unlit after it on
// the lines it lights (in pixels of their colours): a heading lit in part
// leaves its other words unlit beside it.
struct LitLines {
    int lit = 0;
    int unlitAfter = 0;
};

LitLines ReadLitLines(HWND frame) {
    const WindowPixels px = ReadWindowPixels(Control(frame, kRecordsDisplay));
    LitLines out;
    int top = px.height, bottom = -1, right = -1;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (px.At(x, y) == kHitColour) {
                ++out.lit;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            }
    for (int y = top; y <= bottom; ++y)
        for (int x = right + 1; x < px.width; ++x)
            out.unlitAfter += px.At(x, y) == kTextColour ? 1 : 0;
    return out;
}

int TermSelectedRow(HWND list) {
    return list ? static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0)) : -1;
}

std::string SelectedText(HWND frame) {
    HWND list = Control(frame, kList);
    const int row = TermSelectedRow(list);
    return row >= 0 ? ListBoxRowText(list, row) : "";
}

void Press(HWND frame, int id) {
    ::PostMessageA(Control(frame, id), BM_CLICK, 0, 0);
}

void LookUp(HWND frame, const char* text) {
    ::SendMessageA(Control(frame, kEntry), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    Press(frame, kLookUp);
}

// Selects the list's row as a click would and tells its pane.
void ChooseRow(HWND list, int row) {
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    ::PostMessageA(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
}

void Menu(HWND frame, int item) {
    ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(item, 0), 0);
}

// The subheading dialog: the rows whose codes are given moved over, OK.
void ChooseSubheadings(HWND dialog, const std::vector<std::string>& codes) {
    HWND source = ::GetDlgItem(dialog, kSubheadingSource);
    ::SendMessageA(source, LB_SETSEL, FALSE, -1);
    const int n = static_cast<int>(::SendMessageA(source, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const std::string text = ListBoxRowText(source, i);
        for (const std::string& code : codes)
            if (text.rfind(code + " ", 0) == 0)
                ::SendMessageA(source, LB_SETSEL, TRUE, i);
    }
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kSubheadingSource, LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(source));
    PressButton(dialog, kSubheadingAdd);
    PressButton(dialog, IDOK);
}

std::string ShotPath(const std::string& name) {
    const char* target = std::getenv("TERM_SHOT");
    if (target && *target) {
        const std::string list = target;
        const size_t slash = list.find_last_of("\\/");
        return (slash == std::string::npos ? std::string() : list.substr(0, slash + 1)) + name;
    }
    return ExeDir() + name;
}

bool Enabled(HWND frame, int id) {
    HWND control = Control(frame, id);
    return control && ::IsWindowEnabled(control);
}

class TermScreenTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("termscreen");
        exe_ = InstallProgram(dir_);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[SCHEME1]\r\nHit_Hilite=200,0,170\r\nText_Colour=0,90,160\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }

    // THES, or (withTrees false) its thesaurus with no term in a tree, so
    // that it has no tree file.
    void BuildThes(bool withTrees) {
        volbuild::VolumeSpec volume = volbuild::ThesVolume();
        if (!withTrees)
            for (volbuild::ThesaurusTerm& term : volume.thesaurus.terms)
                term.trees.clear();
        volbuild::BuildVolume(dir_ + "VOLS\\THES1", volume);
    }

    std::string dir_, exe_;
    std::size_t steps_done_ = 0;
};

// "lung" lists the word and the three terms holding it; "lung tum" selects
// Lung Tumours, whose detail shows its two tree positions; the second
// position's hierarchy lists C10 under four heading rows; the browse
// history holds the detail and the list, and Back returns to each. Lung
// Tumours with DT and PA and Heart Diseases with DI are searched: two
// entries and their combination.
TEST_F(TermScreenTest, ListDetailHierarchyBackAndSearchingSelectedTerms) {
    BuildThes(true);
    const std::string listShot = ShotPath("term_list.bmp");
    const std::string detailShot = ShotPath("term_detail.bmp");
    const std::string hierarchyShot = ShotPath("term_hierarchy.bmp");
    for (const std::string& shot : {listShot, detailShot, hierarchyShot})
        ::DeleteFileA(shot.c_str());
    const std::string searchFile = dir_ + "search.txt";
    std::vector<std::string> lungRows, detailRows, browseRows;
    std::string typedSelection, backToDetail, backToList;
    int hierarchyCount = -1, hierarchySelected = -1;
    int subheadingDialogs = 0;
    std::vector<std::string> boxes;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { Press(frame, kTermButton); }},
        {Settled([](HWND frame) { return Control(frame, kLookUp) && Control(frame, kList); }),
         [](HWND frame) { LookUp(frame, "lung"); }},
        {Settled([](HWND frame) { return ListBoxRows(Control(frame, kList)).size() >= 4; }),
         [&](HWND frame) {
             lungRows = ListBoxRows(Control(frame, kList));
             lungRows.resize(std::min<size_t>(lungRows.size(), 5));
             lungRows.push_back("selected " + SelectedText(frame));
             SaveWindowPicture(frame, listShot);
             LookUp(frame, "lung tum");
         }},
        {Settled([](HWND frame) { return SelectedText(frame) == "Lung Tumours"; }),
         [&](HWND frame) {
             typedSelection = SelectedText(frame);
             Press(frame, kDetail);
         }},
        {Settled([](HWND frame) {
             const std::vector<std::string> rows = ListBoxRows(Control(frame, kList));
             return rows.size() >= 6 && rows[0].find("C04.588.894") != std::string::npos;
         }),
         [&](HWND frame) {
             HWND list = Control(frame, kList);
             detailRows = ListBoxRows(list);
             SaveWindowPicture(frame, detailShot);
             // The term's own row of the second position.
             int own = -1;
             for (int i = 0; i < static_cast<int>(detailRows.size()); ++i)
                 if (detailRows[i] == "Lung Tumours")
                     own = i;
             ChooseRow(list, own);
         }},
        {Settled([](HWND) { return true; }), [](HWND frame) { Menu(frame, kMenuHierarchy); }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kList);
             return list && !(::GetWindowLongA(list, GWL_STYLE) & LBS_HASSTRINGS);
         }),
         [&](HWND frame) {
             HWND list = Control(frame, kList);
             hierarchyCount = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
             hierarchySelected = TermSelectedRow(list);
             SaveWindowPicture(frame, hierarchyShot);
             Menu(frame, kMenuBrowseHistory);
         }},
        {Settled([&](HWND) { return !browseRows.empty(); }),
         [](HWND frame) { Press(frame, kBack); }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kList);
             return list && (::GetWindowLongA(list, GWL_STYLE) & LBS_HASSTRINGS) &&
                    ListBoxRowText(list, 0).find("C04") != std::string::npos;
         }),
         [&](HWND frame) {
             backToDetail = ListBoxRowText(Control(frame, kList), 0);
             Press(frame, kBack);
         }},
        {Settled([](HWND frame) {
             return SelectedText(frame) == "Lung Tumours" &&
                    ListBoxRowText(Control(frame, kList), 0).find("C04") == std::string::npos;
         }),
         [&](HWND frame) {
             backToList = SelectedText(frame);
             Press(frame, kAdd);
         }},
        {Settled([&](HWND) { return subheadingDialogs == 1; }),
         [](HWND frame) { LookUp(frame, "heart dis"); }},
        {Settled([](HWND frame) { return SelectedText(frame) == "Heart Diseases"; }),
         [](HWND frame) { Press(frame, kAdd); }},
        {Settled([&](HWND) { return subheadingDialogs == 2; }),
         [](HWND frame) { Press(frame, kSearch); }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kList);
             return Control(frame, kLookUp) == nullptr || list == nullptr;
         }),
         [](HWND frame) { Menu(frame, kMenuDownload); }},
        {[&](HWND) { return ReadFileText(searchFile).find("of 3") != std::string::npos; },
         [](HWND) {}},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 150000;
    options.answer = [&](const ChildDialog& d) {
        if (AnswerBoxOrFile(d, boxes, searchFile))
            return;
        if (HWND browse = ::GetDlgItem(d.window, kBrowseList)) {
            browseRows = ListBoxRows(browse);
            PressButton(d.window, IDCANCEL);
            return;
        }
        if (::GetDlgItem(d.window, kSubheadingSource)) {
            ++subheadingDialogs;
            ChooseSubheadings(d.window, subheadingDialogs == 1
                                            ? std::vector<std::string>{"DT", "PA"}
                                            : std::vector<std::string>{"DI"});
            return;
        }
        PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_TRUE(boxes.empty()) << seen;
    EXPECT_EQ(lungRows, (std::vector<std::string>{"LUNG", "Lung Cancer see Lung Tumours",
                                                  "Lung Diseases", "Lung Tumours", "ORGAN",
                                                  "selected Lung Cancer see Lung Tumours"}))
        << seen;
    EXPECT_EQ(typedSelection, "Lung Tumours");
    std::string detail;
    for (const std::string& row : detailRows)
        detail += row + "|";
    EXPECT_EQ(detail,
              "Tree 1 of 2 C04.588.894 Tumours by Organ|Lung Tumours||"
              "Tree 2 of 2 C10.300.540 Lung Diseases|Lung Tumours||");
    EXPECT_EQ(hierarchyCount, 10) << detail;
    EXPECT_EQ(hierarchySelected, 4 + 4);  // Lung Tumours under Lung Diseases
    ASSERT_EQ(browseRows.size(), 2u);
    EXPECT_NE(browseRows[0].find("Lung Tumours"), std::string::npos);
    EXPECT_NE(browseRows[0].find("detail"), std::string::npos) << browseRows[0];
    EXPECT_NE(browseRows[1].find("list"), std::string::npos) << browseRows[1];
    EXPECT_NE(backToDetail.find("C04"), std::string::npos);
    EXPECT_EQ(backToList, "Lung Tumours");
    const std::string search = ReadFileText(searchFile);
    EXPECT_NE(search.find("Lung-Tumours"), std::string::npos) << search;
    EXPECT_NE(search.find("#1 or #2"), std::string::npos) << search;
    EXPECT_NE(search.find("Record 3 of 3"), std::string::npos) << search;
    for (const std::string& shot : {listShot, detailShot, hierarchyShot})
        EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

// A thesaurus search lights the headings it found whole, with their
// subheadings: the MH line of "Heart Failure" and of "Lung Tumours/drug
// therapy" has nothing unlit after the lit text (only the first word was
// lit). A picture of the second is kept (THESAURUS_HIT_SHOT). Then an
// accented word typed on the term screen finds the entry of its plain form
// ("lüng dis" selected Liver Diseases).
TEST_F(TermScreenTest, ThesaurusHeadingsLitWholeAndAccentedTermsTyped) {
    BuildThes(true);
    const std::string shot = PicturePath("THESAURUS_HIT_SHOT", "thesaurus_hit.bmp");
    ::DeleteFileA(shot.c_str());
    LitLines term, qualified;
    std::string accented;
    std::vector<std::string> boxes;
    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { TypeAndRun(frame, "THESAURUSTERM heart failure"); }},
        {Settled(
             [](HWND frame) { return HistoryListRows(frame) == 1 && ReadLitLines(frame).lit > 0; }),
         [&](HWND frame) {
             term = ReadLitLines(frame);
             TypeAndRun(frame, "THESAURUSTERM lung tumours/DT");
         }},
        {Settled(
             [](HWND frame) { return HistoryListRows(frame) == 2 && ReadLitLines(frame).lit > 0; }),
         [&](HWND frame) {
             qualified = ReadLitLines(frame);
             SaveWindowPicture(frame, shot);
             Press(frame, kTermButton);
         }},
        {Settled([](HWND frame) { return Control(frame, kLookUp) && Control(frame, kList); }),
         [](HWND frame) { LookUp(frame, "l\xFCng dis"); }},
        {Settled([](HWND frame) { return !SelectedText(frame).empty(); }),
         [&](HWND frame) { accented = SelectedText(frame); }},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 90000;
    options.answer = [&](const ChildDialog& d) {
        if (!AnswerBoxOrFile(d, boxes, dir_ + "unused.txt"))
            PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_TRUE(boxes.empty()) << seen;
    EXPECT_GT(term.lit, 0);
    EXPECT_EQ(term.unlitAfter, 0) << "lit " << term.lit;
    EXPECT_GT(qualified.lit, term.lit);
    EXPECT_EQ(qualified.unlitAfter, 0) << "lit " << qualified.lit;
    EXPECT_EQ(accented, "Lung Diseases");
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot;
}

// Without a tree file the detail is flat: the term, then its narrower
// terms under their caption. The menus clear the browse history (Back goes
// grey) and the selected terms, and reset the screen (after its question)
// to an empty term list.
TEST_F(TermScreenTest, FlatDetailAndTheClearAndResetMenus) {
    BuildThes(false);
    std::vector<std::string> flatRows, boxes;
    bool backBefore = false, backAfter = true, selectedBefore = false, selectedAfter = true;
    int rowsAfterReset = -1;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { Press(frame, kTermButton); }},
        {Settled([](HWND frame) { return Control(frame, kLookUp) && Control(frame, kList); }),
         [](HWND frame) { LookUp(frame, "smoking"); }},
        {Settled([](HWND frame) { return SelectedText(frame) == "Smoking"; }),
         [](HWND frame) { Press(frame, kAdd); }},
        {Settled([](HWND frame) { return Enabled(frame, kSelectedButton); }),
         [](HWND frame) { Press(frame, kDetail); }},
        {Settled([](HWND frame) {
             const std::vector<std::string> rows = ListBoxRows(Control(frame, kList));
             return rows.size() >= 5 && rows[1] == "Smoking";
         }),
         [&](HWND frame) {
             flatRows = ListBoxRows(Control(frame, kList));
             backBefore = Enabled(frame, kBack);
             selectedBefore = Enabled(frame, kSelectedButton);
             Menu(frame, kMenuClearBrowseHistory);
         }},
        {Settled([](HWND frame) { return !Enabled(frame, kBack); }),
         [&](HWND frame) {
             backAfter = Enabled(frame, kBack);
             Menu(frame, kMenuClearSelected);
         }},
        {Settled([](HWND frame) { return !Enabled(frame, kSelectedButton); }),
         [&](HWND frame) {
             selectedAfter = Enabled(frame, kSelectedButton);
             Menu(frame, kMenuResetScreen);
         }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kList);
             return list && ListBoxRows(list).empty();
         }),
         [&](HWND frame) {
             rowsAfterReset = static_cast<int>(ListBoxRows(Control(frame, kList)).size());
         }},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 120000;
    options.answer = [&](const ChildDialog& d) {
        if (!d.number.empty())
            boxes.push_back(d.number + " " + d.text);
        PressButton(d.window, ::GetDlgItem(d.window, IDYES) ? IDYES : IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    std::string flat;
    for (const std::string& row : flatRows)
        flat += row + "|";
    ASSERT_GE(flatRows.size(), 5u) << flat;
    EXPECT_EQ(flatRows[1], "Smoking");
    // Narrower terms carry the mark of the terms a selection includes.
    EXPECT_EQ(flatRows.back(), "+ Pipe Smoking") << flat;
    EXPECT_TRUE(backBefore);
    EXPECT_FALSE(backAfter);
    EXPECT_TRUE(selectedBefore);
    EXPECT_FALSE(selectedAfter);
    EXPECT_EQ(rowsAfterReset, 0);
    // Smoking has no subheadings (a notice), and the reset asks first.
    ASSERT_EQ(boxes.size(), 2u) << seen;
    EXPECT_NE(boxes[0].find("Smoking has no subheadings"), std::string::npos) << boxes[0];
}

// Leaving the term screen with a term selected asks first (8969); Search
// there searches the term on the search screen.
TEST_F(TermScreenTest, LeavingWithSelectedTermsAsksAndSearches) {
    BuildThes(true);
    const std::string searchFile = dir_ + "search.txt";
    std::vector<std::string> boxes;
    int questions = 0, subheadingDialogs = 0;
    bool questionHasClear = false;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { Press(frame, kTermButton); }},
        {Settled([](HWND frame) { return Control(frame, kLookUp) && Control(frame, kList); }),
         [](HWND frame) { LookUp(frame, "heart dis"); }},
        {Settled([](HWND frame) { return SelectedText(frame) == "Heart Diseases"; }),
         [](HWND frame) { Press(frame, kAdd); }},
        {Settled([&](HWND) { return subheadingDialogs == 1; }),
         [](HWND frame) { Press(frame, kSearchScreenButton); }},
        {Settled([&](HWND frame) { return questions == 1 && Control(frame, kList) == nullptr; }),
         [](HWND frame) { Menu(frame, kMenuDownload); }},
        {[&](HWND) { return ReadFileText(searchFile).find("Record") != std::string::npos; },
         [](HWND) {}},
    };
    ChildOptions options;
    options.exe = exe_;
    options.give_up_ms = 120000;
    options.answer = [&](const ChildDialog& d) {
        if (AnswerBoxOrFile(d, boxes, searchFile))
            return;
        if (::GetDlgItem(d.window, kSubheadingSource)) {
            ++subheadingDialogs;
            ChooseSubheadings(d.window, {"DI"});
            return;
        }
        if (::GetDlgItem(d.window, kQuestionClear)) {
            ++questions;
            questionHasClear = true;
            PressButton(d.window, IDOK);  // Search
            return;
        }
        PressButton(d.window, IDOK);
    };
    ChildResult run = RunSteps(options, steps, steps_done_, kEntry);
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_TRUE(boxes.empty()) << seen;
    EXPECT_EQ(questions, 1) << seen;
    EXPECT_TRUE(questionHasClear);
    const std::string search = ReadFileText(searchFile);
    // Heart Diseases with its diagnosis subheading: R1.
    EXPECT_NE(search.find("Heart-Diseases"), std::string::npos) << search;
    EXPECT_NE(search.find("Record 1 of 1"), std::string::npos) << search;
}

}  // namespace termscreen_test
