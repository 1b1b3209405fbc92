// Term context and subheadings.
//
// core_TermContext is context 0 of every database: it keeps the database's
// thesaurus and its term detail active for the database's life and puts
// the term detail on a term before anything asks it about one (all terms of
// a database share the one term detail).
//
// A subheading (qualifier) narrows a subject term in a search ("/ ALL"
// stands for all of them). core_Subheadings lists the subheadings offered
// with one term at one qualifier level, one core_Subheading at a time; a
// subheading's description is read through its pipe.
//
//   level 1 (the second qualifier level): the entries of the list flagged
//       for it (SUBHEAD_AGE); number 0 is the all-subheadings entry, 1 the
//       no-subheading entry, the others follow from 2 in list order.
//   any other level (the first): 0 and 1 as above (among SUBHEAD_TOPICAL
//       entries), then the term's explodable (or allowable) subheadings,
//       each looked up in the list.
#pragma once

#include "core/dbfiles/thesobj.h"
#include "wrap/database.h"
#include "wrap/pipe.h"

class core_TermContext : public core_Context {
  public:
    static constexpr unsigned kIndex = core_Database::TermContext;

    explicit core_TermContext(core_Database* database);
    ~core_TermContext() override;

    // Puts the term detail on the term: its lookup answer (non-zero: the
    // term is in the thesaurus), kept as the last lookup result; 0 without
    // a term detail.
    int Synchronize(const prString& term) { return Synchronize(term, nullptr, nullptr); }
    // The same for an owner (a term): moved (when given) receives whether
    // the term detail may have left what the owner set on it (another owner
    // or term asked since, or no owner is named).
    int Synchronize(const prString& term, const void* owner, bool* moved);
    TermDetailObject_t* GetTermDetail() const { return term_detail_; }
    ThesaurusObject_t* GetThesaurus() const { return thesaurus_; }
    int GetLastLookup() const { return last_lookup_; }

  protected:
    int pActivate() override;
    int pDeActivate() override;

  private:
    ThesaurusObject_t* thesaurus_ = nullptr;
    TermDetailObject_t* term_detail_ = nullptr;
    int last_lookup_ = 0;
    const void* last_owner_ = nullptr;
    prString last_term_;
};

class core_Subheadings;

class core_Subheading : public core_Pipe {
  public:
    enum Kind { kNone = 0, kAll = 1, kNoSubheading = 2, kFirstLevel = 8, kSecondLevel = 16 };

    // Over the database (its member of that code when code is not null);
    // with an entry, its kind (only for a flags value that is exactly one
    // kind), abbreviation and name.
    core_Subheading(core_Database* database, const char* code, core_Subheadings* owner,
                    const SubheadResult_t* entry);
    core_Subheading(const core_Subheading& source) = default;
    core_Subheading& operator=(const core_Subheading& source) = default;
    ~core_Subheading() override = default;

    // Fills the subheading from an entry of the owner's list; the kind by
    // priority (all, none, second level, first level; none of them: kept).
    void SetSubheadingResult(core_Subheadings* owner, const SubheadResult_t& entry, unsigned index,
                             int explodable, unsigned level);

    const prString& GetAbbrev() const { return abbreviation_; }
    const prString& GetName() const { return name_; }
    int GetKind() const { return kind_; }
    unsigned GetIndex() const { return index_; }

    // The description: the owner puts the list on this entry again, then
    // its note pipe is read.
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;

  private:
    core_Subheadings* owner_ = nullptr;
    SubheadingObject_t* list_ = nullptr;
    int kind_ = kNone;
    prString abbreviation_;
    prString name_;
    unsigned index_ = 0;
    unsigned level_ = 0;
    int explodable_ = 0;
};

class core_Subheadings {
  public:
    PR_ALLOCATED

    // Over the database, or its member of that code when code is not
    // empty; the subheading list stays active while the object lives.
    core_Subheadings(core_Database* database, const prString& code, const prString& term,
                     int explodable, unsigned level);
    core_Subheadings(const core_Subheadings& source);
    core_Subheadings& operator=(const core_Subheadings& source);
    ~core_Subheadings();

    void SetTerm(const prString& term) { term_ = term; }
    void SetExplodable(int explodable) { explodable_ = explodable; }
    void SetLevel(unsigned level) { level_ = level; }

    unsigned CountSubheadings();
    // The list's own subheading, refilled by every call: copy it to keep it.
    core_Subheading& GetSubheading(unsigned n) { return GetSubheading(n, explodable_, level_); }
    core_Subheading& GetSubheading(unsigned n, int explodable, unsigned level);

    SubheadingObject_t* GetList() const { return list_; }

  private:
    void Copy(const core_Subheadings& source);
    void ActivateList();
    void DeActivateList();
    const char* LookupCode() const;
    // Walks the list from the start; answers the first entry with the flag
    // that is the all- (n 0) or no-subheading entry (n 1), or for the
    // second level the n-th flagged entry counted from 2; n = ~0 counts.
    unsigned WalkList(u32 flag, unsigned n, SubheadResult_t* entry, bool* found);

    prString term_;
    TermDetailObject_t* term_detail_ = nullptr;
    SubheadingObject_t* list_ = nullptr;
    int explodable_ = 0;
    unsigned level_ = 0;
    core_Subheading current_;
    core_Database* database_ = nullptr;
    core_TermContext* context_ = nullptr;
    prString code_;
};
