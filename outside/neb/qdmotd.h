// The display of NEB servers' notices (their messages of the day).
//
// SetConnection reads the notice of every server from the first to the
// last number: for each one the subclass's OpenNotice connects to the
// server, fills the notice header and answers a pipe over the notice text
// (null or empty: the server has none to show), and CloseNotice lets the
// server go again; the display keeps the texts and lays them out as the
// window asks for text. One server's notice shows as its text alone; the
// notices of several servers show one after the other, each under a heading
// line made of the options' string 0 with "%s" standing for the server's
// name (without "%s" the name follows the string; no string: the name
// alone), with an empty line between notices.
//
// A notice is a server's text: it is read up to cNOTICE_LIMIT bytes, and
// control characters other than tabs and line ends show as blanks.
#pragma once

#include <string>
#include <vector>

#include "outside/text/tddisplay.h"
#include "outside/text/tdoptions.h"
#include "wrap/pipe.h"

// The display's options; string 0 is the heading of each server's notice
// in a list of several.
class qdMOTDOptions : public tdOptions {};

// What the subclass tells of the server whose notice it opened: the
// server's identification, name, type, description, site id and name,
// organisation id and name, prefix, protocol level and login mode.
struct qdMOTDHeader {
    std::string id, name;
    long type = 0;
    std::string description, siteId, siteName, organisationId, organisationName, prefix;
    long level = 0, loginMode = 0;
};

class qdMOTDDisplay : public tdTextDisplay {
  public:
    static constexpr unsigned cNOTICE_LIMIT = 65536;

    qdMOTDDisplay(tdDevice& device, const tdFont& font);
    ~qdMOTDDisplay() override;

    // Reads the notices of servers first to last (inclusive) and shows them
    // from the start. Answers the number of servers with a notice to show
    // (0: nothing to show).
    int SetConnection(unsigned first, unsigned last, const qdMOTDOptions& options);

    // The servers that had a notice, in order, with their headers.
    unsigned CountNotices() const { return static_cast<unsigned>(notices_.size()); }
    unsigned GetServer(unsigned i) const { return notices_[i].server; }
    const qdMOTDHeader& GetHeader(unsigned i) const { return notices_[i].header; }
    const std::string& GetText(unsigned i) const { return notices_[i].text; }

    int MoreTextAtEnd() override;
    void GetTextAtEnd() override;

    // The subclass's access to the servers: the pipe over the server's
    // notice with the header filled (null: none), and the server let go.
    virtual core_Pipe* OpenNotice(unsigned server, qdMOTDHeader& header) = 0;
    virtual void CloseNotice() = 0;

  private:
    struct Notice {
        unsigned server;
        qdMOTDHeader header;
        std::string text;
    };
    static std::string ReadNotice(core_Pipe* pipe);
    void Lay(const std::string& heading);

    std::vector<Notice> notices_;
    std::vector<std::string> paragraphs_;  // each shown as one paragraph
    size_t next_ = 0;                      // the next paragraph the window gets
};
