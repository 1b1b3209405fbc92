// kvfakeneb: a fake NEB library server for tests.
//
//   kvfakeneb --script FILE --portfile FILE [--transcript FILE] [--addr A]
//             [--lifetime SECONDS] [--stopfile FILE]
//
// Binds A (a loopback address, 127.0.0.1 by default) on a port the system
// picks, writes that port to the port file (whole, by renaming), serves any
// number of connections one message at a time, and appends every message it
// receives to the transcript:
//   <connection> <type> <id> <flags> <body with bytes outside 32-126 as \xHH>
// plus "<connection> OPEN" and "<connection> CLOSED" lines. It ends on a
// control message (type 0x7E00, body "QUIT"), when the stop file appears, or
// when its lifetime (default 300 s) is over, and then writes the port file's
// name + ".done".
//
//   kvfakeneb --serve VOLUME_DIR [--serve VOLUME_DIR]... --portfile FILE
//             [--user NAME:PASSWORD]... [--users FILE] [--level N] [--sessions N] [...]
//
// serves the databases of real volumes through the core (volserve.h) in
// place of a script's: a server of level N (9 by default) that lets in the
// users given (login mode 1; no user: no login asked; --users reads
// NAME:PASSWORD lines from a file, which keeps the passwords off the command
// line that every user of the machine can read), at most N sessions at
// once (8 by default; a script's server keeps any number). Each request is logged (to the
// transcript, or to standard error without one), passwords masked; passwords are never logged.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fakeneb/responder.h"
#if defined(KV_FAKENEB_SERVE)
#include "tools/fakeneb/volserve.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using fakeneb::Bytes;

struct Pending {
    Clock::time_point due;
    fakeneb::Output output;
};

struct Client {
    int fd = -1;
    int number = 0;
    Bytes in;
    fakeneb::Connection state;
    std::deque<Pending> queue;
    bool closed = false;
};

struct Options {
    std::string script, portFile, transcript, address = "127.0.0.1", stopFile;
    int lifetime = 300;
    std::vector<std::string> volumes;                        // --serve
    std::vector<std::pair<std::string, std::string>> users;  // --user
    int level = 9;
    size_t sessions = 0;  // at once; 0: no bound (a script), 8 serving volumes
};

bool gMaskPasswords = false;

// The body with the values of password items left out (a served volume's
// transcript is a log a person reads).
std::string MaskedPasswords(std::string text) {
    for (const char* key : {"PASSWORD=", "PW="}) {
        const std::string k = key;
        for (size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + 1)) {
            if (at > 0 && text[at - 1] != ';')
                continue;
            size_t from = at + k.size(), to = from;
            if (to < text.size() && text[to] == '\'') {
                for (++to; to < text.size(); ++to) {
                    if (text[to] != '\'')
                        continue;
                    if (to + 1 < text.size() && text[to + 1] == '\'') {
                        ++to;
                        continue;
                    }
                    ++to;
                    break;
                }
            }
            while (to < text.size() && text[to] != ';')
                ++to;
            text.replace(from, to - from, "********");
        }
    }
    return text;
}

std::FILE* gTranscript = nullptr;

void Note(const std::string& line) {
    if (gTranscript == nullptr)
        return;
    std::fputs(line.c_str(), gTranscript);
    std::fputc('\n', gTranscript);
    std::fflush(gTranscript);
}

std::string Escaped(const Bytes& m, size_t from) {
    std::string out;
    for (size_t i = from; i < m.size(); ++i) {
        unsigned char c = m[i];
        if (c >= 32 && c <= 126 && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

bool SendAll(int fd, const std::uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// Sends what is due; false when the client is to be closed.
bool Flush(Client& c) {
    auto now = Clock::now();
    while (!c.queue.empty() && c.queue.front().due <= now) {
        fakeneb::Output o = std::move(c.queue.front().output);
        c.queue.pop_front();
        bool ok = true;
        if (o.bytewise) {
            for (size_t i = 0; ok && i < o.bytes.size(); ++i)
                ok = SendAll(c.fd, &o.bytes[i], 1);
        } else if (!o.bytes.empty()) {
            ok = SendAll(c.fd, o.bytes.data(), o.bytes.size());
        }
        if (!ok || o.closeAfter)
            return false;
    }
    return true;
}

// Takes every whole message out of the client's input; false when the
// client is to be closed.
bool Serve(Client& c, fakeneb::Responder& responder, bool* quit) {
    while (c.in.size() >= 14) {
        fakeneb::Header h;
        if (!fakeneb::ReadHeader(c.in.data(), &h) || h.length < 14) {
            Note(std::to_string(c.number) + " BADMESSAGE");
            return false;
        }
        if (c.in.size() < h.length)
            break;
        Bytes message(c.in.begin(), c.in.begin() + h.length);
        c.in.erase(c.in.begin(), c.in.begin() + h.length);
        const std::string body = Escaped(message, 14);
        Note(std::to_string(c.number) + " " + std::to_string(h.type) + " " + std::to_string(h.id) +
             " " + std::to_string(h.flags) + " " + (gMaskPasswords ? MaskedPasswords(body) : body));
        auto due = Clock::now();
        if (!c.queue.empty() && c.queue.back().due > due)
            due = c.queue.back().due;
        for (fakeneb::Output& o : responder.Answer(h, message, c.state, quit)) {
            auto at = std::max(due, Clock::now() + std::chrono::milliseconds(o.delayMs));
            due = at;
            c.queue.push_back(Pending{at, std::move(o)});
        }
    }
    return true;
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The NAME:PASSWORD lines of a users file (line ends CR LF or LF; empty
// lines passed over); false when it cannot be read or a line has no colon.
bool ReadUsers(const std::string& path, std::vector<std::pair<std::string, std::string>>* users) {
    std::string text;
    if (!ReadFile(path, &text))
        return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return false;
        users->emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

#if defined(KV_FAKENEB_SERVE)
// The script of a served volume: who the server says it is and whom it
// lets in; the databases are the volumes'.
fakeneb::Script ServedScript(
    const Options& o, std::vector<std::vector<std::pair<std::string, std::string>>> databases) {
    fakeneb::Script script;
    script.info = {{"SERVERID", "LVXFAKE"},
                   {"SERVERNAME", "Lorvanex fake server"},
                   {"SERVERTYPE", "7"},
                   {"PREFIX", "VX$"},
                   {"VERSION", std::to_string(o.level)},
                   {"LOGINREQ", o.users.empty() ? "0" : "1"}};
    for (const auto& [user, password] : o.users)
        script.users[user] = password;
    script.databases = std::move(databases);
    return script;
}
#endif

int Usage() {
    std::fprintf(
        stderr,
        "usage: kvfakeneb --script FILE --portfile FILE [--transcript FILE] [--addr A]\n"
        "                 [--lifetime SECONDS] [--stopfile FILE]\n"
        "       kvfakeneb --serve VOLUME_DIR... --portfile FILE [--user NAME:PASSWORD]...\n"
        "                 [--users FILE]\n"
        "                 [--level N] [--sessions N] [--transcript FILE] [--addr A]\n"
        "                 [--lifetime SECONDS] [--stopfile FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--script")
            o.script = value;
        else if (key == "--portfile")
            o.portFile = value;
        else if (key == "--transcript")
            o.transcript = value;
        else if (key == "--addr")
            o.address = value;
        else if (key == "--lifetime")
            o.lifetime = std::atoi(value.c_str());
        else if (key == "--stopfile")
            o.stopFile = value;
        else if (key == "--serve")
            o.volumes.push_back(value);
        else if (key == "--user" && value.find(':') != std::string::npos)
            o.users.emplace_back(value.substr(0, value.find(':')),
                                 value.substr(value.find(':') + 1));
        else if (key == "--users") {
            if (!ReadUsers(value, &o.users)) {
                std::fprintf(stderr, "kvfakeneb: cannot read the users of %s\n", value.c_str());
                return 2;
            }
        } else if (key == "--level")
            o.level = std::atoi(value.c_str());
        else if (key == "--sessions")
            o.sessions = static_cast<size_t>(std::max(1, std::atoi(value.c_str())));
        else
            return Usage();
    }
    const bool serving = !o.volumes.empty();
    if (serving && o.sessions == 0)
        o.sessions = 8;
    if ((o.script.empty() == !serving) || o.portFile.empty())
        return Usage();
    std::string text, error;
    fakeneb::Script script;
#if defined(KV_FAKENEB_SERVE)
    std::unique_ptr<fakeneb::VolumeServer> volumes;
#endif
    if (serving) {
#if defined(KV_FAKENEB_SERVE)
        volumes = std::make_unique<fakeneb::VolumeServer>();
        if (!volumes->Start(o.volumes, o.portFile + ".rsc", &error)) {
            std::fprintf(stderr, "kvfakeneb: %s\n", error.c_str());
            return 1;
        }
        script = ServedScript(o, volumes->DatabaseList());
        std::string codes;
        for (const auto& db : script.databases)
            for (const auto& item : db)
                if (item.first == "DBID")
                    codes += " " + item.second;
        std::fprintf(stderr, "kvfakeneb: serving%s\n", codes.c_str());
        gMaskPasswords = true;
#else
        std::fprintf(stderr, "kvfakeneb: this build serves scripts only\n");
        return 1;
#endif
    } else if (!ReadFile(o.script, &text) || !fakeneb::ParseScript(text, &script, &error)) {
        std::fprintf(stderr, "kvfakeneb: cannot read %s %s\n", o.script.c_str(), error.c_str());
        return 1;
    }
    if (!o.transcript.empty())
        gTranscript = std::fopen(o.transcript.c_str(), "ab");
    else if (serving)
        gTranscript = stderr;

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    if (::inet_pton(AF_INET, o.address.c_str(), &address.sin_addr) != 1 ||
        (ntohl(address.sin_addr.s_addr) >> 24) != 127) {
        std::fprintf(stderr, "kvfakeneb: %s is not a loopback address\n", o.address.c_str());
        return 1;
    }
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("kvfakeneb: bind");
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    fakeneb::Responder responder(script, o.address, port);
#if defined(KV_FAKENEB_SERVE)
    if (serving)
        responder.SetDatabaseSource(volumes.get());
#endif
    {
        std::string temporary = o.portFile + ".tmp";
        std::FILE* f = std::fopen(temporary.c_str(), "wb");
        if (f == nullptr)
            return 1;
        std::fprintf(f, "%d\n", port);
        std::fclose(f);
        std::rename(temporary.c_str(), o.portFile.c_str());
    }

    auto end = Clock::now() + std::chrono::seconds(o.lifetime);
    std::vector<std::unique_ptr<Client>> clients;
    int served = 0;
    bool quit = false;
    while (!quit && Clock::now() < end && !Exists(o.stopFile)) {
        std::vector<pollfd> fds = {{listener, POLLIN, 0}};
        int timeout = 10;
        for (auto& c : clients) {
            fds.push_back({c->fd, POLLIN, 0});
            if (!c->queue.empty()) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                                c->queue.front().due - Clock::now())
                                .count();
                timeout =
                    static_cast<int>(std::max<long long>(0, std::min<long long>(timeout, wait)));
            }
        }
        ::poll(fds.data(), fds.size(), timeout);
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                auto c = std::make_unique<Client>();
                c->fd = fd;
                c->number = ++served;
                c->state.number = c->number;
                Note(std::to_string(c->number) + " OPEN");
                if (o.sessions != 0 && clients.size() >= o.sessions) {
                    // Bounded: one session more than allowed is hung up on.
                    Note(std::to_string(c->number) + " REFUSED");
                    ::close(fd);
                } else {
                    clients.push_back(std::move(c));
                }
            }
        }
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& c = *clients[i];
            if (i + 1 < fds.size() && fds[i + 1].fd == c.fd &&
                (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::uint8_t buffer[4096];
                ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    c.closed = true;
                } else {
                    c.in.insert(c.in.end(), buffer, buffer + got);
                    if (!Serve(c, responder, &quit))
                        c.closed = true;
                }
            }
            if (!c.closed && !Flush(c))
                c.closed = true;
        }
        for (auto it = clients.begin(); it != clients.end();) {
            if (!(*it)->closed) {
                ++it;
                continue;
            }
            Note(std::to_string((*it)->number) + " CLOSED");
#if defined(KV_FAKENEB_SERVE)
            if (serving)
                volumes->Closed((*it)->number);
#endif
            ::close((*it)->fd);
            it = clients.erase(it);
        }
    }
    for (auto& c : clients)
        ::close(c->fd);
    ::close(listener);
    if (gTranscript != nullptr && gTranscript != stderr)
        std::fclose(gTranscript);
    std::string done = o.portFile + ".done";
    if (std::FILE* f = std::fopen(done.c_str(), "wb"))
        std::fclose(f);
    return 0;
}
