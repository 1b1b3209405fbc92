// Display options: defaults, the owned field list through copies and
// assignment, setters and getters.
#include <cstring>

#include "VXLIB/RECDIS/RDOPTION.h"
#include "recs_fakes.h"

namespace {

using recs_test::RecsTest;
using OptionsTest = RecsTest;

// The options take over the list handed to their constructor, so a literal will not do: the tests
// pass a prAlloc copy, one byte longer than the text for the closing zero, and do not free it
// themselves.
char* Listed(const char* text) {
    char* p = static_cast<char*>(prAlloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

// Every member as one comparable line.
std::string Describe(const rdOptions& o) {
    int mode = 0;
    // The width comes back as the result and the mode through the reference, so this call has to
    // run before the line is put together.
    long width = o.GetRulerWidth(mode);
    char line[400];
    // A missing list prints as "(none)" because a null pointer must not reach %s. Of the strings
    // only 0 and 3 are included, so a difference in another one does not show when two lines are
    // compared.
    std::snprintf(line, sizeof line,
                  "usage %d labels %d list %s indent %d graphics %d numbers %d margins %ld %ld "
                  "ruler %d %ld icons %d border %d breaks %d %d markup %u strings %s|%s",
                  o.GetUsage(), o.GetFieldLabels(), o.GetFieldList() ? o.GetFieldList() : "(none)",
                  o.GetIndent(), o.GetEmbeddedGraphics(), o.GetRecordNumbers(), o.GetLeftMargin(),
                  o.GetRightMargin(), mode, width, o.GetMarkerIcons(), o.GetMarkerBorder(),
                  o.GetRecordBreaks(), o.GetTableBreaks(), o.GetMarkupLevel(), o.GetString(0),
                  o.GetString(3));
    return line;
}

TEST_F(OptionsTest, DefaultsAndConstructorArgumentsInOrder) {
    rdOptions d;
    EXPECT_EQ(Describe(d),
              "usage 0 labels 0 list (none) indent 1 graphics 1 numbers 0 margins 0 0 ruler 1 "
              "2147483647 icons 0 border 0 breaks 0 0 markup 103 strings |");

    // The values 7, 9, 80 and 42 all differ, so two of them stored in each other's place would
    // change the line.
    rdOptions all(rdOptions::Download, rdOptions::NoLabels, Listed("TI,AU,*C"), 0, 0, 1, 7, 9, 0,
                  80, 1, 1, 1, 1, 42);
    EXPECT_EQ(Describe(all),
              "usage 2 labels 2 list TI,AU,*C indent 0 graphics 0 numbers 1 margins 7 9 ruler 0 "
              "80 icons 1 border 1 breaks 1 1 markup 42 strings |");
}

TEST_F(OptionsTest, CopiesOwnTheirFieldList) {
    rdOptions source(rdOptions::Print, rdOptions::LongNameLabels, Listed("TI,AB"));
    source.SetRecordBreaks(1).SetMarkupLevel(7).SetRulerWidth(0, 72);
    source.SetString(0, "No fields");
    source.SetString(3, "Record %lu of %lu");

    rdOptions copy(source);
    EXPECT_EQ(Describe(copy), Describe(source));
    // Equal text could also come from a shared pointer; different addresses show that each object
    // has its own list to free.
    EXPECT_NE(copy.GetFieldList(), source.GetFieldList());

    // The target starts with a list, so the assignment has to replace "OLD" and not just fill an
    // empty member.
    rdOptions assigned(rdOptions::Show, rdOptions::DisplayNameLabels, Listed("OLD"));
    assigned = source;
    EXPECT_EQ(Describe(assigned), Describe(source));
    EXPECT_NE(assigned.GetFieldList(), source.GetFieldList());

    // Changing the source leaves the copies alone.
    ASSERT_EQ(source.SetFieldList("AU"), 1);
    EXPECT_STREQ(copy.GetFieldList(), "TI,AB");
    EXPECT_STREQ(assigned.GetFieldList(), "TI,AB");

    // Through the base class too (a polymorphic owner copies by reference).
    rdOptions* heap = new rdOptions(source);
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetFieldList(), "AU");
    delete heap;
}

TEST_F(OptionsTest, SelfAssignmentChangesNothing) {
    rdOptions o(rdOptions::Print, rdOptions::NoLabels, Listed("TI"));
    const char* list = o.GetFieldList();
    std::string before = Describe(o);
    rdOptions& same = o;
    o = same;
    EXPECT_EQ(Describe(o), before);
    // The address is compared as well as the text: self-assignment must not free or reallocate the
    // list it is about to read.
    EXPECT_EQ(o.GetFieldList(), list);
}

TEST_F(OptionsTest, SetFieldList) {
    rdOptions o;
    ASSERT_EQ(o.SetFieldList("TI,AU"), 1);
    EXPECT_STREQ(o.GetFieldList(), "TI,AU");
    // The list itself given back is copied before the old one goes.
    ASSERT_EQ(o.SetFieldList(o.GetFieldList()), 1);
    EXPECT_STREQ(o.GetFieldList(), "TI,AU");
    ASSERT_EQ(o.SetFieldList(nullptr), 1);
    EXPECT_EQ(o.GetFieldList(), nullptr);

    // Memory refused: the old list stays.
    ASSERT_EQ(o.SetFieldList("AB"), 1);
    // From here on list allocations are refused, so SetFieldList can keep "AB" only if it gets the
    // new memory before it gives up the old.
    prAllocFailAfterForTests(0);
    EXPECT_EQ(o.SetFieldList("SO"), 0);
    EXPECT_STREQ(o.GetFieldList(), "AB");
    rdOptions copy(o);  // a copy without memory has no list
    EXPECT_EQ(copy.GetFieldList(), nullptr);
    // The checks since the refusal began are EXPECTs, so this reset is reached even when one fails
    // and later tests can allocate again.
    prAllocResetForTests();
}

TEST_F(OptionsTest, SettersAndGetters) {
    rdOptions o;
    // Every value set here differs from its default, so a setter without effect would show in the
    // line.
    o.SetUsage(rdOptions::Download)
        .SetFieldLabels(rdOptions::LongNameLabels)
        .SetIndent(0)
        .SetEmbeddedGraphics(0)
        .SetRecordNumbers(1)
        .SetRulerWidth(0, 79)
        .SetMarkerIcons(1)
        .SetMarkerBorder(1)
        .SetRecordBreaks(1)
        .SetTableBreaks(1)
        .SetMarkupLevel(5);
    o.SetMargins(3, 4);
    EXPECT_EQ(Describe(o),
              "usage 2 labels 1 list (none) indent 0 graphics 0 numbers 1 margins 3 4 ruler 0 79 "
              "icons 1 border 1 breaks 1 1 markup 5 strings |");
}

}  // namespace
