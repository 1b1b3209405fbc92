// The sample database DEBN (a small catalogue, kvtest::SmallSampleInputs)
// served by the fake server (kvfakeneb --serve) from a directory of its
// own, as scripts/run.sh --remote serves the sample: nothing beside it holds
// a core resource file, so the server has to find the one it put aside for
// itself. Searched on both roads, DEBN counts and reads alike. The server is
// a native program, so this test runs natively only.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/logic/clientcharset.h"
#include "core/dbfiles/cooker.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/netdb.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/pipe.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/testsupport/smallsample.h"

namespace servedsample_test {

class ServedSampleTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        volbuild::BuildSample(Volume("DEBIAN1").string(), kvtest::SmallSampleInputs(),
                              kvtest::SmallSampleOptions());
        // The served copy two directories down from the test's own: the
        // server takes the directory above the volume's for a drive, and
        // that one holds no RSC directory.
        served_ = dir_ / "served" / "sample" / "DEBIAN1";
        std::filesystem::create_directories(served_);
        std::filesystem::copy(Volume("DEBIAN1"), served_);
        server_ = std::make_unique<kvtest::FakeNeb>(
            kvtest::FakeNeb::Served{{served_.string()}, {"alice:pw1"}, 0});
        remotetest::UseRecorder(recorder_);
        access_ = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
        const std::string address = server_->Address();
        const char* servers[] = {address.c_str()};
        access_->SetServerList(access_, servers, 1);
        remoteList_ = NetDBListCreate(nullptr);
        ASSERT_NE(remoteList_, nullptr);
        remoteList_->Activate(remoteList_);
        ASSERT_EQ(remoteList_->Refresh(remoteList_), 1);
    }

    void TearDown() override {
        if (remote_ != nullptr) {
            while (remote_->activations > 0)
                remote_->DeActivate(remote_);
            remote_->Destroy(remote_);
            mmFree(remote_);
        }
        if (remoteList_ != nullptr) {
            remoteList_->DeActivate(remoteList_);
            remoteList_->Destroy(remoteList_);
            mmFree(remoteList_);
        }
        if (access_ != nullptr)
            ServerAccessDestroy(access_);
        server_.reset();
        VolumeTest::TearDown();
    }

    VirtualDatabase_t* OpenServed() {
        const i32 at = remoteList_->Locate(remoteList_, "DEBN");
        remote_ = at >= 0 ? remoteList_->Open(remoteList_, static_cast<u32>(at)) : nullptr;
        return remote_;
    }

    std::filesystem::path served_;
    remotetest::Recorder recorder_;
    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
    DBList_t* remoteList_ = nullptr;
    VirtualDatabase_t* remote_ = nullptr;
};

// The statement's count and its first hit's fields, each with its hit
// count and its text with the hits marked.
std::string SampleSearchSeen(VirtualDatabase_t* db, const char* statement) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    se->SetSearch(se, statement);
    HitCount_t counts{};
    std::string seen = "fails";
    if (se->CountHits(se, &counts, 1, 0)) {
        seen = std::to_string(counts.records) + " records\n";
        re->SetFieldList(re, "");
        re->SetMarkupLevel(re, COOK_HITS);
        if (counts.records > 0) {
            se->PositionRE(se, nullptr, 0);
            for (u32 f = 0; f < re->CountFields(re); ++f) {
                const FieldInfo_t* info = re->Skipto(re, f);
                int index = static_cast<int>(f), hits = 0;
                re->SkiptoTagged(re, 0, "\x1bH", 0, &index, &hits);
                seen += std::string(info != nullptr ? info->shortName : "?") + " (" +
                        std::to_string(hits) + ") " + kvtest::PipeText(re->recordPipe) + "\n";
            }
        }
    }
    ClearError();
    re->DeActivate(re);
    se->DeActivate(se);
    return seen;
}

TEST_F(ServedSampleTest, OpensFromADirectoryOfItsOwnAndAnswersAsTheLocalOne) {
    VirtualDatabase_t* local = Open("DEBN");
    ASSERT_NE(local, nullptr) << LastErrorMsg();
    VirtualDatabase_t* remote = OpenServed();
    ASSERT_NE(remote, nullptr) << "DEBN on the server: " << LastErrorMsg();
    local->Activate(local);
    remote->Activate(remote);
    for (const char* statement :
         {R"("GNU")", R"(AND("GNU",OR("COMPILER","DEBUGGER")))", R"(IN("SHELL","TI"))",
          R"(PHRASE("bourne again"))", R"("LIB*")"}) {
        const std::string here = SampleSearchSeen(local, statement);
        EXPECT_NE(here.rfind("0 records", 0), 0u) << statement;
        EXPECT_EQ(SampleSearchSeen(remote, statement), here) << statement;
    }
}

// Words typed in the program's character set (ISO 8859-1) reach DEBN in
// its own (code page 437, "M\x81ller") through the transformation the
// program installs on every database it opens: the served one too, opened
// here before any local database.
TEST_F(ServedSampleTest, AccentedWordsTypedInTheProgramsCharacterSetFindTheSameRecords) {
    auto typedInLatin1 = [](VirtualDatabase_t* db) {
        VDBSetClientTransformation(db, "iso-8859-1", "pc-437", kWindowsToPcTransformation);
        VDBSetCurrentCharset(db, "iso-8859-1");
    };
    VirtualDatabase_t* remote = OpenServed();
    ASSERT_NE(remote, nullptr) << "DEBN on the server: " << LastErrorMsg();
    EXPECT_EQ(VDBSetCurrentCharset(remote, "iso-8859-1"), 1u);
    typedInLatin1(remote);
    VirtualDatabase_t* local = Open("DEBN");
    ASSERT_NE(local, nullptr) << LastErrorMsg();
    typedInLatin1(local);
    local->Activate(local);
    remote->Activate(remote);
    for (const char* statement :
         {"\"M\xFCller\"", "\"J\xF6rg\"", "\"M\xDCLLER\"", "PHRASE(\"J\xF6rg M\xFCller\")"}) {
        const std::string here = SampleSearchSeen(local, statement);
        EXPECT_EQ(here.rfind("1 records", 0), 0u) << statement << "\n" << here;
        EXPECT_EQ(SampleSearchSeen(remote, statement), here) << statement;
    }
}

}  // namespace servedsample_test
