// Inverted-list buffers and redirectors: two records with the calling shape
// of a posting-list decoder (invert.h).
//
// The inverted-list buffer serves postings that lie in memory (a term whose
// postings sit in its index entry); the redirector keeps a copy of any
// decoder record in a handle of its own and counts activations, so that a
// caller can hold one reader whatever the source of its postings.
#pragma once

#include "core/dbfiles/invert.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Fills the record over count postings (InvertPosting_t, ascending) held in
// the memory handle, which the record takes over and frees on Destroy. A
// null handle or a count of 0 gives a list without postings. The 16-bit
// value is kept. The spill-file argument is accepted for callers and must be
// null. Read is left empty (null); the postings are handed out through the
// record's chunk, so InvertStep takes them without a call.
void InvbufHandlePtrCreate(InvertObject_t* list, mmHandle postings, u32 count, u16 callerValue,
                           mmHandle spillFile);

// The redirector record.
struct InvbufRedirector_t {
    // Counts; the first activation takes the wrapped list's current posting.
    void (*Activate)(InvbufRedirector_t* reader);
    void (*DeActivate)(InvbufRedirector_t* reader);
    // Destroys the wrapped list and frees the copy.
    void (*Destroy)(InvbufRedirector_t* reader);
    void (*Next)(InvbufRedirector_t* reader);
    void (*SkipTo)(InvbufRedirector_t* reader, u32 record, u32 field);

    u32 record;  // INVERT_END after the last posting
    u16 field;
    u8 sub;
    u8 word;
    mmHandle copyHandle;   // holds the copy of the wrapped list record
    InvertObject_t* copy;  // its pointer while active
    u32 activations;
};

// Fills the reader and copies the list record into a new handle (category
// 4); the wrapped list belongs to the reader from then on.
void InvbufRedirectorPtrCreate(InvbufRedirector_t* reader, const InvertObject_t* list);
