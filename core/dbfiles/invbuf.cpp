// Inverted-list buffers over postings in memory, and redirectors.
#include "core/dbfiles/invbuf.h"

#include <cstring>

#include "core/runtime/handle.h"

namespace {

// Serves postings that already lie in memory with a decoder's operations, and wraps a decoder
// record in a reader that counts activations. The buffer has no cursor of its own: BufferNext,
// BufferSkipTo and the inline InvertStep move the same chunk.next, so they can be mixed. The
// redirector moves a private copy of the record and then copies the position out to its own
// fields, where callers read it. Once a buffer's record is INVERT_END, later moves leave it there.
constexpr u32 kCategory = 4;

// The postings are handed out through the record's chunk (postings, next,
// count), so that InvertStep takes them inline like a decoder's.
struct BufferState {
    mmHandle postings;
};

BufferState* BufferOf(InvertObject_t* list) {
    return static_cast<BufferState*>(list->privateData);
}

// The four values together make INVERT_END_KEY, so an ended list sorts behind its postings in a
// merge by key.
void BufferEnd(InvertObject_t* list) {
    list->record = INVERT_END;
    list->field = 0xFFFF;
    list->sub = 0xFF;
    list->word = 0xFF;
}

void BufferNext(InvertObject_t* list) {
    InvertChunk_t& c = list->chunk;
    if (list->record == INVERT_END) {
        return;
    }
    if (c.next >= c.count) {
        BufferEnd(list);
        return;
    }
    InvertSetPosting(list, c.postings[c.next++]);
}

void BufferSkipTo(InvertObject_t* list, u32 record, u32 field) {
    if (list->record == INVERT_END) {
        return;
    }
    // A new list has record 0 but stands on no posting; without this step a skip to record 0,
    // field 0 would stop there.
    if (list->chunk.next == 0) {
        BufferNext(list);
    }
    // The postings lie in the chunk whole: none at or after the record is
    // the end.
    if (list->record < record && !InvertSkipInChunk(list, record)) {
        BufferEnd(list);
        return;
    }
    // The field counts only inside the wanted record. With postings (5,1), (5,3), (9,1) a skip to
    // record 5, field 2 stops on (5,3), and field 4 runs on to (9,1).
    while (list->record == record && list->field < field) {
        BufferNext(list);
    }
}

void BufferDestroy(InvertObject_t* list) {
    BufferState* s = BufferOf(list);
    if (s) {
        mmFree(s->postings);
    }
    mmFree(list->privateHandle);
    list->privateHandle = nullptr;
    list->privateData = nullptr;
    // The chunk pointed into the postings just freed; emptied, it makes a late step end the list
    // instead of reading them.
    list->chunk = {};
}

// ---- the redirector ------------------------------------------------------------

InvertObject_t* CopyOf(InvbufRedirector_t* reader) {
    // Locked from the handle rather than taken from copy, so moves work between activations too.
    return static_cast<InvertObject_t*>(mmLock(reader->copyHandle));
}

void TakePosition(InvbufRedirector_t* reader) {
    const InvertObject_t* list = CopyOf(reader);
    reader->record = list->record;
    reader->field = list->field;
    reader->sub = list->sub;
    reader->word = list->word;
}

void RedirectorActivate(InvbufRedirector_t* reader) {
    if (CoreFirstActivation(&reader->activations)) {
        reader->copy = static_cast<InvertObject_t*>(mmLock(reader->copyHandle));
        TakePosition(reader);
    }
}

void RedirectorDeActivate(InvbufRedirector_t* reader) {
    if (reader->activations > 0 && CoreLastDeactivation(&reader->activations)) {
        reader->copy = nullptr;
    }
}

void RedirectorDestroy(InvbufRedirector_t* reader) {
    if (!reader->copyHandle) {
        return;
    }
    InvertObject_t* list = static_cast<InvertObject_t*>(mmLock(reader->copyHandle));
    if (list->Destroy) {
        list->Destroy(list);
    }
    mmFree(reader->copyHandle);
    reader->copyHandle = nullptr;
    reader->copy = nullptr;
}

void RedirectorNext(InvbufRedirector_t* reader) {
    if (!reader->copyHandle) {
        return;
    }
    InvertObject_t* list = CopyOf(reader);
    InvertStep(list);
    TakePosition(reader);
}

void RedirectorSkipTo(InvbufRedirector_t* reader, u32 record, u32 field) {
    if (!reader->copyHandle) {
        return;
    }
    InvertObject_t* list = CopyOf(reader);
    list->SkipTo(list, record, field);
    TakePosition(reader);
}

// A buffered list is walked, never read in blocks: Read stays null.
constexpr InvertObject_t kBufferList = {
    BufferDestroy, BufferNext, nullptr, BufferSkipTo, 0, 0, 0, 0, 0, nullptr, nullptr, {},
};

constexpr InvbufRedirector_t kRedirector = {
    RedirectorActivate,
    RedirectorDeActivate,
    RedirectorDestroy,
    RedirectorNext,
    RedirectorSkipTo,
    0,
    0,
    0,
    0,
    nullptr,
    nullptr,
    0,
};

}  // namespace

void InvbufHandlePtrCreate(InvertObject_t* list, mmHandle postings, u32 count, u16 callerValue,
                           mmHandle /*spillFile*/) {
    *list = kBufferList;
    list->callerValue = callerValue;
    list->privateHandle = mmAlloc(sizeof(BufferState), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    BufferState* s = static_cast<BufferState*>(mmLock(list->privateHandle));
    list->privateData = s;
    s->postings = postings;
    if (postings) {
        // The count is cut to what the handle holds: 24 bytes are 3 postings, so a count of 5
        // becomes 3.
        const u32 held = mmGetSize(postings) / sizeof(InvertPosting_t);
        list->chunk.postings = static_cast<const InvertPosting_t*>(mmLock(postings));
        list->chunk.count = count < held ? count : held;
    }
}

void InvbufRedirectorPtrCreate(InvbufRedirector_t* reader, const InvertObject_t* list) {
    *reader = kRedirector;
    reader->copyHandle = mmAlloc(sizeof(InvertObject_t), MM_SINGLE, kCategory, 0);
    // A byte copy: both records now name the same private handle, so destroying the source record
    // as well would free it twice.
    mmPut(list, reader->copyHandle, 0, sizeof(InvertObject_t));
}
