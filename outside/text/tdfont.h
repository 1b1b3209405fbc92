// Fonts as descriptions: face, height in points, weight and style. Devices
// turn a description into what they draw with (the window and printer
// devices into a GDI font, the character devices into nothing at all).
#pragma once

#include <cstddef>

struct tdFontDesc {
    char face[32] = "";
    int height = 0;  // points
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;  // 0 default, 400 normal, 700 bold
    unsigned char italic = 0;
    unsigned char underline = 0;
    unsigned char strikeOut = 0;
    unsigned char charSet = 0;
    unsigned char outPrecision = 0;
    unsigned char clipPrecision = 0;
    unsigned char quality = 0;
    unsigned char pitchAndFamily = 0;

    bool operator==(const tdFontDesc& o) const;

    // The one-line text form of settings files: the face name and thirteen
    // decimal numbers (height, width, escapement, orientation, weight,
    // italic, underline, strike-out, character set, output precision, clip
    // precision, quality, pitch and family) separated by commas. Parsing stops
    // at the first missing field; the rest stay 0. Answers the fields read.
    int ParseText(const char* text);
    // Writes the text form into out (size bytes); answers 0 when it does not fit.
    int FormatText(char* out, std::size_t size) const;
    // The font resource form (type 257): 18 bytes of little-endian numbers and
    // the face name. Answers 0 for a block too short to hold the numbers.
    int ParseResource(const unsigned char* data, std::size_t size);
};

class tdFont {
  public:
    tdFont() = default;
    explicit tdFont(const tdFontDesc& desc) : desc_(desc) {}
    tdFont(const tdFont&) = default;
    tdFont& operator=(const tdFont&) = default;
    virtual ~tdFont() = default;

    // A new font of the same class and description; the caller deletes it.
    virtual tdFont* Clone() const { return new tdFont(*this); }

    const tdFontDesc& GetDesc() const { return desc_; }
    void SetDesc(const tdFontDesc& desc) { desc_ = desc; }

    int IsBold() const { return desc_.weight >= 600; }
    int IsItalic() const { return desc_.italic != 0; }
    int IsUnderline() const { return desc_.underline != 0; }
    tdFont& SetBold(int on) {
        desc_.weight = on ? 700 : 400;
        return *this;
    }
    tdFont& SetItalic(int on) {
        desc_.italic = on ? 1 : 0;
        return *this;
    }
    tdFont& SetUnderline(int on) {
        desc_.underline = on ? 1 : 0;
        return *this;
    }
    int GetHeight() const { return desc_.height; }
    // Heights are points; a change never makes a height below 1 point.
    tdFont& SetHeight(int points) {
        desc_.height = points < 1 ? 1 : points;
        return *this;
    }
    tdFont& ChangeHeight(int delta) { return SetHeight(desc_.height + delta); }

    bool SameAs(const tdFont& o) const { return desc_ == o.desc_; }

  protected:
    tdFontDesc desc_;
};

// A font for devices that draw no glyphs (files, memory text); the argument
// is kept for the callers that pass one and plays no part.
class tdDummyFont : public tdFont {
  public:
    explicit tdDummyFont(int = 0) {}
    tdFont* Clone() const override { return new tdDummyFont(*this); }
};
