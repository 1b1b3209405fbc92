// The index screen in the real program: Lorvanex.exe opens MINI, the test
// presses the bar's index button, types into the entry pane, reads the
// index list's rows as another program does (LB_GETTEXT), chooses fields
// in the restriction dialog as a user would, and searches selected terms;
// the records shown are read back from downloads. A picture of the screen
// is kept (INDEX_SHOT names the file).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/apptest.h"
#include "app/tests/childrun.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace indexscreen_test {

constexpr int kEntry = 10003;
constexpr int kIndexButton = 6681;
constexpr int kFieldsButton = 104;
constexpr int kRecordsButton = 108;
constexpr int kSearchButton = 109;
constexpr int kList = 107;
constexpr int kRestrictionList = 5993;
constexpr int kMenuDownload = IDM_DOWNLOAD_RECORDS;

// The index list's rows as another process reads them.
std::vector<std::string> ListRows(HWND frame) {
    return ListBoxRows(Control(frame, kList));
}

std::vector<int> Selected(HWND list) {
    std::vector<int> rows(64);
    const int n = static_cast<int>(
        ::SendMessageA(list, LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data())));
    rows.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return rows;
}

void Click(HWND frame, int id) {
    ::PostMessageA(Control(frame, id), BM_CLICK, 0, 0);
}

// Selects the rows whose text ends with one of the terms, as a click with
// Ctrl would, and tells the pane.
void SelectRows(HWND list, const std::vector<std::string>& endings) {
    ::SendMessageA(list, LB_SETSEL, FALSE, -1);
    const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const std::string text = ListBoxRowText(list, i);
        for (const std::string& end : endings)
            if (text.size() >= end.size() &&
                text.compare(text.size() - end.size(), end.size(), end) == 0)
                ::SendMessageA(list, LB_SETSEL, TRUE, i);
    }
    ::PostMessageA(::GetParent(list), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(list), LBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
}

// "F" while the list fills the screen (the records hidden) and its button
// 2003 shows, "S" while both show and 2003 is hidden, "?" otherwise.
std::string LayoutState(HWND frame) {
    const bool records = Control(frame, 10005) != nullptr;
    const bool plate = Control(frame, 2003) != nullptr;
    return !records && plate ? "F" : records && !plate ? "S" : "?";
}

class IndexScreenTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowA("vxTopWindow", nullptr)) << "a frame is left open";
        dir_ = TempDir("indexscreen");
        exe_ = InstallProgram(dir_);
        // MINI with its all-fields and default field sets, as databases have.
        volbuild::DatabaseSpec mini = volbuild::MiniSpec(volbuild::MiniOptions{});
        mini.fieldSets = {{"*F", "All fields", {"TI", "AB"}},
                          {"*DEF", "Default fields", {"TI", "AB"}}};
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(mini);
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\nSEARCHES=1\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
    }
    ChildResult Run(std::vector<Step> steps, std::function<void(const ChildDialog&)> answer,
                    std::function<void(const std::vector<HWND>&)> poll) {
        ChildOptions options;
        options.exe = exe_;
        options.give_up_ms = 150000;
        options.answer = answer;
        options.poll = poll;
        return RunSteps(options, steps, steps_done_, kEntry);
    }

    std::string dir_, exe_;
    std::size_t steps_done_ = 0;
};

// The first activation applies all fields without a dialog; "hea" typed
// and a pause select HEART; its records are HEART's four. The restriction
// TI lists TI's terms, TI and AB add each row's field, all fields with TI
// is refused. Back on all fields, HEART and LUNG searched give three
// entries on the search screen, the last their combination of six records.
TEST_F(IndexScreenTest, TypingRestrictingAndSearchingSelectedTerms) {
    const std::string shot = PicturePath("INDEX_SHOT", "index_screen.bmp");
    ::DeleteFileA(shot.c_str());
    const std::string heartFile = dir_ + "heart.txt", searchFile = dir_ + "search.txt";
    enum Choice { kTitle, kTitleAndAbstract, kAllAndTitle, kAll };
    std::vector<Choice> choices = {kTitle, kTitleAndAbstract, kAllAndTitle, kAll};
    std::size_t nextChoice = 0;
    std::vector<std::string> boxes, firstRows, titleRows, bothRows;
    std::string typedRow, diag;
    // Restriction dialogs only: under load the start's scan progress dialog
    // may be seen too, and it is no question about the fields.
    int downloads = 0, dialogsBeforeTyping = -1, restrictionDialogs = 0;
    bool refused = false, cancelled = false;
    std::string layoutStates;

    std::vector<Step> steps = {
        {[](HWND frame) { return Control(frame, kEntry) != nullptr; },
         [](HWND frame) { Click(frame, kIndexButton); }},
        {Settled([](HWND frame) { return ListRows(frame).size() >= 4; }),
         [&](HWND frame) {
             firstRows = ListRows(frame);
             layoutStates += LayoutState(frame);
             HWND l = Control(frame, kList);
             char dump[512] = "";
             std::snprintf(dump, sizeof dump, "style %lx len %ld cls ",
                           static_cast<unsigned long>(::GetWindowLongA(l, GWL_STYLE)),
                           static_cast<long>(::SendMessageA(l, LB_GETTEXTLEN, 0, 0)));
             char cls[64] = "";
             ::GetClassNameA(l, cls, sizeof cls);
             diag = std::string(dump) + cls;
             dialogsBeforeTyping = restrictionDialogs;
             HWND entry = Control(frame, kEntry);
             for (char c : std::string("hea"))
                 ::PostMessageA(entry, WM_CHAR, static_cast<unsigned char>(c), 1);
         }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kList);
             const std::vector<int> rows = list ? Selected(list) : std::vector<int>();
             return rows.size() == 1 && ListBoxRowText(list, rows[0]) == "4\t5\tHEART";
         }),
         [&](HWND frame) {
             typedRow = ListBoxRowText(Control(frame, kList), Selected(Control(frame, kList))[0]);
             wchar_t typed[64] = L"";
             ::SendMessageW(Control(frame, kEntry), WM_GETTEXT, 64,
                            reinterpret_cast<LPARAM>(typed));
             char narrow[64] = "";
             ::WideCharToMultiByte(CP_ACP, 0, typed, -1, narrow, sizeof narrow, nullptr, nullptr);
             diag += std::string(" typed [") + narrow + "]";
             Click(frame, kRecordsButton);
         }},
        {Settled([](HWND) { return true; }),
         [&](HWND frame) {
             layoutStates += LayoutState(frame);
             ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0);
         }},
        {[&](HWND) { return ReadFileText(heartFile).find("of 4") != std::string::npos; },
         [](HWND frame) { Click(frame, kFieldsButton); }},
        {Settled([](HWND frame) {
             const std::vector<std::string> rows = ListRows(frame);
             return rows.size() == 4 && rows[1].find("HEART") != std::string::npos;
         }),
         [&](HWND frame) {
             titleRows = ListRows(frame);
             Click(frame, kFieldsButton);
         }},
        {Settled([](HWND frame) {
             const std::vector<std::string> rows = ListRows(frame);
             return !rows.empty() && rows[0].find(" (") != std::string::npos;
         }),
         [&](HWND frame) {
             bothRows = ListRows(frame);
             Click(frame, kFieldsButton);
         }},
        {[&](HWND) { return cancelled; }, [](HWND frame) { Click(frame, kFieldsButton); }},
        {Settled([](HWND frame) {
             const std::vector<std::string> rows = ListRows(frame);
             return !rows.empty() && rows[0].find(" (") == std::string::npos;
         }),
         [](HWND frame) {
             HWND list = Control(frame, kList);
             SelectRows(list, {"\tHEART", "\tLUNG"});
         }},
        {Settled([](HWND frame) { return ::IsWindowEnabled(Control(frame, kSearchButton)); }),
         [&](HWND frame) {
             SaveWindowPicture(frame, shot);
             Click(frame, kSearchButton);
         }},
        {Settled([](HWND frame) {
             HWND list = Control(frame, kList);
             return list && ::SendMessageA(list, LB_GETCOUNT, 0, 0) == 3 &&
                    !(::GetWindowLongA(list, GWL_STYLE) & LBS_HASSTRINGS);
         }),
         [](HWND frame) { ::PostMessageA(frame, WM_COMMAND, MAKEWPARAM(kMenuDownload, 0), 0); }},
        {[&](HWND) { return ReadFileText(searchFile).find("of 6") != std::string::npos; },
         [](HWND) {}},
    };
    ChildResult run = Run(
        steps,
        [&](const ChildDialog& d) {
            if (::GetDlgItem(d.window, kRestrictionList))
                ++restrictionDialogs;
            if (!d.number.empty()) {
                boxes.push_back(d.number);
                if (d.number == "17bf")
                    refused = true;
                PressButton(d.window, IDOK);
                return;
            }
            if (IsFileDialog(d.window)) {
                ChooseFile(d.window, ++downloads == 1 ? heartFile : searchFile);
                return;
            }
            HWND list = ::GetDlgItem(d.window, kRestrictionList);
            if (list && nextChoice < choices.size()) {
                const Choice choice = choices[nextChoice++];
                ::SendMessageA(list, LB_SETSEL, FALSE, -1);
                const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
                for (int i = 0; i < n; ++i) {
                    const std::string text = ListBoxRowText(list, i);
                    const bool title = text.rfind("Title", 0) == 0;
                    const bool abstract = text.rfind("Abstract", 0) == 0;
                    if ((title && choice != kAll) || (abstract && choice == kTitleAndAbstract) ||
                        (i == 0 && (choice == kAllAndTitle || choice == kAll)))
                        ::SendMessageA(list, LB_SETSEL, TRUE, i);
                }
                PressButton(d.window, IDOK);
                return;
            }
            PressButton(d.window, IDOK);
        },
        [&](const std::vector<HWND>& dialogs) {
            // The refused choice leaves the dialog up: it is cancelled.
            if (!refused || cancelled)
                return;
            for (HWND dialog : dialogs)
                if (::IsWindow(dialog) && ::GetDlgItem(dialog, kRestrictionList) &&
                    ::IsWindowEnabled(dialog)) {
                    PressButton(dialog, IDCANCEL);
                    cancelled = true;
                }
        });
    const std::string seen = DialogsSeen(run.dialogs);
    EXPECT_TRUE(run.finished) << seen << diag;
    EXPECT_EQ(steps.size(), steps_done_) << seen;
    EXPECT_EQ(dialogsBeforeTyping, 0);  // all fields applied without the dialog
    // Beside the records the list's layout buttons stay hidden.
    EXPECT_EQ(layoutStates, "SS");
    ASSERT_GE(firstRows.size(), 4u);
    EXPECT_EQ(firstRows[0], "3\t3\tCANCER");
    EXPECT_EQ(typedRow, "4\t5\tHEART") << diag;
    const std::string heart = ReadFileText(heartFile);
    EXPECT_NE(heart.find("Record 4 of 4"), std::string::npos) << heart;
    EXPECT_EQ(titleRows, (std::vector<std::string>{"2\t2\tCANCER", "2\t2\tHEART", "1\t1\tLIVER",
                                                   "3\t3\tLUNG"}));
    ASSERT_FALSE(bothRows.empty());
    bool ti = false, ab = false;
    for (const std::string& row : bothRows) {
        ti = ti || row.find(" (TI)") != std::string::npos;
        ab = ab || row.find(" (AB)") != std::string::npos;
    }
    EXPECT_TRUE(ti && ab);
    EXPECT_EQ(boxes, std::vector<std::string>{"17bf"});
    const std::string search = ReadFileText(searchFile);
    EXPECT_NE(search.find("HEART"), std::string::npos) << search;
    EXPECT_NE(search.find("LUNG"), std::string::npos) << search;
    EXPECT_NE(search.find("#1 or #2"), std::string::npos) << search;
    EXPECT_NE(search.find("Record 6 of 6"), std::string::npos) << search;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace indexscreen_test
