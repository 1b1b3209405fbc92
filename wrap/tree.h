// Thesaurus trees as objects.
//
// A thesaurus arranges its terms in hierarchy trees: each position has a
// tree number of dot-separated parts (C10.300.540), one part per level, so
// the number of dots is the depth. core_Tree walks the core tree from the
// position it was opened at; its entries come back as core_TreeTerm, a
// core_Term that also carries its level and tree number.
//
// Every tree of a database shares the one core tree through context 8
// (core_TreeContext), which puts the core tree back on a tree's own
// position before each relative move. A tree's start term stays put; every
// move refills its result term, so a reference to the result term changes
// with the next move.
#pragma once

#include "core/dbfiles/thesobj.h"
#include "wrap/dictionary.h"
#include "wrap/term.h"
#include "wrap/thesauruspart.h"

// Context 8: the thesaurus and its tree, active for the database's life.
class core_TreeContext : public core_ThesaurusPartContext<TreeObject_t, &ThesaurusObject_t::tree> {
  public:
    static constexpr unsigned kIndex = core_Database::TreeContext;
    using core_ThesaurusPartContext::core_ThesaurusPartContext;

    TreeObject_t* GetTree() const { return part_; }
    // Puts the core tree on the tree number unless it stands there (any
    // case).
    void Synchronize(const prString& treeNumber);
};

class core_TreeTerm : public core_Term {
  public:
    explicit core_TreeTerm(core_Database* database = nullptr);
    core_TreeTerm(const core_TreeTerm& source) = default;
    core_TreeTerm& operator=(const core_TreeTerm& source) = default;
    ~core_TreeTerm() override = default;

    unsigned GetLevel() const { return level_; }
    void SetLevel(unsigned level) { level_ = level; }
    const prString& GetTreeNumber() const { return tree_number_; }
    void SetTreeNumber(const prString& number) { tree_number_ = number; }
    // The term's text, tree number and level from a core entry.
    void Fill(const TreeEntry_t& entry);

  private:
    unsigned level_ = 0;
    prString tree_number_;
};

class core_Tree : public core_Scroller {
  public:
    PR_ALLOCATED

    // Opened at the tree number: with a term text the start term is that
    // term at the level the dots give, without asking the core; without
    // one the core's entry of the tree number fills it.
    core_Tree(core_Database* database, const prString& treeNumber, const prString& term);
    core_Tree(const core_Tree& source);
    core_Tree& operator=(const core_Tree& source);
    ~core_Tree() override = default;

    // Opens the tree again at the tree number (read from the core).
    void SetTree(const prString& treeNumber);
    core_TreeTerm& GetTerm() { return start_; }
    core_TreeTerm& CurrTerm() { return *current_; }

    core_TreeTerm& FirstTerm();
    core_TreeTerm& LastTerm();
    core_TreeTerm& NextTerm();
    core_TreeTerm& PrevTerm();
    // 1 when the last move reached an entry.
    int LastMoveSucceeded() const { return moved_; }

    unsigned long CountPositions() override;
    // The position of the key (a tree number's comparison form).
    unsigned long GetPosition(const void* key) override;
    void SkiptoPosition(unsigned long n) override;

    // The number of dots: the level of a tree number.
    static unsigned LevelOf(const prString& treeNumber);

  private:
    void Copy(const core_Tree& source);
    using Move = int (*)(TreeObject_t*, TreeEntry_t*);
    core_TreeTerm& MoveFrom(const prString& treeNumber, Move move);
    ScrollerObject_t* Scroller() const { return tree_ ? tree_->scroller : nullptr; }

    core_Database* database_ = nullptr;
    TreeObject_t* tree_ = nullptr;
    core_TreeTerm start_;
    core_TreeTerm* current_ = &start_;
    core_TreeTerm result_;
    core_TreeContext* context_ = nullptr;
    int moved_ = 0;
};
