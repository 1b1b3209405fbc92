// Fault injection on the main road of the core (the harness and its seams:
// tools/testsupport/faultplan.h): opening, counting, positioning and reading
// local databases, the search history and settings files, a LARGE search
// under a budget of a few pages, remote databases under failing sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/toc.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/localdb/netdb.h"
#include "core/remote/msglog.h"
#include "core/remote/netfile.h"
#include "core/remote/pwcode.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/runtime/array.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/native.h"
#include "core/runtime/tagfile.h"
#include "core/runtime/unwind.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/findparse.h"
#include "core/search/seobject.h"
#include "core/search/snode.h"
#include "core/search/srchhist.h"
#include "tools/testsupport/faultplan.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/tagfile.h"
#include "tools/volbuild/volbuild.h"

namespace {

using namespace kvfault;

class FaultInjectionTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        InstallFaultSeams();
    }
    void TearDown() override {
        g_plan = Plan();
        g_disc = Disc();
        CloseRemote();
        server_.reset();
        if (dump_)
            std::fclose(dump_);
        dump_ = nullptr;
        VolumeTest::TearDown();
    }

    void ChooseVolumeOs(VolumeOs& os) override {
        VolumeTest::ChooseVolumeOs(os);
        FaultyVolumeOs(os);
    }

    // Scans the volumes into a new list and opens the database through it;
    // null on failure.
    VirtualDatabase_t* ScanAndOpen(const char* code) {
        DestroyList();
        StartVolumes();
        list_ = LocalDBListCreate(nullptr);
        if (!list_)
            return nullptr;
        return OpenListed(code);
    }
    // Opens the database through the current list; null when it is not
    // listed or fails to open.
    VirtualDatabase_t* OpenListed(const char* code) {
        list_->Activate(list_);
        const i32 index = list_->Locate(list_, code);
        VirtualDatabase_t* db = index >= 0 ? list_->Open(list_, static_cast<u32>(index)) : nullptr;
        list_->DeActivate(list_);
        if (db)
            open_.push_back(db);
        return db;
    }

    // ---- searches -----------------------------------------------------------

    // Opens the database (MINI unless told) with failures off and holds it,
    // its engine and its extractor active (as the object layer does).
    void PrepareMini(const char* code = "MINI") {
        db_ = ScanAndOpen(code);
        ASSERT_NE(db_, nullptr) << LastErrorMsg();
        db_->Activate(db_);
        db_->searchEngine->Activate(db_->searchEngine);
        db_->extractor->Activate(db_->extractor);
    }
    void CleanupMini() {
        if (parser_) {
            FindParserDestroy(parser_);
            mmFree(parser_);
            parser_ = nullptr;
        }
        if (db_) {
            db_->searchEngine->DeActivate(db_->searchEngine);
            db_->extractor->DeActivate(db_->extractor);
            db_->DeActivate(db_);
            db_ = nullptr;
        }
        CloseAll();
        DestroyList();
        NativeFSTerminate();
        ClearError();
    }

    struct Found {
        u32 records = 0, hits = 0;
        std::vector<u32> numbers;
    };

    // Parses the statement over the open database, counts it and positions
    // every hit (the first `positions`); false on a reported failure.
    bool Search(const char* statement, Found* found, u32 positions = 0xFFFFFFFF) {
        if (!parser_) {
            FindParserDatabase seam;
            LocalDatabaseFillParserSeam(db_, &seam);
            parser_ = UIFindParserCreate(&seam, 0, 1);
            FindParserActivate(parser_);
        }
        UIParserError_t e{};
        if (FindParserParse(parser_, statement, &e) != 1)
            return false;
        UIParserResult_t r{};
        FindParserSkiptoElement(parser_, 0, &r);
        const std::string form = r.engineForm ? static_cast<const char*>(r.engineForm) : "";
        mmFree(r.statement);
        mmFree(r.engineForm);
        SearchEngineObject_t* se = db_->searchEngine;
        se->SetSearch(se, form.c_str());
        HitCount_t c{};
        if (se->CountHits(se, &c, 1, 0) != 1)
            return false;
        *found = Found{c.records, c.occurrences, {}};
        for (u32 i = 0; i < c.records && i < positions; ++i) {
            if (se->PositionRE(se, nullptr, i) != 1)
                return false;
            RERecord_t current;
            RERecordInit(&current);
            OnUnwind release([&] { RERecordRelease(&current); });
            db_->extractor->GetRERecord(db_->extractor, &current, nullptr);
            found->numbers.push_back(current.recordNumber);
            RERecordRelease(&current);
        }
        return true;
    }

    // One field of a record as read: its text cooked with hits, and whether
    // an error was pending once it was read.
    struct FieldRead {
        u32 record, field;
        std::string text;
        bool error;
    };

    // Reads every field of every hit record of the last search cooked with
    // hits; false when positioning or a field's selection reported failure.
    bool ReadHitRecords(u32 records, std::vector<FieldRead>* reads) {
        SearchEngineObject_t* se = db_->searchEngine;
        RecordExtractorObject_t* re = db_->extractor;
        for (u32 i = 0; i < records; ++i) {
            if (se->PositionRE(se, nullptr, i) != 1)
                return false;
            re->SetFieldList(re, "");
            re->SetMarkupLevel(re, COOK_HITS);
            for (u32 f = 0; f < re->CountFields(re); ++f) {
                if (!re->Skipto(re, f))
                    return false;
                std::string text = kvtest::PipeText(re->recordPipe);
                reads->push_back({i, f, text, LastErrorCode() > ERR_WARNING});
            }
        }
        return true;
    }

    // ---- the search history ----------------------------------------------------

    static void SetHistory(const std::vector<std::string>& statements) {
        SrchHistTerminate();
        SrchHistInitialize();
        for (const std::string& text : statements) {
            SearchEntry_t* e = SrchHistSkipto(SrchHistGetCount() + 1);
            e->statement = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, 5, 0);
            std::memcpy(mmLock(e->statement), text.c_str(), text.size() + 1);
        }
    }
    static std::vector<std::string> HistoryFrom(u32 first) {
        std::vector<std::string> out;
        for (u32 n = first; first > 0 && n <= SrchHistGetCount(); ++n) {
            mmHandle h = SrchHistSkipto(n)->statement;
            out.push_back(h ? static_cast<const char*>(mmLock(h)) : "<none>");
        }
        return out;
    }
    // The names of the files in a directory of the scratch directory.
    std::vector<std::string> Directory(const char* name) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / name))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file saved over in a directory of its own is there alone after a
    // save. Only where every call after the failure is refused (the removal
    // of the temporary file too) may its temporary file stay beside it,
    // under a name no one reads; the next save replaces it.
    void ExpectSavedAlone(const char* directory, const std::string& name) const {
        const std::vector<std::string> names = Directory(directory);
        if (g_plan.mode == Mode::Persistent && names.size() == 2 && names[1] == name + ".$$$") {
            EXPECT_EQ(names[0], name);
            return;
        }
        EXPECT_EQ(names, std::vector<std::string>{name}) << "a temporary file left behind";
    }

    // ---- a remote database on the fake server ---------------------------------------

    // Starts the fake server (once) and makes a server access to it, its
    // messages dumped to a file.
    void PrepareRemote() {
        if (!server_) {
            const std::string extra = "user alice = " + kPassword +
                                      "\nsalt = xY\nfile cfile:motd\n" + kServerNote + "end\n" +
                                      kContentsScript;
            std::string script = remotetest::MiniServer("VX$", 8, extra);
            const std::string open = "info LOGINREQ = 0";
            script.replace(script.find(open), open.size(), "info LOGINREQ = 1");
            server_ = std::make_unique<kvtest::FakeNeb>(script);
            dumpPath_ = (dir_ / "messages.log").string();
            dump_ = std::fopen(dumpPath_.c_str(), "wb");
            recorder_.user = "alice";
            recorder_.password = kPassword;
            PQRLLoggingOn();
        }
        recorder_.diedRetries.clear();
        RegisterEventHandler(&recorder_.handler);
        std::filesystem::create_directories(dir_ / "NEB");
        access_ = NetServerAccessCreate(dump_, nullptr, (dir_ / "NEB").string().c_str());
        // By name, so that the name look-up takes part.
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        const char* servers[] = {address.c_str()};
        access_->SetServerList(access_, servers, 1);
    }
    void CloseRemoteDatabase() {
        if (remoteDb_) {
            while (remoteDb_->activations > 0)
                remoteDb_->DeActivate(remoteDb_);
            remoteDb_->Destroy(remoteDb_);
            mmFree(remoteDb_);
            remoteDb_ = nullptr;
        }
    }
    void CloseRemote() {
        CloseRemoteDatabase();
        CloseRemoteList();
        if (access_)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        RegisterEventHandler(nullptr);
        if (dump_)
            std::fflush(dump_);
    }
    void CloseRemoteList() {
        if (netList_) {
            netList_->DeActivate(netList_);
            netList_->Destroy(netList_);
            mmFree(netList_);
            netList_ = nullptr;
        }
    }
    // Connects and logs in (lists the server's databases) and opens MINI
    // there, each step unless done before; false on a reported failure.
    bool OpenRemoteMini() {
        if (!netList_) {
            netList_ = NetDBListCreate(nullptr);
            if (!netList_)
                return false;
            netList_->Activate(netList_);
            if (netList_->Refresh(netList_) != 1) {
                CloseRemoteList();
                return false;
            }
        }
        if (!remoteDb_) {
            const i32 at = netList_->Locate(netList_, "MINI");
            if (at < 0)
                return false;
            remoteDb_ = netList_->Open(netList_, static_cast<u32>(at));
            if (!remoteDb_)
                return false;
        }
        return true;
    }
    // Opens MINI on the server (OpenRemoteMini), counts "heart" and reads
    // the first hit's title with the hits marked; false on a reported
    // failure.
    bool SearchRemote(u32* records, std::string* title) {
        if (!OpenRemoteMini())
            return false;
        VirtualDatabase_t* db = remoteDb_;
        db->Activate(db);  // makes the engine and the extractor
        SearchEngineObject_t* se = db->searchEngine;
        RecordExtractorObject_t* re = db->extractor;
        se->Activate(se);
        re->Activate(re);
        auto release = [&] {
            re->DeActivate(re);
            se->DeActivate(se);
            db->DeActivate(db);
        };
        OnUnwind unwinding(release);
        const bool ok = [&] {
            se->SetSearch(se, "\"heart\"");
            HitCount_t c{};
            if (se->CountHits(se, &c, 1, 0) != 1)
                return false;
            *records = c.records;
            re->SetMarkupLevel(re, COOK_HITS);
            if (se->PositionRE(se, nullptr, 0) != 1 || !re->Skipto(re, 0))
                return false;
            *title = kvtest::PipeText(re->recordPipe);
            return LastErrorCode() <= ERR_WARNING;
        }();
        release();
        return ok;
    }
    // Opens MINI on the server (OpenRemoteMini) and browses its index: the
    // term at "HEART" and the two after it, each with its record count;
    // false on a reported failure.
    bool BrowseRemoteIndex(std::vector<std::string>* terms) {
        if (!OpenRemoteMini())
            return false;
        VirtualDatabase_t* db = remoteDb_;
        db->Activate(db);
        DCObject_t* dc = db->dictionary;
        dc->Activate(dc);
        OnUnwind release([&] {
            dc->DeActivate(dc);
            db->DeActivate(db);
        });
        dc->Locate(dc, "HEART");
        for (int i = 0; i < 3; ++i) {
            DictWord_t w{};
            if (dc->GetWord(dc, &w) != 0)
                return false;
            terms->push_back(std::string(w.term) + " " + std::to_string(w.records));
            dc->Next(dc);
        }
        return true;
    }
    // Opens MINI on the server (OpenRemoteMini) and walks its table of
    // contents from the top down to the second issue's articles: the titles
    // met; false on a reported failure.
    bool WalkRemoteContents(std::vector<std::string>* titles) {
        if (!OpenRemoteMini())
            return false;
        VirtualDatabase_t* db = remoteDb_;
        db->Activate(db);
        TOCObject_t* toc = db->toc;
        toc->Activate(toc);
        OnUnwind release([&] {
            toc->DeActivate(toc);
            db->DeActivate(db);
        });
        TOCData_t e{};
        auto keep = [&] {
            titles->push_back(e.title);
            return true;
        };
        return toc->Top(toc, &e) == 1 && keep() && toc->Down(toc, &e) == 1 &&
               toc->Select(toc, &e, 1) == 1 && keep() && toc->Down(toc, &e) == 1 && keep() &&
               toc->Select(toc, &e, 1) == 1 && keep();
    }
    // Reads a file of the server over a session of its own; false on a
    // reported failure.
    bool ReadServerFile(std::string* text) {
        const i32 session = access_->Connect(access_, 0);
        if (session <= 0)
            return false;
        OnUnwind release([&] { access_->Disconnect(access_, session); });
        u32 length = 0;
        mmHandle file = NetVXFileLoad(access_, session, "cfile:motd", 4096, &length);
        if (!file)
            return false;
        *text = std::string(static_cast<const char*>(file), length);
        mmFree(file);
        return true;
    }

    // Whether the password, in any of the forms the login makes of it, is
    // in the message dump or the in-memory message log.
    std::string PasswordLeak() const {
        std::vector<std::string> secrets = {kPassword};
        char code[9], twice[9], hash[14];
        KRSCodePassword(kPassword.c_str(), code);
        KRSCodePassword(code, twice);
        KRSCrypt(kPassword.c_str(), "xY", hash);
        secrets.insert(secrets.end(), {code, twice, hash});
        std::string logged = ReadFile(dumpPath_);
        for (const char* line = PQRLLogGetFirst(); line != nullptr; line = PQRLLogGetNext())
            logged += line;
        for (const std::string& secret : secrets)
            if (logged.find(secret) != std::string::npos)
                return secret;
        return "";
    }

    VirtualDatabase_t* db_ = nullptr;
    UIParserObject_t* parser_ = nullptr;

    const std::string kPassword = "s3cret-Pass";
    const std::string kServerNote = "The library closes at six.\n";
    // A volume of two issues, the second of two articles.
    const std::string kContentsScript =
        "toclevel MINI = D|1|Volume|Volumes|0\n"
        "toclevel MINI = D|2|Issue|Issues|0\n"
        "toclevel MINI = R|3|Article|Articles|7\n"
        "tocentry MINI = 0|D|Volume 1||\n"
        "tocentry MINI = 0.0|D|Issue 1||\n"
        "tocentry MINI = 0.1|D|Issue 2||\n"
        "tocentry MINI = 0.1.0|R|Heart|1|*R\n"
        "tocentry MINI = 0.1.1|R|Lung|2|*R\n";
    std::unique_ptr<kvtest::FakeNeb> server_;
    remotetest::Recorder recorder_;
    std::string dumpPath_;
    std::FILE* dump_ = nullptr;
    ServerAccess_t* access_ = nullptr;
    DBList_t* netList_ = nullptr;
    VirtualDatabase_t* remoteDb_ = nullptr;
};

// The table of scenarios; each test replays some of its rows (so that the
// test command's shards run them side by side).
class MainRoadTest : public FaultInjectionTest {
  protected:
    void ReplayRows(const std::function<bool(const std::string& name)>& pick);
};

void MainRoadTest::ReplayRows(const std::function<bool(const std::string& name)>& pick) {
    BuildMini();
    Found found_;
    std::vector<FieldRead> reads_, cleanReads_;
    std::string historyFile_, oldHistory_, newHistory_;
    std::vector<std::string> loaded_, cleanLoaded_;
    std::string clientConfig_;
    std::string tagFile_, featureFile_, oldFeature_, newFeature_;
    ConfigObject_t featureConfig_{};
    bool largeBuilt_ = false;
    u32 remoteRecords_ = 0;
    std::string remoteTitle_, cleanTitle_;
    std::vector<std::string> remoteTerms_, cleanTerms_, remoteTitles_;
    std::string serverFile_;
    Found cleanLarge_;
    mmStateForTests budget_{};
    const char* const largeStatement = "heart AND lung OR ca*";
    std::vector<FieldRead> largeReads_, cleanLargeReads_;
    bool spillRight_ = false;
    constexpr u32 kSpilled = 40000;  // ints: several windows of a spill array
    // Writes the spill array whole and reads every fifth value back;
    // answers whether all went right with no error.
    auto spillOnce = [&] {
        spillRight_ = false;
        Array_t a;
        ArrayPtrCreate(&a, sizeof(u32), nullptr, ARRAY_SPILL);
        OnUnwind release([&] { ArrayDestroy(&a, 0); });
        ArrayActivate(&a);
        bool right = true;
        for (u32 i = 0; i < kSpilled && right;) {
            u32 avail = 0;
            u32* p = static_cast<u32*>(ArrayOf(&a, i, &avail));
            right = p != nullptr;
            for (u32 k = 0; right && k < avail && i < kSpilled; ++k, ++i)
                p[k] = i * 7;
        }
        for (u32 i = 0; i < kSpilled && right; i += 5) {
            const u32* p = static_cast<const u32*>(ArrayOfConst(&a, i, nullptr));
            right = p != nullptr && *p == i * 7;
            if (p == nullptr)
                break;
        }
        ArrayDeActivate(&a);
        ArrayDestroy(&a, 0);
        spillRight_ = right;
        return right && LastErrorCode() <= ERR_WARNING;
    };
    auto buildLarge = [&] {
        if (!largeBuilt_) {
            volbuild::LargeOptions opt;
            opt.records = 1500;
            volbuild::BuildLarge(Volume("LARGE1").string(), opt);
            largeBuilt_ = true;
        }
    };
    const Scenario scenarios[] = {
        {"scan the volumes and open MINI through the list", kFiles | kHeap | kShortReads, [] {},
         [&] { return ScanAndOpen("MINI") != nullptr; },
         [&](bool ok) {
             if (ok) {
                 ASSERT_EQ(open_.size(), 1u);
                 return;
             }
             EXPECT_TRUE(open_.empty()) << "a database half-open";
             // A directory search that fails reads as a volume with no
             // databases: MINI is then not listed, with nothing to report.
             // Any other failure is reported.
             bool listed = false;
             if (list_) {
                 list_->Activate(list_);
                 listed = list_->Locate(list_, "MINI") >= 0;
                 list_->DeActivate(list_);
             }
             if (!list_ || listed) {
                 EXPECT_NE(LastErrorCode(), 0u) << "a failure reported without an error";
             }
             ClearError();
             // The list still answers; a second open through it succeeds
             // when it holds MINI, else a new scan finds it. A list that
             // could not load the core resources stays unusable (error 16 on
             // every open) until the list is made again.
             VirtualDatabase_t* db = listed ? OpenListed("MINI") : nullptr;
             if (listed && !db) {
                 EXPECT_EQ(LastErrorCode(), DBLIST_ERR_NO_RESOURCE) << LastErrorMsg();
                 ClearError();
             }
             if (!db)
                 db = ScanAndOpen("MINI");
             EXPECT_NE(db, nullptr) << "no second open: " << LastErrorMsg();
         },
         [&] {
             CloseAll();
             DestroyList();
             NativeFSTerminate();
             ClearError();
         }},

        {"count and position heart AND lung", kFiles | kHeap | kShortReads, [&] { PrepareMini(); },
         [&] {
             found_ = Found();
             return Search("heart AND lung", &found_);
         },
         [&](bool ok) {
             if (ok) {
                 EXPECT_EQ(found_.records, 2u) << "a wrong count reported as success";
                 EXPECT_EQ(found_.hits, 6u);
                 EXPECT_EQ(found_.numbers, (std::vector<u32>{1, 5}));
                 return;
             }
             EXPECT_NE(LastErrorCode(), 0u) << "a failed search without an error";
             ClearError();
             Found again;
             EXPECT_TRUE(Search("heart AND lung", &again))
                 << "no second search: " << LastErrorMsg();
             EXPECT_EQ(again.records, 2u);
             EXPECT_EQ(again.numbers, (std::vector<u32>{1, 5}));
         },
         [&] { CleanupMini(); }},

        {"read every MINI record cooked with hits", kFiles | kHeap | kShortReads,
         [&] {
             PrepareMini();
             Found found;
             ASSERT_TRUE(Search("heart", &found)) << LastErrorMsg();
             ASSERT_EQ(found.records, 4u);
         },
         [&] {
             reads_.clear();
             return ReadHitRecords(4, &reads_);
         },
         [&](bool ok) {
             if (cleanReads_.empty()) {
                 ASSERT_TRUE(ok);
                 cleanReads_ = reads_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(reads_.size(), cleanReads_.size()) << "fields missing";
             } else {
                 EXPECT_NE(LastErrorCode(), 0u) << "a failed read without an error";
             }
             // Every field read is whole, or its read reported the failure.
             for (const FieldRead& r : reads_) {
                 auto clean =
                     std::find_if(cleanReads_.begin(), cleanReads_.end(), [&](const FieldRead& c) {
                         return c.record == r.record && c.field == r.field;
                     });
                 ASSERT_NE(clean, cleanReads_.end());
                 if (!r.error) {
                     EXPECT_EQ(r.text, clean->text)
                         << "record " << r.record << " field " << r.field << " read wrong";
                 }
             }
         },
         [&] { CleanupMini(); }},

        {"save the search history over an old one, then load it",
         kFiles | kHeap | kShortReads | kShortWrites,
         [&] {
             std::filesystem::create_directories(dir_ / "HIST");
             historyFile_ = (dir_ / "HIST" / "saved.his").string();
             SetHistory({"liver", "heart AND #1"});
             const u32 all[] = {1, 2};
             ASSERT_EQ(SrchHistSave(historyFile_.c_str(), 1, all, "earlier"), 1);
             oldHistory_ = ReadFile(historyFile_);
             SetHistory({"heart", "lung", "#1 AND #2"});
         },
         [&] {
             const u32 all[] = {1, 3};
             if (SrchHistSave(historyFile_.c_str(), 1, all, "later") != 1)
                 return false;
             loaded_ = HistoryFrom(SrchHistLoad(historyFile_.c_str()));
             return !loaded_.empty();
         },
         [&](bool ok) {
             const std::string now = ReadFile(historyFile_);
             ExpectSavedAlone("HIST", "saved.his");
             if (newHistory_.empty()) {
                 ASSERT_TRUE(ok);
                 newHistory_ = now;
                 cleanLoaded_ = loaded_;
                 EXPECT_EQ(loaded_, (std::vector<std::string>{"heart", "lung", "#4 AND #5"}));
                 return;
             }
             EXPECT_TRUE(now == oldHistory_ || now == newHistory_) << "a damaged file: " << now;
             if (ok) {
                 EXPECT_EQ(loaded_, cleanLoaded_) << "the load lost or changed entries";
                 return;
             }
             EXPECT_NE(LastErrorCode(), 0u) << "a failed save or load without an error";
             ClearError();
             const u32 all[] = {1, 3};
             ASSERT_EQ(SrchHistSave(historyFile_.c_str(), 1, all, "later"), 1)
                 << "no second save: " << LastErrorMsg();
             EXPECT_EQ(Directory("HIST"), std::vector<std::string>{"saved.his"});
             EXPECT_EQ(ReadFile(historyFile_), newHistory_);
         },
         [&] {
             SrchHistTerminate();
             std::error_code ignored;
             std::filesystem::remove_all(dir_ / "HIST", ignored);
             loaded_.clear();
             ClearError();
         }},

        // The client configuration is read whole through the file calls, or
        // not at all: a failure keeps the configuration read before.
        {"read the client configuration", kFiles | kShortReads,
         [&] {
             ASSERT_EQ(
                 IPC_Init(WriteFile("old.cfg", "server_addr1 = old\n").c_str(), nullptr, nullptr),
                 0);
             std::string text = "/* the client configuration */\nshow_debugn = 30\n";
             for (int i = 0; i < 60; ++i)
                 text += "item_" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
             clientConfig_ = WriteFile("nebclnt.cfg", text);
         },
         [&] { return IPC_Init(clientConfig_.c_str(), nullptr, nullptr) == 30; },
         [&](bool ok) {
             auto read = [](const char* name) {
                 const char* value = IPC_GetConfItem(name);
                 return std::string(value ? value : "<none>");
             };
             if (!ok) {
                 EXPECT_EQ(LastErrorCode(), IPC_ERR_OPEN_FILE) << LastErrorMsg();
                 EXPECT_EQ(read("server_addr1"), "old") << "the configuration before was lost";
                 EXPECT_EQ(read("item_0"), "<none>") << "a configuration read in part";
                 ClearError();
                 ASSERT_EQ(IPC_Init(clientConfig_.c_str(), nullptr, nullptr), 30)
                     << "no second read: " << LastErrorMsg();
             }
             EXPECT_EQ(read("server_addr1"), "<none>");
             EXPECT_EQ(read("item_0"), "value 0");
             EXPECT_EQ(read("item_59"), "value 59") << "a configuration read in part";
         },
         [&] {
             IPC_ResetForTests();
             ClearError();
         }},

        // A tag file loaded and saved as a feature file over the one saved
        // before: the saved file is the old one or the new one, whole.
        {"load a tag file and save it over an old feature file",
         kFiles | kHeap | kShortReads | kShortWrites,
         [&] {
             std::filesystem::create_directories(dir_ / "CFG");
             featureFile_ = (dir_ / "CFG" / "saved.vff").string();
             ConfigPtrCreate(&featureConfig_);
             ConfigActivate(&featureConfig_);
             ConfigStoreItem(&featureConfig_, "OLD", "item", 5);
             ASSERT_EQ(ConfigSaveFeatureFile(&featureConfig_, featureFile_.c_str()), 1);
             oldFeature_ = ReadFile(featureFile_);
             ConfigDeActivate(&featureConfig_);
             ConfigDestroy(&featureConfig_);
             volbuild::TagFileWriter w;
             w.Comment("settings of a database");
             w.Section("Db");
             for (int i = 0; i < 40; ++i)
                 w.Item("Tag" + std::to_string(i), "the value of item " + std::to_string(i));
             tagFile_ = WriteFile("settings.cfg", w.Text());
             ConfigPtrCreate(&featureConfig_);
             ConfigActivate(&featureConfig_);
         },
         [&] {
             return TagFileLoad(&featureConfig_, tagFile_.c_str()) == 1 &&
                    ConfigSaveFeatureFile(&featureConfig_, featureFile_.c_str()) == 1;
         },
         [&](bool ok) {
             ExpectSavedAlone("CFG", "saved.vff");
             const std::string now = ReadFile(featureFile_);
             if (newFeature_.empty()) {
                 ASSERT_TRUE(ok);
                 newFeature_ = now;
                 ASSERT_NE(newFeature_, oldFeature_);
                 return;
             }
             if (ok) {
                 EXPECT_EQ(now, newFeature_) << "a save reported whole that is not";
                 return;
             }
             EXPECT_TRUE(now == oldFeature_ || now == newFeature_) << "a damaged feature file";
             EXPECT_NE(LastErrorCode(), 0u) << "a failed load or save without an error";
             ClearError();
             ASSERT_EQ(TagFileLoad(&featureConfig_, tagFile_.c_str()), 1) << LastErrorMsg();
             ASSERT_EQ(ConfigSaveFeatureFile(&featureConfig_, featureFile_.c_str()), 1)
                 << "no second save: " << LastErrorMsg();
             EXPECT_EQ(ReadFile(featureFile_), newFeature_);
             EXPECT_EQ(Directory("CFG"), std::vector<std::string>{"saved.vff"});
         },
         [&] {
             while (featureConfig_.activations > 0)
                 ConfigDeActivate(&featureConfig_);
             ConfigDestroy(&featureConfig_);
             featureConfig_ = ConfigObject_t{};
             std::error_code ignored;
             std::filesystem::remove_all(dir_ / "CFG", ignored);
             ClearError();
         }},

        // A budget of a few pages under a search of many long lists: the
        // search reads past the budget all the time (the budget is soft), and
        // an allocation the heap refuses must end in the right answer or in
        // error 6 (memory for the postings), 9 (for the search nodes) or, in
        // positioning, the soft out-of-memory error.
        {"a LARGE search under a budget of four pages", kHeap,
         [&] {
             buildLarge();
             PrepareMini("LRGE");
             budget_ = mmGetStateForTests();
             mmSetBudgetForTests(4 * MM_PAGE_SIZE, 4 * MM_PAGE_SIZE);
         },
         [&] {
             found_ = Found();
             return Search(largeStatement, &found_, 8);
         },
         [&](bool ok) {
             if (cleanLarge_.records == 0) {
                 ASSERT_TRUE(ok);
                 ASSERT_GT(found_.records, 100u);
                 cleanLarge_ = found_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(found_.records, cleanLarge_.records) << "a wrong count as success";
                 EXPECT_EQ(found_.hits, cleanLarge_.hits);
                 EXPECT_EQ(found_.numbers, cleanLarge_.numbers);
                 return;
             }
             const u32 code = LastErrorCode();
             EXPECT_TRUE(code == ERR_SEARCH_TOO_LONG || code == SE_ERR_NODES || code == ERR_MEMORY)
                 << "a failed search with error " << code << ": " << LastErrorMsg();
             ClearError();
             Found again;
             EXPECT_TRUE(Search(largeStatement, &again, 8))
                 << "no second search: " << LastErrorMsg();
             EXPECT_EQ(again.records, cleanLarge_.records);
         },
         [&] {
             mmSetBudgetForTests(budget_.total, budget_.floor);
             CleanupMini();
         },
         true},

        // Records of LARGE read cooked with hits while file calls, heap
        // blocks and reads fail (every tenth step): each field whole or its
        // read flagged, and the same records read right afterwards.
        {"read records of LARGE cooked with hits", kFiles | kHeap | kShortReads,
         [&] {
             buildLarge();
             PrepareMini("LRGE");
             Found found;
             ASSERT_TRUE(Search("heart", &found, 0)) << LastErrorMsg();
             ASSERT_GE(found.records, 6u);
         },
         [&] {
             largeReads_.clear();
             return ReadHitRecords(6, &largeReads_);
         },
         [&](bool ok) {
             if (cleanLargeReads_.empty()) {
                 ASSERT_TRUE(ok);
                 cleanLargeReads_ = largeReads_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(largeReads_.size(), cleanLargeReads_.size()) << "fields missing";
             } else {
                 EXPECT_NE(LastErrorCode(), 0u) << "a failed read without an error";
             }
             for (size_t i = 0; i < largeReads_.size() && i < cleanLargeReads_.size(); ++i) {
                 if (!largeReads_[i].error) {
                     EXPECT_EQ(largeReads_[i].text, cleanLargeReads_[i].text)
                         << "field read " << i << " wrong";
                 }
             }
             ClearError();
             // A positioning that failed drops the engine's hits: the
             // search is counted again before the records are read again.
             Found found;
             ASSERT_TRUE(Search("heart", &found, 0)) << LastErrorMsg();
             std::vector<FieldRead> again;
             EXPECT_TRUE(ReadHitRecords(6, &again)) << "no second read: " << LastErrorMsg();
             EXPECT_EQ(again.size(), cleanLargeReads_.size());
         },
         [&] { CleanupMini(); }, false, 10},

        // The temporary file of a spill array (the memory manager's paging
        // to disc) written and read back while file calls fail, reads and
        // writes come short and heap blocks are refused: the values read are
        // the ones written or the failure is reported, and no temporary file
        // outlives its array.
        {"write a spill array and read it back", kFiles | kHeap | kShortReads | kShortWrites,
         [&] {
             std::filesystem::create_directories(dir_ / "SPILL");
             ArraySetSpillDirForTests(((dir_ / "SPILL").string() + "/").c_str());
         },
         [&] { return spillOnce(); },
         [&](bool ok) {
             // Only a disc that refuses every remove keeps the file.
             if (g_plan.mode != Mode::Persistent) {
                 EXPECT_TRUE(Directory("SPILL").empty()) << "a temporary file left behind";
             }
             if (ok)
                 return;
             EXPECT_TRUE(LastErrorCode() > ERR_WARNING || !spillRight_)
                 << "a failed spill without an error";
             if (!spillRight_) {
                 EXPECT_NE(LastErrorCode(), 0u) << "values read wrong with no error";
             }
             ClearError();
             const std::vector<std::string> left = Directory("SPILL");
             EXPECT_TRUE(spillOnce()) << "no second spill: " << LastErrorMsg();
             EXPECT_EQ(Directory("SPILL"), left) << "a temporary file left behind";
         },
         [&] {
             std::error_code ignored;
             for (const auto& f : std::filesystem::directory_iterator(dir_ / "SPILL", ignored))
                 std::filesystem::remove(f.path(), ignored);
             ClearError();
         },
         true},

        // Every socket call of a session failing in turn: the request fails
        // with an error, the same session reconnects for the next one, and
        // the password reaches no log.
        {"search and read a remote database", kSockets, [&] { PrepareRemote(); },
         [&] {
             remoteRecords_ = 0;
             remoteTitle_.clear();
             return SearchRemote(&remoteRecords_, &remoteTitle_);
         },
         [&](bool ok) {
             EXPECT_EQ(PasswordLeak(), "") << "a password in a log";
             if (cleanTitle_.empty()) {
                 ASSERT_TRUE(ok) << LastErrorMsg();
                 EXPECT_EQ(remoteRecords_, 4u);
                 cleanTitle_ = remoteTitle_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(remoteRecords_, 4u) << "a wrong count as success";
                 EXPECT_EQ(remoteTitle_, cleanTitle_);
                 return;
             }
             // The error is set, or the user was told the connection died
             // (a server that cannot be reached drops out of the list).
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed request without an error";
             ClearError();
             // A session whose connection was lost stays broken, and a
             // server that could not be reached is passed over until the
             // databases are listed again: the list is made again and the
             // database opened again, over a new connection.
             CloseRemoteDatabase();
             CloseRemoteList();
             u32 records = 0;
             std::string title;
             EXPECT_TRUE(SearchRemote(&records, &title)) << "no reconnection: " << LastErrorMsg();
             EXPECT_EQ(records, 4u);
             EXPECT_EQ(title, cleanTitle_);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},

        // The index of a remote database browsed while socket calls fail and
        // replies come in pieces.
        {"browse the index of a remote database", kSockets | kShortReads | kHeap,
         [&] { PrepareRemote(); },
         [&] {
             remoteTerms_.clear();
             return BrowseRemoteIndex(&remoteTerms_);
         },
         [&](bool ok) {
             if (cleanTerms_.empty()) {
                 ASSERT_TRUE(ok) << LastErrorMsg();
                 ASSERT_EQ(remoteTerms_.size(), 3u);
                 EXPECT_EQ(remoteTerms_[0], "HEART 4");
                 cleanTerms_ = remoteTerms_;
                 return;
             }
             if (ok) {
                 EXPECT_EQ(remoteTerms_, cleanTerms_) << "a wrong index as success";
                 return;
             }
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed request without an error";
             ClearError();
             CloseRemoteDatabase();
             CloseRemoteList();
             std::vector<std::string> again;
             EXPECT_TRUE(BrowseRemoteIndex(&again)) << "no reconnection: " << LastErrorMsg();
             EXPECT_EQ(again, cleanTerms_);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},

        // The table of contents of a remote database walked while socket
        // calls fail, replies come in pieces and allocations are refused.
        {"walk the contents of a remote database", kSockets | kShortReads | kHeap,
         [&] { PrepareRemote(); },
         [&] {
             remoteTitles_.clear();
             return WalkRemoteContents(&remoteTitles_);
         },
         [&](bool ok) {
             const std::vector<std::string> walked = {"Volume 1", "Issue 2", "Heart", "Lung"};
             if (ok) {
                 EXPECT_EQ(remoteTitles_, walked) << "a wrong walk as success";
                 return;
             }
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed walk without an error";
             ClearError();
             CloseRemoteDatabase();
             CloseRemoteList();
             std::vector<std::string> again;
             EXPECT_TRUE(WalkRemoteContents(&again)) << "no reconnection: " << LastErrorMsg();
             EXPECT_EQ(again, walked);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},

        // A file of the server read while socket calls fail and replies come
        // in pieces: whole, or an error.
        {"read a file of the server", kSockets | kShortReads, [&] { PrepareRemote(); },
         [&] {
             serverFile_.clear();
             return ReadServerFile(&serverFile_);
         },
         [&](bool ok) {
             if (ok) {
                 EXPECT_EQ(serverFile_, kServerNote) << "a file read wrong as success";
                 return;
             }
             EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                 << "a failed read without an error";
             ClearError();
             // A server that could not be reached is passed over until the
             // list of servers is set again.
             CloseRemote();
             PrepareRemote();
             std::string again;
             EXPECT_TRUE(ReadServerFile(&again)) << "no second read: " << LastErrorMsg();
             EXPECT_EQ(again, kServerNote);
         },
         [&] {
             CloseRemote();
             ClearError();
         }},
    };
    // KV_FAULT_SCENARIO=text replays only the scenarios whose name holds the
    // text; KV_FAULT_STEP=n only step n of each seam; KV_FAULT_TRACE=1
    // prints every fallible step (to find one).
    const char* only = std::getenv("KV_FAULT_SCENARIO");
    for (const Scenario& s : scenarios) {
        if (pick(s.name) && (!only || std::strstr(s.name, only)))
            Replay(s);
    }
}

TEST_F(MainRoadTest, LocalDatabasesSurviveEveryFailingStep) {
    ReplayRows([](const std::string& name) {
        return name.find("LARGE") == std::string::npos &&
               name.find("remote") == std::string::npos &&
               name.find("of the server") == std::string::npos;
    });
}

TEST_F(MainRoadTest, ALargeSearchSurvivesEveryRefusedAllocationUnderAFewPages) {
    ReplayRows([](const std::string& name) { return name.find("a LARGE search") == 0; });
}

// A positioning whose run fails (a seek of the inverted file refused while a
// term's list opens) must leave no half-run nodes standing for the
// statement, and a record text file whose reopen was refused must open again
// once the drive answers.
TEST_F(MainRoadTest, RecordsOfLargeReadAgainAfterAFailedStep) {
    ReplayRows(
        [](const std::string& name) { return name.find("records of LARGE") != std::string::npos; });
}

// Runs its cleanup however the scope is left, a failed ASSERT's early
// return included.
template <class Cleanup>
struct AtScopeExit {
    Cleanup cleanup;
    ~AtScopeExit() { cleanup(); }
};

// The disc leaves its drive after a search was counted and before its
// records are read: the reads fail with an error (no record mixes texts,
// nothing ends the process); once the disc is back the same database reads
// every record right, and a retry handler that asks for the disc (the user
// puts it back) lets the read go on as if nothing had happened.
TEST_F(FaultInjectionTest, ADiscTakenOutBetweenCountAndReadFailsTheReadsUntilItIsBack) {
    BuildMini();
    g_disc.volume = "MINI1";
    const u32 slotsBefore = SlotsInUse();
    AtScopeExit cleanup{[&] {
        NativeSetRetryHandler(nullptr);
        g_disc.out = false;
        CleanupMini();
    }};
    auto readOnce = [&](std::vector<FieldRead>* reads) {
        bool ok = false;
        if (ErrorTrapRun([&] { ok = ReadHitRecords(4, reads); }) != 0)
            ok = false;
        return ok;
    };
    auto countHeart = [&] {
        Found found;
        ASSERT_TRUE(Search("heart", &found)) << LastErrorMsg();
        ASSERT_EQ(found.records, 4u);
    };

    // Out with no one to ask: the read fails and says so.
    PrepareMini();
    countHeart();
    g_disc.out = true;
    std::vector<FieldRead> whileOut;
    EXPECT_FALSE(readOnce(&whileOut));
    EXPECT_GT(g_disc.refused, 0);
    EXPECT_NE(LastErrorCode(), 0u) << "a failed read without an error";
    ClearError();

    // Back in: the database that failed reads every record, and what was
    // read while the disc was out is each field's own text or was flagged.
    g_disc.out = false;
    std::vector<FieldRead> clean;
    ASSERT_TRUE(readOnce(&clean)) << LastErrorMsg();
    ASSERT_FALSE(clean.empty());
    for (const FieldRead& r : whileOut) {
        if (r.error)
            continue;
        auto same = std::find_if(clean.begin(), clean.end(), [&](const FieldRead& c) {
            return c.record == r.record && c.field == r.field;
        });
        ASSERT_NE(same, clean.end());
        EXPECT_EQ(r.text, same->text) << "record " << r.record << " field " << r.field;
    }
    CleanupMini();

    // Out again on a new open, with a retry handler that asks for the disc:
    // the user puts it back and the records read as the clean ones.
    PrepareMini();
    countHeart();
    g_disc.out = true;
    NativeSetRetryHandler(InsertDisc);
    std::vector<FieldRead> asked;
    EXPECT_TRUE(readOnce(&asked)) << LastErrorMsg();
    EXPECT_GT(g_disc.inserted, 0);
    ASSERT_EQ(asked.size(), clean.size());
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(asked[i].text, clean[i].text) << "field read " << i;
    NativeSetRetryHandler(nullptr);
    CleanupMini();
    EXPECT_EQ(SlotsInUse(), slotsBefore) << "a file slot left in use";
}

TEST_F(MainRoadTest, RemoteDatabasesSurviveEveryFailingSocketCall) {
    ReplayRows([](const std::string& name) { return name.find("search and read a remote") == 0; });
}

TEST_F(MainRoadTest, RemoteIndexAndFilesSurviveEveryFailingSocketCall) {
    ReplayRows([](const std::string& name) {
        return (name.find("remote") != std::string::npos && name.find("search") != 0) ||
               name.find("of the server") != std::string::npos;
    });
}

}  // namespace
