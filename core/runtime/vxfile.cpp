// Physical file objects, the shared stream buffer and the block cache (see
// vxfile.h). Virtual files live in vxfile_virtual.cpp.
//
// The stream buffer is n + 1 blocks of 2048 bytes with a table saying which
// block of which file each holds. Blocks are filled at a ring index; making
// room evicts the blocks in the way, and blocks of cached files go to the
// block cache (a Cache_t keyed by file key and block offset) on the way out.
// Each native slot read through the buffer has a file key; files sharing a
// slot share the key, so they share blocks.
#include "core/runtime/vxfile.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/array.h"
#include "core/runtime/cache.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "core/runtime/unwind.h"
#include "core/runtime/volumes.h"

namespace {

constexpr u32 kKeySlots = 100;
constexpr u32 kCategory = 5;

struct BlockEntry {
    i32 key;
    u32 offset;  // block offset in the file
    i32 mode;    // the file's mode; 0 = entry free
};

struct KeyEntry {
    NativeFileHandle slot;
    i32 key;
    u8 refs;
};

struct StreamState {
    mmHandle buffer = nullptr;  // (n + 1) * 2048 bytes
    mmHandle tableHandle = nullptr;
    BlockEntry* table = nullptr;
    u32 n = 0;       // stream size in blocks
    u32 blocks = 0;  // n + 1 once a buffer exists
    u32 ring = 0;
    u32 inUse = 0;
    KeyEntry keys[kKeySlots] = {};
    u32 keyHigh = 0;
    Cache_t* cache = nullptr;
    i32 spareKey = 0;    // keys handed out without a block cache
    u32 keysHanded = 0;  // the last key a block cache handed out
    int loading = 0;
    u32 nativeReads = 0;
    int hit = 0;
};

StreamState s;

u8* BlockAddress(u32 index) {
    return static_cast<u8*>(s.buffer) + index * VXFILE_BLOCK;
}

bool CacheUsable() {
    return s.cache && s.cache->capacity != 0;
}

// The block cache made when nothing initialised the file layer: as many
// blocks as the memory manager's budget holds, so that the budget, not the
// cache, decides how much stays (the object layer's default too).
void MakeDefaultCache() {
    const u32 blocks = mmNBytes(MM_NB_FREE | MM_NB_USED | 3) / VXFILE_BLOCK;
    s.cache = static_cast<Cache_t*>(CacheCreate(blocks, 4, 4));
    if (s.cache) {
        s.cache->clients = s.keysHanded;
        CacheActivate(s.cache);
    }
}

// A file layer used before VXFileInitialize gets the stream buffer of 16384
// bytes and the default block cache (VXFileInitialize with a cache size of
// 0 leaves it without one).
void EnsureStreamBuffer() {
    if (!s.buffer) {
        VXFileSetStreamSize(16384);
        if (!s.cache) {
            MakeDefaultCache();
        }
    }
}

// ---- keys ----------------------------------------------------------------------

i32 FreshKey() {
    EnsureStreamBuffer();
    if (CacheUsable()) {
        const u32 key = CacheCheckIn(s.cache);
        s.keysHanded = key;
        return static_cast<i32>(key);
    }
    return 0x40000000 + ++s.spareKey;
}

i32 LookupKey(NativeFileHandle slot, bool fresh) {
    if (!fresh) {
        for (u32 i = 0; i < s.keyHigh; ++i) {
            if (s.keys[i].refs > 0 && s.keys[i].slot == slot && s.keys[i].refs < 255) {
                ++s.keys[i].refs;
                return s.keys[i].key;
            }
        }
    }
    i32 key = FreshKey();
    for (u32 i = 0; i < kKeySlots; ++i) {
        if (i >= s.keyHigh || s.keys[i].refs == 0) {
            s.keys[i] = KeyEntry{slot, key, 1};
            if (i >= s.keyHigh) {
                s.keyHigh = i + 1;
            }
            return key;
        }
    }
    return key;  // a full table: the key is simply not shared
}

// Forgets the blocks of a key that no file holds any more.
void DropKey(i32 key) {
    if (CacheUsable()) {
        CacheCheckOut(s.cache, static_cast<u32>(key));
    }
    for (u32 i = 0; i < s.blocks; ++i) {
        if (s.table[i].mode != 0 && s.table[i].key == key) {
            s.table[i].mode = 0;
            --s.inUse;
        }
    }
}

void ReleaseKey(i32 key) {
    if (key == 0) {
        return;
    }
    for (u32 i = 0; i < s.keyHigh; ++i) {
        if (s.keys[i].refs > 0 && s.keys[i].key == key) {
            if (--s.keys[i].refs == 0) {
                DropKey(key);
                if (i + 1 == s.keyHigh) {
                    --s.keyHigh;
                }
            }
            return;
        }
    }
    DropKey(key);
}

// ---- the stream buffer ------------------------------------------------------------

void Evict(u32 index) {
    BlockEntry& e = s.table[index];
    if (e.mode == 0) {
        return;
    }
    if (e.mode > 1 && CacheUsable()) {
        u32 offset = e.offset;
        CachePutPtr(s.cache, static_cast<u32>(e.key), &offset, BlockAddress(index), VXFILE_BLOCK,
                    e.mode != 2 ? 1 : 0);
    }
    e.mode = 0;
    --s.inUse;
}

// Room for length bytes at the ring index; answers its address.
u8* MakeRoom(u32 length) {
    u32 b = (length + VXFILE_BLOCK - 1) / VXFILE_BLOCK;
    if (b > s.blocks) {
        b = s.blocks;
    }
    if (s.inUse == 0) {
        s.ring = 0;
        return BlockAddress(0);
    }
    if (s.ring >= s.blocks) {
        s.ring = 0;
    }
    if (s.blocks - s.ring < b) {
        for (u32 i = s.ring; i < s.blocks; ++i) {
            Evict(i);
        }
        // The blocks before the ring move to the end, so the free room is at
        // the front and one read can fill it contiguously.
        u32 front = s.ring;
        u32 to = s.blocks - front;
        std::memmove(BlockAddress(to), BlockAddress(0), static_cast<size_t>(front) * VXFILE_BLOCK);
        std::memmove(&s.table[to], &s.table[0], front * sizeof(BlockEntry));
        for (u32 i = 0; i < to; ++i) {
            s.table[i].mode = 0;
        }
        s.ring = 0;
    }
    for (u32 i = s.ring; i < s.ring + b && s.inUse > 0; ++i) {
        Evict(i);
    }
    return BlockAddress(s.ring);
}

void DebugRead(const VXPhysicalFile& p, u32 offset, u32 length) {
    if (CoreDebug) {
        NativeDebug("\nFileRead: %-3u Offset: %-9lu Length: %-5u", static_cast<unsigned>(p.slot),
                    static_cast<unsigned long>(offset), static_cast<unsigned>(length));
    }
}

// A block held in memory, with *avail bytes of the file from offset on: in
// the stream buffer, or (cacheInPlace) in the block cache where it lies;
// null when neither holds it.
const u8* BlockHeld(VXFILE_T* file, u32 offset, u32* avail, bool cacheInPlace) {
    VXPhysicalFile& p = file->physical;
    const u32 blockOffset = offset & ~(VXFILE_BLOCK - 1);
    const u32 within = offset - blockOffset;
    for (u32 i = 0; i < s.blocks; ++i) {
        const BlockEntry& e = s.table[i];
        if (e.mode != 0 && e.key == p.cacheKey && e.offset == blockOffset) {
            *avail = VXFILE_BLOCK - within;
            return BlockAddress(i) + within;
        }
    }
    if (!cacheInPlace)
        return nullptr;
    u32 key = blockOffset;
    u32 size = 0;
    const void* data = CacheGetInPlace(s.cache, static_cast<u32>(p.cacheKey), &key, &size);
    if (data && size >= VXFILE_BLOCK) {
        *avail = VXFILE_BLOCK - within;
        return static_cast<const u8*>(data) + within;
    }
    return nullptr;
}

// Answers a pointer to the byte at offset in memory and, through avail, how
// many bytes of the file lie there in one piece (0 when nothing could be
// read). With inPlace a block of the block cache is answered where it lies
// (good until the next allocation), else it is copied into the stream
// buffer first.
const u8* BlockRead(VXFILE_T* file, u32 offset, u64 length, u32* avail, bool inPlace) {
    VXPhysicalFile& p = file->physical;
    NativeIdle();
    EnsureStreamBuffer();
    s.hit = 0;
    *avail = 0;
    bool sequential = p.sequential && p.position >= 0 && static_cast<u32>(p.position) >= offset &&
                      static_cast<u32>(p.position) - offset <= VXFILE_BLOCK;
    u32 blockOffset = offset & ~(VXFILE_BLOCK - 1);
    u32 within = offset - blockOffset;
    u64 needed = (within + length + VXFILE_BLOCK - 1) / VXFILE_BLOCK * VXFILE_BLOCK;

    if (const u8* held = BlockHeld(file, offset, avail, p.mode > 1 && CacheUsable() && inPlace)) {
        s.hit = 1;
        return held;
    }
    if (p.mode > 1 && CacheUsable() && !inPlace) {
        u8* room = MakeRoom(VXFILE_BLOCK);
        u32 key = blockOffset;
        if (CacheGetPtr(s.cache, static_cast<u32>(p.cacheKey), &key, room, VXFILE_BLOCK)) {
            s.hit = 1;
            *avail = VXFILE_BLOCK - within;
            return room + within;
        }
    }

    u32 whole = s.blocks * VXFILE_BLOCK;
    u32 readSize;
    if (needed > whole) {
        readSize = whole;
    } else if (sequential) {
        readSize = p.mode == 1 ? s.n * VXFILE_BLOCK : whole;
        if (readSize < needed) {
            readSize = static_cast<u32>(needed);
        }
    } else {
        readSize = static_cast<u32>(needed);
    }
    // Nothing is asked for beyond the end of the file.
    u32 left = p.size > blockOffset ? p.size - blockOffset : 0;
    u32 want = readSize < left ? readSize : left;
    u8* room = MakeRoom(readSize);
    i32 got = 0;
    if (want > 0 && NativeSeek(p.slot, static_cast<i32>(blockOffset))) {
        ++s.nativeReads;
        DebugRead(p, blockOffset, want);
        got = NativeRead(p.slot, room, want);
    }
    if (got < 0) {
        got = 0;
    }
    if (LastErrorCode() <= ERR_WARNING && got > 0) {
        // A block is entered only when it holds all the bytes it should: a
        // short read keeps its partial block out of the table.
        u32 count = static_cast<u32>(got) / VXFILE_BLOCK;
        if (static_cast<u32>(got) % VXFILE_BLOCK && blockOffset + static_cast<u32>(got) >= p.size) {
            ++count;
        }
        for (u32 j = 0; j < count; ++j) {
            s.table[s.ring + j] = BlockEntry{p.cacheKey, blockOffset + j * VXFILE_BLOCK, p.mode};
            ++s.inUse;
        }
        s.ring += count;
    }
    u32 readable = static_cast<u32>(got) < readSize ? static_cast<u32>(got) : readSize;
    *avail = readable > within ? readable - within : 0;
    return room + within;
}

// ---- the physical operations -------------------------------------------------------

const char* NameOf(const VXPhysicalFile& p) {
    return p.name ? static_cast<const char*>(p.name) : nullptr;
}

mmHandle CopyName(const char* name) {
    size_t n = std::strlen(name);
    mmHandle h = mmAlloc(static_cast<u32>(n + 1), MM_SINGLE, 9, 0);
    std::memcpy(h, name, n + 1);
    return h;
}

// Finds the file again on another volume with the same label (the medium
// moved to another drive). Answers 1 when found. When it is not found the
// file keeps its slot, so that an open once the medium answers again tries
// the same path (a search while the drive fails finds nothing anywhere).
int Relocate(VXFILE_T* file) {
    VXPhysicalFile& p = file->physical;
    if (s.loading || !p.name) {
        return 0;
    }

    char label[VOLUME_TEXT_SIZE];
    char dir[VOLUME_TEXT_SIZE + 1];
    char name[VOLUME_PATH_SIZE];
    NativeFSSplitPath(NameOf(p), label, dir + 1, name);
    // The directory lies below the volume's root.
    const char* directory = dir + 1;
    if (dir[1] != '\0') {
        dir[0] = '\\';
        directory = dir;
    }
    std::string kept = NativeFSCurrentVolume();

    NativeFSActivate();
    mmHandle found = nullptr;
    NativeFileHandle slot = -1;
    for (const char* volume = NativeFSFirstVolume(0); volume && !found;
         volume = NativeFSNextVolume()) {
        if (!NativeFSCompareVolumes(label, volume)) {
            continue;
        }
        mmHandle path = NativeFSMakePath(volume, directory, name, 0);
        if (!path) {
            continue;
        }
        NativeFileHandle candidate =
            NativeFileHandleShareableCreate(static_cast<const char*>(path));
        if (NativeGetSize(candidate) > 0) {
            found = path;
            slot = candidate;
        } else {
            NativeFileHandleDestroy(candidate);
            mmFree(path);
        }
    }
    if (found) {
        ReleaseKey(p.cacheKey);
        if (p.slot >= 0) {
            NativeFileHandleDestroy(p.slot);
        }
        mmFree(p.name);
        p.name = found;
        p.slot = slot;
        p.cacheKey = LookupKey(slot, false);
    }
    if (!kept.empty()) {
        NativeFSLookupVolume(kept.c_str(), 0);
    }
    NativeFSDeActivate();
    return found ? 1 : 0;
}

int PhysicalOpen(VXFILE_T* file) {
    VXPhysicalFile& p = file->physical;
    p.position = -1;
    if (p.slot < 0 || !NativeOpen(p.slot, NATIVE_MODE_READ)) {
        if (Relocate(file) && NativeOpen(p.slot, NATIVE_MODE_READ)) {
            ClearError();
        } else {
            return 0;
        }
    }
    if (CoreDebug && p.name) {
        if (file->openCount == 0) {
            NativeDebug("\nNewOpen: %s openned as %3u", NameOf(p), static_cast<unsigned>(p.slot));
        } else {
            NativeDebug("\nOldOpen: %s openned as %3u -- OpenCount: %u", NameOf(p),
                        static_cast<unsigned>(p.slot), static_cast<unsigned>(file->openCount));
        }
    }
    ++file->openCount;
    if (p.size == 0) {
        i32 size = NativeGetSize(p.slot);
        p.size = size > 0 ? static_cast<u32>(size) : 0;
    }
    return 1;
}

void PhysicalClose(VXFILE_T* file) {
    VXPhysicalFile& p = file->physical;
    if (file->openCount == 0) {
        return;
    }
    if (--file->openCount == 0) {
        if (CoreDebug) {
            NativeDebug("\nFileClose: %3u (%s) -- open count: %u", static_cast<unsigned>(p.slot),
                        NameOf(p) ? NameOf(p) : "", 0u);
        }
        if (p.slot >= 0) {
            NativeClose(p.slot);
        }
    }
}

void PhysicalDestroy(VXFILE_T* file) {
    VXPhysicalFile& p = file->physical;
    ReleaseKey(p.cacheKey);
    p.cacheKey = 0;
    if (p.slot >= 0) {
        NativeFileHandleDestroy(p.slot);
    }
    p.slot = -1;
    if (p.name) {
        mmFree(p.name);
    }
    p.name = nullptr;
}

int PhysicalAddPart(VXFILE_T*, mmHandle, i32, i32) {
    return 0;
}

int PhysicalOpenCount(VXFILE_T* file) {
    return file->openCount;
}

u32 PhysicalSize(VXFILE_T* file) {
    VXPhysicalFile& p = file->physical;
    if (p.size == 0 && p.slot >= 0) {
        i32 size = NativeGetSize(p.slot);
        p.size = size > 0 ? static_cast<u32>(size) : 0;
        // Only a file that is not there is searched for elsewhere; an empty
        // file stays where it is.
        i64 time = 0;
        if (p.size == 0 && NativeGetUpdateTime(p.slot, &time) != 0 && Relocate(file)) {
            size = NativeGetSize(p.slot);
            p.size = size > 0 ? static_cast<u32>(size) : 0;
        }
    }
    return p.size;
}

u32 PhysicalPosition(VXFILE_T* file) {
    i32 position = file->physical.position;
    return position < 0 ? 0 : static_cast<u32>(position);
}

int PhysicalUpdateTime(VXFILE_T* file, i64* time) {
    if (file->physical.slot < 0) {
        return -1;
    }
    return NativeGetUpdateTime(file->physical.slot, time);
}

void PhysicalSetMode(VXFILE_T* file, i32 mode) {
    VXPhysicalFile& p = file->physical;
    if (mode == VXFILE_MODE_NEWKEY) {
        ReleaseKey(p.cacheKey);
        p.cacheKey = LookupKey(p.slot, true);
    } else if (mode & VXFILE_MODE_RANDOM) {
        p.sequential = 0;
        p.mode = mode & ~VXFILE_MODE_RANDOM;
    } else {
        p.sequential = 1;
        p.mode = mode;
    }
}

// The start of a read: -1 becomes the position; answers false at or past the
// end, else cuts length to the end.
bool StartRead(VXFILE_T* file, i32* offset, u32* length) {
    VXPhysicalFile& p = file->physical;
    if (*offset < 0) {
        *offset = p.position < 0 ? 0 : p.position;
    }
    u32 size = PhysicalSize(file);
    if (static_cast<u32>(*offset) >= size) {
        return false;
    }
    if (*length > size - static_cast<u32>(*offset)) {
        *length = size - static_cast<u32>(*offset);
    }
    return true;
}

u32 CutAhead(u32 length, u32 ahead) {
    const u64 limit = 0xFFFFFFFFull - 4096;
    return static_cast<u64>(length) + ahead > limit ? static_cast<u32>(limit - length) : ahead;
}

// Reads whole blocks of a cached file from `offset` (on a block boundary)
// straight into the caller's memory, and gives each to the block cache;
// answers the bytes read, 0 when there is no whole block to read, -1 when
// the system's read failed (the error is set). A read of several blocks that the cache does not
// hold (a long list read past what the budget keeps) then costs one system
// read and no copy through the stream buffer; the blocks are cached as a
// read through the stream buffer would cache them.
i32 ReadDirect(VXFILE_T* file, u32 offset, u8* out, u32 length) {
    VXPhysicalFile& p = file->physical;
    const u32 left = p.size > offset ? p.size - offset : 0;
    const u32 whole = (length < left ? length : left) & ~(VXFILE_BLOCK - 1);
    if (whole == 0) {
        return 0;
    }
    if (!NativeSeek(p.slot, static_cast<i32>(offset))) {
        return -1;
    }
    ++s.nativeReads;
    DebugRead(p, offset, whole);
    const i32 got = NativeRead(p.slot, out, whole);
    if (got <= 0) {
        return -1;
    }
    // A short read keeps its partial block out of the cache, a read with an
    // error pending all of it.
    const u32 blocks = LastErrorCode() <= ERR_WARNING ? static_cast<u32>(got) / VXFILE_BLOCK : 0;
    for (u32 j = 0; j < blocks; ++j) {
        u32 key = offset + j * VXFILE_BLOCK;
        CachePutPtr(s.cache, static_cast<u32>(p.cacheKey), &key, out + j * VXFILE_BLOCK,
                    VXFILE_BLOCK, p.mode != 2 ? 1 : 0);
    }
    return got;
}

// Whether the rest of a read into the caller's memory goes straight to it:
// a cached file, at a block boundary, two blocks or more still wanted.
bool DirectReadFits(const VXFILE_T* file, u32 at, u32 rest) {
    return file->physical.mode > 1 && CacheUsable() && (at & (VXFILE_BLOCK - 1)) == 0 &&
           rest >= 2 * VXFILE_BLOCK;
}

u32 PhysicalRead(VXFILE_T* file, void* buffer, i32 offset, u32 length, u32 ahead) {
    VXPhysicalFile& p = file->physical;
    if (file->openCount == 0) {
        if (p.name) {
            SetError(ERR_OPEN_FILE, NameOf(p));
            SBadEnd("Cannot open file %s", NameOf(p));
        }
        BadEnd(ERR_OPEN_FILE, "?");
    }
    if (!StartRead(file, &offset, &length)) {
        return 0;
    }
    if (p.mode == VXFILE_MODE_DIRECT) {
        if (!buffer) {
            return 0;
        }
        if (!NativeSeek(p.slot, offset)) {
            p.position = offset;
            return 0;
        }
        ++s.nativeReads;
        DebugRead(p, static_cast<u32>(offset), length);
        i32 got = NativeRead(p.slot, buffer, length);
        if (got < 0) {
            got = 0;
        }
        p.position = offset + got;
        return static_cast<u32>(got);
    }
    if (p.mode == VXFILE_MODE_STREAMED && !buffer) {
        EnsureStreamBuffer();
        u32 stream = s.n * VXFILE_BLOCK;
        if (length > stream) {
            length = stream;
        }
    }
    ahead = CutAhead(length, ahead);
    u8* out = static_cast<u8*>(buffer);
    u32 delivered = 0;
    u32 at = static_cast<u32>(offset);
    while (delivered < length) {
        u32 avail = 0;
        const u8* data = nullptr;
        if (out && DirectReadFits(file, at, length - delivered)) {
            NativeIdle();
            EnsureStreamBuffer();
            s.hit = 0;
            data = BlockHeld(file, at, &avail, true);
            if (!data) {
                const i32 n = ReadDirect(file, at, out + delivered, length - delivered);
                if (n < 0) {
                    break;  // the read failed: no second try through the stream buffer
                }
                if (n > 0) {
                    delivered += static_cast<u32>(n);
                    at += static_cast<u32>(n);
                    p.position = static_cast<i32>(at);
                    continue;
                }
            } else {
                s.hit = 1;
            }
        }
        // The bytes are copied out before anything else is allocated, so a
        // cached block can be read where it lies.
        if (!data) {
            data = BlockRead(file, at, static_cast<u64>(length - delivered) + ahead, &avail,
                             out != nullptr);
        }
        if (avail == 0) {
            break;
        }
        u32 n = avail < length - delivered ? avail : length - delivered;
        if (out) {
            std::memcpy(out + delivered, data, n);
        }
        delivered += n;
        at += n;
        p.position = static_cast<i32>(at);
    }
    return delivered;
}

u32 PhysicalReadToHandle(VXFILE_T* file, mmHandle handle, u32 handleOffset, i32 offset, u32 length,
                         u32 ahead) {
    VXPhysicalFile& p = file->physical;
    if (!StartRead(file, &offset, &length)) {
        return 0;
    }
    u32 delivered = 0;
    u32 at = static_cast<u32>(offset);
    if (p.mode == VXFILE_MODE_DIRECT) {
        // One-shot loads pass through a buffer of their own, leaving the
        // shared stream buffer to the streamed readers.
        std::vector<u8> piece(length < 65536 ? length : 65536);
        while (delivered < length) {
            u32 want = length - delivered;
            if (want > piece.size()) {
                want = static_cast<u32>(piece.size());
            }
            if (!NativeSeek(p.slot, static_cast<i32>(at))) {
                break;
            }
            ++s.nativeReads;
            DebugRead(p, at, want);
            i32 got = NativeRead(p.slot, piece.data(), want);
            if (got <= 0) {
                break;
            }
            mmPut(piece.data(), handle, handleOffset + delivered, static_cast<u32>(got));
            delivered += static_cast<u32>(got);
            at += static_cast<u32>(got);
        }
        p.position = static_cast<i32>(at);
        return delivered;
    }
    EnsureStreamBuffer();
    ahead = CutAhead(length, ahead);
    u32 stream = s.n * VXFILE_BLOCK;
    while (delivered < length) {
        u64 ask = static_cast<u64>(length - delivered) + ahead;
        if (stream && ask > stream) {
            ask = stream;
        }
        u32 avail = 0;
        // mmPut may allocate pages: the block must be in the stream buffer.
        const u8* data = BlockRead(file, at, ask, &avail, false);
        if (avail == 0) {
            break;
        }
        u32 n = avail < length - delivered ? avail : length - delivered;
        mmPut(data, handle, handleOffset + delivered, n);
        delivered += n;
        at += n;
        p.position = static_cast<i32>(at);
    }
    return delivered;
}

void PhysicalCopy(VXFILE_T* file, VXFILE_T* target) {
    if (target != file) {
        *target = *file;
    }
    target->openCount = 0;
    VXPhysicalFile& t = target->physical;
    t.slot = t.slot >= 0 ? NativeFileHandleCopyCreate(t.slot) : -1;
    t.cacheKey = t.slot >= 0 ? LookupKey(t.slot, false) : 0;
    t.name = nullptr;  // the name stays the original's
}

constexpr VXFILE_T kPhysicalFile = {
    PhysicalOpen,
    PhysicalClose,
    PhysicalDestroy,
    PhysicalAddPart,
    PhysicalOpenCount,
    PhysicalSize,
    PhysicalPosition,
    PhysicalUpdateTime,
    PhysicalSetMode,
    PhysicalRead,
    PhysicalReadToHandle,
    PhysicalCopy,
    VXFILE_PHYSICAL,
    0,
    {},
};

}  // namespace

// ---- exports ------------------------------------------------------------------------

int VXFileSetStreamSize(u32 size) {
    if (s.buffer) {
        mmFree(s.buffer);
    }
    if (s.tableHandle) {
        mmFree(s.tableHandle);
    }
    u64 rounded = (static_cast<u64>(size) + 8191) / 8192 * 8192;
    if (rounded > 65535) {
        rounded = 57344;
    }
    if (rounded > 21504) {
        rounded = 21504;
    }
    s.n = static_cast<u32>(rounded / VXFILE_BLOCK);
    s.blocks = s.n + 1;
    s.buffer = mmAlloc(s.blocks * VXFILE_BLOCK, MM_SINGLE, kCategory, 0);
    s.tableHandle = mmAlloc(s.blocks * sizeof(BlockEntry), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    s.table = static_cast<BlockEntry*>(s.tableHandle);
    std::memset(s.table, 0, s.blocks * sizeof(BlockEntry));
    s.ring = 0;
    s.inUse = 0;
    return 0;
}

u32 VXFileGetStreamSize() {
    return s.buffer ? s.n * VXFILE_BLOCK : 0;
}

int VXFileInitialize(u32 streamSize, u32 cacheSize) {
    VXFileSetStreamSize(streamSize);
    if (s.cache) {
        CacheDeActivate(s.cache);
        CacheDestroy(s.cache);
        mmFree(s.cache);
        s.cache = nullptr;
    }
    s.cache = static_cast<Cache_t*>(CacheCreate(cacheSize, 4, 4));
    if (!s.cache) {
        return 0;
    }
    // Files made before keep their keys: a new cache never hands one out
    // again.
    s.cache->clients = s.keysHanded;
    return CacheActivate(s.cache);
}

void VXFileTerminate() {
    if (s.cache) {
        CacheDeActivate(s.cache);
        CacheDestroy(s.cache);
        mmFree(s.cache);
        s.cache = nullptr;
    }
    if (s.buffer) {
        mmFree(s.buffer);
    }
    if (s.tableHandle) {
        mmFree(s.tableHandle);
    }
    s.buffer = s.tableHandle = nullptr;
    s.table = nullptr;
    s.n = s.blocks = s.ring = s.inUse = 0;
}

u32 VXFileNativeReadCount() {
    return s.nativeReads;
}
int VXFileLastBlockHit() {
    return s.hit;
}

void PhysicalFilePtrCreate(VXFILE_T* file, const char* name) {
    *file = kPhysicalFile;
    VXPhysicalFile& p = file->physical;
    const char* given = name ? name : "";
    p.slot = NativeFileHandleShareableCreate(given);
    p.cacheKey = LookupKey(p.slot, false);
    p.mode = VXFILE_MODE_CACHED;
    p.sequential = 1;
    p.position = -1;
    p.name = CopyName(given);
}

mmHandle PhysicalFileCreate(const char* name) {
    auto* file = static_cast<VXFILE_T*>(mmAlloc(sizeof(VXFILE_T), MM_SINGLE, kCategory, 0));
    PhysicalFilePtrCreate(file, name);
    return file;
}

void VXFilePtrCreate(VXFILE_T* file, const char* name);  // in vxfile_virtual.cpp

mmHandle VXFileCreate(const char* name) {
    auto* file = static_cast<VXFILE_T*>(mmAlloc(sizeof(VXFILE_T), MM_SINGLE, kCategory, 0));
    VXFilePtrCreate(file, name);
    return file;
}

mmHandle VXLoadFile(const char* name, u32 category, int single, u32* size) {
    return VXLoadPartOfFile(name, category, single, 0, -1, size);
}

mmHandle VXLoadPartOfFile(const char* name, u32 category, int single, u32 offset, i32 length,
                          u32* size) {
    if (size) {
        *size = 0;
    }
    if (!name) {
        return nullptr;
    }
    s.loading = 1;
    VXFILE_T file;
    VXFilePtrCreate(&file, name);
    file.SetMode(&file, VXFILE_MODE_DIRECT);
    if (!file.Open(&file)) {
        file.Destroy(&file);
        s.loading = 0;
        return nullptr;
    }
    s.loading = 0;
    mmHandle h = nullptr;
    OnUnwind release([&] {
        mmFree(h);
        file.Close(&file);
        file.Destroy(&file);
    });
    u32 fileSize = file.Size(&file);
    if (offset < fileSize) {
        u32 want = fileSize - offset;
        if (length >= 0 && static_cast<u32>(length) < want) {
            want = static_cast<u32>(length);
        }
        if (single) {
            if (want < mmMaxLockSize()) {
                h = mmAlloc(want, MM_SINGLE, category, 0);
            }
        } else {
            h = ArrayHandleAlloc(want, category);
        }
        if (h) {
            u32 got = file.ReadToHandle(&file, h, 0, static_cast<i32>(offset), want, 0);
            if (got < want) {
                mmFree(h);
                h = nullptr;
            } else if (size) {
                *size = want;
            }
        }
    }
    file.Close(&file);
    file.Destroy(&file);
    return h;
}

void VXFileResetForTests() {
    VXFileTerminate();
    s = StreamState();
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, VXFileResetForTests);

u32 VXFileKeyCountForTests() {
    u32 n = 0;
    for (u32 i = 0; i < s.keyHigh; ++i) {
        n += s.keys[i].refs > 0 ? 1 : 0;
    }
    return n;
}
