// The volume-file targets' volumes in memory: the native layer's OS table
// (NativeOsCalls) answers opens, reads, sizes and stats of the files held
// here from memory, so that an input replaces a file's bytes without a write
// to the disk and every read of the volume is a copy. One held file can be
// watched for reads. The files stay on the
// disk as the builder wrote them, for the directory searches of the volume
// table (a replaced file's size is answered from memory). Paths not held
// here, and every write, go to the platform's calls. The held files opened
// are noted, so that a target learns which files the volume scan reads.
// The host path of each native path is remembered: nothing the targets
// read changes on the disk under them, and mapping a path looks at its
// directories on the disk each time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/runtime/native.h"
#include "core/runtime/volumes_os.h"

namespace kvfuzz {

class MemoryFiles {
  public:
    // Holds every file under the directory, by its host path.
    static void LoadTree(const std::filesystem::path& dir) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            Files()[Key(entry.path().string())] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // Replaces the bytes of one held file (a host path).
    static void Replace(const std::filesystem::path& path, const uint8_t* data, size_t size) {
        Files()[Key(path.string())].assign(reinterpret_cast<const char*>(data), size);
    }
    // Forgets the held files opened so far; WasOpened then tells whether a
    // held file (a host path) was opened since.
    static void ForgetOpened() { Opened().clear(); }
    static bool WasOpened(const std::filesystem::path& path) {
        const std::string* bytes = Held(path.string().c_str());
        return bytes && Opened().count(bytes) != 0;
    }
    // Watches one held file (a host path): WatchedWasRead then tells whether
    // it was read since.
    static void Watch(const std::filesystem::path& path) {
        Watched() = Held(path.string().c_str());
        WatchedRead() = false;
    }
    static bool WatchedWasRead() { return WatchedRead(); }
    // Puts the memory calls into the live table (again after every process
    // reset, which puts the platform's table back) and the remembering path
    // mapper over the volume table's (again after every start of the volume
    // table, which puts its own back).
    static void Install() {
        MappedPaths().clear();
        NativeSetPathMapper(MapPath);
        NativeOs& os = NativeOsCalls();
        os.open = Open;
        os.read = Read;
        os.write = Write;
        os.seek = Seek;
        os.tell = Tell;
        os.close = Close;
        os.fdSize = FdSize;
        os.pathStat = PathStat;
    }

  private:
    // Descriptors of memory files, far above those the system gives.
    static constexpr int kFirstFd = 1 << 24;
    // The longest host path remembered (longer ones fail to map, as they
    // would in the core's buffers).
    static constexpr u32 kMostPathChars = 4096;

    struct OpenFile {
        const std::string* bytes;
        i64 at;
    };

    static std::map<std::string, std::string>& Files() {
        static std::map<std::string, std::string> files;
        return files;
    }
    // Native path -> host path, or no entry for a path the map refused.
    static std::map<std::string, std::optional<std::string>, std::less<>>& MappedPaths() {
        static std::map<std::string, std::optional<std::string>, std::less<>> paths;
        return paths;
    }
    // The volume table's mapping (VolumeOsInstallPathMapping's), remembered.
    static bool MapPath(const char* native, char* out, u32 size) {
        auto known = MappedPaths().find(std::string_view(native));
        if (known == MappedPaths().end()) {
            std::string host(kMostPathChars, '\0');
            std::optional<std::string> answer;
            if (VolumeOsHostPath(native, host.data(), kMostPathChars) == 1)
                answer = host.c_str();
            known = MappedPaths().emplace(native, answer).first;
        }
        if (!known->second || known->second->size() + 1 > size)
            return false;
        std::memcpy(out, known->second->c_str(), known->second->size() + 1);
        return true;
    }

    static const std::string*& Watched() {
        static const std::string* watched = nullptr;
        return watched;
    }
    static bool& WatchedRead() {
        static bool read = false;
        return read;
    }
    static std::set<const std::string*>& Opened() {
        static std::set<const std::string*> opened;
        return opened;
    }
    static std::map<int, OpenFile>& Fds() {
        static std::map<int, OpenFile> fds;
        return fds;
    }
    static std::string Key(const std::string& host) {
        return std::filesystem::path(host).lexically_normal().string();
    }
    // The held file of a host path, null for one not held (remembered per
    // path as it is spelt: the held files are only replaced, never added).
    static const std::string* Held(const char* host) {
        static std::map<std::string, const std::string*, std::less<>> spelt;
        auto known = spelt.find(std::string_view(host));
        if (known == spelt.end()) {
            auto found = Files().find(Key(host));
            known = spelt.emplace(host, found == Files().end() ? nullptr : &found->second).first;
        }
        return known->second;
    }
    static bool Mine(int fd) { return fd >= kFirstFd; }

    static int Open(const char* path, int mode, int* error) {
        const std::string* bytes = Held(path);
        if (!bytes)
            return NativeOsPlatform().open(path, mode, error);
        if ((mode & (NATIVE_O_WRONLY | NATIVE_O_RDWR | NATIVE_O_CREAT | NATIVE_O_TRUNC)) != 0) {
            *error = NATIVE_OS_FAILED;  // the volume is read only
            return -1;
        }
        Opened().insert(bytes);
        int fd = kFirstFd;
        while (Fds().count(fd))
            ++fd;
        Fds()[fd] = {bytes, 0};
        return fd;
    }
    static i32 Read(int fd, void* buffer, u32 size, int* error) {
        if (!Mine(fd))
            return NativeOsPlatform().read(fd, buffer, size, error);
        OpenFile& f = Fds().at(fd);
        if (f.bytes == Watched())
            WatchedRead() = true;
        const i64 length = static_cast<i64>(f.bytes->size());
        const i64 n = f.at >= length ? 0 : std::min<i64>(size, length - f.at);
        std::memcpy(buffer, f.bytes->data() + f.at, static_cast<size_t>(n));
        f.at += n;
        return static_cast<i32>(n);
    }
    static i32 Write(int fd, const void* data, u32 size, int* error) {
        if (!Mine(fd))
            return NativeOsPlatform().write(fd, data, size, error);
        *error = NATIVE_OS_FAILED;
        return -1;
    }
    static i64 Seek(int fd, i64 offset) {
        if (!Mine(fd))
            return NativeOsPlatform().seek(fd, offset);
        if (offset < 0)
            return -1;
        return Fds().at(fd).at = offset;
    }
    static i64 Tell(int fd) { return Mine(fd) ? Fds().at(fd).at : NativeOsPlatform().tell(fd); }
    static int Close(int fd) {
        if (!Mine(fd))
            return NativeOsPlatform().close(fd);
        return Fds().erase(fd) == 1 ? 0 : -1;
    }
    static int FdSize(int fd, i64* size) {
        if (!Mine(fd))
            return NativeOsPlatform().fdSize(fd, size);
        *size = static_cast<i64>(Fds().at(fd).bytes->size());
        return 0;
    }
    static int PathStat(const char* path, i64* size, i64* mtime, int* error) {
        const int got = NativeOsPlatform().pathStat(path, size, mtime, error);
        if (const std::string* bytes = Held(path); bytes && got == 0)
            *size = static_cast<i64>(bytes->size());
        return got;
    }
};

}  // namespace kvfuzz
