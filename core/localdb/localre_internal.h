// Private state of the local record extractor, shared by its source files.
#pragma once

#include "core/dbfiles/cooker.h"
#include "core/localdb/localre.h"
#include "core/runtime/pipe.h"

namespace localre {

constexpr u32 kPrivateCategory = 13;
constexpr u32 kTextCategory = 9;
// The record number before the first PositionRE.
constexpr u32 RE_NO_RECORD = 0xFFFFFFFF;

struct LocalREPrivate_t {
    RecordExtractorObject_t base;  // the base record as RECreate left it
    mmHandle self;
    u32 copy;  // made by LocalRECopyCreate
    char code[17];
    FieldTableObject_t* fields;
    ConfigObject_t* config;  // the information configuration given at creation
    FieldInfo_t field;       // the current field record
    FieldInfo_t keptField;   // a field record handed out without moving
    i32 currentIndex;
    i32 currentField;  // -1 = none
    u32 currentInstance;
    Array_t instances;
    u32 instancesMade;
    u32 indexCount;
    Array_t fieldList;
    u32 fieldListCount;
    u32 hitField;
    u32 instanceCount;
    LocalREEntry_t entry;  // the current instance
    u32 aheadCounter;
    i32 aheadIndex;
    RERecord_t record;  // the current descriptor (its hits live in `hits`)
    u32 recordSet;
    TxtFileObject_t text;
    TextIndexObject_t index;
    u32 filesMade;
    u32 fileId;  // identity of the record text file in the shared cache
    Array_t hits;
    u32 hitsHeld;
    u32 hitCount;
    PipeObject_t pipe;   // the record pipe (slot 18)
    PipeObject_t inner;  // over the current text
    u32 refill;
    mmHandle graphicFile;
    PipeObject_t filePipe;
    u32 filePipeInUse;
    i32 cacheClient;  // -1 = no cache
    u32 cacheActive;
    mmHandle graphics;
    mmHandle bos;
    VirtualDatabase_t* database;
    ConfigObject_t* dbConfig;
    u32 d70;
    u32 cookerChoice;  // 1: the plain cook
    u32 pcFlag;
    mmHandle hitElement;
    u32 ftSuppress;
    Array_t providerValues;  // ProviderValue
    u32 providerTableMade;
    u32 providerHigh;
};

// An entry of the provider value table.
struct ProviderValue {
    mmHandle value;
    i32 length;  // -1: no value
    u32 asked;   // 1 while being asked, 2 once answered or refused
};

// The text of an instance: a handle (owned: the caller frees it) and its
// length; fresh when it was cooked now rather than found in the cache.
struct InstanceText {
    mmHandle handle;
    u32 length;
    bool owned;
    bool fresh;
    u32 wideTable;
    // Where a fresh text goes in the shared cache.
    bool cacheable;
    i32 hitSetTag;
    u32 mode;
};

LocalREPrivate_t* Priv(RecordExtractorObject_t* re);
bool MakeFiles(LocalREPrivate_t* p);

void ResetPipe(LocalREPrivate_t* p);
void LoadPipe(LocalREPrivate_t* p, mmHandle text, u32 length, bool gift);
void Refill(LocalREPrivate_t* p);
InstanceText ReadInstance(LocalREPrivate_t* p, u32 mode);
void ReleaseInstanceText(InstanceText& text);

bool ProviderValueAvailable(LocalREPrivate_t* p, const LocalREEntry_t& entry);
void FreeProviderValues(LocalREPrivate_t* p);

int FollowHotlink(RecordExtractorObject_t* re, const char* hotlink, u32 length);

u32 TextFileIdentity(const char* path);
void CacheJoin(LocalREPrivate_t* p, u32 capacity);
void CacheLeave(LocalREPrivate_t* p);
void CacheUse(LocalREPrivate_t* p, bool on);
void CachePut(LocalREPrivate_t* p, const InstanceText& text);

}  // namespace localre
