// Lists, ordered lists, trees and the window list.
//
// vxList keeps its links in a ring: the head's previous link is the last
// element, so both ends are reached at once. An owning list or tree hands an
// item to DeleteItem (which ends its life) and then frees its memory with
// the primitives allocator.
#include "VXBASE/VXLIST.h"

#include "VXBASE/VXWINDOW.h"
#include "VXBASE/vxassert.h"

static const char kModule[] = "VXLIST";

vxList::vxList(int ownsItems) : owns_items_(ownsItems) {}

// Frees the links only. The subclass part is already gone and DeleteItem is pure here, so items
// still in the list are not deleted.
vxList::~vxList() {
    while (head_) {
        vxLink* link = head_;
        Unlink(link);
        delete link;
    }
}

void vxList::LinkBefore(vxLink* link, vxLink* before) {
    if (!head_) {
        link->next = link->prev = link;
        head_ = link;
    } else {
        // In a ring, the place before the head is also the place after the last element. The head
        // stays put, so a caller that wants the new link first must set head_ itself.
        vxLink* at = before ? before : head_;  // at the end = before the head
        link->next = at;
        link->prev = at->prev;
        at->prev->next = link;
        at->prev = link;
    }
    ++count_;
}

void vxList::Unlink(vxLink* link) {
    if (link->next == link) {
        head_ = nullptr;
    } else {
        link->prev->next = link->next;
        link->next->prev = link->prev;
        if (head_ == link)
            head_ = link->next;
    }
    --count_;
}

void vxList::DisposeItem(void* item) {
    if (!owns_items_ || !item)
        return;
    DeleteItem(item);
    prFree(item);
}

int vxList::Insert(void* item) {
    auto* link = new vxLink{nullptr, nullptr, item};
    if (!link)
        return 0;
    LinkBefore(link, head_);
    head_ = link;
    return 1;
}

int vxList::Append(void* item) {
    auto* link = new vxLink{nullptr, nullptr, item};
    if (!link)
        return 0;
    LinkBefore(link, nullptr);
    return 1;
}

void* vxList::Get() {
    if (!head_)
        return nullptr;
    vxLink* link = head_;
    void* item = link->item;
    Unlink(link);
    delete link;
    return item;
}

// Each item leaves the ring before DeleteItem sees it, so the list is consistent during that call.
void vxList::CleanUp() {
    while (head_)
        DisposeItem(Get());
}

vxListIterator::vxListIterator(vxList& list) : list_(&list) {}

void vxListIterator::Reset() {
    at_start_ = 1;
    current_ = nullptr;
    removed_ = 0;
}

// Steps forward and stops at the head instead of wrapping round. Once past the end, current_ stays
// null and further calls answer 0 until Reset.
int vxListIterator::Next() {
    vxLink* head = list_->head_;
    if (at_start_) {
        current_ = head;
    } else if (removed_) {
        // current_ is the element before the removed one, or none when the head
        // was removed (then the follower is the new head).
        if (!current_)
            current_ = head;
        else
            current_ = current_->next == head ? nullptr : current_->next;
    } else if (current_) {
        current_ = current_->next == head ? nullptr : current_->next;
    }
    at_start_ = removed_ = 0;
    return current_ != nullptr;
}

// Mirror of Next, starting from the last element. After Remove the predecessor is already current,
// so this call only clears the flag: with A, B, C and B removed, Prev answers A, while Next would
// answer C.
int vxListIterator::Prev() {
    vxLink* head = list_->head_;
    if (at_start_) {
        current_ = head ? head->prev : nullptr;
    } else if (removed_) {
        // The element before the removed one is already current.
    } else if (current_) {
        current_ = current_ == head ? nullptr : current_->prev;
    }
    at_start_ = removed_ = 0;
    return current_ != nullptr;
}

void* vxListIterator::operator()() const {
    return current_ ? current_->item : nullptr;
}

void vxListIterator::Remove() {
    VX_ASSERT(current_, "link", kModule);
    if (!current_)
        return;
    vxLink* link = current_;
    // The predecessor must be read before the link is freed. Removing the head leaves null, since
    // the head's previous link is the last element of the ring.
    current_ = link == list_->head_ ? nullptr : link->prev;
    removed_ = 1;
    at_start_ = 0;
    list_->Unlink(link);
    void* item = link->item;
    delete link;
    list_->DisposeItem(item);
}

vxOrdList::vxOrdList(Compare compare, int ownsItems) : vxList(ownsItems), compare_(compare) {}

// Both directions find the same place. With 1, 3, 3, 5 and a new 3, the forward search stops at 5
// and links before it; the backward search stops at the second 3 and links after it. Equal items
// thus stay in arrival order.
int vxOrdList::Insert(void* item, int fromEnd) {
    auto* link = new vxLink{nullptr, nullptr, item};
    if (!link)
        return 0;
    if (!head_) {
        LinkBefore(link, nullptr);
        return 1;
    }
    if (!fromEnd) {
        vxLink* at = head_;
        vxLink* found = nullptr;
        for (unsigned i = 0; i < count_; ++i, at = at->next) {
            if (compare_(item, at->item) < 0) {
                found = at;
                break;
            }
        }
        // LinkBefore does not move the head of a non-empty list, so an item that goes before the
        // first is made head here.
        bool newHead = found == head_;
        LinkBefore(link, found);  // none found: at the end
        if (newHead)
            head_ = link;
    } else {
        vxLink* at = head_->prev;
        vxLink* found = nullptr;
        for (unsigned i = 0; i < count_; ++i, at = at->prev) {
            if (compare_(item, at->item) >= 0) {
                found = at;
                break;
            }
        }
        if (found) {
            LinkBefore(link, found->next == head_ ? nullptr : found->next);
        } else {
            LinkBefore(link, head_);
            head_ = link;
        }
    }
    return 1;
}

vxTree::vxTree(Compare compare, int ownsItems) : owns_items_(ownsItems), compare_(compare) {}

// Frees nodes but no items: an owning subclass has to call CleanUp on the root in its own
// destructor, while its DeleteItem still exists.
vxTree::~vxTree() {
    FreeNodes(root_);
    root_ = nullptr;
}

void vxTree::FreeNodes(vxNode* node) {
    if (!node)
        return;
    FreeNodes(node->left);
    FreeNodes(node->right);
    delete node;
}

int vxTree::Insert(void* item) {
    // Points at the link to change, either the root or a child pointer, so an empty tree needs no
    // special case.
    vxNode** where = &root_;
    while (*where) {
        int c = compare_(item, (*where)->item);
        if (c == 0)
            return 0;
        where = c < 0 ? &(*where)->left : &(*where)->right;
    }
    auto* node = new vxNode{nullptr, nullptr, item};
    if (!node)
        return 0;
    *where = node;
    return 1;
}

void* vxTree::Remove(void* key) {
    vxNode** where = &root_;
    while (*where) {
        int c = compare_(key, (*where)->item);
        if (c == 0)
            break;
        where = c < 0 ? &(*where)->left : &(*where)->right;
    }
    vxNode* node = *where;
    if (!node)
        return nullptr;
    vxNode* replacement;
    if (!node->left) {
        replacement = node->right;
    } else if (!node->right) {
        replacement = node->left;
    } else {
        // The right child takes the node's place; the left subtree hangs under
        // the leftmost node of the right subtree.
        replacement = node->right;
        // The left subtree sorts before the whole right one, so it fits under the smallest node
        // there. Removing 5 with left 3 and right 8, whose left is 7, puts 8 in its place and 3
        // under 7. Nothing is rebalanced, so the depth can grow.
        vxNode* leftmost = replacement;
        while (leftmost->left)
            leftmost = leftmost->left;
        leftmost->left = node->left;
    }
    *where = replacement;
    void* item = node->item;
    delete node;
    return item;
}

void* vxTree::Seek(void* key) {
    vxNode* node = root_;
    while (node) {
        int c = compare_(key, node->item);
        if (c == 0)
            return node->item;
        node = c < 0 ? node->left : node->right;
    }
    return nullptr;
}

void vxTree::CleanUp(vxNode* node) {
    if (!node)
        return;
    CleanUp(node->left);
    CleanUp(node->right);
    if (owns_items_ && node->item) {
        DeleteItem(node->item);
        prFree(node->item);
    }
    // Cleared so that the destructor finds an empty tree after a full clean-up and does not free
    // the nodes twice.
    if (node == root_)
        root_ = nullptr;
    delete node;
}

// ---- the window list ---------------------------------------------------------

vxListvxWindow::vxListvxWindow(int ownsItems) : prList(ownsItems) {}

vxListvxWindow::~vxListvxWindow() {
    // Must run here: once this destructor ends, virtual calls no longer reach this class's
    // DeleteItem.
    Clear();
}

void vxListvxWindow::DeleteItem(void* item) {
    // The cast lets the virtual destructor run; a void pointer carries no type to delete by.
    delete static_cast<vxWindow*>(item);
}

void* vxListvxWindow::CopyItem(void*) {
    NativeAssert("0", "vxwinlst", __LINE__);
    return nullptr;
}
