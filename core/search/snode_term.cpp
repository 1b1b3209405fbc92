// Term nodes: the postings of one search term (a word, a truncated or
// wildcard word, a range, a thesaurus term).
//
// One term usually matches several index entries, each with its own
// postings. Open gathers the entries: postings held inline in an entry
// become sorted pairs in memory; entries with a list in the inverted file
// become sources. First then streams a lone list directly, or merges the
// lists (snode_termstream.cpp). A term that matches nothing but is a stop
// word turns into an all-records node of kind 11; any other term that
// matches nothing yields nothing.
//
// A term written with a leading "@@" is a field extent (kind 17): its
// postings come in pairs opening and closing an element, and operators use
// it to limit where their other children may match.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "core/runtime/vxfile.h"
#include "core/search/nodecache.h"
#include "core/search/searchcache.h"
#include "core/search/snode_term_internal.h"

namespace {

constexpr u32 kCategory = 4;
constexpr u32 kTermSize = 1024;
constexpr u32 kStopwordSize = 96;
constexpr u32 kReadsPerReport = 25;
constexpr u32 kNodeCost = 376;
constexpr u32 kLeastMemory = 6143;

mmHandle CopyText(const std::string& s) {
    mmHandle h = mmAlloc(static_cast<u32>(s.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(h, s.c_str(), s.size() + 1);
    return h;
}

const char* TextOf(const TermPrivate_t* t) {
    return t->text ? static_cast<const char*>(mmLock(t->text)) : nullptr;
}

// Grows an array handle to hold `need` elements; false with error 6 when
// memory cannot be had.
bool Grow(mmHandle* handle, u32* capacity, u32 elementSize, u32 need) {
    if (need <= *capacity)
        return true;
    u64 wanted = *capacity ? static_cast<u64>(*capacity) * 2 : 16;
    if (wanted < need)
        wanted = need;
    const u64 bytes = wanted * elementSize;
    mmHandle bigger =
        bytes < 0x7FFFFFFF ? mmTAlloc(static_cast<u32>(bytes), MM_SINGLE, kCategory, 0) : nullptr;
    if (!bigger) {
        SetError(ERR_SEARCH_TOO_LONG);
        return false;
    }
    if (*handle) {
        std::memcpy(bigger, *handle, static_cast<size_t>(*capacity) * elementSize);
        mmFree(*handle);
    }
    *handle = bigger;
    *capacity = static_cast<u32>(wanted);
    return true;
}

void FreeGathered(TermPrivate_t* t) {
    mmFree(t->sources);
    mmFree(t->pairs);
    t->sources = t->pairs = nullptr;
    t->sourceCount = t->sourceCapacity = t->pairCount = t->pairCapacity = 0;
}

// ---- field extents ----------------------------------------------------------------

// The part of an extent text for this database: among the alternatives
// "FIELD:CODE" (after "@@", comma-separated) the one whose code is the
// database's code; only when none is, the first whose code begins the
// database's code. Its field spec, with the text after a ':' up to the next
// '.' dropped, replaces the text. Without any ':' the text is "@@@@".
std::string ExtentForDatabase(const std::string& text, const char* code) {
    // The engine form escapes the commas between alternatives.
    std::string body;
    for (size_t i = text.rfind("@@", 0) == 0 ? 2 : 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        body += text[i];
    }
    if (body.find(':') == std::string::npos)
        return "@@@@";
    std::vector<std::pair<std::string, std::string>> alternatives;
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find(',', at);
        if (end == std::string::npos)
            end = body.size();
        std::string alt = body.substr(at, end - at);
        if (alt.rfind("@@", 0) == 0)
            alt = alt.substr(2);
        const size_t colon = alt.find(':');
        if (colon != std::string::npos) {
            const size_t dot = alt.find('.', colon);
            const std::string spec =
                alt.substr(0, colon) + (dot == std::string::npos ? "" : alt.substr(dot));
            std::string member = alt.substr(
                colon + 1, dot == std::string::npos ? std::string::npos : dot - colon - 1);
            alternatives.emplace_back(member, spec);
        }
        at = end + 1;
    }
    for (const auto& [member, spec] : alternatives) {
        if (ut_stricmp(member.c_str(), code) == 0)
            return "@@" + spec;
    }
    for (const auto& [member, spec] : alternatives) {
        if (!member.empty() &&
            ut_strnicmp(member.c_str(), code, static_cast<u32>(member.size())) == 0)
            return "@@" + spec;
    }
    return "@@@@";
}

// ---- gathering --------------------------------------------------------------------

// The term keeps its ':' (a range) only under a limit other than the
// dictionary's default fields that names a field with an index of its own.
// The defaults are the engine's word dictionary's: a thesaurus term's
// dictionary reads through it and is no local dictionary itself.
bool KeepsColons(TermPrivate_t* t, const std::string& names) {
    if (t->limit.rangeCount == 0 || names.empty())
        return false;
    u16 mode = 0;
    mmHandle defaults = LocalDCGetDefaultFields(t->context->dictionary, &mode);
    const bool differs =
        !defaults || ut_stricmp(static_cast<const char*>(mmLock(defaults)), names.c_str()) != 0;
    mmFree(defaults);
    if (!differs)
        return false;
    FieldTableObject_t* fields = t->context->fields;
    if (!fields)
        return false;
    bool keeps = false;
    fields->Activate(fields);
    const u32 n = fields->Lookup(fields, names.c_str(), 1);
    for (u32 i = 0; i < n && !keeps; ++i) {
        const FieldInfo_t* f = fields->Skipto(fields, i);
        keeps = f && (f->indexType == 2 || f->indexType == 3);
    }
    fields->DeActivate(fields);
    return keeps;
}

void ReportLookup(TermPrivate_t* t) {
    LocalSEStateLookupProgress(t->context);
}

// Takes the postings of the dictionary's current entry.
bool TakeEntry(TermPrivate_t* t, DCPostings_t* p) {
    t->totalPostings += p->occurrences;
    t->totalRecords += p->records;
    if (p->field == DC_ALL_FIELDS && t->limit.rangeCount)
        t->allExact = 0;
    DCPostingSource_t item{};
    while (p->nextSource && p->nextSource(p, &item)) {
        if (item.kind == DC_SOURCE_FILE) {
            if (!Grow(&t->sources, &t->sourceCapacity, sizeof(TermSource_t), t->sourceCount + 1))
                return false;
            const u64 estimate = static_cast<u64>(p->occurrences) * 6 + 40;
            static_cast<TermSource_t*>(mmLock(t->sources))[t->sourceCount++] = {
                item.value, estimate > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<u32>(estimate),
                p->records, p->occurrences, p->field};
            break;  // one list per entry
        }
        InvertPosting_t pair{};
        pair.record = item.value;
        std::memcpy(&pair.field, &item.position, sizeof item.position);
        if (p->field == DC_ALL_FIELDS && !SNodeLimitAccepts(&t->limit, pair.field))
            continue;
        if (!Grow(&t->pairs, &t->pairCapacity, sizeof(InvertPosting_t), t->pairCount + 1))
            return false;
        static_cast<InvertPosting_t*>(mmLock(t->pairs))[t->pairCount++] = pair;
    }
    return true;
}

u64 PairKey(const InvertPosting_t& p) {
    return static_cast<u64>(p.record) << 32 | static_cast<u32>(p.field) << 16 |
           static_cast<u32>(p.sub) << 8 | p.word;
}

void SortGathered(TermPrivate_t* t) {
    if (t->pairCount >= 2) {
        InvertPosting_t* p = static_cast<InvertPosting_t*>(mmLock(t->pairs));
        std::sort(p, p + t->pairCount, [](const InvertPosting_t& a, const InvertPosting_t& b) {
            return PairKey(a) < PairKey(b);
        });
    }
    if (t->sourceCount >= 2) {
        TermSource_t* s = static_cast<TermSource_t*>(mmLock(t->sources));
        std::stable_sort(s, s + t->sourceCount, [](const TermSource_t& a, const TermSource_t& b) {
            return a.offset < b.offset;
        });
    }
}

bool IsStopword(StndBtreeObject_t* list, const std::string& key) {
    BtreeEntry_t entry{};
    return list->Lookup(list, key.c_str(), static_cast<u32>(key.size()), nullptr, &entry) == 1 &&
           entry.key && std::strcmp(entry.key, key.c_str()) == 0;
}

// Whether the term that matched nothing is a stop word of the first field
// of its limit (or of every field).
bool TermIsStopword(TermPrivate_t* t, const std::string& names) {
    LocalSEState_t* c = t->context;
    if (t->limit.singleFieldKind || !c->fields || !c->stopwords || !t->text)
        return false;
    std::string first = names.empty() ? "*F" : names.substr(0, names.find(','));
    FieldTableObject_t* fields = c->fields;
    fields->Activate(fields);
    bool own = false;
    bool searched = false;
    std::string shortName;
    if (fields->Lookup(fields, first.c_str(), 1) == 0) {
        // No limit and no free-text field: the general list decides.
        searched = names.empty();
    } else {
        const FieldInfo_t* f = fields->Skipto(fields, 0);
        if (f && !(f->flags & FIELD_STOPWORDS_SUPPRESSED)) {
            searched = true;
            shortName = f->shortName;
            const WordDefHeader_t* def =
                GenericGetFieldWordInfo(fields, static_cast<int>(c->dataTypeSelector));
            own = def && def->ownStopwordFlag;
        }
    }
    fields->DeActivate(fields);
    if (!searched)
        return false;
    char word[kStopwordSize + 1];
    const char* text = TextOf(t);
    ut_strtrimcpy(word, sizeof word, text, static_cast<u32>(std::strlen(text)));
    ut_ucase_ascii(word);
    StndBtreeObject_t* list = c->stopwords;
    list->Activate(list);
    bool found = own && IsStopword(list, shortName + ".@" + word);
    if (!found)
        found = IsStopword(list, word);
    list->DeActivate(list);
    return found;
}

// ---- operations ---------------------------------------------------------------------

// Mode 4: the term's postings come from its text node.
void DropTextNode(TermPrivate_t* t) {
    if (t->mode == kTermText && t->textNode.Destroy)
        t->textNode.Destroy(&t->textNode);
    t->textNode = SNode_t{};
}

void TermDestroy(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    if (!t)
        return;
    DropTextNode(t);
    TermDropStreams(t);
    FreeGathered(t);
    if (t->hasPrefix && t->prefix.Destroy)
        t->prefix.Destroy(&t->prefix);
    SNodeLimitInfoDestroy(&t->limit);
    mmFree(t->text);
    mmFree(node->privateHandle);
    node->privateHandle = nullptr;
    node->privateData = nullptr;
}

void RestoreTermOperations(SNode_t* node);

void TermClose(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    if (t->mode == kTermText) {
        DropTextNode(t);
        RestoreTermOperations(node);
    }
    TermDropStreams(t);
    FreeGathered(t);
    t->mode = kTermNothing;
    t->closed = 1;
    SNodeSetEnd(node);
    if (t->hasPrefix)
        t->prefix.Close(&t->prefix);
}

// Looks the term up in the dictionary under its limit's names and takes
// every entry it matches.
void Gather(TermPrivate_t* t, const std::string& names) {
    std::string term = TextOf(t);
    if (!KeepsColons(t, names))
        term.erase(std::remove(term.begin(), term.end(), ':'), term.end());
    t->range = term.find(':') != std::string::npos ? 1 : 0;
    DCObject_t* dc = t->dictionary;
    dc->Activate(dc);
    dc->SetPattern(dc, term.c_str(), names.c_str());
    dc->First(dc);
    ReportLookup(t);
    u32 reads = VXFileNativeReadCount();
    for (;;) {
        DCPostings_t p{};
        if (dc->GetPostings(dc, &p) != DC_STATUS_OK || SNodeErrorPending())
            break;
        if (!TakeEntry(t, &p))
            break;
        dc->Next(dc);
        if (VXFileNativeReadCount() - reads >= kReadsPerReport) {
            reads = VXFileNativeReadCount();
            ReportLookup(t);
        }
    }
    dc->DeActivate(dc);
}

// Whether Open makes the term a stop word: it is listed as one and the
// index holds nothing of it under its limit. A listed word the index holds
// (listed for another field, or listed after the index was built) is a
// word like any other.
bool TermBecomesStopword(TermPrivate_t* t) {
    const std::string names = SNodeLimitNames(&t->limit);
    const char* text = TextOf(t);
    if (!t->dictionary || !text || !*text || !TermIsStopword(t, names))
        return false;
    Gather(t, names);
    const bool held = t->sourceCount != 0 || t->pairCount != 0;
    FreeGathered(t);
    t->totalPostings = t->totalRecords = 0;
    return !held && !SNodeErrorPending();
}

// Gathers the index entries of the term (see the top of the file).
void TermOpen(SNode_t* node) {
    TermPrivate_t* t = TermOf(node);
    TermDropStreams(t);
    FreeGathered(t);
    SNodeSetEnd(node);
    t->closed = 0;
    t->mode = kTermGathered;
    t->totalPostings = t->totalRecords = 0;
    t->allExact = 1;
    if (t->hasPrefix)
        t->prefix.Open(&t->prefix);
    const char* text = TextOf(t);
    if (!t->dictionary || !text || !*text) {
        t->closed = 1;
        return;
    }
    const std::string names = SNodeLimitNames(&t->limit);
    Gather(t, names);
    if (SNodeErrorPending()) {
        FreeGathered(t);
        t->closed = 1;
        return;
    }
    SortGathered(t);
    if (t->context->bank && (t->sourceCount || t->pairCount)) {
        const u32 wanted = t->sourceCount == 1
                               ? static_cast<TermSource_t*>(mmLock(t->sources))[0].estimate
                               : 0x8000;
        t->ticket = MemoryBankBeg(t->context->bank, wanted);
    }
    if (t->sourceCount == 1 && t->pairCount == 0 && t->allExact &&
        SNodeLimitInfoCompare(&t->limit, &t->context->thesaurusLimit) && t->limit.rangeCount) {
        // The list already holds only the thesaurus fields.
        SNodeLimitInfoDestroy(&t->limit);
    }
    if (t->sourceCount == 0 && t->pairCount == 0 && TermIsStopword(t, names)) {
        const u16 termId = node->termId;
        NodeCacheMarkStopword(termId);
        LocalSEState_t* context = t->context;
        TermDestroy(node);
        SNodeAllFill(node, context, termId);
    }
}

int TermEstimate(SNode_t* node, u32* estimate) {
    TermPrivate_t* t = TermOf(node);
    const bool ranges = t->limit.rangeCount > 0;
    if (t->pairCount == 0 && t->sourceCount <= 1 && !ranges) {
        estimate[0] = t->totalRecords;
        estimate[1] = t->totalPostings;
        return 1;
    }
    if (t->pairCount == 1 && t->sourceCount == 0 && !ranges) {
        estimate[0] = estimate[1] = 1;
        return 1;
    }
    if (t->limit.singleFieldAttribute) {
        estimate[0] = estimate[1] = t->totalPostings;
        return 1;
    }
    if (!t->limit.singleFieldKind || t->pairCount || t->sourceCount > 1) {
        estimate[0] = t->totalRecords / 4;
        estimate[1] = t->totalPostings;
        return 0;
    }
    estimate[0] = t->totalRecords;
    estimate[1] = t->totalPostings;
    return 1;
}

// ---- mode 4: the term read back from a stored result --------------------------------

// The text node's posting becomes the term's.
void TakeText(SNode_t* node) {
    const SNode_t& text = TermOf(node)->textNode;
    node->current = text.current;
    node->saved = text.current;
}

void TextModeFirst(SNode_t* node) {
    SNode_t* text = &TermOf(node)->textNode;
    text->First(text);
    TakeText(node);
}

void TextModeNext(SNode_t* node) {
    SNode_t* text = &TermOf(node)->textNode;
    text->Next(text);
    TakeText(node);
}

void TextModeSkipTo(SNode_t* node, u32 record, u32 field) {
    SNode_t* text = &TermOf(node)->textNode;
    text->SkipTo(text, record, field);
    TakeText(node);
}

int TextModeEstimate(SNode_t* node, u32* estimate) {
    SNode_t* text = &TermOf(node)->textNode;
    return text->Estimate(text, estimate);
}

void TermAttach(SNode_t* node, void* descriptor);

// A term in mode 4 is opened already: Open keeps the text node.
constexpr SNode_t kTermAsText = {
    TermDestroy,
    SNodeNoOp,
    TermAttach,
    TermClose,
    TextModeFirst,
    TextModeNext,
    SNodeNoOp,
    TextModeSkipTo,
    TextModeEstimate,
    SN_TERM,
    {},
    {},
    0,
    nullptr,
    nullptr,
    0,
};

constexpr SNode_t kTerm = {
    TermDestroy,  TermOpen, TermAttach, TermClose, TermFirst, TermNext, SNodeNoOp, TermSkipTo,
    TermEstimate, SN_TERM,  {},         {},        0,         nullptr,  nullptr,   0,
};

void SetOperations(SNode_t* node, const SNode_t& from) {
    node->Destroy = from.Destroy;
    node->Open = from.Open;
    node->Attach = from.Attach;
    node->Close = from.Close;
    node->First = from.First;
    node->Next = from.Next;
    node->Previous = from.Previous;
    node->SkipTo = from.SkipTo;
    node->Estimate = from.Estimate;
}

void RestoreTermOperations(SNode_t* node) {
    SetOperations(node, kTerm);
}

// A stored result read again term by term: the node drops what it holds
// and reads its own term's postings out of the result through a text node
// (mode 4) until Close turns it back; where the words are found in the
// record text, in every record of the result. A descriptor without a
// postings result leaves the node as it is, and so does a stop word: the
// index does not say where it stands, so it stays every record (Open makes
// it one), whatever places the record text shows the word in.
void TermAttach(SNode_t* node, void* descriptor) {
    const auto* d = static_cast<const SNodeAttach_t*>(descriptor);
    TermPrivate_t* t = TermOf(node);
    if (!d || !d->result || d->result->kind != SNODE_RESULT_POSTINGS ||
        d->result->store.elementSize != 12 || node->termId == SNODE_NO_TERM || t->extent)
        return;
    if (t->mode != kTermText && TermBecomesStopword(t))
        return;
    DropTextNode(t);
    TermDropStreams(t);
    FreeGathered(t);
    SNodeTextPtrCreate(&t->textNode, t->context, node->termId, d->result);
    if (t->context && t->context->wantInstances)
        SNodeTextEveryRecord(&t->textNode);
    t = TermOf(node);
    t->mode = kTermText;
    t->closed = 0;
    SetOperations(node, kTermAsText);
    SNodeSetEnd(node);
}

}  // namespace

const u32* TermRanges(const TermPrivate_t* t) {
    return t->limit.ranges ? static_cast<const u32*>(mmLock(t->limit.ranges)) : nullptr;
}

mmHandle SNodeMergeCreate(LocalSEState_t* context, void* dictionary, const char* text,
                          const SNodeLimitInfo_t* limit, u32 flag, u32 selector) {
    context->nodeBytes += kNodeCost;
    ++context->nodeCount;
    if (mmNBytes(0x301) <= kLeastMemory)
        return SNodeNothingCreate(SN_TERM);  // too little memory for any term
    SNode_t* node = nullptr;
    mmHandle h = SNodeAllocate(kTerm, sizeof(TermPrivate_t), &node);
    TermPrivate_t* t = TermOf(node);
    t->context = context;
    t->dictionary = static_cast<DCObject_t*>(dictionary);
    t->selector = selector;
    t->flag = flag;
    const SNodeLimitInfo_t* use =
        limit ? limit : (context->fieldLimitInUse == 1 ? &context->fieldLimit : nullptr);
    if (use)
        SNodeLimitInfoCopy(&t->limit, use);
    if (!text)
        return h;
    char trimmed[kTermSize];
    ut_strtrimcpy(trimmed, sizeof trimmed, text, static_cast<u32>(std::strlen(text)));
    std::string term = trimmed;
    if (term.rfind("@@", 0) == 0) {
        node->kind = SN_EXTENT;
        t->extent = 1;
        const size_t dot = term.rfind('.');
        if (dot != std::string::npos && dot > 2) {
            mmHandle prefix = SNodeMergeCreate(context, dictionary, term.substr(0, dot).c_str(),
                                               limit, flag, selector);
            t = TermOf(node);
            SNodeTake(prefix, &t->prefix);
            t->hasPrefix = 1;
            term = term.substr(dot + 1);
        }
        term = ExtentForDatabase(term, context->code);
    }
    t->text = CopyText(term);
    const std::string names = SNodeLimitNames(&t->limit);
    const u32 slot =
        NodeCacheCheckin(context->registration, term.c_str(),
                         names.empty() ? nullptr : names.c_str(), static_cast<u8>(selector));
    node->termId = slot < SNODE_STOP_TERM ? static_cast<u16>(slot) : SNODE_NO_TERM;
    return h;
}
