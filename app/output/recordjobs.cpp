/*
 * Registers the print and download functions as the record output.
 */
#include "app/output/recordjobs.h"

#include "app/frame/recordoutput.h"
#include "app/output/download.h"
#include "app/output/print.h"

void InstallRecordOutput() {
    SetRecordOutput({&PrintRecords, &DownloadRecords});
}
