// Progress callback mappers: the search callback folds its tasks into one
// report, the sorter's and the mapper's forward the worker's report.
#include "core/search/cbmapper.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/tests/errors_test_support.h"

namespace {

// Drives the progress callback objects through their function pointers and checks what reaches the
// user's function. The recorders copy reports into a Seen, passed as the user pointer, and return
// its answer, so a test can also choose what Report gives back. Seen must outlive the callback
// object that points to it.
struct Seen {
    std::vector<CallBackSEReport_t> reports;
    std::vector<u32> firstWords;
    int answer = 1;
};

int RecordSE(const void* report, void* user) {
    Seen* s = static_cast<Seen*>(user);
    s->reports.push_back(*static_cast<const CallBackSEReport_t*>(report));
    return s->answer;
}

// Reads just the leading u32, so it does not depend on the rest of the report's layout.
int RecordFirstWord(const void* report, void* user) {
    Seen* s = static_cast<Seen*>(user);
    s->firstWords.push_back(*static_cast<const u32*>(report));
    return s->answer;
}

class CallBackMapperTest : public errtest::RuntimeTest {};

TEST_F(CallBackMapperTest, SearchCallbackFoldsTasks) {
    Seen seen;
    mmHandle h = CallBackSECreate(RecordSE, &seen);
    CallBackObject_t* cb = static_cast<CallBackObject_t*>(h);
    EXPECT_EQ(cb->Activate(cb), 1u);
    // Without tasks: 100 percent.
    const CallBackReport_t nothing{5, 5};
    cb->Report(cb, 1, &nothing);
    EXPECT_EQ(seen.reports.back().percent, 100u);
    const u32 a = cb->CheckIn(cb, nullptr);
    const u32 b = cb->CheckIn(cb, nullptr);
    EXPECT_EQ(b, a + 1);
    const CallBackReport_t ra{20, 3}, rb{60, 4}, rc{10, 5};
    cb->Report(cb, a, &ra);
    cb->Report(cb, b, &rb);
    // The percentages are averaged, (20 + 60) / 2 = 40, and the counts added, 3 + 4 = 7.
    EXPECT_EQ(seen.reports.back().percent, 40u);
    EXPECT_EQ(seen.reports.back().count, 7u);
    u32 flag = 1;
    const u32 c = cb->CheckIn(cb, &flag);
    seen.answer = 0;
    EXPECT_EQ(cb->Report(cb, c, &rc), 0);
    EXPECT_EQ(seen.reports.back().percent, 10u);  // held down by the flagged task
    EXPECT_EQ(seen.reports.back().count, 12u);
    EXPECT_EQ(seen.reports.back().unflaggedCount, 7u);
    // The flag is read through the pointer given at CheckIn, so clearing the variable is enough.
    // The result is 40 again, the average of a and b; with the 10 of c averaged in it would be 30.
    flag = 0;
    cb->Report(cb, c, &rc);
    EXPECT_EQ(seen.reports.back().percent, 40u);
    // Checking every task out frees the tasks; ids go on rising.
    cb->CheckOut(cb, a);
    cb->CheckOut(cb, b);
    cb->CheckOut(cb, c);
    EXPECT_EQ(cb->CheckIn(cb, nullptr), c + 1);
    EXPECT_EQ(cb->DeActivate(cb), 0u);
    cb->Destroy(cb);
    mmFree(h);
}

TEST_F(CallBackMapperTest, SorterAndMapperForwardTheReport) {
    Seen seen;
    for (auto create : {CallBackSRCreate, CallBackMapperCreate}) {
        mmHandle h = create(RecordFirstWord, &seen);
        CallBackObject_t* cb = static_cast<CallBackObject_t*>(h);
        EXPECT_EQ(cb->CheckIn(cb, nullptr), 1u);
        EXPECT_EQ(cb->CheckIn(cb, nullptr), 2u);
        const u32 report[2] = {33, 7};
        EXPECT_EQ(cb->Report(cb, 1, report), 1);
        EXPECT_EQ(seen.firstWords.back(), 33u);
        cb->CheckOut(cb, 2);
        // Unlike the search callback's ids, the number 2 is given out again once it has been
        // checked out.
        EXPECT_EQ(cb->CheckIn(cb, nullptr), 2u);
        cb->Destroy(cb);
        mmFree(h);
    }
}

}  // namespace
