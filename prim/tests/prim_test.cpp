/*
 * Exercises the pointer list, its iterator, the ordered list and the geometry types. Counted items
 * come from the primitives allocator and count their own destruction, so both the delete count and
 * the fixture's block balance show whether an owning list freed what it held. The fixture compares
 * live blocks after the test body, when the lists local to it are already gone.
 */
#include "prim/prim.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Counted {
    PR_ALLOCATED
    int value;
    static int deleted;
    explicit Counted(int v) : value(v) {}
    ~Counted() { ++deleted; }
};
int Counted::deleted = 0;

// An owning list of Counted items.
class CountedList : public prList {
  public:
    CountedList() : prList(1) {}
    // Clear runs here because the DeleteItem override is out of reach once the base destructor has
    // started.
    ~CountedList() override { Clear(); }
    // The cast gives delete the real type, so that the destructor runs and deleted is counted.
    void DeleteItem(void* item) override { delete static_cast<Counted*>(item); }
    void* CopyItem(void* item) override { return new Counted(static_cast<Counted*>(item)->value); }
};

std::vector<int> Values(prList& list) {
    std::vector<int> out;
    prListIterator it(list);
    while (it.Next())
        out.push_back(static_cast<Counted*>(it())->value);
    return out;
}

class PrimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        prAllocResetForTests();
        Counted::deleted = 0;
        // A baseline rather than zero: blocks already live before the test do not count as its
        // leaks.
        live_ = prAllocLiveBlocks();
    }
    void TearDown() override {
        prAllocResetForTests();
        EXPECT_EQ(live_, prAllocLiveBlocks()) << "blocks leaked";
    }
    long live_ = 0;
};

TEST_F(PrimTest, InsertAppendGetAndOwnership) {
    {
        CountedList list;
        ASSERT_TRUE(list.Append(new Counted(2)));
        ASSERT_TRUE(list.Insert(new Counted(1)));
        ASSERT_TRUE(list.Append(new Counted(3)));
        EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
        EXPECT_EQ(3u, list.Count());
        // Get takes the head out and leaves it to the caller to delete; Last only looks, and the
        // list still frees that item.
        auto* first = static_cast<Counted*>(list.Get());
        EXPECT_EQ(1, first->value);
        delete first;
        EXPECT_EQ(3, static_cast<Counted*>(list.Last())->value);
    }
    EXPECT_EQ(3, Counted::deleted);  // one by hand, two by the list
}

TEST_F(PrimTest, IteratorRemoveVisitsEveryElementOnce) {
    // Remove the head, a middle and the last element while walking forwards.
    CountedList list;
    for (int i = 1; i <= 5; ++i)
        list.Append(new Counted(i));
    prListIterator it(list);
    std::vector<int> seen;
    while (it.Next()) {
        // Read before Remove, which deletes the item in this list.
        int v = static_cast<Counted*>(it())->value;
        seen.push_back(v);
        if (v == 1 || v == 3 || v == 5) {
            // The iterator keeps its place after a removal: once 1 is gone, the following Next
            // gives 2, not 4.
            EXPECT_TRUE(it.Remove());
        }
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), seen);
    EXPECT_EQ((std::vector<int>{2, 4}), Values(list));
    EXPECT_EQ(3, Counted::deleted);
    EXPECT_FALSE(it.Remove());  // no current element

    // Backwards: Prev from the start gives the last element.
    it.Reset();
    ASSERT_TRUE(it.Prev());
    EXPECT_EQ(4, static_cast<Counted*>(it())->value);
    it.Remove();
    ASSERT_TRUE(it.Prev());
    EXPECT_EQ(2, static_cast<Counted*>(it())->value);
    EXPECT_FALSE(it.Prev());
}

TEST_F(PrimTest, ListFailsCleanlyWithoutMemory) {
    prList list;
    int a = 0, b = 0;
    ASSERT_TRUE(list.Append(&a));
    prAllocFailAfterForTests(0);
    EXPECT_EQ(0, list.Append(&b));
    EXPECT_EQ(0, list.Insert(&b));
    EXPECT_EQ(1u, list.Count());
    // An object from the allocator is null and its constructor does not run.
    EXPECT_EQ(nullptr, new Counted(7));
    prAllocResetForTests();
    EXPECT_TRUE(list.Remove(&a));
    EXPECT_FALSE(list.Remove(&a));
}

TEST_F(PrimTest, CopiesAndOrderedInsertion) {
    CountedList list, copy;
    for (int i = 1; i <= 3; ++i)
        list.Append(new Counted(i));
    // The copies come from CopyItem; sharing the pointers would make both lists delete the same
    // items.
    ASSERT_TRUE(copy.AppendCopies(list));
    EXPECT_EQ(Values(list), Values(copy));

    // Equal keys keep their arrival order.
    struct Item {
        int key;
        int order;
    };
    prOrdList ord(
        [](void* a, void* b) { return static_cast<Item*>(a)->key - static_cast<Item*>(b)->key; });
    Item items[] = {{5, 0}, {1, 1}, {5, 2}, {3, 3}, {1, 4}, {9, 5}};
    for (auto& i : items)
        ASSERT_TRUE(ord.Insert(&i));
    std::vector<int> order;
    prListIterator it(ord);
    while (it.Next())
        order.push_back(static_cast<Item*>(it())->order);
    // The numbers are arrival positions: sorted keys 1, 1, 3, 5, 5, 9 arrived as 1, 4, 3, 0, 2, 5.
    EXPECT_EQ((std::vector<int>{1, 4, 3, 0, 2, 5}), order);
}

TEST_F(PrimTest, Geometry) {
    prRectangle r(prPoint(10, 20), prDimension(30, 40));
    EXPECT_EQ(prRectangle(10, 20, 40, 60), r);
    EXPECT_EQ(prDimension(30, 40), r.Size());
    EXPECT_TRUE(r.Contains({10, 20}));
    // The right edge is exclusive: 10 + 30 = 40 is already outside.
    EXPECT_FALSE(r.Contains({40, 20}));
    EXPECT_EQ(prRectangle(30, 50, 40, 60), r.Intersect({30, 50, 100, 100}));
    EXPECT_TRUE(r.Intersect({100, 100, 200, 200}).IsEmpty());
    EXPECT_EQ(prPoint(-5, 3), prPoint(-2, 1) - prPoint(3, -2));
}

}  // namespace
