/*
 * Settles print and download questions by plain calculation on values the caller passes in. For a
 * print job, SessionMayPrint comes before it, JobPageLimit gives its limit, and CountPrintedPages
 * takes that limit back afterwards and updates the caller's running total, the only state carried
 * from job to job. The dialog functions turn options and marks into preset choices, and a choice
 * back into a field list.
 */
#include "app/logic/outputjobs.h"

#include <algorithm>

#include "app/logic/settingsfile.h"
#include "resources/output_res.h"

bool SessionMayPrint(unsigned hardLimit, unsigned printed) {
    return hardLimit == 0 || printed < hardLimit;
}

unsigned JobPageLimit(unsigned softLimit, unsigned hardLimit, unsigned printed) {
    // Held at 0 because the unsigned difference would wrap to a huge allowance once printed passes
    // the limit.
    unsigned left = hardLimit == 0 ? 0 : (printed < hardLimit ? hardLimit - printed : 0);
    if (softLimit != 0 && hardLimit != 0)
        return std::min(softLimit, left);
    if (softLimit != 0)
        return softLimit;
    if (hardLimit != 0)
        return left;
    return kNoPageLimit;
}

uiPagesCounted CountPrintedPages(unsigned jobLimit, unsigned pages, unsigned softLimit,
                                 unsigned hardLimit, unsigned& printed) {
    uiPagesCounted counted;
    // A job without limits carries kNoPageLimit, the largest unsigned value, and so always ends
    // here.
    if (jobLimit >= pages) {
        printed += pages;
        return counted;
    }
    // A cut job reports one page too many, so the limit is added instead. With soft limit 10, hard
    // limit 50 and 45 printed, the job limit is 5: 6 pages reported bring the total to 50 and the
    // session message.
    printed += jobLimit;
    if (hardLimit != 0 && printed >= hardLimit) {
        counted.message = kMsgSessionPageLimit;
        counted.limit = hardLimit;
    } else {
        counted.message = kMsgJobPageLimit;
        counted.limit = softLimit;
    }
    return counted;
}

int PrintDeviceErrorMessage(int code) {
    switch (code) {
        case -1:
            return IDS_OUTPUT_PRINTER_ERROR;
        case -4:
            return IDS_OUTPUT_PRINTER_DISK_FULL;
        case -5:
            return IDS_OUTPUT_PRINTER_NO_MEMORY;
        default:
            return 0;
    }
}

unsigned OfferedMarkedCount(bool ownMarkedSet, bool hasCurrent, unsigned markedRecords) {
    if (ownMarkedSet && hasCurrent)
        return 0;
    return markedRecords;
}

uiOutputChoices InitialOutputChoices(const uiOutputChoiceFacts& f) {
    uiOutputChoices c;
    unsigned offered = OfferedMarkedCount(f.ownMarkedSet, f.hasCurrent, f.markedRecords);
    c.markedEnabled = offered != 0 && !f.ownMarkedSet;
    c.fieldSet3Enabled = offered != 0 && f.sessionMarks;
    bool set3 = false;
    if (f.markedFlag || !f.hasCurrent || (offered != 0 && f.marksInShown)) {
        c.markedChecked = true;
        // Without a current record, set 3 is preset only if the options already store 3.
        set3 = (f.hasCurrent || f.fieldSet == 3) && f.sessionMarks;
    } else {
        set3 = f.ownMarkedSet && f.sessionMarks && f.markedRecords != 0;
    }
    c.rangesEnabled = f.hasCurrent;
    if (set3)
        c.fieldSetChoice = kChoiceFieldSet3;
    else if (f.fieldSet == 1)
        c.fieldSetChoice = kChoiceFieldSet1;
    else if (f.fieldSet == 2)
        c.fieldSetChoice = kChoiceFieldSet2;
    else
        c.fieldSetChoice = kChoiceFieldSet0;
    return c;
}

bool ReadOutputRange(const char* text, unsigned long count, prMultipleRange& range) {
    range.Clear();
    if (!text || !*text || count == 0)
        return false;
    // Cleared again on refusal so that no part of a bad text remains.
    if (!range.Insert(text, 1, count) || range.Count() == 0) {
        range.Clear();
        return false;
    }
    // From the user's numbering to positions: "1-3,7" becomes 0-2 and 6.
    range.IncAll(-1);
    return true;
}

int FieldSetOfChoice(int choice) {
    switch (choice) {
        case kChoiceFieldSet1:
            return 1;
        case kChoiceFieldSet2:
            return 2;
        case kChoiceFieldSet3:
            return 3;
        default:
            return 0;
    }
}

std::optional<std::string> OutputFieldList(int fieldSet, bool download, const char* paneList,
                                           const char* optionsList) {
    const char* defaultSet = download ? "*E" : "*D";
    switch (fieldSet) {
        case 1:
            return std::string(defaultSet);
        case 3:
            return std::string("*M,") + defaultSet;
        case 0:
            if (paneList)
                return std::string(paneList);
            // Without a pane list, set 0 is treated like set 2.
            [[fallthrough]];
        default:
            if (optionsList)
                return std::string(optionsList);
            return std::nullopt;
    }
}

bool DownloadDrivePermitted(const std::string& drives, const std::string& fileName) {
    if (drives.empty())
        return true;
    if (fileName.empty())
        return false;
    char first = fileName[0];
    // Folds only a-z, independent of the locale; the drive letters must already be upper case to
    // match.
    char upper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    return drives.find(upper) != std::string::npos;
}

std::string DriveListText(const std::string& drives) {
    std::string text;
    for (char drive : drives) {
        if (!text.empty())
            text += ", ";
        text += drive;
    }
    return text;
}

bool PrintCarriesGraphics(int permissions, int graphicsOption) {
    return (permissions & kPermitPrintGraphics) != 0 && graphicsOption != 0;
}
