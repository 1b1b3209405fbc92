// Reading the settings file: the file itself behind a small interface (the
// system's profile functions on Windows, an in-memory file in tests), and the
// checked readers every setting goes through. A missing key gives its
// default; a malformed or out-of-range value gives a warning naming the
// section, the key, the text and the range, and the default or the value
// clamped into the range is used.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/logic/messages.h"
#include "resources/app_res.h"
#include "resources/dialogs_res.h"

// Warnings of the settings file (message numbers of the language library).
constexpr int kMsgSettingRange = IDS_VX_MM_WARNING;          // section, key, text, minimum, maximum
constexpr int kMsgSettingFormat = IDS_APP_SETTING_FORMAT;    // section, key, text, example
constexpr int kMsgSettingVersion = IDS_APP_SETTING_VERSION;  // the version expected

// A file of sections in square brackets and key = value lines.
class uiProfile {
  public:
    virtual ~uiProfile() = default;
    // Whether the file is there at all.
    virtual bool Exists() = 0;
    // Copies the value of the key (blanks around it removed) into out, cut
    // to size - 1 characters and terminated; an absent key gives dflt.
    // Answers the length copied.
    virtual std::size_t Read(const char* section, const char* key, const char* dflt, char* out,
                             std::size_t size) = 0;
    // The names of the section's keys in the order of the file, as many as
    // fit maxChars characters of names (each counted with a terminator).
    virtual std::vector<std::string> Keys(const char* section, std::size_t maxChars) = 0;
    // Writes (or replaces) the key; 1 when written.
    virtual int Write(const char* section, const char* key, const char* value) = 0;
};

// Overwrites a secret (a password copy) so that it does not linger in
// memory; the compiler may not drop the writes.
void WipeSecret(void* data, std::size_t size);

// At most max characters of the key's value (dflt when it is absent).
std::string ReadProfileText(uiProfile& profile, const char* section, const char* key,
                            std::size_t max, const char* dflt = "");

// A text split into numbers at commas, blanks and tabs (the settings' lists:
// window position, margins, colours).
class uiNumberList {
  public:
    explicit uiNumberList(const char* text) : text_(text ? text : "") {}
    // The next number when it is a whole number within minimum..maximum
    // (signed); otherwise (no token left, not a number, out of range) the
    // error flag is set and the default answered.
    long Next(long minimum, long maximum, long dflt, int& error);

  private:
    std::string text_;
    std::size_t at_ = 0;
};

// A whole number: an optional "+" or "-" and one or more digits, the whole
// text. Answers false for anything else; a number of more than 18 digits is
// held at 10^18.
bool ParseWholeNumber(const char* text, long long& value);

// The checked readers over one settings file. Warnings go to the message
// sink as warning boxes captioned with the settings file's path.
class uiProfileReader {
  public:
    uiProfileReader(uiProfile& profile, uiMessageSink& messages, std::string path)
        : profile_(profile), messages_(messages), path_(std::move(path)) {}

    // A number within minimum..maximum (compared as unsigned 32-bit values,
    // so a negative number lies above every maximum). Empty or absent: the
    // default, silently. Malformed: warning 5428 and the default clamped;
    // out of range: warning 5428 and the number clamped.
    long ReadProfileInt(const char* section, const char* key, long minimum, long maximum,
                        long dflt);
    // Writes the decimal text.
    void WriteProfileInt(const char* section, const char* key, long value);
    // Drive letters of a key of section DOWNLOAD: upper-cased, blanks
    // removed, letters A-Z separated by single commas (a trailing comma
    // accepted). Answers the letters without commas; on a fault the letters
    // before it, with warning 5429 (DOWNLOAD, key, the text, "A,B,C,D").
    // An absent key reads the default.
    std::string ReadDriveList(const char* key, const char* dflt);
    // A warning box of message number with printf arguments, captioned with
    // the settings file's path.
    void ProfileWarning(int number, ...);

    uiProfile& Profile() { return profile_; }
    uiMessageSink& Messages() { return messages_; }
    const std::string& Path() const { return path_; }

  private:
    uiProfile& profile_;
    uiMessageSink& messages_;
    std::string path_;
};
