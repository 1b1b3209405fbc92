// The command bus: registration order, the first answer of a request, every
// receiver of a notification, the memory reserve before requests, the
// warning for requests nobody answers, posting and draining, receivers that
// go away while their chain is walked, and the senders of several steps.
#include "app/logic/cmdbus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The program around the bus: the reserve is had unless refused; every call
// is logged.
class FakeHost : public uiBusHost {
  public:
    int TakeReserve(unsigned kilobytes) override {
        log.push_back("reserve " + std::to_string(kilobytes));
        return reserve_ok;
    }
    void WarnNoHandler(unsigned id) override { log.push_back("warn " + std::to_string(id)); }
    void SystemColoursChanged() override { log.push_back("syscolour"); }
    int OpenDatabases() override {
        log.push_back("open");
        return 7;
    }
    int EditOutputOptions(int usage, void*, uiBusSession*) override {
        log.push_back("edit " + std::to_string(usage));
        return 1;
    }
    int reserve_ok = 1;
    std::vector<std::string>* shared = nullptr;
    std::vector<std::string> log;
};

class FakeHistory : public uiBusHistory {
  public:
    explicit FakeHistory(std::vector<std::string>& log) : log_(log) {}
    void SetDatabase(uiBusSession*) override { log_.push_back("history database"); }
    unsigned Count() override { return 4; }
    int SetIntermediate(int request) override {
        return intermediate = ApplyToggle(request, intermediate);
    }
    int SetFastPhraseSearch(int request) override { return ApplyToggle(request, 0); }
    int SetMemberSearches(int request) override { return ApplyToggle(request, 1); }
    int intermediate = 1;

  private:
    std::vector<std::string>& log_;
};

class FakeSession : public uiBusSession {
  public:
    void* MarkedSet() override { return &marked; }
    unsigned MarkedCount() override { return 3; }
    void* FieldSet() override { return &fields; }
    void* DictionaryCursor() override { return &cursor; }
    void* CurrentThesaurus() override { return &thesaurus; }
    int PositionDictionary(const char*) override { return 9; }
    int marked = 0, fields = 0, cursor = 0, thesaurus = 0;
};

// A receiver that logs "name:id:words" and answers what it is told.
struct Receiver {
    Receiver(std::string n, std::vector<std::string>& l) : name(std::move(n)), log(l) {}
    int Handle(uiCommand& e) {
        std::string words;
        for (int i = 1; i < e.Count(); ++i)
            words += (i > 1 ? "," : "") + std::to_string(e.Word(i));
        log.push_back(name + ":" + std::to_string(e.Id()) + (words.empty() ? "" : ":" + words));
        if (during)
            during(e);
        return answer;
    }
    std::string name;
    std::vector<std::string>& log;
    int answer = -1;
    std::function<void(uiCommand&)> during;
};

class BusTest : public ::testing::Test {
  protected:
    FakeHost host;
    std::vector<std::string> log;
    FakeHistory history{log};
    uiCommandBus bus{host, &history};

    Receiver& Make(const std::string& name, int answer, std::initializer_list<unsigned> ids) {
        receivers.push_back(std::make_unique<Receiver>(name, log));
        Receiver& r = *receivers.back();
        r.answer = answer;
        for (unsigned id : ids)
            bus.Register<&Receiver::Handle>(id, &r);
        return r;
    }
    std::vector<std::unique_ptr<Receiver>> receivers;
};

TEST(Toggle, SwitchWords) {
    // request, state -> result
    const int table[][3] = {{1, 1, 0}, {1, 0, 0}, {2, 0, 1}, {2, 1, 1}, {3, 0, 1},
                            {3, 1, 0}, {0, 1, 1}, {0, 0, 0}, {7, 1, 1}};
    for (const auto& row : table)
        EXPECT_EQ(row[2], ApplyToggle(row[0], row[1])) << row[0] << "," << row[1];
}

TEST_F(BusTest, ARequestEndsAtTheFirstAnswerEvenZeroInRegistrationOrder) {
    Make("a", -1, {40});
    Make("b", 0, {40});
    Make("c", 5, {40});
    uiCommand e(40);
    EXPECT_EQ(0, bus.Dispatch(e));
    EXPECT_EQ((std::vector<std::string>{"a:40", "b:40"}), log);
    log.clear();
    receivers[1]->answer = 8;
    EXPECT_EQ(8, bus.Dispatch(e));
    EXPECT_EQ((std::vector<std::string>{"a:40", "b:40"}), log);
}

TEST_F(BusTest, EveryReceiverPassingAnswersZeroWithoutWarning) {
    Make("a", -1, {44});
    Make("b", -1, {44});
    uiCommand e(44);
    EXPECT_EQ(0, bus.Dispatch(e));
    EXPECT_EQ(2u, log.size());
    EXPECT_EQ((std::vector<std::string>{"reserve 250"}), host.log);
}

TEST_F(BusTest, NotificationsReachEveryoneAndAnswerZero) {
    Make("a", 5, {10});
    Make("b", 0, {10});
    Make("c", -1, {10});
    EXPECT_EQ(0, bus.NotifyMarksChanged(1));
    EXPECT_EQ((std::vector<std::string>{"a:10:1", "b:10:1", "c:10:1"}), log);
    // No reserve and no warning for notifications, receivers or not.
    EXPECT_EQ(0, bus.NotifyRecordsCleared());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(BusTest, ARequestNobodyTakesWarnsOncePerCallWhenTheWarningsAreOn) {
    EXPECT_EQ(0, bus.ShowAbout());
    EXPECT_EQ(0, bus.ShowAbout());
    EXPECT_EQ((std::vector<std::string>{"warn 63", "warn 63"}), host.log);
    host.log.clear();
    EXPECT_EQ(1, bus.SetEnabled(0));
    EXPECT_EQ(0, bus.RequestCommand166());
    EXPECT_EQ(0, bus.PrintRecords(1, 2));  // no reserve either
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(0, bus.SetEnabled(1));
}

TEST_F(BusTest, TheReserveGuardsEveryRequestButTheExemptOnes) {
    const unsigned exempt[] = {32, 33, 35, 37,  38,  46,  47,  56,  59,  62,  63,
                               68, 76, 86, 103, 114, 115, 116, 126, 132, 134, 156};
    for (unsigned id = 31; id < uiCommandBus::kCommands; ++id) {
        host.log.clear();
        Make("r", 1, {id});
        uiCommand e(id);
        bus.Dispatch(e);
        bool isExempt = std::find(std::begin(exempt), std::end(exempt), id) != std::end(exempt);
        EXPECT_EQ(isExempt ? 0u : 1u, host.log.size()) << id;
    }
}

TEST_F(BusTest, WithoutTheReserveNothingRunsAndTheAnswerIsZero) {
    Make("a", 4, {105, 56});
    host.reserve_ok = 0;
    EXPECT_EQ(0, bus.PrintRecords(1, 2));
    EXPECT_TRUE(log.empty());
    // 56 is exempt; with the check switched off every request runs.
    uiCommand newSession(56);
    EXPECT_EQ(4, bus.Dispatch(newSession));
    EXPECT_EQ(1, bus.SetReserveCheck(0));
    EXPECT_EQ(4, bus.PrintRecords(1, 2));
    EXPECT_EQ(0, bus.SetReserveCheck(1));
    EXPECT_EQ((std::vector<std::string>{"a:56", "a:105:1,2,0,0"}), log);
}

TEST_F(BusTest, UnregisteringTheHeadLeavesItEmptyAndLaterReceiversGoBehind) {
    Receiver& a = Make("a", -1, {70});
    Make("b", -1, {70});
    bus.Unregister(70, &a);
    EXPECT_EQ(1u, bus.ReceiverCount(70));
    Make("c", -1, {70});
    bus.ShowTermListPane(2);
    EXPECT_EQ((std::vector<std::string>{"b:70:2", "c:70:2"}), log);
    // With only the empty head left, the head takes the next receiver.
    bus.UnregisterAll(receivers[1].get());
    bus.UnregisterAll(receivers[2].get());
    EXPECT_EQ(0u, bus.ReceiverCount(70));
    Make("d", -1, {70});
    log.clear();
    bus.ShowTermListPane(3);
    EXPECT_EQ((std::vector<std::string>{"d:70:3"}), log);
    // Unregistering someone who is not there does nothing.
    bus.Unregister(70, &a);
    EXPECT_EQ(1u, bus.ReceiverCount(70));
}

// A receiver that goes away from inside the command it handles (a viewer
// closing itself): the walk goes on to the next receiver, and the node is
// unlinked once the walk is over.
TEST_F(BusTest, AReceiverLeavingDuringItsOwnCommandKeepsTheWalkSound) {
    Receiver& a = Make("a", -1, {61});
    Receiver& b = Make("b", -1, {61});
    Make("c", 1, {61});
    b.during = [&](uiCommand&) { bus.Unregister(61, &b); };
    bool nested = false;
    a.during = [&](uiCommand&) {
        // Nested: the same chain walked again inside the walk.
        if (!nested) {
            nested = true;
            bus.FollowHotlink(nullptr, "x", 0);
        }
    };
    EXPECT_EQ(1, bus.FollowHotlink(nullptr, "x", 1));
    EXPECT_EQ(2u, bus.ReceiverCount(61));
    ASSERT_EQ(5u, log.size());
    EXPECT_EQ("c:61", log[3].substr(0, 4));  // the nested walk ran a, b, c
    EXPECT_EQ("c:61", log[4].substr(0, 4));  // the outer walk went on past b
    log.clear();
    bus.FollowHotlink(nullptr, "y", 0);
    EXPECT_EQ(2u, log.size());  // a and c: b is gone
}

TEST_F(BusTest, PostedRecordsOwnTheirTextsAndRunAtTheNextDrainWithoutReentry) {
    std::vector<std::string> texts;
    Receiver& r = Make("r", 1, {75, 38});
    r.during = [&](uiCommand& e) {
        if (e.Id() == 75) {
            texts.push_back(e.TextAt(1));
            bus.DrainPosted();        // no re-entry
            bus.Post(uiCommand(38));  // waits for the next drain
        }
    };
    {
        std::string statement = "heart AND lung";
        bus.Post(uiCommand(75).Text(statement.c_str()));
        statement.assign(statement.size(), 'x');  // the sender's text is gone
    }
    EXPECT_EQ(1u, bus.PostedCount());
    bus.DrainPosted();
    EXPECT_EQ((std::vector<std::string>{"heart AND lung"}), texts);
    EXPECT_EQ(1u, bus.PostedCount());
    bus.DrainPosted();
    EXPECT_EQ(0u, bus.PostedCount());
    EXPECT_EQ("r:38", log.back());
}

TEST_F(BusTest, RecordsStillQueuedAreFreedWithTheBus) {
    // LeakSanitizer checks that the copies go with the bus.
    auto other = std::make_unique<uiCommandBus>(host, nullptr);
    other->Post(uiCommand(75).Text("a statement"));
    other->Post(uiCommand(59));
    other.reset();
}

TEST_F(BusTest, SendersOfSeveralStepsSendInOrder) {
    FakeSession session;
    Make("m", 1, {12, 14, 56, 112, 138, 1, 132, 141});
    // NewSession: the layout first, without the reserve check, then 56.
    host.reserve_ok = 0;
    EXPECT_EQ(1, bus.NewSession());
    EXPECT_EQ((std::vector<std::string>{"m:138:1", "m:112:1", "m:56"}), log);
    host.reserve_ok = 1;
    log.clear();
    host.log.clear();
    // SetDatabase: the history's database first, then 12.
    bus.SetDatabase(&session, 5, 0);
    EXPECT_EQ("history database", log.at(0));
    EXPECT_EQ("m:12:" + std::to_string(reinterpret_cast<uptr>(&session)) + ",5,0", log.at(1));
    // The colours: 1, then the system colour change for flag 0 only.
    bus.NotifyColoursChanged(0);
    bus.NotifyColoursChanged(1);
    EXPECT_EQ((std::vector<std::string>{"syscolour"}), host.log);
    // The hierarchy pane takes the reserve itself.
    host.log.clear();
    log.clear();
    host.reserve_ok = 0;
    bus.ShowTermHierarchyPane(2);
    EXPECT_TRUE(log.empty());
    host.reserve_ok = 1;
    bus.ShowTermHierarchyPane(2);
    EXPECT_EQ((std::vector<std::string>{"m:14:2"}), log);
    EXPECT_EQ((std::vector<std::string>{"reserve 250", "reserve 250"}), host.log);
    // The check is restored after NewSession, ChooseLanguage and ShowInfoDialog.
    EXPECT_EQ(1, bus.SetReserveCheck(1));
}

TEST_F(BusTest, SendersFillTheirRecordsFromTheSession) {
    FakeSession session;
    bus.SetSession(&session);
    std::vector<uptr> words;
    Receiver& r = Make("r", 1, {109, 49, 80, 133, 44, 41, 135});
    r.during = [&](uiCommand& e) {
        words.clear();
        for (int i = 1; i < e.Count(); ++i)
            words.push_back(e.Word(i));
    };
    auto P = [](const void* p) { return reinterpret_cast<uptr>(p); };
    bus.ShowMarkedRecords(6);
    EXPECT_EQ((std::vector<uptr>{P(&session.marked), 6, 0, 0, 0}), words);
    bus.ShowFieldSearchDialog();
    EXPECT_EQ((std::vector<uptr>{P(&session.fields), P(&session.cursor)}), words);
    bus.ShowTermList(nullptr, 0xFFFF);
    EXPECT_EQ((std::vector<uptr>{P(&session.thesaurus), 0, 0xFFFF}), words);
    int entry = 0;
    bus.ShowTocScreen(&entry);
    EXPECT_EQ((std::vector<uptr>{P(&entry), 0xFFFFFFFFu}), words);
    int options = 0, term = 0;
    bus.ShowSearchRecords(&options, &entry);
    EXPECT_EQ((std::vector<uptr>{0, P(&options), P(&entry), 0, 0}), words);
    bus.ShowTermRecords(&options, &term);
    EXPECT_EQ((std::vector<uptr>{0, P(&options), 0, P(&term), 0}), words);
    bus.ShowTocEntryRecords(nullptr, &entry);
    EXPECT_EQ((std::vector<uptr>{0, 0, 0, 0, P(&entry)}), words);
    EXPECT_EQ(3u, bus.GetMarkedCount());
    EXPECT_EQ(9, bus.PositionDictionary("heart"));
}

TEST_F(BusTest, AnswersOfSixteenBitsAndPointers) {
    Receiver& r = Make("r", 0x12345, {96, 103});
    (void)r;
    EXPECT_EQ(0x2345, bus.NextRecord());
    EXPECT_EQ(0x12345, bus.QueryRecordState());
    // 116 answers a record whose first word is the text.
    struct Pane {
        intptr_t Entry(uiCommand&) { return reinterpret_cast<intptr_t>(&reply); }
        uptr reply = reinterpret_cast<uptr>("heart");
    } pane;
    bus.Register<&Pane::Entry>(116, &pane);
    EXPECT_STREQ("heart", bus.GetEntryText());
    bus.Unregister(116, &pane);
    EXPECT_EQ(nullptr, bus.GetEntryText());
}

TEST_F(BusTest, PlainServicesGoToTheHistoryAndTheProgram) {
    EXPECT_EQ(4u, bus.GetHistoryCount());
    EXPECT_EQ(0, bus.SetIntermediate(3));
    EXPECT_EQ(1, bus.SetIntermediate(3));
    EXPECT_EQ(7, bus.OpenDatabases());
    EXPECT_EQ(1, bus.EditPrintOptions(nullptr));
    host.reserve_ok = 0;
    EXPECT_EQ(0, bus.EditDownloadOptions(nullptr));
    EXPECT_EQ((std::vector<std::string>{"open", "reserve 250", "edit 1", "reserve 250"}), host.log);
    // Without a history model its services answer 0.
    uiCommandBus bare(host, nullptr);
    EXPECT_EQ(0u, bare.GetHistoryCount());
    EXPECT_EQ(0, bare.SetFastPhraseSearch(2));
    EXPECT_EQ(0u, bare.GetMarkedCount());
}

TEST_F(BusTest, ThePendingHistoryIsLoadedOnce) {
    std::vector<std::string> names;
    Receiver& r = Make("r", 1, {57});
    r.during = [&](uiCommand& e) { names.push_back(e.TextAt(1) ? e.TextAt(1) : "(null)"); };
    EXPECT_EQ(1, bus.LoadPendingHistory());
    EXPECT_TRUE(names.empty());
    bus.SetPendingHistory("C:\\saved.his");
    bus.LoadPendingHistory();
    bus.LoadPendingHistory();
    EXPECT_EQ((std::vector<std::string>{"C:\\saved.his"}), names);
}

TEST_F(BusTest, CommandNumbersOutsideTheTableAreNobodys) {
    Make("r", 1, {200});
    uiCommand e(200);
    EXPECT_EQ(0, bus.Dispatch(e));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ("warn 200", host.log.back());
}

}  // namespace
