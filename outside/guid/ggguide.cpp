/*
 * Shows one help topic at a time over a stack of earlier ones. ShowTopic pushes the current state,
 * copies the caller's help and calls Load; RestoreState pops a state and runs the same Load with
 * the remembered paragraph. Load hands the topic to the feed, from which the text hooks pull
 * lines. Clicks on links are turned into a kind and value for LinkSelected.
 */
#include "outside/guid/ggguide.h"

#include "outside/cext/cetext.h"
#include "wrap/help.h"

namespace {

constexpr char kEsc = 0x1B;
// Digits of a 16-bit value.
constexpr unsigned kMaxDigits = 5;

}  // namespace

ggGuideDisplay::ggGuideDisplay(tdDevice& device, const tdFont& font)
    : tdMarkedTextDisplay(device, font) {}

ggGuideDisplay::~ggGuideDisplay() = default;

int ggGuideDisplay::ShowTopic(core_Help* help, core_HelpTopic& topic, ggGuideOptions* options) {
    // A topic the help does not have (a link past the last one, a keyword
    // without topics) would show whatever the help read last.
    if (!help || topic.GetTopicNumber() >= help->GetTopicCount())
        return 0;
    // Taken before Load, while the buffer still holds the top paragraph. Moving the pointer leaves
    // the help object where it is, so a pointer obtained from GetHelp can still be copied below.
    if (help_ && topic_ >= 0) {
        const tdOffset top = GetTopOffset();
        saved_.push_back({std::move(help_), static_cast<unsigned>(topic_),
                          ggParagraphFeed::NumberAt(*this, top)});
        if (saved_.size() > cMAX_SAVED)
            saved_.erase(saved_.begin());
    }
    help_ = std::make_unique<core_Help>(*help);
    options_ = options;
    Load(topic, -1);
    return 1;
}

int ggGuideDisplay::RestoreState() {
    if (saved_.empty())
        return 0;
    State state = std::move(saved_.back());
    saved_.pop_back();
    // The help of the topic on screen is replaced, not saved. Options are not part of a state; the
    // latest ones apply.
    help_ = std::move(state.help);
    Load(help_->SkiptoTopic(state.topic), state.top);
    return 1;
}

void ggGuideDisplay::Clear() {
    saved_.clear();
    help_.reset();
    topic_ = -1;
    feed_.Clear();
    Reset(1);
}

void ggGuideDisplay::Load(core_HelpTopic& topic, long top) {
    topic_ = static_cast<long>(topic.GetTopicNumber());
    // The feed goes by the numbers in the buffer, so the old topic's paragraphs must go first.
    Reset(0);
    if (options_)
        SetMargins(options_->GetLeftMargin(), options_->GetRightMargin());
    feed_.Read(&topic);
    if (top > 0) {
        const tdOffset at = feed_.Reach(*this, static_cast<unsigned>(top));
        if (at != cTD_NONE) {
            LoadText();
            SetTopLine(at);
            return;
        }
    }
    LoadText();
}

int ggGuideDisplay::MoreTextAtEnd() {
    return feed_.MoreAtEnd(*this);
}

int ggGuideDisplay::MoreTextAtStart() {
    return feed_.MoreAtStart(*this);
}

void ggGuideDisplay::GetTextAtEnd() {
    feed_.AddAtEnd(*this);
}

void ggGuideDisplay::GetTextAtStart() {
    feed_.AddAtStart(*this);
}

long ggGuideDisplay::LinkValue(const char* data, unsigned length) {
    if (!data)
        return -1;
    // The header ends at the first ESC 0xFF.
    for (unsigned i = 0; i + 1 < length; ++i) {
        if (data[i] != kEsc)
            continue;
        const unsigned char code = static_cast<unsigned char>(data[i + 1]);
        if (code == 0xFF)
            return -1;
        // Other codes are skipped as a pair, so the code byte is not tested as an ESC.
        if (code != 'x' && code != 'r') {
            ++i;
            continue;
        }
        long value = 0;
        unsigned digits = 0;
        for (unsigned j = i + 2; j < length && data[j] >= '0' && data[j] <= '9'; ++j) {
            // The cap keeps the sum from overflowing; 65536 has five digits and is refused by the
            // range check instead.
            if (++digits > kMaxDigits)
                return -1;
            value = value * 10 + (data[j] - '0');
        }
        return digits && value <= 0xFFFF ? value : -1;
    }
    return -1;
}

void ggGuideDisplay::LinkSelected(unsigned, unsigned) {}

int ggGuideDisplay::MouseButtonDownAction(tdOffset offset, int where) {
    if (where != cWHERE_CHAR)
        return 0;
    const tdRun* run = GetBuffer().RunAt(offset);
    if (!run || run->kind != cTD_RUN_TEXT)
        return 0;
    // The remainder drops any multiple of cTD_PROMPT_HIT added to the link kind.
    const unsigned kind = run->appType % cTD_PROMPT_HIT;
    if (kind == 0 || kind > 6)
        return 0;
    unsigned value = 0;
    if (kind == cTOPIC_LINK) {
        const long v = LinkValue(run->data.data(), static_cast<unsigned>(run->data.size()));
        if (v < 0)
            return 0;
        value = static_cast<unsigned>(v);
    }
    // A copy of nothing of the run: the notification may change the text.
    LinkSelected(kind, value);
    return 1;
}
