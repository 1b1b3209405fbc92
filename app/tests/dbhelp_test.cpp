// Database help in the program's process: the application object with its
// command bus and database list over builder volumes; each test opens one
// database through the list and asks its member's help. A help file stored
// inside the database is copied out once, into the first directory that
// takes it; a full path is used as it stands; a database without help says
// so (5446); a database with a general guide asks the guide viewer (154).
#include "app/frame/dbhelp.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/session.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/tests/apptest.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/volumes.h"
#include "tools/volbuild/volbuild.h"

using namespace apptest;

namespace dbhelp_test {

struct Listener {
    intptr_t Heard(uiCommand& e) {
        ++heard;
        command = e.Int(2);
        return 1;
    }
    int heard = 0;
    int command = -1;
};

class DatabaseHelpTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("dbhelp");
        ini_ = dir_ + "LORVANEX.INI";
        std::filesystem::create_directories(dir_ + "OVERRIDE");
        volbuild::WriteFile(dir_ + "OVERRIDE\\vxcore.rsc", volbuild::CoreResourceImage());
        // A help file longer than one piece of the copy, not a multiple of it.
        for (int i = 0; static_cast<int>(help_.size()) < 2500; ++i)
            help_ += "Help text line " + std::to_string(i) + "\r\n";
        volbuild::VolumeSpec volume;
        volume.label = "HELPS1";
        for (const auto& [code, l14] : {std::pair<std::string, std::string>{"STOR", "STORHELP"},
                                        {"PATH", dir_ + "OWNHELP"},
                                        {"BARE", ""}}) {
            volume.databases.push_back(volbuild::MiniSpec());
            volume.databases.back().code = code;
            volume.databases.back().title = "Database " + code;
            volume.databases.back().family = code;
            if (!l14.empty())
                volume.databases.back().settings = {{CFG_L14_HELP_FILE, l14}};
        }
        volbuild::BuildVolume(dir_ + "VOLS\\HELPS1", volume);
        WriteFileText(dir_ + "VOLS\\HELPS1\\STORHELP", help_);
        volbuild::BuildHelpVolume(dir_ + "VOLS\\HELP1");
        WriteFileText(ini_, "[GENERAL]\r\nVERSION=2\r\nSTART_BUTTON=0\r\n[CORE]\r\nDRIVES = " +
                                dir_ + "VOLS\\*\r\n");
        StartFrameApp(dir_, env_, app_);
    }
    void TearDown() override {
        uiDatabaseHelp::SetCopyDirectoriesForTests("", "");
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }

    // The help of the one member of a session over the code.
    uiDatabaseHelp* Open(const char* code) {
        uiDatabaseSession* session = OpenDatabase(*app_, code);
        uiMemberInfo* member = session ? session->GetMembers()->Get(0) : nullptr;
        return member ? member->GetHelp() : nullptr;
    }

    std::string dir_, ini_, help_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<FrameApp> app_;
};

// The stored file is copied once per session member: a first directory that
// cannot take it passes it to the second; the copy is the file byte for
// byte, and a second request answers the same copy.
TEST_F(DatabaseHelpTest, AStoredHelpFileIsCopiedOutOnceIntoTheFirstDirectoryThatTakesIt) {
    std::filesystem::create_directories(dir_ + "WINDIR");
    std::filesystem::create_directories(dir_ + "PROGRAM");
    for (bool firstMissing : {true, false}) {
        SCOPED_TRACE(firstMissing ? "program directory missing" : "program directory");
        uiDatabaseHelp::SetCopyDirectoriesForTests(
            dir_ + (firstMissing ? "MISSING\\" : "PROGRAM\\"), dir_ + "WINDIR");
        uiDatabaseHelp* help = Open("STOR");
        ASSERT_NE(nullptr, help);
        EXPECT_EQ(uiDatabaseHelp::kHelpFile, help->GetKind());
        const std::string copy =
            firstMissing ? dir_ + "WINDIR\\STOR.HLP" : dir_ + "PROGRAM\\STOR.HLP";
        EXPECT_EQ(copy, help->GetHelpFile());
        EXPECT_EQ(help_, ReadFileText(copy));
        std::filesystem::remove(copy);
        EXPECT_EQ(copy, help->GetHelpFile());  // not copied again
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    EXPECT_TRUE(Messages().empty()) << AllBoxes();
}

// A help file that cannot be copied anywhere gives 5448 and leaves no
// path; a full path in the database's information is used as it stands.
TEST_F(DatabaseHelpTest, ACopyWithNowhereToGoIsReportedAndAFullPathStandsAsItIs) {
    uiDatabaseHelp::SetCopyDirectoriesForTests(dir_ + "MISSING\\", dir_ + "ALSOMISSING");
    uiDatabaseHelp* stored = Open("STOR");
    ASSERT_NE(nullptr, stored);
    EXPECT_EQ("", stored->GetHelpFile());
    ASSERT_EQ(1u, Messages().size()) << AllBoxes();
    EXPECT_EQ(5448, Messages()[0].number);
    EXPECT_NE(std::string::npos, Messages()[0].text.find("STOR.HLP")) << AllBoxes();

    Boxes().clear();
    uiDatabaseHelp* path = Open("PATH");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(dir_ + "OWNHELP", path->GetHelpFile());
    EXPECT_EQ(uiDatabaseHelp::kHelpFile, path->GetKind());
    EXPECT_TRUE(Messages().empty()) << AllBoxes();
}

// No help: 5446; a general guide goes to the
// guide viewer through the command bus (154) with the help command.
TEST_F(DatabaseHelpTest, WithoutHelpTheUserIsToldAndAGuideGoesToTheGuideViewer) {
    Listener listener;
    app_->GetCommandBus()->Register<&Listener::Heard>(cmd::OpenGuideWindow, &listener);

    uiDatabaseHelp* bare = Open("BARE");
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(uiDatabaseHelp::kNone, bare->GetKind());
    EXPECT_EQ(0, bare->ShowHelp(nullptr, 3, 0));
    ASSERT_EQ(1u, Messages().size()) << AllBoxes();
    EXPECT_EQ(5446, Messages()[0].number);
    // The member's title, not its short name ("Database").
    EXPECT_NE(std::string::npos, Messages()[0].text.find("Database BARE")) << AllBoxes();
    EXPECT_EQ(0, listener.heard);

    uiDatabaseHelp* guide = Open("GENH");
    ASSERT_NE(nullptr, guide);
    EXPECT_EQ(uiDatabaseHelp::kGuide, guide->GetKind());
    EXPECT_EQ(1, guide->ShowHelp(nullptr, 0x10003, 0));
    EXPECT_EQ(1, listener.heard);
    EXPECT_EQ(3, listener.command);
    EXPECT_EQ(1u, Messages().size()) << AllBoxes();
    app_->GetCommandBus()->Unregister(cmd::OpenGuideWindow, &listener);
}

}  // namespace dbhelp_test
