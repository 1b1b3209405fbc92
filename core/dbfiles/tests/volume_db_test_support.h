// A fixture for tests that open databases from volumes written by the volume
// builder: a scratch drive C: whose VOLS directory holds the volumes (each a
// local-directory volume), the core resource file, a database list, and
// databases opened by code and closed at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dblist.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/localdb.h"
#include "core/dbfiles/localfields.h"
#include "core/dbfiles/localre.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/runtime/vxfile.h"
#include "core/search/searchcache.h"
#include "outside/dfapi/dfapi.h"
#include "tools/volbuild/volbuild.h"

namespace dbtest {

#if defined(_WIN32)
inline char gDrive = 'C';
inline u32 OnlyDrive() {
    return 1u << (gDrive - 'A');
}
inline int CurrentDrive() {
    return gDrive - 'A';
}
#endif

// The text a pipe delivers, read whole.
inline std::string ReadAll(PipeObject_t* pipe) {
    std::string out;
    char buffer[256];
    for (u32 at = 0;;) {
        const u32 n = pipe->Read(pipe, static_cast<i32>(at), buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(buffer, n);
        at += n;
    }
    return out;
}

class VolumeDbTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
        Reset();
#if defined(_WIN32)
        native_ = dir_.string() + "\\";
        gDrive = native_[0];
#else
        NativeFSLoadDriveMap("");
        NativeFSMapDrive('C', dir_.c_str(), VOLUME_DRIVE_FIXED, "SYS");
        VolumeOsSetCurrentDrive('C');
        native_ = "C:\\";
#endif
        std::filesystem::create_directories(dir_ / "VOLS");
        std::filesystem::create_directories(dir_ / "RSC");
        volbuild::WriteFile((dir_ / "RSC" / "vxcore.rsc").string(), volbuild::CoreResourceImage());
    }
    void TearDown() override {
        while (!open_.empty())
            Close(open_.back());
        CloseList();
        NativeFSTerminate();
        Reset();
#if !defined(_WIN32)
        NativeFSLoadDriveMap("");
#endif
        RuntimeTest::TearDown();
    }
    static void Reset() {
        SearchCacheResetForTests();
        NativeFSResetForTests();
        VXFileResetForTests();
        LocalDBListResetForTests();
        LocalDatabaseResetForTests();
        LocalREResetForTests();
        DFResetForTests();
        DCResetForTests();
        FieldTableResetForTests();
        DBHelpResetForTests();
    }

    // The directory of the volume with this label.
    std::string VolumeDir(const std::string& label) const {
        return (dir_ / "VOLS" / label).string();
    }

    // Starts the volume table over the volumes written so far and opens the
    // database list.
    void StartList() {
        CloseList();
        NativeFSResetForTests();
#if defined(_WIN32)
        VolumeOs& os = VolumeOsCalls();
        os.logicalDrives = OnlyDrive;
        os.currentDrive = CurrentDrive;
#endif
        NativeFSInitialize((native_ + "VOLS\\*").c_str());
        std::string rsc = native_ + "RSC\\";
        mmHandle path = mmAlloc(static_cast<u32>(rsc.size() + 1), MM_SINGLE, 9, 0);
        std::memcpy(path, rsc.c_str(), rsc.size() + 1);
        NativeFSSetOverrideDirectory(path);
        list_ = LocalDBListCreate(nullptr);
    }

    // Opens the database by code (the list is started when needed); null
    // when it does not open.
    VirtualDatabase_t* Open(const std::string& code) {
        if (!list_)
            StartList();
        if (!list_)
            return nullptr;
        list_->Activate(list_);
        const i32 index = list_->Locate(list_, code.c_str());
        VirtualDatabase_t* db = index >= 0 ? list_->Open(list_, static_cast<u32>(index)) : nullptr;
        list_->DeActivate(list_);
        if (db)
            open_.push_back(db);
        return db;
    }

    void Close(VirtualDatabase_t* db) {
        for (size_t i = 0; i < open_.size(); ++i)
            if (open_[i] == db)
                open_.erase(open_.begin() + static_cast<long>(i));
        db->Destroy(db);
        mmFree(db);
    }

    void CloseList() {
        if (list_) {
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
    }

    std::string native_;
    DBList_t* list_ = nullptr;
    std::vector<VirtualDatabase_t*> open_;
};

}  // namespace dbtest
