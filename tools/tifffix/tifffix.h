// TIFF fixtures from independent encoders.
//
// The graphics tests decode TIFF files written by Debian's netpbm
// (`pnmtotiff`) and libtiff-tools (`tiffcp`, `tiffset`) from rasters this
// module draws, and compare the result with what netpbm's decoder
// (`tifftopnm`) makes of the same files. MakeFixtures writes, into one
// directory:
//   <raster>.pbm / .pgm / .ppm   the rasters the encoders were given
//   <fixture>.tif                each fixture of Fixtures()
//   <fixture>.ref.pnm            tifftopnm's reading of it (decodable ones)
//   MANIFEST                     the fixture table, written last
// or, when something failed (a tool missing: its name and package), FAILED
// with the reason and no MANIFEST.
//
// A host program: it runs the tools through the shell (POSIX). The native
// tests call EnsureFixtures at test time; the Windows build runs the
// `kvtifffix` program at build time and its tests read the directory.
#pragma once

#include <string>
#include <vector>

#include "tools/tifffix/pnm.h"

namespace tifffix {

struct FixtureInfo {
    std::string name;      // file <name>.tif
    std::string raster;    // the raster's file name it was made from
    std::string commands;  // shell commands run in the directory
    bool decodable;        // the core decodes it (else it refuses it)
};

// The fixture table, in the order they are made.
const std::vector<FixtureInfo>& Fixtures();

// The rasters, by file name ("fax.pbm", "grey.pgm", ...).
Raster RasterNamed(const std::string& file);

// The tools the fixtures need and their Debian packages.
struct Tool {
    const char* name;
    const char* package;
};
const std::vector<Tool>& Tools();

// "" when every tool is on the PATH, else "missing tool: <name> (Debian
// package <package>)" for the first one missing.
std::string MissingTool();

// Makes every fixture in dir (created; earlier contents replaced). Answers
// "" on success, else what failed (a missing tool, a command that failed).
std::string MakeFixtures(const std::string& dir);

// The fixtures in dir, made when missing or made by another table: answers
// "" when dir holds the current set, else the failure. Safe when several
// processes call it at once (one makes, the others wait).
std::string EnsureFixtures(const std::string& dir);

// The text of MANIFEST for the current table.
std::string ManifestText();

// Reads a TIFF file with tifftopnm into a raster; "" or the failure.
std::string DecodeWithTools(const std::string& tifPath, Raster* out);

// Reads a whole file ("" when it cannot be read) / writes one (false on
// failure).
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tifffix
