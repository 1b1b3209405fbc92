// How a group database's information is merged from its members'.
//
// A group's configuration carries merged lists of its members' codes, set
// ids, thesaurus ids and display and search field lists (each field tagged
// with the set of the member it comes from), and summaries that the
// program's thesaurus and set displays read. These rules work on the
// configurations alone, so the group classes and the database lists share
// them.
//
// Lists are ","-separated; an element counts as present only as a whole
// element ("MED" is not in "AMED,MEDL", but is in "MEDL,MED").
#pragma once

#include "prim/prstring.h"
#include "wrap/dblistinfo.h"

// 1 when the ","-separated list holds the element whole (an empty element
// is held only where the list has an empty element).
int core_ListHoldsElement(const char* list, const char* element);

// Merges the member's field list of the tag into the group's: every
// element (blanks dropped) gets ":" and the member's set id; those the
// group's list lacks are appended. Nothing when the member has no such
// item.
void core_GroupTagMergeFields(core_Config& group, core_DBListInfo& member, const char* tag);

// Appends the member's set id and a "," to the group's "L07" ("01,02,")
// unless it is there.
void core_GroupMergeSetId(core_Config& group, core_DBListInfo& member);

// For a member with a thesaurus ("!01"): appends its thesaurus id ("D18")
// to the group's unless it is there. A member without "D18" leaves the
// group's as it is (an empty text when the group had none).
void core_GroupMergeThesaurusId(core_Config& group, core_DBListInfo& member);

// Replaces the group's "L26" and "L27" by the members' texts, each text
// once, joined by ", ".
void core_GroupVocabularyMaps(core_Config& group, core_DBListInfo* const* members, unsigned count);

// For a group with a thesaurus ("!01" = "1"): "ThesaurusCount" (the
// members' distinct thesaurus names: "D18", else the code), "D20" (the
// members' distinct "D20" values) and "SameThesaurus" = "1" when every
// member has the one thesaurus.
void core_GroupThesaurusSummary(core_Config& group, core_DBListInfo* const* members,
                                unsigned count);

// "SetCount": the number of distinct set ids among the members.
void core_GroupSetCount(core_Config& group, core_DBListInfo* const* members, unsigned count);
