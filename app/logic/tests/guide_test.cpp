// The guide viewer's and the title dialog's rules: link values to topics,
// the viewer's buttons, its caption, the title page's character set, the
// steps between families and the title page's place beside the sponsor.
#include "app/logic/guide.h"

#include <gtest/gtest.h>

TEST(GuideRulesTest, LinkValuesBelowTwoNameNoTopic) {
    const struct {
        unsigned value;
        long topic;
    } cases[] = {{0, -1}, {1, -1}, {2, 0}, {7, 5}, {65535, 65533}};
    for (const auto& c : cases)
        EXPECT_EQ(GuideLinkTopic(c.value), c.topic) << c.value;
}

TEST(GuideRulesTest, ButtonsActOnlyWhenTheyCan) {
    using B = GuideButtonStates;
    EXPECT_EQ(GuideButtons(false, true, 3, 2), (B{false, false, false}));
    EXPECT_EQ(GuideButtons(true, false, 3, 2), (B{false, false, false}));
    EXPECT_EQ(GuideButtons(true, true, 0, 0), (B{true, false, false}));
    EXPECT_EQ(GuideButtons(true, true, 3, 0), (B{true, true, false}));
    EXPECT_EQ(GuideButtons(true, true, 0, 1), (B{true, false, true}));
}

TEST(GuideRulesTest, TheCaptionTakesTheLabelAsItsArgument) {
    EXPECT_EQ(GuideCaption("Guide - %s", "Medical guide"), "Guide - Medical guide");
    // A label is text, never a format.
    EXPECT_EQ(GuideCaption("Guide - %s", "100%s %n"), "Guide - 100%s %n");
    EXPECT_EQ(GuideCaption("Guide - %s", std::string(400, 'x')).size(), 256u);
}

TEST(TitleRulesTest, IsoLatin1InAnyCaseGivesCharacterSetOne) {
    const struct {
        const char* item;
        int set;
    } cases[] = {{"iso-8859-1", 1},       {"ISO-8859-1;FRENCH", 1},
                 {"Iso-8859-15", 1},      {"iso-8859-2", 0},
                 {"iso-8859", 0},         {"", 0},
                 {"cp437 iso-8859-1", 0}, {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TitleCharSet(c.item), c.set) << (c.item ? c.item : "(null)");
}

TEST(TitleRulesTest, StepsStayAmongTheMembers) {
    using S = TitleSteps;
    EXPECT_EQ(TitleStepsAt(0, 1), (S{false, false}));
    EXPECT_EQ(TitleStepsAt(0, 0), (S{false, false}));
    EXPECT_EQ(TitleStepsAt(0, 2), (S{false, true}));
    EXPECT_EQ(TitleStepsAt(1, 2), (S{true, false}));
    EXPECT_EQ(TitleStepsAt(1, 3), (S{true, true}));
    EXPECT_EQ(TitleStep(0, 2, +1), 1u);
    EXPECT_EQ(TitleStep(1, 2, +1), 1u);
    EXPECT_EQ(TitleStep(1, 2, -1), 0u);
    EXPECT_EQ(TitleStep(0, 2, -1), 0u);
    EXPECT_EQ(TitleStep(0, 1, +1), 0u);
}

TEST(TitleRulesTest, TheTitlePageMakesRoomForTheSponsorOnceFromTheHeader) {
    const TitleRect header{10, 5, 410, 60};
    const TitleRect title{10, 70, 410, 300};
    EXPECT_EQ(TitleArea(header, title, 0), (TitleRect{10, 70, 410, 300}));
    const TitleRect narrowed = TitleArea(header, title, 120);
    EXPECT_EQ(narrowed, (TitleRect{130, 70, 410, 300}));
    // The next family's sponsor: the same place, not narrowed again.
    EXPECT_EQ(TitleArea(header, narrowed, 120), narrowed);
    // Back to full width when the next has none.
    EXPECT_EQ(TitleArea(header, narrowed, 0), title);
    // A sponsor wider than the header leaves an empty title area.
    EXPECT_EQ(TitleArea(header, title, 1000), (TitleRect{410, 70, 410, 300}));
}
