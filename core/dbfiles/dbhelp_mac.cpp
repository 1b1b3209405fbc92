// The Mac guide set (guide kind 3): five fixed topics, one topic per field
// from the field files, the disc description file that names the set, and
// the Mac title screen.
//
// The set: prefix.MI, .MT, .MS, .ME, .MLF (plain help text of topics 0-4),
// .MFO and .MFD, on the database's volume ":54".
// Field offset file (MFO; big-endian): 8 bytes not read, then one entry per
//   field {u16 offset of the field's record in MFD, u16 its length};
//   F = (size - 8) / 4.
// Field record in MFD at offset o: the field's two-character code at o + 8
//   (at o + 9 when the byte at o + 8 is 0xF5); its name from o + 14 up to
//   the first CR, at most 40 bytes; bytes o .. o + length - 1 are the field
//   topic's plain text (a length of 0: the whole MFD file).
// Disc description file (the first four characters of ":57" + ".CDD" on the
//   volume): lines ended by CR (an LF after it is skipped). With m = ":50"
//   (records in the disc list) and n = ":49" (this database's position):
//   m = 0 no set; m = 1 line 0 the prefix and line 1 the title; otherwise
//   line n + 1 the prefix and line m + n + 1 the title. The prefix is the
//   first four bytes of its line (fewer when the line is shorter).
// Title screen: ":30", else "L01" + ".MTI" on the volume; plain help text.
#include <cstring>
#include <string>

#include "core/dbfiles/dbhelp_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/native.h"
#include "core/runtime/volumes.h"

namespace dbhelp {
namespace {

constexpr u32 kFixedTopics = 5;
constexpr u32 kMfoHead = 8;
constexpr u32 kNameAt = 14;
constexpr u32 kNameSize = 40;
constexpr u32 kLongestCode = 127;  // "L01" used for the title screen's name

struct MacTopic {
    const char* extension;
    i32 type;
    const char* title;
};
constexpr MacTopic kMacTopics[kFixedTopics] = {
    {"MI", HELP_TOPIC_INTRODUCTION, "Introduction"}, {"MT", HELP_TOPIC_TERMINOLOGY, "Terminology"},
    {"MS", HELP_TOPIC_STOPWORDS, "Stopwords"},       {"ME", HELP_TOPIC_EXAMPLES, "Examples"},
    {"MLF", HELP_TOPIC_LIMIT_FIELDS, "LimitFields"},
};

u16 BE16(const u8* p) {
    return static_cast<u16>((p[0] << 8) | p[1]);
}

std::string MemberName(const DatabaseHelpState_t* st, const char* extension) {
    return std::string(st->macPrefix) + "." + extension;
}

// Loads a member of the set whole (null when absent or empty).
mmHandle LoadMember(DatabaseHelpState_t* st, const char* extension, u32* size) {
    *size = 0;
    if (!st->macPrefix[0])
        return nullptr;
    mmHandle path = VolumePath(st, MemberName(st, extension).c_str());
    if (!path)
        return nullptr;
    mmHandle h = LoadWhole(static_cast<const char*>(path), size);
    mmFree(path);
    return h;
}

u32 FieldCount(const DatabaseHelpState_t* st) {
    return st->mfoSize >= kMfoHead ? (st->mfoSize - kMfoHead) / 4 : 0;
}

// Field j's code and name from its record; false when a field file is
// absent or the record lies outside MFD. The record's offset and length are
// remembered in the state.
bool FieldRecord(DatabaseHelpState_t* st, u32 j, char code[3], char name[kNameSize + 1]) {
    if (!st->mfo || !st->mfd || j >= FieldCount(st))
        return false;
    const u8* entry = static_cast<const u8*>(st->mfo) + kMfoHead + 4 * u64(j);
    st->fieldOffset = BE16(entry);
    st->fieldLength = BE16(entry + 2);
    const u8* mfd = static_cast<const u8*>(st->mfd);
    const u64 o = st->fieldOffset;
    if (o + 9 > st->mfdSize)
        return false;
    const u64 codeAt = mfd[o + 8] == 0xF5 ? o + 9 : o + 8;
    if (codeAt + 2 > st->mfdSize)
        return false;
    code[0] = static_cast<char>(mfd[codeAt]);
    code[1] = static_cast<char>(mfd[codeAt + 1]);
    code[2] = 0;
    u32 n = 0;
    for (u64 at = o + kNameAt; at < st->mfdSize && n < kNameSize && mfd[at] != 0x0D; ++at)
        name[n++] = static_cast<char>(mfd[at]);
    name[n] = 0;
    return true;
}

i32 MacGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    if (!SelectTopic(help, n))
        return 0;
    if (n < kFixedTopics) {
        const MacTopic& t = kMacTopics[n];
        FillTopic(out, t.type, 0, t.title, static_cast<u32>(std::strlen(t.title)));
        return t.type;
    }
    char code[3];
    char name[kNameSize + 1] = "";
    if (!FieldRecord(State(help), n - kFixedTopics, code, name))
        name[0] = 0;
    FillTopic(out, HELP_TOPIC_FIELD, 0, name, static_cast<u32>(std::strlen(name)));
    return HELP_TOPIC_FIELD;
}

u32 MacCountKeywords(DatabaseHelpObject_t* help) {
    return FieldCount(State(help));
}

i32 MacGetKeyword(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out) {
    char code[3];
    char name[kNameSize + 1];
    if (!FieldRecord(State(help), k, code, name))
        return -1;
    if (out) {
        std::memset(out->text, 0, sizeof out->text);
        std::memcpy(out->text, "zzfield-", 8);
        std::memcpy(out->text + 8, code, 2);
        out->topicCount = 1;
        out->index = k;
    }
    return 0;
}

i32 MacLookupKeyword(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out) {
    HelpKeywordInfo_t scratch;
    HelpKeywordInfo_t* info = out ? out : &scratch;
    const u32 f = FieldCount(State(help));
    for (u32 k = 0; text && k < f; ++k)
        if (MacGetKeyword(help, k, info) == 0 && std::strcmp(text, info->text) == 0)
            return static_cast<i32>(k);
    return -1;
}

i32 MacKeywordTopic(DatabaseHelpObject_t*, i32 k, i32 i) {
    return i != 0 ? -1 : k + static_cast<i32>(kFixedTopics);
}

// Counts CR-ended lines from the start; the offset where line `line` begins
// (an LF after a CR is skipped), or false when the file ends first.
bool LineStart(const u8* text, u32 size, u32 line, u32* at) {
    u32 p = 0;
    for (u32 passed = 0; passed < line; ++passed) {
        const void* cr = std::memchr(text + p, 0x0D, size - p);
        if (!cr)
            return false;
        p = static_cast<u32>(static_cast<const u8*>(cr) - text) + 1;
        if (p < size && text[p] == 0x0A)
            ++p;
    }
    *at = p;
    return true;
}

// The line's bytes from `at` up to the next CR (or the end), cut to `max`.
std::string LineText(const u8* text, u32 size, u32 at, u32 max) {
    std::string line;
    for (u32 p = at; p < size && text[p] != 0x0D && line.size() < max; ++p)
        line += static_cast<char>(text[p]);
    return line;
}

}  // namespace

const HelpFamily kMacFamily = {MacGetTopic, MacCountKeywords, MacGetKeyword, MacLookupKeyword,
                               MacKeywordTopic};

mmHandle MacGuideText(DatabaseHelpState_t* st, u32* length) {
    *length = 0;
    const i32 t = st->currentTopic;
    if (t < 0 || static_cast<u32>(t) >= st->topicCount)
        return nullptr;
    if (static_cast<u32>(t) < kFixedTopics) {
        u32 size = 0;
        mmHandle raw = LoadMember(st, kMacTopics[t].extension, &size);
        mmHandle cooked = LocalDBHelpGetTextMac(raw, size, nullptr, length);
        mmFree(raw);
        return cooked;
    }
    char code[3];
    char name[kNameSize + 1];
    if (!FieldRecord(st, static_cast<u32>(t) - kFixedTopics, code, name))
        return nullptr;
    const u16 range[2] = {st->fieldOffset, st->fieldLength};
    return LocalDBHelpGetTextMac(st->mfd, st->mfdSize, range, length);
}

}  // namespace dbhelp

using namespace dbhelp;

u32 LocalDbHelpSwithToMac(DatabaseHelpObject_t* help) {
    DatabaseHelpState_t* st = State(help);
    Install(help, kMacFamily);
    if (!st->mfo) {
        st->mfo = LoadMember(st, "MFO", &st->mfoSize);
        mmFree(st->mfd);
        st->mfd = LoadMember(st, "MFD", &st->mfdSize);
    }
    st->topicCount = kFixedTopics + FieldCount(st);
    return st->mfoSize ? st->topicCount : 0;
}

int LocalSeekMacGuide(DatabaseHelpState_t* state, const char* extension) {
    if (!state->macPrefix[0])
        return 0;
    mmHandle path = VolumePath(state, MemberName(state, extension).c_str());
    if (!path)
        return 0;
    NativeFileHandle slot = NativeFileHandleCreate(static_cast<const char*>(path));
    mmFree(path);
    const int opened = NativeOpen(slot, NATIVE_MODE_READ);
    NativeFileHandleDestroy(slot);
    return opened;
}

int LocalGetMacTitleScreen(DatabaseHelpState_t* state, ConfigObject_t* config) {
    mmHandle path = nullptr;
    if (const char* named = ConfigGetStringValue(config, CFG_30_MAC_TITLE_SCREEN, nullptr)) {
        const u32 n = static_cast<u32>(std::strlen(named)) + 1;
        path = mmAlloc(n, MM_SINGLE, 9, 0);
        std::memcpy(path, named, n);
    } else {
        char code[kLongestCode + 2] = "";
        ConfigGetItemText(config, CFG_L01_CODE, code, sizeof code);
        // A code too long for the name gives no title screen.
        if (code[0] && std::strlen(code) <= kLongestCode)
            path = VolumePath(state, (std::string(code) + ".MTI").c_str());
    }
    if (!path)
        return 0;
    VXFILE_T* f = &state->titleFile;
    VXFilePtrCreate(f, static_cast<const char*>(path));
    mmFree(path);
    if (!f->Open(f)) {
        f->Destroy(f);
        std::memset(f, 0, sizeof *f);
        return 0;
    }
    f->Close(f);
    ConfigDeActivate(config);
    state->titleKind = HELP_TITLE_KIND_MAC;
    return 1;
}

int LocalGetMacGuidePrefix(ConfigObject_t* config, DatabaseHelpState_t* state) {
    state->macPrefix[0] = 0;
    const i32 m = ConfigGetNumericValue(config, CFG_50_DISC_LIST_COUNT, 0);
    const i32 n = ConfigGetNumericValue(config, CFG_49_DISC_LIST_INDEX, 0);
    char directory[260] = "";
    if (m <= 0 || n < 0 ||
        !ConfigGetItemText(config, CFG_57_DIRECTORY_FILE, directory, sizeof directory))
        return 0;
    char volume[128] = "";
    ConfigGetItemText(config, CFG_54_VOLUME, volume, sizeof volume);
    const std::string name = std::string(directory).substr(0, 4) + ".CDD";
    mmHandle path = NativeFSMakePath(volume[0] ? volume : nullptr, "", name.c_str(), 1);
    if (!path)
        return 0;
    u32 size = 0;
    mmHandle file = LoadWhole(static_cast<const char*>(path), &size);
    mmFree(path);
    if (!file)
        return 0;
    const u8* text = static_cast<const u8*>(file);
    const u32 prefixLine = m == 1 ? 0 : static_cast<u32>(n) + 1;
    const u64 titleLine = m == 1 ? 1 : u64(m) + u64(n) + 1;
    u32 at = 0;
    if (!LineStart(text, size, prefixLine, &at)) {
        mmFree(file);
        return 0;
    }
    const std::string prefix = LineText(text, size, at, 4);
    std::memcpy(state->macPrefix, prefix.c_str(), prefix.size() + 1);
    if (titleLine <= 0xFFFFFFFFu && LineStart(text, size, static_cast<u32>(titleLine), &at)) {
        const std::string title = LineText(text, size, at, size);
        if (title != "THES_TAGS")
            ConfigStoreItem(config, CFG_L08_SHORT_NAME, title.c_str(),
                            static_cast<u32>(title.size() + 1));
    }
    mmFree(file);
    return 1;
}
