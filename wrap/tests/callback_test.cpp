/*
 * Checks how core_CallbackReport copies, assigns and folds percents, and how core_Callback applies
 * this for one or several tasks. The first two tests use reports alone; the others work through a
 * callback: check in, fill its report, call Report and read the result back. One check-in passes
 * the percent through, while two make Report fold it with what the task reported before.
 */
#include "wrap/callback.h"

#include "core/runtime/error.h"
#include "wrap/tests/wrap_test_support.h"

namespace {

class CallbackTest : public WrapTest {};

TEST_F(CallbackTest, ReportsStartCleanAndCopyNoError) {
    SetError(7);
    core_CallbackReport fresh;
    EXPECT_EQ(0u, LastErrorCode());  // a new report clears the core's error
    EXPECT_EQ(core_CallbackReport::kUnset, fresh.GetNumberProcessed());
    EXPECT_EQ(core_CallbackReport::kUnset, fresh.GetTotal());
    EXPECT_EQ(0u, fresh.GetPercent());
    // The arguments are task id, percent, number processed and total.
    core_CallbackReport given(3, 40, 10, 25);
    given.SetErrorCode(9).SetErrorMessage(prString("bad"));
    core_CallbackReport copy(given);
    EXPECT_EQ(3u, copy.GetTaskId());
    EXPECT_EQ(40u, copy.GetPercent());
    EXPECT_EQ(10ul, copy.GetNumberProcessed());
    EXPECT_EQ(0u, copy.GetErrorCode());
    EXPECT_STREQ("", copy.GetErrorMsg().GetPtr());
    core_CallbackReport assigned;
    // Source and target hold different errors, 9 and 5, so the value found afterwards shows which
    // one survived.
    assigned.SetErrorCode(5);
    assigned = given;
    EXPECT_EQ(25ul, assigned.GetTotal());
    EXPECT_EQ(5u, assigned.GetErrorCode());  // assignment leaves the error
}

TEST_F(CallbackTest, UpdateInformationFoldsPercentSteps) {
    // The expected percent is start + (newer - older) / n, at most 100: 10 + (50 - 30) / 2 = 20.
    // In the backwards case 10 - 30 wraps around as unsigned to a huge number, so the cap gives
    // 100.
    struct Case {
        unsigned start, newer, older, n, expected;
    } cases[] = {
        {10, 50, 30, 2, 20},
        {90, 100, 0, 1, 100},                         // capped
        {50, 10, 30, 2, 100},                         // a step backwards wraps
        {20, core_CallbackReport::kUnset, 0, 2, 20},  // unset percent: unchanged
    };
    for (const Case& c : cases) {
        core_CallbackReport r(0, c.start, 1, 2);
        core_CallbackReport newer(0, c.newer, core_CallbackReport::kUnset, 9);
        core_CallbackReport older(0, c.older, 0, 0);
        r.UpdateInformation(c.n, newer, older);
        EXPECT_EQ(c.expected, r.GetPercent()) << c.start << " " << c.newer;
        EXPECT_EQ(1ul, r.GetNumberProcessed());  // unset in the newer: kept
        EXPECT_EQ(9ul, r.GetTotal());
    }
}

TEST_F(CallbackTest, OneTaskPassesThePercentThrough) {
    core_Callback callback;
    ASSERT_NE(nullptr, callback.GetReport());
    EXPECT_EQ(core_CallbackReport::kUnset, callback.GetReport()->GetNumberProcessed());
    EXPECT_EQ(0u, callback.CheckIn());
    callback.GetReport()->SetPercent(37);
    EXPECT_EQ(1, callback.Report());
    EXPECT_EQ(37u, callback.GetReport()->GetPercent());
    callback.CheckOut(0);
}

TEST_F(CallbackTest, SeveralTasksFoldTheirPercents) {
    core_Callback callback;
    EXPECT_EQ(0u, callback.CheckIn());
    EXPECT_EQ(1u, callback.CheckIn());
    core_CallbackReport* report = callback.GetReport();
    report->SetTaskId(1).SetPercent(40);
    EXPECT_EQ(1, callback.Report());
    // Nothing was reported for this task before, so 40 + (40 - 0) / 2 = 60. The folded value is
    // also what the task's entry keeps.
    EXPECT_EQ(60u, report->GetPercent());
    ASSERT_NE(nullptr, callback.GetTaskReports()[1]);
    EXPECT_EQ(60u, callback.GetTaskReports()[1]->GetPercent());
    // Lower than the 60 kept for the task, so the difference wraps around and the result is capped
    // at 100.
    report->SetPercent(50);
    EXPECT_EQ(1, callback.Report());
    EXPECT_EQ(100u, report->GetPercent());
    report->SetPercent(core_CallbackReport::kUnset);
    EXPECT_EQ(1, callback.Report());
    EXPECT_EQ(core_CallbackReport::kUnset, report->GetPercent());
}

TEST_F(CallbackTest, PendingErrorStopsAndIsReported) {
    core_Callback callback;
    callback.CheckIn();
    // The second check-in makes Report keep per-task entries, the path on which a newly made
    // report could clear the error.
    callback.CheckIn();
    callback.GetReport()->SetTaskId(4).SetPercent(10);
    SetError(7);
    // The per-task entries made now must not clear the pending error.
    EXPECT_EQ(0, callback.Report());
    EXPECT_EQ(7u, callback.GetReport()->GetErrorCode());
    EXPECT_STREQ(LastErrorMsg(), callback.GetReport()->GetErrorMsg().GetPtr());
    EXPECT_EQ(7u, LastErrorCode());
}

TEST_F(CallbackTest, ReportOwnershipAndCopies) {
    core_CallbackReport mine;
    {
        // The second argument tells whether the callback owns the report: 0 here, so mine must
        // outlive both callbacks; 1 further down, so deleting the owner frees it.
        core_Callback borrowing(&mine, 0);
        core_Callback copy(borrowing);
        EXPECT_EQ(&mine, copy.GetReport());
    }
    mine.SetPercent(3);  // still alive
    auto* owner = new core_Callback(new core_CallbackReport(0, 1, 2, 3), 1);
    owner->CheckIn();
    owner->CheckIn();
    owner->Report();
    core_Callback copy(*owner);
    EXPECT_EQ(owner->GetReport(), copy.GetReport());
    EXPECT_EQ(2u, copy.GetCheckIns());
    EXPECT_EQ(1u, copy.GetTaskReports().GetCount());
    core_Callback assigned;
    assigned = copy;
    delete owner;  // frees the report; the copies only borrowed it
    // Both copies still point at the freed report, so each is given another one before it is used
    // again or destroyed.
    copy.SetReport(&mine, 0);
    EXPECT_EQ(&mine, copy.GetReport());
    assigned.SetReport(nullptr, 0);
}

}  // namespace
