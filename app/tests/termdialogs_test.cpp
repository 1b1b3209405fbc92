// The session's current thesaurus and the thesaurus database dialog over
// THES opened in process: the session makes its thesaurus current (the
// label its "D20"); the dialog lists the thesaurus members, OK makes the
// chosen one current, and without members OK stays disabled.
#include "app/termdialogs.h"

#include <functional>
#include <memory>
#include <string>

#include "VXBASE/VXAPP.h"
#include "app/appstart.h"
#include "app/dialogs.h"
#include "app/logic/browsehistory.h"
#include "app/session.h"
#include "app/tests/apptest.h"
#include "outside/lsth/lhlist.h"
#include "wrap/groupdatabase.h"
#include "wrap/tests/wrap_db_support.h"

using namespace apptest;

namespace termdialogs_test {

class TermDialogsApp : public vxApp {
  public:
    TermDialogsApp() : vxApp(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_HIDE) {
        SetResHandle(LanguageLibrary());
    }
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

class TermDialogsBoxes : public uiMessageSink {
  public:
    std::string MessageFormat(int number) override { return std::to_string(number); }
    int ShowMessage(int, unsigned, int, const char*, const char*) override { return 1; }
};

class TermDialogsDatabase : public core_Database {
  public:
    using core_Database::core_Database;
};

class TermDialogsGroup : public core_GroupDatabase {
  public:
    using core_GroupDatabase::core_GroupDatabase;
};

std::function<void(vxDialogWindow*)> termDialogWhileUp;
void TermDialogRunWhileUp(vxDialogWindow* dialog) {
    if (termDialogWhileUp)
        termDialogWhileUp(dialog);
}

class TermDialogsTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        uiSetDialogHookForTests(TermDialogRunWhileUp);
    }
    void TearDown() override {
        termDialogWhileUp = nullptr;
        uiSetDialogHookForTests(nullptr);
        session_.reset();
        WrapDbTest::TearDown();
    }
    core_Database* OpenCode(const char* code) {
        DBList_t* list = list_->GetCoreObject();
        i32 index = list->Locate(list, code);
        EXPECT_GE(index, 0) << code;
        VirtualDatabase_t* core = index >= 0 ? list->Open(list, static_cast<u32>(index)) : nullptr;
        if (!core)
            return nullptr;
        auto* database = new TermDialogsDatabase(VirtualDatabaseHandle(core, 0));
        database->Initialize();
        return database;
    }
    void OpenSession(core_Database* database) {
        ASSERT_NE(database, nullptr);
        session_ = std::make_unique<uiDatabaseSession>(database, boxes_);
    }
    // Runs the dialog; answers its result.
    int Run() {
        uiThesaurusDatabaseDialog dialog(&app_, nullptr, session_.get());
        EXPECT_EQ(1, dialog.Create());
        return dialog.GetResult();
    }

    TermDialogsApp app_;
    TermDialogsBoxes boxes_;
    std::unique_ptr<uiDatabaseSession> session_;
};

TEST_F(TermDialogsTest, TheSessionsThesaurusAndTheDialogOverOneMember) {
    volbuild::BuildThes(Volume("THES1").string());
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("THES")));
    uiThesaurus* thesaurus = session_->GetThesaurus();
    ASSERT_NE(thesaurus, nullptr);
    EXPECT_EQ(thesaurus->Label(), "MH");
    EXPECT_EQ(session_->CurrentThesaurus(), thesaurus);
    std::unique_ptr<uiThesaurusTerm> lung = thesaurus->LookupTerm("Lung Cancer");
    ASSERT_NE(lung, nullptr);
    EXPECT_EQ(lung->SecondName(), "Lung Tumours");

    int rows = -1;
    bool okEnabled = false;
    std::string title;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiThesaurusDatabaseDialog*>(d);
        rows = static_cast<int>(::SendMessageA(::GetDlgItem(d->Handle(), 6270), LB_GETCOUNT, 0, 0));
        okEnabled = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        char text[128] = "";
        dialog->List()->GetString(0, text, sizeof text);
        title = text;
        ::PostMessageA(d->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->Handle(), IDOK)));
    };
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(rows, 1);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(title, session_->GetThesaurusMembers()->Get(0)->GetTitle());
    // The same member again: the thesaurus stays.
    EXPECT_EQ(session_->GetThesaurus(), thesaurus);
}

TEST_F(TermDialogsTest, WithoutMembersOkStaysDisabled) {
    BuildMini();
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("MINI")));
    EXPECT_EQ(session_->GetThesaurus(), nullptr);
    int rows = -1;
    bool okEnabled = true;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        rows = static_cast<int>(::SendMessageA(::GetDlgItem(d->Handle(), 6270), LB_GETCOUNT, 0, 0));
        okEnabled = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        ::PostMessageA(d->Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->Handle(), IDCANCEL)));
    };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_FALSE(okEnabled);
}

// Rows newest first with the texts of their kinds; OK only for a chosen
// row, which names its node.
TEST_F(TermDialogsTest, TheBrowseHistoryDialogOffersTheViewsNewestFirst) {
    BrowseHistory history;
    history.Append(BrowseNode::ListView("Lung Cancer see Lung Tumours", "LUNG", 0));
    history.Append(BrowseNode::DetailView("Lung Tumours", 1, 0, 0));
    history.Append(BrowseNode::HierarchyView("Lung Tumours", "Lung Diseases", 1, 7));
    std::vector<std::string> rows;
    bool okBefore = true, okAfter = false;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND list = ::GetDlgItem(d->Handle(), uiBrowseHistoryDialog::kList);
        const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[256] = "";
            ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        okBefore = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        ::SendMessageA(list, LB_SETCURSEL, 1, 0);
        ::SendMessageA(d->Handle(), WM_COMMAND,
                       MAKEWPARAM(uiBrowseHistoryDialog::kList, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
        okAfter = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        ::PostMessageA(d->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->Handle(), IDOK)));
    };
    uiBrowseHistoryDialog dialog(&app_, nullptr, history);
    EXPECT_EQ(1, dialog.Create());
    EXPECT_EQ(1, dialog.GetResult());
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Lung Diseases (hierarchy)", "Lung Tumours (term detail)",
                                        "Lung Cancer see Lung Tumours (term list)"}));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    EXPECT_EQ(dialog.ChosenIndex(), 1);
}

}  // namespace termdialogs_test
