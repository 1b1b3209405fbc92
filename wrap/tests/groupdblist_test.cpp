// The group of database lists: entries of the member lists in the order
// they were added, opened through the list that holds them; refreshing,
// disconnecting, the core's limit of members, and the lists' ownership
// (checked by the leak sanitizer at the end).
#include "wrap/groupdblist.h"

#include <string>

#include "core/group/groupdb.h"
#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class GroupDBListTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        BuildLarge(50);
        StartList();
    }
    core_LocalDBList* NewLocalList() { return new core_LocalDBList(*env_->GetConfiguration(), 0); }
    static std::string Code(core_DBList& list, unsigned i) {
        core_DBListInfo* info = list.GetDbInfo(i);
        return info ? info->GetId() : "<none>";
    }
};

TEST_F(GroupDBListTest, EntriesOfTheMembersOneAfterAnother) {
    const unsigned n = list_->Count();
    ASSERT_GE(n, 2u);
    core_GroupDBList group;
    EXPECT_EQ(group.GetType(), core_DBList::GroupList);
    EXPECT_EQ(group.Count(), 0u);
    EXPECT_EQ(group.CreateDB("MINI"), nullptr);

    group.AddMember(NewLocalList());
    group.AddMember(NewLocalList());
    EXPECT_EQ(group.CountMembers(), 2u);
    EXPECT_EQ(group.Refresh(), 1);  // the members scanned their volumes
    ASSERT_EQ(group.Count(), 2 * n);
    const int mini = group.LocateDB("MINI");
    ASSERT_GE(mini, 0);
    EXPECT_LT(static_cast<unsigned>(mini), n);  // the first list's
    EXPECT_EQ(Code(group, n + static_cast<unsigned>(mini)), "MINI");

    // Opened through the second list.
    core_Database* second = group.CreateDB(n + static_cast<unsigned>(mini));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetDatabaseInfo().GetId(), "MINI");
    delete second;
    core_Database* large = group.CreateDB("LRGE");
    ASSERT_NE(large, nullptr);
    delete large;

    EXPECT_EQ(group.Refresh(), 0);  // nothing changed
    group.Disconnect();
    EXPECT_EQ(group.Count(), 2 * n);
}

TEST_F(GroupDBListTest, NineMembersAtMost) {
    core_GroupDBList group;
    for (unsigned i = 0; i < GROUPDB_MAX_LISTS; ++i)
        group.AddMember(NewLocalList());
    EXPECT_EQ(LastErrorCode(), 0u);
    group.AddMember(NewLocalList());  // refused and deleted
    EXPECT_EQ(LastErrorCode(), GROUPDB_ERR_TOO_MANY_LISTS);
    ClearError();
    EXPECT_EQ(group.CountMembers(), GROUPDB_MAX_LISTS);
    group.AddMember(nullptr);
    EXPECT_EQ(group.CountMembers(), GROUPDB_MAX_LISTS);
}

}  // namespace
