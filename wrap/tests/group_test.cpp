// Group databases: the merging rules of their information, member orders,
// adding members, and (once the core builds group databases) groups opened
// end to end.
#include <string>
#include <utility>
#include <vector>

#include "core/group/groupdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "wrap/groupdatabase.h"
#include "wrap/grouprules.h"
#include "wrap/tests/wrap_test_support.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// A database object over no core database, its information made here.
core_Database* Member(const Items& items) {
    // The caller owns the result, and either deletes it or hands it to a group that does.
    auto* database = new core_Database();
    for (const auto& [tag, value] : items) {
        // The length is passed because a value may hold a zero byte inside, as those of Dates do.
        // The extra 1 stores the string's closing zero too.
        database->GetDatabaseInfo().StoreItem(tag.c_str(), value.data(),
                                              static_cast<unsigned>(value.size() + 1));
    }
    return database;
}

// Joins two dates with a zero byte. With the closing zero that Member stores, the item holds two C
// strings one after the other, the begin date and then the end date.
std::string Dates(const std::string& begin, const std::string& end) {
    return begin + std::string(1, '\0') + end;
}

// Gives a missing item a text of its own, so the tests can tell it from an item that is there but
// empty.
std::string Item(const core_Config& config, const char* tag) {
    const char* value = config[tag];
    return value ? value : "<none>";
}

using GroupRulesTest = WrapTest;

TEST_F(GroupRulesTest, WholeElementsOfALIst) {
    struct Case {
        const char* list;
        const char* element;
        int held;
    } cases[] = {
        {"AMED,", "MED", 0}, {"MEDL,MED", "MED", 1}, {"MED", "MED", 1}, {"MEDL", "MED", 0},
        {"A,,B", "", 1},     {"A,B", "", 0},         {"", "", 1},       {"01,02,", "02", 1},
    };
    // A match must fill the whole space between commas or list ends: "AMED," does not hold "MED".
    // The empty element is held by "A,,B" and by the empty list, but not by "A,B".
    for (const Case& c : cases)
        EXPECT_EQ(core_ListHoldsElement(c.list, c.element), c.held) << c.list << " " << c.element;
}

TEST_F(GroupRulesTest, FieldListsAreTaggedWithTheMembersSet) {
    core_DBListInfo group, a, b, none;
    a.StoreItem(CFG_L07_FAMILY, "03");
    a.StoreItem(CFG_D12_SHOW_FIELDS, "AU, TI");
    b.StoreItem(CFG_L07_FAMILY, "01");
    b.StoreItem(CFG_D12_SHOW_FIELDS, "AU,,TI,");
    // Each field gets the member's set id as a suffix, and the blank after the comma in "AU, TI"
    // is dropped, giving "AU:03,TI:03".
    core_GroupTagMergeFields(group, a, CFG_D12_SHOW_FIELDS);
    EXPECT_EQ(Item(group, CFG_D12_SHOW_FIELDS), "AU:03,TI:03");
    core_GroupTagMergeFields(group, a, CFG_D12_SHOW_FIELDS);  // nothing new
    EXPECT_EQ(Item(group, CFG_D12_SHOW_FIELDS), "AU:03,TI:03");
    core_GroupTagMergeFields(group, b,
                             CFG_D12_SHOW_FIELDS);  // an empty element gives the suffix alone
    EXPECT_EQ(Item(group, CFG_D12_SHOW_FIELDS), "AU:03,TI:03,AU:01,:01,TI:01");
    core_GroupTagMergeFields(group, none, CFG_D12_SHOW_FIELDS);
    EXPECT_EQ(Item(group, CFG_D12_SHOW_FIELDS), "AU:03,TI:03,AU:01,:01,TI:01");
    // An item that neither side has stays missing; the merge does not create an empty one.
    core_GroupTagMergeFields(group, none, CFG_D13_PRINT_FIELDS);
    EXPECT_EQ(Item(group, CFG_D13_PRINT_FIELDS), "<none>");
}

TEST_F(GroupRulesTest, SetsAndThesaurusIds) {
    core_DBListInfo group;
    const char* sets[] = {"01", "02", "01", "0"};
    for (const char* set : sets) {
        core_DBListInfo member;
        member.StoreItem(CFG_L07_FAMILY, set);
        // Each new id is added with a comma after it. The second "01" is skipped, but "0" is added
        // although "01" contains it, because whole elements are compared.
        core_GroupMergeSetId(group, member);
    }
    EXPECT_EQ(Item(group, CFG_L07_FAMILY), "01,02,0,");

    core_DBListInfo thesauri;
    // The steps build on one group, so each expected value includes what earlier steps left. A
    // member marked "0" adds nothing, one marked "1" without an id leaves an empty item, and "MES"
    // is added beside "MESH" because ids are compared whole.
    struct Step {
        const char* has;
        const char* d18;
        const char* after;
    } steps[] = {
        {"0", "MESH", "<none>"},  {"1", nullptr, ""},        {"1", "MESH", "MESH"},
        {"1", "MES", "MESH,MES"}, {"1", "MESH", "MESH,MES"}, {"1", nullptr, "MESH,MES"},
    };
    for (const Step& s : steps) {
        core_DBListInfo member;
        member.StoreItem(CFG_BANG01_THESAURUS, s.has);
        if (s.d18)
            member.StoreItem(CFG_D18_THESAURUS_ID, s.d18);
        core_GroupMergeThesaurusId(thesauri, member);
        EXPECT_EQ(Item(thesauri, CFG_D18_THESAURUS_ID), s.after) << s.d18;
    }
}

TEST_F(GroupRulesTest, Summaries) {
    // Makes a member's information on the heap. The test owns these objects and deletes them at
    // its end.
    auto make = [](const Items& items) {
        auto* info = new core_DBListInfo();
        for (const auto& [tag, value] : items)
            info->StoreItem(tag.c_str(), value.c_str());
        return info;
    };
    std::vector<core_DBListInfo*> members = {
        make({{CFG_L01_CODE, "MA"},
              {CFG_L07_FAMILY, "01"},
              {CFG_BANG01_THESAURUS, "1"},
              {CFG_D18_THESAURUS_ID, "MESH"},
              {CFG_D20_THESAURUS_FIELDS, "X"},
              {CFG_L26_MAP_TO_FIELDS, "AU,TI"}}),
        make({{CFG_L01_CODE, "MB"},
              {CFG_L07_FAMILY, "01"},
              {CFG_BANG01_THESAURUS, "1"},
              {CFG_D18_THESAURUS_ID, "MESH"},
              {CFG_D20_THESAURUS_FIELDS, "X"},
              {CFG_L26_MAP_TO_FIELDS, "AU"}}),
        make({{CFG_L01_CODE, "EM"},
              {CFG_L07_FAMILY, "02"},
              {CFG_BANG01_THESAURUS, "1"},
              {CFG_D20_THESAURUS_FIELDS, "Y"},
              {CFG_L26_MAP_TO_FIELDS, "AU,TI"}}),
    };
    core_DBListInfo group;
    // The summary is made only for a group already marked as having a thesaurus, so this has to
    // come before the call.
    group.StoreItem(CFG_BANG01_THESAURUS, "1");
    core_GroupThesaurusSummary(group, members.data(), 3);
    EXPECT_EQ(Item(group, CFG_GROUP_THESAURUS_COUNT), "2");  // MESH and EM (its code)
    EXPECT_EQ(Item(group, CFG_GROUP_SAME_THESAURUS), "<none>");
    // The first two members both name X, which is listed once, followed by the third member's Y.
    EXPECT_EQ(Item(group, CFG_D20_THESAURUS_FIELDS), "X,Y");
    // Counts different set ids, not members: 01, 01 and 02 give 2.
    core_GroupSetCount(group, members.data(), 3);
    EXPECT_EQ(Item(group, CFG_GROUP_SET_COUNT), "2");
    core_GroupVocabularyMaps(group, members.data(), 3);
    // The first member's list comes first, then the second's after a comma and a blank. The third
    // list equals the first and adds nothing.
    EXPECT_EQ(Item(group, CFG_L26_MAP_TO_FIELDS), "AU,TI, AU");
    // No member has this item, yet the group gets it as an empty string instead of going without.
    EXPECT_EQ(Item(group, CFG_L27_MAP_FROM_FIELDS), "");

    core_DBListInfo same;
    same.StoreItem(CFG_BANG01_THESAURUS, "1");
    // The count of 2 leaves out the third member. The two that remain share MESH, so one thesaurus
    // is counted and the group is marked as having the same one.
    core_GroupThesaurusSummary(same, members.data(), 2);
    EXPECT_EQ(Item(same, CFG_GROUP_THESAURUS_COUNT), "1");
    EXPECT_EQ(Item(same, CFG_GROUP_SAME_THESAURUS), "1");

    members[1]->StoreItem(CFG_BANG01_THESAURUS, "0");  // a member without the thesaurus
    core_DBListInfo mixed;
    mixed.StoreItem(CFG_BANG01_THESAURUS, "1");
    core_GroupThesaurusSummary(mixed, members.data(), 2);
    // Only the first member's thesaurus is left to count, but the mark for a common one is
    // withheld, since not all members have it.
    EXPECT_EQ(Item(mixed, CFG_GROUP_THESAURUS_COUNT), "1");
    EXPECT_EQ(Item(mixed, CFG_GROUP_SAME_THESAURUS), "<none>");

    // Names count whole: MES is another thesaurus than MESH.
    members[1]->StoreItem(CFG_BANG01_THESAURUS, "1");
    members[1]->StoreItem(CFG_D18_THESAURUS_ID, "MES");
    core_DBListInfo apart;
    apart.StoreItem(CFG_BANG01_THESAURUS, "1");
    core_GroupThesaurusSummary(apart, members.data(), 2);
    EXPECT_EQ(Item(apart, CFG_GROUP_THESAURUS_COUNT), "2");

    core_DBListInfo plain;  // a group without a thesaurus gets no summary
    core_GroupThesaurusSummary(plain, members.data(), 3);
    EXPECT_EQ(Item(plain, CFG_GROUP_THESAURUS_COUNT), "<none>");
    for (core_DBListInfo* m : members)
        delete m;
}

TEST_F(GroupRulesTest, DescendingDateInSetOrder) {
    // Each case ties on the earlier rules to reach a later one, and its codes are picked so that a
    // wrong order of rules shows. MD95 would come before MD98 by code, for instance, but its
    // earlier end date puts it after.
    struct Case {
        Items a, b;
        int expected;  // sign
    } cases[] = {
        // Set ids first.
        {{{CFG_L07_FAMILY, "01"}, {CFG_L01_CODE, "ZZZZ"}},
         {{CFG_L07_FAMILY, "02"}, {CFG_L01_CODE, "AAAA"}},
         -1},
        // The later end date first.
        {{{CFG_L07_FAMILY, "05"},
          {CFG_L01_CODE, "MD95"},
          {CFG_L17_DATE_RANGE, Dates("19950101", "19951231")}},
         {{CFG_L07_FAMILY, "05"},
          {CFG_L01_CODE, "MD98"},
          {CFG_L17_DATE_RANGE, Dates("19980101", "19981231")}},
         1},
        // Equal dates: the code after the common part.
        {{{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "MD90"}},
         {{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "MD95"}},
         -1},
        // No common part: a digit in fourth place first.
        {{{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "ABCD"}},
         {{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "1234"}},
         1},
        // Otherwise the greater title first.
        {{{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "AB"}, {CFG_L03_TITLE, "Alpha"}},
         {{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "CD"}, {CFG_L03_TITLE, "Beta"}},
         1},
        {{{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "AB"}},
         {{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "AB"}},
         0},
    };
    for (const Case& c : cases) {
        core_Database* a = Member(c.a);
        core_Database* b = Member(c.b);
        // The order takes addresses of the database pointers, as a comparison of array elements
        // does. A negative result puts a first.
        const int order = core_GroupDatabase::DescendingDateInSetOrder(&a, &b);
        // Brings the result down to -1, 0 or 1, because only its sign matters.
        EXPECT_EQ((order > 0) - (order < 0), c.expected) << a->GetDatabaseInfo().GetId();
        delete a;
        delete b;
    }
}

TEST_F(GroupRulesTest, MemberArraySortsAndSearches) {
    core_GroupDatabase::VDBArray array;
    core_Database* a = Member({{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "MD90"}});
    core_Database* b = Member({{CFG_L07_FAMILY, "01"}, {CFG_L01_CODE, "XX"}});
    core_Database* c = Member({{CFG_L07_FAMILY, "05"}, {CFG_L01_CODE, "MD95"}});
    // Appended out of order on purpose. Set 01 must come first, then within set 05 code MD90
    // before MD95.
    array.Append(c);
    array.Append(a);
    array.Append(b);
    array.Sort(core_GroupDatabase::DescendingDateInSetOrder);
    EXPECT_EQ(array[0], b);
    EXPECT_EQ(array[1], a);
    EXPECT_EQ(array[2], c);
    // An index past the end gives null, so callers can test the result instead of the count.
    EXPECT_EQ(array[3], nullptr);
    // The search uses the same order to decide equality and takes the address of the pointer it
    // looks for.
    EXPECT_EQ(array.LSearch(&c, core_GroupDatabase::DescendingDateInSetOrder), 2u);
    // Both arrays now hold the same three pointers, and neither deletes the databases, so the test
    // deletes each one once.
    core_GroupDatabase::VDBArray copy(array);  // the pointers, not the databases
    EXPECT_EQ(copy[1], a);
    delete a;
    delete b;
    delete c;
}

// The members' information merges into the group's as they are added;
// the core group takes them at Initialize.
TEST_F(GroupRulesTest, AMembersInformationMergesIntoTheGroups) {
    core_GroupDatabase group(prString("G"), 1);
    EXPECT_EQ(group.IsUsable(), 1);
    EXPECT_EQ(LastErrorCode(), 0u);
    // The empty name stands for the group itself, while an unknown code gives null.
    EXPECT_EQ(group.GetMember(""), &group);
    EXPECT_EQ(group.GetMember("MINA"), nullptr);

    // The group takes over the new database. The last argument asks for the check for duplicates.
    group.AddMember(
        Member({{CFG_L01_CODE, "MEDL"}, {CFG_L07_FAMILY, "01"}, {CFG_D12_SHOW_FIELDS, "AU, TI"}}),
        1);
    group.AddMember(
        Member({{CFG_L01_CODE, "AMED"}, {CFG_L07_FAMILY, "02"}, {CFG_D12_SHOW_FIELDS, "AU"}}), 1);
    group.AddMember(Member({{CFG_L01_CODE, "MED"}, {CFG_L07_FAMILY, "01"}}),
                    1);  // not a duplicate of either
    // Only the code decides: the different set id 03 does not save this database, and 03 does not
    // turn up in the group's set ids below.
    group.AddMember(Member({{CFG_L01_CODE, "MED"}, {CFG_L07_FAMILY, "03"}}),
                    1);  // a duplicate: deleted
    EXPECT_EQ(group.GetMemberCount(), 3u);
    // This reference goes on showing the group's information, so the id read through it later
    // includes the member added after this point.
    core_DatabaseInfo& info = group.GetDatabaseInfo();
    EXPECT_STREQ(info.GetId(), "MEDL,AMED,MED");
    EXPECT_EQ(Item(info, CFG_L07_FAMILY), "01,02,");
    // The third member has no show fields and the refused one was never merged, so only the first
    // two contribute.
    EXPECT_EQ(Item(info, CFG_D12_SHOW_FIELDS), "AU:01,TI:01,AU:02");
    EXPECT_EQ(group.GetMember(1u)->GetDatabaseInfo().GetId(), std::string("AMED"));
    EXPECT_EQ(group.GetMember(3u), nullptr);

    // Without the check a database of a code already there is added.
    core_Database* again = Member({{CFG_L01_CODE, "MEDL"}, {CFG_L07_FAMILY, "01"}});
    group.AddMember(again, 0);
    EXPECT_EQ(group.GetMemberCount(), 4u);
    EXPECT_EQ(group.GetMember(3u), again);
    EXPECT_STREQ(info.GetId(), "MEDL,AMED,MED,MEDL");
    // Null asks for the default order. The set ids stand as 01, 02, 01, 01 before the sort, so the
    // 02 moves from index 1 to the end.
    group.SortMembers(nullptr);  // not handed to the core yet: sorted
    EXPECT_STREQ(group.GetMember(0u)->GetDatabaseInfo().GetSetid(), "01");
    EXPECT_STREQ(group.GetMember(3u)->GetDatabaseInfo().GetSetid(), "02");
    // Comes after the sort, because the members' order can be changed this way only until they are
    // handed to the core.
    group.Initialize();  // no core group: no contexts
    EXPECT_EQ(group.GetContext(0), nullptr);
}  // the group deletes the members it owns (LeakSanitizer checks)

}  // namespace
