/*
 * Builds search statements, remembers the last choice made, and feeds a value list from an index
 * cursor. Statement formats are looked up by relation and filled with the entry number, the field
 * names and the terms. The remembered choice is a single program-wide object whose texts are cut
 * to a fixed size, so comparisons cut the other side as well. The value rows hold no terms
 * themselves: each request repositions the shared cursor and reads one word, and Fill must have
 * supplied a cursor before rows can be had.
 */
#include "app/logic/fieldsearch.h"

#include <algorithm>
#include <cctype>

#include "app/logic/dictcursor.h"
#include "app/logic/indexrows.h"
#include "core/runtime/testreset.h"

namespace {

// Steps back from the index's end marker to its last ordinary term (the
// internal "@" terms read as the end) before giving up.
constexpr int kMostEndSteps = 3000;

uiFieldSearchChoice g_choice;

}  // namespace

int FieldSearchFormat(int relation) {
    switch (relation) {
        case kRelationContains:
            return kMsgStatementContains;
        case kRelationAtMost:
            return kMsgStatementAtMost;
        case kRelationBelow:
            return kMsgStatementBelow;
        case kRelationAtLeast:
            return kMsgStatementAtLeast;
        case kRelationAbove:
            return kMsgStatementAbove;
        case kRelationRange:
            return kMsgStatementRange;
        default:
            // 0 tells the caller that the relation has no statement.
            return 0;
    }
}

// Replaces the placeholders s, d and u by ready-made texts, whatever the letter. Numbered ones let
// a translated format reorder the arguments: "%2$s" takes args[1] and does not advance the count
// for plain ones. An argument beyond the list inserts nothing, and an unrecognized sequence is
// copied through with its percent sign.
std::string FormatFieldSearch(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%N$s": the argument N; "%s": the next one.
        std::size_t j = i + 1;
        // Capping at 1000 keeps a long run of digits from overflowing.
        std::size_t number = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
            number = std::min<std::size_t>(
                number * 10 + static_cast<std::size_t>(format[j++] - '0'), 1000);
        std::size_t argument = next;
        if (number && j < format.size() && format[j] == '$') {
            argument = number - 1;
            ++j;
        } else {
            // Digits without "$" are no argument number, so reading resumes right behind the
            // percent sign.
            j = i + 1;
            ++next;
        }
        if (j < format.size() && (format[j] == 's' || format[j] == 'd' || format[j] == 'u')) {
            if (argument < args.size())
                out += args[argument];
            // The loop's own increment then steps past the conversion letter.
            i = j;
        } else {
            out += '%';
        }
    }
    return out;
}

// The value goes through IndexTermOperand before it is inserted; the range form below only cuts
// its two ends to kLongestRangeText.
std::string FieldSearchValueStatement(const std::string& format, unsigned entry,
                                      const std::string& fields, const std::string& value) {
    return FormatFieldSearch(format, {std::to_string(entry), fields, IndexTermOperand(value)});
}

std::string FieldSearchRangeStatement(const std::string& format, unsigned entry,
                                      const std::string& fields, const std::string& from,
                                      const std::string& to) {
    return FormatFieldSearch(format,
                             {std::to_string(entry), fields, from.substr(0, kLongestRangeText),
                              to.substr(0, kLongestRangeText)});
}

// ---- the remembered choice ---------------------------------------------------------------------

std::string uiFieldSearchChoice::Bounded(const std::string& text) {
    return text.substr(0, kTextSize - 1);
}

// A null value leaves the earlier value_text in place, while the other parts are overwritten.
void uiFieldSearchChoice::Remember(int row, const std::string& fieldText, const std::string* value,
                                   const std::string& from, const std::string& to, int checked) {
    from_text = Bounded(from);
    to_text = Bounded(to);
    field_row = row;
    field_text = Bounded(fieldText);
    if (value)
        value_text = Bounded(*value);
    relation = checked;
}

// Both row number and text must match, because the same number may stand for another field once
// the list has changed. The row's text is cut like the stored one; a long text would never match
// otherwise.
bool uiFieldSearchChoice::Restores(int row, const std::string& rowText) const {
    return field_row >= 0 && row == field_row && Bounded(rowText) == field_text;
}

uiFieldSearchChoice& FieldSearchMemory() {
    return g_choice;
}

void FieldSearchMemoryResetForTests() {
    g_choice = uiFieldSearchChoice();
}

KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, FieldSearchMemoryResetForTests);

// ---- the value list's rows ---------------------------------------------------------------------

void uiFieldValueRows::Fill(uiDictionaryCursor* cursor) {
    // The cursor is borrowed, not owned: it must stay alive until Clear or the next Fill.
    cursor_ = cursor;
    total_ = cursor ? cursor->ScrollCount() : 0;
}

void uiFieldValueRows::Clear() {
    cursor_ = nullptr;
    total_ = 0;
}

// The cursor's word as a row; at either end of the index the cursor steps
// back the way it came (back: it stepped back) and there is no row.
bool uiFieldValueRows::Current(uiFieldValueRow& row, bool back) {
    DictWord_t word{};
    const u32 status = cursor_->GetWord(&word);
    if (status == DC_STATUS_BEFORE || status == DC_STATUS_AFTER) {
        if (back)
            cursor_->Next();
        else
            cursor_->Prev();
        return false;
    }
    row.term = word.term;
    row.key = word.collating;
    return true;
}

// Syncing to the given term first makes the answer independent of where earlier calls left the
// cursor. Without a term the row is read at the cursor's present place.
bool uiFieldValueRows::After(const std::string* lastTerm, uiFieldValueRow& row) {
    if (!cursor_ || total_ == 0)
        return false;
    if (lastTerm) {
        cursor_->Sync(lastTerm->c_str());
        cursor_->Next();
    }
    return Current(row, false);
}

bool uiFieldValueRows::Before(const std::string& firstTerm, uiFieldValueRow& row) {
    if (!cursor_ || total_ == 0)
        return false;
    cursor_->Sync(firstTerm.c_str());
    cursor_->Prev();
    return Current(row, true);
}

// The scroll position belongs to the key of the first visible row; without a cursor or key it is
// 0.
long uiFieldValueRows::Position(const std::string* firstKey) {
    if (!cursor_ || !firstKey)
        return 0;
    return cursor_->ScrollPosition(firstKey->c_str());
}

// Positions count from 0, so 10 terms end at 9; an empty list also gives 0.
long uiFieldValueRows::RangeEnd() const {
    return cursor_ && total_ ? static_cast<long>(total_ - 1) : 0;
}

void uiFieldValueRows::Thumb(long position) {
    if (!cursor_ || total_ == 0)
        return;
    // With 10 terms, position -5 becomes 0 and 25 becomes 9.
    cursor_->ScrollTo(
        std::min<unsigned long>(static_cast<unsigned long>(std::max(position, 0L)), total_ - 1));
    DictWord_t word{};
    // Landing on the end marker would leave nothing to show, so the cursor goes to the end and
    // walks back until a word reads as ordinary or the step limit is reached.
    if (cursor_->GetWord(&word) != DC_STATUS_AFTER)
        return;
    cursor_->Last();
    for (int i = 0; i < kMostEndSteps && cursor_->GetWord(&word) == DC_STATUS_AFTER; ++i)
        cursor_->Prev();
}
