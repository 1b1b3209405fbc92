// What the remote components of a database share besides the term-list
// cache (termcache.h): the steps by which each asks the server for
// something, a growable buffer, a pipe over a chunk reader, and the field
// list text that requests send.
//
// A request, in the components' common steps:
//   NetRequest r;
//   NetRequestBegin(&r, KRS_READFILE);        // id drawn, request started
//   AppendReqKeyword(...); ...; StartInfoList(); AppendReqKeyword(...);
//   NetRequestSend(&r, access, session, SA_TRAFFIC_GETDATA, flags, user, cb);
//   NetRequestWait(&r, access, session);      // blocking components
// The reply callback calls NetReplyStart first: it marks the request failed,
// and answers true when there is no reply (the callback then returns 1). It
// sets the state to NET_REQ_DONE once it has taken the reply; a reply that
// continues in a further message leaves it at NET_REQ_WAITING.
#pragma once

#include "core/remote/message.h"
#include "core/remote/srvaccess.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/kvtypes.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"

struct FieldTableObject_t;

// ---- the request sequence ---------------------------------------------------------

constexpr i32 NET_REQ_WAITING = 0;
constexpr i32 NET_REQ_DONE = 1;
constexpr i32 NET_REQ_FAILED = 2;

struct NetRequest {
    u8 buffer[KRS_MSG_MAX];
    u32 id = 0;  // the pending id
    volatile i32 state = NET_REQ_DONE;
};

// Draws a new request id (request and transaction counters) and starts the
// request in r's buffer (protocol 3).
void NetRequestBegin(NetRequest* r, u16 code);

// Ends the request, tells the traffic display (stage), sets the state to
// waiting and sends it. Answers 1 when sent; 0 when the request could not be
// built (too long: 0xFB1A set) or sent (the callback has then been called
// with null); the state is then NET_REQ_FAILED. The buffer is cleared.
i32 NetRequestSend(NetRequest* r, ServerAccess_t* access, i32 session, i32 stage, u16 flags,
                   void* user, SAReplyCallback callback);

// Waits for the reply while the state is waiting, then tells the traffic
// display the exchange is over. A request still pending when the wait ends
// (a notice ended it) is failed, so that no callback reaches a gone frame.
// Answers the state (NET_REQ_DONE, or NET_REQ_FAILED with the error set).
i32 NetRequestWait(NetRequest* r, ServerAccess_t* access, i32 session);

// The component moves elsewhere while its reply is pending: the state
// becomes done and the request is cancelled at the server.
void NetRequestAbandon(NetRequest* r);

// For reply callbacks: marks the request failed; true when header is null
// (no reply: the callback returns 1 at once).
bool NetReplyStart(NetRequest* r, const PQRL_MSGHDR* header);

// For reply callbacks: a count as a server sends it must be a number of 0
// to 2^31 - 1 (never the engine's "not counted" mark 0xFFFFFFFF). Anything
// else cannot be right: raises 0xFB0E, refusing the reply as unreadable.
void NetRequireCount(i32 count);
// The same for an index word's occurrences and the records holding them,
// with no more records than occurrences when the server counts them (every
// record holding the word holds one).
void NetRequireCounts(i32 hits, i32 records);

// For reply callbacks over replies that may span messages: reads the records
// of the current message from record *next on, calling take() for each and
// advancing *next. A message that ends mid-reply leaves the state waiting and
// answers 0 (the callback returns it); the reply's end sets the state done and
// answers 1. A record that passes its message's end raises 0xFB19.
template <typename Take>
i32 ForEachRespRec(NetRequest* r, u32* next, Take take) {
    for (;;) {
        const int found = FindRespRec(*next);
        if (found == 1)
            break;
        if (found == 2) {
            r->state = NET_REQ_WAITING;
            return 0;
        }
        if (found == 3)
            FollowErrorTrap(KRS_ERR_EARLIER);
        take();
        ++*next;
    }
    r->state = NET_REQ_DONE;
    return 1;
}

// ---- growable buffer ---------------------------------------------------------------

// A memory handle whose first four bytes hold the used length and whose data
// follows; the caller keeps *data pointing at the data.
// step > 0: a new length of 0 allocates step + 4 zeroed bytes; a new length
// in the same step-sized band as the old only records the length; else the
// handle is resized to new length + step + 4. step 0 ends the buffer: a used
// length of 0 frees the handle (answer null, *data null); otherwise the data
// moves over the length word and the handle is cut to the used length. The
// answer is the handle to use from now on.
mmHandle NetBufferGrow(mmHandle handle, u8** data, u32 length, u32 step);

// ---- reader pipe -------------------------------------------------------------------

// A chunk reader: delivers up to `wanted` bytes at the reader state's
// position into buffer and advances it; answers the bytes delivered.
struct NetReaderState;
using NetChunkReader = u32 (*)(NetReaderState* state, void* buffer, u32 wanted, u32 flags);

struct NetReaderState {
    NetChunkReader reader;
    i32 position;
    void* user;
};

// Fills the pipe in place: Activate, DeActivate and Destroy do nothing, Read
// is NetReaderPipeRead, Map lends nothing; the pipe's state is the reader
// state, which remembers the chunk reader.
void NetReaderPipeInit(PipeObject_t* pipe, NetReaderState* state, NetChunkReader reader);

// An offset other than -1 becomes the reader state's position; the chunk
// reader is called until length bytes are delivered or a call delivers fewer
// than it was asked for. Answers the bytes delivered.
u32 NetReaderPipeRead(PipeObject_t* pipe, i32 offset, void* buffer, u32 length);

// ---- configuration -------------------------------------------------------------------

// A new configuration object (ConfigCreate; the caller destroys and frees
// it) holding a copy of every live item of the given one, in its order, with
// its tag mode. Items held in the handle registry are not copied: they name
// the original owner's memory.
mmHandle NetConfigCopy(ConfigObject_t* config);

// ---- field lists --------------------------------------------------------------------

// The field list requests send (keywords FA, IX) for a field pattern: "*F"
// (any case) stays "*F" (count 1); otherwise the table's fields matching the
// pattern, joined by commas in the table's order, each as its name, "*H"
// for a hit field (kind 2), or "#n" / "#n:#m" for a numbered range (flag
// 0x200) unless that range is 256 to 0x7FFF; no match gives the pattern
// itself (count 0). A new handle (the caller frees it); *count the matches.
mmHandle NetFieldListText(FieldTableObject_t* table, const char* pattern, u32* count);
