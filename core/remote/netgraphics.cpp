// The graphics of a database opened on a server: a graphic's reference is
// sent to the server (request 286), which names the file holding it and its
// type; the graphic's bytes are then read as a file of the database.
#include <cstring>
#include <new>

#include "core/dbfiles/graphics.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netfile.h"
#include "core/remote/netutil.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/handle.h"

namespace {

// Provides the graphics of a remote database through a GraphicsProviderObject_t. Open sends a
// graphic's reference and waits while OnGraphic stores the file tag and type in the shared
// NetGraphics state; it then wraps the tag in a file object, whose bytes are read later through
// the file operations. One request and one tag buffer serve all graphics of a provider, so each
// Open overwrites what the last one left. Whether graphics are delivered at all is settled once,
// when the provider is created.
constexpr u32 kCategory = 1;
constexpr u32 kTagSize = 128;
// Servers from this level on give the extended file type.
constexpr i32 kExtendedTypeLevel = 10;

struct NetGraphics {
    NetFileSource source;
    i32 level;
    NetRequest request;
    char tag[kTagSize];
    i32 textType;      // 1 for a type beginning "T"
    i32 extendedType;  // the server's extended type number
};

NetGraphics* S(GraphicsProviderObject_t* provider) {
    return static_cast<NetGraphics*>(mmLock(provider->stateHandle));
}

i32 OnGraphic(void* user, const PQRL_MSGHDR* header) {
    auto* g = static_cast<NetGraphics*>(user);
    if (NetReplyStart(&g->request, header))
        return 1;
    if (FindRespRec(0) != 0)
        return 1;
    char type[3] = "";
    // The order matches the keywords Open puts in its list: tag, type, extended type.
    RespRecDescriptor ds[] = {{g->tag, RESP_CHARS + sizeof g->tag},
                              {type, RESP_CHARS + sizeof type},
                              {&g->extendedType, RESP_INT},
                              {}};
    // Below level 10 Open does not ask for the extended type, so the list is ended after two
    // values and extendedType keeps the 0 set by Open.
    if (g->level < kExtendedTypeLevel)
        ds[2] = RespRecDescriptor{};
    UnpackRespRec(ds, nullptr);
    g->textType = type[0] == 'T' ? 1 : 0;
    // A reply without a tag names no file to read, so it counts as a failure and Open answers 0.
    g->request.state = g->tag[0] != '\0' ? NET_REQ_DONE : NET_REQ_FAILED;
    return 1;
}

int Open(GraphicsProviderObject_t* provider, const char*, const char* reference, u32,
         GraphicOpenResult_t* out) {
    if (reference == nullptr || out == nullptr)
        return 0;
    NetGraphics* g = S(provider);
    // Clears the previous graphic's values, so that one missing from this reply cannot be mistaken
    // for an answer.
    g->tag[0] = '\0';
    g->textType = g->extendedType = 0;
    NetRequestBegin(&g->request, KRS_OPENGRAPHIC);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(g->source.databaseNumber);
    AppendReqKeyword(KW_GRAPHICREF);
    AppendReqString(reference);
    StartInfoList();
    AppendReqKeyword(KW_GRAFTAG);
    AppendReqKeyword(KW_FILETYPE);
    if (g->level >= kExtendedTypeLevel)
        AppendReqKeyword(KW_FILEEXTTYPE);
    if (!NetRequestSend(&g->request, g->source.access, g->source.session, SA_TRAFFIC_GETDATA, 0, g,
                        OnGraphic) ||
        NetRequestWait(&g->request, g->source.access, g->source.session) != NET_REQ_DONE)
        return 0;
    // A positive extended type wins: 7 gives 7, whatever the letter. With 0, a type beginning "T"
    // gives 1 and others give 0.
    out->type = g->extendedType > 0 ? g->extendedType : g->textType;
    // The file object keeps its own copy of the tag, so a later Open may reuse the buffer. The
    // file is created but not yet opened.
    out->file = NetVXFileCreate(&g->source, g->tag);
    return 1;
}

// Takes the place of Open when graphics are switched off, so callers get the ordinary "no graphic"
// answer.
int OpenNothing(GraphicsProviderObject_t*, const char*, const char*, u32, GraphicOpenResult_t*) {
    return 0;
}

int Activate(GraphicsProviderObject_t* provider) {
    CoreFirstActivation(&provider->activations);
    return 1;
}

int DeActivate(GraphicsProviderObject_t* provider) {
    // Keeps a surplus call from lowering the count below 0.
    if (provider->activations > 0)
        CoreLastDeactivation(&provider->activations);
    return 1;
}

void Destroy(GraphicsProviderObject_t* provider) {
    if (provider->stateHandle == nullptr)
        return;
    NetGraphics* g = S(provider);
    // The request carries this state as its callback's user pointer, so it must be given up before
    // the memory is freed.
    NetRequestAbandon(&g->request);
    // The object was built by placement new, so its destructor is called by hand before mmFree.
    g->~NetGraphics();
    mmFree(provider->stateHandle);
    provider->stateHandle = nullptr;
    provider->state = nullptr;
}

}  // namespace

mmHandle NetGraphicsProviderCreate(NetDBPrivate* database) {
    // Only the value 1 switches graphics on; an absent setting counts as 0. A later change does
    // not reach a provider that already exists.
    const bool enabled = ConfigGetNumericValue(database->configLocked, CFG_BANG13_GRAPHICS, 0) == 1;
    GraphicsProviderObject_t t{Activate, DeActivate, Destroy, enabled ? Open : OpenNothing,
                               nullptr,  nullptr,    0};
    GraphicsProviderObject_t* provider = nullptr;
    mmHandle handle = CoreHandleCreate(&provider, t, kCategory);
    provider->stateHandle = mmAlloc(sizeof(NetGraphics), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* g = new (mmLock(provider->stateHandle)) NetGraphics();
    g->source = NetFileSource{database->access, database->session, database->databaseNumber,
                              database->fileOwner, database->fieldCache};
    g->level = database->level;
    // Destroy passes the request to NetRequestAbandon even if no graphic was ever opened, so it
    // starts out as finished.
    g->request.state = NET_REQ_DONE;
    provider->state = g;
    return handle;
}
