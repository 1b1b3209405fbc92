// The download's output loop: the records go out to the chosen file; after
// a write error the user is told (the file cannot be opened, or a write
// failed), may choose another file, and the output goes on there from the
// page that failed. Win32-free: the paged output and the retry dialog are
// behind small interfaces.
#pragma once

#include <string>

#include "app/logic/messages.h"
#include "resources/output_res.h"

constexpr unsigned kDownloadOpenError = 63744;                // the file cannot be opened
constexpr unsigned kDownloadWriteError = 63745;               // a write failed (a full disc)
constexpr int kMsgDownloadOpen = IDS_OUTPUT_DOWNLOAD_OPEN;    // the file name
constexpr int kMsgDownloadWrite = IDS_OUTPUT_DOWNLOAD_WRITE;  // the error code, the file name

// The paged output of the records onto a file.
class uiDownloadOutput {
  public:
    virtual ~uiDownloadOutput() = default;
    // Outputs from the start; answers 0 when all was written, 1 when the
    // user stopped it, else the error that ended it.
    virtual unsigned Run() = 0;
    // Goes on, from the page that failed, in the file (appended to or
    // replaced); answers as Run.
    virtual unsigned Continue(const std::string& fileName, bool append) = 0;
    // Closes the file once everything is out: 0, or kDownloadWriteError
    // when the close failed (what the file holds cannot be vouched for).
    virtual unsigned Finish() { return 0; }
};

// The retry dialog: answers true with the new file and whether to append.
class uiDownloadRetry {
  public:
    virtual ~uiDownloadRetry() = default;
    virtual bool AskAgain(std::string& fileName, bool& append) = 0;
};

// Runs the output to the end, through as many retries as the user wants,
// and closes the file. fileName is the file being written and becomes the
// last file chosen. Answers 0 when everything was written, 1 when stopped by
// the user, else the error left when the user gave up or the close failed
// (reported too; the output is not written again).
unsigned RunDownloadOutput(uiDownloadOutput& output, uiDownloadRetry& retry,
                           uiMessageSink& messages, std::string& fileName);
