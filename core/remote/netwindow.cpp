/*
 * Fetches a word window in two calls, between which the owner appends its arguments. The second
 * call blocks while OnWindow unpacks each record into a scroll item, text first and sort key
 * behind it, for the helper.
 */
#include "core/remote/netwindow.h"

#include <cstring>

#include "core/remote/keywords.h"

namespace {

i32 OnWindow(void* user, const PQRL_MSGHDR* header) {
    auto* w = static_cast<NetWordWindow*>(user);
    if (NetReplyStart(w->request, header))
        return 1;
    // The index lives in the window so that a reply continued in another message resumes at the
    // next record.
    const i32 done = ForEachRespRec(w->request, &w->index, [w] {
        char item[SCROLL_ITEM_SIZE] = {};
        char* key = item + SCROLL_TEXT_SIZE;
        RespRecDescriptor ds[] = {
            {item, RESP_CHARS + SCROLL_TEXT_SIZE}, {key, RESP_CHARS + SCROLL_TEXT_SIZE}, {}};
        UnpackRespRec(ds, nullptr);
        if (ds[1].status != RESP_STATUS_OK || w->textKeys || key[0] == '\0')
            std::memcpy(key, item, SCROLL_TEXT_SIZE);
        if (item[0] != '\0')
            ScrollHelperAddItem(&w->helper, item);
    });
    if (done)
        w->valid = 1;
    return done;
}

}  // namespace

void NetWordWindowBegin(NetWordWindow* window, NetRequest* request) {
    window->request = request;
    // Abandoned first, so no late reply can add words to the emptied window.
    NetRequestAbandon(request);
    ScrollHelperEmpty(&window->helper);
    window->index = 0;
    NetRequestBegin(request, KRS_MAPTERMS);
}

void NetWordWindowSend(NetWordWindow* window, ServerAccess_t* access, i32 session) {
    NetRequest* request = window->request;
    StartInfoList();
    AppendReqKeyword(KW_TERM);
    AppendReqKeyword(KW_COLLATE);
    NetRequestSend(request, access, session, SA_TRAFFIC_GETDATA, 0, window, OnWindow);
    // The helper may still hold words from a reply that broke off.
    if (NetRequestWait(request, access, session) != NET_REQ_DONE)
        window->valid = 0;
    request->state = NET_REQ_DONE;
}
