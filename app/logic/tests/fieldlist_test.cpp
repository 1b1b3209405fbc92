// The field lists' rows over MINI's own fields and over a two-member
// session made for the cases (a universal group, field sets, hidden
// fields): what each list admits, row texts and indents, headers, texts of
// a selection, labels, and selecting rows from a text again.
#include "app/logic/fieldlist.h"

#include "app/logic/tests/fakes.h"
#include "core/dbfiles/tests/dict_test_support.h"

using applogic::FakeMessages;
using applogic::FakeProfile;
using dicttest::DictTest;

namespace {

// A source filled by hand. members and names are parallel and indexed without a check, so names
// needs an entry for each member table.
class Session : public uiFieldListSource {
  public:
    FieldTableObject_t* SessionTable() override { return session; }
    unsigned MemberCount() override { return static_cast<unsigned>(members.size()); }
    FieldTableObject_t* MemberTable(unsigned m) override { return members[m]; }
    std::string MemberName(unsigned m) override { return names[m]; }
    std::string MemberTitle(unsigned m) override { return "Title " + names[m]; }
    long SessionInfoNumber(const char* tag) override {
        return std::string(tag) == "!27" ? holdings : 0;
    }
    std::string Text(int number) override {
        return number == kMsgUniversalGroup ? "Universal:" : "T" + std::to_string(number);
    }
    FieldTableObject_t* session = nullptr;
    std::vector<FieldTableObject_t*> members;
    std::vector<std::string> names;
    long holdings = 0;
};

// The defaults let a plain field be written as name and flags alone. A non-null members makes the
// field a set, given as comma-separated short names.
struct Field {
    const char* name;
    u32 flags;
    const char* members = nullptr;  // a field set
    u32 level = 0;
    const char* longName = "";
    u32 indexType = 2;
};

constexpr u32 kOut = 0x7;  // shown, printed, downloaded
constexpr u32 kUni = 0x400;
constexpr u32 kHide = 0x1000;

class FieldListTest : public DictTest {
  protected:
    void TearDown() override {
        // Tables are released before the ConfigObject_t they were created with, and the base
        // fixture is torn down last, after everything made here has gone.
        for (FieldTableObject_t* t : made_) {
            t->DeActivate(t);
            t->Destroy(t);
            mmFree(t);
        }
        for (ConfigObject_t* c : infos_) {
            ConfigDeActivate(c);
            ConfigDestroy(c);
            mmFree(c);
        }
        DictTest::TearDown();
    }
    // Builds an active table with a configuration of its own. Both are noted in made_ and infos_,
    // so TearDown releases them and a test must not.
    FieldTableObject_t* MakeTable(const std::vector<Field>& fields) {
        auto* info = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(info);
        infos_.push_back(info);
        auto* t = static_cast<FieldTableObject_t*>(GenericFieldTableCreate("DEMO", info));
        t->Activate(t);
        made_.push_back(t);
        u32 number = 1;
        for (const Field& f : fields) {
            FieldInfo_t r{};
            r.position = FIELD_POSITION_LAST;
            // The names are copied unbounded, so the test's names must fit the arrays in
            // FieldInfo_t.
            std::strcpy(r.shortName, f.name);
            std::strcpy(r.longName, f.longName);
            r.flags = f.flags;
            r.indexType = f.indexType;
            r.displayLevel = f.level;
            // Fields are numbered from 1 in list order, each covering a single number: the third
            // field of a table gets 3 as both first and last.
            r.firstNumber = r.lastNumber = number++;
            if (f.members) {
                // The terminator is part of the block, so "TI,AU" takes 6 bytes. The handle is
                // locked just for the copy and unlocked before AddField is given the record.
                u32 size = static_cast<u32>(std::strlen(f.members) + 1);
                r.members = mmAlloc(size, MM_SINGLE | MM_ZEROFILL, 3, 0);
                std::memcpy(mmLock(r.members), f.members, size);
                mmUnlock(r.members);
            }
            t->AddField(t, &r);
        }
        return t;
    }
    static std::vector<std::string> Texts(const uiFieldListModel& list) {
        // One '>' stands for each level of indent, so a single string comparison checks both text
        // and nesting.
        std::vector<std::string> out;
        for (const uiFieldRow& r : list.Rows())
            out.push_back(std::string(r.indent, '>') + r.text);
        return out;
    }

    // Two members: A with a field set and a hidden field with a subfield,
    // B with its own field; both share the universal TI.
    void MakeTwoMembers() {
        two_.session = MakeTable({{"*A", kOut, "TI"},
                                  {"*H", kOut},
                                  {"TI", kOut | kUni | 0x58, nullptr, 0, "Title"},
                                  {"UX", kOut | kUni, "TI,*H"}});
        // HX is left out by its kHide flag and HC, one display level below it, goes with it:
        // neither appears in the rows expected of these tables.
        two_.members = {MakeTable({{"ST", kOut, "TI,AU", 0, "Standard"},
                                   {"TI", kOut | 0x50, nullptr, 0, "Title"},
                                   {"AU", kOut | 0x8},
                                   {"HX", kOut | kHide},
                                   {"HC", kOut, nullptr, 1},
                                   {"PY", kOut}}),
                        MakeTable({{"TI", kOut | 0x50, nullptr, 0, "Title"}, {"SO", kOut}})};
        two_.names = {"AAA", "BBB"};
    }

    FakeMessages texts_;
    Session two_;
    std::vector<FieldTableObject_t*> made_;
    std::vector<ConfigObject_t*> infos_;
};

TEST_F(FieldListTest, MiniHasNoHeadersOrIndentAndReselectsItsText) {
    featureFields_ = true;
    BuildMini(volbuild::InvertedLayout::kVxci);
    table_->Activate(table_);
    // These formats take no arguments, so a row text shows which message it was built from.
    for (int n : {5450, 5451, 5452, 5453, 5454, 5468, 5484, 5485})
        texts_.Format(n, "T" + std::to_string(n));
    FakeProfile settings;
    uiFieldSources sources{config_, &texts_, &settings, false};
    AddProgramFields(table_, sources);
    Session mini;
    mini.session = table_;
    // The session's own table is also its only member, which is why the list is expected to need
    // no grouping.
    mini.members = {table_};
    mini.names = {"MINI"};

    uiFieldListModel show(mini, uiFieldListKind::kShow);
    show.Build();
    ASSERT_FALSE(show.Rows().empty());
    EXPECT_FALSE(show.IsMultiDatabase());
    std::vector<unsigned> all;
    for (unsigned i = 0; i < show.Rows().size(); ++i) {
        const uiFieldRow& row = show.Rows()[i];
        EXPECT_EQ(row.kind, 0) << row.text;
        EXPECT_EQ(row.indent, 0) << row.text;
        all.push_back(i);
    }
    std::vector<std::string> texts = Texts(show);
    EXPECT_EQ(texts, (std::vector<std::string>{"T5451 - T5450", "*A - T5452", "*C - T5454 (TI,AB)",
                                               "Title", "Abstract"}));
    std::string names = show.GetSelectionText(all, 1);
    EXPECT_NE(names.find("TI"), std::string::npos);
    // With one database there is no member to tell apart, so the names carry no ":member" part and
    // still lead back to the same rows.
    EXPECT_EQ(names.find(':'), std::string::npos);
    EXPECT_EQ(show.SelectFromText(names.c_str()), all);
    // There is no header to add, so the selection comes back unchanged.
    EXPECT_EQ(show.AddGroupHeaders({1}), std::vector<unsigned>{1});

    uiFieldListModel sort(mini, uiFieldListKind::kSort);
    sort.Build();
    for (const uiFieldRow& row : sort.Rows())
        EXPECT_NE(row.shortName, "*H");
    table_->DeActivate(table_);
}

TEST_F(FieldListTest, TwoMembersAreGroupedUnderTheirHeaders) {
    MakeTwoMembers();
    uiFieldListModel show(two_, uiFieldListKind::kShow);
    show.Build();
    EXPECT_TRUE(show.IsMultiDatabase());
    // The numbers used below index these rows: 0 *A, 1 *H, 2 the universal header, 3 UX, 4 the
    // universal Title, 5 the AAA header, 6 to 9 its fields, 10 the BBB header, 11 and 12 its
    // fields. A row shows the long name, or the short name where the long one is empty, and a set
    // adds its members in brackets.
    EXPECT_EQ(Texts(show),
              (std::vector<std::string>{"*A", "*H", "Universal:", ">UX (TI,T5450)", ">Title",
                                        "Title AAA (AAA):", ">Standard (TI,AU)", ">Title", ">AU",
                                        ">PY", "Title BBB (BBB):", ">Title", ">SO"}));

    // Names of a selection and back; a universal field carries no member.
    std::vector<unsigned> chosen = {1, 4, 8, 12};
    std::string text = show.GetSelectionText(chosen, 1);
    EXPECT_EQ(text, "*H,TI,AU:AAA,SO:BBB");
    // Form 0 gives the names as the rows show them, where form 1 above gives short names.
    EXPECT_EQ(show.GetSelectionText({4, 6}, 0), "Title,Standard:AAA");
    // Form 3 replaces a set by its members, each with the database's name: row 6 is ST, so it
    // becomes TI:AAA,AU:AAA.
    EXPECT_EQ(show.GetSelectionText({6, 12}, 3), "TI:AAA,AU:AAA,SO:BBB");
    EXPECT_EQ(show.SelectFromText("*H,AU:AAA,SO:BBB"), (std::vector<unsigned>{1, 8, 12}));
    // A name without member is sought in every member group.
    EXPECT_EQ(show.SelectFromText("TI"), (std::vector<unsigned>{7, 11}));
    // Names that match no row are passed over without stopping the search: HX is hidden, ZZ is
    // unknown and no member is called CCC. Only TI:BBB is left, row 11.
    EXPECT_EQ(show.SelectFromText("TI:BBB,HX:AAA,ZZ,PY:CCC"), (std::vector<unsigned>{11}));
    EXPECT_EQ(show.GetLabel({8}), "AU:AAA");
    EXPECT_EQ(show.GetLabel({4}), "Title");
    // Headers are added after the rows given, each once: rows 7 and 8 share header 5, and row 12
    // brings in header 10.
    EXPECT_EQ(show.AddGroupHeaders({7, 8, 12}), (std::vector<unsigned>{7, 8, 12, 5, 10}));
    EXPECT_EQ(show.GetRowMember(show.Rows()[12].data), "BBB");
    // A universal row belongs to no single member, so its member name is empty.
    EXPECT_EQ(show.GetRowMember(show.Rows()[4].data), "");

    // The restriction list looks in the session's rows first.
    uiFieldListModel restrict(two_, uiFieldListKind::kRestriction);
    // Set before Build. Here a bare TI finds one row, where the show list above gave one for each
    // member.
    restrict.SetSearchAllGroups(true);
    restrict.Build();
    std::vector<std::string> rows = Texts(restrict);
    ASSERT_FALSE(rows.empty());
    // The universal header comes first, so neither *A nor *H, which lead the show list, has a row
    // ahead of it here.
    EXPECT_EQ(rows[0], "Universal:");
    EXPECT_EQ(restrict.SelectFromText("TI").size(), 1u);
}

TEST_F(FieldListTest, EmptyGroupsLoseTheirHeaders) {
    MakeTwoMembers();
    // The sort list admits only session fields: every header goes.
    uiFieldListModel sort(two_, uiFieldListKind::kSort);
    sort.Build();
    // The universal TI is the one row left, and with its header gone it also loses its indent.
    EXPECT_EQ(Texts(sort), (std::vector<std::string>{"Title"}));

    // The field search list: the universal TI agrees with both members.
    uiFieldListModel search(two_, uiFieldListKind::kFieldSearch);
    search.Build();
    // TI is the one field admitted, once in each group, so all three headers keep a row and stay.
    // Sets such as UX and ST and plain fields such as PY are left out.
    EXPECT_EQ(Texts(search), (std::vector<std::string>{"Universal:", ">Title", "Title AAA (AAA):",
                                                       ">Title", "Title BBB (BBB):", ">Title"}));
}

}  // namespace
