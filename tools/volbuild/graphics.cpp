// Graphics index and data files, TIFF images and their LZW coder.
#include "tools/volbuild/graphics.h"

#include <algorithm>
#include <unordered_map>

namespace volbuild {

namespace {

constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;
constexpr uint32_t kFirstFree = 258;
constexpr uint32_t kTableEnd = 4095;  // codes 258 .. 4094 are table entries
constexpr unsigned kMaxWidth = 12;

// Packs codes in one of the two orders.
class CodeWriter {
  public:
    explicit CodeWriter(LzwOrder order) : order_(order) {}
    void Put(uint32_t code, unsigned width) {
        for (unsigned i = 0; i < width; ++i) {
            // Most significant bit first, or least significant first.
            const unsigned bit =
                order_ == LzwOrder::kStandard ? (code >> (width - 1 - i)) & 1u : (code >> i) & 1u;
            if (bits_ % 8 == 0)
                out_.push_back(0);
            if (bit)
                out_.back() |= static_cast<uint8_t>(
                    order_ == LzwOrder::kStandard ? 0x80u >> (bits_ % 8) : 1u << (bits_ % 8));
            ++bits_;
        }
    }
    Bytes Take() { return std::move(out_); }

  private:
    LzwOrder order_;
    Bytes out_;
    uint64_t bits_ = 0;
};

// The coder's table and widths. The reader adds an entry only when it reads
// the code after the one that made it, so it runs one entry behind; the
// writer widens when the reader will have widened before reading its next
// code.
class LzwCoder {
  public:
    LzwCoder(const LzwOptions& options) : options_(options), writer_(options.order) {}

    Bytes Encode(const Bytes& data) {
        Emit(kClear);
        if (!data.empty()) {
            uint32_t prefix = data[0];
            for (size_t i = 1; i < data.size(); ++i) {
                const uint32_t key = (prefix << 8) | data[i];
                auto it = table_.find(key);
                if (it != table_.end()) {
                    prefix = it->second;
                    continue;
                }
                Emit(prefix);
                AddEntry(key);
                prefix = data[i];
                if (nextFree_ == kTableEnd && options_.clearWhenFull) {
                    Emit(kClear);
                    Restart();
                }
            }
            Emit(prefix);
            AddEntry(0, /*phantom=*/true);
        }
        Emit(kEnd);
        return writer_.Take();
    }

  private:
    void Emit(uint32_t code) { writer_.Put(code, width_); }

    // The reader's threshold for the current width.
    uint32_t ReaderThreshold() const {
        const uint32_t full = (1u << width_) - 1;
        return options_.order == LzwOrder::kStandard ? full - 1 : full;
    }

    // Counts the entry the reader will add for the code just emitted (the
    // last code of the data adds none of its own, but the reader's count
    // still moves on when it reads the end code after it).
    void AddEntry(uint32_t key, bool phantom = false) {
        if (nextFree_ < kTableEnd) {
            if (!phantom)
                table_[key] = static_cast<uint16_t>(nextFree_);
            ++nextFree_;
        }
        // The reader's next free code is ours minus one.
        if (nextFree_ - 1 > ReaderThreshold() && width_ < kMaxWidth)
            ++width_;
    }

    void Restart() {
        table_.clear();
        nextFree_ = kFirstFree;
        width_ = 9;
    }

    LzwOptions options_;
    CodeWriter writer_;
    std::unordered_map<uint32_t, uint16_t> table_;
    uint32_t nextFree_ = kFirstFree;
    unsigned width_ = 9;
};

// A TIFF directory entry before its value is placed.
struct Entry {
    uint16_t tag;
    uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
    std::vector<uint32_t> values;
    std::string text;
};

class TiffWriter {
  public:
    explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}

    void U16(Bytes& b, unsigned v) const { big_ ? PutBE16(b, v) : PutLE16(b, v); }
    void U32(Bytes& b, uint32_t v) const { big_ ? PutBE32(b, v) : PutLE32(b, v); }
    void Set32(Bytes& b, size_t at, uint32_t v) const {
        big_ ? SetBE32(b, at, v) : SetLE32(b, at, v);
    }

    // The value bytes of an entry.
    Bytes ValueBytes(const Entry& e) const {
        Bytes v;
        if (e.type == 2) {
            PutText(v, e.text);
            v.push_back(0);
        } else {
            for (uint32_t x : e.values)
                e.type == 3 ? U16(v, x) : U32(v, x);
        }
        return v;
    }
    static uint32_t Count(const Entry& e) {
        return e.type == 2 ? static_cast<uint32_t>(e.text.size() + 1)
                           : static_cast<uint32_t>(e.values.size());
    }

    // Header, directory and out-of-line values; answers the file so far and
    // the position of the strip offsets' value (their entry or their block).
    Bytes Directory(std::vector<Entry> entries, size_t* stripOffsetsAt) const {
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        Bytes out;
        PutText(out, big_ ? "MM" : "II");
        U16(out, 42);
        U32(out, 8);
        U16(out, static_cast<unsigned>(entries.size()));
        size_t extra = out.size() + 12 * entries.size() + 4;
        Bytes tail;
        for (const Entry& e : entries) {
            Bytes v = ValueBytes(e);
            U16(out, e.tag);
            U16(out, e.type);
            U32(out, Count(e));
            const bool inEntry = v.size() <= 4;
            if (e.tag == 273)
                *stripOffsetsAt = inEntry ? out.size() : extra + tail.size();
            if (inEntry) {
                v.resize(4, 0);
                PutBytes(out, v);
            } else {
                U32(out, static_cast<uint32_t>(extra + tail.size()));
                PutBytes(tail, v);
                if (tail.size() % 2)
                    tail.push_back(0);
            }
        }
        U32(out, 0);
        PutBytes(out, tail);
        return out;
    }

  private:
    bool big_;
};

void Check(bool ok, const std::string& what) {
    if (!ok)
        throw BuildError("TIFF image: " + what);
}

}  // namespace

Bytes LzwEncode(const Bytes& data, const LzwOptions& options) {
    return LzwCoder(options).Encode(data);
}

Bytes TiffImage(const TiffImageSpec& spec) {
    Check(spec.width > 0 && spec.height > 0, "no pixels");
    Check(spec.bitsPerSample == 1 || spec.bitsPerSample == 4 || spec.bitsPerSample == 8,
          "bits per sample must be 1, 4 or 8");
    Check(spec.compression == 1 || spec.compression == 5, "compression must be 1 or 5");
    const uint64_t rowBytes = (uint64_t{spec.width} * spec.bitsPerSample + 7) / 8;
    Check(spec.samples.size() == rowBytes * spec.height, "samples do not fill the rows");
    Check(spec.colorMap.empty() || spec.colorMap.size() == (3u << spec.bitsPerSample),
          "a color map holds 3 << bits per sample values");
    const uint32_t rps =
        spec.rowsPerStrip == 0 ? spec.height : std::min(spec.rowsPerStrip, spec.height);

    std::vector<Bytes> strips;
    for (uint32_t row = 0; row < spec.height; row += rps) {
        const uint32_t rows = std::min(rps, spec.height - row);
        Bytes raw(spec.samples.begin() + static_cast<long>(row * rowBytes),
                  spec.samples.begin() + static_cast<long>((row + rows) * rowBytes));
        strips.push_back(spec.compression == 5 ? LzwEncode(raw, {spec.lzwOrder, true}) : raw);
    }

    std::vector<Entry> entries = {
        {256, 4, {spec.width}, {}},
        {257, 4, {spec.height}, {}},
        {258, 3, {spec.bitsPerSample}, {}},
        {259, 3, {spec.compression}, {}},
        {262, 3, {spec.photometric}, {}},
        {277, 3, {1}, {}},
        {278, 4, {rps}, {}},
    };
    Entry offsets{273, 4, std::vector<uint32_t>(strips.size(), 0), {}};
    Entry counts{279, 4, {}, {}};
    for (const Bytes& s : strips)
        counts.values.push_back(static_cast<uint32_t>(s.size()));
    entries.push_back(offsets);
    entries.push_back(counts);
    if (!spec.title.empty())
        entries.push_back({269, 2, {}, spec.title});
    if (!spec.colorMap.empty())
        entries.push_back({320, 3, {spec.colorMap.begin(), spec.colorMap.end()}, {}});

    TiffWriter w(spec.bigEndian);
    size_t offsetsAt = 0;
    Bytes out = w.Directory(entries, &offsetsAt);
    for (size_t i = 0; i < strips.size(); ++i) {
        w.Set32(out, offsetsAt + 4 * i, static_cast<uint32_t>(out.size()));
        PutBytes(out, strips[i]);
    }
    return out;
}

GraphicsFiles GraphicsImages(const std::vector<GraphicSpec>& graphics) {
    GraphicsFiles f;
    f.index.assign(64, 0);
    for (const GraphicSpec& g : graphics) {
        if (f.data.size() + g.bytes.size() > 0x7FFFFFFFu)
            throw BuildError("graphics data file over 2 GB");
        PutLE32(f.index, static_cast<uint32_t>(f.data.size()));
        PutLE32(f.index, static_cast<uint32_t>(g.bytes.size()));
        PutLE16(f.index, static_cast<uint16_t>(g.type));
        f.index.insert(f.index.end(), 8, 0);
        PutBytes(f.data, g.bytes);
    }
    return f;
}

}  // namespace volbuild
