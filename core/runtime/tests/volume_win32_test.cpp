// The volume table over the real Win32 drive and find functions (run under
// Wine in the Windows suite): drives in letter order with their roots and
// types, a label from the medium, local directories found by the system's
// search, and files read through volume-qualified paths.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"

namespace {

namespace fs = std::filesystem;

class VolumeWin32Test : public errtest::RuntimeTest {
  protected:
    void SetUp() override { RuntimeTest::SetUp(); }
    void TearDown() override {
        NativeFSTerminate();
        RuntimeTest::TearDown();
    }
    static std::string Str(const char* s) { return s ? s : "(null)"; }
};

TEST_F(VolumeWin32Test, DrivesOfTheSystem) {
    NativeFSInitialize(nullptr);
    DWORD mask = GetLogicalDrives();
    u32 expected = 0;
    for (int d = 0; d < 26; ++d) {
        expected += (mask >> d) & 1;
    }
    ASSERT_EQ(NativeFSVolumeCountForTests(), expected);
    int last = -1;
    for (u32 i = 0; i < expected; ++i) {
        NativeFSVolume* v = NativeFSVolumeAtForTests(i);
        EXPECT_GT(v->drive, last);
        last = v->drive;
        char root[4] = {static_cast<char>('A' + v->drive), ':', '\\', 0};
        EXPECT_STREQ(v->root, root);
        UINT type = GetDriveTypeA(root);
        u8 state = type == DRIVE_REMOVABLE ? 'F' : type == DRIVE_CDROM ? 'C' : 'H';
        EXPECT_EQ(v->state, state) << root;
    }
    // The default volume is the drive holding the current directory.
    char cwd[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    std::string name = Str(NativeFSLookupVolume(nullptr, 0));
    ASSERT_GE(name.size(), 2u);
    EXPECT_EQ(name.substr(name.size() - 2), std::string(":") + static_cast<char>(cwd[0] & ~0x20));
    EXPECT_EQ(Str(NativeFSLookupVolume(name.c_str(), 0)), name);
}

TEST_F(VolumeWin32Test, LabelOfTheMedium) {
    char label[MAX_PATH + 1] = {};
    ASSERT_TRUE(
        GetVolumeInformationA("C:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    NativeFSInitialize(nullptr);
    EXPECT_EQ(Str(NativeFSLookupVolume(":C", 0)), std::string(label) + ":C");
    if (label[0]) {
        EXPECT_EQ(Str(NativeFSLookupVolume(label, 0)), std::string(label) + ":C");
    }
}

TEST_F(VolumeWin32Test, LocalDirectoriesAndTheirFiles) {
    fs::create_directories(dir_ / "DBA");
    fs::create_directories(dir_ / "DBB");
    std::ofstream(dir_ / "DBB" / "dbb.dir") << "directory file";
    std::ofstream(dir_ / "DBB" / "other.txt") << "x";
    std::string list = (dir_ / "*").string();
    NativeFSInitialize(list.c_str());
    ASSERT_NE(NativeFSLookupVolume("DBB", 0), nullptr);

    NativeFSActivate();
    EXPECT_EQ(Str(NativeFSLookupFilename("*.DIR")), "dbb.dir");
    EXPECT_EQ(NativeFSNextFilename(), nullptr);
    NativeFSDeActivate();

    mmHandle path = NativeFSMakePath("DBB", nullptr, "dbb.dir", 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(path)), (dir_ / "DBB" / "DBB.DIR").string());
    u32 size = 0;
    mmHandle data = VXLoadFile(static_cast<const char*>(path), 3, 1, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "directory file");
    mmFree(data);
    mmFree(path);
}

TEST_F(VolumeWin32Test, FreeSpaceOfTheCurrentVolume) {
    NativeFSInitialize(nullptr);
    ASSERT_NE(NativeFSLookupVolume(":C", 0), nullptr);
    // Other programs write while the test runs: the 32-bit answer must lie
    // between the 64-bit ones taken before and after it, cut to 32 bits.
    const auto cut = [](u64 b) { return b > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(b); };
    const u64 before = NativeFSFreeSpace64();
    const u32 small = NativeFSFreeSpace();
    const u64 after = NativeFSFreeSpace64();
    EXPECT_GT(before, 0u);
    EXPECT_GE(small, std::min(cut(before), cut(after)));
    EXPECT_LE(small, std::max(cut(before), cut(after)));
}

}  // namespace
