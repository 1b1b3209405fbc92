/*
 * Helpers that turn dates, tags and name lists held as text into display text, indexes or yes/no
 * answers. Date ranges go through FormatDatabaseDate, which reads its digits with DatePart.
 * AppendListItem with a null separator builds the form that SplitNulList takes apart. The
 * functions work on their arguments alone and keep nothing between calls.
 */
#include "app/logic/members.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/util.h"

namespace {

// The decimal number of text[from, from + count), or -1 when the text is
// shorter or the characters are not all digits.
int DatePart(const std::string& text, std::size_t from, std::size_t count) {
    if (text.size() < from + count)
        return -1;
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

// Expects year, month and day as 4 + 2 + 2 digits and leaves out parts that are missing or out of
// range: "20230615" gives "2023/06/15", "202306" gives "2023/06".
std::string FormatDatabaseDate(const std::string& text) {
    int year = DatePart(text, 0, 4);
    int month = DatePart(text, 4, 2);
    int day = DatePart(text, 6, 2);
    if (month < 1 || month > 12)
        month = -1;
    // A day above 31 is dropped, while one merely too long for its month is lowered: "20230431"
    // becomes "2023/04/30".
    if (day < 1 || day > 31)
        day = -1;
    if (month == 2 && day > 28)
        day = 28;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        day = 30;
    char out[32] = "";
    std::size_t used = 0;
    if (year >= 0)
        used += static_cast<std::size_t>(std::snprintf(out, sizeof out, "%04d", year));
    if (month >= 0)
        used += static_cast<std::size_t>(
            std::snprintf(out + used, sizeof out - used, "%s%02d", year >= 0 ? "/" : "", month));
    if (day >= 0)
        std::snprintf(out + used, sizeof out - used, "%s%02d", month >= 0 ? "/" : "", day);
    return out;
}

std::string DateRangeSuffix(const char* l17, std::size_t size) {
    if (!l17 || size == 0 || l17[0] == '\0')
        return "";
    // The buffer holds two strings one after the other, each ended by a null or by the buffer's
    // end, hence the bounded length. "20200101" and "20231231" give " 2020/01/01-2023/12/31";
    // without a second string the text ends at the dash.
    std::size_t firstLength = strnlen(l17, size);
    std::string first(l17, firstLength);
    std::string second;
    if (firstLength + 1 < size)
        second.assign(l17 + firstLength + 1,
                      strnlen(l17 + firstLength + 1, size - firstLength - 1));
    return " " + FormatDatabaseDate(first) + "-" + FormatDatabaseDate(second);
}

std::vector<std::size_t> DistinctMembers(const std::vector<std::string>& tags,
                                         const std::vector<bool>& qualifies) {
    std::vector<std::size_t> kept;
    // A single member is kept whatever its qualifies entry says.
    if (tags.size() == 1)
        return {0};
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // A member beyond the end of qualifies counts as qualifying. One passed over here does not
        // hide a later member with the same tag: tags A, B, A with only the first disqualified
        // give 1 and 2.
        if (i < qualifies.size() && !qualifies[i])
            continue;
        bool seen = false;
        for (std::size_t k : kept)
            seen = seen || tags[k] == tags[i];
        if (!seen)
            kept.push_back(i);
    }
    return kept;
}

int L21Kind(const char* text) {
    if (!text || !*text)
        return 0;
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        if (*p == '\0' || *p == ',' || *p == ' ' || *p == '\t') {
            // Empty words are not stored, so a run of separators acts as one and words[1][0] below
            // is a real character.
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    if (words.empty())
        return 0;
    if (words.size() == 2 && (words[1][0] == 'd' || words[1][0] == 'D'))
        return 2;
    return 1;
}

// With a null separator the list ends in two nulls, counted in its size: adding A and then B gives
// A, null, B, null, null.
void AppendListItem(std::string& list, const char* item, char separator) {
    if (separator) {
        if (!list.empty())
            list += separator;
        list += item;
        return;
    }
    // Drop the closing empty name, add the item and close the list again.
    if (!list.empty() && list.back() == '\0')
        list.pop_back();
    list += item;
    list += '\0';
    list += '\0';
}

std::vector<std::string> SplitNulList(const std::string& list) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // An empty name ends the list, even if more text follows. A last name without its null is
    // still taken.
    while (at < list.size() && list[at] != '\0') {
        std::size_t end = list.find('\0', at);
        if (end == std::string::npos)
            end = list.size();
        names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// The match must hold both ways: each pattern needs a member and each member a pattern. Counts may
// differ, as one pattern can cover several members. Null or blank names, or no members, answer
// false.
bool NamesMatchMembers(const char* names, const std::vector<std::string>& members) {
    std::vector<std::string> patterns;
    std::string word;
    for (const char* p = names ? names : "";; ++p) {
        if (*p == '\0' || *p == ' ') {
            if (!word.empty())
                patterns.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    if (patterns.empty() || members.empty())
        return false;
    std::vector<bool> matched(members.size(), false);
    for (const std::string& pattern : patterns) {
        bool any = false;
        // The loop goes on after a hit, because each member this pattern covers has to be marked.
        for (std::size_t i = 0; i < members.size(); ++i)
            if (PatternIMatch(pattern.c_str(), members[i].c_str())) {
                any = true;
                matched[i] = true;
            }
        if (!any)
            return false;
    }
    for (bool m : matched)
        if (!m)
            return false;
    return true;
}
