// Fixture of the history model and runner tests: MINI (or LARGE) opened
// through the object layer, a command bus whose commands 62, 68 and 78 are
// logged, message boxes recorded (formats that show their arguments), and
// a busy indication that logs its texts and can stop a count the way its
// Cancel button does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/cmdbus.h"
#include "app/logic/history.h"
#include "app/logic/runner.h"
#include "app/logic/tests/fakes.h"
#include "wrap/tests/wrap_db_support.h"

namespace applogic {

class SearchHost : public uiSearchHost, public uiBusHost {
  public:
    // The search host.
    uiMessageSink& Messages() override { return messages; }
    std::unique_ptr<uiSearchProgress> BeginBusy(unsigned type) override;
    void RestoreArrowCursor() override { log.push_back("arrow"); }
    unsigned SetSystemErrorMode(unsigned mode) override {
        log.push_back("error mode " + std::to_string(mode));
        return 0;
    }
    core_Database* SessionDatabase() override { return database; }
    std::string MemberDescription(unsigned index) override {
        return "member " + std::to_string(index);
    }
    // The bus host.
    int TakeReserve(unsigned) override { return 1; }
    void WarnNoHandler(unsigned id) override { log.push_back("no handler " + std::to_string(id)); }
    void SystemColoursChanged() override {}
    int OpenDatabases() override { return 0; }
    int EditOutputOptions(int, void*, uiBusSession*) override { return 0; }

    FakeMessages messages;
    core_Database* database = nullptr;
    std::vector<std::string> log;    // "busy 1", "end busy", "arrow", ...
    std::vector<std::string> texts;  // progress texts in order
    unsigned cancel_at_text = 0;     // Cancel while this progress text (from 1) shows
    int busy_made = 0;
    // Runs whenever the busy indication shows progress, as the program's
    // messages run while its progress dialog is up (the lists repaint).
    std::function<void()> while_busy;
};

class SearchTest : public WrapDbTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the database of the code (MINI built unless LARGE's "LRGE" is
    // asked).
    void OpenDatabase(const char* code = "MINI");
    // A new model and runner over the database (the old ones go first).
    void MakeModel(int intermediate = 0, int fastPhrase = 0, unsigned phraseLimit = 20);
    // Appends n entries of the statement without running them.
    void Fill(unsigned n, const char* statement = "heart");

    // "62 text", "68 result position length code", "78 index".
    std::vector<std::string> commands_;
    SearchHost host_;
    std::unique_ptr<uiCommandBus> bus_;
    core_Database* db_ = nullptr;
    std::unique_ptr<uiSearchRunner> runner_;
    std::unique_ptr<uiSearchHistory> history_;
};

}  // namespace applogic
