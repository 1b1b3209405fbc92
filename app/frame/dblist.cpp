/*
 * Builds the core's database list from the settings, picks entries of it by index and opens the
 * picked ones as one session. After the constructor has made the list, Open runs in rounds: the
 * command line, a drive scan or the dialog fills selected_, OpenSelected opens those entries, and
 * a round that opens nothing leads to the next until the user cancels. selected_ holds positions
 * in the current list, which is why a scan fills it anew. The command bus and the search host get
 * plain pointers to the session, so both are made to let go before it is destroyed and are given
 * the new one after a successful open.
 */
#include "app/frame/dblist.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "VXBASE/VXAPP.h"
#include "VXBASE/VXCONTRL.h"
#include "app/frame/appstart.h"
#include "app/frame/dbdialog.h"
#include "app/frame/mainwin.h"
#include "app/frame/msgbox.h"
#include "app/frame/programparts.h"
#include "app/frame/reserve.h"
#include "app/frame/searchfile.h"
#include "app/frame/searchhost.h"
#include "app/frame/session.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/clientcharset.h"
#include "app/logic/fieldsets.h"
#include "app/logic/members.h"
#include "app/logic/screens.h"
#include "core/group/groupdb.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes.h"
#include "wrap/dblist.h"
#include "wrap/groupdatabase.h"

namespace {

// The drive list goes to the core once per process: a language change that
// builds the list again does not repeat it.
bool drives_given = false;
// Shared by all instances. While it is set, Open hands over to it at once and leaves
// open_finished_ and the selection alone.
uiDatabaseList::OpenHook open_hook = nullptr;

// Memory the open takes beforehand: per database and in all.
constexpr unsigned kReservePerDatabaseKB = 350;
// Added once per open on top of the amount per database: three selected databases ask for 3 * 350
// + 250 = 1300 KB. The same figure goes to MemoryReserveCheck for the standing reserve.
constexpr unsigned kStandingReserveKB = 250;
// Indexes taken per drive letter of the command line: a volume of more
// databases gives all of them.
constexpr std::size_t kIndexesPerLetter = 10;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Blanks go from the middle of the text as well as from its ends: "C: ; D:" becomes "C:;D:".
std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!IsBlank(c))
            out += c;
    return out;
}

// No list, an entry without an information record and a missing tag all give empty text, so a
// caller cannot tell them apart. The record is active just for the read, and the text is copied
// out before it is deactivated.
std::string EntryText(DBList_t* list, unsigned index, const char* tag) {
    ConfigObject_t* info = list ? list->GetInfo(list, index) : nullptr;
    if (!info)
        return std::string();
    ConfigActivate(info);
    std::string text = ConfigGetStringValue(info, tag, "");
    ConfigDeActivate(info);
    return text;
}

// dflt stands for a missing entry as well as for a missing tag, so the caller decides with it how
// such an entry counts: 1 for CFG_L32_IS_DATABASE treats it as a database, 0 for CFG_L23_KIND lets
// it pass the tests on the kind.
long EntryNumber(DBList_t* list, unsigned index, const char* tag, long dflt) {
    ConfigObject_t* info = list ? list->GetInfo(list, index) : nullptr;
    if (!info)
        return dflt;
    ConfigActivate(info);
    long n = ConfigGetNumericValue(info, tag, dflt);
    ConfigDeActivate(info);
    return n;
}

// Critical-error boxes off for the scope.
class QuietMedia {
  public:
    // SetErrorMode answers the mode it replaces. Putting that one back, not zero, lets these
    // scopes nest and keeps what the process had set before.
    QuietMedia() : old_(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietMedia() { ::SetErrorMode(old_); }

  private:
    UINT old_;
};

class WaitCursor {
  public:
    // SetCursor answers null when no cursor was shown; the destructor then falls back to the
    // arrow, as setting null would leave the pointer invisible.
    WaitCursor() : old_(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { ::SetCursor(old_ ? old_ : ::LoadCursorA(nullptr, IDC_ARROW)); }

  private:
    HCURSOR old_;
};

// Points into the settings object, so it is fetched anew where it is needed and not kept. Null
// means there are no settings, and each caller has its own default for that: Open, for one, then
// scans as if autoscan were on.
const uiSettingsValues* Values() {
    uiSettings* settings = TheSettings();
    return settings ? &settings->Values() : nullptr;
}

// The databases of the lists are given back as objects that own their core
// records.
class uiListDatabase : public core_Database {
  public:
    using core_Database::core_Database;
};

class uiListGroup : public core_GroupDatabase {
  public:
    using core_GroupDatabase::core_GroupDatabase;
};

class uiCoreDBList : public core_CoreDBList {
  public:
    using core_CoreDBList::core_CoreDBList;
};

}  // namespace

// ---- what the command line needs of the program ------------------------------------

class uiDatabaseList::StartHost : public uiStartHost {
  public:
    explicit StartHost(uiDatabaseList& owner) : owner_(owner) {}
    uiMessageSink& Messages() override { return *owner_.messages_; }
    bool NebClient() override { return Values() && Values()->neb_client; }
    bool FileAccess(const std::string& path) override {
        return CheckFileAccess(path.c_str(), 1) != 0;
    }
    // Binary mode keeps line ends and control bytes as they are in the file, which matters to
    // IsHistoryFile, as it compares from the first byte. When the file does not open, text is left
    // as it was.
    bool ReadFile(const std::string& path, std::string& text) override {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
        return true;
    }
    bool FileExists(const std::string& path) override {
        DWORD attributes = ::GetFileAttributesA(path.c_str());
        // A directory of that name does not count as a file.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    void MapDrives(const std::string& section) override {
        if (uiSettings* settings = TheSettings())
            settings->MapDrives(section.c_str());
    }
    char CurrentDrive() override {
        char directory[MAX_PATH] = "";
        ::GetCurrentDirectoryA(sizeof directory, directory);
        // Clearing bit 0x20 makes a small ASCII letter a capital: 'c' (0x63) becomes 'C' (0x43). A
        // current directory without a drive letter, such as a network path, answers C.
        return directory[1] == ':' ? static_cast<char>(directory[0] & ~0x20) : 'C';
    }
    std::string HistoryDrives() override {
        return Values() ? Values()->load_history_drives : std::string();
    }
    // A history file begins with the header line the program writes.
    bool IsHistoryFile(const std::string& path) override {
        std::string text;
        if (!ReadFile(path, text))
            return false;
        std::string head = Messages().MessageFormat(kMsgSearchFileHead);
        // Empty text would match the start of any file, so a header message that comes back empty
        // means no.
        return !head.empty() && text.compare(0, head.size(), head) == 0;
    }
    void SetPendingHistory(const std::string& path) override {
        if (uiCommandBus* bus = TheBus())
            bus->SetPendingHistory(path.empty() ? nullptr : path.c_str());
    }
    void SetServer(const std::string& name) override {
        if (owner_.server_session_)
            owner_.server_session_->SetServer(name.c_str());
    }
    void AllowClearTextLogin(const std::string& server) override {
        if (owner_.server_session_)
            owner_.server_session_->AllowClearTextLogin(server.c_str());
    }
    std::string AutoHistoryPath() override {
        char directory[MAX_PATH] = "";
        ::GetTempPathA(sizeof directory, directory);
        // GetTempPath ends its answer with a backslash, so the name can follow directly.
        return std::string(directory) + "auto.his";
    }
    std::string WriteTemporaryFile(const std::string& text) override {
        return WriteTemporarySearchFile(text);
    }

  private:
    uiDatabaseList& owner_;
};

// ---- construction ------------------------------------------------------------------

uiDatabaseList::uiDatabaseList(vxApp* app, const char* commandLine)
    : app_(app),
      command_line_(commandLine ? commandLine : ""),
      messages_(std::make_unique<uiAppMessages>(app)) {
    // This configuration lives for the constructor alone: it is filled here, read by the server
    // session and by MakeCoreList, and destroyed at the end. It has to be active while items are
    // stored or read.
    mmHandle handle = ConfigCreate();
    auto* config = static_cast<ConfigObject_t*>(handle);
    ConfigActivate(config);
    ConfigStoreNumericValue(config, CFG_CORE_SETTINGS_LEVEL, 10);
    const uiSettingsValues* values = Values();
    if (values && values->neb_client)
        ConfigStoreNumericValue(config, CFG_STRUCTURED_DBLIST, 1);
    // The size 1 counts the terminating zero of the empty text, just as the stores below pass the
    // length plus one.
    ConfigStoreItem(config, CFG_CORE_MAP_FROM, "", 1);
    ConfigStoreItem(config, CFG_CORE_MAP_TO, "", 1);

    // Every [CORE] key becomes an item "CORE.<key>", key and value without
    // any blank.
    uiWinProfile profile(IniPath());
    constexpr std::size_t kKeyChars = 8000, kValueChars = 2048, kTagChars = 512;
    std::vector<char> value(kValueChars);
    for (const std::string& key : profile.Keys("CORE", kKeyChars)) {
        profile.Read("CORE", key.c_str(), "", value.data(), value.size());
        std::string tag = CFG_CORE_PREFIX + WithoutBlanks(key);
        std::string text = WithoutBlanks(value.data());
        // The length tested includes the prefix. A key that is too long is left out by itself; the
        // keys after it are still stored.
        if (tag.size() >= kTagChars)
            continue;
        ConfigStoreItem(config, tag.c_str(), text.c_str(), static_cast<u32>(text.size() + 1));
    }
    // Unlike the [CORE] values, this one keeps its blanks. An empty value stores no item at all.
    profile.Read("NEB", "CLIENTID", "", value.data(), value.size());
    if (value[0])
        ConfigStoreItem(config, CFG_NEB_CLIENT_ID, value.data(),
                        static_cast<u32>(std::strlen(value.data()) + 1));

    // The flag is set before the text is looked at, so an empty drive list also uses up the one
    // chance. Semicolons become commas for the core: "C:;D:" is passed on as "C:,D:".
    if (!drives_given) {
        drives_given = true;
        std::string drives = ConfigGetStringValue(config, CFG_CORE_DRIVES, "");
        for (char& c : drives)
            if (c == ';')
                c = ',';
        if (!drives.empty())
            NativeFSLocalInitialize(drives.c_str());
    }
    ConfigDeActivate(config);

    // The server session has to exist before MakeCoreList, which asks it which lists to build. The
    // callback captures this object, so the session must not outlive it; the destructor drops it
    // while the other members still stand.
    if (auto makeServers = ProgramParts().makeServers)
        server_session_ =
            makeServers(app_, config, *messages_, [this](std::string& user, std::string& password) {
                return GetConnectionCredentials(user, password);
            });
    list_ = std::make_unique<uiCoreDBList>(DBListHandle(MakeCoreList(config), 0));
    // MakeCoreList was the last reader. ConfigDestroy works on the object inside the memory of
    // handle, so that memory is freed after it.
    ConfigDestroy(config);
    mmFree(handle);
}

// The local list, the servers' list, or both as a group of lists.
DBList_t* uiDatabaseList::MakeCoreList(ConfigObject_t* config) {
    // Without a server session the local list stands alone. IsNebOnly leaves the local list out
    // and IsNebClient adds that of the servers; with both present the answer is the group that
    // holds them.
    DBList_t* local = nullptr;
    if (!server_session_ || !server_session_->IsNebOnly()) {
        local = LocalDBListCreate(config);
        ClearError();  // a missing resource file shows when a database opens
    }
    DBList_t* remote = server_session_ && server_session_->IsNebClient()
                           ? server_session_->GetRemoteList(config)
                           : nullptr;
    // A servers' list that could not be made is not reported here: remote is null then, and the
    // choice below goes on with what there is.
    ClearError();
    if (local && remote) {
        DBList_t* group = GroupDBListCreate();
        group->Activate(group);
        group->AddList(group, local);
        group->AddList(group, remote);
        group->DeActivate(group);
        return group;
    }
    if (remote)
        return remote;
    if (local)
        return local;
    // Reached when a session for servers only gave no list, or when the local list failed the
    // first time. A local list is tried here so that the program can still have a list to show.
    DBList_t* fallback = LocalDBListCreate(config);
    ClearError();
    return fallback;
}

// Called through the callback that the constructor gives to the server session. The values come
// from start_, which ParseCommandLine fills. On false both strings are left as they were.
bool uiDatabaseList::GetConnectionCredentials(std::string& user, std::string& password) {
    if (!start_.connection_file || start_.server.empty())
        return false;
    user = start_.user_name;
    password = start_.password;
    start_.ForgetPassword();
    return true;
}

// Takes things down in the reverse order of use: the bus and the search host let go of the
// session, then the session goes, then the list it was opened from, then the server session behind
// the list. The bus is cleared only when it still holds this object's session, so that one set by
// another list stays in place. A history file that is not marked temporary stays on the disk.
uiDatabaseList::~uiDatabaseList() {
    QuietMedia quiet;
    if (uiCommandBus* bus = TheBus())
        if (bus->GetSession() == session_.get())
            bus->SetSession(nullptr);
    if (session_)
        TellSearchHost(nullptr);
    session_.reset();
    selected_.clear();
    list_.reset();
    server_session_.reset();
    if (start_.temporary_history && !start_.history_file.empty())
        ::DeleteFileA(start_.history_file.c_str());
    start_.ForgetPassword();
}

void uiDatabaseList::SetOpenHookForTests(OpenHook hook) {
    open_hook = hook;
}

void uiDatabaseList::ResetForTests() {
    drives_given = false;
    open_hook = nullptr;
}
KV_REGISTER_TEST_RESET(TEST_RESET_PROGRAM, uiDatabaseList::ResetForTests);

DBList_t* uiDatabaseList::GetCoreList() const {
    return list_ ? list_->GetCoreObject() : nullptr;
}

// An entry without CFG_L32_IS_DATABASE counts as a database, as the default is 1, and one without
// a family passes too. Only an explicit other number, or a family whose first character is '#' or
// '/', keeps an entry out.
bool uiDatabaseList::IsSelectable(DBList_t* list, unsigned index) {
    if (EntryNumber(list, index, CFG_L32_IS_DATABASE, 1) != 1)
        return false;
    std::string family = EntryText(list, index, CFG_L07_FAMILY);
    return family.empty() || (family[0] != '#' && family[0] != '/');
}

// ---- the command line --------------------------------------------------------------

void uiDatabaseList::ParseCommandLine() {
    // The host answers the parser's questions about files, drives and settings and is gone after
    // the parse. The results stay in start_, since Open, the credentials callback and the
    // destructor read them later.
    StartHost host(*this);
    start_.ParseCommandLine(command_line_.c_str(), host);
}

// ---- the open flow -----------------------------------------------------------------

int uiDatabaseList::Open(int startUp) {
    if (open_hook)
        return open_hook(*this, startUp);
    uiCommandBus* bus = TheBus();
    // The dialogs of the flow run message loops, so a DDE command can arrive in the middle of it.
    // The DDE conversation asks IsOpenFinished and turns a request for databases away while this
    // is 0.
    open_finished_ = 0;
    if (startUp) {
        ParseCommandLine();
        // When none of the names or drive letters gives an entry, the start goes on as if nothing
        // had been named: with the scan and, if needed, the dialog.
        if (start_.named && !ResolveNamedDatabases())
            start_.named = 0;
    }
    const uiSettingsValues* values = Values();
    const bool autoscan = !values || values->autoscan_drives;
    std::string title;
    bool first = true;
    do {
        // Reset in every round, so a rerun asked for in the dialog before a failed open is not
        // carried over to the next choice.
        rerun_history_ = 0;
        ClearError();
        // Names from the command line have already filled selected_, so the first round goes
        // straight to OpenSelected.
        if (!(startUp && start_.named)) {
            int found = 0;
            for (;;) {
                found = 0;
                // With autoscan off, a later open that still has a selection keeps the list as it
                // is and goes on to the dialog without touching the drives.
                if (selected_.empty() || autoscan) {
                    if (startUp && server_session_)
                        server_session_->FindServers();
                    found = ScanDrives();
                }
                // A later open shows the dialog even when the scan found nothing. The start of the
                // program asks for a retry instead, until something is found or the user cancels.
                if (!startUp || found > 0)
                    break;
                if (ShowMessageF(*messages_, kMsgRetry, 0, nullptr, kMsgNoDatabase) == IDCANCEL) {
                    ::PostQuitMessage(0);
                    // The quit message is only posted; it takes effect when the message loop
                    // fetches it. Until then open_finished_ stays 0.
                    return 0;
                }
            }
            // A single database found at the start opens without the dialog, as ScanDrives has
            // selected it. If it does not open, first is false in the next round and the dialog
            // comes up, which keeps the same failure from repeating without end. Flag 0 goes only
            // to the first round of a later open: after that OpenSelected has destroyed the old
            // session and there is none to show as current.
            if (!(startUp && found == 1 && first) &&
                !RunSelectionDialog(first && !startUp ? 0 : 1)) {
                // Answer 0 does not mean that no session is open: cancelling the first round of a
                // later open leaves the old one in place, with the bus and the search host still
                // tied to it.
                open_finished_ = 1;
                return 0;
            }
        }
        // The title has to be copied now, as OpenSelected destroys the old session. It is kept
        // only for a session with one distinct member; in a second round there is no old session
        // and it stays empty.
        title.clear();
        if (session_ && !startUp && session_->GetDistinctMembers()->Count() == 1)
            title = session_->GetDistinctMembers()->GetTitle(0);
        first = false;
        if (OpenSelected())
            break;
        // Names that do not open are not tried again: the user chooses.
        start_.named = 0;
    } while (true);

    // same is 1 only when one distinct title was open before and the same one is open now. A
    // change from one title to two, or from two to one, gives 0.
    uiMemberList* distinct = session_->GetDistinctMembers();
    const int same = distinct->Count() == 1 && !title.empty() && title == distinct->GetTitle(0);
    TellSearchHost(session_.get());
    if (bus) {
        bus->SetSession(session_.get());
        bus->SetDatabase(session_.get(), startUp ? 1 : 0, same);
    }
    session_->ShowTitle();
    if (session_->GetInfoNumber(CFG_D100_MIXED_NUMBERING) != 0)
        ShowMessageF(*messages_, kMsgWarning, 0, nullptr, kMsgDatabaseNotice);
    ClearError();
    // Comes after the bus and the search host have the new session, because the searches of the
    // history run against it.
    if (rerun_history_ && bus)
        bus->RerunHistory();
    open_finished_ = 1;
    return 1;
}

// The search history and its runner reach the session's database through
// the program's search host.
void uiDatabaseList::TellSearchHost(uiDatabaseSession* session) {
    uiApp* app = TheApp();
    uiAppSearchHost* host = app ? app->GetSearchHost() : nullptr;
    if (!host)
        return;
    // The runner is taken away before the session and set after it, so the host does not hold a
    // runner whose session is missing.
    if (!session) {
        host->SetRunner(nullptr);
        host->SetSession(nullptr, {});
        return;
    }
    host->SetSession(session->GetDatabase(), session->MemberDescriptions());
    host->SetRunner(session->GetSearchRunner());
}

// Null as soon as one link is missing: the application, the main window, its startup dialog or the
// status line in it. ShowStatus then does nothing, so a scan after the start writes no status.
HWND uiDatabaseList::StartupStatus() const {
    auto* main = app_ ? dynamic_cast<uiMainWindow*>(app_->GetMainWindow()) : nullptr;
    uiStartupDialog* startup = main ? main->GetStartupDialog() : nullptr;
    return startup && startup->Status() ? startup->Status()->Handle() : nullptr;
}

void uiDatabaseList::ShowStatus(int number) {
    HWND status = StartupStatus();
    if (!status)
        return;
    std::string text = messages_->MessageFormat(number).substr(0, 80);
    ::SetWindowTextA(status, text.c_str());
}

int uiDatabaseList::ScanDrives() {
    WaitCursor wait;
    QuietMedia quiet;
    NativeFSResetVolumes();
    const uiSettingsValues* values = Values();
    if (!values || !values->neb_only)
        ShowStatus(kMsgScanningDrives);
    list_->Refresh();
    ClearError();
    DBList_t* list = GetCoreList();
    unsigned count = list_->Count();
    int found = 0;
    unsigned last = 0;
    for (unsigned i = 0; i < count; ++i)
        if (IsSelectable(list, i)) {
            ++found;
            last = i;
        }
    // The old indexes are dropped because the refresh may have moved the entries. With entry 4
    // alone selectable, found is 1 and selected_ becomes {4}; with entries 1 and 4, found is 2 and
    // selected_ stays empty for the dialog to fill.
    selected_.clear();
    if (found == 1)
        selected_.push_back(last);
    return found;
}

int uiDatabaseList::RunSelectionDialog(int flag) {
    uiCommandBus* bus = TheBus();
    if (bus)
        bus->WaitForStartupDialog();
    uiDatabaseDialog dialog(app_, app_ ? app_->GetMainWindow() : nullptr, *this,
                            flag == 0 && session_ ? session_.get() : nullptr);
    dialog.Create();
    // Cancelling changes neither selected_ nor rerun_history_; both are taken over from the dialog
    // on OK only.
    if (dialog.GetResult() != IDOK)
        return 0;
    rerun_history_ = dialog.GetRerunHistory();
    selected_ = dialog.GetChosen();
    return 1;
}

// ---- opening -----------------------------------------------------------------------

VirtualDatabase_t* uiDatabaseList::OpenMember(DBList_t* list, unsigned index) {
    ClearError();
    // The caller takes over the opened database. OpenOne wraps it at once, so nothing here has to
    // release it.
    VirtualDatabase_t* core = list ? list->Open(list, index) : nullptr;
    if (!core) {
        ClearError();
        std::string title = EntryText(list, index, CFG_L03_TITLE);
        ShowMessageF(*messages_, kMsgError, 0, nullptr, kMsgUnknownDatabase, title.c_str());
        return nullptr;
    }
    core->Activate(core);
    // Fields are added while both the database and its table are active, and the two are
    // deactivated in reverse order. sources points to the local profile, so it is good for this
    // call only. A database without a field table still opens, just without the program's fields.
    if (FieldTableObject_t* table = core->fieldTable) {
        table->Activate(table);
        uiWinProfile profile(IniPath());
        uiFieldSources sources{core->config, messages_.get(), &profile, false};
        if (const uiSettingsValues* values = Values())
            sources.holdingsMessage = values->show.holdingsMessage != 0;
        AddProgramFields(table, sources);
        table->DeActivate(table);
    }
    core->DeActivate(core);
    return core;
}

// An SGML database needs its public identifier: without one it is left
// out (message 5865 with its title).
bool uiDatabaseList::SgmlCheck(core_Database* database) {
    // Databases without SGML pass untested. On false the object still belongs to the caller, and
    // both callers delete it.
    core_DatabaseInfo& info = database->GetDatabaseInfo();
    if (!database->HasSGML() || info[CFG_SGML_PUBLIC_ID])
        return true;
    const char* title = info[CFG_L03_TITLE];
    ShowMessageF(*messages_, kMsgError, 0, nullptr, kMsgNoSgmlId, title ? title : "");
    return false;
}

core_Database* uiDatabaseList::OpenOne(unsigned index) {
    VirtualDatabase_t* core = OpenMember(GetCoreList(), index);
    if (!core)
        return nullptr;
    // From here on the wrapper owns the core database, so deleting the wrapper is all the cleanup
    // an unusable one needs.
    core_Database* database = new uiListDatabase(VirtualDatabaseHandle(core, 0));
    if (!database->IsUsable()) {
        delete database;
        ClearError();
        std::string title = EntryText(GetCoreList(), index, CFG_L03_TITLE);
        ShowMessageF(*messages_, kMsgError, 0, nullptr, kMsgUnknownDatabase, title.c_str());
        return nullptr;
    }
    return database;
}

int uiDatabaseList::OpenSelected() {
    uiCommandBus* bus = TheBus();
    // Hotlink, graphic and guide windows are closed while the old session still exists, since it
    // is destroyed further down.
    if (bus) {
        bus->CloseHotlinkWindow(0);
        bus->CloseGraphicWindow(0, 0);
        bus->CloseGuideWindow(0);
        if (session_)
            bus->NotifyRecordsCleared();
    }
    uiApp* app = TheApp();
    uiReserve* standing = app ? app->GetReserve() : nullptr;
    core_Database* database = nullptr;
    {
        WaitCursor wait;
        // Both holders of the session pointer are cleared before the reset, or they would point to
        // a destroyed object. The reset comes before the reserve, so the memory of the old session
        // is free for the new one. The price is that a failed open leaves no session at all, and
        // Open then asks again.
        TellSearchHost(nullptr);
        if (bus)
            bus->SetSession(nullptr);
        session_.reset();
        MemoryReserve reserve(kReservePerDatabaseKB * static_cast<unsigned>(selected_.size()) +
                              kStandingReserveKB);
        if (!reserve.obtained || selected_.empty()) {
            MemoryReserveCheck(standing, kStandingReserveKB);
            return 0;
        }
        if (selected_.size() == 1) {
            database = OpenOne(selected_[0]);
            if (database && !SgmlCheck(database)) {
                delete database;
                database = nullptr;
            }
        } else {
            std::string name = messages_->MessageFormat(kMsgGroupName).substr(0, 80);
            auto* group = new uiListGroup(prString(name.c_str()), 1);
            // A member that does not open or lacks its identifier is left out after its own
            // message, and the rest go on: three chosen with one failing make a group of two.
            for (unsigned index : selected_) {
                core_Database* member = OpenOne(index);
                if (!member)
                    continue;
                member->Initialize();
                if (!SgmlCheck(member)) {
                    delete member;
                    continue;
                }
                group->AddMember(member, 0);
            }
            // No message for an empty group: each member that was lost has already had its own.
            if (group->GetMemberCount() == 0) {
                delete group;
            } else if (!group->GetCoreObject()) {
                // The core could not make the group.
                ClearError();
                ShowMessageF(*messages_, kMsgError, 0, nullptr, kMsgUnknownDatabase, name.c_str());
                delete group;
            } else {
                database = group;
            }
        }
        if (database) {
            database->Initialize();
            session_ = std::make_unique<uiDatabaseSession>(database, *messages_,
                                                           app ? app->GetSearchHistory() : nullptr);
            // The transformation between the two character sets is handed over first; the line
            // after it then selects the set it was given for.
            database->SetClientTransformation("iso-8859-1", "pc-437", kWindowsToPcTransformation);
            database->SetCurrentCharset("iso-8859-1");
        }
    }
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    if (bus)
        bus->WaitForStartupDialog();
    // The block above has ended, so the memory taken for the opening is back before the standing
    // reserve is looked at.
    MemoryReserveCheck(standing, kStandingReserveKB);
    return session_ ? 1 : 0;
}

// ---- names, refreshes, matches -------------------------------------------------------

int uiDatabaseList::ResolveNamedDatabases() {
    QuietMedia quiet;
    DBList_t* list = GetCoreList();
    std::vector<unsigned> named;
    // Keeps the order of the first mention and drops repeats. An entry hit both by a name and by
    // its drive letter would otherwise be opened twice and stand in the group as two members.
    auto add = [&named](unsigned index) {
        for (unsigned i : named)
            if (i == index)
                return;
        named.push_back(index);
    };
    if (!start_.names.Empty()) {
        list_->Refresh();
        ClearError();
        unsigned count = list_->Count();
        for (const std::string& name : start_.names.Names()) {
            bool matched = false;
            for (unsigned i = 0; i < count; ++i) {
                std::string code = EntryText(list, i, CFG_L01_CODE);
                if (!PatternIMatch(name.c_str(), code.c_str()))
                    continue;
                // Set before the kind is tested: a name that fits only entries of kind 6 or more
                // gives no warning, though it selects nothing. A name is a pattern and may take
                // several entries.
                matched = true;
                if (EntryNumber(list, i, CFG_L23_KIND, 0) <= 5)
                    add(i);
            }
            if (!matched)
                ShowMessageF(*messages_, kMsgWarning, 0, nullptr, kMsgUnknownDatabase,
                             name.c_str());
        }
    }
    std::vector<unsigned> drives;
    for (char letter : start_.drive_letters) {
        // LocateVolume is given the colon in front of the letter: drive D is asked for as ":D".
        const char volume[3] = {':', letter, '\0'};
        u32 many = 0;
        // Without a list, first is -1 and the drive counts as unknown. The kind is read from the
        // first entry of the volume only; 6 or more brings the same message as a drive that was
        // not found.
        i32 first = list ? list->LocateVolume(list, volume, &many) : -1;
        ClearError();
        if (first < 0 || EntryNumber(list, static_cast<unsigned>(first), CFG_L23_KIND, 0) >= 6) {
            const char text[2] = {letter, '\0'};
            ShowMessageF(*messages_, kMsgWarning, 0, nullptr, kMsgUnknownDrive, text);
            continue;
        }
        // Every database of the volume (room for kIndexesPerLetter is only
        // the usual case).
        (void)kIndexesPerLetter;
        // The entries of a volume follow each other in the list: first 4 and many 3 give 4, 5 and
        // 6.
        for (u32 i = 0; i < many; ++i)
            drives.push_back(static_cast<unsigned>(first) + i);
    }
    for (unsigned index : drives)
        add(index);
    // Replaces any earlier selection, even with an empty one; the answer 0 then sends Open to the
    // drive scan.
    selected_ = named;
    return selected_.empty() ? 0 : 1;
}

// Goes by CFG_L32_IS_DATABASE alone, so the text also holds the codes of entries that IsSelectable
// refuses for their family. The codes stand in list order.
std::string uiDatabaseList::SelectableCodes() {
    std::string codes;
    DBList_t* list = GetCoreList();
    unsigned count = list_->Count();
    for (unsigned i = 0; i < count; ++i)
        if (EntryNumber(list, i, CFG_L32_IS_DATABASE, 1) == 1)
            AppendListItem(codes, EntryText(list, i, CFG_L01_CODE).c_str(), ',');
    return codes;
}

int uiDatabaseList::RefreshIfChanged(int flag) {
    if (!flag)
        return 0;
    DBList_t* list = GetCoreList();
    unsigned count = list_->Count();
    // heading is true when some entry has an explicit CFG_L32_IS_DATABASE of 0; a missing number
    // counts as 1. The volumes are reset when the list is empty or has no such entry.
    bool heading = false;
    for (unsigned i = 0; i < count && !heading; ++i)
        heading = EntryNumber(list, i, CFG_L32_IS_DATABASE, 1) == 0;
    if (count == 0 || !heading)
        NativeFSResetVolumes();
    // Has to be taken before Refresh rebuilds the entries. Two texts are compared, so the same
    // codes in another order count as a change, while a refresh that leaves the codes alone
    // answers 0 even if the core reports a change.
    std::string before = SelectableCodes();
    int changed = list_->Refresh();
    ClearError();
    std::string after = SelectableCodes();
    return changed && before != after ? 1 : 0;
}

// The DDE conversation asks this to see whether the databases another program names are already
// open. Without a session nothing matches.
int uiDatabaseList::MatchesOpenDatabases(const char* names) {
    if (!session_)
        return 0;
    std::vector<std::string> members;
    uiMemberList* list = session_->GetMembers();
    for (unsigned i = 0; i < list->Count(); ++i)
        members.emplace_back(list->GetName(i));
    return NamesMatchMembers(names, members) ? 1 : 0;
}
