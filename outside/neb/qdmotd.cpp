/*
 * Gathers servers' notices through the subclass's OpenNotice and CloseNotice, cleans their text
 * and queues it as paragraphs for the text display. SetConnection does the whole load in order: it
 * rebuilds notices_, has Lay turn them into paragraphs_, then calls Reset. MoreTextAtEnd and
 * GetTextAtEnd afterwards work through that queue by next_, the index of the first paragraph not
 * yet handed out.
 */
#include "outside/neb/qdmotd.h"

#include <cstring>

qdMOTDDisplay::qdMOTDDisplay(tdDevice& device, const tdFont& font) : tdTextDisplay(device, font) {}

qdMOTDDisplay::~qdMOTDDisplay() = default;

// The text of a notice, up to the limit; control characters other than
// tabs and line ends become blanks.
std::string qdMOTDDisplay::ReadNotice(core_Pipe* pipe) {
    std::string text;
    if (pipe == nullptr)
        return text;
    char buffer[512];
    unsigned long at = 0;
    while (text.size() < cNOTICE_LIMIT) {
        const unsigned n = pipe->Get(buffer, sizeof buffer, at);
        if (n == 0)
            break;
        at += n;
        text.append(buffer, n);
    }
    // The last chunk can overshoot: 65500 bytes held plus a chunk of 512 makes 66012, cut back to
    // 65536.
    if (text.size() > cNOTICE_LIMIT)
        text.resize(cNOTICE_LIMIT);
    for (char& c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
        // control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            c = ' ';
    }
    return text;
}

int qdMOTDDisplay::SetConnection(unsigned first, unsigned last, const qdMOTDOptions& options) {
    notices_.clear();
    for (unsigned server = first; server <= last; ++server) {
        qdMOTDHeader header;
        std::string text = ReadNotice(OpenNotice(server, header));
        CloseNotice();
        // Control characters are blanks by now, so a notice made only of them is left out too.
        if (text.find_first_not_of(" \t\r\n") != std::string::npos)
            notices_.push_back(Notice{server, header, text});
        if (server == last)  // (last may be the largest number)
            break;
    }
    Lay(first == last ? std::string() : options.GetString(0));
    Reset(0);
    return static_cast<int>(notices_.size());
}

// The notices as paragraphs: a list of several gives each a heading and
// an empty line after it.
void qdMOTDDisplay::Lay(const std::string& heading) {
    paragraphs_.clear();
    next_ = 0;
    // With a heading, a list in which only one server had a notice still names that server.
    const bool list = !heading.empty() || notices_.size() > 1;
    for (const Notice& notice : notices_) {
        if (list) {
            const size_t at = heading.find("%s");
            if (heading.empty())
                paragraphs_.push_back(notice.header.name);
            else if (at == std::string::npos)
                paragraphs_.push_back(heading + " " + notice.header.name);
            else
                paragraphs_.push_back(heading.substr(0, at) + notice.header.name +
                                      heading.substr(at + 2));
        }
        std::string line;
        for (char c : notice.text) {
            if (c == '\n') {
                paragraphs_.push_back(line);
                line.clear();
            } else if (c != '\r') {
                line.push_back(c);
            }
        }
        // A last line without a line end still counts; text ending in one adds no empty paragraph.
        if (!line.empty())
            paragraphs_.push_back(line);
        if (list)
            paragraphs_.emplace_back();
    }
}

int qdMOTDDisplay::MoreTextAtEnd() {
    return next_ < paragraphs_.size() ? 1 : 0;
}

void qdMOTDDisplay::GetTextAtEnd() {
    if (next_ >= paragraphs_.size())
        return;
    const std::string text = paragraphs_[next_++] + "\n";
    InsertText(text.data(), static_cast<unsigned>(text.size()), 0);
}
