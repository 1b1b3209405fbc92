// Tree lists: a list whose rows are the open part of a tree of items. An
// item is open (its children shown below it, one level deeper), closed, or
// a leaf. Children may be loaded only when an item is first opened
// (LoadChildren), so a large tree is read as far as the user opens it.
//
// Keys: Right opens a closed item (and on an open one goes to its first
// child), Left closes an open item (and elsewhere goes to the parent).
#pragma once

#include <memory>
#include <vector>

#include "outside/text/tdlist.h"

class tdTreeItem : public tdListItem {
  public:
    // States: open (children shown), closed, leaf (no children).
    static constexpr int cOPEN = 0;
    static constexpr int cCLOSED = 1;
    static constexpr int cLEAF = 2;

    // hasChildren 0 makes a leaf.
    explicit tdTreeItem(std::string text = std::string(), int hasChildren = 0);

    int GetState() const { return state_; }
    unsigned GetDepth() const override { return depth_; }
    tdTreeItem* GetParent() const { return parent_; }
    unsigned CountChildren() const { return (unsigned)children_.size(); }
    tdTreeItem* GetChild(unsigned i) const {
        return i < children_.size() ? children_[i].get() : nullptr;
    }
    // Takes the child over; the item stops being a leaf.
    tdTreeItem* AddChild(std::unique_ptr<tdTreeItem> child);
    // Whether the children were loaded (or added).
    int ChildrenLoaded() const { return loaded_; }
    void SetChildrenLoaded(int on) { loaded_ = on; }

  private:
    friend class tdTreeList;
    std::vector<std::unique_ptr<tdTreeItem>> children_;
    tdTreeItem* parent_ = nullptr;
    unsigned depth_ = 0;
    int state_;
    int loaded_ = 0;
};

class tdTreeList : public tdList {
  public:
    tdTreeList(tdDevice& device, const tdFont& font);
    ~tdTreeList() override;

    // Loads the children of an item being opened for the first time;
    // answers 0 when it has none after all (the item becomes a leaf).
    virtual int LoadChildren(tdTreeItem& item) { return item.CountChildren() > 0; }
    // An item's state changed (icons follow it).
    virtual void StateChanged(tdTreeItem& item) {}

    int KeyLeft() override;
    int KeyRight() override;
    void Reset() override;

    // Items at the top level (owned).
    tdTreeItem* AddRoot(std::unique_ptr<tdTreeItem> item);
    unsigned CountRoots() const { return (unsigned)roots_.size(); }
    tdTreeItem* GetRoot(unsigned i) const { return i < roots_.size() ? roots_[i].get() : nullptr; }
    tdTreeItem* GetSelectedItem() const { return static_cast<tdTreeItem*>(GetSelected()); }

    // Opens a closed item (loading its children); answers 1 when it is open.
    int OpenItem(tdTreeItem* item);
    // Closes an open item; descendants non-zero closes its open
    // descendants too, else they open again with it.
    void CloseItem(tdTreeItem* item, int descendants);
    // Closes every item.
    void CloseAll();
    // No item is open.
    int IsAllContracted() const;
    // Opens the item's ancestors and selects it.
    void SelectItem(tdTreeItem* item);

  protected:
    // The rows again from the open items (after changes to the tree).
    void RebuildRows();

  private:
    void Collect(tdTreeItem& item, std::vector<tdListItem*>& rows);
    void SetState(tdTreeItem& item, int state);
    void CloseBranch(tdTreeItem& item);
    static void Place(tdTreeItem& item, tdTreeItem* parent);

    std::vector<std::unique_ptr<tdTreeItem>> roots_;
};
