// The subheading table of a database opened on a server: read whole while
// the database opens (request 284 twice: the subheadings of the first
// qualifier level, then those of the second), kept sorted by abbreviation,
// and walked by kind; a pipe reads the current subheading's description
// file from the server.
#include <cstring>
#include <new>
#include <vector>

#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netfile.h"
#include "core/remote/netutil.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/util.h"

namespace {

// Builds a subheading object whose function pointers work on one table in memory, so lookups and
// walks send no requests once it is created. NetSubheadingCreate fills the table through Load,
// whose replies pass through OnSubheadings, TakeEntry and Insert. Lookup and LookupNormalized
// choose a position, Next moves on from it, and all three hand it to Deliver, the one place that
// changes the current entry. The description pipe reads for that same entry, so a lookup or a step
// also changes what the pipe yields. With the configuration item off, the object gets stubs and no
// private state.
constexpr u32 kCategory = 1;
constexpr i32 kAllRecords = 32767;
constexpr u32 kTagSize = 128;

// Walks: every entry, the first level's, the second level's, one entry.
enum Mode : u32 { kAll, kFirstLevel, kSecondLevel, kOne };

struct Entry {
    u32 flags;
    char abbreviation[5];
    char searchName[SUBHEAD_NAME_SIZE];
    char name[SUBHEAD_NAME_SIZE];
    char tag[kTagSize];
};

struct NetSubheadings {
    NetFileSource source;
    // Filled only during creation; indexes and pointers into it stay valid afterwards, which
    // current and ReadDescription rely on.
    std::vector<Entry> entries;
    // Outlives the lookup that set it: Next and LookupNormalized filter by it.
    Mode mode = kAll;
    // An index into entries; -1 before the first lookup, after a failed one and once a walk has
    // run out.
    i32 current = -1;
    NetPipedFile description;  // the current entry's
    PipeObject_t pipe{};
    NetReaderState reader{};
    // the request being read
    NetRequest request;
    // Must be set before the request is sent, as TakeEntry reads it for each record.
    u32 kind = 0;  // SUBHEAD_TOPICAL or SUBHEAD_AGE
    u32 next = 0;
};

NetSubheadings* S(SubheadingObject_t* sh) {
    return static_cast<NetSubheadings*>(sh->privateData);
}

// ---- the table --------------------------------------------------------------------------

void Insert(NetSubheadings* s, const Entry& e) {
    auto at = s->entries.begin();
    // Stops at the first abbreviation not below the new one, ignoring case: "DT" put into AA, EP
    // goes to index 1. An equal abbreviation lands before the one already there. The lookups scan
    // from the front, so this order decides the sequence of a walk and which of two equals is
    // found.
    while (at != s->entries.end() && ut_stricmp(at->abbreviation, e.abbreviation) < 0)
        ++at;
    s->entries.insert(at, e);
}

void TakeEntry(NetSubheadings* s) {
    char type[5] = "";
    Entry e{};
    // The descriptors carry no keywords, and their order is that of the info list in Load; change
    // the two together.
    RespRecDescriptor ds[] = {
        {type, RESP_CHARS + sizeof type},     {e.abbreviation, RESP_CHARS + sizeof e.abbreviation},
        {e.name, RESP_CHARS + sizeof e.name}, {e.searchName, RESP_CHARS + sizeof e.searchName},
        {e.tag, RESP_CHARS + sizeof e.tag},   {}};
    UnpackRespRec(ds, nullptr);
    const bool topical = std::strchr(type, 'P') != nullptr;
    // A type of "PS" belongs to both levels. The first reply stores it with both level flags, so
    // it shows in both walks; taking it again here would list it twice.
    if (s->kind == SUBHEAD_AGE && topical)
        return;  // the first reply had it
    // The first 'A' or 'N' in the type decides; with neither, the entry is SUBHEAD_REAL.
    const char* letter = std::strpbrk(type, "AN");
    e.flags = letter == nullptr ? SUBHEAD_REAL : *letter == 'A' ? SUBHEAD_ALL : SUBHEAD_NONE;
    if (topical)
        e.flags |= SUBHEAD_TOPICAL;
    if (std::strchr(type, 'S') != nullptr)
        e.flags |= SUBHEAD_AGE;
    // The level asked for is added even when the type lacks its letter, so the entry cannot drop
    // out of that level's walk.
    e.flags |= s->kind;
    Insert(s, e);
}

i32 OnSubheadings(void* user, const PQRL_MSGHDR* header) {
    auto* s = static_cast<NetSubheadings*>(user);
    if (NetReplyStart(&s->request, header))
        return 1;
    return ForEachRespRec(&s->request, &s->next, [s] { TakeEntry(s); });
}

// Sends one request and waits for it; true only when it ends as NET_REQ_DONE. Entries are added to
// those already in the table, so the calls for both levels build one list. The type letter and
// kind must name the same level.
bool Load(NetSubheadings* s, const char* type, u32 kind) {
    s->kind = kind;
    s->next = 0;
    NetRequestBegin(&s->request, KRS_SUBHEAD);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(s->source.databaseNumber);
    AppendReqKeyword(KW_SHTYPE);
    AppendReqString(type);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(kAllRecords);
    StartInfoList();
    for (KRSKeyword k : {KW_SHTYPE, KW_SHABBREV, KW_SHNAME, KW_SHSRCHNAME, KW_FILETAG})
        AppendReqKeyword(k);
    const NetFileSource& src = s->source;
    return NetRequestSend(&s->request, src.access, src.session, SA_TRAFFIC_OPENDB, 0, s,
                          OnSubheadings) &&
           NetRequestWait(&s->request, src.access, src.session) == NET_REQ_DONE;
}

// ---- walks -----------------------------------------------------------------------------

bool InMode(const NetSubheadings* s, const Entry& e) {
    // kOne falls under the default and accepts every entry; it is Next that stops a walk in that
    // mode.
    switch (s->mode) {
        case kFirstLevel:
            return (e.flags & SUBHEAD_TOPICAL) != 0;
        case kSecondLevel:
            return (e.flags & SUBHEAD_AGE) != 0;
        default:
            return true;
    }
}

void CloseDescription(NetSubheadings* s) {
    NetPipedFileClose(&s->description);
}

int Deliver(NetSubheadings* s, i32 at, SubheadResult_t* out) {
    // Takes the -1 of a failed search too: the position is cleared, the description closed, and
    // out left untouched.
    if (at < 0 || static_cast<size_t>(at) >= s->entries.size()) {
        s->current = -1;
        CloseDescription(s);
        return 0;
    }
    // Compared before current changes. Delivering the same entry again leaves a description partly
    // read where it was.
    if (at != s->current)
        NetPipedFileRestart(&s->description, &s->reader);
    s->current = at;
    const Entry& e = s->entries[static_cast<size_t>(at)];
    if (out != nullptr) {
        *out = SubheadResult_t{};
        StrCopyBounded(out->code, e.abbreviation);
        out->flags = e.flags;
        StrCopyBounded(out->name, e.name);
        StrCopyBounded(out->normalized, e.searchName);
    }
    return 1;
}

// The first entry of the current walk from index `from` on.
i32 FirstInMode(const NetSubheadings* s, size_t from) {
    for (size_t i = from; i < s->entries.size(); ++i)
        if (InMode(s, s->entries[i]))
            return static_cast<i32>(i);
    return -1;
}

int Lookup(SubheadingObject_t* sh, const char*, const char* text, SubheadResult_t* out) {
    NetSubheadings* s = S(sh);
    if (s == nullptr)
        return 0;
    // Any text starting with a backslash starts the first level's walk, whatever follows.
    if (text != nullptr && text[0] == '\\')
        text = "*AT";
    if (text == nullptr || text[0] == '\0') {
        s->mode = kAll;
    } else if (ut_stricmp(text, "*AT") == 0) {
        s->mode = kFirstLevel;
    } else if (ut_stricmp(text, "*AA") == 0) {
        s->mode = kSecondLevel;
    } else {
        // Keeps Next from running on into the neighbours of a single match.
        s->mode = kOne;
        for (size_t i = 0; i < s->entries.size(); ++i)
            if (ut_stricmp(s->entries[i].abbreviation, text) == 0)
                return Deliver(s, static_cast<i32>(i), out);
        return Deliver(s, -1, out);
    }
    return Deliver(s, FirstInMode(s, 0), out);
}

int LookupNormalized(SubheadingObject_t* sh, const char*, const char* name, SubheadResult_t* out) {
    NetSubheadings* s = S(sh);
    if (s == nullptr)
        return 0;
    if (name == nullptr || name[0] == '\0') {
        s->mode = kAll;
        return Deliver(s, FirstInMode(s, 0), out);
    }
    char wanted[SUBHEAD_NAME_SIZE];
    // Works on a bounded copy, so the caller's text stays as it is. Hyphens become spaces before
    // comparing: "drug-therapy" finds the search name "drug therapy". The stored names are not
    // converted.
    StrCopyBounded(wanted, name);
    for (char* c = wanted; *c != '\0'; ++c)
        if (*c == '-')
            *c = ' ';
    // Searches within the mode the last lookup left: after "*AT" only first-level names can match.
    // The mode is not changed, so Next carries on that walk from the match.
    for (size_t i = 0; i < s->entries.size(); ++i)
        if (InMode(s, s->entries[i]) && ut_stricmp(s->entries[i].searchName, wanted) == 0)
            return Deliver(s, static_cast<i32>(i), out);
    return Deliver(s, -1, out);
}

int Next(SubheadingObject_t* sh, SubheadResult_t* out) {
    NetSubheadings* s = S(sh);
    if (s == nullptr || s->mode == kOne || s->current < 0)
        return 0;
    // From entry 4 the search starts at 5; past the last entry it gives -1, and Deliver ends the
    // walk.
    return Deliver(s, FirstInMode(s, static_cast<size_t>(s->current) + 1), out);
}

// The pipe: the current entry's description file, opened by the first read.
u32 ReadDescription(NetReaderState* state, void* buffer, u32 wanted, u32) {
    auto* s = static_cast<NetSubheadings*>(state->user);
    // With no current entry the pipe yields no bytes.
    if (s->current < 0)
        return 0;
    const char* tag = s->entries[static_cast<size_t>(s->current)].tag;
    return NetPipedFileRead(&s->description, &s->source, tag, state, buffer, wanted);
}

// ---- life ------------------------------------------------------------------------------

void Activate(SubheadingObject_t* sh) {
    CoreFirstActivation(&sh->activations);
}

void DeActivate(SubheadingObject_t* sh) {
    // The table, mode and position survive the last deactivation; only the description is closed.
    if (sh->activations > 0 && CoreLastDeactivation(&sh->activations) && S(sh) != nullptr)
        CloseDescription(S(sh));
}

void Destroy(SubheadingObject_t* sh) {
    NetSubheadings* s = S(sh);
    // privateData is cleared below, so a second call does nothing.
    if (s == nullptr)
        return;
    CloseDescription(s);
    NetRequestAbandon(&s->request);
    // The object was built by placement new, so its destructor must run by hand before the memory
    // is freed; mmFree alone would leak the vector's storage.
    s->~NetSubheadings();
    mmFree(sh->privateHandle);
    sh->privateHandle = nullptr;
    sh->privateData = nullptr;
    // The pipe lies inside the memory just freed.
    sh->notePipe = nullptr;
}

void DoNothing(SubheadingObject_t*) {}

int None(SubheadingObject_t*, const char*, const char*, SubheadResult_t*) {
    return 0;
}

int NoNext(SubheadingObject_t*, SubheadResult_t*) {
    return 0;
}

}  // namespace

mmHandle NetSubheadingCreate(NetDBPrivate* database) {
    const bool enabled =
        ConfigGetNumericValue(database->configLocked, CFG_D08_SUBHEADING_GROUPS, 0) != 0;
    SubheadingObject_t t{};
    t.Activate = enabled ? Activate : DoNothing;
    t.DeActivate = enabled ? DeActivate : DoNothing;
    t.Destroy = enabled ? Destroy : DoNothing;
    t.Lookup = enabled ? Lookup : None;
    t.LookupNormalized = enabled ? LookupNormalized : None;
    t.Next = enabled ? Next : NoNext;
    SubheadingObject_t* sh = nullptr;
    mmHandle handle = CoreHandleCreate(&sh, t, kCategory);
    // The stubs never touch private data, so none is allocated, and notePipe stays null.
    if (!enabled)
        return handle;
    sh->privateHandle = mmAlloc(sizeof(NetSubheadings), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    // Zero-filled memory is not yet an object: the vector and the -1 in current need the
    // constructor.
    auto* s = new (mmLock(sh->privateHandle)) NetSubheadings();
    sh->privateData = s;
    s->source = NetFileSource{database->access, database->session, database->databaseNumber,
                              database->fileOwner, database->fieldCache};
    s->request.state = NET_REQ_DONE;
    NetReaderPipeInit(&s->pipe, &s->reader, ReadDescription);
    s->reader.user = s;
    sh->notePipe = &s->pipe;
    // Both levels' subheadings, read now; a failed read fails the open.
    if (!Load(s, "P", SUBHEAD_TOPICAL) || !Load(s, "S", SUBHEAD_AGE)) {
        // An error already recorded keeps its own code; only when there is none above a warning is
        // this general one set. The handle is returned either way, so the error code is what tells
        // the caller.
        if (LastErrorCode() <= ERR_WARNING)
            SetError(KRS_ERR_EARLIER);
    }
    return handle;
}
