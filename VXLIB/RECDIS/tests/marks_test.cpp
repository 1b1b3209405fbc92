// Hits and marks in the records display, on the memory device over MINI and
// small builder databases: stepping from hit to hit across the set (loaded
// or not) with the current hit inverted, records without hits, hits in
// later paragraphs of a long field; marking records and fields by the
// active paragraph and by clicks into the marker column, with icons and the
// marker bar repainted without making the text again.
#include <cstdio>
#include <string>
#include <vector>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSTATUS.h"
#include "wrap/search.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

class MarksDisplay;

// The memory device with the colours of its fills logged ("C rgb l t r b")
// and a repaint of what was invalidated when the display asks to update.
class PaintingDevice : public tdMemoryDevice {
  public:
    using tdMemoryDevice::tdMemoryDevice;
    void FillRect(const prRectangle& r, tdColour colour) override {
        log.push_back("C " + std::to_string(colour.rgb) + " " + std::to_string(r.left) + " " +
                      std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                      std::to_string(r.bottom));
        tdMemoryDevice::FillRect(r, colour);
    }
    void Invalidate(const prRectangle* area) override {
        tdMemoryDevice::Invalidate(area);
        invalid_ = area ? *area : GetArea();
        pending_ = true;
    }
    void Update() override;
    tdTextDisplay* display = nullptr;

  private:
    prRectangle invalid_;
    bool pending_ = false;
};

void PaintingDevice::Update() {
    if (display && pending_) {
        pending_ = false;
        display->Redraw(&invalid_);
    }
}

class MarksDisplay : public rdRecordsDisplay {
  public:
    explicit MarksDisplay(tdDevice& device) : rdRecordsDisplay(device, tdFont()) {}
    void GetTextAtEnd() override {
        ++made;
        rdRecordsDisplay::GetTextAtEnd();
    }
    void GetTextAtStart() override {
        ++made;
        rdRecordsDisplay::GetTextAtStart();
    }
    void Error(unsigned code) override { errors.push_back(code); }
    int made = 0;
    std::vector<unsigned> errors;
};

// A marker icon of its own size, so that the log tells the six apart.
tdBitmap* Icon(int width) {
    return new tdBitmap(width, 12);
}

class HitsAndMarksTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        BuildMini();
        BuildVolumes();
        StartList();
        db_ = list_->CreateDB("MINI");
        ASSERT_NE(db_, nullptr);
        marked_ = std::make_unique<ceMarkedRecordSet>(db_);
        options_.SetRecordNumbers(1);
        options_.SetString(0, "(no fields)");
        options_.SetString(2, "%s:\t");
        options_.SetString(3, "Record %d of %d in %s");
    }
    void TearDown() override {
        status_.reset();
        display_.reset();
        set_.reset();
        marked_.reset();
        for (core_Database* db : others_)
            delete db;
        delete db_;
        options_.SetFieldList(nullptr);
        WrapDbTest::TearDown();
    }
    virtual void BuildVolumes() {}
    MarksDisplay& ShowSet(ceRecordSet* set, int height) {
        set_.reset(set);
        device_.SetSize(600, height);
        display_ = std::make_unique<MarksDisplay>(device_);
        device_.display = display_.get();
        status_ = std::make_unique<rdRecordsStatus>(statusDevice_, tdFont());
        display_->SetStatus(status_.get());
        display_->ShowRecords(set_.get(), &options_);
        return *display_;
    }
    MarksDisplay& Show(const char* statement, int height = 2000, core_Database* db = nullptr) {
        return ShowSet(
            new ceRecordSet(new core_Search(db ? db : db_, prString(statement), prString()),
                            marked_.get(), 1),
            height);
    }
    // The hit at the caret: "R<record number> <field> <text>".
    std::string AtCaret() {
        rdParagraphInfo info;
        if (!display_->GetActiveInfo(info))
            return "?";
        tdTextBuffer& b = display_->GetBuffer();
        tdParagraphRef para = nullptr;
        const tdRun* run = b.RunAt(display_->GetCaretPosition(), &para);
        std::string text = run ? b.ParaText(para).substr(run->start, run->length) : "";
        return "R" + std::to_string(info.recordNumber) + " " + info.name + " " + text;
    }
    // The inverted rectangles logged since the log was cleared.
    std::vector<std::string> Inverted() {
        std::vector<std::string> out;
        for (const std::string& line : device_.log)
            if (line[0] == 'I')
                out.push_back(line);
        return out;
    }
    std::string CaretRect() {
        return "I " + std::to_string(device_.caret_x) + " " + std::to_string(device_.caret_y);
    }
    // Steps with NextHit (PrevHit) until it answers 0, checking each hit is
    // the one drawn inverted and the status line follows.
    std::vector<std::string> Walk(int forward) {
        std::vector<std::string> hits;
        for (int i = 0; i < 20; ++i) {
            device_.ClearLog();
            if (!(forward ? display_->NextHit() : display_->PrevHit()))
                break;
            hits.push_back(AtCaret());
            const std::vector<std::string> inverted = Inverted();
            EXPECT_EQ(inverted.size(), 1u) << hits.back();
            if (!inverted.empty()) {
                EXPECT_EQ(inverted.back().rfind(CaretRect(), 0), 0u)
                    << inverted.back() << " / " << CaretRect();
            }
            rdRecordInfo info;
            if (display_->GetRecordInfo(info, 0)) {
                EXPECT_EQ(status_->GetShown().recordNumber, info.recordNumber) << hits.back();
            }
        }
        return hits;
    }
    unsigned long MarkOf(unsigned long recordNumber, const char* name = nullptr) {
        return set_->IsMarked(0, recordNumber, name, 0);
    }
    void CaretTo(unsigned long recordNumber, const char* name) {
        tdTextBuffer& b = display_->GetBuffer();
        for (tdParagraphRef p = b.FirstPara(); p; p = b.NextPara(p)) {
            auto* info = dynamic_cast<const rdParagraphInfo*>(b.GetInfo(p));
            if (info && info->recordNumber == recordNumber && std::string(info->name) == name) {
                display_->SetCaretPosition(b.ParaStart(p) + 1, tdTextDisplay::cWHERE_CHAR, 0);
                return;
            }
        }
        ADD_FAILURE() << "no paragraph " << recordNumber << " " << name;
    }

    core_Database* db_ = nullptr;
    std::vector<core_Database*> others_;
    std::unique_ptr<ceMarkedRecordSet> marked_;
    rdOptions options_;
    PaintingDevice device_{600, 2000};
    tdMemoryDevice statusDevice_{2000, 16};
    std::unique_ptr<ceRecordSet> set_;
    std::unique_ptr<MarksDisplay> display_;
    std::unique_ptr<rdRecordsStatus> status_;
};

const std::vector<std::string> kHeartAndLung = {"R1 TI heart", "R1 TI lung", "R1 AB lung",
                                                "R1 AB heart", "R5 AB lung", "R5 AB heart"};

TEST_F(HitsAndMarksTest, NextHitVisitsEveryHitAndPrevHitWalksBack) {
    // All loaded, and a window of three lines where record 5 is not.
    for (int height : {2000, 48}) {
        SCOPED_TRACE(height);
        MarksDisplay& d = Show("heart AND lung", height);
        EXPECT_EQ(Walk(1), kHeartAndLung);
        // On the last hit: no further hit and the view stays.
        const tdOffset caret = d.GetCaretPosition();
        const std::string top = d.GetBuffer().ParaText(d.GetTopPara());
        EXPECT_EQ(d.NextHit(), 0);
        EXPECT_EQ(d.GetCaretPosition(), caret);
        EXPECT_EQ(d.GetBuffer().ParaText(d.GetTopPara()), top);
        EXPECT_EQ(AtCaret(), "R5 AB heart");
        std::vector<std::string> back(kHeartAndLung.rbegin() + 1, kHeartAndLung.rend());
        EXPECT_EQ(Walk(0), back);
        EXPECT_TRUE(d.errors.empty());
    }
}

TEST_F(HitsAndMarksTest, ARecordWithoutHitsIsShownFromItsStart) {
    // The marked set: record 1 with its hits, record 2 marked where it had none.
    auto heart = std::make_unique<ceRecordSet>(
        new core_Search(db_, prString("heart AND lung"), prString()), marked_.get(), 1);
    heart->Mark(0, ceRecordSet::cNO_FIELD, 0);
    auto* plain = new core_CachedRecordArray(db_, nullptr, nullptr);
    auto* r2 = new core_Record(db_);
    r2->SetRecord(2ul);
    plain->AddRecord(r2);
    ceRecordSet(plain, marked_.get(), 1).Mark(0, ceRecordSet::cNO_FIELD, 0);
    ASSERT_EQ(marked_->NumberMarked(), 2u);
    for (int height : {2000, 48}) {
        SCOPED_TRACE(height);
        // A copy of the marked set, as a saved state would show it.
        MarksDisplay& d = ShowSet(new ceRecordSet(*marked_), height);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(d.NextHit(), 1);
        EXPECT_EQ(AtCaret(), "R1 AB heart");
        ASSERT_EQ(d.NextHit(), 1);
        rdParagraphInfo info;
        ASSERT_TRUE(d.GetActiveInfo(info));
        EXPECT_EQ(info.recordNumber, 2u);
        EXPECT_EQ(info.field, 0u);  // its title
        EXPECT_EQ(d.NextHit(), 0);
        EXPECT_TRUE(d.errors.empty());
    }
}

// A record whose abstract has 240 lines, "lung" only on line 200.
class LongHitTest : public HitsAndMarksTest {
  protected:
    void BuildVolumes() override {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "LONG";
        std::string text;
        for (int i = 1; i <= 240; ++i)
            text += "line " + std::to_string(i) + (i == 200 ? " lung" : "") + " of the text\n";
        spec.records = {{{{"TI", "heart"}, {"AB", text}}, {}}};
        BuildSpec(spec, "LONG1");
    }
};

TEST_F(LongHitTest, AHitInALaterParagraphOfTheFieldIsFoundBeyondTheLoadedText) {
    core_Database* db = list_->CreateDB("LONG");
    ASSERT_NE(db, nullptr);
    others_.push_back(db);
    MarksDisplay& d = Show("heart OR lung", 160, db);
    EXPECT_EQ(d.NextHit(), 1);
    EXPECT_EQ(AtCaret(), "R1 TI heart");
    EXPECT_EQ(d.NextHit(), 1);
    EXPECT_EQ(AtCaret(), "R1 AB lung");
    rdParagraphInfo info;
    ASSERT_TRUE(d.GetActiveInfo(info));
    EXPECT_EQ(d.GetBuffer().ParaText(d.GetBuffer().FindPara(d.GetCaretPosition())),
              "\tline 200 lung of the text");
    EXPECT_EQ(d.NextHit(), 0);
    EXPECT_EQ(d.PrevHit(), 1);
    EXPECT_EQ(AtCaret(), "R1 TI heart");
    EXPECT_TRUE(d.errors.empty());
}

TEST_F(HitsAndMarksTest, MarkingByTheActiveParagraphRepaintsWithoutMakingTheText) {
    options_.SetMarkerIcons(1).SetMarkerBorder(1).SetFieldLabels(rdOptions::NoLabels);
    MarksDisplay& d = Show("heart AND lung");
    d.SetMarkerIcons(tdColour(0x0000FF), Icon(11), Icon(12), Icon(13), Icon(14), Icon(15),
                     Icon(16));
    d.ChangeOptions(&options_, 1);
    const int made = d.made;
    const unsigned paragraphs = d.GetBuffer().CountParas();
    const tdOffset length = d.GetBuffer().GetLength();

    CaretTo(1, "TI");
    device_.ClearLog();
    d.Mark(rdRecordsDisplay::RecordArea);
    EXPECT_EQ(MarkOf(1), ceRecordSet::Marked);
    EXPECT_EQ(marked_->NumberMarked(), 1u);
    auto count = [&](const std::string& prefix) {
        int n = 0;
        for (const std::string& line : device_.log)
            n += line.rfind(prefix, 0) == 0;
        return n;
    };
    // Marker bars (2 pixels wide at the left edge) of a colour.
    auto bars = [&](unsigned rgb) {
        int n = 0;
        for (const std::string& line : device_.log) {
            unsigned colour = 0;
            int l = 0, t = 0, r = 0, b = 0;
            if (std::sscanf(line.c_str(), "C %u %d %d %d %d", &colour, &l, &t, &r, &b) == 5 &&
                colour == rgb && l == 0 && r == 2)
                ++n;
        }
        return n;
    };
    // Record 1's title icon marked, record 5's not; bars beside record 1's
    // three paragraphs in the marker colour.
    EXPECT_EQ(count("B 12 "), 1);
    EXPECT_EQ(count("B 11 "), 1);
    EXPECT_EQ(bars(0x0000FF), 3);
    EXPECT_EQ(d.made, made);
    EXPECT_EQ(d.GetBuffer().CountParas(), paragraphs);
    EXPECT_EQ(d.GetBuffer().GetLength(), length);

    // A second mark of the record unmarks it; the bars go back to the background.
    device_.ClearLog();
    d.Mark(rdRecordsDisplay::RecordArea);
    EXPECT_EQ(MarkOf(1), ceRecordSet::Unmarked);
    EXPECT_EQ(count("B 11 "), 2);
    EXPECT_EQ(bars(0x0000FF), 0);
    EXPECT_EQ(bars(0xFFFFFF), 5);  // every paragraph's bar

    // Only the field marked: the record is partly marked, and marked whole
    // by the next record mark.
    CaretTo(1, "AB");
    d.Mark(rdRecordsDisplay::FieldArea);
    EXPECT_EQ(MarkOf(1), ceRecordSet::PartlyMarked);
    EXPECT_EQ(MarkOf(1, "AB"), ceRecordSet::Marked);
    d.Mark(rdRecordsDisplay::RecordArea);
    EXPECT_EQ(MarkOf(1), ceRecordSet::Marked);
    d.Mark(rdRecordsDisplay::RecordArea);
    EXPECT_EQ(marked_->NumberMarked(), 0u);
    EXPECT_EQ(d.made, made);
    EXPECT_TRUE(d.errors.empty());
}

TEST_F(HitsAndMarksTest, ClicksIntoTheMarkerColumnMarkAndUnmark) {
    options_.SetMarkerIcons(1).SetFieldLabels(rdOptions::NoLabels);
    MarksDisplay& d = Show("heart AND lung");
    d.SetMarkerIcons(tdColour(0x0000FF), Icon(11), Icon(12), Icon(13), Icon(14), Icon(15),
                     Icon(16));
    auto* marker = new tdCursor;
    auto* hotlink = new tdCursor;
    d.SetCursor(rdRecordsDisplay::cCURSOR_MARKER, marker);
    d.SetCursor(rdRecordsDisplay::cCURSOR_HOTLINK, hotlink);
    d.ChangeOptions(&options_, 1);
    // Record 5's title is the fourth line.
    const prPoint margin(2, 3 * 16 + 4);
    d.MouseMove(margin, 0);
    EXPECT_EQ(device_.cursor_, marker);
    d.MouseButtonDn(margin, 0);
    d.MouseButtonUp(margin, 0);
    EXPECT_EQ(MarkOf(5), ceRecordSet::Marked);
    EXPECT_EQ(MarkOf(1), ceRecordSet::Unmarked);
    d.MouseButtonDn(margin, 0);
    EXPECT_EQ(MarkOf(5), ceRecordSet::Unmarked);
    // Over the text: the text cursor, and a click moves the caret.
    d.MouseMove(prPoint(200, 4), 0);
    EXPECT_NE(device_.cursor_, marker);
    EXPECT_TRUE(d.errors.empty());
}

TEST_F(HitsAndMarksTest, AMarkedSetShownAndReplacedStaysAndUnMarkAllClearsTheIcons) {
    options_.SetMarkerIcons(1).SetFieldLabels(rdOptions::NoLabels);
    MarksDisplay& d = Show("heart AND lung");
    d.SetMarkerIcons(tdColour(0x0000FF), Icon(11), Icon(12), Icon(13), Icon(14), Icon(15),
                     Icon(16));
    d.ChangeOptions(&options_, 1);
    CaretTo(1, "TI");
    d.Mark(rdRecordsDisplay::RecordArea);
    CaretTo(5, "AB");
    d.Mark(rdRecordsDisplay::RecordArea);
    ASSERT_EQ(marked_->NumberMarked(), 2u);
    // The session's marked set itself shown, then another set in its place:
    // the display never owns the sets it shows.
    d.ShowRecords(marked_.get(), &options_);
    EXPECT_EQ(d.GetRecordSet()->GetCount(), 2u);
    d.ShowRecords(set_.get(), &options_);
    EXPECT_EQ(marked_->NumberMarked(), 2u);
    // Every icon back to unmarked at once.
    set_->UnMarkAll();
    device_.ClearLog();
    d.MarkedSetChanged();
    int marked = 0, unmarked = 0;
    for (const std::string& line : device_.log) {
        marked += line.rfind("B 12 ", 0) == 0;
        unmarked += line.rfind("B 11 ", 0) == 0;
    }
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(unmarked, 2);
    EXPECT_TRUE(d.errors.empty());
}

}  // namespace
