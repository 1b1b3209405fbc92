/*
 * Works out button states, a countdown and a typed number from plain values, without touching a
 * window or keeping anything between calls. The three button functions return pairs of button and
 * state; a button missing from a list is one the function says nothing about. The other two use -1
 * when there is no value to show or accept.
 */
#include "app/logic/screens.h"

#include "core/runtime/collate.h"

uiEnableList BarOnSessionSet(const uiSessionFlags& s) {
    return {{kBarPrint, false},
            {kBarDownload, false},
            {kBarTerm, s.hasThesaurus},
            {kBarToc, s.hasToc},
            {kBarIndex, !s.noIndex}};
}

uiEnableList BarOnScreenActivated(int kind, bool exchange, const uiSessionFlags& s) {
    uiEnableList list{{kBarOpen, exchange}};
    switch (kind) {
        case kBarOfSearch:
        case kBarOfIndex:
            list.push_back({kBarToc, s.hasToc});
            list.push_back({kBarTerm, s.hasThesaurus});
            break;
        case kBarOfToc:
            list.push_back({kBarToc, true});
            list.push_back({kBarTerm, s.hasThesaurus});
            // With an index the button is left out of the list rather than switched on.
            if (s.noIndex)
                list.push_back({kBarIndex, false});
            break;
        case kBarOfTerm:
            list.push_back({kBarTerm, true});
            list.push_back({kBarToc, s.hasToc});
            if (s.noIndex)
                list.push_back({kBarIndex, false});
            break;
        default:
            break;
    }
    return list;
}

uiEnableList BarOnOutput(bool something, int permissions) {
    return {{kBarDownload, something && (permissions & 8) != 0},
            {kBarPrint, something && (permissions & 2) != 0}};
}

int CountdownLeft(u32 startTick, u32 nowTick) {
    u32 elapsed = (nowTick - startTick) / 1000;  // unsigned: survives the wrap
    // Whole seconds count: 120999 ms give 120 and the answer 0, 121000 ms give 121 and the answer
    // -1.
    return elapsed <= static_cast<u32>(kCountdownSeconds)
               ? kCountdownSeconds - static_cast<int>(elapsed)
               : -1;
}

long NumberEditValue(const std::string& text, long minimum, long maximum) {
    std::size_t i = 0;
    while (i < text.size() && CharIsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // Once value reaches 100000000000 further digits are read but dropped, so it cannot overflow
    // before the range test.
    for (; i < text.size() && CharIsDigit(text[i]); ++i)
        if (value < 100000000000LL)
            value = value * 10 + (text[i] - '0');
    if (negative)
        value = -value;
    return value >= minimum && value <= maximum ? static_cast<long>(value) : -1;
}
