// Old-limit field indexes read through a real field table: a builder
// database in the old feature form with its field index keyed "@", four
// characters of the field's name and the value; the field table is built
// from its feature file, and the reader takes each field's name from it.
#include <cstring>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/tests/btree_test_support.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "tools/volbuild/database.h"

namespace {

volbuild::FieldDef Def(const char* name, u16 number) {
    volbuild::FieldDef f;
    f.name = name;
    f.number = number;
    f.longName = name;
    return f;
}

// Five fields whose names sort otherwise than their numbers, so that every
// field's keys lie between keys of other fields.
volbuild::DatabaseSpec LimitSpec() {
    volbuild::DatabaseSpec spec;
    spec.code = "LIMT";
    spec.featureForm = volbuild::FeatureForm::kOld;
    spec.index.oldLimitFieldIndex = true;
    spec.index.btree.maxEntriesPerPage = 3;  // many pages, a top chain of several
    spec.fields = {Def("TI", 1), Def("AU", 2), Def("PY", 3), Def("SO", 4), Def("NOTE", 5)};
    spec.records = {
        {{{"TI", "heart lung"}, {"AU", "smith"}, {"PY", "000042"}, {"SO", "cardiovascular"}}, {}},
        {{{"TI", "liver"}, {"AU", "jones"}, {"PY", "000317"}, {"NOTE", "review"}}, {}},
        {{{"TI", "cancer heart"}, {"AU", "adams"}, {"SO", "lancet"}, {"NOTE", "erratum"}}, {}},
    };
    return spec;
}

class BtreeOldLimitTest : public btreetest::BtreeTest {
  protected:
    void SetUp() override {
        BtreeTest::SetUp();
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
        Text(CFG_L07_FAMILY, "LIMT");
        Text(CFG_L01_CODE, "LIMT");
    }
    void TearDown() override {
        if (table_) {
            while (table_->activations > 0) {
                table_->DeActivate(table_);
            }
            table_->Destroy(table_);
            mmFree(table_);
        }
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        BtreeTest::TearDown();
    }
    void Text(const char* tag, const std::string& value) {
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }

    // Writes the database's feature file and field index, builds the field
    // table from the feature file and answers the field index's path.
    std::string Build(const volbuild::DatabaseSpec& spec) {
        volbuild::DatabaseFiles files = volbuild::BuildDatabaseFiles(spec);
        if (spec.featureForm == volbuild::FeatureForm::kOld) {
            Text(CFG_10_OLD_FEATURE_FILE, WriteBytes(spec.code + ".F", files.files.at("F")));
            mmHandle image = LocalLoadFeatureFile(config_);
            EXPECT_NE(image, nullptr) << LastErrorMsg();
            table_ = static_cast<FieldTableObject_t*>(LocalDBFieldTableCreate(config_, image));
            mmFree(image);
        } else {
            Text(CFG_51_FEATURE_FILE, WriteBytes(spec.code + ".DFF", files.files.at("DFF")));
            EXPECT_EQ(LocalLoadNewFeatureFile(config_), 1) << LastErrorMsg();
            table_ = static_cast<FieldTableObject_t*>(LocalNewFieldTableCreate(config_));
        }
        EXPECT_NE(table_, nullptr) << LastErrorMsg();
        return WriteBytes(spec.code + ".V", files.files.at("V"));
    }

    ConfigObject_t* config_ = nullptr;
    FieldTableObject_t* table_ = nullptr;
};

TEST_F(BtreeOldLimitTest, LookupsTakeTheFieldNameFromTheFieldTable) {
    std::string path = Build(LimitSpec());
    ASSERT_NE(table_, nullptr);
    StndBtreeObject_t bt;
    StndBtreeOldLimitPtrCreate(&bt, path.c_str(), table_);
    bt.Activate(&bt);
    ASSERT_EQ(LastErrorCode(), 0u);
    struct Case {
        const char* lookup;
        int found;
        const char* key;  // the key text given back (the current key when not found)
        u32 length;       // its length: the value's characters
    } cases[] = {
        {"00001HEART", 1, "00001HEART", 5},
        {"00001heart", 1, "00001HEART", 5},
        {"00001CANCEROUS", 1, "00001HEART", 5},  // a gap: the next value
        {"00001", 1, "00001CANCER", 6},          // the field's first value
        {"00002SMITH", 1, "00002SMITH", 5},
        {"00002B", 1, "00002JONES", 5},
        {"00005ERRATUM", 1, "00005ERRATUM", 7},  // a name of four characters
        {"00005REVIEW", 1, "00005REVIEW", 6},
        // Digits only: the first three digits are not stored and come back
        // as "000".
        {"00003000042", 1, "00003000042", 6},
        {"00003000100", 1, "00003000317", 6},
        // At most 14 characters are stored: the value is cut to nine.
        {"00004CARDIOVASCULAR", 1, "00004CARDIOVAS", 9},
        {"00004CARDIOVASCULITIS", 1, "00004CARDIOVAS", 9},
        // Past a field's last value lies another field's key.
        {"00003000999", 1, "99999", 0},
        {"00005ZZZ", 1, "99999", 0},
        // TI sorts last: past its last value lies the end of the tree.
        {"00001ZZZ", 0, "00001LUNG", 4},
        // A number no field covers has no name: the first key of the tree,
        // which belongs to another field.
        {"00009HEART", 1, "99999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup);
        BtreeEntry_t e{};
        EXPECT_EQ(bt.Lookup(&bt, c.lookup, static_cast<u32>(std::strlen(c.lookup)), nullptr, &e),
                  c.found);
        ASSERT_EQ(bt.Curr(&bt, &e), 1);
        EXPECT_STREQ(e.key, c.key);
        EXPECT_EQ(e.keyLength, c.length);
        EXPECT_EQ(std::strlen(e.compare), c.length);
    }
    EXPECT_EQ(LastErrorCode(), 0u);

    // The walk from a field's first value shows its values, then leaves it.
    BtreeEntry_t e{};
    ASSERT_EQ(bt.Lookup(&bt, "00002", 5, nullptr, &e), 1);
    std::vector<std::string> walk = {e.key};
    while (walk.back() != "99999" && bt.Next(&bt, &e)) {
        walk.push_back(e.key);
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"00002ADAMS", "00002JONES", "00002SMITH", "99999"}));
    // Back from a field's first value leaves it too.
    ASSERT_EQ(bt.Lookup(&bt, "00002ADAMS", 10, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "00002ADAMS");
    ASSERT_EQ(bt.Prev(&bt, &e), 0);  // the AU keys are the first of the tree
    ASSERT_EQ(bt.Lookup(&bt, "00005ERRATUM", 12, nullptr, &e), 1);
    ASSERT_EQ(bt.Prev(&bt, &e), 1);
    EXPECT_STREQ(e.key, "99999");
    bt.DeActivate(&bt);
    bt.Destroy(&bt);
    EXPECT_EQ(LastErrorCode(), 0u);
}

// A temporary copy keeps the field table and the field of the source's last
// lookup.
TEST_F(BtreeOldLimitTest, ATemporaryCopyLooksUpThroughTheSameTable) {
    std::string path = Build(LimitSpec());
    ASSERT_NE(table_, nullptr);
    StndBtreeObject_t bt, copy;
    StndBtreeOldLimitPtrCreate(&bt, path.c_str(), table_);
    bt.Activate(&bt);
    BtreeEntry_t e{};
    ASSERT_EQ(bt.Lookup(&bt, "00002JONES", 10, nullptr, &e), 1);
    StndBtreeTempCopyCreate(&bt, &copy);
    copy.Activate(&copy);
    ASSERT_EQ(copy.Lookup(&copy, "00004LANCET", 11, nullptr, &e), 1);
    EXPECT_STREQ(e.key, "00004LANCET");
    ASSERT_EQ(bt.Next(&bt, &e), 1);
    EXPECT_STREQ(e.key, "00002SMITH");
    copy.DeActivate(&copy);
    copy.Destroy(&copy);
    bt.DeActivate(&bt);
    bt.Destroy(&bt);
    EXPECT_EQ(LastErrorCode(), 0u);
}

// Names of the new feature form may be longer than four characters: keys
// hold the first four.
TEST_F(BtreeOldLimitTest, LongFieldNamesGiveTheirFirstFourCharacters) {
    volbuild::DatabaseSpec spec;
    spec.code = "LIMN";
    spec.index.oldLimitFieldIndex = true;
    spec.fields = {Def("TITLE", 1), Def("TITLES", 2), Def("X", 3)};
    spec.records = {{{{"TITLE", "heart"}, {"X", "lung"}}, {}}};
    std::string path = Build(spec);
    ASSERT_NE(table_, nullptr);
    StndBtreeObject_t bt;
    StndBtreeOldLimitPtrCreate(&bt, path.c_str(), table_);
    bt.Activate(&bt);
    struct Case {
        const char* lookup;
        const char* key;
    } cases[] = {{"00001HEART", "00001HEART"},
                 // TITLES shares its first four characters with TITLE: the keys
                 // cannot tell the two apart.
                 {"00002HEART", "00002HEART"},
                 {"00003LUNG", "00003LUNG"},
                 {"00003A", "00003LUNG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookup);
        BtreeEntry_t e{};
        ASSERT_EQ(bt.Lookup(&bt, c.lookup, static_cast<u32>(std::strlen(c.lookup)), nullptr, &e),
                  1);
        EXPECT_STREQ(e.key, c.key);
    }
    bt.DeActivate(&bt);
    bt.Destroy(&bt);
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
