// The program's main window in a test: a settings file of the test's own
// (no start button), the environment started, the application object with
// its command bus and search history, and the main window at a fixed size.
// Screens and panes are the tests' own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/frame/appstart.h"
#include "app/frame/mainwin.h"
#include "app/frame/uiapp.h"
#include "app/frame/uienv.h"
#include "app/tests/apptest.h"

namespace apptest {

// Logs the notifications and requests it hears ("id:word") and answers
// them with its answer.
struct Listener {
    intptr_t Heard(uiCommand& e) {
        log.push_back(std::to_string(e.Id()) + ":" + std::to_string(e.Word(1)));
        return answer;
    }
    std::vector<std::string> log;
    intptr_t answer = -1;
};

class MainWindowTest : public AppTest {
  protected:
    // dirName names the test's directory (which holds LORVANEX.INI).
    explicit MainWindowTest(const char* dirName) : dir_name_(dirName) {}

    void SetUp() override {
        AppTest::SetUp();
        SetAppLanguageLibrary(LanguageLibrary());
        dir_ = TempDir(dir_name_);
        AppUseIniPathForTests(dir_ + "LORVANEX.INI");
        WriteFileText(dir_ + "LORVANEX.INI",
                      "[GENERAL]\nVERSION=2\nSTART_BUTTON=0\n" + MoreSettings());
        env_ = std::make_unique<uiEnvironment>((dir_ + "LORVANEX.INI").c_str(), nullptr, nullptr,
                                               0xFFFFFFFFu);
        env_->Start();
        app_ = std::make_unique<TestApp>();
        app_->InitInstance();
        main_ = new uiMainWindow(app_.get());
        ASSERT_TRUE(main_->Create());
        app_->SetMainWindow(main_);
        ::MoveWindow(main_->Handle(), 0, 0, 700, 500, TRUE);
    }
    void TearDown() override {
        app_.reset();
        env_.reset();
        AppTest::TearDown();
    }
    // Settings file sections a test adds (its directory is known).
    virtual std::string MoreSettings() const { return ""; }
    // Runs the messages waiting, through the application's own filter.
    void Pump() {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!app_->ProcessMsg(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
    }
    uiCommandBus& Bus() { return *app_->GetCommandBus(); }

    std::string dir_;
    std::unique_ptr<uiEnvironment> env_;
    std::unique_ptr<TestApp> app_;
    uiMainWindow* main_ = nullptr;

  private:
    const char* dir_name_;
};

}  // namespace apptest
