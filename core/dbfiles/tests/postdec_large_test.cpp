// Every list of LARGE, in both inverted layouts, against a plain evaluation
// of the volume builder's token list: the term index's lists (positions and
// record bitmaps) and the field index's (lists without field numbers in the
// VXCI layout), decoded whole by Next, InvertStep and Read, filtered by field
// in every filter mode, and skipped through at strides of 1, 10, 100 and
// 1000 records. The decoders may decode and skip as they like; what they
// hand out must be what the plain evaluation gives.
//
// A quarter of LARGE (the same shapes in a quarter of the time), and
// native only: the decoders hold nothing that differs on Windows, and the
// Wine run is kept to what does.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/invert.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/testsupport/tempdir.h"
#include "tools/volbuild/volbuild.h"

namespace {

using volbuild::InvertedLayout;

// A posting as the decoders hand it out.
u64 KeyOf(const InvertObject_t& l) {
    return InvertCurrentKey(&l);
}

// One list of an index: where it is and what a plain evaluation gives.
struct ExpectedList {
    std::string key;
    u32 offset = 0;
    u16 field = 0;  // the field of a field-index list (the decoder's start field)
    std::vector<u64> keys;
};

// The builder's postings per index key: the term index's by term, the field
// index's by five-digit field number and term.
using Evaluation = std::map<std::string, std::vector<volbuild::Posting>>;

struct BuiltLayout {
    std::string dir;
    std::vector<std::pair<std::string, std::string>> settings;
    Evaluation terms, fieldTerms;
    u32 firstRecord = 0, lastRecord = 0;
};

class LargeSweepTest : public errtest::RuntimeTest {
  protected:
    static void SetUpTestSuite() {
        for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
            BuiltLayout& b = built_[layout == InvertedLayout::kOld];
            b.dir = kvtest::UniqueTempDir("kv_postdec_large").string();
            volbuild::LargeOptions opt;
            opt.layout = layout;
            opt.recordRangeItems = true;
            opt.records = 12500;
            volbuild::DatabaseSpec spec = volbuild::LargeSpec(opt);
            spec.keepTokens = true;
            volbuild::VolumeSpec volume;
            volume.label = "LARGE1";
            volume.databases.push_back(spec);
            volbuild::VolumeResult r = volbuild::BuildVolume(b.dir, volume);
            const volbuild::DatabaseFiles& files = r.databases[0];
            b.settings = files.settings;
            b.firstRecord = files.firstRecord;
            b.lastRecord = files.lastRecord;
            for (const volbuild::TokenPosting& t : files.tokens) {
                if (t.term.empty() || t.stopword) {
                    continue;
                }
                b.terms[t.term].push_back(t.posting);
                char field[6];
                std::snprintf(field, sizeof field, "%05u", t.posting.field);
                b.fieldTerms[field + t.term].push_back(t.posting);
            }
        }
    }
    static void TearDownTestSuite() {
        for (const BuiltLayout& b : built_) {
            std::error_code ignored;
            std::filesystem::remove_all(b.dir, ignored);
        }
    }

    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
    }

    // The lists of one index of the layout, each with the postings the
    // plain evaluation gives (records only for a bitmap).
    static std::vector<ExpectedList> Lists(const BuiltLayout& b, bool fieldIndex) {
        const std::string path = b.dir + (fieldIndex ? "/LRGE.V" : "/LRGE.D");
        const Evaluation& evaluation = fieldIndex ? b.fieldTerms : b.terms;
        std::vector<ExpectedList> out;
        StndBtreeObject_t bt;
        StndBtreePtrCreate(&bt, path.c_str(), fieldIndex ? BTREE_KIND_FIELD : BTREE_KIND_TERM);
        bt.Activate(&bt);
        BtreeEntry_t e{};
        for (int ok = bt.First(&bt, &e); ok; ok = bt.Next(&bt, &e)) {
            const u8* v = e.value;
            if ((v[1] >> 4) == 9 || (v[1] >> 4) == 10) {
                continue;  // postings held in the entry
            }
            ExpectedList l;
            l.key = e.key;
            l.offset = (static_cast<u32>(v[1]) << 24 | static_cast<u32>(v[2]) << 16 |
                        static_cast<u32>(v[3]) << 8 | v[4]) &
                       0x7FFFFFFF;
            l.field = fieldIndex ? static_cast<u16>(std::stoul(l.key.substr(0, 5))) : 0;
            const auto found = evaluation.find(l.key);
            if (found != evaluation.end()) {
                std::vector<volbuild::Posting> postings = found->second;
                std::sort(postings.begin(), postings.end());
                postings.erase(std::unique(postings.begin(), postings.end()), postings.end());
                for (const volbuild::Posting& p : postings) {
                    l.keys.push_back(InvertKey(p.record, p.field, p.sub, p.word));
                }
            }
            out.push_back(std::move(l));
        }
        bt.DeActivate(&bt);
        bt.Destroy(&bt);
        return out;
    }

    static inline BuiltLayout built_[2];  // VXCI, old layout
};

// What a list gives after the filter: the keys of the fields the pairs take.
std::vector<u64> Filtered(const std::vector<u64>& keys, const std::vector<u32>& pairs, u32 mode) {
    std::vector<u64> out;
    for (u64 k : keys) {
        const u32 field = static_cast<u32>(k >> 16) & 0xFFFF;
        for (size_t i = 0; i < pairs.size(); i += 2) {
            if (mode == 1 ? field == pairs[i] : (field >= pairs[i] && field <= pairs[i + 1])) {
                out.push_back(k);
                break;
            }
        }
    }
    return out;
}

// Postings of a bitmap: the records, field (start field or 0xFFFF), 0xFF, 0xFF.
bool IsBitmapKey(u64 k) {
    return (k & 0xFFFF) == 0xFFFF;
}

TEST_F(LargeSweepTest, EveryListDecodesFiltersAndSkipsAsThePlainEvaluation) {
    const u32 strides[] = {1, 10, 100, 1000};
    for (bool old : {false, true}) {
        const BuiltLayout& b = built_[old];
        ConfigObject_t* config = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config);
        for (const auto& [tag, value] : b.settings) {
            ConfigStoreItem(config, tag.c_str(), value.c_str(), static_cast<u32>(value.size() + 1));
        }
        const std::string inverted = b.dir + "/LRGE.I0";
        ConfigStoreItem(config, ":19", inverted.c_str(), static_cast<u32>(inverted.size() + 1));
        mmHandle handle = InvertAccessCreate(config);
        ASSERT_NE(handle, nullptr);
        auto* a = static_cast<InvertAccessObject_t*>(handle);
        size_t lists = 0, bitmaps = 0, postings = 0;
        for (bool fieldIndex : {false, true}) {
            u32 n = 0;
            for (const ExpectedList& l : Lists(b, fieldIndex)) {
                SCOPED_TRACE(testing::Message() << (old ? "old " : "VXCI ")
                                                << (fieldIndex ? "field " : "term ") << l.key);
                ++n;
                ++lists;
                postings += l.keys.size();
                InvertObject_t d;
                ASSERT_EQ(a->CreateDecoder(a, &d, 0, l.offset, 0, l.field, nullptr, 0, 2048, 2), 1);
                // Whole: by Next, by InvertStep or by Read, in turn.
                std::vector<u64> got;
                if (n % 3 == 2) {
                    InvertPosting_t pairs[37];
                    for (u32 k; (k = d.Read(&d, pairs, 37)) > 0;) {
                        for (u32 i = 0; i < k; ++i) {
                            got.push_back(InvertKey(pairs[i].record, pairs[i].field, pairs[i].sub,
                                                    pairs[i].word));
                        }
                    }
                } else {
                    for (n % 3 ? InvertStep(&d) : d.Next(&d); d.record != INVERT_END;
                         n % 3 ? InvertStep(&d) : d.Next(&d)) {
                        got.push_back(KeyOf(d));
                    }
                }
                d.Destroy(&d);
                const bool bitmap = !got.empty() && IsBitmapKey(got[0]);
                bitmaps += bitmap;
                std::vector<u64> expected = l.keys;
                if (bitmap) {
                    // Records only: the list's field (the start field for a
                    // field's bitmap), sub-unit and word all ones.
                    const u64 low =
                        (fieldIndex ? static_cast<u64>(l.field) : 0xFFFF) << 16 | 0xFFFF;
                    std::vector<u64> records;
                    for (u64 k : expected) {
                        const u64 r = (k >> 32) << 32 | low;
                        if (records.empty() || records.back() != r) {
                            records.push_back(r);
                        }
                    }
                    expected = records;
                }
                ASSERT_EQ(got, expected);

                // Filtered: single fields (mode 1) and ranges (mode 2). Lists
                // without field numbers and bitmaps are not filtered.
                const u32 mode = 1 + n % 2;
                const std::vector<u32> pairs =
                    mode == 1 ? std::vector<u32>{1, 1, 3, 3} : std::vector<u32>{2, 3};
                ASSERT_EQ(a->CreateDecoder(a, &d, 0, l.offset, 0, l.field, pairs.data(),
                                           static_cast<u32>(pairs.size() / 2), 2048, 2),
                          1);
                std::vector<u64> filtered;
                for (d.Next(&d); d.record != INVERT_END; d.Next(&d)) {
                    filtered.push_back(KeyOf(d));
                }
                d.Destroy(&d);
                const bool unfiltered = bitmap || (fieldIndex && !old);
                ASSERT_EQ(filtered, unfiltered ? expected : Filtered(expected, pairs, mode));

                // SkipTo at one stride (at most 2000 jumps from a little
                // before the first posting), then past the last record: each
                // lands on the first posting at or after its record.
                const u32 stride = strides[n % 4];
                ASSERT_EQ(a->CreateDecoder(a, &d, 0, l.offset, 0, l.field, nullptr, 0, 2048, 2), 1);
                const u32 first = expected.empty() ? 0 : static_cast<u32>(expected[0] >> 32);
                u32 target = first > n % 7 ? first - n % 7 : 0;
                size_t at = 0;
                for (int jump = 0; jump <= 2000; ++jump, target += stride) {
                    if (jump == 2000) {
                        target = b.lastRecord + 1;
                    }
                    d.SkipTo(&d, target, 0);
                    while (at < expected.size() && (expected[at] >> 32) < target) {
                        ++at;
                    }
                    if (at == expected.size()) {
                        ASSERT_EQ(d.record, INVERT_END) << "target " << target;
                        break;
                    }
                    ASSERT_EQ(KeyOf(d), expected[at]) << "target " << target;
                }
                d.Destroy(&d);
            }
        }
        EXPECT_EQ(LastErrorCode(), 0u);
        EXPECT_GT(lists, 10000u);
        EXPECT_GT(postings, 500000u);
        if (!old) {
            EXPECT_GT(bitmaps, 0u);
        }
        a->Destroy(a);
        mmFree(handle);
        ConfigDeActivate(config);
        ConfigDestroy(config);
        mmFree(config);
    }
}

}  // namespace

#endif  // !_WIN32
