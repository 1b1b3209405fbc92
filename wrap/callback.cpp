/*
 * Tracks the progress of work split into tasks through one shared report. A task gets its id from
 * CheckIn; the report is filled in from outside, and Report then folds its percentage with the
 * task's previous entry in the array, stores the result there and answers 1, or 0 with the error
 * copied into the report when one is pending. The number of check-ins decides whether and how
 * strongly percentages are folded. A report may be owned or borrowed, and copies of a
 * core_Callback always borrow.
 */
#include "wrap/callback.h"

#include <new>

#include "core/runtime/error.h"
#include "core/runtime/startup.h"
#include "prim/prenv.h"

namespace {

// percent + step / n in unsigned 32-bit arithmetic, capped at 100: a step
// backwards wraps to a huge number and so ends at 100.
unsigned FoldPercent(unsigned percent, unsigned step, unsigned n) {
    // The division drops the remainder: 40 with a step of 30 and n 3 gives 50, but a step of 2
    // adds nothing. An n of 0 takes the whole step.
    unsigned grown = percent + (n ? step / n : step);
    return grown > 100 ? 100 : grown;
}

void DebugLine(unsigned level, const char* format, unsigned long a, unsigned long b,
               unsigned long c) {
    if (prEnvironment* e = prEnvironment::env)
        e->DebugOut(level, format, a, b, c);
}

}  // namespace

// ---- core_CallbackReport ------------------------------------------------------------

core_CallbackReport::core_CallbackReport() {
    ClearError();
}

core_CallbackReport::core_CallbackReport(unsigned taskId, unsigned percent, unsigned long processed,
                                         unsigned long total)
    : processed_(static_cast<unsigned>(processed)),
      total_(static_cast<unsigned>(total)),
      percent_(percent),
      task_id_(taskId) {
    ClearError();
}

// The error code and message are not carried over, here or in the assignment below, and ClearError
// is not called.
core_CallbackReport::core_CallbackReport(const core_CallbackReport& source)
    : processed_(source.processed_),
      total_(source.total_),
      percent_(source.percent_),
      task_id_(source.task_id_) {}

core_CallbackReport& core_CallbackReport::operator=(const core_CallbackReport& source) {
    processed_ = source.processed_;
    total_ = source.total_;
    percent_ = source.percent_;
    task_id_ = source.task_id_;
    return *this;
}

core_CallbackReport::~core_CallbackReport() {
    error_message_.DestroyBuffer();
}

// Adds an n-th of the change from older to newer to this percentage, while the two counts are
// simply replaced. Fields that are kUnset in newer leave the present values alone.
void core_CallbackReport::UpdateInformation(unsigned n, const core_CallbackReport& newer,
                                            const core_CallbackReport& older) {
    if (newer.percent_ != kUnset)
        percent_ = FoldPercent(percent_, newer.percent_ - older.percent_, n);
    if (newer.processed_ != kUnset)
        processed_ = newer.processed_;
    if (newer.total_ != kUnset)
        total_ = newer.total_;
}

// ---- the per-task array ----------------------------------------------------------------

core_Callback::core_CallbackReportArray::core_CallbackReportArray(unsigned flags)
    : core_Array(sizeof(core_CallbackReport), flags) {}

core_Callback::core_CallbackReportArray::core_CallbackReportArray(
    const core_CallbackReportArray& source)
    : core_Array(source) {
    // A virtual call made by the base constructor could not yet reach this class's CopyItem, so
    // this call stands in the derived body.
    DeleteAndCopy(source);
}

core_Callback::core_CallbackReportArray& core_Callback::core_CallbackReportArray::operator=(
    const core_CallbackReportArray& source) {
    AssignFrom(source);
    return *this;
}

core_Callback::core_CallbackReportArray::~core_CallbackReportArray() {
    // Has to run before the base destructor, from which a virtual call would no longer reach this
    // DeleteItem.
    DeleteAll();
}

void core_Callback::core_CallbackReportArray::DeleteItem(void* item) {
    // Ends the report's life in place; the storage it sits in is not freed here.
    static_cast<core_CallbackReport*>(item)->~core_CallbackReport();
}

void core_Callback::core_CallbackReportArray::CopyItem(void* destination, const void* source) {
    if (source) {
        new (destination) core_CallbackReport(*static_cast<const core_CallbackReport*>(source));
    } else {
        // The default constructor would call ClearError, and making a blank entry must not go
        // through it.
        new (destination) core_CallbackReport(core_CallbackReport::KeepError{});
    }
}

// ---- core_Callback ---------------------------------------------------------------------

core_Callback::core_Callback(core_CallbackReport* report, int owns) {
    if (report) {
        report_ = report;
        owns_report_ = owns ? 1 : 0;
    } else {
        // A report made here is owned whatever the caller passed in owns.
        report_ = new core_CallbackReport();
        owns_report_ = report_ ? 1 : 0;
    }
}

core_Callback::core_Callback(const core_Callback& source) {
    CopyFrom(source);
}

core_Callback& core_Callback::operator=(const core_Callback& source) {
    if (this == &source)
        return *this;
    if (owns_report_)
        delete report_;
    CopyFrom(source);
    return *this;
}

// The copy points at the same report without owning it, so the report must outlive the copy. Any
// report owned before has to be deleted by the caller first, as the pointer is overwritten.
void core_Callback::CopyFrom(const core_Callback& source) {
    report_ = source.report_;
    owns_report_ = 0;
    next_task_id_ = source.next_task_id_;
    checked_out_ = source.checked_out_;
    check_ins_ = source.check_ins_;
    start_clock_ = source.start_clock_;
    tasks_ = source.tasks_;
}

core_Callback::~core_Callback() {
    if (owns_report_)
        delete report_;
}

void core_Callback::SetReport(core_CallbackReport* report, int owns) {
    // Passing the current report again changes only who owns it. A null report is kept as null,
    // with no replacement made as in the constructor.
    if (owns_report_ && report != report_)
        delete report_;
    report_ = report;
    owns_report_ = report && owns ? 1 : 0;
}

unsigned core_Callback::CheckIn() {
    // Never lowered by CheckOut: it counts every check-in so far and serves Report as divisor,
    // whereas checked_out_ counts the tasks still open.
    ++check_ins_;
    if (CoreDebug && checked_out_ == 0)
        start_clock_ = NativeClock();
    ++checked_out_;
    return next_task_id_++;
}

void core_Callback::CheckOut(unsigned) {
    if (checked_out_)
        --checked_out_;
    // The time runs from the check-in that found no task open, not from this task's own.
    if (CoreDebug)
        DebugLine(4, "\nProcess Lapsed Time = %lu", NativeClock() - start_clock_, 0, 0);
}

int core_Callback::Report() {
    if (report_) {
        if (check_ins_ > 1) {
            core_CallbackReport* entry = tasks_.At(report_->task_id_);
            if (entry) {
                // With two check-ins, an entry at 20 and a report at 40 give 40 + 20 / 2 = 50. The
                // folded value is stored, so the next step is measured from 50.
                if (report_->percent_ != core_CallbackReport::kUnset)
                    report_->percent_ = FoldPercent(
                        report_->percent_, report_->percent_ - entry->percent_, check_ins_);
                *entry = *report_;
            }
        }
        DebugLine(4, "\nProgress %lu (%lu %lu)", report_->percent_, report_->processed_,
                  report_->total_);
    }
    // The error is checked even when there is no report to copy it into, so the answer is still 0.
    u32 code = LastErrorCode();
    if (code == 0)
        return 1;
    if (report_) {
        report_->error_code_ = code;
        report_->error_message_ = LastErrorMsg();
    }
    return 0;
}
