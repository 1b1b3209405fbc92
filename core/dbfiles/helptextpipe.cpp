/*
 * Presents a text as a pipe and has it made only when someone reads it. An outer pipe forwards its
 * work to an inner one; a stale flag decides whether the owner's produce callback runs before a
 * Read or Map is passed on. Marking the text stale empties the inner pipe, and the next access
 * makes the text anew. HelpTextPipeOpen has to come first, as it sets up both pipes, and
 * HelpTextPipeClose undoes it.
 */
#include "core/dbfiles/helptextpipe.h"

#include <cstring>

#include "core/runtime/handle.h"

namespace {

HelpTextPipe_t* TextOf(PipeObject_t* pipe) {
    return static_cast<HelpTextPipe_t*>(pipe->stateHandle);
}

void ProduceIfStale(HelpTextPipe_t* text) {
    if (!text->stale)
        return;
    // Cleared before the call, so that a read from inside produce does not start it again and a
    // stale mark set meanwhile is kept.
    text->stale = 0;
    text->produce(text->owner);
}

int TextActivate(PipeObject_t* pipe) {
    // Only the step from 0 to 1 activates the inner pipe; further activations are just counted.
    if (pipe->activations++ == 0) {
        pipe->state = pipe->stateHandle;
        HelpTextPipe_t* text = TextOf(pipe);
        text->inner.Activate(&text->inner);
    }
    return static_cast<int>(pipe->activations);
}

int TextDeActivate(PipeObject_t* pipe) {
    // A surplus call must not take the unsigned count below 0.
    if (pipe->activations == 0)
        return 0;
    if (--pipe->activations == 0) {
        HelpTextPipe_t* text = TextOf(pipe);
        text->inner.DeActivate(&text->inner);
    }
    return static_cast<int>(pipe->activations);
}

void TextDestroy(PipeObject_t* pipe) {
    HelpTextPipe_t* text = TextOf(pipe);
    // After a close the inner pipe is all zeros, so its Destroy is null and skipped.
    if (text && text->inner.Destroy)
        text->inner.Destroy(&text->inner);
}

u32 TextRead(PipeObject_t* pipe, i32 position, void* buffer, u32 count) {
    // An inactive pipe gives no bytes and does not cause the text to be made.
    if (pipe->activations == 0)
        return 0;
    HelpTextPipe_t* text = TextOf(pipe);
    ProduceIfStale(text);
    return text->inner.Read(&text->inner, position, buffer, count);
}

const void* TextMap(PipeObject_t* pipe, i32 position, u32* length) {
    *length = 0;
    if (pipe->activations == 0)
        return nullptr;
    HelpTextPipe_t* text = TextOf(pipe);
    ProduceIfStale(text);
    return text->inner.Map(&text->inner, position, length);
}

// A pipe that lends the produced text and one that only copies it out.
constexpr PipeObject_t kLendingText = {
    TextActivate, TextDeActivate, TextDestroy, TextRead, TextMap, nullptr, nullptr, 0,
};
// Map is a zero operation here, so users of this pipe have to copy through Read.
constexpr PipeObject_t kCopyingText = {
    TextActivate, TextDeActivate, TextDestroy, TextRead, CoreZeroOp<decltype(PipeObject_t::Map)>(),
    nullptr,      nullptr,        0,
};

}  // namespace

void HelpTextPipeOpen(HelpTextPipe_t* text, void* owner, void (*produce)(void* owner), int lends) {
    PipeObject_t* pipe = &text->pipe;
    *pipe = lends ? kLendingText : kCopyingText;
    // Must be set before Activate below, because TextActivate finds the inner pipe through it.
    pipe->stateHandle = text;
    pipe->state = text;
    text->owner = owner;
    text->produce = produce;
    PipeHandlePtrCreate(&text->inner, nullptr, 0);
    // The open pipe holds one activation of its own, so balanced use by others never brings the
    // count to 0.
    pipe->Activate(pipe);
}

void HelpTextPipeClose(HelpTextPipe_t* text) {
    PipeObject_t* pipe = &text->pipe;
    // Drops activations others still hold as well, so the inner pipe is inactive before it is
    // destroyed.
    while (pipe->activations > 0)
        pipe->DeActivate(pipe);
    text->inner.Destroy(&text->inner);
    // The null function pointers mark the pipe as closed for TextDestroy and
    // HelpTextPipeMarkStale.
    std::memset(&text->inner, 0, sizeof text->inner);
    // The text went with the inner pipe: after the next open the first read
    // makes the current topic's text again.
    text->stale = 1;
}

// Recognises its own pipes by their Read function, which the lending and the copying kind share;
// others give null.
HelpTextPipe_t* HelpTextPipeOf(PipeObject_t* pipe) {
    if (!pipe || pipe->Read != TextRead)
        return nullptr;
    return TextOf(pipe);
}

// The mark is set even on a closed pipe, where the answer is 0; an open one is emptied at once and
// gives 1.
int HelpTextPipeMarkStale(HelpTextPipe_t* text) {
    text->stale = 1;
    if (!text->inner.Read)
        return 0;
    PipeHandleReset(&text->inner, nullptr, 0);
    return 1;
}
