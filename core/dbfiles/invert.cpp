// The inverted-file access object: opens the file, reads its header and
// picks the decoder of its layout.
#include "core/dbfiles/invert.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/cfgitems.h"
#include "core/runtime/corrupt.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/unwind.h"

namespace {

// Opens a database's inverted file, reads its fixed-size header and fills an access record that
// later creates decoders. The settings come first, then the file is opened and read, and the
// signature decides which layout's create function the record keeps. The config stays activated
// for the whole of the work and is deactivated on each way out. A failure answers null with the
// error pending, after the record and its file are released.
constexpr u32 kAccessCategory = 4;
constexpr u32 kDescriptorOffsets[6] = {64, 72, 80, 104, 112, 120};

// The file may be open more than once, so it is closed until the count is 0; clearing Destroy then
// makes a second call do nothing.
void AccessDestroy(InvertAccessObject_t* access) {
    if (access->file.Destroy) {
        while (access->file.OpenCount(&access->file) > 0) {
            access->file.Close(&access->file);
        }
        access->file.Destroy(&access->file);
        access->file.Destroy = nullptr;
    }
}

// A descriptor is usable when its entry holds the prefix bits and the four
// widths; anything else would read past the entry or never advance.
InvertDescriptor_t ReadDescriptor(const u8* at, u32 prefixBits) {
    InvertDescriptor_t d{};
    d.length = static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8;
    d.recordBits = at[2];
    d.fieldBits = at[3];
    d.subBits = at[4];
    d.wordBits = at[5];
    // With a 2-bit prefix, widths 10, 5, 6 and 9 make 32 bits and just fit a length of 4; a record
    // width of 11 makes 33 and the descriptor is not valid.
    const u32 bits = prefixBits + d.recordBits + d.fieldBits + d.subBits + d.wordBits;
    d.valid = d.length >= 1 && d.length <= 8 && d.recordBits <= 16 && d.fieldBits <= 16 &&
              d.subBits <= 16 && d.wordBits <= 16 && bits <= d.length * 8;
    return d;
}

// An access decodes the old layout until the file's header says VXCI.
constexpr InvertAccessObject_t kAccessTemplate = {
    OldIAInvertObjectCreate, AccessDestroy, {}, 0, 0, {}, 0, 0, 0, 0, {}, {}, {}, {}, 0,
};

// The file name of a path: after its last separator or colon.
void CopyFileName(char* out, size_t size, const char* path) {
    // A null path gives an empty name, and so does one ending in a separator; C:terms.idx gives
    // terms.idx.
    const char* name = path ? path : "";
    for (const char* c = name; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') {
            name = c + 1;
        }
    }
    std::snprintf(out, size, "%s", name);
}

}  // namespace

mmHandle InvertAccessCreate(ConfigObject_t* config) {
    ConfigActivate(config);
    const u32 first = static_cast<u32>(ConfigGetNumericValue(config, CFG_D54_FIRST_RECORD, 0));
    const u32 last = static_cast<u32>(ConfigGetNumericValue(config, CFG_D53_LAST_RECORD, 0));
    const u32 d01 = static_cast<u32>(ConfigGetNumericValue(config, CFG_D01_RECORD_COUNT, 0));
    const char* name = ConfigGetStringValue(config, CFG_19_INVERTED_FILE, nullptr);
    // Nothing but the config is held yet, so this way out has only that to release.
    if (!name || !*name) {
        SetError(ERR_SETTING_MISSING, CFG_19_INVERTED_FILE);
        ConfigDeActivate(config);
        return nullptr;
    }
    InvertAccessObject_t* access = nullptr;
    mmHandle handle = CoreHandleCreate(&access, kAccessTemplate, kAccessCategory);
    access->firstBitmapRecord = first;
    access->lastBitmapRecord = last;
    access->d01 = d01;
    VXFilePtrCreate(&access->file, name);
    std::snprintf(access->name, sizeof access->name, "%s", name);
    std::snprintf(access->textIndexName, sizeof access->textIndexName, "%s",
                  ConfigGetStringValue(config, CFG_20_TEXT_INDEX, ""));
    CopyFileName(access->termIndexName, sizeof access->termIndexName,
                 ConfigGetStringValue(config, CFG_17_TERM_INDEX, ""));
    CopyFileName(access->fieldIndexName, sizeof access->fieldIndexName,
                 ConfigGetStringValue(config, CFG_18_FIELD_INDEX, ""));
    // Armed only once access and handle are set, because the jump skips the ordinary clean-up
    // below.
    OnUnwind release([&] {  // a read refused for good jumps to an outer trap
        AccessDestroy(access);
        mmFree(handle);
        ConfigDeActivate(config);
    });

    u8 header[INVERT_HEADER_SIZE] = {};
    u32 got = 0;
    if (LastErrorCode() <= ERR_WARNING && access->file.Open(&access->file) &&
        LastErrorCode() <= ERR_WARNING) {
        access->fileSize = access->file.Size(&access->file);
        got = access->file.Read(&access->file, header, 0, INVERT_HEADER_SIZE, 0);
        if (got < INVERT_HEADER_SIZE && LastErrorCode() <= ERR_WARNING) {
            KV_CORRUPT_AT(INVERT_ERR_BAD_LIST, "short header", name, CORRUPT_OFFSET, got);
        }
    } else if (LastErrorCode() <= ERR_WARNING) {
        // Set only when the file layer reported nothing, so an error of its own is kept.
        SetError(ERR_OPEN_FILE, name);
    }
    if (LastErrorCode() > ERR_WARNING) {
        AccessDestroy(access);
        mmFree(handle);
        ConfigDeActivate(config);
        return nullptr;
    }

    if (std::memcmp(header, "VXCI", 4) == 0) {
        access->CreateDecoder = NewIAInvertObjectCreate;
        access->newLayout = 1;
        access->layoutWord = static_cast<u32>(header[4]) << 8 | header[5];
        for (u32 i = 0; i < 6; ++i) {
            // Entries 0 and 3 describe postings with the one-bit prefix 1; the others spend two
            // bits, which leaves one fewer for the deltas.
            const u32 prefixBits = (i % 3 == 0) ? 1 : 2;
            access->descriptors[i] = ReadDescriptor(header + kDescriptorOffsets[i], prefixBits);
        }
        if (header[7] != 0 || header[8] != 0) {
            // Must come before the config is deactivated; two zero flags leave the setting as it
            // was rather than clearing it.
            ConfigStoreNumericValue(config, CFG_48_OWN_EXTRACTOR_COPY, 1);
        }
    }
    ConfigDeActivate(config);
    return handle;
}

void InvertAccessSetFieldLimit(mmHandle handle, u32 highestField) {
    if (handle) {
        static_cast<InvertAccessObject_t*>(mmLock(handle))->highestField = highestField;
    }
}
