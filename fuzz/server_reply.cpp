// Server replies: the fuzzer's bytes as one message received from a NEB
// server (at most the 1024 bytes the transport hands over), taken apart as
// the client does: the header checked, then every record of a reply found
// and unpacked into descriptors of every kind (configuration items, numbers,
// texts, bytes, handles).
#include <algorithm>
#include <cstring>

#include "core/remote/message.h"
#include "core/runtime/config.h"
#include "fuzz/fuzz.h"

namespace {

constexpr u32 kMostRecords = 64;

void UnpackRecord(ConfigObject_t* config) {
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
    UnpackRespRec(ds, nullptr);
    // Readers take both as text: they must end inside their buffers.
    volatile size_t lengths = std::strlen(text);
    if (value.locked != nullptr)
        lengths = lengths + std::strlen(static_cast<const char*>(value.locked));
    DestroyRespRec(ds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    u8 message[KRS_MSG_MAX];
    const u32 received = static_cast<u32>(std::min<size_t>(size, sizeof message));
    std::memcpy(message, data, received);
    kvfuzz::RunInput([&] {
        if (SetResponse(message, received) != 0)
            return;  // the transport would wait for more
        if ((GetMsgHeader()->type & 0x8000) == 0)
            return;
        auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config);
        OnUnwind release([&] {
            ConfigDeActivate(config);
            ConfigDestroy(config);
            mmFree(config);
        });
        for (u32 n = 0; n < kMostRecords && FindRespRec(n) == 0; ++n)
            UnpackRecord(config);
        ConfigDeActivate(config);
        ConfigDestroy(config);
        mmFree(config);
    });
    return 0;
}
