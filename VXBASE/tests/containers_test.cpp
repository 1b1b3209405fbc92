// Lists, ordered lists, trees, dynamic arrays and the window associations.
#include <vector>

#include "VXBASE/tests/vxtest.h"

using vxtest::ExpectAsserts;

namespace {

// CompareItems looks at key alone; order is a tag that tells items with equal keys apart when a
// test checks their sequence.
struct Item {
    int key;
    int order;
};

// The sign of the difference gives the ordering, and 0 means equal. Keys must stay close enough
// for the difference to fit an int, as the small test keys do.
int CompareItems(void* a, void* b) {
    return static_cast<Item*>(a)->key - static_cast<Item*>(b)->key;
}

// The protected operations opened for tests; items are not owned.
class TestList : public vxList {
  public:
    TestList() : vxList(0) {}
    // CleanUp is called here, while the object is still a TestList, so a virtual DeleteItem call
    // reaches the empty override below. Once the base destructor runs, that override is out of
    // reach.
    ~TestList() override { CleanUp(); }
    // The tests put their items on the stack, so deleting one would corrupt memory.
    void DeleteItem(void*) override {}
    using vxList::Append;
    using vxList::Get;
    using vxList::Insert;
};

class TestOrdList : public vxOrdList {
  public:
    TestOrdList() : vxOrdList(CompareItems, 0) {}
    ~TestOrdList() override { CleanUp(); }
    void DeleteItem(void*) override {}
    using vxOrdList::Insert;
};

class TestTree : public vxTree {
  public:
    TestTree() : vxTree(CompareItems, 0) {}
    // As in the lists, the clean-up has to run before the base destructor; here it starts from the
    // root node.
    ~TestTree() override { CleanUp(root_); }
    void DeleteItem(void*) override {}
    using vxTree::Insert;
    using vxTree::Remove;
    using vxTree::Seek;
    Item* Root() { return root_ ? static_cast<Item*>(root_->item) : nullptr; }
};

class TestArray : public vxDynamicArray {
  public:
    TestArray(int capacity, int growth) : vxDynamicArray(sizeof(int), capacity, growth) {}
    // The array hands out an untyped element address. The cast fits because the constructor fixes
    // the element size at sizeof(int).
    int& At(int i) { return *static_cast<int*>((*this)[i]); }
};

// Walks the list with an iterator of its own, so an iterator the caller holds keeps its position.
std::vector<int> Keys(vxList& list) {
    std::vector<int> keys;
    vxListIterator it(list);
    while (it.Next())
        keys.push_back(static_cast<Item*>(it())->key);
    return keys;
}

TEST(Containers, ListIteratorSurvivesRemoval) {
    Item items[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    TestList list;
    for (auto& i : items)
        ASSERT_TRUE(list.Append(&i));
    vxListIterator it(list);
    // Removing the head: Next gives the new head.
    ASSERT_TRUE(it.Next());
    it.Remove();
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(2, static_cast<Item*>(it())->key);
    // Removing the last element: Next ends the walk.
    while (it.Next() && static_cast<Item*>(it())->key != 4) {
    }
    // The loop stops with 4 as the current element: Next gives 3, then 4, and the comparison fails
    // before another step.
    it.Remove();
    EXPECT_FALSE(it.Next());
    EXPECT_EQ((std::vector<int>{2, 3}), Keys(list));
    // Prev from the start gives the last element.
    it.Reset();
    // The list is now {2, 3}. Prev gives 3, then 2, then fails, which leaves the iterator without
    // a current element for the Remove below.
    ASSERT_TRUE(it.Prev());
    EXPECT_EQ(3, static_cast<Item*>(it())->key);
    ASSERT_TRUE(it.Prev());
    EXPECT_FALSE(it.Prev());
    {
        ExpectAsserts guard;
        it.Remove();  // no current element
        EXPECT_TRUE(guard.Saw("link"));
    }
    // Get takes the head off the list: the item with key 2 comes back and one item remains.
    EXPECT_EQ(&items[1], list.Get());
    EXPECT_EQ(1u, list.Count());
}

TEST(Containers, OrderedListKeepsArrivalOrderOfEqualItems) {
    // Both search directions must give the same result, so the whole case runs once for each.
    for (int fromEnd = 0; fromEnd <= 1; ++fromEnd) {
        // Sorted by key this gives 0, 1, 1, 3, 5, 5, 9. The two 1s keep arrival order 1, 4 and the
        // two 5s keep 0, 2, hence the expected 6, 1, 4, 3, 0, 2, 5.
        Item items[] = {{5, 0}, {1, 1}, {5, 2}, {3, 3}, {1, 4}, {9, 5}, {0, 6}};
        TestOrdList list;
        for (auto& i : items)
            ASSERT_TRUE(list.Insert(&i, fromEnd));
        std::vector<int> order;
        vxListIterator it(list);
        while (it.Next())
            order.push_back(static_cast<Item*>(it())->order);
        EXPECT_EQ((std::vector<int>{6, 1, 4, 3, 0, 2, 5}), order) << "fromEnd " << fromEnd;
    }
}

TEST(Containers, TreeSeekAndRemove) {
    // Inserted in this order, 50 is the root with 30 and 70 below it; 60 and 80 hang under 70, and
    // 65 is the right child of 60.
    Item items[] = {{50, 0}, {30, 0}, {70, 0}, {60, 0}, {80, 0}, {65, 0}};
    TestTree tree;
    for (auto& i : items)
        ASSERT_TRUE(tree.Insert(&i));
    // The item dup differs from items[1] only in order, which the comparison ignores, so it counts
    // as a duplicate and is refused.
    Item dup{30, 1}, absent{31, 0};
    EXPECT_FALSE(tree.Insert(&dup));
    EXPECT_EQ(nullptr, tree.Seek(&absent));
    EXPECT_EQ(nullptr, tree.Remove(&absent));
    // The root has two children: its right child takes its place and the left
    // subtree hangs under the leftmost node of the right subtree.
    EXPECT_EQ(&items[0], tree.Remove(&items[0]));
    EXPECT_EQ(&items[2], tree.Root());
    // Finding 30 shows that the left subtree was hung in again: the way to it is now 70, 60, 30.
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(&items[i], tree.Seek(&items[i]));
    EXPECT_EQ(nullptr, tree.Seek(&items[0]));
}

TEST(Containers, DynamicArrayGrowsAndShrinksInSteps) {
    TestArray a(100, 100);
    EXPECT_EQ(100, a.GetAllocatedSize());
    // SetSize returns 1 when the storage changes and 0 when the present capacity still serves.
    EXPECT_EQ(1, a.SetSize(0));  // releases the storage
    EXPECT_EQ(0, a.GetAllocatedSize());
    EXPECT_EQ(1, a.SetSize(100));
    EXPECT_EQ(100, a.GetAllocatedSize());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(0, a.At(i));
    for (int i = 0; i < 100; ++i)
        a.At(i) = i + 1;
    EXPECT_EQ(0, a.SetSize(99));  // same capacity
    EXPECT_EQ(0, a.SetSize(100));
    // Element 99 held 100 before the array shrank to 99, so a stale value would show here.
    EXPECT_EQ(0, a.At(99)) << "an element coming back into use starts zeroed";
    // One element more than the capacity of 100 adds a whole growth step, giving 200.
    EXPECT_EQ(1, a.SetSize(101));
    EXPECT_EQ(200, a.GetAllocatedSize());
    // Opens two zeroed places at index 1: 1, 2, 3 becomes 1, 0, 0, 2, 3, and the size goes from
    // 101 to 103.
    a.Insert(1, 2);
    EXPECT_EQ(103, a.GetSize());
    EXPECT_EQ(1, a.At(0));
    EXPECT_EQ(0, a.At(1));
    EXPECT_EQ(0, a.At(2));
    EXPECT_EQ(2, a.At(3));
    a.Delete(0, 3);
    EXPECT_EQ(2, a.At(0));
    EXPECT_EQ(100, a.GetSize());
    // Three calls break the index rules: inserting at the end, deleting 99 and 100 when 99 is the
    // last index, and reading index 100. Each asserts once and the size stays 100.
    ExpectAsserts guard;
    a.Insert(a.GetSize(), 1);  // appending goes through SetSize
    a.Delete(99, 2);
    a.At(100);
    EXPECT_EQ(3, guard.Count());
    EXPECT_EQ(100, a.GetSize());
}

// Window objects with made-up handles, for the table alone.
class FakeWindow : public vxWindow {
  public:
    FakeWindow(vxApp* app, uintptr_t handle) : vxWindow(app, nullptr) {
        hwnd_ = reinterpret_cast<HWND>(handle);
    }
    // The handle is cleared before the base destructor runs, so that destructor does not find a
    // made-up value in hwnd_.
    ~FakeWindow() override { hwnd_ = nullptr; }
    int Create() override { return 0; }
    const char* GetClassNameA() override { return "FakeWindow"; }
};

class Associations : public vxtest::AppTest {};

TEST_F(Associations, DescendingInsertionGrowthAndRemoval) {
    vxWindowAssociations table;
    std::vector<FakeWindow*> windows;
    // 150 handles in descending order: each lands at position 0.
    for (int i = 150; i >= 1; --i) {
        // Handles lie 8 apart, from 0x400004B0 down to 0x40000008, which leaves gaps for the
        // failed lookup of 0x40000004 below.
        windows.push_back(new FakeWindow(app, 0x40000000u + 8u * i));
        table.Insert(windows.back());
        ASSERT_EQ(windows.back(), table.At(0));
    }
    EXPECT_EQ(150, table.Count());
    EXPECT_EQ(200, table.GetAllocatedSize());
    for (int i = 1; i < 150; ++i)
        ASSERT_LT(reinterpret_cast<uintptr_t>(table.At(i - 1)->Handle()),
                  reinterpret_cast<uintptr_t>(table.At(i)->Handle()));
    for (auto* w : windows)
        ASSERT_EQ(w, table.Lookup(w->Handle()));
    EXPECT_EQ(nullptr, table.Lookup(reinterpret_cast<HWND>(0x40000004u)));
    {
        ExpectAsserts guard;
        table.Insert(windows[3]);                        // duplicate
        table.Remove(reinterpret_cast<HWND>(0x12345u));  // absent
        EXPECT_TRUE(guard.Saw("hwnd != (*w)->Handle()"));
        EXPECT_TRUE(guard.Saw("win"));
    }
    for (auto* w : windows)
        table.Remove(w->Handle());
    EXPECT_EQ(0, table.Count());
    EXPECT_EQ(200, table.GetAllocatedSize()) << "emptying keeps the storage";
    // The table only refers to the windows; after Remove they still belong to the test.
    for (auto* w : windows)
        delete w;
}

}  // namespace
