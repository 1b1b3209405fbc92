// The rows of the index screen's term list and what is built from them:
// a row's text (record count, occurrence count, term and, where the list
// spans several fields, the term's field), the term and field read back
// from a row, the search statement of a row under the list's field
// restriction, and the combination of the searches of several rows.
// Win32-free; the index screen's list and list pane use them.
#pragma once

#include <functional>
#include <string>

// Row texts the list box holds: "records\toccurrences\tterm" and, when rows
// carry fields and the word has a field name, " (field)".
std::string IndexRowText(unsigned long records, unsigned long occurrences, const std::string& term,
                         const std::string& field, bool rowsCarryFields);

struct uiIndexRowParts {
    std::string term;
    std::string field;
};

// The term after the row's last tab and its field: with field rows, the
// name in the row's last " (...)" (a term may hold " (" itself); without,
// the list's one field.
uiIndexRowParts SplitIndexRow(const std::string& row, bool rowsCarryFields,
                              const std::string& listField);

// Whether a restriction text ("TI,AB:MINI,AB:OTHER") names more than one
// distinct field (the part before ':' of each comma-separated token).
bool RestrictionNamesSeveralFields(const std::string& restriction);

// The term as a statement's operand: as it stands when it is one plain
// word that is no operator, else in double quotes with quotes and
// backslashes escaped.
std::string IndexTermOperand(const std::string& term);

// What a row's statement is built under.
struct uiIndexStatementRules {
    // The list's restriction (field names, each optionally ":member"); "".
    std::string restriction;
    // The field connector (" IN ").
    std::string connector;
    // Some member's all-fields set differs from its default fields.
    bool qualifyAll = false;
    // Whether the field (of the member, "" for the session) is a field set
    // whose first field has index kind 1; null: none is.
    std::function<bool(const std::string& field, const std::string& member)> kindOneSet;
};

// The search statement of a row: the term, limited to the row's field as
// the restriction names it (with its members), or to the members whose
// restriction names a kind-1 field set, or to all fields when qualifyAll;
// else the term alone.
std::string IndexRowStatement(const std::string& term, const std::string& field,
                              const uiIndexStatementRules& rules);

// The combination of the searches numbered first .. first + count - 1:
// item(i) for each, joined by the connector; an item that would bring the
// text to `limit` characters or more ends it (with what fits so far).
std::string IndexCombination(unsigned first, unsigned count, const std::string& connector,
                             const std::function<std::string(unsigned)>& item,
                             std::size_t limit = 250);
