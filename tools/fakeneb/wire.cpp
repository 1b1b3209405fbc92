// The NEB wire format as the fake server writes and reads it.
#include "tools/fakeneb/wire.h"

#include <cctype>
#include <cstring>

namespace fakeneb {

// Stores the value high byte first over two bytes that must already exist, unlike Append16, which
// grows the buffer. Bits above the low 16 are dropped.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// Returns the size of the item at p including its type byte, or 0 when it runs past end. p must
// lie before end, because its type byte is read unchecked. The bytes F4 00 02 AA BB give 3 + 2 =
// 5.
std::size_t ItemSize(const std::uint8_t* p, const std::uint8_t* end) {
    const auto left = static_cast<std::size_t>(end - p);
    std::size_t size = 1;  // 0x00-0xEF, FE, FD: the type byte alone
    switch (p[0]) {
        case 0xF0:
            size = 2;
            break;
        case 0xF1:
            size = 3;
            break;
        case 0xF2:
            size = 5;
            break;
        case 0xF3: {  // text up to and with its NUL
            const void* nul = std::memchr(p, 0, left);
            return nul == nullptr
                       ? 0
                       : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) + 1;
        }
        case 0xF4:
            // With fewer than three bytes left the length can't be read; 4 is then larger than
            // what is left, so the final check turns it into 0.
            size = left >= 3 ? 3 + Get16(p + 1) : 4;
            break;
        default:
            break;
    }
    return size <= left ? size : 0;
}

std::uint32_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

std::uint32_t Get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

namespace {

void Append16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void Append32(Bytes& b, std::uint32_t v) {
    Append16(b, v >> 16);
    Append16(b, v & 0xFFFF);
}

Bytes HeaderBytes(std::uint16_t type, std::uint32_t id, std::uint16_t flags,
                  std::uint16_t protocol) {
    Bytes b = {0xAB, 0xCD, 0, 0};
    Append16(b, protocol);
    Append16(b, type);
    Append32(b, id);
    Append16(b, flags);
    return b;
}

}  // namespace

// ---- records ------------------------------------------------------------------------

Record& Record::Num(std::int64_t n) {
    // The order of the tests picks the shortest form: 200 becomes C8, 240 becomes F1 00 F0, -5
    // becomes F0 FB, and -200 falls through to F2 FF FF FF 38.
    if (n >= 0 && n <= 0xEF)
        return NumAs(0, n);
    // Only negatives get this far into the range, as 0 to 127 were taken by the one-byte form.
    if (n >= -128 && n <= 127)
        return NumAs(0xF0, n);
    if (n >= 0 && n <= 0xFFFF)
        return NumAs(0xF1, n);
    return NumAs(0xF2, n);
}

// Writes the number in the form given without checking that it fits; higher bits are cut off. Form
// 0 has no type byte, so a value of 0xF0 or more would read back as the type byte of another item.
Record& Record::NumAs(std::uint8_t form, std::int64_t n) {
    starts_.push_back(items_.size());
    std::uint32_t u = static_cast<std::uint32_t>(n);
    switch (form) {
        case 0:
            items_.push_back(static_cast<std::uint8_t>(u));
            break;
        case 0xF0:
            items_.push_back(0xF0);
            items_.push_back(static_cast<std::uint8_t>(u));
            break;
        case 0xF1:
            items_.push_back(0xF1);
            Append16(items_, u & 0xFFFF);
            break;
        default:
            items_.push_back(0xF2);
            Append32(items_, u);
            break;
    }
    return *this;
}

// The text must hold no NUL of its own, since ItemSize ends the item at the first one.
Record& Record::Text(const std::string& text) {
    starts_.push_back(items_.size());
    items_.push_back(0xF3);
    items_.insert(items_.end(), text.begin(), text.end());
    items_.push_back(0);
    return *this;
}

// The length field has 16 bits, so data may be at most 65535 bytes long.
Record& Record::Bin(const Bytes& data) {
    starts_.push_back(items_.size());
    items_.push_back(0xF4);
    Append16(items_, static_cast<std::uint32_t>(data.size()));
    items_.insert(items_.end(), data.begin(), data.end());
    return *this;
}

Record& Record::NoValue1() {
    return Raw({0xFE});
}
Record& Record::NoValue2() {
    return Raw({0xFD});
}

// The bytes count as one item however many they are, so EncodeReply never splits a record inside
// them.
Record& Record::Raw(const Bytes& bytes) {
    starts_.push_back(items_.size());
    items_.insert(items_.end(), bytes.begin(), bytes.end());
    return *this;
}

// ---- replies ------------------------------------------------------------------------

namespace {

// A message being filled.
struct Outgoing {
    Bytes bytes;
    // Counts the records that begin in this message; the rest of a split record is not counted
    // again.
    std::uint16_t count = 0;
    std::uint16_t flags = 0;
};

}  // namespace

// Packs records into messages of up to maxMessage bytes, each record between two copies of its
// length. With no records it still yields one message with count 0. Example for splitting: max 30
// and three items of 6 bytes. The first message holds 16 header bytes, the length and two items
// (30); the second holds 16, the last item and the closing length (24).
std::vector<Bytes> EncodeReply(std::uint16_t type, std::uint32_t id,
                               const std::vector<Record>& records, const ReplyOptions& options) {
    const std::uint16_t replyType = type | kReplyBit;
    const std::size_t max = options.maxMessage;
    std::vector<Outgoing> out;
    auto start = [&]() {
        Outgoing m;
        m.bytes = HeaderBytes(replyType, id, 0, options.protocol);
        Append16(m.bytes, 0);  // record count, set at the end
        out.push_back(std::move(m));
    };
    start();
    for (const Record& record : records) {
        const Bytes& items = record.Items();
        const std::size_t whole = items.size() + 4;
        Outgoing* m = &out.back();
        // The count test keeps a record that is too long for any message from leaving an empty
        // message before it.
        if (m->bytes.size() + whole > max && m->count > 0 && !options.splitRecords) {
            start();
            m = &out.back();
        }
        if (m->bytes.size() + whole <= max || !options.splitRecords) {
            // Whole (a record too long even for an empty message goes anyway:
            // the caller asked for a broken reply).
            Append16(m->bytes, static_cast<std::uint32_t>(items.size()));
            m->bytes.insert(m->bytes.end(), items.begin(), items.end());
            Append16(m->bytes, static_cast<std::uint32_t>(items.size()));
            ++m->count;
            continue;
        }
        // Split at item boundaries: the record starts here when at least its
        // length and one item fit, else in the next message.
        const std::vector<std::size_t>& starts = record.Starts();
        auto itemEnd = [&](std::size_t k) {
            return k + 1 < starts.size() ? starts[k + 1] : items.size();
        };
        if (starts.empty() || m->bytes.size() + 2 + itemEnd(0) > max) {
            start();
            m = &out.back();
        }
        // The length is that of the entire record, not of the part that fits here.
        Append16(m->bytes, static_cast<std::uint32_t>(items.size()));
        ++m->count;
        std::size_t done = 0;
        std::size_t k = 0;
        bool first = true;
        while (true) {
            // Whole items that fit here (always at least one).
            std::size_t to = done;
            // The size is measured from done, the first unwritten byte, so each test covers all
            // items gathered in this pass plus the next.
            while (k < starts.size() && m->bytes.size() + (itemEnd(k) - done) <= max) {
                to = itemEnd(k);
                ++k;
            }
            // Without this, done would stand still and the loop would start new messages forever.
            if (to == done && k < starts.size() && !first) {
                // Not even one item fits a fresh message: let it run over.
                to = itemEnd(k);
                ++k;
            }
            m->bytes.insert(m->bytes.end(), items.begin() + done, items.begin() + to);
            done = to;
            first = false;
            // The closing length needs two more bytes; if the items fill the message, it goes
            // alone into the next one.
            if (done == items.size() && m->bytes.size() + 2 <= max) {
                Append16(m->bytes, static_cast<std::uint32_t>(items.size()));
                break;
            }
            // Must be set before start(), which can move the messages and leave m dangling. Bit
            // 0x02 marks a record that goes on in the next message; 0x01 is set below on every
            // message but the last.
            m->flags |= 0x03;
            start();
            m = &out.back();
            if (done == items.size()) {
                Append16(m->bytes, static_cast<std::uint32_t>(items.size()));
                break;
            }
        }
    }
    std::vector<Bytes> result;
    for (std::size_t i = 0; i < out.size(); ++i) {
        Outgoing& m = out[i];
        std::uint16_t flags = m.flags | options.extraFlags;
        if (i + 1 < out.size())
            flags |= 0x01;
        if (i + 1 == out.size())
            flags |= options.lastFlags;
        // Length, flags and count are known only now, so they overwrite the zeros put there by
        // start(). The length includes the header.
        Put16(m.bytes, 2, static_cast<std::uint32_t>(m.bytes.size()));
        Put16(m.bytes, 12, flags);
        Put16(m.bytes, 14, m.count);
        result.push_back(std::move(m.bytes));
    }
    return result;
}

// The body follows the 14-byte header directly, with no record count between them.
Bytes EncodeText(std::uint16_t type, std::uint32_t id, std::uint16_t flags, const std::string& body,
                 std::uint16_t protocol) {
    Bytes b = HeaderBytes(type, id, flags, protocol);
    b.insert(b.end(), body.begin(), body.end());
    Put16(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// ---- requests --------------------------------------------------------------------------

bool ReadHeader(const std::uint8_t* p, Header* out) {
    // Needs 14 readable bytes at p. When the two marker bytes differ, out is left untouched.
    if (p[0] != 0xAB || p[1] != 0xCD)
        return false;
    out->length = static_cast<std::uint16_t>(Get16(p + 2));
    out->protocol = static_cast<std::uint16_t>(Get16(p + 4));
    out->type = static_cast<std::uint16_t>(Get16(p + 6));
    out->id = Get32(p + 8);
    out->flags = static_cast<std::uint16_t>(Get16(p + 12));
    return true;
}

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for negative char values.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The earliest item matching any of the names wins, whatever the order of the names. Names must be
// upper case, as ParseBody stores keys that way. The pointer leads into items and lasts only while
// they are unchanged.
const std::string* Body::Find(std::initializer_list<const char*> names) const {
    for (const auto& item : items)
        for (const char* name : names)
            if (item.first == name)
                return &item.second;
    return nullptr;
}

// Reads key=value items parted by semicolons, then, after a '>', the list of wanted fields.
// "po=i;tt='a;b';>tx;lv" gives PO "i", TT "a;b" and the info words TX and LV; values keep their
// case.
Body ParseBody(const std::string& text) {
    Body body;
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool info = false;
    while (i < n) {
        if (info) {
            std::size_t semi = text.find(';', i);
            std::string word = text.substr(i, semi == std::string::npos ? n - i : semi - i);
            if (!word.empty())
                body.info.push_back(Upper(word));
            if (semi == std::string::npos)
                break;
            i = semi + 1;
            continue;
        }
        // Seen only where an item would start; a '>' inside a value is part of that value.
        if (text[i] == '>') {
            info = true;
            ++i;
            continue;
        }
        std::size_t eq = text.find('=', i);
        if (eq == std::string::npos)
            break;
        std::string key = Upper(text.substr(i, eq - i));
        i = eq + 1;
        std::string value;
        if (i < n && text[i] == '\'') {
            ++i;
            while (i < n) {
                if (text[i] == '\'') {
                    // A doubled quote stands for one quote, so 'it''s' yields it's.
                    if (i + 1 < n && text[i + 1] == '\'') {
                        value.push_back('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(text[i++]);
            }
        }
        // Takes an unquoted value, and also whatever follows a closing quote: 'ab'c yields abc.
        while (i < n && text[i] != ';')
            value.push_back(text[i++]);
        if (i < n)
            ++i;
        body.items.emplace_back(key, value);
    }
    return body;
}

}  // namespace fakeneb
