// The sample database: the Debian package catalogue with a WordNet
// thesaurus (database "DEBN" on volume "DEBIAN1"), built from plain files
// (debcat.h, wordnet.h) that scripts/sample.sh takes from apt and
// wordnet-base. The same input gives the same bytes: nothing here reads the
// clock or iterates an unordered container.
//
// One record per package, numbered by section, then name. Fields:
//   TI 1 "name: short description"   PN 2 package name   AU 3 maintainer
//   AB 4 long description            DE 5 thesaurus headings ("D20")
//   KW 6 debtags                      SU 7 section        PT 8 package kind
//   PY 9 year of a date in the version (none when it holds no date)
//   ED 10 version   SO 11 release and component   UR 12 homepage
//   DP 13 Depends and Pre-Depends, then Recommends and Suggests: each name
//         of a package in the catalogue a hotlink to its record
// Thesaurus: the WordNet noun senses the short descriptions use (longest
// lemma first) and all their hypernyms (trees "W01" ... one per top synset,
// three-digit components, at most kMaxTreesPerTerm places a term), the
// sections (tree "S01") and the debtags facets and values (tree "T01");
// subheadings are the package kinds. Table of contents: root, section,
// runs of names (sections of more than kTocRun packages, by initial letters),
// package.
#pragma once

#include <string>
#include <vector>

#include "tools/volbuild/database.h"

namespace volbuild {

struct SampleInputs {
    std::string packages;                                      // `apt-cache dumpavail`
    std::vector<std::string> translations;                     // Translation-en lists
    std::string wordnetData, wordnetIndex, wordnetExceptions;  // data.noun, index.noun, noun.exc
    std::string release = "Debian";  // the release the lists come from ("bookworm")
    std::string listsDate;           // the lists' date, for the guide ("" not known)
};

struct SampleOptions {
    // Terms whose explosion holds at least this many terms get the "@"
    // entries of exploded terms.
    size_t explodedMinimum = 20;
};

constexpr size_t kMaxTreesPerTerm = 8;
constexpr size_t kTocRun = 300;

// The sample volume's description; throws BuildError when the catalogue
// holds no package (nothing is written then).
VolumeSpec SampleVolume(const SampleInputs& in, const SampleOptions& opt = {});
VolumeResult BuildSample(const std::string& dir, const SampleInputs& in,
                         const SampleOptions& opt = {});

// The package kind of a record (PT; the subheadings): "program", "library",
// "development files", "documentation", "debug symbols" or "data", from the
// name, the section and the role tags.
std::string PackageKind(const std::string& name, const std::string& section,
                        const std::vector<std::string>& tags);

}  // namespace volbuild
