// The sort dialog over MINI opened in process: its field list (the
// session's sortable fields), the preset a sort string gives, and the sort
// string each choice makes (none for the unsorted order).
#include "app/frame/sortdialog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VXBASE/VXAPP.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"
#include "app/frame/session.h"
#include "app/tests/apptest.h"
#include "wrap/tests/wrap_db_support.h"

using namespace apptest;

namespace sortdialog_test {

// Lets a session run unattended: a message becomes its bare number, and a box shows nothing and
// answers 1.
class Boxes : public uiMessageSink {
  public:
    std::string MessageFormat(int number) override { return std::to_string(number); }
    int ShowMessage(int, unsigned, int, const char*, const char*) override { return 1; }
};

class MiniDatabase : public core_Database {
  public:
    using core_Database::core_Database;
};

bool Checked(HWND dialog, int id) {
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

// Opens MINI through the database list and puts a session over it. Each test stores in while_up
// what the user would do, and Run brings the dialog up, lets that act and collects the outcome.
class SortDialogTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        uiSetDialogHookForTests(RunWhileUp);
        // The volume has to exist before the list starts, or Locate would not find MINI.
        BuildMini();
        StartList();
        DBList_t* list = list_->GetCoreObject();
        i32 index = list->Locate(list, "MINI");
        // Checked while still signed: a negative answer cast to u32 would become a huge position.
        ASSERT_GE(index, 0);
        VirtualDatabase_t* core = list->Open(list, static_cast<u32>(index));
        ASSERT_NE(nullptr, core);
        // Passed on to the session as a plain pointer; nothing in the fixture deletes it.
        auto* database = new MiniDatabase(VirtualDatabaseHandle(core, 0));
        database->Initialize();
        session_ = std::make_unique<uiDatabaseSession>(database, boxes_);
    }
    // The order matters. while_up holds references to locals of a finished test, so it is emptied
    // first, and the session goes before the base class takes down the list its database was
    // opened from.
    void TearDown() override {
        while_up = nullptr;
        uiSetDialogHookForTests(nullptr);
        session_.reset();
        WrapDbTest::TearDown();
    }

    // Runs the dialog over the string; answers what OK gave (nullopt also
    // for Cancel, which result_ tells apart).
    std::optional<std::string> Run(const char* sortString) {
        uiSortDialog dialog(&app_, nullptr, session_.get(), sortString);
        // 1 after Cancel as well as after OK: it says that the dialog ran, and GetResult says how
        // it ended.
        EXPECT_EQ(1, dialog.Create());
        result_ = dialog.GetResult();
        return dialog.GetSortString();
    }

    HostApp app_;
    Boxes boxes_;
    std::unique_ptr<uiDatabaseSession> session_;
    // -1 until a dialog has run, then 1 for OK and 0 for Cancel.
    int result_ = -1;
};

TEST_F(SortDialogTest, WithoutAStringTheListWaitsForADirection) {
    // Each flag starts at the opposite of what is expected, so the test fails if the hook does not
    // run.
    bool unsorted = false, listEnabled = true, listEnabledAfter = false;
    std::string preselected, heldTitle;
    while_up = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiSortDialog*>(d);
        HWND h = d->Handle();
        unsorted = Checked(h, uiSortDialog::kUnsorted) && !Checked(h, uiSortDialog::kAscending);
        listEnabled = ::IsWindowEnabled(::GetDlgItem(h, uiSortDialog::kFieldList));
        // Read while the list is still disabled: a row is already selected before a direction
        // makes the list usable.
        preselected = dialog->List()->GetSelectionText(1);
        // Descending by the title.
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSortDialog::kDescending, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, uiSortDialog::kDescending)));
        listEnabledAfter = ::IsWindowEnabled(::GetDlgItem(h, uiSortDialog::kFieldList));
        EXPECT_EQ(1, dialog->List()->SelectFromText("TI"));
        Click(h, IDOK);
    };
    std::optional<std::string> sort = Run(nullptr);
    EXPECT_TRUE(unsorted);
    EXPECT_FALSE(listEnabled);
    EXPECT_FALSE(preselected.empty());  // the first row
    EXPECT_TRUE(listEnabledAfter);
    EXPECT_EQ(1, result_);
    ASSERT_TRUE(sort.has_value());
    // Field, comma, direction: TI with the descending button gives "TI,d".
    EXPECT_EQ("TI,d", *sort);
}

TEST_F(SortDialogTest, AStringPresetsItsFieldsAndDirection) {
    bool ascending = false;
    std::string selected;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        ascending = Checked(h, uiSortDialog::kAscending) && !Checked(h, uiSortDialog::kDescending);
        selected = static_cast<uiSortDialog*>(d)->List()->GetSelectionText(1);
        Click(h, IDOK);
    };
    // Field and direction go in as a string and must come out unchanged when OK is pressed without
    // a choice.
    std::optional<std::string> sort = Run("TI,a");
    EXPECT_TRUE(ascending);
    EXPECT_EQ("TI", selected);
    ASSERT_TRUE(sort.has_value());
    EXPECT_EQ("TI,a", *sort);

    // The unsorted order gives no string; Cancel keeps nothing either.
    while_up = [&](vxDialogWindow* d) {
        // The preset leaves TI and descending chosen, so this shows that the unsorted button
        // overrides both.
        Click(d->Handle(), uiSortDialog::kUnsorted);
        Click(d->Handle(), IDOK);
    };
    EXPECT_FALSE(Run("TI,d").has_value());
    EXPECT_EQ(1, result_);
    while_up = [&](vxDialogWindow* d) { Click(d->Handle(), IDCANCEL); };
    Run("TI,d");
    EXPECT_EQ(0, result_);
}

// A direction without a field keeps the dialog: OK beeps until a field is
// chosen.
TEST_F(SortDialogTest, ADirectionWithoutAFieldKeepsTheDialog) {
    bool stayed = false;
    while_up = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiSortDialog*>(d);
        HWND h = d->Handle();
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(uiSortDialog::kAscending, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, uiSortDialog::kAscending)));
        // A row is selected from the start, so it has to be cleared to get a direction without a
        // field.
        dialog->List()->ClearSelections();
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDOK)));
        // The result stays -1 as long as the dialog has not ended. Together with the living window
        // it shows that OK was refused, not merely answered with 0.
        stayed = ::IsWindow(h) && dialog->GetResult() == -1;
        dialog->List()->SelectFromText("TI");
        // The same press that was refused now goes through, because a field is selected.
        Click(h, IDOK);
    };
    std::optional<std::string> sort = Run(nullptr);
    EXPECT_TRUE(stayed);
    ASSERT_TRUE(sort.has_value());
    EXPECT_EQ("TI,a", *sort);
}

}  // namespace sortdialog_test
