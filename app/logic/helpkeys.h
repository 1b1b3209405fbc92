// A keyword's topics in a Windows help file, as help context numbers. The
// program asks the help viewer for a keyword (HELP_KEY) where the viewer
// answers keyword requests; Wine's viewer ignores them, so there the
// program finds the keyword's topic itself, the way the viewer would (the
// keyword searched for in the file's |KWBTREE, its topics' offsets read
// from |KWDATA), and asks for the topic by the context number that |CTXOMAP
// gives it (HELP_CONTEXT). A topic that no context number opens cannot be
// asked for that way.
//
// The parts read (all numbers little-endian):
//   file header: magic 0x00035F3F (4), directory's file header (4), free
//     list (4), size of the file (4);
//   internal file: reserved (4), used (4), flags (1), then its bytes; the
//     directory is a B+ tree of (name, file header offset);
//   B+ tree: magic 0x293B (2), flags (2), page size (2), structure (16),
//     0 (2), splits (2), root page (2), -1 (2), pages (2), levels (2),
//     entries (4), then the pages. Leaf page: unused (2), entries (2),
//     previous (2), next (2), entries; index page: unused (2), entries (2),
//     the page for keys before its first entry (2), then (key, page (2));
//   |KWBTREE: (keyword, NUL-ended; topics (2); offset in |KWDATA (4)),
//     letters compared without regard to case; |KWDATA: topic offsets (4);
//   |CTXOMAP: count (2), then (context number (4), topic offset (4)).
#pragma once

#include <string>
#include <vector>

#include "core/runtime/kvtypes.h"

// For each topic the keyword leads to, in the file's order, the first help
// context number that opens it (0 when none does). Empty when the bytes are
// not a readable help file or hold no such keyword: a damaged file is never
// read past its end.
std::vector<u32> HelpKeywordContexts(const std::vector<u8>& file, const std::string& keyword);

// The same, for the help file at `path` (read whole; one larger than
// kLargestHelpFile is not read).
constexpr std::size_t kLargestHelpFile = 64u << 20;
std::vector<u32> HelpKeywordContextsOfFile(const std::string& path, const std::string& keyword);

// The context number to ask for in place of a keyword: the first of its
// topics' that is not 0; 0 when there is none.
u32 FirstHelpContext(const std::vector<u32>& contexts);
