// The POSIX drive map: drive letters over directories, labels from the
// label file, case-insensitive paths, a disc swap, a missing medium, and a
// file found again after its disc moved to another drive.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"

namespace volume_posix_test {

namespace fs = std::filesystem;

// The fixture turns temporary directories into drives C, E and F, and the tests run the POSIX
// volume and file code against them. SetUp maps the drives before a test calls NativeFSInitialize,
// which fills the volume table from that map. Later calls to NativeFSMapDrive act out a disc being
// swapped or moved. Time comes from this counter, so a test lets a second pass by adding to it
// instead of waiting.
u32 g_clock = 10000;
u32 TestClock() {
    return g_clock;
}

class VolumePosixTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        NativeFSLoadDriveMap("");
        fs::create_directories(dir_ / "sys");
        fs::create_directories(dir_ / "disc1" / "Data");
        // The newline is not part of the label: lookups give DISC1:E. Disc 2 is written without
        // one and works the same.
        Write(dir_ / "disc1" / ".windows-label", "DISC1\n");
        Write(dir_ / "disc1" / "Data" / "Disc.Dbl", "disc list");
        NativeFSMapDrive('C', (dir_ / "sys").c_str(), VOLUME_DRIVE_FIXED, "SYS");
        NativeFSMapDrive('E', (dir_ / "disc1").c_str(), VOLUME_DRIVE_CDROM, nullptr);
        // This directory is never created, which makes F a drive that exists but holds no medium.
        NativeFSMapDrive('F', (dir_ / "nothing").c_str(), VOLUME_DRIVE_CDROM, nullptr);
        VolumeOsSetCurrentDrive('C');
        VolumeOsCalls().clock = TestClock;  // the label checks' pace
    }
    void TearDown() override {
        NativeFSTerminate();
        NativeFSLoadDriveMap("");
        RuntimeTest::TearDown();
    }
    static void Write(const fs::path& path, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the next step reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Str(const char* s) { return s ? s : "(null)"; }
    static std::string Take(mmHandle h) {
        // The text is copied out before the handle is freed.
        std::string s = h ? static_cast<const char*>(h) : "(null)";
        mmFree(h);
        return s;
    }
    // The whole of a file through a file object.
    static std::string ReadAll(const std::string& name) {
        u32 size = 0;
        mmHandle h = VXLoadFile(name.c_str(), 3, 1, &size);
        // The string is built from the reported size, so the data need not end in a null byte, and
        // an empty file stays distinct from a missing one.
        std::string s = h ? std::string(static_cast<const char*>(h), size) : "(none)";
        mmFree(h);
        return s;
    }
};

TEST_F(VolumePosixTest, MappedDrivesAreVolumes) {
    NativeFSInitialize(nullptr);
    ASSERT_EQ(NativeFSVolumeCountForTests(), 3u);
    EXPECT_EQ(Str(NativeFSLookupVolume(nullptr, 0)), "SYS:C");
    EXPECT_EQ(Str(NativeFSLookupVolume("disc1", 0)), "DISC1:E");
    // This 'C' is the state letter of a CD-ROM, not the drive letter: the lookup above made
    // DISC1:E the current volume.
    EXPECT_EQ(NativeFSGetDriveType(), 'C');
    EXPECT_EQ(NativeFSLookupVolume(":F", 0), nullptr);  // no medium
    EXPECT_GT(NativeFSFreeSpace64(), 0u);

    NativeFSActivate();
    std::string volumes;
    for (const char* v = NativeFSFirstVolume(0); v; v = NativeFSNextVolume()) {
        volumes += std::string(v) + " ";
    }
    EXPECT_EQ(volumes, "SYS:C DISC1:E ");
    // The file search below lists the current volume, so DISC1 has to be selected again after the
    // walk over the volumes.
    NativeFSLookupVolume("DISC1", 0);
    EXPECT_EQ(Str(NativeFSLookupFilename("*")), ".windows-label");
    EXPECT_EQ(Str(NativeFSNextFilename()), "Data");
    NativeFSDeActivate();
}

TEST_F(VolumePosixTest, PathsResolveWhateverTheCaseOnDisk) {
    NativeFSInitialize(nullptr);
    std::string path = Take(NativeFSMakePath("DISC1:E", "\\DATA", "disc.dbl", 0));
    EXPECT_EQ(path, "DISC1:E:\\DATA\\DISC.DBL");
    EXPECT_EQ(ReadAll(path), "disc list");
    char host[1024];
    // The upper-case path is matched against the names on disk, and the result carries their real
    // spelling, Data/Disc.Dbl.
    ASSERT_EQ(VolumeOsHostPath("E:\\DATA\\DISC.DBL", host, sizeof host), 1);
    EXPECT_EQ(std::string(host), (dir_ / "disc1" / "Data" / "Disc.Dbl").string());
    EXPECT_EQ(VolumeOsHostPath("Q:\\X", host, sizeof host), 0);  // no such drive
    EXPECT_EQ(ReadAll("Q:\\X"), "(none)");
    // A path on an unmapped drive just yields no file; it records no error.
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(VolumePosixTest, SwappedDiscIsAChange) {
    NativeFSInitialize(nullptr);
    // The first call takes note of the labels, so the swap below has something to differ from.
    EXPECT_EQ(NativeFSVolumesChanged(), 0);
    fs::create_directories(dir_ / "disc2");
    Write(dir_ / "disc2" / ".windows-label", "DISC2");
    NativeFSMapDrive('E', (dir_ / "disc2").c_str(), VOLUME_DRIVE_CDROM, nullptr);
    g_clock += 101;  // labels are read again after a second
    EXPECT_EQ(NativeFSVolumesChanged(), 1);
    EXPECT_EQ(Str(NativeFSLookupVolume(":E", 0)), "DISC2:E");
}

TEST_F(VolumePosixTest, FileIsFoundAgainWhenItsDiscMoves) {
    NativeFSInitialize(nullptr);
    VXFILE_T f;
    VXFilePtrCreate(&f, "DISC1:E:\\DATA\\DISC.DBL");
    ASSERT_EQ(f.Open(&f), 1);
    f.Close(&f);

    // The disc leaves drive E and turns up in drive F.
    NativeFSMapDrive('E', (dir_ / "nothing").c_str(), VOLUME_DRIVE_CDROM, nullptr);
    NativeFSMapDrive('F', (dir_ / "disc1").c_str(), VOLUME_DRIVE_CDROM, nullptr);
    // The file object still names drive E, so opening it has to find the disc by its label and
    // rewrite the physical name to drive F.
    ASSERT_EQ(f.Open(&f), 1);
    EXPECT_STREQ(static_cast<const char*>(f.physical.name), "DISC1:F:\\DATA\\DISC.DBL");
    // One byte more than the nine that are read, so the zeroed tail ends the string.
    char text[10] = {};
    EXPECT_EQ(f.Read(&f, text, 0, 9, 0), 9u);
    EXPECT_STREQ(text, "disc list");
    EXPECT_EQ(LastErrorCode(), 0u);
    f.Close(&f);
    f.Destroy(&f);
}

TEST_F(VolumePosixTest, DriveMapSetting) {
    // Two entries count, C and E. X= has no directory and bad has no equals sign, so both are
    // passed over without spoiling the rest.
    EXPECT_EQ(NativeFSLoadDriveMap("C=/tmp,fixed;E=/media/cd,cdrom,DISC1 ; X=;bad"), 2);
    EXPECT_EQ(VolumeOsCalls().driveType("E:\\"), VOLUME_DRIVE_CDROM);
    EXPECT_EQ(VolumeOsCalls().driveType("C:\\"), VOLUME_DRIVE_FIXED);
    EXPECT_EQ(VolumeOsCalls().driveType("X:\\"), VOLUME_DRIVE_NO_ROOT);
    // Bits 2 and 4 stand for C and E. F from SetUp is gone, so loading a map replaces the old one
    // rather than adding to it.
    EXPECT_EQ(VolumeOsCalls().logicalDrives(), (1u << 2) | (1u << 4));
}

}  // namespace volume_posix_test
