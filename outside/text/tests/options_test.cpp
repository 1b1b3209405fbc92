// Options, translator, fonts and rulers: the small value types.
#include <gtest/gtest.h>

#include <cstring>

#include "outside/text/tdcharset.h"
#include "outside/text/tdfont.h"
#include "outside/text/tdoptions.h"
#include "outside/text/tdruler.h"

namespace {

// Index 5 lies outside the strings kept here: setting it has no effect and reading it gives an
// empty string, not null.
TEST(TextOptions, StringsMarginsAndTranslator) {
    tdOptions o(5, 7);
    EXPECT_EQ(o.GetLeftMargin(), 5);
    EXPECT_EQ(o.GetRightMargin(), 7);
    o.SetString(3, "Record %lu of %lu");
    o.SetString(5, "ignored");
    EXPECT_STREQ(o.GetString(3), "Record %lu of %lu");
    EXPECT_STREQ(o.GetString(5), "");
    o.SetStringCharSet(cTD_CHARSET_ISO8859_1);
    o.SetDefaultCharSet(cTD_CHARSET_PC437);
    char out[8];
    // Copy converts from the strings' set to the default one: e acute is E9 in ISO 8859-1 and 82
    // in PC437. The result counts the characters without the terminator.
    EXPECT_EQ(o.GetTranslator().Copy(out, "\xE9t\xE9", sizeof out), 3u);
    EXPECT_STREQ(out, "\x82t\x82");
    EXPECT_EQ(o.GetTranslator().Copy(out, "abcdefghij", 4), 3u);  // cut and terminated
    EXPECT_STREQ(out, "abc");
}

// Sets 0 and 1 behave as PC437 and ISO 8859-1. Line-drawing characters, which the latter lacks,
// turn into similar ASCII ones, and a character with no counterpart, such as A9, becomes a
// question mark. Between sets 1 and 2 the byte F0 stays as it is.
TEST(TextCharSets, TableOfConversions) {
    struct Case {
        unsigned char c;
        int from, to;
        unsigned char want;
    } cases[] = {
        {'A', 0, 1, 'A'},   {0x82, 0, 1, 0xE9}, {0xE9, 1, 0, 0x82}, {0xC4, 0, 1, '-'},
        {0xB3, 0, 1, '|'},  {0xDA, 0, 1, '+'},  {0xDB, 0, 1, '#'},  {0xE1, 0, 1, 0xDF},
        {0xAB, 1, 0, 0xAE}, {0xA9, 1, 0, '?'},  {0xF0, 2, 1, 0xF0}, {0xF0, 1, 2, 0xF0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tdTranslator::Char(c.c, c.from, c.to), c.want) << (int)c.c << " " << c.from;
}

TEST(TextFonts, TextFormAndResourceForm) {
    tdFontDesc d;
    // The result is the number of fields read, with the face name counted as the first.
    EXPECT_EQ(d.ParseText("Arial,10,0,0,0,700,1,0,0,0,3,2,1,34"), 14);
    EXPECT_STREQ(d.face, "Arial");
    EXPECT_EQ(d.height, 10);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.italic, 1);
    EXPECT_EQ(d.pitchAndFamily, 34);
    char text[80];
    ASSERT_TRUE(d.FormatText(text, sizeof text));
    EXPECT_STREQ(text, "Arial,10,0,0,0,700,1,0,0,0,3,2,1,34");
    EXPECT_EQ(d.ParseText("Courier New,9,x"), 2);  // stops at the first bad field
    EXPECT_EQ(d.height, 9);
    EXPECT_EQ(d.width, 0);
    // Numbers are stored low byte first: 0x90, 1 at offset 8 is 0x0190, or 400, the weight. The
    // face starts at offset 18, after the fixed fields, so a length of 17 is too short and is
    // refused.
    const unsigned char res[] = {12, 0, 0, 0, 0, 0, 0, 0,   0x90, 1, 0,
                                 1,  0, 0, 0, 0, 0, 0, 'T', 'm',  0};
    ASSERT_TRUE(d.ParseResource(res, sizeof res));
    EXPECT_EQ(d.height, 12);
    EXPECT_EQ(d.weight, 400);
    EXPECT_EQ(d.underline, 1);
    EXPECT_STREQ(d.face, "Tm");
    EXPECT_FALSE(d.ParseResource(res, 17));
}

// Changing the clone must leave the original alone, and cloning through the base class must keep
// the derived type. The height would be 10 - 20 = -10 and is held at 1.
TEST(TextFonts, CloneAndStyles) {
    tdFontDesc d;
    d.ParseText("Arial,10");
    tdFont f(d);
    std::unique_ptr<tdFont> c(f.Clone());
    c->SetBold(1).SetItalic(1).ChangeHeight(-20);
    EXPECT_TRUE(c->IsBold());
    EXPECT_TRUE(c->IsItalic());
    EXPECT_EQ(c->GetHeight(), 1);  // never below one point
    EXPECT_FALSE(f.IsBold());
    tdDummyFont dummy(0);
    std::unique_ptr<tdFont> dc(dummy.Clone());
    EXPECT_NE(dynamic_cast<tdDummyFont*>(dc.get()), nullptr);
}

// Stops are sorted and the duplicate 40 is dropped, leaving 10 and 40. NextTab looks for a stop
// strictly beyond the position, so 10 leads to 40; past the last stop the width of 64 decides. In
// mode 1 the margin is itself the edge, 300; in mode 0 it is taken off the width, 500 - 50 = 450.
TEST(TextRulers, TabsAndRightEdges) {
    tdRuler r;
    r.SetTabStops({40, 10, 40});
    EXPECT_EQ(r.CountTabStops(), 2u);
    EXPECT_EQ(r.NextTab(0, 64), 10);
    EXPECT_EQ(r.NextTab(10, 64), 40);
    EXPECT_EQ(r.NextTab(40, 64), 64);
    EXPECT_EQ(r.RightEdge(500), 500);  // mode 1, the widest column
    r.SetRightMargin(1, 300);
    EXPECT_EQ(r.RightEdge(500), 300);
    r.SetRightMargin(0, 50);
    EXPECT_EQ(r.RightEdge(500), 450);
    int mode;
    EXPECT_EQ(r.GetRightMargin(mode), 50);
    EXPECT_EQ(mode, 0);
}

}  // namespace
