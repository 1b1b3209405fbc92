// Group databases as objects: several databases searched and browsed as
// one.
//
// core_GroupDatabase is a core_Database over a core group database that
// holds member core_Database objects: members are added one by one
// (AddMember), optionally sorted into the group order (SortMembers), and
// handed to the core group by Initialize, which first drops members whose
// media are not present. The group's information gets merged lists of the
// members' codes ("L01"), set ids ("L07"), thesaurus ids ("D18") and field
// lists, each field tagged with its member's set (grouprules.h).
//
// Ownership of the members: a group made with ownsMembers deletes its
// member objects (and, once initialised, the core group answers for their
// core databases); with a database sanctuary in use the members are the
// sanctuary's (the group registers each use and gives it back), and groups
// built by the database lists do not own them. Groups are not copied.
#pragma once

#include "wrap/corearray.h"
#include "wrap/database.h"

class core_GroupDatabase : public core_Database {
  public:
    using Compare = int (*)(core_Database** a, core_Database** b);

    // Database pointers in group order; the array neither copies nor
    // deletes the databases.
    class VDBArray : public core_Array {
      public:
        explicit VDBArray(unsigned flags = kDefaultFlags);
        VDBArray(const VDBArray& source);
        VDBArray& operator=(const VDBArray& source);
        ~VDBArray() override;
        void DeleteItem(void*) override {}
        void CopyItem(void* destination, const void* source) override;

        // Item i; null at or past the count.
        core_Database* operator[](unsigned i) const;
        void Append(core_Database* database);
        void Sort(Compare compare);
        void DeDupe(Compare compare);
        unsigned LSearch(core_Database* const* key, Compare compare, unsigned* position = nullptr,
                         unsigned start = 0, unsigned n = 0);
        unsigned BSearch(core_Database* const* key, Compare compare, unsigned* position = nullptr,
                         unsigned start = 0, unsigned n = 0);
    };

    // A new core group named by the text (null when the core cannot make
    // one: then the object has no core database and Count() is 0).
    core_GroupDatabase(const prString& name, int ownsMembers);
    core_GroupDatabase() : core_GroupDatabase(prString(), 1) {}
    core_GroupDatabase(const core_GroupDatabase&) = delete;
    core_GroupDatabase& operator=(const core_GroupDatabase&) = delete;
    ~core_GroupDatabase() override;

    // Appends the member and merges its information into the group's.
    // With checkDuplicate, a member whose code the group already has is
    // refused (and deleted when the group owns it).
    void AddMember(core_Database* member, int checkDuplicate);
    // Sorts the members (null: DescendingDateInSetOrder) until Initialize
    // has handed them to the core.
    void SortMembers(Compare compare);
    // Drops members whose media are not present, hands the rest to the core
    // group, then builds the contexts (none when no member is left).
    void Initialize() override;

    // The member at index, null past the members.
    core_Database* GetMember(unsigned index) override;
    // The group for an empty code; else the member of that code, or null.
    core_Database* GetMember(const char* code) override;
    unsigned GetMemberCount() const { return members_.GetCount(); }
    const prString& GetMemberCodes() const { return codes_; }
    int OwnsMembers() const { return owns_members_; }

    // Member orders (negative: a first). By set id, then the later end
    // date, then the code after the common part, then codes with a digit in
    // fourth place, then the greater title.
    static int DescendingDateInSetOrder(core_Database** a, core_Database** b);
    // The later end date first.
    static int DescendingDateOrder(core_Database** a, core_Database** b);

  protected:
    int pActivate() override;
    int pDeActivate() override;

  private:
    // Deletes the member when this group owns it and nobody else holds it.
    void Release(core_Database* member);

    VDBArray members_;
    prString codes_;
    int owns_members_;
};
