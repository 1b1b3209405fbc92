/*
 * Puts a database's title page, or a single line from the options, into a text display.
 * SetDatabase starts afresh on each call: it empties the feed and the display, applies the
 * options, reads the page, picks the sponsor's reference and loads the text. The hooks only pass
 * the display's requests for lines on to the feed.
 */
#include "outside/guid/ggtitle.h"

#include <cstring>

#include "outside/cext/cetext.h"
#include "wrap/help.h"

ggTitleDisplay::ggTitleDisplay(tdDevice& device, const tdFont& font)
    : tdTextDisplay(device, font) {}

ggTitleDisplay::~ggTitleDisplay() = default;

void ggTitleDisplay::SetDatabase(core_Database* database, ggTitleOptions* options) {
    database_ = database;
    has_title_ = 0;
    sponsor_.clear();
    feed_.Clear();
    Reset(0);
    if (options) {
        SetMargins(options->GetLeftMargin(), options->GetRightMargin());
        SetCharSet(options->GetDefaultCharSet());
    }
    if (database) {
        core_TitlePipe title(database);
        has_title_ = title.HasTitle();
        if (has_title_)
            feed_.Read(&title);
    }
    // The reference is looked up in the feed's text, not in the buffer, so a picture far down the
    // page is found before its line is loaded.
    if (has_title_ && feed_.CountParagraphs()) {
        // Pictures are linked by a graphic reference; an automatic one
        // names a picture just the same.
        sponsor_ = feed_.FirstReference(ceTextElement::GRAPHICREF);
        if (sponsor_.empty())
            sponsor_ = feed_.FirstReference(ceTextElement::AUTOGRAPHICREF);
    } else if (options) {
        // The display's own line in place of the page.
        const char* text = options->GetString(has_title_ ? ggTitleOptions::cEMPTY_TITLE
                                                         : ggTitleOptions::cNO_TITLE);
        const std::string shown = options->GetTranslator().Convert(text, std::strlen(text));
        if (!shown.empty()) {
            // This line carries no paragraph number, and the feed has no paragraphs here, so the
            // feed adds nothing after it.
            InsertText(shown.data(), static_cast<unsigned>(shown.size()), 0,
                       cTD_RUNFLAG_DECORATION);
            InsertText("\n", 1, 0);
        }
    }
    LoadText();
}

int ggTitleDisplay::MoreTextAtEnd() {
    return feed_.MoreAtEnd(*this);
}

int ggTitleDisplay::MoreTextAtStart() {
    return feed_.MoreAtStart(*this);
}

void ggTitleDisplay::GetTextAtEnd() {
    feed_.AddAtEnd(*this);
}

void ggTitleDisplay::GetTextAtStart() {
    feed_.AddAtStart(*this);
}
