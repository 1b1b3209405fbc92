// The text buffer: paragraphs made of style runs. Text is inserted at one of
// two insertion points, the end or the start of the buffer, so that a
// display can grow its text in both directions; each paragraph carries the
// caller's information about it (a clone of a tdParagraphInfo), a hit count
// and its ruler. Offsets count every character of every paragraph plus one
// for each paragraph end; the last paragraph is always open (unended), so
// an empty buffer is one empty paragraph.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/text/tdfont.h"
#include "outside/text/tdruler.h"
#include "outside/text/tdtypes.h"
#include "prim/prgeom.h"

class tdDevice;

// What an application knows about a paragraph; subclasses add members and
// answer a copy of their own class from Clone.
class tdParagraphInfo {
  public:
    tdParagraphInfo() = default;
    tdParagraphInfo(const tdParagraphInfo&) = default;
    tdParagraphInfo& operator=(const tdParagraphInfo&) = default;
    virtual ~tdParagraphInfo() = default;
    virtual tdParagraphInfo* Clone() const { return new tdParagraphInfo(*this); }
};

// A picture inside the text. The buffer owns the graphics inserted into it.
class tdGraphic {
  public:
    virtual ~tdGraphic() = default;
    virtual prDimension GetSize(tdDevice& device) = 0;
    virtual void Draw(tdDevice& device, const prRectangle& where) = 0;
};

// A small picture the display draws itself (marker icons).
class tdBitmap {
  public:
    tdBitmap(int width = 0, int height = 0) : size_(width, height) {}
    virtual ~tdBitmap() = default;
    prDimension GetSize() const { return size_; }

  protected:
    prDimension size_;
};

struct tdRun {
    unsigned kind = cTD_RUN_TEXT;
    tdOffset start = 0;  // in the paragraph
    unsigned length = 0;
    unsigned appType = 0;
    unsigned style = 0;  // the application's style word
    unsigned flags = 0;
    int charSet = cTD_CHARSET_ISO8859_1;
    unsigned font = 0;  // index in the buffer's font table
    tdColour fg{0};
    tdColour bg{0xFFFFFF};
    std::string data;  // hotlink data and the like
    std::shared_ptr<tdGraphic> graphic;

    int IsHit() const { return appType >= cTD_PROMPT_HIT; }
};

class tdParagraph;
using tdParagraphRef = tdParagraph*;

class tdTextBuffer {
  public:
    tdTextBuffer();
    ~tdTextBuffer();
    tdTextBuffer(const tdTextBuffer&) = delete;
    tdTextBuffer& operator=(const tdTextBuffer&) = delete;

    // Empties the text; fonts, colours, ruler and character set stay.
    void Reset();

    // ---- what inserted text looks like -------------------------------------
    void SetCharSet(int set) { charset_ = set; }
    int GetCharSet() const { return charset_; }
    void SetFont(const tdFont& font);
    const tdFont& GetFont(unsigned index) const {
        return *fonts_[index < fonts_.size() ? index : 0];
    }
    unsigned GetCurrentFont() const { return font_; }
    void SetFgColour(tdColour c) { fg_ = c; }
    void SetBgColour(tdColour c) { bg_ = c; }
    tdColour GetFgColour() const { return fg_; }
    tdColour GetBgColour() const { return bg_; }
    // The ruler of the paragraph at the insertion point and of the paragraphs
    // made there from now on.
    void SetRuler(const tdRuler& ruler);
    const tdRuler& GetCurrentRuler() const { return *ruler_; }

    // ---- insertion --------------------------------------------------------
    // 1: text goes to the end of the buffer; 0: to its start.
    void SetInsertAtEnd(int atEnd) { at_end_ = atEnd ? 1 : 0; }
    int GetInsertAtEnd() const { return at_end_; }
    // Text with an app type; '\n' ends a paragraph, '\t' becomes a tab run,
    // '\r' is dropped. Answers the characters inserted (newlines included).
    unsigned InsertText(const char* text, unsigned length, unsigned appType, unsigned flags = 0,
                        unsigned style = 0, const char* data = nullptr, unsigned dataLength = 0);
    // Characters the display draws itself (GetComplexTextExtent/ComplexTextOut).
    unsigned InsertDrawn(const char* text, unsigned length, unsigned appType, unsigned flags = 0);
    // A picture (taken over) as one character.
    unsigned InsertGraphic(tdGraphic* graphic, unsigned appType = 0);
    // A new page starts with the line at the insertion point.
    void InsertPageBreak();

    // ---- paragraphs -------------------------------------------------------
    unsigned CountParas() const { return (unsigned)paras_.size(); }
    tdOffset GetLength() const;
    tdParagraphRef FirstPara() const { return paras_.front().get(); }
    tdParagraphRef LastPara() const { return paras_.back().get(); }
    tdParagraphRef NextPara(tdParagraphRef p) const;  // null after the last
    tdParagraphRef PrevPara(tdParagraphRef p) const;  // null before the first
    // The paragraph holding the offset; an offset past the text gives the last.
    tdParagraphRef FindPara(tdOffset offset) const;
    int ValidPara(tdParagraphRef p) const;
    tdOffset ParaStart(tdParagraphRef p) const;
    unsigned ParaLength(tdParagraphRef p) const;  // characters, without its end
    int ParaEnded(tdParagraphRef p) const;
    const std::string& ParaText(tdParagraphRef p) const;
    const std::vector<tdRun>& ParaRuns(tdParagraphRef p) const;
    const tdRuler& ParaRuler(tdParagraphRef p) const;
    void SetParaRuler(tdParagraphRef p, const tdRuler& ruler);
    // The paragraph keeps a clone of the information.
    void SetInfo(tdParagraphRef p, const tdParagraphInfo& info);
    void ClearInfo(tdParagraphRef p);
    tdParagraphInfo* GetInfo(tdParagraphRef p) const;
    unsigned GetHitCount(tdParagraphRef p) const;
    void SetHitCount(tdParagraphRef p, unsigned hits);

    // The run at an offset (null at a paragraph end or past the text).
    const tdRun* RunAt(tdOffset offset, tdParagraphRef* para = nullptr) const;
    // Whether the run at the offset is a text run (tabs count as text), and its
    // app type; 0 when no run lies there.
    int GetRunType(tdOffset offset, int& text, unsigned& appType) const;
    // The data of the nearest run at or before the offset in its paragraph
    // that carries data, cut to size - 1 bytes and terminated; answers the
    // bytes copied (0: none).
    unsigned GetPrevData(tdOffset offset, char* buffer, unsigned size) const;
    // The characters from..to (paragraph ends as '\n'; drawn runs and
    // graphics included as their characters).
    std::string GetText(tdOffset from, tdOffset to) const;

    // A new buffer holding the part from..to, run by run, with the paragraphs'
    // information, hit counts and rulers.
    std::unique_ptr<tdTextBuffer> Copy(tdOffset from, tdOffset to) const;

    // Trimming: drops the first or last n paragraphs (the open last one stays
    // open: it is emptied rather than removed).
    void RemoveFirst(unsigned n);
    void RemoveLast(unsigned n);

  private:
    tdParagraph* NewPara(bool front);
    void Renumber();
    void AppendPiece(tdParagraph* p, const char* text, unsigned length, const tdRun& look);
    void PrependPiece(tdParagraph* p, const char* text, unsigned length, const tdRun& look);
    unsigned InsertRun(const char* text, unsigned length, const tdRun& look);
    tdRun Look(unsigned kind, unsigned appType, unsigned flags, unsigned style) const;

    std::vector<std::unique_ptr<tdParagraph>> paras_;
    std::vector<std::unique_ptr<tdFont>> fonts_;
    std::shared_ptr<const tdRuler> ruler_;
    unsigned font_ = 0;
    tdColour fg_{0};
    tdColour bg_{0xFFFFFF};
    int charset_ = cTD_CHARSET_ISO8859_1;
    int at_end_ = 1;
    bool page_break_pending_ = false;
};
