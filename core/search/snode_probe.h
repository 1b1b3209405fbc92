// An operand's first posting over the whole database, read from the record
// text.
//
// A proximity operator lowers itself at First when an operand's first
// posting lacks the detail it needs, and an operand over a stop word (an
// OR of a stop word and other words, say) starts with the stop word's
// posting exactly when its other words are missing from its first record.
// An exact evaluation over a stored result reads the words of that result's
// records only, while a stop word stands in every record of the database:
// there an operand's first record may look bare of its words where, over
// the whole database, it is not (or the other way round). So that the
// exact evaluation decides as a search over the whole database decides,
// the operator builds such an operand again and reads its first posting
// with every word found in the record text, a window of records at a time
// from the first record of the database.
#pragma once

#include "core/runtime/kvtypes.h"
#include "core/search/snode.h"

struct LocalSEState_t;

// Where an operand's first posting over the whole database stands.
enum class SNodeProbeAnswer {
    kFound,    // *first holds it
    kNothing,  // the operand finds nothing in the database
    kUnknown,  // it could not be read (a pending error, no memory)
};

// The first posting of the operand built from `source` under the limit (or
// null) and flag, every word read from the record text through the
// context's record copy (the context evaluates a statement again over a
// stored result: exactOverResult). Leaves the context's node costs as they
// were.
SNodeProbeAnswer SNodeProbeFirst(LocalSEState_t* context, PNode_t* source,
                                 const SNodeLimitInfo_t* limit, u32 flag, SNodePosting_t* first,
                                 u16* termId);
