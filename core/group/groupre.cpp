// The group record extractor: shows one member's record extractor at a time
// (the current member) and switches member when a record of another member
// is asked for. The field list and markup level the caller set are applied
// to every member made current.
//
// Reading operations (fields, selection, the record copy, the record pipe)
// run on the current member's extractor; with no member current they answer
// nothing.
#include <cstring>

#include "core/dbfiles/rehandle.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

struct GroupREPrivate {
    VirtualDatabase_t* group = nullptr;
    RecordExtractorObject_t* current = nullptr;
    VirtualDatabase_t* currentMember = nullptr;
    // The member last selected: made current again by the next first
    // activation, so a selection made while the caller held the extractor
    // inactive is not lost.
    i64 selected = -1;
};

GroupREPrivate* P(RecordExtractorObject_t* re) {
    return static_cast<GroupREPrivate*>(re->privateHandle);
}

RecordExtractorObject_t* Current(RecordExtractorObject_t* re) {
    return P(re)->current;
}

void Release(RecordExtractorObject_t* re) {
    GroupREPrivate* p = P(re);
    if (p->current)
        p->current->DeActivate(p->current);
    p->current = nullptr;
    p->currentMember = nullptr;
    re->recordPipe = nullptr;
}

// Makes member m current: its extractor is activated, given the group's
// markup level and field list, and its record pipe becomes the group's.
// A nested group's own extractor follows its members, so it serves here too.
RecordExtractorObject_t* Select(RecordExtractorObject_t* re, u32 m) {
    GroupREPrivate* p = P(re);
    VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(p->group, m);
    if (!member || !member->extractor)
        return nullptr;
    p->selected = m;
    if (member != p->currentMember) {
        Release(re);
        p->current = member->extractor;
        p->currentMember = member;
        p->current->Activate(p->current);
    }
    RecordExtractorObject_t* cur = p->current;
    cur->SetMarkupLevel(cur, re->markupLevel);
    if (re->fieldList)
        cur->SetFieldList(cur, static_cast<const char*>(re->fieldList));
    re->recordPipe = cur->recordPipe;
    return cur;
}

int MemberOfRecord(RecordExtractorObject_t* re, const RERecord_t* record) {
    VirtualDatabase_t* group = P(re)->group;
    return record ? group->CompareCode(group, record->databaseCode) : -1;
}

// ---- operations ---------------------------------------------------------------------------

int Activate(RecordExtractorObject_t* re) {
    if (CoreFirstActivation(&re->activations)) {
        re->privateData = re->privateHandle;
        if (P(re)->selected >= 0)
            Select(re, static_cast<u32>(P(re)->selected));
    }
    return static_cast<int>(re->activations);
}

int DeActivate(RecordExtractorObject_t* re) {
    if (re->activations == 0)
        return 0;
    if (CoreLastDeactivation(&re->activations)) {
        Release(re);
        re->privateData = nullptr;
    }
    return static_cast<int>(re->activations);
}

void Destroy(RecordExtractorObject_t* re) {
    if (!P(re))
        return;
    Release(re);
    REBaseDestroy(re);
    delete P(re);
    re->privateHandle = nullptr;
    re->privateData = nullptr;
}

void SetFieldList(RecordExtractorObject_t* re, const char* names) {
    REBaseSetFieldList(re, names);
    if (RecordExtractorObject_t* cur = Current(re))
        cur->SetFieldList(cur, names);
}

void SetMarkupLevel(RecordExtractorObject_t* re, u32 level) {
    REBaseSetMarkupLevel(re, level);
    if (RecordExtractorObject_t* cur = Current(re))
        cur->SetMarkupLevel(cur, level);
}

void RecordUsage(RecordExtractorObject_t* re, const RERecord_t* record, const char* field,
                 u32 value) {
    if (!record) {
        if (RecordExtractorObject_t* cur = Current(re))
            cur->RecordUsage(cur, record, field, value);
        return;
    }
    const int m = MemberOfRecord(re, record);
    VirtualDatabase_t* member =
        m < 0 ? nullptr : GroupDatabaseGetMemberHandle(P(re)->group, static_cast<u32>(m));
    RecordExtractorObject_t* x = member ? member->extractor : nullptr;
    if (!x)
        return;
    x->Activate(x);
    x->RecordUsage(x, record, field, value);
    x->DeActivate(x);
}

// A record of a database outside the group (a marked record may name one)
// is refused with an error, not the end of the program.
int PositionRE(RecordExtractorObject_t* re, const RERecord_t* record) {
    const int m = MemberOfRecord(re, record);
    if (m < 0) {
        SetError(ERR_NO_MEMBER);
        return 0;
    }
    RecordExtractorObject_t* cur = Select(re, static_cast<u32>(m));
    return cur ? cur->PositionRE(cur, record) : 0;
}

// Each member in turn tries the link; a member that does not hold it leaves
// no error behind.
int FollowHotlink(RecordExtractorObject_t* re, const char* hotlink, u32 length) {
    const u32 n = GroupDatabaseGetMemberCount(P(re)->group);
    for (u32 i = 0; i < n; ++i) {
        RecordExtractorObject_t* cur = Select(re, i);
        if (!cur || !cur->FollowHotlink)
            continue;
        const int result = cur->FollowHotlink(cur, hotlink, length);
        ClearError();
        if (result != RE_HOTLINK_FAILED)
            return result;
    }
    return RE_HOTLINK_FAILED;
}

void SelectMember(RecordExtractorObject_t* re, u32 member) {
    Select(re, member);
}

// The current member's reading operations.
u32 CountFields(RecordExtractorObject_t* re) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->CountFields ? cur->CountFields(cur) : 0;
}

FieldInfo_t* Skipto(RecordExtractorObject_t* re, u32 index) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->Skipto ? cur->Skipto(cur, index) : nullptr;
}

FieldInfo_t* SkiptoField(RecordExtractorObject_t* re, const char* names, int* index) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->SkiptoField ? cur->SkiptoField(cur, names, index) : nullptr;
}

FieldInfo_t* SkiptoTagged(RecordExtractorObject_t* re, int direction, const char* tag, u32 flags,
                          int* index, int* count) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->SkiptoTagged ? cur->SkiptoTagged(cur, direction, tag, flags, index, count)
                                    : nullptr;
}

mmHandle GetRERecord(RecordExtractorObject_t* re, RERecord_t* out, const char* fields) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->GetRERecord ? cur->GetRERecord(cur, out, fields) : nullptr;
}

int IsRecordCached(RecordExtractorObject_t* re, u32 recordNumber) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->IsRecordCached ? cur->IsRecordCached(cur, recordNumber) : 0;
}

int CacheAhead(RecordExtractorObject_t* re, int forward) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->CacheAhead ? cur->CacheAhead(cur, forward) : 0;
}

int SetPipeText(RecordExtractorObject_t* re, Array_t* text, int length) {
    RecordExtractorObject_t* cur = Current(re);
    return cur && cur->SetPipeText ? cur->SetPipeText(cur, text, length) : 0;
}

// The field list and markup level are the base extractor's (the current
// member gets them when it is chosen); the record pipe is the current
// member's.
constexpr RecordExtractorObject_t kTemplate = {
    Activate,
    DeActivate,
    Destroy,
    SetFieldList,
    REBaseGetFieldList,
    CountFields,
    Skipto,
    SkiptoField,
    SkiptoTagged,
    SetMarkupLevel,
    REBaseGetMarkupLevel,
    RecordUsage,
    PositionRE,
    GetRERecord,
    FollowHotlink,
    IsRecordCached,
    nullptr,  // Unused16
    CacheAhead,
    nullptr,  // recordPipe
    SetPipeText,
    SelectMember,
    0,
    nullptr,
    0,
    nullptr,
    nullptr,
    0,
};

}  // namespace

RecordExtractorObject_t* GroupRECreate(VirtualDatabase_t* group) {
    auto* re = GroupNewRecord(kTemplate);
    auto* p = new GroupREPrivate;
    p->group = group;
    re->privateHandle = p;
    return re;
}
