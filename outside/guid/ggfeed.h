// The paragraphs of one cooked text fed to a text display as it asks for
// them, at either end of its buffer. A paragraph is one line of the text
// (the supplier's element number); each paragraph put into the buffer
// carries its number as paragraph information, so the feed finds what the
// buffer still holds after the display dropped far-away paragraphs.
#pragma once

#include <memory>
#include <string>

#include "outside/cext/cetext.h"
#include "outside/text/tddisplay.h"

// The paragraph information of a fed paragraph: its line number in the text.
class ggParagraphInfo : public tdParagraphInfo {
  public:
    explicit ggParagraphInfo(unsigned number) : number_(number) {}
    tdParagraphInfo* Clone() const override { return new ggParagraphInfo(*this); }
    unsigned GetNumber() const { return number_; }

  private:
    unsigned number_;
};

class ggParagraphFeed {
  public:
    ggParagraphFeed() = default;
    ggParagraphFeed(const ggParagraphFeed&) = delete;
    ggParagraphFeed& operator=(const ggParagraphFeed&) = delete;

    // Takes the text the pipe reads (null: none); nothing is in the buffer
    // yet.
    void Read(core_Pipe* pipe);
    // Takes a text of the caller's (copied).
    void SetText(const std::string& cooked);
    void Clear();

    unsigned CountParagraphs() const { return paragraphs_; }
    // The data of the first reference of that kind in the text ("" when
    // there is none).
    std::string FirstReference(int type) const;

    // What the display's hooks answer and do.
    int MoreAtEnd(tdTextDisplay& display) const;
    int MoreAtStart(tdTextDisplay& display) const;
    void AddAtEnd(tdTextDisplay& display);
    void AddAtStart(tdTextDisplay& display);

    // The number of the paragraph at the offset, or -1 (not fed text).
    static long NumberAt(tdTextDisplay& display, tdOffset offset);
    // The buffer offset where paragraph n starts, pulling text at the end
    // until it is there; cTD_NONE when the text has no such paragraph.
    tdOffset Reach(tdTextDisplay& display, unsigned n);

  private:
    // The first and last paragraph numbers the buffer holds (-1: none).
    static long FirstHeld(tdTextDisplay& display);
    static long LastHeld(tdTextDisplay& display);
    void Count();

    std::unique_ptr<ceKRTSupplier> supplier_;
    unsigned paragraphs_ = 0;
};
