// Remote databases in the object layer's tests: the fake NEB server on
// 127.0.0.1 (tools/fakeneb) with a server access over it, and the
// object-layer list over the servers' databases.
//
//   StartList();                         // the environment first
//   StartServer(script);                 // the server and the access
//   auto remote = RemoteList();          // typed remote, refreshed
//   core_Database* db = remote->CreateDB("RMIN");
// Databases and lists made go before the tear-down (the access goes there).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/localdb/netdb.h"
#include "core/remote/srvaccess.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/volbuild/volbuild.h"
#include "wrap/tests/wrap_db_support.h"

// The list over the servers' databases, typed remote as the server
// connection types its own.
class WrapRemoteList : public core_CoreDBList {
  public:
    explicit WrapRemoteList(DBList_t* list) : core_CoreDBList(DBListHandle(list, 0)) {
        list_type_ = RemoteList;
    }
};

// The script lines of a database's records (the builder's field texts as
// they stand) under the server's database id.
inline std::string WrapRemoteRecordLines(const volbuild::DatabaseSpec& spec,
                                         const std::string& id) {
    std::string lines;
    for (const volbuild::RecordSpec& r : spec.records) {
        lines += "record " + id + " = ";
        for (size_t i = 0; i < r.values.size(); ++i)
            lines += (i ? "|" : "") + r.values[i].first + "=" + r.values[i].second;
        lines += "\n";
    }
    return lines;
}

// A server of the current family offering RMIN: MINI's records, fields TI
// and AB; extra lines follow.
inline std::string WrapRemoteMiniServer(const std::string& extra = "") {
    return "info SERVERID = SRV\ninfo SERVERNAME = Fake\ninfo PREFIX = NEB\ninfo VERSION = 10\n"
           "info LOGINREQ = 0\n"
           "db DBID=RMIN;DBNAME=Remote mini;IPNAME=Six records;NRECS=6;VX$DBSETID=RM\n"
           "field RMIN = FLDABBREV=TI;FLDTYPE=W;FLDNAME=Title;SEARCH=1;DISPLAY=1;INDEX=1\n"
           "field RMIN = FLDABBREV=AB;FLDTYPE=W;FLDNAME=Abstract;SEARCH=1;DISPLAY=1;INDEX=2\n" +
           WrapRemoteRecordLines(volbuild::MiniSpec(), "RMIN") + extra;
}

class WrapRemoteTest : public WrapDbTest {
  protected:
    void TearDown() override {
        if (access_)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        server_.reset();
        WrapDbTest::TearDown();
    }

    // The fake server with the script, and a server access over it alone.
    void StartServer(const std::string& script) {
        server_ = std::make_unique<kvtest::FakeNeb>(script);
        ASSERT_GT(server_->Port(), 0);
        access_ = NetServerAccessCreate(nullptr, nullptr, dir_.string().c_str());
        ASSERT_NE(access_, nullptr);
        const std::string address = server_->Address();
        const char* servers[1] = {address.c_str()};
        ServerAccess_t* access = ServerAccessLock(access_);
        access->SetServerList(access, servers, 1);
        ServerAccessUnlock(access_);
    }

    // A new list over the servers' databases, refreshed.
    std::unique_ptr<WrapRemoteList> RemoteList() {
        DBList_t* core = NetDBListCreate(nullptr);
        if (!core)
            return nullptr;
        auto list = std::make_unique<WrapRemoteList>(core);
        list->Refresh();
        return list;
    }

    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
};
