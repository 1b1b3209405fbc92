// Messages of the server protocol: building requests, taking replies apart.
//
// Every exchange with a NEB library server is a message of at most 1024
// bytes: a 14-byte header, then either a text body of keyword items
// (requests, error and warning notices, server messages) or a counted list
// of binary records (replies). Multi-byte fields are big-endian.
//
//   offset 0   u16 magic     0xAB 0xCD
//   offset 2   u16 length    of the whole message, header included
//   offset 4   u16 protocol  the client sends 3
//   offset 6   u16 type      a reply carries its request's type | 0x8000
//   offset 8   u32 id        the request id; replies, notices and cancels
//                            carry the id of the request they concern
//   offset 12  u16 flags     1: in a reply, more records follow in a later
//                            message (in a request: the body overflowed and
//                            was dropped); 2: the last record continues in
//                            the next message; 4: refused on receipt;
//                            0x10: more entries exist beyond this reply
//   offset 14  a reply: u16 record count, records from offset 16;
//              any other message: its text body
//
// Request body: items "KEYWORD=value;" optionally followed by ">" and an info
// list of bare keywords separated by ";" (no ";" after the last), e.g.
//   DBHANDLE=12;POSITION=A;>ABSREC;RELREC
// Values: numbers "%ld", hexadecimal numbers "%lX", bytes as two upper-case
// hex digits each, texts as they are unless they hold one of ' = blank , ; .
// > or a control character, in which case they go between single quotes
// with every quote doubled.
//
// Reply record: u16 item length L, L bytes of items, the same u16 L again.
// An item:
//   0x00-0xEF  the byte is the number       0xF3  a NUL-terminated text
//   0xF0       a signed 8-bit number        0xF4  u16 count n, n bytes
//   0xF1       an unsigned 16-bit number    0xFE  no value (status 1)
//   0xF2       a 32-bit number              0xFD  no value (status 2)
//   anything else is refused (0xFB06).
// A record may be split over messages only at an item boundary: the first
// message carries flags 1|2 and counts it; the next message's bytes from 16
// finish it (remaining items, then its trailing length) before the records
// that start there, and its count holds only those.
//
// One request is built at a time and one received message is parsed at a
// time (module-level state). Every value, record and item read from a
// message is checked to lie inside it. Parsing failures leave through the
// error trap (FollowErrorTrap) with the codes below; callers run them inside
// a trap (the server access does).
#pragma once

#include "core/remote/keywords.h"
#include "core/runtime/config.h"
#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// ---- sizes, types, flags ------------------------------------------------------

constexpr u32 KRS_MSG_MAX = 1024;    // a message, either way
constexpr u32 KRS_HEADER_SIZE = 14;  // the header
constexpr u32 KRS_RECORDS_AT = 16;   // first record of a reply
constexpr u16 KRS_PROTOCOL = 3;      // what the client sends
constexpr u8 KRS_MAGIC_0 = 0xAB;
constexpr u8 KRS_MAGIC_1 = 0xCD;

// Message types.
constexpr u16 KRS_MSG_ERROR = 1;    // error notice (UM, DM, EC)
constexpr u16 KRS_MSG_WARNING = 2;  // warning notice (same items)
constexpr u16 KRS_MSG_CANCEL = 3;   // cancel sent by the client (empty body)
constexpr u16 KRS_MSG_SERVER = 6;   // server message (MG)
constexpr u16 KRS_REPLY_BIT = 0x8000;

constexpr u16 KRS_SRVRINFO = 256;
constexpr u16 KRS_LOGIN = 257;
constexpr u16 KRS_FILEINFO = 258;
constexpr u16 KRS_OPENFILE = 259;
constexpr u16 KRS_CLOSEFILE = 260;
constexpr u16 KRS_READFILE = 261;
constexpr u16 KRS_DBLIST = 262;
constexpr u16 KRS_OPENDB = 263;
constexpr u16 KRS_CLOSEDB = 264;
constexpr u16 KRS_DBINFO = 265;
constexpr u16 KRS_FLDINFO = 266;
constexpr u16 KRS_GETSTOPWORDS = 267;
constexpr u16 KRS_HELPTOPIC = 268;
constexpr u16 KRS_TLNAME = 269;
constexpr u16 KRS_READIX = 270;
constexpr u16 KRS_MAPTERMS = 271;
constexpr u16 KRS_DOSEARCH = 272;
constexpr u16 KRS_KILLSEARCH = 273;
constexpr u16 KRS_SORTSEARCH = 274;
constexpr u16 KRS_PROGRESS = 275;
constexpr u16 KRS_READDATA = 276;
constexpr u16 KRS_GETHITS = 277;
constexpr u16 KRS_SETHITS = 278;
constexpr u16 KRS_READTOC = 279;
constexpr u16 KRS_LOGOUT = 280;
constexpr u16 KRS_PERMUTED = 281;
constexpr u16 KRS_TERMDETAIL = 282;
constexpr u16 KRS_TREEINDEX = 283;
constexpr u16 KRS_SUBHEAD = 284;
constexpr u16 KRS_HELPKEYWORD = 285;
constexpr u16 KRS_OPENGRAPHIC = 286;
constexpr u16 KRS_GETHITFIELDS = 287;
constexpr u16 KRS_WRITEFILE = 288;
constexpr u16 KRS_GETFILELIST = 289;
constexpr u16 KRS_NEWPASSWORD = 10005;
constexpr u16 KRS_SERVERDATE = 10099;
constexpr u16 KRS_DBTAGS = 10100;

// Header flags.
constexpr u16 KRS_FLAG_MORE = 0x01;          // more records in a later message
constexpr u16 KRS_FLAG_SPLIT = 0x02;         // the last record continues
constexpr u16 KRS_FLAG_REFUSED = 0x04;       // refused on receipt
constexpr u16 KRS_FLAG_MORE_ENTRIES = 0x10;  // more entries beyond this reply

// ---- error codes ----------------------------------------------------------------

// Error codes it raises (core/runtime/errcodes.h):
//   KRS_ERR_SHORT: length below 14 (16 for a reply) or above 1024
//   KRS_ERR_PAST_END: a record runs past its message
//   KRS_ERR_UNREADABLE: flag 4, or an item past its message
//   KRS_ERR_ITEM_TAG: an item tag outside the table
//   KRS_ERR_FEW_ITEMS: the record ended before the descriptors
//   KRS_ERR_MANY_ITEMS: more items than descriptors
//   KRS_ERR_TRAILER: trailing record length wrong
//   KRS_ERR_FEW_RECORDS: fewer records than counted or needed
//   KRS_ERR_REPLY_TYPE: a reply to another request type
//   KRS_ERR_REPLY_LONG: a reply past its bound of messages or bytes
//   KRS_ERR_COUNT: a count outside its limits or the reply's contents
//   KRS_ERR_MAGIC: a message not beginning 0xAB 0xCD
//   KRS_ERR_EARLIER: a reply record asked for after its message
//   KRS_ERR_TOO_LONG: a request over 1024 bytes

// True for the codes that mean "the server's message cannot be read": the
// stream is out of step, the connection must go.
bool KRSIsFormatError(u32 code);

// The name of a request type ("KRS_LOGIN"; bit 15 ignored), null outside
// 256-289.
const char* KRSRequestName(u32 type);

// ---- building a request -----------------------------------------------------------

// Starts a request in buffer (KRS_MSG_MAX bytes, all cleared): magic,
// protocol, type and id; the body starts at byte 14. Callers pass protocol 3
// and overflowAllowed 0.
void InitRequest(void* buffer, u16 protocol, u16 type, u32 id, int overflowAllowed);

// The appends answer non-zero while the request still fits. Once one fails
// the rest do nothing.
// Closes an open item with ";", writes the keyword (long form, or short
// while the short-keyword flag is set), then "=" unless in the info list.
int AppendReqKeyword(KRSKeyword pair);
int AppendReqNumber(i32 n);                          // %ld
int AppendReqHexVal(u32 n);                          // %lX
int AppendReqHexData(const void* bytes, u32 count);  // %02X per byte
int AppendReqString(const char* text);               // quoted when it must be
int AppendReq(const char* text);                     // raw
// The bytes AppendReqString writes for the first length bytes of text
// (quotes and doubled quotes included).
u32 ReqStringLength(const char* text, u32 length);
// The bytes still free in the request being built; 0 once an append failed.
u32 RequestRoom();
// Writes ";" when an item is open outside the info list, and closes it.
int EndReqKeyword();
// Closes an open item with ";", writes ">" and enters the info list.
int StartInfoList();

// Closes an open item, writes the length into the header and answers it.
// When an append failed: with overflow allowed the body is dropped, the
// flags become 1 and the answer is 14; otherwise error 0xFB1A is set and the
// answer is 0 (the request must not be sent). Clears the short-keyword flag.
u32 EndRequest();

// Sets the short-keyword flag for the request being built (a builder that
// knows its request will be long); EndRequest clears it.
void SetShortKeywords(int on);

// ---- reading a message --------------------------------------------------------------

// The parsed header of the message being read.
struct PQRL_MSGHDR {
    u16 length;
    u16 protocol;
    u16 type;
    u32 id;
    u16 flags;
    u16 nrecs;       // replies only
    const u8* body;  // offset 14 of the message
};

// Where UnpackRespRec puts one item. The array ends with a descriptor of
// type 0.
struct RespRecDescriptor {
    void* dest = nullptr;
    u16 type = 0;    // RESP_* below
    u16 status = 0;  // out: RESP_STATUS_*
    u32 length = 0;  // out: text length without NUL, byte count; 0 for numbers
};

// Descriptor types.
constexpr u16 RESP_BOOL = 1;      // i32: 1 when the number is non-zero
constexpr u16 RESP_INT = 2;       // i32
constexpr u16 RESP_U8 = 3;        // u8; 256 and more store 0xFF, status 3
constexpr u16 RESP_U16 = 4;       // u16; 65536 and more store 0xFFFF, status 3
constexpr u16 RESP_INT5 = 5;      // i32 (as 2)
constexpr u16 RESP_BYTES = 10;    // RespByteRange
constexpr u16 RESP_HANDLE = 11;   // RespHandleValue
constexpr u16 RESP_CONFIG = 15;   // dest: a tag; stores a non-empty value
constexpr u16 RESP_CONFIG1 = 16;  // the same, only values beginning with "1"
constexpr u16 RESP_CHARS = 20;    // RESP_CHARS + n: char[n], NUL-terminated

// Statuses.
constexpr u16 RESP_STATUS_OK = 0;
constexpr u16 RESP_STATUS_NONE1 = 1;   // item 0xFE
constexpr u16 RESP_STATUS_NONE2 = 2;   // item 0xFD
constexpr u16 RESP_STATUS_CUT = 3;     // cut or too large
constexpr u16 RESP_STATUS_BINARY = 5;  // binary item for a numeric descriptor

// Destination of RESP_BYTES: copies from skip on, at most capacity bytes;
// capacity becomes the length copied. No NUL.
struct RespByteRange {
    u8* buffer;
    u32 capacity;
    u32 skip;
};

// Destination of RESP_HANDLE: the handle is reused when its size s holds
// s >= n >= s - 32 for the n bytes needed, else replaced by one of n + 32
// bytes; texts keep their NUL. DestroyRespRec frees it.
struct RespHandleValue {
    mmHandle handle;
    void* locked;
    u32 length;
};

// Resume state of a reply spread over several messages: the request id, the
// index of the first record that starts in the next message, and for a
// record split at the end of this message the item bytes already read and
// its full item length (0 when nothing is split).
struct RespState {
    u32 id;
    u32 nextIndex;
    u32 consumed;
    u32 splitLength;
};

// Takes the message in buffer (received bytes so far; the buffer stays the
// caller's and must live while the message is read). Answers the bytes still
// missing when fewer than 14, or fewer than the header's length, arrived.
// Otherwise parses the header, resets the record cursor and the continuation
// state and answers 0. Raises 0xFB18 (magic), 0xFB00 (length below 14, below
// 16 for a reply, above 1024) and 0xFB03 (flag 4).
u32 SetResponse(const void* buffer, u32 received);

// The header of the message taken last.
const PQRL_MSGHDR* GetMsgHeader();

// Positions on record n of the reply (counted from 0 over all its messages).
// Answers 0 found; 1 the reply has ended; 2 the record is (or continues) in a
// later message; 3 it was in an earlier message. Forgets the response
// configuration object. Raises 0xFB02 and 0xFB0B on framing faults.
int FindRespRec(u32 n);

// Sets the configuration object that RESP_CONFIG and RESP_CONFIG1 store into
// (call it after FindRespRec).
void RespConfigObject(ConfigObject_t* config);

// Decodes the items of the current record into the descriptors, in order.
// When the record continues in the next message (flag 2) and resume is given,
// stores there the first descriptor not yet filled and returns; after
// ContinuedResponse on the next message, call again with that descriptor.
// Raises 0xFB02, 0xFB03, 0xFB06, 0xFB07, 0xFB08, 0xFB09.
void UnpackRespRec(RespRecDescriptor* descriptors, RespRecDescriptor** resume);

// Frees the handles of the RESP_HANDLE descriptors and clears them.
void DestroyRespRec(RespRecDescriptor* descriptors);

// The state to carry into the next message of this reply.
void GetRespState(RespState* state);

// Continues the reply in the message taken last: its first bytes finish the
// split record (the current record for UnpackRespRec), and FindRespRec
// counts on from the state.
void ContinuedResponse(const RespState* state);

// Finds an item of the text body of the message taken last whose keyword is
// the pair's short form or its long form (with or without "VX$"), in any
// letter case; only items that end with ";" count. Answers the start of the
// value (after an opening quote) and sets end to the byte after it (the
// closing quote); null with end null when there is none.
const char* FindReqKeyword(KRSKeyword pair, const char** end);

// Copies a found value into out, turning each doubled quote into one and
// dropping single quotes, at most capacity - 1 characters, NUL-terminated.
// A null start gives "". Answers out.
char* StripDupQuotes(const char* start, const char* end, char* out, u32 capacity);

// Forgets the message and the request being built (tests).
void MessageResetForTests();
