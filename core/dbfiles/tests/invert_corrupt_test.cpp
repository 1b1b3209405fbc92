// Damaged inverted files: a poked list type, unusable descriptors, blocks
// too short for their entries, postings out of order, cut files, and a
// fixed-seed sweep of byte flips. Each must end the list with an error (or
// decode other valid postings), never crash, hang or end the process.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/dbfiles/invert.h"
#include "core/dbfiles/postdec.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/testsupport/decoderpaths.h"
#include "tools/volbuild/postings.h"

namespace invert_corrupt_test {

using volbuild::Bytes;
using volbuild::InvertedLayout;
using volbuild::Posting;

// The most postings any list here can hold: a decoder that passes it hangs.
constexpr size_t kMaxSteps = 200000;

class InvertCorruptTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
    }
    void TearDown() override {
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }

    // Writes the list into a new inverted file; answers the file's bytes
    // and the list's offset.
    u32 WriteList(InvertedLayout layout, const std::vector<Posting>& list, Bytes* data,
                  unsigned blockBytes = 256) {
        volbuild::InvertedOptions opt;
        opt.layout = layout;
        opt.maxBlockBytes = blockBytes;
        volbuild::InvertedFileWriter w(opt);
        const u32 offset = w.AddPositions(list);
        *data = w.Data();
        return offset;
    }
    void Install(const Bytes& data, size_t length) {
        const std::string path = Path("damaged" + std::to_string(++files_) + ".I0");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(length));
        ConfigStoreItem(config_, CFG_19_INVERTED_FILE, path.c_str(),
                        static_cast<u32>(path.size() + 1));
    }

    // Decodes the list (Next, or SkipTo jumps); answers the postings read,
    // failing the test when the decoder does not end.
    size_t Decode(const Bytes& data, size_t length, u32 offset, bool skip, int* created = nullptr,
                  u32 expectedRecords = 0) {
        Install(data, length);
        mmHandle h = InvertAccessCreate(config_);
        if (!h) {
            return 0;
        }
        auto* a = static_cast<InvertAccessObject_t*>(h);
        InvertObject_t l;
        const int ok = a->CreateDecoder(a, &l, 0, offset, 0, 0, nullptr, 0, 2048, 2);
        InvertExpectRecords(&l, expectedRecords);
        if (created) {
            *created = ok;
        }
        size_t steps = 0;
        u32 target = 0;
        while (steps < kMaxSteps) {
            if (skip) {
                target += 1 + steps % 97;
                l.SkipTo(&l, target, 0);
            } else {
                l.Next(&l);
            }
            if (l.record == INVERT_END) {
                break;
            }
            ++steps;
        }
        EXPECT_LT(steps, kMaxSteps) << "the decoder does not end";
        l.Destroy(&l);
        a->Destroy(a);
        mmFree(h);
        return steps;
    }

    ConfigObject_t* config_ = nullptr;
    int files_ = 0;
};

std::vector<Posting> Ascending(size_t n) {
    std::vector<Posting> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back({static_cast<uint32_t>(10 + i * 7), static_cast<uint16_t>(1 + i % 3), 1,
                       static_cast<uint8_t>(1 + i % 5)});
    }
    return out;
}

TEST_F(InvertCorruptTest, UnknownListTypesFailTheOpen) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        Bytes data;
        const u32 offset = WriteList(layout, Ascending(20), &data);
        ASSERT_EQ(Decode(data, data.size(), offset, false), 20u);
        for (u8 type : {0, 7, 130, 255}) {
            data[offset] = type;
            int created = -1;
            EXPECT_EQ(Decode(data, data.size(), offset, false, &created), 0u);
            EXPECT_EQ(created, 0);
            EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST);
            ClearError();
        }
    }
}

std::string g_debugLog;
int CaptureDebug(const char* format, va_list args) {
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    g_debugLog += line;
    return 0;
}

// The message names the offset and the file (cut to the buffer), the debug
// log the check, its source file and the whole place.
TEST_F(InvertCorruptTest, DamageReportsSayWhere) {
    CoreDebug = 1;
    NativeSetDebugHandler(CaptureDebug);
    Bytes data;
    const u32 offset = WriteList(InvertedLayout::kOld, Ascending(20), &data);
    data[offset] = 7;  // an unknown list type
    struct Case {
        const char* what;
        size_t length;       // of the file written
        u32 list;            // the offset decoded
        const char* logged;  // the check and its source file
    } cases[] = {
        {"short header", 3, offset, "Corrupt: short header (invert.cpp:"},
        {"unknown list type", data.size(), offset, "Corrupt: damaged posting list (postdec.cpp:"},
        {"cut to its header", volbuild::kInvertedHeaderSize, offset,
         "Corrupt: list past the end of the file (postdec.cpp:"},
        {"a list inside the header", data.size(), 16,
         "Corrupt: list inside the file's header (postdec.cpp:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_debugLog.clear();
        int created = -1;
        Decode(data, c.length, c.list, false, &created);
        if (c.length > 3) {
            EXPECT_EQ(created, 0);  // the list's head tells
        }
        EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST);
        const std::string path = Path("damaged" + std::to_string(files_) + ".I0");
        const std::string message = LastErrorMsg();
        const std::string prefix = "Error 010E: The inverted file is damaged: offset ";
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        const size_t of = message.find(" of ", prefix.size());
        ASSERT_NE(of, std::string::npos) << message;
        const u64 at = std::stoull(message.substr(prefix.size(), of - prefix.size()));
        if (c.length == 3) {
            EXPECT_EQ(at, 3u);  // the header is cut after three bytes
        } else {
            EXPECT_GE(at, c.list);
            EXPECT_LE(at, c.list + 8u);  // the list's head
        }
        EXPECT_EQ((path + ".").rfind(message.substr(of + 4), 0), 0u) << message;
        EXPECT_NE(g_debugLog.find(c.logged), std::string::npos) << g_debugLog;
        EXPECT_NE(g_debugLog.find("offset " + std::to_string(at) + " of " + path),
                  std::string::npos)
            << g_debugLog;
        ClearError();
    }
}

TEST_F(InvertCorruptTest, DescriptorsMustHoldTheirEntries) {
    Bytes data;
    const u32 offset = WriteList(InvertedLayout::kVxci, Ascending(40), &data);
    struct Case {
        u8 length, recordBits, fieldBits, subBits, wordBits;
    } cases[] = {
        {0, 1, 1, 1, 1}, {9, 1, 1, 1, 1}, {2, 16, 16, 16, 16}, {1, 4, 4, 0, 0}, {8, 17, 0, 0, 0}};
    for (const Case& c : cases) {
        Bytes poked = data;
        for (size_t d : {64, 72, 80}) {
            poked[d] = c.length;
            poked[d + 1] = 0;
            poked[d + 2] = c.recordBits;
            poked[d + 3] = c.fieldBits;
            poked[d + 4] = c.subBits;
            poked[d + 5] = c.wordBits;
        }
        EXPECT_EQ(Decode(poked, poked.size(), offset, false), 0u);
        EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST);
        ClearError();
    }
}

TEST_F(InvertCorruptTest, ShortBlocksAndPostingsOutOfOrder) {
    Bytes data;
    const u32 offset = WriteList(InvertedLayout::kOld, Ascending(30), &data);
    const size_t block = offset + 2;  // after the list header
    for (unsigned length : {1u, 2u, 3u, 6u, 7u}) {
        Bytes poked = data;
        poked[block] = 0;
        poked[block + 1] = static_cast<u8>(length);
        EXPECT_EQ(Decode(poked, poked.size(), offset, false), 0u) << length;
        EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST);
        ClearError();
    }
    // The third entry's record offset set below the second's.
    Bytes poked = data;
    const size_t third = block + 4 + 2 * 4;
    ASSERT_TRUE(poked[third] & 0x80);  // a short entry
    poked[third] = 0x80;
    poked[third + 1] = 0x00;
    EXPECT_EQ(Decode(poked, poked.size(), offset, false), 2u);
    EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST);
    ClearError();

    // VXCI: a block header whose length runs past the entries, and one of
    // no entries.
    const u32 vxci = WriteList(InvertedLayout::kVxci, Ascending(30), &data);
    poked = data;
    poked[vxci + 3] = 0x80;
    poked[vxci + 4] = 0x00;
    EXPECT_EQ(Decode(poked, poked.size(), vxci, false), 0u);
    EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST);
    ClearError();
}

TEST_F(InvertCorruptTest, CutFilesEndWithAnError) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        Bytes data;
        const u32 offset = WriteList(layout, Ascending(3000), &data);
        for (size_t cut : {data.size() - 1, data.size() / 2, static_cast<size_t>(offset) + 5,
                           static_cast<size_t>(offset) + 1}) {
            for (bool skip : {false, true}) {
                Decode(data, cut, offset, skip);
                EXPECT_EQ(LastErrorCode(), INVERT_ERR_BAD_LIST) << cut;
                ClearError();
            }
        }
    }
}

// The record range comes from the text index, and a bitmap's length from
// the range: a list holding records past the range (a text index cut short)
// fails naming the text index and the first record it lacks, and a bitmap
// whose records disagree with its dictionary entry fails as damaged, whether
// it is stepped through or skipped over.
TEST_F(InvertCorruptTest, ListsMustAgreeWithTheTextIndexRange) {
    volbuild::InvertedOptions opt;
    opt.layout = InvertedLayout::kVxci;
    volbuild::InvertedFileWriter w(opt);
    std::vector<uint32_t> records;
    for (uint32_t r = 1; r <= 2000; r += 3)
        records.push_back(r);
    const u32 bitmap = w.AddBitmap(records, false, 1, 2000);
    const u32 positions = w.AddPositions(Ascending(300));  // records 10..2103
    const Bytes data = w.Data();
    const u32 all = static_cast<u32>(records.size());
    const std::string index = Path("CUT.X");
    ConfigStoreItem(config_, CFG_20_TEXT_INDEX, index.c_str(), static_cast<u32>(index.size() + 1));
    ConfigStoreNumericValue(config_, CFG_D54_FIRST_RECORD, 1);
    struct Case {
        const char* what;
        u32 offset, last, expected;
        size_t read;      // postings read by Next
        u32 code;         // 0: none
        u32 firstLacked;  // the record the message names (0: the inverted file named)
    } cases[] = {
        {"bitmap whole", bitmap, 2000, all, all, 0, 0},
        {"bitmap, entry count unknown", bitmap, 1000, 0, 334, 0, 0},
        {"bitmap, range cut short", bitmap, 1000, all, 334, ERR_RECORD_UNREADABLE, 1003},
        {"bitmap, range cut in a word", bitmap, 1001, all, 334, ERR_RECORD_UNREADABLE, 1003},
        {"bitmap with a record more", bitmap, 2000, all + 1, all, INVERT_ERR_BAD_LIST, 0},
        {"bitmap with a record fewer", bitmap, 2000, all - 1, all, INVERT_ERR_BAD_LIST, 0},
        {"positions whole", positions, 2103, 300, 300, 0, 0},
        {"positions, range cut short", positions, 1000, 300, 0, ERR_RECORD_UNREADABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigStoreNumericValue(config_, CFG_D53_LAST_RECORD, c.last);
        for (bool skip : {false, true}) {
            const size_t read = Decode(data, data.size(), c.offset, skip, nullptr, c.expected);
            if (!skip && c.offset == bitmap) {
                EXPECT_EQ(read, c.read);
            }
            EXPECT_EQ(LastErrorCode(), c.code) << (LastErrorMsg() ? LastErrorMsg() : "");
            const std::string message = LastErrorMsg() ? LastErrorMsg() : "";
            if (c.code == ERR_RECORD_UNREADABLE) {
                EXPECT_NE(message.find(" of " + index), std::string::npos) << message;
                if (c.firstLacked) {
                    EXPECT_NE(message.find("record " + std::to_string(c.firstLacked) + " of "),
                              std::string::npos)
                        << message;
                }
            } else if (c.code == INVERT_ERR_BAD_LIST) {
                EXPECT_NE(message.find(".I0"), std::string::npos) << message;
            }
            ClearError();
        }
    }
}

// The postings a list hands out by Next up to its end, and the error it ends
// with.
struct Reading {
    std::vector<u64> keys;
    u32 error = 0;
    std::string message;
};

TEST_F(InvertCorruptTest, DamageIsFoundTheSameOnEveryPath) {
    // Many postings a record, so that entries of the shortest descriptor
    // come in long runs (the widest processor path decodes them eight at a
    // time), with words close enough to 255 that a flipped word delta
    // carries and word deltas of one bit, which a flip makes 0; in blocks
    // short and long (chunks read on take several short ones).
    std::vector<Posting> list;
    for (uint32_t r = 0; list.size() < 3000; ++r) {
        for (uint32_t k = 0; k < 28; ++k) {
            list.push_back({5 + r * 3, static_cast<uint16_t>(1 + k / 14), 1,
                            static_cast<uint8_t>(40 + 16 * (k % 14))});
        }
    }
    // The file installed last, read on the path in use.
    auto read = [&](u32 offset) {
        Reading out;
        mmHandle h = InvertAccessCreate(config_);
        EXPECT_NE(h, nullptr);
        auto* a = static_cast<InvertAccessObject_t*>(h);
        InvertObject_t l;
        a->CreateDecoder(a, &l, 0, offset, 0, 0, nullptr, 0, 2048, 2);
        for (l.Next(&l); l.record != INVERT_END && out.keys.size() < kMaxSteps; l.Next(&l)) {
            out.keys.push_back(InvertCurrentKey(&l));
        }
        out.error = LastErrorCode();
        out.message = out.error ? LastErrorMsg() : "";
        ClearError();
        l.Destroy(&l);
        a->Destroy(a);
        mmFree(h);
        return out;
    };
    // Every poked file read on every path the processor has, each reading
    // held to the plain path's (plain comes first).
    const kvtest::DecoderPaths paths = kvtest::SupportedDecoderPaths();
    for (unsigned blockBytes : {64u, 256u, 2046u}) {
        Bytes data;
        const u32 offset = WriteList(InvertedLayout::kVxci, list, &data, blockBytes);
        std::mt19937 rng(blockBytes);
        for (int run = 0; run < 80; ++run) {
            Bytes poked = data;
            const size_t at = offset + 3 + rng() % (data.size() - offset - 3);
            poked[at] ^= static_cast<u8>(1u << (rng() % 8));
            Install(poked, poked.size());
            Reading plain;
            for (const PostdecPath path : paths.run) {
                SCOPED_TRACE(testing::Message() << "blocks of " << blockBytes << ", byte " << at
                                                << ", path " << PostdecPathName(path));
                PostdecUsePathForTests(path);
                const Reading got = read(offset);
                if (path == PostdecPath::kPlain) {
                    plain = got;
                    continue;
                }
                EXPECT_EQ(got.keys, plain.keys);
                EXPECT_EQ(got.error, plain.error);
                EXPECT_EQ(got.message, plain.message);
            }
        }
    }
    PostdecResetForTests();
    std::printf("[  paths   ] %s\n", paths.report.c_str());
}

TEST_F(InvertCorruptTest, ByteFlipSweep) {
    for (InvertedLayout layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        Bytes data;
        const u32 offset = WriteList(layout, Ascending(1500), &data, 200);
        std::mt19937 rng(layout == InvertedLayout::kOld ? 17 : 29);
        for (int run = 0; run < 120; ++run) {
            Bytes poked = data;
            const int flips = 1 + static_cast<int>(rng() % 3);
            for (int f = 0; f < flips; ++f) {
                const size_t at =
                    rng() % 3 == 0 ? rng() % 144 : offset + rng() % (data.size() - offset);
                poked[at] ^= static_cast<u8>(1 + rng() % 255);
            }
            Decode(poked, poked.size(), offset, run % 2 == 1);
            ClearError();
        }
    }
}

}  // namespace invert_corrupt_test
