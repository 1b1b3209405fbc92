// The server_reply target's mutator (libFuzzer only): half of the mutations
// are libFuzzer's own on the raw bytes; the other half take the input apart
// into messages, reply records and items, change one item or record, and
// write the messages again with their record lengths, record counts and
// message lengths made to agree. A raw mutation that turns a one-byte
// number into a four-byte one (a row's offset of 0x7FFFFFFF) breaks every
// length around it, so the client refuses the message before its page
// reader sees the number; here the reader gets it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tools/fakeneb/wire.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kHeaderSize = 14;
constexpr size_t kRecordsAt = 16;
constexpr size_t kMessageMax = 1024;
constexpr uint16_t kReplyBit = 0x8000;

uint32_t Get16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

void Put16(uint8_t* p, size_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// One message: its header (with the record count of a reply), and either
// its records' items or, when it cannot be taken apart, its bytes whole.
struct Message {
    Bytes header;
    std::vector<std::vector<Bytes>> records;
    Bytes raw;  // not empty: the message as it came
};

bool SplitRecord(const uint8_t* p, size_t length, std::vector<Bytes>* items) {
    for (const uint8_t* end = p + length; p < end;) {
        const size_t size = fakeneb::ItemSize(p, end);
        if (size == 0)
            return false;
        items->emplace_back(p, p + size);
        p += size;
    }
    return true;
}

// A reply message whose records are whole, trailers and count included.
bool SplitReply(const uint8_t* m, size_t length, Message* out) {
    if (length < kRecordsAt || !(Get16(m + 6) & kReplyBit))
        return false;
    size_t at = kRecordsAt;
    for (uint32_t n = Get16(m + 14); n > 0; --n) {
        if (at + 2 > length)
            return false;
        const size_t items = Get16(m + at);
        if (at + 4 + items > length || Get16(m + at + 2 + items) != items)
            return false;
        out->records.emplace_back();
        if (!SplitRecord(m + at + 2, items, &out->records.back()))
            return false;
        at += items + 4;
    }
    if (at != length)
        return false;
    out->header.assign(m, m + kRecordsAt);
    return true;
}

std::vector<Message> Parse(const uint8_t* data, size_t size) {
    std::vector<Message> messages;
    for (size_t at = 0; at < size;) {
        size_t length = size - at >= 4 ? Get16(data + at + 2) : size - at;
        length = std::min(std::max(length, kHeaderSize), size - at);
        Message m;
        if (!SplitReply(data + at, length, &m))
            m.raw.assign(data + at, data + at + length);
        messages.push_back(std::move(m));
        at += length;
    }
    return messages;
}

Bytes Write(const std::vector<Message>& messages) {
    Bytes out;
    for (const Message& m : messages) {
        if (!m.raw.empty()) {
            out.insert(out.end(), m.raw.begin(), m.raw.end());
            continue;
        }
        const size_t start = out.size();
        out.insert(out.end(), m.header.begin(), m.header.end());
        Put16(&out[start + 14], m.records.size());
        for (const std::vector<Bytes>& record : m.records) {
            size_t length = 0;
            for (const Bytes& item : record)
                length += item.size();
            out.resize(out.size() + 2);
            Put16(&out[out.size() - 2], length);
            for (const Bytes& item : record)
                out.insert(out.end(), item.begin(), item.end());
            out.resize(out.size() + 2);
            Put16(&out[out.size() - 2], length);
        }
        Put16(&out[start + 2], std::min(out.size() - start, static_cast<size_t>(0xFFFF)));
    }
    return out;
}

// A number item: of the edges of the four-byte form, or of any form.
Bytes NumberItem(std::minstd_rand& rng) {
    static const uint32_t kEdges[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x7FFFFF00,
                                      0x7FFFFFF0, 0x00010000, 0x0000FFFF, 0x00000400};
    const uint32_t value = rng() % 2 ? kEdges[rng() % std::size(kEdges)] - rng() % 3 : rng();
    switch (rng() % 4) {
        case 0:
            return {static_cast<uint8_t>(value % 0xF0)};
        case 1:
            return {0xF0, static_cast<uint8_t>(value)};
        case 2:
            return {0xF1, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        default:
            return {0xF2, static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    }
}

// A byte string item of another length (cut, or grown with bytes of its own).
Bytes ResizedBytes(const Bytes& item, std::minstd_rand& rng) {
    const size_t old = item.size() >= 3 && item[0] == 0xF4 ? item.size() - 3 : 0;
    const size_t length = rng() % 3 == 0 ? rng() % 1000 : (old + rng() % 64) % 1000;
    Bytes out = {0xF4, 0, 0};
    Put16(&out[1], length);
    for (size_t i = 0; i < length; ++i)
        out.push_back(old > 0 ? item[3 + i % old] : static_cast<uint8_t>('a' + i % 26));
    return out;
}

// One change to the records of one reply message; false when it has none.
bool MutateRecords(Message& m, std::minstd_rand& rng) {
    if (m.records.empty())
        return false;
    std::vector<Bytes>& record = m.records[rng() % m.records.size()];
    const size_t at = record.empty() ? 0 : rng() % record.size();
    switch (rng() % 7) {
        case 0:
        case 1:
        case 2:
            if (record.empty())
                return false;
            record[at] = NumberItem(rng);
            return true;
        case 3:
            if (record.empty())
                return false;
            record[at] = ResizedBytes(record[at], rng);
            return true;
        case 4:
            if (record.empty())
                return false;
            record.erase(record.begin() + static_cast<long>(at));
            return true;
        case 5:
            record.insert(record.begin() + static_cast<long>(at), NumberItem(rng));
            return true;
        default: {
            // A record again, after another one.
            const std::vector<Bytes> copy = record;
            m.records.insert(m.records.begin() + static_cast<long>(rng() % (m.records.size() + 1)),
                             copy);
            return true;
        }
    }
}

size_t MutateStructure(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand rng(seed);
    std::vector<Message> messages = Parse(data, size);
    std::vector<size_t> replies;
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i].raw.empty() && !messages[i].records.empty())
            replies.push_back(i);
    if (replies.empty())
        return 0;
    for (unsigned changes = 1 + rng() % 3; changes > 0; --changes)
        MutateRecords(messages[replies[rng() % replies.size()]], rng);
    const Bytes out = Write(messages);
    for (size_t at = 0; at + 4 <= out.size();) {
        const size_t length = Get16(out.data() + at + 2);
        if (length > kMessageMax)
            return 0;  // a message grown past what a server may send
        at += std::max(length, kHeaderSize);
    }
    if (out.empty() || out.size() > maxSize)
        return 0;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    if (seed % 2 == 0) {
        if (const size_t n = MutateStructure(data, size, maxSize, seed / 2))
            return n;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
