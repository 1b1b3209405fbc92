/*
 * Keeps untyped items in a doubly linked chain, walks it in both directions and can keep it
 * sorted. Every element is made by NewLink and enters through LinkBefore, and leaves through
 * Unlink before its link is freed, so the head, the tail and the count change together in two
 * places. The iterator works directly on the links, and the ordered list only picks the position
 * before using the same helpers.
 */
#include "prim/prlist.h"

struct prLink {
    prLink* next;
    prLink* prev;
    void* item;
};

prList::prList(int ownsItems) : owns_items_(ownsItems) {}

prList::~prList() {
    prLink* link = head_;
    while (link) {
        prLink* next = link->next;
        prFree(link);
        link = next;
    }
}

prLink* prList::NewLink(void* item) {
    auto* link = static_cast<prLink*>(prAlloc(sizeof(prLink)));
    if (link) {
        link->next = link->prev = nullptr;
        link->item = item;
    }
    return link;
}

// Insert passes head_ as before, which is null in an empty list; the first element then takes the
// end branch and becomes both head_ and tail_.
void prList::LinkBefore(prLink* link, prLink* before) {
    if (!before) {
        link->prev = tail_;
        link->next = nullptr;
        if (tail_)
            tail_->next = link;
        else
            head_ = link;
        tail_ = link;
    } else {
        link->next = before;
        link->prev = before->prev;
        if (before->prev)
            before->prev->next = link;
        else
            head_ = link;
        before->prev = link;
    }
    ++count_;
}

// The link's own next and prev stay as they were and the link is not freed; that is left to the
// caller.
void prList::Unlink(prLink* link) {
    if (link->prev)
        link->prev->next = link->next;
    else
        head_ = link->next;
    if (link->next)
        link->next->prev = link->prev;
    else
        tail_ = link->prev;
    --count_;
}

int prList::Insert(void* item) {
    prLink* link = NewLink(item);
    if (!link)
        return 0;
    LinkBefore(link, head_);
    return 1;
}

int prList::Append(void* item) {
    prLink* link = NewLink(item);
    if (!link)
        return 0;
    LinkBefore(link, nullptr);
    return 1;
}

void* prList::Get() {
    if (!head_)
        return nullptr;
    prLink* link = head_;
    void* item = link->item;
    Unlink(link);
    prFree(link);
    return item;
}

void* prList::First() const {
    return head_ ? head_->item : nullptr;
}
void* prList::Last() const {
    return tail_ ? tail_->item : nullptr;
}

int prList::Contains(const void* item) const {
    for (prLink* l = head_; l; l = l->next)
        if (l->item == item)
            return 1;
    return 0;
}

int prList::Remove(const void* item) {
    for (prLink* l = head_; l; l = l->next) {
        if (l->item == item) {
            Unlink(l);
            prFree(l);
            return 1;
        }
    }
    return 0;
}

void prList::Clear() {
    // Each element leaves the list before its item is deleted, so a DeleteItem
    // that looks at the list finds it consistent.
    while (head_) {
        // The loop tests head_ and not this answer, because a null item looks the same as an empty
        // list.
        void* item = Get();
        if (owns_items_)
            DeleteItem(item);
    }
}

int prList::AppendCopies(const prList& other) {
    for (prLink* l = other.head_; l; l = l->next) {
        void* copy = CopyItem(l->item);
        // A null copy counts as a failure only when the original item was not null; null items are
        // carried over.
        if (!copy && l->item)
            return 0;
        if (!Append(copy)) {
            // The copy never became an element, so Clear would not find it later.
            if (owns_items_)
                DeleteItem(copy);
            return 0;
        }
    }
    return 1;
}

void prList::DeleteItem(void*) {}

void* prList::CopyItem(void* item) {
    return item;
}

prListIterator::prListIterator(prList& list) : list_(&list) {}

void prListIterator::Reset() {
    current_ = after_removed_ = before_removed_ = nullptr;
    at_start_ = true;
    removed_ = false;
}

// Past the last element current_ is null and both flags are clear, so further calls answer 0 until
// Reset.
int prListIterator::Next() {
    if (removed_)
        current_ = after_removed_;
    else if (at_start_)
        current_ = list_->head_;
    else if (current_)
        current_ = current_->next;
    at_start_ = removed_ = false;
    return current_ != nullptr;
}

int prListIterator::Prev() {
    if (removed_)
        current_ = before_removed_;
    else if (at_start_)
        current_ = list_->tail_;
    else if (current_)
        current_ = current_->prev;
    at_start_ = removed_ = false;
    return current_ != nullptr;
}

void* prListIterator::operator()() const {
    return current_ ? current_->item : nullptr;
}

int prListIterator::Remove() {
    if (!current_)
        return 0;
    prLink* link = current_;
    // In A, B, C with B removed, Next goes to C and Prev to A. These are plain link pointers, so
    // both neighbours must stay in the list until that step.
    after_removed_ = link->next;
    before_removed_ = link->prev;
    current_ = nullptr;
    removed_ = true;
    at_start_ = false;
    list_->Unlink(link);
    void* item = link->item;
    prFree(link);
    // The links and the iterator's state are already settled here, so DeleteItem sees a list
    // without this item.
    if (list_->owns_items_)
        list_->DeleteItem(item);
    return 1;
}

prOrdList::prOrdList(Compare compare, int ownsItems) : prList(ownsItems), compare_(compare) {}

int prOrdList::Insert(void* item) {
    prLink* link = NewLink(item);
    if (!link)
        return 0;
    // From the end backwards: items mostly arrive in order.
    prLink* after = tail_;
    // Stopping at 0 keeps equal items in arrival order: a second 20 put into 10, 20, 30 passes 30,
    // stops at the first 20 and lands between them.
    while (after && compare_(item, after->item) < 0)
        after = after->prev;
    LinkBefore(link, after ? after->next : head_);
    return 1;
}
