// Hotlink texts: types, action lists, cross-reference rewriting, bounded
// reads of damaged texts, database lookup by range, data types.
#include "core/localdb/hotlink.h"

#include <gtest/gtest.h>

#include <string>

#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/tests/errors_test_support.h"

namespace hotlink_test {

// Kept as a separate string because a hex escape takes in the hex digits that follow it: "\x1BD"
// would be read as one character, not as ESC and D.
const std::string E(1, '\x1B');

// The keyword brings its own opening parenthesis and the length counts the text alone, so
// Item("SEARCH(", "HEART") gives SEARCH(5,HEART).
std::string Item(const std::string& keyword, const std::string& text) {
    return keyword + std::to_string(text.size()) + "," + text + ")";
}

// An action-form hotlink of the type code with the items.
std::string Action(char type, const std::string& items, const std::string& extra = "") {
    // The number after the type code is the length of the whole item list: for BOS(2,#3) it is 9.
    // The extra codes go in before the type code. "covered" is a literal of its own, since its c
    // would otherwise be read as part of the \xFF escape.
    return E + "\xF0" + E + "L" + E + "DMINI" + extra + E + type + std::to_string(items.size()) +
           "," + items + E + "P" + E + "\xFF" + "covered" + E + "\xF0" + E + "l" + E + "\xFF";
}

// The helper lives inside the fixture and is created in place, so TearDown destroys it but frees
// no block. The runtime is set up before the helper and taken down after it.
class HotlinkTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        HotlinkHelperPtrCreate(&h_);
        h_.Activate(&h_);
    }
    void TearDown() override {
        h_.DeActivate(&h_);
        h_.Destroy(&h_);
        RuntimeTest::TearDown();
    }
    // The length is passed without a terminator. Several tests pass a temporary string and call
    // the getters after it is gone, so they need answers that do not point into the argument.
    void Parse(const std::string& text) {
        h_.Parse(&h_, text.data(), static_cast<u32>(text.size()));
    }
    // The string is built from the length the getter reports, so the text needs no terminator. A
    // null answer becomes "<null>" to stay distinct from an empty text. If a getter returned text
    // and left n at -1, the huge size would make the string constructor throw.
    std::string Text(const char* (*get)(HotlinkHelperObject_t*, int*)) {
        int n = -1;
        const char* t = get(&h_, &n);
        return t ? std::string(t, static_cast<size_t>(n)) : std::string("<null>");
    }
    HotlinkHelperObject_t h_;
};

TEST_F(HotlinkTest, TypeIsTheFirstCodePresentInOrder) {
    struct Case {
        std::string text;
        i32 type;
    } cases[] = {
        {E + "G1" + E + "X1", HL_TYPE_X},  // X wins over G wherever it stands
        {E + "Y", HL_TYPE_Y},
        {E + "A2", HL_TYPE_A},
        {E + "r", HL_TYPE_r},
        {"plain", HL_TYPE_NONE},
        {E + E + "X" + E + "8X", HL_TYPE_NONE},  // escaped bytes start nothing
        {E, HL_TYPE_NONE},                       // an ESC cut off by the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(ut_HLGetHotlinkType(c.text.data(), static_cast<u32>(c.text.size())), c.type)
            << c.text;
}

TEST_F(HotlinkTest, ActionFormPartsAndTexts) {
    // The four items are 15, 15, 13 and 19 characters long, so the type code below becomes X62,
    // and the walk has to cover them all to reach the literal.
    const std::string items = Item("SEARCH(", "HEART") + Item("SHOW(", "\"Heart\"") +
                              Item("GOTO(", "3,4,5") + Item("LITERAL(", "see also");
    // ECARD(A-C) answers two getters, the set name CARD and the range A-C; M7; gives the mark and
    // Q9 the Q number.
    Parse(Action('X', items, E + "ECARD(A-C)" + E + "M7;" + E + "Q9"));
    EXPECT_EQ(h_.GetForm(&h_), HL_FORM_ACTION);
    EXPECT_EQ(h_.GetType(&h_), HL_TYPE_X);
    EXPECT_EQ(h_.GetActionKind(&h_), 0);
    EXPECT_EQ(h_.GetMarkNumber(&h_), 7);
    EXPECT_EQ(h_.GetQNumber(&h_), 9);
    EXPECT_EQ(Text(h_.GetDatabaseCode), "MINI");
    EXPECT_EQ(Text(h_.GetSetName), "CARD");
    EXPECT_EQ(Text(h_.GetRange), "A-C");
    EXPECT_EQ(Text(h_.GetSearchText), "HEART");
    EXPECT_EQ(Text(h_.GetShowText), "Heart");  // quotes removed, length less 2
    EXPECT_EQ(Text(h_.GetLiteralText), "see also");
    EXPECT_EQ(Text(h_.GetBOSText), "<null>");
    EXPECT_EQ(Text(h_.GetCoveredText), "covered");
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(h_.GetGoto(&h_, &a, &b, &c), 1);
    // Folding 3, 4 and 5 into 345 checks the order too, as swapping two of them changes the sum.
    EXPECT_EQ(a * 100 + b * 10 + c, 345);
    // The next parse forgets everything.
    Parse(E + "Z");
    EXPECT_EQ(h_.GetType(&h_), HL_TYPE_Z);
    EXPECT_EQ(h_.GetActionKind(&h_), 4);
    // Without an M code the mark reads -1, and without a Q code this link's Q number reads 3; the
    // A12 link further down reads 0 instead.
    EXPECT_EQ(h_.GetMarkNumber(&h_), -1);
    EXPECT_EQ(h_.GetQNumber(&h_), 3);
    EXPECT_EQ(Text(h_.GetSearchText), "<null>");
}

TEST_F(HotlinkTest, ListLengthAndDamagedItemsBoundTheWalk) {
    // BOS(3,#12) takes 10 characters and LITERAL(1,x) takes 12. A total of 7 therefore ends inside
    // the first item, while 99 runs past the 22 present and still reaches the literal.
    const std::string two = Item("BOS(", "#12") + Item("LITERAL(", "x");
    struct Case {
        std::string text;
        const char* literal;
        int kind;
    } cases[] = {
        // The total length ends before the literal item: absent.
        {E + "G7," + two, "<null>", 1},
        // An item of no known keyword ends the walk.
        {E + "Y40," + Item("FOO(", "a") + Item("LITERAL(", "x"), "<null>", 4},
        // A length beyond the text is cut at its end.
        {E + "G99," + "LITERAL(50,abc", "abc", 1},
        // Mark 42 makes the action kind 3.
        {E + "M42;" + E + "G99," + two, "x", 3},
    };
    for (const Case& c : cases) {
        Parse(c.text);
        EXPECT_EQ(Text(h_.GetLiteralText), c.literal) << c.text;
        EXPECT_EQ(h_.GetActionKind(&h_), c.kind) << c.text;
    }
}

TEST_F(HotlinkTest, CrossReferencesAreRewritten) {
    // Five plain numbers follow X in place of a length and items. 17 becomes the quoted record
    // number of a search, and 2, 4 and 5 become the goto values; the 3 is not among them.
    const std::string record = E + "\xF0" + E + "L" + E + "DMINI" + E + "X17,2,3,4,5" + E + "P" +
                               E + "\xFF" + "word" + E + "\xF0" + E + "l" + E + "\xFF";
    EXPECT_EQ(ut_HLIsCrossReference(record.data(), static_cast<u32>(record.size())), 1);
    Parse(record);
    EXPECT_EQ(h_.GetForm(&h_), HL_FORM_REWRITTEN);
    EXPECT_EQ(h_.GetActionKind(&h_), 0);
    EXPECT_EQ(Text(h_.GetSearchText), "RECORDS(ALL,\"17\")");
    int a = 0, b = 0, c = 0;
    h_.GetGoto(&h_, &a, &b, &c);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(c, 5);
    EXPECT_EQ(Text(h_.GetCoveredText), "word");
    EXPECT_EQ(h_.GetMarkNumber(&h_), 2);

    // An A code with a single number is rewritten to a BOS text, "#12", rather than to a search.
    const std::string graphic =
        E + "\xF0" + E + "L" + E + "DMINI" + E + "A12" + E + "l" + E + "\xFF";
    Parse(graphic);
    EXPECT_EQ(Text(h_.GetBOSText), "#12");
    EXPECT_EQ(h_.GetQNumber(&h_), 0);
    EXPECT_EQ(h_.GetActionKind(&h_), 1);

    // A record number that is not digits never reaches the search text.
    const std::string hostile = E + "X1\")OR(ALL,2,3,4,5";
    // The number ends at the first character that is not a digit, so 1 is kept. Copied whole, the
    // quote and parenthesis would close the search term early and add an OR to it.
    Parse(hostile);
    EXPECT_EQ(Text(h_.GetSearchText), "RECORDS(ALL,\"1\")");
    const std::string action = Action('G', Item("BOS(", "#3"));
    EXPECT_EQ(ut_HLIsCrossReference(action.data(), static_cast<u32>(action.size())), 0);
    EXPECT_EQ(ut_HLIsCrossReference("none", 4), 0);
}

TEST_F(HotlinkTest, DataTypesFromD61) {
    auto* config = static_cast<ConfigObject_t*>(ConfigCreate());
    ConfigActivate(config);
    const std::string value = "FAM=rastergraphics,FMT=tiff,STOR=byte,VER=1.0.0.0.0.0.0.0.0.0";
    // The 1 at the end of the key is the number the lookup below asks for. The stored size counts
    // the terminating zero.
    ConfigStoreItem(config, CFG_D61_DATA_TYPE ".1", value.c_str(),
                    static_cast<u32>(value.size() + 1));
    DataTypeInfo_t info;
    EXPECT_EQ(ut_HLGetDataTypeInfo(1, config, &info), 1);
    EXPECT_STREQ(info.family, "rastergraphics");
    EXPECT_STREQ(info.format, "tiff");
    EXPECT_STREQ(info.storage, "byte");
    EXPECT_STREQ(info.version, "1.0.0.0.0.0.0.");  // cut to 14 characters
    EXPECT_STREQ(info.language, "");
    // No item is stored for 2, so the call returns 0, and it also empties the structure still
    // filled by the lookup before.
    EXPECT_EQ(ut_HLGetDataTypeInfo(2, config, &info), 0);
    EXPECT_STREQ(info.family, "");
    ConfigDeActivate(config);
    ConfigDestroy(config);
    mmFree(config);
}

}  // namespace hotlink_test
