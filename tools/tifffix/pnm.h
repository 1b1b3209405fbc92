// Rasters in the portable anymap formats (binary PBM, PGM and PPM), as the
// TIFF fixtures are written from and as netpbm's decoder hands them back.
//
//   "P4" / "P5" / "P6", white space, width, height, (maxval for P5/P6), one
//   white-space byte, then the rows: PBM 1 bit per pixel (1 = black), most
//   significant first, each row whole bytes; PGM one byte per pixel; PPM
//   three (red, green, blue). Comments ("#" to the end of the line) may
//   stand between the header's numbers.
//
// Header-only and free of the core: the fixture generator (a host program)
// and the tests of both builds read and write rasters with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tifffix {

struct Raster {
    char kind = '4';  // '4' bilevel, '5' grey, '6' colour
    uint32_t width = 0, height = 0;
    unsigned maxval = 1;  // 1 for bilevel; at most 255
    // One value per sample: bilevel 0 white / 1 black; grey 0..maxval;
    // colour red, green, blue of each pixel.
    std::vector<uint8_t> samples;

    unsigned Channels() const { return kind == '6' ? 3 : 1; }
    uint8_t At(uint32_t x, uint32_t y, unsigned channel = 0) const {
        return samples[(static_cast<size_t>(y) * width + x) * Channels() + channel];
    }
    uint8_t& At(uint32_t x, uint32_t y, unsigned channel = 0) {
        return samples[(static_cast<size_t>(y) * width + x) * Channels() + channel];
    }
    bool operator==(const Raster& o) const {
        return kind == o.kind && width == o.width && height == o.height && maxval == o.maxval &&
               samples == o.samples;
    }
};

inline Raster MakeRaster(char kind, uint32_t width, uint32_t height, unsigned maxval) {
    Raster r;
    r.kind = kind;
    r.width = width;
    r.height = height;
    r.maxval = kind == '4' ? 1 : maxval;
    r.samples.assign(static_cast<size_t>(width) * height * r.Channels(), 0);
    return r;
}

inline std::string WritePnm(const Raster& r) {
    std::string out = "P";
    out += r.kind;
    out += "\n" + std::to_string(r.width) + " " + std::to_string(r.height) + "\n";
    if (r.kind != '4')
        out += std::to_string(r.maxval) + "\n";
    if (r.kind == '4') {
        const size_t rowBytes = (r.width + 7) / 8;
        std::string row(rowBytes, '\0');
        for (uint32_t y = 0; y < r.height; ++y) {
            const uint8_t* in = r.samples.data() + static_cast<size_t>(y) * r.width;
            for (size_t i = 0; i < rowBytes; ++i) {
                unsigned byte = 0;
                for (unsigned k = 0; k < 8; ++k)
                    if (i * 8 + k < r.width && in[i * 8 + k])
                        byte |= 0x80u >> k;
                row[i] = static_cast<char>(byte);
            }
            out += row;
        }
    } else {
        out.append(r.samples.begin(), r.samples.end());
    }
    return out;
}

// Reads a binary PBM, PGM (maxval up to 255) or PPM; false (with the reason)
// for anything else or a short image.
inline bool ReadPnm(const std::string& bytes, Raster* r, std::string* why) {
    size_t at = 0;
    auto fail = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    auto skipSpace = [&] {
        while (at < bytes.size()) {
            const char c = bytes[at];
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at;
            } else {
                break;
            }
        }
    };
    auto number = [&](uint32_t* n) {
        skipSpace();
        if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9')
            return false;
        uint64_t v = 0;
        while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && v < 0x100000000ull)
            v = v * 10 + static_cast<unsigned>(bytes[at++] - '0');
        if (v >= 0x100000000ull)
            return false;
        *n = static_cast<uint32_t>(v);
        return true;
    };
    if (bytes.size() < 2 || bytes[0] != 'P' ||
        (bytes[1] != '4' && bytes[1] != '5' && bytes[1] != '6'))
        return fail("not a binary PBM, PGM or PPM");
    const char kind = bytes[1];
    at = 2;
    uint32_t w = 0, h = 0, maxval = 1;
    if (!number(&w) || !number(&h) || (kind != '4' && !number(&maxval)))
        return fail("bad header");
    if (maxval == 0 || maxval > 255)
        return fail("maxval not 1..255");
    ++at;  // the single white-space byte before the data
    *r = MakeRaster(kind, w, h, maxval);
    if (kind == '4') {
        const size_t rowBytes = (w + 7) / 8;
        if (bytes.size() < at + rowBytes * h)
            return fail("short PBM data");
        const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        uint8_t* out = r->samples.data();
        for (uint32_t y = 0; y < h; ++y, in += rowBytes, out += w)
            for (uint32_t x = 0; x < w; ++x)
                out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1u;
    } else {
        if (bytes.size() < at + r->samples.size())
            return fail("short PGM or PPM data");
        for (size_t i = 0; i < r->samples.size(); ++i)
            r->samples[i] = static_cast<uint8_t>(bytes[at + i]);
    }
    return true;
}

}  // namespace tifffix
