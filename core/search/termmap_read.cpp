// The term mapper's reading of records: which hits are read (sampling or
// relevance), the phrases of their fields, the term list and its cut.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesobj.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/startup.h"
#include "core/search/seobject.h"
#include "core/search/termmap_internal.h"
#include "core/search/virtualdb.h"

namespace termmap {

// Reads records of a counted search and gathers the phrases of their fields into a term list with
// counts. ReadBySampling and ReadByRelevance differ in which hits they choose. Both prepare the
// extractor and engine through ReadingSetup, then let CollectRecord split and filter the
// positioned record's phrases and pass them to AddTerm. They share state through the Mapper: the
// terms, the attempt count, and the stop flag that AddTerm raises and the sampling loop obeys.
// Both set recordsRead, which SortAndCut needs to turn counts into shares, so it must run after
// them.
bool ErrorPending(const Mapper* m) {
    const u32 code = LastErrorCode();
    return code > ERR_WARNING || (code == ERR_WARNING && !m->warningBefore);
}

namespace {

constexpr u32 PHRASE_MAX = 512;
constexpr u32 READ_CHUNK = 512;
constexpr u32 GROUP = 5;

std::string UpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// The whole phrase is looked up, so "the" can be dropped but "the heart" is not dropped because of
// it. The key found must equal the upper-case phrase exactly; a database without a list has no
// stopwords.
bool IsStopword(VirtualDatabase_t* db, const std::string& phrase) {
    StndBtreeObject_t* list = db->stopwords;
    if (!list || phrase.empty())
        return false;
    std::string word = UpperAscii(phrase);
    BtreeEntry_t entry{};
    return list->Lookup(list, word.c_str(), static_cast<u32>(word.size()), nullptr, &entry) == 1 &&
           entry.key && std::strcmp(entry.key, word.c_str()) == 0;
}

// In subheading mode a heading's trailing subheading ("Heart-diagnosis") is
// cut off at the first hyphen after which the subheadings know the rest.
std::string CutSubheading(VirtualDatabase_t* db, std::string phrase) {
    ThesaurusObject_t* th = db->thesaurus;
    SubheadingObject_t* sh = th ? th->subheadings : nullptr;
    if (!sh)
        return phrase;
    // Hyphens are tried from the left: in "X-ray-diagnosis" the rest "ray-diagnosis" is tried
    // first, then "diagnosis". If only the latter is known, "X-ray-" is left and the hyphen goes
    // below.
    for (size_t at = phrase.find('-'); at != std::string::npos; at = phrase.find('-', at + 1)) {
        SubheadResult_t out{};
        if (sh->LookupNormalized(sh, nullptr, phrase.c_str() + at + 1, &out) == 1) {
            phrase.resize(at + 1);
            break;
        }
    }
    if (!phrase.empty() && phrase.back() == '-')
        phrase.pop_back();
    return phrase;
}

// The whole text of the selected field.
std::string FieldText(RecordExtractorObject_t* re) {
    std::string text;
    PipeObject_t* pipe = re->recordPipe;
    if (!pipe)
        return text;
    char buffer[READ_CHUNK];
    for (u32 at = 0;;) {
        u32 n = pipe->Read(pipe, static_cast<i32>(at), buffer, READ_CHUNK);
        if (n == 0)
            break;
        text.append(buffer, n);
        at += n;
    }
    return text;
}

// Collects the phrases of the current record's fields (the extractor's
// field list is the term field list).
void CollectRecord(Mapper* m) {
    // A term counts once per record however often the record repeats it, so the marks are cleared
    // before the first field, not between fields.
    for (Term& t : m->terms)
        t.countedHere = false;
    VirtualDatabase_t* db = m->database;
    RecordExtractorObject_t* re = db->extractor;
    u32 fields = re->CountFields(re);
    for (u32 i = 0; i < fields && !m->stop; ++i) {
        if (ErrorPending(m))
            return;
        if (!re->Skipto(re, i))
            continue;
        for (std::string phrase : Phrases(FieldText(re))) {
            if (IsStopword(db, phrase))
                continue;
            if (m->subheadingMode != 0)
                phrase = CutSubheading(db, phrase);
            size_t star = phrase.find_first_not_of('*');
            phrase = star == std::string::npos ? "" : phrase.substr(star);
            if (phrase.empty() || Excluded(m, phrase))
                continue;
            AddTerm(m, phrase, false);
        }
    }
}

// Prepares the extractor, the stopword list and the engine for reading,
// and puts them back as they were.
class ReadingSetup {
  public:
    // The extractor's field list and markup level are saved before they are changed, for the
    // destructor to restore. With empty termFields the extractor keeps the list it has.
    ReadingSetup(Mapper* m, u32 cacheAhead) : db_(m->database) {
        re_ = db_->extractor;
        se_ = db_->searchEngine;
        re_->Activate(re_);
        se_->Activate(se_);
        fieldList_ = re_->GetFieldList(re_);
        if (!m->termFields.empty())
            re_->SetFieldList(re_, m->termFields.c_str());
        markup_ = re_->GetMarkupLevel(re_);
        re_->SetMarkupLevel(re_, 0);
        if (db_->stopwords)
            db_->stopwords->Activate(db_->stopwords);
        if (db_->thesaurus)
            db_->thesaurus->Activate(db_->thesaurus);
        se_->SetCacheAhead(se_, cacheAhead);
    }
    ~ReadingSetup() {
        if (db_->thesaurus)
            db_->thesaurus->DeActivate(db_->thesaurus);
        if (db_->stopwords)
            db_->stopwords->DeActivate(db_->stopwords);
        re_->SetMarkupLevel(re_, markup_);
        if (fieldList_) {
            re_->SetFieldList(re_, static_cast<const char*>(mmLock(fieldList_)));
            mmFree(fieldList_);
        }
        se_->DeActivate(se_);
        re_->DeActivate(re_);
    }
    // A copy would restore, free and deactivate the same things a second time.
    ReadingSetup(const ReadingSetup&) = delete;
    ReadingSetup& operator=(const ReadingSetup&) = delete;

  private:
    VirtualDatabase_t* db_;
    RecordExtractorObject_t* re_;
    SearchEngineObject_t* se_;
    mmHandle fieldList_ = nullptr;
    u32 markup_ = 0;
};

void ReportRecord(Mapper* m, u32 done, u32 planned) {
    if (planned > 0)
        Report(m, 5 + done * 95 / planned);
}

bool TimeUp(const Mapper* m, u32 start) {
    // The sign is tested first because the cast would turn -1 into a huge limit. A limit of 0 is
    // up at once.
    return m->timeLimit >= 0 && NativeClock() - start >= static_cast<u32>(m->timeLimit);
}

}  // namespace

std::vector<std::string> Phrases(const std::string& text) {
    std::vector<std::string> out;
    const size_t n = text.size();
    size_t i = 0;
    auto ends = [&](size_t k) {
        char c = text[k];
        if (c == ';' || c == '(' || c == ')' || c == '\n')
            return true;
        // A full stop inside a phrase does not end it: "2.5 mg" stays whole, while "Lung." ends at
        // the stop.
        return c == '.' && (k + 1 == n || text[k + 1] == ' ' || text[k + 1] == '\n');
    };
    while (i < n) {
        while (i < n && text[i] == ' ')
            ++i;
        size_t start = i;
        while (i < n && !ends(i))
            ++i;
        // Only the first 512 characters are kept. The rest of a longer phrase is dropped, not made
        // into another phrase, as i already stands at its end.
        std::string phrase = text.substr(start, std::min<size_t>(i - start, PHRASE_MAX));
        while (!phrase.empty() && phrase.back() == ' ')
            phrase.pop_back();
        if (!phrase.empty())
            out.push_back(phrase);
        // Takes a run of separators in one go, so "Heart (human); Lung." gives "Heart", "human"
        // and "Lung". strchr also matches the terminating zero, hence the second test: a zero byte
        // in the text is no separator.
        while (i < n && std::strchr(";.()\n", text[i]) && text[i] != '\0')
            ++i;
    }
    return out;
}

void AddTerm(Mapper* m, const std::string& given, bool permuted) {
    std::string text = given;
    // A leading hyphen marks a text whose other hyphens stand for blanks: "-heart-failure" becomes
    // "heart failure".
    if (!text.empty() && text[0] == '-') {
        text.erase(0, 1);
        std::replace(text.begin(), text.end(), '-', ' ');
    }
    if (!text.empty() && text[0] == '*')
        text.erase(0, 1);
    if (text.empty() || Excluded(m, text))
        return;
    for (Term& t : m->terms) {
        bool same = m->dedupe ? TermCompare(t.text.c_str(), text.c_str()) == 0 : t.text == text;
        if (!same)
            continue;
        // MAP_PERMUTED_COUNT is a marker, not a number of records; adding to it would destroy the
        // marker that SortAndCut looks for.
        if (!t.countedHere && t.count != MAP_PERMUTED_COUNT) {
            ++t.count;
            t.countedHere = true;
            // Reading by sampling stops once a term has been found this
            // often, as often as records were read before this one.
            if (m->sampling && m->earlyStop != 0 && t.count == m->earlyStop &&
                m->attempts - 1 == m->earlyStop)
                m->stop = true;
        }
        return;
    }
    m->terms.push_back({text, permuted ? MAP_PERMUTED_COUNT : 1, true});
}

void ReadBySampling(Mapper* m, u32 hits) {
    const u32 planned = std::min(m->budget, hits);
    if (planned == 0)
        return;
    ReadingSetup setup(m, GROUP);
    SearchEngineObject_t* se = m->database->searchEngine;
    // The step is the gap left after a group. With 1000 hits and 100 planned it is 10, so hits
    // 0-4, 15-19, 30-34 and so on are read.
    u32 step = m->naturalLanguage != 0 ? 1 : hits / planned;
    // More than half the hits are wanted here, so the groups are joined up. With 100 hits and 100
    // planned, a gap after each group would run past the last hit.
    if (m->naturalLanguage == 0 && step == 1)
        step = 0;
    m->sampling = true;
    m->attempts = 0;
    u32 hit = 0;
    bool end = false;
    while (!end && m->attempts < planned && !m->stop) {
        for (u32 k = 0; k < GROUP && m->attempts < planned; ++k, ++hit) {
            if (m->stop)
                break;
            // Raised before the record is collected, because AddTerm's early stop compares
            // attempts - 1. A hit that cannot be positioned counts as an attempt too.
            ++m->attempts;
            bool positioned = se->PositionRE(se, nullptr, hit) != 0;
            if (positioned && !ErrorPending(m))
                CollectRecord(m);
            // The flag is looked at between groups only; the remaining hits of this group are
            // still tried and counted.
            if (!positioned || ErrorPending(m))
                end = true;
            ReportRecord(m, m->attempts, planned);
        }
        hit += step;
    }
    m->sampling = false;
    // Shares are taken over the records actually tried.
    m->recordsRead = m->attempts;
}

void ReadByRelevance(Mapper* m, u32 hits) {
    const u32 wanted = std::min(m->budget, hits);
    if (wanted == 0)
        return;
    ReadingSetup setup(m, 0);
    VirtualDatabase_t* db = m->database;
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    std::vector<RERecord_t> kept;
    u32 start = NativeClock();
    // Every hit is considered: a record numbered 0 is a record like any other.
    for (u32 hit = 0; hit < hits; ++hit) {
        if (TimeUp(m, start) || ErrorPending(m))
            break;
        if (se->PositionRE(se, nullptr, hit) != 1)
            continue;
        RERecord_t d;
        RERecordInit(&d);
        re->GetRERecord(re, &d, nullptr);
        if (kept.size() < wanted) {
            // The list now owns what d holds. Below, whichever record loses, the one replaced or
            // the new one, is released on the spot.
            kept.push_back(d);
            continue;
        }
        auto smallest = std::min_element(
            kept.begin(), kept.end(),
            [](const RERecord_t& a, const RERecord_t& b) { return a.hitCount < b.hitCount; });
        // A tie keeps the earlier hit. With two wanted and hit counts 3, 1, 2, 3, the list goes
        // from 3, 1 to 3, 2 and then 3, 3.
        if (d.hitCount > smallest->hitCount) {
            RERecordRelease(&*smallest);
            *smallest = d;
        } else {
            RERecordRelease(&d);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const RERecord_t& a, const RERecord_t& b) {
        return a.hitCount > b.hitCount;
    });
    // The clock starts again, so choosing and collecting may each use the full time limit. Records
    // chosen before the first ran out are still read.
    start = NativeClock();
    u32 collected = 0;
    for (RERecord_t& d : kept) {
        if (TimeUp(m, start))
            break;
        d.hitCount = 0;
        re->PositionRE(re, &d);
        if (!ErrorPending(m))
            CollectRecord(m);
        ++collected;
        ReportRecord(m, collected, static_cast<u32>(kept.size()));
    }
    // Goes over the whole list, as records not reached before the time ran out need releasing too.
    for (RERecord_t& d : kept)
        RERecordRelease(&d);
    m->recordsRead = collected;
}

void SortAndCut(Mapper* m) {
    std::stable_sort(m->terms.begin(), m->terms.end(), [](const Term& a, const Term& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return std::strcmp(a.text.c_str(), b.text.c_str()) < 0;
    });
    // Nothing was read, so there is no share to work out and no divisor; the terms stay, sorted
    // but uncut.
    if (m->recordsRead == 0)
        return;
    const u64 read = m->recordsRead;
    size_t keep = 0;
    for (; keep < m->terms.size(); ++keep) {
        Term& t = m->terms[keep];
        if (t.count == MAP_PERMUTED_COUNT)
            continue;  // no share: a term of the thesaurus always stays
        // Adding half the divisor rounds to the nearest percent: 2 of 3 records give 403 / 6 = 67.
        // A share equal to the minimum is cut, so even at minimum 0 a term in 1 of 300 records
        // goes (500 / 600 = 0).
        u32 share = static_cast<u32>((u64{t.count} * 200 + read) / (2 * read));
        if (share <= m->minimumShare)
            break;
        // The share replaces the count, so a second call without a new reading would take
        // percentages for record counts.
        t.count = share;
    }
    // Because the list is sorted by count, everything from the first failing term on fails too.
    // The permuted terms carry the largest count and stand before the cut.
    m->terms.resize(keep);
}

}  // namespace termmap
