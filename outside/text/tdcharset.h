// Conversion of text between the character sets a buffer holds: code page
// 437, ISO 8859-1 and the symbol set (whose bytes are never converted).
#pragma once

#include <string>

#include "outside/text/tdtypes.h"

class tdTranslator {
  public:
    tdTranslator(int from = cTD_CHARSET_ISO8859_1, int to = cTD_CHARSET_ISO8859_1)
        : from_(from), to_(to) {}
    int GetFrom() const { return from_; }
    int GetTo() const { return to_; }
    void Set(int from, int to) {
        from_ = from;
        to_ = to;
    }
    // Copies src into dst (size bytes, terminated) converting each character;
    // answers the characters written without the terminator. The text is cut
    // when dst is too small.
    unsigned Copy(char* dst, const char* src, unsigned size) const;
    std::string Convert(const char* src, unsigned length) const;
    std::string Convert(const std::string& s) const {
        return Convert(s.data(), (unsigned)s.size());
    }

    // One character from one set to another; characters the target set lacks
    // become their nearest plain form (box lines become - | +, others '?').
    static unsigned char Char(unsigned char c, int from, int to);

  private:
    int from_;
    int to_;
};
