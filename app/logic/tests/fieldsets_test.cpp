// Field sets: the pseudo-fields and output sets on MINI's own field table
// and on a table made for the cases (hidden fields, a database set listing
// a hidden field, holdings fields, full text, the settings' keys), the
// field list texts and the current field set with its help keys.
#include "app/logic/fieldsets.h"

#include "app/logic/members.h"
#include "app/logic/tests/fakes.h"
#include "core/dbfiles/tests/dict_test_support.h"

using applogic::FakeMessages;
using applogic::FakeProfile;
using dicttest::DictTest;

namespace {

class FieldSetTest : public DictTest {
  protected:
    void SetUp() override {
        DictTest::SetUp();
        for (int n : {5450, 5451, 5452, 5453, 5454, 5468, 5484, 5485})
            texts_.Format(n, "T" + std::to_string(n));
    }
    void TearDown() override {
        if (own_) {
            own_->DeActivate(own_);
            own_->Destroy(own_);
            mmFree(own_);
        }
        if (info_) {
            ConfigDeActivate(info_);
            ConfigDestroy(info_);
            mmFree(info_);
        }
        DictTest::TearDown();
    }

    // A table of the fields given: name, flags, index type, members (a
    // set), display level.
    struct Field {
        const char* name;
        u32 flags;
        u32 indexType;
        const char* members;
        u32 level;
    };
    FieldTableObject_t* MakeTable(const std::vector<Field>& fields) {
        info_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(info_);
        own_ = static_cast<FieldTableObject_t*>(GenericFieldTableCreate("DEMO", info_));
        own_->Activate(own_);
        u32 number = 1;
        for (const Field& f : fields) {
            FieldInfo_t r{};
            r.position = FIELD_POSITION_LAST;
            std::strcpy(r.shortName, f.name);
            r.flags = f.flags;
            r.indexType = f.indexType;
            r.displayLevel = f.level;
            r.firstNumber = r.lastNumber = number++;
            if (f.members) {
                r.members = mmAlloc(static_cast<u32>(std::strlen(f.members) + 1),
                                    MM_SINGLE | MM_ZEROFILL, 3, 0);
                std::memcpy(mmLock(r.members), f.members, std::strlen(f.members) + 1);
                mmUnlock(r.members);
            }
            own_->AddField(own_, &r);
        }
        return own_;
    }
    void Info(const char* tag, const std::string& value) {
        ConfigStoreItem(info_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }
    static std::string List(FieldTableObject_t* table, const char* set, bool holdings = false) {
        return FieldListText(table, set, holdings, ',');
    }

    FakeMessages texts_;
    FieldTableObject_t* own_ = nullptr;
    ConfigObject_t* info_ = nullptr;
};

constexpr u32 kSPD = FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE;

TEST_F(FieldSetTest, PseudoFieldsAndOutputSetsOnMini) {
    featureFields_ = true;
    BuildMini(volbuild::InvertedLayout::kVxci);
    table_->Activate(table_);
    FakeProfile settings("[Show]\nMI=TI\n");  // MINI's family
    uiFieldSources sources{config_, &texts_, &settings, false};
    AddProgramFields(table_, sources);
    EXPECT_EQ("TI,AB", List(table_, "*A"));
    EXPECT_EQ("TI", List(table_, "*C"));                // [Show] MINI=TI
    EXPECT_EQ(List(table_, "*R"), List(table_, "*D"));  // no D13: "CITN" gives nothing
    EXPECT_EQ("", List(table_, "*LHM"));

    uiFieldSet set(table_);
    set.SetFieldSet("*A");
    EXPECT_EQ(2u, set.GetCount());
    ASSERT_NE(nullptr, set.GetField(1));
    EXPECT_STREQ("AB", set.GetField(1)->shortName);
    EXPECT_EQ(nullptr, set.GetField(2));
    std::string key = "unchanged";
    EXPECT_EQ(0, set.GetHelpKey("*A", key));
    EXPECT_EQ(0, set.GetHelpKey("ZZ", key));
    EXPECT_EQ("unchanged", key);
    EXPECT_EQ(1, set.GetHelpKey("TI", key));
    EXPECT_EQ("zzfield-TI", key);
    EXPECT_EQ(2u, set.GetCount());  // the set's look-up is made again
    EXPECT_STREQ("TI", set.GetField(0)->shortName);
    table_->DeActivate(table_);
}

TEST_F(FieldSetTest, HiddenFieldsDatabaseSetsHoldingsAndFullText) {
    FieldTableObject_t* t = MakeTable({
        {"TI", kSPD | FIELD_SEARCHABLE, 1, nullptr, 0},
        {"AU", kSPD | FIELD_SEARCHABLE, 2, nullptr, 0},
        {"HX", kSPD | FIELD_HIDDEN, 2, nullptr, 0},
        {"ST", kSPD, 0, "TI,HX", 0},  // lists a hidden field
        {"SU", kSPD, 0, "TI,AU", 0},
        {"*LHX", kSPD, 0, nullptr, 0},
        {"FTXT", kSPD | FIELD_FULL_TEXT, 1, nullptr, 0},
    });
    Info("L07", "FAM");
    Info("D14", "ST,AU");
    Info("L24", "TI,HX,AU");
    Info("!08", "1");
    FakeProfile settings("[Show]\nFAM=ST,AU\n[Print]\nFAM=AU\n");
    AddProgramFields(t, {info_, &texts_, &settings, true});

    // No holdings: no "*LH" field anywhere; hidden fields stay out.
    EXPECT_EQ("TI,AU,HX,FTXT", List(t, "*A"));
    EXPECT_EQ(std::string::npos, List(t, "*A").find("*LH"));
    EXPECT_EQ("TI,AU,FTXT", List(t, "*AS"));
    EXPECT_EQ("TI", List(t, "*F"));       // the full text is not searchable here
    EXPECT_EQ("TI,AU", List(t, "*DEF"));  // HX is hidden
    EXPECT_EQ("FTXT", List(t, "*FT"));
    // "*E" from D14: its expansion (ST's members and AU, HX left out as
    // hidden) with the full text; "*C" from [Show] FAM=ST,AU: AU and the
    // full text (the table's walk shows ST's members, not ST itself).
    EXPECT_EQ("TI,AU,FTXT", List(t, "*E"));
    EXPECT_EQ("AU,FTXT", List(t, "*C"));
    EXPECT_EQ("AU,FTXT", List(t, "*D"));  // [Print] FAM=AU
    EXPECT_EQ(std::string::npos, List(t, "*R").find("FTXT"));

    // The program's sets carry the set flag and their display names.
    ASSERT_EQ(1u, t->Lookup(t, "*C", 0));
    FieldInfo_t* c = t->Skipto(t, 0);
    EXPECT_EQ(kProgramSet, c->reserved2);
    EXPECT_EQ(0x401u, c->flags);
    EXPECT_STREQ("T5454", c->displayName);
    ASSERT_EQ(1u, t->Lookup(t, "*M", 0));
    EXPECT_STREQ("T5485", t->Skipto(t, 0)->longName);

    // Lists with holdings on end with the holdings pseudo-fields.
    EXPECT_EQ("TI,AU,*LHM,*LHC", List(t, "SU", true));
    EXPECT_EQ(std::string("TI\0AU\0\0", 7), FieldListText(t, "SU", false, 0));
    EXPECT_EQ(std::string("\0", 1), FieldListText(t, "NOSUCH", true, 0));
}

TEST_F(FieldSetTest, HoldingsDatabaseAndAnOutputSetFromR) {
    FieldTableObject_t* t = MakeTable({
        {"TI", kSPD, 2, nullptr, 0},
        {"*LHX", kSPD, 0, nullptr, 0},
    });
    Info("L01", "DEMO");
    Info("D12", "");
    SetHoldingsSwitch(1);
    AddProgramFields(t, {info_, &texts_, nullptr, false});
    EXPECT_EQ("TI", List(t, "*A", false));
    EXPECT_EQ("TI,*LHX,*LHM,*LHC", List(t, "*A", true));
    EXPECT_EQ("TI", List(t, "*C"));  // empty D12: from "*R" (TI, *LHX) with holdings
    SetHoldingsSwitch(0);
}

// The index screen limits a term to the members whose restriction names a
// free-text set: a set whose first field has index kind 1.
TEST_F(FieldSetTest, ASetWhoseFirstFieldIsFreeTextIsKindOne) {
    // A set's fields come in the table's order.
    FieldTableObject_t* t = MakeTable({
        {"AU", kSPD | FIELD_SEARCHABLE, 2, nullptr, 0},
        {"TI", kSPD | FIELD_SEARCHABLE, 1, nullptr, 0},
        {"AB", kSPD | FIELD_SEARCHABLE, 3, nullptr, 0},
        {"KW", kSPD, 0, "AB,TI", 0},
        {"SU", kSPD, 0, "TI,AU", 0},
    });
    uiFieldSet set(t);
    set.SetFieldSet("SU");
    struct Case {
        const char* name;
        bool kindOne;
    };
    for (const Case& c : {Case{"KW", true}, Case{"TI", true}, Case{"SU", false}, Case{"AB", false},
                          Case{"NOSUCH", false}, Case{"", false}}) {
        EXPECT_EQ(c.kindOne, set.NamesKindOneSet(c.name)) << c.name;
        // The current set stays what it was.
        EXPECT_STREQ("SU", set.GetText());
        ASSERT_NE(nullptr, set.GetField(0));
        EXPECT_STREQ("AU", set.GetField(0)->shortName);
    }
}

}  // namespace
