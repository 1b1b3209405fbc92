// Progress callback mappers: three ready-made callback objects
// (core/runtime/callback.h) that forward a worker's reports to a plain
// function of the caller.
//
//   CallBackSECreate      several tasks at once folded into one report
//                         (searches, group members, the term mapper)
//   CallBackSRCreate      the record sorter's reports, forwarded as they are
//   CallBackMapperCreate  the vocabulary mapper's reports, forwarded as they are
//
// The search callback's tasks: CheckIn(value) takes a pointer to a 32-bit
// flag or null. Tasks checked in with null are averaged; a task whose flag
// is non-zero holds the combined percentage down to its own while it is
// behind. Its function receives a CallBackSEReport_t.
//
// Each Create answers a handle (category 5) whose record the caller owns:
// Destroy, then mmFree. Single-threaded.
#pragma once

#include "core/runtime/callback.h"

// What the search callback forwards.
struct CallBackSEReport_t {
    u32 percent;
    u32 count;           // the counts of all tasks
    u32 unflaggedCount;  // the counts of the tasks checked in with null
};

mmHandle CallBackSECreate(CallBackFn function, void* userData);
mmHandle CallBackSRCreate(CallBackFn function, void* userData);
mmHandle CallBackMapperCreate(CallBackFn function, void* userData);

// The sorter's and the mapper's operations, exported by name.
u32 CallBackSRActivate(CallBackObject_t* cb);
u32 CallBackSRDeActivate(CallBackObject_t* cb);
void CallBackSRDestroy(CallBackObject_t* cb);
void CallBackSRSetCallBack(CallBackObject_t* cb, CallBackFn function, void* userData);
u32 CallBackSRCheckIn(CallBackObject_t* cb, void* value);
void CallBackSRCheckOut(CallBackObject_t* cb, u32 taskId);
int CallBackSRReport(CallBackObject_t* cb, u32 taskId, const void* report);

u32 MapCallBackActivate(CallBackObject_t* cb);
u32 MapCallBackDeActivate(CallBackObject_t* cb);
void MapCallBackDestroy(CallBackObject_t* cb);
void MapCallBackSetCallBack(CallBackObject_t* cb, CallBackFn function, void* userData);
u32 MapCallBackCheckIn(CallBackObject_t* cb, void* value);
void MapCallBackCheckOut(CallBackObject_t* cb, u32 taskId);
int MapperCallBackReport(CallBackObject_t* cb, u32 taskId, const void* report);
