#include "resources/output_res.h"
// The field search dialog without windows: the statement it builds from
// the chosen field, relation and value (or number range), the choice it
// remembers for the next time it opens, and the rows of its value list
// (the index's terms under the dictionary cursor's field restriction, asked
// one at a time at either end of the rows shown).
#pragma once

#include <string>
#include <vector>

class uiDictionaryCursor;

// The relation buttons of the dialog and the range button.
enum uiFieldSearchRelation : int {
    kRelationContains =
        IDC_FIELD_SEARCH_CONTAINS,  // the entry's records with the value in the field
    kRelationBelow = IDC_FIELD_SEARCH_BELOW,
    kRelationAtMost = IDC_FIELD_SEARCH_AT_MOST,
    kRelationAbove = IDC_FIELD_SEARCH_ABOVE,
    kRelationAtLeast = IDC_FIELD_SEARCH_AT_LEAST,
    kRelationRange = IDC_FIELD_SEARCH_RANGE,
};

// The buttons in the order they are created (and the remembered one is
// looked for).
constexpr int kFieldSearchRelations[] = {kRelationContains, kRelationBelow,   kRelationAtMost,
                                         kRelationAbove,    kRelationAtLeast, kRelationRange};

// The statement formats of the language library: a value under each
// relation (entry number, fields, value) and a range (entry number,
// fields, from, to).
constexpr int kMsgStatementContains = IDS_OUTPUT_STATEMENT_CONTAINS;
constexpr int kMsgStatementAtMost = IDS_OUTPUT_STATEMENT_AT_MOST;
constexpr int kMsgStatementBelow = IDS_OUTPUT_STATEMENT_BELOW;
constexpr int kMsgStatementAtLeast = IDS_OUTPUT_STATEMENT_AT_LEAST;
constexpr int kMsgStatementAbove = IDS_OUTPUT_STATEMENT_ABOVE;
constexpr int kMsgStatementRange = IDS_OUTPUT_STATEMENT_RANGE;

// A range's numbers go into the statement cut to this many characters.
constexpr std::size_t kLongestRangeText = 19;

// The statement format of a relation button (the range's for
// kRelationRange); 0 for any other id.
int FieldSearchFormat(int relation);

// Formats a statement: "%N$s" and "%N$d" stand for argument N (from 1), a
// plain "%s" or "%d" for the next argument, "%%" for "%". A conversion
// naming no argument writes nothing.
std::string FormatFieldSearch(const std::string& format, const std::vector<std::string>& args);

// The statement of a value: the value as a statement's operand (quoted
// unless it is one plain word).
std::string FieldSearchValueStatement(const std::string& format, unsigned entry,
                                      const std::string& fields, const std::string& value);
// The statement of a range: both numbers cut to kLongestRangeText.
std::string FieldSearchRangeStatement(const std::string& format, unsigned entry,
                                      const std::string& fields, const std::string& from,
                                      const std::string& to);

// The choice of the last OK, kept for the whole run of the program and
// shared by every dialog. Texts are kept to 127 characters (rows may be
// longer): a row is restored when its text cut the same way matches.
struct uiFieldSearchChoice {
    static constexpr std::size_t kTextSize = 128;

    int field_row = -1;  // -1 until the first OK
    std::string field_text, value_text, from_text, to_text;
    int relation = kRelationContains;

    // The dialog's OK: value null when no value row is selected (the last
    // one is kept).
    void Remember(int row, const std::string& fieldText, const std::string* value,
                  const std::string& from, const std::string& to, int checked);
    // Whether the row with that index and text is the remembered one.
    bool Restores(int row, const std::string& rowText) const;
    // A text as the choice keeps it.
    static std::string Bounded(const std::string& text);
};

// The program's one remembered choice.
uiFieldSearchChoice& FieldSearchMemory();
void FieldSearchMemoryResetForTests();

// A row of the value list: the term shown and its collation key.
struct uiFieldValueRow {
    std::string term;
    std::string key;
};

// What the value list asks of the dictionary cursor.
class uiFieldValueRows {
  public:
    // Takes the cursor (null: none) and its scroller's count.
    void Fill(uiDictionaryCursor* cursor);
    void Clear();
    uiDictionaryCursor* Cursor() const { return cursor_; }
    unsigned long Total() const { return total_; }

    // The row after the last: the last row's term (null with no rows: the
    // term where the cursor stands). False at the end of the index.
    bool After(const std::string* lastTerm, uiFieldValueRow& row);
    // The row before the first. False at the start of the index.
    bool Before(const std::string& firstTerm, uiFieldValueRow& row);
    // The scroll position of the first row's key (null: no rows), and the
    // scroll range's end (the range starts at 0).
    long Position(const std::string* firstKey);
    long RangeEnd() const;
    // The thumb moved to position: the cursor goes there (to the last term
    // when the place is past the end).
    void Thumb(long position);

  private:
    bool Current(uiFieldValueRow& row, bool back);

    uiDictionaryCursor* cursor_ = nullptr;
    unsigned long total_ = 0;
};
