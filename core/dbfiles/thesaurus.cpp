// The local thesaurus: the components, the registry that shares their
// readers, and IsTerm.
#include "core/dbfiles/thesaurus.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/permuted.h"
#include "core/dbfiles/subhead.h"
#include "core/dbfiles/termdetail.h"
#include "core/dbfiles/termtree.h"
#include "core/dbfiles/thes_internal.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/testreset.h"
#include "core/runtime/vxfile.h"

namespace {

// Builds one thesaurus object for each database over a set of file readers that databases with
// equal id and version share. Creation stores the thesaurus settings in the configuration, then
// takes a set from the registry or makes one; the first activation makes the remaining readers and
// puts them into the object. IsTerm alone goes past the readers and probes the database's own
// dictionary. A set carries two counts: references, the databases holding it, and activations,
// those now active. The registry holds no reference itself, so an entry has to go before its set
// is destroyed.
constexpr u32 kCategory = 1;
constexpr u32 kIdSize = 17;
constexpr u32 kVersionSize = 7;
constexpr u32 kFieldSize = 13;
constexpr u32 kSuffixSize = 10;
constexpr i32 kIsTermOff = -1;
// From this CoreDebug level up, IsTerm answers 0 without touching the dictionary.
constexpr u32 kDebugNoProbe = 9;
constexpr const char* kWithout = kThesWithoutSubheadings;

// The readers of one thesaurus's files, shared by the databases that use it.
struct ThesaurusShared_t {
    mmHandle permuted;
    mmHandle termDetail;
    mmHandle tree;
    mmHandle subheadings;
    u32 made;  // the components were made (once)
    u32 withPermuted;
    u32 activations;  // of all the databases' thesauri together
    // Starts at 1 for the database that makes the set, rises with each registry hit in Create and
    // falls in Release.
    u32 references;
};

// One database's thesaurus.
struct LocalThesaurusData_t {
    // Null once Release has given up the share.
    mmHandle shared;
    DCObject_t* dictionary;
    i32 suffixLength;  // -1: IsTerm is off
    char suffix[kSuffixSize];
    char field[kFieldSize];  // "D20"
    // 1 until IsTerm has probed once; that first probe also tests whether the index has "@"
    // entries.
    u32 firstSearch;
    u32 started;  // the first activation's settings are taken
    ConfigObject_t* config;
    // Read at creation and turned into the suffix at the first activation: 0 gives none, 1 "ALL",
    // 2 "ALL-ALL", and other values switch IsTerm off.
    u32 d08;
};

// Id and version together are the key. The version is cut to 6 characters, so versions that differ
// only after the sixth count as equal.
struct RegistryEntry {
    char id[kIdSize];
    char version[kVersionSize];
    mmHandle shared;
};

std::vector<RegistryEntry>& Registry() {
    static std::vector<RegistryEntry> registry;
    return registry;
}

// Goes through the handle, not privateData, which is null while the object is inactive; creation
// and Destroy need the data then too.
LocalThesaurusData_t* Data(ThesaurusObject_t* th) {
    return static_cast<LocalThesaurusData_t*>(mmLock(th->privateHandle));
}

ThesaurusShared_t* Shared(mmHandle shared) {
    return static_cast<ThesaurusShared_t*>(mmLock(shared));
}

// Warnings do not count. It looks at the last error set, whoever set it, so one pending from
// earlier work also stops MakeComponents from going on.
bool Failed() {
    return LastErrorCode() > ERR_WARNING;
}

// ---- the shared readers ---------------------------------------------------------------

template <typename T>
T* As(mmHandle h) {
    // No mmLock here: the component handles are used directly as pointers to their objects. A null
    // handle gives a null pointer, which callers test before use.
    return static_cast<T*>(h);
}

mmHandle NewShared(ConfigObject_t* config, bool withPermuted) {
    mmHandle h = mmAlloc(sizeof(ThesaurusShared_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    ThesaurusShared_t* s = Shared(h);
    std::memset(s, 0, sizeof *s);
    s->withPermuted = withPermuted ? 1 : 0;
    s->references = 1;
    // Made now and not in MakeComponents, because a second database can find this set in the
    // registry and call LocalSubheadingStoreGroups on the table before anyone has activated it.
    s->subheadings = LocalSubheadingCreate(config);
    return h;
}

void DestroyShared(mmHandle shared) {
    ThesaurusShared_t* s = Shared(shared);
    auto deactivate = [&](auto* object) {
        if (object)
            object->DeActivate(object);
    };
    // However high the count is, ActivateShared activated each component once, so one DeActivate
    // each balances it.
    if (s->activations > 0) {
        deactivate(As<PermutedObject_t>(s->permuted));
        deactivate(As<TermDetailObject_t>(s->termDetail));
        deactivate(As<TreeObject_t>(s->tree));
        deactivate(As<SubheadingObject_t>(s->subheadings));
    }
    CoreHandleDestroy<PermutedObject_t>(s->permuted);
    CoreHandleDestroy<TermDetailObject_t>(s->termDetail);
    CoreHandleDestroy<TreeObject_t>(s->tree);
    CoreHandleDestroy<SubheadingObject_t>(s->subheadings);
    mmFree(shared);
}

// Makes the components (once): term detail, with the subheading table
// attached; the permuted index; the tree. An error stops the making of the
// later ones; the thesaurus then lacks them.
void MakeComponents(ThesaurusShared_t* s, ConfigObject_t* config) {
    if (s->made)
        return;
    // Set before the work, so a failed attempt is not repeated at the next activation.
    s->made = 1;
    s->termDetail = LocalTermDetailCreate(config);
    if (!Failed() && s->termDetail && s->subheadings) {
        auto* td = As<TermDetailObject_t>(s->termDetail);
        // This pair only brackets the attaching of the table and leaves the count as it was;
        // ActivateShared does the lasting activation afterwards.
        td->Activate(td);
        LocalTermDetailSetSubheadObject(td, As<SubheadingObject_t>(s->subheadings));
        td->DeActivate(td);
    }
    if (s->withPermuted && !Failed())
        s->permuted = LocalPermutedCreate(config);
    if (!Failed())
        s->tree = LocalTreeCreate(config);
}

void ActivateShared(ThesaurusShared_t* s, ConfigObject_t* config) {
    // The configuration of whichever database activates first names the files for all that share
    // the set; later callers' configurations are not used here.
    MakeComponents(s, config);
    // Only the step from 0 to 1 reaches the components: with two databases active the count is 2,
    // yet each component was activated once. The subheading table comes before the term detail it
    // is attached to.
    if (s->activations++ != 0)
        return;
    if (auto* c = As<SubheadingObject_t>(s->subheadings))
        c->Activate(c);
    if (auto* c = As<TermDetailObject_t>(s->termDetail))
        c->Activate(c);
    if (auto* c = As<PermutedObject_t>(s->permuted))
        c->Activate(c);
    if (auto* c = As<TreeObject_t>(s->tree))
        c->Activate(c);
}

void DeActivateShared(ThesaurusShared_t* s) {
    // The zero test keeps the unsigned count from wrapping. At the last deactivation the
    // components go in the reverse of their activation order.
    if (s->activations == 0 || --s->activations != 0)
        return;
    if (auto* c = As<TreeObject_t>(s->tree))
        c->DeActivate(c);
    if (auto* c = As<PermutedObject_t>(s->permuted))
        c->DeActivate(c);
    if (auto* c = As<TermDetailObject_t>(s->termDetail))
        c->DeActivate(c);
    if (auto* c = As<SubheadingObject_t>(s->subheadings))
        c->DeActivate(c);
}

// Drops the database's share of the readers; the last share destroys them
// and frees their registry entry.
void Release(LocalThesaurusData_t* p) {
    if (!p->shared)
        return;
    mmHandle shared = p->shared;
    // Cleared first, so LocalTHCanDestroy followed by Destroy drops one reference, not two. With
    // two databases on a set, the first release takes references from 2 to 1 and leaves it alone;
    // the second reaches 0 and destroys it.
    p->shared = nullptr;
    ThesaurusShared_t* s = Shared(shared);
    if (--s->references != 0)
        return;
    // The entry goes before the set does, or a later Create could pick up a freed handle. A set
    // that was never registered matches nothing here.
    auto& registry = Registry();
    for (size_t i = 0; i < registry.size(); ++i) {
        if (registry[i].shared == shared) {
            registry.erase(registry.begin() + static_cast<long>(i));
            break;
        }
    }
    // Erasing keeps the vector's storage; swapping with an empty one gives it back.
    if (registry.empty())
        std::vector<RegistryEntry>().swap(registry);
    DestroyShared(shared);
}

// ---- operations --------------------------------------------------------------------------

void Activate(ThesaurusObject_t* th) {
    if (!CoreFirstActivation(&th->activations))
        return;
    LocalThesaurusData_t* p = Data(th);
    th->privateData = p;
    // Runs once in the object's life. IsTerm may later set suffixLength to off, and taking the
    // settings again would undo that.
    if (!p->started) {
        p->started = 1;
        p->firstSearch = 1;
        switch (p->d08) {
            case 0:
                p->suffixLength = 0;
                break;
            case 1:
                ThesCopy(p->suffix, sizeof p->suffix, "ALL");
                p->suffixLength = 3;
                break;
            case 2:
                ThesCopy(p->suffix, sizeof p->suffix, "ALL-ALL");
                p->suffixLength = 7;
                break;
            default:
                p->suffixLength = kIsTermOff;
        }
    }
    // After LocalTHCanDestroy the share is gone; the object can still be activated, but its
    // component pointers stay null.
    if (!p->shared)
        return;
    ThesaurusShared_t* s = Shared(p->shared);
    ActivateShared(s, p->config);
    th->permuted = As<PermutedObject_t>(s->permuted);
    th->termDetail = As<TermDetailObject_t>(s->termDetail);
    th->tree = As<TreeObject_t>(s->tree);
    th->subheadings = As<SubheadingObject_t>(s->subheadings);
}

void DeActivate(ThesaurusObject_t* th) {
    if (th->activations == 0 || !CoreLastDeactivation(&th->activations))
        return;
    LocalThesaurusData_t* p = Data(th);
    if (p->shared)
        DeActivateShared(Shared(p->shared));
    th->permuted = nullptr;
    th->termDetail = nullptr;
    th->tree = nullptr;
    th->subheadings = nullptr;
    th->privateData = nullptr;
}

void Destroy(ThesaurusObject_t* th) {
    if (!th->privateHandle)
        return;
    // Must come before Release: DeActivate lowers the set's activation count through p->shared,
    // which Release clears.
    while (th->activations > 0)
        DeActivate(th);
    Release(Data(th));
    mmFree(th->privateHandle);
    th->privateHandle = nullptr;
}

// The first word the dictionary gives for the pattern in the thesaurus
// field; its status.
u32 Probe(LocalThesaurusData_t* p, const char* pattern, DictWord_t* word) {
    // This replaces the pattern the dictionary had, so a caller reading words from the same
    // dictionary has to set its own again after IsTerm.
    DCObject_t* dc = p->dictionary;
    dc->SetPattern(dc, pattern, p->field);
    return dc->GetWord(dc, word);
}

// The key IsTerm probes: "@", the text's index form, then the suffix for
// all subheadings, or the subheading the search asks for.
void IsTermKey(ThesaurusObject_t* th, LocalThesaurusData_t* p, const char* text, char* key) {
    char form[TH_KEY_SIZE + 2];
    char copy[TH_KEY_SIZE];
    // Cmp3To2Normalize is given no output size, so the text is cut to the key size beforehand.
    ThesCopy(copy, sizeof copy, text);
    Cmp3To2Normalize(form, copy);
    std::string k = std::string("@") + form;
    // With suffix "ALL" and index form "AB", an empty subheading text or "ALL" gives "@AB-ALL",
    // and "X" gives "@AB-X". With no suffix the key is just "@AB", whatever the subheading text
    // says.
    if (p->suffixLength > 0) {
        if (k.back() != '-')
            k += '-';
        const char* sub = th->subheadingText;
        if (sub[0] && std::strcmp(sub, p->suffix) != 0) {
            if (std::strcmp(sub, kWithout) == 0) {
                // The closing "-" is dropped only when the key has an earlier one: "@A-B-" becomes
                // "@A-B", while "@AB-" stays as it is.
                const size_t last = k.size() - 1;
                if (k.find('-') < last)
                    k.erase(last);
            } else {
                k += sub;
            }
        } else {
            k += p->suffix;
        }
    }
    ThesCopy(key, TH_KEY_SIZE, k.c_str());
}

int IsTerm(ThesaurusObject_t* th, const char* text) {
    LocalThesaurusData_t* p = Data(th);
    // A null dictionary is allowed at creation and simply means that no text is a term.
    if (!text || !text[0] || p->suffixLength == kIsTermOff || !p->dictionary ||
        CoreDebug >= kDebugNoProbe)
        return 0;
    DCObject_t* dc = p->dictionary;
    dc->Activate(dc);
    char key[TH_KEY_SIZE];
    IsTermKey(th, p, text, key);
    char pattern[TH_KEY_SIZE + 2];
    // The "*" makes this a search by prefix. The key has at most TH_KEY_SIZE - 1 characters, so
    // with "*" and the NUL it always fits.
    std::snprintf(pattern, sizeof pattern, "%s*", key);
    DictWord_t word{};
    int answer = 0;
    if (Probe(p, pattern, &word) == DC_STATUS_OK) {
        answer = 1;
        // Any word that starts with the key answers 1, but only an equal one is recorded as the
        // match. For "@AB-ALL", finding "@AB-ALL-ALL" answers 1 and leaves matched alone. Nothing
        // here resets matched; the thesaurus dictionary does so when it delivers the entry.
        if (std::strcmp(word.term, key) == 0) {
            th->matched = 1;
            ThesCopy(th->matchedKey, sizeof th->matchedKey, key);
        }
    }
    if (p->firstSearch) {
        p->firstSearch = 0;
        // No "@" entry at all in the index: IsTerm never finds anything.
        if (!answer && (Probe(p, "@*", &word) != DC_STATUS_OK || word.term[0] != '@'))
            p->suffixLength = kIsTermOff;
    }
    dc->DeActivate(dc);
    return answer;
}

// The parts are made at creation; the match is set by IsTerm.
constexpr ThesaurusObject_t kTemplate = {
    Activate, DeActivate, Destroy, IsTerm,  nullptr, nullptr, nullptr,
    nullptr,  0,          nullptr, nullptr, 0,       {},      {},
};

// ---- creation -------------------------------------------------------------------------------

// Reads the version file: the version into "D19", the field word into
// "D20" when that is empty.
void ReadVersion(ConfigObject_t* config, const char* path) {
    u32 size = 0;
    mmHandle image = VXLoadFile(path, kCategory, 1, &size);
    if (!image)
        return;
    const char* text = static_cast<const char*>(mmLock(image));
    // Takes up to 4 bytes from a fixed offset, ending at a blank, NUL, line end or the end of the
    // file. "AB   MJ" gives "AB" at 0 and "MJ" at 5.
    auto word = [&](u32 at, char* out) {
        u32 n = 0;
        while (n < 4 && at + n < size && text[at + n] != ' ' && text[at + n] != '\0' &&
               text[at + n] != '\r' && text[at + n] != '\n')
            ++n;
        // For a file that ends before the offset, the pointer stays at the start of the image and
        // the length is 0, giving an empty word.
        ThesCopyN(out, 5, text + (at < size ? at : 0), at < size ? n : 0);
    };
    char version[5], field[5];
    word(0, version);
    word(5, field);
    mmFree(image);
    ConfigStoreItem(config, CFG_D19_THESAURUS_VERSION, version,
                    static_cast<u32>(std::strlen(version) + 1));
    if (!ConfigGetStringValue(config, CFG_D20_THESAURUS_FIELDS, nullptr) && field[0])
        ConfigStoreItem(config, CFG_D20_THESAURUS_FIELDS, field,
                        static_cast<u32>(std::strlen(field) + 1));
}

mmHandle NewHandle(ConfigObject_t* config, DCObject_t* dictionary, mmHandle shared) {
    ThesaurusObject_t* th = nullptr;
    mmHandle handle = CoreHandleCreate(&th, kTemplate, kCategory);
    th->privateHandle =
        mmAlloc(sizeof(LocalThesaurusData_t), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LocalThesaurusData_t* p = Data(th);
    std::memset(p, 0, sizeof *p);
    // Takes over the reference the caller already holds, so the count is not raised here.
    p->shared = shared;
    p->dictionary = dictionary;
    p->config = config;
    p->d08 = static_cast<u32>(ConfigGetNumericValue(config, CFG_D08_SUBHEADING_GROUPS, 0));
    // ReadVersion may have just filled "D20", so this has to run after it.
    ConfigGetItemText(config, CFG_D20_THESAURUS_FIELDS, p->field, sizeof p->field);
    return handle;
}

mmHandle Create(ConfigObject_t* config, DCObject_t* dictionary, bool withPermuted, bool mayShare) {
    ConfigActivate(config);
    char id[kIdSize] = "", version[kIdSize] = "";
    ConfigGetItemText(config, CFG_D18_THESAURUS_ID, id, sizeof id);
    const bool hasThesaurus = ThesSetting(config, CFG_07_THESAURUS_VERSION) != nullptr;
    if (hasThesaurus) {
        // Comes before "D19" is read below, since it replaces that item and the registry is
        // searched by the new value.
        ReadVersion(config, ThesSetting(config, CFG_07_THESAURUS_VERSION));
        ConfigStoreNumericValue(config, CFG_BANG01_THESAURUS, 1);
        if (!id[0]) {
            ConfigGetItemText(config, CFG_L07_FAMILY, id, sizeof id);
            ConfigStoreItem(config, CFG_D18_THESAURUS_ID, id,
                            static_cast<u32>(std::strlen(id) + 1));
        }
    }
    ConfigGetItemText(config, CFG_D19_THESAURUS_VERSION, version, sizeof version);
    // Depends on the id alone: a configuration that already has "D18" gets both flags even without
    // a version file.
    if (id[0]) {
        ConfigStoreNumericValue(config, CFG_D34_THESAURUS_KNOWN, 1);
        ConfigStoreNumericValue(config, CFG_D35_THESAURUS_SHARED, 1);
    }
    // The registry keeps as much of the version as its entries hold.
    char kept[kVersionSize];
    // Cut before the search, because a longer version would never equal its stored form: "ABCDEFG"
    // is kept as "ABCDEF".
    ThesCopy(kept, sizeof kept, version);
    mmHandle shared = nullptr;
    if (hasThesaurus && mayShare) {
        for (RegistryEntry& e : Registry()) {
            if (std::strcmp(e.id, id) == 0 && std::strcmp(e.version, kept) == 0) {
                shared = e.shared;
                ++Shared(shared)->references;
                // The set was made with another database's configuration, so this one is handed to
                // the subheading table separately; a new set receives it in NewShared.
                LocalSubheadingStoreGroups(As<SubheadingObject_t>(Shared(shared)->subheadings),
                                           config);
                break;
            }
        }
    }
    if (!shared) {
        shared = NewShared(config, withPermuted);
        if (hasThesaurus && mayShare) {
            RegistryEntry e{};
            ThesCopy(e.id, sizeof e.id, id);
            ThesCopy(e.version, sizeof e.version, kept);
            e.shared = shared;
            Registry().push_back(e);
        }
    }
    // These two flags follow from the settings being present; the files themselves are first
    // opened later, if at all.
    if (ThesSetting(config, CFG_34_THESAURUS_TEXT))
        ConfigStoreNumericValue(config, CFG_BANG04_TERM_DETAIL, 1);
    if (ThesSetting(config, CFG_38_TREE_NUMBERS))
        ConfigStoreNumericValue(config, CFG_BANG03_TREES, 1);
    mmHandle handle = NewHandle(config, dictionary, shared);
    ConfigDeActivate(config);
    return handle;
}

}  // namespace

mmHandle LocalThesaurusCreate(ConfigObject_t* config, DCObject_t* dictionary) {
    return Create(config, dictionary, true, true);
}

mmHandle LocalSEThesaurusCreate(ConfigObject_t* config, DCObject_t* dictionary) {
    return Create(config, dictionary, false, false);
}

int LocalTHCanDestroy(ThesaurusObject_t* th) {
    if (th && th->privateHandle) {
        // Same order as in Destroy, but the private data stays, so the owner still has to call
        // Destroy to free it.
        while (th->activations > 0)
            DeActivate(th);
        Release(Data(th));
    }
    return 1;
}

u32 ThesaurusRegistryCountForTests() {
    return static_cast<u32>(Registry().size());
}

void ThesaurusResetForTests() {
    // Drops only the list. Sets still in use keep their references, and their last Release finds
    // no entry and destroys them as usual.
    std::vector<RegistryEntry>().swap(Registry());
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, ThesaurusResetForTests);
