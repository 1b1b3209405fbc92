// What a display reads when it copies a document's text: a supplier of text
// elements. The record-text library's suppliers and elements are these
// (its element type is this one; its suppliers derive from tdTextSupplier).
#pragma once

#include "outside/text/tdruler.h"

struct tdTextElement {
    enum Type : int {
        NORMALTEXT = 0,
        GRAPHICREF = 1,
        AUTOGRAPHICREF = 2,
        CROSSREF = 3,
        DBVALUE = 6,
        TOPICREF = 7,
        TOPICXREF = 9,
        TOPICPOPUP = 10,
    };
    // Style word: bits 0-3 foreground colour code, 4-7 background colour code.
    static constexpr unsigned cBOLD = 0x100;
    static constexpr unsigned cITALIC = 0x200;
    static constexpr unsigned cUNDERLINES = 0x3C00;  // 0x3800: the hotlink styles
    static constexpr unsigned cHIT = 0x4000;

    unsigned number = 0;  // the element's sub-position in its field
    int type = NORMALTEXT;
    unsigned style = 0;
    int dataType = -1;           // -1: none
    const char* text = nullptr;  // what is shown
    unsigned length = 0;
    const char* data = nullptr;  // a reference's target text
    unsigned dataLength = 0;
    const tdRuler* ruler = nullptr;  // a layout change before this element, or null

    int IsReference() const {
        return type == GRAPHICREF || type == AUTOGRAPHICREF || type == CROSSREF ||
               type == TOPICREF || type == TOPICXREF || type == TOPICPOPUP;
    }
    // The hotlink kind (1-6) of a reference element, 0 for others: 1 cross
    // reference, 2 topic reference, 3 graphic reference, 4 automatic graphic,
    // 5 topic cross reference, 6 topic pop-up.
    unsigned HotlinkKind() const;
};

inline unsigned tdTextElement::HotlinkKind() const {
    switch (type) {
        case CROSSREF:
            return 1;
        case TOPICREF:
            return 2;
        case GRAPHICREF:
            return 3;
        case AUTOGRAPHICREF:
            return 4;
        case TOPICXREF:
            return 5;
        case TOPICPOPUP:
            return 6;
        default:
            return 0;
    }
}

class tdTextSupplier {
  public:
    virtual ~tdTextSupplier() = default;
    // 1 forwards, 0 backwards.
    virtual void SetDirection(int forward) = 0;
    // The next element in the direction, or null at the end; it becomes the
    // current one.
    virtual const tdTextElement* Next() = 0;
    virtual const tdTextElement* Current() = 0;
    virtual void Reset() = 0;
};
