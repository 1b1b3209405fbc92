// The environment: the first object a program makes and the last it
// deletes.
//
// mmEnvironment starts the core's native layer and memory manager and ends
// fatal errors; core_Environment adds the file layer, the configuration
// loaded from the parameter file, the optional holdings module and idle
// pacing. The program derives its own environment from core_Environment.
//
// Life: construct (native layer started, handlers installed) -> Start
// (memory manager, file layer, configuration) -> optional StartHoldings ->
// work, with Idle called by the core through the idle handler -> delete
// (everything taken down in reverse; the core's reaper is its default
// again, the idle and debug handlers are removed, and a failed assertion
// ends through the core's fatal end).
//
// One environment at a time: the core's handlers reach the live one through
// prEnvironment::env. Environments are not copied (a copy would take down
// the core a second time).
#pragma once

#include <cstdarg>

#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/startup.h"
#include "prim/prenv.h"
#include "prim/prstring.h"
#include "wrap/config.h"
#include "wrap/corearray.h"

class mmEnvironment : public prEnvironment {
  public:
    // parameterFile: the tag file of settings (kept as a pointer: the text
    // must outlive the environment); errorFile: an error message file for
    // the core, or null; debugName: the debug output.
    mmEnvironment(const char* parameterFile, const char* errorFile, const char* debugName);
    ~mmEnvironment() override;

    // Starts the memory manager with the parameters and sends handles to
    // it. Answers 1.
    int Start() override;
    // The fatal end: reports once per process, dumps memory figures, then
    // ends through Assert.
    virtual void GrimReaper();
    // Takes down the memory manager and the native layer, then ends as the
    // base does.
    void Assert(const char* file, unsigned line, const char* expression) override;

    const char* GetParameterFile() const { return parameter_file_; }

  protected:
    // Fills the memory manager's configuration from the parameter file.
    virtual void LoadParameters(ConfigObject_t* config, const char* name);

  private:
    friend class core_Environment;
    static void Loader(void* config, const void* name);

    const char* parameter_file_;
};

class core_Environment : public mmEnvironment {
  public:
    // The module handle of the holdings module (null while none is loaded).
    static NativeModule holdings;

    // An idle rate of 0xFFFFFFFF counts as 0 (no idle handler).
    core_Environment(const char* parameterFile, const char* errorFile, const char* debugName,
                     unsigned idleRate);
    core_Environment(const core_Environment&) = delete;
    core_Environment& operator=(const core_Environment&) = delete;
    ~core_Environment() override;

    // Memory manager, file layer (volumes and the file cache), then the
    // configuration from the parameter file. Answers 1, or 0 when the
    // configuration could not be made.
    int Start() override;
    // Rate in hundredths of a second; 0xFFFFFFFF counts as 0. A non-zero
    // rate installs the idle handler, 0 removes it.
    void SetIdleRate(unsigned rate) override;
    // 1 when an idle pass is due (force: always), else 0.
    int Idle(int force) override;
    // Asked when a read failed; this class answers 0 (no retry).
    virtual int RetryOnReadError(const char* fileName);

    // The directory list handed to the volume table at Start (copied).
    void SetNativeVolpath(const char* path);
    // Makes every entry (not beginning with "@") an override directory.
    void SetOverrides(prStringArray& directories);
    static void SplitPath(const char* path, prString& drive, prString& directory, prString& file);

    // Loads the holdings module (once per process) and starts it with the
    // directory; null stops using it. 1 on success, 0 when the module, its
    // configuration item or its "module_init" is missing.
    int StartHoldings(const char* holdingsDirectory);
    void LoadDefaultHoldingsMessages();

    core_Config* GetConfiguration() const { return configuration_; }
    const char* GetCoreVersion() const { return "Core version 5.0"; }
    const char* GetCoreWrapperVersion() const { return "Object layer version 1.0"; }
    int GetProductivityBaton() const { return 0; }

    int GetMaxFileHandles() const { return max_files_; }
    core_Environment& SetMaxFileHandles(int n) {
        max_files_ = n;
        return *this;
    }
    int GetFileHandlesToLeave() const { return files_to_leave_; }
    core_Environment& SetFileHandlesToLeave(int n) {
        files_to_leave_ = n;
        return *this;
    }
    unsigned GetStreamSize() const { return stream_size_; }
    unsigned GetCacheSize() const { return cache_size_; }
    int GetHoldingsStarted() const { return holdings_started_; }

    // Tests: forgets the process-wide state (module handle, the once-only
    // flags, the idle clock) without unloading anything.
    static void ResetForTests();

  protected:
    void LoadParameters(ConfigObject_t* config, const char* name) override;
    virtual unsigned InitialStreamSize();
    virtual unsigned InitialCacheSize();

  private:
    friend class mmEnvironment;
    enum FileLayer { kFileLayerDown = 0, kFileLayerStarting = 1, kFileLayerUp = 2 };

    int file_layer_ = kFileLayerDown;
    core_Config* configuration_ = nullptr;
    void* configuration_handle_ = nullptr;
    unsigned stream_size_ = 0;
    unsigned cache_size_ = 0;
    int max_files_ = 10;
    int files_to_leave_ = 2;
    unsigned peak_near_ = 0;
    unsigned peak_far_ = 0;
    unsigned peak_virtual_ = 0;
    int holdings_started_ = 0;
    prString* volpath_ = nullptr;
};
