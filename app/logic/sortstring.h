// The sort string the records pane hands to its record set: the short
// names of the sort fields as the field list writes them (a comma list),
// then ",a" for ascending or ",d" for descending; no string means the
// unsorted order. The sort dialog reads one to preset its choices and
// makes one from them.
#pragma once

#include <optional>
#include <string>

enum class uiSortDirection { kNone, kAscending, kDescending };

struct uiSortChoice {
    uiSortDirection direction = uiSortDirection::kNone;
    std::string fields;  // the comma list of field names (empty with kNone)
};

// The choice a sort string stands for. The direction is the letter after
// the last comma ("a" ascending, anything else descending) and the fields
// are everything before it, so a string of several fields keeps them all.
// Null or empty: no sorting. A string without a comma is a field list in
// ascending order.
uiSortChoice ParseSortString(const char* text);

// The sort string of a choice; none for kNone or an empty field list.
std::optional<std::string> MakeSortString(const uiSortChoice& choice);
