// The local database list over real CD-ROM drives (the Wine prefix's E: and
// F:, see wine_drives_test_support.h): a builder volume in drive E lists its
// database with volume-qualified file tags that read the disc's files, and
// Refresh follows a disc swap and a disc moved to drive F.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/localdb/dblist.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/tests/wine_drives_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/searchcache.h"
#include "tools/volbuild/volbuild.h"

namespace dblist_cdrom_win32_test {

namespace fs = std::filesystem;

u32 gClock = 10000;
u32 TestClock() {
    return gClock;
}

// The drives the volume table sees: the scratch directory's drive (the
// current one, holding the core resource file) and the two CD-ROM drives.
char gScratchDrive = 'C';
u32 ScratchAndCdDrives() {
    return (1u << (gScratchDrive - 'A')) | (1u << ('E' - 'A')) | (1u << ('F' - 'A'));
}
int ScratchDrive() {
    return gScratchDrive - 'A';
}

class DbListCdromWin32Test : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        if (!winedrives::Present()) {
            GTEST_SKIP() << "no CD-ROM drives: KV_WINE_DRIVE_E and KV_WINE_DRIVE_F are set by "
                            "scripts/wine-run.sh";
        }
        for (char letter : {'E', 'F'}) {
            ASSERT_EQ(winedrives::Unusable(letter), "");
        }
        native_ = dir_.string() + "\\";
        gScratchDrive = static_cast<char>(native_[0] & ~0x20);
        ASSERT_NE(gScratchDrive, 'E');
        ASSERT_NE(gScratchDrive, 'F');
        fs::create_directories(dir_ / "RSC");
        volbuild::WriteFile((dir_ / "RSC" / "vxcore.rsc").string(), volbuild::CoreResourceImage());

        // MINI1 in drive E, drive F empty.
        mini_ = WriteMini('E');
        winedrives::Clear('F');
        ASSERT_TRUE(winedrives::Insert('E'));
        ASSERT_TRUE(winedrives::Insert('F'));
        gClock = 10000;
        inserted_ = true;
    }
    void TearDown() override {
        if (list_) {
            list_->Destroy(list_);
            mmFree(list_);
        }
        NativeFSTerminate();
        if (inserted_) {
            for (char letter : {'E', 'F'}) {
                winedrives::Clear(letter);
                winedrives::Insert(letter);
            }
        }
        RuntimeTest::TearDown();
    }

    // The MINI volume (label MINI1) laid out in the drive's directory.
    static volbuild::VolumeResult WriteMini(char letter) {
        winedrives::Clear(letter);
        volbuild::VolumeResult built =
            volbuild::BuildMini(winedrives::MediumPath(letter).string(), volbuild::MiniOptions{});
        winedrives::SetLabel(letter, "MINI1");
        return built;
    }
    // Another disc, DISC2: the MINI database under the code NEW1.
    static void WriteDisc2(char letter) {
        winedrives::Clear(letter);
        volbuild::VolumeSpec spec;
        spec.label = "DISC2";
        spec.databases.push_back(volbuild::MiniSpec());
        spec.databases.back().code = "NEW1";
        spec.databases.back().title = "The second disc";
        volbuild::BuildVolume(winedrives::MediumPath(letter).string(), spec);
        winedrives::SetLabel(letter, "DISC2");
    }

    DBList_t* MakeList() {
        NativeFSResetForTests();
        VolumeOs& os = VolumeOsCalls();
        os.logicalDrives = ScratchAndCdDrives;
        os.currentDrive = ScratchDrive;
        os.clock = TestClock;
        NativeFSInitialize(nullptr);
        std::string rsc = native_ + "RSC\\";
        mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
        std::memcpy(path, rsc.c_str(), rsc.size() + 1);
        NativeFSSetOverrideDirectory(path);
        list_ = LocalDBListCreate(nullptr);
        return list_;
    }

    std::string Info(u32 index, const char* tag) {
        ConfigObject_t* c = list_->GetInfo(list_, index);
        if (!c) {
            return "(no entry)";
        }
        ConfigActivate(c);
        u32 length = ConfigGetItemLength(c, tag);
        const char* value = ConfigGetItem(c, tag, nullptr, 0);
        std::string text = length == CONFIG_NO_ITEM ? "(absent)"
                           : value                  ? std::string(value, strnlen(value, length))
                                                    : "(empty)";
        ConfigDeActivate(c);
        return text;
    }
    std::string Codes() {
        std::string codes;
        for (u32 i = 0; i < list_->Count(list_); ++i) {
            codes += (i ? " " : "") + Info(i, CFG_L01_CODE);
        }
        return codes;
    }
    static u32 FileSize(const std::string& name) {
        u32 size = 0;
        mmHandle h = VXLoadFile(name.c_str(), 3, 1, &size);
        mmFree(h);
        return h ? size : 0;
    }

    std::string native_;
    volbuild::VolumeResult mini_;
    DBList_t* list_ = nullptr;
    bool inserted_ = false;
};

TEST_F(DbListCdromWin32Test, BuilderVolumeInTheDriveListsItsDatabase) {
    MakeList();
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(list_->Refresh(list_), 1);
    ASSERT_EQ(Codes(), "MINI");
    EXPECT_EQ(Info(0, CFG_54_VOLUME), "MINI1:E");
    EXPECT_EQ(Info(0, CFG_L03_TITLE), volbuild::MiniSpec().title);
    EXPECT_EQ(Info(0, CFG_L32_IS_DATABASE), "1");

    // The file tags are volume-qualified paths that read the disc's files.
    std::string text = Info(0, CFG_21_RECORD_TEXT);
    EXPECT_EQ(text.rfind("MINI1:E:", 0), 0u) << text;
    ASSERT_EQ(mini_.databases.size(), 1u);
    EXPECT_EQ(FileSize(text), mini_.databases[0].files.at("T0").size());
    EXPECT_EQ(LastErrorCode(), 0u);

    u32 count = 0;
    EXPECT_EQ(list_->LocateVolume(list_, "MINI1", &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(list_->LocateVolume(list_, ":F", &count), -1);  // an empty drive
    EXPECT_EQ(list_->Locate(list_, "mini"), 0);
    gClock += 101;
    EXPECT_EQ(list_->Refresh(list_), 0);  // the same disc
}

TEST_F(DbListCdromWin32Test, RefreshFollowsADiscSwapAndAMovedDisc) {
    MakeList();
    ASSERT_EQ(list_->Refresh(list_), 1);
    ASSERT_EQ(Codes(), "MINI");

    // DISC2 takes MINI1's place in drive E.
    WriteDisc2('E');
    ASSERT_TRUE(winedrives::Insert('E'));
    gClock += 101;
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "NEW1");
    EXPECT_EQ(Info(0, CFG_54_VOLUME), "DISC2:E");
    EXPECT_EQ(Info(0, CFG_L03_TITLE), "The second disc");
    EXPECT_EQ(list_->Locate(list_, "MINI"), -1);

    // MINI1 turns up in drive F: listed after drive E.
    WriteMini('F');
    ASSERT_TRUE(winedrives::Insert('F'));
    gClock += 101;
    EXPECT_EQ(list_->Refresh(list_), 1);
    EXPECT_EQ(Codes(), "NEW1 MINI");
    EXPECT_EQ(Info(1, CFG_54_VOLUME), "MINI1:F");
    EXPECT_EQ(Info(1, CFG_21_RECORD_TEXT).rfind("MINI1:F:", 0), 0u) << Info(1, CFG_21_RECORD_TEXT);
    EXPECT_EQ(FileSize(Info(1, CFG_21_RECORD_TEXT)), mini_.databases[0].files.at("T0").size());
    u32 count = 0;
    EXPECT_EQ(list_->LocateVolume(list_, "MINI1", &count), 1);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(LastErrorCode(), 0u);
}

}  // namespace dblist_cdrom_win32_test
