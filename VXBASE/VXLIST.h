// The library's own containers over untyped items: a circular doubly linked
// list with an iterator that survives removal, an ordered list, and an
// unbalanced binary search tree. They are bases of typed containers: their
// insertion and removal operations are protected and the deletion of an item
// is the subclass's DeleteItem. Also the typed list of window objects that
// windows and the application keep (over the primitives library's list).
#pragma once

#include "prim/pralloc.h"
#include "prim/prlist.h"

class vxWindow;

struct vxLink {
    PR_ALLOCATED
    vxLink* next;
    vxLink* prev;
    void* item;
};

class vxList {
  public:
    PR_ALLOCATED
    vxList(const vxList&) = delete;
    vxList& operator=(const vxList&) = delete;

    virtual void DeleteItem(void* item) = 0;
    // Frees the links; a subclass that owns its items calls CleanUp in its own
    // destructor, while its DeleteItem still exists.
    virtual ~vxList();

    unsigned Count() const { return count_; }

  protected:
    explicit vxList(int ownsItems);
    // New link in front (it becomes the head) / at the end; 1, or 0 without memory.
    int Insert(void* item);
    int Append(void* item);
    // Removes the head and answers its item (null when empty); the item stays.
    void* Get();
    // Removes every element; an owning list deletes and frees each item.
    void CleanUp();

    void Unlink(vxLink* link);
    void LinkBefore(vxLink* link, vxLink* before);  // before null: at the end
    void DisposeItem(void* item);

    vxLink* head_ = nullptr;
    int owns_items_;
    unsigned count_ = 0;

    friend class vxListIterator;
    friend class vxOrdList;
};

class vxListIterator {
  public:
    PR_ALLOCATED
    explicit vxListIterator(vxList& list);
    void Reset();
    // Answer whether a current element exists afterwards.
    int Next();
    int Prev();
    void* operator()() const;
    // Takes the current element out (an owning list deletes its item); the
    // walk goes on with its neighbours. Reported without a current element.
    void Remove();
    int Valid() const { return current_ != nullptr; }

  private:
    int at_start_ = 1;
    vxLink* current_ = nullptr;
    int removed_ = 0;
    vxList* list_;
};

// Ordered list: comparison(newItem, listItem) negative means the new item
// goes before. Equal items keep their arrival order.
class vxOrdList : public vxList {
  public:
    using Compare = int (*)(void* newItem, void* listItem);

  protected:
    vxOrdList(Compare compare, int ownsItems);
    // fromEnd: search from the last element backwards (items mostly in order).
    int Insert(void* item, int fromEnd);

  private:
    Compare compare_;
};

struct vxNode {
    PR_ALLOCATED
    vxNode* left;
    vxNode* right;
    void* item;
};

// Unbalanced binary search tree; comparison(key, nodeItem).
class vxTree {
  public:
    PR_ALLOCATED
    using Compare = int (*)(void* key, void* nodeItem);
    vxTree(const vxTree&) = delete;
    vxTree& operator=(const vxTree&) = delete;

    virtual void DeleteItem(void* item) = 0;
    virtual ~vxTree();

  protected:
    vxTree(Compare compare, int ownsItems);
    // 1 when inserted; 0 for an item equal to one in the tree, or without memory.
    int Insert(void* item);
    // Takes the node of the key out and answers its item; null when absent.
    void* Remove(void* key);
    void* Seek(void* key);
    // Frees the subtree (post-order); an owning tree deletes its items.
    void CleanUp(vxNode* node);

    vxNode* root_ = nullptr;
    int owns_items_;
    Compare compare_;

  private:
    static void FreeNodes(vxNode* node);
};

// The typed list of window objects. An owning list deletes its windows
// through their virtual destructors.
class vxListvxWindow : public prList {
  public:
    explicit vxListvxWindow(int ownsItems = 0);
    ~vxListvxWindow() override;
    int Insert(vxWindow* window) { return prList::Insert(window); }
    int Append(vxWindow* window) { return prList::Append(window); }
    vxWindow* Get() { return static_cast<vxWindow*>(prList::Get()); }
    void DeleteItem(void* item) override;
    // Windows are not copied: reported, answers null.
    void* CopyItem(void* item) override;
};

class vxListIteratorvxWindow : public prListIterator {
  public:
    explicit vxListIteratorvxWindow(prList& list) : prListIterator(list) {}
    vxWindow* operator()() const { return static_cast<vxWindow*>(prListIterator::operator()()); }
    vxWindow* operator->() const { return (*this)(); }
    operator vxWindow*() const { return (*this)(); }
};
