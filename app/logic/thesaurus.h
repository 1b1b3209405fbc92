// The program's window onto a database's thesaurus: the permuted list
// (every term under each of its words), one looked-up term with its
// relations, tree positions and descriptive fields, a term's subheadings
// with their table texts and flags, and one position of a term in the term
// tree. Nothing here draws: the term screen, the subheading dialogs and the
// selected-terms search read through these classes.
//
// Every text handed out comes from thesaurus files or a server: it is copied
// into fixed, terminated fields (names 119 characters, tree numbers 79,
// captions 80, subheading texts 99); a longer text is cut.
//
// The term detail and the tree are shared by every term of one thesaurus: a
// term positions the term detail on itself once (the first time it is
// asked), so two terms' detail operations must not be interleaved without
// a new look-up (ForgetLookUp).
#pragma once

#include <memory>
#include <string>

#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"

// Field sizes of the texts the classes keep (terminator included).
constexpr size_t kThesNameSize = 120;
constexpr size_t kThesTreeNumberSize = 80;
constexpr size_t kThesCaptionSize = 81;
constexpr size_t kThesSubheadingTextSize = 100;
constexpr size_t kThesCodeSize = 8;

// Subheading flag of the second (age) group; the pseudo subheadings of a
// term's list follow its own subheadings at these indexes.
constexpr unsigned kSubheadingFlagged = 0x10;
constexpr unsigned kPseudoAllFlagged = 0xFFFC;   // "*AA"
constexpr unsigned kPseudoNoneFlagged = 0xFFFD;  // "*NA"
constexpr unsigned kPseudoAllPlain = 0xFFFE;     // "*AT"
constexpr unsigned kPseudoNonePlain = 0xFFFF;    // "*NT"
constexpr unsigned kNoTreePosition = 0xFFFF;

// The text cut to size - 1 characters (a field of that size).
std::string ThesBounded(const char* text, size_t size);

// The most of one descriptive field's or note's text that is shown.
constexpr u32 kMostFieldText = 32768;
// A thesaurus pipe's text from its start, at most limit bytes ("" without
// a pipe).
std::string ThesPipeText(PipeObject_t* pipe, u32 limit);

class uiTreeEntry;
class uiSubheadingList;

// One thesaurus term: its name, a second name (the heading it refers to, or
// the preferred term of an entry term; may be empty), cached counts and the
// selected tree position.
class uiThesaurusTerm {
  public:
    uiThesaurusTerm(ThesaurusObject_t* thesaurus, const char* name, const char* secondName);
    // A fresh term with the same thesaurus and names (nothing looked up).
    uiThesaurusTerm(const uiThesaurusTerm& other);
    uiThesaurusTerm& operator=(const uiThesaurusTerm&) = delete;
    ~uiThesaurusTerm();

    const std::string& Name() const { return name_; }
    const std::string& SecondName() const { return secondName_; }
    // The second name when there is one (answers 1), else the name (0).
    int DisplayName(std::string& out) const;
    // The next detail operation positions the term detail again.
    void ForgetLookUp() { lookedUp_ = false; }

    unsigned CountTrees();
    // The caption of tree position i ("" when the term detail has none).
    std::string TreeCaption(unsigned position);
    const std::string& TreeNumber() const { return treeNumber_; }
    unsigned SelectedTree() const { return selectedTree_; }
    // Broader / narrower terms of tree position i; caption (may be null)
    // receives the caption of the part the term detail writes.
    unsigned CountBroaders(std::string* caption, unsigned position);
    std::string GetBroader(unsigned i);
    unsigned CountNarrowers(std::string* caption, unsigned position);
    std::string GetNarrower(unsigned i);
    unsigned CountRelateds(std::string* caption);
    std::string GetRelated(unsigned i);
    unsigned CountDescriptive();
    // Points the term detail's text pipe at descriptive field i; answers
    // its label.
    std::string SetDescriptive(unsigned i);
    // The text pipe of the descriptive field last set (null without one).
    PipeObject_t* DescriptivePipe();

    // The term's place at tree position i, or null when the tree does not
    // hold its number (the entry is owned by the term).
    uiTreeEntry* TreeEntryAt(unsigned position);
    // The term's explodable (kind 1) or allowable subheadings; the caller
    // owns the list.
    std::unique_ptr<uiSubheadingList> MakeSubheadingList(int kind);

    unsigned treeCount = 0, broaderCount = 0, narrowerCount = 0, relatedCount = 0,
             descriptiveCount = 0;

  private:
    TermDetailObject_t* Detail();
    void SelectTree(unsigned position);

    ThesaurusObject_t* thesaurus_;
    std::string name_;
    std::string secondName_;
    std::string treeNumber_;
    std::string treeCaption_;
    unsigned selectedTree_ = kNoTreePosition;
    bool lookedUp_ = false;
    std::unique_ptr<uiTreeEntry> treeEntry_;
};

// A term's subheadings of one kind (1 explodable, else allowable) followed
// by the four pseudo subheadings, read with their table texts and flags.
class uiSubheadingList {
  public:
    uiSubheadingList(TermDetailObject_t* detail, SubheadingObject_t* table, int kind);

    struct Entry {
        std::string code;  // "DT", or "*AT", "*NT", "*AA", "*NA"
        std::string text;  // the table's text ("" when the table lacks the code)
        unsigned flags = 0;
    };

    unsigned Count() const { return count_; }
    // Entry index (below 0xFFFC: the term's own, else a pseudo subheading).
    Entry GetEntry(unsigned index) const;
    // The table's flags of the code (0 when it is not in the table).
    unsigned FlagsOf(const std::string& code) const;
    // Flagged table entries (after "*AA", not "*NA"); 0 without "*AA".
    unsigned CountFlagged() const;
    unsigned CountPlain() const;
    // The n-th (from 0) entry without / with the flag in list order; the
    // last entry read when there are not that many.
    Entry NthPlain(unsigned n) const { return Nth(n, false); }
    Entry NthFlagged(unsigned n) const { return Nth(n, true); }
    // The note pipe of the table (of the subheading last delivered).
    PipeObject_t* NotePipe() const { return table_ ? table_->notePipe : nullptr; }

  private:
    Entry Nth(unsigned n, bool flagged) const;

    TermDetailObject_t* detail_;
    SubheadingObject_t* table_;
    int kind_;
    unsigned count_ = 0;
};

// One position of a term in the term tree, from which the tree around it is
// walked.
class uiTreeEntry {
  public:
    uiTreeEntry(TreeObject_t* tree, const char* key, const char* term);

    // The entries of the tree (its scroller's count).
    unsigned Count() const;
    // Entry index: its term and level (the dots of its tree number).
    bool At(unsigned index, std::string& term, int& level);
    bool Next(std::string& term, int& level);
    bool Prev(std::string& term, int& level);
    bool Current(std::string& term, int& level);
    // The index of the term's own place in the tree, or -1.
    int OwnIndex();
    const std::string& Term() const { return term_; }
    const std::string& Key() const { return key_; }

  private:
    bool Read(std::string& term, int& level);

    TreeObject_t* tree_;
    std::string key_;
    std::string term_;
};

// One database's thesaurus (the handle is the database's; not owned).
class uiThesaurus {
  public:
    uiThesaurus(ThesaurusObject_t* thesaurus, const char* memberName, const char* label);
    uiThesaurus(const uiThesaurus&) = delete;
    uiThesaurus& operator=(const uiThesaurus&) = delete;
    ~uiThesaurus();

    ThesaurusObject_t* Handle() const { return thesaurus_; }
    const std::string& MemberName() const { return memberName_; }
    // The thesaurus label (the member's "D20"); may be empty.
    const std::string& Label() const { return label_; }

    // The thesaurus and its parts; callers bracket detail and tree use.
    void Activate();
    void DeActivate();

    // Positions the permuted list on the word of the text (the last word
    // when the text lies past it); answers the word's key, "" when the list
    // has no words.
    std::string PositionPermuted(const char* text);
    // The first entry under the current word not below the text.
    int LocateInWord(const char* text);
    // The key of the positioned word ("" when none); refreshes the count.
    std::string PermutedStatus();
    std::string WordDisplayText();
    unsigned WordEntryCount() const { return wordEntryCount_; }
    std::string NextWord();
    std::string PrevWord();
    // The permuted list's scroller (null without one).
    ScrollerObject_t* PermutedScroller() const;

    // Entry index of the current word as a term (owned by the thesaurus,
    // replaced at each call); null when the index is not one of the word's.
    uiThesaurusTerm* MakeEntryTerm(int index);
    // The term of the text, with its heading as second name; null when the
    // thesaurus does not know it. The caller owns it.
    std::unique_ptr<uiThesaurusTerm> LookupTerm(const char* text);

    // The configuration of the thesaurus's database, whose client character
    // transformation turns text typed in Windows into the database's code
    // page; without it typed text is looked for as it stands.
    void SetTypedTextConfig(ConfigObject_t* config) { typedConfig_ = config; }

    // Positions the permuted list for a typed text (in the database's code
    // page, folded as its words were): its first
    // kTypedTermChars characters, looked for by its first word (or the whole
    // text of one word). Answers the word's key ("" when the list has no
    // words) and in start the first entry under the word not below the text.
    static constexpr size_t kTypedTermChars = 95;
    std::string PositionTyped(std::string typed, int& start);

  private:
    ThesaurusObject_t* thesaurus_;
    std::string memberName_;
    std::string label_;
    unsigned wordEntryCount_ = 0;
    std::unique_ptr<uiThesaurusTerm> currentTerm_;
    ConfigObject_t* typedConfig_ = nullptr;
};
