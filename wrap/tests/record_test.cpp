// Record glues, records and record arrays over builder databases: glues
// at positions, absolute glues, shared extractors, cached and held arrays,
// identification keys and comparisons.
#include "wrap/record.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "wrap/recordarray.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace record_test {

// Counts the extractor's positionings of the database it is put in front of.
int positionings = 0;
// Must hold the extractor's own function before CountingPosition is installed, because the wrapper
// calls through it without a null check.
int (*real_position)(RecordExtractorObject_t*, const RERecord_t*) = nullptr;
int CountingPosition(RecordExtractorObject_t* re, const RERecord_t* record) {
    ++positionings;
    return real_position(re, record);
}

// Opens one database per test. Derived fixtures choose other volumes and another code by
// overriding BuildVolumes and Code. Both are called from SetUp, not from a constructor, so the
// overrides are reached.
class RecordTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        // The volumes are built before the list starts and the database is opened by its code from
        // that list.
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB(Code());
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        // The database goes before the base class takes its surroundings down. After a failed
        // SetUp the pointer is null, and deleting it does nothing.
        delete db_;
        WrapDbTest::TearDown();
    }
    virtual void BuildVolumes() { BuildMini(); }
    virtual const char* Code() { return "MINI"; }
    RecordExtractorObject_t* Extractor() { return db_->GetCoreObject()->extractor; }

    core_Database* db_ = nullptr;
};

TEST_F(RecordTest, AbsoluteGlues) {
    core_RecordGlueAbsolute none(db_, core_RecordGlue::kNoRecord, prString());
    EXPECT_EQ(none.IsFilled(), 0);
    // For an absolute glue the position is the record number itself. SetPosition answers a glue
    // for that position, which may be the same object or a new one belonging to the caller.
    core_RecordGlue* seven = none.SetPosition(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->IsFilled(), 1);
    EXPECT_EQ(seven->GetAbsRecordNumber(), 7ul);
    EXPECT_STREQ(seven->GetDatabaseId(), "MINI");
    // Only a separate glue may be deleted; `none` lives on the stack.
    if (seven != &none)
        delete seven;

    core_RecordGlueAbsolute three(db_, 3, prString());
    EXPECT_EQ(three.SetPosition(3), &three);  // already record 3
    core_Record record(db_);
    record.SetRecord(3ul);
    record.SetFieldList(prString("TI"));
    EXPECT_EQ(record.GetRecordNumber(), 3ul);
    EXPECT_STREQ(record.Skipto(0u).GetAll().GetPtr(), "liver");
}

TEST_F(RecordTest, GluesPositionTheSharedExtractorOnlyWhenNeeded) {
    RecordExtractorObject_t* re = Extractor();
    // Save first, then replace: in the other order the counter would call itself without end.
    real_position = re->PositionRE;
    re->PositionRE = CountingPosition;
    positionings = 0;

    // Both glues work on the one extractor of db_, so positioning b takes away the record a had
    // set.
    core_RecordGlueAbsolute a(db_, 1, prString()), b(db_, 4, prString());
    EXPECT_EQ(a.PositionRE(prString()), 1);
    EXPECT_EQ(a.PositionRE(prString()), 0);  // the extractor still shows it
    EXPECT_EQ(b.PositionRE(prString()), 1);
    EXPECT_EQ(a.PositionRE(prString()), 1);  // b moved it
    a.ClearContext();
    EXPECT_EQ(a.NoContext(), 1);
    EXPECT_EQ(a.PositionRE(prString()), 1);
    // Of the five calls so far, the second found its record still in place. The other four are a,
    // b, a again after b, and a after ClearContext.
    EXPECT_EQ(positionings, 4);

    // A record of several databases ("MINI,MINO") is always positioned again.
    core_RecordGlueAbsolute group(db_, 2, prString("MINI,MINO"));
    EXPECT_EQ(group.PositionRE(prString()), 1);
    EXPECT_EQ(group.PositionRE(prString()), 1);
    // The extractor belongs to the database, so the real function goes back before other code uses
    // it.
    re->PositionRE = real_position;
}

TEST_F(RecordTest, ArraysMakeAGlueForEachPosition) {
    core_Search search(db_, prString("lung"), prString());
    ASSERT_EQ(search.CountRecords(), 4u);
    core_RecordGlue* own = search.GetGlue();
    // Positions are places in the hit list, not record numbers: lung hits records 1, 2, 4 and 5,
    // so position 3 is record 5 and position 2 is record 4.
    core_Record first(search[3]);  // a copy shares the record's glue
    core_Record second(search[2]);
    EXPECT_NE(first.GetCurrent().GetGlue(), second.GetCurrent().GetGlue());
    EXPECT_EQ(first.GetCurrent().GetGlue()->GetPosition(), 3ul);
    EXPECT_EQ(second.GetCurrent().GetGlue()->GetPosition(), 2ul);
    // Indexing gave the records glues of their own; the search's glue is the same object and still
    // stands at 0.
    EXPECT_EQ(search.GetGlue(), own);
    EXPECT_EQ(own->GetPosition(), 0ul);
    EXPECT_EQ(first.GetRecordNumber(), 5ul);
    EXPECT_EQ(second.GetRecordNumber(), 4ul);
    EXPECT_TRUE(second < first);  // same database: by record number
    core_Record again(search[2]);
    EXPECT_TRUE(again == second);

    // GetRecord("") asks for every field: the hits come with it.
    const RERecord_t& record = second.GetCurrent().GetGlue()->GetRecord("");
    EXPECT_EQ(record.recordNumber, 4u);
    EXPECT_NE(record.hits, nullptr);
    void* hits = nullptr;
    unsigned count = 0;
    // The hits come back as a memory handle that the caller must release with mmFree.
    second.GetHits(hits, count);
    EXPECT_EQ(count, 1u);
    ASSERT_NE(hits, nullptr);
    mmFree(hits);
}

TEST_F(RecordTest, TheSameDatabaseAgainWithoutAGlueMakesANewSimpleGlue) {
    core_Search search(db_, prString("heart"), prString());
    core_RecordGlue* before = search.GetGlue();
    // The qualified name calls the base class's version directly, whatever core_Search does under
    // that name. The null second argument means that no glue is supplied.
    search.core_RecordArray::SetDatabase(db_, nullptr);
    EXPECT_NE(search.GetGlue(), before);
    EXPECT_NE(dynamic_cast<core_RecordGlueSimple*>(search.GetGlue()), nullptr);
}

TEST_F(RecordTest, RecordNumbersAndDataItems) {
    prString text;
    // Numbers are padded with zeros to ten digits, so that comparing them as text gives the
    // numeric order.
    core_RecordField::NormalizeRecordNumber(text, 1234);
    EXPECT_STREQ(text.GetPtr(), "0000001234");
    core_RecordField item(db_);
    item.SetDatatype(3);
    // No record was set on this item, so its number is the largest 32-bit value, 4294967295, which
    // fills the ten digits without padding.
    EXPECT_STREQ(item.GetNormalizedRecordNumber().GetPtr(), "4294967295");
    EXPECT_EQ(item.GetHits(), 0u);
}

TEST_F(RecordTest, PercentsOfManyRecords) {
    // 50000000 * 100 is 5000000000, more than the 4294967295 that 32 bits hold. The result, 83.3,
    // is cut to 83.
    EXPECT_EQ(core_HeldRecords::Percent(50000000, 60000000), 83u);  // past 32 bits
    // A total of 0 answers 0 instead of dividing by it.
    EXPECT_EQ(core_HeldRecords::Percent(3, 0), 0u);
    EXPECT_EQ(core_HeldRecords::Percent(10, 10), 100u);
}

TEST_F(RecordTest, ADatabaseIdThatDoesNotFitIsNotCopied) {
    const prString longId("ABCDEFGHIJKLMNOPQRSTUVWXYZ,ANOTHER");
    core_RecordGlueAbsolute glue(db_, 3, longId);
    const RERecord_t& record = glue.GetRecord();
    EXPECT_EQ(record.recordNumber, 3u);
    // A length below the array's size proves that a terminating zero lies inside it, which the
    // string comparison after this relies on.
    EXPECT_LT(strnlen(record.databaseCode, sizeof record.databaseCode), sizeof record.databaseCode);
    EXPECT_STREQ(record.databaseCode, "MINI");  // the database's own code instead
}

// An extractor that answers its field list upper-cased, as one that
// rewrites (expands) the lists it is given.
mmHandle (*real_field_list)(RecordExtractorObject_t*) = nullptr;
// Changes the text in place and passes on the same handle; a null list goes through as null. The
// cast to unsigned char keeps characters above 127 from becoming negative arguments.
mmHandle UpperFieldList(RecordExtractorObject_t* re) {
    mmHandle list = real_field_list(re);
    if (list) {
        for (char* c = static_cast<char*>(mmLock(list)); *c; ++c)
            *c = static_cast<char>(CharToUpper(static_cast<unsigned char>(*c)));
    }
    return list;
}

// The extractor's answer, not the text the caller passed, ends up as the record's field list. The
// first half reads normally, before the replacement is installed, so that the record already has a
// list and a position to give up.
TEST_F(RecordTest, AFieldListTheExtractorRewritesIsTakenOver) {
    core_Record record(db_);
    record.SetRecord(1ul);
    record.SetFieldList(prString("TI"));
    ASSERT_EQ(record.CountFields(), 1u);
    record.Skipto(0u);
    ASSERT_TRUE(record.GetCurrent().AtValidField());

    RecordExtractorObject_t* re = Extractor();
    real_field_list = re->GetFieldList;
    re->GetFieldList = UpperFieldList;
    record.SetFieldList(prString("ab,ti"));
    record.Skipto(1u);
    EXPECT_TRUE(record.GetCurrent().AtValidField());
    EXPECT_STREQ(record.GetFieldList().GetPtr(), "AB,TI");  // taken over
    // Works on the current field directly: a new list, then a position set by hand. Counting the
    // fields afterwards takes over the rewritten list "TI", and the position set here does not
    // survive that.
    record.GetCurrent().SetFieldList(prString("ti"));
    record.GetCurrent().SetPosition(0, re->Skipto(re, 0));
    EXPECT_EQ(record.CountFields(), 1u);
    EXPECT_FALSE(record.GetCurrent().AtValidField());  // the position is reset
    EXPECT_STREQ(record.GetFieldList().GetPtr(), "TI");
    // Undoes the replacement, so the database is closed with its own function in place.
    re->GetFieldList = real_field_list;
}

TEST_F(RecordTest, CachedArraysKeepTheirOwnRecords) {
    core_Search search(db_, prString("heart"), prString());
    ASSERT_EQ(search.CountRecords(), 4u);
    core_CachedRecordArray cached(db_, nullptr, nullptr);
    for (unsigned long i = 0; i < 4; ++i)
        cached.AddRecord(search[i].NewCopy());
    // The list and the markup level are passed to the records already added, as the reads from
    // cached[3] show.
    cached.SetFieldList(prString("TI"));
    cached.SetMarkupLevel(COOK_HITS);
    EXPECT_STREQ(cached.GetFieldList().GetPtr(), "");  // the array's own list stays
    EXPECT_EQ(cached.CountRecords(), 4u);
    // The heart hits are records 1, 3, 5 and 6, so index 2 is record 5.
    EXPECT_EQ(cached[2].GetRecordNumber(), 5ul);
    EXPECT_STREQ(cached[3].GetFieldList().GetPtr(), "TI");
    // Markup puts two characters before the hit and two after it: "heart" grows from 5 to 9.
    // Comparing sizes is enough to see that it was applied.
    EXPECT_EQ(cached[3].Skipto(0u).GetAll().GetSize(), std::string("\x1BHheart\x1Bh").size());

    core_RecordArray* copy = cached.NewCopy();
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<core_CachedRecordArray*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(&(*copied)[0], &cached[0]);  // records of its own
    delete copy;
    EXPECT_EQ(cached[0].GetRecordNumber(), 1ul);

    core_ArrayOfRecords records;
    records.Append(search[0].NewCopy());
    core_ArrayOfRecords other(records);
    EXPECT_NE(other[0], records[0]);
    // Empties the first array. The second still answers because copying it duplicated the records,
    // not just the pointers.
    records.DeleteAll();
    EXPECT_EQ(other[0]->GetRecordNumber(), 1ul);
}

// Two searches on one database take turns, each with its own field list and markup level. Every
// read must bring back its own search's settings, or the text of one would appear with the fields
// or markup of the other.
TEST_F(RecordTest, TwoSearchesReadAlternately) {
    core_Search heart(db_, prString("heart"), prString());
    core_Search lung(db_, prString("lung"), prString());
    ASSERT_EQ(heart.CountRecords(), 4u);
    ASSERT_EQ(lung.CountRecords(), 4u);
    // With one glue between them the searches could not keep separate places, and the rest of the
    // test would mean nothing.
    if (!heart.GetGlue() || lung.GetGlue() == heart.GetGlue())
        FAIL();
    heart.SetFieldList(prString("TI"));
    lung.SetFieldList(prString("AB,TI"));
    heart.SetMarkupLevel(COOK_HITS);
    lung.SetMarkupLevel(0);
    core_Record a0(heart[0]);
    core_Record b1(lung[1]);   // R2
    core_Record a1(heart[1]);  // R3
    core_Record b0(lung[0]);   // R1
    ASSERT_NE(a0.GetRecordNumber(), core_RecordField::kNoValue);
    // "heart lung" has 10 characters, and the four of the markup make 14. The same title read
    // through the lung search below stays plain, since its level is 0.
    EXPECT_EQ(a0.Skipto(0u).GetAll().GetSize(), std::string("\x1BHheart\x1Bh lung").size());
    EXPECT_STREQ(b1.Skipto(0u).GetAll().GetPtr(), "lung cancer");
    EXPECT_STREQ(a1.Skipto(0u).GetAll().GetPtr(), "liver");
    // The local extractor lists a record's fields in the field table's
    // order (TI before AB), whatever the order of the names in the list.
    EXPECT_STREQ(b0.Skipto(0u).GetAll().GetPtr(), "heart lung");
    EXPECT_STREQ(b0.Skipto(1u).GetAll().GetPtr(), "lung cancer risk. the heart");
}

// Runs against the larger database, whose heart search has enough hits for ranges with wide gaps.
// MINI is built beside it.
class RecordLargeTest : public RecordTest {
  protected:
    void BuildVolumes() override {
        BuildMini();
        BuildLarge();
    }
    const char* Code() override { return "LRGE"; }
};

TEST_F(RecordLargeTest, ARangeRestrictsAnArray) {
    core_Search search(db_, prString("heart"), prString());
    // Position 20 counts from 0, so it needs at least 21 hits to exist.
    ASSERT_GT(search.CountRecords(), 20u);
    auto* range = new prMultipleRange(5, 5);
    range->Add(9, 9);
    range->Add(20, 20);
    search.SetRange(range);
    EXPECT_EQ(search.GetCount(), 3u);
    // Index 1 counts within the range: of the positions 5, 9 and 20 it picks 9.
    core_Record& record = search[1];
    EXPECT_EQ(record.GetCurrent().GetGlue()->GetPosition(), 9ul);
    core_RecordArray* copy = search.NewCopy();
    ASSERT_NE(copy->GetRange(), nullptr);
    // The copy has a range object of its own, so changing or deleting one array leaves the other's
    // range alone.
    EXPECT_NE(copy->GetRange(), search.GetRange());
    EXPECT_EQ(copy->GetCount(), 3u);
    delete copy;
}

// What an array answers for a position past its records: no number, no
// fields (not the last record again).
bool ShowsNothing(core_Record& record) {
    // Both signs are needed: a record number alone would not show fields left over from an earlier
    // record.
    return record.GetRecordNumber() == core_RecordField::kNoValue && record.CountFields() == 0;
}

// The record numbers an array shows through its range, and whether the
// position after the last shows nothing.
std::vector<unsigned long> RangedNumbers(core_RecordArray& array, bool& endShowsNothing) {
    std::vector<unsigned long> numbers;
    // The count is taken once, before any reading, and is then used as the index just past the
    // end.
    const unsigned long count = array.GetCount();
    for (unsigned long i = 0; i < count; ++i)
        numbers.push_back(array[i].GetRecordNumber());
    endShowsNothing = ShowsNothing(array[count]);
    return numbers;
}

// Makes a range on the heap from pairs of positions, counted from 0 with both ends included. The
// callers hand it straight to SetRange and do not delete it.
prMultipleRange* Ranges(std::vector<std::pair<unsigned long, unsigned long>> ranges) {
    auto* range = new prMultipleRange();
    for (const auto& [low, high] : ranges)
        range->Add(low, high);
    return range;
}

TEST_F(RecordTest, RangesPastTheRecordsAreNeitherCountedNorRead) {
    // One search with its ranges and the record numbers expected. Heart hits records 1, 3, 5 and 6
    // at positions 0 to 3, so {2, 7} is cut to positions 2 and 3 and gives 5 and 6. In {10, 12},
    // {0, 0} the first range adds nothing, so index 0 is already record 1.
    struct Case {
        const char* what;
        const char* statement;
        std::vector<std::pair<unsigned long, unsigned long>> ranges;  // none: no range
        std::vector<unsigned long> records;
    } cases[] = {
        {"no range", "heart", {}, {1, 3, 5, 6}},
        {"inside", "heart", {{1, 2}}, {3, 5}},
        {"ending past the end", "heart", {{2, 7}}, {5, 6}},
        {"wholly past the end", "heart", {{5, 9}}, {}},
        {"a range past the end before one inside", "heart", {{10, 12}, {0, 0}}, {1}},
        {"empty set", "nosuchword", {{0, 3}}, {}},
        {"empty set, no range", "nosuchword", {}, {}},
    };
    for (const Case& c : cases) {
        core_Search search(db_, prString(c.statement), prString());
        // An empty list stands for no SetRange call at all, which shows every hit; it is not a
        // range that selects nothing.
        if (!c.ranges.empty())
            search.SetRange(Ranges(c.ranges));
        bool endShowsNothing = false;
        EXPECT_EQ(RangedNumbers(search, endShowsNothing), c.records) << c.what;
        EXPECT_TRUE(endShowsNothing) << c.what;
        // A position far past the end must answer like the one directly after it.
        EXPECT_TRUE(ShowsNothing(search[100])) << c.what;

        // A copy keeps the range and what it leaves out.
        std::unique_ptr<core_RecordArray> copy(search.NewCopy());
        EXPECT_EQ(copy->GetCount(), c.records.size()) << c.what;
    }
}

TEST_F(RecordTest, KeptAndHeldRecordsEndAtTheirRecords) {
    core_Search heart(db_, prString("heart"), prString());
    ASSERT_EQ(heart.CountRecords(), 4u);
    core_CachedRecordArray cached(db_, nullptr, nullptr);
    for (unsigned long i = 0; i < 4; ++i)
        cached.AddRecord(heart[i].NewCopy());
    // Of positions 3 to 9 only 3 exists among the four records, which leaves record 6.
    cached.SetRange(Ranges({{3, 9}}));
    bool endShowsNothing = false;
    EXPECT_EQ(RangedNumbers(cached, endShowsNothing), std::vector<unsigned long>{6});
    EXPECT_TRUE(endShowsNothing);
    EXPECT_EQ(cached.CountRecords(), 4u);  // no empty records were made for the range

    // MINI holds none of its records: past the (no) held records nothing
    // is read, not the source's first hit.
    core_HeldRecords held(db_, &heart, 1, nullptr);
    EXPECT_EQ(held.CountRecords(), 0u);
    EXPECT_TRUE(ShowsNothing(held[0]));
}

// A group entry read through the object layer: the hits of the group's
// search run member after member, and each record names its member.
class RecordGroupTest : public RecordTest {
  protected:
    void BuildVolumes() override { volbuild::BuildGroupVolume(Volume("MGRP1").string()); }
    const char* Code() override { return "MGRP"; }
};

TEST_F(RecordGroupTest, GroupHitsNameTheirMembers) {
    // Each member gives four hits, records 1, 3, 5 and 6. Positions 0 to 3 belong to MINA and 4 to
    // 7 to MINB, so position 5 is MINB's second hit, record 3.
    core_Search search(db_, prString("heart"), prString());
    ASSERT_EQ(search.CountRecords(), 8u);
    search.SetFieldList(prString("TI"));
    core_Record& fifth = search[5];
    EXPECT_EQ(fifth.GetRecordNumber(), 3ul);
    EXPECT_STREQ(fifth.Skipto(0u).GetDbid().GetPtr(), "MINB");
    EXPECT_STREQ(fifth.Skipto(0u).GetAll().GetPtr(), "liver");
    // Going back to position 0 must also switch back to the first member, not just to another
    // record number.
    core_Record& first = search[0];
    EXPECT_EQ(first.GetRecordNumber(), 1ul);
    EXPECT_STREQ(first.Skipto(0u).GetDbid().GetPtr(), "MINA");
}

// A database of ten records with accession numbers, citations, indexing
// terms and, in records 1, 4 and 7, the holdings pseudo-field "*LHM".
class RecordKeysTest : public RecordTest {
  protected:
    void BuildVolumes() override {
        volbuild::DatabaseSpec spec;
        spec.code = "KEYS";
        spec.title = "Keys";
        const char* names[] = {"TI", "AN", "CITN", "AB", "MESH", "DE", "UD", "*LHM"};
        // Fields are numbered from 1 in the order of the names, so TI is 1 and "*LHM" is 8.
        uint16_t number = 1;
        for (const char* name : names) {
            volbuild::FieldDef f;
            f.name = name;
            f.number = number++;
            f.longName = name;
            spec.fields.push_back(f);
        }
        for (int r = 1; r <= 10; ++r) {
            volbuild::RecordSpec rec;
            // The word "item" stands in every title, so a search for it finds all ten records in
            // order.
            rec.values.push_back({"TI", "item " + std::to_string(r)});
            if (r == 1) {
                rec.values.push_back({"AN", "A1"});
                rec.values.push_back({"CITN", "Nature 12"});
                rec.values.push_back({"AB", "Heart study"});
            } else if (r == 2) {
                // Record 2 has no accession number, so its key has to come from the other fields.
                rec.values.push_back({"CITN", "Science"});
                rec.values.push_back({"MESH", "Heart Diseases"});
                rec.values.push_back({"DE", "lung-cancer"});
                rec.values.push_back({"UD", "2001"});
            } else if (r == 3) {
                rec.values.push_back({"AN", "B2"});
                rec.values.push_back({"CITN", "Lancet"});
            }
            if (r == 1 || r == 4 || r == 7)
                rec.values.push_back({"*LHM", "held here"});
            spec.records.push_back(rec);
        }
        BuildSpec(spec, "KEYS1");
    }
    const char* Code() override { return "KEYS"; }
};

TEST_F(RecordKeysTest, TextualIdentificationKeys) {
    core_Record r1(db_), r2(db_), r3(db_);
    r1.SetRecord(1ul);
    r2.SetRecord(2ul);
    r3.SetRecord(3ul);
    r1.SetFieldList(prString("TI"));
    // The expected sum is worked out here over citation and abstract together: 754 for "Nature 12"
    // and 1101 for "Heart study" make 1855, so the key is "KE:A1:1855".
    u32 sum = 0;
    for (char c : std::string("Nature 12") + "Heart study")
        sum += static_cast<u32>(static_cast<i32>(static_cast<signed char>(c)));
    EXPECT_EQ(std::string(r1.GetTextualIdentificationKey(1).GetPtr()),
              "KE:A1:" + std::to_string(sum));
    EXPECT_STREQ(r1.GetFieldList().GetPtr(), "TI");  // restored
    // Without an accession number the key takes initials from the citation, MESH and DE, then the
    // UD text: "Science" gives S, "Heart Diseases" HD and "lung-cancer" lc. A hyphen starts a new
    // word and the case stays as written.
    EXPECT_STREQ(r2.GetTextualIdentificationKey(1).GetPtr(), "KE:S/HD/lc/2001/");
    EXPECT_LT(r1.KeyCompare(r3), 0);  // A1 before B2
    EXPECT_LT(r3.KeyCompare(r2), 0);  // B2 before S/...
    EXPECT_EQ(r2.KeyCompare(prString("KE:S/HD/lc/2001/")), 0);
}

// Held records are those with the "*LHM" field: 1, 4 and 7. The test compares visiting the source
// on demand with visiting it all at construction.
TEST_F(RecordKeysTest, HeldRecords) {
    core_Search items(db_, prString("item"), prString());
    ASSERT_EQ(items.CountRecords(), 10u);
    {
        core_Record record(items[0]);
        // IsHeld has to look at a field outside this list, so the list is set first to see that it
        // comes back.
        record.SetFieldList(prString("TI"));
        EXPECT_EQ(record.IsHeld(), 1);
        EXPECT_STREQ(record.GetFieldList().GetPtr(), "TI");  // as it was
        core_Record second(items[1]);
        EXPECT_EQ(second.IsHeld(), 0);
    }

    // With 0 the source is read as far as an index needs. Until it has been read to its end,
    // CountRecords answers the source's 10, even after lazy[1] has found record 4.
    core_HeldRecords lazy(db_, &items, 0, nullptr);
    EXPECT_EQ(lazy.CountRecords(), 10u);  // not visited yet
    EXPECT_EQ(lazy[1].GetRecordNumber(), 4ul);
    EXPECT_EQ(lazy.CountRecords(), 10u);
    // Index 5 does not exist among three held records, so looking for it reads the source to the
    // end. That makes the count final, 3 from here on.
    EXPECT_EQ(lazy[5].GetRecordNumber(), lazy[5].GetRecordNumber());  // past the held ones
    EXPECT_EQ(lazy.CountRecords(), 3u);
    EXPECT_EQ(lazy[2].GetRecordNumber(), 7ul);

    core_Callback callback;
    core_HeldRecords filled(db_, &items, 1, &callback);
    EXPECT_EQ(filled.CountRecords(), 3u);
    EXPECT_EQ(callback.GetReport()->GetPercent(), 100u);
    // Progress counts the source records visited, 10, not the 3 that were held.
    EXPECT_EQ(callback.GetReport()->GetNumberProcessed(), 10ul);
    EXPECT_EQ(filled[0].GetRecordNumber(), 1ul);
}

// Stops after three reports.
class CancellingCallback : public core_Callback {
  public:
    // Reports 1 and 2 go to the base class; from the third on the answer is 0, which asks the work
    // to stop.
    int Report() override { return ++reports < 3 ? core_Callback::Report() : 0; }
    int reports = 0;
};

TEST_F(RecordKeysTest, ACancelKeepsWhatWasHeld) {
    core_Search items(db_, prString("item"), prString());
    ASSERT_EQ(items.CountRecords(), 10u);
    CancellingCallback callback;
    core_HeldRecords held(db_, &items, 1, &callback);
    // Stopping leaves error code 1 behind, and MoreRecords still answers 1 because the source was
    // not read to its end.
    EXPECT_EQ(LastErrorCode(), 1u);
    EXPECT_EQ(held.MoreRecords(), 1);
    // The qualified call counts the records stored so far, whatever the held array itself would
    // report. Record 4, the next one held, had not been reached.
    EXPECT_EQ(held.core_ArrayOfRecords::GetCount(), 1u);  // record 1 was held by then
    // Clears the error that the cancel set on purpose, so that it is not carried past this test.
    ClearError();
}

}  // namespace record_test
