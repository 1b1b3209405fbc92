// The local database end to end over volumes written by the volume builder:
// a scanned entry opens, its dictionary finds HEART, the record extractor
// reads every record's fields cooked with the hits lit; provider fields,
// the shared record cache, hotlinks, the metadata helper, the database
// operations and creation failures.
#include "core/localdb/localdb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/metahelp.h"
#include "core/dbfiles/rehandle.h"
#include "core/dfapi/dfapi.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localre.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/localse.h"
#include "core/search/rebase.h"
#include "core/search/searchcache.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/volbuild.h"

namespace localdb_test {

namespace fs = std::filesystem;
using volbuild::MiniOptions;

// A string rather than a character, so that it can start a concatenation, and apart from the
// letters after it so that none is taken into the hex escape.
const std::string kEsc(1, '\x1B');

using kvtest::HitMarked;
using kvtest::PipeText;

// The helpers turn a record into plain strings, so a test can compare its fields, their order and
// the lit hits at once. They assert with EXPECT, so a failed step is reported and the test goes
// on.
class LocalDbTest : public kvtest::VolumeTest {
  protected:
    // Reads the record the dictionary's n-th posting of the term names: each
    // instance as "NAME=text", hits as [..].
    std::vector<std::string> ReadTermRecord(VirtualDatabase_t* db, const char* term, u32 n,
                                            u32* record = nullptr) {
        std::vector<std::string> fields;
        DCObject_t* dc = db->dictionary;
        RecordExtractorObject_t* re = db->extractor;
        // The extractor is activated before the dictionary positions it and stays active until the
        // fields are read, because its current record lasts only that long. An empty field list
        // asks for the record's own fields without provider fields.
        re->Activate(re);
        re->SetFieldList(re, "");
        re->SetMarkupLevel(re, COOK_HITS);
        dc->Activate(dc);
        dc->Locate(dc, term);
        DictWord_t word{};
        // The word is read back to make sure that Locate stopped on the term itself and not on
        // another entry.
        dc->GetWord(dc, &word);
        EXPECT_STREQ(word.term, term);
        // n counts postings from 0 and is not a record number: posting 1 of HEART in MINI is
        // record 3, because record 2 lacks the word. The dictionary can be deactivated afterwards,
        // since the position is now held by the extractor.
        EXPECT_EQ(dc->PositionRE(dc, n), 1);
        dc->DeActivate(dc);
        RERecord_t current;
        re->GetRERecord(re, &current, nullptr);
        if (record)
            *record = current.recordNumber;
        fields = ReadFields(re);
        re->DeActivate(re);
        return fields;
    }
    // Reads whatever record the extractor stands on, so it serves positions set through the
    // dictionary and by record number alike. The caller keeps the extractor active.
    static std::vector<std::string> ReadFields(RecordExtractorObject_t* re) {
        std::vector<std::string> fields;
        const u32 count = re->CountFields(re);
        for (u32 i = 0; i < count; ++i) {
            // Skipto selects the instance and recordPipe then delivers its text. One pipe serves
            // the instances in turn, so the text has to be read before the next Skipto.
            FieldInfo_t* f = re->Skipto(re, i);
            if (!f)
                continue;
            fields.push_back(std::string(f->shortName) + "=" + HitMarked(PipeText(re->recordPipe)));
        }
        return fields;
    }
};

// The separator stands only between entries: {"TI=liver", "AB=x"} gives "TI=liver | AB=x", and an
// empty list gives an empty string. A missing or extra field thus changes the whole string.
std::string Joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v)
        out += (out.empty() ? "" : " | ") + s;
    return out;
}

// HEART through the dictionary, then its first record cooked with hits lit,
// in every layout and directory kind the builder writes.
TEST_F(LocalDbTest, HeartReadsLitInEveryForm) {
    // The options are filled by position, so a case that changes only the directory kind still has
    // to spell out the four options before it.
    struct Case {
        const char* name;
        MiniOptions opt;
    } cases[] = {
        {"vxci plain dir", {}},
        {"old layout", {volbuild::InvertedLayout::kOld}},
        {"compressed", {volbuild::InvertedLayout::kVxci, volbuild::RecordTextForm::kCompressed}},
        {"old feature file",
         {volbuild::InvertedLayout::kOld, volbuild::RecordTextForm::kPlain,
          volbuild::FeatureForm::kOld}},
        {"disc.vff",
         {volbuild::InvertedLayout::kVxci, volbuild::RecordTextForm::kPlain,
          volbuild::FeatureForm::kNew, volbuild::TextMarkup::kPreI4,
          volbuild::DirectoryKind::kDiscVff}},
        {"disc.dbl named dir",
         {volbuild::InvertedLayout::kVxci, volbuild::RecordTextForm::kPlain,
          volbuild::FeatureForm::kNew, volbuild::TextMarkup::kPreI4,
          volbuild::DirectoryKind::kNamedDir}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each form is built under a numbered volume name and then renamed to MINI1, so the
        // database is opened from the same place in each round. In the first round both names are
        // MINI1 and the rename changes nothing.
        const std::string volume = "MINI" + std::to_string(++k);
        BuildMini(c.opt, volume);
        // The list from the round before was made for a volume that is now deleted. Its databases
        // are closed first, then the list is destroyed, its block freed and the pointer cleared so
        // that nothing uses the old one.
        if (list_) {
            CloseAll();
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
        fs::rename(Volume(volume), Volume("MINI1"));
        VirtualDatabase_t* db = Open("MINI");
        ASSERT_NE(db, nullptr) << LastErrorMsg();
        db->Activate(db);
        u32 record = 0;
        EXPECT_EQ(Joined(ReadTermRecord(db, "HEART", 0, &record)),
                  "TI=[heart] lung | AB=lung cancer risk. the [heart]");
        EXPECT_EQ(record, 1u);
        // Posting 1 of HEART and posting 0 of LIVER are the same record, which shows that the lit
        // words follow the term looked up and not the record.
        EXPECT_EQ(Joined(ReadTermRecord(db, "HEART", 1)), "TI=liver | AB=[heart] and liver");
        EXPECT_EQ(Joined(ReadTermRecord(db, "LIVER", 0)), "TI=[liver] | AB=heart and [liver]");
        db->DeActivate(db);
        Close(db);
        // The volume has to go before the next round, whose own volume is renamed to the same
        // path.
        fs::remove_all(Volume("MINI1"));
        EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    }
}

// Every record of MINI, positioned by number, with nothing lit.
TEST_F(LocalDbTest, EveryRecordReadsInFieldOrder) {
    BuildMini({});
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);
    re->SetFieldList(re, "AB TI");
    const char* expected[] = {
        // Instances come in the field table's order, whatever the list's.
        "TI=heart lung | AB=lung cancer risk. the heart",
        "TI=lung cancer",
        "TI=liver | AB=heart and liver",
        "TI=cancer of lung",
        "AB=lung disease. heart",
        "TI=heart",
    };
    for (u32 r = 1; r <= 6; ++r) {
        RERecord_t rec;
        // The record is initialised before its number is set, so it carries no hits from elsewhere
        // and the expected texts have no brackets.
        RERecordInit(&rec);
        rec.recordNumber = r;
        re->PositionRE(re, &rec);
        EXPECT_EQ(Joined(ReadFields(re)), expected[r - 1]) << r;
    }
    // Skipto(-1) selects the last index; Skipto(count) selects nothing.
    const u32 count = re->CountFields(re);
    // The extractor still stands on record 6, which has only a title. Index 0 is therefore the
    // last one, and index 1 is already past the end.
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(re->Skipto(re, 0xFFFFFFFF)->shortName, "TI");
    EXPECT_EQ(re->Skipto(re, count), nullptr);
    re->DeActivate(re);
    db->DeActivate(db);
}

TEST_F(LocalDbTest, HitNavigationAndHitCounts) {
    BuildMini({});
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);               // the current record lives while the extractor is active
    // The helper activates and deactivates the extractor itself. The outer activation above keeps
    // it from dropping to zero, so the record and its hits are still there for the calls below.
    ReadTermRecord(db, "LUNG", 0);  // R1: TI (1,1,2) and AB (2,1,1)
    int index = -1;
    // The index is both input and output: the first hit field sets it to 0, the next call moves on
    // from there, and the last hit field sets it to 1. Running past the end returns null, after
    // which LastHit starts afresh.
    FieldInfo_t* f = RecordExtractorFirstHit(re, &index);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->shortName, "TI");
    EXPECT_EQ(index, 0);
    f = RecordExtractorNextHit(re, &index);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->shortName, "AB");
    EXPECT_EQ(RecordExtractorNextHit(re, &index), nullptr);
    f = RecordExtractorLastHit(re, &index);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(RecordExtractorPreviousHit(re, &index)->shortName, "TI");

    RERecord_t out;
    // The two "*#" forms return no handle and answer through hitCount alone. The record has one
    // LUNG hit in the title and one in the abstract, so "*#1:2" counts 2 and "*#2" counts 1.
    EXPECT_EQ(re->GetRERecord(re, &out, "*#1:2"), nullptr);
    EXPECT_EQ(out.hitCount, 2u);
    EXPECT_EQ(re->GetRERecord(re, &out, "*#2"), nullptr);
    EXPECT_EQ(out.hitCount, 1u);
    // A field name narrows the answer to that field, here one of the two hits. The returned block
    // belongs to the caller and is freed; "*A" below counts both hits again.
    mmHandle hits = re->GetRERecord(re, &out, "AB");
    ASSERT_NE(hits, nullptr);
    EXPECT_EQ(out.hitCount, 1u);
    mmFree(hits);
    hits = re->GetRERecord(re, &out, "*A");
    EXPECT_EQ(out.hitCount, 2u);
    mmFree(hits);
    re->DeActivate(re);
    db->DeActivate(db);
}

// A database destroyed while it and its components are still active (its
// holder gave up in the middle of a read): every component goes without
// reaching one already freed, nothing is left behind, and the entry opens
// and reads again.
TEST_F(LocalDbTest, DestroyedWhileItsComponentsAreActive) {
    BuildMini({});
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    // From here on nothing is deactivated: the database, an extractor holding a record, a
    // dictionary standing on a word and the field table are all in use when Close comes. The
    // component pointers must not be used after it.
    db->Activate(db);
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);
    ReadTermRecord(db, "LUNG", 0);
    DCObject_t* dc = db->dictionary;
    dc->Activate(dc);
    dc->Locate(dc, "HEART");
    FieldTableObject_t* fields = db->fieldTable;
    fields->Activate(fields);
    Close(db);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();

    // The second open shows that the first database left no state behind that would block the
    // volume or spoil the hits.
    db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    EXPECT_EQ(Joined(ReadTermRecord(db, "HEART", 0)),
              "TI=[heart] lung | AB=lung cancer risk. the [heart]");
    db->DeActivate(db);
}

TEST_F(LocalDbTest, TwoDatabasesNeverShareCachedText) {
    BuildMini({});
    volbuild::DatabaseSpec other = volbuild::MiniSpec({});
    other.code = "MINB";
    // Only record 1 differs from MINI, and it is the record read from both databases. Text cached
    // by record number alone would give one database the other's title.
    other.records[0].values = {{"TI", "kidney stone"}, {"AB", "lung"}};
    BuildSpec(other, "MINB1");
    VirtualDatabase_t* a = Open("MINI");
    VirtualDatabase_t* b = Open("MINB");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Taking the databases in turn twice makes the later reads run after both have had the chance
    // to cache their record 1.
    for (VirtualDatabase_t* db : {a, b, a, b}) {
        db->Activate(db);
        RecordExtractorObject_t* re = db->extractor;
        re->Activate(re);
        re->SetFieldList(re, "TI");
        RERecord_t rec;
        RERecordInit(&rec);
        rec.recordNumber = 1;
        re->PositionRE(re, &rec);
        EXPECT_EQ(Joined(ReadFields(re)), db == a ? "TI=heart lung" : "TI=kidney stone");
        re->DeActivate(re);
        db->DeActivate(db);
    }
    EXPECT_GE(LocalRECacheEntryCountForTests(), 2u);
}

TEST_F(LocalDbTest, ProviderFieldsFromTorva) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec({});
    // RN is a field made up by the provider: %n becomes the record number and %c the database
    // code, so record 2 reads "Record 2 of MINI".
    spec.settings = {{"TORVA.FIELDS", "RN:TI"}, {"TORVA.VALUE.RN", "Record %n of %c"}};
    BuildSpec(spec, "MINI1");
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    // The provider is open as soon as the database is, before the first Activate.
    EXPECT_EQ(DFOpenProviderCount(), 1u);
    db->Activate(db);
    EXPECT_STREQ(ConfigGetStringValue(db->config, "CORE.ADDF.DFAPI.PROVIDERS", ""), "TORVA");
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);
    re->SetFieldList(re, "TI RN");
    RERecord_t rec;
    RERecordInit(&rec);
    rec.recordNumber = 2;
    re->PositionRE(re, &rec);
    EXPECT_EQ(Joined(ReadFields(re)), "TI=lung cancer | RN=Record 2 of MINI");
    // An empty list leaves provider fields out.
    re->SetFieldList(re, "");
    // The record was not positioned again, so the changed field list takes effect on the record
    // already current.
    EXPECT_EQ(Joined(ReadFields(re)), "TI=lung cancer");
    re->DeActivate(re);
    db->DeActivate(db);
    Close(db);
    EXPECT_EQ(DFOpenProviderCount(), 0u);  // closed with the database
}

TEST_F(LocalDbTest, TableOfContentsSkipsProviders) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec({});
    // The same TORVA.FIELDS setting opens a provider in the test before; only the table of
    // contents entry makes the count stay at 0 here.
    spec.settings = {{"TORVA.FIELDS", "RN:TI"}, {CFG_40_TOC, "1"}};
    BuildSpec(spec, "MINI1");
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    EXPECT_EQ(DFOpenProviderCount(), 0u);
    EXPECT_EQ(LocalDatabaseProviderContext(), 0u);
}

TEST_F(LocalDbTest, MissingFeatureFileGivesNull) {
    BuildMini({});
    // The feature file is removed before the list is started, so the entry is still found but the
    // database cannot be built from it.
    fs::remove(Volume("MINI1") / "MINI.DFF");
    StartList();
    list_->Activate(list_);
    const i32 index = list_->Locate(list_, "MINI");
    ASSERT_GE(index, 0);
    // Locate gives a negative index for an unknown code, so it is checked before the cast to u32.
    // The configuration comes from the list, so the test activates and deactivates it but does not
    // free it.
    ConfigObject_t* config = list_->GetInfo(list_, static_cast<u32>(index));
    ConfigActivate(config);
    // The build is called directly rather than through Open, so that both the null result and the
    // error it leaves can be seen.
    EXPECT_EQ(LocalDatabaseBuild(config), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ConfigDeActivate(config);
    list_->DeActivate(list_);
    // The error is expected, so it is cleared rather than left for later checks.
    ClearError();
}

TEST_F(LocalDbTest, OperationsAndTheMetadataHelper) {
    BuildMini({});
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    EXPECT_EQ(db->type, VDB_TYPE_LOCAL);
    EXPECT_EQ(db->GetMember(db, 0), db);
    EXPECT_EQ(db->GetMember(db, 1), nullptr);
    EXPECT_EQ(db->CountMembers(db), 1u);
    // Codes are compared with regard to case: "MINI" matches with 0, while "mini" gives -1.
    EXPECT_EQ(db->CompareCode(db, "MINI"), 0);
    EXPECT_EQ(db->CompareCode(db, "mini"), -1);
    EXPECT_EQ(db->VolumesPresent(db), 1);
    EXPECT_NE(db->thesaurus, nullptr);
    EXPECT_NE(db->toc, nullptr);
    EXPECT_NE(db->graphics, nullptr);
    ASSERT_NE(db->metadataHelper, nullptr);
    int out = 0;
    // The answer comes back through out, which starts at 0 so that the 1 must have been written by
    // the call. The return value is -1 even so.
    EXPECT_EQ(db->metadataHelper->ops[METAHELP_SLOT_QUERY](db->metadataHelper, nullptr, &out), -1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(ConfigGetNumericValue(db->config, CFG_BANG14_ENGINE_EXTRACTOR, 0), 1);
    // OpenFile hands over a file object that still has to be opened. The caller owns it and closes
    // it, destroys it and frees its block, in that order.
    mmHandle file = db->OpenFile(db, 0, CFG_21_RECORD_TEXT);
    ASSERT_NE(file, nullptr);
    auto* vx = static_cast<VXFILE_T*>(file);
    EXPECT_EQ(vx->Open(vx), 1);
    vx->Close(vx);
    vx->Destroy(vx);
    mmFree(file);
    EXPECT_EQ(db->OpenFile(db, 0, ":99"), nullptr);
    // A second, independent database over the same files.
    VirtualDatabase_t* again = db->Reopen(db);
    ASSERT_NE(again, nullptr);
    // The second database joins the fixture's open ones, so it is closed with them and not by this
    // test.
    open_.push_back(again);
    db->DeActivate(db);
}

TEST_F(LocalDbTest, HotlinksFollowSearchesAndLiterals) {
    BuildMini({});
    VirtualDatabase_t* db = Open("MINI");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);
    // Builds a link with one item and no covered text. The inner length counts the text and the
    // outer one the finished item: LIVER becomes SEARCH(5,LIVER), 15 characters, after X15 and a
    // comma.
    auto action = [](char type, const std::string& keyword, const std::string& text) {
        const std::string item = keyword + std::to_string(text.size()) + "," + text + ")";
        return kEsc + "\xF0" + kEsc + "L" + kEsc + "DMINI" + kEsc + type +
               std::to_string(item.size()) + "," + item + kEsc + "l" + kEsc + "\xFF";
    };
    std::string h = action('X', "SEARCH(", "LIVER");
    // A search link moves the extractor to a record it finds. LIVER occurs only in record 3, which
    // is then the current record.
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_POSITIONED);
    RERecord_t now;
    re->GetRERecord(re, &now, nullptr);
    EXPECT_EQ(now.recordNumber, 3u);

    h = action('Y', "LITERAL(", "see also");
    // A literal link loads its text into the record pipe, so it is read from there without a
    // Skipto.
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_LOADED);
    EXPECT_EQ(PipeText(re->recordPipe), "see also");

    h = action('X', "SEARCH(", "NOSUCHWORD");
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_FAILED);
    EXPECT_EQ(LastErrorCode(), RE_ERR_NOTHING_FOUND);
    ClearError();
    h = action('X', "BOS(", "KEY");  // the link index of MINI is empty
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_FAILED);
    EXPECT_EQ(LastErrorCode(), RE_ERR_LINK_NOT_FOUND);
    ClearError();
    h = action('X', "BOS(", "#0");  // MINI has no graphics
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_FAILED);
    // The same kind of item was loaded under Y above, so the type code has a say in whether a
    // literal can be followed.
    h = action('Z', "LITERAL(", "x");
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_FAILED);
    // A SHOW item names nothing to search for or load, so on its own it makes the link a bad one.
    h = action('X', "SHOW(", "x");
    EXPECT_EQ(re->FollowHotlink(re, h.data(), static_cast<u32>(h.size())), RE_HOTLINK_FAILED);
    EXPECT_EQ(LastErrorCode(), RE_ERR_BAD_HOTLINK);
    ClearError();
    re->DeActivate(re);
    db->DeActivate(db);
}

}  // namespace localdb_test
