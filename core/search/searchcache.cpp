// The process-wide search cache and node cache: life, limit and the
// memory-manager registration.
#include "core/search/searchcache.h"

#include "core/runtime/mm.h"

namespace {

// Notifier class of the search caches: offered in the second pass of a
// reclaim, after the block caches.
constexpr u32 kSearchCacheNotifyClass = 1;

struct SearchCacheState {
    u32 client = 0;  // notifier client number, 0 before the first Create
    u32 limit = 0;
    bool nodeCacheMade = false;
    u32 entries = 0;
};

SearchCacheState gCache;

// The memory manager offers a handle the cache registered. The caches
// register no handle while they hold no entries, so nothing is ever offered.
void GiveBack(void*, u32, mmHandle) {}

}  // namespace

int SearchCacheCreate() {
    if (!gCache.nodeCacheMade)
        gCache.nodeCacheMade = true;
    if (gCache.client == 0) {
        gCache.client = mmCheckInNotify(kSearchCacheNotifyClass, &gCache, GiveBack);
    }
    return static_cast<int>(gCache.client);
}

void SearchCacheSetLimit(u32 limit) {
    gCache.limit = limit;
}

u32 SearchCacheGetLimit() {
    return gCache.limit;
}

void SearchCacheDestroy() {
    gCache.entries = 0;
}

u32 SearchCacheEntryCount() {
    return gCache.entries;
}

void SearchCacheResetForTests() {
    if (gCache.client)
        mmCheckOutNotify(gCache.client);
    gCache = SearchCacheState();
}
