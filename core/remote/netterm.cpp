// The term detail of a database opened on a server: everything the server
// knows of one term (request 282), one reply record per item (the term
// itself 'X', texts 'T', trees 'S', broader, narrower and related terms,
// allowable and explodable subheadings), the items of a type consecutive.
//
// The replies of the last ten terms are kept in a reply cache (least
// recently used goes first) as copies of their messages; an item is found by
// reading the copies again. A term is found in the cache by the spelling
// asked or by the server's own. Kept replies go when memory is short (the
// memory manager's notifier frees them a whole reply at a time) and are
// asked for again when next needed.
#include <cstring>
#include <memory>
#include <new>

#include "core/dbfiles/thesobj.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netfile.h"
#include "core/remote/netutil.h"
#include "core/remote/replycache.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kCacheEntries = 10;
// What the cache's budget allows one term's reply on average.
constexpr u32 kReplyBytes = 16 * KRS_MSG_MAX;
constexpr u32 kTermSize = 120;
constexpr u32 kLabelSize = 81;
constexpr i32 kNotFound = 12;

// Counts of the term (the same in every record of the reply).
enum Count : u32 { NT, NB, NN, NR, NS, RE, PX, NH, NX, kCounts };

struct Item {
    i32 counts[kCounts];
    char type[3];
    char term[kTermSize];
    char title[kTermSize];
    i32 start;  // SO
    i32 more;   // MO
    u8 data[KRS_MSG_MAX];
    u32 length;
};

// The spellings a kept reply answers: the one asked and the server's own.
struct TermSpellings {
    char asked[kTermSize];
    char server[kTermSize];
};

using TermReplies = KeyedReplyCache<TermSpellings>;

struct NetTermDetail {
    NetFileSource source;
    bool trees;  // "!03"
    char letters[10];
    char term[kTermSize];
    u32 tree;  // the current tree, 1-based
    u32 text;  // the selected descriptive field
    PipeObject_t pipe{};
    NetReaderState reader{};
    std::unique_ptr<TermReplies> cache;
    NetRequest request;
    ReplyCache::Filling* filling;  // the reply being taken
    // Where the reply's text records have come to: the end of the last one
    // and whether its text goes on in the next.
    i64 textEnd;
    bool textGoesOn;
    u32 checked;  // the reply's records checked (counted over its messages)
    Item item;    // the item found last
};

NetTermDetail* S(TermDetailObject_t* td) {
    return static_cast<NetTermDetail*>(td->privateData);
}

// ---- the reply -------------------------------------------------------------------------

// Reads the current message's record into the item (its data included).
void UnpackItem(Item& it) {
    it = Item{};
    RespByteRange data{it.data, sizeof it.data, 0};
    RespRecDescriptor ds[] = {{&it.counts[NT], RESP_INT},
                              {&it.counts[NB], RESP_INT},
                              {&it.counts[NN], RESP_INT},
                              {&it.counts[NR], RESP_INT},
                              {&it.counts[NS], RESP_INT},
                              {&it.counts[RE], RESP_INT},
                              {&it.counts[PX], RESP_INT},
                              {&it.counts[NH], RESP_INT},
                              {&it.counts[NX], RESP_INT},
                              {it.type, RESP_CHARS + sizeof it.type},
                              {it.term, RESP_CHARS + sizeof it.term},
                              {it.title, RESP_CHARS + sizeof it.title},
                              {&it.start, RESP_INT},
                              {&it.more, RESP_INT},
                              {&data, RESP_BYTES},
                              {}};
    UnpackRespRec(ds, nullptr);
    it.length = data.capacity;
}

// Checks the records of a reply message before it is kept: no count below
// 0, and every text record placed where the text stands (a text begins at
// 0, and a record after one that said more follows on from its end), so
// that no offset read later leaves the text or passes 2^31 - 1. Anything
// else refuses the reply (0xFB0E).
void CheckMessage(NetTermDetail* t, const PQRL_MSGHDR* header) {
    Item& it = t->item;
    for (u32 i = 0; i < header->nrecs; ++i, ++t->checked) {
        if (FindRespRec(t->checked) != 0)
            FollowErrorTrap(KRS_ERR_FEW_RECORDS);
        UnpackItem(it);
        for (i32 count : it.counts)
            NetRequireCount(count);
        if (it.type[0] != 'T')
            continue;
        const i64 end = static_cast<i64>(it.start) + it.length;
        if (it.start != (t->textGoesOn ? t->textEnd : 0) || end > INT32_MAX)
            FollowErrorTrap(KRS_ERR_COUNT);
        t->textEnd = end;
        t->textGoesOn = it.more != 0;
    }
    it = Item{};
}

i32 OnDetail(void* user, const PQRL_MSGHDR* header) {
    auto* t = static_cast<NetTermDetail*>(user);
    if (NetReplyStart(&t->request, header))
        return 1;
    if (!(header->type & KRS_REPLY_BIT)) {
        if (header->type == KRS_MSG_ERROR) {
            const char* end = nullptr;
            const char* v = FindReqKeyword(KW_ERRORCODE, &end);
            char code[16];
            if (std::strtol(StripDupQuotes(v, end, code, sizeof code), nullptr, 10) == kNotFound) {
                if (t->filling != nullptr)
                    t->filling->Clear();
                return 1;  // the server does not know the term
            }
        }
        return 0;
    }
    CheckMessage(t, header);
    t->filling->Append(header);
    if (header->flags & KRS_FLAG_MORE) {
        t->request.state = NET_REQ_WAITING;
        return 0;
    }
    t->request.state = NET_REQ_DONE;
    return 1;
}

// Reads record n of the entry's messages into the item.
bool ReadRecord(NetTermDetail* t, u32 entry, u32 n) {
    n = t->cache->Select(entry, n);
    if (n == ReplyCache::kNone || FindRespRec(n) != 0)
        return false;
    UnpackItem(t->item);
    return true;
}

// The entry of the current term, or kNone.
u32 FindEntry(NetTermDetail* t) {
    const TermReplies& cache = *t->cache;
    for (u32 i = 0; i < cache.Capacity(); ++i)
        if (cache.Used(i) &&
            (ut_stricmp(cache[i].asked, t->term) == 0 || ut_stricmp(cache[i].server, t->term) == 0))
            return i;
    return ReplyCache::kNone;
}

// Asks the server for the current term; the entry, or kNone when the
// server does not know it or the request failed.
u32 Ask(NetTermDetail* t) {
    ReplyCache::Filling filling(t->cache.get(), 0, "");
    t->filling = &filling;
    t->textEnd = 0;
    t->textGoesOn = false;
    t->checked = 0;
    NetRequestBegin(&t->request, KRS_TERMDETAIL);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(t->source.databaseNumber);
    AppendReqKeyword(KW_TERM);
    AppendReqString(t->term);
    AppendReqKeyword(KW_ITEMTYPE);
    AppendReqString(t->letters);
    StartInfoList();
    for (KRSKeyword k : {KW_NTEXT, KW_NBROADER, KW_NNAROWER, KW_NRELATED, KW_NSUBTREES, KW_RELTREE,
                         KW_PREEXPLODE, KW_NSUBHEADS, KW_NXSUBHEADS, KW_ITEMTYPE, KW_TERM, KW_TITLE,
                         KW_STARTOFFSET, KW_MORE, KW_DATA})
        AppendReqKeyword(k);
    const bool ok =
        NetRequestSend(&t->request, t->source.access, t->source.session, SA_TRAFFIC_GETDATA,
                       SA_FLAG_ERRORS_FIRST, t, OnDetail) &&
        NetRequestWait(&t->request, t->source.access, t->source.session) == NET_REQ_DONE &&
        !filling.Empty();
    t->filling = nullptr;
    if (!ok)
        return ReplyCache::kNone;
    const u32 e = filling.Commit();
    if (!t->cache->Used(e))
        return ReplyCache::kNone;
    TermSpellings& spellings = (*t->cache)[e];
    StrCopyBounded(spellings.asked, t->term);
    if (ReadRecord(t, e, 0))
        StrCopyBounded(spellings.server, t->item.term);
    return e;
}

// The letter the server uses for a type: with trees broader and narrower
// terms are the tree's ('b', 'n').
char Letter(const NetTermDetail* t, char type) {
    if (std::strchr(t->letters, type) == nullptr)
        return static_cast<char>(type - 'A' + 'a');
    return type;
}

// Finds item `number` of the type (for 'T', the record of that text
// holding `offset`) into t->item; false when the term or the item is
// unknown.
bool Fetch(NetTermDetail* t, char type, u32 number, i32 offset = 0) {
    if (t->term[0] == '\0')
        return false;
    u32 e = FindEntry(t);
    if (e != ReplyCache::kNone) {
        t->cache->Hit(e);
    } else {
        t->cache->Miss();
        if ((e = Ask(t)) == ReplyCache::kNone)
            return false;
    }
    const char letter = Letter(t, type);
    const bool ofTree = letter == 'S' || letter == 'b' || letter == 'n';
    const u32 records = t->cache->Records(e);
    u32 seen = 0;
    for (u32 n = 0; n < records; ++n) {
        if (!ReadRecord(t, e, n))
            return false;
        const Item& it = t->item;
        if (it.type[0] != letter)
            continue;
        if (ofTree && t->trees && static_cast<u32>(it.counts[RE]) != t->tree)
            continue;
        if (letter != 'T') {
            if (seen++ == number)
                return true;
            continue;
        }
        // A text runs over records while MO is set.
        if (seen == number && offset < it.start + static_cast<i32>(it.length))
            return true;
        if (!it.more) {
            if (seen == number)
                return false;
            ++seen;
        }
    }
    return false;
}

// ---- operations ------------------------------------------------------------------------

u32 CountOf(NetTermDetail* t, Count c, bool relation) {
    const char type = relation && t->trees ? 'S' : 'X';
    return Fetch(t, type, 0) ? static_cast<u32>(t->item.counts[c]) : 0;
}

u32 CopyTerm(NetTermDetail* t, char type, u32 i, char* out, u32 size, u32 count) {
    if (i >= count)
        return count;
    if (out != nullptr)
        out[0] = '\0';
    if (Fetch(t, type, i) && out != nullptr)
        StrCopyBounded(out, t->item.term, size);
    return 0;
}

void LabelOf(NetTermDetail* t, char type, char* label) {
    if (label == nullptr)
        return;
    label[0] = '\0';
    if (Fetch(t, type, 0))
        StrCopyBounded(label, t->item.title, kLabelSize - 1);
}

int Lookup(TermDetailObject_t* td, const char*, const char* term, char* heading) {
    NetTermDetail* t = S(td);
    StrCopyBounded(t->term, term != nullptr ? term : "");
    // A new term starts on its first tree: the tree chosen for the term
    // before would hide the broader and narrower terms of one in fewer trees.
    t->tree = 1;
    if (heading != nullptr)
        heading[0] = '\0';
    if (!Fetch(t, 'X', 0))
        return 0;
    if (heading != nullptr)
        StrCopyBounded(heading, t->item.term, kTermSize);
    return 1;
}

void GetTerm(TermDetailObject_t* td, char* heading) {
    NetTermDetail* t = S(td);
    heading[0] = '\0';
    if (Fetch(t, 'X', 0))
        StrCopyBounded(heading, t->item.term, kTermSize);
}

u32 CountRelateds(TermDetailObject_t* td, char* label) {
    LabelOf(S(td), 'R', label);
    return CountOf(S(td), NR, true);
}
u32 GetRelateds(TermDetailObject_t* td, u32 i, char* out) {
    return CopyTerm(S(td), 'R', i, out, kTermSize, CountOf(S(td), NR, true));
}
u32 CountBroaders(TermDetailObject_t* td, char* label) {
    LabelOf(S(td), 'B', label);
    return CountOf(S(td), NB, true);
}
u32 GetBroaders(TermDetailObject_t* td, u32 i, char* out) {
    return CopyTerm(S(td), 'B', i, out, kTermSize, CountOf(S(td), NB, true));
}
u32 CountNarrowers(TermDetailObject_t* td, char* label) {
    LabelOf(S(td), 'N', label);
    return CountOf(S(td), NN, true);
}
u32 GetNarrowers(TermDetailObject_t* td, u32 i, char* out) {
    return CopyTerm(S(td), 'N', i, out, kTermSize, CountOf(S(td), NN, true));
}
u32 CountAllowable(TermDetailObject_t* td) {
    return CountOf(S(td), NH, false);
}
void GetAllowable(TermDetailObject_t* td, u32 i, char* out) {
    CopyTerm(S(td), 'H', i, out, TD_CODE_SIZE, CountOf(S(td), NH, false));
}
u32 CountExplodable(TermDetailObject_t* td) {
    return CountOf(S(td), NX, false);
}
void GetExplodable(TermDetailObject_t* td, u32 i, char* out) {
    CopyTerm(S(td), 'E', i, out, TD_CODE_SIZE, CountOf(S(td), NX, false));
}
u32 CountDescriptive(TermDetailObject_t* td) {
    return CountOf(S(td), NT, false);
}

void SetDescriptive(TermDetailObject_t* td, u32 i, char* label) {
    NetTermDetail* t = S(td);
    t->text = i;
    t->reader.position = 0;
    if (label == nullptr)
        return;
    label[0] = '\0';
    if (Fetch(t, 'T', i))
        StrCopyBounded(label, t->item.title, kLabelSize);
}

u32 CountTree(TermDetailObject_t* td) {
    return CountOf(S(td), NS, false);
}

u32 SetTree(TermDetailObject_t* td, u32 i, char* tree, char* label) {
    NetTermDetail* t = S(td);
    const u32 count = CountOf(t, NS, false);
    if (!t->trees || i >= count)
        return count;
    t->tree = i + 1;
    if (tree != nullptr)
        tree[0] = '\0';
    if (label != nullptr)
        label[0] = '\0';
    if (!Fetch(t, 'S', 0))
        return 0;
    if (tree != nullptr)
        StrCopyBounded(tree, t->item.term, TREE_NUMBER_SIZE);
    if (label != nullptr)
        StrCopyBounded(label, t->item.title, kLabelSize);
    return static_cast<u32>(std::strlen(t->item.title));
}

// The pipe: the selected text's records, their data in turn.
u32 ReadText(NetReaderState* state, void* buffer, u32 wanted, u32) {
    auto* t = static_cast<NetTermDetail*>(state->user);
    u32 total = 0;
    while (total < wanted && Fetch(t, 'T', t->text, state->position)) {
        const Item& it = t->item;
        const i32 at = state->position - it.start;
        if (at < 0 || static_cast<u32>(at) >= it.length)
            break;
        u32 n = it.length - static_cast<u32>(at);
        if (n > wanted - total)
            n = wanted - total;
        std::memcpy(static_cast<u8*>(buffer) + total, it.data + at, n);
        state->position += static_cast<i32>(n);
        total += n;
    }
    return total;
}

void Activate(TermDetailObject_t* td) {
    CoreFirstActivation(&td->activations);
}

void DeActivate(TermDetailObject_t* td) {
    if (td->activations > 0)
        CoreLastDeactivation(&td->activations);
}

void Destroy(TermDetailObject_t* td) {
    NetTermDetail* t = S(td);
    if (t == nullptr)
        return;
    NetRequestAbandon(&t->request);
    t->~NetTermDetail();
    mmFree(td->privateHandle);
    td->privateHandle = nullptr;
    td->privateData = nullptr;
    td->textPipe = nullptr;
}

constexpr TermDetailObject_t kTemplate = {
    Activate,
    DeActivate,
    Destroy,
    Lookup,
    GetTerm,
    CountRelateds,
    GetRelateds,
    CountAllowable,
    GetAllowable,
    CountExplodable,
    GetExplodable,
    CountDescriptive,
    SetDescriptive,
    nullptr,
    CountTree,
    SetTree,
    CountBroaders,
    GetBroaders,
    CountNarrowers,
    GetNarrowers,
    nullptr,
    nullptr,
    0,
};

}  // namespace

mmHandle NetTermDetailCreate(NetDBPrivate* database) {
    TermDetailObject_t* td = nullptr;
    mmHandle handle = CoreHandleCreate(&td, kTemplate, kCategory);
    td->privateHandle = mmAlloc(sizeof(NetTermDetail), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* t = new (mmLock(td->privateHandle)) NetTermDetail();
    td->privateData = t;
    t->source = NetFileSource{database->access, database->session, database->databaseNumber,
                              database->fileOwner, database->fieldCache};
    t->trees = ConfigGetNumericValue(database->configLocked, CFG_BANG03_TREES, 0) != 0;
    StrCopyBounded(t->letters, t->trees ? "XTSRbnHE" : "XTBNRHE");
    t->tree = 1;
    t->request.state = NET_REQ_DONE;
    NetReaderPipeInit(&t->pipe, &t->reader, ReadText);
    t->reader.user = t;
    td->textPipe = &t->pipe;
    t->cache = std::make_unique<TermReplies>(kCacheEntries, kCacheEntries * kReplyBytes);
    return handle;
}

int NetTermDetailIsTerm(mmHandle termDetail, const char* text) {
    auto* td = static_cast<TermDetailObject_t*>(termDetail);
    NetTermDetail* t = S(td);
    char saved[kTermSize];
    StrCopyBounded(saved, t->term);
    StrCopyBounded(t->term, text != nullptr ? text : "");
    const bool known = Fetch(t, 'X', 0) && t->item.counts[PX] != 0;
    StrCopyBounded(t->term, saved);
    return known ? 1 : 0;
}
