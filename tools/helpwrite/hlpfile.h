// The help writer: Windows help files (.HLP, the WinHelp 3.1 layout) from
// topics held in memory. The program's help (LORVANEX.HLP) and a sample
// database's help are written with it; WinHelp shows them.
//
// A help file is a small file system of internal files behind a 16-byte
// header; the directory of internal files is a B+ tree:
//
//   offset  size  help file header
//   0       4     magic 0x00035F3F
//   4       4     offset of the directory's file header
//   8       4     first free block (-1: none)
//   12      4     size of the whole help file
//
//   internal file: file header, then its bytes
//   0       4     reserved space, the file header included
//   4       4     used space (the bytes after the file header)
//   8       1     file flags (4)
//
//   B+ tree (the directory, |CONTEXT, |TTLBTREE, |KWBTREE), header of 38
//   bytes, then the pages:
//   0       2     magic 0x293B
//   2       2     flags: 0x0002, and 0x0400 for the directory
//   4       2     page size (1024 for the directory, 2048 for the others)
//   6       16    structure of an entry ("z4", "L4", "Lz", "F24")
//   22      2     0
//   24      2     page splits (0)
//   26      2     root page
//   28      2     -1
//   30      2     pages
//   32      2     levels (1: the root is the only, leaf, page)
//   34      4     entries
//   leaf page: free bytes at its end (2), entries (2), previous leaf (2,
//   -1: none), next leaf (2, -1: none), then the entries (key, value);
//   index page: free bytes (2), entries (2), the page below that holds the
//   keys before the first entry's (2), then entries (key, page below).
//
// Internal files written:
//   |SYSTEM    0x036C, minor 21, major 1, date, flags 0 (text blocks of
//              4096 bytes, not compressed); records (type 2, size 2, data):
//              1 the title, 3 the contents topic's offset
//   |TOPIC     blocks of 4096 bytes: three positions (the last link of the
//              previous block, the first link of this one, the last topic
//              header before it), then links; a link never crosses a block
//              (the block's rest is zeros)
//   |CONTEXT   B+ tree "L4": hash of a context name -> topic offset
//   |CTXOMAP   count (2), then pairs map number (4), topic offset (4)
//   |TTLBTREE  B+ tree "Lz": topic offset -> title
//   |KWBTREE   B+ tree "F24": keyword -> count (2), offset in |KWDATA (4)
//   |KWDATA    topic offsets of the keywords, keyword after keyword
//   |KWMAP     per leaf page of |KWBTREE: number of its first keyword (4),
//              page (2)
//   |FONT      face names and font descriptors of the text
//
// Positions inside |TOPIC: a link's position is block * 0x4000 + its offset
// from the block's start (the 12-byte header counted), since a reader
// counts every block as the 16K its text may inflate to, compressed or not;
// a topic offset (what the tables point at) is block * 0x8000 + the
// characters of the block's text links before the topic.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace helpwrite {

using Bytes = std::vector<uint8_t>;

// A topic that cannot be written (unknown link target, a context number or
// name used twice, a name WinHelp cannot hash) or a help file that cannot be
// read back.
class HelpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A piece of a paragraph: plain text, or a link to the topic that carries
// the context name `target`.
struct Run {
    std::string text;
    std::string target;  // empty: plain text
};

struct Paragraph {
    std::vector<Run> runs;
};

struct Topic {
    std::string title;
    std::vector<std::string> names;     // context names (links and WinHelp's JumpId)
    std::vector<uint32_t> numbers;      // help context numbers (WinHelp's HELP_CONTEXT)
    std::vector<std::string> keywords;  // the index (WinHelp's HELP_KEY)
    std::vector<Paragraph> paragraphs;  // shown after the title
};

struct HelpSpec {
    std::string title;          // the help file's title
    std::vector<Topic> topics;  // in the order they are written
    std::size_t contents = 0;   // the contents topic (HELP_CONTENTS)
};

// The hash WinHelp keys |CONTEXT with. Context names are made of letters,
// digits, "_" and "."; any other character is refused (HelpError).
uint32_t ContextHash(const std::string& name);

// The help file's bytes. Throws HelpError on a spec it cannot write.
Bytes WriteHelpFile(const HelpSpec& spec);

// Writes the help file to `path`; throws HelpError when it cannot.
void SaveHelpFile(const HelpSpec& spec, const std::string& path);

}  // namespace helpwrite
