// The servers as the frame reaches them: the database list owns one for
// its remote databases and the database dialog shows their notices. The
// server session of app/server is the one the program makes (through the
// program's parts, app/frame/programparts.h), so the frame never includes
// the screen that logs in.
#pragma once

#include <functional>
#include <string>

class vxWindow;
struct ConfigObject_t;
struct DBList_t;

// The connection file's user name and password (false when no connection
// file named a server).
using uiConnectionCredentials = std::function<bool(std::string& user, std::string& password)>;

class uiServers {
  public:
    virtual ~uiServers() = default;

    virtual int IsNebClient() const = 0;
    virtual int IsNebOnly() const = 0;
    // The list of the servers' databases (null without the NEB client).
    virtual DBList_t* GetRemoteList(ConfigObject_t* config) = 0;
    // The number of servers found (0 without the NEB client); kept.
    virtual int FindServers() = 0;
    // The connection file's server becomes the only server; the remote list
    // is read again.
    virtual void SetServer(const char* name) = 0;
    // The server (its address) may have the password in clear: its
    // connection file says so.
    virtual void AllowClearTextLogin(const char* server) = 0;
    // The notices of every server found, in a modal dialog over the parent
    // (nothing when no server was found or none has a notice to show).
    virtual void ShowNoticeList(vxWindow* parent) = 0;
    // The notice of the server of that name with the server's
    // identification; nothing when no server has the name.
    virtual void ShowNotice(const char* serverName, vxWindow* parent) = 0;
};
