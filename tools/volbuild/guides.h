// Guide and help files of a database: the general guide file, title
// screens, the PC help files, the Mac guide set with its disc description
// file, and the index and document pair of help over a text index.
//
// General guide file (".GEN", item ":43"; numbers little-endian):
//   0 "VXGG"   4 u16 0   6 u32 N (index entries, entry 0 included)   10 54 zero
//   64 index of N entries of 8 bytes: entry 0 {u32 keyword-record offset,
//      u32 0}; entry t + 1 {u32 topic record offset, u16 its length L, u16 0}
//   topic record: u16 h, u16 0, u16 0, u16 level, u16 type code, the title
//      and its NUL at 10 (so h = 11 + title length), the cooked text at h
//   keyword records (48 bytes, one after another): 40 text NUL-padded,
//      u16 topic count, u16 0, u32 offset of the keyword's topic list; the
//      topic lists (u16 topic index + 2 each) follow the last record.
// Title screen with a header (".TTI", item ":46"): "VXTS", 60 zero bytes,
//   then the title screen in cooked form. The ".E" title screen (":11") and
//   the PC help files (".MI" ":12", ".MT" ":14", ".MS" ":15", ".ME" ":16",
//   ".MF" ":13") are plain help text written as given.
// Mac guide set: PREFIX.MI, .MT, .MS, .ME, .MLF (plain help text), .MFO and
//   .MFD on the database's volume, named by the disc description file.
//   MFO (big-endian): 8 bytes "MFO" and zeros, then per field {u16 offset of
//   its record in MFD, u16 record length}.
//   MFD record: 8 bytes "Field:  ", the two-character code at 8 (0xF5 at 8
//   and the code at 9 for a field marked bold), blanks up to 14, the name,
//   CR LF, the description; the whole record is the field topic's text.
// Disc description file (first four characters of the directory file's
//   name + ".CDD"): lines ended by CR LF (or CR alone). With m databases in
//   the disc list and a database at position n: m = 1 puts its prefix on
//   line 0 and its title on line 1; otherwise line n + 1 holds its prefix
//   and line m + n + 1 its title; line 0 names the volume.
// Mac title screen (".MTI", item ":30"): plain help text.
// Help over a text index: an index file of lines "name, number, offset,
//   length" (CR LF) and a document file holding the texts at those ranges.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"

namespace volbuild {

struct GuideTopic {
    std::string title;
    uint16_t level = 0;
    uint16_t typeCode = 0;  // 2: the field list, 3: one field
    Bytes text;             // cooked
};

struct GuideKeyword {
    std::string text;              // at most 40 bytes
    std::vector<uint16_t> topics;  // topic indexes
};

struct GeneralGuideSpec {
    std::vector<GuideTopic> topics;
    std::vector<GuideKeyword> keywords;
    uint32_t keywordOffset = 0;  // 0: right after the topic records
};

Bytes GeneralGuideImage(const GeneralGuideSpec& spec);

// The program's own guide (the generic guide beside the program): a
// contents topic linking to six topics on opening databases, searching,
// the index and term screens, records, printing and downloading, and a
// dozen keywords in collating order.
GeneralGuideSpec ProgramGuide();

// A link to another topic inside a guide topic's cooked text: a link block
// with the topic cross-reference code "x" and the value (the topic's index
// + 2) in decimal, covering the text:
//   ESC 0xF0 ESC "L" ESC "x" value ESC "P" ESC 0xFF text ESC 0xF0 ESC "l" ESC 0xFF
Bytes GuideTopicLink(uint32_t value, const std::string& text);

// A link to graphic `graphic` of the database `code` inside a cooked text
// (a title page's sponsor picture), covering the text, as the text cooker
// expands a record's graphic:
//   ESC 0xF0 ESC "L" ESC "D" code ESC "G" graphic ESC "P" ESC 0xFF text
//   ESC 0xF0 ESC "l" ESC 0xFF
Bytes CookedGraphicLink(const std::string& code, uint32_t graphic, const std::string& text);

// "VXTS", 60 zero bytes, the cooked text.
Bytes HeaderedTitleScreen(const Bytes& cooked);

struct MacField {
    std::string code;  // two characters
    std::string name;
    std::string description;
    bool boldCode = false;  // 0xF5 before the code
};

struct MacGuideSpec {
    std::string prefix;  // 1-4 letters or digits
    std::string title;   // the title line of the disc description file ("L08")
    // Plain texts of the fixed topics by extension: "MI", "MT", "MS", "ME",
    // "MLF" (a missing one is not written).
    std::map<std::string, Bytes> topics;
    std::vector<MacField> fields;
    bool writeFieldFiles = true;  // MFO and MFD
};

// The files of a Mac guide set, by file name (PREFIX.EXT).
std::map<std::string, Bytes> MacGuideFiles(const MacGuideSpec& spec);
Bytes MacFieldOffsets(const std::vector<MacField>& fields, Bytes* descriptions);

// The disc description file of a volume whose disc list holds `count`
// databases; `entries` maps a position to its (prefix, title).
Bytes DiscDescription(const std::string& volumeTitle, uint32_t count,
                      const std::map<uint32_t, std::pair<std::string, std::string>>& entries,
                      bool crOnly = false);

// The guides a database ships; empty members are not written.
struct GuideSpec {
    bool hasGeneral = false;
    GeneralGuideSpec general;             // CODE.GEN
    Bytes headeredTitle;                  // CODE.TTI (cooked text behind the header)
    Bytes plainTitle;                     // CODE.E
    std::map<std::string, Bytes> pcHelp;  // "MI", "MT", "MS", "ME", "MF" -> CODE.EXT
    bool hasMac = false;
    MacGuideSpec mac;  // PREFIX.* and its disc description lines
    Bytes macTitle;    // CODE.MTI
    Bytes winHelp;     // CODE.HLP: a Windows help file, the database help "L14"
};

// Help over a text index.
struct TextIndexTopic {
    std::string name;
    int32_t number = 0;
    std::string text;  // plain help text
};
struct TextIndexHelp {
    std::string index;  // the index file's text
    Bytes document;
};
// Writes the texts one after another from `firstOffset` (the bytes before
// are blanks).
TextIndexHelp TextIndexHelpFiles(const std::vector<TextIndexTopic>& topics,
                                 uint32_t firstOffset = 0);

}  // namespace volbuild
