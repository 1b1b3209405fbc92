// Options of a text display: margins and five texts the application fills,
// with the character set the texts are written in and the set the display
// shows; the translator converts from the first to the second.
#pragma once

#include <string>

#include "outside/text/tdcharset.h"

class tdOptions {
  public:
    static constexpr unsigned cSTRINGS = 5;

    tdOptions(long left = 0, long right = 0) : left_(left), right_(right) {}
    tdOptions(const tdOptions&) = default;
    tdOptions& operator=(const tdOptions&) = default;
    virtual ~tdOptions() = default;

    long GetLeftMargin() const { return left_; }
    long GetRightMargin() const { return right_; }
    void SetMargins(long left, long right) {
        left_ = left;
        right_ = right;
    }

    // Index 0-4; others are ignored (Get answers an empty text).
    void SetString(unsigned index, const char* text);
    const char* GetString(unsigned index) const;

    void SetStringCharSet(int set) {
        string_set_ = set;
        translator_.Set(string_set_, default_set_);
    }
    int GetStringCharSet() const { return string_set_; }
    void SetDefaultCharSet(int set) {
        default_set_ = set;
        translator_.Set(string_set_, default_set_);
    }
    int GetDefaultCharSet() const { return default_set_; }
    // From the string character set to the default one.
    const tdTranslator& GetTranslator() const { return translator_; }

  private:
    long left_;
    long right_;
    std::string strings_[cSTRINGS];
    int string_set_ = cTD_CHARSET_ISO8859_1;
    int default_set_ = cTD_CHARSET_ISO8859_1;
    tdTranslator translator_{cTD_CHARSET_ISO8859_1, cTD_CHARSET_ISO8859_1};
};
