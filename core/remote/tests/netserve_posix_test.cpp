// The same databases opened locally and through the fake server serving
// their volumes (kvfakeneb --serve): for a table of statements the counts,
// the first and last pages of records with their fields and hits, and
// index steps around a term must be the same on both roads. The server is a
// native program, so this test runs natively only.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/netdb.h"
#include "core/remote/login.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/pipe.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"

namespace netserve_test {

// A database of forty records with titles, abstracts and years, so that a
// search fills more than one page.
volbuild::DatabaseSpec WideSpec() {
    volbuild::DatabaseSpec s;
    s.code = "WIDE";
    s.title = "Forty records";
    s.secondText = "Titles, abstracts and years";
    volbuild::FieldDef ti, ab, py;
    ti.name = "TI";
    ti.number = 1;
    ti.longName = "Title";
    ab.name = "AB";
    ab.number = 2;
    ab.longName = "Abstract";
    py.name = "PY";
    py.number = 3;
    py.longName = "Year";
    py.numeric = true;
    py.numberRanges = true;
    py.picture = "0000";
    s.fields = {ti, ab, py};
    s.stopwords = {"AND", "OF", "THE"};
    const char* const words[] = {"heart",   "lung",    "cancer", "liver", "risk",
                                 "smoking", "disease", "study",  "blood", "tumour"};
    for (int r = 0; r < 40; ++r) {
        std::string title = std::string(words[r % 10]) + " " + words[(r / 3) % 10];
        std::string abstract;
        for (int k = 0; k < 6 + r % 5; ++k)
            abstract +=
                std::string(k ? " " : "") + words[(r * 7 + k * 3) % 10] + (k % 4 == 3 ? "." : "");
        abstract += " the " + std::string(words[(r + 4) % 10]) + " of lung";
        s.records.push_back(
            {{{"TI", title}, {"AB", abstract}, {"PY", std::to_string(1980 + r % 20)}}, {}});
    }
    return s;
}

// Statements in the engine's notation: every operator, field limits,
// truncation, ranges, stopwords, thesaurus terms with subheadings and
// exploded, and statements holding earlier ones (a history reference
// reaches the engine as the statement it names). A database without a
// thesaurus counts the thesaurus forms as its engine does: the same on
// both roads.
const char* const kStatements[] = {
    R"("HEART")",
    R"("lung")",
    R"(AND("HEART","LUNG"))",
    R"(OR("LIVER","CANCER"))",
    R"(NOT("LUNG","HEART"))",
    R"(PHRASE("lung cancer"))",
    R"(WNEAR(2,"HEART","RISK"))",
    R"(WSEQ(1,"LUNG","CANCER"))",
    R"(SNEAR("HEART","LUNG"))",
    R"(FNEAR("HEART","LUNG"))",
    R"(IN("HEART","TI"))",
    R"(IN("LUNG","TI","AB"))",
    R"(IN(PHRASE("lung cancer"),"AB"))",
    R"("HEAR*")",
    R"("L?VER")",
    R"(IN("1985:1990","PY"))",
    R"(IN("1990^:","PY"))",
    R"(IN(":^1983","PY"))",
    R"("the")",
    R"(AND(OR("LIVER","CANCER"),NOT("LUNG","HEART")))",
    R"("ZYZZYVA")",
    R"t(THESAURUS("TERMSET(Lung Tumours),SUBHEAD(*AA)"))t",
    R"t(THESAURUS("TERMSET(Heart Diseases),SUBHEAD(DI)"))t",
    R"t(THESAURUS("TERMSET(*Organ Diseases)"))t",
    R"t(OR(THESAURUS("TERMSET(Liver Diseases),SUBHEAD(*AA)"),"RISK"))t",
};

class ServedDatabaseTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        BuildMini();
        volbuild::BuildThes(Volume("THES1").string());
        BuildSpec(WideSpec(), "WIDE1");
        server_ = std::make_unique<kvtest::FakeNeb>(kvtest::FakeNeb::Served{
            {Volume("MINI1").string(), Volume("THES1").string(), Volume("WIDE1").string()},
            {"alice:pw1"},
            ServerLevel()});
        remotetest::UseRecorder(recorder_);
        access_ = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
        const std::string address = server_->Address();
        const char* servers[] = {address.c_str()};
        access_->SetServerList(access_, servers, 1);
        remoteList_ = NetDBListCreate(nullptr);
        ASSERT_NE(remoteList_, nullptr);
        remoteList_->Activate(remoteList_);
        ASSERT_EQ(remoteList_->Refresh(remoteList_), 1);
    }

    void TearDown() override {
        for (VirtualDatabase_t* db : remote_) {
            while (db->activations > 0)
                db->DeActivate(db);
            db->Destroy(db);
            mmFree(db);
        }
        remote_.clear();
        if (remoteList_ != nullptr) {
            remoteList_->DeActivate(remoteList_);
            remoteList_->Destroy(remoteList_);
            mmFree(remoteList_);
        }
        if (access_ != nullptr)
            ServerAccessDestroy(access_);
        server_.reset();
        VolumeTest::TearDown();
    }

    // The database of the code, opened locally and on the server, both
    // active; false when either does not open.
    bool OpenBoth(const char* code, VirtualDatabase_t** local, VirtualDatabase_t** remote) {
        *local = Open(code);
        EXPECT_NE(*local, nullptr) << code << " locally: " << LastErrorMsg();
        const i32 at = remoteList_->Locate(remoteList_, code);
        *remote = at >= 0 ? remoteList_->Open(remoteList_, static_cast<u32>(at)) : nullptr;
        if (*remote != nullptr)
            remote_.push_back(*remote);
        EXPECT_NE(*remote, nullptr) << code << " on the server: " << LastErrorMsg();
        if (*local == nullptr || *remote == nullptr)
            return false;
        (*local)->Activate(*local);
        (*remote)->Activate(*remote);
        return true;
    }

    // The protocol level the server claims (0: its default, the newest).
    virtual int ServerLevel() const { return 0; }

    remotetest::Recorder recorder_;
    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
    DBList_t* remoteList_ = nullptr;
    std::vector<VirtualDatabase_t*> remote_;
};

std::string Counted(VirtualDatabase_t* db, const char* statement) {
    SearchEngineObject_t* se = db->searchEngine;
    se->SetSearch(se, statement);
    HitCount_t counts{};
    if (!se->CountHits(se, &counts, 1, 0)) {
        ClearError();
        return "fails";
    }
    return std::to_string(counts.records) + " records, " + std::to_string(counts.occurrences) +
           " hits";
}

// What a reader sees of the extractor's record: its number, and per field
// its name, its hit count and its text with the hits lit.
std::string RecordSeen(RecordExtractorObject_t* re) {
    std::ostringstream out;
    RERecord_t record;
    RERecordInit(&record);
    re->GetRERecord(re, &record, nullptr);
    out << "record " << record.recordNumber << "\n";
    RERecordRelease(&record);
    const u32 fields = re->CountFields(re);
    for (u32 f = 0; f < fields; ++f) {
        const FieldInfo_t* info = re->Skipto(re, f);
        int index = static_cast<int>(f), hits = 0;
        re->SkiptoTagged(re, 0, "\x1bH", 0, &index, &hits);
        std::string text = kvtest::PipeText(re->recordPipe);
        for (char& c : text)
            if (c == '\x1b')
                c = '~';
        out << "  " << (info != nullptr ? info->shortName : "?") << " (" << hits << " hits) "
            << text << "\n";
    }
    return out.str();
}

// The records of hits 1 and 2 and the last two, the statement counted first.
std::string PagesSeen(VirtualDatabase_t* db, const char* statement) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, statement);
    HitCount_t counts{};
    if (!se->CountHits(se, &counts, 1, 0)) {
        ClearError();
        re->DeActivate(re);
        se->DeActivate(se);
        return "fails";
    }
    re->SetFieldList(re, "");
    re->SetMarkupLevel(re, COOK_HITS);
    std::string seen;
    for (u32 hit : {0u, 1u, counts.records - 2, counts.records - 1}) {
        if (hit >= counts.records)
            continue;
        se->PositionRE(se, nullptr, hit);
        seen += "hit " + std::to_string(hit) + ": " + RecordSeen(re);
        // The steps from field to field with hits.
        seen += "  fields with hits:";
        re->Skipto(re, 0);
        int index = 0, count = 0;
        while (re->SkiptoTagged(re, 1, "\x1bH", 0, &index, &count) != nullptr)
            seen += " " + std::to_string(index);
        seen += "\n";
    }
    re->DeActivate(re);
    se->DeActivate(se);
    return seen;
}

// The index around a term: the term, three steps on and six back.
std::string IndexSeen(VirtualDatabase_t* db, const char* fields, const char* term) {
    DCObject_t* dc = db->dictionary;
    dc->Activate(dc);
    dc->SetPattern(dc, "*", fields);
    dc->Locate(dc, term);
    std::string seen;
    auto take = [&] {
        DictWord_t w{};
        const u32 status = dc->GetWord(dc, &w);
        seen += std::to_string(status) + " " + w.term + " " + w.field + " " +
                std::to_string(w.records) + "/" + std::to_string(w.occurrences) + "\n";
    };
    take();
    for (int i = 0; i < 3; ++i) {
        dc->Next(dc);
        take();
    }
    for (int i = 0; i < 6; ++i) {
        dc->Prev(dc);
        take();
    }
    dc->DeActivate(dc);
    return seen;
}

TEST_F(ServedDatabaseTest, StatementsCountTheSameOnBothRoads) {
    for (const char* code : {"MINI", "WIDE", "THES"}) {
        VirtualDatabase_t *local = nullptr, *remote = nullptr;
        ASSERT_TRUE(OpenBoth(code, &local, &remote)) << code << ": " << LastErrorMsg();
        for (const char* statement : kStatements) {
            const std::string here = Counted(local, statement);
            EXPECT_EQ(Counted(remote, statement), here) << code << " " << statement;
        }
    }
}

// A server of level 8 gets the statements in its own notation (phrases as
// chains of WNEAR, words in upper case): its counts are the engine's own
// for the rewritten statement, which the local engine answers alike.
class OlderServedDatabaseTest : public ServedDatabaseTest {
  protected:
    int ServerLevel() const override { return 8; }
};

TEST_F(OlderServedDatabaseTest, StatementsInTheOlderNotationCountAsTheEngineForm) {
    for (const char* code : {"MINI", "THES"}) {
        VirtualDatabase_t *local = nullptr, *remote = nullptr;
        ASSERT_TRUE(OpenBoth(code, &local, &remote)) << code << ": " << LastErrorMsg();
        for (const char* statement : kStatements)
            EXPECT_EQ(Counted(remote, statement), Counted(local, statement))
                << code << " " << statement;
    }
    // The rewritten form is what went over the wire.
    bool rewritten = false;
    for (const std::string& body : server_->Requests(272))
        rewritten = rewritten || body.find("WNEAR(1,\"LUNG\",\"CANCER\")") != std::string::npos;
    EXPECT_TRUE(rewritten);
}

TEST_F(ServedDatabaseTest, FirstAndLastRecordsReadTheSameWithTheirHits) {
    for (const char* code : {"WIDE", "MINI"}) {
        VirtualDatabase_t *local = nullptr, *remote = nullptr;
        ASSERT_TRUE(OpenBoth(code, &local, &remote)) << code << ": " << LastErrorMsg();
        for (const char* statement : {R"("HEART")", R"(OR("LIVER","CANCER"))",
                                      R"(IN("1985:1990","PY"))", R"(PHRASE("lung cancer"))"})
            EXPECT_EQ(PagesSeen(remote, statement), PagesSeen(local, statement))
                << code << " " << statement;
    }
}

TEST_F(ServedDatabaseTest, IndexStepsForwardAndBackAroundATerm) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("WIDE", &local, &remote)) << LastErrorMsg();
    for (const char* fields : {"", "TI", "TI,AB"})
        for (const char* term : {"LUNG", "HEARTS", "A", "ZZZ"})
            EXPECT_EQ(IndexSeen(remote, fields, term), IndexSeen(local, fields, term))
                << "fields " << fields << " term " << term;
}

TEST_F(ServedDatabaseTest, TheServersLogKeepsNoPassword) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("MINI", &local, &remote)) << LastErrorMsg();
    char sent[128] = "";
    ASSERT_TRUE(SAPasswordValue(1, "pw1", "", sent, sizeof sent));
    const std::vector<std::string> logins = server_->Requests(257);
    ASSERT_FALSE(logins.empty());
    for (const std::string& login : logins)
        EXPECT_NE(login.find("PASSWORD=********;"), std::string::npos) << login;
    for (const std::string& line : server_->Transcript()) {
        EXPECT_EQ(line.find(sent), std::string::npos) << line;
        EXPECT_EQ(line.find("pw1"), std::string::npos) << line;
    }
}

}  // namespace netserve_test
