// Text nodes over a stored result made by the test: a term's postings read
// back out of the elements of several terms, skips, and the words of range
// terms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"
#include "core/search/nodecache.h"
#include "core/search/searchcache.h"
#include "core/search/snode.h"
#include "core/search/snode_store.h"

namespace {

// Sets up the node cache and its collection before any Slot call, and gives each test an empty
// store. Postings are appended by hand, so the expected walks follow directly from the Add calls.
class TextNodeTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        SearchCacheCreate();
        registration_ = NodeCacheRegister();
        NodeCacheStartCollecting();
        SNodeStoreInit(&result_.store, 12, 64);  // small blocks: skips cross them
    }
    void TearDown() override {
        SNodeStoreFree(&result_.store);
        NodeCacheClearCollection();
        RuntimeTest::TearDown();
    }
    u16 Slot(const char* text) {
        return static_cast<u16>(NodeCacheCheckin(registration_, text, nullptr, 1));
    }
    // A failed ASSERT here returns from this helper only, so the test itself runs on with that
    // posting absent.
    void Add(u32 record, u32 field, u32 sub, u32 word, u16 term) {
        ASSERT_TRUE(
            SNodeStoreAppend(&result_.store, {record, SNodePosition(field, sub, word), term}));
    }
    // Starts wherever the node stands, so callers call First beforehand, and leaves it at its end.
    // A posting prints as "record:field ", for example "3:2 ".
    static std::string Walk(SNode_t* n) {
        std::string out;
        for (; !SNodeAtEnd(n); n->Next(n))
            out += std::to_string(n->current.record) + ":" +
                   std::to_string(SNodeField(n->current.position)) + " ";
        return out;
    }

    u32 registration_ = 0;
    SearchResult_t result_{};
};

TEST_F(TextNodeTest, ReadsItsOwnTermAndSkips) {
    const u16 heart = Slot("HEART"), lung = Slot("LUNG");
    // Lung lands in field 1 of all 20 records, heart in field 2 of records 3, 6, 9, 12, 15 and 18,
    // so a heart node must pass over the lung postings between them.
    for (u32 r = 1; r <= 20; ++r) {
        Add(r, 1, 1, 1, lung);
        if (r % 3 == 0)
            Add(r, 2, 1, 4, heart);
    }
    // Add fills only the store, so the count that Estimate reports below is set by hand.
    result_.counts[0] = 20;
    SNode_t node{};
    SNodeTextPtrCreate(&node, nullptr, heart, &result_);
    EXPECT_EQ(node.kind, SN_TEXT);
    node.First(&node);
    EXPECT_EQ(Walk(&node), "3:2 6:2 9:2 12:2 15:2 18:2 ");
    node.First(&node);
    // Records 10 and 11 hold only lung, so the skip lands on 12.
    node.SkipTo(&node, 10, 0);
    EXPECT_EQ(node.current.record, 12u);
    node.SkipTo(&node, 12, 3);  // no field 3 or above in record 12: on to 15
    EXPECT_EQ(node.current.record, 15u);
    // Lung still occurs in 19 and 20, but heart's last posting is in 18.
    node.SkipTo(&node, 19, 0);
    EXPECT_TRUE(SNodeAtEnd(&node));
    u32 e[2] = {0, 0};
    EXPECT_EQ(node.Estimate(&node, e), 0);
    EXPECT_EQ(e[0], 20u);
    node.Destroy(&node);

    // The word-id node: both terms, each posting once, in order.
    const u32 ids[2] = {heart, lung};
    mmHandle h = SNodeMultiWordIDCreate(nullptr, ids, 2, &result_);
    SNode_t* or_ = static_cast<SNode_t*>(h);
    or_->Open(or_);
    or_->First(or_);
    std::string walked = Walk(or_);
    // Six entries of four characters make 24. Record 3 appears twice, lung's field 1 before
    // heart's field 2, although heart comes first in ids.
    EXPECT_EQ(walked.substr(0, 24), "1:1 2:1 3:1 3:2 4:1 5:1 ");
    or_->Close(or_);
    SNodeFree(h);
}

TEST_F(TextNodeTest, EmptyResultsAndRangeWords) {
    SNode_t node{};
    SNodeTextPtrCreate(&node, nullptr, Slot("HEART"), &result_);
    node.First(&node);
    EXPECT_TRUE(SNodeAtEnd(&node));
    node.Destroy(&node);
    // The two anchor characters stand for the lower and upper word, with a blank where there is no
    // "^". An open upper end becomes "\xFF".
    struct Case {
        const char* text;
        const char* word;
        const char* suffix;  // null: no range
        const char* anchors;
    } cases[] = {
        {"CANC*", "CANC*", nullptr, nullptr}, {"HEA^:HEZ", "HEA", "HEZ", "^ "},
        {"HEA:^HEZ", "HEA", "HEZ", " ^"},     {"HEA:", "HEA", "\xFF", "  "},
        {"HEA:^", "HEA", "\xFF", " ^"},
    };
    for (const Case& c : cases) {
        SNodeTextPtrCreate(&node, nullptr, Slot(c.text), &result_);
        const char* suffix = nullptr;
        const char* anchors = nullptr;
        EXPECT_STREQ(SNodeTextWordForTests(&node, &suffix, &anchors), c.word) << c.text;
        // EXPECT_STREQ takes two null pointers as equal, which the "CANC*" case relies on.
        EXPECT_STREQ(suffix, c.suffix) << c.text;
        EXPECT_STREQ(anchors, c.anchors) << c.text;
        node.Destroy(&node);
    }
}

}  // namespace
