// Topic sources: one plain-text file a topic, read into the writer's
// topics. A file NAME.txt is the topic whose context name is NAME:
//
//   Title: Saving searches
//   Context: 130 620          the program's help context numbers (optional)
//   Keywords: history; saving searches      separated by ";" (optional)
//   See also: load_searches history_pane    context names (optional)
//
//   The text: paragraphs separated by blank lines; the lines of a paragraph
//   are joined with a blank. [[NAME]] links to topic NAME with its title as
//   the text, [[NAME|text]] with the text given.
//
// "contents.txt" is the contents topic and comes first; the other topics
// follow in the order of their names. "See also" becomes a last paragraph
// of links.
#pragma once

#include <string>

#include "tools/helpwrite/hlpfile.h"

namespace helpwrite {

// The topic that `text` describes; `name` is its context name, `where`
// names it in errors. Links keep an empty text until LinkTitles fills it.
Topic ParseTopic(const std::string& name, const std::string& text, const std::string& where);

// Gives links written [[NAME]] their target topic's title; throws
// HelpError for a target that no topic names.
void LinkTitles(HelpSpec& spec);

// Every NAME.txt of `directory` as one help file with the title `title`.
// Throws HelpError naming the file and line of what it cannot read.
HelpSpec LoadTopicDirectory(const std::string& directory, const std::string& title);

}  // namespace helpwrite
