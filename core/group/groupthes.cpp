// The group thesaurus. The members' thesauri are not merged term by term:
// the subheadings, term detail and tree each hand a question to one member's
// thesaurus (the member named by the database code given with it, or else
// the first member that knows the term), and that member's component answers
// the caller's following calls until the next question. The permuted list
// merges the members' permuted indexes (groupperm.cpp). IsTerm answers 0:
// exploded terms are the members' business.
#include "core/dbfiles/thesobj.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handle.h"

namespace {

// Null covers both a missing member and a member without a thesaurus, so the callers need a single
// test before they skip it.
ThesaurusObject_t* MemberThesaurus(VirtualDatabase_t* group, u32 i) {
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(group, i);
    return member ? member->thesaurus : nullptr;
}

// A negative answer means that no member goes with the code. Callers must test for it before the
// cast to u32, which would turn -1 into 4294967295.
int MemberFor(VirtualDatabase_t* group, const char* code) {
    return group->CompareCode(group, code);
}

// ---- subheadings ---------------------------------------------------------------------------

struct GroupShPrivate {
    VirtualDatabase_t* group = nullptr;
    // The member component that answered last, holding one activation made on its behalf, or null
    // when there is nothing to continue. ShRelease gives that activation back.
    SubheadingObject_t* current = nullptr;
};

// The handle is null after ShDestroy, so apart from ShDestroy itself the functions here need a
// record that has not been destroyed.
GroupShPrivate* Sh(SubheadingObject_t* sh) {
    return static_cast<GroupShPrivate*>(sh->privateHandle);
}

SubheadingObject_t* MemberSubheadings(VirtualDatabase_t* group, u32 i) {
    ThesaurusObject_t* th = MemberThesaurus(group, i);
    return th ? th->subheadings : nullptr;
}

// Ends the hold on the current member. The note pipe is borrowed from that member, so it is
// cleared together with it. With no current member the call only clears pointers, which lets
// ShDestroy follow ShDeActivate.
void ShRelease(SubheadingObject_t* sh) {
    GroupShPrivate* p = Sh(sh);
    if (p->current)
        p->current->DeActivate(p->current);
    p->current = nullptr;
    sh->notePipe = nullptr;
}

// Takes over an activation the caller has already made and makes none itself, so each call must
// follow one Activate of the member. ShRelease must have run before, or the previous member's
// activation would never be returned.
void ShTake(SubheadingObject_t* sh, SubheadingObject_t* member) {
    Sh(sh)->current = member;
    sh->notePipe = member->notePipe;
}

// Reads the number from the member's configuration, which is activated just for the reading. A
// missing member, configuration or value gives 0, and ShAsk never chooses such a member when it
// has no code to go by.
u32 SubheadingGroups(VirtualDatabase_t* group, u32 i) {
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(group, i);
    ConfigObject_t* info = member ? member->config : nullptr;
    if (!info)
        return 0;
    ConfigActivate(info);
    const u32 groups = static_cast<u32>(ConfigGetNumericValue(info, CFG_D08_SUBHEADING_GROUPS, 0));
    ConfigDeActivate(info);
    return groups;
}

using ShLookupFn = int (*)(SubheadingObject_t*, const char*, const char*, SubheadResult_t*);

// Without a code every member is asked; the chosen member (by its number of
// subheading groups) answers again, so the result is its own.
int ShAsk(SubheadingObject_t* sh, const char* code, const char* text, SubheadResult_t* out,
          bool normalized) {
    // The previous answer is given up before anything is asked, so even a failed question leaves
    // ShNext and the note pipe without a member.
    ShRelease(sh);
    VirtualDatabase_t* group = Sh(sh)->group;
    // One search serves both kinds of lookup; the flag picks which of the member's two functions
    // is called.
    auto ask = [normalized](SubheadingObject_t* c, const char* code, const char* text,
                            SubheadResult_t* out) {
        return normalized ? c->LookupNormalized(c, code, text, out) : c->Lookup(c, code, text, out);
    };
    if (code) {
        const int m = MemberFor(group, code);
        SubheadingObject_t* c = m < 0 ? nullptr : MemberSubheadings(group, static_cast<u32>(m));
        if (!c)
            return 0;
        c->Activate(c);
        // With a code the member becomes current before it answers and stays so even if it answers
        // 0. Without a code a member is taken only after it has been found to know the text.
        ShTake(sh, c);
        return ask(c, code, text, out);
    }
    // Signed and wider than the index, so that -1 can mean "none yet" while 0 remains a valid
    // member.
    i64 chosen = -1;
    u32 chosenGroups = 0;
    const u32 n = GroupDatabaseGetMemberCount(group);
    for (u32 i = 0; i < n; ++i) {
        SubheadingObject_t* c = MemberSubheadings(group, i);
        if (!c)
            continue;
        const u32 groups = SubheadingGroups(group, i);
        c->Activate(c);
        // The trial answers go to a scratch result, so members that lose the choice never write to
        // the caller's.
        SubheadResult_t scratch{};
        const int found = ask(c, nullptr, text, &scratch);
        c->DeActivate(c);
        // A member with 0 subheading groups is passed over even when it knows the text.
        if (!found || groups == 0)
            continue;
        // Lookup: the most subheading groups (the first on a tie);
        // LookupNormalized: the last member that knows it.
        if (normalized || groups > chosenGroups) {
            chosen = i;
            chosenGroups = groups;
        }
    }
    if (chosen < 0)
        return 0;
    SubheadingObject_t* c = MemberSubheadings(group, static_cast<u32>(chosen));
    // The trial ended with a DeActivate, so the chosen member is activated again, this time to
    // stay so until ShRelease.
    c->Activate(c);
    ShTake(sh, c);
    // This second asking fills the caller's result and leaves the member ready for ShNext. Its
    // return value is not used: the trial already settled that the text is known.
    ask(c, nullptr, text, out);
    return 1;
}

// No member is activated here. That waits for a question, when it is known which member has to
// answer.
void ShActivate(SubheadingObject_t* sh) {
    if (CoreFirstActivation(&sh->activations))
        sh->privateData = sh->privateHandle;
}

// The zero test ignores an unmatched call. The last deactivation also ends the hold on the
// answering member, so a walk with ShNext cannot go on across it.
void ShDeActivate(SubheadingObject_t* sh) {
    if (sh->activations == 0 || !CoreLastDeactivation(&sh->activations))
        return;
    ShRelease(sh);
    sh->privateData = nullptr;
}

// A second call finds the handle null and returns. The record itself is not freed here; for a part
// of the thesaurus DestroyPart does that.
void ShDestroy(SubheadingObject_t* sh) {
    if (!Sh(sh))
        return;
    ShRelease(sh);
    delete Sh(sh);
    sh->privateHandle = nullptr;
}

int ShLookup(SubheadingObject_t* sh, const char* code, const char* text, SubheadResult_t* out) {
    return ShAsk(sh, code, text, out, false);
}

int ShLookupNormalized(SubheadingObject_t* sh, const char* code, const char* name,
                       SubheadResult_t* out) {
    return ShAsk(sh, code, name, out, true);
}

// Continues in the member that ShAsk settled on and never moves on to another, so the results all
// come from one database.
int ShNext(SubheadingObject_t* sh, SubheadResult_t* out) {
    SubheadingObject_t* c = Sh(sh)->current;
    return c ? c->Next(c, out) : 0;
}

// ---- term detail ---------------------------------------------------------------------------

struct GroupTdPrivate {
    VirtualDatabase_t* group = nullptr;
    // Held under the same rule as the subheadings' current member: one activation, returned by
    // TdRelease.
    TermDetailObject_t* current = nullptr;
};

GroupTdPrivate* Td(TermDetailObject_t* td) {
    return static_cast<GroupTdPrivate*>(td->privateHandle);
}

TermDetailObject_t* MemberDetail(VirtualDatabase_t* group, u32 i) {
    ThesaurusObject_t* th = MemberThesaurus(group, i);
    return th ? th->termDetail : nullptr;
}

// Clears the borrowed text pipe along with the member it came from. It runs at the start of each
// lookup, at the last deactivation and on destruction.
void TdRelease(TermDetailObject_t* td) {
    GroupTdPrivate* p = Td(td);
    if (p->current)
        p->current->DeActivate(p->current);
    p->current = nullptr;
    td->textPipe = nullptr;
}

// The member must already be active, and that activation now belongs to this record. The text pipe
// is copied at this moment, so a pipe the member sets later would not show here.
void TdTake(TermDetailObject_t* td, TermDetailObject_t* member) {
    Td(td)->current = member;
    td->textPipe = member->textPipe;
}

void TdActivate(TermDetailObject_t* td) {
    if (CoreFirstActivation(&td->activations))
        td->privateData = td->privateHandle;
}

void TdDeActivate(TermDetailObject_t* td) {
    if (td->activations == 0 || !CoreLastDeactivation(&td->activations))
        return;
    TdRelease(td);
    td->privateData = nullptr;
}

void TdDestroy(TermDetailObject_t* td) {
    if (!Td(td))
        return;
    TdRelease(td);
    delete Td(td);
    td->privateHandle = nullptr;
}

// A code restricts the question to one member, and an unknown code answers 0 without trying the
// others. Without a code the members are asked in group order and the first to answer wins.
int TdLookup(TermDetailObject_t* td, const char* code, const char* term, char* heading) {
    TdRelease(td);
    VirtualDatabase_t* group = Td(td)->group;
    if (code) {
        const int m = MemberFor(group, code);
        TermDetailObject_t* c = m < 0 ? nullptr : MemberDetail(group, static_cast<u32>(m));
        if (!c)
            return 0;
        c->Activate(c);
        TdTake(td, c);
        // The member was taken before the lookup, so it remains current even when it does not find
        // the term.
        return c->Lookup(c, code, term, heading);
    }
    const u32 n = GroupDatabaseGetMemberCount(group);
    for (u32 i = 0; i < n; ++i) {
        TermDetailObject_t* c = MemberDetail(group, i);
        if (!c)
            continue;
        c->Activate(c);
        // On success the activation is kept and passes to TdTake; on failure it is returned below.
        // If members 1 and 2 both know the term, member 1 is kept and member 2 is never asked.
        if (c->Lookup(c, nullptr, term, heading)) {
            TdTake(td, c);
            return 1;
        }
        c->DeActivate(c);
    }
    return 0;
}

// The current member's term answers the rest.
template <typename R, typename... A>
R TdForward(TermDetailObject_t* td, R (*TermDetailObject_t::*slot)(TermDetailObject_t*, A...),
            A... args) {
    // The slot is a pointer to one of the record's function fields, so one body serves all the
    // calls below. Without a current member, or when that member leaves the slot null, R() is
    // returned: 0 for the counting calls and nothing for the void ones.
    TermDetailObject_t* c = Td(td)->current;
    if (!c || !(c->*slot))
        return R();
    return (c->*slot)(c, args...);
}

// Without a current member the heading is left as the caller passed it, since nothing is called
// that could write to it.
void TdGetTerm(TermDetailObject_t* td, char* heading) {
    TdForward(td, &TermDetailObject_t::GetTerm, heading);
}
u32 TdCountRelateds(TermDetailObject_t* td, char* label) {
    return TdForward(td, &TermDetailObject_t::CountRelateds, label);
}
u32 TdGetRelateds(TermDetailObject_t* td, u32 i, char* out) {
    return TdForward(td, &TermDetailObject_t::GetRelateds, i, out);
}
// A count of 0 can mean that the member has none or that no member is current; the return value
// does not tell the two apart.
u32 TdCountAllowable(TermDetailObject_t* td) {
    return TdForward(td, &TermDetailObject_t::CountAllowableSubheading);
}
void TdGetAllowable(TermDetailObject_t* td, u32 i, char* out) {
    TdForward(td, &TermDetailObject_t::GetAllowableSubheading, i, out);
}
u32 TdCountExplodable(TermDetailObject_t* td) {
    return TdForward(td, &TermDetailObject_t::CountExplodableSubheading);
}
void TdGetExplodable(TermDetailObject_t* td, u32 i, char* out) {
    TdForward(td, &TermDetailObject_t::GetExplodableSubheading, i, out);
}
u32 TdCountDescriptive(TermDetailObject_t* td) {
    return TdForward(td, &TermDetailObject_t::CountDescriptiveField);
}
void TdSetDescriptive(TermDetailObject_t* td, u32 i, char* label) {
    TdForward(td, &TermDetailObject_t::SetDescriptiveField, i, label);
}
u32 TdCountTree(TermDetailObject_t* td) {
    return TdForward(td, &TermDetailObject_t::CountTree);
}
// The index goes through unchanged, so it counts within the current member's own entries and not
// across the group.
u32 TdSetTree(TermDetailObject_t* td, u32 i, char* tree, char* label) {
    return TdForward(td, &TermDetailObject_t::SetTree, i, tree, label);
}
u32 TdCountBroaders(TermDetailObject_t* td, char* label) {
    return TdForward(td, &TermDetailObject_t::CountBroaders, label);
}
u32 TdGetBroaders(TermDetailObject_t* td, u32 i, char* out) {
    return TdForward(td, &TermDetailObject_t::GetBroaders, i, out);
}
u32 TdCountNarrowers(TermDetailObject_t* td, char* label) {
    return TdForward(td, &TermDetailObject_t::CountNarrowers, label);
}
u32 TdGetNarrowers(TermDetailObject_t* td, u32 i, char* out) {
    return TdForward(td, &TermDetailObject_t::GetNarrowers, i, out);
}

// ---- tree ----------------------------------------------------------------------------------

struct GroupTreePrivate {
    VirtualDatabase_t* group = nullptr;
    // The member whose tree is being walked, activated once on behalf of this record, or null
    // before an answer.
    TreeObject_t* current = nullptr;
};

GroupTreePrivate* Tr(TreeObject_t* tree) {
    return static_cast<GroupTreePrivate*>(tree->privateHandle);
}

TreeObject_t* MemberTree(VirtualDatabase_t* group, u32 i) {
    ThesaurusObject_t* th = MemberThesaurus(group, i);
    return th ? th->tree : nullptr;
}

// Every question starts here, so at most one member's tree is held at a time. The scroller belongs
// to that tree and is dropped with it.
void TreeRelease(TreeObject_t* tree) {
    GroupTreePrivate* p = Tr(tree);
    if (p->current)
        p->current->DeActivate(p->current);
    p->current = nullptr;
    tree->scroller = nullptr;
}

// Needs a member that is already active and a record that TreeRelease has emptied, since the
// pointer is overwritten without a check.
void TreeTake(TreeObject_t* tree, TreeObject_t* member) {
    Tr(tree)->current = member;
    tree->scroller = member->scroller;
}

void TreeActivate(TreeObject_t* tree) {
    if (CoreFirstActivation(&tree->activations))
        tree->privateData = tree->privateHandle;
}

// TreeRelease must come before the state is let go: it returns the activation still held on a
// member's tree.
void TreeDeActivate(TreeObject_t* tree) {
    if (tree->activations == 0 || !CoreLastDeactivation(&tree->activations))
        return;
    TreeRelease(tree);
    tree->privateData = nullptr;
}

void TreeDestroy(TreeObject_t* tree) {
    if (!Tr(tree))
        return;
    TreeRelease(tree);
    delete Tr(tree);
    tree->privateHandle = nullptr;
}

// Settles which member's tree the walking calls below will use. With a code that member is kept
// whatever it answers; without one, only a member that finds the key is kept.
int TreeLookup(TreeObject_t* tree, const char* code, const char* key, TreeEntry_t* out) {
    TreeRelease(tree);
    VirtualDatabase_t* group = Tr(tree)->group;
    if (code) {
        const int m = MemberFor(group, code);
        TreeObject_t* c = m < 0 ? nullptr : MemberTree(group, static_cast<u32>(m));
        if (!c)
            return 0;
        c->Activate(c);
        TreeTake(tree, c);
        return c->Lookup(c, code, key, out);
    }
    const u32 n = GroupDatabaseGetMemberCount(group);
    for (u32 i = 0; i < n; ++i) {
        TreeObject_t* c = MemberTree(group, i);
        if (!c)
            continue;
        c->Activate(c);
        if (c->Lookup(c, nullptr, key, out)) {
            TreeTake(tree, c);
            return 1;
        }
        // This member did not find the key, so its activation is returned before the next one is
        // tried.
        c->DeActivate(c);
    }
    return 0;
}

// Until a member answered a Lookup the tree has nothing to walk.
int TreeFirst(TreeObject_t* tree, TreeEntry_t* out) {
    TreeObject_t* c = Tr(tree)->current;
    return c ? c->First(c, out) : 0;
}
int TreeLast(TreeObject_t* tree, TreeEntry_t* out) {
    TreeObject_t* c = Tr(tree)->current;
    return c ? c->Last(c, out) : 0;
}
// The walk stays inside the current member's tree: when that tree has no more entries, the walk
// does not cross to another member.
int TreeNext(TreeObject_t* tree, TreeEntry_t* out) {
    TreeObject_t* c = Tr(tree)->current;
    return c ? c->Next(c, out) : 0;
}
int TreePrev(TreeObject_t* tree, TreeEntry_t* out) {
    TreeObject_t* c = Tr(tree)->current;
    return c ? c->Prev(c, out) : 0;
}
u32 TreeCurr(TreeObject_t* tree, TreeEntry_t* out) {
    TreeObject_t* c = Tr(tree)->current;
    return c ? c->Curr(c, out) : 0;
}

// ---- the thesaurus -------------------------------------------------------------------------

struct GroupThPrivate {
    // Owns the four parts from creation to ThDestroy. The public record points to them only while
    // it is active, so these pointers are the lasting ones.
    VirtualDatabase_t* group = nullptr;
    SubheadingObject_t* subheadings = nullptr;
    TermDetailObject_t* termDetail = nullptr;
    PermutedObject_t* permuted = nullptr;
    TreeObject_t* tree = nullptr;
};

GroupThPrivate* Th(ThesaurusObject_t* th) {
    return static_cast<GroupThPrivate*>(th->privateHandle);
}

// Takes a plain function pointer, so a lambda passed here must not capture anything. Members
// without a thesaurus are skipped.
void EachMemberThesaurus(VirtualDatabase_t* group, void (*op)(ThesaurusObject_t*)) {
    const u32 n = GroupDatabaseGetMemberCount(group);
    for (u32 i = 0; i < n; ++i)
        if (ThesaurusObject_t* th = MemberThesaurus(group, i))
            op(th);
}

// Publishes the parts and activates the members' thesauri. The parts themselves are not activated
// here; each has an activation count of its own that its user works through.
void ThActivate(ThesaurusObject_t* th) {
    if (!CoreFirstActivation(&th->activations))
        return;
    GroupThPrivate* p = Th(th);
    th->privateData = p;
    th->permuted = p->permuted;
    th->termDetail = p->termDetail;
    th->tree = p->tree;
    th->subheadings = p->subheadings;
    EachMemberThesaurus(p->group, [](ThesaurusObject_t* m) { m->Activate(m); });
}

void ThDeActivate(ThesaurusObject_t* th) {
    if (th->activations == 0 || !CoreLastDeactivation(&th->activations))
        return;
    // Reverses the loop in ThActivate, one DeActivate for each Activate, which relies on the group
    // having the same members at both times.
    EachMemberThesaurus(Th(th)->group, [](ThesaurusObject_t* m) { m->DeActivate(m); });
    th->privateData = nullptr;
    th->permuted = nullptr;
    th->termDetail = nullptr;
    th->tree = nullptr;
    th->subheadings = nullptr;
}

// Destroy must come before mmFree because it reaches its private state through the record. The
// pointer is taken by reference so that the owner's copy is cleared too.
template <typename T>
void DestroyPart(T*& part) {
    if (!part)
        return;
    part->Destroy(part);
    mmFree(part);
    part = nullptr;
}

// Works from the private pointers, as the public ones are null once the thesaurus has been
// deactivated. The thesaurus record itself is left for the caller to free.
void ThDestroy(ThesaurusObject_t* th) {
    GroupThPrivate* p = Th(th);
    if (!p)
        return;
    DestroyPart(p->permuted);
    DestroyPart(p->termDetail);
    DestroyPart(p->tree);
    DestroyPart(p->subheadings);
    delete p;
    th->privateHandle = nullptr;
}

int ThIsTerm(ThesaurusObject_t*, const char*) {
    return 0;
}

// The note pipe is that of the member that knows the term.
constexpr SubheadingObject_t kSubheadingTemplate = {
    ShActivate, ShDeActivate, ShDestroy, ShLookup, ShLookupNormalized,
    ShNext,     nullptr,      nullptr,   nullptr,  0,
};

// The text pipe is that of the member that knows the term.
constexpr TermDetailObject_t kTermDetailTemplate = {
    TdActivate,        TdDeActivate,     TdDestroy,
    TdLookup,          TdGetTerm,        TdCountRelateds,
    TdGetRelateds,     TdCountAllowable, TdGetAllowable,
    TdCountExplodable, TdGetExplodable,  TdCountDescriptive,
    TdSetDescriptive,
    nullptr,  // textPipe
    TdCountTree,       TdSetTree,        TdCountBroaders,
    TdGetBroaders,     TdCountNarrowers, TdGetNarrowers,
    nullptr,           nullptr,          0,
};

// Positional, so the order must follow the fields of TreeObject_t. The scroller starts out null
// and is filled in by TreeTake once a member has been chosen.
constexpr TreeObject_t kTreeTemplate = {
    TreeActivate, TreeDeActivate, TreeDestroy, TreeLookup, TreeFirst, TreeLast, TreeNext,
    TreePrev,     TreeCurr,       nullptr,     nullptr,    nullptr,   0,
};

// The thesaurus's parts are set while it is active.
constexpr ThesaurusObject_t kThesaurusTemplate = {
    ThActivate, ThDeActivate, ThDestroy, ThIsTerm, nullptr, nullptr, nullptr, nullptr,
    0,          nullptr,      nullptr,   0,        {},      {},
};

}  // namespace

// Only pairs a fresh record with its state. The group is pointed to and not owned, so it has to
// outlive the record.
SubheadingObject_t* GroupSubheadingCreate(VirtualDatabase_t* group) {
    auto* sh = GroupNewRecord(kSubheadingTemplate);
    auto* p = new GroupShPrivate;
    p->group = group;
    sh->privateHandle = p;
    return sh;
}

TermDetailObject_t* GroupTermDetailCreate(VirtualDatabase_t* group) {
    auto* td = GroupNewRecord(kTermDetailTemplate);
    auto* p = new GroupTdPrivate;
    p->group = group;
    td->privateHandle = p;
    return td;
}

TreeObject_t* GroupTreeCreate(VirtualDatabase_t* group) {
    auto* tree = GroupNewRecord(kTreeTemplate);
    auto* p = new GroupTreePrivate;
    p->group = group;
    tree->privateHandle = p;
    return tree;
}

// Creates all four parts at once, each bound to the same group. They stay hidden behind the
// handle, with th->tree and the other part pointers null, until ThActivate publishes them.
ThesaurusObject_t* GroupThesaurusCreate(VirtualDatabase_t* group) {
    auto* th = GroupNewRecord(kThesaurusTemplate);
    auto* p = new GroupThPrivate;
    p->group = group;
    p->subheadings = GroupSubheadingCreate(group);
    p->termDetail = GroupTermDetailCreate(group);
    p->permuted = GroupPermutedCreate(group);
    p->tree = GroupTreeCreate(group);
    th->privateHandle = p;
    return th;
}
