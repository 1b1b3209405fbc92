// Memory bank: shares buffer memory among requesters that all need buffers
// at the same time.
//
// The search engine makes one bank per evaluation of a search. Every search
// node first begs the buffer size it would like; at the first Receive the
// bank divides the memory free at that moment among all requests at once,
// reserves each share (so that caches give memory back before the buffers
// are taken, not in the middle of the search), and hands each requester its
// grant, freeing that requester's reservation so that it can allocate its
// buffer of that size at once. The largest request is served first (up to
// the file stream size), the others in proportion to their wishes, and what
// is left goes to the smallest unsatisfied requests. No grant is below 512
// bytes.
//
//     MemoryBankCreate -> Activate -> Beg (each node) -> Receive (each node)
//     -> DeActivate -> MemoryBankDestroy -> mmFree of the record's handle
//
// When the total wished for is above 128 KB and less than 128 KB of room can
// be had, Receive records error 7 and answers 0. Single-threaded.
#pragma once

#include "core/runtime/errcodes.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"

// Error recorded when too little memory is free for a large total.
//   ERR_SEARCH_MEMORY

// One request.
struct MemoryBankItem_t {
    u32 ticket;
    u32 wanted;            // bytes
    u32 granted;           // bytes; 0 until the grants are computed
    mmHandle reservation;  // the reserved share, until received
};

struct MemoryBank_t {
    u32 activations;
    mmHandle itemsHandle;     // single block of items; null before the first request
    MemoryBankItem_t* items;  // the items while the bank is active
    u32 itemCount;
    u32 ticketCounter;  // last ticket handed out (tickets are 1, 2, 3 ...)
};

// A new, zeroed bank record (a single block, category 4): its handle.
mmHandle MemoryBankCreate();

// Frees every remaining reservation and the items. The record's own handle
// is freed by its creator with mmFree.
void MemoryBankDestroy(MemoryBank_t* bank);

u32 MemoryBankActivate(MemoryBank_t* bank);
u32 MemoryBankDeActivate(MemoryBank_t* bank);

// Registers a request for `wanted` bytes; answers its ticket (0 when memory
// for the request list cannot be had).
u32 MemoryBankBeg(MemoryBank_t* bank, u32 wanted);

// The size granted to the ticket, computing (and reserving) all grants when
// the ticket has none yet; frees the ticket's reservation. 0 for a ticket
// this bank never handed out, and 0 with ERR_SEARCH_MEMORY recorded when
// room is short.
u32 MemoryBankReceive(MemoryBank_t* bank, u32 ticket);

// Tests: the stream size used in place of the file layer's (0: the file
// layer's own again).
void MemoryBankSetStreamSizeForTests(u32 size);
void MemoryBankResetForTests();
