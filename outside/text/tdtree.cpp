/*
 * Keeps a tree of owned items and shows its open part as the base list's rows. Opening or closing
 * changes an item's state, which is reported through StateChanged; then RebuildRows walks the tree
 * depth first and hands the visible items to SetRows. The rows only point at items the tree owns,
 * so rows must go before their items do.
 */
#include "outside/text/tdtree.h"

tdTreeItem::tdTreeItem(std::string text, int hasChildren)
    : tdListItem(std::move(text)), state_(hasChildren ? cCLOSED : cLEAF) {}

tdTreeItem* tdTreeItem::AddChild(std::unique_ptr<tdTreeItem> child) {
    child->parent_ = this;
    // Only the child's own depth is set here; items already below it keep theirs until Place runs.
    child->depth_ = depth_ + 1;
    children_.push_back(std::move(child));
    if (state_ == cLEAF)
        state_ = cCLOSED;
    return children_.back().get();
}

tdTreeList::tdTreeList(tdDevice& device, const tdFont& font) : tdList(device, font) {}

tdTreeList::~tdTreeList() = default;

void tdTreeList::Reset() {
    // The base list drops its rows first, because clearing the roots destroys the items they point
    // at.
    tdList::Reset();
    roots_.clear();
}

tdTreeItem* tdTreeList::AddRoot(std::unique_ptr<tdTreeItem> item) {
    Place(*item, nullptr);
    roots_.push_back(std::move(item));
    RebuildRows();
    return roots_.back().get();
}

// Recurses because a branch built bottom up has stale depths: add C to B, then B to a root A, and
// C still says 1 until Place makes it 2.
void tdTreeList::Place(tdTreeItem& item, tdTreeItem* parent) {
    item.parent_ = parent;
    item.depth_ = parent ? parent->depth_ + 1 : 0;
    for (auto& child : item.children_)
        Place(*child, &item);
}

void tdTreeList::SetState(tdTreeItem& item, int state) {
    if (item.state_ == state)
        return;
    item.state_ = state;
    StateChanged(item);
}

int tdTreeList::OpenItem(tdTreeItem* item) {
    if (!item || item->state_ == tdTreeItem::cLEAF)
        return 0;
    if (item->state_ == tdTreeItem::cOPEN)
        return 1;
    if (!item->loaded_) {
        const int any = LoadChildren(*item);
        // Set even when nothing was found, so children added later show without another load.
        item->loaded_ = 1;
        for (auto& child : item->children_)
            Place(*child, item);
        if (!any || item->children_.empty()) {
            SetState(*item, tdTreeItem::cLEAF);
            RebuildRows();
            return 0;
        }
    }
    SetState(*item, tdTreeItem::cOPEN);
    RebuildRows();
    return 1;
}

void tdTreeList::CloseBranch(tdTreeItem& item) {
    // Goes below closed items too, since an item closed alone leaves its descendants open.
    for (auto& child : item.children_)
        CloseBranch(*child);
    if (item.state_ == tdTreeItem::cOPEN)
        SetState(item, tdTreeItem::cCLOSED);
}

void tdTreeList::CloseItem(tdTreeItem* item, int descendants) {
    if (!item || item->state_ != tdTreeItem::cOPEN)
        return;
    if (descendants)
        CloseBranch(*item);
    else
        SetState(*item, tdTreeItem::cCLOSED);
    // A selection inside the closed part moves up to the item.
    tdTreeItem* selected = GetSelectedItem();
    bool inside = false;
    // Starts at the parent, so closing the selected item itself does not count as inside. It must
    // run before RebuildRows, which takes the hidden rows out of the list.
    for (tdTreeItem* p = selected ? selected->parent_ : nullptr; p; p = p->parent_)
        inside = inside || p == item;
    RebuildRows();
    if (inside)
        Select(RowOf(item));
}

void tdTreeList::CloseAll() {
    // The selection's root is found before the rows change, as only roots keep a row.
    tdTreeItem* top = GetSelectedItem();
    while (top && top->parent_)
        top = top->parent_;
    for (auto& root : roots_)
        CloseBranch(*root);
    RebuildRows();
    if (top)
        Select(RowOf(top));
}

namespace {

bool AnyOpen(const tdTreeItem& item) {
    if (item.GetState() == tdTreeItem::cOPEN)
        return true;
    // An open item below a closed one counts, though it has no row.
    for (unsigned i = 0; i < item.CountChildren(); ++i)
        if (AnyOpen(*item.GetChild(i)))
            return true;
    return false;
}

}  // namespace

int tdTreeList::IsAllContracted() const {
    for (const auto& root : roots_)
        if (AnyOpen(*root))
            return 0;
    return 1;
}

void tdTreeList::SelectItem(tdTreeItem* item) {
    if (!item) {
        Select(cNONE);
        return;
    }
    std::vector<tdTreeItem*> above;
    for (tdTreeItem* p = item->parent_; p; p = p->parent_)
        above.push_back(p);
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        OpenItem(*it);
    // The item has a row only once its ancestors are open, so this comes last.
    Select(RowOf(item));
}

void tdTreeList::Collect(tdTreeItem& item, std::vector<tdListItem*>& rows) {
    rows.push_back(&item);
    if (item.state_ == tdTreeItem::cOPEN)
        for (auto& child : item.children_)
            Collect(*child, rows);
}

void tdTreeList::RebuildRows() {
    std::vector<tdListItem*> rows;
    for (auto& root : roots_)
        Collect(*root, rows);
    SetRows(std::move(rows));
}

int tdTreeList::KeyRight() {
    tdTreeItem* item = GetSelectedItem();
    if (!item)
        return 0;
    if (item->state_ == tdTreeItem::cCLOSED) {
        OpenItem(item);
        SelectionsChanged();  // the buttons follow the new state
        return 1;
    }
    if (item->state_ == tdTreeItem::cOPEN && !item->children_.empty()) {
        Select(RowOf(item->children_.front().get()));
        return 1;
    }
    return 0;
}

int tdTreeList::KeyLeft() {
    tdTreeItem* item = GetSelectedItem();
    if (!item)
        return 0;
    if (item->state_ == tdTreeItem::cOPEN) {
        CloseItem(item, 0);
        // The same item stays selected, so CloseItem does not call Select and the new state is
        // announced here.
        SelectionsChanged();
        return 1;
    }
    if (item->parent_) {
        Select(RowOf(item->parent_));
        return 1;
    }
    return 0;
}
