// Fixture of the object-layer tests over real databases: volumes written by
// the volume builder under a scratch directory, reached as drive C: (the
// POSIX drive map natively, the directory's own drive under Wine), and a
// started core_Environment whose volume path lists them.
//
//   C:\VOLS\<label>\...   the volumes (MINI1, LARGE1, ...)
//   C:\RSC\vxcore.rsc     the core resource file (an override directory)
#pragma once

#include <memory>
#include <string>

#include "core/dbfiles/dict.h"
#include "core/dfapi/dfapi.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/searchcache.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/volbuild.h"
#include "wrap/dblist.h"
#include "wrap/sanctuary.h"
#include "wrap/tests/wrap_test_support.h"

// The words of a cooked text with hit marks kept as [..].
inline std::string Plain(const prString& cooked) {
    return kvtest::HitMarked(cooked.GetSize() ? std::string(cooked.GetPtr(), cooked.GetSize())
                                              : std::string());
}

class WrapDbTest : public WrapTest {
  protected:
    void SetUp() override {
        WrapTest::SetUp();
        core_RemoteConnectionAccess::SetCurrent(nullptr);
        native_ = kvtest::PrepareVolumeDrive(dir_);
        kvtest::ShowOnlyVolumeDrive(VolumeOsCalls());
    }

    void TearDown() override {
        list_.reset();
        if (core_DatabaseSanctuary::Sharer)
            delete core_DatabaseSanctuary::Sharer;
        env_.reset();
        core_RemoteConnectionAccess::SetCurrent(nullptr);
        WrapTest::TearDown();
    }

    std::filesystem::path Volume(const std::string& label) const { return dir_ / "VOLS" / label; }

    void BuildMini(const volbuild::MiniOptions& opt = {}) {
        volbuild::BuildMini(Volume("MINI1").string(), opt);
    }
    // LARGE with few records: its code, title and indexes as the big one's.
    void BuildLarge(uint32_t records = 300) {
        volbuild::LargeOptions opt;
        opt.records = records;
        volbuild::BuildLarge(Volume("LARGE1").string(), opt);
    }
    void BuildSpec(const volbuild::DatabaseSpec& spec, const std::string& label,
                   volbuild::DirectoryKind kind = volbuild::DirectoryKind::kLabelDir) {
        volbuild::VolumeSpec v;
        v.label = label;
        v.directory = kind;
        v.databases.push_back(spec);
        volbuild::BuildVolume(Volume(label).string(), v);
    }
    // A small database of the code with the items given.
    static volbuild::DatabaseSpec SmallSpec(
        const std::string& code, const std::string& title,
        std::vector<std::pair<std::string, std::string>> settings = {}) {
        volbuild::DatabaseSpec spec = volbuild::MiniSpec();
        spec.code = code;
        spec.title = title;
        spec.settings = std::move(settings);
        return spec;
    }

    // Starts the environment over the volumes and makes the local list of
    // its configuration, scanned. One environment at a time: a list and
    // environment made before go first, or the old environment's end would
    // take down the memory manager and file layer the new one started.
    core_LocalDBList& StartList() {
        list_.reset();
        env_.reset();
        env_ = std::make_unique<core_Environment>(nullptr, nullptr, nullptr, 0);
        const std::string volumes = native_ + "VOLS\\*";
        env_->SetNativeVolpath(volumes.c_str());
        EXPECT_EQ(env_->Start(), 1);
        prStringArray overrides;
        overrides.Add(prString((native_ + "RSC").c_str()));
        env_->SetOverrides(overrides);
        list_.reset(new core_LocalDBList(*env_->GetConfiguration(), 0));
        list_->Refresh();
        return *list_;
    }

    // The codes of the list's entries, blank-separated.
    std::string Codes() {
        std::string codes;
        for (unsigned i = 0; i < list_->Count(); ++i) {
            if (!codes.empty())
                codes += ' ';
            codes += list_->GetDbInfo(i)->GetId();
        }
        return codes;
    }

    std::string native_;
    std::unique_ptr<core_Environment> env_;
    std::unique_ptr<core_LocalDBList> list_;
};
