// Memory manager: notifier clients, the notify table and reclaims (chops).
//
// The notify table lists every handle that a client may free, in the order in
// which they were last registered, which is the order of last use: using a
// page or resizing re-registers the handle at the end. A reclaim therefore
// offers the least recently used handles first. Each handle's header keeps
// its entry's position so that unregistering costs one probe; cleared
// entries are squeezed out when the table comes close to full, and the table
// grows when reclaims cannot make room. A table full of live entries is
// brought well below the mark in one go, so that a compaction (a walk over
// the table) comes once per many registrations, and a chop starts at the
// first live entry (its first pass at the first entry of a first-pass
// client): registering and reclaiming cost the same however many handles
// are registered.
#include <cstdlib>
#include <cstring>

#include "core/runtime/mm.h"
#include "core/runtime/mm_internal.h"

namespace mmi {

namespace {

bool validClient(u32 client) {
    return client >= 1 && client <= g.clientCount && g.clients[client - 1].callback != nullptr;
}

// The table is made on first use, so registration works before mmInit too.
void ensureTable() {
    if (g.table != nullptr)
        return;
    g.table = static_cast<NotifyEntry*>(std::calloc(kNotifyInitial, sizeof(NotifyEntry)));
    if (g.table == nullptr)
        exhausted();
    g.tableCapacity = kNotifyInitial;
    g.tableCount = 0;
}

u32 compactThreshold() {
    return g.tableCapacity - kNotifyHeadroom;
}

bool firstPassClient(u32 client) {
    return client >= 1 && client <= g.clientCount && g.clients[client - 1].callback != nullptr &&
           g.clients[client - 1].notifyClass == MM_NOTIFY_FIRST;
}

void noteFirstPass(u32 position) {
    if (g.firstPassCount >= g.firstPassCapacity) {
        const u32 wanted = g.firstPassCapacity ? g.firstPassCapacity * 2 : 64;
        auto* bigger = static_cast<u32*>(std::realloc(g.firstPass, wanted * sizeof(u32)));
        if (bigger == nullptr)
            exhausted();
        g.firstPass = bigger;
        g.firstPassCapacity = wanted;
    }
    g.firstPass[g.firstPassCount++] = position;
}

// Keeps the live entries in their order and rewrites each moved handle's
// notify index.
void compact() {
    u32 kept = 0;
    g.firstPassCount = g.firstPassHead = 0;
    for (u32 i = 0; i < g.tableCount; ++i) {
        NotifyEntry entry = g.table[i];
        if (entry.client == 0)
            continue;
        header(entry.handle)->notifyIndex = kept;
        if (firstPassClient(entry.client))
            noteFirstPass(kept);
        g.table[kept++] = entry;
    }
    for (u32 i = kept; i < g.tableCount; ++i)
        g.table[i] = NotifyEntry{nullptr, 0};
    g.tableCount = kept;
    g.tableLive = kept;
    g.tableHead = 0;
}

void grow() {
    const u64 wanted = static_cast<u64>(g.tableCapacity) * 2;
    if (wanted > 0x7FFFFFFF)
        exhausted();
    auto* bigger = static_cast<NotifyEntry*>(
        std::realloc(g.table, static_cast<size_t>(wanted) * sizeof(NotifyEntry)));
    if (bigger == nullptr)
        exhausted();
    std::memset(bigger + g.tableCapacity, 0,
                (static_cast<size_t>(wanted) - g.tableCapacity) * sizeof(NotifyEntry));
    g.table = bigger;
    g.tableCapacity = static_cast<u32>(wanted);
}

// Appends {handle, client}; keeps the header's hint in step.
void append(mmHandle handle, u32 client) {
    ensureTable();
    if (g.tableCount >= g.tableCapacity)
        grow();
    BlockHeader* h = header(handle);
    h->notifier = client;
    h->notifyIndex = g.tableCount;
    if (firstPassClient(client))
        noteFirstPass(g.tableCount);
    g.table[g.tableCount++] = NotifyEntry{handle, client};
    ++g.tableLive;
}

void clearEntry(u32 at) {
    g.table[at] = NotifyEntry{nullptr, 0};
    --g.tableLive;
}

// Makes room when the table comes close to full: squeeze out cleared
// entries, then (when `reclaim`) ask clients to free handles down to an
// eighth below the mark, and grow the table when nothing more can be freed,
// so registrations always fit.
void makeRoom(bool reclaim) {
    if (g.tableCount < compactThreshold())
        return;
    compact();
    if (reclaim && g.tableCount >= compactThreshold()) {
        const u32 target = compactThreshold() - g.tableCapacity / 8;
        while (g.tableLive > target) {
            if (!chop(false))
                break;
        }
        compact();
    }
    if (g.tableCount >= compactThreshold())
        grow();
}

// The next entry from `at` on that a chop may offer in the pass, or
// g.tableCount. Leading cleared entries are passed for good.
u32 nextOffer(u32 at) {
    while (at < g.tableCount && g.table[at].client == 0)
        ++at;
    return at;
}

}  // namespace

u32 unregister(mmHandle handle) {
    BlockHeader* h = header(handle);
    const u32 client = h->notifier;
    if (client == 0)
        return 0;
    if (g.table != nullptr) {
        u32 at = h->notifyIndex;
        if (at >= g.tableCount || g.table[at].handle != handle || g.table[at].client == 0) {
            at = g.tableCount;
            for (u32 i = 0; i < g.tableCount; ++i) {
                if (g.table[i].handle == handle && g.table[i].client != 0) {
                    at = i;
                    break;
                }
            }
        }
        if (at < g.tableCount)
            clearEntry(at);
    }
    h->notifier = 0;
    return client;
}

void reregister(mmHandle handle, u32 client) {
    if (client == 0 || !validClient(client))
        return;
    append(handle, client);
    makeRoom(false);
}

namespace {

// Offers the entry at the position to its client. Answers true when that
// (or anything the callback did) freed memory.
bool offer(u32 at, int pass, bool emergency, u32 before) {
    const NotifyEntry entry = g.table[at];
    if (entry.client == 0 || entry.client > g.clientCount)
        return false;
    const NotifyClient client = g.clients[entry.client - 1];
    if (client.callback == nullptr || client.busy != 0)
        return false;
    if (pass == 1 && client.notifyClass != MM_NOTIFY_FIRST)
        return false;

    g.clients[entry.client - 1].busy = 1;
    const bool wasPanicking = g.panicking;
    g.panicking = true;
    if (emergency && g.emergency != nullptr) {
        g.heap.release(g.emergency);
        g.emergency = nullptr;
    }
    client.callback(client.userData, client.notifyClass, entry.handle);
    // The client array may have grown (or the client checked out).
    if (entry.client <= g.clientCount)
        g.clients[entry.client - 1].busy = 0;
    if (emergency && g.emergency == nullptr)
        g.emergency = g.heap.alloc(kEmergencyBytes);
    g.panicking = wasPanicking;

    if (g.vmused < before) {
        debugLine("mmChopChop: free()d %lu on pass %d\n",
                  static_cast<unsigned long>(before - g.vmused), pass);
        return true;
    }
    return false;
}

}  // namespace

bool chop(bool emergency) {
    const u32 before = g.vmused;
    // The counts are re-read after every callback: callbacks free handles
    // and register others. Pass 1 offers the entries of first-pass clients.
    while (g.firstPassHead < g.firstPassCount) {
        const u32 at = g.firstPass[g.firstPassHead];
        if (at < g.tableCount && g.table[at].client != 0)
            break;
        ++g.firstPassHead;
    }
    for (u32 i = g.firstPassHead; i < g.firstPassCount; ++i) {
        const u32 at = g.firstPass[i];
        if (at < g.tableCount && offer(at, 1, emergency, before))
            return true;
    }
    g.tableHead = nextOffer(g.tableHead);
    for (u32 i = g.tableHead; i < g.tableCount; i = nextOffer(i + 1)) {
        if (offer(i, 2, emergency, before))
            return true;
    }
    return false;
}

void freeNotifyState() {
    std::free(g.clients);
    g.clients = nullptr;
    g.clientCount = 0;
    std::free(g.table);
    g.table = nullptr;
    g.tableCount = 0;
    g.tableCapacity = 0;
    g.tableLive = g.tableHead = 0;
    std::free(g.firstPass);
    g.firstPass = nullptr;
    g.firstPassCount = g.firstPassCapacity = g.firstPassHead = 0;
}

}  // namespace mmi

using namespace mmi;

u32 mmCheckInNotify(u32 notifyClass, void* userData, mmNotifyFn callback) {
    u32 index = 0;
    while (index < g.clientCount && g.clients[index].callback != nullptr)
        ++index;
    if (index == g.clientCount) {
        auto* bigger = static_cast<NotifyClient*>(std::realloc(
            g.clients, (static_cast<size_t>(g.clientCount) + 1) * sizeof(NotifyClient)));
        if (bigger == nullptr)
            exhausted();
        g.clients = bigger;
        ++g.clientCount;
    }
    g.clients[index] = NotifyClient{userData, notifyClass, 0, callback};
    return index + 1;
}

void mmCheckOutNotify(u32 client) {
    if (client < 1 || client > g.clientCount)
        return;
    g.clients[client - 1] = NotifyClient{nullptr, 0, 0, nullptr};
    for (u32 i = 0; i < g.tableCount; ++i) {
        if (g.table[i].client != client)
            continue;
        header(g.table[i].handle)->notifier = 0;
        clearEntry(i);
    }
}

void mmNotifyMe(mmHandle handle, u32 client) {
    if (!isLive(handle)) {
        assertFailed(__LINE__, "mmNotifyMe: %p is not a live memory handle", handle);
        return;
    }
    unregister(handle);
    if (client == 0)
        return;
    if (!validClient(client)) {
        assertFailed(__LINE__, "mmNotifyMe: client %u of %p is not registered", client, handle);
        return;
    }
    append(handle, client);
    makeRoom(true);
}

u32 mmNotifierOfForTests(mmHandle handle) {
    return header(handle)->notifier;
}

i32 mmNotifyPositionForTests(mmHandle handle) {
    for (u32 i = 0; i < g.tableCount; ++i) {
        if (g.table[i].handle == handle && g.table[i].client != 0)
            return static_cast<i32>(i);
    }
    return -1;
}
