/*
 * Keeps typed objects in a core dynamic array by pairing the array's raw slots with a count of the
 * slots that hold a built item. Slot finds an item's address, the typed array's CopyItem and
 * DeleteItem build and end it, and moves inside the array are plain byte moves. Those two are
 * virtual and out of reach while the base is constructed or destroyed, so the typed classes copy
 * their items in their own copy constructors and empty themselves in their own destructors.
 */
#include "wrap/corearray.h"

#include <new>

// ---- core_Array ---------------------------------------------------------------------

core_Array::core_Array(unsigned itemSize, unsigned flags) {
    ArrayPtrCreate(&array_, itemSize, nullptr, flags);
}

core_Array::core_Array(const core_Array& source) {
    ArrayPtrCreate(&array_, source.array_.elemSize, nullptr, source.array_.flags);
}

core_Array::~core_Array() {
    ArrayDestroy(&array_, 0);
}

void core_Array::AssignFrom(const core_Array& source) {
    if (this == &source)
        return;
    DeleteAll();
    u32 size = source.array_.elemSize;
    u32 flags = source.array_.flags;
    ArrayDestroy(&array_, 0);
    ArrayPtrCreate(&array_, size, nullptr, flags);
    count_ = 0;
    DeleteAndCopy(source);
}

// Items of a single-block array lie one after the other in the block, so
// while the array is active they are addressed directly; a paged array
// shows one window at a time and goes through the core.
void* core_Array::Slot(unsigned index) {
    // The direct path needs a window and an index below end; other slots go through ArrayOf, whose
    // answer can be null.
    if (array_.kind != 0 && array_.window && index < array_.end)
        return array_.window + static_cast<std::size_t>(index) * array_.elemSize;
    return ArrayOf(&array_, index, nullptr);
}

const void* core_Array::Slot(unsigned index) const {
    if (array_.kind != 0 && array_.window && index < array_.end)
        return array_.window + static_cast<std::size_t>(index) * array_.elemSize;
    return ArrayOfConst(&array_, index, nullptr);
}

void* core_Array::Of(unsigned index) {
    // Builds each missing item in turn, so no gap is left: with count_ 2, Of(4) builds items 2, 3
    // and 4 and leaves count_ 5. The count rises only after an item is built, so a failure part
    // way keeps the items made so far.
    while (count_ <= index) {
        void* slot = Slot(count_);
        if (!slot)
            return nullptr;
        CopyItem(slot, nullptr);
        ++count_;
    }
    return Slot(index);
}

const void* core_Array::Of(unsigned index) const {
    if (index >= count_)
        return nullptr;
    return Slot(index);
}

void core_Array::DestroyItems(unsigned from) {
    if (from >= count_)
        return;
    Activate();
    while (count_ > from) {
        // Lowered first, so the slot is already outside the count when DeleteItem runs. With
        // count_ 5 and from 3, item 4 goes, then item 3.
        --count_;
        if (void* slot = Slot(count_))
            DeleteItem(slot);
    }
    DeActivate();
}

void core_Array::SetCount(unsigned n) {
    if (n > count_) {
        Activate();
        // n is above count_ here, so it is at least 1 and n - 1 cannot wrap.
        Of(n - 1);
        DeActivate();
    } else {
        DestroyItems(n);
    }
}

void core_Array::DeleteAll() {
    DestroyItems(0);
}

void core_Array::Delete(unsigned start, unsigned n) {
    if (start >= count_ || n == 0)
        return;
    // Compared this way round because start + n could wrap. With count_ 10, start 7 and n 5, n
    // becomes 3.
    if (n > count_ - start)
        n = count_ - start;
    Activate();
    for (unsigned i = start; i < start + n; ++i) {
        if (void* slot = Slot(i))
            DeleteItem(slot);
    }
    // The items behind the hole close it. With count_ 10, start 2 and n 3, five items move from
    // slot 5 to slot 2 and count_ ends at 7.
    unsigned behind = count_ - start - n;
    if (behind)
        ArrayMove(&array_, start, start + n, behind);
    count_ -= n;
    DeActivate();
}

void core_Array::Insert(unsigned start, unsigned n) {
    if (n == 0)
        return;
    Activate();
    if (start < count_) {
        // With count_ 5, start 2 and n 3, items 2 to 4 move to slots 5 to 7, slots 2 to 4 get
        // default items and count_ becomes 8.
        ArrayMove(&array_, start + n, start, count_ - start);
        // The opened slots hold stale bytes of the moved items: build over
        // them without destroying anything.
        for (unsigned i = start; i < start + n; ++i) {
            void* slot = Slot(i);
            if (slot)
                CopyItem(slot, nullptr);
        }
        count_ += n;
    } else {
        // Nothing has to move, and Of also fills the gap before start: with count_ 2, start 4 and
        // n 2 it builds items 2 to 5.
        Of(start + n - 1);
    }
    DeActivate();
}

void core_Array::Move(unsigned to, unsigned from, unsigned n) {
    if (n == 0)
        return;
    ArrayMove(&array_, to, from, n);
    if (to + n > count_)
        count_ = to + n;
}

void core_Array::PutItem(unsigned index, const void* item) {
    if (index == 0xFFFFFFFFu)
        index = count_;
    Activate();
    // Items below index are built first, because the count promises a live item in each slot under
    // it. Slot index itself stays raw: the caller's bytes become the item, without CopyItem.
    if (index > 0)
        Of(index - 1);
    if (Slot(index)) {  // makes the slot exist
        ArrayPut(&array_, index, item);
        if (index >= count_)
            count_ = index + 1;
    }
    DeActivate();
}

void core_Array::GetItem(unsigned index, void* item) const {
    ArrayGet(&array_, index, item);
}

void core_Array::DeleteAndCopy(const core_Array& source) {
    if (this == &source)
        return;
    Activate();
    ArrayActivate(&source.array_);
    DeleteAll();
    for (unsigned i = 0; i < source.count_; ++i) {
        void* slot = Slot(i);
        if (!slot)
            break;
        CopyItem(slot, source.Slot(i));
        // Raised item by item, so when a slot cannot be had the array holds a valid shorter copy.
        count_ = i + 1;
    }
    ArrayDeActivate(&source.array_);
    DeActivate();
}

void core_Array::Sort(ArrayCompareFn compare) {
    ArrayQsort(&array_, count_, compare);
}

void core_Array::DeDupe(ArrayCompareFn compare) {
    Activate();
    // Only neighbours are compared, so equal items must already stand together, as after Sort with
    // the same compare. On a match i stays, because the next item has moved into slot i: for a, a,
    // a, b two items are deleted at i = 1 and a, b remain.
    unsigned i = 1;
    while (i < count_) {
        void* previous = Slot(i - 1);
        void* current = Slot(i);
        if (previous && current && compare(previous, current) == 0) {
            DeleteItem(current);
            if (count_ - i - 1)
                ArrayMove(&array_, i, i + 1, count_ - i - 1);
            --count_;
        } else {
            ++i;
        }
    }
    DeActivate();
}

unsigned core_Array::LSearch(const void* key, ArrayCompareFn compare, unsigned* position,
                             unsigned start, unsigned n) {
    if (n == 0)
        n = start < count_ ? count_ - start : 0;
    int found = 0;
    unsigned at = ArraySearch(&array_, key, start, n, compare, &found);
    if (position)
        *position = at;
    return found ? at : kNotFound;
}

unsigned core_Array::BSearch(const void* key, ArrayCompareFn compare, unsigned* position,
                             unsigned start, unsigned n) {
    // A binary search relies on the items standing in the order that compare gives, so the array
    // has to be sorted with a matching function first.
    if (n == 0)
        n = start < count_ ? count_ - start : 0;
    int found = 0;
    unsigned at = ArrayBsearch(&array_, key, start, n, compare, &found);
    if (position)
        *position = at;
    return found ? at : kNotFound;
}

// ---- prStringArray ----------------------------------------------------------------------

prStringArray::prStringArray(unsigned flags) : core_Array(sizeof(prString), flags) {}

prStringArray::prStringArray(const prStringArray& source) : core_Array(source) {
    DeleteAndCopy(source);
}

prStringArray& prStringArray::operator=(const prStringArray& source) {
    AssignFrom(source);
    return *this;
}

prStringArray::~prStringArray() {
    DeleteAll();
}

void prStringArray::DeleteItem(void* item) {
    auto* text = static_cast<prString*>(item);
    text->DestroyBuffer();
    text->~prString();
}

void prStringArray::CopyItem(void* destination, const void* source) {
    if (source) {
        // The destination is raw storage: nothing old is destroyed here, so a live item in the
        // slot must be deleted first.
        new (destination) prString(*static_cast<const prString*>(source));
    } else {
        new (destination) prString();
    }
}

const prString& prStringArray::operator[](unsigned i) const {
    const void* slot = Of(i);
    return slot ? *static_cast<const prString*>(slot) : prNullString;
}

prString* prStringArray::At(unsigned i) {
    return static_cast<prString*>(Of(i));
}

unsigned prStringArray::Add(const prString& text) {
    prString copy(text);  // text may be an item that the growth moves
    unsigned index = GetCount();
    prString* slot = At(index);
    if (!slot)
        return kNotFound;
    *slot = copy;
    return index;
}

int prStringArray::Order(const void* a, const void* b) {
    return static_cast<const prString*>(a)->Compare(*static_cast<const prString*>(b), 1);
}

// ---- core_StringArrayArray -------------------------------------------------------------

core_StringArrayArray::core_StringArrayArray(unsigned flags)
    : core_Array(sizeof(prStringArray), flags) {}

core_StringArrayArray::core_StringArrayArray(const core_StringArrayArray& source)
    : core_Array(source) {
    DeleteAndCopy(source);
}

core_StringArrayArray& core_StringArrayArray::operator=(const core_StringArrayArray& source) {
    AssignFrom(source);
    return *this;
}

core_StringArrayArray::~core_StringArrayArray() {
    DeleteAll();
}

void core_StringArrayArray::DeleteItem(void* item) {
    // Empties the array, then destroys its core array.
    static_cast<prStringArray*>(item)->~prStringArray();
}

void core_StringArrayArray::CopyItem(void* destination, const void* source) {
    if (source) {
        const auto* from = static_cast<const prStringArray*>(source);
        auto* made = new (destination) prStringArray(from->GetFlags());
        // Copies the strings one by one into the new inner array, so the two inner arrays share no
        // slots.
        made->DeleteAndCopy(*from);
    } else {
        new (destination) prStringArray(kDefaultFlags);
    }
}

const prStringArray* core_StringArrayArray::operator[](unsigned i) const {
    return static_cast<const prStringArray*>(Of(i));
}

prStringArray* core_StringArrayArray::At(unsigned i) {
    return static_cast<prStringArray*>(Of(i));
}
