// Generation of the records display's text over searches of MINI on the
// memory device: the paragraphs and their information, hits as runs,
// backwards generation equal to forwards, titles, labels and their tab
// stops, marker icons, rulers and borders, page breaks, download usage and
// character sets.
#include <string>
#include <tuple>
#include <vector>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSTATUS.h"
#include "outside/cext/cereserve.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace gener_test {

// A paragraph as the tests compare it: record, field, flags, hits, text.
using Para = std::tuple<unsigned long, unsigned, int, unsigned, std::string>;

// The display with its generation steps reachable.
class TestDisplay : public rdRecordsDisplay {
  public:
    TestDisplay(tdDevice& device) : rdRecordsDisplay(device, tdFont()) {}

    // Generates backwards from the record's last paragraph: one request,
    // then (all non-zero) as far as the text display base would ask.
    void GenerateBackwardsFrom(unsigned long record, int all) {
        Reset(0);
        recordset->GetTextSupplier()->SetDirection(0);
        at_end = 0;
        next.record = record;
        next.field = cRD_LAST;
        next.subposition = cRD_LAST;
        last.record = HIGHVAL;
        PositionAtRecord(record);
        PositionAtField(next);
        GetBuffer().SetInsertAtEnd(0);
        GetTextAtStart();
        while (all && MoreTextAtStart()) {
            GetBuffer().SetInsertAtEnd(0);
            GetTextAtStart();
        }
        GetBuffer().SetInsertAtEnd(1);
    }
    // One forward generation from the record's start.
    void GenerateOnce(unsigned long record) {
        Reset(0);
        Position(record);
        GetTextAtEnd();
    }
    using rdRecordsDisplay::GetTabstop;
    int calls_end = 0;
};

class GenerationTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
        options_.SetRecordNumbers(1);
        options_.SetString(0, "(no fields)");
        options_.SetString(1, "%s (%s):\t");
        options_.SetString(2, "%s:\t");
        options_.SetString(3, "Record %d of %d in %s");
    }
    void TearDown() override {
        display_.reset();
        set_.reset();
        delete db_;
        options_.SetFieldList(nullptr);  // the options outlive the allocator's check
        WrapDbTest::TearDown();
    }
    // Further volumes of a test's own.
    virtual void BuildVolumes() {}
    TestDisplay& Show(const char* statement, int height = 2000) {
        set_.reset(
            new ceRecordSet(new core_Search(db_, prString(statement), prString()), nullptr, 1));
        device_.SetSize(600, height);
        display_.reset(new TestDisplay(device_));
        display_->ShowRecords(set_.get(), &options_);
        return *display_;
    }
    // The buffer's paragraphs that carry information, in order.
    std::vector<Para> Paragraphs() {
        std::vector<Para> out;
        tdTextBuffer& b = display_->GetBuffer();
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p)) {
            auto* info = dynamic_cast<const rdParagraphInfo*>(b.GetInfo(p));
            if (info)
                out.emplace_back(info->record, info->field, info->fieldflags, info->hitCount,
                                 b.ParaText(p));
        }
        return out;
    }
    // The app types of a paragraph's runs, joined by ",".
    std::string RunTypes(unsigned index) {
        tdTextBuffer& b = display_->GetBuffer();
        unsigned i = 0;
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p)) {
            if (!dynamic_cast<const rdParagraphInfo*>(b.GetInfo(p)) || i++ != index)
                continue;
            std::string types;
            for (const tdRun& r : b.ParaRuns(p))
                types += (types.empty() ? "" : ",") + std::to_string(r.appType);
            return types;
        }
        return "?";
    }
    core_Database* db_ = nullptr;
    rdOptions options_;
    tdMemoryDevice device_{600, 2000};
    std::unique_ptr<ceRecordSet> set_;
    std::unique_ptr<TestDisplay> display_;
};

TEST_F(GenerationTest, HeartAndLungGivesTitlesAndFieldsWithTheirHits) {
    Show("heart AND lung");
    const std::vector<Para> want = {
        {0, 0, cRD_FIELD_RECORDTITLE, 0, "Record 1 of 2 in MINI"},
        {0, 1, cRD_FIELD_TEXT, 2, "TI:\theart lung"},
        {0, 2, cRD_FIELD_TEXT, 2, "AB:\tlung cancer risk. the heart"},
        {1, 0, cRD_FIELD_RECORDTITLE, 0, "Record 2 of 2 in MINI"},
        {1, 1, cRD_FIELD_TEXT, 2, "AB:\tlung disease. heart"},
    };
    EXPECT_EQ(Paragraphs(), want);
    // Hits are runs of app type 1000 and up; the title and label are the
    // display's own (7 and 8).
    EXPECT_EQ(RunTypes(0), "7");
    EXPECT_EQ(RunTypes(1), "8,8,1000,0,1000");
    EXPECT_EQ(RunTypes(4), "8,8,1000,0,1000");
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(GenerationTest, BackwardsGivesTheSameParagraphsInReverse) {
    TestDisplay& d = Show("heart AND lung");
    const std::vector<Para> forward = Paragraphs();
    ASSERT_EQ(forward.size(), 5u);
    d.GenerateBackwardsFrom(1, 0);
    // One request makes one record.
    EXPECT_EQ(Paragraphs(), std::vector<Para>(forward.begin() + 3, forward.end()));
    // Asking on makes the records before it, in front.
    d.GenerateBackwardsFrom(1, 1);
    EXPECT_EQ(Paragraphs(), forward);
    EXPECT_EQ(d.MoreTextAtStart(), 0);  // nothing before record 0
}

}  // namespace gener_test

namespace gener_test {

// Counts the paragraphs each request for text adds.
class CountingDisplay : public TestDisplay {
  public:
    using TestDisplay::TestDisplay;
    void GetTextAtEnd() override {
        const unsigned before = GetBuffer().CountParas();
        rdRecordsDisplay::GetTextAtEnd();
        made.push_back(GetBuffer().CountParas() - before);
    }
    std::vector<unsigned> made;
};

TEST_F(GenerationTest, ARecordWithoutFieldsToShowGetsTheNoFieldsLine) {
    options_.SetFieldList("AB");
    TestDisplay& d = Show("heart");
    std::vector<Para> paras = Paragraphs();
    ASSERT_EQ(paras.size(), 8u);  // records 1, 3, 5 with AB; record 6 without
    EXPECT_EQ(paras[6], Para(3, 0, cRD_FIELD_RECORDTITLE, 0, "Record 4 of 4 in MINI"));
    EXPECT_EQ(paras[7], Para(3, 1, cRD_FIELD_NOFIELDS, 0, "(no fields)"));
    EXPECT_EQ(RunTypes(7), "9");
    // Without record numbers the line stands alone at field 0.
    options_.SetRecordNumbers(0);
    d.ChangeOptions(&options_, 0, 3);
    paras = Paragraphs();
    ASSERT_FALSE(paras.empty());
    EXPECT_EQ(paras.back(), Para(3, 0, cRD_FIELD_NOFIELDS, 0, "(no fields)"));
}

TEST_F(GenerationTest, LabelsTabStopsAndMarkerIcons) {
    options_.SetMarkerIcons(1);
    TestDisplay& d = Show("heart AND lung");
    // The label column is as wide as the widest label before its tab
    // ("TI:" and "AB:", 3 characters of 8 units) and one blank; the marker
    // column the icon ("I" while the display has none) and a blank.
    EXPECT_EQ(d.GetTabstop("TI"), 32);
    EXPECT_EQ(d.GetTabstop("Longer"), 64);
    const tdRuler& ruler = d.GetLabelRuler(0);
    ASSERT_EQ(ruler.CountTabStops(), 2u);
    EXPECT_EQ(ruler.GetTabStop(0), 16);
    EXPECT_EQ(ruler.GetTabStop(1), 48);
    EXPECT_EQ(ruler.GetLeftMargin(), 48);  // indent on: continuation lines under the text
    EXPECT_EQ(d.GetStructuredRuler(0).GetLeftMargin(), 16);
    // With icons, the column is the icon's width and a blank.
    d.SetMarkerIcons(tdColour(0), new tdBitmap(20, 12), new tdBitmap(20, 12), nullptr, nullptr,
                     nullptr, nullptr);
    d.ChangeOptions(&options_, 0);
    EXPECT_EQ(d.GetLabelRuler(0).GetTabStop(0), 28);
    EXPECT_EQ(d.GetLabelRuler(0).GetTabStop(1), 60);
    EXPECT_EQ(d.GetStructuredRuler(0).GetLeftMargin(), 28);
    // The title (field 0) carries the drawn icon "I" (app type 10) and the
    // marker tab; fields only the tab.
    EXPECT_EQ(std::get<4>(Paragraphs()[0]), "I\tRecord 1 of 2 in MINI");
    EXPECT_EQ(RunTypes(0), "10,10,7");
    EXPECT_EQ(std::get<4>(Paragraphs()[1]), "\tTI:\theart lung");
    tdTextBuffer& b = d.GetBuffer();
    EXPECT_EQ(b.ParaRuns(b.FirstPara())[0].kind, cTD_RUN_DRAWN);
    EXPECT_EQ(b.ParaRuler(b.FirstPara()), d.GetLabelRuler(0));
    // Long-name labels; no labels.
    options_.SetFieldLabels(rdOptions::LongNameLabels);
    d.ChangeOptions(&options_, 0);
    EXPECT_EQ(std::get<4>(Paragraphs()[1]), "\tTI (Title):\theart lung");
    options_.SetFieldLabels(rdOptions::NoLabels);
    d.ChangeOptions(&options_, 0);
    EXPECT_EQ(std::get<4>(Paragraphs()[1]), "\theart lung");
    EXPECT_EQ(d.GetTabstop("TI"), 0);
}

TEST_F(GenerationTest, RecordBreaksBordersAndPageBreaks) {
    auto breaks = [&](TestDisplay& d) {
        std::vector<unsigned long> at;
        tdTextBuffer& b = d.GetBuffer();
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p)) {
            for (const tdRun& r : b.ParaRuns(p)) {
                auto* info = dynamic_cast<const rdParagraphInfo*>(b.GetInfo(p));
                if (r.kind == cTD_RUN_PAGEBREAK)
                    at.push_back(info ? info->record : HIGHVAL);
            }
        }
        return at;
    };
    // Record breaks off: a solid border above each later record.
    TestDisplay& d = Show("heart");
    tdTextBuffer& b = d.GetBuffer();
    std::vector<int> borders;
    for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p))
        if (b.GetInfo(p))
            borders.push_back(b.ParaRuler(p).GetBorder().style[1]);
    EXPECT_EQ(borders, (std::vector<int>{0, 0, 0, 1, 0, 0, 1, 0, 1, 0}));
    EXPECT_TRUE(breaks(d).empty());
    // Record breaks on: none before record 0 in an empty buffer, one before
    // every later record, and none of the borders.
    options_.SetRecordBreaks(1);
    d.ChangeOptions(&options_, 0);
    EXPECT_EQ(breaks(d), (std::vector<unsigned long>{1, 2, 3}));
    d.GenerateOnce(2);
    EXPECT_EQ(breaks(d), (std::vector<unsigned long>{2}));
    for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p))
        EXPECT_EQ(b.ParaRuler(p).GetBorder().style[1], 0);
}

TEST_F(GenerationTest, DownloadUsageAddsBlankLinesAndTakesNoBorders) {
    options_.SetUsage(rdOptions::Download);
    TestDisplay& d = Show("heart AND lung");
    tdTextBuffer& b = d.GetBuffer();
    std::vector<std::string> lines;
    for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p))
        lines.push_back(b.ParaText(p));
    EXPECT_EQ(lines, (std::vector<std::string>{"Record 1 of 2 in MINI", "", "TI:\theart lung",
                                               "AB:\tlung cancer risk. the heart", "",
                                               "Record 2 of 2 in MINI", "",
                                               "AB:\tlung disease. heart", ""}));
    for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p))
        EXPECT_EQ(b.ParaRuler(p).GetBorder().style[1], 0);
}

// Databases whose character-set names differ only in case and length.
class CharacterSetTest : public GenerationTest {
  protected:
    void BuildVolumes() override {
        const char* names[] = {"ISO-8859-1", "pc-437", "Symbol"};
        for (int i = 0; i < 3; ++i) {
            const std::string code = std::string("CST") + static_cast<char>('A' + i);
            BuildSpec(SmallSpec(code, "Character sets", {{"C00.ALL", names[i]}}), code + "V");
        }
    }
};

TEST_F(CharacterSetTest, CharacterSetsOfTheDatabase) {
    const int sets[] = {cTD_CHARSET_ISO8859_1, cTD_CHARSET_PC437, cTD_CHARSET_SYMBOL};
    for (int i = 0; i < 3; ++i) {
        core_Database* db =
            list_->CreateDB((std::string("CST") + static_cast<char>('A' + i)).c_str());
        ASSERT_NE(db, nullptr) << i;
        set_.reset(new ceRecordSet(new core_Search(db, prString("heart"), prString()), nullptr, 1));
        display_.reset(new TestDisplay(device_));
        display_->ShowRecords(set_.get(), &options_);
        tdTextBuffer& b = display_->GetBuffer();
        EXPECT_EQ(b.ParaRuns(b.FirstPara())[0].charSet, sets[i]) << i;
        display_.reset();
        set_.reset();
        delete db;
    }
}

// A database of one record whose abstract has 240 lines.
class LongFieldTest : public GenerationTest {
  protected:
    void BuildVolumes() override {
        volbuild::DatabaseSpec spec = SmallSpec("LONG", "One long record");
        std::string text;
        for (int i = 1; i <= 240; ++i)
            text += "line " + std::to_string(i) + " of the long abstract\n";
        spec.records = {{{{"TI", "heart"}, {"AB", text}}, {}}};
        BuildSpec(spec, "LONG1");
    }
};

TEST_F(LongFieldTest, ALongFieldComesInSharesAndPagesBackToTheSameTopLines) {
    core_Database* db = list_->CreateDB("LONG");
    ASSERT_NE(db, nullptr);
    options_.SetRecordNumbers(0);
    set_.reset(new ceRecordSet(new core_Search(db, prString("heart"), prString()), nullptr, 1));
    device_.SetSize(600, 160);  // ten lines
    auto* d = new CountingDisplay(device_);
    display_.reset(d);
    d->ShowRecords(set_.get(), &options_);
    auto top = [&] { return d->GetBuffer().ParaText(d->GetTopPara()); };
    // Twenty pages down (far past what the buffer keeps) and back up: the
    // same top lines in reverse, the text made again backwards.
    std::vector<std::string> tops;
    for (int page = 0; page < 20; ++page) {
        tops.push_back(top());
        d->PageDown();
    }
    EXPECT_NE(top(), tops.front());
    for (size_t i = tops.size(); i-- > 0;) {
        d->PageUp();
        EXPECT_EQ(top(), tops[i]) << i;
    }
    // Down to the end: the field's last line.
    for (int page = 0; page < 40; ++page)
        d->PageDown();
    EXPECT_EQ(top(), "\tline 240 of the long abstract");
    ASSERT_FALSE(d->made.empty());
    for (unsigned made : d->made)
        EXPECT_LE(made, 20u);
    display_.reset();
    set_.reset();
    delete db;
}

// JRNL with its table of contents.
class TableOfContentsTest : public GenerationTest {
  protected:
    void BuildVolumes() override { volbuild::BuildJrnl(Volume("JRNL1").string()); }
};

TEST_F(TableOfContentsTest, PlacesNameTheirEntryInTheFirstDatabasesTable) {
    core_Database* db = list_->CreateDB("JRNL");
    ASSERT_NE(db, nullptr);
    options_.SetRecordNumbers(0);
    set_.reset(
        new ceRecordSet(new core_Search(db, prString("introduction"), prString()), nullptr, 1));
    display_.reset(new TestDisplay(device_));
    display_->ShowRecords(set_.get(), &options_);
    {
        rdRecordsStatus status(device_, tdFont());
        display_->SetStatus(&status);
        // The paragraph of "1.1 Background" (field #257, inside "1 Introduction").
        tdTextBuffer& b = display_->GetBuffer();
        tdParagraphRef para = b.FirstPara();
        for (; para; para = b.NextPara(para)) {
            auto* info = dynamic_cast<const rdParagraphInfo*>(b.GetInfo(para));
            if (info && std::string(info->name) == "#257")
                break;
        }
        ASSERT_NE(para, nullptr);
        display_->SetCaretPosition(b.ParaStart(para) + 1, tdTextDisplay::cWHERE_CHAR, 0);
        rdRecordInfo info;
        ASSERT_TRUE(display_->GetRecordInfo(info, 0));
        ASSERT_NE(info.entry, nullptr);
        EXPECT_EQ(info.entry->GetType(), 2);
        EXPECT_STREQ(info.entry->GetFieldSpan(), "#257");
        EXPECT_EQ(info.entry->GetRank(), 2u);
        ASSERT_NE(info.toc, nullptr);
        ASSERT_TRUE(info.toc->Skipto(*info.entry));
        const rdTOCEntry* parent = info.toc->Parent();
        ASSERT_NE(parent, nullptr);
        EXPECT_STREQ(parent->GetFieldSpan(), "#256:#257");
        // The title paragraph's entry: the whole record.
        display_->SetCaretPosition(0, tdTextDisplay::cWHERE_CHAR, 0);
        ASSERT_TRUE(display_->GetRecordInfo(info, 1));
        EXPECT_STREQ(info.entry->GetFieldSpan(), "*R");
        display_->SetStatus(nullptr);
    }  // the entries go before their database
    display_.reset();
    set_.reset();
    delete db;
}

}  // namespace gener_test
