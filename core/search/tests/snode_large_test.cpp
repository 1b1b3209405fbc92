// Search nodes on LARGE against a plain evaluation over the builder's token
// list: truncations of more than a hundred lists (a full merge table reduces
// in place), long lists kept as streams of their own and merged in pieces,
// bitmaps, every operator and field limits give the same postings.
#include <gtest/gtest.h>

#include "core/search/tests/refeval.h"
#include "core/search/tests/search_test_support.h"

namespace snode_large_test {

using setest::Hit;
using setest::RefEval;

class SNodeLargeTest : public setest::SearchDbTest {
  protected:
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
    volbuild::LargeOptions opt;
    opt.records = 25000;  // half of LARGE: the same shapes in half the time
    volbuild::DatabaseSpec spec = volbuild::LargeSpec(opt);
    spec.keepTokens = true;
    // HEART (in 37 % of the records) becomes a bitmap; LUNG (36 %) and the
    // other common words stay long lists.
    spec.index.bitmapShare = 0.365;
    volbuild::VolumeResult built = BuildSpec(spec, "LARGE1");
    VirtualDatabase_t* db = Open(spec.code);
    ASSERT_NE(db, nullptr);
    MakeState(db);
    RefEval ref(built.databases[0], spec, true);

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
TEST_F(SNodeLargeTest, LongListsMergeInPieces) {
    volbuild::LargeOptions opt;
    opt.records = 25000;
    volbuild::DatabaseSpec spec = volbuild::LargeSpec(opt);
    spec.keepTokens = true;
    volbuild::VolumeResult built = BuildSpec(spec, "LARGE2");
    VirtualDatabase_t* db = Open(spec.code);
    ASSERT_NE(db, nullptr);
    MakeState(db);
    RefEval ref(built.databases[0], spec, true);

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
