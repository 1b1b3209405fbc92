// Memory manager: notifier clients, the notify table, reclaims under a small
// budget and the adaptive budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/runtime/mm.h"
#include "core/runtime/tests/mm_test_support.h"

namespace {

using mmtest::MemoryTest;

// A cache in the way the core's caches use the manager: it registers its
// blocks and frees the block it is offered.
struct Cache {
    // Number given at check-in. It keeps its value when a test checks the client out by hand; the
    // destructor then names a number that is no longer in use, which is ignored.
    u32 client = 0;
    // Blocks still held, oldest registration first until a test registers one again.
    std::vector<mmHandle> live;
    // Addresses in the order they were released, kept for comparison; the memory behind them is
    // gone.
    std::vector<mmHandle> freed;
    bool freesNothing = false;
    bool freesEverything = false;  // frees every block it holds at once
    bool allocatesInside = false;  // allocates (and frees) inside the callback

    explicit Cache(u32 notifyClass) { client = mmCheckInNotify(notifyClass, this, Callback); }
    // Ends the registration but frees no block, so a test has to empty live itself.
    ~Cache() { mmCheckOutNotify(client); }
    // The manager holds this object's address as the callback argument, so a copy would share the
    // client number while callbacks still reached the original.
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // mmAlloc and mmNotifyMe can both run the callback before the new block is in live. Older
    // blocks may go then, while holds() keeps the new one from being released early.
    mmHandle add(u32 size, u32 flags = MM_SINGLE) {
        mmHandle h = mmAlloc(size, flags, 17, 0);
        mmNotifyMe(h, client);
        live.push_back(h);
        return h;
    }
    bool holds(mmHandle h) const { return std::find(live.begin(), live.end(), h) != live.end(); }
    // The old handle must be in live, since the result of find is written through unchecked.
    // Needed after a resize moves a block, or holds() would not know the new address.
    void replace(mmHandle from, mmHandle to) { *std::find(live.begin(), live.end(), from) = to; }
    // Takes the handle out of live before mmFree, so a callback that runs in between no longer
    // finds it. The handle must be in live.
    void release(mmHandle h) {
        live.erase(std::find(live.begin(), live.end(), h));
        freed.push_back(h);
        mmFree(h);
    }
    void freeAll() {
        while (!live.empty())
            release(live.back());
    }

    // Follows self at once, so a client checked in with a null self must not have a handle offered
    // to it.
    static void Callback(void* self, u32, mmHandle h) {
        auto* cache = static_cast<Cache*>(self);
        // Over budget: the nested budget check must let it through at once.
        if (cache->allocatesInside)
            mmFree(mmAlloc(8000, MM_SINGLE, 0, 0));
        // Returning without a free is a refusal; it also covers a block that add() has not listed
        // yet.
        if (cache->freesNothing || !cache->holds(h))
            return;
        if (cache->freesEverything) {
            cache->freeAll();
        } else {
            cache->release(h);
        }
    }
};

// ---- registration -------------------------------------------------------------

TEST_F(MemoryTest, ReRegisteringAHandleMovesItToTheEnd) {
    Cache cache(2);
    mmHandle a = cache.add(100);
    mmHandle b = cache.add(100);
    mmHandle p = cache.add(20000, MM_PAGED);
    // Other entries may come before these, so the positions below are relative to this one.
    const i32 first = mmNotifyPositionForTests(a);
    ASSERT_GE(first, 0);
    EXPECT_EQ(mmNotifyPositionForTests(p), first + 2);

    mmNotifyMe(a, cache.client);  // again: one entry, at the end
    // The old slot is cleared but not closed up: a moves from first to first + 3, and the table's
    // count, which includes cleared slots, becomes first + 4.
    EXPECT_EQ(mmNotifyPositionForTests(a), first + 3);
    EXPECT_EQ(mmGetStateForTests().notifyCount, static_cast<u32>(first + 4));

    // Locking a page counts as use, just as registering again does.
    mmLockPage(p, 9000);  // use moves it to the end
    EXPECT_GT(mmNotifyPositionForTests(p), mmNotifyPositionForTests(a));

    mmHandle grown = mmSetSize(b, 9000);  // resize: moved, registered at its new address
    cache.replace(b, grown);
    EXPECT_EQ(mmNotifierOfForTests(grown), cache.client);
    EXPECT_GT(mmNotifyPositionForTests(grown), mmNotifyPositionForTests(p));
    // A resize may stay in place; the old address must have left the table only if the block
    // really moved.
    if (grown != b) {
        EXPECT_EQ(mmNotifyPositionForTests(b), -1);
    }

    // Client 0 means no client: the entry goes and the block stays allocated.
    mmNotifyMe(a, 0);
    EXPECT_EQ(mmNotifierOfForTests(a), 0u);
    EXPECT_EQ(mmNotifyPositionForTests(a), -1);
    cache.freeAll();
}

TEST_F(MemoryTest, ATableFullOfLiveHandlesGivesBackTheOldestEighthAtOnce) {
    // A client that frees what it is offered: when its live handles fill the
    // table, the oldest go back in one go, well below the mark, so that the
    // next registrations do not each walk the table again.
    Cache cache(1);
    // The capacity is 0 until the table exists; 3020 is then the size it is expected to start
    // with.
    const u32 capacity =
        mmGetStateForTests().notifyCapacity > 0 ? mmGetStateForTests().notifyCapacity : 3020;
    std::vector<mmHandle> order;
    // The second condition ends the loop if no block is ever given back.
    while (cache.freed.empty() && order.size() < 2 * capacity)
        order.push_back(cache.add(8));
    mmStateForTests s = mmGetStateForTests();
    EXPECT_EQ(s.notifyCapacity, capacity) << "a freeing client never makes the table grow";
    // With a capacity of 3020 the mark is 3000 and an eighth is 377, so at most 3000 - 377 + 1 =
    // 2624 entries remain; the 1 allows for the handle being registered.
    EXPECT_LE(s.notifyCount, capacity - 20 - capacity / 8 + 1);
    EXPECT_GE(cache.freed.size(), capacity / 8 - 1);
    for (size_t i = 0; i < cache.freed.size(); ++i)
        EXPECT_EQ(cache.freed[i], order[i]) << "least recently registered first";
    const size_t given = cache.freed.size();
    for (int i = 0; i < 50; ++i)
        cache.add(8);
    EXPECT_EQ(cache.freed.size(), given) << "the room made lasts";
    cache.freeAll();
}

TEST_F(MemoryTest, CheckOutUnregistersEveryHandleAndFreesTheNumber) {
    Cache first(1);
    Cache second(1);
    mmHandle a = first.add(10);
    mmHandle b = first.add(10);
    mmHandle c = second.add(10);
    // The blocks stay allocated and lose just their registration; c, of the other client, keeps
    // its own.
    mmCheckOutNotify(first.client);
    EXPECT_EQ(mmNotifierOfForTests(a), 0u);
    EXPECT_EQ(mmNotifierOfForTests(b), 0u);
    EXPECT_EQ(mmNotifyPositionForTests(a), -1);
    EXPECT_EQ(mmNotifierOfForTests(c), second.client);
    const u32 reused = mmCheckInNotify(3, nullptr, Cache::Callback);
    EXPECT_EQ(reused, first.client);
    mmCheckOutNotify(reused);
    mmCheckOutNotify(0xFFFFFFFF);  // unknown: ignored
    // Works after the check-out because the cache frees from its own list and needs no
    // registration.
    first.freeAll();
    second.freeAll();
}

TEST_F(MemoryTest, ClientNumbersKeepAllTheirBitsAndUnknownOnesAreRefused) {
    std::vector<u32> clients;
    for (int i = 0; i < 300; ++i)
        clients.push_back(mmCheckInNotify(1, nullptr, Cache::Callback));
    ASSERT_GE(clients.back(), 300u);
    // A number above 256 whose low 8 bits name another live client.
    u32 high = 0, alias = 0;
    for (u32 c : clients) {
        // For example, 257 has the low bits 1; if client 1 is also in the list, a number cut to 8
        // bits would confuse the two.
        if (c > 256 && std::find(clients.begin(), clients.end(), c & 0xFF) != clients.end()) {
            high = c;
            alias = c & 0xFF;
            break;
        }
    }
    ASSERT_NE(high, 0u);

    mmHandle h = mmAlloc(10, MM_SINGLE, 0, 0);
    mmNotifyMe(h, high);
    EXPECT_EQ(mmNotifierOfForTests(h), high) << "must not alias client " << alias;
    // If h had been stored under the short number, this check-out would unregister it.
    mmCheckOutNotify(alias);
    EXPECT_EQ(mmNotifierOfForTests(h), high);
    mmCheckOutNotify(high);
    EXPECT_EQ(mmNotifierOfForTests(h), 0u);

    mmNotifyMe(h, clients.back() + 1000);  // never checked in
    mmNotifyMe(h, high);                   // checked out
    // One assertion for each refused registration; h stays unregistered both times.
    EXPECT_EQ(asserts(), 2);
    EXPECT_EQ(mmNotifierOfForTests(h), 0u);
    EXPECT_EQ(mmNotifyPositionForTests(h), -1);
    mmFree(h);
    // The two numbers checked out above come round again here, which is harmless as unknown
    // numbers are ignored.
    for (u32 c : clients)
        mmCheckOutNotify(c);
}

TEST_F(MemoryTest, AFullNotifyTableGrowsAndChurnIsCompacted) {
    Cache cache(2);
    // Every offer is refused, so no room can be made and the table has to grow to list all 5000
    // handles.
    cache.freesNothing = true;
    for (int i = 0; i < 5000; ++i)
        cache.add(8);
    mmStateForTests s = mmGetStateForTests();
    EXPECT_GE(s.notifyCapacity, 5000u);
    i32 previous = -1;
    for (mmHandle h : cache.live) {
        const i32 at = mmNotifyPositionForTests(h);
        // Positions need not be adjacent, but they must rise in the order of registration.
        ASSERT_GT(at, previous) << "every handle listed, oldest first";
        previous = at;
    }
    cache.freesNothing = false;
    cache.freeAll();

    // Re-registering the same few handles leaves cleared entries behind;
    // they are squeezed out before the table would need to grow.
    Cache small(2);
    mmHandle a = small.add(8);
    mmHandle b = small.add(8);
    const u32 capacity = mmGetStateForTests().notifyCapacity;
    for (int i = 0; i < 10000; ++i)
        mmNotifyMe(i % 2 ? a : b, small.client);
    s = mmGetStateForTests();
    EXPECT_LE(s.notifyCount, capacity - 20);
    EXPECT_EQ(s.notifyCapacity, capacity);
    // The last turn, i = 9999, is odd and registers a, so a has to be in the last slot.
    EXPECT_EQ(mmNotifyPositionForTests(a), static_cast<i32>(s.notifyCount) - 1);
    small.freeAll();
}

// ---- reclaims under a small budget --------------------------------------------

TEST_F(MemoryTest, OverBudgetTheLeastRecentlyUsedHandleGoesFirst) {
    // A block of 8000 costs 8012 bytes. Four take 32048 and fit; the fifth makes 40060, which is
    // 60 too many, so giving up one block is enough.
    mmtest::InitWith({{"MM.VM_DESIRED", budget(40000)}, {"MM.VM_MEMADJUST", "0"}});
    Cache cache(2);
    mmHandle a = cache.add(8000);
    mmHandle b = cache.add(8000);
    mmHandle c = cache.add(8000);
    mmHandle d = cache.add(8000);
    // Setting the same size leaves the block where it is but still counts as use.
    EXPECT_EQ(mmSetSize(a, 8000), a);  // use a: b is now the oldest
    cache.add(8000);                   // 5 x 8012 > 40000
    ASSERT_EQ(cache.freed.size(), 1u);
    EXPECT_EQ(cache.freed[0], b);
    EXPECT_LE(mmNBytes(MM_NB_USED), base + 40000);
    EXPECT_TRUE(cache.holds(a) && cache.holds(c) && cache.holds(d));
    cache.freeAll();
}

TEST_F(MemoryTest, FirstClassClientsAreOfferedTheirHandlesFirst) {
    // Three blocks cost 3 x 10012 = 30036, so the plain allocation goes 36 bytes over and one
    // block has to leave.
    mmtest::InitWith({{"MM.VM_DESIRED", budget(30000)}, {"MM.VM_MEMADJUST", "0"}});
    Cache other(1);
    Cache first(2);
    mmHandle old = other.add(10000);
    mmHandle newer = first.add(10000);
    mmHandle plain = mmAlloc(10000, MM_SINGLE, 0, 0);
    // The class 2 client loses its block although the class 1 block is older: class comes before
    // age.
    EXPECT_EQ(first.freed, std::vector<mmHandle>{newer});
    EXPECT_TRUE(other.holds(old));
    // With no first-class handle left, the second pass takes the others.
    mmReclaimMem(20000);
    EXPECT_EQ(other.freed, std::vector<mmHandle>{old});
    mmFree(plain);
}

TEST_F(MemoryTest, NotifierThatFreesOtherHandlesAndAllocatesDuringAnAllocation) {
    mmtest::InitWith({{"MM.VM_DESIRED", budget(50000)}, {"MM.VM_MEMADJUST", "0"}});
    Cache cache(2);
    cache.freesEverything = true;
    cache.allocatesInside = true;
    for (int i = 0; i < 6; ++i)
        cache.add(7000, i % 2 ? MM_PAGED : MM_SINGLE);
    // Writing at offset 100 gives the paged blocks contents, so the reclaim below has to free more
    // than untouched handles.
    for (mmHandle h : cache.live) {
        if (mmGetHType(h) == 1)
            mmPut("page", h, 100, 5);
    }
    mmHandle big = mmAlloc(20000, MM_SINGLE, 0, 0);  // every cached block goes at once
    EXPECT_TRUE(cache.live.empty());
    EXPECT_EQ(cache.freed.size(), 6u);
    // What remains is the new block alone, 20000 + 12 bytes; the 8000-byte blocks allocated inside
    // the callback are gone as well.
    EXPECT_EQ(mmNBytes(MM_NB_USED), base + 20012);
    mmFree(big);
}

TEST_F(MemoryTest, HeapRefusalIsMetByAnEmergencyReclaim) {
    mmtest::InitWith({});
    Cache cache(1);
    mmHandle victim = cache.add(5000);
    mmtest::FailingHeap heap;
    // The heap refuses one request. The manager must then reclaim the cached block and ask again,
    // which succeeds.
    heap.failNext = 1;
    mmHandle h = mmAlloc(100, MM_SINGLE, 0, 0);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(heap.refusals, 1);
    EXPECT_EQ(cache.freed, std::vector<mmHandle>{victim});
    mmFree(h);
}

TEST_F(MemoryTest, PollAndReclaimBringNetUseBackUnderTheBudget) {
    for (u32 flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        // The second round needs a fresh manager, as the first one lowered the budget.
        mmResetForTests();
        mmtest::InitWith({{"MM.VM_DESIRED", budget(100000)}, {"MM.VM_MEMADJUST", "0"}});
        Cache cache(3);
        for (int i = 0; i < 5; ++i)
            cache.add(10000);
        // Five blocks use 50060 bytes. Two take 20024 and fit into 25000, three would take 30036,
        // so the poll has to free three.
        mmSetBudgetForTests(base + 25000, base + 25000);
        EXPECT_EQ(mmPoll(flag), 1);
        EXPECT_EQ(cache.live.size(), 2u);
        EXPECT_LE(mmNBytes(MM_NB_USED), base + 25000);
        // One block of 10012 bytes covers the 10000 asked for, so just one more goes.
        EXPECT_EQ(mmReclaimMemEx(10000), 1);
        EXPECT_EQ(cache.live.size(), 1u);
        cache.freeAll();
    }
}

TEST_F(MemoryTest, RegistrationWorksBeforeTheStart) {
    Cache cache(2);
    mmHandle h = cache.add(10);
    const i32 at = mmNotifyPositionForTests(h);
    EXPECT_GE(at, 0);
    // Starting the manager must not rebuild the table, or handles registered earlier would drop
    // out of reclaims.
    mmtest::InitWith({});
    EXPECT_EQ(mmNotifyPositionForTests(h), at) << "the start keeps what is registered";
    cache.freeAll();
}

// ---- the adaptive budget --------------------------------------------------------

std::time_t g_now = 1000;
// Reports g_now, so a second passes when a test changes that variable and at no other time.
std::time_t TestClock() {
    return g_now;
}

TEST_F(MemoryTest, TheBudgetShrinksEveryHundredAndFirstAllocationButNotUnderTheFloor) {
    mmSetClockForTests(TestClock);
    // Half of the floor stays well above what is in use.
    const u32 floor = 2 * base + 100000;
    // Four times the floor leaves room for many cuts of a twentieth before the floor stops them.
    const u32 start = 4 * floor;
    mmtest::InitWith({{"MM.VM_DESIRED", std::to_string(floor)}});
    mmSetBudgetForTests(start, floor);
    std::vector<mmHandle> handles;
    for (int i = 0; i < 100; ++i)
        handles.push_back(mmAlloc(16, MM_SINGLE, 0, 0));
    EXPECT_EQ(mmGetStateForTests().total, start);
    handles.push_back(mmAlloc(16, MM_SINGLE, 0, 0));  // the 101st: checked
    EXPECT_EQ(mmGetStateForTests().total, start - start / 20);
    handles.push_back(mmAlloc(16, MM_SINGLE, 0, 0));  // the 102nd: not
    EXPECT_EQ(mmGetStateForTests().total, start - start / 20);
    // 40 rounds of 101 allocations bring up to 40 checks. About 28 cuts of 5 percent take four
    // times the floor down to it, so the rest must leave the budget there.
    for (int i = 0; i < 101 * 40; ++i)
        mmFree(mmAlloc(16, MM_SINGLE, 0, 0));
    EXPECT_EQ(mmGetStateForTests().total, floor);
    for (mmHandle h : handles)
        mmFree(h);
}

TEST_F(MemoryTest, TheBudgetGrowsWhenTheHeapKeepsMeetingRequestsBeyondIt) {
    // The variable outlives a test, so the starting second is set again.
    g_now = 1000;
    mmSetClockForTests(TestClock);
    const u32 desired = base + 100000;
    mmtest::InitWith({{"MM.VM_DESIRED", std::to_string(desired)}, {"MM.VM_USETIME", "1"}});
    std::vector<mmHandle> handles;
    // No client is registered that could give memory back, yet the request is met by the heap, as
    // the non-null check below confirms.
    handles.push_back(mmAlloc(150000, MM_SINGLE, 0, 0));  // over budget: the window starts
    for (int i = 0; i < 10; ++i)
        handles.push_back(mmTAlloc(16, MM_SINGLE, 0, 0));  // cheats
    EXPECT_EQ(mmGetStateForTests().total, desired) << "same second: no verdict yet";
    g_now = 1001;
    // The clock has moved on by a second, so this allocation closes the window and the budget
    // rises by a twentieth.
    handles.push_back(mmTAlloc(16, MM_SINGLE, 0, 0));
    EXPECT_EQ(mmGetStateForTests().total, desired + desired / 20);
    for (mmHandle h : handles)
        ASSERT_NE(h, nullptr);

    // A window whose panics were met within the budget leaves it alone.
    for (mmHandle h : handles)
        mmFree(h);
    g_now = 1005;
    // With the blocks freed, use is well inside the budget. This call opens a window and the one a
    // second later closes it, without any request having gone beyond the budget.
    mmReclaimMem(10);
    g_now = 1006;
    mmReclaimMem(10);
    EXPECT_EQ(mmGetStateForTests().total, desired + desired / 20);
}

}  // namespace
