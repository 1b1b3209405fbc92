// Inverted-file access and posting decoders over inverted files written by
// the volume builder: the MINI database in both layouts (its header lists
// every term's postings), lists written directly (many blocks, gaps of
// every size, bitmaps), and LARGE for skip-to against a plain scan.
#include "core/dbfiles/invert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/invbuf.h"
#include "core/dbfiles/postdec.h"
#include "core/dbfiles/postdec_path.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/testsupport/decoderpaths.h"
#include "tools/testsupport/sharedlarge.h"
#include "tools/testsupport/tempdir.h"
#include "tools/volbuild/volbuild.h"

namespace {

using volbuild::InvertedLayout;
using volbuild::Posting;

// One posting's place, with its parts widened to u32, so that what a decoder reached, what the
// builder was given and what a test spells out can be compared and printed in one form. The order
// is record, field, sub, word.
struct P {
    u32 record;
    u32 field, sub, word;
    bool operator==(const P& o) const {
        return record == o.record && field == o.field && sub == o.sub && word == o.word;
    }
};

// Lets gtest print a readable place when a comparison fails: {4, 1, 1, 3} comes out as R4(1,1,3).
std::ostream& operator<<(std::ostream& os, const P& p) {
    return os << "R" << p.record << "(" << p.field << "," << p.sub << "," << p.word << ")";
}

// Copies the place a decoder stands on. A decoder's members change with its next step, so a test
// that keeps a place must take this copy first.
P At(const InvertObject_t& l) {
    return {l.record, l.field, l.sub, l.word};
}

// Holds an active configuration and at most one open inverted-file access. A test first has the
// build helpers name the files in the configuration, then calls OpenAccess, and reads lists at
// offsets that OffsetOf or a writer supplies.
class InvertTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
    }
    // Undoes the set-up in reverse: the access goes before the configuration it was created from,
    // and the base class comes last. CloseAccess does nothing when the test has closed its access
    // already.
    void TearDown() override {
        CloseAccess();
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }

    // Builds a database volume and names its files in the configuration.
    volbuild::DatabaseFiles Build(const volbuild::DatabaseSpec& spec, const std::string& sub) {
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(spec);
        const std::string dir = Path(sub);
        volbuild::VolumeResult r = volbuild::BuildVolume(dir, volume);
        // The builder's own settings go in first, then the record range and the three file paths,
        // which the tests make up from the directory and the database code. The stored size is one
        // more than the text's, to take in the terminating zero.
        for (const auto& [tag, value] : r.databases[0].settings) {
            ConfigStoreItem(config_, tag.c_str(), value.c_str(),
                            static_cast<u32>(value.size() + 1));
        }
        StoreBitmapRange(config_, r.databases[0].recordNumbers);
        const std::string code = spec.code;
        Store(CFG_17_TERM_INDEX, dir + "/" + code + ".D");
        Store(CFG_18_FIELD_INDEX, dir + "/" + code + ".V");
        Store(CFG_19_INVERTED_FILE, dir + "/" + code + ".I0");
        return r.databases[0];
    }
    // Puts each layout in its own directory. A custom spec is used as it stands: the layout
    // argument then picks just the directory name, so the caller must give the layout the spec was
    // made with.
    volbuild::DatabaseFiles BuildMini(InvertedLayout layout,
                                      volbuild::DatabaseSpec* custom = nullptr) {
        volbuild::MiniOptions opt;
        opt.layout = layout;
        volbuild::DatabaseSpec spec = custom ? *custom : volbuild::MiniSpec(opt);
        return Build(spec, layout == InvertedLayout::kOld ? "old" : "vxci");
    }
    // The builder writes bitmaps over the database's record numbers but
    // does not name that range ("D54", "D53") in any setting: the tests
    // supply it.
    static void StoreBitmapRange(ConfigObject_t* config, const std::vector<uint32_t>& records) {
        // An empty list has no least or greatest element to dereference below. The assertion
        // leaves this helper alone, not the calling test, and needs the helper to return void.
        ASSERT_FALSE(records.empty());
        // The numbers need not be sorted: {4, 2, 9} stores 2 as the first record and 9 as the
        // last.
        const auto [low, high] = std::minmax_element(records.begin(), records.end());
        ConfigStoreNumericValue(config, CFG_D54_FIRST_RECORD, *low);
        ConfigStoreNumericValue(config, CFG_D53_LAST_RECORD, *high);
    }
    void Store(const char* tag, const std::string& value) {
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }

    // Closes the access opened before, so a pointer from an earlier call is dead after this one.
    // Answers null when the creation fails, which the missing-file test relies on.
    InvertAccessObject_t* OpenAccess() {
        CloseAccess();
        access_ = InvertAccessCreate(config_);
        return static_cast<InvertAccessObject_t*>(access_);
    }
    // Destroy ends the object and mmFree gives back its block, in that order. Clearing the handle
    // makes a second call harmless, as when TearDown follows a test that closed its access itself.
    void CloseAccess() {
        if (access_) {
            auto* a = static_cast<InvertAccessObject_t*>(access_);
            a->Destroy(a);
            mmFree(access_);
            access_ = nullptr;
        }
    }

    // The list offset of a term in the term index (0 for inline postings).
    u32 OffsetOf(const std::string& term, bool fieldIndex = false) {
        StndBtreeObject_t bt;
        const char* name =
            ConfigGetStringValue(config_, fieldIndex ? CFG_18_FIELD_INDEX : CFG_17_TERM_INDEX, "");
        StndBtreePtrCreate(&bt, name, fieldIndex ? BTREE_KIND_FIELD : BTREE_KIND_TERM);
        bt.Activate(&bt);
        BtreeEntry_t e{};
        u32 offset = 0;
        // The key found is compared with the term as well, so an entry under another key counts as
        // not found. The answer is then 0, the same as for inline postings; callers that need a
        // real list check for that.
        if (bt.Lookup(&bt, term.c_str(), static_cast<u32>(term.size()), nullptr, &e) &&
            std::string(e.key) == term) {
            const u8* v = e.value;
            // The high four bits of the value's second byte tell the entry's kind. Kinds 9 and 10
            // carry their postings inline and have no list offset to read.
            const u32 kind = v[1] >> 4;
            if (kind != 9 && kind != 10) {
                // The offset is four bytes, high byte first, with the top bit masked off. Bytes 80
                // 00 01 2C have kind 8 and give 0x12C, offset 300.
                offset = (static_cast<u32>(v[1]) << 24 | static_cast<u32>(v[2]) << 16 |
                          static_cast<u32>(v[3]) << 8 | v[4]) &
                         0x7FFFFFFF;
            }
        }
        bt.DeActivate(&bt);
        bt.Destroy(&bt);
        return offset;
    }

    // Every posting of the list from its start.
    static std::vector<P> Scan(InvertAccessObject_t* a, u32 offset, const u32* pairs = nullptr,
                               u32 count = 0, u16 startField = 0) {
        InvertObject_t l;
        // The second argument is the caller's value, here 0; pairs holds count pairs of field
        // bounds, and a null pointer with count 0 reads the list unfiltered.
        a->CreateDecoder(a, &l, 0, offset, 0, startField, pairs, count, 2048, 2);
        std::vector<P> out;
        // A new decoder stands before its first posting, so one Next comes before the first read.
        // The size limit ends the loop should a decoder fail to reach INVERT_END.
        for (l.Next(&l); l.record != INVERT_END && out.size() < 10000000; l.Next(&l)) {
            out.push_back(At(l));
        }
        l.Destroy(&l);
        return out;
    }

    ConfigObject_t* config_ = nullptr;
    mmHandle access_ = nullptr;
};

std::vector<P> ToP(const std::vector<Posting>& in) {
    std::vector<P> out;
    for (const Posting& p : in) {
        out.push_back({p.record, p.field, p.sub, p.word});
    }
    return out;
}

// The postings of LUNG in MINI, in list order. Record 3 is missing and record 4 has field 1 alone;
// the SkipTo checks below depend on both.
const std::vector<P> kLung = {{1, 1, 1, 2}, {1, 2, 1, 1}, {2, 1, 1, 1}, {4, 1, 1, 3}, {5, 2, 1, 1}};

// Reads the same expected postings from both layouts by Next, by Read and by SkipTo. The one
// difference allowed is how SkipTo treats a field on a record it has just reached.
TEST_F(InvertTest, MiniListsDecodeInBothLayouts) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        SCOPED_TRACE(layout == InvertedLayout::kOld ? "old" : "vxci");
        BuildMini(layout);
        InvertAccessObject_t* a = OpenAccess();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->newLayout, layout == InvertedLayout::kVxci ? 1u : 0u);
        const u32 lung = OffsetOf("LUNG");
        ASSERT_NE(lung, 0u);
        EXPECT_EQ(Scan(a, lung), kLung);
        EXPECT_EQ(
            Scan(a, OffsetOf("HEART")),
            (std::vector<P>{{1, 1, 1, 1}, {1, 2, 2, 2}, {3, 2, 1, 1}, {5, 2, 2, 1}, {6, 1, 1, 1}}));
        EXPECT_EQ(Scan(a, OffsetOf("CANCER")),
                  (std::vector<P>{{1, 2, 1, 2}, {2, 1, 1, 2}, {4, 1, 1, 1}}));

        // Filters: single fields (mode 1) and ranges (mode 2).
        const u32 two[] = {2, 2};
        // The last argument counts pairs, not numbers. The pair {2, 2} lets field 2 through, which
        // leaves the second posting of record 1 and the one of record 5.
        EXPECT_EQ(Scan(a, lung, two, 1), (std::vector<P>{{1, 2, 1, 1}, {5, 2, 1, 1}}));
        const u32 range[] = {1, 2};
        EXPECT_EQ(Scan(a, lung, range, 1), kLung);
        // Two pairs, for fields 3 and 7. LUNG has postings in fields 1 and 2, so the scan ends
        // without handing out any.
        const u32 none[] = {3, 3, 7, 7};
        EXPECT_TRUE(Scan(a, lung, none, 2).empty());

        // Read: n = 0 stores nothing; then the whole list and the end marker.
        InvertObject_t l;
        ASSERT_EQ(a->CreateDecoder(a, &l, 77, lung, 0, 0, nullptr, 0, 2048, 2), 1);
        EXPECT_EQ(l.callerValue, 77);
        InvertPosting_t out[8];
        // Reading into no room must not use up a posting: the next Read still gets all five. With
        // room for eight it stops at the list's end and leaves the decoder on the end marker,
        // where a further Next keeps it.
        EXPECT_EQ(l.Read(&l, out, 0), 0u);
        ASSERT_EQ(l.Read(&l, out, 8), 5u);
        EXPECT_EQ(out[3].record, 4u);
        EXPECT_EQ(out[3].word, 3);
        EXPECT_EQ(l.record, INVERT_END);
        EXPECT_EQ(l.field, 0xFFFF);
        l.Next(&l);
        EXPECT_EQ(l.record, INVERT_END);
        l.Destroy(&l);

        // SkipTo: onto a record that is missing, and refined by field. The
        // VXCI layout refines only when already standing on the record.
        ASSERT_EQ(a->CreateDecoder(a, &l, 0, lung, 0, 0, nullptr, 0, 2048, 2), 1);
        l.SkipTo(&l, 3, 0);
        EXPECT_EQ(At(l), (P{4, 1, 1, 3}));
        l.Destroy(&l);
        ASSERT_EQ(a->CreateDecoder(a, &l, 0, lung, 0, 0, nullptr, 0, 2048, 2), 1);
        // Record 4 has no posting in field 2. The VXCI decoder, arriving from outside the record,
        // stops at its first posting in field 1; the old layout applies the field at once and goes
        // on to record 5.
        l.SkipTo(&l, 4, 2);
        EXPECT_EQ(At(l), layout == InvertedLayout::kVxci ? (P{4, 1, 1, 3}) : (P{5, 2, 1, 1}));
        l.SkipTo(&l, 1, 0);  // backwards: stays
        EXPECT_GE(l.record, 4u);
        l.Destroy(&l);
        ASSERT_EQ(a->CreateDecoder(a, &l, 0, lung, 0, 0, nullptr, 0, 2048, 2), 1);
        l.Next(&l);
        // The decoder stands on R1(1,1,2) after Next, so the field counts in both layouts and the
        // skip stays within record 1.
        l.SkipTo(&l, 1, 2);  // standing on R1: both layouts move to field 2
        EXPECT_EQ(At(l), (P{1, 2, 1, 1}));
        l.SkipTo(&l, 9, 0);
        EXPECT_EQ(l.record, INVERT_END);
        l.Destroy(&l);
        CloseAccess();
        EXPECT_EQ(LastErrorCode(), 0u);
    }
}

TEST_F(InvertTest, BitmapListsAndTheirBounds) {
    volbuild::MiniOptions opt;
    volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
    // These two settings have the list of HEART written as a bitmap, which the 0xFF marks checked
    // below confirm.
    spec.index.bitmapShare = 0.5;
    spec.index.bitmapMinRecords = 1;
    BuildMini(InvertedLayout::kVxci, &spec);
    InvertAccessObject_t* a = OpenAccess();
    ASSERT_NE(a, nullptr);
    const std::vector<P> heart = Scan(a, OffsetOf("HEART"));
    // As positions HEART has five postings, two of them in record 1. A bitmap keeps one bit a
    // record, so four remain.
    ASSERT_EQ(heart.size(), 4u);
    const u32 records[] = {1, 3, 5, 6};
    for (size_t i = 0; i < 4; ++i) {
        // A bitmap knows no places within a record: sub and word read 0xFF, and the field reads
        // 0xFFFF when the decoder is given starting field 0.
        EXPECT_EQ(heart[i], (P{records[i], 0xFFFF, 0xFF, 0xFF}));
    }
    // A bitmap never yields a record past D53.
    ConfigStoreNumericValue(config_, CFG_D53_LAST_RECORD, 4);
    // Opened anew after the change of the range. With 4 as the last record, 1 and 3 remain of the
    // records 1, 3, 5 and 6, and a skip to 5 ends the list although the file holds a bit for it.
    a = OpenAccess();
    EXPECT_EQ(Scan(a, OffsetOf("HEART")).size(), 2u);
    InvertObject_t l;
    ASSERT_EQ(a->CreateDecoder(a, &l, 0, OffsetOf("HEART"), 0, 0, nullptr, 0, 2048, 2), 1);
    l.SkipTo(&l, 5, 0);
    EXPECT_EQ(l.record, INVERT_END);
    l.Destroy(&l);
}

TEST_F(InvertTest, HeaderFlagsDescriptorsAndMissingFile) {
    volbuild::MiniOptions opt;
    volbuild::DatabaseSpec spec = volbuild::MiniSpec(opt);
    spec.index.inverted.ownExtractorFlag = true;
    spec.index.inverted.layoutWord = 0x1234;
    BuildMini(InvertedLayout::kVxci, &spec);
    InvertAccessObject_t* a = OpenAccess();
    ASSERT_NE(a, nullptr);
    // Opening the access is what sets ":48", from the flag the builder wrote into the file's
    // header.
    EXPECT_EQ(ConfigGetNumericValue(config_, CFG_48_OWN_EXTRACTOR_COPY, 0), 1);
    EXPECT_EQ(a->layoutWord, 0x1234u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(a->descriptors[i].length, volbuild::kVxciDescriptors[i].length);
        EXPECT_EQ(a->descriptors[i].recordBits, volbuild::kVxciDescriptors[i].recordBits);
        EXPECT_EQ(a->descriptors[i].wordBits, volbuild::kVxciDescriptors[i].wordBits);
        EXPECT_EQ(a->descriptors[i].valid, 1u);
    }
    CloseAccess();

    // Without the flags ":48" is left alone.
    ConfigDeleteItem(config_, CFG_48_OWN_EXTRACTOR_COPY);
    // The setting left by the first opening is deleted beforehand; otherwise its 1 would still be
    // there and the check for 0 would say nothing about this file.
    BuildMini(InvertedLayout::kVxci);
    ASSERT_NE(OpenAccess(), nullptr);
    EXPECT_EQ(ConfigGetNumericValue(config_, CFG_48_OWN_EXTRACTOR_COPY, 0), 0);
    CloseAccess();

    // A missing ":19" or file fails the creation with an error, nothing more.
    ConfigDeleteItem(config_, CFG_19_INVERTED_FILE);
    // Two failures are told apart: no setting at all has its own error code, while for a path that
    // names no file any code will do. The error is cleared between them, so that the second check
    // sees its own.
    EXPECT_EQ(OpenAccess(), nullptr);
    EXPECT_EQ(LastErrorCode(), ERR_SETTING_MISSING);
    ClearError();
    Store(CFG_19_INVERTED_FILE, Path("nothere.I0"));
    EXPECT_EQ(OpenAccess(), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
}

// Lists written straight into an inverted file: long lists over many
// blocks, gaps that need every block header form, odd blocks.
class WrittenListTest : public InvertTest {
  protected:
    // Writes the lists into one file, in the order given, and answers their offsets: offsets[i]
    // belongs to lists[i]. The file name is fixed, so a further call replaces the lists of the
    // last one and leaves its offsets stale.
    std::vector<u32> Write(const volbuild::InvertedOptions& opt,
                           const std::vector<std::vector<Posting>>& lists, bool withFields = true) {
        volbuild::InvertedFileWriter w(opt);
        std::vector<u32> offsets;
        for (const auto& list : lists) {
            offsets.push_back(w.AddPositions(list, withFields));
        }
        const volbuild::Bytes& data = w.Data();
        const std::string path = Path("written.I0");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before an access opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        Store(CFG_19_INVERTED_FILE, path);
        return offsets;
    }
};

// Makes a list in ascending order of record, field, sub and word, the same for the same seed. A
// record gets one to three postings with words 1, 4 and 7. With oneField they differ by sub, not
// by field, to suit a list stored without fields.
std::vector<Posting> RandomList(size_t n, uint32_t seed, uint32_t maxGap, bool oneField = false) {
    std::mt19937 rng(seed);
    std::vector<Posting> out;
    uint32_t record = 1 + rng() % 5;
    while (out.size() < n) {
        const unsigned perRecord = 1 + rng() % 3;
        for (unsigned k = 0; k < perRecord && out.size() < n; ++k) {
            out.push_back({record, static_cast<uint16_t>(oneField ? 1 : 1 + k),
                           static_cast<uint8_t>(oneField ? 1 + k : 1 + rng() % 9),
                           static_cast<uint8_t>(1 + k * 3)});
        }
        const uint32_t gapKind = rng() % 10;
        // Of ten gaps, about seven are 1 to 40 records, two reach up to 70000 or maxGap, whichever
        // is less, and one up to maxGap. maxGap must not be 0, as it is a divisor here.
        record += 1 + (gapKind < 7   ? rng() % 40
                       : gapKind < 9 ? rng() % std::min<uint32_t>(70000, maxGap)
                                     : rng() % maxGap);
    }
    return out;
}

TEST_F(WrittenListTest, LongListsDecodeAndSkipLikeAScan) {
    struct Case {
        InvertedLayout layout;
        unsigned blockBytes;
        size_t n;
        uint32_t maxGap;
    } cases[] = {{InvertedLayout::kVxci, 256, 4096, 600000},
                 {InvertedLayout::kVxci, 31, 4097, 200000},
                 {InvertedLayout::kVxci, 2046, 20000, 100000},
                 {InvertedLayout::kOld, 256, 4096, 30000},
                 {InvertedLayout::kOld, 4000, 4097, 30000}};
    // On the processor path in use (the widest the processor has, or the
    // one KV_DECODER_PATH names) and on the plain path.
    std::vector<PostdecPath> paths = {PostdecPathInUse()};
    // The plain path is added just when it is not the one in use already, so that it does not run
    // twice.
    if (paths[0] != PostdecPath::kPlain) {
        paths.push_back(PostdecPath::kPlain);
    }
    for (const PostdecPath path : paths)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.n << " postings, blocks of " << c.blockBytes
                                            << ", path " << PostdecPathName(path));
            PostdecUsePathForTests(path);
            volbuild::InvertedOptions opt;
            opt.layout = c.layout;
            opt.maxBlockBytes = c.blockBytes;
            const auto list = RandomList(c.n, static_cast<uint32_t>(c.n + c.blockBytes), c.maxGap);
            const auto other = RandomList(50, 5, 100);
            // The long list stands between two short ones: its decoder has to start at an offset
            // inside the file and stop where the list ends, not run on into the neighbour. The
            // third list is read as well, to show that it starts where the writer said.
            const std::vector<u32> offsets = Write(opt, {other, list, other});
            InvertAccessObject_t* a = OpenAccess();
            ASSERT_NE(a, nullptr);
            const std::vector<P> expected = ToP(list);
            ASSERT_EQ(Scan(a, offsets[1]), expected);
            EXPECT_EQ(Scan(a, offsets[2]), ToP(other));

            // SkipTo from a fresh decoder and along one decoder, short and long
            // jumps, onto present and missing records.
            std::mt19937 rng(11);
            InvertObject_t along;
            ASSERT_EQ(a->CreateDecoder(a, &along, 0, offsets[1], 0, 0, nullptr, 0, 2048, 2), 1);
            size_t pos = 0;
            u32 target = 0;
            for (int step = 0; step < 300; ++step) {
                // Three jumps in four are 0 to 63 records, the rest up to five million. A jump of
                // 0 repeats the target, and the decoder must then stay where it is.
                const u32 jump = rng() % 4 == 0 ? rng() % 5000000 : rng() % 64;
                target += jump;
                // The expected place is found by plain stepping: the first posting whose record is
                // not below the target. Targets do not fall, so pos can go on from where it was.
                while (pos < expected.size() && expected[pos].record < target) {
                    ++pos;
                }
                along.SkipTo(&along, target, 0);
                if (pos == expected.size()) {
                    EXPECT_EQ(along.record, INVERT_END);
                    break;
                }
                ASSERT_EQ(At(along), expected[pos]) << "target " << target;
                // A new decoder makes the whole way in one jump and must land where the one that
                // came by many small steps stands.
                InvertObject_t fresh;
                ASSERT_EQ(a->CreateDecoder(a, &fresh, 0, offsets[1], 0, 0, nullptr, 0, 2048, 2), 1);
                fresh.SkipTo(&fresh, target, 0);
                EXPECT_EQ(At(fresh), expected[pos]);
                fresh.Destroy(&fresh);
            }
            along.Destroy(&along);
            EXPECT_EQ(LastErrorCode(), 0u);
            CloseAccess();
        }
}

// Every processor path the processor has decodes, filters and skips as
// the plain path does: lists of both layouts, with and without fields, in
// short and long blocks, with runs of many postings a record (which the
// widest path decodes eight entries at a time).
TEST_F(WrittenListTest, EveryPathDecodesAsThePlainPath) {
    struct Case {
        InvertedLayout layout;
        unsigned blockBytes;
        bool withFields;
    } cases[] = {{InvertedLayout::kVxci, 31, true},   {InvertedLayout::kVxci, 256, true},
                 {InvertedLayout::kVxci, 2046, true}, {InvertedLayout::kVxci, 256, false},
                 {InvertedLayout::kOld, 256, true},   {InvertedLayout::kOld, 4000, true}};
    // Many postings a record, in three fields (three sentences of one field
    // for a list without fields).
    auto dense = [](bool withFields) {
        // Gives 150 records, 3 to 301 by twos, of 20 postings each. k / 7 splits them into groups
        // of 7, 7 and 6, and the words in a group are 1, 10, 19 and so on up to 55.
        std::vector<Posting> out;
        for (uint32_t r = 0; out.size() < 3000; ++r) {
            for (uint32_t k = 0; k < 20; ++k) {
                out.push_back({3 + r * 2, static_cast<uint16_t>(withFields ? 1 + k / 7 : 1),
                               static_cast<uint8_t>(withFields ? 1 : 1 + k / 7),
                               static_cast<uint8_t>(1 + 9 * (k % 7))});
            }
        }
        return out;
    };
    // A single field and a range in one filter. The lists use fields 1 to 3, so field 2 passes;
    // lists without fields ignore the filter.
    const u32 pairs[] = {2, 2, 4, 9};
    // What one path reads of every case: whole lists, filtered lists and
    // the places SkipTo reaches, with the errors met.
    auto readAll = [&]() {
        std::vector<std::vector<P>> out;
        for (const Case& c : cases) {
            volbuild::InvertedOptions opt;
            opt.layout = c.layout;
            opt.maxBlockBytes = c.blockBytes;
            const u32 maxGap = c.layout == InvertedLayout::kOld ? 30000 : 300000;
            const auto sparse = RandomList(5000, c.blockBytes, maxGap, !c.withFields);
            const std::vector<u32> offsets =
                Write(opt, {sparse, dense(c.withFields)}, c.withFields);
            InvertAccessObject_t* a = OpenAccess();
            EXPECT_NE(a, nullptr);
            // The lambda returns a value, so ASSERT_NE cannot be used in it. The short result then
            // fails the size check of the caller.
            if (!a) {
                return out;
            }
            for (const u32 offset : offsets) {
                out.push_back(Scan(a, offset));
                out.push_back(Scan(a, offset, pairs, 2));
                InvertObject_t l;
                EXPECT_EQ(a->CreateDecoder(a, &l, 0, offset, 0, 0, nullptr, 0, 2048, 2), 1);
                std::vector<P> reached;
                // Seeded by the case, not by the path, so that every path is asked for the same
                // jumps and the places reached can be compared one by one.
                std::mt19937 rng(c.blockBytes);
                for (u32 target = 0; l.record != INVERT_END;) {
                    target += rng() % 4 == 0 ? rng() % 20000 : rng() % 16;
                    l.SkipTo(&l, target, 0);
                    // The end marker is recorded too, as the last place, before the loop sees it
                    // and stops.
                    reached.push_back(At(l));
                }
                l.Destroy(&l);
                out.push_back(reached);
            }
            // The error code travels as the record of a made-up posting, so errors are compared
            // along with the readings. Clearing it keeps one case's error out of the next.
            out.push_back({P{LastErrorCode(), 0, 0, 0}});
            ClearError();
            CloseAccess();
        }
        return out;
    };
    std::vector<std::vector<P>> plain;
    kvtest::ForEachDecoderPath([&](PostdecPath path) {
        const std::vector<std::vector<P>> read = readAll();
        // The plain readings are the measure for the others, so this path has to come first: any
        // other would meet an empty list and fail the size check.
        if (path == PostdecPath::kPlain) {
            plain = read;
            // Six cases of seven readings: for each of two lists a scan, a filtered scan and the
            // places skipped to, then the error code. Below, index 16 is therefore case 2, reading
            // 2, the skips in its sparse list.
            EXPECT_EQ(plain.size(), 6u * 7u);
            return;
        }
        ASSERT_EQ(read.size(), plain.size()) << PostdecPathName(path);
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i], plain[i])
                << "path " << PostdecPathName(path) << ", case " << i / 7 << ", read " << i % 7;
        }
    });
}

TEST_F(WrittenListTest, ListsWithoutFieldsKeepTheStartingField) {
    volbuild::InvertedOptions opt;
    const auto list = RandomList(300, 3, 1000, true);
    const std::vector<u32> offsets = Write(opt, {list}, false);
    InvertAccessObject_t* a = OpenAccess();
    ASSERT_NE(a, nullptr);
    const u32 pairs[] = {99, 99};  // ignored by lists without fields
    // Starting field 7 is what the decoder must report for each posting, since the list stores no
    // fields. The pair {99, 99} would let nothing through if it were applied, so the full count
    // shows that it is ignored.
    const std::vector<P> got = Scan(a, offsets[0], pairs, 1, 7);
    ASSERT_EQ(got.size(), list.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].record, list[i].record);
        EXPECT_EQ(got[i].field, 7u);
    }
}

TEST_F(WrittenListTest, BitmapWordsSkipAndEnd) {
    volbuild::InvertedFileWriter w;
    std::vector<uint32_t> records;
    std::mt19937 rng(4);
    // Mostly gaps of 1 to 4 records, and about one in eight of up to 300, so that the bitmap has
    // both dense stretches and long empty ones.
    for (uint32_t r = 100; r < 20000; r += 1 + (rng() % 8 == 0 ? rng() % 300 : rng() % 4)) {
        records.push_back(r);
    }
    const u32 offset = w.AddBitmap(records, true, 100, 20100);
    const volbuild::Bytes& data = w.Data();
    const std::string path = Path("bitmap.I0");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    Store(CFG_19_INVERTED_FILE, path);
    // The range must be the one the bitmap was written with, 100 to 20100, because the file's bits
    // are read against these settings.
    Store(CFG_D54_FIRST_RECORD, "100");
    Store(CFG_D53_LAST_RECORD, "20100");
    InvertAccessObject_t* a = OpenAccess();
    ASSERT_NE(a, nullptr);
    const std::vector<P> all = Scan(a, offset, nullptr, 0, 3);
    ASSERT_EQ(all.size(), records.size());
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], (P{records[i], 3, 0xFF, 0xFF}));
    }
    // The starts lie before the range, on its first record, 31 and 32 records after it, on either
    // side of a 32-record boundary, and well inside. The loop's first skip repeats the start,
    // which must not move the decoder.
    for (u32 start : {0u, 100u, 131u, 132u, 5000u}) {
        InvertObject_t l;
        ASSERT_EQ(a->CreateDecoder(a, &l, 0, offset, 0, 3, nullptr, 0, 2048, 2), 1);
        l.SkipTo(&l, start, 0);
        u32 target = start;
        size_t pos = 0;
        for (int step = 0; step < 200; ++step) {
            while (pos < records.size() && records[pos] < target) {
                ++pos;
            }
            if (pos == records.size()) {
                break;
            }
            l.SkipTo(&l, target, 0);
            ASSERT_EQ(l.record, records[pos]) << "target " << target;
            // Steps alternate between 1 to 31 records and 1 to 400, so that both near and far
            // skips are met from many positions.
            target += 1 + rng() % (step % 2 ? 31 : 400);
        }
        // One past the last record of the range: the list must end, wherever the loop above
        // stopped.
        l.SkipTo(&l, 20101, 0);
        EXPECT_EQ(l.record, INVERT_END);
        l.Destroy(&l);
    }
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(InvertTest, BuffersAndRedirectors) {
    // A list buffer over postings in memory, through a redirector.
    const InvertPosting_t held[] = {{3, 1, 1, 1}, {3, 2, 1, 1}, {8, 1, 2, 3}};
    mmHandle data = mmAlloc(sizeof held, MM_SINGLE, 4, 0);
    std::memcpy(data, held, sizeof held);
    InvertObject_t buffer;
    InvbufHandlePtrCreate(&buffer, data, 3, 5, nullptr);
    EXPECT_EQ(buffer.callerValue, 5);
    // A buffer has no Read, so code that may be handed one has to check the pointer or step with
    // Next.
    EXPECT_EQ(buffer.Read, nullptr);
    InvbufRedirector_t r;
    InvbufRedirectorPtrCreate(&r, &buffer);
    r.Activate(&r);
    r.Next(&r);
    EXPECT_EQ(r.record, 3u);
    // The redirector stands on record 3, field 1; the field moves it on within the record. The
    // next skip asks for record 4, which is not held, and lands on 8.
    r.SkipTo(&r, 3, 2);
    EXPECT_EQ(r.field, 2);
    r.SkipTo(&r, 4, 0);
    EXPECT_EQ(r.record, 8u);
    EXPECT_EQ(r.word, 3);
    r.Next(&r);
    EXPECT_EQ(r.record, INVERT_END);
    r.DeActivate(&r);
    r.Destroy(&r);

    // An empty buffer ends at once.
    InvbufHandlePtrCreate(&buffer, nullptr, 0, 0, nullptr);
    buffer.Next(&buffer);
    EXPECT_EQ(buffer.record, INVERT_END);
    buffer.Destroy(&buffer);

    // Mode 0 is no filter, 1 is pairs whose two bounds are equal, 2 is a pair that spans a range.
    // {3, 3, 7, 7} is two single fields, {3, 5} a range.
    EXPECT_EQ(PostdecFilterMode(nullptr, 0), 0u);
    const u32 singles[] = {3, 3, 7, 7};
    EXPECT_EQ(PostdecFilterMode(singles, 2), 1u);
    const u32 ranges[] = {3, 5};
    EXPECT_EQ(PostdecFilterMode(ranges, 1), 2u);
}

// A buffer's SkipTo reaches a target among its next postings by steps and
// one further on by a search of the buffer: either way it stops where a scan
// does (at the first posting at or after the record, then the field), and
// ends when no posting is left.
TEST_F(InvertTest, BufferSkipsLikeAScan) {
    std::vector<InvertPosting_t> held;
    std::mt19937 rng(5);
    for (u32 record = 1; held.size() < 3000; record += 1 + rng() % 9) {
        // Fields rise within a record, as SkipTo's order needs. The words count down from n, which
        // does no harm, because a skip compares record and field alone. The last record is
        // completed, so the list may run a little over 3000.
        for (u32 field = 1 + rng() % 2, n = 1 + rng() % 4; n > 0; --n, field += 1 + rng() % 3) {
            held.push_back({record, static_cast<u16>(field), 1, static_cast<u8>(n)});
        }
    }
    const u32 count = static_cast<u32>(held.size());
    mmHandle data = mmAlloc(count * static_cast<u32>(sizeof(InvertPosting_t)), MM_SINGLE, 4, 0);
    std::memcpy(data, held.data(), count * sizeof(InvertPosting_t));
    InvertObject_t buffer;
    InvbufHandlePtrCreate(&buffer, data, count, 0, nullptr);
    buffer.Next(&buffer);
    size_t pos = 0;
    u32 record = 1;
    for (int step = 0; step < 600; ++step) {
        // Mostly short jumps (within the next few postings), some long ones.
        record += rng() % 10 == 0 ? rng() % 200 : rng() % 4;
        const u32 field = rng() % 3 == 0 ? rng() % 6 : 0;
        // The order SkipTo is held to: by record, then by field. With field 0 no posting of the
        // wanted record counts as before the target, so its first one is taken.
        auto before = [&](const InvertPosting_t& p) {
            return p.record < record || (p.record == record && p.field < field);
        };
        while (pos < held.size() && before(held[pos])) {
            ++pos;
        }
        buffer.SkipTo(&buffer, record, field);
        if (pos == held.size()) {
            EXPECT_EQ(buffer.record, INVERT_END);
            break;
        }
        const InvertPosting_t& e = held[pos];
        ASSERT_EQ(At(buffer), (P{e.record, e.field, e.sub, e.word}))
            << "skip " << step << " to R" << record << " field " << field;
        // Now and then both the buffer and the model take one plain step, so that later skips also
        // start from a posting beyond the last target. A target already passed must leave the
        // buffer in place.
        if (step % 7 == 0) {
            buffer.Next(&buffer);
            ++pos;
        }
    }
    buffer.SkipTo(&buffer, held.back().record + 1, 0);
    EXPECT_EQ(buffer.record, INVERT_END);
    buffer.Destroy(&buffer);
}

// LARGE: real lists of many blocks and dense bitmaps, skip-to against a scan.
class LargeInvertTest : public InvertTest {
  protected:
    // Runs once for the suite. The arrays are indexed by whether the layout is the old one:
    // element 0 is VXCI, element 1 old. What it keeps is copied into each test's own configuration
    // by UseLarge.
    static void SetUpTestSuite() {
        for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
            volbuild::LargeOptions opt;
            opt.layout = layout;
            const kvtest::LargeVolume& large = kvtest::SharedLarge(opt);
            dirs_[layout == InvertedLayout::kOld] = large.dir;
            settings_[layout == InvertedLayout::kOld] = large.files.settings;
            records_[layout == InvertedLayout::kOld] = large.files.recordNumbers;
        }
    }
    void UseLarge(bool old) {
        for (const auto& [tag, value] : settings_[old]) {
            ConfigStoreItem(config_, tag.c_str(), value.c_str(),
                            static_cast<u32>(value.size() + 1));
        }
        StoreBitmapRange(config_, records_[old]);
        Store(CFG_17_TERM_INDEX, dirs_[old] + "/LRGE.D");
        Store(CFG_18_FIELD_INDEX, dirs_[old] + "/LRGE.V");
        Store(CFG_19_INVERTED_FILE, dirs_[old] + "/LRGE.I0");
    }
    // The list offsets of the index's longest lists.
    std::vector<u32> LongLists(size_t wanted) {
        StndBtreeObject_t bt;
        StndBtreePtrCreate(&bt, ConfigGetStringValue(config_, CFG_17_TERM_INDEX, ""),
                           BTREE_KIND_TERM);
        bt.Activate(&bt);
        std::vector<std::pair<u32, u32>> lists;  // records, offset
        BtreeEntry_t e{};
        for (int ok = bt.First(&bt, &e); ok; ok = bt.Next(&bt, &e)) {
            const u8* v = e.value;
            const u32 kind = v[1] >> 4;
            if (kind == 9 || kind == 10) {
                continue;
            }
            // The record count has 21 bits spread over four bytes: the top bit of v[8] is the
            // highest, then v[5], v[6] and the high half of v[7]. Bytes 01 02 30 in v[5] to v[7],
            // with that bit clear, give 4096 + 32 + 3 = 4131.
            const u32 records = static_cast<u32>(v[8] >> 7) << 20 | static_cast<u32>(v[5]) << 12 |
                                static_cast<u32>(v[6]) << 4 | v[7] >> 4;
            const u32 offset = (static_cast<u32>(v[1]) << 24 | static_cast<u32>(v[2]) << 16 |
                                static_cast<u32>(v[3]) << 8 | v[4]) &
                               0x7FFFFFFF;
            lists.push_back({records, offset});
        }
        bt.DeActivate(&bt);
        bt.Destroy(&bt);
        // Sorting through reverse iterators puts the greatest pair first, so the lists with the
        // most records lead.
        std::sort(lists.rbegin(), lists.rend());
        std::vector<u32> out;
        // The stride grows with the index, so the choice thins out towards shorter lists: 0, 1, 2,
        // 4, 7, 11, 17, 26 for eight lists. Fewer come back when the index runs out.
        for (size_t i = 0; i < lists.size() && out.size() < wanted; i += 1 + i / 2) {
            out.push_back(lists[i].second);
        }
        return out;
    }
    static inline std::string dirs_[2];
    static inline std::vector<std::pair<std::string, std::string>> settings_[2];
    static inline std::vector<uint32_t> records_[2];
};

TEST_F(LargeInvertTest, SkipToAgreesWithAScan) {
    for (bool old : {false, true}) {
        SCOPED_TRACE(old ? "old" : "vxci");
        UseLarge(old);
        InvertAccessObject_t* a = OpenAccess();
        ASSERT_NE(a, nullptr);
        int bitmaps = 0;
        for (u32 offset : LongLists(8)) {
            const std::vector<P> all = Scan(a, offset);
            ASSERT_GT(all.size(), 100u);
            // A sub of 0xFF on the first posting marks a bitmap. The size check above has made
            // sure that there is a first posting.
            bitmaps += all[0].sub == 0xFF;
            std::mt19937 rng(offset);
            InvertObject_t l;
            ASSERT_EQ(a->CreateDecoder(a, &l, 0, offset, 0, 0, nullptr, 0, 2048, 2), 1);
            u32 target = 0;
            size_t pos = 0;
            while (pos < all.size()) {
                // About a third of the jumps cover 32 to 3031 records, the others 1 to 40. The
                // target rises each time, so the loop is sure to pass the last posting and check
                // the end once.
                target += rng() % 3 == 0 ? 32 + rng() % 3000 : 1 + rng() % 40;
                while (pos < all.size() && all[pos].record < target) {
                    ++pos;
                }
                l.SkipTo(&l, target, 0);
                if (pos == all.size()) {
                    EXPECT_EQ(l.record, INVERT_END);
                } else {
                    ASSERT_EQ(At(l), all[pos]) << "target " << target;
                }
            }
            l.Destroy(&l);
        }
        // The VXCI lists chosen must include a bitmap, or the skips over dense bitmaps would go
        // untested without notice.
        if (!old) {
            EXPECT_GT(bitmaps, 0);
        }
        EXPECT_EQ(LastErrorCode(), 0u);
        CloseAccess();
    }
}

}  // namespace
