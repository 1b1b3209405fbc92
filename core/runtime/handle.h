// Handle objects.
//
// Every object of the core engine is a handle object: a memory handle whose
// data begins with an operations record, a table of function pointers through
// which every caller reaches the object. Each kind of object (pipe, file,
// database, dictionary ...) has one record layout that its implementations
// fill with their own functions. The convention every kind follows:
//   1. the operations, in slot order; each takes the object's record address
//      as its first argument; the first three slots are always Activate,
//      DeActivate and Destroy;
//   2. the kind's public fields;
//   3. for kinds with private data: the private block's handle and its
//      pointer while the object is active (the kind's header gives the
//      order);
//   4. the activation count (u32).
//
// A kind's Create function allocates the record as one block (usually by
// copying a constant template with CoreHandleCreate) and answers the handle;
// its PtrCreate function fills a record that the caller holds. Whoever
// creates an object destroys it: Destroy frees what the object holds, and the
// creator frees the record's own handle with mmFree afterwards unless the
// kind's Destroy does so itself.
//
// Activations nest. Activate does its work only on the first activation and
// DeActivate undoes it only on the last; CoreFirstActivation and
// CoreLastDeactivation below are the two tests the kinds use.
#pragma once

#include <type_traits>

#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// ---- object helpers --------------------------------------------------------

// Allocates a single block of size bytes (category as given), copies the
// template (an operations record, possibly followed by initial fields) into
// it and zero-fills the rest; stores the block's address through record and
// answers the handle. templateSize bytes of the template are copied
// (templateSize <= size).
mmHandle CoreHandleCreate(void** record, const void* templ, u32 templateSize, u32 size,
                          u32 category);

// The same with a template of the record's whole size.
mmHandle CoreHandleCreate(void** record, const void* templ, u32 size, u32 category);

// The typed form: a new handle holding a copy of the template record.
template <typename T>
mmHandle CoreHandleCreate(T** record, const T& templ, u32 category) {
    static_assert(std::is_trivially_copyable_v<T>, "handle records are plain data");
    void* out = nullptr;
    mmHandle h = CoreHandleCreate(&out, &templ, sizeof(T), sizeof(T), category);
    *record = static_cast<T*>(out);
    return h;
}

// Destroys the object of a handle through its Destroy slot, frees the
// handle and clears it; nothing for a null handle. For the creator of a
// kind whose Destroy leaves the record's handle to it (see above).
template <typename T>
void CoreHandleDestroy(mmHandle& handle) {
    if (!handle)
        return;
    T* object = static_cast<T*>(handle);
    object->Destroy(object);
    mmFree(handle);
    handle = nullptr;
}

// mmAlloc with these arguments; stores the handle through handle and answers
// its data address.
void* CoreLockAlloc(mmHandle* handle, u32 size, u32 flags, u32 category, i32 pageSize);

// Allocates a single block of size bytes, copies size bytes of data into it,
// stores the handle through handle and answers the data address.
void* CoreAllocCopy(mmHandle* handle, const void* data, u32 size, u32 category);

// ---- activation tests ------------------------------------------------------

// The kinds differ in the test of the first activation:
//   CORE_ACTIVATE_EXACT  work when the count was exactly 0;
//   CORE_ACTIVATE_LOOSE  work when the new count is 0 or 1 as an unsigned
//                        number (also covers a count that an extra
//                        DeActivate brought to -1).
enum CoreActivationTest { CORE_ACTIVATE_EXACT, CORE_ACTIVATE_LOOSE };

// Increments the count; true when the activation work must be done.
bool CoreFirstActivation(u32* count, CoreActivationTest test = CORE_ACTIVATE_EXACT);

// Decrements the count; true when the new count is exactly 0, so the work of
// the activation must be undone.
bool CoreLastDeactivation(u32* count);

// ---- shared default operations ---------------------------------------------

// Takes any arguments, does nothing, answers 0 (the exported body).
int CoreReturnZero(...);

// Typed forms of the two shared default operations, for the slots that a
// kind leaves without work: CoreZeroOp<Slot>() is a function of the slot's
// own type that answers 0 (a value-initialised result); CoreEmptyOp<Slot>() is
// one that does nothing. Using these keeps every call through a slot a call of
// a function of exactly the slot's type.
//     ops.Activate = CoreEmptyOp<decltype(ops.Activate)>();
template <typename Fn>
struct CoreDefaultOps;

template <typename R, typename... A>
struct CoreDefaultOps<R (*)(A...)> {
    static R zero(A...) {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
    static R empty(A...) {
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

template <typename Fn>
constexpr Fn CoreZeroOp() {
    return &CoreDefaultOps<Fn>::zero;
}

template <typename Fn>
constexpr Fn CoreEmptyOp() {
    return &CoreDefaultOps<Fn>::empty;
}

// A slot's operation that answers one fixed value whatever it is given (a
// kind without keywords answers -1 for every keyword):
//     CoreValueOp<decltype(ops.GetKeyword), -1>()
template <typename Fn, auto Value>
struct CoreValueOps;

template <typename R, typename... A, auto Value>
struct CoreValueOps<R (*)(A...), Value> {
    static R answer(A...) { return static_cast<R>(Value); }
};

template <typename Fn, auto Value>
constexpr Fn CoreValueOp() {
    return &CoreValueOps<Fn, Value>::answer;
}
