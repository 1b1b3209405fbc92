// The fake server's databases from real volumes, answered through the core.
#include "tools/fakeneb/volserve.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/dict.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/rehandle.h"
#include "core/localdb/dblist.h"
#include "core/localdb/localdb.h"
#include "core/localdb/localre.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/mm.h"
#include "core/runtime/pipe.h"
#include "core/runtime/volumes.h"
#include "core/runtime/volumes_os.h"
#include "core/search/seobject.h"
#include "core/search/virtualdb.h"
#include "tools/fakeneb/responder.h"
#include "tools/fakeneb/volserve_internal.h"
#include "tools/testsupport/pipetext.h"
#include "tools/volbuild/volbuild.h"

namespace fakeneb {

// The info keyword as the client wrote it, its "VX$" kept, in long form.
bool Asked(const std::string& want, const char* longForm, const char* shortForm) {
    return want == longForm || want == shortForm;
}

std::vector<Output> Notice(const Header& header, int code, const std::string& text) {
    std::string quoted;
    for (char c : text)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    const std::string body =
        "UM='" + quoted + "';DM='" + quoted + "';EC=" + std::to_string(code) + ";";
    return {Output{EncodeText(1, header.id, 0, body)}};
}

std::vector<Output> Reply(const Header& header, const std::vector<Record>& records,
                          bool moreAfter) {
    ReplyOptions options;
    if (moreAfter)
        options.lastFlags = 0x10;
    return Messages(header, records, options);
}

std::string ValueOf(const Body& body, const char* longForm, const char* shortForm) {
    const std::string* v = body.Find({longForm, shortForm});
    return v != nullptr ? *v : "";
}

long NumberOf(const Body& body, const char* longForm, const char* shortForm, long fallback) {
    const std::string* v = body.Find({longForm, shortForm});
    return v != nullptr && !v->empty() ? std::strtol(v->c_str(), nullptr, 10) : fallback;
}

namespace {

namespace fs = std::filesystem;

// Record bytes a page message carries: the client keeps a page as one
// message, so a page never runs over into a second.
constexpr size_t kPageBudget = kServedMessageBudget;
constexpr size_t kRecordOverhead = 64;  // a page record's items besides its data
constexpr int kIndexPage = 16;          // entries per index step
constexpr int kMaxPageRecords = 8;
constexpr size_t kMaxOpenDatabases = 16;  // per session

// The items of the database information, by the keyword the client asks
// for: the entry's configuration item and whether it travels as a flag.
struct InfoItem {
    const char* keyword;
    const char* item;
    bool flag;
};

const InfoItem kInfoItems[] = {
    {"DBID", CFG_L01_CODE, false},
    {"DBNAME", CFG_L03_TITLE, false},
    {"IPNAME", CFG_L04_SECOND_TEXT, false},
    {"PUBLISHER", CFG_D23_PUBLISHER, false},
    {"DETAILS", CFG_L18_DETAILS, false},
    {"COPYRIGHT", CFG_D25_COPYRIGHT, false},
    {"DATESCOVERED", CFG_L17_DATE_RANGE, false},
    {"SRECNAME", CFG_D09_OLD_HEADER_CODE, false},
    {"PRECNAME", CFG_D10_OLD_HEADER_TEXT3, false},
    {"SFLDNAME", CFG_D05_OLD_HEADER_TEXT1, false},
    {"PFLDNAME", CFG_D06_OLD_HEADER_TEXT2, false},
    {"RFNAME", CFG_L13_TOC_TITLE, false},
    {"LIFO", CFG_55_REVERSED_NUMBERING, true},
    {"HOLDINGS", CFG_BANG27_HOLDINGS, true},
    {"RECORDS", CFG_BANG14_ENGINE_EXTRACTOR, true},
    {"FNEAR", CFG_BANG15_ENGINE, true},
    {"RTRUNC", CFG_BANG16_DICTIONARY, true},
    {"LTRUNC", CFG_BANG17_DICTIONARY, true},
    {"WILDCARDS", CFG_BANG18_DICTIONARY, true},
    {"CASESENS", CFG_BANG19_CASE_SENSITIVE, true},
    {"SNEAR", CFG_BANG20_ENGINE, true},
    {"WNEAR", CFG_BANG21_ENGINE, true},
    {"WSEQ", CFG_BANG22_ENGINE, true},
    {"MARKHITS", CFG_BANG23_ENGINE, true},
    {"FULLTEXT", CFG_BANG08_FULL_TEXT, true},
    {"RELEVANCE", CFG_BANG24_RELEVANCE, true},
    {"RELSORT", CFG_BANG25_RELEVANCE_SORT, true},
    {"FLDSORT", CFG_BANG26_FIELD_SORT, true},
    {"SORTFIELDS", CFG_L21_FIELDS, false},
    {"SORTORDER", CFG_L25_FIELDS, false},
    {"CANDOWNLOAD", CFG_D11_DOWNLOADABLE, true},
    {"SHOWDFLT", CFG_D12_SHOW_FIELDS, false},
    {"PRINTDFLT", CFG_D13_PRINT_FIELDS, false},
    {"DNLOADDFLT", CFG_D14_DOWNLOAD_FIELDS, false},
    {"SRCHDFLT", CFG_L24_DEFAULT_FIELDS, false},
    {"SHORTNAME", CFG_L08_SHORT_NAME, false},
    {"FAKENEAR", CFG_D46_FAKE_NEAR, true},
    {"THESAURUS", CFG_D18_THESAURUS_ID, false},
    {"THYEAR", CFG_D19_THESAURUS_VERSION, false},
    {"THTREE", CFG_BANG03_TREES, true},
    {"THEXPLODE", CFG_D35_THESAURUS_SHARED, true},
    {"THTERMDTL", CFG_BANG04_TERM_DETAIL, true},
    {"THFIELD", CFG_D20_THESAURUS_FIELDS, false},
    {"THSUBHDG", CFG_D08_SUBHEADING_GROUPS, false},
    {"TOC", CFG_BANG10_TOC, true},
    {"VX$DBSETID", CFG_L07_FAMILY, false},
    {"VX$BITMAP", CFG_D31_BITMAP_SEARCH, true},
    {"VX$BUFFER", CFG_D32_BUFFER_SEARCH, true},
    {"VX$ABSTRACT", CFG_D36_ABSTRACT_FIELD, false},
    {"VX$VMAPFROM", CFG_L27_MAP_FROM_FIELDS, false},
    {"VX$VMAPTO", CFG_L26_MAP_TO_FIELDS, false},
    {"VX$CROSSREF", CFG_BANG06_HOTLINKS, true},
    {"VX$FOOTNOTES", CFG_BANG09_FOOTNOTES, true},
    {"VX$TABLES", CFG_BANG07_TABLES, true},
    {"VX$GRAPHICS", CFG_BANG13_GRAPHICS, true},
    {"VX$PRINTLIM", CFG_D21_PRINT_LIMIT, false},
    {"VX$DNLOADLIM", CFG_D22_DOWNLOAD_LIMIT, false},
};

// The short forms of the keywords the answers read (the client writes the
// long forms unless a request runs long).
const std::pair<const char*, const char*> kShortForms[] = {
    {"DBHANDLE", "DH"},       {"DBID", "DI"},
    {"SEARCHREQ", "SR"},      {"MORE", "MO"},
    {"PHRASELIMIT", "PL"},    {"POSITION", "PO"},
    {"RELREC", "RR"},         {"ABSREC", "AR"},
    {"FLDLIST", "FL"},        {"FLDABBREV", "FA"},
    {"RELFLD", "RF"},         {"STARTOFFSET", "SO"},
    {"MARKUPLEVEL", "ML"},    {"VX$MARKUPLEVEL", "VX$ML"},
    {"MAXDBRECS", "MD"},      {"MAXFLDS", "MF"},
    {"VX$DICTWORD", "VX$DW"}, {"TERM", "TM"},
    {"DIRECTION", "DC"},      {"PATTERN", "PT"},
};

// The keyword's short form (the keyword itself when it has none).
const char* ShortForm(const char* longForm) {
    for (const auto& [full, brief] : kShortForms)
        if (std::strcmp(full, longForm) == 0)
            return brief;
    return longForm;
}

std::string TextItem(const Body& body, const char* keyword) {
    return ValueOf(body, keyword, ShortForm(keyword));
}

long NumberItem(const Body& body, const char* keyword, long fallback = 0) {
    return NumberOf(body, keyword, ShortForm(keyword), fallback);
}

// The core's own failure as a notice: its message and code.
std::vector<Output> CoreFailure(const Header& header, const char* what) {
    const u32 code = LastErrorCode();
    std::string text = what;
    const char* message = LastErrorMsg();
    if (message != nullptr && message[0] != '\0')
        text += std::string(": ") + message;
    ClearError();
    return Notice(header, code != 0 ? static_cast<int>(code) : 12, text);
}

// A configuration item's text, or null.
const char* ConfigText(ConfigObject_t* config, const char* tag) {
    return ConfigGetStringValue(config, tag, nullptr);
}

// The bytes of a hex text (HITS of 278); a stray digit at the end is none.
std::string HexBytes(const std::string& hex) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10;
    };
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1])));
    return bytes;
}

// Whether the database has a field of that name.
bool HasField(VirtualDatabase_t* db, const std::string& name) {
    FieldTableObject_t* t = db->fieldTable;
    if (t == nullptr || name.empty())
        return false;
    ComponentActive<FieldTableObject_t> active(t);
    const u32 n = t->Lookup(t, name.c_str(), 0);
    for (u32 i = 0; i < n; ++i)
        if (const FieldInfo_t* f = t->Skipto(t, i))
            if (Upper(f->shortName) == Upper(name))
                return true;
    return false;
}

// Aims the dictionary at the index entry a page's VX$DICTWORD names
// ("FIELD:TERM", or a term of the fields of the last index step); answers
// the entry's record count, -1 when the index holds no such entry.
long AimAtEntry(VirtualDatabase_t* db, const std::string& indexFields, const std::string& text) {
    DCObject_t* dc = db->dictionary;
    if (dc == nullptr)
        return -1;
    std::string fields = indexFields, term = text;
    const size_t colon = text.find(':');
    if (colon != std::string::npos && HasField(db, text.substr(0, colon))) {
        fields = text.substr(0, colon);
        term = text.substr(colon + 1);
    }
    dc->SetPattern(dc, "*", fields.c_str());
    dc->Locate(dc, term.c_str());
    DictWord_t w{};
    if (dc->GetWord(dc, &w) != DC_STATUS_OK || term != w.term)
        return -1;
    return static_cast<long>(w.records);
}

// The extractor on hit (0-based) of the source: the statement counted
// last (""), or the index entry the text names.
bool PositionOnHit(VirtualDatabase_t* db, const std::string& source, const std::string& indexFields,
                   long hit) {
    if (source.empty()) {
        SearchEngineObject_t* se = db->searchEngine;
        return se->PositionRE(se, nullptr, static_cast<u32>(hit)) != 0;
    }
    if (AimAtEntry(db, indexFields, source) <= hit)
        return false;
    return db->dictionary->PositionRE(db->dictionary, static_cast<u32>(hit)) == 1;
}

// The extractor on a record with the hits the client handed back, of the
// database (a group's member) they were handed out for.
bool PositionOnHandedHits(VirtualDatabase_t* db, const std::string& code, long record,
                          const std::string& bytes) {
    RERecord_t r;
    RERecordInit(&r);
    std::snprintf(r.databaseCode, sizeof r.databaseCode, "%s", code.c_str());
    r.recordNumber = static_cast<u32>(record);
    r.hitCount = static_cast<u32>(bytes.size() / sizeof(REHit_t));
    r.hits = RERecordMakeHits(reinterpret_cast<const REHit_t*>(bytes.data()), r.hitCount);
    RecordExtractorObject_t* re = db->extractor;
    const int positioned = re->PositionRE(re, &r);
    RERecordRelease(&r);
    return positioned != 0;
}

}  // namespace

struct VolumeServer::Core {
    DBList_t* list = nullptr;
    std::string scratch;  // the resource file's directory, removed at the end
};

struct VolumeServer::OpenDatabase {
    VirtualDatabase_t* db = nullptr;
    std::string code;
    std::string statement;  // the statement arriving in chunks
    bool searched = false;  // a statement was counted
    bool active = false;    // its components are active (Session::Use)
    long helpMode = -1;     // the help's families the topics were asked for (-1: none yet)
    // What the records by hit number are the hits of: "" the statement, or
    // the index entry (VX$DICTWORD) of the last page read by hit; the
    // fields of the last index step, where an entry's text names none.
    std::string source;
    std::string indexFields;
    // Per record of the pages read by hit: its source and hit (0-based),
    // by which its hits are found again (277).
    std::map<long, std::pair<std::string, long>> hitOf;
    // The hits the client handed back (278): the record, its database
    // (the member of a group, as the hits were handed out), the field they
    // belong to and the hit entries; a page without a position reads that.
    long hitsRecord = 0;
    std::string hitsCode;
    std::string handedOutCode;  // the database of the record of the last 277
    long handedOutRecord = 0;
    std::string hitsBytes;
    std::string hitsArriving;  // chunks while MORE is 1
};

struct VolumeServer::Session {
    std::map<int, OpenDatabase> databases;  // by handle
    int nextHandle = 1;

    ~Session() {
        for (auto& [handle, open] : databases)
            Let(open);
    }
    // The components the answers use stay active while the database is open.
    static void Use(OpenDatabase& open) {
        VirtualDatabase_t* db = open.db;
        db->searchEngine->Activate(db->searchEngine);
        db->extractor->Activate(db->extractor);
        if (db->dictionary != nullptr)
            db->dictionary->Activate(db->dictionary);
        open.active = true;
    }
    static void Let(OpenDatabase& open) {
        if (open.db == nullptr)
            return;
        VirtualDatabase_t* db = open.db;
        if (open.active) {
            if (db->dictionary != nullptr)
                db->dictionary->DeActivate(db->dictionary);
            db->extractor->DeActivate(db->extractor);
            db->searchEngine->DeActivate(db->searchEngine);
        }
        while (open.db->activations > 0)
            open.db->DeActivate(open.db);
        open.db->Destroy(open.db);
        mmFree(open.db);
        open.db = nullptr;
    }
};

VolumeServer::VolumeServer() : core_(std::make_unique<Core>()) {}

VolumeServer::~VolumeServer() {
    sessions_.clear();
    if (core_->list != nullptr) {
        core_->list->Destroy(core_->list);
        mmFree(core_->list);
    }
    NativeFSTerminate();
    if (!core_->scratch.empty()) {
        std::error_code ignored;
        fs::remove_all(core_->scratch, ignored);
    }
}

bool VolumeServer::Start(const std::vector<std::string>& volumes, const std::string& scratch,
                         std::string* error) {
    NativeFSLoadDriveMap("");
    std::string list, resources;
    std::map<std::string, char> drives;  // a drive for each parent directory
    char next = 'C';
    for (const std::string& volume : volumes) {
        const fs::path path = fs::absolute(fs::path(volume)).lexically_normal();
        const fs::path parent =
            path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
        const std::string name =
            path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
        if (!fs::is_directory(path)) {
            *error = volume + " is not a directory";
            return false;
        }
        // The drive is the parent's parent: a volume whose directory lies in
        // a drive's root is taken for the drive's own.
        const fs::path top = parent.has_parent_path() ? parent.parent_path() : parent;
        auto [at, added] = drives.emplace(top.string(), next);
        const char letter = at->second;
        if (added) {
            NativeFSMapDrive(letter, top.string().c_str(), VOLUME_DRIVE_FIXED, "SRV");
            ++next;
        }
        if (list.empty())
            VolumeOsSetCurrentDrive(letter);
        const std::string dir = std::string(1, letter) + ":\\" +
                                (parent == top ? "" : parent.filename().string() + "\\") + name;
        list += (list.empty() ? "" : ",") + dir;
        if (resources.empty() && fs::exists(path / "vxcore.rsc"))
            resources = (path / "vxcore.rsc").string();
    }
    // The core resource file in a directory of its own, on a drive of its
    // own: the override directory is looked in before every volume, so a
    // volume there would lend its directory files to every other.
    const fs::path scratchPath = fs::absolute(fs::path(scratch)).lexically_normal();
    fs::create_directories(scratchPath / "RSC");
    core_->scratch = scratch;
    const fs::path rsc = scratchPath / "RSC" / "vxcore.rsc";
    if (!resources.empty())
        fs::copy_file(resources, rsc, fs::copy_options::overwrite_existing);
    else
        volbuild::WriteFile(rsc.string(), volbuild::CoreResourceImage());
    NativeFSMapDrive(next, scratchPath.string().c_str(), VOLUME_DRIVE_FIXED, "RSC");
    // Named with its volume ("RSC:D:\RSC\"): a path of a drive alone is
    // taken as one on the current drive, whose RSC directory is not this.
    resources = std::string("RSC:") + next + ":\\RSC\\";
    NativeFSInitialize(list.c_str());
    mmHandle path = mmAlloc(static_cast<u32>(resources.size() + 1), MM_SINGLE, 9, 0);
    std::memcpy(path, resources.c_str(), resources.size() + 1);
    NativeFSSetOverrideDirectory(path);
    core_->list = LocalDBListCreate(nullptr);
    if (core_->list == nullptr) {
        *error = "the database list cannot be made";
        return false;
    }
    core_->list->Activate(core_->list);
    core_->list->Refresh(core_->list);
    if (core_->list->Count(core_->list) == 0) {
        *error = "no database on " + list;
        return false;
    }
    return true;
}

std::vector<std::vector<std::pair<std::string, std::string>>> VolumeServer::DatabaseList() const {
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    DBList_t* list = core_->list;
    for (u32 i = 0; i < list->Count(list); ++i) {
        ConfigObject_t* c = list->GetInfo(list, i);
        if (c == nullptr)
            continue;
        ConfigActivate(c);
        std::vector<std::pair<std::string, std::string>> items;
        for (const InfoItem& item : kInfoItems)
            if (const char* value = ConfigText(c, item.item))
                items.emplace_back(item.keyword, value);
        const bool heading = ConfigGetNumericValue(c, CFG_L32_IS_DATABASE, 1) == 0;
        items.emplace_back("INDENT", heading ? "0" : "1");
        ConfigDeActivate(c);
        out.push_back(std::move(items));
    }
    return out;
}

void VolumeServer::Closed(int connection) {
    sessions_.erase(connection);
}

// ---- the answers ------------------------------------------------------------------------------

namespace {

// The database information: the configuration items asked for, the record
// count and the print permission.
Record InfoRecord(VirtualDatabase_t* db, const Body& body) {
    ConfigObject_t* c = db->config;
    Record r;
    for (const std::string& want : body.info) {
        const InfoItem* found = nullptr;
        for (const InfoItem& item : kInfoItems)
            if (want == item.keyword)
                found = &item;
        if (Asked(want, "NRECS", "NR")) {
            r.Num(ConfigGetNumericValue(c, CFG_D01_RECORD_COUNT,
                                        ConfigGetNumericValue(c, CFG_D53_LAST_RECORD, 0)));
        } else if (Asked(want, "CANPRINT", "CP")) {
            r.Num(ConfigGetNumericValue(c, CFG_BANG05_PRINTABLE, 0) != 0 ? 1 : 0);
        } else if (found == nullptr || ConfigText(c, found->item) == nullptr) {
            r.NoValue2();
        } else if (found->flag) {
            r.Num(ConfigGetNumericValue(c, found->item, 0));
        } else {
            r.Text(ConfigText(c, found->item));
        }
    }
    return r;
}

// One field's definition in the items the client asks for.
Record FieldRecord(const FieldInfo_t& f, const Body& body) {
    Record r;
    auto flag = [&](u32 bit) { r.Num((f.flags & bit) != 0 ? 1 : 0); };
    for (const std::string& want : body.info) {
        if (Asked(want, "FLDTYPE", "FY"))
            r.Text((f.flags & FIELD_HIERARCHICAL) ? "H" : (f.members != nullptr ? "S" : "F"));
        else if (Asked(want, "FLDABBREV", "FA"))
            r.Text(f.shortName);
        else if (Asked(want, "SHOWABBREV", "SA"))
            r.Text(f.displayName[0] != '\0' ? f.displayName : f.shortName);
        else if (Asked(want, "FLDNAME", "FN"))
            r.Text(f.longName);
        else if (Asked(want, "DATATYPE", "DY"))
            r.Text(f.dataType == FIELD_DATA_NUMERIC ? "N"
                   : f.dataType == FIELD_DATA_LHM   ? "M"
                                                    : "A");
        else if (Asked(want, "MASK", "MK"))
            r.Text(f.text4);
        else if (Asked(want, "HELPTAG", "HT"))
            r.Text(f.text6);
        else if (Asked(want, "HIDDEN", "HI"))
            flag(FIELD_HIDDEN);
        else if (Asked(want, "SHOWIDX", "SX"))
            flag(FIELD_DISPLAYABLE_INDEX);
        else if (Asked(want, "DISPLAY", "DI"))
            flag(FIELD_SHOWABLE);
        else if (Asked(want, "CANPRINT", "CP"))
            flag(FIELD_PRINTABLE);
        else if (Asked(want, "CANDOWNLOAD", "CD"))
            flag(FIELD_DOWNLOADABLE);
        else if (Asked(want, "FULLTEXT", "FT"))
            flag(FIELD_FULL_TEXT);
        else if (Asked(want, "SEARCH", "SE"))
            flag(FIELD_SEARCHABLE);
        else if (Asked(want, "ALPHA", "AL"))
            flag(FIELD_ALPHA_POSTED);
        else if (Asked(want, "NUMBERS", "NU"))
            flag(FIELD_NUMERIC_POSTED);
        else if (Asked(want, "IXSTOPW", "IS"))
            flag(FIELD_STOPWORDS_SUPPRESSED);
        else if (Asked(want, "INDEX", "IX")) {
            // The wire's index kinds 1 and 2 are the other way round.
            static const int kKinds[] = {0, 2, 1, 3};
            r.Num(f.indexType < 4 ? kKinds[f.indexType] : static_cast<int>(f.indexType));
        } else if (Asked(want, "LIMIT", "LT"))
            flag(FIELD_FOCUS_ITEM);
        else if (Asked(want, "UNIVERSAL", "UV"))
            flag(FIELD_UNIVERSAL);
        else if (Asked(want, "MULTIPLE", "MU"))
            flag(FIELD_BIT21);
        else if (Asked(want, "THESAURUS", "TH"))
            r.Text(f.thesaurusId);
        else if (Asked(want, "MEMBERLIST", "ML")) {
            const char* members = f.members != nullptr ? static_cast<const char*>(f.members) : "";
            r.Bin(Bytes(members, members + std::strlen(members) + (members[0] ? 1 : 0)));
        } else if (want == "VX$RANGE")
            flag(FIELD_RANGE_SEARCHABLE);
        else if (want == "VX$DOUBLEPOST")
            flag(FIELD_DOUBLE_POSTED);
        else if (want == "VX$SENTENCES")
            r.Num(f.sentencesPosted == 0xFFFFFFFFu ? 255 : static_cast<int>(f.sentencesPosted));
        else if (want == "VX$SENTPOST")
            flag(FIELD_SENTENCE_POSTED);
        else if (want == "VX$SENTINST")
            flag(FIELD_BIT16);
        else if (want == "VX$WORDINST")
            flag(FIELD_BIT17);
        else
            r.Num(0);
    }
    return r;
}

// The markup bits the client's letters name.
u32 MarkupOf(const std::string& plain, const std::string& more) {
    const std::pair<char, u32> first[] = {{'W', 0x1}, {'S', 0x2}, {'H', 0x4}, {'C', 0x10}};
    const std::pair<char, u32> second[] = {{'T', 0x8},  {'X', 0x20}, {'F', 0x100},
                                           {'B', 0x80}, {'G', 0x40}, {'D', 0x200}};
    u32 level = 0;
    for (auto [letter, bit] : first)
        if (plain.find(letter) != std::string::npos)
            level |= bit;
    for (auto [letter, bit] : second)
        if (more.find(letter) != std::string::npos)
            level |= bit;
    return level;
}

// Request 266: every field's definition.
std::vector<Output> FieldTableReply(const Header& header, const Body& body, VirtualDatabase_t* db) {
    FieldTableObject_t* t = db->fieldTable;
    std::vector<Record> records;
    t->Activate(t);
    const u32 n = t->Lookup(t, "", 0);
    for (u32 i = 0; i < n; ++i)
        if (const FieldInfo_t* f = t->Skipto(t, i))
            records.push_back(FieldRecord(*f, body));
    t->DeActivate(t);
    return Reply(header, records);
}

// Request 267: the stopwords.
std::vector<Output> StopwordsReply(const Header& header, VirtualDatabase_t* db) {
    std::vector<Record> records;
    if (StndBtreeObject_t* bt = db->stopwords) {
        bt->Activate(bt);
        BtreeEntry_t e{};
        for (int more = bt->First(bt, &e); more; more = bt->Next(bt, &e))
            records.push_back(Record().Text(std::string(e.key, e.keyLength)));
        bt->DeActivate(bt);
    }
    return Reply(header, records);
}

// The cooked text of the extractor's current field.
std::string CookedField(RecordExtractorObject_t* re) {
    return kvtest::PipeText(re->recordPipe, 2048);
}

}  // namespace

std::vector<Output> VolumeServer::Answer(const Header& header, const Body& body, int connection,
                                         bool* handled) {
    *handled = true;
    std::unique_ptr<Session>& session = sessions_[connection];
    if (!session)
        session = std::make_unique<Session>();
    if (header.type == 263) {  // open
        if (session->databases.size() >= kMaxOpenDatabases)
            return Notice(header, 12, "too many databases open");
        const std::string code = TextItem(body, "DBID");
        DBList_t* list = core_->list;
        const i32 index = list->Locate(list, code.c_str());
        VirtualDatabase_t* db = nullptr;
        if (index >= 0 &&
            ErrorTrapRun([&] { db = list->Open(list, static_cast<u32>(index)); }) != 0)
            db = nullptr;
        if (db == nullptr)
            return index < 0 ? Notice(header, 12, "no such database " + code)
                             : CoreFailure(header, "the database does not open");
        OpenDatabase open;
        open.db = db;
        open.code = code;
        if (ErrorTrapRun([&] { db->Activate(db); }) != 0 ||
            ErrorTrapRun([&] { Session::Use(open); }) != 0) {
            Session::Let(open);
            return CoreFailure(header, "the database does not open");
        }
        const int handle = session->nextHandle++;
        session->databases[handle] = open;
        return Reply(header, {Record().Num(handle)});
    }
    const int handle = static_cast<int>(NumberItem(body, "DBHANDLE"));
    auto it = session->databases.find(handle);
    const ServedRequest* request = ServedRequestOf(header.type);
    if (request == nullptr) {
        *handled = false;
        return {};
    }
    if (it == session->databases.end())
        return Notice(header, 12, "database not open");
    OpenDatabase& open = it->second;
    if (header.type == 264) {
        Session::Let(open);
        session->databases.erase(it);
        return Reply(header, {});
    }
    std::vector<Output> out;
    if (ErrorTrapRun([&] { out = request->answer(*this, header, body, open); }) != 0 ||
        LastErrorCode() > ERR_WARNING)
        return CoreFailure(header, "the request failed");
    ClearError();
    return out;
}

bool VolumeServer::FileBytes(int connection, int database, const std::string& tag,
                             std::string* bytes) {
    auto session = sessions_.find(connection);
    if (session == sessions_.end() || !session->second)
        return false;
    auto open = session->second->databases.find(database);
    if (open == session->second->databases.end())
        return false;
    bool served = false;
    if (ErrorTrapRun([&] { served = ServedFileBytes(open->second.db, tag, bytes); }) != 0)
        served = false;
    ClearError();
    return served;
}

// The requests about an open database this server answers, each with its
// answer; Answer hands every other type back to the script.
const VolumeServer::ServedRequest* VolumeServer::ServedRequestOf(int type) {
    using Open = OpenDatabase;
    static const ServedRequest kRequests[] = {
        {264, nullptr},  // close: Answer lets the database go
        {265, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return Reply(h, {InfoRecord(o.db, b)}); }},
        // The database's own items travel in the information.
        {10100, [](VolumeServer&, const Header& h, const Body&, Open&) { return Reply(h, {}); }},
        {266, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return FieldTableReply(h, b, o.db); }},
        {267, [](VolumeServer&, const Header& h, const Body&,
                 Open& o) { return StopwordsReply(h, o.db); }},
        {272, [](VolumeServer& s, const Header& h, const Body& b,
                 Open& o) { return s.Search(h, b, o); }},
        {276,
         [](VolumeServer& s, const Header& h, const Body& b, Open& o) { return s.Page(h, b, o); }},
        {270, [](VolumeServer& s, const Header& h, const Body& b,
                 Open& o) { return s.IndexStep(h, b, o); }},
        {277, [](VolumeServer& s, const Header& h, const Body& b,
                 Open& o) { return s.GetHits(h, b, o); }},
        // Hits handed back, in chunks: no reply.
        {278,
         [](VolumeServer&, const Header&, const Body& b, Open& o) {
             o.hitsArriving += HexBytes(TextItem(b, "HITS"));
             if (NumberItem(b, "MORE") == 0) {
                 o.hitsRecord = NumberItem(b, "ABSREC");
                 o.hitsCode = o.hitsRecord == o.handedOutRecord ? o.handedOutCode : o.code;
                 o.hitsBytes.swap(o.hitsArriving);
                 o.hitsArriving.clear();
             }
             return std::vector<Output>{};
         }},
        {287, [](VolumeServer& s, const Header& h, const Body& b,
                 Open& o) { return s.HitFields(h, b, o); }},
        {282, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeTermDetail(h, b, o.db); }},
        {283, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeTreeStep(h, b, o.db); }},
        {284, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeSubheadings(h, b, o.db); }},
        {271, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeScrollWindow(h, b, o.db); }},
        {281, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServePermutedStep(h, b, o.db); }},
        {269, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeTocLevels(h, b, o.db); }},
        {279, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeTocEntries(h, b, o.db); }},
        {268, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeHelpTopics(h, b, o.db, &o.helpMode); }},
        {285, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeHelpKeywords(h, b, o.db, o.helpMode); }},
        {286, [](VolumeServer&, const Header& h, const Body& b,
                 Open& o) { return ServeGraphic(h, b, o.db); }},
    };
    for (const ServedRequest& r : kRequests)
        if (r.type == type)
            return &r;
    return nullptr;
}

// Request 272: the statement (in chunks while MORE is 1) counted by the
// database's own engine.
std::vector<Output> VolumeServer::Search(const Header& header, const Body& body,
                                         OpenDatabase& open) {
    open.statement += TextItem(body, "SEARCHREQ");
    if (NumberItem(body, "MORE") != 0)
        return {};
    std::string statement;
    statement.swap(open.statement);
    SearchEngineObject_t* se = open.db->searchEngine;
    se->SetPhraseLimit(se, static_cast<i32>(NumberItem(body, "PHRASELIMIT", -1)));
    se->SetSearch(se, statement.c_str());
    HitCount_t counts{};
    if (!se->CountHits(se, &counts, 1, 0) || LastErrorCode() > ERR_WARNING)
        return CoreFailure(header, "the search failed");
    open.searched = true;
    // The records the last statement's pages reached are another's now.
    for (auto it = open.hitOf.begin(); it != open.hitOf.end();)
        it = it->second.first.empty() ? open.hitOf.erase(it) : std::next(it);
    std::vector<Output> out;
    out.push_back(
        Output{EncodeText(275, header.id, 0, "PC=100;NR=" + std::to_string(counts.records) + ";")});
    Record r;
    for (const std::string& want : body.info) {
        if (Asked(want, "NHITS", "NH"))
            r.Num(counts.occurrences);
        else if (Asked(want, "NRECS", "NR"))
            r.Num(counts.records);
        else if (Asked(want, "BROADENED", "BR"))
            r.Num(counts.broadened != 0 ? 1 : 0);
        else
            r.Num(0);
    }
    for (Output& o : Reply(header, {r}))
        out.push_back(std::move(o));
    return out;
}

// Request 276: a page of records, by hit ("R", up to MAXDBRECS records from
// the hit) or by record number ("A", that record alone), their fields from
// the one asked for (RELFLD, 0 the last; or by name), each field's text from
// STARTOFFSET in the markup asked for, as much as fits the page.
std::vector<Output> VolumeServer::Page(const Header& header, const Body& body, OpenDatabase& open) {
    VirtualDatabase_t* db = open.db;
    SearchEngineObject_t* se = db->searchEngine;
    RecordExtractorObject_t* re = db->extractor;
    const std::string position = TextItem(body, "POSITION");
    if (position != "R" && position != "A" && position != "L" && !position.empty())
        return Notice(header, 12, "no such position " + position);
    const bool byHit = position == "R";
    // By hit: the hits of the statement, or of the index entry named.
    const std::string* entry = byHit ? body.Find({"VX$DICTWORD", "VX$DW"}) : nullptr;
    if (byHit && entry == nullptr && !open.searched)
        return Notice(header, 12, "no search");
    HitCount_t counts{};
    if (open.searched)
        se->CountHits(se, &counts, 1, 0);
    if (byHit && (entry != nullptr ? *entry : std::string()) != open.source) {
        open.source = entry != nullptr ? *entry : std::string();
        open.hitOf.clear();
    }
    const long total =
        entry != nullptr ? std::max(0L, AimAtEntry(db, open.indexFields, *entry))
        : byHit          ? static_cast<long>(counts.records)
                         : ConfigGetNumericValue(db->config, CFG_D53_LAST_RECORD,
                                                 ConfigGetNumericValue(db->config, CFG_D01_RECORD_COUNT, 0));
    // Without a position: the record whose hits were handed back last.
    const long first = byHit              ? NumberItem(body, "RELREC")
                       : position.empty() ? open.hitsRecord
                                          : NumberItem(body, "ABSREC");
    const long maxRecords =
        byHit ? std::clamp(NumberItem(body, "MAXDBRECS", 1), 1L, static_cast<long>(kMaxPageRecords))
              : 1;
    const long maxFields = NumberItem(body, "MAXFLDS", 0);
    const std::string* byName = body.Find({"FLDABBREV", "FA"});
    // "*F" on the wire is every field: the extractor's empty list.
    const std::string list = TextItem(body, "FLDLIST");
    re->SetFieldList(re, list == "*F" || list == "*f" ? "" : list.c_str());
    re->SetMarkupLevel(re,
                       MarkupOf(TextItem(body, "MARKUPLEVEL"), TextItem(body, "VX$MARKUPLEVEL")));
    long linked = 0;  // the record a hotlink leads to
    if (position == "L") {
        const std::string link = TextItem(body, "VX$HOTLINK");
        const int followed = re->FollowHotlink(re, link.c_str(), static_cast<u32>(link.size()));
        if (followed == RE_HOTLINK_LOADED)
            return LinkTextPage(header, body, CookedField(re), kPageBudget - kRecordOverhead);
        RERecord_t rec;
        RERecordInit(&rec);
        re->GetRERecord(re, &rec, nullptr);
        linked = rec.recordNumber;
        RERecordRelease(&rec);
        ClearError();
        if (followed != RE_HOTLINK_POSITIONED || linked == 0)
            return Notice(header, 12, "no such hotlink");
    }

    std::vector<Record> records;
    size_t used = 0;
    bool full = false;
    long last = first - 1;
    for (long k = 0; k < maxRecords && !full; ++k) {
        const long n = position == "L" ? linked : first + k;
        if (n < 1 || (byHit && n > total) || (!byHit && k > 0))
            break;
        const int positioned =
            position == "L" ? 1
            : byHit         ? PositionOnHit(db, open.source, open.indexFields, n - 1)
            : position.empty()
                ? PositionOnHandedHits(db, open.hitsCode, open.hitsRecord, open.hitsBytes)
                : se->PositionRE(se, open.code.c_str(), static_cast<u32>(n));
        if (!positioned || LastErrorCode() > ERR_WARNING) {
            ClearError();
            break;
        }
        RERecord_t rec;
        RERecordInit(&rec);
        re->GetRERecord(re, &rec, nullptr);
        const u32 recordNumber = rec.recordNumber;
        const u32 recordHits = rec.hitCount;
        RERecordRelease(&rec);
        if (byHit)
            open.hitOf[static_cast<long>(recordNumber)] = {open.source, n - 1};
        int exact = 0;
        const i32 rank =
            byHit
                ? static_cast<i32>(n)
                : (open.searched ? se->GetRelative(se, open.code.c_str(), recordNumber, &exact) + 1
                                 : 0);
        const int count = static_cast<int>(re->CountFields(re));
        long from = k == 0 ? NumberItem(body, "RELFLD", 1) : 1;
        if (k == 0 && byName != nullptr) {
            int index = -1;
            if (re->SkiptoField(re, byName->c_str(), &index) == nullptr || index < 0)
                return Notice(header, 12, "no such field " + *byName);
            from = index + 1;
        }
        if (from == 0)
            from = count;
        size_t at = k == 0 ? static_cast<size_t>(NumberItem(body, "STARTOFFSET")) : 0;
        int sent = 0;
        // A reply row: field f (1-based; 0 with no info: a record none of
        // whose fields is in the list, which is sent as a row of no field).
        auto row = [&](const FieldInfo_t* info, long f, int fieldHits, size_t offset,
                       const std::string& chunk, bool more) {
            Record r;
            for (const std::string& want : body.info) {
                if (Asked(want, "ABSREC", "AR"))
                    r.Num(sent == 0 ? static_cast<long long>(recordNumber) : 0);
                else if (Asked(want, "RELREC", "RR"))
                    r.Num(rank);
                else if (Asked(want, "RHITS", "RH"))
                    r.Num(recordHits);
                else if (Asked(want, "NFLDS", "NF"))
                    r.Num(count);
                else if (Asked(want, "FLDABBREV", "FA"))
                    r.Text(info != nullptr ? info->shortName : "");
                else if (Asked(want, "RELFLD", "RF"))
                    r.Num(f);
                else if (Asked(want, "FHITS", "FH"))
                    r.Num(std::max(0, fieldHits));
                else if (Asked(want, "STARTOFFSET", "SO"))
                    r.Num(static_cast<long long>(offset));
                else if (Asked(want, "MORE", "MO"))
                    r.Num(more ? 1 : 0);
                else if (Asked(want, "DATA", "DA"))
                    r.Bin(Bytes(chunk.begin(), chunk.end()));
                else if (Asked(want, "LEVEL", "LV"))
                    r.Num(info != nullptr ? info->displayLevel : 0);
                else if (Asked(want, "FLDTYPE", "FY"))
                    r.Text(info == nullptr ? "" : (info->flags & FIELD_HIERARCHICAL) ? "H" : "F");
                else if (Asked(want, "HLUSAGE", "HU"))
                    r.Num(1);
                else
                    r.Num(0);
            }
            used += r.Items().size() + 4;
            records.push_back(std::move(r));
            ++sent;
        };
        if (count == 0) {
            if (used + kRecordOverhead + 1 > kPageBudget && !records.empty()) {
                full = true;
            } else {
                row(nullptr, 0, 0, 0, "", false);
                last = n;
            }
            continue;
        }
        for (long f = from; f >= 1 && f <= count; ++f, at = 0) {
            if (maxFields > 0 && sent == maxFields)
                break;
            const FieldInfo_t* info = re->Skipto(re, static_cast<u32>(f - 1));
            if (info == nullptr)
                continue;
            int index = static_cast<int>(f - 1), fieldHits = 0;
            re->SkiptoTagged(re, 0, "\x1bH", 0, &index, &fieldHits);
            const std::string text = CookedField(re);
            at = std::min(at, text.size());
            if (used + kRecordOverhead + 1 > kPageBudget && !records.empty()) {
                full = true;
                break;
            }
            const size_t room = kPageBudget - used - kRecordOverhead;
            const std::string chunk = text.substr(at, room);
            const bool more = at + chunk.size() < text.size();
            row(info, f, fieldHits, at, chunk, more);
            if (more) {
                full = true;  // the rest of the field comes from its offset
                break;
            }
        }
        if (!full || sent > 0)
            last = n;
        if (full)
            last = n - (sent > 0 ? 0 : 1);
    }
    const bool moreAfter = !records.empty() && (byHit ? last < total : false);
    return Reply(header, records, moreAfter);
}

// Request 277: a record's hits (of the field named, or all) as the core's
// hit entries, 8 bytes each, which the client hands back as they are (278).
// The record is found again as a page by hit reached it (its source and
// hit), else by its number with the hits of the statement.
std::vector<Output> VolumeServer::GetHits(const Header& header, const Body& body,
                                          OpenDatabase& open) {
    VirtualDatabase_t* db = open.db;
    RecordExtractorObject_t* re = db->extractor;
    const long record = NumberItem(body, "ABSREC");
    const std::string field = TextItem(body, "FLDABBREV");
    auto via = open.hitOf.find(record);
    const bool positioned =
        via != open.hitOf.end()
            ? PositionOnHit(db, via->second.first, open.indexFields, via->second.second)
            : db->searchEngine->PositionRE(db->searchEngine, open.code.c_str(),
                                           static_cast<u32>(record)) != 0;
    RERecord_t hits;
    RERecordInit(&hits);
    if (positioned)
        re->GetRERecord(re, &hits, field.empty() ? "*A" : field.c_str());
    ClearError();
    if (!positioned || hits.recordNumber != static_cast<u32>(record)) {
        RERecordRelease(&hits);
        return Notice(header, 12, "no such record " + std::to_string(record));
    }
    Bytes bytes(RERecordHitEntries(&hits) * sizeof(REHit_t));
    if (!bytes.empty())
        mmGet(bytes.data(), hits.hits, 0, static_cast<u32>(bytes.size()));
    open.handedOutRecord = record;
    open.handedOutCode = hits.databaseCode;
    RERecordRelease(&hits);
    return Reply(header, {Record().Bin(bytes)});
}

// Request 287: the fields of a record (by hit, or the one whose hits came
// back) that hold hits, by their number in the field list.
std::vector<Output> VolumeServer::HitFields(const Header& header, const Body& body,
                                            OpenDatabase& open) {
    RecordExtractorObject_t* re = open.db->extractor;
    const std::string list = TextItem(body, "FLDLIST");
    re->SetFieldList(re, list == "*F" || list == "*f" ? "" : list.c_str());
    const long hit = NumberItem(body, "RELREC");
    const bool positioned =
        hit > 0 ? PositionOnHit(open.db, open.source, open.indexFields, hit - 1)
                : PositionOnHandedHits(open.db, open.hitsCode, open.hitsRecord, open.hitsBytes);
    std::vector<Record> records;
    if (positioned) {
        const u32 count = re->CountFields(re);
        for (u32 f = 0; f < count; ++f) {
            int index = static_cast<int>(f), hits = 0;
            re->SkiptoTagged(re, 0, "\x1bH", 0, &index, &hits);
            if (hits > 0)
                records.push_back(Record().Num(static_cast<long long>(f) + 1));
        }
    }
    ClearError();
    return Reply(header, records);
}

// Request 270: a step through the index from its first or last term or from
// a term (forward from it, or backward up to it), in the fields and the
// pattern asked for.
std::vector<Output> VolumeServer::IndexStep(const Header& header, const Body& body,
                                            OpenDatabase& open) {
    DCObject_t* dc = open.db->dictionary;
    if (dc == nullptr)
        return Notice(header, 12, "no index");
    const std::string pattern = TextItem(body, "PATTERN");
    const std::string fields = TextItem(body, "FLDABBREV");
    open.indexFields = fields;
    const std::string position = TextItem(body, "POSITION");
    const bool backward = TextItem(body, "DIRECTION") == "P" || position == "L";
    dc->SetPattern(dc, pattern.empty() ? "*" : pattern.c_str(), fields.c_str());
    if (position == "F") {
        dc->First(dc);
    } else if (position == "L") {
        dc->Last(dc);
    } else {
        const std::string term = TextItem(body, "TERM");
        dc->Locate(dc, term.c_str());
        if (backward) {
            // Up to the term itself when it is in the index.
            DictWord_t w{};
            const u32 status = dc->GetWord(dc, &w);
            if (status != DC_STATUS_OK || std::strcmp(w.term, term.c_str()) != 0)
                dc->Prev(dc);
        }
    }
    std::vector<DictWord_t> words;
    bool more = false;
    for (int i = 0; i <= kIndexPage; ++i) {
        DictWord_t w{};
        if (dc->GetWord(dc, &w) != DC_STATUS_OK)
            break;
        if (i == kIndexPage) {
            more = true;
            break;
        }
        words.push_back(w);
        if (backward)
            dc->Prev(dc);
        else
            dc->Next(dc);
    }
    if (backward)
        std::reverse(words.begin(), words.end());
    std::vector<Record> records;
    for (const DictWord_t& w : words) {
        Record r;
        for (const std::string& want : body.info) {
            if (Asked(want, "TERM", "TM"))
                r.Text(w.term);
            else if (Asked(want, "FLDABBREV", "FA"))
                r.Text(w.field);
            else if (Asked(want, "COLLATE", "CO"))
                r.Text(w.collating);
            else if (Asked(want, "NHITS", "NH"))
                r.Num(w.occurrences);
            else if (Asked(want, "NRECS", "NR"))
                r.Num(w.records);
            else if (Asked(want, "KEYEXP", "KE"))
                r.Text(w.expansion);
            else
                r.Text("");
        }
        records.push_back(std::move(r));
    }
    return Reply(header, records, more);
}

}  // namespace fakeneb
