// The print and download jobs of the records panes (commands 105 and 107).
// They live in app/output; the program's composition root installs them
// (InstallRecordOutput, app/program/assemble.h); the frame's records pane and the viewers run
// them through here, so that no pane includes a screen's header.
#pragma once

#include "resources/help_contexts.h"

class ceRecordSet;
class uiRecordOptions;
class vxApp;

// The entry number of records output from no history entry (the marked
// records, a hotlink's record).
constexpr unsigned kNoHistoryEntry = 0xFFFF;

struct uiRecordOutput {
    int (*print)(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                 uiRecordOptions* options, const char* fieldList, unsigned entry, unsigned helpId);
    int (*download)(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                    uiRecordOptions* options, const char* fieldList, unsigned entry,
                    const char* fileName, unsigned helpId);
};

void SetRecordOutput(const uiRecordOutput& output);

// The installed jobs (PrintRecords and DownloadRecords of app/output). Before
// they are installed nothing is output; both answer 1, as the jobs do.
int RunPrintRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                    uiRecordOptions* options, const char* fieldList, unsigned entry,
                    unsigned helpId = HELP_PRINT_RECORDS);
int RunDownloadRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                       uiRecordOptions* options, const char* fieldList, unsigned entry,
                       const char* fileName, unsigned helpId = HELP_DOWNLOAD_RECORDS);
