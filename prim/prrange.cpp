/*
 * Holds a set of numbers as an array of inclusive low and high pairs and converts it from and to
 * list text. Add appends pairs as they come, while Insert parses text, merges the result with the
 * held pairs and writes back one sorted array. Both get their room from Reserve. The counting and
 * lookup methods walk the pairs in array order, so that order decides which number GetEntry finds.
 */
#include "prim/prrange.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

prMultipleRange::prMultipleRange(unsigned long low, unsigned long high) {
    Add(low, high);
}

prMultipleRange::prMultipleRange(const prMultipleRange& other) {
    *this = other;
}

prMultipleRange& prMultipleRange::operator=(const prMultipleRange& other) {
    if (this == &other)
        return *this;
    // The old ranges go before memory is asked for, so a refused Reserve leaves this set empty.
    Clear();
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
    // Doubling keeps repeated Add calls cheap: 4 records, then 8, then 16. A larger request, such
    // as 20 when 8 are held, is met exactly.
    unsigned capacity = capacity_ ? capacity_ * 2 : 4;
    if (capacity < count)
        capacity = count;
    auto* grown = static_cast<Range*>(prAlloc(capacity * sizeof(Range)));
    if (!grown)
        return 0;
    if (count_)
        std::memcpy(grown, ranges_, count_ * sizeof(Range));
    // The old array goes only after the new one is filled, so a refused allocation leaves the
    // ranges as they were.
    prFree(ranges_);
    ranges_ = grown;
    capacity_ = capacity;
    return 1;
}

int prMultipleRange::Add(unsigned long low, unsigned long high) {
    if (!Reserve(count_ + 1))
        return 0;
    if (low > high) {
        unsigned long t = low;
        low = high;
        high = t;
    }
    ranges_[count_++] = {low, high};
    return 1;
}

void prMultipleRange::Clear() {
    // The array and its capacity are kept for the next Add.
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

unsigned long prMultipleRange::GetEntry(unsigned long n) const {
    for (unsigned i = 0; i < count_; ++i) {
        // Both bounds count, hence the 1. For (1, 3) and (7, 7), entry 3 passes the first width of
        // 3, becomes 0 and gives 7.
        unsigned long width = ranges_[i].high - ranges_[i].low + 1;
        if (n < width)
            return ranges_[i].low + n;
        n -= width;
    }
    return kNone;
}

void prMultipleRange::IncAll(long delta) {
    for (unsigned i = 0; i < count_; ++i) {
        // A negative delta works through unsigned wrap-around: 5 plus the converted -1 is 4. No
        // bound may be smaller than the amount taken off, or it wraps to a huge number.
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

// ---- list text ----------------------------------------------------------------

prString prMultipleRange::GetString() const {
    std::string text;
    for (unsigned i = 0; i < count_; ++i) {
        if (i)
            text += ',';
        text += std::to_string(ranges_[i].low);
        if (ranges_[i].high != ranges_[i].low)
            text += '-' + std::to_string(ranges_[i].high);
    }
    return prString(text.c_str());
}

namespace {

// The longest number read: more digits are an error, never a wrapped value.
constexpr std::size_t kMostDigits = 9;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

// Parsing fills only local vectors; the held ranges are touched after the last step that can fail.
// Null text is read as empty text.
int prMultipleRange::Insert(const char* text, unsigned long low, unsigned long high) {
    struct Bad {
        std::size_t position, length;
    };
    const std::string in = text ? text : "";
    std::vector<Range> read;
    std::size_t at = 0;
    // A number at the place; false (with the bad part) when there is none or
    // it is too long.
    auto number = [&](unsigned long& out, Bad& bad) {
        const std::size_t start = at;
        while (at < in.size() && IsDigit(in[at]))
            ++at;
        if (at == start || at - start > kMostDigits) {
            // The bad part is one character when something else stands where a digit should, and
            // empty at the end of the text: "4-x" gives 2 and 1, "4-" gives 2 and 0.
            bad = {start, at == start ? (start < in.size() ? 1u : 0u) : at - start};
            return false;
        }
        // Nine digits reach at most 999999999, which fits a 32-bit unsigned long, so stoul cannot
        // throw here.
        out = std::stoul(in.substr(start, at - start));
        return true;
    };
    auto fail = [&](const Bad& bad) {
        error_position_ = static_cast<unsigned>(bad.position);
        error_length_ = static_cast<unsigned>(bad.length);
        return 0;
    };
    auto skipBlanks = [&] {
        while (at < in.size() && IsBlank(in[at]))
            ++at;
    };
    for (;;) {
        // Runs of separators are skipped together, so "1,,2" and a trailing comma are accepted.
        while (at < in.size() && (IsBlank(in[at]) || in[at] == ','))
            ++at;
        if (at == in.size())
            break;
        const std::size_t start = at;
        Bad bad{};
        unsigned long first = 0, last = 0;
        if (!number(first, bad))
            return fail(bad);
        last = first;
        std::size_t end = at;
        skipBlanks();
        if (at < in.size() && in[at] == '-') {
            ++at;
            skipBlanks();
            if (!number(last, bad))
                return fail(bad);
            end = at;
        } else {
            // Going back to just after the number leaves the blank as a separator; otherwise "7 9"
            // would fail at the 9 below.
            at = end;
        }
        // The whole item is marked: in "3,9-4" the error is at 2 with length 3.
        if (first < low || first > high || last < low || last > high || last < first)
            return fail({start, end - start});
        // Catches what directly follows a complete item, such as the "a" in "12a" or the second
        // "-" in "1-3-5".
        if (at < in.size() && !IsBlank(in[at]) && in[at] != ',')
            return fail({at, 1});
        read.push_back({first, last});
    }

    // The ranges held and those read, ascending and joined.
    read.insert(read.end(), ranges_, ranges_ + count_);
    std::sort(read.begin(), read.end(),
              [](const Range& a, const Range& b) { return a.low < b.low; });
    std::vector<Range> joined;
    for (const Range& r : read) {
        // The 1 joins adjacent ranges: (1, 3) and (4, 6) become (1, 6). The larger high is kept
        // because a range may lie inside the one before it, as (2, 3) does in (1, 9).
        if (!joined.empty() && r.low <= joined.back().high + 1)
            joined.back().high = std::max(joined.back().high, r.high);
        else
            joined.push_back(r);
    }
    // Short memory leaves 0 and 0 as the error's place, the same as a success, so only the answer
    // tells them apart.
    if (!Reserve(static_cast<unsigned>(joined.size())))
        return fail({0, 0});
    if (!joined.empty())
        std::memcpy(ranges_, joined.data(), joined.size() * sizeof(Range));
    count_ = static_cast<unsigned>(joined.size());
    error_position_ = error_length_ = 0;
    return 1;
}

void prMultipleRange::GetErrorInfo(unsigned& position, unsigned& length) const {
    position = error_position_;
    length = error_length_;
}
