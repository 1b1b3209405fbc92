/*
 * Keeps a growable array of number ranges, both ends included, in the order they were added.
 * Ranges are neither sorted nor merged, so a number covered by two of them counts twice in Sum and
 * turns up twice in GetEntry. Growth goes through Reserve, which answers 0 on a failed allocation
 * and leaves the old array in place.
 */
#include "outside/prim/prrange.h"

#include <cstring>

prMultipleRange::prMultipleRange(unsigned long low, unsigned long high) {
    Add(low, high);
}

prMultipleRange::prMultipleRange(const prMultipleRange& other) {
    *this = other;
}

prMultipleRange& prMultipleRange::operator=(const prMultipleRange& other) {
    if (this == &other)
        return *this;
    Clear();
    // If Reserve fails here, the target is left empty rather than with its old ranges.
    if (other.count_ && Reserve(other.count_)) {
        std::memcpy(ranges_, other.ranges_, other.count_ * sizeof(Range));
        count_ = other.count_;
    }
    return *this;
}

prMultipleRange::~prMultipleRange() {
    prFree(ranges_);
}

int prMultipleRange::Reserve(unsigned count) {
    if (count <= capacity_)
        return 1;
    unsigned capacity = capacity_ ? capacity_ * 2 : 4;
    if (capacity < count)
        capacity = count;
    auto* grown = static_cast<Range*>(prAlloc(capacity * sizeof(Range)));
    if (!grown)
        return 0;
    if (count_)
        std::memcpy(grown, ranges_, count_ * sizeof(Range));
    prFree(ranges_);
    ranges_ = grown;
    capacity_ = capacity;
    return 1;
}

int prMultipleRange::Add(unsigned long low, unsigned long high) {
    if (!Reserve(count_ + 1))
        return 0;
    // Ends given in reverse are swapped: Add(9, 5) stores 5 to 9, so widths taken as high - low +
    // 1 come out right.
    if (low > high) {
        unsigned long t = low;
        low = high;
        high = t;
    }
    ranges_[count_++] = {low, high};
    return 1;
}

void prMultipleRange::Clear() {
    count_ = 0;
}

void prMultipleRange::GetRange(unsigned i, unsigned long& low, unsigned long& high) const {
    if (i >= count_) {
        low = high = 0;
        return;
    }
    low = ranges_[i].low;
    high = ranges_[i].high;
}

unsigned long prMultipleRange::Sum() const {
    unsigned long sum = 0;
    for (unsigned i = 0; i < count_; ++i)
        sum += ranges_[i].high - ranges_[i].low + 1;
    return sum;
}

// Counts n from 0 through the ranges in turn: with 3-5 and 10-12, n = 4 passes the first width of
// 3, becomes 1 and gives 11.
unsigned long prMultipleRange::GetEntry(unsigned long n) const {
    for (unsigned i = 0; i < count_; ++i) {
        unsigned long width = ranges_[i].high - ranges_[i].low + 1;
        if (n < width)
            return ranges_[i].low + n;
        n -= width;
    }
    return kNone;
}

// A negative delta works through unsigned wraparound: 10 plus the converted -3 is 7.
void prMultipleRange::IncAll(long delta) {
    for (unsigned i = 0; i < count_; ++i) {
        ranges_[i].low += static_cast<unsigned long>(delta);
        ranges_[i].high += static_cast<unsigned long>(delta);
    }
}

int prMultipleRange::Contains(unsigned long number) const {
    for (unsigned i = 0; i < count_; ++i) {
        if (number >= ranges_[i].low && number <= ranges_[i].high)
            return 1;
    }
    return 0;
}
