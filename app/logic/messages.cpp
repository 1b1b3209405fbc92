/*
 * Looks up a numbered message in the sink, formats it into a bounded buffer and hands it back to
 * the sink to show, with the variadic functions as thin wrappers of the va_list ones.
 */
#include "app/logic/messages.h"

#include <cstdio>

char* FormatBounded(char* out, std::size_t size, const char* format, va_list args) {
    if (!out || size == 0)
        return out;
    // Terminated at once, so a null format leaves an empty text.
    out[0] = '\0';
    if (!format)
        return out;
    // vsnprintf cuts to size - 1 characters and terminates.
    if (std::vsnprintf(out, size, format, args) < 0)
        out[0] = '\0';
    return out;
}

char* FormatBoundedF(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatBounded(out, size, format, args);
    va_end(args);
    return out;
}

int ShowMessageV(uiMessageSink& sink, int kind, unsigned helpId, const char* caption, int number,
                 va_list args) {
    std::string format = sink.MessageFormat(number);
    // Lives only for this call, so a sink that needs the text later must copy it.
    char text[kMessageSize];
    FormatBounded(text, sizeof text, format.c_str(), args);
    return sink.ShowMessage(kind, helpId, number, text, caption);
}

int ShowMessageF(uiMessageSink& sink, int kind, unsigned helpId, const char* caption, int number,
                 ...) {
    va_list args;
    va_start(args, number);
    int answer = ShowMessageV(sink, kind, helpId, caption, number, args);
    va_end(args);
    return answer;
}
