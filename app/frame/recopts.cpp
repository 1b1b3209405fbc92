/*
 * Copies and owns the two fonts along with the program's output settings. Both copy paths combine
 * the base class's copy, CopyOwn for the plain members and a clone of each font, so two objects do
 * not delete the same font. A new plain member has to be added to CopyOwn, or copies lose it.
 */
#include "app/frame/recopts.h"

#include <cstring>

#include "outside/text/tdwin.h"

namespace {

tdWinFont* CloneFont(const tdWinFont& font) {
    return static_cast<tdWinFont*>(font.Clone());
}

}  // namespace

uiRecordOptions::uiRecordOptions() : text_font_(new tdWinFont("")), fixed_font_(new tdWinFont("")) {
    colours[kTextBackColour] = 0xFFFFFF;
}

uiRecordOptions::uiRecordOptions(const uiRecordOptions& source)
    : rdOptions(source),
      text_font_(CloneFont(*source.text_font_)),
      fixed_font_(CloneFont(*source.fixed_font_)) {
    CopyOwn(source);
    download_word = 0;
}

uiRecordOptions& uiRecordOptions::operator=(const uiRecordOptions& source) {
    if (this == &source)
        return *this;
    rdOptions::operator=(source);
    CopyOwn(source);
    download_word = source.download_word;
    SetTextFont(CloneFont(*source.text_font_));
    SetFixedFont(CloneFont(*source.fixed_font_));
    return *this;
}

uiRecordOptions::~uiRecordOptions() {
    delete text_font_;
    delete fixed_font_;
}

void uiRecordOptions::CopyOwn(const uiRecordOptions& s) {
    full_size = s.full_size;
    holdings_message = s.holdings_message;
    searches = s.searches;
    print_graphics = s.print_graphics;
    clip_graphics = s.clip_graphics;
    soft_limit = s.soft_limit;
    hard_limit = s.hard_limit;
    pages_printed = s.pages_printed;
    further_word = s.further_word;
    SetFileName(s.file_name);
    field_set = s.field_set;
    marked_only = s.marked_only;
    edited = s.edited;
    line_breaks = s.line_breaks;
    break_column = s.break_column;
    std::memcpy(colours, s.colours, sizeof colours);
}

void uiRecordOptions::SetTextFont(tdWinFont* font) {
    // The font already held is ignored as well: deleting it first would leave text_font_ pointing
    // at freed memory.
    if (!font || font == text_font_)
        return;
    delete text_font_;
    text_font_ = font;
}

void uiRecordOptions::SetFixedFont(tdWinFont* font) {
    if (!font || font == fixed_font_)
        return;
    delete fixed_font_;
    fixed_font_ = font;
}

void uiRecordOptions::SetFileName(const char* name) {
    // Copying the buffer onto itself would give strncpy overlapping source and target.
    if (name == file_name)
        return;
    std::strncpy(file_name, name ? name : "", kFileNameSize - 1);
    // strncpy writes no terminating zero when the name has 259 characters or more.
    file_name[kFileNameSize - 1] = '\0';
}
