// The permuted scroller: a window of sample words over a whole permuted
// index.
#include <cstring>

#include "core/dbfiles/permuted.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/handle.h"

namespace {

// Keeps a window of words taken from a permuted index, so that a scroller can count, find and jump
// to positions without holding a large index whole. Count, GetIndexCollating and Skipto first call
// Refresh, which rebuilds the window when it is marked stale; creation, SetRange and the last
// DeActivate set that mark. The window and the scroller share one permuted object, whose current
// word Refresh saves and looks up again because filling the window moves it.
constexpr u32 kStateCategory = 2;
constexpr i32 kLevels = 3;

struct PermutedScrollerState {
    ScrollHelper_t window;
    u32 stale;  // the window must be rebuilt before its next use
    PermutedObject_t* pm;
};

PermutedScrollerState* StateOf(ScrollerObject_t* scroller) {
    return static_cast<PermutedScrollerState*>(mmLock(scroller->stateHandle));
}

void AddWord(PermutedScrollerState* s, const char* word, const char* collating) {
    // An item is two fixed halves, the display text and then the collating text; the zero fill
    // clears what short strings leave over.
    char item[SCROLL_ITEM_SIZE] = {};
    ThesCopy(item, SCROLL_TEXT_SIZE, word);
    ThesCopy(item + SCROLL_TEXT_SIZE, SCROLL_TEXT_SIZE, collating);
    ScrollHelperAddItem(&s->window, item);
}

// Every word of a small index.
void AddEveryWord(PermutedScrollerState* s) {
    PermutedObject_t* pm = s->pm;
    pm->First(pm);
    for (const char* word = pm->GetWord(pm, nullptr); word; word = pm->GetWord(pm, nullptr)) {
        AddWord(s, word, pm->GetCollatingWord(pm));
        pm->Next(pm);
    }
}

// Samples of a larger index, and its last word.
void AddSamples(PermutedScrollerState* s, u32 range, i32 level) {
    PermutedObject_t* pm = s->pm;
    Array_t samples;
    ArrayPtrCreate(&samples, SCROLL_ITEM_SIZE, nullptr, 0);
    ArrayActivate(&samples);
    const i32 n = pm->CollectKeys(pm, &samples, range, level);
    const char* lastSample = nullptr;
    // Both bounds apply: a negative n adds nothing, and a count above the array's size reads no
    // further than the array.
    for (i32 i = 0; i < n && static_cast<u32>(i) < ArrayGetSize(&samples); ++i) {
        const char* item =
            static_cast<const char*>(ArrayOfConst(&samples, static_cast<u32>(i), nullptr));
        if (!item)
            continue;
        ScrollHelperAddItem(&s->window, item);
        lastSample = item;
    }
    if (lastSample) {
        pm->Last(pm);
        const char* word = pm->GetWord(pm, nullptr);
        const char* collating = pm->GetCollatingWord(pm);
        // Samples may stop short of the end, so the last word is added unless the last sample
        // already has its collating text.
        if (word && collating &&
            std::strncmp(collating, lastSample + SCROLL_TEXT_SIZE, SCROLL_TEXT_SIZE) != 0)
            AddWord(s, word, collating);
    }
    // The array is released only now because lastSample was still needed for the comparison above.
    ArrayDeActivate(&samples);
    ArrayDestroy(&samples, 0);
}

void Refresh(PermutedScrollerState* s) {
    if (!s->stale)
        return;
    PermutedObject_t* pm = s->pm;
    char saved[SCROLL_TEXT_SIZE] = {};
    // Saved before the counting and filling below, which can move the permuted object.
    ThesCopy(saved, sizeof saved, pm->GetWord(pm, nullptr));
    s->stale = 0;
    ScrollHelperEmpty(&s->window);
    const u32 range = s->window.range;
    i32 level = 0, count = 0;
    // Takes the first level with at least range keys: with a range of 100 and counts of 20 and
    // 150, it stops at level 1 and samples there.
    for (; level < kLevels; ++level) {
        count = pm->CountKeys(pm, 1, level);
        if (count >= static_cast<i32>(range))
            break;
    }
    // With a range of 100 and counts of 20, 60 and 90, the loop runs out and every word is added;
    // a last count of exactly 100 does the same.
    if (level >= kLevels - 1 && count <= static_cast<i32>(range))
        AddEveryWord(s);
    else
        AddSamples(s, range, level);
    if (saved[0])
        pm->Lookup(pm, saved);
}

void Activate(ScrollerObject_t* scroller) {
    if (!CoreFirstActivation(&scroller->activations))
        return;
    PermutedScrollerState* s = StateOf(scroller);
    scroller->state = s;
    ScrollHelperOpen(&s->window);
}

void DeActivate(ScrollerObject_t* scroller) {
    // The zero test keeps an unmatched call from lowering the count.
    if (scroller->activations == 0 || !CoreLastDeactivation(&scroller->activations))
        return;
    PermutedScrollerState* s = StateOf(scroller);
    ScrollHelperClose(&s->window);
    s->stale = 1;
    scroller->state = nullptr;
}

u32 Count(ScrollerObject_t* scroller) {
    PermutedScrollerState* s = StateOf(scroller);
    Refresh(s);
    return ScrollHelperCount(&s->window);
}

i32 GetIndexCollating(ScrollerObject_t* scroller, const char* key) {
    PermutedScrollerState* s = StateOf(scroller);
    Refresh(s);
    // A null key stands for the permuted object's current word, read after Refresh has put the
    // position back.
    if (!key)
        key = s->pm->GetCollatingWord(s->pm);
    return ScrollHelperGetIndexCollating(&s->window, key);
}

void Skipto(ScrollerObject_t* scroller, u32 position) {
    PermutedScrollerState* s = StateOf(scroller);
    Refresh(s);
    const char* text = ScrollHelperSkipto(&s->window, position);
    if (!text)
        return;
    char word[SCROLL_TEXT_SIZE];
    ThesCopy(word, sizeof word, text);
    s->pm->Lookup(s->pm, word);
}

u32 GetKeys(ScrollerObject_t* scroller, Array_t* array) {
    return ScrollHelperGetKeys(&StateOf(scroller)->window, array);
}

i32 SetRange(ScrollerObject_t* scroller, u32 range) {
    PermutedScrollerState* s = StateOf(scroller);
    // The choice of level and samples depends on the range, so the rebuild waits for the next use.
    s->stale = 1;
    return static_cast<i32>(ScrollHelperSetRange(&s->window, range));
}

constexpr ScrollerObject_t kScroller = {
    Activate, DeActivate, ScrollerFreeState, Count, GetIndexCollating, Skipto, GetKeys,
    SetRange, nullptr,    nullptr,           0,
};

}  // namespace

PermutedObject_t* PermutedScrollerPtrCreate(ScrollerObject_t* scroller, PermutedObject_t* pm) {
    *scroller = kScroller;
    scroller->stateHandle =
        mmAlloc(sizeof(PermutedScrollerState), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    PermutedScrollerState* s = StateOf(scroller);  // zero-filled
    // The first use then fills the window.
    s->stale = 1;
    s->pm = pm;
    return pm;
}
