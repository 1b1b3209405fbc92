/*
 * Serves other programs over DDE and, as a DDE client, passes web addresses to a browser. Start
 * registers the service and makes the object the one that DdeCallback forwards to; Callback lets
 * the topic accept or refuse a client, creates a conversation once the connection is confirmed,
 * and routes later transactions to it by its handle. The server owns its conversations and removes
 * them on disconnect or after they report themselves closed. OpenWebLink leads to OpenUrl, which
 * tries the shell first unless the settings ask for DDE, and otherwise uses Execute, a short
 * conversation of its own with the browser.
 */
#include "app/frame/ddeserver.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "VXBASE/VXTOP.h"
#include "app/frame/appstart.h"
#include "app/frame/dblist.h"
#include "app/frame/msgbox.h"
#include "app/frame/settings.h"
#include "app/frame/uiapp.h"
#include "app/logic/messages.h"
#include "app/logic/weblink.h"
#include "core/runtime/error.h"
#include "resources/links_res.h"

namespace {

constexpr int kMsgBrowserNotStarted = IDS_LINKS_BROWSER_NOT_STARTED;
constexpr int kMsgNoBrowser = IDS_LINKS_NO_BROWSER;
constexpr int kMsgNotWebAddress = IDS_LINKS_NOT_WEB_ADDRESS;
// For requests on a conversation that already exists; an execute gets ten times as long.
constexpr DWORD kClientTimeoutMs = 500;
constexpr DWORD kExecuteTimeoutMs = 5000;
// After starting the browser, its DDE service is asked for this long.
constexpr DWORD kBrowserStartMs = 10000;
// The pause between two tries while a started browser is not yet serving: at most about 10000 /
// 250 = 40 tries, and fewer when the tries themselves take time.
constexpr DWORD kBrowserRetryMs = 250;
constexpr DWORD kLongestProgram = 1023;
constexpr char kBrowserTopic[] = "WWW_OpenURL";

// Set by Start and cleared by the destructor of the same server. A second server that is started
// takes the callbacks over from the first.
uiDdeServer* running = nullptr;

// DDEML hands no object to its callback, so the server is found through running. Without a started
// server the answer is null, which refuses a connection and marks a transaction as not processed.
HDDEDATA CALLBACK DdeCallback(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                              HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
    HDDEDATA answer = nullptr;
    TrapBoundary::Run([&] {
        if (running)
            answer = running->Callback(type, format, conversation, hsz1, hsz2, data, data1, data2);
    });
    return answer;
}

// DDE names are compared without regard to case.
bool EqualNoCase(const std::string& a, const char* b) {
    return ::lstrcmpiA(a.c_str(), b) == 0;
}

// The main window's last active pop-up brought to the top.
void BringProgramToTop() {
    uiApp* app = TheApp();
    vxTopWindow* main = app ? app->GetMainWindow() : nullptr;
    if (main && main->Handle())
        ::BringWindowToTop(::GetLastActivePopup(main->Handle()));
}

// Reads the settings file on each call, so a changed entry counts at once. The fallback serves
// both for a missing key and for a program without settings; a value longer than 1023 characters
// is cut.
std::string SettingsText(const char* section, const char* key, const char* fallback) {
    uiApp* app = TheApp();
    uiSettings* settings = app ? app->GetSettings() : nullptr;
    if (!settings)
        return fallback;
    char text[kLongestProgram + 1] = {};
    ::GetPrivateProfileStringA(section, key, fallback, text, sizeof text, settings->Path().c_str());
    return text;
}

// Reads the unnamed value of a key under HKEY_CLASSES_ROOT. The call is offered 1024 of the 1025
// bytes, so the last one stays zero and ends the text in any case. A missing key and a value that
// does not fit both give empty text.
std::string RegistryDefault(const char* key) {
    char text[1025] = {};
    LONG size = sizeof text - 1;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, key, text, &size) != ERROR_SUCCESS)
        return "";
    return text;
}

void Message(int number, const char* text = nullptr) {
    if (uiApp* app = TheApp()) {
        if (text)
            uiMessageBox(app, nullptr, kMsgWarning, 0, number, text);
        else
            uiMessageBox(app, nullptr, kMsgWarning, 0, number);
    }
}

}  // namespace

// ---- topics and conversations -------------------------------------------------------------------

int uiDdeTopic::Connect(const char*) {
    // The base topic takes any topic name; uiAppTopic narrows this to one.
    return 1;
}

uiDdeConversation* uiDdeTopic::CreateConversation(HCONV conversation, const char* service,
                                                  const char* topic) {
    // The server's Callback takes ownership and destroys the object on disconnect.
    return new uiDdeConversation(server_, conversation, service, topic);
}

uiDdeConversation::uiDdeConversation(uiDdeServer* server, HCONV conversation, const char* service,
                                     const char* topic)
    : server_(server),
      conversation_(conversation),
      service_(service ? service : ""),
      topic_(topic ? topic : "") {}

// Frees the last result only. Ending the connection is up to uiDdeServer::Disconnect, or to the
// partner.
uiDdeConversation::~uiDdeConversation() {
    if (result_)
        ::DdeFreeDataHandle(result_);
}

unsigned uiDdeConversation::ClientTransaction(UINT type, const char* item, const void* data,
                                              DWORD size, UINT format) {
    const DWORD instance = server_->Instance();
    HSZ itemHandle = item ? ::DdeCreateStringHandleA(instance, item, CP_WINANSI) : nullptr;
    // A result lives until the next transaction or the destructor, so a caller must be done with
    // the old one before asking again.
    if (result_) {
        ::DdeFreeDataHandle(result_);
        result_ = nullptr;
    }
    result_ =
        ::DdeClientTransaction(static_cast<LPBYTE>(const_cast<void*>(data)), size, conversation_,
                               itemHandle, format, type, kClientTimeoutMs, nullptr);
    if (itemHandle)
        ::DdeFreeStringHandle(instance, itemHandle);
    // 0 is success; otherwise the DDEML error of this instance is the answer.
    return result_ ? 0 : ::DdeGetLastError(instance);
}

HDDEDATA uiDdeConversation::Transaction(UINT, UINT, const char*, const char*, const BYTE*, DWORD,
                                        ULONG_PTR, ULONG_PTR) {
    return nullptr;
}

int uiAppTopic::Connect(const char* topic) {
    // The name is compared without regard to case. Connecting is enough to bring the program to
    // the front, before any command is sent.
    if (!topic || ::lstrcmpiA(topic, "LORVANEX") != 0)
        return 0;
    BringProgramToTop();
    return 1;
}

uiDdeConversation* uiAppTopic::CreateConversation(HCONV conversation, const char* service,
                                                  const char* topic) {
    return new uiAppConversation(Server(), conversation, service, topic);
}

HDDEDATA uiAppConversation::Transaction(UINT type, UINT, const char*, const char*, const BYTE* data,
                                        DWORD size, ULONG_PTR, ULONG_PTR) {
    // Requests, pokes and advise loops are not served: null tells the client that the transaction
    // was not processed.
    if (type != XTYP_EXECUTE || !data)
        return nullptr;
    const uiDdeCommand command = ParseDdeCommand(reinterpret_cast<const char*>(data), size);
    uiApp* app = TheApp();
    uiCommandBus* bus = app ? app->GetCommandBus() : nullptr;
    if (command.kind == uiDdeCommand::kNone || !bus)
        return nullptr;
    // The client waits for the answer to its execute, so the commands are posted and not run here;
    // a long search could otherwise outlast the client's time limit.
    if (command.kind == uiDdeCommand::kSearch) {
        BringProgramToTop();
        // They run from the main window's timer, once this answer is given.
        bus->Post(uiCommand(cmd::ShowSearchScreen));
        bus->Post(uiCommand(cmd::GoToSearchScreen));
        uiCommand run(cmd::RunSearchText);
        run.Text(command.argument.c_str());
        bus->Post(run);
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    // While the open flow runs, the session may be gone or about to be replaced, so there is
    // nothing sound to compare the names with. The client gets "not processed" and can try again
    // later.
    uiDatabaseList* list = app->GetDatabaseList();
    if (!list || !list->IsOpenFinished())
        return nullptr;
    if (!list->MatchesOpenDatabases(command.argument.c_str()))
        bus->Post(uiCommand(cmd::ResetTocLayout));
    BringProgramToTop();
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
}

// ---- the server ---------------------------------------------------------------------------------

uiDdeServer* uiDdeServer::Running() {
    return running;
}

uiDdeServer::uiDdeServer(const char* serviceName) : service_name_(serviceName ? serviceName : "") {
    // DDE strings are limited to 255 characters.
    if (service_name_.size() > 255)
        service_name_.resize(255);
}

uiDdeServer::~uiDdeServer() {
    // The conversations go first, because their destructors free data handles that need the
    // instance. The service is unregistered before its name is freed, and the instance ends last.
    conversations_.clear();
    if (instance_) {
        if (service_) {
            ::DdeNameService(instance_, service_, nullptr, DNS_UNREGISTER);
            ::DdeFreeStringHandle(instance_, service_);
        }
        ::DdeUninitialize(instance_);
    }
    if (running == this)
        running = nullptr;
}

int uiDdeServer::Start(DWORD flags) {
    flags_ = flags;
    if (::DdeInitializeA(&instance_, DdeCallback, flags, 0) != DMLERR_NO_ERROR) {
        // 0 marks a server that is not started; Execute, RefuseConnections and the destructor test
        // for it.
        instance_ = 0;
        return 0;
    }
    service_ = ::DdeCreateStringHandleA(instance_, service_name_.c_str(), CP_WINANSI);
    // A name that could not be made does not fail the start: the instance can still act as a
    // client through Execute, it just offers no service.
    if (service_)
        ::DdeNameService(instance_, service_, nullptr, DNS_REGISTER);
    running_ = 1;
    running = this;
    return 1;
}

void uiDdeServer::RefuseConnections(int refuse) {
    // Without the limit to one conversation, or before Start, there is no filter to change.
    if (!one_conversation_ || !instance_)
        return;
    // DdeInitialize with the id of a live instance changes that instance's filter and makes no new
    // one. The new flags replace the old, so flags_ is passed again with the refusal added or left
    // out. The local copy keeps instance_ itself from being written.
    DWORD instance = instance_;
    ::DdeInitializeA(&instance, DdeCallback,
                     APPCMD_FILTERINITS | flags_ | (refuse ? CBF_FAIL_CONNECTIONS : 0), 0);
}

void uiDdeServer::DisconnectAll() {
    // Disconnect erases the conversation when it succeeds; otherwise it is erased here. Every
    // round removes one, so the loop ends.
    while (!conversations_.empty())
        if (Disconnect(conversations_.front().get()) != DMLERR_NO_ERROR)
            conversations_.erase(conversations_.begin());
}

unsigned uiDdeServer::Disconnect(uiDdeConversation* conversation) {
    // The pointer is looked up before it is used, so one that is not in the list gives an error
    // and is not dereferenced.
    auto it = std::find_if(conversations_.begin(), conversations_.end(),
                           [&](const auto& c) { return c.get() == conversation; });
    if (it == conversations_.end())
        return DMLERR_INVALIDPARAMETER;
    ::DdeDisconnect(conversation->Handle());
    // Destroys the conversation, so its handle had to be read before this and the caller's pointer
    // is dead afterwards. With the place free, new clients are let in again.
    conversations_.erase(it);
    RefuseConnections(0);
    return DMLERR_NO_ERROR;
}

std::string uiDdeServer::QueryString(HSZ handle) const {
    if (!handle)
        return "";
    // Called without a buffer, DdeQueryString answers the length without the terminating zero. A
    // name of 5 characters is read into 6 bytes, and the text is cut back to 5.
    const DWORD length = ::DdeQueryStringA(instance_, handle, nullptr, 0, CP_WINANSI);
    std::string text(length + 1, '\0');
    ::DdeQueryStringA(instance_, handle, text.data(), length + 1, CP_WINANSI);
    text.resize(length);
    return text;
}

uiDdeConversation* uiDdeServer::Find(HCONV conversation) const {
    for (const auto& c : conversations_)
        if (c->Handle() == conversation)
            return c.get();
    return nullptr;
}

void uiDdeServer::Remove(HCONV conversation) {
    std::erase_if(conversations_, [&](const auto& c) { return c->Handle() == conversation; });
}

void uiDdeServer::RemoveClosed() {
    std::erase_if(conversations_, [](const auto& c) { return c->IsClosed(); });
}

HDDEDATA uiDdeServer::Callback(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                               HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
    switch (type) {
        case XTYP_CONNECT: {
            // For the connect calls hsz1 is the topic and hsz2 the service. A server without a
            // topic refuses every client.
            if (!topic_ || !EqualNoCase(QueryString(hsz2), service_name_.c_str()))
                return nullptr;
            // One conversation at a time: a second client is refused here too,
            // in case the instance's filter has not taken yet.
            if (one_conversation_ && !conversations_.empty())
                return nullptr;
            const int accepted = topic_->Connect(QueryString(hsz1).c_str());
            // Further clients are shut out from the moment of acceptance, not only when the
            // connection is confirmed.
            if (accepted)
                RefuseConnections(1);
            return reinterpret_cast<HDDEDATA>(static_cast<INT_PTR>(accepted ? TRUE : FALSE));
        }
        case XTYP_WILDCONNECT:
            return topic_ ? reinterpret_cast<HDDEDATA>(static_cast<INT_PTR>(topic_->WildConnect(
                                QueryString(hsz2).c_str(), QueryString(hsz1).c_str())))
                          : nullptr;
        case XTYP_CONNECT_CONFIRM:
            if (!topic_)
                return nullptr;
            // The conversation is made here and not in XTYP_CONNECT, because its handle is known
            // only now.
            conversations_.emplace_back(topic_->CreateConversation(
                conversation, QueryString(hsz2).c_str(), QueryString(hsz1).c_str()));
            return reinterpret_cast<HDDEDATA>(TRUE);
        case XTYP_DISCONNECT:
            // The partner has already ended the connection, so the object is dropped without a
            // DdeDisconnect of its own.
            Remove(conversation);
            RefuseConnections(0);
            return reinterpret_cast<HDDEDATA>(TRUE);
        case XTYP_ADVSTART:
        case XTYP_ADVREQ:
        case XTYP_ADVDATA:
        case XTYP_EXECUTE:
        case XTYP_POKE:
        case XTYP_ADVSTOP:
        case XTYP_XACT_COMPLETE: {
            uiDdeConversation* c = Find(conversation);
            if (!c)
                return nullptr;
            // The data is copied out of its handle, first asking for the size, then for the bytes.
            // No data and empty data both reach the conversation as a null pointer with size 0.
            std::vector<BYTE> bytes;
            if (data) {
                const DWORD size = ::DdeGetData(data, nullptr, 0, 0);
                bytes.resize(size);
                if (size)
                    ::DdeGetData(data, bytes.data(), size, 0);
            }
            HDDEDATA answer =
                c->Transaction(type, format, QueryString(hsz1).c_str(), QueryString(hsz2).c_str(),
                               bytes.empty() ? nullptr : bytes.data(),
                               static_cast<DWORD>(bytes.size()), data1, data2);
            // A conversation may count as closed once its transaction is done. It is destroyed
            // only after Transaction has returned, not while its own code still runs; c must not
            // be used after this.
            RemoveClosed();
            return answer;
        }
        default:
            return nullptr;
    }
}

unsigned uiDdeServer::Execute(const char* service, const char* topic, const char* command) {
    if (!instance_)
        return DMLERR_DLL_NOT_INITIALIZED;
    HSZ serviceHandle = ::DdeCreateStringHandleA(instance_, service, CP_WINANSI);
    HSZ topicHandle = ::DdeCreateStringHandleA(instance_, topic, CP_WINANSI);
    HCONV conversation = ::DdeConnect(instance_, serviceHandle, topicHandle, nullptr);
    // The names are needed for the connect alone, so they are freed at once, whether it worked or
    // not.
    if (serviceHandle)
        ::DdeFreeStringHandle(instance_, serviceHandle);
    if (topicHandle)
        ::DdeFreeStringHandle(instance_, topicHandle);
    if (!conversation)
        return DMLERR_NO_CONV_ESTABLISHED;
    // The terminating zero is part of the data sent.
    const DWORD size = static_cast<DWORD>(std::strlen(command) + 1);
    HDDEDATA text =
        ::DdeCreateDataHandle(instance_, reinterpret_cast<LPBYTE>(const_cast<char*>(command)), size,
                              0, nullptr, CF_TEXT, 0);
    // Stays the answer when the data handle cannot be made.
    unsigned error = DMLERR_INVALIDPARAMETER;
    if (text) {
        // The size -1 in the call tells DDEML that the first argument is a data handle and not a
        // buffer.
        DWORD result = 0;
        // An execute is done only when the server acknowledged it.
        const HDDEDATA answer = ::DdeClientTransaction(
            reinterpret_cast<LPBYTE>(text), static_cast<DWORD>(-1), conversation, nullptr, CF_TEXT,
            XTYP_EXECUTE, kExecuteTimeoutMs, &result);
        // An answer with DDE_FACK in result gives 0; an answer without it, such as a busy
        // server's, gives DMLERR_NOTPROCESSED; no answer at all, as after a timeout, gives the
        // DDEML error.
        error = answer ? ((result & DDE_FACK) ? 0u : static_cast<unsigned>(DMLERR_NOTPROCESSED))
                       : ::DdeGetLastError(instance_);
    }
    ::DdeDisconnect(conversation);
    return error;
}

int uiDdeServer::OpenUrl(const char* address) {
    if (!address)
        return 0;
    if (SettingsText("BROWSER", "USE_DDE", "0") != "1") {
        const auto shell = reinterpret_cast<INT_PTR>(
            ::ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOW));
        // ShellExecute reports success with a value above 32. Anything lower is not shown to the
        // user; the address goes on to the DDE way.
        if (shell > 32)
            return 1;
    }
    std::string program = BrowserProgram(SettingsText("BROWSER", "BROWSER_PATH", "").c_str());
    std::string service = SettingsText("BROWSER", "BROWSER_DDE_SERVNAME", "");
    // Program and service are taken as a pair: if either is missing from the settings, both come
    // from the registry, so the path of one browser is not joined with the service of another.
    if (program.empty() || service.empty()) {
        program = BrowserProgram(RegistryDefault("http\\shell\\open\\command").c_str());
        service = RegistryDefault("http\\shell\\open\\ddeexec\\Application");
    }
    if (program.empty() || service.empty()) {
        Message(kMsgNoBrowser);
        return 0;
    }
    // Reaches a browser that already runs, without starting anything.
    const unsigned first = Execute(service.c_str(), kBrowserTopic, address);
    if (first == 0)
        return 1;
    // Only a failed connection suggests that no browser is running. With any other error a new
    // process is not tried.
    if (first != DMLERR_NO_CONV_ESTABLISHED) {
        Message(kMsgBrowserNotStarted);
        return 0;
    }
    // The program's own path in quotes, nothing of the address on its
    // command line: the address goes by DDE once it serves.
    std::string commandLine = "\"" + program + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        Message(kMsgBrowserNotStarted);
        return 0;
    }
    ::WaitForInputIdle(process.hProcess, kBrowserStartMs);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The time starts after the wait for the process to become idle, so the two limits add up to
    // about 20 seconds. Unlike the first try, any error here leads to another one, as the browser
    // may still be starting.
    const ULONGLONG until = ::GetTickCount64() + kBrowserStartMs;
    do {
        if (Execute(service.c_str(), kBrowserTopic, address) == 0)
            return 1;
        ::Sleep(kBrowserRetryMs);
    } while (::GetTickCount64() < until);
    Message(kMsgBrowserNotStarted);
    return 0;
}

// ---- web links ----------------------------------------------------------------------------------

int OpenWebLink(const std::string& target) {
    if (!IsWebAddress(target)) {
        // The target as the record holds it, cut to what a message shows.
        std::string shown = target.substr(0, 200);
        // Control characters become blanks so that the message stays on one line. The cast matters
        // where char is signed: a letter above 127 would be negative there and count as less than
        // 32.
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        Message(kMsgNotWebAddress, shown.c_str());
        return 0;
    }
    uiApp* app = TheApp();
    if (uiDdeServer* server = app ? app->GetDdeServer() : nullptr)
        return server->OpenUrl(target.c_str());
    // A stand-alone object for a program without a server. Start is not called on it, so it
    // registers no service under its empty name; the shell way in OpenUrl needs no DDE instance.
    uiDdeServer alone("");
    return alone.OpenUrl(target.c_str());
}
