// The guide and title displays over the builder's guides: topics shown and
// the states kept for Back (with the paragraph at the top), topic links
// clicked and their values, topics the help does not have, and title pages
// with their sponsor reference or the display's own line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "outside/guid/ggguide.h"
#include "outside/guid/ggtitle.h"
#include "wrap/help.h"
#include "wrap/tests/wrap_db_support.h"

namespace guid_test {

std::string Shown(tdTextDisplay& display) {
    tdTextBuffer& b = display.GetBuffer();
    return b.GetText(0, b.GetLength());
}

// The offset of the first run whose text begins with the words.
tdOffset RunStarting(tdTextDisplay& display, const std::string& words) {
    const std::string text = Shown(display);
    const size_t at = text.find(words);
    return at == std::string::npos ? cTD_NONE : static_cast<tdOffset>(at);
}

class RecordingGuide : public ggGuideDisplay {
  public:
    using ggGuideDisplay::ggGuideDisplay;
    using ggGuideDisplay::MouseButtonDownAction;
    void LinkSelected(unsigned kind, unsigned value) override { links.push_back({kind, value}); }
    std::vector<std::pair<unsigned, unsigned>> links;
};

class GuideDisplayTest : public WrapDbTest {
  protected:
    void SetUp() override {
        WrapDbTest::SetUp();
        volbuild::BuildGuideVolume(Volume("GUIDE1").string());
        volbuild::BuildHelpVolume(Volume("HELP1").string());
        BuildMini();
        StartList();
        db_ = list_->CreateDB("GLNK");
        ASSERT_NE(db_, nullptr) << LastErrorCode();
        options_.SetMargins(3, 3);
        guide_ = std::make_unique<RecordingGuide>(device_, tdFont());
    }
    void TearDown() override {
        guide_.reset();
        delete db_;
        WrapDbTest::TearDown();
    }
    int Show(core_Help& help, unsigned n) {
        return guide_->ShowTopic(&help, help.SkiptoTopic(n), &options_);
    }

    tdMemoryDevice device_{400, 64};  // four lines
    ggGuideOptions options_;
    core_Database* db_ = nullptr;
    std::unique_ptr<RecordingGuide> guide_;
};

TEST_F(GuideDisplayTest, TopicsShownOverOthersAreSavedAndRestoredWithTheirTopLine) {
    core_Help help(db_);
    ASSERT_EQ(help.GetTopicCount(), 6u);
    EXPECT_EQ(guide_->GetHelp(), nullptr);
    ASSERT_EQ(Show(help, 4), 1);
    EXPECT_EQ(guide_->GetNumberSaved(), 0u);
    EXPECT_EQ(Shown(*guide_).rfind("Line 1 of the long topic\n", 0), 0u);
    EXPECT_EQ(guide_->GetLeftMargin(), 3);
    // Scrolled down to line 21: the state keeps it.
    for (int i = 0; i < 20; ++i)
        guide_->LineDown();
    const std::string top = Shown(*guide_).substr(guide_->GetTopOffset(), 8);
    EXPECT_EQ(top, "Line 21 ");

    ASSERT_EQ(Show(help, 5), 1);
    EXPECT_EQ(Shown(*guide_), "The fifth topic's text.\n");
    EXPECT_EQ(guide_->GetTopicNumber(), 5);
    ASSERT_EQ(Show(help, 1), 1);
    EXPECT_EQ(guide_->GetNumberSaved(), 2u);

    ASSERT_EQ(guide_->RestoreState(), 1);
    EXPECT_EQ(guide_->GetTopicNumber(), 5);
    EXPECT_EQ(Shown(*guide_), "The fifth topic's text.\n");
    ASSERT_EQ(guide_->RestoreState(), 1);
    EXPECT_EQ(guide_->GetTopicNumber(), 4);
    EXPECT_EQ(Shown(*guide_).substr(guide_->GetTopOffset(), 8), "Line 21 ");
    EXPECT_EQ(guide_->GetNumberSaved(), 0u);
    EXPECT_EQ(guide_->RestoreState(), 0);
    // The display's help is its own copy of the database's.
    ASSERT_NE(guide_->GetHelp(), nullptr);
    EXPECT_NE(guide_->GetHelp(), &help);
    EXPECT_EQ(guide_->GetHelp()->GetDatabase(), db_);
}

// A topic past the last (a link's, a keyword's without topics) shows
// nothing new and saves nothing.
TEST_F(GuideDisplayTest, ATopicTheHelpDoesNotHaveChangesNothing) {
    core_Help help(db_);
    ASSERT_EQ(Show(help, 1), 1);
    EXPECT_EQ(Show(help, 6), 0);
    EXPECT_EQ(Show(help, 298), 0);
    EXPECT_EQ(guide_->GetNumberSaved(), 0u);
    EXPECT_EQ(guide_->GetTopicNumber(), 1);
    EXPECT_EQ(Shown(*guide_), "Topic one.\n");
    core_Help none(static_cast<core_Database*>(nullptr));
    EXPECT_EQ(guide_->ShowTopic(&none, none.SkiptoTopic(0), &options_), 0);
    EXPECT_EQ(guide_->ShowTopic(nullptr, help.SkiptoTopic(0), &options_), 0);
}

// The contents topic's first line links to topic 5 (value 7); clicks on
// a link's text tell its kind and value, clicks beside it nothing.
TEST_F(GuideDisplayTest, ClicksOnTopicLinksTellTheirValues) {
    core_Help help(db_);
    ASSERT_EQ(Show(help, 0), 1);
    EXPECT_EQ(Shown(*guide_).rfind("The fifth topic\nWhat the guide holds.\n", 0), 0u);
    const tdOffset fifth = RunStarting(*guide_, "The fifth topic");
    const tdOffset below = RunStarting(*guide_, "A link below two");
    const tdOffset past = RunStarting(*guide_, "A link past");
    const tdOffset plain = RunStarting(*guide_, "What the guide");
    ASSERT_NE(past, cTD_NONE);
    EXPECT_EQ(guide_->MouseButtonDownAction(fifth + 4, tdTextDisplay::cWHERE_CHAR), 1);
    EXPECT_EQ(guide_->MouseButtonDownAction(below, tdTextDisplay::cWHERE_CHAR), 1);
    EXPECT_EQ(guide_->MouseButtonDownAction(past + 2, tdTextDisplay::cWHERE_CHAR), 1);
    EXPECT_EQ(guide_->MouseButtonDownAction(plain, tdTextDisplay::cWHERE_CHAR), 0);
    EXPECT_EQ(guide_->MouseButtonDownAction(fifth, tdTextDisplay::cWHERE_END), 0);
    const std::vector<std::pair<unsigned, unsigned>> want = {{5, 7}, {5, 1}, {5, 300}};
    EXPECT_EQ(guide_->links, want);
}

TEST(GuideLinkValueTest, TheHeadersDecimalValueWithin16Bits) {
    const std::string esc = "\x1b";
    const std::string open = esc + "\xf0" + esc + "L";
    const std::string close = esc + "P" + esc + "\xff" + "text";
    struct Case {
        std::string header;
        long value;
    } cases[] = {
        {open + esc + "x7", 7},
        {open + esc + "r12", 12},
        {open + esc + "x0", 0},
        {open + esc + "x65535", 65535},
        {open + esc + "x65536", -1},
        {open + esc + "x1234567", -1},
        {open + esc + "x", -1},
        {open + esc + "X7", -1},  // a cross-reference to records
        {open + esc + "G7", -1},
        {open, -1},
        // The code must stand in the header, not in the covered text.
        {open + esc + "P" + esc + "\xff" + esc + "x7", -1},
    };
    for (const Case& c : cases) {
        const std::string data = c.header + close;
        EXPECT_EQ(ggGuideDisplay::LinkValue(data.data(), static_cast<unsigned>(data.size())),
                  c.value)
            << c.header.substr(open.size() <= c.header.size() ? open.size() : 0);
    }
    EXPECT_EQ(ggGuideDisplay::LinkValue(nullptr, 4), -1);
    const std::string cut = open + esc + "x7";
    EXPECT_EQ(ggGuideDisplay::LinkValue(cut.data(), static_cast<unsigned>(cut.size()) - 2), -1);
}

// A guide file beside the program: topics through a help opened by path.
TEST_F(GuideDisplayTest, AGuideFilesTopicsShowWithoutADatabase) {
    const std::filesystem::path file = dir_ / "GENERIC.GEN";
    const volbuild::Bytes image = volbuild::GeneralGuideImage(volbuild::LinkedGuide());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
    core_Help help(file.string().c_str());
    ASSERT_EQ(help.GetTopicCount(), 6u);
    EXPECT_EQ(help.GetKeywordCount(), 0u);
    ASSERT_EQ(Show(help, 5), 1);
    EXPECT_EQ(Shown(*guide_), "The fifth topic's text.\n");
    EXPECT_EQ(guide_->GetHelp()->GetDatabase(), nullptr);
}

// The program's own guide (kvvolbuild --guide): the contents link to
// every topic by its title, and keywords lead to the topics they name.
TEST_F(GuideDisplayTest, TheProgramGuidesContentsLinkEveryTopic) {
    const std::filesystem::path file = dir_ / "LORVANEX.GEN";
    volbuild::WriteFile(file.string(), volbuild::GeneralGuideImage(volbuild::ProgramGuide()));
    core_Help help(file.string().c_str());
    ASSERT_EQ(help.GetTopicCount(), 7u);
    EXPECT_EQ(help.GetKeywordCount(), 12u);
    // Tall enough for the whole contents.
    tdMemoryDevice device(400, 400);
    RecordingGuide guide(device, tdFont());
    ASSERT_EQ(guide.ShowTopic(&help, help.SkiptoTopic(0), &options_), 1);
    for (unsigned topic = 1; topic < help.GetTopicCount(); ++topic) {
        const std::string title = help.SkiptoTopic(topic).GetTitle().GetPtr();
        const tdOffset link = RunStarting(guide, title);
        ASSERT_NE(link, cTD_NONE) << title;
        guide.links.clear();
        EXPECT_EQ(guide.MouseButtonDownAction(link + 1, tdTextDisplay::cWHERE_CHAR), 1);
        const std::vector<std::pair<unsigned, unsigned>> want = {
            {ggGuideDisplay::cTOPIC_LINK, topic + 2}};
        EXPECT_EQ(guide.links, want) << title;
    }
    core_HelpKeyword& search = help.SkiptoKeyword("Search");
    ASSERT_EQ(search.GetNumberOfTopics(), 3u);
    EXPECT_STREQ(search.GetTopic(0).GetTitle().GetPtr(), "Searching");
    EXPECT_STREQ(search.GetTopic(2).GetTitle().GetPtr(), "The term screen");
}

class TitleDisplayTest : public GuideDisplayTest {};

TEST_F(TitleDisplayTest, ATitlePageWithItsSponsorReference) {
    ggTitleOptions options;
    options.SetString(ggTitleOptions::cNO_TITLE, "No title page.");
    ggTitleDisplay title(device_, tdFont());
    title.SetDatabase(db_, &options);
    EXPECT_EQ(title.HasTitle(), 1);
    EXPECT_EQ(Shown(title), "Linked guide title page\nSponsored by the logo\n");
    EXPECT_EQ(title.GetLeftMargin(), 3);
    const std::string sponsor = title.GetSponsorshipGraphic();
    EXPECT_EQ(sponsor.rfind("\x1b\xf0\x1bL\x1bG1", 0), 0u);
    EXPECT_NE(sponsor.find("\x1bl\x1b\xff"), std::string::npos);

    // GENH's page names no picture.
    core_Database* genh = list_->CreateDB("GENH");
    ASSERT_NE(genh, nullptr);
    title.SetDatabase(genh, &options);
    EXPECT_EQ(Shown(title), "Welcome\n");
    EXPECT_EQ(title.GetSponsorshipGraphic(), "");
    title.SetDatabase(nullptr, &options);
    delete genh;
}

TEST_F(TitleDisplayTest, ADatabaseWithoutATitlePageShowsTheOptionsLine) {
    core_Database* mini = list_->CreateDB("MINI");
    ASSERT_NE(mini, nullptr);
    ggTitleOptions options;
    options.SetString(ggTitleOptions::cNO_TITLE, "No title page.");
    ggTitleDisplay title(device_, tdFont());
    title.SetDatabase(mini, &options);
    EXPECT_EQ(title.HasTitle(), 0);
    EXPECT_EQ(Shown(title), "No title page.\n");
    EXPECT_EQ(title.GetSponsorshipGraphic(), "");
    // Without options: nothing at all.
    title.SetDatabase(mini, nullptr);
    EXPECT_EQ(Shown(title), "");
    title.SetDatabase(nullptr, nullptr);
    delete mini;
}

}  // namespace guid_test
