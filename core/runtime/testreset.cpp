// The list of registered test resets (testreset.h).
#include "core/runtime/testreset.h"

#include <algorithm>
#include <vector>

namespace {

struct Entry {
    int stage;
    unsigned order;  // registration order, for a stable sort
    TestResetFn reset;
    const char* name;
};

// Built on first use: registrations run during static initialisation, in an
// order between translation units that nothing fixes.
std::vector<Entry>& Resets() {
    static std::vector<Entry> resets;
    return resets;
}

}  // namespace

bool RegisterTestReset(int stage, TestResetFn reset, const char* name) {
    std::vector<Entry>& list = Resets();
    list.push_back({stage, static_cast<unsigned>(list.size()), reset, name});
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return a.stage != b.stage ? a.stage > b.stage : a.order < b.order;
    });
    return true;
}

void ResetProcessStateForTests() {
    for (const Entry& e : Resets())
        e.reset();
}

unsigned TestResetCount() {
    return static_cast<unsigned>(Resets().size());
}
