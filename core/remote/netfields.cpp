// The field table and the stopword list of a database opened on a server,
// each read whole from one request while the database opens: the fields'
// definitions (request 266) into a generic field table, the stopwords
// (request 267) into a sorted string array behind a B-tree view.
//
// Replies may run over several messages; a record asked for after its
// message has gone fails the request (a protocol error), never the process.
#include <cstring>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/sabtree.h"
#include "core/remote/netdb.h"
#include "core/remote/netutil.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/handlestr.h"
#include "core/runtime/sarray.h"
#include "core/runtime/unwind.h"

namespace {

constexpr i32 kAllRecords = 32767;
constexpr u32 kStopwordSize = 111;
constexpr u16 kSentencesAll = 255;

// A request whose reply records are taken one by one as they arrive.
struct RecordsRequest : NetRequest {
    u32 next = 0;
    void (*take)(RecordsRequest* r) = nullptr;
    FieldTableObject_t* table = nullptr;
    u32 numbered = 0;  // "H" and "F" fields numbered so far
    SArray_t* words = nullptr;
    u32 wordCount = 0;
};

i32 OnRecords(void* user, const PQRL_MSGHDR* header) {
    auto* r = static_cast<RecordsRequest*>(user);
    if (NetReplyStart(r, header))
        return 1;
    return ForEachRespRec(r, &r->next, [r] { r->take(r); });
}

// Asks for every record of the request code and waits; false when the
// request failed (the error set).
bool AskAll(NetDBPrivate* database, u16 code, RecordsRequest* r,
            const std::initializer_list<KRSKeyword>& items) {
    NetRequestBegin(r, code);
    AppendReqKeyword(KW_DBHANDLE);
    AppendReqNumber(database->databaseNumber);
    AppendReqKeyword(KW_FIRST);
    AppendReqNumber(1);
    AppendReqKeyword(KW_MAXRECS);
    AppendReqNumber(kAllRecords);
    StartInfoList();
    for (KRSKeyword k : items)
        AppendReqKeyword(k);
    if (!NetRequestSend(r, database->access, database->session, SA_TRAFFIC_OPENDB, 0, r, OnRecords))
        return false;
    return NetRequestWait(r, database->access, database->session) == NET_REQ_DONE;
}

// ---- fields --------------------------------------------------------------------------------

// One field definition, in the order request 266 asks its items.
struct FieldItems {
    char type[3], abbreviation[FIELD_SHORT_NAME_SIZE], showAbbreviation[FIELD_LABEL_SIZE];
    char name[FIELD_LONG_NAME_SIZE], dataType[4], mask[FIELD_LABEL_SIZE], helpTag[128];
    i32 hidden, showIndex, display, canPrint, canDownload, fullText, search;
    i32 fieldSearch, sNear, wNear, wSeq, alpha, numbers, normalised, integer, ixStopwords;
    u16 index;
    i32 limit, universal, multiple;
    char thesaurus[FIELD_THESAURUS_ID_SIZE];
    RespHandleValue members;
    i32 range, doublePost;
    u16 sentences;
    i32 sentencePost, sentenceInst, wordInst;
};

// A field abbreviation is at most 13 characters on the wire; the buffer
// (the table's key size) has more room than that.
constexpr u16 kAbbreviationRoom = 13 + 1;

void TakeField(RecordsRequest* r) {
    FieldItems f{};
    RespRecDescriptor ds[] = {{f.type, RESP_CHARS + sizeof f.type},
                              {f.abbreviation, RESP_CHARS + kAbbreviationRoom},
                              {f.showAbbreviation, RESP_CHARS + sizeof f.showAbbreviation},
                              {f.name, RESP_CHARS + sizeof f.name},
                              {f.dataType, RESP_CHARS + sizeof f.dataType},
                              {f.mask, RESP_CHARS + sizeof f.mask},
                              {f.helpTag, RESP_CHARS + sizeof f.helpTag},
                              {&f.hidden, RESP_BOOL},
                              {&f.showIndex, RESP_BOOL},
                              {&f.display, RESP_BOOL},
                              {&f.canPrint, RESP_BOOL},
                              {&f.canDownload, RESP_BOOL},
                              {&f.fullText, RESP_BOOL},
                              {&f.search, RESP_BOOL},
                              {&f.fieldSearch, RESP_BOOL},
                              {&f.sNear, RESP_BOOL},
                              {&f.wNear, RESP_BOOL},
                              {&f.wSeq, RESP_BOOL},
                              {&f.alpha, RESP_BOOL},
                              {&f.numbers, RESP_BOOL},
                              {&f.normalised, RESP_BOOL},
                              {&f.integer, RESP_BOOL},
                              {&f.ixStopwords, RESP_BOOL},
                              {&f.index, RESP_U16},
                              {&f.limit, RESP_BOOL},
                              {&f.universal, RESP_BOOL},
                              {&f.multiple, RESP_BOOL},
                              {f.thesaurus, RESP_CHARS + sizeof f.thesaurus},
                              {&f.members, RESP_HANDLE},
                              {&f.range, RESP_BOOL},
                              {&f.doublePost, RESP_BOOL},
                              {&f.sentences, RESP_U16},
                              {&f.sentencePost, RESP_BOOL},
                              {&f.sentenceInst, RESP_BOOL},
                              {&f.wordInst, RESP_BOOL},
                              {}};
    // A damaged item after the member list leaves through the trap with the
    // member list's handle filled: free it on the way.
    OnUnwind freeHandles([&] { DestroyRespRec(ds); });
    UnpackRespRec(ds, nullptr);
    FieldInfo_t info{};
    info.position = FIELD_POSITION_LAST;
    StrCopyBounded(info.shortName, f.abbreviation);
    StrCopyBounded(info.displayName, f.showAbbreviation);
    StrCopyBounded(info.longName, f.name);
    StrCopyBounded(info.text4, f.mask);
    StrCopyBounded(info.text6, f.helpTag);  // the help tag, cut to its room
    StrCopyBounded(info.thesaurusId, f.thesaurus);
    // The data kind: the last of its first three letters that names one.
    for (u32 i = 0; i < 3 && f.dataType[i] != '\0'; ++i) {
        if (f.dataType[i] == 'A')
            info.dataType = FIELD_DATA_ORDINARY;
        else if (f.dataType[i] == 'N')
            info.dataType = FIELD_DATA_NUMERIC;
        else if (f.dataType[i] == 'M')
            info.dataType = FIELD_DATA_LHM;
    }
    if (std::strcmp(info.shortName, "HITS") == 0) {
        info.fieldType = FIELD_TYPE_HIT;
        info.dataType = FIELD_DATA_HIT;
    }
    const struct {
        i32 set;
        u32 flag;
    } flags[] = {{f.type[0] == 'H', FIELD_HIERARCHICAL},
                 {f.hidden, FIELD_HIDDEN},
                 {f.showIndex, FIELD_DISPLAYABLE_INDEX},
                 {f.display, FIELD_SHOWABLE | FIELD_SORTABLE},
                 {f.canPrint, FIELD_PRINTABLE},
                 {f.canDownload, FIELD_DOWNLOADABLE},
                 {f.fullText, FIELD_FULL_TEXT},
                 {f.search, FIELD_SEARCHABLE},
                 {f.alpha, FIELD_ALPHA_POSTED},
                 {f.numbers, FIELD_NUMERIC_POSTED},
                 {f.ixStopwords, FIELD_STOPWORDS_SUPPRESSED},
                 {f.limit, FIELD_FOCUS_ITEM},
                 {f.universal, FIELD_UNIVERSAL},
                 {f.multiple, FIELD_BIT21},
                 {f.range, FIELD_RANGE_SEARCHABLE},
                 {f.doublePost, FIELD_DOUBLE_POSTED},
                 {f.sentencePost, FIELD_SENTENCE_POSTED},
                 {f.sentenceInst, FIELD_BIT16},
                 {f.wordInst, FIELD_BIT17}};
    for (const auto& x : flags)
        if (x.set)
            info.flags |= x.flag;
    // The server's index kinds 1 and 2 are the other way round here.
    static const u32 kIndexKinds[] = {0, 2, 1, 3};
    info.indexType = f.index < 4 ? kIndexKinds[f.index] : f.index;
    info.sentencesPosted = f.sentences == kSentencesAll ? 0xFFFFFFFFu : f.sentences;
    u32 number = 0;
    if (f.type[0] == 'H' || f.type[0] == 'F')
        number = ++r->numbered;
    if (info.flags & FIELD_FULL_TEXT) {
        info.firstNumber = 256;
        info.lastNumber = 0x7FFF;
    } else {
        info.firstNumber = info.lastNumber = number;
    }
    // The member list becomes the field's own handle, which the table takes.
    if (f.members.handle != nullptr && f.members.length > 0) {
        info.members = HandleStrDup(static_cast<const char*>(f.members.locked), nullptr);
    }
    DestroyRespRec(ds);
    r->table->AddField(r->table, &info);
    if (info.members != nullptr)
        mmFree(info.members);
}

// ---- stopwords -----------------------------------------------------------------------------

void TakeStopword(RecordsRequest* r) {
    char word[kStopwordSize + 1] = "";
    RespRecDescriptor ds[] = {{word, RESP_CHARS + kStopwordSize}, {}};
    UnpackRespRec(ds, nullptr);
    if (word[0] != '\0')
        SArraySet(r->words, r->wordCount++, word);
}

}  // namespace

mmHandle NetFieldTableCreate(NetDBPrivate* database) {
    ConfigObject_t* c = database->configLocked;
    char family[32] = "";
    ConfigGetItemText(c, CFG_L07_FAMILY, family, sizeof family);
    mmHandle handle = GenericFieldTableCreate(family, c);
    auto* table = static_cast<FieldTableObject_t*>(handle);
    table->Activate(table);
    RecordsRequest r;
    r.take = TakeField;
    r.table = table;
    AskAll(database, KRS_FLDINFO, &r,
           {KW_FLDTYPE,       KW_FLDABBREV,    KW_SHOWABBREV,  KW_FLDNAME,     KW_DATATYPE,
            KW_MASK,          KW_HELPTAG,      KW_HIDDEN,      KW_SHOWIDX,     KW_DISPLAY,
            KW_CANPRINT,      KW_CANDOWNLOAD,  KW_FULLTEXT,    KW_SEARCH,      KW_FLDSEARCH,
            KW_SNEAR,         KW_WNEAR,        KW_WSEQ,        KW_ALPHA,       KW_NUMBERS,
            KW_NORMALISED,    KW_INTEGER,      KW_IXSTOPW,     KW_INDEX,       KW_LIMIT,
            KW_UNIVERSAL,     KW_MULTIPLE,     KW_THESAURUS,   KW_MEMBERLIST,  KW_VX_RANGE,
            KW_VX_DOUBLEPOST, KW_VX_SENTENCES, KW_VX_SENTPOST, KW_VX_SENTINST, KW_VX_WORDINST});
    table->DeActivate(table);
    return handle;
}

mmHandle NetStopwordsCreate(NetDBPrivate* database) {
    SArray_t words;
    SArrayPtrCreate(&words);
    SArrayActivate(&words);
    RecordsRequest r;
    r.take = TakeStopword;
    r.words = &words;
    AskAll(database, KRS_GETSTOPWORDS, &r, {KW_STOPWORD});
    // The view finds its keys by binary search.
    SArrayQsort(&words, r.wordCount, SArrayQcompare);
    SArrayDeActivate(&words);
    return SArrayBtreeCreate(&words, nullptr);
}
