// The NEB wire format, as a server writes and reads it: encoding of text
// messages and of replies (records of tagged items, split over messages of
// at most 1024 bytes), decoding of request headers and bodies.
//
// Written for the fake server and for tests that need reply bytes; it shares
// nothing with the client's own message module, so that the two check each
// other.
//
//   header (14 bytes, big-endian): AB CD, u16 length, u16 protocol, u16 type,
//   u32 id, u16 flags; a reply (type | 0x8000) has a u16 record count at 14
//   and its records from 16: u16 L, L bytes of items, u16 L.
//   items: 0x00-0xEF the number itself; F0 s8; F1 u16; F2 u32; F3 text NUL;
//   F4 u16 n + n bytes; FE / FD no value.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fakeneb {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxMessage = 1024;
constexpr std::uint16_t kReplyBit = 0x8000;

// One reply record under construction: items in order.
class Record {
  public:
    // A number in its shortest form (one byte up to 239, then F0, F1, F2).
    Record& Num(std::int64_t n);
    // A number in a given form (0xF0, 0xF1 or 0xF2), or a bare byte (0).
    Record& NumAs(std::uint8_t form, std::int64_t n);
    Record& Text(const std::string& text);
    Record& Bin(const Bytes& data);
    Record& NoValue1();  // FE
    Record& NoValue2();  // FD
    // Raw bytes as an item (for broken records).
    Record& Raw(const Bytes& bytes);

    // Item bytes, and where each item starts.
    const Bytes& Items() const { return items_; }
    const std::vector<std::size_t>& Starts() const { return starts_; }

  private:
    Bytes items_;
    std::vector<std::size_t> starts_;
};

// How a reply is cut into messages.
struct ReplyOptions {
    std::uint16_t protocol = 3;
    std::uint16_t extraFlags = 0;  // or-ed into every message's flags
    std::uint16_t lastFlags = 0;   // or-ed into the last message only (0x10)
    bool splitRecords = false;     // records may be divided between messages
    std::size_t maxMessage = kMaxMessage;
};

// The messages of one reply to a request of `type` (the reply type is
// type | 0x8000). Records go whole into each message while they fit; a record
// that does not fit starts the next message, or, with splitRecords, is cut
// at an item boundary (flags 1|2 on the message it starts in; the next one
// finishes it before its own records, which alone it counts). Every message
// but the last carries flag 1.
std::vector<Bytes> EncodeReply(std::uint16_t type, std::uint32_t id,
                               const std::vector<Record>& records,
                               const ReplyOptions& options = {});

// A message with a text body (requests, notices, server messages).
Bytes EncodeText(std::uint16_t type, std::uint32_t id, std::uint16_t flags, const std::string& body,
                 std::uint16_t protocol = 3);

// The size of the record item at p, its type byte included (the encoding
// above); 0 when it runs past end.
std::size_t ItemSize(const std::uint8_t* p, const std::uint8_t* end);

// Big-endian helpers.
void Put16(Bytes& b, std::size_t at, std::uint32_t v);
std::uint32_t Get16(const std::uint8_t* p);
std::uint32_t Get32(const std::uint8_t* p);

// A received request's header.
struct Header {
    std::uint16_t length = 0;
    std::uint16_t protocol = 0;
    std::uint16_t type = 0;
    std::uint32_t id = 0;
    std::uint16_t flags = 0;
};

// Reads a header from 14 bytes; false when the magic is wrong.
bool ReadHeader(const std::uint8_t* p, Header* out);

// A request body taken apart: items (keyword in upper case, value with its
// quotes undone) and the info list (keywords in upper case).
struct Body {
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<std::string> info;

    // The value of the first item whose keyword is one of the names, or null.
    const std::string* Find(std::initializer_list<const char*> names) const;
};

Body ParseBody(const std::string& text);

// Upper-case copy (ASCII).
std::string Upper(std::string s);

}  // namespace fakeneb
