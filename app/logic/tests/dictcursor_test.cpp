// The dictionary cursor on MINI's real index: the first term for an empty
// text, stripping of search characters, the internal "@" terms as the end
// of the index, Sync that leaves a dictionary alone when it already stands
// on the term, and a field the term's words do not carry.
#include "app/logic/dictcursor.h"

#include "app/logic/tests/fakes.h"
#include "core/dbfiles/tests/dict_test_support.h"

using dicttest::DictTest;

namespace {

// Counts the dictionary's positioning calls (the cursor must make none when
// it stands where it should).
int g_moves = 0;
void (*g_locate)(DCObject_t*, const char*) = nullptr;
void (*g_first)(DCObject_t*) = nullptr;
void (*g_pattern)(DCObject_t*, const char*, const char*) = nullptr;
std::string g_lastFields;

void CountingLocate(DCObject_t* dc, const char* term) {
    ++g_moves;
    g_locate(dc, term);
}
void CountingFirst(DCObject_t* dc) {
    ++g_moves;
    g_first(dc);
}
void CountingPattern(DCObject_t* dc, const char* pattern, const char* fields) {
    ++g_moves;
    g_lastFields = fields ? fields : "(none)";
    g_pattern(dc, pattern, fields);
}

class DictCursorTest : public DictTest {
  protected:
    // Opens MINI (with two internal terms when asked) and counts moves.
    DCObject_t* OpenMini(bool internalTerms) {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec(volbuild::MiniOptions{});
        if (internalTerms)
            spec.extraTerms = {{"@A", {{1, 1, 1, 1}}}, {"@B", {{2, 1, 1, 1}}}};
        BuildMini(volbuild::InvertedLayout::kVxci, &spec);
        DCObject_t* dc = Open(1);
        g_locate = dc->Locate;
        g_first = dc->First;
        g_pattern = dc->SetPattern;
        dc->Locate = CountingLocate;
        dc->First = CountingFirst;
        dc->SetPattern = CountingPattern;
        g_moves = 0;
        return dc;
    }
    static std::string Current(uiDictionaryCursor& cursor) {
        DictWord_t w{};
        u32 status = cursor.GetWord(&w);
        return status == DC_STATUS_OK ? std::string(w.term) : "#" + std::to_string(status);
    }
    applogic::FakeMessages messages_;
};

TEST_F(DictCursorTest, PositionStripsAndStopsBeforeTheInternalTerms) {
    DCObject_t* dc = OpenMini(true);
    {
        uiDictionaryCursor cursor(dc, messages_);
        EXPECT_EQ(2u, dc->activations);
        EXPECT_TRUE(cursor.RepositioningNeeded());
        EXPECT_EQ(0, cursor.Position("", 1));
        EXPECT_EQ("CANCER", Current(cursor));
        EXPECT_EQ("(none)", g_lastFields);
        EXPECT_FALSE(cursor.RepositioningNeeded());

        cursor.Position("hea*", 1);
        EXPECT_EQ("HEART", Current(cursor));
        // Past the last ordinary term: the last ordinary term, never "@A".
        cursor.Position("ZZZ", 1);
        EXPECT_EQ("RISK", Current(cursor));
        cursor.Next();
        EXPECT_EQ("#2", Current(cursor));  // "@A" reads as the end

        // Without stripping the text goes to the dictionary as typed.
        cursor.Position("hea*", 0);
        EXPECT_EQ(0, cursor.StripFlag());
        EXPECT_EQ("HEART", Current(cursor));  // the dictionary's own pattern
        cursor.SetFields("TI");
        EXPECT_TRUE(cursor.RepositioningNeeded());
        EXPECT_STREQ("TI", cursor.GetFields());
        cursor.Position("", 1);
        EXPECT_EQ("TI", g_lastFields);
        EXPECT_EQ("CANCER", Current(cursor));

        std::string text = "a*b?c$d[e]f^g:h@i";
        uiDictionaryCursor::StripSearchCharacters(text);
        EXPECT_EQ("abcdefghi", text);
    }
    EXPECT_EQ(1u, dc->activations);
    EXPECT_TRUE(messages_.boxes.empty());
}

TEST_F(DictCursorTest, SyncLeavesTheDictionaryAloneOnTheCurrentTerm) {
    DCObject_t* dc = OpenMini(false);
    uiDictionaryCursor cursor(dc, messages_);
    cursor.Sync("LIVER");  // repositioning needed at first
    EXPECT_EQ(1, g_moves);
    EXPECT_EQ("LIVER", Current(cursor));
    cursor.Sync("LIVER");
    EXPECT_EQ(1, g_moves);  // already there
    cursor.Sync("LUNG");
    EXPECT_EQ(2, g_moves);
    EXPECT_EQ("LUNG", Current(cursor));
    cursor.Sync("");  // the first term
    EXPECT_EQ("CANCER", Current(cursor));

    // With one field browsed the words carry its name.
    cursor.SetFields("TI");
    cursor.Position("", 1);
    cursor.Sync("LUNG", "TI");
    EXPECT_EQ("LUNG", Current(cursor));
    int moves = g_moves;
    cursor.Sync("LUNG", "TI");
    EXPECT_EQ(moves, g_moves);
    EXPECT_TRUE(messages_.boxes.empty());

    // A field none of the term's words carries: 6078 with what was sought
    // and what was found; the dictionary stands after the run.
    messages_.Format(kMsgTermNotInField, "6078|%s|%s|%s|%s");
    cursor.Sync("LUNG", "AB");
    EXPECT_EQ((std::vector<std::string>{"6078|LUNG|AB||"}), messages_.Shown());
    EXPECT_EQ(kMsgError, messages_.boxes[0].kind);
    EXPECT_EQ("#2", Current(cursor));

    EXPECT_EQ(1, cursor.SyncAndPosition(0, "HEART", "TI"));
    EXPECT_EQ(1u, dicttest::g_positioned.size());
}

TEST_F(DictCursorTest, TheScrollerMapsPositionsToTermsAndBack) {
    DCObject_t* dc = OpenMini(true);
    uiDictionaryCursor cursor(dc, messages_);
    cursor.Position("LIV", 1);
    const unsigned long count = cursor.ScrollCount();
    ASSERT_GT(count, 0u);
    EXPECT_EQ(Current(cursor), "LIVER");  // counting leaves the cursor where it was
    cursor.ScrollTo(0);
    EXPECT_EQ(Current(cursor), "CANCER");
    EXPECT_TRUE(cursor.RepositioningNeeded());
    cursor.Position("LUNG", 1);
    DictWord_t word{};
    cursor.GetWord(&word);
    const long at = cursor.ScrollPosition(word.collating);
    EXPECT_GE(at, 0);
    EXPECT_LT(static_cast<unsigned long>(at), count);
    cursor.ScrollTo(static_cast<unsigned long>(at));
    EXPECT_LE(Current(cursor), std::string("LUNG"));
}

}  // namespace
