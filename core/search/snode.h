// Search nodes: the cursors that evaluate a search.
//
// A parse tree of the engine form (ptree.h) becomes a tree of search nodes
// (SNodeCreate). Leaves read posting lists of the inverted file (term
// nodes) or stored results; inner nodes combine their children (Boolean
// and proximity operators, record filters). The local search engine puts a
// buffer node over the root, opens it and steps through it.
//
// ---- Postings --------------------------------------------------------------
//
// A posting is (record, position); the position packs field (16 bits),
// sub-unit (8 bits) and word (8 bits) into one 32-bit word, so that postings
// order by (record, position) compared unsigned. The end of a stream is the
// record SNODE_END (0x7FFFFFFF) with the position all ones. A position whose
// field is 0xFFFF carries no position (bitmap lists, stored results without
// positions, stop words); a sub-unit 0xFF has a field but no sub-unit; a
// word 0xFF has no word.
//
// ---- The cursor contract (search nodes and posting decoders) ---------------
//
// Posting decoders (InvertObject_t, invert.h) and inverted-list buffers
// (invbuf.h) are created *before* their first posting: one Next puts them on
// it. Search nodes are put on their first posting by First. From then on
// both kinds are cursors with the same promises:
//
//   * The current posting is readable at any time in the record (decoders:
//     record, field, sub, word; nodes: current.record, current.position).
//   * Next moves to the next posting in ascending order; postings never go
//     backwards and never repeat within one stream.
//   * SkipTo(r, f) moves to the first posting at or after record r; a
//     cursor already at or after r does not move back. The field refines
//     the target as each kind documents (decoders: see invert.h; nodes: in
//     record r, to the first posting whose field is >= f when f != 0). A
//     caller that needs an exact (record, field, sub-unit) target follows
//     with Next steps; a cursor may stop short of the field, never beyond
//     the first posting at or after (r, f).
//   * At the end the record is SNODE_END (decoders INVERT_END, the same
//     value) and every further operation leaves it there.
//   * A pending core error (LastErrorCode above a warning) ends a stream:
//     the cursor moves to the end and the error stays pending for the
//     search engine. Nothing a file holds ends the process.
//   * A cursor may assume nothing of its children's or sources' internals:
//     it reads their current posting after each call and never keeps a
//     pointer into another node's record (a node may replace itself by
//     another kind in place).
//
// Search nodes additionally:
//   * Open gathers what the node reads (term look-ups); Estimate is valid
//     after Open; Close releases what Open and First took; a closed node
//     stands on the end posting.
//   * First may be called again after the end (it restarts the stream).
//   * Previous exists only for the all-records, handle and cache nodes and
//     the word-id operator; the others leave it without effect.
//   * termId names the node-cache slot of the term whose posting is
//     current (0xFFFF: none); inner nodes copy it from the child that
//     supplied the posting.
//   * matched is set by a parent proximity node on a child whose current
//     posting already belongs to a found match.
//
// Life of a tree:
//     SNodeCreate -> Open -> First -> Next / SkipTo ... until SNODE_END
//     -> Close -> Destroy -> mmFree of the root's handle.
// Attach (a stored result descriptor) may be called on a closed tree to make
// it read that result instead of the inverted file.
//
// Single-threaded: a node tree belongs to one search run.
#pragma once

#include <string>

#include "core/runtime/errcodes.h"
#include "core/runtime/error.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/search/ptree.h"

struct LocalSEState_t;
struct FieldTableObject_t;

constexpr u32 SNODE_END = 0x7FFFFFFF;
constexpr u32 SNODE_NO_POSITION = 0xFFFFFFFF;  // field 0xFFFF, sub-unit 0xFF, word 0xFF
constexpr u16 SNODE_NO_TERM = 0xFFFF;
// The term id of a posting read back from a stored result that kept no
// term ids, when the posting was a term's record without a position: it
// belongs to some term (so it counts as no occurrence) but which one is
// not known. Node-cache slots stay below it.
constexpr u16 SNODE_SOME_TERM = 0xFFFE;
// How a stored result without term ids keeps such a posting (field 0xFFFF,
// sub-unit 0xFF, word 0xFE); it reads back as SNODE_NO_POSITION with the
// term id SNODE_SOME_TERM.
constexpr u32 SNODE_TERM_RECORD = 0xFFFFFFFE;
// The same for a stop word's record (field 0xFFFF, sub-unit 0xFF, word
// 0xFD): it reads back with the term id SNODE_STOP_TERM, so that it still
// stands anywhere in its record (SNodeStandsAnywhere). Node-cache slots stay
// below SNODE_STOP_TERM.
constexpr u32 SNODE_STOP_RECORD = 0xFFFFFFFD;
constexpr u16 SNODE_STOP_TERM = 0xFFFD;

// Whether the postings of the term stand anywhere in their records by what
// the term means (a stop word: the index does not say where it stands), not
// for a lack of positions in the lists: proximity over them is not
// broadened, and no record text is searched for their words.
bool SNodeStandsAnywhere(u16 termId);

// Node kinds.
constexpr u32 SN_OR = 0;
constexpr u32 SN_NOT = 1;
constexpr u32 SN_AND = 2;
constexpr u32 SN_FNEAR = 3;
constexpr u32 SN_SNEAR = 4;
constexpr u32 SN_WNEAR = 5;
constexpr u32 SN_WSEQ = 6;
constexpr u32 SN_RECORD = 7;
constexpr u32 SN_HANDLE = 8;
constexpr u32 SN_TERM = 9;
constexpr u32 SN_ALL = 10;
constexpr u32 SN_EMPTY = 11;
constexpr u32 SN_BITMAP = 12;
constexpr u32 SN_BUFFER = 13;
constexpr u32 SN_TEXT = 14;
constexpr u32 SN_MOVING = 16;
constexpr u32 SN_EXTENT = 17;

// Errors the nodes set.
//   ERR_SEARCH_TOO_LONG

struct SNodePosting_t {
    u32 record;
    u32 position;
};

constexpr u32 SNodePosition(u32 field, u32 sub, u32 word) {
    return (field & 0xFFFF) << 16 | (sub & 0xFF) << 8 | (word & 0xFF);
}
constexpr u32 SNodeField(u32 position) {
    return position >> 16;
}
constexpr u32 SNodeSub(u32 position) {
    return position >> 8 & 0xFF;
}
constexpr u32 SNodeWord(u32 position) {
    return position & 0xFF;
}
inline u64 SNodeKey(const SNodePosting_t& p) {
    return static_cast<u64>(p.record) << 32 | p.position;
}

struct SNode_t {
    void (*Destroy)(SNode_t* node);
    void (*Open)(SNode_t* node);
    // Makes a closed node read the stored result the descriptor describes.
    void (*Attach)(SNode_t* node, void* descriptor);
    void (*Close)(SNode_t* node);
    void (*First)(SNode_t* node);
    void (*Next)(SNode_t* node);
    void (*Previous)(SNode_t* node);
    void (*SkipTo)(SNode_t* node, u32 record, u32 field);
    // Fills {records, postings}; answers non-zero when they are exact.
    int (*Estimate)(SNode_t* node, u32* estimate);

    u32 kind;
    SNodePosting_t saved;  // field extents: the end of the current extent
    SNodePosting_t current;
    u16 termId;
    mmHandle privateHandle;
    void* privateData;
    u32 matched;
    // The part of the statement an operator built this child from (null:
    // none): an exact evaluation over a stored result builds it again to
    // read its first posting over the whole database (snode_probe.h).
    PNode_t* source = nullptr;
};

// A field limit, held by value. A limit without ranges holds no handles.
struct SNodeLimitInfo_t {
    mmHandle names;   // comma-separated field names, each followed by ","
    mmHandle ranges;  // u32 pairs (low, high), ascending
    u32 rangeCount;
    // The number of matched fields (1) when exactly one field matched and it
    // has a field index of its own (index type 2), else 0.
    u32 singleFieldKind;
    // Bit 8 of that one field's flags.
    u32 singleFieldAttribute;
};

// Builds the search nodes of a parse tree (active). The limit (or null) is
// the field limit the subtree is evaluated under; the flag is handed down
// unchanged to the children of operators and record filters. Answers the
// handle of a new SNode_t record (the caller copies or keeps it, and frees
// the handle), or null for a kind that builds no node.
mmHandle SNodeCreate(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit,
                     u32 flag);

// Builds the limit of the field entries, nested inside the enclosing limit
// when one is given (fields outside it are dropped). The context (or null)
// supplies the field-alias lists. A count of 0, or no field matched, leaves
// the limit empty.
void SNodeLimitInfoCreate(LocalSEState_t* context, SNodeLimitInfo_t* out,
                          FieldTableObject_t* fields, const SNodeLimitInfo_t* enclosing,
                          const char* const* entries, u32 count);
void SNodeLimitInfoCopy(SNodeLimitInfo_t* destination, const SNodeLimitInfo_t* source);
void SNodeLimitInfoDestroy(SNodeLimitInfo_t* limit);
// 1 when both hold the same ranges in the same order (two empty limits
// compare equal), else 0.
int SNodeLimitInfoCompare(const SNodeLimitInfo_t* a, const SNodeLimitInfo_t* b);
// The names text of a limit without its trailing comma ("" when none).
std::string SNodeLimitNames(const SNodeLimitInfo_t* limit);
// The limit accepts the field: it has no ranges, or a range holds the field.
bool SNodeLimitAccepts(const SNodeLimitInfo_t* limit, u32 field);

// ---- record runs ------------------------------------------------------------------------

// A posting of a record run (SNodeTakeRun): the record is the run's.
struct SNodeRunItem_t {
    u32 position;
    u32 termId;
};

// The room of the run buffers the evaluation hands SNodeTakeRun.
constexpr u32 SNODE_RUN_CAPACITY = 256;

// Hands out the node's current posting and those after it in the same
// record, up to capacity (> 0) of them, and leaves the node on the posting
// after the last one handed out: exactly what reading the current posting
// and calling Next, that many times, does. Answers the count (0 at the
// end). Operators whose children read a record's postings in one loop (AND
// of two operands, NOT, a term reading one list) take the record so without
// a call a posting; every other node steps with Next.
u32 SNodeTakeRun(SNode_t* node, SNodeRunItem_t* out, u32 capacity);
// Whether SNodeTakeRun takes the node's records in one loop (else it steps
// with Next, and a caller gains nothing by runs).
bool SNodeTakesRuns(const SNode_t* node);

// ---- helpers every node kind shares -------------------------------------------------

// Sets the end posting (also as the saved posting).
inline void SNodeSetEnd(SNode_t* node) {
    node->current = {SNODE_END, SNODE_NO_POSITION};
    node->saved = node->current;
}
inline bool SNodeAtEnd(const SNode_t* node) {
    return node->current.record == SNODE_END;
}
// A new node record in its own handle (category 4): a copy of the template
// with a zeroed private block of the given size (none for 0).
mmHandle SNodeAllocate(const SNode_t& templ, u32 privateSize, SNode_t** node);
// Moves a node record out of its handle into *out and frees the handle.
void SNodeTake(mmHandle handle, SNode_t* out);
// Destroys the node (its Destroy) and frees its handle.
void SNodeFree(mmHandle handle);
// True when an error is pending (inline: the operators ask once a record).
inline bool SNodeErrorPending() {
    return LastErrorCode() > ERR_WARNING;
}

// Operations node kinds share in their templates: nothing at all; stand on
// the end; SkipTo to the end; no stored result to attach; nothing to
// estimate (0 records, 0 postings, exact); free the private block.
void SNodeNoOp(SNode_t* node);
void SNodeEndOp(SNode_t* node);
void SNodeEndSkipTo(SNode_t* node, u32 record, u32 field);
void SNodeNoAttach(SNode_t* node, void* descriptor);
int SNodeNoEstimate(SNode_t* node, u32* estimate);
void SNodeFreePrivate(SNode_t* node);
// A node record of the kind that reads nothing (every operation leaves it
// on the end posting) and owns nothing: what a node that cannot read its
// source becomes.
SNode_t SNodeNothing(u32 kind);
// The same in a handle of its own (as SNodeAllocate).
mmHandle SNodeNothingCreate(u32 kind);

// ---- constructors of the node kinds ---------------------------------------------------

// Operators OR ... WSEQ (kinds 0-6) over the parse node's operands.
mmHandle SNodeMultiCreate(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit,
                          u32 flag);
// A term of the dictionary (selector 1: the word dictionary, 0: the
// thesaurus dictionary); a null dictionary or text yields nothing. Kind 9,
// or 17 for a field extent ("@@...").
mmHandle SNodeMergeCreate(LocalSEState_t* context, void* dictionary, const char* text,
                          const SNodeLimitInfo_t* limit, u32 flag, u32 selector);
// Every record of the database (D54 to D53), positions all ones; kind 10.
mmHandle SNodeAllCreate(LocalSEState_t* context, u16 termId);
// Fills a node record in place as an all-records node (what a term that is
// a stop word turns into, kind 11 then).
void SNodeAllFill(SNode_t* node, LocalSEState_t* context, u16 termId);

// A record filter (RECORDS): the operand's postings in records of the
// entries' number ranges.
mmHandle SNodeRecordCreate(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit,
                           u32 flag);
// A record filter over a stored result (kind 7): the child's postings in
// the records the result holds (the result must outlive it; the node takes
// the child record). A statement evaluated again over its own broadened
// result can find no record beyond it, but the parts that do not read the
// result (a stop word, every record) stand for records beyond it all the
// same: under NOT they brought back the records whose excluding words were
// never looked for.
struct SearchResult_t;
mmHandle SNodeWithinResultCreate(const SNode_t& child, const SearchResult_t* result);
// The child of a record filter (either kind), null for any other node: a
// record a filter lets through matches as its child does there.
const SNode_t* SNodeRecordFilterChild(const SNode_t* node);
// The root of every search and VX$BUFFER: evaluates and stores its operand
// on Open, becomes a cache node over the stored result on Close. A CACHE
// parse node gives the cache node at once.
mmHandle SNodeBufferCreate(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit,
                           u32 countMode);
// VX$BITMAP: the operand's records as a bitmap, stored and read back.
mmHandle SNodeBitMapCreate(LocalSEState_t* context, PNode_t* node, const SNodeLimitInfo_t* limit);
// A result held in the search cache (a handle node over its postings or a
// bitmap reader); nothing when the entry is gone.
mmHandle SNodeCacheCreate(LocalSEState_t* context, u32 id, const SNodeLimitInfo_t* limit);
struct SearchResult_t;
// A reader over a stored result (the result must outlive it).
mmHandle SNodeHandleOver(SearchResult_t* result, const SNodeLimitInfo_t* limit);
// What Attach hands a closed node tree: the search whose stored result the
// nodes read again term by term, with the record copy that finds the hit
// words of terms stored without positions. A cache node becomes the word-id
// node over its own result; operators and record filters hand the record
// on; a term node reads its own term's postings out of `result` through a
// text node until it is closed; the buffer node of a count evaluates its
// statement again over the result it stored (so that a proximity that had
// to be broadened for terms stored without positions counts exactly).
struct RecordExtractorObject_t;
struct SNodeAttach_t {
    PNode_t* tree;
    RecordExtractorObject_t* recordCopy;
    LocalSEState_t* context;
    u32 countMode;
    // The stored result the term nodes read (filled by the buffer node that
    // evaluates its statement again; null: none).
    const SearchResult_t* result = nullptr;
    // A positioned run whose window was evaluated with broadened
    // proximity: the buffer node evaluates the window again exactly, so
    // that its hits are those the exact count numbered.
    u32 exactWindow = 0;
};
// A text node (kind 14) filled into out: the postings of the term (a
// node-cache slot) in the stored result (which must outlive it); positions
// the result lacks are found in the record text through the context's
// record copy while the context asks for instances.
void SNodeTextPtrCreate(SNode_t* out, LocalSEState_t* context, u16 termId,
                        const SearchResult_t* result);
// Makes the text node deliver a record whose words it cannot find in the
// record text at record level instead of passing it over (hits read back
// for positioning: every record of the result is a hit). A text node for
// SNODE_NO_TERM delivers the postings stored without a term as they are.
void SNodeTextKeepRecords(SNode_t* node);
// Makes the text node look for its word in every record of the stored
// result, not only in those its own term's elements name: a statement
// evaluated again exactly over its broadened result needs each term's
// words in every record the result holds, and an operator that broadened
// kept only the postings of its own match (WNEAR over AND keeps the AND's
// words near the other operand, not the rest that made the AND match).
void SNodeTextEveryRecord(SNode_t* node);
// The word-id node: an OR over one text node per term id of the stored
// result. Its Previous is none: a walk back starts over.
mmHandle SNodeMultiWordIDCreate(LocalSEState_t* context, const u32* termIds, u32 count,
                                const SearchResult_t* result);
// Tests: a text node's word (a range's prefix) with a range's suffix and
// anchors (null for a word).
const char* SNodeTextWordForTests(const SNode_t* node, const char** suffix, const char** anchors);
// PHRASE(): the node tree of word-distance operators over the phrase's
// words; null when memory is short.
mmHandle SNodePhraseCreate(LocalSEState_t* context, void* dictionary, const char* phrase,
                           const SNodeLimitInfo_t* limit, u32 flag, u32 selector);
// Tests: the engine form the last phrase node wrote.
const char* SNodePhraseLastTextForTests();

// ---- the merge table of term nodes (process-wide, one term node at a time) ----------

struct MergeOutput_t {
    mmHandle pairs;  // InvertPosting_t, ascending, no duplicates
    u32 count;
};

// Opens the table: 1, or 0 with error 6 when the memory reserve is gone.
int MergeStart();
// Adds sorted postings (the table takes the handle; with an error pending it
// is freed). A full table is reduced in place first.
void MergeAddHandle(mmHandle pairs, u32 count);
// Merges the entries down to at most n sorted buffers (the smallest in one
// pass) and hands them out; closes the table. On an error
// every handle is freed and *count is 0 (the error stays pending).
void MergeFinish(MergeOutput_t* out, u32 n, u32* count);
// Frees every entry and closes the table.
void MergeAbort();
// Whether the memory reserve is intact (the search engine's memory test).
int SEHaveMemory();
// Tests: the number of entries and whether the table is open; counts since
// the last reset of table openings, group merges, lists read whole and
// lists kept as streams of their own.
u32 MergeTableCountForTests();
bool MergeTableOpenForTests();
struct MergeStatsForTests_t {
    u32 starts;
    u32 groupMerges;
    u32 wholeLists;
    u32 spinOffs;
    u32 decoders;  // posting decoders created by term nodes
};
MergeStatsForTests_t& MergeStatsForTests();
void MergeResetForTests();
