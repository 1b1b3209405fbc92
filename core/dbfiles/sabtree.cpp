// The string-array B-tree view (see sabtree.h).
#include "core/dbfiles/sabtree.h"

#include <cstring>
#include <string>

#include "core/runtime/handle.h"

namespace {

// Presents a sorted string array, with an optional parallel array of values, through the B-tree
// operation table. Lookup places a cursor by binary search, and the stepping operations move it
// and fill the caller's entry from the arrays. A lookup with a prefix confines the cursor to the
// keys of that group until another lookup or a new outermost activation. The state is reachable
// only while the view is active, so outside an activation the lookups and steps find nothing.
constexpr u32 kRecordCategory = 1;
constexpr u32 kPrivateCategory = 13;

struct ViewState {
    // The key count taken at creation; it bounds the searches and steps and is not refreshed.
    u32 total;
    // The cursor's position in the whole array, also while a prefix is set. After a miss without a
    // prefix it stays where the search ended.
    u32 current;
    // Must be sorted in the order of SArrayBcompare, or the binary search misses keys.
    SArray_t keys;
    u32 hasValues;
    SArray_t values;
    // Empty means that the view covers the whole array.
    char prefix[SABTREE_PREFIX_MAX + 1];
    u32 prefixCount;  // keys of the prefix's group
    // With a group open, current - run is the group's first key. Without a prefix the steps still
    // change it, but nothing reads it.
    u32 run;          // position of the current key in the group
};

ViewState* State(StndBtreeObject_t* bt) {
    return static_cast<ViewState*>(bt->privatePtr);
}

bool HasPrefix(const ViewState* s) {
    return s->prefix[0] != '\0';
}

// Always answers 0, so that callers can empty the entry and report "not found" in one statement.
int Clear(BtreeEntry_t* entry) {
    if (entry) {
        entry->key = nullptr;
        entry->keyLength = 0;
        entry->value = nullptr;
        entry->valueLength = 0;
        entry->compare = nullptr;
    }
    return 0;
}

// Fills the entry view for key i; the comparison form stays the caller's.
int Fill(ViewState* s, u32 i, BtreeEntry_t* entry) {
    // Without an entry the caller wants just the cursor moved, which counts as success.
    if (!entry) {
        return 1;
    }
    const char* key = SArrayLock(&s->keys, i);
    if (!key) {
        key = "";
    }
    // Inside a group the caller sees keys without their prefix: "GENE.@TP53" is handed out as
    // "TP53".
    if (HasPrefix(s) && s->prefixCount != 0) {
        const char* mark = std::strstr(key, ".@");
        if (mark) {
            key = mark + 2;
        }
    }
    // The entry borrows the pointers that SArrayLock returned; no text is copied here. The lengths
    // leave out the terminator.
    entry->key = key;
    entry->keyLength = static_cast<u32>(std::strlen(key));
    const char* value = s->hasValues ? SArrayLock(&s->values, i) : nullptr;
    entry->value = reinterpret_cast<const u8*>(value);
    entry->valueLength = value ? static_cast<u32>(std::strlen(value)) : 0;
    return 1;
}

void Activate(StndBtreeObject_t* bt) {
    if (CoreFirstActivation(&bt->activations)) {
        bt->privatePtr = mmLock(bt->privateHandle);
        ViewState* s = State(bt);
        SArrayActivate(&s->keys);
        if (s->hasValues) {
            SArrayActivate(&s->values);
        }
        // A new outermost activation drops the prefix but leaves the cursor where it was. Nested
        // activations change neither.
        s->prefix[0] = '\0';
        s->prefixCount = 0;
    }
}

void DeActivate(StndBtreeObject_t* bt) {
    // An unmatched call is ignored, so the activation count is not taken below zero.
    if (bt->activations == 0) {
        return;
    }
    if (CoreLastDeactivation(&bt->activations)) {
        ViewState* s = State(bt);
        SArrayDeActivate(&s->keys);
        if (s->hasValues) {
            SArrayDeActivate(&s->values);
        }
        bt->privatePtr = nullptr;
    }
}

void Destroy(StndBtreeObject_t* bt) {
    // The state is taken from the handle because the private pointer is null outside an
    // activation. Open activations are unwound before the arrays are destroyed. The view's own
    // handle is left to its owner.
    auto* s = static_cast<ViewState*>(bt->privateHandle);
    if (!s) {
        return;
    }
    while (bt->activations > 0) {
        DeActivate(bt);
    }
    SArrayDestroy(&s->keys);
    if (s->hasValues) {
        SArrayDestroy(&s->values);
    }
    mmFree(s);
    bt->privateHandle = nullptr;
    bt->privatePtr = nullptr;
}

u32 Search(ViewState* s, const char* key, int* found) {
    return SArrayBsearch(&s->keys, key, 0, s->total, SArrayBcompare, found);
}

int Lookup(StndBtreeObject_t* bt, const char* key, u32, const char* prefix, BtreeEntry_t* entry) {
    ViewState* s = State(bt);
    if (!s || s->total == 0) {
        return Clear(entry);
    }
    if (!key) {
        key = "";
    }
    int found = 0;
    // Reset before the search so that a miss with a prefix leaves the group empty. Count then
    // answers 0 and every step fails until another lookup.
    s->prefixCount = 0;
    s->run = 0;
    if (prefix && prefix[0] != '\0') {
        // The group's keys all begin with the prefix and ".@"; a prefix that
        // is only the start of another prefix ("GEN" of "GENE.@X") is not
        // theirs.
        size_t length = 0;
        // A longer prefix is cut to the size of the buffer, and the search uses the cut form too.
        while (length < SABTREE_PREFIX_MAX && prefix[length] != '\0') {
            ++length;
        }
        std::string head(prefix, length);
        std::memcpy(s->prefix, head.data(), head.size());
        s->prefix[head.size()] = '\0';
        head += ".@";
        std::string composite = head + key;
        s->current = Search(s, composite.c_str(), &found);
        // An empty key asks for the start of the group. The bare head is normally no key itself,
        // so the position where the search stopped is accepted for now; the group check below
        // rejects it if no key there has the prefix.
        if (!found && key[0] == '\0' && s->current < s->total) {
            found = 1;
        }
        if (found) {
            int groupFound = 0;
            // Take the keys A, GENE.@BRCA, GENE.@TP53 and Z. Looking up TP53 with prefix GENE puts
            // current at 2 and first at 1, counts n = 2 and sets run to 1. The count walks the
            // whole group, so the cost of a lookup grows with the group's size.
            u32 first = Search(s, head.c_str(), &groupFound);
            u32 n = 0;
            for (u32 i = first; i < s->total; ++i) {
                const char* k = SArrayLock(&s->keys, i);
                if (!k || std::strncmp(k, head.c_str(), head.size()) != 0) {
                    break;
                }
                ++n;
            }
            s->prefixCount = n;
            if (n == 0 || s->current < first || s->current >= first + n) {
                s->prefixCount = 0;
                found = 0;
            } else {
                s->run = s->current - first;
            }
        }
    } else {
        s->prefix[0] = '\0';
        s->current = Search(s, key, &found);
    }
    return found ? Fill(s, s->current, entry) : Clear(entry);
}

int First(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    ViewState* s = State(bt);
    if (!s || s->total == 0 || (HasPrefix(s) && s->prefixCount == 0)) {
        return Clear(entry);
    }
    // Going back by run reaches the start of the group; without a prefix, current minus itself
    // gives 0.
    s->current -= HasPrefix(s) ? s->run : s->current;
    s->run = 0;
    return Fill(s, s->current, entry);
}

int Last(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    ViewState* s = State(bt);
    if (!s || s->total == 0 || (HasPrefix(s) && s->prefixCount == 0)) {
        return Clear(entry);
    }
    if (HasPrefix(s)) {
        // With current 1, run 0 and two keys in the group, this gives 1 - 0 + 2 - 1 = 2.
        s->current = s->current - s->run + s->prefixCount - 1;
        s->run = s->prefixCount - 1;
    } else {
        s->current = s->total - 1;
    }
    return Fill(s, s->current, entry);
}

int Next(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    ViewState* s = State(bt);
    // At the end the cursor does not move, so Curr still answers the last key after a failed step.
    if (!s || s->total == 0 || s->current + 1 >= s->total ||
        (HasPrefix(s) && s->run + 1 >= s->prefixCount)) {
        return Clear(entry);
    }
    ++s->current;
    ++s->run;
    return Fill(s, s->current, entry);
}

int Prev(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    ViewState* s = State(bt);
    // The group's first key stops the step even when other keys precede it in the array.
    if (!s || s->total == 0 || s->current == 0 || (HasPrefix(s) && s->run == 0)) {
        return Clear(entry);
    }
    --s->current;
    --s->run;
    return Fill(s, s->current, entry);
}

int Curr(StndBtreeObject_t* bt, BtreeEntry_t* entry) {
    ViewState* s = State(bt);
    // The cursor can lie past the last key after a failed search, which the first test catches
    // along with an empty array.
    if (!s || s->current >= s->total || (HasPrefix(s) && s->prefixCount == 0)) {
        return Clear(entry);
    }
    return Fill(s, s->current, entry);
}

u32 Count(StndBtreeObject_t* bt) {
    ViewState* s = State(bt);
    if (!s) {
        return 0;
    }
    return HasPrefix(s) ? s->prefixCount : s->total;
}

// The view keeps no level counts: like the empty B-tree, it answers -1.
i32 NoKeyCount(StndBtreeObject_t*, i32) {
    return -1;
}
i32 NoCollect(StndBtreeObject_t*, Array_t*, u32, i32) {
    return -1;
}

const StndBtreeObject_t kViewOps = {Activate,   DeActivate, Destroy, Lookup,  First,
                                    Last,       Next,       Prev,    Curr,    Count,
                                    NoKeyCount, NoCollect,  nullptr, nullptr, 0};

}  // namespace

// The view takes over the arrays: the structures are copied as they are and Destroy destroys them,
// so the caller must not destroy its own. Value i belongs to key i, and the two lengths are not
// compared. Without keys the view is empty.
mmHandle SArrayBtreeCreate(SArray_t* keys, SArray_t* values) {
    StndBtreeObject_t* bt = nullptr;
    mmHandle h = CoreHandleCreate(&bt, kViewOps, kRecordCategory);
    auto* s = static_cast<ViewState*>(
        mmAlloc(sizeof(ViewState), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0));
    if (keys) {
        s->keys = *keys;
    } else {
        SArrayPtrCreate(&s->keys);
    }
    if (values) {
        s->values = *values;
        s->hasValues = 1;
    }
    // The array is activated just long enough to be counted; the view itself starts inactive.
    SArrayActivate(&s->keys);
    s->total = SArrayGetSize(&s->keys);
    SArrayDeActivate(&s->keys);
    bt->privateHandle = s;
    return h;
}
