// Tag files, feature files and the configuration-file helpers (see
// tagfile.h).
#include "core/runtime/tagfile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/native.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"

namespace {

using Bytes = std::vector<u8>;

// Where char is signed, the cast turns a byte such as 0xE9 into 233 instead of a negative number
// before CharIsSpace sees it.
bool IsSpace(char c) {
    return CharIsSpace(static_cast<unsigned char>(c));
}

void TrimRight(std::string& s) {
    while (!s.empty() && IsSpace(s.back())) {
        s.pop_back();
    }
}

// Answers s.size() when nothing but blanks remain, so callers compare the result with the size
// before they index.
size_t SkipSpace(const std::string& s, size_t i) {
    while (i < s.size() && IsSpace(s[i])) {
        ++i;
    }
    return i;
}

u32 GetBE32(const u8* p) {
    // Each byte is widened to u32 before its shift: a plain u8 promotes to int, and 0x80 << 24
    // would run into the sign bit.
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) |
           (static_cast<u32>(p[2]) << 8) | p[3];
}

void PutBE32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

// Works through whole words first, then pads the tail. The five bytes 00 00 00 01 02 give 1 +
// 0x02000000 = 0x02000001. The sum wraps at 32 bits by design of u32 arithmetic.
u32 ChecksumOf(const u8* data, u32 size) {
    u32 sum = 0;
    u32 i = 0;
    for (; i + 4 <= size; i += 4) {
        sum += GetBE32(data + i);
    }
    if (i < size) {
        u8 last[4] = {0, 0, 0, 0};
        std::memcpy(last, data + i, size - i);
        sum += GetBE32(last);
    }
    return sum;
}

// ---- tag files --------------------------------------------------------------------

struct TagFileParser {
    // Borrowed, not owned. TagFileLoad activates it before Run and deactivates it afterwards, so
    // Line can store without doing either.
    ConfigObject_t* config;
    std::string prefix;  // "SECTION." or empty

    // Blanks every /* ... */ (an unclosed comment blanks the rest).
    static void BlankComments(std::string& line) {
        size_t at = 0;
        while ((at = line.find("/*", at)) != std::string::npos) {
            size_t close = line.find("*/", at + 2);
            size_t end = close == std::string::npos ? line.size() : close + 2;
            std::fill(line.begin() + static_cast<std::ptrdiff_t>(at),
                      line.begin() + static_cast<std::ptrdiff_t>(end), ' ');
            at = end;
        }
    }

    // Handles one logical line as joined by Run. Comments go first, so that one in front of a tag
    // or a section header cannot hide it; then the line is split at its first "=", which leaves
    // later ones in the value.
    void Line(std::string line) {
        BlankComments(line);
        size_t start = SkipSpace(line, 0);
        if (start == line.size()) {
            return;
        }
        line.erase(0, start);
        size_t eq = line.find('=');
        std::string tag;
        bool hasValue = false;
        std::string value;
        if (eq == std::string::npos) {
            if (line.size() > TAGFILE_TAG_MAX) {
                return;
            }
            tag = line;
        } else {
            tag = line.substr(0, eq);
            value = line.substr(eq + 1);
            TrimRight(value);  // carriage returns and white space
            // The closing quote goes before the opening one is looked for. One with a backslash
            // before it is text and stays. The size test keeps value[size - 2] in range when the
            // value is a single quote.
            if (value.size() >= 1 && value.back() == '"' &&
                (value.size() < 2 || value[value.size() - 2] != '\\')) {
                value.pop_back();
            }
            size_t v = SkipSpace(value, 0);
            if (v < value.size() && value[v] == '"') {
                ++v;
            }
            // A quote escaped at the very start stays as text and loses its backslash here: "\"hi"
            // in quotes is stored starting with a quote character and then hi.
            if (v + 1 < value.size() && value[v] == '\\' && value[v + 1] == '"') {
                ++v;
            }
            value.erase(0, v);
            // Both an empty right-hand side and a bare pair of quotes end up empty here, and are
            // stored like a tag without "=", with length 0.
            hasValue = !value.empty();
        }
        TrimRight(tag);
        // A line such as "= x" leaves an empty tag and is dropped; the current section stays in
        // force.
        if (tag.empty() || tag.size() > 256) {
            return;
        }
        if (tag[0] == '[') {
            // What follows the "]" is ignored. For "[]" close is 1, so the name is empty and the
            // prefix is cleared; a header without "]" leaves the previous prefix in force.
            size_t close = tag.find(']');
            if (close == std::string::npos) {
                return;
            }
            std::string name = tag.substr(1, close - 1);
            if (name.size() > TAGFILE_TAG_MAX) {
                name.resize(TAGFILE_TAG_MAX);
            }
            prefix = name.empty() ? std::string() : name + ".";
            return;
        }
        if (tag.size() > TAGFILE_TAG_MAX) {
            return;
        }
        std::string item = prefix + tag;
        if (!hasValue) {
            ConfigStoreItem(config, item.c_str(), "", 0);
            return;
        }
        // The NUL is added before the escapes are processed so that it is part of what gets
        // stored: "ab" goes in as 3 bytes. The output buffer has exactly the input's size, which
        // relies on escapes never making the text longer.
        std::string source = value;
        source.push_back('\0');
        std::string resolved(source.size(), '\0');
        u32 n = ProcessCEscapes(resolved.data(), source.data(), static_cast<u32>(source.size()));
        ConfigStoreItem(config, item.c_str(), resolved.data(), n);
    }

    // Cuts the text at CR or LF, joins lines that end in a backslash into gathered, and passes
    // each finished logical line to Line. Parsing state between logical lines lives only in
    // prefix.
    void Run(const Bytes& text) {
        std::string gathered;
        bool skipping = false;  // the rest of an over-long logical line
        size_t pos = 0;
        const size_t size = text.size();
        while (pos < size) {
            // Skipping whole runs of breaks makes CR LF count as one and drops blank lines. It
            // also means that a continuation reaches over blank lines to the next one with text.
            while (pos < size && (text[pos] == '\n' || text[pos] == '\r')) {
                ++pos;
            }
            if (pos >= size) {
                break;
            }
            size_t end = pos;
            while (end < size && text[end] != '\n' && text[end] != '\r') {
                ++end;
            }
            size_t length = end - pos;
            bool atEnd = end >= size;
            // The limit applies to the joined text: 7000 characters gathered and 5000 more are
            // just accepted, one more drops the lot.
            if (skipping || gathered.size() + length > TAGFILE_LINE_MAX) {
                // Everything gathered goes; so do its continuations.
                gathered.clear();
                // Decided anew for each dropped piece, so skipping goes on exactly as long as the
                // pieces end in a backslash; the first one without it is still dropped, and the
                // line after that is parsed again.
                skipping = length > 0 && text[end - 1] == '\\' && size - end > 2;
                pos = end;
                continue;
            }
            gathered.append(reinterpret_cast<const char*>(text.data()) + pos, length);
            pos = end;
            // More than two bytes must be left, so a last line whose backslash is followed by just
            // CR LF does not wait for a continuation that never comes.
            if (!atEnd && !gathered.empty() && gathered.back() == '\\' && size - end > 2) {
                gathered.pop_back();
                continue;
            }
            Line(std::move(gathered));
            // A moved-from string has unspecified contents, so it is emptied before the next line
            // is appended to it.
            gathered.clear();
        }
        // Reached with text when a continued line is followed by nothing but line breaks: the loop
        // stops while the text is still waiting for its next piece.
        if (!gathered.empty()) {
            Line(std::move(gathered));
        }
    }
};

// The whole of a file, or false when it cannot be read.
bool ReadWhole(const char* path, Bytes* out) {
    u32 size = 0;
    mmHandle h = VXLoadFile(path, 3, 0, &size);
    if (h) {
        out->resize(size);
        if (size) {
            mmGet(out->data(), h, 0, size);
        }
        mmFree(h);
        return true;
    }
    // An empty file loads as nothing; it still counts as read.
    VXFILE_T file;
    VXFilePtrCreate(&file, path);
    bool empty = false;
    // Only a size of 0 turns the failed load into success; a file with contents that would not
    // load still answers false. Destroy below is called whether or not the open worked.
    if (file.Open(&file)) {
        empty = file.Size(&file) == 0;
        file.Close(&file);
    }
    file.Destroy(&file);
    out->clear();
    return empty;
}

// ---- feature files ---------------------------------------------------------------

struct FeatureItem {
    std::string tag;
    // Points into the parsed image, not to a copy, so the Bytes given to ParseImage must outlive
    // the items and must not be resized.
    const u8* value;
    u32 length;
};

// Checks the image and lists its items; false when anything is wrong.
bool ParseImage(const Bytes& image, std::vector<FeatureItem>* items) {
    // The size test comes first because the header reads below need 24 bytes, and because the
    // later subtraction of the header size would wrap on a shorter image.
    if (image.size() < FEATURE_HEADER_SIZE || std::memcmp(image.data(), "ZIVU", 4) != 0 ||
        std::memcmp(image.data() + 4, "0100", 4) != 0) {
        return false;
    }
    u32 count = GetBE32(image.data() + 16);
    u32 dataSize = GetBE32(image.data() + 20);
    if (dataSize > image.size() - FEATURE_HEADER_SIZE) {
        return false;
    }
    const u8* data = image.data() + FEATURE_HEADER_SIZE;
    if (GetBE32(image.data() + 8) != ChecksumOf(data, dataSize)) {
        return false;
    }
    // Every item must lie inside the data with its tag's NUL; the count and
    // the lengths come from the file and are trusted no further.
    if (count > dataSize / 3) {
        return false;
    }
    u32 pos = 0;
    for (u32 i = 0; i < count; ++i) {
        if (dataSize - pos < 2) {
            return false;
        }
        u32 length = (static_cast<u32>(data[pos]) << 8) | data[pos + 1];
        // Compares with what is left instead of adding to pos, so nothing can wrap. With 10 bytes
        // of data and pos at 4, a length of up to 4 is accepted.
        if (length > dataSize - pos - 2) {
            return false;
        }
        const u8* body = data + pos + 2;
        const void* nul = std::memchr(body, 0, length);
        // Also refuses a length of 0, since a search over no bytes finds no NUL.
        if (!nul) {
            return false;
        }
        // For a length of 6 and the body "AB", NUL, "xyz", the tag length is 2 and the value
        // length 6 - 2 - 1 = 3.
        u32 tagLength = static_cast<u32>(static_cast<const u8*>(nul) - body);
        items->push_back(FeatureItem{std::string(reinterpret_cast<const char*>(body), tagLength),
                                     body + tagLength + 1, length - tagLength - 1});
        pos += length + 2;
    }
    return true;
}

// Copies the image out of its handle. A null handle gives no bytes, which ParseImage refuses. A
// handle of 8192 bytes whose header names 100 bytes of data yields 124; if the named size does not
// fit, the whole handle is copied and ParseImage turns it down.
Bytes ImageBytes(mmHandle image) {
    Bytes bytes;
    if (!image) {
        return bytes;
    }
    u32 size = mmGetSize(image);
    // A header's data size names the bytes that count; the handle may be
    // larger (paged handles hold whole pages).
    if (size >= FEATURE_HEADER_SIZE) {
        u8 header[FEATURE_HEADER_SIZE];
        mmGet(header, image, 0, FEATURE_HEADER_SIZE);
        u32 dataSize = GetBE32(header + 20);
        if (dataSize <= size - FEATURE_HEADER_SIZE) {
            size = FEATURE_HEADER_SIZE + dataSize;
        }
    }
    bytes.resize(size);
    if (size) {
        mmGet(bytes.data(), image, 0, size);
    }
    return bytes;
}

// Owns copies of tag and value, which lets ConfigSortTags destroy the configuration and fill it
// again from them.
struct SavedItem {
    std::string tag;
    std::string value;
};

// Snapshot of the items in the order the object lists them. Callers activate the configuration
// first. A null value and one of length 0 both become an empty string.
std::vector<SavedItem> LiveItems(ConfigObject_t* config) {
    std::vector<SavedItem> items;
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(config, &value, &length); tag;
         tag = ConfigNextItem(config, &value, &length)) {
        items.push_back(SavedItem{tag, value && length
                                           ? std::string(static_cast<const char*>(value), length)
                                           : std::string()});
    }
    return items;
}

// Asked of the native file calls, as every other look at a file.
bool Exists(const std::string& path) {
    i64 size = 0, mtime = 0;
    int kind = NATIVE_OS_OK;
    return NativeOsCalls().pathStat(path.c_str(), &size, &mtime, &kind) == 0;
}

// Answers the path unchanged when VolumeOsHostPath has no answer for it, so callers can use the
// result either way.
std::string HostPath(const std::string& path) {
    std::vector<char> out(path.size() + 4096);
    if (VolumeOsHostPath(path.c_str(), out.data(), static_cast<u32>(out.size()))) {
        return out.data();
    }
    return path;
}

// Compares whole components, after turning backslashes into slashes: "a\..\b" and "x/.." match,
// while "a..b" and "..." do not. The loop runs to pos == size so that the last component is looked
// at too.
bool HasParentComponent(const char* name) {
    std::string s = name;
    std::replace(s.begin(), s.end(), '\\', '/');
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t end = s.find('/', pos);
        if (end == std::string::npos) {
            end = s.size();
        }
        if (s.compare(pos, end - pos, "..") == 0 && end - pos == 2) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace

int TagFileLoad(ConfigObject_t* config, const char* path) {
    Bytes text;
    // The file is read before the configuration is touched, so a failed read leaves it unchanged.
    if (!path || !ReadWhole(path, &text)) {
        return 0;
    }
    ConfigActivate(config);
    TagFileParser parser{config, std::string()};
    parser.Run(text);
    ConfigDeActivate(config);
    return 1;
}

u32 ConfigReadFeatureImage(ConfigObject_t* config, mmHandle image, int overwrite) {
    Bytes bytes = ImageBytes(image);
    std::vector<FeatureItem> items;
    // The whole image is checked before the first store, which is what keeps a damaged one from
    // being half loaded. The items point into bytes, so bytes has to stay alive through the loop.
    if (!ParseImage(bytes, &items)) {
        return 0;
    }
    ConfigActivate(config);
    for (const FeatureItem& item : items) {
        if (overwrite || ConfigGetItemLength(config, item.tag.c_str()) == CONFIG_NO_ITEM) {
            ConfigStoreItem(config, item.tag.c_str(), item.value, item.length);
        }
    }
    ConfigDeActivate(config);
    // Counts the items in the image, including those a merge left alone. A valid image without
    // items answers 0 as well, just like a refused one.
    return static_cast<u32>(items.size());
}

u32 ConfigLoadFeatureFile(ConfigObject_t* config, mmHandle image) {
    return ConfigReadFeatureImage(config, image, 1);
}

u32 ConfigMergeFeatureFile(ConfigObject_t* config, mmHandle image) {
    return ConfigReadFeatureImage(config, image, 0);
}

u32 FeatureFileChecksum(mmHandle image, u32 headerOffset, u32 dataSize) {
    u32 size = image ? mmGetSize(image) : 0;
    // Computed in 64 bits, since an offset near 4 GB plus the header would wrap to a small number
    // in 32. The data size is then clipped: 200 bytes with the header at 100 start at 124 and
    // leave 76.
    u64 start = static_cast<u64>(headerOffset) + FEATURE_HEADER_SIZE;
    if (start > size) {
        return 0;
    }
    if (dataSize > size - start) {
        dataSize = static_cast<u32>(size - start);
    }
    Bytes data(dataSize);
    if (dataSize) {
        mmGet(data.data(), image, static_cast<u32>(start), dataSize);
    }
    return ChecksumOf(data.data(), dataSize);
}

int ConfigSaveFeatureFile(ConfigObject_t* config, const char* path) {
    // The file's tags are upper case whatever the source's mode; tags that
    // differ only in case meet in one item, which is worth a warning.
    ConfigObject_t sorted;
    ConfigPtrCreate(&sorted);
    ConfigActivate(&sorted);
    ConfigActivate(config);
    bool merged = false;
    for (const SavedItem& item : LiveItems(config)) {
        // Asked before the store, because afterwards the earlier item would already have been
        // replaced and the clash could not be seen.
        if (ConfigGetItemLength(&sorted, item.tag.c_str()) != CONFIG_NO_ITEM) {
            merged = true;
        }
        ConfigStoreItem(&sorted, item.tag.c_str(), item.value.data(),
                        static_cast<u32>(item.value.size()));
    }
    ConfigDeActivate(config);
    // Sorting keeps the activation count, so the scratch object is still active for the listing
    // below.
    ConfigSortTags(&sorted, 1);

    Bytes image(FEATURE_HEADER_SIZE, 0);
    u32 count = 0;
    bool tooLong = false;
    for (const SavedItem& item : LiveItems(&sorted)) {
        // The length covers tag, NUL and value: "AB" with a 3-byte value gives 6, written as 00
        // 06.
        size_t length = item.tag.size() + 1 + item.value.size();
        if (length > 0xFFFF) {
            // Leaves the loop instead of returning, so that the scratch object is deactivated and
            // destroyed before the error is reported.
            tooLong = true;
            break;
        }
        image.push_back(static_cast<u8>(length >> 8));
        image.push_back(static_cast<u8>(length));
        image.insert(image.end(), item.tag.begin(), item.tag.end());
        image.push_back(0);
        image.insert(image.end(), item.value.begin(), item.value.end());
        ++count;
    }
    ConfigDeActivate(&sorted);
    ConfigDestroy(&sorted);
    if (tooLong) {
        SetError(FEATURE_ERR_ITEM_TOO_LONG);
        return 0;
    }
    // The header was reserved as zeros and is filled in last, when count, data size and checksum
    // are known. The checksum covers only the bytes after it.
    u32 dataSize = static_cast<u32>(image.size() - FEATURE_HEADER_SIZE);
    std::memcpy(image.data(), "ZIVU0100", 8);
    PutBE32(image.data() + 8, ChecksumOf(image.data() + FEATURE_HEADER_SIZE, dataSize));
    PutBE32(image.data() + 12, 0);
    PutBE32(image.data() + 16, count);
    PutBE32(image.data() + 20, dataSize);

    // Put in place only whole: a save that fails leaves the old file as it
    // was.
    if (!NativeReplaceFileWhole(path ? path : "", image.data(), static_cast<u32>(image.size())))
        return 0;
    // Set after the file is in place; the save still answers 1, so a caller sees the warning only
    // by looking at the error state.
    if (merged) {
        SetError(ERR_WARNING);
    }
    return 1;
}

void ConfigSortTags(ConfigObject_t* config, int direction) {
    if (direction == 0) {
        return;
    }
    // Unwinds every activation before the object is destroyed and remembers how many there were;
    // the loop at the end puts the same number back.
    u32 saved = config->activations;
    while (config->activations > 0) {
        ConfigDeActivate(config);
    }
    ConfigActivate(config);
    std::vector<SavedItem> items = LiveItems(config);
    std::vector<std::pair<std::string, uptr>> handles;
    for (u32 i = 0; i < ConfigCountHandleItems(config); ++i) {
        uptr value = 0;
        const char* tag = ConfigHandleItemAt(config, i, &value);
        if (tag) {
            handles.emplace_back(tag, value);
        }
    }
    // Byte order of the normalised tags (std::string compares bytes as
    // unsigned, as strcmp does).
    std::stable_sort(items.begin(), items.end(),
                     [](const SavedItem& a, const SavedItem& b) { return a.tag < b.tag; });
    if (direction < 0) {
        std::reverse(items.begin(), items.end());
    }
    // Read before ConfigDestroy and set again before the first store, so that the tags go back in
    // under the same case rule they came out with.
    u32 mixed = config->mixedCase;
    ConfigDestroy(config);
    ConfigPtrCreate(config);
    ConfigSetMixedCaseTags(config, mixed);
    ConfigActivate(config);
    for (const SavedItem& item : items) {
        ConfigStoreItem(config, item.tag.c_str(), item.value.data(),
                        static_cast<u32>(item.value.size()));
    }
    for (const auto& [tag, value] : handles) {
        ConfigStoreHandleItem(config, tag.c_str(), value);
    }
    ConfigDeActivate(config);
    for (u32 i = 0; i < saved; ++i) {
        ConfigActivate(config);
    }
}

// Each candidate is tested with Exists before fopen, so even a mode such as "w" does not create a
// missing file; the search moves on or answers null.
std::FILE* vxfopen(const char* name, const char* mode) {
    if (!name || !mode) {
        return nullptr;
    }
    if (const char* configured = IPC_GetConfItem(name)) {
        std::string path = HostPath(configured);
        return Exists(path) ? std::fopen(path.c_str(), mode) : nullptr;
    }
    std::string path = HostPath(name);
    if (Exists(path)) {
        return std::fopen(path.c_str(), mode);
    }
    const char* root = GetServerRootDir();
    if (!root || HasParentComponent(name)) {
        return nullptr;
    }
    std::string joined = std::string(root) + "/files/" + name;
    // NormalizePathSeparators gets a writable, NUL-terminated copy to work on in place.
    std::vector<char> buffer(joined.begin(), joined.end());
    buffer.push_back('\0');
    NormalizePathSeparators(buffer.data());
    path = HostPath(buffer.data());
    return Exists(path) ? std::fopen(path.c_str(), mode) : nullptr;
}

char* fgetscfg(char* buffer, int size, std::FILE* file) {
    // A size of 1 leaves room for the NUL alone: fgets could then hand back empty strings without
    // moving on, and the loop would not end.
    if (!buffer || size <= 1 || !file) {
        return nullptr;
    }
    while (std::fgets(buffer, size, file)) {
        // Cuts at whichever comes first, the line end or "#". From "  a = b # note" the caller
        // gets "a = b", starting at buffer + 2; the text lasts until the buffer is used again.
        char* cut = std::strpbrk(buffer, "\n#");
        if (cut) {
            *cut = '\0';
        }
        char* text = buffer;
        while (*text == ' ' || *text == '\t') {
            ++text;
        }
        size_t n = std::strlen(text);
        while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r')) {
            text[--n] = '\0';
        }
        if (n > 0) {
            return text;
        }
    }
    return nullptr;
}
