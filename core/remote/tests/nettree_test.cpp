// The term tree of a remote database's thesaurus, over the fake server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbfiles/thesobj.h"
#include "core/remote/tests/netdb_test_support.h"

namespace nettree_test {

using remotetest::MiniServer;

// Two trees; replies of two places each, so that walks cross replies.
const char kTreeScript[] =
    "db DBID=TREES;DBNAME=Trees;THESAURUS=MESH;THTREE=1\n"
    "treenode TREES = A01|Body regions\n"
    "treenode TREES = A01.100|Abdomen\n"
    "treenode TREES = A01.100.200|Abdominal wall\n"
    "treenode TREES = A01.200|Back\n"
    "treenode TREES = A01.300|Breast\n"
    "treenode TREES = C14|Cardiovascular diseases\n"
    "treenode TREES = C14.280|Heart diseases\n"
    "pagesize = 2\n";

class RemoteTreeTest : public remotetest::NetThesaurusTest {
  protected:
    ThesaurusObject_t* OpenTrees(const std::string& script, const char* code = "TREES") {
        return NetThesaurusTest::OpenThesaurus(MiniServer("VX$", 8, script), code);
    }

    // The tree numbers of a walk by one movement until it answers 0.
    static std::vector<std::string> Walk(TreeObject_t* tree,
                                         int (*move)(TreeObject_t*, TreeEntry_t*)) {
        std::vector<std::string> numbers;
        TreeEntry_t e{};
        while (numbers.size() < 20 && move(tree, &e) == 1)
            numbers.push_back(e.treeNumber);
        return numbers;
    }
};

using Numbers = std::vector<std::string>;

TEST_F(RemoteTreeTest, StepsThroughTheTreeOfTheKeyAskingOnlyForWhatIsNotKept) {
    ThesaurusObject_t* th = OpenTrees(kTreeScript);
    ASSERT_NE(th, nullptr);
    TreeObject_t* tree = th->tree;
    ASSERT_NE(tree, nullptr);
    TreeEntry_t e{};
    ASSERT_EQ(tree->Lookup(tree, nullptr, "a01.100", &e), 1);
    EXPECT_STREQ(e.treeNumber, "A01.100");
    EXPECT_STREQ(e.term, "Abdomen");
    EXPECT_EQ(e.level, 1);
    EXPECT_STREQ(e.collating, "A01.100");
    ASSERT_EQ(Sent(KRS_TREEINDEX), 1u);
    EXPECT_NE(server_->Requests(KRS_TREEINDEX)[0].find("POSITION=G;KEY='a01.100';"),
              std::string::npos)
        << server_->Requests(KRS_TREEINDEX)[0];

    // Forward to the tree's end; Next past it answers 0, Prev then the last.
    EXPECT_EQ(Walk(tree, tree->Next), (Numbers{"A01.100.200", "A01.200", "A01.300"}));
    EXPECT_EQ(tree->Next(tree, &e), 0);
    ASSERT_EQ(tree->Prev(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "A01.300");
    EXPECT_EQ(tree->Curr(tree, &e), 3u);
    EXPECT_STREQ(e.term, "Breast");
    const size_t forward = Sent(KRS_TREEINDEX);

    // Back over what was read costs nothing until the first place.
    EXPECT_EQ(Walk(tree, tree->Prev), (Numbers{"A01.200", "A01.100.200", "A01.100", "A01"}));
    EXPECT_EQ(Sent(KRS_TREEINDEX), forward + 1);
    EXPECT_NE(server_->Requests(KRS_TREEINDEX).back().find("POSITION=G;KEY='A01.100';DIRECTION=P;"),
              std::string::npos)
        << server_->Requests(KRS_TREEINDEX).back();
    EXPECT_EQ(tree->Prev(tree, &e), 0);
    ASSERT_EQ(tree->Next(tree, &e), 1);  // off the start: Next answers where it stands
    EXPECT_STREQ(e.treeNumber, "A01");

    // First and Last of the tree; another tree by its key.
    ASSERT_EQ(tree->Last(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "A01.300");
    ASSERT_EQ(tree->First(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "A01");
    ASSERT_EQ(tree->Lookup(tree, nullptr, "C14", &e), 1);
    EXPECT_EQ(Walk(tree, tree->Next), (Numbers{"C14.280"}));
    ASSERT_EQ(tree->First(tree, &e), 1);
    EXPECT_STREQ(e.treeNumber, "C14");

    // The scroller's window is the current tree.
    EXPECT_EQ(tree->scroller->Count(tree->scroller), 2u);
    tree->Lookup(tree, nullptr, "A01.200", &e);
    EXPECT_EQ(tree->scroller->Count(tree->scroller), 5u);
    EXPECT_EQ(tree->scroller->GetIndexCollating(tree->scroller, nullptr), 3);
    EXPECT_EQ(tree->Curr(tree, &e), 3u);
    EXPECT_STREQ(e.treeNumber, "A01.200");
}

TEST_F(RemoteTreeTest, AnUnknownKeyIsNotFoundAndTheWalkGoesOn) {
    ThesaurusObject_t* th = OpenTrees(kTreeScript);
    ASSERT_NE(th, nullptr);
    TreeObject_t* tree = th->tree;
    TreeEntry_t e{};
    ASSERT_EQ(tree->Lookup(tree, nullptr, "A01.200", &e), 1);
    EXPECT_EQ(tree->Lookup(tree, nullptr, "Z99", &e), 0);
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    ASSERT_EQ(tree->Lookup(tree, nullptr, "C14.280", &e), 1);
    EXPECT_STREQ(e.term, "Heart diseases");
}

TEST_F(RemoteTreeTest, RepliesFreedForMemoryAreAskedForAgain) {
    ThesaurusObject_t* th = OpenTrees(kTreeScript);
    ASSERT_NE(th, nullptr);
    TreeObject_t* tree = th->tree;
    TreeEntry_t e{};
    ASSERT_EQ(tree->Lookup(tree, nullptr, "A01", &e), 1);
    const Numbers all{"A01.100", "A01.100.200", "A01.200", "A01.300"};
    EXPECT_EQ(Walk(tree, tree->Next), all);
    const size_t sent = Sent(KRS_TREEINDEX);
    mmReclaimMem(mmNBytes(MM_NB_FREE) + 1);  // every notifier gives up its handles
    ASSERT_EQ(tree->First(tree, &e), 1);
    EXPECT_EQ(Walk(tree, tree->Next), all);
    EXPECT_GT(Sent(KRS_TREEINDEX), sent);
}

TEST_F(RemoteTreeTest, ADatabaseWithoutTreesHasNone) {
    ThesaurusObject_t* th = OpenTrees("", "MINI");
    ASSERT_NE(th, nullptr);
    EXPECT_EQ(th->tree, nullptr);
    EXPECT_EQ(Sent(KRS_TREEINDEX), 0u);
}

}  // namespace nettree_test
