// Dictionary values and inverted lists, read back by the decoding rules of
// the inverted-file readers.
#include "tools/volbuild/postings.h"

#include <gtest/gtest.h>

#include <random>

#include "tools/volbuild/tests/test_helpers.h"

namespace volbuild {
namespace {
using namespace volbuild::testing;

// Old layout: list at 'at'; answers the postings.
std::vector<Posting> DecodeOld(const Bytes& f, size_t at) {
    // A list starts with type byte 2 and one more byte, which is skipped.
    EXPECT_EQ(f.at(at), 2);
    at += 2;
    std::vector<Posting> out;
    for (;;) {
        // The block length counts its own four-byte header, so the next block starts at at + len.
        // A zero length ends the list.
        unsigned len = BE16(f, at);
        if (len == 0)
            break;
        // The base is a multiple of 1024: the mask drops the two low bits of its second byte.
        // Record 70005 has base 69632 and offset 373.
        uint32_t base = f[at + 2] * 65536u + (f[at + 3] & 0xFC) * 256u;
        size_t p = at + 4, end = at + len;
        while (p < end) {
            Posting q;
            unsigned w0 = BE16(f, p);
            // The top bit marks a short entry of four bytes, whose second word holds field, sub
            // and word in 5, 6 and 5 bits: field 2, sub 1, word 3 give 2*2048 + 32 + 3 = 4131.
            // Otherwise the entry takes six bytes, with a full 16-bit field and one byte each for
            // sub and word.
            if (w0 & 0x8000) {
                unsigned w = BE16(f, p + 2);
                q = {base + (w0 & 0x7FFF), static_cast<uint16_t>(w >> 11),
                     static_cast<uint8_t>((w >> 5) & 0x3F), static_cast<uint8_t>(w & 0x1F)};
                p += 4;
            } else {
                q = {base + w0, static_cast<uint16_t>(BE16(f, p + 2)), f[p + 4], f[p + 5]};
                p += 6;
            }
            EXPECT_LT(q.record - base, 1024u);
            out.push_back(q);
        }
        at = end;
    }
    return out;
}

// One entry format: len is the entry's size in bytes, w the bit widths of the record, field, sub
// and word steps.
struct Desc {
    unsigned len, w[4];
};

// VXCI position list at 'at' (types 1 and 129; 'startField' for 129).
std::vector<Posting> DecodeVxci(const Bytes& f, size_t at, uint16_t startField = 0) {
    // Type 1 carries field numbers. Type 129 does not, so the caller must supply the one field all
    // its postings share.
    unsigned type = f.at(at);
    EXPECT_TRUE(type == 1 || type == 129);
    bool fields = type == 1;
    Desc d[3];
    // Lists with fields use the descriptors at 64, 72 and 80, lists without fields those at 104,
    // 112 and 120.
    const size_t descAt[2][3] = {{64, 72, 80}, {104, 112, 120}};
    for (int k = 0; k < 3; ++k) {
        size_t a = descAt[fields ? 0 : 1][k];
        d[k] = {LE16(f, a), {f[a + 2], f[a + 3], f[a + 4], f[a + 5]}};
    }
    at += 3;
    std::vector<Posting> out;
    uint32_t base = 0;
    for (;;) {
        unsigned h0 = f.at(at);
        if (h0 == 0)
            break;
        size_t len;
        // The first byte selects the block header. Below 0x80 it is the length in two-byte units,
        // followed by a 16-bit step from the previous block's base. 0x80 to 0xBF brings a 10-bit
        // length and a 20-bit step, and 0xC0 upward a 28-bit base that replaces the old one
        // instead of adding to it.
        if (h0 < 0x80) {
            len = h0 * 2;
            base += BE16(f, at + 1);
            at += 3;
        } else if (h0 < 0xC0) {
            len = (((h0 & 0x3F) << 4) | (f[at + 1] >> 4)) * 2;
            base += ((f[at + 1] & 0x0F) << 16) | BE16(f, at + 2);
            at += 4;
        } else {
            len = (((h0 & 0x3F) << 4) | (f[at + 1] >> 4)) * 2;
            base = ((f[at + 1] & 0x0F) << 24) | BE24(f, at + 2);
            at += 5;
        }
        size_t end = at + len;
        // Each block starts again from its base with sub and word at zero, so its first entry does
        // not depend on the block before.
        Posting cur{base, static_cast<uint16_t>(fields ? 0 : startField), 0, 0};
        while (at < end) {
            // Lengths count two-byte units, so an odd block ends in a zero byte. This test must
            // come first: a zero byte would otherwise select the second descriptor.
            if (end - at == 1 && f[at] == 0) {
                ++at;
                break;
            }
            // Leading bit 1 selects the first descriptor, 01 the third and 00 the second. The
            // widths therefore start after one or two bits.
            int k = (f[at] & 0x80) ? 0 : ((f[at] & 0x40) ? 2 : 1);
            BitReader r(f, at * 8 + (k == 0 ? 1 : 2), d[k].len * 8);
            uint32_t v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = r.Get(d[k].w[i]);
            // A step in one part resets the parts below it, so the order record, field, sub, word
            // matters. From {3,1,1,1} to {3,2,1,3} the steps are 0, 1, 1, 3, because the new field
            // sets sub and word back to zero.
            if (v[0]) {
                cur.record += v[0];
                if (fields)
                    cur.field = 0;
                cur.sub = cur.word = 0;
            }
            if (v[1] && fields) {
                cur.field = static_cast<uint16_t>(cur.field + v[1]);
                cur.sub = cur.word = 0;
            }
            if (v[2]) {
                cur.sub = static_cast<uint8_t>(cur.sub + v[2]);
                cur.word = 0;
            }
            cur.word = static_cast<uint8_t>(cur.word + v[3]);
            out.push_back(cur);
            // Entries fill whole bytes; bits left over after the last width are skipped.
            at += d[k].len;
        }
        at = end;
    }
    return out;
}

// Makes a list in the strict order that AddPositions demands. n is a lower bound: whole records
// are added, so up to three postings more can come out.
std::vector<Posting> RandomList(std::mt19937& rng, int n, uint32_t maxGap, bool oneField) {
    std::vector<Posting> out;
    uint32_t rec = 1 + rng() % 50;
    while (static_cast<int>(out.size()) < n) {
        int inRecord = 1 + rng() % 4;
        std::vector<Posting> rp;
        for (int i = 0; i < inRecord; ++i)
            rp.push_back({rec, static_cast<uint16_t>(oneField ? 7 : 1 + rng() % 300),
                          static_cast<uint8_t>(rng() % 256), static_cast<uint8_t>(rng() % 256)});
        // Random draws can repeat or fall out of order, and the writer refuses both.
        std::sort(rp.begin(), rp.end());
        rp.erase(std::unique(rp.begin(), rp.end()), rp.end());
        out.insert(out.end(), rp.begin(), rp.end());
        // A step of at least 1 keeps the records rising.
        rec += 1 + rng() % maxGap;
    }
    return out;
}

TEST(DictionaryValue, InlineAndListForms) {
    BtreeValue one = InlineOneValue({0x123456, 0xABCD, 7, 9});
    // The high nibble of byte 1 marks the form: 9 for one posting, 10 for two.
    EXPECT_EQ(one[1] >> 4, 9);
    EXPECT_EQ(BE24(Bytes(one.begin(), one.end()), 2), 0x123456u);
    // The field straddles nibbles: 0xABCD lies as A in byte 5, BC in byte 6 and D at the top of
    // byte 7.
    EXPECT_EQ(((one[5] & 0x0F) << 12) | (one[6] << 4) | (one[7] >> 4), 0xABCD);
    EXPECT_EQ(one[8], 7);
    EXPECT_EQ(one[9], 9);
    EXPECT_EQ(one[7] & 0x0F, 0);  // the B-tree's nibble stays free

    Posting a{3, 1, 1, 1}, b{3, 2, 1, 3};
    // Both postings share one stored record number, and each has 5, 6 and 5 bits for field, sub
    // and word. That is why FitsInlineTwo refuses two records or field 32, and why sub 64 throws.
    BtreeValue two = InlineTwoValue(a, b);
    EXPECT_EQ(two[1] >> 4, 10);
    EXPECT_EQ(((two[5] & 0x0F) << 1) | (two[6] >> 7), 1);
    EXPECT_EQ((two[6] >> 1) & 0x3F, 1);
    EXPECT_EQ(((two[6] & 1) << 4) | (two[7] >> 4), 1);
    EXPECT_EQ(two[8] >> 3, 2);
    EXPECT_EQ(((two[8] & 7) << 3) | (two[9] >> 5), 1);
    EXPECT_EQ(two[9] & 0x1F, 3);
    EXPECT_FALSE(FitsInlineTwo({3, 1, 1, 1}, {4, 1, 1, 2}));   // two records
    EXPECT_FALSE(FitsInlineTwo({3, 1, 1, 1}, {3, 32, 1, 2}));  // field beyond 5 bits
    EXPECT_THROW(InlineTwoValue({3, 1, 64, 1}, {3, 1, 65, 1}), BuildError);

    BtreeValue list = ListValue(0x12345678, 0x1ABCDE, 0x1ABCDE + 0x654321);
    EXPECT_EQ(BE32(Bytes(list.begin(), list.end()), 1) & 0x7FFFFFFF, 0x12345678u);
    // The record count has 21 bits, its top bit kept apart in byte 8. The other 23 bits hold
    // postings minus records, so fewer postings than records cannot be stored.
    uint32_t records = ((list[8] >> 7) << 20) | (list[5] << 12) | (list[6] << 4) | (list[7] >> 4);
    uint32_t extra = ((list[8] & 0x7F) << 16) | (list[9] << 8) | list[10];
    EXPECT_EQ(records, 0x1ABCDEu);
    EXPECT_EQ(extra, 0x654321u);
    // Byte 1 holds the top of the list offset, 0x12 here, and must not look like the marker of an
    // inline posting.
    EXPECT_NE(list[1] >> 4, 9);
    EXPECT_THROW(ListValue(0x80000000u, 1, 1), BuildError);
    EXPECT_THROW(ListValue(0, 2, 1), BuildError);
}

TEST(InvertedFile, VxciHeaderAndDescriptors) {
    InvertedFileWriter w;
    const Bytes& f = w.Data();
    ASSERT_EQ(f.size(), 144u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "VXCI");
    EXPECT_EQ(f[7], 0);
    EXPECT_EQ(f[8], 0);
    // Descriptor 1: length 3 little-endian, widths 10, 4, 4, 5.
    EXPECT_EQ(Bytes(f.begin() + 64, f.begin() + 70), (Bytes{3, 0, 10, 4, 4, 5}));
    for (size_t at : {64, 72, 80, 104, 112, 120}) {
        // The selector bits and the four widths must fit the entry: 1 + 10 + 4 + 4 + 5 = 24 bits
        // fill descriptor 1's three bytes exactly.
        unsigned bits =
            (at == 64 || at == 104 ? 1 : 2) + f[at + 2] + f[at + 3] + f[at + 4] + f[at + 5];
        EXPECT_LE(bits, LE16(f, at) * 8u) << at;
    }
    InvertedOptions old;
    old.layout = InvertedLayout::kOld;
    InvertedFileWriter ow(old);
    EXPECT_EQ(ow.Data(), Bytes(144, 0));
}

TEST(InvertedFile, VxciBlockHeadersOfEachKind) {
    InvertedFileWriter w;
    // Records 5, then 5 + 70000 (20-bit delta), then 3,000,000 (absolute).
    std::vector<Posting> list = {{5, 1, 1, 1}, {70005, 1, 1, 1}, {3000000, 1, 1, 1}};
    uint32_t at = w.AddPositions(list);
    const Bytes& f = w.Data();
    EXPECT_EQ(f[at], 1);
    size_t h = at + 3;
    // Block 1: 3-byte header, one 3-byte entry padded to 4: h0 = 2, delta 5.
    EXPECT_EQ(Bytes(f.begin() + h, f.begin() + h + 3), (Bytes{2, 0, 5}));
    EXPECT_EQ(f[h + 3] >> 7, 1);  // descriptor 1
    EXPECT_EQ(f[h + 6], 0);       // padding
    h += 7;
    // Block 2: 4-byte header, delta 70000 = 0x11170.
    EXPECT_EQ(f[h] & 0xC0, 0x80);
    EXPECT_EQ(((f[h] & 0x3F) << 4) | (f[h + 1] >> 4), 2);
    EXPECT_EQ(((f[h + 1] & 0x0F) << 16) | BE16(f, h + 2), 70000);
    h += 4 + 4;
    // Block 3: 5-byte header with the absolute base.
    EXPECT_EQ(f[h] & 0xC0, 0xC0);
    // The step from 70005 would be 2929995, above the 20-bit limit of 1048575, so the base is
    // written in full.
    EXPECT_EQ(((f[h + 1] & 0x0F) << 24) | BE24(f, h + 2), 3000000u);
    h += 5 + 4;
    EXPECT_EQ(f[h], 0);  // end of the list
    EXPECT_EQ(h + 1, f.size());
    EXPECT_EQ(DecodeVxci(f, at), list);
}

TEST(InvertedFile, RandomListsRoundTripInBothLayouts) {
    std::mt19937 rng(1234);
    for (auto layout : {InvertedLayout::kVxci, InvertedLayout::kOld}) {
        InvertedOptions opt;
        opt.layout = layout;
        // Small blocks make longer lists cross many block borders, where the base and the running
        // values start anew.
        opt.maxBlockBytes = layout == InvertedLayout::kOld ? 200 : 64;
        InvertedFileWriter w(opt);
        std::vector<std::pair<uint32_t, std::vector<Posting>>> written;
        for (int t = 0; t < 40; ++t) {
            auto list = RandomList(rng, 1 + rng() % 500, t % 3 == 0 ? 30000 : 40, false);
            written.push_back({w.AddPositions(list), list});
        }
        // Reading starts only after all lists are written, so a later list that disturbed an
        // earlier one would show up.
        for (const auto& [at, list] : written) {
            auto got =
                layout == InvertedLayout::kOld ? DecodeOld(w.Data(), at) : DecodeVxci(w.Data(), at);
            ASSERT_EQ(got.size(), list.size()) << static_cast<int>(layout);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], list[i])
                    << static_cast<int>(layout) << " at " << i << ": " << got[i].record << "/"
                    << got[i].field << "/" << int(got[i].sub) << "/" << int(got[i].word) << " vs "
                    << list[i].record << "/" << list[i].field << "/" << int(list[i].sub) << "/"
                    << int(list[i].word);
        }
    }
}

TEST(InvertedFile, ListsWithoutFieldNumbers) {
    std::mt19937 rng(99);
    InvertedFileWriter w;
    auto list = RandomList(rng, 300, 100, true);
    uint32_t at = w.AddPositions(list, false);
    EXPECT_EQ(w.Data()[at], 129);
    // The list itself does not name its field; 7 is the one RandomList uses for single-field
    // lists.
    EXPECT_EQ(DecodeVxci(w.Data(), at, 7), list);
}

TEST(InvertedFile, BitmapWords) {
    InvertedFileWriter w;
    uint32_t at = w.AddBitmap({1, 2, 33, 70}, false, 1, 70);
    const Bytes& f = w.Data();
    EXPECT_EQ(f[at], 3);
    ASSERT_EQ(f.size(), at + 3 + 3 * 4u);  // 70 records: three words
    // Record r is bit r - 1, counted from the most significant bit: records 1 and 2 give
    // 0xC0000000, and 33 opens the second word.
    EXPECT_EQ(BE32(f, at + 3), 0xC0000000u);
    EXPECT_EQ(BE32(f, at + 7), 0x80000000u);
    EXPECT_EQ(BE32(f, at + 11), 0x04000000u);  // record 70 = bit 5 of word 2
    // The flag adds 128 to type 3, as 129 relates to type 1.
    EXPECT_EQ(w.Data()[w.AddBitmap({5}, true, 1, 70)], 131);
    EXPECT_THROW(w.AddBitmap({71}, false, 1, 70), BuildError);
    InvertedOptions old;
    old.layout = InvertedLayout::kOld;
    InvertedFileWriter o(old);
    EXPECT_THROW(o.AddBitmap({1}, false, 1, 2), BuildError);
}

TEST(InvertedFile, RejectsUnorderedLists) {
    InvertedFileWriter w;
    // An empty list, a falling record and a repeated posting are each refused.
    EXPECT_THROW(w.AddPositions({}), BuildError);
    EXPECT_THROW(w.AddPositions({{2, 1, 1, 1}, {1, 1, 1, 1}}), BuildError);
    EXPECT_THROW(w.AddPositions({{2, 1, 1, 1}, {2, 1, 1, 1}}), BuildError);
    InvertedOptions old;
    old.layout = InvertedLayout::kOld;
    InvertedFileWriter o(old);
    // The old layout's block base has 24 bits, which 0x1000000 exceeds.
    EXPECT_THROW(o.AddPositions({{0x1000000, 1, 1, 1}}), BuildError);
}

}  // namespace
}  // namespace volbuild
