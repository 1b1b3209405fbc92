// Remote databases over the fake server: MINI's records (from the volume
// builder's description, so that remote answers can be checked against the
// local ones) as the fake server's script, and a fixture that lists the
// server's databases and opens them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/thesobj.h"
#include "core/localdb/netdb.h"
#include "core/remote/tests/remote_test_support.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/volbuild/volbuild.h"

namespace remotetest {

// The script lines of a database's records and stopwords (the builder's
// field texts as they stand).
inline std::string RecordLines(const volbuild::DatabaseSpec& spec, const std::string& id) {
    std::string lines;
    for (const volbuild::RecordSpec& r : spec.records) {
        lines += "record " + id + " = ";
        for (size_t i = 0; i < r.values.size(); ++i)
            lines += (i ? "|" : "") + r.values[i].first + "=" + r.values[i].second;
        lines += "\n";
    }
    std::string stop;
    for (const std::string& w : spec.stopwords)
        stop += (stop.empty() ? "" : ",") + w;
    if (!stop.empty())
        lines += "stopwords " + id + " = " + stop + "\n";
    return lines;
}

// A server of the given prefix and level offering MINI (with its records)
// and TOCDB (a table of contents), and a heading.
inline std::string MiniServer(const std::string& prefix, int level, const std::string& extra = "") {
    return "info SERVERID = SRV\ninfo SERVERNAME = Fake\ninfo PREFIX = " + prefix +
           "\ninfo VERSION = " + std::to_string(level) +
           "\ninfo LOGINREQ = 0\n"
           "db DBID=MINI;DBNAME=Mini database;IPNAME=Six records;NRECS=6;CANPRINT=1;"
           "DATESCOVERED=1990-1999;TOC=1;SHORTNAME=Mini;VX$DBSETID=MI;THESAURUS=MESH\n"
           "db DBID=HEAD;DBNAME=Heading;VX$DBSETID=$GROUP;INDENT=0\n" +
           RecordLines(volbuild::MiniSpec(), "MINI") + "dbtag MINI X01 = first tag\n" + extra;
}

class NetDBTest : public RemoteTest {
  protected:
    void Start(const std::string& script) {
        server_ = std::make_unique<kvtest::FakeNeb>(script);
        access_ = Access({server_->Address()});
        list_ = NetDBListCreate(nullptr);
        ASSERT_NE(list_, nullptr);
        list_->Activate(list_);
        ASSERT_EQ(list_->Refresh(list_), 1);
    }

    void TearDown() override {
        for (VirtualDatabase_t* db : open_) {
            while (db->activations > 0)
                db->DeActivate(db);
            db->Destroy(db);
            mmFree(db);
        }
        open_.clear();
        if (list_ != nullptr) {
            list_->DeActivate(list_);
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
        if (access_ != nullptr)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        server_.reset();
        RemoteTest::TearDown();
    }

    // Opens the entry and keeps the database for the tear-down (null kept
    // out).
    VirtualDatabase_t* Open(const char* code) {
        i32 at = list_->Locate(list_, code);
        if (at < 0)
            return nullptr;
        VirtualDatabase_t* db = list_->Open(list_, static_cast<u32>(at));
        if (db != nullptr)
            open_.push_back(db);
        return db;
    }

    // Closes a database opened by Open.
    void Close(VirtualDatabase_t* db) {
        for (size_t i = 0; i < open_.size(); ++i)
            if (open_[i] == db)
                open_.erase(open_.begin() + static_cast<long>(i));
        while (db->activations > 0)
            db->DeActivate(db);
        db->Destroy(db);
        mmFree(db);
    }

    // MINI's fields in the database's (active) field table.
    static void AddMiniFields(VirtualDatabase_t* db) {
        FieldTableObject_t* t = db->fieldTable;
        t->Activate(t);
        u32 position = 0;
        for (const char* name : {"TI", "AB"}) {
            FieldInfo_t r{};
            std::strncpy(r.shortName, name, sizeof r.shortName - 1);
            r.position = position++;
            r.firstNumber = r.lastNumber = position;
            r.flags = FIELD_SEARCHABLE;
            t->AddField(t, &r);
        }
        t->DeActivate(t);
    }

    size_t Sent(int type) const { return server_->Requests(type).size(); }

    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
    DBList_t* list_ = nullptr;
    std::vector<VirtualDatabase_t*> open_;
};

// A server's database with its thesaurus activated; the tear-down lets go
// of the thesaurus before the database.
class NetThesaurusTest : public NetDBTest {
  protected:
    ThesaurusObject_t* OpenThesaurus(const std::string& script, const char* code) {
        Start(script);
        if (HasFatalFailure())
            return nullptr;
        VirtualDatabase_t* db = Open(code);
        EXPECT_NE(db, nullptr) << LastErrorMsg();
        if (db == nullptr)
            return nullptr;
        db->Activate(db);
        db->thesaurus->Activate(db->thesaurus);
        return db->thesaurus;
    }

    void TearDown() override {
        for (VirtualDatabase_t* db : open_)
            while (db->thesaurus != nullptr && db->thesaurus->activations > 0)
                db->thesaurus->DeActivate(db->thesaurus);
        NetDBTest::TearDown();
    }
};

}  // namespace remotetest
