// Progress callback mappers.
#include "core/search/cbmapper.h"

#include <cstring>

#include "core/runtime/handle.h"

namespace {

// Turns progress reports into calls of one user function, through three kinds of object with the
// same CallBackObject_t layout. Creation allocates a private block for the object and stores the
// function and its user data there through SetCallBack. The search kind keeps a list of checked-in
// tasks and merges their latest reports into one before calling the function. The sorter and
// mapper kinds remember the last figures but pass on the report pointer they were given. A report
// answers what the function answers, or 1 when no function is set.
constexpr u32 kCategory = 5;

// ---- the search callback -------------------------------------------------------------

struct SETask {
    u32 id;
    const u32* value;  // a flag that holds the percentage down, or null
    u32 percent;
    u32 count;
};

struct SEPrivate {
    CallBackFn function;
    u32 taskCount;
    mmHandle tasks;  // SETask[taskCount], null when none
    // Last id given out; a check-out does not lower it, so ids stay distinct until the counter
    // wraps.
    u32 idCounter;
    void* userData;
};

// Goes through the handle, not privateData, so it also works before the first activation, as when
// Create sets the callback.
SEPrivate* SEOf(CallBackObject_t* cb) {
    return static_cast<SEPrivate*>(mmLock(cb->privateHandle));
}

SETask* TasksOf(SEPrivate* p) {
    return p->tasks ? static_cast<SETask*>(mmLock(p->tasks)) : nullptr;
}

u32 CountedActivate(CallBackObject_t* cb) {
    if (CoreFirstActivation(&cb->activations))
        cb->privateData = mmLock(cb->privateHandle);
    return cb->activations;
}

u32 CountedDeActivate(CallBackObject_t* cb) {
    // The count is tested first, so a surplus deactivation leaves it at 0.
    if (cb->activations > 0 && CoreLastDeactivation(&cb->activations))
        cb->privateData = nullptr;
    return cb->activations;
}

void SEDestroy(CallBackObject_t* cb) {
    // A null handle marks an object already destroyed, which makes a second call harmless.
    if (!cb->privateHandle)
        return;
    SEPrivate* p = SEOf(cb);
    // The task list goes first, because its handle is stored in the block freed next.
    mmFree(p->tasks);
    mmFree(cb->privateHandle);
    cb->privateHandle = nullptr;
    cb->privateData = nullptr;
}

void SESetCallBack(CallBackObject_t* cb, CallBackFn function, void* userData) {
    SEPrivate* p = SEOf(cb);
    p->function = function;
    p->userData = userData;
}

u32 SECheckIn(CallBackObject_t* cb, void* value) {
    SEPrivate* p = SEOf(cb);
    const u32 size = (p->taskCount + 1) * static_cast<u32>(sizeof(SETask));
    p->tasks = p->tasks ? mmSetSize(p->tasks, size) : mmAlloc(size, MM_SINGLE, kCategory, 0);
    // Locked after the resize, since an address taken earlier might no longer hold.
    SETask* t = TasksOf(p);
    // Keeps the caller's pointer, not the flag's value: SEReport reads through it at each report,
    // so the flag must outlive the task's check-in.
    t[p->taskCount] = {p->idCounter + 1, static_cast<const u32*>(value), 0, 0};
    ++p->taskCount;
    return ++p->idCounter;
}

void SECheckOut(CallBackObject_t* cb, u32 taskId) {
    SEPrivate* p = SEOf(cb);
    SETask* t = TasksOf(p);
    for (u32 i = 0; i < p->taskCount; ++i) {
        if (t[i].id != taskId)
            continue;
        // Closes the gap and keeps the order: removing index 1 of 4 tasks moves the last 2 down.
        std::memmove(t + i, t + i + 1, (p->taskCount - i - 1) * sizeof(SETask));
        --p->taskCount;
        break;
    }
    // Nulling the handle makes the next check-in allocate a new list instead of resizing a freed
    // one.
    if (p->taskCount == 0 && p->tasks) {
        mmFree(p->tasks);
        p->tasks = nullptr;
    }
}

// Stores the task's report, then folds every task into one report for the
// function: the mean percentage of the tasks without a flag, held down to
// the percentage of any task whose flag is set.
int SEReport(CallBackObject_t* cb, u32 taskId, const void* report) {
    SEPrivate* p = SEOf(cb);
    SETask* t = TasksOf(p);
    CallBackReport_t in{};
    if (report)
        std::memcpy(&in, report, sizeof in);
    // An unknown id stores nothing, yet the merged report below is still sent.
    for (u32 i = 0; i < p->taskCount; ++i) {
        if (t[i].id == taskId) {
            t[i].percent = in.percent;
            t[i].count = in.count;
        }
    }
    // The 100 stands when no task lacks a flag pointer, including when there are no tasks.
    CallBackSEReport_t out{100, 0, 0};
    u64 sum = 0;
    u32 unflagged = 0;
    for (u32 i = 0; i < p->taskCount; ++i) {
        out.count += t[i].count;
        // Tests the pointer, not the flag: a task with a flag stays out of the mean even while its
        // flag is 0.
        if (!t[i].value) {
            sum += t[i].percent;
            out.unflaggedCount += t[i].count;
            ++unflagged;
        }
    }
    // Integer division drops the fraction: tasks at 50 and 75 give 62. The test avoids dividing by
    // zero.
    if (unflagged)
        out.percent = static_cast<u32>(sum / unflagged);
    // With a mean of 62, a task at 40 whose flag is set lowers the result to 40; with its flag at
    // 0 the result stays 62.
    for (u32 i = 0; i < p->taskCount; ++i) {
        if (t[i].value && *t[i].value && t[i].percent < out.percent)
            out.percent = t[i].percent;
    }
    return p->function ? p->function(&out, p->userData) : 1;
}

// ---- the sorter's and the mapper's callbacks ---------------------------------------

struct SRPrivate {
    CallBackFn function;
    void* userData;
    // Number of open check-ins, which also serves as the id answered, so an id can recur after a
    // check-out.
    u32 checkIns;
    u32 lastPercent;
    u32 lastCount;
};

SRPrivate* SROf(CallBackObject_t* cb) {
    return static_cast<SRPrivate*>(mmLock(cb->privateHandle));
}

mmHandle Create(const CallBackObject_t& templ, u32 privateSize, CallBackFn function,
                void* userData) {
    CallBackObject_t* cb = nullptr;
    mmHandle h = CoreHandleCreate(&cb, templ, kCategory);
    // The zero fill matters: SetCallBack writes only the function and user data, so counters and
    // the task handle must start at 0.
    cb->privateHandle = mmAlloc(privateSize, MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    // Called through the object so that each kind fills its own private layout; userData sits at
    // different places in the two structs.
    cb->SetCallBack(cb, function, userData);
    return h;
}

}  // namespace

u32 CallBackSRActivate(CallBackObject_t* cb) {
    return CountedActivate(cb);
}
u32 CallBackSRDeActivate(CallBackObject_t* cb) {
    return CountedDeActivate(cb);
}
void CallBackSRDestroy(CallBackObject_t* cb) {
    if (!cb->privateHandle)
        return;
    mmFree(cb->privateHandle);
    cb->privateHandle = nullptr;
    cb->privateData = nullptr;
}
void CallBackSRSetCallBack(CallBackObject_t* cb, CallBackFn function, void* userData) {
    SRPrivate* p = SROf(cb);
    p->function = function;
    p->userData = userData;
}
u32 CallBackSRCheckIn(CallBackObject_t* cb, void*) {
    SRPrivate* p = SROf(cb);
    p->lastPercent = 0;
    p->lastCount = 0;
    return ++p->checkIns;
}
void CallBackSRCheckOut(CallBackObject_t* cb, u32) {
    SRPrivate* p = SROf(cb);
    // Without this test an unmatched check-out would wrap the unsigned count.
    if (p->checkIns)
        --p->checkIns;
    p->lastPercent = 0;
    p->lastCount = 0;
}
int CallBackSRReport(CallBackObject_t* cb, u32, const void* report) {
    SRPrivate* p = SROf(cb);
    CallBackReport_t in{};
    if (report)
        std::memcpy(&in, report, sizeof in);
    p->lastPercent = in.percent;
    p->lastCount = in.count;
    // The function gets the caller's own pointer, null included, not the local copy.
    return p->function ? p->function(report, p->userData) : 1;
}

u32 MapCallBackActivate(CallBackObject_t* cb) {
    return CountedActivate(cb);
}
u32 MapCallBackDeActivate(CallBackObject_t* cb) {
    return CountedDeActivate(cb);
}
void MapCallBackDestroy(CallBackObject_t* cb) {
    CallBackSRDestroy(cb);
}
void MapCallBackSetCallBack(CallBackObject_t* cb, CallBackFn function, void* userData) {
    CallBackSRSetCallBack(cb, function, userData);
}
u32 MapCallBackCheckIn(CallBackObject_t* cb, void* value) {
    return CallBackSRCheckIn(cb, value);
}
void MapCallBackCheckOut(CallBackObject_t* cb, u32 taskId) {
    CallBackSRCheckOut(cb, taskId);
}
int MapperCallBackReport(CallBackObject_t* cb, u32, const void* report) {
    SRPrivate* p = SROf(cb);
    u32 percent = 0;
    // Only the leading u32 is read, so lastCount keeps its value here.
    if (report)
        std::memcpy(&percent, report, sizeof percent);
    p->lastPercent = percent;
    return p->function ? p->function(report, p->userData) : 1;
}

mmHandle CallBackSECreate(CallBackFn function, void* userData) {
    static constexpr CallBackObject_t kSE = {
        CountedActivate, CountedDeActivate, SEDestroy, SESetCallBack, SECheckIn,
        SECheckOut,      SEReport,          nullptr,   nullptr,       0,
    };
    return Create(kSE, sizeof(SEPrivate), function, userData);
}

mmHandle CallBackSRCreate(CallBackFn function, void* userData) {
    static constexpr CallBackObject_t kSR = {
        CallBackSRActivate,
        CallBackSRDeActivate,
        CallBackSRDestroy,
        CallBackSRSetCallBack,
        CallBackSRCheckIn,
        CallBackSRCheckOut,
        CallBackSRReport,
        nullptr,
        nullptr,
        0,
    };
    return Create(kSR, sizeof(SRPrivate), function, userData);
}

mmHandle CallBackMapperCreate(CallBackFn function, void* userData) {
    // Differs from the sorter's table in behaviour only at Report, as the other entries forward to
    // the sorter's functions.
    static constexpr CallBackObject_t kMapper = {
        MapCallBackActivate,
        MapCallBackDeActivate,
        MapCallBackDestroy,
        MapCallBackSetCallBack,
        MapCallBackCheckIn,
        MapCallBackCheckOut,
        MapperCallBackReport,
        nullptr,
        nullptr,
        0,
    };
    // Must be sized as SRPrivate, the layout those forwarded functions work on.
    return Create(kMapper, sizeof(SRPrivate), function, userData);
}
