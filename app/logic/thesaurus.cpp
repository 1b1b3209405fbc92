/*
 * Lets the term screens walk a thesaurus through the core's objects: a typed text positions the
 * permuted word list, an entry under the word becomes a term, and the term reads its trees,
 * broader, narrower and related terms, descriptive fields and subheadings. The wrappers hold plain
 * pointers to one ThesaurusObject_t, so its term detail, tree and subheading table each have a
 * single position that every wrapper moves. Counting or selecting therefore comes before reading
 * by index, and work on one term should be finished before another is looked up. Text coming back
 * from the core is cut to fixed sizes.
 */
#include "app/logic/thesaurus.h"

#include <algorithm>
#include <cstring>

#include "app/logic/termtexts.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/collate.h"
#include "core/runtime/pipe.h"

namespace {

// The pseudo codes by index - 0xFFFC.
const char* const kPseudoCodes[] = {"*AA", "*NA", "*AT", "*NT"};

std::string Bounded(const char* text, size_t size) {
    return ThesBounded(text, size);
}

}  // namespace

// The size is that of a buffer with its terminator, so at most size - 1 characters are kept: a
// size of 5 turns "THES1" into "THES". strnlen stops at that bound, so a record field filled to
// its end without a terminator is not read past.
std::string ThesBounded(const char* text, size_t size) {
    if (!text || size == 0)
        return std::string();
    return std::string(text, strnlen(text, size - 1));
}

// Reads up to limit bytes in chunks, with the length gathered so far as the next offset: a limit
// of 1000 asks for 512 bytes, then 488. A pipe that ends early gives the shorter text.
std::string ThesPipeText(PipeObject_t* pipe, u32 limit) {
    std::string text;
    if (!pipe || !pipe->Read)
        return text;
    char chunk[512];
    while (text.size() < limit) {
        const u32 want = std::min<u32>(sizeof chunk, limit - static_cast<u32>(text.size()));
        const u32 got = pipe->Read(pipe, static_cast<i32>(text.size()), chunk, want);
        // A count above what was asked for cannot be a valid length; stopping here keeps append
        // from reading beyond chunk.
        if (got == 0 || got > want)
            break;
        text.append(chunk, got);
    }
    return text;
}

// ---- uiThesaurusTerm ---------------------------------------------------------------

uiThesaurusTerm::uiThesaurusTerm(ThesaurusObject_t* thesaurus, const char* name,
                                 const char* secondName)
    : thesaurus_(thesaurus),
      name_(Bounded(name, kThesNameSize)),
      secondName_(Bounded(secondName, kThesNameSize)) {}

// Copies only the thesaurus and the names. The look-up state, the selected tree and the owned tree
// entry are left out, so the copy does not share the entry that TreeEntryAt handed out.
uiThesaurusTerm::uiThesaurusTerm(const uiThesaurusTerm& other)
    : thesaurus_(other.thesaurus_), name_(other.name_), secondName_(other.secondName_) {}

uiThesaurusTerm::~uiThesaurusTerm() = default;

// Returns 1 when the second name is shown, which is the cross reference for list entries and the
// heading for terms from LookupTerm, and 0 when the term's own name is.
int uiThesaurusTerm::DisplayName(std::string& out) const {
    out = secondName_.empty() ? name_ : secondName_;
    return secondName_.empty() ? 0 : 1;
}

// The term detail, positioned on this term the first time it is asked for.
TermDetailObject_t* uiThesaurusTerm::Detail() {
    TermDetailObject_t* td = thesaurus_ ? thesaurus_->termDetail : nullptr;
    // The look-up happens once per object, though the detail is shared: after another term's
    // look-up this one does not position it again. Calls for two terms must not be interleaved.
    if (td && !lookedUp_) {
        td->Lookup(td, nullptr, name_.c_str(), nullptr);
        lookedUp_ = true;
    }
    return td;
}

unsigned uiThesaurusTerm::CountTrees() {
    TermDetailObject_t* td = Detail();
    treeCount = td ? td->CountTree(td) : 0;
    return treeCount;
}

// Keeps the tree number and caption of the last selected position, so asking again for the same
// position costs no core call. Both buffers start empty, so a SetTree that writes nothing leaves
// empty texts.
void uiThesaurusTerm::SelectTree(unsigned position) {
    TermDetailObject_t* td = Detail();
    if (!td || position == selectedTree_)
        return;
    char number[TD_TEXT_SIZE] = "";
    char caption[TD_TEXT_SIZE] = "";
    td->SetTree(td, position, number, caption);
    treeNumber_ = Bounded(number, kThesTreeNumberSize);
    treeCaption_ = Bounded(caption, kThesCaptionSize);
    selectedTree_ = position;
}

std::string uiThesaurusTerm::TreeCaption(unsigned position) {
    SelectTree(position);
    return treeCaption_;
}

// Selects the tree first because the broader terms are counted within it. GetBroader takes no
// position and reads from the tree selected last, so call it after this with no other selection
// between. CountNarrowers and GetNarrower work the same way.
unsigned uiThesaurusTerm::CountBroaders(std::string* caption, unsigned position) {
    SelectTree(position);
    TermDetailObject_t* td = Detail();
    char label[TD_TEXT_SIZE] = "";
    broaderCount = td ? td->CountBroaders(td, label) : 0;
    if (caption)
        *caption = Bounded(label, kThesCaptionSize);
    return broaderCount;
}

std::string uiThesaurusTerm::GetBroader(unsigned i) {
    TermDetailObject_t* td = Detail();
    char out[TD_TEXT_SIZE] = "";
    if (td)
        td->GetBroaders(td, i, out);
    return Bounded(out, kThesNameSize);
}

unsigned uiThesaurusTerm::CountNarrowers(std::string* caption, unsigned position) {
    SelectTree(position);
    TermDetailObject_t* td = Detail();
    char label[TD_TEXT_SIZE] = "";
    narrowerCount = td ? td->CountNarrowers(td, label) : 0;
    if (caption)
        *caption = Bounded(label, kThesCaptionSize);
    return narrowerCount;
}

std::string uiThesaurusTerm::GetNarrower(unsigned i) {
    TermDetailObject_t* td = Detail();
    char out[TD_TEXT_SIZE] = "";
    if (td)
        td->GetNarrowers(td, i, out);
    return Bounded(out, kThesNameSize);
}

// Takes no tree position, unlike the broader and narrower counts, and leaves the selected tree as
// it is.
unsigned uiThesaurusTerm::CountRelateds(std::string* caption) {
    TermDetailObject_t* td = Detail();
    char label[TD_TEXT_SIZE] = "";
    relatedCount = td ? td->CountRelateds(td, label) : 0;
    if (caption)
        *caption = Bounded(label, kThesCaptionSize);
    return relatedCount;
}

std::string uiThesaurusTerm::GetRelated(unsigned i) {
    TermDetailObject_t* td = Detail();
    char out[TD_TEXT_SIZE] = "";
    if (td)
        td->GetRelateds(td, i, out);
    return Bounded(out, kThesNameSize);
}

unsigned uiThesaurusTerm::CountDescriptive() {
    TermDetailObject_t* td = Detail();
    descriptiveCount = td ? td->CountDescriptiveField(td) : 0;
    return descriptiveCount;
}

// Chooses the field and returns its label. DescriptivePipe takes no field number, so the choice
// has to be made here before the text is read.
std::string uiThesaurusTerm::SetDescriptive(unsigned i) {
    TermDetailObject_t* td = Detail();
    char label[TD_TEXT_SIZE] = "";
    if (td)
        td->SetDescriptiveField(td, i, label);
    return Bounded(label, kThesCaptionSize);
}

PipeObject_t* uiThesaurusTerm::DescriptivePipe() {
    TermDetailObject_t* td = Detail();
    return td ? td->textPipe : nullptr;
}

// The entry belongs to this term and lives until the next call, which destroys it even when that
// call then returns null. Callers must not keep or delete the pointer.
uiTreeEntry* uiThesaurusTerm::TreeEntryAt(unsigned position) {
    treeEntry_.reset();
    TreeObject_t* tree = thesaurus_ ? thesaurus_->tree : nullptr;
    if (!tree || !Detail())
        return nullptr;
    SelectTree(position);
    TreeEntry_t record{};
    const int found = tree->Lookup(tree, nullptr, treeNumber_.c_str(), &record);
    // The key is the collating form from the tree record, not treeNumber_, because OwnIndex
    // compares it with the same field of the rows. The entry is built even after a failed look-up,
    // but handed out only when the record was found and the term has a tree number.
    treeEntry_ = std::make_unique<uiTreeEntry>(
        tree, Bounded(record.collating, kThesTreeNumberSize).c_str(), name_.c_str());
    return found == 1 && !treeNumber_.empty() ? treeEntry_.get() : nullptr;
}

// Detail() runs first so that the detail stands on this term when the list's constructor counts
// its subheadings. The list goes on reading from that detail and must be used while it still
// stands there.
std::unique_ptr<uiSubheadingList> uiThesaurusTerm::MakeSubheadingList(int kind) {
    TermDetailObject_t* td = Detail();
    return std::make_unique<uiSubheadingList>(td, thesaurus_ ? thesaurus_->subheadings : nullptr,
                                              kind);
}

// ---- uiSubheadingList ----------------------------------------------------------------

uiSubheadingList::uiSubheadingList(TermDetailObject_t* detail, SubheadingObject_t* table, int kind)
    : detail_(detail), table_(table), kind_(kind) {
    // Kind 1 lists the explodable subheadings, any other kind the allowable ones. The count is
    // taken once, here, while GetEntry asks the detail anew at each call.
    if (detail_)
        count_ = kind_ == 1 ? detail_->CountExplodableSubheading(detail_)
                            : detail_->CountAllowableSubheading(detail_);
}

uiSubheadingList::Entry uiSubheadingList::GetEntry(unsigned index) const {
    Entry e;
    if (index < kPseudoAllFlagged) {
        char code[TD_CODE_SIZE + 1] = "";
        if (detail_) {
            if (kind_ == 1)
                detail_->GetExplodableSubheading(detail_, index, code);
            else
                detail_->GetAllowableSubheading(detail_, index, code);
        }
        e.code = Bounded(code, TD_CODE_SIZE);
    } else {
        // The mask keeps the index within the four codes: 0xFFFE gives 2, "*AT", and a value
        // beyond the range wraps round instead of reading past the table.
        e.code = kPseudoCodes[(index - kPseudoAllFlagged) & 3];
    }
    SubheadResult_t r{};
    // A code the table does not know still comes back in the entry, with text and flags left at
    // their defaults.
    if (table_ && !e.code.empty() && table_->Lookup(table_, nullptr, e.code.c_str(), &r)) {
        e.text = Bounded(r.name, kThesSubheadingTextSize);
        e.flags = r.flags;
    }
    return e;
}

// Zero means either no flags or no such code; callers cannot tell the two apart.
unsigned uiSubheadingList::FlagsOf(const std::string& code) const {
    SubheadResult_t r{};
    if (!table_ || code.empty() || !table_->Lookup(table_, nullptr, code.c_str(), &r))
        return 0;
    return r.flags;
}

// Positions the table on "*AA" and walks on from there, so "*AA" itself is not counted, and "*NA"
// is skipped by name. The walk covers the table, not this term's list, and leaves the table's
// position moved. strncmp is bounded because a code may fill its field without a terminator.
unsigned uiSubheadingList::CountFlagged() const {
    SubheadResult_t r{};
    if (!table_ || !table_->Lookup(table_, nullptr, "*AA", &r))
        return 0;
    unsigned n = 0;
    while (table_->Next(table_, &r))
        if ((r.flags & kSubheadingFlagged) && std::strncmp(r.code, "*NA", sizeof r.code) != 0)
            ++n;
    return n;
}

unsigned uiSubheadingList::CountPlain() const {
    const unsigned flagged = CountFlagged();
    // The flagged count comes from the whole table and can exceed this list's count; with 3 listed
    // and 5 flagged the unsigned difference would wrap, so the result is 0.
    return count_ > flagged ? count_ - flagged : 0;
}

// Finds the entry numbered n, from 0, among those whose flag matches, going through the term's own
// subheadings first and the pseudo codes after them. With two flagged subheadings in the list, n =
// 2 gives the first flagged pseudo code. When n is too large, the last entry visited is returned,
// whatever its flag.
uiSubheadingList::Entry uiSubheadingList::Nth(unsigned n, bool flagged) const {
    Entry last;
    unsigned seen = 0;
    auto visit = [&](unsigned index) {
        last = GetEntry(index);
        if (((last.flags & kSubheadingFlagged) != 0) != flagged)
            return false;
        return seen++ == n;
    };
    for (unsigned i = 0; i < count_; ++i)
        if (visit(i))
            return last;
    for (unsigned i = kPseudoAllFlagged; i <= kPseudoNonePlain; ++i)
        if (visit(i))
            return last;
    return last;
}

// ---- uiTreeEntry -----------------------------------------------------------------------

uiTreeEntry::uiTreeEntry(TreeObject_t* tree, const char* key, const char* term)
    : tree_(tree), key_(Bounded(key, kThesTreeNumberSize)), term_(Bounded(term, kThesNameSize)) {}

unsigned uiTreeEntry::Count() const {
    ScrollerObject_t* s = tree_ ? tree_->scroller : nullptr;
    return s ? s->Count(s) : 0;
}

// Reads the row the tree stands on. On failure term and level keep the caller's values, so the
// result must be checked first.
bool uiTreeEntry::Read(std::string& term, int& level) {
    TreeEntry_t record{};
    if (!tree_ || tree_->Curr(tree_, &record) == 0)
        return false;
    term = Bounded(record.term, kThesNameSize);
    level = record.level;
    return true;
}

bool uiTreeEntry::At(unsigned index, std::string& term, int& level) {
    ScrollerObject_t* s = tree_ ? tree_->scroller : nullptr;
    if (!s || index >= s->Count(s))
        return false;
    // Moving the scroller moves the tree's current row, which Read then fetches; the index is
    // checked above because Skipto returns nothing that is tested here.
    s->Skipto(s, index);
    return Read(term, level);
}

bool uiTreeEntry::Next(std::string& term, int& level) {
    TreeEntry_t record{};
    return tree_ && tree_->Next(tree_, &record) == 1 && Read(term, level);
}

bool uiTreeEntry::Prev(std::string& term, int& level) {
    TreeEntry_t record{};
    return tree_ && tree_->Prev(tree_, &record) == 1 && Read(term, level);
}

bool uiTreeEntry::Current(std::string& term, int& level) {
    return Read(term, level);
}

// Searches row by row for this entry's collating key; the term's name would not do, since one term
// can stand at several places in the tree. The search moves the current row: it ends on the row
// found, or on the last one when the result is -1.
int uiTreeEntry::OwnIndex() {
    ScrollerObject_t* s = tree_ ? tree_->scroller : nullptr;
    if (!s)
        return -1;
    const unsigned n = s->Count(s);
    for (unsigned i = 0; i < n; ++i) {
        s->Skipto(s, i);
        TreeEntry_t record{};
        if (tree_->Curr(tree_, &record) != 0 &&
            Bounded(record.collating, kThesTreeNumberSize) == key_)
            return static_cast<int>(i);
    }
    return -1;
}

// ---- uiThesaurus -----------------------------------------------------------------------

uiThesaurus::uiThesaurus(ThesaurusObject_t* thesaurus, const char* memberName, const char* label)
    : thesaurus_(thesaurus), memberName_(memberName ? memberName : ""), label_(Bounded(label, 5)) {}

uiThesaurus::~uiThesaurus() = default;

// The thesaurus is activated before its parts, and DeActivate releases it after them. Parts that a
// thesaurus lacks are null and are passed over in both.
void uiThesaurus::Activate() {
    if (!thesaurus_)
        return;
    thesaurus_->Activate(thesaurus_);
    if (thesaurus_->permuted)
        thesaurus_->permuted->Activate(thesaurus_->permuted);
    if (thesaurus_->termDetail)
        thesaurus_->termDetail->Activate(thesaurus_->termDetail);
    if (thesaurus_->tree)
        thesaurus_->tree->Activate(thesaurus_->tree);
    if (thesaurus_->subheadings)
        thesaurus_->subheadings->Activate(thesaurus_->subheadings);
}

void uiThesaurus::DeActivate() {
    if (!thesaurus_)
        return;
    if (thesaurus_->permuted)
        thesaurus_->permuted->DeActivate(thesaurus_->permuted);
    if (thesaurus_->termDetail)
        thesaurus_->termDetail->DeActivate(thesaurus_->termDetail);
    if (thesaurus_->tree)
        thesaurus_->tree->DeActivate(thesaurus_->tree);
    if (thesaurus_->subheadings)
        thesaurus_->subheadings->DeActivate(thesaurus_->subheadings);
    thesaurus_->DeActivate(thesaurus_);
}

// Reads the current word and refreshes wordEntryCount_ with it. Every move through the list ends
// here, so that the count belongs to the word shown; without a word it is 0.
std::string uiThesaurus::PermutedStatus() {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    u32 count = 0;
    const char* word = pm ? pm->GetWord(pm, &count) : nullptr;
    wordEntryCount_ = word ? count : 0;
    return Bounded(word, kThesNameSize);
}

std::string uiThesaurus::WordDisplayText() {
    return PermutedStatus();
}

std::string uiThesaurus::PositionPermuted(const char* text) {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    if (!pm)
        return std::string();
    pm->Lookup(pm, text ? text : "");
    std::string word = PermutedStatus();
    // No word after the look-up means the text sorts past the end, as "zzz" does, so the list goes
    // to its last word. The result is then empty only when there is no word to show.
    if (word.empty()) {
        pm->Last(pm);
        word = PermutedStatus();
    }
    return word;
}

// Gives the place of text among the entries of the current word, so the list must already stand on
// that word: under LUNG, "lung tum" gives 2. It is 0 also when there is no permuted list.
int uiThesaurus::LocateInWord(const char* text) {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    return pm ? pm->Locate(pm, text ? text : "") : 0;
}

std::string uiThesaurus::NextWord() {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    if (pm)
        pm->Next(pm);
    return PermutedStatus();
}

std::string uiThesaurus::PrevWord() {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    if (pm)
        pm->Prev(pm);
    return PermutedStatus();
}

ScrollerObject_t* uiThesaurus::PermutedScroller() const {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    return pm ? pm->scroller : nullptr;
}

uiThesaurusTerm* uiThesaurus::MakeEntryTerm(int index) {
    PermutedObject_t* pm = thesaurus_ ? thesaurus_->permuted : nullptr;
    if (!pm)
        return nullptr;
    PermutedEntry_t entry{};
    // An answer other than the index asked for means there is no such entry. The earlier current
    // term then stays alive; only a successful call replaces it and makes the pointer returned
    // before invalid.
    if (pm->GetEntry(pm, index, &entry) != index || entry.term[0] == 0)
        return nullptr;
    currentTerm_ =
        std::make_unique<uiThesaurusTerm>(thesaurus_, Bounded(entry.term, kThesNameSize).c_str(),
                                          Bounded(entry.crossReference, kThesNameSize).c_str());
    return currentTerm_.get();
}

// Only a result of 1 counts as found. The term keeps the text as given for its name and the
// heading as second name, so DisplayName shows the heading. The caller owns the term, but the
// look-up has moved the shared detail away from any term in use.
std::unique_ptr<uiThesaurusTerm> uiThesaurus::LookupTerm(const char* text) {
    TermDetailObject_t* td = thesaurus_ ? thesaurus_->termDetail : nullptr;
    if (!td || !text || !text[0])
        return nullptr;
    char heading[TD_TEXT_SIZE] = "";
    if (td->Lookup(td, nullptr, text, heading) != 1)
        return nullptr;
    return std::make_unique<uiThesaurusTerm>(thesaurus_, text,
                                             Bounded(heading, kThesNameSize).c_str());
}

namespace {

// Each accented character of text in the database's code page folded to the
// letter its collation value is ("é" to "E"), as the thesaurus's keys hold
// them: the permuted list finds the word by collation, but places the text
// among the word's entries by their key forms, where "é" is not "E".
std::string FoldedAsKeys(std::string text) {
    const u8* order = CmpOrderGetPtr();
    for (char& c : text) {
        const u8 symbol = order[static_cast<u8>(c)];
        // Plain ASCII stays as typed, and so do high bytes that collate as something other than a
        // letter. The test against KEY_SYMBOLS comes first because symbol indexes KEY_ALPHABET.
        // With ü collating as U, "lüng" becomes "lUng".
        if (static_cast<u8>(c) >= 0x80 && symbol < KEY_SYMBOLS && CharIsAlpha(KEY_ALPHABET[symbol]))
            c = KEY_ALPHABET[symbol];
    }
    return text;
}

}  // namespace

// Returns the word found and sets start to the entry under it. The list is positioned by the first
// word alone, then the whole text picks the entry: "lung tum" finds LUNG by "lung" and entry 2 by
// the full text.
std::string uiThesaurus::PositionTyped(std::string typed, int& start) {
    start = 0;
    if (mmHandle transformed = ClientTransformString(typedConfig_, typed.c_str())) {
        // The text is copied out of the locked handle before mmFree releases it. Without a handle
        // the typed text is used as it stands, unfolded.
        typed = FoldedAsKeys(static_cast<const char*>(mmLock(transformed)));
        mmFree(transformed);
    }
    // Cut after the transformation, so the limit holds for the bytes that are really looked for.
    if (typed.size() > kTypedTermChars)
        typed.resize(kTypedTermChars);
    std::string first;
    // Also trims typed and turns hyphens and slashes into blanks, which LocateInWord relies on
    // below. For a single word first stays empty, and the whole text is looked up instead.
    FirstWord(typed, first);
    const std::string word = PositionPermuted((first.empty() ? typed : first).c_str());
    if (!word.empty())
        start = LocateInWord(typed.c_str());
    return word;
}
