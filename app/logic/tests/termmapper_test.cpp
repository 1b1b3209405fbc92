// Term mapping over THES: free text in titles and abstracts mapped to its
// subject headings, the free text kept in the history, refusals reported
// with the span, nothing found, a cancelled mapping, and the texts the
// progress shows.
#include "app/logic/termmapper.h"

#include <string>
#include <vector>

#include "app/logic/tests/scriptstrings.h"
#include "app/logic/tests/search_support.h"

namespace termmapper_test {

class TermMapperTest : public applogic::SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        for (const char* script : {"search.rc", "terms.rc"})
            for (const auto& [id, text] : applogic::ResourceScriptStrings(script))
                host_.messages.Format(id, text);
        bus_->Register(cmd::NotifyMappingAvailable, this, [](void* self, uiCommand& c) -> intptr_t {
            static_cast<TermMapperTest*>(self)->commands_.push_back("4 " +
                                                                    std::to_string(c.Int(1)));
            return 1;
        });
        volbuild::BuildThes(Volume("THES1").string());
        StartList();
        db_ = list_->CreateDB("THES");
        ASSERT_NE(db_, nullptr);
        host_.database = db_;
        MakeModel();
        mapper_ = std::make_unique<uiTermMapper>(db_, "TI,AB", "MH", uiMapSettings::From(0, 0, 0));
    }
    void TearDown() override {
        mapper_.reset();
        SearchTest::TearDown();
    }
    std::vector<std::string> Terms() const {
        std::vector<std::string> out;
        for (unsigned i = 0; i < mapper_->Count(); ++i)
            out.push_back(mapper_->Get(i)->term);
        return out;
    }
    int IndexOf(const std::string& term) const {
        for (unsigned i = 0; i < mapper_->Count(); ++i)
            if (mapper_->Get(i)->term == term)
                return static_cast<int>(i);
        return -1;
    }

    std::unique_ptr<uiTermMapper> mapper_;
};

// Quoted free text maps to the headings of the records holding it; the
// upper-case statement goes into the history, searched in the fields the
// free text was looked for in, and each term's statement finds its
// records.
TEST_F(TermMapperTest, FreeTextMapsToHeadingsAndIsKeptInTheHistory) {
    EXPECT_EQ(mapper_->ResultAvailable(), 0);
    ASSERT_EQ(mapper_->MapAndRecord("\"Heart\"", host_, bus_.get(), history_.get()), kRunDone);
    EXPECT_EQ(mapper_->ResultAvailable(), 1);
    EXPECT_EQ(host_.log, (std::vector<std::string>{"busy 4", "end busy"}));
    ASSERT_EQ(host_.texts.size(), 1u);
    EXPECT_NE(host_.texts[0].find("\"HEART\""), std::string::npos) << host_.texts[0];
    ASSERT_FALSE(commands_.empty());
    EXPECT_EQ(commands_.back(), "4 1");

    // R1 holds "heart" and names Lung Tumours (a thesaurus term) and Heart
    // Diseases with a subheading.
    EXPECT_GE(IndexOf("Heart Diseases/diagnosis"), 0);
    const int diseases = IndexOf("Lung Tumours");
    ASSERT_GE(diseases, 0) << ::testing::PrintToString(Terms());
    EXPECT_LE(mapper_->Count(), 30u);
    EXPECT_EQ(mapper_->Get(mapper_->Count()), nullptr);
    core_Search term(db_, prString(mapper_->Get(diseases)->statement.c_str()), prString());
    EXPECT_GE(term.CountRecords(), 1u);

    ASSERT_EQ(history_->Count(), 1u);
    uiHistoryItem* entry = history_->GetItem(0);
    EXPECT_EQ(entry->GetSearchString(), "\"HEART\" in TI,AB");
    EXPECT_EQ(entry->GetStatus(), static_cast<unsigned>(kStatusCounted));
    core_Search typed(db_, prString("\"heart\" in TI,AB"), prString());
    EXPECT_EQ(entry->GetCounts().records, typed.CountRecords());
    EXPECT_GT(entry->GetCounts().records, 0u);
}

// A single unquoted word is no phrase: the mapping is refused with the
// mapper's code (command 68, kind 2) and the terms of the last mapping
// stay, no longer offered as a result. Text that finds nothing shows 6031
// and answers as cancelled, so that no dialog follows; neither adds an
// entry.
TEST_F(TermMapperTest, RefusedAndEmptyMappingsAddNothing) {
    ASSERT_EQ(mapper_->MapAndRecord("\"lung\"", host_, bus_.get(), history_.get()), kRunDone);
    const std::vector<std::string> before = Terms();
    ASSERT_FALSE(before.empty());
    commands_.clear();

    EXPECT_EQ(mapper_->MapAndRecord("heart", host_, bus_.get(), history_.get()), kRunNoParse);
    EXPECT_EQ(commands_, (std::vector<std::string>{"68 2 0 0 28", "4 0"}));
    EXPECT_EQ(mapper_->ResultAvailable(), 0);
    EXPECT_EQ(Terms(), before);

    commands_.clear();
    EXPECT_EQ(mapper_->MapAndRecord("\"kidney\"", host_, bus_.get(), history_.get()),
              kRunCancelled);
    EXPECT_EQ(commands_, (std::vector<std::string>{"4 0"}));
    EXPECT_EQ(host_.messages.Shown().back(), "No records were found.");
    EXPECT_EQ(mapper_->Count(), 0u);

    // A statement that does not parse carries the parser's place.
    commands_.clear();
    EXPECT_EQ(mapper_->MapAndRecord("\"heart", host_, bus_.get(), history_.get()), kRunNoParse);
    ASSERT_FALSE(commands_.empty());
    EXPECT_EQ(commands_[0].substr(0, 5), "68 2 ");
    EXPECT_NE(commands_[0], "68 2 0 0 0");
    EXPECT_EQ(history_->Count(), 1u);  // the first mapping's entry only
}

// Cancel in the progress dialog stops the mapping: answered as cancelled,
// reported with command 68 (kind 4), no entry. A statement of 130
// characters is mapped (and shown in progress) as its first 119.
TEST_F(TermMapperTest, CancelAndLongStatements) {
    host_.cancel_at_text = 1;
    EXPECT_EQ(mapper_->MapAndRecord("\"heart\"", host_, bus_.get(), history_.get()), kRunCancelled);
    EXPECT_EQ(commands_, (std::vector<std::string>{"68 4", "4 0"}));
    EXPECT_EQ(mapper_->ResultAvailable(), 0);
    EXPECT_EQ(history_->Count(), 0u);

    host_.cancel_at_text = 0;
    host_.texts.clear();
    const std::string statement = "\"" + std::string(128, 'q') + "\"";
    ASSERT_EQ(statement.size(), 130u);
    mapper_->Map(statement, host_, bus_.get());
    ASSERT_EQ(host_.texts.size(), 1u);
    EXPECT_NE(host_.texts[0].find(statement.substr(0, 119)), std::string::npos);
    EXPECT_EQ(host_.texts[0].find(statement.substr(0, 120)), std::string::npos);
}

}  // namespace termmapper_test
