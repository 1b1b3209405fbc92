// Fault injection on the remote client's thesaurus, help and graphics: a
// server of real volumes (kvfakeneb --serve) answers while the client's
// socket calls fail in turn and its replies come in pieces (the harness and
// its seams: tools/testsupport/faultplan.h). Each row lists the server's
// databases, opens one and reads from it; a failed run must have said so,
// a run that succeeded must read as the clean one, and the same reading
// must answer right once the failures stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbfiles/dbhelp.h"
#include "core/dbfiles/graphics.h"
#include "core/dbfiles/rehandle.h"
#include "core/dbfiles/thesobj.h"
#include "core/localdb/netdb.h"
#include "core/remote/tests/netdb_test_support.h"
#include "core/remote/tests/remote_test_support.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/vxfile.h"
#include "tools/testsupport/fakeneb.h"
#include "tools/testsupport/faultplan.h"
#include "tools/testsupport/fixtures.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/graphics.h"
#include "tools/volbuild/volbuild.h"

namespace netserve_faults_test {

using namespace kvfault;

class ServedFaultsTest : public kvtest::VolumeTest {
  protected:
    void SetUp() override {
        VolumeTest::SetUp();
        InstallFaultSeams();
        server_ = Serve();
    }

    // The server: the thesaurus volume and the help volume, served.
    virtual std::unique_ptr<kvtest::FakeNeb> Serve() {
        volbuild::BuildThes(Volume("THES1").string());
        BuildHelpVolume();
        return std::make_unique<kvtest::FakeNeb>(kvtest::FakeNeb::Served{
            {Volume("THES1").string(), Volume("HELP1").string()}, {"alice:pw1"}});
    }
    void TearDown() override {
        g_plan = Plan();
        CloseServed();
        server_.reset();
        VolumeTest::TearDown();
    }

    // The general guide's database with two graphics: a TIFF image and
    // bytes of another type.
    void BuildHelpVolume() {
        volbuild::DatabaseSpec general = volbuild::HelpGeneralSpec();
        volbuild::TiffImageSpec image;
        image.width = image.height = 4;
        image.samples = volbuild::Bytes(16, 0x80);
        general.graphics = {{volbuild::TiffImage(image), 1},
                            {volbuild::ToBytes("not an image"), 2}};
        volbuild::VolumeSpec v;
        v.label = "HELP1";
        v.databases = {general};
        volbuild::BuildVolume(Volume("HELP1").string(), v);
    }

    // A server access to the fake server, by name so that the name look-up
    // takes part.
    void PrepareAccess() {
        recorder_.diedRetries.clear();
        remotetest::UseRecorder(recorder_);
        access_ = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        const char* servers[] = {address.c_str()};
        access_->SetServerList(access_, servers, 1);
    }
    void CloseDatabase() {
        if (db_) {
            while (db_->activations > 0)
                db_->DeActivate(db_);
            db_->Destroy(db_);
            mmFree(db_);
            db_ = nullptr;
        }
        if (list_) {
            list_->DeActivate(list_);
            list_->Destroy(list_);
            mmFree(list_);
            list_ = nullptr;
        }
    }
    void CloseServed() {
        CloseDatabase();
        if (access_)
            ServerAccessDestroy(access_);
        access_ = nullptr;
        RegisterEventHandler(nullptr);
        ClearError();
    }

    // Lists the server's databases (logging in) and opens the code's,
    // active; false on a reported failure.
    bool OpenServed(const char* code) {
        list_ = NetDBListCreate(nullptr);
        if (!list_)
            return false;
        list_->Activate(list_);
        if (list_->Refresh(list_) != 1)
            return false;
        const i32 at = list_->Locate(list_, code);
        if (at < 0)
            return false;
        db_ = list_->Open(list_, static_cast<u32>(at));
        if (!db_)
            return false;
        db_->Activate(db_);
        return true;
    }

    // A row over the served database: read answers what it read, false on
    // a reported failure (a pending error counts as one). The clean run's
    // reading is kept; a run that succeeded must read as it, a failed one
    // must have set an error (or told the user the connection died), and
    // once the failures stop the database listed and opened again reads as
    // the clean run. The clean reading must hold `expected`. Every fourth
    // step is replayed (each replay logs in afresh): the first and last
    // always are, KV_FAULT_FULL=1 replays them all.
    Scenario Row(const char* name, const char* code, const char* expected,
                 std::function<bool(VirtualDatabase_t*, std::string*)> read) {
        auto clean = std::make_shared<std::string>();
        auto seen = std::make_shared<std::string>();
        auto once = [this, code, read](std::string* out) {
            out->clear();
            return OpenServed(code) && read(db_, out) && LastErrorCode() <= ERR_WARNING;
        };
        return {name,
                kSockets | kShortReads,
                [this] { PrepareAccess(); },
                [once, seen] { return once(seen.get()); },
                [this, once, clean, seen, expected](bool ok) {
                    if (clean->empty()) {
                        ASSERT_TRUE(ok) << LastErrorMsg();
                        ASSERT_NE(seen->find(expected), std::string::npos) << *seen;
                        *clean = *seen;
                        return;
                    }
                    if (ok) {
                        EXPECT_EQ(*seen, *clean) << "a wrong answer as success";
                        return;
                    }
                    EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                        << "a failed read without an error";
                    ClearError();
                    // A session whose connection was lost stays broken, and
                    // a server that could not be reached is passed over
                    // until the databases are listed again.
                    CloseDatabase();
                    std::string again;
                    EXPECT_TRUE(once(&again)) << "no second read: " << LastErrorMsg();
                    EXPECT_EQ(again, *clean);
                },
                [this] { CloseServed(); },
                false,
                4};
    }

    remotetest::Recorder recorder_;
    std::unique_ptr<kvtest::FakeNeb> server_;
    ServerAccess_t* access_ = nullptr;
    DBList_t* list_ = nullptr;
    VirtualDatabase_t* db_ = nullptr;
};

// A term's record in the thesaurus: its heading, related terms, its trees
// with their broader and narrower terms, its subheadings and notes.
bool ServedTermDetail(VirtualDatabase_t* db, std::string* seen) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return false;
    th->Activate(th);
    TermDetailObject_t* td = th->termDetail;
    std::ostringstream out;
    char heading[TD_TEXT_SIZE] = "";
    const int found = td != nullptr ? td->Lookup(td, nullptr, "Lung Tumours", heading) : -1;
    out << "found " << found << " " << heading << "\n";
    auto terms = [&](const char* what, u32 count, auto get) {
        out << what << " " << count << ":";
        for (u32 i = 0; i < count; ++i) {
            char text[TD_TEXT_SIZE] = "";
            get(i, text);
            out << " [" << text << "]";
        }
        out << "\n";
    };
    if (found == 1) {
        char label[TD_TEXT_SIZE] = "";
        terms("related", td->CountRelateds(td, label),
              [&](u32 i, char* text) { td->GetRelateds(td, i, text); });
        const u32 trees = td->CountTree(td);
        for (u32 t = 0; t < trees; ++t) {
            char number[TD_TEXT_SIZE] = "", treeLabel[TD_TEXT_SIZE] = "";
            out << "tree " << td->SetTree(td, t, number, treeLabel) << " " << number << "\n";
            char broader[TD_TEXT_SIZE] = "", narrower[TD_TEXT_SIZE] = "";
            terms("  broader", td->CountBroaders(td, broader),
                  [&](u32 i, char* text) { td->GetBroaders(td, i, text); });
            terms("  narrower", td->CountNarrowers(td, narrower),
                  [&](u32 i, char* text) { td->GetNarrowers(td, i, text); });
        }
        terms("allowable", td->CountAllowableSubheading(td),
              [&](u32 i, char* text) { td->GetAllowableSubheading(td, i, text); });
        const u32 notes = td->CountDescriptiveField(td);
        for (u32 i = 0; i < notes; ++i) {
            char noteLabel[TD_TEXT_SIZE] = "";
            td->SetDescriptiveField(td, i, noteLabel);
            out << "note " << noteLabel << ": " << kvtest::PipeText(td->textPipe, 37) << "\n";
        }
    }
    th->DeActivate(th);
    *seen = out.str();
    return found == 1;
}

// A tree walked from a key to its end and back to its first entry.
bool ServedTreeWalk(VirtualDatabase_t* db, std::string* seen) {
    ThesaurusObject_t* th = db->thesaurus;
    if (th == nullptr)
        return false;
    th->Activate(th);
    TreeObject_t* tree = th->tree;
    TreeEntry_t e{};
    auto take = [&](const char* step, int reached) {
        *seen += std::string(step) + " " + std::to_string(reached);
        if (reached)
            *seen += std::string(" ") + e.treeNumber + " " + e.term + " " + std::to_string(e.level);
        *seen += "\n";
        return reached;
    };
    const bool found = tree != nullptr && take("lookup", tree->Lookup(tree, nullptr, "C10", &e));
    if (found) {
        for (int i = 0; i < 40 && take("next", tree->Next(tree, &e)); ++i) {
        }
        take("first", tree->First(tree, &e));
    }
    th->DeActivate(th);
    return found;
}

// The general guide's topics with their texts, and its keywords.
bool ServedHelpTopics(VirtualDatabase_t* db, std::string* seen) {
    DatabaseHelpObject_t* help = db->help;
    if (help == nullptr)
        return false;
    help->Activate(help);
    help->SetMode(help, HELP_MODE_GENERAL);
    std::ostringstream out;
    const u32 topics = help->CountTopics(help);
    out << topics << " topics\n";
    for (u32 n = 0; n < topics; ++n) {
        HelpTopicInfo_t info{};
        const i32 type = help->GetTopic(help, n, &info);
        out << "  " << type << " L" << info.level << " " << info.title << ": "
            << kvtest::PipeText(help->pipe) << "\n";
    }
    const u32 keywords = help->CountKeywords(help);
    out << keywords << " keywords\n";
    for (u32 k = 0; k < keywords; ++k) {
        HelpKeywordInfo_t info{};
        out << "  " << help->GetKeyword(help, k, &info) << " " << info.text << "\n";
    }
    help->DeActivate(help);
    *seen = out.str();
    return topics > 0;
}

// A graphic's type and bytes.
bool ServedGraphic(VirtualDatabase_t* db, const char* reference, std::string* seen) {
    GraphicsProviderObject_t* provider = db->graphics;
    if (provider == nullptr)
        return false;
    provider->Activate(provider);
    GraphicOpenResult_t out{};
    bool ok = provider->Open(provider, "x", reference, 0, &out) == 1;
    if (ok) {
        auto* file = static_cast<VXFILE_T*>(out.file);
        std::string bytes;
        ok = file->Open(file) != 0;
        if (ok) {
            bytes.resize(file->Size(file));
            const u32 read = file->Read(file, bytes.data(), 0, static_cast<u32>(bytes.size()), 0);
            ok = read == bytes.size();
            bytes.resize(std::min<std::size_t>(read, bytes.size()));
            file->Close(file);
        }
        file->Destroy(file);
        mmFree(out.file);
        *seen = "type " + std::to_string(out.type) + ", " + std::to_string(bytes.size()) +
                " bytes: " + bytes;
    }
    provider->DeActivate(provider);
    return ok;
}

// A record link followed: the server resolves it to a record, whose title
// is read.
bool ServedHotlink(VirtualDatabase_t* db, std::string* seen) {
    RecordExtractorObject_t* re = db->extractor;
    re->Activate(re);
    RERecord_t record;
    RERecordInit(&record);
    record.recordNumber = 1;
    re->PositionRE(re, &record);
    RERecordRelease(&record);
    const std::string text =
        re->Skipto(re, 1) != nullptr ? kvtest::PipeText(re->recordPipe, 37) : "";
    const size_t from = text.find("\x1b\xF0"), to = text.find("\x1b\xFF");
    const std::string link = from == std::string::npos || to == std::string::npos || to < from
                                 ? ""
                                 : text.substr(from + 2, to - from - 2);
    const int followed = link.empty()
                             ? RE_HOTLINK_FAILED
                             : re->FollowHotlink(re, link.data(), static_cast<u32>(link.size()));
    RERecordInit(&record);
    re->GetRERecord(re, &record, nullptr);
    const u32 number = record.recordNumber;
    RERecordRelease(&record);
    const std::string title =
        re->Skipto(re, 0) != nullptr ? kvtest::PipeText(re->recordPipe, 37) : "";
    re->DeActivate(re);
    *seen = "followed " + std::to_string(followed) + " to record " + std::to_string(number) + ": " +
            title;
    return followed == RE_HOTLINK_LOADED;
}

// A server of a script: a database of two records whose abstracts link each
// to the other.
class ScriptedLinksFaultsTest : public ServedFaultsTest {
  protected:
    std::unique_ptr<kvtest::FakeNeb> Serve() override {
        return std::make_unique<kvtest::FakeNeb>(remotetest::MiniServer(
            "VX$", 8,
            "db DBID=LINKS;DBNAME=Links;NRECS=2\n"
            "record LINKS = TI=first|AB=see \\e\xF0\\eX2,0,0,0,0\\ePthe second\\el\\e\xFF here\n"
            "record LINKS = TI=second|AB=back to \\e\xF0\\eX1\\ePthe first\\el\\e\xFF\n"
            "hotlink LINKS = X2,0,0,0,0 | 2\n"
            "hotlink LINKS = X1 | 1\n"));
    }
};

TEST_F(ScriptedLinksFaultsTest, ARemoteHotlinkSurvivesEveryFailingSocketCall) {
    Replay(Row("a remote hotlink followed", "LINKS", "to record 2: second", ServedHotlink));
}

TEST_F(ServedFaultsTest, ARemoteTermsDetailSurvivesEveryFailingSocketCall) {
    Replay(Row("a remote term's detail", "THES", "found 1 Lung Tumours", ServedTermDetail));
}

TEST_F(ServedFaultsTest, ARemoteTreeWalkSurvivesEveryFailingSocketCall) {
    Replay(Row("a remote tree walked", "THES", "next 1 C10.", ServedTreeWalk));
}

TEST_F(ServedFaultsTest, RemoteHelpTopicsSurviveEveryFailingSocketCall) {
    Replay(Row("a remote guide's topics", "GENH", "L0 Searching: how to search", ServedHelpTopics));
}

TEST_F(ServedFaultsTest, ARemoteGraphicsBytesSurviveEveryFailingSocketCall) {
    Replay(
        Row("a remote graphic's bytes", "GENH", "type 1, ",
            [](VirtualDatabase_t* db, std::string* seen) { return ServedGraphic(db, "0", seen); }));
}

// A server of a script that publishes its own list of servers, naming
// itself by its address where the client's configuration names it by its
// host name.
class ScriptedServerListFaultsTest : public ServedFaultsTest {
  protected:
    std::unique_ptr<kvtest::FakeNeb> Serve() override {
        return std::make_unique<kvtest::FakeNeb>(remotetest::MiniServer(
            "VX$", 8, "file cfile:nebclnt.cfg\nserver_addr1 = TCP/2/${ADDR}/${PORT}\nend\n"));
    }

    // The client's configuration names the server by its host name.
    void Configure() {
        recorder_.diedRetries.clear();
        remotetest::UseRecorder(recorder_);
        std::string address = server_->Address();
        address.replace(address.find("127.0.0.1"), 9, kServerHost);
        std::ofstream(Path("nebclnt.cfg")) << "server_addr1 = " << address << "\n";
        access_ = NetServerAccessCreate(nullptr, nullptr, Path("").c_str());
    }
    void ReplayExpansion(long every);

    // The list of servers the access found, expanded by what they publish.
    std::string ServerList() {
        const i32 count = access_->GetServerCount(access_);
        std::string list = std::to_string(count);
        for (i32 i = 0; i < count; ++i) {
            char address[NW_ADDRESS_SIZE] = "";
            access_->GetServerAddress(access_, i, address);
            list += std::string(" ") + address;
        }
        return list;
    }
};

// The list expanded while socket calls fail: the published list, or the
// configured one whole with an error, and the published one once the
// failures stop. Every `every`-th socket step is replayed.
void ScriptedServerListFaultsTest::ReplayExpansion(long every) {
    const std::string published = "1 " + server_->Address();
    std::string configured = published;
    configured.replace(configured.find("127.0.0.1"), 9, kServerHost);
    std::string seen;
    Replay({"a server list expanded", kSockets | kShortReads, [this] { Configure(); },
            [this, &seen] {
                seen = ServerList();
                return LastErrorCode() <= ERR_WARNING &&
                       seen.find(kServerHost) == std::string::npos;
            },
            [&](bool ok) {
                if (ok) {
                    EXPECT_EQ(seen, published) << "a wrong list as success";
                    return;
                }
                EXPECT_TRUE(seen == configured || seen == published) << seen;
                EXPECT_TRUE(LastErrorCode() != 0 || !recorder_.diedRetries.empty())
                    << "a failed expansion without an error: " << seen;
                ClearError();
                CloseServed();
                Configure();
                EXPECT_EQ(ServerList(), published) << LastErrorMsg();
            },
            [this] { CloseServed(); }, false, every});
}

TEST_F(ScriptedServerListFaultsTest, ServerListExpansionSurvivesEveryFailingSocketCall) {
    ReplayExpansion(4);
}

// Every step: a connection lost while the published list opens is an error,
// not a server that publishes none.
TEST_F(ScriptedServerListFaultsTest, ServerListExpansionSurvivesEachFailingSocketCall) {
    ReplayExpansion(1);
}

}  // namespace netserve_faults_test
