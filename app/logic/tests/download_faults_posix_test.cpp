// The download's output loop through the fault-injection harness
// (tools/testsupport/faultplan.h): MINI's records, a page each, go out
// through the file device to the file the user chose while every call on
// the file (open, write, flush, length, cut, close) fails in turn, once and
// for good, and writes come short (the rest must still go out) or meet a
// full disc. After a failure the user is told and chooses the next file,
// where the output goes on from the page that failed, until the user gives
// up. Afterwards: a download reported whole is whole and once across the
// files, one reported failed told the user with the device's code and left
// whole pages in order, no file is left open, and the download succeeds once
// the faults are gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/logic/downloadrun.h"
#include "app/logic/tests/fakes.h"
#include "core/runtime/error.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdfile.h"
#include "tools/testsupport/faultplan.h"
#include "tools/volbuild/volbuild.h"

namespace download_faults {

using namespace kvfault;

// ---- the file device's calls through the plan ---------------------------------------

tdFileCalls g_realFileCalls;
std::set<std::FILE*> g_openFiles;  // opened by the device and not closed yet

std::FILE* SeamOpen(const char* name, const char* mode) {
    if (Fail(kFiles, "fopen"))
        return nullptr;
    std::FILE* file = g_realFileCalls.open(name, mode);
    if (file)
        g_openFiles.insert(file);
    return file;
}
std::size_t SeamWrite(const void* data, std::size_t size, std::FILE* file) {
    if (Fail(kFiles, "fwrite"))
        return 0;
    // As the native seam: a short write takes half and says so; a full disc
    // (for good) takes nothing after that.
    if (size > 1 && Fail(kShortWrites, "fwrite (short)"))
        size = g_plan.injected > 1 ? 0 : size / 2;
    return size == 0 ? 0 : g_realFileCalls.write(data, size, file);
}
int SeamFlush(std::FILE* file) {
    return Fail(kFiles, "fflush") ? EOF : g_realFileCalls.flush(file);
}
long long SeamLength(std::FILE* file) {
    return Fail(kFiles, "length") ? -1 : g_realFileCalls.length(file);
}
int SeamCut(std::FILE* file, long long length) {
    return Fail(kFiles, "cut") ? 0 : g_realFileCalls.cut(file, length);
}
int SeamClose(std::FILE* file) {
    // The file is closed either way, as a failing close leaves it.
    EXPECT_EQ(g_openFiles.erase(file), 1u) << "a file closed that was not open";
    const int closed = g_realFileCalls.close(file);
    return Fail(kFiles, "fclose") ? EOF : closed;
}

// ---- the paged output onto the file device -------------------------------------------

// What the download's paged output does natively: the pages laid out by a
// text display on the file device, inside an error trap (the device raises
// its failures to it), continued on a new device after a failure.
class PagedFileOutput : public uiDownloadOutput {
  public:
    PagedFileOutput(const std::vector<std::string>& pages, const std::string& fileName)
        : device_(std::make_unique<tdFileDevice>(fileName.c_str(), 0, 0x7FFFFFFF, 1, 1)),
          display_(*device_, font_) {
        for (const std::string& page : pages) {
            if (&page != &pages.front())
                display_.InsertPageBreak();
            display_.InsertText(page.c_str(), static_cast<unsigned>(page.size()), 0);
        }
    }
    unsigned Run() override { return Output(); }
    unsigned Continue(const std::string& fileName, bool append) override {
        auto next =
            std::make_unique<tdFileDevice>(fileName.c_str(), append ? 1 : 0, 0x7FFFFFFF, 1, 1);
        display_.SetDevice(*next);
        device_ = std::move(next);
        return Output();
    }
    unsigned Finish() override {
        return device_->CloseFile() ? 0 : static_cast<unsigned>(device_->GetErrorCode());
    }

  private:
    unsigned Output() {
        ErrorTrapRun([&] {
            while (display_.NextPage())
                display_.DrawPage();
        });
        const unsigned code = LastErrorCode();
        ClearError();
        return code;
    }

    tdFont font_;
    std::unique_ptr<tdFileDevice> device_;
    tdMarkedTextDisplay display_;
};

// The user's retry dialog: the next of the files, replaced, until none is left.
class NextFileRetry : public uiDownloadRetry {
  public:
    explicit NextFileRetry(std::vector<std::string> files) : files_(std::move(files)) {}
    bool AskAgain(std::string& fileName, bool& append) override {
        if (next_ >= files_.size())
            return false;
        fileName = files_[next_++];
        append = false;
        return true;
    }
    std::size_t Chosen() const { return next_; }

  private:
    std::vector<std::string> files_;
    std::size_t next_ = 0;
};

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DownloadFaultsTest : public kvtest::ProcessTest {
  protected:
    void SetUp() override {
        kvtest::ProcessTest::SetUp();
        // A page per record of MINI: its fields as the download writes them.
        for (const volbuild::RecordSpec& record : volbuild::MiniSpec().records) {
            std::string page;
            for (const auto& [field, text] : record.values)
                page += field + "  " + text + "\n";
            pages_.push_back(page);
        }
        ASSERT_GT(pages_.size(), 3u);
        for (int i = 0; i < kFilesToChoose; ++i)
            files_.push_back((dir_ / ("DOWN" + std::to_string(i) + ".TXT")).string());
        InstallFaultSeams();
        g_realFileCalls = tdStandardFileCalls();
        g_openFiles.clear();
        tdFileCalls calls = g_realFileCalls;
        calls.open = SeamOpen;
        calls.write = SeamWrite;
        calls.flush = SeamFlush;
        calls.length = SeamLength;
        calls.cut = SeamCut;
        calls.close = SeamClose;
        before_ = tdSetFileCalls(calls);
    }
    void TearDown() override {
        g_plan = Plan();
        tdSetFileCalls(before_);
        kvtest::ProcessTest::TearDown();
    }

    void Prepare() {
        for (const std::string& file : files_)
            std::filesystem::remove(file);
        messages_ = applogic::FakeMessages();
        retry_ = std::make_unique<NextFileRetry>(
            std::vector<std::string>(files_.begin() + 1, files_.end()));
        output_ = std::make_unique<PagedFileOutput>(pages_, files_[0]);
        fileName_ = files_[0];
    }
    bool Download() {
        code_ = RunDownloadOutput(*output_, *retry_, messages_, fileName_);
        return code_ == 0;
    }
    // The files written, in the order the user chose them.
    std::vector<std::string> Written() const {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i <= retry_->Chosen(); ++i)
            texts.push_back(FileText(files_[i]));
        return texts;
    }
    // Whether the text is a run of whole pages, in order.
    bool WholePages(const std::string& text) const {
        for (std::size_t first = 0; first < whole_pages_.size(); ++first) {
            std::string run;
            for (std::size_t i = first; i < whole_pages_.size() && run.size() < text.size(); ++i)
                run += whole_pages_[i];
            if (run == text)
                return true;
        }
        return false;
    }
    void Check(bool ok) {
        const std::vector<std::string> written = Written();
        if (whole_.empty()) {
            ASSERT_TRUE(ok);
            ASSERT_EQ(written.size(), 1u);
            whole_ = written[0];
            for (std::size_t at = 0; at < whole_.size();) {
                const std::size_t next = whole_.find('\f', at + 1);
                whole_pages_.push_back(
                    whole_.substr(at, next == std::string::npos ? next : next - at));
                at = next == std::string::npos ? whole_.size() : next;
            }
            EXPECT_EQ(whole_pages_.size(), pages_.size()) << whole_;
            EXPECT_TRUE(messages_.boxes.empty());
            return;
        }
        std::string together;
        for (const std::string& text : written) {
            EXPECT_TRUE(text.empty() || WholePages(text) || !ok) << "a page cut short: " << text;
            together += text;
        }
        if (ok) {
            EXPECT_EQ(together, whole_) << "a download reported whole that is not";
            return;
        }
        EXPECT_TRUE(code_ == kDownloadOpenError || code_ == kDownloadWriteError) << code_;
        EXPECT_EQ(messages_.boxes.size(), retry_->Chosen() + 1)
            << "a failure the user was not told of";
        EXPECT_EQ(whole_.rfind(together, 0), 0u) << "pages lost or written twice: " << together;
        // Once the faults are gone the download goes through.
        Cleanup();
        Prepare();
        ASSERT_EQ(RunDownloadOutput(*output_, *retry_, messages_, fileName_), 0u);
        EXPECT_EQ(FileText(files_[0]), whole_);
    }
    void Cleanup() {
        output_.reset();
        EXPECT_TRUE(g_openFiles.empty()) << "a download file left open";
        ClearError();
    }

    static constexpr int kFilesToChoose = 4;  // the file chosen first and three more
    std::vector<std::string> pages_, files_;
    std::string whole_;
    std::vector<std::string> whole_pages_;
    tdFileCalls before_{};
    applogic::FakeMessages messages_;
    std::unique_ptr<NextFileRetry> retry_;
    std::unique_ptr<PagedFileOutput> output_;
    std::string fileName_;
    unsigned code_ = 0;
};

TEST_F(DownloadFaultsTest, ADownloadSurvivesEveryFailingFileCall) {
    Scenario row{
        "download MINI's records to a file", kFiles | kHeap | kShortWrites, [&] { Prepare(); },
        [&] { return Download(); },          [&](bool ok) { Check(ok); },   [&] { Cleanup(); }};
    Replay(row);
}

}  // namespace download_faults
