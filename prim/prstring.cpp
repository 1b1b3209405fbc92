/*
 * Implements strings whose copies share one reference-counted buffer until one of them is changed.
 * Copying only adds a reference; a change first obtains a buffer with a single owner, either
 * through Own for edits in place or through Splice, which carries out appending, inserting and
 * replacing. Sizes are kept explicitly, so text may hold zero bytes, and a zero is still written
 * after the last byte. Operations that need memory build the new buffer before letting go of the
 * old one, so a refusal leaves the string unchanged.
 */
#include "prim/prstring.h"

#include <cstring>

namespace {

// Largest string: sizes stay 32-bit and the header fits beside them.
constexpr unsigned kMaxSize = 0x7FFFFFF0u;

// Only a to z change; bytes outside ASCII pass through, whatever the locale.
char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A negative length means zero-terminated text. Null text counts as empty even when a length is
// given.
unsigned TextLength(const char* text, int length) {
    if (!text)
        return 0;
    if (length < 0)
        return static_cast<unsigned>(std::strlen(text));
    return static_cast<unsigned>(length);
}

int CompareBytes(const char* a, unsigned na, const char* b, unsigned nb, int caseSensitive) {
    unsigned n = na < nb ? na : nb;
    for (unsigned i = 0; i < n; ++i) {
        // Comparing as unsigned puts bytes from 0x80 up after ASCII even where char is signed.
        // Ignoring case folds to capitals, so "_" sorts after "a" then, but before it otherwise.
        unsigned char ca = static_cast<unsigned char>(caseSensitive ? a[i] : FoldAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(caseSensitive ? b[i] : FoldAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (na == nb)
        return 0;
    // When one text begins the other, the shorter comes first: "ab" before "abc".
    return na < nb ? -1 : 1;
}

// Growth policy: at least the size wanted, else half as much again.
unsigned GrownCapacity(unsigned current, unsigned wanted) {
    // Half as much again of kMaxSize still fits 32 bits, so this cannot wrap. A full buffer of 15
    // that needs 16 grows to 22, and one that needs 40 gets 40.
    unsigned grown = current + current / 2;
    if (grown < wanted || grown > kMaxSize)
        grown = wanted;
    return grown < 15 ? 15 : grown;
}

}  // namespace

const prString prNullString;

// ---- prReferenceBuffer --------------------------------------------------------

prReferenceBuffer* prReferenceBuffer::Create(unsigned size, unsigned capacity) {
    if (capacity < size)
        capacity = size;
    if (capacity > kMaxSize)
        return nullptr;
    // Header and text are one allocation; the extra byte holds the ending zero at full capacity.
    // No constructor runs, so the fields are set by hand below.
    void* block = prAlloc(sizeof(prReferenceBuffer) + capacity + 1);
    if (!block)
        return nullptr;
    auto* buffer = static_cast<prReferenceBuffer*>(block);
    // The single reference belongs to the caller, who must store the buffer or release it.
    buffer->references_ = 1;
    buffer->capacity_ = capacity;
    buffer->spare_ = 0;
    std::memset(buffer->Text(), 0, static_cast<std::size_t>(capacity) + 1);
    buffer->size_ = size;
    return buffer;
}

// The buffer may free itself here, so the caller must not use it afterwards.
void prReferenceBuffer::Release() {
    if (--references_ == 0)
        prFree(this);
}

void prReferenceBuffer::SetSizeWithin(unsigned size) {
    if (size > capacity_)
        size = capacity_;
    size_ = size;
    // Writing at index capacity_ is within the block because Create allocated one byte more.
    Text()[size] = '\0';
}

// ---- construction ---------------------------------------------------------------

prString::prString(const char* text, int length) {
    Append(text, length);
}

prString::prString(char c, unsigned count) {
    if (count == 0 || !Own(count, 0))
        return;
    std::memset(buffer_->Text(), c, count);
    buffer_->SetSizeWithin(count);
}

prString::prString(unsigned long number) {
    char digits[24];
    int n = 0;
    // Testing at the end makes 0 come out as "0". The digits arrive lowest first, 120 as 0, 2, 1,
    // and are reversed below.
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    // The length is passed because text has no ending zero.
    Append(text, n);
}

prString::prString(const prString& other) : buffer_(other.buffer_) {
    if (buffer_)
        buffer_->AddReference();
}

prString::~prString() {
    DestroyBuffer();
}

prString& prString::operator=(const prString& other) {
    prReferenceBuffer* shared = other.buffer_;  // other may be this string
    // Taking the new reference before dropping the old keeps the buffer alive on self-assignment:
    // the count goes from 1 to 2 and back to 1.
    if (shared)
        shared->AddReference();
    DestroyBuffer();
    buffer_ = shared;
    return *this;
}

prString& prString::operator=(const char* text) {
    // The text is copied before this string lets go of its buffer, so it may point into that
    // buffer.
    prString copy(text);
    if (text && *text && copy.IsEmpty())
        return *this;  // memory short: unchanged
    return *this = copy;
}

void prString::DestroyBuffer() {
    if (buffer_)
        buffer_->Release();
    buffer_ = nullptr;
}

const char* prString::EmptyText() {
    static const char empty[1] = {'\0'};
    return empty;
}

// Makes the buffer unshared with room for capacity bytes, carrying over the first keep bytes; keep
// must exceed neither the present size nor capacity. When the buffer already qualifies its size is
// left alone, so callers that change the length set it themselves.
int prString::Own(unsigned capacity, unsigned keep) {
    if (buffer_ && buffer_->References() == 1 && buffer_->Capacity() >= capacity)
        return 1;
    unsigned current = buffer_ ? buffer_->Capacity() : 0;
    unsigned want = capacity;
    // Only a buffer this string already had to itself gets spare room; leaving a shared one
    // allocates just what is needed.
    if (buffer_ && buffer_->References() == 1)
        want = GrownCapacity(current, capacity);
    prReferenceBuffer* fresh = prReferenceBuffer::Create(0, want);
    if (!fresh)
        return 0;
    if (buffer_ && keep)
        std::memcpy(fresh->Text(), buffer_->Text(), keep);
    fresh->SetSizeWithin(keep);
    DestroyBuffer();
    buffer_ = fresh;
    return 1;
}

// Replaces remove bytes from start by length bytes of text. The text may lie
// inside this string's own buffer, so it is kept apart before any change.
int prString::Splice(unsigned start, unsigned remove, const char* text, unsigned length) {
    unsigned size = GetSize();
    // A start equal to the size is valid and means the end; that is how Append gets here.
    if (start > size)
        return 0;
    if (remove > size - start)
        remove = size - start;
    // Subtracting from the limit rather than adding the lengths keeps the test itself from
    // wrapping.
    if (length > kMaxSize || size - remove > kMaxSize - length)
        return 0;
    unsigned newSize = size - remove + length;
    if (newSize == 0) {
        DestroyBuffer();
        return 1;
    }
    // A change of nothing returns early, so a shared buffer stays shared.
    if (length == 0 && remove == 0)
        return 1;
    // A fresh buffer whenever the source overlaps ours or ours is shared.
    const char* own = GetPtr();
    bool overlaps = buffer_ && text && text >= own && text <= own + size;
    if (overlaps || !buffer_ || buffer_->References() > 1 || buffer_->Capacity() < newSize) {
        unsigned cap = newSize;
        if (buffer_ && buffer_->References() == 1)
            cap = GrownCapacity(buffer_->Capacity(), newSize);
        prReferenceBuffer* fresh = prReferenceBuffer::Create(0, cap);
        if (!fresh)
            return 0;
        char* out = fresh->Text();
        // Head, new text and tail are joined in the new buffer while the old one still exists, so
        // appending a string to itself works.
        std::memcpy(out, own, start);
        if (length)
            std::memcpy(out + start, text, length);
        std::memcpy(out + start + length, own + start + remove, size - start - remove);
        fresh->SetSizeWithin(newSize);
        DestroyBuffer();
        buffer_ = fresh;
        return 1;
    }
    char* out = buffer_->Text();
    // The tail moves before the text is written, or a longer text would overwrite it; its old and
    // new places may overlap, hence memmove. Replacing 2 bytes at 1 of "abcdef" by "XYZ" moves
    // "def" from 3 to 4 and gives "aXYZdef".
    std::memmove(out + start + length, out + start + remove, size - start - remove);
    if (length)
        std::memcpy(out + start, text, length);
    buffer_->SetSizeWithin(newSize);
    return 1;
}

// ---- changing ---------------------------------------------------------------------

int prString::Append(const char* text, int length) {
    return Splice(GetSize(), 0, text, TextLength(text, length));
}

int prString::Append(const prString& other) {
    // An empty string just shares the other's buffer, which needs no memory.
    if (IsEmpty()) {
        *this = other;
        return 1;
    }
    return Splice(GetSize(), 0, other.GetPtr(), other.GetSize());
}

int prString::AppendSubstring(const prString& other, unsigned start, unsigned length) {
    unsigned size = other.GetSize();
    // A start at or past the end adds nothing and still counts as success.
    if (start >= size)
        return 1;
    if (length > size - start)
        length = size - start;
    return Splice(GetSize(), 0, other.GetPtr() + start, length);
}

prString& prString::operator+=(const prString& other) {
    // The answer of Append is dropped, so a refused append shows only as an unchanged string.
    Append(other);
    return *this;
}

prString& prString::operator+=(const char* text) {
    Append(text);
    return *this;
}

prString& prString::operator+=(unsigned long number) {
    Append(prString(number));
    return *this;
}

int prString::Replace(unsigned start, unsigned length, const char* text, int textLength) {
    return Splice(start, length, text, TextLength(text, textLength));
}

int prString::Replace(unsigned start, unsigned length, const prString& text) {
    return Splice(start, length, text.GetPtr(), text.GetSize());
}

int prString::Ins(unsigned position, const char* text, int length) {
    return Splice(position, 0, text, TextLength(text, length));
}

int prString::Ins(unsigned position, const prString& text) {
    return Splice(position, 0, text.GetPtr(), text.GetSize());
}

int prString::SetSize(unsigned size) {
    unsigned current = GetSize();
    if (size == current)
        return 1;
    if (size == 0) {
        DestroyBuffer();
        return 1;
    }
    if (size > kMaxSize)
        return 0;
    if (!Own(size, size < current ? size : current))
        return 0;
    // A reused buffer can still hold earlier text past its size: "abcdef" cut to 2 and set to 4
    // would otherwise bring back the "d".
    if (size > current)
        std::memset(buffer_->Text() + current, 0, size - current);
    buffer_->SetSizeWithin(size);
    return 1;
}

int prString::SetAt(unsigned index, char c) {
    // Own comes before the write so that other strings sharing the buffer keep their old
    // character.
    if (index >= GetSize() || !Own(GetSize(), GetSize()))
        return 0;
    buffer_->Text()[index] = c;
    return 1;
}

int prString::UpperCase() {
    unsigned size = GetSize();
    if (size == 0)
        return 1;
    if (!Own(size, size))
        return 0;
    char* text = buffer_->Text();
    for (unsigned i = 0; i < size; ++i)
        text[i] = FoldAscii(text[i]);
    return 1;
}

// ---- reading ----------------------------------------------------------------------

char prString::operator[](unsigned index) const {
    return index < GetSize() ? GetPtr()[index] : '\0';
}

unsigned prString::Index(const char* text, unsigned start, int caseSensitive) const {
    unsigned size = GetSize();
    unsigned n = TextLength(text, -1);
    // Checking n against what is left after start also keeps i + n from wrapping in the loop.
    // Empty or null text is found at start itself, even at the very end.
    if (start > size || n > size - start)
        return npos;
    const char* own = GetPtr();
    for (unsigned i = start; i + n <= size; ++i) {
        if (CompareBytes(own + i, n, text, n, caseSensitive) == 0)
            return i;
    }
    return npos;
}

unsigned prString::Index(const prString& text, unsigned start, int caseSensitive) const {
    unsigned size = GetSize();
    // The length comes from the size and not from strlen, so zero bytes in the sought text are
    // matched too.
    unsigned n = text.GetSize();
    if (start > size || n > size - start)
        return npos;
    for (unsigned i = start; i + n <= size; ++i) {
        if (CompareBytes(GetPtr() + i, n, text.GetPtr(), n, caseSensitive) == 0)
            return i;
    }
    return npos;
}

unsigned prString::Index(char c, unsigned start) const {
    unsigned size = GetSize();
    const char* own = GetPtr();
    for (unsigned i = start; i < size; ++i) {
        if (own[i] == c)
            return i;
    }
    return npos;
}

int prString::Compare(const prString& other, int caseSensitive) const {
    return CompareBytes(GetPtr(), GetSize(), other.GetPtr(), other.GetSize(), caseSensitive);
}

int prString::Compare(const char* text, int caseSensitive) const {
    return CompareBytes(GetPtr(), GetSize(), text ? text : "", TextLength(text, -1), caseSensitive);
}

// Call repeatedly with position starting at 0 until the answer is 0. "a,b" gives "a" and sets
// position to 2, then "b" and 4, which is past the size and ends the walk; "a," gives "a" and then
// one empty part. The part is emptied first, so it must be a different string.
int prString::NextSubstring(unsigned& position, const char* separators, prString& part) const {
    unsigned size = GetSize();
    part.DestroyBuffer();
    if (size == 0 || position > size)
        return 0;
    const char* own = GetPtr();
    unsigned end = position;
    // strchr also matches the separators' own ending zero, so a zero byte in the text is excluded
    // explicitly. Null separators make the rest one part.
    while (end < size && !(separators && std::strchr(separators, own[end]) && own[end] != '\0'))
        ++end;
    part.Append(own + position, static_cast<int>(end - position));
    position = end + 1;  // past the separator, or past the end
    return 1;
}

// ---- concatenation ------------------------------------------------------------------

prString operator+(const prString& a, const prString& b) {
    // The copy shares a's buffer, and Append moves it to a new one before writing, so a is not
    // changed.
    prString out(a);
    out.Append(b);
    return out;
}

prString operator+(const prString& a, const char* b) {
    prString out(a);
    out.Append(b);
    return out;
}

prString operator+(const char* a, const prString& b) {
    prString out(a);
    out.Append(b);
    return out;
}
