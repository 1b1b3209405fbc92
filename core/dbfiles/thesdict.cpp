// The thesaurus dictionary: term set statements explode through the
// thesaurus into the index words the search engine searches.
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/termdetail.h"
#include "core/dbfiles/thes_internal.h"
#include "core/dbfiles/thesaurus.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kDebugTerms = 2;
constexpr const char* kTermSet = "TERMSET(";
constexpr const char* kSubhead = "SUBHEAD(";
constexpr const char* kSeveral = "XXXX";
constexpr u32 kSubheadLists = 2;

// Statuses of the search.
enum : u32 { kReady = 0, kFinished = 2, kSearching = 3, kError = 4 };

struct THDictionaryData_t {
    DCObject_t* dictionary;
    ThesaurusObject_t* th;
    DictWord_t current;
    u32 status;
    SArray_t terms;
    // The subheading lists: [0] for the terms, [1] for a marked term (an
    // "@" entry, whose words end in "ALL" for all subheadings).
    SArray_t lists[2][kSubheadLists];
    u32 termCount;
    u32 listSizes[2][kSubheadLists];
    i32 termIndex;  // -1 before the first
    u32 termLength;
    u32 matchCount;
    mmHandle fields;  // the field list given to SetPattern
    // The marked term whose precomputed entry IsTerm found exactly (-1:
    // none): it is searched under that entry's key and its word delivered
    // as it is.
    i32 matchedTerm;
    u32 asIs;
};

THDictionaryData_t* Data(DCObject_t* dc) {
    return static_cast<THDictionaryData_t*>(mmLock(dc->privateHandle));
}

const char* Fields(THDictionaryData_t* p) {
    return p->fields ? static_cast<const char*>(mmLock(p->fields)) : "";
}

// ---- the statement ---------------------------------------------------------------------

struct TermSetItem {
    std::string text;
    bool exclude = false;
};

struct TermSet {
    std::vector<TermSetItem> items;
    std::vector<std::vector<std::string>> subheadings;  // at most two lists
};

// Reads a bracketed list after its opening word up to its ")": items split
// at "," (a backslash takes the next character literally). Answers the
// position after the ")", or npos when the list is not closed.
size_t ReadList(const std::string& s, size_t at, std::vector<std::string>* out) {
    std::string item;
    for (; at < s.size(); ++at) {
        const char c = s[at];
        if (c == '\\' && at + 1 < s.size()) {
            item += s[++at];
        } else if (c == ',' || c == ')') {
            out->push_back(item);
            item.clear();
            if (c == ')')
                return at + 1;
        } else {
            item += c;
        }
    }
    return std::string::npos;
}

bool Starts(const std::string& s, size_t at, const char* word) {
    return s.compare(at, std::strlen(word), word) == 0;
}

// Parses the whole statement; false when it has another form.
bool ParseTermSet(const char* statement, TermSet* out) {
    const std::string s = statement ? statement : "";
    if (!Starts(s, 0, kTermSet))
        return false;
    std::vector<std::string> items;
    size_t at = ReadList(s, std::strlen(kTermSet), &items);
    if (at == std::string::npos)
        return false;
    for (std::string& text : items) {
        TermSetItem item;
        item.exclude = !text.empty() && text[0] == '!';
        item.text = item.exclude ? text.substr(1) : text;
        if (item.text.empty())
            return false;
        out->items.push_back(item);
    }
    while (at < s.size()) {
        if (out->subheadings.size() == kSubheadLists || s[at] != ',' ||
            !Starts(s, at + 1, kSubhead))
            return false;
        std::vector<std::string> codes;
        at = ReadList(s, at + 1 + std::strlen(kSubhead), &codes);
        if (at == std::string::npos)
            return false;
        out->subheadings.push_back(codes);
    }
    return true;
}

// ---- subheading lists --------------------------------------------------------------------

void AddEntry(SArray_t* list, const char* text) {
    SArraySet(list, SArrayGetSize(list), text);
}

// Fills the list with the normalized names the codes stand for; with the
// all-flag (the term is an "@" entry) an all-subheadings code stands for
// "ALL" and the no-subheading entry for "NONE" and no text. Sets the
// thesaurus's current subheading text.
void SubheadList(THDictionaryData_t* p, const std::vector<std::string>& codes, SArray_t* list,
                 bool all) {
    ThesaurusObject_t* th = p->th;
    SubheadingObject_t* sh = th->subheadings;
    if (sh)
        sh->Activate(sh);
    bool nonePair = false;
    for (const std::string& code : codes) {
        if (all && code.compare(0, 2, "*A") == 0) {
            AddEntry(list, "ALL");
            continue;
        }
        SubheadResult_t item{};
        for (int more = sh && sh->Lookup(sh, nullptr, code.c_str(), &item); more;
             more = sh->Next(sh, &item)) {
            if (all && (item.flags & SUBHEAD_NONE)) {
                if (SArrayGetSize(list) == 0) {
                    ThesCopy(th->subheadingText, sizeof th->subheadingText, item.name);
                    nonePair = true;
                }
                AddEntry(list, "NONE");
                AddEntry(list, "");
                break;
            }
            if (SArrayGetSize(list) == 0)
                ThesCopy(th->subheadingText, sizeof th->subheadingText, item.name);
            AddEntry(list, item.normalized);
        }
    }
    if (sh)
        sh->DeActivate(sh);
    const u32 n = SArrayGetSize(list);
    if (n > 1 && !(nonePair && n == 2))
        ThesCopy(th->subheadingText, sizeof th->subheadingText, kSeveral);
    SArrayQsort(list, n, SArrayQcompare);
}

bool InList(SArray_t* list, u32 size, const std::string& text) {
    int found = 0;
    SArrayBsearch(list, text.c_str(), 0, size, SArrayBcompare, &found);
    return found != 0;
}

// ---- searching --------------------------------------------------------------------------

// Whether the word's text after the term (without one "-") names a
// subheading the statement asks for.
bool Accepts(THDictionaryData_t* p, const char* word) {
    const size_t length = std::strlen(word);
    std::string tail = word + (p->termLength < length ? p->termLength : length);
    if (!tail.empty() && tail[0] == '-')
        tail.erase(0, 1);
    const u32 set = word[0] == '@' ? 1 : 0;
    SArray_t* first = &p->lists[set][0];
    SArray_t* second = &p->lists[set][1];
    const u32* sizes = p->listSizes[set];
    if (sizes[0] == 0)
        return tail.empty();
    if (sizes[1] == 0)
        return InList(first, sizes[0], tail);
    // Both lists: the longest head of the tail (cut back at each "-") in the
    // first list, the rest (or, with no rest, the head itself) in the second.
    std::string head = tail;
    for (;;) {
        if (InList(first, sizes[0], head)) {
            std::string rest = tail.substr(head.size());
            if (!rest.empty() && rest[0] == '-')
                rest.erase(0, 1);
            if (InList(second, sizes[1], rest.empty() ? head : rest))
                return true;
        }
        if (head.empty())
            return false;
        const size_t dash = head.rfind('-');
        head = dash == std::string::npos ? std::string() : head.substr(0, dash);
    }
}

// Sets the dictionary's pattern to the next term; past the last, the
// search is finished.
void NextTerm(THDictionaryData_t* p) {
    if (LastErrorCode() > ERR_WARNING)
        return;
    ++p->termIndex;
    if (p->termIndex < 0 || static_cast<u32>(p->termIndex) >= p->termCount) {
        p->status = kFinished;
        if (CoreDebug)
            NativeDebug("\nTERMS FOUND: %lu", static_cast<unsigned long>(p->matchCount));
        return;
    }
    DCObject_t* dc = p->dictionary;
    ThesaurusObject_t* th = p->th;
    p->asIs = 0;
    if (p->termIndex == p->matchedTerm) {
        p->termLength = 0;
        p->asIs = 1;
        dc->SetPattern(dc, th->matchedKey, Fields(p));
        return;
    }
    const char* term = SArrayOf(&p->terms, static_cast<u32>(p->termIndex));
    const std::string pattern = std::string(term ? term : "") + "*";
    p->termLength = static_cast<u32>(std::strlen(term ? term : ""));
    dc->SetPattern(dc, pattern.c_str(), Fields(p));
}

// Steps through the dictionary's words until one is accepted, the terms are
// done, or an error stops the search.
void Search(THDictionaryData_t* p) {
    DCObject_t* dc = p->dictionary;
    for (;;) {
        if (LastErrorCode() > ERR_WARNING) {
            p->status = kError;
            return;
        }
        const u32 got = dc->GetWord(dc, &p->current);
        if (got == DC_STATUS_ERROR || LastErrorCode() > ERR_WARNING) {
            p->status = kError;
            return;
        }
        if (got != DC_STATUS_OK) {
            NextTerm(p);
            if (p->status == kFinished)
                return;
            continue;
        }
        if (p->asIs) {
            // The precomputed entry: delivered as it is, not counted.
            p->th->matched = 0;
            p->status = kReady;
            return;
        }
        if (Accepts(p, p->current.term)) {
            p->status = kReady;
            ++p->matchCount;
            return;
        }
        dc->Next(dc);
    }
}

void EmptyLists(THDictionaryData_t* p) {
    SArraySetSize(&p->terms, 0);
    for (u32 set = 0; set < 2; ++set) {
        for (u32 i = 0; i < kSubheadLists; ++i) {
            SArraySetSize(&p->lists[set][i], 0);
            p->listSizes[set][i] = 0;
        }
    }
    p->termCount = 0;
}

// Explodes the items into the term list, less the excluded terms.
void Explode(THDictionaryData_t* p, const TermSet& set) {
    ThesaurusObject_t* th = p->th;
    SArray_t excluded;
    SArrayPtrCreate(&excluded);
    SArrayActivate(&excluded);
    // Precomputed entries cannot lose excluded terms: a set that excludes
    // terms explodes every term.
    bool precomputed = true;
    for (const TermSetItem& item : set.items)
        precomputed &= !item.exclude;
    // IsTerm probes the precomputed entry of the subheading in force, so
    // every item is exploded under the statement's own: its first list, or
    // without subheadings when it names none (the entry of the items without
    // one, which is what the plain explosion accepts). A statement naming no
    // subheading leaves the current one to the statement that named it, as
    // IsTerm's callers outside term sets see it.
    char before[sizeof th->subheadingText];
    ThesCopy(before, sizeof before, th->subheadingText);
    th->subheadingText[0] = 0;
    if (set.subheadings.empty())
        ThesCopy(th->subheadingText, sizeof th->subheadingText, kThesWithoutSubheadings);
    else
        SubheadList(p, set.subheadings[0], &p->lists[1][0], true);
    for (size_t i = 0; i < set.items.size(); ++i) {
        SArray_t exploded;
        SArrayPtrCreate(&exploded);
        TermExplode(set.items[i].text.c_str(), &exploded, th, precomputed);
        SArrayActivate(&exploded);
        SArrayPtrMerge(set.items[i].exclude ? &excluded : &p->terms, &exploded, CmpOrderQcompare);
    }
    if (set.subheadings.empty())
        ThesCopy(th->subheadingText, sizeof th->subheadingText, before);
    // Duplicates and excluded terms go; both lists are in collation order.
    std::vector<std::string> excludedTerms;
    for (u32 k = 0; k < SArrayGetSize(&excluded); ++k)
        if (const char* e = SArrayOf(&excluded, k))
            excludedTerms.push_back(e);
    const u32 n = SArrayGetSize(&p->terms);
    std::string kept;
    bool any = false;
    size_t k = 0;
    for (u32 i = 0; i < n; ++i) {
        const char* term = SArrayOf(&p->terms, i);
        if (!term)
            continue;
        const std::string text = term;
        while (k < excludedTerms.size() &&
               CmpOrderCompare(excludedTerms[k].c_str(), text.c_str()) < 0)
            ++k;
        const bool drop = (k < excludedTerms.size() &&
                           CmpOrderCompare(excludedTerms[k].c_str(), text.c_str()) == 0) ||
                          (any && kept == text);
        if (drop) {
            mmFree(SArrayRemove(&p->terms, i));
        } else {
            kept = text;
            any = true;
        }
    }
    SArrayPack(&p->terms);
    SArrayDeActivate(&excluded);
    SArrayDestroy(&excluded);
    p->termCount = SArrayGetSize(&p->terms);
    p->matchedTerm = -1;
    if (th->matched) {
        for (u32 i = 0; i < p->termCount; ++i)
            if (const char* term = SArrayOf(&p->terms, i); term && term[0] == '@')
                p->matchedTerm = static_cast<i32>(i);
    }
    if (CoreDebug > kDebugTerms) {
        NativeDebug("\nTERM COUNT: %ld", static_cast<long>(p->termCount));
        for (u32 i = 0; i < p->termCount; ++i)
            NativeDebug("\nTERM: %s", SArrayOf(&p->terms, i));
    }
}

bool HasMarkedTerm(THDictionaryData_t* p) {
    for (u32 i = 0; i < p->termCount; ++i)
        if (const char* term = SArrayOf(&p->terms, i); term && term[0] == '@')
            return true;
    return false;
}

// ---- operations ---------------------------------------------------------------------------

void SetPattern(DCObject_t* dc, const char* statement, const char* fields) {
    THDictionaryData_t* p = Data(dc);
    EmptyLists(p);
    mmFree(p->fields);
    const char* f = fields ? fields : "";
    p->fields = mmAlloc(static_cast<u32>(std::strlen(f) + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(mmLock(p->fields), f, std::strlen(f) + 1);
    TermSet set;
    if (!ParseTermSet(statement, &set)) {
        SetError(THES_ERR_FORM);
        p->status = kError;
        return;
    }
    Explode(p, set);
    if (p->termCount == 0) {
        p->status = kFinished;
        return;
    }
    // The lists of the terms, and with a marked term (which any item may
    // have given) those of the "@" entries.
    for (u32 list = 0; list < 2; ++list) {
        if (list == 1 && !HasMarkedTerm(p))
            break;
        for (u32 i = 0; i < set.subheadings.size(); ++i) {
            SArraySetSize(&p->lists[list][i], 0);
            SubheadList(p, set.subheadings[i], &p->lists[list][i], list == 1);
            p->listSizes[list][i] = SArrayGetSize(&p->lists[list][i]);
        }
    }
    p->termIndex = -1;
    p->matchCount = 0;
    p->status = kSearching;
    NextTerm(p);
    if (p->status == kSearching)
        Search(p);
}

void Next(DCObject_t* dc) {
    THDictionaryData_t* p = Data(dc);
    if (p->status != kReady && p->status != kSearching)
        return;
    p->dictionary->Next(p->dictionary);
    p->status = kSearching;
    Search(p);
}

u32 GetWord(DCObject_t* dc, DictWord_t* out) {
    THDictionaryData_t* p = Data(dc);
    if (p->status != kReady) {
        if (out)
            out->status = p->status;
        return p->status;
    }
    if (out) {
        std::memcpy(out->term, p->current.term, sizeof out->term);
        out->occurrences = p->current.occurrences;
        out->records = p->current.records;
        out->status = p->current.status;
    }
    return p->current.status;
}

u32 GetPostings(DCObject_t* dc, DCPostings_t* postings) {
    THDictionaryData_t* p = Data(dc);
    if (p->status == kReady)
        return p->dictionary->GetPostings(p->dictionary, postings);
    if (postings)
        postings->status = p->status;
    return p->status;
}

void Activate(DCObject_t* dc) {
    if (!CoreFirstActivation(&dc->activations))
        return;
    THDictionaryData_t* p = Data(dc);
    dc->privateData = p;
    p->dictionary->Activate(p->dictionary);
    p->th->Activate(p->th);
    SArrayPtrCreate(&p->terms);
    SArrayActivate(&p->terms);
    for (auto& lists : p->lists) {
        for (SArray_t& list : lists) {
            SArrayPtrCreate(&list);
            SArrayActivate(&list);
        }
    }
}

void DeActivate(DCObject_t* dc) {
    if (dc->activations == 0 || !CoreLastDeactivation(&dc->activations))
        return;
    THDictionaryData_t* p = Data(dc);
    mmFree(p->fields);
    p->fields = nullptr;
    SArrayDeActivate(&p->terms);
    SArrayDestroy(&p->terms);
    for (auto& lists : p->lists) {
        for (SArray_t& list : lists) {
            SArrayDeActivate(&list);
            SArrayDestroy(&list);
        }
    }
    p->th->DeActivate(p->th);
    p->dictionary->DeActivate(p->dictionary);
    p->status = kFinished;
    dc->privateData = nullptr;
}

void Destroy(DCObject_t* dc) {
    if (!dc->privateHandle)
        return;
    while (dc->activations > 0)
        DeActivate(dc);
    mmFree(dc->privateHandle);
    dc->privateHandle = nullptr;
}

void Nothing(DCObject_t*) {}
void NothingWith(DCObject_t*, const char*) {}
int NoPosition(DCObject_t*, u32) {
    return 0;
}
void NoReadAhead(DCObject_t*, u32) {}
i32 NoExtension(DCObject_t*, i32, i32) {
    return 0;
}
u32 NoWords(DCObject_t*, Array_t*, u32) {
    return 0;
}

// The thesaurus dictionary is read forward from its pattern: locating,
// first, last and previous do nothing; it positions no record, reads
// nothing ahead and collects no words.
constexpr DCObject_t kTemplate = {
    Activate, DeActivate, Destroy, SetPattern, NothingWith, Nothing,     Nothing,
    Next,     Nothing,    GetWord, NoPosition, NoReadAhead, GetPostings, NoExtension,
    NoWords,  nullptr,    nullptr, nullptr,    0,
};

}  // namespace

mmHandle LocalTHDictionaryCreate(DCObject_t* dictionary, ThesaurusObject_t* th) {
    if (!dictionary || !th)
        return nullptr;
    DCObject_t* dc = nullptr;
    mmHandle handle = CoreHandleCreate(&dc, kTemplate, kCategory);
    dc->privateHandle = mmAlloc(sizeof(THDictionaryData_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    THDictionaryData_t* p = Data(dc);
    std::memset(p, 0, sizeof *p);
    p->dictionary = dictionary;
    p->th = th;
    p->status = kFinished;
    p->termIndex = -1;
    p->matchedTerm = -1;
    return handle;
}
