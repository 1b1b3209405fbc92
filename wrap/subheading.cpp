/*
 * Keeps a database's thesaurus and term detail active and reads the subheadings offered with a
 * term. The term detail is shared, so CountSubheadings and GetSubheading synchronize it on their
 * own term before they use it. Entries come either from a walk of the subheading list or from a
 * code the term detail gives, which is then looked up in that list. The result goes into one
 * reused core_Subheading, which calls back to its owner to reposition the list before its
 * description is read.
 */
#include "wrap/subheading.h"

#include <cstring>
#include <vector>

#include "core/runtime/collate.h"
#include "wrap/thesauruspart.h"

// ---- the term context ------------------------------------------------------------------------

core_TermContext::core_TermContext(core_Database* database) : core_Context(database) {
    // A virtual call made during construction or destruction cannot reach a derived override, and
    // the qualified name makes that plain here and in the destructor.
    core_TermContext::pActivate();
}

core_TermContext::~core_TermContext() {
    core_TermContext::pDeActivate();
}

// Only the activation that finds the count at 0 activates the thesaurus and term detail; later
// ones just raise the count. Without a thesaurus the count still rises, both pointers stay null
// and Synchronize answers 0.
int core_TermContext::pActivate() {
    const int was = core_Context::pActivate();
    ThesaurusObject_t* thesaurus = core_ThesaurusOf(database_);
    if (!thesaurus)
        return was;
    if (was == 0) {
        thesaurus_ = thesaurus;
        thesaurus_->Activate(thesaurus_);
    }
    term_detail_ = thesaurus_ ? thesaurus_->termDetail : nullptr;
    if (was == 0 && term_detail_)
        term_detail_->Activate(term_detail_);
    return was;
}

int core_TermContext::pDeActivate() {
    const int left = core_Context::pDeActivate();
    if (left == 0 && thesaurus_) {
        // Undoes pActivate in reverse: the term detail was taken from the thesaurus, so it is
        // deactivated first.
        if (term_detail_)
            term_detail_->DeActivate(term_detail_);
        thesaurus_->DeActivate(thesaurus_);
        term_detail_ = nullptr;
        thesaurus_ = nullptr;
    }
    return left;
}

int core_TermContext::Synchronize(const prString& term, const void* owner, bool* moved) {
    // Must be worked out before the last owner and term are overwritten. If one owner asks for the
    // same term twice in a row, the second call gets false; if another owner asks in between, it
    // gets true. A call without an owner stores null, so the next named owner gets true as well.
    if (moved)
        *moved = !owner || owner != last_owner_ || last_term_.GetSize() != term.GetSize() ||
                 last_term_ != term;
    last_owner_ = owner;
    last_term_ = term;
    if (!term_detail_)
        return 0;
    // The key form is at most two bytes longer than the term; a buffer of
    // the term's own size never overflows, whatever its length.
    const char* text = term.GetPtr() ? term.GetPtr() : "";
    std::vector<char> normalized(std::strlen(text) + 2);
    TermNormalize(normalized.data(), text, 0);
    // Runs on every call, even when moved is false.
    last_lookup_ = term_detail_->Lookup(term_detail_, nullptr, normalized.data(), nullptr);
    return last_lookup_;
}

// ---- one subheading --------------------------------------------------------------------------

core_Subheading::core_Subheading(core_Database* database, const char* code, core_Subheadings* owner,
                                 const SubheadResult_t* entry)
    : owner_(owner) {
    core_Database* holder = database && code ? database->GetMember(code) : database;
    if (ThesaurusObject_t* thesaurus = core_ThesaurusOf(holder))
        list_ = thesaurus->subheadings;
    if (entry) {
        const u32 flags = entry->flags;
        // The whole flags value is compared, not single bits: 8 gives kFirstLevel, while 24 (8 and
        // 16 together) matches nothing and leaves kNone.
        if (flags == kAll || flags == kNoSubheading || flags == kFirstLevel ||
            flags == kSecondLevel)
            kind_ = static_cast<int>(flags);
        abbreviation_ = core_BoundedText(entry->code, sizeof entry->code);
        name_ = core_BoundedText(entry->name, sizeof entry->name);
    }
}

// The tests run in order of priority, so an entry flagged both SUBHEAD_ALL and SUBHEAD_TOPICAL
// becomes kAll. An entry without any of these flags, such as the zeroed one GetSubheading passes
// when it has no code for n, leaves kind_ from the previous fill.
void core_Subheading::SetSubheadingResult(core_Subheadings* owner, const SubheadResult_t& entry,
                                          unsigned index, int explodable, unsigned level) {
    if (entry.flags & SUBHEAD_ALL)
        kind_ = kAll;
    else if (entry.flags & SUBHEAD_NONE)
        kind_ = kNoSubheading;
    else if (entry.flags & SUBHEAD_AGE)
        kind_ = kSecondLevel;
    else if (entry.flags & SUBHEAD_TOPICAL)
        kind_ = kFirstLevel;
    abbreviation_ = core_BoundedText(entry.code, sizeof entry.code);
    name_ = core_BoundedText(entry.name, sizeof entry.name);
    owner_ = owner;
    if (owner)
        list_ = owner->GetList();
    index_ = index;
    explodable_ = explodable;
    level_ = level;
}

// The owner is a plain pointer, so a copy of a subheading can be read only while its
// core_Subheadings lives. The owner's term is not remembered here: after SetTerm, the same index
// is read against the new term.
unsigned core_Subheading::Get(void* buffer, unsigned length, unsigned long offset) {
    if (!owner_ || !list_)
        return 0;
    // This may refill the very object it is called on. The arguments go by value and the same ones
    // are stored again, so index, explodable and level do not change.
    owner_->GetSubheading(index_, explodable_, level_);
    SetPipe(list_->notePipe);
    return core_Pipe::Get(buffer, length, offset);
}

// ---- the subheadings of a term ---------------------------------------------------------------

core_Subheadings::core_Subheadings(core_Database* database, const prString& code,
                                   const prString& term, int explodable, unsigned level)
    : term_(term),
      explodable_(explodable),
      level_(level),
      current_(database, nullptr, nullptr, nullptr),
      code_(code) {
    database_ = database && !code.IsEmpty() ? database->GetMember(code.GetPtr()) : database;
    context_ = core_ContextOf<core_TermContext>(database_);
    if (context_)
        term_detail_ = context_->GetTermDetail();
    if (ThesaurusObject_t* thesaurus = core_ThesaurusOf(database_))
        list_ = thesaurus->subheadings;
    // The initializer list built current_ over the database passed in; this rebuilds it over the
    // member chosen by the code.
    current_ = core_Subheading(database_, nullptr, nullptr, nullptr);
    ActivateList();
}

// The copy makes its own activation of the list, matched by its own destructor. Its current_
// starts without an owner and so never reads through the source.
core_Subheadings::core_Subheadings(const core_Subheadings& source)
    : current_(source.database_, nullptr, nullptr, nullptr) {
    Copy(source);
    code_ = source.code_;
    ActivateList();
}

core_Subheadings& core_Subheadings::operator=(const core_Subheadings& source) {
    if (this != &source) {
        // Copy overwrites list_, so the old list has to be released while it is still known.
        DeActivateList();
        Copy(source);
        code_ = source.code_;
        current_ = core_Subheading(database_, nullptr, nullptr, nullptr);
        ActivateList();
    }
    return *this;
}

core_Subheadings::~core_Subheadings() {
    DeActivateList();
}

void core_Subheadings::Copy(const core_Subheadings& source) {
    database_ = source.database_;
    context_ = source.context_;
    term_detail_ = source.term_detail_;
    list_ = source.list_;
    explodable_ = source.explodable_;
    level_ = source.level_;
    term_ = source.term_;
}

void core_Subheadings::ActivateList() {
    if (list_)
        list_->Activate(list_);
}

void core_Subheadings::DeActivateList() {
    if (list_)
        list_->DeActivate(list_);
}

const char* core_Subheadings::LookupCode() const {
    return code_.IsEmpty() ? nullptr : code_.GetPtr();
}

// With flagged entries all, none, A and B, n = 3 passes A as number 2 and stops at B. With n = ~0
// nothing matches and the walk reaches the end, so the answer is 4, the first two included.
unsigned core_Subheadings::WalkList(u32 flag, unsigned n, SubheadResult_t* entry, bool* found) {
    *found = false;
    unsigned counted = 0;
    unsigned number = 2;
    for (int more = list_->Lookup(list_, LookupCode(), nullptr, entry); more;
         more = list_->Next(list_, entry)) {
        if (!(entry->flags & flag))
            continue;
        ++counted;
        if (n == ~0u)
            continue;
        if (n == 0 || n == 1) {
            if (entry->flags & (n == 0 ? SUBHEAD_ALL : SUBHEAD_NONE)) {
                *found = true;
                break;
            }
        } else if (!(entry->flags & (SUBHEAD_ALL | SUBHEAD_NONE)) && number++ == n) {
            *found = true;
            break;
        }
    }
    return counted;
}

unsigned core_Subheadings::CountSubheadings() {
    if (!context_ || !list_)
        return 0;
    context_->Synchronize(term_);
    if (level_ == 1) {
        SubheadResult_t entry{};
        bool found = false;
        return WalkList(SUBHEAD_AGE, ~0u, &entry, &found);
    }
    if (!term_detail_)
        return 2;
    // The 2 stands for numbers 0 and 1. A term with 5 allowable subheadings gives 7, and number 6
    // is the term detail's index 4.
    return 2 + (explodable_ ? term_detail_->CountExplodableSubheading(term_detail_)
                            : term_detail_->CountAllowableSubheading(term_detail_));
}

core_Subheading& core_Subheadings::GetSubheading(unsigned n, int explodable, unsigned level) {
    // Without a context or list the current subheading is answered as it stands, not cleared.
    if (!context_ || !list_)
        return current_;
    context_->Synchronize(term_);
    SubheadResult_t entry{};
    bool found = false;
    if (level == 1) {
        WalkList(SUBHEAD_AGE, n, &entry, &found);
    } else if (n >= 2) {
        if (term_detail_) {
            // The term detail fills its code lists when it counts them: a
            // read without a count since the last lookup finds nothing.
            char code[TD_CODE_SIZE + 1] = {};
            if (explodable) {
                if (n - 2 < term_detail_->CountExplodableSubheading(term_detail_))
                    term_detail_->GetExplodableSubheading(term_detail_, n - 2, code);
            } else if (n - 2 < term_detail_->CountAllowableSubheading(term_detail_)) {
                term_detail_->GetAllowableSubheading(term_detail_, n - 2, code);
            }
            // An n past the term's count leaves the code empty; the lookup is then skipped and the
            // entry stays zeroed.
            if (code[0])
                list_->Lookup(list_, LookupCode(), code, &entry);
        }
    } else {
        WalkList(SUBHEAD_TOPICAL, n, &entry, &found);
    }
    // Stores the arguments of this call, not the members, so a later Get repeats the same request
    // even after SetLevel or SetExplodable.
    current_.SetSubheadingResult(this, entry, n, explodable, level);
    return current_;
}
