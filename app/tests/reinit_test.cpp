// The application object's lasting objects in this process: what
// InitInstance builds, the command bus's host (reserve, the warning for a
// request nobody answers), the rebuild on message 1026 with another
// settings file and another language library, and the order of the
// shut-down in the debug output.
#include <fstream>
#include <memory>
#include <sstream>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/logic/history.h"
#include "app/tests/apptest.h"
#include "core/runtime/error.h"

using namespace apptest;

namespace reinit_test {

struct Listener {
    int Heard(uiCommand&) {
        ++heard;
        return 1;
    }
    int heard = 0;
};

class ReinitTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir("reinit");
        ini_ = dir_ + "LORVANEX.INI";
        debug_ = dir_ + "debug.out";
        AppUseIniPathForTests(ini_);
        WriteFileText(ini_, "[GENERAL]\nVERSION=2\nPHRASE_LIMIT=12\n");
        env_ = std::make_unique<uiEnvironment>(ini_.c_str(), nullptr, debug_.c_str(), 0xFFFFFFFFu);
        env_->Start();
        env_->SetDebugLevel(1);
    }
    void TearDown() override {
        env_.reset();
        AppTest::TearDown();
    }
    std::string dir_, ini_, debug_;
    std::unique_ptr<uiEnvironment> env_;
};

TEST_F(ReinitTest, InitInstanceBuildsTheSettingsAndTheBusWhoseHostGuardsAndWarns) {
    auto app = std::make_unique<FrameApp>();
    app->InitInstance();
    ASSERT_NE(nullptr, app->GetSettings());
    ASSERT_NE(nullptr, app->GetCommandBus());
    EXPECT_EQ(12, app->GetSettings()->Values().phrase_limit);
    // The search history model comes before the bus, with the settings'
    // switches.
    ASSERT_NE(nullptr, app->GetSearchHistory());
    EXPECT_EQ(12u, app->GetSearchHistory()->GetPhraseLimit());
    EXPECT_NE(nullptr, app->GetDatabaseList());
    EXPECT_EQ(nullptr, app->GetSession());  // nothing opened yet
    uiCommandBus& bus = *app->GetCommandBus();
    // A request nobody answers: the system box with the number as caption.
    Boxes().clear();
    EXPECT_EQ(0, bus.ShowAbout());
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ("No Command Handler!", Boxes()[0].text);
    EXPECT_EQ("63", Boxes()[0].caption);
    // A guarded request runs once the reserve was had.
    Listener listener;
    bus.Register<&Listener::Heard>(cmd::PrintRecords, &listener);
    bus.Register<&Listener::Heard>(cmd::NotifyShowOptionsChanged, &listener);
    EXPECT_EQ(1, bus.PrintRecords(0, 0));
    // The show options edited with OK announce themselves (command 6).
    uiSettings::SetOptionsDialog([](vxApp*, int, vxWindow*, uiRecordOptions&,
                                    const uiRecordOptions&, uiBusSession*) { return 1; });
    EXPECT_EQ(1, bus.EditShowOptions(nullptr));
    EXPECT_EQ(2, listener.heard);
    bus.UnregisterAll(&listener);
}

TEST_F(ReinitTest, Message1026RebuildsTheProgramInPlace) {
    // Another language library: a copy of this one under another name. The
    // application takes over the library it was given and frees it when it
    // changes to the other: it is given a reference of its own.
    std::string other = dir_ + "KVR_TST.DLL";
    ASSERT_TRUE(::CopyFileA((ExeDir() + "KVR_ENU.dll").c_str(), other.c_str(), FALSE));
    ::LoadLibraryA((ExeDir() + "KVR_ENU.dll").c_str());

    auto app = std::make_unique<FrameApp>();
    Listener listener;
    struct After {
        uiCommandBus* bus = nullptr;
        unsigned receivers = 99;
        int phrase_limit = 0;
        HINSTANCE library = nullptr;
    } after;
    FrameApp* a = app.get();
    app->on_main = [&](int made) {
        if (made == 1) {
            a->GetCommandBus()->Register<&Listener::Heard>(40, &listener);
            WriteFileText(ini_, "[GENERAL]\nVERSION=2\nPHRASE_LIMIT=33\n");
            a->SetLanguageLibrary(other.c_str());
            ::PostThreadMessageA(::GetCurrentThreadId(), kMsgRestart, 0, 0);
        } else {
            after.bus = a->GetCommandBus();
            after.receivers = after.bus->ReceiverCount(40);
            after.phrase_limit = a->GetSettings()->Values().phrase_limit;
            after.library = a->ResHandle();
            ::PostQuitMessage(0);
        }
    };
    app->Run();
    EXPECT_EQ(2, app->made);
    ASSERT_NE(nullptr, after.bus);
    EXPECT_EQ(0u, after.receivers);  // the old bus's registrations are gone
    EXPECT_EQ(33, after.phrase_limit);
    EXPECT_EQ(::GetModuleHandleA(other.c_str()), after.library);
    EXPECT_TRUE(app->GetPendingLanguage().empty());
    EXPECT_EQ(after.library, app->ResHandle());
    app.reset();
    ::FreeLibrary(after.library);
    EXPECT_NE(nullptr, ::GetModuleHandleA((ExeDir() + "KVR_ENU.dll").c_str()));

    // The rebuild and the end took the objects down in the same order.
    env_.reset();
    std::string trace = ReadFileText(debug_);
    const char* order[] = {"Lorvanex restarts",
                           "Lorvanex ends: main window",
                           "Lorvanex ends: search history",
                           "Lorvanex ends: command bus",
                           "Lorvanex ends: settings",
                           "Lorvanex ends: database list",
                           "Lorvanex ends: DDE server",
                           "Lorvanex starts: reading the settings",
                           "Lorvanex starts: command bus",
                           "Lorvanex ends: memory reserve",
                           "Lorvanex ends: main window",
                           "Lorvanex ends: search history",
                           "Lorvanex ends: command bus",
                           "Lorvanex ends: settings",
                           "Lorvanex ends: database list",
                           "Lorvanex ends: DDE server"};
    std::size_t at = 0;
    for (const char* line : order) {
        std::size_t found = trace.find(line, at);
        ASSERT_NE(std::string::npos, found) << line << " after " << at << " in\n" << trace;
        at = found + 1;
    }
}

}  // namespace reinit_test
