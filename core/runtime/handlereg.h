// Owned handle items of a configuration.
//
// Some items of a database's configuration hold in-memory handles rather
// than text: the structure-index records ":SI.*", the translation
// environment "CT0", the client transformations "ct.*". They live in the
// configuration's handle registry (ConfigStoreHandleItem, config.h), which
// files never load and feature-file writers never see. This module adds
// ownership on top: each value is stored with the function that releases
// it, and the owner releases them all (or those of one tag prefix) when the
// database closes:
//
//     HandleRegStore(config, ":SI.SEC", reinterpret_cast<uptr>(rec), FreeRecord);
//     auto* rec = reinterpret_cast<Record*>(HandleRegGet(config, ":SI.SEC"));
//     HandleRegRelease(config, ":SI.");   // FreeRecord(rec), item removed
//
// Tags are compared as the configuration compares them (case-insensitive
// unless it keeps mixed-case tags, significant to 127 characters).
// Single-threaded; nothing here sets an error code.
#pragma once

#include "core/runtime/config.h"
#include "core/runtime/kvtypes.h"

// Releases one stored value.
using HandleReleaseFn = void (*)(uptr value);

// Stores the value under the tag with its release function (null: the value
// needs no release). A different value already stored under the tag is
// released first. Answers 1, or 0 when the registry could not grow.
int HandleRegStore(ConfigObject_t* owner, const char* tag, uptr value, HandleReleaseFn release);

// The value stored under the tag, or 0.
uptr HandleRegGet(ConfigObject_t* owner, const char* tag);

// Removes the item without releasing its value and answers the value (0
// when there was none): the caller owns it from then on.
uptr HandleRegTake(ConfigObject_t* owner, const char* tag);

// Releases and removes every handle item whose tag begins with the prefix
// (null or "": every handle item of the owner). Answers the number removed.
u32 HandleRegRelease(ConfigObject_t* owner, const char* prefix);

// The number of handle items whose tag begins with the prefix (null: all).
u32 HandleRegCount(ConfigObject_t* owner, const char* prefix);

// Forgets the release functions of every owner (their values are not
// released).
void HandleRegResetForTests();
