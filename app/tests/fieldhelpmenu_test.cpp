// Help, Field help in the program's own main window: with a database open
// the item opens a submenu of the open databases, two entries each (the
// database's help, its help on fields); the submenu stays when the screen's
// menu changes, and goes when no database is open.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/cmdbus.h"
#include "app/tests/apptest.h"
#include "resources/menus_res.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace fieldhelpmenu_test {

// The Help menu: the last submenu of the menu bar.
HMENU HelpMenuOf(HWND frame) {
    HMENU bar = ::GetMenu(frame);
    for (int i = bar ? ::GetMenuItemCount(bar) - 1 : -1; i >= 0; --i)
        if (HMENU sub = ::GetSubMenu(bar, i))
            return sub;
    return nullptr;
}

std::string ItemText(HMENU menu, int position) {
    char text[128] = "";
    ::GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
}

// What Help, Field help is: "item <text>" while a plain item, else the texts
// and ids of its submenu's entries.
std::string FieldHelpEntry(HWND frame) {
    HMENU help = HelpMenuOf(frame);
    if (!help)
        return "no Help menu";
    for (int i = 0; i < ::GetMenuItemCount(help); ++i) {
        if (::GetMenuItemID(help, i) == IDM_FIELD_HELP)
            return "item " + ItemText(help, i);
        if (HMENU sub = ::GetSubMenu(help, i)) {
            std::string out = ItemText(help, i) + ":";
            for (int k = 0; k < ::GetMenuItemCount(sub); ++k)
                out +=
                    " [" + std::to_string(::GetMenuItemID(sub, k)) + " " + ItemText(sub, k) + "]";
            return out;
        }
    }
    return "no Field help";
}

class FieldHelpMenuTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("fieldhelpmenu");
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        volbuild::BuildMini(dir_ + "VOLS\\MINI1", volbuild::MiniOptions{});
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n"
                      "[CORE]\r\nDRIVES = " +
                          dir_ + "VOLS\\*\r\n");
        StartProgramApp(dir_, env_, app_);
        ASSERT_NE(nullptr, app_->GetMainWindow());
        main_ = app_->GetMainWindow()->Handle();
    }
    void TearDown() override {
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<TestApp> app_;
    HWND main_ = nullptr;
};

TEST_F(FieldHelpMenuTest, ListsTheOpenDatabasesAcrossScreensAndSessions) {
    EXPECT_EQ(FieldHelpEntry(main_), "item &Field help");
    uiDatabaseSession* session = OpenDatabaseSession(*app_, "MINI");
    ASSERT_NE(nullptr, session);
    RunWaitingMessages(*app_);
    const std::string mini = "&Field help: [" + std::to_string(IDM_FIELD_HELP_FIRST) +
                             " &1 MINI] [" + std::to_string(IDM_FIELD_HELP_FIRST + 1) +
                             " &2 MINI fields]";
    EXPECT_EQ(FieldHelpEntry(main_), mini) << "with MINI open";

    // The index screen's menu, and back: the submenu goes along.
    app_->GetCommandBus()->ShowIndexScreen("");
    RunWaitingMessages(*app_);
    EXPECT_EQ(FieldHelpEntry(main_), mini) << "on the index screen";
    app_->GetCommandBus()->ShowSearchScreenText(nullptr);
    RunWaitingMessages(*app_);
    EXPECT_EQ(FieldHelpEntry(main_), mini) << "back on the search screen";

    // No session: the plain item again.
    app_->GetCommandBus()->SetSession(nullptr);
    app_->GetCommandBus()->SetDatabase(nullptr, 0, 0);
    RunWaitingMessages(*app_);
    EXPECT_EQ(FieldHelpEntry(main_), "item &Field help") << "with no database open";
}

}  // namespace fieldhelpmenu_test
