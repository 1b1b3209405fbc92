// The output options dialogs over MINI opened in process: the chosen
// fields and FIELD_SET after OK, Reset and an emptied list, the check
// boxes of the download dialog, and the all-fields row.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXPRINTR.h"
#include "app/frame/appstart.h"
#include "app/frame/dialogs.h"
#include "app/frame/fieldlists.h"
#include "app/frame/pairlists.h"
#include "app/frame/recopts.h"
#include "app/frame/session.h"
#include "app/logic/fieldsets.h"
#include "app/output/optionsdialogs.h"
#include "app/tests/apptest.h"
#include "outside/text/tdwin.h"
#include "wrap/tests/wrap_db_support.h"

using namespace apptest;

namespace optionsdialog_test {

class Boxes : public uiMessageSink {
  public:
    std::string MessageFormat(int number) override { return std::to_string(number); }
    int ShowMessage(int, unsigned, int, const char*, const char*) override { return 1; }
};

class MiniDatabase : public core_Database {
  public:
    using core_Database::core_Database;
};

class OptionsDialogTest : public WrapDbTest {
  protected:
    // The application keeps its printer once asked for it (the font
    // dialogs ask): made before the blocks are counted.
    OptionsDialogTest() { app_.GetPrinter(); }
    void SetUp() override {
        WrapDbTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        uiSetDialogHookForTests(RunWhileUp);
        BuildMini();
        StartList();
        DBList_t* list = list_->GetCoreObject();
        i32 index = list->Locate(list, "MINI");
        ASSERT_GE(index, 0);
        VirtualDatabase_t* core = list->Open(list, static_cast<u32>(index));
        ASSERT_NE(nullptr, core);
        AddTheProgramsFields(core);
        auto* database = new MiniDatabase(VirtualDatabaseHandle(core, 0));
        database->Initialize();
        session_ = std::make_unique<uiDatabaseSession>(database, boxes_);
        file_ = std::make_unique<uiRecordOptions>();
        file_->SetUsage(rdOptions::Download);
        file_->SetFieldList("TI,AB");
        file_->field_set = 0;
        options_ = std::make_unique<uiRecordOptions>(*file_);
    }
    void TearDown() override {
        while_up = nullptr;
        uiSetDialogHookForTests(nullptr);
        options_.reset();
        file_.reset();  // before the base class counts the blocks left
        session_.reset();
        WrapDbTest::TearDown();
    }
    // What the program adds to a database's field table when it opens it:
    // the all-fields row, the hits row and the output sets.
    void AddTheProgramsFields(VirtualDatabase_t* core) {
        core->Activate(core);
        FieldTableObject_t* table = core->fieldTable;
        ASSERT_NE(nullptr, table);
        table->Activate(table);
        AddProgramFields(table, uiFieldSources{core->config, &boxes_, nullptr, false});
        table->DeActivate(table);
        core->DeActivate(core);
    }
    int Run() {
        uiOptionsDialog dialog(&app_, nullptr, 2, *options_, *file_, session_.get());
        EXPECT_EQ(1, dialog.Create());
        return dialog.GetResult();
    }
    std::string FieldList() const {
        return options_->GetFieldList() ? options_->GetFieldList() : "(all)";
    }

    HostApp app_;
    Boxes boxes_;
    std::unique_ptr<uiDatabaseSession> session_;
    std::unique_ptr<uiRecordOptions> file_;
    std::unique_ptr<uiRecordOptions> options_;
};

// OK untouched keeps the list and FIELD_SET though the chosen list shows
// the fields again; choosing TI alone gives FIELD_SET 2 and the custom flag.
TEST_F(OptionsDialogTest, ChosenFieldsBecomeTheCustomFieldSet) {
    std::string shown;
    while_up = [&](vxDialogWindow* d) {
        shown = static_cast<uiOptionsDialog*>(d)->ChosenText();
        Click(d->Handle(), IDOK);
    };
    EXPECT_EQ(1, Run());
    EXPECT_EQ("TI,AB", shown);
    EXPECT_EQ("TI,AB", FieldList());
    EXPECT_EQ(0, options_->field_set);
    EXPECT_EQ(0, options_->edited);

    while_up = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiOptionsDialog*>(d);
        HWND h = d->Handle();
        ClickNow(h, uiOptionsDialog::kClear);
        dialog->Available()->SelectFromText("TI");
        ClickNow(h, uiOptionsDialog::kAdd);
        ::CheckDlgButton(h, 6112, BST_CHECKED);  // line breaks
        Click(h, IDOK);
    };
    EXPECT_EQ(1, Run());
    EXPECT_EQ("TI", FieldList());
    EXPECT_EQ(2, options_->field_set);
    EXPECT_EQ(1, options_->edited);
    EXPECT_EQ(1, options_->line_breaks);
    int mode = -1;
    EXPECT_EQ(options_->break_column, options_->GetRulerWidth(mode));
    EXPECT_EQ(0, mode);
}

// Reset then OK marks the file's list as chosen; an emptied list means
// every field; Cancel answers 0 and keeps the options.
TEST_F(OptionsDialogTest, ResetEmptyAndCancel) {
    options_->SetFieldList("AB");
    while_up = [&](vxDialogWindow* d) {
        ClickNow(d->Handle(), uiOptionsDialog::kReset);
        Click(d->Handle(), IDOK);
    };
    EXPECT_EQ(1, Run());
    EXPECT_EQ("TI,AB", FieldList());
    EXPECT_EQ(2, options_->field_set);

    while_up = [&](vxDialogWindow* d) {
        ClickNow(d->Handle(), uiOptionsDialog::kClear);
        Click(d->Handle(), IDOK);
    };
    EXPECT_EQ(1, Run());
    EXPECT_EQ("(all)", FieldList());

    options_->SetFieldList("AB");
    while_up = [&](vxDialogWindow* d) {
        ClickNow(d->Handle(), uiOptionsDialog::kClear);
        Click(d->Handle(), IDCANCEL);
    };
    EXPECT_EQ(0, Run());
    EXPECT_EQ("AB", FieldList());
}

// The all-fields row adds every field after the
// special rows; the download set row (*E) adds its member fields.
TEST_F(OptionsDialogTest, TheAllFieldsRowAddsEveryField) {
    std::string all, set;
    while_up = [&](vxDialogWindow* d) {
        auto* dialog = static_cast<uiOptionsDialog*>(d);
        HWND h = d->Handle();
        ClickNow(h, uiOptionsDialog::kClear);
        dialog->Available()->SelectFromText("*A");
        ClickNow(h, uiOptionsDialog::kAdd);
        all = dialog->ChosenText();
        ClickNow(h, uiOptionsDialog::kClear);
        dialog->Available()->SelectFromText("*E");
        ClickNow(h, uiOptionsDialog::kAdd);
        set = dialog->ChosenText();
        Click(h, IDCANCEL);
    };
    Run();
    EXPECT_NE(all.find("TI"), std::string::npos) << all;
    EXPECT_NE(all.find("AB"), std::string::npos) << all;
    EXPECT_EQ(all.find("*A"), std::string::npos) << all;
    EXPECT_EQ("TI,AB", set);
}

// The show options dialog loads its boxes from the options and stores them;
// a picture of it is kept (SHOW_OPTIONS_SHOT names the file).
TEST_F(OptionsDialogTest, TheShowDialogKeepsItsBoxes) {
    const std::string shot = PicturePath("SHOW_OPTIONS_SHOT", "show_options.bmp");
    uiRecordOptions show;
    show.SetFieldList("TI");
    show.full_size = 1;
    show.SetIndent(0);
    bool full = false, indent = true;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        full = ::IsDlgButtonChecked(h, 5987) == BST_CHECKED;
        indent = ::IsDlgButtonChecked(h, 5992) == BST_CHECKED;
        ::ShowWindow(h, SW_SHOW);
        ::UpdateWindow(h);
        ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        SaveWindowPicture(h, shot);
        ::CheckDlgButton(h, 5987, BST_UNCHECKED);
        ::CheckDlgButton(h, uiOptionsDialog::kLongLabels, BST_CHECKED);
        ::CheckDlgButton(h, uiOptionsDialog::kDisplayLabels, BST_UNCHECKED);
        Click(h, IDOK);
    };
    uiOptionsDialog dialog(&app_, nullptr, 0, show, *file_, session_.get());
    ASSERT_EQ(1, dialog.Create());
    EXPECT_EQ(1, dialog.GetResult());
    EXPECT_TRUE(full);
    EXPECT_FALSE(indent);
    EXPECT_EQ(0, show.full_size);
    EXPECT_EQ(rdOptions::LongNameLabels, show.GetFieldLabels());
    EXPECT_STREQ("TI", show.GetFieldList());
    EXPECT_TRUE(std::filesystem::exists(shot));
}

namespace optionsdialog_test {

HWND font_dialog_options = nullptr;
bool font_dialog_seen = false;

// Answers the system's font dialog (OK), then cancels the options dialog.
void CALLBACK AnswerFontDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND active = ::GetActiveWindow();
    if (!active || active == font_dialog_options)
        return;
    ::KillTimer(nullptr, timer);
    font_dialog_seen = true;
    ::PostMessageA(active, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(active, IDOK)));
    ::PostMessageA(font_dialog_options, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(font_dialog_options, IDCANCEL)));
}

}  // namespace optionsdialog_test

// A font chosen in the show options and then Cancel: the dialog answers 1,
// so the caller keeps the new font; the fixed-pitch button is off for a
// database without fixed-pitch text.
TEST_F(OptionsDialogTest, AFontChangeThenCancelAnswersOne) {
    using namespace optionsdialog_test;
    uiRecordOptions show;
    show.SetTextFont(new tdWinFont("Arial,10,0,0,0,400,0,0,0,0,0,0,0,34"));
    bool fixedEnabled = true;
    font_dialog_seen = false;
    while_up = [&](vxDialogWindow* d) {
        HWND h = d->Handle();
        font_dialog_options = h;
        fixedEnabled = ::IsWindowEnabled(::GetDlgItem(h, uiOptionsDialog::kFixedFont)) != 0;
        ::SetTimer(nullptr, 0, 100, AnswerFontDialog);
        Click(h, uiOptionsDialog::kTextFont);
    };
    uiOptionsDialog dialog(&app_, nullptr, 0, show, *file_, session_.get());
    ASSERT_EQ(1, dialog.Create());
    EXPECT_TRUE(font_dialog_seen);
    EXPECT_EQ(1, dialog.GetResult());
    EXPECT_FALSE(fixedEnabled);
    EXPECT_STRNE("", show.TextFont().GetDesc().face);
}

}  // namespace optionsdialog_test
