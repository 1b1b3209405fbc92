// The sample window of scrollers and the dictionary scroller.
#include "core/dbfiles/scroller.h"

#include <cstring>

#include "core/dbfiles/dict.h"
#include "core/runtime/handle.h"

namespace {

// Answers scroll-bar questions over a dictionary from a window of sampled words, and supplies the
// window functions behind it. The first activation opens an empty window, and the last
// deactivation closes it. Count, position lookup and Skipto first call Refill, which rebuilds the
// window from the owner's CollectWords if the refill flag is set; creating the scroller and
// changing its range set that flag. Searches use the comparison half of an item, while moving the
// owner uses the shown half. A separate shared record serves owners that have no samples.
constexpr u32 kStateCategory = 2;

struct DictScrollerState {
    ScrollHelper_t window;
    u32 refill;  // the window must be rebuilt before its next use
    // Borrowed: the scroller calls through this pointer but does not free it, so the owner must
    // stay valid while the scroller is in use.
    DCObject_t* owner;
};

DictScrollerState* StateOf(ScrollerObject_t* scroller) {
    return static_cast<DictScrollerState*>(mmLock(scroller->stateHandle));
}

// Both arguments are whole 192-byte items, so a search probe must carry its key at offset 96. Only
// that half decides the order.
int CompareKeys(const void* key, const void* item) {
    return std::strcmp(static_cast<const char*>(key) + SCROLL_TEXT_SIZE,
                       static_cast<const char*>(item) + SCROLL_TEXT_SIZE);
}

void Refill(DictScrollerState* s) {
    if (!s->refill) {
        return;
    }
    // ScrollHelperEmpty keeps the range and the activations, so the new samples go into a window
    // that is as active as before.
    s->refill = 0;
    ScrollHelperEmpty(&s->window);
    const u32 range = s->window.range;
    Array_t items;
    ArrayPtrCreate(&items, SCROLL_ITEM_SIZE, nullptr, 0);
    ArrayActivate(&items);
    const u32 n = s->owner->CollectWords(s->owner, &items, range);
    // The loop stops at the smaller of the reported number and the array's real size, so a larger
    // reported number does not read past the collected items.
    for (u32 i = 0; i < n && i < ArrayGetSize(&items); ++i) {
        const void* item = ArrayOfConst(&items, i, nullptr);
        if (item) {
            ScrollHelperAddItem(&s->window, item);
        }
    }
    ArrayDeActivate(&items);
    ArrayDestroy(&items, 0);
}

void DictActivate(ScrollerObject_t* scroller) {
    // Nested activations only count; the window is made by the first one.
    if (!CoreFirstActivation(&scroller->activations)) {
        return;
    }
    DictScrollerState* s = StateOf(scroller);
    scroller->state = s;
    ScrollHelperOpen(&s->window);
}

void DictDeActivate(ScrollerObject_t* scroller) {
    // The zero test comes first, so an unmatched deactivation leaves the counter alone.
    if (scroller->activations == 0 || !CoreLastDeactivation(&scroller->activations)) {
        return;
    }
    ScrollHelperClose(&StateOf(scroller)->window);
    scroller->state = nullptr;
}

u32 DictCount(ScrollerObject_t* scroller) {
    DictScrollerState* s = StateOf(scroller);
    Refill(s);
    return ScrollHelperCount(&s->window);
}

i32 DictGetIndexCollating(ScrollerObject_t* scroller, const char* key) {
    DictScrollerState* s = StateOf(scroller);
    Refill(s);
    // Declared outside the branch because key may point into it until the search is done.
    DictWord_t word;
    if (!key) {
        s->owner->GetWord(s->owner, &word);
        key = word.collating;
    }
    return ScrollHelperGetIndexCollating(&s->window, key);
}

void DictSkipto(ScrollerObject_t* scroller, u32 position) {
    DictScrollerState* s = StateOf(scroller);
    Refill(s);
    const char* text = ScrollHelperSkipto(&s->window, position);
    if (text) {
        // Locate gets a local copy of at most 95 characters, so the term does not depend on the
        // window's memory during the move. A position past the last sample gives no text and
        // leaves the owner where it is.
        char term[SCROLL_TEXT_SIZE];
        std::strncpy(term, text, sizeof term - 1);
        term[sizeof term - 1] = 0;
        s->owner->Locate(s->owner, term);
    }
}

u32 DictGetKeys(ScrollerObject_t* scroller, Array_t* array) {
    return ScrollHelperGetKeys(&StateOf(scroller)->window, array);
}

i32 DictSetRange(ScrollerObject_t* scroller, u32 range) {
    DictScrollerState* s = StateOf(scroller);
    // Only marks the window; new samples are collected at the next Count, position lookup or
    // Skipto.
    s->refill = 1;
    return static_cast<i32>(ScrollHelperSetRange(&s->window, range));
}

}  // namespace

void ScrollHelperPtrCreate(ScrollHelper_t* window, void*, void*) {
    // This also clears the activation count and the item array, so a window already in use must go
    // through ScrollHelperClose first.
    std::memset(window, 0, sizeof *window);
    ArrayPtrCreate(&window->items, SCROLL_ITEM_SIZE, nullptr, 0);
    window->range = SCROLL_DEFAULT_RANGE;
}

void ScrollHelperDestroy(ScrollHelper_t* window) {
    ArrayDestroy(&window->items, 0);
    window->count = 0;
}

void ScrollHelperActivate(ScrollHelper_t* window) {
    // The item array is activated only when the count leaves 0 and deactivated only when it
    // returns to 0. After two activations and one deactivation it is still active.
    if (window->activations++ == 0) {
        ArrayActivate(&window->items);
    }
}

void ScrollHelperDeActivate(ScrollHelper_t* window) {
    if (window->activations == 0) {
        return;
    }
    if (--window->activations == 0) {
        ArrayDeActivate(&window->items);
    }
}

void ScrollHelperOpen(ScrollHelper_t* window) {
    ScrollHelperPtrCreate(window);
    ScrollHelperActivate(window);
}

void ScrollHelperClose(ScrollHelper_t* window) {
    // Runs down however many activations are left, so the item array is inactive before it is
    // destroyed.
    while (window->activations > 0) {
        ScrollHelperDeActivate(window);
    }
    ScrollHelperDestroy(window);
}

void ScrollHelperEmpty(ScrollHelper_t* window) {
    // Creating the window again resets both values, so they are saved first. A window with range
    // 50 and 2 activations ends with no items, range 50 and 2 activations.
    const u32 range = window->range;
    const u32 activations = window->activations;
    ScrollHelperClose(window);
    ScrollHelperPtrCreate(window);
    for (u32 i = 0; i < (activations ? activations : 1); ++i) {
        ScrollHelperActivate(window);
    }
    window->range = range;
}

void ScrollerFreeState(ScrollerObject_t* scroller) {
    mmFree(scroller->stateHandle);
    scroller->stateHandle = nullptr;
    scroller->state = nullptr;
}

void ScrollHelperAddItem(ScrollHelper_t* window, const void* item) {
    // The next free slot is at index count. If none can be had, the item is dropped and count
    // stays, so the items below count remain contiguous.
    u8* slot = static_cast<u8*>(ArrayOf(&window->items, window->count, nullptr));
    if (!slot) {
        return;
    }
    std::memcpy(slot, item, SCROLL_ITEM_SIZE);
    // Ends both halves at bytes 95 and 191 whatever the source held, since later code reads them
    // as C strings.
    slot[SCROLL_TEXT_SIZE - 1] = 0;
    slot[SCROLL_ITEM_SIZE - 1] = 0;
    ++window->count;
}

u32 ScrollHelperCount(ScrollHelper_t* window) {
    return window->count;
}

i32 ScrollHelperGetIndexCollating(ScrollHelper_t* window, const char* key) {
    if (window->count == 0 || !key) {
        return -1;
    }
    // Only the second half of the probe is filled, the part CompareKeys reads. A key is cut to 95
    // characters, like the stored ones.
    char probe[SCROLL_ITEM_SIZE] = {};
    std::strncpy(probe + SCROLL_TEXT_SIZE, key, SCROLL_TEXT_SIZE - 1);
    int found = 0;
    const u32 at = ArrayBsearch(&window->items, probe, 0, window->count, CompareKeys, &found);
    // On a miss the search gives the insertion position, and the sample before it is the answer.
    // With samples b, d and f, key e gives 2 - 1 = 1, and key a gives 0 - 1 = -1.
    return found ? static_cast<i32>(at) : static_cast<i32>(at) - 1;
}

const char* ScrollHelperSkipto(ScrollHelper_t* window, u32 i) {
    if (window->count == 0 || i >= window->count) {
        return nullptr;
    }
    char* item = static_cast<char*>(ArrayOf(&window->items, i, nullptr));
    if (!item) {
        return nullptr;
    }
    if (item[0] == '@') {
        // The cut is made in the window itself, so later copies of this item show it too. The
        // comparison half stays whole and searches still find the sample.
        item[1] = 0;
    }
    return item;
}

u32 ScrollHelperGetKeys(ScrollHelper_t* window, Array_t* array) {
    ArrayActivate(array);
    for (u32 i = 0; i < window->count; ++i) {
        const void* item = ArrayOfConst(&window->items, i, nullptr);
        void* out = ArrayOf(array, i, nullptr);
        if (item && out) {
            std::memcpy(out, item, SCROLL_ITEM_SIZE);
        }
    }
    ArrayDeActivate(array);
    return window->count;
}

u32 ScrollHelperSetRange(ScrollHelper_t* window, u32 range) {
    const u32 previous = window->range;
    window->range = range;
    return previous;
}

void ScrollHelperReplaceItem(ScrollHelper_t*, u32, const void*) {}

// The initializers are positional and must follow the field order of ScrollerObject_t; the last
// three are the state handle, the state pointer and the activation count.
constexpr ScrollerObject_t kDictScroller = {
    DictActivate,
    DictDeActivate,
    ScrollerFreeState,
    DictCount,
    DictGetIndexCollating,
    DictSkipto,
    DictGetKeys,
    DictSetRange,
    nullptr,
    nullptr,
    0,
};

void DictScrollerPtrCreate(ScrollerObject_t* scroller, DCObject_t* owner) {
    *scroller = kDictScroller;
    // Zero-filled memory gives the window a count of 0 and no activations before DictActivate
    // opens it.
    scroller->stateHandle =
        mmAlloc(sizeof(DictScrollerState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    DictScrollerState* s = StateOf(scroller);
    s->refill = 1;
    s->owner = owner;
}

// ---- the inert scroller -------------------------------------------------------------

namespace {

void InertNothing(ScrollerObject_t*) {}
u32 InertCount(ScrollerObject_t*) {
    return 0;
}
// Answers 0 although there are no samples, where an empty sample window answers -1.
i32 InertIndex(ScrollerObject_t*, const char*) {
    return 0;
}
void InertSkipto(ScrollerObject_t*, u32) {}
u32 InertKeys(ScrollerObject_t*, Array_t*) {
    return 0;
}
i32 InertRange(ScrollerObject_t*, u32) {
    return 0;
}

// Shared by every caller of InertScroller, which works because none of its functions reads or
// changes the record.
ScrollerObject_t gInertScroller = {
    InertNothing, InertNothing, InertNothing, InertCount, InertIndex, InertSkipto,
    InertKeys,    InertRange,   nullptr,      nullptr,    0};

}  // namespace

ScrollerObject_t* InertScroller() {
    return &gInertScroller;
}
