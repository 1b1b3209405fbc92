// The database session over real databases opened in process: what its
// switches say of one database (graphics, a table of contents, a thesaurus,
// term mapping, the "L21" text), of an SGML member (no table of contents)
// and of groups (distinct members by family, no thesaurus, no term
// mapping, no "L21"); the marked records it keeps for every screen.
#include "app/frame/session.h"

#include <memory>
#include <string>
#include <vector>

#include "app/logic/messages.h"
#include "core/runtime/cfgitems.h"
#include "outside/cext/cerecset.h"
#include "wrap/groupdatabase.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace session_test {

class Boxes : public uiMessageSink {
  public:
    std::string MessageFormat(int number) override { return std::to_string(number); }
    int ShowMessage(int, unsigned, int number, const char*, const char*) override {
        shown.push_back(number);
        return 1;
    }
    std::vector<int> shown;
};

class ListDatabase : public core_Database {
  public:
    using core_Database::core_Database;
};

class ListGroup : public core_GroupDatabase {
  public:
    using core_GroupDatabase::core_GroupDatabase;
};

using Settings = std::vector<std::pair<std::string, std::string>>;

class SessionTest : public WrapDbTest {
  protected:
    void TearDown() override {
        session_.reset();
        WrapDbTest::TearDown();
    }

    // A database of MINI's records, its family the code's first two letters
    // unless given; with a table of contents of one entry when asked.
    void Build(const std::string& code, Settings settings, const std::string& family = "",
               bool toc = false) {
        volbuild::DatabaseSpec spec = SmallSpec(code, "Title of " + code, std::move(settings));
        spec.family = family;
        if (toc) {
            volbuild::TocEntry contents;
            contents.title = "Contents";
            contents.firstRecord = 1;
            spec.tocTree.root = {contents};
        }
        BuildSpec(spec, code + "1");
    }

    core_Database* OpenCode(const std::string& code) {
        DBList_t* list = list_->GetCoreObject();
        i32 index = list->Locate(list, code.c_str());
        EXPECT_GE(index, 0) << code;
        VirtualDatabase_t* core = index >= 0 ? list->Open(list, static_cast<u32>(index)) : nullptr;
        EXPECT_NE(nullptr, core) << code;
        if (!core)
            return nullptr;
        auto* database = new ListDatabase(VirtualDatabaseHandle(core, 0));
        database->Initialize();
        return database;
    }

    // The session over one database or a group of the codes.
    uiDatabaseSession& Open(const std::vector<std::string>& codes) {
        session_.reset();
        core_Database* database = nullptr;
        if (codes.size() == 1) {
            database = OpenCode(codes[0]);
        } else {
            auto* group = new ListGroup(prString("Several"), 1);
            for (const std::string& code : codes)
                if (core_Database* member = OpenCode(code))
                    group->AddMember(member, 0);
            database = group;
            database->Initialize();
        }
        session_ = std::make_unique<uiDatabaseSession>(database, boxes_);
        return *session_;
    }

    Boxes boxes_;
    std::unique_ptr<uiDatabaseSession> session_;
};

TEST_F(SessionTest, OneDatabaseSaysWhatItOffers) {
    Build("FULL",
          {{CFG_BANG13_GRAPHICS, "1"},
           {CFG_L26_MAP_TO_FIELDS, "TI"},
           {CFG_L27_MAP_FROM_FIELDS, "AB"},
           {CFG_L21_FIELDS, "TI dx"}},
          "", true);
    Build("BARE", {});
    StartList();

    uiDatabaseSession& full = Open({"FULL"});
    EXPECT_EQ(1, full.HasGraphics());
    EXPECT_EQ(1, full.HasTocAvailable());
    EXPECT_EQ(1, full.HasTermMapping());
    EXPECT_EQ(0, full.HasSgmlMember());
    EXPECT_EQ(0, full.IsMultiDatabase());
    ASSERT_NE(nullptr, full.GetL21());
    EXPECT_STREQ("TI dx", full.GetL21());
    EXPECT_EQ(2, full.GetL21Kind());
    ASSERT_EQ(1u, full.GetMembers()->Count());
    EXPECT_STREQ("FULL", full.GetMembers()->GetName(0));
    EXPECT_NE(nullptr, full.GetFieldSet());
    EXPECT_NE(nullptr, full.GetDictionaryCursor());

    uiDatabaseSession& bare = Open({"BARE"});
    EXPECT_EQ(0, bare.HasGraphics());
    EXPECT_EQ(0, bare.HasTocAvailable());
    EXPECT_EQ(0, bare.HasTermMapping());
    EXPECT_EQ(0, bare.HasThesaurusAvailable());
    EXPECT_EQ(nullptr, bare.GetL21());
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SessionTest, AnSgmlMemberHasNoTableOfContents) {
    Build("SGML", {{CFG_L23_KIND, "5"}}, "", true);
    StartList();
    uiDatabaseSession& session = Open({"SGML"});
    EXPECT_EQ(1, session.GetInfoNumber(CFG_BANG10_TOC));
    EXPECT_EQ(1, session.HasSgmlMember());
    EXPECT_EQ(0, session.HasTocAvailable());
}

TEST_F(SessionTest, GroupsCountDistinctFamiliesAndOfferNoTermMapping) {
    Build("ONEA",
          {{CFG_L26_MAP_TO_FIELDS, "TI"}, {CFG_L27_MAP_FROM_FIELDS, "AB"}, {CFG_L21_FIELDS, "TI"}},
          "FA");
    Build("ONEB", {}, "FA");
    Build("TWOC", {}, "FB");
    StartList();

    // Three members, two of one family: two distinct members.
    uiDatabaseSession& three = Open({"ONEA", "ONEB", "TWOC"});
    EXPECT_EQ(3u, three.GetMembers()->Count());
    ASSERT_EQ(2u, three.GetDistinctMembers()->Count());
    EXPECT_STREQ("ONEA", three.GetDistinctMembers()->GetName(0));
    EXPECT_STREQ("TWOC", three.GetDistinctMembers()->GetName(1));
    EXPECT_EQ(1, three.IsMultiDatabase());
    EXPECT_EQ(0, three.HasTermMapping());
    EXPECT_EQ(0, three.HasThesaurusAvailable());
    EXPECT_EQ(nullptr, three.GetL21());
    EXPECT_EQ((std::vector<std::string>{"ONEA", "TWOC"}), three.DistinctMemberNames());

    // Two of one family are one distinct member: the session is not
    // several databases to the screens.
    uiDatabaseSession& same = Open({"ONEA", "ONEB"});
    EXPECT_EQ(2u, same.GetMembers()->Count());
    EXPECT_EQ(1u, same.GetDistinctMembers()->Count());
    EXPECT_EQ(0, same.IsMultiDatabase());
}

// Every record set the screens show is built over the session's marked set:
// marks made through one set are counted by the session (what the menus and
// the button bar ask the command bus) and shown by the marked set,
// across the members of a group; a new session starts with none.
TEST_F(SessionTest, MarksMadeInAnySetAreTheSessionsMarkedRecords) {
    Build("ONEA", {}, "FA");
    Build("TWOC", {}, "FB");
    StartList();

    uiDatabaseSession& one = Open({"ONEA"});
    ASSERT_NE(nullptr, one.GetMarkedRecords());
    EXPECT_EQ(static_cast<void*>(one.GetMarkedRecords()), one.MarkedSet());
    EXPECT_EQ(0u, one.MarkedCount());
    {
        ceRecordSet heart(new core_Search(one.GetDatabase(), prString("heart"), prString()),
                          one.GetMarkedRecords(), 1);
        ceRecordSet liver(new core_Search(one.GetDatabase(), prString("liver"), prString()),
                          one.GetMarkedRecords(), 1);
        ASSERT_GE(heart.GetCount(), 2u);
        heart.Mark(0, ceRecordSet::cNO_FIELD, 0);
        heart.Mark(1, ceRecordSet::cNO_FIELD, 0);
        EXPECT_EQ(2u, one.MarkedCount());
        ASSERT_TRUE(heart.PositionAtRecord(1));
        EXPECT_EQ(ceRecordSet::Marked, liver.IsMarked(0, heart.GetRecNum(), nullptr, 0));

        one.GetMarkedRecords()->Refresh();
        EXPECT_EQ(2u, one.GetMarkedRecords()->GetCount());
        // The sets go before the session, as the records panes' do.
    }

    uiDatabaseSession& group = Open({"ONEA", "TWOC"});
    EXPECT_EQ(0u, group.MarkedCount());
    ceRecordSet hits(new core_Search(group.GetDatabase(), prString("heart"), prString()),
                     group.GetMarkedRecords(), 1);
    unsigned long count = hits.GetCount();
    ASSERT_GE(count, 2u);
    hits.Mark(0, ceRecordSet::cNO_FIELD, 0);
    hits.Mark(count - 1, ceRecordSet::cNO_FIELD, 0);
    EXPECT_EQ(2u, group.MarkedCount());
    hits.UnMarkAll();
    EXPECT_EQ(0u, group.MarkedCount());
}

// "!01" offers the thesaurus of a single database: its member becomes the
// current thesaurus member with its "!03" and "D08"; a group offers none.
TEST_F(SessionTest, TheThesaurusFlagOffersTheMembersThesaurus) {
    Build("THES",
          {{CFG_BANG01_THESAURUS, "1"}, {CFG_BANG03_TREES, "1"}, {CFG_D18_THESAURUS_ID, "MESH"}});
    Build("PLAN", {}, "PL");
    StartList();

    uiDatabaseSession& one = Open({"THES"});
    EXPECT_EQ(1, one.HasThesaurusAvailable());
    EXPECT_TRUE(one.HasThesaurus());
    ASSERT_NE(nullptr, one.GetThesaurusMembers());
    ASSERT_EQ(1u, one.GetThesaurusMembers()->Count());
    EXPECT_STREQ("THES", one.GetThesaurusMember());
    EXPECT_EQ(1, one.GetThesaurusFlag());
    // "D08" as the core found it (the subheading files decide it).
    EXPECT_EQ(one.GetMembers()->Get(0)->GetInfoNumber(CFG_D08_SUBHEADING_GROUPS),
              one.GetThesaurusD08());

    uiDatabaseSession& plain = Open({"PLAN"});
    EXPECT_EQ(0, plain.HasThesaurusAvailable());
    EXPECT_EQ(nullptr, plain.GetThesaurusMembers());
    EXPECT_STREQ("", plain.GetThesaurusMember());
    EXPECT_EQ(0, plain.GetThesaurusFlag());

    uiDatabaseSession& group = Open({"THES", "PLAN"});
    EXPECT_EQ(0, group.HasThesaurusAvailable());
    EXPECT_EQ(0, group.GetThesaurusFlag());
}

}  // namespace session_test
