// Memory bank: grants of the largest and the other requests, the least grant,
// short room, and reservations handed over once.
#include "core/runtime/membank.h"

#include <vector>

#include "core/runtime/tests/errors_test_support.h"

namespace {

class MemoryBankTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        MemoryBankSetStreamSizeForTests(65536);
        bank_ = static_cast<MemoryBank_t*>(MemoryBankCreate());
        MemoryBankActivate(bank_);
    }
    void TearDown() override {
        MemoryBankDeActivate(bank_);
        MemoryBankDestroy(bank_);
        mmFree(bank_);
        RuntimeTest::TearDown();
    }
    // Begs every size, then receives every ticket in order.
    std::vector<u32> Grants(const std::vector<u32>& wanted) {
        std::vector<u32> tickets, grants;
        for (u32 w : wanted)
            tickets.push_back(MemoryBankBeg(bank_, w));
        for (u32 t : tickets)
            grants.push_back(MemoryBankReceive(bank_, t));
        return grants;
    }
    MemoryBank_t* bank_;
};

using Sizes = std::vector<u32>;

TEST_F(MemoryBankTest, GrantsWithAmpleMemory) {
    struct Case {
        u32 stream;
        Sizes wanted;
        Sizes granted;
    } cases[] = {
        {65536, {50000}, {50000}},
        {65536, {32768, 10000}, {32768, 10000}},
        {20480, {32768, 10000}, {20480, 10000}},    // the largest is held to the stream
        {65536, {0}, {512}},                        // the least grant
        {65536, {50000, 0, 0}, {50000, 512, 512}},  // the others want nothing
        {0, {4000, 1000}, {512, 500}},              // no stream: still no zero grant
    };
    for (const Case& c : cases) {
        MemoryBankDestroy(bank_);
        MemoryBankSetStreamSizeForTests(c.stream);
        EXPECT_EQ(Grants(c.wanted), c.granted) << c.wanted.size() << " requests";
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_F(MemoryBankTest, ShortRoomSharesInProportion) {
    // A budget of 900 KB leaves a third, 300 KB, to share out.
    mmSetBudgetForTests(921600, 0);
    MemoryBankSetStreamSizeForTests(65536);
    Sizes g = Grants({400000, 200000, 100000, 0});
    EXPECT_EQ(g[0], 65536u);
    EXPECT_GE(g[1], g[2]);  // in proportion to their wishes
    EXPECT_GE(g[2], 512u);
    EXPECT_EQ(g[3], 512u);
    u64 sum = 0;
    for (u32 x : g)
        sum += x;
    EXPECT_LE(sum, 921600u / 3 + 10240u);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(MemoryBankTest, LargeTotalWithoutRoomIsAnError) {
    mmSetBudgetForTests(300000, 0);  // a third: 100000 bytes
    u32 a = MemoryBankBeg(bank_, 150000);
    u32 b = MemoryBankBeg(bank_, 150000);
    EXPECT_EQ(MemoryBankReceive(bank_, a), 0u);
    EXPECT_EQ(LastErrorCode(), ERR_SEARCH_MEMORY);
    ClearError();
    EXPECT_EQ(MemoryBankReceive(bank_, b), 0u);
}

TEST_F(MemoryBankTest, ReservationsAreHandedOverOnce) {
    u32 a = MemoryBankBeg(bank_, 20000);
    u32 b = MemoryBankBeg(bank_, 8000);
    EXPECT_EQ(MemoryBankReceive(bank_, a), 20000u);
    EXPECT_EQ(bank_->items[0].reservation, nullptr);
    EXPECT_NE(bank_->items[1].reservation, nullptr);  // still held for b
    EXPECT_EQ(MemoryBankReceive(bank_, a), 20000u);   // the same answer again
    EXPECT_EQ(MemoryBankReceive(bank_, b), 8000u);
    EXPECT_EQ(bank_->items[1].reservation, nullptr);
    EXPECT_EQ(MemoryBankReceive(bank_, 99), 0u);  // never handed out
    // Begged after the grants: its own Receive computes them again.
    u32 c = MemoryBankBeg(bank_, 3000);
    EXPECT_EQ(MemoryBankReceive(bank_, c), 3000u);
}

}  // namespace
