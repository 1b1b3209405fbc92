// Scrollers: the answers to a scroll bar over a list too long to count (an
// index, a permuted list, a term tree), from a window of sample entries
// spread over the whole list.
//
// A sample item is 192 bytes: the entry as shown (96 bytes) and its
// comparison form (96 bytes), both NUL-terminated. Positions are sample
// numbers: position i stands for the i-th sample, and Skipto(i) moves the
// owner to that sample's entry.
#pragma once

#include "core/runtime/array.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

constexpr u32 SCROLL_ITEM_SIZE = 192;
constexpr u32 SCROLL_TEXT_SIZE = 96;
constexpr u32 SCROLL_DEFAULT_RANGE = 100;

// The scroller record that every scroller kind fills.
struct ScrollerObject_t {
    void (*Activate)(ScrollerObject_t* scroller);
    void (*DeActivate)(ScrollerObject_t* scroller);
    void (*Destroy)(ScrollerObject_t* scroller);
    // The number of sample positions.
    u32 (*Count)(ScrollerObject_t* scroller);
    // The position of the key (null: the owner's current entry); -1 when it
    // sorts before every sample.
    i32 (*GetIndexCollating)(ScrollerObject_t* scroller, const char* key);
    // Positions the owner on the sample.
    void (*Skipto)(ScrollerObject_t* scroller, u32 position);
    // Copies the samples into the array; answers their number.
    u32 (*GetKeys)(ScrollerObject_t* scroller, Array_t* array);
    // Sets the number of samples wanted; answers the previous one.
    i32 (*SetRange)(ScrollerObject_t* scroller, u32 range);

    mmHandle stateHandle;
    void* state;
    u32 activations;
};

// The scroller of an owner with nothing to show yet (a remote dictionary or
// index before its first activation): no samples, every move does nothing.
// One shared record; it keeps no state.
ScrollerObject_t* InertScroller();

// The sample window.
struct ScrollHelper_t {
    u32 activations;
    u32 count;
    Array_t items;  // SCROLL_ITEM_SIZE-byte items
    u32 range;
};

// Zero-fills the window, makes its item array and sets the range to 100.
// The two further arguments are accepted for callers and ignored.
void ScrollHelperPtrCreate(ScrollHelper_t* window, void* unused1 = nullptr,
                           void* unused2 = nullptr);
void ScrollHelperDestroy(ScrollHelper_t* window);
void ScrollHelperActivate(ScrollHelper_t* window);
void ScrollHelperDeActivate(ScrollHelper_t* window);
// A scroller's window at its first activation: made and activated.
void ScrollHelperOpen(ScrollHelper_t* window);
// A scroller's window at its last deactivation: deactivated to the end and
// destroyed.
void ScrollHelperClose(ScrollHelper_t* window);
// Empties the window before it is filled again; its range and its
// activations (at least one) stay.
void ScrollHelperEmpty(ScrollHelper_t* window);
// Appends a copy of the 192-byte item.
void ScrollHelperAddItem(ScrollHelper_t* window, const void* item);
u32 ScrollHelperCount(ScrollHelper_t* window);
// The first sample whose key equals the key, else the last whose key is
// smaller (byte order); -1 when there is none.
i32 ScrollHelperGetIndexCollating(ScrollHelper_t* window, const char* key);
// The data text of sample i (cut to "@" when it begins with "@"); null when
// the window is empty or i is past its end.
const char* ScrollHelperSkipto(ScrollHelper_t* window, u32 i);
// Copies every item into the same position of the caller's array.
u32 ScrollHelperGetKeys(ScrollHelper_t* window, Array_t* array);
u32 ScrollHelperSetRange(ScrollHelper_t* window, u32 range);
void ScrollHelperReplaceItem(ScrollHelper_t* window, u32 i, const void* item);

struct DCObject_t;

// The Destroy of the scroller kinds: frees the state.
void ScrollerFreeState(ScrollerObject_t* scroller);

// Fills the scroller over a dictionary (not owned): its window is built at
// the first Count, GetIndexCollating or Skipto from the dictionary's
// CollectWords.
void DictScrollerPtrCreate(ScrollerObject_t* scroller, DCObject_t* owner);
