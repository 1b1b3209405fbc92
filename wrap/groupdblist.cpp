#include "wrap/groupdblist.h"

#include "core/group/groupdb.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"

core_GroupDBList::core_GroupDBList() {
    list_type_ = GroupList;
    SetDBList(DBListHandle(GroupDBListCreate(), 0));
}

// Each member list's core list is destroyed once: the members give theirs
// up, and the core group list, which holds them all, destroys them with
// itself. Then the member objects go.
core_GroupDBList::~core_GroupDBList() {
    pDeActivate();
    pActivate();
    for (unsigned i = 0; i < count_; ++i)
        members_[i]->RemoveDbl();
    DBListHandle handle = RemoveDbl();
    if (auto* group = static_cast<DBList_t*>(handle.Handle())) {
        group->Destroy(group);
        mmFree(group);
    }
    for (unsigned i = 0; i < count_; ++i)
        delete members_[i];
    count_ = 0;
}

void core_GroupDBList::AddMember(core_CoreDBList* member) {
    if (!member)
        return;
    DBList_t* group = GetCoreObject();
    DBList_t* list = member->GetCoreObject();
    if (!group || !list) {
        delete member;  // a list without a core list lists nothing
        return;
    }
    if (count_ >= GROUPDB_MAX_LISTS || count_ >= kMaxMembers) {
        SetError(GROUPDB_ERR_TOO_MANY_LISTS);
        delete member;
        return;
    }
    group->AddList(group, list);
    members_[count_++] = member;
}

int core_GroupDBList::Refresh() {
    pDeActivate();
    pActivate();
    int changed = 0;
    for (int remote = 1; remote >= 0; --remote) {
        for (unsigned i = 0; i < count_; ++i) {
            const bool isRemote = members_[i]->GetType() == RemoteList;
            if (isRemote == (remote == 1) && members_[i]->Refresh())
                changed = 1;
        }
    }
    return changed;
}

void core_GroupDBList::Disconnect() {
    pDeActivate();
    pActivate();
    for (unsigned i = 0; i < count_; ++i)
        members_[i]->Disconnect();
}
