// Hotlinks, graphic references and selected text in the records display,
// on the memory device over a builder database whose records hold hotlinks
// and graphics: clicks reach DoHotlink with the link's data whole (also on
// a hit inside a hotlink, and for data far longer than any fixed buffer),
// the hotlink cursor, graphic references collected once per record at
// their earliest place, and a selection turned into a search statement.
#include <string>
#include <vector>

#include "VXLIB/RECDIS/RDGRAPH.h"
#include "VXLIB/RECDIS/RDRECDIS.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class LinksDisplay : public rdRecordsDisplay {
  public:
    explicit LinksDisplay(tdDevice& device) : rdRecordsDisplay(device, tdFont()) {}
    void DoHotlink(unsigned kind, const char* data, unsigned length) override {
        links.emplace_back(kind, std::string(data, length));
    }
    tdGraphic* CreateGraphic(unsigned kind, const char* data, unsigned length) override {
        graphics.emplace_back(kind, std::string(data, length));
        return nullptr;
    }
    void Error(unsigned code) override { errors.push_back(code); }
    // One request for text made backwards from the record's last paragraph.
    void GenerateBackwardsFrom(unsigned long record) {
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
        GetBuffer().SetInsertAtEnd(1);
    }
    std::vector<std::pair<unsigned, std::string>> links;
    std::vector<std::pair<unsigned, std::string>> graphics;
    std::vector<unsigned> errors;
};

class LinksTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        list_of_graphics_ = std::make_unique<rdGraphicRefList>();
        BuildMini();
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "LINK";
        spec.records = {
            {{{"TI", "heart {G12:figure}"},
              {"AB", "see {H1,0,0,0,0:base-files} and {G12:figure} or {G13:chart}"}},
             {}},
            {{{"TI", "lung {G12:figure}"}}, {}},
            {{{"TI", "a \"quoted\" heart"}}, {}},
        };
        BuildSpec(spec, "LINK1");
        StartList();
        db_ = list_->CreateDB("LINK");
        ASSERT_NE(db_, nullptr);
        mini_ = list_->CreateDB("MINI");
        ASSERT_NE(mini_, nullptr);
        options_.SetRecordNumbers(1);
        options_.SetString(2, "%s:\t");
        options_.SetString(3, "Record %d of %d in %s");
    }
    void TearDown() override {
        display_.reset();
        set_.reset();
        list_of_graphics_.reset();
        delete db_;
        delete mini_;
        options_.SetFieldList(nullptr);
        WrapDbTest::TearDown();
    }
    LinksDisplay& Show(const char* statement, core_Database* db = nullptr) {
        set_ = std::make_unique<ceRecordSet>(
            new core_Search(db ? db : db_, prString(statement), prString()), nullptr, 1);
        display_ = std::make_unique<LinksDisplay>(device_);
        display_->SetGraphicList(list_of_graphics_.get());
        display_->ShowRecords(set_.get(), &options_);
        return *display_;
    }
    // The offset of the first run of the text in a paragraph of the record
    // number; cTD_NONE when there is none.
    tdOffset RunOf(unsigned long recordNumber, const std::string& text) {
        tdTextBuffer& b = display_->GetBuffer();
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p)) {
            auto* info = dynamic_cast<const rdParagraphInfo*>(b.GetInfo(p));
            if (!info || info->recordNumber != recordNumber)
                continue;
            for (const tdRun& r : b.ParaRuns(p))
                if (b.ParaText(p).substr(r.start, r.length) == text)
                    return b.ParaStart(p) + r.start;
        }
        return cTD_NONE;
    }
    // The graphic list as "R<relative record>.<field>.<sub-position>".
    std::vector<std::string> Places() {
        std::vector<std::string> out;
        rdGraphicRefIterator it(*list_of_graphics_);
        while (it.Next())
            out.push_back("R" + std::to_string(it->info.record) + "." +
                          std::to_string(it->info.field) + "." +
                          std::to_string(it->info.subposition));
        return out;
    }

    core_Database* db_ = nullptr;
    core_Database* mini_ = nullptr;
    rdOptions options_;
    tdMemoryDevice device_{600, 2000};
    std::unique_ptr<ceRecordSet> set_;
    std::unique_ptr<LinksDisplay> display_;
    std::unique_ptr<rdGraphicRefList> list_of_graphics_;
};

TEST_F(LinksTest, AClickOnAHotlinkRunHandsItsDataToDoHotlink) {
    LinksDisplay& d = Show("see");
    const tdOffset link = RunOf(1, "base-files");
    ASSERT_NE(link, cTD_NONE);
    int text = 0;
    unsigned type = 0;
    ASSERT_TRUE(d.GetDataType(link, text, type));
    EXPECT_EQ(type, 1u);  // a cross reference
    EXPECT_TRUE(text);
    auto* cursor = new tdCursor;
    d.SetCursor(rdRecordsDisplay::cCURSOR_HOTLINK, cursor);
    EXPECT_EQ(d.MouseMoveAction(link + 2, tdTextDisplay::cWHERE_CHAR), 1);
    EXPECT_EQ(device_.cursor_, cursor);
    EXPECT_EQ(d.MouseButtonDownAction(link + 2, tdTextDisplay::cWHERE_CHAR), 1);
    ASSERT_EQ(d.links.size(), 1u);
    EXPECT_EQ(d.links[0].first, 1u);
    // The whole link: its header (database code, record locator) through
    // the block that closes it.
    EXPECT_EQ(d.links[0].second.rfind("\033\xF0\033L\033DLINK\033X1,0,0,0,0", 0), 0u)
        << ::testing::PrintToString(d.links[0].second);
    EXPECT_NE(d.links[0].second.find("files\033\xF0\033l"), std::string::npos);
    // Beyond a line's end, and plain text, go to the base.
    EXPECT_EQ(d.MouseButtonDownAction(link + 2, tdTextDisplay::cWHERE_END), 0);
    EXPECT_EQ(d.MouseButtonDownAction(RunOf(1, "see "), tdTextDisplay::cWHERE_CHAR), 0);
    EXPECT_EQ(d.MouseMoveAction(RunOf(1, "see "), tdTextDisplay::cWHERE_CHAR), 0);
    EXPECT_EQ(d.links.size(), 1u);
}

TEST_F(LinksTest, AHitInsideAHotlinkFollowsTheHotlink) {
    LinksDisplay& d = Show("files");
    tdTextBuffer& b = d.GetBuffer();
    tdOffset hit = cTD_NONE;
    for (tdParagraphRef p = b.FirstPara(); p && hit == cTD_NONE; p = b.NextPara(p))
        for (const tdRun& r : b.ParaRuns(p))
            if (r.appType == cTD_PROMPT_HIT + 1) {
                hit = b.ParaStart(p) + r.start;
                break;
            }
    ASSERT_NE(hit, cTD_NONE);
    EXPECT_EQ(d.MouseButtonDownAction(hit, tdTextDisplay::cWHERE_CHAR), 1);
    ASSERT_EQ(d.links.size(), 1u);
    EXPECT_EQ(d.links[0].first, 1u);
}

TEST_F(LinksTest, ALongHotlinkIsFollowedWhole) {
    LinksDisplay& d = Show("see");
    // A link of 20,000 bytes, as a record could hold one.
    const std::string data(20000, 'x');
    tdTextBuffer& b = d.GetBuffer();
    const tdOffset at = b.GetLength();
    b.SetInsertAtEnd(1);
    b.InsertText("long", 4, 5, 0, 0, data.data(), static_cast<unsigned>(data.size()));
    EXPECT_EQ(d.MouseButtonDownAction(at + 1, tdTextDisplay::cWHERE_CHAR), 1);
    ASSERT_EQ(d.links.size(), 1u);
    EXPECT_EQ(d.links[0].first, 5u);
    EXPECT_EQ(d.links[0].second, data);
}

TEST_F(LinksTest, GraphicReferencesAreCollectedOncePerRecordAtTheirEarliestPlace) {
    options_.SetEmbeddedGraphics(0);
    LinksDisplay& d = Show("heart OR lung");  // R1, R2, R3
    // R1: figure in TI (field 1) and again in AB (field 2), chart in AB;
    // R2: figure in TI.
    EXPECT_EQ(Places(), (std::vector<std::string>{"R0.1.0", "R0.2.0", "R1.1.0"}));
    EXPECT_EQ((*list_of_graphics_)[0].text, (*list_of_graphics_)[2].text);
    EXPECT_NE((*list_of_graphics_)[0].text, (*list_of_graphics_)[1].text);
    EXPECT_TRUE(d.graphics.empty());

    // Made backwards the abstract's figure comes first and gives way to the
    // title's.
    const prString figure = (*list_of_graphics_)[0].text;
    list_of_graphics_->Clear();
    d.GenerateBackwardsFrom(0);
    EXPECT_EQ(Places(), (std::vector<std::string>{"R0.1.0", "R0.2.0"}));
    EXPECT_EQ((*list_of_graphics_)[0].text, figure);
    EXPECT_NE((*list_of_graphics_)[1].text, figure);
}

TEST_F(LinksTest, WithEmbeddedGraphicsTheGraphicIsAskedForAndTheListStaysEmpty) {
    options_.SetEmbeddedGraphics(1);
    LinksDisplay& d = Show("heart");
    EXPECT_TRUE(list_of_graphics_->Count() == 0);
    ASSERT_FALSE(d.graphics.empty());
    EXPECT_EQ(d.graphics[0].first, 1u);
    // CreateGraphic answered null: nothing went into the text.
    tdTextBuffer& b = d.GetBuffer();
    for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p))
        for (const tdRun& r : b.ParaRuns(p))
            EXPECT_NE(r.kind, cTD_RUN_GRAPHIC);
}

TEST_F(LinksTest, TheGraphicListKeepsItsOrderAndCopies) {
    rdGraphicRefList list;
    rdParagraphInfo a, b;
    a.record = 0;
    b.record = 1;
    list.Append(new rdGraphicRef(prString("b"), b));
    list.Insert(new rdGraphicRef(prString("a"), a));
    list.Append(0u, new rdGraphicRef(prString("ab"), a));
    list.Insert(5u, new rdGraphicRef(prString("end"), b));
    rdGraphicRefList copy(list);
    std::unique_ptr<rdGraphicRef> first(list.Get());
    EXPECT_STREQ(first->text.GetPtr(), "a");
    ASSERT_EQ(copy.Count(), 4u);
    std::string texts;
    rdGraphicRefIterator it(copy);
    while (it.Next())
        texts += std::string(it->text.GetPtr()) + ",";
    EXPECT_EQ(texts, "a,ab,b,end,");
}

TEST_F(LinksTest, SelectedTextBecomesASearchStatement) {
    options_.SetMarkerIcons(1);
    LinksDisplay& d = Show("heart AND lung", mini_);
    tdTextBuffer& b = d.GetBuffer();
    // Record 1's title, TI's label and text.
    tdParagraphRef title = b.FirstPara();
    tdParagraphRef ti = b.NextPara(title);
    tdParagraphRef ab = b.NextPara(ti);
    d.SetSelection(b.ParaStart(title), b.ParaStart(ti) + b.ParaLength(ti));
    tdASCIIDevice out;
    d.GetLateralText(out);
    EXPECT_EQ(out.GetText(), "\"heart lung\" in TI");
    // Over two fields.
    d.SetSelection(b.ParaStart(ti), b.ParaStart(ab) + b.ParaLength(ab));
    out.Clear();
    d.GetLateralText(out);
    EXPECT_EQ(out.GetText(), "\"heart lung\" in TI; \"lung cancer risk. the heart\" in AB");
    // Without a selection nothing is written.
    d.ClearSelections();
    out.Clear();
    d.GetLateralText(out);
    EXPECT_EQ(out.GetText(), "");
}

TEST_F(LinksTest, QuotationMarksOfTheTextAreLeftOutOfThePhrase) {
    LinksDisplay& d = Show("quoted");
    tdTextBuffer& b = d.GetBuffer();
    tdParagraphRef ti = b.NextPara(b.FirstPara());
    d.SetSelection(b.ParaStart(ti), b.ParaStart(ti) + b.ParaLength(ti));
    tdASCIIDevice out;
    d.GetLateralText(out);
    EXPECT_EQ(out.GetText(), "\"a quoted heart\" in TI");
}

}  // namespace
