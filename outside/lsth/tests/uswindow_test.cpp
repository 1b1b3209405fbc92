// The window of rows of a scrolling list over a list of unknown length: a
// list of numbered rows stands for the owner, the window for the list box.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "outside/lsth/lhuswindow.h"

namespace uswindow_test {

// Rows first .. last of an endless-looking list; the owner's place is
// `start` when the window is empty.
class NumberedRows : public lhUSRowHost {
  public:
    NumberedRows(int first, int last, int start) : first_(first), last_(last), start_(start) {}

    int RowCount() override { return static_cast<int>(rows.size()); }
    void AddRow(bool atStart, const lhUSItem& item) override {
        const int n = static_cast<int>(item.data);
        EXPECT_EQ(item.text, "row " + std::to_string(n));
        if (atStart)
            rows.push_front(n);
        else
            rows.push_back(n);
    }
    void DropRow(bool atStart) override {
        ASSERT_FALSE(rows.empty());
        dropped.push_back(atStart ? rows.front() : rows.back());
        if (atStart)
            rows.pop_front();
        else
            rows.pop_back();
    }
    int ItemBeforeFirst(lhUSItem& item) override {
        ++asked;
        return Make(rows.empty() ? start_ - 1 : rows.front() - 1, item);
    }
    int ItemAfterLast(lhUSItem& item) override {
        ++asked;
        return Make(rows.empty() ? start_ : rows.back() + 1, item);
    }

    std::vector<int> Rows() const { return {rows.begin(), rows.end()}; }

    std::deque<int> rows;
    std::vector<int> dropped;
    int asked = 0;

  private:
    int Make(int n, lhUSItem& item) {
        if (n < first_ || n > last_)
            return 0;
        item.text = "row " + std::to_string(n);
        item.data = static_cast<uptr>(n);
        return 1;
    }
    int first_, last_, start_;
};

std::vector<int> Span(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST(ScrollingRowsTest, AFillLoadsOnlyThePageFromTheOwnersPlaceAndFillsUpAtTheEnd) {
    struct Case {
        int first, last, start, page;
        bool backToo;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {0, 999, 500, 5, true, Span(500, 504)},   // the middle: one row asked per row shown
        {0, 999, 0, 5, true, Span(0, 4)},         // the start
        {0, 999, 998, 5, true, Span(995, 999)},   // the end: the window is full all the same
        {0, 999, 998, 5, false, Span(998, 999)},  // or begins at the owner's place
        {0, 2, 1, 5, true, Span(0, 2)},           // a list shorter than the page
        {0, 2, 1, 5, false, Span(1, 2)},         {0, -1, 0, 5, true, {}},  // an empty list
    };
    for (const Case& c : cases) {
        NumberedRows host(c.first, c.last, c.start);
        EXPECT_EQ(lhUSWindow::Fill(host, c.page, c.backToo), static_cast<int>(c.rows.size()));
        EXPECT_EQ(host.Rows(), c.rows) << c.start;
        EXPECT_LE(host.asked, c.page + 2) << c.start;
    }
}

TEST(ScrollingRowsTest, ScrollingLoadsAtOneEndAndDiscardsAtTheOtherUntilTheListEnds) {
    NumberedRows host(0, 9, 3);
    lhUSWindow::Fill(host, 4, false);  // 3..6
    EXPECT_EQ(lhUSWindow::ScrollForward(host, 2, 4), 2);
    EXPECT_EQ(host.Rows(), Span(5, 8));
    EXPECT_EQ(host.dropped, (std::vector<int>{3, 4}));
    // Only one row is left after the window: the move stops there.
    EXPECT_EQ(lhUSWindow::ScrollForward(host, 3, 4), 1);
    EXPECT_EQ(host.Rows(), Span(6, 9));
    EXPECT_EQ(lhUSWindow::ScrollForward(host, 1, 4), 0);
    EXPECT_EQ(host.Rows(), Span(6, 9));

    host.dropped.clear();
    EXPECT_EQ(lhUSWindow::ScrollBack(host, 10, 4), 6);
    EXPECT_EQ(host.Rows(), Span(0, 3));
    EXPECT_EQ(host.dropped, (std::vector<int>{9, 8, 7, 6, 5, 4}));
}

TEST(ScrollingRowsTest, AWindowShorterThanThePageGrowsInsteadOfDiscarding) {
    // Rows removed by the owner's own doing (or a window made larger):
    // scrolling adds without discarding until the page is full.
    NumberedRows host(0, 20, 0);
    lhUSWindow::Fill(host, 2, false);
    EXPECT_EQ(lhUSWindow::ScrollForward(host, 2, 5), 2);
    EXPECT_EQ(host.Rows(), Span(0, 3));
    EXPECT_TRUE(host.dropped.empty());
}

TEST(ScrollingRowsTest, FittingToANewPageDiscardsAtTheEndOrLoadsAtBothEnds) {
    NumberedRows host(0, 9, 5);
    lhUSWindow::Fill(host, 4, false);  // 5..8
    lhUSWindow::Fit(host, 2);
    EXPECT_EQ(host.Rows(), Span(5, 6));
    EXPECT_EQ(host.dropped, (std::vector<int>{8, 7}));
    lhUSWindow::Fit(host, 8);  // 7, 8, 9 at the end, then 4, 3, 2 before
    EXPECT_EQ(host.Rows(), Span(2, 9));
    lhUSWindow::Fit(host, 0);  // never below one row
    EXPECT_EQ(host.Rows(), Span(2, 2));
}

}  // namespace uswindow_test
