// The text pipe of a help object: what the object hands out as its pipe
// reads (and maps) an inner memory pipe over the current topic's text,
// which the owner makes anew on the first read after the text went stale.
//
// Life: HelpTextPipeOpen at the help object's first activation (the outer
// pipe is then active once) -> HelpTextPipeMarkStale when the topic or the
// source changes -> reads produce the text once -> HelpTextPipeClose at
// the last deactivation. The owner decides whether the inner pipe owns the
// text it is given (PipeHandleResetGift) or only reads it.
#pragma once

#include "core/runtime/pipe.h"

struct HelpTextPipe_t {
    PipeObject_t pipe;   // handed out as the help object's pipe
    PipeObject_t inner;  // over the produced text
    u32 stale;           // the next read produces the text first
    void* owner;         // the help object's state, given to produce
    // Re-points the inner pipe at the current text (PipeHandleReset...).
    void (*produce)(void* owner);
};

// Fills the outer pipe's operations (with Map only when lends is non-zero),
// makes the inner pipe without text and activates the outer pipe once.
void HelpTextPipeOpen(HelpTextPipe_t* text, void* owner, void (*produce)(void* owner), int lends);

// Deactivates the outer pipe as often as it was activated and destroys the
// inner pipe (and, when it owned it, its text); the text is stale, so a read
// after the next open makes the current topic's text again.
void HelpTextPipeClose(HelpTextPipe_t* text);

// The help text pipe an outer pipe belongs to; null for another pipe.
HelpTextPipe_t* HelpTextPipeOf(PipeObject_t* pipe);

// The next read produces the text again; the inner pipe lets go of the old
// text now (freeing it when it owned it). 1 when there was an inner pipe.
int HelpTextPipeMarkStale(HelpTextPipe_t* text);
