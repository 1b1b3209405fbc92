// The process-wide search cache: results of searches kept for re-use, and
// the node cache beside it. Both give memory back when the memory manager
// asks.
//
// The cache holds no results yet: the search engine fills it. What stands is
// its life, its size limit and its registration with the memory manager.
#pragma once

#include "core/runtime/kvtypes.h"

// Initialises the cache (and, at the first call, the node cache) and makes
// sure its memory-pressure callback is registered with the memory manager.
// Answers the registration (the notifier client number).
int SearchCacheCreate();

// Stores the size limit: before each search, unlocked entries are dropped
// while the cache is larger than the limit (0 keeps only locked entries). A
// non-zero limit also sizes the hit buffer of search engines made later.
void SearchCacheSetLimit(u32 limit);
u32 SearchCacheGetLimit();

// Frees every entry of the search cache and of the node cache.
void SearchCacheDestroy();

// The number of entries held (search cache and node cache together).
u32 SearchCacheEntryCount();

// Checks the callback out and forgets the limit.
void SearchCacheResetForTests();
