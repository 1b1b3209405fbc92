// The Debian package catalogue as plain files: the stanzas that
// `apt-cache dumpavail` prints (one per package, its candidate version) and
// the translation lists that carry the long descriptions. The sample
// database (sample.h) is built from these; this module only reads text.
//
// Stanza text (deb822): "Name: value" lines; a line that begins with a blank
// or a tab continues the value before it; blank lines separate stanzas.
// Translation stanzas: "Package", "Description-md5" and "Description-en"
// (the short description, then the long one on continuation lines, " ." an
// empty line between paragraphs).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace volbuild {

struct Stanza {
    std::vector<std::pair<std::string, std::string>> fields;  // name, value (lines joined by LF)
    // The value of a field (names compared ignoring case), or "".
    std::string Get(std::string_view name) const;
};

// Every stanza of a text; continuation lines keep their text after the first
// blank, joined to the value by a line feed.
std::vector<Stanza> ParseStanzas(std::string_view text);

// The long descriptions of a translation list by "Description-md5", added to
// 'byMd5' (a first entry wins): the lines after the short description, with
// " ." lines as empty lines between paragraphs.
void AddTranslations(std::string_view text, std::map<std::string, std::string>& byMd5);

// A long description in its stored form: paragraphs joined by a blank line
// turned into sentence breaks, lines of one paragraph joined by blanks.
std::string DescriptionParagraphs(const std::string& longDescription);

// UTF-8 text in code page 437: the characters the code page has become its
// bytes, common punctuation becomes its ASCII form (quotes, dashes, ellipsis),
// accented letters it lacks their base letter, everything else "?". Control
// characters become blanks.
std::string ToCodePage437(std::string_view utf8);

// The packages a relation field names, in order, each once: "a | b" gives
// "a" (the first alternative), version and architecture qualifiers
// ("(>= 1.0)", ":any", "[amd64]", "<!nocheck>") dropped.
std::vector<std::string> RelationNames(const std::string& field);

// The name of a maintainer field without its e-mail address.
std::string MaintainerName(const std::string& field);

// The year of a date in a version ("0.5+git20201231" gives 2020), or 0: a
// run of exactly eight digits whose year lies in 1990-2099 and whose month
// and day are valid.
int VersionYear(const std::string& version);

}  // namespace volbuild
