/*
 * Answers thesaurus questions about one term and turns the term and its search options into a
 * statement for core_Search. Counting and reading relations goes through Prepare, which puts the
 * shared term detail on this term and restores the tree and descriptive field chosen here. Broader
 * and narrower terms of one tree are read from the term detail at the time of the question; those
 * across the trees, and the related terms, are gathered once into arrays that live until the term
 * text changes. Setters of search options raise modified_, and the next count or record access
 * builds the statement.
 */
#include "wrap/term.h"

#include <cstring>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/util.h"
#include "wrap/subheading.h"
#include "wrap/thesauruspart.h"
#include "wrap/tree.h"

namespace {

// The term detail writes at most TD_TEXT_SIZE bytes (terminated) into each
// of its out-arguments; headings above relation lists get room to spare.
constexpr unsigned kTitleSize = 200;

// The key form of the term (TermNormalize writes at most its length + 2).
std::string Normalized(const prString& term, int commaMode) {
    // The vector starts zeroed, so even an empty term has two zero bytes and the string built
    // below finds its terminator if nothing is written.
    std::vector<char> out(term.GetSize() + 2);
    TermNormalize(out.data(), term.GetPtr(), commaMode);
    return std::string(out.data());
}

// The answer when no relation term exists yet. One object is shared and kept for the life of the
// program; its text is blanked at each call. Flag 0 makes IsThesaurusTerm answer without asking
// the thesaurus.
core_Term& NoTerm() {
    static core_Term* none = new core_Term();
    none->SetTerm(prString(), prString(), 0);
    return *none;
}

// Plain char may be signed; the cast keeps bytes above 127 from arriving as negative values.
bool IsBlank(char c) {
    return CharIsSpace(static_cast<unsigned char>(c));
}

}  // namespace

// ---- life ------------------------------------------------------------------------------------

core_Term::core_Term() : core_Term(nullptr, prString(), prString(), prString()) {}

// The thesaurus id is set first because SetDatabase uses it to pick the member database. SetTerm
// runs after SetDatabase because its reset of the subheadings depends on the level count read
// there. Without a database the level count stays 0 and the subheadings stay empty.
core_Term::core_Term(core_Database* database, const prString& thesaurusId, const prString& term,
                     const prString& crossReference)
    : thesaurus_id_(thesaurusId) {
    if (database)
        SetDatabase(database);
    SetTerm(term, crossReference, kUnknown);
}

// CopyTerm leaves context_ and term_detail_ alone, so Activate looks them up once the bases are
// copied. The relation term is not copied either; Prepare makes one when needed.
core_Term::core_Term(const core_Term& source) : core_Pipe(source), core_Search(source) {
    CopyTerm(source);
    Activate();
}

core_Term& core_Term::operator=(const core_Term& source) {
    if (this == &source)
        return *this;
    core_Pipe::operator=(source);
    core_Search::operator=(source);
    // The relation term, subheadings and full tree were built for the former term, and CopyTerm
    // does not replace them. Their getters build an object only when the pointer is null, so one
    // left here would go on answering for the old term. References handed out earlier end here.
    DeActivate();
    subheadings_.reset();
    full_tree_.reset();
    CopyTerm(source);
    Activate();
    return *this;
}

// Defined here because the header only declares core_Subheadings and core_Tree, and unique_ptr
// needs the complete types to delete them.
core_Term::~core_Term() = default;

void core_Term::CopyTerm(const core_Term& source) {
    thesaurus_id_ = source.thesaurus_id_;
    term_ = source.term_;
    xref_ = source.xref_;
    search_field_ = source.search_field_;
    term_statement_ = source.term_statement_;
    current_tree_ = source.current_tree_;
    tree_number_ = source.tree_number_;
    // Gives the copy arrays of its own. Null stays null, which keeps "not built yet" apart from an
    // empty array, meaning "built and nothing found".
    auto copy = [](const std::unique_ptr<prStringArray>& from) {
        return from ? std::unique_ptr<prStringArray>(new prStringArray(*from)) : nullptr;
    };
    broaders_ = copy(source.broaders_);
    narrowers_ = copy(source.narrowers_);
    relateds_ = copy(source.relateds_);
    normalize_ = source.normalize_;
    explode_ = source.explode_;
    search_tree_ = source.search_tree_;
    subheading_[0] = source.subheading_[0];
    subheading_[1] = source.subheading_[1];
    modified_ = source.modified_;
    thesaurus_term_ = source.thesaurus_term_;
    subheading_levels_ = source.subheading_levels_;
    total_tree_ = source.total_tree_;
    total_narrowers_ = source.total_narrowers_;
    descriptive_ = source.descriptive_;
}

core_RecordArray* core_Term::NewCopy() const {
    return new core_Term(*this);
}

void core_Term::SetDatabase(core_Database* database) {
    // The relation term is bound to the old database, so it goes first. Activate comes last
    // because it reads the database set in between.
    DeActivate();
    core_Database* holder = database;
    if (database && !thesaurus_id_.IsEmpty()) {
        // With an empty id, or when no member matches it, the database passed in is used itself.
        if (core_Database* member = database->GetMember(thesaurus_id_.GetPtr()))
            holder = member;
    }
    core_Search::SetDatabase(holder);
    if (holder) {
        const core_DatabaseInfo& info = holder->GetDatabaseInfo();
        if (const char* fields = info[CFG_D20_THESAURUS_FIELDS])
            search_field_ = prString(fields);
        const int levels = info.GetNumberOfSubheadingLevels();
        // A negative count must not reach the unsigned field: -1 would become 4294967295 and let
        // through the level checks made later.
        subheading_levels_ = levels > 0 ? static_cast<unsigned>(levels) : 0;
    } else {
        subheading_levels_ = 0;
    }
    // This default is not neutral: a non-empty subheading makes GetSearchString write the
    // qualified form, such as "Heart"/ALL, instead of the bare term text.
    if (subheading_levels_ >= 1)
        subheading_[0] = prString("ALL");
    if (subheading_levels_ >= 2)
        subheading_[1] = prString("ALL");
    modified_ = 1;
    Activate();
}

void core_Term::Activate() {
    // Both pointers are borrowed. When either is null, Prepare answers 0 and the relation methods
    // fall back to empty results.
    context_ = core_ContextOf<core_TermContext>(GetDatabase());
    term_detail_ = context_ ? context_->GetTermDetail() : nullptr;
}

void core_Term::DeActivate() {
    relation_.reset();
}

void core_Term::SetTerm(const prString& term, const prString& crossReference, unsigned flag) {
    term_ = term;
    xref_ = crossReference;
    // The database binding, search field and relation term outlive a change of text; the cached
    // answers and the other search options do not.
    DropRelations();
    thesaurus_term_ = flag;
    normalize_ = 0;
    explode_ = 0;
    current_tree_ = kAllTrees;
    tree_number_.DestroyBuffer();
    search_tree_ = kAllTrees;
    total_tree_ = kAllTrees;
    total_narrowers_ = kUnknown;
    descriptive_ = kUnknown;
    modified_ = 1;
    if (subheading_levels_ >= 1)
        subheading_[0] = prString("ALL");
    if (subheading_levels_ >= 2)
        subheading_[1] = prString("ALL");
}

// Null is the mark for "compute again". This also frees the objects behind GetFullTree and
// GetSubheadings, so references to them must not be kept across SetTerm.
void core_Term::DropRelations() {
    broaders_.reset();
    narrowers_.reset();
    relateds_.reset();
    full_tree_.reset();
    subheadings_.reset();
}

// ---- positioning the term detail ----------------------------------------------------------------

int core_Term::Prepare() {
    // Made before the checks that can fail, so callers still have a relation term to blank when
    // Prepare answers 0. The constructor does not call Prepare, so this cannot recurse.
    if (!relation_)
        relation_.reset(new core_Term(GetDatabase(), thesaurus_id_, prString(), prString()));
    // Titles are returned by reference to this one string, so the next question empties a title
    // answered earlier. A caller that wants to keep it must copy it.
    title_.DestroyBuffer();
    if (!term_detail_ || !context_)
        return 0;
    bool moved = false;
    if (!context_->Synchronize(term_, this, &moved))
        return 0;
    // Another term used the shared term detail since: what this term chose
    // on it (a tree, a descriptive field) is chosen again.
    if (moved) {
        // Only the position matters here, so the number and label written are thrown away and
        // title_ stays empty.
        if (current_tree_ != kAllTrees) {
            char tree[TD_TEXT_SIZE] = {};
            term_detail_->SetTree(term_detail_, current_tree_, tree, nullptr);
        }
        if (descriptive_ != kUnknown) {
            char label[kTitleSize] = {};
            term_detail_->SetDescriptiveField(term_detail_, descriptive_, label);
        }
    }
    return 1;
}

void core_Term::SetTreeOnDetail(unsigned index) {
    current_tree_ = index;
    // kAllTrees is a state of this object alone: the term detail keeps the tree it stood on, and
    // tree_number_ keeps the last number given.
    if (index == kAllTrees) {
        title_.DestroyBuffer();
        return;
    }
    char tree[TD_TEXT_SIZE] = {};
    char label[kTitleSize] = {};
    term_detail_->SetTree(term_detail_, index, tree, label);
    tree_number_ = core_BoundedText(tree, sizeof tree);
    CopyTitle(label);
}

// Here kAllTrees means "leave the tree as it is". After SetTree(2), CountBroaders(kAllTrees)
// therefore still counts in tree 2; SetTree(kAllTrees) is the way back to counting across the
// trees.
void core_Term::PositionTree(unsigned tree) {
    if (tree != kAllTrees && tree != current_tree_)
        SetTreeOnDetail(tree);
}

void core_Term::CopyTitle(const char* buffer) {
    title_ = core_BoundedText(buffer, kTitleSize);
}

core_Term& core_Term::RelationTerm(const prString& text, unsigned flag) {
    if (!relation_)
        return NoTerm();
    // SetTerm also clears what the object cached for its former text, such as a narrower count, so
    // nothing carries over from the relation answered before.
    relation_->SetTerm(text, prString(), flag);
    return *relation_;
}

// ---- relations -------------------------------------------------------------------------------

int core_Term::IsThesaurusTerm() {
    // Asked once and kept until SetTerm. Without a term detail the answer is 0, which makes the
    // statement the plain term text.
    if (thesaurus_term_ == kUnknown)
        thesaurus_term_ = term_detail_ && context_ && context_->Synchronize(term_, this, nullptr);
    return static_cast<int>(thesaurus_term_);
}

const prString& core_Term::GetXrefTerm() {
    if (!xref_.IsEmpty() || !term_detail_)
        return xref_;
    if (!Prepare())
        return xref_;
    char heading[TD_TEXT_SIZE] = {};
    term_detail_->GetTerm(term_detail_, heading);
    const prString preferred = core_BoundedText(heading, sizeof heading);
    // Both sides are compared in key form and without regard to case, so a mere difference in
    // spelling of that kind does not make this an entry term. For a preferred term xref_ stays
    // empty, and the next call asks again.
    if (ut_stricmp(Normalized(term_, 1).c_str(), Normalized(preferred, 1).c_str()) != 0)
        xref_ = preferred;
    return xref_;
}

unsigned core_Term::CountTrees() {
    if (!Prepare())
        return 0;
    return term_detail_->CountTree(term_detail_);
}

const prString& core_Term::SetTree(unsigned index) {
    if (!Prepare())
        return title_;
    SetTreeOnDetail(index);
    return title_;
}

unsigned core_Term::CountBroaders(unsigned tree) {
    return CountAcross(tree, true);
}

unsigned core_Term::CountNarrowers(unsigned tree) {
    return CountAcross(tree, false);
}

unsigned core_Term::CountAcross(unsigned tree, bool broaders) {
    if (!Prepare())
        return 0;
    PositionTree(tree);
    // A term that stands in no tree is treated as being in tree 0, so its relations are read
    // straight from the term detail. Gathering across zero trees would always give an empty array.
    if (current_tree_ == kAllTrees && term_detail_->CountTree(term_detail_) == 0)
        current_tree_ = 0;
    if (current_tree_ != kAllTrees) {
        char title[kTitleSize] = {};
        const unsigned n = broaders ? term_detail_->CountBroaders(term_detail_, title)
                                    : term_detail_->CountNarrowers(term_detail_, title);
        CopyTitle(title);
        return n;
    }
    // Across the trees the count is the size of the merged array, and no title is set, since the
    // lists of several trees have no common heading.
    std::unique_ptr<prStringArray>& cached = broaders ? broaders_ : narrowers_;
    if (!cached)
        BuildAcrossTrees(broaders);
    return cached ? cached->GetCount() : 0;
}

void core_Term::BuildAcrossTrees(bool broaders) {
    std::unique_ptr<prStringArray> terms(new prStringArray());
    const unsigned trees = term_detail_->CountTree(term_detail_);
    for (unsigned j = 0; j < trees; ++j) {
        // The relation calls below answer for the tree the term detail stands on, so it is moved
        // before they are made.
        SetTreeOnDetail(j);
        char title[kTitleSize] = {};
        char text[TD_TEXT_SIZE] = {};
        if (broaders) {
            // Only the last broader of a tree is taken. The test for c > 0 comes first because c -
            // 1 would wrap around for an empty list.
            const unsigned c = term_detail_->CountBroaders(term_detail_, title);
            if (c > 0 && term_detail_->GetBroaders(term_detail_, c - 1, text) == 0)
                terms->Add(core_BoundedText(text, sizeof text));
        } else {
            const unsigned c = term_detail_->CountNarrowers(term_detail_, title);
            for (unsigned k = 0; k < c; ++k) {
                // Clears the previous entry, so its text cannot show up again under this index.
                text[0] = 0;
                if (term_detail_->GetNarrowers(term_detail_, k, text) != 0)
                    continue;
                prString narrower = core_BoundedText(text, sizeof text);
                // The count is cut off before the merge because it can differ between trees:
                // "Heart (+3)" and "Heart (+5)" must both become "Heart" to be recognized as
                // duplicates.
                StripNarrowerDecoration(narrower);
                terms->Add(narrower);
            }
        }
    }
    // Indexes into the result follow the sorted order, not the order of the trees, and the count
    // can be lower than the sum over the trees.
    terms->Sort();
    terms->DeDupe();
    // The core now stands on the last tree, but the term still stands for
    // all of them: the next count over all trees answers the array again.
    current_tree_ = kAllTrees;
    // SetTreeOnDetail left the heading of the last tree here, which does not describe the merged
    // list.
    title_.DestroyBuffer();
    (broaders ? broaders_ : narrowers_) = std::move(terms);
}

const prString& core_Term::GetBroaderTitle(unsigned tree) {
    if (!Prepare())
        return title_;
    PositionTree(tree);
    if (current_tree_ == kAllTrees)
        return title_;
    char title[kTitleSize] = {};
    // Called for the heading it writes; the count is not needed.
    term_detail_->CountBroaders(term_detail_, title);
    CopyTitle(title);
    return title_;
}

const prString& core_Term::GetNarrowerTitle(unsigned tree) {
    if (!Prepare())
        return title_;
    PositionTree(tree);
    char title[kTitleSize] = {};
    term_detail_->CountNarrowers(term_detail_, title);
    CopyTitle(title);
    return title_;
}

core_Term& core_Term::GetBroader(unsigned i, unsigned tree) {
    if (!Prepare())
        return RelationTerm(prString(), 0);
    PositionTree(tree);
    // Has to run before current_tree_ is tested: it fills the array across the trees, and for a
    // term in no tree it switches current_tree_ from kAllTrees to 0, which selects the direct read
    // below.
    if (!broaders_)
        CountBroaders(tree);
    if (current_tree_ != kAllTrees) {
        // The index is not compared with a count on this path. The buffer starts zeroed, so a read
        // that writes nothing gives an empty relation term.
        char text[TD_TEXT_SIZE] = {};
        term_detail_->GetBroaders(term_detail_, i, text);
        return RelationTerm(core_BoundedText(text, sizeof text), 1);
    }
    if (!broaders_ || i >= broaders_->GetCount())
        return RelationTerm(prString(), 1);
    return RelationTerm((*broaders_)[i], 1);
}

core_Term& core_Term::GetNarrower(unsigned i, unsigned tree) {
    if (!Prepare())
        return RelationTerm(prString(), 0);
    PositionTree(tree);
    // As in GetBroader, this may build the array or change current_tree_, so it precedes the test
    // below.
    if (!narrowers_)
        CountNarrowers(tree);
    if (current_tree_ != kAllTrees) {
        char text[TD_TEXT_SIZE] = {};
        term_detail_->GetNarrowers(term_detail_, i, text);
        prString narrower = core_BoundedText(text, sizeof text);
        const long count = StripNarrowerDecoration(narrower);
        core_Term& term = RelationTerm(narrower, 1);
        // Must follow RelationTerm, whose SetTerm resets the count. A text ending in "(+12)" hands
        // over 12 for this tree, sparing a walk; without a number the -1 converts to 0xFFFFFFFF,
        // which is kUnknown, and the term counts for itself when asked.
        term.SetCurrentTreeIndex(current_tree_, static_cast<unsigned>(count));
        return term;
    }
    if (!narrowers_ || i >= narrowers_->GetCount())
        return RelationTerm(prString(), 0);
    // The decoration was cut when the array was built, so this term starts with no count.
    return RelationTerm((*narrowers_)[i], 1);
}

void core_Term::BuildRelateds() {
    std::unique_ptr<prStringArray> terms(new prStringArray());
    char title[kTitleSize] = {};
    const unsigned n = term_detail_->CountRelateds(term_detail_, title);
    for (unsigned i = 0; i < n; ++i) {
        char text[TD_TEXT_SIZE] = {};
        // Entries that cannot be read are left out, so an index is a position in this array and
        // may differ from the term detail's own. The order is the term detail's; nothing is
        // sorted.
        if (term_detail_->GetRelateds(term_detail_, i, text) == 0)
            terms->Add(core_BoundedText(text, sizeof text));
    }
    relateds_ = std::move(terms);
}

unsigned core_Term::CountRelateds() {
    if (!Prepare())
        return 0;
    if (!relateds_)
        BuildRelateds();
    return relateds_ ? relateds_->GetCount() : 0;
}

const prString& core_Term::GetRelatedTitle() {
    if (!Prepare())
        return title_;
    char title[kTitleSize] = {};
    // Called for the heading; the count comes from the array in CountRelateds.
    term_detail_->CountRelateds(term_detail_, title);
    CopyTitle(title);
    return title_;
}

core_Term& core_Term::GetRelated(unsigned i) {
    if (!Prepare())
        return RelationTerm(prString(), 0);
    if (!relateds_)
        BuildRelateds();
    if (!relateds_ || i >= relateds_->GetCount())
        return RelationTerm(prString(), 0);
    return RelationTerm((*relateds_)[i], 1);
}

unsigned core_Term::CountDescriptiveFields() {
    if (!Prepare())
        return 0;
    return term_detail_->CountDescriptiveField(term_detail_);
}

const prString& core_Term::SetDescriptiveField(unsigned i) {
    if (!Prepare())
        return title_;
    char title[kTitleSize] = {};
    term_detail_->SetDescriptiveField(term_detail_, i, title);
    // Remembered so that Prepare can choose the field again after another term has moved the
    // shared term detail.
    descriptive_ = i;
    SetPipe(term_detail_->textPipe);
    // A newly chosen field is read from its start, not from where reading the previous one
    // stopped.
    SetOffset(0);
    CopyTitle(title);
    return title_;
}

unsigned core_Term::Get(void* buffer, unsigned length, unsigned long offset) {
    // Prepare runs before the read because another term may have left the term detail on its own
    // field. Until SetDescriptiveField has been called there is nothing to read.
    if (!Prepare() || descriptive_ == kUnknown)
        return 0;
    SetPipe(term_detail_->textPipe);
    return core_Pipe::Get(buffer, length, offset);
}

void core_Term::SetCurrentTreeIndex(unsigned tree, unsigned count) {
    // Despite the name, current_tree_ is untouched: this fills the cache that
    // GetTotalNarrowerCount answers from.
    total_tree_ = tree;
    total_narrowers_ = count;
}

unsigned core_Term::GetTotalNarrowerCount(unsigned tree) {
    if (total_narrowers_ != kUnknown && (tree == total_tree_ || tree == kAllTrees))
        return total_narrowers_;
    total_tree_ = tree;
    // Prepare must stand before CountTree in this condition, since it is what checks that
    // term_detail_ is not null.
    if (tree != kAllTrees && Prepare() && term_detail_->CountTree(term_detail_) != 0) {
        core_Tree& full = GetFullTree(tree);
        const unsigned level = full.GetTerm().GetLevel();
        prString last = full.GetTerm().GetTreeNumber();
        unsigned count = 0;
        // The core answers the last entry again at the tree's end: a move
        // that fails or stays put ends the walk as well.
        for (;;) {
            core_TreeTerm& next = full.NextTerm();
            const prString& number = next.GetTreeNumber();
            // Entries below the term have a deeper level, so the first one at the same level or
            // higher ends its branch. Starting at level 2, the levels 3, 4, 3, 2 give a count of
            // 3.
            if (!full.LastMoveSucceeded() || number.IsEmpty() ||
                ut_stricmp(number.GetPtr(), last.GetPtr()) == 0 || next.GetLevel() <= level)
                break;
            ++count;
            last = number;
        }
        total_narrowers_ = count;
        return count;
    }
    // Without a particular tree to walk, this is the number of direct narrowers, not of the whole
    // branch.
    total_narrowers_ = CountNarrowers(tree);
    return total_narrowers_;
}

core_Tree& core_Term::GetFullTree(unsigned tree) {
    if (Prepare())
        PositionTree(tree);
    else
        tree_number_.DestroyBuffer();
    // The same object serves later calls, so asking for another tree also moves a tree reference
    // obtained before.
    if (!full_tree_) {
        full_tree_.reset(new core_Tree(GetDatabase(), tree_number_, term_));
    } else {
        full_tree_->SetTree(tree_number_);
    }
    return *full_tree_;
}

core_Subheadings& core_Term::GetSubheadings(int explodable, unsigned level) {
    // Built once per term text. Later calls change the options on the same object, which an
    // earlier caller may still be holding.
    if (!subheadings_)
        subheadings_.reset(new core_Subheadings(GetDatabase(), thesaurus_id_, term_, 1, 0));
    subheadings_->SetExplodable(explodable);
    subheadings_->SetLevel(level);
    return *subheadings_;
}

// ---- search options --------------------------------------------------------------------------

core_Term& core_Term::SetSearchNormalize(int normalize) {
    // Has an effect on exploded and subheading-qualified statements; the bare term text is written
    // as it stands.
    normalize_ = normalize;
    modified_ = 1;
    return *this;
}

core_Term& core_Term::SetSearchField(const prString& field) {
    search_field_ = field;
    modified_ = 1;
    return *this;
}

core_Term& core_Term::SetSearchTree(unsigned tree) {
    // The tree appears in the statement only when the term is exploded.
    search_tree_ = tree;
    modified_ = 1;
    return *this;
}

core_Term& core_Term::SetSearchSubheadings(const prString& text, unsigned level) {
    // The second test guards the array, which has two places even if the database has more levels.
    // With one level in the database, level 1 is ignored and the current statement stays valid.
    if (level < subheading_levels_ && level < 2) {
        subheading_[level] = text;
        modified_ = 1;
    }
    return *this;
}

core_Term& core_Term::SetExplode(int explode) {
    explode_ = explode;
    modified_ = 1;
    return *this;
}

// ---- the search ------------------------------------------------------------------------------

prString core_Term::Quoted(const prString& term) {
    prString out("\"");
    const char* text = term.GetPtr();
    for (unsigned i = 0; i < term.GetSize(); ++i) {
        // For example, the text 5" pipe becomes "5\" pipe", so the inner quote does not end the
        // term.
        if (text[i] == '"' || text[i] == '\\')
            out += "\\";
        out.Append(text + i, 1);
    }
    out += "\"";
    return out;
}

prString core_Term::GetSearchString(const prString& field) {
    // A field passed in is kept and also applies to later statements; an empty one leaves the
    // stored field in force.
    if (!field.IsEmpty())
        search_field_ = field;
    // Settles kUnknown before the test below, where it would count as "not 1" and turn a real
    // thesaurus term into plain text.
    IsThesaurusTerm();
    const prString& first = subheading_[0];
    const prString& second = subheading_[1];
    const bool subheadings = !first.IsEmpty() || !second.IsEmpty();
    prString statement;
    bool expression = true;  // a thesaurus expression, not the term text alone
    if (thesaurus_term_ != 1) {
        statement = term_;
        expression = false;
    } else if (explode_) {
        // Heart with tree 2 and the default first subheading gives Explode, then "Heart", then
        // tree: 2 / ALL.
        statement = "Explode ";
        if (normalize_) {
            statement += Normalized(term_, 0).c_str();
        } else {
            statement += " ";
            statement += Quoted(term_);
            statement += " ";
        }
        if (search_tree_ != kAllTrees) {
            statement += " tree: ";
            statement += static_cast<unsigned long>(search_tree_);
        }
        if (subheadings) {
            statement += " / ";
            // An empty first level is written as ALL so that a second subheading keeps its second
            // place.
            statement += first.IsEmpty() ? prString("ALL") : first;
            if (!second.IsEmpty()) {
                statement += " / ";
                statement += second;
            }
        }
    } else if (!subheadings) {
        statement = term_;
        expression = false;
    } else {
        // Heart with the first level at ALL gives "Heart"/ALL, and with the search field TI it
        // ends as ("Heart"/ALL) in TI.
        statement = normalize_ ? prString(Normalized(term_, 0).c_str()) : Quoted(term_);
        statement += "/";
        statement += first.IsEmpty() ? prString("ALL") : first;
        if (!second.IsEmpty()) {
            statement += " / ";
            statement += second;
        }
    }
    if (!search_field_.IsEmpty()) {
        // The find grammar limits a word, phrase or group to a field, not a
        // qualified or exploded term: such a term goes in parentheses.
        if (expression)
            statement = "(" + statement + ")";
        statement += " in ";
        statement += search_field_;
    }
    term_statement_ = statement;
    return statement;
}

unsigned long core_Term::CountRecords() {
    // The statement is built once per change of term or options; while the flag is down, the
    // search already set is counted. The empty field argument keeps search_field_.
    if (modified_) {
        modified_ = 0;
        core_Search::SetSearch(GetSearchString(prString()), prString());
    }
    return core_Search::CountRecords();
}

unsigned long core_Term::CountOccurances() {
    // Called to put the new statement in place; its count is dropped. Otherwise the base would
    // answer for the previous search.
    if (modified_)
        CountRecords();
    return core_Search::CountOccurances();
}

core_Record& core_Term::operator[](unsigned long i) {
    if (modified_)
        CountRecords();
    return core_Search::operator[](i);
}

// ---- narrower decorations --------------------------------------------------------------------

long core_Term::StripNarrowerDecoration(prString& text) {
    // Scans from the end. "Heart (+12)" has its digits at 8 and 9, the plus at 7 and the
    // parenthesis at 6; dropping the blank at 5 leaves "Heart" and returns 12. Apart from the "(+
    // )" case, a return of -1 leaves the text untouched, trailing blanks included.
    const char* s = text.GetPtr();
    unsigned end = text.GetSize();
    while (end > 0 && IsBlank(s[end - 1]))
        --end;
    if (end <= 5)
        return -1;
    // Needs a test of its own because the character before the closing parenthesis is a blank,
    // which the digit test below would reject.
    if (end >= 4 && std::memcmp(s + end - 4, "(+ )", 4) == 0) {
        unsigned cut = end - 4;
        while (cut > 0 && IsBlank(s[cut - 1]))
            --cut;
        text = prString(s, static_cast<int>(cut));
        return -1;
    }
    if (s[end - 1] != ')' || !CharIsDigit(static_cast<unsigned char>(s[end - 2])))
        return -1;
    unsigned digits = end - 1;
    while (digits > 0 && CharIsDigit(static_cast<unsigned char>(s[digits - 1])))
        --digits;
    // Blanks between the plus and the number are accepted, as in "(+ 12)".
    unsigned p = digits;
    while (p > 0 && IsBlank(s[p - 1]))
        --p;
    // A number in parentheses without the plus belongs to the term: "Factor (12)" stays whole.
    // Testing p < 2 first keeps both index reads inside the text.
    if (p < 2 || s[p - 1] != '+' || s[p - 2] != '(')
        return -1;
    long number = 0;
    for (unsigned i = digits; i < end - 1; ++i) {
        number = number * 10 + (s[i] - '0');
        if (number > 0x7FFFFFFFl)
            return -1;
    }
    unsigned cut = p - 2;
    while (cut > 0 && IsBlank(s[cut - 1]))
        --cut;
    text = prString(s, static_cast<int>(cut));
    return number;
}
