// The general guide file (guide kind 1): topics, the field list and the
// keywords, served from the whole file held in memory.
//
// General guide file (item ":43", ".GEN"; numbers little-endian):
//   offset size
//   0      4    "VXGG"
//   4      2    not read
//   6      4    N: index entries, entry 0 included (N - 1 topics)
//   10     54   not read
//   64     8N   index: entry 0 {u32 keyword-record offset, 4 not read};
//               entry t + 1 {u32 topic record offset, u16 its length L,
//               2 not read}
// Topic record (L bytes): u16 h (the text begins at h), 2 + 2 not read,
//   u16 indentation level, u16 type code (2 is reported as 6, the field
//   list; 3 as 8, one field), at 10 the title (up to 80 bytes, NUL-ended),
//   at h the cooked text up to L.
// Keyword record (48 bytes, one after another from the keyword offset):
//   40 text (NUL-padded), u16 number of topics, 2 not read, u32 offset of
//   the topic list: u16 numbers, each a topic index + 2. The topic lists
//   follow the records, so the keyword count is (first list offset -
//   keyword offset) / 48.
// Every record, title and list is bounded by the file: what would pass its
// end is absent.
#include <cstring>

#include "core/dbfiles/dbhelp_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/util.h"

namespace dbhelp {
namespace {

constexpr u32 kHeader = 64;
constexpr u32 kKeywordRecord = 48;
constexpr u32 kTitleAt = 10;
constexpr u32 kStateCategory = 13;
constexpr u8 kEsc = 0x1B;

u16 LE16(const u8* p) {
    return static_cast<u16>(p[0] | (p[1] << 8));
}
u32 LE32(const u8* p) {
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

const u8* File(DatabaseHelpState_t* st) {
    return static_cast<const u8*>(st->gen);
}

i32 ReportedType(u16 code) {
    return code == 2 ? HELP_TOPIC_FIELDS : code == 3 ? HELP_TOPIC_FIELD : code;
}

// Topic t's record, when it lies within the file.
struct TopicRecord {
    const u8* at;
    u32 length;  // L
    u32 head;    // h
};

bool ReadTopic(DatabaseHelpState_t* st, u32 t, TopicRecord* r) {
    if (t >= st->genTopicCount || !st->topicIndexPtr)
        return false;
    const u8* entry = st->topicIndexPtr + 8 * u64(t);
    const u64 offset = LE32(entry);
    const u32 length = LE16(entry + 4);
    if (length < kTitleAt || offset + length > st->genSize)
        return false;
    r->at = File(st) + offset;
    r->length = length;
    r->head = LE16(r->at);
    return r->head <= length;
}

// The title of a record: up to its NUL, 80 bytes and the record's end.
u32 TitleLength(const TopicRecord& r) {
    const u32 room = r.length - kTitleAt < HELP_TITLE_SIZE ? r.length - kTitleAt : HELP_TITLE_SIZE;
    const void* nul = std::memchr(r.at + kTitleAt, 0, room);
    return nul ? static_cast<u32>(static_cast<const u8*>(nul) - (r.at + kTitleAt)) : room;
}

i32 GenGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    DatabaseHelpState_t* st = State(help);
    TopicRecord r;
    if (!ReadTopic(st, n, &r)) {
        SelectTopic(help, st->topicCount);  // an absent record selects nothing
        return 0;
    }
    if (!SelectTopic(help, n))
        return 0;
    const i32 type = ReportedType(LE16(r.at + 8));
    FillTopic(out, type, LE16(r.at + 6), reinterpret_cast<const char*>(r.at + kTitleAt),
              TitleLength(r));
    return type;
}

// The field list: a heading, then a help hotlink to every field topic.
mmHandle FieldList(DatabaseHelpState_t* st, u32* length) {
    u32 fields = 0;
    TopicRecord r;
    for (u32 i = 0; i < st->genTopicCount; ++i)
        if (ReadTopic(st, i, &r) && ReportedType(LE16(r.at + 8)) == HELP_TOPIC_FIELD)
            ++fields;
    const u32 size = 11 + 98 * fields;
    mmHandle h = mmAlloc(size, MM_SINGLE, kStateCategory, 0);
    u8* out = static_cast<u8*>(h);
    u32 n = 0;
    auto put = [&](u8 c) { out[n++] = c; };
    auto tag = [&](u8 c) {
        put(kEsc);
        put(c);
    };
    tag('B');
    for (const char* c = "Fields"; *c; ++c)
        put(static_cast<u8>(*c));
    tag('b');
    put(0x0A);
    for (u32 i = 0; i < st->genTopicCount; ++i) {
        if (!ReadTopic(st, i, &r) || ReportedType(LE16(r.at + 8)) != HELP_TOPIC_FIELD)
            continue;
        put(0x0A);
        tag(0xF0);
        tag('R');
        // Both bytes of the link data: topics from 254 on need the high one.
        put(static_cast<u8>((i + 2) & 0xFF));
        put(static_cast<u8>(((i + 2) >> 8) & 0xFF));
        tag('P');
        tag(0xFF);
        const u32 title = TitleLength(r);
        std::memcpy(out + n, r.at + kTitleAt, title);
        n += title;
        tag(0xF0);
        tag('r');
        tag(0xFF);
    }
    *length = n;
    return h;
}

// ---- keywords -------------------------------------------------------------------------

u32 GenCountKeywords(DatabaseHelpObject_t* help) {
    return State(help)->genKeywordCount;
}

i32 GenGetKeyword(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out) {
    DatabaseHelpState_t* st = State(help);
    if (k >= st->genKeywordCount)
        return -1;
    const u64 offset = st->keywordOffset + u64(k) * kKeywordRecord;
    if (offset + kKeywordRecord > st->genSize)
        return -1;
    const u8* rec = File(st) + offset;
    std::memcpy(st->keyword, rec, HELP_KEYWORD_SIZE);
    st->keywordTopics = LE16(rec + 40);
    st->keywordListOffset = LE32(rec + 44);
    if (out) {
        std::memcpy(out->text, rec, HELP_KEYWORD_SIZE);
        out->topicCount = st->keywordTopics;
        out->index = k;
    }
    return 0;
}

i32 GenLookupKeyword(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out) {
    DatabaseHelpState_t* st = State(help);
    HelpKeywordInfo_t scratch;
    HelpKeywordInfo_t* info = out ? out : &scratch;
    for (u32 k = 0; text && k < st->genKeywordCount; ++k) {
        if (GenGetKeyword(help, k, info) != 0)
            continue;
        char keyword[HELP_KEYWORD_SIZE + 1] = {};
        std::memcpy(keyword, info->text, HELP_KEYWORD_SIZE);
        if (ut_stricmp(text, keyword) == 0)
            return static_cast<i32>(k);
    }
    return -1;
}

i32 GenKeywordTopic(DatabaseHelpObject_t* help, i32 k, i32 i) {
    DatabaseHelpState_t* st = State(help);
    HelpKeywordInfo_t scratch;
    if (k < 0 || GenGetKeyword(help, static_cast<u32>(k), &scratch) != 0)
        return -1;
    if (i < 0 || static_cast<u32>(i) >= st->keywordTopics)
        return -1;
    const u64 at = st->keywordListOffset + 2 * u64(i);
    if (at + 2 > st->genSize)
        return -1;
    const u16 value = LE16(File(st) + at);
    return value < 2 ? -1 : value - 2;
}

}  // namespace

const HelpFamily kGeneralFamily = {GenGetTopic, GenCountKeywords, GenGetKeyword, GenLookupKeyword,
                                   GenKeywordTopic};

bool GeneralGuideCheck(DatabaseHelpState_t* st) {
    const char* path = ConfigGetStringValue(st->config, CFG_43_GUIDE, nullptr);
    u32 size = 0;
    mmHandle gen = path ? LoadWhole(path, &size) : nullptr;
    const u8* file = static_cast<const u8*>(gen);
    // N counts entry 0 (the keyword offset), so a usable index has one.
    const u64 n = size > kHeader ? LE32(file + 6) : 0;
    if (!gen || size <= kHeader || std::memcmp(file, "VXGG", 4) != 0 || n == 0 ||
        size < n * 8 + kHeader) {
        mmFree(gen);
        return false;
    }
    st->gen = gen;
    st->genSize = size;
    st->genTopicCount = static_cast<u32>(n - 1);
    if (st->genTopicCount) {
        st->topicIndex = mmAlloc(st->genTopicCount * 8, MM_SINGLE, kStateCategory, 0);
        st->topicIndexPtr = static_cast<u8*>(st->topicIndex);
        std::memcpy(st->topicIndexPtr, file + kHeader + 8, st->genTopicCount * 8);
    }
    st->keywordOffset = LE32(file + kHeader);
    st->genKeywordCount = 0;
    const u64 first = st->keywordOffset;
    if (first + kKeywordRecord <= size) {
        const u64 lists = LE32(file + first + 44);
        // Lists before the records give no keywords; records past the end
        // of the file are not counted.
        const u64 k = lists > first ? (lists - first) / kKeywordRecord : 0;
        const u64 fit = (size - first) / kKeywordRecord;
        st->genKeywordCount = static_cast<u32>(k < fit ? k : fit);
    }
    return true;
}

mmHandle GeneralGuideText(DatabaseHelpState_t* st, u32* length) {
    *length = 0;
    TopicRecord r;
    if (st->currentTopic < 0 || static_cast<u32>(st->currentTopic) >= st->topicCount ||
        !ReadTopic(st, static_cast<u32>(st->currentTopic), &r))
        return nullptr;
    if (ReportedType(LE16(r.at + 8)) == HELP_TOPIC_FIELDS)
        return FieldList(st, length);
    const u32 n = r.length - r.head;
    if (n == 0)
        return nullptr;
    mmHandle h = mmAlloc(n, MM_SINGLE, kStateCategory, 0);
    std::memcpy(h, r.at + r.head, n);
    *length = n;
    return h;
}

}  // namespace dbhelp
