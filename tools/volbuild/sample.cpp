/*
 * Turns Debian package lists, their translations and optional WordNet data into the spec of a
 * volume with one database and a thesaurus. Stanzas become Package values sorted by section and
 * name, and a package's position plus one is its record number in links and contents entries
 * alike. Word senses are attached next, then ThesaurusMaker builds the terms and keeps maps from
 * section, tag and sense to heading. Records take their subject headings from those maps, so the
 * thesaurus has to be made before the first record. The contents tree, the guide and the Windows
 * help come from the same sorted list and shared texts.
 */
#include "tools/volbuild/sample.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "tools/helpwrite/hlpfile.h"
#include "tools/volbuild/debcat.h"
#include "tools/volbuild/wordnet.h"

namespace volbuild {
namespace {

// Used both as the database code and as the file base of the thesaurus, so a change here renames
// the two together.
constexpr const char* kCode = "DEBN";
constexpr const char* kLabel = "DEBIAN1";

// One catalogue entry, filled by ReadPackages except for the senses. Text stays as it was read;
// the conversion to the code page happens when a heading or a record value is made.
struct Package {
    std::string name, section, component, version, maintainer, shortDesc, longDesc, homepage;
    std::string kind;
    std::vector<std::string> tags, links;  // links: relations in the order DP shows them
    // Synset numbers, set by SampleVolume after reading; the list stays empty when there is no
    // WordNet data.
    std::vector<uint32_t> senses;
    // 0 means that no year was found, and Record then leaves PY out.
    int year = 0;
};

std::string Cp(const std::string& s) {
    return ToCodePage437(s);
}

// Headings may not hold the field's separators.
std::string HeadingText(std::string s) {
    // In a DE value "; " parts two headings and "/" parts a heading from its subheading, so
    // "a/b;c" has to become "a-b-c" to remain one heading.
    for (char& c : s)
        if (c == ';' || c == '/')
            c = '-';
    return s;
}

// The comma added at the end flushes the last item, so the loop needs no special case after it.
// Blanks, tabs and line feeds are dropped wherever they stand, which joins fields folded over
// several lines; empty items are skipped.
std::vector<std::string> SplitTags(const std::string& field) {
    std::vector<std::string> out;
    std::string item;
    for (char c : field + ",") {
        if (c == ',') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
        } else if (c != ' ' && c != '\n' && c != '\t') {
            item += c;
        }
    }
    return out;
}

// The order of the result fixes the record numbers: SampleVolume, TocRun and Toc all count
// positions in this vector, so it must not be reordered once they have begun.
std::vector<Package> ReadPackages(const SampleInputs& in) {
    std::map<std::string, std::string> translations;
    for (const auto& t : in.translations)
        AddTranslations(t, translations);
    std::map<std::string, Package>
        byName;  // dumpavail gives one stanza a package; a repeat is dropped
    for (const Stanza& s : ParseStanzas(in.packages)) {
        Package p;
        p.name = s.Get("Package");
        // The first stanza of a name wins; a stanza without a name could be neither linked nor
        // listed and is skipped.
        if (p.name.empty() || byName.count(p.name))
            continue;
        std::string section = s.Get("Section");
        // "contrib/net" gives component "contrib" and section "net"; a plain "net" gives component
        // "main". An empty section, also one from "contrib/", becomes "unknown", so that each
        // package has a section to be grouped under.
        const size_t slash = section.find('/');
        p.component = slash == std::string::npos ? "main" : section.substr(0, slash);
        p.section = slash == std::string::npos ? section : section.substr(slash + 1);
        if (p.section.empty())
            p.section = "unknown";
        p.version = s.Get("Version");
        p.maintainer = MaintainerName(s.Get("Maintainer"));
        std::string description = s.Get("Description");
        // The first line is the short description and the rest the long one. Without a line feed
        // the whole text is short, since substr accepts npos as a length.
        const size_t lf = description.find('\n');
        p.shortDesc = description.substr(0, lf);
        if (lf != std::string::npos)
            p.longDesc = description.substr(lf + 1);
        // A translation found under the description's checksum replaces the long text taken from
        // the stanza; the short description is kept as it is.
        if (auto t = translations.find(s.Get("Description-md5")); t != translations.end())
            p.longDesc = t->second;
        p.homepage = s.Get("Homepage");
        p.tags = SplitTags(s.Get("Tag"));
        // The strongest relations come first and a repeated name keeps its first place, so a
        // package that is both in Depends and in Suggests shows once, among the Depends.
        for (const char* field : {"Pre-Depends", "Depends", "Recommends", "Suggests"})
            for (const auto& n : RelationNames(s.Get(field)))
                if (std::find(p.links.begin(), p.links.end(), n) == p.links.end())
                    p.links.push_back(n);
        p.year = VersionYear(p.version);
        // Needs the name, the section without its component and the split tags, so it has to
        // follow the lines that set them.
        p.kind = PackageKind(p.name, p.section, p.tags);
        byName.emplace(p.name, std::move(p));
    }
    std::vector<Package> out;
    out.reserve(byName.size());
    for (auto& [name, p] : byName)
        out.push_back(std::move(p));
    // The map was walked in name order, so sorting by section alone is enough as long as the sort
    // is stable. TocRun and Toc rely on the outcome: equal sections, and equal name prefixes
    // within them, lie side by side.
    std::stable_sort(out.begin(), out.end(), [](const Package& a, const Package& b) {
        return a.section < b.section;  // names stay in order within a section
    });
    return out;
}

// ---- word senses ------------------------------------------------------------------------------

// Words of short descriptions that WordNet also knows as rare nouns.
const std::set<std::string>& NotTerms() {
    // Looked up for single words alone, so a phrase that contains one of these can still match a
    // lemma. The entries are lower case because DescriptionWords lowers its words.
    static const std::set<std::string> k = {
        "a",     "an",           "and",     "are",     "as",          "at",     "based",   "be",
        "by",    "can",          "common",  "do",      "extra",       "fast",   "for",     "free",
        "from",  "full",         "general", "go",      "high",        "i",      "in",      "into",
        "is",    "it",           "its",     "just",    "light",       "like",   "low",     "main",
        "many",  "may",          "more",    "most",    "new",         "no",     "not",     "of",
        "on",    "one",          "open",    "or",      "other",       "over",   "own",     "plus",
        "set",   "simple",       "small",   "so",      "some",        "such",   "that",    "the",
        "this",  "to",           "two",     "up",      "use",         "using",  "very",    "via",
        "well",  "will",         "with",    "without", "x",           "yet",    "you",     "your",
        "dummy", "transitional", "meta",    "virtual", "metapackage", "binary", "binaries"};
    return k;
}

// Splits at every byte that is not an ASCII letter, digit, hyphen or apostrophe, bytes above 127
// included: "GNU C++ compiler" gives "gnu", "c", "compiler". The blank added at the end flushes
// the last word.
std::vector<std::string> DescriptionWords(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text + " ") {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '\'';
        if (letter) {
            w += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else {
            if (!w.empty())
                out.push_back(w);
            w.clear();
        }
    }
    return out;
}

// Finds word senses by greedy matching from left to right. One finder should serve all packages,
// because its cache then spares looking up the words that descriptions share.
class SenseFinder {
  public:
    explicit SenseFinder(const WordNet& wn) : wn_(wn) {}
    // The senses a short description uses, longest lemma first.
    std::vector<uint32_t> Senses(const std::string& text) {
        std::vector<uint32_t> out;
        const auto words = DescriptionWords(text);
        for (size_t i = 0; i < words.size();) {
            size_t used = 1;
            // Tries three words, then two, then one from position i. For "text editor for" the
            // candidates are "text_editor_for", "text_editor" and "text"; if the second has a
            // sense, both words are used up and "editor" is not looked up by itself. n starts at 1
            // or more, since i is below the word count.
            for (size_t n = std::min<size_t>(3, words.size() - i); n >= 1; --n) {
                std::string lemma = words[i];
                for (size_t k = 1; k < n; ++k)
                    lemma += "_" + words[i + k];
                // A single word is passed over when it is shorter than three characters, is a
                // listed common word, or consists of digits and hyphens, such as "802-11". The
                // step then moves on by one word.
                if (n == 1 && (lemma.size() < 3 || NotTerms().count(lemma) ||
                               lemma.find_first_not_of("0123456789-") == std::string::npos))
                    continue;
                const uint32_t s = Sense(lemma);
                if (s) {
                    // A sense found again is not listed twice, but its words still count as used.
                    if (std::find(out.begin(), out.end(), s) == out.end())
                        out.push_back(s);
                    used = n;
                    break;
                }
            }
            i += used;
        }
        return out;
    }

  private:
    // 0 stands for no sense. Misses are cached like hits, so an unknown word is asked for once.
    uint32_t Sense(const std::string& lemma) {
        auto it = cache_.find(lemma);
        if (it == cache_.end())
            it = cache_.emplace(lemma, wn_.ComputingSense(lemma)).first;
        return it->second;
    }
    const WordNet& wn_;
    std::map<std::string, uint32_t> cache_;
};

// ---- the thesaurus ------------------------------------------------------------------------

struct KindDef {
    const char* code;
    const char* name;
};
// The names have to equal the strings PackageKind returns: Headings writes that string after the
// slash, and the subheadings defined from this table must contain it.
const KindDef kKinds[] = {{"PR", "program"},           {"LI", "library"},
                          {"DV", "development files"}, {"DO", "documentation"},
                          {"DB", "debug symbols"},     {"DA", "data"}};

// Turns an index from 0 into a tree number part from 1: 0 gives "001", 998 gives "999". Callers
// stop before index 999, which keeps the parts at three digits and their text order equal to their
// number order.
std::string Component(size_t index) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%03zu", index + 1);
    return buffer;
}

// Builds the thesaurus and afterwards answers the headings of single packages. Call Make once,
// then Headings: the latter reads the maps that the former fills. The package vector is held by
// reference and the WordNet by pointer, so both must outlive the use made of them, and the senses
// must be in place before Make.
class ThesaurusMaker {
  public:
    ThesaurusMaker(const WordNet* wn, std::vector<Package>& packages) : wn_(wn), pk_(packages) {}

    ThesaurusSpec Make(size_t explodedMinimum) {
        spec_.version = "3.0";
        spec_.field = "DE";
        spec_.fileBase = kCode;
        spec_.explodedMinimum = explodedMinimum;
        spec_.subheadings.push_back({"", 0, "all kinds", "", "", ""});
        spec_.subheadings.push_back({"", 1, "without kind", "", "", ""});
        for (const KindDef& k : kKinds)
            spec_.subheadings.push_back({k.code, 2, k.name, "WST", "",
                                         std::string("Packages of the kind ") + k.name + "."});
        // The order decides who gets a plain heading when two collide: sections claim theirs
        // first, then tags, then WordNet terms, and the later one is numbered by Unique.
        Sections();
        Tags();
        if (wn_)
            WordNetTerms();
        // The spec is moved out, which is why Make is good for one call; the heading maps stay
        // behind for Headings.
        return std::move(spec_);
    }

    // The DE value of a package.
    std::string Headings(const Package& p) const {
        // For section "editors", tag "role::program" and kind "program" the value is "editors
        // (section)/program; program (role)/program", provided that Unique added no number.
        // Whatever has no term, such as a tag without "::", is left out, so DE names no heading
        // the thesaurus lacks.
        std::string out;
        auto add = [&](const std::string& heading) {
            if (heading.empty())
                return;
            if (!out.empty())
                out += "; ";
            out += heading + "/" + p.kind;
        };
        add(Find(sectionHeading_, p.section));
        for (const auto& t : p.tags)
            add(Find(tagHeading_, t));
        for (uint32_t s : p.senses)
            add(Find(senseHeading_, s));
        return out;
    }

  private:
    template <class K>
    static std::string Find(const std::map<K, std::string>& m, const K& k) {
        // Uses find rather than operator[] so that a miss yields an empty string and leaves the
        // map as it was; Headings is const and depends on that.
        auto it = m.find(k);
        return it == m.end() ? "" : it->second;
    }

    // A heading no other term has (by its key and its index form).
    std::string Unique(const std::string& wanted) {
        // Tries the heading itself, then "heading 2", "heading 3" and so on until both its key and
        // its index form are free. The comparison is made on the converted text, because two
        // different names can become equal through the code page or the replaced separators.
        std::string h = HeadingText(Cp(wanted));
        for (int n = 2; keys_.count(HeadingKey(h)) || forms_.count(ThesaurusIndexForm(h)); ++n)
            h = HeadingText(Cp(wanted)) + " " + std::to_string(n);
        keys_.insert(HeadingKey(h));
        forms_.insert(ThesaurusIndexForm(h));
        return h;
    }

    // The reference points into the term vector, so it is good until the next Add, which may move
    // the terms. Callers finish with one term before they add another.
    ThesaurusTerm& Add(const std::string& heading, std::vector<std::string> trees) {
        ThesaurusTerm t;
        t.heading = heading;
        t.trees = std::move(trees);
        spec_.terms.push_back(std::move(t));
        return spec_.terms.back();
    }

    void Sections() {
        // The set removes repeats and sorts the names, so the tree numbers follow the alphabet:
        // the first section is S01.001, the second S01.002.
        std::set<std::string> sections;
        for (const auto& p : pk_)
            sections.insert(p.section);
        Add(Unique("Archive sections"), {"S01"}).scope =
            "The sections of the Debian archive, each a subject class of packages.";
        size_t i = 0;
        for (const auto& s : sections) {
            if (i >= 999)
                break;
            // The map is keyed by the bare section name, as Headings looks it up, while the suffix
            // keeps the heading apart from tags and senses of the same name.
            sectionHeading_[s] = Unique(s + " (section)");
            Add(sectionHeading_[s], {"S01." + Component(i++)});
        }
    }

    void Tags() {
        // Facet to its values, both sorted and without repeats; the tree numbers below follow this
        // order.
        std::map<std::string, std::set<std::string>> facets;
        for (const auto& p : pk_)
            for (const auto& t : p.tags) {
                const size_t sep = t.find("::");
                // Both sides must be non-empty, so "::x" and "role::" give no term. The split is
                // at the first "::", hence "a::b::c" is value "b::c" of facet "a".
                if (sep != std::string::npos && sep > 0 && sep + 2 < t.size())
                    facets[t.substr(0, sep)].insert(t.substr(sep + 2));
            }
        if (facets.empty())
            return;
        Add(Unique("Debtags facets"), {"T01"}).scope =
            "The facets of the debtags vocabulary, each with its values.";
        size_t f = 0;
        for (const auto& [facet, values] : facets) {
            if (f >= 999)
                break;
            const std::string facetTree = "T01." + Component(f++);
            Add(Unique(facet + " (facet)"), {facetTree});
            size_t v = 0;
            for (const auto& value : values) {
                if (v >= 999)
                    break;
                const std::string heading = Unique(value + " (" + facet + ")");
                // Facet and value are joined again to the exact tag text, because Headings
                // searches with the whole tag. The heading may carry a number from Unique and
                // could not be derived from the tag later.
                tagHeading_[facet + "::" + value] = heading;
                Add(heading, {facetTree + "." + Component(v++)});
            }
        }
    }

    // Works in passes that build on each other: collect the synsets, count their lemmas, name them
    // all, link children to parents, number the tree, then write the terms. The naming must be
    // complete before the sorting and the related terms, which refer to headings of other synsets.
    void WordNetTerms() {
        // The senses used and all their hypernyms.
        std::set<uint32_t> all;
        std::vector<uint32_t> todo;
        for (const auto& p : pk_)
            todo.insert(todo.end(), p.senses.begin(), p.senses.end());
        while (!todo.empty()) {
            const uint32_t s = todo.back();
            todo.pop_back();
            // Unknown numbers never enter the set, and the later passes dereference Synset(s) for
            // its members on that ground. A synset already in the set is not expanded again, which
            // also ends the walk when hypernyms form a cycle.
            const WordNetSynset* syn = wn_->Synset(s);
            if (!syn || !all.insert(s).second)
                continue;
            todo.insert(todo.end(), syn->hypernyms.begin(), syn->hypernyms.end());
        }
        // How many synsets of the thesaurus each lemma names.
        std::map<std::string, int> named;
        // Counts by heading key, so spellings that share a key count as the same lemma. A count
        // above 1 makes SenseHeading add a qualifier and bars the lemma from the entry terms.
        for (uint32_t s : all)
            for (const auto& l : wn_->Synset(s)->lemmas)
                ++named[HeadingKey(l)];
        for (uint32_t s : all)
            senseHeading_[s] = Unique(SenseHeading(*wn_->Synset(s), named));
        // Children by heading; tree numbers from the hypernym paths.
        std::map<uint32_t, std::vector<uint32_t>> children;
        std::vector<uint32_t> tops;
        for (uint32_t s : all) {
            bool hasParent = false;
            // A synset with two hypernyms is listed under both and so can get two tree numbers. A
            // link to itself is ignored, as it would hide a top.
            for (uint32_t h : wn_->Synset(s)->hypernyms)
                if (all.count(h) && h != s) {
                    children[h].push_back(s);
                    hasParent = true;
                }
            if (!hasParent)
                tops.push_back(s);
        }
        // The headings of all synsets exist by now, so operator[] reads here and adds nothing to
        // the map.
        auto byHeading = [&](uint32_t a, uint32_t b) {
            return senseHeading_[a] < senseHeading_[b];
        };
        for (auto& [h, list] : children)
            std::sort(list.begin(), list.end(), byHeading);
        std::sort(tops.begin(), tops.end(), byHeading);
        std::map<uint32_t, std::vector<std::string>> trees;
        // The limit of 99 keeps the top numbers at two digits, W01 to W99.
        for (size_t i = 0; i < tops.size() && i < 99; ++i) {
            char top[8];
            std::snprintf(top, sizeof top, "W%02zu", i + 1);
            Place(tops[i], top, children, trees, 0);
        }
        // Terms in offset order; entry terms, related terms and notes.
        std::set<std::string> entryKeys;
        for (uint32_t s : all) {
            const WordNetSynset& syn = *wn_->Synset(s);
            ThesaurusTerm& t = Add(senseHeading_[s], trees[s]);
            t.scope = Cp(syn.gloss);
            for (const auto& l : syn.lemmas) {
                const std::string e = HeadingText(Cp(l));
                const std::string key = HeadingKey(e);
                // keys_ already holds all the headings, so a lemma equal to one of them, its own
                // term's included, is not repeated as an entry. entryKeys gives a lemma key to the
                // first term that claims it, so an entry leads to one term.
                if (key.empty() || keys_.count(key) || named[HeadingKey(l)] > 1 ||
                    !entryKeys.insert(key).second)
                    continue;
                t.entries.push_back(e);
            }
            for (uint32_t r : syn.related)
                if (all.count(r))
                    t.sa.push_back(senseHeading_[r]);
        }
    }

    // The first lemma, with a qualifier when it names several synsets of
    // the thesaurus: another lemma of its own, else its first hypernym.
    std::string SenseHeading(const WordNetSynset& syn, const std::map<std::string, int>& named) {
        const std::string& first = syn.lemmas.front();
        // at() finds each lemma because the counting pass covered the same synsets; calling this
        // for a synset outside that set could throw.
        if (named.at(HeadingKey(first)) <= 1)
            return first;
        std::string qualifier;
        // Takes the first unambiguous other lemma but lets a later one of several words replace a
        // single word. With "b", "c d" and "e f" as candidates, "b" is taken first, "c d" replaces
        // it and "e f" no longer does.
        for (const auto& l : syn.lemmas)
            if (l != first && named.at(HeadingKey(l)) <= 1 &&
                (qualifier.empty() ||
                 (qualifier.find(' ') == std::string::npos && l.find(' ') != std::string::npos)))
                qualifier = l;
        // Without such a lemma the first hypernym that can be found lends its first lemma, giving
        // "lemma (broader lemma)". If that fails too, the bare lemma is returned and Unique tells
        // the terms apart by a number.
        if (qualifier.empty())
            for (uint32_t h : syn.hypernyms)
                if (const WordNetSynset* up = wn_->Synset(h)) {
                    qualifier = up->lemmas.front();
                    break;
                }
        return qualifier.empty() ? first : first + " (" + qualifier + ")";
    }

    // Gives a synset its place under 'number' and its children theirs.
    void Place(uint32_t s, const std::string& number,
               const std::map<uint32_t, std::vector<uint32_t>>& children,
               std::map<uint32_t, std::vector<std::string>>& trees, int depth) {
        // Tree numbers longer than the readers keep, too many places a term,
        // or a cycle in the hypernyms end the walk.
        std::vector<std::string>& mine = trees[s];
        // Returning here also skips the children, so a synset at its limit does not hand further
        // numbers down to its subtree.
        if (number.size() > 79 || mine.size() >= kMaxTreesPerTerm || depth > 40)
            return;
        // Each path from a top adds one number, so a synset reached through two parents is walked
        // twice, and its children get numbers under both.
        mine.push_back(number);
        auto it = children.find(s);
        if (it == children.end())
            return;
        // Children are in heading order, so the second child of W01.003 becomes W01.003.002. The
        // index is capped at what Component can write in three digits.
        for (size_t i = 0; i < it->second.size() && i < 999; ++i)
            Place(it->second[i], number + "." + Component(i), children, trees, depth + 1);
    }

    // Null when there is no WordNet data; Make then skips WordNetTerms, the user of this pointer.
    const WordNet* wn_;
    std::vector<Package>& pk_;
    ThesaurusSpec spec_;
    // The keys and index forms of the headings given out so far. Unique adds to both, and
    // WordNetTerms reads keys_ to keep entry terms apart from headings.
    std::set<std::string> keys_, forms_;
    // Bare section name or whole tag to the heading as it was finally given out.
    std::map<std::string, std::string> sectionHeading_, tagHeading_;
    std::map<uint32_t, std::string> senseHeading_;
};

// ---- records ------------------------------------------------------------------------------

// Braces are the field text's object marks: doubled when meant as text.
std::string Literal(const std::string& s) {
    // The opening brace alone is doubled: "a{b}" becomes "a{{b}". Apply this to plain text values
    // and not to a finished link, whose own brace would be doubled as well.
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '{')
            out += '{';
    }
    return out;
}

std::vector<FieldDef> Fields() {
    const std::pair<const char*, const char*> names[] = {
        {"TI", "Title"},       {"PN", "Package name"},     {"AU", "Maintainer"},
        {"AB", "Description"}, {"DE", "Subject headings"}, {"KW", "Debtags"},
        {"SU", "Section"},     {"PT", "Package kind"},     {"PY", "Year"},
        {"ED", "Version"},     {"SO", "Release"},          {"UR", "Homepage"},
        {"DP", "Relations"}};
    std::vector<FieldDef> out;
    // Numbers follow the place in the list, from 1 for TI to 13 for DP, so a field inserted in the
    // middle renumbers those after it.
    uint16_t number = 1;
    for (const auto& [name, longName] : names) {
        FieldDef f;
        f.name = name;
        f.number = number++;
        f.longName = longName;
        // The year is a number: searched by value and by ranges ("PY > 2020",
        // "PY = 2019-2021"), keyed by four digits so that its keys collate
        // as numbers.
        if (f.name == "PY") {
            f.numeric = true;
            f.numberRanges = true;
            f.picture = "0000";
        }
        // The subject headings: each heading is one term of the index (the
        // thesaurus searches), and their words are terms too, so that
        // "python IN DE" finds what DE shows.
        if (f.name == "DE")
            f.doublePosted = true;
        out.push_back(f);
    }
    return out;
}

RecordSpec Record(const Package& p, const std::map<std::string, uint32_t>& recordOf,
                  const ThesaurusMaker& thesaurus, const SampleInputs& in) {
    // Empty values are dropped by add, so a record holds just the fields that have something to
    // show.
    RecordSpec r;
    auto add = [&](const char* field, const std::string& value) {
        if (!value.empty())
            r.values.push_back({field, value});
    };
    // The conversion comes before the doubling of braces, so that a brace produced by the
    // transliteration would be doubled too.
    add("TI", Literal(Cp(p.name + ": " + p.shortDesc)));
    add("PN", Literal(p.name));
    add("AU", Literal(Cp(p.maintainer)));
    add("AB", Literal(Cp(DescriptionParagraphs(p.longDesc))));
    add("DE", thesaurus.Headings(p));
    std::string tags;
    for (const auto& t : p.tags)
        tags += (tags.empty() ? "" : "; ") + Literal(t);
    add("KW", tags);
    add("SU", Literal(p.section));
    add("PT", p.kind);
    if (p.year)
        add("PY", std::to_string(p.year));
    add("ED", Literal(p.version));
    add("SO", Literal(in.release + " " + p.component));
    add("UR", Literal(p.homepage));
    std::string links;
    // At most 250 relations are shown. They are in order of strength, so the ones cut off are the
    // weakest.
    for (size_t i = 0; i < p.links.size() && i < 250; ++i) {
        const std::string& n = p.links[i];
        links += links.empty() ? "" : "; ";
        auto it = recordOf.find(n);
        // A package of the catalogue becomes a link by record number: libc6 at record 42 gives
        // "{H42,0,0,0,0:libc6}". Other names stay plain text, as there is no record to lead to.
        if (it != recordOf.end())
            links += "{H" + std::to_string(it->second) + ",0,0,0,0:" + n + "}";
        else
            links += Literal(n);
    }
    add("DP", links);
    return r;
}

// ---- table of contents --------------------------------------------------------------------

// Entries for a run of packages (indexes into the records): one each when
// the run is short, else groups by longer and longer name prefixes.
std::vector<TocEntry> TocRun(const std::vector<Package>& pk, size_t from, size_t to,
                             size_t prefix) {
    std::vector<TocEntry> out;
    // Past a prefix of six characters the run is listed in full even if it is longer than kTocRun,
    // which bounds the depth of the tree.
    if (to - from <= kTocRun || prefix > 6) {
        for (size_t i = from; i < to; ++i) {
            TocEntry e;
            e.title = pk[i].name.substr(0, 150);
            e.firstRecord = static_cast<uint32_t>(i + 1);
            out.push_back(e);
        }
        return out;
    }
    for (size_t i = from; i < to;) {
        // Sorted names put equal prefixes side by side, so one forward scan finds the group. A
        // name shorter than the prefix is its own key and forms a group of one.
        const std::string key = pk[i].name.substr(0, prefix);
        size_t j = i;
        while (j < to && pk[j].name.substr(0, prefix) == key)
            ++j;
        TocEntry e;
        e.title = key + (j - i > 1 ? "..." : "");
        e.firstRecord = static_cast<uint32_t>(i + 1);
        // A group of one is shown as the package itself, without a level below it. A larger one is
        // split again with one more character: "li..." may hold "lib..." and "lis...".
        if (j - i == 1)
            e.title = pk[i].name.substr(0, 150);
        else
            e.children = TocRun(pk, i, j, prefix + 1);
        out.push_back(e);
        i = j;
    }
    return out;
}

TocSpec Toc(const std::vector<Package>& pk) {
    TocSpec toc;
    for (size_t i = 0; i < pk.size();) {
        size_t j = i;
        // Relies on the sort by section; in an unsorted list a section would appear once for each
        // separate run.
        while (j < pk.size() && pk[j].section == pk[i].section)
            ++j;
        TocEntry e;
        // The number in brackets is the count of packages in the section, as in "net (312)".
        e.title = pk[i].section + " (" + std::to_string(j - i) + ")";
        e.firstRecord = static_cast<uint32_t>(i + 1);
        e.children = TocRun(pk, i, j, 1);
        toc.root.push_back(e);
        i = j;
    }
    return toc;
}

// ---- the guide ----------------------------------------------------------------------------

struct FieldHelp {
    const char* name;
    const char* text;
};
// Shared by the guide and the Windows help. The order sets the guide's topic positions and the
// help's context numbers, and each name must also be in Fields(), or LongName returns an empty
// title.
const FieldHelp kFieldHelp[] = {
    {"TI", "The package name and its short description, as the hit list shows them."},
    {"PN", "The package name: one term. Links from other records lead here."},
    {"AU", "The maintainer: a person or a team, without the e-mail address."},
    {"AB",
     "The long description from the English translation list, paragraphs kept. "
     "Packages without a translation have no AB."},
    {"DE",
     "Subject headings of the thesaurus: the section, the debtags and the WordNet "
     "senses of the short description, each with the package kind as subheading. "
     "Search with THESAURUSTERM, EXP, TREE: and heading/kind, or by their words "
     "with IN DE (python IN DE)."},
    {"KW", "Debtags: facet and value, such as role::program."},
    {"SU", "The section of the archive."},
    {"PT",
     "The package kind: program, library, development files, documentation, debug "
     "symbols or data (from the name, the section and the role tags)."},
    {"PY",
     "The year of a date in the version (0.5+git20201231 gives 2020); most packages "
     "have none. A number field: compared (PY = 2020, PY > 2020, PY <= 2019) and "
     "searched by ranges (PY = 2019-2021)."},
    {"ED", "The version."},
    {"SO", "The release and the archive component."},
    {"UR", "The homepage."},
    {"DP",
     "Depends and Pre-Depends, then Recommends and Suggests. Each package of the "
     "catalogue is a link to its record; virtual and absent packages are plain text."},
};

// A field's long name (as Fields() gives it), for the guide and the help.
std::string LongName(const char* field) {
    for (const auto& f : Fields())
        if (f.name == field)
            return f.longName;
    return "";
}

// The database's Windows help (DEBN.HLP, "L14"): the contents, the fields
// with a topic for each under the keyword the field lists ask for
// ("zzfield-" and the field's name; "fields" for the list), the search
// examples and the thesaurus, from the same texts as the guide.
Bytes SampleHelp(const std::string& intro, const std::string& examples,
                 const std::string& thesaurus) {
    using helpwrite::Paragraph;
    auto paragraphs = [](const std::string& text, const std::string& separator) {
        std::vector<Paragraph> out;
        // Cuts the text at each separator and drops empty pieces. For the last piece end is the
        // text size, so the next start lies beyond it and the loop ends.
        for (size_t at = 0; at <= text.size();) {
            size_t end = text.find(separator, at);
            if (end == std::string::npos)
                end = text.size();
            if (end > at)
                out.push_back({{{text.substr(at, end - at), ""}}});
            at = end + separator.size();
        }
        return out;
    };
    helpwrite::HelpSpec help;
    help.title = "Debian packages Help";
    helpwrite::Topic contents{
        "Debian packages", {"contents"}, {}, {"contents"}, paragraphs(intro, "\r\n\r\n")};
    // Each pair is a text and the topic it jumps to; an empty second part is plain text. The
    // targets must match the identifiers given to the topics further down.
    contents.paragraphs.push_back({{{"See ", ""},
                                    {"Fields", "fields"},
                                    {", ", ""},
                                    {"Search examples", "searching"},
                                    {" and ", ""},
                                    {"The thesaurus", "thesaurus"},
                                    {".", ""}}});
    // The fields' topics carry context numbers too: a help viewer that
    // takes no keywords is asked for them by number.
    constexpr uint32_t kFieldsContext = 100;
    helpwrite::Topic fields{"Fields", {"fields"}, {kFieldsContext}, {"fields"}, {}};
    std::vector<helpwrite::Topic> fieldTopics;
    for (const FieldHelp& h : kFieldHelp) {
        const std::string longName = LongName(h.name);
        // This identifier joins the line in the field list to the topic pushed below, so both have
        // to use the same string.
        std::string name = std::string("field_") + h.name;
        fields.paragraphs.push_back({{{std::string(h.name) + "  ", ""}, {longName, name}}});
        // The context number is 101 plus the position in kFieldHelp: TI gets 101, PN 102 and DP
        // 113. The size is read before the push, so it is the new topic's own position.
        fieldTopics.push_back({longName + " field (" + h.name + ")",
                               {name},
                               {kFieldsContext + 1 + static_cast<uint32_t>(fieldTopics.size())},
                               {std::string("zzfield-") + h.name},
                               {{{{h.text, ""}}}}});
    }
    help.topics.push_back(std::move(contents));
    help.topics.push_back(std::move(fields));
    help.topics.insert(help.topics.end(), fieldTopics.begin(), fieldTopics.end());
    help.topics.push_back(
        {"Search examples", {"searching"}, {}, {"searching"}, paragraphs(examples, "\r\n")});
    help.topics.push_back(
        {"The thesaurus", {"thesaurus"}, {}, {"thesaurus"}, paragraphs(thesaurus, "\r\n")});
    return helpwrite::WriteHelpFile(help);
}

GuideTopic Topic(const std::string& title, uint16_t level, uint16_t code, const std::string& text) {
    GuideTopic t;
    t.title = title;
    t.level = level;
    t.typeCode = code;
    t.text = ToBytes(text);
    return t;
}

// Keywords refer to topics by position from 0, so a topic put in or moved shifts the later ones.
// The thesaurus must be finished beforehand, because the introduction states its number of terms.
GuideSpec Guide(const std::vector<Package>& pk, const ThesaurusSpec& th, const SampleInputs& in,
                bool hasWordNet) {
    GuideSpec g;
    g.hasGeneral = true;
    auto& topics = g.general.topics;
    auto& keywords = g.general.keywords;
    std::set<std::string> sections;
    size_t described = 0;
    for (const auto& p : pk) {
        sections.insert(p.section);
        // Adds 1 for each package with a long description, from the stanza or from a translation.
        described += !p.longDesc.empty();
    }
    const std::string intro =
        "The Debian package catalogue of " + in.release +
        (in.listsDate.empty() ? std::string() : " (lists of " + in.listsDate + ")") + ": " +
        std::to_string(pk.size()) + " packages in " + std::to_string(sections.size()) +
        " sections, " + std::to_string(described) + " with a long description; " +
        std::to_string(th.terms.size()) +
        " thesaurus terms.\r\n\r\nSources: the package lists (apt-cache dumpavail), the "
        "English translation lists and WordNet 3.0 (wordnet-base).\r\n\r\nHeuristic: the "
        "package kind, the year, the WordNet senses (a computing sense is preferred) and "
        "their headings. Text is stored in code page 437: other characters are transliterated "
        "or shown as \"?\".";
    topics.push_back(Topic("Introduction", 0, 5, intro));
    std::string list;
    for (const auto& f : Fields())
        list += f.name + "  " + f.longName + "\r\n";
    topics.push_back(Topic("Fields", 0, 2, list));
    // Position 1 is the Fields topic, pushed right after the introduction at 0. This number is
    // fixed by hand, unlike those below, and must change if a topic is put before it.
    keywords.push_back({"Fields", {1}});
    for (const FieldHelp& h : kFieldHelp) {
        const std::string longName = LongName(h.name);
        // The size before the push is the position the topic is about to get: TI becomes 2 and DP
        // 14, which leaves 15 for the search examples and 16 for the thesaurus.
        keywords.push_back(
            {std::string("zzfield-") + h.name, {static_cast<uint16_t>(topics.size())}});
        topics.push_back(Topic(longName + " field", 1, 3, h.text));
    }
    const std::string examples =
        "editor               words anywhere\r\n"
        "bash IN PN           a package by name\r\n"
        "games IN SU          a section\r\n"
        "THESAURUSTERM text editor\r\n"
        "EXP computer program the term and every narrower term\r\n"
        "compiler/documentation   the documentation packages of compilers\r\n"
        "PY = 2020            packages with a date of 2020 in their version\r\n"
        "PY > 2020            a date after 2020\r\n"
        "PY = 2019-2021       a date from 2019 to 2021";
    keywords.push_back({"Searching", {static_cast<uint16_t>(topics.size())}});
    topics.push_back(Topic("Search examples", 0, 5, examples));
    const std::string thesaurus =
        std::string(
            "Three trees: S01 the archive sections, T01 the debtags facets and "
            "values") +
        (hasWordNet ? ", and W01 on the WordNet noun senses that the short descriptions "
                      "use (longest lemma first) with all their hypernyms: broader and "
                      "narrower terms are hypernyms and hyponyms, related terms part and "
                      "member relations, entry terms the synset's other lemmas, notes "
                      "the glosses. A lemma naming several synsets gets a qualifier."
                    : ".") +
        " Subheadings are the package kinds.";
    keywords.push_back({"Thesaurus", {static_cast<uint16_t>(topics.size())}});
    topics.push_back(Topic("The thesaurus", 0, 5, thesaurus));
    // Reuses the three long texts built above, so guide and help say the same. Their line breaks
    // matter, because SampleHelp splits the introduction at blank lines and the other two at each
    // line end.
    g.winHelp = SampleHelp(intro, examples, thesaurus);
    g.headeredTitle = ToBytes("Debian packages\r\n" + in.release + "\r\n" +
                              std::to_string(pk.size()) + " packages");
    return g;
}

}  // namespace

// The first matching rule wins, so the order matters: "libfoo-dev" would also pass the library
// test by its prefix but is caught earlier as development files. The returned strings must be
// those in kKinds.
std::string PackageKind(const std::string& name, const std::string& section,
                        const std::vector<std::string>& tags) {
    auto ends = [&](const char* e) {
        const std::string s(e);
        // The name must be longer than the ending, so a package called just "-dev" would not
        // match.
        return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    auto tagged = [&](const char* t) {
        return std::find(tags.begin(), tags.end(), t) != tags.end();
    };
    if (ends("-dbg") || ends("-dbgsym") || section == "debug")
        return "debug symbols";
    if (ends("-dev") || section == "libdevel" || tagged("role::devel-lib"))
        return "development files";
    if (ends("-doc") || section == "doc" || tagged("role::documentation"))
        return "documentation";
    if (ends("-data") || ends("-common") || section == "fonts" || tagged("role::app-data") ||
        tagged("role::data"))
        return "data";
    // Section "libs" or the shared library tag is enough by itself. A name that merely begins with
    // "lib" counts unless it is tagged role::program, so a tagged "libreoffice" remains a program.
    if (section == "libs" || tagged("role::shared-lib") ||
        (name.compare(0, 3, "lib") == 0 && !tagged("role::program")))
        return "library";
    return "program";
}

// The steps depend on each other: read and sort, attach senses, make the thesaurus, then write
// records that look up its headings.
VolumeSpec SampleVolume(const SampleInputs& in, const SampleOptions& opt) {
    std::vector<Package> packages = ReadPackages(in);
    if (packages.empty())
        throw BuildError("the package catalogue holds no package: nothing written");
    // Declared out here because the maker keeps the bare pointer after this block; it stays null
    // when no WordNet data is given.
    std::unique_ptr<WordNet> wn;
    if (!in.wordnetData.empty()) {
        wn = std::make_unique<WordNet>(in.wordnetData, in.wordnetIndex, in.wordnetExceptions);
        SenseFinder finder(*wn);
        for (auto& p : packages)
            p.senses = finder.Senses(p.shortDesc);
    }
    ThesaurusMaker maker(wn.get(), packages);
    VolumeSpec v;
    v.label = kLabel;
    v.hasThesaurus = true;
    v.thesaurus = maker.Make(opt.explodedMinimum);

    DatabaseSpec db;
    db.code = kCode;
    db.title = "Debian packages";
    // Cut to 36 characters; the fixed ending takes 19, so a release name of up to 17 keeps it
    // whole.
    db.secondText = (in.release + ", WordNet thesaurus").substr(0, 36);
    db.family = "DE";
    db.fields = Fields();
    db.stopwords = {"A", "AN", "AND", "FOR", "OF", "THE", "TO", "WITH"};
    db.keepTokens = false;
    // Filled for all packages before the first record is written, since a relation may point to a
    // later record as well as to an earlier one.
    std::map<std::string, uint32_t> recordOf;
    for (size_t i = 0; i < packages.size(); ++i)
        recordOf[packages[i].name] = static_cast<uint32_t>(i + 1);
    db.records.reserve(packages.size());
    // Records are pushed in package order, so their positions agree with recordOf and with the
    // contents tree.
    for (const auto& p : packages)
        db.records.push_back(Record(p, recordOf, maker, in));
    db.tocTree = Toc(packages);
    db.guides = Guide(packages, v.thesaurus, in, wn != nullptr);
    v.databases.push_back(std::move(db));
    return v;
}

// The spec is complete before BuildVolume is entered, so an empty catalogue throws before that
// call begins.
VolumeResult BuildSample(const std::string& dir, const SampleInputs& in, const SampleOptions& opt) {
    return BuildVolume(dir, SampleVolume(in, opt));
}

}  // namespace volbuild
