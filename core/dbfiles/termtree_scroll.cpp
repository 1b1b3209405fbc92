// The tree scroller: a scroll window over every entry of the tree that holds
// the tree object's current entry.
#include <cstring>

#include "core/dbfiles/termtree.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/handle.h"

namespace {

constexpr u32 kStateCategory = 2;

struct TreeScrollerState {
    ScrollHelper_t window;
    char component[TREE_NUMBER_SIZE + 1];  // the top component the window holds
    TreeObject_t* tree;
};

TreeScrollerState* StateOf(ScrollerObject_t* scroller) {
    return static_cast<TreeScrollerState*>(mmLock(scroller->stateHandle));
}

// Rebuilds the window when the tree's current entry lies in another tree
// than the one it holds; the tree's cursor ends where it was.
void Refresh(TreeScrollerState* s) {
    TreeObject_t* tree = s->tree;
    TreeEntry_t current{};
    tree->Curr(tree, &current);
    if (!current.treeNumber[0])
        return;  // nothing is current: the window stands
    char component[sizeof s->component];
    const char* dot = current.level > 0 ? std::strchr(current.treeNumber, '.') : nullptr;
    ThesCopyN(component, sizeof component, current.treeNumber,
              dot ? static_cast<u32>(dot - current.treeNumber)
                  : static_cast<u32>(std::strlen(current.treeNumber)));
    if (std::strcmp(component, s->component) == 0)
        return;
    std::memcpy(s->component, component, sizeof component);
    ScrollHelperEmpty(&s->window);
    TreeEntry_t e{};
    for (int more = tree->First(tree, &e); more; more = tree->Next(tree, &e)) {
        char item[SCROLL_ITEM_SIZE] = {};
        ThesCopy(item, SCROLL_TEXT_SIZE, e.treeNumber);
        ThesCopy(item + SCROLL_TEXT_SIZE, SCROLL_TEXT_SIZE, e.collating);
        ScrollHelperAddItem(&s->window, item);
    }
    TreeEntry_t scratch{};
    tree->Lookup(tree, nullptr, current.treeNumber, &scratch);
}

void Activate(ScrollerObject_t* scroller) {
    if (!CoreFirstActivation(&scroller->activations))
        return;
    TreeScrollerState* s = StateOf(scroller);
    scroller->state = s;
    ScrollHelperOpen(&s->window);
}

void DeActivate(ScrollerObject_t* scroller) {
    if (scroller->activations == 0 || !CoreLastDeactivation(&scroller->activations))
        return;
    TreeScrollerState* s = StateOf(scroller);
    ScrollHelperClose(&s->window);
    s->component[0] = 0;
    scroller->state = nullptr;
}

u32 Count(ScrollerObject_t* scroller) {
    TreeScrollerState* s = StateOf(scroller);
    Refresh(s);
    return ScrollHelperCount(&s->window);
}

// With no key, the current entry's comparison form: the window's samples
// are ordered by theirs.
i32 GetIndexCollating(ScrollerObject_t* scroller, const char* key) {
    TreeScrollerState* s = StateOf(scroller);
    Refresh(s);
    TreeEntry_t current{};
    if (!key) {
        s->tree->Curr(s->tree, &current);
        key = current.collating;
    }
    return ScrollHelperGetIndexCollating(&s->window, key);
}

void Skipto(ScrollerObject_t* scroller, u32 position) {
    TreeScrollerState* s = StateOf(scroller);
    Refresh(s);
    const char* text = ScrollHelperSkipto(&s->window, position);
    if (!text)
        return;
    char number[SCROLL_TEXT_SIZE];
    ThesCopy(number, sizeof number, text);
    TreeEntry_t scratch{};
    s->tree->Lookup(s->tree, nullptr, number, &scratch);
}

u32 GetKeys(ScrollerObject_t*, Array_t*) {
    return 0;
}

i32 SetRange(ScrollerObject_t*, u32) {
    return -1;
}

constexpr ScrollerObject_t kScroller = {
    Activate, DeActivate, ScrollerFreeState, Count, GetIndexCollating, Skipto, GetKeys,
    SetRange, nullptr,    nullptr,           0,
};

}  // namespace

TreeObject_t* TreeScrollerPtrCreate(ScrollerObject_t* scroller, TreeObject_t* tree) {
    *scroller = kScroller;
    scroller->stateHandle =
        mmAlloc(sizeof(TreeScrollerState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    StateOf(scroller)->tree = tree;  // the rest of the state is zero-filled
    return tree;
}
