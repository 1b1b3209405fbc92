#include "VXLIB/RECDIS/RDOUTPUT.h"

#include "core/runtime/error.h"

// ---- rdCallbackReport ---------------------------------------------------------------

rdCallbackReport::rdCallbackReport()
    : core_CallbackReport(0, 0, core_CallbackReport::kUnset, core_CallbackReport::kUnset) {}

rdCallbackReport::rdCallbackReport(const rdCallbackReport& source)
    : core_CallbackReport(source),
      output_string_(source.output_string_),
      page_number_(source.page_number_) {}

rdCallbackReport& rdCallbackReport::operator=(const rdCallbackReport& source) {
    core_CallbackReport::operator=(source);
    output_string_ = source.output_string_;
    page_number_ = source.page_number_;
    return *this;
}

rdCallbackReport::~rdCallbackReport() = default;

// ---- rdOutputRecords ----------------------------------------------------------------

rdOutputRecords::rdOutputRecords(rdRecordsDisplay& display, core_Callback* callback,
                                 unsigned pageLimit, unsigned long count)
    : display_(&display), callback_(callback), page_limit_(pageLimit), count_(count) {}

unsigned rdOutputRecords::Run() {
    ErrorTrapRun([&] {
        display_->Position(start_record_);
        Output();
    });
    unsigned code = LastErrorCode();
    ClearError();
    return code;
}

unsigned rdOutputRecords::Continue(tdDevice& device, core_Callback& callback) {
    // The page that failed is laid out again on the new device and counted
    // once more there.
    if (drawing_ && pages_ > 0)
        --pages_;
    drawing_ = 0;
    ErrorTrapRun([&] {
        callback_ = &callback;
        display_->SetDevice(device);
        Output();
    });
    unsigned code = LastErrorCode();
    ClearError();
    return code;
}

void rdOutputRecords::Report(unsigned percent, unsigned long processed) {
    if (!callback_ || !callback_->GetReport())
        return;
    callback_->GetReport()->SetPercent(percent).SetNumberProcessed(processed);
    // The answer plays no part: a callback that cancels leaves an error
    // code, which stops the output before the next page.
    callback_->Report();
}

void rdOutputRecords::Output() {
    rdRecordSet* set = display_->GetSetServices();
    const unsigned long total = count_ == cALL_RECORDS ? (set ? set->GetCount() : 0) : count_;
    core_CallbackReport* report = callback_ ? callback_->GetReport() : nullptr;
    if (report)
        report->SetTotal(total);
    auto* pageReport = dynamic_cast<rdCallbackReport*>(report);

    const unsigned long offset = display_->GetDisplayNumberOffset();
    int page = display_->NextPage();
    // Progress inside the record at the top of the page: field F of D.
    unsigned fraction = 0, fields = 1;
    while (page && pages_ < page_limit_) {
        if (LastErrorCode())
            return;
        ++pages_;
        if (pageReport)
            pageReport->SetPageNumber(pages_);
        const unsigned long done = offset + start_record_;
        // An empty count has nothing to scale by: its pages are all of it.
        unsigned percent =
            total ? (unsigned)(done * 100 / total + fraction * 100 / fields / total) : 100;
        Report(percent, done);
        drawing_ = 1;
        display_->DrawPage();
        drawing_ = 0;
        page = display_->NextPage();
        rdParagraphInfo top;
        if (display_->GetParagraphInfo(display_->GetTopPara(), top) && top.record != HIGHVAL) {
            start_record_ = top.record;
            fraction = top.field;
            fields = top.count ? top.count : 1;
        }
    }
    if (LastErrorCode())
        return;
    if (page) {
        ++pages_;  // the limit stopped the output with text left
    } else if (count_ == cALL_RECORDS && set && set->GetCount()) {
        Report(100, set->GetCount() - 1);
    }
}
