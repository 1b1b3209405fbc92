// The LARGE volume, built once per test run and shared by every test program
// and shard that reads it. Building 50,000 records takes tens of seconds under
// the sanitizers, and several suites read the same volume.
//
// Under CTest the volume goes into the test cache the run names in
// KV_TEST_CACHE (the run empties it first, so a rebuilt builder never meets
// an older volume). The first process to take the lock builds; the others
// wait for it. A wait that runs too long, or a lock whose holder has died,
// makes the waiter build a private copy instead, as does a test program run
// by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/testsupport/tempdir.h"
#include "tools/volbuild/volbuild.h"

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#endif

namespace kvtest {

// A LARGE volume as a test reads it: the directory and what the builder said
// of the database (its files' bytes are on disk, not here).
struct LargeVolume {
    std::string dir;
    volbuild::DatabaseFiles files;
};

namespace sharedlarge {

namespace fs = std::filesystem;

inline std::string Key(const volbuild::LargeOptions& o) {
    std::ostringstream key;
    key << "large_" << o.seed << "_" << o.records << "_" << static_cast<int>(o.layout) << "_"
        << static_cast<int>(o.text) << "_" << static_cast<long>(o.bitmapShare * 1e6) << "_"
        << (o.recordRangeItems ? 1 : 0) << "_" << o.btree.maxEntriesPerPage << "_"
        << o.btree.maxBytesPerPage << "_" << (o.btree.oldLimit ? 1 : 0);
    return key.str();
}

// The description beside the volume: first and last record, the index
// statistics, the record numbers and the settings (length-prefixed texts).
inline void Save(const fs::path& file, const volbuild::DatabaseFiles& f) {
    std::ofstream out(file, std::ios::binary);
    out << f.firstRecord << ' ' << f.lastRecord << ' ' << f.stats.terms << ' ' << f.stats.fieldTerms
        << ' ' << f.stats.inlineOne << ' ' << f.stats.inlineTwo << ' ' << f.stats.lists << ' '
        << f.stats.bitmaps << '\n'
        << f.recordNumbers.size() << '\n';
    for (uint32_t n : f.recordNumbers) {
        out << n << ' ';
    }
    out << '\n' << f.settings.size() << '\n';
    for (const auto& [tag, value] : f.settings) {
        out << tag.size() << ' ' << value.size() << ' ' << tag << value << '\n';
    }
}

inline bool Load(const fs::path& file, volbuild::DatabaseFiles& f) {
    std::ifstream in(file, std::ios::binary);
    size_t count = 0;
    in >> f.firstRecord >> f.lastRecord >> f.stats.terms >> f.stats.fieldTerms >>
        f.stats.inlineOne >> f.stats.inlineTwo >> f.stats.lists >> f.stats.bitmaps >> count;
    f.recordNumbers.resize(in ? count : 0);
    for (uint32_t& n : f.recordNumbers) {
        in >> n;
    }
    in >> count;
    for (size_t i = 0; in && i < count; ++i) {
        size_t tagSize = 0, valueSize = 0;
        in >> tagSize >> valueSize;
        in.get();
        std::string tag(tagSize, '\0'), value(valueSize, '\0');
        in.read(tag.data(), static_cast<std::streamsize>(tagSize));
        in.read(value.data(), static_cast<std::streamsize>(valueSize));
        f.settings.emplace_back(std::move(tag), std::move(value));
    }
    return static_cast<bool>(in);
}

inline LargeVolume BuildInto(const fs::path& dir, const volbuild::LargeOptions& o) {
    LargeVolume v{dir.string(), volbuild::BuildLarge(dir.string(), o).databases[0]};
    v.files.files.clear();  // the bytes are on disk; keep the description small
    v.files.volumeFiles.clear();
    return v;
}

// Whether the process named in a lock file has gone (a lock left behind).
inline bool LockHolderGone(const fs::path& lock) {
#if defined(_WIN32)
    (void)lock;
    return false;
#else
    std::ifstream in(lock / "pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 0) {
        return false;  // being written: give the holder time
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// Builds the volume under the lock, or waits for the process that holds it.
// Empty: the caller builds a private copy.
inline bool FromCache(const fs::path& cache, const std::string& key,
                      const volbuild::LargeOptions& o, LargeVolume& v) {
    const fs::path ready = cache / key, lock = cache / (key + ".lock");
    std::error_code ec;
    fs::create_directories(cache, ec);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Load(ready / "built.txt", v.files)) {
            v.dir = ready.string();
            return true;
        }
        v.files = {};
        if (fs::create_directory(lock, ec)) {
            std::ofstream(lock / "pid") << KV_TEST_PID();
            const fs::path work = cache / (key + ".work");
            fs::remove_all(work, ec);
            LargeVolume built = BuildInto(work, o);
            Save(work / "built.txt", built.files);
            fs::rename(work, ready, ec);
            fs::remove_all(lock, ec);
            continue;  // read it back as every other process does
        }
        if (LockHolderGone(lock)) {
            fs::remove_all(lock, ec);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace sharedlarge

// The LARGE volume of these options, shared by the whole test run; without a
// test cache, by the process.
// The volume is read only: a test that changes files builds its own.
inline const LargeVolume& SharedLarge(const volbuild::LargeOptions& o = {}) {
    // Private copies go when the process ends; the cache stays for the run.
    struct Built {
        std::map<std::string, LargeVolume> volumes;
        std::vector<std::string> privateDirs;
        ~Built() {
            for (const std::string& dir : privateDirs) {
                std::error_code ignored;
                std::filesystem::remove_all(dir, ignored);
            }
        }
    };
    static std::mutex mutex;
    static Built built;
    const std::lock_guard<std::mutex> hold(mutex);
    const std::string key = sharedlarge::Key(o);
    auto found = built.volumes.find(key);
    if (found != built.volumes.end()) {
        return found->second;
    }
    LargeVolume v;
    const char* cache = std::getenv("KV_TEST_CACHE");
    if (cache == nullptr || *cache == '\0' || !sharedlarge::FromCache(cache, key, o, v)) {
        v = sharedlarge::BuildInto(UniqueTempDir("kv_" + key), o);
        built.privateDirs.push_back(v.dir);
    }
    return built.volumes.emplace(key, std::move(v)).first->second;
}

}  // namespace kvtest
