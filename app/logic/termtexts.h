// Texts of the term screen that need no window: the key form a thesaurus
// term is searched in, the first word of a typed text the term list is
// positioned on, and the statement that combines the searches of the
// selected terms.
#pragma once

#include <functional>
#include <string>

// The statements the program builds stay below this many characters.
constexpr size_t kTermStatementLimit = 250;

// Rewrites a term to its key form: each blank becomes '-', '(', ')' and ','
// are dropped, everything else is kept ("A (B), C" gives "A-B-C"). Answers
// whether the term held a blank or a '-' (a one-word term is searched with
// a trailing hyphen).
bool ToKeyForm(std::string& text);

// The word a typed text positions the term list on: '"', '-' and '/' read
// as blanks and the text is trimmed (in place); when a blank remains
// inside, the part before it goes to word and the answer is true; else
// false (the whole text is the word).
bool FirstWord(std::string& text, std::string& word);

// The statement combining history entries first .. first + count - 1: the
// item text of each number (e.g. "#12"), the connector between them. An
// item that would bring the statement to the limit ends it: what fits is
// kept, never a part of an item or a trailing connector.
std::string CombineEntries(unsigned first, unsigned count, const std::string& connector,
                           const std::function<std::string(unsigned)>& item);
