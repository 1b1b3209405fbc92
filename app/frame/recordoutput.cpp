/*
 * Forwards print and download calls to the functions installed in one program-wide table. Each
 * pointer is tested on its own, so a table with only one job set still serves that one.
 */
#include "app/frame/recordoutput.h"

namespace {

// The empty braces make both pointers null, which the two Run functions test for.
uiRecordOutput gRecordOutput{};

}  // namespace

void SetRecordOutput(const uiRecordOutput& output) {
    gRecordOutput = output;
}

int RunPrintRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                    uiRecordOptions* options, const char* fieldList, unsigned entry,
                    unsigned helpId) {
    if (!gRecordOutput.print)
        return 1;
    return gRecordOutput.print(app, set, current, rangeText, options, fieldList, entry, helpId);
}

int RunDownloadRecords(vxApp* app, ceRecordSet* set, unsigned long current, const char* rangeText,
                       uiRecordOptions* options, const char* fieldList, unsigned entry,
                       const char* fileName, unsigned helpId) {
    if (!gRecordOutput.download)
        return 1;
    return gRecordOutput.download(app, set, current, rangeText, options, fieldList, entry, fileName,
                                  helpId);
}
