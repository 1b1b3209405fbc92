// The help and the graphics of a remote database, over the fake server.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/graphics.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/handle.h"
#include "core/runtime/vxfile.h"

namespace {

using remotetest::MiniServer;

// A title topic between two others, then ten more; each topic's file.
std::string Topics(int extra) {
    // Each helptopic record gives the title, kind, level, file tag and guide letter:
    // "Searching|VX$E|1|HSEARCH|P" comes back as HELP_TOPIC_EXAMPLES at level 1. Only HSEARCH and
    // HTITLE have a file behind them, and Introduction has an empty tag on purpose, for the case
    // where there is nothing to read.
    std::string s =
        "helptopic MINI = Searching|VX$E|1|HSEARCH|P\n"
        "helptopic MINI = Mini database|T|0|HTITLE|G\n"
        "helptopic MINI = Fields|L|0|HFIELDS|P\n"
        "helptopic MINI = Introduction|VX$I|0||G\n"
        "file coretag:HSEARCH\nType a word and press Enter.\nend\n"
        "file coretag:HTITLE\nThe title screen.\nend\n";
    // The total is four fixed records plus extra, so Topics(8) makes 12 and Topics(9) makes 13.
    // With one record a message, that is the step across the limit the tests look for.
    for (int i = 0; i < extra; ++i)
        s += "helptopic MINI = More " + std::to_string(i) + "|F|2|HMORE|P\n";
    return s;
}

class RemoteHelpTest : public remotetest::NetDBTest {
  protected:
    // Returns a value, so gtest's fatal assertions cannot be used here. Failures are recorded and
    // come back as nullptr, which callers must check with ASSERT_NE before using the help.
    DatabaseHelpObject_t* OpenHelp(const std::string& script, const std::string& prefix = "VX$",
                                   int level = 8) {
        Start(MiniServer(prefix, level, script));
        // A fatal assertion inside Start leaves only Start, so without this check the open would
        // go on with no working server.
        if (HasFatalFailure())
            return nullptr;
        VirtualDatabase_t* db = Open("MINI");
        EXPECT_NE(db, nullptr) << LastErrorMsg();
        if (db == nullptr)
            return nullptr;
        // The database is activated before its help object.
        db->Activate(db);
        db->help->Activate(db->help);
        return db->help;
    }

    // Reads at most 199 bytes and builds the string from the returned length, so an empty result
    // means that the pipe delivered nothing.
    static std::string Read(DatabaseHelpObject_t* help) {
        char buffer[200] = "";
        u32 got = help->pipe->Read(help->pipe, 0, buffer, sizeof buffer - 1);
        return std::string(buffer, got);
    }
};

TEST_F(RemoteHelpTest, TopicsOverTwelveMessagesLoadWithTheTitleLeftOut) {
    DatabaseHelpObject_t* help = OpenHelp(Topics(8) + "permessage 268 = 1\n");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(Sent(KRS_HELPTOPIC), 0u);  // nothing asked before it is needed
    // The first count triggers the load. Twelve records less the title topic leave 11.
    ASSERT_EQ(help->CountTopics(help), 11u);
    // One request brings all twelve messages: what is counted is requests, not the messages of a
    // reply.
    EXPECT_EQ(Sent(KRS_HELPTOPIC), 1u);
    const std::string request = server_->Requests(KRS_HELPTOPIC).back();
    EXPECT_NE(request.find("FILETYPE=P;FIRST=1;MAXRECS=32767;>"), std::string::npos) << request;

    // The indexes are places in the list without the title: Searching 0, Fields 1, Introduction 2,
    // More 0 at 3, and so More 7 at 10.
    struct Expected {
        u32 index;
        i32 kind, indent;
        const char* title;
    } const expected[] = {{0, HELP_TOPIC_EXAMPLES, 1, "Searching"},
                          {1, HELP_TOPIC_FIELDS, 0, "Fields"},  // the title skipped
                          {2, HELP_TOPIC_INTRODUCTION, 0, "Introduction"},
                          {10, HELP_TOPIC_FIELD, 2, "More 7"}};
    for (const Expected& e : expected) {
        HelpTopicInfo_t info{};
        EXPECT_EQ(help->GetTopic(help, e.index, &info), e.kind) << e.title;
        EXPECT_EQ(info.level, e.indent);
        EXPECT_STREQ(info.title, e.title);
    }
    // Index 11 is one past the last topic. Zero means no topic, and the info pointer may be null.
    EXPECT_EQ(help->GetTopic(help, 11, nullptr), 0);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_PC);
    EXPECT_EQ(Sent(KRS_HELPTOPIC), 1u);

    // The pipe reads the current topic's file; a topic without a tag reads
    // nothing.
    help->GetTopic(help, 0, nullptr);
    EXPECT_EQ(Read(help), "Type a word and press Enter.\n");
    help->GetTopic(help, 2, nullptr);
    EXPECT_EQ(Read(help), "");
    // The title topic is missing from the list but can still be opened here, which turns the pipe
    // to HTITLE without a GetTopic call. The answer is the general guide, as its record carries G.
    EXPECT_EQ(help->OpenTitleScreen(help, 2), static_cast<i32>(HELP_GUIDE_GENERAL));
    EXPECT_EQ(Read(help), "The title screen.\n");

    // Another mode loads again, asking for its guide letters.
    help->SetMode(help, 1 | 4);
    // The fake server sends the same records whatever letters are asked for, so the count stays 11
    // and only the request shows the new mode.
    EXPECT_EQ(help->CountTopics(help), 11u);
    EXPECT_EQ(Sent(KRS_HELPTOPIC), 2u);
    EXPECT_NE(server_->Requests(KRS_HELPTOPIC).back().find("FILETYPE=GM;"), std::string::npos);
    // The bytes 05 00 lead to index 3, where the fifth record, More 0, stands once the title is
    // left out. The length is passed because the link holds a zero byte; a single byte is too
    // short and gives -1.
    EXPECT_EQ(help->FollowHotlink(help, "\x05\x00", 2), 3);
    EXPECT_EQ(help->FollowHotlink(help, "\x05", 1), -1);
}

TEST_F(RemoteHelpTest, AThirteenthMessageFailsTheLoadAndShowsNothing) {
    // Thirteen topics and thirteen keywords, one a message.
    std::string script = Topics(9) + "permessage 268 = 1\npermessage 285 = 1\n";
    // Thirteen different words, K0 to K12, so that grouping cannot make fewer records of them.
    for (int i = 0; i < 13; ++i)
        script += "helpkeyword MINI = K" + std::to_string(i) + "|2\n";
    DatabaseHelpObject_t* help = OpenHelp(script);
    ASSERT_NE(help, nullptr);
    // The load is all or nothing: the twelve messages that fit are not shown either.
    EXPECT_EQ(help->CountTopics(help), 0u);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_EARLIER);
    // Cleared so that the same code after CountKeywords can only come from the keyword load.
    ClearError();
    EXPECT_EQ(help->CountKeywords(help), 0u);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_EARLIER);
    ClearError();
    HelpKeywordInfo_t info{};
    // Keyword calls fail with -1, since 0 is a valid answer for them, while GetTopic uses 0 for
    // none.
    EXPECT_EQ(help->GetKeyword(help, 0, &info), -1);
    EXPECT_EQ(help->KeywordTopic(help, 0, 0), -1);
}

TEST_F(RemoteHelpTest, ATopicMessageClaimingMoreRecordsFailsTheLoadNotTheProcess) {
    // The reply's message counts nine records it does not hold: the load
    // fails as it arrives (a broken reply also ends the connection), the help
    // shows nothing and later calls answer empty.
    DatabaseHelpObject_t* help = OpenHelp(Topics(0) + "fault 268 1 = count 9\n");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->CountTopics(help), 0u);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
    HelpTopicInfo_t info{};
    EXPECT_EQ(help->GetTopic(help, 0, &info), 0);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_NONE);
    ClearError();
}

TEST_F(RemoteHelpTest, KeywordsGroupTheirTopics) {
    DatabaseHelpObject_t* help = OpenHelp(
        "helpkeyword MINI = A|4\nhelpkeyword MINI = A|7\nhelpkeyword MINI = B|2\n"
        "permessage 285 = 2\n");
    ASSERT_NE(help, nullptr);
    // Three records make two keywords: A with topics 4 and 7, B with topic 2.
    ASSERT_EQ(help->CountKeywords(help), 2u);
    HelpKeywordInfo_t info{};
    ASSERT_EQ(help->GetKeyword(help, 0, &info), 0);
    EXPECT_STREQ(info.text, "A");
    EXPECT_EQ(info.topicCount, 2u);
    // The lookup ignores case and answers the keyword's index, here 1 for "b". A word that is not
    // there gives -1, not its neighbour.
    EXPECT_EQ(help->LookupKeyword(help, "b", &info), 1);
    EXPECT_STREQ(info.text, "B");
    EXPECT_EQ(info.topicCount, 1u);
    EXPECT_EQ(help->LookupKeyword(help, "C", nullptr), -1);
    EXPECT_EQ(help->GetKeyword(help, 2, &info), -1);
    // The second topic of A lies in the next message.
    EXPECT_EQ(help->KeywordTopic(help, 0, 0), 4);
    EXPECT_EQ(help->KeywordTopic(help, 0, 1), 7);
    EXPECT_EQ(help->KeywordTopic(help, 0, 2), -1);
    EXPECT_EQ(help->KeywordTopic(help, 1, 0), 2);
    EXPECT_EQ(Sent(KRS_HELPKEYWORD), 1u);
}

TEST_F(RemoteHelpTest, OldServersOfLowLevelsAskLess) {
    DatabaseHelpObject_t* help = OpenHelp(
        "helpkeyword MINI = A|4\nhelptopic MINI = Intro|VX$I|0||G\n"
        "helptopic MINI = Words|VX$T|0||G\nhelptopic MINI = Other|VX$T|0||P\n",
        "VX$", 2);
    ASSERT_NE(help, nullptr);
    // The script does hold a keyword, so the zero comes from the level and not from an empty
    // server.
    EXPECT_EQ(help->CountKeywords(help), 0u);
    EXPECT_EQ(Sent(KRS_HELPKEYWORD), 0u);
    // At level 2 the general guide is not asked for; at 3 or below its
    // introduction and terminology topics are the fields and a field.
    help->SetMode(help, 1 | 2);
    ASSERT_EQ(help->CountTopics(help), 3u);
    EXPECT_NE(server_->Requests(KRS_HELPTOPIC).back().find("FILETYPE=P;"), std::string::npos);
    EXPECT_EQ(help->GetTopic(help, 0, nullptr), HELP_TOPIC_FIELDS);
    EXPECT_EQ(help->GetTopic(help, 1, nullptr), HELP_TOPIC_FIELD);
    EXPECT_EQ(help->GetTopic(help, 2, nullptr), HELP_TOPIC_TERMINOLOGY);
}

// ---- graphics ---------------------------------------------------------------------------

std::string GraphicsServer(int level, bool graphics) {
    // Both graphics are defined whatever the flag says, so a refusal with the flag at 0 cannot
    // come from a missing graphic.
    return MiniServer("VX$", level,
                      std::string("db DBID=GRAF;DBNAME=Pictures;VX$GRAPHICS=") +
                          (graphics ? "1" : "0") +
                          "\n"
                          "graphic GRAF = G1|PIC1|T|0\n"
                          "graphic GRAF = G2|PIC2|B|7\n"
                          "file coretag:PIC1\nIIpicture\nend\n");
}

class RemoteGraphicsTest : public remotetest::NetDBTest {};

TEST_F(RemoteGraphicsTest, AReferenceOpensTheFileTheServerNames) {
    for (int level : {8, 10}) {
        SCOPED_TRACE(level);
        ASSERT_NO_FATAL_FAILURE(Start(GraphicsServer(level, true)));
        VirtualDatabase_t* db = Open("GRAF");
        ASSERT_NE(db, nullptr) << LastErrorMsg();
        db->Activate(db);
        GraphicsProviderObject_t* g = db->graphics;
        g->Activate(g);
        GraphicOpenResult_t out{};
        ASSERT_EQ(g->Open(g, nullptr, "G1", 0, &out), 1);
        EXPECT_EQ(out.type, 1);
        // The caller owns the file handle and must destroy it before out is filled again for G2.
        auto* file = static_cast<VXFILE_T*>(out.file);
        ASSERT_EQ(file->Open(file), 1);
        char bytes[32] = "";
        // The file is 10 bytes with its newline, so a read of 32 comes back short.
        EXPECT_EQ(file->Read(file, bytes, 0, sizeof bytes, 0), 10u);
        EXPECT_EQ(std::string(bytes, 10), "IIpicture\n");
        file->Close(file);
        CoreHandleDestroy<VXFILE_T>(out.file);
        // The extended type only from servers that give it.
        ASSERT_EQ(g->Open(g, nullptr, "G2", 0, &out), 1);
        // G2 carries 7 as its last field, which arrives at level 10 and stays 0 at level 8. Its
        // file is never opened, as PIC2 has none.
        EXPECT_EQ(out.type, level >= 10 ? 7 : 0);
        CoreHandleDestroy<VXFILE_T>(out.file);
        EXPECT_NE(server_->Requests(KRS_OPENGRAPHIC)
                      .back()
                      .find(level >= 10 ? ">GRAFTAG;FILETYPE;FILEEXTTYPE" : ">GRAFTAG;FILETYPE"),
                  std::string::npos)
            << server_->Requests(KRS_OPENGRAPHIC).back();
        EXPECT_EQ(g->Open(g, nullptr, "G9", 0, &out), 0);  // unknown to the server
        ClearError();
        g->DeActivate(g);
        db->DeActivate(db);
        // Each level needs its own server, so the fixture is rebuilt by hand. SetUp also follows
        // the last round, because gtest runs TearDown once more at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(RemoteGraphicsTest, WithoutGraphicsNothingIsAsked) {
    ASSERT_NO_FATAL_FAILURE(Start(GraphicsServer(8, false)));
    VirtualDatabase_t* db = Open("GRAF");
    ASSERT_NE(db, nullptr) << LastErrorMsg();
    db->Activate(db);
    GraphicOpenResult_t out{};
    // The provider object exists even without graphics, and its Open answers 0 by itself.
    EXPECT_EQ(db->graphics->Open(db->graphics, nullptr, "G1", 0, &out), 0);
    EXPECT_EQ(Sent(KRS_OPENGRAPHIC), 0u);
    db->DeActivate(db);
}

}  // namespace
