// The group's table of contents, help and graphics provider: each serves one
// member at a time. The table of contents shows the members' top levels one
// after another as one top level (entries numbered group-wide) and below the
// top level it is the current member's; the help is the first member's; a
// graphic opens in the member that owns the database code given with it.
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/toc.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

// ---- table of contents ---------------------------------------------------------------------

struct GroupTocPrivate {
    VirtualDatabase_t* group = nullptr;
    // While active is true, this member's contents, if it has any, holds one activation made by
    // this object. Change it through UseMember, or release that activation first as TocTop does.
    u32 index = 0;   // the current member
    u32 offset = 0;  // top-level entries of the members before it
    // While false, Cur answers null, so nothing is forwarded and UseMember has no earlier member
    // to release.
    bool active = false;
};

// Reads privateHandle, which is set at creation, rather than privateData, which is set only
// between the first activation and the last deactivation.
GroupTocPrivate* T(TOCObject_t* toc) {
    return static_cast<GroupTocPrivate*>(toc->privateHandle);
}

// A member without contents and one whose contents are disabled both give null. Callers treat such
// a member as having no entries and pass over it.
TOCObject_t* MemberToc(VirtualDatabase_t* group, u32 i) {
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(group, i);
    TOCObject_t* toc = member ? member->toc : nullptr;
    return toc && toc->enabled ? toc : nullptr;
}

TOCObject_t* Cur(TOCObject_t* toc) {
    GroupTocPrivate* p = T(toc);
    return p->active ? MemberToc(p->group, p->index) : nullptr;
}

bool IsTop(const TOCData_t& e) {
    return e.type == 1 && e.level == 1;
}

u32 Members(TOCObject_t* toc) {
    return GroupDatabaseGetMemberCount(T(toc)->group);
}

// Releases the old member before the index changes, because Cur finds it through the index. The
// offset is left alone: each caller has to bring it into line with the new member.
void UseMember(TOCObject_t* toc, u32 i) {
    GroupTocPrivate* p = T(toc);
    if (TOCObject_t* c = Cur(toc))
        c->DeActivate(c);
    p->index = i;
    p->active = true;
    if (TOCObject_t* c = Cur(toc))
        c->Activate(c);
}

// The number of top-level entries of member i.
u32 TopCount(TOCObject_t* toc, u32 i) {
    TOCObject_t* t = MemberToc(T(toc)->group, i);
    if (!t)
        return 0;
    t->Activate(t);
    TOCData_t scratch{};
    // Goes to the top level first, so that the count taken next is of top-level entries wherever
    // this member stood before.
    t->Top(t, &scratch);
    const u32 n = t->Count(t);
    t->DeActivate(t);
    return n;
}

// Only the first activation does any work. The group's contents count as enabled when at least one
// member has contents, and browsing starts at member 0 even if that member has none, in which case
// Cur is null.
int TocActivate(TOCObject_t* toc) {
    if (!CoreFirstActivation(&toc->activations))
        return static_cast<int>(toc->activations);
    toc->privateData = toc->privateHandle;
    GroupTocPrivate* p = T(toc);
    toc->enabled = 0;
    for (u32 i = 0; i < Members(toc); ++i)
        if (MemberToc(p->group, i))
            toc->enabled = 1;
    p->offset = 0;
    p->index = 0;
    p->active = true;
    if (TOCObject_t* c = Cur(toc))
        return c->Activate(c);
    return static_cast<int>(toc->activations);
}

int TocDeActivate(TOCObject_t* toc) {
    if (toc->activations == 0)
        return 0;
    if (CoreLastDeactivation(&toc->activations)) {
        // The member has to be released while active and index still describe it; after the resets
        // below Cur would answer null and its activation would stay behind.
        if (TOCObject_t* c = Cur(toc))
            c->DeActivate(c);
        GroupTocPrivate* p = T(toc);
        p->active = false;
        p->index = 0;
        p->offset = 0;
        toc->privateData = nullptr;
    }
    return static_cast<int>(toc->activations);
}

void TocDestroy(TOCObject_t* toc) {
    delete T(toc);
    toc->privateHandle = nullptr;
}

int TocTop(TOCObject_t* toc, TOCData_t* out) {
    GroupTocPrivate* p = T(toc);
    if (TOCObject_t* c = Cur(toc))
        c->DeActivate(c);
    // The current member was released just above. Clearing this flag keeps UseMember from
    // releasing it a second time, which matters most when member 0 was already current.
    p->active = false;
    p->index = 0;
    p->offset = 0;
    UseMember(toc, 0);
    TOCObject_t* c = Cur(toc);
    return c ? c->Top(c, out) : 0;
}

// Finds the level by selecting entry 0 of the current member. No current contents, or no entry 0,
// counts as the top level. An answer of false therefore means that Cur is not null, which
// TocSelect and TocCount rely on.
bool AtTopLevel(TOCObject_t* toc) {
    TOCObject_t* c = Cur(toc);
    if (!c)
        return true;
    TOCData_t probe{};
    return !c->Select(c, &probe, 0) || IsTop(probe);
}

// i counts the top-level entries of all members together.
int TocSelect(TOCObject_t* toc, TOCData_t* out, i32 i) {
    GroupTocPrivate* p = T(toc);
    // Below the top level the number belongs to the current member's own list and is passed on
    // unchanged.
    if (!AtTopLevel(toc)) {
        TOCObject_t* c = Cur(toc);
        return c->Select(c, out, i);
    }
    if (i < 0)
        return 0;
    const u32 wanted = static_cast<u32>(i);
    const u32 n = Members(toc);
    TOCData_t scratch{};
    // Searches forward from the current member. With 3, 2 and 4 top-level entries and member 0
    // current, entry 4 is not in member 0, so the offset becomes 3 and member 1 is asked for its
    // entry 1.
    if (wanted >= p->offset) {
        for (;;) {
            TOCObject_t* c = Cur(toc);
            if (c && c->Select(c, out, static_cast<i32>(wanted - p->offset)))
                break;
            // A member without contents adds 0, so the walk passes over it without shifting the
            // numbers.
            const u32 count = c ? c->Count(c) : 0;
            if (p->index + 1 >= n) {
                // Past the last member: it stays current.
                if (c) {
                    c->DeActivate(c);
                    c->Activate(c);
                }
                return 0;
            }
            p->offset += count;
            UseMember(toc, p->index + 1);
            // The new member is put at its top level before the next turn selects or counts in it.
            if (TOCObject_t* next = Cur(toc))
                next->Top(next, &scratch);
        }
    } else {
        // Walks back until the offset no longer exceeds the wanted number. With 3, 2 and 4
        // entries, member 2 current (offset 5) and entry 1 wanted, the offset drops to 3, then to
        // 0, and member 0 is asked for its entry 1.
        while (p->offset > wanted && p->index > 0) {
            UseMember(toc, p->index - 1);
            TOCObject_t* c = Cur(toc);
            if (c)
                c->Top(c, &scratch);
            const u32 count = c ? c->Count(c) : 0;
            // Stops at 0 instead of wrapping, as both numbers are unsigned.
            p->offset = p->offset > count ? p->offset - count : 0;
        }
        TOCObject_t* c = Cur(toc);
        if (p->offset > wanted || !c || !c->Select(c, out, static_cast<i32>(wanted - p->offset)))
            return 0;
    }
    // The member filled in its own number; the caller gets back the group-wide one it asked for.
    out->index = i;
    return 1;
}

int TocDown(TOCObject_t* toc, TOCData_t* out) {
    TOCObject_t* c = Cur(toc);
    return c ? c->Down(c, out) : 0;
}

// Going up may reach the top level, where the member's own number has to become group-wide: entry
// 1 of a member with offset 3 is reported as 4. Entries on lower levels keep the member's number.
int TocUp(TOCObject_t* toc, TOCData_t* out) {
    TOCObject_t* c = Cur(toc);
    if (!c || !c->Up(c, out))
        return 0;
    if (IsTop(*out))
        out->index += static_cast<i32>(T(toc)->offset);
    return 1;
}

// Moving to another member recomputes the offset, so group-wide numbers of
// its top-level entries stay right.
int TocLocateRecord(TOCObject_t* toc, const char* code, i32 record, const char* text,
                    TOCData_t* out) {
    GroupTocPrivate* p = T(toc);
    // Without a code the search stays in the current member. With one, CompareCode gives the
    // member's index, or a negative number when no member has it.
    const int m = code ? p->group->CompareCode(p->group, code) : static_cast<int>(p->index);
    if (m < 0)
        return 0;
    if (static_cast<u32>(m) != p->index) {
        u32 offset = 0;
        // Adds up the members before the target: for member 2 behind members with 3 and 2 entries
        // the offset is 5. The sum is complete before UseMember switches.
        for (u32 j = 0; j < static_cast<u32>(m); ++j)
            offset += TopCount(toc, j);
        UseMember(toc, static_cast<u32>(m));
        p->offset = offset;
    }
    TOCObject_t* c = Cur(toc);
    // When the member does not find the record the call fails, but the switch made above stands:
    // that member stays current with its offset.
    if (!c || !c->LocateRecord(c, code, record, text, out))
        return 0;
    if (IsTop(*out))
        out->index += static_cast<i32>(p->offset);
    return 1;
}

// At the top level this is the sum over all members, matching the numbers TocSelect accepts; below
// it, the count of the current member's level.
u32 TocCount(TOCObject_t* toc) {
    if (!AtTopLevel(toc)) {
        TOCObject_t* c = Cur(toc);
        return c->Count(c);
    }
    u32 total = 0;
    for (u32 i = 0; i < Members(toc); ++i) {
        TOCObject_t* t = MemberToc(T(toc)->group, i);
        if (!t)
            continue;
        // Only the current member is held active by this object, so each one is activated just for
        // its count.
        t->Activate(t);
        total += t->Count(t);
        t->DeActivate(t);
    }
    return total;
}

int TocGetRecord(TOCObject_t* toc, const char* code, i32* record, char* field) {
    TOCObject_t* c = Cur(toc);
    return c ? c->GetRecord(c, code, record, field) : 0;
}

// ---- help ----------------------------------------------------------------------------------

struct GroupHelpPrivate {
    VirtualDatabase_t* group = nullptr;
    VirtualDatabase_t* first = nullptr;  // member 0, once taken
};

GroupHelpPrivate* H(DatabaseHelpObject_t* help) {
    return static_cast<GroupHelpPrivate*>(help->privateHandle);
}

// Null before the first activation has taken member 0, and also when that member has no help of
// its own.
DatabaseHelpObject_t* MemberHelp(DatabaseHelpObject_t* help) {
    VirtualDatabase_t* first = H(help)->first;
    return first ? first->help : nullptr;
}

int HelpActivate(DatabaseHelpObject_t* help) {
    if (!CoreFirstActivation(&help->activations))
        return static_cast<int>(help->activations);
    GroupHelpPrivate* p = H(help);
    help->privateData = p;
    // Kept after deactivation, so the member is fetched once. A group that had no members at this
    // point tries again at its next first activation.
    if (!p->first)
        p->first = GroupDatabaseGetMemberHandle(p->group, 0);
    if (!p->first)
        return static_cast<int>(help->activations);
    // The member database is activated before its help, and HelpDeActivate releases the two in the
    // opposite order.
    p->first->Activate(p->first);
    if (DatabaseHelpObject_t* m = MemberHelp(help)) {
        m->Activate(m);
        // Callers read the pipe from the group's help, so the member's is copied here and again
        // after each call that may replace it.
        help->pipe = m->pipe;
    }
    return static_cast<int>(help->activations);
}

void HelpDeActivate(DatabaseHelpObject_t* help) {
    // The zero test comes first, so a surplus call returns before the counter is touched.
    if (help->activations == 0 || !CoreLastDeactivation(&help->activations))
        return;
    GroupHelpPrivate* p = H(help);
    if (p->first) {
        if (DatabaseHelpObject_t* m = MemberHelp(help))
            m->DeActivate(m);
        p->first->DeActivate(p->first);
    }
    help->pipe = nullptr;
    help->privateData = nullptr;
}

void HelpDestroy(DatabaseHelpObject_t* help) {
    delete H(help);
    help->privateHandle = nullptr;
}

// The first member's help answers; a group without members has none.
template <typename R, typename... A>
R HelpForward(DatabaseHelpObject_t* help,
              R (*DatabaseHelpObject_t::*slot)(DatabaseHelpObject_t*, A...), A... args) {
    // Nothing is forwarded while the group's help is inactive, because the member's help is
    // activated only along with it.
    DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr;
    if (!m || !(m->*slot))
        return R();
    return (m->*slot)(m, args...);
}

// Does not go through HelpForward, whose answer without help would be 0; here, as in the keyword
// operations that return an i32, the answer must be -1.
i32 HelpFollowHotlink(DatabaseHelpObject_t* help, const void* data, u32 length) {
    DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr;
    return m ? m->FollowHotlink(m, data, length) : -1;
}
u32 HelpCountTopics(DatabaseHelpObject_t* help) {
    return HelpForward(help, &DatabaseHelpObject_t::CountTopics);
}
i32 HelpGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    i32 r = HelpForward(help, &DatabaseHelpObject_t::GetTopic, n, out);
    // Opening a topic may give the member another pipe, so the copy is renewed before the caller
    // reads it.
    if (DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr)
        help->pipe = m->pipe;
    return r;
}
u32 HelpCountKeywords(DatabaseHelpObject_t* help) {
    return HelpForward(help, &DatabaseHelpObject_t::CountKeywords);
}
i32 HelpGetKeyword(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out) {
    DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr;
    return m ? m->GetKeyword(m, k, out) : -1;
}
i32 HelpLookupKeyword(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out) {
    DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr;
    return m ? m->LookupKeyword(m, text, out) : -1;
}
i32 HelpKeywordTopic(DatabaseHelpObject_t* help, i32 k, i32 i) {
    DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr;
    return m ? m->KeywordTopic(m, k, i) : -1;
}
void HelpSetMode(DatabaseHelpObject_t* help, u32 mask) {
    HelpForward(help, &DatabaseHelpObject_t::SetMode, mask);
}
i32 HelpOpenTitleScreen(DatabaseHelpObject_t* help, u32 flags) {
    i32 r = HelpForward(help, &DatabaseHelpObject_t::OpenTitleScreen, flags);
    if (DatabaseHelpObject_t* m = help->activations ? MemberHelp(help) : nullptr)
        help->pipe = m->pipe;
    return r;
}
u32 HelpGuideKind(DatabaseHelpObject_t* help) {
    return HelpForward(help, &DatabaseHelpObject_t::GuideKind);
}

// ---- graphics ------------------------------------------------------------------------------

struct GroupGraphicsPrivate {
    VirtualDatabase_t* group = nullptr;
};

VirtualDatabase_t* GraphicsGroup(GraphicsProviderObject_t* provider) {
    return static_cast<GroupGraphicsPrivate*>(provider->stateHandle)->group;
}

GraphicsProviderObject_t* MemberGraphics(VirtualDatabase_t* group, u32 i) {
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(group, i);
    return member ? member->graphics : nullptr;
}

// Activates the graphics of every member that has them, so GraphicsOpen can go straight to any of
// them. The result is that of the last one activated, or 0 when no member has graphics.
int GraphicsActivate(GraphicsProviderObject_t* provider) {
    if (!CoreFirstActivation(&provider->activations))
        return static_cast<int>(provider->activations);
    provider->state = provider->stateHandle;
    VirtualDatabase_t* group = GraphicsGroup(provider);
    int last = 0;
    for (u32 i = 0; i < GroupDatabaseGetMemberCount(group); ++i)
        if (GraphicsProviderObject_t* m = MemberGraphics(group, i))
            last = m->Activate(m);
    return last;
}

int GraphicsDeActivate(GraphicsProviderObject_t* provider) {
    if (provider->activations == 0)
        return 0;
    if (CoreLastDeactivation(&provider->activations)) {
        VirtualDatabase_t* group = GraphicsGroup(provider);
        for (u32 i = 0; i < GroupDatabaseGetMemberCount(group); ++i)
            if (GraphicsProviderObject_t* m = MemberGraphics(group, i))
                m->DeActivate(m);
        provider->state = nullptr;
    }
    return static_cast<int>(provider->activations);
}

void GraphicsDestroy(GraphicsProviderObject_t* provider) {
    delete static_cast<GroupGraphicsPrivate*>(provider->stateHandle);
    provider->stateHandle = nullptr;
}

// The code names the member whose graphic it is.
int GraphicsOpen(GraphicsProviderObject_t* provider, const char* code, const char* number,
                 u32 length, GraphicOpenResult_t* out) {
    VirtualDatabase_t* group = GraphicsGroup(provider);
    const int m = group->CompareCode(group, code);
    // A code that no member has and a member without graphics end the same way: ERR_NO_MEMBER is
    // set and the answer is 0.
    GraphicsProviderObject_t* g = m < 0 ? nullptr : MemberGraphics(group, static_cast<u32>(m));
    if (!g) {
        SetError(ERR_NO_MEMBER);
        return 0;
    }
    return g->Open(g, code, number, length, out);
}

// The values are positional, so their order must follow the declaration of TOCObject_t. Each new
// object starts as a copy, with no activations and no private state until its create function adds
// it.
constexpr TOCObject_t kTocTemplate = {
    TocActivate,     TocDeActivate, TocDestroy,   TocTop, TocSelect, TocDown, TocUp,
    TocLocateRecord, TocCount,      TocGetRecord, 0,      nullptr,   nullptr, 0,
};

constexpr DatabaseHelpObject_t kHelpTemplate = {
    HelpActivate,
    HelpDeActivate,
    HelpDestroy,
    HelpFollowHotlink,
    HelpCountTopics,
    HelpGetTopic,
    HelpCountKeywords,
    HelpGetKeyword,
    HelpLookupKeyword,
    HelpKeywordTopic,
    HelpSetMode,
    HelpOpenTitleScreen,
    HelpGuideKind,
    nullptr,
    nullptr,
    nullptr,
    0,
};

constexpr GraphicsProviderObject_t kGraphicsTemplate = {
    GraphicsActivate, GraphicsDeActivate, GraphicsDestroy, GraphicsOpen, nullptr, nullptr, 0,
};

}  // namespace

// Only records the group; members are not touched before activation. The private state belongs to
// the object and is freed by TocDestroy.
TOCObject_t* GroupTOCCreate(VirtualDatabase_t* group) {
    auto* toc = GroupNewRecord(kTocTemplate);
    auto* p = new GroupTocPrivate;
    p->group = group;
    toc->privateHandle = p;
    return toc;
}

DatabaseHelpObject_t* GroupDBHelpCreate(VirtualDatabase_t* group) {
    auto* help = GroupNewRecord(kHelpTemplate);
    auto* p = new GroupHelpPrivate;
    p->group = group;
    help->privateHandle = p;
    return help;
}

// The state is reached through stateHandle from the start, while state is set only during
// activation. GraphicsDestroy frees it, but not the group it points to.
GraphicsProviderObject_t* GroupGraphicsProviderCreate(VirtualDatabase_t* group) {
    auto* provider = GroupNewRecord(kGraphicsTemplate);
    auto* p = new GroupGraphicsPrivate;
    p->group = group;
    provider->stateHandle = p;
    return provider;
}
