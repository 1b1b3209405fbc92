// Client character transformations over the members of a database handle.
#include "core/runtime/clienttx.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/groupaccess.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/trie.h"
#include "core/runtime/util.h"

namespace {

constexpr const char* kPrefix = CFG_CLIENT_TX_PREFIX;
constexpr const char* kKept =
    CFG_CLIENT_TX_PREFIX "d110";  // its first six characters mark kept items
constexpr u32 kKeptLength = 6;
constexpr const char* kCurrent = "CurrentCharset";
// The longest database set name read from the configuration; the buffer in ClientTransformString
// adds one byte for the NUL.
constexpr u32 kDatabaseSetMax = 30;
constexpr const char* kPcSet = "pc-437";

// Gives up one holder's share of the trie. It has the shape of a registry callback, so the address
// travels as a plain integer and is cast back here.
void ReleaseTrie(uptr value) {
    TrieDestroy(reinterpret_cast<Trie*>(value));
}

// A null set counts as an empty one. Storing and looking up both build their tags here, so a tag
// cut to CONFIG_TAG_MAX is cut the same way on both sides and still matches.
std::string Tag(const char* clientSet, const char* databaseSet) {
    std::string tag = std::string(kPrefix) + (clientSet ? clientSet : "") + "." +
                      (databaseSet ? databaseSet : "");
    return tag.substr(0, CONFIG_TAG_MAX);
}

// Runs fn on the configuration of every member of the database; answers the
// member count read.
template <class Fn>
u32 ForEachMember(VirtualDatabase_t* database, Fn fn) {
    const DatabaseGroupAccess* access = DatabaseGroupAccessGet();
    if (!database || !access || !access->memberCount || !access->member || !access->configuration)
        return 0;
    if (access->activate)
        access->activate(database);
    u32 count = access->memberCount(database);
    for (u32 i = 0; i < count; ++i) {
        VirtualDatabase_t* member = access->member(database, i);
        // A member without a configuration is passed over but still counted in the answer.
        ConfigObject_t* config = member ? access->configuration(member) : nullptr;
        if (!config)
            continue;
        // The configuration is active only while fn runs. The callbacks below are lambdas, so a
        // return inside one ends that member's turn and the deactivation still follows.
        ConfigActivate(config);
        fn(config);
        ConfigDeActivate(config);
    }
    if (access->deactivate)
        access->deactivate(database);
    return count;
}

}  // namespace

u32 VDBSetClientTransformation(VirtualDatabase_t* database, const char* clientSet,
                               const char* databaseSet, const char* rules) {
    Trie* trie = TrieCreate(rules);
    std::string tag = Tag(clientSet, databaseSet);
    u32 count = ForEachMember(database, [&](ConfigObject_t* config) {
        // A configuration that already holds this very trie is left alone: storing it again could
        // release the hold that keeps it alive.
        if (!trie || HandleRegGet(config, tag.c_str()) == reinterpret_cast<uptr>(trie))
            return;
        // The reference is added only after a successful store, so the count equals the number of
        // items holding the trie.
        if (HandleRegStore(config, tag.c_str(), reinterpret_cast<uptr>(trie), ReleaseTrie))
            TrieAddRef(trie);
    });
    // Three members that store the trie leave a count of 3, and it lives on in their items. With
    // no members, or when no store succeeded, the count is still 0 and the trie would otherwise
    // leak.
    if (trie && TrieRefCount(trie) == 0)
        TrieDestroy(trie);  // no member holds it
    return count;
}

u32 VDBSetCurrentCharset(VirtualDatabase_t* database, const char* charset) {
    return ForEachMember(database, [&](ConfigObject_t* config) {
        // The stored length includes the NUL, so a four-character set name takes five bytes.
        if (charset && *charset)
            ConfigStoreItem(config, kCurrent, charset, static_cast<u32>(std::strlen(charset)) + 1);
        else if (ConfigGetItemLength(config, kCurrent) != CONFIG_NO_ITEM)
            ConfigDeleteItem(config, kCurrent);
    });
}

u32 VDBClearClientTransformations(VirtualDatabase_t* database) {
    return ForEachMember(database, [&](ConfigObject_t* config) {
        // The tags are copied before anything is taken out, because removing items while walking
        // them by index could skip some or leave a tag pointer dangling.
        std::vector<std::string> tags;
        for (u32 i = 0; i < ConfigCountHandleItems(config); ++i) {
            const char* tag = ConfigHandleItemAt(config, i, nullptr);
            if (tag && etStringCompare(tag, kPrefix, 3) == 0 &&
                etStringCompare(tag, kKept, kKeptLength) != 0)
                tags.emplace_back(tag);
        }
        for (const std::string& tag : tags)
            ReleaseTrie(HandleRegTake(config, tag.c_str()));
    });
}

mmHandle ClientTransformString(ConfigObject_t* config, const char* text) {
    if (!config || !text)
        return nullptr;
    ConfigActivate(config);
    // Zero-filled, so a configuration without the item leaves an empty name, which falls to the
    // code page 437 default below.
    char databaseSet[kDatabaseSetMax + 1] = {};
    ConfigGetItemText(config, CFG_C00_ALL, databaseSet, sizeof databaseSet);
    // A database that names no character set, or a PC one, stores its text
    // in code page 437, as its word definitions and records read it.
    if (!*databaseSet || ut_strnicmp(databaseSet, "PC", 2) == 0)
        std::snprintf(databaseSet, sizeof databaseSet, "%s", kPcSet);
    char current[CONFIG_TAG_MAX + 1] = {};
    Trie* trie = nullptr;
    // Without a current client set no lookup is made, and the null trie makes the function answer
    // null. The trie found stays owned by the registry; no reference is added, so it must remain
    // installed until the translation ends.
    if (ConfigGetItemText(config, kCurrent, current, sizeof current))
        trie = reinterpret_cast<Trie*>(HandleRegGet(config, Tag(current, databaseSet).c_str()));
    ConfigDeActivate(config);
    if (!trie)
        return nullptr;
    // Doubled in 64 bits so that a long text cannot wrap the size: "abc" asks for 6 bytes, an
    // empty text gets 1, and anything larger than 0x7FFFFFFF is held to that limit.
    u64 want = 2 * static_cast<u64>(std::strlen(text));
    u32 size = want == 0 ? 1 : want > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<u32>(want);
    mmHandle out = mmAlloc(size, MM_SINGLE, 0, 0);
    TrieTranslate(trie, static_cast<char*>(out), text, size);
    return out;
}
