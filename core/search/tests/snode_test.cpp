// Search nodes over MINI, opened through the list, in both inverted
// layouts: Boolean, proximity, field and term nodes deliver the records
// and every posting that takes part, stop words act as all records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "core/runtime/cfgitems.h"
#include "core/search/snode_multi_internal.h"
#include "core/search/tests/search_test_support.h"

namespace snode_test {

using setest::Hit;
using setest::Records;
using volbuild::InvertedLayout;

class SNodeMiniTest : public setest::SearchDbTest,
                      public testing::WithParamInterface<InvertedLayout> {};

TEST_P(SNodeMiniTest, FormsGiveTheirRecords) {
    OpenMini(GetParam());
    struct Case {
        const char* form;
        std::vector<u32> records;
    } cases[] = {
        {R"(AND("HEART","LUNG"))", {1, 5}},
        {R"(OR("HEART","LIVER"))", {1, 3, 5, 6}},
        {R"(NOT("HEART","LUNG"))", {3, 6}},
        {R"(FNEAR("HEART","LUNG"))", {1, 5}},
        {R"(SNEAR("HEART","LUNG"))", {1}},
        {R"(WSEQ(1,"LUNG","CANCER"))", {1, 2}},
        {R"(WNEAR(2,"LUNG","CANCER"))", {1, 2, 4}},
        {R"(IN("HEART","TI"))", {1, 6}},
        {R"(IN(IN("HEART","TI","AB"),"AB"))", {1, 3, 5}},
        {R"("L*")", {1, 2, 3, 4, 5}},
        {R"("THE")", {1, 2, 3, 4, 5, 6}},
        {R"("XYZZY")", {}},
        {R"(IN("HEART","XX"))", {}},
        {R"(ALL)", {1, 2, 3, 4, 5, 6}},
        {R"(AND("THE","CANCER"))", {1, 2, 4}},
        {R"(OR("XYZZY","RISK"))", {1}},
        {R"(WSEQ(1,"CANCER","LUNG"))", {}},
        {R"(WSEQ(2,"CANCER","LUNG"))", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Records(Eval(c.form)), c.records);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_P(SNodeMiniTest, OperatorsDeliverEveryPostingThatTakesPart) {
    OpenMini(GetParam());
    EXPECT_EQ(
        Eval(R"(AND("HEART","LUNG"))"),
        (std::vector<Hit>{
            {1, 1, 1, 1}, {1, 1, 1, 2}, {1, 2, 1, 1}, {1, 2, 2, 2}, {5, 2, 1, 1}, {5, 2, 2, 1}}));
    // LUNG R1(2,1,1) is shared: once.
    EXPECT_EQ(Eval(R"(OR("LUNG","L*"))"), Eval(R"("L*")"));
    // NOT drops every posting of an excluded record.
    EXPECT_EQ(Eval(R"(NOT("LUNG","CANCER"))"), (std::vector<Hit>{{5, 2, 1, 1}}));
    EXPECT_EQ(Eval(R"(WSEQ(1,"LUNG","CANCER"))"),
              (std::vector<Hit>{{1, 2, 1, 1}, {1, 2, 1, 2}, {2, 1, 1, 1}, {2, 1, 1, 2}}));
    EXPECT_EQ(Eval(R"(SNEAR("HEART","LUNG"))"), (std::vector<Hit>{{1, 1, 1, 1}, {1, 1, 1, 2}}));
}

// FNEAR and SNEAR deliver the postings AND delivers that lie in a unit
// (field; field and sub-unit) every operand has a posting in, in order and
// once: operands sharing postings (a word and its truncation), three
// operands, a unit only some of them reach.
TEST_P(SNodeMiniTest, UnitOperatorsKeepTheAndPostingsOfSharedUnits) {
    OpenMini(GetParam());
    const std::vector<std::vector<const char*>> operandSets = {{"HEART", "LUNG"},
                                                               {"LUNG", "L*"},
                                                               {"LUNG", "CANCER"},
                                                               {"HEART", "LUNG", "L*"},
                                                               {"L*", "HEART", "CANCER"}};
    for (const auto& operands : operandSets) {
        std::string list;
        std::vector<std::vector<Hit>> each;
        for (const char* w : operands) {
            list += std::string(list.empty() ? "" : ",") + "\"" + w + "\"";
            each.push_back(Eval("\"" + std::string(w) + "\""));
        }
        const std::vector<Hit> all = Eval("AND(" + list + ")");
        for (const bool bySub : {false, true}) {
            auto unit = [bySub](const Hit& h) {
                return std::tuple(h.record, h.field, bySub ? h.sub : 0u);
            };
            std::vector<Hit> want;
            for (const Hit& h : all) {
                const bool everyOperand =
                    std::all_of(each.begin(), each.end(), [&](const std::vector<Hit>& hits) {
                        return std::any_of(hits.begin(), hits.end(),
                                           [&](const Hit& o) { return unit(o) == unit(h); });
                    });
                if (everyOperand)
                    want.push_back(h);
            }
            const std::string form = (bySub ? "SNEAR(" : "FNEAR(") + list + ")";
            EXPECT_EQ(Eval(form), want) << form;
        }
    }
}

TEST_P(SNodeMiniTest, StopWordIsEmptyAllRecords) {
    OpenMini(GetParam());
    u32 kind = 0;
    std::vector<Hit> hits = Eval(R"("THE")", nullptr, &kind);
    EXPECT_EQ(kind, SN_EMPTY);
    ASSERT_EQ(hits.size(), 6u);
    EXPECT_EQ(hits[0].field, 0xFFFFu);
    Eval(R"("XYZZY")", nullptr, &kind);
    EXPECT_EQ(kind, SN_TERM);
}

// Attached to a stored result, a closed term node reads its own term's
// postings out of it (a text node); Close turns it back into a reader of
// the inverted file. Operators hand the result on to their terms.
TEST_P(SNodeMiniTest, AttachedTermsReadAStoredResultUntilClosed) {
    OpenMini(GetParam());
    const std::string form = R"(AND("HEART","LUNG"))";
    PNode_t* tree = PNodeCreate(form.c_str(), 16);
    ASSERT_NE(tree, nullptr);
    SEParseActivate(tree);
    NodeCacheStartCollecting();
    mmHandle h = SNodeCreate(&state_, tree, nullptr, 0);
    ASSERT_NE(h, nullptr);
    SNode_t* root = static_cast<SNode_t*>(h);
    auto walk = [root] {
        std::vector<Hit> out;
        root->Open(root);
        for (root->First(root); !SNodeAtEnd(root); root->Next(root))
            out.push_back(setest::HitOf(root->current));
        root->Close(root);
        return out;
    };
    const std::vector<Hit> fromIndex = walk();
    ASSERT_EQ(Records(fromIndex), (std::vector<u32>{1, 5}));
    // A result in which HEART and LUNG meet only in record 3, and a term
    // that is not in the statement in record 2.
    SearchResult_t result{};
    result.kind = SNODE_RESULT_POSTINGS;
    result.counts[0] = 2;
    SNodeStoreInit(&result.store, 12, 64);
    const u32 heart = NodeCacheCheckin(state_.registration, "HEART", nullptr, 1);
    const u32 lung = NodeCacheCheckin(state_.registration, "LUNG", nullptr, 1);
    const u32 other = NodeCacheCheckin(state_.registration, "LIVER", nullptr, 1);
    for (const SNodeElement_t& e : {SNodeElement_t{2, SNodePosition(1, 1, 1), other},
                                    SNodeElement_t{2, SNodePosition(1, 1, 2), lung},
                                    SNodeElement_t{3, SNodePosition(1, 1, 1), heart},
                                    SNodeElement_t{3, SNodePosition(2, 1, 3), lung}})
        ASSERT_TRUE(SNodeStoreAppend(&result.store, e));
    SNodeAttach_t descriptor{tree, nullptr, &state_, 1, &result};
    root->Attach(root, &descriptor);
    EXPECT_EQ(walk(), (std::vector<Hit>{{3, 1, 1, 1}, {3, 2, 1, 3}}));
    // Closed, the terms read the inverted file again.
    EXPECT_EQ(walk(), fromIndex);
    // A result without term ids is no source for a term: nothing changes.
    SearchResult_t plain{};
    plain.kind = SNODE_RESULT_POSTINGS;
    SNodeStoreInit(&plain.store, 8, 64);
    descriptor.result = &plain;
    root->Attach(root, &descriptor);
    EXPECT_EQ(walk(), fromIndex);
    SNodeFree(h);
    SNodeStoreFree(&result.store);
    SNodeStoreFree(&plain.store);
    NodeCacheClearCollection();
    SEParseDeActivate(tree);
    SEParseDestroy(tree);
    mmFree(tree);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SNodeMiniTest,
                         testing::Values(InvertedLayout::kVxci, InvertedLayout::kOld));

}  // namespace snode_test

namespace snode_test {

class SNodeBuiltTest : public setest::SearchDbTest {
  protected:
    // A database of one field TI whose records are the given titles.
    void OpenTitles(const std::vector<std::string>& titles,
                    volbuild::InvertedLayout layout = volbuild::InvertedLayout::kVxci) {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = "PROX";
        spec.records.clear();
        for (const std::string& t : titles)
            spec.records.push_back({{{"TI", t}}, {}});
        spec.index.inverted.layout = layout;
        BuildSpec(spec, "PROX1");
        VirtualDatabase_t* db = Open("PROX");
        ASSERT_NE(db, nullptr);
        MakeState(db);
    }
};

TEST_F(SNodeBuiltTest, WordDistances) {
    OpenTitles({"gap gap alpha gap beta", "gap gap alpha gap gap beta", "beta gap alpha",
                "gap beta alpha", "alpha beta gamma", "alpha gamma beta"});
    struct Case {
        const char* form;
        std::vector<u32> records;
    } cases[] = {
        {R"(WNEAR(2,"ALPHA","BETA"))", {1, 3, 4, 5, 6}},     // 3/5, 3/1, 3/2 match; 3/6 not
        {R"(WSEQ(2,"ALPHA","BETA"))", {1, 5, 6}},            // 3/2 and 3/1 are out of order
        {R"(WSEQ(2,"ALPHA","ALPHA"))", {}},                  // the same word does not follow itself
        {R"(WSEQ(0,"ALPHA","ALPHA"))", {1, 2, 3, 4, 5, 6}},  // WSEQ(0): the same word only
        {R"(WSEQ(0,"ALPHA","BETA"))", {}},
        {R"(WSEQ(1,"ALPHA","BETA","GAMMA"))", {5}},
        {R"(WSEQ(1,"ALPHA","GAMMA","BETA"))", {6}},
        {R"(WNEAR(1,"ALPHA","BETA","GAMMA"))", {5}},
        {R"(WNEAR(1,"BETA","ALPHA","GAMMA"))", {}},  // neighbours in the order written
        {R"(WNEAR(2,"BETA","ALPHA","GAMMA"))", {5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Records(Eval(c.form)), c.records);
    }
    // A run within the window is delivered whole; words too far are not.
    EXPECT_EQ(Eval(R"(WNEAR(2,"ALPHA","BETA"))")[0], (Hit{1, 1, 1, 3}));
}

// Two words within a distance: every posting with a partner in its
// sentence is delivered, in position order, each once (a word paired with
// itself too), and no other.
TEST_F(SNodeBuiltTest, TwoWordDistancesDeliverEveryPartneredPosting) {
    OpenTitles({"alpha beta alpha. beta gap gap alpha. alpha", "beta alpha"});
    const Hit a11{1, 1, 1, 1}, b12{1, 1, 1, 2}, a13{1, 1, 1, 3}, b21{1, 1, 2, 1}, a24{1, 1, 2, 4},
        a31{1, 1, 3, 1}, b2{2, 1, 1, 1}, a2{2, 1, 1, 2};
    struct Case {
        const char* form;
        std::vector<Hit> hits;
    } cases[] = {
        {R"(WNEAR(1,"ALPHA","BETA"))", {a11, b12, a13, b2, a2}},
        {R"(WNEAR(3,"ALPHA","BETA"))", {a11, b12, a13, b21, a24, b2, a2}},
        {R"(WSEQ(1,"ALPHA","BETA"))", {a11, b12}},
        {R"(WSEQ(1,"BETA","ALPHA"))", {b12, a13, b2, a2}},
        {R"(WSEQ(3,"BETA","ALPHA"))", {b12, a13, b21, a24, b2, a2}},
        {R"(WSEQ(0,"ALPHA","ALPHA"))", {a11, a13, a24, a31, a2}},
        {R"(WNEAR(1,"ALPHA","ALPHA"))", {a11, a13, a24, a31, a2}},
        {R"(WSEQ(1,"ALPHA","ALPHA"))", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Eval(c.form), c.hits);
    }
}

// A word distance ends with its sentence: the words of a sentence from its
// 254th on share word 254, so that the first words of the next sentence lie
// a distance's few positions further on, and are not within it.
TEST_F(SNodeBuiltTest, WordDistancesEndWithTheSentence) {
    std::string words;
    for (int k = 1; k <= 300; ++k)
        words += "w" + std::to_string(k) + " ";
    OpenTitles({words + "alpha. alpha beta alpha"});
    const Hit last{1, 1, 1, 254}, a21{1, 1, 2, 1}, b22{1, 1, 2, 2}, a23{1, 1, 2, 3};
    struct Case {
        const char* form;
        std::vector<Hit> hits;
    } cases[] = {
        {R"(WNEAR(4,"W300","ALPHA"))", {last}},
        {R"(WNEAR(4,"ALPHA","W300"))", {last}},
        {R"(WSEQ(4,"W300","ALPHA"))", {}},
        {R"(WSEQ(4,"W300","BETA"))", {}},
        {R"(WNEAR(4,"BETA","W300"))", {}},
        {R"(WNEAR(1,"ALPHA","BETA"))", {a21, b22, a23}},
        {R"(WNEAR(4,"W250","W300"))", {{1, 1, 1, 250}, last}},
        {R"(WNEAR(3,"W250","W300"))", {}},
        {R"(SNEAR("W300","BETA"))", {}},
        {R"(FNEAR("W300","BETA"))", {last, b22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(Eval(c.form), c.hits);
    }
}

// A term read as one buffer (a truncation's lists merged) hands its
// postings out of one chunk, however many: a record holding more of them
// than a decoded chunk would is taken whole.
TEST_F(SNodeBuiltTest, ProximityTakesARecordLongerThanAChunk) {
    std::string words;
    for (int k = 1; k <= 600; ++k)
        words += "w" + std::to_string(k) + (k == 200 || k == 400 ? ". " : " ");
    OpenTitles({words + "alpha", "w1 alpha"});
    const std::vector<Hit> all = Eval(R"(AND("W*","ALPHA"))");
    EXPECT_EQ(all.size(), 600u + 1 + 2);
    EXPECT_EQ(Eval(R"(FNEAR("W*","ALPHA"))"), all);
    EXPECT_EQ(Eval(R"(WNEAR(1,"W*","ALPHA"))"),
              (std::vector<Hit>{{1, 1, 3, 200}, {1, 1, 3, 201}, {2, 1, 1, 1}, {2, 1, 1, 2}}));
}

TEST_F(SNodeBuiltTest, BitmapLowersProximityToAnd) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    spec.index.bitmapTerms = {"HEART"};
    OpenMini(volbuild::InvertedLayout::kVxci, &spec);
    EXPECT_EQ(Eval(R"("HEART")")[0], (Hit{1, 0xFFFF, 0xFF, 0xFF}));
    for (const char* form : {R"(FNEAR("HEART","LUNG"))", R"(SNEAR("HEART","LUNG"))"}) {
        SCOPED_TRACE(form);
        state_.degraded = 0;
        EXPECT_EQ(Records(Eval(form)), (std::vector<u32>{1, 5}));
        EXPECT_EQ(state_.degraded, 1u);
    }
    state_.degraded = 0;
    Eval(R"(AND("HEART","LUNG"))");
    EXPECT_EQ(state_.degraded, 0u);
    // Two children with positions keep the operator between them; the
    // bitmap joins them by record.
    state_.degraded = 0;
    EXPECT_EQ(Records(Eval(R"(WSEQ(1,"HEART","LUNG","CANCER"))")), (std::vector<u32>{1}));
    EXPECT_EQ(state_.degraded, 1u);
    // A stop word is empty: no degradation reported.
    state_.degraded = 0;
    EXPECT_EQ(Records(Eval(R"(WNEAR(1,"LUNG","THE","CANCER"))")), (std::vector<u32>{1, 2}));
    EXPECT_EQ(state_.degraded, 0u);
}

TEST_F(SNodeBuiltTest, OneListStreamsWithoutMergeTable) {
    OpenMini(volbuild::InvertedLayout::kVxci);
    MergeResetForTests();
    EXPECT_EQ(Records(Eval(R"("HEART")")), (std::vector<u32>{1, 3, 5, 6}));
    EXPECT_EQ(MergeStatsForTests().starts, 0u);
    EXPECT_EQ(Records(Eval(R"("L*")")), (std::vector<u32>{1, 2, 3, 4, 5}));
    EXPECT_EQ(MergeStatsForTests().starts, 1u);
    EXPECT_FALSE(MergeTableOpenForTests());
}

TEST_F(SNodeBuiltTest, ListOf4096IsReadWholeAnd4097StreamsOnItsOwn) {
    std::vector<std::string> titles;
    for (int r = 0; r < 1025; ++r)
        titles.push_back(r < 1024 ? "big big big big bigger bigger bigger bigger" : "bigger");
    OpenTitles(titles);
    MergeResetForTests();
    std::vector<Hit> hits = Eval(R"("BIG*")");
    EXPECT_EQ(hits.size(), 4096u + 4097u);
    EXPECT_EQ(MergeStatsForTests().wholeLists, 1u);
    EXPECT_EQ(MergeStatsForTests().spinOffs, 1u);
    EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end()));
}

TEST_F(SNodeBuiltTest, FieldLimits) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    volbuild::FieldDef f3, f4;
    f3.name = "F3";
    f3.number = 3;
    f4.name = "F4";
    f4.number = 4;
    spec.fields.push_back(f4);
    spec.fields.push_back(f3);
    spec.settings = {{CFG_D62_EXPANSION_FIELDS, "OLDTI,OLDAB"},
                     {CFG_D67_EXPANSION_FIELDS2, "ZZ"},
                     {CFG_D70_ALIAS_FIELDS, "TI,AB"}};
    OpenMini(volbuild::InvertedLayout::kVxci, &spec);
    auto ranges = [](const SNodeLimitInfo_t& l) {
        std::vector<u32> v;
        for (u32 i = 0; i < 2 * l.rangeCount; ++i)
            v.push_back(static_cast<const u32*>(l.ranges)[i]);
        return v;
    };
    SNodeLimitInfo_t limit{}, inner{}, empty1{}, empty2{};
    const char* f34[] = {"F4", "F3"};
    SNodeLimitInfoCreate(&state_, &limit, state_.fields, nullptr, f34, 2);
    EXPECT_EQ(ranges(limit), (std::vector<u32>{3, 4}));
    // Aliases: OLDAB is the second name of D62, ZZ the first of D67.
    const char* aliased[] = {"OLDAB"};
    SNodeLimitInfoCreate(&state_, &inner, state_.fields, nullptr, aliased, 1);
    EXPECT_EQ(ranges(inner), (std::vector<u32>{2, 2}));
    EXPECT_EQ(SNodeLimitNames(&inner), "AB");
    SNodeLimitInfoDestroy(&inner);
    const char* zz[] = {"ZZ", "F3"};
    SNodeLimitInfoCreate(&state_, &inner, state_.fields, &limit, zz, 2);
    EXPECT_EQ(ranges(inner), (std::vector<u32>{3, 3}));  // TI lies outside the enclosing limit
    EXPECT_EQ(SNodeLimitNames(&inner), "F3");
    EXPECT_EQ(SNodeLimitInfoCompare(&limit, &inner), 0);
    EXPECT_EQ(SNodeLimitInfoCompare(&empty1, &empty2), 1);
    const char* none[] = {"XX"};
    SNodeLimitInfoCreate(&state_, &empty1, state_.fields, nullptr, none, 1);
    EXPECT_EQ(empty1.rangeCount, 0u);
    EXPECT_EQ(empty1.names, nullptr);
    SNodeLimitInfoCopy(&empty2, &limit);
    EXPECT_EQ(SNodeLimitInfoCompare(&limit, &empty2), 1);
    for (SNodeLimitInfo_t* l : {&limit, &inner, &empty1, &empty2})
        SNodeLimitInfoDestroy(l);
}

}  // namespace snode_test

namespace snode_test {

// The soft allocations of the term nodes (lists read whole, merged buffers)
// fail where the heap refuses blocks.
TEST_F(SNodeBuiltTest, OutOfMemoryWhileGatheringOrMergingIsError6) {
    // Seven lists of a truncation, each read whole (the smallest, 300
    // postings, in a block of 2408 bytes), then merged into one (3200
    // postings, 25600 bytes).
    std::vector<std::string> titles;
    const int counts[] = {300, 330, 370, 400, 500, 600, 700};
    const char* words[] = {"wa", "wb", "wc", "wd", "we", "wf", "wg"};
    for (int k = 0; k < 7; ++k) {
        for (int r = 0; r < counts[k] / 10; ++r) {
            std::string t;
            for (int i = 0; i < 10; ++i)
                t += std::string(i ? " " : "") + words[k];
            titles.push_back(t);
        }
    }
    OpenTitles(titles);
    EXPECT_EQ(Eval(R"("W*")").size(), 3200u);
    for (size_t refused : {size_t{25600}, size_t{2400}}) {
        SCOPED_TRACE(refused);
        setest::RefuseBlocks(refused, refused + 64);
        MergeResetForTests();
        const std::vector<Hit> hits = Eval(R"(AND("W*","WG"))");
        mmSetHeapForTests(nullptr);
        EXPECT_TRUE(hits.empty());
        EXPECT_EQ(LastErrorCode(), ERR_SEARCH_TOO_LONG);
        EXPECT_FALSE(MergeTableOpenForTests());
        ClearError();
    }
}

TEST_F(SNodeBuiltTest, SkipToAcrossOldWindowsAndVxciBlocks) {
    std::vector<std::string> titles;
    for (int r = 0; r < 3000; ++r)
        titles.push_back(r % 3 == 0 ? "alpha beta" : r % 7 == 0 ? "beta" : "gamma");
    for (auto layout : {volbuild::InvertedLayout::kOld, volbuild::InvertedLayout::kVxci}) {
        SCOPED_TRACE(static_cast<int>(layout));
        DropState();
        OpenTitles(titles, layout);
        const std::vector<Hit> all = Eval(R"("BETA")");
        PNode_t* tree = PNodeCreate(R"("BETA")", 16);
        SEParseActivate(tree);
        NodeCacheStartCollecting();
        mmHandle h = SNodeCreate(&state_, tree, nullptr, 0);
        SNode_t* node = static_cast<SNode_t*>(h);
        node->Open(node);
        node->First(node);
        for (u32 target : {5u, 1024u, 1025u, 2047u, 2048u, 2049u, 2990u, 3001u}) {
            node->SkipTo(node, target, 0);
            auto want = std::lower_bound(all.begin(), all.end(), Hit{target, 0, 0, 0});
            if (want == all.end())
                EXPECT_TRUE(SNodeAtEnd(node)) << target;
            else
                EXPECT_EQ(setest::HitOf(node->current), *want) << target;
        }
        node->Close(node);
        SNodeFree(h);
        NodeCacheClearCollection();
        SEParseDeActivate(tree);
        SEParseDestroy(tree);
        mmFree(tree);
        while (!open_.empty()) {
            VirtualDatabase_t* db = open_.back();
            open_.pop_back();
            DropState();
            db->DeActivate(db);
            db->Destroy(db);
            mmFree(db);
        }
        list_->Destroy(list_);
        mmFree(list_);
        list_ = nullptr;
        std::filesystem::remove_all(Volume("PROX1"));
    }
}

}  // namespace snode_test

namespace snode_test {

TEST_F(SNodeBuiltTest, FieldExtentsLimitWhereOperatorsMatch) {
    volbuild::DatabaseSpec spec = volbuild::MiniSpec();
    // Elements: R1 AB sentence 1 (words 1-3), R5 AB word 2.1.
    spec.extraTerms = {{"@@SE", {{1, 2, 1, 1}, {1, 2, 1, 4}, {5, 2, 2, 1}, {5, 2, 2, 2}}}};
    OpenMini(volbuild::InvertedLayout::kVxci, &spec);
    EXPECT_EQ(Eval(R"(AND("LUNG","@@SE:DB1\,@@SE:MINI"))"), (std::vector<Hit>{{1, 2, 1, 1}}));
    EXPECT_EQ(Eval(R"(AND("HEART","LUNG","@@SE:MINI"))"),
              (std::vector<Hit>{{1, 2, 1, 1}, {5, 2, 2, 1}}));
    // Another member's element, or none named: nothing matches.
    EXPECT_TRUE(Eval(R"(AND("LUNG","@@SE:DB1"))").empty());
    EXPECT_TRUE(Eval(R"(AND("LUNG","@@SE"))").empty());
    // Extents restrict other operands' postings: operators over extents
    // alone find nothing (they stepped into an empty child table).
    for (const char* form : {R"(AND("@@SE:MINI","@@SE"))", R"(OR("@@SE:MINI","@@SE"))",
                             R"(NOT("@@SE:MINI","@@SE"))", R"(FNEAR("@@SE:MINI","@@SE"))"})
        EXPECT_TRUE(Eval(form).empty()) << form;
}

TEST_F(SNodeBuiltTest, ExtentTextForTheDatabase) {
    OpenMini(volbuild::InvertedLayout::kVxci);
    struct Case {
        const char* code;
        const char* text;
        const char* reduced;
    } cases[] = {
        {"DB2", "@@TI:DB1,@@AB:DB2", "@@AB"},
        {"DB12", "@@TI:DB1,@@AB:DB12", "@@AB"},  // the whole code, not its first characters
        {"DB12", "@@TI:DB1,@@AB:DB2", "@@TI"},   // no whole match: a prefix serves
        {"DB2", "@@TI", "@@@@"},
        {"DB2", "@@TI:DB2.@@SE:DB1\\,@@AB:DB2", "@@AB"},  // a path: the last step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::strcpy(state_.code, c.code);
        NodeCacheStartCollecting();
        mmHandle h = SNodeMergeCreate(&state_, state_.dictionary, c.text, nullptr, 0, 1);
        SNode_t* node = static_cast<SNode_t*>(h);
        EXPECT_EQ(node->kind, SN_EXTENT);
        mmHandle text = nullptr;
        NodeCacheGetWord(node->termId, &text, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(static_cast<const char*>(text), c.reduced);
        SNodeFree(h);
        NodeCacheClearCollection();
    }
}

}  // namespace snode_test

namespace snode_test {

// Records of two words repeated many times (runs longer than a decoded
// chunk, than a skip's small chunk and than the run buffers; the room of
// the evaluation's buffer for several records at once), read a
// record run at a time, or several records at once (records: the most a
// turn takes; 0 for one run a turn): the same postings and term ids as a
// posting at a time, whatever the room of the runs and wherever a skip
// left the nodes. With elements, a node that writes its records as a
// store's elements (SNodeTakeRecordElements) is asked for them first; with
// counts, a node that counts its records (SNodeCountRecords) is asked to
// count them (their postings, not written, are then those that stepping
// finds there).
TEST_F(SNodeBuiltTest, RecordRunsGiveWhatStepsGive) {
    std::vector<std::string> titles;
    for (int r = 0; r < 400; ++r) {
        const int alphas = r % 37 == 5 ? 300 : r % 11;
        const int betas = r % 53 == 7 ? 280 : r % 7;
        std::string t;
        for (int w = 0; w < alphas || w < betas; ++w) {
            if (w < alphas)
                t += "alpha ";
            if (w < betas)
                t += "beta ";
            if (w % 40 == 39)
                t += ". ";
        }
        titles.push_back(t.empty() ? "gamma" : t);
    }
    OpenTitles(titles);
    for (const char* form :
         {R"("ALPHA")", R"(AND("ALPHA","BETA"))", R"(AND("BETA","ALPHA"))",
          R"(AND("ALPHA","ALPHA"))", R"(NOT("ALPHA","BETA"))", R"(NOT("BETA","ALPHA"))",
          R"(OR("ALPHA","BETA"))", R"(OR(OR("GAMMA","BETA"),"ALPHA"))",
          R"(OR("BETA",AND("ALPHA","BETA"),"GAMMA"))", R"(FNEAR("ALPHA","BETA"))",
          R"(FNEAR("ALPHA","ALPHA"))", R"(FNEAR("ALPHA",OR("ALPHA","GAMMA")))"}) {
        std::vector<u16> stepIds;
        const std::vector<Hit> stepped = Eval(form, &stepIds);
        ASSERT_FALSE(stepped.empty()) << form;
        for (u32 capacity : {1u, 2u, 5u, 7u, SNODE_RUN_CAPACITY, SNODE_RECORDS_CAPACITY}) {
            enum Mode { kItems, kElements, kCounts };
            for (const auto& [from, records, mode] :
                 std::vector<std::tuple<u32, u32, Mode>>{{0, 0, kItems},
                                                         {90, 0, kItems},
                                                         {333, 0, kItems},
                                                         {0, 1, kItems},
                                                         {0, 3, kItems},
                                                         {90, 3, kItems},
                                                         {0, 64, kItems},
                                                         {333, 64, kItems},
                                                         {0, 1, kElements},
                                                         {90, 3, kElements},
                                                         {0, 64, kElements},
                                                         {0, 1, kCounts},
                                                         {333, 3, kCounts},
                                                         {0, 64, kCounts}}) {
                const bool elements = mode == kElements;
                const bool conjunction = std::string(form).rfind("AND", 0) == 0;
                SCOPED_TRACE(std::string(form) + " room " + std::to_string(capacity) + " from " +
                             std::to_string(from) + " records " + std::to_string(records) +
                             (elements          ? " as elements"
                              : mode == kCounts ? " counted"
                                                : ""));
                PNode_t* tree = PNodeCreate(form, 16);
                SEParseActivate(tree);
                SEParseCollapse(tree);
                NodeCacheStartCollecting();
                mmHandle h = SNodeCreate(&state_, tree, nullptr, 0);
                SNode_t* root = static_cast<SNode_t*>(h);
                root->Open(root);
                root->First(root);
                if (from)
                    root->SkipTo(root, from, 0);
                std::vector<Hit> run;
                std::vector<u16> runIds;
                std::vector<SNodeRunItem_t> items(capacity);
                std::vector<SNodeRecordRun_t> taken(records);
                std::vector<u64> written(capacity);
                bool wroteElements = false;  // or counted
                const size_t skippedBefore = static_cast<size_t>(
                    std::lower_bound(stepped.begin(), stepped.end(), Hit{from, 0, 0, 0}) -
                    stepped.begin());
                for (u32 turn = 0; !SNodeAtEnd(root); ++turn) {
                    if (turn % 5 == 4) {  // a step between runs now and then
                        run.push_back(setest::HitOf(root->current));
                        runIds.push_back(root->termId);
                        root->Next(root);
                        continue;
                    }
                    const u32 counted =
                        mode == kCounts
                            ? SNodeCountRecords(root, items.data(), capacity, taken.data(), records)
                            : 0;
                    if (counted != 0) {
                        wroteElements = true;
                        for (u32 k = 0, i = 0; k < counted; ++k) {
                            ASSERT_TRUE(k == 0 || taken[k].record > taken[k - 1].record);
                            ASSERT_LT(i, taken[k].end);
                            for (; i < taken[k].end; ++i) {
                                const size_t at = skippedBefore + run.size();
                                ASSERT_LT(at, stepped.size());
                                ASSERT_EQ(stepped[at].record, taken[k].record);
                                run.push_back(stepped[at]);
                                runIds.push_back(stepIds[at]);
                            }
                        }
                        continue;
                    }
                    u32 termId = 0;
                    const u32 ready = elements
                                          ? SNodeTakeRecordElements(root, written.data(), capacity,
                                                                    taken.data(), records, &termId)
                                          : 0;
                    if (ready != 0) {
                        wroteElements = true;
                        ASSERT_LE(ready, records);
                        ASSERT_LE(taken[ready - 1].end, capacity);
                        for (u32 k = 0, i = 0; k < ready; ++k) {
                            ASSERT_TRUE(k == 0 || taken[k].record > taken[k - 1].record);
                            ASSERT_LT(i, taken[k].end);
                            for (; i < taken[k].end; ++i) {
                                ASSERT_EQ(static_cast<u32>(written[i]), taken[k].record);
                                run.push_back(setest::HitOf(
                                    {taken[k].record, static_cast<u32>(written[i] >> 32)}));
                                // An AND's one id stands for both words'
                                // where they tell the evaluation the same.
                                const size_t at = skippedBefore + runIds.size();
                                ASSERT_LT(at, stepIds.size());
                                const u16 id = static_cast<u16>(termId);
                                ASSERT_EQ(SNodeStandsAnywhere(id),
                                          SNodeStandsAnywhere(stepIds[at]));
                                runIds.push_back(conjunction ? stepIds[at] : id);
                            }
                        }
                        continue;
                    }
                    if (records != 0) {
                        const u32 count =
                            SNodeTakeRecords(root, items.data(), capacity, taken.data(), records);
                        ASSERT_GE(count, 1u);
                        ASSERT_LE(count, records);
                        ASSERT_LE(taken[count - 1].end, capacity);
                        for (u32 k = 0, i = 0; k < count; ++k) {
                            ASSERT_TRUE(k == 0 || taken[k].record > taken[k - 1].record);
                            ASSERT_LT(i, taken[k].end);
                            for (; i < taken[k].end; ++i) {
                                run.push_back(setest::HitOf({taken[k].record, items[i].position}));
                                runIds.push_back(static_cast<u16>(items[i].termId));
                            }
                        }
                        continue;
                    }
                    const u32 record = root->current.record;
                    const u32 n = SNodeTakeRun(root, items.data(), capacity);
                    ASSERT_GE(n, 1u);
                    ASSERT_LE(n, capacity);
                    for (u32 i = 0; i < n; ++i) {
                        run.push_back(setest::HitOf({record, items[i].position}));
                        runIds.push_back(static_cast<u16>(items[i].termId));
                    }
                }
                EXPECT_EQ(SNodeTakeRun(root, items.data(), capacity), 0u);
                // A NOT of two words writes (or counts) its records so where
                // there is room, always with the evaluation's, and an AND of
                // two words writes them; nothing else.
                const bool exclusion = std::string(form).rfind("NOT", 0) == 0;
                if (mode == kItems || (!exclusion && !(conjunction && mode == kElements))) {
                    EXPECT_FALSE(wroteElements);
                } else if (capacity == SNODE_RECORDS_CAPACITY &&
                           std::string(form) != R"(AND("ALPHA","ALPHA"))") {
                    // (An AND of a word with itself is not run as two words.)
                    EXPECT_TRUE(wroteElements);
                }
                const auto begin =
                    std::lower_bound(stepped.begin(), stepped.end(), Hit{from, 0, 0, 0});
                const size_t skipped = static_cast<size_t>(begin - stepped.begin());
                EXPECT_EQ(run, std::vector<Hit>(begin, stepped.end()));
                EXPECT_EQ(runIds, std::vector<u16>(stepIds.begin() + skipped, stepIds.end()));
                root->Close(root);
                SNodeFree(h);
                NodeCacheClearCollection();
                SEParseDeActivate(tree);
                SEParseDestroy(tree);
                mmFree(tree);
            }
        }
    }
}

}  // namespace snode_test
