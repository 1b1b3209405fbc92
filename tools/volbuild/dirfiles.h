// Directory files of a volume: the tag-file directory that names every file
// of every database, the disc list DISC.DBL and the feature-file directory
// DISC.VFF.
//
// DISC.DBL record (96 bytes, one per database, a record whose first byte is
// 0xFF ends the list):
//   0  4  code (bytes 0-1 are also the default family code)
//   4  4  second half of an 8-character code; otherwise blanks
//   8  12 zero          20 1  title length (<= 38)   21 1  text length (<= 36)
//   22 38 title, blank-padded                         60 36 second text
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/volbuild/bytes.h"
#include "tools/volbuild/tagfile.h"

namespace volbuild {

inline constexpr size_t kDiscRecordSize = 96;

struct DiscEntry {
    std::string code;        // 4 or 8 letters or digits
    std::string title;       // "L03", at most 38 characters
    std::string secondText;  // "L04", at most 36 characters
};

// One 96-byte record; throws BuildError for a code or text that does not fit.
Bytes DiscRecord(const DiscEntry& e);
// The whole disc list, ended by a record beginning with 0xFF.
Bytes DiscList(const std::vector<DiscEntry>& entries);

// How a volume announces its databases.
enum class DirectoryKind {
    kLabelDir,  // <LABEL>.DIR with DISC.DBL
    kNamedDir,  // another *.DIR name with DISC.DBL
    kDir21,     // a *.21 directory with DISC.DBL
    kDiscVff,   // DISC.VFF feature file (codes in ":62", items TAG.CODE)
};

// The items of a tag-file directory for one database: its files by
// extension ("T0" -> CODE.T0 = file name) and its settings (CODE.TAG).
struct DirectoryDatabase {
    std::string code;
    std::vector<std::pair<std::string, std::string>> files;     // extension, file name
    std::vector<std::pair<std::string, std::string>> settings;  // tag, value (no full stop)
};

// The text of a disc-list directory file: "DISC.DBL", the disc files
// (extension, file name), then each database's files and settings.
std::string DirectoryFileText(const std::vector<DirectoryDatabase>& dbs,
                              const std::vector<std::pair<std::string, std::string>>& discFiles,
                              const std::string& discListName = "DISC.DBL");

// The DISC.VFF feature file: ":62" lists the codes (each NUL-terminated);
// every item (tag, value) of a database is stored as TAG.CODE.
struct VffDatabase {
    std::string code;
    std::vector<std::pair<std::string, Bytes>> items;
};
FeatureFile DiscVff(const std::vector<VffDatabase>& dbs);

}  // namespace volbuild
