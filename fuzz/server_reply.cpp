// Server replies: the fuzzer's bytes as the messages of one reply received
// from a NEB server (each at most the 1024 bytes the transport hands over),
// taken apart as the client does: the header checked, then every record
// found and unpacked into descriptors of every kind (configuration items,
// numbers, texts, bytes, handles), a record the first message leaves
// unfinished continued in the next one and the reply's later records
// counted on over it; and the first message read as the login's replies
// (the server's information, the salt or challenge) with the password made
// in every login mode from what they said. Then the same bytes as the
// replies to the record extractor's requests in a session over the fake
// server (page_session.h): record pages, record hits and the fields with
// hits, read as the program reads them.
#include <algorithm>
#include <cstring>

#include "core/remote/login.h"
#include "core/remote/message.h"
#include "core/runtime/config.h"
#include "fuzz/fuzz.h"
#include "fuzz/page_session.h"

namespace {

constexpr u32 kMostRecords = 64;

// Takes the next message of the input into message as the transport would
// (its header's length, at most 1024 bytes, what is left when less) and
// continues the reply in it; false when the input has no more or the
// message is not whole.
bool NextMessage(const u8*& next, u32& left, u8* message) {
    if (left < KRS_HEADER_SIZE)
        return false;
    RespState state{};
    GetRespState(&state);
    u32 length = static_cast<u32>(next[2]) << 8 | next[3];
    length = std::min({length, left, KRS_MSG_MAX});
    std::memcpy(message, next, length);
    next += length;
    left -= length;
    if (SetResponse(message, length) != 0)
        return false;
    ContinuedResponse(&state);
    return true;
}

// Unpacks the current record; one the message leaves unfinished goes on in
// the next message (when there is one) from the descriptor it stopped at.
void UnpackRecord(ConfigObject_t* config, const u8*& next, u32& left, u8* message) {
    char tagA[] = "ZA", tagB[] = "ZB";
    i32 number = 0, flag = 0;
    u8 small = 0;
    u16 medium = 0;
    char text[40] = "";
    u8 bytes[16];
    RespByteRange range{bytes, sizeof bytes, 1};
    RespHandleValue value{};
    RespRecDescriptor ds[] = {
        {tagA, RESP_CONFIG},
        {&number, RESP_INT},
        {text, RESP_CHARS + sizeof text},
        {&range, RESP_BYTES},
        {&value, RESP_HANDLE},
        {&small, RESP_U8},
        {&medium, RESP_U16},
        {&flag, RESP_BOOL},
        {tagB, RESP_CONFIG1},
        {},
    };
    RespConfigObject(config);
    // A damaged record leaves through the trap: the handle filled before
    // it is still the caller's to free.
    OnUnwind freeHandles([&] { DestroyRespRec(ds); });
    RespRecDescriptor* resume = nullptr;
    UnpackRespRec(ds, &resume);
    if (resume != nullptr && NextMessage(next, left, message)) {
        RespConfigObject(config);
        UnpackRespRec(resume, nullptr);
    }
    // Readers take both as text: they must end inside their buffers.
    volatile size_t lengths = std::strlen(text);
    if (value.locked != nullptr)
        lengths = lengths + std::strlen(static_cast<const char*>(value.locked));
    DestroyRespRec(ds);
}

// The message as the login's replies: the server's information (its texts
// must end inside their fields) and the salt, then the password value of
// every login mode made from them. Each reader fails on its own.
void LoginReplies() {
    ServerInfo_t info{};
    char salt[9] = "";
    ErrorTrapRun([&] { SAUnpackServerInfo(&info); });
    ErrorTrapRun([&] { SAUnpackSalt(salt); });
    volatile size_t lengths = strnlen(info.serverName, sizeof info.serverName) +
                              strnlen(info.prefix, sizeof info.prefix) + std::strlen(salt);
    (void)lengths;
    char value[1100];
    // The server's mode, unless it is one of the four made anyway (the
    // crypt of mode 2 is the dearest step of an input).
    if (info.loginMode < 1 || info.loginMode > 4)
        SAPasswordValue(info.loginMode, "~~not a scrambled text", salt, value, sizeof value);
    for (i32 mode : {1, 2, 3, 4})
        SAPasswordValue(mode, "~~not a scrambled text", salt, value, sizeof value);
}

// The input's first message and the reply's messages after it, each
// record unpacked, and the first message as the login's replies.
void ReadReply(const uint8_t* data, size_t size) {
    u8 message[KRS_MSG_MAX];
    u32 received = static_cast<u32>(std::min<size_t>(size, sizeof message));
    // The first message as its header says (the rest of the input follows
    // it as the reply's next messages).
    if (received >= 4)
        received = std::min(received, static_cast<u32>(data[2]) << 8 | data[3]);
    std::memcpy(message, data, received);
    const u8* next = data + received;
    u32 left = static_cast<u32>(std::min<size_t>(size - received, 16 * KRS_MSG_MAX));
    if (SetResponse(message, received) != 0)
        return;  // the transport would wait for more
    if ((GetMsgHeader()->type & 0x8000) == 0)
        return;
    ErrorTrapRun([] { LoginReplies(); });
    if (SetResponse(message, received) != 0)
        return;
    auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(config);
    OnUnwind release([&] {
        ConfigDeActivate(config);
        ConfigDestroy(config);
        mmFree(config);
    });
    for (u32 n = 0; n < kMostRecords;) {
        const int found = FindRespRec(n);
        if (found == 0) {
            UnpackRecord(config, next, left, message);
            ++n;
        } else if (found != 2 || !NextMessage(next, left, message)) {
            break;
        }
    }
    ConfigDeActivate(config);
    ConfigDestroy(config);
    mmFree(config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kvfuzz::ScratchDir dir;
    kvfuzz::RunInput([&] { ReadReply(data, size); });
    // The page replies: at most as many bytes as 64 full messages.
    const size_t replies = std::min<size_t>(size, 64 * KRS_MSG_MAX);
    kvfuzz::RunInput([&] {
        kvfuzz::PageServer server(kvfuzz::PageLevelOf(data, size), data, replies);
        server.Install();
        kvfuzz::PageSession(dir.path.string().c_str());
    });
    return 0;
}
