// The history pane's Win32-free side: the text of each row of the history
// list (formatted when the row shows), the states of the pane's buttons for
// a selection, the ranges of the selected entries, and the text of the note
// that marks a new database session.
#pragma once

#include <string>
#include <vector>

#include "app/logic/history.h"
#include "resources/search_res.h"

// Row formats: (number, records, statement) for a counted entry, (number,
// statement) for the others; sub-searches add the member's letter after the
// number.
constexpr int kMsgRowCounted = IDS_SEARCH_ROW_COUNTED;
constexpr int kMsgRowInterrupted = IDS_SEARCH_ROW_INTERRUPTED;
constexpr int kMsgRowFailed = IDS_SEARCH_ROW_FAILED;
constexpr int kMsgRowNotRun = IDS_SEARCH_ROW_NOT_RUN;
constexpr int kMsgSessionNote =
    IDS_SEARCH_SESSION_NOTE;  // "%s" (the databases of the session ended)
constexpr int kMsgSubRowCounted = IDS_SEARCH_SUB_ROW_COUNTED;
constexpr int kMsgSubRowInterrupted = IDS_SEARCH_SUB_ROW_INTERRUPTED;
constexpr int kMsgSubRowFailed = IDS_SEARCH_SUB_ROW_FAILED;
constexpr int kMsgSubRowNotRun = IDS_SEARCH_SUB_ROW_NOT_RUN;

// A statement as a row shows it: whole up to 255 characters, else its first
// 252 and "...".
std::string HistoryRowStatement(const std::string& statement);
// The text of list row index ("" past the items or for an unknown status).
std::string HistoryRowText(uiSearchHistory& history, unsigned index, uiMessageSink& messages);

struct uiHistoryButtons {
    bool show = false;          // 108: show records
    bool field_search = false;  // 109
    bool edit = false;          // 110: edit statement
    bool remove = false;        // 111: delete a range
};
// The buttons for the rows selected.
uiHistoryButtons HistoryButtonStates(uiSearchHistory& history, const std::vector<unsigned>& rows);
// The key of the item whose records show as soon as the user selects its
// row: a single row, an entry or sub-search of this session that found
// records (its search is at hand: nothing runs again, nothing is asked).
// 0 for any other selection, whose records the pane then stops showing.
unsigned HistorySelectionShownKey(uiSearchHistory& history, const std::vector<unsigned>& rows);
// The entry numbers of the selected entry rows as ranges, adjacent ones
// joined.
prMultipleRange SelectedEntryRanges(uiSearchHistory& history, const std::vector<unsigned>& rows);
// The session note a new session adds (command 12): the text, or "" when
// none is due (no entry since the last note).
std::string SessionNoteText(uiSearchHistory& history, uiMessageSink& messages);

// What the history list does on a refresh (command 78): the list's state
// before, the item count now and the entry to select (kNone: none given).
struct uiHistoryListState {
    unsigned rows = 0;               // row count
    int first_visible = 0;           // first visible row
    std::vector<unsigned> selected;  // selected rows
};
struct uiHistoryRefresh {
    bool reset = false;        // the list is reset before the count is set
    uiHistoryListState after;  // the count, first visible row and selection set
};
uiHistoryRefresh HistoryListRefresh(const uiHistoryListState& before, unsigned items,
                                    unsigned select);
