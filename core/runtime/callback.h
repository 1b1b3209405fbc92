// Progress callback objects: the record through which long core operations
// (counting a search, sorting records, mapping terms) report progress and
// learn whether to go on.
//
// A worker checks a task in, reports {percent, count} for it while it runs,
// and checks it out. Report answers the caller's function's result: 0 asks
// the worker to stop. The record is a handle object: seven operations, the
// private block handle, its pointer while active and the activation count.
// The ready-made objects (core/search/cbmapper.h) forward the reports to a
// plain function of the caller; the object layer wraps them.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// The report a worker hands to Report. Record sorters and the term mapper
// pass records of their own whose first word is also the percentage.
struct CallBackReport_t {
    u32 percent;
    u32 count;
};

// The caller's function: called as function(report, user data); 0 asks the
// worker to stop.
using CallBackFn = int (*)(const void* report, void* userData);

struct CallBackObject_t {
    u32 (*Activate)(CallBackObject_t* cb);
    u32 (*DeActivate)(CallBackObject_t* cb);
    // Frees the private block; the record's handle is freed by its owner.
    void (*Destroy)(CallBackObject_t* cb);
    void (*SetCallBack)(CallBackObject_t* cb, CallBackFn function, void* userData);
    // A new task; the value is the mapper's own (see cbmapper.h).
    u32 (*CheckIn)(CallBackObject_t* cb, void* value);
    void (*CheckOut)(CallBackObject_t* cb, u32 taskId);
    int (*Report)(CallBackObject_t* cb, u32 taskId, const void* report);

    mmHandle privateHandle;
    void* privateData;  // while active
    u32 activations;
};
