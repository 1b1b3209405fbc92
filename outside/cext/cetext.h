// Text suppliers of the record-text library: record text as the text
// elements the text display library copies into its buffer.
//
// ceKRTSupplier reads the cooked text of one field (the text cooker's
// format: sentence and word marks, hits, link headers, control blocks) and
// cuts it into elements. An element is a run of one style and kind within
// one line; every line end of the cooked text starts a new element number,
// so each line of a field is a paragraph of its own. The text comes from
// database files: nothing in it is trusted, an escape that cannot be parsed
// is dropped and the text around it passes as plain text.
#pragma once

#include <string>
#include <vector>

#include "outside/text/tdsupply.h"
#include "prim/pralloc.h"
#include "wrap/pipe.h"

using ceTextElement = tdTextElement;

// Style word bits the supplier sets (the rest of the word: tdTextElement).
constexpr unsigned cCE_UNDERLINE = 0x0400;  // underlined text
constexpr unsigned cCE_HOTLINK = 0x0800;    // the text of a reference

// The markup level records are cooked at when nothing else is asked: word
// and sentence marks, hits, hotlinks and graphics.
constexpr unsigned cCE_DEFAULT_MARKUP = 103;

class ceTextSupplier : public tdTextSupplier {
  public:
    PR_ALLOCATED

    // Moves to the element numbered n: running forwards its first element,
    // backwards its last. A number the text no longer holds stops at the
    // text's end and takes its last paragraph instead (running forwards its
    // first element, backwards its last one). Null when the text has no
    // elements. The direction is kept.
    const ceTextElement* Seek(unsigned number);
    // 1 forwards, 0 backwards.
    virtual int GetDirection() const = 0;
};

class ceKRTSupplier : public ceTextSupplier {
  public:
    // The cooked text the pipe reads from offset 0 (null: no text), read
    // whole now. Hits are lit when the markup level has bit 2 (0x4).
    explicit ceKRTSupplier(core_Pipe* pipe, unsigned markupLevel = cCE_DEFAULT_MARKUP);
    // A cooked text of the caller's.
    ceKRTSupplier(const char* text, unsigned length, unsigned markupLevel = cCE_DEFAULT_MARKUP);
    ceKRTSupplier(const ceKRTSupplier&) = delete;
    // Takes another text in place of the one held (null: none); the
    // direction stays and the supplier stands at the text's start (forwards)
    // or end (backwards).
    void Read(core_Pipe* pipe, unsigned markupLevel = cCE_DEFAULT_MARKUP);
    void SetText(const char* text, unsigned length, unsigned markupLevel = cCE_DEFAULT_MARKUP);
    ceKRTSupplier& operator=(const ceKRTSupplier&) = delete;
    ~ceKRTSupplier() override = default;

    void SetDirection(int forward) override;
    const ceTextElement* Next() override;
    const ceTextElement* Current() override;
    // Before the first element (forwards) or after the last (backwards).
    void Reset() override;

    int GetDirection() const override { return forward_; }
    unsigned CountElements() const { return static_cast<unsigned>(elements_.size()); }
    const ceTextElement& Element(unsigned i) const { return elements_[i]; }
    // The cooked text as read (the data of references points into it).
    const char* GetCookedText() const { return cooked_.data(); }
    unsigned GetCookedLength() const { return static_cast<unsigned>(cooked_.size()); }

  private:
    class Parser;
    void Build(const char* text, unsigned length, unsigned markupLevel);

    std::vector<char> cooked_;  // the text as read; reference data points into it
    std::string shown_;         // the elements' texts, one after the other
    std::vector<ceTextElement> elements_;
    long position_ = -1;  // -1: before the first; size: after the last
    int forward_ = 1;
};
