// Numbered messages of the program: formatting a message of the language
// library with its printf arguments into the program's 256-byte message
// buffers, and the one interface through which the program's logic shows a
// message box (uiMessageBox on Windows, a recorder in tests).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The size of every formatted message text, terminator included: longer
// texts are cut to fit.
constexpr std::size_t kMessageSize = 256;

// The nine kinds of message box (the caption, icon and buttons of each are
// the message box's).
enum uiMessageKind {
    kMsgError = 0,        // OK: 1
    kMsgWarning = 1,      // OK: 1
    kMsgInformation = 2,  // OK: 1
    kMsgQuestion = 3,     // Yes 6, No 7
    kMsgRetry = 4,        // Retry 4, Cancel 2
    kMsgQuestion5 = 5,    // Yes 6, No 7
    kMsgProgram = 6,      // the program's own icon; OK: 1
    kMsgQuestion7 = 7,    // Yes 6, No 7
    kMsgRetryThree = 8,   // Retry 4, Cancel 2, the third button 18
};
constexpr int kMessageKinds = 9;

// Formats with the arguments into out (size bytes, at least 1): the text is
// cut to size - 1 characters and always terminated. A null format gives an
// empty text. Answers out.
char* FormatBounded(char* out, std::size_t size, const char* format, va_list args);
char* FormatBoundedF(char* out, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Where the program's logic shows its messages.
class uiMessageSink {
  public:
    virtual ~uiMessageSink() = default;
    // The text of message number in the language library, at most 256
    // characters; "" when the library lacks it.
    virtual std::string MessageFormat(int number) = 0;
    // Shows a box of the kind with the formatted text; caption null keeps
    // the kind's own caption. Answers the box's answer (0 for a kind
    // outside 0-8).
    virtual int ShowMessage(int kind, unsigned helpId, int number, const char* text,
                            const char* caption) = 0;
};

// Formats message number with the arguments (bounded) and shows it as a box
// of the kind with the caption (null: the kind's own). Answers the box's
// answer.
int ShowMessageV(uiMessageSink& sink, int kind, unsigned helpId, const char* caption, int number,
                 va_list args);
int ShowMessageF(uiMessageSink& sink, int kind, unsigned helpId, const char* caption, int number,
                 ...);
