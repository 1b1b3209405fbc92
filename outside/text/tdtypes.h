// Basic values of the text display library: offsets, run kinds, character
// sets and colours.
#pragma once

#include <cstdint>

using tdOffset = std::uint32_t;

// An offset or position that names nothing (all bits set).
constexpr tdOffset cTD_NONE = 0xFFFFFFFFu;

// App types from this value up mark runs that hold a search hit; the
// application's own type is the app type less this value.
constexpr unsigned cTD_PROMPT_HIT = 1000;

// Kinds of style runs in a paragraph.
enum tdRunKind : unsigned {
    cTD_RUN_TEXT = 1,       // characters in a font and colours
    cTD_RUN_TAB = 2,        // one tab character; moves to the next tab stop
    cTD_RUN_DRAWN = 3,      // characters the display draws itself (icons)
    cTD_RUN_GRAPHIC = 4,    // a picture inside the text (one character)
    cTD_RUN_PAGEBREAK = 5,  // a new page starts with this line (no character)
};

// Run flag bit 0: text the program made itself (labels, titles, markers)
// rather than the document's own text.
constexpr unsigned cTD_RUNFLAG_DECORATION = 1;

// Character sets of text in a buffer.
enum tdCharSet : int {
    cTD_CHARSET_PC437 = 0,
    cTD_CHARSET_ISO8859_1 = 1,
    cTD_CHARSET_SYMBOL = 2,
};

// An RGB colour (0x00BBGGRR, as Windows keeps it), or none: a background
// of none fills nothing, so that what lies beneath (the paper of a printed
// page) shows through. None is written 0xFFFFFFFF, as Windows writes
// CLR_NONE, and a settings value of that number stays none.
struct tdColour {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::uint32_t rgb = 0;
    constexpr tdColour() = default;
    constexpr explicit tdColour(std::uint32_t value)
        : rgb(value == kNone ? kNone : value & 0xFFFFFFu) {}
    constexpr tdColour(unsigned r, unsigned g, unsigned b)
        : rgb((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)) {}
    constexpr unsigned Red() const { return rgb & 0xFF; }
    constexpr unsigned Green() const { return (rgb >> 8) & 0xFF; }
    constexpr unsigned Blue() const { return (rgb >> 16) & 0xFF; }
    constexpr bool operator==(const tdColour&) const = default;
    static constexpr tdColour None() { return tdColour(kNone); }
    constexpr bool IsNone() const { return rgb == kNone; }

    // One of the sixteen standard colours by its 4-bit code (the order of the
    // PC text attributes: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
    // 6 brown, 7 light grey, 8 dark grey, 9-15 the bright forms of 1-7).
    static tdColour Standard(unsigned code);
};
