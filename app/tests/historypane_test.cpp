// The history pane in a screen of the main window, driven by its commands:
// a refresh shows one row per item (another process reads the count with
// LB_GETCOUNT) with the last row selected, rows are the model's texts, a
// named save writes the file, a new session adds one note, and the buttons
// follow the selection. The save and load dialogs are driven by a timer
// while they are up, as a user fills them in.
#include "app/search/historypane.h"

#include <dlgs.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "VXBASE/VXWINASC.h"
#include "app/frame/appstart.h"
#include "app/frame/bitmapbutton.h"
#include "app/frame/mainwin.h"
#include "app/frame/searchhost.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/search/historydialogs.h"
#include "app/tests/childrun.h"
#include "app/tests/mainwinfixture.h"

using namespace apptest;

namespace historypane_test {

class HistoryPaneTest : public MainWindowTest {
  protected:
    HistoryPaneTest() : MainWindowTest("historypane") {}
    void SetUp() override {
        MainWindowTest::SetUp();
        screen_ = new uiScreenWindow(app_.get(), main_);
        ASSERT_TRUE(screen_->Create());
        history_ = app_->GetSearchHistory();
        ASSERT_NE(history_, nullptr);
        pane_ = new uiHistoryPane(app_.get(), screen_, history_, app_->GetSearchHost()->Messages());
        ASSERT_TRUE(pane_->Create());
        main_->SwitchScreen(screen_, 5889);
    }
    void Add(const char* statement) {
        core_Search search(nullptr, prString(statement), prString());
        history_->AddSearch(search);
    }
    HWND List() { return ::GetDlgItem(pane_->Handle(), uiHistoryListHandler::kId); }
    std::string Row(unsigned row) {
        char text[300] = "";
        pane_->List()->GetRowText(row, text, sizeof text, 0, 0, 0);
        return text;
    }
    bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(pane_->Handle(), id)) != 0; }

    uiScreenWindow* screen_ = nullptr;
    uiSearchHistory* history_ = nullptr;
    uiHistoryPane* pane_ = nullptr;
};

TEST_F(HistoryPaneTest, RowsSelectionAndButtonsFollowTheModel) {
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(Enabled(uiHistoryPane::kDelete));
    Add("heart");
    Add("lung");
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 2);
    EXPECT_GT(::SendMessageA(List(), LB_GETSEL, 1, 0), 0);  // the new last row
    EXPECT_EQ(::SendMessageA(List(), LB_GETSEL, 0, 0), 0);
    // (Searches without a database keep no statement: the row's number
    // and status show.)
    EXPECT_EQ(Row(0).rfind("#1\t", 0), 0u);
    EXPECT_EQ(Row(1).rfind("#2\t", 0), 0u);
    EXPECT_TRUE(Enabled(uiHistoryPane::kDelete));
    EXPECT_TRUE(Enabled(uiHistoryPane::kEdit));

    // A new session: one note; the same session again: none.
    app_->GetCommandBus()->SetDatabase(nullptr, 0, 0);
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 3);
    app_->GetCommandBus()->SetDatabase(nullptr, 0, 0);
    EXPECT_EQ(::SendMessageA(List(), LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(history_->GetItem(2)->GetKind(), uiHistoryItem::kSessionNote);
    EXPECT_FALSE(Enabled(uiHistoryPane::kEdit));  // the note is selected

    // A named save (the automatic history) writes the file.
    const std::string file = dir_ + "AUTO.HIS";
    EXPECT_EQ(app_->GetCommandBus()->SaveHistory(0, file.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// The layout commands the pane's buttons send, as heard on the bus.
struct HistoryLayoutHeard {
    intptr_t Hidden(uiCommand& e) {
        sent.push_back({112, e.Int(1)});
        return 1;
    }
    intptr_t Full(uiCommand& e) {
        sent.push_back({138, e.Int(1)});
        return 1;
    }
    std::vector<std::pair<int, int>> sent;
};

// The pane's own layout buttons show only while it fills the screen, the
// list at full height latched; they switch the layout as the records
// pane's do. The tab stops follow the column headers when they move.
TEST_F(HistoryPaneTest, LayoutButtonsShowAtFullHeightAndTabStopsFollowTheHeaders) {
    HWND pane = pane_->Handle();
    auto shown = [pane](int id) { return ::IsWindowVisible(::GetDlgItem(pane, id)) != 0; };
    for (int id : {2000, 2001, 2002, uiHistoryPane::kLayoutPlate})
        EXPECT_FALSE(shown(id)) << id;
    pane_->SetHeight(uiHistoryPane::kFullHeight);
    for (int id : {2000, 2001, 2002, uiHistoryPane::kLayoutPlate})
        EXPECT_TRUE(shown(id)) << id;
    auto down = [pane](int id) {
        auto* button =
            dynamic_cast<uiBitmapButton*>(vxRunTime::GetAssociation(::GetDlgItem(pane, id)));
        return button ? button->IsDown() : -1;
    };
    EXPECT_EQ(0, down(2000));
    EXPECT_EQ(1, down(2001));
    EXPECT_EQ(0, down(2002));

    HistoryLayoutHeard heard;
    uiCommandBus* bus = app_->GetCommandBus();
    bus->Register<&HistoryLayoutHeard::Hidden>(cmd::SetListPaneHidden, &heard);
    bus->Register<&HistoryLayoutHeard::Full>(cmd::SetSearchListFullHeight, &heard);
    for (int id : {2000, 2001, 2002})
        ::SendMessageA(pane, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(pane, id)));
    bus->Unregister(cmd::SetListPaneHidden, &heard);
    bus->Unregister(cmd::SetSearchListFullHeight, &heard);
    const std::vector<std::pair<int, int>> expected = {{112, 1}, {138, 1}, {112, 1},
                                                       {138, 2}, {112, 2}, {138, 1}};
    EXPECT_EQ(expected, heard.sent);

    pane_->SetHeight(0);
    for (int id : {2000, 2001, 2002, uiHistoryPane::kLayoutPlate})
        EXPECT_FALSE(shown(id)) << id;

    // The second header moves 20 pixels right: so does the second tab stop.
    const std::vector<int> before = pane_->List()->GetTabStops();
    ASSERT_EQ(2u, before.size());
    EXPECT_LT(0, before[0]);
    EXPECT_LT(before[0], before[1]);
    HWND header = ::GetDlgItem(pane, uiHistoryPane::kSearchHeader);
    RECT r{};
    ::GetWindowRect(header, &r);
    POINT corner{r.left, r.top};
    ::ScreenToClient(pane, &corner);
    ::SetWindowPos(header, nullptr, corner.x + 20, corner.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::vector<int> after = pane_->List()->GetTabStops();
    ASSERT_EQ(2u, after.size());
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1] + 20, after[1]);
}

// ---- the file dialogs, driven by a timer while they are up --------------------------------------

struct DialogSearch {
    int id;
    HWND control = nullptr;
};

BOOL CALLBACK FindInDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    if (::GetDlgCtrlID(window) == search->id) {
        search->control = window;
        return FALSE;
    }
    return TRUE;
}

struct FileDialogFound {
    int own_control;
    HWND frame = nullptr;
    HWND control = nullptr;
};

// The visible file dialog of this thread holding our control.
BOOL CALLBACK FindFileDialog(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<FileDialogFound*>(param);
    char cls[32] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (std::string(cls) != "#32770" || !::IsWindowVisible(window))
        return TRUE;
    DialogSearch search{found->own_control};
    ::EnumChildWindows(window, FindInDialog, reinterpret_cast<LPARAM>(&search));
    if (!search.control)
        return TRUE;
    found->frame = window;
    found->control = search.control;
    return FALSE;
}

// What the user does in the file dialog, one act a tick.
struct FileDialogScript {
    int own_control = 0;
    std::vector<std::function<void(HWND frame, HWND control)>> acts;
    std::size_t next = 0;
    std::vector<std::string> captions;
    int idle = 0;  // ticks with the dialog up after the last act
};
FileDialogScript* g_script = nullptr;

void CALLBACK FileDialogTick(HWND, UINT, UINT_PTR, DWORD) {
    if (!g_script)
        return;
    FileDialogFound found{g_script->own_control};
    ::EnumThreadWindows(::GetCurrentThreadId(), FindFileDialog, reinterpret_cast<LPARAM>(&found));
    if (!found.frame)
        return;
    if (g_script->next >= g_script->acts.size()) {
        // A dialog that outlives its script is cancelled (the test fails).
        if (++g_script->idle == 20)
            ::PostMessageA(found.frame, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    char caption[128] = "";
    ::GetWindowTextA(found.frame, caption, sizeof caption);
    g_script->captions.push_back(caption);
    g_script->acts[g_script->next++](found.frame, found.control);
}

// How far the dialog's centre lies from the window's, in pixels.
int OffCentre(HWND dialog, HWND window) {
    RECT a{}, b{};
    ::GetWindowRect(dialog, &a);
    ::GetWindowRect(window, &b);
    return std::abs((a.left + a.right) - (b.left + b.right)) / 2 +
           std::abs((a.top + a.bottom) - (b.top + b.bottom)) / 2;
}

class HistoryFileDialogTest : public HistoryPaneTest {
  protected:
    // History files may be on the test directory's drive.
    std::string MoreSettings() const override {
        const std::string drive(1, dir_[0]);
        return "[DOWNLOAD]\nSAVE_HISTORY_DRIVES=" + drive + "\nLOAD_HISTORY_DRIVES=" + drive + "\n";
    }
    // Runs the script while the dialog that body opens is up.
    void WithScript(FileDialogScript& script, const std::function<void()>& body) {
        g_script = &script;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 150, FileDialogTick);
        body();
        ::KillTimer(nullptr, timer);
        g_script = nullptr;
    }
};

TEST(HistoryFileRules, DrivesAndFilters) {
    struct Case {
        const char* drives;
        const char* file;
        bool permitted;
    };
    const Case cases[] = {{"", "Z:\\any.his", true}, {"CD", "c:\\a.his", true},
                          {"cd", "D:\\a.his", true}, {"CD", "E:\\a.his", false},
                          {"CD", "", false},         {"C", "\\\\server\\a.his", false}};
    for (const Case& c : cases)
        EXPECT_EQ(DrivePermitted(c.drives, c.file), c.permitted) << c.drives << " " << c.file;
    const std::string filter = FileDialogFilter("Histories (*.his)|*.his|");
    EXPECT_EQ(filter, std::string("Histories (*.his)\0*.his\0\0", 25));
}

// Saving without a name: the save dialog (its own caption) with the
// description edit; the file holds that description. The load dialog's
// Describe button shows a file's description and stays; a file that is no
// history is refused with 6038; a history file is taken.
TEST_F(HistoryFileDialogTest, SaveWithADescriptionThenDescribeAndLoad) {
    Add("heart");
    const std::string saved = dir_ + "SAVED.HIS";
    // The file dialogs open centred on the main window, as every dialog
    // does (the system put them at the screen's corner).
    ::MoveWindow(main_->Handle(), 300, 200, 700, 500, TRUE);
    ::ShowWindow(main_->Handle(), SW_SHOWNOACTIVATE);
    std::vector<int> offCentre;
    FileDialogScript save;
    save.own_control = uiSaveHistoryDialog::kDescriptionEdit;
    save.acts.push_back([&](HWND frame, HWND edit) {
        offCentre.push_back(OffCentre(frame, main_->Handle()));
        ::SetWindowTextA(edit, "Heart searches");
        ChooseFile(frame, saved);
    });
    int answer = 0;
    WithScript(save, [&] { answer = app_->GetCommandBus()->SaveHistory(0, nullptr); });
    EXPECT_EQ(answer, 1) << "acts " << save.next << " boxes " << Boxes().size();
    ASSERT_FALSE(save.captions.empty());
    EXPECT_EQ(save.captions[0], "Save Search History");
    int found = 0;
    EXPECT_EQ(history_->GetFileDescription(saved.c_str(), &found), "Heart searches");
    EXPECT_EQ(found, 1);

    Boxes().clear();
    FileDialogScript load;
    load.own_control = uiLoadHistoryDialog::kDescribeButton;
    load.acts.push_back([&](HWND frame, HWND describe) {
        offCentre.push_back(OffCentre(frame, main_->Handle()));
        ::SetWindowTextA(
            ::GetDlgItem(frame, cmb13) ? ::GetDlgItem(frame, cmb13) : ::GetDlgItem(frame, edt1),
            saved.c_str());
        ::PostMessageA(::GetParent(describe), WM_COMMAND,
                       MAKEWPARAM(uiLoadHistoryDialog::kDescribeButton, BN_CLICKED),
                       reinterpret_cast<LPARAM>(describe));
    });
    load.acts.push_back([&](HWND frame, HWND) { ChooseFile(frame, dir_ + "LORVANEX.INI"); });
    load.acts.push_back([&](HWND frame, HWND) { ChooseFile(frame, saved); });
    uiLoadHistoryDialog dialog(app_.get(), main_, "", std::string(1, dir_[0]), history_);
    int chosen = 0;
    WithScript(load, [&] { chosen = dialog.Create(); });
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(load.next, 3u);
    EXPECT_EQ(std::string(dialog.GetFileName()), saved);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].number, 6039);
    EXPECT_NE(Boxes()[0].text.find("Heart searches"), std::string::npos) << Boxes()[0].text;
    EXPECT_EQ(Boxes()[1].number, 6038);
    ASSERT_EQ(offCentre.size(), 2u);
    for (int off : offCentre)
        EXPECT_LE(off, 4);
}

}  // namespace historypane_test
