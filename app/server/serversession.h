// The server session: the program's side of the NEB library server client.
// It reads the [NEB] settings and reaches the servers through the object
// layer's remote connection (core_NEBConnection), which opens the message
// log, registers the event handler, creates the server access and keeps the
// credentials; the session answers the connection's user operations (login
// requests, server messages and notices, protocol errors, lost
// connections) and shows the traffic stages, hands out the remote database
// list and points the server list at a connection file's server. The
// database list makes one in its constructor (as its uiServers, through the
// program's parts) and deletes it in its destructor.
//
// The login and new-password dialogs run from the login request. Passwords
// go only into the event handler's password field and the connection's
// copy (the client takes them from there); they never reach a message, the
// message log, the debug output or the settings file, and every copy the
// program makes is wiped.
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "VXBASE/VXDIALOG.h"
#include "app/frame/servers.h"
#include "app/logic/login.h"
#include "app/logic/serverevents.h"

struct ConfigObject_t;
struct DBList_t;
struct ServerAccess_t;

class uiServerSession : public uiServers {
  public:
    // Reads [NEB] NEBCLIENT, NEBONLY, MSGLOG and NEBPATH of the settings
    // file; with the NEB client on, registers the event table and creates
    // the server access over the configuration (copied).
    // app: the program's application object the login dialogs and notices
    // run under (null: the logins are cancelled, no notice shows).
    uiServerSession(vxApp* app, ConfigObject_t* config, uiMessageSink& messages,
                    uiConnectionCredentials credentials);
    ~uiServerSession() override;
    uiServerSession(const uiServerSession&) = delete;
    uiServerSession& operator=(const uiServerSession&) = delete;

    int IsNebClient() const override { return neb_client_; }
    int IsNebOnly() const override { return neb_only_; }

    // The list of the servers' databases (null without the NEB client).
    DBList_t* GetRemoteList(ConfigObject_t* config) override;
    // The number of servers found (0 without the NEB client); kept.
    int FindServers() override;
    int GetServerCount() const { return server_count_; }
    // The connection file's server becomes the only server; the remote list
    // is read again.
    void SetServer(const char* name) override;
    // The server (its address) may have the password in clear (login mode
    // 4): its connection file says so.
    void AllowClearTextLogin(const char* server) override;
    const char* GetServerName() const {
        return server_name_.empty() ? nullptr : server_name_.c_str();
    }
    ServerAccess_t* GetServerAccess() const { return access_; }

    // The notices of every server found, in a modal dialog over the parent
    // (nothing when no server was found or none has a notice to show).
    void ShowNoticeList(vxWindow* parent) override;
    // The notice of the server of that name (SN, byte for byte) with the
    // server's identification; nothing when no server has the name.
    void ShowNotice(const char* serverName, vxWindow* parent) override;

    // The status line the traffic stages write (null: none; the previous
    // one is emptied).
    static void SetStatusControl(HWND control);
    static void SetStatusText(const char* text);

    // Tests: the next message log replaces its file; no status line; the
    // credential store takes passwords.
    static void ResetForTests();
    // Tests: the protected credential store refuses every password.
    static void RefuseCredentialStoreForTests(bool refuse);

  private:
    class Events;
    class Connection;

    vxApp* app_ = nullptr;
    int neb_client_ = 0;
    int neb_only_ = 0;
    int server_count_ = 0;
    std::string server_name_;
    ServerAccess_t* access_ = nullptr;
    std::unique_ptr<Events> events_;
    std::unique_ptr<Connection> connection_;
};

// The login dialog: user name and password for the server named in the
// caption. OK (enabled once a user name is typed) puts both into the event
// table's fields and ends with 1; Cancel ends with 2, the anonymous button
// (disabled for NEB-only use) with IDC_SERVER_ANONYMOUS.
class uiLoginDialog : public vxDialogWindow {
  public:
    uiLoginDialog(vxApp* app, vxWindow* parent, EventHandler_t* table, const char* text,
                  uiMessageSink& messages, int nebOnly);

  protected:
    int WinInit(vxEvent& e) override;
    int EditChange(vxControlEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    EventHandler_t* table_;
    std::string text_;
    uiMessageSink& messages_;
    int neb_only_;
};

// The new-password dialog: the new password typed twice. OK (enabled once
// the first entry is not empty) checks that both are the same, letter case
// included (the server compares exactly): different entries give message
// 6837 and the dialog stays; the same puts the password into the event
// table and ends with 1.
class uiNewPasswordDialog : public vxDialogWindow {
  public:
    uiNewPasswordDialog(vxApp* app, vxWindow* parent, EventHandler_t* table, const char* text,
                        uiMessageSink& messages);

  protected:
    int WinInit(vxEvent& e) override;
    int EditChange(vxControlEvent& e) override;
    int ButtonClick(vxControlEvent& e) override;

  private:
    EventHandler_t* table_;
    std::string text_;
    uiMessageSink& messages_;
};
