// Text nodes (kind 14): the hits of one term read back out of a stored
// result instead of the inverted file.
//
// A stored result whose postings carry term ids holds, for each term, the
// postings that took part in the search. A text node walks the result's
// elements and delivers those of its own term. When the stored postings of
// the term carry no word positions (a term kept as a record bitmap, a stop
// word, a list that knows only the field) the node finds the term's
// instances in the record's text (in the posting's field when it has one,
// kept to the fields the term was searched in) through the search's copy
// of the record extractor, so that every hit word can be lit. A term with
// any such element is read in instances mode from its first record on:
// switching at the element would deliver again, out of order, the words
// of its record already delivered from positioned elements before it.
//
// The word-id node (SNodeMultiWordIDCreate) is an OR over one text node per
// term id of a stored result: what a cached result becomes when its hits
// must come back term by term.
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/localreaccess.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/array.h"
#include "core/runtime/util.h"
#include "core/search/nodecache.h"
#include "core/search/searchcache.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

namespace {

constexpr u32 kTextCost = 96;

// A stop word the term never finds in the text: the index left it out, in
// every field or in the fields first..last of one field's list.
struct TextStop {
    std::string word;
    u32 first = 0, last = 0;  // 0: every field
};

struct TextPrivate {
    LocalSEState_t* context;
    RecordExtractorObject_t* extractor;  // the search's record copy (null: none)
    const SearchResult_t* result;        // locked in the search cache by the search
    u32 next;                            // index of the element the node reads next
    u32 instancesMode;
    u32 modeRead;  // instancesMode was decided from the term's elements
    // Read back for positioning: a record whose words cannot be found in
    // its text is still delivered, at record level (it is a hit all the
    // same). An evaluation that matches words passes it over instead.
    u32 keepRecords;
    // The postings without a term (all records, record filters, bitmaps of
    // sub-searches): delivered as stored, there is no word to look for.
    u32 noWord;
    // Every record of the result is searched for the word, whatever terms
    // its elements belong to (SNodeTextEveryRecord).
    u32 everyRecord;
    // Instances of the current record (LocalREInstance_t).
    Array_t instances;
    u32 instanceCount;
    u32 instanceNext;
    u32 record;  // the record (and element position) instances were taken for
    u32 position;
    // The word, or the prefix and suffix of a range, with the anchors
    // ("^" at [0]: the low end excluded, at [1]: the high end).
    std::string* word;
    std::string* suffix;
    char anchors[3];
    u32 range;
    // The fields the term was searched in (no ranges: every field): the
    // instances found in the text are kept to them.
    SNodeLimitInfo_t limit;
    // The stop words the term matches (read once): a truncation or range
    // matching a stop word of every field, any term matching one of a
    // single field, and a stop word of every field searched as a word (under
    // an IN of one field with a list of its own, which the index holds no
    // entry of either). The index does not hold them (there), so the term
    // never finds them in the text either.
    std::vector<TextStop>* stops;
    u32 stopsRead;
};

TextPrivate* P(SNode_t* node) {
    return static_cast<TextPrivate*>(node->privateData);
}

const SNodeStore_t* Store(const TextPrivate* t) {
    return &t->result->store;
}

// The index of the first element of the node's term at or after i (the
// store's count when none).
u32 NextOfTerm(const SNode_t* node, const TextPrivate* t, u32 i) {
    const SNodeStore_t* s = Store(t);
    while (!t->everyRecord && i < s->count && SNodeStoreGet(s, i).termId != node->termId)
        ++i;
    return i;
}

// The limit of the field names the term was checked in with (a comma list).
void ReadLimit(TextPrivate* t, const char* names) {
    if (!t->context || !t->context->fields || !names || !*names)
        return;
    std::vector<std::string> parts;
    std::string all = names;
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find(',', at);
        if (end == std::string::npos)
            end = all.size();
        if (end > at)
            parts.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    std::vector<const char*> entries;
    for (const std::string& p : parts)
        entries.push_back(p.c_str());
    SNodeLimitInfoCreate(t->context, &t->limit, t->context->fields, nullptr, entries.data(),
                         static_cast<u32>(entries.size()));
}

// Whether a stop word is one the term's truncation or range takes in, as
// LocalREGetInstances compares a word of the text with it.
bool TakesIn(const TextPrivate* t, const std::string& stop) {
    if (!t->range)
        return PatternIMatch(t->word->c_str(), stop.c_str()) != 0;
    const char* low = t->word->c_str();
    const char* high = t->suffix->c_str();
    const u32 lt = static_cast<u32>(t->word->size());
    const u32 lu = static_cast<u32>(t->suffix->size());
    if (ut_strnicmp(stop.c_str(), low, lt) < 0 || ut_strnicmp(stop.c_str(), high, lu) > 0)
        return false;
    if (t->anchors[0] == '^' && stop.size() == lt && ut_stricmp(stop.c_str(), low) == 0)
        return false;
    return !(t->anchors[1] == '^' && stop.size() == lu && ut_stricmp(stop.c_str(), high) == 0);
}

// Whether the index holds the word after all (listed as a stop word when
// the index was built without that list): the term finds it there, so it
// finds it in the text too.
bool Indexed(const TextPrivate* t, const std::string& word) {
    DCObject_t* dc = t->context ? t->context->dictionary : nullptr;
    if (!dc)
        return false;
    dc->Activate(dc);
    dc->SetPattern(dc, word.c_str(), "");
    dc->First(dc);
    DCPostings_t p{};
    const bool held = dc->GetPostings(dc, &p) == DC_STATUS_OK;
    dc->DeActivate(dc);
    return held;
}

// The field numbers a field's short name covers (false: none).
bool FieldNumbers(const TextPrivate* t, const std::string& name, TextStop* stop) {
    if (!t->context || !t->context->fields)
        return false;
    SNodeLimitInfo_t limit{};
    const char* entries[] = {name.c_str()};
    SNodeLimitInfoCreate(t->context, &limit, t->context->fields, nullptr, entries, 1);
    if (limit.rangeCount == 0) {
        SNodeLimitInfoDestroy(&limit);
        return false;
    }
    const u32* r = static_cast<const u32*>(mmLock(limit.ranges));
    stop->first = r[0];
    stop->last = r[2 * limit.rangeCount - 1];
    SNodeLimitInfoDestroy(&limit);
    return stop->last != 0;
}

// The stop words the term takes in (see TextPrivate::stops). A stop word of
// one field is its short name, ".@" and the word in the list.
const std::vector<TextStop>& StopsTakenIn(TextPrivate* t) {
    if (t->stopsRead)
        return *t->stops;
    t->stopsRead = 1;
    const bool pattern = t->range || std::strpbrk(t->word->c_str(), "?$*:") != nullptr;
    StndBtreeObject_t* list = t->context ? t->context->stopwords : nullptr;
    if (!list)
        return *t->stops;
    list->Activate(list);
    BtreeEntry_t e{};
    std::vector<std::string> keys;
    for (int at = list->First(list, &e); at == 1 && e.key; at = list->Next(list, &e))
        keys.push_back(e.key);
    list->DeActivate(list);
    for (const std::string& key : keys) {
        const size_t mark = key.find(".@");
        TextStop stop;
        stop.word = mark == std::string::npos ? key : key.substr(mark + 2);
        const bool matched =
            pattern ? TakesIn(t, stop.word) : ut_stricmp(stop.word.c_str(), t->word->c_str()) == 0;
        if (!matched)
            continue;
        if (mark == std::string::npos) {
            if (!Indexed(t, stop.word))
                t->stops->push_back(stop);
        } else if (FieldNumbers(t, key.substr(0, mark), &stop)) {
            t->stops->push_back(stop);
        }
    }
    return *t->stops;
}

// Drops from the instances found (the first `found`) those where a stop
// word stands; answers how many are left.
u32 DropStopInstances(TextPrivate* t, RecordExtractorObject_t* re, int field, u32 found) {
    const std::vector<TextStop>& stops = StopsTakenIn(t);
    if (stops.empty() || found == 0)
        return found;
    // The record copy writes each word's places from the start of the array
    // it is given: each word's go to an array of their own first.
    Array_t places, one;
    ArrayPtrCreate(&places, sizeof(LocalREInstance_t), nullptr, ARRAY_AUTOACTIVE);
    ArrayPtrCreate(&one, sizeof(LocalREInstance_t), nullptr, ARRAY_AUTOACTIVE);
    u32 placed = 0;
    for (const TextStop& stop : stops) {
        ArraySetSize(&one, 0);
        const u32 n =
            LocalREAccessGetInstances(re, stop.word.c_str(), nullptr, nullptr, field, &one);
        for (u32 j = 0; j < n; ++j) {
            LocalREInstance_t s{};
            ArrayGet(&one, j, &s);
            // A stop word of one field: its places in the other fields stay.
            if (stop.last != 0 && (s.field < stop.first || s.field > stop.last))
                continue;
            ArrayOf(&places, placed, nullptr);
            ArrayPut(&places, placed++, &s);
        }
    }
    ArrayDestroy(&one, 0);
    auto same = [](const LocalREInstance_t& a, const LocalREInstance_t& b) {
        return a.field == b.field && a.paragraph == b.paragraph && a.word == b.word;
    };
    u32 kept = 0;
    for (u32 i = 0; i < found && placed; ++i) {
        LocalREInstance_t e{};
        ArrayGet(&t->instances, i, &e);
        bool stopHere = false;
        for (u32 j = 0; j < placed && !stopHere; ++j) {
            LocalREInstance_t s{};
            ArrayGet(&places, j, &s);
            stopHere = same(e, s);
        }
        if (!stopHere)
            ArrayPut(&t->instances, kept++, &e);
    }
    ArrayDestroy(&places, 0);
    if (placed == 0)
        return found;
    ArraySetSize(&t->instances, kept);
    return kept;
}

// Keeps the instances (the first `found`) in the fields the term was
// searched in; answers how many are left.
u32 KeepSearchedFields(TextPrivate* t, u32 found) {
    if (t->limit.rangeCount == 0)
        return found;
    u32 kept = 0;
    for (u32 i = 0; i < found; ++i) {
        LocalREInstance_t e{};
        ArrayGet(&t->instances, i, &e);
        if (SNodeLimitAccepts(&t->limit, e.field))
            ArrayPut(&t->instances, kept++, &e);
    }
    ArraySetSize(&t->instances, kept);
    return kept;
}

// Finds the instances of the term in the record through the record copy;
// answers how many (0 when the record cannot be reached).
u32 FindInstances(TextPrivate* t, u32 record, u32 field) {
    RecordExtractorObject_t* re = t->extractor;
    if (!re)
        return 0;
    // The stop words first: looking them up in the dictionary may move the
    // record copy off the record positioned below.
    StopsTakenIn(t);
    RERecord_t r;
    RERecordInit(&r);
    std::strncpy(r.databaseCode, t->context->code, sizeof r.databaseCode - 1);
    r.recordNumber = record;
    r.headerOffset = RE_NO_OFFSET;
    re->Activate(re);
    u32 found = 0;
    if (re->PositionRE(re, &r)) {
        ArraySetSize(&t->instances, 0);
        found = LocalREAccessGetInstances(
            re, t->word->c_str(), t->range ? t->suffix->c_str() : nullptr,
            t->range ? t->anchors : nullptr, field == 0xFFFF ? -1 : static_cast<int>(field),
            &t->instances);
        found = DropStopInstances(t, re, field == 0xFFFF ? -1 : static_cast<int>(field), found);
        found = KeepSearchedFields(t, found);
    }
    re->DeActivate(re);
    return found;
}

// The element to look the record up by: when the term holds the record
// also without a field (a record bitmap beside positioned lists), the
// whole record at once, so that no field's instances come twice.
SNodeElement_t WholeRecordElement(const SNode_t* node, const TextPrivate* t, u32 i,
                                  SNodeElement_t e) {
    const SNodeStore_t* s = Store(t);
    for (u32 j = i; j < s->count; j = NextOfTerm(node, t, j + 1)) {
        const SNodeElement_t o = SNodeStoreGet(s, j);
        if (o.record != e.record)
            break;
        if (SNodeField(o.position) == 0xFFFF)
            return o;
    }
    return e;
}

// Next in instances mode: the next instance of the current record, or of
// the next record of the term that has any.
void InstancesNext(SNode_t* node, TextPrivate* t) {
    const SNodeStore_t* s = Store(t);
    for (;;) {
        if (t->instanceNext < t->instanceCount) {
            LocalREInstance_t e{};
            ArrayGet(&t->instances, t->instanceNext++, &e);
            node->current = {t->record, SNodePosition(e.field, e.paragraph, e.word)};
            return;
        }
        // The next element of the term in another record or field (or at
        // another position of the same one, when instances are not asked
        // for).
        const bool want = t->context && t->context->wantInstances;
        u32 i = NextOfTerm(node, t, t->next);
        SNodeElement_t e{};
        while (i < s->count) {
            e = SNodeStoreGet(s, i);
            // A whole-record lookup (a posting without a field) covered
            // every field of the record already.
            const bool sameField = SNodeField(e.position) == SNodeField(t->position) ||
                                   SNodeField(t->position) == 0xFFFF;
            if (e.record != t->record || (!sameField && !t->everyRecord) ||
                (!want && e.position != t->position))
                break;
            i = NextOfTerm(node, t, i + 1);
        }
        if (i >= s->count || SNodeErrorPending()) {
            t->next = s->count;
            SNodeSetEnd(node);
            return;
        }
        if (want)
            e = WholeRecordElement(node, t, i, e);
        t->next = i + 1;
        t->record = e.record;
        t->position = e.position;
        t->instanceCount = t->instanceNext = 0;
        if (!want) {
            node->current = {e.record, e.position};
            return;
        }
        // A record without instances in the fields searched (or out of
        // reach) is passed over, or delivered without a position when the
        // record must be reached.
        t->instanceCount =
            FindInstances(t, e.record, t->everyRecord ? 0xFFFF : SNodeField(e.position));
        if (t->instanceCount == 0 && t->keepRecords) {
            node->current = {e.record, SNODE_NO_POSITION};
            return;
        }
    }
}

// Forgets the record whose instances the node delivers.
void Restart(TextPrivate* t, u32 next) {
    t->next = next;
    t->record = SNODE_NO_POSITION;
    t->position = SNODE_NO_POSITION;
    t->instanceCount = t->instanceNext = 0;
}

// Whether the node reads instances from the record text: when any element
// of its term has no word (read once; the stored result does not change).
void ReadMode(SNode_t* node, TextPrivate* t) {
    if (t->modeRead)
        return;
    t->modeRead = 1;
    if (t->noWord)
        return;
    const SNodeStore_t* s = Store(t);
    for (u32 i = NextOfTerm(node, t, 0); i < s->count && !t->instancesMode;
         i = NextOfTerm(node, t, i + 1))
        t->instancesMode = SNodeWord(SNodeStoreGet(s, i).position) == 0xFF ? 1 : 0;
}

void TextNext(SNode_t* node) {
    TextPrivate* t = P(node);
    if (SNodeAtEnd(node))
        return;
    ReadMode(node, t);
    if (t->instancesMode || t->everyRecord) {
        InstancesNext(node, t);
        return;
    }
    const u32 i = NextOfTerm(node, t, t->next);
    if (i >= Store(t)->count || SNodeErrorPending()) {
        t->next = Store(t)->count;
        SNodeSetEnd(node);
        return;
    }
    const SNodeElement_t e = SNodeStoreGet(Store(t), i);
    t->next = i + 1;
    node->current = {e.record, e.position};
}

// The node before its first posting: any record but the end.
void BeforeFirst(SNode_t* node) {
    node->current = {0, 0};
}

void TextFirst(SNode_t* node) {
    Restart(P(node), 0);
    BeforeFirst(node);
    TextNext(node);
}

void TextSkipTo(SNode_t* node, u32 record, u32 field) {
    TextPrivate* t = P(node);
    if (SNodeAtEnd(node))
        return;
    if (node->current.record < record) {
        const SNodeStore_t* s = Store(t);
        u32 i = SNodeStoreFind(s, record);
        if (i < t->next)
            i = t->next;
        i = NextOfTerm(node, t, i);
        if (i >= s->count) {
            t->next = s->count;
            SNodeSetEnd(node);
            return;
        }
        // Read the element again in the node's mode.
        Restart(t, i);
        BeforeFirst(node);
        TextNext(node);
    }
    if (field != 0) {
        while (node->current.record == record && SNodeField(node->current.position) < field)
            TextNext(node);
    }
}

// Records: the result's record count; postings: its stored elements.
int TextEstimate(SNode_t* node, u32* estimate) {
    const TextPrivate* t = P(node);
    estimate[0] = t->result->counts[0];
    estimate[1] = Store(t)->count;
    return 0;
}

void TextDestroy(SNode_t* node) {
    TextPrivate* t = P(node);
    if (!t)
        return;
    ArrayDestroy(&t->instances, 0);
    SNodeLimitInfoDestroy(&t->limit);
    delete t->word;
    delete t->suffix;
    delete t->stops;
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

constexpr SNode_t kText = {
    TextDestroy, SNodeNoOp,  SNodeNoAttach, SNodeNoOp, TextFirst, TextNext,
    SNodeNoOp,   TextSkipTo, TextEstimate,  SN_TEXT,   {},        {},
    0,           nullptr,    nullptr,       0,
};

// The word of a range term "prefix:suffix": "^" just before ":" excludes
// the low end, "^" just after it the high end; an empty suffix reaches to
// the end of the collation (0xFF).
void ReadRange(TextPrivate* t, const std::string& text, size_t colon) {
    std::string prefix = text.substr(0, colon);
    std::string suffix = text.substr(colon + 1);
    t->anchors[0] = t->anchors[1] = ' ';
    if (!prefix.empty() && prefix.back() == '^') {
        prefix.pop_back();
        t->anchors[0] = '^';
    }
    if (!suffix.empty() && suffix.front() == '^') {
        suffix.erase(0, 1);
        t->anchors[1] = '^';
    }
    if (suffix.empty())
        suffix = "\xFF";
    t->range = 1;
    *t->word = prefix;
    *t->suffix = suffix;
}

}  // namespace

void SNodeTextPtrCreate(SNode_t* out, LocalSEState_t* context, u16 termId,
                        const SearchResult_t* result) {
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(kText, sizeof(TextPrivate), &node);
    TextPrivate* t = P(node);
    t->context = context;
    t->extractor = context && context->recordCopyInUse
                       ? static_cast<RecordExtractorObject_t*>(context->recordCopy)
                       : nullptr;
    t->result = result;
    ArrayPtrCreate(&t->instances, sizeof(LocalREInstance_t), nullptr, ARRAY_AUTOACTIVE);
    t->word = new std::string;
    t->suffix = new std::string;
    t->stops = new std::vector<TextStop>;
    mmHandle text = nullptr, second = nullptr;
    NodeCacheGetWord(termId, &text, &second);
    ReadLimit(t, second ? static_cast<const char*>(mmLock(second)) : nullptr);
    const std::string word = text ? static_cast<const char*>(mmLock(text)) : "";
    const size_t colon = word.find(':');
    if (colon != std::string::npos)
        ReadRange(t, word, colon);
    else
        *t->word = word;
    node->termId = termId;
    t->noWord = termId >= SNODE_STOP_TERM || SNodeStandsAnywhere(termId) ? 1 : 0;
    if (context)
        context->nodeBytes += kTextCost;
    SNodeTake(h, out);
}

void SNodeTextKeepRecords(SNode_t* node) {
    P(node)->keepRecords = 1;
}

void SNodeTextEveryRecord(SNode_t* node) {
    P(node)->everyRecord = 1;
}

const char* SNodeTextWordForTests(const SNode_t* node, const char** suffix, const char** anchors) {
    const TextPrivate* t = static_cast<const TextPrivate*>(node->privateData);
    if (suffix)
        *suffix = t->range ? t->suffix->c_str() : nullptr;
    if (anchors)
        *anchors = t->range ? t->anchors : nullptr;
    return t->word->c_str();
}
