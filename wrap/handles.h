// Typed handles: a core record kept in a block of core memory, given a class
// type so that an object-layer class can own or borrow it and lock it.
//
// Each typed handle is a prHandle and adds nothing but the record's type:
// the block holds count records of that type, and Lock answers their
// address typed. Copies share ownership as prHandle's copies do.
//
// While the environment runs (prHandle::UseMM(1)) new blocks come from the
// core memory manager; the object layer installs the core memory functions
// into the primitives library when it is loaded.
#pragma once

#include "core/localdb/dblist.h"
#include "core/runtime/config.h"
#include "prim/prhandle.h"

struct CallBackObject_t;          // progress callback record of the search engine
struct VirtualDatabase_t;         // the database record
struct RERecordSupplierObject_t;  // record supplier record of the record sorter

template <class T>
class core_TypedHandle : public prHandle {
  public:
    // Room for one record.
    core_TypedHandle() : prHandle(1, sizeof(T), -1, -1) {}
    // Room for count records; the int is passed through (callers pass 1).
    core_TypedHandle(int kind, unsigned count) : prHandle(kind, sizeof(T) * count, -1, -1) {}
    // Wraps an existing core handle; its block is freed with the last owner
    // only when owns is non-zero.
    core_TypedHandle(void* coreHandle, int owns) : prHandle(coreHandle, owns) {}

    T* Lock() { return static_cast<T*>(prHandle::Lock()); }
    // The address the last Lock gave.
    explicit operator T*() const { return static_cast<T*>(Locked()); }
    T* Record() const { return static_cast<T*>(Locked()); }
};

using charHandle = core_TypedHandle<char>;
using core_CallBackHandle = core_TypedHandle<CallBackObject_t>;
using ConfigObjectHandle = core_TypedHandle<ConfigObject_t>;
using VirtualDatabaseHandle = core_TypedHandle<VirtualDatabase_t>;
using DBListHandle = core_TypedHandle<DBList_t>;
using RecordSupplierHandle = core_TypedHandle<RERecordSupplierObject_t>;

// Installs the core memory manager's functions into the primitives library
// (done when the object layer is loaded; repeating it is harmless).
void core_InstallCoreMemory();
