// Network drive mapping: the shares a section of the settings file lists
// (keys Map1, Map2, ... up to Map23, read until the first missing one) are
// connected to drive letters at start-up and disconnected again when the
// settings object goes. The password comes from key PASSWORD of section
// SERVER, or, when the file has none, from the system's protected
// credential store under the section's name; it is passed only to the
// connection call and every copy is wiped right after it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/logic/profile.h"
#include "resources/app_res.h"

constexpr int kMsgCannotMap = IDS_APP_CANNOT_MAP;      // error code, share (upper case)
constexpr int kMsgCannotUnmap = IDS_APP_CANNOT_UNMAP;  // error code, share (upper case)

// What the mapping needs of the system (MPR and the credential store on
// Windows, a fake in tests).
class uiNetwork {
  public:
    virtual ~uiNetwork() = default;
    // Whether the drive type of the letter's root is unknown (a letter free
    // for a connection).
    virtual bool DriveIsUnknown(char letter) = 0;
    // Connects the share to the local name ("X:" or "" to let the system
    // decide); the system's result code, 0 when connected.
    virtual long AddConnection(const char* remote, const char* password, const char* local) = 0;
    // Disconnects the local name (forcing); the result code, 0 on success.
    virtual long CancelConnection(const char* local) = 0;
    // Copies the password that the protected credential store keeps under
    // the name into out (size bytes); false when it keeps none.
    virtual bool StoredPassword(const char* name, char* out, std::size_t size) = 0;
};

// One network connection.
class DriveMapping {
  public:
    // The password is copied only to be handed to Connect.
    DriveMapping(uiNetwork& network, const char* remote, const char* password);
    // Disconnects when connected; the password copy is wiped.
    ~DriveMapping();
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

    // With no local name, the first letter C to Z whose drive type is
    // unknown is taken (none: the system decides). 1 when connected. The
    // password copy is wiped after the call, whatever its result.
    int Connect();
    // 1 when disconnected.
    int Disconnect();
    // Lets go of the connection without disconnecting it (after a failed
    // disconnection that was reported).
    void Abandon() { connected_ = 0; }

    const char* LocalName() const { return local_; }
    const std::string& RemoteName() const { return remote_; }
    bool IsConnected() const { return connected_ != 0; }
    long LastError() const { return last_error_; }

  private:
    uiNetwork& network_;
    char local_[4] = "";
    std::string remote_;
    std::vector<char> password_;
    int connected_ = 0;
    long last_error_ = 0;
};

// The connected mappings of the settings object.
class uiDriveMappings {
  public:
    static constexpr int kMaxMappings = 24;
    static constexpr int kLastKey = 23;

    uiDriveMappings(uiProfileReader& reader, uiNetwork& network)
        : reader_(reader), network_(network) {}
    ~uiDriveMappings() { Cancel(); }

    // Cancels the earlier mappings, then connects Map1, Map2, ... of the
    // section until a key is missing; a share that cannot be connected
    // warns (5486) and the next key is still tried. 0 when the section has
    // no Map1, else 1.
    int MapDrives(const char* section);
    // Disconnects every mapping in order; a failure warns (5487) and the
    // others are still disconnected.
    void Cancel();

    std::size_t Count() const { return mappings_.size(); }
    const DriveMapping& At(std::size_t i) const { return *mappings_[i]; }

  private:
    uiProfileReader& reader_;
    uiNetwork& network_;
    std::vector<std::unique_ptr<DriveMapping>> mappings_;
};
