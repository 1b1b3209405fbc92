// The texts and choices of an open session's member databases, Win32-free:
// date ranges of their descriptions, the distinct and thesaurus member
// lists, the "L21" kind, the comma- or NUL-separated field and code lists,
// and whether a list of names picks out exactly the open members.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A database date "YYYYMMDD" (trailing parts optional) as "YYYY/MM/DD": a
// month outside 1-12 or a day outside 1-31 counts as absent; a day past the
// end of February (28) or of April, June, September and November (30) is
// held at that end. A separator stands only after a part written.
std::string FormatDatabaseDate(const std::string& text);

// The suffix "L17" gives a description: "" when its first date is empty,
// else a blank, the first date, "-" and the second. The item holds two date
// texts, the second after the first's terminator; size is the item's
// stored length.
std::string DateRangeSuffix(const char* l17, std::size_t size);

// The members kept by a distinct-member list: of the members that qualify
// (all of them for a distinct list), in member order, each whose tag text
// equals (byte for byte) that of an earlier kept one is dropped. One member
// alone is kept without the test. Answers the indexes kept.
std::vector<std::size_t> DistinctMembers(const std::vector<std::string>& tags,
                                         const std::vector<bool>& qualifies);

// The kind of an "L21" text: 0 none, 1 one word, 2 a second word beginning
// with "d" or "D" (words split at ",", blank and tab); more words or another
// second word give 1.
int L21Kind(const char* text);

// Appends the item to the list: with a separator character the list is one
// text and the separator goes between items; with separator 0 the list is
// NUL-separated and always ends with an empty name (two NULs at the end).
void AppendListItem(std::string& list, const char* item, char separator);

// The names of a NUL-separated list (up to its empty name).
std::vector<std::string> SplitNulList(const std::string& list);

// Whether the names (separated by blanks, each a case-insensitive pattern)
// pick out exactly the members: every name matches some member and every
// member is matched by some name. No members or no names: false.
bool NamesMatchMembers(const char* names, const std::vector<std::string>& members);
