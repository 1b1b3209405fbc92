// Thesaurus terms as objects.
//
// core_Term is one subject term of a database's thesaurus. It answers the
// thesaurus relations (broader, narrower and related terms, trees, the
// preferred term of an entry term, descriptive fields such as scope notes)
// by asking the database's term detail, which context 0 (core_TermContext)
// keeps active and puts on the term before every question: all terms of a
// database share the one term detail. It reads the descriptive field last
// chosen through its pipe, and it is a search whose statement is built
// from the term and the search options (explode, subheadings, tree, field),
// so a term counts and lists its records like any search.
//
// Relations are computed on first use and dropped by SetTerm. The relation
// term answered by GetBroader, GetNarrower and GetRelated is overwritten
// by the next such call: copy it to keep it.
//
// A term over a database without a thesaurus has no term detail: its
// relation counts are 0, titles and relation terms empty, and its
// statement is the term text.
#pragma once

#include <memory>

#include "core/dbfiles/thesobj.h"
#include "wrap/corearray.h"
#include "wrap/pipe.h"
#include "wrap/search.h"

class core_TermContext;
class core_Subheadings;
class core_Tree;

class core_Term : public core_Pipe, public core_Search {
  public:
    PR_ALLOCATED

    // Tree index meaning every tree of the term (and "no tree" for the
    // search options).
    static constexpr unsigned kAllTrees = 0xFFFFFFFFu;
    // The thesaurus-term flag before the thesaurus was asked.
    static constexpr unsigned kUnknown = 0xFFFFFFFFu;

    core_Term();
    // Over the database's member that holds the thesaurus of that id.
    core_Term(core_Database* database, const prString& thesaurusId, const prString& term,
              const prString& crossReference);
    core_Term(const core_Term& source);
    core_Term& operator=(const core_Term& source);
    ~core_Term() override;

    // Binds the term to the database (its member holding the thesaurus):
    // the search field from "D20", the subheading levels from "D08".
    void SetDatabase(core_Database* database);
    // A new term text (flag: 1 a thesaurus term, 0 not, kUnknown: ask);
    // cached relations are dropped and the search options reset.
    void SetTerm(const prString& term, const prString& crossReference, unsigned flag);
    const prString& GetTerm() const { return term_; }
    const prString& GetThesaurusId() const { return thesaurus_id_; }
    TermDetailObject_t* GetTermDetail() const { return term_detail_; }

    // ---- relations ----
    int IsThesaurusTerm();
    // The preferred term of an entry term; empty for a preferred term.
    const prString& GetXrefTerm();
    unsigned CountTrees();
    // Tree index becomes current; answers its heading (kAllTrees: empty).
    const prString& SetTree(unsigned index);
    unsigned CountBroaders(unsigned tree);
    unsigned CountNarrowers(unsigned tree);
    const prString& GetBroaderTitle(unsigned tree);
    const prString& GetNarrowerTitle(unsigned tree);
    core_Term& GetBroader(unsigned i, unsigned tree);
    core_Term& GetNarrower(unsigned i, unsigned tree);
    unsigned CountRelateds();
    const prString& GetRelatedTitle();
    core_Term& GetRelated(unsigned i);
    unsigned CountDescriptiveFields();
    // The field becomes the one the pipe reads; answers its name.
    const prString& SetDescriptiveField(unsigned i);
    // The text of the descriptive field last set.
    unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset) override;
    // The terms below this one in the tree (walked), or its narrowers.
    unsigned GetTotalNarrowerCount(unsigned tree);
    // The tree this term stands in, opened at the tree number of the tree
    // index (kAllTrees: the one the term detail gave last).
    core_Tree& GetFullTree(unsigned tree);
    void SetCurrentTreeIndex(unsigned tree, unsigned count);
    core_Subheadings& GetSubheadings(int explodable, unsigned level);

    // ---- search options (each makes the next count build the statement) ----
    core_Term& SetSearchNormalize(int normalize);
    core_Term& SetSearchField(const prString& field);
    core_Term& SetSearchTree(unsigned tree);
    // Level below the database's subheading levels; else nothing happens.
    core_Term& SetSearchSubheadings(const prString& text, unsigned level);
    core_Term& SetExplode(int explode);
    const prString& GetSearchField() const { return search_field_; }
    unsigned GetSubheadingLevels() const { return subheading_levels_; }

    // ---- the search ----
    // The statement (field, when not empty, becomes the search field).
    prString GetSearchString(const prString& field) override;
    unsigned long CountRecords() override;
    unsigned long CountOccurances() override;
    core_Record& operator[](unsigned long i) override;
    core_RecordArray* NewCopy() const override;

    // Cuts the count decoration " (+12)" off a narrower text: its number,
    // or -1 (also for " (+ )", which is cut too). Texts of five characters
    // or fewer are left alone.
    static long StripNarrowerDecoration(prString& text);
    // The term between double quotes, with " and \ escaped by a backslash.
    static prString Quoted(const prString& term);

  protected:
    // The copyable state of the term (not the subheadings, full tree or
    // relation term).
    void CopyTerm(const core_Term& source);

  private:
    void Activate();
    void DeActivate();
    void DropRelations();
    // The relation term exists, the title is empty and the term detail
    // stands on this term: 1 when the term was found.
    int Prepare();
    // Makes the tree index current on the term detail when it is another.
    void PositionTree(unsigned tree);
    void SetTreeOnDetail(unsigned index);
    core_Term& RelationTerm(const prString& text, unsigned flag);
    void BuildRelateds();
    unsigned CountAcross(unsigned tree, bool broaders);
    void BuildAcrossTrees(bool broaders);
    void CopyTitle(const char* buffer);

    prString thesaurus_id_;
    prString term_;
    TermDetailObject_t* term_detail_ = nullptr;
    unsigned thesaurus_term_ = kUnknown;
    core_TermContext* context_ = nullptr;
    unsigned current_tree_ = kAllTrees;
    prString tree_number_;  // the tree number the term detail gave this term last
    prString xref_;
    prString title_;
    std::unique_ptr<core_Term> relation_;
    int normalize_ = 0;
    int explode_ = 0;
    prString search_field_;
    unsigned search_tree_ = kAllTrees;
    prString subheading_[2];
    prString term_statement_;
    int modified_ = 1;
    unsigned subheading_levels_ = 0;
    std::unique_ptr<prStringArray> broaders_;
    std::unique_ptr<prStringArray> narrowers_;
    std::unique_ptr<prStringArray> relateds_;
    std::unique_ptr<core_Subheadings> subheadings_;
    std::unique_ptr<core_Tree> full_tree_;
    unsigned total_tree_ = kAllTrees;
    unsigned total_narrowers_ = kUnknown;
    unsigned descriptive_ = kUnknown;  // the descriptive field last set
};
