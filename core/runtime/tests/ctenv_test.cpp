// Translation environment: tables by number and name, selection of field,
// type and free-text languages, translation scripts, class tables, escapes
// and phrase decomposition.
#include "core/runtime/ctenv.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/dbfiles/worddef.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/trie.h"

namespace {

class CTEnvTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ConfigPtrCreate(&config_);
        ConfigActivate(&config_);
        Set(CFG_N01_TABLE_COUNT, "10");
        // Numbered tables: each rewrites one letter so that the order of
        // application shows in the result.
        Set(CFG_N02_TABLE ".3", "41=42");  // language eng: A -> B
        Set(CFG_N02_TABLE ".4", "41=46");  // language fre: A -> F
        Set(CFG_N02_TABLE ".5", "42=43");  // type NUMERIC: B -> C
        Set(CFG_N02_TABLE ".6", "42=45");  // type ALPHA: B -> E
        Set(CFG_N02_TABLE ".2", "41=47");  // free-text language: A -> G
        Set(CFG_N06_INDEX_TABLE, "7");
        Set(CFG_N02_TABLE ".7", "42=44,43=44");  // index: B, C -> D
        Set(CFG_N03_LANGUAGES ".TI", "eng, fre");
        Set("N08.TI.eng", "3");
        Set("N08.TI.fre", "4");
        Set(CFG_N07_TYPE_TABLE ".NUMERIC", "5");
        Set(CFG_N07_TYPE_TABLE ".ALPHA", "6");
        Set("CTE.FTXT", "english,none");
        Set(CFG_N03_LANGUAGES ".ENGLISH", "eng");
        Set("N08.ENGLISH.eng", "2");
    }
    void TearDown() override {
        HandleRegRelease(&config_, nullptr);
        if (env_)
            CTEDestroy(env_);
        ConfigDeActivate(&config_);
        ConfigDestroy(&config_);
        RuntimeTest::TearDown();
    }
    void Set(const std::string& tag, const std::string& text) {
        ConfigStoreItem(&config_, tag.c_str(), text.c_str(), static_cast<u32>(text.size()) + 1);
    }
    void SetRaw(const std::string& tag, const std::string& bytes) {
        ConfigStoreItem(&config_, tag.c_str(), bytes.data(), static_cast<u32>(bytes.size()));
    }
    CTEnvironment* Make() {
        env_ = CTECreate(&config_);
        return env_;
    }
    static std::string Translate(const std::string& text, const char* script) {
        char out[64];
        return CTETranslate(out, sizeof out, text.c_str(), script);
    }
    ConfigObject_t config_;
    CTEnvironment* env_ = nullptr;
};

TEST_F(CTEnvTest, NoEnvironmentBelowOneTable) {
    for (const char* n01 : {"0", "-3"}) {
        Set(CFG_N01_TABLE_COUNT, n01);
        EXPECT_EQ(CTECreate(&config_), nullptr) << n01;
    }
    ConfigDeleteItem(&config_, CFG_N01_TABLE_COUNT);
    EXPECT_EQ(CTECreate(&config_), nullptr);
    // With no environment current the text is copied.
    EXPECT_EQ(Translate("ABC", "fli"), "ABC");
}

TEST_F(CTEnvTest, SelectionAndScripts) {
    ASSERT_NE(Make(), nullptr);
    CTESelect(env_, "f=TI, t = numeric");
    EXPECT_EQ(env_->languageCount, 2u);
    EXPECT_EQ(env_->currentLanguages[0], 3u);
    EXPECT_EQ(env_->typeTable, 5u);
    struct Case {
        const char* script;
        const char* expected;
    } cases[] = {
        {"fli", "D"},                // f: A stays; l: A -> B; i: B -> D
        {"lf", "C"},                 // l: A -> B; f: B -> C
        {"l", "B"},   {"n4", "F"},   // table 4 only
        {"n04", "F"}, {"xyz", "A"},  // no table named: copied
        {"n", "A"},   {"n99", "A"},  // past the tables
        {"", "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Translate("A", c.script), c.expected) << c.script;

    // "f=" alone: the free-text languages and the type ALPHA.
    CTESelect(nullptr, " f= ");
    EXPECT_EQ(env_->typeTable, 6u);
    ASSERT_EQ(env_->languageCount, 2u);  // N01 + 2 first, then english's table
    EXPECT_EQ(env_->currentLanguages[0], 12u);
    EXPECT_EQ(env_->currentLanguages[1], 2u);
    EXPECT_EQ(Translate("A", "lf"), "A");  // table 12 does not exist
    // A field without a language list: the single table N01 + 2.
    CTESelect(nullptr, "f=au");
    EXPECT_EQ(env_->languageCount, 1u);
    EXPECT_EQ(env_->currentLanguages[0], 12u);
}

TEST_F(CTEnvTest, NamedTablesAndOutputBounds) {
    Set(CFG_DEFAULTS_PREFIX "cteIndex", "41:5A=61");
    Set(CFG_DEFAULTS_PREFIX "cteNonAlpha", "30:39-");
    Set(CFG_N06_INDEX_TABLE, "13");  // N01 + 3: the named index table
    ASSERT_NE(Make(), nullptr);
    CTESelect(env_, "");
    EXPECT_EQ(CTECurrent(), env_);
    EXPECT_EQ(Translate("AB1", "i"), "ab1");
    EXPECT_EQ(Translate("AB1", "n10"), "AB");
    // The output size holds the NUL; a null buffer is the static one.
    char small[3];
    EXPECT_STREQ(CTETranslate(small, sizeof small, "ABCD", "i"), "ab");
    EXPECT_STREQ(CTETranslate(nullptr, 0, "XY", "i"), "xy");
    EXPECT_STREQ(CTETranslate(small, sizeof small, "WXYZ", "q"), "WX");

    CTEDestroy(env_);
    env_ = nullptr;
    Set(CFG_56_CODED_KEYS, "0");  // cteNonAlpha is not read in this mode
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(CTEGetTable(env_, 10), nullptr);
    EXPECT_NE(CTEGetTable(env_, 13), nullptr);
}

TEST_F(CTEnvTest, DestroyCountsReferencesAndForgetsTheCurrent) {
    ASSERT_NE(Make(), nullptr);
    CTESelect(env_, nullptr);
    env_->refCount = 2;
    CTEDestroy(env_);
    EXPECT_EQ(CTECurrent(), env_);
    // Held in the handle registry as "CT0", released with the database.
    HandleRegStore(&config_, CFG_TRANSLATION_ENV, reinterpret_cast<uptr>(env_), CTEHandleRelease);
    env_ = nullptr;
    EXPECT_EQ(HandleRegRelease(&config_, CFG_TRANSLATION_ENV), 1u);
    EXPECT_EQ(CTECurrent(), nullptr);
}

TEST_F(CTEnvTest, WordClasses) {
    struct Case {
        std::string word;
        const char* ignored;
        u32 expected;
    } cases[] = {
        {"abc1", "", 2}, {"123", "", 1}, {"--", "", 3}, {"a-b", "-", 0}, {"\x82t\x82", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTEWordClass(&config_, c.word.c_str(), static_cast<u32>(c.word.size()), nullptr,
                               c.ignored),
                  c.expected)
            << c.word;
    // Older databases keep their tables under "I1.DEF."; a class item of the
    // wrong length is made again, never indexed.
    SetRaw(CFG_DEFAULTS_PREFIX CFG_C01_LETTERS ".pc-437", std::string(10, '\1'));
    EXPECT_EQ(CTEWordClass(&config_, "9x", 2, "TI", nullptr), 2u);
    EXPECT_EQ(ConfigGetItemLength(&config_, CFG_DEFAULTS_PREFIX CFG_C01_LETTERS ".pc-437"),
              CTE_CLASS_ITEM_LENGTH);
    // A field's own character set.
    std::string onlyX(257, '\0');
    onlyX['x'] = 1;
    Set(CFG_C00_CHARSETS ".TI", "latin, other");
    SetRaw(CFG_DEFAULTS_PREFIX CFG_C01_LETTERS ".latin", onlyX);
    SetRaw(CFG_DEFAULTS_PREFIX CFG_C02_DIGITS ".latin", std::string(257, '\0'));
    EXPECT_EQ(CTEWordClass(&config_, "xy1", 3, "TI", nullptr), 0u);
}

TEST_F(CTEnvTest, ClassTableDerivedFromAnEnvironmentTable) {
    Set(CFG_DEFAULTS_PREFIX "cteNonNum",
        "30:39-");  // table N01 + 1 drops the digits
    ASSERT_NE(Make(), nullptr);
    const std::string letters = CFG_C01_LETTERS ".X";
    EXPECT_EQ(CTEBuildCharTable(&config_, letters.c_str()), 0);  // no "CT0" yet
    HandleRegStore(&config_, CFG_TRANSLATION_ENV, reinterpret_cast<uptr>(env_), nullptr);
    EXPECT_EQ(CTEBuildCharTable(&config_, letters.c_str()), 0);  // no "C01.X.T"
    Set(letters + ".T", "10");                                   // N01 itself: not above it
    EXPECT_EQ(CTEBuildCharTable(&config_, letters.c_str()), 0);
    Set(letters + ".T", "11");
    EXPECT_EQ(CTEBuildCharTable(&config_, letters.c_str()), 1);
    ASSERT_EQ(ConfigGetItemLength(&config_, letters.c_str()), CTE_CLASS_ITEM_LENGTH);
    const char* table = ConfigGetItem(&config_, letters.c_str(), nullptr, 0);
    EXPECT_EQ(table['5'], 0);
    EXPECT_EQ(table['a'], 1);
    EXPECT_EQ(table[0], 0);
}

TEST_F(CTEnvTest, UnescapeText) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {std::string("\x1B\x1B"
                     "A\x1B"
                     "8",
                     5),
         std::string("\x1B"
                     "A\0",
                     3)},
        {"\x1BX", "\x1BX"},
        {"ab\x1B", "ab\x1B"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Array_t source, destination;
        ArrayPtrCreate(&source, 1, nullptr, ARRAY_UNLIMITED);
        ArrayPtrCreate(&destination, 1, nullptr, ARRAY_UNLIMITED);
        ArrayActivate(&source);
        ArrayMemcpyTo(&source, 0, c.in.data(), static_cast<u32>(c.in.size()));
        ArrayDeActivate(&source);
        u32 n = CTEUnescapeText(&destination, &source, static_cast<u32>(c.in.size()));
        EXPECT_EQ(n, c.out.size());
        std::string got(n, '?');
        ArrayActivate(&destination);
        ArrayMemcpyFrom(got.data(), &destination, 0, n);
        ArrayDeActivate(&destination);
        EXPECT_EQ(got, c.out);
        ArrayDestroy(&source, 0);
        ArrayDestroy(&destination, 0);
    }
}

// ---- phrase decomposition ---------------------------------------------------------

class DecomposeTest : public CTEnvTest {
  protected:
    void SetUp() override {
        CTEnvTest::SetUp();
        Set(CFG_L34_FORMAT_VERSION, "I4");
        Set(CFG_C00_ALL, "pc-437");
        Set(CFG_N03_ALL, "eng");
        Set("N14.TI.eng", "1");
        Set("N13.TI.eng", "1");
        SetRaw("N09.TI.eng.0", std::string("2\0-\0\0", 5));
        SetRaw("N10.TI.eng", std::string("13\0. \0; \0? \0.) \0\0", 17));
        SetRaw("N11.TI.eng", std::string("11\0 \0(\0)\0/\0, \0\0", 15));
        FieldInfo_t field{};
        std::strcpy(field.shortName, "TI");
        blob_ = FieldWordDefinitionBuild(&config_, &field);
        FieldWordDefinitionParse(blob_, &header_);
        ArrayPtrCreate(&words_, sizeof(CTEWord_t), nullptr, 0);
    }
    void TearDown() override {
        ArrayDestroy(&words_, 0);
        mmFree(blob_);
        CTEnvTest::TearDown();
    }
    u32 Decompose(const std::string& text, WordDefinition* def = nullptr) {
        return CTEDecomposePhrase(&config_, nullptr, &header_, 0, 0, text.data(),
                                  static_cast<u32>(text.size()), &words_, def);
    }
    CTEWord_t Word(u32 i) {
        CTEWord_t w{};
        ArrayActivate(&words_);
        ArrayGet(&words_, i, &w);
        ArrayDeActivate(&words_);
        return w;
    }
    mmHandle blob_ = nullptr;
    WordDefHeader_t header_{};
    Array_t words_;
};

TEST_F(DecomposeTest, WordsOfAPhrase) {
    ASSERT_EQ(Decompose("red 1990s, blue"), 6u);
    const char* texts[] = {"red 1990s, blue", "red", " ", "1990s", ", ", "blue"};
    const u32 kinds[] = {WB_PHRASE, WB_WORD, WB_SEPARATORS, WB_WORD, WB_SEPARATORS, WB_WORD};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_STREQ(Word(i).text, texts[i]);
        EXPECT_EQ(Word(i).kind, kinds[i]);
    }
    EXPECT_EQ(Word(3).cls, WB_BOTH);
    // Bad indexes make no definition and no words.
    EXPECT_EQ(CTEDecomposePhrase(&config_, nullptr, &header_, 1, 0, "a", 1, &words_, nullptr), 0u);
    EXPECT_EQ(CTEDecomposePhrase(&config_, nullptr, &header_, 0, 5, "a", 1, &words_, nullptr), 0u);
}

TEST_F(DecomposeTest, BufferGrowsForLongPhrases) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += (i ? " w" : "w") + std::to_string(i);
    WordDefinition def;
    ASSERT_EQ(CTEWordDefinitionCreate(&config_, nullptr, &header_, 0, 0, &def), 1);
    EXPECT_EQ(Decompose(text, &def), 400u);  // the phrase, 200 words, 199 separators
    EXPECT_STREQ(Word(399).text, "w199");
    EXPECT_EQ(CTEDecomposeCapacityForTests(), 400u);
    CTEWordDefinitionDestroy(&def);
    EXPECT_EQ(def.sentenceTrie, nullptr);
}

TEST_F(DecomposeTest, LongWordsAreCut) {
    std::string longWord(120, 'a');
    Decompose(longWord);
    EXPECT_EQ(std::strlen(Word(1).text), 96u);
    std::string slashes;
    for (int i = 0; i < 60; ++i)
        slashes += "a\\";
    Decompose(slashes);  // 60 letters and 60 backslashes: cut at 99 bytes
    EXPECT_EQ(std::strlen(Word(1).text), 99u);
}

TEST_F(DecomposeTest, RefusedCharacterIsAnError) {
    EXPECT_EQ(Decompose(std::string("ab \0x", 5)), 3u);  // phrase, word, separators
    EXPECT_EQ(LastErrorCode(), ERR_WORD_RULES_DAMAGED);
    ClearError();
}

}  // namespace
