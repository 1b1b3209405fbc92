// Files on the server over the fake server: names, counted opens, blocks of
// a database file found again in the block cache, dates, refusals and
// failures that stay visible.
#include "core/remote/netfile.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/remote/tests/remote_test_support.h"
#include "tools/fakeneb/script.h"
#include "tools/testsupport/fakeneb.h"

namespace {

const char kScript[] =
    "info SERVERID = SRV\ninfo VERSION = 8\ninfo LOGINREQ = 0\n"
    "filegen coretag:BIG = 5000\n"
    "filetime coretag:BIG = 1 30\n"
    "file cfile:motd\nThe library closes at six.\nend\n";

class NetFileTest : public remotetest::RemoteTest {
  protected:
    void Start(const std::string& extra = "") {
        server_ = std::make_unique<kvtest::FakeNeb>(kScript + extra);
        access_ = Access({server_->Address()});
        session_ = access_->Connect(access_, 0);
        ASSERT_NE(session_, 0);
        cacheHandle_ = FCacheCreate(64);
        source_ = NetFileSource{access_, session_, 5, 42, static_cast<FCache_t*>(cacheHandle_)};
    }
    void TearDown() override {
        for (mmHandle h : files_) {
            auto* f = static_cast<VXFILE_T*>(h);
            f->Destroy(f);
            mmFree(h);
        }
        if (cacheHandle_ != nullptr) {
            FCacheDestroy(static_cast<FCache_t*>(cacheHandle_));
            mmFree(cacheHandle_);
        }
        if (access_ != nullptr)
            ServerAccessDestroy(access_);
        server_.reset();
        RemoteTest::TearDown();
    }

    VXFILE_T* DatabaseFile(const char* tag) {
        files_.push_back(NetVXFileCreate(&source_, tag));
        return static_cast<VXFILE_T*>(files_.back());
    }
    VXFILE_T* ServerFile(const char* name) {
        files_.push_back(NetVXFileNoDBCreate(access_, session_, name));
        return static_cast<VXFILE_T*>(files_.back());
    }
    size_t Sent(u16 type) const { return server_->Requests(type).size(); }

    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
    i32 session_ = 0;
    mmHandle cacheHandle_ = nullptr;
    NetFileSource source_;
    std::vector<mmHandle> files_;
};

TEST_F(NetFileTest, DatabaseFilesReadInBlocksThatTheCacheKeeps) {
    ASSERT_NO_FATAL_FAILURE(Start());
    VXFILE_T* f = DatabaseFile("BIG");
    EXPECT_STREQ(NetVXFileName(f), "coretag:BIG");
    ASSERT_EQ(f->Open(f), 1);
    EXPECT_EQ(server_->Requests(KRS_OPENFILE).back(),
              "DBHANDLE=5;TAG=coretag:BIG;>FILEHANDLE;FILESIZE");
    EXPECT_EQ(f->Size(f), 5000u);

    const std::string text = fakeneb::GeneratedFile(5000);
    std::vector<char> buffer(2000);
    ASSERT_EQ(f->Read(f, buffer.data(), 1000, 2000, 0), 2000u);
    EXPECT_EQ(std::string(buffer.data(), 2000), text.substr(1000, 2000));
    EXPECT_EQ(f->Position(f), 3000u);
    std::vector<std::string> reads = server_->Requests(KRS_READFILE);
    ASSERT_EQ(reads.size(), 3u);  // blocks 960, 1920 and 2880, 960 bytes each
    EXPECT_NE(reads[0].find("SEEKTO=960;NBYTES=960"), std::string::npos) << reads[0];
    EXPECT_NE(reads[1].find("SEEKTO=1920;"), std::string::npos) << reads[1];
    EXPECT_NE(reads[2].find("SEEKTO=2880;"), std::string::npos) << reads[2];
    f->Close(f);
    EXPECT_EQ(Sent(KRS_CLOSEFILE), 1u);

    // Opened and read again while its blocks are cached: nothing is sent.
    ASSERT_EQ(f->Open(f), 1);
    std::fill(buffer.begin(), buffer.end(), 0);
    ASSERT_EQ(f->Read(f, buffer.data(), 1000, 2000, 0), 2000u);
    EXPECT_EQ(std::string(buffer.data(), 2000), text.substr(1000, 2000));
    EXPECT_EQ(Sent(KRS_OPENFILE), 1u);
    EXPECT_EQ(Sent(KRS_READFILE), 3u);
    // Past the cached blocks the file opens on the server, and the last
    // block ends the file.
    EXPECT_EQ(f->Read(f, buffer.data(), 4500, 1000, 0), 500u);
    EXPECT_EQ(std::string(buffer.data(), 500), text.substr(4500));
    EXPECT_EQ(f->Read(f, buffer.data(), -1, 10, 0), 0u);
    EXPECT_EQ(Sent(KRS_OPENFILE), 2u);
    // Opens are counted: only the last close talks to the server.
    ASSERT_EQ(f->Open(f), 1);
    EXPECT_EQ(f->OpenCount(f), 2);
    f->Close(f);
    EXPECT_EQ(Sent(KRS_CLOSEFILE), 1u);
    f->Close(f);
    EXPECT_EQ(Sent(KRS_CLOSEFILE), 2u);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(NetFileTest, NamesDatesAndTheOperationsThatDoNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_STREQ(NetVXFileName(DatabaseFile("cfile:nebclnt.cfg")), "cfile:nebclnt.cfg");
    VXFILE_T* f = DatabaseFile("BIG");
    EXPECT_EQ(f->type, VXFILE_REMOTE);
    i64 time = 0;
    ASSERT_EQ(f->UpdateTime(f, &time), 0);
    std::tm start{};
    start.tm_year = 80;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    EXPECT_EQ(time, static_cast<i64>(std::mktime(&start)) + 86400 + 60);
    EXPECT_EQ(server_->Requests(KRS_FILEINFO).back(),
              "DBHANDLE=5;TAG=coretag:BIG;>FILESIZE;FILEDATE;FILETIME");
    EXPECT_EQ(f->Size(f), 5000u);  // known from the same reply
    EXPECT_EQ(Sent(KRS_FILEINFO), 1u);
    EXPECT_EQ(f->ReadToHandle(f, nullptr, 0, 0, 10, 0), 0u);
    EXPECT_EQ(f->AddPart(f, nullptr, 0, 0), 0);
    EXPECT_EQ(f->Copy, nullptr);

    // A file of no database: read directly, named as given.
    u32 length = 0;
    mmHandle motd = NetVXFileLoad(access_, session_, "cfile:motd", 4096, &length);
    ASSERT_NE(motd, nullptr);
    EXPECT_STREQ(static_cast<const char*>(motd), "The library closes at six.\n");
    mmFree(motd);
    EXPECT_EQ(server_->Requests(KRS_OPENFILE).back(), "TAG=cfile:motd;>FILEHANDLE;FILESIZE");
}

TEST_F(NetFileTest, RefusedFilesAndFailedReadsLeaveTheirErrors) {
    ASSERT_NO_FATAL_FAILURE(Start("readextra = 40\nfault 261 3 = drop 20\n"));
    // "No such file" from the server.
    VXFILE_T* missing = DatabaseFile("NONE");
    EXPECT_EQ(missing->Open(missing), 0);
    EXPECT_EQ(LastErrorCode(), NET_ERR_FILE_REFUSED);
    EXPECT_EQ(missing->OpenCount(missing), 0);
    ClearError();

    // A server that sends more than was asked: only what was asked arrives.
    VXFILE_T* f = ServerFile("coretag:BIG");
    ASSERT_EQ(f->Open(f), 1);
    std::vector<char> buffer(200, '#');
    EXPECT_EQ(f->Read(f, buffer.data(), 0, 100, 0), 100u);
    EXPECT_EQ(std::string(buffer.data(), 100), fakeneb::GeneratedFile(100));
    EXPECT_EQ(buffer[100], '#');
    EXPECT_EQ(f->Position(f), 100u);

    // A read dropped halfway answers what came, with the error set: not a
    // quiet end of file.
    std::vector<char> big(2000);
    EXPECT_EQ(f->Read(f, big.data(), 0, 2000, 0), 960u);
    EXPECT_EQ(LastErrorCode(), ERR_CONNECTION_LOST);
    ClearError();
    f->Close(f);
}

}  // namespace
