// The remote database list and the remote database: the open sequence, the
// database information the open stores, the database operations and the
// close.
#include "core/localdb/netdb.h"

#include <cstring>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/stopwords.h"
#include "core/dbfiles/structidx.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/localdb/hotlink.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localdb_internal.h"
#include "core/remote/login.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netfile.h"
#include "core/remote/netre.h"
#include "core/remote/netutil.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/clienttx.h"
#include "core/runtime/error.h"
#include "core/runtime/groupaccess.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlereg.h"
#include "core/runtime/testreset.h"
#include "core/search/seobject.h"

namespace {

constexpr u32 kCategory = 1;
// Capacity asked for when the shared field cache is created. The databases open at one time divide
// it between them, so it does not grow with their number.
constexpr u32 kFieldCacheEntries = 64;

// ---- process-wide state ---------------------------------------------------------------

i32 gRefresh = 1;
// Nonzero while ListRefresh waits for the server's list. It keeps a second refresh from starting
// inside the first and makes VolumesPresent answer without asking the connection.
i32 gRefreshRunning = 0;
// One cache serves the remote databases of the process. TakeFieldCache makes it for the first user
// and ReleaseFieldCache frees it with the last, so gFieldCacheUsers must match the databases whose
// fieldCache is set.
mmHandle gFieldCache = nullptr;
u32 gFieldCacheUsers = 0;
// The last owner number given out. It is raised before use, so the first database gets 1, and it
// lets one database's entries be dropped from the shared cache without touching the others'.
u32 gNextFileOwner = 0;

// Warnings do not count: a code equal to ERR_WARNING or below leaves an operation successful.
bool Failed() {
    return LastErrorCode() > ERR_WARNING;
}

NetDBPrivate* P(VirtualDatabase_t* db) {
    return static_cast<NetDBPrivate*>(mmLock(db->privateHandle));
}

// The handle itself is used as the object's address, with no mmLock. Use it for object handles
// such as components and configurations; the private blocks go through P and LP.
template <typename T>
T* As(mmHandle h) {
    return static_cast<T*>(h);
}

// An entry counts as a database unless its item says 0 outright, because the default for a missing
// item is 1. The configuration is activated just for the read, so callers may pass an inactive
// one.
bool IsHeading(ConfigObject_t* config) {
    ConfigActivate(config);
    bool heading = ConfigGetNumericValue(config, CFG_L32_IS_DATABASE, 1) == 0;
    ConfigDeActivate(config);
    return heading;
}

// ---- the open sequence ------------------------------------------------------------------

// The items of the first information request: keyword, item, kind (0 a
// text, 1 a flag, 2 the record count, 3 the print permission).
struct InfoItem {
    KRSKeyword keyword;
    // Null for kinds 2 and 3, whose values go into the request and not straight into the
    // configuration.
    const char* item;
    int kind;
};

// The order matters at the end: a request for the first 47 entries leaves out the last two. An
// entry that every server can be asked for must therefore go before KW_SHORTNAME, and
// kFirstInfoBase must rise with it.
constexpr InfoItem kFirstInfo[] = {
    {KW_DBID, CFG_L01_CODE, 0},
    {KW_DBNAME, CFG_L03_TITLE, 0},
    {KW_IPNAME, CFG_L04_SECOND_TEXT, 0},
    {KW_PUBLISHER, CFG_D23_PUBLISHER, 0},
    {KW_DETAILS, CFG_L18_DETAILS, 0},
    {KW_COPYRIGHT, CFG_D25_COPYRIGHT, 0},
    {KW_DATESCOVERED, CFG_L17_DATE_RANGE, 0},
    {KW_SRECNAME, CFG_D09_OLD_HEADER_CODE, 0},
    {KW_PRECNAME, CFG_D10_OLD_HEADER_TEXT3, 0},
    {KW_SFLDNAME, CFG_D05_OLD_HEADER_TEXT1, 0},
    {KW_PFLDNAME, CFG_D06_OLD_HEADER_TEXT2, 0},
    {KW_RFNAME, CFG_L13_TOC_TITLE, 0},
    {KW_NRECS, nullptr, 2},
    {KW_LIFO, CFG_55_REVERSED_NUMBERING, 1},
    {KW_HOLDINGS, CFG_BANG27_HOLDINGS, 1},
    {KW_RECORDS, CFG_BANG14_ENGINE_EXTRACTOR, 1},
    {KW_FNEAR, CFG_BANG15_ENGINE, 1},
    {KW_RTRUNC, CFG_BANG16_DICTIONARY, 1},
    {KW_LTRUNC, CFG_BANG17_DICTIONARY, 1},
    {KW_WILDCARDS, CFG_BANG18_DICTIONARY, 1},
    {KW_CASESENS, CFG_BANG19_CASE_SENSITIVE, 1},
    {KW_SNEAR, CFG_BANG20_ENGINE, 1},
    {KW_WNEAR, CFG_BANG21_ENGINE, 1},
    {KW_WSEQ, CFG_BANG22_ENGINE, 1},
    {KW_MARKHITS, CFG_BANG23_ENGINE, 1},
    {KW_FULLTEXT, CFG_BANG08_FULL_TEXT, 1},
    {KW_TOC, CFG_BANG10_TOC, 1},
    {KW_RELEVANCE, CFG_BANG24_RELEVANCE, 1},
    {KW_RELSORT, CFG_BANG25_RELEVANCE_SORT, 1},
    {KW_FLDSORT, CFG_BANG26_FIELD_SORT, 1},
    {KW_SORTFIELDS, CFG_L21_FIELDS, 0},
    {KW_SORTORDER, CFG_L25_FIELDS, 0},
    {KW_INACTIVITY, CFG_D26_INACTIVITY, 0},
    {KW_MAXSESSION, CFG_D27_MAX_SESSION, 0},
    {KW_CANPRINT, nullptr, 3},
    {KW_CANDOWNLOAD, CFG_D11_DOWNLOADABLE, 1},
    {KW_SHOWDFLT, CFG_D12_SHOW_FIELDS, 0},
    {KW_PRINTDFLT, CFG_D13_PRINT_FIELDS, 0},
    {KW_DNLOADDFLT, CFG_D14_DOWNLOAD_FIELDS, 0},
    {KW_SRCHDFLT, CFG_L24_DEFAULT_FIELDS, 0},
    {KW_THESAURUS, CFG_D18_THESAURUS_ID, 0},
    {KW_THYEAR, CFG_D19_THESAURUS_VERSION, 0},
    {KW_THTREE, CFG_BANG03_TREES, 1},
    {KW_THSUBHDG, CFG_D08_SUBHEADING_GROUPS, 0},
    {KW_THEXPLODE, CFG_D35_THESAURUS_SHARED, 1},
    {KW_THTERMDTL, CFG_BANG04_TERM_DETAIL, 1},
    {KW_THFIELD, CFG_D20_THESAURUS_FIELDS, 0},
    // Not asked of old-family servers of level 2 and below.
    {KW_SHORTNAME, CFG_L08_SHORT_NAME, 0},
    {KW_FAKENEAR, CFG_D46_FAKE_NEAR, 1},
};
constexpr u32 kFirstInfoBase = 47;

// Asked of old-family servers alone, as a second request after kFirstInfo. It must not grow longer
// than kFirstInfo, whose size sets the descriptor array in OnInfo.
constexpr InfoItem kSecondInfo[] = {
    {KW_VX_DBSETID, CFG_L07_FAMILY, 0},
    {KW_VX_BITMAP, CFG_D31_BITMAP_SEARCH, 1},
    {KW_VX_BUFFER, CFG_D32_BUFFER_SEARCH, 1},
    {KW_VX_ABSTRACT, CFG_D36_ABSTRACT_FIELD, 0},
    {KW_VX_VMAPFROM, CFG_L27_MAP_FROM_FIELDS, 0},
    {KW_VX_VMAPTO, CFG_L26_MAP_TO_FIELDS, 0},
    {KW_VX_THSELPERM, CFG_D34_THESAURUS_KNOWN, 1},
    {KW_VX_CROSSREF, CFG_BANG06_HOTLINKS, 1},
    {KW_VX_FOOTNOTES, CFG_BANG09_FOOTNOTES, 1},
    {KW_VX_TABLES, CFG_BANG07_TABLES, 1},
    {KW_VX_GRAPHICS, CFG_BANG13_GRAPHICS, 1},
    {KW_VX_PRINTLIM, CFG_D21_PRINT_LIMIT, 0},
    {KW_VX_DNLOADLIM, CFG_D22_DOWNLOAD_LIMIT, 0},
};

// What a reply callback of the open fills.
struct OpenRequest : NetRequest {
    NetDBPrivate* database = nullptr;
    const InfoItem* items = nullptr;
    u32 itemCount = 0;
    i32 number = 0;   // the open reply's database number
    i32 records = 0;  // NRECS
    // Tells a record count of 0 that the server sent from a count it did not send; `records` is 0
    // in both cases.
    i32 hasRecords = 0;
    i32 canPrint = 0;
    u32 nextRecord = 0;  // tags
};

// Leaves through the error trap when the reply has no first record, so the callbacks below can
// unpack without a check of their own.
void RequireRecord() {
    if (FindRespRec(0) != 0)
        FollowErrorTrap(KRS_ERR_FEW_RECORDS);
}

// Runs inside the wait in Exchange. A nonzero NetReplyStart means the message needs no unpacking
// here; otherwise the number is taken and the request marked done, which ends the wait.
i32 OnOpen(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<OpenRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    RequireRecord();
    RespRecDescriptor ds[] = {{&r->number, RESP_INT}, {}};
    UnpackRespRec(ds, nullptr);
    r->state = NET_REQ_DONE;
    return 1;
}

// Turns the request's item table into a descriptor list in the same order as the keywords were
// sent, so that each reply field meets its own item. Texts and flags go straight into the
// database's configuration, while the record count and the print permission stay in the request
// for ReadInformation.
i32 OnInfo(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<OpenRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    RequireRecord();
    // One slot longer than the larger table and zero-filled, so an empty descriptor ends the list
    // whatever the count: with 47 items, slot 47 is the end mark.
    RespRecDescriptor ds[sizeof kFirstInfo / sizeof kFirstInfo[0] + 1] = {};
    for (u32 i = 0; i < r->itemCount; ++i) {
        const InfoItem& item = r->items[i];
        if (item.kind == 2)
            ds[i] = {&r->records, RESP_INT};
        else if (item.kind == 3)
            ds[i] = {&r->canPrint, RESP_BOOL};
        else
            ds[i] = {const_cast<char*>(item.item), item.kind == 1 ? RESP_CONFIG1 : RESP_CONFIG};
    }
    // Names the configuration that the RESP_CONFIG and RESP_CONFIG1 descriptors store into, so it
    // has to come before the unpacking.
    RespConfigObject(r->database->configLocked);
    UnpackRespRec(ds, nullptr);
    // The status is known only after unpacking, so the table is walked a second time to find the
    // count's slot.
    for (u32 i = 0; i < r->itemCount; ++i)
        if (r->items[i].kind == 2)
            r->hasRecords = ds[i].status == RESP_STATUS_OK;
    r->state = NET_REQ_DONE;
    return 1;
}

// Stores the server's own tag and value pairs in the configuration, one pair from each reply
// record. The position is kept in the request and not on this function's stack, so it outlasts a
// single call.
i32 OnTags(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<OpenRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    return ForEachRespRec(r, &r->nextRecord, [r] {
        char tag[128] = "";
        char value[256] = "";
        RespRecDescriptor ds[] = {
            {tag, RESP_CHARS + sizeof tag}, {value, RESP_CHARS + sizeof value}, {}};
        UnpackRespRec(ds, nullptr);
        // A record without a tag has no name to be stored under and is passed over. The stored
        // length includes the closing zero.
        if (tag[0] != '\0')
            ConfigStoreItem(r->database->configLocked, tag, value,
                            static_cast<u32>(std::strlen(value) + 1));
    });
}

// Sends the request built in r and waits; raises `code` (unless an error
// is already set) when it fails.
void Exchange(OpenRequest* r, i32 stage, SAReplyCallback callback, u32 code) {
    // A normal return means that the reply came and the callback has filled r; every failure
    // leaves through the error trap. Callers can therefore read r's fields at once. An error
    // already set is kept because it says more than the general `code`.
    NetDBPrivate* p = r->database;
    NetRequestSend(r, p->access, p->session, stage, 0, r, callback);
    if (NetRequestWait(r, p->access, p->session) != NET_REQ_DONE || Failed()) {
        if (!Failed())
            SetError(code);
        NextErrorTrap();
    }
}

// Finds the server's family and level, which decide later what is asked of it. It must run before
// ReadInformation and MakeComponents.
void ReadServerFacts(NetDBPrivate* p) {
    char id[32] = "", name[80] = "", prefix[8] = "";
    i32 level = 0;
    u32 status = p->access->GetSessionInfo(p->access, p->session, id, name, prefix, &level);
    // A zero low byte means the session has no server facts yet. They are then asked of the
    // server, and the session is read again to pick up the prefix and level.
    if ((status & 0xFF) == 0) {
        ServerInfo_t info{};
        if (!ReadServerInfo(p->access, p->session, &info)) {
            if (!Failed())
                SetError(NETDB_ERR_NO_SERVER_INFO);
            NextErrorTrap();
        }
        p->access->GetSessionInfo(p->access, p->session, id, name, prefix, &level);
    }
    p->oldFamily = std::strcmp(prefix, "VX$") == 0;
    p->level = level;
}

// Opens the database by its code and keeps the number the server gives it. That number stands for
// the database in the later requests, and a nonzero value also tells Destroy that there is
// something to close on the server.
void OpenOnServer(NetDBPrivate* p) {
    ConfigObject_t* c = p->configLocked;
    OpenRequest r;
    r.database = p;
    NetRequestBegin(&r, KRS_OPENDB);
    AppendReqKeyword(KW_DBID);
    AppendReqString(ConfigGetStringValue(c, CFG_L01_CODE, ""));
    const char* syntax = ConfigGetStringValue(c, CFG_SERVER_RECORD_SYNTAX, nullptr);
    // The record syntax is sent only when it reads as a nonzero number. A missing item, "0" or a
    // text without leading digits leaves the keyword out.
    if (syntax != nullptr && std::strtol(syntax, nullptr, 10) != 0) {
        AppendReqKeyword(KW_RECORDSYNTAX);
        AppendReqNumber(static_cast<i32>(std::strtol(syntax, nullptr, 10)));
    }
    StartInfoList();
    AppendReqKeyword(KW_DBHANDLE);
    Exchange(&r, SA_TRAFFIC_OPENDB, OnOpen, NETDB_ERR_NO_NUMBER);
    // The number starts at 0 in the request, so a reply that leaves it out fails in the same way
    // as one that sends 0.
    if (r.number == 0)
        FollowErrorTrap(NETDB_ERR_NO_NUMBER);
    p->databaseNumber = r.number;
}

// Sends one information request for the first `count` items of a table. The caller owns r, so it
// can read the record count and the print permission after the return. The table must stay in
// place until then, because OnInfo reads it.
void AskInfo(NetDBPrivate* p, const InfoItem* items, u32 count, u32 code, OpenRequest* r) {
    r->database = p;
    r->items = items;
    r->itemCount = count;
    NetRequestBegin(r, KRS_DBINFO);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(p->databaseNumber);
    StartInfoList();
    for (u32 i = 0; i < count; ++i)
        AppendReqKeyword(items[i].keyword);
    Exchange(r, SA_TRAFFIC_OPENDB, OnInfo, code);
}

void StoreText(ConfigObject_t* c, const char* tag, const char* text) {
    ConfigStoreItem(c, tag, text, static_cast<u32>(std::strlen(text) + 1));
}

// Fills the configuration from the server's answers: the first request for every server, then the
// second request and the tags for the old family. Values worked out here are stored after the
// reply they depend on.
void ReadInformation(NetDBPrivate* p) {
    ConfigObject_t* c = p->configLocked;
    OpenRequest first;
    // The two newest items are left out for an old-family server of level 2 or below. A server of
    // level 3, or one of another family at any level, is asked for the whole table.
    u32 count = kFirstInfoBase;
    if (!p->oldFamily || p->level > 2)
        count = sizeof kFirstInfo / sizeof kFirstInfo[0];
    AskInfo(p, kFirstInfo, count, NETDB_ERR_INFO, &first);
    if (first.canPrint)
        ConfigStoreNumericValue(c, CFG_BANG05_PRINTABLE, 1);
    ConfigStoreNumericValue(c, CFG_D54_FIRST_RECORD, 1);
    // Records are numbered from 1, so the last number equals the count: 250 records run from 1 to
    // 250. Without a count from the server, neither item is stored.
    if (first.hasRecords) {
        ConfigStoreNumericValue(c, CFG_D01_RECORD_COUNT, static_cast<u32>(first.records));
        ConfigStoreNumericValue(c, CFG_D53_LAST_RECORD, static_cast<u32>(first.records));
    }
    char dates[128] = "";
    // Only the part before the first dash is kept, so "1966-1998" becomes "1966". A text without a
    // dash stays as the server sent it.
    if (ConfigGetItemText(c, CFG_L17_DATE_RANGE, dates, sizeof dates) != nullptr) {
        char* dash = std::strchr(dates, '-');
        if (dash != nullptr) {
            *dash = '\0';
            StoreText(c, CFG_L17_DATE_RANGE, dates);
        }
    }
    if (!p->oldFamily)
        return;
    OpenRequest second;
    AskInfo(p, kSecondInfo, sizeof kSecondInfo / sizeof kSecondInfo[0], NETDB_ERR_OLD_INFO,
            &second);
    // The server sends no thesaurus flag of its own here; having a thesaurus id is what sets it.
    if (ConfigGetItem(c, CFG_D18_THESAURUS_ID, nullptr, 0) != nullptr)
        ConfigStoreNumericValue(c, CFG_BANG01_THESAURUS, 1);
    // The tags: the older servers' pages are in the PC character set.
    if (p->level < 9)
        StoreText(c, CFG_C00_ALL, "pc-437");
    OpenRequest tags;
    tags.database = p;
    NetRequestBegin(&tags, KRS_DBTAGS);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(p->databaseNumber);
    StartInfoList();
    AppendReqKeyword(KW_TAG);
    AppendReqKeyword(KW_VALUE);
    Exchange(&tags, SA_TRAFFIC_OPENDB, OnTags, NETDB_ERR_OLD_INFO);
}

// Must come before MakeComponents, so that the files opened for the components can use the cache
// and the owner number.
void TakeFieldCache(NetDBPrivate* p) {
    if (gFieldCache == nullptr)
        gFieldCache = FCacheCreate(kFieldCacheEntries);
    ++gFieldCacheUsers;
    p->fieldCache = As<FCache_t>(gFieldCache);
    p->fileOwner = ++gNextFileOwner;
}

void ReleaseFieldCache(NetDBPrivate* p) {
    // An open that failed before TakeFieldCache arrives here with a null pointer. Returning early
    // keeps the user count right for the databases that did take the cache.
    if (p->fieldCache == nullptr)
        return;
    p->fieldCache = nullptr;
    if (--gFieldCacheUsers == 0) {
        FCacheDestroy(As<FCache_t>(gFieldCache));
        mmFree(gFieldCache);
        gFieldCache = nullptr;
    } else {
        // Others still use the cache, so just the entries under this database's owner number are
        // dropped.
        FCacheDropId(As<FCache_t>(gFieldCache), p->fileOwner);
    }
}

// Makes the parts in turn and stops at the first failure; the slots after it stay null from the
// zero-filled block. DestroyComponents later takes down whatever was made.
void MakeComponents(NetDBPrivate* p) {
    mmHandle* k = p->components;
    k[NDB_HELP] = NetDBHelpCreate(p);
    if (!Failed())
        k[NDB_FIELDS] = NetFieldTableCreate(p);
    if (!Failed())
        k[NDB_STOPWORDS] = NetStopwordsCreate(p);
    if (!Failed())
        k[NDB_EXTRACTOR] = NetRECreate(p);
    if (!Failed())
        k[NDB_DICTIONARY] = NetDCCreate(p);
    if (!Failed())
        k[NDB_THESAURUS] = NetThesaurusCreate(p);
    if (!Failed())
        k[NDB_SEARCH] = NetSECreate(p);
    if (!Failed()) {
        k[NDB_GRAPHICS] = NetGraphicsProviderCreate(p);
        // Joins two parts that already exist, which is why the extractor is made before the
        // graphics provider.
        NetREUseGraphics(k[NDB_EXTRACTOR], k[NDB_GRAPHICS]);
    }
    if (!Failed())
        k[NDB_TOC] = NetTOCCreate(p);
    if (Failed())
        NextErrorTrap();
}

// Runs under the error trap of NetDatabaseCreate with the configuration active. Each step uses
// what the one before it left: the server facts choose the requests, the database number goes into
// them, and the components are made from the finished configuration.
void OpenSteps(VirtualDatabase_t* db, NetDBPrivate* p) {
    ReadServerFacts(p);
    // A failed login is not an error yet. It has to be cleared, because Exchange treats any error
    // still set as a failure of its own request.
    if (UserLogin(p->access, p->session, nullptr, nullptr, nullptr) != SA_LOGIN_OK)
        ClearError();  // the server refuses the open itself when it must
    OpenOnServer(p);
    ReadInformation(p);
    TakeFieldCache(p);
    ConfigObject_t* c = p->configLocked;
    // A server of level 6 or below gets its contents flag turned off even when it reported one.
    // This is done before the components are made, so they find the corrected value.
    if (p->level <= 6 && ConfigGetNumericValue(c, CFG_BANG10_TOC, 0) != 0)
        ConfigStoreNumericValue(c, CFG_BANG10_TOC, 0);
    MakeComponents(p);
    // Lets code that holds only the configuration find the server access and the session. The
    // entry in the handle register is released in Destroy before the configuration goes.
    HandleRegStore(c, CFG_SERVER_ACCESS, reinterpret_cast<uptr>(p->access), nullptr);
    ConfigStoreItem(c, CFG_SERVER_CONNECTION, &p->session, sizeof(i32));
    SIInitializeStructureIndexInformation(c);
    (void)db;
}

// ---- database operations ----------------------------------------------------------------

int VolumesPresent(VirtualDatabase_t* db) {
    // During a refresh the connection is not asked, and the database simply counts as present.
    if (gRefreshRunning)
        return 1;
    NetDBPrivate* p = P(db);
    return p->access->IsConnected(p->access, p->session) != 0 ? 1 : 0;
}

// Returns 0 for the same code and -1 otherwise, also for a null code. The comparison is exact,
// including case. It activates the configuration itself, so the database need not be active.
int CompareCode(VirtualDatabase_t* db, const char* code) {
    NetDBPrivate* p = P(db);
    ConfigObject_t* c = As<ConfigObject_t>(p->config);
    ConfigActivate(c);
    bool same =
        code != nullptr && std::strcmp(ConfigGetStringValue(c, CFG_L01_CODE, ""), code) == 0;
    ConfigDeActivate(c);
    return same ? 0 : -1;
}

mmHandle OpenFile(VirtualDatabase_t* db, const char* /*code*/, const char* tag) {
    NetDBPrivate* p = P(db);
    // There is no file without a tag, nor while the database has no number on the server, that is
    // before the open and after the close.
    if (tag == nullptr || p->databaseNumber == 0)
        return nullptr;
    NetFileSource source{p->access, p->session, p->databaseNumber, p->fileOwner, p->fieldCache};
    return NetVXFileCreate(&source, tag);
}

// Goes through the full open sequence again, starting from this database's configuration, of which
// the new database makes its own copy. Null when that open fails.
VirtualDatabase_t* Reopen(VirtualDatabase_t* db) {
    NetDBPrivate* p = P(db);
    return NetDatabaseCreate(p->access, p->session, As<ConfigObject_t>(p->config));
}

// The first activation fills the object's public pointers from the component handles; nested ones
// just count. Those pointers hold until the matching last DeActivate, so callers must keep the two
// calls in pairs.
int Activate(VirtualDatabase_t* db) {
    if (!CoreFirstActivation(&db->activations))
        return 1;
    NetDBPrivate* p = P(db);
    db->privateData = p;
    mmHandle* k = p->components;
    db->config = As<ConfigObject_t>(p->config);
    ConfigActivate(db->config);
    db->fieldTable = As<FieldTableObject_t>(k[NDB_FIELDS]);
    db->stopwords = As<StndBtreeObject_t>(k[NDB_STOPWORDS]);
    db->dictionary = As<DCObject_t>(k[NDB_DICTIONARY]);
    db->searchEngine = As<SearchEngineObject_t>(k[NDB_SEARCH]);
    db->extractor = As<RecordExtractorObject_t>(k[NDB_EXTRACTOR]);
    db->thesaurus = As<ThesaurusObject_t>(k[NDB_THESAURUS]);
    db->help = As<DatabaseHelpObject_t>(k[NDB_HELP]);
    db->toc = As<TOCObject_t>(k[NDB_TOC]);
    db->metadataHelper = nullptr;
    db->word = 0;
    db->graphics = As<GraphicsProviderObject_t>(k[NDB_GRAPHICS]);
    return 1;
}

void DeActivate(VirtualDatabase_t* db) {
    // The test for 0 keeps an unmatched call from taking the count below zero.
    if (db->activations == 0 || !CoreLastDeactivation(&db->activations))
        return;
    // The configuration is reached through the cached pointer, so this comes before the cached
    // members are cleared.
    ConfigDeActivate(db->config);
    VirtualDatabaseClearCached(db);
}

i32 OnClose(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<NetRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    r->state = NET_REQ_DONE;
    return 1;
}

// Needs a live session, so Destroy calls it before Disconnect. The result of the wait is not
// looked at.
void CloseOnServer(NetDBPrivate* p) {
    NetRequest r;
    NetRequestBegin(&r, KRS_CLOSEDB);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(p->databaseNumber);
    NetRequestSend(&r, p->access, p->session, SA_TRAFFIC_DBMISC, 0, &r, OnClose);
    NetRequestWait(&r, p->access, p->session);
    ClearError();  // a close the server refuses changes nothing here
}

void DestroyComponents(NetDBPrivate* p) {
    mmHandle* k = p->components;
    CoreHandleDestroy<DatabaseHelpObject_t>(k[NDB_HELP]);
    CoreHandleDestroy<FieldTableObject_t>(k[NDB_FIELDS]);
    CoreHandleDestroy<StndBtreeObject_t>(k[NDB_STOPWORDS]);
    CoreHandleDestroy<DCObject_t>(k[NDB_DICTIONARY]);
    CoreHandleDestroy<ThesaurusObject_t>(k[NDB_THESAURUS]);
    CoreHandleDestroy<SearchEngineObject_t>(k[NDB_SEARCH]);
    // The extractor was given the graphics provider in MakeComponents, so it goes first and never
    // outlives it.
    CoreHandleDestroy<RecordExtractorObject_t>(k[NDB_EXTRACTOR]);
    CoreHandleDestroy<GraphicsProviderObject_t>(k[NDB_GRAPHICS]);
    CoreHandleDestroy<TOCObject_t>(k[NDB_TOC]);
}

// Also cleans up after an open that stopped halfway: each stage checks whether its part was
// reached. The object's own handle is not freed here; NetDatabaseCreate does that itself on
// failure. A second call finds privateHandle null and does nothing.
void Destroy(VirtualDatabase_t* db) {
    if (db->privateHandle == nullptr)
        return;
    NetDBPrivate* p = P(db);
    ConfigObject_t* c = As<ConfigObject_t>(p->config);
    // The client transformations and the structure index are ended through the active database, so
    // this must happen while the components and the configuration still exist.
    if (p->databaseNumber != 0 && p->components[NDB_EXTRACTOR] != nullptr) {
        db->Activate(db);
        VDBClearClientTransformations(db);
        SITerminateStructureIndexInformation(c);
        db->DeActivate(db);
    }
    DestroyComponents(p);
    ReleaseFieldCache(p);
    if (p->databaseNumber != 0) {
        CloseOnServer(p);
        p->databaseNumber = 0;
    }
    // The database takes over the session it was created with and gives it up here, also when the
    // open failed.
    if (p->session != 0)
        p->access->Disconnect(p->access, p->session);
    if (c != nullptr) {
        ConfigActivate(c);
        // The register entries hang on the configuration's items, so they are released while it is
        // active and before it is destroyed.
        HandleRegRelease(c, nullptr);
        ConfigDeActivate(c);
        ConfigDestroy(c);
        mmFree(p->config);
    }
    mmFree(db->privateHandle);
    db->privateHandle = nullptr;
    VirtualDatabaseClearCached(db);
    db->activations = 0;
}

// A single database; its components are cached while it is active.
constexpr VirtualDatabase_t kDatabaseTemplate = {
    VirtualDatabaseSelfAsMember,
    VirtualDatabaseOneMember,
    VirtualDatabaseAddNoMember,
    VolumesPresent,
    CompareCode,
    OpenFile,
    Reopen,
    Activate,
    DeActivate,
    Destroy,
    VDB_TYPE_REMOTE,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    nullptr,
    nullptr,
    nullptr,
    0,
};

// ---- the list ----------------------------------------------------------------------------

// The list keeps its own copies of the entries of its last refresh: the
// server access holds only the list of the last GetDatabaseList, which a
// refresh of another list over the same access replaces (and frees) while
// this list's entries may still be in use.
struct NetDBListPrivate {
    ServerAccess_t* access;
    ServerAccess_t* locked;
    i32 count;
    mmHandle entries;  // count configuration object handles (copies)
};

// Relies on count being the number of filled slots. Both fields are reset, so it can be called
// again, or on a list that was never refreshed.
void FreeEntries(NetDBListPrivate* p) {
    if (p->entries != nullptr) {
        auto* handles = static_cast<mmHandle*>(mmLock(p->entries));
        for (i32 i = 0; i < p->count; ++i) {
            ConfigDestroy(As<ConfigObject_t>(handles[i]));
            mmFree(handles[i]);
        }
        mmFree(p->entries);
    }
    p->entries = nullptr;
    p->count = 0;
}

// Copies the server access's present list into the list's own entries.
void CopyEntries(NetDBListPrivate* p) {
    FreeEntries(p);
    // An access without a list counts as an empty one. The old entries are already gone by then,
    // so the list ends up empty and does not keep outdated entries.
    const i32 n = p->access->databases != nullptr ? p->access->databaseCount : 0;
    if (n <= 0)
        return;
    p->entries =
        mmAlloc(static_cast<u32>(n) * sizeof(mmHandle), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* from = static_cast<mmHandle*>(mmLock(p->access->databases));
    auto* to = static_cast<mmHandle*>(mmLock(p->entries));
    for (i32 i = 0; i < n; ++i)
        to[i] = NetConfigCopy(As<ConfigObject_t>(from[i]));
    // Set last, when every slot holds its copy.
    p->count = n;
}

NetDBListPrivate* LP(DBList_t* list) {
    return static_cast<NetDBListPrivate*>(mmLock(list->privateHandle));
}

// The first activation locks the server access and the matching last ListDeActivate unlocks it;
// calls in between only change the count.
void ListActivate(DBList_t* list) {
    if (list->activations++ == 0) {
        NetDBListPrivate* p = LP(list);
        list->privateData = p;
        p->locked = ServerAccessLock(p->access);
    }
}

void ListDeActivate(DBList_t* list) {
    if (list->activations <= 0 || --list->activations != 0)
        return;
    NetDBListPrivate* p = LP(list);
    ServerAccessUnlock(p->access);
    p->locked = nullptr;
    list->privateData = nullptr;
}

void ListDestroy(DBList_t* list) {
    if (list->privateHandle == nullptr)
        return;
    // Unwinds activations still open, so that the lock on the server access is given back before
    // the private block goes.
    while (list->activations > 0)
        ListDeActivate(list);
    FreeEntries(LP(list));
    mmFree(list->privateHandle);
    list->privateHandle = nullptr;
}

void ListAddList(DBList_t*, DBList_t*) {}

u32 ListCount(DBList_t* list) {
    return static_cast<u32>(LP(list)->count);
}

// The configuration still belongs to the list: the pointer is good until the next refresh or the
// list's end. Null for an index past the end, so an empty list gives null for index 0 too.
ConfigObject_t* ListGetInfo(DBList_t* list, u32 index) {
    NetDBListPrivate* p = LP(list);
    if (index >= static_cast<u32>(p->count) || p->entries == nullptr)
        return nullptr;
    return As<ConfigObject_t>(static_cast<mmHandle*>(mmLock(p->entries))[index]);
}

VirtualDatabase_t* ListOpen(DBList_t* list, u32 index) {
    ConfigObject_t* config = ListGetInfo(list, index);
    // Checked before connecting, so a heading or a wrong index does not cost a session.
    if (config == nullptr || IsHeading(config))
        return nullptr;
    NetDBListPrivate* p = LP(list);
    // By the entry's own server (the access's list may be another list's).
    i32 session = SAConnectEntry(p->access, config);
    if (session == 0)
        return nullptr;
    return NetDatabaseCreate(p->access, session, config);
}

// Remote databases are not found by volume: the answer is always -1, with a count of 0 when the
// caller wants one.
i32 ListLocateVolume(DBList_t*, const char*, u32* count) {
    if (count != nullptr)
        *count = 0;
    return -1;
}

// Gives the index of the first entry whose code matches exactly, or -1. With the same code twice,
// the later entry is not reached.
i32 ListLocate(DBList_t* list, const char* code) {
    if (code == nullptr)
        return -1;
    const u32 n = ListCount(list);
    for (u32 i = 0; i < n; ++i) {
        ConfigObject_t* c = ListGetInfo(list, i);
        if (c == nullptr)
            continue;
        ConfigActivate(c);
        bool same = std::strcmp(ConfigGetStringValue(c, CFG_L01_CODE, ""), code) == 0;
        ConfigDeActivate(c);
        if (same)
            return static_cast<i32>(i);
    }
    return -1;
}

// Returns 0 and leaves the entries alone when refreshing is switched off or one is already
// running. Otherwise it has the access fetch its list and copies it at once, before another list
// can replace it.
int ListRefresh(DBList_t* list) {
    if (!gRefresh || gRefreshRunning)
        return 0;
    NetDBListPrivate* p = LP(list);
    gRefreshRunning = 1;
    i32 count = 0;
    p->access->GetDatabaseList(p->access, 0, &count);
    CopyEntries(p);
    gRefreshRunning = 0;
    return 1;
}

constexpr DBList_t kListTemplate = {
    ListActivate,     ListDeActivate, ListDestroy, ListAddList, ListCount, ListGetInfo, ListOpen,
    ListLocateVolume, ListLocate,     ListRefresh, 0,           nullptr,   nullptr,
};

}  // namespace

// ---- exported ---------------------------------------------------------------------------

DBList_t* NetDBListCreate(ConfigObject_t* config) {
    ServerAccess_t* access = gNetSA;
    if (access == nullptr)
        return nullptr;
    // Copies the caller's settings into the server access's own configuration, so they hold for
    // everything that uses this access and not just for this list.
    if (config != nullptr && access->config != nullptr) {
        auto* own = As<ConfigObject_t>(access->config);
        ConfigActivate(config);
        ConfigActivate(own);
        const void* value = nullptr;
        u32 length = 0;
        for (const char* tag = ConfigFirstItem(config, &value, &length); tag != nullptr;
             tag = ConfigNextItem(config, &value, &length))
            ConfigStoreItem(own, tag, value, length);
        ConfigDeActivate(own);
        ConfigDeActivate(config);
    }
    // Creating a list switches refreshing on again for the whole process, even after
    // NetDBListSetRefresh(0).
    gRefresh = 1;
    DBList_t* list = nullptr;
    CoreHandleCreate(&list, kListTemplate, kCategory);
    list->privateHandle = mmAlloc(sizeof(NetDBListPrivate), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    LP(list)->access = access;
    return list;
}

// Returns the old setting so that a caller can switch refreshing off for a while and then put it
// back.
i32 NetDBListSetRefresh(i32 on) {
    i32 previous = gRefresh;
    gRefresh = on;
    return previous;
}

// Makes the object, copies the configuration and runs the open under an error trap. It returns
// either a fully opened database or null with everything undone. Once past the first check it owns
// the session, which a failed open disconnects.
VirtualDatabase_t* NetDatabaseCreate(ServerAccess_t* access, i32 session, ConfigObject_t* config) {
    if (access == nullptr || config == nullptr || IsHeading(config))
        return nullptr;
    // The access through which the client character transformations (and
    // the field sets) reach a database's configuration: a program that
    // opens only a server's databases has built no local one to install it.
    if (!DatabaseGroupAccessGet())
        DatabaseGroupAccessSet(LocalDatabaseGroupAccess());
    VirtualDatabase_t* db = nullptr;
    mmHandle handle = CoreHandleCreate(&db, kDatabaseTemplate, kCategory);
    db->privateHandle = mmAlloc(sizeof(NetDBPrivate), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    NetDBPrivate* p = P(db);
    std::memset(p, 0, sizeof *p);
    p->database = handle;
    p->access = access;
    p->session = session;
    // The open writes many items into the configuration, so it works on a copy; the caller's
    // entry, often one of a list's, stays as it was.
    p->config = NetConfigCopy(config);
    p->configLocked = As<ConfigObject_t>(p->config);
    p->hotlinkType = ut_HLGetHotlinkType;
    p->isCrossReference = ut_HLIsCrossReference;
    ConfigActivate(p->configLocked);
    int landed = ErrorTrapRun([&] { OpenSteps(db, p); });
    ConfigDeActivate(p->configLocked);
    // Both tests are needed: a step can leave through the trap, or return normally with an error
    // set.
    if (landed || Failed()) {
        // Saved first because Destroy may close the database on the server, and CloseOnServer
        // clears the error. It is set again below so that the caller learns why the open failed.
        const u32 code = LastErrorCode();
        Destroy(db);
        mmFree(handle);
        SATrafficNotice(access, SA_TRAFFIC_DONE, nullptr, session);
        if (code > ERR_WARNING && !Failed())
            SetError(code);
        return nullptr;
    }
    return db;
}

// Puts the process-wide values back to their starting state, so owner numbers begin at 1 again and
// refreshing is on.
void NetDatabaseResetForTests() {
    gRefresh = 1;
    gRefreshRunning = 0;
    gFieldCache = nullptr;
    gFieldCacheUsers = 0;
    gNextFileOwner = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_REMOTE, NetDatabaseResetForTests);
