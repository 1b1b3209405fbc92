// Shared fixtures of the core's tests (and of the layers above it):
//
//   ProcessTest         the whole process state put back before and after
//                       every test (ResetProcessStateForTests), fatal ends made
//                       observable (the reaper and the process exit throw), a
//                       fake clock, and a scratch directory unique to the test
//                       and the process.
//   VolumeTest          a ProcessTest whose scratch directory is drive C:
//                       (the POSIX drive map natively; under Wine the
//                       directory's own drive), volumes built under
//                       C:\VOLS\<label>, the core resource in C:\RSC, and the
//                       local database list over them.
//   MiniDatabaseTest    a VolumeTest with MINI built (volume MINI1) and open.
//
// A fixture that needs more derives from one of these and calls its SetUp
// and TearDown first and last; it never calls single ...ResetForTests()
// functions of its own (core/runtime/testreset.h).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "tools/testsupport/tempdir.h"
#include "tools/volbuild/volbuild.h"

namespace kvtest {

// Thrown by the test reaper and by the test process exit.
struct ReaperCalled {};
struct ProcessExit {
    int status;
};

inline int g_reaperCalls = 0;
inline int ThrowingReaper() {
    ++g_reaperCalls;
    throw ReaperCalled{};
}
inline void ThrowingExit(int status) {
    throw ProcessExit{status};
}

// A clock the tests move by hand (hundredths of a second).
inline u64 g_fakeClock = 1000;
inline u64 FakeClock() {
    return g_fakeClock;
}
// A sleep that moves the fake clock instead of waiting.
inline void FakeSleep(u32 milliseconds) {
    g_fakeClock += (milliseconds + 9) / 10;
}

// Puts the whole process back as the libraries loaded it, with the process
// exit of the tests (it throws ProcessExit).
inline void ResetAll() {
    ResetProcessStateForTests();
    g_reaperCalls = 0;
    g_fakeClock = 1000;
    ErrorSetProcessExitForTests(ThrowingExit);
}

// Loads the language library on Windows (the POSIX build has the texts
// compiled in).
inline void StartWithTexts() {
#if defined(_WIN32)
    InitCoreDLL(NativeLoadLibraryFile("KVR_ENU.DLL"));
#endif
}

class ProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetAll();
        StartWithTexts();
        // Short: paths in the core's fixed buffers (128 bytes and less) must
        // still fit below it.
        dir_ = UniqueTempDir("kv");
    }
    void TearDown() override {
        ResetAll();
        ErrorSetProcessExitForTests(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // A path in the scratch directory.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes a file of the given text.
    std::string WriteFile(const std::string& name, const std::string& text) const {
        std::string path = Path(name);
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
};

#if defined(_WIN32)
// Under Wine the scratch directory's own drive is the only one.
inline char g_volumeDrive = 'C';
inline u32 OnlyVolumeDrive() {
    return 1u << (g_volumeDrive - 'A');
}
inline int CurrentVolumeDrive() {
    return g_volumeDrive - 'A';
}
#endif

// Makes the scratch directory the volume drive (natively drive C: of the
// POSIX drive map; under Wine the directory's own drive) and lays out
// VOLS\ for the volumes and RSC\ with the core resource file. Answers the
// directory as the core names it ("C:\" natively).
inline std::string PrepareVolumeDrive(const std::filesystem::path& dir) {
#if defined(_WIN32)
    const std::string native = dir.string() + "\\";
    g_volumeDrive = native[0];
#else
    NativeFSLoadDriveMap("");
    NativeFSMapDrive('C', dir.string().c_str(), VOLUME_DRIVE_FIXED, "SYS");
    VolumeOsSetCurrentDrive('C');
    const std::string native = "C:\\";
#endif
    std::filesystem::create_directories(dir / "VOLS");
    std::filesystem::create_directories(dir / "RSC");
    volbuild::WriteFile((dir / "RSC" / "vxcore.rsc").string(), volbuild::CoreResourceImage());
    return native;
}

// Shows the volume table the volume drive alone (under Wine; natively the
// drive map holds nothing else).
inline void ShowOnlyVolumeDrive([[maybe_unused]] VolumeOs& os) {
#if defined(_WIN32)
    os.logicalDrives = OnlyVolumeDrive;
    os.currentDrive = CurrentVolumeDrive;
#endif
}

class VolumeTest : public ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        NativeSetReaperHandler(ThrowingReaper);
        native_ = PrepareVolumeDrive(dir_);
    }
    void TearDown() override {
        CloseAll();
        DestroyList();
        NativeFSTerminate();
        ProcessTest::TearDown();
    }

    // The directory of a volume.
    std::filesystem::path Volume(const std::string& label) const { return dir_ / "VOLS" / label; }

    void BuildMini(const volbuild::MiniOptions& opt = {}, const std::string& label = "MINI1") {
        volbuild::BuildMini(Volume(label).string(), opt);
    }
    volbuild::VolumeResult BuildSpec(
        const volbuild::DatabaseSpec& spec, const std::string& label,
        volbuild::DirectoryKind kind = volbuild::DirectoryKind::kLabelDir) {
        volbuild::VolumeSpec v;
        v.label = label;
        v.directory = kind;
        v.databases.push_back(spec);
        return volbuild::BuildVolume(Volume(label).string(), v);
    }

    // Starts the volume table over C:\VOLS\* with C:\RSC as the override
    // directory. Answers the table's own answer.
    void StartVolumes() {
        NativeFSResetForTests();
        ChooseVolumeOs(VolumeOsCalls());
        NativeFSInitialize((native_ + "VOLS\\*").c_str());
        const std::string rsc = native_ + "RSC\\";
        mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
        std::memcpy(path, rsc.c_str(), rsc.size() + 1);
        NativeFSSetOverrideDirectory(path);
    }

    // The volume table's OS calls, set before it starts: the volume drive
    // alone. A test that watches or steers the calls (a clock, counted
    // searches) sets its own after these.
    virtual void ChooseVolumeOs(VolumeOs& os) { ShowOnlyVolumeDrive(os); }

    // Starts the volumes and makes the local database list over them (a
    // list made before is destroyed first).
    void StartList() {
        DestroyList();
        StartVolumes();
        list_ = LocalDBListCreate(nullptr);
        ASSERT_NE(list_, nullptr);
    }
    void DestroyList() {
        if (list_) {
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
    }

    // Opens the list entry of the code through the list (started when it is
    // not yet); null when it is missing or does not open. The fixture closes
    // what it opened. A missing entry fails the test.
    VirtualDatabase_t* Open(const std::string& code) { return OpenEntry(code, true); }
    // The same for a test that expects the entry may be missing.
    VirtualDatabase_t* OpenIfListed(const std::string& code) { return OpenEntry(code, false); }
    VirtualDatabase_t* OpenEntry(const std::string& code, bool mustBeListed) {
        if (!list_)
            StartList();
        if (!list_)
            return nullptr;
        list_->Activate(list_);
        const i32 index = list_->Locate(list_, code.c_str());
        if (mustBeListed) {
            EXPECT_GE(index, 0) << code;
        }
        VirtualDatabase_t* db = index >= 0 ? list_->Open(list_, static_cast<u32>(index)) : nullptr;
        list_->DeActivate(list_);
        if (db)
            open_.push_back(db);
        return db;
    }
    void Close(VirtualDatabase_t* db) {
        for (size_t i = 0; i < open_.size(); ++i) {
            if (open_[i] == db)
                open_.erase(open_.begin() + static_cast<long>(i));
        }
        db->Destroy(db);
        mmFree(db);
    }
    void CloseAll() {
        while (!open_.empty())
            Close(open_.back());
    }

    std::string native_;  // the scratch directory as the core names it ("C:\")
    DBList_t* list_ = nullptr;
    std::vector<VirtualDatabase_t*> open_;
};

class MiniDatabaseTest : public VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        BuildMini();
        db_ = Open("MINI");
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
    }

    VirtualDatabase_t* db_ = nullptr;
};

}  // namespace kvtest
