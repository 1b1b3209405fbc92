/*
 * Converts between rows of an index list and search statements. IndexRowText and SplitIndexRow are
 * a pair and must agree on the layout: tab-separated counts, then the term, then the field in
 * parentheses if rows carry fields. The term and field split from a row can then go to
 * IndexRowStatement, which quotes the term where needed and picks a field qualifier from the
 * restriction, a comma-separated list of fields with optional members. IndexCombination joins
 * several pieces, supplied by a callback, within a length limit.
 */
#include "app/logic/indexrows.h"

#include <set>
#include <vector>

#include "core/runtime/collate.h"

namespace {

// Empty pieces are dropped, so "TI,,AB" gives two tokens and an empty text none. Blanks are not
// trimmed and stay part of the token.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        if (comma > start)
            tokens.push_back(text.substr(start, comma - start));
        // With no comma left, comma equals the text size, so this step moves start past the end
        // and stops the loop.
        start = comma + 1;
    }
    return tokens;
}

// A token's field and member ("AB:MINI": "AB", "MINI"; "TI": "TI", "").
std::pair<std::string, std::string> FieldAndMember(const std::string& token) {
    const std::size_t colon = token.find(':');
    if (colon == std::string::npos)
        return {token, ""};
    return {token.substr(0, colon), token.substr(colon + 1)};
}

std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(CharToUpper(static_cast<unsigned char>(c)));
    return upper;
}

// Compares in upper case, so "and" counts as well as "AND".
bool IsOperatorWord(const std::string& word) {
    static const char* const kWords[] = {"AND", "OR", "NOT", "WITH",          "NEAR",
                                         "ADJ", "IN", "EXP", "THESAURUSTERM", "EXPLODE"};
    const std::string upper = Upper(word);
    for (const char* w : kWords)
        if (upper == w)
            return true;
    // NEARn and ADJn are operators too.
    for (const char* w : {"NEAR", "ADJ"}) {
        const std::string prefix = w;
        // The bare words were matched above, so something must follow the prefix, and it must be
        // digits throughout: "near5" is an operator, "nearby" is not.
        if (upper.compare(0, prefix.size(), prefix) == 0 && upper.size() > prefix.size()) {
            bool digits = true;
            for (std::size_t i = prefix.size(); i < upper.size(); ++i)
                digits = digits && CharIsDigit(static_cast<unsigned char>(upper[i]));
            if (digits)
                return true;
        }
    }
    return false;
}

}  // namespace

std::string IndexRowText(unsigned long records, unsigned long occurrences, const std::string& term,
                         const std::string& field, bool rowsCarryFields) {
    std::string row = std::to_string(records) + "\t" + std::to_string(occurrences) + "\t" + term;
    if (rowsCarryFields && !field.empty())
        row += " (" + field + ")";
    return row;
}

uiIndexRowParts SplitIndexRow(const std::string& row, bool rowsCarryFields,
                              const std::string& listField) {
    // The term is the last column, so searching from the end skips the counts; a row without tabs
    // is taken whole as the term.
    const std::size_t tab = row.rfind('\t');
    std::string text = tab == std::string::npos ? row : row.substr(tab + 1);
    if (!rowsCarryFields)
        return {text, listField};
    // Taking the last " (" keeps parentheses inside the term: "mercury (planet) (TI)" splits into
    // "mercury (planet)" and "TI".
    const std::size_t open = text.rfind(" (");
    if (open == std::string::npos || text.size() < open + 3 || text.back() != ')')
        return {text, ""};
    // The 3 stands for the blank and both parentheses. In "cat (TI)" the size is 8 and open is 3,
    // so 2 characters are taken from position 5.
    return {text.substr(0, open), text.substr(open + 2, text.size() - open - 3)};
}

// Members do not count separately: "AB:X,AB:Y" names one field, "AB:X,TI" two.
bool RestrictionNamesSeveralFields(const std::string& restriction) {
    std::set<std::string> fields;
    for (const std::string& token : Tokens(restriction))
        fields.insert(FieldAndMember(token).first);
    return fields.size() > 1;
}

// Only letters and digits that do not form an operator word go unquoted. A term such as "and"
// needs the quotes to be searched as a word, and quotes or backslashes inside a term get a
// backslash so that they do not end the string early.
std::string IndexTermOperand(const std::string& term) {
    bool plain = !term.empty() && !IsOperatorWord(term);
    for (char c : term)
        plain = plain && (CharIsAlpha(static_cast<unsigned char>(c)) ||
                          CharIsDigit(static_cast<unsigned char>(c)));
    if (plain)
        return term;
    std::string quoted = "\"";
    for (char c : term) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Tries qualifiers from the narrowest to the widest: the row's own field, then members with
// kind-one fields, then "*F" if qualifyAll is set, and finally the bare operand.
std::string IndexRowStatement(const std::string& term, const std::string& field,
                              const uiIndexStatementRules& rules) {
    const std::string operand = IndexTermOperand(term);
    const std::vector<std::string> tokens = Tokens(rules.restriction);
    // The row's field as the restriction names it: each member's, or the
    // field itself (which ends the list).
    if (!tokens.empty() && !field.empty()) {
        std::string fields;
        for (const std::string& token : tokens) {
            const auto [name, member] = FieldAndMember(token);
            if (name != field)
                continue;
            if (!fields.empty())
                fields += ',';
            fields += token;
            // For field "AB", the restriction "AB:X,AB,AB:Y" gives "AB:X,AB": the unqualified
            // field is kept and later members are not added.
            if (member.empty())
                break;
        }
        // Empty when the restriction does not name the row's field; the choice then passes to the
        // rules below.
        if (!fields.empty())
            return operand + rules.connector + fields;
    }
    auto kindOne = [&](const std::string& name, const std::string& member) {
        // Without a kindOneSet callback no field counts as kind one, and the member list below
        // stays empty.
        return rules.kindOneSet && rules.kindOneSet(name, member);
    };
    bool sessionKindOne = false;
    std::vector<std::string> members;
    for (const std::string& token : tokens) {
        const auto [name, member] = FieldAndMember(token);
        // One kind-one field without a member is enough to rule out the list by members, wherever
        // it stands in the restriction.
        if (member.empty())
            sessionKindOne = sessionKindOne || kindOne(name, "");
        else if (kindOne(name, member)) {
            // Several fields of one member would otherwise repeat it; members keep the order in
            // which they first appear.
            bool seen = false;
            for (const std::string& m : members)
                seen = seen || m == member;
            if (!seen)
                members.push_back(member);
        }
    }
    if (!sessionKindOne && !members.empty()) {
        std::string statement = operand + rules.connector;
        // Members X and Y give "*F:X,*F:Y" after the connector.
        for (std::size_t i = 0; i < members.size(); ++i)
            statement += (i ? ",*F:" : "*F:") + members[i];
        return statement;
    }
    if (rules.qualifyAll)
        return operand + rules.connector + "*F";
    return operand;
}

std::string IndexCombination(unsigned first, unsigned count, const std::string& connector,
                             const std::function<std::string(unsigned)>& item, std::size_t limit) {
    std::string text;
    for (unsigned i = first; i < first + count; ++i) {
        const std::string piece = (i == first ? "" : connector) + item(i);
        // The result stays shorter than limit and holds whole pieces only. With limit 10 and
        // connector " OR ", "cat" fits, but " OR dogs" would make 11, so the text ends at "cat";
        // later items are not tried even if shorter.
        if (text.size() + piece.size() >= limit)
            break;
        text += piece;
    }
    return text;
}
