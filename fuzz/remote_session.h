// What a user does with a database of a NEB server, the same in the
// server_session target (replies from the fuzzer's bytes) and when its seeds
// are recorded from the fake server: the server's list read, MINI opened,
// its index browsed, searches counted and their records read.
#pragma once

#include "core/localdb/netdb.h"
#include "core/remote/netsock.h"
#include "core/remote/srvaccess.h"
#include "fuzz/fuzz.h"

namespace kvfuzz {

// Engine forms as the find parser sends them to a server.
inline constexpr const char* kRemoteForms[] = {"\"HEART\"", "AND(\"LUNG\",\"CANCER\")"};

// Lists the server's databases, opens MINI and hands it, activated, to
// body(db); everything is let go afterwards, also when an error trap is
// left. A log hook given takes the server access's log (the records a page
// brought, as the program's usage log does).
template <class Body>
void WithRemoteMini(const char* address, const char* directory, Body&& body,
                    SALogHook hook = nullptr) {
    ServerAccess_t* access = NetServerAccessCreate(nullptr, nullptr, directory);
    if (!access)
        return;
    Finally freeAccess([&] { ServerAccessDestroy(access); });
    if (hook != nullptr)
        SALogTo(access, hook);
    const char* const servers[] = {address};
    access->SetServerList(access, servers, 1);
    DBList_t* list = NetDBListCreate(nullptr);
    if (!list)
        return;
    Finally freeList([&] {
        while (list->activations > 0)
            list->DeActivate(list);
        list->Destroy(list);
        mmFree(list);
    });
    list->Activate(list);
    if (list->Refresh(list) != 1)
        return;
    const i32 at = list->Locate(list, "MINI");
    if (at < 0)
        return;
    VirtualDatabase_t* db = list->Open(list, static_cast<u32>(at));
    if (!db)
        return;
    Finally close([&] {
        while (db->activations > 0)
            db->DeActivate(db);
        db->Destroy(db);
        mmFree(db);
    });
    db->Activate(db);
    body(db);
}

inline void RemoteSession(const char* address, const char* directory) {
    WithRemoteMini(address, directory, [](VirtualDatabase_t* db) {
        MiniVolume::Browse(db->dictionary);
        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->Activate(se);
        Finally deactivateSe([&] { se->DeActivate(se); });
        re->Activate(re);
        Finally deactivateRe([&] { re->DeActivate(re); });
        for (const char* form : kRemoteForms) {
            ClearError();
            MiniVolume::CountAndRead(se, re, form);
        }
    });
}

}  // namespace kvfuzz
