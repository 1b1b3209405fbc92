// Template formatting: variables, prefixes and suffixes, line ends,
// nesting, unnamed values, markers and their case, and the formats Add
// accepts.
#include "wrap/format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Str(const prString& text) {
    return std::string(text.GetPtr(), text.GetSize());
}

TEST(FormatTest, TemplatesFillFromValues) {
    prFormatArg args;
    args.Add(prString("Heart"), prString("TI"))
        .Add(prString(""), prString("AB"))  // empty: not added
        .Add(prString("first"), prString())
        .Add(prString("second"), prString())
        .Add(7u, prString("N"));
    EXPECT_EQ(args.GetCount(), 4u);
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Title: %%TI%%.", "Title: Heart."},
        {"%%XX%%!", "%%XX!"},             // missing: echoed
        {"[%%/(/TI/)%%]", "[(Heart)]"},   // prefix and suffix
        {"[%%/(/AB/)%%]", "[%%AB]"},      // AB was never added
        {"[%%/(/EMPTY/)%%]", "[]"},       // found, empty: nothing
        {"a%%TI%%\r\nb", "aHeartb"},      // the line break goes along
        {"%%1%% %%2%%", "first second"},  // unnamed: by the pair's position
        {"%%N%%", "7"},
        {"%%ti%%", "%%ti"},            // names match exactly
        {"%%/\\//TI/)%%", "/Heart)"},  // an escaped preamble character
        {"no variables", "no variables"},
        {"open %%TI and no end", "open %%TI and no end"},
        {"%%/prefix never ends%%", "%%/prefix never ends%%"},
    };
    for (const Case& c : cases) {
        prFormat format(prString(c.text));
        // EMPTY is found with an empty value through a small expander.
        struct WithEmpty : prSymbolExpander {
            explicit WithEmpty(prSymbolExpander* parent) : prSymbolExpander(parent) {}
            prString Lookup(const char* name) override {
                if (std::string(name) == "EMPTY") {
                    SetKeyFound(1);
                    return prString();
                }
                return FollowChain(name);
            }
        } expander(&args);
        EXPECT_EQ(Str(format.Format(expander)), c.expected) << c.text;
    }
    // An empty value uses up no position.
    prFormatArg unnamed;
    unnamed.Add(prString("a"), prString())
        .Add(prString(), prString())
        .Add(prString("b"), prString());
    prFormat positions(prString("%%0%%,%%1%%,%%2%%"));
    EXPECT_EQ(Str(positions.Format(unnamed)), "a,b,%%2");
    // Echo off: a missing name disappears.
    args.SetEchoMissingKey(0);
    prFormat quiet(prString("<%%XX%%>"));
    EXPECT_EQ(Str(quiet.Format(args)), "<>");
}

TEST(FormatTest, MarkersNestAndMatchInAnyCase) {
    prFormatArg args;
    args.Add(prString("v"), prString("A"));
    prFormat format(prString("x<VAR>A</var>y"));
    format.SetMarkers(prString("<var>"), prString("</var>"), 0);
    EXPECT_EQ(Str(format.Format(args)), "xvy");
    format.SetMarkers(prString("<var>"), prString("</var>"), 1);  // exact: no variable
    EXPECT_EQ(Str(format.Format(args)), "x<VAR>A</var>y");

    // A nested variable is part of the outer one's name.
    prFormat nested(prString("[{A{B}}]{A}"));
    nested.SetMarkers(prString("{"), prString("}"), 1);
    EXPECT_EQ(Str(nested.Format(args)), "[{A{B}]v");
    // Without a preamble character the whole text is the name.
    prFormat plain(prString("%%/A%%"));
    plain.SetPreambleChar(0);
    args.Add(prString("slash"), prString("/A"));
    EXPECT_EQ(Str(plain.Format(args)), "slash");
    // The stored expander serves when none is given.
    prFormat stored(prString("%%A%%"));
    stored.SetExpander(&args);
    EXPECT_EQ(Str(stored.Format()), "v");
    prFormat none(prString("%%A%%"));
    EXPECT_EQ(Str(none.Format()), "%%A%%");
}

TEST(FormatTest, AddTakesOneConversionOfTheValuesKind) {
    struct Case {
        const char* format;
        const char* text;    // of the text "abc"
        const char* number;  // of the number 42
    } cases[] = {
        {"[%s]", "[abc]", "42"},
        {"%5s|", "  abc|", "42"},
        {"%-5.2s|", "ab   |", "42"},
        {"%u", "abc", "42"},
        {"%04lu", "abc", "0042"},
        {"%x", "abc", "2a"},
        {"%d", "abc", "42"},
        {"%n", "abc", "42"},    // never written through
        {"%s%s", "abc", "42"},  // two conversions: as it is
        {"100%% %s", "100% abc", "42"},
        {"%99999999s", nullptr, "42"},  // width bounded
    };
    for (const Case& c : cases) {
        prFormatArg args;
        args.Add(prString("abc"), prString("T"), c.format);
        args.Add(42ul, prString("N"), c.format);
        if (c.text)
            EXPECT_EQ(Str(args.Lookup("T")), c.text) << c.format;
        else
            EXPECT_EQ(args.Lookup("T").GetSize(), 1024u) << c.format;
        EXPECT_EQ(Str(args.Lookup("N")), c.number) << c.format;
    }
}

}  // namespace
