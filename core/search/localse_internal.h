// The local search engine's modules: operations (localse.cpp), the run
// (localse_run.cpp), hits and positioning (localse_hits.cpp).
#pragma once

#include "core/search/localse.h"
#include "core/search/sestate.h"

inline LocalSEState_t* SEStateOf(SearchEngineObject_t* se) {
    return static_cast<LocalSEState_t*>(mmLock(se->privateHandle));
}

// Runs the statement: in count mode, or positioned on hit h. 1 when the
// nodes stand ready, 0 with an error pending.
int LocalSEExecute(LocalSEState_t* s, bool countMode, u32 h);
