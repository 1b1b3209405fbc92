// Message formatting: bounded to the 256-byte buffers, arguments in order.
#include "app/logic/messages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/logic/tests/fakes.h"

using namespace applogic;

namespace {

TEST(Messages, FormattedTextsAreCutToTheirBuffers) {
    char out[kMessageSize];
    std::string longArg(1000, 'w');
    // The full text would have 1002 characters. It is cut to one less than the buffer, which
    // leaves room for the terminating zero.
    FormatBoundedF(out, sizeof out, "<%s>", longArg.c_str());
    EXPECT_EQ(kMessageSize - 1, std::strlen(out));
    EXPECT_EQ('<', out[0]);
    char small[4];
    FormatBoundedF(small, sizeof small, "%d", 123456);
    EXPECT_STREQ("123", small);
    // A null format gives an empty text and still terminates the buffer, so the old content does
    // not show through.
    FormatBoundedF(out, sizeof out, nullptr);
    EXPECT_STREQ("", out);
}

TEST(Messages, ShownWithTheLibrarysFormatKindHelpAndCaption) {
    FakeMessages messages;
    messages.Format(5459, "Put the disc back in drive %c:");
    messages.answer = 4;
    // The answer of the message box is handed back unchanged. 'F' fills the %c of the library's
    // text, and the null caption arrives as an empty one.
    EXPECT_EQ(4, ShowMessageF(messages, kMsgRetry, 77, nullptr, 5459, 'F'));
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ("Put the disc back in drive F:", messages.boxes[0].text);
    EXPECT_EQ(kMsgRetry, messages.boxes[0].kind);
    EXPECT_EQ(77u, messages.boxes[0].help);
    EXPECT_EQ(5459, messages.boxes[0].number);
    EXPECT_EQ("", messages.boxes[0].caption);
    // A message the library lacks: an empty text (the fake answers its number).
    messages.Format(1, "");
    ShowMessageF(messages, kMsgError, 0, "cap", 1);
    EXPECT_EQ("", messages.boxes[1].text);
    EXPECT_EQ("cap", messages.boxes[1].caption);
}

}  // namespace
