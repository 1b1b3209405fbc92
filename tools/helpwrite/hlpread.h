// Reads a help file back: its internal files and what its tables say. The
// writer's tests and the check of the program's help contexts use it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/helpwrite/hlpfile.h"

namespace helpwrite {

// A topic as |TOPIC holds it.
struct ReadTopic {
    uint32_t offset = 0;  // its topic offset
    std::string title;
    std::vector<std::string> paragraphs;  // text, links' text included
    std::vector<uint32_t> jumps;          // context hashes its links jump to
};

class HelpReader {
  public:
    // Checks the header and reads the directory; throws HelpError.
    explicit HelpReader(Bytes image);
    static HelpReader FromFile(const std::string& path);

    std::vector<std::string> FileNames() const;
    // An internal file's bytes (after its file header); throws HelpError
    // when there is no such file or it does not fit the help file.
    Bytes File(const std::string& name) const;

    std::string Title() const;                            // |SYSTEM's title record
    uint32_t ContentsOffset() const;                      // |SYSTEM's contents record
    std::map<uint32_t, uint32_t> ContextNumbers() const;  // |CTXOMAP
    std::map<uint32_t, uint32_t> ContextHashes() const;   // |CONTEXT
    std::map<uint32_t, std::string> Titles() const;       // |TTLBTREE
    // |KWBTREE with |KWDATA: keyword -> topic offsets.
    std::map<std::string, std::vector<uint32_t>> Keywords() const;
    // Every topic, following the links of |TOPIC from the first.
    std::vector<ReadTopic> Topics() const;

  private:
    // The data of |SYSTEM's first record of the type, if it has one.
    std::optional<Bytes> SystemRecord(uint16_t type) const;

    Bytes image_;
    std::map<std::string, uint32_t> files_;  // name -> file header offset
};

}  // namespace helpwrite
