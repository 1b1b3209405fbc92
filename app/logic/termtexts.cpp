/*
 * Rewrites term texts in place and joins history entries by plain string work, with no state kept
 * between calls.
 */
#include "app/logic/termtexts.h"

bool ToKeyForm(std::string& text) {
    bool spaced = false;
    std::string key;
    key.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '-')
            spaced = true;
        if (c == '(' || c == ')' || c == ',')
            continue;
        key += c == ' ' ? '-' : c;
    }
    text = key;
    return spaced;
}

bool FirstWord(std::string& text, std::string& word) {
    for (char& c : text)
        if (c == '"' || c == '-' || c == '/')
            c = ' ';
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) {
        text.clear();
        return false;
    }
    text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
    // Without an inner blank, word keeps its old value; "lung/cancer" has become "lung cancer" by
    // now and gives "lung".
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return false;
    word = text.substr(0, blank);
    return true;
}

std::string CombineEntries(unsigned first, unsigned count, const std::string& connector,
                           const std::function<std::string(unsigned)>& item) {
    std::string statement;
    for (unsigned i = 0; i < count; ++i) {
        // The connector travels with the item behind it, so a refused item takes its connector
        // along; 245 characters plus a part of 5 reach 250 and end the loop.
        const std::string part = (i ? connector : std::string()) + item(first + i);
        if (statement.size() + part.size() >= kTermStatementLimit)
            break;
        statement += part;
    }
    return statement;
}
