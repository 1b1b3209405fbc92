// Translation environment: tables, selection and translation.
#include "core/runtime/ctenv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/dbformat.h"
#include "core/runtime/error.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/testreset.h"
#include "core/runtime/trie.h"
#include "core/runtime/worddefrec.h"

namespace {

// Loads translation tries from rule texts in the configuration and runs text through them as a
// script of letters asks; the same tries also yield the 256-byte class tables used to class words
// and cut phrases. CTECreate builds an environment with its numbered slots, CTESelect makes it
// current and sets its language list and type table, and CTETranslate then reads both. Slots below
// n01 are filled at first use by CTEGetTable, while the named ones from n01 on are loaded at
// creation. The current environment, the static output buffer and the entry capacity are state
// shared between calls.
constexpr u32 kNamedTables = 6;
// Keeps n01 plus the named slots within a u16: 65529 + 6 = 65535.
constexpr u32 kMaxTables = 0xFFFF - kNamedTables;
constexpr u32 kLanguageRoom = 64;  // entries of a language list
constexpr u32 kNameMax = 28;       // field and type names of a selection
// Without a buffer of the caller's own, a translation is cut to 127 bytes and a NUL.
constexpr u32 kStaticOut = 128;
constexpr u32 kSpecialMax = 15;
const char kSpecialDefault[] = "?-$*@[]";

// Borrowed: CTESelect counts no reference for it. CTEDestroy clears it when it frees that
// environment.
CTEnvironment* gCurrent = nullptr;
// Overwritten by the next CTETranslate call that brings no buffer, so a returned pointer into it
// holds its text only until then.
char gStaticOut[kStaticOut];

// ---- configuration helpers ----------------------------------------------------------

// The text of an item (cut at its first NUL and at its length); false when
// the item is absent or empty.
bool ItemText(ConfigObject_t* config, const std::string& tag, std::string* out) {
    u32 length = ConfigGetItemLength(config, tag.c_str());
    const char* v = ConfigGetItem(config, tag.c_str(), nullptr, 0);
    if (length == CONFIG_NO_ITEM || !v)
        return false;
    // The value need not end in a NUL: "AB", NUL, "CD" gives "AB", and a value with no NUL is
    // taken at its full length.
    const void* nul = std::memchr(v, 0, length);
    out->assign(v, nul ? static_cast<const char*>(nul) - v : length);
    return true;
}

// Asks only for presence, which lets WordClassTable tell an absent item from one that is there
// with the wrong length.
bool HasItem(ConfigObject_t* config, const std::string& tag) {
    return ConfigGetItemLength(config, tag.c_str()) != CONFIG_NO_ITEM;
}

// The elements of a comma list item, blanks around them dropped.
std::vector<std::string> CommaList(ConfigObject_t* config, const std::string& tag) {
    std::vector<std::string> out;
    std::string text;
    if (!ItemText(config, tag, &text))
        return out;
    size_t start = 0;
    // "<=" gives the text after the last comma its own pass; comma then equals the size and start
    // moves past it, which ends the loop. " A, ,B" gives "A" and "B", since an element of blanks
    // alone is dropped.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string e = text.substr(start, comma - start);
        size_t b = e.find_first_not_of(" \t");
        if (b != std::string::npos)
            out.push_back(e.substr(b, e.find_last_not_of(" \t") - b + 1));
        start = comma + 1;
    }
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(CharToUpper(c));
    return s;
}

// ---- tables ---------------------------------------------------------------------------

void LoadSlot(CTEnvironment* env, u32 number, const std::string& tag) {
    std::string rules;
    if (!ItemText(env->config, tag, &rules))
        return;
    // When no trie comes of the rules the slot stays null, so CTEGetTable reads the item again at
    // the next request for a number below n01.
    Trie* t = TrieCreate(rules.c_str());
    if (!t)
        return;
    // Overwrites the slot without destroying what it held, so call this only for an empty slot.
    // The environment owns the trie from here on.
    env->slots[number] = CTESlot{t, TrieSize(t)};
}

// Fills up to four of the slots kept above the configured tables; with n01 = 10 these are 10 to
// 13. They must be loaded now, because CTEGetTable loads on demand only below n01. With mode 0
// just the two marked "always" are loaded, here 11 and 13.
void LoadNamedTables(CTEnvironment* env) {
    i32 mode = ConfigGetNumericValue(env->config, CFG_56_CODED_KEYS, 1);
    bool full = mode != 0;  // 1, or any value other than 0
    struct Named {
        u32 offset;
        const char* name;
        bool always;
    } named[] = {
        {0, "cteNonAlpha", false},
        {1, "cteNonNum", true},
        {2, "cteLangTrans", false},
        {3, "cteIndex", true},
    };
    for (const Named& n : named)
        if (n.always || full)
            LoadSlot(env, env->n01 + n.offset, std::string(CFG_DEFAULTS_PREFIX) + n.name);
}

// The handle is used as the address of the block itself, so a cast is all that is needed.
u16* ListOf(mmHandle h) {
    return static_cast<u16*>(h);
}

void StoreFreeTextLanguages(CTEnvironment* env) {
    u16 list[kLanguageRoom];
    u32 count = 0;
    // The list starts with the cteLangTrans slot, which is therefore what the script letter 'l'
    // applies at language index 0. If mode 0 left that slot empty, 'l' applies nothing.
    list[count++] = static_cast<u16>(env->n01 + 2);
    for (const std::string& name : CommaList(env->config, "CTE.FTXT"))
        if (HasItem(env->config, CfgTag(CFG_N03_LANGUAGES, name)))
            count = CTEAddLanguageTables(env->config, list, count, kLanguageRoom, name.c_str());
    env->freeTextLanguages = mmAlloc(kLanguageRoom * sizeof(u16), MM_SINGLE | MM_ZEROFILL, 0, 0);
    std::memcpy(env->freeTextLanguages, list, count * sizeof(u16));
    env->freeTextCount = static_cast<u16>(count);
    // A new environment starts on the free text list, the same state that SelectField restores for
    // an empty field name.
    env->currentLanguages = ListOf(env->freeTextLanguages);
    env->languageCount = env->freeTextCount;
}

void DebugMemory() {
    NativeDebug("\nmemory in use=%ld", static_cast<long>(mmNBytes(MM_NB_USED)));
}

// A table applied: the trie of a script letter at *i, or null (the letter
// names nothing, or no table exists); *i moves past what the letter used.
Trie* TableOf(CTEnvironment* env, const char* script, u32* i) {
    // The letter is consumed even when it names nothing; the loop in CTETranslate has no step of
    // its own and relies on this to end.
    char letter = script[(*i)++];
    switch (letter) {
        case 'f':
            return CTEGetTable(env, env->typeTable);
        case 'l':
            // An empty language list has count 0, so the letter then gives null and no entry is
            // read.
            return env->languageIndex < env->languageCount
                       ? CTEGetTable(env, env->currentLanguages[env->languageIndex])
                       : nullptr;
        case 'i':
            return CTEGetTable(env, env->indexTable);
        case 'n': {
            u32 number = 0;
            bool any = false;
            // Reading stops once the number reaches 65536, which keeps it from overflowing however
            // many digits follow. "n1234567" stops at 123456, which CTEGetTable refuses, and the
            // left-over "7" is then read as a letter that names nothing.
            while (CharIsDigit(script[*i]) && number < 0x10000) {
                number = number * 10 + static_cast<u32>(script[(*i)++] - '0');
                any = true;
            }
            // A bare "n" must not fall back to table 0.
            return any ? CTEGetTable(env, number) : nullptr;
        }
        default:
            return nullptr;
    }
}

void CopyText(char* out, u32 size, const char* text) {
    u32 n = static_cast<u32>(std::strlen(text));
    // size must be at least 1, or size - 1 would wrap round; CTETranslate ensures it by switching
    // to the static buffer for size 0. With size 4, "ABCDE" becomes "ABC".
    if (n > size - 1)
        n = size - 1;
    // memmove, because the text may lie in the output buffer itself when a caller translates in
    // place.
    std::memmove(out, text, n);
    out[n] = 0;
}

// ---- selection ------------------------------------------------------------------------

void SelectField(CTEnvironment* env, const std::string& field) {
    if (field.empty()) {
        env->currentLanguages = ListOf(env->freeTextLanguages);
        env->languageCount = env->freeTextCount;
        env->languageIndex = 0;
        return;
    }
    // Allocated at the first named field and reused for each later one, so a new selection
    // overwrites the former list. CTEDestroy frees it.
    if (!env->fieldLanguages)
        env->fieldLanguages = mmAlloc(kLanguageRoom * sizeof(u16), MM_SINGLE | MM_ZEROFILL, 0, 0);
    u16* list = ListOf(env->fieldLanguages);
    u32 count = 0;
    // A field with a language item of its own gets just the tables that item yields, possibly
    // none; a field without one falls back to the cteLangTrans slot.
    if (HasItem(env->config, CfgTag(CFG_N03_LANGUAGES, field)))
        count = CTEAddLanguageTables(env->config, list, 0, kLanguageRoom, field.c_str());
    else
        list[count++] = static_cast<u16>(env->n01 + 2);
    env->currentLanguages = list;
    env->languageCount = static_cast<u16>(count);
    env->languageIndex = 0;
}

void SelectType(CTEnvironment* env, const std::string& type) {
    // A type with no item of its own gets slot n01, the cteNonAlpha table, which is also the type
    // table a new environment starts with.
    i32 n = ConfigGetNumericValue(env->config, CfgTag(CFG_N07_TYPE_TABLE, type).c_str(), env->n01);
    // The range check comes before the cast, which would otherwise wrap to an unrelated table:
    // 65546 would turn into 10.
    env->typeTable = static_cast<u16>(n >= 0 && n < 0x10000 ? n : CTE_NO_TABLE);
}

// ---- class tables ---------------------------------------------------------------------

// The 256-byte table held by the item, when the item has the class table's
// length (256 bytes and a NUL).
const u8* ClassItem(ConfigObject_t* config, const std::string& tag) {
    // The exact length is what lets callers copy 256 bytes from the result without a check of
    // their own.
    if (ConfigGetItemLength(config, tag.c_str()) != CTE_CLASS_ITEM_LENGTH)
        return nullptr;
    return reinterpret_cast<const u8*>(ConfigGetItem(config, tag.c_str(), nullptr, 0));
}

// A class table from the core's own character classes, stored under the tag.
void StorePlatformTable(ConfigObject_t* config, const std::string& tag, bool letters) {
    u8 table[CTE_CLASS_ITEM_LENGTH] = {};
    // Starts at 1, so a NUL byte belongs to neither class; entry 0 and the closing byte stay 0.
    for (u32 c = 1; c < 256; ++c)
        table[c] = letters ? CharIsAlpha(static_cast<int>(c)) : CharIsDigit(static_cast<int>(c));
    ConfigStoreItem(config, tag.c_str(), table, CTE_CLASS_ITEM_LENGTH);
}

// The class table of the tag: read, else derived, else made from the core's
// character classes. Copied into out.
void WordClassTable(ConfigObject_t* config, const std::string& tag, bool letters, u8 out[256]) {
    const u8* t = ClassItem(config, tag);
    // An item that is present but has another length is not derived anew; it goes on to be
    // replaced by the platform table below. CTEBuildCharTable stores its result under the tag,
    // hence the second read.
    if (!t && !HasItem(config, tag) && CTEBuildCharTable(config, tag.c_str()))
        t = ClassItem(config, tag);
    if (!t) {
        StorePlatformTable(config, tag, letters);
        t = ClassItem(config, tag);
    }
    if (t)
        std::memcpy(out, t, 256);
    else
        std::memset(out, 0, 256);
}

// A mark value (length bytes) as rule text that rewrites each of its marks
// into 0xFF. A lone 0xFF byte of the text is rewritten to 0 first, so that
// it is never taken for a mark.
Trie* MarkTrie(const char* value, u32 length) {
    const char* texts[64];
    u32 lengths[64];
    u32 n = WordBreakMarkTexts(value, length, texts, lengths, 64);
    // The marks "." and "? " give the rules "FF=00,2E=FF,3F20=FF".
    std::string rules = "FF=00";
    bool any = false;
    for (u32 i = 0; i < n; ++i) {
        if (!lengths[i])
            continue;
        rules += ",";
        for (u32 k = 0; k < lengths[i]; ++k) {
            char hex[3];
            // The cast keeps a byte above 7F at two digits; a negative char would be widened to
            // eight and cut to "FF" in this buffer.
            std::snprintf(hex, sizeof hex, "%02X", static_cast<u8>(texts[i][k]));
            rules += hex;
        }
        rules += "=FF";
        any = true;
    }
    // With no mark of any length there is no trie at all, rather than one that holds only the
    // FF=00 rule.
    return any ? TrieCreate(rules.c_str()) : nullptr;
}

void ReplaceTrie(Trie** slot, const char* value, u32 length) {
    // The slot must hold null or a live trie on entry; CTEWordDefinitionCreate sees to that by
    // zeroing the definition first.
    TrieDestroy(*slot);
    *slot = MarkTrie(value, length);
}

// Copies the word entry's text into a record: at most 96 characters that
// are not backslashes, never more than 99 in all.
void CutWord(char out[CTE_WORD_TEXT], const char* start, u32 length) {
    u32 written = 0, counted = 0;
    for (u32 i = 0; i < length && written < CTE_WORD_TEXT - 1; ++i) {
        if (start[i] != '\\') {
            // Tested only at a character that is not a backslash, so backslashes right after the
            // 96th are still copied, while the 97th other character ends the text.
            if (counted == 96)
                break;
            ++counted;
        }
        out[written++] = start[i];
    }
    out[written] = 0;
}

constexpr u32 kStartCapacity = 128;
constexpr u32 kCapacityLimit = 2048;
// Entry room for the next phrase. CTEDecomposeToArray raises it to what a longer phrase needed, so
// that similar phrases fit at the first try, and drops it to the start value once it passes the
// limit.
u32 gCapacity = kStartCapacity;

}  // namespace

// ---- the environment ------------------------------------------------------------------------

CTEnvironment* CTECreate(ConfigObject_t* config) {
    // Null comes back both for a null config and for a table count below 1. The configuration is
    // only borrowed and must outlive the environment, which reads tables from it later.
    if (!config)
        return nullptr;
    if (CoreDebug) {
        DebugMemory();
        NativeDebug("\nCreate a translation environment");
    }
    ConfigActivate(config);
    i32 n01 = ConfigGetNumericValue(config, CFG_N01_TABLE_COUNT, 0);
    CTEnvironment* env = nullptr;
    if (n01 >= 1) {
        // A count of 70000 is cut to 65529.
        u32 tables = static_cast<u32>(n01) < kMaxTables ? static_cast<u32>(n01) : kMaxTables;
        env = static_cast<CTEnvironment*>(
            mmAlloc(sizeof(CTEnvironment), MM_SINGLE | MM_ZEROFILL, 0, 0));
        env->refCount = 1;
        env->config = config;
        env->n01 = static_cast<u16>(tables);
        env->slotCount = static_cast<u16>(tables + kNamedTables);
        std::memcpy(env->special, kSpecialDefault, sizeof kSpecialDefault);
        // Zero filling matters: a null trie is how CTEGetTable knows that a slot has not been
        // loaded.
        env->slotsHandle = mmAlloc(env->slotCount * static_cast<u32>(sizeof(CTESlot)),
                                   MM_SINGLE | MM_ZEROFILL, 5, 0);
        env->slots = static_cast<CTESlot*>(env->slotsHandle);
        // Must follow the setting of config, n01 and slots, all of which LoadSlot or its caller
        // uses.
        LoadNamedTables(env);
        // By default the index table is the cteIndex slot, at n01 + 3.
        i32 index =
            ConfigGetNumericValue(config, CFG_N06_INDEX_TABLE, static_cast<i32>(tables + 3));
        env->indexTable = static_cast<u16>(index >= 0 && index < 0x10000 ? index : CTE_NO_TABLE);
        env->typeTable = env->n01;
        StoreFreeTextLanguages(env);
    }
    ConfigDeActivate(config);
    if (CoreDebug) {
        NativeDebug("...environment created %s", env ? "" : "(default)");
        DebugMemory();
    }
    return env;
}

// Appends the table numbers of the field's languages in list order, skips those already present,
// and returns the new count. If list holds 12 and the languages name 4, 12 and 4, it ends as 12, 4
// with count 2. A full list ends the work quietly; a null name counts as an empty field.
u32 CTEAddLanguageTables(ConfigObject_t* config, u16* list, u32 count, u32 capacity,
                         const char* name) {
    std::string field = name ? name : "";
    for (const std::string& language : CommaList(config, CfgTag(CFG_N03_LANGUAGES, field))) {
        if (count >= capacity)
            break;
        i32 n =
            ConfigGetNumericValue(config, CfgTag(CFG_N08_LANGUAGE_TABLE, field, language).c_str(),
                                  static_cast<i32>(CTE_NO_TABLE));
        // A language without a usable table number is passed over, and the rest of the list still
        // counts.
        if (n < 0 || n >= 0x10000 || static_cast<u32>(n) == CTE_NO_TABLE)
            continue;
        bool present = false;
        for (u32 i = 0; i < count; ++i)
            present |= list[i] == n;
        if (!present)
            list[count++] = static_cast<u16>(n);
    }
    return count;
}

// Makes env current, or keeps the present one when env is null, then applies the items in order,
// so a later item of the same key wins. "f=title, t = num" selects field TITLE and type NUM. A
// null selection only switches the environment.
void CTESelect(CTEnvironment* env, const char* selection) {
    if (env)
        gCurrent = env;
    if (!gCurrent || !selection)
        return;
    env = gCurrent;
    ConfigActivate(env->config);
    bool sawField = false, sawType = false;
    std::string text = selection;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        std::string item = text.substr(start, comma - start);
        start = comma + 1;
        size_t b = item.find_first_not_of(" \t");
        // The key is a single character: the next non-blank after it must be "=", so "field=X" is
        // skipped as a whole.
        size_t eq = b == std::string::npos ? b : item.find_first_not_of(" \t", b + 1);
        if (eq == std::string::npos || item[eq] != '=')
            continue;
        char key = static_cast<char>(CharToLower(item[b]));
        std::string name = item.substr(eq + 1);
        size_t nb = name.find_first_not_of(" \t");
        name =
            nb == std::string::npos ? "" : name.substr(nb, name.find_last_not_of(" \t") - nb + 1);
        // Cut after the blanks are trimmed, so leading blanks do not use up the 28 characters.
        name = Upper(name.substr(0, kNameMax));
        if (key == 'f') {
            SelectField(env, name);
            sawField = true;
        } else if (key == 't') {
            SelectType(env, name);
            sawType = true;
        }
    }
    // A field chosen without a type resets the type to ALPHA, so the type of an earlier selection
    // does not carry over. A type alone leaves the languages as they were.
    if (sawField && !sawType)
        SelectType(env, "ALPHA");
    ConfigDeActivate(env->config);
}

char* CTETranslate(char* out, u32 size, const char* text, const char* script) {
    if (!out || size == 0) {
        out = gStaticOut;
        size = kStaticOut;
    }
    if (!text)
        text = "";
    CTEnvironment* env = gCurrent;
    if (!env || !script) {
        CopyText(out, size, text);
        return out;
    }
    ConfigActivate(env->config);
    // Works on a copy, so text may be the same buffer as out, and no pass reads the buffer it
    // writes.
    std::string current = text;
    std::vector<char> work(size + 1);
    bool applied = false;
    // TableOf moves i past each letter and its digits. The tables apply in script order, each to
    // the result of the one before.
    for (u32 i = 0; script[i];) {
        Trie* trie = TableOf(env, script, &i);
        if (!trie)
            continue;
        // The caller's size limits each pass, not just the final copy, so what one pass cuts off
        // never reaches the next table.
        TrieTranslate(trie, work.data(), current.c_str(), size);
        current = work.data();
        applied = true;
    }
    ConfigDeActivate(env->config);
    CopyText(out, size, applied ? current.c_str() : text);
    return out;
}

// With n01 = 10 there are 16 slots: 3 is loaded at its first request, 11 is returned as creation
// left it, and 16 gives null.
Trie* CTEGetTable(CTEnvironment* env, u32 number) {
    if (!env || number >= env->slotCount)
        return nullptr;
    CTESlot& slot = env->slots[number];
    if (!slot.trie && number < env->n01) {
        // CTETranslate calls in here while it already holds the configuration active, so these
        // activations nest and each needs its own deactivation.
        ConfigActivate(env->config);
        LoadSlot(env, number, CfgTag(CFG_N02_TABLE, number));
        ConfigDeActivate(env->config);
    }
    return slot.trie;
}

void CTESetSpecialChars(const char* text) {
    if (!gCurrent || !text)
        return;
    // Cleared first so that a shorter text leaves nothing of the old one behind; strncpy adds no
    // NUL when the text fills its limit.
    std::memset(gCurrent->special, 0, sizeof gCurrent->special);
    std::strncpy(gCurrent->special, text, kSpecialMax);
}

void CTEDestroy(CTEnvironment* env) {
    if (!env)
        return;
    // Only the last reference frees anything; earlier calls just count down.
    if (env->refCount > 1) {
        --env->refCount;
        return;
    }
    // The tries go before the block that holds the slots, since their pointers are read from it.
    for (u32 i = 0; i < env->slotCount; ++i)
        TrieDestroy(env->slots[i].trie);
    mmFree(env->slotsHandle);
    // currentLanguages points at one of these two lists and owns nothing, so it is not freed
    // itself.
    mmFree(env->freeTextLanguages);
    mmFree(env->fieldLanguages);
    if (gCurrent == env)
        gCurrent = nullptr;
    mmFree(env);
}

// Takes the environment as an integer, the form in which CTEBuildCharTable gets it from the handle
// register.
void CTEHandleRelease(uptr env) {
    CTEDestroy(reinterpret_cast<CTEnvironment*>(env));
}

CTEnvironment* CTECurrent() {
    return gCurrent;
}

// ---- character classes ----------------------------------------------------------------------

int CTEBuildCharTable(ConfigObject_t* config, const char* classItem) {
    if (!config || !classItem)
        return 0;
    // The environment is the one registered for this configuration, not the current one, so class
    // tables do not depend on CTESelect.
    auto* env = reinterpret_cast<CTEnvironment*>(HandleRegGet(config, CFG_TRANSLATION_ENV));
    if (!env)
        return 0;
    ConfigActivate(config);
    i32 number = ConfigGetNumericValue(config, (std::string(classItem) + ".T").c_str(), -1);
    Trie* trie =
        number > static_cast<i32>(env->n01) ? CTEGetTable(env, static_cast<u32>(number)) : nullptr;
    if (trie) {
        u8 table[CTE_CLASS_ITEM_LENGTH] = {};
        // A byte is in the class when the trie leaves something of it. With a table that drops all
        // but digits, "7" stays and gives 1, while "x" becomes empty and gives 0. Byte 0 is left
        // out because it would be an empty input.
        for (u32 c = 1; c < 256; ++c) {
            char in[2] = {static_cast<char>(c), 0};
            char out[2];
            TrieTranslate(trie, out, in, sizeof out);
            table[c] = out[0] != 0;
        }
        ConfigStoreItem(config, classItem, table, CTE_CLASS_ITEM_LENGTH);
    }
    ConfigDeActivate(config);
    return trie ? 1 : 0;
}

u32 CTEWordClass(ConfigObject_t* config, const char* word, u32 length, const char* field,
                 const char* ignored) {
    if (!config)
        return WB_NEITHER;
    ConfigActivate(config);
    std::vector<std::string> sets;
    // The field's own character sets come first, then the general list, then pc-437; of a list
    // only the first entry is used.
    if (field)
        sets = CommaList(config, CfgTag(CFG_C00_CHARSETS, field));
    if (sets.empty())
        sets = CommaList(config, CFG_C00_ALL);
    std::string charset = sets.empty() ? "pc-437" : sets[0];
    std::string prefix = DBIsPreI4Format(config) ? CFG_DEFAULTS_PREFIX : "";
    // Local copies, so the word can be classed after the configuration is deactivated.
    u8 letters[256], digits[256];
    WordClassTable(config, prefix + CfgTag(CFG_C01_LETTERS, charset), true, letters);
    WordClassTable(config, prefix + CfgTag(CFG_C02_DIGITS, charset), false, digits);
    ConfigDeActivate(config);

    u32 cls = WB_NEITHER;
    for (u32 i = 0; word && i < length; ++i) {
        u8 c = static_cast<u8>(word[i]);
        // The test of c is needed because strchr finds the closing NUL when asked for 0, which
        // would make each NUL byte count as ignored.
        if (ignored && c && std::strchr(ignored, c))
            continue;
        // "A1" goes from letters to both, and both is final. A byte in neither table changes
        // nothing, and one in both tables counts as a letter.
        if (letters[c])
            cls = cls == WB_NEITHER ? WB_LETTERS : cls == WB_DIGITS ? WB_BOTH : cls;
        else if (digits[c])
            cls = cls == WB_NEITHER ? WB_DIGITS : cls == WB_LETTERS ? WB_BOTH : cls;
    }
    return cls;
}

u32 CTEUnescapeText(Array_t* destination, Array_t* source, u32 count) {
    if (!destination || !source)
        return 0;
    // The source is read whole and released before the destination is activated, so the two are
    // never held at once.
    ArrayActivate(source);
    std::vector<u8> in(count);
    u32 got = count ? ArrayMemcpyFrom(in.data(), source, 0, count) : 0;
    ArrayDeActivate(source);
    std::vector<u8> out;
    for (u32 i = 0; i < got; ++i) {
        // Only ESC ESC and ESC "8" are pairs: 41 1B 38 1B 1B becomes 41 00 1B. An ESC before
        // another byte, or at the very end, is kept as it is.
        if (in[i] == 0x1B && i + 1 < got && (in[i + 1] == 0x1B || in[i + 1] == '8')) {
            out.push_back(in[i + 1] == '8' ? 0 : 0x1B);
            ++i;
        } else {
            out.push_back(in[i]);
        }
    }
    ArrayActivate(destination);
    u32 written = out.empty() ? 0 : ArrayMemcpyTo(destination, 0, out.data(), out.size());
    ArrayDeActivate(destination);
    return written;
}

// ---- phrase decomposition --------------------------------------------------------------------

int CTEWordDefinitionCreate(ConfigObject_t* config, void*, const WordDefHeader_t* header,
                            u32 charsetIndex, u32 languageIndex, WordDefinition* def) {
    if (!def)
        return 0;
    // Zeroed before the other checks, so CTEWordDefinitionDestroy can take the definition even
    // after a failure. Whatever it held is forgotten, not freed: destroy a definition before
    // creating it again.
    std::memset(def, 0, sizeof *def);
    if (!config || !header || charsetIndex >= header->charsetCount || !header->charsets)
        return 0;
    const WordDefCharset_t& cs = header->charsets[charsetIndex];
    if (languageIndex >= cs.languageCount || !cs.languages)
        return 0;
    const WordDefLanguage_t& lang = cs.languages[languageIndex];

    ConfigActivate(config);
    std::string all;
    bool pcDefault = ItemText(config, CFG_C00_ALL, &all) && all.compare(0, 2, "PC") == 0;
    std::string prefix = DBIsPreI4Format(config) && pcDefault ? CFG_DEFAULTS_PREFIX : "";
    // The name may fill its whole field with no NUL, so its length is bounded by the field.
    const void* nul = std::memchr(cs.name, 0, sizeof cs.name);
    std::string charset(cs.name, nul ? static_cast<const char*>(nul) - cs.name : sizeof cs.name);
    const std::pair<const char*, u8**> tables[] = {{CFG_C01_LETTERS, &def->letters},
                                                   {CFG_C02_DIGITS, &def->digits},
                                                   {CFG_C03_SEPARATORS_A, &def->separatorsA},
                                                   {CFG_C04_SEPARATORS_B, &def->separatorsB},
                                                   {CFG_C05_INVALID, &def->invalid}};
    for (const auto& [cls, table] : tables) {
        std::string tag = prefix + CfgTag(cls, charset);
        if (!HasItem(config, tag) && !CTEBuildCharTable(config, tag.c_str())) {
            // The fallback stays in force for the classes that follow: if separators A is the
            // first one missing, then A, B and invalid come from PC-437, while letters and digits
            // keep the tables of the named set.
            prefix = CFG_DEFAULTS_PREFIX;
            charset = "PC-437";
            tag = prefix + CfgTag(cls, charset);
        }
        // Copied to memory of its own, so the table outlasts the configuration item. A class still
        // without a table of the right length leaves its pointer null.
        if (const u8* t = ClassItem(config, tag)) {
            *table = static_cast<u8*>(std::malloc(256));
            if (*table)
                std::memcpy(*table, t, 256);
        }
    }
    ConfigDeActivate(config);

    u32 ends = lang.endMarkCount < WB_MAX_MARKS ? lang.endMarkCount : WB_MAX_MARKS;
    u32 breaks = lang.breakMarkCount < WB_MAX_MARKS ? lang.breakMarkCount : WB_MAX_MARKS;
    // Each value keeps the length its record holds for it, so that the
    // breaker never reads past it whatever its count text claims.
    for (u32 i = 0; i < ends; ++i) {
        // The marks are borrowed from the header's record, which must therefore outlive the
        // definition.
        def->endValues[i] = lang.endMarks[i];
        def->endValueLengths[i] = lang.endMarks[i] ? lang.endMarkLengths[i] : 0;
    }
    for (u32 i = 0; i < breaks; ++i) {
        def->breakValues[i] = lang.breakMarks[i];
        def->breakValueLengths[i] = lang.breakMarks[i] ? lang.breakMarkLengths[i] : 0;
    }
    def->sentenceEnds = lang.sentenceEnds;
    def->sentenceEndsLength = lang.sentenceEnds ? lang.sentenceEndsLength : 0;
    def->wordSeparators = lang.wordSeparators;
    def->wordSeparatorsLength = lang.wordSeparators ? lang.wordSeparatorsLength : 0;
    ReplaceTrie(&def->sentenceTrie, def->sentenceEnds, def->sentenceEndsLength);
    ReplaceTrie(&def->separatorTrie, def->wordSeparators, def->wordSeparatorsLength);
    for (u32 i = 0; i < ends; ++i)
        ReplaceTrie(&def->endTries[i], def->endValues[i], def->endValueLengths[i]);
    // Comes after all values and lengths are in place.
    WordBreakPrepareMarks(def);
    return 1;
}

void CTEWordDefinitionDestroy(WordDefinition* def) {
    if (!def)
        return;
    // Frees only what the definition owns, its class tables and tries; the mark texts belong to
    // the header.
    for (u8* t : {def->letters, def->digits, def->separatorsA, def->separatorsB, def->invalid})
        std::free(t);
    TrieDestroy(def->sentenceTrie);
    TrieDestroy(def->separatorTrie);
    for (Trie* t : def->endTries)
        TrieDestroy(t);
    // Leaves nulls behind, so a second call finds nothing to free.
    std::memset(def, 0, sizeof *def);
}

u32 CTEDecomposeToArray(const char* text, u32 length, WordDefinition* def, Array_t* words) {
    // The element size must match because whole CTEWord_t records are copied into the slots. The
    // caller keeps the array active, as CTEDecomposePhrase does.
    if (!def || !words || words->elemSize != sizeof(CTEWord_t))
        return 0;
    std::vector<WordEntry_t> entries(gCapacity + 1);
    u32 n = WordBreakText(def, text, length, entries.data(), gCapacity);
    // When the entries run out, the count of the first run sets the size for a second run over the
    // whole text, and the count of that run becomes the new capacity. A phrase of 300 words does
    // not fit in 128 entries and so is broken twice.
    if (def->state == WB_STATE_FULL) {
        entries.resize(n + 1);
        n = WordBreakText(def, text, length, entries.data(), n + 1);
        gCapacity = n;
    }
    // The error is recorded, but the words found are still stored and counted.
    if (def->state == WB_STATE_ERROR)
        SetError(ERR_WORD_RULES_DAMAGED);
    u32 made = n < entries.size() ? n : static_cast<u32>(entries.size());
    for (u32 i = 0; i < made; ++i) {
        CTEWord_t w{};
        CutWord(w.text, entries[i].start, entries[i].length);
        w.cls = entries[i].cls;
        w.kind = entries[i].kind;
        void* slot = ArrayOf(words, i, nullptr);
        // If the array gives no slot, the result is the number of words stored so far.
        if (!slot)
            return i;
        std::memcpy(slot, &w, sizeof w);
    }
    // After one very long phrase the capacity returns to 128, so later calls do not allocate that
    // much each time.
    if (gCapacity > kCapacityLimit)
        gCapacity = kStartCapacity;
    return made;
}

u32 CTEDecomposePhrase(ConfigObject_t* config, void* unused, const WordDefHeader_t* header,
                       u32 charsetIndex, u32 languageIndex, const char* text, u32 length,
                       Array_t* words, WordDefinition* def) {
    if (!words)
        return 0;
    WordDefinition own;
    bool temporary = def == nullptr;
    if (temporary) {
        // With no definition given, one is built for this call alone. When the caller passes its
        // own, config, header and both indexes are not used, which saves the rebuild for many
        // phrases.
        if (CTEWordDefinitionCreate(config, unused, header, charsetIndex, languageIndex, &own) != 1)
            return 0;
        def = &own;
    }
    ArrayActivate(words);
    u32 n = CTEDecomposeToArray(text, length, def, words);
    ArrayDeActivate(words);
    // own is filled only in the temporary case; otherwise it is uninitialised and must not be
    // destroyed.
    if (temporary)
        CTEWordDefinitionDestroy(&own);
    return n;
}

void CTEResetForTests() {
    // Forgets the current environment without releasing it; its owner still has to call
    // CTEDestroy.
    gCurrent = nullptr;
    gCapacity = kStartCapacity;
}
KV_REGISTER_TEST_RESET(TEST_RESET_OBJECTS, CTEResetForTests);

u32 CTEDecomposeCapacityForTests() {
    return gCapacity;
}
