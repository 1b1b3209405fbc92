// Pieces of the local database shared by its source files.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// The null form of a component whose files the database does not
// configure (the thesaurus): a handle object whose
// every slot answers 0 and whose Activate, DeActivate and Destroy do
// nothing. Destroy frees the handle (null is ignored).
mmHandle LocalDBNullComponentCreate();
void LocalDBNullComponentDestroy(mmHandle component);

// Slots of a null component.
constexpr u32 LOCALDB_NULL_SLOTS = 32;

// The translation environment of the database (0 when its configuration
// describes none), kept in the configuration's handle registry as "CT0";
// Forget takes it out of the registry, Destroy releases it.
uptr LocalDBTranslationCreate(ConfigObject_t* config);
void LocalDBTranslationForget(ConfigObject_t* config);
void LocalDBTranslationDestroy(uptr translation);

// Forgets the family settings read from "dbtags.cfg".
void LocalDIResetForTests();
