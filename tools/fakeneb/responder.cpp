// The fake server's answers and faults.
#include "tools/fakeneb/responder.h"

#include <crypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

namespace fakeneb {

namespace {

// The items of one record, each with its type byte (the encoding of
// wire.h); an item cut short ends the list.
std::vector<Bytes> SplitItems(const Bytes& items) {
    // On a list that ends mid-item, the whole items before the cut are returned and the rest is
    // left out.
    std::vector<Bytes> out;
    const std::uint8_t* end = items.data() + items.size();
    for (const std::uint8_t* at = items.data(); at < end;) {
        const std::size_t size = ItemSize(at, end);
        // ItemSize gives 0 for an item that runs past the end. Without this break, at would stop
        // advancing and the loop would not end.
        if (size == 0)
            break;
        out.emplace_back(at, at + size);
        at += size;
    }
    return out;
}

// Rewrites the items of every record of a reply message (the length words
// around each record and the message's length follow).
void RebuildRecords(Bytes& m, const std::function<void(Bytes& items)>& change) {
    // The first 16 bytes, the record count at offset 14 among them, are copied as they stand, so m
    // must hold at least that many. The callers' isReply test makes sure of it.
    Bytes rebuilt(m.begin(), m.begin() + 16);
    size_t pos = 16;
    for (std::uint32_t r = 0; r < Get16(m.data() + 14) && pos + 2 <= m.size(); ++r) {
        std::uint32_t length = Get16(m.data() + pos);
        // Each record is a length word, its items and the same length word again, hence the 4
        // extra bytes. A record that would run past the message ends the walk.
        if (pos + 4 + length > m.size())
            break;
        Bytes items(m.begin() + static_cast<long>(pos + 2),
                    m.begin() + static_cast<long>(pos + 2 + length));
        change(items);
        size_t at = rebuilt.size();
        rebuilt.resize(at + 2);
        // Both length words are taken from the items after the change. A record of 3 item bytes in
        // a message of 23 bytes (16 + 2 + 3 + 2) that gains one byte gets two words of 4 and a
        // message length of 24.
        Put16(rebuilt, at, static_cast<std::uint32_t>(items.size()));
        rebuilt.insert(rebuilt.end(), items.begin(), items.end());
        at = rebuilt.size();
        rebuilt.resize(at + 2);
        Put16(rebuilt, at, static_cast<std::uint32_t>(items.size()));
        pos += 4 + length;
    }
    Put16(rebuilt, 2, static_cast<std::uint32_t>(rebuilt.size()));
    m = rebuilt;
}

}  // namespace

namespace {

// An optional minus and then digits only; an empty string or a lone "-" counts as text.
bool AllDigits(const std::string& s) {
    if (s.empty())
        return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    // The limit is ten characters, the minus included: "2147483647" passes as a number,
    // "-2147483648" has eleven and stays text.
    return s.size() < 11;
}

// An item from a script value: digits travel as a number.
void AddValue(Record& record, const std::string* value) {
    // An unknown keyword still takes up an item, so that the items of a record stay in step with
    // the keywords asked for.
    if (value == nullptr) {
        record.NoValue2();
    } else if (AllDigits(*value)) {
        record.Num(std::strtoll(value->c_str(), nullptr, 10));
    } else {
        record.Text(*value);
    }
}

// The first of several equal keywords wins. The pointer leads into items and holds only as long as
// that vector is unchanged; null means the keyword is not there.
const std::string* Lookup(const std::vector<std::pair<std::string, std::string>>& items,
                          const std::string& keyword) {
    for (const auto& item : items)
        if (item.first == keyword)
            return &item.second;
    return nullptr;
}

// The search goes on behind the text just put in, so a replacement that itself contains the
// placeholder is not expanded again. An empty from would match everywhere; the callers pass fixed
// placeholders.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

Bytes Join(const std::vector<Bytes>& messages) {
    Bytes all;
    for (const Bytes& m : messages)
        all.insert(all.end(), m.begin(), m.end());
    return all;
}

}  // namespace

// The 65536 counters cover each value of a 16-bit message type, which lets Answer index counts_ by
// the type directly.
Responder::Responder(Script script, std::string address, int port)
    : script_(std::move(script)), address_(std::move(address)), port_(port), counts_(65536, 0) {}

std::string Responder::Code(const std::string& text) {
    std::uint32_t h = 2166136261u;
    // The bytes are taken as unsigned so that values above 127 do not sign-extend into the upper
    // bits of the hash. The xor comes before the multiplication, as FNV-1a demands: "a" gives
    // e40c292c.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    char out[16];
    std::snprintf(out, sizeof out, "%08lx", static_cast<unsigned long>(h));
    return out;
}

// The login mode is the script's LOGINREQ value. A missing or non-numeric one gives 0, which
// PasswordMatches treats as a plain comparison.
int Responder::ModeOf() const {
    const std::string* mode = script_.Info("LOGINREQ");
    return mode != nullptr ? std::atoi(mode->c_str()) : 0;
}

// A missing file gives an empty text, the same as an empty file; RequestedFile therefore looks the
// name up first.
std::string Responder::FileText(const std::string& name) const {
    auto it = script_.files.find(name);
    if (it == script_.files.end())
        return std::string();
    return Replace(Replace(it->second, "${ADDR}", address_), "${PORT}", std::to_string(port_));
}

// Checks what the client sent against the script's password in the form the login mode asks for.
// Modes 2 and 3 work with the connection's salt, so the salt exchange in Login has to come before
// the login itself.
bool Responder::PasswordMatches(const std::string& user, const std::string& sent,
                                const Connection& connection) const {
    auto it = script_.users.find(user);
    if (it == script_.users.end())
        return false;
    const std::string& password = it->second;
    switch (ModeOf()) {
        case 1:
            return sent == Code(password);
        case 2: {
            crypt_data data{};
            const char* hashed = crypt_r(password.c_str(), connection.salt.c_str(), &data);
            // crypt_r returns null when it cannot hash with the given salt; the login then counts
            // as a wrong password.
            return hashed != nullptr && sent == hashed;
        }
        case 3:
            // The password is coded twice, the salt is appended to those eight digits, and the
            // whole is coded once more.
            return sent == Code(Code(Code(password)) + connection.salt);
        default:
            return sent == password;
    }
}

// Builds a message of type 1 under the request's id. Code 12 with "wrong password" gives the body
// UM='wrong password';DM='detail of 12';EC=12;
std::vector<Output> Responder::ErrorNotice(const Header& header, int code, const std::string& um) {
    std::string body = "UM='" + um + "';DM='detail of " + std::to_string(code) +
                       "';EC=" + std::to_string(code) + ";";
    Output out;
    out.bytes = EncodeText(1, header.id, 0, body);
    return {out};
}

// The checks run in a fixed order: salt request, scripted refusal, unknown user, password. A salt
// request returns before the refusals, so it uses none of them up, and a refused name need not be
// among the script's users.
std::vector<Output> Responder::Login(const Header& header, const Body& body,
                                     Connection& connection) {
    const std::string* user = body.Find({"USERNAME", "UN"});
    std::string name = user != nullptr ? *user : "";
    for (const std::string& want : body.info) {
        if (want != "SALT" && want != "SA")
            continue;
        // The salt exchange.
        connection.saltUser = name;
        // Kept on the connection because the password arrives in a later request, where
        // PasswordMatches needs the same salt.
        connection.salt = script_.salt;
        return {Output{EncodeReply(header.type, header.id, {Record().Text(script_.salt)})[0]}};
    }
    auto refusal = script_.refusals.find(name);
    if (refusal != script_.refusals.end()) {
        int used = 0;
        // The count belongs to the server and not to the connection, so a client that reconnects
        // goes on where it left off.
        for (auto& r : refusalsUsed_)
            if (r.first == name)
                used = ++r.second;
        if (used == 0) {
            refusalsUsed_.emplace_back(name, 1);
            used = 1;
        }
        // With times 2 the first and second attempts are refused and the third goes on to the
        // password check; times 0 refuses without end.
        if (refusal->second.times == 0 || used <= refusal->second.times)
            return ErrorNotice(header, refusal->second.code, "login refused");
    }
    if (script_.users.find(name) == script_.users.end())
        return ErrorNotice(header, 11, "unknown user");
    const std::string* password = body.Find({"PASSWORD", "PW"});
    if (password == nullptr || !PasswordMatches(name, *password, connection))
        return ErrorNotice(header, 12, "wrong password");
    // Success is a reply without records. Taking element 0 relies on EncodeReply giving one
    // message even for an empty list.
    return {Output{EncodeReply(header.type, header.id, {})[0]}};
}

// Picks the answer by message type. An empty result means that nothing is sent, and Answer then
// plays no faults either.
std::vector<Output> Responder::Reply(const Header& header, const Body& body,
                                     Connection& connection) {
    switch (header.type) {
        case 256: {
            Record r;
            for (const std::string& want : body.info)
                AddValue(r, script_.Info(want));
            return {Output{EncodeReply(header.type, header.id, {r})[0]}};
        }
        case 257:
            return Login(header, body, connection);
        case 10005:
            if (script_.newPasswordCode != 0)
                return ErrorNotice(header, script_.newPasswordCode, "password not changed");
            return {Output{EncodeReply(header.type, header.id, {})[0]}};
        case 280:
            return {Output{EncodeReply(header.type, header.id, {})[0]}};
        case 262: {
            std::vector<Record> records;
            for (const auto& db : script_.databases) {
                Record r;
                for (const std::string& want : body.info)
                    AddValue(r, Lookup(db, want));
                records.push_back(r);
            }
            std::vector<Output> out;
            // The list of databases may fill several messages, so each becomes a write of its own,
            // where the short replies take only the first.
            for (Bytes& m : EncodeReply(header.type, header.id, records))
                out.push_back(Output{std::move(m)});
            return out;
        }
        case 10099: {
            Record r;
            r.NumAs(0xF2, std::strtoll(script_.date.c_str(), nullptr, 10));
            r.NumAs(0xF2, std::strtoll(script_.time.c_str(), nullptr, 10));
            return {Output{EncodeReply(header.type, header.id, {r})[0]}};
        }
        case 258:
            return FileInfo(header, body, connection);
        case 259:
            return OpenFile(header, body, connection);
        case 261:
            return ReadFile(header, body);
        case 260: {
            const std::string* fh = body.Find({"FILEHANDLE", "FH"});
            int handle = fh != nullptr ? std::atoi(fh->c_str()) : 0;
            for (auto it = openFiles_.begin(); it != openFiles_.end(); ++it) {
                if (it->first != handle)
                    continue;
                // Erasing invalidates the iterator, so the loop must end here. A handle that is
                // not open gets the same empty reply as one that is.
                openFiles_.erase(it);
                break;
            }
            return {Output{EncodeReply(header.type, header.id, {})[0]}};
        }
        case 3:
            return {};
        default: {
            // The source is asked first, then the script's databases. Whoever sets handled decides
            // the answer, even if it is empty; only when neither does is the request refused with
            // code 99.
            bool handled = false;
            if (source_ != nullptr) {
                std::vector<Output> out =
                    source_->Answer(header, body, connection.number, &handled);
                if (handled)
                    return out;
            }
            std::vector<Output> out = DatabaseReply(header, body, connection, &handled);
            if (handled)
                return out;
            return ErrorNotice(header, 99, "unknown request");
        }
    }
}

// Fills text only from a file that exists, so callers can tell an empty file from a missing one by
// the return value.
bool Responder::RequestedFile(const Body& body, const Connection& connection,
                              std::string* text) const {
    const std::string* tag = body.Find({"TAG", "TG"});
    if (tag == nullptr)
        return false;
    const std::string* database = body.Find({"DBHANDLE", "DH"});
    if (source_ != nullptr && database != nullptr) {
        // A database's files are named "coretag:" and the tag its replies gave.
        const std::string prefix = "coretag:";
        // rfind from position 0 tests for a leading prefix: "coretag:a.gif" asks the source for
        // "a.gif", a tag without the prefix goes as it is. The script's files below are looked up
        // by the whole tag.
        const std::string name = tag->rfind(prefix, 0) == 0 ? tag->substr(prefix.size()) : *tag;
        if (source_->FileBytes(connection.number, std::atoi(database->c_str()), name, text))
            return true;
    }
    if (script_.files.find(*tag) == script_.files.end())
        return false;
    *text = FileText(*tag);
    return true;
}

std::vector<Output> Responder::FileInfo(const Header& header, const Body& body,
                                        const Connection& connection) {
    std::string text;
    if (!RequestedFile(body, connection, &text))
        return ErrorNotice(header, 12, "no such file");
    // Find cannot return null here, as RequestedFile has already failed for a request without a
    // tag. The date and time come from the script even when the source gave the text; without an
    // entry both are 0.
    auto when = script_.fileTimes.find(*body.Find({"TAG", "TG"}));
    std::pair<int, int> t =
        when != script_.fileTimes.end() ? when->second : std::pair<int, int>{0, 0};
    Record r;
    for (const std::string& want : body.info) {
        // The size is that of the text with its placeholders filled in, the same text OpenFile
        // keeps for reading.
        if (want == "FILESIZE" || want == "FS")
            r.Num(static_cast<std::int64_t>(text.size()));
        else if (want == "FILEDATE" || want == "FD")
            r.Num(t.first);
        else if (want == "FILETIME" || want == "FT")
            r.Num(t.second);
        else
            r.NoValue2();
    }
    return {Output{EncodeReply(header.type, header.id, {r})[0]}};
}

std::vector<Output> Responder::OpenFile(const Header& header, const Body& body,
                                        const Connection& connection) {
    std::string text;
    if (!RequestedFile(body, connection, &text))
        return ErrorNotice(header, 12, "no such file");
    // Handles count up from 1 and are not used again. 0 stays free, since reading and closing take
    // it for a request without a handle.
    int handle = nextFileHandle_++;
    // The size has to be taken before the text is moved into openFiles_.
    const auto size = static_cast<std::int64_t>(text.size());
    openFiles_.emplace_back(handle, std::move(text));
    Record r;
    for (const std::string& want : body.info) {
        if (want == "FILEHANDLE" || want == "FH")
            r.Num(handle);
        else if (want == "FILESIZE" || want == "FS")
            r.Num(size);
        else
            r.NoValue2();
    }
    return {Output{EncodeReply(header.type, header.id, {r})[0]}};
}

// Returns a slice of the text kept by OpenFile. Each read brings its own offset, so no position is
// remembered between reads. A missing offset reads from the start, a missing count asks for 0
// bytes.
std::vector<Output> Responder::ReadFile(const Header& header, const Body& body) {
    const std::string* fh = body.Find({"FILEHANDLE", "FH"});
    const std::string* sk = body.Find({"SEEKTO", "SK"});
    const std::string* nb = body.Find({"NBYTES", "NB"});
    int handle = fh != nullptr ? std::atoi(fh->c_str()) : 0;
    const std::string* found = nullptr;
    for (const auto& f : openFiles_)
        if (f.first == handle)
            found = &f.second;
    if (found == nullptr)
        return ErrorNotice(header, 12, "file not open");
    const std::string& text = *found;
    size_t at = sk != nullptr ? std::strtoul(sk->c_str(), nullptr, 10) : 0;
    size_t want = nb != nullptr ? std::strtoul(nb->c_str(), nullptr, 10) : 0;
    if (want > 960)
        want = 960;
    // Added after the cap on purpose of the script: with readExtra 8, a request for 2000 bytes
    // gets up to 968.
    want += static_cast<size_t>(script_.readExtra);  // a server that sends too much
    // An offset past the end is pulled back to it; otherwise the unsigned subtraction below would
    // wrap to a huge count.
    if (at > text.size())
        at = text.size();
    size_t n = std::min(want, text.size() - at);
    Bytes chunk(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + n));
    ReplyOptions options;
    // The flag marks that text remains. Of 2000 bytes read in steps of 960, the reads at 0 and 960
    // carry it and the one at 1920, with the last 80 bytes, does not.
    if (at + n < text.size())
        options.lastFlags = 0x10;
    return {Output{EncodeReply(header.type, header.id, {Record().Bin(chunk)}, options)[0]}};
}

std::vector<Output> Responder::Answer(const Header& header, const Bytes& message,
                                      Connection& connection, bool* quit) {
    // The body starts behind 14 bytes of header, so message must be at least that long.
    std::string text(message.begin() + 14, message.end());
    // Control messages return before the counting, and quit is written only here; the caller has
    // to set it to false beforehand.
    if (header.type == kControlType) {
        *quit = text == "QUIT";
        return {};
    }
    Body body = ParseBody(text);
    // The first request of a type is occurrence 1. The counters are shared by the server's
    // connections, so a fault for occurrence 2 may strike on another connection than the first
    // request.
    int occurrence = ++counts_[header.type];
    std::vector<Output> out = Reply(header, body, connection);
    // The fault loop takes the front element of out, which an empty list does not have.
    if (out.empty())
        return out;

    // The faults that apply, in script order.
    for (const Fault& f : script_.faults) {
        // -1 stands for any type, and likewise below for any occurrence. Matching faults add up,
        // each working on what the earlier ones left.
        if (f.type != -1 && f.type != header.type)
            continue;
        if (f.occurrence != -1 && f.occurrence != occurrence)
            continue;
        const std::string& a = f.action;
        // Base 0 lets the script write 16 as "0x10" as well; a leading 0 alone means octal.
        int n = static_cast<int>(std::strtol(f.argument.c_str(), nullptr, 0));
        // Fetched anew for each fault, because an earlier one may have replaced the list or put a
        // message in front. After "warning", for example, first is the warning and no longer the
        // reply.
        Bytes& first = out.front().bytes;
        bool isReply = first.size() >= 16 && (Get16(first.data() + 6) & kReplyBit);
        if (a == "delay") {
            for (Output& o : out)
                o.delayMs = n;
        } else if (a == "silence") {
            // Nothing is sent and the connection stays open, unlike "close" below, which sends an
            // empty write that ends it.
            return {};
        } else if (a == "close") {
            Output o;
            o.closeAfter = true;
            return {o};
        } else if (a == "drop") {
            Bytes all = Join({first});
            // The minimum keeps resize from padding a short message with zeros when n exceeds its
            // size.
            all.resize(std::min<size_t>(all.size(), static_cast<size_t>(n)));
            Output o;
            o.bytes = all;
            o.closeAfter = true;
            return {o};
        } else if (a == "bytewise") {
            for (Output& o : out)
                o.bytewise = true;
        } else if (a == "pair") {
            // The notice and the reply's messages go out in a single write, so the client has to
            // split them by their lengths.
            std::vector<Bytes> all = {EncodeText(6, 0, 0, "MG='paired notice';")};
            for (const Output& o : out)
                all.push_back(o.bytes);
            Output o;
            o.bytes = Join(all);
            out = {o};
        } else if (a == "badmagic") {
            first[1] = 0xCE;
        } else if (a == "wrongtype" && isReply) {
            // A request of type 256 is answered as 262 and others as 256, so the type never fits
            // the request.
            Put16(first, 6, (header.type == 256 ? 262 : 256) | kReplyBit);
        } else if (a == "id") {
            // The id is stored high word first: 70000 becomes 1 at offset 8 and 4464 at offset 10.
            Put16(first, 8, static_cast<std::uint32_t>(n) >> 16);
            Put16(first, 10, static_cast<std::uint32_t>(n) & 0xFFFF);
        } else if (a == "length") {
            Put16(first, 2, static_cast<std::uint32_t>(n));
        } else if (a == "reclen" && isReply && first.size() >= 20) {
            // Only the trailing length word of the first record is raised by one, so it disagrees
            // with the leading one. With 5 item bytes it sits at offset 23.
            std::uint32_t length = Get16(first.data() + 16);
            if (18 + length + 2 <= first.size())
                Put16(first, 18 + length, length + 1);
        } else if (a == "badtag" && isReply && first.size() >= 19) {
            // Offset 18 is the type byte of the first item, behind the 16 bytes of header and the
            // record's length word.
            first[18] = 0xF7;
        } else if (a == "count" && isReply) {
            Put16(first, 14, static_cast<std::uint32_t>(n));
        } else if ((a == "extraitem" || a == "dropitem") && isReply) {
            // One item more, or the last byte less (the records of these
            // tests end in one-byte items).
            RebuildRecords(first, [&a](Bytes& items) {
                if (a == "extraitem")
                    items.push_back(7);
                else if (!items.empty())
                    items.pop_back();
            });
        } else if (a == "item" && isReply) {
            // "item K N": item K (from 0) of every record says N instead.
            std::stringstream words(f.argument);
            long k = -1;
            long long value = 0;
            words >> k >> value;
            RebuildRecords(first, [k, value](Bytes& items) {
                std::vector<Bytes> split = SplitItems(items);
                // A K outside the record leaves its items alone. An empty argument keeps k at -1
                // and so changes nothing.
                if (k < 0 || static_cast<size_t>(k) >= split.size())
                    return;
                const auto v = static_cast<std::uint32_t>(value);
                // The new item is the type byte and four bytes, highest first: 258 becomes F2 00
                // 00 01 02. It may be longer than the old one, which is why the items are joined
                // again below.
                split[static_cast<size_t>(k)] = {
                    0xF2, static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                    static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
                items.clear();
                for (const Bytes& item : split)
                    items.insert(items.end(), item.begin(), item.end());
            });
        } else if (a == "flags") {
            // The bits are added to the flags of every message and none is cleared; the size test
            // covers the flag word at offset 12.
            for (Output& o : out)
                if (o.bytes.size() >= 14)
                    Put16(o.bytes, 12, Get16(o.bytes.data() + 12) | static_cast<std::uint32_t>(n));
        } else if (a == "error") {
            out = ErrorNotice(header, n, "scripted error");
        } else if (a == "warning") {
            Output w;
            w.bytes =
                EncodeText(2, header.id, 0, "UM='scripted warning';EC=" + std::to_string(n) + ";");
            out.insert(out.begin(), w);
        } else if (a == "servermsg") {
            Output s;
            s.bytes = EncodeText(6, 0, 0, "MG='" + f.argument + "';");
            out.insert(out.begin(), s);
        } else if (a == "flood" || a == "resend") {
            out = Flooded(header, out, a == "resend", f.argument);
        } else if (a == "endless" && isReply) {
            out = Endless(out, f.argument);
        } else if (a == "trickle") {
            out = Trickled(out, n);
        }
    }
    return out;
}

// For "3 50" the extra messages get delays of 50, 100 and 150 ms and the reply follows at 150. The
// delays count from a common start and not from the write before.
std::vector<Output> Responder::Flooded(const Header& header, const std::vector<Output>& out,
                                       bool resend, const std::string& argument) {
    std::stringstream words(argument);
    int times = 0, everyMs = 0;
    words >> times >> everyMs;
    std::vector<Output> flooded;
    for (int i = 1; i <= times; ++i) {
        Output o;
        if (resend) {
            // The reply as it stands, under another request's id.
            o.bytes = out.back().bytes;
            // An id 1000 higher cannot be the one this client request waits under.
            const std::uint32_t other = header.id + 1000;
            Put16(o.bytes, 8, other >> 16);
            Put16(o.bytes, 10, other & 0xFFFF);
        } else {
            o.bytes = EncodeText(6, 0, 0, "MG='flood " + std::to_string(i) + "';");
        }
        o.delayMs = i * everyMs;
        flooded.push_back(o);
    }
    for (Output o : out) {
        // A longer delay set by an earlier fault is kept; a shorter one is raised so that the
        // reply does not overtake the flood.
        o.delayMs = std::max(o.delayMs, times * everyMs);
        flooded.push_back(o);
    }
    return flooded;
}

// Repeats the first message with the "more" flag and ends with the same message as it was. "3 100"
// sends copies at 0, 100 and 200 ms and the last one at 300; further messages of the reply are
// left out.
std::vector<Output> Responder::Endless(const std::vector<Output>& out,
                                       const std::string& argument) {
    std::stringstream words(argument);
    int parts = 0, everyMs = 0;
    words >> parts >> everyMs;
    std::vector<Output> endless;
    for (int i = 0; i < parts; ++i) {
        Output o = out.front();
        Put16(o.bytes, 12, Get16(o.bytes.data() + 12) | 0x01u);  // more records follow
        o.delayMs = i * everyMs;
        endless.push_back(o);
    }
    Output last = out.front();
    last.delayMs = parts * everyMs;
    endless.push_back(last);
    return endless;
}

std::vector<Output> Responder::Trickled(const std::vector<Output>& out, int everyMs) {
    std::vector<Output> trickled;
    // Counts across the messages, so the second one goes on where the first ended. With 20 ms and
    // no earlier delay, the first byte leaves at 20, the second at 40.
    int at = 0;
    for (const Output& o : out) {
        for (std::uint8_t byte : o.bytes) {
            Output one;
            one.bytes = {byte};
            one.delayMs = o.delayMs + everyMs * ++at;
            trickled.push_back(one);
        }
    }
    return trickled;
}

}  // namespace fakeneb
