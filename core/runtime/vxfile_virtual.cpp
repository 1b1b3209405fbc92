// Virtual files: a file object whose bytes are byte ranges of other file
// objects, its parts, one after the other. A database file split over
// several physical files ("PART1.T0+PART2.T0"), or a window onto a range of a
// larger file (one part with a start and a length). Readers cannot tell a
// virtual file from a physical one.
#include <cstring>
#include <string>

#include "core/runtime/vxfile.h"

namespace {

// Carries out the operations of a file record by passing them on to a table of part records and
// joining the results. The create functions fill a record with the operation table, AddPart
// appends copies of part records, and Open opens the parts in order and fixes the total that later
// reads are bounded by. Both read operations go through ReadParts, which turns one offset into a
// part and an offset within it. The destroyParts flag decides who cleans up; it is consulted when
// a part is added and again at Destroy.
constexpr u32 kCategory = 5;

VXFilePart* Parts(VXFILE_T* file) {
    return static_cast<VXFilePart*>(file->virt.parts);
}

// The bytes a part contributes.
u32 Contribution(const VXFilePart& part) {
    return part.length != 0 ? static_cast<u32>(part.length) : part.recorded;
}

// Adds in 64 bits and caps the result, so a large sum cannot wrap to a small size: three parts of
// 0x7FFFFFFF bytes add up to 0x17FFFFFFD and are answered as 0xFFFFFFFF.
u32 TotalOf(VXFILE_T* file) {
    u64 total = 0;
    for (i32 i = 0; i < file->virt.partCount; ++i) {
        total += Contribution(Parts(file)[i]);
    }
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(total);
}

// Appends a copy of the part's record and answers the new part count. Bytes added while the file
// is open cannot be read until the next Open, because reads are bounded by totalSize.
int VirtualAddPart(VXFILE_T* file, mmHandle partHandle, i32 start, i32 length) {
    auto* source = static_cast<VXFILE_T*>(partHandle);
    u32 count = static_cast<u32>(file->virt.partCount) + 1;
    mmHandle table = file->virt.parts
                         ? mmSetSize(file->virt.parts, count * sizeof(VXFilePart))
                         : mmAlloc(count * sizeof(VXFilePart), MM_SINGLE, kCategory, 0);
    file->virt.parts = table;
    VXFilePart& part = Parts(file)[count - 1];
    part.start = start;
    part.length = length;
    part.file = *source;
    if (file->virt.destroyParts) {
        // Frees just the handle that carried the record. The source pointer dangles from here on,
        // so the size below is asked of the copy.
        mmFree(partHandle);  // the record now lives in the entry
    }
    part.recorded = part.file.Size(&part.file);
    file->virt.partCount = static_cast<i32>(count);
    return file->virt.partCount;
}

// Opens all parts or none: when one fails, those before it are closed again and the open count
// stays as it was.
int VirtualOpen(VXFILE_T* file) {
    for (i32 i = 0; i < file->virt.partCount; ++i) {
        VXFILE_T& part = Parts(file)[i].file;
        if (!part.Open(&part)) {
            for (i32 j = 0; j < i; ++j) {
                VXFILE_T& opened = Parts(file)[j].file;
                opened.Close(&opened);
            }
            return 0;
        }
    }
    ++file->openCount;
    file->virt.totalSize = TotalOf(file);
    return 1;
}

// Passes the Close on to each part, to balance the Open that VirtualOpen gave it.
void VirtualClose(VXFILE_T* file) {
    if (file->openCount > 0) {
        --file->openCount;
    }
    for (i32 i = 0; i < file->virt.partCount; ++i) {
        VXFILE_T& part = Parts(file)[i].file;
        part.Close(&part);
    }
}

// Releases the parts and their table but not the file's own record, which may lie in the caller's
// memory.
void VirtualDestroy(VXFILE_T* file) {
    if (file->virt.destroyParts) {
        for (i32 i = 0; i < file->virt.partCount; ++i) {
            VXFILE_T& part = Parts(file)[i].file;
            part.Destroy(&part);
        }
    }
    if (file->virt.parts) {
        mmFree(file->virt.parts);
    }
    file->virt.parts = nullptr;
    file->virt.partCount = 0;
}

int VirtualOpenCount(VXFILE_T* file) {
    return file->openCount;
}

u32 VirtualSize(VXFILE_T* file) {
    return TotalOf(file);
}

u32 VirtualPosition(VXFILE_T* file) {
    return file->virt.position < 0 ? 0 : static_cast<u32>(file->virt.position);
}

// The first part speaks for the whole file; a file without parts answers -1.
int VirtualUpdateTime(VXFILE_T* file, i64* time) {
    if (file->virt.partCount == 0) {
        return -1;
    }
    VXFILE_T& part = Parts(file)[0].file;
    return part.UpdateTime(&part, time);
}

void VirtualSetMode(VXFILE_T* file, i32 mode) {
    for (i32 i = 0; i < file->virt.partCount; ++i) {
        VXFILE_T& part = Parts(file)[i].file;
        part.SetMode(&part, mode);
    }
}

// The read shared by Read and ReadToHandle: exactly one of buffer and handle
// is used (buffer may be null for a prefetch).
u32 ReadParts(VXFILE_T* file, void* buffer, mmHandle handle, u32 handleOffset, i32 offset,
              u32 length, u32 ahead) {
    // Any negative offset means the position, not just -1.
    if (offset < 0) {
        offset = file->virt.position < 0 ? 0 : file->virt.position;
    }
    u32 total = file->virt.totalSize;
    u32 at = static_cast<u32>(offset);
    if (at >= total) {
        return 0;
    }
    if (length > total - at) {
        length = total - at;
    }
    // The part holding the offset.
    i32 index = 0;
    u32 before = 0;
    // A part that ends exactly at the offset is passed over, and so is one that contributes
    // nothing. With parts of 100 and 50 bytes, offset 100 is byte 0 of the second.
    while (index < file->virt.partCount && before + Contribution(Parts(file)[index]) <= at) {
        before += Contribution(Parts(file)[index]);
        ++index;
    }
    u32 relative = at - before;
    u32 delivered = 0;
    while (delivered < length && index < file->virt.partCount) {
        VXFilePart& part = Parts(file)[index];
        u32 contribution = Contribution(part);
        u32 ask = length - delivered;
        // With parts of 100 and 50 bytes, 30 bytes from offset 90 become 10 from the first part
        // and 20 from the second.
        if (ask > contribution - relative) {
            ask = contribution - relative;
        }
        i32 partOffset = part.start + static_cast<i32>(relative);
        u32 got;
        if (handle) {
            got = part.file.ReadToHandle(&part.file, handle, handleOffset + delivered, partOffset,
                                         ask, ahead);
        } else {
            got =
                part.file.Read(&part.file, buffer ? static_cast<u8*>(buffer) + delivered : nullptr,
                               partOffset, ask, ahead);
        }
        // Bytes a part delivered are counted, short or not; a short read
        // ends the read.
        delivered += got;
        if (got < ask) {
            break;
        }
        ++index;
        relative = 0;
    }
    file->virt.position = static_cast<i32>(at + delivered);
    return delivered;
}

u32 VirtualRead(VXFILE_T* file, void* buffer, i32 offset, u32 length, u32 ahead) {
    return ReadParts(file, buffer, nullptr, 0, offset, length, ahead);
}

u32 VirtualReadToHandle(VXFILE_T* file, mmHandle handle, u32 handleOffset, i32 offset, u32 length,
                        u32 ahead) {
    return ReadParts(file, nullptr, handle, handleOffset, offset, length, ahead);
}

// Also works in place, with target equal to file. The loop relies on that: the duplicated table
// already holds byte copies of the part records, and each part's Copy then turns its own entry
// into a separate file object.
void VirtualCopy(VXFILE_T* file, VXFILE_T* target) {
    if (target != file) {
        *target = *file;
    }
    target->openCount = 0;
    if (target->virt.parts) {
        target->virt.parts = mmDuplicate(target->virt.parts);
        for (i32 i = 0; i < target->virt.partCount; ++i) {
            VXFILE_T& part = Parts(target)[i].file;
            part.Copy(&part, &part);
        }
    }
    // A copy owns the parts it made for itself.
    target->virt.destroyParts = 1;
}

// The initializers are positional, so their order must follow the members of VXFILE_T.
constexpr VXFILE_T kVirtualFile = {
    VirtualOpen,
    VirtualClose,
    VirtualDestroy,
    VirtualAddPart,
    VirtualOpenCount,
    VirtualSize,
    VirtualPosition,
    VirtualUpdateTime,
    VirtualSetMode,
    VirtualRead,
    VirtualReadToHandle,
    VirtualCopy,
    VXFILE_VIRTUAL,
    0,
    {},
};

void FillVirtual(VXFILE_T* file, i32 destroyParts) {
    *file = kVirtualFile;
    file->virt.destroyParts = destroyParts;
}

mmHandle NewRecord() {
    return mmAlloc(sizeof(VXFILE_T), MM_SINGLE, kCategory, 0);
}

}  // namespace

int VirtualFilePtrCreate(VXFILE_T* file) {
    FillVirtual(file, 1);
    return 0;
}

int NonDestructiveVirtualFilePtrCreate(VXFILE_T* file) {
    FillVirtual(file, 0);
    return 0;
}

mmHandle VirtualFileCreate() {
    mmHandle h = NewRecord();
    VirtualFilePtrCreate(static_cast<VXFILE_T*>(h));
    return h;
}

mmHandle NonDestructiveVirtualFileCreate() {
    mmHandle h = NewRecord();
    NonDestructiveVirtualFilePtrCreate(static_cast<VXFILE_T*>(h));
    return h;
}

void VXFilePtrCreate(VXFILE_T* file, const char* name) {
    const char* text = name ? name : "";
    if (!std::strpbrk(text, "+,")) {
        PhysicalFilePtrCreate(file, text);
        return;
    }
    VirtualFilePtrCreate(file);
    std::string all = text;
    size_t pos = 0;
    // Empty pieces add no part: "A.T0++B.T0" gives two parts, and "+" alone gives a virtual file
    // with none. A final separator leaves pos equal to the size, and that last round adds nothing.
    while (pos <= all.size()) {
        size_t end = all.find_first_of("+,", pos);
        if (end == std::string::npos) {
            end = all.size();
        }
        if (end > pos) {
            mmHandle part = PhysicalFileCreate(all.substr(pos, end - pos).c_str());
            file->AddPart(file, part, 0, 0);
        }
        pos = end + 1;
    }
}
