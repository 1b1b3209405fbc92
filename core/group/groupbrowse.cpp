// The group's browsing components over the members' thesauri, help and
// tables of contents.
#include "core/group/group_internal.h"

ThesaurusObject_t* GroupThesaurusCreate(VirtualDatabase_t*) {
    return nullptr;
}

DatabaseHelpObject_t* GroupDBHelpCreate(VirtualDatabase_t*) {
    return nullptr;
}

TOCObject_t* GroupTOCCreate(VirtualDatabase_t*) {
    return nullptr;
}
