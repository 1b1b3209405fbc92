// Sets of numbers kept as ranges: "1-3, 7, 10-12" is the ranges (1, 3),
// (7, 7) and (10, 12). Ranges keep the order in which they were added (the
// callers give them ascending), and the numbers of the set are read in that
// order: GetEntry(0) is the low end of the first range.
//
// The list text the user types ("1-3,7, 10 - 12") is read by Insert and
// written by GetString.
//
// Range records come from the primitives allocator; an Add that cannot have
// memory answers 0 and changes nothing.
#pragma once

#include "prim/pralloc.h"
#include "prim/prstring.h"

class prMultipleRange {
  public:
    PR_ALLOCATED

    // Answer of GetEntry past the last number.
    static constexpr unsigned long kNone = 0xFFFFFFFFul;

    prMultipleRange() = default;
    // One range; low and high are swapped when given the wrong way round.
    prMultipleRange(unsigned long low, unsigned long high);
    prMultipleRange(const prMultipleRange& other);
    prMultipleRange& operator=(const prMultipleRange& other);
    virtual ~prMultipleRange();

    // Appends a range (low and high swapped when given the wrong way
    // round). 1, or 0 when memory is short.
    int Add(unsigned long low, unsigned long high);
    void Clear();

    // Number of ranges, and range i (0 and 0 past the last).
    unsigned Count() const { return count_; }
    void GetRange(unsigned i, unsigned long& low, unsigned long& high) const;

    // How many numbers the ranges hold (a number in two ranges counts
    // twice).
    unsigned long Sum() const;
    // The n-th number (from 0) in range order; kNone past the last.
    unsigned long GetEntry(unsigned long n) const;

    // Adds delta to every bound (used to move between 0-based and 1-based
    // numbering).
    void IncAll(long delta);

    // 1 when the number lies in one of the ranges.
    int Contains(unsigned long number) const;

    // The ranges as list text in their order: "1-3,7,10-12" ("" when
    // empty).
    prString GetString() const;
    // Reads list text: numbers and from-to ranges ("4-9") separated by
    // commas or blanks, blanks allowed around the "-". Every number must
    // lie between low and high (high -1: no upper bound). The ranges read
    // join those held, all put in ascending order with overlapping and
    // adjacent ones made one. 1 on success (an empty text adds nothing); 0
    // on a syntax error, a number out of bounds, a range given high to low
    // or short memory, the ranges unchanged and the error's place kept for
    // GetErrorInfo.
    int Insert(const char* text, unsigned long low, unsigned long high);
    // The place of the last failed Insert's error in its text: the offset
    // and the length of the bad part (0 and 0 after a success).
    void GetErrorInfo(unsigned& position, unsigned& length) const;

  private:
    struct Range {
        unsigned long low;
        unsigned long high;
    };
    int Reserve(unsigned count);

    Range* ranges_ = nullptr;
    unsigned count_ = 0;
    unsigned capacity_ = 0;
    unsigned error_position_ = 0;
    unsigned error_length_ = 0;
};
