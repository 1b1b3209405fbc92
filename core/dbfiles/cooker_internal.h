// Shared pieces of the two cooks: byte access to the input and output
// arrays, and the highlight bookkeeping.
#pragma once

#include "core/dbfiles/cooker.h"
#include "core/runtime/array.h"

namespace cooker_detail {

// Reads bytes of an array by index, keeping the current window's pointer.
class ByteReader {
  public:
    ByteReader(Array_t* array, u32 length) : array_(array), length_(length) {}
    u32 Length() const { return length_; }
    // The byte at i (i below Length()); 0 when the array cannot deliver it.
    u8 At(u32 i) {
        if (i < base_ || i >= base_ + avail_) {
            u32 avail = 0;
            const void* p = array_ ? ArrayOfConst(array_, i, &avail) : nullptr;
            if (!p || avail == 0)
                return 0;
            ptr_ = static_cast<const u8*>(p);
            base_ = i;
            avail_ = avail;
        }
        return ptr_[i - base_];
    }

  private:
    Array_t* array_;
    u32 length_;
    const u8* ptr_ = nullptr;
    u32 base_ = 0;
    u32 avail_ = 0;
};

// Appends bytes to an array that it initialised; the last bytes written may
// be taken back.
class ByteWriter {
  public:
    ByteWriter(Array_t* out, u32 sizeHint);
    void Put(u8 c);
    void Put(const char* text);
    void Put(const u8* bytes, u32 n);
    void Esc(u8 code) {
        Put(COOK_ESC);
        Put(code);
    }
    u32 Position() const { return pos_; }
    // The byte at i (i below Position()).
    u8 At(u32 i);
    // Drops the last n bytes written.
    void TakeBack(u32 n) { pos_ = n > pos_ ? 0 : pos_ - n; }
    // Writes the NUL; answers the length before it.
    u32 Finish();

  private:
    Array_t* out_;
    u32 pos_ = 0;
    u8* ptr_ = nullptr;
    u32 base_ = 0;
    u32 avail_ = 0;
};

// The highlight records and the word currently lit.
class Highlighter {
  public:
    Highlighter(TextfileCooker_t* cooker, ByteWriter& out);
    // At a word start at (sentence, word): applies the record there (scanning
    // on from the last one used). Answers true when one was applied.
    bool Open(u32 sentence, u32 word);
    // Writes the remembered close of the lit word, if any.
    void Close();
    // Writes the remembered close at an earlier output position (not before
    // the open), moving the bytes written since behind it: a lit heading
    // ends with its last word, not with the separator after it.
    void CloseBefore(u32 position);
    bool Pending() const { return pendingClose_; }
    // Element text mode: close / reopen the element around markup.
    void SuspendElement();
    void ResumeElement();

  private:
    TextfileCooker_t* cooker_;
    ByteWriter& out_;
    u32 next_ = 0;
    bool pendingClose_ = false;
    bool suspended_ = false;
    u32 openedAt_ = 0;  // the output position after the open codes
    CookHighlight_t lit_{};
};

}  // namespace cooker_detail
