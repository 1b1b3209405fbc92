// Shared pieces of the memory manager's tests: a fixture that starts each
// test from the load state with fatal ends and assertions observable, a heap
// that refuses on demand, a configuration filler for mmInit and a scratch
// working directory for the log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime/config.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/testreset.h"
#include "tools/testsupport/tempdir.h"

namespace mmtest {

// Thrown by the test reaper: a fatal end reached the reaper.
struct FatalEnd {};

inline int g_asserts = 0;
inline std::string g_lastAssert;

inline int RecordAssert(const char* expression, const char*, int) {
    ++g_asserts;
    g_lastAssert = expression != nullptr ? expression : "";
    return 0;
}

inline int ThrowingReaper() {
    throw FatalEnd{};
}

inline void InstallHandlers() {
    NativeSetAssertHandler(RecordAssert);
    NativeSetReaperHandler(ThrowingReaper);
}

class MemoryTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetProcessStateForTests();
        InstallHandlers();
        g_asserts = 0;
        g_lastAssert.clear();
        base = mmNBytes(MM_NB_USED);
    }
    void TearDown() override { ResetProcessStateForTests(); }
    // Net use when the test began: other modules' process-wide handles may
    // still be alive, so figures are checked relative to it.
    u32 base = 0;
    // A budget of `bytes` beyond what was in use when the test began.
    std::string budget(u32 bytes) const { return std::to_string(base + bytes); }

    int asserts() const { return g_asserts; }
    const std::string& lastAssert() const { return g_lastAssert; }
    u32 fatalCode() const { return LastErrorCode(); }
    // After a fatal end the error module refuses further ones (its ending
    // flag): start it afresh.
    void resetFatal() {
        ErrorResetForTests();
        InstallHandlers();
    }
};

// A heap that refuses while failAll is set (after letting passFirst calls
// through), or for the next failNext calls. Installed for its lifetime.
struct FailingHeap {
    bool failAll = false;
    int passFirst = 0;
    int failNext = 0;
    int refusals = 0;

    FailingHeap() {
        current() = this;
        static const mmHeap heap = {Alloc, AllocZero, Resize, Release};
        mmSetHeapForTests(&heap);
    }
    ~FailingHeap() {
        mmSetHeapForTests(nullptr);
        current() = nullptr;
    }
    FailingHeap(const FailingHeap&) = delete;
    FailingHeap& operator=(const FailingHeap&) = delete;

  private:
    static FailingHeap*& current() {
        static FailingHeap* heap = nullptr;
        return heap;
    }
    static bool refuse() {
        FailingHeap* h = current();
        if (h == nullptr)
            return false;
        if (h->failAll && h->passFirst > 0) {
            --h->passFirst;
            return false;
        }
        if (h->failAll || h->failNext > 0) {
            if (h->failNext > 0)
                --h->failNext;
            ++h->refusals;
            return true;
        }
        return false;
    }
    static void* Alloc(size_t n) { return refuse() ? nullptr : std::malloc(n); }
    static void* AllocZero(size_t c, size_t n) { return refuse() ? nullptr : std::calloc(c, n); }
    static void* Resize(void* p, size_t n) { return refuse() ? nullptr : std::realloc(p, n); }
    static void Release(void* p) { std::free(p); }
};

inline std::vector<std::pair<std::string, std::string>>& Items() {
    static std::vector<std::pair<std::string, std::string>> items;
    return items;
}

inline void FillItems(void* config, const void*) {
    for (const auto& [tag, value] : Items()) {
        ConfigStoreItem(static_cast<ConfigObject_t*>(config), tag.c_str(), value.c_str(),
                        static_cast<u32>(value.size() + 1));
    }
}

// mmInit with these "MM." items.
inline void* InitWith(std::vector<std::pair<std::string, std::string>> items) {
    Items() = std::move(items);
    return mmInit("LORVANEX.INI", FillItems, 0xC000, 0);
}

// Runs the body inside an error trap; 1 when a jump landed there.
inline int RunInTrap(const std::function<void()>& body) {
    return ErrorTrapRun([&] { body(); });
}

inline u32 PendingCode() {
    return LastErrorCode();
}

// A fresh scratch directory as the working directory, for its lifetime.
struct TempCwd {
    std::filesystem::path old;
    std::filesystem::path dir;
    TempCwd() {
        old = std::filesystem::current_path();
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        dir = kvtest::UniqueTempDir(std::string("kv_mm_") + info->name());
        std::filesystem::current_path(dir);
    }
    ~TempCwd() {
        std::filesystem::current_path(old);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace mmtest
