// The database as the find parser and the rewriting for older servers see
// it: field names, stopwords and the configuration, asked of the database
// record's own components.
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localdb.h"
#include "core/dbfiles/structidx.h"
#include "core/remote/oldsearch.h"
#include "core/search/findparse.h"

namespace {

// Longest name a field or structure index may have; longer text is no name.
constexpr size_t kNameMax = 127;

VirtualDatabase_t* Db(void* context) {
    return static_cast<VirtualDatabase_t*>(context);
}

// The field table and the stopword list stay active with the parser.
void SeamActivate(void* context) {
    VirtualDatabase_t* db = Db(context);
    db->Activate(db);
    if (db->fieldTable)
        db->fieldTable->Activate(db->fieldTable);
    if (db->stopwords)
        db->stopwords->Activate(db->stopwords);
}

void SeamDeActivate(void* context) {
    VirtualDatabase_t* db = Db(context);
    if (db->stopwords)
        db->stopwords->DeActivate(db->stopwords);
    if (db->fieldTable)
        db->fieldTable->DeActivate(db->fieldTable);
    db->DeActivate(db);
}

// One name, not a list: the field table would read blanks and commas as
// separators (and "" as every field).
bool IsSingleName(const char* name) {
    if (!name || !name[0])
        return false;
    size_t n = 0;
    for (; name[n]; ++n) {
        if (n >= kNameMax || name[n] == ' ' || name[n] == ',' || name[n] == '\t')
            return false;
    }
    return true;
}

// Copies a comma list into the record's members, cut after the last whole
// name that fits.
void CopyMembers(const std::string& list, FindParserField* out) {
    const size_t room = sizeof out->members - 1;
    std::string kept = list;
    if (kept.size() > room) {
        kept.resize(room);
        const size_t comma = list[room] == ',' ? room : kept.rfind(',');
        kept.resize(comma == std::string::npos ? 0 : comma);
    }
    std::memcpy(out->members, kept.c_str(), kept.size() + 1);
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> names;
    std::string current;
    for (size_t i = 0; i <= list.size(); ++i) {
        const char c = i < list.size() ? list[i] : ',';
        if (c == ',') {
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current += c;
        }
    }
    return names;
}

// Ranges: the field is range searchable itself, or the first of its members
// that can be searched with IN is.
bool MembersAllowRanges(FieldTableObject_t* table, const std::string& list) {
    for (const std::string& name : SplitList(list)) {
        if (!IsSingleName(name.c_str()) || table->Lookup(table, name.c_str(), 0) != 1)
            continue;
        const FieldInfo_t* member = table->Skipto(table, 0);
        if (member && (member->flags & FIELD_SEARCHABLE))
            return (member->flags & FIELD_RANGE_SEARCHABLE) != 0;
    }
    return false;
}

// The field of the name; false when the table has no such field. The flag
// bits are the field record's own, which the parser reads by value.
bool FieldOf(FieldTableObject_t* table, const char* name, FindParserField* out) {
    table->Activate(table);
    bool found = false;
    if (table->Lookup(table, name, 0) == 1) {
        if (const FieldInfo_t* f = table->Skipto(table, 0)) {
            found = true;
            std::string members;
            if (f->members) {
                const char* list = static_cast<const char*>(f->members);
                const u32 size = mmGetSize(f->members);
                const void* nul = std::memchr(list, 0, size);
                members.assign(list, nul ? static_cast<const char*>(nul) - list : size);
            }
            out->type = f->members ? 2 : 0;
            out->flags = f->flags;
            out->numeric = f->dataType == FIELD_DATA_NUMERIC ? 1 : 0;
            out->fieldClass = f->indexType;
            out->allowsRanges = (f->flags & FIELD_RANGE_SEARCHABLE) != 0;
            CopyMembers(members, out);
            // The record handed out is overwritten by the members' look-ups.
            if (!out->allowsRanges && !members.empty())
                out->allowsRanges = MembersAllowRanges(table, members);
        }
    }
    table->DeActivate(table);
    return found;
}

int SeamLookupField(void* context, const char* name, FindParserField* out) {
    if (!out)
        return 0;
    *out = FindParserField{};
    if (!IsSingleName(name))
        return 0;
    VirtualDatabase_t* db = Db(context);
    db->Activate(db);
    const bool found = db->fieldTable && FieldOf(db->fieldTable, name, out);
    if (!found)
        *out = FindParserField{};
    db->DeActivate(db);
    return found ? 1 : 0;
}

// A structure index stands for its element text, which IN searches as a
// field. The records live in the configuration until the database closes.
const char* SeamLookupStructureIndex(void* context, const char* name, int* status) {
    int own = SI_STATUS_OK;
    if (!status)
        status = &own;
    *status = FP_STRUCTURE_NONE;
    if (!IsSingleName(name))
        return nullptr;
    VirtualDatabase_t* db = Db(context);
    db->Activate(db);
    StructureIndex_t* index =
        db->config ? SILookupStructureIndex(db->config, name, db, status) : nullptr;
    db->DeActivate(db);
    if (*status == SI_STATUS_UNKNOWN)
        *status = FP_STRUCTURE_UNKNOWN;
    else if (*status == SI_STATUS_NOT_NESTABLE)
        *status = FP_STRUCTURE_NOT_NESTABLE;
    else if (!index)
        *status = FP_STRUCTURE_NONE;
    return index ? SIGetElements(index) : nullptr;
}

// The stopword list answers the word itself (a string-array view finds
// only what it holds; a B-tree file positions at the next key, hence the
// comparison).
int SeamIsStopword(void* context, const char* word) {
    if (!word || !word[0])
        return 0;
    VirtualDatabase_t* db = Db(context);
    db->Activate(db);
    int found = 0;
    if (StndBtreeObject_t* list = db->stopwords) {
        list->Activate(list);
        BtreeEntry_t entry{};
        found =
            list->Lookup(list, word, static_cast<u32>(std::strlen(word)), nullptr, &entry) == 1 &&
            entry.key && std::strcmp(entry.key, word) == 0;
        list->DeActivate(list);
    }
    db->DeActivate(db);
    return found;
}

}  // namespace

void LocalDatabaseFillParserSeam(VirtualDatabase_t* db, FindParserDatabase* out) {
    if (!out)
        return;
    *out = FindParserDatabase{};
    if (!db)
        return;
    db->Activate(db);
    out->config = db->config;
    db->DeActivate(db);
    out->context = db;
    out->activate = SeamActivate;
    out->deactivate = SeamDeActivate;
    out->lookupField = SeamLookupField;
    out->isStopword = SeamIsStopword;
    out->lookupStructureIndex = SeamLookupStructureIndex;
    // The thesaurus and its subheadings are null components: every look-up
    // answers "not found" (a null callback), so THESAURUSTERM and "/" fail
    // with the parser's own errors on a database that claims a thesaurus.
    out->thesaurusLookup = nullptr;
    out->thesaurusCountTrees = nullptr;
    out->thesaurusGetTree = nullptr;
    out->lookupSubheading = nullptr;
}

void LocalDatabaseFillKRTStopwords(VirtualDatabase_t* db, KRTStopwords* out) {
    if (!out)
        return;
    out->isStopword = db ? SeamIsStopword : nullptr;
    out->context = db;
}
