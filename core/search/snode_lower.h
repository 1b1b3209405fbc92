// The lowering of a proximity operator (FNEAR, SNEAR, WNEAR(n), WSEQ(n)):
// the one rule that says whether an operator whose operands lack the
// detail it needs is taken at a lower level, which operands keep the
// operator between them, and whether its matches are broadened.
//
// A level is the detail of place a posting has: none (a record bitmap's
// posting, a stop word's, a stored result's without places: the level of
// AND), a field alone (FNEAR), a field and a sub-unit without a word
// (SNEAR), or a full place (SNODE_LEVEL_FULL). An operator needs the
// detail of its own kind: FNEAR a field, SNEAR a sub-unit, WNEAR and WSEQ a
// word. At First the operator looks at each operand's first posting:
//
// 1. An operand at its end has no posting to tell and is left out of the
//    rule.
// 2. An operand whose first posting is a stop word's stands in every record
//    by what the word is. In an exact evaluation over a stored result, one
//    that is built over other words too (an OR of a stop word and a word)
//    is read again over the whole database (snode_probe.h), and the first
//    posting found there is the one that counts: over the stored result's
//    records alone its other words may be missing where, over the
//    database, they are not. One that finds nothing there is left out.
// 3. An operand stands anywhere when its first posting's term is a stop
//    word and no posting of that record that lacks places for a want of
//    the index (a record bitmap's, of a word that is no stop word) waits
//    behind it: then the operand has words in the record whose places the
//    index does not hold.
// 4. Let c be the lowest level among the operands' first postings. When c
//    is below the operator's kind, the operator is taken at level c; else
//    it stays as it is.
// 5. The matches are broadened (they may hold more than the statement's
//    answer: the operator is marked lowered and the search's
//    degraded-proximity flag is set) when an operand lacks a detail the
//    operator needs, is not empty (a stop word's own node) and does not
//    stand anywhere: its list lacks the places, the statement does not.
// 6. The operands with more detail than c keep the operator between them:
//    where at least two have, they move into a new operator of the old
//    kind, which becomes the last operand of the lowered one (a phrase with
//    a stop word is taken as AND of the stop word and WNEAR of the other
//    words; FNEAR("OF",a,IN(b,"AB")), b's list knowing fields alone, as
//    AND of "OF" and FNEAR(a,IN(b,"AB"))). The new operator lowers itself
//    by this rule again at its own First.
// 7. Except a WNEAR or WSEQ whose matches rule 5 broadens: no operand keeps
//    an operator of its own, all are taken at level c. A chain of words
//    loses no link: in WNEAR(n,a,x,b) a and b may stand 2n words apart
//    through x, and where x's list lacks the places a WNEAR of a and b
//    alone would find less than the exact answer, which a broadened one
//    must hold. A stop word has no place at all, so the other words stand
//    beside each other, as the statement means: rule 6 holds for it.
//
// Only the first postings are looked at: an operand merging several lists
// (a truncation, an OR) may come to records it knows only from a bitmap
// later on; the operators that need places take such a record at the level
// its postings have (snode_prox.cpp).
//
// SNodeLowerProximity decides the rule over what SNodeLowerGather reads of
// each operand; the next case the rule must answer is a row of its table
// test (core/search/tests/snode_lower_test.cpp) before it is a change here.
#pragma once

#include <vector>

#include "core/runtime/kvtypes.h"
#include "core/search/snode.h"
#include "core/search/snode_probe.h"

struct SNodeMulti_t;

// A full place: field, sub-unit and word.
constexpr u32 SNODE_LEVEL_FULL = SN_WSEQ + 1;
// No first posting to tell (an operand at its end, or one the whole
// database reads as finding nothing).
constexpr u32 SNODE_LEVEL_NONE = 0xFFFFFFFF;

// The level of detail of a posting's position (SN_AND, SN_FNEAR, SN_SNEAR
// or SNODE_LEVEL_FULL).
u32 SNodeLevelOf(u32 position);

// What the rule reads of one operand.
struct SNodeLowerOperand_t {
    // Its first posting: the level (SNODE_LEVEL_NONE at its end) and
    // whether its term stands anywhere (SNodeStandsAnywhere).
    u32 level = SNODE_LEVEL_NONE;
    bool standsAnywhere = false;
    // The operand is empty (SN_EMPTY: a stop word's own node, or an
    // operator over such nodes alone).
    bool empty = false;
    // Looked at for a first posting of a stop word at record level only:
    // a posting without places of a word that does not stand anywhere
    // waits behind it in the same record (rule 3).
    bool unplacedBehind = false;
    // The same operand's first posting over the whole database (rule 2):
    // kFound with its level and whether its term stands anywhere; kNothing;
    // kUnknown where it was not read, or could not be (the first posting
    // above counts then).
    SNodeProbeAnswer probe = SNodeProbeAnswer::kUnknown;
    u32 probedLevel = SNODE_LEVEL_NONE;
    bool probedStandsAnywhere = false;
};

// What the rule decides for an operator.
struct SNodeLowering_t {
    u32 kind = 0;            // the operator's kind from now on (its own when not lowered)
    bool broadened = false;  // rule 5
    // The operands (by index) that move into a new operator of the old
    // kind (rule 6): none, or at least two.
    std::vector<u32> split;
};

// The rule for an operator of kind opKind over count operands. An operator
// that needs no detail (OR, NOT, AND) keeps its kind.
SNodeLowering_t SNodeLowerProximity(u32 opKind, const SNodeLowerOperand_t* operands, u32 count);

// Reads what the rule needs of one operand of the operator node, the
// operand standing on its first posting: where the operator was built
// for an exact evaluation over a stored result and the operand's first
// posting is a stop word's at record level, the operand is built again and
// read over the whole database (rule 2).
SNodeLowerOperand_t SNodeLowerGather(const SNodeMulti_t* m, const SNode_t& operand);
