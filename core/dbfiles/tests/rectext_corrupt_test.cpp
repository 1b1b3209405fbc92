// Damaged record text files, compression dictionaries and full-text tables:
// builder fixtures poked at known offsets, cut short, and swept with
// fixed-seed byte flips. Every case must fail with an error (or read what
// is there), never crash, hang or allocate beyond the file.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/dbfiles/rectext.h"
#include "core/dbfiles/tests/rectext_test_support.h"

namespace {

using rttest::OpenText;
using Buf = volbuild::Bytes;

// Builds one record for the fixture builder from field number and text pairs, plus the full-text
// parts. Both lists keep the order given, so a test can tell which header entry belongs to which
// field.
volbuild::StoredRecord Rec(std::vector<std::pair<uint16_t, std::string>> fields,
                           std::vector<std::string> fullText = {}) {
    volbuild::StoredRecord r;
    for (auto& f : fields)
        r.fields.push_back({f.first, rttest::Bytes(f.second)});
    for (auto& t : fullText)
        r.fullText.push_back(rttest::Bytes(t));
    return r;
}

// Callers pass true for the plain form and false for the compressed one, where the texts carry no
// closing line feed. The first record has two full-text parts and the second has one, which gives
// the table tests an offset to falsify.
std::vector<volbuild::StoredRecord> Records(bool lineFeeds) {
    std::string lf = lineFeeds ? "\n" : "";
    return {Rec({{1, "heart lung" + lf}, {2, "lung cancer risk" + lf}}, {"TXone" + lf, "two" + lf}),
            Rec({{1, "liver" + lf}, {3, "heart and liver" + lf}}, {"three" + lf})};
}

// Little-endian read, so the bytes 2C 01 give 300. The at() calls throw when a walk over the
// dictionary leaves the buffer, rather than reading past its end.
unsigned U16(const Buf& b, size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}

// Offset of the first model's cumulative frequencies in a dictionary.
size_t FirstFrequencies(const Buf& frq, unsigned* count) {
    // Walks the dictionary in file order: the groups, one string block per group, then the
    // frequency table's own head. The number of groups decides how many string blocks have to be
    // stepped over.
    size_t pos = 0;
    unsigned models = 0;
    // A group is a 16-bit count k followed by k 16-bit values, and a count of 0 ends the list.
    // With k = 3 the step is 2 + 6 = 8 bytes.
    for (unsigned k; (k = U16(frq, pos)) != 0; pos += 2 + 2 * k)
        ++models;
    pos += 2;
    for (unsigned m = 0; m < models; ++m) {
        unsigned s = U16(frq, pos);
        // An empty string block is just its 16-bit count; one with strings has a second 16-bit
        // value before them. Taking 4 bytes in both cases would misplace all that follows.
        pos += s ? 4 : 2;
        for (unsigned i = 0; i < s; ++i) {
            while (frq.at(pos) != 0)
                ++pos;
            ++pos;
        }
    }
    *count = U16(frq, pos);
    // The symbol count opens a 6-byte head in front of the frequencies, which is why a test can
    // reach it again at the returned offset minus 6.
    return pos + 6;
}

class CorruptTest : public rttest::DbFilesTest {
  protected:
    // Reads every field of every record; answers false when any read failed.
    bool ReadAll(OpenText& t, const std::vector<u32>& headers) {
        // Asks for numbers the fixtures lack (0, 4) as well as real fields and full-text parts, so
        // lookups that find nothing also run over damaged headers.
        bool clean = true;
        for (u32 h : headers) {
            if (t.Set(h) != 1)
                clean = false;
            for (u32 f : {0u, 1u, 2u, 3u, 4u, 256u, 257u, 258u}) {
                int length = 0, next = 0;
                std::string text = t.Read(f, &length);
                EXPECT_LE(text.size(), size_t(TXT_MAX_DECODED));
                t.Size(f, &next);
            }
            // A failed read shows up here through the pending error, since Read itself just hands
            // back an empty text.
            if (LastErrorCode() >= 2)
                clean = false;
            // Errors stay pending and stop later reads, so without this one bad record would make
            // the following ones look bad too.
            ClearError();
        }
        return clean;
    }
};

// Plain headers whose base or lengths pass the header offset.
TEST_F(CorruptTest, PlainHeaderPastItsOffset) {
    auto w = WriteText(Records(true), {});
    // The second record is the one damaged, which leaves the first intact to be selected
    // beforehand.
    const u32 h = w.files.headerOffsets[1];
    // In a plain header the 4-byte base sits at h + 2 and the entries start at h + 10, each a
    // 2-byte number and a 2-byte length, big-endian. Field text lies before the header, so a base
    // or a length that leads past h is impossible.
    struct Poke {
        const char* name;
        size_t at;
        uint32_t value;
        int width;
    } pokes[] = {{"base beyond the header", h + 2, h + 100, 4},
                 {"base far beyond the file", h + 2, 0x7FFFFFF0, 4},
                 {"first length past H", h + 10 + 2, 0xFFFF, 2}};
    for (const Poke& p : pokes) {
        Buf text = w.files.text;
        if (p.width == 4)
            volbuild::SetBE32(text, p.at, p.value);
        else
            volbuild::SetBE16(text, p.at, p.value);
        OpenText t(Write("P.T0", text), "", false);
        ASSERT_TRUE(t.ok());
        // Makes a good record current first; otherwise the last check could not tell a forgotten
        // record from one that was never there.
        ASSERT_EQ(t.Set(w.files.headerOffsets[0]), 1);
        EXPECT_EQ(t.Set(h), 0) << p.name;
        EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE) << p.name;
        ClearError();
        EXPECT_EQ(t.Read(1), "") << "the earlier record is not served: " << p.name;
    }
}

// Compressed headers: no entries, or a stream that would start before 0.
TEST_F(CorruptTest, CompressedHeaderCannotPlaceItsStream) {
    volbuild::RecordTextOptions opt;
    opt.form = volbuild::RecordTextForm::kCompressed;
    auto w = WriteText(Records(false), opt);
    const u32 h = w.files.headerOffsets[0];
    for (unsigned n : {0u, 2u}) {
        Buf text = w.files.text;
        volbuild::SetLE16(text, h, n);
        OpenText t(Write("C.T0", text), w.frq, false);
        ASSERT_TRUE(t.ok());
        EXPECT_EQ(t.Set(h), 0) << n;
        EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE);
        ClearError();
    }
    Buf text = w.files.text;
    volbuild::SetLE16(text, h + 3, 0xFFFF);  // 65535 bits end at H: before offset 0
    // The two lengths stand three bytes apart, one per field. Together they claim 131070 bits,
    // almost 16 KiB in front of h, while this fixture is far smaller.
    volbuild::SetLE16(text, h + 6, 0xFFFF);
    OpenText t(Write("C.T0", text), w.frq, false);
    EXPECT_EQ(t.Set(h), 0);
    EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE);
}

// Dictionaries that do not parse are refused at creation.
TEST_F(CorruptTest, BadDictionariesAreRefused) {
    volbuild::RecordTextOptions opt;
    opt.form = volbuild::RecordTextForm::kCompressed;
    auto w = WriteText(Records(false), opt);
    unsigned count = 0;
    const size_t freq = FirstFrequencies(w.files.frq, &count);
    // The pokes below write at entry 10 and at entry count, so the table must be long enough for
    // them to hit frequencies.
    ASSERT_GT(count, 256u);
    size_t firstStrings = 0;
    // Skips the groups by the same steps as FirstFrequencies, to stop at the first model's string
    // block.
    while (U16(w.files.frq, firstStrings) != 0)
        firstStrings += 2 + 2 * U16(w.files.frq, firstStrings);
    firstStrings += 2;
    // A sound table starts at 32768, never rises and ends with 0 at index count, so it has count +
    // 1 entries. Each poke breaks one such rule or cuts the file inside a section.
    struct Case {
        const char* name;
        std::function<void(Buf&)> poke;
    } cases[] = {
        {"no model groups", [](Buf& b) { volbuild::SetLE16(b, 0, 0); }},
        {"string block with D 300",
         [&](Buf& b) {
             // A block with no strings has no second value, so the next write would land in some
             // other field. Claiming one string makes the parser look at it.
             if (U16(b, firstStrings) == 0)
                 volbuild::SetLE16(b, firstStrings, 1);
             volbuild::SetLE16(b, firstStrings + 2, 300);
         }},
        {"symbol count differs", [&](Buf& b) { volbuild::SetLE16(b, freq - 6, count + 1); }},
        {"first frequency not 32768", [&](Buf& b) { volbuild::SetLE16(b, freq, 30000); }},
        {"rising frequencies", [&](Buf& b) { volbuild::SetLE16(b, freq + 20, 32768); }},
        {"last frequency not 0", [&](Buf& b) { volbuild::SetLE16(b, freq + 2 * count, 1); }},
        {"cut in the frequencies", [&](Buf& b) { b.resize(freq + 10); }},
        {"cut in the groups", [](Buf& b) { b.resize(3); }},
        {"empty", [](Buf& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so the damage does not add up.
        Buf frq = w.files.frq;
        c.poke(frq);
        TxtFileObject_t obj;
        std::string path = Write("BAD.FRQ", frq);
        EXPECT_EQ(TxtFilePtrCreate(&obj, w.t0.c_str(), path.c_str(), 0), 0) << c.name;
        EXPECT_NE(LastErrorCode(), 0u) << c.name;
        ClearError();
        // Destroy runs on an object whose creation failed, so creation must leave it fit for that
        // on each refusal.
        obj.Destroy(&obj);
    }
}

// A frequency table whose last symbol owns every value decodes without
// consuming bits: the run must end with an error, not emit forever.
TEST_F(CorruptTest, DegenerateFrequenciesTerminate) {
    volbuild::RecordTextOptions opt;
    opt.form = volbuild::RecordTextForm::kCompressed;
    auto w = WriteText(Records(false), opt);
    unsigned count = 0;
    const size_t freq = FirstFrequencies(w.files.frq, &count);
    Buf frq = w.files.frq;
    // Entries 0 to count - 1 are now all 32768 and the last stays 0. The table still never rises
    // and has the right ends, so creation accepts it and the decoder has to catch the endless run.
    for (unsigned s = 1; s < count; ++s)
        volbuild::SetLE16(frq, freq + 2 * s, 32768);
    OpenText t(w.t0, Write("DEG.FRQ", frq), false);
    ASSERT_TRUE(t.ok()) << LastErrorMsg();
    ASSERT_EQ(t.Set(w.files.headerOffsets[0]), 1);
    // Starting at -1 shows that the reader stores 0 itself when it fails.
    int length = -1;
    EXPECT_EQ(t.Read(1, &length), "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE);
}

// Full-text tables with fewer than two entries, more than the file holds,
// or falling offsets.
TEST_F(CorruptTest, FullTextTables) {
    volbuild::RecordTextOptions opt;
    opt.fullText = true;
    auto w = WriteText(Records(true), opt);
    const u32 h = w.files.headerOffsets[0];
    // Locate T as the reader does.
    u32 headerSize = (w.files.text[h] << 8 | w.files.text[h + 1]) + 6;
    // Four bytes after the header, rounded up to an even offset: a header ending at 100 gives 104,
    // one ending at 101 gives 106.
    u32 p = (h + headerSize + 4 + 1) & ~1u;
    // The table's place is stored relative to p. At t comes the 32-bit N, then the 32-bit offsets
    // from t + 4 on.
    u32 t = p + U16(w.files.text, p + 2);
    // setFails tells where the damage is noticed: a bad N or table place when the record is
    // selected, falling offsets not before the part is read.
    struct Case {
        const char* name;
        std::function<void(Buf&)> poke;
        bool setFails;
    } cases[] = {
        {"N = 1", [&](Buf& b) { volbuild::SetLE32(b, t, 1); }, true},
        {"N = 0", [&](Buf& b) { volbuild::SetLE32(b, t, 0); }, true},
        {"N beyond the file", [&](Buf& b) { volbuild::SetLE32(b, t, 0x40000000); }, true},
        {"table offset beyond the file", [&](Buf& b) { volbuild::SetLE16(b, p + 2, 0xFFFE); },
         true},
        {"falling offsets", [&](Buf& b) { volbuild::SetLE32(b, t + 8, 0); }, false},
    };
    for (const Case& c : cases) {
        Buf text = w.files.text;
        c.poke(text);
        if (c.name == std::string("table offset beyond the file"))
            text.resize(t + 8);
        OpenText o(Write("FT.T0", text), "", true);
        ASSERT_TRUE(o.ok());
        EXPECT_EQ(o.Set(h) == 1, !c.setFails) << c.name;
        if (!c.setFails) {
            EXPECT_EQ(o.Read(256), "") << c.name;
            EXPECT_EQ(o.Size(256), 0) << c.name;
        }
        EXPECT_EQ(LastErrorCode(), ERR_RECORD_UNREADABLE) << c.name;
        ClearError();
    }
}

// Fixed-seed sweep: flipped bytes and cut files in every form read without
// crashing; a cut file is noticed.
TEST_F(CorruptTest, SweepOfFlipsAndCuts) {
    struct Form {
        bool compressed;
        bool fullText;
    } forms[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    // A standard generator with a fixed seed repeats the same damage on each run, so a failing
    // round can be reproduced.
    std::mt19937 rng(20240601);
    for (const Form& form : forms) {
        volbuild::RecordTextOptions opt;
        opt.fullText = form.fullText;
        if (form.compressed)
            opt.form = volbuild::RecordTextForm::kCompressed;
        auto w = WriteText(Records(!form.compressed), opt);
        for (int round = 0; round < 60; ++round) {
            Buf text = w.files.text, frq = w.files.frq;
            // Rounds 3, 7, 11 and so on cut a file; the others flip bits. For compressed forms
            // every third round from 1 hits the dictionary, so round 3 cuts the text and round 7
            // the dictionary.
            bool cut = round % 4 == 3;
            Buf& target = form.compressed && round % 3 == 1 ? frq : text;
            if (cut) {
                // The remainder is below the old size, so the file always gets shorter and may
                // become empty.
                target.resize(rng() % target.size());
            } else {
                // One to four single-bit flips.
                for (int k = 1 + rng() % 4; k > 0; --k)
                    target[rng() % target.size()] ^= 1u << (rng() % 8);
            }
            std::string t0 = Write("S.T0", text);
            std::string dict = form.compressed ? Write("S.FRQ", frq) : "";
            OpenText t(t0, dict, form.fullText);
            // Damage found at creation is a fine outcome as long as an error is set.
            if (!t.ok()) {
                EXPECT_NE(LastErrorCode(), 0u);
                ClearError();
                continue;
            }
            bool clean = ReadAll(t, w.files.headerOffsets);
            // Flips and later cuts may leave the records readable, so no result is demanded there.
            // With the first header gone, selecting that record cannot succeed.
            if (cut && &target == &text && text.size() <= w.files.headerOffsets[0]) {
                EXPECT_FALSE(clean) << "a file cut before the first header";
            }
        }
    }
}

}  // namespace
