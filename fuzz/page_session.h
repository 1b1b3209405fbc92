// The record extractor's session of the server_reply target: the client
// talks to the fake server's own responder, run in this process behind a
// socket layer in place of the system's, and the replies to the record
// extractor's requests (record pages 276, record hits 277, fields with hits
// 287) are the fuzzer's messages instead, one reply to each such request in
// turn. So every fuzzer's reply reaches the page reader with the extractor
// positioned as the program positions it: on a search's hits, on an index
// entry, on a record by number with its hits handed back, on a hotlink.
//
// The fuzzer's messages are taken as the transport would take them (each
// as long as its header says, at most 1,024 bytes); a reply runs on to the
// next message while its messages carry the "more" flag. Each message goes
// out under the request's id and, when it is a reply, under the request's
// reply type: the fuzzer need not guess them, so its replies are read
// rather than dropped (the server_session target fuzzes the matching). The
// id the first message carries is thus free: its last byte chooses the
// server's protocol level (kPageLevels), which decides the items of a page
// row. When the fuzzer's messages are used up the responder answers the
// rest of the session itself.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/remote/message.h"
#include "fuzz/remote_session.h"
#include "tools/fakeneb/responder.h"
#include "tools/fakeneb/script.h"
#include "tools/fakeneb/wire.h"
#include "tools/volbuild/volbuild.h"

namespace kvfuzz {

// The server levels a page session runs at: rows with every item (usage of
// hotlinks from 9), without the usage, and without the level and field
// type (and without the list of fields with hits, below 7).
inline constexpr int kPageLevels[] = {10, 8, 6};

inline bool IsPageRequest(u32 type) {
    return type == KRS_READDATA || type == KRS_GETHITS || type == KRS_GETHITFIELDS;
}

// The level the input's first message chooses (the newest without one).
inline int PageLevelOf(const u8* data, size_t size) {
    return size >= 12 ? kPageLevels[data[11] % std::size(kPageLevels)] : kPageLevels[0];
}

// The script of the page session's server: MINI's records and a record
// whose abstract takes several page rows (the responder sends 200 bytes of
// a field a row), two hotlinks (to a record, and to a text of their own).
inline std::string PageServerScript(int level) {
    std::string abstract;
    for (int i = 0; abstract.size() < 700; ++i)
        abstract += "the heart and the lung in study " + std::to_string(i) + ". ";
    std::string records;
    for (const volbuild::RecordSpec& r : volbuild::MiniSpec().records) {
        records += "record MINI = ";
        for (size_t i = 0; i < r.values.size(); ++i)
            records += (i ? "|" : "") + r.values[i].first + "=" + r.values[i].second;
        records += "\n";
    }
    const size_t count = volbuild::MiniSpec().records.size() + 1;
    return "info SERVERID = SRV\ninfo SERVERNAME = Fake\ninfo PREFIX = " +
           std::string(level >= 10 ? "NEB" : "VX$") + "\ninfo VERSION = " + std::to_string(level) +
           "\ninfo LOGINREQ = 0\n"
           "db DBID=MINI;DBNAME=Mini database;NRECS=" +
           std::to_string(count) + ";VX$DBSETID=MI\n" + records +
           "record MINI = TI=heart lung study|AB=" + abstract +
           "\nhotlink MINI = X3 | 3\nhotlink MINI = N1 | =a note of its own on the heart\n";
}

// The fake server in this process: what the client sends is answered at
// once into the bytes the client reads next.
class PageServer {
  public:
    // replies: the fuzzer's messages for the page requests (may be empty);
    // recorded (when given) receives every message that answers a page
    // request, the responder's included.
    PageServer(int level, const u8* replies, size_t size, std::vector<u8>* recorded = nullptr)
        : responder_(Script(level), "127.0.0.1", 2100),
          replies_(replies),
          left_(size),
          recorded_(recorded) {}

    // Puts this server behind the client's socket calls, and the clock on.
    void Install() {
        Current() = this;
        NetSocketOps& calls = NetSocketCalls();
        calls.startup = [](char* description, u32 size) {
            std::snprintf(description, size, "in process");
            return 0;
        };
        calls.cleanup = [] {};
        calls.open = [](int* error) -> NetSocket {
            *error = 0;
            return 5;
        };
        calls.bindAny = [](NetSocket, int*) { return NETSOCK_BIND_OK; };
        calls.connect = [](NetSocket, u32, u16, int*) { return 0; };
        calls.connectDone = [](NetSocket, u32, int*) { return 1; };
        calls.waitRead = [](const NetSocket*, u32 n, u32, int*) { return n > 0 ? 0 : -1; };
        calls.waitWrite = [](NetSocket, u32, int*) { return 1; };
        calls.recv = [](NetSocket, void* buffer, u32 length, int* error) {
            *error = 0;
            return Current()->Receive(static_cast<u8*>(buffer), length);
        };
        calls.send = [](NetSocket, const void* bytes, u32 length, int* error) {
            *error = 0;
            Current()->Take(static_cast<const u8*>(bytes), length);
            return static_cast<i32>(length);
        };
        calls.close = [](NetSocket) {};
        calls.localAddress = [](NetSocket, u32* addr, u16* port) {
            *addr = 0x0100007F;
            *port = 4000;
            return 1;
        };
        calls.resolve = [](const char*, u32* addr) {
            *addr = 0x0100007F;
            return 1;
        };
        // Every wait of the client (reply deadlines, retries) ends at once.
        NativeOsCalls().monotonicCs = [] { return kvtest::g_fakeClock += 1; };
        NativeOsCalls().sleepMs = [](u32 ms) { kvtest::g_fakeClock += ms / 10 + 1; };
    }

  private:
    static PageServer*& Current() {
        static PageServer* current = nullptr;
        return current;
    }

    static fakeneb::Script Script(int level) {
        fakeneb::Script script;
        std::string error;
        if (!fakeneb::ParseScript(PageServerScript(level), &script, &error)) {
            std::fprintf(stderr, "page session: the server's script: %s\n", error.c_str());
            std::abort();
        }
        return script;
    }

    // The client's bytes: every whole request is answered.
    void Take(const u8* bytes, u32 length) {
        fromClient_.insert(fromClient_.end(), bytes, bytes + length);
        fakeneb::Header h;
        while (fromClient_.size() >= KRS_HEADER_SIZE &&
               fakeneb::ReadHeader(fromClient_.data(), &h) && h.length >= KRS_HEADER_SIZE &&
               fromClient_.size() >= h.length) {
            const fakeneb::Bytes request(fromClient_.begin(), fromClient_.begin() + h.length);
            fromClient_.erase(fromClient_.begin(), fromClient_.begin() + h.length);
            Answer(h, request);
        }
    }

    void Answer(const fakeneb::Header& h, const fakeneb::Bytes& request) {
        if (IsPageRequest(h.type) && left_ > 0) {
            FuzzerReply(h);
            return;
        }
        bool quit = false;
        for (const fakeneb::Output& o : responder_.Answer(h, request, connection_, &quit)) {
            toClient_.insert(toClient_.end(), o.bytes.begin(), o.bytes.end());
            if (recorded_ != nullptr && IsPageRequest(h.type))
                recorded_->insert(recorded_->end(), o.bytes.begin(), o.bytes.end());
        }
    }

    // The fuzzer's next reply, under the request's id and reply type.
    void FuzzerReply(const fakeneb::Header& h) {
        constexpr u32 kMostMessages = 16;
        for (u32 n = 0; n < kMostMessages && left_ > 0; ++n) {
            size_t length = left_ >= 4 ? fakeneb::Get16(replies_ + 2) : left_;
            length = std::min({std::max<size_t>(length, KRS_HEADER_SIZE), left_,
                               static_cast<size_t>(KRS_MSG_MAX)});
            std::vector<u8> message(replies_, replies_ + length);
            replies_ += length;
            left_ -= length;
            const bool reply = length >= 8 && (fakeneb::Get16(message.data() + 6) & KRS_REPLY_BIT);
            if (reply)
                fakeneb::Put16(message, 6, h.type | KRS_REPLY_BIT);
            for (size_t i = 8; i < 12 && i < length; ++i)
                message[i] = static_cast<u8>(h.id >> (8 * (11 - i)));
            toClient_.insert(toClient_.end(), message.begin(), message.end());
            const bool more = length >= KRS_HEADER_SIZE &&
                              (fakeneb::Get16(message.data() + 12) & KRS_FLAG_MORE) != 0;
            if (!reply || !more)
                break;
        }
    }

    // What the client reads; nothing left is the server closing.
    i32 Receive(u8* buffer, u32 length) {
        const size_t n = std::min<size_t>(length, toClient_.size());
        std::copy_n(toClient_.begin(), n, buffer);
        toClient_.erase(toClient_.begin(), toClient_.begin() + static_cast<long>(n));
        return static_cast<i32>(n);
    }

    fakeneb::Responder responder_;
    fakeneb::Connection connection_;
    const u8* replies_;
    size_t left_;
    std::vector<u8>* recorded_;
    std::vector<u8> fromClient_;
    std::deque<u8> toClient_;
};

// Reads the fields of the current record as the record display does: each
// field's text through the record pipe (in pieces, so that a field of
// several rows is read on from its offsets), then the field by name and the
// fields with hits either side.
inline void ReadRecordFields(RecordExtractorObject_t* re) {
    const u32 count = std::min(re->CountFields(re), 16u);
    for (u32 f = 0; f < count; ++f) {
        if (re->Skipto(re, f))
            kvtest::PipeText(re->recordPipe, 96);
    }
    int index = 0, hits = 0;
    if (re->SkiptoField(re, "AB", &index))
        kvtest::PipeText(re->recordPipe, 96);
    if (re->Skipto(re, 0) && re->SkiptoTagged(re, 1, "\033H", 0, &index, &hits))
        re->SkiptoTagged(re, -1, "\033H", 0, &index, &hits);
    ClearError();
}

// The record's hits (whole and of one field, request 277), then the record
// positioned by its number with its hits (which go back to the server
// before the next page) and read again.
inline void ReadRecordHits(RecordExtractorObject_t* re) {
    RERecord_t whole{}, field{};
    re->GetRERecord(re, &whole, "*A");
    re->GetRERecord(re, &field, "TI");
    if (whole.recordNumber != 0 && re->PositionRE(re, &whole)) {
        re->SetFieldList(re, "");
        ReadRecordFields(re);
    }
    RERecordRelease(&whole);
    RERecordRelease(&field);
    ClearError();
}

// What a user does with the records of a remote database: reads the hits
// of a search (all fields, then one field list), their records' hits, the
// records of an index entry, and the hotlinks' records and texts.
inline void ReadRemoteRecords(VirtualDatabase_t* db) {
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    se->Activate(se);
    Finally deactivateSe([&] { se->DeActivate(se); });
    re->Activate(re);
    Finally deactivateRe([&] { re->DeActivate(re); });
    // (The fake server searches one term.)
    se->SetSearch(se, "\"HEART\"");
    HitCount_t count{};
    if (se->CountHits(se, &count, 1, 0) == 1 && count.records != SE_NOT_COUNTED) {
        for (const char* list : {"", "TI"}) {
            for (u32 i = 0; i < std::min(count.records, 4u); ++i) {
                if (se->PositionRE(se, nullptr, i) != 1)
                    break;
                re->SetFieldList(re, list);
                re->SetMarkupLevel(re, COOK_HITS);
                ReadRecordFields(re);
                if (list[0] == '\0')
                    ReadRecordHits(re);
            }
        }
    }
    ClearError();
    if (DCObject_t* dc = db->dictionary) {
        dc->Activate(dc);
        Finally deactivateDc([&] { dc->DeActivate(dc); });
        dc->First(dc);
        DictWord_t word;
        if (dc->GetWord(dc, &word) == DC_STATUS_OK && dc->PositionRE(dc, 0)) {
            re->SetFieldList(re, "");
            ReadRecordFields(re);
        }
        ClearError();
    }
    for (const char* link : {"X3", "N1"}) {
        const int followed = re->FollowHotlink(re, link, static_cast<u32>(std::strlen(link)));
        if (followed == RE_HOTLINK_POSITIONED)
            ReadRecordFields(re);
        else if (followed == RE_HOTLINK_LOADED)
            kvtest::PipeText(re->recordPipe, 96);
        ClearError();
    }
}

// The page session: the server's list read, MINI opened and its records
// read, over the page server (installed by the caller), with the usage log
// on (each page's records and fields named in it; the texts must end).
inline void PageSession(const char* directory) {
    WithRemoteMini("TCP/2/127.0.0.1/2100", directory, ReadRemoteRecords,
                   [](ServerAccess_t*, i32, i32, const char* database, const char* text) {
                       volatile size_t lengths = std::strlen(database) + std::strlen(text);
                       (void)lengths;
                   });
}

}  // namespace kvfuzz
