// What the fake server answers to a request: the replies and notices its
// script gives, with the script's faults played on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fakeneb/script.h"
#include "tools/fakeneb/wire.h"

namespace fakeneb {

// The message type of the control message that ends the server (body
// "QUIT").
constexpr std::uint16_t kControlType = 0x7E00;

// One write to the client.
struct Output {
    Bytes bytes;
    int delayMs = 0;
    bool bytewise = false;
    bool closeAfter = false;  // close the connection after this write
};

// What one connection remembers between requests.
struct Connection {
    std::string saltUser;  // the user of the last salt exchange
    std::string salt;
    std::string statement;  // a search statement arriving in chunks (MO=1)
    SearchAnswer search;    // the last search's answer
    int searchHandle = 0;   // its database (DH); 0: none
    int hitsRecord = 0;     // the record of the hits handed back last (278)
    int number = 0;         // the connection's number (transcript and sessions)
};

// The writes of one reply: EncodeReply's messages.
std::vector<Output> Messages(const Header& header, const std::vector<Record>& records,
                             const ReplyOptions& options = {});

// A hotlink's own text as a page of one field of no record: the part from
// the request's STARTOFFSET, at most `limit` bytes of it.
std::vector<Output> LinkTextPage(const Header& header, const Body& body, const std::string& text,
                                 std::size_t limit);

// A table-of-contents path as entry numbers ("0.2.5": entry 0 of the top
// node, entry 2 of its children, entry 5 of theirs).
std::vector<int> TocPathOf(const std::string& text);

// The levels of entries a table-of-contents request asks for by its
// TOCRESPTYPE: "P<n>" n (the path's and its n - 1 ancestors'), else 1.
int TocLevelsOf(const std::string& responseType);

// Databases answered from elsewhere than the script (kvfakeneb --serve):
// asked first about every request the script's own handling does not
// answer itself (login, server information, lists, files).
class DatabaseSource {
  public:
    virtual ~DatabaseSource() = default;
    // handled false: the script answers.
    virtual std::vector<Output> Answer(const Header& header, const Body& body, int connection,
                                       bool* handled) = 0;
    // The bytes of a file of the connection's database (the file requests
    // that name a DBHANDLE); false: the script's files answer.
    virtual bool FileBytes(int connection, int database, const std::string& tag,
                           std::string* bytes) = 0;
};

// Per-server state: the script, the server's address and port (for the
// placeholders of files), counters per request type, refusals left.
class Responder {
  public:
    Responder(Script script, std::string address, int port);

    // Database requests go to the source first (not owned; null: none).
    void SetDatabaseSource(DatabaseSource* source) { source_ = source; }

    // The writes that answer one request (header and the whole message).
    // quit is set for the control message.
    std::vector<Output> Answer(const Header& header, const Bytes& message, Connection& connection,
                               bool* quit);

    // The login code of a password: 32-bit FNV-1a over its bytes (basis
    // 2166136261, prime 16777619) as eight lower-case hex digits.
    static std::string Code(const std::string& text);

  private:
    std::vector<Output> Reply(const Header& header, const Body& body, Connection& connection);
    std::vector<Output> Login(const Header& header, const Body& body, Connection& connection);
    std::vector<Output> ErrorNotice(const Header& header, int code, const std::string& um);
    std::string FileText(const std::string& name) const;
    // The text of the file a file request names: the source's file of the
    // request's database, else the script's; false when neither has it.
    bool RequestedFile(const Body& body, const Connection& connection, std::string* text) const;
    std::vector<Output> FileInfo(const Header& header, const Body& body,
                                 const Connection& connection);
    std::vector<Output> OpenFile(const Header& header, const Body& body,
                                 const Connection& connection);
    std::vector<Output> ReadFile(const Header& header, const Body& body);
    // Requests about an open database (dbreply.cpp); handled false for
    // other types.
    std::vector<Output> DatabaseReply(const Header& header, const Body& body,
                                      Connection& connection, bool* handled);
    const std::vector<std::pair<std::string, std::string>>* DbItems(int handle) const;
    const FakeDatabase* Content(int handle) const;
    std::vector<Output> IndexStep(const Header& header, const Body& body);
    std::vector<Output> MapTerms(const Header& header, const Body& body);
    std::vector<Output> PermutedStep(const Header& header, const Body& body);
    std::vector<Output> TreeStep(const Header& header, const Body& body);
    std::vector<Output> ReadToc(const Header& header, const Body& body);
    std::vector<Output> DoSearch(const Header& header, const Body& body, Connection& connection);
    std::vector<Output> ReadData(const Header& header, const Body& body, Connection& connection);
    std::vector<Output> GetHits(const Header& header, const Body& body, Connection& connection);
    std::vector<Output> HitFields(const Header& header, const Body& body, Connection& connection);
    // The reply's messages, the script's records-per-message applied.
    std::vector<Output> Paged(const Header& header, const std::vector<Record>& records);
    // The faults that spread a reply over time: server messages (or the
    // reply under another id) "N MS" before it, N parts more of its first
    // message with the "more" flag, its bytes one every MS milliseconds.
    static std::vector<Output> Flooded(const Header& header, const std::vector<Output>& out,
                                       bool resend, const std::string& argument);
    static std::vector<Output> Endless(const std::vector<Output>& out, const std::string& argument);
    static std::vector<Output> Trickled(const std::vector<Output>& out, int everyMs);
    int ModeOf() const;
    bool PasswordMatches(const std::string& user, const std::string& sent,
                         const Connection& connection) const;

    Script script_;
    std::string address_;
    int port_;
    std::vector<int> counts_;  // requests seen per type
    std::vector<std::pair<std::string, int>> refusalsUsed_;
    // The open files by handle, each with its text as it was opened.
    std::vector<std::pair<int, std::string>> openFiles_;
    int nextFileHandle_ = 1;
    DatabaseSource* source_ = nullptr;
};

}  // namespace fakeneb
