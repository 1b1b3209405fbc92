/*
 * Feeds an output device its text one section at a time. Whoever pulls the text asks MoreTextAtEnd
 * and then calls GetTextAtEnd, which inserts the next section: title, heading, notes, history
 * listing, and at last the records of the base class. The pending flags and history_lines_ hold
 * the place in that sequence, so both methods must test the same state. The three style setters
 * turn record styles into the scheme's colours and the options' fonts.
 */
#include "app/output/outputdisplay.h"

#include <cstring>
#include <memory>

#include "app/frame/msgbox.h"
#include "app/frame/recopts.h"
#include "app/frame/session.h"
#include "app/logic/history.h"
#include "core/runtime/cfgitems.h"
#include "outside/cext/cerecset.h"
#include "outside/text/tdruler.h"
#include "outside/text/tdwin.h"
#include "resources/app_res.h"
#include "resources/frame_res.h"
#include "resources/output_res.h"

namespace {

constexpr int kMsgTitle = IDS_APP_CAPTION_PROGRAM;
constexpr int kMsgTitleSecond = IDS_FRAME_VERSION;
constexpr int kMsgHeading = IDS_OUTPUT_HEADING;
constexpr unsigned kBoldStyle = 0x100;
// Caps each half of the title on its own: at most 256 + 1 + 256 = 513 characters before the
// newlines.
constexpr std::size_t kTitleLength = 256;

// A null app or a null text becomes an empty string, so callers can join messages without testing
// them.
std::string Message(vxApp* app, int number) {
    const char* text = app ? FormatResourceMessage(app, number) : nullptr;
    return text ? text : "";
}

}  // namespace

uiOutputDisplay::uiOutputDisplay(tdDevice& device, const tdFont& font, vxApp* app,
                                 const uiColour* colours)
    : uiRecordsDisplay(nullptr, device, font), app_(app) {
    if (!colours)
        return;
    // The size is that of the member array, so the caller must pass at least kSchemeColours
    // entries. With null colours the array stays zeroed, as the class initialises it.
    std::memcpy(colours_, colours, sizeof colours_);
    // The page between the runs is the scheme's text background too: by
    // default none, so that nothing but the text is put on the paper.
    SetBackground(tdColour(colours_[kTextBackColour]));
    SetTextColour(tdColour(colours_[kTextColour]));
}

uiOutputDisplay::~uiOutputDisplay() = default;

// The history is kept by pointer and its count is read anew on every call, so it must stay alive
// while text is pulled. Resetting history_lines_ makes the listing start again with its heading.
void uiOutputDisplay::SetHistory(uiSearchHistory* history, unsigned currentEntry,
                                 bool markedOutput) {
    history_ = history;
    current_entry_ = currentEntry;
    marked_output_ = markedOutput;
    history_lines_ = 0;
}

// A null list is accepted: the request is then used up without adding any text.
void uiOutputDisplay::RequestNotes(uiMemberList* members) {
    notes_pending_ = 1;
    notes_members_ = members;
}

// Pending notes count as more text even if they turn out to be empty; GetTextAtEnd then goes on to
// the next section.
int uiOutputDisplay::MoreTextAtEnd() {
    if (title_pending_ || heading_pending_ || notes_pending_)
        return 1;
    if (history_ && history_lines_ < history_->Count())
        return 1;
    return rdRecordsDisplay::MoreTextAtEnd();
}

// Adds one section per call. With title, heading, empty notes and two history entries, the calls
// give: title; heading; listing heading with entry 0; entry 1 with the closing blank line; then
// the records. Each flag is cleared before its text goes in, so a section is not inserted twice.
void uiOutputDisplay::GetTextAtEnd() {
    if (title_pending_) {
        title_pending_ = 0;
        std::string title = Message(app_, kMsgTitle).substr(0, kTitleLength) + " " +
                            Message(app_, kMsgTitleSecond).substr(0, kTitleLength);
        InsertOwnText(title, kBoldStyle);
        return;
    }
    if (heading_pending_) {
        heading_pending_ = 0;
        InsertOwnText(Message(app_, kMsgHeading), 0);
        return;
    }
    // Every call adds text: notes that hold nothing go on to what follows.
    if (notes_pending_) {
        notes_pending_ = 0;
        if (InsertNotes())
            return;
    }
    if (history_ && history_lines_ < history_->Count()) {
        InsertHistoryLine();
        return;
    }
    rdRecordsDisplay::GetTextAtEnd();
}

// Inserts the text as ISO 8859-1 and then puts back the character set the buffer had, so that
// later text is not read in the wrong one.
void uiOutputDisplay::InsertPlain(const std::string& text) {
    if (text.empty())
        return;
    const int before = GetBuffer().GetCharSet();
    tdTextDisplay::SetCharSet(cTD_CHARSET_ISO8859_1);
    InsertText(text.c_str(), static_cast<unsigned>(text.size()), 0);
    tdTextDisplay::SetCharSet(before);
}

// The look is set first because it applies to text inserted after it. An empty text still leaves
// the two newlines.
void uiOutputDisplay::InsertOwnText(const std::string& text, unsigned style) {
    SetTextFont(style, 0, cSTYLE_TITLE, 0);
    SetTextFgColour(style, 0, cSTYLE_TITLE, 0);
    SetTextBgColour(style, 0, cSTYLE_TITLE, 0);
    InsertPlain(text + "\n\n");
}

// Puts the notes of all members in by a single call. The caller relies on the answer: false means
// that nothing was inserted and another section must follow in the same call.
bool uiOutputDisplay::InsertNotes() {
    if (!notes_members_)
        return false;
    bool inserted = false;
    SetTextFont(0, 0, cSTYLE_PLAIN, 0);
    SetTextFgColour(0, 0, cSTYLE_PLAIN, 0);
    SetTextBgColour(0, 0, cSTYLE_PLAIN, 0);
    for (unsigned i = 0; i < notes_members_->Count(); ++i) {
        uiMemberInfo* member = notes_members_->Get(i);
        const char* notes = member ? member->GetInfoText(CFG_D49_NOTES) : nullptr;
        if (notes && *notes) {
            InsertPlain(std::string(notes) + "\n\n");
            inserted = true;
        }
    }
    return inserted;
}

// Needs a history with history_lines_ below its count, which GetTextAtEnd checks. The first call
// also writes the heading and the last one the closing blank line; for a single entry one call
// does it all.
void uiOutputDisplay::InsertHistoryLine() {
    uiAppMessages texts(app_);
    const uiListingColumns columns = MakeListingColumns(texts);
    // Must come before the measuring below, which uses the buffer's current font.
    SetTextFont(0, kRecordFixedVariant, cSTYLE_PLAIN, 0);
    SetTextFgColour(0, kRecordFixedVariant, cSTYLE_PLAIN, 0);
    SetTextBgColour(0, kRecordFixedVariant, cSTYLE_PLAIN, 0);
    if (history_lines_ == 0) {
        InsertPlain(ListingHeading(columns));
        // Wrapped statements go on under the statement column (the ruler
        // of the lines after the heading).
        const std::string indent = ListingIndent(columns);
        const tdTextBuffer& buffer = GetBuffer();
        const tdFont& font = buffer.GetFont(buffer.GetCurrentFont());
        tdRuler ruler;
        ruler.SetLeftMargin(GetDevice().GetTextWidth(
            font, indent.c_str(), static_cast<unsigned>(indent.size()), buffer.GetCharSet()));
        ChangeRuler(ruler);
    }
    uiHistoryItem* item = history_->GetItem(history_lines_);
    // Moves on even if the entry is null, or the listing would never reach its end.
    ++history_lines_;
    if (item)
        InsertPlain(ListingLine(columns, ListingItemOf(*item, current_entry_, marked_output_)));
    if (history_lines_ >= history_->Count()) {
        InsertPlain("\n");
        // Back to a default ruler, so the records do not inherit the statement indent.
        ChangeRuler(tdRuler());
    }
}

// Variant and heading play no part in the colours; the last argument of RecordStyleColour is 0 for
// the text colour here and 1 for the background in SetTextBgColour.
void uiOutputDisplay::SetTextFgColour(unsigned style, unsigned, int flags, unsigned) {
    ChangeFgColour(RecordStyleColour(style, flags, colours_, 0));
}

void uiOutputDisplay::SetTextBgColour(unsigned style, unsigned, int flags, unsigned) {
    ChangeBgColour(RecordStyleColour(style, flags, colours_, 1));
}

void uiOutputDisplay::SetTextFont(unsigned style, unsigned variant, int flags, unsigned heading) {
    const auto* options = dynamic_cast<const uiRecordOptions*>(GetOptions());
    // A file has no fonts; without options the display's own font stays.
    if (!options || options->GetUsage() == rdOptions::Download)
        return;
    ChangeFont(*RecordStyleFont(*options, style, variant, flags, heading));
}
