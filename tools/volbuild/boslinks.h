// The link files of "BOS(" hotlinks: a key index (a B-tree of uncoded keys,
// item ":56" 0) and the link data file.
//
// Key index: one entry per link key, its value a list value whose offset is
// the link record's place in the data file (records and occurrences 1).
//
// Link data file (numbers big-endian):
//   0   4   header length (8: this number and 4 zero bytes)
//   at each link record, 16 bytes: end (4), start (4), 8 zero bytes; end
//   and start count from the record's own offset; the link's text is the
//   end - start bytes at record + start (written right after the record).
#pragma once

#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

struct BosLink {
    std::string key;  // upper-case letters, digits and blanks
    std::string text;
};

struct BosLinkFiles {
    Bytes index;  // "FL.BOI"
    Bytes data;   // "FL.BOS"
};

// The two files of the links (keys in any order; two links must not share a
// key). Throws BuildError on a key the index cannot hold.
BosLinkFiles BosLinkImages(std::vector<BosLink> links);

}  // namespace volbuild
