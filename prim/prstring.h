// Value strings with shared buffers.
//
// A prString is a value: copies share one reference-counted buffer
// (prReferenceBuffer) and the first change made through any copy gives that
// copy a buffer of its own (copy on write). An empty string holds no buffer
// and reads as a shared empty text, so GetPtr never answers null.
//
// Strings count bytes, not characters; a text given with a length may hold
// NUL bytes. The buffer always keeps a NUL after the last byte.
//
// Buffers come from the primitives allocator. An operation that needs a new
// buffer and cannot have one answers 0 and leaves the string as it was; a
// constructor that cannot have one makes an empty string.
//
// Letter case: only the ASCII letters a-z and A-Z are folded (UpperCase and
// comparisons that ignore case); other bytes are left as they are.
#pragma once

#include <cstddef>

#include "prim/pralloc.h"

// The shared buffer of one or more strings: a header followed by the bytes
// and their NUL.
class prReferenceBuffer {
  public:
    // A new buffer with one reference, room for capacity bytes and a NUL,
    // holding size zero bytes; null when the allocator refuses.
    static prReferenceBuffer* Create(unsigned size, unsigned capacity);

    void AddReference() { ++references_; }
    // Drops one reference; the last one frees the buffer.
    void Release();

    unsigned References() const { return references_; }
    unsigned Size() const { return size_; }
    unsigned Capacity() const { return capacity_; }
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    // Sets the size (at most the capacity) and writes the NUL behind it.
    void SetSizeWithin(unsigned size);

  private:
    prReferenceBuffer() = default;
    unsigned references_;
    unsigned size_;
    unsigned capacity_;
    unsigned spare_;  // keeps the text 16-byte aligned behind the header
};

class prString {
  public:
    PR_ALLOCATED

    // Index answers this when the text is not found.
    static constexpr unsigned npos = 0xFFFFFFFFu;

    prString() = default;
    // The text's first length bytes; -1 takes the text up to its NUL. A null
    // text gives an empty string.
    prString(const char* text, int length = -1);
    // The character repeated count times.
    prString(char c, unsigned count);
    // The number in decimal.
    explicit prString(unsigned long number);
    prString(const prString& other);
    ~prString();

    prString& operator=(const prString& other);
    prString& operator=(const char* text);

    // Appending; each keeps the string as it was when memory is short.
    prString& operator+=(const prString& other);
    prString& operator+=(const char* text);
    prString& operator+=(unsigned long number);

    // Appends the text's first length bytes (-1: up to its NUL). 1, or 0
    // when memory is short.
    int Append(const char* text, int length = -1);
    int Append(const prString& other);
    // Appends length bytes of other from start (cut at its end; npos: all
    // the rest). 1, or 0 when memory is short.
    int AppendSubstring(const prString& other, unsigned start, unsigned length = npos);

    // Replaces length bytes from start (both cut at the end) by the text.
    // 1, or 0 when memory is short or start lies past the end.
    int Replace(unsigned start, unsigned length, const char* text, int textLength = -1);
    int Replace(unsigned start, unsigned length, const prString& text);

    // Inserts the text before position (the end: appends). 1, or 0 when
    // memory is short or the position lies past the end.
    int Ins(unsigned position, const char* text, int length = -1);
    int Ins(unsigned position, const prString& text);

    // The position of the first occurrence of the text (or character) at or
    // after start; npos when there is none. An empty text is found at start
    // when start is not past the end. caseSensitive 0 folds ASCII letters.
    unsigned Index(const char* text, unsigned start = 0, int caseSensitive = 1) const;
    unsigned Index(const prString& text, unsigned start = 0, int caseSensitive = 1) const;
    unsigned Index(char c, unsigned start = 0) const;

    // Compares byte by byte over the common length (a prefix sorts first):
    // -1, 0 or 1. caseSensitive 1 compares exactly, 0 folds ASCII letters.
    int Compare(const prString& other, int caseSensitive = 1) const;
    int Compare(const char* text, int caseSensitive = 1) const;

    bool operator==(const prString& other) const { return Compare(other) == 0; }
    bool operator!=(const prString& other) const { return Compare(other) != 0; }

    unsigned GetSize() const { return buffer_ ? buffer_->Size() : 0; }
    bool IsEmpty() const { return GetSize() == 0; }
    // The text with its NUL; never null. Valid until the string changes.
    const char* GetPtr() const { return buffer_ ? buffer_->Text() : EmptyText(); }

    // Grows (with zero bytes) or cuts the string to size bytes. 1, or 0 when
    // memory is short.
    int SetSize(unsigned size);

    // The byte at the index; 0 at or past the end.
    char operator[](unsigned index) const;
    // Stores the byte at the index (the string gets its own buffer first).
    // 1, or 0 when the index is at or past the end or memory is short.
    int SetAt(unsigned index, char c);

    // Turns the ASCII letters a-z into A-Z. 1, or 0 when memory is short.
    int UpperCase();

    // Splitting: takes the part from position up to the next byte found in
    // separators (or the end) into part and moves position behind that
    // separator. Two separators in a row give an empty part. Answers 1 while
    // a part was taken, 0 once position has passed the end (part emptied).
    // A text ending in a separator gives an empty last part; an empty
    // string gives no part.
    int NextSubstring(unsigned& position, const char* separators, prString& part) const;

    // Drops this copy's reference to the buffer; the string becomes empty.
    void DestroyBuffer();

    // Number of strings sharing the buffer (0 for an empty string).
    unsigned References() const { return buffer_ ? buffer_->References() : 0; }

  private:
    static const char* EmptyText();
    // Makes the buffer this string's own with room for capacity bytes,
    // keeping the first keep bytes. 1, or 0 when memory is short (unchanged).
    int Own(unsigned capacity, unsigned keep);
    int Splice(unsigned start, unsigned remove, const char* text, unsigned length);

    prReferenceBuffer* buffer_ = nullptr;
};

prString operator+(const prString& a, const prString& b);
prString operator+(const prString& a, const char* b);
prString operator+(const char* a, const prString& b);

// The default string argument: an empty string shared by everyone.
extern const prString prNullString;
