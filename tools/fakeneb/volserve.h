// The fake server's databases taken from real volumes: what `kvfakeneb
// --serve` answers. The volumes are read through the project's own core (the
// local database list, each connection's databases opened as the program
// opens a local one), so that a database reached through the server answers
// as the same database opened on this machine.
//
// Served: the database list, open and close, the database information, the
// field table and stopwords, searches in the engine's notation (counts and
// progress notes), record pages in the field lists and markup the client
// asks for (hits lit, record and field hit counts) of a search or of an
// index entry, a record's hits as the core's hit entries and the record
// read again with the hits handed back, hotlinks followed, the fields
// with hits, index steps and scroll windows (volwindow.cpp), a
// thesaurus's term detail, tree steps, permuted index and subheadings
// (volthes.cpp), a table of contents (voltoc.cpp), and the database's help
// topics and keywords and its graphics, whose texts and bytes are read as
// the database's files (volhelp.cpp).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/fakeneb/responder.h"
#include "tools/fakeneb/wire.h"

namespace fakeneb {

class VolumeServer : public DatabaseSource {
  public:
    VolumeServer();
    ~VolumeServer() override;
    VolumeServer(const VolumeServer&) = delete;
    VolumeServer& operator=(const VolumeServer&) = delete;

    // Starts the core over the volume directories (each mapped as a drive
    // of its own; the core resource file is taken from the first volume
    // that holds one, else the volume builder's is written to `scratch`).
    // False with a reason when no database can be listed.
    bool Start(const std::vector<std::string>& volumes, const std::string& scratch,
               std::string* error);

    // The database list's entries, each as its items by the keyword the
    // client asks for (as the script's "db" lines give them).
    std::vector<std::vector<std::pair<std::string, std::string>>> DatabaseList() const;

    // The answer to a request about a database of the connection; handled
    // false for request types this server does not know.
    std::vector<Output> Answer(const Header& header, const Body& body, int connection,
                               bool* handled) override;

    // The texts of a database's help topics and the bytes of its graphics,
    // by the tags the help and graphics replies hand out.
    bool FileBytes(int connection, int database, const std::string& tag,
                   std::string* bytes) override;

    // Lets go of the connection's databases.
    void Closed(int connection);

  private:
    struct Session;
    struct OpenDatabase;
    // A request type this server answers about an open database, and its
    // answer (null for the close, which Answer handles itself).
    struct ServedRequest {
        int type;
        std::vector<Output> (*answer)(VolumeServer& server, const Header& header, const Body& body,
                                      OpenDatabase& open);
    };
    static const ServedRequest* ServedRequestOf(int type);
    std::vector<Output> Search(const Header& header, const Body& body, OpenDatabase& open);
    std::vector<Output> Page(const Header& header, const Body& body, OpenDatabase& open);
    std::vector<Output> IndexStep(const Header& header, const Body& body, OpenDatabase& open);
    std::vector<Output> GetHits(const Header& header, const Body& body, OpenDatabase& open);
    std::vector<Output> HitFields(const Header& header, const Body& body, OpenDatabase& open);
    std::map<int, std::unique_ptr<Session>> sessions_;
    struct Core;
    std::unique_ptr<Core> core_;
};

}  // namespace fakeneb
