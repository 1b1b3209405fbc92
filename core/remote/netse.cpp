// The remote search engine: one statement, run by the server (request 272)
// which keeps the result; the client keeps the statement, its counts and
// whether it has been counted, and aims the record extractor at its hits.
//
// A statement longer than one request goes in chunks (MORE=1 on all but the
// last, which alone waits for the reply). Chunks are sized from the room a
// request leaves after its other items and the quoting of the text, so that
// no request passes its 1024 bytes. The server's progress notes reach the
// progress callback; they never move the reply's deadline: a search not
// answered within 120 seconds is asked about like any other request
// (ConnectionDied). Counts that cannot be right are refused (0xFB0E), so
// that no server's number passes for the engine's "not counted" mark, and
// no search finds more records than the database holds (its NRECS): the
// records past the true count would be read as records that do not exist.
// A database served while it grows may hold more than when it was opened:
// a search past the count read then has the count read again, once, and
// only a count that still does not hold it refuses the answer.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/remote/netdbblock.h"
#include "core/remote/netre.h"
#include "core/remote/netutil.h"
#include "core/remote/oldsearch.h"
#include "core/runtime/callback.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/search/seobject.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kChunk = 896;
constexpr u16 kTimeoutSeconds = 120;

struct NetSE {
    RecordExtractorObject_t* extractor;
    ServerAccess_t* access;
    i32 session;
    i32 databaseNumber;
    ConfigObject_t* config;
    mmHandle callback;
    u32 checkIn;  // identifier + 1; 0 not checked in
    mmHandle search;
    i32 phraseLimit;
    HitCount_t counts;
    HitCount_t answered;  // the last reply's, until taken
    NetRequest request;
};

NetSE* S(SearchEngineObject_t* se) {
    return static_cast<NetSE*>(mmLock(se->privateHandle));
}

const char* Statement(const NetSE* s) {
    return s->search != nullptr ? static_cast<const char*>(s->search) : "";
}

i32& Counted(NetSE* s) {
    return *NetRESearchCounted(s->extractor);
}

void Report(NetSE* s, u32 percent, u32 records) {
    if (s->checkIn == 0 || s->callback == nullptr)
        return;
    auto* cb = static_cast<CallBackObject_t*>(s->callback);
    cb->Activate(cb);
    CallBackReport_t report{percent, records};
    cb->Report(cb, s->checkIn - 1, &report);
    cb->DeActivate(cb);
}

u32 NumberOf(KRSKeyword keyword) {
    const char* end = nullptr;
    const char* v = FindReqKeyword(keyword, &end);
    char text[16];
    return static_cast<u32>(std::strtoul(StripDupQuotes(v, end, text, sizeof text), nullptr, 10));
}

// The most records a search of the database can find: its record count as
// the server gave it when the database was opened (NRECS), else any count.
// A count of 0 says nothing: a server that does not count a database's
// records (a group's, spread over its members) answers 0.
u32 RecordsHeld(NetSE* s) {
    const i32 held =
        s->config != nullptr ? ConfigGetNumericValue(s->config, CFG_D01_RECORD_COUNT, 0) : 0;
    return held > 0 ? static_cast<u32>(held) : 0x7FFFFFFFu;
}

i32 OnSearch(void* user, const PQRL_MSGHDR* header) {
    auto* s = static_cast<NetSE*>(user);
    if (NetReplyStart(&s->request, header))
        return 1;
    if (!(header->type & KRS_REPLY_BIT)) {
        // A progress note is only shown: one with a count past its limits
        // is left out.
        const u32 percent = NumberOf(KW_PERCENT), records = NumberOf(KW_NRECS);
        if (header->type == KRS_PROGRESS && percent <= 100 && records <= RecordsHeld(s))
            Report(s, percent, records);
        s->request.state = NET_REQ_WAITING;
        return 0;
    }
    if (FindRespRec(0) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    i32 hits = 0, records = 0, broadened = 0;
    RespRecDescriptor ds[] = {{&hits, RESP_INT}, {&records, RESP_INT}, {&broadened, RESP_BOOL}, {}};
    UnpackRespRec(ds, nullptr);
    // A search may find more records than hits: a stop word stands for
    // records without an occurrence the engine counts, and so does a word
    // kept as a record bitmap (NOT("THE","HEART") finds records, no hits).
    NetRequireCount(hits);
    NetRequireCount(records);
    s->answered = HitCount_t{static_cast<u32>(records), static_cast<u32>(hits),
                             static_cast<u32>(broadened), 0, 0};
    s->request.state = NET_REQ_DONE;
    return 1;
}

// ---- the database's count read again ------------------------------------------------------

struct RecountRequest : NetRequest {
    NetSE* engine;
};

// The database's information answers its record count (NRECS): it becomes
// the database's count, and an answer that still finds more records than
// it is refused as one that cannot be right (0xFB0E).
i32 OnRecount(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<RecountRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    if (FindRespRec(0) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
    i32 held = 0;
    RespRecDescriptor ds[] = {{&held, RESP_INT}, {}};
    UnpackRespRec(ds, nullptr);
    NetRequireCount(held);
    NetSE* s = r->engine;
    if (s->config != nullptr) {
        ConfigStoreNumericValue(s->config, CFG_D01_RECORD_COUNT, static_cast<u32>(held));
        ConfigStoreNumericValue(s->config, CFG_D53_LAST_RECORD, static_cast<u32>(held));
    }
    if (s->answered.records > RecordsHeld(s))
        FollowErrorTrap(KRS_ERR_COUNT);
    r->state = NET_REQ_DONE;
    return 1;
}

// True when the last reply's record count is one the database can hold,
// its count read again from the server when the answer passes it.
bool AnswerHeld(NetSE* s) {
    if (s->answered.records <= RecordsHeld(s))
        return true;
    RecountRequest r;
    r.engine = s;
    NetRequestBegin(&r, KRS_DBINFO);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    StartInfoList();
    AppendReqKeyword(KW_NRECS);
    NetRequestSend(&r, s->access, s->session, SA_TRAFFIC_SEARCH, 0, &r, OnRecount);
    return NetRequestWait(&r, s->access, s->session) == NET_REQ_DONE;
}

// Writes one chunk's request: the statement's part, the phrase limit, MORE
// on all but the last, the counts asked for.
void WriteChunk(NetSE* s, const char* chunk, bool last) {
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->databaseNumber);
    AppendReqKeyword(KW_SEARCHREQ);
    AppendReqString(chunk);
    AppendReqKeyword(KW_PHRASELIMIT);
    AppendReqNumber(s->phraseLimit);
    if (!last) {
        AppendReqKeyword(KW_MORE);
        AppendReqNumber(1);
    }
    StartInfoList();
    AppendReqKeyword(KW_NHITS);
    AppendReqKeyword(KW_NRECS);
    AppendReqKeyword(KW_BROADENED);
}

// The room a chunk's text has: a request written around an empty text,
// measured (MORE counted: the last chunk has room to spare).
u32 ChunkRoom(NetSE* s) {
    u8 probe[KRS_MSG_MAX];
    InitRequest(probe, KRS_PROTOCOL, KRS_DOSEARCH, 0, 0);
    WriteChunk(s, "", false);
    const u32 room = RequestRoom();
    EndRequest();
    return room;
}

// The statement in chunks of at most 896 bytes, each cut where its quoted
// form still fits the request (a doubled quote stays whole: the text is cut
// between its own characters). A statement of which not one character fits
// is refused (0xFB1A).
bool SendStatement(NetSE* s) {
    const char* text = Statement(s);
    const u32 total = static_cast<u32>(std::strlen(text));
    const u32 room = ChunkRoom(s);
    u32 at = 0;
    do {
        u32 n = total - at < kChunk ? total - at : kChunk;
        while (n > 0 && ReqStringLength(text + at, n) > room)
            --n;
        if (n == 0 && total > 0) {
            SetError(KRS_ERR_TOO_LONG);
            return false;
        }
        const bool last = at + n >= total;
        NetRequest chunkRequest;
        NetRequest* r = last ? &s->request : &chunkRequest;
        NetRequestBegin(r, KRS_DOSEARCH);
        WriteChunk(s, std::string(text + at, n).c_str(), last);
        constexpr u16 kFlags = SA_FLAG_TIMEOUT | SA_FLAG_OTHER_TYPES | kTimeoutSeconds;
        const i32 sent =
            last ? NetRequestSend(r, s->access, s->session, SA_TRAFFIC_SEARCH, kFlags, s, OnSearch)
                 : NetRequestSend(r, s->access, s->session, SA_TRAFFIC_SEARCH, 0, nullptr, nullptr);
        if (!sent)
            return false;
        at += n;
    } while (at < total);
    return true;
}

// ---- operations -----------------------------------------------------------------------------

int OpActivate(SearchEngineObject_t* se) {
    if (CoreFirstActivation(&se->activations)) {
        NetSE* s = S(se);
        se->privateData = s;
        s->extractor->Activate(s->extractor);
    }
    return 1;
}

int OpDeActivate(SearchEngineObject_t* se) {
    if (se->activations == 0 || !CoreLastDeactivation(&se->activations))
        return 1;
    NetSE* s = S(se);
    s->extractor->DeActivate(s->extractor);
    se->privateData = nullptr;
    return 1;
}

void OpDestroy(SearchEngineObject_t* se) {
    if (se->privateHandle == nullptr)
        return;
    NetSE* s = S(se);
    NetRequestAbandon(&s->request);
    if (s->search != nullptr)
        mmFree(s->search);
    mmFree(se->privateHandle);
    se->privateHandle = nullptr;
    se->privateData = nullptr;
}

void OpSetPhraseLimit(SearchEngineObject_t* se, i32 limit) {
    NetSE* s = S(se);
    if (limit == s->phraseLimit)
        return;
    s->phraseLimit = limit;
    Counted(s) = 0;
}

i32 OpGetPhraseLimit(SearchEngineObject_t* se) {
    return S(se)->phraseLimit;
}

void OpSetCallback(SearchEngineObject_t* se, mmHandle callback) {
    S(se)->callback = callback;
}

mmHandle OpGetCallback(SearchEngineObject_t* se) {
    return S(se)->callback;
}

// The form an older server takes: its own notation, and the list of an IN
// field limit in the one spelling it knows.
std::string ForOlderServer(const std::string& text) {
    mmHandle rewritten = KRTNormalizeSearch(text.c_str(), static_cast<u32>(text.size()), nullptr);
    if (rewritten == nullptr)
        return text;  // the server refuses what it cannot read
    std::string out = static_cast<const char*>(rewritten);
    mmFree(rewritten);
    if (out.rfind("IN", 0) == 0 && out.find("\",\"@@") != std::string::npos)
        out = "IN(\"@@\",\"@@\")";
    return out;
}

void OpSetSearch(SearchEngineObject_t* se, const char* statement) {
    NetSE* s = S(se);
    std::string text = statement != nullptr ? statement : "";
    mmHandle t = s->config != nullptr ? ClientTransformString(s->config, text.c_str()) : nullptr;
    if (t != nullptr) {
        text = static_cast<const char*>(t);
        mmFree(t);
    }
    if (NetRELevel(s->extractor) <= 8)
        text = ForOlderServer(text);
    if (s->search != nullptr && HandleTextCompare(text.c_str(), 0, s->search, 0) == 0)
        return;
    if (s->search != nullptr)
        mmFree(s->search);
    s->search = HandleStrDup(text.c_str(), nullptr);
    Counted(s) = 0;
}

void OpGetSearch(SearchEngineObject_t* se, char* buffer, u32 size) {
    if (buffer == nullptr || size == 0)
        return;
    std::memset(buffer, 0, size);
    NetSE* s = S(se);
    if (s->search != nullptr)
        HandleTextCopy(buffer, s->search, 0, size);
}

int OpCountHits(SearchEngineObject_t* se, HitCount_t* out, int flag, int) {
    if (flag == 0)
        return 0;
    NetSE* s = S(se);
    if (s->request.state != NET_REQ_WAITING) {
        Report(s, 0, 0);
        if (LastErrorCode() > ERR_WARNING)
            return 0;
    }
    if (!Counted(s)) {
        if (s->request.state != NET_REQ_WAITING && !SendStatement(s)) {
            s->request.state = NET_REQ_DONE;
            return 0;
        }
        if (NetRequestWait(&s->request, s->access, s->session) != NET_REQ_DONE || !AnswerHeld(s)) {
            s->request.state = NET_REQ_DONE;
            return 0;
        }
        s->counts = s->answered;
        Counted(s) = 1;
    }
    Report(s, 100, s->counts.records);
    if (out != nullptr)
        *out = s->counts;
    return 1;
}

// A search that cannot be counted has no hits to stand on: the extractor
// is left positioned nowhere (its reads ask the server nothing more) and
// the answer is 0.
int OpPositionRE(SearchEngineObject_t* se, const char* code, u32 n) {
    NetSE* s = S(se);
    NetRESetSource(s->extractor, Statement(s), s->phraseLimit);
    if (!Counted(s) && !OpCountHits(se, nullptr, 1, 0)) {
        NetRENowhere(s->extractor);
        return 0;
    }
    NetRESetPosition(s->extractor, static_cast<i32>(n), code != nullptr ? 0 : 1);
    return 1;
}

i32 OpGetRelative(SearchEngineObject_t* se, const char*, u32 record, int* exact) {
    NetSE* s = S(se);
    i32 relative = 0, hasHits = 0;
    if (!NetRERelativeOf(s->extractor, static_cast<i32>(record), &relative, &hasHits))
        return 0;
    if (exact != nullptr)
        *exact = hasHits;
    return relative;
}

void OpSetCacheAhead(SearchEngineObject_t* se, u32 records) {
    NetRESetReadAhead(S(se)->extractor, records);
}

void OpCheckIn(SearchEngineObject_t* se) {
    NetSE* s = S(se);
    if (s->checkIn != 0 || s->callback == nullptr)
        return;
    auto* cb = static_cast<CallBackObject_t*>(s->callback);
    cb->Activate(cb);
    s->checkIn = cb->CheckIn(cb, nullptr) + 1;
    cb->DeActivate(cb);
}

void OpCheckOut(SearchEngineObject_t* se) {
    NetSE* s = S(se);
    if (s->checkIn == 0)
        return;
    auto* cb = static_cast<CallBackObject_t*>(s->callback);
    cb->Activate(cb);
    cb->CheckOut(cb, s->checkIn - 1);
    cb->DeActivate(cb);
    s->checkIn = 0;
}

constexpr SearchEngineObject_t kTemplate = {
    OpActivate,      OpDeActivate, OpDestroy,   OpSetPhraseLimit, OpGetPhraseLimit, OpSetCallback,
    OpGetCallback,   OpSetSearch,  OpGetSearch, OpCountHits,      OpPositionRE,     OpGetRelative,
    OpSetCacheAhead, OpCheckIn,    OpCheckOut,  nullptr,          nullptr,          0,
};

}  // namespace

mmHandle NetSECreate(NetDBPrivate* database) {
    auto* extractor = static_cast<RecordExtractorObject_t*>(database->components[NDB_EXTRACTOR]);
    if (extractor == nullptr)
        return nullptr;
    SearchEngineObject_t* se = nullptr;
    mmHandle handle = CoreHandleCreate(&se, kTemplate, kCategory);
    se->privateHandle = mmAlloc(sizeof(NetSE), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetSE* s = new (S(se)) NetSE();
    s->extractor = extractor;
    s->access = database->access;
    s->session = database->session;
    s->databaseNumber = database->databaseNumber;
    s->config = database->configLocked;
    s->phraseLimit = -1;
    s->counts = HitCount_t{};
    s->request.state = NET_REQ_DONE;
    return handle;
}
