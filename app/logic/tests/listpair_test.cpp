// The list pair over fake lists: the merge in source order without
// duplicates, groups expanded, removals with empty groups, the buttons.
#include "app/logic/listpair.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class FakeList : public uiRowList {
  public:
    int Count() override { return static_cast<int>(rows.size()); }
    // at() throws on an index outside the rows, so a wrong index from the pair fails the test
    // instead of reading past the vector.
    uiListRow Row(int i) override { return rows.at(static_cast<std::size_t>(i)); }
    // The selection moves with the rows, as a list box's does.
    void Insert(int i, const uiListRow& row) override {
        // A negative index appends. The new row lands after every selected one, so no selection
        // has to move.
        if (i < 0) {
            rows.push_back(row);
        } else {
            // Selected indexes at or after the insertion point move up by one: inserting at 2
            // turns a selection of {1, 2} into {1, 3}.
            rows.insert(rows.begin() + i, row);
            for (int& s : selected)
                s += s >= i ? 1 : 0;
        }
        ++inserts;
    }
    void Delete(int i) override {
        rows.erase(rows.begin() + i);
        // The deleted row leaves the selection before the later indexes move down. In the other
        // order, deleting 2 from {2, 3} would first turn 3 into 2 and then drop both.
        selected.erase(std::remove(selected.begin(), selected.end(), i), selected.end());
        for (int& s : selected)
            s -= s > i ? 1 : 0;
    }
    void Reset() override {
        rows.clear();
        selected.clear();
    }
    // Returned by value, so deleting rows while walking the result does not disturb the walk.
    std::vector<int> Selected() override { return selected; }
    void SetRedraw(bool on) override { redraw.push_back(on); }
    // For rows the pair has added, data is the source row's index, which is what the tests
    // compare.
    std::vector<uptr> Data() const {
        std::vector<uptr> d;
        for (const auto& r : rows)
            d.push_back(r.data);
        return d;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& r : rows)
            t.push_back(r.text);
        return t;
    }
    std::vector<uiListRow> rows;
    std::vector<int> selected;
    std::vector<bool> redraw;
    int inserts = 0;
};

class FakeButton : public uiPairButton {
  public:
    explicit FakeButton(int id) : id_(id) {}
    int Id() override { return id_; }
    void Enable(bool on) override { enabled = on; }
    // Starts off, so a test that finds it on knows the pair called Enable.
    bool enabled = false;

  private:
    int id_;
};

// Source rows 0-9 "r0".."r9", addable (1); row 10 a group (2) of rows 4-6.
class GroupPair : public uiListPair {
  public:
    using uiListPair::uiListPair;
    // Appends the members to out and returns how many were added. They come as 6, 4, 5, so
    // ascending order in the chosen list has to come from the pair's merge.
    int ExpandItem(int row, std::vector<int>& out) override {
        if (row != 10)
            return uiListPair::ExpandItem(row, out);
        out.insert(out.end(), {6, 4, 5});
        return 3;
    }
    void ExpandHook(int row) override { expanded.push_back(row); }
    std::vector<int> expanded;
};

// The pair works through pointers to these lists and buttons, so each test declares the fixture
// first and it outlives the pair.
struct Fixture {
    Fixture() {
        for (int i = 0; i < 10; ++i)
            source.rows.push_back({0, 0, "r" + std::to_string(i), 1});
        source.rows.push_back({kRowGroupHeader, 0, "group", kRowGroup | kRowExpandable});
        source.rows.push_back({0, 0, "not addable", 0});
    }
    FakeList source, chosen;
    // These ids are the ones the tests pass to Button().
    FakeButton add{101}, remove{102}, expand{103}, accept{104}, clear{105};
};

TEST(ListPair, NewRowsGoToTheirPlacesInSourceOrderAndOnlyOnce) {
    Fixture f;
    GroupPair pair(&f.source, &f.chosen, &f.add, &f.remove, &f.expand, &f.accept, &f.clear);
    EXPECT_FALSE(f.accept.enabled);
    pair.AddItems({3, 7}, false);
    // Row 2 comes twice here and row 7 is already chosen; both must end up in the list once.
    pair.AddItems({5, 2, 9, 2, 7}, false);
    EXPECT_EQ((std::vector<uptr>{2, 3, 5, 7, 9}), f.chosen.Data());
    EXPECT_EQ((std::vector<std::string>{"r2", "r3", "r5", "r7", "r9"}), f.chosen.Texts());
    // Each AddItems call switches redraw off and on again once, so two calls leave two pairs.
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), f.chosen.redraw);
    EXPECT_TRUE(f.accept.enabled);
    // Rows that are neither addable nor groups are skipped.
    pair.AddItems({11}, false);
    EXPECT_EQ(5u, f.chosen.rows.size());
    // Reset first.
    pair.AddItems({8}, true);
    EXPECT_EQ((std::vector<uptr>{8}), f.chosen.Data());
}

TEST(ListPair, AGroupAddsItsMembersNeverItself) {
    Fixture f;
    GroupPair pair(&f.source, &f.chosen, &f.add, &f.remove, &f.expand, &f.accept, &f.clear);
    // Row 10 expands to 4, 5 and 6. Row 5 is also given by itself and still appears once.
    pair.AddItems({5, 10, 1}, false);
    EXPECT_EQ((std::vector<uptr>{1, 4, 5, 6}), f.chosen.Data());
}

TEST(ListPair, RemovingLeavesHeadersButDropsEmptyGroups) {
    Fixture f;
    GroupPair pair(&f.source, &f.chosen, &f.add, &f.remove, &f.expand, &f.accept, &f.clear);
    // A chosen list with two groups: G1 {a, b}, G2 {c}.
    f.chosen.rows = {{kRowGroupHeader, 0, "G1", 0},
                     {0, 1, "a", 1},
                     {0, 1, "b", 2},
                     {kRowGroupHeader, 0, "G2", 3},
                     {0, 1, "c", 4}};
    f.chosen.selected = {0, 2, 4};  // G1 header, b, c
    pair.UpdateButtons();
    EXPECT_TRUE(f.remove.enabled);
    pair.RemoveSelected();
    // G1 stays although selected, because "a" is still under it. G2 goes although not selected,
    // because "c" was its only row.
    EXPECT_EQ((std::vector<std::string>{"G1", "a"}), f.chosen.Texts());
    f.chosen.selected = {0};  // only a header: nothing to remove
    pair.UpdateButtons();
    EXPECT_FALSE(f.remove.enabled);
    f.chosen.selected = {1};
    // Removing "a" leaves G1 empty, so its header goes too and accept turns off.
    pair.RemoveSelected();
    EXPECT_TRUE(f.chosen.rows.empty());
    EXPECT_FALSE(f.accept.enabled);
}

TEST(ListPair, ButtonsFollowTheSelections) {
    Fixture f;
    GroupPair pair(&f.source, &f.chosen, &f.add, &f.remove, &f.expand, &f.accept, &f.clear);
    f.source.selected = {10};
    // The first argument is the control that sent the event; the other two are the ids of the
    // source and the chosen list.
    EXPECT_EQ(1, pair.ListSel(1, 1, 2));
    EXPECT_TRUE(f.expand.enabled);
    EXPECT_FALSE(f.add.enabled);  // a group is not addable itself
    f.source.selected = {10, 3};
    pair.UpdateButtons();
    EXPECT_FALSE(f.expand.enabled);  // exactly one row
    EXPECT_TRUE(f.add.enabled);
    // The buttons by id.
    EXPECT_EQ(1, pair.Button(101));
    // Row 3 is added as itself and row 10 as its members.
    EXPECT_EQ((std::vector<uptr>{3, 4, 5, 6}), f.chosen.Data());
    f.source.selected = {10};
    EXPECT_EQ(1, pair.Button(103));
    EXPECT_EQ((std::vector<int>{10}), pair.expanded);
    EXPECT_EQ(1, pair.Button(105));
    EXPECT_TRUE(f.chosen.rows.empty());
    EXPECT_EQ(0, pair.Button(999));
    // A double click: the source adds, the chosen list removes.
    f.source.selected = {0};
    EXPECT_EQ(1, pair.ListDblClk(1, 1, 2));
    f.chosen.selected = {0};
    EXPECT_EQ(1, pair.ListDblClk(2, 1, 2));
    EXPECT_TRUE(f.chosen.rows.empty());
    // An id that belongs to neither list is reported as not handled.
    EXPECT_EQ(0, pair.ListDblClk(3, 1, 2));
}

TEST(ListPair, AcceptFollowsTheChosenListWithoutARemoveButton) {
    Fixture f;
    // The remove, expand and clear buttons may be null; the pair still keeps accept up to date.
    uiListPair pair(&f.source, &f.chosen, &f.add, nullptr, nullptr, &f.accept, nullptr);
    pair.AddItems({4}, false);
    EXPECT_TRUE(f.accept.enabled);
    pair.Clear();
    EXPECT_FALSE(f.accept.enabled);
}

}  // namespace
