// The test volume builder: writes volumes and databases in the on-disk
// formats that the core reads, for tests of every layer and for demos.
//
// Modules (each header documents its format as an offset table):
//   keypack.h    3-to-2 key packing
//   tagfile.h    tag files and "ZIVU" feature files
//   dirfiles.h   LABEL.DIR / *.DIR / *.21 directories, DISC.DBL, DISC.VFF
//   btree.h      B-tree index files (three levels, 2048-byte pages)
//   postings.h   dictionary entry values and inverted files (old, VXCI)
//   index.h      term index, field index and inverted file of a database
//   rectext.h    record text (plain, arithmetic-coded), text index, .FRQ
//   fieldtext.h  stored field text (pre-I4 control bytes, I4 marks) and the
//                position of every word
//   features.h   old feature file (.F), table-of-contents information,
//                new feature file (.DFF) items
//   database.h   whole databases and volumes
//   history.h    search history files (text form, legacy binary records)
//   description.h the text description read by the kvvolbuild program
//
// Every builder function throws volbuild::BuildError when asked for
// something a format cannot hold; nothing ends the process.
#pragma once

#include <cstdint>
#include <string>

#include "tools/volbuild/database.h"
#include "tools/volbuild/description.h"
#include "tools/volbuild/history.h"

namespace volbuild {

// ---------------------------------------------------------------------------
// MINI: six records, database code "MINI", fields TI (number 1) and AB
// (number 2), both with their own field index; stopwords AND, OF, THE (not
// indexed, but counted in word positions):
//   R1 TI "heart lung"   AB "lung cancer risk. the heart"
//   R2 TI "lung cancer"
//   R3 TI "liver"        AB "heart and liver"
//   R4 TI "cancer of lung"
//   R5                   AB "lung disease. heart"
//   R6 TI "heart"
// Positions are (field, sentence, word), sentences and words counted from 1:
//   HEART   R1(1,1,1) R1(2,2,2) R3(2,1,1) R5(2,2,1) R6(1,1,1)  - a list
//   LUNG    R1(1,1,2) R1(2,1,1) R2(1,1,1) R4(1,1,3) R5(2,1,1)  - a list
//   CANCER  R1(2,1,2) R2(1,1,2) R4(1,1,1)                      - a list
//   LIVER   R3(1,1,1) R3(2,1,3)          - inline, two postings (kind 10)
//   RISK    R1(2,1,3)                    - inline, one posting (kind 9)
//   DISEASE R5(2,1,2)                    - inline, one posting (kind 9)
// The field index (".V") holds the same terms per field; a single posting
// there is inline too. Records are numbered 1-6 (6 down to 1 from 0xFFFFFE
// with reversed numbering).
//
// Files on the volume (label "MINI1", directory MINI1.DIR with DISC.DBL by
// default): MINI.D, MINI.V, MINI.I0, MINI.X, MINI.T0, MINI.DFF (or MINI.F),
// MINI.FRQ (compressed text), DISC.DBL, MINI1.DIR, vxcore.rsc.
// ---------------------------------------------------------------------------
struct MiniOptions {
    InvertedLayout layout = InvertedLayout::kVxci;
    RecordTextForm text = RecordTextForm::kPlain;
    FeatureForm feature = FeatureForm::kNew;
    TextMarkup markup = TextMarkup::kPreI4;  // kI4 with the new feature form only
    DirectoryKind directory = DirectoryKind::kLabelDir;
    bool reversedNumbering = false;
    bool recordRangeItems = false;  // "D01", "D54", "D53" in the directory (see DatabaseSpec)
};

// The MINI database's description (to adapt before building).
DatabaseSpec MiniSpec(const MiniOptions& opt = {});
// Writes the MINI volume into 'dir' and answers what was built (record
// numbers, every token's position, index statistics).
VolumeResult BuildMini(const std::string& dir, InvertedLayout layout);
VolumeResult BuildMini(const std::string& dir, const MiniOptions& opt);

// ---------------------------------------------------------------------------
// MGRP (volume label "MGRP1"): two copies of MINI and a group entry over them.
//   MINA  MINI's records, VXCI layout, stopwords AND, OF, THE
//   MINB  MINI's records, old layout, stopwords AND and OF only (THE is
//         indexed: R1 "the heart")
//   MGRP  "L02" = "MINA MINB", no files of its own
VolumeResult BuildGroupVolume(const std::string& dir);

// ---------------------------------------------------------------------------
// THES: MINI's six records (code "THES", family "TH", volume label "THES1")
// plus the thesaurus field MH (number 3, its own index), whose values name
// headings of the volume's thesaurus (version "2024", field "MH"):
//   R1 "Heart Diseases/diagnosis; Lung Tumours"   R2 "Lung Tumours/drug therapy"
//   R3 "Liver Diseases"   R4 "Lung Tumours/pathology"   R5 "Lung Diseases"
//   R6 "Heart Failure"
// Trees:
//   C04 Tumours > C04.588 Tumours by Organ > C04.588.894 Lung Tumours
//   C10 Organ Diseases > C10.228 Heart Diseases > C10.228.140 Heart Failure
//                      > C10.300 Lung Diseases > C10.300.540 Lung Tumours
//                      > C10.400 Liver Diseases
// Lung Tumours: entry term "Lung Cancer", FX "Smoking", SA "Lung Diseases",
// a scope note. Smoking (no tree) has the narrower term Pipe Smoking.
// Term mapping: free text in TI and AB ("L27") maps to MH ("L26").
// Subheadings: *AT "all subheadings", *NT "without subheadings", DI
// diagnosis (allowed C, with a note record), PA pathology (allowed C, no
// note), DT drug therapy (allowed C, excluded C04, with a note record); the
// age variant adds AD adult (type 3).
// ---------------------------------------------------------------------------
struct ThesOptions {
    bool explodedEntries = true;  // the "@" entries of IsTerm
    bool ageSubheading = false;   // also AD adult (type 3): two subheading groups
};
ThesaurusSpec ThesThesaurus(const ThesOptions& opt = {});
DatabaseSpec ThesSpec();
// A volume with the THES database and the thesaurus.
VolumeSpec ThesVolume(const ThesOptions& opt = {});
VolumeResult BuildThes(const std::string& dir, const ThesOptions& opt = {});

// ---------------------------------------------------------------------------
// LARGE: about 50,000 generated records (code "LRGE", volume label "LARGE1",
// fields TI 1, AB 2, AU 3) from a fixed seed: the same seed gives the same
// bytes on every machine. Frequent words have posting lists of many blocks
// and, in the VXCI layout, dense terms (found in a fifth of the records or
// more) are written as record bitmaps; the indexes span many B-tree pages.
// Built in seconds; not checked in.
// ---------------------------------------------------------------------------
struct LargeOptions {
    uint32_t seed = 20240601;
    uint32_t records = 50000;
    InvertedLayout layout = InvertedLayout::kVxci;
    RecordTextForm text = RecordTextForm::kPlain;
    double bitmapShare = 0.2;
    BtreeOptions btree;
    bool recordRangeItems = false;  // "D01", "D54", "D53" in the directory (see DatabaseSpec)
};

DatabaseSpec LargeSpec(const LargeOptions& opt);
VolumeResult BuildLarge(const std::string& dir, uint32_t seed);
VolumeResult BuildLarge(const std::string& dir, const LargeOptions& opt);

// ---------------------------------------------------------------------------
// JRNL: a journal of twelve records (code "JRNL", volume label "JRNL1";
// fields TI 1, AB 2 and the full text TX from 256) with a table of contents
// (root title "L13" "Journal of Tests"):
//   Journal of Tests (1)                                    level 1
//     Volume 1 (1998) (1)                                   level 2
//       Issue 1 <hidden block> LF Spring (1)                level 3
//         Article 1 .. Article 3 (records 1-3)              level 4
//       Issue 2 (4): Article 4 .. Article 6
//     Volume 2 (1999) (7)
//       Issue 1 (7): Article 7 .. Article 9
//       Issue 2 (10): Article 10 .. Article 12, Erratum (no record)
// Records 3 and 5 carry full text (fields 256-258) and lower trees behind
// four level markers: record 3 "1 Introduction" 256 > "1.1 Background" 257,
// "2 Methods" 258; record 5 "Abstract" (field 2; 256 in the old form),
// "1 Results" 256 > "1.1 Tables" 257, "2 Discussion" 258. The new form is an
// I4 database (numbers as shown); the old form (".F" with ":44") stores the
// section numbers 1-3, which its readers shift by 255.
// ---------------------------------------------------------------------------
struct JrnlOptions {
    FeatureForm feature = FeatureForm::kNew;
    RecordTextForm text = RecordTextForm::kPlain;
};
DatabaseSpec JrnlSpec(const JrnlOptions& opt = {});
VolumeResult BuildJrnl(const std::string& dir, const JrnlOptions& opt = {});

// ---------------------------------------------------------------------------
// HELP: volume "HELP1" with one small database per guide family, in this
// order in the disc list:
//   GENH  a general guide file: topics 0 "Title field" (code 3, level 1),
//         1 "Fields" (code 2), 2 "Abstract field" (code 3), 3 "Searching"
//         (code 5); keyword records at 1000: "zzfield-TI" {0}, "Searching"
//         {3, 1}, "Fields" {1}; a ".TTI" and an ".E" title screen.
//   PCHX  PC help files MI, MT and ME (no MS); no ":73" (mask 1).
//   MACX  the Mac guide set "MGX" (five topics, fields TI and AB, AB's code
//         marked bold) named by HELP.CDD (title "Mac guide title"), and a
//         ".MTI" title screen; ":73" = 4.
// ---------------------------------------------------------------------------
DatabaseSpec HelpGeneralSpec();
DatabaseSpec HelpPCSpec();
DatabaseSpec HelpMacSpec();
VolumeResult BuildHelpVolume(const std::string& dir);

// ---------------------------------------------------------------------------
// GUIDE: volume "GUIDE1" with GLNK, a database whose general guide has no
// keywords and six topics: 0 "Contents", whose first line is a link to
// topic 5 (value 7), then a plain line, a link of value 1 and one of value
// 300 (past the last topic); 1 "One", 2 "Two", 3 "Three"; 4 "Long" (60
// lines "Line n of the long topic"); 5 "Fifth" ("The fifth topic's text.").
// Its title screen (".TTI") is "Linked guide title page" and a line
// "Sponsored by" with a graphic link (G 1) over "the logo". The guide
// alone (LinkedGuide) is also what a guide file beside the program holds.
// ---------------------------------------------------------------------------
GeneralGuideSpec LinkedGuide();
DatabaseSpec GuideLinkedSpec();
VolumeResult BuildGuideVolume(const std::string& dir);

}  // namespace volbuild
