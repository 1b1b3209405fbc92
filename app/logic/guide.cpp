/*
 * Works out, from plain numbers, strings and rectangles, what the guide viewer and the title
 * dialog may show or do. No function here keeps state, so callers pass the present index, count or
 * rectangles each time.
 */
#include "app/logic/guide.h"

#include "app/logic/messages.h"
#include "core/runtime/util.h"

namespace {

// Guide links carry the topic's index plus this.
constexpr unsigned kLinkBias = 2;
constexpr char kIsoLatin1[] = "iso-8859-1";
constexpr unsigned kIsoLatin1Chars = 10;
constexpr std::size_t kCaptionChars = 256;

}  // namespace

// A value of 5 leads to topic 3 and a value of 2 to topic 0. The comparison comes first because
// the unsigned subtraction would wrap for 0 and 1.
long GuideLinkTopic(unsigned value) {
    return value < kLinkBias ? -1 : static_cast<long>(value - kLinkBias);
}

GuideButtonStates GuideButtons(bool hasDisplay, bool hasHelp, unsigned keywordCount,
                               unsigned savedStates) {
    GuideButtonStates states;
    if (!hasDisplay || !hasHelp)
        return states;
    states.contents = true;
    states.keywords = keywordCount != 0;
    states.back = savedStates != 0;
    return states;
}

std::string GuideCaption(const std::string& format, const std::string& label) {
    char caption[kCaptionChars + 1] = "";
    FormatBoundedF(caption, sizeof caption, format.c_str(), label.c_str());
    return caption;
}

int TitleCharSet(const char* c00All) {
    if (!c00All)
        return 0;
    return ut_strnicmp(c00All, kIsoLatin1, kIsoLatin1Chars) == 0 ? 1 : 0;
}

TitleSteps TitleStepsAt(unsigned index, unsigned count) {
    TitleSteps steps;
    steps.previous = count > 1 && index > 0;
    steps.next = count > 1 && index + 1 < count;
    return steps;
}

unsigned TitleStep(unsigned index, unsigned count, int delta) {
    if (delta > 0 && index + 1 < count)
        return index + 1;
    if (delta < 0 && index > 0 && index < count)
        return index - 1;
    return index;
}

TitleRect TitleArea(const TitleRect& header, const TitleRect& title, long sponsorWidth) {
    TitleRect area = title;
    area.right = header.right;
    area.left = header.left + (sponsorWidth > 0 ? sponsorWidth : 0);
    // A sponsor wider than the header, say 500 against 400, leaves an empty area at the header's
    // right edge instead of one whose left lies beyond its right.
    if (area.left > area.right)
        area.left = area.right;
    return area;
}
