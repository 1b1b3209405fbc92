// Differential test of the search engines: statements from a table and from
// a seeded generator over LARGE's vocabulary run once each in a fresh engine
// (nothing cached) and again in a warm engine that has run the others first
// (search cache and node cache on, a small budget so that results are
// evicted), over every layout the volume builder writes. Counts, the records
// PositionRE reaches for every hit number below the count and what
// GetRelative answers for them must agree between the two, and with a plain
// evaluation of the builder's own token lists (tools/testsupport/plaineval.h).
//
// A layout keeping lists as record bitmaps without a record copy may broaden
// proximity: there an answer flagged as broadened must lie within the bounds
// the plain evaluation gives each operator (from its exact matches to its
// operands read as AND, NOT taking the bounds of its operands crosswise).
//
// KV_DIFFSEARCH_STATEMENTS sets the number of statements generated from a
// seed, KV_DIFFSEARCH_SEEDS the number of seeds each layout draws from
// (1 by default), KV_DIFFSEARCH_SEED moves the seeds (each layout adds a
// number of its own to it; a failure names the seed it used), KV_DIFFSEARCH_RECORDS sets the size
// of the generated databases (LARGE's vocabulary and record shapes). A statement the generator
// finds wrong goes into kStatementTable.
//
// KV_DIFFSEARCH_ANSWERS names a file that every fresh answer is added to,
// one line each (origin, statement, records, occurrences, broadened, a hash
// of the records in hit order): bench/check_answers.sh compares two builds'
// lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/group/groupdb.h"
#include "core/search/localse.h"
#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/tests/search_test_support.h"
#include "tools/testsupport/decoderpaths.h"
#include "tools/testsupport/plaineval.h"

namespace diffsearch_test {

using kvtest::PlainEvaluator;
using kvtest::PlainForm;
using volbuild::InvertedLayout;

// Statements in engine form over LARGE's words (tools/volbuild/fixtures.cpp):
// phrases and proximity under IN, a term holding a blank beside the phrase
// of its words, then statements the generator found wrong.
const char* const kStatementTable[] = {
    R"(PHRASE("lung cancer"))",
    R"(IN(PHRASE("lung cancer"),"TI"))",
    R"(IN(PHRASE("lung cancer"),"AB"))",
    R"(IN(PHRASE("lung cancer"),"TI","AU"))",
    R"(IN(WNEAR(1,"HEART","LUNG"),"AB"))",
    R"(IN(WSEQ(1,"LUNG","CANCER"),"TI"))",
    R"(IN(SNEAR("HEART","DISEASE"),"AB"))",
    R"(IN(FNEAR("HEART","LUNG"),"TI"))",
    R"(AND(IN(PHRASE("lung cancer"),"TI"),"RISK"))",
    R"("LUNG CANCER")",
    R"(IN("LUNG CANCER","TI"))",
    R"("STUDY")",
    R"("RO*")",
    R"(WSEQ(3,"DISEASE","HEART"))",
    R"(PHRASE("BENEXFA THERAPY"))",
    R"(NOT("TUMOR",WSEQ(2,NOT(PHRASE("LASIUR HEART"),"CANCER"),PHRASE("MONHEP98 PULVER"))))",
    R"(OR(WNEAR(4,"TORKA","CANCER"),AND(NOT(PHRASE("PATIENTS FAGENOSRO"),"MUDROGEN"),OR("MOORE","DISEASE"),"STUDY")))",
    R"(OR(FNEAR(WNEAR(1,"CY*","CELL*"),NOT("EXLA*",PHRASE("ROBEN GENDROCALA"))),"ROMONSIBEN"))",
    // A record operator's operands skipped to a field past their postings
    // in that record: NOT's excluded records and AND's shared ones were lost.
    R"(FNEAR("TAYLOR",NOT("KING","STUDY")))",
    R"(FNEAR("TAYLOR",AND("KING","STUDY")))",
    R"(FNEAR(NOT(NOT("TAYLOR","JONES"),NOT("BENARKAHEP","DROMONFA"),RECORDS("THERAPY","546:809")),NOT(OR("KING","DROAR"),OR("STUDY","PLASCAARSI",PHRASE("EXLINLINNE CYTTI")))))",
    R"(FNEAR(NOT("PATI*",OR("HEPGEN","LUNG*","ARVERLABEN"),NOT("UR*","CLINICAL")),"SIF*"))",
    R"(SNEAR(NOT(OR("WRIGHT","HE*",PHRASE("FAKAMUAR24 LIVER")),"TUMOR"),"CAARTINE99"))",
    R"(SNEAR(AND("CANCER","LI*","PATIENTS"),IN("DI*","AB")))",
    R"(FNEAR("ROF*",OR(RECORDS(PHRASE("MUTIPULMON GENPULKA75"),"758:1168"),AND("CELL","LUNG"),"MONEXMON")))",
    R"(OR(WNEAR(1,"PA*",AND(PHRASE("TIKA HEPGEN"),"LEWIS","DAVIS")),WNEAR(3,WNEAR(3,"BLOOD","PUL*"),AND("RO*","TUMOR","BL*"))))",
    // Operands merging record bitmaps with positioned lists under
    // proximity: records known from a bitmap only after positioned
    // postings were lost (shortest forms first); with a record copy, the
    // count made exact over the record text found too little (the last
    // row 9 of 12 records, NOT over such an operand 464 of 466).
    R"(FNEAR("CA*","MUTI"))",
    R"(FNEAR("LI*","MUPU*"))",
    R"(SNEAR(OR("DRO*","ST*"),"HEPTIEX"))",
    R"(WNEAR(1,OR("EX*","LIVER"),"AREX"))",
    R"(WNEAR(1,"PUL*",AND("RO*","BL*")))",
    R"(WNEAR(1,"KA*",SNEAR("LUNG*","FAMU*")))",
    R"(FNEAR("PULM*",WSEQ(1,"CELL","MUFA51")))",
    R"(OR(FNEAR(OR("CA*","TUM*"),NOT("DROURCA","DROSIMU")),"DISEASE"))",
    R"(FNEAR(OR(PHRASE("CYTFAPUL URVERRO57"),OR(PHRASE("ARMU VERLAOS"),"LI*")),"MUPU*"))",
    R"(OR(OR(FNEAR("PULDRO","FAGE*","SIDROOS"),"KATORPLASUR"),OR("BENLA","URLINDRO",OR("CADROLIN",PHRASE("THERAPY LASISI"))),WNEAR(3,OR("LEWIS","LUNG","KA*"),SNEAR("LUNG*","FAMU*"))))",
    R"(WNEAR(3,OR(OR("HEPTORCYTMU","EX*"),AND(PHRASE("NELINMON PLASGENPULDRO"),"HEPURDROHEP"),"LIVER"),IN("AREX","TI")))",
    R"(OR(IN(SNEAR("ARCATORGEN","PL*"),"AU","TI"),AND(OR("PLASKADRO","PATIENTS"),FNEAR("CA*","MUTI"))))",
    R"(SNEAR(OR("DRO*",OR("CYTCACAHEP","ST*",PHRASE("STUDY PULGEN"))),"HEPTIEX"))",
    R"(NOT(FNEAR(OR("YOUNG","PULM*"),WSEQ(2,"CELL","MUFA51")),IN("LUNG","AU")))",
    R"(NOT(OR("OS*",WSEQ(1,"FAURHEPOS","CANCER","MUPL*")),OR(PHRASE("LIVER SISITI"),FNEAR(PHRASE("ROKABEN EXDRO"),"CA*"))))",
    R"(SNEAR(OR("LAOS",NOT("LINTORNEMU","FACYT62")),AND(IN("WILSON","AU"),"THERAPY")))",
    R"(OR(AND(IN("HEART","TI","AB"),OR("MON*",PHRASE("MUCYTDRO FAEXAR")),FNEAR("STUDY","ROSI")),SNEAR("MON*",AND("TU*","KATORPLASUR")),"UREXFA"))",
    R"(FNEAR(OR("DISEASE",OR("LINPLASROUR","WALKER"),SNEAR(PHRASE("LIVER VERFAMON"),"OSLINVER")),IN(NOT(PHRASE("VERFAMON MUPLASCYTUR3"),"TUMOR"),"AB","TI")))",
    R"(SNEAR("LU*",OR("UROSMU","CAM*","DISEASE"),IN(FNEAR("SIURUR","BLOOD"),"AB","AU")))",
    // A proximity operator over a stop word, a word and an operand that
    // knows its postings' fields but not their places (with record
    // bitmaps) was taken as AND: a record with the words in different
    // fields was found, and the answer was not marked broadened.
    R"(FNEAR("OF","GENPULSIKA",IN("PATIENTS","AB")))",
    R"(NOT(FNEAR(FNEAR("OF","GENPULSIKA"),IN("PATIENTS","TI","AB")),"DRO*"))",
    // An OR of many operands (merged over a heap), one of them twice and two
    // sharing words.
    R"(OR("STUDY","LUNG","CANCER","HEART","DISEASE","TUMOR","LIVER","BLOOD","CELL","LUNG","LU*","THERAPY"))",
    R"(AND(OR("STUDY","LUNG","CANCER","HEART","DISEASE","TUMOR","LIVER","BLOOD","CE*"),NOT("RISK","HEART")))",
    // Stop words: every record, standing anywhere in it; a statement of
    // stop words alone counts nothing.
    R"("THE")",
    R"(AND("THE","OF"))",
    R"(NOT("THE","OF"))",
    R"(IN("OF","TI"))",
    R"(AND("THE","HEART"))",
    R"(OR("THE","HEART"))",
    R"(NOT("THE","HEART"))",
    R"(NOT("HEART","THE"))",
    R"(RECORDS("THE","1:50"))",
    R"(FNEAR("THE","HEART"))",
    R"(FNEAR("THE","HEART","LUNG"))",
    R"(WNEAR(1,"HEART","THE","DISEASE"))",
    R"(WSEQ(2,"THE","HEART","DISEASE"))",
    R"(AND("THE","LUNG"))",
    R"(FNEAR(AND("THE","LUNG"),"HEART"))",
    R"(SNEAR("RISK",OR("OF","CANCER")))",
    R"(SNEAR(OR("OF","CANCER"),"RISK"))",
    R"(WNEAR(2,"LUNG",OR("OF","CANCER"),"RISK"))",
    R"(PHRASE("HEART OF THE STUDY"))",
    R"(PHRASE("THE OF"))",
    // A stop word under IN of one field with an index of its own is looked
    // up in that index alone and finds nothing; under two fields it is
    // every record again.
    R"(OR(IN("AND","AU"),"HEART"))",
    R"(AND(IN("THE","TI"),"HEART"))",
    R"(OR(IN("THE","TI","AB"),"HEART"))",
    R"(WNEAR(2,OR(OR("BLO*","RISK","SMITH"),RECORDS(PHRASE("ROLAUR THE OSTORLINCA"),"514:1038")),RECORDS(IN("AND","AU"),"751:1450")))",
    R"(NOT(IN(OR(PHRASE("DISEASE BENLINTOR"),"THE","MUCA80"),"TI"),OR(OR(PHRASE("KAOSUR28 BENEXBEN68"),"HEART"),AND("CELL","LUNG"))))",
    // Stop words where a record copy evaluates proximity again over the
    // record text: there too a stop word stands anywhere, and a truncation
    // does not take one in (the statements the generator found first).
    R"(WNEAR(4,"TUMOR","TH*"))",
    R"(WNEAR(2,"CANCER",OR("TH*","OF")))",
    R"(FNEAR("TH*","HEART","LUNG"))",
    R"(PHRASE("EXROSI THE CELL"))",
    R"(IN(NOT(AND("THE","FAPULLINTOR"),AND(PHRASE("NESIOSSI FADROOSAR"),"BLOOD"),FNEAR(PHRASE("MONMUVERVER AND VERTIKALA"),"HEART")),"TI"))",
    R"(WSEQ(1,IN("MONHEP","TI"),OR(RECORDS(PHRASE("FAEXAR MUCYTDRO"),"393:1009"),"STUDY","THE")))",
    // A word listed for one field (THERAPY, in TI) is a word of the other
    // fields, and one listed for every field that the index holds all the
    // same (PROTEIN) a word like any other. With a record copy, proximity
    // evaluated again over the record text took such a word in where the
    // index left it out (WNEAR(4,"TUMOR","TH*") above: 39 of 34 records),
    // and a truncation taking in two stop words (THE, THERAPY) lost the
    // places of the first (IN(WNEAR(3,"TH*","HEART"),"TI","AB") 18 of 27).
    R"("THERAPY")",
    R"(IN("THERAPY","TI"))",
    R"(IN("THERAPY","TI","AB"))",
    R"(IN("THERAPY","AB","TI"))",
    R"(IN("THERAPY","TI","AU"))",
    R"(WNEAR(2,"THERAPY","CANCER"))",
    R"(IN(WNEAR(3,"TH*","HEART"),"TI","AB"))",
    R"(FNEAR("THERAPY","HEART","LUNG"))",
    R"(SNEAR("TH*",OR("LUNG","OF")))",
    R"("PROTEIN")",
    R"(IN("PROTEIN","TI"))",
    R"(WNEAR(3,"PROTEIN","CANCER"))",
    R"(WNEAR(2,"PR*","HEART"))",
    R"(IN(FNEAR("PROTEIN","LUNG"),"TI","AB"))",
    R"(AND("PROTEIN","THERAPY","THE"))",
    // A listed word the index holds in one posting, kept in its dictionary
    // entry: under an IN of fields it is not in it is still a word there
    // (none), not a stop word (every record).
    R"("QUODLIBET")",
    R"(IN("QUODLIBET","TI"))",
    R"(IN("QUODLIBET","TI","AU"))",
    R"(IN("QUODLIBET","AB"))",
    R"(OR(IN("QUODLIBET","TI"),"HEART"))",
    // A record counted for a stop word under IN whose record text has the
    // word only outside the fields named: positioning passed it over.
    R"(OR(IN("AND","AU","AB"),"HEART"))",
    R"(OR(IN("AND","AU","AB"),AND(NOT("LIVER",PHRASE("ARURLA5 HEPNECYT")),SNEAR("HALL","WILSON"))))",
    // A nested operator of the same kind is one operator: with a stop word
    // among its operands the other operands are placed beside each other.
    R"(FNEAR("DISEASE",FNEAR("OF",AND("HE*","WALKER"))))",
    R"(NOT(OR(WSEQ(1,"MONCAROOS","BROWN"),NOT(PHRASE("HEPARUR HEART"),"SIOSFAUR"),"LI*"),PHRASE("DROSINE THE TUMOR")))",
    // Run warm after the truncation alone was stored, the statement found
    // a record's words twice (a field's list and a record bitmap of one
    // term read back from the stored truncation): 2078 occurrences of 1610.
    R"("HE*")",
    R"(OR(IN(WNEAR(3,"PATIENTS","STUDY"),"AB"),OR("THERAPY","HE*","FAPLASTIHEP")))",
    // With a record copy, a count evaluated again over its broadened result
    // (proximity over record bitmaps) took a stop word for every record of
    // the database, while the other words were read out of that result
    // alone: NOT over a stop word kept the records outside the result whose
    // excluding words were never looked for (the first row 990 of 900
    // records, the last 924 of 443).
    R"(OR(WSEQ(1,"CELL","TUMOR"),NOT("OF","HALL")))",
    R"(OR(WSEQ(1,"CELL","TUMOR"),NOT(OR("WILSON","OF"),OR("HALL","RO*"))))",
    R"(OR(SNEAR(PHRASE("NEMUBEN GENURPUL"),"BLOOD","ROKATITI"),NOT(OR("WILSON","OF"),OR("HALL","RO*"))))",
    R"(OR(WSEQ(1,"CELL","TUMOR"),OR(SNEAR(PHRASE("NEMUBEN GENURPUL"),"BLOOD","ROKATITI"),RECORDS(PHRASE("MONKATOR57 OF GENCA21"),"380:842"),OR("SINE*","RONESISI")),NOT(OR("WILSON","OF"),OR("HALL","RO*"))))",
    // A stop word of every field under an IN of one field with a list of
    // its own (TI) is a word there that the index holds no entry of: made
    // exact over the record text, it found the word in the titles (the
    // first row 295 of 357 records, the second 124 of 118).
    R"(NOT(FNEAR("AND","STUDY"),IN("AND","TI")))",
    R"(OR(FNEAR("HEART","STUDY"),IN("AND","TI")))",
    // NOT keeps a record another operand matches only broadened, for the
    // exact evaluation to decide; under a record filter such a match was
    // taken for certain and the record excluded (8 of 9 records).
    R"(NOT("MUOSVER",RECORDS(WSEQ(1,"THERAPY","STUDY"),"24:733")))",
    R"(NOT(AND("SMITH","GARCIA"),RECORDS(WNEAR(1,"DISEASE","HEART"),"557:1109")))",
    R"(OR(FNEAR(SNEAR("JONES","DROMUTI",PHRASE("PULCYT88 URLINEXTOR")),"HALL"),NOT("CAMULINSI",RECORDS(PHRASE("CACAMONRO OF TUMOR"),"130:827"))))",
    // A word operator over a record bitmap (LIVER) kept its operator over
    // the other operands alone, which must then lie within 3 words of each
    // other, where the exact chain runs through the bitmap's word (words 5,
    // 8 and 9 of one sentence): the broadened answer lacked that record.
    R"(WNEAR(3,"PLA*","LIVE*","LAEX*"))",
    R"(OR(OR(WNEAR(3,"PLA*","LIVE*","LAEX*"),IN("CYTNELACYT","AU","TI"),FNEAR("THERAPY","PULVERMULA","FA*")),OR(WSEQ(3,"VEROSVER43","CYTEXHEP"),"FAPULLINTOR")))",
    R"(WSEQ(3,"PLA*","LIVE*","LAEX*"))",
};

// Thesaurus forms as the find parser writes them (over THES, the thesaurus
// test database of tools/volbuild/volbuild.h), each beside the same
// statement over the thesaurus field's index words (which words the
// builder indexes for a heading is in tools/volbuild/thesaurus.h): the
// engine's answer for the one must be the plain evaluation of the other.
struct ThesaurusRow {
    const char* engine;
    const char* expanded;
};

const ThesaurusRow kThesaurusTable[] = {
    // A term alone: the heading without subheadings; a subheading named:
    // the heading with it; all subheadings: with every one and with none.
    {R"t(THESAURUS("TERMSET(lung tumours)"))t", R"t(IN("LUNG-TUMOURS","MH"))t"},
    {R"t(THESAURUS("TERMSET(lung tumours),SUBHEAD(PA)"))t",
     R"t(IN("LUNG-TUMOURS-PATHOLOGY","MH"))t"},
    {R"t(THESAURUS("TERMSET(lung tumours),SUBHEAD(*AT)"))t", R"t(IN("LUNG-TUMOURS*","MH"))t"},
    {R"t(THESAURUS("TERMSET(heart failure,liver diseases)"))t",
     R"t(IN(OR("HEART-FAILURE","LIVER-DISEASES"),"MH"))t"},
    // Exploded: the term and those below it in its trees; one left out.
    {R"t(THESAURUS("TERMSET(*heart diseases),SUBHEAD(*AT)"))t",
     R"t(IN(OR("HEART-DISEASES*","HEART-FAILURE*"),"MH"))t"},
    {R"t(THESAURUS("TERMSET(*heart diseases)"))t",
     R"t(IN(OR("HEART-DISEASES","HEART-FAILURE"),"MH"))t"},
    {R"t(THESAURUS("TERMSET(*lung diseases),SUBHEAD(*AT)"))t",
     R"t(IN(OR("LUNG-DISEASES*","LUNG-TUMOURS*"),"MH"))t"},
    {R"t(THESAURUS("TERMSET(*lung diseases,!lung tumours),SUBHEAD(*AT)"))t",
     R"t(IN("LUNG-DISEASES*","MH"))t"},
    {R"t(THESAURUS("TERMSET(liver diseases,*heart diseases),SUBHEAD(*AT)"))t",
     R"t(IN(OR("LIVER-DISEASES*","HEART-DISEASES*","HEART-FAILURE*"),"MH"))t"},
    // Under operators, beside words of the other fields.
    {R"t(AND(THESAURUS("TERMSET(*lung diseases),SUBHEAD(*AT)"),"CANCER"))t",
     R"t(AND(IN(OR("LUNG-DISEASES*","LUNG-TUMOURS*"),"MH"),"CANCER"))t"},
    {R"t(OR(THESAURUS("TERMSET(lung tumours),SUBHEAD(PA)"),THESAURUS("TERMSET(liver diseases)")))t",
     R"t(OR(IN("LUNG-TUMOURS-PATHOLOGY","MH"),IN("LIVER-DISEASES","MH")))t"},
    {R"t(NOT(THESAURUS("TERMSET(*lung diseases),SUBHEAD(*AT)"),"HEART"))t",
     R"t(NOT(IN(OR("LUNG-DISEASES*","LUNG-TUMOURS*"),"MH"),"HEART"))t"},
    {R"t(NOT("HEART",THESAURUS("TERMSET(*lung diseases),SUBHEAD(*AT)")))t",
     R"t(NOT("HEART",IN(OR("LUNG-DISEASES*","LUNG-TUMOURS*"),"MH")))t"},
    {R"t(RECORDS(THESAURUS("TERMSET(*heart diseases),SUBHEAD(*AT)"),"2:6"))t",
     R"t(RECORDS(IN(OR("HEART-DISEASES*","HEART-FAILURE*"),"MH"),"2:6"))t"},
};

struct DiffLayout {
    const char* name;
    InvertedLayout layout;
    bool bitmaps;
    bool recordCopy;
    bool group;  // two members: this layout and the old one
};

void PrintTo(const DiffLayout& l, std::ostream* os) {
    *os << l.name;
}

const DiffLayout kLayouts[] = {
    {"Old", InvertedLayout::kOld, false, false, false},
    {"Vxci", InvertedLayout::kVxci, false, false, false},
    {"VxciRecordCopy", InvertedLayout::kVxci, false, true, false},
    {"VxciBitmaps", InvertedLayout::kVxci, true, false, false},
    {"VxciBitmapsRecordCopy", InvertedLayout::kVxci, true, true, false},
    {"GroupOfTwo", InvertedLayout::kVxci, false, false, true},
};

// The distance between the seeds a layout draws from, above every layout's
// own addition to the first.
constexpr u32 kSeedStride = 32;

u32 EnvNumber(const char* name, u32 fallback) {
    const char* v = std::getenv(name);
    return v && *v ? static_cast<u32>(std::strtoul(v, nullptr, 10)) : fallback;
}

// One database of the layout: its code, its evaluator and whether its
// engine may broaden proximity.
struct Member {
    std::string code;
    std::unique_ptr<PlainEvaluator> truth;
    bool mayBroaden = false;
};

// What an engine answered for a statement.
struct Answer {
    int counted = 0;
    u32 error = 0;
    u32 records = 0, occurrences = 0, broadened = 0;
    std::vector<std::pair<std::string, u32>> positioned;  // database code, record
    std::vector<std::string> faults;                      // PositionRE / GetRelative
};

// Statements over a database's words, from a seed.
class StatementMaker {
  public:
    StatementMaker(const PlainEvaluator& words, const volbuild::DatabaseFiles& files, u32 seed)
        : rng_(seed) {
        for (const auto& [term, postings] : words.Terms()) {
            if (term.size() < 2)
                continue;  // authors' initials
            (postings[0].field == 3 ? authors_ : vocabulary_).push_back(term);
        }
        std::sort(vocabulary_.begin(), vocabulary_.end(), [&](const auto& a, const auto& b) {
            return words.Terms().at(a).size() > words.Terms().at(b).size();
        });
        // Neighbouring words of a sentence: phrases and proximity that find
        // something; and words either side of a stop word, for phrases
        // through it.
        const auto& t = files.tokens;
        for (size_t i = 1; i < t.size() && pairs_.size() < 4000; ++i) {
            if (SameSentence(t[i - 1], t[i]) && Indexed(t[i - 1]) && Indexed(t[i]) &&
                t[i - 1].term != t[i].term)
                pairs_.emplace_back(t[i - 1].term, t[i].term);
            if (i + 1 < t.size() && t[i].stopword && SameSentence(t[i - 1], t[i]) &&
                SameSentence(t[i], t[i + 1]) && Indexed(t[i - 1]) && Indexed(t[i + 1]) &&
                throughStop_.size() < 1000)
                throughStop_.push_back(t[i - 1].term + " " + t[i].term + " " + t[i + 1].term);
        }
        for (const auto& tp : t)
            if (tp.stopword && std::find(stops_.begin(), stops_.end(), tp.term) == stops_.end())
                stops_.push_back(tp.term);
        std::sort(stops_.begin(), stops_.end());
    }

    PlainForm Make() { return Node(3); }

  private:
    u32 Pick(u32 n) { return static_cast<u32>(rng_() % n); }

    static bool SameSentence(const volbuild::TokenPosting& a, const volbuild::TokenPosting& b) {
        return a.record == b.record && a.posting.field == b.posting.field && a.posting.field != 3 &&
               a.posting.sub == b.posting.sub;
    }
    static bool Indexed(const volbuild::TokenPosting& a) {
        return !a.stopword && a.term.size() > 1;
    }

    // Frequent words (the bitmaps' candidates) a third of the time.
    std::string Word() {
        const u32 k = Pick(10);
        const size_t n = vocabulary_.size();
        if (k < 3)
            return vocabulary_[Pick(static_cast<u32>(std::min<size_t>(n, 12)))];
        if (k < 8)
            return vocabulary_[Pick(static_cast<u32>(std::min<size_t>(n, 400)))];
        return vocabulary_[Pick(static_cast<u32>(n))];
    }

    static PlainForm Term(const std::string& text) {
        PlainForm f;
        f.text = text;
        return f;
    }

    PlainForm Leaf() {
        const u32 k = Pick(20);
        if (k < 9)
            return Term(Word());
        if (k < 12) {
            const std::string w = Word();
            return Term(w.substr(0, std::min<size_t>(w.size(), 2 + Pick(3))) + "*");
        }
        if (k < 15 && !pairs_.empty()) {
            const auto& [a, b] = pairs_[Pick(static_cast<u32>(pairs_.size()))];
            PlainForm f;
            f.kind = PlainForm::kPhrase;
            f.text = Pick(4) == 0 ? b + " " + a : a + " " + b;
            return f;
        }
        if (k < 18 && !authors_.empty())
            return Term(authors_[Pick(static_cast<u32>(authors_.size()))]);
        if (k == 18 && !stops_.empty())
            return Term(stops_[Pick(static_cast<u32>(stops_.size()))]);
        if (k == 19 && !throughStop_.empty()) {
            PlainForm f;
            f.kind = PlainForm::kPhrase;
            f.text = throughStop_[Pick(static_cast<u32>(throughStop_.size()))];
            return f;
        }
        return Term(Word());
    }

    // Two neighbouring words under a proximity operator.
    PlainForm Neighbours(PlainForm::Kind kind) {
        const auto& [a, b] = pairs_[Pick(static_cast<u32>(pairs_.size()))];
        PlainForm f;
        f.kind = kind;
        f.distance = 1 + Pick(3);
        f.operands = {Term(a), Term(b)};
        return f;
    }

    PlainForm Node(int depth) {
        if (depth == 0 || Pick(10) < 3)
            return Leaf();
        static const PlainForm::Kind kinds[] = {
            PlainForm::kAnd,  PlainForm::kAnd,   PlainForm::kOr,    PlainForm::kOr,
            PlainForm::kNot,  PlainForm::kFNear, PlainForm::kSNear, PlainForm::kWNear,
            PlainForm::kWSeq, PlainForm::kIn,    PlainForm::kIn,    PlainForm::kRecords};
        const PlainForm::Kind kind = kinds[Pick(sizeof kinds / sizeof kinds[0])];
        if ((kind == PlainForm::kWNear || kind == PlainForm::kWSeq) && !pairs_.empty() &&
            Pick(2) == 0)
            return Neighbours(kind);
        PlainForm f;
        f.kind = kind;
        if (kind == PlainForm::kIn) {
            static const char* const fields[] = {"TI", "AB", "AU"};
            const u32 first = Pick(3);
            f.names.push_back(fields[first]);
            if (Pick(3) == 0)
                f.names.push_back(fields[(first + 1 + Pick(2)) % 3]);
            f.operands.push_back(Node(depth - 1));
            return f;
        }
        if (kind == PlainForm::kRecords) {
            const u32 from = 1 + Pick(1000);
            f.names.push_back(std::to_string(from) + ":" + std::to_string(from + Pick(800)));
            f.operands.push_back(Node(depth - 1));
            return f;
        }
        f.distance = kind == PlainForm::kWNear ? 1 + Pick(4) : 1 + Pick(3);
        const u32 n = 2 + (Pick(4) == 0);
        for (u32 i = 0; i < n; ++i)
            f.operands.push_back(Node(depth - 1));
        return f;
    }

    std::mt19937 rng_;
    std::vector<std::string> vocabulary_, authors_, stops_, throughStop_;
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// A statement as the engine runs it and as the evaluator reads it (the
// same but for thesaurus forms).
struct Statement {
    std::string engine;
    PlainForm truth;
    std::string origin;  // the table, or the seed and number that made it
};

class DiffSearchTest : public setest::SearchDbTest, public testing::WithParamInterface<DiffLayout> {
  protected:
    void TearDown() override {
        if (se_) {
            se_->DeActivate(se_);
            re_->DeActivate(re_);
        }
        SearchDbTest::TearDown();
    }

    static volbuild::DatabaseSpec Spec(const std::string& code, InvertedLayout layout, bool bitmaps,
                                       bool recordCopy) {
        volbuild::LargeOptions opt;
        opt.records = EnvNumber("KV_DIFFSEARCH_RECORDS", 1000);
        opt.layout = layout;
        opt.bitmapShare = bitmaps ? 0.2 : 0;
        volbuild::DatabaseSpec spec = volbuild::LargeSpec(opt);
        spec.code = code;
        spec.keepTokens = true;
        spec.index.inverted.ownExtractorFlag = recordCopy;  // the record-copy item (":48")
        // A word listed for one field and indexed in the others, and one
        // listed for every field that the index holds all the same.
        spec.fieldStopwords = {{"TI", {"THERAPY"}}};
        spec.indexedStopwords = {"PROTEIN", "QUODLIBET"};
        AddRareWord(&spec, "QUODLIBET");
        return spec;
    }

    // Puts `word` once in one record's abstract, so that its one posting is
    // kept in the dictionary entry itself.
    static void AddRareWord(volbuild::DatabaseSpec* spec, const std::string& word) {
        for (volbuild::RecordSpec& r : spec->records)
            for (auto& [field, text] : r.values)
                if (field == "AB") {
                    text += " " + word;
                    return;
                }
    }

    // THES in the layout.
    static volbuild::DatabaseSpec ThesSpec(const std::string& code, InvertedLayout layout,
                                           bool bitmaps, bool recordCopy) {
        volbuild::DatabaseSpec spec = volbuild::ThesSpec();
        spec.code = code;
        spec.keepTokens = true;
        spec.index.inverted.layout = layout;
        spec.index.bitmapShare = bitmaps ? 0.2 : 0;
        spec.index.inverted.ownExtractorFlag = recordCopy;
        return spec;
    }

    // Builds the layout's database (or group) and opens its engine.
    void OpenLayout(const DiffLayout& l) {
        volbuild::VolumeSpec v;
        v.label = "DIFF1";
        v.databases = {Spec("DIFA", l.layout, l.bitmaps, l.recordCopy)};
        if (l.group)
            v.databases.push_back(Spec("DIFB", InvertedLayout::kOld, false, false));
        OpenVolume(l, v);
    }

    // The same with THES and its thesaurus.
    void OpenThesaurusLayout(const DiffLayout& l) {
        volbuild::VolumeSpec v = volbuild::ThesVolume();
        v.label = "DIFT1";
        v.databases = {ThesSpec("DIFA", l.layout, l.bitmaps, l.recordCopy)};
        if (l.group)
            v.databases.push_back(ThesSpec("DIFB", InvertedLayout::kOld, false, false));
        OpenVolume(l, v);
    }

    void OpenVolume(const DiffLayout& l, volbuild::VolumeSpec& v) {
        layout_ = l;
        if (l.group) {
            volbuild::GroupSpec g;
            g.code = "DIFG";
            g.members = {"DIFA", "DIFB"};
            v.groups.push_back(g);
        }
        const volbuild::VolumeResult built = volbuild::BuildVolume(Volume(v.label).string(), v);
        for (size_t i = 0; i < v.databases.size(); ++i) {
            Member m;
            m.code = v.databases[i].code;
            m.truth = std::make_unique<PlainEvaluator>(built.databases[i], v.databases[i]);
            m.mayBroaden = v.databases[i].index.bitmapShare > 0 &&
                           !v.databases[i].index.inverted.ownExtractorFlag;
            members_.push_back(std::move(m));
        }
        files_ = built.databases[0];
        files_.files.clear();
        db_ = Open(l.group ? "DIFG" : "DIFA");
        ASSERT_NE(db_, nullptr);
        se_ = db_->searchEngine;
        re_ = db_->extractor;
        se_->Activate(se_);
        re_->Activate(re_);
        if (l.group) {
            for (u32 i = 0; i < GroupDatabaseGetMemberCount(db_); ++i)
                engines_.push_back(GroupDatabaseGetMemberHandle(db_, i)->searchEngine);
        } else {
            engines_.push_back(se_);
        }
    }

    // Nothing kept from earlier searches: every engine's search ended, every
    // unlocked result evicted (a nested creation's end does that) and the
    // node cache's data given back.
    void Forget() {
        for (SearchEngineObject_t* e : engines_)
            LocalSEEndSearch(LocalSEStateOf(e));
        SearchCacheCreate();
        SearchCacheDestroy();
        SearchCacheMinimize();
    }

    Answer Run(const std::string& form) {
        Answer a;
        ClearError();
        se_->SetSearch(se_, form.c_str());
        HitCount_t c{};
        a.counted = se_->CountHits(se_, &c, 1, 0);
        a.error = LastErrorCode();
        if (!a.counted)
            return a;
        a.records = c.records;
        a.occurrences = c.occurrences;
        a.broadened = c.broadened;
        for (u32 n = 0; n < c.records; ++n) {
            if (se_->PositionRE(se_, nullptr, n) != 1) {
                a.faults.push_back("PositionRE(" + std::to_string(n) + ") failed, error " +
                                   std::to_string(LastErrorCode()));
                ClearError();
                break;
            }
            RERecord_t r;
            RERecordInit(&r);
            re_->GetRERecord(re_, &r, nullptr);
            a.positioned.emplace_back(r.databaseCode, r.recordNumber);
            RERecordRelease(&r);
        }
        // GetRelative walks the hits from the window it finds the record
        // in: a sample of hits (the first, the last, some on either side of
        // a window's edge) keeps the cost down.
        std::set<size_t> sample;
        for (size_t n : {size_t{0}, size_t{499}, size_t{500}, size_t{501}, a.positioned.size() / 2,
                         a.positioned.size() - 1})
            if (n < a.positioned.size())
                sample.insert(n);
        for (size_t n : sample) {
            int exact = 0;
            const auto& [code, record] = a.positioned[n];
            const i32 at = se_->GetRelative(se_, code.c_str(), record, &exact);
            if (at != static_cast<i32>(n) || exact != 1) {
                a.faults.push_back("GetRelative(" + code + "," + std::to_string(record) +
                                   ") = " + std::to_string(at) + " exact " + std::to_string(exact) +
                                   ", hit " + std::to_string(n));
                break;
            }
        }
        ClearError();
        return a;
    }

    using Records = std::vector<std::pair<std::string, u32>>;
    static std::set<std::pair<std::string, u32>> AsSet(const Records& r) {
        return {r.begin(), r.end()};
    }
    // The plain evaluation over every member: its records, and the records a
    // search that may broaden finds at least and at most (a member that
    // cannot broaden bounds its answer by the exact records both ways).
    struct Truths {
        Records exact, low, high;
        size_t occurrences = 0;  // see Occurrences
    };
    Truths Truth(const PlainForm& f) const {
        Truths t;
        for (const Member& m : members_) {
            const PlainEvaluator::Bounds b = m.truth->Bound(f);
            t.occurrences += Occurrences(b.exact);
            const auto records = PlainEvaluator::Records(b.exact);
            for (u32 r : records)
                t.exact.emplace_back(m.code, r);
            for (u32 r : m.mayBroaden ? b.low : records)
                t.low.emplace_back(m.code, r);
            for (u32 r : m.mayBroaden ? b.high : records)
                t.high.emplace_back(m.code, r);
        }
        return t;
    }
    // The occurrences of the plain evaluation: its postings but a stop
    // word's (which stands in its record without a place, and is no
    // occurrence).
    static size_t Occurrences(const PlainEvaluator::Postings& postings) {
        size_t n = 0;
        for (const auto& p : postings)
            n += p.field != 0xFFFF ? 1 : 0;
        return n;
    }
    size_t TruthOccurrences(const PlainForm& f) const { return Truth(f).occurrences; }
    static std::string Show(const Records& r) {
        std::ostringstream s;
        s << r.size() << " [";
        for (size_t i = 0; i < r.size() && i < 12; ++i)
            s << (i ? " " : "") << r[i].first << ":" << r[i].second;
        s << (r.size() > 12 ? " ...]" : "]");
        return s.str();
    }

    static std::string FirstDifference(const Records& got, const Records& want) {
        size_t n = 0;
        while (n < got.size() && n < want.size() && got[n] == want[n])
            ++n;
        auto at = [n](const Records& r) {
            return n < r.size() ? r[n].first + ":" + std::to_string(r[n].second) : "none";
        };
        return "hit " + std::to_string(n) + " is " + at(got) + ", truth " + at(want);
    }

    // What is wrong with the answer ("" when nothing). An answer the engine
    // marks broadened, where a member may broaden, must lie within the
    // bounds of the plain evaluation; any other must be the exact answer.
    std::string Check(const PlainForm& f, const Answer& a) const {
        std::ostringstream why;
        if (!a.counted)
            return "not counted, error " + std::to_string(a.error);
        const Truths truth = Truth(f);
        const Records& exact = truth.exact;
        for (const std::string& fault : a.faults)
            why << fault << "; ";
        if (a.positioned.size() != a.records)
            why << "counted " << a.records << ", positioned " << a.positioned.size() << "; ";
        bool mayBroaden = false;
        for (const Member& m : members_)
            mayBroaden = mayBroaden || m.mayBroaden;
        if (mayBroaden && a.broadened) {
            const auto got = AsSet(a.positioned), low = AsSet(truth.low), high = AsSet(truth.high);
            if (!std::includes(got.begin(), got.end(), low.begin(), low.end()) ||
                !std::includes(high.begin(), high.end(), got.begin(), got.end()))
                why << "broadened answer " << Show(a.positioned) << " outside " << Show(truth.low)
                    << " .. " << Show(truth.high) << " (exact " << Show(exact) << "); ";
        } else {
            if (a.records != exact.size())
                why << "count " << a.records << ", truth " << exact.size() << "; ";
            // Where every list keeps its words' places, every hit is an
            // occurrence the token lists hold (record bitmaps count one
            // hit a record).
            if (!layout_.bitmaps && a.occurrences != truth.occurrences)
                why << "occurrences " << a.occurrences << ", truth " << truth.occurrences << "; ";
            if (a.positioned != exact && a.positioned.size() == a.records)
                why << "records " << Show(a.positioned) << ", truth " << Show(exact) << ", "
                    << FirstDifference(a.positioned, exact) << "; ";
        }
        return why.str();
    }

    std::string Differences(const Answer& fresh, const Answer& warm) const {
        std::ostringstream why;
        if (fresh.counted != warm.counted || fresh.records != warm.records ||
            fresh.occurrences != warm.occurrences || fresh.broadened != warm.broadened)
            why << "fresh " << fresh.records << "/" << fresh.occurrences << " broadened "
                << fresh.broadened << ", warm " << warm.records << "/" << warm.occurrences
                << " broadened " << warm.broadened << "; ";
        if (fresh.positioned != warm.positioned)
            why << "fresh records " << Show(fresh.positioned) << ", warm " << Show(warm.positioned)
                << ", " << FirstDifference(warm.positioned, fresh.positioned) << "; ";
        return why.str();
    }

    // Adds the fresh answer to the file KV_DIFFSEARCH_ANSWERS names.
    static void Note(const std::string& origin, const std::string& statement, const Answer& a) {
        const char* path = std::getenv("KV_DIFFSEARCH_ANSWERS");
        if (!path || !*path)
            return;
        u64 hash = 0xCBF29CE484222325;  // FNV-1a over "code:record," in hit order
        for (const auto& [code, record] : a.positioned)
            for (char c : code + ":" + std::to_string(record) + ",")
                hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3;
        std::ofstream out(path, std::ios::app);
        out << origin << "\t" << statement << "\t" << (a.counted ? "" : "not counted ") << a.records
            << "\t" << a.occurrences << "\t" << a.broadened << "\t" << std::hex << hash << "\n";
    }

    // Runs the statements fresh, then warm (all in order, then all again
    // backwards, so that each has run after every other), and reports
    // every disagreement.
    void RunAll(const std::vector<Statement>& statements, const std::string& layout) {
        std::vector<Answer> fresh;
        for (const Statement& s : statements) {
            Forget();
            fresh.push_back(Run(s.engine));
            Note(layout + " " + s.origin, s.engine, fresh.back());
            const std::string wrong = Check(s.truth, fresh.back());
            EXPECT_TRUE(wrong.empty())
                << layout << " " << s.origin << " fresh: " << s.engine << "\n  " << wrong;
        }
        Forget();
        SearchCacheSetLimit(kWarmCacheBytes);
        std::vector<size_t> order(statements.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i : order) {
                const Answer warm = Run(statements[i].engine);
                const std::string wrong = Differences(fresh[i], warm);
                EXPECT_TRUE(wrong.empty())
                    << layout << " " << statements[i].origin << " warm (pass " << pass + 1
                    << "): " << statements[i].engine << "\n  " << wrong;
            }
            std::reverse(order.begin(), order.end());
        }
    }

    // The statements of a table.
    static void AddTable(const std::vector<const char*>& table, std::vector<Statement>* out) {
        for (const char* text : table) {
            PlainForm f;
            ASSERT_TRUE(kvtest::ReadEngineForm(text, &f)) << text;
            out->push_back({text, f, "table"});
        }
    }

    // `count` statements the generator makes from `seed`.
    void AddGenerated(u32 seed, u32 count, std::vector<Statement>* out) const {
        StatementMaker maker(*members_[0].truth, files_, seed);
        for (u32 i = 0; i < count; ++i) {
            const PlainForm f = maker.Make();
            out->push_back({kvtest::EngineForm(f), f,
                            "(seed " + std::to_string(seed) + " #" + std::to_string(i) + ")"});
        }
    }

    static constexpr u32 kWarmCacheBytes = 16 * 1024;

    DiffLayout layout_{};
    VirtualDatabase_t* db_ = nullptr;
    SearchEngineObject_t* se_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    std::vector<SearchEngineObject_t*> engines_;
    std::vector<Member> members_;
    volbuild::DatabaseFiles files_;
};

TEST_P(DiffSearchTest, FreshAndWarmEnginesAgreeWithTheTokenLists) {
    OpenLayout(GetParam());
    ASSERT_FALSE(HasFailure());
    std::vector<Statement> statements;
    AddTable({std::begin(kStatementTable), std::end(kStatementTable)}, &statements);
    // Each layout draws from seeds of its own: the first moved by a number
    // below kSeedStride, the next ones kSeedStride apart.
    const u32 first = EnvNumber("KV_DIFFSEARCH_SEED", 61) +
                      static_cast<u32>(GetParam().layout) * 7 + GetParam().bitmaps * 3 +
                      GetParam().recordCopy * 5 + GetParam().group * 11;
    for (u32 k = 0; k < EnvNumber("KV_DIFFSEARCH_SEEDS", 1); ++k)
        AddGenerated(first + k * kSeedStride, EnvNumber("KV_DIFFSEARCH_STATEMENTS", 40),
                     &statements);
    RunAll(statements, GetParam().name);
}

TEST_P(DiffSearchTest, ThesaurusFormsAgreeWithTheirExpansion) {
    OpenThesaurusLayout(GetParam());
    ASSERT_FALSE(HasFailure());
    std::vector<Statement> statements;
    for (const ThesaurusRow& row : kThesaurusTable) {
        PlainForm f;
        ASSERT_TRUE(kvtest::ReadEngineForm(row.expanded, &f)) << row.expanded;
        ASSERT_FALSE(members_[0].truth->Eval(f).empty()) << row.expanded << " finds nothing";
        statements.push_back({row.engine, f, "thesaurus"});
    }
    RunAll(statements, GetParam().name);
}

// Proximity over an operand that starts standing anywhere (an operator over
// a stop word whose first record lacks its other words) takes that operand
// as AND does; one whose first record has them is placed. With record
// bitmaps and a record copy, the count made exact over the broadened
// result decided it at that result's first record, which lacked the OR's
// other word where the database's first record has it (664 occurrences for
// 527, the plain count). Operands under a NOT or a record range start
// elsewhere than the database's first record; an operand of stop words
// alone (the last row) always stands anywhere.
const char* const kAnywhereOperandRows[] = {
    R"(SNEAR(OR("AND","DISEASE"),"BLOOD"))",
    R"(WNEAR(5,OR("AND","DISEASE"),"BLOOD"))",
    R"(SNEAR(OR("AND",OR("DISEASE","HEART")),"BLOOD"))",
    R"(SNEAR(OR("AND","DISEASE"),IN("BLOOD","TI")))",
    R"(SNEAR(OR(OR("RO*","AND",PHRASE("DISEASE STUDY")),AND(PHRASE("FAURNE CYTEX88"),"BENFAOS","CELL")),SNEAR(IN("BLOOD","TI"),"BE*")))",
    R"(SNEAR(NOT(OR("AND","DISEASE"),"HEART"),"BLOOD"))",
    R"(SNEAR(NOT(OR("AND","DISEASE"),OR("HEART","STUDY")),"BLOOD"))",
    R"(WNEAR(3,NOT(OR("OF","CELL"),"TUMOR"),"BLOOD","DISEASE"))",
    R"(SNEAR(RECORDS(OR("AND","DISEASE"),"5:900"),"BLOOD"))",
    R"(SNEAR(RECORDS(OR("AND","DISEASE"),"333:900"),"CELL"))",
    R"(FNEAR(OR("THE",SNEAR(OR("AND","DISEASE"),"HEART")),"BLOOD"))",
    R"(WNEAR(2,"CELL",OR("OF","THE"),"TUMOR"))",
};

TEST_P(DiffSearchTest, AnOperandStandingAnywhereCountsAsTheTokenListsSay) {
    OpenLayout(GetParam());
    ASSERT_FALSE(HasFailure());
    for (const char* statement : kAnywhereOperandRows) {
        Forget();
        const Answer a = Run(statement);
        PlainForm f;
        ASSERT_TRUE(kvtest::ReadEngineForm(statement, &f));
        EXPECT_EQ(Check(f, a), "") << statement;
        // A broadened answer (bitmaps without a record copy) counts no
        // occurrences of the words it could not place.
        if (!a.broadened) {
            EXPECT_EQ(a.occurrences, TruthOccurrences(f)) << statement;
        }
    }
}

// A statement run after one of its operands was run alone (and stored):
// the operand's stored result, read in its place, must give the statement
// the records and occurrences it has fresh.
struct WarmOrderRow {
    const char* first;
    const char* then;
};

const WarmOrderRow kWarmOrderRows[] = {
    // With record bitmaps, an AND of a truncation and a stop word began
    // in a record where the truncation's words are kept as a bitmap: the
    // stop word's posting came first there, and the operand was taken as
    // standing anywhere, not as lacking places (fresh 7/13 where the
    // token lists give 7/9; warm, from the stored truncation, 7/9).
    {R"("HE*")", R"(WNEAR(4,AND("HE*","AND"),"MONHEPLIN"))"},
    {R"("HE*")", R"(OR("PU*",WNEAR(4,AND("HE*","AND"),"MONHEPLIN")))"},
    {R"("HE*")", R"(OR("THERAPY","HE*"))"},
    {R"("HE*")", R"(OR("HE*","FAPLASTIHEP"))"},
    // With bitmaps and a record copy, a stored truncation read back term
    // by term found a record's words twice, once for a field's list and
    // once for a record bitmap of the same term (warm 709/2078 for fresh
    // 709/1610, the plain count).
    {R"("HE*")", R"(OR(IN(WNEAR(3,"PATIENTS","STUDY"),"AB"),OR("THERAPY","HE*","FAPLASTIHEP")))"},
    {R"("HE*")", R"(OR(IN(WNEAR(3,"PATIENTS","STUDY"),"AB"),"HE*"))"},
    // A stored truncation read back term by term delivered a record's
    // first positioned word, then met a posting of the record without a
    // word and read the whole record from its text: the word came again,
    // out of order (warm 677/1236 for fresh 677/1235, the plain count).
    {R"("LI*")", R"(OR(PHRASE("HEPARUR HEART"),"LI*"))"},
    // With record bitmaps, an answer of no records was marked broadened
    // when a stored truncation was read under the proximity operator, which
    // then lowered at its first record (fresh, another operand of the AND
    // finding nothing, it never came to a record it broadened): seed 272,
    // statement 740 of 1,000.
    {R"("CA*")",
     R"(AND(WSEQ(2,"MOORE",OR("CA*","THE","UR*")),AND(OR("TIHEPMON","PATIENTS"),WSEQ(1,PHRASE("GENGENCAUR OSMONGENEX"),"BROWN"),"OF")))"},
};

class WarmOrderTest : public DiffSearchTest {
  protected:
    template <size_t N>
    void RunRows(const WarmOrderRow (&rows)[N]) {
        OpenLayout(GetParam());
        ASSERT_FALSE(HasFailure());
        SearchCacheSetLimit(kWarmCacheBytes);
        for (const WarmOrderRow& row : rows) {
            Forget();
            const Answer fresh = Run(row.then);
            PlainForm f;
            ASSERT_TRUE(kvtest::ReadEngineForm(row.then, &f));
            EXPECT_EQ(Check(f, fresh), "") << row.then;
            Forget();
            Run(row.first);
            const Answer warm = Run(row.then);
            EXPECT_EQ(Differences(fresh, warm), "") << row.first << " then " << row.then;
        }
    }
};

TEST_P(WarmOrderTest, AStatementCountsTheSameAfterItsOperandWasStored) {
    RunRows(kWarmOrderRows);
}

// A dozen statements of the table (phrases, word and sentence proximity,
// fields, truncations, a long OR, NOT, stop words) run fresh on every
// processor path of the posting decoders the processor has, in both layouts:
// every answer the same as the plain path's, record for record, and the
// plain path's as the token lists say.
const char* const kDecoderPathRows[] = {
    R"(PHRASE("lung cancer"))",
    R"(IN(PHRASE("lung cancer"),"TI","AU"))",
    R"(IN(WNEAR(1,"HEART","LUNG"),"AB"))",
    R"(WSEQ(3,"DISEASE","HEART"))",
    R"(IN(SNEAR("HEART","DISEASE"),"AB"))",
    R"(FNEAR("TAYLOR",AND("KING","STUDY")))",
    R"("RO*")",
    R"(OR("STUDY","LUNG","CANCER","HEART","DISEASE","TUMOR","LIVER","BLOOD","CELL","LUNG","LU*","THERAPY"))",
    R"(AND(OR("STUDY","LUNG","CANCER","HEART","DISEASE","TUMOR","LIVER","BLOOD","CE*"),NOT("RISK","HEART")))",
    R"(FNEAR("THE","HEART","LUNG"))",
    R"(WNEAR(3,"PLA*","LIVE*","LAEX*"))",
    R"(NOT(OR("OS*",WSEQ(1,"FAURHEPOS","CANCER","MUPL*")),OR(PHRASE("LIVER SISITI"),FNEAR(PHRASE("ROKABEN EXDRO"),"CA*"))))",
};

class DecoderPathTest : public DiffSearchTest {};

TEST_P(DecoderPathTest, EveryPathAnswersAsThePlainPath) {
    OpenLayout(GetParam());
    ASSERT_FALSE(HasFailure());
    std::vector<Answer> plain;
    kvtest::ForEachDecoderPath([&](PostdecPath path) {
        for (size_t i = 0; i < std::size(kDecoderPathRows); ++i) {
            const char* statement = kDecoderPathRows[i];
            Forget();
            const Answer a = Run(statement);
            if (path == PostdecPath::kPlain) {
                PlainForm f;
                ASSERT_TRUE(kvtest::ReadEngineForm(statement, &f)) << statement;
                EXPECT_EQ(Check(f, a), "") << statement;
                plain.push_back(a);
                continue;
            }
            ASSERT_LT(i, plain.size()) << "the plain path stopped early";
            const Answer& want = plain[i];
            EXPECT_TRUE(a.counted == want.counted && a.error == want.error &&
                        a.records == want.records && a.occurrences == want.occurrences &&
                        a.broadened == want.broadened && a.faults == want.faults &&
                        a.positioned == want.positioned)
                << "path " << PostdecPathName(path) << ": " << statement << "\n  plain "
                << want.records << "/" << want.occurrences << " broadened " << want.broadened
                << ", this path " << a.records << "/" << a.occurrences << " broadened "
                << a.broadened << (a.positioned == want.positioned ? "" : ", other records");
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecoderPathTest, testing::Values(kLayouts[0], kLayouts[1]),
                         [](const testing::TestParamInfo<DiffLayout>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Layouts, WarmOrderTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<DiffLayout>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Layouts, DiffSearchTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<DiffLayout>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace diffsearch_test
