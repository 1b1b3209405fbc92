// Text cooker: control-byte text and marked text cooked byte for byte,
// hits placed at the builder's word positions, embedded objects, control
// blocks, full-text prefixes and the cooked-text readers.
#include "core/dbfiles/cooker.h"

#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/tests/rectext_test_support.h"
#include "core/runtime/handle.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/fieldtext.h"

// The case tables name only the options each case sets.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace cooker_test {

// ESC stands as a string of its own so that the expected texts can join it to a code letter with
// +. In one literal a code such as B right after \x1b would be read as a further hex digit;
// literals split after "\x02" avoid the same trap.
const std::string E = "\x1b";

// A hit given by position, with sentences and words counted from 1. Word 0 stands for the start of
// the sentence itself, as in the {1, 2, 0} case of MarkedTextCook.
struct Hit {
    u32 field;
    u8 sentence;
    u8 word;
};

class CookerTest : public rttest::DbFilesTest {
  protected:
    // What one case asks of Cook; a case that sets nothing gets a plain cook with no marks and no
    // hits. The cases use designated initializers, which C++ requires in declaration order, so
    // moving a member here breaks the tables that name it.
    struct Options {
        u32 recipe = 0;
        std::vector<Hit> hits;
        // plainFullText, wide and box reach the control-byte cook alone; with marked set they have
        // no effect.
        int plainFullText = 0;
        int wide = 0;
        int box = 0;
        u32 mode = COOK_MODE_NORMAL;
        bool marked = false;
        // listFlag and definition reach the marked cook alone.
        int listFlag = 0;
        std::string definition;
        std::string element;
        bool headings = false;
    };

    // Takes a fresh cooker through its whole life: create, activate, recipe, fill, hits, one of
    // the two cooks, deactivate. Cases therefore share no cooker state. Returns the cooked bytes,
    // embedded NULs counted by length and not taken as an end.
    std::string Cook(const std::string& stored, const Options& o) {
        TextfileCooker_t cooker;
        TextfileCookerPtrCreate(&cooker, "MINI", o.mode);
        TextfileCookerActivate(&cooker);
        TextfileCookerSetRecipe(&cooker, o.recipe, 0);
        Array_t in;
        mmHandle data = nullptr;
        if (!stored.empty())
            CoreAllocCopy(&data, stored.data(), static_cast<u32>(stored.size()), 3);
        ArrayPtrCreate(&in, 1, data, ARRAY_AUTOACTIVE);
        // The length goes in separately because the stored text may hold zero bytes, as the "white
        // space bytes" case does.
        TextfileCookerFill(&cooker, &in, static_cast<int>(stored.size()));
        if (!o.hits.empty()) {
            std::vector<REHit_t> entries;
            for (const Hit& h : o.hits)
                entries.push_back({h.field, h.sentence, h.word, {0, 0}});
            Array_t hits;
            ArrayPtrCreate(&hits, 8,
                           RERecordMakeHits(entries.data(), static_cast<u32>(entries.size())),
                           ARRAY_AUTOACTIVE);
            // One Spice per field, as the record extractor does.
            for (u32 i = 0; i < entries.size();) {
                // Spice gets the index of the field's first entry and the count of the whole
                // array, not of the run; it stops by itself where the field number changes.
                // Entries of fields 1, 1, 2 give two calls, from 0 and from 2, each with count 3.
                TextfileCookerSpice(&cooker, 0, 'H', 'h', i, static_cast<u32>(entries.size()),
                                    &hits);
                // Moves past the entries this call has taken. Stepping by one instead would spice
                // the later hits of a field again. Entries of one field must stand together for
                // this grouping to work.
                u32 j = i;
                while (j < entries.size() && entries[j].field == entries[i].field)
                    ++j;
                i = j;
            }
            // The hit array goes before the cook runs, so Spice must have taken over all that the
            // cook needs from it.
            ArrayDestroy(&hits, 0);
        }
        TextfileCookerSetHeadingHits(&cooker, o.headings ? 1 : 0);
        mmHandle element = nullptr;
        if (!o.element.empty()) {
            // The element text is copied with its closing NUL. The handle stays with this
            // function, which frees it only after the cooker is deactivated, since the cook still
            // needs it.
            CoreAllocCopy(&element, o.element.c_str(), static_cast<u32>(o.element.size()) + 1, 9);
            TextfileCookerSetElement(&cooker, element);
        }
        Array_t out;
        // Starts at -1 so that a cook which leaves the length unset is not mistaken for one with
        // empty output.
        int length = -1;
        if (o.marked) {
            TextfileCookerCookMarked(&cooker, &out, &length, o.listFlag, 0, o.definition.c_str(),
                                     static_cast<u32>(o.definition.size()));
        } else {
            TextfileCookerCook(&cooker, &out, &length, o.plainFullText, o.wide, o.box);
        }
        std::string cooked = rttest::ArrayText(&out, length);
        // Preset to 1, so the check below also fails when ArrayGet stores nothing. The byte read
        // is the one just past the reported length: the array must hold a NUL there that the
        // length does not count.
        u8 nul = 1;
        ArrayGet(&out, static_cast<u32>(length), &nul);
        EXPECT_EQ(nul, 0) << "NUL-terminated";
        ArrayDestroy(&out, 0);
        ArrayDestroy(&in, 0);
        TextfileCookerDeActivate(&cooker);
        if (element)
            mmFree(element);
        return cooked;
    }

    // Builds the stored form of an embedded object: 0x06, the kind, three zero bytes, the span in
    // two bytes and the number in four, low byte first. That makes 11 bytes; kind H adds a and b
    // in two bytes each and c and d in one, 17 in all. The truncation cases cut at 9 and 16, just
    // inside these sizes.
    static std::string Object(char kind, u16 span, u32 number, u16 a = 0, u16 b = 0, u8 c = 0,
                              u8 d = 0) {
        std::string s = {
            '\x06', kind, 0, 0, 0, static_cast<char>(span & 0xFF), static_cast<char>(span >> 8)};
        // Low byte first: 70000 is 0x00011170 and is stored as 70 11 01 00.
        for (int k = 0; k < 4; ++k)
            s += static_cast<char>(number >> (8 * k));
        if (kind == 'H') {
            s += {static_cast<char>(a),      static_cast<char>(a >> 8), static_cast<char>(b),
                  static_cast<char>(b >> 8), static_cast<char>(c),      static_cast<char>(d)};
        }
        return s;
    }
};

TEST_F(CookerTest, ControlByteTextCooksByteForByte) {
    // One sentence of two words: 0x02 opens a sentence and 0x01 follows a word. Neither byte
    // appears in the output; they only move the position that marks and hits are matched against,
    // so "second" is sentence 1, word 2.
    const std::string s1 =
        "\x02"
        "first\x01 second\x01";
    // The recipe is a set of bits: 1 writes word marks, 2 sentence marks, 4 hits. With all three,
    // as in "hit and words", the order at one place is S, H, W, and the closing h comes right
    // after the word, before the blank.
    struct Case {
        const char* name;
        // Bytes as they lie in the file. In "a\r\nb\n\rc\rd" a CR and LF pair in either order
        // gives one line feed, and so does the lone CR, hence three line feeds from five bytes.
        std::string stored;
        Options options;
        // Where marks land is part of the check. A sentence mark waits until the white space after
        // 0x02 has passed. In " .5 x" the word mark goes before the 5, but in " .x5", with the
        // digit two places after the stop, it goes before the stop.
        std::string cooked;
    } cases[] = {
        {"sentences and words", s1, {.recipe = 3}, E + "S" + E + "Wfirst " + E + "Wsecond"},
        {"no recipe", s1, {}, "first second"},
        {"hit lit", s1, {.recipe = 4, .hits = {{1, 1, 2}}}, "first " + E + "Hsecond" + E + "h"},
        {"hit ignored without bit 2", s1, {.recipe = 0, .hits = {{1, 1, 2}}}, "first second"},
        {"hit and words",
         s1,
         {.recipe = 7, .hits = {{1, 1, 1}}},
         E + "S" + E + "H" + E + "Wfirst" + E + "h " + E + "Wsecond"},
        {"plain full text counts from 1",
         "one\x01 two\x01",
         {.recipe = 4, .hits = {{1, 1, 2}}, .plainFullText = 1},
         "one " + E + "Htwo" + E + "h"},
        {"CR LF is one line end", "a\r\nb\n\rc\rd", {}, "a\nb\nc\nd"},
        {"white space bytes", std::string("a\x00\x03\x04\x07\x08\tb", 8), {}, "a      b"},
        {"0x05 ignored",
         "a\x05"
         "b",
         {},
         "ab"},
        {"wide table", "x", {.wide = 1}, E + "Ex" + E + "e"},
        {"control block copied",
         "a" + E +
             "\xf0"
             "\x02zz\x01" +
             E +
             "\xff"
             "b",
         {.recipe = 1},
         E + "Wa" + E + "\xf0\x02zz\x01" + E + "\xff" + E + "Wb"},
        {"control block without its end stops at the end",
         "a" + E + "\xf0xyz",
         {},
         "a" + E + "\xf0xyz"},
        {"escape code never starts a word", E + "Bx", {.recipe = 1}, E + "B" + E + "Wx"},
        {"punctuation starts no word", "(a\x01)", {.recipe = 1}, "(" + E + "Wa)"},
        {"punctuation after a space in position mode",
         " (a",
         {.recipe = 1, .mode = 2},
         " " + E + "W(a"},
        {"full stop before a digit one place on", " .5 x", {.recipe = 1}, " ." + E + "W5 x"},
        {"decimal full stop two after", " .x5", {.recipe = 1}, " " + E + "W.x5"},
        {"box characters start no word",
         "\xb3"
         "a",
         {.recipe = 1, .box = 1},
         "\xb3" + E + "Wa"},
        {"lines mode starts sentences", "a\nb", {.recipe = 2, .mode = 1}, "a\n" + E + "Sb"},
        {"white space after a sentence mark stays before it",
         "\x02 \tx",
         {.recipe = 2},
         " \t" + E + "Sx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cook(c.stored, c.options), c.cooked) << c.name;
}

TEST_F(CookerTest, EmbeddedObjects) {
    // The span counts the text bytes after the record that the graphic covers: 5 takes "cover" and
    // leaves " rest" outside the closing block.
    const std::string g = Object('G', 5, 12) + "cover rest";
    // With span 0 there is nothing to wrap, so the opening and closing codes share one control
    // block, placed before the "x".
    const std::string h = Object('H', 0, 70000, 2, 3, 4, 5) + "x";
    // How an expanded object begins: ESC 0xF0 opens a control block, then come L and D with the
    // name that Cook gave the cooker at creation. ESC 0xFF ends the block.
    const std::string head = E + "\xf0" + E + "L" + E + "DMINI";
    // An object whose recipe bit is off loses its record but keeps the text it covers. A record
    // cut short is cooked as ordinary text: the 9 bytes of the cut graphic give G, blanks for the
    // zero bytes, nothing for the 0x05 of the span, and a form feed for the 12 of the number.
    struct Case {
        const char* name;
        std::string stored;
        u32 recipe;
        std::string cooked;
    } cases[] = {
        {"graphic over five bytes", g, COOK_GRAPHICS,
         head + E + "G12" + E + "P" + E +
             "\xff"
             "cover" +
             E + "\xf0" + E + "l" + E + "\xff rest"},
        {"graphic not expanded", g, COOK_HOTLINKS, "cover rest"},
        {"span up to the end", Object('G', 3, 1) + "abc", COOK_GRAPHICS,
         head + E + "G1" + E + "P" + E +
             "\xff"
             "abc" +
             E + "\xf0" + E + "l" + E + "\xff"},
        {"hotlink without covered text", h, COOK_HOTLINKS,
         head + E + "X70000,2,3,4,5" + E + "l" + E +
             "\xff"
             "x"},
        {"hotlink not expanded", h, COOK_GRAPHICS, "x"},
        // Unknown kinds and records cut short are text, never read past the end.
        {"unknown kind", "\x06Qab", COOK_GRAPHICS | COOK_HOTLINKS, "Qab"},
        {"truncated graphic", Object('G', 5, 12).substr(0, 9), COOK_GRAPHICS, "G    \f "},
        {"truncated hotlink", Object('H', 0, 1, 1, 1, 1, 1).substr(0, 16), COOK_HOTLINKS,
         "H          "},
        {"lone object byte", "\x06", COOK_GRAPHICS, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cook(c.stored, {.recipe = c.recipe}), c.cooked) << c.name;
}

TEST_F(CookerTest, HighlightsWithPrefixAndElement) {
    // A highlight with a prefix code: opening and closing control blocks.
    TextfileCooker_t cooker;
    // This test drives the cooker directly, because Cook always passes prefix 0 and the H and h
    // codes. No recipe is set here, yet the highlights are expected in the output.
    TextfileCookerPtrCreate(&cooker, nullptr, 0);
    TextfileCookerActivate(&cooker);
    std::string stored =
        "\x02"
        "ab\x01 cd\x01";
    Array_t in;
    mmHandle data = nullptr;
    CoreAllocCopy(&data, stored.data(), static_cast<u32>(stored.size()), 3);
    ArrayPtrCreate(&in, 1, data, ARRAY_AUTOACTIVE);
    TextfileCookerFill(&cooker, &in, static_cast<int>(stored.size()));
    // Word 2 stands before word 1 on purpose: the highlights must come out in text order whatever
    // the order of the entries. The third entry belongs to another field and bounds the first
    // Spice.
    REHit_t entries[] = {{5, 1, 2, {0, 0}}, {5, 1, 1, {0, 0}}, {6, 2, 1, {0, 0}}};
    Array_t hits;
    ArrayPtrCreate(&hits, 8, RERecordMakeHits(entries, 3), ARRAY_AUTOACTIVE);
    // The prefix 0xF0 wraps each code in a control block of its own, ESC 0xF0 ESC B ESC 0xFF
    // before the word and the same with b after it. The count of 3 covers the whole array, yet two
    // highlights result, as entry 2 is of field 6.
    TextfileCookerSpice(&cooker, 0xF0, 'B', 'b', 0, 3, &hits);  // field 5 only
    EXPECT_EQ(cooker.highlightCount, 2u);
    // A second Spice adds to the highlights already held. Its hit is in sentence 2, which the text
    // does not have, so it raises the count to 3 but no Q shows in the cooked text.
    TextfileCookerSpice(&cooker, 0, 'Q', 0, 2, 3, &hits);  // sorted with the others
    EXPECT_EQ(cooker.highlightCount, 3u);
    Array_t out;
    int length = 0;
    TextfileCookerCook(&cooker, &out, &length, 0, 0, 0);
    EXPECT_EQ(rttest::ArrayText(&out, length), E + "\xf0" + E + "B" + E +
                                                   "\xff"
                                                   "ab" +
                                                   E + "\xf0" + E + "b" + E + "\xff " + E + "\xf0" +
                                                   E + "B" + E +
                                                   "\xff"
                                                   "cd" +
                                                   E + "\xf0" + E + "b" + E + "\xff");
    ArrayDestroy(&out, 0);
    ArrayDestroy(&hits, 0);
    ArrayDestroy(&in, 0);
    TextfileCookerDeActivate(&cooker);

    // An element text writes hits as markup and keeps tags out of words.
    EXPECT_EQ(Cook("\x02"
                   "a<i>b</i>c\x01 d\x01",
                   {.recipe = 4, .hits = {{1, 1, 1}}, .element = "hit"}),
              "<hit>a</hit><i><hit>b</hit></i><hit>c</hit> d");
}

// Hits placed at the builder's word positions light exactly the words they
// came from, in control-byte text and in marked text.
TEST_F(CookerTest, BuilderPositionsLightTheirWords) {
    const char* values[] = {"lung cancer risk. the heart", "heart and liver",
                            "first line\nsecond line. third, words here!",
                            "alpha {G12:beta} gamma"};
    for (auto markup : {volbuild::TextMarkup::kPreI4, volbuild::TextMarkup::kI4}) {
        for (const char* value : values) {
            // The value with an embedded graphic is tried in control-byte text only.
            if (markup == volbuild::TextMarkup::kI4 &&
                std::string(value).find('{') != std::string::npos) {
                continue;
            }
            volbuild::FieldText ft = volbuild::BuildFieldText(value, markup);
            std::string stored = rttest::Str(ft.stored);
            // Each token is cooked alone with its single hit, so a highlight on the wrong word
            // cannot hide behind the hit of another token.
            for (const auto& token : ft.tokens) {
                Options o;
                o.recipe = COOK_HITS;
                o.hits = {{1, token.sentence, static_cast<u8>(token.word_no)}};
                o.marked = markup == volbuild::TextMarkup::kI4;
                std::string cooked = Cook(stored, o);
                // Marked text closes a hit at the next mark, after the blank.
                std::string lit = E + "H" + token.word + (o.marked ? "" : E + "h");
                size_t at = cooked.find(lit);
                if (o.marked && at != std::string::npos) {
                    // In marked text the blank may lie between the word and its close, so the next
                    // ESC after the word is looked up and must carry h. Text with no further ESC
                    // passes. An ESC at the very end is harmless, as indexing a std::string at its
                    // size gives NUL.
                    size_t close = cooked.find(E, at + lit.size());
                    if (close != std::string::npos && cooked[close + 1] != 'h')
                        at = std::string::npos;
                }
                EXPECT_NE(at, std::string::npos)
                    << value << " / " << token.word << " -> " << cooked;
                // The first and the last opening code are the same one, so exactly one word is
                // lit. With none at all both searches give npos and agree; the check above catches
                // that.
                EXPECT_EQ(cooked.find(E + "H"), cooked.rfind(E + "H")) << "one hit";
            }
        }
    }
}

// In a field of headings (a thesaurus field) a hit stands for the heading
// that starts at its word: it stays lit to the heading's end, in both cooks;
// elsewhere a hit lights its one word.
TEST_F(CookerTest, HeadingHitsLightTheWholeHeading) {
    struct Case {
        const char* value;
        // The builder starts a new sentence after the semicolon, so {1, 2, 1} is "shell", the
        // first word of the second heading.
        Hit hit;
        bool headings;
        // The expected text with the lit part in square brackets. With headings on, the light ends
        // before the semicolon or the line feed that closes the heading.
        const char* lit;
        const char* litMarked = nullptr;  // when marked text lights otherwise
    } cases[] = {
        {"text editor/development files; shell/program",
         {1, 1, 1},
         true,
         "[text editor/development files]; shell/program"},
        {"text editor/development files; shell/program",
         {1, 2, 1},
         true,
         "text editor/development files; [shell/program]"},
        {"text editor/development files; shell/program",
         {1, 1, 1},
         false,
         "[text] editor/development files; shell/program",
         // marked text closes a word's hit at the next mark, after the blank
         "[text ]editor/development files; shell/program"},
        {"text editor\nnext line", {1, 1, 1}, true, "[text editor]\nnext line"},
    };
    for (auto markup : {volbuild::TextMarkup::kPreI4, volbuild::TextMarkup::kI4}) {
        for (const Case& c : cases) {
            const bool marked = markup == volbuild::TextMarkup::kI4;
            // Both markups run over the same table, so the trace has to say which of them failed.
            SCOPED_TRACE(std::string(c.value) + (marked ? " (marked text)" : ""));
            const std::string stored =
                rttest::Str(volbuild::BuildFieldText(c.value, markup).stored);
            const std::string cooked = Cook(
                stored,
                {.recipe = COOK_HITS, .hits = {c.hit}, .marked = marked, .headings = c.headings});
            // The && binds tighter than the ?:, so litMarked is used only for marked text and only
            // where the case gives one; otherwise both markups must light the same.
            EXPECT_EQ(kvtest::HitMarked(cooked), marked && c.litMarked ? c.litMarked : c.lit);
        }
    }
}

TEST_F(CookerTest, MarkedTextCook) {
    // Two sentences with no blank between "two" and "three", so dropping the marks yields "one
    // twothree". The word count starts again at the S mark: "three" is sentence 2, word 1.
    const std::string text = E + "S" + E + "Wone " + E + "Wtwo" + E + "S" + E + "Wthree";
    // A link is a pair of control blocks around its text, L opening and l closing. Dropping it
    // removes both blocks whole, "ref" included, and keeps "here".
    const std::string link = "see " + E + "\xf0" + E + "Lref" + E +
                             "\xff"
                             "here" +
                             E + "\xf0" + E + "l" + E +
                             "\xff"
                             " end";
    // A kept link that names no D code gets the cooker's own name put in, so Lref becomes L, ESC,
    // DMINIref; one that has a D code passes unchanged. In a list the text after a dropped ? mark
    // goes too, up to the next mark: k, ?v, Sw gives "kw".
    struct Case {
        const char* name;
        std::string stored;
        Options options;
        // A hit on a word closes at the next mark even when that mark itself is dropped: "two" is
        // closed right where the S of "three" stood. A hit with word 0 opens before the S mark,
        // not after it.
        std::string cooked;
    } cases[] = {
        {"all marks dropped", text, {.marked = true}, "one twothree"},
        {"sentences and words kept", text, {.recipe = 3, .marked = true}, text},
        {"hit on a word",
         text,
         {.recipe = 4, .hits = {{1, 1, 2}}, .marked = true},
         "one " + E + "Htwo" + E + "hthree"},
        {"hit at a sentence start closes at the next sentence",
         text,
         {.recipe = 6, .hits = {{1, 2, 0}}, .marked = true},
         E + "Sone two" + E + "H" + E + "Sthree" + E + "h"},
        {"escaped ESC and NUL pass",
         "a" + E + E + "b" + E + "8c",
         {.marked = true},
         "a" + E + E + "b" + E + "8c"},
        {"link dropped", link, {.marked = true}, "see here end"},
        {"link kept with the code",
         link,
         {.recipe = COOK_HOTLINKS, .marked = true},
         "see " + E + "\xf0" + E + "L" + E + "DMINIref" + E +
             "\xff"
             "here" +
             E + "\xf0" + E + "l" + E +
             "\xff"
             " end"},
        {"link with its own code",
         "x" + E + "\xf0" + E + "L" + E + "DAB" + E + "\xff",
         {.recipe = COOK_HOTLINKS, .marked = true},
         "x" + E + "\xf0" + E + "L" + E + "DAB" + E + "\xff"},
        {"M mark dropped to the semicolon", "a" + E + "Mdef;b", {.marked = true}, "ab"},
        {"M mark and definition kept",
         "a" + E + "Mdef;b",
         {.recipe = COOK_WORD_DEFS, .marked = true, .definition = "WD"},
         "WDa" + E + "Mdef;b"},
        {"list: ? mark kept as equals",
         "k" + E + "?v",
         {.recipe = COOK_LIST_MARKS | COOK_LIST_EQUALS, .marked = true, .listFlag = 1},
         "k = v"},
        {"list: ? mark dropped with its text",
         "k" + E + "?v" + E + "Sw",
         {.marked = true, .listFlag = 1},
         "kw"},
        {"list: word text dropped", E + "Wk" + E + "Sw", {.marked = true, .listFlag = 1}, "w"},
        {"other codes kept",
         "a" + E + "Bb" + E + "bc",
         {.marked = true},
         "a" + E + "Bb" + E + "bc"},
        {"lone ESC at the end", "a" + E, {.marked = true}, "a"},
        {"unterminated link", "x" + E + "\xf0" + E + "Lab", {.marked = true}, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cook(c.stored, c.options), c.cooked) << c.name;
}

TEST_F(CookerTest, FullTextPrefix) {
    struct Case {
        std::string text;
        // The text left once the prefix is taken out. For "\x02S3abc" the S and its digit go while
        // the 0x02 before them stays, and the digit 3 becomes the wide value.
        std::string after;
        u32 wide;
        u32 boxed;
    } cases[] = {
        {"TXabc\n", "abc", 0, 0},  // array holds the line feed: length - 2
        {"TBabcd", "abc", 0, 1},   // array holds exactly the length: - 3
        {"\x02S3abc\n",
         "\x02"
         "abc",
         3, 0},
        {"TX", "", 0, 0},
        {"T", "T", 0, 0},  // too short: kept
        {"\x02S", "\x02S", 0, 0},
    };
    for (const Case& c : cases) {
        TextfileCooker_t cooker;
        TextfileCookerPtrCreate(&cooker, nullptr, 0);
        Array_t in;
        mmHandle data = nullptr;
        CoreAllocCopy(&data, c.text.data(), static_cast<u32>(c.text.size()), 3);
        ArrayPtrCreate(&in, 1, data, ARRAY_AUTOACTIVE);
        // A final line feed stays in the array but is left out of the length. "TXabc\n" is 6 bytes
        // with length 5, and 5 - 2 leaves "abc"; "TBabcd" has length 6 with nothing beyond it, and
        // 6 - 3 leaves "abc" without the d.
        int length = static_cast<int>(c.text.size()) - (c.text.back() == '\n' ? 1 : 0);
        TextfileCookerFill(&cooker, &in, length);
        FieldInfo_t field{};
        TextfileCookerFT(&cooker, &field);
        // The prefix is removed in place: the caller's own array is read back here, cut to the
        // length the cooker now holds.
        EXPECT_EQ(rttest::ArrayText(&in, static_cast<int>(cooker.inputLength)), c.after) << c.text;
        EXPECT_EQ(field.wideTable, c.wide) << c.text;
        // The two results come back in different places, the wide value in the field info and the
        // boxed flag in the cooker.
        EXPECT_EQ(cooker.boxedTable, c.boxed) << c.text;
        ArrayDestroy(&in, 0);
    }
}

TEST_F(CookerTest, CookedTextReaders) {
    std::string text = "ab" + E + "Sxy" + E + "Hhit" + E + "Wq" + E + "hz";
    // The pointer returned is to the code letter, not to its ESC: "ab" and the ESC take offsets 0
    // to 2, so S is at 3.
    EXPECT_EQ(CookedTextNextTag(text.c_str()), text.c_str() + 3);
    EXPECT_EQ(CookedTextNextTag("plain"), nullptr);
    int length = -1;
    const char* item = CookedTextNextItem(text.c_str(), 'H', &length);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::string(item, length), "hit");
    // An item of code 4 runs on over the W mark inside it and ends at the h, where the H item
    // above ends at the next ESC of any kind.
    std::string four = "a" + E + "\x04x" + E + "Wy" + E + "hz";
    item = CookedTextNextItem(four.c_str(), 4, &length);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::string(item, length), "x" + E + "Wy");
    item = CookedTextNextItem(text.c_str(), 'h', &length);
    EXPECT_EQ(std::string(item, length), "z");
    // A code that is not found must also reset the length, which still holds 1 from the call
    // before.
    EXPECT_EQ(CookedTextNextItem(text.c_str(), 'Q', &length), nullptr);
    EXPECT_EQ(length, 0);
    // Near the end the answer is what is left: 100000 - 90000.
    EXPECT_EQ(ReadAhead(100000, 90000, 0), 10000u);
    // Far from the end the answer is bounded: 56344 is 57344 less the 1000 of the third argument,
    // well short of the 200000 left.
    EXPECT_EQ(ReadAhead(200000, 0, 1000), 56344u);
}

}  // namespace cooker_test
