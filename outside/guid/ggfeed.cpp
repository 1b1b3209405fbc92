/*
 * Feeds a cooked text to a display line by line, at whichever end of the buffer asks. No reading
 * position is kept here: the next line to add is worked out from the numbers attached to the
 * paragraphs still in the buffer, so dropped lines can be fed again. Read or SetText comes first;
 * without a text both More calls answer 0 and the Add calls do nothing.
 */
#include "outside/guid/ggfeed.h"

namespace {

// Guides and title pages are read without search hits.
constexpr unsigned kMarkup = 0;

}  // namespace

void ggParagraphFeed::Read(core_Pipe* pipe) {
    supplier_ = std::make_unique<ceKRTSupplier>(pipe, kMarkup);
    Count();
}

void ggParagraphFeed::SetText(const std::string& cooked) {
    supplier_ = std::make_unique<ceKRTSupplier>(cooked.data(), static_cast<unsigned>(cooked.size()),
                                                kMarkup);
    Count();
}

void ggParagraphFeed::Clear() {
    supplier_.reset();
    paragraphs_ = 0;
}

// Needs a supplier. The count comes from the last element's line number, not from how many
// elements there are: a last number of 4 makes 5 paragraphs.
void ggParagraphFeed::Count() {
    const unsigned n = supplier_->CountElements();
    paragraphs_ = n ? supplier_->Element(n - 1).number + 1 : 0;
}

std::string ggParagraphFeed::FirstReference(int type) const {
    if (!supplier_)
        return std::string();
    for (unsigned i = 0; i < supplier_->CountElements(); ++i) {
        const ceTextElement& e = supplier_->Element(i);
        if (e.type == type && e.data && e.dataLength)
            return std::string(e.data, e.dataLength);
    }
    return std::string();
}

long ggParagraphFeed::NumberAt(tdTextDisplay& display, tdOffset offset) {
    tdTextBuffer& buffer = display.GetBuffer();
    auto* info = dynamic_cast<ggParagraphInfo*>(buffer.GetInfo(buffer.FindPara(offset)));
    return info ? static_cast<long>(info->GetNumber()) : -1;
}

long ggParagraphFeed::FirstHeld(tdTextDisplay& display) {
    tdTextBuffer& buffer = display.GetBuffer();
    for (tdParagraphRef p = buffer.FirstPara(); p; p = buffer.NextPara(p)) {
        if (auto* info = dynamic_cast<ggParagraphInfo*>(buffer.GetInfo(p)))
            return info->GetNumber();
    }
    return -1;
}

// Paragraphs without a number, such as the open last one, are passed over.
long ggParagraphFeed::LastHeld(tdTextDisplay& display) {
    tdTextBuffer& buffer = display.GetBuffer();
    for (tdParagraphRef p = buffer.LastPara(); p; p = buffer.PrevPara(p)) {
        if (auto* info = dynamic_cast<ggParagraphInfo*>(buffer.GetInfo(p)))
            return info->GetNumber();
    }
    return -1;
}

// An empty buffer gives -1 + 1 = 0, so feeding starts at paragraph 0; with 5 paragraphs it ends
// once 4 is held.
int ggParagraphFeed::MoreAtEnd(tdTextDisplay& display) const {
    return supplier_ && LastHeld(display) + 1 < static_cast<long>(paragraphs_) ? 1 : 0;
}

// The -1 of an empty buffer is not above 0, so the first text goes in at the end.
int ggParagraphFeed::MoreAtStart(tdTextDisplay& display) const {
    return supplier_ && FirstHeld(display) > 0 ? 1 : 0;
}

void ggParagraphFeed::AddAtEnd(tdTextDisplay& display) {
    if (!MoreAtEnd(display))
        return;
    const unsigned n = static_cast<unsigned>(LastHeld(display) + 1);
    supplier_->SetDirection(1);
    if (!supplier_->Seek(n))
        return;
    display.InsertText(supplier_.get(), 1);
    // The paragraph just ended is the one before the buffer's open last one.
    tdTextBuffer& buffer = display.GetBuffer();
    if (tdParagraphRef p = buffer.PrevPara(buffer.LastPara()))
        buffer.SetInfo(p, ggParagraphInfo(n));
}

void ggParagraphFeed::AddAtStart(tdTextDisplay& display) {
    if (!MoreAtStart(display))
        return;
    const unsigned n = static_cast<unsigned>(FirstHeld(display) - 1);
    // Prepended elements go in last first.
    supplier_->SetDirection(0);
    const ceTextElement* e = supplier_->Seek(n);
    if (e)
        display.InsertText(supplier_.get(), 1);
    // Forward order is put back even when Seek found nothing.
    supplier_->SetDirection(1);
    if (e)
        display.GetBuffer().SetInfo(display.GetBuffer().FirstPara(), ggParagraphInfo(n));
}

tdOffset ggParagraphFeed::Reach(tdTextDisplay& display, unsigned n) {
    if (n >= paragraphs_)
        return cTD_NONE;
    tdTextBuffer& buffer = display.GetBuffer();
    buffer.SetInsertAtEnd(1);
    // With 3 as the last held number and n = 6, this adds 4, 5 and 6.
    while (LastHeld(display) < static_cast<long>(n) && MoreAtEnd(display))
        AddAtEnd(display);
    // Paragraph n may have been dropped from the front, so it is looked up by its number.
    for (tdParagraphRef p = buffer.FirstPara(); p; p = buffer.NextPara(p)) {
        auto* info = dynamic_cast<ggParagraphInfo*>(buffer.GetInfo(p));
        if (info && info->GetNumber() == n)
            return buffer.ParaStart(p);
    }
    return cTD_NONE;
}
