// Tables of contents over the builder's journal (JRNL, with level names
// added): walking headings and record parts, field spans, path texts, the
// node of a record, and a database without a table of contents.
#include "wrap/toc.h"

#include <string>

#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// Counts the moves of the core cursor it is put in front of.
int moves = 0;
// CountingUp and CountingLocate call through these two pointers, so they must hold the cursor's
// own functions before the counting ones are put in their place.
int (*real_up)(TOCObject_t*, TOCData_t*) = nullptr;
int (*real_locate)(TOCObject_t*, const char*, i32, const char*, TOCData_t*) = nullptr;
int CountingUp(TOCObject_t* toc, TOCData_t* out) {
    ++moves;
    return real_up(toc, out);
}
int CountingLocate(TOCObject_t* toc, const char* id, i32 record, const char* text, TOCData_t* out) {
    ++moves;
    return real_locate(toc, id, record, text, out);
}

// A path text's parts joined as the records display shows them.
std::string Joined(const prString& path) {
    // Each part in the path text ends with a '\0' and an empty part ends the list, so "A\0B\0\0"
    // gives "A : B". Characters after the last '\0' would not be added.
    std::string joined, part;
    for (unsigned i = 0; i < path.GetSize(); ++i) {
        if (path[i] != '\0') {
            part += path[i];
            continue;
        }
        if (part.empty())
            break;
        joined += (joined.empty() ? "" : " : ") + part;
        part.clear();
    }
    return joined;
}

volbuild::TocInfoEntry Level(unsigned kind, uint16_t rank, uint8_t flag, const char* singular,
                             const char* plural) {
    volbuild::TocInfoEntry e;
    e.kind = kind;
    e.number = rank;
    e.flag = flag;
    e.text2 = singular;
    e.text3 = plural;
    return e;
}

class TocTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::DatabaseSpec spec = volbuild::JrnlSpec();
        // Kind 16 names the headings and kind 17 the record parts, each by rank: a heading of rank
        // 1 reads "Journal", a record part of rank 2 "Subsection". The flag comes back from
        // IsContext, 1 for a volume and 0 for a subsection.
        spec.toc.push_back(Level(16, 1, 0, "Journal", "Journals"));
        spec.toc.push_back(Level(16, 2, 1, "Volume", "Volumes"));
        spec.toc.push_back(Level(16, 3, 1, "Issue", "Issues"));
        spec.toc.push_back(Level(16, 4, 0, "Article", "Articles"));
        spec.toc.push_back(Level(17, 1, 1, "Section", "Sections"));
        spec.toc.push_back(Level(17, 2, 0, "Subsection", "Subsections"));
        // Both volumes must be on disk before StartList, because the list is scanned there and
        // CreateDB looks the codes up in it.
        BuildSpec(spec, "JRNL1");
        BuildMini();
        StartList();
        db_ = list_->CreateDB("JRNL");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        // The database goes before the base tear-down, which ends the list and the environment and
        // then compares the count of live primitive blocks. After a failed SetUp the pointer is
        // null and delete does nothing.
        delete db_;
        WrapDbTest::TearDown();
    }
    // Journal > volume 1 > issue 1 > article 3.
    core_TOCEntry& ToArticle3(core_TableOfContents& toc) {
        // Starting from Top makes the walk independent of where the cursor stood. Each Child lands
        // on a first child and Skipto counts siblings from 0, so 2 is the third article. The
        // result is the navigator's own entry, which later moves refill.
        toc.Top();
        toc.Child();
        toc.Child();
        toc.Child();
        return toc.Skipto(2);
    }

    core_Database* db_ = nullptr;
};

TEST_F(TocTest, WalksHeadingsAndReadsTheirRecords) {
    core_TableOfContents toc(db_);
    core_TOCEntry& top = toc.Top();
    EXPECT_STREQ(top.GetText().GetPtr(), "Journal of Tests");
    EXPECT_EQ(top.GetType(), 1);
    EXPECT_EQ(top.GetRank(), 1);
    EXPECT_FALSE(top.HasAParent());
    EXPECT_TRUE(top.HasAChild());
    EXPECT_STREQ(top.GetSingularName().GetPtr(), "Journal");
    // Count gives the number of siblings at the cursor's level, not of children: one journal here,
    // two volumes a step further down.
    EXPECT_EQ(toc.Count(), 1u);

    EXPECT_STREQ(toc.Child().GetText().GetPtr(), "Volume 1 (1998)");
    EXPECT_EQ(toc.Count(), 2u);
    core_TOCEntry& volume = toc.Skipto(1);
    EXPECT_STREQ(volume.GetText().GetPtr(), "Volume 2 (1999)");
    EXPECT_EQ(volume.GetPosition(), 1);
    EXPECT_TRUE(volume.HasAParent());
    EXPECT_EQ(volume.IsContext(), 1);
    EXPECT_STREQ(volume.GetPluralName().GetPtr(), "Volumes");
    // Down to issue 1 of volume 2; the next Child then reaches its first article, record 7.
    toc.Child();
    core_TOCEntry& article = toc.Child();
    EXPECT_STREQ(article.GetText().GetPtr(), "Article 7: bone density");
    EXPECT_EQ(article.GetRecordNumber(), 7ul);
    EXPECT_EQ(article.CountRecords(), 1ul);
    core_TOCEntry kept(article);  // the navigator refills its entry
    EXPECT_STREQ(toc.Parent().GetText().GetPtr(), "Issue 1");
    EXPECT_STREQ(toc.Parent().GetText().GetPtr(), "Volume 2 (1999)");
    EXPECT_STREQ(toc.Parent().GetText().GetPtr(), "Journal of Tests");
    EXPECT_EQ(toc.Parent().GetType(), 0);  // above the top: no node

    // The heading counts one record, so index 5 lies past its end, yet the record handed out is
    // still the article's own, number 7.
    core_Record& record = kept[5];
    record.SetFieldList(prString("TI"));
    EXPECT_STREQ(record.Skipto(0u).GetAll().GetPtr(), "bone density");
    EXPECT_EQ(kept.GetRecordNumber(), 7ul);
    EXPECT_STREQ(kept.GetFieldSpan().GetPtr(), "");  // a heading
    // Back to the kept article from anywhere.
    toc.Top();
    // Skipping to a kept entry moves the cursor itself, not just the text: the Parent that follows
    // climbs from the article to its issue.
    EXPECT_STREQ(toc.Skipto(kept).GetText().GetPtr(), "Article 7: bone density");
    EXPECT_STREQ(toc.Parent().GetText().GetPtr(), "Issue 1");
}

TEST_F(TocTest, RecordPartsSpanTheirFields) {
    core_TableOfContents toc(db_);
    core_TOCEntry& article = ToArticle3(toc);
    EXPECT_EQ(article.GetRecordNumber(), 3ul);
    ASSERT_TRUE(article.HasAChild());
    // Record 3's lower tree: the whole record (behind the level markers),
    // its title field, then the sections.
    core_TOCEntry& whole = toc.Child();
    EXPECT_EQ(whole.GetType(), 2);
    EXPECT_TRUE(whole.IsReference());
    EXPECT_STREQ(whole.GetFieldSpan().GetPtr(), "*R");
    // The seven siblings have positions 0 to 6, with the title at 4 and the sections at 5 and 6.
    EXPECT_EQ(toc.Count(), 7u);
    core_TOCEntry& title = toc.Skipto(4);
    EXPECT_STREQ(title.GetField().GetPtr(), "TI");
    EXPECT_FALSE(title.IsReference());
    EXPECT_STREQ(title.GetFieldSpan().GetPtr(), "*R");  // a field by name
    core_TOCEntry& intro = toc.Skipto(5);
    EXPECT_STREQ(intro.GetText().GetPtr(), "1 Introduction");
    EXPECT_EQ(intro.GetRank(), 1);
    EXPECT_TRUE(intro.HasAParent());  // a record part of rank 1 has one
    EXPECT_TRUE(intro.HasText());
    EXPECT_FALSE(intro.IsReference());
    // A section's span takes in its subsections: Introduction covers fields 256 to 257, its
    // subsection Background only 257, and Methods starts at 258.
    EXPECT_STREQ(intro.GetFieldSpan().GetPtr(), core_Field::CreateVirtualField(256, 257).GetPtr());
    core_TOCEntry& background = toc.Child();
    EXPECT_STREQ(background.GetText().GetPtr(), "1.1 Background");
    EXPECT_EQ(background.GetRank(), 2);
    EXPECT_STREQ(background.GetFieldSpan().GetPtr(),
                 core_Field::CreateVirtualField(257, 257).GetPtr());
    EXPECT_EQ(background.IsContext(), 0);
    EXPECT_STREQ(background.GetSingularName().GetPtr(), "Subsection");
    EXPECT_EQ(Joined(toc.GetIntraHierarchy(prString("No. "))),
              "Article 3: liver enzymes : 1 Introduction");  // subsections add nothing
    // Back up to the level of the sections, since Skipto counts among the siblings of the current
    // node.
    toc.Parent();
    core_TOCEntry& methods = toc.Skipto(6);
    EXPECT_STREQ(methods.GetText().GetPtr(), "2 Methods");
    EXPECT_STREQ(methods.GetFieldSpan().GetPtr(),
                 core_Field::CreateVirtualField(258, 32767).GetPtr());  // the last part
    EXPECT_STREQ(methods.GetSingularName().GetPtr(), "Section");
    // Past the last part: no node, no span.
    EXPECT_EQ(toc.Skipto(7).GetType(), 0);
    EXPECT_TRUE(toc.GetCurrent().GetFieldSpan().IsEmpty());
    // The skip past the end left no current node, so the parts are entered again through the
    // parent to stand on "2 Methods" for the path texts.
    toc.Parent();
    toc.Child();
    toc.Skipto(6);

    // A second path text of one node is the cached one: the cursor stays.
    TOCObject_t* core = db_->GetCoreObject()->toc;
    // Save first, then swap. No ASSERT may stand between the swap and the restore below, as it
    // would leave the test with the counting functions still in place.
    real_up = core->Up;
    real_locate = core->LocateRecord;
    core->Up = CountingUp;
    core->LocateRecord = CountingLocate;
    moves = 0;
    const std::string path = Joined(toc.GetIntraHierarchy(prString("No. ")));
    EXPECT_EQ(path, "Article 3: liver enzymes : 2 Methods");
    const int first = moves;
    // Without this check the comparison of moves below would also pass if the navigator never went
    // through the swapped functions.
    EXPECT_GT(first, 0);
    EXPECT_EQ(Joined(toc.GetIntraHierarchy(prString("No. "))), path);
    EXPECT_EQ(moves, first);
    core->Up = real_up;
    core->LocateRecord = real_locate;
}

TEST_F(TocTest, ARecordFindsItsNode) {
    core_Record record(db_);
    record.SetRecord(3ul);
    record.SetFieldList(prString("TI"));
    core_TableOfContents toc(db_);
    // The skip also moves the record: its cursor now stands on a valid field, TI, whose node the
    // entry shows.
    core_TOCEntry& entry = toc.Skipto(record);  // no current field: the first one
    EXPECT_TRUE(record.GetCurrent().AtValidField());
    EXPECT_EQ(entry.GetRecordNumber(), 3ul);
    EXPECT_STREQ(entry.GetField().GetPtr(), "TI");
    EXPECT_EQ(entry.GetType(), 2);
    // The parent of a record part at the top of the lower tree is the article's heading, so the
    // climb crosses from one tree to the other.
    EXPECT_STREQ(toc.Parent().GetText().GetPtr(), "Article 3: liver enzymes");

    core_TOCEntry* own = record.GetCurrent().GetTOCEntry();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetRecordNumber(), 3ul);
    EXPECT_STREQ(own->GetField().GetPtr(), "TI");
    EXPECT_STREQ(own->GetFieldSpan().GetPtr(), "*R");
    // A record taken from an entry carries the entry's field span as its preferred field list.
    core_Record& shown = (*own)[0];
    EXPECT_STREQ(shown.GetPreferedFieldList().GetPtr(), "*R");
    // Both start with values that GetHits has to overwrite, so a call that left them alone would
    // fail the checks.
    void* hits = reinterpret_cast<void*>(1);
    unsigned count = 7;
    own->GetHits(hits, count);
    EXPECT_EQ(count, 0u);  // no search lit the record
    EXPECT_EQ(hits, nullptr);
    // A new record drops the entry it made.
    record.SetRecord(5ul);
    core_TOCEntry* other = record.GetCurrent().GetTOCEntry();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetRecordNumber(), 5ul);
}

TEST_F(TocTest, ADatabaseWithoutTableOfContents) {
    core_Database* mini = list_->CreateDB("MINI");
    ASSERT_NE(mini, nullptr);
    {
        // The inner block ends the navigator and the record before their database is deleted.
        core_TableOfContents toc(mini);
        EXPECT_EQ(toc.Count(), 0u);
        // Top still answers with an entry when there is no table of contents; type 0 marks it as
        // having no node.
        core_TOCEntry& entry = toc.Top();
        EXPECT_EQ(entry.GetType(), 0);
        EXPECT_FALSE(entry.DatabaseHasTOC());
        core_Record record(mini);
        record.SetRecord(1ul);
        EXPECT_EQ(toc.Skipto(record).GetType(), 0);
        EXPECT_STREQ(toc.GetIntraHierarchy(prString()).GetPtr(), "");
    }
    // TearDown deletes only db_, so this second database has to go here, while the list still
    // exists.
    delete mini;
}

}  // namespace
