// The local dictionary: creation, activation, movement through the index
// and the words handed out.
#include <cstdio>
#include <cstring>

#include "core/dbfiles/dict_internal.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/mergedict.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/collate.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kHandleCategory = 1;
constexpr u32 kStateCategory = 13;
constexpr u32 kCopyCategory = 2;
constexpr u32 kFieldCopyCategory = 18;
constexpr u32 kFieldCopyStateCategory = 3;
constexpr u32 kClassTableBytes = 256;
// The longest field list kept.
constexpr u32 DC_FIELD_LIST_SIZE = 512;
// The most entries a walk of CollectWords takes.
constexpr u32 kWalkLimit = 100000;

// Copies at most size - 1 characters and then writes the terminator, so size must be at least 1: a
// 16-byte buffer keeps 15 characters and cuts the rest. A null text gives an empty string.
void CopyText(char* out, const char* text, u32 size) {
    u32 n = 0;
    while (text && text[n] && n + 1 < size) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// Codes up to ERR_WARNING do not count as errors here. The stepping loops test this after each
// match, so a read error ends a walk instead of being stepped over.
bool ErrorPending() {
    return LastErrorCode() > ERR_WARNING;
}

mmHandle CopyToHandle(const char* text, u32 category) {
    const u32 length = static_cast<u32>(std::strlen(text));
    mmHandle h = mmAlloc(length + 1, MM_SINGLE, category, 0);
    std::memcpy(h, text, length + 1);
    return h;
}

// A null handle reads as an empty string. Otherwise the pointer leads into the block itself and
// dies with it, which matters wherever the stored field list or pattern can be freed while in use.
const char* HandleText(mmHandle h) {
    return h ? static_cast<const char*>(mmLock(h)) : "";
}

// ---- the entry and the stepping loops ---------------------------------------

bool ForwardSteps(LocalDCState_t* s) {
    // Moves on until an entry matches, the range is passed or the index ends. True means a match
    // or a pending error, so a caller that needs a real match must test ErrorPending as well.
    // Entries that are rejected, or that still lie before the range, are skipped.
    BtreeEntry_t e{};
    for (;;) {
        if (!s->current->Next(s->current, &e)) {
            s->status = DC_STATUS_AFTER;
            return false;
        }
        DCTakeEntry(s, e);
        DCMatchEntry(s);
        if (ErrorPending() || s->status == DC_STATUS_OK) {
            return true;
        }
        s->handedOut = 0;
        if (s->status == DC_STATUS_AFTER) {
            return false;
        }
    }
}

void BackwardSteps(LocalDCState_t* s) {
    // The mirror of ForwardSteps: an entry past the range is skipped and one before it ends the
    // walk. There is no result, so callers read s->status, and the last entry read stays in
    // s->entry even when the index runs out.
    BtreeEntry_t e{};
    for (;;) {
        if (!s->current->Prev(s->current, &e)) {
            s->status = DC_STATUS_BEFORE;
            return;
        }
        DCTakeEntry(s, e);
        DCMatchEntry(s);
        if (ErrorPending() || s->status == DC_STATUS_OK || s->status == DC_STATUS_BEFORE) {
            return;
        }
    }
}

// ---- operations ----------------------------------------------------------------

void DCActivate(DCObject_t* dc);
void DCDeActivate(DCObject_t* dc);
void DCDestroy(DCObject_t* dc);
void DCSetPattern(DCObject_t* dc, const char* pattern, const char* fields);
void DCLocate(DCObject_t* dc, const char* term);
void DCFirst(DCObject_t* dc);
void DCLast(DCObject_t* dc);
void DCNext(DCObject_t* dc);
void DCPrev(DCObject_t* dc);
u32 DCGetWord(DCObject_t* dc, DictWord_t* word);
i32 DCExtension(DCObject_t* dc, i32 kind, i32 value);
u32 DCCollectWords(DCObject_t* dc, Array_t* array, u32 wanted);

// The initialiser is positional, so its order must follow the members of DCObject_t. UseLocalSlots
// copies from this table again when a merge ends, so an operation added here has to be added there
// and in UseMergedSlots too.
const DCObject_t kLocalTemplate = {DCActivate,
                                   DCDeActivate,
                                   DCDestroy,
                                   DCSetPattern,
                                   DCLocate,
                                   DCFirst,
                                   DCLast,
                                   DCNext,
                                   DCPrev,
                                   DCGetWord,
                                   DCPositionRE,
                                   DCSetReadAhead,
                                   DCGetPostings,
                                   DCExtension,
                                   DCCollectWords,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   0};

// Handed as a callback to StndBtreeOldLimitPtrCreate, with the field table as its first argument.
// The name buffer must hold 16 bytes. It is left untouched when the field is not found and 0 is
// returned.
int FieldNameOf(void* table, u32 number, char* name) {
    FieldInfo_t info{};
    if (!GenericGetFieldinfo(static_cast<FieldTableObject_t*>(table), number, &info)) {
        return 0;
    }
    CopyText(name, info.shortName, 16);
    return 1;
}

// Whether the inverted file holds a list past its header. Each list belongs
// to an entry of the term index or of the field index, and every term of
// the field index is in the term index too: the term index then holds keys,
// and its reader can tell its one leaf zeroed from a database without terms.
bool InvertedFileHoldsLists(mmHandle invertAccess) {
    if (!invertAccess) {
        return false;
    }
    const auto* access = static_cast<const InvertAccessObject_t*>(mmLock(invertAccess));
    return access->fileSize > INVERT_HEADER_SIZE;
}

// A missing or empty file name still creates a tree, an empty one. The rest of the code can
// therefore activate, search and destroy both indexes without asking whether the database has
// them.
void OpenIndex(StndBtreeObject_t* bt, ConfigObject_t* config, const char* tag, i32 kind,
               bool coded) {
    const char* name = ConfigGetStringValue(config, tag, nullptr);
    if (!name || !*name) {
        StndBtreeEmptyPtrCreate(bt);
    } else if (coded) {
        StndBtreePtrCreate(bt, name, kind);
    } else {
        StndBtreeUncompressedPtrCreate(bt, name, kind);
    }
}

// The pre-I4 character classes: bit 0 from CFG_DEFAULTS_PREFIX CFG_C01_LETTERS ".pc-437", bit 1
// from CFG_DEFAULTS_PREFIX CFG_C02_DIGITS ".pc-437". Both items must hold 256 bytes.
mmHandle BuildClassTable(ConfigObject_t* config) {
    const char* c01 =
        ConfigGetItem(config, CFG_DEFAULTS_PREFIX CFG_C01_LETTERS ".pc-437", nullptr, 0);
    const char* c02 =
        ConfigGetItem(config, CFG_DEFAULTS_PREFIX CFG_C02_DIGITS ".pc-437", nullptr, 0);
    if (!c01 || !c02 ||
        ConfigGetItemLength(config, CFG_DEFAULTS_PREFIX CFG_C01_LETTERS ".pc-437") <
            kClassTableBytes ||
        ConfigGetItemLength(config, CFG_DEFAULTS_PREFIX CFG_C02_DIGITS ".pc-437") <
            kClassTableBytes) {
        return nullptr;
    }
    mmHandle h =
        mmAlloc(kClassTableBytes * sizeof(u32), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    u32* table = static_cast<u32*>(mmLock(h));
    for (u32 c = 0; c < kClassTableBytes; ++c) {
        // Just the byte value 1 sets a bit: a character marked in both items gets 3, one marked
        // only in the second gets 2, and any other byte value counts as unmarked.
        table[c] = (c01[c] == 1 ? 1u : 0u) | (c02[c] == 1 ? 2u : 0u);
    }
    return h;
}

// The scroller is made again inside the same member of the state, so the pointer in dc->scroller
// stays valid. Nothing happens for a dictionary that is not browsing or has no scroller in place.
void RebuildScroller(DCObject_t* dc, LocalDCState_t* s) {
    if (!s->browse || !dc->scroller) {
        return;
    }
    s->scroller.DeActivate(&s->scroller);
    s->scroller.Destroy(&s->scroller);
    DictScrollerPtrCreate(&s->scroller, dc);
    s->scroller.Activate(&s->scroller);
}

// The pointers must become null here, because DCSetPattern takes a null storedFields as the sign
// that the list and pattern have to be stored afresh.
void FreeStored(LocalDCState_t* s) {
    mmFree(s->storedFields);
    mmFree(s->storedPattern);
    s->storedFields = nullptr;
    s->storedPattern = nullptr;
}

// Slots 4-14 of the local operations and the state pointer back in the
// record.
void UseLocalSlots(DCObject_t* dc, LocalDCState_t* s) {
    dc->Locate = kLocalTemplate.Locate;
    dc->First = kLocalTemplate.First;
    dc->Last = kLocalTemplate.Last;
    dc->Next = kLocalTemplate.Next;
    dc->Prev = kLocalTemplate.Prev;
    dc->GetWord = kLocalTemplate.GetWord;
    dc->PositionRE = kLocalTemplate.PositionRE;
    dc->SetReadAhead = kLocalTemplate.SetReadAhead;
    dc->GetPostings = kLocalTemplate.GetPostings;
    dc->Extension = kLocalTemplate.Extension;
    dc->CollectWords = kLocalTemplate.CollectWords;
    dc->privateData = s;
}

// While a field merge is in force, slots 4-14 and the state pointer are the
// merged dictionary's.
void UseMergedSlots(DCObject_t* dc, LocalDCState_t* s) {
    // Activate, DeActivate, Destroy and SetPattern are left out on purpose of the swap: they stay
    // local, so a new pattern or a teardown still reaches the code that owns the merge. The values
    // are copied as they are now, so the merged dictionary must already be active for its
    // privateData to be the right one.
    const DCObject_t& m = s->merged;
    dc->Locate = m.Locate;
    dc->First = m.First;
    dc->Last = m.Last;
    dc->Next = m.Next;
    dc->Prev = m.Prev;
    dc->GetWord = m.GetWord;
    dc->PositionRE = m.PositionRE;
    dc->SetReadAhead = m.SetReadAhead;
    dc->GetPostings = m.GetPostings;
    dc->Extension = m.Extension;
    dc->CollectWords = m.CollectWords;
    dc->privateData = m.privateData;
}

// mergeCount is the sign that a merge exists, so a second call does nothing; DCDestroy relies on
// this after DCDeActivate has already ended the merge. The local slots go back last, once the
// merged dictionary is gone.
void EndMerge(DCObject_t* dc, LocalDCState_t* s) {
    if (!s->mergeCount) {
        return;
    }
    s->merged.DeActivate(&s->merged);
    s->merged.Destroy(&s->merged);
    std::memset(&s->merged, 0, sizeof s->merged);
    s->mergeCount = 0;
    UseLocalSlots(dc, s);
}

// A per-field copy of the dictionary for a field merge: the same files
// through cursors of its own, the fixed field list, and no stored pattern,
// merge, postings reader or scroller of the original's.
mmHandle FieldDictionary(DCObject_t* dc, const char* fixedFields, bool allFields) {
    LocalDCState_t* s = DCState(dc);
    DCObject_t* copy = nullptr;
    mmHandle handle = CoreHandleCreate(&copy, kLocalTemplate, kFieldCopyCategory);
    copy->privateHandle = mmAlloc(sizeof(LocalDCState_t), MM_SINGLE, kFieldCopyStateCategory, 0);
    LocalDCState_t* c = static_cast<LocalDCState_t*>(mmLock(copy->privateHandle));
    // A flat copy: the default field list, the class table, the configuration and the translation
    // are now shared with the original, and fieldCopy keeps DCDestroy from freeing the first two
    // twice. Whatever the original owns alone must be cleared or replaced below, or the copy would
    // act on the original's resources.
    std::memcpy(c, s, sizeof *c);
    c->fieldCopy = 1;
    c->mergeCount = 0;
    std::memset(&c->merged, 0, sizeof c->merged);
    CopyText(c->fixedFields, fixedFields, sizeof c->fixedFields);
    c->storedFields = nullptr;
    c->storedPattern = nullptr;
    c->postingsOpen = 0;
    std::memset(&c->reader, 0, sizeof c->reader);
    std::memset(&c->scroller, 0, sizeof c->scroller);
    c->entry.present = 0;
    c->status = DC_STATUS_AFTER;
    c->handedOut = 0;
    // Both trees are replaced, because the bytes copied over are the original's own cursors.
    // current must be set again too, since the copied pointer still leads into the original's
    // state. The copy for all fields reads the term index, a copy for one field reads the field
    // index, and the index not used becomes an empty tree.
    if (allFields) {
        StndBtreeEmptyPtrCreate(&c->fieldIndex);
        StndBtreeTempCopyCreate(&s->termIndex, &c->termIndex);
        c->mode = DC_MODE_ALL;
        c->current = &c->termIndex;
    } else {
        StndBtreeEmptyPtrCreate(&c->termIndex);
        StndBtreeTempCopyCreate(&s->fieldIndex, &c->fieldIndex);
        c->mode = DC_MODE_FIELD;
        c->current = &c->fieldIndex;
    }
    return handle;
}

void DCActivate(DCObject_t* dc) {
    // Activations nest, and the work below is done for the first one alone. The matching last
    // deactivation undoes it.
    if (!CoreFirstActivation(&dc->activations)) {
        return;
    }
    LocalDCState_t* s = static_cast<LocalDCState_t*>(mmLock(dc->privateHandle));
    dc->privateData = s;
    const i32 n01 = ConfigGetNumericValue(s->config, CFG_N01_TABLE_COUNT, 1);
    s->termIndex.Activate(&s->termIndex);
    s->fieldIndex.Activate(&s->fieldIndex);
    s->current = s->mode == DC_MODE_FIELD ? &s->fieldIndex : &s->termIndex;
    if (s->translation) {
        CTESelect(s->translation, "");
        CTESetSpecialChars(DC_SPECIAL_CHARS);
        s->collation = nullptr;
        const u32 factor = n01 < 1 ? 1u : static_cast<u32>(n01);
        // The key size grows with the configured count: 3 gives 3 * DC_KEY_SIZE, and zero or a
        // negative number counts as 1. Comparing the factor with the quotient before multiplying
        // caps the size at DC_KEY_CAPACITY and keeps a huge count from overflowing the product.
        s->keySize =
            factor >= DC_KEY_CAPACITY / DC_KEY_SIZE ? DC_KEY_CAPACITY : DC_KEY_SIZE * factor;
    } else {
        s->collation = CmpOrderGetPtr();
        s->keySize = DC_KEY_SIZE;
    }
    std::memset(s->key, 0, sizeof s->key);
    if (s->browse) {
        // The scroller is given dc itself, so it comes last, when the state pointer, the indexes
        // and the key size are in place.
        DictScrollerPtrCreate(&s->scroller, dc);
        dc->scroller = &s->scroller;
        s->scroller.Activate(&s->scroller);
    }
}

void DCDeActivate(DCObject_t* dc) {
    // The test for zero comes first so that an extra call cannot count below zero. Until the last
    // deactivation only the count changes.
    if (dc->activations == 0 || !CoreLastDeactivation(&dc->activations)) {
        return;
    }
    LocalDCState_t* s = DCState(dc);
    // Taken down in the reverse order of use: the scroller works on this dictionary and goes
    // first, then the merge and the postings, and the indexes they read from last. Clearing
    // dc->scroller also turns RebuildScroller into a no-op.
    if (s->browse && dc->scroller) {
        s->scroller.DeActivate(&s->scroller);
        s->scroller.Destroy(&s->scroller);
        dc->scroller = nullptr;
    }
    EndMerge(dc, s);
    DCClosePostings(s);
    if (!s->fieldCopy) {
        FreeStored(s);
    }
    s->termIndex.DeActivate(&s->termIndex);
    s->fieldIndex.DeActivate(&s->fieldIndex);
}

void DCDestroy(DCObject_t* dc) {
    // A null privateHandle marks a dictionary already destroyed, so a second call does nothing.
    // The state block is freed here, but the block that holds dc itself is not.
    if (!dc->privateHandle) {
        return;
    }
    // Destroyed while still active (its database went with a holder that
    // gave up in the middle of a lookup): what the activation made goes too.
    while (dc->activations > 0) {
        DCDeActivate(dc);
    }
    LocalDCState_t* s = static_cast<LocalDCState_t*>(mmLock(dc->privateHandle));
    EndMerge(dc, s);
    DCClosePostings(s);
    s->termIndex.Destroy(&s->termIndex);
    s->fieldIndex.Destroy(&s->fieldIndex);
    if (!s->fieldCopy) {
        FreeStored(s);
        // A per-field copy shares these with the dictionary it was made from.
        mmFree(s->defaultFields);
        mmFree(s->classTable);
    }
    mmFree(dc->privateHandle);
    dc->privateHandle = nullptr;
    dc->privateData = nullptr;
}

// A browsing dictionary takes typed text through the client character
// transformation; per-field copies get the text as it was typed, so that it
// is transformed once.
class TypedText {
  public:
    // The typed text is kept by pointer, not copied, so it must outlive this object. The
    // transformed text is owned here, and a pointer from get() ends with the object.
    TypedText(const LocalDCState_t* s, const char* text) : text_(text ? text : "") {
        if (s->browse) {
            transformed_ = ClientTransformString(s->config, text_);
        }
    }
    ~TypedText() { mmFree(transformed_); }
    // Two copies would both free the same transformed text.
    TypedText(const TypedText&) = delete;
    TypedText& operator=(const TypedText&) = delete;
    const char* get() const {
        return transformed_ ? static_cast<const char*>(mmLock(transformed_)) : text_;
    }

  private:
    const char* text_;
    mmHandle transformed_ = nullptr;
};

// Works in stages: reset the position, settle the field list, decide whether the stored pattern,
// scroller and merge can stay, build the key, then look up the first match. While a merge is in
// force this is still the operation called, and it passes the pattern on to the merged dictionary.
void DCSetPattern(DCObject_t* dc, const char* typed, const char* fields) {
    LocalDCState_t* s = DCState(dc);
    const char* original = typed ? typed : "";
    TypedText text(s, original);
    const char* pattern = text.get();
    s->handedOut = 0;
    DCClosePostings(s);
    // With no mode the dictionary answers as if it were empty: DCGetWord gives DC_STATUS_AFTER and
    // the movements return at once. This holds until a key has been built.
    s->mode = DC_MODE_NONE;
    s->status = DC_STATUS_AFTER;
    s->entry.present = 0;
    // A local copy: the stored list may be freed below.
    char list[DC_FIELD_LIST_SIZE];
    // A per-field copy ignores the list it is given, since the merged dictionary passes the same
    // one to its members. For any other dictionary a null or empty list means the default fields.
    if (s->fieldCopy) {
        CopyText(list, s->fixedFields, sizeof list);
    } else {
        CopyText(list, fields && *fields ? fields : HandleText(s->defaultFields), sizeof list);
    }
    fields = list;
    if (!s->fieldCopy) {
        const bool sameFields =
            s->storedFields && ut_stricmp(fields, HandleText(s->storedFields)) == 0;
        // The comparison ignores case, so going from "cat" to "CAT" in the same fields keeps the
        // stored text and the scroller. Any other change drops both, and the new values are stored
        // just below.
        if (s->storedFields &&
            (!sameFields || ut_stricmp(pattern, HandleText(s->storedPattern)) != 0)) {
            FreeStored(s);
            RebuildScroller(dc, s);
        }
        if (!s->storedFields) {
            s->storedFields = CopyToHandle(fields, kCopyCategory);
            s->storedPattern = CopyToHandle(pattern, kCopyCategory);
        }
        if (s->mergeCount) {
            if (sameFields) {
                // The same fields: the merge in force serves the new pattern.
                s->merged.SetPattern(&s->merged, original, fields);
                return;
            }
            EndMerge(dc, s);
        }
    }
    char term[DC_MAX_TERM + 1];
    CopyText(term, pattern, sizeof term);
    char lookup[DC_LOOKUP_SIZE] = {};
    // An empty list or "*F" means a search over all fields, which needs no field number in the
    // key.
    if (!*fields || ut_stricmp(fields, "*F") == 0) {
        DCBuildKey(s, term, lookup);
    } else if (DCBuildFieldKey(dc, term, fields, lookup, true) == 0) {
        // No field of the table: nothing can be accepted.
        s->mode = DC_MODE_NONE;
        s->status = DC_STATUS_AFTER;
        return;
    }
    // A merge that was in force on entry has by now either served the pattern and returned or been
    // ended. One found here was therefore set up while the key was built, and DCMergeFields leaves
    // the switch of the slots to this place.
    if (s->mergeCount) {
        s->merged.SetPattern(&s->merged, original, fields);
        UseMergedSlots(dc, s);
        return;
    }
    DCLookupAndMatch(s, lookup);
}

void DCLocate(DCObject_t* dc, const char* term) {
    LocalDCState_t* s = DCState(dc);
    // Without a pattern there is no index or key to search in.
    if (s->mode == DC_MODE_NONE) {
        return;
    }
    DCClosePostings(s);
    s->handedOut = 0;
    TypedText typed(s, term);
    char text[DC_MAX_TERM + 1];
    const u32 limit = s->maxTermLength < DC_MAX_TERM ? s->maxTermLength : DC_MAX_TERM;
    // The limit counts characters and the buffer size includes the terminator, hence the added 1.
    // With a limit of 30, a longer term is cut to its first 30 characters.
    CopyText(text, typed.get(), limit + 1);
    char lookup[DC_LOOKUP_SIZE] = {};
    if (s->mode == DC_MODE_FIELD) {
        const char* fields = s->fieldCopy ? s->fixedFields : HandleText(s->storedFields);
        const i32 found = DCBuildFieldKey(dc, text, fields, lookup, false);
        if (found < 0) {
            // The term as typed: SetPattern transforms it itself.
            char again[DC_MAX_TERM + 1];
            CopyText(again, term ? term : "", limit + 1);
            // fields can point into s->storedFields, which DCSetPattern frees when the pattern
            // changes. This works because DCSetPattern copies the list into its own buffer before
            // it frees anything.
            DCSetPattern(dc, again, fields);
            return;
        }
        if (found == 0) {
            s->mode = DC_MODE_NONE;
            s->status = DC_STATUS_AFTER;
            return;
        }
    } else {
        DCBuildKey(s, text, lookup);
    }
    // The dictionary already stands on the wanted entry, so the position is kept and no index read
    // is made.
    if (s->entry.present && s->status == DC_STATUS_OK && std::strcmp(s->entry.key, lookup) == 0) {
        return;
    }
    // The lookup text tested as if it were an entry: past the range (a
    // range whose upper bound sorts below its lower one) means the end.
    const DCEntry_t saved = s->entry;
    const u32 savedStatus = s->status;
    // DCMatchEntry judges what is in s->entry and writes s->status, so the lookup text has to
    // stand in for a real entry for a moment. Both are put back before anything else looks at
    // them, as the index cursor has not moved.
    CopyText(s->entry.key, lookup, sizeof s->entry.key);
    s->entry.present = 1;
    DCMatchEntry(s);
    const bool past = s->status == DC_STATUS_AFTER && std::strchr(s->key, ':') != nullptr;
    s->entry = saved;
    s->status = savedStatus;
    if (past) {
        DCLast(dc);
        return;
    }
    DCLookupAndMatch(s, lookup);
}

void DCFirst(DCObject_t* dc) {
    LocalDCState_t* s = DCState(dc);
    DCClosePostings(s);
    if (s->mode == DC_MODE_NONE) {
        return;
    }
    // The key's literal prefix; in one field it begins with the field's
    // number, so a search for one term of a field starts at that term (the
    // field's first entry would lie outside the term's range and end the
    // walk at once).
    char lookup[DC_LOOKUP_SIZE];
    DCLiteralPrefix(s->key, lookup, sizeof lookup);
    if (s->mode == DC_MODE_FIELD && std::strlen(lookup) < 5) {
        // Keys of the field index begin with the field number in five digits, so field 42 starts
        // at "00042". The size of 6 leaves room for exactly those digits and the terminator.
        std::snprintf(lookup, 6, "%05u", static_cast<unsigned>(s->fieldNumber % 100000));
    }
    if (s->entry.present && s->status == DC_STATUS_OK && std::strcmp(s->entry.key, lookup) == 0) {
        return;
    }
    DCLookupAndMatch(s, lookup);
}

void DCLast(DCObject_t* dc) {
    LocalDCState_t* s = DCState(dc);
    DCClosePostings(s);
    if (s->mode == DC_MODE_NONE) {
        return;
    }
    char prefix[DC_LOOKUP_SIZE];
    DCLiteralPrefix(s->key, prefix, sizeof prefix);
    BtreeEntry_t e{};
    // The prefix holds no more than the field number, so the whole field is wanted. For field 42
    // the lookup goes to "00043" and one step back gives the last entry of field 42. When nothing
    // is found there, the last entry of the index is the candidate. It may still fail the pattern,
    // and then BackwardSteps looks for an earlier one.
    if (s->mode == DC_MODE_FIELD && std::strlen(prefix) <= 5) {
        char next[8];
        std::snprintf(next, 6, "%05u", static_cast<unsigned>((s->fieldNumber + 1) % 100000));
        if (s->current->Lookup(s->current, next, 5, nullptr, &e)) {
            if (!s->current->Prev(s->current, &e)) {
                s->status = DC_STATUS_BEFORE;
                return;
            }
        } else if (!s->current->Last(s->current, &e)) {
            s->status = DC_STATUS_AFTER;
            return;
        }
        DCTakeEntry(s, e);
        DCMatchEntry(s);
        if (s->status != DC_STATUS_OK && !ErrorPending()) {
            BackwardSteps(s);
        }
        return;
    }
    if (prefix[0]) {
        // With a literal prefix, the end is found by walking: from the first match over each
        // further match until the status changes, then one step back. The cost grows with the
        // number of matching entries. If nothing matches, the status left by the lookup stands.
        if (!DCLookupAndMatch(s, prefix)) {
            return;
        }
        while (s->status == DC_STATUS_OK && !ErrorPending()) {
            ForwardSteps(s);
        }
        if (!ErrorPending()) {
            DCPrev(dc);
        }
        return;
    }
    if (!s->current->Last(s->current, &e)) {
        s->status = DC_STATUS_AFTER;
        return;
    }
    DCTakeEntry(s, e);
    DCMatchEntry(s);
    if (s->status != DC_STATUS_OK && !ErrorPending()) {
        BackwardSteps(s);
    }
}

void DCNext(DCObject_t* dc) {
    LocalDCState_t* s = DCState(dc);
    DCClosePostings(s);
    if (s->mode == DC_MODE_NONE || s->status == DC_STATUS_AFTER) {
        return;
    }
    // When DCPrev runs off the front of the index, the first entry is still held in s->entry.
    // Standing on "A", a DCPrev and then a DCNext must give "A" again, so the held entry is tested
    // before the cursor moves. If the held entry lies before the range, the test fails and the
    // walk goes forward as usual.
    if (s->status == DC_STATUS_BEFORE && s->entry.present) {
        DCMatchEntry(s);
        if (s->status == DC_STATUS_OK) {
            return;
        }
    }
    ForwardSteps(s);
}

void DCPrev(DCObject_t* dc) {
    LocalDCState_t* s = DCState(dc);
    DCClosePostings(s);
    if (s->mode == DC_MODE_NONE || s->status == DC_STATUS_BEFORE) {
        return;
    }
    if (s->status == DC_STATUS_AFTER) {
        BtreeEntry_t e{};
        // A forward walk can end on an entry just past the range, and that entry is tried first.
        // When the cursor has no current entry, the last one of the index is taken. An entry that
        // matches is the answer, and otherwise the walk goes backward from it.
        if (s->current->Curr(s->current, &e) || s->current->Last(s->current, &e)) {
            DCTakeEntry(s, e);
            DCMatchEntry(s);
            if (s->status == DC_STATUS_OK || ErrorPending()) {
                return;
            }
            if (s->status == DC_STATUS_BEFORE) {
                return;
            }
        } else {
            s->status = DC_STATUS_BEFORE;
            return;
        }
    }
    BackwardSteps(s);
}

// An entry's term as shown: through the display table when there is one,
// and a number of a field with a picture in its typed form.
void ShowTerm(LocalDCState_t* s, const char* source, char* out, u32 size) {
    // The shorter of the term limit and the caller's buffer, counting the terminator, bounds the
    // translated text.
    const u32 limit = s->maxTermLength + 1 < size ? s->maxTermLength + 1 : size;
    if (s->translation && s->displayTable[0]) {
        CTESelect(s->translation, "");
        CTETranslate(out, limit, source, s->displayTable);
    } else {
        CopyText(out, source, size);
    }
    // A second buffer is needed because out is the input of the picture conversion. When the
    // conversion returns false, out keeps the plain form.
    char shown[DC_LOOKUP_SIZE];
    if (s->mode == DC_MODE_FIELD && s->pictureFlag && DCIndexToPicture(shown, out, s->picture)) {
        CopyText(out, shown, size);
    }
}

void ZeroWord(DictWord_t* word, u32 status) {
    std::memset(word, 0, sizeof *word);
    word->status = status;
}

// Reports the current entry without moving. A null word asks for the status alone. Any status
// other than DC_STATUS_OK comes with a zeroed word, so no text of an earlier entry is left in it.
u32 DCGetWord(DCObject_t* dc, DictWord_t* word) {
    LocalDCState_t* s = DCState(dc);
    if (s->mode == DC_MODE_NONE) {
        if (word) {
            ZeroWord(word, DC_STATUS_AFTER);
        }
        return DC_STATUS_AFTER;
    }
    if (ErrorPending()) {
        s->status = DC_STATUS_ERROR;
    }
    // A status of OK without an entry has nothing to show and is turned into the end.
    if (!s->entry.present && s->status == DC_STATUS_OK) {
        s->status = DC_STATUS_AFTER;
    }
    if (!word) {
        return s->status;
    }
    if (s->status != DC_STATUS_OK) {
        ZeroWord(word, s->status);
        return s->status;
    }
    if (!DCEntryPlausible(s)) {
        s->status = DC_STATUS_ERROR;
        ZeroWord(word, DC_STATUS_ERROR);
        return DC_STATUS_ERROR;
    }
    ZeroWord(word, DC_STATUS_OK);
    CopyText(word->database, s->databaseCode, sizeof word->database);
    CopyText(word->collating, s->entry.compare, sizeof word->collating);
    const char* source = s->entry.key;
    if (s->mode == DC_MODE_FIELD) {
        CopyText(word->field, s->fieldName, sizeof word->field);
        // The five digits of the field number are not part of the term: "00042SMITH" shows as
        // "SMITH", and the field name comes from the state. A key shorter than that shows as
        // empty.
        source = std::strlen(source) >= 5 ? source + 5 : "";
    }
    char term[BTREE_TEXT_SIZE];
    ShowTerm(s, source, term, sizeof term);
    // Expansions: "TERM.@EXPANSION" shows as TERM with its expansion.
    if (!s->classTableFlag && s->expansionFlag == 1) {
        if (char* at = std::strstr(term, ".@")) {
            // The expansion is copied out before the term is cut: "HEART.@CARDIAC" gives the
            // expansion "CARDIAC" and the term "HEART". The cut is made in the local buffer, so
            // the entry's key stays whole for later comparisons.
            CopyText(word->expansion, at + 2, sizeof word->expansion);
            *at = 0;
        }
    }
    CopyText(word->term, term, sizeof word->term);
    DCEntryCounts(s->entry.value, &word->records, &word->occurrences);
    return DC_STATUS_OK;
}

i32 DCExtension(DCObject_t* dc, i32 kind, i32 value) {
    LocalDCState_t* s = DCState(dc);
    if (kind != 1 || !s->current) {
        return 0;
    }
    return s->current->CountKeys(s->current, value);
}

void PutItem(Array_t* array, u32 index, const char* term, const char* collating) {
    u8* item = static_cast<u8*>(ArrayOf(array, index, nullptr));
    if (!item) {
        return;
    }
    // An item is two texts of DC_TERM_SIZE bytes side by side, the shown term and then its
    // collating form. Zeroing it first leaves no old bytes behind a short text.
    std::memset(item, 0, DC_COLLECT_ITEM_SIZE);
    CopyText(reinterpret_cast<char*>(item), term, DC_TERM_SIZE);
    CopyText(reinterpret_cast<char*>(item + DC_TERM_SIZE), collating, DC_TERM_SIZE);
}

u32 DCCollectWords(DCObject_t* dc, Array_t* array, u32 wanted) {
    LocalDCState_t* s = DCState(dc);
    if (s->mode == DC_MODE_NONE || !array || wanted == 0) {
        return 0;
    }
    DictWord_t saved;
    u32 status = DCGetWord(dc, &saved);
    if (status == DC_STATUS_BEFORE) {
        DCNext(dc);
    } else if (status == DC_STATUS_AFTER) {
        DCPrev(dc);
    }
    status = DCGetWord(dc, &saved);
    i32 level = 0;
    i32 count = 0;
    // Looks for the first level that holds enough keys. With 100 wanted and counts of 3, 40 and
    // 2500, it stops at level 2. When even level 2 has too few, the loop ends with level 3 and the
    // line below sets it back to 2, with count still that of level 2.
    for (; level <= 2; ++level) {
        count = s->current->CountKeys(s->current, level);
        if (count >= static_cast<i32>(wanted)) {
            break;
        }
    }
    if (level > 2) {
        level = 2;
    }
    ArrayActivate(array);
    u32 collected = 0;
    // When level 2 holds no more keys than wanted, there is nothing to thin out: with 100 wanted
    // and 60 keys, the words are walked one by one under the pattern. With 2500 keys, CollectKeys
    // picks the items instead.
    if (level == 2 && count <= static_cast<i32>(wanted)) {
        DCFirst(dc);
        DictWord_t w;
        while (DCGetWord(dc, &w) == DC_STATUS_OK && collected < kWalkLimit) {
            PutItem(array, collected++, w.term, w.collating);
            DCNext(dc);
        }
    } else {
        const i32 got = s->current->CollectKeys(s->current, array, wanted, level);
        collected = got > 0 ? static_cast<u32>(got) : 0;
        for (u32 i = 0; i < collected; ++i) {
            char* item = static_cast<char*>(ArrayOf(array, i, nullptr));
            if (!item) {
                break;
            }
            // CollectKeys delivers index keys, so each item is finished here: both texts are
            // terminated, the field number is dropped and the term is put in its shown form.
            // ShowTerm writes to a separate buffer because source points into the item being
            // replaced.
            item[DC_TERM_SIZE - 1] = 0;
            item[DC_COLLECT_ITEM_SIZE - 1] = 0;
            const char* source = item;
            if (s->mode == DC_MODE_FIELD && std::strlen(item) >= 5) {
                source = item + 5;
            }
            char shown[BTREE_TEXT_SIZE];
            ShowTerm(s, source, shown, DC_TERM_SIZE);
            CopyText(item, shown, DC_TERM_SIZE);
        }
    }
    ArrayDeActivate(array);
    // Back to where the dictionary stood.
    if (status == DC_STATUS_BEFORE) {
        DCFirst(dc);
        DCPrev(dc);
    } else if (status == DC_STATUS_AFTER) {
        DCLast(dc);
        DCNext(dc);
    } else {
        DCLocate(dc, saved.term);
    }
    return collected;
}

}  // namespace

// Makes one per-field dictionary for each name, plus one over the term index when allFields is
// set: three names with allFields give four. At least one must result, since a mergeCount of 0
// means no merge. The names are copied into the new dictionaries, and DCSetPattern switches the
// slots afterwards.
void DCMergeFields(DCObject_t* dc, const char* const* names, u32 count, bool allFields) {
    LocalDCState_t* s = DCState(dc);
    const u32 n = count + (allFields ? 1 : 0);
    MergeDCPtrCreate(&s->merged, n, nullptr);
    s->merged.Activate(&s->merged);
    if (allFields) {
        MergeDCHAddDictionary(&s->merged, FieldDictionary(dc, "*F", true));
    }
    for (u32 i = 0; i < count; ++i) {
        MergeDCHAddDictionary(&s->merged, FieldDictionary(dc, names[i], false));
    }
    s->mergeCount = n;
}

LocalDCState_t* DCState(DCObject_t* dc) {
    // Goes through privateHandle and not privateData, because during a merge privateData belongs
    // to the merged dictionary. The operations that stay local would otherwise read the wrong
    // state.
    return static_cast<LocalDCState_t*>(mmLock(dc->privateHandle));
}

void DCTakeEntry(LocalDCState_t* s, const BtreeEntry_t& e) {
    s->entry.present = 1;
    CopyText(s->entry.key, e.key, sizeof s->entry.key);
    s->entry.keyLength = e.keyLength;
    // The value is zeroed first, so a shorter one is padded with zeros and a longer one is cut to
    // BTREE_VALUE_SIZE. The copy lets the entry outlast later moves of the cursor, which DCNext
    // depends on after running off the front.
    std::memset(s->entry.value, 0, sizeof s->entry.value);
    if (e.value) {
        std::memcpy(s->entry.value, e.value,
                    e.valueLength < BTREE_VALUE_SIZE ? e.valueLength : BTREE_VALUE_SIZE);
    }
    CopyText(s->entry.compare, e.compare, sizeof s->entry.compare);
}

bool DCLookupAndMatch(LocalDCState_t* s, const char* text) {
    BtreeEntry_t e{};
    if (!s->current->Lookup(s->current, text, static_cast<u32>(std::strlen(text)), nullptr, &e)) {
        s->status = DC_STATUS_AFTER;
        return false;
    }
    DCTakeEntry(s, e);
    DCMatchEntry(s);
    if (ErrorPending()) {
        return false;
    }
    // The lookup may land on an entry that is rejected or lies before the range, and the first
    // match can still follow, so the walk goes on. An entry past the range ends the search.
    // ForwardSteps can also answer true for an error, so callers that go on reading must test for
    // one.
    if (s->status == DC_STATUS_REJECTED || s->status == DC_STATUS_BEFORE) {
        return ForwardSteps(s);
    }
    return s->status == DC_STATUS_OK;
}

// The field table, configuration, inverted file and extractor are kept by pointer and not freed
// here or in DCDestroy, so they must outlive the dictionary. The result is not yet active. Null is
// returned when an error is pending at the end.
mmHandle LocalDCCreate(FieldTableObject_t* fields, ConfigObject_t* config, mmHandle invertAccess,
                       RecordExtractorObject_t* extractor, u32 browse) {
    ConfigActivate(config);
    DCObject_t* dc = nullptr;
    mmHandle handle = CoreHandleCreate(&dc, kLocalTemplate, kHandleCategory);
    dc->privateHandle = mmAlloc(sizeof(LocalDCState_t), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
    LocalDCState_t* s = static_cast<LocalDCState_t*>(mmLock(dc->privateHandle));
    s->status = DC_STATUS_AFTER;
    s->browse = browse;
    s->fieldTable = fields;
    s->config = config;
    s->invertAccess = invertAccess;
    s->extractor = extractor;
    s->current = &s->termIndex;
    s->keySize = DC_KEY_SIZE;
    ConfigGetItemText(config, CFG_L01_CODE, s->databaseCode, sizeof s->databaseCode);
    s->codedFlag = ConfigGetNumericValue(config, CFG_56_CODED_KEYS, 1) != 0;
    // The text index, made with the record extractor, has published the
    // record numbering.
    s->recordCount = static_cast<u32>(ConfigGetNumericValue(config, CFG_D01_RECORD_COUNT, 0));
    s->firstRecord = static_cast<u32>(ConfigGetNumericValue(config, CFG_D54_FIRST_RECORD, 0));
    s->lastRecord = static_cast<u32>(ConfigGetNumericValue(config, CFG_D53_LAST_RECORD, 0));
    // A first record above the last means there are no records, and all three numbers become 0 so
    // that they agree.
    if (s->firstRecord > s->lastRecord) {
        s->recordCount = s->firstRecord = s->lastRecord = 0;
    }
    ConfigGetItemText(config, CFG_17_TERM_INDEX, s->termIndexPath, sizeof s->termIndexPath);
    ConfigGetItemText(config, CFG_18_FIELD_INDEX, s->fieldIndexPath, sizeof s->fieldIndexPath);
    {
        char index[DC_PATH_SIZE] = "";
        ConfigGetItemText(config, CFG_20_TEXT_INDEX, index, sizeof index);
        const char* name = index;
        for (const char* c = index; *c; ++c) {
            // Keeps what follows the last separator: both "C:\DATA\TEXT.IDX" and "C:TEXT.IDX" give
            // "TEXT.IDX".
            if (*c == '\\' || *c == '/' || *c == ':')
                name = c + 1;
        }
        CopyText(s->textIndexName, name, sizeof s->textIndexName);
    }
    OpenIndex(&s->termIndex, config, CFG_17_TERM_INDEX, BTREE_KIND_TERM, s->codedFlag);
    if (InvertedFileHoldsLists(invertAccess)) {
        StndBtreeExpectKeys(&s->termIndex);
    }
    const char* fieldIndex = ConfigGetStringValue(config, CFG_18_FIELD_INDEX, nullptr);
    if (ConfigGetNumericValue(config, CFG_71_OLD_KEY_LIMIT, 0) == 1 && fieldIndex && *fieldIndex) {
        StndBtreeOldLimitPtrCreate(&s->fieldIndex, fieldIndex, fields, FieldNameOf);
    } else {
        OpenIndex(&s->fieldIndex, config, CFG_18_FIELD_INDEX, BTREE_KIND_FIELD, s->codedFlag);
    }
    ConfigStoreNumericValue(config, CFG_BANG16_DICTIONARY, 1);
    ConfigStoreNumericValue(config, CFG_BANG17_DICTIONARY, 1);
    ConfigStoreNumericValue(config, CFG_BANG18_DICTIONARY, 1);
    char list[256];
    ConfigGetItemText(config, CFG_L24_DEFAULT_FIELDS, list, sizeof list);
    s->defaultFields = CopyToHandle(list, kStateCategory);
    s->translation = reinterpret_cast<CTEnvironment*>(HandleRegGet(config, CFG_TRANSLATION_ENV));
    i32 maxLength =
        ConfigGetNumericValue(config, CFG_D66_MAX_TERM_LENGTH, static_cast<i32>(DC_MAX_TERM));
    // Zero, a negative number or one above DC_MAX_TERM falls back to DC_MAX_TERM, which the fixed
    // term buffers are sized for.
    s->maxTermLength = (maxLength <= 0 || maxLength > static_cast<i32>(DC_MAX_TERM))
                           ? DC_MAX_TERM
                           : static_cast<u32>(maxLength);
    char table[3] = {};
    if (ConfigGetItemText(config, CFG_N06_DICTIONARY_TABLE, table, sizeof table)) {
        // The item is at most two characters, so "01" gives the table name "n01". Without the item
        // the name stays empty from the zero-filled state, and ShowTerm copies terms as they are.
        std::snprintf(s->displayTable, sizeof s->displayTable, "n%s", table);
    }
    if (DBIsPreI4Format(config)) {
        s->classTable = BuildClassTable(config);
        s->classTableFlag = s->classTable != nullptr;
    }
    ConfigDeActivate(config);
    // Errors from all the steps above are collected here. Both trees exist by now whatever
    // happened, even if empty, so both can be destroyed. The state block must go before handle,
    // because its pointer is kept in the object that handle holds.
    if (ErrorPending()) {
        s->termIndex.Destroy(&s->termIndex);
        s->fieldIndex.Destroy(&s->fieldIndex);
        mmFree(s->defaultFields);
        mmFree(s->classTable);
        mmFree(dc->privateHandle);
        mmFree(handle);
        return nullptr;
    }
    return handle;
}

mmHandle LocalDCGetDefaultFields(DCObject_t* dc, u16* mode) {
    // The caller gets a duplicate and must free it, so the dictionary's own list cannot be changed
    // through it. The mode is written even when there is no list and null is returned.
    LocalDCState_t* s = DCState(dc);
    if (mode) {
        *mode = static_cast<u16>(s->mode & 0xFFFF);
    }
    return s->defaultFields ? mmDuplicate(s->defaultFields) : nullptr;
}

mmHandle LocalDCGetFieldTable(DCObject_t* dc) {
    LocalDCState_t* s = DCState(dc);
    // The caller owns the duplicate, while the dictionary goes on using the table it was created
    // with.
    return s->fieldTable ? mmDuplicate(s->fieldTable) : nullptr;
}
