// The remote components' request steps, growable buffers, reader pipes and
// field list texts.
#include "core/remote/netutil.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kCategory = 5;

}  // namespace

// ---- the request sequence ---------------------------------------------------------

void NetRequestBegin(NetRequest* r, u16 code) {
    r->id = SANextRequestId(3);
    InitRequest(r->buffer, KRS_PROTOCOL, code, r->id, 0);
}

i32 NetRequestSend(NetRequest* r, ServerAccess_t* access, i32 session, i32 stage, u16 flags,
                   void* user, SAReplyCallback callback) {
    // A zero length ends here, before any traffic notice, and the callback is not called on this
    // path.
    u32 length = EndRequest();
    if (length == 0) {
        r->state = NET_REQ_FAILED;
        return 0;
    }
    SATrafficNotice(access, stage, nullptr, session);
    // Waiting is set before the send because the callback can already run inside SASendRequest;
    // set afterwards, it would overwrite the result the callback left.
    r->state = NET_REQ_WAITING;
    i32 sent = SASendRequest(access, session, r->buffer, length, flags, user, callback);
    std::memset(r->buffer, 0, sizeof r->buffer);
    // Only a state still waiting is turned to failed, so whatever the callback has settled stands.
    if (sent == 0 && r->state == NET_REQ_WAITING)
        r->state = NET_REQ_FAILED;
    return sent;
}

i32 NetRequestWait(NetRequest* r, ServerAccess_t* access, i32 session) {
    SAWaitFor(r->id, &r->state);
    SADiscardRequest(r->id);
    if (r->state == NET_REQ_WAITING)
        r->state = NET_REQ_FAILED;
    SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
    return r->state;
}

void NetRequestAbandon(NetRequest* r) {
    // A request that is not waiting is left alone, so owners may call this before every new
    // request without checking first.
    if (r->state != NET_REQ_WAITING)
        return;
    // The cancel calls the reply callback with no reply, which marks the
    // request failed: it is done only afterwards.
    SACancelRequests(r->id);
    r->state = NET_REQ_DONE;
}

bool NetReplyStart(NetRequest* r, const PQRL_MSGHDR* header) {
    // Failed is the starting assumption: a callback that leaves early cannot be taken for a
    // finished reply, and only one that reads on moves the state to done or back to waiting.
    r->state = NET_REQ_FAILED;
    return header == nullptr;
}

void NetRequireCount(i32 count) {
    // The count is signed here, so 0xFFFFFFFF arrives as -1 and is caught by the same test.
    if (count < 0)
        FollowErrorTrap(KRS_ERR_COUNT);
}

void NetRequireCounts(i32 hits, i32 records) {
    NetRequireCount(hits);
    NetRequireCount(records);
    // Zero hits skips the comparison: 0 hits with 5 records passes, while 3 hits with 5 records
    // traps.
    if (hits > 0 && records > hits)
        FollowErrorTrap(KRS_ERR_COUNT);
}

// ---- growable buffer ---------------------------------------------------------------

mmHandle NetBufferGrow(mmHandle handle, u8** data, u32 length, u32 step) {
    if (step == 0) {
        if (handle == nullptr)
            return nullptr;
        u32 used = 0;
        std::memcpy(&used, handle, sizeof used);
        if (used == 0) {
            mmFree(handle);
            *data = nullptr;
            return nullptr;
        }
        u8* bytes = static_cast<u8*>(mmLock(handle));
        // The two ranges overlap, hence memmove. The shift must come before the cut, which would
        // otherwise drop the last four data bytes.
        std::memmove(bytes, bytes + 4, used);
        handle = mmSetSize(handle, used);
        *data = static_cast<u8*>(mmLock(handle));
        return handle;
    }
    // A length of 0 on an existing buffer discards its contents and starts over with a fresh
    // block.
    if (handle == nullptr || length == 0) {
        if (handle != nullptr)
            mmFree(handle);
        handle = mmAlloc(step + 4, MM_SINGLE | MM_ZEROFILL, kCategory, 0);
        *data = static_cast<u8*>(mmLock(handle)) + 4;
        u32 zero = 0;
        std::memcpy(handle, &zero, sizeof zero);
        return handle;
    }
    u32 old = 0;
    std::memcpy(&old, handle, sizeof old);
    // Room for the whole band is reserved at each resize. With step 100, the first block has room
    // for 100 bytes; length 120 enters band 1 and makes room for 220, so lengths up to 199 need no
    // resize, and 200 moves to band 2. Within a band *data is left untouched.
    if (length / step != old / step) {
        handle = mmSetSize(handle, length + step + 4);
        *data = static_cast<u8*>(mmLock(handle)) + 4;
    }
    std::memcpy(handle, &length, sizeof length);
    return handle;
}

// ---- reader pipe -------------------------------------------------------------------

namespace {

int PipeNothing(PipeObject_t*) {
    return 1;
}
void PipeDestroyNothing(PipeObject_t*) {}
const void* PipeMapNothing(PipeObject_t*, i32, u32* length) {
    if (length != nullptr)
        *length = 0;
    return nullptr;
}

}  // namespace

void NetReaderPipeInit(PipeObject_t* pipe, NetReaderState* state, NetChunkReader reader) {
    static constexpr PipeObject_t kReaderPipe = {
        PipeNothing, PipeNothing, PipeDestroyNothing, NetReaderPipeRead, PipeMapNothing, nullptr,
        nullptr,     0,
    };
    *pipe = kReaderPipe;
    pipe->state = state;
    // Position and user are not set here; they stay as the caller left them.
    state->reader = reader;
}

u32 NetReaderPipeRead(PipeObject_t* pipe, i32 offset, void* buffer, u32 length) {
    auto* state = static_cast<NetReaderState*>(pipe->state);
    // With -1 the read goes on from the position the chunk reader left behind.
    if (offset != -1)
        state->position = offset;
    u32 delivered = 0;
    // Each call asks for the whole remainder, so a full delivery ends the loop and a short one
    // breaks out of it. A length of 0 never calls the reader.
    while (delivered < length) {
        u32 wanted = length - delivered;
        u32 got = state->reader(state, static_cast<u8*>(buffer) + delivered, wanted, 0);
        // An answer above the request counts as a full one, which keeps delivered from passing
        // length.
        if (got > wanted)
            got = wanted;
        delivered += got;
        if (got < wanted)
            break;
    }
    return delivered;
}

// ---- configuration -------------------------------------------------------------------

mmHandle NetConfigCopy(ConfigObject_t* config) {
    mmHandle handle = ConfigCreate();
    auto* copy = static_cast<ConfigObject_t*>(mmLock(handle));
    if (config == nullptr)
        return handle;
    ConfigActivate(config);
    ConfigActivate(copy);
    // The tag mode is set before the first item, so every store below runs under the source's
    // mode.
    ConfigSetMixedCaseTags(copy, config->mixedCase);
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(config, &value, &length); tag != nullptr;
         tag = ConfigNextItem(config, &value, &length))
        ConfigStoreItem(copy, tag, value, length);
    ConfigDeActivate(copy);
    ConfigDeActivate(config);
    return handle;
}

// ---- field lists --------------------------------------------------------------------

mmHandle NetFieldListText(FieldTableObject_t* table, const char* pattern, u32* count) {
    if (pattern == nullptr)
        pattern = "";
    auto copyOf = [](const std::string& text) {
        mmHandle h = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, kCategory, 0);
        std::memcpy(h, text.c_str(), text.size() + 1);
        return h;
    };
    *count = 0;
    if (ut_stricmp(pattern, "*F") == 0) {
        *count = 1;
        return copyOf("*F");
    }
    if (table == nullptr)
        return copyOf(pattern);
    table->Activate(table);
    u32 n = table->Lookup(table, pattern, 1);
    *count = n;
    std::string text;
    if (n == 0)
        text = pattern;
    for (u32 i = 0; i < n; ++i) {
        const FieldInfo_t* f = table->Skipto(table, i);
        // A field that cannot be reached is left out of the text but stays in *count.
        if (f == nullptr)
            continue;
        // Testing the text rather than the index avoids a leading comma when the first field was
        // skipped.
        if (!text.empty())
            text += ',';
        // The longest text, two ten-digit numbers with their signs and colon, takes 23 characters
        // and a NUL.
        char number[32];
        if (f->fieldType == FIELD_TYPE_HIT) {
            text += "*H";
        } else if ((f->flags & FIELD_FULL_TEXT) != 0 &&
                   !(f->firstNumber == 256 && f->lastNumber == 0x7FFF)) {
            // Numbers 5 to 5 give "#5", and 5 to 9 give "#5:#9".
            if (f->firstNumber == f->lastNumber)
                std::snprintf(number, sizeof number, "#%u", f->firstNumber);
            else
                std::snprintf(number, sizeof number, "#%u:#%u", f->firstNumber, f->lastNumber);
            text += number;
        } else {
            text += f->shortName;
        }
    }
    table->DeActivate(table);
    return copyOf(text);
}
