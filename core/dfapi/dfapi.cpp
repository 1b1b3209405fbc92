// kv_dfapi: the data-field provider interface and the provider "TORVA".
#include "core/dfapi/dfapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kValueCategory = 9;
constexpr u32 kProviderMagic = 0x54524F56;  // "TROV"

struct ProviderField {
    std::string name;
    std::string value;  // the value template
    // Tells a setting that is missing from one that is present but empty: an empty template still
    // gives a value, of length 0, while a missing one gives none.
    bool hasValue = false;
};

// One open provider of one database.
struct Provider {
    u32 magic = kProviderMagic;
    // Copied when the provider opens, so expanding %c later does not read the configuration again.
    std::string code;  // the database's "L01"
    // Borrowed from the database and not freed with the provider. DFGetFieldValue searches it
    // again on each request, so the table must outlive the provider.
    FieldTableObject_t* table = nullptr;
    std::vector<ProviderField> fields;
};

struct Library {
    bool initialised = false;
    DFFieldListCallback fieldList = nullptr;
    DFValueCallback value = nullptr;
    // Owns the providers. One enters only after a field of its own was accepted, and leaves when
    // DFCloseProvider or DFResetForTests deletes it.
    std::vector<Provider*> open;
};

// The static object keeps one address for the life of the process, which is what lets Context use
// that address as a token to compare against.
Library& Lib() {
    static Library lib;
    return lib;
}

// The context the library hands out: the address of its state.
uptr Context() {
    return reinterpret_cast<uptr>(&Lib());
}

// Looks the handle up among the open providers and reads the magic only after the address has
// matched, so an arbitrary number is compared but not dereferenced.
Provider* Known(uptr handle) {
    for (Provider* p : Lib().open) {
        if (reinterpret_cast<uptr>(p) == handle && p->magic == kProviderMagic)
            return p;
    }
    return nullptr;
}

std::string Setting(ConfigObject_t* config, const std::string& tag, bool* present) {
    const char* v = ConfigGetStringValue(config, tag.c_str(), nullptr);
    if (present)
        *present = v != nullptr;
    return v ? std::string(v) : std::string();
}

// Splits "A:B, C:D" into (A, B) pairs; elements without a colon are skipped.
std::vector<std::pair<std::string, std::string>> FieldPairs(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // The test is <= so that an empty list or a trailing comma still ends through the break below;
    // the empty last element has no colon and is dropped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Only the blanks around the whole element go. "A:B, C:D" gives (A, B) and (C, D), but "A
        // : B" gives "A " and " B".
        size_t a = item.find_first_not_of(' ');
        size_t b = item.find_last_not_of(' ');
        item = a == std::string::npos ? std::string() : item.substr(a, b - a + 1);
        size_t colon = item.find(':');
        // The first colon divides, so "A:B:C" gives (A, "B:C"). Elements with nothing on one side,
        // such as ":B" or "A:", are dropped.
        if (colon != std::string::npos && colon > 0 && colon + 1 < item.size())
            out.emplace_back(item.substr(0, colon), item.substr(colon + 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Cuts the text to size - 1 bytes; the zero fill supplies the final NUL and clears the rest. The
// size must be at least 1, or size - 1 wraps.
void CopyName(char* dst, u32 size, const std::string& text) {
    std::memset(dst, 0, size);
    std::memcpy(dst, text.c_str(), std::min<size_t>(text.size(), size - 1));
}

// Copies the template, replacing the % pairs. With record 12 and code "AB", "%c-%n 5%%" becomes
// "AB-12 5%". An unknown pair such as "%x" and a single % at the very end stay as they are.
std::string Expand(const std::string& tmpl, const Provider& p, u32 record) {
    std::string out;
    for (size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] != '%' || i + 1 >= tmpl.size()) {
            out += tmpl[i];
            continue;
        }
        char c = tmpl[++i];
        if (c == 'n')
            out += std::to_string(record);
        else if (c == 'c')
            out += p.code;
        else if (c == '%')
            out += '%';
        else {
            out += '%';
            out += c;
        }
    }
    return out;
}

// The field's position in the table, or -1.
i64 PositionOf(FieldTableObject_t* table, const std::string& name) {
    i64 position = -1;
    table->Activate(table);
    u32 n = table->Lookup(table, name.c_str(), 0);
    // The lookup may also find fields that are not a provider's, so the type and the exact short
    // name are checked and the first match is taken.
    for (u32 i = 0; i < n && position < 0; ++i) {
        FieldInfo_t* f = table->Skipto(table, i);
        if (f && f->fieldType == FIELD_TYPE_PROVIDER && name == f->shortName)
            position = f->position;
    }
    table->DeActivate(table);
    return position;
}

}  // namespace

int DFInit(uptr* context, DFFieldListCallback fieldList, DFValueCallback value,
           const char* rootPath) {
    (void)rootPath;
    // Refuses before anything is stored, so a failed call leaves the callbacks of an earlier one
    // in place.
    if (!context || !fieldList || !value)
        return -1;
    Library& lib = Lib();
    lib.fieldList = fieldList;
    lib.value = value;
    lib.initialised = true;
    *context = Context();
    return 0;
}

int DFOpenProvider(uptr context, const char* name, VirtualDatabase_t* database,
                   const char* family) {
    (void)family;
    Library& lib = Lib();
    if (!lib.initialised || context != Context() || !name || !database)
        return -1;
    if (ut_stricmp(name, DF_DEFAULT_PROVIDER) != 0)
        return -1;
    ConfigObject_t* config = database->config;
    FieldTableObject_t* table = database->fieldTable;
    if (!config || !table)
        return 0;
    bool listed = false;
    std::string list = Setting(config, "TORVA.FIELDS", &listed);
    auto pairs = FieldPairs(list);
    if (pairs.empty())
        return 0;
    auto* p = new Provider;
    p->code = Setting(config, CFG_L01_CODE, nullptr);
    p->table = table;
    for (const auto& [field, after] : pairs) {
        ProviderField f;
        // The name is cut before it is used at all, so the TORVA.VALUE item, the record's short
        // name and the later comparisons in DFGetFieldValue all use the same shortened form.
        f.name = field.substr(0, FIELD_SHORT_NAME_SIZE - 1);
        f.value = Setting(config, "TORVA.VALUE." + f.name, &f.hasValue);
        FieldInfo_t record{};
        record.fieldType = FIELD_TYPE_PROVIDER;
        CopyName(record.shortName, sizeof record.shortName, f.name);
        record.flags = FIELD_SHOWABLE | FIELD_PRINTABLE | FIELD_DOWNLOADABLE;
        // This address is the handle that DFCloseProvider and DFGetFieldValue later receive.
        record.applicationWord = reinterpret_cast<uptr>(p);
        if (lib.fieldList(table, after.c_str(), &record))
            p->fields.push_back(f);
    }
    // No field was accepted, so the provider is dropped here and never enters the open list.
    if (p->fields.empty()) {
        delete p;
        return 0;
    }
    // From here on Known recognises the handle; a request made from inside the field-list callback
    // would still be refused.
    lib.open.push_back(p);
    return 1;
}

int DFCloseProvider(uptr provider, int code, const char* text) {
    (void)code;
    (void)text;
    Provider* p = Known(provider);
    if (!p)
        return -1;
    auto& open = Lib().open;
    // The entry leaves the list before the object is deleted, so Known does not compare against or
    // read a freed provider.
    for (size_t i = 0; i < open.size(); ++i) {
        if (open[i] == p) {
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    p->magic = 0;
    delete p;
    return 0;
}

int DFGetFieldValue(uptr provider, const char* fieldName, RecordExtractorObject_t* re) {
    Provider* p = Known(provider);
    Library& lib = Lib();
    if (!p || !fieldName || !re || !lib.value || !re->GetRERecord)
        return 0;
    const ProviderField* field = nullptr;
    // The search runs to the end, so when a name is listed twice the later entry supplies the
    // value.
    for (const ProviderField& f : p->fields) {
        if (f.name == fieldName)
            field = &f;
    }
    if (!field || !field->hasValue)
        return 0;
    i64 position = PositionOf(p->table, field->name);
    if (position < 0)
        return 0;
    RERecord_t record;
    RERecordInit(&record);
    re->GetRERecord(re, &record, nullptr);
    std::string text = Expand(field->value, *p, record.recordNumber);
    // The block has one byte more than the text for the NUL, but the length handed on excludes it:
    // "AB-12" takes 6 bytes and is reported as 5.
    mmHandle value = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, kValueCategory, 0);
    std::memcpy(mmLock(value), text.c_str(), text.size() + 1);
    lib.value(re, static_cast<u32>(position), value, static_cast<int>(text.size()));
    return 1;
}

u32 DFOpenProviderCount() {
    return static_cast<u32>(Lib().open.size());
}

// Field records that still carry one of these handles are not updated; Known no longer finds the
// handle, so later calls with it are refused.
void DFResetForTests() {
    Library& lib = Lib();
    for (Provider* p : lib.open) {
        p->magic = 0;
        delete p;
    }
    lib.open.clear();
    lib.fieldList = nullptr;
    lib.value = nullptr;
    lib.initialised = false;
}
KV_REGISTER_TEST_RESET(TEST_RESET_DBFILES, DFResetForTests);
