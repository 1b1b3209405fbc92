/*
 * Checks the growable arrays of strings, and of string arrays, that are built on core_Array. Texts
 * turns an array into a plain vector so that a whole content can be compared at once, and Fill
 * loads the starting items. The tests cover growth by access, removal and insertion, duplicate
 * removal, both searches, and copies that must survive the deletion of their source.
 */
#include "wrap/corearray.h"

#include <string>
#include <vector>

#include "wrap/tests/wrap_test_support.h"

namespace {

class CoreArrayTest : public WrapTest {};

// Copies by pointer and size, so a text with a zero byte inside would be compared in full.
std::vector<std::string> Texts(const prStringArray& a) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < a.GetCount(); ++i)
        out.emplace_back(a[i].GetPtr(), a[i].GetSize());
    return out;
}

// Returns void because a fatal assertion needs that. A failed Add ends this helper but not the
// test that called it.
void Fill(prStringArray& a, std::vector<const char*> texts) {
    for (const char* t : texts)
        ASSERT_NE(core_Array::kNotFound, a.Add(prString(t)));
}

TEST_F(CoreArrayTest, OfMakesDefaultItemsUpToTheIndex) {
    prStringArray a;
    // At makes what it is asked for: index 5 on an empty array creates items 0 to 5. Reading with
    // brackets leaves the count alone, as the check after a[99] shows.
    ASSERT_NE(nullptr, a.At(5));
    EXPECT_EQ(6u, a.GetCount());
    EXPECT_EQ(std::vector<std::string>(6, ""), Texts(a));
    EXPECT_STREQ("", a[99].GetPtr());  // past the count: the empty string
    EXPECT_EQ(6u, a.GetCount());
}

TEST_F(CoreArrayTest, DeleteSetCountInsertAndMove) {
    prStringArray a;
    Fill(a, {"s0", "s1", "s2", "s3", "s4"});
    // The arguments are a start and a number of items, so s1, s2 and s3 go.
    a.Delete(1, 3);
    EXPECT_EQ((std::vector<std::string>{"s0", "s4"}), Texts(a));
    a.Delete(1, 99);  // cut at the count
    EXPECT_EQ((std::vector<std::string>{"s0"}), Texts(a));

    prStringArray b;
    Fill(b, {"0", "1", "2", "3", "4"});
    b.SetCount(2);
    EXPECT_EQ((std::vector<std::string>{"0", "1"}), Texts(b));
    // Two empty items go in at index 1 and the old item 1 moves to index 3.
    b.Insert(1, 2);
    EXPECT_EQ((std::vector<std::string>{"0", "", "", "1"}), Texts(b));
    // The count is 4, so items 4 and 5 are filled in before the new item 6, which makes 7.
    b.Insert(6, 1);  // past the end: default items up to it
    EXPECT_EQ(7u, b.GetCount());
    b.SetCount(3);
    b.Delete(0, 1);
    EXPECT_EQ((std::vector<std::string>{"", ""}), Texts(b));
}

TEST_F(CoreArrayTest, DeDupeKeepsTheFirstOfEachRun) {
    prStringArray a;
    Fill(a, {"a", "a", "b", "b", "b", "c"});
    // Neighbours are compared, so equal items that lie apart survive unless the array is sorted
    // first, as in the second half.
    a.DeDupe();
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Texts(a));
    prStringArray sorted;
    Fill(sorted, {"pear", "apple", "fig", "apple"});
    sorted.Sort();
    sorted.DeDupe();
    EXPECT_EQ((std::vector<std::string>{"apple", "fig", "pear"}), Texts(sorted));
}

TEST_F(CoreArrayTest, SearchesAnswerIndexOrNotFound) {
    prStringArray a;
    // The binary search relies on this ascending order.
    Fill(a, {"a", "abc", "b"});
    struct Case {
        const char* key;
        unsigned result;
        // On a miss, the index where the key would have to go in: ab belongs between a and abc, so
        // 1; c belongs after the last item, so 3.
        unsigned position;
    } cases[] = {{"ab", core_Array::kNotFound, 1},
                 {"abc", 1, 1},
                 {"a", 0, 0},
                 {"c", core_Array::kNotFound, 3}};
    for (const Case& c : cases) {
        prString key(c.key);
        // A number that no case expects, so a position left unwritten would show.
        unsigned position = 77;
        EXPECT_EQ(c.result, a.BSearch(&key, &position)) << c.key;
        EXPECT_EQ(c.position, position) << c.key;
    }
    prStringArray l;
    Fill(l, {"x", "y", "z", "x", "w"});
    prString x("x");
    unsigned position = 0;
    EXPECT_EQ(3u, l.LSearch(&x, &position, 3));  // n 0: from 3 to the end
    prString w("w");
    EXPECT_EQ(4u, l.LSearch(&w, nullptr, 3));
    // Looks at the three items from index 0, while w is at index 4. The position then tells where
    // the search stopped.
    EXPECT_EQ(core_Array::kNotFound, l.LSearch(&w, &position, 0, 3));
    EXPECT_EQ(3u, position);
}

TEST_F(CoreArrayTest, CopiesShareTextsAndStayIndependent) {
    // Made on the heap so that it can be deleted while its copies are still in use.
    auto* a = new prStringArray;
    Fill(*a, {"one", "two"});
    prStringArray copy(*a);
    EXPECT_EQ(2u, copy[0].References());  // shared buffer
    EXPECT_EQ(copy[0].GetPtr(), (*a)[0].GetPtr());
    prStringArray assigned;
    Fill(assigned, {"old"});
    assigned = *a;
    delete a;
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), Texts(copy));
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), Texts(assigned));
    *copy.At(0) += "!";
    // The append gave the copy a text of its own; the assigned array still reads the old one from
    // the formerly shared buffer.
    EXPECT_EQ("one!", std::string(copy[0].GetPtr()));
    EXPECT_EQ("one", std::string(assigned[0].GetPtr()));
}

TEST_F(CoreArrayTest, ArraysOfStringArrays) {
    auto* outer = new core_StringArrayArray;
    ASSERT_NE(nullptr, outer->At(1));
    outer->At(0)->Add(prString("a"));
    outer->At(1)->Add(prString("b"));
    outer->At(1)->Add(prString("c"));
    // Adds entries 2 to 41, enough to make the outer array grow; entry 41 holds the text 39.
    for (int i = 0; i < 40; ++i)
        outer->At(2 + i)->Add(prString(static_cast<unsigned long>(i)));
    core_StringArrayArray copy(*outer);
    delete outer;
    ASSERT_EQ(42u, copy.GetCount());
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), Texts(*copy[1]));
    EXPECT_EQ((std::vector<std::string>{"39"}), Texts(*copy[41]));
    // The elements are pointers, so past the end there is null, where a string array would give an
    // empty string.
    EXPECT_EQ(nullptr, copy[42]);
    copy.Delete(0, 1);
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), Texts(*copy[0]));
}

TEST_F(CoreArrayTest, ManyItemsSurviveGrowth) {
    prStringArray a;
    for (unsigned long i = 0; i < 3000; ++i)
        ASSERT_EQ(i, a.Add(prString(i)));
    EXPECT_EQ("2999", std::string(a[2999].GetPtr()));
    // Removing the first 2990 of 3000 moves the last ten to the front.
    a.Delete(0, 2990);
    EXPECT_EQ("2990", std::string(a[0].GetPtr()));
    EXPECT_EQ(10u, a.GetCount());
}

}  // namespace
