// Network drive mapping through a fake network: which keys are connected,
// letters chosen, failures reported with the next key still tried, a second
// mapping cancelling the first, and the password handed only to the
// connection call.
#include "app/logic/drivemap.h"

#include <gtest/gtest.h>

#include "app/logic/tests/fakes.h"

using namespace applogic;

namespace {

struct Mapper {
    explicit Mapper(const std::string& ini) : profile(ini) {}
    FakeProfile profile;
    FakeMessages messages;
    FakeNetwork network;
    uiProfileReader reader{profile, messages, "LORVANEX.INI"};
    uiDriveMappings mappings{reader, network};
};

TEST(DriveMapping, OnlyTheKeysBeforeTheFirstGapAreConnected) {
    Mapper m("[SITE]\nMap1=\\\\srv\\books\nMap3=\\\\srv\\maps\n[SERVER]\nPASSWORD=Pw-1\n");
    m.network.reachable = {"\\\\srv\\books", "\\\\srv\\maps"};
    EXPECT_EQ(1, m.mappings.MapDrives("SITE"));
    ASSERT_EQ(1u, m.mappings.Count());
    EXPECT_STREQ("E:", m.mappings.At(0).LocalName());  // C and D are in use
    EXPECT_EQ((std::vector<std::string>{"add \\\\srv\\books Pw-1 E:"}), m.network.calls);
    EXPECT_TRUE(m.messages.boxes.empty());
    EXPECT_EQ(0, m.mappings.MapDrives("NOSUCH"));
}

TEST(DriveMapping, ARefusedShareWarnsAndTheNextKeyIsStillTried) {
    Mapper m("[SITE]\nMap1=\\\\srv\\gone\nMap2=\\\\srv\\books\n");
    m.network.reachable = {"\\\\srv\\books"};
    EXPECT_EQ(1, m.mappings.MapDrives("SITE"));
    ASSERT_EQ(1u, m.mappings.Count());
    EXPECT_EQ("\\\\srv\\books", m.mappings.At(0).RemoteName());
    EXPECT_EQ((std::vector<std::string>{"5486|53|\\\\SRV\\GONE"}), m.messages.Shown());
    // Both tried with letter E (the refused one did not take it).
    EXPECT_EQ("add \\\\srv\\books  E:", m.network.calls.at(1));
}

TEST(DriveMapping, MappingAgainCancelsTheEarlierMappingsAndTheSettingsEndCancelsTheRest) {
    Mapper m("[ONE]\nMap1=\\\\a\\x\nMap2=\\\\a\\y\n[TWO]\nMap1=\\\\b\\z\n");
    m.network.reachable = {"\\\\a\\x", "\\\\a\\y", "\\\\b\\z"};
    m.mappings.MapDrives("ONE");
    EXPECT_EQ((std::vector<std::string>{"E:", "F:"}), m.network.connected);
    m.mappings.MapDrives("TWO");
    // E and F were released before the new share took a letter (E again).
    EXPECT_EQ((std::vector<std::string>{"E:"}), m.network.connected);
    EXPECT_EQ("cancel E:", m.network.calls.at(2));
    EXPECT_EQ("cancel F:", m.network.calls.at(3));
    m.mappings.Cancel();
    EXPECT_TRUE(m.network.connected.empty());
    EXPECT_EQ(0u, m.mappings.Count());
}

TEST(DriveMapping, AFailedDisconnectionWarnsAndTheOthersStillGo) {
    Mapper m("[ONE]\nMap1=\\\\a\\x\nMap2=\\\\a\\y\n");
    m.network.reachable = {"\\\\a\\x", "\\\\a\\y"};
    m.mappings.MapDrives("ONE");
    m.network.cancel_error = 2401;
    m.mappings.Cancel();
    EXPECT_EQ((std::vector<std::string>{"5487|2401|\\\\A\\X", "5487|2401|\\\\A\\Y"}),
              m.messages.Shown());
    // Each was tried once: a mapping let go is not disconnected again.
    EXPECT_EQ(4u, m.network.calls.size());
}

TEST(DriveMapping, WithoutAFreeLetterTheSystemDecides) {
    Mapper m("[ONE]\nMap1=\\\\a\\x\n");
    m.network.used_letters = "CDEFGHIJKLMNOPQRSTUVWXYZ";
    m.network.reachable = {"\\\\a\\x"};
    m.mappings.MapDrives("ONE");
    EXPECT_EQ("add \\\\a\\x  ", m.network.calls.at(0));
}

TEST(DriveMapping, ThePasswordComesFromTheFileElseTheCredentialStore) {
    Mapper stored("[ONE]\nMap1=\\\\a\\x\n");
    stored.network.reachable = {"\\\\a\\x"};
    stored.network.store["ONE"] = "Stored-7";
    stored.mappings.MapDrives("ONE");
    EXPECT_EQ("add \\\\a\\x Stored-7 E:", stored.network.calls.at(0));
    // Neither: no password.
    Mapper none("[ONE]\nMap1=\\\\a\\x\n");
    none.network.reachable = {"\\\\a\\x"};
    none.mappings.MapDrives("ONE");
    EXPECT_EQ("add \\\\a\\x  E:", none.network.calls.at(0));
    // The password reaches no box and nothing is written.
    Mapper refused("[ONE]\nMap1=\\\\a\\x\n[SERVER]\nPASSWORD=Pw-2\n");
    refused.mappings.MapDrives("ONE");
    for (const ShownBox& b : refused.messages.boxes)
        EXPECT_EQ(std::string::npos, b.text.find("Pw-2"));
    EXPECT_TRUE(refused.profile.writes.empty());
}

TEST(DriveMapping, TheMappingsPasswordCopyIsWipedAfterTheConnectionCall) {
    FakeNetwork network;
    network.reachable = {"\\\\a\\x"};
    DriveMapping mapping(network, "\\\\a\\x", "Pw-3");
    EXPECT_EQ(1, mapping.Connect());
    // Connecting again (the copy is gone) passes no password.
    mapping.Disconnect();
    mapping.Connect();
    EXPECT_EQ("add \\\\a\\x  E:", network.calls.back());
}

}  // namespace
