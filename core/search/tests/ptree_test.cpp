// Parse trees: reading engine form, collapsing, matching, optimising,
// converting back to text; malformed text refused.
#include "core/search/ptree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u32 kCategory = 7;

// An active tree over engine-form text; freed at the end of the scope.
class Tree {
  public:
    // A refused text leaves root_ null, so a test must check get() before using the arrow operator
    // on a doubtful form.
    explicit Tree(const std::string& text) : root_(PNodeCreate(text.c_str(), kCategory)) {
        if (root_)
            SEParseActivate(root_);
    }
    // Every activation is released before the tree is destroyed. SEParseDestroy gets the contents
    // first, since the root node itself must stay readable until mmFree.
    ~Tree() {
        if (!root_)
            return;
        while (root_->activations > 0)
            SEParseDeActivate(root_);
        SEParseDestroy(root_);
        mmFree(root_);
    }
    // The destructor frees root_, so a copy would free the same tree twice.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    PNode_t* operator->() const { return root_; }
    PNode_t* get() const { return root_; }
    std::string Text() const { return SEParseConvertString(root_); }

  private:
    PNode_t* root_;
};

TEST(PTree, ReadsEveryFormAndWritesItBack) {
    const std::vector<std::string> forms = {
        "\"a\"",
        "OR(\"a\",\"b\")",
        "AND(\"heart\",OR(\"lung\",\"liver\"))",
        "NOT(\"a\",\"b\",\"c\")",
        "FNEAR(\"a\",\"b\")",
        "SNEAR(\"a\",\"b\")",
        "WNEAR(3,\"a\",\"b\")",
        "WSEQ(1,\"a\",\"b\")",
        "IN(\"x\",\"TI\",\"AB\")",
        "RECORDS(AND(\"a\",\"b\"),\"1\",\"3:9\",\":12\")",
        "THESAURUS(\"TERMSET(heart),SUBHEAD(AA)\")",
        "PHRASE(\"lung \\\"x\\\" cancer\")",
        "AND(\"a\",ALL)",
        "VX$BITMAP(AND(\"a\",\"b\"))",
        "VX$BUFFER(\"a\")",
        "CACHE(4294967295)",
        "AND(\"a\\\\\",\"b\")",
    };
    for (const std::string& f : forms) {
        Tree t(f);
        ASSERT_NE(t.get(), nullptr) << f;
        std::string expected = f;
        // Cuts the 7 characters of "PHRASE(" and the closing bracket, hence size - 8 in all. What
        // remains is the quoted text with its escapes, because a phrase is written back like a
        // plain term.
        if (f.rfind("PHRASE(", 0) == 0)
            expected = f.substr(7, f.size() - 8);  // as a term
        EXPECT_EQ(t.Text(), expected) << f;
    }
}

TEST(PTree, NodesCarryTheirParts) {
    Tree w("WNEAR(3,\"a\",\"b\")");
    EXPECT_EQ(w->kind, PN_WNEAR);
    EXPECT_EQ(PNodeDistance(w.get()), 3u);
    EXPECT_EQ(SEParseChildCount(w.get()), 2u);
    EXPECT_STREQ(PNodeText(PNodeChild(w.get(), 1)), "b");
    // Children count from 0, so index 2 is the first one past the two operands and gives null
    // rather than an error.
    EXPECT_EQ(PNodeChild(w.get(), 2), nullptr);

    Tree in("IN(\"x\",\"TI\",\"AB\")");
    EXPECT_EQ(in->kind, PN_IN);
    EXPECT_EQ(PNodeEntryCount(in.get()), 2u);
    EXPECT_STREQ(PNodeEntry(in.get(), 1), "AB");
    EXPECT_STREQ(PNodeText(PNodeChild(in.get(), 0)), "x");
    // The two nodes are the IN and its operand; field names are entries and do not count as nodes.
    EXPECT_EQ(SEParseNodeCount(in.get()), 2u);

    // Free text only: the operand as an AND flagged 1.
    Tree free("IN(\"x\",\"@@\")");
    EXPECT_EQ(free->kind, PN_AND);
    EXPECT_EQ(free->flags, PN_FLAG_FREE_TEXT_IN);
    EXPECT_EQ(SEParseChildCount(free.get()), 1u);

    // Fields and free text: OR of the IN and a flagged SNEAR over the operand.
    Tree mixed("IN(\"x\",\"TI\",\"@@\")");
    // The flag does not appear in the text, so it has to be checked on the node itself.
    EXPECT_EQ(mixed.Text(), "OR(IN(\"x\",\"TI\"),SNEAR(\"x\"))");
    EXPECT_EQ(PNodeChild(mixed.get(), 1)->flags, PN_FLAG_FREE_TEXT);

    // An escaped quote does not end a phrase; an escaped backslash before
    // the closing quote does not hide it.
    Tree phrase("PHRASE(\"say \\\"hi\\\"\")");
    // Node text keeps its escape backslashes; only the outer quotes are taken off.
    EXPECT_STREQ(PNodeText(phrase.get()), "say \\\"hi\\\"");
    Tree pair("OR(\"a\\\\\",\"b\")");
    ASSERT_NE(pair.get(), nullptr);
    EXPECT_STREQ(PNodeText(PNodeChild(pair.get(), 0)), "a\\\\");
    EXPECT_EQ(SEParseChildCount(pair.get()), 2u);

    Tree term("\"@@\"");
    EXPECT_EQ(term->flags, PN_FLAG_FREE_TEXT);
}

// Each text breaks one rule, such as a missing bracket, comma or quote, an empty operand list, or
// text left over after a complete form. The distance 99999999999 is refused because it exceeds the
// 32-bit limit of 4294967295.
TEST(PTree, MalformedTextIsRefused) {
    const std::vector<std::string> bad = {
        "",
        "AND(\"a\",\"b\"",
        "AND(\"a\"\"b\")",
        "\"unclosed",
        "\"ends in backslash\\",
        "WNEAR(x,\"a\")",
        "WNEAR(99999999999,\"a\",\"b\")",
        "IN(\"x\")",
        "IN(\"x\",TI)",
        "PHRASE(\"a\"",
        "THESAURUS(\"a)",
        "AND()",
        "\"a\"junk",
        "ALX",
        "CACHE()",
    };
    std::string deep;
    // The brackets are balanced, so the nesting, two levels more than PN_MAX_DEPTH, is the only
    // reason for a refusal.
    for (u32 i = 0; i < PN_MAX_DEPTH + 2; ++i)
        deep += "AND(";
    deep += "\"a\"" + std::string(PN_MAX_DEPTH + 2, ')');
    EXPECT_EQ(PNodeCreate(deep.c_str(), kCategory), nullptr);
    for (const std::string& f : bad)
        EXPECT_EQ(PNodeCreate(f.c_str(), kCategory), nullptr) << f;
}

// Collapsing changes the tree in place: even when OR("a","A") shrinks to the single term "a", the
// caller's root pointer stays valid and now holds the term. Duplicates in an OR are found without
// regard to case, and the first one's spelling stays. Nested WSEQ and NOT keep their shape, since
// their operand order carries meaning.
TEST(PTree, Collapse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AND(AND(\"a\",\"b\"),\"c\")", "AND(\"a\",\"b\",\"c\")"},
        {"WSEQ(1,WSEQ(1,\"a\",\"b\"),\"c\")", "WSEQ(1,WSEQ(1,\"a\",\"b\"),\"c\")"},
        // Equal distances splice (the phrase node relies on it); others not.
        {"WNEAR(1,WNEAR(1,\"a\",\"b\"),\"c\")", "WNEAR(1,\"a\",\"b\",\"c\")"},
        {"WNEAR(2,WNEAR(1,\"a\",\"b\"),\"c\")", "WNEAR(2,WNEAR(1,\"a\",\"b\"),\"c\")"},
        {"OR(\"a\",\"A\")", "\"a\""},
        {"OR(\"a\",OR(\"b\",\"a\"),\"c\")", "OR(\"a\",\"b\",\"c\")"},
        {"NOT(NOT(\"a\",\"b\"),\"c\")", "NOT(NOT(\"a\",\"b\"),\"c\")"},
        {"IN(AND(AND(\"a\",\"b\")),\"TI\")", "IN(AND(\"a\",\"b\"),\"TI\")"},
        {"VX$BITMAP(VX$BITMAP(\"a\"))", "VX$BITMAP(\"a\")"},
        // A free-text IN is never spliced into its parent.
        {"AND(IN(AND(\"a\",\"b\"),\"@@\"),\"c\")", "AND(AND(\"a\",\"b\"),\"c\")"},
    };
    for (const auto& [form, collapsed] : cases) {
        Tree t(form);
        ASSERT_NE(t.get(), nullptr) << form;
        SEParseCollapse(t.get());
        EXPECT_EQ(t.Text(), collapsed) << form;
    }
}

// Operands of AND and the fields of IN match in any order, those of NOT only in place. A term and
// a phrase of the same words differ although both convert to the same text, and a CACHE node does
// not match even one with its own number.
TEST(PTree, ExactMatch) {
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"AND(\"a\",\"b\")", "AND(\"b\",\"a\")", 1},
        {"NOT(\"a\",\"b\")", "NOT(\"b\",\"a\")", 0},
        {"WNEAR(2,\"a\",\"b\")", "WNEAR(3,\"a\",\"b\")", 0},
        {"\"Heart\"", "\"heart\"", 1},
        {"\"heart\"", "PHRASE(\"heart\")", 0},
        {"IN(\"x\",\"TI\",\"AB\")", "IN(\"x\",\"ab\",\"ti\")", 1},
        {"IN(\"x\",\"TI\")", "IN(\"x\",\"TI\",\"AB\")", 0},
        {"ALL", "ALL", 1},
        {"CACHE(3)", "CACHE(3)", 0},
    };
    for (const auto& [a, b, same] : cases) {
        Tree x(a);
        Tree y(b);
        EXPECT_EQ(SEParseExactMatch(x.get(), y.get()), same) << a << " / " << b;
    }
}

TEST(PTree, OptimiseReplacesCachedPartsByCacheNodes) {
    Tree cached("AND(\"a\",\"b\")");
    {
        Tree t("AND(\"a\",\"b\",\"c\")");
        // The cached tree covers only two of the three operands. Those two are taken out and
        // CACHE(7) is appended, so "c" moves to the front.
        EXPECT_EQ(SEParseOptimize(t.get(), cached.get(), 7, 0), 1);
        EXPECT_EQ(t.Text(), "AND(\"c\",CACHE(7))");
        EXPECT_EQ(PNodeCacheId(PNodeChild(t.get(), 1)), 7u);
    }
    {
        Tree t("OR(\"x\",AND(\"b\",\"a\"))");
        // With a last argument of 1 only the whole tree may match. The AND sits below an OR, so
        // nothing is replaced until the same call is made with 0.
        EXPECT_EQ(SEParseOptimize(t.get(), cached.get(), 9, 1), 0);
        EXPECT_EQ(SEParseOptimize(t.get(), cached.get(), 9, 0), 1);
        EXPECT_EQ(t.Text(), "OR(\"x\",CACHE(9))");
    }
    {
        Tree t("AND(\"b\",\"a\")");
        EXPECT_EQ(SEParseOptimize(t.get(), cached.get(), 4, 1), 1);
        EXPECT_EQ(t.Text(), "CACHE(4)");
        // The root node is turned into the cache node where it stands and keeps its activation,
        // which the destructor of Tree depends on.
        EXPECT_EQ(t->activations, 1);
    }
}

TEST(PTree, ConvertNeverOverrunsTheBuffer) {
    Tree t("CACHE(4294967295)");
    char small[10] = "untouched";
    // The text needs 17 characters and a terminator. Ten bytes are too few, so the result is 0 and
    // an empty string, not a cut-off "CACHE(429" that could pass for a valid start.
    EXPECT_EQ(SEParseConvert(t.get(), small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
    char big[32];
    // The returned length leaves out the terminator: 6 for "CACHE(", 10 digits and the bracket
    // make 17.
    EXPECT_EQ(SEParseConvert(t.get(), big, sizeof big), 17u);
    EXPECT_STREQ(big, "CACHE(4294967295)");
    mmHandle h = SEParseConvertToHandle(t.get(), kCategory);
    EXPECT_STREQ(static_cast<const char*>(mmLock(h)), "CACHE(4294967295)");
    mmFree(h);
}

}  // namespace
