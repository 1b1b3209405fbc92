// The download's retry loop: write errors are reported with the file's
// name, the user's next file takes the output from the page that failed,
// and giving up or finishing ends the loop.
#include "app/logic/downloadrun.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "app/logic/tests/fakes.h"

using applogic::FakeMessages;

namespace {

// Pages written whole to named files; files named in `full` take no page,
// files in `missing` cannot be opened.
class PagedFiles : public uiDownloadOutput {
  public:
    // The first file is opened without append, so any text already under that name is dropped.
    unsigned Run() override { return Output(first, false); }
    unsigned Continue(const std::string& fileName, bool append) override {
        return Output(fileName, append);
    }
    unsigned Finish() override {
        // The name is recorded before the outcome is decided, so a close that fails still appears
        // in closed. It is the name last passed to Output, whichever of Run or Continue passed it.
        closed.push_back(current);
        return unclosable.count(current) ? kDownloadWriteError : 0;
    }

    std::vector<std::string> pages;
    std::string first;
    std::set<std::string> full, missing, unclosable;
    std::vector<std::string> closed;
    std::map<std::string, std::string> files;
    // Kept across Output calls and advanced only once a page is in a file, so the page a full file
    // refused is the first one the next file gets.
    std::size_t next_page = 0;

  private:
    std::string current;
    unsigned Output(const std::string& name, bool append) {
        current = name;
        // A file that cannot be opened returns before its text or next_page is touched, so the
        // following file starts at the same page.
        if (missing.count(name))
            return kDownloadOpenError;
        if (!append)
            files[name].clear();
        for (; next_page < pages.size(); ++next_page) {
            // Tested inside the loop, so a full file fails only while a page is still waiting.
            // With no page left, even a full file returns 0.
            if (full.count(name))
                return kDownloadWriteError;
            files[name] += pages[next_page];
        }
        return 0;
    }
};

class Retry : public uiDownloadRetry {
  public:
    // The name that failed is logged before the answers are checked, so giving up counts as one
    // question too. In that case fileName and append stay as the caller passed them.
    bool AskAgain(std::string& fileName, bool& append) override {
        asked.push_back(fileName);
        if (answers.empty())
            return false;
        fileName = answers.front().first;
        append = answers.front().second;
        answers.erase(answers.begin());
        return true;
    }
    std::vector<std::pair<std::string, bool>> answers;
    std::vector<std::string> asked;
};

class DownloadRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        messages_.Format(kMsgDownloadOpen, "cannot open %s");
        messages_.Format(kMsgDownloadWrite, "error %u writing %s");
        out_.pages = {"title\n", "record 1\n", "record 5\n"};
        out_.first = "Z:\\dev\\full";
    }
    FakeMessages messages_;
    PagedFiles out_;
    Retry retry_;
};

TEST_F(DownloadRunTest, AFailedWriteGoesOnInTheFileChosenNext) {
    // Both full files refuse page 0 and the missing one is never opened, so next_page is still 0
    // when the third answer arrives and Z:\out.txt receives all three pages.
    out_.full = {"Z:\\dev\\full", "A:\\FULL.TXT"};
    out_.missing = {"Q:\\NO\\DIR.TXT"};
    retry_.answers = {{"Q:\\NO\\DIR.TXT", false}, {"A:\\FULL.TXT", false}, {"Z:\\out.txt", false}};
    std::string name = out_.first;
    EXPECT_EQ(RunDownloadOutput(out_, retry_, messages_, name), 0u);
    EXPECT_EQ(name, "Z:\\out.txt");
    EXPECT_EQ(out_.files["Z:\\out.txt"], "title\nrecord 1\nrecord 5\n");
    EXPECT_EQ(messages_.Shown(), (std::vector<std::string>{"error 63745 writing Z:\\dev\\full",
                                                           "cannot open Q:\\NO\\DIR.TXT",
                                                           "error 63745 writing A:\\FULL.TXT"}));
    EXPECT_EQ(retry_.asked.size(), 3u);
    // Only the file that took the last page is closed through Finish; the three failed attempts
    // leave no entry.
    EXPECT_EQ(out_.closed, std::vector<std::string>{"Z:\\out.txt"});
}

// A file whose close fails after the last page went out: the user is told
// and the download ends with the error, nothing written again.
TEST_F(DownloadRunTest, AFailedCloseIsReported) {
    out_.first = "Z:\\net\\out.txt";
    // The file is neither full nor missing, so Run succeeds and the error can come only from
    // Finish.
    out_.unclosable = {out_.first};
    std::string name = out_.first;
    EXPECT_EQ(RunDownloadOutput(out_, retry_, messages_, name), kDownloadWriteError);
    EXPECT_EQ(messages_.Shown(), std::vector<std::string>{"error 63745 writing Z:\\net\\out.txt"});
    EXPECT_TRUE(retry_.asked.empty());
    EXPECT_EQ(out_.files[name], "title\nrecord 1\nrecord 5\n");
}

TEST_F(DownloadRunTest, GivingUpKeepsTheErrorAndFinishingAsksNothing) {
    out_.full = {"Z:\\dev\\full"};
    std::string name = out_.first;
    EXPECT_EQ(RunDownloadOutput(out_, retry_, messages_, name), kDownloadWriteError);
    EXPECT_EQ(name, "Z:\\dev\\full");
    // With no answers queued, the first question is already the refusal, and the name stays that
    // of the failed file.
    EXPECT_EQ(retry_.asked.size(), 1u);

    PagedFiles fine;
    fine.pages = {"a\n"};
    fine.first = "Z:\\ok.txt";
    Retry never;
    FakeMessages quiet;
    std::string okName = fine.first;
    EXPECT_EQ(RunDownloadOutput(fine, never, quiet, okName), 0u);
    EXPECT_TRUE(never.asked.empty());
    EXPECT_TRUE(quiet.boxes.empty());
}

}  // namespace
