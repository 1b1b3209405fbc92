// Native services, the portable part: the native file table with its lazy
// descriptors and least-recently-used eviction, reads with the retry
// handler, library look-ups and the time text. Every system call goes
// through the OS table (native_posix.cpp / native_win32.cpp).
#include "core/runtime/native.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/testreset.h"

u32 NativeReadCount = 0;

namespace {

constexpr i32 kFree = -2;    // slot not in use
constexpr i32 kClosed = -1;  // in use, no descriptor
constexpr u32 kNoLimit = 0xFFFFFFFF;
constexpr u32 kNameCategory = 9;
constexpr size_t kMaxOpenPath = 259;      // longest native path opened
constexpr size_t kRetryPathSize = 128;    // path handed to the retry handler
constexpr size_t kHostPathSize = 1024;    // a mapped host path
constexpr i64 kMaxFileSize = 0x7FFFFFFF;  // offsets are signed 32-bit

struct Slot {
    i32 fd = kFree;
    u32 stamp = 0;
    u8 shareCount = 0;
    i32 nameSum = 0;
    i32 mode = 0;
    mmHandle name = nullptr;
};

struct Table {
    Slot slots[NATIVE_FILE_SLOTS];
    u32 highWater = 0;
    u32 lruClock = 0;
    u32 openCount = 0;
    u32 limit = kNoLimit;
    NativePathMapper mapper = nullptr;
    char procError[512] = {};
};

Table t;

bool ValidSlot(NativeFileHandle slot) {
    return slot >= 0 && slot < NATIVE_FILE_SLOTS && t.slots[slot].fd != kFree;
}

// Asserts that the caller passed a slot in use.
bool CheckSlot(NativeFileHandle slot, const char* file, int line) {
    if (ValidSlot(slot))
        return true;
    NativeAssert("valid native file slot", file, line);
    return false;
}
#define CHECK_SLOT(slot) CheckSlot((slot), __FILE__, __LINE__)

const char* SlotName(const Slot& s) {
    return static_cast<const char*>(s.name);
}

i32 NameSum(const char* path) {
    i32 sum = 0;
    for (const char* p = path; *p != '\0'; ++p)
        sum += static_cast<signed char>(*p);
    return sum;
}

// Stamps the slot with the LRU clock. When the clock is spent, every open
// slot's stamp is divided by 8 and the clock restarts at 0x20000000: order
// is kept without renumbering.
void Stamp(Slot& s) {
    if (t.lruClock == 0xFFFFFFFF) {
        for (u32 i = 0; i < t.highWater; ++i)
            if (t.slots[i].fd >= 0)
                t.slots[i].stamp >>= 3;
        t.lruClock = 0x20000000;
    }
    s.stamp = t.lruClock++;
}

// The least recently used descriptor opened read-only, or -1.
i32 ChooseVictim() {
    i32 victim = -1;
    for (u32 i = 0; i < t.highWater; ++i) {
        const Slot& s = t.slots[i];
        if (s.fd < 0 || (s.mode & 3) != 0)
            continue;
        if (victim < 0 || s.stamp < t.slots[victim].stamp)
            victim = static_cast<i32>(i);
    }
    return victim;
}

void CloseDescriptor(Slot& s) {
    if (s.fd < 0)
        return;
    // A close that fails after writes may have lost what they wrote (a
    // full disc can answer only then): the writer must hear of it.
    if (NativeOsCalls().close(s.fd) != 0 && (s.mode & (NATIVE_O_WRONLY | NATIVE_O_RDWR)) != 0)
        SetError(NATIVE_ERR_IO);
    s.fd = kClosed;
    if (t.openCount > 0)
        --t.openCount;
}

bool CloseVictim() {
    i32 victim = ChooseVictim();
    if (victim < 0)
        return false;
    CloseDescriptor(t.slots[victim]);
    return true;
}

// The host path of a native path; false when it cannot be had (too long or
// refused by the mapper).
bool HostPath(const char* native, char* out, size_t size) {
    if (std::strlen(native) > kMaxOpenPath)
        return false;
    if (t.mapper != nullptr)
        return t.mapper(native, out, static_cast<u32>(size));
    std::snprintf(out, size, "%s", native);
    return true;
}

// Takes the lowest free slot for a copy of the path. With every slot taken
// the operation that wanted a file fails through the error trap: the user
// reaches the limit by opening many databases and files, which must not end
// the program.
NativeFileHandle TakeSlot(const char* path) {
    if (path == nullptr)
        path = "";
    for (i32 i = 0; i < NATIVE_FILE_SLOTS; ++i) {
        Slot& s = t.slots[i];
        if (s.fd != kFree)
            continue;
        size_t length = std::strlen(path);
        mmHandle name = mmAlloc(static_cast<u32>(length + 1), MM_SINGLE, kNameCategory, 0);
        std::memcpy(name, path, length + 1);
        s = Slot{};
        s.fd = kClosed;
        s.name = name;
        s.mode = NATIVE_MODE_READ;  // a fresh slot never inherits a stale mode
        if (static_cast<u32>(i) >= t.highWater)
            t.highWater = static_cast<u32>(i) + 1;
        return i;
    }
    FollowErrorTrap(NATIVE_ERR_SLOTS_FULL);
}

// Opens the host path into the slot. Answers 1, or 0 with *kind set.
int OpenInto(Slot& s, const char* native, int mode, int* kind) {
    char host[kHostPathSize];
    if (!HostPath(native, host, sizeof host)) {
        *kind = std::strlen(native) > kMaxOpenPath ? NATIVE_OS_FAILED : NATIVE_OS_NOT_FOUND;
        return 0;
    }
    const NativeOs& os = NativeOsCalls();
    *kind = NATIVE_OS_OK;
    int fd = os.open(host, mode | NATIVE_O_BINARY, kind);
    if (fd < 0) {
        if (*kind == NATIVE_OS_OK)
            *kind = NATIVE_OS_NOT_FOUND;  // nothing reported
        return 0;
    }
    i64 size = 0;
    if (os.fdSize(fd, &size) == 0 && size > kMaxFileSize) {
        os.close(fd);  // files past 2 GB - 1 cannot be addressed
        *kind = NATIVE_OS_FAILED;
        return 0;
    }
    ++t.openCount;
    Stamp(s);
    s.fd = fd;
    return 1;
}

}  // namespace

// ---- slots ------------------------------------------------------------------

NativeFileHandle NativeFileHandleCreate(const char* path) {
    return TakeSlot(path);
}

NativeFileHandle NativeFileHandleShareableCreate(const char* path) {
    if (path == nullptr)
        path = "";
    i32 sum = NameSum(path);
    for (u32 i = 0; i < t.highWater; ++i) {
        Slot& s = t.slots[i];
        if (s.fd == kFree || s.shareCount == 0 || s.shareCount == 0xFF)
            continue;
        if (s.nameSum == sum && std::strcmp(SlotName(s), path) == 0) {
            ++s.shareCount;
            return static_cast<NativeFileHandle>(i);
        }
    }
    NativeFileHandle slot = TakeSlot(path);
    t.slots[slot].shareCount = 1;
    t.slots[slot].nameSum = sum;
    return slot;
}

NativeFileHandle NativeFileHandleCopyCreate(NativeFileHandle slot) {
    if (!CHECK_SLOT(slot))
        return -1;
    Slot& s = t.slots[slot];
    if (s.shareCount > 0 && s.shareCount < 0xFF) {
        ++s.shareCount;
        return slot;
    }
    // A private slot (or a shareable one whose count is full) gets a private
    // copy with the same path and the same kept mode.
    NativeFileHandle copy = TakeSlot(SlotName(s));
    t.slots[copy].mode = t.slots[slot].mode;
    return copy;
}

void NativeFileHandleDestroy(NativeFileHandle slot) {
    if (!CHECK_SLOT(slot))
        return;
    Slot& s = t.slots[slot];
    if (s.shareCount >= 2) {
        --s.shareCount;
        return;
    }
    CloseDescriptor(s);
    mmFree(s.name);
    s = Slot{};
}

int NativeOpen(NativeFileHandle slot, int mode) {
    if (!CHECK_SLOT(slot))
        return 0;
    Slot& s = t.slots[slot];
    if (s.fd >= 0)
        return 1;
    const char* native = NativeCutPath(SlotName(s));
    s.mode = mode;
    // At the limit, make room by closing read-only descriptors; when every
    // open descriptor is a writer there is nothing to close: try the open.
    while (t.openCount >= t.limit)
        if (!CloseVictim())
            break;
    int kind = NATIVE_OS_OK;
    if (OpenInto(s, native, mode, &kind))
        return 1;
    // The system may be out of descriptors: free one more and try once more.
    if (kind == NATIVE_OS_FAILED && CloseVictim() && OpenInto(s, native, mode, &kind))
        return 1;
    if (kind != NATIVE_OS_NOT_FOUND)
        SetError(NATIVE_ERR_IO);
    return 0;
}

void NativeClose(NativeFileHandle slot) {
    if (!CHECK_SLOT(slot))
        return;
    CloseDescriptor(t.slots[slot]);
}

int NativeCloseOne() {
    return CloseVictim() ? 0 : static_cast<int>(t.highWater);
}

int NativeSeek(NativeFileHandle slot, i32 offset) {
    if (!CHECK_SLOT(slot))
        return 0;
    Slot& s = t.slots[slot];
    if (s.fd < 0) {
        // Reopen with the kept access only: a reopen must never create or
        // truncate the file (the kept mode may be a writer's 0x302).
        int kept = s.mode;
        int reopened = NativeOpen(slot, kept & ~(NATIVE_O_CREAT | NATIVE_O_TRUNC | NATIVE_O_EXCL));
        s.mode = kept;
        if (!reopened || s.fd < 0) {
            SetError(NATIVE_ERR_IO);
            return 0;
        }
    }
    if (offset < 0 || NativeOsCalls().seek(s.fd, offset) != offset) {
        SetError(NATIVE_ERR_IO);
        return 0;
    }
    return 1;
}

i32 NativeRead(NativeFileHandle slot, void* buffer, u32 size) {
    NativeIdle();
    if (!ValidSlot(slot) || t.slots[slot].fd < 0)
        return 0;
    Stamp(t.slots[slot]);
    const NativeOs& os = NativeOsCalls();
    const i64 start = os.tell(t.slots[slot].fd);
    u32 retries = 0;
    if (size > static_cast<u32>(kMaxFileSize))
        size = static_cast<u32>(kMaxFileSize);
    for (;;) {
        Slot& s = t.slots[slot];
        int kind = NATIVE_OS_OK;
        i32 got = os.read(s.fd, buffer, size, &kind);
        ++NativeReadCount;
        if (got == static_cast<i32>(size))
            return got;
        if (got > 0)
            return got;  // a short read: what there is
        // Failed, or read nothing (end of file counts as a failure).
        SetError(NATIVE_ERR_IO);
        NativeRetryHandler retry = NativeRetryHandlerInstalled();
        if (retry != nullptr && retries < NATIVE_READ_RETRIES) {
            char path[kRetryPathSize];
            std::snprintf(path, sizeof path, "%s", NativeCutPath(SlotName(s)));
            if (retry(path) != 0) {
                ClearError();
                ++retries;
                // The handler must not close our slot; if it did, give up.
                if (!ValidSlot(slot) || t.slots[slot].fd < 0) {
                    SetError(NATIVE_ERR_IO);
                    return 0;
                }
                // Read again from where this read began, not from wherever a
                // partial read left the descriptor.
                if (start >= 0)
                    os.seek(t.slots[slot].fd, start);
                continue;
            }
        }
        if (NErrorTraps() > 0) {
            while (NErrorTraps() > 1)
                RemoveErrorTrap();
            NextErrorTrap();
        }
        return 0;
    }
}

i32 NativeWrite(NativeFileHandle slot, const void* data, u32 size) {
    if (!ValidSlot(slot) || t.slots[slot].fd < 0) {
        SetError(NATIVE_ERR_IO);
        return 0;
    }
    Slot& s = t.slots[slot];
    Stamp(s);
    const NativeOs& os = NativeOsCalls();
    i64 position = os.tell(s.fd);
    if (position < 0 || position + static_cast<i64>(size) > kMaxFileSize) {
        SetError(NATIVE_ERR_IO);
        return 0;
    }
    // The system may take part of a write and say how much (a signal, a
    // pipe, a network share): the rest is written after it. Only a call that
    // fails or takes nothing at all (a full disc) ends the write short.
    const char* bytes = static_cast<const char*>(data);
    u32 written = 0;
    while (written < size) {
        int kind = NATIVE_OS_OK;
        const i32 n = os.write(s.fd, bytes + written, size - written, &kind);
        if (n <= 0 || static_cast<u32>(n) > size - written) {
            SetError(NATIVE_ERR_IO);
            return static_cast<i32>(written);
        }
        written += static_cast<u32>(n);
    }
    return static_cast<i32>(written);
}

i32 NativeTell(NativeFileHandle slot) {
    NativeIdle();
    if (!ValidSlot(slot) || t.slots[slot].fd < 0)
        return 0;
    i64 position = NativeOsCalls().tell(t.slots[slot].fd);
    return (position < 0 || position > kMaxFileSize) ? 0 : static_cast<i32>(position);
}

i32 NativeGetSize(NativeFileHandle slot) {
    if (!CHECK_SLOT(slot))
        return 0;
    const Slot& s = t.slots[slot];
    const NativeOs& os = NativeOsCalls();
    i64 size = 0;
    bool known = s.fd >= 0 && os.fdSize(s.fd, &size) == 0;
    if (!known) {
        char host[kHostPathSize];
        if (!HostPath(NativeCutPath(SlotName(s)), host, sizeof host))
            return 0;
        i64 mtime = 0;
        int kind = NATIVE_OS_OK;
        if (os.pathStat(host, &size, &mtime, &kind) != 0) {
            if (kind != NATIVE_OS_NOT_FOUND)
                SetError(NATIVE_ERR_IO);
            return 0;
        }
    }
    if (size < 0 || size > kMaxFileSize) {
        SetError(NATIVE_ERR_IO);
        return 0;
    }
    return static_cast<i32>(size);
}

int NativeGetUpdateTime(NativeFileHandle slot, i64* time) {
    if (!CHECK_SLOT(slot))
        return -1;
    char host[kHostPathSize];
    if (!HostPath(NativeCutPath(SlotName(t.slots[slot])), host, sizeof host))
        return -1;
    i64 size = 0, mtime = 0;
    int kind = NATIVE_OS_OK;
    if (NativeOsCalls().pathStat(host, &size, &mtime, &kind) != 0)
        return -1;
    if (time != nullptr)
        *time = mtime;
    return 0;
}

int NativeDeleteFile(NativeFileHandle slot) {
    if (!CHECK_SLOT(slot))
        return 0;
    char host[kHostPathSize];
    if (!HostPath(NativeCutPath(SlotName(t.slots[slot])), host, sizeof host))
        return 0;
    // A delete the system refuses for a moment (a scanner or an indexer
    // holding the file) would leave a temporary file behind for good: it is
    // tried once more.
    const NativeOs& os = NativeOsCalls();
    return os.remove(host) == 0 || os.remove(host) == 0 ? 1 : 0;
}

int NativeRenameFile(const char* from, const char* to) {
    char hostFrom[kHostPathSize];
    char hostTo[kHostPathSize];
    if (from == nullptr || to == nullptr ||
        !HostPath(NativeCutPath(from), hostFrom, sizeof hostFrom) ||
        !HostPath(NativeCutPath(to), hostTo, sizeof hostTo))
        return 0;
    return NativeOsCalls().rename(hostFrom, hostTo) == 0 ? 1 : 0;
}

NativeFileHandle NativeReplaceBegin(const char* path) {
    const std::string temp = std::string(path ? path : "") + ".$$$";
    const NativeFileHandle slot = NativeFileHandleCreate(temp.c_str());
    if (NativeOpen(slot, NATIVE_O_WRONLY | NATIVE_O_CREAT | NATIVE_O_TRUNC) != 0)
        return slot;
    NativeDeleteFile(slot);
    NativeFileHandleDestroy(slot);
    return -1;
}

int NativeReplaceEnd(NativeFileHandle slot, const char* path, int ok) {
    const u32 before = LastErrorCode();
    NativeClose(slot);  // a close that loses the writes sets error 2
    if (ok && (LastErrorCode() != before || NativeRenameFile(NativeFileName(slot), path) != 1)) {
        SetError(NATIVE_ERR_IO);
        ok = 0;
    }
    if (!ok)
        NativeDeleteFile(slot);  // the old file stays as it was; the new one goes
    NativeFileHandleDestroy(slot);
    return ok ? 1 : 0;
}

int NativeReplaceFileWhole(const char* path, const void* data, u32 size) {
    if (path == nullptr)
        return 0;
    const NativeFileHandle slot = NativeReplaceBegin(path);
    // A write that comes short (a full disc) sets the error itself.
    if (slot < 0 ||
        !NativeReplaceEnd(slot, path, NativeWrite(slot, data, size) == static_cast<i32>(size))) {
        SetError(NATIVE_ERR_IO);
        return 0;
    }
    return 1;
}

const char* NativeFileName(NativeFileHandle slot) {
    return ValidSlot(slot) ? SlotName(t.slots[slot]) : nullptr;
}

const char* NativeFilePath(NativeFileHandle slot) {
    return ValidSlot(slot) ? NativeCutPath(SlotName(t.slots[slot])) : nullptr;
}

const char* NativeCutPath(const char* name) {
    if (name == nullptr)
        return nullptr;
    const char* colon = std::strchr(name, ':');
    if (colon != nullptr && colon[1] != '\0' && colon[2] == ':')
        return colon + 1;
    return name;
}

NativePathMapper NativeSetPathMapper(NativePathMapper mapper) {
    t.mapper = mapper;
    return mapper;
}

void NativeFileTableReset() {
    for (u32 i = 0; i < t.highWater; ++i) {
        Slot& s = t.slots[i];
        if (s.fd >= 0)
            NativeOsCalls().close(s.fd);
        // The names belonged to an earlier run of the memory manager and may
        // be gone with it: forget them rather than free them.
        s = Slot{};
    }
    t.highWater = 0;
    t.openCount = 0;
    t.limit = kNoLimit;
}

u32 NativeSetDescriptorLimit(u32 limit) {
    return t.limit = limit;
}
u32 NativeDescriptorLimit() {
    return t.limit;
}
u32 NativeOpenDescriptorCount() {
    return t.openCount;
}
u32 NativeHighWaterCount() {
    return t.highWater;
}

// ---- strings ----------------------------------------------------------------

int NativeLoadString(u32 id, char* out, u32 size) {
    if (out == nullptr || size == 0)
        return 0;
    out[0] = '\0';
    int length = NativeOsCalls().loadString(CoreTextModule(), id, out, size);
    if (length <= 0) {
        out[0] = '\0';
        return 0;
    }
    return length;
}

// ---- libraries --------------------------------------------------------------

NativeModule NativeLoadLibraryFile(const char* name) {
    if (name == nullptr)
        return nullptr;
    return NativeOsCalls().loadLibrary(name);
}

const char* NativeLibraryConfigured(const char* item) {
    return IPC_GetConfItem(item);
}

NativeModule NativeLoadConfiguredLibrary(const char* item) {
    const char* value = IPC_GetConfItem(item);
    NativeModule module = nullptr;
    if (value != nullptr) {
        char name[kHostPathSize];
        std::snprintf(name, sizeof name, "%s", value);  // the line buffer is shared
        module = NativeOsCalls().loadLibrary(name);
    }
    NativeSetLastError(module != nullptr ? 0 : NATIVE_ERR_NOT_CONFIGURED);
    return module;
}

void* NativeGetProcAddr(NativeModule module, const char* name) {
    if (module == nullptr || name == nullptr)
        return nullptr;
    return NativeOsCalls().getProc(module, name);
}

int NativeFreeLibrary(NativeModule module) {
    if (module == nullptr)
        return 0;
    return NativeOsCalls().freeLibrary(module);
}

u32 NativeGetLastError() {
    return NativeOsCalls().getLastError();
}
void NativeSetLastError(u32 error) {
    NativeOsCalls().setLastError(error);
}

const char* NativeProcError() {
    u32 error = NativeGetLastError();
    if (error == 0)
        return nullptr;
    if (error == NATIVE_ERR_NOT_CONFIGURED)
        return t.procError;
    if (NativeOsCalls().systemMessage(error, t.procError, sizeof t.procError) <= 0)
        std::snprintf(t.procError, sizeof t.procError, "System error %u", error);
    return t.procError;
}

// ---- time text --------------------------------------------------------------

void NativeFormatAscTime(i64 seconds, char* out) {
    static const char kDays[] = "SunMonTueWedThuFriSat";
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    struct tm when = {};
    if (NativeOsCalls().localTime(seconds, &when) != 0)
        when = tm{};
    int day = (when.tm_wday >= 0 && when.tm_wday < 7) ? when.tm_wday : 0;
    int month = (when.tm_mon >= 0 && when.tm_mon < 12) ? when.tm_mon : 0;
    int year = 1900 + when.tm_year;
    if (year < 0 || year > 9999)
        year = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %04d\n", kDays + 3 * day,
                  kMonths + 3 * month, when.tm_mday % 100, when.tm_hour % 100, when.tm_min % 100,
                  when.tm_sec % 100, year);
    std::memcpy(out, text, 25);
    out[25] = '\0';
}

i64 NativeTimeNow() {
    int milliseconds = 0;
    return NativeOsCalls().wallClock(&milliseconds);
}

// ---- OS table ---------------------------------------------------------------

NativeOs& NativeOsCalls() {
    static NativeOs os = NativeOsPlatform();
    return os;
}

void NativeOsResetForTests() {
    NativeOsCalls() = NativeOsPlatform();
}

// ---- tests ------------------------------------------------------------------

void NativeResetForTests() {
    NativeOsResetForTests();
    for (u32 i = 0; i < t.highWater; ++i) {
        Slot& s = t.slots[i];
        if (s.fd >= 0)
            NativeOsCalls().close(s.fd);
        if (s.fd != kFree)
            mmFree(s.name);
        s = Slot{};
    }
    t = Table{};
    NativeReadCount = 0;
    NativeSetLastError(0);
}
KV_REGISTER_TEST_RESET(TEST_RESET_NATIVE, NativeResetForTests);

u32 NativeSlotStampForTests(NativeFileHandle slot) {
    return ValidSlot(slot) ? t.slots[slot].stamp : 0;
}
int NativeSlotModeForTests(NativeFileHandle slot) {
    return ValidSlot(slot) ? t.slots[slot].mode : -1;
}
u32 NativeSlotShareCountForTests(NativeFileHandle slot) {
    return ValidSlot(slot) ? t.slots[slot].shareCount : 0;
}
bool NativeSlotHasDescriptorForTests(NativeFileHandle slot) {
    return ValidSlot(slot) && t.slots[slot].fd >= 0;
}
u32 NativeLruClockForTests() {
    return t.lruClock;
}
void NativeSetLruClockForTests(u32 clock) {
    t.lruClock = clock;
}
