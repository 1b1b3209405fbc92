#include "app/output/recordjobs.h"

#include "app/frame/recordoutput.h"
#include "app/output/download.h"
#include "app/output/print.h"

void InstallRecordOutput() {
    SetRecordOutput({&PrintRecords, &DownloadRecords});
}

namespace {

// Installed as the program loads too, so that a records pane finds the jobs
// whatever application object it was made with (the application object's
// call keeps this unit in every program that has one).
[[maybe_unused]] const bool gRecordOutputInstalled = (InstallRecordOutput(), true);

}  // namespace
