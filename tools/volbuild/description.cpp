/*
 * Turns the text of a volume description into a VolumeSpec, one line at a time, in a single pass.
 * Run sorts lines into section headers, continuation lines, record lines and settings, and the
 * current section decides which handler a setting reaches. Handlers add to the last database,
 * record, group or term, so the order of the lines decides what belongs to what. A pointer to the
 * last record value lets a later indented line extend it. A fault throws at once with the current
 * line number, so no partial spec is returned.
 */
#include "tools/volbuild/description.h"

#include <sstream>

namespace volbuild {
namespace {

// A text of blanks only gives an empty string. The carriage return counts as a blank, so lines
// that end in CR LF parse like those that end in LF.
std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Only ASCII capitals change; other bytes, such as those of UTF-8 letters, pass through whatever
// the locale.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return s;
}

// Holds the state of one parse. It is never reset, so each text needs a new Parser, as
// ParseDescription makes one.
class Parser {
  public:
    VolumeSpec Run(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            ++lineNo_;
            // This test must come before the trim, which would remove the leading blank that marks
            // a continuation. It also comes before the comment and section tests, so an indented
            // "#" or "[" is text of the value. A line of blanks only falls through and is skipped
            // as empty.
            if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !Trim(line).empty()) {
                Continue(Trim(line));
                continue;
            }
            line = Trim(line);
            if (line.empty() || line[0] == '#')
                continue;
            if (line.front() == '[') {
                Section(line);
                continue;
            }
            if (section_ == "record") {
                RecordLine(line);
            } else {
                // Only the first "=" splits the line, so a value may hold more of them: "field =
                // PY 5 Year picture=0000" gives the key "field" and keeps "picture=0000" in the
                // value.
                size_t eq = line.find('=');
                if (eq == std::string::npos)
                    Fail("expected KEY = VALUE");
                Setting(Lower(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)));
            }
        }
        // Can only be judged at the end, since sections may come in any order; the message then
        // carries the number of the last line.
        if (spec_.databases.empty())
            Fail("no [database] section");
        return spec_;
    }

  private:
    [[noreturn]] void Fail(const std::string& why) {
        throw BuildError("description line " + std::to_string(lineNo_) + ": " + why);
    }

    // The reference points into a vector that grows with each [database] section, so fetch it anew
    // for each line instead of keeping it.
    DatabaseSpec& Db() {
        if (spec_.databases.empty())
            Fail("no [database] section before this line");
        return spec_.databases.back();
    }

    void Section(const std::string& line) {
        if (line.back() != ']')
            Fail("unclosed section name");
        // The header has at least two characters here, because it starts with "[" and ends with
        // "]", so size - 2 cannot wrap. "[ Record ]" gives "record", and "[]" gives an empty name
        // that is refused as unknown.
        section_ = Lower(Trim(line.substr(1, line.size() - 2)));
        // A new section ends the value before it. Growing the database or record lists may also
        // move the strings, which would leave the pointer dangling.
        lastValue_ = nullptr;
        if (section_ == "database") {
            spec_.databases.emplace_back();
            spec_.databases.back().records.clear();
        } else if (section_ == "record") {
            // Goes to the last database even when a [group] or [thesaurus] section stands between
            // them; without a database Db() throws.
            Db().records.emplace_back();
        } else if (section_ == "thesaurus") {
            // There is one thesaurus for the volume, so a second [thesaurus] section continues the
            // first, whereas each [group] starts a new entry.
            spec_.hasThesaurus = true;
        } else if (section_ == "group") {
            spec_.groups.emplace_back();
        } else if (section_ != "volume") {
            Fail("unknown section [" + section_ + "]");
        }
    }

    // Joins with one blank: "AB: lung cancer" followed by "  risk." gives "lung cancer risk."
    // Empty lines and comments in between do not clear the pointer, so the value can still
    // continue after them.
    void Continue(const std::string& text) {
        if (!lastValue_)
            Fail("continuation line without a value before it");
        *lastValue_ += " " + text;
    }

    void RecordLine(const std::string& line) {
        // Splits at the first colon, so "TI: Heart: a study" keeps "Heart: a study" as its value.
        // A colon in first place would leave the field without a name.
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            Fail("expected FIELD: value");
        // A record is there, since section_ becomes "record" for good only once Section has added
        // one.
        auto& rec = Db().records.back();
        std::string field = Trim(line.substr(0, colon));
        std::string value = Trim(line.substr(colon + 1));
        if (AsciiUpper(field) == "FT") {
            rec.fullText.push_back(value);
            // A single FT line in one record turns full text on for the whole database.
            Db().recordText.fullText = true;
            lastValue_ = &rec.fullText.back();
        } else {
            // A repeated field gives a further entry in file order, not a longer value. The
            // pointer is taken after the push, which may move the earlier entries.
            rec.values.push_back({field, value});
            lastValue_ = &rec.values.back().second;
        }
    }

    void Setting(const std::string& key, const std::string& value) {
        // Settings are single-line: with the pointer cleared, an indented line after one is
        // refused.
        lastValue_ = nullptr;
        if (section_ == "volume") {
            auto w = Words(value);
            if (key == "label") {
                spec_.label = value;
            } else if (key == "directory" && !w.empty()) {
                std::string kind = Lower(w[0]);
                if (kind == "label")
                    spec_.directory = DirectoryKind::kLabelDir;
                else if (kind == "named")
                    spec_.directory = DirectoryKind::kNamedDir;
                else if (kind == "dir21")
                    spec_.directory = DirectoryKind::kDir21;
                else if (kind == "vff")
                    spec_.directory = DirectoryKind::kDiscVff;
                else
                    Fail("directory must be label, named, dir21 or vff");
                if (w.size() > 1)
                    spec_.directoryName = w[1];
            } else {
                Fail("unknown volume setting '" + key + "'");
            }
            return;
        }
        if (section_ == "thesaurus") {
            Thesaurus(key, value);
            return;
        }
        if (section_ == "group") {
            Group(key, value);
            return;
        }
        if (section_ != "database")
            Fail("settings belong to [volume], [database], [group] or [thesaurus]");
        DatabaseSpec& db = Db();
        // Returns the position of the value in the list, and the callers compare it with 0 or 1,
        // so the order of the options matters. The options must be in lower case, because the
        // value is lowered first.
        auto choose = [&](const std::vector<std::string>& options) {
            std::string v = Lower(value);
            for (size_t i = 0; i < options.size(); ++i)
                if (v == options[i])
                    return i;
            Fail("'" + key + "' must be one of its listed values");
        };
        if (key == "code")
            db.code = AsciiUpper(value);
        else if (key == "title")
            db.title = value;
        else if (key == "second")
            db.secondText = value;
        else if (key == "family")
            db.family = value;
        else if (key == "feature")
            db.featureForm = choose({"new", "old"}) == 0 ? FeatureForm::kNew : FeatureForm::kOld;
        else if (key == "markup")
            db.markup = choose({"pre-i4", "i4"}) == 0 ? TextMarkup::kPreI4 : TextMarkup::kI4;
        else if (key == "text")
            db.recordText.form = choose({"plain", "compressed"}) == 0 ? RecordTextForm::kPlain
                                                                      : RecordTextForm::kCompressed;
        else if (key == "layout")
            db.index.inverted.layout =
                choose({"vxci", "old"}) == 0 ? InvertedLayout::kVxci : InvertedLayout::kOld;
        else if (key == "numbering")
            db.reversedNumbering = choose({"normal", "reversed"}) == 1;
        else if (key == "stopwords")
            for (auto& w : Words(value))
                db.stopwords.push_back(AsciiUpper(w));
        else if (key == "field")
            Field(db, value);
        else if (key == "expansion") {
            auto w = Words(value);
            if (w.size() != 2)
                Fail("expansion = WORD EXPANSION");
            db.expansions[w[0]] = w[1];
        } else if (key == "setting") {
            auto w = Words(value);
            if (w.size() < 2)
                Fail("setting = TAG VALUE");
            // Takes all that follows the tag instead of joining the words again, so blanks inside
            // the value survive: "TAG a  b" stores "a  b" with both blanks.
            db.settings.push_back({w[0], Trim(value.substr(value.find(w[0]) + w[0].size()))});
        } else {
            Fail("unknown database setting '" + key + "'");
        }
    }

    void Group(const std::string& key, const std::string& value) {
        // A group exists here, because entering the [group] section added it.
        GroupSpec& g = spec_.groups.back();
        if (key == "code") {
            g.code = AsciiUpper(value);
        } else if (key == "title") {
            g.title = value;
        } else if (key == "second") {
            g.secondText = value;
        } else if (key == "members") {
            for (auto& w : Words(value))
                g.members.push_back(AsciiUpper(w));
        } else if (key == "setting") {
            auto w = Words(value);
            if (w.size() < 2)
                Fail("setting = TAG VALUE");
            g.settings.push_back({w[0], Trim(value.substr(value.find(w[0]) + w[0].size()))});
        } else {
            Fail("unknown group setting '" + key + "'");
        }
    }

    // Splits at "|", each part trimmed.
    static std::vector<std::string> Parts(const std::string& value) {
        // Empty parts are kept, so positions hold: "a||b" gives three parts, and an empty value
        // gives one empty part.
        std::vector<std::string> out;
        size_t at = 0;
        for (;;) {
            size_t bar = value.find('|', at);
            out.push_back(Trim(value.substr(at, bar == std::string::npos ? bar : bar - at)));
            if (bar == std::string::npos)
                return out;
            at = bar + 1;
        }
    }

    void Thesaurus(const std::string& key, const std::string& value) {
        ThesaurusSpec& t = spec_.thesaurus;
        // Looks up the last term at each use, and refuses a term's key that comes before the first
        // "term" line.
        auto current = [&]() -> ThesaurusTerm& {
            if (t.terms.empty())
                Fail("'" + key + "' belongs to a term: give 'term = HEADING' first");
            return t.terms.back();
        };
        // Drops empty parts, so a stray "|" adds no empty entry. Repeated keys add to the list.
        auto list = [&](std::vector<std::string>& to) {
            for (const auto& p : Parts(value))
                if (!p.empty())
                    to.push_back(p);
        };
        if (key == "version") {
            t.version = value;
        } else if (key == "field") {
            t.field = AsciiUpper(value);
        } else if (key == "files") {
            t.fileBase = AsciiUpper(value);
        } else if (key == "label") {
            t.treeLabel = value;
        } else if (key == "exploded") {
            std::string v = Lower(value);
            if (v != "yes" && v != "no")
                Fail("exploded = yes | no");
            t.explodedEntries = v == "yes";
        } else if (key == "term") {
            t.terms.emplace_back();
            t.terms.back().heading = value;
        } else if (key == "tree") {
            for (const auto& w : Words(value))
                current().trees.push_back(AsciiUpper(w));
        } else if (key == "entry") {
            list(current().entries);
        } else if (key == "fx") {
            list(current().fx);
        } else if (key == "sa") {
            list(current().sa);
        } else if (key == "narrower") {
            list(current().narrowers);
        } else if (key == "allowable") {
            current().allowable = AsciiUpper(value);
        } else if (key == "explodable") {
            current().explodable = AsciiUpper(value);
        } else if (key == "history") {
            current().history = value;
        } else if (key == "scope") {
            current().scope = value;
        } else if (key == "previous") {
            current().former = value;
        } else if (key == "subheading") {
            auto p = Parts(value);
            if (p.size() < 3 || p.size() > 6 || p[1].size() != 1 || p[1][0] < '0' || p[1][0] > '3')
                Fail("subheading = CODE | TYPE 0-3 | name [| allowed [| excluded [| note]]]");
            // Parts left out become empty strings, so p[3] to p[5] can be read below. "DT | 2 |
            // drug therapy" gives type 2 with empty codes and note.
            p.resize(6);
            t.subheadings.push_back({AsciiUpper(p[0]), static_cast<unsigned>(p[1][0] - '0'), p[2],
                                     AsciiUpper(p[3]), AsciiUpper(p[4]), p[5]});
        } else {
            Fail("unknown thesaurus setting '" + key + "'");
        }
    }

    // The digit and length tests come before stol, so it cannot throw or overflow: "99999"
    // converts and then fails the range test. The upper limit also makes the cast to 16 bits
    // lossless.
    uint16_t FieldNumber(const std::string& text) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
            text.size() > 5)
            Fail("field numbers are decimal: 1-255 (a full-text field's first number up to 32766)");
        long n = std::stol(text);
        if (n < 1 || n > 32766)
            Fail("field numbers are decimal: 1-255 (a full-text field's first number up to 32766)");
        return static_cast<uint16_t>(n);
    }

    void Field(DatabaseSpec& db, const std::string& value) {
        auto w = Words(value);
        if (w.size() < 2)
            Fail("field = NAME NUMBER [long name] [options]");
        FieldDef f;
        f.name = AsciiUpper(w[0]);
        // NUMBER, or FIRST-LAST for a range of the fields within it.
        const std::string& num = w[1];
        // Without a dash, substr(0, npos) takes the whole word. "10-12" gives 10 and 12; "-5"
        // fails on its empty first half and "10-12-14" on the dash left in the second.
        size_t dash = num.find('-');
        f.number = FieldNumber(num.substr(0, dash));
        if (dash != std::string::npos) {
            f.lastNumber = FieldNumber(num.substr(dash + 1));
            if (f.lastNumber <= f.number)
                Fail("a field range must run upwards: FIRST-LAST");
        }
        std::string longName;
        // Options may stand anywhere after the number, and the words that match none form the long
        // name: "Year numeric ranges picture=0000" gives the long name "Year". An option word
        // therefore cannot be part of a long name.
        for (size_t i = 2; i < w.size(); ++i) {
            std::string o = Lower(w[i]);
            if (o == "termindex")
                f.ownIndex = false;
            else if (o == "hidden")
                f.hidden = true;
            else if (o == "numeric")
                f.numeric = true;
            else if (o == "expansions")
                f.expansions = true;
            else if (o == "nosearch")
                f.searchable = false;
            else if (o == "fulltext")
                f.fullText = true;
            else if (o == "ranges")
                f.numberRanges = true;
            else if (o.rfind("picture=", 0) == 0)
                f.picture = o.substr(8);
            else
                longName += (longName.empty() ? "" : " ") + w[i];
        }
        // Has to wait until all words are read, since "fulltext", which lifts the limit of 255,
        // may come last.
        if (!f.fullText && (f.number > 255 || f.lastNumber > 255))
            Fail("field numbers must be 1-255");
        f.longName = longName.empty() ? f.name : longName;
        db.fields.push_back(f);
    }

    VolumeSpec spec_;
    std::string section_;
    // Points into spec_ at the value a continuation line extends, and is null when there is none.
    // Whatever adds to the vectors behind it must set or clear it.
    std::string* lastValue_ = nullptr;
    int lineNo_ = 0;
};

}  // namespace

VolumeSpec ParseDescription(const std::string& text) {
    return Parser().Run(text);
}

}  // namespace volbuild
