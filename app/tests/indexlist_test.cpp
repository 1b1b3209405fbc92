// The index screen in the program's process, with the program's main
// window: the typing pause (the pause's timer message delivered by the
// test, so that no test waits), more rows selected than are searched, and
// what another database does to the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXDIALOG.h"
#include "VXBASE/VXWINASC.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/index/indexscreen.h"
#include "app/logic/history.h"
#include "app/tests/apptest.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace indexlist_test {

constexpr int kEntryEdit = 10003;
constexpr int kIndexList = 107;
constexpr int kRestrictionLabel = 101;
constexpr int kTypingTimerId = 1;
constexpr int kRestrictionRows = 5993;
constexpr int kQuestionText = 5777;

// Forty terms beyond MINI's own ("KAAX" .. "KEHX"), in one abstract.
std::string ManyWords() {
    std::string words;
    for (char a = 'a'; a <= 'e'; ++a)
        for (char b = 'a'; b <= 'h'; ++b)
            words += std::string("k") + a + b + "x ";
    return words;
}

class IndexListTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("indexlist");
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::DatabaseSpec mini = volbuild::MiniSpec(volbuild::MiniOptions{});
        mini.fieldSets = {{"*F", "All fields", {"TI", "AB"}},
                          {"*DEF", "Default fields", {"TI", "AB"}}};
        mini.records.push_back({{{"AB", ManyWords()}}, {}});
        // An internal term of the index (an element extent), never listed.
        mini.extraTerms = {{"@@SE", {{1, 2, 1, 1}}}};
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(mini);
        volbuild::BuildVolume(dir_ + "VOLS\\MINI1", volume);
        const std::string ini = dir_ + "LORVANEX.INI";
        WriteFileText(ini,
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\nINTERMEDIATE=0\r\n"
                      "[DOWNLOAD]\r\nRECORDS_DRIVES=\r\n[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
        StartProgramApp(dir_, env_, app_);
        ASSERT_NE(nullptr, app_->GetMainWindow());
        main_ = app_->GetMainWindow()->Handle();
        ::ShowWindow(main_, SW_SHOW);
        // Tall enough for more rows than are searched.
        ::MoveWindow(main_, 0, 0, 900, 1000, TRUE);
        ASSERT_NE(nullptr, OpenDatabaseSession(*app_, "MINI"));
        Pump();
        uiSetDialogHookForTests(RunWhileUp);
        while_up = [this](vxDialogWindow* dialog) {
            ++dialogs_;
            Click(dialog->Handle(), IDCANCEL);
        };
    }
    void TearDown() override {
        uiSetDialogHookForTests(nullptr);
        while_up = nullptr;
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }
    void Pump() { RunWaitingMessages(*app_); }
    // Runs the program's messages until the condition holds (posted
    // commands run from the main window's timer); false after 20 seconds.
    bool PumpUntil(const std::function<bool()>& condition) {
        const ULONGLONG until = ::GetTickCount64() + 20000;
        while (!condition()) {
            if (::GetTickCount64() > until)
                return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Pump();
        }
        return true;
    }
    uiCommandBus& Bus() { return *app_->GetCommandBus(); }
    // The index screen's edit and list, found once it shows and kept while
    // another screen shows.
    HWND Edit() {
        if (!edit_)
            edit_ = Control(main_, kEntryEdit);
        return edit_;
    }
    HWND List() {
        if (!list_)
            list_ = Control(main_, kIndexList);
        return list_;
    }
    uiIndexEntryPane* EntryPane() {
        HWND edit = Edit();
        return edit ? dynamic_cast<uiIndexEntryPane*>(vxRunTime::GetAssociation(::GetParent(edit)))
                    : nullptr;
    }
    // Keys typed as the user types them: each key's change is handled
    // before the next key (the edit tells its pane at once).
    void Type(const std::string& keys) {
        for (char c : keys)
            ::SendMessageA(Edit(), WM_CHAR, static_cast<unsigned char>(c), 1);
    }
    // The pause's timer message, as the system delivers it once the pause
    // has run its 500 ms.
    void PauseEnds() { ::SendMessageA(::GetParent(Edit()), WM_TIMER, kTypingTimerId, 0); }
    std::string Row(int row) {
        char text[256] = "";
        HWND list = List();
        if (!list || ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0) >= 256)
            return "";
        ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
        return text;
    }
    int RowCount() {
        HWND list = List();
        return list ? static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) : -1;
    }
    // The first selected row's text ("" without a selection).
    std::string SelectedRow() {
        int row = -1;
        HWND list = List();
        if (!list || ::SendMessageA(list, LB_GETSELITEMS, 1, reinterpret_cast<LPARAM>(&row)) != 1)
            return "";
        return Row(row);
    }
    std::string Label() {
        HWND edit = Edit();
        char text[128] = "";
        if (edit)
            ::GetDlgItemTextA(::GetParent(edit), kRestrictionLabel, text, sizeof text);
        return text;
    }
    void ShowIndex() {
        Bus().ShowIndexScreen("");
        Pump();
    }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<TestApp> app_;
    HWND main_ = nullptr, edit_ = nullptr, list_ = nullptr;
    int dialogs_ = 0;
};

// Keys typed quickly only start the pause again: the list stays where it
// was until the pause ends, then moves once, and no pause is left to move
// it again. A pause, another key and a pause move it twice; blank text
// moves nothing.
TEST_F(IndexListTest, TheListFollowsTheTypingOnceThePauseEnds) {
    ShowIndex();
    EXPECT_EQ(0, dialogs_) << "all fields are applied without the dialog";
    ASSERT_NE(nullptr, EntryPane());
    ASSERT_EQ("3\t3\tCANCER", SelectedRow());
    EXPECT_EQ("3\t3\tCANCER", Row(0)) << "the index starts with its first normal term";
    Type("hea");
    EXPECT_EQ(1, EntryPane()->IsTyping());
    EXPECT_EQ("3\t3\tCANCER", SelectedRow()) << "moved before the pause";
    PauseEnds();
    EXPECT_EQ("4\t5\tHEART", SelectedRow());
    EXPECT_EQ(0, EntryPane()->IsTyping());
    EXPECT_FALSE(::KillTimer(::GetParent(Edit()), kTypingTimerId)) << "a pause is still running";

    ::SetWindowTextA(Edit(), "");
    Type("l");
    PauseEnds();
    EXPECT_EQ("1\t2\tLIVER", SelectedRow());
    Type("u");
    PauseEnds();
    EXPECT_EQ("4\t5\tLUNG", SelectedRow());

    ::SetWindowTextA(Edit(), "");
    Type("  ");
    EXPECT_EQ(1, EntryPane()->IsTyping());
    PauseEnds();
    EXPECT_EQ("4\t5\tLUNG", SelectedRow()) << "blank text moved the list";

    // Past the last term the list ends on it; internal terms never show.
    ::SetWindowTextA(Edit(), "");
    Type("zz");
    PauseEnds();
    ASSERT_GT(RowCount(), 0);
    EXPECT_EQ("1\t1\tRISK", Row(RowCount() - 1));
    EXPECT_EQ("1\t1\tRISK", SelectedRow());
    for (int row = 0; row < RowCount(); ++row)
        EXPECT_EQ(std::string::npos, Row(row).find('@')) << Row(row);
}

// Thirty-one rows selected are one too many: the user is told the number,
// once; the search takes the first thirty and then their combination.
TEST_F(IndexListTest, MoreRowsThanAreSearchedAreToldAndTheFirstThirtySearched) {
    ShowIndex();
    Bus().SetIndexListFullHeight(2);
    Pump();
    Type("k");
    PauseEnds();
    ASSERT_GE(RowCount(), 31) << "the list is too short for the test";
    HWND list = List();
    for (int row = 0; row < 31; ++row)
        ::SendMessageA(list, LB_SETSEL, TRUE, row);
    const std::string firstTerm = Row(0).substr(Row(0).rfind('\t') + 1);
    const std::string lastSearched = Row(29).substr(Row(29).rfind('\t') + 1);
    const std::string leftOut = Row(30).substr(Row(30).rfind('\t') + 1);
    auto selectionChanged = [&] {
        ::SendMessageA(::GetParent(list), WM_COMMAND, MAKEWPARAM(kIndexList, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
    };
    selectionChanged();
    selectionChanged();  // the same rows again: told once
    std::vector<Box> told = Messages();
    ASSERT_EQ(1u, told.size()) << AllBoxes();
    EXPECT_EQ(6077, told[0].number);
    EXPECT_NE(std::string::npos, told[0].text.find("31")) << told[0].text;

    uiSearchHistory* history = app_->GetSearchHistory();
    ASSERT_NE(nullptr, history);
    const unsigned before = history->Count();
    Bus().SearchIndexTerms(0);
    PumpUntil([&] { return history->Count() >= before + 31; });
    ASSERT_EQ(before + 31, history->Count()) << AllBoxes();
    EXPECT_EQ(0u, history->GetItem(before)->GetSearchString().rfind(firstTerm, 0));
    EXPECT_EQ(0u, history->GetItem(before + 29)->GetSearchString().rfind(lastSearched, 0));
    std::string combination = history->GetItem(before + 30)->GetSearchString();
    EXPECT_NE(std::string::npos, combination.find("#1 ")) << combination;
    EXPECT_NE(std::string::npos, combination.find("#30")) << combination;
    EXPECT_EQ(std::string::npos, combination.find("#31")) << combination;
    for (unsigned i = before; i < history->Count(); ++i)
        EXPECT_NE(0u, history->GetItem(i)->GetSearchString().rfind(leftOut, 0));
}

// Another database empties the list and the restriction's label; the next
// visit applies all fields again without asking.
TEST_F(IndexListTest, AnotherDatabaseStartsTheScreenAfresh) {
    ShowIndex();
    // A title restriction chosen in the dialog.
    while_up = [this](vxDialogWindow* dialog) {
        ++dialogs_;
        HWND rows = ::GetDlgItem(dialog->Handle(), kRestrictionRows);
        ::SendMessageA(rows, LB_SETSEL, FALSE, -1);
        const int n = static_cast<int>(::SendMessageA(rows, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = "";
            ::SendMessageA(rows, LB_GETTEXT, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(text));
            if (std::string(text).rfind("Title", 0) == 0)
                ::SendMessageA(rows, LB_SETSEL, TRUE, i);
        }
        Click(dialog->Handle(), IDOK);
    };
    Bus().ShowFieldRestrictionDialog();
    Pump();
    ASSERT_EQ(1, dialogs_);
    ASSERT_EQ("2\t2\tCANCER", SelectedRow());
    EXPECT_FALSE(Label().empty());

    ASSERT_NE(nullptr, OpenDatabaseSession(*app_, "MINI"));
    Pump();
    EXPECT_EQ(0, RowCount()) << Row(0);
    EXPECT_EQ("", Label());

    // The next visit to the screen, as after the open flow's search screen.
    Bus().ShowSearchScreenText(nullptr);
    Pump();
    ShowIndex();
    EXPECT_EQ(1, dialogs_) << "the default was asked for";
    EXPECT_EQ("3\t3\tCANCER", SelectedRow());
    EXPECT_EQ(std::string::npos, Label().find("Title")) << Label();
}

// Leaving the screen with terms selected (command 39 with its flag): with
// several rows selected the user is asked; Cancel stays on the screen,
// "Don't search" switches screens without searching, Search searches them
// and their combination. One row switches screens without asking.
TEST_F(IndexListTest, LeavingWithSelectedTermsAsksBeforeSearchingThem) {
    struct Case {
        int rows, button, answer, asked;
        unsigned searched;
        bool left;
    };
    const Case cases[] = {
        {2, IDCANCEL, IDCANCEL, 1, 0, false},
        {2, IDNO, IDNO, 1, 0, true},
        {2, IDOK, 1, 1, 3, true},
        {1, IDOK, 100, 0, 0, true},
    };
    uiSearchHistory* history = app_->GetSearchHistory();
    ASSERT_NE(nullptr, history);
    std::string question;
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + ", button " + std::to_string(c.button));
        ShowIndex();
        ASSERT_TRUE(::IsWindowVisible(List()));
        ASSERT_GE(RowCount(), c.rows);
        ::SendMessageA(List(), LB_SETSEL, FALSE, -1);
        for (int row = 0; row < c.rows; ++row)
            ::SendMessageA(List(), LB_SETSEL, TRUE, row);
        const int button = c.button;
        while_up = [this, button, &question](vxDialogWindow* dialog) {
            ++dialogs_;
            char text[256] = "";
            ::GetDlgItemTextA(dialog->Handle(), kQuestionText, text, sizeof text);
            question = text;
            Click(dialog->Handle(), button);
        };
        const int dialogsBefore = dialogs_;
        const unsigned entries = history->Count();
        EXPECT_EQ(c.answer, Bus().SearchIndexTerms(1));
        PumpUntil([&] { return history->Count() >= entries + c.searched; });
        Pump();
        EXPECT_EQ(c.asked, dialogs_ - dialogsBefore);
        EXPECT_EQ(entries + c.searched, history->Count());
        EXPECT_EQ(!c.left, ::IsWindowVisible(List()) != 0);
    }
    EXPECT_NE(std::string::npos, question.find("selected term")) << question;
}

}  // namespace indexlist_test
