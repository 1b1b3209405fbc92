// The group database's components, shared by the group's source files. Each
// is created over the group database and reaches the members through it
// (GroupDatabaseGetMemberHandle, GroupDatabaseGetMemberCount).
#pragma once

#include "core/group/groupdb.h"
#include "core/runtime/config.h"
#include "core/runtime/handle.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

struct FieldTableObject_t;
struct StndBtreeObject_t;
struct DCObject_t;
struct SearchEngineObject_t;
struct RecordExtractorObject_t;
struct ThesaurusObject_t;
struct DatabaseHelpObject_t;
struct TOCObject_t;
struct GraphicsProviderObject_t;
struct PermutedObject_t;
struct SubheadingObject_t;
struct TermDetailObject_t;
struct TreeObject_t;

// The field table: the union of the members' fields by short name, built at
// its first activation.
FieldTableObject_t* GroupFieldTableCreate(VirtualDatabase_t* group, ConfigObject_t* info);
// The stopwords: the words that are stopwords in every member.
StndBtreeObject_t* GroupStopwordsCreate(VirtualDatabase_t* group);
// The dictionary: the members' dictionaries merged.
DCObject_t* GroupDCCreate(VirtualDatabase_t* group);
// The record extractor: one member's extractor at a time.
RecordExtractorObject_t* GroupRECreate(VirtualDatabase_t* group);
// The search engine: the statement runs in every member.
SearchEngineObject_t* GroupSECreate(VirtualDatabase_t* group);
// The thesaurus (its permuted list, subheadings, term detail and tree).
ThesaurusObject_t* GroupThesaurusCreate(VirtualDatabase_t* group);
// Its components: subheadings, term detail and tree answer through the
// member that knows the term; the permuted list merges the members'.
SubheadingObject_t* GroupSubheadingCreate(VirtualDatabase_t* group);
TermDetailObject_t* GroupTermDetailCreate(VirtualDatabase_t* group);
TreeObject_t* GroupTreeCreate(VirtualDatabase_t* group);
PermutedObject_t* GroupPermutedCreate(VirtualDatabase_t* group);
// Help and table of contents over the members'.
DatabaseHelpObject_t* GroupDBHelpCreate(VirtualDatabase_t* group);
TOCObject_t* GroupTOCCreate(VirtualDatabase_t* group);
// A graphics provider that opens a graphic in the member owning its code
// (GroupDatabaseCreate makes none).
GraphicsProviderObject_t* GroupGraphicsProviderCreate(VirtualDatabase_t* group);

// The group's own information configuration (valid at any time).
ConfigObject_t* GroupDatabaseInfo(VirtualDatabase_t* group);
// The group's own record extractor (valid at any time).
RecordExtractorObject_t* GroupDatabaseExtractor(VirtualDatabase_t* group);

// A new record for one of the group's objects (its components, the group
// list): a copy of the kind's constexpr template, which names every
// operation, in the objects' memory category.
template <typename T>
T* GroupNewRecord(const T& templ) {
    T* record = nullptr;
    CoreHandleCreate(&record, templ, 1);
    return record;
}
