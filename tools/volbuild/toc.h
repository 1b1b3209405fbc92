// The table of contents: the upper tree in its own file (".SLC", item
// ":40") and the lower trees that records carry in the record text file.
//
// ".SLC" (little-endian): nodes, the root at offset 0, then the titles.
//   node:  0 u16 n   2 u32 offset of the parent node (0 in the root)
//          6 u16 index of this node's entry in the parent   8 n entries:
//   entry: 0 u32 title offset (0: none)
//          4 u32 child: 0 none; the offset of the child node; or, with the
//            top bit set, the header offset of the record whose lower tree
//            is the child
//          8 u32 first record under the entry (0xFFFFFFFF: none given)
//   title: the bytes given and a NUL (read as up to 159 bytes).
// Lower tree (little-endian), where the record's full-text part begins:
// base = the first byte after the record's header (+4 for plain records)
// rounded up to even; nodes at base + M, the top node at M = 0:
//   node:  0 u16 n   2 u16 X: the full-text table lies at base + X (so the
//            tree takes X bytes; the records without a tree have n = 0)
//          4 u32 parent: M of the parent node; in the top node the .SLC
//            offset of the upper node it hangs from, top bit set
//          8 u16 index of this node's entry in the parent (as the parent
//            is shown: in a top node the entries after the level markers
//            count one more, for the root-title entry a reader inserts)
//          10 n entries: u16 title index (0: none; 0xFFFF: the table's root
//            title; else base + index - 1), u16 number, u16 0, u16 child M
//   The top node begins with as many level markers (number 0, no title) as
//   the level of the upper node the tree hangs from; titles follow the
//   nodes, each with a NUL.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

struct LowerTocEntry {
    std::string title;       // empty: no title
    bool rootTitle = false;  // title index 0xFFFF
    uint16_t number = 0;     // as stored (old-format readers shift it)
    std::vector<LowerTocEntry> children;
};

struct TocEntry {
    std::string title;                  // raw bytes; empty: no title
    uint32_t firstRecord = 0xFFFFFFFF;  // a record number, or none
    std::vector<TocEntry> children;     // the entries of an upper child node
    // A lower tree as the child: the record (by number) that carries it and
    // the entries of its top node after the level markers.
    uint32_t lowerRecord = 0;
    std::vector<LowerTocEntry> lower;
    int levelMarkers = -1;  // -1: the level of the upper node the tree hangs from
};

// The root node's entries.
struct TocSpec {
    std::vector<TocEntry> root;
};

// A title holding a hidden block: 0x06, two zero bytes, the block's length
// (u16 little-endian, counted from the 0x06, five head bytes included),
// then the payload.
std::string TocHiddenBlock(const std::string& payload);

// A laid-out table of contents: the lower trees (by record number) are
// written into the record text first, then Finish fills in the header
// offsets of their records and answers the ".SLC" image.
class TocBuilder {
  public:
    explicit TocBuilder(const TocSpec& spec);
    // The lower tree image of each record that carries one.
    const std::map<uint32_t, Bytes>& LowerTrees() const { return lower_; }
    // headerOffset(record number) -> H of that record.
    Bytes Finish(const std::map<uint32_t, uint32_t>& headerOffsets) const;

  private:
    struct Placed {
        const TocEntry* entry;
        size_t childField;  // offset of the entry's child word in the image
    };
    void LayOut(const std::vector<TocEntry>& entries, uint32_t parent, uint16_t index,
                unsigned level);
    Bytes image_;
    std::vector<std::pair<size_t, std::string>> titles_;  // title word, title
    std::vector<Placed> lowerLinks_;
    std::map<uint32_t, Bytes> lower_;
};

}  // namespace volbuild
