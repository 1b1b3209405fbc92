// The term detail of a remote database's thesaurus, over the fake server.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/thesobj.h"
#include "core/remote/tests/netdb_test_support.h"

namespace netterm_test {

using remotetest::MiniServer;

// The fields are the term, item type, text, label, offset, a flag that more follows, and the
// content. The scope note comes in three pieces at offsets 0, 12 and 23, since the first holds 12
// characters and the second 11. In the X record the numbers start with the counts of descriptive
// fields, broader, narrower and related terms, here 2 2 1 1, and end with those of allowable and
// explodable subheadings, 2 1. The seventh decides what IsTerm answers: 1 for HEART, 0 for LUNG.
// HEART has twelve records, so at three to a message its reply takes four messages.
const char kTerms[] =
    "termrec MINI = HEART|X|Heart|Heart|0|0||2 2 1 1 0 0 1 2 1\n"
    "termrec MINI = HEART|T|Heart|Scope note|0|1|ABCDEFGHIJKL\n"
    "termrec MINI = HEART|T|Heart|Scope note|12|1|MNOPQRSTUVW\n"
    "termrec MINI = HEART|T|Heart|Scope note|23|0|XYZ\n"
    "termrec MINI = HEART|T|Heart|History|0|0|1966\n"
    "termrec MINI = HEART|B|Body|Broader terms|0|0|\n"
    "termrec MINI = HEART|B|Chest|Broader terms|0|0|\n"
    "termrec MINI = HEART|N|Heart valves|Narrower terms|0|0|\n"
    "termrec MINI = HEART|R|Cardiology|Related terms|0|0|\n"
    "termrec MINI = HEART|H|DT|Allowable|0|0|\n"
    "termrec MINI = HEART|H|PA|Allowable|0|0|\n"
    "termrec MINI = HEART|E|SU|Explodable|0|0|\n"
    "termrec MINI = LUNG|X|Lungs|Lungs|0|0||0 0 0 0 0 0 0 0 0\n"
    "permessage 282 = 3\n";

class RemoteTermDetailTest : public remotetest::NetThesaurusTest {
  protected:
    ThesaurusObject_t* OpenThesaurus(const std::string& script, const char* code = "MINI") {
        // The base's name is needed here: this method hides it, and an unqualified call would look
        // no further than this class.
        return NetThesaurusTest::OpenThesaurus(MiniServer("VX$", 8, script), code);
    }
};

TEST_F(RemoteTermDetailTest, ATermsItemsComeFromOneReply) {
    ThesaurusObject_t* th = OpenThesaurus(kTerms);
    ASSERT_NE(th, nullptr);
    TermDetailObject_t* td = th->termDetail;
    ASSERT_NE(td, nullptr);
    char text[TD_TEXT_SIZE] = "";
    // The lookup ignores case and hands back the server's display form, so "heart" comes back as
    // "Heart".
    ASSERT_EQ(td->Lookup(td, nullptr, "heart", text), 1);
    EXPECT_STREQ(text, "Heart");
    ASSERT_EQ(Sent(KRS_TERMDETAIL), 1u);
    // The item types are asked for together, which is why the counts and texts below can be read
    // without another request.
    EXPECT_NE(server_->Requests(KRS_TERMDETAIL)[0].find("TERM=heart;ITEMTYPE=XTBNRHE;>"),
              std::string::npos)
        << server_->Requests(KRS_TERMDETAIL)[0];

    // The count call also delivers the label of the group; a null buffer, as for the narrower
    // terms below, leaves that out.
    EXPECT_EQ(td->CountBroaders(td, text), 2u);
    EXPECT_STREQ(text, "Broader terms");
    // Unlike Lookup, the getters answer 0 when the index is good. Index 2 in a list of two is past
    // the end and gives a nonzero result.
    EXPECT_EQ(td->GetBroaders(td, 1, text), 0u);
    EXPECT_STREQ(text, "Chest");
    EXPECT_EQ(td->GetBroaders(td, 2, text), 2u);
    EXPECT_EQ(td->CountNarrowers(td, nullptr), 1u);
    td->GetNarrowers(td, 0, text);
    EXPECT_STREQ(text, "Heart valves");
    EXPECT_EQ(td->CountRelateds(td, text), 1u);
    EXPECT_STREQ(text, "Related terms");
    td->GetRelateds(td, 0, text);
    EXPECT_STREQ(text, "Cardiology");
    char code[TD_CODE_SIZE] = "";
    EXPECT_EQ(td->CountAllowableSubheading(td), 2u);
    td->GetAllowableSubheading(td, 1, code);
    EXPECT_STREQ(code, "PA");
    EXPECT_EQ(td->CountExplodableSubheading(td), 1u);
    td->GetExplodableSubheading(td, 0, code);
    EXPECT_STREQ(code, "SU");

    // A descriptive field read through the pipe across its records.
    ASSERT_EQ(td->CountDescriptiveField(td), 2u);
    td->SetDescriptiveField(td, 0, text);
    EXPECT_STREQ(text, "Scope note");
    char buffer[64] = "";
    // One read crosses the three records and returns 12 + 11 + 3 = 26 characters.
    u32 got = td->textPipe->Read(td->textPipe, 0, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Choosing another field redirects the same pipe, and offset 0 is then the start of that
    // field.
    td->SetDescriptiveField(td, 1, text);
    EXPECT_STREQ(text, "History");
    got = td->textPipe->Read(td->textPipe, 0, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got), "1966");
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 1u);

    // Either spelling finds a kept term; IsTerm keeps the current term.
    ASSERT_EQ(td->Lookup(td, nullptr, "lung", text), 1);
    EXPECT_STREQ(text, "Lungs");
    // LUNGS is the display form of a term that was asked for as "lung". The kept reply answers it,
    // so the total stays at two requests, one for each term.
    EXPECT_EQ(td->Lookup(td, nullptr, "LUNGS", text), 1);
    EXPECT_EQ(td->Lookup(td, nullptr, "Heart", text), 1);
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 2u);
    EXPECT_EQ(th->IsTerm(th, "HEART"), 1);
    EXPECT_EQ(th->IsTerm(th, "lungs"), 0);  // known, not precomputed
    EXPECT_EQ(th->IsTerm(th, "KIDNEY"), 0);
    td->GetTerm(td, text);
    EXPECT_STREQ(text, "Heart");

    // A term the server does not know.
    EXPECT_EQ(td->Lookup(td, nullptr, "KIDNEY", text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(LastErrorCode(), 0u) << LastErrorMsg();
    EXPECT_EQ(td->CountBroaders(td, nullptr), 0u);
}

// The request count shows what is still kept, since a lookup that finds its term in the cache
// sends nothing. Ten terms fit.
TEST_F(RemoteTermDetailTest, TheEleventhTermEvictsTheLeastRecentlyUsed) {
    std::string script;
    for (int i = 0; i < 11; ++i)
        script += "termrec MINI = T" + std::to_string(i) + "|X|T" + std::to_string(i) +
                  "|x|0|0||0 0 0 0 0 0 0 0 0\n";
    ThesaurusObject_t* th = OpenThesaurus(script);
    ASSERT_NE(th, nullptr);
    TermDetailObject_t* td = th->termDetail;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(td->Lookup(td, nullptr, ("T" + std::to_string(i)).c_str(), nullptr), 1);
    td->Lookup(td, nullptr, "T0", nullptr);  // T1 is now the least recently used
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 10u);
    // T10 is the eleventh request and pushes out T1. Had the oldest term gone instead, T0 would be
    // missing and the next lookup would raise the count to 12.
    td->Lookup(td, nullptr, "T10", nullptr);
    td->Lookup(td, nullptr, "T0", nullptr);
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 11u);
    // T1 was dropped, so it costs the twelfth request.
    td->Lookup(td, nullptr, "T1", nullptr);
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 12u);
}

TEST_F(RemoteTermDetailTest, AReplyFreedForMemoryIsAskedForAgain) {
    ThesaurusObject_t* th = OpenThesaurus(kTerms);
    ASSERT_NE(th, nullptr);
    TermDetailObject_t* td = th->termDetail;
    ASSERT_EQ(td->Lookup(td, nullptr, "heart", nullptr), 1);
    // One byte more than is free cannot be met from free memory, so handles have to be given up,
    // among them the kept reply.
    mmReclaimMem(mmNBytes(MM_NB_FREE) + 1);  // every notifier gives up its handles
    char text[TD_TEXT_SIZE] = "";
    // The object still knows its current term and fetches the reply again without a new Lookup.
    // The count, the label and the note then come from that one repeat, for two requests in total.
    EXPECT_EQ(td->CountBroaders(td, text), 2u);
    EXPECT_STREQ(text, "Broader terms");
    td->SetDescriptiveField(td, 0, text);
    char buffer[64] = "";
    const u32 got = td->textPipe->Read(td->textPipe, 0, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 2u);
}

TEST_F(RemoteTermDetailTest, WithTreesRelationsAreTheCurrentTrees) {
    // Each S record is a tree with its own counts, and its sixth number ties it to the b and n
    // records: 1 for C14.280, 2 for A07.541. The X record claims 9 broader and 9 narrower terms,
    // so a count taken from the wrong record would show up.
    ThesaurusObject_t* th = OpenThesaurus(
        "db DBID=TREES;DBNAME=Trees;THESAURUS=MESH;THTREE=1\n"
        "termrec TREES = HEART|X|Heart|Heart|0|0||0 9 9 0 2 0 1 0 0\n"
        "termrec TREES = HEART|S|C14.280|Cardiovascular|0|0||0 1 2 0 2 1 1 0 0\n"
        "termrec TREES = HEART|S|A07.541|Anatomy|0|0||0 1 0 0 2 2 1 0 0\n"
        "termrec TREES = HEART|b|Cardiovascular system|Broader|0|0||0 0 0 0 0 1 0 0 0\n"
        "termrec TREES = HEART|b|Body regions|Broader|0|0||0 0 0 0 0 2 0 0 0\n"
        "termrec TREES = HEART|n|Heart valves|Narrower|0|0||0 0 0 0 0 1 0 0 0\n"
        "termrec TREES = HEART|n|Heart septum|Narrower|0|0||0 0 0 0 0 1 0 0 0\n",
        "TREES");
    ASSERT_NE(th, nullptr);
    TermDetailObject_t* td = th->termDetail;
    ASSERT_EQ(td->Lookup(td, nullptr, "HEART", nullptr), 1);
    // A database with trees is asked for S, b and n items, in place of the B and N used without
    // trees.
    EXPECT_NE(server_->Requests(KRS_TERMDETAIL)[0].find("ITEMTYPE=XTSRbnHE;"), std::string::npos);
    ASSERT_EQ(td->CountTree(td), 2u);
    char tree[TD_TEXT_SIZE] = "", label[TD_TEXT_SIZE] = "", text[TD_TEXT_SIZE] = "";
    td->SetTree(td, 0, tree, label);
    EXPECT_STREQ(tree, "C14.280");
    EXPECT_STREQ(label, "Cardiovascular");
    // The first tree has one broader and two narrower terms by its own S record, 0 1 2.
    EXPECT_EQ(td->CountBroaders(td, nullptr), 1u);
    EXPECT_EQ(td->CountNarrowers(td, nullptr), 2u);
    td->GetNarrowers(td, 1, text);
    EXPECT_STREQ(text, "Heart septum");
    td->SetTree(td, 1, tree, label);
    EXPECT_STREQ(tree, "A07.541");
    EXPECT_EQ(td->CountNarrowers(td, nullptr), 0u);
    // The index counts within the current tree: Body regions is the second b record of the reply
    // but number 0 of this tree.
    td->GetBroaders(td, 0, text);
    EXPECT_STREQ(text, "Body regions");
    // Trees are numbered 0 and 1, so index 2 is past the end and gives a nonzero result, as with
    // the other getters.
    EXPECT_EQ(td->SetTree(td, 2, tree, label), 2u);
    EXPECT_EQ(Sent(KRS_TERMDETAIL), 1u);
}

}  // namespace netterm_test
