// The group field table: the union of the members' fields by short name,
// built into an ordinary field table at the first activation and answered
// from it afterwards. Fields are numbered from 1 in the order of their first
// appearance (member order, then each member's field order) and remember
// the member they came from. Members of one family ("L07") define their
// fields alike, so the first member's definition stands; members of
// different families have their definitions merged.
//
// Its pipe reads a field's description from the first member whose field of
// that name has a description text.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "core/dbfiles/fieldtable.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handle.h"
#include "core/runtime/pipe.h"
#include "core/runtime/util.h"

namespace {

// Attribute bits on in the group when any member has them on, and bits kept
// only while every member has them.
constexpr u32 kAnyMemberBits = FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE |
                               FIELD_DISPLAYABLE_INDEX | FIELD_SEARCHABLE | FIELD_FOCUS_ITEM |
                               FIELD_UNIVERSAL | FIELD_BIT21;
constexpr u32 kEveryMemberBits = FIELD_RANGE_SEARCHABLE | FIELD_HIDDEN | FIELD_STOPWORDS_SUPPRESSED;
// Items of a comma list read for the merge.
constexpr u32 kListItemSize = 26;

struct GroupFTPrivate {
    VirtualDatabase_t* group = nullptr;
    bool needsBuilding = true;
    FieldTableObject_t* embedded = nullptr;
};

GroupFTPrivate* P(FieldTableObject_t* table) {
    return static_cast<GroupFTPrivate*>(table->privateHandle);
}

// ---- comma lists ---------------------------------------------------------------------------

mmHandle CopyText(mmHandle text) {
    return text ? mmDuplicate(text) : nullptr;
}

const char* AsText(mmHandle text) {
    return static_cast<const char*>(text);
}

// a's items, then each item of b that a does not hold (a's first occurrence
// of the item, followed by a comma or the end, decides).
mmHandle MergeLists(mmHandle a, mmHandle b) {
    if (!a)
        return CopyText(b);
    if (!b || ut_stricmp(AsText(a), AsText(b)) == 0)
        return CopyText(a);
    mmHandle out = CopyText(a);
    const char* list = AsText(b);
    char item[kListItemSize + 1];
    u32 at = 0;
    while (list[at]) {
        const u32 used = GetFromDelimittedList(item, list + at, kListItemSize);
        if (used == 0)
            break;
        at += used;
        if (!item[0])
            continue;
        const char* found = std::strstr(AsText(a), item);
        const char after = found ? found[std::strlen(item)] : 'x';
        if (!found || (after != ',' && after != '\0'))
            out = AppendField(out, item);
    }
    return out;
}

// ---- the build -----------------------------------------------------------------------------

std::string Family(VirtualDatabase_t* member) {
    ConfigObject_t* info = member ? member->config : nullptr;
    if (!info)
        return "";
    ConfigActivate(info);
    char family[17] = "";
    ConfigGetItemText(info, CFG_L07_FAMILY, family, sizeof family);
    ConfigDeActivate(info);
    return family;
}

u32 MergeKind(u32 group, u32 member) {
    if (group == member)
        return group;
    if (group == 0)
        return member;
    if ((group == 1 && member == 2) || (group == 2 && member == 1) || member == 3)
        return 3;
    return group;
}

// Merges a member's definition of a field into the group's field of the
// same name.
void MergeField(FieldTableObject_t* table, const FieldInfo_t& member) {
    if (table->Lookup(table, member.shortName, 0) == 0)
        return;
    FieldInfo_t* own = table->Skipto(table, 0);
    if (!own)
        return;
    FieldInfo_t g = *own;
    const FieldInfo_t before = g;
    g.flags |= member.flags & kAnyMemberBits;
    g.flags &= ~(kEveryMemberBits & ~member.flags);
    if (member.text6[0])
        std::memcpy(g.text6, member.text6, sizeof g.text6);
    if (g.fieldType != member.fieldType)
        g.fieldType = 0;
    if (g.dataType != member.dataType)
        g.dataType = 0;
    g.indexType = MergeKind(g.indexType, member.indexType);
    bool listsChanged = false;
    if (g.members && member.members) {
        g.members = MergeLists(g.members, member.members);
        listsChanged = true;
    } else if (g.members) {
        g.members = nullptr;
        listsChanged = true;
    }
    if (mmHandle merged = MergeLists(g.customMembers, member.customMembers)) {
        g.customMembers = merged;
        listsChanged = true;
    }
    if (!listsChanged && std::memcmp(&g, &before, sizeof g) == 0)
        return;
    if (!listsChanged || g.members == before.members)
        g.members = g.members ? CopyText(g.members) : nullptr;
    if (g.customMembers == before.customMembers)
        g.customMembers = CopyText(g.customMembers);
    GenericFieldUpdate(table, 0, &g);
    // Update took the lists it was given.
}

void AddNewField(FieldTableObject_t* table, const FieldInfo_t& field, u32 number, u32 member) {
    FieldInfo_t copy = field;
    copy.flags &= ~FIELD_HIERARCHICAL;
    copy.members = CopyText(field.members);
    copy.customMembers = CopyText(field.customMembers);
    copy.expansion = nullptr;
    copy.expansionCount = 0;
    copy.wordDefinition = nullptr;
    copy.position = number;
    copy.memberIndex = member;
    GenericFieldAddField(table, &copy);
}

void Build(FieldTableObject_t* group, FieldTableObject_t* table) {
    VirtualDatabase_t* db = P(group)->group;
    const u32 n = GroupDatabaseGetMemberCount(db);
    const std::string firstFamily = Family(GroupDatabaseGetMemberHandle(db, 0));
    bool allAlike = true;
    std::set<std::string> names;
    u32 number = 1;
    for (u32 i = 0; i < n; ++i) {
        VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(db, i);
        if (i > 0 && Family(member) != firstFamily)
            allAlike = false;
        FieldTableObject_t* mt = member ? member->fieldTable : nullptr;
        if (!mt)
            continue;
        mt->Activate(mt);
        const u32 fields = mt->Lookup(mt, nullptr, 0);
        for (u32 j = 0; j < fields; ++j) {
            const FieldInfo_t* f = mt->Skipto(mt, j);
            if (!f)
                continue;
            const FieldInfo_t field = *f;  // the member's table may reuse its record
            if (names.insert(field.shortName).second)
                AddNewField(table, field, number++, i);
            else if (!allAlike)
                MergeField(table, field);
        }
        mt->DeActivate(mt);
    }
}

// ---- the pipe ------------------------------------------------------------------------------

struct GroupPipeState {
    FieldTableObject_t* table = nullptr;  // the group field table
    VirtualDatabase_t* group = nullptr;
    std::string remembered;  // the description text last looked up, whole
    FieldTableObject_t* current = nullptr;
};

GroupPipeState* S(PipeObject_t* pipe) {
    return static_cast<GroupPipeState*>(pipe->stateHandle);
}

void ReleaseMemberTable(GroupPipeState* s) {
    if (s->current)
        s->current->DeActivate(s->current);
    s->current = nullptr;
}

int PipeActivate(PipeObject_t* pipe) {
    if (CoreFirstActivation(&pipe->activations))
        pipe->state = pipe->stateHandle;
    return static_cast<int>(pipe->activations);
}

int PipeDeActivate(PipeObject_t* pipe) {
    if (pipe->activations == 0)
        return 0;
    if (CoreLastDeactivation(&pipe->activations)) {
        GroupPipeState* s = S(pipe);
        ReleaseMemberTable(s);
        s->remembered.clear();
        pipe->state = nullptr;
    }
    return static_cast<int>(pipe->activations);
}

void PipeDestroy(PipeObject_t* pipe) {
    if (GroupPipeState* s = S(pipe)) {
        ReleaseMemberTable(s);
        delete s;
    }
    pipe->stateHandle = nullptr;
    pipe->state = nullptr;
}

// Finds the member table that describes the field: the first member whose
// field of that name has a description text. It stays active while current.
void FindDescribingMember(GroupPipeState* s, const char* shortName) {
    ReleaseMemberTable(s);
    const u32 n = GroupDatabaseGetMemberCount(s->group);
    for (u32 i = 0; i < n; ++i) {
        VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(s->group, i);
        FieldTableObject_t* mt = member ? member->fieldTable : nullptr;
        if (!mt)
            continue;
        mt->Activate(mt);
        if (mt->Lookup(mt, shortName, 0) > 0) {
            const FieldInfo_t* f = mt->Skipto(mt, 0);
            if (f && f->text6[0]) {
                s->current = mt;
                return;
            }
        }
        mt->DeActivate(mt);
    }
}

u32 PipeRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    GroupPipeState* s = S(pipe);
    const FieldInfo_t* field = s->table->current;
    const std::string text =
        field ? std::string(field->text6, strnlen(field->text6, sizeof field->text6))
              : std::string();
    if (text != s->remembered) {
        s->remembered = text;
        FindDescribingMember(s, field ? field->shortName : "");
    }
    if (!s->current || !s->current->pipe)
        return 0;
    PipeObject_t* inner = s->current->pipe;
    return inner->Read(inner, position, buffer, count);
}

// The describing member's text is read, never lent: the pipe maps nothing.
constexpr PipeObject_t kPipeTemplate = {
    PipeActivate, PipeDeActivate, PipeDestroy, PipeRead, nullptr, nullptr, nullptr, 0,
};

mmHandle GroupFieldTablePipeCreate(FieldTableObject_t* table, VirtualDatabase_t* group) {
    auto* pipe = GroupNewRecord(kPipeTemplate);
    auto* s = new GroupPipeState;
    s->table = table;
    s->group = group;
    pipe->stateHandle = s;
    return pipe;
}

// ---- operations ----------------------------------------------------------------------------

// The embedded table's operations and state serve the group's record.
void TakeEmbedded(FieldTableObject_t* table, FieldTableObject_t* embedded) {
    table->Lookup = embedded->Lookup;
    table->Skipto = embedded->Skipto;
    table->Update = embedded->Update;
    table->AddField = embedded->AddField;
    table->Delete = embedded->Delete;
    table->pipe = embedded->pipe;
    table->privateData = embedded->privateData;
}

int Activate(FieldTableObject_t* table) {
    if (CoreFirstActivation(&table->activations)) {
        GroupFTPrivate* p = P(table);
        FieldTableObject_t* embedded = p->embedded;
        embedded->Activate(embedded);
        TakeEmbedded(table, embedded);
        if (p->needsBuilding) {
            p->needsBuilding = false;
            Build(table, table);
            GenericGiveFieldTableAPipe(table, GroupFieldTablePipeCreate(table, p->group));
            TakeEmbedded(table, embedded);
            // The pipe was given through the group's record: the embedded
            // record learns it at its next activation; keep both alike now.
            embedded->pipe = table->pipe;
        }
    }
    return static_cast<int>(table->activations);
}

int DeActivate(FieldTableObject_t* table) {
    if (table->activations == 0)
        return 0;
    if (CoreLastDeactivation(&table->activations)) {
        FieldTableObject_t* embedded = P(table)->embedded;
        embedded->DeActivate(embedded);
        table->privateData = nullptr;
        table->current = nullptr;
    }
    return static_cast<int>(table->activations);
}

void Destroy(FieldTableObject_t* table) {
    GroupFTPrivate* p = P(table);
    if (!p)
        return;
    if (p->embedded) {
        p->embedded->Destroy(p->embedded);
        mmFree(p->embedded);
    }
    delete p;
    table->privateHandle = nullptr;
    table->privateData = nullptr;
}

// Before the first activation nothing is known of the fields.
u32 EmptyLookup(FieldTableObject_t*, const char*, int) {
    return 0;
}
FieldInfo_t* EmptySkipto(FieldTableObject_t*, u32) {
    return nullptr;
}

// Until its first activation the table finds no field and changes none; it
// takes the embedded table's operations then (TakeEmbedded).
constexpr FieldTableObject_t kTemplate = {
    Activate, DeActivate, Destroy, EmptyLookup, EmptySkipto, nullptr, nullptr,
    nullptr,  nullptr,    nullptr, nullptr,     nullptr,     nullptr, 0,
};

}  // namespace

FieldTableObject_t* GroupFieldTableCreate(VirtualDatabase_t* group, ConfigObject_t* info) {
    auto* table = GroupNewRecord(kTemplate);
    auto* p = new GroupFTPrivate;
    p->group = group;
    ConfigActivate(info);
    p->embedded = static_cast<FieldTableObject_t*>(GenericFieldTableCreate(nullptr, info));
    ConfigDeActivate(info);
    table->privateHandle = p;
    return table;
}
