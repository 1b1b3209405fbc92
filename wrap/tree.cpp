/*
 * Moves through a thesaurus tree and hands back the entry reached as a term with its level and
 * tree number. The core tree is shared, so the context puts it on this object's tree number before
 * a move or scroller call. start_ holds the opening position and result_ the last move, while
 * current_ points to the one NextTerm and PrevTerm go on from. Without a core tree, moves give
 * empty terms and counts are 0.
 */
#include "wrap/tree.h"

#include <cstring>

#include "core/runtime/util.h"

// ---- the tree context ------------------------------------------------------------------------

void core_TreeContext::Synchronize(const prString& treeNumber) {
    if (!part_)
        return;
    // If the core fills nothing in, the zeroed entry has an empty number, which differs from a
    // real one and leads to the lookup. The NUL in the last byte bounds the string comparison.
    TreeEntry_t entry{};
    part_->Curr(part_, &entry);
    entry.treeNumber[TREE_NUMBER_SIZE - 1] = 0;
    if (ut_stricmp(entry.treeNumber, treeNumber.GetPtr()) != 0)
        part_->Lookup(part_, nullptr, treeNumber.GetPtr(), &entry);
}

// ---- tree terms ------------------------------------------------------------------------------

core_TreeTerm::core_TreeTerm(core_Database* database)
    : core_Term(database, prString(), prString(), prString()) {}

// A zeroed entry gives an empty term at level 0. Negative levels become 0 as well, since a plain
// cast would make them huge.
void core_TreeTerm::Fill(const TreeEntry_t& entry) {
    SetTerm(core_BoundedText(entry.term, sizeof entry.term), prString(), kUnknown);
    tree_number_ = core_BoundedText(entry.treeNumber, sizeof entry.treeNumber);
    level_ = entry.level > 0 ? static_cast<unsigned>(entry.level) : 0;
}

// ---- trees -----------------------------------------------------------------------------------

core_Tree::core_Tree(core_Database* database, const prString& treeNumber, const prString& term)
    : database_(database), start_(database), result_(database) {
    context_ = core_ContextOf<core_TreeContext>(database);
    tree_ = context_ ? context_->GetTree() : nullptr;
    // Without a tree number the start term stays empty, even when a term text is given.
    if (treeNumber.IsEmpty())
        return;
    // C10.300.540 opens at level 2 from its two dots. The core tree is not touched until a move or
    // scroller call synchronizes it.
    if (!term.IsEmpty()) {
        start_.SetTerm(term, prString(), core_Term::kUnknown);
        start_.SetTreeNumber(treeNumber);
        start_.SetLevel(LevelOf(treeNumber));
        return;
    }
    SetTree(treeNumber);
}

core_Tree::core_Tree(const core_Tree& source)
    : core_Scroller(source), start_(source.start_), result_(source.result_) {
    Copy(source);
}

core_Tree& core_Tree::operator=(const core_Tree& source) {
    if (this != &source) {
        start_ = source.start_;
        result_ = source.result_;
        Copy(source);
    }
    return *this;
}

void core_Tree::Copy(const core_Tree& source) {
    database_ = source.database_;
    tree_ = source.tree_;
    context_ = source.context_;
    moved_ = source.moved_;
    // current_ must point into this object: taking over the source's pointer would follow the
    // source's moves and dangle after its end.
    current_ = source.current_ == &source.start_ ? &start_ : &result_;
}

unsigned core_Tree::LevelOf(const prString& treeNumber) {
    unsigned dots = 0;
    for (unsigned i = 0; i < treeNumber.GetSize(); ++i)
        dots += treeNumber.GetPtr()[i] == '.';
    return dots;
}

void core_Tree::SetTree(const prString& treeNumber) {
    // Without a tree the entry stays zeroed and the start term becomes empty. With current_ back
    // on start_, NextTerm and PrevTerm go on from here.
    TreeEntry_t entry{};
    if (tree_)
        tree_->Lookup(tree_, nullptr, treeNumber.GetPtr(), &entry);
    start_.Fill(entry);
    current_ = &start_;
}

core_TreeTerm& core_Tree::MoveFrom(const prString& treeNumber, Move move) {
    TreeEntry_t entry{};
    moved_ = 0;
    // Callers pass a null move when there is no tree, so this test covers both. A tree also
    // implies a context, as it was fetched from one.
    if (tree_) {
        context_->Synchronize(treeNumber);
        moved_ = move(tree_, &entry) != 0;
    }
    result_.Fill(entry);
    current_ = &result_;
    return result_;
}

core_TreeTerm& core_Tree::FirstTerm() {
    return MoveFrom(start_.GetTreeNumber(), tree_ ? tree_->First : nullptr);
}

core_TreeTerm& core_Tree::LastTerm() {
    return MoveFrom(start_.GetTreeNumber(), tree_ ? tree_->Last : nullptr);
}

core_TreeTerm& core_Tree::NextTerm() {
    // A copy, because current_ may be result_, which MoveFrom refills.
    const prString from = current_->GetTreeNumber();
    return MoveFrom(from, tree_ ? tree_->Next : nullptr);
}

core_TreeTerm& core_Tree::PrevTerm() {
    const prString from = current_->GetTreeNumber();
    return MoveFrom(from, tree_ ? tree_->Prev : nullptr);
}

unsigned long core_Tree::CountPositions() {
    ScrollerObject_t* scroller = Scroller();
    if (!scroller)
        return 0;
    context_->Synchronize(start_.GetTreeNumber());
    return scroller->Count(scroller);
}

unsigned long core_Tree::GetPosition(const void* key) {
    ScrollerObject_t* scroller = Scroller();
    if (!scroller)
        return 0;
    // Starts from the last move's entry, while CountPositions starts from the start term.
    context_->Synchronize(result_.GetTreeNumber());
    // No key: the core takes its current entry's.
    return static_cast<u32>(scroller->GetIndexCollating(scroller, static_cast<const char*>(key)));
}

void core_Tree::SkiptoPosition(unsigned long n) {
    TreeEntry_t entry{};
    moved_ = 0;
    if (ScrollerObject_t* scroller = Scroller()) {
        context_->Synchronize(result_.GetTreeNumber());
        scroller->Skipto(scroller, static_cast<u32>(n));
        // Curr reads the entry at the new position, and its answer decides whether the move
        // succeeded.
        moved_ = tree_->Curr(tree_, &entry) != 0;
    }
    result_.Fill(entry);
    current_ = &result_;
}
