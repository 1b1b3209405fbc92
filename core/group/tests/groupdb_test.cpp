// Group databases end to end: the MGRP volume's group entry opened through
// the list as a group of MINA and MINB (MINI's six records each; MINB in the
// old layout with THE indexed), counted, positioned, read, browsed.
#include "core/group/groupdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/stopwords.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/vxfile.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/volbuild.h"

namespace {

using kvtest::HitMarked;
using kvtest::PipeText;

// Opens a group entry from a volume built for the test and follows real searches through it: a
// statement is parsed to its engine form, counted by the group's engine, positioned by hit number
// or by code and record, and read back through the group's extractor. Engine, dictionary and
// extractor share the current record, so what a test reads depends on the last positioning call. A
// test opens the group first, and hit numbers refer to the statement counted last.
struct Current {
    std::string code;
    u32 record = 0;
};

// Owns the parsers it creates and the activations it takes on the group. The group itself is only
// deactivated here, not destroyed.
class GroupDbTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        // Written after the base set-up and before a test opens the group, since opening goes
        // through the finished volume.
        volbuild::BuildGroupVolume(Volume("MGRP1").string());
    }
    void TearDown() override {
        // Parsers go first, while the database they were made over is still active.
        for (UIParserObject_t* p : parsers_) {
            FindParserDestroy(p);
            mmFree(p);
        }
        // Null when a test never opened the group. Otherwise the components are let go before the
        // group that holds them.
        if (group_) {
            se_->DeActivate(se_);
            re_->DeActivate(re_);
            group_->DeActivate(group_);
        }
        VolumeTest::TearDown();
    }

    // Has to be the first call of a test. The engine and extractor are fetched only after Activate
    // has succeeded.
    void OpenGroup() {
        group_ = Open("MGRP");
        ASSERT_NE(group_, nullptr) << LastErrorMsg();
        ASSERT_EQ(group_->Activate(group_), 1);
        se_ = group_->searchEngine;
        re_ = group_->extractor;
        se_->Activate(se_);
        // Held as the object layer holds it while records are shown.
        re_->Activate(re_);
    }

    // The engine form of a statement parsed over the database.
    std::string Form(VirtualDatabase_t* db, const std::string& statement, i32* error = nullptr) {
        // The parser sees the database only through this seam, so the same statement can be
        // accepted for the group and refused for one member.
        FindParserDatabase seam;
        LocalDatabaseFillParserSeam(db, &seam);
        UIParserObject_t* p = UIFindParserCreate(&seam, 0, 1);
        FindParserActivate(p);
        // Recorded before parsing, so TearDown releases the parser even when the statement is
        // refused.
        parsers_.push_back(p);
        UIParserError_t e{};
        const int ok = FindParserParse(p, statement.c_str(), &e);
        // Set to 0 on success, so a caller can tell a refusal from an empty form.
        if (error)
            *error = ok ? 0 : e.code;
        if (!ok)
            return "";
        UIParserResult_t r{};
        FindParserSkiptoElement(p, 0, &r);
        // Copied before the result's strings are freed below; a missing form becomes an empty
        // string.
        std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        return form;
    }

    // Leaves the statement set in the group's engine, so a later PositionRE without a code counts
    // through its hits.
    u32 Count(const std::string& statement) {
        se_->SetSearch(se_, Form(group_, statement).c_str());
        HitCount_t c{};
        EXPECT_EQ(se_->CountHits(se_, &c, 1, 0), 1) << statement;
        return c.records;
    }

    // Tells which member and record the extractor now stands on. The code is copied into a string
    // before the record is released.
    Current Positioned() {
        RERecord_t rec;
        RERecordInit(&rec);
        re_->GetRERecord(re_, &rec, nullptr);
        Current c{rec.databaseCode, rec.recordNumber};
        RERecordRelease(&rec);
        return c;
    }

    // Lists the current record's fields as NAME=text, with hits in brackets. A record must be
    // positioned first. Each Skipto turns the shared pipe to one field, so the text is read before
    // the next call; a field that yields null is left out.
    std::vector<std::string> Fields() {
        re_->SetFieldList(re_, "");
        re_->SetMarkupLevel(re_, COOK_HITS);
        std::vector<std::string> out;
        for (u32 i = 0; i < re_->CountFields(re_); ++i)
            if (FieldInfo_t* f = re_->Skipto(re_, i))
                out.push_back(std::string(f->shortName) + "=" +
                              HitMarked(PipeText(re_->recordPipe)));
        return out;
    }

    VirtualDatabase_t* group_ = nullptr;
    SearchEngineObject_t* se_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    std::vector<UIParserObject_t*> parsers_;
};

TEST_F(GroupDbTest, TheListOpensTheEntryAsOneDatabaseOverItsMembers) {
    OpenGroup();
    // Presented as one local database; the members are still there.
    EXPECT_EQ(group_->type, VDB_TYPE_LOCAL);
    EXPECT_EQ(group_->CountMembers(group_), 1u);
    // The count above says one because the entry is presented as a single database; this call
    // looks behind that and finds both members.
    ASSERT_EQ(GroupDatabaseGetMemberCount(group_), 2u);
    EXPECT_EQ(group_->GetMember(group_, 0)->CompareCode(group_->GetMember(group_, 0), "MINA"), 0);
    EXPECT_EQ(group_->GetMember(group_, 1)->CompareCode(group_->GetMember(group_, 1), "MINB"), 0);
    EXPECT_EQ(group_->GetMember(group_, 2), nullptr);
    EXPECT_EQ(group_->CompareCode(group_, "MGRP"), 0);  // its own code
    EXPECT_EQ(group_->CompareCode(group_, "MINB"), 1);
    EXPECT_EQ(group_->CompareCode(group_, "NONE"), -1);
    EXPECT_EQ(group_->VolumesPresent(group_), 1);
    ConfigObject_t* info = group_->config;
    ConfigActivate(info);
    EXPECT_STREQ(ConfigGetStringValue(info, CFG_L03_TITLE, ""), "Both minis");
    EXPECT_STREQ(ConfigGetStringValue(info, CFG_L02_MEMBER_CODES, ""), "MINA MINB");
    EXPECT_STREQ(ConfigGetStringValue(info, CFG_C00_ALL, ""), "PC-437");
    EXPECT_EQ(ConfigGetNumericValue(info, CFG_D101_MIXED_CHARSETS, 0), 0);
    ConfigDeActivate(info);
    // A file code no member owns.
    EXPECT_EQ(group_->OpenFile(group_, "NONE", CFG_21_RECORD_TEXT), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_NO_MEMBER);
    ClearError();
    // The member's file comes back unopened and belongs to the caller, who opens, closes, destroys
    // and frees it.
    mmHandle file = group_->OpenFile(group_, "MINB", CFG_21_RECORD_TEXT);
    ASSERT_NE(file, nullptr);
    auto* vx = static_cast<VXFILE_T*>(file);
    EXPECT_EQ(vx->Open(vx), 1);
    vx->Close(vx);
    vx->Destroy(vx);
    mmFree(file);
}

TEST_F(GroupDbTest, HitsRunMemberAfterMember) {
    OpenGroup();
    EXPECT_EQ(Count("heart"), 8u);
    EXPECT_EQ(Count("lung cancer"), 4u);
    // Counted again after another statement, so the counts kept for "lung cancer" must not be
    // used, and hit numbers refer to "heart" again.
    EXPECT_EQ(Count("heart"), 8u);
    // MINI's heart records are 1, 3, 5, 6: MINA hits 0-3, MINB 4-7.
    struct Case {
        u32 hit;
        const char* code;
        u32 record;
    } cases[] = {{0, "MINA", 1}, {3, "MINA", 6}, {4, "MINB", 1}, {5, "MINB", 3}, {7, "MINB", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hit);
        ASSERT_EQ(se_->PositionRE(se_, nullptr, c.hit), 1);
        const Current at = Positioned();
        EXPECT_EQ(at.code, c.code);
        EXPECT_EQ(at.record, c.record);
    }
    // Eight hits are numbered 0 to 7, so 8 is refused.
    EXPECT_EQ(se_->PositionRE(se_, nullptr, 8), 0);
    // Group hit 5 is MINB's R3, read through the group's extractor, heart lit.
    ASSERT_EQ(se_->PositionRE(se_, nullptr, 5), 1);
    const std::vector<std::string> fields = Fields();
    // The group hit turns into hit 5 - 4 = 1 of MINB, its second heart record.
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "TI=liver");
    EXPECT_EQ(fields[1], "AB=[heart] and liver");
    // With a code: the member's own record.
    ASSERT_EQ(se_->PositionRE(se_, "MINB", 5), 1);
    // Record 5, not hit 5, which was record 3 above: with a code the number is the member's own
    // record number.
    EXPECT_EQ(Positioned().record, 5u);
    EXPECT_EQ(Positioned().code, "MINB");
    int exact = -1;
    // Record 5 is the third heart record of MINB, local hit 2, and MINA's four hits come before
    // it: 4 + 2 = 6.
    EXPECT_EQ(se_->GetRelative(se_, "MINB", 5, &exact), 6);
    EXPECT_EQ(exact, 1);
    // Record 4 has no heart. The answer is the hit before it, record 3 at index 1, and exact
    // becomes 0.
    EXPECT_EQ(se_->GetRelative(se_, "MINA", 4, &exact), 1);
    EXPECT_EQ(exact, 0);
    // Record numbers mean something only within a member, so without a code there is no position
    // to give.
    EXPECT_EQ(se_->GetRelative(se_, nullptr, 4, &exact), -1);
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(se_->GetRelative(se_, "NONE", 4, &exact), -1);
    EXPECT_EQ(se_->PositionRE(se_, "NONE", 1), 0);
}

TEST_F(GroupDbTest, TheSameStatementKeepsItsCountsAndReadsBackCut) {
    OpenGroup();
    const std::string form = Form(group_, "heart");
    se_->SetSearch(se_, form.c_str());
    HitCount_t c{};
    ASSERT_EQ(se_->CountHits(se_, &c, 1, 0), 1);
    EXPECT_EQ(c.records, 8u);
    se_->SetSearch(se_, form.c_str());
    // Answered from the kept member counts, even with flag 0.
    HitCount_t again{};
    EXPECT_EQ(se_->CountHits(se_, &again, 0, 0), 1);
    EXPECT_EQ(again.records, 8u);
    EXPECT_EQ(again.occurrences, c.occurrences);
    // Five bytes hold four characters of the form and the terminating zero.
    char small[5] = "xxxx";
    se_->GetSearch(se_, small, sizeof small);
    EXPECT_EQ(std::string(small), form.substr(0, 4));
    // With size 0 not even a terminator may be written, so the byte must survive.
    char none[1] = {'z'};
    se_->GetSearch(se_, none, 0);
    EXPECT_EQ(none[0], 'z');
}

// THE is a stopword of MINA only: not a group stopword, so the parser takes
// it, and each member runs the statement its own way.
TEST_F(GroupDbTest, StopwordsAreThoseOfEveryMember) {
    OpenGroup();
    StndBtreeObject_t* sw = group_->stopwords;
    sw->Activate(sw);
    BtreeEntry_t e{};
    // A word must be a stopword in both members to be one here; MINB indexes THE, so it is not
    // found.
    EXPECT_EQ(sw->Lookup(sw, "THE", 3, nullptr, &e), 0);
    EXPECT_EQ(sw->Lookup(sw, "AND", 3, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "AND");
    ASSERT_EQ(sw->Next(sw, &e), 1);  // walks on from the looked-up key
    EXPECT_STREQ(e.key, "OF");
    EXPECT_EQ(sw->Next(sw, &e), 0);
    EXPECT_EQ(sw->CountKeys(sw, 0), 2);
    ASSERT_EQ(sw->First(sw, &e), 1);
    EXPECT_STREQ(e.key, "AND");
    sw->DeActivate(sw);

    // MINA drops THE as a stopword and finds its four heart records; MINB searches for both words
    // and finds one.
    EXPECT_EQ(Count("the AND heart"), 5u);  // 4 in MINA, 1 in MINB
    i32 error = 0;
    // Over MINA alone the parser refuses the same statement, which shows that the group's own
    // stopword list made the difference.
    EXPECT_EQ(Form(group_->GetMember(group_, 0), "the AND heart", &error), "");
    EXPECT_EQ(error, FP_ERR_STOPWORDS);
}

TEST_F(GroupDbTest, FieldsAreTheUnionOfTheMembersFields) {
    OpenGroup();
    FieldTableObject_t* ft = group_->fieldTable;
    ft->Activate(ft);
    // Both members have TI and AB. Fields of the same name are merged, so there are two and not
    // four.
    ASSERT_EQ(ft->Lookup(ft, nullptr, 0), 2u);
    const FieldInfo_t* ti = ft->Skipto(ft, 0);
    ASSERT_NE(ti, nullptr);
    EXPECT_STREQ(ti->shortName, "TI");
    EXPECT_EQ(ti->position, 1u);
    // The index names the first member that has the field, MINA for both fields here.
    EXPECT_EQ(ti->memberIndex, 0u);
    const FieldInfo_t* ab = ft->Skipto(ft, 1);
    ASSERT_NE(ab, nullptr);
    EXPECT_STREQ(ab->shortName, "AB");
    EXPECT_EQ(ab->position, 2u);
    EXPECT_EQ(ab->memberIndex, 0u);
    EXPECT_EQ(ft->groupDatabase, group_);
    // No member describes the field: the pipe reads nothing.
    char buffer[8];
    ASSERT_NE(ft->pipe, nullptr);
    EXPECT_EQ(ft->pipe->Read(ft->pipe, 0, buffer, sizeof buffer), 0u);
    ft->DeActivate(ft);
}

TEST_F(GroupDbTest, TheDictionaryMergesTheMembersIndexes) {
    OpenGroup();
    DCObject_t* dc = group_->dictionary;
    dc->Activate(dc);
    dc->Locate(dc, "HEART");
    DictWord_t w{};
    ASSERT_EQ(dc->GetWord(dc, &w), DC_STATUS_OK);
    EXPECT_STREQ(w.term, "HEART");
    // Four records from each member, added up under one word.
    EXPECT_EQ(w.records, 8u);
    // 5 - 4 = 1 in MINB. The call moves the group's extractor, which Positioned then reads.
    ASSERT_EQ(dc->PositionRE(dc, 5), 1);  // MINB's second heart record
    EXPECT_EQ(Positioned().code, "MINB");
    EXPECT_EQ(Positioned().record, 3u);
    dc->Locate(dc, "THE");
    ASSERT_EQ(dc->GetWord(dc, &w), DC_STATUS_OK);
    EXPECT_STREQ(w.term, "THE");
    EXPECT_EQ(w.records, 1u);  // MINB alone indexes it
    // MINA adds no records for this word, so number 0 already falls in MINB.
    ASSERT_EQ(dc->PositionRE(dc, 0), 1);
    EXPECT_EQ(Positioned().code, "MINB");
    EXPECT_EQ(Positioned().record, 1u);
    dc->DeActivate(dc);
}

}  // namespace
