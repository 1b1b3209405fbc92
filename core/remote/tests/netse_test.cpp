// Searches and records of a remote database over MINI on the fake server:
// counts as the server derived them, hits reached through the record
// extractor and read through its pipe with the hits marked, the record
// reply cache, statements in chunks, progress notes, hits handed back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/rehandle.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/callback.h"
#include "core/search/seobject.h"
#include "tools/testsupport/pipetext.h"

namespace {

using remotetest::MiniServer;

constexpr u32 kMarkHits = 0x4;

// A progress callback object that records its reports.
struct Progress {
    CallBackObject_t object{};
    std::vector<std::pair<u32, u32>> reports;
    static Progress* Of(CallBackObject_t* cb) { return reinterpret_cast<Progress*>(cb); }
    Progress() {
        object.Activate = [](CallBackObject_t* cb) { return ++cb->activations; };
        object.DeActivate = [](CallBackObject_t* cb) { return --cb->activations; };
        object.Destroy = [](CallBackObject_t*) {};
        object.SetCallBack = [](CallBackObject_t*, CallBackFn, void*) {};
        object.CheckIn = [](CallBackObject_t*, void*) { return 7u; };
        object.CheckOut = [](CallBackObject_t*, u32) {};
        object.Report = [](CallBackObject_t* cb, u32 task, const void* report) {
            auto* r = static_cast<const CallBackReport_t*>(report);
            if (task == 7)
                Of(cb)->reports.push_back({r->percent, r->count});
            return 1;
        };
    }
};

class RemoteSearchTest : public remotetest::NetDBTest {
  protected:
    void OpenMini(const std::string& extra = "", const char* prefix = "VX$", int level = 8) {
        ASSERT_NO_FATAL_FAILURE(Start(MiniServer(prefix, level, extra)));
        db_ = Open("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        se_ = db_->searchEngine;
        re_ = db_->extractor;
        se_->Activate(se_);
        re_->Activate(re_);
    }
    void TearDown() override {
        if (re_ != nullptr)
            re_->DeActivate(re_);
        if (se_ != nullptr)
            se_->DeActivate(se_);
        NetDBTest::TearDown();
    }
    HitCount_t Count(const char* statement) {
        se_->SetSearch(se_, statement);
        HitCount_t counts{};
        EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), 1) << LastErrorMsg();
        return counts;
    }
    // The current field's whole text through the record pipe, in odd-sized
    // reads.
    std::string FieldText() { return kvtest::PipeText(re_->recordPipe, 37); }
    std::string Field(u32 index) {
        FieldInfo_t* f = re_->Skipto(re_, index);
        return f == nullptr ? "<none>" : std::string(f->shortName) + ":" + FieldText();
    }

    VirtualDatabase_t* db_ = nullptr;
    SearchEngineObject_t* se_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
};

// What the server access's log hook was told of the pages read.
std::vector<std::string> gNetsePageLog;

void NetsePageLogHook(ServerAccess_t*, i32 session, i32 kind, const char* database,
                      const char* text) {
    gNetsePageLog.push_back(std::to_string(session != 0) + " " + std::to_string(kind) + " " +
                            database + " " + text + ":" + (text + std::strlen(text) + 1));
}

TEST_F(RemoteSearchTest, EachPageIsReportedToTheLogHookByRecord) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    gNetsePageLog.clear();
    SALogTo(access_, NetsePageLogHook);
    Count("\"heart\"");
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    EXPECT_EQ(Field(1), "AB:lung cancer risk. the heart");
    // The page begins at the field asked for (AB of R1).
    EXPECT_EQ(gNetsePageLog, (std::vector<std::string>{"1 1 MINI 1:AB", "1 1 MINI 3:TI,AB",
                                                       "1 1 MINI 5:AB", "1 1 MINI 6:TI"}));
    SALogTo(access_, nullptr);
}

// From level 7 the server lists the fields with hits (287); a step to a
// field with hits skips those without.
TEST_F(RemoteSearchTest, StepsToFieldsWithHitsByTheServersList) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    Count("\"cancer\"");
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    ASSERT_NE(re_->Skipto(re_, 0), nullptr);
    int index = -1, count = -1;
    FieldInfo_t* f = re_->SkiptoTagged(re_, 1, "\x1bH", 0, &index, &count);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->shortName, "AB");
    EXPECT_EQ(index, 1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(Sent(KRS_GETHITFIELDS), 1u);
    EXPECT_EQ(server_->Requests(KRS_GETHITFIELDS)[0].rfind(
                  "DBHANDLE=1;DIRECTION=N;MAXRECS=4196;RELREC=1;", 0),
              0u)
        << server_->Requests(KRS_GETHITFIELDS)[0];
    EXPECT_EQ(re_->SkiptoTagged(re_, 1, "\x1bH", 0, &index, &count), nullptr);   // the last field
    EXPECT_EQ(re_->SkiptoTagged(re_, -1, "\x1bH", 0, &index, &count), nullptr);  // TI: no hit
    EXPECT_EQ(Sent(KRS_GETHITFIELDS), 2u);
    EXPECT_EQ(Field(0), "TI:heart lung");  // still readable
}

TEST_F(RemoteSearchTest, CountsAndHitsAsTheServerDerivedThem) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    HitCount_t counts = Count("\"heart\"");
    EXPECT_EQ(counts.records, 4u);
    EXPECT_EQ(counts.occurrences, 5u);
    EXPECT_EQ(server_->Requests(KRS_DOSEARCH).back(),
              "DBHANDLE=1;SEARCHREQ=\"HEART\";PHRASELIMIT=-1;>NHITS;NRECS;BROADENED");
    re_->SetMarkupLevel(re_, kMarkHits);
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    EXPECT_EQ(re_->CountFields(re_), 2u);
    EXPECT_EQ(Field(0), "TI:\x1bHheart\x1bh lung");
    EXPECT_EQ(Field(1), "AB:lung cancer risk. the \x1bHheart\x1bh");
    EXPECT_EQ(Field(0), "TI:\x1bHheart\x1bh lung");
    EXPECT_EQ(Sent(KRS_READDATA), 1u);
    // The page asked eight records: the next hits are there too.
    se_->PositionRE(se_, nullptr, 3);
    EXPECT_EQ(Field(0), "TI:\x1bHheart\x1bh");  // R6
    EXPECT_EQ(Sent(KRS_READDATA), 1u);
    // Past the last hit: the page said it was the end.
    se_->PositionRE(se_, nullptr, 4);
    EXPECT_EQ(Field(0), "<none>");
    EXPECT_EQ(re_->CountFields(re_), 0u);
    EXPECT_EQ(Sent(KRS_READDATA), 1u);
    EXPECT_EQ(Sent(KRS_DOSEARCH), 1u);
    // Another markup level reads again, without the marks.
    re_->SetMarkupLevel(re_, 0);
    se_->PositionRE(se_, nullptr, 0);
    EXPECT_EQ(Field(0), "TI:heart lung");
    EXPECT_EQ(Sent(KRS_READDATA), 2u);
}

TEST_F(RemoteSearchTest, AStatementCountsOnceUntilItOrItsPhraseLimitChanges) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    HitCount_t counts{};
    EXPECT_EQ(se_->CountHits(se_, &counts, 0, 0), 0);
    EXPECT_EQ(Sent(KRS_DOSEARCH), 0u);
    Count("\"lung\"");
    Count("\"lung\"");
    EXPECT_EQ(Sent(KRS_DOSEARCH), 1u);
    se_->SetPhraseLimit(se_, 3);
    EXPECT_EQ(Count("\"lung\"").records, 4u);
    EXPECT_EQ(Sent(KRS_DOSEARCH), 2u);
    EXPECT_NE(server_->Requests(KRS_DOSEARCH).back().find("PHRASELIMIT=3;"), std::string::npos);
    char buffer[8];
    se_->GetSearch(se_, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "\"LUNG\"");
}

TEST_F(RemoteSearchTest, LongStatementsGoInChunksThatFitARequest) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    struct Case {
        std::string statement;
        std::vector<size_t> chunks;
    };
    const std::string quotes(1000, '\'');
    const Case cases[] = {
        {std::string(2000, 'A'), {896, 896, 208}},
        // Every quote doubles: the chunks shrink to what fits.
        {quotes, {}},
    };
    for (const Case& c : cases) {
        const size_t before = Sent(KRS_DOSEARCH);
        se_->SetSearch(se_, c.statement.c_str());
        HitCount_t counts{};
        se_->CountHits(se_, &counts, 1, 0);
        ClearError();
        auto sent = server_->Requests(KRS_DOSEARCH);
        size_t total = 0;
        for (size_t i = before; i < sent.size(); ++i) {
            EXPECT_LE(sent[i].size() + 14, 1024u);
            const bool last = i + 1 == sent.size();
            EXPECT_EQ(sent[i].find("MORE=1;") != std::string::npos, !last);
            if (!c.chunks.empty()) {
                size_t from = sent[i].find("SEARCHREQ=") + 10;
                size_t to = sent[i].find(';', from);
                EXPECT_EQ(to - from, c.chunks[i - before]);
            }
            total += 1;
        }
        if (!c.chunks.empty())
            EXPECT_EQ(total, c.chunks.size());
        else
            EXPECT_GE(total, 2u);
    }
}

TEST_F(RemoteSearchTest, ProgressNotesReachTheCallback) {
    ASSERT_NO_FATAL_FAILURE(OpenMini("progress = 3\n"));
    Progress progress;
    se_->SetCallback(se_, &progress.object);
    se_->CheckInProgress(se_);
    Count("\"lung\"");
    se_->CheckOutProgress(se_);
    // The start, the server's three notes, the end.
    ASSERT_EQ(progress.reports.size(), 5u);
    EXPECT_EQ(progress.reports[0], (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(progress.reports[1].first, 25u);
    EXPECT_EQ(progress.reports[3].first, 75u);
    EXPECT_EQ(progress.reports[4], (std::pair<u32, u32>{100, 4}));
}

TEST_F(RemoteSearchTest, OlderServersGetTheirOwnNotation) {
    struct Case {
        const char* prefix;
        int level;
        const char* statement;
        const char* sent;
    };
    const Case cases[] = {
        {"VX$", 8, R"(IN("AB","@@"))", R"(IN("@@","@@"))"},
        {"NEB", 10, R"(IN("AB","@@"))", R"(IN("AB","@@"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        ASSERT_NO_FATAL_FAILURE(OpenMini("", c.prefix, c.level));
        se_->SetSearch(se_, c.statement);
        char buffer[64];
        se_->GetSearch(se_, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.sent);
        TearDown();
        re_ = nullptr;
        se_ = nullptr;
        SetUp();
    }
}

TEST_F(RemoteSearchTest, RecordHitsGoBackInChunks) {
    std::string many = "record MINI = TI=";
    for (int i = 0; i < 150; ++i)
        many += "heart ";
    ASSERT_NO_FATAL_FAILURE(OpenMini(many + "\n"));
    Count("\"heart\"");
    re_->SetMarkupLevel(re_, kMarkHits);
    se_->PositionRE(se_, nullptr, 4);  // R7, 150 hits
    RERecord_t record;
    mmHandle hits = re_->GetRERecord(re_, &record, "TI");
    ASSERT_NE(hits, nullptr) << LastErrorMsg();
    EXPECT_EQ(record.recordNumber, 7u);
    // The hit entries alone, as every extractor hands them out.
    EXPECT_EQ(mmGetSize(hits), 600u);
    EXPECT_EQ(record.hitCount, 75u);
    EXPECT_EQ(Sent(KRS_GETHITS), 1u);
    ASSERT_EQ(re_->PositionRE(re_, &record), 1);
    EXPECT_EQ(Field(0).substr(0, 13),
              "TI:\x1bHheart\x1bh"
              " ");
    auto sent = server_->Requests(KRS_SETHITS);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find("MORE=1;"), std::string::npos);
    EXPECT_EQ(sent[1].find("MORE=1;"), std::string::npos);
    size_t bytes = 0;
    for (const std::string& s : sent) {
        EXPECT_LE(s.size() + 14, 1024u);
        size_t from = s.find("HITS=") + 5;
        size_t to = s.find(';', from);
        bytes += (to == std::string::npos ? s.size() : to) - from;
    }
    EXPECT_EQ(bytes, 2 * 600u);
    mmFree(hits);
}

TEST_F(RemoteSearchTest, DictionaryTermsAimTheExtractor) {
    ASSERT_NO_FATAL_FAILURE(OpenMini());
    db_->dictionary->Activate(db_->dictionary);
    db_->dictionary->Locate(db_->dictionary, "HEART");
    DictWord_t w{};
    ASSERT_EQ(db_->dictionary->GetWord(db_->dictionary, &w), 0u);
    db_->dictionary->PositionRE(db_->dictionary, 1);
    re_->SetMarkupLevel(re_, kMarkHits);
    EXPECT_EQ(Field(0), "TI:liver");  // R3
    EXPECT_NE(server_->Requests(KRS_READDATA).back().find("VX$DICTWORD=HEART;"), std::string::npos);
    db_->dictionary->DeActivate(db_->dictionary);
}

TEST_F(RemoteSearchTest, ADroppedConnectionFailsTheCallAndTheNextOpenWorks) {
    struct Case {
        const char* fault;
        int type;
    };
    const Case cases[] = {{"fault 272 1 = drop 10", KRS_DOSEARCH},
                          {"fault 276 1 = close", KRS_READDATA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NO_FATAL_FAILURE(OpenMini(std::string(c.fault) + "\n"));
        se_->SetSearch(se_, "\"heart\"");
        HitCount_t counts{};
        if (c.type == KRS_DOSEARCH) {
            EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), 0);
        } else {
            EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), 1);
            se_->PositionRE(se_, nullptr, 0);
            EXPECT_EQ(re_->Skipto(re_, 0), nullptr);
        }
        EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
        ClearError();
        VirtualDatabase_t* again = Open("MINI");
        EXPECT_NE(again, nullptr) << LastErrorMsg();
        TearDown();
        re_ = nullptr;
        se_ = nullptr;
        SetUp();
    }
}

// A search the server stays silent over is asked about after two minutes
// (other requests wait half a minute); giving up fails the count with the
// connection lost.
TEST_F(RemoteSearchTest, ASilentSearchIsAskedAboutAfterTwoMinutes) {
    remotetest::Recorder recorder;
    RegisterEventHandler(&recorder.handler);
    ASSERT_NO_FATAL_FAILURE(OpenMini("fault 272 1 = silence\n"));
    NativeOsCalls().monotonicCs = [] { return errtest::g_fakeClock += 100; };  // 1 s a reading
    const u64 start = NativeClock64();
    se_->SetSearch(se_, "\"heart\"");
    HitCount_t counts{};
    EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), 0);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    ASSERT_EQ(recorder.diedAt.size(), 1u);
    EXPECT_GE(recorder.diedAt[0] - start, 12000u);
    EXPECT_LE(recorder.diedAt[0] - start, 12000u + 800u);  // a header wait late at most
    RegisterEventHandler(nullptr);
}

// A page whose records name a field outside their record, or a start
// outside the field, is refused: the read fails with the reply called
// unreadable, and the process and the database go on. (The first case
// changes nothing: the page reads.)
TEST_F(RemoteSearchTest, PagesNamingPlacesOutsideTheirRecordAreRefused) {
    // Items of a page record, in the order the request asks for them.
    constexpr int kNothing = 99, kFieldCount = 3, kFieldIndex = 6, kStartOffset = 8;
    struct Case {
        int item;
        long long value;
    };
    const Case cases[] = {{kNothing, 0},    {kFieldCount, 0}, {kFieldCount, 100000},
                          {kFieldIndex, 0}, {kFieldIndex, 9}, {kStartOffset, -5}};
    for (const Case& c : cases) {
        const std::string fault =
            "fault 276 1 = item " + std::to_string(c.item) + " " + std::to_string(c.value) + "\n";
        SCOPED_TRACE(fault);
        const bool refused = c.item != kNothing;
        remotetest::Recorder recorder;
        RegisterEventHandler(&recorder.handler);
        ASSERT_NO_FATAL_FAILURE(OpenMini(fault));
        Count("\"heart\"");
        se_->PositionRE(se_, nullptr, 0);
        EXPECT_EQ(Field(1), refused ? "<none>" : "AB:lung cancer risk. the heart");
        EXPECT_EQ(LastErrorCode(), refused ? KRS_ERR_UNREADABLE : 0u);
        EXPECT_EQ(recorder.protocolErrors,
                  refused ? std::vector<u32>{KRS_ERR_UNREADABLE} : std::vector<u32>{});
        ClearError();
        ASSERT_FALSE(server_->Requests(KRS_READDATA).empty());
        EXPECT_NE(server_->Requests(KRS_READDATA)[0].find(
                      ">ABSREC;RELREC;RHITS;NFLDS;RELEVANCE;FLDABBREV;RELFLD;FHITS;STARTOFFSET;"),
                  std::string::npos)
            << server_->Requests(KRS_READDATA)[0];
        // The database opens again.
        EXPECT_NE(Open("MINI"), nullptr) << LastErrorMsg();
        RegisterEventHandler(nullptr);
        TearDown();
        re_ = nullptr;
        se_ = nullptr;
        SetUp();
    }
}

// Counts a server sends for a search are checked before they are taken: a
// negative count (0xFFFFFFFF is also the engine's "not counted" mark), or
// more records than the database holds (MINI's NRECS is 6), refuses the
// reply as unreadable with its code. More records than hits
// are believed: a stop word's records hold no hit the engine counts
// (OR("RISK",NOT("the","HEART")) is 3 records, 1 hit). (Items of the reply,
// in the order asked: NHITS, NRECS.)
TEST_F(RemoteSearchTest, SearchCountsThatCannotBeRightAreRefused) {
    constexpr int kHits = 0, kRecords = 1;
    struct Case {
        int item;
        long long value;
        bool refused;
        u32 records, hits;  // when taken
    };
    const Case cases[] = {{kRecords, -1, true, 0, 0},
                          {kRecords, 0x80000000LL, true, 0, 0},
                          {kRecords, 0x7FFFFFFF, true, 0, 0},
                          {kRecords, 7, true, 0, 0},
                          {kHits, -1, true, 0, 0},
                          {kRecords, 6, false, 6, 5},
                          {kHits, 3, false, 4, 3},
                          {kHits, 0, false, 4, 0},
                          {kRecords, 5, false, 5, 5}};
    for (const Case& c : cases) {
        const std::string fault =
            "fault 272 1 = item " + std::to_string(c.item) + " " + std::to_string(c.value) + "\n";
        SCOPED_TRACE(fault);
        remotetest::Recorder recorder;
        RegisterEventHandler(&recorder.handler);
        ASSERT_NO_FATAL_FAILURE(OpenMini(fault));
        se_->SetSearch(se_, "\"heart\"");
        HitCount_t counts{};
        EXPECT_EQ(se_->CountHits(se_, &counts, 1, 0), c.refused ? 0 : 1);
        EXPECT_EQ(LastErrorCode(), c.refused ? KRS_ERR_COUNT : 0u);
        EXPECT_EQ(recorder.protocolErrors,
                  c.refused ? std::vector<u32>{KRS_ERR_COUNT} : std::vector<u32>{});
        if (!c.refused) {
            EXPECT_EQ(counts.records, c.records);
            EXPECT_EQ(counts.occurrences, c.hits);
        }
        ClearError();
        RegisterEventHandler(nullptr);
        TearDown();
        re_ = nullptr;
        se_ = nullptr;
        SetUp();
    }
}

}  // namespace
