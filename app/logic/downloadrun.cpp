/*
 * Drives a download from its first page to the closing of the file. Each failure is reported
 * before another file is asked for, and the loop repeats until the output ends, is stopped or the
 * user gives up. Finish runs only after a result of 0.
 */
#include "app/logic/downloadrun.h"

namespace {

void ReportWriteError(uiMessageSink& messages, unsigned code, const std::string& fileName) {
    // Other codes give no message, yet the loop still offers a retry for them.
    if (code == kDownloadOpenError)
        ShowMessageF(messages, kMsgError, 0, nullptr, kMsgDownloadOpen, fileName.c_str());
    else if (code == kDownloadWriteError)
        ShowMessageF(messages, kMsgError, 0, nullptr, kMsgDownloadWrite, code, fileName.c_str());
}

}  // namespace

unsigned RunDownloadOutput(uiDownloadOutput& output, uiDownloadRetry& retry,
                           uiMessageSink& messages, std::string& fileName) {
    unsigned code = output.Run();
    while (code != 0 && code != 1) {
        ReportWriteError(messages, code, fileName);
        // The dialog works on a copy, so giving up leaves fileName at the file that failed.
        std::string next = fileName;
        bool append = false;
        if (!retry.AskAgain(next, append))
            return code;
        fileName = next;
        code = output.Continue(fileName, append);
    }
    if (code == 0) {
        code = output.Finish();
        ReportWriteError(messages, code, fileName);
    }
    return code;
}
