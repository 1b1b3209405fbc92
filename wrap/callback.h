// Progress reports and the callback that long core operations talk to.
//
// A caller hands a core_Callback to a search or a record array; the core
// checks tasks in and out and asks Report whether to go on (1) or stop (0).
// Report stops when the core has an error pending, and copies that error
// into the report for the caller to show. Several tasks checked in at once
// (the members of a group database) keep their own progress apart by task
// id; their percentages are folded into the one report.
//
// The program's busy indicator derives from core_Callback and calls the
// base Report to keep the error behaviour.
#pragma once

#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/corearray.h"

class core_CallbackReport {
  public:
    PR_ALLOCATED

    // Unset counts and percents read this.
    static constexpr unsigned kUnset = 0xFFFFFFFFu;

    // Processed and total unset, percent and task id 0. Clears the core's
    // pending error (a new report starts clean).
    core_CallbackReport();
    core_CallbackReport(unsigned taskId, unsigned percent, unsigned long processed,
                        unsigned long total);
    // Copies the counts, the percent and the task id; no error.
    core_CallbackReport(const core_CallbackReport& source);
    // Copies the counts, the percent and the task id; the error stays.
    core_CallbackReport& operator=(const core_CallbackReport& source);
    virtual ~core_CallbackReport();

    core_CallbackReport& SetTaskId(unsigned id) {
        task_id_ = id;
        return *this;
    }
    core_CallbackReport& SetNumberProcessed(unsigned long n) {
        processed_ = static_cast<unsigned>(n);
        return *this;
    }
    core_CallbackReport& SetTotal(unsigned long n) {
        total_ = static_cast<unsigned>(n);
        return *this;
    }
    core_CallbackReport& SetPercent(unsigned percent) {
        percent_ = percent;
        return *this;
    }
    core_CallbackReport& SetErrorCode(unsigned code) {
        error_code_ = code;
        return *this;
    }
    core_CallbackReport& SetErrorMessage(const prString& message) {
        error_message_ = message;
        return *this;
    }

    unsigned GetTaskId() const { return task_id_; }
    unsigned long GetNumberProcessed() const { return processed_; }
    unsigned long GetTotal() const { return total_; }
    unsigned GetPercent() const { return percent_; }
    unsigned GetErrorCode() const { return error_code_; }
    const prString& GetErrorMsg() const { return error_message_; }

    // Folds a newer report of one of n tasks into this one: the percent
    // grows by the newer report's step over the older one divided by n
    // (capped at 100); the newer counts replace these when set.
    void UpdateInformation(unsigned n, const core_CallbackReport& newer,
                           const core_CallbackReport& older);

  private:
    friend class core_Callback;
    // A default report that leaves the core's error alone: the per-task
    // entries are made inside Report, where a pending error must survive.
    struct KeepError {};
    explicit core_CallbackReport(KeepError) {}

    unsigned processed_ = kUnset;
    unsigned total_ = kUnset;
    unsigned percent_ = 0;
    unsigned task_id_ = 0;
    unsigned error_code_ = 0;
    prString error_message_;
};

class core_Callback {
  public:
    PR_ALLOCATED

    // The per-task reports, indexed by task id.
    class core_CallbackReportArray : public core_Array {
      public:
        explicit core_CallbackReportArray(unsigned flags = kDefaultFlags);
        core_CallbackReportArray(const core_CallbackReportArray& source);
        core_CallbackReportArray& operator=(const core_CallbackReportArray& source);
        ~core_CallbackReportArray() override;

        void DeleteItem(void* item) override;
        void CopyItem(void* destination, const void* source) override;

        // Report i, making default reports up to it; null when the array
        // cannot grow.
        core_CallbackReport* At(unsigned i) { return static_cast<core_CallbackReport*>(Of(i)); }
        // Report i; null at or past the count.
        const core_CallbackReport* operator[](unsigned i) const {
            return static_cast<const core_CallbackReport*>(Of(i));
        }

      private:
        void PutItem(unsigned index, const core_CallbackReport* item) {
            core_Array::PutItem(index, item);
        }
        void GetItem(unsigned index, core_CallbackReport* item) const {
            core_Array::GetItem(index, item);
        }
    };

    // Without a report: a new default report, owned. With one: owned when
    // owns is non-zero. Should the allocator refuse the default report,
    // the callback has none and Report answers only from the core's error.
    explicit core_Callback(core_CallbackReport* report = nullptr, int owns = 1);
    // Shares the source's report (not owned), counters and per-task reports.
    core_Callback(const core_Callback& source);
    core_Callback& operator=(const core_Callback& source);
    virtual ~core_Callback();

    // A new task: answers its id (0, 1, 2 ... in check-in order).
    virtual unsigned CheckIn();
    virtual void CheckOut(unsigned taskId);
    // 1 to go on, 0 to stop (the core has an error pending; the report then
    // carries its code and message).
    virtual int Report();

    void SetReport(core_CallbackReport* report, int owns);
    core_CallbackReport* GetReport() const { return report_; }
    unsigned GetCheckIns() const { return check_ins_; }
    const core_CallbackReportArray& GetTaskReports() const { return tasks_; }

  protected:
    unsigned GetNmCheckedOut() const { return checked_out_; }

  private:
    void CopyFrom(const core_Callback& source);

    core_CallbackReport* report_ = nullptr;
    int owns_report_ = 0;
    unsigned next_task_id_ = 0;
    unsigned checked_out_ = 0;
    unsigned check_ins_ = 0;
    unsigned start_clock_ = 0;
    core_CallbackReportArray tasks_;
};
