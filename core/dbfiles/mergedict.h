// The merged dictionary: several dictionaries (DCObject_t) shown as one
// sorted index.
//
// Browsing walks all members at once; equal words of different members
// become one entry whose record and occurrence counts are the sums, and
// PositionRE(n) finds the member that holds the n-th record of the entry
// (the members' record counts laid end to end in member order). Words
// compare by their term text without regard to case, then by their field
// text byte by byte.
//
// The local dictionary merges its per-field dictionaries with it when a
// field list names several fields with indexes of their own: it copies
// slots 4-14 and the private pointer of the merged record into its own, so
// every operation from slot 3 on works through dc->privateData (never the
// private handle).
//
// The merged dictionary has no scroller of its own: Extension answers the
// sum of the members' scroller counts and CollectWords samples the members'
// scroller windows. Members without a scroller (search dictionaries) count
// nothing there.
//
// Single-threaded.
#pragma once

#include "core/dbfiles/dict.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Memory category of the private block.
constexpr u32 MERGEDC_CATEGORY = 13;

// Fills the caller's record with the merged operations (all 15 slots), no
// scroller, and a zeroed private block with room for n members. The group
// database handle is kept for the group record extractor (null for the
// local dictionary's field merge).
void MergeDCPtrCreate(DCObject_t* record, u32 n, void* groupDatabase);

// The same in a new handle (category 1); the owner deactivates, calls
// Destroy, then frees the handle.
mmHandle MergeDCCreate(u32 n, void* groupDatabase);

// Appends a member given by pointer (not owned) and activates it; answers 1,
// or 0 when the merged dictionary is full or not active.
int MergeDCAddDictionary(DCObject_t* merged, DCObject_t* member);

// Appends a member given by handle (owned from then on: destroyed and freed
// with the merged dictionary) and answers its activation's result: 1, or 0
// when it could not be added (the handle then stays the caller's).
int MergeDCHAddDictionary(DCObject_t* merged, mmHandle member);

// The member (by the order of adding) whose records hold posting n of the
// current entry, or -1 when there is no such posting. The group dictionary
// tells its record extractor the member before positioning.
i32 MergeDCPostingOwner(const DCObject_t* merged, u32 index);

// The number of members added.
u32 MergeDCMemberCount(const DCObject_t* merged);
