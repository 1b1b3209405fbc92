// The cook of marked text: stored text that already carries escape
// sequences (ESC "S" sentences, ESC "W" words, ESC "L" ... links, ESC "M"
// word-definition marks, ESC "?" list marks) is reduced to the recipe and
// its hits are lit.
#include <cstring>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/cooker_internal.h"

using cooker_detail::ByteReader;
using cooker_detail::ByteWriter;
using cooker_detail::Highlighter;

namespace {

enum class Drop { kNone, kToEscape, kToSemicolon };

class MarkedCook {
  public:
    MarkedCook(TextfileCooker_t* cooker, Array_t* out, int listFlag)
        : c_(cooker),
          recipe_(cooker->recipe),
          list_(listFlag != 0),
          in_(cooker->input, cooker->input ? cooker->inputLength : 0),
          out_(out, in_.Length() + 128),
          hl_(cooker, out_) {}

    u32 Run(const char* definition, u32 definitionLength) {
        if ((recipe_ & COOK_WORD_DEFS) && definition) {
            out_.Put(reinterpret_cast<const u8*>(definition), definitionLength);
        }
        const u32 n = in_.Length();
        u32 i = 0;
        while (i < n) {
            const u8 c = in_.At(i);
            if (c == COOK_ESC && i + 1 < n) {
                const u8 code = in_.At(i + 1);
                if (code == COOK_ESC || code == '8') {
                    // An escaped ESC or NUL is a character of the text.
                    if (drop_ == Drop::kNone)
                        out_.Esc(code);
                    i += 2;
                    continue;
                }
                i = Code(code, i + 2);
                continue;
            }
            if (c == COOK_ESC)
                break;  // a lone ESC at the very end
            if (drop_ == Drop::kNone) {
                out_.Put(c);
            } else if (drop_ == Drop::kToSemicolon && c == ';') {
                drop_ = Drop::kNone;
            }
            ++i;
        }
        CloseHit();
        return out_.Finish();
    }

  private:
    // Handles ESC code; i is the index after the code. Answers the next index.
    u32 Code(u8 code, u32 i) {
        drop_ = Drop::kNone;
        if (hl_.Pending() && (!closeAtSentence_ || code == 'S'))
            CloseHit();
        switch (code) {
            case 'S':
                ++sentence_;
                word_ = 0;
                if (hl_.Open(sentence_, word_))
                    closeAtSentence_ = true;
                if (recipe_ & COOK_SENTENCES)
                    out_.Esc('S');
                break;
            case 'W':
                ++word_;
                if (hl_.Open(sentence_, word_))
                    closeAtSentence_ = c_->headingHits != 0;
                if (recipe_ & COOK_WORDS)
                    out_.Esc('W');
                if (list_ && !(recipe_ & COOK_LIST_EQUALS))
                    drop_ = Drop::kToEscape;
                break;
            case '?':
                if (list_ && (recipe_ & COOK_LIST_MARKS)) {
                    if (recipe_ & COOK_LIST_EQUALS)
                        out_.Put(" = ");
                    if (recipe_ & COOK_WORDS)
                        out_.Esc('W');
                } else {
                    drop_ = Drop::kToEscape;
                }
                break;
            case 'L':
                return Link(i);
            case 'l':
                if (recipe_ & COOK_HOTLINKS) {
                    out_.Esc('l');
                } else {
                    TakeBackControlOpen();
                }
                break;
            case 0xFF:
                if (recipe_ & COOK_HOTLINKS)
                    out_.Esc(0xFF);
                break;
            case 'M':
                if (recipe_ & COOK_WORD_DEFS) {
                    out_.Esc('M');
                } else {
                    drop_ = Drop::kToSemicolon;
                }
                break;
            default:
                out_.Esc(code);
                break;
        }
        return i;
    }

    // ESC "L" link text ESC 0xFF: kept (with the database code) or dropped
    // together with the ESC 0xF0 before it. Answers the index of the ESC 0xFF
    // (or the end of the text).
    u32 Link(u32 i) {
        const u32 n = in_.Length();
        const bool keep = (recipe_ & COOK_HOTLINKS) != 0;
        if (keep) {
            out_.Esc('L');
            bool hasCode = i + 1 < n && in_.At(i) == COOK_ESC &&
                           (in_.At(i + 1) == 'D' || in_.At(i + 1) == 'E');
            if (!hasCode) {
                out_.Esc('D');
                out_.Put(c_->databaseCode);
            }
        } else {
            TakeBackControlOpen();
        }
        for (; i < n; ++i) {
            u8 c = in_.At(i);
            if (c == COOK_ESC && i + 1 < n && in_.At(i + 1) == 0xFF)
                break;
            if (keep)
                out_.Put(c);
        }
        return i;
    }

    // A lit heading ends with its last word: the blanks, line ends and
    // heading separators before the next sentence stay unlit.
    void CloseHit() {
        if (!c_->headingHits) {
            hl_.Close();
            return;
        }
        u32 end = out_.Position();
        while (end > 0 && std::strchr(" \t\r\n;", out_.At(end - 1)) && out_.At(end - 1) != 0)
            --end;
        hl_.CloseBefore(end);
    }

    void TakeBackControlOpen() {
        u32 p = out_.Position();
        if (p >= 2 && out_.At(p - 2) == COOK_ESC && out_.At(p - 1) == 0xF0)
            out_.TakeBack(2);
    }

    TextfileCooker_t* c_;
    u32 recipe_;
    bool list_;
    ByteReader in_;
    ByteWriter out_;
    Highlighter hl_;
    u32 sentence_ = 0, word_ = 0;
    bool closeAtSentence_ = false;
    Drop drop_ = Drop::kNone;
};

}  // namespace

int TextfileCookerCookMarked(TextfileCooker_t* cooker, Array_t* out, int* length, int listFlag,
                             u32 wideTable, const char* wordDefinition, u32 definitionLength) {
    (void)wideTable;  // marked text carries no wide-table frame
    MarkedCook cook(cooker, out, listFlag);
    u32 n = cook.Run(wordDefinition, definitionLength);
    if (length)
        *length = static_cast<int>(n);
    return 1;
}
