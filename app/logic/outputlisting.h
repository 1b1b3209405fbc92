// The search history listing written ahead of printed and downloaded
// records: a heading line of the three column names, then one line per
// history item (entry number, record count, statement), so the reader of
// the output knows which searches found the records.
#pragma once

#include <string>

#include "app/logic/messages.h"
#include "resources/output_res.h"

class uiHistoryItem;

constexpr int kMsgListingNumber = IDS_OUTPUT_LISTING_NUMBER;
constexpr int kMsgListingRecords = IDS_OUTPUT_LISTING_RECORDS;
constexpr int kMsgListingStatement = IDS_OUTPUT_LISTING_STATEMENT;
constexpr int kMsgListingNotRun =
    IDS_OUTPUT_LISTING_NOT_RUN;  // in place of the count of a search that did not run

// The column names and widths: the number column at least 3 characters
// wide, the records column at least 7, each widened by a longer name.
struct uiListingColumns {
    std::string number, records, statement, notRun;
    int numberWidth = 3, recordsWidth = 7;
};
uiListingColumns MakeListingColumns(uiMessageSink& texts);

// " No.    Records    Statement\n" as the columns make it.
std::string ListingHeading(const uiListingColumns& columns);
// The text before the statement column (blanks of the heading's width):
// wrapped statements continue under the statement column.
std::string ListingIndent(const uiListingColumns& columns);

// One history item as the listing needs it.
struct uiListingItem {
    enum Kind { kEntry, kNote, kMemberSearch } kind = kEntry;
    unsigned number = 0;       // the entry's number (a member search: its entry's)
    unsigned memberIndex = 0;  // a member search's member (0 gives "a")
    bool ran = true;           // the search ran (status 1)
    unsigned long records = 0;
    std::string text;      // a note's text, else the statement
    std::string label;     // a member search's databases
    bool current = false;  // the entry of the records output, which have a marked set
};
// The item of the history, current when its number is currentEntry and the
// records output have a marked set.
uiListingItem ListingItemOf(uiHistoryItem& item, unsigned currentEntry, bool markedSet);

// The item's line, ended by a newline.
std::string ListingLine(const uiListingColumns& columns, const uiListingItem& item);
