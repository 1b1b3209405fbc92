// Hotlinks and VX URLs over builder databases: URLs followed through a
// local database list, hotlink texts parsed and followed, the texts a URL
// writes, identity, MIME types and GOTO fields, copies and glues.
#include "wrap/hotlink.h"

#include <fstream>
#include <memory>
#include <string>

#include "core/runtime/error.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"
#include "wrap/vxlink.h"

namespace {

// Kept as a string of its own and joined with +, because a hex escape takes each hex digit that
// follows it: "\x1BDMINI" or "\x1BE05" in one literal would read the D or the E05 as part of the
// number.
const std::string kEsc = "\x1B";

// A hotlink of the action form: ESC type, the list's length, "," and one
// item KEYWORD(length,text).
std::string ActionHotlink(const std::string& identity, char type, const std::string& keyword,
                          const std::string& text) {
    // The length counts the text alone, so the text may hold commas of its own: GOTO with "3,5"
    // gives GOTO(3,3,5), where the first 3 is the length.
    const std::string item = keyword + "(" + std::to_string(text.size()) + "," + text + ")";
    // The second length covers the whole item: SEARCH with LIVER gives SEARCH(5,LIVER), 15
    // characters, so the list reads X15,SEARCH(5,LIVER). The identity goes in as it stands, so a
    // caller passes a complete code such as ESC DMINI, or "" for a link that names no database.
    return kEsc + "\xF0" + kEsc + "L" + identity + kEsc + type + std::to_string(item.size()) + "," +
           item + kEsc + "l" + kEsc + "\xFF";
}

// Takes the bytes by size and not up to a terminator, so that the whole text takes part in a
// comparison, its control bytes and its end included.
std::string Text(const prString& text) {
    return std::string(text.GetPtr(), text.GetSize());
}

// Gives each test a MINI whose settings name two linked files, of which only NOTES.TXT is written.
// The db_ opened here serves as the database a link is read from; tests that set only the list
// have their targets opened from it.
class HotlinkTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        // The part after the dot is the name a W(...) URL asks for: notes has a file and a MIME
        // type, while gone names a file that is not created, so that an item without its file can
        // be tested.
        spec.settings = {{"filelink.notes", "NOTES.TXT"},
                         {"mimetype.notes", "text/plain"},
                         {"filelink.gone", "GONE.TXT"}};
        BuildSpec(spec, "MINI1", volbuild::DirectoryKind::kDiscVff);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before the list starts and MINI is opened.
        std::ofstream(Volume("MINI1") / "NOTES.TXT", std::ios::binary) << "notes of MINI";
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }

    // Null from the start because googletest runs TearDown even when an ASSERT in SetUp has
    // failed; the delete there then does nothing.
    core_Database* db_ = nullptr;
};

TEST_F(HotlinkTest, VXUrlsFollowThroughTheList) {
    // Alone, #(n) is a record number; after Q or F it counts among the hits of the search. So
    // heart with #(2) reaches record 3, its second hit, and #(9) lies past the last hit and is not
    // followed.
    struct Case {
        const char* url;
        int follows;
        unsigned long record;
    } cases[] = {
        {"I(MINI)#(5)", 1, 5},         {"I(MINI)Q(heart)#(2)", 1, 3},
        {"I(MINI)F(heart)#(2)", 1, 3},  // the F form reaches the Q form's record
        {"I(MINI)Q(heart)#(9)", 0, 0}, {"I(MINI)F(heart)#(1)", 1, 1},
        {"I(NONE)#(5)", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        core_VXURL url;
        url.SetDatabaseList(list_.get());
        url.SetVXUrl(prString(c.url));
        ASSERT_EQ(url.Follow(), c.follows);
        if (!c.follows)
            continue;
        EXPECT_EQ(url.GetHotlinkUsageMethod(), core_Hotlink::RecordTarget);
        EXPECT_EQ(url.GetCurrent().GetRecordNumber(), c.record);
        url.SetFieldList(prString("TI,AB"));
        EXPECT_FALSE(url.Skipto(0u).GetAll().IsEmpty());
    }
    // Setting the URL is enough for these answers: nothing is followed here. A link to a record by
    // its number gets no hotlink text, and the locator keeps the URL as it was given.
    core_VXURL absolute;
    absolute.SetDatabaseList(list_.get());
    absolute.SetVXUrl(prString("I(MINI)#(5)"));
    EXPECT_TRUE(absolute.GetHotlinkText().IsEmpty());
    EXPECT_STREQ(absolute.GetRecordLocator().GetPtr(), "I(MINI)#(5)");
    EXPECT_STREQ(absolute.BuildURL().GetPtr(), "I(MINI)I(MINI)#(5)");
}

TEST_F(HotlinkTest, FileLinksReadTheDatabasesFiles) {
    core_VXURL url;
    url.SetDatabaseList(list_.get());
    url.SetVXUrl(prString("I(MINI)W(notes)"));
    // The type is known from the W form alone, before Follow has looked for the file.
    EXPECT_EQ(url.GetHotlinkType(), core_Hotlink::FileLink);
    ASSERT_EQ(url.Follow(), 1);
    EXPECT_STREQ(url.GetAll().GetPtr(), "notes of MINI");
    EXPECT_STREQ(url.GetMimeType().GetPtr(), "text/plain");
    // A copy has no open file: it reads once it follows itself.
    core_VXURL copy(url);
    EXPECT_EQ(copy.Follow(), 1);
    EXPECT_STREQ(copy.GetAll().GetPtr(), "notes of MINI");

    core_VXURL missing;
    missing.SetDatabaseList(list_.get());
    missing.SetVXUrl(prString("I(MINI)W(gone)"));
    EXPECT_EQ(missing.Follow(), 0);  // the item names a file that is not there
    missing.SetVXUrl(prString("I(MINI)W(unlisted)"));
    EXPECT_EQ(missing.Follow(), 0);  // no such item
    ClearError();
}

TEST_F(HotlinkTest, SetVXUrlWritesTheHotlinkText) {
    core_VXURL url;
    // No list is set and nothing is followed: the text is built from the URL alone. S(05) becomes
    // the code ESC E05, and Q(heart) the item SEARCH(5,heart), whose 15 characters are the number
    // after the X.
    url.SetVXUrl(prString("V(4)S(05)Q(heart)"));
    EXPECT_EQ(Text(url.GetHotlinkText()), kEsc + "\xF0" + kEsc + "L" + kEsc + "E05" + kEsc +
                                              "X15,SEARCH(5,heart)" + kEsc + "P" + kEsc + "\xFF" +
                                              kEsc + "\xF0" + kEsc + "l" + kEsc + "\xFF");
    EXPECT_STREQ(url.GetSetId().GetPtr(), "05");
    EXPECT_STREQ(url.GetSEFriendly().GetPtr(), "heart");
    EXPECT_EQ(url.GetRawDataType(), core_Hotlink::kRecordText);

    // Under V(3) the target after *BOS= is written straight behind an ESC as G12, with no item
    // list and no lengths. The MIME type and the Graphic type are answered with no database
    // opened.
    url.SetVXUrl(prString("V(3)I(MINI)F(*BOS=G12)"));
    EXPECT_EQ(Text(url.GetHotlinkText()), kEsc + "\xF0" + kEsc + "L" + kEsc + "DMINI" + kEsc +
                                              "G12" + kEsc + "P" + kEsc + "\xFF" + kEsc + "\xF0" +
                                              kEsc + "l" + kEsc + "\xFF");
    EXPECT_STREQ(url.GetMimeType().GetPtr(), "image/tiff");
    EXPECT_EQ(url.GetRawDataType(), core_Hotlink::kKnownMime);
    EXPECT_EQ(url.GetHotlinkType(), core_Hotlink::Graphic);

    url.SetVXUrl(prString("I(MINI)F(*BOS=#3)L(TI,AB)"));
    // SHOW counts its quotes: TI,AB has five characters and the two quotes make 7. The items stand
    // one behind the other with nothing between them.
    EXPECT_NE(Text(url.GetHotlinkText()).find("BOS(2,#3)SHOW(7,\"TI,AB\")"), std::string::npos);
    EXPECT_STREQ(url.GetPreferedFieldList().GetPtr(), "TI,AB");

    // An old search form takes the digits five characters after "ALL";
    // a text too short for them gives none and reads nothing past it.
    url.SetVXUrl(prString("V(3)Q(RECORDS(ALL,\"42\"))"));
    // Counted from the A of ALL, the comma is at offset 3, the quote at 4 and the 42 begins at 5.
    // The bare ALL of the next URL ends at offset 3, so its X code stays empty.
    EXPECT_NE(Text(url.GetHotlinkText()).find(kEsc + "X42" + kEsc + "P"), std::string::npos);
    url.SetVXUrl(prString("V(3)Q(ALL)"));
    EXPECT_NE(Text(url.GetHotlinkText()).find(kEsc + "X" + kEsc + "P"), std::string::npos);
}

TEST_F(HotlinkTest, URLsWithCodesInTheirBodiesAreRefused) {
    // The bodies hold an ESC, another control byte, a quote, and nothing at all. The ESC followed
    // by D would otherwise put a second database code into the hotlink text. The first literal is
    // split because D is a hex digit and would be read into the escape.
    for (const char* text : {"I(MINI)Q(heart\x1B"
                             "Dx)",
                             "I(MINI)#(5\x01)", "I(MINI)#(5\")", "I(MINI)#()"}) {
        SCOPED_TRACE(text);
        core_VXURL url;
        url.SetDatabaseList(list_.get());
        url.SetVXUrl(prString(text));
        // The refusal is known once the URL is set. Follow must then answer 0 although the list is
        // there and MINI has a record 5, so the rest of a refused URL is not used either.
        EXPECT_EQ(url.IsRefused(), 1);
        EXPECT_TRUE(url.GetHotlinkText().IsEmpty());
        EXPECT_EQ(url.Follow(), 0);
    }
}

TEST_F(HotlinkTest, HotlinkTextsFollowToRecordsAndData) {
    core_Hotlink search;
    search.SetFromDatabase(db_);
    search.SetHotlinkText(prString(ActionHotlink(kEsc + "DMINI", 'X', "SEARCH", "LIVER").c_str()));
    EXPECT_STREQ(search.GetDatabaseId().GetPtr(), "MINI");
    EXPECT_STREQ(search.GetSEFriendly().GetPtr(), "LIVER");
    EXPECT_STREQ(search.GetRecordLocator().GetPtr(), "V(4)Q(LIVER)");
    EXPECT_EQ(search.GetHotlinkVersion(), 4u);
    // The link names the database it is read from, so the target is db_ itself: nothing is opened,
    // and the hotlink must not own what the fixture deletes.
    EXPECT_EQ(search.GetTargetDatabase(), db_);
    EXPECT_FALSE(search.IOwnDatabase());
    ASSERT_EQ(search.Follow(), 1);
    EXPECT_EQ(search.GetHotlinkUsageMethod(), core_Hotlink::RecordTarget);
    EXPECT_EQ(search.GetCurrent().GetRecordNumber(), 3ul);

    core_Hotlink literal;
    literal.SetFromDatabase(db_);
    // A literal carries its data in the link itself. It needs no database code, its locator holds
    // only the version, and following it gives a DataTarget whose text is the literal.
    literal.SetHotlinkText(prString(ActionHotlink("", 'Y', "LITERAL", "see also").c_str()));
    EXPECT_STREQ(literal.GetLiteral().GetPtr(), "see also");
    EXPECT_STREQ(literal.GetRecordLocator().GetPtr(), "V(4)");
    ASSERT_EQ(literal.Follow(), 1);
    EXPECT_EQ(literal.GetHotlinkUsageMethod(), core_Hotlink::DataTarget);
    EXPECT_STREQ(literal.GetAll().GetPtr(), "see also");
    // Another record moves the extractor; the hotlink's glue follows again.
    core_Record other(db_);
    other.SetRecord(2ul);
    other.SetFieldList(prString("TI"));
    EXPECT_STREQ(other.Skipto(0u).GetAll().GetPtr(), "lung cancer");
    EXPECT_STREQ(literal.GetAll().GetPtr(), "see also");
    // A copy of the followed glue follows the same hotlink.
    core_RecordGlue* copy = literal.GetCurrent().GetGlue()->NewCopy();
    EXPECT_STREQ(other.Skipto(0u).GetAll().GetPtr(), "lung cancer");
    EXPECT_EQ(copy->PositionRE(prString()), 1);
    EXPECT_STREQ(kvtest::PipeText(db_->GetCoreObject()->extractor->recordPipe).c_str(), "see also");
    delete copy;

    core_Hotlink nothing;
    nothing.SetFromDatabase(db_);
    nothing.SetHotlinkText(prString(ActionHotlink(kEsc + "DMINI", 'X', "BOS", "KEY").c_str()));
    EXPECT_EQ(nothing.Follow(), 0);  // MINI's link index is empty
    // LIVER would be found in MINI, as the first link shows. The 0 therefore tells that a link
    // naming a database that cannot be reached is not searched in the one it was read from
    // instead.
    core_Hotlink elsewhere;
    elsewhere.SetFromDatabase(db_);
    elsewhere.SetHotlinkText(
        prString(ActionHotlink(kEsc + "DOTHER", 'X', "SEARCH", "LIVER").c_str()));
    EXPECT_EQ(elsewhere.GetTargetDatabase(), nullptr);
    EXPECT_EQ(elsewhere.Follow(), 0);
    ClearError();
}

TEST_F(HotlinkTest, AGlueNeverFollowsADestroyedHotlink) {
    auto* literal = new core_Hotlink;
    literal->SetFromDatabase(db_);
    literal->SetHotlinkText(prString(ActionHotlink("", 'Y', "LITERAL", "see also").c_str()));
    ASSERT_EQ(literal->Follow(), 1);
    // Copied while the hotlink lives and kept beyond it. PositionRE must then answer 0 and not
    // reach for the deleted object; db_ is still open, so only the lost hotlink can be the cause.
    core_RecordGlue* glue = literal->GetCurrent().GetGlue()->NewCopy();
    // The id is static, shared by the glues. It is reset so that the answer below does not rest on
    // which glue was positioned last.
    core_RecordGlue::myCurrentId = 0;
    delete literal;
    EXPECT_EQ(glue->PositionRE(prString()), 0);
    delete glue;
}

TEST_F(HotlinkTest, TargetsOpenedFromTheListAreSharedByCopies) {
    // With a list but no database to be read from, the target is opened anew. It is therefore
    // another object than db_, though both are MINI, and the hotlink owns it.
    auto* hotlink = new core_Hotlink;
    hotlink->SetDatabaseList(list_.get());
    hotlink->SetHotlinkText(
        prString(ActionHotlink(kEsc + "DMINI", 'X', "SEARCH", "LIVER").c_str()));
    core_Database* target = hotlink->GetTargetDatabase();
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target, db_);
    EXPECT_TRUE(hotlink->IOwnDatabase());
    std::unique_ptr<core_Record> copy(hotlink->NewCopy());
    auto* second = static_cast<core_Hotlink*>(copy.get());
    // A copy reports that it does not own the target, yet may outlive the hotlink that does.
    // Deleting the first one must leave the target open for as long as the copy needs it.
    EXPECT_FALSE(second->IOwnDatabase());
    EXPECT_EQ(second->GetTargetDatabase(), target);
    EXPECT_TRUE(second->GetRecordLocator().IsEmpty());  // not copied
    EXPECT_STREQ(second->GetHotlinkText().GetPtr(), hotlink->GetHotlinkText().GetPtr());
    delete hotlink;  // the copy still uses the target
    ASSERT_EQ(second->Follow(), 1);
    EXPECT_EQ(second->GetCurrent().GetRecordNumber(), 3ul);
    ClearError();
}

TEST(HotlinkTextTest, IdentityGoesAfterTheFirstLink) {
    // In order: a database goes in right after ESC L; a set id goes in after the first of two
    // links only; a text without a link stays as it is; a link that already names LARG keeps it;
    // and empty ids write nothing.
    struct Case {
        std::string text, database, set, expected;
    } cases[] = {
        {kEsc + "L" + kEsc + "X", "MINI", "", kEsc + "L" + kEsc + "DMINI" + kEsc + "X"},
        {kEsc + "Lx" + kEsc + "L", "", "05", kEsc + "L" + kEsc + "E05x" + kEsc + "L"},
        {"no link", "MINI", "", "no link"},
        {kEsc + "L" + kEsc + "DLARG", "MINI", "", kEsc + "L" + kEsc + "DLARG"},
        {kEsc + "L", "", "", kEsc + "L"},
    };
    for (const Case& c : cases) {
        core_Hotlink hotlink;
        // The text comes first because the two setters below write into it. Both are called in
        // each case, so an empty id must also leave the other one's code alone.
        hotlink.SetHotlinkText(prString(c.text.data(), static_cast<int>(c.text.size())));
        hotlink.SetDatabaseId(prString(c.database.c_str()));
        hotlink.SetSetId(prString(c.set.c_str()));
        EXPECT_EQ(Text(hotlink.GetHotlinkText()), c.expected);
    }
}

TEST(HotlinkTextTest, MimeTypesAndGotoFields) {
    EXPECT_STREQ(core_Hotlink::MimeTypeOfRawType(0).GetPtr(), "");
    EXPECT_STREQ(core_Hotlink::MimeTypeOfRawType(4).GetPtr(), "image/jpeg");
    EXPECT_STREQ(core_Hotlink::MimeTypeOfRawType(9).GetPtr(), "application/pdf");
    EXPECT_STREQ(core_Hotlink::MimeTypeOfRawType(10).GetPtr(), "image/tiff");
    EXPECT_STREQ(core_Hotlink::MimeTypeOfRawType(11).GetPtr(), "image/tiff");
    EXPECT_STREQ(core_Hotlink::MimeTypeOfRawType(-2).GetPtr(), "image/tiff");
    // Only the number before the comma counts, and 0 is taken as the first field; a text that is
    // no number stays a field name. Just the first pair is spelled out: the list's type is deduced
    // from it, and the bare ones convert to it.
    for (auto [text, field] : {std::pair<const char*, const char*>{"0,5", "#1"},
                               {"3,5", "#3"},
                               {"12", "#12"},
                               {"TI", "TI"}})
        EXPECT_STREQ(core_Hotlink::GotoFieldOfText(prString(text)).GetPtr(), field) << text;

    core_Hotlink hotlink;
    const std::string text = ActionHotlink("", 'X', "GOTO", "3,5");
    hotlink.SetHotlinkText(prString(text.data(), static_cast<int>(text.size())));
    EXPECT_STREQ(hotlink.GetGOTOField().GetPtr(), "#3");
    EXPECT_STREQ(hotlink.GetRecordLocator().GetPtr(), "V(4)G(#3)");
    // A copy keeps no locator, prompt or GOTO field.
    core_Hotlink copy(hotlink);
    EXPECT_TRUE(copy.GetRecordLocator().IsEmpty());
    EXPECT_TRUE(copy.GetGOTOField().IsEmpty());
    EXPECT_EQ(copy.GetHotlinkUsageMethod(), core_Hotlink::NotFollowed);
}

}  // namespace

namespace hotlink_test {

// Opens MGRP, a group with the members MINA and MINB, as the database links are read from. Only
// the group is deleted in TearDown, as its members belong to it.
class HotlinkGroupTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildGroupVolume(Volume("MGRP1").string());
        StartList();
        group_ = list_->CreateDB("MGRP");
        ASSERT_NE(group_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete group_;
        WrapDbTest::TearDown();
    }
    core_Database* group_ = nullptr;
};

// Links followed from and into groups: a link read in a group's record goes
// to the member it names (the group's own, not opened again); a set id the
// list finds in several databases opens them as one group, whose hits run
// member after member.
TEST_F(HotlinkGroupTest, TargetsAreMembersOrGroupsOfTheSet) {
    core_Hotlink member;
    member.SetFromDatabase(group_);
    member.SetHotlinkText(prString(ActionHotlink(kEsc + "DMINB", 'X', "SEARCH", "LIVER").c_str()));
    EXPECT_EQ(member.GetTargetDatabase(), group_->GetMember("MINB"));
    EXPECT_FALSE(member.IOwnDatabase());
    ASSERT_EQ(member.Follow(), 1);
    // Record numbers are each member's own, so 3 alone does not tell where the link led; the
    // database id read next does.
    EXPECT_EQ(member.GetCurrent().GetRecordNumber(), 3ul);
    EXPECT_STREQ(member.GetCurrent().GetDbid().GetPtr(), "MINB");

    // MINA and MINB are of set MI (the group entry of MG): both open.
    core_VXURL url;
    url.SetDatabaseList(list_.get());
    // The set is found through the list, not through group_, so url opens a group of its own and
    // owns it. Each member has four hits for heart: hits 1 to 4 are MINA's, and hit 5 is the first
    // of MINB, its record 1.
    url.SetVXUrl(prString("S(MI)Q(heart)#(5)"));
    core_Database* set = url.GetTargetDatabase();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetType(), core_Database::Group);
    ASSERT_EQ(set->Count(), 2u);
    // Members are counted from 0 here, so index 1 is the second one.
    EXPECT_STREQ(set->GetMember(1u)->GetDatabaseInfo().GetId(), "MINB");
    EXPECT_TRUE(url.IOwnDatabase());
    ASSERT_EQ(url.Follow(), 1);
    EXPECT_EQ(url.GetCurrent().GetRecordNumber(), 1ul);  // hit 5: MINB's first
    EXPECT_STREQ(url.GetCurrent().GetDbid().GetPtr(), "MINB");
    url.SetFieldList(prString("TI"));
    EXPECT_STREQ(url.Skipto(0u).GetAll().GetPtr(), "heart lung");

    // A copy shares the group and follows the same link.
    core_VXURL copy(url);
    EXPECT_EQ(copy.GetTargetDatabase(), set);
    ASSERT_EQ(copy.Follow(), 1);
    EXPECT_EQ(copy.GetCurrent().GetRecordNumber(), 1ul);
}

}  // namespace hotlink_test
