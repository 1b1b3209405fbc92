/*
 * Lays out the search history as fixed-width text lines. The column names and widths are settled
 * once from the message texts, and the heading, the indent and each item's line are padded from
 * that same set, which keeps them aligned. A history item is first copied into a plain record, so
 * building a line needs no access to the history.
 */
#include "app/logic/outputlisting.h"

#include <algorithm>
#include <cstdio>

#include "app/logic/history.h"

namespace {

std::string Formatted(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

std::string Formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The arguments are walked twice, to measure and then to print, and a list already used by
    // vsnprintf cannot be used again.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error gives a negative length and so an empty string.
    std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

}  // namespace

uiListingColumns MakeListingColumns(uiMessageSink& texts) {
    uiListingColumns columns;
    columns.number = texts.MessageFormat(kMsgListingNumber);
    columns.records = texts.MessageFormat(kMsgListingRecords);
    columns.statement = texts.MessageFormat(kMsgListingStatement);
    columns.notRun = texts.MessageFormat(kMsgListingNotRun);
    columns.numberWidth = std::max(3, static_cast<int>(columns.number.size()));
    columns.recordsWidth = std::max(7, static_cast<int>(columns.records.size()));
    return columns;
}

std::string ListingHeading(const uiListingColumns& c) {
    return Formatted(" %*s    %*s    %s\n", c.numberWidth, c.number.c_str(), c.recordsWidth,
                     c.records.c_str(), c.statement.c_str());
}

std::string ListingIndent(const uiListingColumns& c) {
    // The sum repeats the heading's layout and must change with it: at the least widths, 1 + 3 + 4
    // + 7 + 4 = 19 blanks.
    return std::string(1 + c.numberWidth + 4 + c.recordsWidth + 4, ' ');
}

uiListingItem ListingItemOf(uiHistoryItem& item, unsigned currentEntry, bool markedSet) {
    uiListingItem out;
    if (item.IsNote()) {
        out.kind = uiListingItem::kNote;
        out.text = item.GetText();
        return out;
    }
    out.kind = item.GetKind() == uiHistoryItem::kMemberSearch ? uiListingItem::kMemberSearch
                                                              : uiListingItem::kEntry;
    out.number = item.GetNumber();
    out.memberIndex = item.GetMemberIndex();
    out.ran = item.GetStatus() == 1;
    out.records = out.ran ? item.GetCounts().records : 0;
    out.text = item.GetSearchString();
    out.label = item.GetLabel() ? item.GetLabel() : "";
    // A member search carries its entry's number too, so the kind is tested to mark the entry's
    // line alone.
    out.current = out.kind == uiListingItem::kEntry && markedSet && out.number == currentEntry;
    return out;
}

std::string ListingLine(const uiListingColumns& c, const uiListingItem& item) {
    if (item.kind == uiListingItem::kNote)
        return Formatted(" %*s    %*s    ", c.numberWidth, "", c.recordsWidth, "") + item.text +
               "\n";
    std::string count = item.ran ? std::to_string(item.records) : c.notRun;
    std::string line;
    if (item.kind == uiListingItem::kEntry)
        line =
            Formatted(" %*u    %*s    ", c.numberWidth, item.number, c.recordsWidth, count.c_str());
    else
        line = Formatted(" %*u(%c) %*s    ", c.numberWidth, item.number,
                         static_cast<char>('a' + item.memberIndex % 26), c.recordsWidth,
                         count.c_str());
    // Both formats begin with a blank, so the asterisk replaces it without shifting the columns.
    if (item.current)
        line[0] = '*';
    line += item.text;
    if (item.kind == uiListingItem::kMemberSearch)
        line += "[ " + item.label + " ]";
    return line + "\n";
}
