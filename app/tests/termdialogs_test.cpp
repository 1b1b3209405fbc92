// The session's current thesaurus and the thesaurus database dialog over
// THES opened in process: the session makes its thesaurus current (the
// label its "D20"); the dialog lists the thesaurus members, OK makes the
// chosen one current, and without members OK stays disabled.
#include "app/terms/termdialogs.h"

#include <functional>
#include <memory>
#include <string>

#include "VXBASE/VXAPP.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/session.h"
#include "app/logic/browsehistory.h"
#include "app/tests/apptest.h"
#include "core/runtime/cfgitems.h"
#include "outside/lsth/lhlist.h"
#include "wrap/groupdatabase.h"
#include "wrap/tests/wrap_db_support.h"

using namespace apptest;

namespace termdialogs_test {

// Has no main window to offer, so the dialogs are created without a parent. Its resources come
// from the language library, set in the constructor so that they are in place before any dialog is
// made.
class TermDialogsApp : public vxApp {
  public:
    TermDialogsApp() : vxApp(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_HIDE) {
        SetResHandle(LanguageLibrary());
    }
    vxTopWindow* MakeMainWindow() override { return nullptr; }
};

// Answers 1 to each box without showing it, so a message from the session cannot stop a test.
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

// What a test does in the user's place while a dialog is up. It is a global because the hook is a
// plain function, which cannot carry captures; it also runs for a dialog opened from another one.
std::function<void(vxDialogWindow*)> termDialogWhileUp;
void TermDialogRunWhileUp(vxDialogWindow* dialog) {
    if (termDialogWhileUp)
        termDialogWhileUp(dialog);
}

// Leaves the volumes to the tests, since they need different ones and some need none. A test that
// uses a database builds its volume, calls StartList, opens the database with OpenCode and hands
// it to OpenSession, in that order.
class TermDialogsTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        uiSetDialogHookForTests(TermDialogRunWhileUp);
    }
    // The stored function refers to locals of the finished test, so it is emptied before anything
    // else. The session has to go before the base class takes down the list behind its database.
    void TearDown() override {
        termDialogWhileUp = nullptr;
        uiSetDialogHookForTests(nullptr);
        session_.reset();
        WrapDbTest::TearDown();
    }
    // Needs a started list. An unknown code records a failure and gives nullptr; a database that
    // is found but does not open gives nullptr alone, so the caller has to check. The object is
    // the caller's to pass on, to a session or to a group.
    core_Database* OpenCode(const char* code) {
        DBList_t* list = list_->GetCoreObject();
        i32 index = list->Locate(list, code);
        EXPECT_GE(index, 0) << code;
        // A negative index must not reach the cast, where it would become a huge position.
        VirtualDatabase_t* core = index >= 0 ? list->Open(list, static_cast<u32>(index)) : nullptr;
        if (!core)
            return nullptr;
        auto* database = new TermDialogsDatabase(VirtualDatabaseHandle(core, 0));
        database->Initialize();
        return database;
    }
    // ASSERT macros need a void function and leave only that function. The tests therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE, or they would go on with an empty session_ after a
    // failed open.
    void OpenSession(core_Database* database) {
        ASSERT_NE(database, nullptr);
        session_ = std::make_unique<uiDatabaseSession>(database, boxes_);
    }
    // Runs the dialog; answers its result.
    int Run() {
        uiThesaurusDatabaseDialog dialog(&app_, nullptr, session_.get());
        // Holds after Cancel too: the 1 says that the dialog ran, not that it was confirmed.
        EXPECT_EQ(1, dialog.Create());
        return dialog.GetResult();
    }

    TermDialogsApp app_;
    TermDialogsBoxes boxes_;
    // Declared after the message boxes, so it is destroyed before the sink it was given.
    std::unique_ptr<uiDatabaseSession> session_;
};

TEST_F(TermDialogsTest, TheSessionsThesaurusAndTheDialogOverOneMember) {
    volbuild::BuildThes(Volume("THES1").string());
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("THES")));
    // Kept for the comparison at the end: choosing the member that is already current must leave
    // this very object in place.
    uiThesaurus* thesaurus = session_->GetThesaurus();
    ASSERT_NE(thesaurus, nullptr);
    EXPECT_EQ(thesaurus->Label(), "MH");
    EXPECT_EQ(session_->CurrentThesaurus(), thesaurus);
    // The term asked for is found under its own name, and the term it refers to comes as the
    // second name.
    std::unique_ptr<uiThesaurusTerm> lung = thesaurus->LookupTerm("Lung Cancer");
    ASSERT_NE(lung, nullptr);
    EXPECT_EQ(lung->SecondName(), "Lung Tumours");

    int rows = -1;
    bool okEnabled = false;
    std::string title;
    // OK is posted, not sent, so the click waits in the queue until the hook has returned and the
    // window is not closed under the code still using it.
    termDialogWhileUp = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiThesaurusDatabaseDialog*>(d);
        rows = static_cast<int>(::SendMessageA(::GetDlgItem(d->Handle(), 6270), LB_GETCOUNT, 0, 0));
        okEnabled = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        // Starts empty so that it is a valid string even if nothing is written to it.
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

// A group of two databases of one family with thesauri of their own: both
// are thesaurus members; choosing the second makes its thesaurus current.
TEST_F(TermDialogsTest, TheDialogOverTwoMembersMakesTheChosenOneCurrent) {
    volbuild::BuildThes(Volume("THES1").string());
    // Both volumes start from the same specification. Label, code, title and thesaurus id are then
    // changed, so the contents match but the two can be told apart.
    volbuild::VolumeSpec second = volbuild::ThesVolume();
    second.label = "THES2";
    second.databases[0].code = "THEZ";
    second.databases[0].title = "Second thesaurus database";
    // An id of its own marks the second database's thesaurus as a different one.
    second.databases[0].settings.push_back({CFG_D18_THESAURUS_ID, "TZ"});
    volbuild::BuildVolume(Volume("THES2").string(), second);
    StartList();
    auto* group = new TermDialogsGroup(prString("Both"), 1);
    // A database that does not open is left out here; the member count of 2 checked below then
    // fails.
    for (const char* code : {"THES", "THEZ"})
        if (core_Database* member = OpenCode(code))
            group->AddMember(member, 0);
    // Comes after the members were added, so that it works over both.
    group->Initialize();
    ASSERT_NO_FATAL_FAILURE(OpenSession(group));
    ASSERT_NE(session_->GetThesaurusMembers(), nullptr);
    ASSERT_EQ(session_->GetThesaurusMembers()->Count(), 2u);
    ASSERT_NE(session_->GetThesaurus(), nullptr);
    // Copied as text because the dialog replaces the current thesaurus, and a pointer into the old
    // one could not be relied on afterwards.
    const std::string first = session_->GetThesaurus()->MemberName();

    std::vector<std::string> titles;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiThesaurusDatabaseDialog*>(d);
        for (int i = 0; i < dialog->List()->Count(); ++i) {
            char text[128] = "";
            dialog->List()->GetString(i, text, sizeof text);
            titles.push_back(text);
        }
        // The other member's row.
        const int other = session_->GetThesaurusMembers()->Find(first.c_str()) == 0 ? 1 : 0;
        // Windows sends no LBN_SELCHANGE when a program sets the selection, so the notification is
        // sent by hand; without it the dialog would not hear of the new row. With two members the
        // other row is 1 if the current one is found at 0, and 0 otherwise.
        HWND list = ::GetDlgItem(d->Handle(), uiThesaurusDatabaseDialog::kList);
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(other), 0);
        ::SendMessageA(d->Handle(), WM_COMMAND,
                       MAKEWPARAM(uiThesaurusDatabaseDialog::kList, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
        ::PostMessageA(d->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->Handle(), IDOK)));
    };
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(titles.size(), 2u);
    ASSERT_NE(session_->GetThesaurus(), nullptr);
    const std::string now = session_->GetThesaurus()->MemberName();
    EXPECT_NE(now, first);
    // The session has to report the same member as the thesaurus object it now holds.
    EXPECT_STREQ(session_->GetThesaurusMember(), now.c_str());
    EXPECT_EQ(session_->CurrentThesaurus(), session_->GetThesaurus());
    // A lookup shows that the new thesaurus is open and usable, not only named.
    EXPECT_NE(session_->GetThesaurus()->LookupTerm("Lung Tumours"), nullptr);
}

TEST_F(TermDialogsTest, WithoutMembersOkStaysDisabled) {
    BuildMini();
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("MINI")));
    // MINI brings no thesaurus, which is a normal state: the session answers nullptr and can still
    // be given to the dialog.
    EXPECT_EQ(session_->GetThesaurus(), nullptr);
    int rows = -1;
    // Starts true, so the check for false fails if the hook does not run.
    bool okEnabled = true;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        rows = static_cast<int>(::SendMessageA(::GetDlgItem(d->Handle(), 6270), LB_GETCOUNT, 0, 0));
        okEnabled = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        ::PostMessageA(d->Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->Handle(), IDCANCEL)));
    };
    // The dialog comes up even with an empty list. With OK disabled, the test leaves it by Cancel,
    // which gives 0.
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
    // Of the two names given here, the row shows the second: "Lung Diseases (hierarchy)".
    history.Append(BrowseNode::HierarchyView("Lung Tumours", "Lung Diseases", 1, 7));
    std::vector<std::string> rows;
    bool okBefore = true, okAfter = false;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND list = ::GetDlgItem(d->Handle(), uiBrowseHistoryDialog::kList);
        const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT is not told how large the buffer is, so a row has to fit into it with its
            // closing zero.
            char text[256] = "";
            ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        // Taken before any row is selected; the dialog must not offer a choice of its own.
        okBefore = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        ::SendMessageA(list, LB_SETCURSEL, 1, 0);
        ::SendMessageA(d->Handle(), WM_COMMAND,
                       MAKEWPARAM(uiBrowseHistoryDialog::kList, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
        okAfter = ::IsWindowEnabled(::GetDlgItem(d->Handle(), IDOK));
        ::PostMessageA(d->Handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d->Handle(), IDOK)));
    };
    // Works on the history alone, so this test opens no database and creates the dialog itself
    // instead of through Run.
    uiBrowseHistoryDialog dialog(&app_, nullptr, history);
    EXPECT_EQ(1, dialog.Create());
    EXPECT_EQ(1, dialog.GetResult());
    // The reverse of the order of appending: the node added last comes first.
    EXPECT_EQ(rows,
              (std::vector<std::string>{"Lung Diseases (hierarchy)", "Lung Tumours (term detail)",
                                        "Lung Cancer see Lung Tumours (term list)"}));
    EXPECT_FALSE(okBefore);
    EXPECT_TRUE(okAfter);
    // The row selected above, the term detail view. With three nodes, row 0 shows node 2, row 1
    // node 1 and row 2 node 0.
    EXPECT_EQ(dialog.ChosenIndex(), 1);
}

// The preselected choice comes back; the "all" row chooses every row below
// it; OK answers them with the none marker first.
TEST_F(TermDialogsTest, TheSubheadingDialogOffersTheTermsSubheadings) {
    volbuild::BuildThes(Volume("THES1").string());
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("THES")));
    std::unique_ptr<uiThesaurusTerm> lung = session_->GetThesaurus()->LookupTerm("Lung Tumours");
    ASSERT_NE(lung, nullptr);
    std::unique_ptr<uiSubheadingList> list = lung->MakeSubheadingList(0);
    std::vector<std::string> source, preset;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        // Reads the rows from the list box itself, so the test sees what a user would see and not
        // what the dialog keeps inside.
        auto rows = [&](int id) {
            std::vector<std::string> out;
            HWND l = ::GetDlgItem(h, id);
            const int n = static_cast<int>(::SendMessageA(l, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char text[256] = "";
                ::SendMessageA(l, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                out.push_back(text);
            }
            return out;
        };
        source = rows(uiSubheadingDialog::kSource);
        // Has to be read before the add button is pressed, while the list holds nothing but the
        // preselected choice.
        preset = rows(uiSubheadingDialog::kChosen);
        // Row 0 is the "all" row. Selecting it alone and pressing add is the whole choice made
        // here.
        HWND l = ::GetDlgItem(h, uiSubheadingDialog::kSource);
        ::SendMessageA(l, LB_SETSEL, TRUE, 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSubheadingDialog::kSource, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(l));
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSubheadingDialog::kAdd, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, uiSubheadingDialog::kAdd)));
        ::PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDOK)));
    };
    // Given in lower case, but shown as "DT - DRUG THERAPY" like the row of the same code in the
    // source list.
    const std::vector<uiSubheadingChoice> chosen = {{"drug therapy", "DT"}};
    uiSubheadingDialog dialog(&app_, nullptr, &chosen, "Lung Tumours", *list);
    EXPECT_EQ(1, dialog.Create());
    EXPECT_EQ(1, dialog.GetResult());
    EXPECT_EQ(source,
              (std::vector<std::string>{"ALL - all subheadings", "NONE - without subheadings",
                                        "DI - DIAGNOSIS", "DT - DRUG THERAPY", "PA - PATHOLOGY"}));
    EXPECT_EQ(preset, (std::vector<std::string>{"DT - DRUG THERAPY"}));
    std::vector<std::string> codes;
    for (const uiSubheadingChoice& c : dialog.ChosenChoices())
        codes.push_back(c.code);
    // Row 0 stands for rows 1 to 4, so NONE, DI, DT and PA come back. DT was already chosen
    // through the preset and still appears once.
    EXPECT_EQ(codes, (std::vector<std::string>{"NONE", "DI", "DT", "PA"}));
    EXPECT_EQ(dialog.ChosenChoices()[0].text, "without subheadings");
}

// The text button on one subheading shows its scope note under its text;
// a subheading without a note shows an empty text.
TEST_F(TermDialogsTest, TheTextButtonShowsASubheadingsNote) {
    volbuild::BuildThes(Volume("THES1").string());
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("THES")));
    std::unique_ptr<uiThesaurusTerm> lung = session_->GetThesaurus()->LookupTerm("Lung Tumours");
    ASSERT_NE(lung, nullptr);
    std::unique_ptr<uiSubheadingList> list = lung->MakeSubheadingList(0);
    std::vector<std::string> shown;  // "title|text" of each text dialog
    // Selects exactly one row and presses the text button. In a list box with multiple selection,
    // LB_SETSEL with row -1 acts on all rows, so the first call clears what an earlier use left.
    // The selection notice has to be sent by hand before the button can act on the new row.
    auto showText = [](HWND h, int row) {
        HWND l = ::GetDlgItem(h, uiSubheadingDialog::kSource);
        ::SendMessageA(l, LB_SETSEL, FALSE, -1);
        ::SendMessageA(l, LB_SETSEL, TRUE, row);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSubheadingDialog::kSource, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(l));
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSubheadingDialog::kExpand, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, uiSubheadingDialog::kExpand)));
    };
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        // The button opens a second dialog while its press is still being handled, and the same
        // hook runs for that one too. The cast tells them apart; without the early return the text
        // dialog would be treated as the subheading dialog.
        if (auto* text = dynamic_cast<uiSubheadingTextDialog*>(d)) {
            char title[100] = "";
            ::GetDlgItemTextA(h, uiSubheadingTextDialog::kTitle, title, sizeof title);
            shown.push_back(std::string(title) + "|" + text->Text());
            ::PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(h, IDOK)));
            return;
        }
        // Rows 0 and 1 are the all and none rows, so the subheadings start at row 2.
        showText(h, 2);  // DI
        showText(h, 4);  // PA: no note
        ::PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDCANCEL)));
    };
    // No preselected choices: a null pointer stands for none.
    uiSubheadingDialog dialog(&app_, nullptr, nullptr, "Lung Tumours", *list);
    EXPECT_EQ(1, dialog.Create());
    // The text dialogs were closed by OK, but the result belongs to the outer dialog, which was
    // cancelled.
    EXPECT_EQ(0, dialog.GetResult());
    EXPECT_EQ(shown,
              (std::vector<std::string>{"DIAGNOSIS|How a disease is recognised.", "PATHOLOGY|"}));
}

// Two subheading groups: the flagged (age) subheading goes to the second
// pair of lists, each with its own all and none rows; OK waits for a choice
// in both and answers the plain choices, then the flagged ones. A
// preselected "*NA" comes back in the second pair.
TEST_F(TermDialogsTest, TheTwoPartSubheadingDialogSplitsTheGroups) {
    volbuild::ThesOptions age;
    age.ageSubheading = true;
    volbuild::BuildThes(Volume("THES1").string(), age);
    StartList();
    ASSERT_NO_FATAL_FAILURE(OpenSession(OpenCode("THES")));
    // The value that goes with two subheading groups; the dialog below is given the two-part
    // template to match.
    EXPECT_EQ(session_->GetThesaurusD08(), 2);
    std::unique_ptr<uiThesaurusTerm> lung = session_->GetThesaurus()->LookupTerm("Lung Tumours");
    ASSERT_NE(lung, nullptr);
    std::unique_ptr<uiSubheadingList> list = lung->MakeSubheadingList(0);
    std::vector<std::string> first, second, secondPreset;
    // Starts true so that only a real look at the disabled button can make it false.
    bool okWithOnePart = true;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        auto rows = [&](int id) {
            std::vector<std::string> out;
            HWND l = ::GetDlgItem(h, id);
            const int n = static_cast<int>(::SendMessageA(l, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char text[256] = "";
                ::SendMessageA(l, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
                out.push_back(text);
            }
            return out;
        };
        // Serves either pair of lists: the caller names the source list, the row and the add
        // button that belongs to that list. Old selections are cleared first, so one row is added
        // at a time.
        auto choose = [&](int source, int row, int add) {
            HWND l = ::GetDlgItem(h, source);
            ::SendMessageA(l, LB_SETSEL, FALSE, -1);
            ::SendMessageA(l, LB_SETSEL, TRUE, row);
            ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(source, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(l));
            ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(add, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(h, add)));
        };
        first = rows(uiSubheadingDialog::kSource);
        second = rows(uiSubheadingDialog::kSecondSource);
        // Read before the clear button is pressed, as that removes the preselected row.
        secondPreset = rows(uiSubheadingDialog::kSecondChosen);
        // The preselected none row of the second pair taken out again.
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSubheadingDialog::kSecondClear, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, uiSubheadingDialog::kSecondClear)));
        // Fills the first pair only. The second was just emptied, so OK has to be disabled at this
        // point.
        choose(uiSubheadingDialog::kSource, 2, uiSubheadingDialog::kAdd);
        okWithOnePart = ::IsWindowEnabled(::GetDlgItem(h, IDOK)) != FALSE;
        choose(uiSubheadingDialog::kSecondSource, 2, uiSubheadingDialog::kSecondAdd);
        ::PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDOK)));
    };
    // The code alone identifies the choice: the text is empty, and the dialog shows the text of
    // its own none row.
    const std::vector<uiSubheadingChoice> preset = {{"", "*NA"}};
    uiSubheadingDialog dialog(&app_, nullptr, &preset, "Lung Tumours", *list,
                              uiSubheadingDialog::kTwoPartTemplate);
    EXPECT_EQ(1, dialog.Create());
    EXPECT_EQ(1, dialog.GetResult());
    // All, none, DI, DT and PA. The age subheading is not among them, because it went to the
    // second list, which has 3 rows: all, none and AD.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[2], "DI - DIAGNOSIS");
    ASSERT_EQ(second.size(), 3u);
    // rfind with start 0 can match only at the beginning, so this checks the prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(second[2].rfind("AD - ", 0), 0u) << second[2];
    // Row 0 of the second list is its all row and row 1 its none row, which is where "*NA" has to
    // arrive.
    EXPECT_EQ(secondPreset, (std::vector<std::string>{second[1]}));
    EXPECT_FALSE(okWithOnePart);
    std::vector<std::string> codes;
    for (const uiSubheadingChoice& c : dialog.ChosenChoices())
        codes.push_back(c.code);
    // First the plain group, then the flagged one. The "*NA" taken out by the clear button is gone
    // from the answer.
    EXPECT_EQ(codes, (std::vector<std::string>{"DI", "AD"}));
}

// Works on a plain list of terms, so these tests build no volume and open no session. The helpers
// send their messages straight to the controls, and the tests compare the dialog's rows with
// list_terms_ before and after it closes.
class SelectedTermsDialogTest : public TermDialogsTest {
  protected:
    void SetUp() override {
        TermDialogsTest::SetUp();
        // The three terms cover the three forms of a row: plain, "Exploded" with a tree number
        // (12), and "Exploded" with -1, which shows as all trees. The last one also carries the
        // "*NA" marker beside a normal subheading.
        list_terms_.Terms() = {{"Heart Diseases", 0, 0, {{"diagnosis", "DI"}}},
                               {"Lung Tumours", 1, 12, {}},
                               {"Lung Diseases", 1, -1, {{"", "*NA"}, {"drug therapy", "DT"}}}};
    }
    static std::vector<std::string> Rows(HWND dialog, int id) {
        HWND list = ::GetDlgItem(dialog, id);
        std::vector<std::string> rows;
        const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[256] = "";
            ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        return rows;
    }
    // Leaves exactly one row selected and tells the dialog about it, because LB_SETSEL from a
    // program sends no notice of its own.
    static void SelectOnly(HWND dialog, int row) {
        HWND list = ::GetDlgItem(dialog, uiSelectedTermsDialog::kList);
        ::SendMessageA(list, LB_SETSEL, FALSE, -1);
        ::SendMessageA(list, LB_SETSEL, TRUE, row);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(uiSelectedTermsDialog::kList, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
    }
    // Sent, not posted: the press has been handled when this returns, so its effect can be read on
    // the next line.
    static void Press(HWND dialog, int id) {
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    }
    // The list handed to the dialogs. A removal must reach it on OK or search and must not reach
    // it on Cancel.
    uiSelectedTerms list_terms_;
};

// Rows with their decorations, the subheadings of the selected row, a
// removal written back on OK with the exact names (12 levels included).
TEST_F(SelectedTermsDialogTest, RowsShowTheTermsAndOkWritesTheRemovalBack) {
    std::vector<std::string> rows, choices, after;
    bool searchEnabled = true;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        rows = Rows(h, uiSelectedTermsDialog::kList);
        searchEnabled = ::IsWindowEnabled(::GetDlgItem(h, uiSelectedTermsDialog::kSearch));
        SelectOnly(h, 2);
        // Filled for the one selected row, so it has to be read before the selection moves on to
        // row 0.
        choices = Rows(h, uiSelectedTermsDialog::kSubheadings);
        SelectOnly(h, 0);
        Press(h, uiSelectedTermsDialog::kRemove);
        // Shows the removal in the dialog while list_terms_ is still waiting for OK.
        after = Rows(h, uiSelectedTermsDialog::kList);
        Press(h, IDOK);
    };
    uiSelectedTermsDialog dialog(&app_, nullptr, uiSelectedTermsDialog::kSubheadingTemplate,
                                 list_terms_, 0, true, nullptr);
    EXPECT_EQ(1, dialog.Create());
    EXPECT_EQ(1, dialog.GetResult());
    EXPECT_EQ(rows, (std::vector<std::string>{"Heart Diseases", "Exploded: Lung Tumours (tree 12)",
                                              "Exploded: Lung Diseases (all trees)"}));
    // No search function was passed, and the button is disabled although the list has three terms.
    EXPECT_FALSE(searchEnabled);
    // "*NA" has an empty text in the term, so its wording here comes from the dialog; "DT" shows
    // the text stored with the term.
    EXPECT_EQ(choices,
              (std::vector<std::string>{"NONE - without age subheadings", "DT - drug therapy"}));
    EXPECT_EQ(after.size(), 2u);
    ASSERT_EQ(list_terms_.Terms().size(), 2u);
    // The bare name: "Exploded:" and the tree note belong to the row and must not get into the
    // stored term.
    EXPECT_EQ(list_terms_.Terms()[0].text, "Lung Tumours");
    EXPECT_EQ(list_terms_.Terms()[0].levels, 12);
    EXPECT_EQ(list_terms_.Terms()[1].text, "Lung Diseases");
    // The "*NA" marker and "DT" both survive, though the term was only looked at.
    EXPECT_EQ(list_terms_.Terms()[1].subheadings.size(), 2u);
}

// Cancel after removing every row keeps the list; search writes back and
// leaves without the question.
TEST_F(SelectedTermsDialogTest, CancelKeepsTheListAndSearchSkipsTheQuestion) {
    bool removeEnabled = true, searchEnabled = true;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        // Row -1 with TRUE selects all rows, so a single press of remove empties the dialog's
        // list.
        HWND list = ::GetDlgItem(h, uiSelectedTermsDialog::kList);
        ::SendMessageA(list, LB_SETSEL, TRUE, -1);
        Press(h, uiSelectedTermsDialog::kRemove);
        // With no rows left there is nothing to remove, so the button has to be off.
        removeEnabled = ::IsWindowEnabled(::GetDlgItem(h, uiSelectedTermsDialog::kRemove));
        searchEnabled = ::IsWindowEnabled(::GetDlgItem(h, uiSelectedTermsDialog::kSearch));
        Press(h, IDCANCEL);
    };
    uiSelectedTermsDialog cancelled(&app_, nullptr, uiSelectedTermsDialog::kTemplate, list_terms_,
                                    1, true, nullptr);
    EXPECT_EQ(1, cancelled.Create());
    EXPECT_EQ(0, cancelled.GetResult());
    EXPECT_FALSE(removeEnabled);
    EXPECT_FALSE(searchEnabled);
    // The dialog was empty when it was cancelled, so the three terms show that it removes from a
    // copy.
    EXPECT_EQ(list_terms_.Terms().size(), 3u);

    int searched = 0;
    termDialogWhileUp = [&](vxDialogWindow* d) {
        SelectOnly(d->Handle(), 1);
        Press(d->Handle(), uiSelectedTermsDialog::kRemove);
        // No OK is pressed in this run: search itself writes the list back and ends the dialog
        // with 1.
        Press(d->Handle(), uiSelectedTermsDialog::kSearch);
    };
    uiSelectedTermsDialog search(&app_, nullptr, uiSelectedTermsDialog::kTemplate, list_terms_, 1,
                                 true, [&] { ++searched; });
    EXPECT_EQ(1, search.Create());
    EXPECT_EQ(1, search.GetResult());
    // Exactly once; a second call would run the same search again.
    EXPECT_EQ(searched, 1);
    // Row 1 was removed before the search, so two of the three terms are left.
    EXPECT_EQ(list_terms_.Terms().size(), 2u);
    // One function answers 0 and the other does nothing, yet the call answers 1 for the two terms
    // left, so the 0 is not simply passed on.
    EXPECT_EQ(AskSelectedTerms(
                  list_terms_, [] { return 0; }, [] {}),
              1);
}

}  // namespace termdialogs_test
