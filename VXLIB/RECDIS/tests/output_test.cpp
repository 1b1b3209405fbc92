// Paged output: page limits, progress reports, cancellation and going on on
// another device after a device failure.
#include <string>

#include "VXLIB/RECDIS/RDOUTPUT.h"
#include "outside/text/tddevice.h"
#include "recs_fakes.h"

namespace {

using namespace recs_test;
using OutputTest = RecsTest;

constexpr unsigned kWriteFailed = 0xF901;

// Pages of two lines, kept as text; the write of page fail_at (1 first)
// fails as a file device's does, to the newest error trap.
class PageDevice : public tdCharDevice {
  public:
    // A failAt of 0 means no page fails, because the count is raised before it is compared and so
    // starts at 1.
    explicit PageDevice(int failAt = 0) : tdCharDevice(0x7FFFFFFF, 2), fail_at_(failAt) {}
    std::string text;
    int writes = 0;

  protected:
    int Emit(const std::string& out) override {
        // A failed page is counted in writes but must not reach text: the trap is expected to take
        // control away from here, before the append.
        if (++writes == fail_at_)
            FollowErrorTrap(kWriteFailed, "test.txt");
        text += out;
        return 1;
    }

  private:
    int fail_at_;
};

// A display making, per request, the two one-line paragraphs of the next
// record: "Record r" (field 0) and "Text of r" (field 1).
class TwoLineRecords : public rdRecordsDisplay {
  public:
    TwoLineRecords(tdDevice& device, rdRecordSet& set) : rdRecordsDisplay(device, tdFont()) {
        // The display keeps only the address of the set, so the set has to outlive it; the tests
        // declare their fixture first for that reason.
        services = &set;
    }
    int MoreTextAtEnd() override {
        return next.record != HIGHVAL && next.record < services->GetCount();
    }
    // There is no check for the end here: callers must first have a nonzero answer from
    // MoreTextAtEnd, or a record of HIGHVAL would be written as text.
    void GetTextAtEnd() override {
        const unsigned long r = next.record;
        for (unsigned field = 0; field < 2; ++field) {
            rdParagraphInfo info = Para(r, field, field ? "TX" : "", r + 100);
            info.count = 2;
            // The information goes onto the last, still empty paragraph before its text. The
            // newline in the text then closes that paragraph, so the next turn finds a new last
            // one for field 1.
            GetBuffer().SetInfo(GetBuffer().LastPara(), info);
            std::string line = (field ? "Text of " : "Record ") + std::to_string(r) + "\n";
            InsertText(line.data(), (unsigned)line.size(), 0);
        }
        // HIGHVAL marks the end. With 4 records next.record goes 0, 1, 2, 3, HIGHVAL, and
        // MoreTextAtEnd then answers 0.
        next.record = r + 1 < services->GetCount() ? r + 1 : HIGHVAL;
    }
};

// Keeps every report; cancels (sets an error) on the page asked for.
class RecordingCallback : public core_Callback {
  public:
    // Reported pages count from 1, so the default of 0 never cancels.
    explicit RecordingCallback(unsigned cancelAt = 0)
        : core_Callback(new rdCallbackReport, 1), cancel_at_(cancelAt) {}
    // Each report is kept as "page:percent%:processed/total", for example "2:25%:1/4". The cast
    // holds because the constructor supplies an rdCallbackReport.
    int Report() override {
        auto* r = static_cast<rdCallbackReport*>(GetReport());
        reports.push_back(
            std::to_string(r->GetPageNumber()) + ":" + std::to_string(r->GetPercent()) +
            "%:" + std::to_string(r->GetNumberProcessed()) + "/" + std::to_string(r->GetTotal()));
        // The report is already stored when the error is set, so the cancelled page still appears
        // in reports. The code set here is what Run returns.
        if (r->GetPageNumber() == cancel_at_)
            SetError(0x1234);
        return core_Callback::Report();
    }
    std::vector<std::string> reports;

  private:
    unsigned cancel_at_;
};

// The set points at the db beside it, so a copied fixture would still refer to the database of the
// first one.
struct OutputFixture {
    FakeDatabase db;
    FakeRecordSet set;
    OutputFixture(unsigned long records) {
        set.count = records;
        set.databases = {&db};
    }
};

TEST_F(OutputTest, PageLimitCountsTheCutAsOneMorePage) {
    struct Case {
        unsigned long records;
        unsigned limit;
        // One record fills one two-line page. Five records with a limit of 3 draw 3 pages but
        // count 4, as more was left; three records fit exactly and count 3. A limit of 0 draws
        // nothing and still counts 1.
        unsigned drawn, numberPages;
    } cases[] = {{5, 3, 3, 4}, {3, 3, 3, 3}, {2, 3, 2, 2}, {1, 0, 0, 1}};
    for (const Case& c : cases) {
        OutputFixture f(c.records);
        PageDevice device;
        TwoLineRecords display(device, f.set);
        RecordingCallback callback;
        rdOutputRecords output(display, &callback, c.limit, rdOutputRecords::cALL_RECORDS);
        EXPECT_EQ(output.Run(), 0u);
        EXPECT_EQ(output.GetNumberPages(), c.numberPages) << c.records << " / " << c.limit;
        EXPECT_EQ((unsigned)device.writes, c.drawn) << c.records << " / " << c.limit;
    }
}

TEST_F(OutputTest, ProgressByRecordAndAFinalHundredPercent) {
    OutputFixture f(4);
    PageDevice device;
    TwoLineRecords display(device, f.set);
    RecordingCallback callback;
    rdOutputRecords output(display, &callback, 100, rdOutputRecords::cALL_RECORDS);
    ASSERT_EQ(output.Run(), 0u);
    // The processed number is the index of the record that begins the page, so page 2 of 4 records
    // reports 1/4, or 25%. The closing report repeats page 4 and 3/4 and only raises the
    // percentage to 100.
    EXPECT_EQ(callback.reports, (std::vector<std::string>{"1:0%:0/4", "2:25%:1/4", "3:50%:2/4",
                                                          "4:75%:3/4", "4:100%:3/4"}));
    EXPECT_EQ(device.text,
              "Record 0\nText of 0\nRecord 1\nText of 1\nRecord 2\nText of 2\nRecord 3\nText of "
              "3\n");

    // A given count scales the progress and gets no final report; the
    // display's number offset moves the records reported.
    OutputFixture g(4);
    PageDevice device2;
    TwoLineRecords display2(device2, g.set);
    display2.SetDisplayNumberOffset(10);
    RecordingCallback callback2;
    rdOutputRecords output2(display2, &callback2, 100, 20);
    ASSERT_EQ(output2.Run(), 0u);
    // The offset is added before the percentage is taken: page 1 gives 10 of 20, or 50%, and page
    // 4 gives 13 of 20, or 65%.
    EXPECT_EQ(callback2.reports, (std::vector<std::string>{"1:50%:10/20", "2:55%:11/20",
                                                           "3:60%:12/20", "4:65%:13/20"}));
}

TEST_F(OutputTest, ACancellingCallbackEndsTheOutputBeforeTheNextPage) {
    OutputFixture f(5);
    PageDevice device;
    TwoLineRecords display(device, f.set);
    RecordingCallback callback(2);
    rdOutputRecords output(display, &callback, 100, rdOutputRecords::cALL_RECORDS);
    EXPECT_EQ(output.Run(), 0x1234u);
    EXPECT_EQ(LastErrorCode(), 0u);  // cleared
    // Page 2 is still written although its report cancelled; the error takes effect before page 3.
    // The second check on the reports shows that no closing 100% follows a cancelled run.
    EXPECT_EQ(device.writes, 2);
    EXPECT_EQ(output.GetNumberPages(), 2u);
    EXPECT_EQ(callback.reports.size(), 2u);
}

TEST_F(OutputTest, AfterADeviceFailureTheOutputGoesOnOnAnotherDevice) {
    OutputFixture f(4);
    PageDevice full(2);  // the second page cannot be written
    TwoLineRecords display(full, f.set);
    RecordingCallback callback;
    rdOutputRecords output(display, &callback, 100, rdOutputRecords::cALL_RECORDS);
    EXPECT_EQ(output.Run(), kWriteFailed);
    EXPECT_EQ(full.text, "Record 0\nText of 0\n");

    PageDevice spare;
    RecordingCallback second;
    // Continue uses the same output and display but a new device and callback. It begins with the
    // page that failed, so Record 1 is neither lost nor written twice.
    EXPECT_EQ(output.Continue(spare, second), 0u);
    EXPECT_EQ(spare.text, "Record 1\nText of 1\nRecord 2\nText of 2\nRecord 3\nText of 3\n");
    // Page numbers carry on from the first run, and the failed page is counted once: 1 on the full
    // device and 2 to 4 on the spare make 4.
    EXPECT_EQ(output.GetNumberPages(), 4u);
    EXPECT_EQ(second.reports.front(), "2:25%:1/4");
    EXPECT_EQ(second.reports.back(), "4:100%:3/4");
}

TEST_F(OutputTest, CallbackReportMembers) {
    rdCallbackReport r;
    EXPECT_EQ(r.GetPageNumber(), 0u);
    EXPECT_EQ(r.GetPercent(), 0u);
    // The two counts start as kUnset, which keeps "not given" apart from a real 0; page and
    // percentage simply start at 0.
    EXPECT_EQ(r.GetNumberProcessed(), (unsigned long)core_CallbackReport::kUnset);
    EXPECT_EQ(r.GetTotal(), (unsigned long)core_CallbackReport::kUnset);
    r.SetPageNumber(3).SetOutputString(prString("Printing"));
    rdCallbackReport copy(r);
    EXPECT_EQ(copy.GetPageNumber(), 3u);
    EXPECT_STREQ(copy.GetOutputString().GetPtr(), "Printing");
    rdCallbackReport assigned;
    assigned = r;
    EXPECT_EQ(assigned.GetPageNumber(), 3u);
    EXPECT_STREQ(assigned.GetOutputString().GetPtr(), "Printing");
}

}  // namespace
