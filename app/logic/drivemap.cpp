/*
 * Connects shares to drive letters, one DriveMapping per share, and keeps those that succeeded so
 * that they can be disconnected later. MapDrives cancels the earlier set, obtains one password for
 * the whole run and hands it to a new mapping per share; a mapping that fails to connect is
 * reported and dropped. A mapping still marked connected disconnects in its destructor, so Cancel
 * disconnects first, reports failures, and clears the marks before it releases the objects.
 */
#include "app/logic/drivemap.h"

#include <cstdio>
#include <cstring>

#include "core/runtime/collate.h"

namespace {

constexpr std::size_t kPasswordChars = 49;
constexpr std::size_t kShareChars = 127;

std::string UpperCase(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(CharToUpper(c));
    return out;
}

}  // namespace

DriveMapping::DriveMapping(uiNetwork& network, const char* remote, const char* password)
    : network_(network), remote_(remote ? remote : "") {
    const char* p = password ? password : "";
    // The terminating zero is stored as well, because Connect passes data() as a C string.
    password_.assign(p, p + std::strlen(p) + 1);
}

DriveMapping::~DriveMapping() {
    if (connected_)
        Disconnect();
    WipeSecret(password_.data(), password_.size());
}

int DriveMapping::Connect() {
    if (!local_[0]) {
        for (char letter = 'C'; letter <= 'Z'; ++letter) {
            if (network_.DriveIsUnknown(letter)) {
                local_[0] = letter;
                local_[1] = ':';
                local_[2] = '\0';
                break;
            }
        }
    }
    last_error_ = network_.AddConnection(remote_.c_str(), password_.data(), local_);
    WipeSecret(password_.data(), password_.size());
    connected_ = last_error_ == 0 ? 1 : 0;
    return connected_;
}

int DriveMapping::Disconnect() {
    last_error_ = network_.CancelConnection(local_);
    if (last_error_ == 0)
        connected_ = 0;
    return last_error_ == 0 ? 1 : 0;
}

int uiDriveMappings::MapDrives(const char* section) {
    Cancel();
    char password[kPasswordChars + 1] = "";
    uiProfile& profile = reader_.Profile();
    // A Read result of 0 sends the lookup to the credential store, which needs a section name to
    // search under.
    if (profile.Read("SERVER", "PASSWORD", "", password, sizeof password) == 0 && section)
        network_.StoredPassword(section, password, sizeof password);
    // Guarantees a terminated text even if the lookup filled the whole buffer.
    password[kPasswordChars] = '\0';
    int answer = 1;
    for (int n = 1; n <= kLastKey; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "Map%d", n);
        std::string share = ReadProfileText(profile, section ? section : "", key, kShareChars);
        // The numbering may have no gap: with only Map1 and Map3 present, the loop stops at 2 and
        // Map3 is not tried.
        if (share.empty()) {
            if (n == 1)
                answer = 0;
            break;
        }
        auto mapping = std::make_unique<DriveMapping>(network_, share.c_str(), password);
        if (mapping->Connect()) {
            mappings_.push_back(std::move(mapping));
        } else {
            reader_.ProfileWarning(kMsgCannotMap, mapping->LastError(), UpperCase(share).c_str());
        }
    }
    WipeSecret(password, sizeof password);
    return answer;
}

void uiDriveMappings::Cancel() {
    for (auto& mapping : mappings_) {
        if (!mapping->Disconnect())
            reader_.ProfileWarning(kMsgCannotUnmap, mapping->LastError(),
                                   UpperCase(mapping->RemoteName()).c_str());
    }
    // A mapping that could not be disconnected is let go, not tried again.
    for (auto& mapping : mappings_)
        mapping->Abandon();
    mappings_.clear();
}
