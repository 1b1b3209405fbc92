/*
 * Runs the core library inside a C++ environment object. The core's reaper, assert, debug and idle
 * callbacks carry no object, so small thunks find the live environment through prEnvironment::env
 * and forward to it. Start brings up the memory manager first, reading the parameters on the way,
 * then the file layer and last the configuration object. The destructors go backwards, with
 * core_Environment giving back what lives in core memory before mmEnvironment ends the memory
 * manager. The holdings module and a few flags belong to the process, not to one environment.
 */
#include "wrap/environment.h"

#include <cstring>

#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/testreset.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "prim/pralloc.h"

namespace {

// Process-wide: the holdings module is looked for once; the fatal report
// is written once; the clock of the last idle pass.
int holdings_not_looked_for = 1;
int reaper_reported = 0;
u32 last_idle_clock = 0;

// Null when no environment exists or it is of another class, since dynamic_cast passes null
// through; each caller tests for it.
mmEnvironment* LiveMM() {
    return dynamic_cast<mmEnvironment*>(prEnvironment::env);
}
core_Environment* LiveCore() {
    return dynamic_cast<core_Environment*>(prEnvironment::env);
}

// ---- handlers installed in the core ----

int ReaperThunk() {
    if (mmEnvironment* e = LiveMM())
        e->GrimReaper();
    return 0;
}

// Stays installed after the environment is gone: a failed assertion then
// ends through the core's own fatal end.
int AssertThunk(const char* expression, const char* file, int line) {
    if (prEnvironment* e = prEnvironment::env) {
        e->Assert(file, static_cast<unsigned>(line), expression);
        return 0;
    }
    SBadEnd("Assertion failed: %s, file %s, line %d", expression ? expression : "",
            file ? file : "", line);
}

// File-read traces get level 1, everything else level 3.
int DebugThunk(const char* format, va_list args) {
    prEnvironment* e = prEnvironment::env;
    if (!e || !format)
        return 0;
    // The 9 characters compared are the newline and the 8 letters of FileRead.
    unsigned level = std::strncmp(format, "\nFileRead", 9) == 0 ? 1 : 3;
    e->vDebugOut(level, format, args);
    return 0;
}

// A rate of 0 ends here too, so Idle isn't reached through the core while idling is off.
i32 IdleThunk() {
    core_Environment* e = LiveCore();
    if (!e || e->GetIdleRate() == 0)
        return 0;
    return e->Idle(0);
}

using HoldingsVoidFn = void (*)();
using HoldingsPathFn = void (*)(const char*);
using HoldingsMessagesFn = void (*)(ConfigObject_t*);

}  // namespace

// Shared by all environments, while holdings_started_ belongs to one; the destructor frees the
// module only when its own environment started it.
NativeModule core_Environment::holdings = nullptr;

// ---- mmEnvironment ---------------------------------------------------------------------

mmEnvironment::mmEnvironment(const char* parameterFile, const char* errorFile,
                             const char* debugName)
    : prEnvironment(debugName), parameter_file_(parameterFile) {
    core_InstallCoreMemory();
    Nativity();
    if (errorFile)
        SetErrorFiles(errorFile);
    NativeSetReaperHandler(ReaperThunk);
}

// The base half of the teardown: core_Environment's destructor has already run, so handles it held
// in core memory must be gone by now. The own reaper stays installed until the memory manager is
// down, then the default one takes over.
mmEnvironment::~mmEnvironment() {
    mmDebug(0, -1);
    mmTerminate();
    prHandle::UseMM(0);
    Mortality();
    NativeSetReaperHandler(DefaultReaper);
}

// A plain function handed to mmInit, which has no object to pass; the live environment is looked
// up instead.
void mmEnvironment::Loader(void* config, const void* name) {
    if (mmEnvironment* e = LiveMM())
        e->LoadParameters(static_cast<ConfigObject_t*>(config), static_cast<const char*>(name));
}

int mmEnvironment::Start() {
    prEnvironment::Start();
    mmInit(parameter_file_, Loader, 0xC000, 0);
    // Handles may turn to the memory manager only once mmInit has set it up; the destructor
    // switches them back.
    prHandle::UseMM(1);
    return 1;
}

// The memory manager starts before the file layer, so the parameter file is
// read with a file layer of its own, taken down again at once.
void mmEnvironment::LoadParameters(ConfigObject_t* config, const char* name) {
    if (!config)
        return;
    if (name) {
        // Taken down in the reverse order of its start. Start later builds the lasting file layer
        // with the configured sizes, which aren't known until this load is done.
        VXFileInitialize(4096, 0);
        NativeFSInitialize(nullptr);
        TagFileLoad(config, name);
        NativeFSTerminate();
        VXFileTerminate();
    }
    ConfigActivate(config);
    ConfigDeActivate(config);
}

// Works in two passes. The first fatal error is reported and, if an error trap is set, control
// jumps there and the function doesn't return. A later fatal error, or a first one without traps,
// goes on to the memory dump and ends in Assert.
void mmEnvironment::GrimReaper() {
    if (!reaper_reported) {
        // Set before any output, so a fatal error raised while reporting takes the second path
        // instead of reporting again.
        reaper_reported = 1;
        DebugOut(kAlways, "\nFatal error terminated program: %x\n", LastErrorCode());
        DebugOut(kAlways, "%s", LastErrorMsg());
        DebugOut(kAlways, "\n");
        if (NErrorTraps() > 0) {
            // With 3 traps set, two are removed and the jump goes to the one left.
            while (NErrorTraps() > 1)
                RemoveErrorTrap();
            NextErrorTrap();  // lands in the outermost trap; never comes back
        }
    }
    u32 code = LastErrorCode();
    if (code == 64513 || code == 64514) {
        mmDebug(1, -1);
        for (i32 i = 0; i <= 126; ++i)
            mmDebug(0x780, i);
    } else if (code == 64562 || code == 64520) {
        mmDebug(1, -1);
        for (i32 i = 0; i <= 126; ++i)
            mmDebug(0xF80, i);
        for (i32 i = 0; i <= 126; ++i)
            mmDebug(0x7080, i);
    } else {
        mmDebug(0, -1);
    }
    // The message travels in the file argument and the error code in the line argument.
    Assert(LastErrorMsg(), code, "GrimReaper");
}

// The memory manager is shut down before the base class reports, so nothing from here on may use
// core handles.
void mmEnvironment::Assert(const char* file, unsigned line, const char* expression) {
    mmTerminate();
    Mortality();
    prEnvironment::Assert(file, line, expression);
}

// ---- core_Environment --------------------------------------------------------------------

core_Environment::core_Environment(const char* parameterFile, const char* errorFile,
                                   const char* debugName, unsigned idleRate)
    : mmEnvironment(parameterFile, errorFile, debugName) {
    SetIdleRate(idleRate);
    NativeSetAssertHandler(AssertThunk);
    NativeSetDebugHandler(DebugThunk);
}

core_Environment::~core_Environment() {
    delete volpath_;
    volpath_ = nullptr;

    // The cleanup function lies in the module, so it is called before the library is freed. A
    // module without it is simply unloaded.
    if (holdings_started_ && holdings) {
        if (auto destroy = reinterpret_cast<HoldingsVoidFn>(
                NativeGetProcAddr(holdings, "DestroyHoldingsObjects")))
            destroy();
        NativeFreeLibrary(holdings);
        holdings = nullptr;
    }

    if (file_layer_ == kFileLayerUp) {
        VXFileTerminate();
        NativeFSTerminate();
    }

    // The wrapper only borrows the core object, so it goes first; then the object is destroyed
    // under a lock, and last its handle is unlocked and freed.
    if (configuration_) {
        delete configuration_;
        configuration_ = nullptr;
    }
    if (configuration_handle_) {
        ConfigDestroy(static_cast<ConfigObject_t*>(mmLock(configuration_handle_)));
        mmUnlock(configuration_handle_);
        mmFree(configuration_handle_);
        configuration_handle_ = nullptr;
    }

    if (CoreDebug) {
        u32 nearTotal = mmNBytes(0x701);
        u32 farTotal = mmNBytes(0x702);
        // Widened to 64 bits because a 32-bit product would overflow from 42,949,673 bytes up. A
        // peak of 50,000,000 out of 200,000,000 prints 25; a total of 0 prints 0.
        DebugOut(kAlways, "\nMax Near Locked %lu Percent of Total %lu",
                 static_cast<unsigned long>(peak_near_),
                 nearTotal ? static_cast<unsigned long>(u64{peak_near_} * 100 / nearTotal) : 0ul);
        DebugOut(kAlways, "\nMax Far Locked %lu Percent of Total %lu",
                 static_cast<unsigned long>(peak_far_),
                 farTotal ? static_cast<unsigned long>(u64{peak_far_} * 100 / farTotal) : 0ul);
        DebugOut(kAlways, "\nMax Virtual Used %lu", static_cast<unsigned long>(peak_virtual_));
    }

    // Nothing is left for the core to call back into.
    NativeSetIdleHandler(nullptr);
    NativeSetDebugHandler(nullptr);
}

// The highest unsigned value counts as 0, and 0 removes the idle handler from the core altogether.
void core_Environment::SetIdleRate(unsigned rate) {
    if (rate == 0xFFFFFFFFu)
        rate = 0;
    prEnvironment::SetIdleRate(rate);
    NativeSetIdleHandler(rate ? IdleThunk : nullptr);
}

// Returns 1 when an idle pass is due. The memory peaks are sampled before that test, so calls that
// return 0 still count towards them.
int core_Environment::Idle(int force) {
    if (CoreDebug) {
        u32 nearLocked = mmNBytes(0x401);
        u32 farLocked = mmNBytes(0x402);
        u32 inUse = mmNBytes(0x60F);
        if (nearLocked > peak_near_)
            peak_near_ = nearLocked;
        if (farLocked > peak_far_)
            peak_far_ = farLocked;
        if (inUse > peak_virtual_)
            peak_virtual_ = inUse;
    }
    u32 now = NativeClock();
    // Unsigned subtraction survives a clock wrap: from 0xFFFFFFF0 to 0x10 gives 32. The rate must
    // be exceeded: at rate 50, a difference of 50 is too early and 51 is due. A forced pass
    // restarts the interval as well.
    if (!force && now - last_idle_clock <= GetIdleRate())
        return 0;
    last_idle_clock = now;
    return 1;
}

int core_Environment::RetryOnReadError(const char*) {
    return 0;
}

void core_Environment::LoadParameters(ConfigObject_t* config, const char* name) {
    mmEnvironment::LoadParameters(config, name);
    if (!config)
        return;
    // The base version leaves the object deactivated, so it is activated again for the reads.
    ConfigActivate(config);
    CoreDebug = static_cast<u32>(ConfigGetNumericValue(config, "CORE.DEBUG", 0));
    if (CoreDebug)
        SetDebugLevel(CoreDebug);
    // A size of 0, also the default, tells Start to work one out from the memory budget.
    stream_size_ = static_cast<u32>(ConfigGetNumericValue(config, "CORE.STREAMSIZE", 0));
    cache_size_ = static_cast<u32>(ConfigGetNumericValue(config, "CORE.CACHESIZE", 0));
    max_files_ = ConfigGetNumericValue(config, "CORE.MAXFILES", 10);
    files_to_leave_ = ConfigGetNumericValue(config, "CORE.FILESTOLEAVE", 2);
    ConfigDeActivate(config);
}

unsigned core_Environment::InitialStreamSize() {
    u32 budget = mmNBytes(0x303);
    // A budget of 600,000 gives 100,000 and 139,999 gives 6000; the result is then capped at the
    // largest block that can be locked.
    u32 size = budget >= 140000 ? budget / 6 : 6000;
    u32 limit = mmMaxLockSize();
    return size < limit ? size : limit;
}

unsigned core_Environment::InitialCacheSize() {
    // One unit per 2048 of the budget: 1,048,576 gives 512.
    return mmNBytes(0x303) >> 11;
}

int core_Environment::Start() {
    mmEnvironment::Start();  // loads the parameters

    // The destructor takes the file layer down only in the kFileLayerUp state, which is set after
    // both initializations have returned.
    file_layer_ = kFileLayerStarting;
    if (stream_size_ == 0)
        stream_size_ = InitialStreamSize();
    if (cache_size_ == 0)
        cache_size_ = InitialCacheSize();
    // The path is used once and released, so SetNativeVolpath has to be called before Start to
    // have an effect on it.
    if (volpath_) {
        NativeFSInitialize(volpath_->GetPtr());
        delete volpath_;
        volpath_ = nullptr;
    } else {
        NativeFSInitialize(nullptr);
    }
    VXFileInitialize(stream_size_, cache_size_);
    file_layer_ = kFileLayerUp;

    // The environment keeps the core object in a core handle of its own and
    // destroys it itself; the configuration only borrows it.
    configuration_handle_ = ConfigCreate();
    ConfigObjectHandle handle(configuration_handle_, 0);
    ConfigObject_t* object = handle.Lock();
    // The parameter file is read a second time here, into the environment's own object; the first
    // read filled the one supplied during mmInit.
    if (GetParameterFile()) {
        ConfigActivate(object);
        TagFileLoad(object, GetParameterFile());
        ConfigDeActivate(object);
    }
    handle.Unlock();
    configuration_ = new core_Config(handle);
    return configuration_ ? 1 : 0;
}

void core_Environment::SetNativeVolpath(const char* path) {
    delete volpath_;
    volpath_ = path ? new prString(path) : nullptr;
}

// Cuts a path into drive, directory and file without the separators between them.
// "C:\dir\file.txt" gives "C", "dir" and "file.txt"; "C:file" gives no directory, and "dir\" gives
// no file. A null path leaves all three empty.
void core_Environment::SplitPath(const char* path, prString& drive, prString& directory,
                                 prString& file) {
    drive.DestroyBuffer();
    directory.DestroyBuffer();
    file.DestroyBuffer();
    if (!path)
        return;
    const long n = static_cast<long>(std::strlen(path));
    long lastSeparator = -1, startMark = -1, driveMark = -1;
    bool colonSeen = false;
    // Scans from the end, so lastSeparator keeps the rightmost mark, while driveMark is
    // overwritten until it holds the leftmost colon. Index 0 isn't examined; a leading backslash
    // is dealt with after the loop.
    for (long i = n - 1; i >= 1; --i) {
        char c = path[i];
        bool separator = c == '/' || c == '\\';
        if ((separator || c == ':') && lastSeparator < 0)
            lastSeparator = i;
        if (separator)
            startMark = i;
        if (c == ':') {
            if (!colonSeen)
                startMark = i;
            colonSeen = true;
            driveMark = i;
        }
    }
    long start = 0;
    if (driveMark >= 0) {
        drive = prString(path, static_cast<int>(driveMark));
        start = startMark + 1;  // the directory follows the mark
    }
    if (start < n && path[start] == '\\')
        ++start;
    if (lastSeparator >= 0) {
        if (start < lastSeparator)
            directory = prString(path + start, static_cast<int>(lastSeparator - start));
        if (lastSeparator + 1 < n)
            file = prString(path + lastSeparator + 1);
    } else if (start < n) {
        file = prString(path + start);
    }
}

void core_Environment::SetOverrides(prStringArray& directories) {
    NativeFSActivate();
    directories.Activate();
    for (unsigned i = 0; i < directories.GetCount(); ++i) {
        prString* entry = directories.At(i);
        if (!entry || (*entry)[0] == '@')
            continue;
        // Without the closing backslash SplitPath would take the last directory for a file name:
        // "C:\data" would give file "data" instead of directory "data". The entry in the caller's
        // array is itself changed.
        if (entry->GetSize() == 0 || (*entry)[entry->GetSize() - 1] != '\\')
            *entry += "\\";
        prString drive, directory, file;
        SplitPath(entry->GetPtr(), drive, directory, file);
        mmHandle path = NativeFSMakePath(drive.IsEmpty() ? nullptr : drive.GetPtr(),
                                         directory.IsEmpty() ? nullptr : directory.GetPtr(),
                                         file.IsEmpty() ? nullptr : file.GetPtr(), 0);
        if (path)
            NativeFSSetOverrideDirectory(path);
    }
    directories.DeActivate();
    NativeFSDeActivate();
}

// A null directory turns holdings off and counts as success. Otherwise 1 means the module is
// loaded and initialized; a failed search isn't repeated, so later calls stop at the null test and
// return 0.
int core_Environment::StartHoldings(const char* holdingsDirectory) {
    if (!holdingsDirectory) {
        holdings_started_ = 0;
        return 1;
    }
    if (holdings_not_looked_for) {
        holdings_not_looked_for = 0;  // looked for once per process
        const char* configured = NativeLibraryConfigured("component.holdings");
        if (!configured)
            return 0;
        prString name(configured);  // the configuration's line buffer is shared
        holdings = NativeLoadLibraryFile(name.GetPtr());
        if (!holdings)
            return 0;
        NativeSetLastError(0);
    }
    if (!holdings)
        return 0;
    auto init = reinterpret_cast<ComponentModuleInit>(NativeGetProcAddr(holdings, "module_init"));
    if (!init)
        return 0;
    // module_init is required and runs before the path is set; SetHoldingsPath is optional.
    init();
    if (auto setPath =
            reinterpret_cast<HoldingsPathFn>(NativeGetProcAddr(holdings, "SetHoldingsPath")))
        setPath(holdingsDirectory);
    holdings_started_ = 1;
    return 1;
}

// Does nothing until both Start and StartHoldings have succeeded, as it needs the configuration
// object and the module.
void core_Environment::LoadDefaultHoldingsMessages() {
    if (!holdings_started_ || !holdings || !configuration_)
        return;
    if (auto load = reinterpret_cast<HoldingsMessagesFn>(
            NativeGetProcAddr(holdings, "LoadHoldingsMessages")))
        load(configuration_->GetCoreObject());
}

// Puts the process-wide state back to its initial values, so the next test can look for the module
// and report a fatal error again.
void core_Environment::ResetForTests() {
    holdings = nullptr;
    holdings_not_looked_for = 1;
    reaper_reported = 0;
    last_idle_clock = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_WRAP, core_Environment::ResetForTests);
// The primitive allocator lies below the core and cannot register its own
// reset; the object layer, the lowest layer above it that links it, does.
KV_REGISTER_TEST_RESET(TEST_RESET_MEMORY, prAllocResetForTests);
