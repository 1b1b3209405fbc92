// Find parser: statements to engine forms, errors with their positions, the
// per-parser operator table and operator languages, history references.
#include "core/search/findparse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/remote/oldsearch.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/collate.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "core/search/ptree.h"
#include "core/search/srchhist.h"
#include "tools/testsupport/fixtures.h"

namespace findparse_test {

// A database as the parser sees it: a few fields, a few stopwords, a
// thesaurus that knows nothing (until a test teaches it), subheadings and
// structure indexes.
struct FakeDatabase {
    // One row of the subheading list. The flags word holds two separate things: a kind mark
    // (FP_SUBHEAD_ALL or FP_SUBHEAD_NONE, absent on an ordinary subheading) and one or more places
    // where the row may be used. lookupSubheading tests the place first, so a row without a place
    // bit can never be found.
    struct Subheading {
        std::string name;       // as the engine reads it
        std::string shortForm;  // as the user reads it
        u32 flags;              // FP_SUBHEAD_ALL / _NONE marks, places
    };
    // Keys must be upper case, because the lookup folds the requested name before searching.
    std::map<std::string, FindParserField> fields;
    // Matched exactly and stored in upper case. The test statement "the AND cat" still ends in
    // error 24, so the parser hands words over already folded.
    std::set<std::string> stopwords{"THE", "AN", "OF"};
    // Unlike field names, terms are matched exactly as spelled here, case included.
    std::set<std::string> thesaurus;
    // Optional for each term; a known term with no entry here is its own preferred form.
    std::map<std::string, std::string> preferred;  // a known term's preferred form
    // Positions count from 0 here but from 1 in a statement: for "heart", "TREE: 2" selects
    // trees["heart"][1], which is C14.280.
    std::map<std::string, std::vector<std::string>> trees;
    // Searched front to back with the first hit winning, so order matters when two rows could
    // answer the same word, kind and place.
    std::vector<Subheading> subheadings;
    std::map<std::string, std::string> structureIndexes;
    int activations = 0;

    // Builds a field description. A non-empty member list also sets type to 2, which makes the
    // field stand for others: KW with "TI,AB" turns "x IN KW" into a search of TI and AB. An empty
    // list leaves type at 0.
    static FindParserField Field(u32 flags, u32 numeric, u32 cls, u32 ranges,
                                 const char* members = "") {
        FindParserField f{};
        f.type = members[0] ? 2 : 0;
        f.flags = flags;
        f.numeric = numeric;
        f.fieldClass = cls;
        f.allowsRanges = ranges;
        // Bounded by the size of the array: a longer member list is cut short but still
        // terminated.
        std::snprintf(f.members, sizeof f.members, "%s", members);
        return f;
    }

    // Each field lacks something that a test relies on. LA has no FP_FIELD_IN, so "x IN LA" is
    // error 9 while "LA = english" works; TI has no FP_FIELD_EQUALITY, so "TI = x" is error 18; AB
    // alone allows a stopword as operand, so "the IN AB" parses. Adding a flag here can turn an
    // expected error into a valid search.
    FakeDatabase() {
        fields["PY"] = Field(FP_FIELD_IN | FP_FIELD_ORDERED, 1, 0, 1);
        fields["TI"] = Field(FP_FIELD_IN, 0, 1, 0);
        fields["AB"] = Field(FP_FIELD_IN | FP_FIELD_STOPWORDS_SEARCHABLE, 0, 1, 0);
        fields["AU"] = Field(FP_FIELD_IN | FP_FIELD_EQUALITY, 0, 2, 0);
        fields["LA"] = Field(FP_FIELD_EQUALITY, 0, 0, 0);
        fields["KW"] = Field(FP_FIELD_IN, 0, 1, 0, "TI,AB");
        fields["*F"] = Field(FP_FIELD_IN, 0, 1, 0);
    }

    // Fills the table of callbacks through which the parser reaches this object. The lambdas
    // capture nothing, as they must to become plain function pointers, and get their state back by
    // casting the context pointer. The object therefore has to stay at the same address and
    // outlive the parsers made from it. The callbacks read the containers at call time, so a test
    // may change them after the parser exists.
    FindParserDatabase Seam(ConfigObject_t* config) {
        FindParserDatabase d{};
        d.context = this;
        d.config = config;
        // Activation is a running count rather than a flag, so nested activate and deactivate
        // pairs balance out.
        d.activate = [](void* c) { ++static_cast<FakeDatabase*>(c)->activations; };
        d.deactivate = [](void* c) { --static_cast<FakeDatabase*>(c)->activations; };
        d.lookupField = [](void* c, const char* name, FindParserField* out) {
            auto& f = static_cast<FakeDatabase*>(c)->fields;
            std::string key(name);
            // The inner cast to unsigned char keeps bytes above 127 from reaching CharToUpper as
            // negative numbers where char is signed.
            for (char& ch : key)
                ch = static_cast<char>(CharToUpper(static_cast<unsigned char>(ch)));
            auto it = f.find(key);
            if (it == f.end())
                return 0;
            *out = it->second;
            return 1;
        };
        d.isStopword = [](void* c, const char* word) {
            return static_cast<FakeDatabase*>(c)->stopwords.count(word) ? 1 : 0;
        };
        // On an unknown term the output buffer is left untouched, so only a return of 1 makes its
        // content meaningful. On a hit the buffer gets the preferred form, or the term itself:
        // "heart attack" gives "Myocardial Infarction", "heart" gives "heart".
        d.thesaurusLookup = [](void* c, const char* term, char* preferred, u32 size) {
            auto* db = static_cast<FakeDatabase*>(c);
            if (!db->thesaurus.count(term))
                return 0;
            auto it = db->preferred.find(term);
            std::snprintf(preferred, size, "%s",
                          it != db->preferred.end() ? it->second.c_str() : term);
            return 1;
        };
        // Membership is tested before the subscript because operator[] on a map would insert an
        // empty list for an unknown term.
        d.thesaurusCountTrees = [](void* c, const char* term) {
            auto& t = static_cast<FakeDatabase*>(c)->trees;
            return t.count(term) ? static_cast<u32>(t[term].size()) : 0u;
        };
        // The index counts from 0, and one at or past the end of the list returns 0 without
        // writing to the buffer.
        d.thesaurusGetTree = [](void* c, const char* term, u32 i, char* tree, u32 size) {
            auto& t = static_cast<FakeDatabase*>(c)->trees;
            if (!t.count(term) || i >= t[term].size())
                return 0;
            std::snprintf(tree, size, "%s", t[term][i].c_str());
            return 1;
        };
        // Finds a subheading usable at the given place. The place filter is what separates the two
        // FP_SUBHEAD_ALL rows: after a term it yields "*AA", after a qualifier "*AQ". It also
        // hides "DT" after a qualifier, which is why "heart/DI/DT" fails.
        d.lookupSubheading = [](void* c, const char* word, u32 kind, u32 place, char* name,
                                u32 nameSize, char* shortForm, u32 shortSize) {
            for (const Subheading& e : static_cast<FakeDatabase*>(c)->subheadings) {
                if ((e.flags & place) == 0)
                    continue;
                // By name, then by the short form as the statement text
                // shows it ("drug-therapy").
                std::string normal(word);
                // Only the copy is changed; the comparison with the engine name uses the word as
                // passed.
                for (char& ch : normal)
                    ch = ch == '-' ? ' ' : ch;
                // FP_SUBHEAD_NAMED compares text, ignoring case. For another kind the word plays
                // no part: the first row in the right place whose flags carry that kind is taken.
                bool hit = kind == FP_SUBHEAD_NAMED
                               ? ut_stricmp(word, e.name.c_str()) == 0 ||
                                     ut_stricmp(normal.c_str(), e.shortForm.c_str()) == 0
                               : (e.flags & kind) != 0;
                if (hit) {
                    std::snprintf(name, nameSize, "%s", e.name.c_str());
                    std::snprintf(shortForm, shortSize, "%s", e.shortForm.c_str());
                    return 1;
                }
            }
            return 0;
        };
        // Returns a pointer into the map's own string, valid until that entry is changed or
        // removed. The status is written only on a miss, and tells apart a database with no
        // structure indexes, a dotted name such as "ALT.SEC" (error 31 in the tests) and a plain
        // unknown name such as "ZZ" (error 9).
        d.lookupStructureIndex = [](void* c, const char* name, int* status) -> const char* {
            auto& si = static_cast<FakeDatabase*>(c)->structureIndexes;
            auto it = si.find(name);
            if (it != si.end())
                return it->second.c_str();
            *status = si.empty()                          ? FP_STRUCTURE_NONE
                      : std::strchr(name, '.') != nullptr ? FP_STRUCTURE_NOT_NESTABLE
                                                          : FP_STRUCTURE_UNKNOWN;
            return nullptr;
        };
        return d;
    }
};

// Shared fixture. A test fills db_ and the settings, makes one or more parsers with Parser() or
// ThesaurusParser(), then compares the text returned by Run() or Statement(). Parsers made this
// way belong to parsers_ and are freed in TearDown, so a test that frees one itself must also take
// it off that list.
class FindParserTest : public kvtest::ProcessTest {
  protected:
    // The base class goes first, before the history and the configuration are set up. The rewriter
    // is cleared because it is set without naming a parser, so one installed by an earlier test
    // could otherwise still be in force.
    void SetUp() override {
        ProcessTest::SetUp();
        SrchHistInitialize();
        FindParserSetOldServerRewriter(nullptr);
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
    }
    // Parsers go before the configuration they were created with, and the base class goes last.
    // The Destroy calls do not release the object's own block, hence the mmFree after each.
    void TearDown() override {
        for (UIParserObject_t* p : parsers_) {
            FindParserDestroy(p);
            mmFree(p);
        }
        ConfigDestroy(config_);
        mmFree(config_);
        // ConvertForOldServersUsesTheRewriter leaves its rewriter installed; this removes it even
        // when that test fails partway.
        FindParserSetOldServerRewriter(nullptr);
        ProcessTest::TearDown();
    }

    // Stores a string setting, with its terminating zero counted in the size. The item is written
    // between an activate and a deactivate, and this pair may sit inside another one, as in
    // DefaultOperatorTextIsStoredOnce. Settings that decide which operators a parser has are
    // stored before Parser() is called.
    void Set(const char* tag, const char* value) {
        ConfigActivate(config_);
        ConfigStoreItem(config_, tag, value, static_cast<u32>(std::strlen(value) + 1));
        ConfigDeActivate(config_);
    }

    // Creates and activates a parser, by default one that gives no sub-searches and splits at ";".
    // A configuration or database passed in must outlive the parser; anything local to a test
    // therefore calls for destroying that parser inside the test.
    UIParserObject_t* Parser(int subSearches = 0, int split = 1, ConfigObject_t* config = nullptr,
                             FakeDatabase* db = nullptr) {
        FindParserDatabase seam = (db ? db : &db_)->Seam(config ? config : config_);
        UIParserObject_t* p = UIFindParserCreate(&seam, subSearches, split);
        FindParserActivate(p);
        parsers_.push_back(p);
        return p;
    }

    // The engine forms (or "error N at O+L") of every element.
    static std::string Run(UIParserObject_t* p, const std::string& text,
                           UIParserError_t* err = nullptr) {
        // Turns a parse into a single string so that a test can compare results and errors alike.
        // The code, offset and length of an error are written as "error 13 at 2+3", meaning three
        // characters starting at offset 2.
        UIParserError_t e{};
        if (!FindParserParse(p, text.c_str(), &e)) {
            if (err)
                *err = e;
            return "error " + std::to_string(e.code) + " at " + std::to_string(e.offset) + "+" +
                   std::to_string(e.length);
        }
        std::string out;
        for (u32 i = 0; i < FindParserCountSearchElements(p); ++i) {
            // A fresh result for each element, since its two handles are freed at the end of the
            // round.
            UIParserResult_t r{};
            FindParserSkiptoElement(p, i, &r);
            if (i)
                out += " | ";
            // Marks a sub-search, to tell it from the full statement that follows it.
            if (r.partial)
                out += "partial ";
            out += static_cast<const char*>(mmLock(r.engineForm));
            // The handles are the caller's to free, the statement's included although only the
            // engine form is used here.
            mmFree(r.engineForm);
            mmFree(r.statement);
        }
        return out;
    }

    // Returns the re-rendered text of one element. With sub-searches on, element 0 may be a
    // partial one, so the index matters there. A failed parse gives just "error"; use Run() to see
    // the code and position.
    static std::string Statement(UIParserObject_t* p, const std::string& text, u32 i = 0) {
        UIParserError_t e{};
        if (!FindParserParse(p, text.c_str(), &e))
            return "error";
        UIParserResult_t r{};
        FindParserSkiptoElement(p, i, &r);
        // Copied into a std::string before the block behind the pointer is freed.
        std::string s = static_cast<const char*>(mmLock(r.statement));
        mmFree(r.statement);
        mmFree(r.engineForm);
        return s;
    }

    // Appends an entry by skipping to one past the last. Entries count from 1, so the first
    // statement added is "#1". The text goes in unparsed, which lets tests plant references that
    // could not be typed in that order, and the engine form is left for the parser to work out.
    void AddHistory(const std::string& statement) {
        SearchEntry_t* e = SrchHistSkipto(SrchHistGetCount() + 1);
        e->statement = mmAlloc(static_cast<u32>(statement.size() + 1), MM_SINGLE, 5, 0);
        std::memcpy(mmLock(e->statement), statement.c_str(), statement.size() + 1);
    }

    // A database with a thesaurus, its trees and subheadings, and "D08"
    // qualifier levels.
    UIParserObject_t* ThesaurusParser(const char* d08, int subSearches = 0) {
        // Both settings have to be in place before Parser() runs on the last line. The d08 value
        // sets the number of qualifier levels: with "1" a bare term gets one automatic SUBHEAD,
        // with "2" it gets two.
        Set(CFG_BANG01_THESAURUS, "1");
        Set(CFG_D08_SUBHEADING_GROUPS, d08);
        // "Wounds, Gunshot" is there for its comma, which must be read as part of the term and not
        // as a list separator, and be escaped in the engine form.
        db_.thesaurus = {"heart", "heart attack", "Wounds, Gunshot"};
        db_.preferred["heart attack"] = "Myocardial Infarction";
        db_.trees["heart"] = {"A07.541", "C14.280"};
        const u32 term = FP_SUBHEAD_AFTER_TERM;
        const u32 qualifier = FP_SUBHEAD_AFTER_QUALIFIER;
        // "All" needs one row per place because the engine names differ, while "none" serves both
        // places with a single row. "DT" is limited to the place after a term so that a wrong
        // place can be tested.
        db_.subheadings = {
            {"*AA", "all subheadings", FP_SUBHEAD_ALL | term},
            {"*AQ", "all qualifiers", FP_SUBHEAD_ALL | qualifier},
            {"*NS", "no subheadings", FP_SUBHEAD_NONE | term | qualifier},
            {"DI", "Diagnosis", term | qualifier},
            {"DT", "Drug Therapy", term},
            {"SU", "Surgery", term | qualifier},
        };
        return Parser(subSearches);
    }

    // The parsers hold its address through the seam's context, so tests change it in place.
    FakeDatabase db_;
    ConfigObject_t* config_ = nullptr;
    // Freed in TearDown; the list owns what Parser() returns.
    std::vector<UIParserObject_t*> parsers_;
};

// The table pins down precedence as well as spelling. AND, OR and NOT group from the left on one
// level, so "a NOT b OR c" is an OR over a NOT, while NEAR binds tighter, so "a OR b NEAR c" keeps
// the NEAR inside. Distances stop at 255, so NEAR300 becomes 255. In ranges "^" marks an excluded
// bound: "PY > 1990" gives "1990^:" and "PY >= 1990" gives "1990:".
TEST_F(FindParserTest, StatementsBecomeEngineForms) {
    UIParserObject_t* p = Parser();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"heart AND (lung OR liver)", "AND(\"heart\",OR(\"lung\",\"liver\"))"},
        {"a AND b AND c", "AND(AND(\"a\",\"b\"),\"c\")"},
        {"a NEAR3 b", "WNEAR(3,\"a\",\"b\")"},
        {"a near300 b", "WNEAR(255,\"a\",\"b\")"},
        {"a NEAR b", "SNEAR(\"a\",\"b\")"},
        {"a WITH b", "FNEAR(\"a\",\"b\")"},
        {"a ADJ b", "WSEQ(1,\"a\",\"b\")"},
        {"a ADJ3 b", "PHRASE(\"a ADJ3 b\")"},
        {"a NOT b OR c", "OR(NOT(\"a\",\"b\"),\"c\")"},
        {"a OR b NEAR c", "OR(\"a\",SNEAR(\"b\",\"c\"))"},
        {"lung cancer", "PHRASE(\"lung cancer\")"},
        {"\"lung cancer\" AND x", "AND(PHRASE(\"lung cancer\"),\"x\")"},
        {"\"heart*\"", "\"heart\\*\""},
        {"heart*", "\"heart*\""},
        {"PY > 1990", "IN(\"1990^:\",\"PY\")"},
        {"PY >= 1990", "IN(\"1990:\",\"PY\")"},
        {"PY < 1990", "IN(\":^1990\",\"PY\")"},
        {"PY <= 1990", "IN(\":1990\",\"PY\")"},
        {"PY = 1990-1995", "IN(\"1990:1995\",\"PY\")"},
        {"LA = english", "IN(\"english\",\"LA\")"},
        {"x IN TI", "IN(\"x\",\"TI\")"},
        {"x IN TI,AB", "IN(\"x\",\"TI\",\"AB\")"},
        {"x IN KW", "IN(\"x\",\"TI\",\"AB\")"},
        {"the IN AB", "IN(\"the\",\"AB\")"},
        {"(a)", "\"a\""},
        {"((a))", "\"a\""},
        {"x (a OR b)", "OR(PHRASE(\"x ( a\"),PHRASE(\"b )\"))"},
        {"the", "\"the\""},
        {"Johnson & Johnson", "PHRASE(\"Johnson and Johnson\")"},
        {"heart [searched cardiac] AND x", "AND(\"heart\",\"x\")"},
        {"a\\\"b", "\"a\\\"b\""},
        {"EXACT {a,b}", "\"a,b\""},
        {"THESAURUSTERM heart", "PHRASE(\"THESAURUSTERM heart\")"},
        {"heart/ALL", "PHRASE(\"heart / ALL\")"},
        {"{AND(\"a\")}", "error 13 at 9+1"},  // braces are debug-only operators
    };
    // One parser serves the whole table, so a case must not depend on what an earlier one left
    // behind.
    for (const auto& [statement, form] : cases)
        EXPECT_EQ(Run(p, statement), form) << statement;
}

TEST_F(FindParserTest, SemicolonsSplitStatementsOutsideQuotes) {
    EXPECT_EQ(Run(Parser(), "a;b"), "\"a\" | \"b\"");
    EXPECT_EQ(Run(Parser(), "\"a;b\""), "\"a;b\"");
    // With splitting off, ";" is an ordinary character of the word.
    EXPECT_EQ(Run(Parser(0, 0), "a;b"), "\"a;b\"");
    // A closing ";" adds no empty statement; one between two ";" is empty.
    EXPECT_EQ(Run(Parser(), "a; "), "\"a\"");
    // The empty statement starts right after the first ";", at offset 2, and has no length.
    EXPECT_EQ(Run(Parser(), "a;;b"), "error 1 at 2+0");
}

// The error points at the part the user has to change: "TI > 3" marks the field at 0+2 because TI
// cannot be compared, while "PY > 19x0" marks the value at 5+4 because PY can.
TEST_F(FindParserTest, ErrorsCarryCodeAndPositionInTheWholeText) {
    UIParserObject_t* p = Parser();
    // Exactly one entry, so that "#2" is a well-formed reference to nothing (error 6) while "#0"
    // is malformed (error 5). A number of 20 digits is still looked up and not found; one of 41
    // digits is rejected as malformed.
    AddHistory("heart");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "error 1 at 0+0"},
        {"   ", "error 1 at 0+0"},
        {"\"lung", "error 2 at 0+1"},
        {"a [note", "error 2 at 2+1"},
        {"#", "error 4 at 0+1"},
        {"# x", "error 5 at 0+3"},
        {"#0", "error 5 at 0+2"},
        {"#2", "error 6 at 0+2"},
        {"#99999999999999999999", "error 6 at 0+21"},
        {"#12345678901234567890123456789012345678901", "error 5 at 0+42"},
        {"x IN", "error 8 at 2+2"},
        {"x IN (a OR b)", "error 8 at 2+2"},
        {"PY >", "error 10 at 3+1"},
        {"PY > (a OR b)", "error 10 at 3+1"},
        {"EXACT {}", "error 1 at 0+8"},
        {"x IN ZZ", "error 9 at 5+2"},
        {"x IN LA", "error 9 at 5+2"},
        {"= 3", "error 10 at 0+1"},
        {"a AND", "error 13 at 2+3"},
        {"a AND OR b", "error 13 at 6+2"},
        {"a AND b)", "error 15 at 7+1"},
        {"(a AND b", "error 15 at 0+1"},
        {"a, b AND c", "error 13 at 5+3"},
        {"a,b", "error 16 at 1+1"},
        {"TI > 3", "error 18 at 0+2"},
        {"PY > 19x0", "error 19 at 5+4"},
        {"LA > x", "error 18 at 0+2"},
        {"the AND cat", "error 24 at 0+3"},
        {"the of", "error 24 at 0+6"},
        {"$ab", "error 25 at 0+3"},
        {"?ab", "error 25 at 0+3"},
        {"*ab", "error 25 at 0+3"},
        {"EXACT x", "error 13 at 0+5"},
        {"x;y AND", "error 13 at 4+3"},
        // Positions count in the text as typed, whatever was cut out before.
        {"(a AND)", "error 13 at 3+3"},
        {"x;(a AND)", "error 13 at 5+3"},
        {"heart [x] AND", "error 13 at 10+3"},
        {"a: b & c AND", "error 13 at 9+3"},
    };
    for (const auto& [statement, result] : cases)
        EXPECT_EQ(Run(p, statement), result) << statement;
}

TEST_F(FindParserTest, TokensAreBoundedByTheMemoryBudget) {
    UIParserObject_t* p = Parser();
    // The same division as the expected token limit, rounded down. A change to either number has
    // to be matched here, or the test checks the wrong boundary.
    const u32 limit = mmNBytes(770) / 324;
    std::string text;
    for (u32 i = 0; i < limit; ++i)
        text += "a ";
    UIParserError_t e{};
    // Exactly the limit is still accepted.
    EXPECT_EQ(FindParserParse(p, text.c_str(), &e), 1);
    // One token too many. Each "a " takes two characters, so the extra token starts at 2 * limit,
    // and its two letters give the length 2.
    text += "bc";
    EXPECT_EQ(Run(p, text), "error 27 at " + std::to_string(2 * limit) + "+2");
}

// A statement nested deeper than an engine form may be is refused where it
// goes too deep, not overflowing the stack while it is written or freed.
TEST_F(FindParserTest, NestingIsBoundedByWhatTheEngineReads) {
    UIParserObject_t* p = Parser();
    // Builds "w AND w AND w ..." with one AND fewer than words. AND groups from the left, so n
    // words make a tree n levels deep.
    auto chain = [](u32 words) {
        std::string text = "w";
        for (u32 i = 1; i < words; ++i)
            text += " AND w";
        return text;
    };
    // Exactly the permitted depth. The error argument may be null when the caller does not need
    // the position.
    EXPECT_EQ(FindParserParse(p, chain(PN_MAX_DEPTH).c_str(), nullptr), 1);
    // The operator that would make the tree one level too deep (the
    // PN_MAX_DEPTH-th "AND", six characters each).
    EXPECT_EQ(Run(p, chain(PN_MAX_DEPTH + 1)),
              "error 27 at " + std::to_string(6 * PN_MAX_DEPTH - 4) + "+3");
    // A far longer chain fails at the same operator, so parsing stops at the first one that goes
    // too deep.
    EXPECT_EQ(Run(p, chain(2000)), "error 27 at " + std::to_string(6 * PN_MAX_DEPTH - 4) + "+3");
    // Parentheses count towards the depth even though they add nothing to the engine form.
    const std::string groups =
        std::string(PN_MAX_DEPTH + 1, '(') + "a OR b" + std::string(PN_MAX_DEPTH + 1, ')');
    // "x AND " takes 6 characters and the parentheses follow, so the one at 6 + PN_MAX_DEPTH is
    // the last of the PN_MAX_DEPTH + 1 opened.
    EXPECT_EQ(Run(p, "x AND " + groups), "error 27 at " + std::to_string(6 + PN_MAX_DEPTH) + "+1");
}

TEST_F(FindParserTest, LeadingOperatorContinuesTheLastSearch) {
    UIParserObject_t* p = Parser();
    // With an empty history there is nothing to continue, and the operator itself is marked.
    EXPECT_EQ(Run(p, "AND x"), "error 3 at 0+3");
    AddHistory("heart");
    AddHistory("lung");
    AddHistory("#1 OR #2");
    // The last entry is #3, whose own references are resolved in turn: "#1 OR #2" becomes
    // OR("heart","lung") before the AND is put on top.
    EXPECT_EQ(Run(p, "AND x"), "AND(OR(\"heart\",\"lung\"),\"x\")");
    EXPECT_EQ(Run(p, "#1 NOT # 2"), "NOT(\"heart\",\"lung\")");
    // The reference that was implied is written out, so the shown statement no longer depends on
    // which search came last.
    EXPECT_EQ(Statement(p, "AND x"), "#3 and x");
    // The referenced engine form is cached in the entry.
    ASSERT_NE(SrchHistSkipto(3)->engineForm, nullptr);
    EXPECT_STREQ(static_cast<const char*>(mmLock(SrchHistSkipto(3)->engineForm)),
                 "OR(\"heart\",\"lung\")");
}

// Entries 2 and 3 refer to each other and entry 4 to itself. The position given is that of the
// reference in the typed statement, not a place inside the history text.
TEST_F(FindParserTest, CyclicOrForwardReferencesInTheHistoryAreError7) {
    UIParserObject_t* p = Parser();
    AddHistory("heart");
    AddHistory("#3");  // as a damaged file may hold them
    AddHistory("#2");
    AddHistory("#4 AND x");
    EXPECT_EQ(Run(p, "#3"), "error 7 at 0+2");
    EXPECT_EQ(Run(p, "#2"), "error 7 at 0+2");
    EXPECT_EQ(Run(p, "#4"), "error 7 at 0+2");
    // A long but proper chain stops at the depth cap instead of the stack.
    SrchHistResetForTests();
    SrchHistInitialize();
    AddHistory("heart");
    // Entry i + 1 refers to entry i, so "#5" is followed through 4, 3 and 2 down to "heart". The
    // history ends up with FP_MAX_REFERENCE_DEPTH + 8 entries, and starting from the last one goes
    // past the cap.
    for (u32 i = 1; i < FP_MAX_REFERENCE_DEPTH + 8; ++i)
        AddHistory("#" + std::to_string(i));
    EXPECT_EQ(Run(p, "#5"), "\"heart\"");
    // Only the code is compared, since the length in the message varies with the number of digits
    // in the entry number.
    EXPECT_EQ(Run(p, "#" + std::to_string(SrchHistGetCount())).substr(0, 7), "error 7");
}

// Operators come out in lower case with single spaces, and operands keep their spelling.
// Parentheses are written where operators nest, so "a AND b OR c" shows its grouping, and a pair
// around the whole statement is dropped.
TEST_F(FindParserTest, StatementTextIsReRendered) {
    UIParserObject_t* p = Parser();
    EXPECT_EQ(Statement(p, "a AND b OR c"), "(a and b) or c");
    EXPECT_EQ(Statement(p, "(heart  AND  lung)"), "heart and lung");
    EXPECT_EQ(Statement(p, "x Near5 (y OR z) "), "x near5 (y or z)");
    EXPECT_EQ(Statement(p, "\"lung cancer\" and PY>1990"), "\"lung cancer\" and PY > 1990");
}

// Operands come out left to right, then the statement itself. A phrase is broken into its words,
// whereas a field comparison stays whole. A statement of one word has no partial, as it would only
// repeat the statement.
TEST_F(FindParserTest, SubSearchesComeBeforeTheirStatement) {
    UIParserObject_t* p = Parser(1);
    EXPECT_EQ(Run(p, "a AND b"), "partial \"a\" | partial \"b\" | AND(\"a\",\"b\")");
    EXPECT_EQ(Run(p, "x AND PY > 1990"),
              "partial \"x\" | partial IN(\"1990^:\",\"PY\") | AND(\"x\",IN(\"1990^:\",\"PY\"))");
    EXPECT_EQ(Run(p, "lung cancer"),
              "partial \"lung\" | partial \"cancer\" | PHRASE(\"lung cancer\")");
    EXPECT_EQ(Run(p, "heart"), "\"heart\"");
    // A word is searched alone as typed, not as the range it became.
    EXPECT_EQ(Run(p, "1990-1995 IN PY AND x"),
              "partial \"1990-1995\" | partial \"x\" | AND(IN(\"1990:1995\",\"PY\"),\"x\")");
}

TEST_F(FindParserTest, RowsSwitchedOffByTheDatabaseSettings) {
    // "!01" with D08 = 0: thesaurus operators, but no qualifiers.
    Set(CFG_BANG01_THESAURUS, "1");
    Set(CFG_D08_SUBHEADING_GROUPS, "0");
    // Known to the thesaurus, so that error 21 for "lung" comes from the term and not from a
    // missing operator.
    db_.thesaurus.insert("heart");
    UIParserObject_t* thes = Parser();
    // No SUBHEAD part is added, in contrast to the same statement with D08 = 1.
    EXPECT_EQ(Run(thes, "THESAURUSTERM heart"), "THESAURUS(\"TERMSET(heart)\")");
    EXPECT_EQ(Run(thes, "EXPLODE heart"), "THESAURUS(\"TERMSET(*heart)\")");
    EXPECT_EQ(Run(thes, "THESAURUSTERM lung"), "error 21 at 14+4");
    EXPECT_EQ(Run(thes, "THESAURUSTERM"), "error 20 at 0+13");
    // With its row off, "/" is plain text and the words around it join into a phrase.
    EXPECT_EQ(Run(thes, "heart/ALL"), "PHRASE(\"heart / ALL\")");

    // A second parser over a database without a thesaurus does not take the
    // first one's operators away.
    ConfigObject_t* plain = static_cast<ConfigObject_t*>(ConfigCreate());
    // Local to the test, as is the configuration, so the parser using them is destroyed below and
    // not left for TearDown.
    FakeDatabase other;
    UIParserObject_t* noThes = Parser(0, 1, plain, &other);
    EXPECT_EQ(Run(noThes, "THESAURUSTERM heart"), "PHRASE(\"THESAURUSTERM heart\")");
    // Repeated after the second parser exists: this is the check that the operator tables are
    // separate.
    EXPECT_EQ(Run(thes, "THESAURUSTERM heart"), "THESAURUS(\"TERMSET(heart)\")");
    FindParserDestroy(noThes);
    mmFree(noThes);
    // Valid because noThes was the last parser pushed. If it stayed in the list, TearDown would
    // free it a second time.
    parsers_.pop_back();
    ConfigDestroy(plain);
    mmFree(plain);

    // Rows are addressed by position. The order is the same as that of the words in an ILSOPERATOR
    // text, counted from 0: "/" is word 12 and THESAURUSTERM word 8.
    const FindOperatorRow* rows = FindParserOperatorTable(thes);
    EXPECT_EQ(rows[12].enabled, 0u);  // "/"
    EXPECT_EQ(rows[8].enabled, 1u);   // THESAURUSTERM
    EXPECT_EQ(rows[22].enabled, 0u);  // "{" without debugging
    EXPECT_EQ(rows[23].enabled, 1u);  // "}"
}

// A statement with two expected results. The shown text must itself parse to the same form, so a
// new row needs a shown text that can be read back.
struct ParseCase {
    const char* statement;
    const char* form;
    const char* shown;  // the statement text
};

// A term without a qualifier gets SUBHEAD(*AA) by itself. In TERMSET, "*" marks an exploded term
// and "#" a tree number chosen with TREE:, so "EXPLODE heart TREE: 2" sends #C14.280 in place of
// the name.
TEST_F(FindParserTest, ThesaurusTermsTreesAndSubheadings) {
    UIParserObject_t* p = ThesaurusParser("1");
    const std::vector<ParseCase> cases = {
        {"THESAURUSTERM heart", "THESAURUS(\"TERMSET(heart),SUBHEAD(*AA)\")",
         "thesaurusterm heart"},
        {"EXP heart", "THESAURUS(\"TERMSET(*heart),SUBHEAD(*AA)\")", "explode heart"},
        {"THESAURUSTERM heart attack", "THESAURUS(\"TERMSET(Myocardial Infarction),SUBHEAD(*AA)\")",
         "thesaurusterm heart attack [searched Myocardial Infarction]"},
        {"THESAURUSTERM Wounds, Gunshot", "THESAURUS(\"TERMSET(Wounds\\, Gunshot),SUBHEAD(*AA)\")",
         "thesaurusterm Wounds, Gunshot"},
        {"THESAURUSTERM heart AND lung", "AND(THESAURUS(\"TERMSET(heart),SUBHEAD(*AA)\"),\"lung\")",
         "thesaurusterm heart and lung"},
        {"THESAURUSTERM heart/DI", "THESAURUS(\"TERMSET(heart),SUBHEAD(DI)\")",
         "thesaurusterm heart/diagnosis"},
        {"heart/DI,drug therapy", "THESAURUS(\"TERMSET(heart),SUBHEAD(DI,DT)\")",
         "heart/diagnosis,drug-therapy"},
        {"heart/ALL", "THESAURUS(\"TERMSET(heart),SUBHEAD(*AA)\")", "heart/all subheadings"},
        {"heart/NONE", "THESAURUS(\"TERMSET(heart),SUBHEAD(*NS)\")", "heart/no-subheadings"},
        {"heart/DI/SU", "THESAURUS(\"TERMSET(heart),SUBHEAD(DI),SUBHEAD(SU)\")",
         "heart/diagnosis/surgery"},
        {"Wounds, Gunshot/SU", "THESAURUS(\"TERMSET(Wounds\\, Gunshot),SUBHEAD(SU)\")",
         "Wounds, Gunshot/surgery"},
        {"EXPLODE heart TREE: 2", "THESAURUS(\"TERMSET(#C14.280),SUBHEAD(*AA)\")",
         "explode heart tree: 2"},
        {"EXPLODE heart TREE:1/DI", "THESAURUS(\"TERMSET(#A07.541),SUBHEAD(DI)\")",
         "explode heart tree: 1/diagnosis"},
    };
    for (const ParseCase& c : cases) {
        // Three checks per row: the form, the shown text, and the form of the shown text. The last
        // one covers the "[searched ...]" note, which must be skipped on reading, and
        // "drug-therapy", whose hyphen must find "Drug Therapy".
        EXPECT_EQ(Run(p, c.statement), c.form) << c.statement;
        EXPECT_EQ(Statement(p, c.statement), c.shown) << c.statement;
        // The statement text is what the history keeps: it reads back the same.
        EXPECT_EQ(Run(p, c.shown), c.form) << c.shown;
    }
}

// The code depends on how the term was given: "lung" is unknown in both cases, but gives error 21
// after THESAURUSTERM and 23 before "/". "heart" has two trees, so 0 and 3 fall just outside the
// valid numbers, and a missing number marks TREE: itself.
TEST_F(FindParserTest, ThesaurusErrors) {
    UIParserObject_t* p = ThesaurusParser("1");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"THESAURUSTERM", "error 20 at 0+13"},
        {"EXPLODE AND x", "error 20 at 0+7"},
        {"THESAURUSTERM lung", "error 21 at 14+4"},
        {"lung/DI", "error 23 at 0+4"},
        {"heart/XX", "error 22 at 6+2"},
        {"heart/DI/DT", "error 22 at 9+2"},  // DT applies only after a term
        {"heart/IN", "error 22 at 6+2"},     // IN after "/" is a subheading
        {"(a OR b)/DI", "error 22 at 8+1"},
        {"heart TREE: 2", "error 14 at 6+5"},
        {"THESAURUSTERM heart TREE: 1", "error 26 at 20+5"},
        {"EXPLODE heart TREE:", "error 26 at 14+5"},
        {"EXPLODE heart TREE: 0", "error 26 at 20+1"},
        {"EXPLODE heart TREE: 3", "error 26 at 20+1"},
        {"EXPLODE heart TREE: x", "error 26 at 20+1"},
        {"EXPLODE heart TREE: 99999999999", "error 26 at 20+11"},
    };
    for (const auto& [statement, result] : cases)
        EXPECT_EQ(Run(p, statement), result) << statement;
}

// A missing level is filled with "all" for its place: "heart/DI" gains SUBHEAD(*AQ). The exception
// is a term with both an operator and a typed qualifier, as in "THESAURUSTERM heart/DI", which
// keeps only what was typed.
TEST_F(FindParserTest, TwoQualifierLevelsAreFilledWithAll) {
    UIParserObject_t* p = ThesaurusParser("2");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"THESAURUSTERM heart", "THESAURUS(\"TERMSET(heart),SUBHEAD(*AA),SUBHEAD(*AQ)\")"},
        {"EXPLODE heart TREE: 2", "THESAURUS(\"TERMSET(#C14.280),SUBHEAD(*AA),SUBHEAD(*AQ)\")"},
        {"heart/DI", "THESAURUS(\"TERMSET(heart),SUBHEAD(DI),SUBHEAD(*AQ)\")"},
        {"heart/DI/SU", "THESAURUS(\"TERMSET(heart),SUBHEAD(DI),SUBHEAD(SU)\")"},
        {"heart/ALL/ALL", "THESAURUS(\"TERMSET(heart),SUBHEAD(*AA),SUBHEAD(*AQ)\")"},
        {"heart/NONE/DI", "THESAURUS(\"TERMSET(heart),SUBHEAD(*NS),SUBHEAD(DI)\")"},
        {"THESAURUSTERM heart/DI", "THESAURUS(\"TERMSET(heart),SUBHEAD(DI)\")"},
    };
    for (const auto& [statement, form] : cases)
        EXPECT_EQ(Run(p, statement), form) << statement;
    // Without a subheading list the automatic qualifiers are not found.
    db_.subheadings.clear();
    // No qualifier was typed that could be marked, so the position covers the whole operand: 13 +
    // 1 + 5 = 19 characters.
    EXPECT_EQ(Run(p, "THESAURUSTERM heart"), "error 22 at 0+19");
}

// A thesaurus operand is a sub-search as a whole, qualifiers included; the words of "heart attack"
// are not searched singly as those of a phrase are.
TEST_F(FindParserTest, ThesaurusSubSearchesReadBack) {
    UIParserObject_t* p = ThesaurusParser("1", 1);
    EXPECT_EQ(Run(p, "THESAURUSTERM heart attack AND heart/DI"),
              "partial THESAURUS(\"TERMSET(Myocardial Infarction),SUBHEAD(*AA)\") | "
              "partial THESAURUS(\"TERMSET(heart),SUBHEAD(DI)\") | "
              "AND(THESAURUS(\"TERMSET(Myocardial Infarction),SUBHEAD(*AA)\"),"
              "THESAURUS(\"TERMSET(heart),SUBHEAD(DI)\"))");
}

TEST_F(FindParserTest, StructureIndexesStandForFields) {
    // The stored text goes into IN as one argument, even when it contains a comma as ALT's does;
    // compare "x IN TI,AB", which gives two.
    db_.structureIndexes["SEC"] = "@@SE:AB";
    db_.structureIndexes["ALT"] = "@@TI:AB,@@AU:AB";
    UIParserObject_t* p = Parser();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x IN SEC", "IN(\"x\",\"@@SE:AB\")"},
        {"x IN TI,ALT", "IN(\"x\",\"TI\",\"@@TI:AB,@@AU:AB\")"},
        {"x IN ALT.SEC", "error 31 at 5+7"},
        {"x IN ZZ", "error 9 at 5+2"},
        {"SEC = x", "error 18 at 0+3"},
        {"TI = x", "error 18 at 0+2"},  // the field table answers first
    };
    for (const auto& [statement, result] : cases)
        EXPECT_EQ(Run(p, statement), result) << statement;
}

// Quoting turns an operator word into an operand, so "x 'AND' y" is a phrase. An apostrophe within
// a word, as in "O'Brien", remains part of it and leaves the AND that follows an operator.
TEST_F(FindParserTest, SingleQuotesQuote) {
    UIParserObject_t* p = Parser();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'lung cancer' AND x", "AND(PHRASE(\"lung cancer\"),\"x\")"},
        {"x 'AND' y", "PHRASE(\"x AND y\")"},
        {"LA='AND'", "IN(\"AND\",\"LA\")"},
        {"x 'OR y", "PHRASE(\"x OR y\")"},
        {"x'NEAR2 y", "PHRASE(\"x NEAR 2 y\")"},
        {"O'Brien AND x", "AND(\"O'Brien\",\"x\")"},
        {"'a AND b", "AND(\"'a\",\"b\")"},
        {"AU \\'AND'", "PHRASE(\"AU \\'AND'\")"},           // an escaped "'" quotes nothing
        {"'x 'y AND 'z", "AND(PHRASE(\"'x 'y\"),\"'z\")"},  // quotes that never close
        {"x'OR(y \"c", "error 2 at 7+1"},  // offsets count what was typed, not the quotes put in
    };
    for (const auto& [statement, form] : cases)
        EXPECT_EQ(Run(p, statement), form) << statement;
}

// A "(" after a word opens a group only when an operator stands before it
// or inside it and an infix operator follows its ")"; otherwise both
// parentheses are text, and the groups inside them are read on their own.
TEST_F(FindParserTest, ParenthesesAfterAWordAreGroupsOnlyBeforeAnOperator) {
    // In "x (y) AND z" an AND follows the ")" but no operator stands before or inside, so both
    // parentheses are text. In "x (a OR (b c)) NOT d" both conditions hold, so a real group
    // follows a word with no operator between, which is error 13 at the "(". In the row with error
    // 9+5 the marked part is "x (c)", which follows a group in the same way.
    UIParserObject_t* p = Parser();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x (y (a OR b))", "OR(PHRASE(\"x ( y ( a\"),PHRASE(\"b ) )\"))"},
        {"x (y) AND z", "AND(PHRASE(\"x ( y )\"),\"z\")"},
        {"x (y (z)) AND w", "AND(PHRASE(\"x ( y ( z ) )\"),\"w\")"},
        {"x (a) (b OR c)", "OR(PHRASE(\"x ( a ) ( b\"),PHRASE(\"c )\"))"},
        {"(a OR b) x (c) AND d", "error 13 at 9+5"},
        {"x (a OR (b c)) NOT d", "error 13 at 2+1"},
        {"x (y (z) w", "error 13 at 2+1"},
    };
    for (const auto& [statement, form] : cases)
        EXPECT_EQ(Run(p, statement), form) << statement;
}

TEST_F(FindParserTest, DefaultOperatorTextIsStoredOnce) {
    // Creating a parser is what writes the default text into a configuration that has none.
    Parser();
    // Held active around the direct reads below; Set() nests its own pair inside.
    ConfigActivate(config_);
    EXPECT_STREQ(ConfigGetStringValue(config_, "ILSOPERATOR", ""), FP_DEFAULT_OPERATOR_TEXT);
    Set("ILSOPERATOR", "AND OR");
    // A second creation must leave a text that is already there alone, even one as short as this.
    Parser();
    EXPECT_STREQ(ConfigGetStringValue(config_, "ILSOPERATOR", ""), "AND OR");
    ConfigDeActivate(config_);
}

TEST_F(FindParserTest, OperatorLanguagesSwitchAndTranslate) {
    // The words are assigned to operators purely by position, so none may be left out or moved.
    // Those not being translated, such as IN and EXPLODE, are repeated as they are.
    std::string german =
        "UND ODER NICHT MIT NAHE NAHE NEBEN IN THESAURUSTERM EXPLODE EXP TREE: / = <= < >= > # ( "
        ") , { } \" ALLE KEINE";
    Set("ILSOPERATOR.GER", german.c_str());
    // Too few words for the operator table, so switching to it is refused.
    Set("ILSOPERATOR.BAD", "UND ODER");
    UIParserObject_t* p = Parser();
    EXPECT_EQ(FindParserSetOperatorLanguage(p, "BAD"), 0);
    // No setting exists for this name; that it begins with a valid one does not help.
    EXPECT_EQ(FindParserSetOperatorLanguage(p, "GERM"), 0);
    // A refused switch leaves the current language as it was, here the default, whose name is
    // empty.
    EXPECT_STREQ(FindParserGetOperatorLanguage(p), "");
    EXPECT_EQ(FindParserSetOperatorLanguage(p, "GER"), 1);
    EXPECT_STREQ(FindParserGetOperatorLanguage(p), "GER");
    EXPECT_EQ(Run(p, "a und b"), "AND(\"a\",\"b\")");
    // The default words are no longer operators, so AND is just another word of a phrase.
    EXPECT_EQ(Run(p, "a AND b"), "PHRASE(\"a AND b\")");
    // The last two arguments are the source and target languages; null stands for the current one.
    // Operators come out in lower case when the target is the current language and in upper case
    // otherwise, as the next check shows.
    EXPECT_STREQ(FindParserTranslate(p, "a UND b nahe3 c", nullptr, nullptr), "a und (b nahe3 c)");
    EXPECT_STREQ(FindParserTranslate(p, "a UND b", nullptr, ""), "a AND b");
    // The target is compared with the language current before the switch.
    EXPECT_STREQ(FindParserTranslate(p, "a AND b", "", "GER"), "a und b");
    ASSERT_EQ(FindParserSetOperatorLanguage(p, ""), 1);
    // The same call as before the switch, now with the default language current, so GER is a
    // foreign target and UND is in upper case.
    EXPECT_STREQ(FindParserTranslate(p, "a AND b", "", "GER"), "a UND b");
    ASSERT_EQ(FindParserSetOperatorLanguage(p, "GER"), 1);
    // A statement that does not parse gives an empty string, not a null pointer.
    EXPECT_STREQ(FindParserTranslate(p, "a AND", "", "GER"), "");
    // The default language (27 words) can be switched back to.
    EXPECT_EQ(FindParserSetOperatorLanguage(p, nullptr), 1);
    EXPECT_EQ(Run(p, "a AND b"), "AND(\"a\",\"b\")");
    EXPECT_STREQ(FindParserTranslate(p, "a AND b Or c", nullptr, nullptr), "(a and b) or c");
}

TEST_F(FindParserTest, TranslationsReadBackInTheTargetLanguage) {
    // One word more than the German text in the test above: GENAU at the end, the word for EXACT,
    // which a case below needs.
    Set("ILSOPERATOR.GER",
        "UND ODER NICHT MIT NAHE NAHE NEBEN IM THESAURUSBEGRIFF AUFSPALTEN AUF BAUM: / = <= < >= > "
        "# ( ) , { } \" ALLE KEINE GENAU");
    UIParserObject_t* p = ThesaurusParser("1");
    // Gives "#1" in the cases something to refer to.
    AddHistory("heart");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a AND b OR c", "(a UND b) ODER c"},
        {"x NEAR3 (y NOT z)", "x NAHE3 (y NICHT z)"},
        {"x IN TI,AB", "x IM TI,AB"},
        {"#1 WITH x", "#1 MIT x"},
        {"EXP heart TREE: 2", "AUFSPALTEN heart BAUM: 2"},
        {"THESAURUSTERM heart/DI", "THESAURUSBEGRIFF heart/diagnosis"},
        {"EXACT {a b} AND x", "GENAU {a b} UND x"},
    };
    for (const auto& [statement, german] : cases) {
        // The form in the default language is the reference that the translated statement must
        // reproduce.
        std::string form = Run(p, statement);
        EXPECT_STREQ(FindParserTranslate(p, statement.c_str(), nullptr, "GER"), german.c_str());
        // ASSERT and not EXPECT, because with the wrong language in force the remaining checks of
        // the loop would mean nothing. The switch back prepares the next round, which parses in
        // the default language again.
        ASSERT_EQ(FindParserSetOperatorLanguage(p, "GER"), 1);
        EXPECT_EQ(Run(p, german), form) << german;
        ASSERT_EQ(FindParserSetOperatorLanguage(p, ""), 1);
    }
}

TEST_F(FindParserTest, ElementsAreCopiedAndBounded) {
    UIParserObject_t* p = Parser();
    ASSERT_EQ(Run(p, "a;b"), "\"a\" | \"b\"");
    // Filled with a fake handle and a 7 so that the checks below can see them being cleared; a
    // zeroed result would pass either way.
    UIParserResult_t r{reinterpret_cast<mmHandle>(1), nullptr, 7};
    // Two elements have the indexes 0 and 1, so 2 is the first one out of bounds.
    EXPECT_EQ(FindParserSkiptoElement(p, 2, &r), nullptr);
    EXPECT_EQ(r.statement, nullptr);
    EXPECT_EQ(r.partial, 0u);
    EXPECT_EQ(Run(p, "a AND"), "error 13 at 2+3");
    // A failed parse also discards the two elements of the earlier, successful one.
    EXPECT_EQ(FindParserCountSearchElements(p), 0u);
    EXPECT_EQ(Run(p, "a;b AND"), "error 13 at 4+3");
    // Statements before the faulty one are kept, so a count above zero does not mean that the
    // parse succeeded; the return value has to be checked.
    EXPECT_EQ(FindParserCountSearchElements(p), 1u);
}

TEST_F(FindParserTest, ConvertForOldServersUsesTheRewriter) {
    Set("CORE.ConvertToPreI3KRT", "1");
    UIParserObject_t* p = Parser();
    // The setting alone changes nothing while no rewriter is installed.
    EXPECT_EQ(Run(p, "heart AND lung cancer"), "AND(\"heart\",PHRASE(\"lung cancer\"))");
    // Installed after the parser was created and still used by its next parse.
    FindParserSetOldServerRewriter(KRTFindParserRewriter);
    // The rewritten form has its words in upper case, and the phrase has become a WNEAR with
    // distance 1.
    EXPECT_EQ(Run(p, "heart AND lung cancer"), "AND(\"HEART\",WNEAR(1,\"LUNG\",\"CANCER\"))");
    EXPECT_EQ(FindParserConvertForOldServers(p), 1);
}

}  // namespace findparse_test
