// The field table and the stopword list of a database opened on a server,
// each read whole from one request while the database opens: the fields'
// definitions (request 266) into a generic field table, the stopwords
// (request 267) into a sorted string array behind a B-tree view.
//
// Replies may run over several messages; a record asked for after its
// message has gone fails the request (a protocol error), never the process.
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/sabtree.h"
#include "core/remote/netdbblock.h"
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
            const std::vector<KRSKeyword>& items) {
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

// One field definition as request 266 delivers it.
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

// The items request 266 asks for, in the order the reply's records hold
// them: each item's keyword, where it lands in FieldItems and as what.
struct FieldItem {
    KRSKeyword keyword;
    size_t offset;
    u16 type;
};

// A text item of `room` bytes with its NUL.
constexpr u16 Chars(size_t room) {
    return static_cast<u16>(RESP_CHARS + room);
}

const FieldItem kFieldItems[] = {
    {KW_FLDTYPE, offsetof(FieldItems, type), Chars(sizeof(FieldItems::type))},
    {KW_FLDABBREV, offsetof(FieldItems, abbreviation), Chars(kAbbreviationRoom)},
    {KW_SHOWABBREV, offsetof(FieldItems, showAbbreviation),
     Chars(sizeof(FieldItems::showAbbreviation))},
    {KW_FLDNAME, offsetof(FieldItems, name), Chars(sizeof(FieldItems::name))},
    {KW_DATATYPE, offsetof(FieldItems, dataType), Chars(sizeof(FieldItems::dataType))},
    {KW_MASK, offsetof(FieldItems, mask), Chars(sizeof(FieldItems::mask))},
    {KW_HELPTAG, offsetof(FieldItems, helpTag), Chars(sizeof(FieldItems::helpTag))},
    {KW_HIDDEN, offsetof(FieldItems, hidden), RESP_BOOL},
    {KW_SHOWIDX, offsetof(FieldItems, showIndex), RESP_BOOL},
    {KW_DISPLAY, offsetof(FieldItems, display), RESP_BOOL},
    {KW_CANPRINT, offsetof(FieldItems, canPrint), RESP_BOOL},
    {KW_CANDOWNLOAD, offsetof(FieldItems, canDownload), RESP_BOOL},
    {KW_FULLTEXT, offsetof(FieldItems, fullText), RESP_BOOL},
    {KW_SEARCH, offsetof(FieldItems, search), RESP_BOOL},
    {KW_FLDSEARCH, offsetof(FieldItems, fieldSearch), RESP_BOOL},
    {KW_SNEAR, offsetof(FieldItems, sNear), RESP_BOOL},
    {KW_WNEAR, offsetof(FieldItems, wNear), RESP_BOOL},
    {KW_WSEQ, offsetof(FieldItems, wSeq), RESP_BOOL},
    {KW_ALPHA, offsetof(FieldItems, alpha), RESP_BOOL},
    {KW_NUMBERS, offsetof(FieldItems, numbers), RESP_BOOL},
    {KW_NORMALISED, offsetof(FieldItems, normalised), RESP_BOOL},
    {KW_INTEGER, offsetof(FieldItems, integer), RESP_BOOL},
    {KW_IXSTOPW, offsetof(FieldItems, ixStopwords), RESP_BOOL},
    {KW_INDEX, offsetof(FieldItems, index), RESP_U16},
    {KW_LIMIT, offsetof(FieldItems, limit), RESP_BOOL},
    {KW_UNIVERSAL, offsetof(FieldItems, universal), RESP_BOOL},
    {KW_MULTIPLE, offsetof(FieldItems, multiple), RESP_BOOL},
    {KW_THESAURUS, offsetof(FieldItems, thesaurus), Chars(sizeof(FieldItems::thesaurus))},
    {KW_MEMBERLIST, offsetof(FieldItems, members), RESP_HANDLE},
    {KW_VX_RANGE, offsetof(FieldItems, range), RESP_BOOL},
    {KW_VX_DOUBLEPOST, offsetof(FieldItems, doublePost), RESP_BOOL},
    {KW_VX_SENTENCES, offsetof(FieldItems, sentences), RESP_U16},
    {KW_VX_SENTPOST, offsetof(FieldItems, sentencePost), RESP_BOOL},
    {KW_VX_SENTINST, offsetof(FieldItems, sentenceInst), RESP_BOOL},
    {KW_VX_WORDINST, offsetof(FieldItems, wordInst), RESP_BOOL},
};
constexpr size_t kFieldItemCount = sizeof kFieldItems / sizeof kFieldItems[0];

void TakeField(RecordsRequest* r) {
    FieldItems f{};
    RespRecDescriptor ds[kFieldItemCount + 1] = {};  // the last one ends the list
    for (size_t i = 0; i < kFieldItemCount; ++i) {
        ds[i].dest = reinterpret_cast<char*>(&f) + kFieldItems[i].offset;
        ds[i].type = kFieldItems[i].type;
    }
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
    std::vector<KRSKeyword> items;
    for (const FieldItem& item : kFieldItems)
        items.push_back(item.keyword);
    AskAll(database, KRS_FLDINFO, &r, items);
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
