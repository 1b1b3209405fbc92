// Owned handle items of a configuration: the release functions kept beside
// the configuration's own handle registry.
#include "core/runtime/handlereg.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/testreset.h"

namespace {

// Pairs values in a configuration's handle registry with the functions that free them. The
// registry holds the values; a process-wide list holds the functions, keyed by owner pointer and
// normalised tag, so both must change together. Items are removed through Drop, which is told
// whether to call the function.
struct Release {
    ConfigObject_t* owner;
    std::string tag;  // normalised as the configuration stores it
    HandleReleaseFn release;
};

// Process-wide: one record per stored item that has a release function.
std::vector<Release> gReleases;

// Cuts the tag at CONFIG_TAG_MAX characters and folds it unless the owner keeps mixed case, so
// "ct.a" and "CT.A" find one record. A null tag gives an empty string, which as a prefix matches
// every item.
std::string Normalise(const ConfigObject_t* owner, const char* tag) {
    std::string t;
    for (u32 n = 0; tag && tag[n] && n < CONFIG_TAG_MAX; ++n)
        t += owner->mixedCase ? tag[n] : static_cast<char>(CharToUpper(tag[n]));
    return t;
}

std::vector<Release>::iterator FindRelease(ConfigObject_t* owner, const std::string& tag) {
    for (auto it = gReleases.begin(); it != gReleases.end(); ++it)
        if (it->owner == owner && it->tag == tag)
            return it;
    return gReleases.end();
}

// Removes the item and its release record; releases the value when asked.
void Drop(ConfigObject_t* owner, const std::string& tag, bool release) {
    uptr value = ConfigGetHandleItem(owner, tag.c_str());
    auto it = FindRelease(owner, tag);
    // Copied out first, because the erase below invalidates the iterator.
    HandleReleaseFn fn = it != gReleases.end() ? it->release : nullptr;
    if (it != gReleases.end())
        gReleases.erase(it);
    ConfigDeleteHandleItem(owner, tag.c_str());
    // Runs last, when item and record are both gone, so a release function that looks up its own
    // tag no longer finds the value.
    if (release && fn && value)
        fn(value);
}

std::vector<std::string> TagsWithPrefix(ConfigObject_t* owner, const char* prefix) {
    std::string p = Normalise(owner, prefix);
    // Gathers copies of the tags, since dropping items during a walk by index could skip some.
    std::vector<std::string> tags;
    for (u32 i = 0; i < ConfigCountHandleItems(owner); ++i) {
        const char* tag = ConfigHandleItemAt(owner, i, nullptr);
        if (tag && std::strncmp(tag, p.c_str(), p.size()) == 0)
            tags.emplace_back(tag);
    }
    return tags;
}

}  // namespace

int HandleRegStore(ConfigObject_t* owner, const char* tag, uptr value, HandleReleaseFn release) {
    if (!owner || !tag)
        return 0;
    std::string t = Normalise(owner, tag);
    uptr old = ConfigGetHandleItem(owner, t.c_str());
    // Storing the same value again must not release it, as it stays in use; only its release
    // function is replaced below.
    if (old && old != value)
        Drop(owner, t, true);
    // On failure no release record is made, so the new value stays with the caller; a different
    // old one is already gone.
    if (!ConfigStoreHandleItem(owner, t.c_str(), value))
        return 0;
    auto it = FindRelease(owner, t);
    if (it != gReleases.end())
        gReleases.erase(it);
    if (release)
        gReleases.push_back({owner, t, release});
    return 1;
}

uptr HandleRegGet(ConfigObject_t* owner, const char* tag) {
    return owner && tag ? ConfigGetHandleItem(owner, Normalise(owner, tag).c_str()) : 0;
}

uptr HandleRegTake(ConfigObject_t* owner, const char* tag) {
    if (!owner || !tag)
        return 0;
    std::string t = Normalise(owner, tag);
    uptr value = ConfigGetHandleItem(owner, t.c_str());
    Drop(owner, t, false);
    return value;
}

u32 HandleRegRelease(ConfigObject_t* owner, const char* prefix) {
    if (!owner)
        return 0;
    std::vector<std::string> tags = TagsWithPrefix(owner, prefix);
    for (const auto& t : tags)
        Drop(owner, t, true);
    return static_cast<u32>(tags.size());
}

u32 HandleRegCount(ConfigObject_t* owner, const char* prefix) {
    return owner ? static_cast<u32>(TagsWithPrefix(owner, prefix).size()) : 0;
}

void HandleRegResetForTests() {
    gReleases.clear();
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, HandleRegResetForTests);
