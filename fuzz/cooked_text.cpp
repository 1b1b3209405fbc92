// The record-text library's reader of cooked text (target cooked_text): the
// bytes as one field's cooked text, as a record or guide display is fed it
// (records and help topics come from database files and servers). Cut into
// elements at the record display's markup level and at one without hits,
// walked forwards and backwards, and every paragraph sought; the text and
// reference data of every element are read through, so that one pointing
// past the text is caught, and a reference's data is read for the topic
// link value the guide display takes from it.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz.h"
#include "outside/cext/cetext.h"
#include "outside/guid/ggguide.h"

namespace {

// Paragraphs sought by number, from the first.
constexpr unsigned kMostParagraphsSought = 64;

volatile unsigned gCookedSink;  // keeps the reads below from being dropped

void ReadBytes(const char* bytes, unsigned length) {
    unsigned sum = 0;
    for (unsigned i = 0; i < length; ++i)
        sum += static_cast<unsigned char>(bytes[i]);
    gCookedSink = sum;
}

void ReadElement(const ceTextElement& e) {
    ReadBytes(e.text, e.length);
    ReadBytes(e.data, e.dataLength);
    gCookedSink = e.HotlinkKind() + e.style;
    if (e.IsReference())  // the guide display reads a topic link's value from it
        gCookedSink = static_cast<unsigned>(ggGuideDisplay::LinkValue(e.data, e.dataLength));
}

void Walk(ceKRTSupplier& supplier, int forward) {
    supplier.SetDirection(forward);
    supplier.Reset();
    for (const ceTextElement* e = supplier.Next(); e != nullptr; e = supplier.Next())
        ReadElement(*e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string target = kvfuzz::TargetName();
    if (target != "cooked_text")
        std::abort();
    const std::string cooked(reinterpret_cast<const char*>(data), size);
    kvfuzz::Trapped([&] {
        for (unsigned level : {cCE_DEFAULT_MARKUP, cCE_DEFAULT_MARKUP & ~COOK_HITS}) {
            ceKRTSupplier supplier(cooked.data(), static_cast<unsigned>(cooked.size()), level);
            Walk(supplier, 1);
            Walk(supplier, 0);
            for (unsigned n = 0; n < kMostParagraphsSought; ++n) {
                if (const ceTextElement* e = supplier.Seek(n))
                    ReadElement(*e);
            }
        }
    });
    return 0;
}
