// The group database list: up to nine database lists (the local list and
// the servers' lists) shown as one. Indices run through the lists in the
// order they were added.
#include <vector>

#include "core/group/group_internal.h"
#include "core/group/groupdb.h"
#include "core/localdb/dblist.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

struct GroupListPrivate {
    std::vector<DBList_t*> lists;
};

GroupListPrivate* P(DBList_t* list) {
    return static_cast<GroupListPrivate*>(list->privateHandle);
}

void Activate(DBList_t* list) {
    if (list->activations++ > 0)
        return;
    list->privateData = list->privateHandle;
    for (DBList_t* l : P(list)->lists)
        l->Activate(l);
}

void DeActivate(DBList_t* list) {
    if (list->activations <= 0 || --list->activations > 0)
        return;
    for (DBList_t* l : P(list)->lists)
        l->DeActivate(l);
    list->privateData = nullptr;
}

void Destroy(DBList_t* list) {
    GroupListPrivate* p = P(list);
    if (!p)
        return;
    for (DBList_t* l : p->lists) {
        // The activation AddList took while the group list was active.
        if (list->activations > 0)
            l->DeActivate(l);
        l->Destroy(l);
        mmFree(l);
    }
    delete p;
    list->privateHandle = nullptr;
    list->privateData = nullptr;
}

// A tenth list is refused (the list stays as it was) with an error pending.
void AddList(DBList_t* list, DBList_t* other) {
    GroupListPrivate* p = P(list);
    if (!other)
        return;
    if (p->lists.size() >= GROUPDB_MAX_LISTS) {
        SetError(GROUPDB_ERR_TOO_MANY_LISTS);
        return;
    }
    p->lists.push_back(other);
    if (list->activations > 0)
        other->Activate(other);
}

u32 Count(DBList_t* list) {
    u32 n = 0;
    for (DBList_t* l : P(list)->lists)
        n += l->Count(l);
    return n;
}

// The list an index falls in, and the index within it; beyond every list the
// last list gets the rest (and answers as for an index past its count).
DBList_t* Route(DBList_t* list, u32* index) {
    const std::vector<DBList_t*>& lists = P(list)->lists;
    if (lists.empty())
        return nullptr;
    for (size_t i = 0; i + 1 < lists.size(); ++i) {
        const u32 n = lists[i]->Count(lists[i]);
        if (*index < n)
            return lists[i];
        *index -= n;
    }
    return lists.back();
}

ConfigObject_t* GetInfo(DBList_t* list, u32 index) {
    DBList_t* l = Route(list, &index);
    return l ? l->GetInfo(l, index) : nullptr;
}

VirtualDatabase_t* Open(DBList_t* list, u32 index) {
    DBList_t* l = Route(list, &index);
    return l ? l->Open(l, index) : nullptr;
}

template <typename Ask>
i32 FirstAnswer(DBList_t* list, Ask ask) {
    u32 before = 0;
    for (DBList_t* l : P(list)->lists) {
        const i32 found = ask(l);
        if (found != -1)
            return found + static_cast<i32>(before);
        before += l->Count(l);
    }
    return -1;
}

i32 LocateVolume(DBList_t* list, const char* volume, u32* count) {
    if (count)
        *count = 0;
    return FirstAnswer(list, [&](DBList_t* l) { return l->LocateVolume(l, volume, count); });
}

i32 Locate(DBList_t* list, const char* code) {
    return FirstAnswer(list, [&](DBList_t* l) { return l->Locate(l, code); });
}

// Every list refreshes, even after one has answered that it changed.
int Refresh(DBList_t* list) {
    int changed = 0;
    for (DBList_t* l : P(list)->lists)
        if (l->Refresh(l))
            changed = 1;
    return changed;
}

constexpr DBList_t kTemplate = {
    Activate,     DeActivate, Destroy, AddList, Count,   GetInfo, Open,
    LocateVolume, Locate,     Refresh, 0,       nullptr, nullptr,
};

}  // namespace

DBList_t* GroupDBListCreate() {
    auto* list = GroupNewRecord(kTemplate);
    list->privateHandle = new GroupListPrivate;
    return list;
}
