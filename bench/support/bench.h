// Helpers of the benchmark programs: one core, a clock, medians of repeated
// runs, and the Markdown table they print.
//
// A benchmark measures warm: it runs each measurement once to warm the
// caches, then `runs` times, and reports the median, so that one noisy run
// moves nothing. Programs pin themselves to one core first and count the
// CPU time their thread gets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Keeps the process on the core it runs on (best effort: a refusal is
// reported on stderr and the run goes on).
void PinToOneCore();

// Nanoseconds of the CPU time this thread has had (where the OS counts it
// finely; elsewhere of a monotonic clock): time other processes take from
// the core is not counted.
uint64_t NowNs();

// The median of the values (0 for none).
double Median(std::vector<double> values);

// Runs measure() once to warm up, then `runs` times; answers the median of
// what it answered (a time per unit, say).
template <class Measure>
double MedianOf(int runs, Measure&& measure) {
    measure();
    std::vector<double> values;
    for (int i = 0; i < runs; ++i) {
        values.push_back(measure());
    }
    return Median(values);
}

// Keeps a value from being optimised away.
template <class T>
inline void Keep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// The same for a scalar, passed in a register. An accumulator handed to
// Keep has its address taken, so it lives in memory for its whole loop, and
// every byte-wide store in the loop (which may alias it) makes the loop add
// to memory: a store-to-load round trip per step that the code measured
// never pays.
template <class T>
inline void KeepValue(T value) {
    asm volatile("" : : "r"(value));
}

// A number with the given decimals; "—" for a negative value (not measured).
std::string Fixed(double value, int decimals);

// A Markdown table: a header row, then rows of the same width.
class Table {
  public:
    explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
    void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void Print(std::FILE* out) const;

  private:
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

// The value of "--name=value" among the arguments, or the fallback.
std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback);

}  // namespace bench
