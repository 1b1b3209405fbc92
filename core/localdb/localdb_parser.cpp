// The database as the find parser and the rewriting for older servers see
// it: field names, stopwords and the configuration, asked of the database
// record's own components.
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/structidx.h"
#include "core/dbfiles/thes_internal.h"
#include "core/dbfiles/thesobj.h"
#include "core/localdb/localdb.h"
#include "core/remote/oldsearch.h"
#include "core/search/findparse.h"

namespace {

// Longest name a field or structure index may have; longer text is no name.
constexpr size_t kNameMax = 127;

VirtualDatabase_t* Db(void* context) {
    return static_cast<VirtualDatabase_t*>(context);
}

// The field table, the thesaurus and the stopword list stay active with the
// parser.
void SeamActivate(void* context) {
    VirtualDatabase_t* db = Db(context);
    db->Activate(db);
    if (db->fieldTable)
        db->fieldTable->Activate(db->fieldTable);
    if (db->thesaurus)
        db->thesaurus->Activate(db->thesaurus);
    if (db->stopwords)
        db->stopwords->Activate(db->stopwords);
}

void SeamDeActivate(void* context) {
    VirtualDatabase_t* db = Db(context);
    if (db->stopwords)
        db->stopwords->DeActivate(db->stopwords);
    if (db->thesaurus)
        db->thesaurus->DeActivate(db->thesaurus);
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

// ---- the thesaurus --------------------------------------------------------------------

// Runs the body with the database's thesaurus active (null when the
// database has none); answers what the body answers.
template <typename Body>
auto WithThesaurus(void* context, Body body) {
    VirtualDatabase_t* db = Db(context);
    db->Activate(db);
    ThesaurusObject_t* th = db->thesaurus;
    if (th)
        th->Activate(th);
    auto result = body(th);
    if (th)
        th->DeActivate(th);
    db->DeActivate(db);
    return result;
}

// The term detail standing on the term, or null when the thesaurus does
// not know it.
TermDetailObject_t* TermRecord(ThesaurusObject_t* th, const char* term, char* heading) {
    TermDetailObject_t* td = th ? th->termDetail : nullptr;
    return td && term && td->Lookup(td, nullptr, term, heading) ? td : nullptr;
}

int SeamThesaurusLookup(void* context, const char* term, char* preferred, u32 size) {
    return WithThesaurus(context, [&](ThesaurusObject_t* th) {
        char heading[TD_TEXT_SIZE] = "";
        if (!TermRecord(th, term, heading))
            return 0;
        ThesCopy(preferred, size, heading);
        return 1;
    });
}

u32 SeamThesaurusCountTrees(void* context, const char* term) {
    return WithThesaurus(context, [&](ThesaurusObject_t* th) -> u32 {
        TermDetailObject_t* td = TermRecord(th, term, nullptr);
        return td ? td->CountTree(td) : 0;
    });
}

int SeamThesaurusGetTree(void* context, const char* term, u32 i, char* tree, u32 size) {
    return WithThesaurus(context, [&](ThesaurusObject_t* th) {
        TermDetailObject_t* td = TermRecord(th, term, nullptr);
        char number[TD_TEXT_SIZE] = "";
        if (!td || i >= td->CountTree(td) || td->SetTree(td, i, number, nullptr) != 0)
            return 0;
        ThesCopy(tree, size, number);
        return 1;
    });
}

// The first entry of the table, in code order, with all the flags asked
// for that applies at the place.
bool FirstWith(SubheadingObject_t* sh, u32 flags, u32 place, SubheadResult_t* out) {
    for (int more = sh->Lookup(sh, nullptr, nullptr, out); more; more = sh->Next(sh, out))
        if ((out->flags & flags) == flags && (out->flags & place))
            return true;
    return false;
}

// ALL and NONE take the first applicable entry standing for all or no
// subheadings; a word is looked up as a code, then as a name; a hit on an
// entry standing for all subheadings goes on to the first applicable one.
bool FindSubheading(SubheadingObject_t* sh, const char* word, u32 kind, u32 place,
                    SubheadResult_t* r) {
    if (kind == FP_SUBHEAD_ALL)
        return FirstWith(sh, SUBHEAD_ALL, place, r);
    if (kind == FP_SUBHEAD_NONE)
        return FirstWith(sh, SUBHEAD_NONE, place, r);
    if (!word || !word[0])
        return false;
    if (!sh->Lookup(sh, nullptr, word, r) && !sh->LookupNormalized(sh, nullptr, word, r))
        return false;
    if (r->flags & SUBHEAD_ALL)
        return FirstWith(sh, SUBHEAD_ALL, place, r);
    return (r->flags & place) != 0;
}

int SeamLookupSubheading(void* context, const char* word, u32 kind, u32 place, char* name,
                         u32 nameSize, char* shortForm, u32 shortSize) {
    return WithThesaurus(context, [&](ThesaurusObject_t* th) {
        SubheadingObject_t* sh = th ? th->subheadings : nullptr;
        if (!sh)
            return 0;
        sh->Activate(sh);
        SubheadResult_t r{};
        const bool found = FindSubheading(sh, word, kind, place, &r);
        sh->DeActivate(sh);
        if (!found)
            return 0;
        ThesCopy(name, nameSize, r.code);
        ThesCopy(shortForm, shortSize, r.name);
        return 1;
    });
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
    // The thesaurus: its term detail knows the terms and their trees, its
    // subheading table the subheadings (a database without them answers
    // "not found").
    out->thesaurusLookup = SeamThesaurusLookup;
    out->thesaurusCountTrees = SeamThesaurusCountTrees;
    out->thesaurusGetTree = SeamThesaurusGetTree;
    out->lookupSubheading = SeamLookupSubheading;
}

void LocalDatabaseFillKRTStopwords(VirtualDatabase_t* db, KRTStopwords* out) {
    if (!out)
        return;
    out->isStopword = db ? SeamIsStopword : nullptr;
    out->context = db;
}
