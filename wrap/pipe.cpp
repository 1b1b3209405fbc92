/*
 * Reads text from core pipe objects in pieces or as a whole, with the read offset kept in the
 * reader. The base reader borrows its pipe, while the string reader builds, activates and destroys
 * a pipe of its own and aims the base at it.
 */
#include "wrap/pipe.h"

#include <new>

// ---- core_Pipe --------------------------------------------------------------------------

core_Pipe::core_Pipe(PipeObject_t* pipe) : pipe_(pipe) {}

core_Pipe::core_Pipe(const core_Pipe& source) {
    Copy(source);
}

core_Pipe& core_Pipe::operator=(const core_Pipe& source) {
    if (this != &source)
        Copy(source);
    return *this;
}

core_Pipe::~core_Pipe() {
    whole_.DestroyBuffer();
}

void core_Pipe::Copy(const core_Pipe& source) {
    offset_ = source.offset_;
    pipe_ = source.pipe_;
    length_ = source.length_;
}

void core_Pipe::SetPipe(PipeObject_t* pipe) {
    pipe_ = pipe;
    length_ = 0xFFFFFFFFu;
}

unsigned core_Pipe::Get(void* buffer, unsigned length, unsigned long offset) {
    // An explicit offset is stored even if the checks below then end the call without reading.
    if (offset != kUnset)
        offset_ = static_cast<unsigned>(offset);
    if (!pipe_ || !buffer || length == 0)
        return 0;
    // The core takes a signed position where -1 means "the current one";
    // our offset is always explicit, so it must stay below that range.
    if (offset_ > 0x7FFFFFFFu)
        return 0;
    u32 got = pipe_->Read(pipe_, static_cast<i32>(offset_), buffer, length);
    // Lets the next kUnset read go on from here: 200 bytes read at offset 512 leave the offset at
    // 712.
    offset_ += got;
    return got;
}

const prString& core_Pipe::GetAll(prString* out) {
    whole_.DestroyBuffer();
    offset_ = 0;
    char chunk[512];
    unsigned long total = 0;
    unsigned long offset = 0;
    for (;;) {
        // Get is virtual, so a subclass can aim the pipe before each piece. A text of 1100 bytes
        // arrives as 512, 512 and 76, and the next answer of 0 ends the loop.
        unsigned got = Get(chunk, sizeof chunk, offset);
        if (got == 0)
            break;
        if (!whole_.Append(chunk, static_cast<int>(got)))
            break;  // memory short
        total += got;
        offset = kUnset;
        if (total >= 0xFFFFFFFEul)
            break;
    }
    if (out) {
        *out = whole_;
        return *out;
    }
    return whole_;
}

// ---- core_StringPipe ------------------------------------------------------------------

core_StringPipe::core_StringPipe(const prString& text) : text_(text) {
    MakePipe();
}

core_StringPipe::core_StringPipe(const core_StringPipe& source)
    : core_Pipe(source), text_(source.text_) {
    MakePipe();
    SetOffset(0);
}

core_StringPipe& core_StringPipe::operator=(const core_StringPipe& source) {
    if (this == &source)
        return *this;
    // The base copy aims this reader at the source's pipe, so it must run first; Copy then re-aims
    // it at a new pipe of its own.
    core_Pipe::Copy(source);
    Copy(source);
    return *this;
}

core_StringPipe::~core_StringPipe() {
    DestroyPipe();
    text_.DestroyBuffer();
}

void core_StringPipe::Copy(const core_StringPipe& source) {
    DestroyPipe();
    text_ = source.text_;
    MakePipe();
    SetOffset(0);
}

void core_StringPipe::MakePipe() {
    own_pipe_ = static_cast<PipeObject_t*>(prAlloc(sizeof(PipeObject_t)));
    if (own_pipe_) {
        // The record is raw memory until these calls fill it, so Activate can be called through it
        // only afterwards.
        PipeEmptyPtrCreate(own_pipe_);
        PipeHandleStringReset(own_pipe_, text_.GetPtr());
        own_pipe_->Activate(own_pipe_);
    }
    SetPipe(own_pipe_);
}

void core_StringPipe::DestroyPipe() {
    if (!own_pipe_)
        return;
    // Both calls go through pointers held in the record, so its memory is freed last. Clearing the
    // reader's pipe then keeps Get from using the freed record.
    own_pipe_->DeActivate(own_pipe_);
    own_pipe_->Destroy(own_pipe_);
    prFree(own_pipe_);
    own_pipe_ = nullptr;
    SetPipe(nullptr);
}
