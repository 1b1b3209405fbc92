// The decisions of the print and download jobs that need no window: the
// page limits of a print job and the pages counted after it, which
// records and field set the print and download dialogs offer and preset,
// the field list each field-set choice stands for, and the download
// dialog's drive check.
#pragma once

#include <optional>
#include <string>

#include "prim/prrange.h"
#include "resources/output_res.h"
#include "resources/search_res.h"

// ---- page limits --------------------------------------------------------

constexpr unsigned kNoPageLimit = 0xFFFFFFFFu;
constexpr int kMsgJobPageLimit = IDS_OUTPUT_JOB_PAGE_LIMIT;  // SOFT_LIMIT
constexpr int kMsgSessionPageLimit =
    IDS_OUTPUT_SESSION_PAGE_LIMIT;  // HARD_LIMIT, reached by this job
constexpr int kMsgSessionPagesUsed =
    IDS_OUTPUT_SESSION_PAGES_USED;  // HARD_LIMIT, before anything prints

// Whether the session may print at all: not once HARD_LIMIT (0: none) pages
// were printed.
bool SessionMayPrint(unsigned hardLimit, unsigned printed);
// The pages a job may print: the job limit (SOFT_LIMIT, 0: none) within what
// the session has left of HARD_LIMIT (0: none); kNoPageLimit without either.
unsigned JobPageLimit(unsigned softLimit, unsigned hardLimit, unsigned printed);

// After a job of the limit that output pages (the paged output's count,
// one more than the limit when the limit cut the job): the pages printed
// grow, and a cut job names the limit that cut it (0: no message).
struct uiPagesCounted {
    int message = 0;
    unsigned limit = 0;  // the message's argument
};
uiPagesCounted CountPrintedPages(unsigned jobLimit, unsigned pages, unsigned softLimit,
                                 unsigned hardLimit, unsigned& printed);

// Whether printed records carry their pictures: the settings permit
// printing graphics (PRINT PERMIT_GRAPHICS, permission bit 4) and the print
// options' GRAPHICS is on.
bool PrintCarriesGraphics(int permissions, int graphicsOption);

// The message of a printer's error code (the spooler's: -1 general
// failure, -4 out of disk space, -5 out of memory); 0 for codes that are
// not reported (such as a job the user stopped).
constexpr int kPrintDeviceFailure = -1;
int PrintDeviceErrorMessage(int code);

// ---- the record and field-set choices ------------------------------------

// Controls of the print and download dialogs.
constexpr int kChoiceFieldSet0 = IDC_OUTPUT_FIELD_SET_0;  // the pane's fields
constexpr int kChoiceFieldSet1 = IDC_OUTPUT_FIELD_SET_1;  // the default set
constexpr int kChoiceFieldSet2 = IDC_OUTPUT_FIELD_SET_2;  // the custom set of the options
constexpr int kChoiceFieldSet3 = IDC_OUTPUT_FIELD_SET_3;  // marked flag and default set

// The number of marked records the dialog offers: the marked set's, except
// that a record set that is its own marked set offers none while a record
// is current (the current record is what its user looks at).
unsigned OfferedMarkedCount(bool ownMarkedSet, bool hasCurrent, unsigned markedRecords);

struct uiOutputChoiceFacts {
    bool hasCurrent = false;     // the pane has a current record
    bool ownMarkedSet = false;   // the record set is its own marked set
    unsigned markedRecords = 0;  // records of the marked set
    bool markedFlag = false;     // the options ask for the marked records
    int fieldSet = 0;            // the options' FIELD_SET
    bool sessionMarks = false;   // the session's "!08": records can be marked
    // Some marked record is one of the records shown (false when every mark
    // belongs to other searches: the marked choice is offered, not chosen).
    bool marksInShown = true;
};
struct uiOutputChoices {
    bool markedEnabled = false, markedChecked = false;
    bool rangesEnabled = true;  // All, Current, the ranges and their edits
    bool fieldSet3Enabled = false;
    int fieldSetChoice = kChoiceFieldSet0;  // the one checked
};
// What the dialog enables and checks when it opens.
uiOutputChoices InitialOutputChoices(const uiOutputChoiceFacts& facts);

// The records a caller's range text names ("1-3,7", numbered from 1 as the
// dialogs show them) as positions of the record set, numbered from 0 as
// the records are read. False, and the range left empty (so the dialog
// asks), when the text is not a list of records between 1 and count.
bool ReadOutputRange(const char* text, unsigned long count, prMultipleRange& range);

// The FIELD_SET a field-set choice stores.
int FieldSetOfChoice(int choice);

// The field list of the output: FIELD_SET 0 the pane's list (else the
// options' own), 1 the default output set, 3 the marked flag and the
// default set, 2 the options' own. Null: every field.
std::optional<std::string> OutputFieldList(int fieldSet, bool download, const char* paneList,
                                           const char* optionsList);

// ---- the download file ----------------------------------------------------

constexpr int kMsgDriveRefused = IDS_SEARCH_DRIVE_REFUSED;  // the permitted drives

// Whether the file may be written: with permitted drives (letters, upper
// case) the name's first character, in either case, must be one of them.
// No drives permit every name; an empty name is never permitted.
bool DownloadDrivePermitted(const std::string& drives, const std::string& fileName);

// The permitted drives (letters without separators, as the settings keep
// them) as message 5814 names them to the user: "A, B".
std::string DriveListText(const std::string& drives);
