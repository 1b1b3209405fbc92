// Tests of field word definitions: the blob built from a database's items,
// its parser, the built-in definition and the format predicates.
#include "core/dbfiles/worddef.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/wordbreak.h"
#include "tools/testsupport/fixtures.h"
#include "tools/volbuild/features.h"

namespace worddef_test {

// Filled by CaptureDebug and emptied in SetUp, so a test that counts entries sees its own lines
// alone.
std::vector<std::string> g_debug;

// Has the signature NativeSetDebugHandler takes. Text past 255 characters is cut off, which leaves
// room for the 78-character frame line compared below.
int CaptureDebug(const char* format, va_list args) {
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    g_debug.emplace_back(line);
    return 0;
}

// Takes the length explicitly because mark values hold NULs between their texts; a C-string
// comparison would stop at the first one.
std::string Bytes(const char* value, size_t n) {
    return std::string(value, n);
}

// Owns the configuration, the blobs made by Build and the tables made by Table, so a test may stop
// at a failed assertion without releasing them itself.
class WordDefTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        g_debug.clear();
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
    }
    // Tables go before the configuration they were created with, and the base fixture is torn down
    // last because the frees still need the runtime it set up.
    void TearDown() override {
        for (mmHandle h : blobs_)
            mmFree(h);
        for (auto* t : tables_) {
            // Undoes each activation still open, including the one made in Table, before the
            // object is destroyed and its memory freed.
            while (t->activations)
                t->DeActivate(t);
            t->Destroy(t);
            mmFree(t);
        }
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        ProcessTest::TearDown();
    }

    // Loads the builder's feature file of fields TI (field index) and AU (term
    // index, expansions), with the extra items, into the configuration.
    void LoadFeatures(std::vector<std::pair<std::string, volbuild::Bytes>> extra = {}) {
        volbuild::NewFeatureSpec spec;
        volbuild::FieldDef ti, au;
        ti.name = "TI";
        ti.number = 1;
        au.name = "AU";
        au.number = 2;
        au.ownIndex = false;
        au.expansions = true;
        spec.fields = {ti, au};
        spec.extraItems = std::move(extra);
        volbuild::Bytes image = volbuild::NewFeatureFile(spec).Image();
        // The loader takes a memory handle, so the image is copied into one; it is freed again as
        // soon as the items are in the configuration.
        mmHandle h = mmAlloc(static_cast<u32>(image.size()), MM_SINGLE, 9, 0);
        std::memcpy(h, image.data(), image.size());
        ASSERT_GT(ConfigLoadFeatureFile(config_, h), 0u);
        mmFree(h);
    }
    // Counts the final NUL into the stored size: "xyz" is stored as 4 bytes. Values that already
    // carry their final NUL go to ConfigStoreItem directly.
    void Text(const char* tag, const std::string& value) {
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }
    // Only the short name is filled in, so the definition comes from the configuration's items for
    // that field. A refused build gives null and is not recorded; a blob that was built stays
    // owned by the fixture.
    mmHandle Build(const char* name) {
        FieldInfo_t r{};
        std::strncpy(r.shortName, name, sizeof r.shortName - 1);
        mmHandle h = FieldWordDefinitionBuild(config_, &r);
        if (h)
            blobs_.push_back(h);
        return h;
    }
    FieldTableObject_t* Table() {
        auto* t = static_cast<FieldTableObject_t*>(GenericFieldTableCreate("AB", config_));
        tables_.push_back(t);
        t->Activate(t);
        return t;
    }

    ConfigObject_t* config_ = nullptr;
    std::vector<mmHandle> blobs_;
    std::vector<FieldTableObject_t*> tables_;
};

// The marks of the built-in definition, as stored values.
const char kEndMarks[] = "2\0-";
// The leading number counts the bytes after its own NUL, with the NUL of each text: 3 + 3 + 3 + 4
// = 13. With "13" and its NUL the array has 16 bytes, the last being the literal's own NUL.
const char kSentenceEnds[] = "13\0. \0; \0? \0.) ";

TEST_F(WordDefTest, BuilderItemsGiveTheDefaultShape) {
    LoadFeatures();
    WordDefHeader_t h{};
    // The parser answers the number of charsets, here one.
    ASSERT_EQ(FieldWordDefinitionParse(Build("TI"), &h), 1u);
    EXPECT_EQ(h.d60Length, 0u);
    EXPECT_EQ(h.d60, nullptr);
    EXPECT_EQ(h.expansionFlag, 0u);
    EXPECT_STREQ(h.charsets[0].name, "pc-437");
    ASSERT_EQ(h.charsets[0].languageCount, 1u);
    const WordDefLanguage_t& l = h.charsets[0].languages[0];
    EXPECT_STREQ(l.name, "eng");
    ASSERT_EQ(l.endMarkCount, 1u);
    EXPECT_EQ(Bytes(l.endMarks[0], sizeof kEndMarks), Bytes(kEndMarks, sizeof kEndMarks));
    EXPECT_EQ(Bytes(l.sentenceEnds, sizeof kSentenceEnds),
              Bytes(kSentenceEnds, sizeof kSentenceEnds));
    // The slot after the last end mark is null.
    EXPECT_EQ(l.endMarks[1], nullptr);

    ASSERT_EQ(FieldWordDefinitionParse(Build("AU"), &h), 1u);
    EXPECT_EQ(h.expansionFlag, 1u);  // listed in "D62"
}

TEST_F(WordDefTest, ItemsOfTheFieldAndItsLanguage) {
    LoadFeatures();
    Text(CFG_D60_WORD_DATA ".TI", "xyz");
    // The size 2 is the letter and its NUL.
    ConfigStoreItem(config_, CFG_59_STOPWORDS ".TI", "A", 2);
    Text(CFG_C00_ALL, "pc-437, ansi");  // two charsets, the field has no C00.TI
    Text(CFG_N03_LANGUAGES ".TI", "eng,fre");
    // The tag spells the language in capitals while the list above has "eng"; the value is still
    // found for that language.
    Text("F02L.TI.ENG", "7");
    Text("F12G.TI.FRE", "9");
    WordDefHeader_t h{};
    ASSERT_EQ(FieldWordDefinitionParse(Build("TI"), &h), 2u);
    // The length leaves out the final NUL that Text stored: 4 bytes in the item, 3 in the blob.
    EXPECT_EQ(h.d60Length, 3u);
    EXPECT_EQ(Bytes(h.d60, 3), "xyz");
    EXPECT_EQ(h.ownStopwordFlag, 1u);
    EXPECT_STREQ(h.charsets[1].name, "ansi");
    // The number tags name a field and a language but no charset, so both charsets must show the
    // same values.
    for (u32 c = 0; c < 2; ++c) {
        ASSERT_EQ(h.charsets[c].languageCount, 2u);
        EXPECT_STREQ(h.charsets[c].languages[1].name, "fre");
        EXPECT_EQ(h.charsets[c].languages[0].lNumbers[WordDefNumberIndex(2)], 7u);
        EXPECT_EQ(h.charsets[c].languages[1].gNumbers[WordDefNumberIndex(12)], 9u);
        EXPECT_EQ(h.charsets[c].languages[1].endMarkCount, 0u);  // no N14.TI.FRE
    }
    // The index is not simply the number less one: 12 gives 11, but 5 gives 1. Code must go
    // through this function to reach a slot.
    EXPECT_EQ(WordDefNumberIndex(12), 11u);
    EXPECT_EQ(WordDefNumberIndex(5), 1u);
}

// Each mark value comes with the bytes the blob holds for it, whatever its
// own count text claims; read within that length (from a buffer of exactly
// those bytes) a damaged count gives the texts the value holds.
TEST_F(WordDefTest, MarkValuesComeWithTheBytesHeldForThem) {
    // Chooses which members of the parsed language a case is compared with. One "N09" item feeds
    // both the end marks and the break marks, so that kind checks two values.
    enum Which { kEndAndBreak, kSentenceEnds, kWordSeparators };
    struct Case {
        const char* tag;
        std::string raw;  // the item's bytes, its final NUL last
        Which which;
        std::vector<std::string> texts;
    } cases[] = {
        {"N09.TI.eng.0", std::string("2\0-\0\0", 5), kEndAndBreak, {"-"}},
        {"N10.TI.eng",
         std::string("13\0. \0; \0? \0.) \0\0", 17),
         kSentenceEnds,
         {". ", "; ", "? ", ".) "}},
        // Damaged counts: more than the value holds.
        {"N09.TI.eng.0", std::string("200\0-\0\0", 7), kEndAndBreak, {"-", ""}},
        {"N10.TI.eng", std::string("255\0. \0; \0", 10), kSentenceEnds, {". ", "; "}},
        {"N11.TI.eng", std::string("99\0 \0", 5), kWordSeparators, {" "}},
        {"N11.TI.eng", std::string("1234\0", 5), kWordSeparators, {}},
    };
    // The builder's items are loaded anew for each case, so that a damaged value from the case
    // before does not stay in the configuration.
    for (const Case& c : cases) {
        LoadFeatures();
        ConfigStoreItem(config_, c.tag, c.raw.data(), static_cast<u32>(c.raw.size()));
        WordDefHeader_t h{};
        ASSERT_EQ(FieldWordDefinitionParse(Build("TI"), &h), 1u) << c.tag;
        const WordDefLanguage_t& l = h.charsets[0].languages[0];
        std::vector<std::pair<const char*, u32>> values;
        if (c.which == kEndAndBreak)
            values = {{l.endMarks[0], l.endMarkLengths[0]},
                      {l.breakMarks[0], l.breakMarkLengths[0]}};
        else if (c.which == kSentenceEnds)
            values = {{l.sentenceEnds, l.sentenceEndsLength}};
        else
            values = {{l.wordSeparators, l.wordSeparatorsLength}};
        for (const auto& [value, length] : values) {
            // The item's final NUL is not part of the length: the 5 bytes "2", NUL, "-", NUL, NUL
            // give 4.
            ASSERT_EQ(length, c.raw.size() - 1) << c.tag;
            EXPECT_EQ(Bytes(value, length), c.raw.substr(0, length)) << c.tag;
            // A heap copy of exactly the given length, so that a read past it, led on by a count
            // such as "200", leaves the buffer and a memory checker can catch it.
            std::vector<char> exact(value, value + length);
            const char* texts[8];
            u32 lengths[8];
            // Here "200", NUL, "-", NUL gives "-" and an empty text, while "255" with two texts
            // gives just those two, as its last NUL was the one left out of the length. "1234" has
            // no NUL within its length and gives no text.
            u32 n = WordBreakMarkTexts(exact.data(), length, texts, lengths, 8);
            std::vector<std::string> got;
            for (u32 i = 0; i < n; ++i)
                got.emplace_back(texts[i], lengths[i]);
            EXPECT_EQ(got, c.texts) << c.tag;
        }
    }
    // An absent value: no pointer and no length.
    LoadFeatures();
    ConfigDeleteItem(config_, "N11.TI.eng");
    WordDefHeader_t h{};
    ASSERT_EQ(FieldWordDefinitionParse(Build("TI"), &h), 1u);
    EXPECT_EQ(h.charsets[0].languages[0].wordSeparators, nullptr);
    EXPECT_EQ(h.charsets[0].languages[0].wordSeparatorsLength, 0u);
}

TEST_F(WordDefTest, TooManyMarksAreCappedWithDebugLines) {
    LoadFeatures();
    // Claims five end marks. The builder's own mark 0 and the two added here make three items, and
    // three is also the count expected back.
    Text("N14.TI.ENG", "5");
    Text("N09.TI.ENG.1", "1");
    Text("N09.TI.ENG.2", "2");
    CoreDebug = 1;
    NativeSetDebugHandler(CaptureDebug);
    WordDefHeader_t h{};
    ASSERT_EQ(FieldWordDefinitionParse(Build("TI"), &h), 1u);
    EXPECT_EQ(h.charsets[0].languages[0].endMarkCount, 3u);
    // The last slot holds the item numbered 2, so the marks keep the order of their numbers.
    EXPECT_EQ(*h.charsets[0].languages[0].endMarks[2], '2');
    ASSERT_EQ(g_debug.size(), 3u);
    EXPECT_NE(g_debug[1].find("TOO MANY EOBPT"), std::string::npos);
    // The message stands between two equal lines, each a newline and 77 asterisks.
    EXPECT_EQ(g_debug[0], g_debug[2]);
    EXPECT_EQ(g_debug[0], "\n" + std::string(77, '*'));
}

TEST_F(WordDefTest, ItemsTooLongForTheirFieldsAreRefused) {
    struct Case {
        const char* tag;
        std::string value;
    } cases[] = {
        {CFG_C00_CHARSETS ".TI", std::string(33, 'c')},
        {CFG_N03_LANGUAGES ".TI", "engl"},
        {CFG_D60_WORD_DATA ".TI", std::string(256, 'd')},
        {"N10.TI.ENG", std::string(300, 'n')},
    };
    // Each value is too long for its place, such as 256 bytes where the length is kept in one
    // byte, and the whole build is refused rather than the value shortened.
    for (const Case& c : cases) {
        LoadFeatures();
        Text(c.tag, c.value);
        EXPECT_EQ(Build("TI"), nullptr) << c.tag;
        EXPECT_EQ(LastErrorCode(), ERR_WORD_RULES_DAMAGED) << c.tag;
        // Clears the code so that the next case cannot pass on an error left from this one.
        ClearError();
        // Without this the refused item could make the later builds fail too, whatever their own
        // item holds.
        ConfigDeleteItem(config_, c.tag);
    }
    Text(CFG_D60_WORD_DATA ".TI", std::string(255, 'd'));  // the longest value a length byte holds
    WordDefHeader_t h{};
    ASSERT_NE(Build("TI"), nullptr);
    // Build has just added this blob at the end of the list.
    ASSERT_EQ(FieldWordDefinitionParse(blobs_.back(), &h), 1u);
    EXPECT_EQ(h.d60Length, 255u);
}

TEST_F(WordDefTest, DamagedBlobParsesToNothing) {
    LoadFeatures();
    mmHandle whole = Build("TI");
    ASSERT_NE(whole, nullptr);
    u32 size = mmGetSize(whole);
    // Cuts range from a single byte to all but the last one, so even one missing byte must be
    // noticed.
    for (u32 cut : {1u, 5u, size / 2, size - 1}) {
        // Allocated at exactly the cut size: the parser is given no length, only the handle.
        mmHandle part = mmAlloc(cut, MM_SINGLE, 21, 0);
        std::memcpy(part, whole, cut);
        WordDefHeader_t h{};
        // A value the parser cannot have produced, so the zero below proves that it resets the
        // header on failure.
        h.charsetCount = 99;
        EXPECT_EQ(FieldWordDefinitionParse(part, &h), 0u) << cut;
        EXPECT_EQ(h.charsetCount, 0u);
        mmFree(part);
    }
}

TEST_F(WordDefTest, FormatPredicates) {
    struct Case {
        const char* l34;  // null: no item
        int preI4;
    } cases[] = {{nullptr, 1}, {"", 1}, {"H9", 1}, {"I", 1}, {"I4", 0}, {"I5", 0}, {"J", 0}};
    // The expected answers follow text order against "I4": "H9" and the bare "I" sort before it,
    // "I5" and "J" after it. A missing or empty item counts as before.
    for (const Case& c : cases) {
        // Removes the previous case's value, which the null case would otherwise still see.
        ConfigDeleteItem(config_, CFG_L34_FORMAT_VERSION);
        if (c.l34)
            Text(CFG_L34_FORMAT_VERSION, c.l34);
        EXPECT_EQ(DBIsPreI4Format(config_), c.preI4) << (c.l34 ? c.l34 : "(none)");
    }
    EXPECT_EQ(DBIsL23Five(config_), 0);
    Text(CFG_L23_KIND, "5");
    EXPECT_EQ(DBIsL23Five(config_), 1);
}

TEST_F(WordDefTest, DefaultDefinitionFollowsTheCurrentField) {
    // No "L34": an older database; its charset and language from the ".ALL" items.
    Text(CFG_C00_ALL, "PC-850");
    Text(CFG_N03_ALL, "ger");
    FieldTableObject_t* t = Table();
    FieldInfo_t num{};
    std::strcpy(num.shortName, "PY");
    num.indexType = 2;
    num.dataType = FIELD_DATA_NUMERIC;
    num.firstNumber = num.lastNumber = 3;
    t->AddField(t, &num);
    FieldInfo_t text{};
    std::strcpy(text.shortName, "TI");
    text.indexType = 1;
    text.flags = FIELD_ALPHA_POSTED;
    text.firstNumber = text.lastNumber = 1;
    t->AddField(t, &text);

    ASSERT_EQ(t->Lookup(t, "PY", 0), 1u);
    // GenericGetFieldWordInfo takes no field name; it works on the field the table stands on, so
    // the table is moved to "PY" first.
    t->Skipto(t, 0);
    WordDefHeader_t* h = GenericGetFieldWordInfo(t, 1);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->charsetCount, 1u);
    // The charset is "pc-437" although the item names "PC-850", whereas the language below is the
    // item's "ger".
    EXPECT_STREQ(h->charsets[0].name, "pc-437");
    const WordDefLanguage_t& l = h->charsets[0].languages[0];
    EXPECT_STREQ(l.name, "ger");
    // The numeric field has number 6 set among the lNumbers; the text field further down has none
    // of them set and has number 2 of the gNumbers instead.
    EXPECT_EQ(l.lNumbers[WordDefNumberIndex(6)], 1u);
    EXPECT_EQ(l.lNumbers[WordDefNumberIndex(2)], 0u);
    EXPECT_EQ(Bytes(l.sentenceEnds, sizeof kSentenceEnds),
              Bytes(kSentenceEnds, sizeof kSentenceEnds));
    // The built-in values with their whole bytes ("2", NUL, "-", NUL ...).
    EXPECT_EQ(l.endMarkLengths[0], 4u);
    EXPECT_EQ(l.breakMarkLengths[0], 6u);
    EXPECT_EQ(l.sentenceEndsLength, sizeof kSentenceEnds);
    EXPECT_EQ(l.wordSeparatorsLength, 14u);
    // With 0 as second argument only the field's own blob counts, so the built-in definition
    // returned for 1 is not offered.
    EXPECT_EQ(GenericGetFieldWordInfo(t, 0), nullptr);  // no blob of its own

    ASSERT_EQ(t->Lookup(t, "TI", 0), 1u);
    t->Skipto(t, 0);
    h = GenericGetFieldWordInfo(t, 1);
    EXPECT_EQ(h->charsets[0].languages[0].gNumbers[WordDefNumberIndex(2)], 1u);
    for (u32 v : h->charsets[0].languages[0].lNumbers)
        EXPECT_EQ(v, 0u);
}

TEST_F(WordDefTest, FieldBlobIsParsedForTheCurrentField) {
    LoadFeatures();
    Text(CFG_L34_FORMAT_VERSION, "I4");
    FieldTableObject_t* t = Table();
    FieldInfo_t r{};
    std::strcpy(r.shortName, "AU");
    // Built directly and not through Build: the table takes the blob over, and an entry in blobs_
    // would free it a second time in TearDown.
    r.wordDefinition = FieldWordDefinitionBuild(config_, &r);
    ASSERT_NE(r.wordDefinition, nullptr);
    t->AddField(t, &r);
    EXPECT_EQ(r.wordDefinition, nullptr);  // the table owns it now
    ASSERT_EQ(t->Lookup(t, "AU", 0), 1u);
    FieldInfo_t* got = t->Skipto(t, 0);
    // The record handed out does not show the blob; its content is reached through
    // GenericGetFieldWordInfo.
    EXPECT_EQ(got->wordDefinition, nullptr);
    WordDefHeader_t* h = GenericGetFieldWordInfo(t, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->expansionFlag, 1u);
    EXPECT_STREQ(h->charsets[0].languages[0].name, "eng");
}

}  // namespace worddef_test
