/*
 * Hands out blocks that a handle owns or borrows and frees each one when its last owner goes. The
 * constructors settle where the block came from and whether it is owned; CopyFrom shares ownership
 * through a counted Share record, and Release gives one share back. The installed core functions
 * and the UseMM switch are globals, so both must be set before a handle is constructed if its new
 * block is to come from the core.
 */
#include "prim/prhandle.h"

#include <cstring>

namespace {
const prCoreMemory* core_memory = nullptr;
int use_mm = 0;
}  // namespace

const prCoreMemory* prSetCoreMemory(const prCoreMemory* memory) {
    const prCoreMemory* before = core_memory;
    core_memory = memory;
    return before;
}

const prCoreMemory* prGetCoreMemory() {
    return core_memory;
}

struct prHandle::Share {
    unsigned owners;
};

int prHandle::UseMM(int on) {
    int before = use_mm;
    use_mm = on ? 1 : 0;
    return before;
}

int prHandle::UsingMM() {
    return use_mm;
}

prHandle::prHandle(int, std::size_t size, int, int) {
    // A refusal by the core is final: the handle stays empty and prAlloc is not tried instead.
    if (use_mm && core_memory) {
        handle_ = core_memory->alloc(size ? size : 1);
        core_ = 1;
    } else {
        handle_ = prAlloc(size);
        if (handle_)
            std::memset(handle_, 0, size ? size : 1);
        core_ = 0;
    }
    owns_ = handle_ ? 1 : 0;
}

prHandle::prHandle(void* coreHandle, int owns)
    : handle_(coreHandle), owns_(coreHandle && owns ? 1 : 0), core_(core_memory ? 1 : 0) {}

prHandle::prHandle(const prHandle& other) {
    CopyFrom(other);
}

prHandle& prHandle::operator=(const prHandle& other) {
    if (this == &other)
        return *this;
    // When both handles own the same block its count is at least 2, so this Release cannot free
    // what CopyFrom is about to take.
    Release();
    CopyFrom(other);
    return *this;
}

prHandle::prHandle(prHandle&& other) noexcept
    : handle_(other.handle_),
      locked_(other.locked_),
      share_(other.share_),
      owns_(other.owns_),
      core_(other.core_) {
    // With owns_ cleared the source's destructor frees nothing, so the owner count needs no
    // change.
    other.handle_ = other.locked_ = nullptr;
    other.share_ = nullptr;
    other.owns_ = 0;
}

prHandle& prHandle::operator=(prHandle&& other) noexcept {
    if (this == &other)
        return *this;
    Release();
    handle_ = other.handle_;
    locked_ = other.locked_;
    share_ = other.share_;
    owns_ = other.owns_;
    core_ = other.core_;
    other.handle_ = other.locked_ = nullptr;
    other.share_ = nullptr;
    other.owns_ = 0;
    return *this;
}

prHandle::~prHandle() {
    Release();
}

void prHandle::CopyFrom(const prHandle& other) {
    handle_ = other.handle_;
    core_ = other.core_;
    locked_ = nullptr;
    share_ = nullptr;
    owns_ = 0;
    if (!other.owns_)
        return;
    // The source may be const, yet it must learn of the shared record: the count starts at 1 for
    // the source and becomes 2 with the copy.
    auto& source = const_cast<prHandle&>(other);
    if (!source.share_) {
        // The first copy of an owner: from now on the owners are counted.
        void* record = prAlloc(sizeof(Share));
        if (!record)
            return;  // the copy borrows
        source.share_ = static_cast<Share*>(record);
        source.share_->owners = 1;
    }
    share_ = source.share_;
    ++share_->owners;
    owns_ = 1;
}

void prHandle::Release() {
    if (owns_) {
        bool last = true;
        if (share_) {
            // With two owners the first Release goes from 2 to 1 and frees nothing; the second
            // reaches 0 and frees the record, then the block. A handle without a record is the
            // sole owner.
            last = --share_->owners == 0;
            if (last)
                prFree(share_);
        }
        if (last) {
            if (core_ && core_memory) {
                core_memory->release(handle_);
            } else {
                prFree(handle_);
            }
        }
    }
    handle_ = nullptr;
    locked_ = nullptr;
    share_ = nullptr;
    owns_ = 0;
}

void* prHandle::Lock() {
    if (!handle_)
        return nullptr;
    // For a prAlloc block the handle is already the address, so there is nothing to lock.
    locked_ = (core_ && core_memory) ? core_memory->lock(handle_) : handle_;
    return locked_;
}

void prHandle::Unlock() {
    if (handle_ && core_ && core_memory)
        core_memory->unlock(handle_);
}
