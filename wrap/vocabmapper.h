// Free text mapped to the database's index terms, offered as a parser.
//
// core_VocabularyMapper drives the core term mapper (core/search/termmap.h):
// Parse maps a statement (a phrase or quoted text, unless TakeAnything),
// GetCount answers the number of terms found, and GetTerm gives term i with
// the statement that searches it in the term fields. Progress of a mapping
// goes to the core_Callback, whose Report answering 0 stops the mapping
// (core error 1 pending); the terms found until then stay.
//
// The error status is 1000 until the first Parse, then the mapping's: 0
// mapped, 28 not a phrase, or the find parser's code.
#pragma once

#include "core/search/termmap.h"
#include "prim/prstring.h"
#include "wrap/callback.h"
#include "wrap/database.h"
#include "wrap/findparser.h"
#include "wrap/term.h"

class core_VocabularyMapper : public core_Parser {
  public:
    static constexpr unsigned kNothingMapped = 1000;

    // termFields null: the database's "L26", else none. searchFields null:
    // the database's "L27".
    core_VocabularyMapper(core_Database* database, core_Callback* progress,
                          const char* searchFields, const char* termFields, unsigned budget,
                          unsigned minimumShare, unsigned earlyStop);
    ~core_VocabularyMapper() override;

    const core_ErrorStatus& Parse(const char* statement) override;
    unsigned GetCount() const override;

    // Term i (the last term for a larger i): its text and the statement that
    // searches it. Without terms both read "**ERROR**". Answers 0 when the
    // mapper is not valid.
    int GetTerm(unsigned i, prString& text, prString& statement);
    // Term i as a term of the database that searches the term fields; the
    // mapper's one term, refilled by every call (copy it to keep it).
    // Without terms its text is "**ERROR**".
    core_Term& operator[](unsigned i);
    const prString& GetTermFields() const { return term_fields_; }
    int IsValid() const { return valid_; }

    void TakeAnything();
    void DedupeList();
    void DoRelevanceRanking();
    void AddInPermutedTerms(int value);
    void SetMaxTime(unsigned long seconds);

  private:
    static int VMapReport(const void* report, void* mapper);

    MapperObject_t mapper_{};
    int valid_ = 0;
    core_Callback* progress_ = nullptr;
    mmHandle callback_object_ = nullptr;
    unsigned task_id_ = 0;
    prString term_fields_;
    core_Term current_term_;
};
