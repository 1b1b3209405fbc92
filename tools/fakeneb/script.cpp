// The fake server's script reader.
#include "tools/fakeneb/script.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tools/fakeneb/wire.h"

namespace fakeneb {

namespace {

// Turns the text of a script into a filled Script in one pass over its lines. Each line is
// trimmed, split into a first word, the words after it and a value, and the first word picks the
// branch that stores the result. Small helpers trim, read numbers, split item lists and put in ESC
// characters, so the branches differ mainly in where they store things. Branches add to what the
// Script already holds and do not clear it. The first line that fits no branch, a hotlink without
// a bar, or a file without its end line stops the reading.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// "name rest = value": the first word, what follows it up to "=", the value.
bool SplitLine(const std::string& line, std::string* word, std::string* rest, std::string* value) {
    // Only the first "=" splits the line, so a value may hold more of them: "hotlink MINI = N1 |
    // =a note" gives the value "N1 | =a note".
    size_t eq = line.find('=');
    std::string left = Trim(eq == std::string::npos ? line : line.substr(0, eq));
    *value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
    size_t space = left.find_first_of(" \t");
    *word = left.substr(0, space);
    *rest = space == std::string::npos ? "" : Trim(left.substr(space));
    // True even when nothing follows the "=", so a caller can tell an empty value from a missing
    // one.
    return eq != std::string::npos;
}

// Base 0 lets the prefix choose the base: "0x10" is 16, "010" is 8 and "10" is 10. Text without a
// leading number gives 0, and so does an empty value.
int Number(const std::string& s) {
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 0));
}

// "KEY=value;KEY=value" into pairs (keys in upper case).
std::vector<std::pair<std::string, std::string>> Items(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> items;
    std::stringstream in(text);
    std::string part;
    // Pieces without "=" are skipped; repeated keys all stay, in script order.
    while (std::getline(in, part, ';')) {
        size_t eq = part.find('=');
        if (eq == std::string::npos)
            continue;
        items.emplace_back(Upper(Trim(part.substr(0, eq))), Trim(part.substr(eq + 1)));
    }
    return items;
}

// "\e" in record and hotlink texts stands for ESC, the start of the codes
// cooked text carries (hits, hotlinks).
std::string Escaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by "e" is replaced, and both characters are consumed. Any
        // other backslash is copied as it stands.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'e') {
            out.push_back('\x1b');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

// The comparison is exact and ParseScript stores the keywords in upper case, so the keyword must
// be passed in upper case. The first match wins. The pointer refers into the info vector and holds
// only until that vector changes.
const std::string* Script::Info(const std::string& keyword) const {
    for (const auto& item : info)
        if (item.first == keyword)
            return &item.second;
    return nullptr;
}

// On failure, whatever the earlier lines stored stays in out; error is written only then.
bool ParseScript(const std::string& text, Script* out, std::string* error) {
    std::stringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Lines inside file bodies are counted too, so the number in an error message matches the
        // script text.
        ++number;
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        std::string word, rest, value;
        bool hasValue = SplitLine(trimmed, &word, &rest, &value);
        if (word == "info" && hasValue) {
            out->info.emplace_back(Upper(rest), value);
        } else if (word == "salt") {
            out->salt = value;
        } else if (word == "user" && hasValue) {
            out->users[rest] = value;
        } else if (word == "refuse" && hasValue) {
            std::stringstream v(value);
            // With "3" alone, times keeps its default 0, which means the refusal always applies.
            Refusal r;
            v >> r.code >> r.times;
            out->refusals[rest] = r;
        } else if (word == "newpassword") {
            out->newPasswordCode = Number(value);
        } else if (word == "date") {
            std::stringstream v(value);
            // A value with only a date leaves time at its earlier setting, "0" by default.
            v >> out->date >> out->time;
        } else if (word == "db") {
            // The split at the first "=" would cut the item list apart, as in "db
            // DBID=MED1;DBNAME=Medline", so the items are read from the whole line after the two
            // letters of "db".
            out->databases.push_back(Items(trimmed.substr(2)));
        } else if (word == "file") {
            std::string name = Trim(trimmed.substr(4));
            std::string body;
            bool ended = false;
            // The body is taken from the same stream as raw lines: "#" lines, blank lines and
            // indentation belong to the file, and the outer loop resumes after "end".
            while (std::getline(in, line)) {
                ++number;
                if (Trim(line) == "end") {
                    ended = true;
                    break;
                }
                body += line + "\n";
            }
            // Without an end line the body has swallowed the rest of the script.
            if (!ended) {
                *error = "file " + name + " has no end line";
                return false;
            }
            out->files[name] = body;
        } else if (word == "readextra") {
            out->readExtra = Number(value);
        } else if (word == "filegen" && hasValue) {
            out->files[rest] = GeneratedFile(static_cast<size_t>(Number(value)));
        } else if (word == "filetime" && hasValue) {
            std::stringstream v(value);
            std::pair<int, int> t{0, 0};
            v >> t.first >> t.second;
            out->fileTimes[rest] = t;
        } else if (word == "record" && hasValue) {
            // The first mention of a database creates its entry, so its lines may come in any
            // order and mix with those of others.
            FakeDatabase& db = out->content[rest];
            db.id = rest;
            std::vector<FieldText> fields;
            std::stringstream parts(value);
            std::string part;
            while (std::getline(parts, part, '|')) {
                size_t eq = part.find('=');
                // The text after "=" is not trimmed here, and later "=" signs stay in it.
                if (eq != std::string::npos)
                    fields.push_back(
                        {Upper(Trim(part.substr(0, eq))), Escaped(part.substr(eq + 1))});
            }
            // Stored even when no field was found, so the numbering of later records still follows
            // the script lines.
            db.records.push_back(fields);
        } else if (word == "stopwords" && hasValue) {
            FakeDatabase& db = out->content[rest];
            db.id = rest;
            std::stringstream parts(value);
            std::string part;
            while (std::getline(parts, part, ','))
                db.stopwords.push_back(Upper(Trim(part)));
        } else if (word == "field" && hasValue) {
            FakeDatabase& db = out->content[rest];
            db.id = rest;
            std::vector<std::pair<std::string, std::string>> items;
            std::stringstream parts(value);
            std::string part;
            while (std::getline(parts, part, ';')) {
                // Unlike in Items, the keywords keep the case they are written in.
                size_t eq = part.find('=');
                if (eq != std::string::npos)
                    items.emplace_back(Trim(part.substr(0, eq)), Trim(part.substr(eq + 1)));
            }
            db.fields.push_back(items);
        } else if ((word == "helptopic" || word == "helpkeyword" || word == "graphic" ||
                    word == "subhead" || word == "termrec" || word == "treenode" ||
                    word == "tocentry" || word == "toclevel") &&
                   hasValue) {
            FakeDatabase& db = out->content[rest];
            db.id = rest;
            std::vector<std::string> row;
            std::stringstream parts(value);
            std::string part;
            while (std::getline(parts, part, '|'))
                row.push_back(Trim(part));
            // getline yields no piece after a final bar: "PA|AL|All|ALL|" gives four, and the
            // fifth, empty column is added here so that the row keeps its width.
            if (!value.empty() && value.back() == '|')
                row.emplace_back();  // an empty last value
            (word == "helptopic"     ? db.helpTopics
             : word == "helpkeyword" ? db.helpKeywords
             : word == "subhead"     ? db.subheadings
             : word == "termrec"     ? db.termRecords
             : word == "treenode"    ? db.treeNodes
             : word == "tocentry"    ? db.tocEntries
             : word == "toclevel"    ? db.tocLevels
                                     : db.graphics)
                .push_back(row);
        } else if (word == "hotlink" && hasValue) {
            FakeDatabase& db = out->content[rest];
            db.id = rest;
            // The last bar divides text from target, so the text itself may contain bars.
            size_t bar = value.rfind('|');
            if (bar == std::string::npos) {
                *error = "line " + std::to_string(number) + ": hotlink without target";
                return false;
            }
            db.hotlinks.emplace_back(Escaped(Trim(value.substr(0, bar))),
                                     Escaped(Trim(value.substr(bar + 1))));
        } else if (word == "permessage" && hasValue) {
            // Counts below 1 are raised to 1.
            out->recordsPerMessage[Number(rest)] = std::max(1, Number(value));
        } else if (word == "thesterm" && hasValue) {
            out->content[rest].id = rest;
            out->content[rest].thesaurusTerms.push_back(Trim(value));
        } else if (word == "dbtag" && hasValue) {
            // SplitLine cuts off only the first word, so rest still holds both names: "MINI D99"
            // gives id "MINI" and tag "D99".
            std::stringstream where(rest);
            std::string id, tag;
            where >> id >> tag;
            out->content[id].id = id;
            out->content[id].tags.emplace_back(tag, value);
        } else if (word == "gendb" && hasValue) {
            out->content[rest].id = rest;
            out->content[rest].generatedTerms = Number(value);
        } else if (word == "pagesize") {
            out->pageSize = std::max(1, Number(value));
        } else if (word == "progress") {
            out->progressNotes = Number(value);
        } else if (word == "fault" && hasValue) {
            std::stringstream where(rest);
            std::string type, occurrence;
            where >> type >> occurrence;
            Fault f;
            f.type = type == "*" ? -1 : Number(type);
            // A left-out occurrence counts as "*", so "fault 262 = close" applies to every request
            // of type 262.
            f.occurrence = occurrence == "*" || occurrence.empty() ? -1 : Number(occurrence);
            size_t space = value.find(' ');
            // "drop 30" gives action "drop" and argument "30"; without a space, as in "silence",
            // the whole value is the action.
            f.action = value.substr(0, space);
            f.argument = space == std::string::npos ? "" : Trim(value.substr(space));
            out->faults.push_back(f);
        } else {
            *error = "line " + std::to_string(number) + ": " + trimmed;
            return false;
        }
    }
    return true;
}

}  // namespace fakeneb
