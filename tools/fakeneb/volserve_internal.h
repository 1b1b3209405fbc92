// What the served volumes' answers share (volserve.cpp, volthes.cpp,
// voltoc.cpp): reading a request's items, the notice and reply forms, and
// the answers of the thesaurus and table-of-contents requests, each given
// the open database whose components answer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/fakeneb/responder.h"
#include "tools/fakeneb/wire.h"

struct VirtualDatabase_t;

namespace fakeneb {

// Record bytes a reply message carries besides its header: replies that
// the client keeps as one message (pages, steps) stay within it.
constexpr std::size_t kServedMessageBudget = 880;

// The info keyword as the client wrote it, its "VX$" kept, in long form.
bool Asked(const std::string& want, const char* longForm, const char* shortForm);

// An item's value in either form ("" / the fallback when absent).
std::string ValueOf(const Body& body, const char* longForm, const char* shortForm);
long NumberOf(const Body& body, const char* longForm, const char* shortForm, long fallback = 0);

// An error notice with its code (12: the server does not know what was
// named).
std::vector<Output> Notice(const Header& header, int code, const std::string& text);

// The reply's messages; moreAfter marks more entries beyond the reply.
std::vector<Output> Reply(const Header& header, const std::vector<Record>& records,
                          bool moreAfter = false);

// Holds a component active for the length of an answer.
template <class T>
class ComponentActive {
  public:
    explicit ComponentActive(T* t) : t_(t) {
        if (t_ != nullptr)
            t_->Activate(t_);
    }
    ~ComponentActive() {
        if (t_ != nullptr)
            t_->DeActivate(t_);
    }
    ComponentActive(const ComponentActive&) = delete;
    ComponentActive& operator=(const ComponentActive&) = delete;

  private:
    T* t_;
};

// Request 282: everything the thesaurus knows of a term.
std::vector<Output> ServeTermDetail(const Header& header, const Body& body, VirtualDatabase_t* db);
// Request 283: a step through the tree that holds a key.
std::vector<Output> ServeTreeStep(const Header& header, const Body& body, VirtualDatabase_t* db);
// Request 281: a step through the permuted index, or a term's rotation.
std::vector<Output> ServePermutedStep(const Header& header, const Body& body,
                                      VirtualDatabase_t* db);
// Request 284: the subheadings of one qualifier level.
std::vector<Output> ServeSubheadings(const Header& header, const Body& body, VirtualDatabase_t* db);
// Request 271: a scroll window of the index or of the permuted index.
std::vector<Output> ServeScrollWindow(const Header& header, const Body& body,
                                      VirtualDatabase_t* db);
// Request 269: the names of the table of contents' levels.
std::vector<Output> ServeTocLevels(const Header& header, const Body& body, VirtualDatabase_t* db);
// Request 279: entries of the table of contents, by path or by record.
std::vector<Output> ServeTocEntries(const Header& header, const Body& body, VirtualDatabase_t* db);

// Request 268: the help topics of the guide families the VX$FILETYPE
// letters name (mode gets their mask), the title screen first as a topic
// of type "T" when the database has one.
std::vector<Output> ServeHelpTopics(const Header& header, const Body& body, VirtualDatabase_t* db,
                                    long* mode);
// Request 285: every help keyword with each of its topics, the families
// of mode in use (negative: the database's own).
std::vector<Output> ServeHelpKeywords(const Header& header, const Body& body, VirtualDatabase_t* db,
                                      long mode);
// Request 286: the file tag and type of a graphic.
std::vector<Output> ServeGraphic(const Header& header, const Body& body, VirtualDatabase_t* db);
// The bytes of a file that the answers above name by its tag; false for a
// tag they do not name or whose topic or graphic does not open.
bool ServedFileBytes(VirtualDatabase_t* db, const std::string& tag, std::string* bytes);

}  // namespace fakeneb
