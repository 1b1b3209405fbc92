// Saved-search alerts over two builder databases of the set "SD" whose
// records carry accession numbers (AN): a first run, a run after a new
// volume of the set arrived, runs with nothing new, the alert string's
// parts, and what makes an alert valid.
#include "wrap/sdi.h"

#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// A database of the set SD: each record a title and an accession number.
volbuild::DatabaseSpec SetDatabase(
    const std::string& code, const std::vector<std::pair<std::string, std::string>>& records) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.code = code;
    spec.title = code + " volume";
    spec.family = "SD";
    volbuild::FieldDef an;
    an.name = "AN";
    an.number = 3;
    an.longName = "Accession number";
    spec.fields.push_back(an);
    spec.records.clear();
    for (const auto& [title, number] : records) {
        volbuild::RecordSpec record;
        record.values = {{"TI", title}, {"AN", number}};
        spec.records.push_back(record);
    }
    return spec;
}

class SDITest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildSpec(SetDatabase("SDIA", {{"heart valves", "A1"},
                                       {"lung function", "A2"},
                                       {"heart rate", "7;1)"},
                                       {"heart sounds", "B4"}}),
                  "SDIA1");
        StartList();
    }
    void AddSecondVolume() {
        // B4 was reported from the first volume already.
        BuildSpec(SetDatabase("SDIB", {{"heart block", "B4"}, {"heart muscle", "B5"}}), "SDIB1");
        // A later session: the environment lists its volumes when it starts.
        list_.reset();
        env_.reset();
        StartList();
    }
    static std::vector<std::string> Titles(core_SDI& alert) {
        std::vector<std::string> titles;
        alert.SetFieldList(prString("TI"));
        for (unsigned long i = 0; i < alert.CountRecords(); ++i)
            titles.push_back(alert[i].Skipto(0u).GetAll().GetPtr());
        return titles;
    }
};

TEST_F(SDITest, RunsReportOnlyHitsNotSeenBefore) {
    prString saved;
    {
        core_SDI first;
        first.SetDatabaseList(list_.get())
            .SetInitialSetid(prString("SD"))
            .SetInitialSearch(prString("heart"));
        EXPECT_EQ(first.IsValidAlert(), core_SDI::Valid);
        ASSERT_EQ(first.CountRecords(), 3ul);
        EXPECT_EQ(first.GetDatabasesChanged(), 1);
        core_Search* search = first.GetSearch();
        EXPECT_EQ(first.CountRecords(), 3ul);  // answered without searching again
        EXPECT_EQ(first.GetSearch(), search);
        EXPECT_EQ(Titles(first),
                  (std::vector<std::string>{"heart valves", "heart rate", "heart sounds"}));
        const std::string alert = first.GetAlertString().GetPtr();
        EXPECT_EQ(alert.rfind("S(SD)Q(", 0), 0u) << alert;
        EXPECT_NE(alert.find("C(3)I(SDIA)K("), std::string::npos) << alert;
        saved = first.GetAlertString();
    }

    // A new volume of the set: only its unseen hits.
    AddSecondVolume();
    core_SDI second;
    second.SetDatabaseList(list_.get()).SetAlertString(saved);
    ASSERT_EQ(second.CountRecords(), 1ul) << Codes();
    EXPECT_EQ(Titles(second), (std::vector<std::string>{"heart muscle"}));
    const std::string rewritten = second.GetAlertString().GetPtr();
    EXPECT_NE(rewritten.find("I(SDIA,SDIB)"), std::string::npos) << rewritten;

    // Nothing new: no records, the string as it was (keys with ";" and ")"
    // read back whole).
    core_SDI third;
    third.SetDatabaseList(list_.get()).SetAlertString(second.GetAlertString());
    EXPECT_EQ(third.CountRecords(), 0ul);
    EXPECT_EQ(third.GetDatabasesChanged(), 0);
    EXPECT_STREQ(third.GetAlertString().GetPtr(), rewritten.c_str());
}

// Two databases of the set new at once: opened together as a group, each
// key reported once.
TEST_F(SDITest, SeveralNewDatabasesAtOnceRunAsAGroup) {
    BuildSpec(SetDatabase("SDIB", {{"heart block", "B4"}, {"heart muscle", "B5"}}), "SDIB1");
    list_.reset();
    env_.reset();
    StartList();
    core_SDI alert;
    alert.SetDatabaseList(list_.get())
        .SetInitialSetid(prString("SD"))
        .SetInitialSearch(prString("heart"));
    ASSERT_EQ(alert.CountRecords(), 4ul) << Codes();
    EXPECT_EQ(alert.GetDatabasesChanged(), 1);
    ASSERT_NE(alert.GetSearch(), nullptr);
    EXPECT_EQ(alert.GetSearch()->GetDatabase()->GetType(), core_Database::Group);
    EXPECT_EQ(Titles(alert), (std::vector<std::string>{"heart valves", "heart rate", "heart sounds",
                                                       "heart muscle"}));
    const std::string text = alert.GetAlertString().GetPtr();
    EXPECT_NE(text.find("C(5)I(SDIA,SDIB)K("), std::string::npos) << text;

    core_SDI again;
    again.SetDatabaseList(list_.get()).SetAlertString(alert.GetAlertString());
    EXPECT_EQ(again.CountRecords(), 0ul);
}

TEST_F(SDITest, EveryDatabaseAndUnknownParts) {
    core_SDI all;
    all.SetDatabaseList(list_.get()).SetAlertString(prString("S(*)ZZ(kept)Q(heart)X(also kept)"));
    ASSERT_EQ(all.CountRecords(), 3ul);
    const std::string alert = all.GetAlertString().GetPtr();
    EXPECT_EQ(alert.rfind("S(*)Q(heart)C(3)ZZ(kept)X(also kept)I(SDIA)K(", 0), 0u) << alert;

    core_SDI none;
    EXPECT_EQ(none.CountRecords(), 0ul);  // no list
    none.SetDatabaseList(list_.get());
    EXPECT_EQ(none.IsValidAlert(), core_SDI::NoSet);
    none.SetInitialSetid(prString("SD"));
    EXPECT_EQ(none.IsValidAlert(), core_SDI::NoSet);  // a set needs a search too
    none.SetAlertString(prString("S(SD)"));
    EXPECT_EQ(none.IsValidAlert(), core_SDI::NoSearch);
    EXPECT_EQ(none.CountRecords(), 0ul);
    core_SDI other(all);
    EXPECT_EQ(other.CountRecords(), 3ul);
    EXPECT_STREQ(other.GetAlertString().GetPtr(), alert.c_str());
}

TEST_F(SDITest, AFirstRunWithoutNewDatabasesNamesItsSearch) {
    core_Database* sdia = list_->CreateDB("SDIA");
    ASSERT_NE(sdia, nullptr);
    {
        core_SDI alert;
        alert.SetDatabaseList(list_.get())
            .SetAlertString(prString())
            .SetInitialSetid(prString("SD"))
            .SetInitialSearch(prString("heart"))
            .SetInitialDatabase(sdia);
        // Every database of the set counts as searched already.
        core_SDI seen;
        seen.SetDatabaseList(list_.get()).SetAlertString(prString("S(SD)Q(heart)I(SDIA)"));
        EXPECT_EQ(seen.CountRecords(), 0ul);
        EXPECT_STREQ(seen.GetAlertString().GetPtr(), "S(SD)Q(heart)I(SDIA)");
        EXPECT_EQ(alert.CountRecords(), 3ul);
    }
    delete sdia;
}

}  // namespace
