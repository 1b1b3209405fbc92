// The topics of a guide as a text display: a database's guide, or a guide
// file's, over the object layer's help. The display keeps its own copy of
// the help it shows; each topic shown over another saves that one's state
// (the help, the topic, the paragraph at the top), and RestoreState goes
// back to the last one saved, as a browser's Back does.
//
// Links inside topic texts are cooked link blocks whose header carries a
// topic cross-reference code ("x" or "r") and a decimal value: the value
// less 2 is the number of the topic linked to,
//     ESC 0xF0 ESC "L" ESC "x" "7" ESC "P" ESC 0xFF  text  ESC 0xF0 ESC "l" ESC 0xFF
// leads to topic 5. A click on a link's text tells the subclass through
// LinkSelected (kind 5 and the value); what to show is the program's.
//
//     ggGuideOptions options;
//     ggGuideDisplay guide(device, font);
//     core_Help help(database);
//     guide.ShowTopic(&help, help.SkiptoTopic(0), &options);
//     ... guide.RestoreState(); ...
#pragma once

#include <memory>
#include <vector>

#include "outside/guid/ggfeed.h"
#include "outside/text/tddisplay.h"
#include "outside/text/tdoptions.h"

class core_Help;
class core_HelpTopic;

// Options of the guide display: its margins.
class ggGuideOptions : public tdOptions {
  public:
    ggGuideOptions() = default;
};

class ggGuideDisplay : public tdMarkedTextDisplay {
  public:
    // States kept for Back; the oldest goes when there are more.
    static constexpr unsigned cMAX_SAVED = 64;
    // The link kind of a topic cross-reference (tdTextElement::HotlinkKind).
    static constexpr unsigned cTOPIC_LINK = 5;

    ggGuideDisplay(tdDevice& device, const tdFont& font);
    ~ggGuideDisplay() override;

    // Shows the topic (one of the help's, as SkiptoTopic or a keyword gave
    // it) with the options (the caller's; null: none). The topic shown
    // before is saved. Answers 0 and changes nothing when the help has no
    // such topic.
    int ShowTopic(core_Help* help, core_HelpTopic& topic, ggGuideOptions* options);
    // Goes back to the last saved state: 1, or 0 when none is saved.
    int RestoreState();
    unsigned GetNumberSaved() const { return static_cast<unsigned>(saved_.size()); }
    // Forgets the shown topic and every saved state; the display is empty.
    void Clear();

    // The help of the shown topic (the display's copy; null before the
    // first topic).
    core_Help* GetHelp() const { return help_.get(); }
    // The shown topic's number (-1: none).
    long GetTopicNumber() const { return topic_; }

    // The value of a topic link's data (the header's decimal number), or -1
    // when the data is no topic link or its number does not fit 16 bits.
    static long LinkValue(const char* data, unsigned length);

    // A click on a link: its kind (1-6, tdTextElement::HotlinkKind) and,
    // for a topic link, its value (else 0). Nothing in the base.
    virtual void LinkSelected(unsigned kind, unsigned value);

  protected:
    int MoreTextAtEnd() override;
    int MoreTextAtStart() override;
    void GetTextAtEnd() override;
    void GetTextAtStart() override;
    int MouseButtonDownAction(tdOffset offset, int where) override;

  private:
    struct State {
        std::unique_ptr<core_Help> help;
        unsigned topic;
        long top;  // the paragraph at the top, -1: the start
    };

    // Loads the topic's text and shows it from the paragraph given.
    void Load(core_HelpTopic& topic, long top);

    std::unique_ptr<core_Help> help_;
    long topic_ = -1;
    ggGuideOptions* options_ = nullptr;
    ggParagraphFeed feed_;
    std::vector<State> saved_;
};
