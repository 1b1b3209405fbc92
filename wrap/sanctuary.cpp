/*
 * Keeps a use count for each registered database and deletes unused ones when room is made.
 * AddDatabase and RemoveDatabase move the count; dropping the last use only marks the entry, and
 * the deletion waits for RemoveUnused, which AddDatabase and Disconnect call. Entries are matched
 * by database address, or by code in FindDatabase.
 */
#include "wrap/sanctuary.h"

#include <new>

#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"
#include "wrap/database.h"

core_DatabaseSanctuary* core_DatabaseSanctuary::Sharer = nullptr;

// The destination is raw storage, so the entry is constructed in place; a null source gives an
// empty entry with no uses.
void core_DatabaseSanctuary::EntryArray::CopyItem(void* destination, const void* source) {
    if (source)
        new (destination) Entry(*static_cast<const Entry*>(source));
    else
        new (destination) Entry{nullptr, prString(), 0, 0};
}

core_DatabaseSanctuary::core_DatabaseSanctuary() {
    Sharer = this;
}

core_DatabaseSanctuary::~core_DatabaseSanctuary() {
    // Cleared only when it is this one, so destroying an older sanctuary leaves a newer one in
    // use.
    if (Sharer == this)
        Sharer = nullptr;  // databases deleted below find no sanctuary
    while (entries_.GetCount() > 0)
        DeleteEntry(entries_.GetCount() - 1);
}

void core_DatabaseSanctuary::ResetForTests() {
    Sharer = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_WRAP, core_DatabaseSanctuary::ResetForTests);

unsigned core_DatabaseSanctuary::Find(const core_Database* database) const {
    for (unsigned i = 0; i < entries_.GetCount(); ++i) {
        if (entries_.At(i)->database == database)
            return i;
    }
    return core_Array::kNotFound;
}

void core_DatabaseSanctuary::DeleteEntry(unsigned i) {
    // Read before the entry is destroyed. The database is deleted last, when Find can no longer
    // meet it.
    core_Database* database = entries_.At(i)->database;
    entries_.Delete(i, 1);
    delete database;
}

void core_DatabaseSanctuary::AddDatabase(core_Database* database) {
    if (!database)
        return;
    const unsigned i = Find(database);
    if (i != core_Array::kNotFound) {
        Entry* entry = entries_.At(i);
        ++entry->usage;
        entry->releaseTime = 0;
    } else if (Entry* entry = entries_.At(entries_.GetCount())) {
        entry->database = database;
        entry->code = prString(database->GetDatabaseInfo().GetId());
        entry->usage = 1;
    }
    // Runs after the use is counted, so the database just added is not among the unused ones.
    RemoveUnused(1);
}

void core_DatabaseSanctuary::RemoveDatabase(core_Database* database) {
    const unsigned i = Find(database);
    if (i == core_Array::kNotFound)
        return;
    Entry* entry = entries_.At(i);
    // The test for zero keeps an extra release from wrapping the unsigned count.
    if (entry->usage > 0 && --entry->usage == 0)
        entry->releaseTime = NativeClock();
}

core_Database* core_DatabaseSanctuary::FindDatabase(const char* code) const {
    if (!code)
        return nullptr;
    const prString wanted(code);
    for (unsigned i = 0; i < entries_.GetCount(); ++i) {
        const Entry* entry = entries_.At(i);
        if (entry->code == wanted)
            return entry->database;
    }
    return nullptr;
}

unsigned core_DatabaseSanctuary::GetUsageCount(const core_Database* database) const {
    const unsigned i = Find(database);
    return i == core_Array::kNotFound ? 0 : entries_.At(i)->usage;
}

int core_DatabaseSanctuary::IsRegistered(const core_Database* database) const {
    return Find(database) != core_Array::kNotFound;
}

void core_DatabaseSanctuary::RemoveUnused(int keep) {
    // Unused groups first: deleting one releases its members' uses.
    for (unsigned i = 0; i < entries_.GetCount();) {
        const Entry* entry = entries_.At(i);
        if (entry->usage == 0 && entry->database->GetType() == core_Database::Group)
            DeleteEntry(i);
        else
            ++i;
    }
    // The index stays put after a deletion because the next entry moves into its place. The limit
    // is on all entries, used ones included: of seven unused local databases online, the first two
    // go and the remaining five stay.
    for (unsigned i = 0; i < entries_.GetCount();) {
        const Entry* entry = entries_.At(i);
        const bool kept = entry->usage > 0 || (keep && entries_.GetCount() <= kKeepAtMost &&
                                               entry->database->GetType() == core_Database::Local &&
                                               entry->database->IsOnline());
        if (kept)
            ++i;
        else
            DeleteEntry(i);
    }
}

void core_DatabaseSanctuary::Disconnect() {
    RemoveUnused(0);
    wait_time_ = 18000;
}
