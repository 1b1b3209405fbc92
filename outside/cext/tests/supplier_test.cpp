// The cooked-text supplier: elements, styles and references of cooked text
// in both directions, numbering by line, seeking a paragraph, and damaged
// texts (cut, flipped) that must never be read past their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "outside/cext/cetext.h"

namespace {

// Cooked-text pieces, spelled as the text cooker writes them.
std::string Esc(char code) {
    return std::string("\x1b") + code;
}
const std::string kOpen = std::string("\x1b\xf0");
const std::string kClose = std::string("\x1b\xff");
std::string Hit(const std::string& word) {
    return Esc('H') + word + Esc('h');
}
std::string Control(const std::string& codes) {
    return kOpen + codes + kClose;
}
std::string CrossRef(const std::string& numbers, const std::string& covered) {
    return kOpen + Esc('L') + Esc('D') + "MINI" + Esc('X') + numbers + Esc('P') + kClose + covered +
           kOpen + Esc('l') + kClose;
}
std::string Graphic(const std::string& number) {
    return kOpen + Esc('L') + Esc('D') + "MINI" + Esc('G') + number + Esc('l') + kClose;
}

// An element as "number:type:style-in-hex:text".
std::string Describe(const ceTextElement& e) {
    char head[40];
    std::snprintf(head, sizeof head, "%u:%d:%x:", e.number, e.type, e.style);
    return head + std::string(e.text, e.length);
}

std::vector<std::string> Walk(ceKRTSupplier& s, int forward) {
    std::vector<std::string> out;
    s.SetDirection(forward);
    s.Reset();
    for (const ceTextElement* e = s.Next(); e; e = s.Next())
        out.push_back(Describe(*e));
    return out;
}

std::vector<std::string> Elements(const std::string& cooked, unsigned level = 103) {
    ceKRTSupplier s(cooked.data(), static_cast<unsigned>(cooked.size()), level);
    return Walk(s, 1);
}

TEST(SupplierTest, CookedTextBecomesElements) {
    struct Case {
        std::string cooked;
        std::vector<std::string> elements;
    } cases[] = {
        // Sentence and word marks carry nothing; a hit is a run of its own.
        {Esc('S') + Esc('W') + "lung " + Esc('W') + Hit("heart") + " risk",
         {"0:0:0:lung ", "0:0:4000:heart", "0:0:0: risk"}},
        // Every line end starts a new number; an empty line is an empty
        // paragraph; a last line end makes no paragraph.
        {"one\n\ntwo\r\nthree\n", {"0:0:0:one", "1:0:0:", "2:0:0:two", "3:0:0:three"}},
        // Control blocks: bold, italic, underline, colours; the help
        // cooker's attributes outside blocks (one end tag ends all).
        {Control(Esc('B')) + "b" + Control(Esc('b') + Esc('I') + Esc('C') + "c" + Esc('K') + "1") +
             "i" + Control(Esc('i') + Esc('U')) + "u",
         {"0:0:100:b", "0:0:21c:i", "0:0:41c:u"}},
        {Esc('B') + Esc('I') + "x" + Esc('b') + "y" + Esc('R') + "z",
         {"0:0:300:x", "0:0:0:y", "0:0:89:z"}},
        // A hit written as a prefixed highlight (prefix 0xF0).
        {"a " + Control(Esc('H')) + "hit" + Control(Esc('h')) + " b",
         {"0:0:0:a ", "0:0:4000:hit", "0:0:0: b"}},
        // A record link over covered text with a hit inside; a graphic link
        // without covered text is an empty reference element.
        {"see " + CrossRef("5,1,2,3,4", "the " + Hit("heart")) + " and" + Graphic("12"),
         {"0:0:0:see ", "0:3:800:the ", "0:3:4800:heart", "0:0:0: and", "0:1:800:"}},
        // The wide-table frame and escaped bytes show nothing.
        {Esc('E') + "a" + Esc('\x1b') + Esc('8') + "b" + Esc('e'), {"0:0:0:ab"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Elements(c.cooked), c.elements) << c.cooked;
}

TEST(SupplierTest, ReferencesCarryTheWholeLinkAsData) {
    const std::string link = CrossRef("5,1,2,3,4", "text");
    const std::string cooked = "x" + link + "y";
    ceKRTSupplier s(cooked.data(), static_cast<unsigned>(cooked.size()));
    ASSERT_EQ(s.CountElements(), 3u);
    const ceTextElement& e = s.Element(1);
    EXPECT_EQ(e.type, ceTextElement::CROSSREF);
    EXPECT_EQ(e.HotlinkKind(), 1u);
    EXPECT_EQ(std::string(e.data, e.dataLength), link);
    EXPECT_EQ(s.Element(0).data, nullptr);
    // Each type code gives its kind; the helper's order decides.
    struct Kind {
        char code;
        int type;
    } kinds[] = {{'X', ceTextElement::CROSSREF},   {'Y', ceTextElement::TOPICREF},
                 {'G', ceTextElement::GRAPHICREF}, {'Z', ceTextElement::TOPICPOPUP},
                 {'x', ceTextElement::TOPICXREF},  {'R', ceTextElement::TOPICREF},
                 {'r', ceTextElement::TOPICXREF},  {'A', ceTextElement::AUTOGRAPHICREF}};
    for (const Kind& k : kinds) {
        const std::string one = kOpen + Esc('L') + Esc(k.code) + "1" + Esc('P') + kClose + "t" +
                                kOpen + Esc('l') + kClose;
        ceKRTSupplier r(one.data(), static_cast<unsigned>(one.size()));
        ASSERT_EQ(r.CountElements(), 1u) << k.code;
        EXPECT_EQ(r.Element(0).type, k.type) << k.code;
    }
}

TEST(SupplierTest, HitsAreLitOnlyAtAMarkupLevelThatShowsThem) {
    const std::string cooked = Hit("heart") + " lung";
    EXPECT_EQ(Elements(cooked, 103), (std::vector<std::string>{"0:0:4000:heart", "0:0:0: lung"}));
    EXPECT_EQ(Elements(cooked, 0x63), (std::vector<std::string>{"0:0:0:heart lung"}));
}

TEST(SupplierTest, BackwardsGivesTheSameElementsInReverse) {
    const std::string cooked =
        "a " + Hit("b") + "\nsee " + CrossRef("1,2,3,4,5", "c") + "\n\nd" + Control(Esc('B')) + "e";
    ceKRTSupplier s(cooked.data(), static_cast<unsigned>(cooked.size()));
    std::vector<std::string> forward = Walk(s, 1);
    std::vector<std::string> backward = Walk(s, 0);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward.size(), 7u);
    // Current follows Next; at either end it is null and stays there.
    s.SetDirection(1);
    s.Reset();
    EXPECT_EQ(s.Current(), nullptr);
    EXPECT_EQ(s.Next(), &s.Element(0));
    EXPECT_EQ(s.Current(), &s.Element(0));
    s.SetDirection(0);
    EXPECT_EQ(s.Next(), nullptr);
    EXPECT_EQ(s.Next(), nullptr);
    s.SetDirection(1);
    EXPECT_EQ(s.Next(), &s.Element(0));
}

TEST(SupplierTest, SeekFindsAParagraphAndTakesTheLastForOneThatIsGone) {
    const std::string cooked = "a" + Hit("b") + "\nc" + Hit("d") + "e\nf" + Hit("g");
    ceKRTSupplier s(cooked.data(), static_cast<unsigned>(cooked.size()));
    s.SetDirection(1);
    EXPECT_EQ(s.Seek(1), &s.Element(2));  // forwards: the paragraph's first element
    s.SetDirection(0);
    EXPECT_EQ(s.Seek(1), &s.Element(4));  // backwards: its last
    // A number past the text: its last paragraph, never past the end.
    EXPECT_EQ(s.Seek(9), &s.Element(6));
    EXPECT_EQ(s.GetDirection(), 0);
    s.SetDirection(1);
    EXPECT_EQ(s.Seek(9), &s.Element(5));
    EXPECT_EQ(s.GetDirection(), 1);
    EXPECT_EQ(s.Next(), &s.Element(6));
    // No text: nothing, wherever.
    ceKRTSupplier empty(static_cast<const char*>(nullptr), 0);
    EXPECT_EQ(empty.Seek(0), nullptr);
    EXPECT_EQ(empty.Next(), nullptr);
}

TEST(SupplierTest, WhatCannotBeParsedPassesAsPlainText) {
    struct Case {
        std::string cooked;
        std::vector<std::string> elements;
    } cases[] = {
        // An ESC as the last byte.
        {"abc\x1b", {"0:0:0:abc"}},
        // A control block without its end: the opening is dropped.
        {"a" + kOpen + Esc('B') + "b", {"0:0:0:a", "0:0:100:b"}},
        {"a" + kOpen + "bc", {"0:0:0:abc"}},
        // A link header without its end, and one whose covered text is never
        // closed: the header goes, the text stays plain.
        {"a" + kOpen + Esc('L') + Esc('X') + "1,2", {"0:0:0:a1,2"}},
        {"a" + kOpen + Esc('L') + Esc('X') + "1" + Esc('P') + kClose + "cut", {"0:0:0:acut"}},
        // Numbers that overflow 32 bits.
        {CrossRef("99999999999,1,2,3,4", "t"), {"0:0:0:t"}},
        {CrossRef("4294967296,1,2,3,4", "t"), {"0:0:0:t"}},
        {Graphic("12345678901"), {}},
        // A link without a type code, and one without P or l.
        {kOpen + Esc('L') + Esc('D') + "MINI" + Esc('P') + kClose + "t", {"0:0:0:t"}},
        // A link inside covered text is not a link.
        {CrossRef("1,2,3,4,5", "a" + Graphic("3") + "b"), {"0:3:800:ab"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Elements(c.cooked), c.elements) << c.cooked;
    // The largest numbers that fit make a link.
    EXPECT_EQ(Elements(CrossRef("4294967295,0,0,0,0", "t")),
              (std::vector<std::string>{"0:3:800:t"}));
}

// Cut and flipped cooked texts, seeded: the supplier reads only what it was
// given (the sanitizers watch every byte) and both directions agree.
TEST(SupplierTest, DamagedTextsAreNeverReadPastTheirEnd) {
    const std::string samples[] = {
        Esc('S') + Esc('W') + "lung " + Esc('W') + Hit("heart") + "\nrisk " +
            CrossRef("5,1,2,3,4", "the " + Hit("heart")) + Graphic("12"),
        Control(Esc('B') + Esc('C') + "4") + "bold\n" + Esc('E') + "table" + Esc('e') +
            Control(Esc('H')) + "hit" + Control(Esc('h')),
        kOpen + Esc('L') + Esc('D') + "MINI" + Esc('X') + "12," + "SEARCH(5,heart)" + Esc('P') +
            kClose + "go" + kOpen + Esc('l') + kClose,
    };
    std::mt19937 rng(20261215);
    unsigned checked = 0;
    for (const std::string& sample : samples) {
        for (int round = 0; round < 400; ++round) {
            std::string text = sample;
            const int flips = static_cast<int>(rng() % 4);
            for (int f = 0; f < flips && !text.empty(); ++f) {
                const size_t at = rng() % text.size();
                const unsigned choice = rng() % 4;
                text[at] = choice == 0   ? '\x1b'
                           : choice == 1 ? '\xf0'
                           : choice == 2 ? '\xff'
                                         : static_cast<char>(rng() & 0xFF);
            }
            text.resize(rng() % (text.size() + 1));
            // An exact-size copy: one byte past it is a heap overflow.
            std::vector<char> exact(text.begin(), text.end());
            const char* bytes = exact.empty() ? nullptr : exact.data();
            ceKRTSupplier s(bytes, static_cast<unsigned>(exact.size()));
            std::vector<std::string> forward = Walk(s, 1);
            std::vector<std::string> backward = Walk(s, 0);
            std::reverse(backward.begin(), backward.end());
            ASSERT_EQ(forward, backward);
            for (unsigned i = 0; i < s.CountElements(); ++i) {
                const ceTextElement& e = s.Element(i);
                ASSERT_LE(e.length, exact.size());
                if (e.data) {
                    ASSERT_GE(e.data, s.GetCookedText());
                    ASSERT_LE(e.data + e.dataLength, s.GetCookedText() + s.GetCookedLength());
                }
                if (i) {
                    ASSERT_GE(e.number, s.Element(i - 1).number);
                }
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 1200u);
}

}  // namespace
