// The term screen's browse history: the cap of 30 views, going to a view,
// and the dialog's rows and answer.
#include "app/logic/browsehistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace browsehistory_test {

// Builds n detail views, "term 0" up to "term n-1", whose last two numbers follow the index so
// that a mixed-up node shows.
BrowseHistory Numbered(int n) {
    BrowseHistory history;
    for (int i = 0; i < n; ++i)
        history.Append(BrowseNode::DetailView("term " + std::to_string(i), -1, i, i + 1));
    return history;
}

TEST(BrowseHistoryTest, TheOldestViewGoesAtTheCap) {
    BrowseHistory history = Numbered(30);
    ASSERT_EQ(history.Count(), 30);
    // The 31st view pushes out the oldest, so the others move down by one: term 1 to index 0, the
    // new view to 29.
    history.Append(BrowseNode::ListView("Lung Diseases", "LUNG", 2));
    EXPECT_EQ(history.Count(), 30);
    EXPECT_EQ(history.At(0)->text, "term 1");  // term 0 dropped
    EXPECT_EQ(history.At(29)->word, "LUNG");
    EXPECT_EQ(history.At(30), nullptr);
    EXPECT_EQ(history.At(-1), nullptr);
}

TEST(BrowseHistoryTest, GoingToAViewTakesItWithTheNewerOnes) {
    BrowseHistory history = Numbered(10);
    // Taking index 3 of 10 hands over that node and drops 4 to 9, which leaves 0 to 2.
    std::unique_ptr<BrowseNode> node = history.TakeAt(3);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text, "term 3");
    // value2 holds the third argument of DetailView, which Numbered sets to the index.
    EXPECT_EQ(node->value2, 3);
    EXPECT_EQ(history.Count(), 3);
    EXPECT_EQ(history.At(2)->text, "term 2");
    // Back: the newest one.
    EXPECT_EQ(history.TakeAt(history.Count() - 1)->text, "term 2");
    EXPECT_EQ(history.Count(), 2);
    EXPECT_EQ(history.TakeAt(5), nullptr);  // past the end: nothing changes
    EXPECT_EQ(history.Count(), 2);
    history.Clear();
    EXPECT_EQ(history.Count(), 0);
    EXPECT_EQ(history.TakeAt(0), nullptr);
}

TEST(BrowseHistoryTest, TheDialogListsTheNewestFirst) {
    BrowseHistory history;
    history.Append(BrowseNode::ListView("lung", "LUNG", 0));
    history.Append(BrowseNode::DetailView("Lung Tumours", -1, 0, 3));
    history.Append(BrowseNode::HierarchyView("Lung Tumours", "Lung Diseases", 1, 4));
    const std::string suffixes[3] = {" (list)", " (detail)", " (hierarchy)"};
    // The suffix follows the kind of view, in the order list, detail, hierarchy; a hierarchy row
    // shows the second text it was made with.
    EXPECT_EQ(BrowseHistoryRows(history, suffixes),
              (std::vector<std::string>{"Lung Diseases (hierarchy)", "Lung Tumours (detail)",
                                        "lung (list)"}));
    EXPECT_EQ(BrowseHistoryChosenIndex(history, 0), 2);  // the newest node
    // Row r stands for node Count - 1 - r: with three nodes row 2 is node 0, and rows outside 0 to
    // 2 give -1.
    EXPECT_EQ(BrowseHistoryChosenIndex(history, 2), 0);
    EXPECT_EQ(BrowseHistoryChosenIndex(history, 3), -1);
    EXPECT_EQ(BrowseHistoryChosenIndex(history, -1), -1);
    const BrowseNode* hierarchy = history.At(2);
    EXPECT_EQ(hierarchy->value1, 1);
    EXPECT_EQ(hierarchy->value2, 4);
    EXPECT_EQ(hierarchy->value3, 0);
}

}  // namespace browsehistory_test
