// What the server session does with the events of the NEB client, Win32-free:
// server messages, error and warning notices, protocol errors, lost
// connections and traffic stages become message boxes, debug lines and the
// status line's text. The program implements uiServerEventHost; the login
// requests are decided in login.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/logic/messages.h"
#include "core/runtime/kvtypes.h"
#include "resources/server_res.h"

constexpr int kMsgServerMessage = IDS_SERVER_SERVER_MESSAGE;  // server, text
constexpr int kMsgServerError = IDS_SERVER_SERVER_ERROR;      // server, database, user message
constexpr int kMsgServerWarning = IDS_SERVER_SERVER_WARNING;  // server, database, user message
constexpr int kMsgProtocolError = IDS_SERVER_PROTOCOL_ERROR;  // server, code, the core's error text
// The client itself refused to go on (a login mode the settings do not
// allow, its connection limit): server, code, the core's error text.
constexpr int kMsgClientRefused = IDS_SERVER_CLIENT_REFUSED;
constexpr int kMsgServerLost = IDS_SERVER_SERVER_LOST;               // server
constexpr int kMsgServerRetry = IDS_SERVER_SERVER_RETRY;             // server
constexpr int kMsgServerErrorPlain = IDS_SERVER_SERVER_ERROR_PLAIN;  // server, user message
constexpr int kMsgServerWarningPlain = IDS_SERVER_SERVER_WARNING_PLAIN;
constexpr int kMsgServerNoticeDebug =
    IDS_SERVER_SERVER_NOTICE_DEBUG;  // code, request, server, id, database, um, dm
constexpr int kMsgDatabaseLost = IDS_SERVER_DATABASE_LOST;  // database, server
// The status texts of the traffic stages CONNECT, GETDBL, OPENDB, GETDATA.
constexpr int kMsgTrafficConnect = IDS_SERVER_TRAFFIC_CONNECT;
constexpr int kMsgTrafficList = IDS_SERVER_TRAFFIC_LIST;
constexpr int kMsgTrafficOpen = IDS_SERVER_TRAFFIC_OPEN;
constexpr int kMsgTrafficData = IDS_SERVER_TRAFFIC_DATA;

class uiServerEventHost {
  public:
    virtual ~uiServerEventHost() = default;
    virtual uiMessageSink& Messages() = 0;
    // The program has an active window (messages need one) / a main window.
    virtual bool HasActiveWindow() = 0;
    virtual bool HasMainWindow() = 0;
    // [GENERAL] DEBUG bit 0.
    virtual bool DebugSwitch() = 0;
    // [NEB] KRT_WARNINGS begins with "1" (the default).
    virtual bool ServerWarnings() = 0;
    // A line of the core's debug output.
    virtual void DebugLine(const std::string& text) = 0;
    // The status line's text (nothing without a status line).
    virtual void SetStatusText(const std::string& text) = 0;
    virtual bool HasStatusLine() = 0;
};

// A message of the server.
void ShowServerMessage(uiServerEventHost& host, const char* server, const char* text);

// An error (isError non-zero) or warning notice of a server.
void ShowServerNotice(uiServerEventHost& host, const char* server, const char* dbId,
                      const char* dbText, u32 requestId, i32 isError, i32 code,
                      const char* userMessage, const char* detailMessage);

// A server broke the protocol. The client has already hung that server's
// connection up; the user is told (message 6830) and the program goes on:
// what a server sends never ends the program.
void ShowProtocolError(uiServerEventHost& host, const char* server, u32 code,
                       const char* coreMessage);

// A connection died: answers 0 to retry, 1 to give up.
i32 ConnectionDiedAnswer(uiServerEventHost& host, const char* server, const char* dbId,
                         const char* dbText, i32 retry);

// What the program keeps of its servers between their events. The client
// names a server by its address when it calls it (traffic stage CONNECT,
// and the question whether to wait for a server that does not answer) and
// by the name the server gives itself afterwards (the other stages, the
// login, a lost connection); the user knows the server by that name. The
// address of each call is paired with the name the next stage gives. A
// lost connection the user was told of is remembered until the server
// answers again: the client's next attempt to call it, which follows at
// once, asks nothing more.
class uiServerNames {
  public:
    // A traffic stage of the client with the server it names.
    void Traffic(i32 stage, const char* server);
    // The name the server goes by (the text itself when it is no address
    // of a named server).
    std::string NameOf(const char* server) const;
    // The user was told that the server (by name) can no longer be reached.
    void Lost(const std::string& name) { lost_ = name; }
    // True (once) when the user was told the server is lost and it has not
    // answered since.
    bool TakeLost(const std::string& name);

  private:
    std::string calling_;  // the address of the last call, not yet paired
    std::vector<std::pair<std::string, std::string>> names_;  // address, name
    std::string lost_;
};

// The same with what the program knows of the servers: a server is named
// as the user knows it, and the question whether to wait for a server whose
// loss the user was just told of is not asked again (the answer is to give
// up, as the user's acknowledgement of the loss already said).
i32 ConnectionDiedAnswer(uiServerEventHost& host, uiServerNames& names, const char* server,
                         const char* dbId, const char* dbText, i32 retry);

// The debug line of a traffic stage ("\nTraffic: CONNECT, server=...").
std::string TrafficDebugLine(i32 stage, const char* server, const char* dbId, const char* dbName);
// The status text number of a stage, 0 for the stages without one.
int TrafficStatusMessage(i32 stage);
// A traffic stage: the debug line, then the status line's text.
void ShowTraffic(uiServerEventHost& host, i32 stage, const char* server, const char* dbId,
                 const char* dbName);
