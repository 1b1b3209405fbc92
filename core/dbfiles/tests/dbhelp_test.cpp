// Database help and guides over builder volumes and files: the general guide
// file, the PC help files, the Mac guide set, title screens, cooking, field
// help, help over a text index, and damaged guide files.
#include "core/dbfiles/dbhelp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp_internal.h"
#include "core/dbfiles/tests/volume_db_test_support.h"
#include "core/dbfiles/toc.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"

namespace {

using dbtest::PipeText;
using volbuild::Bytes;

// A one-byte std::string, so "A" + kEsc + "B" concatenates. Written inside a literal, the escape
// \x1B would swallow a following hex letter: in "\x1Bb" the b counts as a third digit.
const std::string kEsc(1, '\x1B');

// Reads a little-endian number, so E8 03 00 00 gives 0xE8 + (3 << 8) = 1000. The top byte is
// widened to u32 first because shifting it as a signed int could reach the sign bit. at() throws
// when the image is shorter than the test assumes.
u32 LE32(const Bytes& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (u32{b.at(at + 3)} << 24);
}

std::string Str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Cooks a text through byte arrays.
std::string Cook(const std::string& text, u32 start = 0, u32 end = 0xFFFFFFFF) {
    // The spare byte keeps the allocation size above zero for an empty text. It is not filled, and
    // it lies outside the range that is cooked.
    mmHandle data = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, 3, 0);
    std::memcpy(data, text.data(), text.size());
    Array_t in;
    Array_t out;
    ArrayPtrCreate(&in, 1, data, 0);
    ArrayPtrCreate(&out, 1, nullptr, 0);
    // The default end of 0xFFFFFFFF is cut down to the text's size, while start is passed on as
    // given. The result n is the number of cooked bytes, and it sizes the string that receives
    // them.
    const u32 n =
        DBHCookText(&in, &out, start, end < text.size() ? end : static_cast<u32>(text.size()));
    std::string cooked(n, '\0');
    ArrayActivate(&out);
    ArrayMemcpyFrom(cooked.data(), &out, 0, n);
    ArrayDeActivate(&out);
    ArrayDestroy(&in, 0);
    ArrayDestroy(&out, 0);
    return cooked;
}

TEST(DBHCookText, TurnsControlBytesIntoTags) {
    // Several literals are split because a hex escape takes in as many hex digits as follow, so
    // "\x05b" would be one escape. The case with dropped control bytes appends its NUL as a
    // separate string, since a plain literal would end there.
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string("A\x05"
                     "b\x01\r\n\r\nc"),
         "A" + kEsc + "Bb" + kEsc + "b\n\nc"},
        {std::string("\x05\x04x\x01"), kEsc + "B" + kEsc + "Ix" + kEsc + "b"},
        // After an end-all, nothing is left on: a second one writes nothing.
        {std::string("\x05\x04x\x01\x01y"), kEsc + "B" + kEsc + "Ix" + kEsc + "by"},
        {std::string("\x02r\x03u\x01"), kEsc + "Rr" + kEsc + "Uu" + kEsc + "u"},
        {std::string("\xF5"
                     "b\xF4u\xF0"
                     "x\xF0"),
         kEsc + "Bb" + kEsc + "Uu" + kEsc + "bx"},
        {std::string("\x03u\xF0"), kEsc + "Uu" + kEsc + "u"},
        {std::string("a\x1b"
                     "b"),
         "a" + kEsc + kEsc + "b"},
        {std::string("a\x06\x07\x08\x0C\x0E", 6) + std::string(1, '\0') + "b", "ab"},
        {std::string("a\n\rb\n\nc\r\rd"), "a\nb\n\nc\n\nd"},
    };
    // The range check after this loop has an exclusive end: 2 to 5 of "xx\x05y\x01zz" covers the
    // bytes 0x05, y and 0x01, so neither the x's nor the z's appear.
    for (const auto& c : cases)
        EXPECT_EQ(Cook(c.in), c.out) << c.in;
    // A range of the input.
    EXPECT_EQ(Cook("xx\x05y\x01zz", 2, 5), kEsc + "By" + kEsc + "b");
}

// ---- over builder volumes -------------------------------------------------------------

class DBHelpTest : public dbtest::VolumeDbTest {
  protected:
    void BuildHelp() { volbuild::BuildHelpVolume(VolumeDir("HELP1")); }

    // The open database's help, activated (deactivated with the database).
    DatabaseHelpObject_t* Help(const std::string& code) {
        // A failed open gives nullptr and records nothing for TearDown, which is why callers
        // assert on the result before using it.
        VirtualDatabase_t* db = Open(code);
        if (!db)
            return nullptr;
        // The database is activated before its help, and TearDown undoes this in reverse. The help
        // is the database's own member, so it is put in helps_, which is deactivated but not
        // destroyed.
        db->Activate(db);
        active_.push_back(db);
        DatabaseHelpObject_t* help = db->help;
        help->Activate(help);
        helps_.push_back(help);
        return help;
    }

    // A stand-alone help over a configuration of the given items.
    DatabaseHelpObject_t* Standalone(
        const std::vector<std::pair<std::string, std::string>>& items) {
        // Tests that open no database have not started the list yet, so the first stand-alone help
        // starts it. Overrides with new names therefore have to be written before that call.
        if (!list_)
            StartList();
        // Items can be stored while the configuration is active, so it is activated around the
        // loop. Each value is stored with its terminating NUL, hence size() + 1.
        auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config);
        for (const auto& [tag, value] : items)
            ConfigStoreItem(config, tag.c_str(), value.c_str(), static_cast<u32>(value.size() + 1));
        ConfigDeActivate(config);
        // The configuration is kept until TearDown because the help was created over it.
        // DropStandalone leaves it alone, so configurations pile up over a test with many rounds.
        configs_.push_back(config);
        auto* help = static_cast<DatabaseHelpObject_t*>(LocalDBHelpCreate(config));
        standalone_.push_back(help);
        help->Activate(help);
        return help;
    }

    // The order matters: database helps are deactivated before their databases, and stand-alone
    // helps are destroyed before the configurations they were made over. The base class cleans up
    // last, when nothing made here is left.
    void TearDown() override {
        for (auto* help : helps_)
            help->DeActivate(help);
        for (auto* db : active_)
            db->DeActivate(db);
        DropStandalone();
        for (auto* config : configs_) {
            ConfigDestroy(config);
            mmFree(config);
        }
        dbtest::VolumeDbTest::TearDown();
    }

    // Destroys the stand-alone helps made so far.
    void DropStandalone() {
        // Destroy winds up the object, and mmFree then releases the block that held it.
        for (auto* help : standalone_) {
            help->DeActivate(help);
            help->Destroy(help);
            mmFree(help);
        }
        // Emptying the list makes a second call harmless. The damage sweep drops its helps after
        // every round, and TearDown calls this again.
        standalone_.clear();
    }

    // Selects topic n and reads its text from the help's pipe. The result of GetTopic is dropped,
    // so a topic that can't be selected shows up as an empty text. Without info, the description
    // goes to a scratch record.
    std::string TopicText(DatabaseHelpObject_t* help, u32 n, HelpTopicInfo_t* info = nullptr) {
        HelpTopicInfo_t scratch{};
        help->GetTopic(help, n, info ? info : &scratch);
        return PipeText(help->pipe);
    }

    // A file among the overrides, found by name on the default volume and on
    // every volume; written before the list starts (or rewritten after).
    void Override(const std::string& name, const Bytes& data) const {
        volbuild::WriteFile((dir_ / "RSC" / name).string(), data);
    }
    void Override(const std::string& name, const std::string& text) const {
        volbuild::WriteFile((dir_ / "RSC" / name).string(), text);
    }

    // Writes the file through the host path and returns the name to store as a configuration
    // value. Reusing a name replaces the earlier file.
    std::string WriteBytes(const std::string& name, const Bytes& data) {
        volbuild::WriteFile(Path(name), data);
        return native_ + name;
    }

    // Databases opened through Help, in order. Tests use back() to reach the database behind the
    // help they just got.
    std::vector<VirtualDatabase_t*> active_;
    // helps_ belong to their databases and are only deactivated; standalone_ are owned here and
    // also destroyed and freed.
    std::vector<DatabaseHelpObject_t*> helps_, standalone_;
    std::vector<ConfigObject_t*> configs_;
};

TEST_F(DBHelpTest, GeneralGuideTopicsKeywordsAndFieldList) {
    BuildHelp();
    DatabaseHelpObject_t* help = Help("GENH");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_GENERAL);
    ASSERT_EQ(help->CountTopics(help), 4u);

    HelpTopicInfo_t info{};
    EXPECT_EQ(help->GetTopic(help, 0, &info), HELP_TOPIC_FIELD);
    EXPECT_EQ(info.level, 1);
    EXPECT_STREQ(info.title, "Title field");
    EXPECT_EQ(PipeText(help->pipe), kEsc + "BTI" + kEsc + "b: the title");
    EXPECT_EQ(help->GetTopic(help, 3, &info), HELP_TOPIC_EXAMPLES);

    // Type codes 3, 2, 3: topic 1 is the field list linking topics 0 and 2.
    EXPECT_EQ(help->GetTopic(help, 1, &info), HELP_TOPIC_FIELDS);
    // Each entry of the field list starts with a newline and the link opening, followed by two
    // bytes of link data. They hold the topic number plus 2, low byte first: topic 0 gives 02 00
    // and topic 2 gives 04 00. The explicit length of 2 keeps the NUL that would otherwise end the
    // string.
    const std::string link = "\n" + kEsc + "\xF0" + kEsc + "R";
    const std::string close = kEsc + "P" + kEsc + "\xFF";
    const std::string end = kEsc + "\xF0" + kEsc + "r" + kEsc + "\xFF";
    EXPECT_EQ(PipeText(help->pipe), kEsc + "BFields" + kEsc + "b\n" + link +
                                        std::string("\x02\x00", 2) + close + "Title field" + end +
                                        link + std::string("\x04\x00", 2) + close +
                                        "Abstract field" + end);
    // FollowHotlink takes the 2 off again: 07 00 is 7, which gives topic 5. The guide has just
    // four topics, so the number is not checked against the count; GetTopic has to refuse it. With
    // one byte of data the result is -1.
    const u8 data[] = {0x07, 0x00};
    EXPECT_EQ(help->FollowHotlink(help, data, 2), 5);
    EXPECT_EQ(help->FollowHotlink(help, data, 1), -1);

    // Keyword records at 1000, the first topic list at 1144: 3 keywords.
    ASSERT_EQ(help->CountKeywords(help), 3u);
    // The keyword calls use another convention than GetTopic: GetKeyword returns 0 on success and
    // -1 past the end, and LookupKeyword returns the keyword's index, whereas 0 from GetTopic
    // means no topic.
    HelpKeywordInfo_t k{};
    EXPECT_EQ(help->GetKeyword(help, 1, &k), 0);
    EXPECT_STREQ(k.text, "Searching");
    EXPECT_EQ(k.topicCount, 2u);
    EXPECT_EQ(k.index, 1u);
    EXPECT_EQ(help->GetKeyword(help, 3, &k), -1);
    // A keyword's topics come in the order its list stores them, 3 before 1 here, not sorted. A
    // position at or past topicCount gives -1, and so does a keyword number past the last keyword.
    EXPECT_EQ(help->KeywordTopic(help, 1, 0), 3);
    EXPECT_EQ(help->KeywordTopic(help, 1, 1), 1);
    EXPECT_EQ(help->KeywordTopic(help, 1, 2), -1);
    EXPECT_EQ(help->KeywordTopic(help, 7, 0), -1);
    // Other letter case finds a general guide file's keyword.
    EXPECT_EQ(help->LookupKeyword(help, "SEARCHING", &k), 1);
    EXPECT_EQ(help->LookupKeyword(help, "nothing", &k), -1);

    // n equal to the topic count: 0, out untouched, nothing selected.
    help->GetTopic(help, 0, &info);
    // The marker 77 would be overwritten if a failed call filled in the record.
    HelpTopicInfo_t untouched{};
    untouched.type = 77;
    EXPECT_EQ(help->GetTopic(help, 4, &untouched), 0);
    EXPECT_EQ(untouched.type, 77);
    EXPECT_EQ(PipeText(help->pipe), "");

    // The text of the current topic is produced again after a new activation.
    help->GetTopic(help, 2, &info);
    EXPECT_EQ(PipeText(help->pipe), "the abstract");
    // The help is left active again at the end, as TearDown deactivates it once more.
    help->DeActivate(help);
    help->Activate(help);
    EXPECT_EQ(PipeText(help->pipe), "the abstract");
}

TEST_F(DBHelpTest, TitleScreens) {
    Override("SHORT.MTI", std::string("Mac \x05screen\x01"));
    BuildHelp();
    DatabaseHelpObject_t* help = Help("GENH");
    ASSERT_NE(help, nullptr);
    // ".TTI": from byte 64, as stored.
    EXPECT_EQ(help->OpenTitleScreen(help, HELP_TITLE_TTI | HELP_TITLE_E), HELP_TITLE_KIND_TTI);
    // Both flags were asked for, and the ".TTI" screen came before ".E".
    EXPECT_EQ(PipeText(help->pipe), kEsc + "BWelcome" + kEsc + "b");
    // ".E": cooked whole.
    EXPECT_EQ(help->OpenTitleScreen(help, HELP_TITLE_E), HELP_TITLE_KIND_E);
    EXPECT_EQ(PipeText(help->pipe), "Plain " + kEsc + "Btitle" + kEsc + "b");
    // This database has no Mac title screen. The failed call also drops the screen opened just
    // before, so the pipe is empty instead of repeating the ".E" text.
    EXPECT_EQ(help->OpenTitleScreen(help, HELP_TITLE_MAC), 0);
    EXPECT_EQ(PipeText(help->pipe), "");

    // A ":46" file without "VXTS" is not used.
    Bytes bad = volbuild::HeaderedTitleScreen(volbuild::ToBytes("text"));
    bad[0] = 'X';
    DatabaseHelpObject_t* other = Standalone({{CFG_46_TITLE_SCREEN, WriteBytes("BAD.TTI", bad)}});
    EXPECT_EQ(other->OpenTitleScreen(other, HELP_TITLE_TTI), 0);
    EXPECT_EQ(PipeText(other->pipe), "");

    // The Mac title screen "L01" + ".MTI"; a code too long for a name gives
    // none.
    DatabaseHelpObject_t* mac = Standalone({{CFG_L01_CODE, "SHORT"}});
    // The code "SHORT" leads to SHORT.MTI, the override written at the start. The text is cooked,
    // so its 0x05 and 0x01 come out as B and b tags.
    EXPECT_EQ(mac->OpenTitleScreen(mac, HELP_TITLE_MAC), HELP_TITLE_KIND_MAC);
    EXPECT_EQ(PipeText(mac->pipe), "Mac " + kEsc + "Bscreen" + kEsc + "b");
    DatabaseHelpObject_t* longCode = Standalone({{CFG_L01_CODE, std::string(128, 'C')}});
    EXPECT_EQ(longCode->OpenTitleScreen(longCode, HELP_TITLE_MAC), 0);
}

// Goes through the field table's pipe, not the help's own: Lookup finds the field, Skipto selects
// the match, and the pipe then delivers the help text. Database, table and pipe are activated in
// that order and deactivated in reverse.
TEST_F(DBHelpTest, FieldHelpReadsTheFieldsTopic) {
    BuildHelp();
    VirtualDatabase_t* db = Open("GENH");
    ASSERT_NE(db, nullptr);
    db->Activate(db);
    FieldTableObject_t* table = db->fieldTable;
    table->Activate(table);
    PipeObject_t* pipe = table->pipe;
    pipe->Activate(pipe);
    ASSERT_EQ(table->Lookup(table, "TI", 0), 1u);
    table->Skipto(table, 0);
    EXPECT_EQ(PipeText(pipe), kEsc + "BTI" + kEsc + "b: the title");
    // The guide does have a topic titled "Abstract field", yet AB has no field help. The empty
    // text also shows that nothing is left over from TI.
    ASSERT_EQ(table->Lookup(table, "AB", 0), 1u);
    table->Skipto(table, 0);
    EXPECT_EQ(PipeText(pipe), "");
    pipe->DeActivate(pipe);
    table->DeActivate(table);
    db->DeActivate(db);
}

TEST_F(DBHelpTest, PCHelpFilesAndModes) {
    BuildHelp();
    DatabaseHelpObject_t* help = Help("PCHX");
    ASSERT_NE(help, nullptr);
    // No ":73": mask 1, and there is no general guide file.
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_NONE);
    EXPECT_EQ(help->CountTopics(help), 0u);
    HelpTopicInfo_t info{};
    EXPECT_EQ(help->GetTopic(help, 0, &info), 0);

    // Adding the PC flag to a live help makes it choose again. The general guide is still missing,
    // so the choice moves on to the PC files.
    help->SetMode(help, HELP_MODE_GENERAL | HELP_MODE_PC);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_PC);
    // MI and MT, then MS is missing: two topics.
    ASSERT_EQ(help->CountTopics(help), 2u);
    // A PC guide has topics but no keywords, so lookups and keyword topics give -1 whatever they
    // are asked for.
    EXPECT_EQ(help->CountKeywords(help), 0u);
    HelpKeywordInfo_t k{};
    EXPECT_EQ(help->LookupKeyword(help, "zzfield-TI", &k), -1);
    EXPECT_EQ(help->KeywordTopic(help, 0, 0), -1);
    EXPECT_EQ(TopicText(help, 0, &info), "About this " + kEsc + "Bdatabase" + kEsc + "b\n");
    // The topic's type and title come from which help file it is; the text itself has neither.
    EXPECT_EQ(info.type, HELP_TOPIC_INTRODUCTION);
    EXPECT_STREQ(info.title, "Introduction");
    EXPECT_EQ(TopicText(help, 1, &info), "Terms\nand words");
    EXPECT_STREQ(info.title, "Terminology");

    // The mask in use changes nothing; another one makes the choice again.
    auto installed = help->GetTopic;
    help->SetMode(help, HELP_MODE_GENERAL | HELP_MODE_PC);
    EXPECT_EQ(help->GetTopic, installed);
    help->SetMode(help, HELP_MODE_MAC);
    // The pointer changes although no Mac guide is found: the object gets the methods for having
    // no guide.
    EXPECT_NE(help->GetTopic, installed);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_NONE);
}

TEST_F(DBHelpTest, MacGuideSet) {
    BuildHelp();
    DatabaseHelpObject_t* help = Help("MACX");
    ASSERT_NE(help, nullptr);
    // The seven topics are five fixed ones, numbered 0 to 4, followed by one for each of the two
    // fields, so the first field is topic 5.
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_MAC);
    ASSERT_EQ(help->CountTopics(help), 7u);
    HelpTopicInfo_t info{};
    EXPECT_EQ(TopicText(help, 0, &info), "Mac introduction");
    EXPECT_EQ(info.type, HELP_TOPIC_INTRODUCTION);
    EXPECT_EQ(help->GetTopic(help, 4, &info), HELP_TOPIC_LIMIT_FIELDS);
    EXPECT_STREQ(info.title, "LimitFields");
    EXPECT_EQ(TopicText(help, 5, &info), "Field:  TI    Title\nThe title of the record.");
    EXPECT_EQ(info.type, HELP_TOPIC_FIELD);
    EXPECT_STREQ(info.title, "Title");
    // The title is taken from the text after the field's code. The bold tag in front of the code
    // does not end up in it.
    EXPECT_EQ(TopicText(help, 6, &info), "Field:  " + kEsc + "BAB   Abstract\nA summary.");
    EXPECT_STREQ(info.title, "Abstract");

    // The keywords are made from the fields, "zzfield-" plus the code, one for each. Keyword k
    // leads to topic k + 5, so keyword 1 gives topic 6, and it has no second topic.
    ASSERT_EQ(help->CountKeywords(help), 2u);
    HelpKeywordInfo_t k{};
    EXPECT_EQ(help->GetKeyword(help, 1, &k), 0);
    EXPECT_STREQ(k.text, "zzfield-AB");
    EXPECT_EQ(k.topicCount, 1u);
    EXPECT_EQ(help->GetKeyword(help, 2, &k), -1);
    // Exact comparison in the Mac family.
    EXPECT_EQ(help->LookupKeyword(help, "zzfield-AB", &k), 1);
    EXPECT_EQ(help->LookupKeyword(help, "ZZFIELD-AB", &k), -1);
    EXPECT_EQ(help->KeywordTopic(help, 1, 0), 6);
    EXPECT_EQ(help->KeywordTopic(help, 1, 1), -1);
    // k + 5 even past the fields; that topic does not exist.
    EXPECT_EQ(help->KeywordTopic(help, 5, 0), 10);
    EXPECT_EQ(help->GetTopic(help, 10, &info), 0);

    EXPECT_EQ(help->OpenTitleScreen(help, HELP_TITLE_MAC), HELP_TITLE_KIND_MAC);
    EXPECT_EQ(PipeText(help->pipe), "Mac " + kEsc + "Btitle" + kEsc + "b screen");

    // The disc description's title line became "L08".
    VirtualDatabase_t* db = active_.back();
    // The item is read from the configuration of the open database, so finding the Mac guide
    // changed that configuration and not just the help object.
    char l08[64] = "";
    ConfigGetItemText(db->config, CFG_L08_SHORT_NAME, l08, sizeof l08);
    EXPECT_STREQ(l08, "Mac guide title");

    // Field help through the Mac keyword "zzfield-" and the field's code.
    FieldTableObject_t* table = db->fieldTable;
    table->Activate(table);
    PipeObject_t* pipe = table->pipe;
    pipe->Activate(pipe);
    ASSERT_EQ(table->Lookup(table, "TI", 0), 1u);
    table->Skipto(table, 0);
    // The same text as topic 5: the code TI makes "zzfield-TI", which is keyword 0 and so topic 0
    // + 5.
    EXPECT_EQ(PipeText(pipe), "Field:  TI    Title\nThe title of the record.");
    pipe->DeActivate(pipe);
    table->DeActivate(table);
}

// A database without guides: kind 0, no topics, no keywords, no title screen;
// and without a table of contents.
TEST_F(DBHelpTest, MiniHasNoGuide) {
    volbuild::BuildMini(VolumeDir("MINI1"), volbuild::MiniOptions{});
    DatabaseHelpObject_t* help = Help("MINI");
    ASSERT_NE(help, nullptr);
    // The masks add one guide family at a time: 1 is the general guide, 3 adds the PC files and 7
    // adds the Mac set.
    for (u32 mask : {1u, 3u, 7u}) {
        help->SetMode(help, mask);
        EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_NONE);
        EXPECT_EQ(help->CountTopics(help), 0u);
        EXPECT_EQ(help->CountKeywords(help), 0u);
        // A lookup that finds nothing may be given no record to fill.
        EXPECT_EQ(help->LookupKeyword(help, "zzfield-TI", nullptr), -1);
    }
    EXPECT_EQ(help->OpenTitleScreen(help, 7), 0);
    EXPECT_EQ(PipeText(help->pipe), "");
    // Nor a table of contents.
    TOCObject_t* toc = active_.back()->toc;
    toc->Activate(toc);
    TOCData_t entry{};
    EXPECT_EQ(toc->enabled, 0u);
    EXPECT_EQ(toc->Top(toc, &entry), 0);
    toc->DeActivate(toc);
}

// ---- general guide files that are not usable or are damaged -------------------------

volbuild::GeneralGuideSpec ThreeTopics() {
    // A small image shared by the tests below. Type code 3 gives a field topic and code 2 the
    // field list, which needs no text as it is made from the others. The two topics of "beta"
    // matter to the test that cuts the file short: its second entry is the one lost.
    volbuild::GeneralGuideSpec g;
    g.topics = {{"One", 0, 3, volbuild::ToBytes("one")},
                {"List", 0, 2, {}},
                {"Two", 0, 3, volbuild::ToBytes("two")}};
    g.keywords = {{"alpha", {0}}, {"beta", {2, 0}}};
    return g;
}

TEST_F(DBHelpTest, UnusableGeneralGuideFallsThrough) {
    // Serves as the fallback: when the general guide is refused, topic 0 must read "pc text".
    const std::string pc = WriteBytes("PC.MI", volbuild::ToBytes("pc text"));
    Bytes sixtyFour = volbuild::GeneralGuideImage({});
    // Just the 64 header bytes are left, without the offset table that starts at 64.
    sixtyFour.resize(64);
    Bytes magic = volbuild::GeneralGuideImage(ThreeTopics());
    magic[0] = 'X';
    Bytes huge = volbuild::GeneralGuideImage(ThreeTopics());
    // 0xFFFFFFFF * 8 + 64 is 0x800000038, which would wrap to 0x38 = 56 in 32 bits and look as if
    // it fitted the file.
    volbuild::SetLE32(huge, 6, 0xFFFFFFFF);  // N * 8 + 64 beyond 32 bits
    Bytes none = volbuild::GeneralGuideImage(ThreeTopics());
    // N counts the keyword entry as well as the topics, so it is at least 1 in a usable file and 0
    // is refused.
    volbuild::SetLE32(none, 6, 0);
    for (const Bytes* image : {&sixtyFour, &magic, &huge, &none}) {
        const std::string gen = WriteBytes("G.GEN", *image);
        DatabaseHelpObject_t* help = Standalone(
            {{CFG_43_GUIDE, gen}, {CFG_12_HELP_INTRODUCTION, pc}, {CFG_73_HELP_MODE, "3"}});
        EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_PC);
        EXPECT_EQ(TopicText(help, 0), "pc text");
    }
    // N = 1: a valid file without topics.
    const std::string empty = WriteBytes("E.GEN", volbuild::GeneralGuideImage({}));
    DatabaseHelpObject_t* help = Standalone(
        {{CFG_43_GUIDE, empty}, {CFG_12_HELP_INTRODUCTION, pc}, {CFG_73_HELP_MODE, "3"}});
    // An empty but valid general guide is still chosen over the PC file. Falling through depends
    // on whether the file is usable, not on how many topics it has.
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_GENERAL);
    EXPECT_EQ(help->CountTopics(help), 0u);
    EXPECT_EQ(help->CountKeywords(help), 0u);
}

TEST_F(DBHelpTest, GeneralGuideRecordsAreBoundedByTheFile) {
    // Topic lists before the keyword records: no keywords.
    Bytes backwards = volbuild::GeneralGuideImage(ThreeTopics());
    // Entry 0 of the table at 64 holds the offset of the keyword records. The topics' entries
    // follow at 8-byte steps.
    const u32 records = LE32(backwards, 64);
    // A keyword record is 48 bytes and ends with the offset of its topic list. The number of
    // keywords comes from the space between the first record and the first list, so a list offset
    // of records - 2 leaves no room for one. The topics do not depend on it and are still counted.
    volbuild::SetLE32(backwards, records + 44, records - 2);
    DatabaseHelpObject_t* help = Standalone({{CFG_43_GUIDE, WriteBytes("B.GEN", backwards)}});
    EXPECT_EQ(help->CountTopics(help), 3u);
    EXPECT_EQ(help->CountKeywords(help), 0u);

    // A topic record past the end, and one whose head passes its length.
    Bytes broken = volbuild::GeneralGuideImage(ThreeTopics());
    // Entry 1 belongs to topic 0. Its offset now lies four bytes before the end, too close for a
    // whole record.
    volbuild::SetLE32(broken, 64 + 8, static_cast<u32>(broken.size()) - 4);
    const u32 second = LE32(broken, 64 + 16);
    // The record starts with a 16-bit head length, and 0x7000 = 28672 is far more than this small
    // record holds. Topic 2 has an intact record and must stay readable beside the two bad ones.
    volbuild::SetLE16(broken, second, 0x7000);
    help = Standalone({{CFG_43_GUIDE, WriteBytes("C.GEN", broken)}});
    HelpTopicInfo_t info{};
    EXPECT_EQ(help->GetTopic(help, 0, &info), 0);
    EXPECT_EQ(PipeText(help->pipe), "");
    EXPECT_EQ(help->GetTopic(help, 1, &info), 0);
    EXPECT_EQ(help->GetTopic(help, 2, &info), HELP_TOPIC_FIELD);
    EXPECT_EQ(PipeText(help->pipe), "two");
    // A topic list entry past the end of the file.
    Bytes cut = volbuild::GeneralGuideImage(ThreeTopics());
    cut.resize(cut.size() - 2);
    help = Standalone({{CFG_43_GUIDE, WriteBytes("D.GEN", cut)}});
    // Cutting two bytes damages just the last entry of "beta", whose list is 2, 0. The first entry
    // still gives 2, and the second gives -1 instead of a number read past the end.
    EXPECT_EQ(help->KeywordTopic(help, 1, 0), 2);
    EXPECT_EQ(help->KeywordTopic(help, 1, 1), -1);

    // A title of 80 bytes without its NUL is cut to 79 characters.
    volbuild::GeneralGuideSpec longTitle;
    longTitle.topics = {{std::string(90, 'T'), 0, 5, volbuild::ToBytes("x")}};
    help =
        Standalone({{CFG_43_GUIDE, WriteBytes("T.GEN", volbuild::GeneralGuideImage(longTitle))}});
    EXPECT_EQ(help->GetTopic(help, 0, &info), HELP_TOPIC_EXAMPLES);
    EXPECT_EQ(std::string(info.title), std::string(79, 'T'));
}

// From topic 254 on, the field list's link data needs both bytes.
TEST_F(DBHelpTest, FieldListLinksBeyondTopic253) {
    // The list is topic 0 and the fields follow, so "Fi" is topic number i and the last link must
    // lead to 299.
    volbuild::GeneralGuideSpec g;
    g.topics.push_back({"List", 0, 2, {}});
    for (int i = 1; i < 300; ++i)
        g.topics.push_back({"F" + std::to_string(i), 0, 3, volbuild::ToBytes("f")});
    DatabaseHelpObject_t* help =
        Standalone({{CFG_43_GUIDE, WriteBytes("L.GEN", volbuild::GeneralGuideImage(g))}});
    const std::string text = TopicText(help, 0);
    const std::string marker = kEsc + "R";
    size_t at = 0;
    i32 last = 0;
    int links = 0;
    while ((at = text.find(marker, at)) != std::string::npos) {
        // Skips the ESC and R of the marker to reach the two link bytes. Topic 299 is stored as
        // 301 = 0x012D, that is 2D 01; read from the low byte alone it would give 45 - 2 = 43.
        last = help->FollowHotlink(help, text.data() + at + 2, 2);
        ++links;
        // Moves past the marker just found, or the search would find it again forever.
        at += 2;
    }
    EXPECT_EQ(links, 299);
    EXPECT_EQ(last, 299);
    HelpTopicInfo_t info{};
    EXPECT_EQ(help->GetTopic(help, static_cast<u32>(last), &info), HELP_TOPIC_FIELD);
    EXPECT_STREQ(info.title, "F299");
}

// ---- the Mac field files and the disc description file ---------------------------------

TEST_F(DBHelpTest, MacFieldOffsetEntryNamesItsRecord) {
    // A first record of 288 bytes, then one of 64: the second entry is
    // 0x01 0x20 0x00 0x40.
    std::vector<volbuild::MacField> fields = {{"AA", "First", std::string(288 - 21, 'a'), false},
                                              {"BB", "Secon", std::string(64 - 21, 'b'), false}};
    Bytes mfd;
    Bytes mfo = volbuild::MacFieldOffsets(fields, &mfd);
    ASSERT_EQ(mfo.size(), 16u);
    // The second entry, at offset 12, holds the record's start and length as 16-bit numbers, high
    // byte first: 0x0120 = 288 and 0x0040 = 64. This is the opposite byte order to the general
    // guide's. The length of 4 is needed because of the NUL.
    EXPECT_EQ(Str(Bytes(mfo.begin() + 12, mfo.end())), std::string("\x01\x20\x00\x40", 4));
    volbuild::MacGuideSpec mac;
    mac.prefix = "ZZ";
    mac.fields = fields;
    // Each fixed file contains its own extension as text, so the expected "MS" for topic 2 shows
    // which file a topic number leads to.
    for (const char* ext : {"MI", "MT", "MS", "ME", "MLF"})
        mac.topics[ext] = volbuild::ToBytes(ext);
    for (const auto& [name, data] : volbuild::MacGuideFiles(mac))
        Override(name, data);
    // The description names the prefix "ZZ", which links the disc to the guide files written
    // above. One disc with index 0 is the smallest list.
    Override("DISC.CDD", volbuild::DiscDescription("V", 1, {{0, {"ZZ", "t"}}}));
    DatabaseHelpObject_t* help = Standalone({{CFG_73_HELP_MODE, "4"},
                                             {CFG_50_DISC_LIST_COUNT, "1"},
                                             {CFG_49_DISC_LIST_INDEX, "0"},
                                             {CFG_57_DIRECTORY_FILE, "DISC.DIR"}});
    ASSERT_EQ(help->GuideKind(help), HELP_GUIDE_MAC);
    // Topic 6 is the second field, whose record must be bytes 288 to 351 of the data file, cooked.
    // A misread entry would bring in the a's of the first record.
    EXPECT_EQ(TopicText(help, 6), Cook(Str(Bytes(mfd.begin() + 288, mfd.begin() + 352))));
    EXPECT_EQ(TopicText(help, 2), "MS");
}

TEST_F(DBHelpTest, DiscDescriptionLines) {
    struct Case {
        // m is the number of discs in the list and n the index of the current one, which selects
        // the prefix and title lines to read. crOnly ends the lines with CR alone.
        i32 m, n;
        bool crOnly;
        const char* title;  // stored as "L08" (or the old value)
        const char* prefix;
    } cases[] = {
        {1, 0, false, "Only one", "ONE"},
        {2, 1, false, "Second", "TWO"},
        {2, 1, true, "Second", "TWO"},
        {3, 2, false, "THES_TAGS", "THR"},
    };
    // An empty file puts the name in place before the list starts. The loop then rewrites its
    // content for each case.
    Override("DISC.CDD", Bytes{});
    StartList();
    for (const auto& c : cases) {
        Override("DISC.CDD", volbuild::DiscDescription(
                                 "Volume", static_cast<u32>(c.m),
                                 {{static_cast<u32>(c.n), {c.prefix, c.title}}}, c.crOnly));
        // Made by hand rather than through Standalone, because the function under test is called
        // directly, without a help object. It stays active throughout, since the function both
        // reads items from it and stores "L08" in it.
        auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config);
        ConfigStoreNumericValue(config, CFG_50_DISC_LIST_COUNT, static_cast<u32>(c.m));
        ConfigStoreNumericValue(config, CFG_49_DISC_LIST_INDEX, static_cast<u32>(c.n));
        ConfigStoreItem(config, CFG_57_DIRECTORY_FILE, "DISC1.DIR", 10);
        // The old value shows whether a title was stored. The title "THES_TAGS" is passed over, so
        // "old" must remain, though the prefix is still found.
        ConfigStoreItem(config, CFG_L08_SHORT_NAME, "old", 4);
        DatabaseHelpState_t state{};
        EXPECT_EQ(LocalGetMacGuidePrefix(config, &state), 1) << c.title;
        EXPECT_STREQ(state.macPrefix, c.prefix);
        char l08[64] = "";
        ConfigGetItemText(config, CFG_L08_SHORT_NAME, l08, sizeof l08);
        EXPECT_STREQ(l08, std::string(c.title) == "THES_TAGS" ? "old" : c.title);
        // m = 0 means no set; a file too short for the prefix line fails.
        ConfigStoreNumericValue(config, CFG_50_DISC_LIST_COUNT, 0);
        EXPECT_EQ(LocalGetMacGuidePrefix(config, &state), 0);
        // With index 40 the prefix line would lie far past the end of the file. The call fails and
        // also clears the prefix found earlier, so the caller is not left with one from another
        // disc.
        ConfigStoreNumericValue(config, CFG_50_DISC_LIST_COUNT, 9);
        ConfigStoreNumericValue(config, CFG_49_DISC_LIST_INDEX, 40);
        EXPECT_EQ(LocalGetMacGuidePrefix(config, &state), 0);
        EXPECT_STREQ(state.macPrefix, "");
        ConfigDeActivate(config);
        ConfigDestroy(config);
        mmFree(config);
    }
}

// ---- help over a text index --------------------------------------------------------------

// A help object made by PCDBHelpCreate, destroyed with the scope.
struct IndexHelp {
    // The help is activated at once and owned by this object, whose destructor frees it. A copy
    // would free it twice, so pass the pointer around instead. As a local of the test body it is
    // gone before TearDown runs.
    IndexHelp(const char* index, const char* document)
        : help(static_cast<DatabaseHelpObject_t*>(PCDBHelpCreate(index, document))) {
        help->Activate(help);
    }
    ~IndexHelp() {
        help->DeActivate(help);
        help->Destroy(help);
        mmFree(help);
    }
    DatabaseHelpObject_t* help;
};

TEST_F(DBHelpTest, TextIndexHelp) {
    // 300 bytes of letters with 0x05 at every 50th position, so that cooking changes the text and
    // raw bytes could not pass for the result.
    std::string anatomy;
    for (int i = 0; i < 300; ++i)
        anatomy += static_cast<char>(i % 50 == 0 ? 0x05 : 'a' + i % 26);
    // The document's texts start at offset 1024, so "Anatomy" takes bytes 1024 to 1323.
    volbuild::TextIndexHelp files =
        volbuild::TextIndexHelpFiles({{"Anatomy", 2, anatomy}, {"Blood ", 1, "red\x01"}}, 1024);
    // An index line is title, level, offset and length. Three of the four added lines are dropped:
    // one without commas, one with a 40-character title and one with a negative offset. The last
    // is kept although 1300 + 500 = 1800 passes the document's end, which makes three topics with
    // the two built ones.
    files.index += "NoCommas 1 2 3\r\n";
    files.index += std::string(40, 'N') + ", 1, 0, 4\r\n";
    files.index += "Negative, 1, -4, 4\r\n";
    files.index += "Past the end, 3, 1300, 500\r\n";
    Override("SUBHEAD.IDX", files.index);
    Override("SUBHEAD.DOC", files.document);
    StartList();

    IndexHelp index("SUBHEAD.IDX", "SUBHEAD.DOC");
    DatabaseHelpObject_t* help = index.help;
    ASSERT_EQ(help->CountTopics(help), 3u);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_PC);
    // The bytes that give topic 5 in a general guide give -1 here, as this help has no links.
    EXPECT_EQ(help->FollowHotlink(help, "\x07\x00", 2), -1);
    EXPECT_EQ(help->CountKeywords(help), 0u);
    EXPECT_EQ(help->OpenTitleScreen(help, 7), 0);
    HelpTopicInfo_t info{};
    EXPECT_EQ(help->GetTopic(help, 0, &info), 1);
    EXPECT_STREQ(info.title, "Anatomy");
    EXPECT_EQ(info.level, 2);
    EXPECT_EQ(PipeText(help->pipe), Cook(Str(files.document).substr(1024, 300)));
    EXPECT_EQ(help->GetTopic(help, 1, &info), 1);
    EXPECT_STREQ(info.title, "Blood ");  // blanks before the comma stay
    // The text is stored as "red" and 0x01. Nothing is on at that point, so the end byte writes no
    // tag.
    EXPECT_EQ(PipeText(help->pipe), "red");
    // A range past the document's end reads what is there.
    EXPECT_EQ(help->GetTopic(help, 2, &info), 1);
    EXPECT_EQ(PipeText(help->pipe), Cook(Str(files.document).substr(1300)));
    HelpTopicInfo_t untouched{};
    EXPECT_EQ(help->GetTopic(help, 3, &untouched), 0);
    EXPECT_EQ(untouched.type, 0);

    // Deactivated and activated again, the pipe reads the topic chosen last
    // (the failed choice of topic 3 changed nothing), before and after
    // another choice.
    help->DeActivate(help);
    help->Activate(help);
    EXPECT_EQ(PipeText(help->pipe), Cook(Str(files.document).substr(1300)));
    help->GetTopic(help, 1, &info);
    EXPECT_EQ(PipeText(help->pipe), "red");
    help->DeActivate(help);
    help->Activate(help);
    EXPECT_EQ(PipeText(help->pipe), "red");

    // A missing index: no topics, no guide.
    IndexHelp missing("NONE.IDX", "SUBHEAD.DOC");
    // The document exists, so it is the missing index alone that leaves this help without topics.
    // The variable merely points to another help; both are freed by their IndexHelp.
    help = missing.help;
    EXPECT_EQ(help->CountTopics(help), 0u);
    EXPECT_EQ(help->GuideKind(help), HELP_GUIDE_NONE);
    EXPECT_EQ(help->GetTopic(help, 0, &info), 0);
    EXPECT_EQ(PipeText(help->pipe), "");
}

// ---- damaged files ------------------------------------------------------------------------

// Reads every topic, keyword and title screen of a help.
void Exercise(DatabaseHelpObject_t* help) {
    // The count comes from a file that may be damaged, so the loop stops at 400. It runs to topics
    // inclusive to try one number past the end as well. The texts are read and thrown away: what
    // matters is that reading them ends normally.
    const u32 topics = help->CountTopics(help);
    for (u32 t = 0; t <= topics && t < 400; ++t) {
        HelpTopicInfo_t info{};
        help->GetTopic(help, t, &info);
        PipeText(help->pipe);
    }
    const u32 keywords = help->CountKeywords(help);
    for (u32 k = 0; k <= keywords && k < 400; ++k) {
        HelpKeywordInfo_t info{};
        help->GetKeyword(help, k, &info);
        // Asks for three topics whatever the keyword's own count is, so positions past its list
        // are tried too.
        for (i32 i = 0; i < 3; ++i)
            help->KeywordTopic(help, static_cast<i32>(k), i);
    }
    help->LookupKeyword(help, "zzfield-TI", nullptr);
    help->OpenTitleScreen(help, 7);
    PipeText(help->pipe);
}

TEST_F(DBHelpTest, SeededSweepOfDamagedGuideFiles) {
    volbuild::GeneralGuideSpec g = ThreeTopics();
    const Bytes gen = volbuild::GeneralGuideImage(g);
    volbuild::MacGuideSpec mac = volbuild::HelpMacSpec().guides.mac;
    std::map<std::string, Bytes> macFiles = volbuild::MacGuideFiles(mac);
    Override("DISC.CDD", volbuild::DiscDescription("V", 1, {{0, {"MGX", "t"}}}));
    // The whole Mac set is written intact once. The rounds then replace just the field offset and
    // field data files, so the guide is still found and the damage reaches the field topics.
    for (const auto& [name, data] : macFiles)
        Override(name, data);
    // The fixed seed gives the same damage on every run, so the round number printed on a failure
    // is enough to repeat it.
    std::mt19937 rng(26);
    auto damage = [&rng](Bytes b) {
        if (b.empty())
            return b;
        // One time in three the file is cut to a shorter length, possibly zero. Otherwise one to
        // four positions are changed, each with a nonzero XOR value so that the step does alter
        // the byte. The check for an empty input keeps the remainder by size() from dividing by
        // zero.
        if (rng() % 3 == 0) {
            b.resize(rng() % b.size());
        } else {
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i)
                b[rng() % b.size()] ^= static_cast<u8>(1 + rng() % 255);
        }
        return b;
    };
    for (int round = 0; round < 50; ++round) {
        const std::string genPath = WriteBytes("S.GEN", damage(gen));
        Override("MGX.MFO", damage(macFiles["MGX.MFO"]));
        Override("MGX.MFD", damage(macFiles["MGX.MFD"]));
        // No mode item is given, so the first pass uses the general guide. The switch below then
        // takes the same help to the Mac set.
        DatabaseHelpObject_t* help = Standalone({{CFG_43_GUIDE, genPath},
                                                 {CFG_50_DISC_LIST_COUNT, "1"},
                                                 {CFG_49_DISC_LIST_INDEX, "0"},
                                                 {CFG_57_DIRECTORY_FILE, "DISC.DIR"}});
        Exercise(help);
        help->SetMode(help, HELP_MODE_MAC);
        Exercise(help);
        // Damaged content has to be treated as missing topics or keywords, not recorded as an
        // error.
        EXPECT_EQ(LastErrorCode(), 0u) << round;
        // The help goes before the next round rewrites the files it was reading.
        DropStandalone();
    }
}

}  // namespace
