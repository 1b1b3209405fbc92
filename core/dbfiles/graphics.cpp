// The local graphics provider.
#include "core/dbfiles/graphics.h"

#include <cstring>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/vxfile.h"

namespace {

constexpr u32 kProviderCategory = 1;
constexpr u32 kStateCategory = 2;

// Falls back to locking the handle when state is not set, so LocalOpen does not depend on an
// earlier activation.
LocalGraphicsState_t* State(GraphicsProviderObject_t* p) {
    return static_cast<LocalGraphicsState_t*>(p->state ? p->state : mmLock(p->stateHandle));
}

// Serves the null provider as both Activate and DeActivate; its count stays 0.
int NullActivate(GraphicsProviderObject_t*) {
    return 0;
}
void NullDestroy(GraphicsProviderObject_t*) {}
int NullOpen(GraphicsProviderObject_t*, const char*, const char*, u32, GraphicOpenResult_t*) {
    return 0;
}

int LocalActivate(GraphicsProviderObject_t* p) {
    if (CoreFirstActivation(&p->activations))
        p->state = mmLock(p->stateHandle);
    return static_cast<int>(p->activations);
}

// Sets the code for a file that does not open: the provider's own code
// replaces whatever the failed open left behind.
void FailOpen(u32 code, u32 pendingBefore) {
    // Clears only an error that arose during this open. One that was pending before the call is
    // not cleared here.
    if (pendingBefore == ERR_NONE && LastErrorCode() != ERR_NONE)
        ClearError();
    SetError(code);
}

// Opens a physical file object; null (the object released) when it does not open.
VXFILE_T* OpenPhysical(const char* name, mmHandle* handle) {
    *handle = PhysicalFileCreate(name);
    auto* file = static_cast<VXFILE_T*>(*handle);
    if (file->Open(file))
        return file;
    // Destroy works on the object's own memory, so it has to run before the handle is freed.
    file->Destroy(file);
    mmFree(*handle);
    *handle = nullptr;
    return nullptr;
}

void Release(VXFILE_T* file, mmHandle handle) {
    file->Close(file);
    file->Destroy(file);
    mmFree(handle);
}

// The graphic number of a decimal text (leading digits; none gives 0);
// false when it does not fit 32 bits.
bool ParseNumber(const char* text, u32* number) {
    // Checked after every digit, the 64-bit value is refused long before it could wrap. "12ab"
    // gives 12, "4294967296" is refused, and a null text counts as empty.
    u64 n = 0;
    for (const char* c = text ? text : ""; *c >= '0' && *c <= '9'; ++c) {
        n = n * 10 + static_cast<u64>(*c - '0');
        if (n > 0xFFFFFFFFull)
            return false;
    }
    *number = static_cast<u32>(n);
    return true;
}

u32 Le32(const u8* b) {
    // The top byte is widened to u32 first, since shifting it as an int could reach the sign bit.
    // Bytes 10 27 00 00 (hex) give 10000.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<u32>(b[3]) << 24);
}

// Looks the entry up in the index, checks its range against the data file and wraps that range in
// a virtual file. out is written only on success.
int LocalOpen(GraphicsProviderObject_t* p, const char*, const char* number, u32,
              GraphicOpenResult_t* out) {
    LocalGraphicsState_t* s = State(p);
    // Taken before any file is touched, so that FailOpen can tell a new error from an older one.
    const u32 before = LastErrorCode();
    u32 g = 0;
    if (s->indexNameTooLong || !ParseNumber(number, &g)) {
        FailOpen(GRAPHICS_ERR_INDEX, before);
        return 0;
    }
    mmHandle indexHandle = nullptr;
    VXFILE_T* index = OpenPhysical(s->indexName, &indexHandle);
    if (!index) {
        FailOpen(GRAPHICS_ERR_INDEX, before);
        return 0;
    }
    // The entry must lie wholly inside the index.
    const u64 at = GRAPHICS_INDEX_HEADER + static_cast<u64>(GRAPHICS_ENTRY_SIZE) * g;
    const u64 indexSize = index->Size(index);
    u8 entry[GRAPHICS_ENTRY_SIZE] = {};
    // The tests run in order: the read happens only for an entry inside the index, at a position
    // that fits the i32 parameter.
    bool ok = at + GRAPHICS_ENTRY_SIZE <= indexSize && at <= 0x7FFFFFFFull &&
              index->Read(index, entry, static_cast<i32>(at), GRAPHICS_ENTRY_SIZE, 0) ==
                  GRAPHICS_ENTRY_SIZE;
    // Released before ok is tested, so neither outcome leaves the index open.
    Release(index, indexHandle);
    if (!ok) {
        FailOpen(GRAPHICS_ERR_INDEX, before);
        return 0;
    }
    const u32 offset = Le32(entry);
    const u32 length = Le32(entry + 4);
    // The cast keeps the sign: bytes FF FF become -1, also in the wider out->type.
    const i16 type = static_cast<i16>(entry[8] | (entry[9] << 8));

    mmHandle dataHandle = nullptr;
    // A name that was too long is not tried at all and ends like a file that does not open.
    VXFILE_T* data = s->dataNameTooLong ? nullptr : OpenPhysical(s->dataName, &dataHandle);
    if (!data) {
        FailOpen(GRAPHICS_ERR_DATA, before);
        return 0;
    }
    const u64 dataSize = data->Size(data);
    // Added in 64 bits, so a large offset and length cannot wrap to a small sum. A range ending
    // exactly at the end of the data is accepted. The two limits are needed because AddPart takes
    // i32 values. A bad range is reported as an index error, as the entry is what is wrong.
    if (static_cast<u64>(offset) + length > dataSize || offset > 0x7FFFFFFFu ||
        length > 0x7FFFFFFFu) {
        Release(data, dataHandle);
        FailOpen(GRAPHICS_ERR_INDEX, before);
        return 0;
    }
    data->Close(data);
    mmHandle virtualHandle = VirtualFileCreate();
    auto* file = static_cast<VXFILE_T*>(virtualHandle);
    // From here the data file object goes with the virtual file; unlike on the failing paths, it
    // is not released here.
    file->AddPart(file, dataHandle, static_cast<i32>(offset), static_cast<i32>(length));
    out->type = type;
    out->file = virtualHandle;
    return 1;
}

// Copies the value of the tag into a name field; false when it does not fit.
bool CopyName(ConfigObject_t* config, const char* tag, char* name) {
    const char* value = ConfigGetStringValue(config, tag, "");
    // Cleared first, so a value that does not fit leaves an empty name and not a cut one. The
    // longest that fits has 127 characters, plus the terminator.
    std::memset(name, 0, GRAPHICS_NAME_SIZE);
    if (std::strlen(value) >= GRAPHICS_NAME_SIZE)
        return false;
    std::strcpy(name, value);
    return true;
}

}  // namespace

// Stops at 0, so surplus calls do no harm to the unsigned count. The state pointer is kept even at
// 0.
int LocalGraphicsProviderDeActivate(GraphicsProviderObject_t* p) {
    if (p->activations > 0)
        --p->activations;
    return static_cast<int>(p->activations);
}

void LocalGraphicsProviderDestroy(GraphicsProviderObject_t* p) {
    if (p->stateHandle)
        mmFree(p->stateHandle);
    // With both fields null, a second Destroy frees nothing.
    p->stateHandle = nullptr;
    p->state = nullptr;
}

// A database without a graphics index has a provider that opens nothing.
constexpr GraphicsProviderObject_t kNullProvider = {
    NullActivate, NullActivate, NullDestroy, NullOpen, nullptr, nullptr, 0,
};
constexpr GraphicsProviderObject_t kLocalProvider = {
    LocalActivate,
    LocalGraphicsProviderDeActivate,
    LocalGraphicsProviderDestroy,
    LocalOpen,
    nullptr,
    nullptr,
    0,
};

mmHandle LocalGraphicsProviderCreate(ConfigObject_t* config) {
    ConfigActivate(config);
    // Called without a buffer, just to learn whether the item exists.
    const bool hasIndex = ConfigGetItem(config, CFG_42_GRAPHICS_INDEX, nullptr, 0) != nullptr;
    GraphicsProviderObject_t* p = nullptr;
    mmHandle handle =
        CoreHandleCreate(&p, hasIndex ? kLocalProvider : kNullProvider, kProviderCategory);
    if (hasIndex) {
        p->stateHandle =
            mmAlloc(sizeof(LocalGraphicsState_t), MM_SINGLE | MM_ZEROFILL, kStateCategory, 0);
        auto* s = static_cast<LocalGraphicsState_t*>(mmLock(p->stateHandle));
        std::memset(s, 0, sizeof *s);
        p->state = s;
        // A name that is too long does not stop the creation; the flag makes each later LocalOpen
        // fail.
        s->indexNameTooLong = CopyName(config, CFG_42_GRAPHICS_INDEX, s->indexName) ? 0 : 1;
        if (ConfigGetItem(config, CFG_41_GRAPHICS_DATA, nullptr, 0)) {
            s->dataNameTooLong = CopyName(config, CFG_41_GRAPHICS_DATA, s->dataName) ? 0 : 1;
        } else {
            ConfigStoreNumericValue(config, CFG_BANG13_GRAPHICS, 0);
        }
    }
    ConfigDeActivate(config);
    return handle;
}
