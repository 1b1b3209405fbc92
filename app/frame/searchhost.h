// What the search history model and the search runner reach of the program:
// message boxes through the program's message sink, the busy indication
// (wait cursor, progress dialog with Cancel), the system's critical-error
// boxes and the open session's database.
#pragma once

#include <string>
#include <vector>

#include "app/frame/msgbox.h"
#include "app/logic/history.h"
#include "app/logic/runner.h"

class uiAppSearchHost : public uiSearchHost {
  public:
    explicit uiAppSearchHost(vxApp* app) : messages_(app) {}

    uiMessageSink& Messages() override { return messages_; }
    std::unique_ptr<uiSearchProgress> BeginBusy(unsigned type) override;
    void RestoreArrowCursor() override;
    unsigned SetSystemErrorMode(unsigned mode) override;
    core_Database* SessionDatabase() override { return database_; }
    std::string MemberDescription(unsigned index) override;

    // The session's database (not owned; null: none) and the descriptions
    // of its members, set when a session opens and cleared when it ends.
    void SetSession(core_Database* database, std::vector<std::string> descriptions);
    // The session's search runner (not owned; null: none).
    void SetRunner(uiSearchRunner* runner) { runner_ = runner; }
    uiSearchRunner* Runner() const { return runner_; }

  private:
    uiAppMessages messages_;
    core_Database* database_ = nullptr;
    std::vector<std::string> descriptions_;
    uiSearchRunner* runner_ = nullptr;
};
