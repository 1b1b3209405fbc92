// The volume table over real CD-ROM drives (the Wine prefix's E: and F:, see
// wine_drives_test_support.h): a disc is a volume named by its label and
// letter, its files are read through volume-qualified paths, a new disc in
// the drive is noticed on the label checks' pace, and a disc moved to another
// drive is found there by its label.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/tests/wine_drives_test_support.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"

namespace volume_cdrom_win32_test {

namespace fs = std::filesystem;

u32 gClock = 10000;
u32 TestClock() {
    return gClock;
}

class VolumeCdromWin32Test : public errtest::RuntimeTest {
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
        // DISC1 in drive E, drive F empty.
        WriteDisc('E', "DISC1");
        winedrives::Clear('F');
        ASSERT_TRUE(winedrives::Insert('E'));
        ASSERT_TRUE(winedrives::Insert('F'));
        gClock = 10000;
        VolumeOsCalls().clock = TestClock;  // the label checks' pace
        inserted_ = true;
    }
    void TearDown() override {
        NativeFSTerminate();
        if (inserted_) {
            // Both drives empty again, as the prefix was made.
            for (char letter : {'E', 'F'}) {
                winedrives::Clear(letter);
                winedrives::Insert(letter);
            }
        }
        RuntimeTest::TearDown();
    }

    // A disc with a directory of mixed-case names, in the drive's directory.
    static void WriteDisc(char letter, const std::string& label) {
        winedrives::Clear(letter);
        fs::path medium = winedrives::MediumPath(letter);
        fs::create_directories(medium / "Data");
        std::ofstream(medium / "Data" / "Disc.Dbl", std::ios::binary) << "disc list";
        std::ofstream(medium / "Data" / "other.txt", std::ios::binary) << "x";
        winedrives::SetLabel(letter, label);
    }
    static std::string Str(const char* s) { return s ? s : "(null)"; }
    static std::string Take(mmHandle h) {
        std::string s = h ? static_cast<const char*>(h) : "(null)";
        mmFree(h);
        return s;
    }
    static std::string ReadAll(const std::string& name) {
        u32 size = 0;
        mmHandle h = VXLoadFile(name.c_str(), 3, 1, &size);
        std::string s = h ? std::string(static_cast<const char*>(h), size) : "(none)";
        mmFree(h);
        return s;
    }
    static NativeFSVolume* Drive(char letter) {
        for (u32 i = 0; i < NativeFSVolumeCountForTests(); ++i) {
            NativeFSVolume* v = NativeFSVolumeAtForTests(i);
            if (!v->local && v->drive == letter - 'A') {
                return v;
            }
        }
        return nullptr;
    }

    bool inserted_ = false;
};

TEST_F(VolumeCdromWin32Test, CdRomDriveIsAVolumeNamedByItsLabel) {
    NativeFSInitialize(nullptr);
    for (char letter : {'E', 'F'}) {
        NativeFSVolume* v = Drive(letter);
        ASSERT_NE(v, nullptr) << letter;
        EXPECT_EQ(v->state, 'C') << letter;
        EXPECT_EQ(std::string(v->root), std::string(1, letter) + ":\\");
    }
    struct Case {
        const char* spec;
        const char* name;
    } cases[] = {
        {"DISC1", "DISC1:E"}, {"disc1", "DISC1:E"},  {"DISC1:E", "DISC1:E"}, {":E", "DISC1:E"},
        {"E", "DISC1:E"},     {"DISC1:F", "(null)"}, {":F", ":F"},  // a medium without a label is
                                                                    // named by its letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(Str(NativeFSLookupVolume(c.spec, 0)), c.name);
    }

    NativeFSActivate();
    std::string volumes;
    for (const char* v = NativeFSFirstVolume(0); v; v = NativeFSNextVolume()) {
        volumes += std::string(v) + " ";
    }
    EXPECT_NE(volumes.find("DISC1:E :F "), std::string::npos) << volumes;

    ASSERT_EQ(Str(NativeFSLookupVolume("DISC1", 0)), "DISC1:E");
    EXPECT_EQ(NativeFSGetDriveType(), 'C');
    EXPECT_EQ(Str(NativeFSGetDrive()), "E");
    EXPECT_GT(NativeFSFreeSpace64(), 0u);
    EXPECT_EQ(Str(NativeFSLookupFilename("DATA")), "Data");
    EXPECT_EQ(NativeFSNextFilename(), nullptr);
    NativeFSDeActivate();
}

TEST_F(VolumeCdromWin32Test, VolumeQualifiedPathsReadFilesOfTheDisc) {
    NativeFSInitialize(nullptr);
    std::string path = Take(NativeFSMakePath("DISC1:E", "\\DATA", "disc.dbl", 0));
    EXPECT_EQ(path, "DISC1:E:\\DATA\\DISC.DBL");
    EXPECT_EQ(ReadAll(path), "disc list");
    EXPECT_EQ(ReadAll("DISC1:E:\\DATA\\OTHER.TXT"), "x");
    EXPECT_EQ(ReadAll("DISC1:E:\\DATA\\NOSUCH.TXT"), "(none)");
    ClearError();

    // A path naming the volume by its label alone resolves through the table.
    char volume[VOLUME_TEXT_SIZE] = "";
    char dir[VOLUME_TEXT_SIZE];
    char file[VOLUME_PATH_SIZE];
    ASSERT_EQ(ut_split_volpath("disc1:\\DATA\\DISC.DBL", volume, sizeof volume, dir, sizeof dir,
                               file, sizeof file),
              1);
    EXPECT_STREQ(volume, "DISC1:E");
    EXPECT_STREQ(file, "DISC.DBL");
}

TEST_F(VolumeCdromWin32Test, AnotherDiscIsNoticedOnTheLabelChecksPace) {
    NativeFSInitialize(nullptr);
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC1:E");
    EXPECT_EQ(NativeFSVolumesChanged(), 0);  // first reads are no change

    WriteDisc('E', "DISC2");
    ASSERT_TRUE(winedrives::Insert('E'));
    // Within the second the label is not read again.
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC1:E");
    gClock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 1);
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC2:E");
    EXPECT_EQ(NativeFSLookupVolume("DISC1", 0), nullptr);
    gClock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 0);

    // The disc taken out: the drive's medium has no label any more.
    winedrives::Clear('E');
    ASSERT_TRUE(winedrives::Insert('E'));
    gClock += 100;
    EXPECT_EQ(NativeFSVolumesChanged(), 1);
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), ":E");
    EXPECT_EQ(NativeFSLookupVolume("DISC2", 0), nullptr);
}

TEST_F(VolumeCdromWin32Test, FileIsFoundAgainWhenItsDiscMovesToAnotherDrive) {
    NativeFSInitialize(nullptr);
    VXFILE_T f;
    VXFilePtrCreate(&f, "DISC1:E:\\DATA\\DISC.DBL");
    ASSERT_EQ(f.Open(&f), 1);
    f.Close(&f);

    // The disc leaves drive E and turns up in drive F.
    winedrives::Clear('E');
    ASSERT_TRUE(winedrives::Insert('E'));
    WriteDisc('F', "DISC1");
    ASSERT_TRUE(winedrives::Insert('F'));
    gClock += 100;

    ASSERT_EQ(f.Open(&f), 1);
    EXPECT_STREQ(static_cast<const char*>(f.physical.name), "DISC1:F:\\DATA\\DISC.DBL");
    char text[10] = {};
    EXPECT_EQ(f.Read(&f, text, 0, 9, 0), 9u);
    EXPECT_STREQ(text, "disc list");
    EXPECT_EQ(LastErrorCode(), 0u);
    f.Close(&f);
    f.Destroy(&f);

    EXPECT_EQ(Str(NativeFSLookupVolume("DISC1", 0)), "DISC1:F");
    EXPECT_EQ(NativeFSLookupVolume("DISC1:E", 0), nullptr);
}

}  // namespace volume_cdrom_win32_test
