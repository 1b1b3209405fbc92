// The same databases opened locally and through the fake server serving
// their volumes (kvfakeneb --serve): for a table of statements the counts,
// the first and last pages of records with their fields and hits, and
// index steps around a term must be the same on both roads. The server is a
// native program, so this test runs natively only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/scroller.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/localdb/netdb.h"
#include "core/remote/login.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/array.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/pipe.h"
#include "core/runtime/vxfile.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/testsupport/plaineval.h"
#include "tools/volbuild/graphics.h"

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
    R"(OR("RISK",NOT("the","HEART")))",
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
        server_ = std::make_unique<kvtest::FakeNeb>(
            kvtest::FakeNeb::Served{BuildVolumes(), {"alice:pw1"}, ServerLevel()});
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
        while (!remote_.empty())
            CloseRemote(remote_.back());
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
        *remote = OpenRemote(code);
        if (*local == nullptr || *remote == nullptr)
            return false;
        (*local)->Activate(*local);
        return true;
    }

    void CloseRemote(VirtualDatabase_t* db) {
        while (db->activations > 0)
            db->DeActivate(db);
        db->Destroy(db);
        mmFree(db);
        remote_.erase(std::find(remote_.begin(), remote_.end(), db));
    }

    // The database of the code opened on the server once more, active.
    VirtualDatabase_t* OpenRemote(const char* code) {
        const i32 at = remoteList_->Locate(remoteList_, code);
        VirtualDatabase_t* remote =
            at >= 0 ? remoteList_->Open(remoteList_, static_cast<u32>(at)) : nullptr;
        EXPECT_NE(remote, nullptr) << code << " on the server: " << LastErrorMsg();
        if (remote == nullptr)
            return nullptr;
        remote_.push_back(remote);
        remote->Activate(remote);
        return remote;
    }

    // The protocol level the server claims (0: its default, the newest).
    virtual int ServerLevel() const { return 0; }

    // Builds the volumes the server serves; answers their directories.
    virtual std::vector<std::string> BuildVolumes() {
        BuildMini();
        volbuild::BuildThes(Volume("THES1").string());
        volbuild::BuildJrnl(Volume("JRNL1").string());
        BuildSpec(WideSpec(), "WIDE1");
        return {Volume("MINI1").string(), Volume("THES1").string(), Volume("WIDE1").string(),
                Volume("JRNL1").string()};
    }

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

// A descriptor's hit entries (field.sentence.word) and its hit count.
std::string HitEntriesSeen(const RERecord_t& r) {
    std::string seen = std::to_string(r.hitCount) + " hits:";
    for (u32 i = 0; i < RERecordHitEntries(&r); ++i) {
        REHit_t h{};
        RERecordHitAt(&r, i, &h);
        seen += " " + std::to_string(h.field) + "." + std::to_string(h.sentence) + "." +
                std::to_string(h.word);
    }
    return seen + "\n";
}

// The hit entries of the extractor's record: all of them ("*A"), a copy of
// that descriptor, and those of one field.
std::string RecordHitsSeen(RecordExtractorObject_t* re, const char* field) {
    RERecord_t all, copy, one;
    RERecordInit(&all);
    RERecordInit(&copy);
    RERecordInit(&one);
    re->GetRERecord(re, &all, "*A");
    RERecordCopy(&copy, &all);
    re->GetRERecord(re, &one, field);
    std::string seen = "  all " + HitEntriesSeen(all) + "  copied " + HitEntriesSeen(copy) +
                       "  in " + field + " " + HitEntriesSeen(one);
    RERecordRelease(&all);
    RERecordRelease(&copy);
    RERecordRelease(&one);
    return seen;
}

// An index entry's records as a reader of the index sees them: the first,
// a middle and the last, each with its fields (of the list) and hits lit
// and its hit entries; then the record one past the last. There the roads
// part as their dictionaries are made: a remote dictionary's PositionRE
// answers 1 whatever the number (the server finds the record later), and
// its extractor then finds nothing; the local one answers 0.
std::string EntryRecordsSeen(VirtualDatabase_t* db, const char* fields, const char* term,
                             const char* list, bool remote) {
    DCObject_t* dc = db->dictionary;
    RecordExtractorObject_t* re = db->extractor;
    dc->Activate(dc);
    re->Activate(re);
    dc->SetPattern(dc, "*", fields);
    dc->Locate(dc, term);
    DictWord_t w{};
    std::string seen = "fails";
    if (dc->GetWord(dc, &w) == DC_STATUS_OK) {
        seen = std::string(w.term) + " " + w.field + " " + std::to_string(w.records) + "\n";
        re->SetFieldList(re, list);
        re->SetMarkupLevel(re, COOK_HITS);
        for (u32 i : {0u, w.records / 2, w.records - 1}) {
            if (dc->PositionRE(dc, i) != 1)
                seen += "record " + std::to_string(i) + " not reached\n";
            seen += "entry record " + std::to_string(i) + ": " + RecordSeen(re) +
                    RecordHitsSeen(re, "TI");
        }
        const int positioned = dc->PositionRE(dc, w.records);
        RERecord_t past;
        RERecordInit(&past);
        re->GetRERecord(re, &past, nullptr);
        const bool nothing = remote ? positioned == 1 && past.recordNumber == 0 &&
                                          LastErrorCode() == RE_ERR_NOTHING_FOUND
                                    : positioned == 0;
        seen += std::string("past the last: ") + (nothing ? "nothing" : "a record") + "\n";
        ClearError();
    }
    re->DeActivate(re);
    dc->DeActivate(dc);
    return seen;
}

// Records of index entries, in every field and in one, read under all
// fields and under one that some of them lack (MINI's record 5 has no
// title: it reads as a record of no field).
TEST_F(ServedDatabaseTest, TheRecordsOfAnIndexEntryReadTheSameWithTheirHits) {
    for (const char* code : {"MINI", "WIDE"}) {
        VirtualDatabase_t *local = nullptr, *remote = nullptr;
        ASSERT_TRUE(OpenBoth(code, &local, &remote)) << code << ": " << LastErrorMsg();
        for (const char* fields : {"", "AB"})
            for (const char* term : {"LUNG", "HEART"})
                for (const char* list : {"", "TI"}) {
                    const std::string here = EntryRecordsSeen(local, fields, term, list, false);
                    EXPECT_NE(here.find("past the last: nothing"), std::string::npos) << here;
                    EXPECT_EQ(EntryRecordsSeen(remote, fields, term, list, true), here)
                        << code << " fields " << fields << " term " << term << " list " << list;
                }
    }
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("MINI", &local, &remote));
    const std::string empty = EntryRecordsSeen(local, "AB", "LUNG", "TI", false);
    EXPECT_NE(empty.find("entry record 1: record 5\n  all 1 hits: 2."), std::string::npos) << empty;
}

// A statement's first record: its hit entries as the extractor hands them
// out, and read again through a copy of its descriptor (the hits go back
// with it), its fields lit as before.
std::string FirstRecordHitsSeen(VirtualDatabase_t* db, const char* statement) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, statement);
    HitCount_t counts{};
    std::string seen = "fails";
    if (se->CountHits(se, &counts, 1, 0) && counts.records > 0) {
        re->SetFieldList(re, "");
        re->SetMarkupLevel(re, COOK_HITS);
        se->PositionRE(se, nullptr, 0);
        seen = RecordSeen(re) + RecordHitsSeen(re, "TI");
        RERecord_t all, copy;
        RERecordInit(&all);
        RERecordInit(&copy);
        re->GetRERecord(re, &all, "*A");
        RERecordCopy(&copy, &all);
        RERecordRelease(&all);
        // Elsewhere first, then back through the copy.
        se->PositionRE(se, nullptr, counts.records - 1);
        RecordSeen(re);
        re->PositionRE(re, &copy);
        seen += "again " + RecordSeen(re);
        RERecordRelease(&copy);
    }
    ClearError();
    re->DeActivate(re);
    se->DeActivate(se);
    return seen;
}

TEST_F(ServedDatabaseTest, TheHitEntriesOfARecordAreTheLocalOnes) {
    for (const char* code : {"MINI", "WIDE"}) {
        VirtualDatabase_t *local = nullptr, *remote = nullptr;
        ASSERT_TRUE(OpenBoth(code, &local, &remote)) << code << ": " << LastErrorMsg();
        for (const char* statement : kStatements) {
            const std::string here = FirstRecordHitsSeen(local, statement);
            EXPECT_EQ(FirstRecordHitsSeen(remote, statement), here) << code << " " << statement;
        }
    }
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("MINI", &local, &remote));
    const std::string here = FirstRecordHitsSeen(local, R"(AND("HEART","LUNG"))");
    EXPECT_NE(here.find("all 4 hits: "), std::string::npos) << here;
    EXPECT_NE(here.find("copied 4 hits: "), std::string::npos) << here;
}

// The scroll window of the index under a pattern and fields, for a range
// of samples: its samples (text and key), where the current term falls in
// it, and the term a step to its middle sample reaches.
std::string WindowSeen(VirtualDatabase_t* db, const char* pattern, const char* fields, u32 range) {
    DCObject_t* dc = db->dictionary;
    dc->Activate(dc);
    dc->SetPattern(dc, pattern, fields);
    ScrollerObject_t* sc = dc->scroller;
    sc->SetRange(sc, range);
    const u32 count = sc->Count(sc);
    std::string seen = std::to_string(count) + " samples:";
    Array_t items;
    ArrayPtrCreate(&items, SCROLL_ITEM_SIZE, nullptr, 0);
    const u32 kept = sc->GetKeys(sc, &items);
    ArrayActivate(&items);
    for (u32 i = 0; i < kept; ++i) {
        const auto* item = static_cast<const char*>(ArrayOfConst(&items, i, nullptr));
        seen += std::string(" [") + item + "|" + (item + SCROLL_TEXT_SIZE) + "]";
    }
    ArrayDeActivate(&items);
    ArrayDestroy(&items, 0);
    seen += "\ncurrent at " + std::to_string(sc->GetIndexCollating(sc, nullptr));
    if (count > 0) {
        sc->Skipto(sc, count / 2);
        DictWord_t w{};
        dc->GetWord(dc, &w);
        seen += std::string(", middle ") + w.term + " " + w.field;
    }
    dc->DeActivate(dc);
    return seen + "\n";
}

TEST_F(ServedDatabaseTest, IndexScrollWindowsHoldTheSameSamples) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("WIDE", &local, &remote)) << LastErrorMsg();
    struct Case {
        const char* pattern;
        const char* fields;
        u32 range;
    };
    for (const Case& c : {Case{"LUNG", "", 100}, Case{"LUNG", "", 5}, Case{"LUNG", "TI", 100},
                          Case{"L*", "TI,AB", 100}, Case{"*", "", 7}, Case{"HEART", "AB", 100}})
        EXPECT_EQ(WindowSeen(remote, c.pattern, c.fields, c.range),
                  WindowSeen(local, c.pattern, c.fields, c.range))
            << c.pattern << " in " << c.fields << ", range " << c.range;
}

// The permuted index walked whole, word by word with every term of each,
// then steps around a word, a term located within a word, and the
// samples of its scroll window. Two differences are those of a remote
// index: its entry carries the word's collating text where the local one
// carries the term's normalized form, so that field is left out; and a
// lookup past the last word leaves no current entry (it answers the word
// read last, without its terms), so only the word is compared there.
std::string PermutedSeen(VirtualDatabase_t* db) {
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    PermutedObject_t* pm = th->permuted;
    std::string seen;
    auto word = [&](const char* step) {
        u32 count = 0;
        const char* w = pm->GetWord(pm, &count);
        const char* key = pm->GetCollatingWord(pm);
        seen += std::string(step) + " " + (w ? w : "(none)") + " " + std::to_string(count) + " " +
                (key ? key : "") + ":";
        for (u32 i = 0; w != nullptr && i < count; ++i) {
            PermutedEntry_t e{};
            const i32 got = pm->GetEntry(pm, static_cast<i32>(i), &e);
            seen += " " + std::to_string(got) + " [" + e.database + "|" + e.term + "|" +
                    e.crossReference + "]";
        }
        seen += "\n";
        return w != nullptr;
    };
    pm->First(pm);
    for (int n = 0; n < 200 && word("next"); ++n)
        pm->Next(pm);
    pm->Last(pm);
    word("last");
    pm->Prev(pm);
    word("prev");
    for (const char* text : {"LUNG", "tumours", "Lu", ""}) {
        pm->Lookup(pm, text);
        word(text);
        pm->Next(pm);
        word("  next");
        pm->Prev(pm);
        pm->Prev(pm);
        word("  prev");
    }
    pm->Lookup(pm, "ZZZ");
    const char* past = pm->GetWord(pm, nullptr);
    seen += std::string("past the end ") + (past ? past : "(none)") + "\n";
    pm->Lookup(pm, "LUNG");
    for (const char* term : {"Lung Tumours", "lung diseases", "Liver Diseases"})
        seen += std::string("locate ") + term + " " + std::to_string(pm->Locate(pm, term)) + "\n";
    ScrollerObject_t* sc = pm->scroller;
    seen += "window " + std::to_string(sc->Count(sc)) + ":";
    Array_t items;
    ArrayPtrCreate(&items, SCROLL_ITEM_SIZE, nullptr, 0);
    const u32 kept = sc->GetKeys(sc, &items);
    ArrayActivate(&items);
    for (u32 i = 0; i < kept; ++i)
        seen += std::string(" ") + static_cast<const char*>(ArrayOfConst(&items, i, nullptr));
    ArrayDeActivate(&items);
    ArrayDestroy(&items, 0);
    th->DeActivate(th);
    return seen + "\n";
}

TEST_F(ServedDatabaseTest, ThePermutedIndexReadsTheSame) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("THES", &local, &remote)) << LastErrorMsg();
    const std::string here = PermutedSeen(local);
    EXPECT_NE(here.find("Lung Tumours"), std::string::npos) << here;
    EXPECT_EQ(PermutedSeen(remote), here);
}

// What a reader of a term's thesaurus record sees: its heading, related
// terms, each tree with its broader and narrower terms, the subheadings and
// the notes with their text. The label of the related terms travels with
// the first of them, so a remote term without related terms has no label:
// it is shown only beside related terms.
std::string DetailSeen(VirtualDatabase_t* db, const char* term) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return "no thesaurus";
    th->Activate(th);
    TermDetailObject_t* td = th->termDetail;
    std::ostringstream out;
    char heading[TD_TEXT_SIZE] = "";
    const int found = td != nullptr ? td->Lookup(td, nullptr, term, heading) : -1;
    out << "found " << found << " " << heading << "\n";
    auto terms = [&](const char* what, u32 count, auto get) {
        out << what << " " << count << ":";
        for (u32 i = 0; i < count; ++i) {
            char text[TD_TEXT_SIZE] = "";
            get(i, text);
            out << " [" << text << "]";
        }
        out << "\n";
    };
    if (found == 1) {
        char label[TD_TEXT_SIZE] = "";
        const u32 related = td->CountRelateds(td, label);
        terms("related", related, [&](u32 i, char* text) { td->GetRelateds(td, i, text); });
        if (related > 0)
            out << "related label " << label << "\n";
        const u32 trees = td->CountTree(td);
        for (u32 t = 0; t < std::max(trees, 1u); ++t) {
            char number[TD_TEXT_SIZE] = "", treeLabel[TD_TEXT_SIZE] = "";
            const u32 set = td->SetTree(td, t, number, treeLabel);
            out << "tree " << t << " of " << trees << ": " << set << " " << number << " "
                << treeLabel << "\n";
            char broader[TD_TEXT_SIZE] = "", narrower[TD_TEXT_SIZE] = "";
            terms("  broader", td->CountBroaders(td, broader),
                  [&](u32 i, char* text) { td->GetBroaders(td, i, text); });
            terms("  narrower", td->CountNarrowers(td, narrower),
                  [&](u32 i, char* text) { td->GetNarrowers(td, i, text); });
            out << "  labels [" << broader << "] [" << narrower << "]\n";
        }
        terms("allowable", td->CountAllowableSubheading(td),
              [&](u32 i, char* text) { td->GetAllowableSubheading(td, i, text); });
        terms("explodable", td->CountExplodableSubheading(td),
              [&](u32 i, char* text) { td->GetExplodableSubheading(td, i, text); });
        const u32 notes = td->CountDescriptiveField(td);
        for (u32 i = 0; i < notes; ++i) {
            char noteLabel[TD_TEXT_SIZE] = "";
            td->SetDescriptiveField(td, i, noteLabel);
            out << "note " << noteLabel << ": " << kvtest::PipeText(td->textPipe, 37) << "\n";
        }
    }
    th->DeActivate(th);
    return out.str();
}

// The tree of a key walked whole: the key, every step on to the end and
// back to the start, then its first and last places. A key that is no tree
// number leaves no tree to walk: the server bounds every walk by the key's
// tree and refuses an unknown key, so only the failed lookup is compared.
std::string TreeSeen(VirtualDatabase_t* db, const char* key) {
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    TreeObject_t* tree = th->tree;
    if (tree == nullptr) {
        th->DeActivate(th);
        return "no tree";
    }
    std::string seen;
    TreeEntry_t e{};
    auto take = [&](const char* step, int reached) {
        seen += std::string(step) + " " + std::to_string(reached);
        if (reached)
            seen += std::string(" ") + e.treeNumber + " " + e.term + " " + std::to_string(e.level) +
                    " " + e.collating;
        seen += "\n";
        return reached;
    };
    if (!take("lookup", tree->Lookup(tree, nullptr, key, &e))) {
        th->DeActivate(th);
        return seen;
    }
    for (int i = 0; i < 40 && take("next", tree->Next(tree, &e)); ++i) {
    }
    for (int i = 0; i < 40 && take("prev", tree->Prev(tree, &e)); ++i) {
    }
    take("first", tree->First(tree, &e));
    take("last", tree->Last(tree, &e));
    take("prev", tree->Prev(tree, &e));
    seen += "current " + std::to_string(tree->Curr(tree, &e)) + " " + e.treeNumber + "\n";
    th->DeActivate(th);
    return seen;
}

// A step back after a key that is no tree number, the key's tree chosen by
// a Lookup before it. The roads differ here as their trees are specified:
// a failed Lookup leaves the local tree past the end of the tree chosen
// last, so the step back reaches that tree's last entry (and before any
// Lookup found its key, no tree bounds the walk: it crosses every tree);
// the remote tree answers a step back after a movement that fell off the
// end with its current entry, the one the last Lookup found.
// The entry of the key, or the last entry of its tree.
std::string TreePlace(VirtualDatabase_t* db, const char* key, bool lastOfTree) {
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    TreeObject_t* tree = th->tree;
    TreeEntry_t e{};
    tree->Lookup(tree, nullptr, key, &e);
    if (lastOfTree)
        tree->Last(tree, &e);
    th->DeActivate(th);
    return std::string(e.treeNumber) + " " + e.term;
}

std::string PrevAfterAFailedLookup(VirtualDatabase_t* db, const char* key) {
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    TreeObject_t* tree = th->tree;
    TreeEntry_t e{};
    std::string seen = std::to_string(tree->Lookup(tree, nullptr, key, &e));
    seen += std::to_string(tree->Lookup(tree, nullptr, "C99.1", &e));
    seen += std::to_string(tree->Prev(tree, &e)) + " " + e.treeNumber + " " + e.term;
    th->DeActivate(th);
    return seen;
}

TEST_F(ServedDatabaseTest, ATermsThesaurusRecordAndTreesReadTheSame) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("THES", &local, &remote)) << LastErrorMsg();
    for (const char* term : {"Lung Tumours", "lung cancer", "Smoking", "Pipe Smoking",
                             "Organ Diseases", "Heart Failure", "Lung", "Zyzzyva"})
        EXPECT_EQ(DetailSeen(remote, term), DetailSeen(local, term)) << term;
    for (const char* key : {"C10.300.540", "c04", "C10", "C10.400", "C99", "C10.3"})
        EXPECT_EQ(TreeSeen(remote, key), TreeSeen(local, key)) << key;
    for (const char* key : {"C10.300.540", "C04"}) {
        EXPECT_EQ(PrevAfterAFailedLookup(remote, key), "101 " + TreePlace(remote, key, false))
            << key;
        EXPECT_EQ(PrevAfterAFailedLookup(local, key), "101 " + TreePlace(local, key, true)) << key;
    }
}

// Whether the index holds an exploded entry for each term. A local answer
// depends on the subheading of the last thesaurus statement that named one
// (the entry is sought for that subheading, else for all subheadings); a
// remote answer is the server's, which depends alike on the statements its
// database was sent. Two differences are those of a remote thesaurus: the
// client keeps a term's answer with its detail (the last ten terms), so a
// term asked before a statement reads as it did then, and each state is
// read from a database opened afresh and sent the same statement; and the
// server answers for the term a text names, where the local index is
// probed with the text as a prefix (under "without subheadings" a word
// that begins a term's heading reads 1), so the texts asked are headings
// and a word that is no term.
std::string IsTermSeen(VirtualDatabase_t* db) {
    std::string seen;
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    for (const char* term : {"Lung Tumours", "LUNG TUMOURS", "Organ Diseases", "Heart Diseases",
                             "Heart Failure", "Smoking", "Pipe Smoking", "Zyzzyva"})
        seen += std::string(" ") + term + "=" + std::to_string(th->IsTerm(th, term));
    th->DeActivate(th);
    return seen;
}

TEST_F(ServedDatabaseTest, WhetherATermIsExplodedInTheIndexReadsTheSame) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("THES", &local, &remote)) << LastErrorMsg();
    const std::string fresh = IsTermSeen(local);
    EXPECT_NE(fresh.find("Organ Diseases=1"), std::string::npos) << fresh;
    EXPECT_EQ(IsTermSeen(remote), fresh);
    // After a statement naming a subheading, the entries sought are that
    // subheading's.
    const char* const statement = R"t(THESAURUS("TERMSET(Heart Diseases),SUBHEAD(DI)"))t";
    CloseRemote(remote);
    remote = OpenRemote("THES");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(Counted(remote, statement), Counted(local, statement));
    const std::string after = IsTermSeen(local);
    EXPECT_NE(after.find("Organ Diseases=0"), std::string::npos) << after;
    EXPECT_EQ(IsTermSeen(remote), after);
}

// An entry as the walk sees it, with the record part it stands for. Two
// differences are those of a remote table of contents: it names a part of
// a record below the full text (a field such as TI, numbered below 256)
// "*R", as its reply carries the part's number only; and a heading's
// record is the one its entry carries, where the local one answers the
// record its node read last, or, where that is none (a heading without a
// record, such as the Erratum), the record of the nearest heading above
// that has one (the Erratum's issue, record 10).
// The subheadings a walk delivers: the whole table, each qualifier level,
// one code, one name, an unknown code. Two differences are those of a
// remote table: it is kept sorted by code, so each walk's entries are
// compared as a set; and a subheading is looked up by a search name with
// blanks where the local normalized name has dashes (the lookup by name
// turns the dashes it is given into blanks), which is what it hands out.
std::string SubheadingsSeen(VirtualDatabase_t* db) {
    ThesaurusObject_t* th = db->thesaurus;
    th->Activate(th);
    SubheadingObject_t* sh = th->subheadings;
    std::string seen;
    auto walk = [&](const char* what, int found, SubheadResult_t& e, bool more) {
        std::vector<std::string> lines;
        for (int n = 0; found && n < 40; found = more ? sh->Next(sh, &e) : 0, ++n) {
            std::string normalized = e.normalized;
            std::replace(normalized.begin(), normalized.end(), '-', ' ');
            lines.push_back(std::string(e.code) + " " + std::to_string(e.flags) + " " + e.name +
                            " / " + normalized);
        }
        std::sort(lines.begin(), lines.end());
        seen += std::string(what) + ":";
        for (const std::string& line : lines)
            seen += " [" + line + "]";
        seen += "\n";
    };
    SubheadResult_t e{};
    walk("all", sh->Lookup(sh, nullptr, nullptr, &e), e, true);
    walk("*AT", sh->Lookup(sh, nullptr, "*AT", &e), e, true);
    walk("*AA", sh->Lookup(sh, nullptr, "*aa", &e), e, true);
    walk("DT", sh->Lookup(sh, nullptr, "dt", &e), e, false);
    walk("ZZ", sh->Lookup(sh, nullptr, "ZZ", &e), e, false);
    walk("drug-therapy", sh->LookupNormalized(sh, nullptr, "drug-therapy", &e), e, false);
    walk("Drug Therapy", sh->LookupNormalized(sh, nullptr, "Drug Therapy", &e), e, false);
    walk("pathology", sh->LookupNormalized(sh, nullptr, "pathology", &e), e, false);
    th->DeActivate(th);
    return seen;
}

std::string TocEntrySeen(TOCObject_t* toc, const TOCData_t& e) {
    i32 record = 0;
    char field[TOC_FIELD_SIZE] = "";
    const int part = toc->GetRecord(toc, nullptr, &record, field);
    if (part == 1 && e.number < 256)
        std::strcpy(field, "*R");
    if (part == 0)
        record = e.record;
    return std::to_string(e.type) + " L" + std::to_string(e.level) + " #" +
           std::to_string(e.index) + " " + e.title + (e.hasChildren ? " +" : "") + " [" +
           e.databaseId + " " + std::to_string(e.record) + " " + std::to_string(e.number) +
           "] record " + std::to_string(part) + " " + std::to_string(record) + " " + field +
           " of " + std::to_string(toc->Count(toc)) + "\n";
}

// The entries of the current node and, depth first, of every node below.
void TocNodeSeen(TOCObject_t* toc, int depth, std::string* seen) {
    const u32 count = toc->Count(toc);
    for (u32 i = 0; i < count && depth < 12; ++i) {
        TOCData_t e{};
        if (!toc->Select(toc, &e, static_cast<i32>(i))) {
            *seen += "select " + std::to_string(i) + " fails\n";
            continue;
        }
        *seen += std::string(static_cast<size_t>(depth) * 2, ' ') + TocEntrySeen(toc, e);
        if (!e.hasChildren)
            continue;
        TOCData_t child{};
        if (!toc->Down(toc, &child)) {
            *seen += "down fails\n";
            continue;
        }
        TocNodeSeen(toc, depth + 1, seen);
        TOCData_t parent{};
        *seen += "up " + std::to_string(toc->Up(toc, &parent)) + " " + parent.title + "\n";
    }
}

// A table of contents walked whole from the top, the level names it
// publishes, and the entries it locates for records and their parts.
std::string TocSeen(VirtualDatabase_t* db) {
    TOCObject_t* toc = db->toc;
    std::string seen = "enabled " + std::to_string(toc->enabled) + "\n";
    toc->Activate(toc);
    const u32 levels = ConfigGetNumericValue(db->config, CFG_D50_TOC_INFO_COUNT, 0);
    seen += "levels " + std::to_string(levels) + ":";
    std::vector<TocInfoRecord_t> names(levels);
    if (levels > 0 &&
        ConfigGetItemLength(db->config, CFG_D51_TOC_INFO) >= levels * sizeof(TocInfoRecord_t))
        ConfigGetItem(db->config, CFG_D51_TOC_INFO, names.data(), levels * sizeof(TocInfoRecord_t));
    for (const TocInfoRecord_t& n : names)
        seen += " " + std::to_string(n.number) + "/" + std::to_string(n.kind) + "/" +
                std::to_string(n.flag) + " " + n.text1 + " " + n.text2 + ";";
    seen += "\n";
    TOCData_t top{};
    const int atTop = toc->Top(toc, &top);
    seen += "top " + std::to_string(atTop) + " " + TocEntrySeen(toc, top);
    TocNodeSeen(toc, 0, &seen);
    toc->DeActivate(toc);
    return seen;
}

// The entry located for a record and a part of it. A remote table of
// contents locates the parts of records only (the entries its server
// marks as a record's): where the local one answers a heading (the article
// of a record without parts, or the last article for a record past the
// end), the remote one answers 0.
std::string TocLocated(VirtualDatabase_t* db, i32 record, const char* field, bool remote) {
    TOCObject_t* toc = db->toc;
    toc->Activate(toc);
    TOCData_t e{};
    const int found = toc->LocateRecord(toc, nullptr, record, field, &e);
    std::string seen = found ? TocEntrySeen(toc, e) : "none\n";
    if (!remote && found && e.type != TOC_TYPE_LOWER)
        seen = "none\n";
    toc->DeActivate(toc);
    return seen;
}

TEST_F(ServedDatabaseTest, TheSubheadingsReadTheSame) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("THES", &local, &remote)) << LastErrorMsg();
    const std::string here = SubheadingsSeen(local);
    EXPECT_NE(here.find("[DT "), std::string::npos) << here;
    EXPECT_EQ(SubheadingsSeen(remote), here);
}

TEST_F(ServedDatabaseTest, TheTableOfContentsWalksTheSame) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("JRNL", &local, &remote)) << LastErrorMsg();
    EXPECT_EQ(TocSeen(remote), TocSeen(local));
    for (i32 record : {1, 3, 5, 10, 12, 99})
        for (const char* field : {static_cast<const char*>(nullptr), "#257", "#258", "#2"})
            EXPECT_EQ(TocLocated(remote, record, field, true),
                      TocLocated(local, record, field, false))
                << record << " " << (field ? field : "-");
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

// The group volume: MINA and MINB (MINI's six records each; MINB indexes
// THE, which MINA stops) and the group entry MGRP over the two, which the
// server opens through its list as the program opens it locally.
class ServedGroupTest : public ServedDatabaseTest {
  protected:
    std::vector<std::string> BuildVolumes() override {
        volbuild::BuildGroupVolume(Volume("MGRP1").string());
        return {Volume("MGRP1").string()};
    }
};

// A list entry's code and title, or "missing".
std::string EntrySeen(DBList_t* list, const char* code) {
    list->Activate(list);
    const i32 at = list->Locate(list, code);
    ConfigObject_t* info = at >= 0 ? list->GetInfo(list, static_cast<u32>(at)) : nullptr;
    std::string seen = std::string(code) + " missing";
    if (info != nullptr) {
        ConfigActivate(info);
        seen = std::string(code) + " " + ConfigGetStringValue(info, CFG_L03_TITLE, "");
        ConfigDeActivate(info);
    }
    list->DeActivate(list);
    return seen;
}

// The database code and record number of each of a statement's hits. A
// remote record names the database it was read through, which for a served
// group is the group itself, where the local group names the member that
// holds the record: with groupCode the local codes read as the group's.
std::string MembersSeen(VirtualDatabase_t* db, const char* statement, bool groupCode = false) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, statement);
    HitCount_t counts{};
    std::string seen;
    const std::string own = ConfigGetStringValue(db->config, CFG_L01_CODE, "");
    const bool counted = se->CountHits(se, &counts, 1, 0) != 0;
    for (u32 hit = 0; counted && hit < counts.records; ++hit) {
        RERecord_t record;
        RERecordInit(&record);
        if (se->PositionRE(se, nullptr, hit))
            re->GetRERecord(re, &record, nullptr);
        seen += " " + (groupCode ? own : std::string(record.databaseCode)) + ":" +
                std::to_string(record.recordNumber);
        RERecordRelease(&record);
    }
    ClearError();
    re->DeActivate(re);
    se->DeActivate(se);
    return seen;
}

TEST_F(ServedGroupTest, AGroupEntryIsListedAndAnswersAsTheLocalGroup) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("MGRP", &local, &remote)) << LastErrorMsg();
    for (const char* code : {"MINA", "MINB", "MGRP"})
        EXPECT_EQ(EntrySeen(remoteList_, code), EntrySeen(list_, code));
    EXPECT_EQ(EntrySeen(remoteList_, "MGRP"), "MGRP Both minis");
    // "the" is a stopword of MINA only: the group counts it in MINB.
    for (const char* statement :
         {R"("HEART")", R"(AND("HEART","LUNG"))", R"(OR("LIVER","CANCER"))",
          R"(NOT("LUNG","HEART"))", R"(PHRASE("lung cancer"))", R"(IN("HEART","TI"))",
          R"(IN("LUNG","TI","AB"))", R"("the")", R"("ZYZZYVA")"})
        EXPECT_EQ(Counted(remote, statement), Counted(local, statement)) << statement;
    EXPECT_EQ(Counted(local, R"("HEART")").rfind("8 records, ", 0), 0u);
    for (const char* statement : {R"("HEART")", R"(OR("LIVER","CANCER"))"}) {
        EXPECT_EQ(PagesSeen(remote, statement), PagesSeen(local, statement)) << statement;
        EXPECT_EQ(MembersSeen(remote, statement), MembersSeen(local, statement, true)) << statement;
    }
    EXPECT_EQ(MembersSeen(local, R"("LIVER")"), " MINA:3 MINB:3");
    EXPECT_NE(PagesSeen(local, R"("HEART")").find("hit 7: record 6"), std::string::npos);
}

// Every hit of a statement read as its record, with its fields and hits;
// then the hit past the last, where a remote search engine's PositionRE
// answers 1 as it answers every hit (the server finds none when the record
// is read: nothing found), and a local one answers 0.
std::string EveryHitSeen(VirtualDatabase_t* db, const char* statement, bool remote) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, statement);
    HitCount_t counts{};
    std::string seen = "fails";
    if (se->CountHits(se, &counts, 1, 0)) {
        seen.clear();
        re->SetFieldList(re, "");
        re->SetMarkupLevel(re, COOK_HITS);
        for (u32 hit = 0; hit < counts.records; ++hit) {
            se->PositionRE(se, nullptr, hit);
            seen += "hit " + std::to_string(hit) + ": " + RecordSeen(re);
        }
        const int positioned = se->PositionRE(se, nullptr, counts.records);
        RERecord_t past;
        RERecordInit(&past);
        re->GetRERecord(re, &past, nullptr);
        const bool nothing = remote ? positioned == 1 && past.recordNumber == 0 &&
                                          LastErrorCode() == RE_ERR_NOTHING_FOUND
                                    : positioned == 0;
        seen += std::string("past the last: ") + (nothing ? "nothing" : "a record") + "\n";
    }
    ClearError();
    re->DeActivate(re);
    se->DeActivate(se);
    return seen;
}

// The members hold records of the same numbers (MINI's six each): hits of
// one number in both members follow each other in a page, and each reads
// as its own record. (A served group is one database to the client: its
// records name the group, and by number alone they are the first
// member's, so only reading by hit tells the members' records apart.)
TEST_F(ServedGroupTest, EveryHitOfAGroupEntryReadsAsItsOwnRecord) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("MGRP", &local, &remote)) << LastErrorMsg();
    for (const char* statement :
         {R"("LIVER")", R"("LUNG")", R"(OR("LIVER","CANCER"))", R"("the")", R"("HEART")"}) {
        const std::string here = EveryHitSeen(local, statement, false);
        EXPECT_EQ(EveryHitSeen(remote, statement, true), here) << statement;
    }
    // LIVER: record 3 of MINA, then record 3 of MINB, both with their
    // fields and hits.
    const std::string liver = EveryHitSeen(local, R"("LIVER")", false);
    EXPECT_NE(liver.find("past the last: nothing"), std::string::npos) << liver;
    EXPECT_NE(liver.find("hit 1: record 3\n  TI (1 hits)"), std::string::npos) << liver;
}

// The help volume's databases, one per guide family; the general guide's
// database also has two graphics, a TIFF image (type 1) and bytes of
// type 2.
// LARGE's vocabulary with record bitmaps and the record-copy item: a count
// whose proximity was broadened over the bitmaps is made exact over the
// record text, on the server as here.
class ServedExactCountTest : public ServedDatabaseTest {
  protected:
    std::vector<std::string> BuildVolumes() override {
        volbuild::LargeOptions opt;
        opt.records = 1000;
        opt.bitmapShare = 0.2;
        spec_ = volbuild::LargeSpec(opt);
        spec_.keepTokens = true;
        spec_.index.inverted.ownExtractorFlag = true;
        const volbuild::VolumeResult built = BuildSpec(spec_, "LRGE1");
        truth_ = std::make_unique<kvtest::PlainEvaluator>(built.databases[0], spec_);
        return {Volume("LRGE1").string()};
    }

    // The plain evaluation's count of records, as Counted shows it.
    std::string TruthRecords(const char* statement) const {
        kvtest::PlainForm f;
        if (!kvtest::ReadEngineForm(statement, &f))
            return "unread";
        return std::to_string(kvtest::PlainEvaluator::Records(truth_->Eval(f)).size()) + " records";
    }

    volbuild::DatabaseSpec spec_;
    std::unique_ptr<kvtest::PlainEvaluator> truth_;
};

// NOT over a stop word beside a broadened proximity: the exact count kept
// records outside the broadened answer (the server answers through the
// same engine).
TEST_F(ServedExactCountTest, ACountMadeExactOverTheRecordTextIsThePlainCountOnBothRoads) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("LRGE", &local, &remote)) << LastErrorMsg();
    for (
        const char* statement :
        {R"(OR(WSEQ(1,"CELL","TUMOR"),NOT("OF","HALL")))",
         R"(OR(SNEAR(PHRASE("NEMUBEN GENURPUL"),"BLOOD","ROKATITI"),NOT(OR("WILSON","OF"),OR("HALL","RO*"))))",
         R"(WSEQ(1,"CELL","TUMOR"))"}) {
        const std::string here = Counted(local, statement);
        EXPECT_EQ(here.substr(0, here.find(',')), TruthRecords(statement)) << statement;
        EXPECT_EQ(Counted(remote, statement), here) << statement;
    }
}

class ServedHelpTest : public ServedDatabaseTest {
  protected:
    std::vector<std::string> BuildVolumes() override {
        volbuild::DatabaseSpec general = volbuild::HelpGeneralSpec();
        volbuild::TiffImageSpec image;
        image.width = image.height = 4;
        image.samples = volbuild::Bytes(16, 0x80);
        general.graphics = {{volbuild::TiffImage(image), 1},
                            {volbuild::ToBytes("not an image"), 2}};
        volbuild::VolumeSpec v;
        v.label = "HELP1";
        v.databases = {general, volbuild::HelpPCSpec(), volbuild::HelpMacSpec()};
        volbuild::BuildVolume(Volume("HELP1").string(), v);
        return {Volume("HELP1").string()};
    }
};

// What a reader of a database's help sees with the guide families of the
// mode: the guide, every topic with its text, every keyword with its
// topics, and the title screen the program asks for (a TTI or Mac title)
// with its text. Two differences are those of a remote help: a server has
// no topic type for the list of limit fields, so that topic reads as one of
// no type (0); and its keywords are loaded once, for the families in use
// when first asked, so each mode is read from a help of its own.
std::string HelpSeen(VirtualDatabase_t* db, u32 mode, bool remote) {
    DatabaseHelpObject_t* help = db->help;
    help->Activate(help);
    help->SetMode(help, mode);
    std::ostringstream out;
    const u32 topics = help->CountTopics(help);
    out << "guide " << help->GuideKind(help) << ", " << topics << " topics\n";
    for (u32 n = 0; n < topics; ++n) {
        HelpTopicInfo_t info{};
        i32 type = help->GetTopic(help, n, &info);
        if (!remote && type == HELP_TOPIC_LIMIT_FIELDS)
            type = 0;
        out << "  " << type << " L" << info.level << " " << info.title << ": "
            << kvtest::PipeText(help->pipe) << "\n";
    }
    const u32 keywords = help->CountKeywords(help);
    out << keywords << " keywords\n";
    for (u32 k = 0; k < keywords; ++k) {
        HelpKeywordInfo_t info{};
        out << "  " << help->GetKeyword(help, k, &info) << " " << info.text << " #" << info.index
            << ":";
        for (u32 i = 0; i < info.topicCount; ++i)
            out << " " << help->KeywordTopic(help, static_cast<i32>(k), static_cast<i32>(i));
        out << "\n";
    }
    out << "lookup " << help->LookupKeyword(help, "searching", nullptr) << "\n";
    const i32 title = help->OpenTitleScreen(help, HELP_TITLE_TTI | HELP_TITLE_MAC);
    out << "title " << title << ": " << (title != 0 ? kvtest::PipeText(help->pipe) : "") << "\n";
    help->DeActivate(help);
    return out.str();
}

TEST_F(ServedHelpTest, HelpTopicsKeywordsAndTitlesReadTheSame) {
    for (const char* code : {"GENH", "PCHX", "MACX"}) {
        VirtualDatabase_t *local = nullptr, *remote = nullptr;
        ASSERT_TRUE(OpenBoth(code, &local, &remote)) << code << ": " << LastErrorMsg();
        for (u32 mode : {HELP_MODE_GENERAL, HELP_MODE_PC, HELP_MODE_MAC,
                         HELP_MODE_GENERAL | HELP_MODE_MAC, 7u}) {
            const std::string here = HelpSeen(local, mode, false);
            EXPECT_EQ(HelpSeen(remote, mode, true), here) << code << " mode " << mode;
            CloseRemote(remote);
            remote = OpenRemote(code);
            ASSERT_NE(remote, nullptr);
        }
    }
    // The guides' topics and keywords came with their texts.
    VirtualDatabase_t* general = OpenRemote("GENH");
    ASSERT_NE(general, nullptr);
    const std::string seen = HelpSeen(general, HELP_MODE_GENERAL, true);
    EXPECT_NE(seen.find("5 L0 Searching: how to search"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Searching #1: 3 1"), std::string::npos) << seen;
}

// A graphic's type and bytes. A server below level 10 tells only whether
// a graphic is a TIFF image (type 1): other types read 0 on the remote road.
std::string GraphicSeen(VirtualDatabase_t* db, const char* reference, bool remote) {
    GraphicsProviderObject_t* provider = db->graphics;
    provider->Activate(provider);
    GraphicOpenResult_t out{};
    std::string seen;
    if (provider->Open(provider, "x", reference, 0, &out) != 1) {
        ClearError();
        seen = "does not open";
    } else {
        auto* file = static_cast<VXFILE_T*>(out.file);
        std::string bytes;
        if (file->Open(file)) {
            bytes.resize(file->Size(file));
            bytes.resize(file->Read(file, bytes.data(), 0, static_cast<u32>(bytes.size()), 0));
            file->Close(file);
        }
        file->Destroy(file);
        mmFree(out.file);
        const i32 type = !remote && out.type != 1 ? 0 : out.type;
        seen = "type " + std::to_string(type) + ", " + std::to_string(bytes.size()) +
               " bytes: " + bytes;
    }
    provider->DeActivate(provider);
    return seen;
}

TEST_F(ServedHelpTest, GraphicsReadTheSame) {
    VirtualDatabase_t *local = nullptr, *remote = nullptr;
    ASSERT_TRUE(OpenBoth("GENH", &local, &remote)) << LastErrorMsg();
    EXPECT_EQ(ConfigGetNumericValue(remote->config, CFG_BANG13_GRAPHICS, 0), 1);
    for (const char* reference : {"0", "1", "2"})
        EXPECT_EQ(GraphicSeen(remote, reference, true), GraphicSeen(local, reference, false))
            << reference;
    EXPECT_NE(GraphicSeen(remote, "0", true).find("type 1, "), std::string::npos);
    // A database without graphics does not advertise them.
    ASSERT_TRUE(OpenBoth("PCHX", &local, &remote)) << LastErrorMsg();
    EXPECT_EQ(ConfigGetNumericValue(remote->config, CFG_BANG13_GRAPHICS, 0), 0);
}

}  // namespace netserve_test
