// A group of database lists shown as one list: the local list and the
// servers' lists side by side. Indexes run through the member lists in the
// order they were added; opening, locating and describing an entry go to
// the member list that holds it.
//
// The member lists are owned by the group list object (each keeps its own
// core list); the core group list only refers to them. At most nine
// members, the core's limit.
#pragma once

#include "wrap/dblist.h"

class core_GroupDBList : public core_CoreDBList {
  public:
    static constexpr unsigned kMaxMembers = 10;

    core_GroupDBList();
    core_GroupDBList(const core_GroupDBList&) = delete;
    core_GroupDBList& operator=(const core_GroupDBList&) = delete;
    ~core_GroupDBList() override;

    // Takes the list over (null adds nothing). A member past the core's
    // limit is refused with an error pending and deleted (it was ours).
    void AddMember(core_CoreDBList* member);
    unsigned CountMembers() const { return count_; }
    core_CoreDBList* GetMember(unsigned i) const { return i < count_ ? members_[i] : nullptr; }

    // Remote members first, then the others; non-zero when any changed.
    int Refresh() override;
    void Disconnect() override;
    Type GetType() override { return GroupList; }

  private:
    core_CoreDBList* members_[kMaxMembers] = {};
    unsigned count_ = 0;
};
