/*
 * Converts between a sort string and a sort choice; a string made from a choice parses back to the
 * same choice.
 */
#include "app/logic/sortstring.h"

#include <cstring>

uiSortChoice ParseSortString(const char* text) {
    uiSortChoice choice;
    if (!text || !*text)
        return choice;
    const char* comma = std::strrchr(text, ',');
    if (!comma) {
        choice.direction = uiSortDirection::kAscending;
        choice.fields = text;
        return choice;
    }
    // "AU,PY,a" splits at its last comma into "AU,PY" and ascending; with nothing after that
    // comma, the terminator reads as descending.
    choice.direction = comma[1] == 'a' ? uiSortDirection::kAscending : uiSortDirection::kDescending;
    choice.fields.assign(text, comma);
    return choice;
}

std::optional<std::string> MakeSortString(const uiSortChoice& choice) {
    if (choice.direction == uiSortDirection::kNone || choice.fields.empty())
        return std::nullopt;
    return choice.fields + (choice.direction == uiSortDirection::kAscending ? ",a" : ",d");
}
