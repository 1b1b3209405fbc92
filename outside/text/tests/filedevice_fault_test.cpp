// The download file under failing file operations: a text of several pages
// goes out through the file device as the download writes it, while every
// operation on the file (open, write, flush, length, cut, close) fails in
// turn, once (the user then chooses another file and the output goes on
// there from the page that failed) or for good (the user gives up). After
// each run the failure has been reported, the files hold whole pages only,
// and together they hold the text once: nothing lost, nothing doubled.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/error.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdfile.h"

namespace filedevice_fault {

std::string ReadWholeFile(const std::string& path) {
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

enum class Mode { kCount, kOnce, kForGood };

// The file calls of the device, counted; the one at the failing step (and,
// for good, every one after it) fails. A failing write puts half of its
// bytes out and says so, as a system may (once, the device writes the rest);
// failing for good, the disc is full: the writes after it put nothing out. A
// failing close closes the file and answers an error.
struct Injector {
    static inline Mode mode = Mode::kCount;
    static inline unsigned step = 0, failAt = 0, injected = 0;
    static inline tdFileCalls real{};

    static bool Fails() {
        ++step;
        const bool fail =
            mode == Mode::kOnce ? step == failAt : mode == Mode::kForGood && step >= failAt;
        injected += fail ? 1 : 0;
        return fail;
    }
    static std::FILE* Open(const char* name, const char* mode) {
        return Fails() ? nullptr : real.open(name, mode);
    }
    static std::size_t Write(const void* data, std::size_t size, std::FILE* file) {
        if (!Fails())
            return real.write(data, size, file);
        return real.write(data, injected > 1 ? 0 : size / 2, file);
    }
    static int Flush(std::FILE* file) { return Fails() ? EOF : real.flush(file); }
    static long long Length(std::FILE* file) { return Fails() ? -1 : real.length(file); }
    static int Cut(std::FILE* file, long long length) {
        return Fails() ? 0 : real.cut(file, length);
    }
    static int Close(std::FILE* file) {
        const bool fail = Fails();
        const int closed = real.close(file);
        return fail ? EOF : closed;
    }
};

class FileDeviceFaultTest : public testing::Test {
  protected:
    void SetUp() override {
        Injector::real = tdStandardFileCalls();
        before_ = tdSetFileCalls({Injector::Open, Injector::Write, Injector::Flush,
                                  Injector::Length, Injector::Cut, Injector::Close});
        base_ = testing::TempDir() + "kvdownload-fault-";
        for (int i = 0; i < kFiles; ++i)
            std::remove(Path(i).c_str());
    }
    void TearDown() override {
        tdSetFileCalls(before_);
        for (int i = 0; i < kFiles; ++i)
            std::remove(Path(i).c_str());
        ClearError();
    }

    static constexpr int kFiles = 4;  // the first file and three more chosen
    std::string Path(int i) const { return base_ + std::to_string(i) + ".txt"; }

    struct Outcome {
        std::vector<unsigned> told;  // the errors reported, in order
        std::vector<std::string> files;
        bool finished = false;  // the last page went out and the file closed
    };

    // Writes the pages as the download does: page after page to the file;
    // after a failure the user is told and chooses the next file (replaced,
    // not appended to), where the output goes on from the page that failed,
    // until no file is left to choose.
    Outcome Download(Mode mode, unsigned failAt) {
        Injector::mode = mode;
        Injector::step = 0;
        Injector::failAt = failAt;
        for (int i = 0; i < kFiles; ++i)
            std::remove(Path(i).c_str());
        ClearError();
        Outcome out;
        int file = 0;
        auto device = std::make_unique<tdFileDevice>(Path(file).c_str(), 0, 0x7FFFFFFF, 1, 1);
        tdMarkedTextDisplay display(*device, tdFont());
        for (const std::string& page : kPages) {
            if (&page != &kPages[0])
                display.InsertPageBreak();
            display.InsertText(page.c_str(), static_cast<unsigned>(page.size()), 0);
        }
        auto failed = [&] {
            const unsigned code = static_cast<unsigned>(device->GetErrorCode());
            if (code == 0)
                return false;
            EXPECT_EQ(LastErrorCode(), code);
            out.told.push_back(code);
            ClearError();
            return true;
        };
        bool more = true;
        while (more) {
            while (display.NextPage()) {
                display.DrawPage();
                if (failed())
                    break;
            }
            if (device->GetErrorCode() == 0) {
                if (device->CloseFile()) {
                    out.finished = true;
                    break;
                }
                failed();
                break;  // the text is all out: nothing to go on with
            }
            more = ++file < kFiles;
            if (more) {
                device = std::make_unique<tdFileDevice>(Path(file).c_str(), 0, 0x7FFFFFFF, 1, 1);
                display.SetDevice(*device);
            }
        }
        device.reset();
        Injector::mode = Mode::kCount;
        for (int i = 0; i < kFiles; ++i)
            out.files.push_back(ReadWholeFile(Path(i)));
        return out;
    }

    // The whole text as one file holds it.
    std::string Whole() {
        const Outcome clean = Download(Mode::kCount, 0);
        EXPECT_TRUE(clean.finished);
        EXPECT_TRUE(clean.told.empty());
        return clean.files[0];
    }

    // The pages of the whole text: each file must hold a run of them.
    static std::vector<std::string> Pages(const std::string& whole) {
        std::vector<std::string> pages;
        std::size_t start = 0;
        for (;;) {
            const std::size_t next = whole.find('\f', start + 1);
            pages.push_back(whole.substr(start, next == std::string::npos ? next : next - start));
            if (next == std::string::npos)
                return pages;
            start = next;
        }
    }
    static bool WholePages(const std::string& text, const std::vector<std::string>& pages) {
        for (std::size_t first = 0; first < pages.size(); ++first) {
            std::string run;
            for (std::size_t i = first; i < pages.size() && run.size() < text.size(); ++i)
                run += pages[i];
            if (run == text)
                return true;
        }
        return false;
    }

    const std::vector<std::string> kPages = {
        "Record 1\nTI heart lung\n", "Record 2\nTI lung cancer\nAB a longer text\n",
        "Record 3\nTI liver\n", "Record 4\nTI cancer of lung\n"};
    std::string base_;
    tdFileCalls before_{};
};

TEST_F(FileDeviceFaultTest, EveryFileOperationFailingInTurn) {
    const std::string whole = Whole();
    const unsigned steps = Injector::step;
    const std::vector<std::string> pages = Pages(whole);
    ASSERT_EQ(pages.size(), kPages.size()) << whole;
    ASSERT_GT(steps, 8u);
    for (Mode mode : {Mode::kOnce, Mode::kForGood}) {
        unsigned failedRuns = 0, injected = 0;
        for (unsigned n = 1; n <= steps; ++n) {
            Injector::injected = 0;
            const Outcome out = Download(mode, n);
            injected += Injector::injected;
            SCOPED_TRACE(testing::Message()
                         << (mode == Mode::kOnce ? "once" : "for good") << ", step " << n);
            std::string together;
            for (const std::string& file : out.files) {
                // Every file holds a run of the text; one the user could
                // go on from holds whole pages (given up for good, the
                // page that failed may stay cut short when its cut failed
                // too).
                EXPECT_NE(whole.find(file), std::string::npos) << file;
                if (mode == Mode::kOnce) {
                    EXPECT_TRUE(file.empty() || WholePages(file, pages)) << file;
                }
                together += file;
            }
            if (!out.told.empty())
                ++failedRuns;
            if (out.finished) {
                // Told or not, the text went out whole and once.
                EXPECT_EQ(together, whole);
            } else {
                // Not done: the user was told, and what went out lies in
                // order, nothing twice.
                EXPECT_FALSE(out.told.empty());
                EXPECT_EQ(whole.rfind(together, 0), 0u) << together;
            }
            for (unsigned code : out.told)
                EXPECT_TRUE(code == tdFileDevice::cERROR_OPEN || code == tdFileDevice::cERROR_WRITE)
                    << code;
        }
        std::printf("download file, %s: %u steps, %u failures injected, %u runs reported one\n",
                    mode == Mode::kOnce ? "once" : "for good", steps, injected, failedRuns);
        EXPECT_GT(failedRuns, 0u);
    }
}

}  // namespace filedevice_fault
