/*
 * Browses one core index shared by several lists, while each list remembers its own current word.
 * A relative step first puts the core back on that word, then moves it, and TakeCurrentWord copies
 * the core's new word and term count into the list. Lookups and position skips are absolute, so
 * they go straight to the core and then take the result. Terms are built from a core entry by
 * MakeTerm, which replaces the one term a list owns.
 */
#include "wrap/permuted.h"

#include <cstring>

#include "core/runtime/error.h"
#include "core/runtime/util.h"

// ---- the permuted context --------------------------------------------------------------------

void core_PermutedContext::Synchronize(const prString& word) {
    if (!part_)
        return;
    const char* current = part_->GetWord(part_, nullptr);
    // A null current word counts as standing elsewhere. That test must come first, as the
    // comparison would read through the pointer.
    if (!current || ut_stricmp(current, word.GetPtr()) != 0)
        part_->Lookup(part_, word.GetPtr());
}

// ---- the list --------------------------------------------------------------------------------

core_PermutedList::core_PermutedList(core_Database* database) : database_(database) {
    context_ = core_ContextOf<core_PermutedContext>(database);
    // Without a context there is no index either, so a test of permuted_ also covers the use of
    // context_ in Synchronize.
    permuted_ = context_ ? context_->GetPermuted() : nullptr;
}

core_PermutedList::core_PermutedList(const core_PermutedList& source) : core_Scroller(source) {
    Copy(source);
}

core_PermutedList& core_PermutedList::operator=(const core_PermutedList& source) {
    if (this != &source) {
        term_.reset();
        Copy(source);
    }
    return *this;
}

core_PermutedList::~core_PermutedList() = default;

void core_PermutedList::Copy(const core_PermutedList& source) {
    database_ = source.database_;
    permuted_ = source.permuted_;
    context_ = source.context_;
    term_count_ = source.term_count_;
    word_ = source.word_;
    thesaurus_id_ = source.thesaurus_id_;
}

void core_PermutedList::Synchronize() {
    context_->Synchronize(word_);
}

const prString& core_PermutedList::TakeCurrentWord() {
    u32 count = 0;
    const char* word = permuted_->GetWord(permuted_, &count);
    word_ = prString(word ? word : "");
    // A null word gives an empty word with 0 terms, so no count of the previous word survives.
    term_count_ = word ? count : 0;
    return word_;
}

const prString& core_PermutedList::LookupWord(const char* word) {
    if (!permuted_)
        return word_;
    permuted_->Lookup(permuted_, word ? word : "");
    return TakeCurrentWord();
}

const prString& core_PermutedList::GetNextWord() {
    if (!permuted_)
        return word_;
    Synchronize();
    permuted_->Next(permuted_);
    return TakeCurrentWord();
}

const prString& core_PermutedList::GetPrevWord() {
    if (!permuted_)
        return word_;
    Synchronize();
    permuted_->Prev(permuted_);
    return TakeCurrentWord();
}

core_Term& core_PermutedList::GetTerm(unsigned i) {
    PermutedEntry_t entry{};
    if (permuted_) {
        Synchronize();
        permuted_->GetEntry(permuted_, static_cast<i32>(i), &entry);
    }
    return MakeTerm(entry);
}

core_Term& core_PermutedList::GetTerm(const char* text, unsigned* index) {
    PermutedEntry_t entry{};
    i32 found = -1;
    if (permuted_) {
        Synchronize();
        found = permuted_->Locate(permuted_, text ? text : "");
        // A miss is an ordinary answer here, so the error state is cleared. The entry stays zeroed
        // and yields an empty term.
        if (found < 0)
            ClearError();
        else
            permuted_->GetEntry(permuted_, found, &entry);
    }
    if (index)
        *index = found < 0 ? 0xFFFFFFFFu : static_cast<unsigned>(found);
    return MakeTerm(entry);
}

// References from an earlier GetTerm end here. The entry names its database: when GetMember finds
// that id the term opens there, otherwise in database_. The id is also kept, so GetThesDbId
// answers for the last term made.
core_Term& core_PermutedList::MakeTerm(const PermutedEntry_t& entry) {
    thesaurus_id_ = core_BoundedText(entry.database, sizeof entry.database);
    term_.reset();
    core_Database* member = database_;
    if (database_ && !thesaurus_id_.IsEmpty()) {
        if (core_Database* holder = database_->GetMember(thesaurus_id_.GetPtr()))
            member = holder;
    }
    term_.reset(new core_Term(member, thesaurus_id_,
                              core_BoundedText(entry.term, sizeof entry.term),
                              core_BoundedText(entry.crossReference, sizeof entry.crossReference)));
    return *term_;
}

unsigned long core_PermutedList::CountPositions() {
    ScrollerObject_t* scroller = Scroller();
    if (!scroller)
        return 0;
    Synchronize();
    return scroller->Count(scroller);
}

unsigned long core_PermutedList::GetPosition(const void*) {
    ScrollerObject_t* scroller = Scroller();
    if (!scroller)
        return 0;
    Synchronize();
    // The index search below is a collating one, so the collating form of the word is preferred.
    // Where that call is not supplied, the plain word serves.
    const char* key = permuted_->GetCollatingWord ? permuted_->GetCollatingWord(permuted_)
                                                  : permuted_->GetWord(permuted_, nullptr);
    return static_cast<u32>(scroller->GetIndexCollating(scroller, key ? key : ""));
}

void core_PermutedList::SkiptoPosition(unsigned long n) {
    ScrollerObject_t* scroller = Scroller();
    if (!scroller)
        return;
    scroller->Skipto(scroller, static_cast<u32>(n));
    // Keeps the list in step with the core. Otherwise the next Synchronize would send the core
    // back to the old word.
    TakeCurrentWord();
}
