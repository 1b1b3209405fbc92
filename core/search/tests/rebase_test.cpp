// Hit navigation over an extractor that has no MoveField of its own: the
// fields' cooked texts are read through the record pipe and scanned for hit
// marks, never past their end.
#include "core/search/rebase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/pipe.h"
#include "core/runtime/tests/errors_test_support.h"

namespace {

// Field texts of the fake record; each Skipto points the pipe at one.
std::vector<std::string> gTexts;
FieldInfo_t gField;
PipeObject_t gPipe;

u32 Count(RecordExtractorObject_t*) {
    return static_cast<u32>(gTexts.size());
}

FieldInfo_t* Select(RecordExtractorObject_t*, u32 index) {
    if (index >= gTexts.size())
        return nullptr;
    const std::string& t = gTexts[index];
    mmHandle copy = mmAlloc(static_cast<u32>(t.size() + 1), MM_SINGLE, 9, 0);
    std::memcpy(copy, t.data(), t.size());
    PipeHandleResetGift(&gPipe, copy, static_cast<u32>(t.size()));
    std::memset(&gField, 0, sizeof gField);
    gField.firstNumber = gField.lastNumber = index + 1;
    return &gField;
}

class RebaseTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        handle_ = RECreate();
        re_ = static_cast<RecordExtractorObject_t*>(handle_);
        re_->CountFields = Count;
        re_->Skipto = Select;
        PipeHandlePtrCreate(&gPipe, nullptr, 0);
        gPipe.Activate(&gPipe);
        re_->recordPipe = &gPipe;
    }
    void TearDown() override {
        gPipe.DeActivate(&gPipe);
        gPipe.Destroy(&gPipe);
        re_->Destroy(re_);
        mmFree(handle_);
        gTexts.clear();
        RuntimeTest::TearDown();
    }
    mmHandle handle_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
};

const std::string H = "\x1BH";
const std::string h = "\x1Bh";

TEST_F(RebaseTest, MovesBetweenFieldsWithHitMarks) {
    gTexts = {"no hits", H + "a" + h + " b", "none", "c " + H + "d" + h, "last"};
    int index = -1;
    ASSERT_NE(RecordExtractorFirstHit(re_, &index), nullptr);
    EXPECT_EQ(index, 1);
    ASSERT_NE(RecordExtractorNextHit(re_, &index), nullptr);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(RecordExtractorNextHit(re_, &index), nullptr);
    ASSERT_NE(RecordExtractorLastHit(re_, &index), nullptr);
    EXPECT_EQ(index, 3);
    ASSERT_NE(RecordExtractorPreviousHit(re_, &index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(RecordExtractorPreviousHit(re_, &index), nullptr);
}

TEST_F(RebaseTest, FirstFieldWithAHitIsKept) {
    gTexts = {H + "x" + h, H + "y" + h};
    int index = -1;
    ASSERT_NE(RecordExtractorFirstHit(re_, &index), nullptr);
    EXPECT_EQ(index, 0);
}

TEST_F(RebaseTest, LastOfARecordWithoutFields) {
    int index = 7;
    EXPECT_EQ(RecordExtractorLast(re_, &index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(RecordExtractorFirstHit(re_, &index), nullptr);
}

TEST_F(RebaseTest, MarksAreCountedWithinTheText) {
    struct Case {
        std::string text;
        u32 hits;
    } cases[] = {
        {"", 0},
        {"\x1B", 0},       // cut before its code
        {"abc\x1B", 0},    // an ESC in the last byte starts nothing
        {"\x1B\x1BH", 0},  // ESC ESC: the second is a code byte
        {H + "a" + h + H, 2},
        {std::string("\x1BH\0\x1BH", 5), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CookedTextCountHits(c.text.data(), static_cast<u32>(c.text.size())), c.hits);
    // Only the length counts: a mark beyond it is not seen.
    const std::string t = "ab" + H;
    EXPECT_EQ(CookedTextCountHits(t.data(), 3), 0u);
    gTexts = {"plain", "plain\x1B"};
    int index = -1;
    EXPECT_EQ(RecordExtractorFirstHit(re_, &index), nullptr);
}

TEST_F(RebaseTest, BaseFieldListDefaults) {
    EXPECT_EQ(re_->GetFieldList(re_), nullptr);
    re_->SetFieldList(re_, nullptr);
    mmHandle list = re_->GetFieldList(re_);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(static_cast<const char*>(list), "");
    mmFree(list);
}

}  // namespace
