// Server files over requests 259, 261 and 260.
#include "core/remote/srvfile.h"

#include <cstdlib>
#include <cstring>

#include "core/runtime/error.h"

namespace {

constexpr u32 kChunk = 960;

// Shared between Exchange, which waits on it, and OnFileReply, which fills it in. done stays 0
// while the request is pending, then becomes 1 for success, 2 for failure or 3 for error code 12.
struct FileWaiter {
    volatile i32 done = 0;
    i32 handle = 0;
    i32 size = 0;
    u8* data = nullptr;
    u32 want = 0;  // room at data
    u32 got = 0;
    bool more = false;
    u16 type = 0;
};

i32 OnFileReply(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<FileWaiter*>(user);
    if (header == nullptr) {
        // Called without a message, the request has failed, but an outcome already recorded is
        // kept.
        if (w->done == 0)
            w->done = 2;
        return 1;
    }
    if (header->type == KRS_MSG_ERROR) {
        const char* end = nullptr;
        const char* v = FindReqKeyword(KW_ERRORCODE, &end);
        char number[16];
        bool notFound =
            std::strtol(StripDupQuotes(v, end, number, sizeof number), nullptr, 10) == 12;
        w->done = notFound ? 3 : 2;
        return notFound ? 1 : 0;  // "not found" is an answer, not a failure to report
    }
    if (w->type == KRS_CLOSEFILE) {
        w->done = 1;
        return 1;
    }
    if (FindRespRec(0) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    if (w->type == KRS_OPENFILE) {
        RespRecDescriptor ds[] = {{&w->handle, RESP_INT}, {&w->size, RESP_INT}, {}};
        UnpackRespRec(ds, nullptr);
    } else {
        // capacity goes in as the room at data and is read back after unpacking as the number of
        // bytes received.
        RespByteRange range{w->data, w->want, 0};
        RespRecDescriptor ds[] = {{&range, RESP_BYTES}, {}};
        UnpackRespRec(ds, nullptr);
        w->got = range.capacity;
        w->more = (header->flags & KRS_FLAG_MORE_ENTRIES) != 0;
    }
    w->done = 1;
    return 1;
}

// Sends one request and blocks until OnFileReply sets done, which it returns. fill appends the
// request's keywords between InitRequest and EndRequest; at and count matter only to reads. The
// waiter lives on the caller's stack, so the request is discarded before returning.
i32 Exchange(SAServerFile* file, u16 type, u16 flags, FileWaiter* w,
             void (*fill)(const SAServerFile*, u32, u32), u32 at = 0, u32 count = 0) {
    u8 buffer[KRS_MSG_MAX];
    u32 id = SANextRequestId(3);
    InitRequest(buffer, KRS_PROTOCOL, type, id, 0);
    fill(file, at, count);
    w->type = type;
    SASendRequest(file->access, file->session, buffer, EndRequest(), flags, w, OnFileReply);
    SAWaitFor(id, &w->done);
    SADiscardRequest(id);
    return w->done;
}

}  // namespace

bool SAServerFileOpen(SAServerFile* file, ServerAccess_t* access, i32 session, const char* name) {
    *file = SAServerFile{};
    file->access = access;
    file->session = session;
    // fill is a plain function pointer, so its lambda cannot capture name; the static carries it.
    // Exchange calls fill before sending, while name is still valid.
    static const char* pending = nullptr;
    pending = name;
    FileWaiter w;
    i32 done =
        Exchange(file, KRS_OPENFILE, SA_FLAG_ERRORS_FIRST, &w, [](const SAServerFile*, u32, u32) {
            AppendReqKeyword(KW_TAG);
            AppendReqString(pending);
            StartInfoList();
            AppendReqKeyword(KW_FILEHANDLE);
            AppendReqKeyword(KW_FILESIZE);
        });
    // Handle 0 means not open, so a reply carrying it counts as a refusal.
    if (done != 1 || w.handle == 0)
        return false;
    file->handle = w.handle;
    file->size = w.size;
    return true;
}

i32 SAServerFileSize(const SAServerFile* file) {
    return file->size;
}

mmHandle SAServerFileReadAll(SAServerFile* file, u32 limit, u32* length) {
    *length = 0;
    if (file->handle == 0)
        return nullptr;
    // The extra zero-filled byte keeps the data NUL-terminated even when all limit bytes are read.
    mmHandle out = mmAlloc(limit + 1, MM_SINGLE | MM_ZEROFILL, 5, 0);
    u8* data = static_cast<u8*>(mmLock(out));
    u32 total = 0;
    while (total < limit) {
        FileWaiter w;
        w.data = data + total;
        // With a limit of 2000, full replies lead to reads of 960, 960 and 80 bytes, at offsets 0,
        // 960 and 1920.
        u32 want = limit - total < kChunk ? limit - total : kChunk;
        w.want = want;
        i32 done = Exchange(
            file, KRS_READFILE, 0, &w,
            [](const SAServerFile* f, u32 at, u32 count) {
                AppendReqKeyword(KW_FILEHANDLE);
                AppendReqNumber(f->handle);
                AppendReqKeyword(KW_SEEKTO);
                AppendReqNumber(static_cast<i32>(at));
                AppendReqKeyword(KW_NBYTES);
                AppendReqNumber(static_cast<i32>(count));
                StartInfoList();
                AppendReqKeyword(KW_DATA);
            },
            total, want);
        // One failed read discards the chunks already gathered, and *length stays 0.
        if (done != 1) {
            mmFree(out);
            return nullptr;
        }
        // Never more than was asked for.
        u32 got = w.got < want ? w.got : want;
        total += got;
        // A short chunk ends the loop even if the server announces more, so an empty reply cannot
        // make it spin.
        if (!w.more || got < want)
            break;
    }
    *length = total;
    return out;
}

void SAServerFileClose(SAServerFile* file) {
    if (file->handle == 0)
        return;
    FileWaiter w;
    Exchange(file, KRS_CLOSEFILE, 0, &w, [](const SAServerFile* f, u32, u32) {
        AppendReqKeyword(KW_FILEHANDLE);
        AppendReqNumber(f->handle);
    });
    // Cleared whatever the server answered, so a second close sends nothing and a later read
    // returns null.
    file->handle = 0;
}
