// Lists of untyped items, and an iterator that survives the removal of its
// current element. Typed lists derive from prList and give DeleteItem and
// CopyItem their meaning; a list that owns its items hands each one to
// DeleteItem when it is cleared. The base destructor frees only the links
// (a derived destructor that owns items calls Clear itself, while its
// DeleteItem still exists).
#pragma once

#include "prim/pralloc.h"

struct prLink;

class prList {
  public:
    PR_ALLOCATED

    explicit prList(int ownsItems = 0);
    prList(const prList&) = delete;
    prList& operator=(const prList&) = delete;
    virtual ~prList();

    // New element in front / at the end. 1, or 0 when no link could be had
    // (nothing changes then).
    int Insert(void* item);
    int Append(void* item);

    // Removes the first element and answers its item (null when empty); the
    // item itself is not deleted.
    void* Get();

    void* First() const;
    void* Last() const;
    unsigned Count() const { return count_; }
    int OwnsItems() const { return owns_items_; }

    // 1 when the item is an element of the list.
    int Contains(const void* item) const;

    // Removes the first element holding the item, without deleting the item;
    // 1 when there was one.
    int Remove(const void* item);

    // Removes every element; an owning list deletes each item (DeleteItem).
    void Clear();

    // Appends a copy (CopyItem) of every item of the other list; 0 when a
    // copy or a link could not be had (the elements appended so far stay).
    int AppendCopies(const prList& other);

    virtual void DeleteItem(void* item);
    // Default: the item itself (lists that share their items).
    virtual void* CopyItem(void* item);

  private:
    friend class prListIterator;
    friend class prOrdList;
    prLink* NewLink(void* item);
    void Unlink(prLink* link);
    void LinkBefore(prLink* link, prLink* before);  // before null: at the end

    prLink* head_ = nullptr;
    prLink* tail_ = nullptr;
    unsigned count_ = 0;
    int owns_items_;
};

// Walks a list: Reset, then Next until it answers 0 (or Prev backwards).
// Remove takes the current element out; the walk goes on with its
// neighbours, so every element is visited once.
class prListIterator {
  public:
    PR_ALLOCATED

    explicit prListIterator(prList& list);
    void Reset();
    int Next();
    int Prev();
    int Valid() const { return current_ != nullptr; }
    // The current item; null without a current element.
    void* operator()() const;
    // Removes the current element (an owning list deletes its item); 0 when
    // there is no current element.
    int Remove();

  protected:
    prList* list_;

  private:
    prLink* current_ = nullptr;
    prLink* after_removed_ = nullptr;  // neighbours of a removed current
    prLink* before_removed_ = nullptr;
    bool at_start_ = true;
    bool removed_ = false;
};

// A list kept in the order of a comparison (negative: the new item goes
// before the list item); equal items keep their arrival order.
class prOrdList : public prList {
  public:
    using Compare = int (*)(void* newItem, void* listItem);
    prOrdList(Compare compare, int ownsItems = 0);
    // 1, or 0 without memory.
    int Insert(void* item);

  private:
    Compare compare_;
};
