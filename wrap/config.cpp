/*
 * Wraps one core configuration object and parses single tag = value lines. Take puts a core object
 * in place and activates it once, Drop undoes that, and the constructors, assignment, SetConfig
 * and the destructor are built from these two. handle_ is set only while the object lives in a
 * block of core memory, and that block stays locked as long as the configuration is active. Item
 * calls go to the core through object_ and answer a fallback when it is null. ResolveTagValue
 * stands apart: it works on its arguments alone and uses no configuration state.
 */
#include "wrap/config.h"

#include <cstring>
#include <string>
#include <utility>

#include "core/runtime/mm.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/vxfile.h"

// ---- construction and ownership ------------------------------------------------

core_Config::core_Config() {
    Take(nullptr, 1);
}

core_Config::core_Config(ConfigObject_t* object, int owns) {
    Take(object, owns);
}

core_Config::core_Config(const ConfigObjectHandle& handle) {
    Take(handle);
}

core_Config::core_Config(const core_Config& source) {
    // The new object has to exist first, because CopyItemsFrom returns at once when object_ is
    // null.
    Take(nullptr, 1);
    CopyItemsFrom(source);
}

core_Config& core_Config::operator=(const core_Config& source) {
    if (this == &source)
        return *this;
    // Take leaves one activation and the loop adds the rest: with a count of 3 it calls pActivate
    // twice. Earlier pActivate calls therefore still pair with their later pDeActivate calls.
    int count = Drop();
    Take(nullptr, 1);
    while (activations_ < count)
        pActivate();
    CopyItemsFrom(source);
    return *this;
}

core_Config::~core_Config() {
    Drop();
}

// Takes a record: null means a new empty record of the allocator, owned.
// Leaves the configuration active once. Should the allocator refuse the
// record, the configuration holds no core object and every item call
// answers as for an absent item.
void core_Config::Take(ConfigObject_t* object, int owns) {
    handle_ = ConfigObjectHandle(nullptr, 0);
    if (!object) {
        object = static_cast<ConfigObject_t*>(prAlloc(sizeof(ConfigObject_t)));
        if (object)
            ConfigPtrCreate(object);
        // The caller's flag speaks only for an object it passed in; a record made here has no
        // other owner.
        owns = 1;
    }
    object_ = object;
    owns_ = object ? owns : 0;
    // Needs activations_ to be 0 on entry, as it is at construction and after Drop. With a higher
    // count pActivate would only count up and the new object would never be activated in the core.
    pActivate();
}

void core_Config::Take(const ConfigObjectHandle& handle) {
    handle_ = handle;
    // This lock only fetches the address and is given back at once. pActivate locks again, so
    // exactly one lock is left for the last pDeActivate to release.
    object_ = handle_.Lock();
    handle_.Unlock();
    owns_ = 0;
    pActivate();
}

int core_Config::Drop() {
    // Saved before the loop brings it to 0, since callers restore this count on the next object.
    int count = activations_;
    while (activations_ > 0)
        pDeActivate();
    if (owns_ && object_) {
        ConfigDestroy(object_);
        if (!handle_.Handle())
            prFree(object_);  // a block goes with its handle
    }
    object_ = nullptr;
    owns_ = 0;
    handle_ = ConfigObjectHandle(nullptr, 0);
    return count;
}

void core_Config::SetConfig(const ConfigObjectHandle& handle) {
    ConfigObjectHandle keep(handle);  // the argument may be our own handle
    int count = Drop();
    Take(keep);
    while (activations_ < count)
        pActivate();
}

void core_Config::SetConfig(ConfigObject_t* object, int owns) {
    // Drop destroys and frees an owned object before Take looks at the argument, so object must
    // not be the one this configuration already owns.
    int count = Drop();
    Take(object, owns);
    while (activations_ < count)
        pActivate();
}

void core_Config::pActivate() {
    if (++activations_ != 1)
        return;
    // The address is fetched anew because the block was unlocked while inactive. Locking has to
    // come before ConfigActivate, which works on that address.
    if (handle_.Handle())
        object_ = handle_.Lock();
    if (object_)
        ConfigActivate(object_);
}

void core_Config::pDeActivate() {
    if (activations_ <= 0)
        return;
    if (--activations_ != 0)
        return;
    // The reverse order of pActivate: the core object is deactivated while its block is still
    // locked.
    if (object_)
        ConfigDeActivate(object_);
    if (handle_.Handle())
        handle_.Unlock();
}

// Moving an owned record changes the object's address, so a pointer obtained earlier from
// GetCoreObject is stale after the first such call. Later calls find handle_ set and move nothing.
ConfigObjectHandle core_Config::GetCoreHandle() {
    if (!object_)
        return ConfigObjectHandle(nullptr, 0);
    if (!handle_.Handle()) {
        if (!owns_)
            return ConfigObjectHandle(object_, 0);  // not ours to move
        ConfigObjectHandle block(1, 1u);
        ConfigObject_t* moved = block.Lock();
        if (!moved)
            return ConfigObjectHandle(nullptr, 0);
        // The bytes move as they are, activation count included. The old record is therefore freed
        // without ConfigDestroy: what it refers to now belongs to the copy.
        std::memcpy(moved, object_, sizeof(ConfigObject_t));
        prFree(object_);
        object_ = moved;
        handle_ = std::move(block);
        // An active object keeps the lock taken above, which the last pDeActivate will release; an
        // inactive one must not hold any.
        if (object_->activations == 0)
            handle_.Unlock();
    }
    return ConfigObjectHandle(handle_.Handle(), 0);
}

void core_Config::CopyItemsFrom(const core_Config& source) {
    ConfigObject_t* from = source.object_;
    if (!from || !object_ || from == object_)
        return;
    // Keeps the source active in the core during the walk, whatever its own state; the call at the
    // end balances it.
    ConfigActivate(from);
    // Set before the first store, so that the setting is already in force when the tags arrive.
    if (from->mixedCase)
        ConfigSetMixedCaseTags(object_, from->mixedCase);
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(from, &value, &length); tag;
         tag = ConfigNextItem(from, &value, &length)) {
        ConfigStoreItem(object_, tag, value, value ? length : 0);
    }
    // Handle items are copied in a pass of their own, through the calls that store a handle rather
    // than a value and length.
    for (u32 i = 0; i < ConfigCountHandleItems(from); ++i) {
        uptr handle = 0;
        if (const char* tag = ConfigHandleItemAt(from, i, &handle))
            ConfigStoreHandleItem(object_, tag, handle);
    }
    ConfigDeActivate(from);
}

// ---- files ----------------------------------------------------------------------------

int core_Config::LoadFile(const char* name, eType type) {
    if (!object_ || !name)
        return 0;
    if (type == TagFile)
        return TagFileLoad(object_, name) ? 1 : 0;
    if (type != FeatureFile)
        return 0;
    u32 size = 0;
    mmHandle image = VXLoadFile(name, 3, 1, &size);
    if (!image)
        return 0;
    // The image is needed only during parsing and is freed whatever the outcome. A file that
    // yields no items counts as a failure.
    u32 items = ConfigLoadFeatureFile(object_, image);
    mmFree(image);
    return items > 0 ? 1 : 0;
}

int core_Config::SaveFile(const char* name, eType) {
    if (!object_ || !name)
        return 0;
    return ConfigSaveFeatureFile(object_, name);
}

// ---- items ------------------------------------------------------------------------------

unsigned core_Config::GetCount() const {
    if (!object_)
        return 0;
    // Live items: the core counts deleted records too.
    unsigned count = 0;
    for (const char* tag = ConfigFirstItem(object_, nullptr, nullptr); tag;
         tag = ConfigNextItem(object_, nullptr, nullptr))
        ++count;
    return count;
}

const char* core_Config::FirstItem(void** value, unsigned* length) {
    if (!object_)
        return nullptr;
    const void* v = nullptr;
    u32 n = 0;
    const char* tag = ConfigFirstItem(object_, &v, &n);
    if (value)
        *value = const_cast<void*>(v);
    if (length)
        *length = n;
    return tag;
}

const char* core_Config::NextItem(void** value, unsigned* length) {
    if (!object_)
        return nullptr;
    const void* v = nullptr;
    u32 n = 0;
    const char* tag = ConfigNextItem(object_, &v, &n);
    if (value)
        *value = const_cast<void*>(v);
    if (length)
        *length = n;
    return tag;
}

const char* core_Config::operator[](const char* tag) const {
    return object_ ? ConfigGetItem(object_, tag, nullptr, 0) : nullptr;
}

// Restarts the enumeration on each call, so reading all items by index takes quadratic time.
// FirstItem and NextItem take no position from the caller, so do not call this in the middle of a
// walk with them.
const char* core_Config::operator[](unsigned i) {
    void* value = nullptr;
    unsigned position = 0;
    for (const char* tag = FirstItem(&value, nullptr); tag; tag = NextItem(&value, nullptr)) {
        if (position++ == i)
            return static_cast<const char*>(value);
    }
    return nullptr;
}

unsigned core_Config::GetItemLength(const char* tag) const {
    return object_ ? ConfigGetItemLength(object_, tag) : CONFIG_NO_ITEM;
}

const char* core_Config::GetItem(const char* tag, void* buffer, unsigned length) const {
    return object_ ? ConfigGetItem(object_, tag, buffer, length) : nullptr;
}

unsigned long core_Config::GetItem(const char* tag, unsigned long dflt) const {
    if (!object_)
        return dflt;
    // Only the low 32 bits of the default take part. A default of 0xFFFFFFFF goes in as -1 and, if
    // the core hands it back, the u32 cast makes it 4294967295 again instead of sign-extending it
    // into a wider unsigned long.
    return static_cast<u32>(ConfigGetNumericValue(object_, tag, static_cast<i32>(dflt)));
}

const char* core_Config::GetItem(const char* tag, char* buffer) const {
    return object_ ? ConfigGetStringValue(object_, tag, buffer) : buffer;
}

int core_Config::StoreItem(const char* tag, const void* value, unsigned length) {
    if (!object_ || !tag)
        return 0;
    // The terminating zero is counted: "abc" is stored with length 4. Binary values must therefore
    // come with their real length.
    if (length == 0 && value)
        length = static_cast<unsigned>(std::strlen(static_cast<const char*>(value))) + 1;
    return ConfigStoreItem(object_, tag, value, length);
}

int core_Config::StoreItem(const char* tag, const char* text) {
    if (!text)
        return 0;
    return StoreItem(tag, static_cast<const void*>(text), 0);
}

int core_Config::StoreItem(const char* tag, unsigned long number) {
    if (!object_ || !tag)
        return 0;
    return ConfigStoreNumericValue(object_, tag, static_cast<u32>(number));
}

int core_Config::DeleteItem(const char* tag) {
    return object_ ? ConfigDeleteItem(object_, tag) : -1;
}

unsigned core_Config::LoadFromString(const char* text, unsigned char separator) {
    if (!object_ || !text)
        return 0;
    return ConfigObjectLoadFromString(object_, text, static_cast<char>(separator));
}

void core_Config::SetMixedCaseTags(int flag) {
    if (object_)
        ConfigSetMixedCaseTags(object_, static_cast<u32>(flag));
}

void core_Config::Print(std::FILE* out) {
    if (!out)
        return;
    std::fputs("CONFIGURATION>>>>>>>>>>>>>>>>>>>>>>>>>>>\n", out);
    void* value = nullptr;
    unsigned length = 0;
    for (const char* tag = FirstItem(&value, &length); tag; tag = NextItem(&value, &length)) {
        // Values need not end in a NUL (binary items): print up to the first
        // one within the value.
        const char* text = value ? static_cast<const char*>(value) : "";
        unsigned shown = 0;
        while (value && shown < length && text[shown] != '\0')
            ++shown;
        std::fprintf(out, "  %s=%.*s\n", tag, static_cast<int>(shown), text);
    }
    std::fputs("<<<<<<<<<<<<<<<<<<<<<<<<<<<CONFIGURATION\n", out);
}

// ---- one line of tag = value text ------------------------------------------------------
//
// The part of the line before the end character is rewritten first: leading
// blanks go, /* comments */ go, // cuts the rest, and a backslash is dropped
// with the character behind it taken as it is (an escaped "=" is no equals
// sign). The tag is what stands before the first "=" (trailing blanks
// removed); the value what stands behind it, with trailing blanks and
// carriage returns removed, then one pair of double quotes (a closing quote
// stays when a backslash precedes it), then leading blanks.

char* core_Config::ResolveTagValue(char* line, prString& tag, prString& value, unsigned char end) {
    // prNullString is recognised by address, not by content. Other arguments are emptied up front,
    // so no old text remains when the line gives no tag or value.
    const bool setTag = &tag != &prNullString;
    const bool setValue = &value != &prNullString;
    if (setTag)
        tag.DestroyBuffer();
    if (setValue)
        value.DestroyBuffer();
    if (!line)
        return nullptr;

    char* stop = std::strchr(line, end);
    // strchr finds the terminating zero when asked for it, and stop + 1 would then point behind
    // the string.
    if (end == '\0')
        stop = nullptr;
    std::size_t partLength = stop ? static_cast<std::size_t>(stop - line) : std::strlen(line);
    char* result = stop ? stop + 1 : nullptr;

    std::string text;
    std::size_t equals = std::string::npos;
    for (std::size_t i = 0; i < partLength; ++i) {
        char c = line[i];
        if (c == ' ' && text.empty())
            continue;
        if (c == '/' && i + 1 < partLength && line[i + 1] == '*') {
            std::size_t close = i + 2;
            while (close + 1 < partLength && !(line[close] == '*' && line[close + 1] == '/'))
                ++close;
            // The loop's own ++i steps over the slash. In an unclosed comment close stops near the
            // end of the part, so i lands at or past partLength and the loop ends.
            i = close + 1;  // past the "*/" (or the end of the part)
            continue;
        }
        // An unescaped // inside a value cuts it too: u=x//y gives the value x, while u=x\/\/y
        // keeps x//y.
        if (c == '/' && i + 1 < partLength && line[i + 1] == '/')
            break;
        if (c == '\\') {
            // The character is pushed without passing the tests above and below, so it can neither
            // open a comment nor set equals. A backslash that ends the part is simply dropped.
            if (i + 1 < partLength)
                text.push_back(line[++i]);
            continue;
        }
        if (c == '=' && equals == std::string::npos)
            equals = text.size();
        text.push_back(c);
    }
    if (text.empty())
        return result;

    // Without an equals sign the whole text is the tag and the value stays empty.
    std::string tagText = equals == std::string::npos ? text : text.substr(0, equals);
    while (!tagText.empty() && tagText.back() == ' ')
        tagText.pop_back();
    if (setTag && !tagText.empty())
        tag = prString(tagText.data(), static_cast<int>(tagText.size()));

    if (equals != std::string::npos) {
        std::string v = text.substr(equals + 1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\r'))
            v.pop_back();
        // The quotes are removed independently, so a lone one goes too. For the text a = "b c" the
        // closing quote goes here, then the blank before the opening quote, then that quote, which
        // leaves b c. Blanks inside the quotes stay.
        if (!v.empty() && v.back() == '"' && !(v.size() >= 2 && v[v.size() - 2] == '\\'))
            v.pop_back();
        std::size_t from = 0;
        while (from < v.size() && v[from] == ' ')
            ++from;
        if (from < v.size() && v[from] == '"')
            ++from;
        if (from + 1 < v.size() && v[from] == '\\' && v[from + 1] == '"')
            ++from;
        if (setValue && from < v.size())
            value = prString(v.data() + from, static_cast<int>(v.size() - from));
    }
    return result;
}
