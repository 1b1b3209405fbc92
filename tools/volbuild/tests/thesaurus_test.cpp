// Thesaurus files read back by their layouts: the version file, subheading
// records, permuted records with their back links, tree values, grouped
// broader terms; the index words of a thesaurus field; the description
// section.
#include "tools/volbuild/thesaurus.h"

#include <gtest/gtest.h>

#include <set>

#include "tools/volbuild/description.h"
#include "tools/volbuild/tests/test_helpers.h"
#include "tools/volbuild/volbuild.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

std::string Text(const Bytes& b, size_t at, size_t n) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

TEST(Thesaurus, FilesByTheirLayouts) {
    const ThesaurusSpec spec = ThesThesaurus();
    auto files = BuildThesaurusFiles(spec);
    EXPECT_EQ(Text(files["VER"], 0, files["VER"].size()), "2024 MH  \r\n");

    // Subheadings in file order: *AT, *NT, DI, PA, DT; DT's tree information
    // is "C", a NUL and "C04"; DI and DT point at note records.
    const Bytes& sbh = files["SBH"];
    size_t at = 0;
    std::vector<std::string> codes;
    uint32_t dtNote = 0, paNote = 1;
    while (at < sbh.size()) {
        const unsigned l = sbh[at], e = sbh[at + 1];
        const std::string name = Text(sbh, at + 9, l);
        codes.push_back(Text(sbh, at + 2, 2) + "/" + std::to_string(sbh[at + 8]) + "/" + name);
        if (name == "drug therapy") {
            EXPECT_EQ(Text(sbh, at + 9 + l, e), std::string("C\0C04", 5));
            dtNote = LE32(sbh, at + 4);
        }
        if (name == "pathology")
            paNote = LE32(sbh, at + 4);
        at += 9 + l + e;
    }
    EXPECT_EQ(codes,
              (std::vector<std::string>{"  /0/all subheadings", "  /1/without subheadings",
                                        "DI/2/diagnosis", "PA/2/pathology", "DT/2/drug therapy"}));
    EXPECT_GT(dtNote, 0u);
    EXPECT_LT(dtNote, files["TXT"].size());
    EXPECT_EQ(paNote, 0u);

    // The permuted records of TUMOURS' word hold the back links; TNT texts.
    const Bytes& ptt = files["PTT"];
    at = 0;
    std::vector<std::string> terms;
    unsigned backLinks = 0;
    while (at < ptt.size()) {
        const unsigned l1 = ptt[at], l2 = ptt[at + 1];
        terms.push_back(Text(ptt, at + 7, l1) + (l2 ? ">" + Text(ptt, at + 7 + l1, l2) : ""));
        backLinks += ptt[at + 7 + l1 + l2] == ((l1 + l2) & 0xFF);
        at += l1 + l2 + 8;
    }
    EXPECT_EQ(backLinks, terms.size());
    EXPECT_NE(std::find(terms.begin(), terms.end(), "Lung Cancer>Lung Tumours"), terms.end());
    EXPECT_EQ(files["TNT"].back(), 0);

    // Lung Tumours' broader terms: one group per tree, each closed by a line
    // feed.
    const std::string txt = Text(files["TXT"], 0, files["TXT"].size());
    EXPECT_NE(txt.find("\x02Tumours by Organ\n\x02Lung Diseases\n\n"), std::string::npos);
    // Without subheadings or trees there is no SBH, TND or TNT.
    ThesaurusSpec bare;
    bare.terms.emplace_back();
    bare.terms.back().heading = "Alone";
    files = BuildThesaurusFiles(bare);
    EXPECT_EQ(files.count("SBH") + files.count("TND") + files.count("TNT"), 0u);
}

TEST(Thesaurus, FieldIndexWords) {
    ThesaurusSpec spec = ThesThesaurus();
    {
        ThesaurusIndexer index(spec);
        std::set<std::string> words;
        for (const auto& item : index.Items("Heart Diseases/diagnosis; Lung Tumours"))
            words.insert(item.key + " " + std::to_string(item.firstWord));
        // The qualified heading feeds only the "ALL" entries of the terms
        // above it; the plain one also their entries without subheadings.
        std::set<std::string> expected = {"HEART-DISEASES-DIAGNOSIS 0", "@HEART-DISEASES-ALL 0",
                                          "@ORGAN-DISEASES-ALL 0", "LUNG-TUMOURS 3"};
        for (const char* x : {"@TUMOURS-", "@TUMOURS-BY-ORGAN", "@LUNG-TUMOURS", "@ORGAN-DISEASES",
                              "@LUNG-DISEASES"}) {
            const std::string form = x;
            expected.insert(form + " 3");
            expected.insert(form + (form.back() == '-' ? "" : "-") + "ALL 3");
        }
        EXPECT_EQ(words, expected);
        EXPECT_THROW(index.Items("Hepatitis"), BuildError);
        EXPECT_THROW(index.Items("Lung Tumours/xx"), BuildError);
        EXPECT_EQ(index.Items("lung tumours/DT")[0].key, "LUNG-TUMOURS-DRUG-THERAPY");
    }
    spec.subheadings.clear();
    ThesaurusIndexer index(spec);
    std::set<std::string> words;
    for (const auto& item : index.Items("Heart Failure"))
        words.insert(item.key);
    EXPECT_EQ(words, (std::set<std::string>{"HEART-FAILURE", "@HEART-FAILURE", "@HEART-DISEASES",
                                            "@ORGAN-DISEASES"}));
    EXPECT_EQ(ThesaurusIndexForm("Tumours"), "TUMOURS-");
    EXPECT_EQ(HeadingKey("Lung  - tumours (+12)"), "LUNG-TUMOURS");
}

TEST(Thesaurus, DescriptionSection) {
    VolumeSpec v = ParseDescription(
        "[volume]\nlabel = T1\n[database]\ncode = TDB1\nfield = TI 1 Title\n"
        "field = MH 3 Headings\n[record]\nTI: heart\nMH: Heart / DT\n"
        "[thesaurus]\nversion = 2025\nfield = mh\nexploded = no\nterm = Heart\n"
        "tree = c01 c02.1\nentry = Cor | Cardia\nscope = The heart.\n"
        "subheading = | 0 | all subheadings\nsubheading = dt | 2 | drug therapy | c | c04 | "
        "Note.\n");
    ASSERT_TRUE(v.hasThesaurus);
    EXPECT_EQ(v.thesaurus.version, "2025");
    EXPECT_EQ(v.thesaurus.field, "MH");
    EXPECT_FALSE(v.thesaurus.explodedEntries);
    ASSERT_EQ(v.thesaurus.terms.size(), 1u);
    EXPECT_EQ(v.thesaurus.terms[0].trees, (std::vector<std::string>{"C01", "C02.1"}));
    EXPECT_EQ(v.thesaurus.terms[0].entries, (std::vector<std::string>{"Cor", "Cardia"}));
    ASSERT_EQ(v.thesaurus.subheadings.size(), 2u);
    EXPECT_EQ(v.thesaurus.subheadings[1].code, "DT");
    EXPECT_EQ(v.thesaurus.subheadings[1].excluded, "C04");
    EXPECT_EQ(v.thesaurus.subheadings[1].note, "Note.");
    const std::string dir = TempDir("thesaurus_description");
    VolumeResult r = BuildVolume(dir, v);
    EXPECT_EQ(r.databases.size(), 1u);
    for (const char* bad : {"[thesaurus]\ntree = C01\n", "[thesaurus]\nsubheading = DT | 7 | x\n",
                            "[thesaurus]\nwhat = 1\n"})
        EXPECT_THROW(ParseDescription(std::string("[database]\ncode = X\n") + bad), BuildError)
            << bad;
}

}  // namespace
}  // namespace volbuild
