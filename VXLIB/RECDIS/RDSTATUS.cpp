/*
 * Builds one line of text from the record information a display gives: the database's label, then
 * the path to the entry. Update stores the place in shown_ and asks for the text to be loaded;
 * MoreTextAtEnd and GetTextAtEnd then supply it, the latter through InsertPlace and
 * InsertHierarchy. Since shown_ is both the source of the text and the basis for skipping an
 * update, it has to be filled before loading.
 */
#include "VXLIB/RECDIS/RDSTATUS.h"

#include <cstring>
#include <string>

#include "VXLIB/RECDIS/RDRECDIS.h"
#include "core/runtime/cfgitems.h"
#include "outside/text/tdcharset.h"
#include "outside/text/tdruler.h"
#include "outside/text/tdsupply.h"

namespace {

constexpr const char kSeparator[] = " : ";
// Leaves out the terminating zero that sizeof counts, which gives 3.
constexpr unsigned kSeparatorLength = sizeof kSeparator - 1;

}  // namespace

rdRecordsStatus::rdRecordsStatus(tdDevice& device, const tdFont& font)
    : tdMarkedTextDisplay(device, font) {
    shown_.record = HIGHVAL;
    tdRuler ruler;
    ruler.SetAlignment(tdRuler::cALIGN_UNWRAPPED);
    ChangeRuler(ruler);
    SetMode(0);
}

rdRecordsStatus::~rdRecordsStatus() = default;

void rdRecordsStatus::SetTruncation(unsigned truncation) {
    // The minimum of 4 keeps truncation_ - 3 in InsertPart at 1 or more; a smaller value could
    // wrap round as unsigned.
    truncation_ = truncation < cMIN_TRUNCATION ? cMIN_TRUNCATION : truncation;
}

void rdRecordsStatus::SetCharSet(const char* name) {
    int set = GetBuffer().GetCharSet();
    if (rdCharSetFromName(name, set))
        tdTextDisplay::SetCharSet(set);
}

void rdRecordsStatus::Update(const rdRecordsDisplay& display, const rdOptions* options, int force) {
    display_ = &display;
    options_ = options;
    rdRecordInfo info;
    if (!display.GetRecordInfo(info, 0)) {
        shown_ = rdRecordInfo();
        shown_.record = HIGHVAL;
        more_ = 0;
        Reset(1);
        return;
    }
    // New options or a new truncation do not count as a change of place, so they need force to
    // show at once.
    if (!force && shown_.Same(info))
        return;
    more_ = 1;
    Reset(0);
    shown_ = info;
    LoadText();
    GetDevice().Update();
}

int rdRecordsStatus::MoreTextAtEnd() {
    if (!more_)
        return 0;
    // Answers 1 once after Update sets more_, so the text is made a single time.
    more_ = 0;
    return 1;
}

void rdRecordsStatus::SetStyle(unsigned styleWord) {
    tdTextElement look;
    look.style = styleWord;
    SetFont(look);
    SetFgColour(look);
    SetBgColour(look);
}

void rdRecordsStatus::GetTextAtEnd() {
    InsertPlace();
    InsertText("\n", 1, 0);
}

void rdRecordsStatus::InsertPlace() {
    rdDatabase* database = shown_.database;
    core_Config* info = database ? &database->GetDatabaseInfo() : nullptr;
    // Comes before any text, because InsertHierarchy translates the argument into the buffer's
    // character set. Without a database the null name selects pc-437.
    SetCharSet(info ? (*info)[CFG_C00_ALL] : nullptr);

    SetStyle(tdTextElement::cBOLD);
    if (const char* label = info ? (*info)[CFG_L08_SHORT_NAME] : nullptr)
        InsertText(label, (unsigned)std::strlen(label), 0);

    SetStyle(0);
    if (shown_.entry && shown_.entry->GetType() != 0)
        InsertHierarchy();
}

void rdRecordsStatus::InsertHierarchy() {
    // The path needs the options' argument text and the table of contents.
    if (!options_ || !shown_.toc || !shown_.toc->Skipto(*shown_.entry))
        return;
    tdTranslator translator(options_->GetStringCharSet(), GetBuffer().GetCharSet());
    std::string argument = translator.Convert(std::string(options_->GetString(4)));
    // A separator before each part, none before no part: a place whose path
    // is empty (its database names no levels for the table) shows the label
    // alone, as a place outside the table does, not the label and " : ".
    const char* part = shown_.toc->GetIntraHierarchy(argument.c_str());
    // Steps over each text and its zero byte: in "Part\0Section\0\0" it moves 5, then 8 bytes, and
    // stops at the empty text.
    for (; part && *part; part += std::strlen(part) + 1) {
        InsertText(kSeparator, kSeparatorLength, 0);
        InsertPart(part);
    }
}

void rdRecordsStatus::InsertPart(const char* text) {
    std::size_t length = std::strlen(text);
    if (length <= truncation_) {
        InsertText(text, (unsigned)length, 0);
        return;
    }
    // With a truncation of 10, "Introduction" (12 characters) becomes "Introdu...", 10 in all.
    InsertText(text, truncation_ - 3, 0);
    InsertText("...", 3, 0);
}
