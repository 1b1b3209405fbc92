// Readers of the core's text pipes.
//
// All text the object layer hands out (field text, help topics, titles,
// messages, terms) is read through core_Pipe: a reader over a core pipe
// object (PipeObject_t) that keeps its own read offset, so several readers
// may share one pipe. Subclasses aim the reader at the right pipe before
// each read (overriding Get) or own a pipe of their own (core_StringPipe).
#pragma once

#include "core/runtime/pipe.h"
#include "prim/pralloc.h"
#include "prim/prstring.h"

class core_Pipe {
  public:
    PR_ALLOCATED

    static constexpr unsigned long kUnset = 0xFFFFFFFFul;

    // Over the pipe object (not owned; null: nothing to read).
    explicit core_Pipe(PipeObject_t* pipe = nullptr);
    // The pipe object, offset and length; not the collected text.
    core_Pipe(const core_Pipe& source);
    core_Pipe& operator=(const core_Pipe& source);
    virtual ~core_Pipe();

    // Reads up to length bytes from the offset (kUnset: where the last read
    // ended) into the buffer; answers the bytes read, 0 at the end.
    virtual unsigned Get(void* buffer, unsigned length, unsigned long offset = kUnset);

    // The whole text from offset 0, read in 512-byte pieces through Get;
    // given to out when one is passed (sharing the text) and answered.
    const prString& GetAll(prString* out = nullptr);

    // Aims the reader at another pipe object; the length becomes unset, the
    // offset stays.
    void SetPipe(PipeObject_t* pipe);
    PipeObject_t* GetCoreObject() const { return pipe_; }
    void SetOffset(unsigned long offset) { offset_ = static_cast<unsigned>(offset); }
    unsigned long GetOffset() const { return offset_; }
    void SetLength(unsigned long length) { length_ = static_cast<unsigned>(length); }
    unsigned long GetLength() const { return length_; }

  protected:
    void Copy(const core_Pipe& source);

  private:
    unsigned offset_ = 0;
    PipeObject_t* pipe_ = nullptr;
    prString whole_;
    unsigned length_ = 0xFFFFFFFFu;
};

// A reader over a string of its own: the pipe object is made here and
// reads a core copy of the text.
class core_StringPipe : public core_Pipe {
  public:
    explicit core_StringPipe(const prString& text);
    // Shares the text; reads independently of the source.
    core_StringPipe(const core_StringPipe& source);
    core_StringPipe& operator=(const core_StringPipe& source);
    ~core_StringPipe() override;

    const prString& GetText() const { return text_; }

  private:
    // Makes and activates the pipe object over the text and aims the reader
    // at it. Should the allocator refuse the record, nothing is read.
    void MakePipe();
    void DestroyPipe();
    void Copy(const core_StringPipe& source);

    prString text_;
    PipeObject_t* own_pipe_ = nullptr;
};
