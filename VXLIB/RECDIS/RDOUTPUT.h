// Paged output of a records display: the display is driven page by page
// onto its device (a printer device for printing, a file device for
// downloading), reporting progress through a callback whose report is an
// rdCallbackReport. Output stops at a page limit, on an error (a pending
// core error code: a device failure, a cancelled callback) or at the end of
// the text, and can go on on another device after an error (a full disc).
#pragma once

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/callback.h"

// The progress report of paged output: the page being output and a text of
// the program's (what is being output).
class rdCallbackReport : public core_CallbackReport {
  public:
    // Task 0, percent 0, processed and total unset, page 0.
    rdCallbackReport();
    rdCallbackReport(const rdCallbackReport& source);
    rdCallbackReport& operator=(const rdCallbackReport& source);
    ~rdCallbackReport() override;

    const prString& GetOutputString() const { return output_string_; }
    rdCallbackReport& SetOutputString(const prString& text) {
        output_string_ = text;
        return *this;
    }
    unsigned GetPageNumber() const { return page_number_; }
    rdCallbackReport& SetPageNumber(unsigned page) {
        page_number_ = page;
        return *this;
    }

  private:
    prString output_string_;
    unsigned page_number_ = 0;
};

class rdOutputRecords {
  public:
    PR_ALLOCATED

    static constexpr unsigned long cALL_RECORDS = 0xFFFFFFFFul;

    // Output of a display (not owned) with a callback (not owned; null: no
    // reports), at most pageLimit pages, of count records (cALL_RECORDS:
    // the whole record set; the count only scales the progress).
    rdOutputRecords(rdRecordsDisplay& display, core_Callback* callback, unsigned pageLimit,
                    unsigned long count);

    // Outputs from the start record. Answers the core error code that ended
    // the output (0: none), which is cleared.
    unsigned Run();
    // Goes on after an error, with a new device and callback (neither
    // owned), from the page that failed. Answers as Run.
    unsigned Continue(tdDevice& device, core_Callback& callback);
    // The pages output, plus 1 when the page limit stopped the output while
    // text remained (so a caller comparing it with the limit learns that the
    // limit was reached).
    unsigned GetNumberPages() const { return pages_; }

  private:
    void Output();
    void Report(unsigned percent, unsigned long processed);

    rdRecordsDisplay* display_;
    core_Callback* callback_;
    unsigned long start_record_ = 0;  // relative record at the top of the next page
    unsigned page_limit_;
    unsigned pages_ = 0;
    unsigned long count_;
    // A page was being drawn when the output ended: it was counted, and the
    // display lays it out again on the next device.
    int drawing_ = 0;
};
