// The local dictionary over the MINI database (both inverted layouts):
// browsing and searching by term, pattern, range and field, the words
// handed out, postings (inline and in the inverted file), PositionRE into a
// recording record extractor with its read-ahead, and the scroller.
#include "core/dbfiles/tests/dict_test_support.h"

namespace {

using namespace dicttest;

TEST_F(DictTest, PatternsOverAllFields) {
    BuildMini(InvertedLayout::kVxci);
    Open(0);
    struct Case {
        const char* pattern;
        Terms accepted;
    } cases[] = {
        {"heart", {"HEART"}},
        {"HEARTS", {}},
        {"L*", {"LIVER", "LUNG"}},
        {"LIVE?", {"LIVER"}},
        {"LUN$", {"LUNG"}},
        {"LU$", {}},
        {"[LIVER,RISK]", {"LIVER", "RISK"}},
        {"C:H", {"CANCER", "DISEASE"}},
        {"CANCER^:LIVER", {"DISEASE", "HEART", "LIVER"}},
        {"CANCER:^LIVER", {"CANCER", "DISEASE", "HEART"}},
        {"LIVER:", {"LIVER", "LUNG", "RISK"}},
        {"l\\*", {}},
        {"*", {"CANCER", "DISEASE", "HEART", "LIVER", "LUNG", "RISK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        dc_->SetPattern(dc_, c.pattern, nullptr);
        EXPECT_EQ(Walk(), c.accepted);
    }
    // Movement at the ends of an accepted range.
    dc_->SetPattern(dc_, "L*", "*F");
    dc_->Last(dc_);
    EXPECT_EQ(Term(), "LUNG");
    dc_->Next(dc_);
    EXPECT_EQ(Term(), "#2");
    dc_->Prev(dc_);
    EXPECT_EQ(Term(), "LUNG");
    dc_->First(dc_);
    dc_->Prev(dc_);
    EXPECT_EQ(Term(), "#1");
    dc_->Next(dc_);
    EXPECT_EQ(Term(), "LIVER");
    // Locate replaces the pattern: a search dictionary accepts that term.
    dc_->Locate(dc_, "RISK");
    EXPECT_EQ(Walk(), Terms{"RISK"});
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DictTest, BrowsingWordsCountsAndFields) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        SCOPED_TRACE(layout == InvertedLayout::kOld ? "old" : "vxci");
        BuildMini(layout);
        Open(1);
        dc_->SetPattern(dc_, "HEART", nullptr);
        EXPECT_EQ(Term(), "HEART");
        dc_->Prev(dc_);
        EXPECT_EQ(Term(), "DISEASE");
        EXPECT_EQ(Walk(), (Terms{"CANCER", "DISEASE", "HEART", "LIVER", "LUNG", "RISK"}));
        dc_->Locate(dc_, "ZZZ");
        EXPECT_EQ(Term(), "#2");
        dc_->Locate(dc_, "LIVER");
        DictWord_t w;
        ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
        EXPECT_STREQ(w.database, "MINI");
        EXPECT_EQ(w.records, 1u);
        EXPECT_EQ(w.occurrences, 2u);
        EXPECT_STREQ(w.field, "");
        dc_->Next(dc_);
        ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
        EXPECT_STREQ(w.term, "LUNG");
        EXPECT_EQ(w.records, 4u);
        EXPECT_EQ(w.occurrences, 5u);
        dc_->Next(dc_);
        ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
        EXPECT_EQ(w.records, 1u);
        EXPECT_EQ(w.occurrences, 1u);

        // One field: the field index, words carry the field's name.
        dc_->SetPattern(dc_, "LUNG", "TI");
        ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
        EXPECT_STREQ(w.term, "LUNG");
        EXPECT_STREQ(w.field, "TI");
        EXPECT_EQ(w.records, 3u);
        EXPECT_EQ(Walk(), (Terms{"CANCER", "HEART", "LIVER", "LUNG"}));
        dc_->Last(dc_);
        EXPECT_EQ(Term(), "LUNG");
        dc_->SetPattern(dc_, "", "AB");
        EXPECT_EQ(Walk(), (Terms{"CANCER", "DISEASE", "HEART", "LIVER", "LUNG", "RISK"}));
        // A field without its own index uses the term index; an unknown
        // field gives status 2 everywhere.
        dc_->SetPattern(dc_, "RISK", "FT");
        EXPECT_EQ(Term(), "RISK");
        dc_->SetPattern(dc_, "RISK", "ZZ");
        EXPECT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_AFTER);
        EXPECT_EQ(w.term[0], 0);
        DCPostings_t p{};
        EXPECT_EQ(dc_->GetPostings(dc_, &p), DC_STATUS_AFTER);
        EXPECT_EQ(dc_->PositionRE(dc_, 0), 0);
        dc_->Next(dc_);
        EXPECT_EQ(dc_->GetWord(dc_, nullptr), DC_STATUS_AFTER);
        Close();
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

std::vector<std::vector<u32>> Sources(DCObject_t* dc) {
    DCPostings_t p{};
    std::vector<std::vector<u32>> out;
    if (dc->GetPostings(dc, &p) != DC_STATUS_OK) {
        return out;
    }
    DCPostingSource_t item{};
    while (p.nextSource(&p, &item) && out.size() < 5) {
        out.push_back({item.kind, item.value, item.position & 0xFFFF, (item.position >> 16) & 0xFF,
                       item.position >> 24});
        if (item.kind == DC_SOURCE_FILE) {
            break;
        }
    }
    return out;
}

TEST_F(DictTest, PostingsInlineAndInTheFile) {
    BuildMini(InvertedLayout::kVxci);
    Open(0);
    dc_->SetPattern(dc_, "RISK", nullptr);
    EXPECT_EQ(Sources(dc_), (std::vector<std::vector<u32>>{{1, 1, 2, 1, 3}}));
    dc_->SetPattern(dc_, "LIVER", nullptr);
    EXPECT_EQ(Sources(dc_), (std::vector<std::vector<u32>>{{1, 3, 1, 1, 1}, {1, 3, 2, 1, 3}}));
    dc_->SetPattern(dc_, "LUNG", nullptr);
    DCPostings_t p{};
    ASSERT_EQ(dc_->GetPostings(dc_, &p), DC_STATUS_OK);
    EXPECT_EQ(p.records, 4u);
    EXPECT_EQ(p.occurrences, 5u);
    EXPECT_EQ(p.field, DC_ALL_FIELDS);
    const auto file = Sources(dc_);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0][0], DC_SOURCE_FILE);
    EXPECT_GT(file[0][1], 0u);
    dc_->SetPattern(dc_, "LUNG", "TI");
    ASSERT_EQ(dc_->GetPostings(dc_, &p), DC_STATUS_OK);
    EXPECT_EQ(p.field, 1);
    dc_->SetPattern(dc_, "NOTHING", nullptr);
    EXPECT_EQ(dc_->GetPostings(dc_, &p), DC_STATUS_AFTER);
    EXPECT_EQ(dc_->GetPostings(dc_, nullptr), DC_STATUS_AFTER);
}

TEST_F(DictTest, PositionRecordsWithHitsAndReadAhead) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        SCOPED_TRACE(layout == InvertedLayout::kOld ? "old" : "vxci");
        BuildMini(layout);
        Open(1);
        dc_->SetPattern(dc_, "LUNG", nullptr);
        ASSERT_EQ(Term(), "LUNG");
        g_positioned.clear();
        EXPECT_EQ(dc_->PositionRE(dc_, 0), 1);
        EXPECT_EQ(dc_->PositionRE(dc_, 3), 1);
        EXPECT_EQ(dc_->PositionRE(dc_, 1), 1);  // back: the reader starts again
        EXPECT_EQ(dc_->PositionRE(dc_, 4), 0);
        ASSERT_EQ(g_positioned.size(), 3u);
        EXPECT_EQ(g_positioned[0].record, 1u);
        EXPECT_EQ(g_positioned[0].hits, (std::vector<std::vector<u32>>{{1, 1, 2}, {2, 1, 1}}));
        EXPECT_EQ(g_positioned[1].record, 5u);
        EXPECT_EQ(g_positioned[2].record, 2u);
        EXPECT_TRUE(g_offered.empty());

        // Read-ahead: the record and the following ones, up to the end or
        // the first the extractor already holds.
        dc_->SetReadAhead(dc_, 5);
        g_offered.clear();
        EXPECT_EQ(dc_->PositionRE(dc_, 0), 1);
        EXPECT_EQ(g_offered, (std::vector<u32>{1, 2, 4, 5}));
        g_cached = {4};
        g_offered.clear();
        g_positioned.clear();
        EXPECT_EQ(dc_->PositionRE(dc_, 1), 1);
        EXPECT_EQ(g_offered, (std::vector<u32>{2, 4}));
        ASSERT_EQ(g_positioned.size(), 1u);
        EXPECT_EQ(g_positioned[0].record, 2u);
        EXPECT_EQ(dc_->PositionRE(dc_, 2), 1);
        EXPECT_EQ(g_positioned.back().record, 4u);
        dc_->SetReadAhead(dc_, 0);

        // Inline postings and one field.
        dc_->SetPattern(dc_, "RISK", nullptr);
        g_positioned.clear();
        EXPECT_EQ(dc_->PositionRE(dc_, 0), 1);
        EXPECT_EQ(dc_->PositionRE(dc_, 1), 0);
        ASSERT_EQ(g_positioned.size(), 1u);
        EXPECT_EQ(g_positioned[0].hits, (std::vector<std::vector<u32>>{{2, 1, 3}}));
        dc_->SetPattern(dc_, "LUNG", "AB");
        g_positioned.clear();
        EXPECT_EQ(dc_->PositionRE(dc_, 1), 1);
        ASSERT_EQ(g_positioned.size(), 1u);
        EXPECT_EQ(g_positioned[0].record, 5u);
        EXPECT_EQ(g_positioned[0].hits, (std::vector<std::vector<u32>>{{2, 1, 1}}));
        Close();
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_F(DictTest, ScrollerSamplesTheIndex) {
    BuildMini(InvertedLayout::kVxci);
    Open(1);
    dc_->SetPattern(dc_, "LIVER", nullptr);
    ScrollerObject_t* sc = dc_->scroller;
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->Count(sc), 6u);
    EXPECT_EQ(Term(), "LIVER");  // sampling puts the dictionary back
    EXPECT_EQ(sc->GetIndexCollating(sc, nullptr), 3);
    sc->Skipto(sc, 1);
    EXPECT_EQ(Term(), "DISEASE");
    EXPECT_EQ(sc->GetIndexCollating(sc, ""), -1);
    EXPECT_EQ(sc->SetRange(sc, 20), 100);
    Array_t keys;
    ArrayPtrCreate(&keys, SCROLL_ITEM_SIZE, nullptr, 0);
    EXPECT_EQ(sc->GetKeys(sc, &keys), 6u);
    ArrayActivate(&keys);
    EXPECT_STREQ(static_cast<const char*>(ArrayOfConst(&keys, 5, nullptr)), "RISK");
    ArrayDeActivate(&keys);
    ArrayDestroy(&keys, 0);

    // A larger index: about the range of samples, in order.
    Close();
    volbuild::MiniOptions opt;
    volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
    for (int i = 0; i < 400; ++i) {
        volbuild::RecordSpec r;
        r.values.push_back({"TI", "W" + std::to_string(1000 + i) + " X" + std::to_string(i)});
        spec.records.push_back(r);
    }
    BuildMini(InvertedLayout::kOld, &spec);
    Open(1);
    dc_->SetPattern(dc_, "W1200", nullptr);
    sc = dc_->scroller;
    const u32 count = sc->Count(sc);
    EXPECT_GE(count, 90u);
    EXPECT_LE(count, 110u);
    EXPECT_EQ(Term(), "W1200");
    const i32 at = sc->GetIndexCollating(sc, nullptr);
    EXPECT_GT(at, 10);
    sc->Skipto(sc, static_cast<u32>(at));
    DictWord_t w;
    ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
    EXPECT_LE(std::string(w.term), "W1200");
    sc->SetRange(sc, 20);
    EXPECT_LE(sc->Count(sc), 25u);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DictTest, LongKeysAreCutToTheWordRecord) {
    volbuild::MiniOptions opt;
    volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
    const std::string base(45, 'Q');
    // The longest key the builder writes: 60 packed bytes (62 with the field number of the field
    // index), 90 characters.
    const std::string longest = base + std::string(45, 'Z');
    volbuild::RecordSpec r;
    r.values.push_back({"TI", base + " " + longest});
    spec.records.push_back(r);
    BuildMini(InvertedLayout::kVxci, &spec);
    Open(1);
    dc_->SetPattern(dc_, longest.c_str(), nullptr);
    DictWord_t w;
    std::memset(&w, 0x55, sizeof w);
    dc_->Last(dc_);
    dc_->Prev(dc_);
    dc_->SetPattern(dc_, "QQQQ*", nullptr);
    dc_->Last(dc_);
    ASSERT_EQ(dc_->GetWord(dc_, &w), DC_STATUS_OK);
    EXPECT_EQ(std::string(w.term), longest);
    EXPECT_LT(std::strlen(w.collating), DC_TERM_SIZE);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(DictTest, NumericPictures) {
    struct Case {
        const char* typed;
        const char* picture;
        const char* index;
    } toIndex[] = {{"12.5", "000000.00", "000012.50"},
                   {"1990", "0000", "1990"},
                   {"7", "0000", "0007"},
                   {"123456789", "0000", "6789"},
                   {"5", "", "5"}};
    for (const Case& c : toIndex) {
        char out[160];
        ASSERT_EQ(DCPictureToIndex(out, c.typed, c.picture), 1) << c.typed;
        EXPECT_STREQ(out, c.index);
    }
    char out[160];
    EXPECT_EQ(DCPictureToIndex(out, "", "0000"), 0);
    EXPECT_EQ(DCPictureToIndex(out, "12a", "0000"), 0);
    struct Back {
        const char* stored;
        const char* shown;
    } toPicture[] = {{"00001250", "12.50"}, {"00000000", "0"}, {"00000012", "0.12"}};
    for (const Back& b : toPicture) {
        ASSERT_EQ(DCIndexToPicture(out, b.stored, "000000.00"), 1) << b.stored;
        EXPECT_STREQ(out, b.shown);
    }
    EXPECT_EQ(DCIndexToPicture(out, "1990", "0000"), 1);
    EXPECT_STREQ(out, "1990");
    EXPECT_EQ(DCIndexToPicture(out, "X12", "0000"), 0);
    EXPECT_EQ(DCIndexToPicture(out, "1234567890123", "0000"), 0);
}

// A database whose records hold only stopwords has a term index without
// keys: three pages whose leaf is the same bytes as MINI's one leaf zeroed.
// The inverted file tells them apart (a list past its header belongs to a
// term): the empty index reads as empty, the zeroed leaf as a damaged page
// of the term index.
TEST_F(DictTest, AnEmptyTermIndexIsDamagedOnlyWhenTheInvertedFileHoldsLists) {
    struct Case {
        const char* what;
        bool withTerms;
        Terms walked;
        u32 error;
    } cases[] = {
        {"no terms", false, {}, 0},
        {"the one leaf zeroed", true, {}, ERR_INDEX_PAGE},
    };
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (layout == InvertedLayout::kOld ? " old" : " vxci"));
            volbuild::MiniOptions opt;
            opt.layout = layout;
            volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
            if (!c.withTerms) {
                for (volbuild::RecordSpec& r : spec.records)
                    for (auto& value : r.values)
                        value.second = "the and of";
            }
            BuildMini(layout, &spec);
            const std::string termIndex =
                std::string(layout == InvertedLayout::kOld ? "old" : "vxci") + "/MINI.D";
            std::string bytes = ReadFile(Path(termIndex));
            ASSERT_EQ(bytes.size(), 3 * BTREE_PAGE_SIZE);
            std::fill(bytes.begin() + 2 * BTREE_PAGE_SIZE, bytes.end(), '\0');
            WriteFile(termIndex, bytes);
            Open(1);
            dc_->SetPattern(dc_, "", nullptr);
            EXPECT_EQ(Walk(), c.walked);
            dc_->Locate(dc_, "HEART");
            EXPECT_EQ(Walk(), c.walked);
            EXPECT_EQ(LastErrorCode(), c.error);
            if (c.error) {
                EXPECT_NE(std::string(LastErrorMsg()).find("MINI.D"), std::string::npos)
                    << LastErrorMsg();
            }
            ClearError();
            Close();
        }
    }
}

// A field index of one leaf without keys is the same three pages as MINI's
// field index with its leaf zeroed. The term index tells them apart: when
// its first term's first posting lies in a field with an index of its own,
// the field index holds that field's entry of the term. Fields as the
// feature file describes them.
TEST_F(DictTest, AnEmptyFieldIndexIsDamagedOnlyWhenTheTermIndexHoldsItsTerms) {
    struct Case {
        const char* what;
        bool titleOwnIndex;      // TI has an index of its own (else the term index only)
        const char* abstract;    // replaces every AB value (null: MINI's)
        const char* firstTitle;  // R1's TI (null: MINI's)
        const char* fields;      // the field walked
        u32 error;
        bool oldLimit = false;  // the field index keyed "@", the field's name and the term
    } cases[] = {
        {"no keys: TI over the term index, AB of stopwords", false, "the and of", nullptr, "AB", 0},
        {"the one leaf zeroed, the first term's list in TI and AB", true, nullptr, nullptr, "TI",
         ERR_INDEX_PAGE},
        {"the one leaf zeroed, the first term inline in TI", true, nullptr, "aorta heart lung",
         "AB", ERR_INDEX_PAGE},
        {"old-limit keys, the one leaf zeroed", true, nullptr, nullptr, "TI", ERR_INDEX_PAGE, true},
        {"old-limit keys, none", false, "the and of", nullptr, "AB", 0, true},
    };
    featureFields_ = true;
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (layout == InvertedLayout::kOld ? " old" : " vxci"));
            volbuild::MiniOptions opt;
            opt.layout = layout;
            volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
            for (volbuild::FieldDef& f : spec.fields)
                if (f.name == "TI")
                    f.ownIndex = c.titleOwnIndex;
            for (volbuild::RecordSpec& r : spec.records)
                for (auto& value : r.values) {
                    if (value.first == "AB" && c.abstract)
                        value.second = c.abstract;
                    if (value.first == "TI" && c.firstTitle && &r == &spec.records[0])
                        value.second = c.firstTitle;
                }
            spec.index.oldLimitFieldIndex = c.oldLimit;
            BuildMini(layout, &spec);
            ConfigStoreNumericValue(config_, CFG_71_OLD_KEY_LIMIT, c.oldLimit ? 1 : 0);
            const std::string fieldIndex =
                std::string(layout == InvertedLayout::kOld ? "old" : "vxci") + "/MINI.V";
            const std::string good = ReadFile(Path(fieldIndex));
            ASSERT_EQ(good.size(), 3 * BTREE_PAGE_SIZE);
            std::string zeroed = good;
            std::fill(zeroed.begin() + 2 * BTREE_PAGE_SIZE, zeroed.end(), '\0');
            EXPECT_EQ(zeroed == good, c.error == 0);
            WriteFile(fieldIndex, zeroed);
            Open(1);
            dc_->SetPattern(dc_, "", c.fields);
            EXPECT_EQ(Walk(), Terms{});
            EXPECT_EQ(LastErrorCode(), c.error);
            if (c.error) {
                EXPECT_NE(std::string(LastErrorMsg()).find("MINI.V"), std::string::npos)
                    << LastErrorMsg();
            }
            ClearError();
            // The term index reads as it is.
            dc_->SetPattern(dc_, "HEART", nullptr);
            EXPECT_EQ(Term(), "HEART");
            EXPECT_EQ(LastErrorCode(), 0u);
            Close();
        }
    }
}

}  // namespace
