// Record pages of a hostile server against the remote record extractor:
// numbers a reply row carries (offsets, lengths, hit and field numbers) are
// checked before any arithmetic, a row the client cannot place refuses the
// page with nothing of it kept, so a later read of the record (in the same
// session, and after the database is opened again) reads the right text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netfile.h"
#include "core/remote/netre.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/search/seobject.h"
#include "tools/testsupport/pipetext.h"

namespace hostile_records_test {

using remotetest::Recorder;

// Items of a page row, in the order the request asks for them.
constexpr int kRelativeItem = 1, kFieldIndexItem = 6, kStartItem = 8;

class HostileRecordTest : public remotetest::NetDBTest {
  protected:
    void StartMini(const std::string& extra) {
        ASSERT_NO_FATAL_FAILURE(Start(remotetest::MiniServer("VX$", 8, extra)));
        ASSERT_NO_FATAL_FAILURE(OpenMini());
    }
    void OpenMini() {
        db_ = Open("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        re_ = db_->extractor;
        se_ = db_->searchEngine;
        re_->Activate(re_);
        se_->Activate(se_);
    }
    void CloseMini() {
        re_->DeActivate(re_);
        se_->DeActivate(se_);
        Close(db_);
        db_ = nullptr;
        re_ = nullptr;
        se_ = nullptr;
    }
    void TearDown() override {
        if (db_ != nullptr)
            CloseMini();
        NetDBTest::TearDown();
    }

    // Record 1's first field, read through the record pipe in odd-sized
    // reads.
    std::string FirstField(i32 record = 1) {
        NetRESetPosition(re_, record, 0);
        FieldInfo_t* f = re_->Skipto(re_, 0);
        if (f == nullptr)
            return "<none>";
        return std::string(f->shortName) + ":" + kvtest::PipeText(re_->recordPipe, 7);
    }

    VirtualDatabase_t* db_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    SearchEngineObject_t* se_ = nullptr;
};

class HostileTermDetailTest : public remotetest::NetThesaurusTest {};

class HostileFileTest : public remotetest::RemoteTest {};

// A page row whose numbers overflow the client's arithmetic, or whose text
// lies outside its field (the field begins at 0, the page was asked from
// 0), is refused as unreadable: the error is set, the handler hears it, and
// nothing of the page is kept. A later read of the record never reads the
// field as empty: in the same session it reads the text or fails with its
// error (the refusal may have cost the connection); with the database
// closed and opened again it asks the server (which now answers correctly)
// and reads the right text.
TEST_F(HostileRecordTest, RowsOutsideTheirRecordRefuseThePage) {
    struct Case {
        int item;
        long long value;
    } cases[] = {
        {kStartItem, 0x7FFFFFFF},      {kStartItem, 5},
        {kStartItem, 0x7FFFFF00},      {kStartItem, 0x7FFFFFF0},
        {kRelativeItem, 0x80000000LL}, {kFieldIndexItem, 0x80000000LL},
    };
    for (const Case& c : cases) {
        const std::string action =
            "item " + std::to_string(c.item) + " " + std::to_string(c.value) + "\n";
        SCOPED_TRACE(action);
        Recorder r;
        RegisterEventHandler(&r.handler);
        ASSERT_NO_FATAL_FAILURE(StartMini("fault 276 1 = " + action));
        EXPECT_EQ(FirstField(), "<none>");
        EXPECT_EQ(LastErrorCode(), KRS_ERR_UNREADABLE);
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_UNREADABLE});
        ClearError();

        const std::string again = FirstField();
        if (again != "TI:heart lung") {
            EXPECT_EQ(again, "<none>");
            EXPECT_NE(LastErrorCode(), 0u);
        }
        ClearError();

        CloseMini();
        ASSERT_NO_FATAL_FAILURE(OpenMini());
        const size_t before = Sent(KRS_READDATA);
        EXPECT_EQ(FirstField(), "TI:heart lung") << LastErrorMsg();
        EXPECT_EQ(LastErrorCode(), 0u);
        EXPECT_EQ(Sent(KRS_READDATA), before + 1);
        ClearError();
        RegisterEventHandler(nullptr);
        TearDown();
        SetUp();
    }
}

// The fields-with-hits list names fields from 1 (0: none): a number below
// 0 is refused as a count outside its limits, not taken for a field.
TEST_F(HostileRecordTest, FieldsWithHitsBelowZeroAreRefused) {
    for (const char* value : {"-5", "2147483648"}) {
        SCOPED_TRACE(value);
        Recorder r;
        RegisterEventHandler(&r.handler);
        ASSERT_NO_FATAL_FAILURE(StartMini(std::string("fault 287 1 = item 0 ") + value + "\n"));
        se_->SetSearch(se_, "\"cancer\"");
        ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
        ASSERT_NE(re_->Skipto(re_, 0), nullptr);
        int index = -1, count = -1;
        EXPECT_EQ(re_->SkiptoTagged(re_, 1, "\x1bH", 0, &index, &count), nullptr);
        EXPECT_EQ(LastErrorCode(), KRS_ERR_COUNT);
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_COUNT});
        ClearError();
        RegisterEventHandler(nullptr);
        TearDown();
        SetUp();
    }
}

// The hits of a record's field, read back after the hits of many other
// records were asked for, go back to the server as that field's hits.
TEST_F(HostileRecordTest, FieldHitsGoBackWithTheirFieldHoweverManyCameAfter) {
    ASSERT_NO_FATAL_FAILURE(StartMini(""));
    se_->SetSearch(se_, "\"heart\"");
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 0), 1);
    RERecord_t marked;
    RERecordInit(&marked);
    re_->GetRERecord(re_, &marked, "AB");
    ASSERT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    ASSERT_EQ(marked.recordNumber, 1u);
    for (int i = 0; i < 20; ++i) {
        RERecord_t other;
        RERecordInit(&other);
        re_->GetRERecord(re_, &other, i % 2 ? "TI" : "*A");
        RERecordRelease(&other);
    }
    ASSERT_EQ(re_->PositionRE(re_, &marked), 1);
    EXPECT_GT(re_->CountFields(re_), 0u) << LastErrorMsg();
    const auto sent = server_->Requests(KRS_SETHITS);
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find("FLDABBREV=AB;"), std::string::npos) << sent.back();
    RERecordRelease(&marked);
}

// A term detail reply whose counts are below 0, or whose text records lie
// outside their text (a text begins at 0 and goes on where its record
// before left off), is refused (0xFB0E): the term is not found, nothing of
// the reply is kept, and the next lookup asks again.
TEST_F(HostileTermDetailTest, CountsAndTextsOutsideTheirPlacesRefuseTheReply) {
    const char* cases[] = {
        "termrec MINI = HEART|X|Heart|Heart|0|0||2 -1 1 1 0 0 1 2 1\n",
        "termrec MINI = HEART|T|Heart|Scope note|2147483647|0|ABC\n",
        "termrec MINI = HEART|T|Heart|Scope note|5|0|ABC\n",
        "termrec MINI = HEART|T|Heart|Scope note|0|1|ABC\n"
        "termrec MINI = HEART|T|Heart|Scope note|2|0|DEF\n",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Recorder r;
        RegisterEventHandler(&r.handler);
        ThesaurusObject_t* th = OpenThesaurus(
            remotetest::MiniServer("VX$", 8,
                                   std::string("termrec MINI = HEART|X|Heart|Heart|0|0||"
                                               "1 1 0 0 0 0 0 0 0\n") +
                                       c),
            "MINI");
        ASSERT_NE(th, nullptr);
        TermDetailObject_t* td = th->termDetail;
        char text[TD_TEXT_SIZE] = "";
        EXPECT_EQ(td->Lookup(td, nullptr, "heart", text), 0);
        EXPECT_EQ(LastErrorCode(), KRS_ERR_COUNT);
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_COUNT});
        ClearError();
        RegisterEventHandler(nullptr);
        TearDown();
        SetUp();
    }
}

// A permuted index step whose word has a rotation count below 0, or whose
// rotation number is below 0 (0x80000000 among them), is refused (0xFB0E)
// and no word is read.
TEST_F(HostileRecordTest, PermutedStepsWithNumbersBelowZeroAreRefused) {
    const char* cases[] = {"item 1 -1", "item 2 -5", "item 2 2147483648"};
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        Recorder r;
        RegisterEventHandler(&r.handler);
        ASSERT_NO_FATAL_FAILURE(StartMini(std::string("thesterm MINI = HEART FAILURE\n") +
                                          "fault 281 1 = " + c + "\n"));
        mmHandle handle = NetPermutedCreate(static_cast<NetDBPrivate*>(mmLock(db_->privateHandle)));
        ASSERT_NE(handle, nullptr);
        auto* pm = static_cast<PermutedObject_t*>(handle);
        pm->Activate(pm);
        u32 count = 99;
        pm->Lookup(pm, "");
        EXPECT_EQ(pm->GetWord(pm, &count), nullptr);
        EXPECT_EQ(LastErrorCode(), KRS_ERR_COUNT);
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_COUNT});
        ClearError();
        pm->DeActivate(pm);
        pm->Destroy(pm);
        mmFree(handle);
        RegisterEventHandler(nullptr);
        TearDown();
        SetUp();
    }
}

// A server's file whose size is below 0, told by the file information or
// by the open, is refused (0xFB0E): no size of some four thousand million
// bytes reaches the reader.
TEST_F(HostileFileTest, FileSizesBelowZeroAreRefused) {
    struct Case {
        const char* fault;
        bool byOpen;  // else by the file information
    } cases[] = {{"fault 258 1 = item 0 -1", false}, {"fault 259 1 = item 1 -1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Recorder r;
        RegisterEventHandler(&r.handler);
        kvtest::FakeNeb server(std::string("info SERVERID = SRV\ninfo VERSION = 8\n"
                                           "info LOGINREQ = 0\nfilegen coretag:BIG = 5000\n") +
                               c.fault + "\n");
        ServerAccess_t* access = Access({server.Address()});
        const i32 session = access->Connect(access, 0);
        ASSERT_NE(session, 0);
        mmHandle handle = NetVXFileNoDBCreate(access, session, "coretag:BIG");
        auto* file = static_cast<VXFILE_T*>(handle);
        const int opened = c.byOpen ? file->Open(file) : 0;
        if (c.byOpen)
            EXPECT_EQ(opened, 0);
        else
            EXPECT_EQ(file->Size(file), 0u);
        EXPECT_EQ(LastErrorCode(), KRS_ERR_COUNT);
        EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_COUNT});
        ClearError();
        if (opened)
            file->Close(file);
        file->Destroy(file);
        mmFree(handle);
        ServerAccessDestroy(access);
        RegisterEventHandler(nullptr);
    }
}

// A help topic indented below 0 refuses the topics reply (0xFB0E): no
// topic is listed, and no indent of some four thousand million reaches the
// guide.
TEST_F(HostileRecordTest, HelpTopicsIndentedBelowZeroAreRefused) {
    Recorder r;
    RegisterEventHandler(&r.handler);
    ASSERT_NO_FATAL_FAILURE(StartMini("helptopic MINI = Searching|VX$E|-1|HSEARCH|P\n"));
    DatabaseHelpObject_t* help = db_->help;
    help->Activate(help);
    EXPECT_EQ(help->CountTopics(help), 0u);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_COUNT);
    EXPECT_EQ(r.protocolErrors, std::vector<u32>{KRS_ERR_COUNT});
    ClearError();
    help->DeActivate(help);
    RegisterEventHandler(nullptr);
}

}  // namespace hostile_records_test
