// Lists and tree lists over the fixed-metric memory device (rows 16 high,
// characters 8 wide): keys, scrolling, the selection notices, icon clicks,
// and trees opened, closed and loaded as far as they are opened.
#include <gtest/gtest.h>

#include <string>

#include "outside/text/tdtree.h"

namespace list_test {

// Counts the notices a list gives its owner.
class CountingList : public tdList {
  public:
    CountingList(tdDevice& d) : tdList(d, tdFont()) {}
    void SelectionsChanged() override { ++changes; }
    void Activate() override { ++activations; }
    int IconClicked(unsigned row, unsigned slot) override {
        clicked = std::to_string(row) + "/" + std::to_string(slot);
        return slot == 1;
    }
    int changes = 0;
    int activations = 0;
    std::string clicked;
};

TEST(TdListTest, KeysMoveTheSelectionAndScrollItIntoView) {
    tdMemoryDevice device(200, 160);  // ten rows
    CountingList list(device);
    for (int i = 0; i < 30; ++i)
        list.AppendRow(std::make_unique<tdListItem>("Row " + std::to_string(i)));
    EXPECT_EQ(list.VisibleRows(), 10u);
    EXPECT_EQ(device.vmax, 20);  // the last top row
    EXPECT_FALSE(list.HasSelection());

    struct Step {
        tdList::Key key;
        unsigned selected;
        unsigned top;
    } steps[] = {
        {tdList::cKEY_DOWN, 0, 0},  // nothing selected: the top row
        {tdList::cKEY_DOWN, 1, 0},   {tdList::cKEY_PAGEDOWN, 10, 1}, {tdList::cKEY_END, 29, 20},
        {tdList::cKEY_DOWN, 29, 20}, {tdList::cKEY_PAGEUP, 20, 20},  {tdList::cKEY_PAGEUP, 11, 11},
        {tdList::cKEY_HOME, 0, 0},   {tdList::cKEY_UP, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(list.KeyDown(s.key), 1);
        EXPECT_EQ(list.GetSelectedRow(), s.selected) << s.key;
        EXPECT_EQ(list.GetTopRow(), s.top) << s.key;
    }
    EXPECT_EQ(list.changes, 7);  // only real changes are told
    EXPECT_EQ(list.KeyDown(tdList::cKEY_ENTER), 1);
    EXPECT_EQ(list.activations, 1);
    EXPECT_EQ(list.KeyDown(tdList::cKEY_RIGHT), 0);  // a plain list has no levels

    // The window shows the rows from the top one; the rest is background.
    list.SetTopRow(25);
    EXPECT_EQ(list.GetTopRow(), 20u);  // never past the last page
    device.ClearLog();
    list.Redraw(nullptr);
    ASSERT_EQ(device.TextAt(0).size(), 1u);
    EXPECT_EQ(device.TextAt(0)[0].second, "Row 20");
    EXPECT_EQ(device.TextAt(144)[0].second, "Row 29");
    EXPECT_EQ(list.GetSelectedText(), "Row 0");

    list.Reset();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.HasSelection());
    EXPECT_EQ(list.KeyDown(tdList::cKEY_DOWN), 0);
    EXPECT_EQ(list.changes, 8);  // the selection went
}

TEST(TdListTest, MouseSelectsActivatesAndClicksIcons) {
    tdMemoryDevice device(200, 160);
    CountingList list(device);
    list.AddBitmap(std::make_unique<tdBitmap>(12, 12));
    list.AddBitmap(std::make_unique<tdBitmap>(12, 12));
    for (int i = 0; i < 3; ++i) {
        tdListItem* row = list.AppendRow(std::make_unique<tdListItem>("R" + std::to_string(i)));
        row->SetIcon(0, 0);
        row->SetIcon(1, 1);
    }
    list.MouseButtonDn(prPoint(40, 20));  // the text of row 1
    EXPECT_EQ(list.GetSelectedRow(), 1u);
    list.MouseButtonDn(prPoint(14, 36));  // the second icon of row 2: handled
    EXPECT_EQ(list.clicked, "2/1");
    EXPECT_EQ(list.GetSelectedRow(), 1u);
    list.MouseButtonDn(prPoint(2, 36));  // the first one: not handled, selects
    EXPECT_EQ(list.clicked, "2/0");
    EXPECT_EQ(list.GetSelectedRow(), 2u);
    list.MouseButtonDblClk(prPoint(60, 4));
    EXPECT_EQ(list.GetSelectedRow(), 0u);
    EXPECT_EQ(list.activations, 1);
    list.MouseButtonDblClk(prPoint(60, 100));  // below the rows
    EXPECT_EQ(list.activations, 1);
}

// A tree whose items load three children each, two levels deep; "empty"
// items find none when opened.
class LazyTree : public tdTreeList {
  public:
    explicit LazyTree(tdDevice& d) : tdTreeList(d, tdFont()) {}
    int LoadChildren(tdTreeItem& item) override {
        ++loads;
        if (item.GetText().find("empty") != std::string::npos)
            return 0;
        for (int i = 0; i < 3; ++i)
            item.AddChild(std::make_unique<tdTreeItem>(item.GetText() + "." + std::to_string(i),
                                                       item.GetDepth() < 1));
        return 1;
    }
    void SelectionsChanged() override { ++changes; }
    std::string Rows() const {
        std::string s;
        for (unsigned i = 0; i < CountRows(); ++i)
            s += (i ? " " : "") + GetRow(i)->GetText();
        return s;
    }
    int loads = 0;
    int changes = 0;
};

TEST(TdTreeListTest, OpensAndClosesAsFarAsTheUserGoes) {
    tdMemoryDevice device(200, 160);
    LazyTree tree(device);
    tree.AddRoot(std::make_unique<tdTreeItem>("A", 1));
    tree.AddRoot(std::make_unique<tdTreeItem>("B empty", 1));
    EXPECT_EQ(tree.Rows(), "A B empty");
    EXPECT_TRUE(tree.IsAllContracted());

    tree.KeyDown(tdList::cKEY_DOWN);  // A
    EXPECT_EQ(tree.KeyDown(tdList::cKEY_RIGHT), 1);
    EXPECT_EQ(tree.Rows(), "A A.0 A.1 A.2 B empty");
    EXPECT_EQ(tree.GetRoot(0)->GetState(), tdTreeItem::cOPEN);
    EXPECT_EQ(tree.GetRoot(0)->GetChild(0)->GetDepth(), 1u);
    EXPECT_FALSE(tree.IsAllContracted());
    tree.KeyDown(tdList::cKEY_RIGHT);  // open: to the first child
    EXPECT_EQ(tree.GetSelected()->GetText(), "A.0");
    tree.KeyDown(tdList::cKEY_DOWN);
    tree.KeyDown(tdList::cKEY_RIGHT);
    EXPECT_EQ(tree.Rows(), "A A.0 A.1 A.1.0 A.1.1 A.1.2 A.2 B empty");
    tree.KeyDown(tdList::cKEY_RIGHT);
    EXPECT_EQ(tree.GetSelectedItem()->GetState(), tdTreeItem::cLEAF);
    EXPECT_EQ(tree.KeyDown(tdList::cKEY_RIGHT), 0);  // a leaf opens nothing
    EXPECT_EQ(tree.KeyDown(tdList::cKEY_LEFT), 1);   // to the parent
    EXPECT_EQ(tree.GetSelected()->GetText(), "A.1");
    EXPECT_EQ(tree.loads, 2);

    // Closing A alone keeps A.1 open for the next time A opens; a
    // selection inside it moves up to A.
    tree.CloseItem(tree.GetRoot(0), 0);
    EXPECT_EQ(tree.Rows(), "A B empty");
    EXPECT_EQ(tree.GetSelected()->GetText(), "A");
    tree.OpenItem(tree.GetRoot(0));
    EXPECT_EQ(tree.Rows(), "A A.0 A.1 A.1.0 A.1.1 A.1.2 A.2 B empty");
    EXPECT_EQ(tree.loads, 2);  // loaded once
    tree.CloseItem(tree.GetRoot(0), 1);
    tree.OpenItem(tree.GetRoot(0));
    EXPECT_EQ(tree.Rows(), "A A.0 A.1 A.2 B empty");

    // An item that finds no children becomes a leaf.
    EXPECT_EQ(tree.OpenItem(tree.GetRoot(1)), 0);
    EXPECT_EQ(tree.GetRoot(1)->GetState(), tdTreeItem::cLEAF);

    // Selecting a deep item opens the way to it; CloseAll selects its root.
    tdTreeItem* deep = tree.GetRoot(0)->GetChild(2);
    tree.OpenItem(deep);
    tree.CloseAll();
    EXPECT_TRUE(tree.IsAllContracted());
    EXPECT_EQ(tree.Rows(), "A B empty");
    tree.SelectItem(deep->GetChild(1));
    EXPECT_EQ(tree.Rows(), "A A.0 A.1 A.2 A.2.0 A.2.1 A.2.2 B empty");
    EXPECT_EQ(tree.GetSelected()->GetText(), "A.2.1");
    tree.CloseAll();
    EXPECT_EQ(tree.GetSelected()->GetText(), "A");

    tree.Reset();
    EXPECT_EQ(tree.CountRoots(), 0u);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_TRUE(tree.IsAllContracted());
}

}  // namespace list_test
