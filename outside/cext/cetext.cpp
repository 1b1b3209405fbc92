#include "outside/cext/cetext.h"

#include <cstdint>

namespace {

constexpr char kEsc = 0x1B;
constexpr unsigned char kBlockOpen = 0xF0;
constexpr unsigned char kBlockClose = 0xFF;
constexpr size_t kNone = static_cast<size_t>(-1);

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The element kind of a link's type code; NORMALTEXT for none. The codes
// are tried in the hotlink helper's order, the first present wins.
int ReferenceKind(char code) {
    switch (code) {
        case 'X':
            return tdTextElement::CROSSREF;
        case 'Y':
        case 'R':
            return tdTextElement::TOPICREF;
        case 'G':
            return tdTextElement::GRAPHICREF;
        case 'Z':
            return tdTextElement::TOPICPOPUP;
        case 'x':
        case 'r':
            return tdTextElement::TOPICXREF;
        case 'A':
            return tdTextElement::AUTOGRAPHICREF;
        default:
            return tdTextElement::NORMALTEXT;
    }
}

}  // namespace

// ---- ceTextSupplier ---------------------------------------------------------------

const ceTextElement* ceTextSupplier::Seek(unsigned number) {
    const int forward = GetDirection();
    Reset();
    for (const ceTextElement* e = Next(); e; e = Next()) {
        if (e->number == number)
            return e;
    }
    // The number is gone (the field changed since it was saved): the last
    // paragraph of the field stands for it.
    SetDirection(0);
    Reset();
    const ceTextElement* last = Next();
    if (!last || !forward) {
        SetDirection(forward);
        if (!last)
            Reset();
        return last;
    }
    const unsigned lastNumber = last->number;
    for (const ceTextElement* e = Next(); e && e->number == lastNumber; e = Next()) {
    }
    SetDirection(1);
    return Next();
}

// ---- the cooked-text parser ---------------------------------------------------------

// Cuts cooked text into elements. Every read is bounded by the end of the
// part being parsed; what cannot be parsed is dropped escape by escape, so
// the text around it passes as plain text.
class ceKRTSupplier::Parser {
  public:
    struct Piece {
        unsigned number;
        int type;
        unsigned style;
        size_t textAt, textLength;
        size_t dataAt, dataLength;
    };

    Parser(const char* text, bool hits) : t_(text), hits_(hits) {}

    void Run(size_t from, size_t to) {
        Parse(from, to, 0);
        Flush();
    }

    std::vector<Piece> pieces;
    std::string shown;

  private:
    struct Reference {
        int type = tdTextElement::NORMALTEXT;
        size_t dataAt = 0, dataLength = 0;
    };

    unsigned char At(size_t i) const { return static_cast<unsigned char>(t_[i]); }

    void Parse(size_t i, size_t to, int depth) {
        while (i < to) {
            const unsigned char c = At(i);
            if (c == '\r') {
                ++i;
            } else if (c == '\n') {
                LineEnd();
                ++i;
            } else if (c != kEsc) {
                Append(c);
                ++i;
            } else if (i + 1 >= to) {
                break;  // a lone ESC at the end: dropped
            } else {
                i = Escape(i, to, depth);
            }
        }
    }

    // The escape at i; answers where parsing goes on.
    size_t Escape(size_t i, size_t to, int depth) {
        const unsigned char code = At(i + 1);
        switch (code) {
            case 'H':
                hit_ = hits_;
                break;
            case 'h':
                hit_ = false;
                break;
            case 'B':
                bold_ = true;
                break;
            case 'I':
                italic_ = true;
                break;
            case 'U':
                underline_ = true;
                break;
            case 'R':
                reverse_ = true;
                break;
            case 'b':
            case 'i':
            case 'u':
            case 'r':
                // One end tag ends every attribute.
                bold_ = italic_ = underline_ = reverse_ = false;
                break;
            case kBlockOpen:
                return Block(i, to, depth);
            default:
                // Sentence and word marks, table frames, escaped bytes and
                // codes this supplier does not know carry nothing to show.
                break;
        }
        return i + 2;
    }

    // The index of the ESC of the ESC 0xFF that ends a block whose content
    // starts at from; kNone when the part ends first.
    size_t BlockEnd(size_t from, size_t to) const {
        for (size_t j = from; j + 1 < to;) {
            if (At(j) != kEsc) {
                ++j;
                continue;
            }
            if (At(j + 1) == kBlockClose)
                return j;
            j += 2;
        }
        return kNone;
    }

    size_t Block(size_t i, size_t to, int depth) {
        const size_t end = BlockEnd(i + 2, to);
        if (end == kNone)
            return i + 2;  // no end: the opening is dropped
        if (end >= i + 4 && At(i + 2) == kEsc && At(i + 3) == 'L') {
            size_t next = depth == 0 ? Link(i, end, to) : kNone;
            return next != kNone ? next : end + 2;
        }
        Control(i + 2, end);
        return end + 2;
    }

    // Style codes of a control block.
    void Control(size_t from, size_t to) {
        for (size_t j = from; j + 1 < to;) {
            if (At(j) != kEsc) {
                ++j;
                continue;
            }
            const unsigned char code = At(j + 1);
            int value = j + 2 < to ? HexValue(At(j + 2)) : -1;
            switch (code) {
                case 'B':
                case 'b':
                    bold_ = code == 'B';
                    break;
                case 'I':
                case 'i':
                    italic_ = code == 'I';
                    break;
                case 'U':
                case 'u':
                    underline_ = code == 'U';
                    break;
                case 'H':
                    hit_ = hits_;
                    break;
                case 'h':
                    hit_ = false;
                    break;
                case 'C':
                case 'K':
                    if (value >= 0) {
                        (code == 'C' ? fg_ : bg_) = static_cast<unsigned>(value);
                        ++j;
                    }
                    break;
                default:
                    break;
            }
            j += 2;
        }
    }

    // Whether the numbers after a cross-reference's type code fit 32 bits.
    // An action list (anything but digits and commas) is the hotlink
    // helper's to check.
    bool NumbersFit(size_t from, size_t to) const {
        uint64_t value = 0;
        unsigned digits = 0;
        for (size_t j = from; j < to && At(j) != kEsc; ++j) {
            const unsigned char c = At(j);
            if (c == ',') {
                value = 0;
                digits = 0;
            } else if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                if (++digits > 10 || value > 0xFFFFFFFFull)
                    return false;
            } else {
                return true;
            }
        }
        return true;
    }

    // A link whose header block runs from i to the ESC 0xFF at headerEnd.
    // Answers where parsing goes on, or kNone when the link cannot be read
    // (its header is then dropped and its text passes as plain text).
    size_t Link(size_t i, size_t headerEnd, size_t to) {
        static const char kOrder[] = "XYGZxRrA";
        size_t codeAt[sizeof kOrder] = {};
        bool covered = false, closed = false;
        for (size_t j = i + 4; j + 1 < headerEnd;) {
            if (At(j) != kEsc) {
                ++j;
                continue;
            }
            const unsigned char code = At(j + 1);
            for (unsigned k = 0; k + 1 < sizeof kOrder; ++k) {
                if (code == static_cast<unsigned char>(kOrder[k]) && !codeAt[k])
                    codeAt[k] = j + 2;
            }
            covered = covered || code == 'P';
            closed = closed || code == 'l';
            j += 2;
        }
        Reference ref;
        for (unsigned k = 0; k + 1 < sizeof kOrder && ref.type == 0; ++k) {
            if (!codeAt[k])
                continue;
            if ((kOrder[k] == 'X' || kOrder[k] == 'G') && !NumbersFit(codeAt[k], headerEnd))
                return kNone;
            ref.type = ReferenceKind(kOrder[k]);
        }
        if (ref.type == tdTextElement::NORMALTEXT || (!covered && !closed))
            return kNone;
        const size_t textAt = headerEnd + 2;
        if (!covered) {
            Flush();
            ref.dataAt = i;
            ref.dataLength = textAt - i;
            Emit(ref, shown.size(), 0, Style() | cCE_HOTLINK);
            return textAt;
        }
        const size_t close = LinkClose(textAt, to);
        if (close == kNone)
            return kNone;
        Flush();
        ref.dataAt = i;
        ref.dataLength = close + 6 - i;
        const Reference outer = ref_;
        ref_ = ref;
        Parse(textAt, close, 1);
        Flush();
        ref_ = outer;
        return close + 6;
    }

    // The ESC of the ESC 0xF0 ESC "l" ESC 0xFF that closes a link's covered
    // text starting at from; kNone when the part ends first.
    size_t LinkClose(size_t from, size_t to) const {
        for (size_t j = from; j + 1 < to;) {
            if (At(j) != kEsc) {
                ++j;
                continue;
            }
            if (j + 5 < to && At(j + 1) == kBlockOpen && At(j + 2) == kEsc && At(j + 3) == 'l' &&
                At(j + 4) == kEsc && At(j + 5) == kBlockClose)
                return j;
            j += 2;
        }
        return kNone;
    }

    unsigned Style() const {
        unsigned fg = fg_, bg = bg_;
        if (reverse_) {
            fg = 9;  // the display's background colour
            bg = 8;  // on its text colour
        }
        unsigned style = (fg & 15) | ((bg & 15) << 4);
        if (bold_)
            style |= tdTextElement::cBOLD;
        if (italic_)
            style |= tdTextElement::cITALIC;
        if (underline_)
            style |= cCE_UNDERLINE;
        if (ref_.type != tdTextElement::NORMALTEXT)
            style |= cCE_HOTLINK;
        if (hit_)
            style |= tdTextElement::cHIT;
        return style;
    }

    void Append(unsigned char c) {
        const unsigned style = Style();
        if (!run_open_ || style != run_style_) {
            Flush();
            run_open_ = true;
            run_style_ = style;
            run_at_ = shown.size();
        }
        shown += static_cast<char>(c);
    }

    void Flush() {
        if (!run_open_)
            return;
        run_open_ = false;
        Emit(ref_, run_at_, shown.size() - run_at_, run_style_);
    }

    void Emit(const Reference& ref, size_t at, size_t length, unsigned style) {
        pieces.push_back({number_, ref.type, style, at, length, ref.dataAt, ref.dataLength});
        line_has_ = true;
    }

    // A new element number; an empty line still makes an (empty) paragraph.
    void LineEnd() {
        Flush();
        if (!line_has_)
            Emit(Reference(), shown.size(), 0, 0);
        ++number_;
        line_has_ = false;
    }

    const char* t_;  // the text; every read is below the part's end
    const bool hits_;
    unsigned number_ = 0;
    bool line_has_ = false;
    unsigned fg_ = 0, bg_ = 0;
    bool bold_ = false, italic_ = false, underline_ = false, reverse_ = false, hit_ = false;
    Reference ref_;
    bool run_open_ = false;
    unsigned run_style_ = 0;
    size_t run_at_ = 0;
};

// ---- ceKRTSupplier ------------------------------------------------------------------

ceKRTSupplier::ceKRTSupplier(core_Pipe* pipe, unsigned markupLevel) {
    Read(pipe, markupLevel);
}

ceKRTSupplier::ceKRTSupplier(const char* text, unsigned length, unsigned markupLevel) {
    SetText(text, length, markupLevel);
}

void ceKRTSupplier::Read(core_Pipe* pipe, unsigned markupLevel) {
    if (!pipe) {
        SetText(nullptr, 0, markupLevel);
        return;
    }
    const prString& text = pipe->GetAll();
    SetText(text.GetSize() ? text.GetPtr() : nullptr, static_cast<unsigned>(text.GetSize()),
            markupLevel);
}

void ceKRTSupplier::SetText(const char* text, unsigned length, unsigned markupLevel) {
    Build(text ? text : "", text ? length : 0, markupLevel);
    Reset();
}

void ceKRTSupplier::Build(const char* text, unsigned length, unsigned markupLevel) {
    // Exactly the text's bytes, without a terminator: a read past the end
    // is a read past the block.
    cooked_.assign(text, text + length);
    elements_.clear();
    Parser parser(cooked_.data(), (markupLevel & 0x4) != 0);
    parser.Run(0, cooked_.size());
    shown_ = std::move(parser.shown);
    elements_.reserve(parser.pieces.size());
    for (const Parser::Piece& p : parser.pieces) {
        ceTextElement e;
        e.number = p.number;
        e.type = p.type;
        e.style = p.style;
        e.text = shown_.data() + p.textAt;
        e.length = static_cast<unsigned>(p.textLength);
        if (p.type != tdTextElement::NORMALTEXT) {
            e.data = cooked_.data() + p.dataAt;
            e.dataLength = static_cast<unsigned>(p.dataLength);
        }
        elements_.push_back(e);
    }
}

void ceKRTSupplier::SetDirection(int forward) {
    forward_ = forward ? 1 : 0;
}

const ceTextElement* ceKRTSupplier::Next() {
    const long count = static_cast<long>(elements_.size());
    if (forward_)
        position_ = position_ < count ? position_ + 1 : count;
    else
        position_ = position_ >= 0 ? position_ - 1 : -1;
    return Current();
}

const ceTextElement* ceKRTSupplier::Current() {
    if (position_ < 0 || position_ >= static_cast<long>(elements_.size()))
        return nullptr;
    return &elements_[static_cast<size_t>(position_)];
}

void ceKRTSupplier::Reset() {
    position_ = forward_ ? -1 : static_cast<long>(elements_.size());
}
