// Fault injection on the remote client under failing memory and files (the
// harness and its seams: tools/testsupport/faultplan.h): every block the
// memory manager takes from the heap is refused in turn (the notifiers must
// reclaim and the run go on as if nothing had happened), and every file
// call the client makes (its configuration read when the access is made)
// fails in turn or comes back short. Each row makes a server access, logs
// in by listing the server's databases, opens one and reads from it: the
// login, a page of records with their hits, index steps, a thesaurus term,
// the table of contents, the help topics, a graphic, a hotlink followed and
// a file of the server read; another row expands the configured list of
// servers by what the server publishes. A page of records is also read
// with socket calls failing and replies in pieces. A failed run must have
// said so, a run that succeeded must read as the clean one, and the same
// reading must answer right once the failures stop; nothing is left behind
// (file slots, memory, sockets; LeakSanitizer watches the heap of the whole
// run).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/cooker.h"
#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesobj.h"
#include "core/dbfiles/toc.h"
#include "core/localdb/netdb.h"
#include "core/remote/netfile.h"
#include "core/remote/srvaccess.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/error.h"
#include "core/runtime/ipcconf.h"
#include "core/runtime/mm.h"
#include "core/runtime/vxfile.h"
#include "core/search/seobject.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/faultplan.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/graphics.h"
#include "tools/volbuild/volbuild.h"

namespace remote_faults_test {

using namespace kvfault;

// A reading of the open database (or of the access, the list and the
// database together): what it read, false on a reported failure.
using Reading = std::function<bool(std::string* seen)>;

// An item of the client's configuration (in the access's directory) that
// every reading shows: the configuration must be in force once the
// failures stop.
constexpr const char* kProbe = "fault_probe";

std::string ProbeSeen() {
    const char* value = IPC_GetConfItem(kProbe);
    return std::string("\nconfiguration: ") + (value != nullptr ? value : "none");
}

class RemoteClientFaultsTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        InstallFaultSeams();
        server_ = Serve();
        std::ofstream(Path("nebclnt.cfg")) << "/* the client's configuration */\n"
                                           << kProbe << " = kept\n";
    }
    void TearDown() override {
        g_plan = Plan();
        CloseServed();
        server_.reset();
        VolumeTest::TearDown();
    }

    // The server: MINI, the thesaurus, the journal with its table of
    // contents and the general guide, served from real volumes.
    virtual std::unique_ptr<kvtest::FakeNeb> Serve() {
        BuildMini();
        volbuild::BuildThes(Volume("THES1").string());
        volbuild::BuildJrnl(Volume("JRNL1").string());
        // The general guide with a graphic: a TIFF image.
        volbuild::DatabaseSpec general = volbuild::HelpGeneralSpec();
        volbuild::TiffImageSpec image;
        image.width = image.height = 4;
        image.samples = volbuild::Bytes(16, 0x80);
        general.graphics = {{volbuild::TiffImage(image), 1}};
        volbuild::VolumeSpec help;
        help.label = "HELP1";
        help.databases = {general};
        volbuild::BuildVolume(Volume("HELP1").string(), help);
        return std::make_unique<kvtest::FakeNeb>(
            kvtest::FakeNeb::Served{{Volume("MINI1").string(), Volume("THES1").string(),
                                     Volume("JRNL1").string(), Volume("HELP1").string()},
                                    {"alice:pw1"}});
    }

    // Makes the server access (reading the client's configuration), names
    // the server by its host name and logs in by listing its databases;
    // false on a reported failure.
    bool LogIn() {
        recorder_.diedRetries.clear();
        remotetest::UseRecorder(recorder_);
        access_ = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
        if (access_ == nullptr)
            return false;
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        const char* servers[] = {address.c_str()};
        access_->SetServerList(access_, servers, 1);
        list_ = NetDBListCreate(nullptr);
        if (list_ == nullptr)
            return false;
        list_->Activate(list_);
        return list_->Refresh(list_) == 1;
    }
    // Logs in and opens the code's database, active.
    bool OpenServed(const char* code) {
        if (!LogIn())
            return false;
        const i32 at = list_->Locate(list_, code);
        if (at < 0)
            return false;
        db_ = list_->Open(list_, static_cast<u32>(at));
        if (db_ == nullptr)
            return false;
        db_->Activate(db_);
        return true;
    }

    void CloseServed() {
        if (db_) {
            while (db_->activations > 0)
                db_->DeActivate(db_);
            db_->Destroy(db_);
            mmFree(db_);
            db_ = nullptr;
        }
        if (list_) {
            while (list_->activations > 0)
                list_->DeActivate(list_);
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
        if (access_)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        RegisterEventHandler(nullptr);
        ClearError();
    }

    // A row: the reading replayed with each step of the seams failing in
    // turn (by default the heap's blocks refused and the file calls
    // failing). Each run starts the client afresh, so that the first access
    // reads the client's configuration. The clean run's reading is kept and
    // must hold `expected`; a run that succeeded must read as it, a failed
    // one must have set an error (or told the user the connection died),
    // and once the failures stop the same reading, from a new access in the
    // same client, answers as the clean run, its configuration in force.
    // Every `every`-th step is replayed (the first and last always are;
    // KV_FAULT_FULL=1 replays them all).
    Scenario Row(const char* name, const char* expected, Reading read, long every,
                 unsigned seams = kHeap | kFiles | kShortReads) {
        auto clean = std::make_shared<std::string>();
        auto seen = std::make_shared<std::string>();
        auto once = [read](std::string* out) {
            out->clear();
            const bool ok = read(out) && LastErrorCode() <= ERR_WARNING;
            *out += ProbeSeen();
            return ok;
        };
        return {name,
                seams,
                [] {
                    ServerAccessResetForTests();
                    IPC_ResetForTests();
                },
                [once, seen] { return once(seen.get()); },
                [this, once, clean, seen, expected](bool ok) {
                    if (clean->empty()) {
                        ASSERT_TRUE(ok) << LastErrorMsg();
                        ASSERT_NE(seen->find(expected), std::string::npos) << *seen;
                        ASSERT_NE(seen->find("configuration: kept"), std::string::npos) << *seen;
                        *clean = *seen;
                        return;
                    }
                    if (ok) {
                        EXPECT_EQ(*seen, *clean) << "a wrong answer as success";
                        return;
                    }
                    EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                        << "a failed reading without an error";
                    CloseServed();
                    std::string again;
                    EXPECT_TRUE(once(&again)) << "no second reading: " << LastErrorMsg();
                    EXPECT_EQ(again, *clean);
                },
                [this] { CloseServed(); },
                false,
                every};
    }

    remotetest::Recorder recorder_;
    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
    DBList_t* list_ = nullptr;
    VirtualDatabase_t* db_ = nullptr;
};

// ---- the readings --------------------------------------------------------------------

// Lets go of what a reading holds however its scope is left: returned from,
// or unwound by a trap landing outside it.
template <class Release>
struct Releasing {
    explicit Releasing(Release r) : release(std::move(r)) {}
    ~Releasing() { release(); }
    Releasing(const Releasing&) = delete;
    Releasing& operator=(const Releasing&) = delete;
    Release release;
};

// The number of databases the server lists, and where each served code is.
bool ListedDatabases(DBList_t* list, std::string* seen) {
    const u32 count = list->Count(list);
    *seen = std::to_string(count) + " databases:";
    for (const char* code : {"MINI", "THES", "JRNL", "GENH"})
        *seen += std::string(" ") + code + " " + std::to_string(list->Locate(list, code));
    return count > 0;
}

// "heart" counted and the first two hits' records read, every field cooked
// with its hits lit.
bool RecordPage(VirtualDatabase_t* db, std::string* seen) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    re->Activate(re);
    Releasing release([&] {
        re->DeActivate(re);
        se->DeActivate(se);
    });
    se->SetSearch(se, "\"HEART\"");
    HitCount_t counts{};
    if (se->CountHits(se, &counts, 1, 0) != 1)
        return false;
    *seen = std::to_string(counts.records) + " records, " + std::to_string(counts.occurrences) +
            " hits\n";
    re->SetFieldList(re, "");
    re->SetMarkupLevel(re, COOK_HITS);
    for (u32 hit = 0; hit < 2 && hit < counts.records; ++hit) {
        if (se->PositionRE(se, nullptr, hit) != 1)
            return false;
        for (u32 f = 0; f < re->CountFields(re); ++f) {
            const FieldInfo_t* info = re->Skipto(re, f);
            if (info == nullptr)
                return false;
            *seen += std::string(info->shortName) + ": " + kvtest::PipeText(re->recordPipe) + "\n";
        }
    }
    return true;
}

// The index at "HEART", three steps on and two back: each term and its
// record count.
bool IndexSteps(VirtualDatabase_t* db, std::string* seen) {
    DCObject_t* dc = db->dictionary;
    dc->Activate(dc);
    Releasing release([&] { dc->DeActivate(dc); });
    dc->Locate(dc, "HEART");
    auto take = [&] {
        DictWord_t w{};
        if (dc->GetWord(dc, &w) != 0)
            return false;
        *seen += std::string(w.term) + " " + std::to_string(w.records) + "\n";
        return true;
    };
    if (!take())
        return false;
    for (int i = 0; i < 3; ++i)
        if (dc->Next(dc), !take())
            return false;
    for (int i = 0; i < 2; ++i)
        if (dc->Prev(dc), !take())
            return false;
    return true;
}

// A term's record in the thesaurus: its heading, related terms and trees
// with their broader terms.
bool ThesaurusTerm(VirtualDatabase_t* db, std::string* seen) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return false;
    th->Activate(th);
    Releasing release([&] { th->DeActivate(th); });
    TermDetailObject_t* td = th->termDetail;
    char heading[TD_TEXT_SIZE] = "";
    if (td == nullptr || td->Lookup(td, nullptr, "Lung Tumours", heading) != 1)
        return false;
    std::ostringstream out;
    out << heading << "\n";
    char label[TD_TEXT_SIZE] = "";
    const u32 relateds = td->CountRelateds(td, label);
    for (u32 i = 0; i < relateds; ++i) {
        char text[TD_TEXT_SIZE] = "";
        td->GetRelateds(td, i, text);
        out << "related " << text << "\n";
    }
    const u32 trees = td->CountTree(td);
    for (u32 t = 0; t < trees; ++t) {
        char number[TD_TEXT_SIZE] = "", treeLabel[TD_TEXT_SIZE] = "", broader[TD_TEXT_SIZE] = "";
        td->SetTree(td, t, number, treeLabel);
        out << "tree " << number << ":";
        const u32 broaders = td->CountBroaders(td, broader);
        for (u32 i = 0; i < broaders; ++i) {
            char text[TD_TEXT_SIZE] = "";
            td->GetBroaders(td, i, text);
            out << " [" << text << "]";
        }
        out << "\n";
    }
    *seen = out.str();
    return true;
}

// The table of contents from the top down to the first entry's children:
// each title met.
bool ContentsWalk(VirtualDatabase_t* db, std::string* seen) {
    TOCObject_t* toc = db->toc;
    toc->Activate(toc);
    Releasing release([&] { toc->DeActivate(toc); });
    TOCData_t e{};
    if (toc->Top(toc, &e) != 1)
        return false;
    *seen += std::string("top ") + e.title + "\n";
    for (int depth = 0; depth < 3 && e.hasChildren; ++depth) {
        if (toc->Down(toc, &e) != 1)
            return false;
        const u32 count = toc->Count(toc);
        *seen += "level " + std::to_string(depth) + ", " + std::to_string(count) + ":";
        for (u32 i = 0; i < count && i < 4; ++i) {
            if (toc->Select(toc, &e, static_cast<i32>(i)) != 1)
                return false;
            *seen += std::string(" [") + e.title + "]";
        }
        *seen += "\n";
        if (toc->Select(toc, &e, 0) != 1)
            return false;
    }
    return true;
}

// The general guide's topics with their texts.
bool HelpTopics(VirtualDatabase_t* db, std::string* seen) {
    DatabaseHelpObject_t* help = db->help;
    if (help == nullptr)
        return false;
    help->Activate(help);
    Releasing release([&] { help->DeActivate(help); });
    help->SetMode(help, HELP_MODE_GENERAL);
    const u32 topics = help->CountTopics(help);
    *seen = std::to_string(topics) + " topics\n";
    for (u32 n = 0; n < topics; ++n) {
        HelpTopicInfo_t info{};
        const i32 type = help->GetTopic(help, n, &info);
        *seen +=
            std::to_string(type) + " " + info.title + ": " + kvtest::PipeText(help->pipe) + "\n";
    }
    return topics > 0;
}

// The guide's graphic: its type, size and bytes read whole.
bool GraphicBytes(VirtualDatabase_t* db, std::string* seen) {
    GraphicsProviderObject_t* provider = db->graphics;
    if (provider == nullptr)
        return false;
    provider->Activate(provider);
    Releasing release([&] { provider->DeActivate(provider); });
    GraphicOpenResult_t out{};
    if (provider->Open(provider, "x", "0", 0, &out) != 1)
        return false;
    auto* file = static_cast<VXFILE_T*>(out.file);
    Releasing destroy([&] {
        file->Destroy(file);
        mmFree(out.file);
    });
    if (file->Open(file) == 0)
        return false;
    std::string bytes(file->Size(file), '\0');
    const u32 read = file->Read(file, bytes.data(), 0, static_cast<u32>(bytes.size()), 0);
    file->Close(file);
    if (read != bytes.size())
        return false;
    *seen = "type " + std::to_string(out.type) + ", " + std::to_string(read) + " bytes: " + bytes;
    return true;
}

// ---- the rows over real volumes --------------------------------------------------------

TEST_F(RemoteClientFaultsTest, TheLoginSurvivesFailingMemoryAndFiles) {
    Replay(Row(
        "log in and list the databases", "databases: ",
        [this](std::string* seen) { return LogIn() && ListedDatabases(list_, seen); }, 1));
}

TEST_F(RemoteClientFaultsTest, ARecordPageSurvivesFailingMemoryAndFiles) {
    Replay(Row(
        "count heart and read a page of records", "4 records",
        [this](std::string* seen) { return OpenServed("MINI") && RecordPage(db_, seen); }, 2));
}

// The main road under failing sockets and replies that come in pieces.
TEST_F(RemoteClientFaultsTest, ARecordPageSurvivesFailingSocketsAndShortReplies) {
    Replay(Row(
        "count heart and read a page of records", "4 records",
        [this](std::string* seen) { return OpenServed("MINI") && RecordPage(db_, seen); }, 4,
        kSockets | kShortReads));
}

TEST_F(RemoteClientFaultsTest, IndexStepsSurviveFailingMemoryAndFiles) {
    Replay(Row(
        "step through the index", "HEART 4",
        [this](std::string* seen) { return OpenServed("MINI") && IndexSteps(db_, seen); }, 2));
}

TEST_F(RemoteClientFaultsTest, AThesaurusTermSurvivesFailingMemoryAndFiles) {
    Replay(Row(
        "read a thesaurus term", "Lung Tumours",
        [this](std::string* seen) { return OpenServed("THES") && ThesaurusTerm(db_, seen); }, 2));
}

TEST_F(RemoteClientFaultsTest, TheContentsSurviveFailingMemoryAndFiles) {
    Replay(Row(
        "walk the table of contents", "level 0",
        [this](std::string* seen) { return OpenServed("JRNL") && ContentsWalk(db_, seen); }, 2));
}

TEST_F(RemoteClientFaultsTest, HelpTopicsSurviveFailingMemoryAndFiles) {
    Replay(Row(
        "read the guide's topics", "topics",
        [this](std::string* seen) { return OpenServed("GENH") && HelpTopics(db_, seen); }, 2));
}

TEST_F(RemoteClientFaultsTest, AGraphicSurvivesFailingMemoryAndFiles) {
    Replay(Row(
        "read the guide's graphic", "type 1, ",
        [this](std::string* seen) { return OpenServed("GENH") && GraphicBytes(db_, seen); }, 2));
}

// ---- the rows over a scripted server ------------------------------------------------------

// A server of a script: a database of two records whose abstracts link each
// to the other, and a file to read.
class ScriptedClientFaultsTest : public RemoteClientFaultsTest {
  protected:
    std::unique_ptr<kvtest::FakeNeb> Serve() override {
        return std::make_unique<kvtest::FakeNeb>(remotetest::MiniServer(
            "VX$", 8,
            "db DBID=LINKS;DBNAME=Links;NRECS=2\n"
            "record LINKS = TI=first|AB=see \\e\xF0\\eX2,0,0,0,0\\ePthe second\\el\\e\xFF here\n"
            "record LINKS = TI=second|AB=back to \\e\xF0\\eX1\\ePthe first\\el\\e\xFF\n"
            "hotlink LINKS = X2,0,0,0,0 | 2\n"
            "hotlink LINKS = X1 | 1\n"
            "file cfile:motd\nThe library closes at six.\nend\n"));
    }
};

// The link in the first record's abstract followed: the record it leads to
// and that record's title.
bool FollowedLink(VirtualDatabase_t* db, std::string* seen) {
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);
    Releasing release([&] { re->DeActivate(re); });
    RERecord_t record;
    RERecordInit(&record);
    record.recordNumber = 1;
    re->PositionRE(re, &record);
    RERecordRelease(&record);
    if (re->Skipto(re, 1) == nullptr)
        return false;
    const std::string text = kvtest::PipeText(re->recordPipe, 37);
    const size_t from = text.find("\x1b\xF0"), to = text.find("\x1b\xFF");
    if (from == std::string::npos || to == std::string::npos || to < from)
        return false;
    std::string link = text.substr(from + 2, to - from - 2);
    if (re->FollowHotlink(re, link.data(), static_cast<u32>(link.size())) != RE_HOTLINK_LOADED)
        return false;
    RERecordInit(&record);
    re->GetRERecord(re, &record, nullptr);
    const u32 number = record.recordNumber;
    RERecordRelease(&record);
    if (re->Skipto(re, 0) == nullptr)
        return false;
    *seen = "record " + std::to_string(number) + ": " + kvtest::PipeText(re->recordPipe, 37);
    return true;
}

// A file of the server read over a session of its own.
bool ServerFile(ServerAccess_t* access, std::string* seen) {
    const i32 session = access->Connect(access, 0);
    if (session <= 0)
        return false;
    Releasing release([&] { access->Disconnect(access, session); });
    u32 length = 0;
    mmHandle file = NetVXFileLoad(access, session, "cfile:motd", 4096, &length);
    if (!file)
        return false;
    *seen = std::string(static_cast<const char*>(mmLock(file)), length);
    mmFree(file);
    return true;
}

TEST_F(ScriptedClientFaultsTest, AHotlinkSurvivesFailingMemoryAndFiles) {
    Replay(Row(
        "follow a hotlink", "record 2: second",
        [this](std::string* seen) { return OpenServed("LINKS") && FollowedLink(db_, seen); }, 2));
}

TEST_F(ScriptedClientFaultsTest, AServersFileSurvivesFailingMemoryAndFiles) {
    Replay(Row(
        "read a file of the server", "closes at six",
        [this](std::string* seen) { return LogIn() && ServerFile(access_, seen); }, 2));
}

// ---- the server list expanded -------------------------------------------------------------

// A server of a script that publishes its own list of servers, naming
// itself by its address; the client's configuration names it by its host
// name (beside the probe).
class ServerListClientFaultsTest : public RemoteClientFaultsTest {
  protected:
    void SetUp() override {
        RemoteClientFaultsTest::SetUp();
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        std::ofstream(Path("nebclnt.cfg")) << "/* the client's configuration */\n"
                                           << kProbe << " = kept\n"
                                           << "server_addr1 = " << address << "\n";
    }
    std::unique_ptr<kvtest::FakeNeb> Serve() override {
        return std::make_unique<kvtest::FakeNeb>(remotetest::MiniServer(
            "VX$", 8, "file cfile:nebclnt.cfg\nserver_addr1 = TCP/2/${ADDR}/${PORT}\nend\n"));
    }

    // Makes the server access (reading the client's configuration) and
    // lists its servers, expanded by what they publish. The configured list
    // read as success would differ from the clean run's published one.
    bool ExpandedList(std::string* seen) {
        recorder_.diedRetries.clear();
        remotetest::UseRecorder(recorder_);
        access_ = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
        if (access_ == nullptr)
            return false;
        const i32 count = access_->GetServerCount(access_);
        *seen = std::to_string(count);
        for (i32 i = 0; i < count; ++i) {
            char address[NW_ADDRESS_SIZE] = "";
            access_->GetServerAddress(access_, i, address);
            *seen += std::string(" ") + address;
        }
        return count > 0;
    }
};

TEST_F(ServerListClientFaultsTest, ServerListExpansionSurvivesFailingMemoryAndFiles) {
    const std::string published = "1 " + server_->Address();
    Replay(Row(
        "expand the server list", published.c_str(),
        [this](std::string* seen) { return ExpandedList(seen); }, 1));
}

}  // namespace remote_faults_test
