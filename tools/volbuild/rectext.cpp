/*
 * Builds the stored text of a set of records, an index of where each record's header lies and, for
 * the compressed form, an image of the models used. PlanModels goes over all records first and
 * trains a model for each field that is to be compressed; FrqImage saves these models and
 * EncodeRun, an arithmetic coder, uses the same ones for every record, so planning has to precede
 * writing. In both forms the field text of a record stands ahead of its header, and the full-text
 * part follows the header.
 */
#include "tools/volbuild/rectext.h"

#include <algorithm>
#include <map>

namespace volbuild {
namespace {

constexpr uint32_t kTotal = 32768;
constexpr uint32_t kMaxFreq = kTotal / 4;
constexpr unsigned kBuiltinCount = 16;

// The built-in strings of symbols 256-271: nine empty ones, then word end
// with line ends, with a full stop or semicolon and a new sentence, with a
// new sentence, with a blank, and alone.
const std::vector<Bytes>& Builtins() {
    // A string's place in this table is its symbol minus 256, so the empty ones must keep their
    // places; Parse leaves them out of its candidates.
    static const std::vector<Bytes> b = {{},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {},
                                         {1, 10, 10},
                                         {1, 10},
                                         {1, 0x2E, 2, 0x20},
                                         {1, 0x3B, 2, 0x20},
                                         {1, 2},
                                         {1, 0x20},
                                         {1}};
    return b;
}

}  // namespace

Bytes CompressionModel::SymbolBytes(unsigned s) const {
    if (s < 256)
        return Bytes{static_cast<uint8_t>(s)};
    if (D() == 272 && s < 272)
        return Builtins()[s - 256];
    size_t i = s - D();
    if (i >= strings.size())
        throw BuildError("compression model: symbol out of range");
    return strings[i];
}

std::vector<uint32_t> CompressionModel::Cumulative() const {
    // Sums from the last symbol down: cum[s] covers s and every symbol after it, cum[0] is the
    // total, and the extra last element stays 0. EncodeRun gives symbol s the span from cum[s + 1]
    // to cum[s].
    std::vector<uint32_t> cum(freq.size() + 1, 0);
    for (size_t s = freq.size(); s-- > 0;)
        cum[s] = cum[s + 1] + freq[s];
    if (cum[0] != kTotal)
        throw BuildError("compression model: frequencies do not sum to 32768");
    return cum;
}

// Greedy: at each position the longest matching string wins, and the single byte is the fallback,
// so any text can be parsed. If the bytes t h e 1 are a string of the model, t h e 1 0x20 becomes
// that string and a plain 0x20, although 1 0x20 is itself a built-in.
std::vector<unsigned> CompressionModel::Parse(const Bytes& text) const {
    std::vector<std::pair<unsigned, const Bytes*>> candidates;
    if (D() == 272)
        for (unsigned k = 0; k < kBuiltinCount; ++k)
            if (!Builtins()[k].empty())
                candidates.push_back({256 + k, &Builtins()[k]});
    for (size_t k = 0; k < strings.size(); ++k)
        candidates.push_back({D() + static_cast<unsigned>(k), &strings[k]});
    std::vector<unsigned> out;
    for (size_t i = 0; i < text.size();) {
        unsigned best = text[i];
        size_t bestLen = 1;
        for (const auto& [sym, str] : candidates) {
            // Only a strictly longer match replaces the best one, so the first of several equally
            // long candidates stays, and a one-byte built-in gives way to the byte's own symbol.
            if (str->size() > bestLen && i + str->size() <= text.size() &&
                std::equal(str->begin(), str->end(),
                           text.begin() + static_cast<std::ptrdiff_t>(i))) {
                best = sym;
                bestLen = str->size();
            }
        }
        out.push_back(best);
        i += bestLen;
    }
    return out;
}

namespace {

// Frequent words with their end mark become the model's strings.
std::vector<Bytes> ChooseStrings(const std::vector<Bytes>& samples, unsigned maxStrings) {
    std::map<Bytes, uint64_t> counts;
    for (const Bytes& s : samples) {
        size_t start = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            uint8_t c = s[i];
            bool wordChar = c > 0x20 && c != 0x7F && c != 0x01 && c != 0x02 && c != 0x0F;
            // A word counts only when byte 1 closes it and at least three characters stand before
            // that mark. The mark becomes part of the string.
            if (c == 0x01 && i - start >= 3)
                counts[Bytes(s.begin() + static_cast<std::ptrdiff_t>(start),
                             s.begin() + static_cast<std::ptrdiff_t>(i) + 1)]++;
            if (!wordChar)
                start = i + 1;
        }
    }
    std::vector<std::pair<uint64_t, Bytes>> ranked;
    // The rank is the number of symbols a string saves: "heart" with its mark has 6 bytes, so ten
    // uses save 50. Strings seen once are left out.
    for (auto& [str, n] : counts)
        if (n >= 2)
            ranked.push_back({n * (str.size() - 1), str});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        // Equal ranks are ordered by their bytes, so the same samples give the same strings in the
        // same order.
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<Bytes> out;
    for (size_t i = 0; i < ranked.size() && out.size() < maxStrings; ++i)
        out.push_back(ranked[i].second);
    return out;
}

// Spreads 32768 over the symbols in proportion to their counts, every symbol
// at least 1 and at most a quarter of the total.
std::vector<uint32_t> ScaleFrequencies(const std::vector<uint64_t>& counts) {
    const size_t n = counts.size();
    uint64_t sum = 0;
    for (auto c : counts)
        sum += c;
    // The initial 1 gives a share even to symbols the samples lack, since a frequency of 0 would
    // leave EncodeRun an empty interval. The proportional part divides only kTotal - n and rounds
    // down, so the sum cannot pass kTotal as long as n does not.
    std::vector<uint32_t> f(n, 1);
    if (sum > 0)
        for (size_t s = 0; s < n; ++s)
            f[s] = 1 + static_cast<uint32_t>(counts[s] * (kTotal - n) / sum);
    std::vector<size_t> order(n);
    for (size_t s = 0; s < n; ++s)
        order[s] = s;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return counts[a] > counts[b]; });
    int64_t rest = kTotal;
    for (auto v : f)
        rest -= v;
    uint64_t excess = 0;
    for (auto& v : f)
        if (v > kMaxFreq) {
            excess += v - kMaxFreq;
            v = kMaxFreq;
        }
    rest += static_cast<int64_t>(excess);
    // Hands out what rounding left over and the cap took away, one unit at a time, the most
    // frequent symbols first, passing over those at the cap. It needs at least four symbols to
    // come to an end, as 4 * 8192 = 32768. When all counts are 0, this loop alone spreads the
    // total.
    while (rest > 0) {
        for (size_t s : order) {
            if (rest == 0)
                break;
            if (f[s] < kMaxFreq) {
                ++f[s];
                --rest;
            }
        }
    }
    return f;
}

}  // namespace

CompressionModel TrainModel(const std::vector<Bytes>& samples, bool builtins, unsigned maxStrings) {
    CompressionModel m;
    m.builtins = builtins;
    // The strings come first because Parse takes its candidates from them. The counts below then
    // rest on the same parse that EncodeRun makes later.
    m.strings = ChooseStrings(samples, maxStrings);
    m.freq.assign(m.SymbolCount(), 1);
    std::vector<uint64_t> counts(m.SymbolCount(), 0);
    for (const Bytes& s : samples)
        for (unsigned sym : m.Parse(s))
            counts[sym]++;
    m.freq = ScaleFrequencies(counts);
    return m;
}

// Arithmetic coding in a window from 0 to 0x1FFFF: each symbol narrows low..high to its share, and
// leading bits that are settled are written and shifted out. A symbol of frequency 8192 costs two
// bits: with cum from 32768 down to 24576 the first window becomes 0x18000 to 0x1FFFF, and both
// settled bits are 1. An empty text still costs the two closing bits.
uint64_t EncodeRun(BitWriter& out, const CompressionModel& model, const Bytes& text) {
    const std::vector<uint32_t> cum = model.Cumulative();
    const uint64_t start = out.BitCount();
    uint64_t low = 0, high = 0x1FFFF, follow = 0;
    // follow counts the bits put off while the interval lay around the middle. They are the
    // opposite of the next settled bit, so they go out right after it.
    auto emit = [&](unsigned bit) {
        out.PutBit(bit);
        for (; follow > 0; --follow)
            out.PutBit(!bit);
    };
    for (unsigned s : model.Parse(text)) {
        const uint64_t range = high - low + 1;
        // high comes first because it still needs the old low.
        high = low + range * cum[s] / kTotal - 1;
        low = low + range * cum[s + 1] / kTotal;
        for (;;) {
            if (high < 0x10000) {
                emit(0);
            } else if (low >= 0x10000) {
                emit(1);
                low -= 0x10000;
                high -= 0x10000;
            } else if (low >= 0x8000 && high < 0x18000) {
                ++follow;
                low -= 0x8000;
                high -= 0x8000;
            } else {
                // At this point low is below 0x10000, high is not, and the window is wider than
                // 0x8000. Even a symbol of frequency 1 in 32768 therefore keeps at least one
                // value.
                break;
            }
            low = 2 * low;
            high = 2 * high + 1;
        }
    }
    // Two more bits choose a quarter inside the final interval; whatever
    // follows them (the decoder reads zeros) stays inside it.
    ++follow;
    emit(low < 0x8000 ? 0 : 1);
    return out.BitCount() - start;
}

namespace {

struct FrqLayout {
    std::vector<uint16_t> modelFields;  // model i serves field modelFields[i]
    std::vector<CompressionModel> models;
    std::map<uint16_t, size_t> modelOfField;
    // The highest field number with a model; PutFullTextPart codes the full text with that model.
    uint16_t highest = 0;
};

Bytes FrqImage(const FrqLayout& L) {
    Bytes out;
    for (uint16_t f : L.modelFields) {
        PutLE16(out, 1);
        PutLE16(out, f);
    }
    PutLE16(out, 0);
    for (const auto& m : L.models) {
        PutLE16(out, static_cast<unsigned>(m.strings.size()));
        if (!m.strings.empty()) {
            PutLE16(out, m.D());
            for (const auto& s : m.strings) {
                PutBytes(out, s);
                // A zero byte can end each string, since ChooseStrings puts only bytes above 0x20
                // and the closing byte 1 into one.
                PutU8(out, 0);
            }
        }
    }
    for (const auto& m : L.models) {
        PutLE16(out, m.SymbolCount());
        PutLE32(out, 0);
        for (uint32_t c : m.Cumulative())
            PutLE16(out, c);
    }
    return out;
}

Bytes WithoutLeadingMark(const Bytes& t) {
    if (!t.empty() && t[0] == 0x02)
        return Bytes(t.begin() + 1, t.end());
    return t;
}

bool IsRaw(const RecordTextOptions& opt, uint16_t field) {
    return std::find(opt.rawFields.begin(), opt.rawFields.end(), field) != opt.rawFields.end();
}

FrqLayout PlanModels(const std::vector<StoredRecord>& records, const RecordTextOptions& opt) {
    std::map<uint16_t, std::vector<Bytes>> samples;
    for (const auto& r : records)
        for (const auto& f : r.fields) {
            if (f.number > 255)
                throw BuildError("compressed record text: field numbers must be below 256");
            if (!IsRaw(opt, f.number) && !f.text.empty())
                samples[f.number].push_back(WithoutLeadingMark(f.text));
        }
    FrqLayout L;
    // When no field is to be compressed, an empty sample set for field 1 still yields a model, so
    // that highest names an existing one if full text has to be coded.
    if (samples.empty())
        samples[1] = {};
    for (auto& [field, texts] : samples) {
        L.modelOfField[field] = L.models.size();
        L.modelFields.push_back(field);
        L.highest = field;
        // The map runs in ascending order of field numbers, so the full texts join the samples of
        // the last field, the same one that highest ends on.
        if (opt.fullText && field == samples.rbegin()->first)
            for (const auto& r : records)
                for (const auto& t : r.fullText)
                    texts.push_back(t);
        L.models.push_back(TrainModel(texts, opt.builtinStrings, opt.stringsPerModel));
    }
    return L;
}

void PadTo(Bytes& b, size_t size) {
    if (b.size() < size)
        b.resize(size, 0);
}

// What follows a header that ends at 'headerEnd': the lower table-of-contents
// tree and the full-text part (either may be absent).
void PutFullTextPart(Bytes& t, size_t headerEnd, const StoredRecord& r, bool fullText,
                     const FrqLayout* L) {
    if (!fullText && r.tocTree.empty())
        return;
    size_t p = (headerEnd + 1) & ~size_t{1};
    PadTo(t, p);
    if (r.tocTree.empty()) {
        PutLE16(t, 0);
        PutLE16(t, 4);  // T = P + 4
    } else {
        // Bytes 2 and 3 of the tree are overwritten with its size below, so it needs at least 4
        // bytes and a size that fits 16 bits.
        if (r.tocTree.size() < 4 || r.tocTree.size() > 0xFFFF)
            throw BuildError("lower table-of-contents tree of a bad size");
        PutBytes(t, r.tocTree);
        SetLE16(t, p + 2, static_cast<unsigned>(r.tocTree.size()));  // T = P + X
    }
    if (!fullText)
        return;
    const std::vector<Bytes>& texts = r.fullText;
    // Two more than there are texts: one for this count word and one for the closing offset.
    const uint32_t n = static_cast<uint32_t>(texts.size()) + 2;
    PutLE32(t, n);
    if (!L) {
        // Offsets count from the count word, so the first text starts right after the table. Two
        // texts of 10 and 5 bytes give the words 4, 16, 26, 31.
        uint32_t off = 4 * n;
        PutLE32(t, off);
        for (const auto& x : texts)
            PutLE32(t, off += static_cast<uint32_t>(x.size()));
        for (const auto& x : texts)
            PutBytes(t, x);
        return;
    }
    BitWriter w;
    // Here the offsets are in bits from the start of the coded data, and one text follows the
    // other without padding between them.
    std::vector<uint32_t> offsets{0};
    const CompressionModel& m = L->models[L->modelOfField.at(L->highest)];
    for (const auto& x : texts) {
        EncodeRun(w, m, WithoutLeadingMark(x));
        offsets.push_back(static_cast<uint32_t>(w.BitCount()));
    }
    for (uint32_t o : offsets)
        PutLE32(t, o);
    PutBytes(t, w.Data());
}

void PutPlainRecord(Bytes& t, const StoredRecord& r, const RecordTextOptions& opt,
                    RecordTextFiles& files) {
    const uint32_t base = static_cast<uint32_t>(t.size());
    std::vector<std::pair<uint16_t, unsigned>> entries;
    for (const auto& f : r.fields) {
        if (f.text.empty())
            continue;
        // A length has 16 bits, so a text of 70000 bytes gets two entries with the same field
        // number, 65535 and 4465.
        for (size_t at = 0; at < f.text.size(); at += 0xFFFF)
            entries.push_back(
                {f.number, static_cast<unsigned>(std::min<size_t>(0xFFFF, f.text.size() - at))});
        PutBytes(t, f.text);
    }
    const uint32_t h = static_cast<uint32_t>(t.size());
    size_t l = 4 + 4 * entries.size();
    if (l > 0xFFFF)
        throw BuildError("plain record: header too large");
    PutBE16(t, static_cast<unsigned>(l));
    PutBE32(t, base);
    PutBE32(t, 0);
    for (const auto& [num, len] : entries) {
        PutBE16(t, num);
        PutBE16(t, len);
    }
    PutFullTextPart(t, h + l + 10, r, opt.fullText, nullptr);
    files.headerOffsets.push_back(h);
}

void PutCompressedRecord(Bytes& t, const StoredRecord& r, const RecordTextOptions& opt,
                         const FrqLayout& L, RecordTextFiles& files) {
    BitWriter w;
    std::vector<std::pair<uint16_t, uint64_t>> runs;
    for (const auto& f : r.fields) {
        if (f.text.empty())
            continue;
        Bytes body = WithoutLeadingMark(f.text);
        if (!body.empty() && body.back() == 0x02)
            throw BuildError(
                "compressed field text may not end with a sentence mark (the reader drops it)");
        // Taking the difference from the writer counts raw and coded runs alike, in bits.
        uint64_t before = w.BitCount();
        if (IsRaw(opt, f.number)) {
            if (std::find(body.begin(), body.end(), 0x0F) != body.end())
                throw BuildError("raw field text may not hold the byte 0x0F");
            for (uint8_t c : body)
                w.Put(c, 8);
        } else {
            EncodeRun(w, L.models[L.modelOfField.at(f.number)], body);
        }
        runs.push_back({f.number, w.BitCount() - before});
    }
    if (w.BitCount() == 0)
        throw BuildError("compressed record without any field text");
    PutBytes(t, w.Data());
    const uint32_t h = static_cast<uint32_t>(t.size());
    Bytes entries;
    for (auto [num, bits] : runs) {
        // A run of 70000 bits becomes the entries 65535 and 4465; one of exactly 65535 bits
        // becomes 65535 and 0.
        for (;;) {
            unsigned part = static_cast<unsigned>(std::min<uint64_t>(bits, 0xFFFF));
            PutU8(entries, num);
            PutLE16(entries, part);
            bits -= part;
            if (part < 0xFFFF)
                break;  // an entry of 0xFFFF bits is continued, if need be by 0
        }
    }
    if (entries.size() > 0xFFFF)
        throw BuildError("compressed record: header too large");
    PutLE16(t, static_cast<unsigned>(entries.size()));
    PutBytes(t, entries);
    PutFullTextPart(t, t.size(), r, opt.fullText, &L);
    files.headerOffsets.push_back(h);
}

}  // namespace

RecordTextFiles BuildRecordText(const std::vector<StoredRecord>& records,
                                const RecordTextOptions& opt) {
    RecordTextFiles files;
    const bool compressed = opt.form == RecordTextForm::kCompressed;
    FrqLayout L;
    if (compressed) {
        L = PlanModels(records, opt);
        files.frq = FrqImage(L);
    }
    for (const auto& r : records) {
        // The fields are sorted in a copy, so the caller's records keep their order. Sorting also
        // brings equal numbers side by side, which the check below depends on.
        std::vector<StoredRecord> one{r};
        auto& fields = one[0].fields;
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto& a, const auto& b) { return a.number < b.number; });
        for (size_t i = 1; i < fields.size(); ++i)
            if (fields[i].number == fields[i - 1].number)
                throw BuildError("record holds a field number twice");
        if (compressed)
            PutCompressedRecord(files.text, one[0], opt, L, files);
        else
            PutPlainRecord(files.text, one[0], opt, files);
        if (files.text.size() > 0xFFFFFFFFu)
            throw BuildError("record text beyond 4 GB");
    }
    Bytes& x = files.index;
    auto put = compressed ? PutLE32 : PutBE32;
    // The leading 0 puts the offset of the n-th record, counted from 1, at byte 4 * n. The words
    // are little-endian in the compressed form and big-endian in the plain one.
    put(x, 0);
    for (uint32_t h : files.headerOffsets)
        put(x, h);
    return files;
}

}  // namespace volbuild
