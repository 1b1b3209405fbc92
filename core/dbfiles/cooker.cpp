// Text cooker: records, highlights, the cook of control-byte text and the
// cooked-text readers.
#include "core/dbfiles/cooker.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dbfiles/cooker_internal.h"
#include "core/runtime/collate.h"
#include "core/runtime/handle.h"

using cooker_detail::ByteReader;
using cooker_detail::ByteWriter;
using cooker_detail::Highlighter;

namespace {

// Turns stored text with control bytes into cooked text, where codes after COOK_ESC mark
// sentences, words, highlights and objects, and finds items in such text again. The input is set
// first, which drops old highlights; hits are then added, and the cook walks the input once.
// ControlByteCook counts sentences and words, Highlighter matches that position against the sorted
// highlight records, and both write through the same ByteWriter. In element mode a highlight
// becomes a pair of element tags instead of codes.
constexpr u32 kOutputGuarantee = 128;
constexpr u32 kGraphicObjectSize = 11;
constexpr u32 kHotlinkObjectSize = 17;

// The element size doubles as the sign of a live array, so a record must be zeroed before its
// first use and again after the array is destroyed.
bool HasHighlights(const TextfileCooker_t* cooker) {
    return cooker->highlights.elemSize != 0;
}

void DropHighlights(TextfileCooker_t* cooker) {
    if (HasHighlights(cooker))
        ArrayDestroy(&cooker->highlights, 0);
    std::memset(&cooker->highlights, 0, sizeof(cooker->highlights));
    cooker->highlightCount = 0;
}

// Sorts by sentence and then by word, the order in which the cook reaches the positions.
int ComparePositions(const void* a, const void* b) {
    const auto* x = static_cast<const CookHighlight_t*>(a);
    const auto* y = static_cast<const CookHighlight_t*>(b);
    if (x->sentence != y->sentence)
        return x->sentence < y->sentence ? -1 : 1;
    if (x->word != y->word)
        return x->word < y->word ? -1 : 1;
    return 0;
}

}  // namespace

// ---- shared pieces ------------------------------------------------------------

namespace cooker_detail {

ByteWriter::ByteWriter(Array_t* out, u32 sizeHint) : out_(out) {
    ArrayPtrCreate(out, 1, nullptr, ARRAY_AUTOACTIVE | ARRAY_FOOTPRINT);
    ArraySetGuarantee(out, kOutputGuarantee);
    ArraySetSize(out, sizeHint);
}

// Writes through a window of the array: ptr_ addresses the bytes from base_ to base_ + avail_ - 1.
// Only when pos_ leaves that range, forwards or after bytes were taken back, is a new window
// fetched.
void ByteWriter::Put(u8 c) {
    if (pos_ < base_ || pos_ >= base_ + avail_) {
        u32 avail = 0;
        void* p = ArrayOf(out_, pos_, &avail);
        if (!p || avail == 0)
            return;  // no memory: the byte is lost, an error is pending
        ptr_ = static_cast<u8*>(p);
        base_ = pos_;
        avail_ = avail;
    }
    ptr_[pos_ - base_] = c;
    ++pos_;
}

void ByteWriter::Put(const char* text) {
    while (*text)
        Put(static_cast<u8>(*text++));
}

void ByteWriter::Put(const u8* bytes, u32 n) {
    for (u32 i = 0; i < n; ++i)
        Put(bytes[i]);
}

u8 ByteWriter::At(u32 i) {
    if (i >= base_ && i < base_ + avail_)
        return ptr_[i - base_];
    // An empty window forces the next Put to fetch its address again instead of using the old one.
    avail_ = 0;  // the window may move
    const void* p = ArrayOfConst(out_, i, nullptr);
    return p ? *static_cast<const u8*>(p) : 0;
}

// Ends the text with a NUL but sets the position back, so the length leaves the NUL out and a
// further Put would overwrite it.
u32 ByteWriter::Finish() {
    u32 length = pos_;
    Put(static_cast<u8>(0));
    pos_ = length;
    return length;
}

Highlighter::Highlighter(TextfileCooker_t* cooker, ByteWriter& out) : cooker_(cooker), out_(out) {}

// Looks for a highlight record at this position. next_ only moves forward, so records must be
// sorted and positions asked for in rising order. With records at (1,2), (1,5) and (2,1), asking
// for (1,5) passes the first, uses the second and leaves the third for later.
bool Highlighter::Open(u32 sentence, u32 word) {
    CookHighlight_t rec{};
    while (next_ < cooker_->highlightCount) {
        ArrayGet(&cooker_->highlights, next_, &rec);
        if (rec.sentence > sentence || (rec.sentence == sentence && rec.word >= word))
            break;
        ++next_;
    }
    if (next_ >= cooker_->highlightCount || rec.sentence != sentence || rec.word != word) {
        return false;
    }
    ++next_;
    // The record is already used up here, and a highlight opened earlier stays open.
    if (rec.open == 'H' && !(cooker_->recipe & COOK_HITS))
        return false;
    if (pendingClose_)
        Close();
    if (cooker_->elementText) {
        out_.Put('<');
        out_.Put(cooker_->elementText);
        out_.Put('>');
        pendingClose_ = true;
    } else {
        if (rec.prefix)
            out_.Esc(rec.prefix);
        out_.Esc(rec.open);
        if (rec.prefix)
            out_.Esc(0xFF);
        // A record without a close code writes nothing at its end, so nothing is left pending.
        pendingClose_ = rec.close != 0;
    }
    lit_ = rec;
    suspended_ = false;
    openedAt_ = out_.Position();
    return true;
}

// Puts the end of the highlight at an earlier output position. With 20 bytes written and position
// 15, the last 5 bytes are saved, taken back, and written again after the close. A position before
// the highlight's first byte is raised to openedAt_, so the close cannot come before the opening.
void Highlighter::CloseBefore(u32 position) {
    if (!pendingClose_)
        return;
    const u32 end = out_.Position();
    if (position < openedAt_)
        position = openedAt_;
    if (position >= end) {
        Close();
        return;
    }
    std::string tail;
    for (u32 i = position; i < end; ++i)
        tail += static_cast<char>(out_.At(i));
    out_.TakeBack(end - position);
    Close();
    for (char c : tail)
        out_.Put(static_cast<u8>(c));
}

void Highlighter::Close() {
    if (!pendingClose_)
        return;
    pendingClose_ = false;
    if (cooker_->elementText) {
        // A suspended element already has its closing tag in the output, so only the state is
        // cleared; ResumeElement then does not open it again.
        if (!suspended_) {
            out_.Put("</");
            out_.Put(cooker_->elementText);
            out_.Put('>');
        }
        suspended_ = false;
        return;
    }
    if (lit_.prefix)
        out_.Esc(lit_.prefix);
    out_.Esc(lit_.close);
    if (lit_.prefix)
        out_.Esc(0xFF);
}

// Closes the lit element ahead of a tag in the text so that the two do not overlap. pendingClose_
// stays set, because the highlight itself goes on after the tag.
void Highlighter::SuspendElement() {
    if (!pendingClose_ || !cooker_->elementText || suspended_)
        return;
    out_.Put("</");
    out_.Put(cooker_->elementText);
    out_.Put('>');
    suspended_ = true;
}

void Highlighter::ResumeElement() {
    if (!suspended_)
        return;
    out_.Put('<');
    out_.Put(cooker_->elementText);
    out_.Put('>');
    suspended_ = false;
}

}  // namespace cooker_detail

// ---- the record -----------------------------------------------------------------

u32 TextfileCookerPtrCreate(TextfileCooker_t* cooker, const char* code, u32 mode) {
    // Zeroing also sets the highlight array's element size to 0, which HasHighlights reads as no
    // array.
    std::memset(cooker, 0, sizeof(*cooker));
    cooker->mode = mode;
    if (code) {
        std::strncpy(cooker->databaseCode, code, COOK_CODE_SIZE - 1);
        cooker->databaseCode[COOK_CODE_SIZE - 1] = 0;
    }
    return 1;
}

mmHandle TextfileCookerCreate(const char* code, int mode) {
    mmHandle h = mmAlloc(sizeof(TextfileCooker_t), MM_SINGLE, COOK_CATEGORY, 0);
    auto* cooker = static_cast<TextfileCooker_t*>(mmLock(h));
    TextfileCookerPtrCreate(cooker, code, static_cast<u32>(mode));
    return h;
}

void TextfileCookerActivate(TextfileCooker_t* cooker) {
    ++cooker->activations;
}

void TextfileCookerDeActivate(TextfileCooker_t* cooker) {
    if (cooker->activations)
        --cooker->activations;
    // Highlights and element text go at each deactivation, whatever count is left, so both must be
    // set again before a cook that needs them.
    DropHighlights(cooker);
    cooker->elementText = nullptr;
}

void TextfileCookerSetRecipe(TextfileCooker_t* cooker, u32 flags, u32 word2) {
    cooker->recipe = flags;
    cooker->recipe2 = word2;
}

// Keeps a pointer to the caller's array, which must live until the cook is done. Highlights belong
// to one text and are dropped here, so TextfileCookerSpice has to come afterwards. A negative
// length counts as 0.
void TextfileCookerFill(TextfileCooker_t* cooker, Array_t* text, int length) {
    cooker->input = text;
    cooker->inputLength = length > 0 ? static_cast<u32>(length) : 0;
    DropHighlights(cooker);
}

// Adds a highlight for each hit from start up to, not including, end, and stops at the first hit
// whose leading number differs from that of the first. Hits numbered 7, 7, 9 give two records.
// Each hit is 8 bytes: the number in bytes 0-3 and the position in bytes 4 and 5.
void TextfileCookerSpice(TextfileCooker_t* cooker, int prefix, int open, int close, u32 start,
                         u32 end, Array_t* hits) {
    if (!hits)
        return;
    bool hadRecords = cooker->highlightCount > 0;
    if (!HasHighlights(cooker)) {
        ArrayPtrCreate(&cooker->highlights, sizeof(CookHighlight_t), nullptr, ARRAY_AUTOACTIVE);
    }
    u32 size = ArrayGetSize(hits);
    if (end > size)
        end = size;
    u8 entry[8];
    u32 field = 0;
    for (u32 i = start; i < end; ++i) {
        if (ArrayGet(hits, i, entry) != sizeof(entry))
            break;
        u32 number;
        std::memcpy(&number, entry, 4);
        if (i == start)
            field = number;
        if (number != field)
            break;
        CookHighlight_t rec{static_cast<u8>(prefix), static_cast<u8>(open), static_cast<u8>(close),
                            entry[4], entry[5]};
        void* slot = ArrayOf(&cooker->highlights, cooker->highlightCount, nullptr);
        if (!slot)
            break;
        std::memcpy(slot, &rec, sizeof(rec));
        ++cooker->highlightCount;
    }
    // A first batch keeps the order of its hits, which must therefore already be sorted by
    // position. A later batch is appended behind older records, so the whole array is sorted
    // again.
    if (hadRecords)
        ArrayQsort(&cooker->highlights, cooker->highlightCount, ComparePositions);
}

void TextfileCookerSetHeadingHits(TextfileCooker_t* cooker, u32 on) {
    cooker->headingHits = on ? 1 : 0;
}

void TextfileCookerSetElement(TextfileCooker_t* cooker, mmHandle element) {
    cooker->element = element;
    cooker->elementText = element ? static_cast<const char*>(mmLock(element)) : nullptr;
    // An empty name counts as no element, which keeps the cook writing highlight codes.
    if (cooker->elementText && !*cooker->elementText)
        cooker->elementText = nullptr;
}

// Takes a two-byte format prefix off the input, in place, and notes what it says: S and a digit
// set the field's table width, TB marks a boxed table. The prefix starts at byte 0 when that is a
// T, else at byte 1, and byte 0 is then kept. Belongs between filling the record and cooking it.
void TextfileCookerFT(TextfileCooker_t* cooker, FieldInfo_t* field) {
    Array_t* in = cooker->input;
    u32 n = cooker->inputLength;
    if (!in || n == 0)
        return;
    ByteReader r(in, n);
    u32 at = r.At(0) == 'T' ? 0 : 1;
    // A text too short for its prefix keeps its bytes (no length below 0).
    if (n < at + 2 || (at == 1 && n < 3))
        return;
    u8 p0 = r.At(at), p1 = r.At(at + 1);
    if (p0 == 'S') {
        if (field)
            field->wideTable = CharIsDigit(p1) ? static_cast<u32>(p1 - '0') : 0;
    } else if (p0 == 'T' && p1 == 'B') {
        cooker->boxedTable = 1;
    }
    u32 size = ArrayGetSize(in);
    u32 newLength = size == n ? n - 3 : n - 2;
    if (n < 3)
        newLength = 0;
    // With TB at byte 0 of an 11-byte array, the 9 bytes from byte 2 move down to byte 0.
    if (size > at + 2)
        ArrayMove(in, at, at + 2, size - at - 2);
    cooker->inputLength = newLength;
}

// ---- the cook of control-byte text -------------------------------------------------

namespace {

// The stored bytes that the cook writes as white space. Bytes 0x01, 0x02, 0x05 and 0x06 are left
// out because Step handles them as controls.
bool IsStoredSpace(u8 c) {
    return c == 0x00 || c == 0x03 || c == 0x04 || c == 0x07 || c == 0x08 || c == 0x09 || c == 0x20;
}

bool IsLineEnd(u8 c) {
    return c == 0x0A || c == 0x0D;
}

// Reads a number stored low byte first: bytes 34 12 give 0x1234.
u32 GetLE(ByteReader& in, u32 at, u32 bytes) {
    u32 v = 0;
    for (u32 k = 0; k < bytes; ++k)
        v |= static_cast<u32>(in.At(at + k)) << (8 * k);
    return v;
}

// One pass over one text. Step cooks what begins at a byte and answers the last index it used,
// while the members carry the open word, lit heading, covered span and tag state from one step to
// the next.
class ControlByteCook {
  public:
    ControlByteCook(TextfileCooker_t* cooker, Array_t* out, int plainFullText, int boxCharacters)
        : c_(cooker),
          in_(cooker->input, cooker->input ? cooker->inputLength : 0),
          out_(out, in_.Length() + 128),
          hl_(cooker, out_),
          box_(boxCharacters != 0) {
        // Plain full text is counted from sentence 1, word 1 without any mark; other text starts
        // at 0 and reaches 1, 1 at its first sentence mark.
        sentence_ = word_ = plainFullText ? 1 : 0;
    }

    u32 Run(int wideTable) {
        if (wideTable)
            out_.Esc('E');
        if (c_->leadingSentence) {
            out_.Esc('S');
            c_->leadingSentence = 0;
        }
        const u32 n = in_.Length();
        for (u32 i = 0; i < n; ++i) {
            // Checked before each byte, so the end of an object's span is written ahead of the
            // first byte it does not cover.
            EndSpanIfDone();
            u32 next = Step(i);
            // Every byte after an object counts against its covered span.
            if (objPending_ && spanStart_ <= i && objSpan_ > 0) {
                // A step may use several bytes: an escape at i answering i + 1 counts 2. The span
                // stops at 0 instead of wrapping when a step runs past its end.
                u32 consumed = next - i + 1;
                objSpan_ = consumed >= objSpan_ ? 0 : objSpan_ - consumed;
            }
            i = next;
        }
        EndSpanIfDone();
        EndHeading();
        if (objPending_)
            EndObject();
        hl_.Close();
        if (wideTable)
            out_.Esc('e');
        return out_.Finish();
    }

  private:
    // Cooks the byte at i; answers the index of the last byte it used.
    u32 Step(u32 i) {
        const u8 c = in_.At(i);
        const u8 prev = i > 0 ? in_.At(i - 1) : 0;
        if (IsStoredSpace(c)) {
            out_.Put(' ');
        } else if (c == 0x01) {
            // Byte 0x01 separates words and is not written. A stored space does not close a word,
            // so a highlight lasts until this byte or another closing point. In element mode a run
            // of 0x01 bytes counts once.
            CloseWord();
            if (!(c_->elementText && prev == 0x01))
                ++word_;
        } else if (c == 0x02) {
            return SentenceStart(i);
        } else if (c == 0x05) {
            // ignored
        } else if (c == 0x06) {
            return Object(i);
        } else if (IsLineEnd(c)) {
            EndHeading();
            out_.Put('\n');
            // Two different line-end bytes make one line end: 0D 0A gives one newline, 0A 0A gives
            // two.
            if (i + 1 < in_.Length() && IsLineEnd(in_.At(i + 1)) && in_.At(i + 1) != c)
                ++i;
            if (c_->mode == COOK_MODE_LINES)
                return SentenceStart(i);
        } else if (c == COOK_ESC) {
            return Escape(i);
        } else {
            Character(i, c, prev);
        }
        return i;
    }

    // Begins a sentence at word 1. A lit heading is ended first, while the output still stands at
    // the old sentence.
    u32 SentenceStart(u32 i) {
        EndHeading();
        ++sentence_;
        word_ = 1;
        if (c_->recipe & COOK_SENTENCES) {
            // The white space after the mark stays where it is, before the mark.
            while (i + 1 < in_.Length()) {
                u8 c = in_.At(i + 1);
                if (IsLineEnd(c)) {
                    out_.Put('\n');
                    ++i;
                    if (i + 1 < in_.Length() && IsLineEnd(in_.At(i + 1)) && in_.At(i + 1) != c)
                        ++i;
                    // In lines mode the next line begins a sentence of its own, so the white space
                    // is followed no further than one line end.
                    if (c_->mode == COOK_MODE_LINES)
                        break;
                } else if (IsStoredSpace(c)) {
                    out_.Put(c == 0x09 ? 0x09 : ' ');
                    ++i;
                } else {
                    break;
                }
            }
            out_.Esc('S');
        }
        CloseWord();
        return i;
    }

    // Cooks an embedded object: kind in byte 1, covered length in bytes 5-6, number in bytes 7-10,
    // and for a hotlink four more values in bytes 11-16. The records thus end after 11 and 17
    // bytes.
    u32 Object(u32 i) {
        const u32 n = in_.Length();
        const u8 kind = i + 1 < n ? in_.At(i + 1) : 0;
        const u32 size = kind == 'G' ? kGraphicObjectSize : kHotlinkObjectSize;
        // An unknown kind or a record cut short by the end of the text is not
        // an object: its bytes are cooked as text.
        if ((kind != 'G' && kind != 'H') || n - i < size)
            return i;
        // Spans do not nest: a new object ends the one before it, even if part of that span is
        // still to come.
        if (objPending_)
            EndObject();
        const u32 span = GetLE(in_, i + 5, 2);
        const u32 number = GetLE(in_, i + 7, 4);
        const bool expand = (c_->recipe & (kind == 'G' ? COOK_GRAPHICS : COOK_HOTLINKS)) != 0;
        if (expand) {
            char numbers[64];
            if (kind == 'G') {
                std::snprintf(numbers, sizeof(numbers), "%u", number);
            } else {
                std::snprintf(numbers, sizeof(numbers), "%u,%u,%u,%u,%u", number,
                              GetLE(in_, i + 11, 2), GetLE(in_, i + 13, 2), in_.At(i + 15),
                              in_.At(i + 16));
            }
            out_.Esc(0xF0);
            out_.Esc('L');
            out_.Esc('D');
            out_.Put(c_->databaseCode);
            out_.Esc(kind == 'G' ? 'G' : 'X');
            out_.Put(numbers);
            // P announces covered text, which EndObject closes later; l says that the object is
            // complete as it stands.
            out_.Esc(span ? 'P' : 'l');
            out_.Esc(0xFF);
        }
        if (span) {
            objPending_ = true;
            // The span is counted even when the recipe leaves the object out, but then EndObject
            // writes no end for it.
            objExpanded_ = expand;
            objSpan_ = span;
            spanStart_ = i + size;
        }
        return i + size - 1;
    }

    // Copies an escape already in the text. A lone escape byte at the end is kept, a plain code
    // takes two bytes, and an 0xF0 group is copied whole up to its 0xFF code, so control bytes
    // inside it count no words.
    u32 Escape(u32 i) {
        const u32 n = in_.Length();
        if (i + 1 >= n) {
            out_.Put(COOK_ESC);
            return i;
        }
        const u8 code = in_.At(i + 1);
        if (code != 0xF0) {
            // The code byte belongs to the escape: it never starts a word.
            out_.Esc(code);
            return i + 1;
        }
        CloseWord();
        out_.Esc(0xF0);
        u32 j = i + 2;
        for (; j < n; ++j) {
            u8 c = in_.At(j);
            out_.Put(c);
            if (c == COOK_ESC && j + 1 < n && in_.At(j + 1) == 0xFF) {
                out_.Put(0xFF);
                ++j;
                break;
            }
        }
        // A group without its end runs to the last byte, and the answer must still be an index
        // within the text.
        return j < n ? j : n - 1;
    }

    void Character(u32 i, u8 c, u8 prev) {
        if (c_->elementText && Markup(c))
            return;
        if (!wordOpen_ && StartsWord(i, c, prev)) {
            // The highlight opens before the word mark, so the mark lies inside it. With
            // headingHits the highlight then outlasts the word, and EndHeading closes it.
            if (hl_.Open(sentence_, word_) && c_->headingHits)
                headingLit_ = true;
            if (c_->recipe & COOK_WORDS)
                out_.Esc('W');
            wordOpen_ = true;
        }
        out_.Put(c);
    }

    // Element mode: nothing inside a tag or an entity starts a word, and a
    // lit element is closed around tags. Answers true when it wrote the byte.
    bool Markup(u8 c) {
        if (c == '<') {
            hl_.SuspendElement();
            inTag_ = true;
        } else if (c == '>' && inTag_) {
            inTag_ = false;
            // Written here, ahead of the common Put below, because the element may be opened again
            // only after the tag's last byte.
            out_.Put(c);
            hl_.ResumeElement();
            return true;
        } else if (c == '&') {
            inEntity_ = true;
        } else if (c == ';' && inEntity_) {
            inEntity_ = false;
        } else if (!inTag_ && !inEntity_) {
            return false;
        }
        out_.Put(c);
        return true;
    }

    // Decides whether a byte can open a word. Punctuation normally cannot and is written without
    // using up the highlight for this position, which waits for the word's first other character.
    bool StartsWord(u32 i, u8 c, u8 prev) {
        if (CharIsPunct(c)) {
            if (c_->mode == COOK_MODE_POSITIONS && prev == ' ')
                return true;
            return c == '.' && prev == ' ' && i + 2 < in_.Length() && CharIsDigit(in_.At(i + 2));
        }
        // With box characters on, bytes 0xB0 to 0xDF are written but open no word.
        return !(box_ && c >= 0xB0 && c <= 0xDF);
    }

    void CloseWord() {
        if (!wordOpen_)
            return;
        // In a lit heading only the end of the word is noted, since another word may follow; the
        // last value noted is where the highlight will end.
        if (headingLit_)
            headingEnd_ = out_.Position();
        else
            hl_.Close();
        wordOpen_ = false;
    }

    // A lit heading ends with its sentence or its line, after its last word.
    void EndHeading() {
        if (!headingLit_)
            return;
        // A word still open reaches to the current position. After a closed word, the white space
        // written since then is moved outside the highlight.
        if (wordOpen_)
            hl_.Close();
        else
            hl_.CloseBefore(headingEnd_);
        headingLit_ = false;
    }

    void EndSpanIfDone() {
        if (objPending_ && objSpan_ == 0)
            EndObject();
    }

    void EndObject() {
        if (objExpanded_) {
            out_.Esc(0xF0);
            out_.Esc('l');
            out_.Esc(0xFF);
        }
        objPending_ = objExpanded_ = false;
        objSpan_ = 0;
    }

    TextfileCooker_t* c_;
    // The order of these members matters: out_ takes its size from in_, and hl_ is built on out_.
    ByteReader in_;
    ByteWriter out_;
    Highlighter hl_;
    bool box_;
    u32 sentence_ = 0, word_ = 0;
    bool wordOpen_ = false;
    bool headingLit_ = false;
    u32 headingEnd_ = 0;  // the output position after the lit heading's last word
    bool objPending_ = false, objExpanded_ = false;
    u32 objSpan_ = 0, spanStart_ = 0;
    bool inTag_ = false, inEntity_ = false;
};

}  // namespace

// Creates the out array itself and fills it with NUL-terminated text; the length given back leaves
// out the NUL. An input that was never set cooks as empty text, and the answer is 1 in every case.
int TextfileCookerCook(TextfileCooker_t* cooker, Array_t* out, int* length, int plainFullText,
                       int wideTable, int boxCharacters) {
    ControlByteCook cook(cooker, out, plainFullText, boxCharacters);
    u32 n = cook.Run(wideTable);
    if (length)
        *length = static_cast<int>(n);
    return 1;
}

// ---- readers of cooked text ----------------------------------------------------------

const char* CookedTextNextTag(const char* text) {
    if (!text)
        return nullptr;
    // The answer points at the code byte after the escape, or at the closing NUL when the escape
    // is the last byte.
    const char* esc = std::strchr(text, COOK_ESC);
    return esc ? esc + 1 : nullptr;
}

// Finds the first escape with the given code and answers the text behind it, up to the next escape
// or the end. Looking for S in an escaped S, the letters ab and an escaped W gives ab with length
// 2. When nothing is found the answer is null and the length 0.
const char* CookedTextNextItem(const char* text, char code, int* length) {
    if (length)
        *length = 0;
    if (!text)
        return nullptr;
    const char* p = text;
    while ((p = std::strchr(p, COOK_ESC)) != nullptr) {
        if (p[1] == code && code != 0)
            break;
        if (p[1] == 0)
            return nullptr;
        p += 1;
    }
    if (!p)
        return nullptr;
    const char* item = p + 2;
    const char* end = nullptr;
    // An item of code 4 may hold other escapes, so only an escaped h ends it; without one it runs
    // to the end of the text.
    if (code == 4) {
        for (const char* q = item; (q = std::strchr(q, COOK_ESC)) != nullptr; ++q) {
            if (q[1] == 'h') {
                end = q;
                break;
            }
            if (q[1] == 0)
                break;
        }
    } else {
        end = std::strchr(item, COOK_ESC);
    }
    if (!end)
        end = item + std::strlen(item);
    if (length)
        *length = static_cast<int>(end - item);
    return item;
}

// Answers how much more to read: what is left of the text, but no more than fills a window of
// 0xE000 (57344) bytes. With total 100000, position 40000 and 7344 held, 52656 are left and 50000
// fit, so 50000. Position plus held must not exceed total, nor held the window, or the unsigned
// differences wrap.
u32 ReadAhead(u32 total, u32 position, u32 held) {
    u32 left = total - position - held;
    u32 window = 0xE000u - held;
    return left < window ? left : window;
}
