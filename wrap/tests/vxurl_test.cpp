// The VX URL codec: parts, nesting, separators, escapes and round trips.
#include "wrap/vxurl.h"

#include <string>
#include <vector>

#include "wrap/tests/wrap_test_support.h"

namespace {

// Every part of the URL as "id:CODE(body)".
std::vector<std::string> Parts(const char* url) {
    core_DecodeVXUrl codec(url);
    std::vector<std::string> parts;
    while (codec.NextPart()) {
        parts.push_back(std::to_string(codec.GetCodeId()) + ":" + codec.GetCode().GetPtr() + "(" +
                        codec.GetBody().GetPtr() + ")");
    }
    return parts;
}

using VXUrlTest = WrapTest;

TEST_F(VXUrlTest, PartsAsTheyAreRead) {
    struct Case {
        const char* url;
        std::vector<std::string> parts;
    } cases[] = {
        {"I(ABC)S(X)", {"73:I(ABC)", "83:S(X)"}},
        {"Q(A(B)C)", {"81:Q(A(B)C)"}},  // nested parentheses stay in the body
        {"Q(a;b)", {"81:Q(ab)"}},       // a ";" is skipped, also in a body
        {"#(12)", {"74:#(12)"}},
        {"xy(1)", {"88:XY(1)"}},              // codes read upper-cased, id of the first
        {",   I(A)", {"44:,()", "73:I(A)"}},  // blanks after the separator skipped
        {"I(A),I(B)", {"73:I(A)", "44:,()", "73:I(B)"}},
        {"I(CANC\\:c*)", {"73:I(CANC\\:c*)"}},  // a backslash before ":" is a character
        {"Q(a\\)b\\(c\\;d\\\\e)", {"81:Q(a)b(c;d\\e)"}},
        {"I(open", {"73:I(open)"}},  // the end of the text ends the part
        {"", {}},
        {";;", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parts(c.url), c.parts) << c.url;
}

TEST_F(VXUrlTest, TheEndAnswersZeroAndSetVXUrlStartsAgain) {
    core_DecodeVXUrl codec("I(ABC)S(X)");
    EXPECT_EQ(codec.NextPart(), 1);
    EXPECT_EQ(codec.NextPart(), 1);
    EXPECT_EQ(codec.NextPart(), 0);
    EXPECT_EQ(codec.NextPart(), 0);
    codec.SetVXUrl(nullptr);
    EXPECT_STREQ(codec.GetVXUrl().GetPtr(), "");
    EXPECT_EQ(codec.NextPart(), 0);
    codec.SetVXUrl("S(05)");
    ASSERT_EQ(codec.NextPart(), 1);
    EXPECT_STREQ(codec.GetBody().GetPtr(), "05");
}

TEST_F(VXUrlTest, AddPartWritesBodiesThatReadBackWhole) {
    core_DecodeVXUrl codec;
    codec.AddPart(core_DecodeVXUrl::Search, prString("abc  "));
    EXPECT_STREQ(codec.GetVXUrl().GetPtr(), "Q(abc)");

    // Texts that would change meaning unescaped: a statement with ";", an
    // unbalanced ")" and a backslash.
    const char* bodies[] = {"heart; lung", "a)b", "x(y", "c:\\dir", "A(B)C", "CANC\\:c*"};
    core_DecodeVXUrl url;
    for (const char* body : bodies)
        url.AddPart(core_DecodeVXUrl::Form, prString(body));
    core_DecodeVXUrl reader(url.GetVXUrl().GetPtr());
    for (const char* body : bodies) {
        ASSERT_EQ(reader.NextPart(), 1) << body;
        EXPECT_EQ(reader.GetCodeId(), unsigned{'F'});
        EXPECT_STREQ(reader.GetBody().GetPtr(), body);
    }
    EXPECT_EQ(reader.NextPart(), 0);
}

TEST_F(VXUrlTest, HasCode) {
    core_DecodeVXUrl codec("I(A),I(B)");
    EXPECT_NE(codec.HasCode(core_DecodeVXUrl::Separator), 0);
    EXPECT_NE(codec.HasCode(core_DecodeVXUrl::Id), 0);
    EXPECT_EQ(codec.HasCode(core_DecodeVXUrl::Set), 0);
    core_DecodeVXUrl single("I(A)");
    EXPECT_EQ(single.HasCode(core_DecodeVXUrl::Separator), 0);
}

TEST_F(VXUrlTest, CopiesKeepTheirCursor) {
    core_DecodeVXUrl codec("I(A)S(B)");
    ASSERT_EQ(codec.NextPart(), 1);
    core_DecodeVXUrl copy(codec);
    ASSERT_EQ(copy.NextPart(), 1);
    EXPECT_STREQ(copy.GetCode().GetPtr(), "S");
    ASSERT_EQ(codec.NextPart(), 1);
    EXPECT_STREQ(codec.GetCode().GetPtr(), "S");
}

}  // namespace
