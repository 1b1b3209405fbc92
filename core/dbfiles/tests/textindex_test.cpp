// Text index over builder fixtures: numbering (normal and reversed), both
// byte orders, extents, the in-memory hint, refused record numbers and
// damaged index files; and the whole road from record number to field text.
#include "core/dbfiles/textindex.h"

#include <string>
#include <vector>

#include "core/dbfiles/tests/rectext_test_support.h"
#include "core/runtime/cfgitems.h"
#include "tools/volbuild/volbuild.h"

namespace {

using rttest::OpenText;

class TextIndexTest : public rttest::DbFilesTest {
  protected:
    void SetUp() override {
        DbFilesTest::SetUp();
        ConfigPtrCreate(&config_);
    }
    void TearDown() override {
        ConfigDestroy(&config_);
        DbFilesTest::TearDown();
    }
    void Set(const char* tag, const std::string& value) {
        ConfigActivate(&config_);
        ConfigStoreItem(&config_, tag, value.c_str(), static_cast<u32>(value.size()) + 1);
        ConfigDeActivate(&config_);
    }
    i32 Number(const char* tag) {
        ConfigActivate(&config_);
        i32 v = ConfigGetNumericValue(&config_, tag, -7);
        ConfigDeActivate(&config_);
        return v;
    }
    std::vector<volbuild::StoredRecord> Records(size_t n) {
        std::vector<volbuild::StoredRecord> r(n);
        for (size_t i = 0; i < n; ++i) {
            r[i].fields.push_back({1, rttest::Bytes("record " + std::to_string(i) + "\n")});
        }
        return r;
    }
    ConfigObject_t config_{};
};

// Normal and reversed numbering over big- and little-endian words: every
// record's offset and extent, and the published numbering.
TEST_F(TextIndexTest, NumberingAndExtentsInBothByteOrders) {
    struct Case {
        bool compressed;  // little-endian words
        bool reversed;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.compressed) + std::to_string(c.reversed));
        volbuild::RecordTextOptions opt;
        if (c.compressed)
            opt.form = volbuild::RecordTextForm::kCompressed;
        auto w = WriteText(Records(5), opt);
        Set(CFG_20_TEXT_INDEX, w.x);
        Set(CFG_55_REVERSED_NUMBERING, c.reversed ? "1" : "0");
        TextIndexObject_t index;
        ASSERT_EQ(TextIndexPtrCreate(&index, &config_, c.compressed), 1);
        index.Activate(&index);
        const u32 n = 5;
        EXPECT_EQ(Number(CFG_D01_RECORD_COUNT), 5);
        u32 first = c.reversed ? 0xFFFFFF - n : 1, last = c.reversed ? 0xFFFFFE : n;
        EXPECT_EQ(static_cast<u32>(Number(CFG_D54_FIRST_RECORD)), first);
        EXPECT_EQ(static_cast<u32>(Number(CFG_D53_LAST_RECORD)), last);
        const auto& h = w.files.headerOffsets;
        for (u32 k = 1; k <= n; ++k) {
            u32 record = c.reversed ? 0xFFFFFF - k : k;
            u32 extent = 0;
            EXPECT_EQ(index.GetExtent(&index, record, &extent, nullptr), h[k - 1]) << k;
            u32 want = 0;
            if (!c.reversed) {
                want = k == 1 ? h[0] : h[k - 1] - h[k - 2];
            } else {
                want = k == n ? h[k - 1] : h[k] - h[k - 1];
            }
            EXPECT_EQ(extent, want) << k;
        }
        // Record 0 and the record after the last are refused.
        for (u32 bad : {c.reversed ? first - 1 : 0u, last + 1}) {
            u32 extent = 9;
            EXPECT_EQ(index.GetExtent(&index, bad, &extent, nullptr), TEXTINDEX_NO_RECORD) << bad;
            EXPECT_EQ(extent, 0u);
            EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE);
            ClearError();
        }
        index.DeActivate(&index);
        index.Destroy(&index);
    }
}

TEST_F(TextIndexTest, OneRecordIndex) {
    auto w = WriteText(Records(1), {});
    ASSERT_EQ(w.files.index.size(), 8u);
    Set(CFG_20_TEXT_INDEX, w.x);
    TextIndexObject_t index;
    ASSERT_EQ(TextIndexPtrCreate(&index, &config_, 0), 1);
    EXPECT_EQ(Number(CFG_D01_RECORD_COUNT), 1);
    u32 extent = 0;
    EXPECT_EQ(index.GetExtent(&index, 1, &extent, nullptr), w.files.headerOffsets[0]);
    EXPECT_EQ(extent, w.files.headerOffsets[0]);
    index.Destroy(&index);
}

// Damaged and missing index files fail creation with an error; an index of
// one word (4 to 7 bytes) holds no records and refuses every number.
TEST_F(TextIndexTest, BadIndexFiles) {
    auto w = WriteText(Records(3), {});
    struct Case {
        size_t size;  // bytes of the good index kept; npos: no ":20"; 1000: missing file
        u32 error;
        int created;
    } cases[] = {{std::string::npos, ERR_SETTING_MISSING, 0},
                 {1000, ERR_OPEN_FILE, 0},
                 {0, TEXTINDEX_ERR_EMPTY, 0},
                 {1, TEXTINDEX_ERR_EMPTY, 0},
                 {3, TEXTINDEX_ERR_EMPTY, 0},
                 {4, ERR_RECORD_UNREADABLE, 1},
                 {7, ERR_RECORD_UNREADABLE, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ConfigDestroy(&config_);
        ConfigPtrCreate(&config_);
        if (c.size == 1000) {
            Set(CFG_20_TEXT_INDEX, Path("nothing.X"));
        } else if (c.size != std::string::npos) {
            volbuild::Bytes cut(w.files.index.begin(), w.files.index.begin() + c.size);
            Set(CFG_20_TEXT_INDEX, Write("cut.X", cut));
        }
        TextIndexObject_t index;
        ASSERT_EQ(TextIndexPtrCreate(&index, &config_, 0), c.created);
        if (c.created) {
            EXPECT_EQ(Number(CFG_D01_RECORD_COUNT), 0);
            EXPECT_EQ(index.GetExtent(&index, 1, nullptr, nullptr), TEXTINDEX_NO_RECORD);
        }
        EXPECT_EQ(LastErrorCode(), c.error);
        ClearError();
        index.Destroy(&index);
    }
}

// The hint: 100 lookups that need the disk give 0, the 101st gives 1; a
// lookup served from memory says 1 and starts the count again.
TEST_F(TextIndexTest, HintCountsUncachedLookups) {
    VXFileResetForTests();
    VXFileInitialize(4096, 0);  // a small stream buffer and no block cache
    auto w = WriteText(Records(20000), {});
    Set(CFG_20_TEXT_INDEX, w.x);
    TextIndexObject_t index;
    ASSERT_EQ(TextIndexPtrCreate(&index, &config_, 0), 1);
    index.Activate(&index);
    // Records 2048 bytes of index apart, cycling through more blocks than the
    // stream buffer holds: every lookup reads the disk.
    auto spread = [](u32 i) { return 1 + (i % 19) * 1024; };
    int hint = -1;
    for (u32 i = 0; i < 100; ++i) {
        index.GetExtent(&index, spread(i), nullptr, &hint);
        ASSERT_EQ(hint, 0) << i;
    }
    index.GetExtent(&index, spread(100), nullptr, &hint);
    EXPECT_EQ(hint, 1);
    index.GetExtent(&index, spread(100), nullptr, &hint);  // same block again: in memory
    EXPECT_EQ(hint, 1);
    index.GetExtent(&index, spread(101), nullptr, &hint);
    EXPECT_EQ(hint, 0);
    index.DeActivate(&index);
    index.Destroy(&index);
}

// From record number to field text over the MINI database in every form:
// plain and compressed text, normal and reversed numbering.
TEST_F(TextIndexTest, MiniRecordsReadThroughTheIndex) {
    struct Case {
        volbuild::RecordTextForm form;
        bool reversed;
    } cases[] = {{volbuild::RecordTextForm::kPlain, false},
                 {volbuild::RecordTextForm::kCompressed, false},
                 {volbuild::RecordTextForm::kPlain, true},
                 {volbuild::RecordTextForm::kCompressed, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.form)) + std::to_string(c.reversed));
        volbuild::MiniOptions opt;
        opt.text = c.form;
        opt.reversedNumbering = c.reversed;
        volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
        volbuild::DatabaseFiles files = volbuild::BuildDatabaseFiles(spec);
        bool compressed = c.form == volbuild::RecordTextForm::kCompressed;
        std::string t0 = Write("MINI.T0", files.files.at("T0"));
        std::string frq = compressed ? Write("MINI.FRQ", files.files.at("FRQ")) : "";
        ConfigDestroy(&config_);
        ConfigPtrCreate(&config_);
        Set(CFG_20_TEXT_INDEX, Write("MINI.X", files.files.at("X")));
        Set(CFG_55_REVERSED_NUMBERING, c.reversed ? "1" : "0");
        TextIndexObject_t index;
        ASSERT_EQ(TextIndexPtrCreate(&index, &config_, compressed), 1);
        index.Activate(&index);
        OpenText t(t0, frq, false);
        ASSERT_TRUE(t.ok());
        for (size_t r = 0; r < spec.records.size(); ++r) {
            u32 extent = 0;
            u32 h = index.GetExtent(&index, files.recordNumbers[r], &extent, nullptr);
            ASSERT_NE(h, TEXTINDEX_NO_RECORD);
            ASSERT_EQ(t.Set(h, extent), 1) << r;
            for (const auto& value : spec.records[r].values) {
                u16 number = 0;
                for (const auto& f : spec.fields) {
                    if (f.name == value.first)
                        number = f.number;
                }
                std::string stored =
                    rttest::Str(volbuild::BuildFieldText(value.second, spec.markup).stored);
                std::string got = t.Read(number);
                if (compressed && !got.empty() && got[0] == 0x02 && stored[0] != 0x02) {
                    got.erase(0, 1);
                }
                EXPECT_EQ(got, stored) << r << " " << value.first;
            }
        }
        index.DeActivate(&index);
        index.Destroy(&index);
    }
}

}  // namespace
