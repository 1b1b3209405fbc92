// TIFF fixtures: the rasters, the fixture table and the runs of the tools.
#include "tools/tifffix/tifffix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tifffix {

namespace {

namespace fs = std::filesystem;

// A small fixed generator, so the rasters are the same on every machine.
class Lcg {
  public:
    // Each generator belongs to one raster and is drawn from in code order, so an added or dropped
    // call changes everything drawn from it afterwards.
    explicit Lcg(uint32_t seed) : s_(seed) {}
    uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32 on every platform. The answer takes bits 16 to 30
        // of the state, so it lies in 0 to 32767.
        s_ = s_ * 1103515245u + 12345u;
        return (s_ >> 16) & 0x7FFF;
    }
    // Answers 0 to n - 1; n must not be 0.
    uint32_t Below(uint32_t n) { return Next() % n; }

  private:
    uint32_t s_;
};

// The ranges are half-open (x1 and y1 are not painted) and are cut off at the right and bottom
// edges, so a caller may pass a run that extends past the raster.
void Fill(Raster& r, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint8_t v = 1) {
    for (uint32_t y = y0; y < y1 && y < r.height; ++y)
        for (uint32_t x = x0; x < x1 && x < r.width; ++x)
            r.At(x, y) = v;
}

// A line of "text": glyphs of 5 x 7 cells of 3 pixels with gaps and word
// spaces, between the margins.
void TextLine(Raster& r, Lcg& g, uint32_t y0, uint32_t left, uint32_t right) {
    uint32_t x = left;
    // A glyph covers columns x to x + 14, so this test keeps each one left of the right margin;
    // the inner loop repeats it because a word can hit the margin half way.
    while (x + 15 < right) {
        const uint32_t glyphs = 2 + g.Below(7);
        for (uint32_t k = 0; k < glyphs && x + 15 < right; ++k) {
            for (uint32_t cy = 0; cy < 7; ++cy)
                for (uint32_t cx = 0; cx < 5; ++cx)
                    if (g.Below(5) < 2)
                        Fill(r, x + 3 * cx, x + 3 * cx + 3, y0 + 3 * cy, y0 + 3 * cy + 3);
            // The glyph's 15 columns and a gap of 3 to 6, so the next glyph starts 18 to 21
            // columns on.
            x += 15 + 3 + g.Below(4);
        }
        // The word space of 12 to 23 columns is added to the gap already left after the last
        // glyph.
        x += 12 + g.Below(12);
    }
}

// The fax page: 1728 x 2200 (A4 at 200 dots per inch): text lines, rules
// that run from the first column to the last, the run over columns 100-109
// on rows 10-30, a bar, a region of single-pixel changes and one of noise.
Raster FaxPage() {
    Raster r = MakeRaster('4', 1728, 2200, 1);
    Lcg g(1728);
    // The end bounds are exclusive: 110 and 31 paint columns 100-109 on rows 10-30.
    Fill(r, 100, 110, 10, 31);
    Fill(r, 0, 1728, 40, 41);
    // Below the full-width rule, four rows have short black runs touching the first and the last
    // column, so runs that begin or end at the page edge occur too.
    Fill(r, 0, 6, 41, 45);
    Fill(r, 1720, 1728, 41, 45);
    // Lines start at rows 60, 100 and so on up to 2060; the last ends at row 2080, clear of the
    // checkerboard that starts at 2110.
    for (uint32_t y0 = 60; y0 + 21 < 2100; y0 += 40)
        TextLine(r, g, y0, 96, 1632);
    // Columns 1650-1660 lie right of the text margin at 1632, so the bar never touches a glyph.
    Fill(r, 1650, 1661, 100, 2000);
    // In this checkerboard each pixel differs from its left neighbour and from the one above, so
    // no row repeats the row before it.
    for (uint32_t y = 2110; y < 2140; ++y)
        for (uint32_t x = 200; x < 1000; ++x)
            r.At(x, y) = static_cast<uint8_t>((x + y) & 1);
    // The noise continues the generator the text used, so a change to the text lines changes this
    // region as well.
    for (uint32_t y = 2150; y < 2190; ++y)
        for (uint32_t x = 1100; x < 1700; ++x)
            r.At(x, y) = static_cast<uint8_t>(g.Below(2));
    // Black in the very last row, so a decoder that stops a row early gives a different picture.
    Fill(r, 0, 1728, 2199, 2200);
    return r;
}

// A small bilevel image: the run over columns 100-109 on rows 10-30, an
// all-black row, text, single-pixel changes and noise.
Raster SmallBilevel() {
    Raster r = MakeRaster('4', 300, 120, 1);
    Lcg g(300);
    Fill(r, 0, 300, 1, 2);
    Fill(r, 100, 110, 10, 31);
    TextLine(r, g, 40, 8, 292);
    TextLine(r, g, 66, 20, 280);
    for (uint32_t x = 0; x < 300; ++x)
        r.At(x, 92) = static_cast<uint8_t>(x & 1);
    // About one pixel in three is black here, unlike the even odds of the fax page's noise.
    for (uint32_t y = 100; y < 120; ++y)
        for (uint32_t x = 0; x < 300; ++x)
            r.At(x, y) = static_cast<uint8_t>(g.Below(3) == 0);
    return r;
}

// A wide bilevel image, 9000 pixels: a row of 9000 changes, runs longer than
// the longest make-up code, and rows of random runs.
Raster WideBilevel() {
    Raster r = MakeRaster('4', 9000, 24, 1);
    Lcg g(9000);
    for (uint32_t x = 0; x < 9000; ++x)
        r.At(x, 0) = static_cast<uint8_t>(x & 1);
    // Rows 1 and 2 hold a black run of 5000 and one of 6000. The longest make-up code of the fax
    // standards stands for 2560 pixels, so each run needs several codes in a row.
    Fill(r, 0, 5000, 1, 2);
    Fill(r, 3000, 9000, 2, 3);
    for (uint32_t y = 3; y < 24; ++y) {
        // Row 10 gets no runs and draws nothing from the generator; it stays as MakeRaster left
        // it, between the rows of long and of short runs.
        if (y == 10)
            continue;
        uint8_t colour = static_cast<uint8_t>(g.Below(2));
        // Rows 3-9 take runs of up to 3000 pixels, rows 11-23 runs of up to 200.
        const uint32_t longest = y < 10 ? 3000 : 200;
        for (uint32_t x = 0; x < 9000;) {
            const uint32_t run = 1 + g.Below(longest);
            // The last run of a row may go past column 9000; Fill cuts it off, and the loop ends
            // because x has passed the width.
            Fill(r, x, x + run, y, y + 1, colour);
            x += run;
            colour ^= 1u;
        }
    }
    return r;
}

// A tall, narrow page: more rows than the decoder's old fixed row table.
Raster TallBilevel() {
    Raster r = MakeRaster('4', 64, 7000, 1);
    Lcg g(7000);
    // Only every third row gets a run, the last of them being row 6999, the bottom one.
    for (uint32_t y = 0; y < 7000; y += 3) {
        const uint32_t from = g.Below(60);
        // The run is at least one pixel long and ends at column 64 at most: from = 59 leaves
        // Below(5), so the end is 60 to 64.
        Fill(r, from, from + 1 + g.Below(64 - from), y, y + 1);
    }
    return r;
}

Raster Grey(uint32_t w, uint32_t h, uint32_t seed) {
    Raster r = MakeRaster('5', w, h, 255);
    Lcg g(seed);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // The noise is drawn for each pixel, even where the tests below replace the value, so
            // resizing the flat areas leaves the noise elsewhere unchanged.
            uint32_t v = x * 3 + y * 2 + g.Below(16);
            if (x >= 50 && x < 120)
                v = 200;  // flat areas make long strings
            // Tested last, so these bands of four rows in every 37 also cross the flat columns.
            if (y % 37 < 4)
                v = (x / 10) * 9;
            // Values above 255 wrap round: at x = 100, y = 100 the sum is 500 plus noise, which is
            // stored as 244 or a little more.
            r.At(x, y) = static_cast<uint8_t>(v & 0xFF);
        }
    return r;
}

Raster Grey4() {
    Raster r = MakeRaster('5', 120, 50, 15);
    // Blocks of 8 x 5 pixels share a value, and the modulo keeps it within the raster's maximum of
    // 15: x = 119, y = 49 gives 14 + 9 = 23, stored as 7.
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 120; ++x)
            r.At(x, y) = static_cast<uint8_t>((x / 8 + y / 5) % 16);
    return r;
}

// Sixteen colours, so the encoder writes a 4-bit palette.
Raster Palette() {
    static const uint8_t colours[16][3] = {
        {0, 0, 0},     {255, 255, 255}, {255, 0, 0},     {0, 255, 0}, {0, 0, 255}, {255, 255, 0},
        {0, 255, 255}, {255, 0, 255},   {128, 0, 0},     {0, 128, 0}, {0, 0, 128}, {128, 128, 0},
        {0, 128, 128}, {128, 0, 128},   {192, 192, 192}, {64, 64, 64}};
    Raster r = MakeRaster('6', 200, 100, 255);
    Lcg g(16);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 200; ++x) {
            // Patches of 13 x 7 pixels whose index wavers by one: x = 26, y = 7 gives 2 + 3, plus
            // 0 or 1, so colour 5 or 6.
            const uint32_t i = (x / 13 + (y / 7) * 3 + g.Below(2)) % 16;
            for (unsigned c = 0; c < 3; ++c)
                r.At(x, y, c) = colours[i][c];
        }
    return r;
}

// FNV-1a of a raster's pixels, so a changed drawing makes a new manifest.
uint64_t Digest(const Raster& r) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&](uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    };
    // Hashes the same bytes Make writes to the raster's file, so a changed size counts as well as
    // a changed pixel.
    for (uint8_t b : WritePnm(r))
        add(b);
    return h;
}

// Each name here must be known to RasterNamed, and each raster a fixture command reads must be
// listed, since Make writes just these. The order is part of the manifest text.
const char* const kRasterFiles[] = {"fax.pbm",  "small.pbm",   "wide.pbm",  "tall.pbm",
                                    "grey.pgm", "greybig.pgm", "grey4.pgm", "pal.ppm"};

// Makes one shell word of any string: inside single quotes only the quote itself is special, so it
// closes the quoting, adds an escaped quote and opens it again. For example, it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Answers the raw status of system(), not an exit code; callers only compare it with 0, which
// means the command succeeded.
int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return status;
}

}  // namespace

const std::vector<FixtureInfo>& Fixtures() {
    // Order matters: a command may read a .tif made by an earlier entry, as the fax_g4_* entries
    // read fax_g4.tif and grey_c4 reads grey_none.tif. The -r values depend on the raster heights:
    // 2200 rows at 256 a strip make 9 strips (8 full and one of 152 rows), at 5 a strip 440.
    static const std::vector<FixtureInfo> table = {
        {"fax_g4", "fax.pbm", "pnmtotiff -g4 -rowsperstrip 2200 fax.pbm > fax_g4.tif", true},
        {"fax_g4_mm", "fax.pbm", "tiffcp -c g4 -r 2200 -B fax_g4.tif fax_g4_mm.tif", true},
        {"fax_g4_res", "fax.pbm",
         "cp fax_g4.tif fax_g4_res.tif && tiffset -s 282 200 fax_g4_res.tif && "
         "tiffset -s 283 200 fax_g4_res.tif",
         true},
        {"fax_g4_strips", "fax.pbm",
         "tiffcp -c g4 -r 16 -f lsb2msb -B fax_g4.tif fax_g4_strips.tif", true},
        {"fax_g4_9strips", "fax.pbm", "tiffcp -c g4 -r 256 fax_g4.tif fax_g4_9strips.tif", true},
        {"fax_g4_8strips", "fax.pbm",
         "tiffcp -c g4 -r 288 fax_g4.tif fax_g4_8strips.tif && "
         "tiffset -s 278 256 fax_g4_8strips.tif",
         false},
        {"fax_g4_440strips", "fax.pbm", "tiffcp -c g4 -r 5 fax_g4.tif fax_g4_440strips.tif", false},
        {"bw_white", "small.pbm", "pnmtotiff -g4 -miniswhite small.pbm > bw_white.tif", true},
        {"bw_black", "small.pbm", "pnmtotiff -g4 -minisblack small.pbm > bw_black.tif", true},
        {"bw_none", "small.pbm", "pnmtotiff -none small.pbm > bw_none.tif", true},
        {"bw_g3", "small.pbm", "tiffcp -c g3 bw_white.tif bw_g3.tif", false},
        {"bw_title2", "small.pbm",
         "cp bw_white.tif bw_title2.tif && tiffset -s 269 ab bw_title2.tif", true},
        {"bw_title0", "small.pbm",
         "cp bw_white.tif bw_title0.tif && tiffset -s 269 '' bw_title0.tif", true},
        {"bw_width70000", "small.pbm",
         "cp bw_white.tif bw_width70000.tif && tiffset -s 256 70000 bw_width70000.tif", false},
        {"wide_g4", "wide.pbm", "pnmtotiff -g4 wide.pbm > wide_g4.tif", true},
        {"tall_g4", "tall.pbm", "pnmtotiff -g4 -rowsperstrip 7000 tall.pbm > tall_g4.tif", true},
        {"grey_lzw", "grey.pgm", "pnmtotiff -lzw grey.pgm > grey_lzw.tif", true},
        {"grey_none", "greybig.pgm",
         "pnmtotiff -none greybig.pgm > greybig_one.tif && "
         "tiffcp -c none -r 160 greybig_one.tif grey_none.tif && rm greybig_one.tif",
         true},
        {"grey_c4", "greybig.pgm", "cp grey_none.tif grey_c4.tif && tiffset -s 259 4 grey_c4.tif",
         false},
        {"grey4_lzw", "grey4.pgm", "pnmtotiff -lzw grey4.pgm > grey4_lzw.tif", true},
        {"pal4_lzw", "pal.ppm", "pnmtotiff -lzw -indexbits=4 pal.ppm > pal4_lzw.tif", true},
        {"rgb", "pal.ppm", "pnmtotiff -truecolor pal.ppm > rgb.tif", false},
    };
    return table;
}

// Draws the raster afresh on every call; the fixed seeds make each result the same.
Raster RasterNamed(const std::string& file) {
    if (file == "fax.pbm")
        return FaxPage();
    if (file == "small.pbm")
        return SmallBilevel();
    if (file == "wide.pbm")
        return WideBilevel();
    if (file == "tall.pbm")
        return TallBilevel();
    if (file == "grey.pgm")
        return Grey(300, 200, 200);
    // The height of 160 matches the -r 160 of the grey_none command, which puts the whole image
    // into one strip; change both together.
    if (file == "greybig.pgm")
        return Grey(250, 160, 160);
    if (file == "grey4.pgm")
        return Grey4();
    if (file == "pal.ppm")
        return Palette();
    // An unknown name is not reported as an error; the caller gets a default-constructed raster.
    return Raster{};
}

const std::vector<Tool>& Tools() {
    static const std::vector<Tool> tools = {{"pnmtotiff", "netpbm"},
                                            {"tifftopnm", "netpbm"},
                                            {"tiffcp", "libtiff-tools"},
                                            {"tiffset", "libtiff-tools"}};
    return tools;
}

std::string MissingTool() {
    // The shell's own command -v looks the name up without running the tool, so nothing is started
    // just to test for it.
    for (const Tool& t : Tools())
        if (Run(std::string("command -v ") + t.name + " >/dev/null 2>&1") != 0)
            return std::string("missing tool: ") + t.name + " (Debian package " + t.package + ")";
    return "";
}

// EnsureFixtures compares this whole text with the stored one, so any edit to a drawing, a
// command, a flag or the heading makes existing directories stale. Each call draws and hashes all
// the rasters.
std::string ManifestText() {
    std::string m = "TIFF fixtures 1\n";
    for (const char* file : kRasterFiles)
        m += std::string("raster ") + file + " " + std::to_string(Digest(RasterNamed(file))) + "\n";
    for (const FixtureInfo& f : Fixtures())
        m +=
            "fixture " + f.name + (f.decodable ? " decodable: " : " refused: ") + f.commands + "\n";
    return m;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file and an empty one give the same answer, so callers cannot tell them apart.
    if (!in)
        return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed open needs no test of its own: it puts the stream in a failed state, the write then
// does nothing, and the answer is false.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string DecodeWithTools(const std::string& tifPath, Raster* out) {
    // The output goes next to the TIFF file, so that directory must be writable. It is removed
    // after a good reading and stays behind when ReadPnm rejects it.
    const std::string pnm = tifPath + ".decoded.pnm";
    if (Run("tifftopnm " + Quote(tifPath) + " > " + Quote(pnm) + " 2>/dev/null") != 0)
        return "tifftopnm failed on " + tifPath;
    std::string why;
    if (!ReadPnm(ReadWholeFile(pnm), out, &why))
        return "tifftopnm's output for " + tifPath + ": " + why;
    // The raster has been read by now, so a failed removal is deliberately not an error.
    std::error_code ignored;
    fs::remove(pnm, ignored);
    return "";
}

namespace {

std::string Make(const std::string& dir) {
    // Checked before anything is written, so the failure names the package to install instead of
    // showing a shell error from the first command.
    const std::string missing = MissingTool();
    if (!missing.empty())
        return missing;
    for (const char* file : kRasterFiles)
        if (!WriteWholeFile((fs::path(dir) / file).string(), WritePnm(RasterNamed(file))))
            return std::string("cannot write ") + file;
    const std::string log = (fs::path(dir) / "tools.log").string();
    for (const FixtureInfo& f : Fixtures()) {
        // The braces send the errors of every command in a && chain to the log; without them the
        // redirection would cover only the last one. The log's relative name works because cd has
        // run first.
        std::string command = "cd " + Quote(dir) + " && { " + f.commands + "; } 2>>tools.log";
        // The reference reading is part of the same chain, so a decodable fixture that tifftopnm
        // rejects fails the whole run.
        if (f.decodable)
            command += " && tifftopnm " + f.name + ".tif > " + f.name + ".ref.pnm 2>>tools.log";
        // Stops at the first failure, as later entries may need this one's output. The log is
        // appended to, so the message also carries what earlier tools printed.
        if (Run(command) != 0)
            return "fixture " + f.name + " failed (" + f.commands + "): " + ReadWholeFile(log);
    }
    // Written only after every command has succeeded; its presence with the right text is what
    // marks a set as complete.
    if (!WriteWholeFile((fs::path(dir) / "MANIFEST").string(), ManifestText()))
        return "cannot write the manifest";
    return "";
}

}  // namespace

// Deletes everything in dir first and takes no lock itself; processes that may run at the same
// time must go through EnsureFixtures.
std::string MakeFixtures(const std::string& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir))
        return "cannot create " + dir;
    // On failure there is no MANIFEST, so the next EnsureFixtures call tries again from the start.
    const std::string failure = Make(dir);
    if (!failure.empty())
        WriteWholeFile((fs::path(dir) / "FAILED").string(), failure + "\n");
    return failure;
}

std::string EnsureFixtures(const std::string& dir) {
    // One maker at a time; the others find the finished set afterwards.
    const std::string lockPath = dir + ".lock";
    // The lock file lies beside dir, not in it, because MakeFixtures deletes dir with all its
    // contents. The parent of dir must already exist, since open creates the file but no
    // directories.
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0)
        return "cannot open " + lockPath;
    // Waits until the current holder is done. The manifest must be read after this, or a waiting
    // process would judge the state from before the other's work and make the set again.
    flock(lock, LOCK_EX);
    std::string result;
    // A missing manifest reads as "", which never equals the text, so a new directory and an
    // outdated one take the same path.
    if (ReadWholeFile((fs::path(dir) / "MANIFEST").string()) != ManifestText())
        result = MakeFixtures(dir);
    flock(lock, LOCK_UN);
    close(lock);
    return result;
}

}  // namespace tifffix
