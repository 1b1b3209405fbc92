// The remote connection: the database list of the NEB servers as the
// program sees it.
//
// core_NEBConnection owns the server access, lists the servers' databases
// (a core_CoreDBList of type RemoteList over the remote database list),
// keeps the user's credentials, answers the server access's event handler
// by calling its own virtual operations (the program derives from it and
// implements the dialogs), and reads a server's message of the day.
//
//   MyConnection connection(config, "C:\\KV\\", MyConnection::DefaultText, "+neb.log");
//   connection.SetUserName("alice").SetPassword(secret);
//   connection.Refresh();                  // servers listed, logins done
//   core_Database* db = connection.CreateDB("MED1");
//   ... connection.Disconnect();            // sessions released, logged out
//
// One connection at a time: the newest is mySelf, which the event handler
// operations act on and which the list classes refresh when a database
// code is not found. While there is none (or after it went) the handler
// operations answer "stop" and touch nothing; a connection going away
// clears mySelf, the event handler and the list classes' registration only
// where they are still its own.
//
// The password is never written to the log, the debug output or the
// screen: the connection's copy and the event handler record's copy are
// zeroed when the password changes, once a refresh or a login has used
// them, and when the connection goes.
#pragma once

#include <cstdio>

#include "core/remote/srvaccess.h"
#include "core/runtime/pipe.h"
#include "prim/prstring.h"
#include "wrap/config.h"
#include "wrap/dblist.h"
#include "wrap/dblistinfo.h"
#include "wrap/pipe.h"

class core_NEBConnection : public core_CoreDBList, private core_RemoteConnectionAccess {
  public:
    // How the program shows text; stored as ":N02" in the configurations.
    enum TextMode : unsigned { DefaultText = 0 };

    // The connection the event handler operations act on (null: none).
    static core_NEBConnection* mySelf;

    // The directory gets a final backslash when it has none. A log path
    // beginning with "+" appends to the file named by the rest; any other
    // non-empty path replaces the file; an empty one opens no log. Without
    // a server access the error is -1 and there is no list.
    core_NEBConnection(core_Config& configuration, const char* directory, TextMode mode,
                       const char* logPath);
    core_NEBConnection(const core_NEBConnection&) = delete;
    core_NEBConnection& operator=(const core_NEBConnection&) = delete;
    ~core_NEBConnection() override;

    // ---- credentials (a different value asks for a refresh) ----
    core_NEBConnection& SetUserName(const prString& name);
    core_NEBConnection& SetPassword(const prString& password);
    core_NEBConnection& SetIpAddress(const prString& address);
    const prString& GetUsername() const { return user_; }

    int GetLoginCount() const { return logins_; }
    // The last event's code: a login reason, a server or protocol error
    // code, 15 after a lost connection (-1: no server access).
    int GetError() const { return error_; }
    void SetError(unsigned code) { error_ = static_cast<int>(code); }
    std::FILE* GetLogFile() const { return log_; }
    ServerAccess_t* GetServerAccessHandle() const { return access_; }
    EventHandler_t* GetEventHandler() const { return handler_; }
    const prString& GetDirectory() const { return directory_; }
    int IsRefreshNeeded() const { return refresh_needed_; }

    // (100 / (servers + 1)) * (logins + 1): progress while refreshing.
    int GetPercentComplete();

    // 0 when no refresh is needed, 1 when no user name is set; otherwise
    // the servers' lists are read again (logging in) and the core list's
    // answer returned.
    int Refresh() override;
    int ForceRefresh();
    // Releases every session (logging out) and hangs up; a refresh is
    // needed afterwards.
    void Disconnect() override;
    void Disconnect(unsigned session);
    // Takes in what the servers sent (the program's timer).
    void DispatchResponse();

    // ---- servers ----
    unsigned GetServerCount();
    int FindServers();
    void PokeServerList(const char* const* addresses, unsigned count);
    int Connect(unsigned index);
    prString GetServerAddress(unsigned index);
    // The login result (0 logged in or none needed); the buffers (64, 1027
    // and 51 bytes, each may be null) receive the credentials that worked.
    int UserLogin(unsigned session, char* user, char* password, char* check);
    // 1 with info filled when the session's server is logged in (a login is
    // tried first when it is not); otherwise 0 with info empty.
    int GetServerInfo(unsigned session, core_DBListInfo::ServerInfo& info);

    // ---- message of the day ----
    // The server's notice "cfile:motd" as a pipe (empty when the server is
    // not logged in or has none); its session is kept until
    // DoneWithMessageOfTheDay.
    core_Pipe& GetMessageOfTheDay(unsigned server, core_DBListInfo::ServerInfo& info);
    void DoneWithMessageOfTheDay();

    // ---- what the program implements ----
    virtual void ShowMessage(const char* server, const char* text) = 0;
    // The login operations answer 0 to go ahead with the credentials set,
    // non-zero to stop.
    virtual int Login(const char* server, const ServerInfo_t* info) = 0;
    virtual int LoginRetry(const char* server, const ServerInfo_t* info) = 0;
    virtual int LoginNewPassword(const char* server, const ServerInfo_t* info) = 0;
    virtual int LoginReason3(const char* server, const ServerInfo_t* info) = 0;
    virtual void KRSError(const char* server, const char* databaseId,
                          const char* databaseDescription, unsigned requestId, int isError,
                          int code, const char* userMessage, const char* detailMessage) = 0;
    virtual void ProtocolError(const char* server, unsigned code, const char* text) = 0;
    // 0 tries again.
    virtual int ConnectionDied(const char* server, const char* databaseId,
                               const char* databaseDescription, int retry) = 0;
    // Writes the exchange to the debug output (level 8).
    virtual void NetworkLog(unsigned connection, unsigned replyType, const char* databaseId,
                            void* data);

  protected:
    core_Database* ConstructVDB(VirtualDatabase_t* core) override;

  private:
    // core_RemoteConnectionAccess: what database information and the list
    // classes ask of the connection.
    const char* TransportName() override;
    unsigned ServerCount() override;
    int ServerInfo(unsigned n, core_DBListInfo::ServerInfo& info) override;
    int RefreshForMissingCode() override;

    // The event handler operations.
    static i32 OnLogin(EventHandler_t* record, const char* server, i32 reason,
                       const ServerInfo_t* info);
    static void OnShowMessage(EventHandler_t* record, const char* server, const char* text);
    static void OnKRSError(EventHandler_t* record, const char* server, const char* dbId,
                           const char* dbDesc, u32 requestId, i32 isError, i32 code, const char* um,
                           const char* dm);
    static void OnProtocolError(EventHandler_t* record, const char* server, u32 code,
                                const PQRL_MSGHDR* header);
    static i32 OnConnectionDied(EventHandler_t* record, const char* server, const char* dbId,
                                const char* dbDesc, i32 retry);

    void OpenLog(const char* path);
    void MakeEventHandler();
    // Stores a credential; 1 when it changed.
    int StoreCredential(prString& stored, const prString& value, bool secret);
    // Zeroes the handler record's password (after use).
    void ZeroHandlerPassword();
    // Closes the message file; releases its session when release is set.
    void CloseMessageOfTheDay(bool release);
    void ResetMessagePipe();

    prString user_, password_, check_;
    core_Pipe motd_;
    PipeObject_t motd_pipe_{};
    int server_count_ = -1;
    int refresh_needed_ = 1;
    int logins_ = 0;
    int error_ = 0;
    mmHandle motd_file_ = nullptr;
    i32 motd_session_ = 0;
    prString directory_;
    EventHandler_t* handler_ = nullptr;
    ServerAccess_t* access_ = nullptr;
    std::FILE* log_ = nullptr;
    TextMode text_mode_ = DefaultText;
};
