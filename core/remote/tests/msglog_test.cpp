// Message log: summary lines, the 500-entry log, the dump of requests and
// responses, malformed replies, and passwords kept out of the file.
#include "core/remote/msglog.h"

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "core/runtime/tests/errors_test_support.h"

namespace {

// Protocol messages built the way the server client lays them out.
void Put16(std::string* s, u32 v) {
    // High byte first: 0xABCD is appended as AB, then CD. The casts drop bits above the low
    // sixteen, so a length or count over 65535 would wrap.
    s->push_back(static_cast<char>(v >> 8));
    s->push_back(static_cast<char>(v));
}
void Put32(std::string* s, u32 v) {
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}
// Five two-byte fields and the four-byte id make 14 bytes. Request and Response both add that 14
// to their body size, so a change to the header's layout must be carried into both.
std::string Header(u32 type, u32 id, u32 length) {
    std::string m;
    Put16(&m, 0xABCD);
    Put16(&m, length);
    Put16(&m, 3);
    Put16(&m, type);
    Put32(&m, id);
    Put16(&m, 0);
    return m;
}
std::string Request(u32 type, u32 id, const std::string& body) {
    return Header(type, id, static_cast<u32>(14 + body.size())) + body;
}
// A record: its fields between the length and the trailer.
std::string Record(const std::string& fields) {
    // The length counts the fields alone, not itself or the trailer: 17 bytes of fields make a
    // 21-byte record.
    std::string r;
    Put16(&r, static_cast<u32>(fields.size()));
    r += fields;
    Put16(&r, static_cast<u32>(fields.size()));
    return r;
}
// The body opens with a two-byte record count, so a reply without records is still 16 bytes long.
// The bit 0x8000 in the type marks a reply: 257 is sent as 0x8101.
std::string Response(u32 type, u32 id, const std::vector<std::string>& records) {
    std::string body;
    Put16(&body, static_cast<u32>(records.size()));
    for (const auto& r : records)
        body += r;
    return Header(type | 0x8000, id, static_cast<u32>(14 + body.size())) + body;
}

class MessageLogTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override { RuntimeTest::SetUp(); }
    void TearDown() override { RuntimeTest::TearDown(); }
    static u32 Add(const std::string& m) {
        return PQRLAddLogEntry(m.data(), static_cast<u32>(m.size()));
    }
    // The dump of one message, without its time stamp line.
    std::string DumpOf(const std::string& m, u32 length) {
        // Each call reuses the same path, and "wb" empties it, so the result holds only this
        // message. The file has to be closed before ReadFile, or buffered output could be missing.
        std::string path = Path("msg.log");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // The length is passed apart from the string so that a test can hand over fewer bytes than
        // the message's header claims.
        PQRLLogMsg(f, m.data(), length);
        std::fclose(f);
        std::string all = ReadFile(path);
        EXPECT_EQ(all.rfind("# ", 0), 0u);
        return all.substr(all.find('\n') + 1);
    }
    std::string DumpOf(const std::string& m) { return DumpOf(m, static_cast<u32>(m.size())); }
};

// Matches exactly 12 characters, which is why SummaryLines splits its lines at 12.
const char kTime[] = "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d";

// The id 4000000000 lies above the signed 32-bit limit of 2147483647, so printing it as signed
// would show a negative number. Type 300 is expected as a bare number where 257 and 289 get names,
// and "short" has too few bytes for the 14-byte header.
TEST_F(MessageLogTest, SummaryLines) {
    struct Case {
        std::string message;
        std::string expected;  // after the time
    } cases[] = {
        {Response(257, 7, {}), "     RESPONSE - type = KRS_LOGIN id = 7\n"},
        {Request(300, 4000000000u, ""), "     REQUEST -  type = 300 id = 4000000000\n"},
        {Request(289, 1, "A=1;"), "     REQUEST -  type = KRS_GETFILELIST id = 1\n"},
        {"short", "     MESSAGE -  malformed (5 bytes)\n"},
    };
    for (const Case& c : cases) {
        // Emptying the log makes each message its first entry, so Add answers 1 and
        // PQRLLogGetFirst returns the line just added.
        PQRLLogClear();
        EXPECT_EQ(Add(c.message), 1u);
        std::string line = PQRLLogGetFirst();
        EXPECT_TRUE(std::regex_match(line.substr(0, 12), std::regex(kTime))) << line;
        EXPECT_EQ(line.substr(12), c.expected);
    }
}

TEST_F(MessageLogTest, FiveHundredEntriesThenTheWarning) {
    EXPECT_EQ(PQRLLoggingStatus(), 0);
    PQRLLoggingOn();
    EXPECT_EQ(PQRLLoggingStatus(), 1);
    EXPECT_EQ(PQRLLogGetFirst(), nullptr);
    std::vector<u32> answers;
    // Add answers with the number of entries: 500 for id 499. Id 500 brings in the warning as
    // entry 501, and id 501 adds nothing more, so the answer stays at 501.
    for (u32 i = 0; i < 502; ++i)
        answers.push_back(Add(Request(262, i, "")));
    EXPECT_EQ(answers[499], 500u);
    EXPECT_EQ(answers[500], 501u);
    EXPECT_EQ(answers[501], 501u);
    std::vector<std::string> read;
    // The walk ends when PQRLLogGetNext returns null. The warning takes index 500, so the messages
    // with ids 500 and 501 are not kept.
    for (const char* e = PQRLLogGetFirst(); e; e = PQRLLogGetNext())
        read.push_back(e);
    ASSERT_EQ(read.size(), 501u);
    EXPECT_NE(read[0].find("id = 0\n"), std::string::npos);
    EXPECT_NE(read[499].find("id = 499\n"), std::string::npos);
    EXPECT_EQ(read[500], "Warning - log was truncated (buffer full)\n");
    PQRLLogClear();
    EXPECT_EQ(PQRLLogGetFirst(), nullptr);
    EXPECT_EQ(Add(Request(262, 9, "")), 1u);  // buffers reused
}

TEST_F(MessageLogTest, RequestBodyIsBrokenAtItems) {
    EXPECT_EQ(DumpOf(Request(272, 5, "A=1;B=2;C=3;")),
              "## len=26, prot=3, type=0x0110 (272), id=5, flags=0x0000\nA=1;\nB=2;\nC=3;\n\n\n");
    // Quoted semicolons do not break; after ">" only long lines break.
    std::string longItem = "X=" + std::string(70, 'x') + ";";
    // The item after S; is 73 characters long, so the line that starts at ">" grows to 78 before
    // the break that puts Y; on its own line.
    std::string body = "T='a;b';>R;S;" + longItem + "Y;";
    std::string dump = DumpOf(Request(272, 5, body));
    EXPECT_NE(dump.find("\nT='a;b';\n>R;S;X=" + std::string(70, 'x') + ";\nY;\n\n"),
              std::string::npos)
        << dump;
}

TEST_F(MessageLogTest, ResponseRecordsFieldByField) {
    // The fields take 1 + 2 + 3 + 5 + 6 = 17 bytes, the number printed before and after them.
    // Adding 4 for the record's two lengths, 2 for the record count and 14 for the header gives
    // len=37.
    std::string fields;
    fields += '\x05';                       // a number in the type byte
    fields += "\xF0\x7F";                   // one byte
    fields += "\xF1\x01\x02";               // two bytes
    fields += std::string("\xF3O'K\0", 5);  // a text with its NUL
    fields += "\xF4";
    Put16(&fields, 3);
    fields += "ab\x01";
    std::string dump = DumpOf(Response(265, 9, {Record(fields)}));
    // The type appears in hex as sent, 0x8109, and in decimal without the reply bit, 265. The
    // apostrophe is printed as 27 outside the quotes, so it can't be taken for the end of a run. A
    // data row has room for 16 bytes; 5 are used, so 11 blank places of three characters plus one
    // space give the 34 spaces.
    std::string expected =
        "## len=37, prot=3, type=0x8109 (265), id=9, flags=0x0000, nrecs=1\n"
        "17\n"
        "05\n"
        "f0 7f\n"
        "f1 01 02\n"
        "f3 'O' 27 'K' 00\n"
        "f4 00 03 61 62 01" +
        std::string(34, ' ') + "    # ..ab." + std::string(11, ' ') +
        "\n"
        "17\n"
        "\n\n";
    EXPECT_EQ(dump, expected);
}

TEST_F(MessageLogTest, LongTextsAndDataWrap) {
    std::string text(100, 'w');
    // The data length 20 is stored as 00 14, and both bytes are dumped with the data. The first
    // row of 16 therefore shows two dots and 14 letters, leaving six bytes of 64 for the next row.
    std::string fields = "\xF3" + text + std::string(1, '\0') + "\xF4";
    Put16(&fields, 20);
    fields += std::string(20, 'd');
    std::string dump = DumpOf(Response(265, 1, {Record(fields)}));
    // The quoted run is closed before column 70 is passed and resumed.
    EXPECT_NE(
        dump.find("f3 '" + std::string(67, 'w') + "'\n   '" + std::string(33, 'w') + "' 00\n"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("    # ..dddddddddddddd\n   64 64 64 64 64 64"), std::string::npos) << dump;
}

TEST_F(MessageLogTest, MalformedRepliesAreBounded) {
    // Six bytes of fields make a 10-byte record and a 26-byte message. Bytes 14 and 15 hold the
    // record count, which the second case replaces with 2.
    std::string good = Response(265, 1, {Record(std::string("\xF3text", 5) + '\0')});
    struct Case {
        std::string message;
        u32 length;
        const char* note;
    } cases[] = {
        // A record longer than the message.
        {Response(265, 1, {Record("\xF0\x01\x05\x06")}).substr(0, 20), 0, "record past the end"},
        // Two records announced, one present.
        {good.substr(0, 14) + std::string("\x00\x02", 2) + good.substr(16), 0,
         "record length past the end"},
        // A field that runs past its record.
        {Response(265, 1, {Record("\xF2\x01\x02")}), 0, "field past its record"},
        {Response(265, 1, {Record("\xF3no nul")}), 0, "field past its record"},
        {Response(265, 1, {Record(std::string("\xF4\x00\x09xy", 5))}), 0, "field past its record"},
        // The header claims more than the caller holds.
        {good, static_cast<u32>(good.size()) - 3, "record past the end"},
        {Response(265, 1, {}).substr(0, 15), 0, "no record count"},
    };
    for (const Case& c : cases) {
        // Zero stands for the whole message. The case that passes 23 of 26 bytes must be bounded
        // by the caller's length, not the header's: 5 bytes remain after the record length, but
        // the fields need 6.
        u32 length = c.length ? c.length : static_cast<u32>(c.message.size());
        std::string dump = DumpOf(c.message, length);
        EXPECT_NE(dump.find(std::string("## malformed reply: ") + c.note), std::string::npos)
            << dump;
    }
    EXPECT_NE(DumpOf("tiny").find("## malformed message: 4 bytes"), std::string::npos);
}

TEST_F(MessageLogTest, PasswordsNeverReachTheFile) {
    const char* secrets[] = {"s3cr;et", "hunter2", "0badcafe"};
    std::string requests[] = {
        Request(257, 1, "USERNAME=bob;PASSWORD='s3cr;et';CHECKIP='1.2.3.4';"),
        Request(257, 2, "PW=hunter2;UN=bob;"),
        Request(10005, 3, "PASSWORD=0badcafe;"),
    };
    std::string all;
    for (const auto& r : requests)
        all += DumpOf(r);
    for (const char* s : secrets)
        EXPECT_EQ(all.find(s), std::string::npos) << s;
    // This catches what the search for whole secrets can't: if masking stopped at the quoted
    // semicolon, the rest of the password would stand before CHECKIP. The mask is eight asterisks
    // for passwords of seven and eight characters alike, so it doesn't give away the length.
    EXPECT_NE(all.find("USERNAME=bob;\nPASSWORD=********;\nCHECKIP='1.2.3.4';"), std::string::npos)
        << all;
    EXPECT_NE(all.find("PW=********;\nUN=bob;"), std::string::npos);
    EXPECT_NE(all.find("PASSWORD=********;"), std::string::npos);
    // A search text that merely mentions a password is left as it is.
    EXPECT_NE(DumpOf(Request(272, 4, "TERM='PASSWORD=x';")).find("TERM='PASSWORD=x';"),
              std::string::npos);
}

}  // namespace
