// Starting and stopping the fake NEB server (tools/fakeneb) from tests.
//
// The program is found through the environment variable KV_FAKENEB (its
// Unix path; the test command sets it); natively a build-time path is the
// fallback. The server is always the native Linux program: the Windows
// tests run under Wine, which starts a Linux program given by its Z: path,
// and they share the fixture directory with it under /tmp (Z:\tmp).
//
//   kvtest::FakeNeb server(script);             // 127.0.0.1, port from the system
//   kvtest::FakeNeb served(kvtest::FakeNeb::Served{{volumeDir}, {"alice:pw1"}});
//                                               // real volumes through the core
//   std::string address = server.Address();     // "TCP/2/127.0.0.1/<port>"
//   auto lines = server.Transcript();           // the messages it received
// The destructor stops it (stop file) and waits for it to finish. A server
// that cannot be started ends the program with the reason: the run fails.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/testsupport/tempdir.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kvtest {

class FakeNeb {
  public:
    // What a server of real volumes serves (kvfakeneb --serve): the volume
    // directories (Unix paths) and its users as NAME:PASSWORD.
    struct Served {
        std::vector<std::string> volumes;
        std::vector<std::string> users;
        int level = 0;  // the protocol level it claims (0: its own default)
    };

    explicit FakeNeb(const std::string& script, const std::string& address = "127.0.0.1")
        : address_(address) {
        Prepare();
        WriteText("script.txt", script);
        Start({"--script", Unix("script.txt")});
    }

    // `program` names the server program (its Unix path) when it is not
    // KV_FAKENEB's: the Windows tests' own build of it serves no volumes.
    explicit FakeNeb(const Served& served, const std::string& address = "127.0.0.1",
                     const std::string& program = "")
        : address_(address) {
        Prepare();
        std::vector<std::string> args;
        for (const std::string& v : served.volumes)
            args.insert(args.end(), {"--serve", v});
        // The users in a file, as scripts/run.sh gives them: a password on
        // the command line is every user's of the machine to read.
        if (!served.users.empty()) {
            std::string lines;
            for (const std::string& u : served.users)
                lines += u + "\n";
            WriteText("users.txt", lines);
            args.insert(args.end(), {"--users", Unix("users.txt")});
        }
        if (served.level != 0)
            args.insert(args.end(), {"--level", std::to_string(served.level)});
        Start(args, program);
    }

    ~FakeNeb() { Stop(); }

    FakeNeb(const FakeNeb&) = delete;
    FakeNeb& operator=(const FakeNeb&) = delete;

  private:
    // A fixture directory of its own, nothing left in it.
    // The name must be new: a directory left by an earlier program (Windows
    // process ids repeat from one Wine run to the next, and a program that
    // crashed never removed its own) may hold a port file naming a server
    // that is gone, or belong to a test running now in another prefix.
    void Prepare() {
        for (int attempt = 0; attempt < 100; ++attempt) {
            unixDir_ = "/tmp/kvneb_" + kvtest::UniqueNamePart();
            if (MakeDirectory())
                return;
        }
        Fail("cannot make a fixture directory under /tmp");
    }

  public:
    // The port the server listens on (0 when it did not start).
    int Port() const { return port_; }

    // "TCP/2/<address>/<port>".
    std::string Address() const { return "TCP/2/" + address_ + "/" + std::to_string(port_); }

    // The transcript's lines so far.
    std::vector<std::string> Transcript() const {
        std::vector<std::string> lines;
        std::ifstream in(Local("transcript.txt"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Transcript lines of requests of one type: their bodies.
    std::vector<std::string> Requests(int type) const {
        std::vector<std::string> bodies;
        std::string tag = " " + std::to_string(type) + " ";
        for (const std::string& line : Transcript()) {
            size_t first = line.find(' ');
            if (first == std::string::npos || line.compare(first, tag.size(), tag) != 0)
                continue;
            // "<conn> <type> <id> <flags> <body>"
            size_t at = first;
            for (int field = 0; field < 3 && at != std::string::npos; ++field)
                at = line.find(' ', at + 1);
            bodies.push_back(at == std::string::npos ? "" : line.substr(at + 1));
        }
        return bodies;
    }

    // Stops the server and waits until it has finished.
    void Stop() {
        if (!running_)
            return;
        running_ = false;
        WriteText("stop", "");
        // Bounded by the clock, not by a count of polls: on a loaded machine
        // each poll under Wine may take far longer than its nominal sleep.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Exists("port.done") && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
#if !defined(_WIN32)
        if (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
#endif
        RemoveFixtureDirectory();
    }

  private:
    static std::string Program() {
        const char* env = std::getenv("KV_FAKENEB");
        if (env != nullptr && *env != '\0')
            return env;
#if defined(KV_FAKENEB_FILE) && !defined(_WIN32)
        return KV_FAKENEB_FILE;
#else
        return "";
#endif
    }

    // The path of a fixture file as this program names it.
    std::string Local(const std::string& name) const {
#if defined(_WIN32)
        std::string path = "Z:" + unixDir_ + "/" + name;
        for (char& c : path)
            if (c == '/')
                c = '\\';
        return path;
#else
        return unixDir_ + "/" + name;
#endif
    }

    std::string Unix(const std::string& name) const {
        return unixDir_ + "/" + name;
    }

    bool Exists(const std::string& name) const {
        std::ifstream in(Local(name));
        return static_cast<bool>(in);
    }

    // The fixture directory holds files only (script, port, transcript,
    // stop). Under Wine it is removed file by file with the system's own
    // calls: the C++ library's recursive removal on drive Z: has been seen
    // to walk the directory for minutes.
    void RemoveFixtureDirectory() {
#if defined(_WIN32)
        const std::string dir = Local("");
        WIN32_FIND_DATAA found;
        HANDLE search = ::FindFirstFileA((dir + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    ::DeleteFileA((dir + found.cFileName).c_str());
            while (::FindNextFileA(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryA(dir.substr(0, dir.size() - 1).c_str());
#else
        std::error_code ignored;
        std::filesystem::remove_all(unixDir_, ignored);
#endif
    }

    // True when the directory was made here (false when it exists).
    bool MakeDirectory() {
#if defined(_WIN32)
        std::string dir = Local("");
        dir.pop_back();
        return ::CreateDirectoryA(dir.c_str(), nullptr) != 0;
#else
        return ::mkdir(unixDir_.c_str(), 0700) == 0;
#endif
    }

    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream out(Local(name), std::ios::binary);
        out << text;
    }

    void Start(const std::vector<std::string>& what, const std::string& chosen = "") {
        std::string program = chosen.empty() ? Program() : chosen;
        if (program.empty())
            Fail("KV_FAKENEB must name the fake server program");
        std::vector<std::string> args = {program};
        args.insert(args.end(), what.begin(), what.end());
        args.insert(args.end(),
                    {"--portfile", Unix("port"), "--transcript", Unix("transcript.txt"),
                     "--stopfile", Unix("stop"), "--addr", address_, "--lifetime", "180"});
#if defined(_WIN32)
        std::string exe = "Z:" + program;
        for (char& c : exe)
            if (c == '/')
                c = '\\';
        std::string line = "\"" + exe + "\"";
        for (size_t i = 1; i < args.size(); ++i)
            line += " \"" + args[i] + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        BOOL ok = ::CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &pi);
        if (!ok)
            Fail("CreateProcess " + exe + " failed: " + std::to_string(::GetLastError()));
        // Wine starts a Linux program outside its own process table: it answers
        // with no process handle and a thread handle that is not one. Closing
        // that value closed whatever handle of ours had it (a socket made
        // later found its handle gone).
        if (pi.hProcess != nullptr) {
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
#else
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            Fail("cannot start " + program);
#endif
        running_ = true;
        for (int i = 0; i < 4000 && port_ == 0; ++i) {
            std::ifstream in(Local("port"));
            if (!(in >> port_)) {
                port_ = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        if (port_ == 0)
            Fail("the fake server did not start: " + program);
    }

    [[noreturn]] static void Fail(const std::string& why) {
        std::fprintf(stderr, "kvtest::FakeNeb: %s\n", why.c_str());
        std::fflush(stderr);
        std::abort();
    }

    std::string address_;
    std::string unixDir_;
    int port_ = 0;
    bool running_ = false;
#if !defined(_WIN32)
    pid_t pid_ = 0;
#endif
};

}  // namespace kvtest
