// Messages: the request builder, the reply parser over replies encoded by the
// fake server's own encoder, text bodies, and a seeded sweep of damaged
// replies.
#include "core/remote/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/remote/tests/remote_test_support.h"
#include "tools/fakeneb/wire.h"

namespace message_test {

using fakeneb::Bytes;
using fakeneb::Record;

// Holds the memory the message calls work on: buf_ for a request being built, held_ for a message
// being read. Taking another message replaces held_, so results that may point into the old one
// must not be used after that.
class MessageTest : public remotetest::RemoteTest {
  protected:
    // Runs fill between InitRequest and EndRequest and returns the body without its header. The
    // append calls work on the current request and take no buffer, which is why a plain function
    // without captures is enough.
    std::string Build(void (*fill)()) {
        InitRequest(buf_, KRS_PROTOCOL, KRS_DBLIST, 7, 0);
        fill();
        // EndRequest answers the full length, or 0 for a refused request. Comparing it with the
        // header size first keeps the unsigned n - 14 from wrapping round.
        u32 n = EndRequest();
        return n >= KRS_HEADER_SIZE ? std::string(reinterpret_cast<char*>(buf_) + 14, n - 14)
                                    : std::string();
    }

    // Takes one message for reading; answers the error raised (0 for none).
    u32 Take(const Bytes& m) {
        // The bytes are copied first, so they outlive this call even when the argument is a
        // temporary.
        held_ = m;
        // SetResponse answers the number of bytes still missing; 0 means the message is complete.
        // If it raises an error, Trapped answers the code and the check inside is not reached.
        return remotetest::Trapped(
            [&] { EXPECT_EQ(SetResponse(held_.data(), static_cast<u32>(held_.size())), 0u); });
    }

    u8 buf_[KRS_MSG_MAX];
    Bytes held_;
};

TEST_F(MessageTest, StringValuesAreQuotedOnlyWhenTheyMust) {
    // A plain word and the empty text stay bare, while a blank, tab, quote or punctuation mark
    // brings quotes. A quote inside is doubled, so the four characters of it's become the seven of
    // 'it''s'.
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"it's", "'it''s'"},
        {"a b", "'a b'"},
        {"word", "word"},
        {"", ""},
        {"a=b", "'a=b'"},
        {"x,y;z", "'x,y;z'"},
        {"v1.2", "'v1.2'"},
        {"a>b", "'a>b'"},
        {"tab\there", "'tab\there'"},
    };
    for (const Case& c : cases) {
        InitRequest(buf_, KRS_PROTOCOL, KRS_LOGIN, 1, 0);
        ASSERT_TRUE(AppendReqString(c.text));
        // No keyword was opened, so the body is the bare value with no semicolon after it.
        u32 n = EndRequest();
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf_) + 14, n - 14), c.written) << c.text;
    }
}

TEST_F(MessageTest, ItemsEndWithASemicolonAndAnInfoListWithItsLastKeyword) {
    // No call here writes a semicolon, yet both items end with one, the last included.
    EXPECT_EQ(Build([] {
                  AppendReqKeyword(KW_DBHANDLE);
                  AppendReqNumber(12);
                  AppendReqKeyword(KW_POSITION);
                  AppendReqString("A");
              }),
              "DBHANDLE=12;POSITION=A;");
    // After StartInfoList a keyword stands alone, without '=', and the semicolon only separates:
    // none follows RELREC.
    EXPECT_EQ(Build([] {
                  AppendReqKeyword(KW_DBHANDLE);
                  AppendReqNumber(12);
                  AppendReqKeyword(KW_POSITION);
                  AppendReqString("A");
                  StartInfoList();
                  AppendReqKeyword(KW_ABSREC);
                  AppendReqKeyword(KW_RELREC);
              }),
              "DBHANDLE=12;POSITION=A;>ABSREC;RELREC");
    EXPECT_EQ(Build([] {
                  AppendReqKeyword(KW_VX_DATABASETYPE);
                  AppendReqHexVal(0xBEEF);
                  // Ending the item by hand must not lead to a second semicolon when the next
                  // keyword starts.
                  EndReqKeyword();
                  AppendReqKeyword(KW_DATA);
                  // Each byte takes two digits, leading zeros included, so 00 7F A5 gives 007FA5.
                  const u8 bytes[] = {0x00, 0x7F, 0xA5};
                  AppendReqHexData(bytes, 3);
              }),
              "VX$DATABASETYPE=BEEF;DATA=007FA5;");
    // Short form while the flag is set; EndRequest clears it.
    EXPECT_EQ(Build([] {
                  SetShortKeywords(1);
                  AppendReqKeyword(KW_VX_DATABASETYPE);
                  AppendReqNumber(-3);
                  StartInfoList();
                  AppendReqKeyword(KW_DBHANDLE);
              }),
              "VX$TY=-3;>DH");
    // Built without the flag right after a short request, this shows that the long form is back.
    // It also leaves in buf_ the message whose header is compared below.
    EXPECT_EQ(Build([] {
                  AppendReqKeyword(KW_DBHANDLE);
                  AppendReqNumber(1);
              }),
              "DBHANDLE=1;");
    // The header: magic, length, protocol, type, id.
    const u8 head[] = {0xAB, 0xCD, 0x00, 0x19, 0x00, 0x03, 0x01, 0x06, 0, 0, 0, 7, 0, 0};
    // The length is 0x19, or 25: the 14 bytes of the header and the 11 of "DBHANDLE=1;". Numbers
    // are stored high byte first, and the 7 is the id that Build passes.
    EXPECT_EQ(std::memcmp(buf_, head, sizeof head), 0);
}

TEST_F(MessageTest, ARequestThatDoesNotFitIsRefusedOrDroppedToItsHeader) {
    std::string longId(1100, 'x');
    // With a last argument of 0, a request that does not fit is an error: EndRequest answers 0 and
    // sets KRS_ERR_TOO_LONG.
    InitRequest(buf_, KRS_PROTOCOL, KRS_SRVRINFO, 9, 0);
    AppendReqKeyword(KW_PREFIX);
    EXPECT_FALSE(AppendReqString(longId.c_str()));
    // Once one append has failed the next is refused too, so a caller may check only the end
    // result.
    EXPECT_FALSE(AppendReqKeyword(KW_MARKUPVERSION));
    EXPECT_EQ(EndRequest(), 0u);
    EXPECT_EQ(LastErrorCode(), KRS_ERR_TOO_LONG);
    ClearError();

    // With a last argument of 1 the same overflow is no error. The body is dropped, the header
    // goes out alone with length 14, and KRS_FLAG_MORE is set in it.
    InitRequest(buf_, KRS_PROTOCOL, KRS_SRVRINFO, 9, 1);
    AppendReqKeyword(KW_PREFIX);
    AppendReqString(longId.c_str());
    EXPECT_EQ(EndRequest(), KRS_HEADER_SIZE);
    EXPECT_EQ(buf_[3], 14);
    EXPECT_EQ(buf_[13], KRS_FLAG_MORE);
    // A zero after the header makes the dropped body read as an empty string.
    EXPECT_EQ(buf_[14], 0);
    EXPECT_EQ(LastErrorCode(), 0u);
}

TEST_F(MessageTest, HeadersAreCheckedBeforeTheBodyIsAwaited) {
    Bytes reply =
        fakeneb::EncodeReply(KRS_DBLIST, 5, {Record().Num(1).Text("abcdefghijklmnopq")})[0];
    ASSERT_EQ(reply.size(), 40u);
    // The answer is how many bytes are still to come. Ten bytes already include the length field,
    // so 40 - 10 = 30 are missing. With three bytes the length is not yet known, and only the rest
    // of the header is asked for: 14 - 3 = 11.
    EXPECT_EQ(remotetest::Trapped([&] { EXPECT_EQ(SetResponse(reply.data(), 10), 30u); }), 0u);
    EXPECT_EQ(remotetest::Trapped([&] { EXPECT_EQ(SetResponse(reply.data(), 3), 11u); }), 0u);

    Bytes m = reply;
    // The length field is set to match the 15 bytes, so the message is refused for being too small
    // and not for a mismatch. A reply needs at least the two-byte record count after its header,
    // and 15 leaves room for one byte of it.
    m.resize(15);
    fakeneb::Put16(m, 2, 15);
    EXPECT_EQ(Take(m), KRS_ERR_SHORT);
    m = reply;
    fakeneb::Put16(m, 2, 2000);  // a length that lies beyond any buffer
    EXPECT_EQ(Take(m), KRS_ERR_SHORT);
    m = reply;
    // Only the second of the two magic bytes, 0xCD, is changed.
    m[1] = 0xCE;
    EXPECT_EQ(Take(m), KRS_ERR_MAGIC);
    m = reply;
    m[13] |= KRS_FLAG_REFUSED;
    EXPECT_EQ(Take(m), KRS_ERR_UNREADABLE);

    // A message with a text body may consist of the header alone; the minimum tested above applies
    // to replies.
    Bytes notice = fakeneb::EncodeText(KRS_MSG_WARNING, 4, 0, "");
    EXPECT_EQ(Take(notice), 0u);
    EXPECT_EQ(GetMsgHeader()->length, 14);
    EXPECT_EQ(GetMsgHeader()->type, KRS_MSG_WARNING);
    EXPECT_EQ(GetMsgHeader()->id, 4u);
}

TEST_F(MessageTest, ItemsGoIntoTheirDescriptorsByType) {
    // The fifteen items stand in the same order as the descriptors in ds. They are matched by
    // position, so an item added here needs its descriptor at the same place.
    Bytes reply = fakeneb::EncodeReply(KRS_DBLIST, 5,
                                       {Record()
                                            .Raw({0xF0, 0xFF})        // -1 into an int
                                            .Raw({0xF1, 0x01, 0x00})  // 256 into a u8
                                            .Text("abc")              // into char[3]
                                            .Text(" -12abc")          // a number from a text
                                            .Num(70000)               // into a u16
                                            .Num(4000000000)          // formatted into a text
                                            .Bin({1, 2, 3})           // binary into a number
                                            .NoValue1()
                                            .NoValue2()
                                            .Text("hello world")  // bytes from offset 6
                                            .Num(5)               // a boolean
                                            .Text("1yes")  // config, only when it begins with 1
                                            .Text("0no")
                                            .Text("")  // config: empty stores nothing
                                            .Bin({9, 8, 7, 6})})[0];
    ASSERT_EQ(Take(reply), 0u);
    // Several targets start with odd values such as 77, so that a field left untouched can be told
    // from one set to 0.
    i32 a = 0, d = 0, flag = 0, none1 = 77, none2 = 78;
    u8 b = 0;
    char c[3], f[16];
    u16 e = 0;
    i32 g = 55;
    u8 range[4];
    // Buffer, capacity and the offset to start from: of "hello world" the bytes 6 to 9 fit, which
    // is "worl", and the missing 'd' makes the status CUT.
    RespByteRange r{range, sizeof range, 6};
    RespHandleValue h{};
    mmHandle cfgHandle = ConfigCreate();
    auto* cfg = static_cast<ConfigObject_t*>(cfgHandle);
    ConfigActivate(cfg);
    // For the config types the descriptor's pointer is the tag to store under, not a place to
    // write to.
    char tagYes[] = "T1", tagNo[] = "T2", tagEmpty[] = "T3";
    RespRecDescriptor ds[] = {
        {&a, RESP_INT},        {&b, RESP_U8},           {c, RESP_CHARS + 3}, {&d, RESP_INT},
        {&e, RESP_U16},        {f, RESP_CHARS + 16},    {&g, RESP_INT},      {&none1, RESP_INT},
        {&none2, RESP_INT},    {&r, RESP_BYTES},        {&flag, RESP_BOOL},  {tagYes, RESP_CONFIG1},
        {tagNo, RESP_CONFIG1}, {tagEmpty, RESP_CONFIG}, {&h, RESP_HANDLE},   {nullptr, 0}};
    ASSERT_EQ(remotetest::Trapped([&] {
                  ASSERT_EQ(FindRespRec(0), 0);
                  // Must come before UnpackRespRec, because the config fields name only a tag and
                  // not the object it belongs to.
                  RespConfigObject(cfg);
                  UnpackRespRec(ds, nullptr);
              }),
              0u);
    EXPECT_EQ(a, -1);
    // A value too large stops at the type's maximum and does not wrap: 256 becomes 255, where
    // wrapping would give 0.
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(ds[1].status, RESP_STATUS_CUT);
    EXPECT_STREQ(c, "ab");
    EXPECT_EQ(ds[2].status, RESP_STATUS_CUT);
    // The length is that of the text as stored: two characters, with the third byte of the buffer
    // taken by the NUL.
    EXPECT_EQ(ds[2].length, 2u);
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(d, -12);
    // 70000 stops at 65535; wrapping would have left 4464.
    EXPECT_EQ(e, 0xFFFF);
    EXPECT_EQ(ds[4].status, RESP_STATUS_CUT);
    // 4000000000 is above the largest i32, so the text also shows that the item is treated as
    // unsigned.
    EXPECT_STREQ(f, "4000000000");
    // Binary data is not turned into a number: the variable keeps its value and only the status
    // tells.
    EXPECT_EQ(g, 55);
    EXPECT_EQ(ds[6].status, RESP_STATUS_BINARY);
    EXPECT_EQ(none1, 77);
    EXPECT_EQ(ds[7].status, RESP_STATUS_NONE1);
    EXPECT_EQ(none2, 78);
    EXPECT_EQ(ds[8].status, RESP_STATUS_NONE2);
    EXPECT_EQ(r.capacity, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(range), 4), "worl");
    EXPECT_EQ(ds[9].status, RESP_STATUS_CUT);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(ConfigGetItem(cfg, "T1", nullptr, 0), "1yes");
    // The text begins with 0, so RESP_CONFIG1 stores no item at all. In "1yes" the leading 1 is
    // kept as part of the value.
    EXPECT_EQ(ConfigGetItem(cfg, "T2", nullptr, 0), nullptr);
    EXPECT_EQ(ConfigGetItemLength(cfg, "T3"), CONFIG_NO_ITEM);
    ASSERT_NE(h.handle, nullptr);
    EXPECT_EQ(h.length, 4u);
    // Four bytes of data and 32 to spare; that spare room is what lets the handle be used again
    // below.
    EXPECT_EQ(mmGetSize(h.handle), 36u);
    EXPECT_EQ(static_cast<u8*>(h.locked)[3], 6);

    // A handle within 32 bytes of the need is reused; a text keeps its NUL.
    mmHandle kept = h.handle;
    // Ten characters and the NUL need 11 bytes, which fit into the 36 already there.
    Bytes again = fakeneb::EncodeReply(KRS_DBLIST, 5, {Record().Text(std::string(10, 'z'))})[0];
    ASSERT_EQ(Take(again), 0u);
    RespRecDescriptor one[] = {{&h, RESP_HANDLE}, {nullptr, 0}};
    ASSERT_EQ(remotetest::Trapped([&] {
                  FindRespRec(0);
                  UnpackRespRec(one, nullptr);
              }),
              0u);
    EXPECT_EQ(h.handle, kept);
    // For a text the length counts the NUL, hence 11; for the binary item above it was just the 4
    // data bytes.
    EXPECT_EQ(h.length, 11u);
    EXPECT_STREQ(static_cast<char*>(h.locked), "zzzzzzzzzz");
    // Frees the handle and sets it to null; the value would otherwise keep its memory after the
    // test.
    DestroyRespRec(one);
    EXPECT_EQ(h.handle, nullptr);
    ConfigDeActivate(cfg);
    ConfigDestroy(cfg);
    mmFree(cfgHandle);
}

TEST_F(MessageTest, RecordsAreFoundOverTheWholeReply) {
    std::vector<Record> records;
    // Each record carries its own index as a number, so the loop below can prove that none is
    // skipped or read twice.
    for (int i = 0; i < 120; ++i)
        records.push_back(Record().Num(i).Text(std::string(20, 'a' + i % 26)));
    std::vector<Bytes> messages = fakeneb::EncodeReply(KRS_DBLIST, 8, records);
    ASSERT_GE(messages.size(), 3u);
    // Records are numbered over the whole reply and not per message, so this count runs on from
    // one message to the next.
    u32 next = 0;
    RespState state{};
    for (size_t m = 0; m < messages.size(); ++m) {
        ASSERT_EQ(Take(messages[m]), 0u);
        // The new message does not know how many records came before it. The state saved at the
        // end of the previous one must be restored before any record is looked up.
        if (m > 0)
            ContinuedResponse(&state);
        u32 code = remotetest::Trapped([&] {
            if (m > 0) {
                EXPECT_EQ(FindRespRec(0), 3);
            }
            for (;;) {
                // The answers: 0 found, 1 past the end of the whole reply, 2 when this message
                // ends but the reply goes on, and 3 for a record that lies in an earlier message.
                int found = FindRespRec(next);
                if (found != 0) {
                    // With three messages the first two end in 2 and the last in 1.
                    EXPECT_EQ(found, m + 1 < messages.size() ? 2 : 1);
                    break;
                }
                i32 n = -1;
                char text[32];
                RespRecDescriptor ds[] = {{&n, RESP_INT}, {text, RESP_CHARS + 32}, {nullptr, 0}};
                UnpackRespRec(ds, nullptr);
                EXPECT_EQ(n, static_cast<i32>(next));
                ++next;
            }
            // Saved only after the last record of this message was looked up, ready for
            // ContinuedResponse on the next one.
            GetRespState(&state);
        });
        ASSERT_EQ(code, 0u);
    }
    EXPECT_EQ(next, 120u);
}

TEST_F(MessageTest, ASplitRecordIsDecodedAcrossTwoMessages) {
    fakeneb::ReplyOptions split;
    split.splitRecords = true;
    // The 600 characters of the first record leave too little room for the second one, which is
    // cut between its items: the number 1 and the 300 'a' stay in the first message, the 200 'b'
    // and the number 2 move to the other.
    std::vector<Record> records = {
        Record().Text(std::string(600, 'x')),
        Record().Num(1).Text(std::string(300, 'a')).Text(std::string(200, 'b')).Num(2),
        Record().Num(3)};
    std::vector<Bytes> messages = fakeneb::EncodeReply(KRS_READDATA, 11, records, split);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0][13], KRS_FLAG_MORE | KRS_FLAG_SPLIT);

    i32 one = 0, two = 0, three = 0;
    char a[400], b[400];
    RespRecDescriptor ds[] = {{&one, RESP_INT},
                              {a, RESP_CHARS + 400},
                              {b, RESP_CHARS + 400},
                              {&two, RESP_INT},
                              {nullptr, 0}};
    RespRecDescriptor* resume = nullptr;
    RespState state{};
    ASSERT_EQ(Take(messages[0]), 0u);
    ASSERT_EQ(remotetest::Trapped([&] {
                  EXPECT_EQ(FindRespRec(0), 0);
                  // Answer 2 here means that the record has begun but goes on in the next message.
                  // Its first part can be unpacked already.
                  EXPECT_EQ(FindRespRec(1), 2);
                  UnpackRespRec(ds, &resume);
                  GetRespState(&state);
              }),
              0u);
    ASSERT_NE(resume, nullptr);
    // Two fields are filled, so unpacking must go on at the third descriptor.
    EXPECT_EQ(resume, &ds[2]);
    EXPECT_EQ(state.nextIndex, 2u);

    ASSERT_EQ(Take(messages[1]), 0u);
    ASSERT_EQ(remotetest::Trapped([&] {
                  // The order matters: first the saved state, then the unpacking from the
                  // descriptor where the first message stopped. A finished record sets resume to
                  // null, which is how a caller knows that it may stop.
                  ContinuedResponse(&state);
                  UnpackRespRec(resume, &resume);
                  EXPECT_EQ(resume, nullptr);
                  // The split record counts as belonging to the message in which it began, so it
                  // cannot be found again here.
                  EXPECT_EQ(FindRespRec(1), 3);
                  ASSERT_EQ(FindRespRec(2), 0);
                  RespRecDescriptor last[] = {{&three, RESP_INT}, {nullptr, 0}};
                  UnpackRespRec(last, nullptr);
                  EXPECT_EQ(FindRespRec(3), 1);
              }),
              0u);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(std::string(a), std::string(300, 'a'));
    EXPECT_EQ(std::string(b), std::string(200, 'b'));
    EXPECT_EQ(two, 2);
    EXPECT_EQ(three, 3);
}

TEST_F(MessageTest, DamagedRecordsRaiseTheirCodes) {
    i32 x = 0, y = 0;
    RespRecDescriptor two[] = {{&x, RESP_INT}, {&y, RESP_INT}, {nullptr, 0}};
    RespRecDescriptor one[] = {{&x, RESP_INT}, {nullptr, 0}};
    // Answers the code from taking the message if that already fails, otherwise the one raised
    // while finding or unpacking record 0. A result of 0 means that everything was read.
    auto unpack = [&](const Bytes& m, RespRecDescriptor* ds) {
        u32 code = Take(m);
        if (code != 0)
            return code;
        return remotetest::Trapped([&] {
            if (FindRespRec(0) == 0)
                UnpackRespRec(ds, nullptr);
        });
    };
    Bytes good = fakeneb::EncodeReply(KRS_DBLIST, 1, {Record().Num(1).Num(2)})[0];
    EXPECT_EQ(unpack(good, two), 0u);
    // The same two-item reply is right for two descriptors and too long for one; the descriptors
    // and the items must match in number.
    EXPECT_EQ(unpack(good, one), KRS_ERR_MANY_ITEMS);
    EXPECT_EQ(unpack(fakeneb::EncodeReply(KRS_DBLIST, 1, {Record().Num(1)})[0], two),
              KRS_ERR_FEW_ITEMS);
    EXPECT_EQ(unpack(fakeneb::EncodeReply(KRS_DBLIST, 1, {Record().Raw({0xF7})})[0], one),
              KRS_ERR_ITEM_TAG);
    // Binary bytes into a text buffer or a handle still end in a NUL.
    {
        // Filled with letters, so that a missing NUL would show. Of the four bytes three fit.
        char text[4] = {'x', 'x', 'x', 'x'};
        RespHandleValue h{};
        RespRecDescriptor ds[] = {{text, RESP_CHARS + sizeof text}, {&h, RESP_HANDLE}, {}};
        EXPECT_EQ(
            unpack(fakeneb::EncodeReply(KRS_DBLIST, 1,
                                        {Record().Bin({'a', 'b', 'c', 'd'}).Bin({'e', 'f'})})[0],
                   ds),
            0u);
        EXPECT_STREQ(text, "abc");
        EXPECT_EQ(ds[0].status, RESP_STATUS_CUT);
        ASSERT_NE(h.locked, nullptr);
        // The NUL written after binary data is not part of the length: "ef" counts 2.
        EXPECT_EQ(h.length, 2u);
        EXPECT_STREQ(static_cast<const char*>(h.locked), "ef");
        DestroyRespRec(ds);
    }
    // A text without its NUL, a binary count past the record.
    EXPECT_EQ(unpack(fakeneb::EncodeReply(KRS_DBLIST, 1, {Record().Raw({0xF3, 'a', 'b'})})[0], one),
              KRS_ERR_UNREADABLE);
    // The count says nine bytes where only one follows.
    EXPECT_EQ(unpack(fakeneb::EncodeReply(KRS_DBLIST, 1, {Record().Raw({0xF4, 0, 9, 1})})[0], one),
              KRS_ERR_UNREADABLE);
    // The record ends before the number of this item is complete.
    EXPECT_EQ(unpack(fakeneb::EncodeReply(KRS_DBLIST, 1, {Record().Raw({0xF2, 1, 2})})[0], one),
              KRS_ERR_UNREADABLE);
    Bytes m = good;
    // Only the last byte changes, by one bit, so everything before it is still valid and the
    // trailer check alone can object.
    m[m.size() - 1] ^= 1;  // trailer
    EXPECT_EQ(unpack(m, two), KRS_ERR_TRAILER);
    m = good;
    // Offset 16 is the first record's length: 14 bytes of header and the two-byte record count
    // come before it.
    fakeneb::Put16(m, 16, 40);  // record length past the message
    EXPECT_EQ(unpack(m, two), KRS_ERR_PAST_END);
    m = good;
    // The error is raised although unpack asks only for record 0, which is itself intact.
    fakeneb::Put16(m, 14, 3);  // more records counted than present
    EXPECT_EQ(unpack(m, two), KRS_ERR_FEW_RECORDS);
}

TEST_F(MessageTest, KeywordsOfTextBodiesAreFoundInEitherFormAndAnyCase) {
    // Both the short and the long name are found, with or without VX$ and in any case. The name
    // must match as a whole, so ECX and XEC do not count, and text inside quotes is passed over:
    // the EC=3 within DM is no keyword.
    struct Case {
        const char* body;
        const char* value;  // null: not found
    } cases[] = {
        {"UM=oops;EC=12;DM='it''s bad';", "12"},
        {"um=x;errorcode=7;", "7"},
        {"Ec = 44 ;", "44"},
        {"VX$ERRORCODE=5;", "5"},
        {"UM=x;EC=12", nullptr},  // the last item lacks its ';'
        {"ECX=1;XEC=2;", nullptr},
        {"DM='EC=3;';EC=9;", "9"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Take(fakeneb::EncodeText(KRS_MSG_ERROR, 3, 0, c.body)), 0u);
        const char* end = nullptr;
        const char* v = FindReqKeyword(KW_ERRORCODE, &end);
        if (c.value == nullptr) {
            // When nothing is found the end pointer is null as well, so it never points into an
            // older body.
            EXPECT_EQ(v, nullptr) << c.body;
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr) << c.body;
        char out[16];
        // The two calls together give the bare value: " 44 " with blanks on both sides comes out
        // as 44.
        EXPECT_STREQ(StripDupQuotes(v, end, out, sizeof out), c.value) << c.body;
    }
    ASSERT_EQ(Take(fakeneb::EncodeText(KRS_MSG_ERROR, 3, 0, "DM='it''s bad';VX$TY=2;")), 0u);
    const char* end = nullptr;
    // A keyword is passed as two names, each ended by a NUL; here both are DM, and the literal's
    // own NUL ends the second.
    const char kDetail[] = "DM\0DM";
    const char* v = FindReqKeyword(kDetail, &end);
    char out[64];
    EXPECT_STREQ(StripDupQuotes(v, end, out, sizeof out), "it's bad");
    // Five bytes hold four characters and the NUL, so the text is cut after "it's".
    EXPECT_STREQ(StripDupQuotes(v, end, out, 5), "it's");
    // A value that was not found gives an empty string and needs no test of its own.
    EXPECT_STREQ(StripDupQuotes(nullptr, nullptr, out, sizeof out), "");
    // The body has only the short name VX$TY, which must be found by the same constant that writes
    // the long one.
    v = FindReqKeyword(KW_VX_DATABASETYPE, &end);
    EXPECT_STREQ(StripDupQuotes(v, end, out, sizeof out), "2");
}

TEST_F(MessageTest, SeededMutationsOfValidRepliesEndInResultsOrErrors) {
    // The starting messages cover whole replies with each kind of item, the parts of a split reply
    // and a text body, so the damage reaches every branch of the reader below.
    std::vector<Bytes> valid;
    fakeneb::ReplyOptions split;
    split.splitRecords = true;
    valid.push_back(fakeneb::EncodeReply(
        KRS_DBLIST, 1,
        {Record().Text("MED1").Text("Medline").Num(3), Record().Text("X").NoValue2().Num(-4)})[0]);
    valid.push_back(fakeneb::EncodeReply(
        KRS_SRVRINFO, 2, {Record().Text("S").Bin({1, 2, 3, 4}).Num(70000).NoValue1()})[0]);
    std::vector<Bytes> pair = fakeneb::EncodeReply(
        KRS_READDATA, 3,
        {Record().Text(std::string(700, 'q')), Record().Text(std::string(500, 'r')).Num(1)}, split);
    valid.insert(valid.end(), pair.begin(), pair.end());
    valid.push_back(fakeneb::EncodeText(KRS_MSG_ERROR, 4, 0, "UM=x;EC=12;DM='a''b';"));

    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    // Changing the order or number of the rng() calls changes all the rounds after it.
    std::mt19937 rng(20240611);
    int errors = 0, results = 0;
    for (int round = 0; round < 2000; ++round) {
        // A copy, so the damage does not pile up from one round to the next.
        Bytes m = valid[rng() % valid.size()];
        int edits = 1 + rng() % 4;
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
                case 0:
                    m[rng() % m.size()] = static_cast<u8>(rng());
                    break;
                case 1:
                    m[rng() % m.size()] ^= static_cast<u8>(1u << (rng() % 8));
                    break;
                case 2:
                    // Cuts off at least one byte and at most half: ten bytes leave five to nine. A
                    // single byte is kept, since the other edits take rng() modulo the size, which
                    // must not be zero.
                    m.resize(m.size() > 1 ? m.size() - 1 - rng() % (m.size() / 2) : 1);
                    break;
                default:
                    m.push_back(static_cast<u8>(rng()));
                    break;
            }
        }
        u32 received = static_cast<u32>(m.size());
        i32 a = 0;
        char t[64];
        RespHandleValue hv{};
        RespRecDescriptor ds[] = {
            {t, RESP_CHARS + 64}, {&hv, RESP_HANDLE}, {&a, RESP_INT}, {nullptr, 0}};
        u32 code = remotetest::Trapped([&] {
            // A damaged length may only make the message look incomplete. That raises no error and
            // is counted as a result.
            if (SetResponse(m.data(), received) != 0)
                return;
            const PQRL_MSGHDR* h = GetMsgHeader();
            if (!(h->type & KRS_REPLY_BIT)) {
                const char* end = nullptr;
                char out[80];
                StripDupQuotes(FindReqKeyword(KW_ERRORCODE, &end), end, out, sizeof out);
                return;
            }
            // The bound of eight lies above the number of records in any of the starting messages,
            // so a damaged count cannot keep the loop going for long.
            for (u32 n = 0; n < 8 && FindRespRec(n) == 0; ++n) {
                RespRecDescriptor* resume = nullptr;
                UnpackRespRec(ds, &resume);
            }
        });
        // Runs in every round, also after an error, because the handle may have been filled before
        // a later item failed.
        DestroyRespRec(ds);
        (code == 0 ? results : errors)++;
        if (code != 0) {
            // Damage may raise only the codes that stand for a malformed message; another code
            // would mean that the failure came from elsewhere.
            EXPECT_TRUE(KRSIsFormatError(code)) << std::hex << code;
        }
    }
    // Both limits guard the sweep itself: if nearly all of the 2000 rounds ended the same way, the
    // edits would be testing only one side.
    EXPECT_GT(errors, 100);
    EXPECT_GT(results, 100);
}

}  // namespace message_test
