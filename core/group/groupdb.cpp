// The group database: its record, members and the merge of the members'
// configurations into the group's information.
#include "core/group/groupdb.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/stopwords.h"
#include "core/dbfiles/structidx.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/group/group_internal.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/util.h"
#include "core/search/seobject.h"

namespace {

// Presents an ordered list of member databases through one database record. Creation builds the
// group's information and components around an empty list. Adding a member then activates it and
// folds its configuration into that information, and a code is later resolved to the member that
// owns it. The first activation publishes the private component pointers in the record and
// activates the members; the last deactivation undoes both. Members should be added while the
// group is active, so that the activation each one receives then is matched by the group's last
// deactivation.
constexpr u32 kNoTable = 0xFFFF;  // "N06" of a database without a key table

// The group's own state. The record's private handle holds it; it lives as
// long as the group, so the members are reachable whether or not the group
// is active.
struct GroupPrivate {
    // Created before the components and destroyed after them, because the field table is built
    // over it.
    ConfigObject_t* info = nullptr;
    FieldTableObject_t* fields = nullptr;
    StndBtreeObject_t* stopwords = nullptr;
    DCObject_t* dictionary = nullptr;
    SearchEngineObject_t* engine = nullptr;
    RecordExtractorObject_t* extractor = nullptr;
    ThesaurusObject_t* thesaurus = nullptr;
    DatabaseHelpObject_t* help = nullptr;
    TOCObject_t* toc = nullptr;
    // A position here is the member number that CompareCode and GetMember use, so reordering would
    // change what those numbers mean.
    std::vector<VirtualDatabase_t*> members;
    // Decides whether Destroy also destroys and frees the members or merely forgets them.
    bool ownsMembers = true;
};

GroupPrivate* P(const VirtualDatabase_t* db) {
    return static_cast<GroupPrivate*>(db->privateHandle);
}

// ---- the configuration merge -------------------------------------------------------------

std::string Text(ConfigObject_t* config, const char* tag, const char* dflt) {
    // Returns a copy, which stays usable after the configuration is changed or deactivated; a null
    // value becomes empty text.
    const char* value = ConfigGetStringValue(config, tag, dflt);
    return value ? value : "";
}

// Appends the table number to the rule tag: table 3 gives the CFG_N02_TABLE text followed by ".3".
std::string TableRuleTag(u32 table) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "%s.%u", CFG_N02_TABLE, table);
    return tag;
}

bool IsPcAndIsoPair(const std::string& a, const std::string& b) {
    auto is = [](const std::string& s, const char* name) {
        return ut_stricmp(s.c_str(), name) == 0;
    };
    return (is(a, "PC-437") && is(b, "ISO-8859-1")) || (is(a, "ISO-8859-1") && is(b, "PC-437"));
}

// The group keeps the first member's character set and notes ("D101") when a
// later member's differs, except for the PC and ISO Latin pair, which the
// display maps between.
void MergeCharset(ConfigObject_t* group, ConfigObject_t* member, bool first) {
    // The note is never taken back: once one member has differed, later members need no
    // comparison.
    if (ConfigGetNumericValue(group, CFG_D101_MIXED_CHARSETS, 0) != 0)
        return;
    const std::string m = Text(member, CFG_C00_ALL, "PC-437");
    if (first) {
        // The stored length counts the terminating zero, hence the added 1.
        ConfigStoreItem(group, CFG_C00_ALL, m.c_str(), static_cast<u32>(m.size() + 1));
        return;
    }
    // The comparison is with the character set the group kept, not with the previous member's.
    // After PC-437, an ISO-8859-1 member passes as the pair, while a third set such as PC-850 sets
    // the note.
    const std::string g = Text(group, CFG_C00_ALL, "PC-437");
    if (ut_stricmp(g.c_str(), m.c_str()) != 0 && !IsPcAndIsoPair(g, m))
        ConfigStoreNumericValue(group, CFG_D101_MIXED_CHARSETS, 1);
}

// The index-key numbering: the group takes the first member's, and notes
// ("D100") when a later member's key table differs.
void MergeNumbering(ConfigObject_t* group, ConfigObject_t* member, bool first) {
    if (ConfigGetNumericValue(group, CFG_D100_MIXED_NUMBERING, 0) != 0)
        return;
    const u32 n = static_cast<u32>(ConfigGetNumericValue(member, CFG_N06_INDEX_TABLE, kNoTable));
    if (first) {
        const u32 k = static_cast<u32>(ConfigGetNumericValue(member, CFG_56_CODED_KEYS, 0));
        ConfigStoreNumericValue(group, CFG_56_CODED_KEYS, k);
        ConfigStoreNumericValue(group, CFG_N06_INDEX_TABLE, n);
        // The rule text is stored under the member's own table number, so the group's "N06" leads
        // to it when later members are compared.
        if (n != kNoTable) {
            const std::string tag = TableRuleTag(n);
            const std::string rule = Text(member, tag.c_str(), "");
            ConfigStoreItem(group, tag.c_str(), rule.c_str(), static_cast<u32>(rule.size() + 1));
        }
        return;
    }
    const u32 f = static_cast<u32>(ConfigGetNumericValue(group, CFG_N06_INDEX_TABLE, kNoTable));
    if (f == kNoTable && n == kNoTable)
        return;
    // One side has a key table and the other has none, which counts as a difference without
    // reading any rule.
    if (f == kNoTable || n == kNoTable) {
        if (f != n)
            ConfigStoreNumericValue(group, CFG_D100_MIXED_NUMBERING, 1);
        return;
    }
    // Rule texts are compared, not table numbers. A group on table 2 and a member on table 5 still
    // agree when both rules read the same.
    const std::string g = Text(group, TableRuleTag(f).c_str(), "");
    const std::string m = Text(member, TableRuleTag(n).c_str(), "");
    if (ut_stricmp(g.c_str(), m.c_str()) != 0)
        ConfigStoreNumericValue(group, CFG_D100_MIXED_NUMBERING, 1);
}

bool IsCopiedItem(const char* tag) {
    static const char* const kPrefixes[] = {"!", "CORE.", "ILSOPERATOR", "I1.DEF"};
    // Compares only as many characters as the prefix has, so "!" accepts every tag that begins
    // with it.
    for (const char* prefix : kPrefixes)
        if (ut_strnicmp(tag, prefix, static_cast<u32>(std::strlen(prefix))) == 0)
            return true;
    return false;
}

bool ValueIsOne(const void* value, u32 length) {
    const char* text = static_cast<const char*>(value);
    // Accepts "1" with or without its terminating zero (length 2 or 1) and rejects "10". The
    // second character is read only when the length covers it.
    return text && length >= 1 && text[0] == '1' && (length == 1 || text[1] == '\0');
}

// Switches ("!") are on in the group when any member has them on; other
// copied settings come from the first member that has them.
void CopySettings(ConfigObject_t* group, ConfigObject_t* member) {
    const void* value = nullptr;
    u32 length = 0;
    for (const char* tag = ConfigFirstItem(member, &value, &length); tag;
         tag = ConfigNextItem(member, &value, &length)) {
        if (!IsCopiedItem(tag))
            continue;
        const bool present = ConfigGetItem(group, tag, nullptr, 0) != nullptr;
        // A stored 1 is never replaced by another value: members holding 0, 1 and 0 leave the
        // group with 1. The test looks at the value alone, so a 1 also replaces an earlier value
        // of a copied tag that is not a switch.
        if (!present || ValueIsOne(value, length))
            ConfigStoreItem(group, tag, value, length);
    }
}

// Reads the member's cached configuration pointer, so the member must be active by now; one
// without a configuration contributes nothing.
void MergeConfiguration(VirtualDatabase_t* db, VirtualDatabase_t* member, bool first) {
    ConfigObject_t* group = P(db)->info;
    ConfigObject_t* info = member->config;
    if (!info)
        return;
    ConfigActivate(group);
    ConfigActivate(info);
    MergeCharset(group, info, first);
    MergeNumbering(group, info, first);
    CopySettings(group, info);
    // The group takes the largest count of its members: 3, 5 and 4 give 5. A missing item counts
    // as 0.
    const u32 groups = static_cast<u32>(ConfigGetNumericValue(group, CFG_D08_SUBHEADING_GROUPS, 0));
    const u32 mine = static_cast<u32>(ConfigGetNumericValue(info, CFG_D08_SUBHEADING_GROUPS, 0));
    if (mine > groups)
        ConfigStoreNumericValue(group, CFG_D08_SUBHEADING_GROUPS, mine);
    // Runs while both configurations are active; Destroy ends this index information again through
    // the group's configuration.
    SIInitializeGroupStructureIndexInformation(group, member);
    ConfigDeActivate(info);
    ConfigDeActivate(group);
}

// ---- operations ----------------------------------------------------------------------------

VirtualDatabase_t* GetMember(VirtualDatabase_t* db, u32 index) {
    return GroupDatabaseGetMemberHandle(db, index);
}

u32 CountMembers(VirtualDatabase_t* db) {
    return static_cast<u32>(P(db)->members.size());
}

void AddMember(VirtualDatabase_t* db, VirtualDatabase_t* member) {
    if (!member)
        return;
    GroupPrivate* p = P(db);
    // Appended before the merge, so a size of 1 marks the first member, whose character set and
    // numbering the group adopts.
    p->members.push_back(member);
    member->Activate(member);  // held for as long as it belongs to the group
    MergeConfiguration(db, member, p->members.size() == 1);
}

// One member with missing volumes makes the answer 0; a group without members answers 1.
int VolumesPresent(VirtualDatabase_t* db) {
    for (VirtualDatabase_t* m : P(db)->members)
        if (!m->VolumesPresent(m))
            return 0;
    return 1;
}

// 0 when the group itself is an entry with its own code, else the first
// member that owns the code, else -1.
int CompareCode(VirtualDatabase_t* db, const char* code) {
    if (!code)
        return -1;
    GroupPrivate* p = P(db);
    ConfigObject_t* info = p->info;
    ConfigActivate(info);
    // The group counts as its own entry only when it has the member codes item and its code
    // matches exactly, including letter case. This is tested first, so a member with the same code
    // is not asked.
    const bool own = ConfigGetItem(info, CFG_L02_MEMBER_CODES, nullptr, 0) != nullptr &&
                     std::strcmp(Text(info, CFG_L01_CODE, "").c_str(), code) == 0;
    ConfigDeActivate(info);
    if (own)
        return 0;
    for (size_t i = 0; i < p->members.size(); ++i) {
        VirtualDatabase_t* m = p->members[i];
        // Only -1 means not owned. A member that is itself a group may answer with its own inner
        // index, but the result here is the position in this list.
        if (m->CompareCode(m, code) != -1)
            return static_cast<int>(i);
    }
    return -1;
}

// The code is passed on unchanged, so a member that is a group can resolve it again among its own
// members. A null code ends in the same error as an unknown one.
mmHandle OpenFile(VirtualDatabase_t* db, const char* code, const char* tag) {
    const int m = CompareCode(db, code);
    if (m < 0) {
        SetError(ERR_NO_MEMBER);
        return nullptr;
    }
    VirtualDatabase_t* member = P(db)->members[static_cast<size_t>(m)];
    return member->OpenFile(member, code, tag);
}

// The copy owns its members even if this group does not, since they are newly reopened. It is
// active only while they are added, which balances their activations, and is returned inactive.
VirtualDatabase_t* Reopen(VirtualDatabase_t* db) {
    VirtualDatabase_t* copy = GroupDatabaseCreate(nullptr);
    copy->Activate(copy);
    for (VirtualDatabase_t* m : P(db)->members)
        copy->AddMember(copy, m->Reopen(m));
    copy->DeActivate(copy);
    return copy;
}

void FillCached(VirtualDatabase_t* db) {
    GroupPrivate* p = P(db);
    db->privateData = p;
    db->config = p->info;
    db->fieldTable = p->fields;
    db->stopwords = p->stopwords;
    db->dictionary = p->dictionary;
    db->searchEngine = p->engine;
    db->extractor = p->extractor;
    db->thesaurus = p->thesaurus;
    db->help = p->help;
    db->toc = p->toc;
    db->metadataHelper = nullptr;
    db->graphics = nullptr;
}

int Activate(VirtualDatabase_t* db) {
    // Nested activations only raise the count; the work below is done once.
    if (!CoreFirstActivation(&db->activations))
        return 1;
    FillCached(db);
    GroupPrivate* p = P(db);
    for (size_t i = 0; i < p->members.size(); ++i) {
        VirtualDatabase_t* m = p->members[i];
        if (!m->Activate(m)) {
            // Undoes just the activations that succeeded: if member 2 fails, members 1 and 0 are
            // deactivated, in that order.
            while (i-- > 0)
                p->members[i]->DeActivate(p->members[i]);
            VirtualDatabaseClearCached(db);
            // Puts the count back so that the next call is a first activation again and retries
            // everything.
            db->activations = 0;
            return 0;
        }
    }
    return 1;
}

void DeActivate(VirtualDatabase_t* db) {
    // A surplus call on an inactive group is ignored, which keeps the count from dropping below
    // zero.
    if (db->activations == 0 || !CoreLastDeactivation(&db->activations))
        return;
    for (VirtualDatabase_t* m : P(db)->members)
        m->DeActivate(m);
    VirtualDatabaseClearCached(db);
}

// Destroy leaves the component's record allocated, so it is freed separately. The pointer is taken
// by reference and cleared, which makes a repeated call harmless.
template <typename T>
void DestroyComponent(T*& component) {
    if (!component)
        return;
    component->Destroy(component);
    mmFree(component);
    component = nullptr;
}

// A cleared private handle makes a second call do nothing. The group's record itself remains for
// the caller to free.
void Destroy(VirtualDatabase_t* db) {
    GroupPrivate* p = P(db);
    if (!p)
        return;
    ConfigActivate(p->info);
    SITerminateStructureIndexInformation(p->info);
    ConfigDeActivate(p->info);
    // The components go first: they hold members' components active.
    DestroyComponent(p->engine);
    DestroyComponent(p->extractor);
    DestroyComponent(p->dictionary);
    DestroyComponent(p->thesaurus);
    DestroyComponent(p->toc);
    DestroyComponent(p->help);
    DestroyComponent(p->stopwords);
    DestroyComponent(p->fields);
    // A member's activations were the group's: AddMember's hold is given
    // back by the group's last deactivation.
    if (p->ownsMembers) {
        for (VirtualDatabase_t* m : p->members) {
            m->Destroy(m);
            mmFree(m);
        }
    }
    p->members.clear();
    ConfigDestroy(p->info);
    mmFree(p->info);
    delete p;
    db->privateHandle = nullptr;
    VirtualDatabaseClearCached(db);
    db->activations = 0;
}

// The cached component pointers are set while the group is active.
constexpr VirtualDatabase_t kTemplate = {
    GetMember, CountMembers, AddMember, VolumesPresent, CompareCode, OpenFile, Reopen,
    Activate,  DeActivate,   Destroy,   VDB_TYPE_GROUP, nullptr,     nullptr,  nullptr,
    nullptr,   nullptr,      nullptr,   nullptr,        nullptr,     nullptr,  nullptr,
    0,         nullptr,      nullptr,   nullptr,        0,
};

VirtualDatabase_t* Create(const char* name, bool ownsMembers) {
    auto* db = GroupNewRecord(kTemplate);
    auto* p = new GroupPrivate;
    p->ownsMembers = ownsMembers;
    // Set before the components are created, because each of them is handed this record and may
    // look up the group through it.
    db->privateHandle = p;
    p->info = static_cast<ConfigObject_t*>(GroupDICreate());
    // Needs the information object, so that is created first. The field table and the dictionary
    // read the members at their own activation, which is why members can still be added later.
    p->fields = GroupFieldTableCreate(db, p->info);
    p->stopwords = GroupStopwordsCreate(db);
    p->help = GroupDBHelpCreate(db);
    p->dictionary = GroupDCCreate(db);
    p->thesaurus = GroupThesaurusCreate(db);
    p->extractor = GroupRECreate(db);
    p->engine = GroupSECreate(db);
    p->toc = GroupTOCCreate(db);
    if (name) {
        ConfigActivate(p->info);
        ConfigStoreItem(p->info, CFG_L03_TITLE, name, static_cast<u32>(std::strlen(name) + 1));
        ConfigDeActivate(p->info);
    }
    return db;
}

}  // namespace

VirtualDatabase_t* GroupDatabaseCreate(const char* name) {
    return Create(name, true);
}

VirtualDatabase_t* GroupDatabaseNotAGiftCreate(const char* name) {
    return Create(name, false);
}

int GroupDatabaseIs(const VirtualDatabase_t* db) {
    // Recognizes a group by the address of its Destroy operation, so a changed type word does not
    // matter, but replacing that operation in a group's record would.
    return db && db->Destroy == Destroy ? 1 : 0;
}

VirtualDatabase_t* GroupDatabaseGetMemberHandle(VirtualDatabase_t* group, u32 i) {
    if (!GroupDatabaseIs(group))
        return nullptr;
    const GroupPrivate* p = P(group);
    // The index is unsigned, so this one test covers the whole range, including an empty group.
    return i < p->members.size() ? p->members[i] : nullptr;
}

u32 GroupDatabaseGetMemberCount(VirtualDatabase_t* db) {
    if (!db)
        return 0;
    // Reads the list directly, because a group's CountMembers operation may have been replaced to
    // present it as one database.
    if (GroupDatabaseIs(db))
        return static_cast<u32>(P(db)->members.size());
    return db->CountMembers(db);
}

mmHandle GroupDICreate() {
    return ConfigCreate();
}

// The group keeps ownership, and the pointer is valid until Destroy. The caller activates the
// configuration itself, and the argument must be a group.
ConfigObject_t* GroupDatabaseInfo(VirtualDatabase_t* group) {
    return P(group)->info;
}

// Reads the private state, so it also works while the record's cached extractor pointer is not
// set. The group dictionary uses it to select the member that holds a posting.
RecordExtractorObject_t* GroupDatabaseExtractor(VirtualDatabase_t* group) {
    return P(group)->extractor;
}
