// Helpers of the benchmark programs (see bench.h).
#include "bench/support/bench.h"

#include <cstring>

namespace bench {

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    // The vector is the function's own copy, so sorting it leaves the caller's order alone.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: 1, 2, 4, 10 gives (2 + 4) / 2 = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Fixed(double value, int decimals) {
    if (value < 0) {
        return "—";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void Table::Print(std::FILE* out) const {
    auto line = [out](const std::vector<std::string>& cells) {
        std::fputs("|", out);
        for (const std::string& c : cells) {
            std::fprintf(out, " %s |", c.c_str());
        }
        std::fputs("\n", out);
    };
    line(header_);
    std::fputs("|", out);
    for (size_t i = 0; i < header_.size(); ++i) {
        // The colon right-aligns the columns after the first, which suits figures.
        std::fputs(i == 0 ? "---|" : "---:|", out);
    }
    std::fputs("\n", out);
    for (const auto& row : rows_) {
        line(row);
    }
}

std::string Option(int argc, char** argv, const std::string& name, const std::string& fallback) {
    // With the equals sign in the prefix, "--runs=5" cannot match an option named "run". The first
    // match wins, and "--runs=" gives an empty string, not the fallback.
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            return argv[i] + prefix.size();
        }
    }
    return fallback;
}

}  // namespace bench
