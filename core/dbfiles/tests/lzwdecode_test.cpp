// The LZW decoder over streams from the volume builder's coder (both code
// orders): the order told by the first bytes, the widths, the full table,
// strings split across calls, the end code, and impossible codes.
#include "core/dbfiles/lzwdecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/volbuild/bytes.h"
#include "tools/volbuild/graphics.h"

namespace {

using volbuild::Bytes;
using volbuild::LzwOrder;

class LzwTest : public testing::Test {
  protected:
    void SetUp() override { LzwResetForTests(); }
    void TearDown() override { LzwResetForTests(); }

    // A strip over the whole of the bytes (no window to move).
    LzwStrip_t Strip(const Bytes& b) {
        return LzwStrip_t{b.data(), 0,      static_cast<u32>(b.size()), static_cast<u32>(b.size()),
                          nullptr,  nullptr};
    }

    // Decodes n bytes per call until the data ends; answers the bytes and
    // records the (next free code, width) seen after each call.
    Bytes DecodeAll(const Bytes& coded, u32 n, std::vector<LzwStateForTests>* states = nullptr) {
        LzwStrip_t strip = Strip(coded);
        EXPECT_EQ(LzwDecoderInit(&strip), 1);
        Bytes out;
        std::vector<u8> piece(n);
        for (;;) {
            const int r = LzwDecode(&strip, piece.data(), n);
            EXPECT_NE(r, LZW_CORRUPT);
            if (r != LZW_DONE)
                break;
            out.insert(out.end(), piece.begin(), piece.end());
            if (states)
                states->push_back(LzwGetStateForTests());
        }
        return out;
    }

    // Bytes that fill the table many times over: runs and noise.
    static Bytes Mixed(size_t n, uint32_t seed) {
        Bytes b;
        uint32_t s = seed;
        while (b.size() < n) {
            s = s * 1103515245u + 12345u;
            const uint32_t v = (s >> 16) & 0x7FFF;
            if (v % 4 == 0)
                b.insert(b.end(), 1 + v % 40, static_cast<uint8_t>(v >> 5));
            else
                b.push_back(static_cast<uint8_t>(v >> 3));
        }
        b.resize(n);
        return b;
    }
};

TEST_F(LzwTest, OrderFromTheFirstBytes) {
    const Bytes data = Mixed(100, 1);
    const Bytes standard = volbuild::LzwEncode(data, {LzwOrder::kStandard, true});
    const Bytes old = volbuild::LzwEncode(data, {LzwOrder::kOldStyle, true});
    ASSERT_GE(standard.size(), 2u);
    EXPECT_EQ(standard[0], 0x80);  // code 256, most significant bit first
    EXPECT_EQ(standard[1] & 0x80, 0x00);
    EXPECT_EQ(old[0], 0x00);  // code 256, least significant bit first
    EXPECT_EQ(old[1] & 0x01, 0x01);
    LzwStrip_t s = Strip(standard);
    LzwDecoderInit(&s);
    EXPECT_FALSE(LzwGetStateForTests().oldStyle);
    LzwStrip_t o = Strip(old);
    LzwDecoderInit(&o);
    EXPECT_TRUE(LzwGetStateForTests().oldStyle);
    EXPECT_EQ(DecodeAll(standard, 1), data);
    EXPECT_EQ(DecodeAll(old, 1), data);
}

// The width grows when the next free code reaches 511, 1023 and 2047 in
// standard data, one code later in old-style data, and a clear code brings
// it back to 9.
TEST_F(LzwTest, WidthsGrowOneCodeLaterInOldStyleData) {
    const Bytes data = Mixed(60000, 7);
    for (LzwOrder order : {LzwOrder::kStandard, LzwOrder::kOldStyle}) {
        const u32 late = order == LzwOrder::kOldStyle ? 1 : 0;
        std::vector<LzwStateForTests> states;
        EXPECT_EQ(DecodeAll(volbuild::LzwEncode(data, {order, true}), 1, &states), data);
        bool seen[13] = {};
        bool cleared = false;
        u32 previousFree = 0;
        for (const LzwStateForTests& s : states) {
            const u32 expected = s.nextFree < 511 + late    ? 9
                                 : s.nextFree < 1023 + late ? 10
                                 : s.nextFree < 2047 + late ? 11
                                                            : 12;
            ASSERT_EQ(s.width, expected) << "next free code " << s.nextFree;
            ASSERT_LE(s.nextFree, LZW_TABLE_END);
            seen[s.width] = true;
            cleared = cleared || s.nextFree < previousFree;
            previousFree = s.nextFree;
        }
        EXPECT_TRUE(seen[9] && seen[10] && seen[11] && seen[12]);
        EXPECT_TRUE(cleared);  // the table filled and started over at width 9
    }
}

// With the table full and no clear code, coding goes on at width 12 and no
// code is added beyond 4094.
TEST_F(LzwTest, NoCodeBeyond4094) {
    const Bytes data = Mixed(80000, 11);
    std::vector<LzwStateForTests> states;
    EXPECT_EQ(DecodeAll(volbuild::LzwEncode(data, {LzwOrder::kStandard, false}), 64, &states),
              data);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().nextFree, LZW_TABLE_END);
    EXPECT_EQ(states.back().width, 12u);
}

// A run of one byte codes strings that are each the one before and its own
// first byte (codes equal to the next free code); a string longer than the
// request waits for the next call.
TEST_F(LzwTest, StringsEqualToTheNextCodeAndSplitAcrossCalls) {
    const Bytes run(15, 'a');  // a, aa, aaa, aaaa, aaaaa
    const Bytes coded = volbuild::LzwEncode(run);
    LzwStrip_t strip = Strip(coded);
    LzwDecoderInit(&strip);
    u8 out[16] = {};
    ASSERT_EQ(LzwDecode(&strip, out, 10), LZW_DONE);  // the first four strings
    EXPECT_EQ(LzwGetStateForTests().pending, 0u);
    ASSERT_EQ(LzwDecode(&strip, out, 3), LZW_DONE);  // 3 of the 5 of "aaaaa"
    EXPECT_EQ(LzwGetStateForTests().pending, 2u);
    ASSERT_EQ(LzwDecode(&strip, out + 3, 2), LZW_DONE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "aaaaa");
    EXPECT_EQ(LzwDecode(&strip, out, 1), LZW_AT_END);
    // The same data read a byte at a time and in one piece.
    EXPECT_EQ(DecodeAll(coded, 1), run);
    EXPECT_EQ(DecodeAll(coded, 15), run);
}

TEST_F(LzwTest, EndBeforeTheBytesAsked) {
    const Bytes data = Mixed(10, 3);
    const Bytes coded = volbuild::LzwEncode(data);
    LzwStrip_t strip = Strip(coded);
    LzwDecoderInit(&strip);
    u8 out[20] = {};
    EXPECT_EQ(LzwDecode(&strip, out, 20), LZW_AT_END);
    EXPECT_EQ(Bytes(out, out + 10), data);
    // The strip's end without an end code is the end of the data: nothing
    // past the strip is read (the window is exactly the strip).
    const Bytes cut(coded.begin(), coded.begin() + static_cast<long>(coded.size() / 2));
    LzwStrip_t half = Strip(cut);
    LzwDecoderInit(&half);
    EXPECT_EQ(LzwDecode(&half, out, 20), LZW_AT_END);
}

// A window smaller than the strip is moved on through the refill.
TEST_F(LzwTest, WindowMovedOn) {
    const Bytes data = Mixed(5000, 5);
    const Bytes coded = volbuild::LzwEncode(data, {LzwOrder::kOldStyle, true});
    struct Window {
        const Bytes* all;
        u32 size;
    } w{&coded, 7};
    auto refill = [](void* user, LzwStrip_t* s, u32 from) {
        auto* win = static_cast<Window*>(user);
        s->data = win->all->data() + from;
        s->base = from;
        s->length = std::min<u32>(win->size, static_cast<u32>(win->all->size()) - from);
        return true;
    };
    LzwStrip_t strip{coded.data(), 0, 7, static_cast<u32>(coded.size()), refill, &w};
    LzwDecoderInit(&strip);
    Bytes out(data.size());
    EXPECT_EQ(LzwDecode(&strip, out.data(), static_cast<u32>(out.size())), LZW_DONE);
    EXPECT_EQ(out, data);
}

// Impossible codes fail the decoding instead of walking unset entries.
TEST_F(LzwTest, ImpossibleCodes) {
    struct Case {
        const char* what;
        std::vector<u32> codes;
    } cases[] = {
        {"a code above the next free code", {256, 'a', 'b', 300}},
        {"the next free code with no string before it", {258}},
        {"a table code right after a clear", {256, 259}},
    };
    for (const Case& c : cases) {
        volbuild::BitWriter w;  // most significant bit first, 9 bits wide
        for (u32 code : c.codes)
            w.Put(code, 9);
        w.Put(LZW_END, 9);
        const Bytes coded = w.Data();
        LzwStrip_t strip = Strip(coded);
        LzwDecoderInit(&strip);
        u8 out[64];
        EXPECT_EQ(LzwDecode(&strip, out, sizeof out), LZW_CORRUPT) << c.what;
    }
}

}  // namespace
