// The B+ trees of a help file (layout in hlpfile.h): written from sorted
// entries, read back entry by entry or searched for one key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/helpwrite/hlpfile.h"

namespace helpwrite {

// One entry: its key and its value, as the structure string lays them out
// (the key is the first field).
struct TreeEntry {
    Bytes key, value;
};

struct TreeImage {
    Bytes bytes;  // header and pages
    // Per leaf page, in order: the index of its first entry and its page.
    std::vector<std::pair<uint32_t, uint16_t>> leaves;
};

// A tree over `entries`, which are in the tree's order already: leaves
// filled in order, then index levels up to one root page. Throws HelpError
// when an entry does not fit a page or the pages overflow the page numbers.
TreeImage BuildTree(const std::vector<TreeEntry>& entries, uint16_t pageSize, bool directory,
                    const std::string& structure);

// Every entry of a tree, in order: descends the leftmost pages to the first
// leaf and follows the leaves' links. `where` names the tree in errors.
// Throws HelpError (naming the page and the check) on a damaged tree.
std::vector<TreeEntry> ReadTree(const Bytes& tree, const std::string& where);

// The value under `key`, found through the index pages as a reader of the
// file would: keys compare as signed numbers ("L" trees), as bytes (the
// directory), or letters without regard to case (keywords).
std::optional<Bytes> FindInTree(const Bytes& tree, const Bytes& key, const std::string& where);

}  // namespace helpwrite
