// The server session's events with a fake program: which message a server
// notice gives (debug switch, database text, warnings switched off), a
// protocol error shown and the program going on, lost connections with and
// without a window, and the traffic stages' debug lines and status texts.
#include "app/logic/serverevents.h"

#include <gtest/gtest.h>

#include "app/logic/tests/fakes.h"

using applogic::FakeMessages;

namespace {

class FakeServerHost : public uiServerEventHost {
  public:
    FakeServerHost() {
        messages.Format(kMsgServerMessage, "6827|%s|%s");
        messages.Format(kMsgServerError, "6828|%s|%s|%s");
        messages.Format(kMsgServerWarning, "6829|%s|%s|%s");
        messages.Format(kMsgProtocolError, "6830|%s|%u|%s");
        messages.Format(kMsgClientRefused, "6853|%s|%X|%s");
        messages.Format(kMsgServerLost, "6831|%s");
        messages.Format(kMsgServerRetry, "6832|%s");
        messages.Format(kMsgServerErrorPlain, "6839|%s|%s");
        messages.Format(kMsgServerWarningPlain, "6840|%s|%s");
        messages.Format(kMsgServerNoticeDebug, "6841|%d|%u|%s|%s|%s|%s|%s");
        messages.Format(kMsgDatabaseLost, "6851|%s|%s");
        messages.Format(kMsgTrafficConnect, "Connecting to %s");
        messages.Format(kMsgTrafficData, "Reading from %s");
    }
    uiMessageSink& Messages() override { return messages; }
    bool HasActiveWindow() override { return active; }
    bool HasMainWindow() override { return main; }
    bool DebugSwitch() override { return debug; }
    bool ServerWarnings() override { return warnings; }
    void DebugLine(const std::string& text) override { debug_lines.push_back(text); }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    bool HasStatusLine() override { return status_line; }

    FakeMessages messages;
    bool active = true, main = true, debug = false, warnings = true, status_line = true;
    std::vector<std::string> debug_lines, status;
};

}  // namespace

TEST(ServerEvents, NoticesChooseTheirMessage) {
    struct Case {
        bool debug, warnings, active;
        i32 isError;
        const char* dbText;
        const char* shown;  // "" for nothing
        int kind;
    } cases[] = {
        {false, true, true, 1, "Medline", "6828|SRV|Medline|no such term", kMsgError},
        {false, true, true, 0, "Medline", "6829|SRV|Medline|no such term", kMsgWarning},
        {false, true, true, 1, "", "6839|SRV|no such term", kMsgError},
        {false, true, true, 0, nullptr, "6840|SRV|no such term", kMsgWarning},
        {true, true, true, 1, "Medline", "6841|17|5|SRV|MED1|Medline|no such term|detail",
         kMsgError},
        // Warnings switched off: errors still show.
        {false, false, true, 0, "Medline", "", 0},
        {false, false, true, 1, "Medline", "6828|SRV|Medline|no such term", kMsgError},
        // Without an active window nothing shows.
        {false, true, false, 1, "Medline", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        FakeServerHost host;
        host.debug = c.debug;
        host.warnings = c.warnings;
        host.active = c.active;
        ShowServerNotice(host, "SRV", "MED1", c.dbText, 5, c.isError, 17, "no such term", "detail");
        if (!*c.shown) {
            EXPECT_TRUE(host.messages.boxes.empty());
            continue;
        }
        ASSERT_EQ(1u, host.messages.boxes.size());
        EXPECT_EQ(c.shown, host.messages.boxes[0].text);
        EXPECT_EQ(c.kind, host.messages.boxes[0].kind);
    }
    FakeServerHost host;
    ShowServerMessage(host, "SRV", "closing at six");
    EXPECT_EQ((std::vector<std::string>{"6827|SRV|closing at six"}), host.messages.Shown());
    EXPECT_EQ(kMsgInformation, host.messages.boxes[0].kind);
}

TEST(ServerEvents, AProtocolErrorIsShownAndTheProgramGoesOn) {
    // With and without the debug switch: only a box (the client has hung
    // the server's connection up), never the end of the program.
    for (bool debug : {false, true}) {
        FakeServerHost host;
        host.debug = debug;
        ShowProtocolError(host, "SRV", 0xFB10, "bad message");
        EXPECT_EQ((std::vector<std::string>{"6830|SRV|64272|bad message"}), host.messages.Shown());
    }
    // The client's own refusals (a login mode the settings do not allow, its
    // connection limit) are told with their reason, not as a broken reply.
    for (unsigned code : {0xFB2Bu, 0xFB85u}) {
        FakeServerHost host;
        ShowProtocolError(host, "SRV", code, "why");
        EXPECT_EQ((std::vector<std::string>{
                      "6853|SRV|" + std::string(code == 0xFB2B ? "FB2B" : "FB85") + "|why"}),
                  host.messages.Shown());
    }
    FakeServerHost quiet;
    quiet.active = false;
    ShowProtocolError(quiet, "SRV", 1, "");
    EXPECT_TRUE(quiet.messages.boxes.empty());
}

TEST(ServerEvents, LostConnections) {
    FakeServerHost host;
    EXPECT_EQ(1, ConnectionDiedAnswer(host, "SRV", "MED1", "Medline", 0));
    EXPECT_EQ(1, ConnectionDiedAnswer(host, "SRV", "", "", 0));
    EXPECT_EQ((std::vector<std::string>{"6851|Medline|SRV", "6831|SRV"}), host.messages.Shown());
    host.messages.answer = 4;  // Retry
    EXPECT_EQ(0, ConnectionDiedAnswer(host, "SRV", "", "", 1));
    host.messages.answer = 2;  // Cancel
    EXPECT_EQ(1, ConnectionDiedAnswer(host, "SRV", "", "", 1));
    EXPECT_EQ(kMsgRetry, host.messages.boxes.back().kind);
    for (int which = 0; which < 2; ++which) {
        FakeServerHost alone;
        (which ? alone.main : alone.active) = false;
        EXPECT_EQ(1, ConnectionDiedAnswer(alone, "SRV", "", "", 1));
        EXPECT_TRUE(alone.messages.boxes.empty());
    }
}

// The client calls a server by its address and names it by the name it
// gave itself once it answered; a lost server is one message with that
// name: the call that follows at once asks nothing more, a later one asks
// by name, and a server that answers again is lost anew.
TEST(ServerEvents, ALostServerIsToldOnceByItsName) {
    const char* address = "TCP/2/10.0.0.7/2001";
    FakeServerHost host;
    uiServerNames names;
    names.Traffic(1, address);
    names.Traffic(0, "");
    names.Traffic(3, address);  // the server's information is not read yet
    names.Traffic(3, "Library");
    names.Traffic(1, "TCP/2/10.0.0.8/2001");  // another server, never answering
    EXPECT_EQ("Library", names.NameOf(address));
    EXPECT_EQ("Library", names.NameOf("Library"));
    EXPECT_EQ("TCP/2/10.0.0.8/2001", names.NameOf("TCP/2/10.0.0.8/2001"));

    EXPECT_EQ(1, ConnectionDiedAnswer(host, names, "Library", "MED1", "Medline", 0));
    EXPECT_EQ(1, ConnectionDiedAnswer(host, names, address, "", "", 1));
    EXPECT_EQ((std::vector<std::string>{"6851|Medline|Library"}), host.messages.Shown());
    host.messages.answer = 4;  // Retry
    EXPECT_EQ(0, ConnectionDiedAnswer(host, names, address, "", "", 1));
    EXPECT_EQ("6832|Library", host.messages.Shown().back());
    // Another server's loss does not silence this one's question.
    names.Lost("Other");
    EXPECT_EQ(0, ConnectionDiedAnswer(host, names, address, "", "", 1));
    EXPECT_EQ(3u, host.messages.Shown().size());
    // Lost, answering again, lost again: told again, once.
    EXPECT_EQ(1, ConnectionDiedAnswer(host, names, "Library", "", "", 0));
    names.Traffic(1, address);
    names.Traffic(5, "Library");
    EXPECT_EQ(0, ConnectionDiedAnswer(host, names, address, "", "", 1));
    EXPECT_EQ("6832|Library", host.messages.Shown().back());
    FakeServerHost alone;
    alone.active = false;
    EXPECT_EQ(1, ConnectionDiedAnswer(alone, names, "Library", "", "", 0));
    EXPECT_EQ(0, ConnectionDiedAnswer(host, names, address, "", "", 1));
}

TEST(ServerEvents, TrafficWritesTheDebugLineAndTheStatusLine) {
    FakeServerHost host;
    ShowTraffic(host, 1, "127.0.0.1", "", "");
    ShowTraffic(host, 3, "SRV", "", "");  // no status text of its own
    ShowTraffic(host, 6, "SRV", "MED1", "Medline");
    ShowTraffic(host, 0, "SRV", "", "");  // the status line stays
    EXPECT_EQ((std::vector<std::string>{
                  "\nTraffic: CONNECT, server=127.0.0.1", "\nTraffic: MISC, server=SRV",
                  "\nTraffic: GETDATA, server=SRV, dbid=MED1, dbname=Medline", "\nTraffic: DONE"}),
              host.debug_lines);
    EXPECT_EQ((std::vector<std::string>{"Connecting to 127.0.0.1", "Reading from SRV"}),
              host.status);
    // Status texts are cut to the line's 79 characters.
    FakeServerHost longer;
    ShowTraffic(longer, 1, std::string(200, 's').c_str(), "", "");
    EXPECT_EQ(79u, longer.status[0].size());
    EXPECT_EQ(0, TrafficStatusMessage(5));
    EXPECT_EQ(kMsgTrafficList, TrafficStatusMessage(2));
    EXPECT_EQ(kMsgTrafficOpen, TrafficStatusMessage(4));
}
