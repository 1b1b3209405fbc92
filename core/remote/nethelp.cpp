// The help of a database opened on a server: its topics (request 268) and
// keywords (request 285), each loaded whole when first needed and kept as
// copies of the reply's messages that are read again record by record, and
// a text pipe that reads the current topic's file from the server.
//
// A reply may run over at most 12 messages; a longer one fails the load
// with a protocol error and leaves the list empty (never half loaded).
#include <cstring>
#include <new>

#include "core/dbfiles/dbhelp.h"
#include "core/remote/netdbblock.h"
#include "core/remote/netfile.h"
#include "core/remote/netutil.h"
#include "core/runtime/error.h"
#include "core/runtime/handle.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/util.h"

namespace {

constexpr u32 kCategory = 1;
constexpr u32 kMaxMessages = 12;
constexpr i32 kAllRecords = 32767;
constexpr u32 kKeywordIndexStep = 96;
constexpr u32 kTagSize = 128;

// A reply message kept whole, with its record count.
struct StoredMessage {
    mmHandle copy;
    u32 length;
    u32 records;
};

// The stored messages of one reply.
struct StoredReply {
    StoredMessage messages[kMaxMessages];
    u32 count;
    u32 records;     // over all messages
    bool overflow;   // a 13th message arrived
    u32 nextRecord;  // the reply's next record (over all its messages)

    void Free() {
        for (u32 i = 0; i < count; ++i)
            mmFree(messages[i].copy);
        count = records = nextRecord = 0;
        overflow = false;
    }

    // Keeps the message SetResponse took last; false for a 13th.
    bool Keep(const PQRL_MSGHDR* header) {
        if (count == kMaxMessages) {
            overflow = true;
            return false;
        }
        StoredMessage& m = messages[count++];
        m.length = header->length;
        m.records = header->nrecs;
        m.copy = mmAlloc(m.length, MM_SINGLE, 5, 0);
        std::memcpy(mmLock(m.copy), header->body - KRS_HEADER_SIZE, m.length);
        records += header->nrecs;
        return true;
    }

    // Positions the reader on record n (over all messages) of the copies;
    // false when there is no such record.
    bool Find(u32 n) {
        for (u32 i = 0; i < count; ++i) {
            const StoredMessage& m = messages[i];
            if (n < m.records) {
                SetResponse(mmLock(m.copy), m.length);
                return FindRespRec(n) == 0;
            }
            n -= m.records;
        }
        return false;
    }
};

// One keyword: where its first record is and how many records (topics) it
// has.
struct KeywordEntry {
    u32 first;  // record number over the whole reply
    u32 count;
};

struct Topic {
    char name[81];
    char type[6];
    i32 indent;
    char tag[kTagSize];
    char fileType[6];
};

struct NetHelp {
    NetFileSource source;
    i32 oldFamily;
    i32 level;
    u32 mode;
    i32 loadedMode;  // -1: not loaded
    NetRequest request;
    // topics
    StoredReply topics;
    u32 topicCount;  // without the title
    i32 title;       // the title topic's record, -1 none
    i32 current;     // the current topic's record, -1 none
    char currentTag[kTagSize];
    NetPipedFile topicFile;  // the current topic's
    PipeObject_t pipe;
    NetReaderState reader;
    // keywords
    StoredReply keywords;
    bool keywordsLoaded;
    mmHandle index;  // KeywordEntry records (NetBufferGrow)
    u8* indexData;
    u32 keywordCount;
    char lastText[HELP_KEYWORD_SIZE];  // of the record last read
};

NetHelp* S(DatabaseHelpObject_t* help) {
    return static_cast<NetHelp*>(help->privateData);
}

// ---- loading --------------------------------------------------------------------------

// The topic of the record the reader stands on.
Topic ReadTopicHere() {
    Topic t{};
    RespRecDescriptor ds[] = {{t.name, RESP_CHARS + sizeof t.name},
                              {t.type, RESP_CHARS + sizeof t.type},
                              {&t.indent, RESP_INT},
                              {t.tag, RESP_CHARS + sizeof t.tag},
                              {t.fileType, RESP_CHARS + sizeof t.fileType},
                              {}};
    UnpackRespRec(ds, nullptr);
    return t;
}

i32 OnTopics(void* user, const PQRL_MSGHDR* header) {
    auto* h = static_cast<NetHelp*>(user);
    if (NetReplyStart(&h->request, header))
        return 1;
    if (!h->topics.Keep(header))
        return 1;  // failed: the rest of the reply is dropped
    // Topics are read again later from each kept message alone, so every
    // record must be whole inside its message: each is read once now, and a
    // damaged one, a record count the message does not hold or a record
    // going on in the next message fails the load here, before anything is
    // taken as loaded.
    for (;;) {
        const int found = FindRespRec(h->topics.nextRecord);
        if (found == 1)
            break;
        if (found == 3 || (found == 2 && h->topics.nextRecord != h->topics.records))
            FollowErrorTrap(KRS_ERR_EARLIER);
        if (found == 2) {
            h->request.state = NET_REQ_WAITING;
            return 0;
        }
        NetRequireCount(ReadTopicHere().indent);  // a topic's indent is never below 0
        ++h->topics.nextRecord;
    }
    if (h->topics.nextRecord != h->topics.records)
        FollowErrorTrap(KRS_ERR_EARLIER);
    h->request.state = NET_REQ_DONE;
    return 1;
}

KeywordEntry* Keywords(NetHelp* h) {
    return reinterpret_cast<KeywordEntry*>(h->indexData);
}

void TakeKeywordRecord(NetHelp* h, const char* text) {
    if (h->keywordCount == 0 || text[0] == '\0' || ut_stricmp(text, h->lastText) != 0) {
        const u32 size = (h->keywordCount + 1) * sizeof(KeywordEntry);
        h->index = NetBufferGrow(h->index, &h->indexData, size, kKeywordIndexStep);
        Keywords(h)[h->keywordCount++] = KeywordEntry{h->keywords.nextRecord, 0};
        if (text[0] != '\0')
            StrCopyBounded(h->lastText, text);
    }
    ++Keywords(h)[h->keywordCount - 1].count;
}

i32 OnKeywords(void* user, const PQRL_MSGHDR* header) {
    auto* h = static_cast<NetHelp*>(user);
    if (NetReplyStart(&h->request, header))
        return 1;
    if (!h->keywords.Keep(header))
        return 1;
    return ForEachRespRec(&h->request, &h->keywords.nextRecord, [h] {
        char text[HELP_KEYWORD_SIZE] = "";
        i32 topic = 0;
        RespRecDescriptor ds[] = {{text, RESP_CHARS + sizeof text}, {&topic, RESP_INT}, {}};
        UnpackRespRec(ds, nullptr);
        TakeKeywordRecord(h, text);
    });
}

// Sends the reply's request (built by the caller after NetRequestBegin)
// and waits; false with the error set when it failed or ran over 12
// messages (the stored reply is then emptied).
bool SendAndWait(NetHelp* h, StoredReply* reply, SAReplyCallback callback) {
    const NetFileSource& s = h->source;
    bool ok =
        NetRequestSend(&h->request, s.access, s.session, SA_TRAFFIC_GETDATA, 0, h, callback) &&
        NetRequestWait(&h->request, s.access, s.session) == NET_REQ_DONE && !reply->overflow;
    if (reply->overflow)
        SetError(KRS_ERR_EARLIER);
    if (!ok)
        reply->Free();
    return ok;
}

void CloseTopicFile(NetHelp* h) {
    NetPipedFileClose(&h->topicFile);
}

Topic ReadTopic(NetHelp* h, u32 record) {
    if (!h->topics.Find(record))
        return Topic{};
    return ReadTopicHere();
}

// Loads the topics for the current mode unless they are loaded for it.
void LoadTopics(NetHelp* h) {
    if (h->loadedMode == static_cast<i32>(h->mode))
        return;
    CloseTopicFile(h);
    h->topics.Free();
    h->topicCount = 0;
    h->title = h->current = -1;
    h->currentTag[0] = '\0';
    char letters[4] = "";
    u32 n = 0;
    if ((h->mode & 1) && !(h->oldFamily && h->level <= 2))
        letters[n++] = 'G';
    if (h->mode & 2)
        letters[n++] = 'P';
    if (h->mode & 4)
        letters[n++] = 'M';
    NetRequestBegin(&h->request, KRS_HELPTOPIC);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(h->source.databaseNumber);
    if (n > 0) {
        AppendReqKeyword(KW_VX_FILETYPE);
        AppendReqString(letters);
    }
    AppendReqKeyword(KW_FIRST);
    AppendReqNumber(1);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(kAllRecords);
    StartInfoList();
    for (KRSKeyword k : {KW_TOPICNAME, KW_TOPICTYPE, KW_INDENT, KW_HELPTAG, KW_VX_FILETYPE})
        AppendReqKeyword(k);
    if (!SendAndWait(h, &h->topics, OnTopics))
        return;
    for (u32 i = 0; i < h->topics.records; ++i) {
        if (ReadTopic(h, i).type[0] == 'T') {
            h->title = static_cast<i32>(i);
            break;
        }
    }
    h->topicCount = h->topics.records - (h->title >= 0 ? 1 : 0);
    h->loadedMode = static_cast<i32>(h->mode);  // only once all of it is in
}

void LoadKeywords(NetHelp* h) {
    if (h->keywordsLoaded || (h->oldFamily && h->level <= 3))
        return;
    h->keywords.Free();
    if (h->index != nullptr)
        mmFree(h->index);
    h->index = nullptr;
    h->indexData = nullptr;
    h->keywordCount = 0;
    h->lastText[0] = '\0';
    NetRequestBegin(&h->request, KRS_HELPKEYWORD);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(h->source.databaseNumber);
    AppendReqKeyword(KW_FIRST);
    AppendReqNumber(1);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(kAllRecords);
    StartInfoList();
    AppendReqKeyword(KW_KEYWORD);
    AppendReqKeyword(KW_INDEX);
    if (!SendAndWait(h, &h->keywords, OnKeywords)) {
        h->keywordCount = 0;  // nothing half loaded is shown
        return;
    }
    h->keywordsLoaded = true;
}

// ---- topics ---------------------------------------------------------------------------

// The guide kind a topic's file type names.
u32 GuideOf(const Topic& t) {
    if (std::strncmp(t.fileType, "VX$", 3) == 0)
        return HELP_GUIDE_NONE;
    switch (t.fileType[0]) {
        case 'G':
            return HELP_GUIDE_GENERAL;
        case 'P':
            return HELP_GUIDE_PC;
        case 'M':
            return HELP_GUIDE_MAC;
        default:
            return HELP_GUIDE_NONE;
    }
}

i32 KindOf(const NetHelp* h, const Topic& t) {
    i32 kind = 0;
    if (std::strncmp(t.type, "VX$", 3) == 0) {
        switch (t.type[3]) {
            case 'I':
                kind = HELP_TOPIC_INTRODUCTION;
                break;
            case 'T':
                kind = HELP_TOPIC_TERMINOLOGY;
                break;
            case 'S':
                kind = HELP_TOPIC_STOPWORDS;
                break;
            case 'E':
                kind = HELP_TOPIC_EXAMPLES;
                break;
            case 'H':
                kind = HELP_TOPIC_THESAURUS;
                break;
        }
    } else if (t.type[0] == 'L') {
        kind = HELP_TOPIC_FIELDS;
    } else if (t.type[0] == 'F') {
        kind = HELP_TOPIC_FIELD;
    } else if (t.type[0] == 'O') {
        kind = 1;
    }
    // Old servers name their field topics as introductions and
    // terminology in the general guide.
    if (h->oldFamily && h->level <= 3 && GuideOf(t) == HELP_GUIDE_GENERAL) {
        if (kind == HELP_TOPIC_INTRODUCTION)
            kind = HELP_TOPIC_FIELDS;
        else if (kind == HELP_TOPIC_TERMINOLOGY)
            kind = HELP_TOPIC_FIELD;
    }
    return kind;
}

// Makes a topic record current (its file is opened by the first read).
void MakeCurrent(NetHelp* h, i32 record, const char* tag) {
    if (record == h->current)
        return;
    NetPipedFileRestart(&h->topicFile, &h->reader);
    h->current = record;
    StrCopyBounded(h->currentTag, tag);
}

u32 CountTopics(DatabaseHelpObject_t* help) {
    NetHelp* h = S(help);
    LoadTopics(h);
    return h->topicCount;
}

i32 GetTopic(DatabaseHelpObject_t* help, u32 i, HelpTopicInfo_t* out) {
    NetHelp* h = S(help);
    LoadTopics(h);
    if (i >= h->topicCount)
        return 0;
    u32 record = i;
    if (h->title >= 0 && record >= static_cast<u32>(h->title))
        ++record;
    const Topic t = ReadTopic(h, record);
    MakeCurrent(h, static_cast<i32>(record), t.tag);
    const i32 kind = KindOf(h, t);
    if (out != nullptr) {
        out->type = kind;
        out->level = t.indent;
        StrCopyBounded(out->title, t.name);
    }
    return kind;
}

i32 OpenTitleScreen(DatabaseHelpObject_t* help, u32 mode) {
    NetHelp* h = S(help);
    const u32 saved = h->mode;
    h->mode = mode;
    LoadTopics(h);
    i32 kind = 0;
    if (h->title >= 0) {
        const Topic t = ReadTopic(h, static_cast<u32>(h->title));
        MakeCurrent(h, h->title, t.tag);
        kind = static_cast<i32>(GuideOf(t));
    }
    h->mode = saved;
    return kind;
}

u32 GuideKind(DatabaseHelpObject_t* help) {
    NetHelp* h = S(help);
    LoadTopics(h);
    for (u32 i = 0; i < h->topics.records; ++i)
        if (static_cast<i32>(i) != h->title)
            return GuideOf(ReadTopic(h, i));
    return HELP_GUIDE_NONE;
}

i32 FollowHotlink(DatabaseHelpObject_t*, const void* data, u32 length) {
    if (data == nullptr || length < 2)
        return -1;
    const u8* b = static_cast<const u8*>(data);
    return static_cast<i32>(b[0] | (b[1] << 8)) - 2;
}

void SetMode(DatabaseHelpObject_t* help, u32 mode) {
    S(help)->mode = mode;
}

// The pipe: the current topic's file, opened by the first read.
u32 ReadTopicText(NetReaderState* state, void* buffer, u32 wanted, u32) {
    auto* h = static_cast<NetHelp*>(state->user);
    return NetPipedFileRead(&h->topicFile, &h->source, h->currentTag, state, buffer, wanted);
}

// ---- keywords -------------------------------------------------------------------------

u32 CountKeywords(DatabaseHelpObject_t* help) {
    NetHelp* h = S(help);
    LoadKeywords(h);
    return h->keywordCount;
}

// Reads record n of the keyword reply: its text and topic number.
bool ReadKeywordRecord(NetHelp* h, u32 n, char* text, i32* topic) {
    if (!h->keywords.Find(n))
        return false;
    RespRecDescriptor ds[] = {{text, RESP_CHARS + HELP_KEYWORD_SIZE}, {topic, RESP_INT}, {}};
    UnpackRespRec(ds, nullptr);
    return true;
}

void FillKeyword(NetHelp* h, u32 k, HelpKeywordInfo_t* out) {
    HelpKeywordInfo_t info{};
    i32 topic = 0;
    ReadKeywordRecord(h, Keywords(h)[k].first, info.text, &topic);
    info.topicCount = Keywords(h)[k].count;
    info.index = k;
    if (out != nullptr)
        *out = info;
}

i32 GetKeyword(DatabaseHelpObject_t* help, u32 k, HelpKeywordInfo_t* out) {
    NetHelp* h = S(help);
    LoadKeywords(h);
    if (k >= h->keywordCount)
        return -1;
    FillKeyword(h, k, out);
    return 0;
}

i32 LookupKeyword(DatabaseHelpObject_t* help, const char* text, HelpKeywordInfo_t* out) {
    NetHelp* h = S(help);
    LoadKeywords(h);
    for (u32 k = 0; text != nullptr && k < h->keywordCount; ++k) {
        HelpKeywordInfo_t info{};
        FillKeyword(h, k, &info);
        if (ut_stricmp(info.text, text) == 0) {
            if (out != nullptr)
                *out = info;
            return static_cast<i32>(k);
        }
    }
    return -1;
}

i32 KeywordTopic(DatabaseHelpObject_t* help, i32 k, i32 i) {
    NetHelp* h = S(help);
    LoadKeywords(h);
    if (k < 0 || static_cast<u32>(k) >= h->keywordCount || i < 0 ||
        static_cast<u32>(i) >= Keywords(h)[k].count)
        return -1;
    char text[HELP_KEYWORD_SIZE] = "";
    i32 topic = -1;
    if (!ReadKeywordRecord(h, Keywords(h)[k].first + static_cast<u32>(i), text, &topic))
        return -1;
    return topic;
}

// ---- life -----------------------------------------------------------------------------

int Activate(DatabaseHelpObject_t* help) {
    if (CoreFirstActivation(&help->activations)) {
        NetHelp* h = S(help);
        h->reader.position = 0;
    }
    return static_cast<int>(help->activations);
}

void DeActivate(DatabaseHelpObject_t* help) {
    if (help->activations == 0)
        return;
    if (CoreLastDeactivation(&help->activations))
        CloseTopicFile(S(help));
}

void Destroy(DatabaseHelpObject_t* help) {
    NetHelp* h = S(help);
    if (h == nullptr)
        return;
    NetRequestAbandon(&h->request);
    CloseTopicFile(h);
    h->topics.Free();
    h->keywords.Free();
    if (h->index != nullptr)
        mmFree(h->index);
    h->~NetHelp();
    mmFree(help->privateHandle);
    help->privateHandle = nullptr;
    help->privateData = nullptr;
    help->pipe = nullptr;
}

constexpr DatabaseHelpObject_t kTemplate = {
    Activate,      DeActivate, Destroy,       FollowHotlink, CountTopics, GetTopic,
    CountKeywords, GetKeyword, LookupKeyword, KeywordTopic,  SetMode,     OpenTitleScreen,
    GuideKind,     nullptr,    nullptr,       nullptr,       0,
};

}  // namespace

mmHandle NetDBHelpCreate(NetDBPrivate* database) {
    DatabaseHelpObject_t* help = nullptr;
    mmHandle handle = CoreHandleCreate(&help, kTemplate, kCategory);
    help->privateHandle = mmAlloc(sizeof(NetHelp), MM_SINGLE | MM_ZEROFILL, kCategory, 0);
    auto* h = new (mmLock(help->privateHandle)) NetHelp();
    help->privateData = h;
    h->source = NetFileSource{database->access, database->session, database->databaseNumber,
                              database->fileOwner, database->fieldCache};
    h->oldFamily = database->oldFamily;
    h->level = database->level;
    h->mode = 2;
    h->loadedMode = -1;
    h->title = h->current = -1;
    h->request.state = NET_REQ_DONE;
    NetReaderPipeInit(&h->pipe, &h->reader, ReadTopicText);
    h->reader.user = h;
    help->pipe = &h->pipe;
    return handle;
}
