// The lowering rule of the proximity operators (snode_lower.h), one row a
// case: the operands' first postings as the rule reads them, and what it
// decides. Each statement a differential run once found wrong through the
// rule is a row here, with the operands it presented.
#include "core/search/snode_lower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snode_lower_test {

using Op = SNodeLowerOperand_t;

Op AtLevel(u32 level) {
    Op o;
    o.level = level;
    return o;
}
// A word whose list holds full places.
Op Full() {
    return AtLevel(SNODE_LEVEL_FULL);
}
// A list that knows fields alone (a field's bitmap).
Op FieldsOnly() {
    return AtLevel(SN_FNEAR);
}
// A list that knows sub-units but no words.
Op SubUnitsOnly() {
    return AtLevel(SN_SNEAR);
}
// A word kept as a record bitmap.
Op Bitmap() {
    return AtLevel(SN_AND);
}
// A stop word's own node (empty, standing anywhere).
Op StopWord() {
    Op o = AtLevel(SN_AND);
    o.empty = true;
    o.standsAnywhere = true;
    return o;
}
// An operand whose first posting is a stop word's: an operator over a stop
// word and other words, or a stop word's record read back from a stored
// result.
Op StopFirst() {
    Op o = AtLevel(SN_AND);
    o.standsAnywhere = true;
    return o;
}
// An operator over stop words alone (empty) whose first posting is no stop
// word's own.
Op EmptyOperator() {
    Op o = AtLevel(SN_AND);
    o.empty = true;
    return o;
}
Op Ended() {
    return Op{};
}
// A record-bitmap posting of a word that is no stop word waits behind the
// stop word's at the first record.
Op Behind(Op o) {
    o.unplacedBehind = true;
    return o;
}
// The same operand's first posting over the whole database.
Op Probed(Op o, u32 level, bool standsAnywhere) {
    o.probe = SNodeProbeAnswer::kFound;
    o.probedLevel = level;
    o.probedStandsAnywhere = standsAnywhere;
    return o;
}
Op ProbedNothing(Op o) {
    o.probe = SNodeProbeAnswer::kNothing;
    return o;
}
Op ProbeUnread(Op o) {
    o.probe = SNodeProbeAnswer::kUnknown;
    return o;
}

struct LowerRow {
    const char* what;
    u32 opKind;
    std::vector<Op> operands;
    u32 kind;  // the kind decided
    bool broadened;
    std::vector<u32> split;  // the operands that keep the old operator
};

const u32 kFull = SNODE_LEVEL_FULL;

const LowerRow kLowerRows[] = {
    // What needs no detail, and operands with all the detail needed.
    {"AND needs no places", SN_AND, {Bitmap(), Full()}, SN_AND, false, {}},
    {"OR needs no places", SN_OR, {Bitmap(), StopWord()}, SN_OR, false, {}},
    {"full places keep WNEAR", SN_WNEAR, {Full(), Full(), Full()}, SN_WNEAR, false, {}},
    {"FNEAR needs fields alone", SN_FNEAR, {FieldsOnly(), Full()}, SN_FNEAR, false, {}},
    {"SNEAR needs sub-units alone", SN_SNEAR, {SubUnitsOnly(), Full()}, SN_SNEAR, false, {}},
    // Rule 1: an operand at its end tells nothing.
    {"an ended operand is left out", SN_WNEAR, {Full(), Ended()}, SN_WNEAR, false, {}},
    {"an ended operand keeps nothing", SN_FNEAR, {Ended(), StopWord(), Full()}, SN_AND, false, {}},
    // Rules 4 and 5: the lowest level, broadened for a list lacking places.
    {"FNEAR over a bitmap acts as AND", SN_FNEAR, {Full(), Bitmap()}, SN_AND, true, {}},
    {"WNEAR over fields alone acts as FNEAR", SN_WNEAR, {Full(), FieldsOnly()}, SN_FNEAR, true, {}},
    {"WSEQ over sub-units alone acts as SNEAR",
     SN_WSEQ,
     {SubUnitsOnly(), Full()},
     SN_SNEAR,
     true,
     {}},
    {"the lowest level decides",
     SN_SNEAR,
     {SubUnitsOnly(), Bitmap(), FieldsOnly()},
     SN_AND,
     true,
     {0, 2}},
    {"an empty operator broadens nothing", SN_FNEAR, {EmptyOperator(), Full()}, SN_AND, false, {}},
    // Rule 6: the operands with more detail keep the operator.
    {"a phrase with a stop word", SN_WNEAR, {Full(), StopWord(), Full()}, SN_AND, false, {0, 2}},
    {"a stop word between chains",
     SN_WSEQ,
     {Full(), StopWord(), Full(), Full()},
     SN_AND,
     false,
     {0, 2, 3}},
    {"FNEAR keeps its operator past a bitmap",
     SN_FNEAR,
     {Full(), Bitmap(), Full()},
     SN_AND,
     true,
     {0, 2}},
    {"SNEAR over fields alone keeps the rest",
     SN_SNEAR,
     {FieldsOnly(), SubUnitsOnly(), Full()},
     SN_FNEAR,
     true,
     {1, 2}},
    {"one operand with the detail keeps nothing",
     SN_WNEAR,
     {StopWord(), Full()},
     SN_AND,
     false,
     {}},
    // Rule 7: a broadened chain keeps no operator of its own.
    {"a broadened WSEQ splits nothing",
     SN_WSEQ,
     {FieldsOnly(), Full(), Full()},
     SN_FNEAR,
     true,
     {}},
    {"a stop word and a list lacking words",
     SN_WNEAR,
     {StopWord(), SubUnitsOnly(), Full(), Full()},
     SN_AND,
     true,
     {}},

    // The cases the rule once answered wrong.
    // A stop word's record read back from a stored result is no stop
    // word's node, yet stands anywhere: proximity over it is not broadened.
    {"FNEAR(stop word read back,a)", SN_FNEAR, {StopFirst(), Full()}, SN_AND, false, {}},
    {"FNEAR(stop word read back,a,b)",
     SN_FNEAR,
     {StopFirst(), Full(), Full()},
     SN_AND,
     false,
     {1, 2}},
    // WNEAR(3,"PLA*","LIVE*","LAEX*") over a bitmap of LIVER: WNEAR of
    // PLA* and LAEX* alone lacked the record where the chain runs through
    // LIVER (words 5, 8 and 9 of a sentence).
    {"WNEAR(3,PLA*,LIVE* as a bitmap,LAEX*)",
     SN_WNEAR,
     {Full(), Bitmap(), Full()},
     SN_AND,
     true,
     {}},
    {"WSEQ(3,PLA*,LIVE* as a bitmap,LAEX*)", SN_WSEQ, {Full(), Bitmap(), Full()}, SN_AND, true, {}},
    // SNEAR(OR("AND","DISEASE"),"BLOOD") exact over a stored result: the
    // OR began there with the stop word, over the whole database with
    // DISEASE's full place, and the search over the database kept SNEAR.
    {"SNEAR(OR(stop word,DISEASE),BLOOD) read again",
     SN_SNEAR,
     {Probed(StopFirst(), kFull, false), Full()},
     SN_SNEAR,
     false,
     {}},
    {"an operand the database reads as nothing",
     SN_SNEAR,
     {ProbedNothing(StopFirst()), Full()},
     SN_SNEAR,
     false,
     {}},
    {"the database's first posting a stop word's too",
     SN_SNEAR,
     {Probed(StopFirst(), SN_AND, true), Full()},
     SN_AND,
     false,
     {}},
    {"a probe that could not read",
     SN_SNEAR,
     {ProbeUnread(StopFirst()), Full()},
     SN_AND,
     false,
     {}},
    // FNEAR("OF",a,IN(b,"AB")) with record bitmaps, b's list knowing fields
    // alone: taken as AND, a and b were found in different fields.
    {"FNEAR(OF,a,IN(b,AB))", SN_FNEAR, {StopWord(), Full(), FieldsOnly()}, SN_AND, false, {1, 2}},
    // WNEAR(4,AND("HE*","AND"),"MONHEPLIN") with record bitmaps: the AND
    // began with the stop word's posting where the truncation's bitmap
    // posting waited behind it, and was taken as standing anywhere.
    {"WNEAR(4,AND(HE* as a bitmap,AND),MONHEPLIN)",
     SN_WNEAR,
     {Behind(StopFirst()), Full()},
     SN_AND,
     true,
     {}},
    {"FNEAR over an unplaced word behind a stop word",
     SN_FNEAR,
     {Behind(StopFirst()), Full(), Full()},
     SN_AND,
     true,
     {1, 2}},
    {"an unplaced word behind, read again",
     SN_SNEAR,
     {Behind(Probed(StopFirst(), SN_AND, true)), Full()},
     SN_AND,
     true,
     {}},
};

TEST(SNodeLowerTest, EachCaseOfTheRule) {
    for (const LowerRow& row : kLowerRows) {
        SCOPED_TRACE(row.what);
        const SNodeLowering_t got = SNodeLowerProximity(row.opKind, row.operands.data(),
                                                        static_cast<u32>(row.operands.size()));
        EXPECT_EQ(got.kind, row.kind);
        EXPECT_EQ(got.broadened, row.broadened);
        EXPECT_EQ(got.split, row.split);
    }
}

TEST(SNodeLowerTest, LevelsOfPositions) {
    EXPECT_EQ(SNodeLevelOf(SNODE_NO_POSITION), SN_AND);
    EXPECT_EQ(SNodeLevelOf(SNodePosition(3, 0xFF, 0xFF)), SN_FNEAR);
    EXPECT_EQ(SNodeLevelOf(SNodePosition(3, 2, 0xFF)), SN_SNEAR);
    EXPECT_EQ(SNodeLevelOf(SNodePosition(3, 2, 7)), SNODE_LEVEL_FULL);
    EXPECT_EQ(SNodeLevelOf(SNodePosition(0, 0, 0)), SNODE_LEVEL_FULL);
}

}  // namespace snode_lower_test
