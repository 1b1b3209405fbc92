// The notice display over the memory device, with notices given as string
// pipes: one server's notice alone, several under their headings, servers
// with nothing to show left out, and a notice's control characters.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/neb/qdmotd.h"

namespace motd_test {

// Answers each server's notice from a table and records the calls.
class TableNotices : public qdMOTDDisplay {
  public:
    TableNotices(tdDevice& device, std::map<unsigned, std::string> notices)
        : qdMOTDDisplay(device, tdFont()), notices_(std::move(notices)) {}

    core_Pipe* OpenNotice(unsigned server, qdMOTDHeader& header) override {
        calls.push_back("open " + std::to_string(server));
        header.name = "Server " + std::to_string(server);
        auto found = notices_.find(server);
        if (found == notices_.end())
            return nullptr;
        pipe_ = std::make_unique<core_StringPipe>(prString(found->second.c_str()));
        return pipe_.get();
    }
    void CloseNotice() override {
        calls.push_back("close");
        pipe_.reset();
    }

    std::vector<std::string> calls;

  private:
    std::map<unsigned, std::string> notices_;
    std::unique_ptr<core_StringPipe> pipe_;
};

std::vector<std::string> Lines(tdMemoryDevice& device, TableNotices& display) {
    display.LoadText();
    display.Redraw(nullptr);
    std::vector<std::string> lines;
    for (int y = 0; y < 16 * 12; y += 16) {
        auto texts = device.TextAt(y);
        lines.push_back(texts.empty() ? "" : texts[0].second);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

TEST(NoticeDisplay, SeveralServersShowTheirNoticesUnderHeadings) {
    tdMemoryDevice device(600, 16 * 12);
    // Server 1 has none, server 2 only blanks: both are left out.
    TableNotices display(device, {{0, "Closed on Friday.\r\nBack on Monday."},
                                  {2, "  \r\n"},
                                  {3,
                                   "New \x01"
                                   "databases\x1b."}});
    qdMOTDOptions options;
    options.SetString(0, "Notice from %s:");
    EXPECT_EQ(display.SetConnection(0, 3, options), 2);
    EXPECT_EQ(display.calls, (std::vector<std::string>{"open 0", "close", "open 1", "close",
                                                       "open 2", "close", "open 3", "close"}));
    ASSERT_EQ(display.CountNotices(), 2u);
    EXPECT_EQ(display.GetServer(1), 3u);
    EXPECT_EQ(display.GetHeader(1).name, "Server 3");
    EXPECT_EQ(
        Lines(device, display),
        (std::vector<std::string>{"Notice from Server 0:", "Closed on Friday.", "Back on Monday.",
                                  "", "Notice from Server 3:", "New  databases ."}));
}

TEST(NoticeDisplay, OneServersNoticeShowsAloneAndNothingIsSaid) {
    tdMemoryDevice device(600, 16 * 12);
    TableNotices display(device, {{4, "Welcome."}});
    qdMOTDOptions options;
    options.SetString(0, "Notice from %s:");
    EXPECT_EQ(display.SetConnection(4, 4, options), 1);
    EXPECT_EQ(Lines(device, display), (std::vector<std::string>{"Welcome."}));
    // A server with no notice: nothing to show.
    EXPECT_EQ(display.SetConnection(5, 5, options), 0);
    EXPECT_EQ(display.CountNotices(), 0u);
    EXPECT_FALSE(display.MoreTextAtEnd());
}

}  // namespace motd_test
