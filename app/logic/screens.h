// Rules of the screens' shared parts, Win32-free: which buttons of a
// screen's button bar are enabled after each of its four commands, the
// countdown of the idle time-out dialog, and the value of a digits-only
// entry line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/runtime/kvtypes.h"
#include "resources/frame_res.h"

// The button bar's buttons and kinds (the screen it belongs to).
enum uiBarButton {
    kBarOpen = IDC_FRAME_BAR_OPEN,
    kBarPrint = IDC_FRAME_BAR_PRINT,
    kBarDownload = IDC_FRAME_BAR_DOWNLOAD,
    kBarSearch = IDC_FRAME_BAR_SEARCH,
    kBarIndex = IDC_FRAME_BAR_INDEX,
    kBarToc = IDC_FRAME_BAR_TOC,
    kBarTerm = IDC_FRAME_BAR_TERM,
};
enum uiBarKind { kBarOfSearch = 6876, kBarOfIndex = 6877, kBarOfToc = 6878, kBarOfTerm = 6879 };

// What the bar needs of the open session.
struct uiSessionFlags {
    bool hasToc = false;
    bool hasThesaurus = false;
    bool noIndex = false;  // information item "D100" is not 0
};

using uiEnableList = std::vector<std::pair<int, bool>>;

// Command 12 (a session was set).
uiEnableList BarOnSessionSet(const uiSessionFlags& session);
// Command 2 for the bar's own screen (exchange: permission bit 1).
uiEnableList BarOnScreenActivated(int kind, bool exchange, const uiSessionFlags& session);
// Commands 10 and 17 on the active pane: print and download by the
// permission bits when there is something to output.
uiEnableList BarOnOutput(bool somethingToOutput, int permissions);

// The idle time-out's countdown: the seconds left to show (120 down to 0)
// after elapsed milliseconds, or -1 once more than 120 seconds passed.
constexpr int kCountdownSeconds = 120;
int CountdownLeft(u32 startTick, u32 nowTick);

// A digits-only entry line's value: the text read as atol reads it (blanks,
// a sign, digits); -1 unless it lies within minimum..maximum.
long NumberEditValue(const std::string& text, long minimum, long maximum);

// Whether a file exists (mustExist 1) or can be created (mustExist 0): the
// file is created exclusively; when that fails because it exists, the answer
// is mustExist; when it fails otherwise, 0; when it succeeds the new file is
// deleted again and the answer is the negation of mustExist.
int CheckFileAccess(const char* path, int mustExist);
