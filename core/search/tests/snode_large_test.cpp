// Search nodes on LARGE against a plain evaluation over the builder's token
// list: truncations of more than a hundred lists (a full merge table reduces
// in place), long lists kept as streams of their own and merged in pieces,
// bitmaps, every operator and field limits give the same postings.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/search/tests/refeval.h"
#include "core/search/tests/search_test_support.h"

namespace snode_large_test {

using setest::Hit;
using setest::RefEval;

class SNodeLargeTest : public setest::SearchDbTest {
  protected:
    // Half of LARGE (the same shapes in half the time) built under the name
    // with its token lists kept (bitmaps at the share given, else LARGE's),
    // opened as the search's database; *ref the plain evaluation of its
    // tokens. False when it cannot be opened.
    bool OpenHalfLarge(const char* name, std::optional<double> bitmapShare,
                       std::optional<RefEval>* ref) {
        volbuild::LargeOptions opt;
        opt.records = 25000;
        volbuild::DatabaseSpec spec = volbuild::LargeSpec(opt);
        spec.keepTokens = true;
        if (bitmapShare)
            spec.index.bitmapShare = *bitmapShare;
        volbuild::VolumeResult built = BuildSpec(spec, name);
        VirtualDatabase_t* db = Open(spec.code);
        if (!db)
            return false;
        MakeState(db);
        ref->emplace(built.databases[0], spec, true);
        return true;
    }
    // The first term (in index order) with more postings than the bound and
    // a list that is no bitmap.
    static std::string LongTerm(const RefEval& ref, size_t bound, const std::string& after = "") {
        for (const auto& [term, hits] : ref.Terms()) {
            // Words of titles and abstracts (field 3 holds the authors).
            if (term > after && hits.size() > bound && !ref.IsBitmap(hits) && hits[0].field != 3)
                return term;
        }
        return "";
    }
    // The first term (in index order) of titles and abstracts with a list
    // of low to high postings that is no bitmap.
    static std::string TermWithin(const RefEval& ref, size_t low, size_t high) {
        for (const auto& [term, hits] : ref.Terms()) {
            if (hits.size() >= low && hits.size() <= high && !ref.IsBitmap(hits) &&
                hits[0].field != 3)
                return term;
        }
        return "";
    }
    // Terms with a list (not held inline) beginning with the prefix.
    static size_t ListsWithPrefix(const RefEval& ref, const std::string& prefix, bool* bitmap) {
        size_t n = 0;
        *bitmap = false;
        for (const auto& [term, hits] : ref.Terms()) {
            if (term.compare(0, prefix.size(), prefix) != 0)
                continue;
            n += hits.size() > 2;
            *bitmap = *bitmap || ref.IsBitmap(hits);
        }
        return n;
    }
};

TEST_F(SNodeLargeTest, FormsMatchPlainEvaluation) {
    // HEART (in 37 % of the records) becomes a bitmap; LUNG (36 %) and the
    // other common words stay long lists.
    std::optional<RefEval> made;
    ASSERT_TRUE(OpenHalfLarge("LARGE1", 0.365, &made));
    RefEval& ref = *made;

    // A two-letter truncation reading more than a hundred lists, one of them
    // longer than 4096 postings.
    std::string prefix;
    for (const auto& [term, hits] : ref.Terms()) {
        if (term.size() < 3 || hits.size() <= 4096 || hits[0].field == 3)
            continue;
        bool bitmap = false;
        if (ListsWithPrefix(ref, term.substr(0, 2), &bitmap) > 100) {
            prefix = term.substr(0, 2);
            break;
        }
    }
    ASSERT_FALSE(prefix.empty());
    const std::string longTerm = LongTerm(ref, 4097);
    ASSERT_FALSE(longTerm.empty());
    const std::string other = LongTerm(ref, 4097, longTerm);
    ASSERT_FALSE(other.empty());
    const std::string t = "\"" + longTerm + "\"", o = "\"" + other + "\"",
                      p = "\"" + prefix + "*\"";
    // A rarer word, for skips into (and past) the records FNEAR holds.
    const std::string rare = TermWithin(ref, 200, 2000);
    ASSERT_FALSE(rare.empty());
    const std::string r = "\"" + rare + "\"";

    MergeResetForTests();
    const std::vector<Hit> truncation = Eval(p);
    EXPECT_EQ(truncation, ref.Eval(p)) << p;
    EXPECT_GE(MergeStatsForTests().groupMerges, 12u);
    EXPECT_GE(MergeStatsForTests().spinOffs, 1u);

    const std::string forms[] = {
        t,
        R"("HEART")",
        R"(AND("HEART","LUNG"))",
        R"(FNEAR("HEART",)" + t + ")",
        "AND(" + p + "," + o + ")",
        "OR(" + t + "," + o + ")",
        "NOT(" + t + "," + o + ")",
        "FNEAR(" + t + "," + o + ")",
        // The field walk passing many of the long list's postings at a
        // time between the rare word's records.
        "FNEAR(" + r + "," + t + ")",
        "AND(FNEAR(" + t + "," + o + ")," + r + ")",
        "NOT(FNEAR(" + t + "," + o + ")," + r + ")",
        "FNEAR(" + t + "," + t + ")",
        "SNEAR(" + t + "," + o + ")",
        "WNEAR(3," + t + "," + o + ")",
        "WSEQ(2," + t + "," + o + ")",
        "WSEQ(4," + o + "," + t + "," + o + ")",
        "IN(" + p + ",\"TI\")",
        "IN(AND(" + t + "," + o + "),\"AB\")",
        "IN(" + t + ",\"TI\",\"AB\")",
        "IN(SNEAR(\"HEART\"," + t + "),\"TI\")",
    };
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        const std::vector<Hit> expected = ref.Eval(form);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Eval(form), expected);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

// A truncation over several lists longer than 4096 postings: the term
// merges them (and the buffer of its short lists) in pieces, which the
// steps cross many times and skips leave, near and far.
// A range over years of more than 4096 records each: the years' lists are
// read whole and placed by record (none merged in pieces), and the range
// gives what its years give one at a time.
TEST_F(SNodeLargeTest, RangeOfLongYearListsReadsThemWhole) {
    volbuild::DatabaseSpec spec;
    spec.code = "YEAR";
    spec.title = "Years";
    volbuild::FieldDef ti;
    ti.name = "TI";
    ti.number = 1;
    ti.longName = "Title";
    spec.fields.push_back(ti);
    volbuild::FieldDef py;
    py.name = "PY";
    py.number = 2;
    py.longName = "Year";
    py.numeric = true;
    py.numberRanges = true;
    py.picture = "0000";
    spec.fields.push_back(py);
    spec.index.inverted.layout = volbuild::InvertedLayout::kVxci;
    spec.index.bitmapShare = 0;
    // Six years of 5000 records each, spread over the records.
    for (u32 r = 0; r < 30000; ++r) {
        volbuild::RecordSpec rec;
        rec.values.push_back({"TI", r % 2 ? "odd" : "even"});
        rec.values.push_back({"PY", std::to_string(1990 + (r * 7) % 6)});
        spec.records.push_back(std::move(rec));
    }
    BuildSpec(spec, "YEAR1");
    VirtualDatabase_t* db = Open(spec.code);
    ASSERT_NE(db, nullptr);
    MakeState(db);

    MergeResetForTests();
    const std::vector<Hit> range = Eval(R"(IN("1991:1994","PY"))");
    EXPECT_EQ(MergeStatsForTests().spinOffs, 0u);
    EXPECT_EQ(MergeStatsForTests().wholeLists, 4u);
    std::vector<Hit> years;
    for (int year = 1991; year <= 1994; ++year) {
        const std::vector<Hit> one = Eval("IN(\"" + std::to_string(year) + "\",\"PY\")");
        EXPECT_GT(one.size(), 4096u) << year;
        years.insert(years.end(), one.begin(), one.end());
    }
    std::sort(years.begin(), years.end());
    EXPECT_EQ(range.size(), 20000u);
    EXPECT_EQ(range, years);
}

TEST_F(SNodeLargeTest, LongListsMergeInPieces) {
    std::optional<RefEval> made;
    ASSERT_TRUE(OpenHalfLarge("LARGE2", std::nullopt, &made));
    RefEval& ref = *made;

    // The longest prefix shared by two long lists of titles and abstracts.
    std::string prefix;
    std::vector<std::string> longTerms;
    for (const auto& [term, hits] : ref.Terms()) {
        if (hits.size() > 4096 && hits[0].field != 3)
            longTerms.push_back(term);
    }
    for (size_t i = 0; i + 1 < longTerms.size(); ++i) {
        const std::string& a = longTerms[i];
        const std::string& b = longTerms[i + 1];
        size_t common = 0;
        while (common < a.size() && common < b.size() && a[common] == b[common])
            ++common;
        if (common > prefix.size())
            prefix = a.substr(0, common);
    }
    ASSERT_FALSE(prefix.empty());
    // A rare word (skips far past the pieces) and a common one (skips
    // within them).
    std::string rare, common;
    for (const auto& [term, hits] : ref.Terms()) {
        if (rare.empty() && hits.size() >= 20 && hits.size() <= 60 && hits[0].field != 3)
            rare = term;
        if (common.empty() && hits.size() > 400 && hits.size() <= 4096 && hits[0].field != 3)
            common = term;
    }
    ASSERT_FALSE(rare.empty());
    ASSERT_FALSE(common.empty());
    const std::string p = "\"" + prefix + "*\"", r = "\"" + rare + "\"", c = "\"" + common + "\"";

    MergeResetForTests();
    EXPECT_EQ(Eval(p), ref.Eval(p)) << p;
    EXPECT_GE(MergeStatsForTests().spinOffs, 2u) << p;
    const std::string forms[] = {
        "AND(" + p + "," + r + ")",     "AND(" + r + "," + p + ")", "AND(" + p + "," + c + ")",
        "NOT(" + c + "," + p + ")",     "OR(" + p + "," + r + ")",  "IN(" + p + ",\"AB\")",
        "WNEAR(2," + c + "," + p + ")",
    };
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        const std::vector<Hit> expected = ref.Eval(form);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Eval(form), expected);
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

}  // namespace snode_large_test
