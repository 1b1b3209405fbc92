// B-tree index files: 2048-byte pages, always three levels.
//
// Page: bytes 0-2 link (24-bit big-endian; only top-level pages use it: the
// next page of the top chain, 0 for none); entries back to back from byte 3,
// ended by a 0 byte or by fewer than 11 bytes left after byte 2037.
//
// Entry:
//   0      bits 0-5 stored key bytes s; bit 6 value; bit 7 child flag (old-limit trees)
//   1-6    value
//   7      bits 0-3 key bytes p shared with the key decoded before; bits 4-7 value
//   8-10   value
//   11-13  child page number (levels 0 and 1 only)
//   ...    the s stored key bytes
//
// Level 0 (top) is the chain from page 0; each entry points to a level-1
// page and carries a separator key (the last key of that page). Level-1
// entries are keys of the sequence, each after the keys of its child leaf;
// the last level-1 page ends with the end entry (key F9 FF) whose child is the
// last leaf. This writer lays pages out as: top pages, level-1 pages, leaves.
// Keys share a prefix only with the previous entry of the same leaf; the
// first entry of every page and every entry of levels 0 and 1 store their
// whole key, so every way a reader can reach an entry decodes it alike. A
// key may be up to 78 bytes: at most 15 shared, at most 63 stored.
#pragma once

#include <array>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

inline constexpr size_t kBtreePageSize = 2048;
inline constexpr size_t kBtreeMaxKeyBytes = 63;   // stored key bytes of an entry
inline constexpr size_t kBtreeMaxKeyLength = 78;  // 63 stored after at most 15 shared

using BtreeValue = std::array<uint8_t, 11>;

struct BtreeItem {
    Bytes key;           // the stored key bytes (packed or uncoded)
    BtreeValue value{};  // the owner's 11 bytes; the bits the tree uses are overwritten
};

struct BtreeOptions {
    unsigned maxEntriesPerPage = 0;  // 0: as many as fit; else at least 2
    unsigned maxBytesPerPage = 0;    // 0: the whole page; else entry bytes per page (>= 100)
    bool oldLimit = false;           // mark entries with children by bit 7 of byte 0
};

// Builds the file from items in strictly ascending key order. Throws
// BuildError for unordered or duplicate keys, empty keys, keys beginning
// with the end word and keys longer than 78 bytes. A key of 64 to 78 bytes
// (97 to 117 packed characters) is stored after the bytes it shares with the
// key before it in its leaf, so it needs (length - 63) bytes in common with
// that key; the writer never lets such a key begin a leaf or go up to level
// 1, and refuses a tree whose first key is one.
Bytes BuildBtree(const std::vector<BtreeItem>& items, const BtreeOptions& opt = {});

// The shape of a written tree, for tests and dumps.
struct BtreeShape {
    unsigned topPages = 0, level1Pages = 0, leaves = 0;
};
BtreeShape MeasureBtree(const std::vector<BtreeItem>& items, const BtreeOptions& opt = {});

}  // namespace volbuild
