// The file device when the disc fills midway through a page: the page is
// cut off the file again, and the output goes on in another file from that
// page, so the two files together hold the text once, nothing lost and
// nothing doubled.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "core/runtime/error.h"
#include "outside/text/tddisplay.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// Files may grow only to the limit while it is set (writes past it fail).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_signal_);
    }

  private:
    rlimit old_{};
    void (*old_signal_)(int);
};

TEST(FileDeviceFull, APageThatFailsMidwayGoesWholeToTheNextFile) {
    std::string base = testing::TempDir() + "fulldisc" + std::to_string(getpid());
    std::string first = base + "-1.txt", second = base + "-2.txt";
    ClearError();
    tdFileDevice full(first.c_str(), 0, 0x7FFFFFFF, 1, 1);
    ASSERT_TRUE(full.IsOpen());
    tdMarkedTextDisplay d(full, tdFont());
    const std::string page1 = "first page\n";
    const std::string page2 = "the second page, longer than what the disc has left\n";
    d.InsertText(page1.c_str(), (unsigned)page1.size(), 0);
    d.InsertPageBreak();
    d.InsertText(page2.c_str(), (unsigned)page2.size(), 0);

    ASSERT_TRUE(d.NextPage());
    d.DrawPage();
    const std::string written = ReadFile(first);
    ASSERT_EQ(written.substr(0, 12), "first page\r\n");
    {
        FileSizeLimit limit(written.size() + 10);
        ASSERT_TRUE(d.NextPage());
        d.DrawPage();
    }
    EXPECT_EQ(LastErrorCode(), tdFileDevice::cERROR_WRITE);
    ClearError();
    // No part of the failed page stays behind, and nothing more is written.
    EXPECT_EQ(ReadFile(first), written);

    tdFileDevice next(second.c_str(), 0, 0x7FFFFFFF, 1, 1);
    d.SetDevice(next);
    ASSERT_TRUE(d.NextPage());
    d.DrawPage();
    EXPECT_FALSE(d.NextPage());
    EXPECT_EQ(LastErrorCode(), 0u);
    EXPECT_EQ(ReadFile(second).substr(0, 15), "\f\r\nthe second p");
    EXPECT_EQ(ReadFile(first) + ReadFile(second),
              "first page\r\n\f\r\nthe second page, longer than what the disc has left\r\n");
    EXPECT_EQ(ReadFile(first), "first page\r\n");
    EXPECT_EQ(ReadFile(first), written);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

}  // namespace
