// Messages of the server protocol: request builder and reply parser.
#include "core/remote/message.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/runtime/collate.h"
#include "core/runtime/error.h"

namespace {

// ---- the request being built ---------------------------------------------------

struct Builder {
    u8* start = nullptr;
    u8* pos = nullptr;  // null once an append failed
    u8* end = nullptr;
    u8* itemStart = nullptr;
    // When set, a request that does not fit leaves as a bare header with KRS_FLAG_MORE instead of
    // raising KRS_ERR_TOO_LONG.
    bool overflowAllowed = false;
    bool itemOpen = false;
    // After StartInfoList keywords go out without "=", EndReqKeyword leaves them open, and
    // EndRequest adds no ";" after the last one.
    bool infoList = false;
    // Outlives InitRequest, so it may be set before or after it; EndRequest clears it.
    bool shortKeywords = false;
    bool failed = false;
};

// The one request under construction. InitRequest starts it over, so two requests cannot be built
// side by side.
Builder gReq;

// Protocol numbers are big-endian: 0x1234 is stored as 12 34. Bits above the low 16 are dropped.
void Put16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}

void Put32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

u32 Get16(const u8* p) {
    return static_cast<u32>(p[0]) << 8 | p[1];
}

u32 Get32(const u8* p) {
    // Each byte is widened before the shift; a u8 would promote to int, and a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 |
           static_cast<u32>(p[2]) << 8 | p[3];
}

// Appends n bytes; false (and the request marked failed) when they do not fit.
bool Write(const void* data, size_t n) {
    // Failure is sticky: once one append did not fit, a later shorter one is refused too, so a
    // request can never go out with a hole in its middle.
    if (gReq.pos == nullptr)
        return false;
    if (n > static_cast<size_t>(gReq.end - gReq.pos)) {
        gReq.pos = nullptr;
        gReq.failed = true;
        return false;
    }
    std::memcpy(gReq.pos, data, n);
    gReq.pos += n;
    return true;
}

bool WriteChar(char c) {
    return Write(&c, 1);
}

bool WriteText(const char* text) {
    return Write(text, std::strlen(text));
}

// Closes an open item with ";" (also between info-list keywords).
bool CloseItem() {
    // With no item open nothing is written; the answer only tells whether the request can still
    // take text.
    if (!gReq.itemOpen)
        return gReq.pos != nullptr;
    gReq.itemOpen = false;
    return WriteChar(';');
}

// True for the characters that make a text value go between quotes.
bool NeedsQuotes(u8 c) {
    // Taking u8 matters: a byte such as 0xE4 in a signed char would be negative and pass for a
    // control byte.
    return c == '\'' || c == '=' || c == ' ' || c == ',' || c == ';' || c == '.' || c == '>' ||
           c < 0x20 || c == 0x7F;
}

// ---- the message being read -------------------------------------------------------

// Records start at most every 4 bytes from offset 16 of a 1024-byte message.
constexpr u32 kMaxRecords = (KRS_MSG_MAX - KRS_RECORDS_AT) / 4 + 1;

// The message being read. msg points into the caller's buffer, which must stay unchanged as long
// as records, items or keyword values of it are in use.
struct Parser {
    const u8* msg = nullptr;
    u32 length = 0;  // the header's length, checked against what arrived
    PQRL_MSGHDR hdr{};

    // Continuation: records delivered by earlier messages, and the split
    // record that this message's first bytes finish.
    bool continued = false;
    // Number, counted over the whole reply, of the first record that starts in this message.
    u32 base = 0;
    // Item bytes of the split record that earlier messages delivered, without its leading length.
    u32 contConsumed = 0;
    // The split record's full item length; 0 when no record was split.
    u32 contLength = 0;

    // The layout of this message, worked out once.
    bool laidOut = false;
    u32 tailEnd = 0;  // end of the split record's items in this message
    bool tailComplete = false;
    u32 recordCount = 0;  // records that start in this message
    // Offsets of the leading lengths; LayOut refuses a record count that would run past this
    // array.
    u16 recordAt[kMaxRecords] = {};
    bool lastSplit = false;  // the last record continues in the next message

    // The current record: its items [itemAt, itemEnd); trailer check unless
    // it continues; expected length for that check.
    bool haveRecord = false;
    u32 itemAt = 0;
    u32 itemEnd = 0;
    bool recordContinues = false;
    u32 recordLength = 0;

    // Borrowed, not owned. SetResponse and FindRespRec both clear it, so it has to be set after
    // them and before UnpackRespRec.
    ConfigObject_t* config = nullptr;
};

Parser gResp;

// Does not return. The checks in the parser rely on that and have no return of their own after a
// failure.
[[noreturn]] void Fail(u32 code) {
    FollowErrorTrap(code);
}

bool IsReply() {
    return (gResp.hdr.type & KRS_REPLY_BIT) != 0;
}

// Works out where the records of the current message lie, checking that
// each lies inside the message. Without continuation records start at 16;
// with it, the rest of the split record comes first.
void LayOut() {
    // Set only at the very end, so a layout that failed is worked out and reported again on the
    // next call. ContinuedResponse clears it because the split record moves every offset.
    if (gResp.laidOut)
        return;
    Parser& p = gResp;
    if (!IsReply() || p.msg == nullptr)
        Fail(KRS_ERR_FEW_RECORDS);
    const u32 end = p.length;
    u32 pos = KRS_RECORDS_AT;
    p.tailComplete = true;
    p.tailEnd = pos;
    if (p.continued && p.contLength > 0) {
        // GetRespState never reports more consumed than the record's length, so this cannot wrap.
        // With length 1200 and 1000 consumed, 200 bytes remain: they lie at 16 to 215, the
        // trailing length at 216, and the next record starts at 218.
        u32 remaining = p.contLength - p.contConsumed;
        // The first test must come first: it keeps the second subtraction, which is unsigned, from
        // wrapping.
        if (remaining <= end - pos && end - pos - remaining >= 2) {
            p.tailEnd = pos + remaining;
            if (Get16(p.msg + p.tailEnd) != p.contLength)
                Fail(KRS_ERR_TRAILER);
            pos = p.tailEnd + 2;
        } else if (remaining < end - pos) {
            Fail(KRS_ERR_PAST_END);  // the trailing length itself is cut
        } else {
            // The split record fills this whole message, or ends exactly at its end with the
            // trailing length still to come. Either way the message must be flagged as split and
            // no record can start in it.
            if ((p.hdr.flags & KRS_FLAG_SPLIT) == 0)
                Fail(KRS_ERR_PAST_END);
            if (p.hdr.nrecs != 0)
                Fail(KRS_ERR_PAST_END);
            p.tailEnd = end;
            p.tailComplete = false;
            pos = end;
        }
    }
    p.recordCount = 0;
    p.lastSplit = false;
    for (u32 i = 0; i < p.hdr.nrecs; ++i) {
        // Both tests guard memory: the leading length must lie inside the message, and the index
        // inside recordAt.
        if (end - pos < 2 || i >= kMaxRecords)
            Fail(KRS_ERR_FEW_RECORDS);
        u32 itemLength = Get16(p.msg + pos);
        p.recordAt[i] = static_cast<u16>(pos);
        p.recordCount = i + 1;
        u32 items = pos + 2;
        // A record is its item length, the items, and the same length again. A record at 16 with
        // length 10 has items at 18 to 27, the trailing length at 28, and its successor at 30. The
        // trailing value itself is compared later, in UnpackRespRec.
        if (itemLength <= end - items && end - items - itemLength >= 2) {
            pos = items + itemLength + 2;
            continue;
        }
        // Runs past the message: legal only for the last record, with flag 2,
        // and only when all of its trailing length is in the next message.
        if (i + 1 != p.hdr.nrecs || (p.hdr.flags & KRS_FLAG_SPLIT) == 0 || itemLength < end - items)
            Fail(KRS_ERR_PAST_END);
        p.lastSplit = true;
        pos = end;
    }
    p.laidOut = true;
}

// Makes record i of this message current.
void SelectRecord(u32 i) {
    Parser& p = gResp;
    u32 at = p.recordAt[i];
    p.recordLength = Get16(p.msg + at);
    p.itemAt = at + 2;
    p.recordContinues = p.lastSplit && i + 1 == p.recordCount;
    // A record that continues has items up to the end of the message; its length points beyond it.
    p.itemEnd = p.recordContinues ? p.length : p.itemAt + p.recordLength;
    p.haveRecord = true;
}

// Makes the rest of the split record (the start of a continuation) current.
void SelectTail() {
    Parser& p = gResp;
    p.itemAt = KRS_RECORDS_AT;
    p.itemEnd = p.tailEnd;
    p.recordContinues = !p.tailComplete;
    // The length comes from the message where the record started, so the trailer check at its end
    // still compares the two ends of the same record.
    p.recordLength = p.contLength;
    p.haveRecord = true;
}

// ---- item decoding -------------------------------------------------------------------

// One decoded item.
struct Item {
    // None1 and None2 carry no value; Store turns them into a status.
    enum Kind { Number, Text, Binary, None1, None2 } kind;
    i32 number = 0;
    // Points into the message itself, so it is valid no longer than the message buffer.
    const u8* data = nullptr;  // text (without its NUL) or binary bytes
    u32 size = 0;
};

// Decodes the item at *at (inside [*at, end)); moves *at past it.
Item ReadItem(u32* at, u32 end) {
    const u8* m = gResp.msg;
    u8 tag = m[*at];
    // Bytes after the tag. Callers make sure *at is below end, so this does not wrap. An item must
    // lie whole within one message: where a split record is cut inside an item, the checks below
    // fail.
    u32 room = end - *at - 1;
    const u8* v = m + *at + 1;
    Item item{Item::Number};
    u32 size = 0;
    // Small numbers are their own tag: the byte 0x05 is the number 5, and 0xEF is 239.
    if (tag <= 0xEF) {
        item.number = tag;
    } else {
        switch (tag) {
            case 0xF0:
                if (room < 1)
                    Fail(KRS_ERR_UNREADABLE);
                // The one-byte form is signed, F0 FF being -1, while the two-byte form below is
                // unsigned, F1 FF FF being 65535.
                item.number = static_cast<i8>(v[0]);
                size = 1;
                break;
            case 0xF1:
                if (room < 2)
                    Fail(KRS_ERR_UNREADABLE);
                item.number = static_cast<i32>(Get16(v));
                size = 2;
                break;
            case 0xF2:
                if (room < 4)
                    Fail(KRS_ERR_UNREADABLE);
                item.number = static_cast<i32>(Get32(v));
                size = 4;
                break;
            case 0xF3: {
                // The search stops at the record's items, so a text without its NUL is refused
                // instead of running into the next record.
                const void* nul = std::memchr(v, 0, room);
                if (nul == nullptr)
                    Fail(KRS_ERR_UNREADABLE);
                item.kind = Item::Text;
                item.data = v;
                item.size = static_cast<u32>(static_cast<const u8*>(nul) - v);
                size = item.size + 1;
                break;
            }
            case 0xF4:
                // The length field must be there before it is read, and room - 2 cannot wrap once
                // the first test has passed.
                if (room < 2 || Get16(v) > room - 2)
                    Fail(KRS_ERR_UNREADABLE);
                item.kind = Item::Binary;
                item.size = Get16(v);
                item.data = v + 2;
                size = 2 + item.size;
                break;
            case 0xFE:
                item.kind = Item::None1;
                break;
            case 0xFD:
                item.kind = Item::None2;
                break;
            default:
                Fail(KRS_ERR_ITEM_TAG);
        }
    }
    *at += 1 + size;
    return item;
}

// The number a numeric descriptor takes from a text: its leading blanks,
// signs and digits, at most 11 of them, read as a decimal number.
i32 NumberFromText(const u8* text, u32 size) {
    // Eleven characters hold the longest 32-bit number, -2147483648. The conversion stops at the
    // first character that does not fit, so "12-34" gives 12, and a text without digits gives 0.
    char digits[12];
    u32 n = 0;
    while (n < size && n < 11 &&
           (text[n] == ' ' || text[n] == '-' || text[n] == '+' ||
            (text[n] >= '0' && text[n] <= '9'))) {
        digits[n] = static_cast<char>(text[n]);
        ++n;
    }
    digits[n] = '\0';
    return static_cast<i32>(std::strtol(digits, nullptr, 10));
}

// The bytes a text or byte descriptor takes from an item: a text (without
// its NUL), binary bytes, or a number formatted as unsigned decimal.
struct Bytes {
    const u8* data;
    u32 size;
    bool text;
    char formatted[16];
};

// Fills the caller's object in place because data may point to its own formatted buffer; a copy of
// a Bytes would still point into the original.
void ItemBytes(const Item& item, Bytes* out) {
    out->text = item.kind != Item::Binary;
    if (item.kind == Item::Number) {
        // Negative numbers come out as their unsigned value: -1 becomes "4294967295".
        std::snprintf(out->formatted, sizeof out->formatted, "%lu",
                      static_cast<unsigned long>(static_cast<u32>(item.number)));
        out->data = reinterpret_cast<const u8*>(out->formatted);
        out->size = static_cast<u32>(std::strlen(out->formatted));
    } else {
        out->data = item.data;
        out->size = item.size;
    }
}

void StoreNumeric(RespRecDescriptor* d, i32 number) {
    // The range checks are made unsigned, so negative numbers count as too large: for RESP_U8 both
    // 300 and -1 store 0xFF with RESP_STATUS_CUT.
    u32 u = static_cast<u32>(number);
    switch (d->type) {
        case RESP_BOOL:
            *static_cast<i32*>(d->dest) = number != 0 ? 1 : 0;
            break;
        case RESP_INT:
        case RESP_INT5:
            *static_cast<i32*>(d->dest) = number;
            break;
        case RESP_U8:
            if (u >= 256) {
                *static_cast<u8*>(d->dest) = 0xFF;
                d->status = RESP_STATUS_CUT;
            } else {
                *static_cast<u8*>(d->dest) = static_cast<u8>(u);
            }
            break;
        case RESP_U16:
            if (u >= 65536) {
                *static_cast<u16*>(d->dest) = 0xFFFF;
                d->status = RESP_STATUS_CUT;
            } else {
                *static_cast<u16*>(d->dest) = static_cast<u16>(u);
            }
            break;
        default:
            break;
    }
}

void StoreHandle(RespRecDescriptor* d, const Bytes& b) {
    auto* h = static_cast<RespHandleValue*>(d->dest);
    // A text's length includes its NUL, that of binary bytes does not: "abc" gives 4, three binary
    // bytes give 3.
    u32 n = b.size + (b.text ? 1 : 0);
    if (h->handle != nullptr) {
        u32 s = mmGetSize(h->handle);
        // An earlier block is reused only when it holds the value with its NUL and is at most 32
        // bytes larger than needed. For a text of 10 characters (n = 11) that means a block of 11
        // to 43 bytes. This is why the handle must be null or a live block on entry.
        if (!(s >= n && s > b.size && n + 32 >= s)) {
            mmFree(h->handle);
            h->handle = nullptr;
        }
    }
    if (h->handle == nullptr)
        h->handle = mmAlloc(n + 32, MM_SINGLE, 5, 0);
    // The block stays locked on return; its address is handed out in locked.
    u8* p = static_cast<u8*>(mmLock(h->handle));
    if (b.size > 0)
        std::memcpy(p, b.data, b.size);
    // Binary bytes get a NUL after them too (not counted in the length), so
    // a reader taking the value as text never runs past the block.
    p[b.size] = 0;
    h->locked = p;
    h->length = n;
    d->length = n;
}

void StoreConfig(RespRecDescriptor* d, const Bytes& b) {
    ConfigObject_t* config = gResp.config;
    // For the configuration types dest is not a buffer but the name under which the value is
    // stored.
    const char* tag = static_cast<const char*>(d->dest);
    // An empty value stores nothing, so an entry the object already has is left alone; the
    // descriptor's status stays RESP_STATUS_OK.
    if (config == nullptr || tag == nullptr || b.size == 0)
        return;
    // RESP_CONFIG1 stores only values that begin with "1"; a number item 1 qualifies as well,
    // since it was formatted as text.
    if (d->type == RESP_CONFIG1 && b.data[0] != '1')
        return;
    // An item lies within one message, so its bytes and the added NUL fit.
    char value[KRS_MSG_MAX + 1];
    std::memcpy(value, b.data, b.size);
    value[b.size] = '\0';
    ConfigStoreItem(config, tag, value, b.size + 1);
}

// Puts one item into one descriptor.
void Store(RespRecDescriptor* d, const Item& item) {
    d->status = RESP_STATUS_OK;
    d->length = 0;
    // The destination keeps what it held, so a caller that needs a default must set it beforehand
    // or look at the status.
    if (item.kind == Item::None1 || item.kind == Item::None2) {
        d->status = item.kind == Item::None1 ? RESP_STATUS_NONE1 : RESP_STATUS_NONE2;
        return;
    }
    // Relies on the numeric descriptor types lying next to each other, from RESP_BOOL to
    // RESP_INT5.
    if (d->type >= RESP_BOOL && d->type <= RESP_INT5) {
        if (item.kind == Item::Binary) {
            d->status = RESP_STATUS_BINARY;
            d->length = item.size;
            return;
        }
        i32 number = item.kind == Item::Text ? NumberFromText(item.data, item.size) : item.number;
        if (item.kind == Item::Text)
            d->length = item.size;
        StoreNumeric(d, number);
        return;
    }
    Bytes b;
    ItemBytes(item, &b);
    if (d->type == RESP_BYTES) {
        auto* r = static_cast<RespByteRange*>(d->dest);
        // For a value of 100 bytes with skip 40 and capacity 50, 60 are available and 50 are
        // copied, with RESP_STATUS_CUT. A skip beyond the value copies nothing and is not a cut.
        u32 available = b.size > r->skip ? b.size - r->skip : 0;
        u32 copied = available < r->capacity ? available : r->capacity;
        if (copied < available)
            d->status = RESP_STATUS_CUT;
        if (copied > 0)
            std::memcpy(r->buffer, b.data + r->skip, copied);
        // capacity is both input and output: it now holds the copied count and must be set again
        // before the range is used for another item.
        r->capacity = copied;
        d->length = copied;
    } else if (d->type == RESP_HANDLE) {
        StoreHandle(d, b);
    } else if (d->type == RESP_CONFIG || d->type == RESP_CONFIG1) {
        StoreConfig(d, b);
        d->length = b.size;
    } else if (d->type > RESP_CHARS) {
        // Every reader takes these buffers as text: binary bytes are cut to
        // leave room for the NUL as a text is.
        u32 n = d->type - RESP_CHARS;
        // The buffer size is coded in the type: RESP_CHARS + 9 is a 9-byte buffer taking 8
        // characters and the NUL. The type is above RESP_CHARS here, so the size is at least 1 and
        // room cannot wrap.
        char* out = static_cast<char*>(d->dest);
        u32 room = n - 1;
        u32 copied = b.size < room ? b.size : room;
        if (copied < b.size)
            d->status = RESP_STATUS_CUT;
        if (copied > 0)
            std::memcpy(out, b.data, copied);
        out[copied] = '\0';
        d->length = copied;
    }
}

}  // namespace

// ---- names, format errors ---------------------------------------------------------------

bool KRSIsFormatError(u32 code) {
    return (code >= KRS_ERR_SHORT && code <= 0xFB17) || code == KRS_ERR_MAGIC ||
           code == KRS_ERR_EARLIER;
}

const char* KRSRequestName(u32 type) {
    // Indexed by type number, so the order must follow the request types from KRS_SRVRINFO to
    // KRS_GETFILELIST without a gap.
    static const char* const kNames[] = {
        "KRS_SRVRINFO",  "KRS_LOGIN",       "KRS_FILEINFO",    "KRS_OPENFILE",
        "KRS_CLOSEFILE", "KRS_READFILE",    "KRS_DBLIST",      "KRS_OPENDB",
        "KRS_CLOSEDB",   "KRS_DBINFO",      "KRS_FLDINFO",     "KRS_GETSTOPWORDS",
        "KRS_HELPTOPIC", "KRS_TLNAME",      "KRS_READIX",      "KRS_MAPTERMS",
        "KRS_DOSEARCH",  "KRS_KILLSEARCH",  "KRS_SORTSEARCH",  "KRS_PROGRESS",
        "KRS_READDATA",  "KRS_GETHITS",     "KRS_SETHITS",     "KRS_READTOC",
        "KRS_LOGOUT",    "KRS_PERMUTED",    "KRS_TERMDETAIL",  "KRS_TREEINDEX",
        "KRS_SUBHEAD",   "KRS_HELPKEYWORD", "KRS_OPENGRAPHIC", "KRS_GETHITFIELDS",
        "KRS_WRITEFILE", "KRS_GETFILELIST",
    };
    // A reply has the name of its request.
    u32 plain = type & ~static_cast<u32>(KRS_REPLY_BIT);
    if (plain < KRS_SRVRINFO || plain > KRS_GETFILELIST)
        return nullptr;
    return kNames[plain - KRS_SRVRINFO];
}

// ---- building -------------------------------------------------------------------------

void InitRequest(void* buffer, u16 protocol, u16 type, u32 id, int overflowAllowed) {
    u8* b = static_cast<u8*>(buffer);
    // The buffer must hold KRS_MSG_MAX bytes whatever the request's size. The length field stays 0
    // until EndRequest fills it.
    std::memset(b, 0, KRS_MSG_MAX);
    b[0] = KRS_MAGIC_0;
    b[1] = KRS_MAGIC_1;
    Put16(b + 4, protocol);
    Put16(b + 6, type);
    Put32(b + 8, id);
    bool shortKeywords = gReq.shortKeywords;
    gReq = Builder{};
    gReq.start = b;
    gReq.pos = b + KRS_HEADER_SIZE;
    gReq.end = b + KRS_MSG_MAX;
    gReq.overflowAllowed = overflowAllowed != 0;
    gReq.shortKeywords = shortKeywords;
}

void SetShortKeywords(int on) {
    gReq.shortKeywords = on != 0;
}

int AppendReqKeyword(KRSKeyword pair) {
    // Starting a keyword closes the item before it, so EndReqKeyword may be left out between two
    // keywords.
    if (!CloseItem())
        return 0;
    const char* shortForm = pair;
    // A pair is two texts in a row, each with its NUL: the short form, then the long one.
    const char* longForm = pair + std::strlen(pair) + 1;
    gReq.itemStart = gReq.pos;
    bool ok;
    if (gReq.shortKeywords) {
        ok = WriteText(shortForm);
    } else {
        // The VX$ mark stands in the short form only and is carried over: a pair of "VX$A" and
        // "NAME" is written as "VX$NAME".
        ok = (std::strncmp(shortForm, "VX$", 3) != 0 || WriteText("VX$")) && WriteText(longForm);
    }
    if (ok && !gReq.infoList)
        ok = WriteChar('=');
    gReq.itemOpen = ok;
    return ok ? 1 : 0;
}

int AppendReqNumber(i32 n) {
    char text[16];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(n));
    return WriteText(text) ? 1 : 0;
}

int AppendReqHexVal(u32 n) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(n));
    return WriteText(text) ? 1 : 0;
}

// Two upper case digits for each byte, leading zero included: 0A FF gives "0AFF". AppendReqHexVal,
// in contrast, writes no leading zeros.
int AppendReqHexData(const void* bytes, u32 count) {
    static const char kHex[] = "0123456789ABCDEF";
    const u8* b = static_cast<const u8*>(bytes);
    for (u32 i = 0; i < count; ++i) {
        char pair[2] = {kHex[b[i] >> 4], kHex[b[i] & 15]};
        if (!Write(pair, 2))
            return 0;
    }
    return gReq.pos != nullptr ? 1 : 0;
}

int AppendReqString(const char* text) {
    // An empty text adds nothing, not even quotes, so the item reads "keyword=;".
    if (text == nullptr || *text == '\0')
        return gReq.pos != nullptr ? 1 : 0;
    bool quote = false;
    for (const char* c = text; *c != '\0'; ++c)
        if (NeedsQuotes(static_cast<u8>(*c)))
            quote = true;
    if (!quote)
        return WriteText(text) ? 1 : 0;
    if (!WriteChar('\''))
        return 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Quotes inside a quoted value are doubled: "it's" goes out as 'it''s'. StripDupQuotes
        // undoes this on the reading side.
        if (*c == '\'' && !WriteChar('\''))
            return 0;
        if (!WriteChar(*c))
            return 0;
    }
    return WriteChar('\'') ? 1 : 0;
}

// Predicts what AppendReqString will write and must follow the same quoting rule: "it's" has 4
// characters, 1 to double and 2 outer quotes, 7 in all. length must not include the NUL, which
// would count as a control byte and add quotes.
u32 ReqStringLength(const char* text, u32 length) {
    u32 quotes = 0;
    bool quote = false;
    for (u32 i = 0; i < length; ++i) {
        quote = quote || NeedsQuotes(static_cast<u8>(text[i]));
        quotes += text[i] == '\'' ? 1 : 0;
    }
    return quote ? length + quotes + 2 : length;
}

// The ";" that will close the open item is not deducted. After a failed append the room is 0.
u32 RequestRoom() {
    return gReq.pos != nullptr ? static_cast<u32>(gReq.end - gReq.pos) : 0;
}

// Writes the text as it stands, without quotes, so the caller answers for any ";" or "'" in it.
int AppendReq(const char* text) {
    return text == nullptr || WriteText(text) ? 1 : 0;
}

int EndReqKeyword() {
    if (gReq.infoList)
        return gReq.pos != nullptr ? 1 : 0;
    return CloseItem() ? 1 : 0;
}

int StartInfoList() {
    // The ">" comes after the last ordinary item is closed; from here on keywords are bare names
    // separated by ";".
    if (!CloseItem() || !WriteChar('>'))
        return 0;
    gReq.infoList = true;
    return 1;
}

u32 EndRequest() {
    gReq.shortKeywords = false;
    if (gReq.start == nullptr)
        return 0;
    // Must come before the test of failed: the closing ";" can itself be the byte that does not
    // fit.
    if (!gReq.infoList)
        CloseItem();
    u8* b = gReq.start;
    if (gReq.failed) {
        if (!gReq.overflowAllowed) {
            SetError(KRS_ERR_TOO_LONG);
            return 0;
        }
        // What was written so far is wiped, so the receiver gets the header with its type and id
        // but no half request.
        std::memset(b + KRS_HEADER_SIZE, 0, KRS_MSG_MAX - KRS_HEADER_SIZE);
        Put16(b + 12, KRS_FLAG_MORE);
        Put16(b + 2, KRS_HEADER_SIZE);
        return KRS_HEADER_SIZE;
    }
    u32 length = static_cast<u32>(gReq.pos - b);
    Put16(b + 2, length);
    return length;
}

// ---- reading ---------------------------------------------------------------------------

u32 SetResponse(const void* buffer, u32 received) {
    // Answers how many bytes are still missing, 0 once the message is complete and current. The
    // caller reads that many more and calls again with the whole buffer and the new total.
    const u8* m = static_cast<const u8*>(buffer);
    // The length is known from the fourth byte on, and checked at once: a
    // length that lies must never make the caller wait for, or read, more
    // than a message can hold.
    if (received < 4)
        return KRS_HEADER_SIZE - received;
    if (m[0] != KRS_MAGIC_0 || m[1] != KRS_MAGIC_1)
        Fail(KRS_ERR_MAGIC);
    u32 length = Get16(m + 2);
    if (length < KRS_HEADER_SIZE || length > KRS_MSG_MAX)
        Fail(KRS_ERR_SHORT);
    // The length is known by now, so the rest of the message is asked for in one go, not just the
    // rest of the header.
    if (received < KRS_HEADER_SIZE)
        return length - received;
    u32 type = Get16(m + 6);
    // LayOut depends on this: with a reply shorter than KRS_RECORDS_AT its unsigned distances to
    // the end would wrap.
    if ((type & KRS_REPLY_BIT) && length < KRS_RECORDS_AT)
        Fail(KRS_ERR_SHORT);
    if (received < length)
        return length - received;
    // The earlier message stays current until this one is complete. Its continuation state is lost
    // here, so GetRespState has to be called before the next message is set.
    Parser& p = gResp;
    p = Parser{};
    p.msg = m;
    p.length = length;
    p.hdr.length = static_cast<u16>(length);
    p.hdr.protocol = static_cast<u16>(Get16(m + 4));
    p.hdr.type = static_cast<u16>(type);
    p.hdr.id = Get32(m + 8);
    p.hdr.flags = static_cast<u16>(Get16(m + 12));
    p.hdr.nrecs = (type & KRS_REPLY_BIT) ? static_cast<u16>(Get16(m + 14)) : 0;
    p.hdr.body = m + KRS_HEADER_SIZE;
    // Raised after the header is stored, so GetMsgHeader already shows this message while the
    // error is handled.
    if (p.hdr.flags & KRS_FLAG_REFUSED)
        Fail(KRS_ERR_UNREADABLE);
    return 0;
}

const PQRL_MSGHDR* GetMsgHeader() {
    // The same shared header each time; its contents change with the next complete message.
    return &gResp.hdr;
}

int FindRespRec(u32 n) {
    gResp.config = nullptr;
    gResp.haveRecord = false;
    LayOut();
    Parser& p = gResp;
    // Answers 0 for a record that is whole in this message, 1 when the reply has no such record, 2
    // when a later message is needed, 3 when the record started in an earlier one. With base 5 and
    // three records here, 4 gives 3, 5 to 7 are found, and 8 gives 2 or 1 depending on
    // KRS_FLAG_MORE.
    if (n < p.base)
        return 3;
    u32 i = n - p.base;
    if (!p.tailComplete)
        return 2;
    if (i < p.recordCount) {
        SelectRecord(i);
        // A record that continues is selected even though the answer is 2, so its first part can
        // be unpacked with a resume pointer.
        return p.recordContinues ? 2 : 0;
    }
    return (p.hdr.flags & KRS_FLAG_MORE) ? 2 : 1;
}

void RespConfigObject(ConfigObject_t* config) {
    gResp.config = config;
}

void UnpackRespRec(RespRecDescriptor* descriptors, RespRecDescriptor** resume) {
    Parser& p = gResp;
    if (!p.haveRecord)
        Fail(KRS_ERR_FEW_RECORDS);
    u32 at = p.itemAt;
    RespRecDescriptor* d = descriptors;
    for (; d != nullptr && d->type != 0; ++d) {
        if (at >= p.itemEnd) {
            // The items ran out but the record goes on: *resume names the first descriptor still
            // empty. After SetResponse and ContinuedResponse for the next message, the caller
            // passes it as descriptors. Without a resume pointer a split record is an error.
            if (p.recordContinues && resume != nullptr) {
                *resume = d;
                p.itemAt = at;
                return;
            }
            Fail(p.recordContinues ? KRS_ERR_PAST_END : KRS_ERR_FEW_ITEMS);
        }
        Item item = ReadItem(&at, p.itemEnd);
        Store(d, item);
    }
    if (p.recordContinues) {
        // Every descriptor is filled but the record goes on: what follows in
        // this message is more items than descriptors.
        if (at < p.itemEnd)
            Fail(KRS_ERR_MANY_ITEMS);
        if (resume == nullptr)
            Fail(KRS_ERR_PAST_END);
        *resume = d;
        // Here *resume is the end mark of the list. The next call then fills nothing and just
        // checks that no items follow and that the trailing length matches.
        p.itemAt = at;
        return;
    }
    if (at < p.itemEnd)
        Fail(KRS_ERR_MANY_ITEMS);
    // LayOut has made sure that two bytes follow the items of a record that ends in this message.
    if (Get16(p.msg + p.itemEnd) != p.recordLength)
        Fail(KRS_ERR_TRAILER);
    if (resume != nullptr)
        *resume = nullptr;
    p.itemAt = at;
}

void DestroyRespRec(RespRecDescriptor* descriptors) {
    for (RespRecDescriptor* d = descriptors; d != nullptr && d->type != 0; ++d) {
        // Only RESP_HANDLE descriptors own memory. Their values are reset after the free, so a
        // second call, or one after a partly filled record, does no harm as long as unfilled
        // handles are null.
        if (d->type != RESP_HANDLE || d->dest == nullptr)
            continue;
        auto* h = static_cast<RespHandleValue*>(d->dest);
        if (h->handle != nullptr)
            mmFree(h->handle);
        *h = RespHandleValue{};
    }
}

void GetRespState(RespState* state) {
    LayOut();
    Parser& p = gResp;
    state->id = p.hdr.id;
    // A record split at the end of this message is counted already, so the next message's base is
    // the record after it.
    state->nextIndex = p.base + p.recordCount;
    state->consumed = 0;
    state->splitLength = 0;
    if (!p.tailComplete) {
        // A middle message adds all its bytes from KRS_RECORDS_AT on to what came before.
        state->consumed = p.contConsumed + (p.length - KRS_RECORDS_AT);
        state->splitLength = p.contLength;
    } else if (p.lastSplit) {
        u32 at = p.recordAt[p.recordCount - 1];
        // A record at 900 of a 1024-byte message with length 300 has 122 item bytes here. The next
        // message then brings the other 178 at 16 to 193 and the trailing length at 194.
        state->consumed = p.length - (at + 2);
        state->splitLength = Get16(p.msg + at);
    }
}

void ContinuedResponse(const RespState* state) {
    Parser& p = gResp;
    // Call after SetResponse, which clears all of this, and before any record is looked up.
    p.continued = true;
    p.base = state->nextIndex;
    p.contConsumed = state->consumed;
    p.contLength = state->splitLength;
    p.laidOut = false;
    p.haveRecord = false;
    if (p.contLength > 0) {
        LayOut();
        // Makes the rest of the split record current, so UnpackRespRec can go on without
        // FindRespRec, which answers 3 for this record.
        SelectTail();
    }
}

// ---- text bodies --------------------------------------------------------------------------

namespace {

// True when the keyword text (length n) names the pair.
bool KeywordMatches(const char* word, u32 n, KRSKeyword pair) {
    const char* shortForm = pair;
    const char* longForm = pair + std::strlen(pair) + 1;
    auto same = [&](const char* text, u32 from) {
        u32 k = static_cast<u32>(std::strlen(text));
        // The lengths are compared first, so the comparison does not read past the word, which has
        // no NUL of its own.
        return n - from == k && etStringCompare(word + from, text, k) == 0;
    };
    if (same(shortForm, 0) || same(longForm, 0))
        return true;
    return n > 3 && etStringCompare(word, "VX$", 3) == 0 && same(longForm, 3);
}

}  // namespace

const char* FindReqKeyword(KRSKeyword pair, const char** end) {
    *end = nullptr;
    const Parser& p = gResp;
    // Only requests have a text body; for a reply the answer is null, as for a keyword not found.
    if (p.msg == nullptr || IsReply())
        return nullptr;
    const char* body = reinterpret_cast<const char*>(p.msg + KRS_HEADER_SIZE);
    const u32 n = p.length - KRS_HEADER_SIZE;
    u32 i = 0;
    while (i < n) {
        // (1) a keyword starts at the first byte at or above '0'.
        while (i < n && static_cast<u8>(body[i]) < '0')
            ++i;
        u32 word = i;
        // (2) it ends at a blank, a control byte or '='.
        while (i<n&& static_cast<u8>(body[i])> 32 && body[i] != '=')
            ++i;
        u32 wordLength = i - word;
        // (3) wait for '='; an item without one is skipped.
        while (i < n && body[i] != '=' && body[i] != ';')
            ++i;
        if (i >= n)
            break;
        if (body[i] == ';') {
            ++i;
            continue;
        }
        ++i;
        // (4) blanks, then a quoted or a plain value.
        while (i < n && body[i] == ' ')
            ++i;
        u32 value, valueEnd;
        if (i < n && body[i] == '\'') {
            value = ++i;
            for (;;) {
                // A quote that is never closed ends the whole search, since no later item boundary
                // can be told from quoted text.
                if (i >= n)
                    return nullptr;
                if (body[i] == '\'') {
                    if (i + 1 < n && body[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // The value ends before its closing quote, and doubled quotes are still in it: 'it''s'
            // is returned as it''s, for StripDupQuotes to reduce.
            valueEnd = i++;
        } else {
            value = i;
            while (i<n&& static_cast<u8>(body[i])> 32 && body[i] != ';')
                ++i;
            valueEnd = i;
        }
        // The item counts once its ';' is found.
        while (i < n && body[i] != ';')
            ++i;
        // An item cut off before its ";" is not reported, even when its keyword matches.
        if (i >= n)
            break;
        ++i;
        if (KeywordMatches(body + word, wordLength, pair)) {
            *end = body + valueEnd;
            // The first match wins. The value points into the message and has no NUL; an empty
            // value gives a start equal to *end, not null.
            return body + value;
        }
    }
    return nullptr;
}

char* StripDupQuotes(const char* start, const char* end, char* out, u32 capacity) {
    if (capacity == 0)
        return out;
    u32 n = 0;
    if (start != nullptr && end != nullptr) {
        // One byte is kept for the NUL; a longer value is cut without notice.
        for (const char* c = start; c < end && n + 1 < capacity; ++c) {
            // A doubled quote gives one, a single quote is dropped: it''s becomes it's.
            if (*c == '\'') {
                if (c + 1 < end && c[1] == '\'') {
                    out[n++] = '\'';
                    ++c;
                }
                continue;
            }
            out[n++] = *c;
        }
    }
    out[n] = '\0';
    return out;
}

void MessageResetForTests() {
    gReq = Builder{};
    gResp = Parser{};
}
