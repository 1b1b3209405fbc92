// The rules of the guide viewer and the database title dialog, Win32-free:
// which topic a guide link leads to, which of the viewer's buttons can act,
// the title page's character set, the title dialog's Previous and Next, and
// where its title page goes beside the sponsor's picture.
#pragma once

#include <string>

// ---- the guide viewer ---------------------------------------------------------------------

// The topic a guide link of that value leads to (the value less 2), or -1:
// guide files are data, and a value below 2 names no topic.
long GuideLinkTopic(unsigned value);

struct GuideButtonStates {
    bool contents = false;
    bool keywords = false;
    bool back = false;
    bool operator==(const GuideButtonStates&) const = default;
};

// Without a display or a guide nothing can act; otherwise the contents
// can, the keywords when the guide has some, Back when states are saved.
GuideButtonStates GuideButtons(bool hasDisplay, bool hasHelp, unsigned keywordCount,
                               unsigned savedStates);

// The viewer's caption: the format (one string argument) with the label
// (the database's "L08", or the generic guide's name).
std::string GuideCaption(const std::string& format, const std::string& label);

// ---- the title dialog ----------------------------------------------------------------------

// The character set of a member's title page by its "C00.ALL" item: 1 when
// it begins with "iso-8859-1" (any case), else 0.
int TitleCharSet(const char* c00All);

struct TitleSteps {
    bool previous = false;
    bool next = false;
    bool operator==(const TitleSteps&) const = default;
};

// Which of Previous and Next can step from the member index among count.
TitleSteps TitleStepsAt(unsigned index, unsigned count);
// The index after a step (delta -1 or +1); the same index when the step
// would leave the members.
unsigned TitleStep(unsigned index, unsigned count, int delta);

struct TitleRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TitleRect&) const = default;
};

// The title page's place: between the header's left and right edges, at
// its own top and bottom, its left edge moved right by the sponsor's width
// (0 without a sponsor). Worked out from the header each time, so that
// showing one family's sponsor after another's does not narrow it twice.
TitleRect TitleArea(const TitleRect& header, const TitleRect& title, long sponsorWidth);
