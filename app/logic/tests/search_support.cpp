/*
 * Drives searches without a user interface and records what they do to it. SetUp builds a command
 * bus whose handlers turn commands into text lines; a test then opens a database, makes the
 * history model and runner over it, and compares the logs. While a search is busy, its progress
 * object writes texts to the shared SearchHost, and its callback reads them there to decide
 * whether to cancel. OpenDatabase must come before MakeModel, since the runner is given the
 * database pointer when it is made.
 */
#include "app/logic/tests/search_support.h"

namespace applogic {

namespace {

// Answers 0 (stop) while the host's cancel text shows.
class StoppingCallback : public core_Callback {
  public:
    explicit StoppingCallback(SearchHost& host) : host_(host) {}
    int Report() override {
        // The hook runs before the cancel test, so a change it makes to cancel_at_text counts in
        // this same report.
        if (host_.while_busy)
            host_.while_busy();
        // The texts add up over the host's whole life, not per busy indication. With
        // cancel_at_text 2, reports answer 0 from the second text until a third arrives; 0
        // switches cancelling off.
        if (host_.cancel_at_text != 0 && host_.texts.size() == host_.cancel_at_text)
            return 0;
        return core_Callback::Report();
    }

  private:
    SearchHost& host_;
};

class LoggedProgress : public uiSearchProgress {
  public:
    explicit LoggedProgress(SearchHost& host) : host_(host), callback_(host) {}
    // Logged on destruction, so the place of "end busy" in the log shows when the searching code
    // let go of the indication.
    ~LoggedProgress() override { host_.log.push_back("end busy"); }
    // The callback is a member, so the pointer is valid only as long as this progress object.
    core_Callback* Callback() override { return &callback_; }
    void SetText(const char* text) override {
        // Stored before the hook runs, so the hook already sees the new text.
        host_.texts.push_back(text);
        if (host_.while_busy)
            host_.while_busy();
    }
    void SetPosition(int) override {}

  private:
    SearchHost& host_;
    StoppingCallback callback_;
};

}  // namespace

std::unique_ptr<uiSearchProgress> SearchHost::BeginBusy(unsigned type) {
    log.push_back("busy " + std::to_string(type));
    ++busy_made;
    return std::make_unique<LoggedProgress>(*this);
}

void SearchTest::SetUp() {
    WrapDbTest::SetUp();
    host_.messages.Format(kMsgSearchProgress, "#%u: %s");
    host_.messages.Format(kMsgMemberProgress, "#%u%c: %s");
    host_.messages.Format(kMsgHistoryLoadStart, "from %s");
    host_.messages.Format(kMsgHistoryLoadEnd, "end of %s");
    host_.messages.Format(kMsgSeveralDatabases, "several databases");
    bus_ = std::make_unique<uiCommandBus>(host_, nullptr);
    // The handlers capture nothing and reach the fixture through the self pointer given here.
    bus_->Register(cmd::SetEntryText, this, [](void* self, uiCommand& c) -> intptr_t {
        static_cast<SearchTest*>(self)->commands_.push_back(std::string("62 ") + c.TextAt(1));
        return 1;
    });
    bus_->Register(cmd::ReportSearchError, this, [](void* self, uiCommand& c) -> intptr_t {
        std::string line = "68 " + std::to_string(c.Int(1));
        // Without an error record the line holds just the result, as in "68 0".
        if (const auto* record = c.Pointer<uiParseErrorRecord>(2))
            line += " " + std::to_string(record->position) + " " + std::to_string(record->length) +
                    " " + std::to_string(record->code);
        static_cast<SearchTest*>(self)->commands_.push_back(line);
        return 1;
    });
    bus_->Register(cmd::NotifyHistoryChanged, this, [](void* self, uiCommand& c) -> intptr_t {
        const unsigned index = static_cast<unsigned>(c.Word(1));
        static_cast<SearchTest*>(self)->commands_.push_back(
            index == uiHistoryItem::kNone ? "78" : "78 " + std::to_string(index));
        return 0;
    });
}

// The runner refers to the history, the history to the bus, and both to the database, so they go
// in that order. Left to the destructors, history_ would go before runner_, as it is declared
// last.
void SearchTest::TearDown() {
    runner_.reset();
    history_.reset();
    bus_.reset();
    delete db_;
    db_ = nullptr;
    WrapDbTest::TearDown();
}

void SearchTest::OpenDatabase(const char* code) {
    if (std::string(code) == "LRGE")
        BuildLarge();
    else
        BuildMini();
    StartList();
    db_ = list_->CreateDB(code);
    // A failed ASSERT leaves only this function, so a caller that needs the database must check
    // for fatal failures itself.
    ASSERT_NE(db_, nullptr);
    host_.database = db_;
}

void SearchTest::MakeModel(int intermediate, int fastPhrase, unsigned phraseLimit) {
    // The runner goes first because it holds a reference to the history.
    runner_.reset();
    history_.reset();
    history_ =
        std::make_unique<uiSearchHistory>(host_, bus_.get(), intermediate, fastPhrase, phraseLimit);
    history_->SetDatabase(nullptr);
    runner_ = std::make_unique<uiSearchRunner>(*history_, db_);
}

void SearchTest::Fill(unsigned n, const char* statement) {
    for (unsigned i = 0; i < n; ++i) {
        core_Search search(db_, prString(statement), prString());
        history_->AddSearch(search);
    }
    // Drops what was logged while filling, so that a test sees only the commands of its own
    // actions.
    commands_.clear();
}

}  // namespace applogic
