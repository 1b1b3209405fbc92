/*
 * Keeps tab stops in ascending order and works out where tabs and lines end.
 */
#include "outside/text/tdruler.h"

#include <algorithm>

void tdRuler::AddTabStop(long position) {
    auto at = std::lower_bound(tabs_.begin(), tabs_.end(), position);
    if (at == tabs_.end() || *at != position)
        tabs_.insert(at, position);
}

void tdRuler::SetTabStops(const std::vector<long>& positions) {
    tabs_.clear();
    for (long p : positions)
        AddTabStop(p);
}

long tdRuler::NextTab(long x, long defaultWidth) const {
    for (long t : tabs_)
        if (t > x)
            return t;
    // Without a usable width x still moves on by one, and the division below never meets zero.
    if (defaultWidth <= 0)
        return x + 1;
    // With a width of 8, x = 8 gives (1 + 1) * 8 = 16.
    return (x / defaultWidth + 1) * defaultWidth;
}

long tdRuler::RightEdge(long available) const {
    if (right_mode_ == 0)
        return std::max(0L, available - right_width_);
    return std::min(available, right_width_);
}
