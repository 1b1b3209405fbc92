/*
 * Makes the test volumes: a database of six records, a group of two such, one with a thesaurus, a
 * large generated one, a journal with a table of contents, and several with guides. Functions that
 * return a spec only fill structs; the Build functions wrap them in a VolumeSpec and pass it to
 * BuildVolume with the target directory. The specs build on one another, with MiniSpec behind the
 * group and thesaurus databases and TitleAndAbstract behind them all, so a change to a shared
 * helper reaches several volumes.
 */
#include <initializer_list>
#include <random>
#include <set>

#include "core/runtime/cfgitems.h"
#include "tools/volbuild/volbuild.h"

namespace volbuild {

namespace {

// Fields 1 and 2 are taken here, so specs that add a field number it from 3 on, or from 256 for
// full text. Settings not named keep the defaults of FieldDef.
std::vector<FieldDef> TitleAndAbstract() {
    FieldDef ti;
    ti.name = "TI";
    ti.number = 1;
    ti.longName = "Title";
    FieldDef ab;
    ab.name = "AB";
    ab.number = 2;
    ab.longName = "Abstract";
    return {ti, ab};
}

}  // namespace

// The words are few enough to count hits by hand: "heart" is in records 1, 3, 5 and 6, "lung" in
// 1, 2, 4 and 5. Record 5 has no title, and the abstract of record 1 has two sentences. Other
// specs rely on there being six records in this order.
DatabaseSpec MiniSpec(const MiniOptions& opt) {
    DatabaseSpec s;
    s.code = "MINI";
    s.title = "Mini test database";
    s.secondText = "Six records";
    s.fields = TitleAndAbstract();
    s.stopwords = {"AND", "OF", "THE"};
    s.records = {
        {{{"TI", "heart lung"}, {"AB", "lung cancer risk. the heart"}}, {}},
        {{{"TI", "lung cancer"}}, {}},
        {{{"TI", "liver"}, {"AB", "heart and liver"}}, {}},
        {{{"TI", "cancer of lung"}}, {}},
        {{{"AB", "lung disease. heart"}}, {}},
        {{{"TI", "heart"}}, {}},
    };
    s.featureForm = opt.feature;
    s.markup = opt.markup;
    s.recordText.form = opt.text;
    s.index.inverted.layout = opt.layout;
    s.reversedNumbering = opt.reversedNumbering;
    s.recordRangeItems = opt.recordRangeItems;
    return s;
}

// A shorthand that leaves the other options at their defaults.
VolumeResult BuildMini(const std::string& dir, InvertedLayout layout) {
    MiniOptions opt;
    opt.layout = layout;
    return BuildMini(dir, opt);
}

VolumeResult BuildMini(const std::string& dir, const MiniOptions& opt) {
    VolumeSpec v;
    v.label = "MINI1";
    v.directory = opt.directory;
    v.databases.push_back(MiniSpec(opt));
    return BuildVolume(dir, v);
}

VolumeResult BuildGroupVolume(const std::string& dir) {
    VolumeSpec v;
    v.label = "MGRP1";
    DatabaseSpec a = MiniSpec();
    // Both databases come from MiniSpec with the code MINI, so each needs a code of its own before
    // the group can name it.
    a.code = "MINA";
    a.title = "Mini A";
    MiniOptions old;
    old.layout = InvertedLayout::kOld;
    DatabaseSpec b = MiniSpec(old);
    b.code = "MINB";
    b.title = "Mini B";
    // Without "THE" the two members differ in stopwords as well as in index layout: the word "the"
    // in the first abstract is a stopword in MINA only.
    b.stopwords = {"AND", "OF"};
    v.databases = {a, b};
    GroupSpec g;
    g.code = "MGRP";
    g.title = "Both minis";
    // Members are named by database code, so these must follow the codes set above.
    g.members = {"MINA", "MINB"};
    v.groups.push_back(g);
    return BuildVolume(dir, v);
}

ThesaurusSpec ThesThesaurus(const ThesOptions& opt) {
    ThesaurusSpec t;
    // Adds a term and returns a reference into t.terms for filling in the rest. The next call may
    // move the vector's elements, so a reference must be finished with before another term is
    // added.
    auto term = [&](const char* heading, std::vector<std::string> trees) -> ThesaurusTerm& {
        ThesaurusTerm x;
        x.heading = heading;
        x.trees = std::move(trees);
        t.terms.push_back(x);
        return t.terms.back();
    };
    term("Tumours", {"C04"});
    term("Tumours by Organ", {"C04.588"});
    // The one term with two tree numbers: it lies below "Tumours by Organ" (C04.588) and also
    // below "Lung Diseases" (C10.300). All its details are set before the next call of term.
    ThesaurusTerm& lung = term("Lung Tumours", {"C04.588.894", "C10.300.540"});
    lung.entries = {"Lung Cancer"};
    lung.fx = {"Smoking"};
    lung.sa = {"Lung Diseases"};
    lung.scope = "Tumours of the lung. Also cancer of the lung.";
    term("Organ Diseases", {"C10"});
    term("Heart Diseases", {"C10.228"});
    term("Heart Failure", {"C10.228.140"});
    term("Lung Diseases", {"C10.300"});
    term("Liver Diseases", {"C10.400"});
    // These two have no tree number, so only the narrower entry here ties "Pipe Smoking" to
    // "Smoking".
    term("Smoking", {}).narrowers = {"Pipe Smoking"};
    term("Pipe Smoking", {});
    t.subheadings = {
        {"", 0, "all subheadings", "", "", ""},
        {"", 1, "without subheadings", "", "", ""},
        {"DI", 2, "diagnosis", "C", "", "How a disease is recognised."},
        {"PA", 2, "pathology", "C", "", ""},
        {"DT", 2, "drug therapy", "C", "C04", "Treatment with drugs."},
    };
    if (opt.ageSubheading)
        t.subheadings.push_back({"AD", 3, "adult", "", "", ""});
    t.explodedEntries = opt.explodedEntries;
    return t;
}

DatabaseSpec ThesSpec() {
    DatabaseSpec s = MiniSpec();
    s.code = "THES";
    s.title = "Thesaurus test database";
    s.secondText = "Six records with headings";
    s.family = "TH";
    FieldDef mh;
    mh.name = "MH";
    mh.number = 3;
    mh.longName = "Subject Headings";
    s.fields.push_back(mh);
    // One entry for each record of MiniSpec, in the same order. The loop below runs over the
    // records, so a seventh record there needs a seventh entry here. Headings are parted by "; "
    // and carry a subheading after "/", written as its name in ThesThesaurus ("diagnosis") and not
    // as its code.
    const char* headings[] = {"Heart Diseases/diagnosis; Lung Tumours",
                              "Lung Tumours/drug therapy",
                              "Liver Diseases",
                              "Lung Tumours/pathology",
                              "Lung Diseases",
                              "Heart Failure"};
    for (size_t i = 0; i < s.records.size(); ++i)
        s.records[i].values.push_back({"MH", headings[i]});
    // Free text in titles and abstracts maps to the subject headings.
    s.settings.push_back({CFG_L26_MAP_TO_FIELDS, "MH"});
    s.settings.push_back({CFG_L27_MAP_FROM_FIELDS, "TI,AB"});
    return s;
}

// The headings that ThesSpec puts in its records are terms of this thesaurus, so the two are
// changed together.
VolumeSpec ThesVolume(const ThesOptions& opt) {
    VolumeSpec v;
    v.label = "THES1";
    v.databases.push_back(ThesSpec());
    v.hasThesaurus = true;
    v.thesaurus = ThesThesaurus(opt);
    return v;
}

VolumeResult BuildThes(const std::string& dir, const ThesOptions& opt) {
    return BuildVolume(dir, ThesVolume(opt));
}

namespace {

// A deterministic vocabulary: syllables joined into pronounceable words.
std::vector<std::string> Vocabulary(std::mt19937& rng, size_t n) {
    static const char* const syl[] = {"ca",  "ne",  "ro",   "ti",  "la",  "mu",  "si",  "ver",
                                      "pul", "gen", "dro",  "ka",  "ben", "tor", "hep", "ar",
                                      "os",  "cyt", "plas", "mon", "lin", "ex",  "ur",  "fa"};
    std::vector<std::string> v = {"heart",   "lung",  "cancer",  "liver",    "risk",
                                  "disease", "cell",  "study",   "patients", "blood",
                                  "therapy", "tumor", "protein", "clinical", "results"};
    std::set<std::string> seen(v.begin(), v.end());
    // Words drawn twice are dropped and the loop goes on, so n must stay well below what two to
    // four of the 24 syllables can form; the 20000 of LargeSpec do. For n up to 15 the fixed words
    // alone are returned.
    while (v.size() < n) {
        std::string w;
        // Takes remainders of the generator's raw output: the standard fixes the sequence of
        // mt19937, but not the results of its distributions.
        int parts = 2 + rng() % 3;
        for (int i = 0; i < parts; ++i)
            w += syl[rng() % 24];
        if (rng() % 10 == 0)
            w += std::to_string(rng() % 100);
        if (seen.insert(w).second)
            v.push_back(w);
    }
    return v;
}

// Skewed choice: low indexes are far more frequent (roughly Zipf-like).
size_t Skewed(std::mt19937& rng, size_t n) {
    // Multiplies three even draws, scaled back by n twice, which pulls the result down: with n =
    // 100, three draws of 50 give 2500 / 100 = 25, then 1250 / 100 = 12. The result stays below n,
    // and n must not be 0.
    uint64_t a = rng() % n, b = rng() % n, c = rng() % n;
    return static_cast<size_t>(a * b / n * c / n);
}

std::string Sentence(std::mt19937& rng, const std::vector<std::string>& vocab, int minWords,
                     int maxWords) {
    static const char* const stops[] = {"the", "of", "and"};
    constexpr size_t kCommon = 12;  // the vocabulary's first words: found in many records
    // Both limits can occur: 3 and 9 give 3 + (0 to 6) words.
    int words = minWords + static_cast<int>(rng() % (maxWords - minWords + 1));
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        // Out of ten draws, on average one gives a stopword, two give one of the first kCommon
        // words and seven a skewed pick from the whole vocabulary. The vocabulary must therefore
        // hold at least 12 words.
        unsigned pick = rng() % 10;
        s += pick == 0   ? stops[rng() % 3]
             : pick <= 2 ? vocab[rng() % kCommon]
                         : vocab[Skewed(rng, vocab.size())];
    }
    return s;
}

}  // namespace

DatabaseSpec LargeSpec(const LargeOptions& opt) {
    // One generator feeds the vocabulary and then all records, so a draw added or removed anywhere
    // changes everything generated after it, even with the same seed.
    std::mt19937 rng(opt.seed);
    std::vector<std::string> vocab = Vocabulary(rng, 20000);
    static const char* const surnames[] = {
        "Smith",  "Jones", "Brown", "Garcia", "Miller", "Davis", "Wilson", "Moore",
        "Taylor", "Clark", "Lewis", "Walker", "Hall",   "Young", "King",   "Wright"};
    DatabaseSpec s;
    s.code = "LRGE";
    s.title = "Large generated database";
    s.fields = TitleAndAbstract();
    FieldDef au;
    au.name = "AU";
    au.number = 3;
    au.longName = "Author";
    s.fields.push_back(au);
    s.stopwords = {"AND", "OF", "THE"};
    s.records.reserve(opt.records);
    for (uint32_t r = 0; r < opt.records; ++r) {
        RecordSpec rec;
        rec.values.push_back({"TI", Sentence(rng, vocab, 3, 9)});
        // Hides the field definition of the same name, which has already been copied into
        // s.fields.
        std::string au;
        // The count is drawn once, at the start of the loop, and gives one to three authors in the
        // form "Smith A; Jones B".
        for (int a = 0, n = 1 + rng() % 3; a < n; ++a)
            au += std::string(a ? "; " : "") + surnames[rng() % 16] + " " +
                  static_cast<char>('A' + rng() % 26);
        rec.values.push_back({"AU", au});
        // About one record in eight has no abstract. The others get one to four sentences, each
        // closed by a period with a blank between them, which is what BuildFieldText takes as a
        // sentence end.
        if (rng() % 8 != 0) {
            std::string ab;
            for (int k = 0, n = 1 + rng() % 4; k < n; ++k)
                ab += (k ? " " : "") + Sentence(rng, vocab, 4, 14) + ".";
            rec.values.push_back({"AB", ab});
        }
        s.records.push_back(std::move(rec));
    }
    s.recordText.form = opt.text;
    s.index.inverted.layout = opt.layout;
    s.index.bitmapShare = opt.bitmapShare;
    s.index.btree = opt.btree;
    s.recordRangeItems = opt.recordRangeItems;
    s.keepTokens = false;  // a million and a half words: ask for them with keepTokens
    return s;
}

VolumeResult BuildLarge(const std::string& dir, uint32_t seed) {
    LargeOptions opt;
    opt.seed = seed;
    return BuildLarge(dir, opt);
}

VolumeResult BuildLarge(const std::string& dir, const LargeOptions& opt) {
    VolumeSpec v;
    v.label = "LARGE1";
    v.databases.push_back(LargeSpec(opt));
    return BuildVolume(dir, v);
}

}  // namespace volbuild

// ---- JRNL: a journal with a table of contents ----------------------------------------

namespace volbuild {

namespace {

// A lower-tree number as the database stores it: old-format readers add
// 255 to titled numbers, so full-text field 256 + k is stored as 1 + k.
uint16_t StoredNumber(FeatureForm form, uint16_t number) {
    if (form == FeatureForm::kNew)
        return number;
    // 256 becomes 1 and 258 becomes 3. Numbers below 256 have no stored form here and give 0,
    // which is why JrnlSpec sets the number of the abstract itself.
    return number >= 256 ? static_cast<uint16_t>(number - 255) : 0;
}

// Converts only its own number. Children are made by Section too and arrive with theirs converted,
// so a number is never shifted twice.
LowerTocEntry Section(FeatureForm form, const std::string& title, uint16_t number,
                      std::vector<LowerTocEntry> children = {}) {
    LowerTocEntry e;
    e.title = title;
    e.number = StoredNumber(form, number);
    e.children = std::move(children);
    return e;
}

TocEntry Article(uint32_t record, const std::string& title) {
    TocEntry e;
    e.title = "Article " + std::to_string(record) + ": " + title;
    e.firstRecord = record;
    return e;
}

// The first record is not worked out from the children; the caller has to give the number that
// matches them.
TocEntry Heading(const std::string& title, uint32_t firstRecord, std::vector<TocEntry> children) {
    TocEntry e;
    e.title = title;
    e.firstRecord = firstRecord;
    e.children = std::move(children);
    return e;
}

}  // namespace

// Twelve articles, three to an issue and two issues to a volume. The same titles serve for the TI
// values and the table of contents, so the two agree for each record.
DatabaseSpec JrnlSpec(const JrnlOptions& opt) {
    static const char* const kTitles[12] = {"heart valves",  "lung function",  "liver enzymes",
                                            "kidney stones", "blood pressure", "cell growth",
                                            "bone density",  "skin grafts",    "eye pressure",
                                            "gene therapy",  "muscle fatigue", "nerve repair"};
    const FeatureForm form = opt.feature;
    DatabaseSpec s;
    s.code = "JRNL";
    s.title = "Journal of tests";
    s.fields = TitleAndAbstract();
    FieldDef tx;
    tx.name = "TX";
    tx.number = 256;
    tx.longName = "Full text";
    tx.fullText = true;
    s.fields.push_back(tx);
    s.recordText.form = opt.text;
    s.recordText.fullText = true;
    s.featureForm = form;
    s.markup = form == FeatureForm::kNew ? TextMarkup::kI4 : TextMarkup::kPreI4;
    for (int r = 1; r <= 12; ++r) {
        RecordSpec rec;
        rec.values = {{"TI", kTitles[r - 1]}, {"AB", std::string("about ") + kTitles[r - 1]}};
        // Only the two records with lower entries in the tree get full text. The three texts stand
        // for fields 256, 257 and 258, in that order, which the sections below point to.
        if (r == 3 || r == 5)
            rec.fullText = {"introduction text", "background text", "methods text"};
        s.records.push_back(std::move(rec));
    }
    TocInfoEntry root;
    root.kind = 18;
    root.text1 = "Journal of Tests";
    s.toc = {root};

    std::vector<TocEntry> articles[4];
    // Integer division groups the records: 1 to 3 go to articles[0], 4 to 6 to articles[1], and so
    // on. Record 5 is thus articles[1][1], the entry that a5 refers to.
    for (uint32_t r = 1; r <= 12; ++r)
        articles[(r - 1) / 3].push_back(Article(r, kTitles[r - 1]));
    // Record 3: sections 1, 1.1 and 2 (full-text fields 256, 257, 258).
    TocEntry& a3 = articles[0][2];
    // Changes the article in place through a reference. This has to come before the tree is put
    // together, because Heading is given copies of these lists.
    a3.lowerRecord = 3;
    a3.lower = {Section(form, "1 Introduction", 256, {Section(form, "1.1 Background", 257)}),
                Section(form, "2 Methods", 258)};
    // Record 5: the abstract (field 2 as a lower entry), then the sections.
    TocEntry& a5 = articles[1][1];
    a5.lowerRecord = 5;
    LowerTocEntry abstract = Section(form, "Abstract", 256);
    abstract.number = form == FeatureForm::kNew ? 2 : 1;  // old: read as 256
    a5.lower = {abstract, Section(form, "1 Results", 256, {Section(form, "1.1 Tables", 257)}),
                Section(form, "2 Discussion", 258)};
    // An entry that names no record of its own.
    TocEntry erratum;
    erratum.title = "Erratum";
    articles[3].push_back(erratum);

    // One title holds a hidden block and a line break, so code that shows or measures titles meets
    // both.
    const std::string spring = "Issue 1" + TocHiddenBlock("cover art") + "\nSpring";
    // The first records 1, 4, 7 and 10 follow from three articles to an issue, and each volume
    // repeats the number of its first issue.
    s.tocTree.root = {Heading(
        "Journal of Tests", 1,
        {Heading("Volume 1 (1998)", 1,
                 {Heading(spring, 1, articles[0]), Heading("Issue 2", 4, articles[1])}),
         Heading("Volume 2 (1999)", 7,
                 {Heading("Issue 1", 7, articles[2]), Heading("Issue 2", 10, articles[3])})})};
    return s;
}

VolumeResult BuildJrnl(const std::string& dir, const JrnlOptions& opt) {
    VolumeSpec v;
    v.label = "JRNL1";
    v.databases.push_back(JrnlSpec(opt));
    return BuildVolume(dir, v);
}

// ---- HELP: one database per guide family ---------------------------------------------

namespace {

Bytes Text(const std::string& s) {
    return ToBytes(s);
}

// A single record is enough here, as the databases made from it differ in their guides. Callers
// fill in s.guides afterwards.
DatabaseSpec SmallDatabase(const std::string& code, const std::string& title) {
    DatabaseSpec s;
    s.code = code;
    s.title = title;
    s.fields = TitleAndAbstract();
    s.records = {{{{"TI", "heart"}, {"AB", "lung"}}, {}}};
    return s;
}

}  // namespace

DatabaseSpec HelpGeneralSpec() {
    DatabaseSpec s = SmallDatabase("GENH", "General guide database");
    GuideSpec& g = s.guides;
    g.hasGeneral = true;
    auto topic = [](const std::string& title, uint16_t level, uint16_t code,
                    const std::string& text) {
        GuideTopic t;
        t.title = title;
        t.level = level;
        t.typeCode = code;
        t.text = Text(text);
        return t;
    };
    // The literals are split after an escape where the next letter is a hex digit: in "\x1bB" the
    // B would be read as part of the number. Keep the breaks when changing the text.
    g.general.topics = {topic("Title field", 1, 3,
                              "\x1b"
                              "BTI\x1b"
                              "b: the title"),
                        topic("Fields", 0, 2, ""), topic("Abstract field", 1, 3, "the abstract"),
                        topic("Searching", 0, 5, "how to search")};
    // Keywords name topics by their index in the list above: "Searching" gives 3, the topic of
    // that name, and then 1, "Fields". Adding or moving a topic means changing these numbers.
    g.general.keywords = {{"zzfield-TI", {0}}, {"Searching", {3, 1}}, {"Fields", {1}}};
    g.general.keywordOffset = 1000;
    g.headeredTitle = Text(
        "\x1b"
        "BWelcome\x1b"
        "b");
    g.plainTitle = Text("Plain \x05title\x01");
    return s;
}

DatabaseSpec HelpPCSpec() {
    DatabaseSpec s = SmallDatabase("PCHX", "PC help database");
    s.guides.pcHelp = {{"MI", Text("About this \x05"
                                   "database\x01\r\n")},
                       {"MT", Text("Terms\r\nand words")},
                       {"ME", Text("Examples")}};
    return s;
}

DatabaseSpec HelpMacSpec() {
    DatabaseSpec s = SmallDatabase("MACX", "Mac guide database");
    GuideSpec& g = s.guides;
    // Goes with g.mac in the way hasGeneral goes with g.general: the flag is set along with the
    // contents.
    g.hasMac = true;
    g.mac.prefix = "MGX";
    g.mac.title = "Mac guide title";
    g.mac.topics = {{"MI", Text("Mac introduction")},
                    {"MT", Text("Mac terminology")},
                    {"MS", Text("Mac stopwords")},
                    {"ME", Text("Mac examples")},
                    {"MLF", Text("Mac limit fields")}};
    g.mac.fields = {{"TI", "Title", "The title of the record.", false},
                    {"AB", "Abstract", "A summary.", true}};
    g.macTitle = Text("Mac \x05title\x01 screen");
    s.settings = {{CFG_73_HELP_MODE, "4"}};
    return s;
}

VolumeResult BuildHelpVolume(const std::string& dir) {
    VolumeSpec v;
    v.label = "HELP1";
    // One database for each way a guide is given here: general topics, PC help texts and Mac
    // topics with field notes.
    v.databases = {HelpGeneralSpec(), HelpPCSpec(), HelpMacSpec()};
    return BuildVolume(dir, v);
}

// ---- GUIDE: a general guide whose topics link to each other ------------------------------

GeneralGuideSpec LinkedGuide() {
    auto topic = [](const std::string& title, uint16_t code, const Bytes& text) {
        GuideTopic t;
        t.title = title;
        t.level = 0;
        t.typeCode = code;
        t.text = text;
        return t;
    };
    // Joins pieces of bytes, so that links made by GuideTopicLink can stand between runs of plain
    // text.
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes b;
        for (const Bytes& p : parts)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    };
    // Sixty numbered lines, so a piece of the long topic shows by its text where it came from.
    std::string long_text;
    for (int i = 1; i <= 60; ++i)
        long_text += "Line " + std::to_string(i) + " of the long topic\n";
    GeneralGuideSpec g;
    // The link texts say what their numbers are for. 7 leads to "Fifth", which stands at index 5,
    // so topics can't be added or moved before it without changing the link. 1 and 300 are there
    // as numbers outside the range of topics.
    g.topics = {
        topic("Contents", 5,
              join({GuideTopicLink(7, "The fifth topic"), Text("\nWhat the guide holds.\n"),
                    GuideTopicLink(1, "A link below two"), Text("\n"),
                    GuideTopicLink(300, "A link past the last topic")})),
        topic("One", 5, Text("Topic one.")),
        topic("Two", 5, Text("Topic two.")),
        topic("Three", 5, Text("Topic three.")),
        topic("Long", 5, Text(long_text)),
        topic("Fifth", 5, Text("The fifth topic's text.")),
    };
    return g;
}

DatabaseSpec GuideLinkedSpec() {
    DatabaseSpec s = SmallDatabase("GLNK", "Linked guide database");
    // The general guide is replaced as a whole by LinkedGuide, while the title page is set apart
    // from it below.
    s.guides.hasGeneral = true;
    s.guides.general = LinkedGuide();
    // A title page that names a picture.
    s.guides.headeredTitle = Text(
        "Linked guide title page\n"
        "Sponsored by \x1b\xf0\x1bL\x1bG1\x1bP\x1b\xffthe logo\x1b\xf0\x1bl\x1b\xff");
    return s;
}

VolumeResult BuildGuideVolume(const std::string& dir) {
    VolumeSpec v;
    v.label = "GUIDE1";
    v.databases = {GuideLinkedSpec()};
    return BuildVolume(dir, v);
}

}  // namespace volbuild
