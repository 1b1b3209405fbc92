// The program's display options: the records display's options with the
// program's own output settings, the text font and the fixed-pitch font,
// and the colour table. The settings build one for showing, printing and
// downloading (and working copies of each); the screens and the output code
// copy them and hand them on.
#pragma once

#include <array>
#include <cstddef>

#include "VXLIB/RECDIS/RDOPTION.h"
#include "app/logic/settingsfile.h"

class tdWinFont;

class uiRecordOptions : public rdOptions {
  public:
    PR_ALLOCATED
    static constexpr std::size_t kFileNameSize = 260;

    // The records display's defaults; both fonts from an empty description.
    uiRecordOptions();
    // Every member copied, the fonts cloned, the file name copied; the
    // download dialog's own word starts at 0.
    uiRecordOptions(const uiRecordOptions& source);
    // The same, but that word is copied too. Self-assignment does nothing.
    uiRecordOptions& operator=(const uiRecordOptions& source);
    ~uiRecordOptions() override;

    // The fonts (owned by the options).
    tdWinFont& TextFont() const { return *text_font_; }
    tdWinFont& FixedFont() const { return *fixed_font_; }
    // Takes over the font (null is ignored).
    void SetTextFont(tdWinFont* font);
    void SetFixedFont(tdWinFont* font);

    int full_size = 0;  // SHOW RECORDS_FULL_SCREEN
    int holdings_message = 1;
    int searches = 1;  // list the searches with the records
    int print_graphics = 1;
    int clip_graphics = 0;
    int soft_limit = 0;
    int hard_limit = 0;
    unsigned pages_printed = 0;  // pages printed in this run (HARD_LIMIT counts them)
    int further_word = 0;
    char file_name[kFileNameSize] = "";  // the download file
    int field_set = 0;                   // 0-2
    int marked_only = 0;                 // set and read by printing and downloading
    int edited = 0;                      // cleared when the options are edited or reset
    int line_breaks = 0;
    int download_word = 0;  // read by the download dialog; a copy starts at 0
    int break_column = 72;
    uiColour colours[kSchemeColours] = {};

    // Copies the text into file_name (cut to fit).
    void SetFileName(const char* name);

  private:
    void CopyOwn(const uiRecordOptions& source);

    tdWinFont* text_font_;
    tdWinFont* fixed_font_;
};
