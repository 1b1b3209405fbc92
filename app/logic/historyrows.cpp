/*
 * Turns history items into what the pane displays and works out what a selection or a refresh
 * leads to. Callers pass row indexes, not entry numbers: a row can also be a note or a sub-search,
 * so the functions fetch the item and look at its kind before using its number. For row text, kind
 * and status together pick a message number, and that message's format decides which arguments
 * must follow. The refresh works only on the values passed in, so the caller has to hand over the
 * list's state from before the change and apply the result itself. No state is kept here between
 * calls.
 */
#include "app/logic/historyrows.h"

#include <cstdarg>

#include "app/logic/runner.h"

namespace {

// The arguments pass through varargs unchecked, so their count, order and types must match the
// format behind the message number: counts as unsigned long, strings as c_str(). The result is
// built in a buffer of kMessageSize.
std::string Format(uiMessageSink& messages, int number, ...) {
    const std::string format = messages.MessageFormat(number);
    char text[kMessageSize];
    va_list args;
    va_start(args, number);
    FormatBounded(text, sizeof text, format.c_str(), args);
    va_end(args);
    return text;
}

// The format of a row by the status: counted, interrupted, failed, not run
// (the not-run code of a search that cannot run shows as not run too); 0
// for any other status.
int RowFormat(unsigned status, bool sub) {
    switch (status) {
        case kStatusCounted:
            return sub ? kMsgSubRowCounted : kMsgRowCounted;
        case kStatusInterrupted:
            return sub ? kMsgSubRowInterrupted : kMsgRowInterrupted;
        case kStatusFailed:
            return sub ? kMsgSubRowFailed : kMsgRowFailed;
        case kStatusNotRun:
        case core_Search::kCannotRun:
            return sub ? kMsgSubRowNotRun : kMsgRowNotRun;
        default:
            return 0;
    }
}

}  // namespace

// The cut leaves room for the dots: 256 characters become 252 plus 3, so the result is at most 255
// long.
std::string HistoryRowStatement(const std::string& statement) {
    constexpr std::size_t kShown = 255, kCut = 252;
    return statement.size() <= kShown ? statement : statement.substr(0, kCut) + "...";
}

std::string HistoryRowText(uiSearchHistory& history, unsigned index, uiMessageSink& messages) {
    uiHistoryItem* item = history.GetItem(index);
    if (!item)
        return std::string();
    // A note has no number or count, so blanks fill the first two tab-separated columns and its
    // text lands in the third.
    if (item->IsNote())
        return std::string(" \t \t") + item->GetText();
    const bool sub = item->GetKind() == uiHistoryItem::kMemberSearch;
    const unsigned status = item->GetStatus();
    const int format = RowFormat(status, sub);
    if (!format)
        return std::string();
    std::string text = HistoryRowStatement(item->GetSearchString());
    const unsigned number = item->GetNumber();
    const unsigned long records = item->GetCounts().records;
    if (!sub) {
        // Only the counted format takes the record count; passing it to the others would shift the
        // statement out of its place.
        return status == kStatusCounted ? Format(messages, format, number, records, text.c_str())
                                        : Format(messages, format, number, text.c_str());
    }
    // The label is added after the statement was shortened, so a long statement cannot push it out
    // of the row.
    text += " [ " + std::string(item->GetLabel() ? item->GetLabel() : "") + " ] ";
    // Members 0 to 25 give 'a' to 'z', and member 26 starts again at 'a', so the letter alone does
    // not identify a member. The number beside it is the parent entry's.
    const int letter = 'a' + static_cast<int>(item->GetMemberIndex() % 26);
    return status == kStatusCounted
               ? Format(messages, format, number, letter, records, text.c_str())
               : Format(messages, format, number, letter, text.c_str());
}

uiHistoryButtons HistoryButtonStates(uiSearchHistory& history, const std::vector<unsigned>& rows) {
    uiHistoryButtons buttons;
    // Depends on the history alone: the next number is 2 or more once one entry exists, whatever
    // is selected.
    buttons.remove = history.GetNextNumber() >= 2;
    if (rows.size() != 1)
        return buttons;
    uiHistoryItem* item = history.GetItem(rows[0]);
    if (!item)
        return buttons;
    const bool entry = item->GetKind() == uiHistoryItem::kEntry;
    const bool sub = item->GetKind() == uiHistoryItem::kMemberSearch;
    // Set before the returns below, so an entry that found nothing can still be edited.
    buttons.edit = entry;
    if (!entry && !sub)
        return buttons;
    // A search of this session that found nothing has nothing to show.
    if (item->GetCounts().records == 0 && item->GetStatus() == kStatusCounted &&
        item->GetSessionSerial() == uiSearchHistory::CurrentSessionSerial())
        return buttons;
    buttons.show = true;
    buttons.field_search = entry;
    return buttons;
}

unsigned HistorySelectionShownKey(uiSearchHistory& history, const std::vector<unsigned>& rows) {
    uiHistoryItem* item = rows.size() == 1 ? history.GetItem(rows[0]) : nullptr;
    if (!item || (item->GetKind() != uiHistoryItem::kEntry &&
                  item->GetKind() != uiHistoryItem::kMemberSearch))
        return 0;
    // Stricter than the show button, which an entry of an earlier session or an interrupted one
    // can still enable.
    if (item->GetSessionSerial() != uiSearchHistory::CurrentSessionSerial() ||
        item->GetStatus() != kStatusCounted)
        return 0;
    const unsigned long records = item->GetCounts().records;
    // SE_NOT_COUNTED is a marker in the count field, not a number of records, so it must be ruled
    // out along with zero.
    if (records == 0 || records == SE_NOT_COUNTED || !item->GetEntry(nullptr))
        return 0;
    return item->GetSerial();
}

prMultipleRange SelectedEntryRanges(uiSearchHistory& history, const std::vector<unsigned>& rows) {
    std::string list;
    for (unsigned row : rows) {
        uiHistoryItem* item = history.GetItem(row);
        // A sub-search answers with its parent's number, so without the kind check selecting one
        // would put the whole parent entry into the ranges.
        if (item && item->GetKind() == uiHistoryItem::kEntry)
            list += std::to_string(item->GetNumber()) + ",";
    }
    prMultipleRange ranges;
    // The numbers go in as text such as "3,4,7,", with 1 as the lower bound and the largest
    // unsigned long as the upper.
    ranges.Insert(list.c_str(), 1, static_cast<unsigned long>(-1));
    return ranges;
}

std::string SessionNoteText(uiSearchHistory& history, uiMessageSink& messages) {
    // Walks back from the newest item, and whichever comes first decides: a session note means
    // nothing is due, an entry supplies its label. Load notes and sub-searches are passed over.
    for (unsigned i = history.Count(); i-- > 0;) {
        uiHistoryItem* item = history.GetItem(i);
        if (item->GetKind() == uiHistoryItem::kSessionNote)
            return std::string();
        if (item->GetKind() == uiHistoryItem::kEntry)
            return Format(messages, kMsgSessionNote, item->GetLabel());
    }
    return std::string();
}

uiHistoryRefresh HistoryListRefresh(const uiHistoryListState& before, unsigned items,
                                    unsigned select) {
    uiHistoryRefresh out;
    out.after.rows = items;
    bool kept = false;
    if (select != uiHistoryItem::kNone) {
        // The entry given becomes the only selection, at the top.
        out.reset = true;
        // An index past the end falls through to the last row, with the reset still set.
        if (select < items) {
            out.after.selected = {select};
            out.after.first_visible = static_cast<int>(select);
            return out;
        }
    } else if (items == before.rows) {
        // The same rows, texts changed: keep what the user sees.
        out.reset = true;
        // Rows that no longer exist are dropped from the selection. If none is left, the scroll
        // position taken over below is replaced by the last row too.
        for (unsigned row : before.selected)
            if (row < items)
                out.after.selected.push_back(row);
        out.after.first_visible = before.first_visible;
        kept = !out.after.selected.empty();
    } else if (items < before.rows) {
        // After a deletion the old row positions may belong to other items, so neither selection
        // nor scroll position is carried over. When the list has grown instead, no reset is asked
        // for.
        out.reset = true;
    }
    // The check for no items must come before the subtraction below, which would wrap around at
    // zero.
    if (items == 0 || kept)
        return out;
    // A new search (or nothing kept): the last row selected, at the top.
    out.after.selected = {items - 1};
    out.after.first_visible = static_cast<int>(items - 1);
    return out;
}
