// Structure indexes: records read from "StructureDefinition." items, kept as
// owned handle items of the database's configuration, looked up by name,
// dotted path or database code, and merged for groups of databases.
#include "core/dbfiles/structidx.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"

namespace {

// Turns definition items of a configuration into attribute records and keeps them as handle items
// of that configuration, under ":SI." and the short name. Initialization must run before lookups,
// because it also sets the marker item without which a lookup answers null with status OK. A
// lookup tries the kept name first, then a dotted path, then a name with a database code, which
// may lead to the other members of a group. Paths built on demand are kept as derived records,
// which walks skip. The walk position is shared by all configurations, so only one walk can be
// under way at a time.
constexpr const char* kDefinitionPrefix = "StructureDefinition.";
constexpr const char* kRecordPrefix = ":SI.";
constexpr const char* kHasIndexes = ":HasStructureIndexes";
// The index in this table is the attribute number, so the order must match the SI_ constants.
const char* const kAttributeNames[SI_ATTRIBUTES] = {"ShortName",   "LongName", "Description",
                                                    "HelpTagName", "Elements", "Universal"};

// The walk of SIFirstStructureIndex / SINextStructureIndex.
ConfigObject_t* gWalkConfig = nullptr;
// The handle item at which the next step resumes, one past the record last answered.
u32 gWalkIndex = 0;

char* Dup(const char* s) {
    if (!s)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    // Allocated with malloc because SetAttribute and SIFreeStructureIndex release attribute texts
    // with free.
    char* out = static_cast<char*>(std::malloc(n));
    if (out)
        std::memcpy(out, s, n);
    return out;
}

StructureIndex_t* NewRecord(int derived) {
    auto* r = static_cast<StructureIndex_t*>(std::calloc(1, sizeof(StructureIndex_t)));
    if (!r)
        return nullptr;
    // All attribute pointers start as null, which later code reads as "not given".
    r->attributes = static_cast<char**>(std::calloc(SI_ATTRIBUTES, sizeof(char*)));
    if (!r->attributes) {
        std::free(r);
        return nullptr;
    }
    r->derived = derived;
    return r;
}

void SetAttribute(StructureIndex_t* r, u32 which, const std::string& value) {
    // The old text is freed before the new one is copied, so value must be a string of its own and
    // not a view of the old attribute.
    std::free(r->attributes[which]);
    r->attributes[which] = Dup(value.c_str());
}

// Handed to HandleRegStore with each record, so the record is freed through the registry.
void ReleaseRecord(uptr value) {
    SIFreeStructureIndex(reinterpret_cast<StructureIndex_t*>(value));
}

std::string ItemText(ConfigObject_t* config, const char* tag) {
    u32 length = ConfigGetItemLength(config, tag);
    const char* v = ConfigGetItem(config, tag, nullptr, 0);
    if (length == CONFIG_NO_ITEM || !v)
        return {};
    // A stored length may include the terminator, as with the marker item below, so the text ends
    // at the first NUL or else at the full length.
    const void* nul = std::memchr(v, 0, length);
    return std::string(v, nul ? static_cast<const char*>(nul) - v : length);
}

// Each element gets "@@" in place of its leading "@" and the suffix at its end.
std::string DecorateElements(const std::string& elements, const std::string& suffix) {
    // The separators "." and "," are kept. With suffix ":X", "@AB,CD.EF" becomes
    // "@@AB:X,@@CD:X.@@EF:X".
    std::string out;
    size_t start = 0;
    while (start <= elements.size()) {
        size_t end = elements.find_first_of(".,", start);
        if (end == std::string::npos)
            end = elements.size();
        size_t first = start;
        while (first < end && elements[first] == '@')
            ++first;
        out += "@@" + elements.substr(first, end - first) + suffix;
        if (end == elements.size())
            break;
        out += elements[end];
        start = end + 1;
    }
    return out;
}

void Keep(ConfigObject_t* config, const std::string& shortName, StructureIndex_t* record) {
    // Ownership of the record passes to the configuration here; the caller must not free it
    // afterwards.
    HandleRegStore(config, (kRecordPrefix + shortName).c_str(), reinterpret_cast<uptr>(record),
                   ReleaseRecord);
}

bool HasIndexes(ConfigObject_t* config) {
    return ConfigGetNumericValue(config, kHasIndexes, 0) != 0;
}

void MarkHasIndexes(ConfigObject_t* config) {
    // The length of 2 stores the digit together with its terminator.
    if (!HasIndexes(config))
        ConfigStoreItem(config, kHasIndexes, "1", 2);
}

StructureIndex_t* Kept(ConfigObject_t* config, const std::string& name) {
    // The pointer still belongs to the configuration and is valid only until its records are
    // released.
    return reinterpret_cast<StructureIndex_t*>(
        HandleRegGet(config, (kRecordPrefix + name).c_str()));
}

// A dotted path: every part must be nestable; the path's elements are the
// parts' elements joined by ".".
StructureIndex_t* LookupPath(ConfigObject_t* config, const std::string& name,
                             VirtualDatabase_t* group, int* status) {
    std::string path;
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        std::string part = name.substr(start, dot - start);
        start = dot + 1;
        if (part.empty()) {
            if (dot == name.size())
                break;  // a trailing dot
            *status = SI_STATUS_UNKNOWN;
            return nullptr;
        }
        // A part holds no dot, so this call cannot come back here for the same path. It sets the
        // status itself when it fails.
        StructureIndex_t* r = SILookupStructureIndex(config, part.c_str(), group, status);
        if (!r)
            return nullptr;
        // A part with a comma in its elements is a list of alternatives, and joining it with "."
        // would bind only its last one to the next part.
        if (!SIIsNestable(r)) {
            *status = SI_STATUS_NOT_NESTABLE;
            return nullptr;
        }
        // Parts with the elements "@@A:X" and "@@B:X" give "@@A:X.@@B:X".
        path += (path.empty() ? "" : ".") + std::string(SIGetElements(r));
    }
    // The derived mark hides the path from walks, so merging into a group does not copy it.
    // Keeping it under the full name lets the next lookup of the same path find it at once.
    StructureIndex_t* derived = NewRecord(1);
    if (!derived)
        return nullptr;
    SetAttribute(derived, SI_SHORT_NAME, name);
    SetAttribute(derived, SI_ELEMENTS, path);
    Keep(config, name, derived);
    return derived;
}

StructureIndex_t* WalkFrom(ConfigObject_t* config, u32 index) {
    gWalkConfig = config;
    uptr value = 0;
    for (u32 i = index;; ++i) {
        const char* tag = ConfigHandleItemAt(config, i, &value);
        if (!tag) {
            // The end position is stored too, so another step resumes there and does not start
            // over.
            gWalkIndex = i;
            return nullptr;
        }
        // The 4 is the length of ":SI."; other handle items of the configuration are passed over.
        if (ut_strnicmp(tag, kRecordPrefix, 4) != 0 || !value)
            continue;
        auto* r = reinterpret_cast<StructureIndex_t*>(value);
        if (r->derived)
            continue;
        gWalkIndex = i + 1;
        return r;
    }
}

}  // namespace

void SIInitializeStructureIndexInformation(ConfigObject_t* config) {
    if (!config)
        return;
    ConfigActivate(config);
    // The suffix is ":" and the database's own code, the same code a lookup compares with the text
    // after a colon.
    std::string suffix = ":" + ItemText(config, CFG_L07_FAMILY);
    // Definitions are collected first because the second loop stores new items in the same
    // configuration, which must not happen during the walk over its items.
    std::vector<std::pair<std::string, std::string>> definitions;
    const void* value = nullptr;
    u32 length = 0;
    size_t prefixLength = std::strlen(kDefinitionPrefix);
    for (const char* t = ConfigFirstItem(config, &value, &length); t;
         t = ConfigNextItem(config, &value, &length)) {
        if (ut_strnicmp(t, kDefinitionPrefix, static_cast<u32>(prefixLength)) != 0 || !value ||
            length == 0)
            continue;
        const char* v = static_cast<const char*>(value);
        const void* nul = std::memchr(v, 0, length);
        definitions.emplace_back(t + prefixLength,
                                 std::string(v, nul ? static_cast<const char*>(nul) - v : length));
    }
    for (const auto& [name, text] : definitions) {
        StructureIndex_t* r = NewRecord(0);
        if (!r)
            break;
        // A scratch configuration splits the definition text into attributes. SetAttribute copies
        // each value, so the record does not depend on it once it is destroyed.
        auto* pairs = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(pairs);
        ConfigObjectLoadFromString(pairs, text.c_str(), ',');
        for (const char* t = ConfigFirstItem(pairs, &value, &length); t;
             t = ConfigNextItem(pairs, &value, &length)) {
            // An attribute written without a value counts as absent.
            std::string v = ItemText(pairs, t);
            for (u32 a = 0; a < SI_ATTRIBUTES; ++a)
                if (!v.empty() && ut_stricmp(t, kAttributeNames[a]) == 0)
                    SetAttribute(r, a, v);
        }
        ConfigDeActivate(pairs);
        ConfigDestroy(pairs);
        mmFree(pairs);
        if (!r->attributes[SI_SHORT_NAME])
            SetAttribute(r, SI_SHORT_NAME, name);
        // The short name falls back to the end of the definition's tag, and the elements fall back
        // to the short name. "StructureDefinition.XY" with neither attribute, in a database with
        // code F, gets the elements "@@XY:F".
        std::string shortName = r->attributes[SI_SHORT_NAME];
        SetAttribute(r, SI_ELEMENTS,
                     r->attributes[SI_ELEMENTS]
                         ? DecorateElements(r->attributes[SI_ELEMENTS], suffix)
                         : "@@" + shortName + suffix);
        Keep(config, shortName, r);
        MarkHasIndexes(config);
    }
    ConfigDeActivate(config);
}

void SITerminateStructureIndexInformation(ConfigObject_t* config) {
    if (!config)
        return;
    // Ends a walk over this configuration, so that a later SINextStructureIndex does not resume
    // among released records.
    if (gWalkConfig == config)
        gWalkConfig = nullptr;
    // Derived paths are stored under the same prefix as the defined records, so this request
    // covers both.
    HandleRegRelease(config, kRecordPrefix);
}

StructureIndex_t* SILookupStructureIndex(ConfigObject_t* config, const char* name,
                                         VirtualDatabase_t* group, int* status) {
    // Stands in for a null status, so the code below can write through the pointer without testing
    // it.
    int own = 0;
    if (!status)
        status = &own;
    *status = SI_STATUS_OK;
    if (!config || !name)
        return nullptr;
    ConfigActivate(config);
    StructureIndex_t* answer = nullptr;
    std::string n = name;
    if (!HasIndexes(config)) {
        // No structure indexes: null with status 0.
    } else if ((answer = Kept(config, n)) != nullptr) {
    } else if (n.find('.') != std::string::npos) {
        answer = LookupPath(config, n, group, status);
    } else if (size_t colon = n.find(':'); colon != std::string::npos) {
        std::string code = ItemText(config, CFG_L07_FAMILY);
        const DatabaseGroupAccess* access = DatabaseGroupAccessGet();
        // The code is compared without regard to case. In a database with code ABC, "AU:abc" is
        // looked up as plain "AU".
        if (ut_stricmp(n.substr(colon + 1).c_str(), code.c_str()) == 0) {
            answer = SILookupStructureIndex(config, n.substr(0, colon).c_str(), nullptr, status);
        } else if (group && access && access->memberCount(group) > 1) {
            u32 members = access->memberCount(group);
            // Members are asked in order and the first answer wins. They get the full name, so
            // each compares the code with its own, and a null group, so the search does not spread
            // again.
            for (u32 m = 0; m < members && !answer; ++m) {
                VirtualDatabase_t* member = access->member(group, m);
                ConfigObject_t* memberConfig = member ? access->configuration(member) : nullptr;
                if (memberConfig && memberConfig != config)
                    answer = SILookupStructureIndex(memberConfig, name, nullptr, status);
            }
        } else {
            *status = SI_STATUS_UNKNOWN;
        }
    } else {
        *status = SI_STATUS_UNKNOWN;
    }
    // Covers searches that ended with null but status OK, such as one whose last member has no
    // structure indexes. Status OK with a null answer is left for a configuration without any.
    if (!answer && *status == SI_STATUS_OK && HasIndexes(config))
        *status = SI_STATUS_UNKNOWN;
    ConfigDeActivate(config);
    return answer;
}

void SIInitializeGroupStructureIndexInformation(ConfigObject_t* groupConfig,
                                                VirtualDatabase_t* member) {
    const DatabaseGroupAccess* access = DatabaseGroupAccessGet();
    ConfigObject_t* memberConfig = access && member ? access->configuration(member) : nullptr;
    if (!groupConfig || !memberConfig)
        return;
    ConfigActivate(groupConfig);
    ConfigActivate(memberConfig);
    // The walk uses the shared position, so nothing inside this loop may start another walk.
    for (StructureIndex_t* r = SIFirstStructureIndex(memberConfig); r;
         r = SINextStructureIndex(memberConfig)) {
        const char* shortName = SIGetShortName(r);
        if (!shortName)
            continue;
        StructureIndex_t* mine = SILookupStructureIndex(groupConfig, shortName, nullptr, nullptr);
        if (mine) {
            // Merging "@@AU:B" into "@@AU:A" gives "@@AU:A,@@AU:B". The comma makes the group's
            // record no longer nestable, so it cannot be part of a dotted path.
            std::string joined = std::string(SIGetElements(mine) ? SIGetElements(mine) : "") + "," +
                                 (SIGetElements(r) ? SIGetElements(r) : "");
            SetAttribute(mine, SI_ELEMENTS, joined);
        } else {
            // The group needs a copy because each configuration frees the records it keeps;
            // sharing one would free it twice.
            StructureIndex_t* copy = SICopyStructureIndex(r);
            if (!copy)
                break;
            Keep(groupConfig, shortName, copy);
            MarkHasIndexes(groupConfig);
        }
    }
    ConfigDeActivate(memberConfig);
    ConfigDeActivate(groupConfig);
}

StructureIndex_t* SIFirstStructureIndex(ConfigObject_t* config) {
    return config ? WalkFrom(config, 0) : nullptr;
}

StructureIndex_t* SINextStructureIndex(ConfigObject_t* config) {
    // A step works only on the configuration that was walked last; for another one the answer is
    // null.
    if (!config || gWalkConfig != config)
        return nullptr;
    return WalkFrom(config, gWalkIndex);
}

StructureIndex_t* SICopyStructureIndex(const StructureIndex_t* record) {
    if (!record)
        return nullptr;
    StructureIndex_t* copy = NewRecord(record->derived);
    if (!copy)
        return nullptr;
    // Each text is duplicated, so either record can be changed or freed without touching the
    // other.
    for (u32 a = 0; a < SI_ATTRIBUTES; ++a)
        copy->attributes[a] = Dup(record->attributes[a]);
    return copy;
}

void SIFreeStructureIndex(StructureIndex_t* record) {
    if (!record)
        return;
    // A record without its attribute table is accepted, and absent texts are null, which free
    // ignores.
    if (record->attributes)
        for (u32 a = 0; a < SI_ATTRIBUTES; ++a)
            std::free(record->attributes[a]);
    std::free(record->attributes);
    std::free(record);
}

const char* SIGetShortName(const StructureIndex_t* r) {
    // This getter and those below answer text owned by the record, valid until the attribute is
    // replaced or the record is freed. Null stands for a missing record or attribute.
    return r ? r->attributes[SI_SHORT_NAME] : nullptr;
}
const char* SIGetLongName(const StructureIndex_t* r) {
    return r ? r->attributes[SI_LONG_NAME] : nullptr;
}
const char* SIGetDescription(const StructureIndex_t* r) {
    return r ? r->attributes[SI_DESCRIPTION] : nullptr;
}
const char* SIGetHelpTopicName(const StructureIndex_t* r) {
    return r ? r->attributes[SI_HELP_TAG] : nullptr;
}
const char* SIGetElements(const StructureIndex_t* r) {
    return r ? r->attributes[SI_ELEMENTS] : nullptr;
}

int SIIsNestable(const StructureIndex_t* r) {
    const char* e = SIGetElements(r);
    // "@@A:X.@@B:X" is nestable and "@@A:X,@@B:X" is not; a record without elements is not
    // nestable either.
    return e && !std::strchr(e, ',') ? 1 : 0;
}

int SIIsUniversal(const StructureIndex_t* r) {
    const char* u = r ? r->attributes[SI_UNIVERSAL] : nullptr;
    // Only the first character counts, so a value such as "Yes" does not make the index universal.
    return u && u[0] == '1' ? 1 : 0;
}

void SIResetForTests() {
    // Forgets the shared walk, so a pointer to a configuration from an earlier test cannot match a
    // new one.
    gWalkConfig = nullptr;
    gWalkIndex = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, SIResetForTests);
