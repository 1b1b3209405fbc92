// The table-of-contents tree over the builder's journal (JRNL, with level
// names): read as far as it is opened, moved to an entry, the path of the
// selected entry, marks toggled from the tree, and a database without a
// table of contents.
#include <gtest/gtest.h>

#include <string>

#include "outside/cext/cerecset.h"
#include "outside/toc/tctoc.h"
#include "wrap/marked.h"
#include "wrap/tests/wrap_db_support.h"

namespace toctree_test {

// The singular goes to text2, which the tree falls back on for entries without a title: "Section"
// below turns up as "No. Section".
volbuild::TocInfoEntry TocLevel(unsigned kind, uint16_t rank, uint8_t flag, const char* singular,
                                const char* plural) {
    volbuild::TocInfoEntry e;
    e.kind = kind;
    e.number = rank;
    e.flag = flag;
    e.text2 = singular;
    e.text3 = plural;
    return e;
}

class RecordingTree : public tcTocTreeList {
  public:
    RecordingTree(tdDevice& device, std::unique_ptr<tdBitmap> bitmaps[cBITMAPS])
        : tcTocTreeList(device, tdFont(), bitmaps) {}
    void MarksChanged() override { ++marks_changed; }
    // Joins the texts of the rows now visible; entries under a closed item have no row, so the
    // result also shows what is open.
    std::string Rows() const {
        std::string s;
        for (unsigned i = 0; i < CountRows(); ++i)
            s += (i ? "|" : "") + GetRow(i)->GetText();
        return s;
    }
    // Answers "-" when nothing is selected, so a lost selection fails a comparison instead of
    // dereferencing null.
    std::string Selected() const { return GetSelected() ? GetSelected()->GetText() : "-"; }
    int marks_changed = 0;
};

class TocTreeTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        // The level names must be in the spec before BuildSpec writes the database from it.
        volbuild::DatabaseSpec spec = volbuild::JrnlSpec();
        spec.toc.push_back(TocLevel(16, 1, 0, "Journal", "Journals"));
        spec.toc.push_back(TocLevel(16, 2, 1, "Volume", "Volumes"));
        spec.toc.push_back(TocLevel(16, 3, 1, "Issue", "Issues"));
        spec.toc.push_back(TocLevel(16, 4, 0, "Article", "Articles"));
        spec.toc.push_back(TocLevel(17, 1, 1, "Section", "Sections"));
        spec.toc.push_back(TocLevel(17, 2, 0, "Subsection", "Subsections"));
        BuildSpec(spec, "JRNL1");
        BuildMini();
        StartList();
        db_ = list_->CreateDB("JRNL");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
        marked_ = std::make_unique<ceMarkedRecordSet>(db_);
        std::unique_ptr<tdBitmap> bitmaps[tcTocTreeList::cBITMAPS];
        // The click positions in the marker test count on this width of 10 pixels for the state
        // icon.
        for (auto& b : bitmaps)
            b = std::make_unique<tdBitmap>(10, 10);
        tree_ = std::make_unique<RecordingTree>(device_, bitmaps);
        status_ = std::make_unique<tcContentsStatus>(device_, tdFont());
        // Wide enough for every path the tests expect in full: the longest part, "Article 5: blood
        // pressure", has 25 characters.
        status_->SetTruncation(32);
        // Attached before any ShowTree, so that the first selection already reaches the status
        // display.
        tree_->SetStatus(status_.get());
        options_.SetString(0, "No. %s");
    }
    void TearDown() override {
        // The tree goes first because it holds plain pointers to the status, the marked set and
        // the database. The marked set was made over db_, so it goes before db_ is deleted.
        tree_.reset();
        status_.reset();
        marked_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    // The entry of record 5's part "1 Results".
    std::unique_ptr<core_TOCEntry> Results() {
        core_TableOfContents toc(db_);
        // Walks down with a navigator of its own: Child goes to the first entry one level below,
        // and Skipto counts from 0 among its siblings. The path is journal, volume 1, issue 2,
        // article 5, parts.
        toc.Top();
        toc.Child();
        toc.Child();
        toc.Skipto(1);  // issue 2
        toc.Child();
        toc.Skipto(1);  // article 5
        toc.Child();
        // Looks the part up by its title, as untitled parts may stand before it. The answer is a
        // copy because the navigator ends with this method.
        for (unsigned i = 0; i < toc.Count(); ++i)
            if (std::string(toc.Skipto(i).GetText().GetPtr()) == "1 Results")
                return std::make_unique<core_TOCEntry>(toc.GetCurrent());
        // Null makes the caller's ASSERT_NE stop the test before the entry is used.
        return nullptr;
    }

    tdMemoryDevice device_{400, 480};
    // Owned by the fixture and deleted in TearDown; if SetUp stops early it is still null, which
    // delete accepts.
    core_Database* db_ = nullptr;
    std::unique_ptr<ceMarkedRecordSet> marked_;
    std::unique_ptr<RecordingTree> tree_;
    std::unique_ptr<tcContentsStatus> status_;
    tcOptions options_;
};

TEST_F(TocTreeTest, ReadsAsFarAsItIsOpened) {
    ASSERT_EQ(tree_->ShowTree(db_, marked_.get(), &options_, nullptr, -1), 1);
    EXPECT_EQ(tree_->Rows(), "Journal of Tests");
    EXPECT_EQ(tree_->Selected(), "Journal of Tests");
    EXPECT_EQ(status_->GetShownText(), "Journal of Tests");
    EXPECT_TRUE(tree_->IsAllContracted());

    // Right opens, Down moves: to issue 1 of volume 1 and its articles.
    for (tdList::Key key : {tdList::cKEY_RIGHT, tdList::cKEY_DOWN, tdList::cKEY_RIGHT,
                            tdList::cKEY_DOWN, tdList::cKEY_RIGHT, tdList::cKEY_DOWN})
        tree_->KeyDown(key);
    // The first Right shows the two volumes, the second the two issues of volume 1, the third the
    // three articles of issue 1. Each Down steps to the first of the new rows, so the last one
    // lands on article 1.
    EXPECT_EQ(tree_->Rows(),
              "Journal of Tests|Volume 1 (1998)|Issue 1 Spring|Article 1: heart valves|"
              "Article 2: lung function|Article 3: liver enzymes|Issue 2|Volume 2 (1999)");
    tcTocTreeItem* article = tree_->GetSelectedTocItem();
    EXPECT_EQ(article->GetText(), "Article 1: heart valves");
    // Having no parts makes the article a leaf, yet it is still a record item: the two answers are
    // independent.
    EXPECT_EQ(article->GetState(), tdTreeItem::cLEAF);
    EXPECT_TRUE(article->IsRecordItem());
    EXPECT_EQ(article->GetTocEntry()->GetRecordNumber(), 1ul);
    EXPECT_EQ(status_->GetShownText(),
              "Journal of Tests : Volume 1 (1998) : Issue 1 Spring : Article 1: heart valves");

    auto* issue = static_cast<tcTocTreeItem*>(tree_->GetRow(2));
    EXPECT_FALSE(issue->IsRecordItem());
    EXPECT_EQ(issue->GetState(), tdTreeItem::cOPEN);
    // An article with parts is closed and holds a record; its parts too.
    auto* third = static_cast<tcTocTreeItem*>(tree_->GetRow(5));
    EXPECT_EQ(third->GetState(), tdTreeItem::cCLOSED);
    EXPECT_TRUE(third->IsRecordItem());
    // Opening reads the parts, so the child count is checked only after it and before GetChild(0).
    ASSERT_EQ(tree_->OpenItem(third), 1);
    ASSERT_GT(third->CountChildren(), 0u);
    auto* part = static_cast<tcTocTreeItem*>(third->GetChild(0));
    EXPECT_EQ(part->GetTocEntry()->GetType(), 2);
    EXPECT_TRUE(part->IsRecordItem());
    // Parts without a title of their own show their level's name.
    std::string parts;
    for (unsigned i = 0; i < third->CountChildren(); ++i)
        parts += third->GetChild(i)->GetText() + "|";
    // "No. Section" is option string 0, "No. %s", filled with the level's name. The bar at the end
    // is there because the loop adds one after each part.
    EXPECT_EQ(parts,
              "No. Section|No. Section|No. Section|No. Section|Journal of Tests|"
              "1 Introduction|2 Methods|");
    EXPECT_FALSE(tree_->IsAllContracted());
    // The selected article loses its row here, so the selection has to move up to the one row
    // left.
    tree_->CloseAll();
    EXPECT_TRUE(tree_->IsAllContracted());
    EXPECT_EQ(tree_->Rows(), "Journal of Tests");
    EXPECT_EQ(tree_->Selected(), "Journal of Tests");
}

TEST_F(TocTreeTest, MovesToAnEntryAndShowsItsPath) {
    std::unique_ptr<core_TOCEntry> results = Results();
    ASSERT_NE(results, nullptr);
    // A tree filled at the entry opens the way to it.
    ASSERT_EQ(tree_->ShowTree(db_, marked_.get(), &options_, results.get(), -1), 1);
    EXPECT_EQ(tree_->Selected(), "1 Results");
    EXPECT_EQ(tree_->GetSelectedTocItem()->GetTocEntry()->GetRecordNumber(), 5ul);
    // Article 4 directly after issue 2 shows that the issue was really opened: it is a sibling of
    // the article on the way, not part of the way itself.
    EXPECT_NE(tree_->Rows().find("Issue 2|Article 4"), std::string::npos) << tree_->Rows();
    EXPECT_EQ(status_->GetShownText(),
              "Journal of Tests : Volume 1 (1998) : Issue 2 : "
              "Article 5: blood pressure : 1 Results");

    // A filled tree moves; a null entry changes nothing.
    tree_->CloseAll();
    // The entry is the test's own copy, so it stays usable whatever the tree does with its items.
    EXPECT_EQ(tree_->MoveToEntry(results.get()), 1);
    EXPECT_EQ(tree_->Selected(), "1 Results");
    EXPECT_EQ(tree_->MoveToEntry(nullptr), 0);
    EXPECT_EQ(tree_->Selected(), "1 Results");

    // Long parts are cut.
    status_->SetTruncation(8);
    tree_->KeyDown(tdList::cKEY_LEFT);  // to the article
    // The cut keeps the first 8 characters, a trailing space included: "Journal " plus "...".
    // "Issue 2" has 7 and stays whole.
    EXPECT_EQ(status_->GetShownText(),
              "Journal ... : Volume 1... : Issue 2 : Article ...");  // cut after 8
}

TEST_F(TocTreeTest, MarkerClicksMarkTheRecord) {
    // Three levels opened (journal, volumes, issues) put the first article in row 3, counted from
    // 0.
    ASSERT_EQ(tree_->ShowTree(db_, marked_.get(), &options_, nullptr, 3), 1);
    const unsigned row = 3;
    auto* article = static_cast<tcTocTreeItem*>(tree_->GetRow(row));
    ASSERT_EQ(article->GetText(), "Article 1: heart valves") << tree_->Rows();
    // Slot 0 is the state icon and slot 1 the marker; the unmarked icon is kept to compare with
    // later.
    const int unmarked = article->GetIcon(1);
    // The marker sits after the state icon: the second slot of the row.
    const int x = (int)article->GetDepth() * 16 + 10 + 2;
    const int y = (int)row * tree_->RowHeight() + 2;
    tree_->MouseButtonDn(prPoint(x, y));
    EXPECT_EQ(marked_->GetMarkedText()->IsMarked(*article->GetTocEntry()), MarkedWhole);
    EXPECT_NE(article->GetIcon(1), unmarked);
    EXPECT_EQ(tree_->marks_changed, 1);
    EXPECT_EQ(marked_->NumberMarked(), 1ul);
    EXPECT_NE(tree_->Selected(), article->GetText());  // a marker click does not select

    // Marks made elsewhere show once the icons are read again.
    marked_->GetMarkedText()->UnMark(*article->GetTocEntry());
    tree_->RedrawMarkerIcons();
    EXPECT_EQ(article->GetIcon(1), unmarked);

    // The state icon opens and closes.
    auto* issue = static_cast<tcTocTreeItem*>(tree_->GetRow(2));
    // Two pixels past the indent of 16 per depth hits the state icon. Unlike a marker click, this
    // one also selects the row.
    tree_->MouseButtonDn(prPoint((int)issue->GetDepth() * 16 + 2, 2 * tree_->RowHeight() + 2));
    EXPECT_EQ(issue->GetState(), tdTreeItem::cCLOSED);
    EXPECT_EQ(tree_->Selected(), "Issue 1 Spring");
}

TEST_F(TocTreeTest, ADatabaseWithoutATableOfContentsLeavesTheTreeEmpty) {
    core_Database* mini = list_->CreateDB("MINI");
    ASSERT_NE(mini, nullptr);
    // Filled first, so that the empty tree below proves that ShowTree dropped the old rows.
    ASSERT_EQ(tree_->ShowTree(db_, marked_.get(), &options_, nullptr, -1), 1);
    EXPECT_FALSE(tree_->IsEmpty());
    EXPECT_EQ(tree_->ShowTree(mini, nullptr, &options_, nullptr, -1), 0);
    EXPECT_TRUE(tree_->IsEmpty());
    EXPECT_EQ(status_->GetShownText(), "");
    // The tree still points to this database, so it is reset before the database is deleted.
    tree_->Reset();
    delete mini;
}

}  // namespace toctree_test
