// The permuted index of a thesaurus as a browser.
//
// The permuted index lists, alphabetically, the single words that occur in
// the thesaurus's terms; each word leads to the terms that hold it.
// core_PermutedList browses it: look a word up, step through the words,
// and open one of the current word's terms as a core_Term (of the member
// database whose thesaurus holds it, in a group). The term made by GetTerm
// lives until the next GetTerm or the list's end: copy it to keep it.
//
// Every list of a database shares the one core permuted index through
// context 7 (core_PermutedContext), which puts the core back on a list's
// own word before each relative move. Over a database without a thesaurus
// every operation answers empty.
#pragma once

#include <memory>

#include "core/dbfiles/thesobj.h"
#include "wrap/dictionary.h"
#include "wrap/term.h"
#include "wrap/thesauruspart.h"

// Context 7: the thesaurus and its permuted index, active for the
// database's life.
class core_PermutedContext
    : public core_ThesaurusPartContext<PermutedObject_t, &ThesaurusObject_t::permuted> {
  public:
    static constexpr unsigned kIndex = core_Database::PermutedContext;
    using core_ThesaurusPartContext::core_ThesaurusPartContext;

    PermutedObject_t* GetPermuted() const { return part_; }
    // Puts the core on the word unless it stands on it (letter case aside).
    void Synchronize(const prString& word);
};

class core_PermutedList : public core_Scroller {
  public:
    PR_ALLOCATED

    explicit core_PermutedList(core_Database* database);
    // Shares the database, index, word and counts; the copy has no term.
    core_PermutedList(const core_PermutedList& source);
    core_PermutedList& operator=(const core_PermutedList& source);
    ~core_PermutedList() override;

    // The word at or after the text becomes the current word.
    const prString& LookupWord(const char* word);
    const prString& GetNextWord();
    const prString& GetPrevWord();
    const prString& GetCurrWord() const { return word_; }
    // The number of terms of the current word.
    unsigned CountTerms() const { return term_count_; }

    // Term i of the current word.
    core_Term& GetTerm(unsigned i);
    // The first term of the current word not below the text; index (when
    // given) receives its number, or 0xFFFFFFFF (and the term is empty)
    // when there is none.
    core_Term& GetTerm(const char* text, unsigned* index);
    const prString& GetThesDbId() const { return thesaurus_id_; }

    unsigned long CountPositions() override;
    // The argument is not used: the position of the current word.
    unsigned long GetPosition(const void* unused) override;
    void SkiptoPosition(unsigned long n) override;

  private:
    void Copy(const core_PermutedList& source);
    void Synchronize();
    // The core's current word (and its term count) becomes this list's.
    const prString& TakeCurrentWord();
    core_Term& MakeTerm(const PermutedEntry_t& entry);
    ScrollerObject_t* Scroller() const { return permuted_ ? permuted_->scroller : nullptr; }

    core_Database* database_ = nullptr;
    PermutedObject_t* permuted_ = nullptr;
    unsigned term_count_ = 0;
    std::unique_ptr<core_Term> term_;
    core_PermutedContext* context_ = nullptr;
    prString word_;
    prString thesaurus_id_;
};
