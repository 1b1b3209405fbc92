// The database sanctuary: the process registry of open databases shared
// between the users of the database lists.
//
// A registered database belongs to the sanctuary: users check it in
// (core_Database::ShareCheckIn, which adds a use) and out (which drops one),
// and the sanctuary deletes databases nobody uses when it makes room
// (RemoveUnused), keeping a few local ones whose media are present so that
// reopening them is cheap. The static Sharer points at the sanctuary in use
// (the one constructed last); the database classes consult it.
//
// The program makes the sanctuary (on the heap or in a scope that outlives
// every database it registers) and deletes it last: its destruction deletes
// every registered database.
#pragma once

#include "prim/pralloc.h"
#include "prim/prstring.h"
#include "wrap/corearray.h"

class core_Database;

class core_DatabaseSanctuary {
  public:
    PR_ALLOCATED

    // The sanctuary in use, or null.
    static core_DatabaseSanctuary* Sharer;

    // How many unused local databases RemoveUnused(1) leaves at most.
    static constexpr unsigned kKeepAtMost = 5;

    core_DatabaseSanctuary();
    // The entries would be deleted twice: sanctuaries are not copied.
    core_DatabaseSanctuary(const core_DatabaseSanctuary&) = delete;
    core_DatabaseSanctuary& operator=(const core_DatabaseSanctuary&) = delete;
    // Deletes every registered database.
    ~core_DatabaseSanctuary();

    // Registers a use of the database (a new one is taken over with its
    // code), then makes room with RemoveUnused(1).
    void AddDatabase(core_Database* database);
    // Drops a use; the last one records the release time.
    void RemoveDatabase(core_Database* database);
    // The registered database of that code (exact bytes), or null.
    core_Database* FindDatabase(const char* code) const;
    // Its uses; 0 when not registered.
    unsigned GetUsageCount(const core_Database* database) const;
    int IsRegistered(const core_Database* database) const;
    unsigned GetCount() const { return entries_.GetCount(); }
    // Deletes unused group databases, then every unused database except
    // (keep non-zero) up to kKeepAtMost local ones whose media are present.
    void RemoveUnused(int keep);
    // Drops every unused database and starts afresh; databases in use stay
    // registered (their users still hold them).
    void Disconnect();
    void SetWaitTime(unsigned long wait) { wait_time_ = wait; }
    unsigned long GetWaitTime() const { return wait_time_; }

    // Tests: forgets the sanctuary in use without deleting it.
    static void ResetForTests();

  private:
    struct Entry {
        core_Database* database;
        prString code;
        unsigned usage;
        unsigned releaseTime;
    };
    class EntryArray : public core_Array {
      public:
        EntryArray() : core_Array(sizeof(Entry), kDefaultFlags) {}
        ~EntryArray() override { DeleteAll(); }
        void DeleteItem(void* item) override { static_cast<Entry*>(item)->~Entry(); }
        void CopyItem(void* destination, const void* source) override;
        Entry* At(unsigned i) { return static_cast<Entry*>(Of(i)); }
        const Entry* At(unsigned i) const { return static_cast<const Entry*>(Of(i)); }
    };

    unsigned Find(const core_Database* database) const;
    // Takes entry i out of the registry, then deletes its database.
    void DeleteEntry(unsigned i);

    EntryArray entries_;
    unsigned long wait_time_ = 18000;
};
