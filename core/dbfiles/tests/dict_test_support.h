// The fixture of the dictionary tests: the MINI database built on a volume
// in either inverted layout, its configuration, a field table (TI and AB
// with field indexes, FT over the term index; or the one of its feature
// file), the inverted-file access and a recording record extractor.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/invert.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/rehandle.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/volbuild.h"

namespace dicttest {

using volbuild::InvertedLayout;
using Terms = std::vector<std::string>;

using volbuild::InvertedLayout;

// What the recording extractor saw.
struct Positioned {
    u32 record;
    std::vector<std::vector<u32>> hits;  // field, sentence, word
};
// The callbacks below have signatures without a test argument, so they report through globals.
// SetUp and ReleaseDatabase empty them; being inline, they are one set for all sources that
// include this header.
inline std::vector<Positioned> g_positioned;
inline std::vector<u32> g_offered;
inline std::set<u32> g_cached;

// Copies the hits out one by one, so a test can compare them after the call without holding the
// record. Entries stay in call order, and the answer is always 1.
inline int RecordingPosition(RecordExtractorObject_t*, const RERecord_t* record) {
    Positioned p{record->recordNumber, {}};
    for (u32 i = 0; i < RERecordHitEntries(record); ++i) {
        REHit_t h;
        RERecordHitAt(record, i, &h);
        p.hits.push_back({h.field, h.sentence, h.word});
    }
    g_positioned.push_back(p);
    return 1;
}

// Logs the question whatever the answer is. The answer comes from g_cached, which a test fills
// itself; an empty set reports nothing as cached.
inline int RecordingCached(RecordExtractorObject_t*, u32 record) {
    g_offered.push_back(record);
    return g_cached.count(record) ? 1 : 0;
}

// A test builds a database with BuildMini or UseDatabase, then calls Open, then reads through dc_,
// Term or Walk. The dictionary is created on the table, the access and the extractor, so it is
// closed before they are released.
class DictTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        g_positioned.clear();
        g_offered.clear();
        g_cached.clear();
        config_ = static_cast<ConfigObject_t*>(ConfigCreate());
        ConfigActivate(config_);
        reHandle_ = RECreate();
        re_ = static_cast<RecordExtractorObject_t*>(reHandle_);
        // Just these two entries are replaced; the rest of the extractor stays as RECreate made
        // it.
        re_->PositionRE = RecordingPosition;
        re_->IsRecordCached = RecordingCached;
    }
    void TearDown() override {
        // Close must come before the extractor goes, since the dictionary was created with it. The
        // second Close inside ReleaseDatabase then finds dc_ null and does nothing. The
        // configuration goes last.
        Close();
        re_->Destroy(re_);
        mmFree(reHandle_);
        ReleaseDatabase();
        ConfigDeActivate(config_);
        ConfigDestroy(config_);
        mmFree(config_);
        RuntimeTest::TearDown();
    }

    // Appends a field covering the single given number, so the order of calls is the order of the
    // table. The name and the picture must fit shortName and text4 with their terminators.
    void AddField(const char* name, u32 number, u32 indexType, const char* picture = "") {
        FieldInfo_t f{};
        f.position = FIELD_POSITION_LAST;
        std::strcpy(f.shortName, name);
        f.flags = FIELD_SEARCHABLE;
        f.indexType = indexType;
        f.firstNumber = number;
        f.lastNumber = number;
        std::strcpy(f.text4, picture);
        table_->AddField(table_, &f);
    }

    // Runs before a build as well as at the end of a test, so the pointers are tested and set to
    // null. The configuration and the extractor survive it.
    void ReleaseDatabase() {
        Close();
        if (table_) {
            table_->Destroy(table_);
            mmFree(table_);
            table_ = nullptr;
        }
        if (access_) {
            auto* a = static_cast<InvertAccessObject_t*>(access_);
            a->Destroy(a);
            mmFree(access_);
            access_ = nullptr;
        }
        // Because a build passes through here, g_cached has to be filled after BuildMini, not
        // before.
        g_positioned.clear();
        g_offered.clear();
        g_cached.clear();
    }

    // A custom specification is used as it stands. The layout argument then only picks the
    // directory name, so the caller makes the specification for that same layout.
    void BuildMini(InvertedLayout layout, volbuild::DatabaseSpec* custom = nullptr) {
        ReleaseDatabase();
        volbuild::MiniOptions opt;
        opt.layout = layout;
        volbuild::DatabaseSpec spec = custom ? *custom : volbuild::MiniSpec(opt);
        volbuild::VolumeSpec volume;
        volume.label = "MINI1";
        volume.databases.push_back(spec);
        const std::string dir = Path(layout == InvertedLayout::kOld ? "old" : "vxci");
        volbuild::VolumeResult r = volbuild::BuildVolume(dir, volume);
        UseDatabase(dir, r.databases[0], spec.code);
    }

    // Configures the database built into dir and makes its field table
    // (TI 1, AB 2, FT 9 over the term index, then extraFields_; or the
    // feature file's) and inverted-file access.
    void UseDatabase(const std::string& dir, const volbuild::DatabaseFiles& files,
                     const std::string& code) {
        for (const auto& [tag, value] : files.settings) {
            Store(tag.c_str(), value);
        }
        const auto& records = files.recordNumbers;
        // Both iterators are dereferenced below, so the database needs at least one record number.
        const auto [low, high] = std::minmax_element(records.begin(), records.end());
        ConfigStoreNumericValue(config_, CFG_D54_FIRST_RECORD, *low);
        ConfigStoreNumericValue(config_, CFG_D53_LAST_RECORD, *high);
        Store(CFG_L01_CODE, code);
        Store(CFG_17_TERM_INDEX, dir + "/" + code + ".D");
        Store(CFG_18_FIELD_INDEX, dir + "/" + code + ".V");
        Store(CFG_19_INVERTED_FILE, dir + "/" + code + ".I0");
        if (featureFields_) {
            // The fields as the database's feature file describes them.
            Store(CFG_51_FEATURE_FILE, dir + "/" + code + ".DFF");
            // A failed ASSERT leaves only this function. The caller goes on, with table_ or
            // access_ possibly still null.
            ASSERT_EQ(LocalLoadNewFeatureFile(config_), 1);
            table_ = static_cast<FieldTableObject_t*>(LocalNewFieldTableCreate(config_));
            ASSERT_NE(table_, nullptr);
        } else {
            table_ =
                static_cast<FieldTableObject_t*>(GenericFieldTableCreate(code.c_str(), config_));
            AddField("TI", 1, 2);
            AddField("AB", 2, 2);
            AddField("FT", 9, 1);
            // extraFields_ must be filled before the build. With featureFields_ set this branch is
            // not reached and they have no effect.
            for (const ExtraField& f : extraFields_) {
                AddField(f.name.c_str(), f.number, f.indexType, f.picture.c_str());
            }
        }
        access_ = InvertAccessCreate(config_);
        ASSERT_NE(access_, nullptr);
    }
    // The stored length includes the terminator: "XY" is stored with length 3.
    void Store(const char* tag, const std::string& value) {
        ConfigStoreItem(config_, tag, value.c_str(), static_cast<u32>(value.size() + 1));
    }

    // Closes the dictionary already open, so one test can switch between browsing (1) and
    // searching (0) on the same database.
    DCObject_t* Open(u32 browse) {
        Close();
        dcHandle_ = LocalDCCreate(table_, config_, access_, re_, browse);
        EXPECT_NE(dcHandle_, nullptr);
        dc_ = static_cast<DCObject_t*>(dcHandle_);
        dc_->Activate(dc_);
        return dc_;
    }
    void Close() {
        if (dc_) {
            dc_->DeActivate(dc_);
            dc_->Destroy(dc_);
            mmFree(dcHandle_);
            dc_ = nullptr;
            dcHandle_ = nullptr;
        }
    }

    // Puts a failure into the same string as a term, so one comparison covers both: status 2 reads
    // "#2".
    std::string Term() {
        DictWord_t w;
        return dc_->GetWord(dc_, &w) == DC_STATUS_OK ? std::string(w.term)
                                                     : "#" + std::to_string(w.status);
    }
    // The accepted entries from First on.
    std::vector<std::string> Walk() {
        std::vector<std::string> out;
        dc_->First(dc_);
        DictWord_t w;
        // The limit of 100 ends the loop even if Next fails to advance; the test then fails on the
        // comparison instead of hanging.
        while (dc_->GetWord(dc_, &w) == DC_STATUS_OK && out.size() < 100) {
            out.push_back(w.term);
            dc_->Next(dc_);
        }
        return out;
    }

    struct ExtraField {
        std::string name;
        u32 number;
        u32 indexType;
        std::string picture;
    };
    std::vector<ExtraField> extraFields_;
    bool featureFields_ = false;
    ConfigObject_t* config_ = nullptr;
    FieldTableObject_t* table_ = nullptr;
    mmHandle access_ = nullptr;
    mmHandle reHandle_ = nullptr;
    RecordExtractorObject_t* re_ = nullptr;
    mmHandle dcHandle_ = nullptr;
    DCObject_t* dc_ = nullptr;
};

}  // namespace dicttest
