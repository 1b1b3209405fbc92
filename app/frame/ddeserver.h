// The program's DDE service: other programs connect with the topic
// "LORVANEX" and send execute commands that run a search (SEARCH[...]) or
// check which databases are open (OPENDB[...]). The same DDEML instance is
// the client that hands web addresses to a browser's own DDE service.
//
// uiDdeServer is a small DDEML wrapper (the instance, the service name, the
// conversations, a topic handler that accepts or refuses connections);
// uiAppTopic and uiAppConversation give it the program's behaviour. One
// conversation at a time: while one is connected, further connections are
// refused.
#pragma once

#include <windows.h>
// clang-format off
#include <ddeml.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

class uiDdeServer;
class uiDdeConversation;

class uiDdeTopic {
  public:
    explicit uiDdeTopic(uiDdeServer* server) : server_(server) {}
    virtual ~uiDdeTopic() = default;
    // Whether a connection with the topic is accepted.
    virtual int Connect(const char* topic);
    // Wild-card connections are refused.
    virtual int WildConnect(const char*, const char*) { return 0; }
    virtual uiDdeConversation* CreateConversation(HCONV conversation, const char* service,
                                                  const char* topic);

  protected:
    uiDdeServer* Server() const { return server_; }

  private:
    uiDdeServer* server_;
};

class uiDdeConversation {
  public:
    uiDdeConversation(uiDdeServer* server, HCONV conversation, const char* service,
                      const char* topic);
    virtual ~uiDdeConversation();
    // The client side: a transaction with a 500 ms time-out; its answer's
    // data is kept (GetResult). Answers the DDEML error (0: done).
    virtual unsigned ClientTransaction(UINT type, const char* item, const void* data, DWORD size,
                                       UINT format);
    virtual HDDEDATA GetResult() const { return result_; }
    // A transaction of the client: the DDE answer (the base answers 0).
    virtual HDDEDATA Transaction(UINT type, UINT format, const char* topic, const char* item,
                                 const BYTE* data, DWORD size, ULONG_PTR data1, ULONG_PTR data2);

    HCONV Handle() const { return conversation_; }
    int IsClosed() const { return closed_; }
    void Close() { closed_ = 1; }

  protected:
    uiDdeServer* Server() const { return server_; }

  private:
    uiDdeServer* server_;
    HCONV conversation_;
    HDDEDATA result_ = nullptr;
    int closed_ = 0;
    std::string service_;
    std::string topic_;
};

class uiDdeServer {
  public:
    explicit uiDdeServer(const char* serviceName);
    ~uiDdeServer();
    uiDdeServer(const uiDdeServer&) = delete;
    uiDdeServer& operator=(const uiDdeServer&) = delete;

    // Takes over the topic handler (null: no conversations are accepted).
    void SetTopic(uiDdeTopic* topic) { topic_.reset(topic); }
    // Starts the instance with the DDEML flags and registers the service;
    // answers 1 when it runs.
    int Start(DWORD flags);
    int IsRunning() const { return running_; }
    void DisconnectAll();
    unsigned Disconnect(uiDdeConversation* conversation);
    // Sends the command to a service's topic (a client conversation of its
    // own); 0 when the server acknowledged it, else the DDEML error
    // (DMLERR_NO_CONV_ESTABLISHED: nobody serves the topic).
    unsigned Execute(const char* service, const char* topic, const char* command);
    // Hands a web address to the browser (see OpenWebLink); 1 when done.
    int OpenUrl(const char* address);

    DWORD Instance() const { return instance_; }
    unsigned ConversationCount() const { return static_cast<unsigned>(conversations_.size()); }
    // The running server (the one the DDEML callback serves); null: none.
    static uiDdeServer* Running();

    // The DDEML callback's work.
    HDDEDATA Callback(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                      ULONG_PTR data1, ULONG_PTR data2);

  private:
    std::string QueryString(HSZ handle) const;
    uiDdeConversation* Find(HCONV conversation) const;
    void Remove(HCONV conversation);
    void RemoveClosed();
    // Connections refused (refuse non-zero) or accepted again.
    void RefuseConnections(int refuse);

    int running_ = 0;
    std::unique_ptr<uiDdeTopic> topic_;
    std::vector<std::unique_ptr<uiDdeConversation>> conversations_;
    DWORD instance_ = 0;
    std::string service_name_;
    HSZ service_ = nullptr;
    DWORD flags_ = 0;
    int one_conversation_ = 1;
};

// The program's topic: "LORVANEX" (any case) is accepted and brings the
// program's window to the top.
class uiAppTopic : public uiDdeTopic {
  public:
    using uiDdeTopic::uiDdeTopic;
    int Connect(const char* topic) override;
    uiDdeConversation* CreateConversation(HCONV conversation, const char* service,
                                          const char* topic) override;
};

// Execute commands: SEARCH posts the search screen, the return to it and
// the statement's run (they run from the main window's timer, after the
// answer); OPENDB, once the databases are open, posts 59 when the names
// differ from the open databases.
class uiAppConversation : public uiDdeConversation {
  public:
    using uiDdeConversation::uiDdeConversation;
    HDDEDATA Transaction(UINT type, UINT format, const char* topic, const char* item,
                         const BYTE* data, DWORD size, ULONG_PTR data1, ULONG_PTR data2) override;
};

// The DDEML flags the program starts its server with: only connections and
// execute commands reach it.
constexpr DWORD kProgramDdeFlags = CBF_FAIL_ADVISES | CBF_FAIL_POKES | CBF_FAIL_REQUESTS |
                                   CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS;

// Opens a web link's target: only an absolute http or https address with a
// host goes to the browser (the application's DDE server's OpenUrl, or the
// shell when there is none); anything else gets message 5504 and nothing
// starts. Answers 1 when the browser took it.
int OpenWebLink(const std::string& target);
