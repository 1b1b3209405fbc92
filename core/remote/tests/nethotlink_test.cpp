// Hotlinks in records of a remote database: the server resolves a link
// (request 276 positioned by the link's text) to a record or to a text of
// its own; graphic links open the graphic the server names.
#include <gtest/gtest.h>

#include <string>

#include "core/dbfiles/rehandle.h"
#include "core/localdb/localre.h"
#include "core/remote/tests/netdb_test_support.h"
#include "tools/testsupport/pipetext.h"

namespace nethotlink_test {

// LINKS: three records whose abstracts carry a record link, a link with a
// text of its own and a graphic link, as the cooker leaves them in text.
std::string LinkServer() {
    std::string note(450, 'n');
    return remotetest::MiniServer(
        "VX$", 8,
        "db DBID=LINKS;DBNAME=Links;NRECS=3;VX$GRAPHICS=1\n"
        "record LINKS = TI=first|AB=see \\e\xF0\\eX2,0,0,0,0\\ePthe second\\el\\e\xFF here\n"
        "record LINKS = TI=second|AB=back to \\e\xF0\\eX1\\ePthe first\\el\\e\xFF\n"
        "record LINKS = TI=third|AB=a picture \\e\xF0\\eG7\\ePhere\\el\\e\xFF\n"
        "hotlink LINKS = X2,0,0,0,0 | 2\n"
        "hotlink LINKS = X1 | 1\n"
        "hotlink LINKS = NOTE1 | =" +
            note +
            "\n"
            "graphic LINKS = 7|PIC7|T|0\n"
            "file coretag:PIC7\nIIpicture\nend\n");
}

class RemoteHotlinkTest : public remotetest::NetDBTest {
  protected:
    void SetUp() override {
        NetDBTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start(LinkServer()));
        db_ = Open("LINKS");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        re_ = db_->extractor;
        re_->Activate(re_);
    }
    void TearDown() override {
        if (re_ != nullptr)
            re_->DeActivate(re_);
        NetDBTest::TearDown();
    }

    // Stands on the record (absolute number) with no search.
    void GoTo(u32 record) {
        RERecord_t r{};
        RERecordInit(&r);
        r.recordNumber = record;
        re_->PositionRE(re_, &r);
    }
    // What the record pipe gives from its start, in odd-sized reads.
    std::string PipeText() { return kvtest::PipeText(re_->recordPipe, 37); }
    std::string Field(u32 index) {
        FieldInfo_t* f = re_->Skipto(re_, index);
        return f == nullptr ? "<none>" : std::string(f->shortName) + ":" + PipeText();
    }
    // The hotlink of the record's abstract, as the records display hands
    // it over: what lies between the link's start and end codes.
    std::string LinkOf(u32 record) {
        GoTo(record);
        std::string text = Field(1);
        size_t from = text.find("\x1b\xF0"), to = text.find("\x1b\xFF");
        EXPECT_NE(from, std::string::npos) << text;
        EXPECT_NE(to, std::string::npos) << text;
        return from == std::string::npos || to == std::string::npos
                   ? ""
                   : text.substr(from + 2, to - from - 2);
    }
    int Follow(const std::string& link) {
        return re_->FollowHotlink(re_, link.data(), static_cast<u32>(link.size()));
    }
    u32 Record() {
        RERecord_t r{};
        re_->GetRERecord(re_, &r, nullptr);
        return r.recordNumber;
    }

    VirtualDatabase_t* db_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
};

TEST_F(RemoteHotlinkTest, ARecordLinkLeadsToTheRecordTheServerNames) {
    const std::string link = LinkOf(1);
    const size_t pages = Sent(KRS_READDATA);
    ASSERT_EQ(Follow(link), RE_HOTLINK_LOADED) << LastErrorMsg();
    EXPECT_EQ(Sent(KRS_READDATA), pages + 1);
    EXPECT_NE(server_->Requests(KRS_READDATA).back().find("POSITION=L;VX$HOTLINK='X2,0,0,0,0';"),
              std::string::npos)
        << server_->Requests(KRS_READDATA).back();
    // The extractor stands on record 2; its fields came with the link's page.
    EXPECT_EQ(Record(), 2u);
    EXPECT_EQ(Field(0), "TI:second");
    EXPECT_EQ(Field(1).substr(0, 11), "AB:back to ");
    EXPECT_EQ(Sent(KRS_READDATA), pages + 1);
    // And back again through the second record's own link.
    ASSERT_EQ(Follow(LinkOf(2)), RE_HOTLINK_LOADED);
    EXPECT_EQ(Record(), 1u);
    EXPECT_EQ(Field(0), "TI:first");
}

TEST_F(RemoteHotlinkTest, ALinkTheServerDoesNotKnowLeavesTheRecordWhereItWas) {
    GoTo(3);
    ASSERT_EQ(Field(0), "TI:third");
    const size_t pages = Sent(KRS_READDATA);
    EXPECT_EQ(Follow("\x1bX9\x1bPnowhere\x1bl"), RE_HOTLINK_FAILED);
    EXPECT_EQ(Sent(KRS_READDATA), pages + 1);
    ClearError();
    EXPECT_EQ(Record(), 3u);
    EXPECT_EQ(Field(0), "TI:third");
    EXPECT_EQ(Sent(KRS_READDATA), pages + 1);
}

TEST_F(RemoteHotlinkTest, ALinkAnsweredWithTextIsReadUntilTheNextPositioning) {
    GoTo(1);
    ASSERT_EQ(Field(0), "TI:first");
    ASSERT_EQ(Follow("NOTE1"), RE_HOTLINK_LOADED) << LastErrorMsg();
    EXPECT_NE(server_->Requests(KRS_READDATA).back().find("POSITION=L;VX$HOTLINK=NOTE1;"),
              std::string::npos)
        << server_->Requests(KRS_READDATA).back();
    // The text comes in parts (the server says when more follows).
    const size_t pages = Sent(KRS_READDATA);
    EXPECT_EQ(PipeText(), std::string(450, 'n'));
    EXPECT_GT(Sent(KRS_READDATA), pages);
    const size_t read = Sent(KRS_READDATA);
    EXPECT_EQ(PipeText(), std::string(450, 'n'));
    EXPECT_EQ(Sent(KRS_READDATA), read);  // kept
    // Following it again costs nothing either.
    ASSERT_EQ(Follow("NOTE1"), RE_HOTLINK_LOADED);
    EXPECT_EQ(Sent(KRS_READDATA), read);
    // A record positioning leaves the text.
    GoTo(3);
    EXPECT_EQ(Field(0), "TI:third");
}

TEST_F(RemoteHotlinkTest, AGraphicLinkShowsTheGraphicTheServerNames) {
    const std::string link = LinkOf(3);
    ASSERT_EQ(Follow(link), RE_HOTLINK_LOADED) << LastErrorMsg();
    EXPECT_NE(server_->Requests(KRS_OPENGRAPHIC).back().find(";GRAPHICREF=7;"), std::string::npos)
        << server_->Requests(KRS_OPENGRAPHIC).back();
    EXPECT_EQ(PipeText(), "IIpicture\n");
    // Choosing a field reads field text again.
    EXPECT_EQ(Field(0), "TI:third");
    // A graphic the server does not know fails, and the field stays.
    EXPECT_EQ(Follow("\x1bG8\x1bPgone\x1bl"), RE_HOTLINK_FAILED);
    ClearError();
    EXPECT_EQ(PipeText(), "third");
}

}  // namespace nethotlink_test
