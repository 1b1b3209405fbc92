// Fakes of what the program's logic reaches outside itself: the settings
// file (in memory, with the system's profile reading rules), the message
// boxes (recorded, with message formats that show their arguments), the
// desktop and the network.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/logic/drivemap.h"
#include "app/logic/profile.h"
#include "app/logic/settingsfile.h"

namespace applogic {

// An in-memory settings file. Sections and keys are found regardless of
// case and the first line of a key counts, as for the system's profile
// functions; keys keep their order, a key written twice is listed twice.
class FakeProfile : public uiProfile {
  public:
    // Lines of a file: "[SECTION]" and "key=value".
    explicit FakeProfile(const std::string& text = "", bool exists = true);
    bool Exists() override { return exists_; }
    std::size_t Read(const char* section, const char* key, const char* dflt, char* out,
                     std::size_t size) override;
    std::vector<std::string> Keys(const char* section, std::size_t maxChars) override;
    int Write(const char* section, const char* key, const char* value) override;

    void Set(const std::string& section, const std::string& key, const std::string& value);
    // The file as text (to look for what must never be in it).
    std::string Text() const;
    std::vector<std::string> writes;  // "SECTION.KEY=value" of every Write

  private:
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    Section* Find(const std::string& name, bool make);
    std::vector<Section> sections_;
    bool exists_;
};

// One box shown.
struct ShownBox {
    int kind;
    unsigned help;
    int number;
    std::string text;
    std::string caption;
};

// Records the boxes; message n's format is "n|%s|%s|..." as set with
// Format (default: "<n>").
class FakeMessages : public uiMessageSink {
  public:
    FakeMessages();
    std::string MessageFormat(int number) override;
    int ShowMessage(int kind, unsigned helpId, int number, const char* text,
                    const char* caption) override;
    void Format(int number, const std::string& format) { formats_[number] = format; }
    // "number:text" of each box, in order.
    std::vector<std::string> Shown() const;
    std::vector<ShownBox> boxes;
    int answer = 1;

  private:
    std::map<int, std::string> formats_;
};

class FakeDesktop : public uiDesktop {
  public:
    uiColour SystemColour(int which) override { return 0x100 + static_cast<uiColour>(which); }
    uiArea WorkArea() override { return area; }
    uiArea area{0, 0, 1024, 768};
};

// A network that connects shares listed as reachable; every call recorded.
class FakeNetwork : public uiNetwork {
  public:
    bool DriveIsUnknown(char letter) override;
    long AddConnection(const char* remote, const char* password, const char* local) override;
    long CancelConnection(const char* local) override;
    bool StoredPassword(const char* name, char* out, std::size_t size) override;

    std::vector<std::string> reachable;        // shares that connect
    std::string used_letters = "CD";           // drives in use
    std::map<std::string, std::string> store;  // credential store
    long refusal = 53;                         // the error of an unreachable share
    long cancel_error = 0;                     // the error of every cancel
    std::vector<std::string> calls;            // "add share pw local", "cancel local"
    std::vector<std::string> connected;        // local names now connected
};

}  // namespace applogic
