// The BOS target index over link files written with the volume builder's
// B-tree and byte writers: lookups and steps by pattern, link data handed to
// the record extractor, inline keys, and damaged records and headers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/invert.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/boslinks.h"
#include "tools/volbuild/btree.h"
#include "tools/volbuild/bytes.h"
#include "tools/volbuild/postings.h"

namespace {

std::vector<std::string> g_texts;

int RecordingPipeText(RecordExtractorObject_t*, Array_t* text, int length) {
    std::string s(static_cast<size_t>(length), '\0');
    ArrayActivate(text);
    ArrayMemcpyFrom(s.data(), text, 0, static_cast<u32>(length));
    ArrayDeActivate(text);
    g_texts.push_back(s);
    return 1;
}

class BOSIndexTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        g_texts.clear();
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
        reHandle_ = RECreate();
        re_ = static_cast<RecordExtractorObject_t*>(reHandle_);
        re_->SetPipeText = RecordingPipeText;
    }
    void TearDown() override {
        Close();
        re_->Destroy(re_);
        mmFree(reHandle_);
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }
    void Write(const std::string& name, const volbuild::Bytes& bytes) {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    void Store(const char* tag, const std::string& value) {
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }

    // Link keys (uncoded): LINK1 data "hello world"; LINK2 a record whose
    // end lies before its start; LINK3 data running past the file's end;
    // LINK4 an inline key. The header claims the given length.
    void BuildLinks(u32 headerLength) {
        using namespace volbuild;
        Bytes bos;
        PutBE32(bos, headerLength);
        PutBE32(bos, 0);
        auto record = [&](u32 end, u32 start) {
            const u32 at = static_cast<u32>(bos.size());
            PutBE32(bos, end);
            PutBE32(bos, start);
            PutBE32(bos, 0);
            PutBE32(bos, 0);
            return at;
        };
        const u32 link1 = record(16 + 11, 16);
        PutText(bos, "hello world");
        const u32 link2 = record(4, 16);
        const u32 link3 = record(16 + 100, 16);
        PutText(bos, "cut short");
        std::vector<BtreeItem> items;
        items.push_back({ToBytes("LINK1"), ListValue(link1, 1, 1)});
        items.push_back({ToBytes("LINK2"), ListValue(link2, 1, 1)});
        items.push_back({ToBytes("LINK3"), ListValue(link3, 1, 1)});
        items.push_back({ToBytes("LINK4"), InlineOneValue(Posting{7, 1, 1, 1})});
        Write("FL.BOI", BuildBtree(items));
        Write("FL.BOS", bos);
        Store(CFG_L01_CODE, "MINI");
        ConfigStoreNumericValue(config_, CFG_56_CODED_KEYS, 0);
        Store("FL.BOI", Path("FL.BOI"));
        Store("FL.BOS", Path("FL.BOS"));
    }
    DCObject_t* Open() {
        handle_ = BOSTargetIndexCreate(config_, re_);
        if (!handle_) {
            return nullptr;
        }
        index_ = static_cast<DCObject_t*>(handle_);
        index_->Activate(index_);
        return index_;
    }
    void Close() {
        if (index_) {
            index_->DeActivate(index_);
            index_->Destroy(index_);
            mmFree(handle_);
            index_ = nullptr;
        }
    }
    std::string Key() {
        DictWord_t w;
        return index_->GetWord(index_, &w) == DC_STATUS_OK ? std::string(w.term)
                                                           : "#" + std::to_string(w.status);
    }

    ConfigObject_t* config_ = nullptr;
    mmHandle reHandle_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    mmHandle handle_ = nullptr;
    DCObject_t* index_ = nullptr;
};

TEST_F(BOSIndexTest, LooksKeysUpAndHandsTheirLinkDataOn) {
    BuildLinks(8);
    DCObject_t* ix = Open();
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(Key(), "#2");  // nothing before the first lookup
    EXPECT_EQ(ix->PositionRE(ix, 0), 0);
    ix->Locate(ix, "link1");
    EXPECT_EQ(Key(), "LINK1");
    DictWord_t w;
    ix->GetWord(ix, &w);
    EXPECT_STREQ(w.database, "MINI");
    EXPECT_EQ(w.records, 1u);
    EXPECT_EQ(ix->PositionRE(ix, 1), 0);  // only record 0 has link data
    EXPECT_EQ(ix->PositionRE(ix, 0), 1);
    EXPECT_EQ(g_texts, std::vector<std::string>{"hello world"});

    // Patterns and steps.
    ix->Locate(ix, "LINK*");
    EXPECT_EQ(Key(), "LINK1");
    ix->Next(ix);
    ix->Next(ix);
    EXPECT_EQ(Key(), "LINK3");
    ix->Last(ix);
    EXPECT_EQ(Key(), "LINK4");
    ix->Next(ix);
    EXPECT_EQ(Key(), "#2");
    ix->Prev(ix);
    EXPECT_EQ(Key(), "LINK4");
    ix->First(ix);
    EXPECT_EQ(Key(), "LINK1");
    ix->Prev(ix);
    EXPECT_EQ(Key(), "#1");
    ix->Locate(ix, "LINK2:LINK3");
    EXPECT_EQ(Key(), "LINK2");
    ix->Locate(ix, "NOPE");
    EXPECT_EQ(Key(), "#2");

    // An inline key has no link data.
    ix->Locate(ix, "LINK4");
    EXPECT_EQ(Key(), "LINK4");
    EXPECT_EQ(ix->PositionRE(ix, 0), 0);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(BOSIndexTest, DamagedRecordsAndHeaders) {
    // A header claiming more than the file: cut to the file.
    BuildLinks(0xFFFFFFF0u);
    DCObject_t* ix = Open();
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(LastErrorCode(), 0u);
    // An end before the start.
    ix->Locate(ix, "LINK2");
    EXPECT_EQ(ix->PositionRE(ix, 0), 0);
    EXPECT_EQ(LastErrorCode(), BOS_ERR_DAMAGED);
    EXPECT_EQ(Key(), "#4");
    ClearError();
    // Data running past the end: what the file holds.
    ix->Locate(ix, "LINK3");
    EXPECT_EQ(ix->PositionRE(ix, 0), 1);
    EXPECT_EQ(g_texts, std::vector<std::string>{"cut short"});
    EXPECT_EQ(LastErrorCode(), 0u);
    Close();

    // A header shorter than its own length word, and no key file at all.
    BuildLinks(1);
    ConfigDeleteItem(config_, "FL.BOI");
    ix = Open();
    ASSERT_NE(ix, nullptr);
    ix->Locate(ix, "LINK1");
    EXPECT_EQ(Key(), "#2");
    EXPECT_EQ(LastErrorCode(), 0u);
    Close();

    // A data file that does not open fails the creation.
    Store("FL.BOS", Path("MISSING.BOS"));
    EXPECT_EQ(Open(), nullptr);
    EXPECT_NE(LastErrorCode(), 0u);
    ClearError();
}

// The volume builder's link files (which seed the fuzzing of this reader)
// read back link by link.
TEST_F(BOSIndexTest, BuiltLinkFilesReadBack) {
    const volbuild::BosLinkFiles files = volbuild::BosLinkImages(
        {{"TABLE 4", std::string(300, 'x')}, {"LINK1", "hello world"}, {"LINK2", ""}});
    Write("FL.BOI", files.index);
    Write("FL.BOS", files.data);
    Store(CFG_L01_CODE, "MINI");
    ConfigStoreNumericValue(config_, CFG_56_CODED_KEYS, 0);
    Store("FL.BOI", Path("FL.BOI"));
    Store("FL.BOS", Path("FL.BOS"));
    DCObject_t* ix = Open();
    ASSERT_NE(ix, nullptr);
    ix->Locate(ix, "*");
    std::vector<std::string> keys;
    for (std::string key = Key(); key[0] != '#' && keys.size() < 4; key = Key()) {
        keys.push_back(key);
        EXPECT_EQ(ix->PositionRE(ix, 0), 1) << key;
        ix->Next(ix);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"LINK1", "LINK2", "TABLE 4"}));
    EXPECT_EQ(g_texts, (std::vector<std::string>{"hello world", "", std::string(300, 'x')}));
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace
