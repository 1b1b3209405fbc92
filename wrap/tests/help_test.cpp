// Database help and guides over the builder's help volume (GENH: a general
// guide of four topics and three keywords; MACX: a Mac guide): topics and
// their texts, keywords and their topics, help hotlinks, the help context's
// positioning, and a help file opened by its path.
#include "wrap/help.h"

#include <memory>
#include <string>

#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "wrap/tests/wrap_db_support.h"

namespace {

// Counts the topic positionings of the help object it is put in front of.
int positionings = 0;
i32 (*real_get_topic)(DatabaseHelpObject_t*, u32, HelpTopicInfo_t*) = nullptr;
i32 CountingGetTopic(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* out) {
    ++positionings;
    return real_get_topic(help, n, out);
}

class HelpTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildHelpVolume(Volume("HELP1").string());
        StartList();
        db_ = list_->CreateDB("GENH");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
    }
    void TearDown() override {
        delete db_;
        WrapDbTest::TearDown();
    }

    core_Database* db_ = nullptr;
};

TEST_F(HelpTest, TopicsAndKeywordsOfADatabase) {
    core_Help help(db_);
    EXPECT_EQ(help.GetDatabase(), db_);
    ASSERT_EQ(help.GetTopicCount(), 4u);
    EXPECT_EQ(help.GetKeywordCount(), 3u);
    core_HelpTopic& fields = help.SkiptoTopic(1);
    EXPECT_STREQ(fields.GetTitle().GetPtr(), "Fields");
    EXPECT_EQ(fields.GetType(), HELP_TOPIC_FIELDS);
    EXPECT_EQ(fields.GetTopicNumber(), 1u);
    const std::string text = Plain(fields.GetAll());
    EXPECT_FALSE(text.empty());

    core_HelpKeyword& searching = help.SkiptoKeyword("Searching");
    EXPECT_STREQ(searching.GetTitle().GetPtr(), "Searching");
    ASSERT_EQ(searching.GetNumberOfTopics(), 2u);
    EXPECT_STREQ(searching.GetTopic(0).GetTitle().GetPtr(), "Searching");
    EXPECT_STREQ(searching.GetTopic(1).GetTitle().GetPtr(), "Fields");
    // One keyword object serves every keyword navigation.
    EXPECT_EQ(&help.SkiptoKeyword(2ul), &searching);
    EXPECT_STREQ(searching.GetTitle().GetPtr(), "Fields");
    EXPECT_EQ(help.SkiptoKeyword("no such keyword").GetNumberOfTopics(), 0u);

    // A topic read after keyword navigation is positioned again.
    EXPECT_EQ(Plain(fields.GetAll()), text);
    help.SkiptoKeyword("Searching").GetTopic(0);
    EXPECT_EQ(Plain(fields.GetAll()), text);

    // A help hotlink's data names a topic (its number plus 2).
    unsigned char data[] = {4, 0};
    EXPECT_STREQ(help.FollowHotlink(data, sizeof data).GetTitle().GetPtr(), "Abstract field");
}

// A group's help context holds no help object of its own; its members'
// contexts do.
TEST_F(HelpTest, AGroupsContextActivatesNoHelpObject) {
    delete db_;  // made in the environment about to end
    db_ = nullptr;
    BuildMini();
    StartList();
    core_Database* group = list_->CreateDB("GENH,MINI");
    ASSERT_NE(group, nullptr) << LastErrorCode();
    ASSERT_EQ(group->GetType(), core_Database::Group);
    auto* context = core_ContextOf<core_DatabaseHelpContext>(group);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetHelp(), nullptr);
    core_Database* genh = group->GetMember("GENH");
    ASSERT_NE(genh, nullptr);
    auto* member = core_ContextOf<core_DatabaseHelpContext>(genh);
    ASSERT_NE(member, nullptr);
    ASSERT_NE(member->GetHelp(), nullptr);
    EXPECT_GT(member->GetHelp()->activations, 0u);
    delete group;
}

TEST_F(HelpTest, OneTopicIsPositionedOnce) {
    core_Help help(db_);
    DatabaseHelpObject_t* core = help.GetHelpObject();
    ASSERT_NE(core, nullptr);
    core_HelpTopic& topic = help.SkiptoTopic(3);
    real_get_topic = core->GetTopic;
    core->GetTopic = CountingGetTopic;
    positionings = 0;
    topic.GetAll();
    const int first = positionings;
    topic.GetAll();
    EXPECT_EQ(positionings, first);
    core_HelpTopic other(db_);  // a new topic goes to the title screen
    other.SetHelpTopic(0);
    topic.GetAll();
    EXPECT_EQ(positionings, first + 2);  // other's own, then topic's again
    core->GetTopic = real_get_topic;
}

TEST_F(HelpTest, AHelpFileOutlivesTheHelpItWasCopiedFrom) {
    const char* guide = db_->GetDatabaseInfo()[CFG_43_GUIDE];
    ASSERT_NE(guide, nullptr);
    std::string path = guide;
    if (path.find('\\') == std::string::npos && path.find(':') == std::string::npos)
        path = native_ + "VOLS\\HELP1\\" + path;
    auto original = std::make_unique<core_Help>(path.c_str());
    ASSERT_EQ(original->GetTopicCount(), 4u) << path;
    EXPECT_EQ(original->GetDatabase(), nullptr);
    core_Help copy(*original);
    original.reset();
    core_HelpTopic& title = copy.SkiptoTopic(0);
    EXPECT_STREQ(title.GetTitle().GetPtr(), "Title field");
    EXPECT_FALSE(Plain(title.GetAll()).empty());
    EXPECT_EQ(copy.SkiptoKeyword("Fields").GetNumberOfTopics(), 1u);

    core_Help missing("C:\\NO\\SUCH.GEN");
    EXPECT_EQ(missing.GetTopicCount(), 0u);
    EXPECT_TRUE(missing.SkiptoTopic(0).GetAll().IsEmpty());
    ClearError();
}

TEST_F(HelpTest, AMacGuide) {
    core_Database* mac = list_->CreateDB("MACX");
    ASSERT_NE(mac, nullptr);
    {
        core_Help help(mac);
        EXPECT_EQ(help.GetTopicCount(), 7u);  // five, and one per field
        EXPECT_FALSE(help.SkiptoTopic(0).GetTitle().IsEmpty());
    }
    delete mac;
}

}  // namespace

namespace {

TEST_F(HelpTest, TitleScreens) {
    {
        core_TitlePipe title(db_);
        EXPECT_EQ(title.HasTitle(), 1);
        const std::string text = Plain(title.GetAll());
        EXPECT_FALSE(text.empty());
        // A topic read moves the help object; the title pipe brings it back.
        core_Help help(db_);
        EXPECT_FALSE(Plain(help.SkiptoTopic(1).GetAll()).empty());
        EXPECT_EQ(Plain(title.GetAll()), text);
    }
    BuildMini();
    delete db_;
    db_ = nullptr;
    list_.reset();
    StartList();
    db_ = list_->CreateDB("MINI");
    ASSERT_NE(db_, nullptr);
    core_TitlePipe none(db_);
    EXPECT_EQ(none.HasTitle(), 0);
    EXPECT_TRUE(none.GetAll().IsEmpty());
}

}  // namespace
