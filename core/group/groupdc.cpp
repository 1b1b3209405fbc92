// The group dictionary: the members' dictionaries merged into one index
// (mergedict.h), built anew at every first activation. Positioning on a
// posting of an entry tells the group's record extractor which member holds
// it, so the record read next is that member's.
#include <string>

#include "core/dbfiles/dict.h"
#include "core/dbfiles/mergedict.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/scroller.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/handle.h"
#include "core/runtime/util.h"

namespace {

struct GroupDCPrivate {
    VirtualDatabase_t* group = nullptr;
    DCObject_t merged{};
    bool built = false;
    bool hasFields = false;
    std::string fields;  // the field list last given to SetPattern
    ScrollerObject_t scroller{};
    bool scrollerMade = false;
};

GroupDCPrivate* P(DCObject_t* dc) {
    return static_cast<GroupDCPrivate*>(dc->privateHandle);
}

void MakeScroller(DCObject_t* dc) {
    GroupDCPrivate* p = P(dc);
    DictScrollerPtrCreate(&p->scroller, dc);
    p->scrollerMade = true;
    dc->scroller = &p->scroller;
    p->scroller.Activate(&p->scroller);
}

void DropScroller(DCObject_t* dc) {
    GroupDCPrivate* p = P(dc);
    if (!p->scrollerMade)
        return;
    p->scroller.DeActivate(&p->scroller);
    p->scroller.Destroy(&p->scroller);
    p->scrollerMade = false;
    dc->scroller = nullptr;
}

int PositionRE(DCObject_t* dc, u32 index) {
    GroupDCPrivate* p = P(dc);
    const i32 owner = MergeDCPostingOwner(&p->merged, index);
    if (owner < 0)
        return 0;
    if (RecordExtractorObject_t* re = GroupDatabaseExtractor(p->group)) {
        re->Activate(re);
        re->SelectMember(re, static_cast<u32>(owner));
        re->DeActivate(re);
    }
    return p->merged.PositionRE(&p->merged, index);
}

void Activate(DCObject_t* dc) {
    if (!CoreFirstActivation(&dc->activations))
        return;
    GroupDCPrivate* p = P(dc);
    const u32 n = GroupDatabaseGetMemberCount(p->group);
    MergeDCPtrCreate(&p->merged, n, p->group);
    p->built = true;
    p->merged.Activate(&p->merged);
    for (u32 i = 0; i < n; ++i) {
        VirtualDatabase_t* member = GroupDatabaseGetMemberHandle(p->group, i);
        if (member && member->dictionary)
            MergeDCAddDictionary(&p->merged, member->dictionary);
    }
    const DCObject_t& m = p->merged;
    dc->Locate = m.Locate;
    dc->First = m.First;
    dc->Last = m.Last;
    dc->Next = m.Next;
    dc->Prev = m.Prev;
    dc->GetWord = m.GetWord;
    dc->PositionRE = PositionRE;
    dc->SetReadAhead = m.SetReadAhead;
    dc->GetPostings = m.GetPostings;
    dc->Extension = m.Extension;
    dc->CollectWords = m.CollectWords;
    dc->privateData = m.privateData;
    MakeScroller(dc);
}

void DropMerged(DCObject_t* dc) {
    GroupDCPrivate* p = P(dc);
    if (!p->built)
        return;
    DropScroller(dc);
    p->hasFields = false;
    p->fields.clear();
    p->merged.DeActivate(&p->merged);
    p->merged.Destroy(&p->merged);
    p->built = false;
    dc->privateData = nullptr;
}

void DeActivate(DCObject_t* dc) {
    if (dc->activations == 0 || !CoreLastDeactivation(&dc->activations))
        return;
    DropMerged(dc);
}

void Destroy(DCObject_t* dc) {
    if (!P(dc))
        return;
    DropMerged(dc);
    delete P(dc);
    dc->privateHandle = nullptr;
}

// A new field list changes what the index holds: the scroller's window is
// made again.
void SetPattern(DCObject_t* dc, const char* pattern, const char* fields) {
    GroupDCPrivate* p = P(dc);
    if (!p->built)
        return;
    if (p->hasFields && (!fields || ut_stricmp(fields, p->fields.c_str()) != 0)) {
        DropScroller(dc);
        MakeScroller(dc);
        p->hasFields = false;
        p->fields.clear();
    }
    if (fields) {
        p->hasFields = true;
        p->fields = fields;
    }
    p->merged.SetPattern(&p->merged, pattern, fields);
}

// Before the first activation the dictionary holds nothing.
void Nothing(DCObject_t*) {}
u32 NoWord(DCObject_t*, DictWord_t*) {
    return DC_STATUS_AFTER;
}

// Until its first activation the dictionary moves nowhere and holds no
// word; the operations it takes from the merged dictionary (locating,
// positioning, postings, extension, word collection) are null until then.
constexpr DCObject_t kTemplate = {
    Activate, DeActivate, Destroy, SetPattern, nullptr, Nothing, Nothing, Nothing, Nothing, NoWord,
    nullptr,  nullptr,    nullptr, nullptr,    nullptr, nullptr, nullptr, nullptr, 0,
};

}  // namespace

DCObject_t* GroupDCCreate(VirtualDatabase_t* group) {
    auto* dc = GroupNewRecord(kTemplate);
    auto* p = new GroupDCPrivate;
    p->group = group;
    dc->privateHandle = p;
    return dc;
}
