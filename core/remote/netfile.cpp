// Files on a NEB server.
#include "core/remote/netfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/remote/netutil.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"

namespace {

// Implements the operations of a VXFILE_T for a file held by a server, with the working state in a
// NetFile whose handle sits in other[0]. A request is built with NetRequestBegin and keywords,
// then passed to Exchange, which waits while OnFileReply fills the FileReply on the caller's
// stack. FileRead goes to ReadDirect or to ReadCached, and ReadCached calls ReadDirect for blocks
// the cache lacks. An open may be satisfied by the cache alone, so ReadDirect opens the file on
// the server when a block is really needed. The opens of one object share a single server handle,
// size and position.
constexpr u32 kCategory = 5;
constexpr u32 kPrivateCategory = 13;
// A full block takes 4 + 960 = 964 bytes, which fits in these 968.
constexpr u32 kBlockBuffer = NET_FILE_BLOCK + 8;  // a cached block: its length, its bytes
constexpr i32 kModeDirect = 0;
constexpr i32 kModeCached = 2;
// Being nonzero, it reads through the cache as mode 2 does; ReadCached also tests the 4 as a bit
// and then passes 1 instead of 0 as the last argument of FCacheStore.
constexpr i32 kModePiped = 4;  // the mode of a file read through a reader pipe
constexpr u16 kFlagsInfo = SA_FLAG_ERRORS_FIRST;
constexpr i32 kNotFoundCode = 12;

// Comes from zero-filled memory without a constructor, so 0 must be a valid starting value for
// each field that MakeFile and its callers leave alone.
struct NetFile {
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;  // DH; 0 for files of no database
    u32 databaseId;      // owner id in the block cache; 0 for files of no database
    char name[NET_FILE_NAME_SIZE];
    i32 mode;
    i32 handle;  // FH; 0 = not open on the server
    i32 size;    // FS; 0 = not yet asked
    i32 date;    // FD
    i32 time;    // FT
    i32 sentPosition;
    i32 position;
    i32 openedOnServer;
    FCache_t* cache;
    i32 write;
    char user[64];
};

// FileDestroy sets other[0] to 0, so this must not be called on a destroyed file.
NetFile* Private(VXFILE_T* file) {
    return static_cast<NetFile*>(mmLock(reinterpret_cast<mmHandle>(file->other[0])));
}

// ---- requests ---------------------------------------------------------------------

// What a file request's reply callback fills.
struct FileReply {
    NetRequest request;
    NetFile* file = nullptr;
    u16 type = 0;
    bool refused = false;  // error code 12
    i32 values[3] = {};    // FS FD FT, or FH FS
    // Its capacity goes in as the room available and is read back as the number of bytes received.
    RespByteRange data{};  // a read's destination
    bool more = false;     // flag 0x10: more bytes follow
};

// Answers 1 when the message has been dealt with here and 0 to leave it to the default handling.
// NET_REQ_DONE is set only after the wanted values are unpacked, or at once for a close, and
// Exchange reports success on that state alone.
i32 OnFileReply(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<FileReply*>(user);
    if (NetReplyStart(&r->request, header))
        return 1;
    if (header->type == KRS_MSG_ERROR) {
        const char* end = nullptr;
        // The value lies between value and end inside the message, so it is copied out as a short
        // string before strtol reads it.
        const char* value = FindReqKeyword(KW_ERRORCODE, &end);
        char number[16];
        if (value != nullptr && std::strtol(StripDupQuotes(value, end, number, sizeof number),
                                            nullptr, 10) == kNotFoundCode) {
            r->refused = true;
            SetError(NET_ERR_FILE_REFUSED, r->file->name);
            return 1;
        }
        return 0;  // the default handling
    }
    if (!(header->type & KRS_REPLY_BIT))
        return 0;
    // A close asks for no values, so it must be finished before the record check below, which
    // would treat a reply without records as an error.
    if (r->type == KRS_CLOSEFILE) {
        r->request.state = NET_REQ_DONE;
        return 1;
    }
    if (FindRespRec(0) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    if (r->type == KRS_READFILE) {
        RespRecDescriptor d[] = {{&r->data, RESP_BYTES}, {}};
        UnpackRespRec(d, nullptr);
        // A value longer than asked comes cut to what was asked (status 3);
        // no value at all is no bytes.
        if (d[0].status == RESP_STATUS_NONE1 || d[0].status == RESP_STATUS_NONE2)
            r->data.capacity = 0;
        r->more = (header->flags & KRS_FLAG_MORE_ENTRIES) != 0;
    } else {
        // The slots follow the order of the keywords in the request: FS, FD, FT for file
        // information, FH, FS for an open. An empty descriptor ends the list, so clearing d[2]
        // cuts it to two values for an open.
        RespRecDescriptor d[] = {
            {&r->values[0], RESP_INT}, {&r->values[1], RESP_INT}, {&r->values[2], RESP_INT}, {}};
        if (r->type == KRS_OPENFILE)
            d[2] = RespRecDescriptor{};
        UnpackRespRec(d, nullptr);
        // The file's size (FS) is never below 0.
        NetRequireCount(r->values[r->type == KRS_OPENFILE ? 1 : 0]);
    }
    r->request.state = NET_REQ_DONE;
    return 1;
}

// Sends the request built in r and waits for it; answers true when it was
// answered.
bool Exchange(NetFile* f, FileReply* r, i32 stage, u16 flags) {
    // OnFileReply takes the file name through this pointer when the server answers code 12, so it
    // must be set before the request leaves. The FileReply itself has to outlive the wait.
    r->file = f;
    // After a failed send there is no reply to wait for, so the traffic notice is ended here.
    if (NetRequestSend(&r->request, f->access, f->session, stage, flags, r, OnFileReply) == 0) {
        SATrafficNotice(f->access, SA_TRAFFIC_DONE, nullptr, f->session);
        return false;
    }
    return NetRequestWait(&r->request, f->access, f->session) == NET_REQ_DONE;
}

// A file of no database is identified by its name alone; no DH is sent for it.
void AppendDatabaseAndName(const NetFile* f) {
    if (f->databaseNumber != 0) {
        AppendReqKeyword(KW_DBHANDLE);
        AppendReqNumber(f->databaseNumber);
    }
    AppendReqKeyword(KW_TAG);
    AppendReqString(f->name);
}

// Needs no open file, since it sends the name and not a handle. On failure the fields keep their
// old values, so a size or date still at 0 is asked for again next time.
bool AskInfo(NetFile* f) {
    FileReply r;
    r.type = KRS_FILEINFO;
    NetRequestBegin(&r.request, KRS_FILEINFO);
    AppendDatabaseAndName(f);
    StartInfoList();
    AppendReqKeyword(KW_FILESIZE);
    AppendReqKeyword(KW_FILEDATE);
    AppendReqKeyword(KW_FILETIME);
    if (!Exchange(f, &r, SA_TRAFFIC_GETDATA, kFlagsInfo))
        return false;
    f->size = r.values[0];
    f->date = r.values[1];
    f->time = r.values[2];
    return true;
}

// Request 259. A refusal sets 0xFB35 (0xFFFE stays when the server said
// "no such file").
bool OpenOnServer(NetFile* f) {
    FileReply r;
    r.type = KRS_OPENFILE;
    NetRequestBegin(&r.request, KRS_OPENFILE);
    AppendDatabaseAndName(f);
    if (f->user[0] != '\0') {
        AppendReqKeyword(KW_USERNAME);
        AppendReqString(f->user);
    }
    if (f->write != 0) {
        AppendReqKeyword(KW_MODE);
        AppendReqString("W");
    }
    StartInfoList();
    AppendReqKeyword(KW_FILEHANDLE);
    AppendReqKeyword(KW_FILESIZE);
    bool answered = Exchange(f, &r, SA_TRAFFIC_GETDATA, kFlagsInfo);
    // A handle of 0 counts as a failure even in a proper answer, because 0 in f->handle means "not
    // open". The refused flag keeps the more exact error that OnFileReply has already set.
    if (!answered || r.values[0] == 0) {
        if (!r.refused)
            SetError(NET_ERR_FILE_NOT_OPENED, f->name);
        return false;
    }
    f->handle = r.values[0];
    f->size = r.values[1];
    f->openedOnServer = 1;
    return true;
}

// Sends nothing when the open was satisfied by the cache and no server handle exists. The outcome
// of the request is not looked at: the handle is forgotten either way, so a later read has to open
// the file again.
void CloseOnServer(NetFile* f) {
    if (f->handle != 0) {
        FileReply r;
        r.type = KRS_CLOSEFILE;
        NetRequestBegin(&r.request, KRS_CLOSEFILE);
        AppendReqKeyword(KW_FILEHANDLE);
        AppendReqNumber(f->handle);
        Exchange(f, &r, SA_TRAFFIC_DBMISC, 0);
    }
    f->handle = 0;
    f->openedOnServer = 0;
}

// Reads length bytes at position straight from the server. *ended tells
// that the file ended, *failed that a failure stopped the read (the error is
// set). Answers the bytes read.
u32 ReadDirect(NetFile* f, u8* buffer, i32 position, u32 length, bool* ended, bool* failed) {
    *ended = false;
    *failed = false;
    // Comes before the open, so a read of nothing never contacts the server.
    if (length == 0)
        return 0;
    // FileOpen may have succeeded on cached blocks only; the first block missing from the cache
    // then brings the real open here.
    if (f->handle == 0 && !OpenOnServer(f)) {
        *failed = true;
        return 0;
    }
    u32 total = 0;
    while (total < length) {
        // Splits the read into requests of at most 960 bytes: a length of 2000 becomes 960, 960
        // and 80, at position, position + 960 and position + 1920.
        u32 want = length - total < NET_FILE_BLOCK ? length - total : NET_FILE_BLOCK;
        FileReply r;
        r.type = KRS_READFILE;
        r.data = RespByteRange{buffer + total, want, 0};
        NetRequestBegin(&r.request, KRS_READFILE);
        AppendReqKeyword(KW_FILEHANDLE);
        AppendReqNumber(f->handle);
        AppendReqKeyword(KW_SEEKTO);
        AppendReqNumber(position + static_cast<i32>(total));
        AppendReqKeyword(KW_NBYTES);
        AppendReqNumber(static_cast<i32>(want));
        StartInfoList();
        AppendReqKeyword(KW_DATA);
        f->sentPosition = position + static_cast<i32>(total);
        if (!Exchange(f, &r, SA_TRAFFIC_GETDATA, 0)) {
            // Not an end of file: the error stays set for the caller.
            if (LastErrorCode() == 0)
                SetError(ERR_CONNECTION_LOST);
            *failed = true;
            break;
        }
        // Never more than was asked for (the byte range copies at most that).
        u32 got = r.data.capacity < want ? r.data.capacity : want;
        // A 1000-byte file read from 0 with length 2000 gives 960 bytes, then 40 of the 960 wanted
        // next, so the loop ends with total 1000 and *ended true. When the wanted length is
        // reached while the server still flags more, *ended stays false.
        total += got;
        if (!r.more || got < want) {
            *ended = true;
            break;
        }
    }
    return total;
}

// Reads through the block cache: blocks are keyed by their start offset.
u32 ReadCached(NetFile* f, u8* buffer, i32 position, u32 length) {
    u32 total = 0;
    // Position 1000 lies in the block starting at 960, at offset 40. With a file of 1500 bytes
    // that block holds 540, so a read of 1000 bytes copies 540 - 40 = 500 and stops at the short
    // block.
    u32 offset = static_cast<u32>(position) % NET_FILE_BLOCK;
    u32 block = static_cast<u32>(position) - offset;
    u8 bytes[kBlockBuffer];
    while (total < length) {
        i32 blockLength = 0;
        bool ended = false;
        bool failed = false;
        if (FCacheFetch(f->cache, f->databaseId, f->name, block, bytes, kBlockBuffer) ==
            FCACHE_NOT_FOUND) {
            // The whole block is fetched even if few bytes are wanted, so the stored copy can
            // serve later reads of any part of it. It lands 4 bytes in, leaving room for its
            // length.
            u32 got =
                ReadDirect(f, bytes + 4, static_cast<i32>(block), NET_FILE_BLOCK, &ended, &failed);
            if (failed) {
                // A failed read is not a short block: nothing is cached.
                u32 usable = got > offset ? got - offset : 0;
                if (usable > length - total)
                    usable = length - total;
                std::memcpy(buffer + total, bytes + 4 + offset, usable);
                return total + usable;
            }
            blockLength = static_cast<i32>(got);
            std::memcpy(bytes, &blockLength, 4);
            // Short and empty blocks are stored too; their length is what later shows the end of
            // the file without asking the server.
            FCacheStore(f->cache, f->databaseId, f->name, block, bytes, 4 + got,
                        (f->mode & 4) != 0 ? 1 : 0);
        } else {
            std::memcpy(&blockLength, bytes, 4);
            // A length outside 0 to 960 is taken as 0, which keeps the copy below inside the
            // buffer and ends the read at this block.
            if (blockLength < 0 || blockLength > static_cast<i32>(NET_FILE_BLOCK))
                blockLength = 0;
            // The cache keeps no end mark, so a block under 960 bytes stands for the last one.
            ended = blockLength < static_cast<i32>(NET_FILE_BLOCK);
        }
        // Covers a position at or past the end of the file, and keeps the unsigned subtraction
        // below from wrapping.
        if (static_cast<u32>(blockLength) <= offset)
            break;
        u32 n = static_cast<u32>(blockLength) - offset;
        if (n > length - total)
            n = length - total;
        std::memcpy(buffer + total, bytes + 4 + offset, n);
        total += n;
        // Only the first block can be entered part way; the following ones are copied from their
        // start.
        offset = 0;
        block += NET_FILE_BLOCK;
        if (ended)
            break;
    }
    return total;
}

// ---- the operations -------------------------------------------------------------

int FileOpen(VXFILE_T* file) {
    NetFile* f = Private(file);
    // Further opens only raise the count and leave the shared position where it is.
    if (file->openCount > 0) {
        ++file->openCount;
        return 1;
    }
    f->position = 0;
    // One cached block of any offset is enough to open without the server. The handle then stays 0
    // until a read misses the cache.
    bool cached = f->mode != kModeDirect && f->cache != nullptr &&
                  FCacheFetch(f->cache, f->databaseId, f->name, FCACHE_ANY_BLOCK, nullptr, 0) !=
                      FCACHE_NOT_FOUND;
    if (!cached && !OpenOnServer(f))
        return 0;
    file->openCount = 1;
    return 1;
}

void FileClose(VXFILE_T* file) {
    if (file->openCount <= 0)
        return;
    // Earlier closes only lower the count; the server handle is given up with the last one.
    if (--file->openCount == 0)
        CloseOnServer(Private(file));
}

void FileDestroy(VXFILE_T* file) {
    auto handle = reinterpret_cast<mmHandle>(file->other[0]);
    if (handle == nullptr)
        return;
    // The closes must come before mmFree, as they find the server handle through the private data.
    // The VXFILE_T itself is not freed here, and clearing other[0] makes a second call return at
    // once.
    while (file->openCount > 0)
        FileClose(file);
    mmFree(handle);
    file->other[0] = 0;
}

int FileAddPart(VXFILE_T*, mmHandle, i32, i32) {
    return 0;
}

int FileOpenCount(VXFILE_T* file) {
    return file->openCount;
}

u32 FileSize(VXFILE_T* file) {
    NetFile* f = Private(file);
    // Size 0 doubles as "not yet asked", so an empty file is asked about on each call. When the
    // request fails the answer is 0.
    if (f->size == 0)
        AskInfo(f);
    return static_cast<u32>(f->size);
}

u32 FilePosition(VXFILE_T* file) {
    return static_cast<u32>(Private(file)->position);
}

// The file's time: 1 January 1980 00:00 local time, plus FD days and FT
// two-second units. Answers 0, or -1 when the server did not answer.
int FileUpdateTime(VXFILE_T* file, i64* time) {
    NetFile* f = Private(file);
    // The date is fetched once and then kept; only when both values are 0 is the server asked.
    if (f->date == 0 && f->time == 0 && !AskInfo(f))
        return -1;
    std::tm start{};
    // tm_year counts from 1900, and a tm_isdst of -1 lets mktime work out daylight saving itself.
    // As an example, FD 366 adds the whole leap year 1980, giving 1 January 1981, and FT 1800 adds
    // 3600 seconds, one hour.
    start.tm_year = 80;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    *time = static_cast<i64>(std::mktime(&start)) + static_cast<i64>(f->date) * 86400 +
            static_cast<i64>(f->time) * 2;
    return 0;
}

void FileSetMode(VXFILE_T* file, i32 mode) {
    // The random-access bit is dropped before the comparison, so setting it alone never reopens
    // the file.
    mode &= ~VXFILE_MODE_RANDOM;
    NetFile* f = Private(file);
    if (mode == f->mode)
        return;
    // The mode decides at open time whether cached blocks are enough, so the opens are undone and
    // repeated under the new mode. The position is saved because the first FileOpen resets it to
    // 0.
    i32 opens = file->openCount;
    i32 position = f->position;
    while (file->openCount > 0)
        FileClose(file);
    f->mode = mode;
    for (i32 i = 0; i < opens; ++i)
        FileOpen(file);
    f->position = position;
}

u32 FileRead(VXFILE_T* file, void* buffer, i32 offset, u32 length, u32) {
    NetFile* f = Private(file);
    // An offset of -1 continues from the current position; other negative positions read nothing.
    i32 position = offset == -1 ? f->position : offset;
    if (position < 0)
        return 0;
    // No file position passes 2^31 - 1, whatever size the server claims.
    if (length > static_cast<u32>(INT32_MAX - position))
        length = static_cast<u32>(INT32_MAX - position);
    u32 got;
    if (f->mode == kModeDirect || f->cache == nullptr) {
        bool ended = false;
        bool failed = false;
        got = ReadDirect(f, static_cast<u8*>(buffer), position, length, &ended, &failed);
    } else {
        got = ReadCached(f, static_cast<u8*>(buffer), position, length);
    }
    // The position also moves after a read at an explicit offset: 50 bytes read at 100 leave it at
    // 150.
    f->position = position + static_cast<i32>(got);
    SATrafficNotice(f->access, SA_TRAFFIC_DONE, nullptr, f->session);
    return got;
}

u32 FileReadToHandle(VXFILE_T*, mmHandle, u32, i32, u32, u32) {
    return 0;
}

// A server's file cannot be copied.
constexpr VXFILE_T kRemoteFile = {
    FileOpen,         FileClose,    FileDestroy,    FileAddPart, FileOpenCount,
    FileSize,         FilePosition, FileUpdateTime, FileSetMode, FileRead,
    FileReadToHandle, nullptr,      VXFILE_REMOTE,  0,           {},
};

mmHandle MakeFile(ServerAccess_t* access, i32 session, const char* name, i32 mode) {
    mmHandle handle = mmAlloc(sizeof(VXFILE_T), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* file = static_cast<VXFILE_T*>(mmLock(handle));
    *file = kRemoteFile;
    mmHandle data = mmAlloc(sizeof(NetFile), MM_SINGLE | MM_ZEROFILL, kPrivateCategory, 0);
    // Must follow the copy of kRemoteFile, which overwrites other[], and come before Private,
    // which locks this handle.
    file->other[0] = reinterpret_cast<uptr>(data);
    NetFile* f = Private(file);
    f->access = access;
    f->session = session;
    f->mode = mode;
    // Names longer than 127 characters are cut, always with a closing NUL; a null name becomes an
    // empty one.
    std::snprintf(f->name, sizeof f->name, "%s", name != nullptr ? name : "");
    return handle;
}

}  // namespace

mmHandle NetVXFileCreate(const NetFileSource* database, const char* tagOrName) {
    char name[NET_FILE_NAME_SIZE];
    if (tagOrName == nullptr)
        tagOrName = "";
    // "logo" becomes "coretag:logo", while "cfile:motd" is kept as it is.
    if (std::strchr(tagOrName, ':') != nullptr)
        std::snprintf(name, sizeof name, "%s", tagOrName);
    else
        std::snprintf(name, sizeof name, "coretag:%s", tagOrName);
    mmHandle handle = MakeFile(database->access, database->session, name, kModeCached);
    NetFile* f = Private(static_cast<VXFILE_T*>(mmLock(handle)));
    f->databaseNumber = database->databaseNumber;
    f->databaseId = database->databaseId;
    f->cache = database->cache;
    return handle;
}

// The zero fill in MakeFile leaves the database number 0 and the cache null, so reads go straight
// to the server.
mmHandle NetVXFileNoDBCreate(ServerAccess_t* access, i32 session, const char* name) {
    return MakeFile(access, session, name, kModeDirect);
}

// The pointer leads into the file's private data and is valid only until Destroy.
const char* NetVXFileName(VXFILE_T* file) {
    return Private(file)->name;
}

mmHandle NetVXFileLoad(ServerAccess_t* access, i32 session, const char* name, u32 limit,
                       u32* length, bool* opened) {
    *length = 0;
    if (opened != nullptr)
        *opened = false;
    mmHandle handle = NetVXFileNoDBCreate(access, session, name);
    auto* file = static_cast<VXFILE_T*>(mmLock(handle));
    mmHandle out = nullptr;
    // Mode 0 never opens from the cache, so a successful Open has just set f->size from the
    // server's reply.
    if (file->Open(file) != 0) {
        if (opened != nullptr)
            *opened = true;
        NetFile* f = Private(file);
        u32 size = static_cast<u32>(f->size);
        u32 want = size < limit ? size : limit;
        out = mmAlloc(want + 1, MM_SINGLE | MM_ZEROFILL, kCategory, 0);
        bool ended = false, failed = false;
        u32 got = ReadDirect(f, static_cast<u8*>(out), 0, want, &ended, &failed);
        if (failed) {
            mmFree(out);
            out = nullptr;
        } else {
            // The file may end before the size the server gave, so the NUL and the length follow
            // the bytes really read.
            static_cast<u8*>(out)[got] = 0;
            *length = got;
        }
        file->Close(file);
    }
    file->Destroy(file);
    mmFree(handle);
    return out;
}

u32 NetPipedFileRead(NetPipedFile* piped, const NetFileSource* source, const char* tag,
                     NetReaderState* state, void* buffer, u32 wanted) {
    if (piped->file == nullptr) {
        if (piped->failed || tag == nullptr || tag[0] == '\0')
            return 0;
        piped->file = NetVXFileCreate(source, tag);
        auto* file = static_cast<VXFILE_T*>(piped->file);
        // Set before Open, while the open count is 0, so FileSetMode only stores the mode and has
        // nothing to reopen.
        file->SetMode(file, kModePiped);
        if (!file->Open(file)) {
            CoreHandleDestroy<VXFILE_T>(piped->file);
            piped->failed = true;
            return 0;
        }
    }
    auto* file = static_cast<VXFILE_T*>(piped->file);
    // The offset comes from the reader state and not from the file's own position, so the pipe's
    // state alone decides where reading goes on.
    const u32 got = file->Read(file, buffer, state->position, wanted, 0);
    state->position += static_cast<i32>(got);
    return got;
}

void NetPipedFileClose(NetPipedFile* piped) {
    if (piped->file == nullptr)
        return;
    auto* file = static_cast<VXFILE_T*>(piped->file);
    // Destroying needs no open left, so the count is brought to 0 first, whatever it was.
    while (file->OpenCount(file) > 0)
        file->Close(file);
    CoreHandleDestroy<VXFILE_T>(piped->file);
}

void NetPipedFileRestart(NetPipedFile* piped, NetReaderState* state) {
    NetPipedFileClose(piped);
    // NetPipedFileClose leaves this flag alone; clearing it here is what allows the next read to
    // try an open again.
    piped->failed = false;
    state->position = 0;
}
