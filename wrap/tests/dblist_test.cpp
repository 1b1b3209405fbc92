// The database list classes and the database sanctuary over builder
// volumes: shared databases, making room, disconnecting, selections and
// the items they may set, group entries.
#include "wrap/dblist.h"

#include <string>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "wrap/sanctuary.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

using DBListTest = WrapDbTest;

TEST_F(DBListTest, TheSanctuaryGivesARegisteredDatabaseBack) {
    BuildMini();
    core_LocalDBList& list = StartList();
    // Creating the sanctuary sets the static Sharer, so it has to exist before the first check-in
    // that should register a database.
    auto* sanctuary = new core_DatabaseSanctuary();
    EXPECT_EQ(core_DatabaseSanctuary::Sharer, sanctuary);
    core_Database* db = list.CreateDB("MINI");
    ASSERT_NE(db, nullptr);
    // This first check-in registers the database. From then on CreateDB by code returns the same
    // object instead of opening another.
    db->ShareCheckIn();
    EXPECT_EQ(sanctuary->GetUsageCount(db), 1u);
    EXPECT_EQ(list.CreateDB("MINI"), db);
    EXPECT_EQ(sanctuary->FindDatabase("MINI"), db);
    // CreateDB takes a code in either case, but this lookup compares it as it stands.
    EXPECT_EQ(sanctuary->FindDatabase("mini"), nullptr);  // exact codes
    db->ShareCheckIn();
    EXPECT_EQ(sanctuary->GetUsageCount(db), 2u);
    db->ShareCheckOut();
    db->ShareCheckOut();
    // Without users the database stays registered, unlike one that is shared without a sanctuary,
    // which goes with its last user.
    EXPECT_EQ(sanctuary->GetUsageCount(db), 0u);
    EXPECT_EQ(sanctuary->FindDatabase("MINI"), db);  // kept: local and present
    delete sanctuary;                                // deletes the databases it holds
    EXPECT_EQ(core_DatabaseSanctuary::Sharer, nullptr);
}

TEST_F(DBListTest, RemoveUnusedKeepsAtMostFiveLocalDatabases) {
    BuildMini();
    core_LocalDBList& list = StartList();
    core_DatabaseSanctuary sanctuary;
    const unsigned mini = static_cast<unsigned>(list.LocateDB("MINI"));
    std::vector<core_Database*> databases;
    for (int i = 0; i < 8; ++i) {
        // Asking by index opens a new database each time, even though one for the same entry is
        // already registered, so eight separate ones come together.
        databases.push_back(list.CreateDB(mini));
        ASSERT_NE(databases.back(), nullptr);
        databases.back()->ShareCheckIn();
    }
    EXPECT_EQ(sanctuary.GetCount(), 8u);  // all in use
    for (core_Database* db : databases)
        db->ShareCheckOut();
    EXPECT_EQ(sanctuary.GetCount(), 8u);
    // The argument changes how far the clearing goes: with 1 the eight unused databases shrink to
    // five, with 0 none is kept.
    sanctuary.RemoveUnused(1);
    EXPECT_EQ(sanctuary.GetCount(), 5u);
    sanctuary.RemoveUnused(0);
    EXPECT_EQ(sanctuary.GetCount(), 0u);
}

TEST_F(DBListTest, DisconnectKeepsTheDatabasesInUse) {
    BuildMini();
    BuildLarge();
    core_LocalDBList& list = StartList();
    core_DatabaseSanctuary sanctuary;
    core_Database* used = list.CreateDB("MINI");
    core_Database* unused = list.CreateDB("LRGE");
    ASSERT_NE(used, nullptr);
    ASSERT_NE(unused, nullptr);
    used->ShareCheckIn();
    unused->ShareCheckIn();
    // Checking in and out again leaves the database registered but without users, which is the
    // state that Disconnect clears.
    unused->ShareCheckOut();
    list.Disconnect();
    EXPECT_EQ(sanctuary.GetCount(), 1u);
    EXPECT_EQ(sanctuary.FindDatabase("MINI"), used);
    EXPECT_EQ(sanctuary.FindDatabase("LRGE"), nullptr);
    EXPECT_EQ(used->Count(), 1u);  // still usable
    EXPECT_EQ(list.Count(), 2u);   // the list works on
    // The last use ends while the sanctuary still exists; being a local object, it goes at the end
    // of the test.
    used->ShareCheckOut();
}

TEST_F(DBListTest, ASelectionSetsOnlyHarmlessItems) {
    BuildMini();
    core_LocalDBList& list = StartList();
    // S selects by set and N lists items to store in the opened database. Of these just x.note and
    // plain arrive; the others are dropped for their tag, such as filelink.x or FL, or for a value
    // with a backslash, a slash or a drive letter.
    core_Database* db = list.CreateDB(
        "S(MI)N(x.note=hello,filelink.x=notes.txt,FL=MINI.T0,:21=MINI.X,!01=1,component.h=a,"
        "up=..\\up,slash=a/b,drive=C:x,plain=fine)");
    ASSERT_NE(db, nullptr) << LastErrorCode();
    core_DatabaseInfo& info = db->GetDatabaseInfo();
    EXPECT_STREQ(info.GetId(), "MINI");
    EXPECT_STREQ(info["x.note"], "hello");
    EXPECT_STREQ(info["plain"], "fine");
    for (const char* tag :
         {"filelink.x", "FL", CFG_BANG01_THESAURUS, "component.h", "up", "slash", "drive"})
        EXPECT_EQ(info[tag], nullptr) << tag;
    // The database has an item of its own under this tag, so the check is that the selection did
    // not replace it, not that it is absent.
    EXPECT_STRNE(info[CFG_21_RECORD_TEXT], "MINI.X");  // the record text stays the database's own
    delete db;
    EXPECT_EQ(list.CreateDB("S(ZZ)"), nullptr);  // a selection of nothing
}

TEST_F(DBListTest, AGroupEntrysCodesMayBeSeparatedByBlanks) {
    BuildMini();
    // Two blanks stand between the codes on purpose: a run of them must count as one separator,
    // giving the list MINI,LRGE.
    BuildSpec(SmallSpec("MGRP", "Group", {{CFG_L02_MEMBER_CODES, "MINI  LRGE"}}), "GROUP1");
    BuildLarge();
    core_LocalDBList& list = StartList();
    core_DatabaseSanctuary sanctuary;
    // A database registered under the group's code list is the group's.
    core_Database* stand = list.CreateDB("MINI");
    ASSERT_NE(stand, nullptr);
    // Gives an ordinary database the group's code list as its code. ForgetId has to follow, so
    // that the identifier is read again from the changed item, and both come before the check-in
    // that registers it.
    stand->GetDatabaseInfo().StoreItem(CFG_L01_CODE, "MINI,LRGE");
    stand->GetDatabaseInfo().ForgetId();
    stand->ShareCheckIn();
    // The entry's code is MGRP, but the registered database is found through the member codes, so
    // no group is built.
    EXPECT_EQ(list.CreateDB("MGRP"), stand);
    stand->ShareCheckOut();
}

// Group databases end to end.
class DBListGroupTest : public WrapDbTest {
  protected:
    // Prepares two members with different families, a group that names both, and an entry that is
    // listed but cannot be opened.
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildSpec(
            SmallSpec("MINA", "Mini A", {{CFG_L07_FAMILY, "01"}, {CFG_D12_SHOW_FIELDS, "AU, TI"}}),
            "MINA1");
        BuildSpec(SmallSpec("MINB", "Mini B", {{CFG_L07_FAMILY, "02"}}), "MINB1");
        BuildSpec(SmallSpec("MGRP", "Group", {{CFG_L02_MEMBER_CODES, "MINA,MINB"}}), "MGRP1");
        // A database whose record text is gone: listed, but it does not open.
        BuildSpec(SmallSpec("BRKN", "Broken", {{CFG_L07_FAMILY, "09"}}), "BRKN1");
        // Removed after the volume is built, so the list still finds the entry and the failure
        // comes at opening.
        std::filesystem::remove(Volume("BRKN1") / "BRKN.T0");
    }
};

TEST_F(DBListGroupTest, AGroupEntryOpensWithItsMembers) {
    core_LocalDBList& list = StartList();
    core_Database* group = list.CreateDB("MGRP");
    ASSERT_NE(group, nullptr) << LastErrorCode();
    EXPECT_EQ(group->GetType(), core_Database::Group);
    ASSERT_EQ(group->Count(), 2u);
    // Members keep the order of the group's code list.
    EXPECT_STREQ(group->GetMember(0u)->GetDatabaseInfo().GetId(), "MINA");
    EXPECT_STREQ(group->GetMember(1u)->GetDatabaseInfo().GetId(), "MINB");
    EXPECT_EQ(group->GetMember("MINB"), group->GetMember(1u));
    core_DatabaseInfo& info = group->GetDatabaseInfo();
    // Each member adds its family and a comma, so the comma after the last one belongs to the
    // expected text.
    EXPECT_STREQ(info[CFG_L07_FAMILY], "01,02,");
    // Each field is marked with the family of the member it comes from. MINA lists AU and TI and
    // has family 01; MINB lists no fields and adds nothing.
    EXPECT_STREQ(info[CFG_D12_SHOW_FIELDS], "AU:01,TI:01");
    EXPECT_STREQ(info[CFG_GROUP_SET_COUNT], "2");
    EXPECT_NE(group->GetContext(core_Database::SearchEngineContext), nullptr);
    delete group;
}

TEST_F(DBListGroupTest, CodesThatDoNotOpenAreReported) {
    core_LocalDBList& list = StartList();
    // One code that opens is enough for a group; the other is recorded as missing instead of
    // failing the call.
    core_GroupDatabase* group = list.BuildGroupDatabase("MINA,NONE");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(), 1u);
    EXPECT_STREQ(group->GetDatabaseInfo()[CFG_GROUP_MISSING_CODES], "NONE");
    delete group;

    const int mina = list.LocateDB("MINA");
    const int broken = list.LocateDB("BRKN");
    ASSERT_GE(mina, 0);
    ASSERT_GE(broken, 0);
    const std::string indexes = std::to_string(mina) + "," + std::to_string(broken);
    // The request is made by index, but the missing member is reported by its code. The result is
    // a group of one, because two entries were asked for.
    core_Database* several = list.CreateMultipleDBs(indexes.c_str());
    // Drops any error the failed member left, so that it does not stay pending after the test.
    ClearError();
    ASSERT_NE(several, nullptr);
    EXPECT_EQ(several->Count(), 1u);
    EXPECT_STREQ(several->GetDatabaseInfo()[CFG_GROUP_MISSING_CODES], "BRKN");
    delete several;
}

TEST_F(DBListTest, BuildGroupDatabaseOfUnknownCodesLeavesNothing) {
    BuildMini();
    core_LocalDBList& list = StartList();
    // When no code opens, the result is null and not an empty group, so callers have to check it.
    EXPECT_EQ(list.BuildGroupDatabase("NONE,ZZZZ"), nullptr);
    ClearError();
}

}  // namespace
