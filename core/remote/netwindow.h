// The scroller window of a remote word list (the dictionary, the permuted
// index): the words around the current one, asked of the server in one
// KRS_MAPTERMS request and kept, with their sort keys, in the owner's
// scroll helper.
//
//   NetWordWindowBegin(&w, &s->request);    // old request dropped, window emptied
//   AppendReqKeyword(...); ...               // the owner's arguments
//   NetWordWindowSend(&w, access, session);  // term and sort key asked, reply read
#pragma once

#include "core/dbfiles/scroller.h"
#include "core/remote/netutil.h"

struct NetWordWindow {
    ScrollHelper_t helper;
    NetRequest* request;  // the owner's, while a window is asked for
    u32 index;            // the reply's records taken so far
    i32 valid;            // the helper holds the window of the current settings
    i32 textKeys;         // the words sort by their own text, whatever key the server sends
};

// Drops the owner's request in flight, empties the window and begins the
// request.
void NetWordWindowBegin(NetWordWindow* window, NetRequest* request);

// Asks for each word's term and sort key, sends the request and waits. A
// word without a usable key (none sent, an empty one, or textKeys) sorts by
// its text. The window is valid when the whole reply arrived.
void NetWordWindowSend(NetWordWindow* window, ServerAccess_t* access, i32 session);
