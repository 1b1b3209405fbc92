// Shared pieces of the B-tree tests: a fixture that resets the file layer
// and the page cache, and B-tree files built by the volume builder from
// generated keys.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/runtime/tests/errors_test_support.h"
#include "core/runtime/volumes.h"
#include "core/runtime/vxfile.h"
#include "tools/volbuild/btree.h"
#include "tools/volbuild/keypack.h"

namespace btreetest {

// A generated tree: the items in key order and their texts as the reader
// gives them back.
struct Keys {
    std::vector<volbuild::BtreeItem> items;
    std::vector<std::string> texts;
};

// The value bits the tree itself uses (child flag, key lengths) are cleared
// so that a value reads back as it was written.
inline volbuild::BtreeValue ValueOf(size_t i) {
    volbuild::BtreeValue v{};
    for (size_t b = 0; b < v.size(); ++b) {
        v[b] = static_cast<uint8_t>((i * 31 + b * 7) & 0xFF);
    }
    v[0] &= 0x40;
    v[7] &= 0xF0;
    return v;
}

// n distinct random terms of letters and digits, 1 to 12 characters, from a
// fixed seed; packed, sorted by their packed bytes.
inline Keys RandomTerms(size_t n, uint32_t seed = 7) {
    std::mt19937 rng(seed);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::set<volbuild::Bytes> packed;
    while (packed.size() < n) {
        size_t length = 1 + rng() % 12;
        std::string term;
        for (size_t i = 0; i < length; ++i) {
            term += alphabet[rng() % (i == 0 ? 26 : alphabet.size())];
        }
        packed.insert(volbuild::PackKey(term));
    }
    Keys keys;
    for (const auto& key : packed) {
        keys.items.push_back({key, ValueOf(keys.items.size())});
        keys.texts.push_back(volbuild::UnpackKey(key));
    }
    return keys;
}

// Terms given as text (in any order), packed and sorted.
inline Keys TermsOf(const std::vector<std::string>& terms) {
    std::set<volbuild::Bytes> packed;
    for (const auto& t : terms) {
        packed.insert(volbuild::PackKey(t));
    }
    Keys keys;
    for (const auto& key : packed) {
        keys.items.push_back({key, ValueOf(keys.items.size())});
        keys.texts.push_back(volbuild::UnpackKey(key));
    }
    return keys;
}

class BtreeTest : public errtest::RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        NativeSetReaperHandler(errtest::ThrowingReaper);
    }
    void TearDown() override { RuntimeTest::TearDown(); }

    std::string WriteTree(const std::string& name, const Keys& keys,
                          const volbuild::BtreeOptions& opt = {}) {
        return WriteBytes(name, volbuild::BuildBtree(keys.items, opt));
    }
    std::string WriteBytes(const std::string& name, const volbuild::Bytes& bytes) {
        return WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    // Opens and activates a reader.
    void Open(StndBtreeObject_t* bt, const std::string& path, i32 kind = BTREE_KIND_TERM) {
        StndBtreePtrCreate(bt, path.c_str(), kind);
        bt->Activate(bt);
    }
    static void Close(StndBtreeObject_t* bt) {
        bt->DeActivate(bt);
        bt->Destroy(bt);
    }

    // Every key text from First on with Next (at most limit steps).
    static std::vector<std::string> WalkForward(StndBtreeObject_t* bt, size_t limit) {
        std::vector<std::string> out;
        BtreeEntry_t e{};
        for (int ok = bt->First(bt, &e); ok && out.size() < limit; ok = bt->Next(bt, &e)) {
            out.push_back(e.key);
        }
        return out;
    }
    static std::vector<std::string> WalkBackward(StndBtreeObject_t* bt, size_t limit) {
        std::vector<std::string> out;
        BtreeEntry_t e{};
        for (int ok = bt->Last(bt, &e); ok && out.size() < limit; ok = bt->Prev(bt, &e)) {
            out.push_back(e.key);
        }
        return out;
    }
};

}  // namespace btreetest
