// The lowering of a proximity operator: the rule (snode_lower.h) and what it
// reads of the operands.
#include "core/search/snode_lower.h"

#include <algorithm>

#include "core/search/ptree.h"
#include "core/search/snode_multi_internal.h"

namespace {

// Whether, under an operand whose first posting is a stop word's, a posting
// of the same record that lacks its places (a record bitmap's, at the same
// record-level position) waits behind it (rule 3). The node tree is as
// deep as the statement's parse tree, which the parser bounds.
bool UnplacedBehindStop(const SNode_t& node, u32 record, u32 depth) {
    if (node.kind > SN_WSEQ || depth > PN_MAX_DEPTH)
        return false;
    const SNodeMulti_t* m = SNodeMultiOf(&node);
    auto unplaced = [&](const SNode_t& c) {
        if (SNodeAtEnd(&c) || c.current.record != record)
            return false;
        if (c.kind <= SN_WSEQ)
            return UnplacedBehindStop(c, record, depth + 1);
        return SNodeLevelOf(c.current.position) == SN_AND && !SNodeStandsAnywhere(c.termId);
    };
    if (node.kind == SN_OR && m->leafCount > 0) {
        for (u32 i = 0; i < m->leafCount; ++i) {
            if (unplaced(*m->leaves[i]))
                return true;
        }
        return false;
    }
    for (u32 i = 0; i < m->childCount; ++i) {
        if (unplaced(m->children[i]))
            return true;
    }
    return false;
}

// The level an operand takes part at (rules 1 and 2) and whether it stands
// anywhere (rule 3).
u32 OperandLevel(const SNodeLowerOperand_t& o, bool* anywhere) {
    *anywhere = false;
    if (o.level == SNODE_LEVEL_NONE || o.probe == SNodeProbeAnswer::kNothing)
        return SNODE_LEVEL_NONE;
    const bool probed = o.probe == SNodeProbeAnswer::kFound;
    const u32 level = probed ? o.probedLevel : o.level;
    const bool stands = probed ? o.probedStandsAnywhere : o.standsAnywhere;
    *anywhere = stands && !(level == SN_AND && o.unplacedBehind);
    return level;
}

}  // namespace

u32 SNodeLevelOf(u32 position) {
    if (SNodeField(position) == 0xFFFF)
        return SN_AND;
    if (SNodeSub(position) == 0xFF)
        return SN_FNEAR;
    if (SNodeWord(position) == 0xFF)
        return SN_SNEAR;
    return SNODE_LEVEL_FULL;
}

SNodeLowering_t SNodeLowerProximity(u32 opKind, const SNodeLowerOperand_t* operands, u32 count) {
    SNodeLowering_t out;
    out.kind = opKind;
    if (opKind <= SN_AND)
        return out;  // OR, NOT and AND need no detail
    std::vector<u32> levels(count, SNODE_LEVEL_NONE);
    u32 c = SNODE_LEVEL_FULL;
    for (u32 i = 0; i < count; ++i) {
        bool anywhere = false;
        const u32 level = levels[i] = OperandLevel(operands[i], &anywhere);
        if (level == SNODE_LEVEL_NONE || level == SNODE_LEVEL_FULL)
            continue;
        if (opKind > level && !operands[i].empty && !anywhere)
            out.broadened = true;  // rule 5
        c = std::min(c, level);
    }
    if (c >= opKind)
        return out;  // rule 4: every operand has the detail
    out.kind = c;
    const bool chain = opKind == SN_WNEAR || opKind == SN_WSEQ;
    if (chain && out.broadened)
        return out;  // rule 7
    for (u32 i = 0; i < count; ++i) {
        if (levels[i] != SNODE_LEVEL_NONE && levels[i] > c)
            out.split.push_back(i);  // rule 6
    }
    if (out.split.size() < 2)
        out.split.clear();
    return out;
}

SNodeLowerOperand_t SNodeLowerGather(const SNodeMulti_t* m, const SNode_t& operand) {
    SNodeLowerOperand_t o;
    o.empty = operand.kind == SN_EMPTY;
    if (SNodeAtEnd(&operand))
        return o;
    o.level = SNodeLevelOf(operand.current.position);
    o.standsAnywhere = SNodeStandsAnywhere(operand.termId);
    if (o.level != SN_AND || !o.standsAnywhere)
        return o;
    if (m->probes && operand.source && SEParseChildCount(operand.source) > 0) {
        SNodePosting_t first{};
        u16 termId = operand.termId;
        o.probe =
            SNodeProbeFirst(m->context, operand.source, m->probeHasLimit ? &m->probeLimit : nullptr,
                            m->probeFlag, &first, &termId);
        if (o.probe == SNodeProbeAnswer::kFound) {
            o.probedLevel = SNodeLevelOf(first.position);
            o.probedStandsAnywhere = SNodeStandsAnywhere(termId);
        }
    }
    o.unplacedBehind = UnplacedBehindStop(operand, operand.current.record, 0);
    return o;
}
